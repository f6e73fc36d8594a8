// Instance, database and process facts: the instance the process works
// for and its directory, whether it is partitioned, a database's code page
// and whether it is catalogued locally, the process's code page, the host's
// diagnostic level and the user the process runs as. Every host failure is product error 244
// naming the call this library makes.
#include <cstring>
#include <string>

#include "host/host_codepage.h"
#include "host/host_config.h"
#include "host/host_paths.h"
#include "tvxutil.h"
#include "tvxutil_env.h"
#include "tvxutil_fail.h"
#include "win/win_user.h"

using tvxutil::fail;
using tvxutil::Record;

namespace {

constexpr uint64_t kProbeInstance = 0x1B00011B;
constexpr uint64_t kProbeUser = 0x1B000129;
constexpr uint64_t kProbeDatabaseInstance = 0x1B00012D;
constexpr uint64_t kProbeDatabaseCcsid = 0x1B00012E;
constexpr uint64_t kProbeIsLocal = 0x1B00012F;
constexpr uint64_t kProbeApplicationCcsid = 0x1B000130;
constexpr uint64_t kProbeDiagLevel = 0x1B000131;
constexpr uint64_t kProbeInstancePath = 0x1B000138;
constexpr uint64_t kProbeNotMPP = 0x1B000135;

constexpr uint8_t kNodeTypePartitioned = 4;
constexpr uint8_t kNodeTypeLast = 5;

constexpr uint32_t kConfigVersion = 9050000;
constexpr uint32_t kInstancePathSize = 260;
constexpr uint32_t kUserNameSize = 257;
constexpr size_t kAliasField = 8;

constexpr const char* kDirectoryCalls =
    "hostOpenDatabaseDirectory()/hostGetNextDatabaseEntry()/hostCloseDatabaseDirectory()";

unsigned failHost(TvxError& error, uint64_t probe, uint64_t point, const char* call, int32_t returnCode,
                  int32_t sqlcode) {
    return fail(error, 244, probe, point, Record::TraceAndLog,
                {call, std::to_string(returnCode), std::to_string(sqlcode)});
}

// One item of the instance's configuration: the call's return code, the
// SQLCODE in `sqlca`.
int32_t instanceConfigItem(uint16_t token, void* value, HostSqlca& sqlca) {
    HostConfigItem item{};
    item.token = token;
    item.pValue = value;
    hostSqlcaInit(&sqlca);
    return hostGetInstanceConfig(1, &item, &sqlca);
}

// "No more entries" and "empty directory" are how a scan ends.
bool scanFailed(int32_t returnCode, const HostSqlca& sqlca) {
    if (sqlca.sqlcode == HOST_SQLCODE_NO_MORE_ENTRIES || sqlca.sqlcode == HOST_SQLCODE_DIR_EMPTY)
        return false;
    return returnCode != 0 || sqlca.sqlcode != 0;
}

}  // namespace

unsigned TvxUtilities::getXDQInstance(std::string& instance, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeInstance, rc);
    if (!tvxutil::readVariable("XDQINSTANCE", instance))
        rc = fail(error, 139, kProbeInstance, 1, Record::None, {"XDQINSTANCE"});
    return rc;
}

unsigned TvxUtilities::getDatabaseInstance(std::string& instance, TvxError&) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDatabaseInstance, rc);
    if (!tvxutil::readVariable("XDQINSTANCE", instance)) rc = 1;
    return rc;
}

unsigned TvxUtilities::getXDQInstancePath(std::string& path, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeInstancePath, rc);
    char buffer[kInstancePathSize] = {0};
    if (hostInstancePath(-1, buffer, sizeof buffer) != 0)
        return rc = fail(error, 220, kProbeInstancePath, 1, Record::Trace);
    path = buffer;
    return rc;
}

// The SQLCODE decides, not the return code.
unsigned TvxUtilities::getDatabaseCcsid(const std::string& alias, uint32_t& ccsid, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDatabaseCcsid, rc);
    ccsid = 0;
    uint16_t codePage = 0;
    HostConfigGetItem item{HOST_TOKEN_CODEPAGE, HOST_CFG_U16, 0, &codePage, 0, 0};
    HostConfigGetRequest request{1, HOST_CFG_DATABASE, &item};
    HostSqlca sqlca;
    hostSqlcaInit(&sqlca);
    const int32_t host = hostConfigGet(kConfigVersion, &request, alias.c_str(), &sqlca);
    if (sqlca.sqlcode == 0)
        ccsid = codePage;
    else if (sqlca.sqlcode != HOST_SQLCODE_DB_NOT_FOUND)
        rc = failHost(error, kProbeDatabaseCcsid, 1, "hostConfigGet()", host, sqlca.sqlcode);
    return rc;
}

// The alias field is compared whole (the alias padded with blanks), so that
// TEST never matches an entry TESTDB. A database is local when its entry
// has a path.
unsigned TvxUtilities::databaseIsLocal(const std::string& alias, bool& isLocal, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeIsLocal, rc);
    isLocal = false;
    if (alias.size() > kAliasField) return rc;
    char field[kAliasField];
    std::memset(field, ' ', sizeof field);
    std::memcpy(field, alias.data(), alias.size());

    HostSqlca sqlca;
    uint16_t handle = 0;
    uint16_t count = 0;
    int32_t host = hostOpenDatabaseDirectory(nullptr, &handle, &count, &sqlca);
    if (scanFailed(host, sqlca))
        return rc = failHost(error, kProbeIsLocal, 1, kDirectoryCalls, host, sqlca.sqlcode);
    for (uint16_t i = 0; i < count; ++i) {
        const HostDbDirEntry* entry = nullptr;
        host = hostGetNextDatabaseEntry(handle, &entry, &sqlca);
        if (scanFailed(host, sqlca)) {
            HostSqlca closing;
            hostCloseDatabaseDirectory(handle, &closing);
            return rc = failHost(error, kProbeIsLocal, 2, kDirectoryCalls, host, sqlca.sqlcode);
        }
        if (entry == nullptr) break;
        if (std::memcmp(entry->alias, field, sizeof field) == 0) {
            isLocal = entry->path[0] != ' ';
            break;
        }
    }
    host = hostCloseDatabaseDirectory(handle, &sqlca);
    if (scanFailed(host, sqlca)) rc = failHost(error, kProbeIsLocal, 3, kDirectoryCalls, host, sqlca.sqlcode);
    return rc;
}

unsigned TvxUtilities::getApplicationCcsid(uint32_t& ccsid, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeApplicationCcsid, rc);
    ccsid = 0;
    int32_t codePage = 0;
    int32_t country = 0;
    const int32_t host = hostGetCodePage(&codePage, &country);
    if (host != 0) return rc = failHost(error, kProbeApplicationCcsid, 1, "hostGetCodePage()", host, 0);
    ccsid = static_cast<uint32_t>(codePage);
    return rc;
}

unsigned TvxUtilities::getDatabaseDiagLevel(int& level, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDiagLevel, rc);
    level = 0;
    int16_t value = 0;
    HostSqlca sqlca;
    const int32_t host = instanceConfigItem(HOST_TOKEN_DIAGLEVEL, &value, sqlca);
    if (sqlca.sqlcode != 0)
        return rc = failHost(error, kProbeDiagLevel, 1, "hostGetInstanceConfig()", host, sqlca.sqlcode);
    level = value;
    return rc;
}

unsigned TvxUtilities::getUserIDOfProcess(std::string& user, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeUser, rc);
    char buffer[kUserNameSize] = {0};
    uint32_t size = sizeof buffer;
    if (!GetUserNameA(buffer, &size)) {
        const uint32_t windowsError = GetLastError();
        return rc = fail(error, 218, kProbeUser, 1, Record::Trace,
                         {"::GetUserName()", std::to_string(windowsError)});
    }
    user = buffer;
    return rc;
}

// Node types 0 to 3 and 5 are instances of one partition.
unsigned TvxUtilities::verifyInstanceNotMPP(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeNotMPP, rc);
    uint8_t nodeType = 0;
    HostSqlca sqlca;
    const int32_t host = instanceConfigItem(HOST_TOKEN_NODETYPE, &nodeType, sqlca);
    if (host != 0 || sqlca.sqlcode != 0)
        return rc = failHost(error, kProbeNotMPP, 1, "hostGetInstanceConfig()", host, sqlca.sqlcode);
    if (nodeType == kNodeTypePartitioned) return rc = fail(error, 236, kProbeNotMPP, 2, Record::Trace);
    if (nodeType > kNodeTypeLast)
        return rc = tvxutil::failInternal(error, kProbeNotMPP, 3, int32_t{nodeType});
    return rc;
}
