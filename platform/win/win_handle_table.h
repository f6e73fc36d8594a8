// The process's handle table, for the platform layers that add kinds of
// kernel objects (files, mappings, events, mutexes). Not for product code: it
// calls the Windows functions in the other win headers.
#ifndef PLATFORM_WIN_HANDLE_TABLE_H
#define PLATFORM_WIN_HANDLE_TABLE_H

#include <stdint.h>

#include <memory>

#include "win/win_handle.h"

namespace tvxwin {

enum class ObjectKind { File, Mapping, Event, Mutex, Process, Thread, ServiceManager, Service, ServiceLock };

// One kernel object as this process sees it. Several handles (and mapped
// views) may share it; it is released when the last of them lets go.
class KernelObject {
public:
    virtual ~KernelObject();
    virtual ObjectKind kind() const = 0;

    // Waiting, for objects that can be waited on. poll() answers at once
    // (WAIT_OBJECT_0, WAIT_ABANDONED or WAIT_TIMEOUT); block() waits until
    // the object is signalled or the monotonic deadline in nanoseconds passes
    // (deadlineNs < 0: no limit). Both return WAIT_FAILED with the last error
    // set for objects that cannot be waited on.
    virtual uint32_t poll();
    virtual uint32_t block(int64_t deadlineNs);
};

// Adds a handle to an object with the granted access mask; null (with
// ERROR_NOT_ENOUGH_MEMORY) when the table cannot grow.
HANDLE insertHandle(std::shared_ptr<KernelObject> object, uint32_t access, bool inherit);

// The object of a handle, or null with ERROR_INVALID_HANDLE; *access receives
// the handle's access mask.
std::shared_ptr<KernelObject> lookupHandle(HANDLE h, uint32_t* access = nullptr);

template <class T>
std::shared_ptr<T> lookupHandleAs(HANDLE h, ObjectKind kind, uint32_t* access = nullptr) {
    auto object = lookupHandle(h, access);
    if (!object) return nullptr;
    if (object->kind() != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<T>(object);
}

// Fails a call of BOOL result: sets the last error and answers FALSE.
inline BOOL failWith(uint32_t error) {
    SetLastError(error);
    return FALSE;
}

// Number of open handles in this process (for tests).
uint32_t openHandleCount();

}  // namespace tvxwin

#endif
