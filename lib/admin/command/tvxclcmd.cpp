// The client command base: the connection fallbacks of the database and
// user identifiers, the request checks, and the road through the stored
// procedure.
#include <memory>

#include "command_fail.h"
#include "tvxcat.h"
#include "tvxcmd.h"
#include "tvxixdef.h"
#include "tvxtrans.h"
#include "tvxutil.h"

using namespace tvxcmd;

// Runs a command from the client by checking the request first and then handing the command string
// to a stored procedure. The checks connect if needed, then look at the names, the database and
// the user's authority on the table; when they pass, their transaction is committed and the
// procedure runs in a new one. When they fail, it is rolled back and the procedure is not called.
// The steps share the connection held by the base, which also answers for a database or user
// identifier that was left empty.
TvxClientCommand::TvxClientCommand(const TvxCommandInput& input) : TvxCommand(input) {}
TvxClientCommand::TvxClientCommand(const TvxCommand& other) : TvxCommand(other) {}
TvxClientCommand::~TvxClientCommand() = default;

TvxClientCommand& TvxClientCommand::operator=(const TvxClientCommand& other) {
    if (&other != this) TvxCommand::operator=(other);
    return *this;
}

// An identifier given explicitly wins. With none given the answer is empty before connecting,
// which sends connect to the default database, and the connection's alias afterwards, so it can
// change in the course of one command.
const std::string& TvxClientCommand::getDatabaseIdentifier() const {
    if (ivDatabaseIdentifier.empty() && getConnection() != nullptr)
        return getConnection()->getDatabaseAlias();
    return ivDatabaseIdentifier;
}

const std::string& TvxClientCommand::getUserIdentifier() const {
    if (ivUserIdentifier.empty() && getConnection() != nullptr) return getConnection()->getUserIdentifier();
    return ivUserIdentifier;
}

bool TvxClientCommand::clientExecution() const { return false; }
const std::string& TvxClientCommand::getIndexSchema() const { return getUserIdentifier(); }
// With this default checkRequest ends in error 103, so a command that goes through it has to
// supply its own index name.
const std::string& TvxClientCommand::getIndexName() const { return getEmptyIdentifier(); }

uint32_t TvxClientCommand::execute(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_CLIENT_COMMAND_EXECUTE), result);
    result = checkRequest(error);
    // Read after checkRequest, since that call may have opened the connection.
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr) {
        if (result == 0) result = callProcedure(error);
        return result;
    }
    if (result != 0) {
        // The rollback reports into an object of its own, so the caller still sees why the check
        // failed.
        TvxError scratch;
        connection->rollback(scratch);
        return result;
    }
    // Ends the read transaction of the checks before the server works.
    if ((result = connection->commit(error)) == 0) result = callProcedure(error);
    return result;
}

uint32_t TvxClientCommand::callProcedure(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_CLIENT_CALL_PROCEDURE), result);
    if (getConnection() == nullptr && (result = connect(error)) != 0) {
        error.trace(false);
        return result;
    }
    TvxCLIConnection& connection = *getConnection();
    {
        TvxClientProcedure procedure(getCommandString(), connection, error);
        // The constructor has no return code; its failure shows in the error object alone.
        if (holdsError(error)) {
            result = 1;
        } else if ((result = procedure.execute(error)) != 0) {
            TvxError scratch;
            connection.rollback(scratch);
        } else {
            // The commit's code becomes the result, so success is reported only once the
            // procedure's work is committed.
            result = connection.commit(error);
        }
    }
    if (result != 0) error.trace(false);
    return result;
}

uint32_t TvxClientCommand::checkRequest(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_CLIENT_CHECK_REQUEST), result);
    if (getIndexSchema().empty() || getIndexName().empty())
        return result = fail(error, 103, TVX_FN_CLIENT_CHECK_REQUEST, 5, Record::TraceAndLog,
                             TvxParameterMissingText.c_str());
    if (getConnection() == nullptr) result = connect(error);
    if (result == 0) result = checkDatabase(error);
    if (result == 0) result = checkCmdAuthority(error);
    return result;
}

uint32_t TvxClientCommand::commonCheckCmdAuthority(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_CLIENT_COMMON_CHECK_CMD_AUTHORITY;
    TvxFunctionTrace trace(probeId(fn), result);
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr)
        return result = fail(error, 103, fn, 50, Record::TraceAndLog, TvxParameterMissingText.c_str());
    const auto index =
        std::make_unique<TvxTextIndexDefinition>(getIndexSchema(), getIndexName(), *connection, error);
    if (holdsError(error)) return result = 1;
    TvxXDQCatalog* catalog = nullptr;
    if ((result = connection->getXDQCatalog(catalog, error)) != 0) return result;
    if (catalog == nullptr)
        return result = fail(error, 103, fn, 40, Record::TraceAndLog, TvxParameterMissingText.c_str());
    const std::string schema = index->getTableSchema();
    const std::string name = index->getTableName();
    bool exists = false;
    unsigned char type = 0;
    if (catalog->checkTable(schema, name, exists, type, error) != 0)
        return result = fail(error, 103, fn, 30, Record::TraceAndLog, TvxParameterMissingText.c_str());
    if (!exists) return result = refuse(error, 135, fn, 10, {schema, name});
    // Clears what earlier calls may have left, so that an error held after the next check stems
    // from that check.
    error.reset();
    if (!catalog->checkControlAuthority(schema, name, error)) {
        // The check returns false both for a missing privilege and for a failure of its own. Error
        // 142 is added only when no error is held, and the result is 1 either way, which
        // checkCmdAuthority relies on.
        result = 1;
        if (!holdsError(error)) refuse(error, 142, fn, 20, {schema, name, getUserIdentifier()});
    }
    return result;
}

uint32_t TvxClientCommand::checkCmdAuthority(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_CLIENT_CHECK_CMD_AUTHORITY), result);
    result = commonCheckCmdAuthority(error);
    // Only the refusal for missing CONTROL gets a second chance. A missing table (135) or a failed
    // lookup goes back as it is.
    if (result != 1 || error.currentEntry().errorCode != 142) return result;
    // DBADM on the database stands in for CONTROL on the table: asked of the
    // user the connection reports.
    TvxCLIConnection& connection = *getConnection();
    TvxError local;
    result = TvxUtilities::checkDBADMAuthorization(connection.getUserIdentifier(), connection, local);
    // Example: the common check returns 1 with 142; if DBADM is confirmed, the refusal is cleared
    // and 0 returned. If not, the caller gets the DBADM check's code, but the error object still
    // carries 142.
    if (result == 0) error.reset();
    return result;
}
