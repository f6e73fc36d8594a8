// The host environment variables the product reads and sets, the host's
// installation path and the installation's template of the engine ini file.
#include "tvxutil_env.h"

#include <cstring>

#include "host/host_config.h"
#include "host/host_paths.h"
#include "tvxutil.h"
#include "tvxutil_fail.h"
#include "zol_envvar.h"
#include "zol_file.h"

using tvxutil::fail;
using tvxutil::failInternal;
using tvxutil::Record;

namespace {

// Each number names one operation, both for its function trace and in the errors it records.
constexpr uint64_t kProbeGetDBDFT = 0x1B00011A;
constexpr uint64_t kProbeGetCodePage = 0x1B00011C;
constexpr uint64_t kProbeInstallPath = 0x1B00011D;
constexpr uint64_t kProbeIniTemplate = 0x1B00011E;
constexpr uint64_t kProbeSetInstance = 0x1B000121;
constexpr uint64_t kProbeSetCodePage = 0x1B000122;
constexpr uint64_t kProbeSetNode = 0x1B000123;
constexpr uint64_t kProbeSetDBDFT = 0x1B000124;

constexpr size_t kInstallPathSize = 256;

// A missing variable gives error 139 with the name as insert and leaves the value as it was.
// Nothing is logged here, so the caller has to report the error.
unsigned getVariable(const char* name, std::string& value, uint64_t probe, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(probe, rc);
    if (!tvxutil::readVariable(name, value)) rc = fail(error, 139, probe, 1, Record::None, {name});
    return rc;
}

unsigned setVariable(ZolClEnvironmentVariable& variable, const std::string& value, uint64_t probe,
                     TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(probe, rc);
    // The value passes as a C string, so it ends at its first null character. The insert is the
    // name the object itself is bound to.
    if (!variable.setNewValue(value.c_str()))
        rc = fail(error, 240, probe, 1, Record::None, {variable.getName()});
    return rc;
}

// The installation path of the host's service entry "XDQ"; false when the
// list has none. `closeResult` receives the list's close result (its open
// result when it cannot be opened).
bool xdqServicePath(std::string& path, int32_t& closeResult) {
    HostServiceList* list = nullptr;
    closeResult = hostOpenServiceList(&list);
    // closeResult already holds the open result here, which the caller records as its datum.
    if (closeResult != 0) return false;
    bool found = false;
    HostServiceEntry entry;
    // The match is tested first, so no entry is fetched after it. A nonzero result ends the search
    // whatever its cause.
    while (!found && hostGetNextService(list, &entry) == 0) {
        // The comparison covers the whole name and stops at the end of the field: "XDQ2" does not
        // match, and a name that fills the field is not read past it.
        if (std::strncmp(entry.name, "XDQ", sizeof entry.name) != 0) continue;
        // The path may fill its field without a terminator, hence the bounded length.
        path.assign(entry.installPath, strnlen(entry.installPath, sizeof entry.installPath));
        found = true;
    }
    // Reached with and without a match, so an opened list is closed either way. A failing close
    // does not undo a match.
    closeResult = hostCloseServiceList(list);
    return found;
}

}  // namespace

bool tvxutil::readVariable(const char* name, std::string& value) {
    const char* current = ZolClEnvironmentVariableQueryOnly(name).getValue();
    // Tested before the assignment, because a string must not be assigned from a null pointer.
    if (current == nullptr) return false;
    value = current;
    return true;
}

// The getters look the variable up by name, while the setters below go through the shared static
// objects.
unsigned TvxUtilities::getXDQDBDFT(std::string& value, TvxError& error) {
    return getVariable("XDQDBDFT", value, kProbeGetDBDFT, error);
}

unsigned TvxUtilities::getXDQCODEPAGE(std::string& value, TvxError& error) {
    return getVariable("XDQCODEPAGE", value, kProbeGetCodePage, error);
}

unsigned TvxUtilities::setXDQINSTANCE(const std::string& value, TvxError& error) {
    return setVariable(cvXDQINSTANCE, value, kProbeSetInstance, error);
}

unsigned TvxUtilities::setXDQCODEPAGE(const std::string& value, TvxError& error) {
    return setVariable(cvXDQCODEPAGE, value, kProbeSetCodePage, error);
}

unsigned TvxUtilities::setXDQNODE(const std::string& value, TvxError& error) {
    return setVariable(cvXDQNODE, value, kProbeSetNode, error);
}

unsigned TvxUtilities::setXDQDBDFT(const std::string& value, TvxError& error) {
    return setVariable(cvXDQDBDFT, value, kProbeSetDBDFT, error);
}

unsigned TvxUtilities::getDBMInstallationPath(std::string& path, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeInstallPath, rc);
    // Zero-filled, so that the path comes out empty if the host call fails without writing to it.
    char buffer[kInstallPathSize] = {0};
    const int32_t host = hostInstallPath(-1, buffer, sizeof buffer);
    // Both results are reported like an unset variable, as error 139 with XDQINSTANCE as insert
    // and without a log entry. Other failures become internal errors that carry the host result.
    if (host == HOST_RC_NO_INSTANCE || host == HOST_RC_NO_INSTANCE_DIR)
        rc = fail(error, 139, kProbeInstallPath, 1, Record::None, {"XDQINSTANCE"});
    else if (host != 0)
        rc = failInternal(error, kProbeInstallPath, 2, host);
    // Assigned after a failure too, so the caller's old path is lost and only the return code
    // tells whether the new one holds.
    path = buffer;
    return rc;
}

// Without a service entry "XDQ" there is no installation to copy from: the
// current directory is never read in its place.
unsigned TvxUtilities::getTvxixcfgFromInst(const std::string&, const std::string& target, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeIniTemplate, rc);
    hostOneTimeInit();
    std::string installPath;
    int32_t closeResult = 0;
    // The datum is the open result if the list could not be opened, otherwise the close result. A
    // datum of 0 therefore means that the list was read and closed normally but had no matching
    // entry.
    if (!xdqServicePath(installPath, closeResult))
        return rc = failInternal(error, kProbeIniTemplate, 1, closeResult);
    // An installation path of /opt/xdq gives the folder /opt/xdq/xdqext.
    installPath += "/xdqext";
    ZolClFile source(ZolClFilename(installPath.c_str(), "tvxixcfg.ini", nullptr));
    // The target names the file itself, not a folder. The datum is again the list's close result,
    // so point 2 is what tells a failed copy from a missing entry, which is point 1.
    if (!source.copyTo(ZolClFilename(target.c_str()), true))
        rc = failInternal(error, kProbeIniTemplate, 2, closeResult);
    return rc;
}
