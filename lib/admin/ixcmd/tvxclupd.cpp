// UPDATE INDEX, the client half: its authority rule (CONTROL on the index's
// table or DATAACCESS), the choice of client execution before the
// connection opens, and the server half run in this process on the
// client's connection, or the stored procedure.
#include <memory>

#include "ixframe.h"
#include "tvxcmdin.h"
#include "tvxixcmd.h"
#include "tvxproc.h"
#include "tvxutil.h"

using namespace tvxixcmd;

namespace {

namespace cli = host::cli;

// Room for the user name the host reports (a host authorization id is at
// most 128 characters).
constexpr cli::SQLSMALLINT kUserNameSize = 256;

// The session's user as the host reports it, whatever user the connection
// was asked to open with; empty when the host does not answer.
std::string sessionUser(TvxCLIConnection& connection) {
    char name[kUserNameSize] = {0};
    cli::SQLSMALLINT length = 0;
    const cli::SQLRETURN rc =
        cli::SQLGetInfo(connection.getConnectionHandle(), cli::SQL_USER_NAME, name, kUserNameSize, &length);
    if (rc != cli::SQL_SUCCESS || length <= 0 || length >= kUserNameSize) return std::string();
    return std::string(name, static_cast<size_t>(length));
}

// Whether `user` (the process's when empty) owns `instance` (the current
// one when empty); a failing check is traced and answers no.
bool ownsInstance(const std::string& instance, const std::string& user) {
    TvxError check;
    bool owner = false;
    if (TvxUtilities::checkInstanceOwnership(instance, user, owner, check) != 0) {
        check.trace(false);
        owner = false;
    }
    return owner;
}

}  // namespace

TvxClientUpdateCommand::TvxClientUpdateCommand(const TvxCommandInput& input)
    : TvxClientCommand(input),
      ivIndexSchema(input.ivIndexSchema),
      ivIndexName(input.ivIndexName),
      ivReorganize(input.ivReorganize),
      ivCommitCount(input.ivCommitCount),
      ivClientExecution(0) {}

TvxClientUpdateCommand::~TvxClientUpdateCommand() = default;

const std::string& TvxClientUpdateCommand::getIndexSchema() const {
    return ivIndexSchema.empty() ? getUserIdentifier() : ivIndexSchema;
}

const std::string& TvxClientUpdateCommand::getIndexName() const { return ivIndexName; }

bool TvxClientUpdateCommand::clientExecution() const { return ivClientExecution != 0; }

uint32_t TvxClientUpdateCommand::prepareConnection(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_CLIENT_UPDATE_PREPARE_CONNECTION;
    TvxFunctionTrace trace(probeId(fn), result);
    try {
        if (getConnection() != nullptr || getDatabaseName().empty())
            return result = fail(error, 103, fn, 77, Record::TraceAndLog, TvxConnectionAvailableText.c_str());
        bool local = false;
        if ((result = TvxUtilities::databaseIsLocal(getDatabaseName(), local, error)) != 0 || !local)
            return result;
        // A process with a product code page (a product program running the
        // command) never runs the server half itself.
        std::string codePage;
        bool candidate = TvxUtilities::getXDQCODEPAGE(codePage, error) != 0;
        if (candidate) error.reset();
        if (candidate) candidate = ownsInstance(getInstanceName(), getUserIdentifier());
        if (!candidate) return result;
        ++ivClientExecution;
        if ((result = TvxUtilities::getDatabaseCcsid(getDatabaseName(), ivDatabaseCcsid, error)) != 0)
            return result;
        uint32_t applicationCcsid = 0;
        if (TvxUtilities::getApplicationCcsid(applicationCcsid, error) != 0) {
            error.trace(false);
            error.reset();
            return result;
        }
        // Only then does the update run in this process too; otherwise the
        // server half starts the update worker.
        if (ivDatabaseCcsid == applicationCcsid)
            result = TvxProcess::setDatabaseCcsid(ivDatabaseCcsid, error);
        return result;
    } catch (...) {
        return result = fail(error, 103, fn, 123, Record::TraceAndLog, TvxExceptionCaughtText.c_str());
    }
}

uint32_t TvxClientUpdateCommand::checkCmdAuthority(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_CLIENT_UPDATE_CHECK_CMD_AUTHORITY;
    TvxFunctionTrace trace(probeId(fn), result);
    result = commonCheckCmdAuthority(error);
    if (result != 1 || error.currentEntry().errorCode != 142) return result;
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr)
        return result = fail(error, 103, fn, 20, Record::TraceAndLog, TvxParameterMissingText.c_str());
    error.reset();
    const std::string& user = connection->getUserIdentifier();
    if ((result = TvxUtilities::checkDATAACCESSAuthorization(user, *connection, error)) != 1) return result;
    error.reset();
    result = refuse(error, 302, fn, 10, {user, ivIndexSchema, ivIndexName});
    error.trace(true);
    return result;
}

uint32_t TvxClientUpdateCommand::callProcedure(TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_CLIENT_UPDATE_CALL_PROCEDURE;
    TvxFunctionTrace trace(probeId(fn), result);
    if (getConnection() == nullptr && (result = connect(error)) != 0) return result;
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr) return result;
    // Client execution was chosen for the user the command named, before
    // anyone authenticated: the server half runs here only for a session
    // that the host reports as the instance owner's.
    const std::string user = clientExecution() ? sessionUser(*connection) : std::string();
    if (user.empty() || !ownsInstance(connection->getInstanceName(), user))
        return result = TvxClientCommand::callProcedure(error);
    if ((result = TvxUtilities::checkInstanceOwnerDBADMDATAACCESS(connection->getInstanceName(), *connection,
                                                                  error)) != 0)
        return result;
    uint32_t made = 0;
    const std::unique_ptr<TvxCommand> command(tvxCreateServerCommand(
        connection->getDatabaseAlias(), user, getCommandCcsid(), getCommandString(), made, error));
    if (command == nullptr) {
        // A text the server's parse refused keeps that parse's error.
        if (holdsError(error)) return result = made != 0 ? made : 1;
        return result = fail(error, 105, fn, 5, Record::TraceAndLog);
    }
    if (made != 0) return result = made;
    // A command of level 0 on a connection it does not own: it takes and
    // releases the index's command lock itself.
    return result = command->executeCommand(connection, error);
}
