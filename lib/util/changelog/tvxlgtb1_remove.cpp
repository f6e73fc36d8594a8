// The trigger-fed log table's range and the removal of processed changes.
// The range ends at the host's clock minus the delay, bound included; each
// removal takes the rows up to and including the bound (a row at the bound
// was read, so it goes). A removal that finds more rows than the reading
// read is 270 with the connection rolled back: on this host a change logged
// before the bound but committed after the read is not seen by the read,
// and removing it would lose it.
#include <algorithm>

#include "tvxixcfg.h"
#include "tvxlgtb1.h"
#include "tvxlgtb1_sql.h"
#include "tvxutil.h"
#include "zol_assert.h"

using tvxcli::holdsError;
using tvxlgtb1::qualifiedName;

namespace {

// The low byte of each probe is the decimal number noted beside it, for instance 0x97 = 151. A
// method hands its probe to its trace and to the errors it raises, so a new method needs a value
// of its own if its entries are to be told apart.
constexpr uint64_t kProbeSequenceIdRange = 0x1B000097;         // 151
constexpr uint64_t kProbeDeleteRows = 0x1B000098;              // 152
constexpr uint64_t kProbeDeleteRowsKeyed = 0x1B000099;         // 153
constexpr uint64_t kProbeSimple = 0x1B00009A;                  // 154
constexpr uint64_t kProbeSimpleKeyed = 0x1B00009B;             // 155
constexpr uint64_t kProbePositioned = 0x1B00009C;              // 156
constexpr uint64_t kProbePositionedKeyed = 0x1B00009D;         // 157
constexpr uint64_t kProbeNativePositionedDelete = 0x1B00009E;  // 158
constexpr uint64_t kProbeBatch = 0x1B0000A1;                   // 161

const char* const kModule = "tvxlgtb1";
// Compared only with the error of the auxiliary log's delete in deleteRowsBatch. A match adds a
// trace entry; the removal fails with or without it.
constexpr int32_t kNativeNotLogged = -668;

}  // namespace

// The delay is spliced as the decimal digits of its value, never as the
// stored text; a text the configuration's setter refuses fails the range.
unsigned TvxLogTableClassic::determineSequenceIdRange(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeSequenceIdRange, rc);
    // States 0 to 2 pass, so a range may be determined again after an earlier one. ivState becomes
    // 1 only at the very end, so a failure on the way leaves the old state in place.
    if ((rc = checkState(ivState <= 2, kProbeSequenceIdRange, error)) != 0) return rc;
    if (ivTextIndexExtendedInformation == nullptr)
        zol__assert("ivTextIndexExtendedInformation", kModule, __LINE__);
    std::string delay;
    {
        // The block ends the configuration object's life before the statement for the bound is
        // created on the same connection.
        TvxIndexConfiguration configuration(*ivTextIndexExtendedInformation, *ivConnection, error);
        if (holdsError(error)) return rc = 1;
        if ((rc = configuration.getValue(TvxIndexConfiguration::cvUPDATEDELAY, delay, error)) != 0) return rc;
        std::string ignoreEmptyDocuments;
        // This option is a refinement only: if it cannot be read, the error is cleared and the
        // delay stays as configured. When it is "1", a delay of "0" becomes "10", so the bound
        // lies ten seconds back; a delay of "5" stays "5".
        if (configuration.getValue(TvxIndexConfiguration::cvIGNOREEMPTYDOCS, ignoreEmptyDocuments, error) !=
            0)
            error.reset();
        else if (ignoreEmptyDocuments == "1" && delay == "0")
            delay = "10";
    }
    // The result -1 is taken as the sign of an unusable text, so a delay of -1 is refused too. Any
    // other negative value passes this test and is raised to 0 by std::max when the statement is
    // built.
    const int32_t seconds = TvxUtilities::toLong(delay.c_str());
    if (seconds == -1) {
        error.setTvxError(210, kProbeSequenceIdRange, 2);
        error.addMsgParameter(delay);
        error.addMsgParameter(TvxIndexConfiguration::cvUPDATEDELAY);
        error.addMsgParameter("0, 1, 2, ...");
        error.trace(false);
        return rc = 1;
    }
    // A delay of 10 gives VALUES(CURRENT TIMESTAMP - 10 SECONDS). The host evaluates the clock
    // once and the result is kept in ivLastId; bindRemoval later binds that stored value, so a
    // removal works with the bound fixed here and not with a newer time.
    if (ivLastId == nullptr) zol__assert("ivLastId", kModule, __LINE__);
    TvxCLISelectRowFetch select(
        *ivConnection, "VALUES(CURRENT TIMESTAMP - " + std::to_string(std::max(seconds, 0)) + " SECONDS)",
        error);
    if (holdsError(error)) return rc = 1;
    bool endOfData = false;
    // The output column is bound before the execution, so the fetch writes the timestamp straight
    // into ivLastId.
    rc = ivLastId->bindOutputColumn(select, error);
    if (rc == 0) rc = select.execute(error);
    if (rc == 0) rc = select.fetch(&endOfData, error);
    if (rc != 0) return rc;
    // A VALUES statement with one expression yields exactly one row. Finding none is therefore
    // reported as an internal error and not as an empty range.
    if (endOfData) {
        error.setTvxError(103, kProbeSequenceIdRange, 1);
        error.trace(true);
        return rc = 1;
    }
    ivState = 1;
    return rc;
}

// Chooses the way of removal from the auxiliary log, the update mode and the commit count. ivState
// is set to 1 before the work starts, so after a failed removal a further call still passes the
// state check without a new range.
unsigned TvxLogTableClassic::deleteRows(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDeleteRows, rc);
    if ((rc = checkState(ivState == 1 || ivState == 2, kProbeDeleteRows, error)) != 0) return rc;
    ivState = 1;
    // With an auxiliary log, update mode 0 empties the staging rows and leaves the log table
    // alone; any other mode removes processed rows from both tables. The commit count plays no
    // part on this path.
    if (hasAuxLog())
        return rc = updateMode() != 0 ? deleteRowsBatch(nullptr, error) : resetAuxlogTable(error);
    // A commit count of 0 means one searched DELETE. Any other value goes through a cursor, for
    // instance 500 with a commit after every 500 rows; a negative count also uses the cursor but
    // never commits.
    return rc = ivCommitCount != 0 ? deleteRowsPositioned(error) : deleteRowsSimple(error);
}

// Removes only the rows up to the given key that also lie within the time bound. The choice of
// method matches the overload without a key.
unsigned TvxLogTableClassic::deleteRows(const TvxKeyColumns* keyValues, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDeleteRowsKeyed, rc);
    if ((rc = checkState(ivState == 1 || ivState == 2, kProbeDeleteRowsKeyed, error)) != 0) return rc;
    ivState = 1;
    // A null key removes nothing and succeeds. The return must stay ahead of the dispatch, because
    // the helpers read null as "no key limit" and would remove every row up to the bound.
    if (keyValues == nullptr) return rc;
    // The key limits the batch removal only; resetAuxlogTable takes no key and clears the
    // partition's staging rows as a whole.
    if (hasAuxLog())
        return rc = updateMode() != 0 ? deleteRowsBatch(keyValues, error) : resetAuxlogTable(error);
    return rc = ivCommitCount != 0 ? deleteRowsPositioned(keyValues, error)
                                   : deleteRowsSimple(keyValues, error);
}

// Builds the WHERE text shared by the searched delete, the count and the cursor, so that count and
// cursor select by the same rule. The marker for the time comes first and those of the key follow,
// which is the order in which bindRemoval binds them.
unsigned TvxLogTableClassic::removalCondition(const TvxKeyColumns* keyValues, bool blankAfterBound,
                                              std::string& condition, TvxError& error) const {
    condition = "\"" + std::string(TvxLogSequenceIdClassic::cvColumnNameTime) + "\" <= ?";
    // The extra blank changes the statement's text but not the rows it selects.
    if (blankAfterBound) condition += " ";
    if (keyValues != nullptr) {
        if (ivKeyDescription == nullptr) zol__assert("ivKeyDescription", kModule, __LINE__);
        std::string keyCondition;
        // The flag true is the one deleteRowsBatch passes for the log table; the auxiliary log
        // needs false, as its columns are named differently.
        if (const unsigned rc = ivKeyDescription->getComparisionCondition(TvxKeyDescription::lowerEqual, true,
                                                                          keyCondition, error);
            rc != 0)
            return rc;
        condition += " AND (" + keyCondition + ")";
    }
    if (ivLogEntry == nullptr) zol__assert("ivLogEntry", kModule, __LINE__);
    // For an index on a base table the condition keeps to rows of the current partition. Without
    // it, rows that belong to other partitions would be counted and deleted here as well.
    if (ivTextIndexExtendedInformation->indexOnBaseTable())
        condition += " AND NODENUMBER(" + ivLogEntry->getOperation()->getColumnList("") + ")=CURRENT NODE";
    return 0;
}

// The order is fixed by the text: first the time bound, then the key values. A statement with a
// marker ahead of the time bound could not use this method.
unsigned TvxLogTableClassic::bindRemoval(TvxCLIAbstractStmt& statement, const TvxKeyColumns* keyValues,
                                         TvxError& error) const {
    if (ivLastId == nullptr) zol__assert("ivLastId", kModule, __LINE__);
    const unsigned rc = ivLastId->bindInputParm(statement, error);
    if (rc != 0 || keyValues == nullptr) return rc;
    return keyValues->bindInputParmsLowerEqual(statement, error);
}

// The message is set and traced before the rollback, and the result is 1 whatever the rollback
// returns. The rollback covers the connection's whole open unit of work, so uncommitted work done
// by the caller before the removal is undone too.
unsigned TvxLogTableClassic::failRemoval(uint64_t probe, const std::string& schema, const std::string& name,
                                         TvxError& error) {
    error.setTvxError(270, probe, 1);
    error.addMsgParameter(schema);
    error.addMsgParameter(name);
    error.trace(false);
    ivConnection->rollback(error);
    return 1;
}

unsigned TvxLogTableClassic::deleteRowsSimple(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeSimple, rc);
    return rc = searchedDelete(nullptr, kProbeSimple, error);
}

unsigned TvxLogTableClassic::deleteRowsSimple(const TvxKeyColumns* keyValues, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeSimpleKeyed, rc);
    return rc = searchedDelete(keyValues, kProbeSimpleKeyed, error);
}

// Without a key the count must equal the rows read (when rows were read);
// up to a key it may be lower, since after a failed pass fewer rows lie up
// to the key than were read, and 0 always passes.
unsigned TvxLogTableClassic::searchedDelete(const TvxKeyColumns* keyValues, uint64_t probe, TvxError& error) {
    std::string condition;
    unsigned rc = removalCondition(keyValues, keyValues == nullptr, condition, error);
    if (rc != 0) return rc;
    // The constructor prepares the statement and reports failure only through the error object,
    // hence the separate test.
    TvxCLIOtherStmt statement(*ivConnection, "DELETE FROM " + ivLogTableName + " WHERE " + condition, error);
    if (holdsError(error)) return 1;
    // A failed bind or execution is returned as it stands. Only a row count that does not fit
    // leads to failRemoval and its rollback.
    if ((rc = bindRemoval(statement, keyValues, error)) != 0 || (rc = statement.execute(error)) != 0)
        return rc;
    // A negative ivRowsRead means there is no reading to compare with, so a removal without a key
    // ends here.
    if (keyValues == nullptr && ivRowsRead < 0) return 0;
    int deleted = 0;
    const bool counted = statement.getRowCount(deleted, error) == 0;
    // With 5 rows read and no key, 5 deleted rows pass while 4 or 6 fail. Up to a key, 0 to 5 pass
    // and 6 fails.
    const bool matches = keyValues == nullptr ? deleted == ivRowsRead : deleted == 0 || deleted <= ivRowsRead;
    // A row count that cannot be obtained is treated like a wrong one, because the removal is then
    // unproven.
    if (counted && matches) return 0;
    return failRemoval(probe, ivTextIndexDefinition->getLogTableSchema(),
                       ivTextIndexDefinition->getLogTableName(), error);
}

unsigned TvxLogTableClassic::deleteRowsPositioned(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbePositioned, rc);
    return rc = positionedDelete(nullptr, kProbePositioned, error);
}

unsigned TvxLogTableClassic::deleteRowsPositioned(const TvxKeyColumns* keyValues, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbePositionedKeyed, rc);
    return rc = positionedDelete(keyValues, kProbePositionedKeyed, error);
}

// The cursor's rows are counted first when rows were read: more than were
// read is 270 before anything is deleted.
unsigned TvxLogTableClassic::positionedDelete(const TvxKeyColumns* keyValues, uint64_t probe,
                                              TvxError& error) {
    std::string condition;
    unsigned rc = removalCondition(keyValues, false, condition, error);
    if (rc != 0) return rc;
    // The count comes first because nativePositionedDelete may commit on its way, and a rollback
    // could not bring committed deletions back. The lambda binds the same values as the cursor
    // does further down. With 5 rows read, 6 pending rows fail, while 4 go on, with or without a
    // key.
    if (ivRowsRead >= 0) {
        int32_t pending = 0;
        rc =
            countRows("SELECT COUNT(*) FROM " + ivLogTableName + " WHERE " + condition, probe, &pending,
                      error, [&](TvxCLIAbstractStmt& count) { return bindRemoval(count, keyValues, error); });
        if (rc != 0) return rc;
        if (pending > ivRowsRead)
            return failRemoval(probe, ivTextIndexDefinition->getLogTableSchema(),
                               ivTextIndexDefinition->getLogTableName(), error);
    }
    // The cursor serves only as a position for WHERE CURRENT OF, so it selects a constant and no
    // column; FOR UPDATE is what permits the positioned delete.
    TvxCLISelectRowFetch cursor(
        *ivConnection, "SELECT 1 FROM " + ivLogTableName + " WHERE " + condition + " FOR UPDATE", error);
    if (holdsError(error)) return 1;
    if ((rc = bindRemoval(cursor, keyValues, error)) != 0) return rc;
    return nativePositionedDelete(cursor, error);
}

// A commit every commit count rows, none once ivDeleteSeen is set and none
// for a count below 1; the rows since the last commit stay in the caller's
// unit of work.
unsigned TvxLogTableClassic::nativePositionedDelete(TvxCLISelectRowFetch& cursor, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeNativePositionedDelete, rc);
    // A commit closes a cursor that is not held, and the next fetch would fail. The attribute has
    // to be set before the cursor is executed.
    if (ivCommitCount > 0 && (rc = cursor.setCursorHoldOn(error)) != 0) return rc;
    if ((rc = cursor.execute(error)) != 0) return rc;
    std::string cursorName;
    // The name becomes part of the second statement's text, so it must be known before that
    // statement is prepared. The statement is then prepared once and executed for each fetched
    // row.
    if ((rc = cursor.getCursorName(cursorName, error)) != 0) return rc;
    TvxCLIOtherStmt current(*ivConnection,
                            "DELETE FROM " + ivLogTableName + " WHERE CURRENT OF " + cursorName, error);
    if (holdsError(error)) return rc = 1;
    int32_t uncommitted = 0;
    for (;;) {
        // At the end of the data rc is 0 and is returned as success, which also covers a cursor
        // without rows. The end is recorded in the member ivEndOfData and not in a local variable.
        if ((rc = cursor.fetch(&ivEndOfData, error)) != 0 || ivEndOfData) return rc;
        if ((rc = current.execute(error)) != 0) return rc;
        // With a commit count of 2 and five rows, commits follow rows 2 and 4, and row 5 is left
        // uncommitted.
        if (++uncommitted == ivCommitCount && !ivDeleteSeen) {
            if ((rc = ivConnection->commit(error)) != 0) return rc;
            uncommitted = 0;
        }
    }
}

// The log table strictly as the other removals, the auxiliary log with its
// time mapped as the reading maps it; the first failure rolls back both.
unsigned TvxLogTableClassic::deleteRowsBatch(const TvxKeyColumns* keyValues, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeBatch, rc);
    if (ivLogEntry == nullptr) zol__assert("ivLogEntry", kModule, __LINE__);
    const bool onBaseTable = ivTextIndexExtendedInformation->indexOnBaseTable();
    // Appends the key limit to the statement's text, or nothing when there is no key. The error
    // object is shared, so the caller needs only the failure itself.
    auto keyCondition = [&](bool logNames, std::string& text) -> unsigned {
        if (keyValues == nullptr) return 0;
        if (ivKeyDescription == nullptr) zol__assert("ivKeyDescription", kModule, __LINE__);
        std::string condition;
        const unsigned failed = ivKeyDescription->getComparisionCondition(TvxKeyDescription::lowerEqual,
                                                                          logNames, condition, error);
        if (failed == 0) text += " AND (" + condition + ")";
        return failed;
    };
    // The text grows in a fixed order: time bound, key condition, partition filter. The filter has
    // no markers, so bindRemoval fits the statements for both tables.
    auto remove = [&](std::string text, bool logNames, const std::string& filter) -> unsigned {
        if (keyCondition(logNames, text) != 0) return 1;
        if (onBaseTable) text += filter;
        TvxCLIOtherStmt statement(*ivConnection, text, error);
        if (holdsError(error)) return 1;
        if (bindRemoval(statement, keyValues, error) != 0) return 1;
        return statement.execute(error) != 0 ? 1u : 0u;
    };
    // A table flagged as empty gets no statement and counts as done.
    bool logDone = true;
    if (!ivLogEmpty)
        logDone = remove("DELETE FROM " + ivLogTableName + " WHERE \"" +
                             TvxLogSequenceIdClassic::cvColumnNameTime + "\" <= ?",
                         true,
                         " AND DBPARTITIONNUM(" + ivLogEntry->getOperation()->getColumnList("") +
                             ")=CURRENT DBPARTITIONNUM ") == 0;
    bool auxDone = true;
    // The auxiliary log is tried only after the log table has succeeded, so at most one of the two
    // flags is false at the end.
    if (logDone && !ivAuxLogEmpty) {
        // The bound comes from CURRENT TIMESTAMP, which is local time, so the current timezone is
        // added to the stored time before comparing. With a timezone of +2 hours, a stored 10:00
        // is compared as 12:00.
        auxDone = remove("DELETE FROM " + ivAuxLogTableName +
                             " WHERE timestamp(globaltranstime) + current timezone <= ?",
                         false, " AND dbpartitionnum(operationtype) =current dbpartitionnum ") == 0;
        if (!auxDone && error.XDQCLINativeError() == kNativeNotLogged) error.trace(true);
    }
    // This path compares no row counts; it fails only when a statement cannot be built, bound or
    // executed.
    if (logDone && auxDone) return rc;
    const TvxTextIndexDefinition& record = *ivTextIndexDefinition;
    // The error names the table whose delete failed, although the rollback also undoes a delete
    // that succeeded on the log table.
    return rc = logDone
                    ? failRemoval(kProbeBatch, record.getAuxLogTableSchema(), record.getAuxLogTableName(),
                                  error)
                    : failRemoval(kProbeBatch, record.getLogTableSchema(), record.getLogTableName(), error);
}

// Every staging row of the current partition, whatever its time: the first
// update loads every document.
unsigned TvxLogTableClassic::resetAuxlogTable(TvxError& error) {
    // No bound, key or row count is applied, and no SQLSTATE is tolerated. A failure is returned
    // without a rollback. The trace uses the probe of deleteRowsBatch, so both appear under the
    // same number.
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeBatch, rc);
    return rc = tvxlgtb1::runStatement(*ivConnection,
                                       "delete from " +
                                           qualifiedName(ivTextIndexDefinition->getAuxLogTableSchema(),
                                                         ivTextIndexDefinition->getAuxLogTableName()) +
                                           " where DBPARTITIONNUM(operationtype)=CURRENT DBPARTITIONNUM",
                                       error);
}
