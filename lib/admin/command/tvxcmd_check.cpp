// The object and authority checks of the base: the index by command level,
// the table and CONTROL on it, DBADM or instance ownership.
#include "command_fail.h"
#include "tvxcat.h"
#include "tvxcmd.h"
#include "tvxutil.h"

using namespace tvxcmd;

// Checks that the objects a command names exist and that its user may work on them. For a command
// issued directly, at level 0, the database comes first, then the index object, then the table and
// CONTROL on it; a command built by another one only creates its index object. Authority over the
// database is a separate question, answered by DBADM when connected and by instance ownership
// otherwise. Each check returns 0 to go on and leaves the reason for a refusal in the error
// object.
uint32_t TvxCommand::checkIndex(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_COMMAND_CHECK_INDEX), result);
    // Above level 0 the command that built this one checked database and
    // table.
    const bool issued = getCommandLevel() == 0;
    if (issued && (result = checkDatabase(error)) != 0) return result;
    result = createIndexObject(error);
    if (result == 0 && issued) result = checkTable(error);
    return result;
}

uint32_t TvxCommand::checkTable(TvxError& error) const {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_COMMAND_CHECK_TABLE), result);
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr)
        return result = fail(error, 103, TVX_FN_COMMAND_CHECK_TABLE, 1, Record::TraceAndLog,
                             TvxNoConnectionText.c_str());
    const std::string schema = getTableSchema();
    const std::string name = getTableName();
    TvxXDQCatalog* catalog = nullptr;
    if ((result = connection->getXDQCatalog(catalog, error)) != 0) return result;
    if (catalog == nullptr)
        return result = fail(error, 103, TVX_FN_COMMAND_CHECK_TABLE, 11, Record::TraceAndLog,
                             TvxParameterMissingText.c_str());
    bool exists = false;
    unsigned char type = 0;
    if ((result = catalog->checkTable(schema, name, exists, type, error)) != 0) return result;
    if (!exists) return result = refuse(error, 135, TVX_FN_COMMAND_CHECK_TABLE, 3, {schema, name});
    // False can mean a missing privilege or a failed query. An error already held by the object is
    // kept, and 142 is added only when there is none.
    if (!catalog->checkControlAuthority(schema, name, error)) {
        result = 1;
        if (!holdsError(error))
            refuse(error, 142, TVX_FN_COMMAND_CHECK_TABLE, 5, {schema, name, getUserIdentifier()});
    }
    return result;
}

uint32_t TvxCommand::checkAuthorization(TvxError& error) const {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_COMMAND_CHECK_AUTHORIZATION), result);
    TvxCLIConnection* connection = getConnection();
    if (connection != nullptr) {
        // Whatever code the DBADM check returns, the caller sees 1, with 143 added if the check
        // left no error of its own.
        if (TvxUtilities::checkDBADMAuthorization(getUserIdentifier(), *connection, error) != 0) {
            result = 1;
            if (!holdsError(error))
                refuse(error, 143, TVX_FN_COMMAND_CHECK_AUTHORIZATION, 3, {getUserIdentifier()});
        }
        return result;
    }
    // Only the instance owner passes on this platform: no account admits
    // every user.
    bool isOwner = false;
    std::string owner;
    // Without a connection no database authority can be asked for, so the instance decides. The
    // owner's name is fetched as well, because refusal 228 reports it.
    if ((result = TvxUtilities::checkInstanceOwnership(getInstanceName(), getUserIdentifier(), isOwner, error,
                                                       &owner)) != 0)
        return result;
    if (!isOwner) {
        result = refuse(error, 228, TVX_FN_COMMAND_CHECK_AUTHORIZATION, 33, {owner});
        error.trace(false);
    }
    return result;
}
