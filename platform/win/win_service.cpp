// The service control manager over the host instances of $XDQ_ROOT.
#include "win/win_service.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "win/win_handle_table.h"

namespace {

struct ServiceInfo {
    std::string name;
    std::optional<std::string> startName;
    uint32_t queryError = 0;
};

class ManagerObject : public tvxwin::KernelObject {
public:
    tvxwin::ObjectKind kind() const override { return tvxwin::ObjectKind::ServiceManager; }
};

class ServiceObject : public tvxwin::KernelObject {
public:
    explicit ServiceObject(ServiceInfo info) : info(std::move(info)) {}
    tvxwin::ObjectKind kind() const override { return tvxwin::ObjectKind::Service; }
    const ServiceInfo info;
};

std::mutex g_seamLock;
bool g_seamSet = false;
std::vector<ServiceInfo> g_seamServices;

std::string trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// A name that stays one directory below the root.
bool isInstanceName(const char* name) {
    const size_t n = std::strlen(name);
    if (n == 0 || n > 255 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (const char* p = name; *p != '\0'; ++p)
        if (*p == '/' || static_cast<unsigned char>(*p) < 0x20) return false;
    return true;
}

// The instance's service: its instance.cfg and the OWNER setting there
// ("NAME = value" lines, '#' starts a comment line).
std::optional<ServiceInfo> instanceService(const char* name) {
    const char* root = std::getenv("XDQ_ROOT");
    if (root == nullptr || *root == '\0' || !isInstanceName(name)) return std::nullopt;
    const std::string file = std::string(root) + "/" + name + "/instance.cfg";
    struct stat st;
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    ServiceInfo info;
    info.name = name;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const std::string text = trimmed(line);
        const size_t eq = text.find('=');
        if (text.empty() || text[0] == '#' || eq == std::string::npos) continue;
        if (strcasecmp(trimmed(text.substr(0, eq)).c_str(), "OWNER") != 0) continue;
        const std::string owner = trimmed(text.substr(eq + 1));
        info.startName = owner.empty() ? std::nullopt : std::optional<std::string>(".\\" + owner);
        break;
    }
    return info;
}

std::optional<ServiceInfo> findService(const char* name) {
    {
        std::lock_guard<std::mutex> guard(g_seamLock);
        if (g_seamSet) {
            for (const ServiceInfo& s : g_seamServices)
                if (s.name == name) return s;
            return std::nullopt;
        }
    }
    return instanceService(name);
}

// Appends a text with its terminator at `at` and answers where it lies.
char* place(char*& at, const std::string& text) {
    char* start = at;
    std::memcpy(at, text.c_str(), text.size() + 1);
    at += text.size() + 1;
    return start;
}

}  // namespace

extern "C" SC_HANDLE OpenSCManagerA(const char* lpMachineName, const char* lpDatabaseName,
                                    uint32_t dwDesiredAccess) {
    if (lpMachineName != nullptr && *lpMachineName != '\0') {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    if (lpDatabaseName != nullptr && std::strcmp(lpDatabaseName, "ServicesActive") != 0) {
        SetLastError(ERROR_DATABASE_DOES_NOT_EXIST);
        return nullptr;
    }
    std::shared_ptr<tvxwin::KernelObject> manager;
    try {
        manager = std::make_shared<ManagerObject>();
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return tvxwin::insertHandle(std::move(manager), dwDesiredAccess, false);
}

extern "C" SC_HANDLE OpenServiceA(SC_HANDLE hSCManager, const char* lpServiceName, uint32_t dwDesiredAccess) {
    uint32_t access = 0;
    if (!tvxwin::lookupHandleAs<ManagerObject>(hSCManager, tvxwin::ObjectKind::ServiceManager, &access))
        return nullptr;
    if ((access & SC_MANAGER_CONNECT) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (lpServiceName == nullptr || *lpServiceName == '\0') {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    std::shared_ptr<tvxwin::KernelObject> service;
    try {
        std::optional<ServiceInfo> info = findService(lpServiceName);
        if (!info) {
            SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
            return nullptr;
        }
        service = std::make_shared<ServiceObject>(std::move(*info));
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return tvxwin::insertHandle(std::move(service), dwDesiredAccess, false);
}

extern "C" BOOL QueryServiceConfigA(SC_HANDLE hService, QUERY_SERVICE_CONFIGA* lpServiceConfig,
                                    uint32_t cbBufSize, uint32_t* pcbBytesNeeded) {
    uint32_t access = 0;
    auto service = tvxwin::lookupHandleAs<ServiceObject>(hService, tvxwin::ObjectKind::Service, &access);
    if (!service) return FALSE;
    if (pcbBytesNeeded == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((access & SERVICE_QUERY_CONFIG) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const ServiceInfo& info = service->info;
    if (info.queryError != 0) {
        SetLastError(info.queryError);
        return FALSE;
    }
    // Binary path, load order group, the empty dependency list (two
    // terminators), the account when there is one, the display name.
    size_t needed = sizeof(QUERY_SERVICE_CONFIGA) + 1 + 1 + 2 + info.name.size() + 1;
    if (info.startName) needed += info.startName->size() + 1;
    *pcbBytesNeeded = static_cast<uint32_t>(needed);
    if (lpServiceConfig == nullptr || cbBufSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    QUERY_SERVICE_CONFIGA& config = *lpServiceConfig;
    char* at = reinterpret_cast<char*>(lpServiceConfig + 1);
    config.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    config.dwStartType = SERVICE_DEMAND_START;
    config.dwErrorControl = SERVICE_ERROR_NORMAL;
    config.dwTagId = 0;
    config.lpBinaryPathName = place(at, "");
    config.lpLoadOrderGroup = place(at, "");
    config.lpDependencies = place(at, std::string(1, '\0'));
    config.lpServiceStartName = info.startName ? place(at, *info.startName) : nullptr;
    config.lpDisplayName = place(at, info.name);
    return TRUE;
}

extern "C" BOOL CloseServiceHandle(SC_HANDLE hSCObject) {
    auto object = tvxwin::lookupHandle(hSCObject);
    if (!object) return FALSE;
    if (object->kind() != tvxwin::ObjectKind::ServiceManager &&
        object->kind() != tvxwin::ObjectKind::Service) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(hSCObject);
}

extern "C" void winSetServiceList(const WinServiceEntry* pEntries, uint32_t count) {
    std::vector<ServiceInfo> services;
    for (uint32_t i = 0; pEntries != nullptr && i < count; ++i) {
        ServiceInfo s;
        s.name = pEntries[i].name != nullptr ? pEntries[i].name : "";
        if (pEntries[i].startName != nullptr) s.startName = pEntries[i].startName;
        s.queryError = pEntries[i].queryError;
        services.push_back(std::move(s));
    }
    std::lock_guard<std::mutex> guard(g_seamLock);
    g_seamSet = pEntries != nullptr;
    g_seamServices = std::move(services);
}
