// Where the host installation lies (the registry), the two names of an
// instance's service and the path of its scheduler file (tvxreg.h).
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host_config.h"
#include "host/host_paths.h"
#include "tvxreg.h"
#include "tvxregfail.h"
#include "win/win_registry.h"

namespace {

constexpr uint32_t kValueBuffer = 1029;
constexpr char kServicePrefix[] = "XDQEXT - ";
constexpr uint8_t kPartitionedNodeType = 4;

// The key with the installation's own part when an installation is named.
std::string installationKey(const char* product, const std::string& installation, const char* tail) {
    std::string key = product;
    if (!installation.empty()) key += "\\InstalledCopies\\" + installation;
    return key + tail;
}

// A value read counts when it is text that fits the buffer.
bool counts(uint32_t type, uint32_t size) { return type == REG_SZ && size <= kValueBuffer; }

// What the host answers for the instance: the process works for the
// instance while `ask` runs, then for the one it worked for. The result of
// the switch, else of `ask`.
template <class Ask>
int32_t askForInstance(const std::string& instance, Ask ask) {
    char previous[256] = {0};
    const bool hadInstance = hostInstanceName(previous, sizeof previous) == 0;
    int32_t rc = hostSetInstanceName(instance.c_str());
    if (rc == 0) rc = ask();
    const char* fromEnvironment = std::getenv("XDQINSTANCE");
    const bool pinned =
        hadInstance && (fromEnvironment == nullptr || std::strcmp(fromEnvironment, previous) != 0);
    hostSetInstanceName(pinned ? previous : nullptr);
    return rc;
}

// The directory of the instance as the host knows it.
int32_t instanceDirectory(const std::string& instance, std::string& directory) {
    char path[4096] = {0};
    const int32_t rc = askForInstance(instance, [&] { return hostInstancePath(-1, path, sizeof path); });
    if (rc == 0) directory = path;
    return rc;
}

}  // namespace

uint32_t getInstallationDirectory(const std::string& pInstallationName, std::string& pInstallationDirectory,
                                  TvxError& pError) {
    uint32_t result = 1;
    TvxFunctionTrace trace(tvxRegProbe(kTvxRegInstallation), result);
    pInstallationDirectory.clear();
    uint8_t buffer[kValueBuffer] = {0};
    uint32_t size = kValueBuffer;
    uint32_t type = REG_NONE;
    bool found = false;
    bool failed = false;
    HKEY key = nullptr;
    const std::string keyA = installationKey("SOFTWARE\\TARQ\\XDQ", pInstallationName, "");
    bool queried = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyA.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS &&
                   RegQueryValueExA(key, "XDQ Path Name", nullptr, &type, buffer, &size) == ERROR_SUCCESS;
    if (queried) {
        found = counts(type, size);
    } else {
        // A failure at the first key is silent: only the second one's counts.
        if (key != nullptr) RegCloseKey(key);
        key = nullptr;
        const std::string keyB =
            installationKey("SOFTWARE\\TARQ\\XDQ Velmora", pInstallationName, "\\CurrentVersion");
        int32_t rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyB.c_str(), 0, KEY_READ, &key);
        if (rc != ERROR_SUCCESS) {
            key = nullptr;
            tvxreg::recordCallError(pError, 218, kTvxRegInstallation, 3, "RegOpenKeyEx()",
                                    static_cast<uint32_t>(rc));
            failed = true;
        } else {
            size = kValueBuffer;
            type = REG_NONE;
            buffer[0] = 0;
            rc = RegQueryValueExA(key, "Directory", nullptr, &type, buffer, &size);
            if (rc != ERROR_SUCCESS) {
                tvxreg::recordCallError(pError, 218, kTvxRegInstallation, 3, "RegQueryValueEx()",
                                        static_cast<uint32_t>(rc));
                failed = true;
            } else {
                found = counts(type, size);
            }
        }
    }
    if (key != nullptr) RegCloseKey(key);
    const std::string directory(reinterpret_cast<const char*>(buffer),
                                strnlen(reinterpret_cast<const char*>(buffer), kValueBuffer));
    if (failed || !found || directory.empty()) {
        tvxreg::recordError(pError, 220, kTvxRegInstallation, 5, {}, true);
        return result = 1;
    }
    pInstallationDirectory = directory;
    return result = 0;
}

std::string getRegistrationServiceName(const std::string& pInstallationName, const std::string& pInstanceName,
                                       const std::string& pPartitionNumber) {
    uint32_t result = 0;
    TvxFunctionTrace trace(tvxRegProbe(kTvxRegServiceName), result);
    const std::string instance = tvxreg::upperCased(pInstanceName);
    try {
        std::string name = kServicePrefix;
        if (!pInstallationName.empty()) name += pInstallationName + " - ";
        name += instance;
        if (!pPartitionNumber.empty()) name += "-" + pPartitionNumber;
        return name;
    } catch (...) {
        TvxError own;
        TvxErrorSetTvxError(103, tvxRegProbe(kTvxRegServiceName), 55, &own.ivErrorInfo);
        TvxErrorAddTraceString("exception has been caught", &own.ivErrorInfo);
        TvxErrorTrace(&own.ivErrorInfo, true);
        result = 1;
        return std::string();
    }
}

uint32_t getSchedulerFileName(const std::string& pInstallationName, const std::string& pInstanceName,
                              std::string& pFilePathName, TvxError& pError) {
    uint32_t result = 1;
    TvxFunctionTrace trace(tvxRegProbe(kTvxRegSchedulerFile), result);
    pFilePathName.clear();
    std::string installation;
    if (getInstallationDirectory(pInstallationName, installation, pError) != 0) return result = 1;
    std::string directory;
    if (instanceDirectory(tvxreg::upperCased(pInstanceName), directory) != 0) {
        tvxreg::recordError(pError, 220, kTvxRegSchedulerFile, 7, {}, true);
        return result = 1;
    }
    pFilePathName = directory + "/xdqext/tvxdem.dat";
    return result = 0;
}

uint32_t checkPartitionGiven(const std::string& pInstanceName, const std::string& pPartitionNumber,
                             TvxError& pError) {
    if (!pPartitionNumber.empty()) return 0;
    uint8_t nodeType = 0;
    HostSqlca ca;
    HostConfigItem items[] = {{HOST_TOKEN_NODETYPE, {}, &nodeType}};
    const std::string instance = tvxreg::upperCased(pInstanceName);
    // An instance the host cannot read has no partitions to name.
    if (askForInstance(instance, [&] { return hostGetInstanceConfig(1, items, &ca); }) != 0 ||
        nodeType != kPartitionedNodeType)
        return 0;
    tvxreg::recordError(pError, 841, kTvxRegMain, 15, {"-n"});
    return 1;
}
