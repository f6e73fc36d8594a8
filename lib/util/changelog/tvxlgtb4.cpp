// The capture logs of other sources: registration with its own MAP_ID
// query and retries, the range after a REG_SYNCH request, acknowledgement
// of both synchpoints and removal; the Ferrow and 'G'-refreshing variants.
#include "tvxlgtb4.h"

#include <new>

#include "tvxcli_fail.h"
#include "tvxcli_identifier.h"
#include "tvxlgsql.h"
#include "zol_assert.h"

using tvxcli::delimitedIdentifier;
using tvxcli::holdsError;
using tvxlgsql::kSubscriber;

namespace {

constexpr uint64_t kProbeConstructInformation = 0x1B0000B9;  // 185
constexpr uint64_t kProbeConstructDefinition = 0x1B0000BA;   // 186
constexpr uint64_t kProbeDestruct = 0x1B0000BB;              // 187
constexpr uint64_t kProbeStartTrackChanges = 0x1B0000BC;     // 188
constexpr uint64_t kProbeStopTrackChanges = 0x1B0000BD;      // 189
constexpr uint64_t kProbeDetermineRange = 0x1B0000BE;        // 190
constexpr uint64_t kProbeDeleteRows = 0x1B0000BF;            // 191
constexpr uint64_t kProbeTablesToCheck = 0x1B0000C0;         // 192
constexpr uint64_t kProbeFerrowInformation = 0x1B0000C1;     // 193
constexpr uint64_t kProbeFerrowDefinition = 0x1B0000C2;      // 194
constexpr uint64_t kProbeFerrowDestruct = 0x1B0000C3;        // 195
constexpr uint64_t kProbeGRefreshInformation = 0x1B0000C4;   // 196
constexpr uint64_t kProbeGRefreshDefinition = 0x1B0000C5;    // 197
constexpr uint64_t kProbeGRefreshDestruct = 0x1B0000C6;      // 198

const char* const kModule = "tvxlgtb4";
// The number counts all attempts, the first included, so at most two repetitions follow a
// collision.
constexpr int kMapIdAttempts = 3;
constexpr int32_t kNativeDuplicateKey = -803;

// The current entry is an error of the host's call-level interface with
// native error -803.
bool duplicateKey(const TvxError& error) {
    // Setting the lowest bit on both sides makes two kinds equal when they differ in that bit
    // alone, as 4 and 5 both become 5. The native error is looked at only for an entry of such a
    // kind.
    return (error.currentEntry().kind | 1) == (TVX_ERROR_XDQ | 1) &&
           error.XDQCLINativeError() == kNativeDuplicateKey;
}

}  // namespace

// The reading objects get this class's row and sequence types, and the casts of ivLastId to
// TvxLogSequenceIdCaptureNonXDQ below depend on them.
TvxLogTableCaptureNonXDQ::TvxLogTableCaptureNonXDQ(const TvxTextIndexExtendedInformation& information,
                                                   int32_t commitCount, TvxCLIConnection& connection,
                                                   TvxError& error)
    : TvxLogTableCapture(information, commitCount, connection, error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeConstructInformation, rc);
    tvxlgsql::createReadingObjects<TvxLogTableRowCaptureNonXDQ, TvxLogSequenceIdCaptureNonXDQ>(
        ivKeyDescription, connection, ivLogEntry, ivLogEntryDelete, ivFirstId, ivLastId,
        kProbeConstructInformation, error);
}

// Creates no reading objects itself; the registration and its removal work from the definition
// alone.
TvxLogTableCaptureNonXDQ::TvxLogTableCaptureNonXDQ(const TvxTextIndexDefinition& definition,
                                                   TvxCLIConnection& connection, TvxError& error)
    : TvxLogTableCapture(definition, connection, error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeConstructDefinition, rc);
}

TvxLogTableCaptureNonXDQ::~TvxLogTableCaptureNonXDQ() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDestruct, rc);
}

// The source is the index's base table and the change table is its log table, both taken from the
// definition. startTrackChanges relies on this order of the four values.
void TvxLogTableCaptureNonXDQ::getControlTableValues(std::string& sourceOwner, std::string& sourceTable,
                                                     std::string& physChangeOwner,
                                                     std::string& physChangeTable) const {
    sourceOwner = ivTextIndexDefinition->getBaseSchema();
    sourceTable = ivTextIndexDefinition->getBaseName();
    physChangeOwner = ivTextIndexDefinition->getLogTableSchema();
    physChangeTable = ivTextIndexDefinition->getLogTableName();
}

unsigned TvxLogTableCaptureNonXDQ::getTablesToCheck(std::list<std::string>& tables, TvxError& error) const {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeTablesToCheck, rc);
    // The base class fills the list first, and this class adds the one further control table that
    // determineRange updates.
    if ((rc = TvxLogTableCapture::getTablesToCheck(tables, error)) != 0) return rc;
    try {
        // Extending the list may run out of memory; that becomes an ordinary error, so callers
        // need to check only the return code. Entries added before stay in the list.
        tables.emplace_back("TARQSNAP_REG_SYNCH");
    } catch (const std::bad_alloc&) {
        error.setTvxError(103, kProbeTablesToCheck, 1);
        error.trace(true);
        rc = 1;
    }
    return rc;
}

// Inserts the prune-set row, then the prune-control row with a freshly queried MAP_ID, and last
// the start signal with the same MAP_ID. A failure ends the sequence without a rollback, so rows
// inserted before it remain in the unit of work.
unsigned TvxLogTableCaptureNonXDQ::startTrackChanges(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeStartTrackChanges, rc);
    rc = checkState(ivState == 0, kProbeStartTrackChanges, error);
    // The connection is requested even when the state check has failed; either failure ends in
    // return code 1 before anything is written.
    TvxCLIConnection* connection = getConnectionForRemoteChanges(error);
    if (rc != 0 || connection == nullptr) return rc = 1;

    const std::string pruncntl = controlTable("TARQSNAP_PRUNCNTL");
    if ((rc = runForSubscriber(
             *connection,
             "INSERT INTO " + controlTable("TARQSNAP_PRUNE_SET") +
                 "(APPLY_QUAL, SET_NAME, TARGET_SERVER, SYNCHTIME, SYNCHPOINT) VALUES(?, ?, ?, "
                 "NULL," +
                 getPruneSetInitialValue() + ")",
             error)) != 0)
        return rc;

    // One buffer serves three statements: the query writes the MAP_ID into it, and the insert and
    // the signal read it as input. It therefore has to outlive the loop below.
    tvxlgsql::Name mapId(cvMapId, error);
    tvxlgsql::Name baseSchema(cvSourceSchemaLength, error);
    tvxlgsql::Name baseName(cvSourceNameLength, error);
    tvxlgsql::Name logSchema(cvPhysChangeOwnerLength, error);
    tvxlgsql::Name logName(cvPhysChangeNameLength, error);
    if (holdsError(error)) return rc = 1;
    // The query is prepared once and executed again on each attempt. MAP_ID is text, so INT makes
    // the maximum numeric; with a highest value of '6' the result is '7', and with no rows
    // COALESCE gives '0'.
    TvxCLISelectRowFetch query(
        *connection,
        "SELECT COALESCE(RTRIM(CHAR(MAX(INT(MAP_ID)+1))), '0') FROM " + pruncntl + " FOR READ ONLY", error);
    if (holdsError(error) || mapId.bindOutputColumn(&query, error) != 0) return rc = 1;
    // Unlike the insert in tvxlgtb3.cpp, this one takes MAP_ID through a marker, which is why the
    // query has to run first.
    TvxCLIOtherStmt insert(
        *connection,
        "INSERT INTO " + pruncntl +
            "(APPLY_QUAL, SET_NAME, CNTL_SERVER, CNTL_ALIAS,SOURCE_OWNER, SOURCE_TABLE, "
            "SOURCE_VIEW_QUAL,TARGET_OWNER, TARGET_TABLE, TARGET_SERVER,TARGET_STRUCTURE, "
            "MAP_ID, PHYS_CHANGE_OWNER, PHYS_CHANGE_TABLE, SYNCHPOINT) VALUES (?, ?, ' ', ' ', "
            "?, ?, 0, ' ', ' ', ?,  8,?,?,?," +
            getPrunCntlInitialValue() + ")",
        error);
    if (holdsError(error)) return rc = 1;
    std::string names[4];
    getControlTableValues(names[0], names[1], names[2], names[3]);
    // The eight values follow the markers in the text: qualifier, set name, source owner and
    // table, target server, MAP_ID, change owner and table. Binding happens once, before the loop;
    // a later attempt only changes the content of mapId.
    if (baseSchema.set(names[0], error) != 0 || baseName.set(names[1], error) != 0 ||
        logSchema.set(names[2], error) != 0 || logName.set(names[3], error) != 0 ||
        tvxlgsql::bindAll(insert,
                          {&ivCLIApplyQualifier, &ivCLISetName, &baseSchema, &baseName, &ivCLITargetServer,
                           &mapId, &logSchema, &logName},
                          error) != 0)
        return rc = 1;

    // Another registration may take the same MAP_ID between the query and
    // the insert: a duplicate key asks again.
    for (int attempt = 1;; ++attempt) {
        // Suppose two registrations both read '7' and the other inserts first. This insert then
        // fails with the duplicate key, the error is cleared, and once the other row is visible
        // the next query yields '8'.
        bool endOfData = false;
        rc = query.execute(error);
        if (rc == 0) rc = query.fetch(&endOfData, error);
        // An aggregate without grouping returns one row even for an empty table, so a missing row
        // is an internal error and not a reason to try again.
        if (rc == 0 && endOfData) {
            error.setTvxError(103, kProbeStartTrackChanges, 1);
            error.trace(true);
            return rc = 1;
        }
        if (rc == 0) rc = insert.execute(error);
        if (rc == 0) break;
        // After the third failure, or on any other error, the error object is returned untouched
        // so that the caller sees the cause. It is reset only when another attempt follows, which
        // must start with a clear object.
        if (attempt == kMapIdAttempts || !duplicateKey(error)) return rc;
        error.reset();
    }
    // mapId still holds the value of the insert that succeeded, so the signal refers to exactly
    // that prune-control row without looking it up.
    return rc = tvxlgsql::run(*connection,
                              "INSERT INTO " + controlTable("TARQSNAP_SIGNAL") +
                                  "(SIGNAL_TIME, SIGNAL_TYPE, SIGNAL_SUBTYPE, SIGNAL_INPUT_IN, SIGNAL_STATE) "
                                  "VALUES(CURRENT TIMESTAMP, 'CMD', 'CAPSTART', ?,  'P')",
                              {&mapId}, error);
}

// The plain variant asks for no refresh of the 'G' rows; TvxLogTableCaptureGRefresh overrides this
// method to pass true.
unsigned TvxLogTableCaptureNonXDQ::determineSequenceIdRange(TvxError& error) {
    return determineRange(false, error);
}

// Makes its requests to the source first and reads the bounds afterwards, all over the same
// connection. Any failure returns before the state is changed.
unsigned TvxLogTableCaptureNonXDQ::determineRange(bool refreshG, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDetermineRange, rc);
    if ((rc = checkState(ivState != 3, kProbeDetermineRange, error)) != 0) return rc;
    TvxCLIConnection* connection = getConnectionForRemoteChanges(error);
    if (connection == nullptr) return rc = 1;

    // With the caller's bound the source has been asked already.
    if (!ivRangeUpperBoundSet) {
        // The update writes the value the rows already have, so their content stays the same. Only
        // the execution of the update can have an effect, so the statement must not be dropped as
        // idle. It runs ahead of the REG_SYNCH request.
        if (refreshG)
            rc = tvxlgsql::run(*connection,
                               "UPDATE  " + delimitedIdentifier(ivTextIndexDefinition->getLogTableSchema()) +
                                   "." + delimitedIdentifier(ivTextIndexDefinition->getLogTableName()) +
                                   "  SET TARQSNAP_OPERATION='G' WHERE TARQSNAP_OPERATION='G'",
                               {}, error);
        // Sets the flag on every row of the table, as the condition is true for all of them. It
        // has to precede both reads, or the bounds would be taken before the request was made.
        if (rc == 0)
            rc = tvxlgsql::run(
                *connection, "UPDATE " + controlTable("TARQSNAP_REG_SYNCH") + " SET TRIGGER_ME='Y' WHERE 1=1",
                {}, error);
        if (rc != 0) return rc;
    }

    // The lower bound is read in every case, even with an upper bound set by the caller.
    if ((rc = readLowerBound(*connection, "SYNCHPOINT", " FOR READ ONLY", error)) != 0) return rc;
    // The upper bound is looked up by the base table's schema and name, and only when the caller
    // has not supplied one.
    if (!ivRangeUpperBoundSet &&
        (rc = readUpperBound(*connection, "SYNCHPOINT", ivTextIndexDefinition->getBaseSchema(),
                             ivTextIndexDefinition->getBaseName(), " FOR READ ONLY", error)) != 0)
        return rc;
    ivState = 1;
    return rc;
}

// Both synchpoints move; the capture prunes by them.
unsigned TvxLogTableCaptureNonXDQ::deleteRows(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDeleteRows, rc);
    // A range must have been determined, since the acknowledgement writes its end. In state 0 or 3
    // the call is refused.
    if ((rc = checkState(ivState == 1 || ivState == 2, kProbeDeleteRows, error)) != 0) return rc;
    if (ivLastId == nullptr) zol__assert("lastId", kModule, __LINE__);
    TvxCLIConnection* connection = getConnectionForRemoteChanges(error);
    if (connection == nullptr) return rc = 1;
    const TvxCLIBinary& commitSeq = static_cast<TvxLogSequenceIdCaptureNonXDQ*>(ivLastId)->ivValue;
    // A NULL end acknowledges nothing: written into both synchpoints it
    // would make every later range empty.
    if (!commitSeq.isNull()) {
        // The same value goes into both tables, whereas tvxlgtb3.cpp updates the prune set alone.
        // If the second update fails, the first is not undone here; the caller has to deal with
        // the open unit of work.
        for (const char* table : {"TARQSNAP_PRUNE_SET", "TARQSNAP_PRUNCNTL"})
            if ((rc = runForSubscriber(*connection,
                                       "UPDATE " + controlTable(table) +
                                           " SET SYNCHTIME=CURRENT TIMESTAMP, SYNCHPOINT=? WHERE " +
                                           kSubscriber,
                                       error, &commitSeq)) != 0)
                return rc;
    }
    // A skipped acknowledgement also arrives here and counts as success, so the next range can be
    // determined as usual.
    ivState = 1;
    return rc;
}

unsigned TvxLogTableCaptureNonXDQ::stopTrackChanges(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeStopTrackChanges, rc);
    // As in startTrackChanges, a refused state and a missing connection both end in return code 1,
    // and no statement is run.
    rc = checkState(ivState == 0 || ivState == 3, kProbeStopTrackChanges, error);
    TvxCLIConnection* connection = getConnectionForRemoteChanges(error);
    if (rc != 0 || connection == nullptr) return rc = 1;
    const std::string pruncntl = controlTable("TARQSNAP_PRUNCNTL");
    // The start signal is removed while the prune-control row through which it is found still
    // exists. That row's synchpoint is then raised to the high value before the row is deleted, so
    // the update has to stay ahead of the DELETE. The prune-set row goes last.
    return rc = runAllForSubscriber(
               *connection,
               {startSignalDelete(),
                "UPDATE " + pruncntl + " SET SYNCHTIME=CURRENT TIMESTAMP, SYNCHPOINT=" + getHex10HighValue() +
                    " WHERE " + kSubscriber,
                "DELETE FROM " + pruncntl + " WHERE " + kSubscriber,
                "DELETE FROM " + controlTable("TARQSNAP_PRUNE_SET") + " WHERE " + kSubscriber},
               error);
}

// This log has a single value as its upper bound, where TvxLogTableCaptureXDQ has two. The pointer
// leads into ivLastId and is valid only as long as that object.
std::vector<TvxCLIBinary*> TvxLogTableCaptureNonXDQ::getUpperBoundValues() {
    if (ivLastId == nullptr) zol__assert("ivLastId", kModule, __LINE__);
    return {&static_cast<TvxLogSequenceIdCaptureNonXDQ*>(ivLastId)->ivValue};
}

uint64_t TvxLogTableCaptureNonXDQ::getRangeProbe() const { return kProbeDetermineRange; }

// Adds nothing but its own trace to the base class; the variant differs in the two initial
// synchpoints below.
TvxLogTableCaptureFerrow::TvxLogTableCaptureFerrow(const TvxTextIndexExtendedInformation& information,
                                                   int32_t commitCount, TvxCLIConnection& connection,
                                                   TvxError& error)
    : TvxLogTableCaptureNonXDQ(information, commitCount, connection, error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeFerrowInformation, rc);
}

TvxLogTableCaptureFerrow::TvxLogTableCaptureFerrow(const TvxTextIndexDefinition& definition,
                                                   TvxCLIConnection& connection, TvxError& error)
    : TvxLogTableCaptureNonXDQ(definition, connection, error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeFerrowDefinition, rc);
}

TvxLogTableCaptureFerrow::~TvxLogTableCaptureFerrow() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeFerrowDestruct, rc);
}

// Both texts are spliced unquoted into the inserts of startTrackChanges. The prune set therefore
// starts with a binary value of ten bytes, written as twenty hexadecimal digits.
std::string TvxLogTableCaptureFerrow::getPruneSetInitialValue() const { return "X'10000000000000000000'"; }
// The word arrives in the statement as the SQL NULL and not as a string, so the prune-control row
// starts without a synchpoint.
std::string TvxLogTableCaptureFerrow::getPrunCntlInitialValue() const { return "NULL"; }

// Registration, acknowledgement and removal are inherited unchanged; only the determination of the
// range is overridden.
TvxLogTableCaptureGRefresh::TvxLogTableCaptureGRefresh(const TvxTextIndexExtendedInformation& information,
                                                       int32_t commitCount, TvxCLIConnection& connection,
                                                       TvxError& error)
    : TvxLogTableCaptureNonXDQ(information, commitCount, connection, error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeGRefreshInformation, rc);
}

TvxLogTableCaptureGRefresh::TvxLogTableCaptureGRefresh(const TvxTextIndexDefinition& definition,
                                                       TvxCLIConnection& connection, TvxError& error)
    : TvxLogTableCaptureNonXDQ(definition, connection, error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeGRefreshDefinition, rc);
}

TvxLogTableCaptureGRefresh::~TvxLogTableCaptureGRefresh() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeGRefreshDestruct, rc);
}

// Passing true adds the update of the 'G' rows ahead of the request to the source. With an upper
// bound already set by the caller, that update is skipped and the range is determined as in the
// base class.
unsigned TvxLogTableCaptureGRefresh::determineSequenceIdRange(TvxError& error) {
    return determineRange(true, error);
}
