// RESET PENDING: the client half with its own request check of the named
// table, and the server half, which runs SET INTEGRITY on the auxiliary log
// tables of the table's text indexes under the database's command lock.
#include <list>

#include "ixframe.h"
#include "tvxcat.h"
#include "tvxcmdin.h"
#include "tvxixcmd.h"

using namespace tvxixcmd;

namespace {

// The schema of every auxiliary log table.
const char* const kAuxLogSchema = "SYSTARQTS";

// The host's native codes after which a table counts as done.
constexpr int32_t kToleratedNative[] = {-3600, 1594};

// The name as a delimited identifier, inner quotes doubled: a catalog value
// never becomes statement text of its own.
std::string delimited(const std::string& name) {
    // Wraps the name in quotes and doubles those inside: the four characters AB"C become the seven
    // characters "AB""C". An empty name would give a bare pair of quotes, but setIntegrity skips
    // empty names beforehand.
    std::string out = "\"";
    for (const char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

TvxClientResetPendingCommand::TvxClientResetPendingCommand(const TvxCommandInput& input)
    : TvxClientCommand(input), ivTableSchema(input.ivTableSchema), ivTableName(input.ivTableName) {}

TvxClientResetPendingCommand::~TvxClientResetPendingCommand() = default;

// Checks in order of need: connection, table name, database, existence of the table, authority.
// Either control authority on the table or, failing that, the DBADM check lets the request
// through.
uint32_t TvxClientResetPendingCommand::checkRequest(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_RESET_CHECK_REQUEST;
    TvxFunctionTrace trace(probeId(fn), result);
    if (getConnection() == nullptr && (result = connect(error)) != 0) return result;
    if (ivTableName.empty())
        return result = fail(error, 103, fn, 2, Record::TraceAndLog, TvxParameterMissingText.c_str());
    if ((result = checkDatabase(error)) != 0) return result;
    // Entries left over from the database check would make the holdsError test further down report
    // a failure that is not one.
    error.reset();
    TvxCLIConnection& connection = *getConnection();
    TvxXDQCatalog* catalog = nullptr;
    if ((result = connection.getXDQCatalog(catalog, error)) != 0) return result;
    if (catalog == nullptr) return result = fail(error, 103, fn, 9, Record::TraceAndLog);
    const std::string schema = ivTableSchema.empty() ? getUserIdentifier() : ivTableSchema;
    bool exists = false;
    unsigned char type = 0;
    if ((result = catalog->checkTable(schema, ivTableName, exists, type, error)) != 0) return result;
    // A missing table is an error here, unlike in DROP INDEX and DEACTIVATE CACHE, since the
    // command has nothing to work on without it.
    if (!exists) return result = refuse(error, 135, fn, 7, {schema, ivTableName});
    // A true answer means the user has control, and result is still 0 from the call before. False
    // can mean either no authority or a failed query, so error is examined before the DBADM check
    // is tried.
    if (catalog->checkControlAuthority(schema, ivTableName, error)) return result;
    if (holdsError(error)) return result = 1;
    return result = TvxUtilities::checkDBADMAuthorization(connection.getUserIdentifier(), connection, error);
}

TvxResetPendingCommand::TvxResetPendingCommand(const TvxCommandInput& input,
                                               const std::string& databaseIdentifier,
                                               const std::string& userIdentifier, TvxError& error)
    : TvxServerCommand(input, databaseIdentifier, userIdentifier, error),
      ivTableSchema(input.ivTableSchema),
      ivTableName(input.ivTableName) {}

TvxResetPendingCommand::~TvxResetPendingCommand() = default;

std::string TvxResetPendingCommand::getBaseTableSchema() const {
    // The schema is kept as the request gave it and resolved at each call, so the authority check
    // and setIntegrity name the same table.
    return ivTableSchema.empty() ? getUserIdentifier() : ivTableSchema;
}

std::string TvxResetPendingCommand::getBaseTableName() const { return ivTableName; }

uint32_t TvxResetPendingCommand::checkAuthorization(TvxError& error) const {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_RESET_CHECK_AUTHORIZATION;
    TvxFunctionTrace trace(probeId(fn), result);
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr) return result = TvxServerCommand::checkAuthorization(error);
    TvxXDQCatalog* catalog = nullptr;
    if ((result = connection->getXDQCatalog(catalog, error)) != 0) return result;
    if (catalog == nullptr)
        return result = fail(error, 103, fn, 9, Record::TraceAndLog, TvxParameterMissingText.c_str());
    // The request's verified user, not the user of this connection.
    const std::string& user = getUserIdentifier();
    if (catalog->checkControlAuthority(user, getBaseTableSchema(), getBaseTableName(), error)) return result;
    if (holdsError(error)) return result = 1;
    return result = TvxUtilities::checkDBADMAuthorization(user, *connection, error);
}

// No index is loaded, as the command concerns a table, and the lock is accordingly taken without
// an index identifier. Only the authority check depends on the command level; lock and finishRun
// apply at every level.
uint32_t TvxResetPendingCommand::execute(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_RESET_EXECUTE), result);
    if (getCommandLevel() == 0) result = checkAuthorization(error);
    if (result == 0) result = lockCommand(error);
    if (result == 0) result = setIntegrity(error);
    // The release's commit makes the statements that succeeded permanent.
    return result = finishRun(result, error, [this](TvxError& e) { return unlockCommand(e); });
}

// Runs one statement per auxiliary log table and goes on after a failed execution. The outcome is
// 0 when all succeeded or were tolerated, 4 with a warning when there was nothing to do or some
// failed, and another nonzero value for an error.
uint32_t TvxResetPendingCommand::setIntegrity(TvxError& error) const {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_RESET_SET_INTEGRITY;
    TvxFunctionTrace trace(probeId(fn), result);
    const auto warn = [&](int32_t code) {
        TvxErrorSetTvxWarning(code, probeId(fn), 4, &error.ivErrorInfo);
        return 4u;
    };
    try {
        const std::string name = getBaseTableName();
        if (name.empty())
            return result = fail(error, 103, fn, 1, Record::TraceAndLog, TvxParameterMissingText.c_str());
        const std::string schema = getBaseTableSchema();
        TvxCLIConnection& connection = *getConnection();
        std::list<std::string> auxLogTables;
        uint32_t indexes = 0;
        if ((result = TvxTextIndexDefinition::getIndexListForTable(schema, name, auxLogTables, indexes,
                                                                   connection, error)) != 0) {
            // Adds the table's name to the report, but the code returned remains that of the
            // failed lookup.
            refuse(error, 305, fn, 3, {schema, name});
            return result;
        }
        if (indexes == 0) return result = warn(15);
        uint32_t tried = 0, failed = 0;
        std::string firstFailed;
        for (const std::string& table : auxLogTables) {
            if (table.empty()) continue;  // an index without auxiliary log
            // Only real tables count. Three indexes whose log tables are empty, L1 and L2 give
            // tried 2; if all are empty it stays 0 and ends in the same warning as a table without
            // text indexes.
            ++tried;
            TvxCLIOtherStmt statement(connection,
                                      "SET INTEGRITY FOR " + delimited(kAuxLogSchema) + "." +
                                          delimited(table) + " IMMEDIATE CHECKED",
                                      error);
            // A statement that cannot be set up ends the loop, leaving the remaining tables alone.
            // Its error is kept, not reset, and is looked for again after the loop.
            if (holdsError(error)) {
                result = 1;
                break;
            }
            if (statement.execute(error) == 0) continue;
            // Read before the reset below, which clears the error the code comes from.
            const int32_t native = error.XDQCLINativeError();
            // The increment sits behind both comparisons, so tolerated codes are not counted. If
            // L1 ends with 1594 and L2 and L3 with other codes, failed is 2 and firstFailed is L2.
            if (native != kToleratedNative[0] && native != kToleratedNative[1] && failed++ == 0)
                firstFailed = table;
            error.trace(true);
            // Needed even after a tolerated code: the next round tests holdsError right after
            // building its statement and would stop on the old entry.
            error.reset();
        }
        if (tried == 0) {
            result = warn(15);
        } else if (failed == 1) {
            // After a statement that could not be prepared its error stays
            // the current entry and takes no inserts of the warning.
            const bool prepareFailed = holdsError(error);
            result = warn(16);
            if (!prepareFailed) {
                // The inserts belong to the warning set just above, so they follow it, schema
                // before table. With several failures warning 17 names no table; the individual
                // errors are in the trace.
                error.addMsgParameter(kAuxLogSchema);
                error.addMsgParameter(firstFailed);
            }
        } else if (failed > 1) {
            result = warn(17);
        }
    } catch (...) {
        result = fail(error, 103, fn, 10, Record::TraceAndLog, TvxExceptionCaughtText.c_str());
    }
    return result;
}
