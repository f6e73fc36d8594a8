// Instance, installation, partition and profile variables of the process.
#include "host/host_paths.h"
#include "host/host_internal.h"

#include <sys/stat.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex g_instanceLock;
std::string g_instanceName;  // set by hostSetInstanceName
bool g_instanceNameSet = false;
std::atomic<int32_t> g_partition{HOST_PARTITION_UNSET};
std::atomic<uint32_t> g_instanceGeneration{1};

bool isPlainName(const std::string& s) {
    if (s.empty() || s.size() > 64 || s == "." || s == "..") return false;
    for (char c : s) {
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
}

int32_t copyOut(const std::string& s, char* buf, uint32_t cb) {
    if (!buf || cb == 0) return HOST_RC_BAD_ARGUMENT;
    if (s.size() + 1 > cb) {
        buf[0] = '\0';
        return HOST_RC_BAD_ARGUMENT;
    }
    std::memcpy(buf, s.c_str(), s.size() + 1);
    return 0;
}

}  // namespace

struct HostEnvVariable {
    const char* name;
};

namespace {
HostEnvVariable g_knownVariables[] = {
    {"XDQINSTANCE"}, {"XDQNODE"}, {"XDQCODEPAGE"}, {"XDQDBDFT"}, {"XDQ_ROOT"}, {"XDQ_INSTALL"},
};
}

namespace hostint {

int32_t currentInstance(std::string& name) {
    {
        std::lock_guard<std::mutex> g(g_instanceLock);
        if (g_instanceNameSet) {
            name = g_instanceName;
            return 0;
        }
    }
    const char* env = std::getenv("XDQINSTANCE");
    if (!env || !*env || !isPlainName(env)) return HOST_RC_NO_INSTANCE;
    name = env;
    return 0;
}

int32_t instanceDirectory(std::string& dir) {
    std::string name;
    int32_t rc = currentInstance(name);
    if (rc) return rc;
    const char* root = std::getenv("XDQ_ROOT");
    if (!root || !*root) return HOST_RC_NO_INSTANCE_DIR;
    std::string d = root;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    d += '/';
    d += name;
    struct stat st;
    if (::stat(d.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return HOST_RC_NO_INSTANCE_DIR;
    dir = d;
    return 0;
}

uint32_t instanceGeneration() { return g_instanceGeneration.load(std::memory_order_acquire); }

}  // namespace hostint

extern "C" {

int32_t hostSetInstanceName(const char* pszInstance) {
    std::string name = pszInstance ? pszInstance : "";
    if (!name.empty() && !isPlainName(name)) return HOST_RC_BAD_ARGUMENT;
    {
        std::lock_guard<std::mutex> g(g_instanceLock);
        g_instanceName = name;
        g_instanceNameSet = !name.empty();
    }
    g_instanceGeneration.fetch_add(1, std::memory_order_acq_rel);
    return 0;
}

int32_t hostInstanceName(char* pBuffer, uint32_t cbBuffer) {
    std::string name;
    int32_t rc = hostint::currentInstance(name);
    if (rc) {
        if (pBuffer && cbBuffer) pBuffer[0] = '\0';
        return rc;
    }
    return copyOut(name, pBuffer, cbBuffer);
}

int32_t hostInstancePath(int32_t, char* pBuffer, uint32_t cbBuffer) {
    std::string dir;
    int32_t rc = hostint::instanceDirectory(dir);
    if (rc) {
        if (pBuffer && cbBuffer) pBuffer[0] = '\0';
        return rc;
    }
    return copyOut(dir, pBuffer, cbBuffer);
}

int32_t hostInstallPath(int32_t, char* pBuffer, uint32_t cbBuffer) {
    if (pBuffer && cbBuffer) pBuffer[0] = '\0';
    std::string dir;
    int32_t rc = hostint::instanceDirectory(dir);
    if (rc) return rc;
    std::string install = hostint::instanceSetting("INSTALLPATH");
    if (install.empty()) {
        const char* env = std::getenv("XDQ_INSTALL");
        if (env) install = env;
    }
    if (install.empty()) return HOST_RC_NOT_FOUND;
    return copyOut(install, pBuffer, cbBuffer);
}

}  // extern "C"

// Reached through the call-level interface's entry table (hostcli_entry.h),
// so that tests may give a connection any partition number.
namespace host::cli::direct {

int32_t hostPartitionNumber() { return g_partition.load(std::memory_order_acquire); }

int32_t hostSetPartitionNumber(int32_t partition) {
    if (partition == HOST_PARTITION_UNSET) {
        int32_t n = 0;
        const char* env = std::getenv("XDQNODE");
        if (env && *env) {
            char* end = nullptr;
            errno = 0;
            long v = std::strtol(env, &end, 10);
            if (errno == 0 && end && *end == '\0' && v >= 0 && v <= 999) n = static_cast<int32_t>(v);
        }
        partition = n;
    } else if (partition < 0 || partition > 999) {
        return HOST_RC_BAD_ARGUMENT;
    }
    g_partition.store(partition, std::memory_order_release);
    return 0;
}

}  // namespace host::cli::direct

extern "C" {

HostEnvVariable* hostGetEnv(const char* pszName) {
    if (!pszName) return nullptr;
    for (auto& v : g_knownVariables) {
        if (std::strcmp(v.name, pszName) == 0) return &v;
    }
    return nullptr;
}

int32_t hostEnvPut(HostEnvVariable* pVariable, const char* pszValue) {
    if (!pVariable || !pszValue) return HOST_RC_BAD_ARGUMENT;
    if (::setenv(pVariable->name, pszValue, 1) != 0) return HOST_RC_FAILED;
    if (std::strcmp(pVariable->name, "XDQINSTANCE") == 0 || std::strcmp(pVariable->name, "XDQ_ROOT") == 0) {
        g_instanceGeneration.fetch_add(1, std::memory_order_acq_rel);
    }
    return 0;
}

const char* hostEnvValue(const HostEnvVariable* pVariable) {
    return pVariable ? std::getenv(pVariable->name) : nullptr;
}

const char* hostEnvName(const HostEnvVariable* pVariable) { return pVariable ? pVariable->name : nullptr; }

}  // extern "C"
