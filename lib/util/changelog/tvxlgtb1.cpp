// The trigger-fed log table: its constructors, the delete commit count, the
// log objects and the change-tracking triggers.
#include "tvxlgtb1.h"

#include <cstring>
#include <new>
#include <vector>

#include "host/host_config.h"
#include "tvxixcfg.h"
#include "tvxlgtb1_sql.h"
#include "tvxutil.h"
#include "zol_assert.h"

using tvxcli::delimitedIdentifier;
using tvxcli::holdsError;
using tvxlgtb1::ordinaryIdentifier;
using tvxlgtb1::qualifiedName;
using tvxlgtb1::RecordFields;
using tvxlgtb1::runStatement;
using tvxlgtb1::sqlStateIs;

namespace {

// A function's probe goes to its trace object and into the errors it sets, and the reason number
// then tells apart the failures under one probe. determineDeleteLogCommitCount has no probe of its
// own: it reports under the first constructor's, with reason 42.
constexpr uint64_t kProbeConstructInformation = 0x1B00008F;  // 143
constexpr uint64_t kProbeConstructDefinition = 0x1B000090;   // 144
constexpr uint64_t kProbeDestruct = 0x1B000091;              // 145
constexpr uint64_t kProbeCreateTable = 0x1B000092;           // 146
constexpr uint64_t kProbeCreateAuxLogTables = 0x1B000093;    // 147
constexpr uint64_t kProbeDropTable = 0x1B000094;             // 148
constexpr uint64_t kProbeStartTrackChanges = 0x1B000095;     // 149
constexpr uint64_t kProbeStopTrackChanges = 0x1B000096;      // 150

const char* const kModule = "tvxlgtb1";
constexpr uint32_t kConfigVersion = 8010400;
constexpr uint16_t kTokenLockList = 704;
constexpr uint16_t kTokenMaxLocks = 15;
// Floor of the calculated delete commit count, and also the count taken when the host
// configuration cannot be read.
constexpr int32_t kMinimumCommitCount = 500;
// Native error of the CREATE INDEX that createTable turns into message 110, which names the user's
// table.
constexpr int32_t kNativeKeyTooLong = -614;
// Limit for an index identifier before trigger names are made from it. The four suffixes have six
// characters each, so a trigger name without its schema has at most 24.
constexpr size_t kMaximumIdentifierLength = 18;

// The trailing blank lets another clause follow directly, as PARTITIONING KEY does in createTable.
// An empty name leaves the clause out, and the database picks the table space.
std::string inTableSpace(const std::string& tableSpace) {
    return tableSpace.empty() ? std::string() : "IN " + delimitedIdentifier(tableSpace) + " ";
}

// A drop whose missing object (42704) counts as dropped.
unsigned tolerateMissing(unsigned rc, TvxError& error) {
    // The drop runs as the argument of this call, so `error` already holds its outcome here.
    // Clearing it matters as much as returning 0, since callers go on to further statements with
    // the same error object.
    if (rc != 0 && sqlStateIs(error, "42704")) {
        error.reset();
        return 0;
    }
    return rc;
}

// 1 for a nonzero SQLCODE, else the call's return value.
unsigned hostBracket(int32_t request, HostSqlca& sqlca) {
    // A positive SQLCODE, which is a warning, counts as a failure too;
    // determineDeleteLogCommitCount, by contrast, gives up only on a negative one.
    const int32_t host = sqlerds(request, &sqlca);
    if (sqlca.sqlcode != 0) return 1;
    return static_cast<unsigned>(host);
}

// The identifier is put into trigger names without quotes, so anything but an ordinary identifier
// within the length limit would change or break the statement text. It is refused with 103 and
// added to the trace before any statement is built.
unsigned refuseIdentifier(const std::string& identifier, uint64_t probe, TvxError& error) {
    if (ordinaryIdentifier(identifier, kMaximumIdentifierLength)) return 0;
    error.setTvxError(103, probe, 1);
    error.addTrace(identifier);
    error.trace(false);
    return 1;
}

unsigned noKeyDescription(uint64_t probe, TvxError& error) {
    error.setTvxError(103, probe, 1);
    error.trace(true);
    return 1;
}

}  // namespace

// Prepares the table for reading: settles the commit count, then makes two log rows and the
// sequence identifier that bounds a read. A constructor returns nothing, so the caller has to look
// at `error` before using the object; after a failure the later members have not been made here.
TvxLogTableClassic::TvxLogTableClassic(const TvxTextIndexExtendedInformation& information,
                                       int32_t commitCount, TvxCLIConnection& connection, TvxError& error)
    : TvxLogTable(information, connection, error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeConstructInformation, rc);
    ivCommitCount = commitCount;
    {
        // The block ends the configuration object's life before the log rows are made. An error
        // from its constructor is not cleared: the setting is then skipped, and construction ends
        // at the check after the first log row.
        TvxIndexConfiguration configuration(information, connection, error);
        if (!holdsError(error)) {
            std::string value;
            // The setting is optional: if it cannot be read, the error is dropped and the commit
            // count passed in stays. Only the value "1" has the count calculated from the host's
            // lock settings.
            if (configuration.getValue(TvxIndexConfiguration::cvIGNOREEMPTYDOCS, value, error) != 0)
                error.reset();
            else if (value == "1")
                determineDeleteLogCommitCount(connection.getDatabaseAlias(), ivCommitCount, error);
        }
    }
    // The nothrow form gives a null pointer when memory runs out, which becomes error 105; reasons
    // 1 to 3 tell which of the three objects could not be made.
    ivLogEntry = new (std::nothrow) TvxLogTableRowClassic(ivKeyDescription, connection, error);
    if (ivLogEntry == nullptr) {
        error.setTvxError(105, kProbeConstructInformation, 1);
        error.trace(false);
        rc = 1;
        return;
    }
    // An object that exists may still have failed inside its constructor, which can report only
    // through `error`. Stopping here keeps that first error from being overwritten by the next
    // object.
    if (holdsError(error)) return;
    ivLogEntryDelete = new (std::nothrow) TvxLogTableRowClassic(ivKeyDescription, connection, error);
    if (ivLogEntryDelete == nullptr) {
        error.setTvxError(105, kProbeConstructInformation, 2);
        error.trace(false);
        rc = 1;
        return;
    }
    if (holdsError(error)) return;
    // prepareForFetchAux takes its time condition from this object and binds it once for each log
    // it reads.
    ivLastId = new (std::nothrow) TvxLogSequenceIdClassic(error);
    if (ivLastId == nullptr) {
        error.setTvxError(105, kProbeConstructInformation, 3);
        error.trace(false);
        rc = 1;
    }
}

// Makes no log rows and no sequence identifier, and leaves the commit count alone. dropTable and
// stopTrackChanges can do with that, because they take their names from the definition record.
TvxLogTableClassic::TvxLogTableClassic(const TvxTextIndexDefinition& definition, TvxCLIConnection& connection,
                                       TvxError& error)
    : TvxLogTable(definition, connection, error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeConstructDefinition, rc);
}

TvxLogTableClassic::~TvxLogTableClassic() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDestruct, rc);
}

// 64-bit arithmetic, clamped, where the product would wrap a 32-bit value.
unsigned TvxLogTableClassic::determineDeleteLogCommitCount(const std::string& databaseAlias,
                                                           int32_t& commitCount, TvxError& error) {
    // Starting values for the two settings; the host call gets their addresses and writes over
    // them.
    uint64_t pages = 100;
    uint16_t percentage = 10;
    HostConfigGetItem items[2] = {{kTokenLockList, HOST_CFG_U64, 0, &pages, 0, 0},
                                  {kTokenMaxLocks, HOST_CFG_U16, 0, &percentage, 0, 0}};
    HostConfigGetRequest request{2, HOST_CFG_DATABASE, items};
    HostSqlca sqlca;
    hostSqlcaInit(&sqlca);
    const int32_t host = hostConfigGet(kConfigVersion, &request, databaseAlias.c_str(), &sqlca);
    // The failure is written to the trace and then cleared, so it never reaches the caller: the
    // index goes on with the minimum count and a return value of 0.
    if (sqlca.sqlcode < 0) {
        error.setTvxError(244, kProbeConstructInformation, 42);
        error.addMsgParameter("hostConfigGet()");
        error.addMsgParameter(host);
        error.addMsgParameter(sqlca.sqlcode);
        error.trace(false);
        error.reset();
        commitCount = kMinimumCommitCount;
        return 0;
    }
    // The order of the integer operations matters, as each division cuts off the remainder. With
    // 100 pages and 10 percent, 4096000 / 7200 gives 568 and 80 percent of that 454, which is
    // raised to 500. With 1000 pages the steps give 5688 and then 4550, which is kept.
    const uint64_t units = pages * 4096 * percentage / 7200 * 80 / 100;
    if (units < static_cast<uint64_t>(kMinimumCommitCount))
        commitCount = kMinimumCommitCount;
    else if (units > static_cast<uint64_t>(INT32_MAX))
        commitCount = INT32_MAX;
    else
        commitCount = static_cast<int32_t>(units);
    return 0;
}

// An empty auxiliary table name in the definition means there is no auxiliary log. The answer
// decides which triggers are created and dropped and which statement reads the changes, so it must
// not change between creating and dropping an index's objects.
bool TvxLogTableClassic::hasAuxLog() const { return !ivTextIndexDefinition->getAuxLogTableName().empty(); }

int32_t TvxLogTableClassic::updateMode() const { return RecordFields::updateMode(*ivTextIndexDefinition); }

// Creates the log table, its index, the view and the grant on it, then the auxiliary objects if
// the definition names them. The order follows the dependencies, and the first failure ends the
// method without dropping what was already made.
unsigned TvxLogTableClassic::createTable(const std::string& tableSpace, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCreateTable, rc);
    if ((rc = checkState(ivState == 0, kProbeCreateTable, error)) != 0) return rc;
    if (ivTextIndexExtendedInformation == nullptr || ivKeyDescription == nullptr)
        return rc = noKeyDescription(kProbeCreateTable, error);
    const TvxTextIndexExtendedInformation& info = *ivTextIndexExtendedInformation;
    const std::string logTable = qualifiedName(info.getLogTableSchema(), info.getLogTableName());
    const std::string logView = qualifiedName(info.getLogViewSchema(), info.getLogViewName());

    std::string definitions;
    if ((rc = ivKeyDescription->getInternalColumnDefinitionList(definitions, error)) != 0) return rc;
    const std::string operation = TvxLogOperationIdClassic::cvColumnNameOperation;
    // The CHECK admits just the three operation codes the triggers write. The key columns come
    // after operation and time, and the partitioning key comes from the index information, so it
    // has to name columns of this list.
    const std::string table =
        "CREATE TABLE " + logTable + "  (" + delimitedIdentifier(operation) + " " +
        TvxLogOperationIdClassic::cvColumnTypeOperation + " NOT NULL CHECK(" + operation + " IN (" +
        TvxLogOperationIdClassic::cvLogInsertQ + "," + TvxLogOperationIdClassic::cvLogUpdateQ + "," +
        TvxLogOperationIdClassic::cvLogDeleteQ + ")), " +
        delimitedIdentifier(TvxLogSequenceIdClassic::cvColumnNameTime) + " " +
        TvxLogSequenceIdClassic::cvColumnTypeTime + " NOT NULL, " + definitions + ") " +
        inTableSpace(tableSpace) + "PARTITIONING KEY (" + info.getPartitioningKeyNames() + ")";
    if ((rc = runStatement(*ivConnection, table, error)) != 0) return rc;

    std::string columns;
    std::string markers;
    if ((rc = ivKeyDescription->getColumnNameList(true, "", " ASC", columns, markers, error)) != 0) return rc;
    // Key ascending, time descending, then operation is the same order the reading statement over
    // the log sorts by, so the index can serve that sort.
    const std::string index = "CREATE INDEX XDQEXT." + delimitedIdentifier("I" + info.getLogTableName()) +
                              " ON XDQEXT." + delimitedIdentifier(info.getLogTableName()) + " (" + columns +
                              ",  " + delimitedIdentifier(TvxLogSequenceIdClassic::cvColumnNameTime) +
                              " DESC,   " + delimitedIdentifier(operation) + ") ";
    if ((rc = runStatement(*ivConnection, index, error)) != 0) {
        // The native message would speak of an index the user never asked for, so it is replaced
        // by 110 with the user's table. `rc` keeps its nonzero value, so the call still fails.
        if (error.XDQCLINativeError() == kNativeKeyTooLong) {
            error.reset();
            error.setTvxError(110, kProbeCreateTable, 2);
            error.addMsgParameter(info.getTableSchema());
            error.addMsgParameter(info.getTableName());
        }
        return rc;
    }
    if ((rc = runStatement(*ivConnection, "CREATE VIEW " + logView + "  AS SELECT * FROM " + logTable + " ",
                           error)) != 0)
        return rc;
    // The definer of the indexed table gets rights on the view, not on the log table beneath it,
    // and may pass them on.
    if ((rc = runStatement(*ivConnection,
                           "GRANT SELECT, UPDATE, INSERT, DELETE ON " + logView + " TO USER " +
                               delimitedIdentifier(info.getTableDefiner()) + " WITH GRANT OPTION",
                           error)) != 0)
        return rc;
    if (hasAuxLog()) rc = createAuxLogTables(tableSpace, error);
    return rc;
}

// Runs its statements between host requests 2 and 3. Failures before the closing request are kept
// in `rc` instead of being returned at once, because request 3 has to be made on every path.
unsigned TvxLogTableClassic::createAuxLogTables(const std::string& tableSpace, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCreateAuxLogTables, rc);
    std::string columns;
    if (ivTextIndexExtendedInformation == nullptr || ivKeyDescription == nullptr) {
        rc = noKeyDescription(kProbeCreateAuxLogTables, error);
    } else {
        std::string markers;
        rc = ivTextIndexExtendedInformation->getPrimaryKeyDescription().getColumnNameList(
            false, "", "", columns, markers, error);
    }
    HostSqlca sqlca;
    hostSqlcaInit(&sqlca);
    if (rc == 0 && hostBracket(2, sqlca) != 0) rc = 1;
    if (rc == 0) {
        const TvxTextIndexExtendedInformation& info = *ivTextIndexExtendedInformation;
        const std::string auxSchema = info.getAuxLogTableSchema();
        const std::string mqt = qualifiedName(auxSchema, info.getMQTTableName());
        const std::string auxTable = qualifiedName(auxSchema, info.getAuxLogTableName());
        const std::string auxView = qualifiedName(info.getAuxLogViewSchema(), info.getAuxLogViewName());
        // The order is fixed: the auxiliary table is created FOR the first table, and the view
        // selects from the auxiliary table. Both tables start in a pending state, and SET
        // INTEGRITY with UNCHECKED ends it without checking any rows.
        const std::string statements[] = {
            "CREATE TABLE " + mqt + " as ( select " + columns + " from " +
                qualifiedName(info.getTableSchema(), info.getTableName()) +
                " ) data initially deferred refresh deferred disable query optimization " +
                inTableSpace(tableSpace),
            "CREATE TABLE " + auxTable + " for " + mqt + " " + " propagate immediate " +
                inTableSpace(tableSpace),
            "SET INTEGRITY FOR  " + auxTable + " ALL IMMEDIATE UNCHECKED",
            "SET INTEGRITY FOR " + mqt + " All IMMEDIATE UNCHECKED",
            "CREATE VIEW " + auxView + "  AS SELECT * FROM " + auxTable + " ",
            "GRANT SELECT ON" + auxView + " TO USER " + delimitedIdentifier(info.getTableDefiner()) +
                " WITH GRANT OPTION"};
        for (const std::string& text : statements)
            if ((rc = runStatement(*ivConnection, text, error)) != 0) break;
    }
    // The closing outcome goes first: a nonzero SQLCODE returns 1, otherwise a nonzero result is
    // returned as it is. If a CREATE failed and closing gives 5, the caller sees 5; if closing
    // gives 0, it sees 1.
    const int32_t closing = sqlerds(3, &sqlca);
    if (sqlca.sqlcode != 0) return rc = 1;
    if (closing != 0) return rc = static_cast<uint32_t>(closing);
    return rc = rc != 0 ? 1 : 0;
}

// Drops the triggers first, since they insert into the log table, then the auxiliary objects, then
// the log's view and table. Objects already gone count as dropped, so a drop that was interrupted
// can be repeated.
unsigned TvxLogTableClassic::dropTable(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDropTable, rc);
    const unsigned r0 = checkState(ivState == 0 || ivState == 3, kProbeDropTable, error);
    // Its result is only kept for the end: a trigger that could not be dropped does not stop the
    // drops below. In a wrong state stopTrackChanges refuses by itself, so nothing is dropped
    // before `r0` is looked at.
    const unsigned r1 = stopTrackChanges(error);
    const TvxTextIndexDefinition& record = *ivTextIndexDefinition;
    if (hasAuxLog()) {
        if (r0 != 0) return rc = r0;
        HostSqlca sqlca;
        hostSqlcaInit(&sqlca);
        if (const unsigned opened = hostBracket(2, sqlca); opened != 0) return rc = opened;
        unsigned dropped =
            tolerateMissing(TvxUtilities::dropView(record.getAuxLogViewSchema(), record.getAuxLogViewName(),
                                                   *ivConnection, error),
                            error);
        // No drop names the auxiliary log table itself: it was created FOR the table dropped here
        // and goes with it.
        if (dropped == 0)
            dropped = tolerateMissing(TvxUtilities::dropTable(record.getAuxLogTableSchema(),
                                                              record.getMQTTableName(), *ivConnection, error),
                                      error);
        // The bracket is closed before `dropped` is examined, so a failed drop does not leave it
        // open.
        if (const unsigned closed = hostBracket(3, sqlca); closed != 0) return rc = closed;
        if (dropped != 0) return rc = 1;
    }
    if (r0 != 0) return rc = r0;
    // The table is dropped even when the view could not be. The return value is the first failure
    // in the order triggers, view, table.
    const unsigned r2 = tolerateMissing(
        TvxUtilities::dropView(record.getLogViewSchema(), record.getLogViewName(), *ivConnection, error),
        error);
    const unsigned r3 = tolerateMissing(
        TvxUtilities::dropTable(record.getLogTableSchema(), record.getLogTableName(), *ivConnection, error),
        error);
    return rc = r1 != 0 ? r1 : (r2 != 0 ? r2 : r3);
}

// The four names are built without quotes; identifier IX1 gives XDQEXT.IX1INSERT here.
// startTrackChanges and stopTrackChanges both use these functions, so a changed suffix would leave
// existing triggers undropped.
std::string TvxLogTableClassic::getInsertTriggerName(const std::string& indexIdentifier) {
    return "XDQEXT." + indexIdentifier + "INSERT";
}
std::string TvxLogTableClassic::getUpdateTriggerName(const std::string& indexIdentifier) {
    return "XDQEXT." + indexIdentifier + "UPDATE";
}
std::string TvxLogTableClassic::getDeleteTriggerName(const std::string& indexIdentifier) {
    return "XDQEXT." + indexIdentifier + "DELETE";
}
std::string TvxLogTableClassic::getUpdateKeyTriggerName(const std::string& indexIdentifier) {
    return "XDQEXT." + indexIdentifier + "KEYUPD";
}

// Creates the triggers that write changes of the indexed table into the log. It needs state 0, a
// key description and an index on a table; an index on a view is refused with 103.
unsigned TvxLogTableClassic::startTrackChanges(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeStartTrackChanges, rc);
    if ((rc = checkState(ivState == 0, kProbeStartTrackChanges, error)) != 0) return rc;
    if (ivTextIndexExtendedInformation == nullptr)
        zol__assert("ivTextIndexExtendedInformation", kModule, __LINE__);
    const TvxTextIndexExtendedInformation& info = *ivTextIndexExtendedInformation;
    if (ivKeyDescription == nullptr || info.indexOnView())
        return rc = noKeyDescription(kProbeStartTrackChanges, error);
    const std::string identifier = info.getIndexIdentifier();
    if ((rc = refuseIdentifier(identifier, kProbeStartTrackChanges, error)) != 0) return rc;
    const TvxPrimaryKeyDescription& key = info.getPrimaryKeyDescription();

    const std::string table = qualifiedName(info.getTableSchema(), info.getTableName());
    const std::string textColumn = delimitedIdentifier(info.getColumnName());
    const std::string logTable = qualifiedName(info.getLogTableSchema(), info.getLogTableName());
    std::string unchanged;
    // Operation and time are put in front, and the next calls add the key columns to the list. The
    // VALUES of the triggers must keep this order: operation code, CURRENT TIMESTAMP, key values.
    std::string logColumns = delimitedIdentifier(TvxLogOperationIdClassic::cvColumnNameOperation) + "," +
                             delimitedIdentifier(TvxLogSequenceIdClassic::cvColumnNameTime);
    std::string keyColumns;
    std::string newValues;
    std::string oldValues;
    std::string markers;
    if ((rc = key.getTriggerComparisionCondition("N.", "O.", unchanged, error)) != 0 ||
        (rc = key.getColumnNameList(true, "", "", logColumns, markers, error)) != 0 ||
        (rc = key.getColumnNameList(false, "", "", keyColumns, markers, error)) != 0 ||
        (rc = key.getColumnNameList(false, "N.", "", newValues, markers, error)) != 0 ||
        (rc = key.getColumnNameList(false, "O.", "", oldValues, markers, error)) != 0)
        return rc;

    // Normally an update counts only if it names the text column. For a cacheable index or one
    // with attributes the restriction is dropped, so an update of any column fires the trigger.
    const std::string restriction =
        info.isCacheable() || RecordFields::attributeCount(info) != 0 ? std::string() : " OF " + textColumn;
    const std::string into = " BEGIN ATOMIC INSERT INTO " + logTable + "(" + logColumns + ") VALUES (";
    const std::string now = ", CURRENT TIMESTAMP, ";
    // This trigger is needed with and without an auxiliary log. Its WHEN lets through only updates
    // that keep the key; a changed key is not logged as an update.
    std::vector<std::string> statements = {
        "CREATE TRIGGER " + getUpdateTriggerName(identifier) + " AFTER UPDATE " + restriction + " ON " +
        table + " REFERENCING OLD AS O NEW AS N FOR EACH ROW MODE XDQSQL  WHEN (" + unchanged + ")" + into +
        TvxLogOperationIdClassic::cvLogUpdateQ + now + newValues + "); END"};
    // With an auxiliary log, inserts and deletes are read from there, so triggers for them would
    // record the same change twice.
    if (!hasAuxLog()) {
        statements.push_back("CREATE TRIGGER " + getInsertTriggerName(identifier) + " AFTER INSERT ON " +
                             table + " REFERENCING NEW AS N FOR EACH ROW MODE XDQSQL " + into +
                             TvxLogOperationIdClassic::cvLogInsertQ + now + newValues + ");END");
        statements.push_back("CREATE TRIGGER " + getDeleteTriggerName(identifier) + " AFTER DELETE ON " +
                             table + " REFERENCING OLD AS O FOR EACH ROW MODE XDQSQL " + into +
                             TvxLogOperationIdClassic::cvLogDeleteQ + now + oldValues + "); END");
        // A changed key is logged as a delete of the old key and an insert of the new one:
        // changing 7 to 9 writes a delete row for 7 and an insert row for 9, both with the same
        // time. The WHEN is the opposite of the update trigger's, so one row change never passes
        // both.
        statements.push_back(
            "CREATE TRIGGER " + getUpdateKeyTriggerName(identifier) + " AFTER UPDATE OF " + keyColumns +
            " ON " + table + " REFERENCING OLD AS O NEW AS N FOR EACH ROW MODE XDQSQL  WHEN ( NOT (" +
            unchanged + "))" + into + TvxLogOperationIdClassic::cvLogDeleteQ + now + oldValues + "),(" +
            TvxLogOperationIdClassic::cvLogInsertQ + now + newValues + "); END");
    }
    // 42710 is the SQLSTATE for an object that already exists. The statements run in order, and a
    // failure leaves the triggers created before it in place.
    for (const std::string& text : statements)
        if ((rc = runStatement(*ivConnection, text, error, "42710")) != 0) return rc;
    return rc;
}

// Counterpart of startTrackChanges, also called by dropTable. It is allowed in state 3 as well as
// 0 and needs only the definition record, not the extended information.
unsigned TvxLogTableClassic::stopTrackChanges(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeStopTrackChanges, rc);
    if ((rc = checkState(ivState == 0 || ivState == 3, kProbeStopTrackChanges, error)) != 0) return rc;
    if (ivTextIndexDefinition == nullptr) zol__assert("ivTextIndexDefinition", kModule, __LINE__);
    const std::string identifier = ivTextIndexDefinition->getIndexIdentifier();
    if ((rc = refuseIdentifier(identifier, kProbeStopTrackChanges, error)) != 0) return rc;
    // The update trigger exists in both setups and goes first. With an auxiliary log it is the
    // only one, so the method ends here with the result of this drop.
    if ((rc = runStatement(*ivConnection, "DROP TRIGGER " + getUpdateTriggerName(identifier), error,
                           "42704")) != 0 ||
        hasAuxLog())
        return rc;
    // This list must match the triggers startTrackChanges adds when there is no auxiliary log; a
    // trigger missing here would go on inserting into a log table that dropTable removes.
    for (const std::string& name : {getInsertTriggerName(identifier), getDeleteTriggerName(identifier),
                                    getUpdateKeyTriggerName(identifier)})
        if ((rc = runStatement(*ivConnection, "DROP TRIGGER " + name, error, "42704")) != 0) return rc;
    return rc;
}
