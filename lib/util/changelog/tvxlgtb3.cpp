// The host-database capture log: registration, range, acknowledgement and
// removal of the index's subscription in the capture's control tables.
#include "tvxlgtb3.h"

#include "tvxcli_fail.h"
#include "tvxlgsql.h"
#include "zol_assert.h"

using tvxcli::holdsError;
using tvxlgsql::kSubscriber;

namespace {

constexpr uint64_t kProbeConstructInformation = 0x1B0000B2;  // 178
constexpr uint64_t kProbeConstructDefinition = 0x1B0000B3;   // 179
constexpr uint64_t kProbeDestruct = 0x1B0000B4;              // 180
constexpr uint64_t kProbeStartTrackChanges = 0x1B0000B5;     // 181
constexpr uint64_t kProbeStopTrackChanges = 0x1B0000B6;      // 182
constexpr uint64_t kProbeDetermineRange = 0x1B0000B7;        // 183
constexpr uint64_t kProbeDeleteRows = 0x1B0000B8;            // 184

const char* const kModule = "tvxlgtb3";

}  // namespace

// The objects for reading are created with this class's own row and sequence types. The later
// casts of ivLastId to TvxLogSequenceIdCaptureXDQ rely on that choice, so the types must be
// changed together.
TvxLogTableCaptureXDQ::TvxLogTableCaptureXDQ(const TvxTextIndexExtendedInformation& information,
                                             int32_t commitCount, TvxCLIConnection& connection,
                                             TvxError& error)
    : TvxLogTableCapture(information, commitCount, connection, error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeConstructInformation, rc);
    tvxlgsql::createReadingObjects<TvxLogTableRowCaptureXDQ, TvxLogSequenceIdCaptureXDQ>(
        ivKeyDescription, connection, ivLogEntry, ivLogEntryDelete, ivFirstId, ivLastId,
        kProbeConstructInformation, error);
}

// This constructor creates no reading objects itself. Starting and stopping the tracking do
// without them, while deleteRows and getUpperBoundValues assert that ivLastId exists.
TvxLogTableCaptureXDQ::TvxLogTableCaptureXDQ(const TvxTextIndexDefinition& definition,
                                             TvxCLIConnection& connection, TvxError& error)
    : TvxLogTableCapture(definition, connection, error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeConstructDefinition, rc);
}

TvxLogTableCaptureXDQ::~TvxLogTableCaptureXDQ() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDestruct, rc);
}

// A null result means that the remote connection could not be had; callers turn it into return
// code 1. The methods that write to the control tables go through here.
TvxCLIConnection* TvxLogTableCaptureXDQ::controlConnection(TvxError& error) {
    return ivIsRemote ? getConnectionForRemoteChanges(error) : ivConnection;
}

// Registers the subscription with three inserts: prune set, prune control, then the start signal.
// The signal reads its MAP_ID from the prune-control row, so it cannot come earlier. The first
// failure ends the sequence, and neither a commit nor a rollback is issued here.
unsigned TvxLogTableCaptureXDQ::startTrackChanges(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeStartTrackChanges, rc);
    if ((rc = checkState(ivState == 0, kProbeStartTrackChanges, error)) != 0) return rc;
    TvxCLIConnection* connection = controlConnection(error);
    if (connection == nullptr) return rc = 1;

    std::string names[4];
    // The order is source owner, source table, change owner, change table; the assignments to the
    // four parameters further down depend on it.
    getControlTableValues(names[0], names[1], names[2], names[3]);
    // Each name is created with the length of its column and filled later by set. One test of the
    // error object covers all four creations.
    tvxlgsql::Name sourceOwner(cvSourceSchemaLength, error);
    tvxlgsql::Name sourceTable(cvSourceNameLength, error);
    tvxlgsql::Name physChangeOwner(cvPhysChangeOwnerLength, error);
    tvxlgsql::Name physChangeTable(cvPhysChangeNameLength, error);
    if (holdsError(error)) return rc = 1;

    const std::string pruncntl = controlTable("TARQSNAP_PRUNCNTL");
    // Three markers take the values that identify the subscriber. The initial synchpoint is
    // spliced in as SQL text, so its getter must return a complete literal or NULL.
    rc = tvxlgsql::run(
        *connection,
        "INSERT INTO " + controlTable("TARQSNAP_PRUNE_SET") +
            "(APPLY_QUAL, SET_NAME, TARGET_SERVER, SYNCHTIME, SYNCHPOINT) VALUES(?, ?, ?, NULL," +
            getPruneSetInitialValue() + ")",
        {&ivCLIApplyQualifier, &ivCLISetName, &ivCLITargetServer}, error);
    // A name that cannot be set stops the registration here, after the prune-set row has already
    // been inserted.
    if (rc == 0 && (sourceOwner.set(names[0], error) != 0 || sourceTable.set(names[1], error) != 0 ||
                    physChangeOwner.set(names[2], error) != 0 || physChangeTable.set(names[3], error) != 0))
        rc = 1;
    // MAP_ID is computed inside the insert. It is stored as text, so INT makes the comparison
    // numeric: of '9' and '10' the maximum is 10 and the new value '11'. RTRIM drops the blanks
    // that CHAR pads with, and an empty table, whose MAX is NULL, gives '0'.
    if (rc == 0)
        rc = tvxlgsql::run(
            *connection,
            "INSERT INTO " + pruncntl +
                "(APPLY_QUAL, SET_NAME, CNTL_SERVER, CNTL_ALIAS,SOURCE_OWNER, SOURCE_TABLE, "
                "SOURCE_VIEW_QUAL,TARGET_OWNER, TARGET_TABLE, TARGET_SERVER,TARGET_STRUCTURE, "
                "MAP_ID, PHYS_CHANGE_OWNER, PHYS_CHANGE_TABLE, SYNCHPOINT) VALUES (?, ?, '', '', "
                "?, ?, 0, '', '', ?,  8,(SELECT COALESCE(RTRIM(CHAR(MAX(INT(MAP_ID)+1))),'0') "
                "FROM " +
                pruncntl + "),?,?," + getPrunCntlInitialValue() + ")",
            {&ivCLIApplyQualifier, &ivCLISetName, &sourceOwner, &sourceTable, &ivCLITargetServer,
             &physChangeOwner, &physChangeTable},
            error);
    // The subquery finds the MAP_ID of the row just inserted through the subscriber condition, so
    // the computed value need not be passed on.
    if (rc == 0)
        rc = runForSubscriber(*connection,
                              "INSERT INTO " + controlTable("TARQSNAP_SIGNAL") +
                                  "(SIGNAL_TIME, SIGNAL_TYPE, SIGNAL_SUBTYPE, SIGNAL_INPUT_IN, SIGNAL_STATE) "
                                  "VALUES(CURRENT TIMESTAMP, 'CMD', 'CAPSTART', (SELECT MAP_ID FROM " +
                                  pruncntl + " WHERE " + kSubscriber + "),'P')",
                              error);
    return rc;
}

unsigned TvxLogTableCaptureXDQ::determineSequenceIdRange(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDetermineRange, rc);
    // Only state 3 is refused, so the range can be determined anew after a reading or a removal.
    if ((rc = checkState(ivState != 3, kProbeDetermineRange, error)) != 0) return rc;
    // Both bounds are read over ivConnection, even when the writing methods use the remote
    // connection.
    if ((rc = readLowerBound(*ivConnection, "SYNCHPOINT," + getHex10LowValue(), "", error)) != 0) return rc;
    // An upper bound set by the caller is kept; in that case only the lower bound is read.
    if (!ivRangeUpperBoundSet) {
        std::string names[4];
        getControlTableValues(names[0], names[1], names[2], names[3]);
        if ((rc = readUpperBound(*ivConnection, "CD_NEW_SYNCHPOINT," + getHex10HighValue(), names[0],
                                 names[1], "", error)) != 0)
            return rc;
    }
    ivState = 1;
    return rc;
}

// No change row is deleted here. The end of the range is written into the prune-set row as its
// synchpoint, which marks the changes up to it as processed.
unsigned TvxLogTableCaptureXDQ::deleteRows(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDeleteRows, rc);
    if ((rc = checkState(ivState == 1 || ivState == 2, kProbeDeleteRows, error)) != 0) return rc;
    TvxCLIConnection* connection = controlConnection(error);
    if (connection == nullptr || holdsError(error)) return rc = 1;
    if (ivLastId == nullptr) zol__assert("lastId", kModule, __LINE__);
    // Of the two parts of the upper bound, only the commit sequence is acknowledged; the intent
    // sequence is left out.
    const TvxCLIBinary& commitSeq = static_cast<TvxLogSequenceIdCaptureXDQ*>(ivLastId)->ivCommitSeq;
    // No new synchpoint: nothing to acknowledge.
    if (!commitSeq.isNull() &&
        (rc = runForSubscriber(*connection,
                               "UPDATE " + controlTable("TARQSNAP_PRUNE_SET") +
                                   " SET SYNCHTIME=CURRENT TIMESTAMP, SYNCHPOINT=? WHERE " + kSubscriber,
                               error, &commitSeq)) != 0)
        return rc;
    // Reached only without a failure; after a failed update the state remains what it was.
    ivState = 1;
    return rc;
}

// The signal first: it finds its MAP_ID through the prune-control row.
unsigned TvxLogTableCaptureXDQ::stopTrackChanges(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeStopTrackChanges, rc);
    // Tracking can be stopped in state 0 or 3 only, so an object with a range or a reading in
    // progress is refused.
    if ((rc = checkState(ivState == 0 || ivState == 3, kProbeStopTrackChanges, error)) != 0) return rc;
    TvxCLIConnection* connection = controlConnection(error);
    if (connection == nullptr) return rc = 1;
    const std::string pruncntl = controlTable("TARQSNAP_PRUNCNTL");
    // The prune-control row goes last, since the deletion of the signal depends on it.
    return rc = runAllForSubscriber(
               *connection,
               {startSignalDelete(),
                "DELETE FROM " + controlTable("TARQSNAP_PRUNE_SET") + " WHERE " + kSubscriber,
                "DELETE FROM " + pruncntl + " WHERE " + kSubscriber},
               error);
}

// The pointers lead into ivLastId itself, so whoever writes through them sets the upper bound.
// They hold only as long as that object lives. The commit sequence comes first, then the intent
// sequence.
std::vector<TvxCLIBinary*> TvxLogTableCaptureXDQ::getUpperBoundValues() {
    if (ivLastId == nullptr) zol__assert("ivLastId", kModule, __LINE__);
    auto* last = static_cast<TvxLogSequenceIdCaptureXDQ*>(ivLastId);
    return {&last->ivCommitSeq, &last->ivIntentSeq};
}

uint64_t TvxLogTableCaptureXDQ::getRangeProbe() const { return kProbeDetermineRange; }
