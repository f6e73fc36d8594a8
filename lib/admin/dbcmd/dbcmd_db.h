// What ENABLE and DISABLE share: their function numbers, the installation's
// script paths, the DBADM check of the command's user and the instance
// owner's check with the AUTOGRANT grant.
#pragma once

#include <cstdint>
#include <string>

#include "tvxcli.h"
#include "tvxerror.h"

namespace tvxdbcmd {

enum DatabaseFunction : uint16_t {
    TVX_FN_ENABLE_CLIENT_EXECUTE = 1070,
    TVX_FN_ENABLE_CLIENT_CHECK_DATABASE = 1071,
    TVX_FN_ENABLE_EXECUTE = 1072,
    TVX_FN_ENABLE_CHECK_DATABASE = 1073,
    TVX_FN_DISABLE_CLIENT_EXECUTE = 1074,
    TVX_FN_DISABLE_CLIENT_CALL_PROCEDURE = 1075,
    TVX_FN_DISABLE_EXECUTE = 1076,
    TVX_FN_DISABLE_CHECK_SERVICE = 1077,
    TVX_FN_DISABLE_CLEAR_SERVICE = 1078
};

// The installation directory followed by "/xdqext/ddl/" and the script.
std::string scriptPath(const std::string& installation, const std::string& script);

// DBADM of the user on the connection's database; 143 (reason 3) with the
// user when the check fails without an error of its own.
uint32_t checkUserDBADM(uint16_t function, const std::string& user, TvxCLIConnection& connection,
                        TvxError& error);

// The instance owner's DBADM and DATAACCESS, unless the connecting user is
// the instance itself; with AUTOGRANT a failed check becomes the grant of
// DBADM, whose result stands.
uint32_t checkInstanceOwner(TvxCLIConnection& connection, bool autogrant, TvxError& error);

}  // namespace tvxdbcmd
