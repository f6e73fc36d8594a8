// Creation and deletion of an instance partition's service (tvxreg.h).
#include <cstdio>
#include <string>

#include "host/host_service.h"
#include "tvxreg.h"
#include "tvxregfail.h"
#include "win/win_service.h"

namespace {

// Closes a manager or service handle at the end of its scope.
class ServiceHandle {
public:
    explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
    ~ServiceHandle() {
        if (handle_ != nullptr) CloseServiceHandle(handle_);
    }
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;
    SC_HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    SC_HANDLE handle_;
};

// The service's program, in double quotes so that a directory with blanks
// stays one path.
std::string programPath(const std::string& installationDirectory) {
    return "\"" + installationDirectory + "/bin/tvxlock\"";
}

// A name builder that failed left an empty name: nothing can be created or
// deleted, and the caller learns it.
uint32_t noServiceName(uint32_t function, TvxError& error) {
    TvxErrorSetTvxError(103, tvxRegProbe(function), 55, &error.ivErrorInfo);
    TvxErrorAddTraceString("exception has been caught", &error.ivErrorInfo);
    TvxErrorTrace(&error.ivErrorInfo, false);
    return 1;
}

void setDescription(SC_HANDLE manager, SC_HANDLE service, const std::string& description) {
    SC_LOCK lock = LockServiceDatabase(manager);
    std::string text = description;
    SERVICE_DESCRIPTIONA info{text.data()};
    ChangeServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, &info);
    if (lock != nullptr) UnlockServiceDatabase(lock);
}

// Sends the stop to a running service and deletes it, or deletes one that
// does not run.
uint32_t stopAndDelete(SC_HANDLE service, TvxError& error) {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status)) {
        tvxreg::recordCallError(error, 218, kTvxRegUnregister, 11, "QueryServiceStatus()", GetLastError());
        return 1;
    }
    if (status.dwCurrentState == SERVICE_RUNNING) {
        if (!ControlService(service, SERVICE_CONTROL_STOP, &status)) {
            tvxreg::recordCallError(error, 218, kTvxRegUnregister, 1, "ControlService()", GetLastError());
            return 1;
        }
        if (!DeleteService(service)) {
            tvxreg::recordCallError(error, 218, kTvxRegUnregister, 3, "DeleteService()", GetLastError());
            return 1;
        }
        return 0;
    }
    if (!DeleteService(service)) {
        tvxreg::recordCallError(error, 218, kTvxRegUnregister, 5, "DeleteService()", GetLastError());
        return 1;
    }
    return 0;
}

// Deletes the service of the name; a service that does not exist is none
// to delete.
uint32_t deleteService(const std::string& serviceName, TvxError& error) {
    ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) {
        tvxreg::recordCallError(error, 218, kTvxRegUnregister, 7, "OpenSCManager()", GetLastError());
        return 1;
    }
    ServiceHandle service(OpenServiceA(manager.get(), serviceName.c_str(), SERVICE_ALL_ACCESS));
    if (!service) {
        const uint32_t code = GetLastError();
        if (code == ERROR_SERVICE_DOES_NOT_EXIST) return 0;
        tvxreg::recordCallError(error, 218, kTvxRegUnregister, 9, "OpenService()", code);
        return 1;
    }
    return stopAndDelete(service.get(), error);
}

}  // namespace

uint32_t registerInstanceService(const std::string& pInstallationName, const std::string& pInstanceName,
                                 const std::string& pPartitionNumber, const std::string& pUserIdentifier,
                                 const std::string& pPassWord, const std::string& pServiceDescription,
                                 TvxError& pError) {
    uint32_t result = 0;
    TvxFunctionTrace trace(tvxRegProbe(kTvxRegRegister), result);
    const std::string serviceName = getRegistrationServiceName("", pInstanceName, pPartitionNumber);
    const std::string displayName =
        getRegistrationServiceName(pInstallationName, pInstanceName, pPartitionNumber);
    if (serviceName.empty() || displayName.empty()) return result = noServiceName(kTvxRegRegister, pError);
    ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    if (!manager) {
        tvxreg::recordCallError(pError, 218, kTvxRegRegister, 5, "OpenSCManager()", GetLastError());
        return result = 1;
    }
    // An existing service is left as it is.
    if (ServiceHandle(OpenServiceA(manager.get(), serviceName.c_str(), SERVICE_ALL_ACCESS)))
        return result = 0;
    std::string directory;
    if (getInstallationDirectory(pInstallationName, directory, pError) != 0) return result = 1;
    const char* account = pUserIdentifier.empty() ? nullptr : pUserIdentifier.c_str();
    const char* password = account != nullptr && !pPassWord.empty() ? pPassWord.c_str() : nullptr;
    const std::string program = programPath(directory);
    ServiceHandle service(hostCreateService(manager.get(), serviceName.c_str(), displayName.c_str(),
                                            SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                            SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, program.c_str(),
                                            nullptr, nullptr, nullptr, account, password));
    if (!service) {
        tvxreg::recordCallError(pError, 218, kTvxRegRegister, 3, "hostCreateService()", GetLastError());
        return result = 1;
    }
    if (!pServiceDescription.empty()) setDescription(manager.get(), service.get(), pServiceDescription);
    return result = 0;
}

uint32_t unregisterInstanceService(const std::string& pInstallationName, const std::string& pInstanceName,
                                   const std::string& pPartitionNumber, bool pFileDeletion,
                                   TvxError& pError) {
    uint32_t result = 0;
    TvxFunctionTrace trace(tvxRegProbe(kTvxRegUnregister), result);
    const std::string serviceName = getRegistrationServiceName("", pInstanceName, pPartitionNumber);
    result =
        serviceName.empty() ? noServiceName(kTvxRegUnregister, pError) : deleteService(serviceName, pError);
    // The scheduler file goes whatever became of the service.
    if (pFileDeletion) {
        std::string path;
        if (getSchedulerFileName(pInstallationName, pInstanceName, path, pError) == 0)
            std::remove(path.c_str());
        else
            result = 1;
    }
    return result;
}
