// The trigger-fed log table's reading: the count of both logs and the
// statement over the log, the auxiliary log or their union. The auxiliary
// log's rows are mapped onto the log's layout (operation, time, packed key,
// key columns): OPERATIONTYPE 1 reads as 0 (insert), -1 as 2 (delete),
// any other value as it is; the time is timestamp(GLOBALTRANSTIME) plus
// the current time zone, compared and sorted beside the log's TIME.
#include <new>

#include "tvxlgtb1.h"
#include "tvxlgtb1_sql.h"
#include "zol_assert.h"

using tvxcli::holdsError;
using tvxlgtb1::ordinaryIdentifier;

namespace {

// Probes for the trace and the errors of the reading functions, used as in the table's other
// functions.
constexpr uint64_t kProbeNumberOfRows = 0x1B00009F;         // 159
constexpr uint64_t kProbeNumberOfRowsForAux = 0x1B0000A0;   // 160
constexpr uint64_t kProbePrepareForFetch = 0x1B0000A2;      // 162
constexpr uint64_t kProbeFetchRelevantRow = 0x1B0000A3;     // 163
constexpr uint64_t kProbePrepareForFetchAux = 0x1B0000A4;   // 164
constexpr uint64_t kProbeKeyColumnListForAux = 0x1B0000A6;  // 166
constexpr uint64_t kProbeKeyColumnListForLog = 0x1B0000A7;  // 167

const char* const kModule = "tvxlgtb1";
// Takes the place of the commit count set at construction whenever the log is read through
// prepareForFetchAux.
constexpr int32_t kAuxiliaryCommitCount = 200;
// The host's longest ordinary identifier, less the "_TEMP" the union adds.
constexpr size_t kMaximumTemporaryBaseLength = 123;

// Ends in a comma so that the packed key can follow directly. The alias optype is needed by the
// ORDER BY of the statement that reads the auxiliary log alone.
const char* const kAuxOperationAndTime =
    "case OPERATIONTYPE when 1 then 0 when -1 then 2 else OPERATIONTYPE end as optype, "
    "timestamp(GLOBALTRANSTIME) + current timezone, ";
const char* const kAuxUpToBound = "timestamp(GLOBALTRANSTIME) + current timezone <= ?";

// " AND " and the filter, or nothing when there is no filter.
std::string andFilter(const std::string& filter) { return filter.empty() ? std::string() : " AND " + filter; }

}  // namespace

// Adds to `list` what follows the time in a SELECT: the packed key, if asked for, then the plain
// key columns. Without the packed key it gives the ORDER BY list. Any failure is reported as 103
// and returned as 1, and `list` may then be partly filled.
unsigned TvxLogTableClassic::getKeyColumnListForLog(std::string& list,
                                                    const TvxKeyDescription& keyDescription, bool packed,
                                                    TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeKeyColumnListForLog, rc);
    if (packed) {
        std::string arguments;
        rc = keyDescription.getParametersForTVX_ENCODE(true, arguments, error);
        if (rc == 0) list += "SYSTARQ.PACK_TEXT_KEY(" + arguments + ")";
    }
    std::string markers;
    if (rc == 0) rc = keyDescription.getColumnNameList(true, "", "", list, markers, error);
    if (rc != 0) {
        error.setTvxError(103, kProbeKeyColumnListForLog, 1);
        error.trace(false);
        rc = 1;
    }
    return rc;
}

// Same shape as the list for the log, so that both halves of the union line up. The packing
// arguments are asked for with false instead of true, and the column names come from the primary
// key description, hence the need for the extended information.
unsigned TvxLogTableClassic::getKeyColumnListForAuxLog(std::string& list,
                                                       const TvxKeyDescription& keyDescription, bool packed,
                                                       TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeKeyColumnListForAux, rc);
    if (ivTextIndexExtendedInformation == nullptr) {
        error.setTvxError(103, kProbeKeyColumnListForAux, 1);
        error.trace(false);
        return rc = 1;
    }
    // The names the auxiliary log carries are the indexed table's.
    const TvxPrimaryKeyDescription& key = ivTextIndexExtendedInformation->getPrimaryKeyDescription();
    if (packed) {
        std::string arguments;
        if ((rc = keyDescription.getParametersForTVX_ENCODE(false, arguments, error)) != 0) return rc;
        list += "SYSTARQ.PACK_TEXT_KEY(" + arguments + ")";
    }
    std::string markers;
    return rc = key.getColumnNameList(false, "", "", list, markers, error);
}

unsigned TvxLogTableClassic::getNumberOfRowsForAux(int32_t* pNumberOfRows, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeNumberOfRowsForAux, rc);
    return rc = countRows("select count(*) from " + ivAuxLogTableName + " for read only",
                          kProbeNumberOfRowsForAux, pNumberOfRows, error, nullptr);
}

// The auxiliary log is counted whole, without bound or partition filter.
unsigned TvxLogTableClassic::getNumberOfRows(bool applyUpdateMinimum, int32_t* pNumberOfRows,
                                             TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeNumberOfRows, rc);
    if ((rc = checkState(ivState == 1, kProbeNumberOfRows, error)) != 0) return rc;
    int32_t count = 0;
    if ((rc = countRange(&count, kProbeNumberOfRows, error)) != 0) return rc;
    // The two flags are only ever lowered here. prepareForFetchAux reads them to choose its
    // statement, so the count has to come before that choice.
    if (count > 0) ivLogEmpty = false;
    // In update mode 0 the auxiliary log is neither counted nor marked as holding rows.
    if (hasAuxLog() && updateMode() != 0) {
        int32_t auxCount = 0;
        if ((rc = getNumberOfRowsForAux(&auxCount, error)) != 0) return rc;
        if (auxCount > 0) ivAuxLogEmpty = false;
        count += auxCount;
    }
    // Too few changes are reported as none: with a minimum of 10 and 7 rows the caller gets 0. The
    // flags set above still tell that rows exist.
    if (applyUpdateMinimum && count < ivTextIndexDefinition->getUpdateMinimum()) count = 0;
    if (pNumberOfRows == nullptr) zol__assert("pNumberOfRows", kModule, __LINE__);
    *pNumberOfRows = count;
    return rc;
}

// Requires state 1. An index with an auxiliary log takes its own path, because one or both logs
// may have to be read; otherwise the base class's range is opened.
unsigned TvxLogTableClassic::prepareForFetch(bool holdCursor, bool* pEndOfData, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbePrepareForFetch, rc);
    if ((rc = checkState(ivState == 1, kProbePrepareForFetch, error)) != 0) return rc;
    if (hasAuxLog()) return rc = prepareForFetchAux(holdCursor, pEndOfData, error);
    return rc = openRange(holdCursor, pEndOfData, kProbePrepareForFetch, error);
}

unsigned TvxLogTableClassic::fetchRelevantRow(TvxLogTableRow*& row, bool* pEndOfData, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeFetchRelevantRow, rc);
    return rc = nextRelevantRow(row, pEndOfData, kProbeFetchRelevantRow, error);
}

// The partition filters are written only on a base table, and " AND " only
// in front of a filter.
unsigned TvxLogTableClassic::prepareForFetchAux(bool holdCursor, bool* pEndOfData, TvxError& error) {
    // Counts both logs, builds one of three statements from what was found, runs it and reads the
    // first row. All three give the columns operation, time, packed key and key columns, so one
    // row object can take the output of any of them.
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbePrepareForFetchAux, rc);
    ivCommitCount = kAuxiliaryCommitCount;
    ivKeyHandedOut = false;
    if ((rc = checkState(ivState == 1, kProbePrepareForFetchAux, error)) != 0) return rc;
    int32_t count = 0;
    // Called for the flags it sets; the count itself is not used. Passing false keeps the update
    // minimum out, so a small number of rows is still read.
    if ((rc = getNumberOfRows(false, &count, error)) != 0) return rc;
    // With nothing in either log no statement is prepared, and the caller must go by the
    // end-of-data mark.
    if (ivLogEmpty && ivAuxLogEmpty) {
        *pEndOfData = true;
        return rc;
    }
    if (ivLogEntry == nullptr) zol__assert("ivLogEntry", kModule, __LINE__);
    if (ivKeyDescription == nullptr) zol__assert("ivKeyDescription", kModule, __LINE__);
    if (ivLastId == nullptr) zol__assert("ivLastId", kModule, __LINE__);
    const bool union_ = !ivLogEmpty && !ivAuxLogEmpty;
    const std::string auxName = ivTextIndexDefinition->getAuxLogTableName();
    // Only the union needs the temporary name, which is built from the auxiliary log's name
    // without quotes. Up to 123 characters plus the five of _TEMP stay within 128.
    if (union_ && !ordinaryIdentifier(auxName, kMaximumTemporaryBaseLength)) {
        error.setTvxError(103, kProbePrepareForFetchAux, 1);
        error.addTrace(auxName);
        error.trace(false);
        return rc = 1;
    }

    const std::string operation = ivLogEntry->getOperation()->getColumnList("");
    const std::string upToBound = ivLastId->getWhereCondition("<=");
    const bool onBaseTable = ivTextIndexExtendedInformation->indexOnBaseTable();
    // DBPARTITIONNUM gives the partition a row is stored on, so each partition reads just its own
    // rows and none is handled twice.
    const std::string logFilter =
        onBaseTable ? " DBPARTITIONNUM(" + operation + ")=CURRENT DBPARTITIONNUM" : std::string();
    const std::string auxFilter =
        onBaseTable ? std::string(" DBPARTITIONNUM(OPERATIONTYPE)=CURRENT DBPARTITIONNUM") : std::string();
    const TvxKeyDescription& key = *ivKeyDescription;
    std::string packedLog, log, packedAux, aux;
    if (!ivLogEmpty && (rc = getKeyColumnListForLog(packedLog, key, true, error)) != 0) return rc;
    // The log's own key names are needed only to sort the log when it is read alone; the union is
    // sorted by the auxiliary names, which label its common columns.
    if (ivAuxLogEmpty && (rc = getKeyColumnListForLog(log, key, false, error)) != 0) return rc;
    if (!ivAuxLogEmpty && (rc = getKeyColumnListForAuxLog(packedAux, key, true, error)) != 0) return rc;
    if (!ivAuxLogEmpty && (rc = getKeyColumnListForAuxLog(aux, key, false, error)) != 0) return rc;

    std::string text;
    if (ivAuxLogEmpty) {
        // Within a key the newest change comes first: for an insert at 10:00 and an update at
        // 10:05 the update is read first. The operation settles the order of rows with equal
        // times.
        text = "SELECT  " + operation + ", TIME, " + packedLog + " FROM " + ivLogTableName + " WHERE " +
               upToBound + andFilter(logFilter) + " ORDER BY " + log + ", TIME desc, " + operation +
               " WITH CS FOR READ ONLY";
    } else if (ivLogEmpty) {
        // Sorting by the raw GLOBALTRANSTIME gives the same order as the converted time, as the
        // time zone adds the same amount to each row.
        text = std::string("SELECT  ") + kAuxOperationAndTime + packedAux + " FROM " + ivAuxLogTableName +
               " WHERE " + kAuxUpToBound + andFilter(auxFilter) + " ORDER BY " + aux +
               ", GLOBALTRANSTIME desc,  optype  WITH CS FOR READ ONLY";
    } else {
        // The column list names the result by position, so both SELECTs must deliver operation,
        // time, packed key and key columns in that order. UNION, unlike UNION ALL, merges rows
        // that are equal in all columns.
        const std::string temporary = "XDQEXT." + auxName + "_TEMP";
        text = "WITH " + temporary + " (optype, time, packkey, " + aux + ") AS (SELECT " + operation +
               ", TIME, " + packedLog + " from " + ivLogTableName + " where " + upToBound +
               andFilter(logFilter) + " union select  " + kAuxOperationAndTime + packedAux + " from " +
               ivAuxLogTableName + " where  " + kAuxUpToBound + andFilter(auxFilter) +
               ") select optype, time, packkey, " + aux + " from " + temporary + " order by " + aux +
               ", time desc, optype ";
    }

    // A statement from an earlier read is given up first; deleting a null pointer does nothing. If
    // the new one cannot be made, the member becomes null and does not point to the deleted one.
    delete ivFetchStmt;
    ivFetchStmt = new (std::nothrow) TvxCLISelectRowFetch(*ivConnection, text, error);
    if (ivFetchStmt == nullptr) {
        error.setTvxError(105, kProbePrepareForFetchAux, 1);
        error.trace(false);
        return rc = 1;
    }
    if (holdsError(error)) return rc = 1;
    rc = ivLogEntry->bindOutput(*ivFetchStmt, error);
    // One marker a log that is read, in the order of the texts.
    if (rc == 0 && !ivLogEmpty) rc = ivLastId->bindInputParm(*ivFetchStmt, error);
    // For the union the same identifier is bound a second time, so both logs are cut off at the
    // same moment and later changes wait for a later read.
    if (rc == 0 && !ivAuxLogEmpty) rc = ivLastId->bindInputParm(*ivFetchStmt, error);
    // The commit count was set to 200 above, so the cursor is held over commits here whatever
    // `holdCursor` says.
    if (rc == 0 && (ivCommitCount > 0 || holdCursor)) rc = ivFetchStmt->setCursorHoldOn(error);
    if (rc == 0) rc = ivFetchStmt->execute(error);
    ivRowsRead = 0;
    if (rc != 0) return rc;
    // The count of the auxiliary log ignored the time bound and the partition, so the statement
    // may still give no row. Reading the first one now settles `pEndOfData` for the caller.
    return rc = readFirstRow(pEndOfData, error);
}
