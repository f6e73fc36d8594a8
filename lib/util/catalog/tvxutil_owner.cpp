// Instance ownership: the owner is the start account of the instance's
// service, without its domain; a user owns the instance when the names are
// equal in upper case. No service of this platform runs under a system
// account, so "LocalSystem" passes no local check.
#include <errno.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/host_paths.h"
#include "tvxcli.h"
#include "tvxdist.h"
#include "tvxutil.h"
#include "tvxutil_fail.h"
#include "tvxutil_names.h"
#include "win/win_service.h"

using tvxutil::fail;
using tvxutil::failInternal;
using tvxutil::Record;

namespace {

constexpr uint64_t kProbeOwner = 0x1B00013C;
constexpr uint64_t kProbeOwnership = 0x1B000144;
constexpr uint64_t kProbeLocal = 0x1B000145;

constexpr uint32_t kConfigBufferSize = 2048;

// A handle of the service control manager, closed at the end of its scope.
class ServiceHandle {
public:
    explicit ServiceHandle(SC_HANDLE handle) : ivHandle(handle) {}
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;
    ~ServiceHandle() { reset(nullptr); }

    void reset(SC_HANDLE handle) {
        if (ivHandle != nullptr) CloseServiceHandle(ivHandle);
        ivHandle = handle;
    }
    SC_HANDLE get() const { return ivHandle; }
    explicit operator bool() const { return ivHandle != nullptr; }

private:
    SC_HANDLE ivHandle;
};

// The service named after the instance, else the first that opens of those
// named "<instance>-<partition>" in partition order; `name` ends as the
// last name tried and `lastError` as the last call's error.
SC_HANDLE openInstanceService(SC_HANDLE manager, const std::string& instance, std::string& name,
                              uint32_t& lastError) {
    name = instance;
    SC_HANDLE service = OpenServiceA(manager, name.c_str(), SERVICE_QUERY_CONFIG);
    lastError = GetLastError();
    if (service != nullptr) return service;
    for (int32_t partition : TvxXDQNodesCfg::getAllNodesList()) {
        name = instance + "-" + std::to_string(partition);
        service = OpenServiceA(manager, name.c_str(), SERVICE_QUERY_CONFIG);
        lastError = GetLastError();
        if (service != nullptr) return service;
    }
    return nullptr;
}

// The service's configuration in a buffer sized again from the bytes the
// first call asks for when they exceed the first size; null on failure,
// with the error in `lastError`.
const QUERY_SERVICE_CONFIGA* readConfiguration(SC_HANDLE service, std::vector<uint64_t>& buffer,
                                               uint32_t& lastError) {
    buffer.assign(kConfigBufferSize / sizeof(uint64_t), 0);
    uint32_t needed = 0;
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    if (QueryServiceConfigA(service, config, kConfigBufferSize, &needed)) return config;
    lastError = GetLastError();
    if (lastError != ERROR_INSUFFICIENT_BUFFER) return nullptr;
    buffer.assign((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
    config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    if (QueryServiceConfigA(service, config, static_cast<uint32_t>(buffer.size() * sizeof(uint64_t)),
                            &needed))
        return config;
    lastError = GetLastError();
    return nullptr;
}

// The first directory on the way to the instance's directory (the host's
// $XDQ_ROOT/<instance>) that this process may not search; "" when it may
// search them all.
std::string unreachableDirectory(const std::string& instance) {
    const char* root = hostEnvValue(hostGetEnv("XDQ_ROOT"));
    if (root == nullptr || root[0] != '/') return std::string();
    const std::string path = std::string(root) + "/" + instance;
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string directory = path.substr(0, at);
        if (::access(directory.c_str(), X_OK) != 0 && errno == EACCES) return directory;
        if (at == std::string::npos) return std::string();
    }
}

}  // namespace

unsigned TvxUtilities::getInstanceOwner(const std::string& instance, std::string& owner, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeOwner, rc);
    try {
        owner = cvEmptyIdentifier;
        if (instance.empty()) return rc;
        ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
        if (!manager) {
            const uint32_t windowsError = GetLastError();
            return rc = fail(error, 218, kProbeOwner, 1, Record::Trace,
                             {"::OpenSCManager()", std::to_string(windowsError)});
        }
        std::string name;
        uint32_t windowsError = 0;
        ServiceHandle service(openInstanceService(manager.get(), instance, name, windowsError));
        if (!service) {
            // An instance whose directory is out of reach has no service
            // to be found or opened: the message names the directory.
            const std::string blocked = unreachableDirectory(instance);
            if (!blocked.empty()) return rc = fail(error, 112, kProbeOwner, 6, Record::Trace, {blocked});
            return rc = fail(error, 219, kProbeOwner, 2, Record::Trace, {name, std::to_string(windowsError)});
        }
        std::vector<uint64_t> buffer;
        const QUERY_SERVICE_CONFIGA* config = readConfiguration(service.get(), buffer, windowsError);
        if (config == nullptr)
            return rc = fail(error, 218, kProbeOwner, 3, Record::Trace,
                             {"::QueryServiceConfig()", std::to_string(windowsError)});
        if (config->lpServiceStartName == nullptr || *config->lpServiceStartName == '\0')
            return rc = fail(error, 218, kProbeOwner, 4, Record::Trace,
                             {"::QueryServiceConfig()", std::to_string(GetLastError())});
        const std::string account = config->lpServiceStartName;
        const size_t backslash = account.find('\\');
        owner = backslash == std::string::npos ? account : account.substr(backslash + 1);
    } catch (...) {
        rc = failInternal(error, kProbeOwner, 5, TvxExceptionCaughtText);
    }
    return rc;
}

unsigned TvxUtilities::checkInstanceOwnership(const std::string& instance, const std::string& user,
                                              bool& isOwner, TvxError& error, std::string* ownerOut) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeOwnership, rc);
    isOwner = false;
    try {
        std::string theUser = user;
        std::string theInstance = instance;
        std::string owner;
        if (theUser.empty() && (rc = getUserIDOfProcess(theUser, error)) != 0) return rc;
        if (theInstance.empty() && (rc = getXDQInstance(theInstance, error)) != 0) return rc;
        if ((rc = getInstanceOwner(theInstance, owner, error)) != 0) return rc;
        if (ownerOut != nullptr) *ownerOut = owner;
        isOwner = tvxutil::upperCased(theUser) == tvxutil::upperCased(owner);
    } catch (...) {
        isOwner = false;
        rc = failInternal(error, kProbeOwnership, 1, TvxExceptionCaughtText);
    }
    return rc;
}

unsigned TvxUtilities::checkLocalAuthorization(TvxCLIConnection* connection, const std::string& instance,
                                               const std::string& user, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeLocal, rc);
    bool isOwner = false;
    std::string owner;
    if ((rc = checkInstanceOwnership(instance, user, isOwner, error, &owner)) != 0) return rc;
    if (!isOwner) return rc = fail(error, 228, kProbeLocal, 10, Record::Trace, {owner});
    if (connection != nullptr)
        rc = checkInstanceOwnerDBADMDATAACCESS(connection->getInstanceName(), *connection, error);
    return rc;
}
