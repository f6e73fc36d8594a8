// Helpers shared by the library's objects.
#ifndef LIB_SYNC_TVXSYNC_COMMON_H
#define LIB_SYNC_TVXSYNC_COMMON_H

#include <stdint.h>
#include <string.h>

#include <new>

#include "tvxsync_implement.h"
#include "win/win_handle.h"

namespace tvxsync {

// A copy of name with backslashes turned into slashes; null for no memory.
inline char* copySlashed(const char* name) {
    const size_t n = strlen(name);
    char* out = new (std::nothrow) char[n + 1];
    if (out == nullptr) return nullptr;
    for (size_t i = 0; i <= n; ++i) out[i] = name[i] == '\\' ? '/' : name[i];
    return out;
}

// Replaces an object's name and kernel name; false when memory ran out.
inline bool replaceNames(char*& name, char*& kernelName, const char* newName) {
    delete[] name;
    delete[] kernelName;
    kernelName = nullptr;
    name = copySlashed(newName);
    if (name != nullptr) kernelName = TvxSxmImplement::newNameExtension(name);
    return kernelName != nullptr;
}

// A failure of an object: its state, and the first system code it meets.
inline void setFailure(uint32_t& state, uint32_t& systemCode, uint32_t code, bool system) {
    state = code;
    if (system && systemCode == 0) systemCode = GetLastError();
}

inline uint32_t handleValue(HANDLE h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)); }

// Trace points of the system calls: one per call site.
constexpr uint64_t kPointBase = 0x1B000400;

}  // namespace tvxsync

#endif
