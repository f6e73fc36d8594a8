// The registry's read calls over $XDQ_ROOT/registry (win_registry.h).
#include "win/win_registry.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

// Answers registry reads from a text file that is parsed anew at each open. RegOpenKeyExA builds
// the full path from the parent handle, lets readKey collect the values lying directly in that
// key, and enters the new object in g_keys; its address is the handle the caller gets.
// RegQueryValueExA then works on that stored copy alone and does not touch the file. Every use of
// a handle other than HKEY_LOCAL_MACHINE first looks it up in g_keys under g_keysLock, before the
// pointer is followed, and RegCloseKey removes it there before deleting the object.
struct WinRegistryKey {
    struct Value {
        std::string name;
        uint32_t type;
        // The bytes as a query returns them, with the closing zero of a text included.
        std::vector<uint8_t> data;
    };
    // Relative to HKEY_LOCAL_MACHINE and spelled as the callers gave it, which may differ in case
    // from the file.
    std::string path;
    std::vector<Value> values;
};

namespace {

// Guards the set and the life of the keys in it: a query holds it while copying, so a close on
// another thread cannot delete the key meanwhile.
std::mutex g_keysLock;
std::set<HKEY> g_keys;  // the keys open in this process

bool sameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// A key lies at or below `path` when it is `path` or begins with `path` + "\".
bool atOrBelow(const std::string& key, const std::string& path) {
    // The empty path is HKEY_LOCAL_MACHINE itself, and all keys lie below it.
    if (path.empty()) return true;
    if (key.size() < path.size() || strncasecmp(key.c_str(), path.c_str(), path.size()) != 0) return false;
    // The character after the prefix decides: SOFTWARE\A lies below SOFTWARE, but SOFTWARE2 does
    // not.
    return key.size() == path.size() || key[path.size()] == '\\';
}

// Empty fields are kept, so a line for a default value, whose name is empty, still counts four.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
        out.push_back(line.substr(from, tab - from));
    out.push_back(line.substr(from));
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value a line's type and data give; false for a line that holds none.
bool parseValue(const std::string& type, const std::string& data, WinRegistryKey::Value& value) {
    if (type == "REG_SZ" || type == "REG_EXPAND_SZ") {
        value.type = type == "REG_SZ" ? REG_SZ : REG_EXPAND_SZ;
        // The reported size counts the zero: the text abc is 4 bytes long.
        value.data.assign(data.begin(), data.end());
        value.data.push_back(0);
        return true;
    }
    if (type == "REG_DWORD") {
        // Ten digits are enough for 4294967295 and cannot overflow the 64-bit number; 9999999999
        // passes here and is refused by the range test below.
        if (data.empty() || data.find_first_not_of("0123456789") != std::string::npos || data.size() > 10)
            return false;
        const unsigned long long number = std::strtoull(data.c_str(), nullptr, 10);
        if (number > 0xFFFFFFFFull) return false;
        value.type = REG_DWORD;
        // Lowest byte first: 258 becomes 02 01 00 00.
        for (int i = 0; i < 4; ++i) value.data.push_back(static_cast<uint8_t>(number >> (8 * i)));
        return true;
    }
    if (type == "REG_BINARY") {
        // An even length also makes data[i + 1] valid in the loop. Empty data is a value of no
        // bytes.
        if (data.size() % 2 != 0) return false;
        value.type = REG_BINARY;
        for (size_t i = 0; i < data.size(); i += 2) {
            const int high = hexDigit(data[i]), low = hexDigit(data[i + 1]);
            if (high < 0 || low < 0) return false;
            value.data.push_back(static_cast<uint8_t>(high * 16 + low));
        }
        return true;
    }
    return false;
}

// Reads the values of the key `path` from the file; ERROR_FILE_NOT_FOUND
// when neither the key nor a key below it holds a value.
int32_t readKey(const std::string& path, WinRegistryKey& key) {
    const char* root = std::getenv("XDQ_ROOT");
    if (root == nullptr || *root == '\0') return ERROR_FILE_NOT_FOUND;
    // Cleared so that a code left by an earlier call is not taken for the reason the file did not
    // open.
    errno = 0;
    std::ifstream in(std::string(root) + "/registry", std::ios::binary);
    if (!in) return errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    bool exists = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> f = fields(line);
        if (f.size() != 4 || f[0].empty()) continue;
        WinRegistryKey::Value value;
        if (!parseValue(f[2], f[3], value) || !atOrBelow(f[0], path)) continue;
        // Set before the test for the key itself, so a key that has only sub-keys with values
        // opens too, with no values of its own.
        exists = true;
        // atOrBelow has matched the prefix, so equal length means the same key.
        if (f[0].size() != path.size()) continue;
        value.name = f[1];
        key.values.push_back(std::move(value));
    }
    if (in.bad()) return ERROR_ACCESS_DENIED;
    return exists ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

// The path of an open key, or of HKEY_LOCAL_MACHINE (empty); false for
// anything else.
bool pathOf(HKEY hKey, std::string& path) {
    if (hKey == HKEY_LOCAL_MACHINE) {
        path.clear();
        return true;
    }
    std::lock_guard<std::mutex> guard(g_keysLock);
    if (g_keys.count(hKey) == 0) return false;
    // Copied under the lock, since the parent may be closed once it is released.
    path = hKey->path;
    return true;
}

}  // namespace

extern "C" int32_t RegOpenKeyExA(HKEY hKey, const char* lpSubKey, uint32_t ulOptions, uint32_t samDesired,
                                 HKEY* phkResult) {
    if (phkResult == nullptr || ulOptions != 0) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    // KEY_WRITE, for example, leaves the bits 0x6 after masking and is refused.
    if ((samDesired & ~KEY_READ) != 0) return ERROR_ACCESS_DENIED;
    try {
        std::string path;
        if (!pathOf(hKey, path)) return ERROR_INVALID_HANDLE;
        if (lpSubKey != nullptr && *lpSubKey != '\0')
            path += (path.empty() ? "" : "\\") + std::string(lpSubKey);
        auto* key = new WinRegistryKey;
        key->path = path;
        // The file is read before g_keysLock is taken, so a slow read does not hold up other keys.
        // Until it is inserted below, the key is known to this call only.
        if (const int32_t rc = readKey(path, *key)) {
            delete key;
            return rc;
        }
        std::lock_guard<std::mutex> guard(g_keysLock);
        g_keys.insert(key);
        *phkResult = key;
        return ERROR_SUCCESS;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

extern "C" int32_t RegQueryValueExA(HKEY hKey, const char* lpValueName, uint32_t* lpReserved,
                                    uint32_t* lpType, uint8_t* lpData, uint32_t* lpcbData) {
    if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr)) return ERROR_INVALID_PARAMETER;
    const std::string name = lpValueName != nullptr ? lpValueName : "";
    std::lock_guard<std::mutex> guard(g_keysLock);
    // The root is a fixed number and not an object, so it must not be followed. It has no values,
    // as readKey skips lines with an empty key.
    if (hKey == HKEY_LOCAL_MACHINE) return ERROR_FILE_NOT_FOUND;
    if (g_keys.count(hKey) == 0) return ERROR_INVALID_HANDLE;
    // Values stand in file order, so of two lines with the same name the first one answers.
    for (const WinRegistryKey::Value& value : hKey->values) {
        if (!sameName(value.name, name)) continue;
        if (lpType != nullptr) *lpType = value.type;
        if (lpcbData == nullptr) return ERROR_SUCCESS;
        const uint32_t size = static_cast<uint32_t>(value.data.size());
        // Compared before the caller's size is overwritten with the size of the value.
        const bool fits = *lpcbData >= size;
        *lpcbData = size;
        if (lpData == nullptr) return ERROR_SUCCESS;
        if (!fits) return ERROR_MORE_DATA;
        if (size != 0) std::memcpy(lpData, value.data.data(), size);
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
}

extern "C" int32_t RegCloseKey(HKEY hKey) {
    if (hKey == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
    std::lock_guard<std::mutex> guard(g_keysLock);
    // Erasing first means that a second close of the same handle finds nothing and does not delete
    // twice.
    if (g_keys.erase(hKey) == 0) return ERROR_INVALID_HANDLE;
    delete hKey;
    return ERROR_SUCCESS;
}
