// The shared steps of ENABLE and DISABLE.
#include "dbcmd_db.h"

#include <strings.h>

#include "command_fail.h"
#include "tvxutil.h"

namespace tvxdbcmd {

std::string scriptPath(const std::string& installation, const std::string& script) {
    return installation + "/xdqext/ddl/" + script;
}

// The check's own code is returned unchanged. Message 143 is added just where a failing check left
// the error object empty, so a more exact error is not overwritten.
uint32_t checkUserDBADM(uint16_t function, const std::string& user, TvxCLIConnection& connection,
                        TvxError& error) {
    const uint32_t result = TvxUtilities::checkDBADMAuthorization(user, connection, error);
    if (result != 0 && !tvxcmd::holdsError(error)) {
        tvxcmd::refuse(error, 143, function, 3, {user});
        error.trace(false);
    }
    return result;
}

uint32_t checkInstanceOwner(TvxCLIConnection& connection, bool autogrant, TvxError& error) {
    const std::string& instance = connection.getInstanceName();
    // The names are compared without regard to case, and a match returns before any authorization
    // query is made.
    if (strcasecmp(instance.c_str(), connection.getUserIdentifier().c_str()) == 0) return 0;
    const uint32_t result = TvxUtilities::checkInstanceOwnerDBADMDATAACCESS(instance, connection, error);
    if (result == 0 || !autogrant) return result;
    // The failed check's error is dropped first, so that a successful grant does not return 0 with
    // an old error still in the object.
    error.reset();
    return TvxUtilities::grantDBADMAuthority(instance, connection, error);
}

}  // namespace tvxdbcmd
