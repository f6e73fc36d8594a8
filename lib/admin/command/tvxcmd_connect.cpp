// Connecting a command and the database check: the command's own
// connection or the caller's, the names and CCSID taken from it, the
// installation directory, and whether the database is enabled for text.
#include <cctype>
#include <new>

#include "command_fail.h"
#include "tvxcmd.h"
#include "tvxutil.h"
#include "zol_envvar.h"

using namespace tvxcmd;

namespace {

// The database named by XDQDBDFT, upper-cased byte by byte; false when the
// variable is not set.
bool defaultDatabase(std::string& name) {
    ZolClEnvironmentVariableQueryOnly variable("XDQDBDFT");
    const char* value = variable.hasValue() ? variable.getValue() : nullptr;
    if (value == nullptr) return false;
    name = value;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return true;
}

}  // namespace

uint32_t TvxCommand::connect(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_COMMAND_CONNECT), result);
    if (getConnection() != nullptr)
        return result = fail(error, 103, TVX_FN_COMMAND_CONNECT, 1, Record::TraceAndLog,
                             TvxConnectionAvailableText.c_str());
    if (!getDatabaseIdentifier().empty()) {
        ivDatabaseName = getDatabaseIdentifier();
    } else {
        try {
            if (!defaultDatabase(ivDatabaseName))
                return result = refuse(error, 139, TVX_FN_COMMAND_CONNECT, 3, {"XDQDBDFT"});
        } catch (...) {
            return result = fail(error, 103, TVX_FN_COMMAND_CONNECT, 111, Record::TraceAndLog,
                                 TvxExceptionCaughtText.c_str());
        }
    }
    if ((result = prepareConnection(error)) != 0) return result;
    ivConnection = new (std::nothrow) TvxCLIConnection(ivDatabaseName, ivUserIdentifier, ivPassword, error);
    if (ivConnection == nullptr)
        return result = fail(error, 105, TVX_FN_COMMAND_CONNECT, 5, Record::TraceAndLog);
    ++ivOwnConnections;
    if (!holdsError(error)) return result = setConnection(ivConnection, error);
    // The failed connection stays attached and owned: a second connect is
    // refused and the destructor deletes it.
    TvxError scratch;
    setConnection(ivConnection, scratch);
    error.trace(true);
    return result = 1;
}

uint32_t TvxCommand::setConnection(TvxCLIConnection* connection, TvxError&) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_COMMAND_SET_CONNECTION), result);
    // A connection once set stays: the destructor must find the one that
    // ownership was counted for.
    if (connection == nullptr || (getConnection() != nullptr && connection != getConnection())) return result;
    ivConnection = connection;
    ivInstanceName = connection->getInstanceName();
    ivDatabaseName = connection->getDatabaseAlias();
    if (getDatabaseCcsid() == 0) {
        // A database whose CCSID cannot be read is still usable; the lookup
        // leaves no trace in the caller's error object.
        TvxError lookup;
        if (TvxUtilities::getDatabaseCcsid(connection->getDatabaseAlias(), ivDatabaseCcsid, lookup) != 0) {
            lookup.trace(false);
            ivDatabaseCcsid = 0;
        }
    }
    return result;
}

uint32_t TvxCommand::setInstallationDirectory(TvxError& error) {
    if (!getInstallationDirectory().empty()) return 0;
    return TvxUtilities::getDBMInstallationPath(ivInstallationDirectory, error);
}

uint32_t TvxCommand::checkDatabase(TvxError& error) const {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_COMMAND_CHECK_DATABASE), result);
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr)
        return result = fail(error, 103, TVX_FN_COMMAND_CHECK_DATABASE, 3, Record::TraceAndLog,
                             TvxNoConnectionText.c_str());
    TvxUtilities::EnablementStatus status = TvxUtilities::ENABLED;
    bool hostTextSearch = false;
    if ((result = TvxUtilities::getEnablementStatus(*connection, status, hostTextSearch, error)) != 0)
        return result;
    switch (status) {
        case TvxUtilities::ENABLED:
            if (hostTextSearch)
                result = refuse(error, 298, TVX_FN_COMMAND_CHECK_DATABASE, 55, {getDatabaseIdentifier()});
            return result;
        case TvxUtilities::NOT_ENABLED:
            result = refuse(error, 141, TVX_FN_COMMAND_CHECK_DATABASE, 5, {getDatabaseIdentifier()});
            break;
        case TvxUtilities::PARTIALLY_ENABLED:
            result = refuse(error, 267, TVX_FN_COMMAND_CHECK_DATABASE, 7, {getDatabaseIdentifier()});
            break;
        default:
            result = refuse(error, 103, TVX_FN_COMMAND_CHECK_DATABASE, 9);
            break;
    }
    error.trace(true);
    return result;
}
