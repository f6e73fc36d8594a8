// Handle table and last error on POSIX.
#include "win/win_handle.h"

#include <errno.h>

#include <mutex>
#include <new>
#include <vector>

#include "win/win_handle_table.h"
#include "win/win_wait.h"

namespace tvxwin {

namespace {

// Maps small handle values to shared kernel objects and keeps a last-error code per thread.
// insertHandle puts an object into a reused or new slot, lookupHandle hands out a shared reference
// to it, and CloseHandle empties the slot and puts its index on the free list. All three work on
// one process-wide table under its mutex. Failures are reported through SetLastError; success
// leaves the previous code in place.
struct Slot {
    std::shared_ptr<KernelObject> object;
    uint32_t access = 0;
    bool inherit = false;
};

// Handle value = (index + 1) * 4, like the kernel's handles: never 0, never
// INVALID_HANDLE_VALUE, always within 32 bits.
struct Table {
    std::mutex lock;
    std::vector<Slot> slots;
    std::vector<uint32_t> freeList;
    // Counts occupied slots separately, because slots never shrinks and its size would include
    // closed ones.
    uint32_t used = 0;
};

Table& table() {
    static Table* t = new Table;  // lives until exit: handles may be closed from atexit code
    return *t;
}

constexpr uint32_t kMaxHandles = 1u << 24;

bool indexOf(HANDLE h, size_t* index) {
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    // The low-bit test also turns away INVALID_HANDLE_VALUE, whose bits are all ones. The largest
    // value accepted is 2^24 * 4, which gives index 2^24 - 1; handle 4 gives index 0.
    if (v == 0 || (v & 3u) != 0 || v > uintptr_t{kMaxHandles} * 4) return false;
    *index = v / 4 - 1;
    return true;
}

}  // namespace

KernelObject::~KernelObject() = default;

uint32_t KernelObject::poll() {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

uint32_t KernelObject::block(int64_t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

HANDLE insertHandle(std::shared_ptr<KernelObject> object, uint32_t access, bool inherit) {
    if (!object) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    uint32_t index;
    try {
        if (!t.freeList.empty()) {
            // The index closed last is reused first: closing handle 8 frees index 1, and the next
            // insert answers 8 again. A stale copy of a closed handle can therefore name a new
            // object.
            index = t.freeList.back();
            t.freeList.pop_back();
        } else {
            if (t.slots.size() >= kMaxHandles) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
            t.slots.emplace_back();
            index = static_cast<uint32_t>(t.slots.size() - 1);
        }
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    t.slots[index].object = std::move(object);
    t.slots[index].access = access;
    t.slots[index].inherit = inherit;
    ++t.used;
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(index + 1) * 4);
}

std::shared_ptr<KernelObject> lookupHandle(HANDLE h, uint32_t* access) {
    size_t index;
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    // An index below the size is not enough: a closed slot stays in the vector with a null object,
    // and that null is what marks it free.
    if (!indexOf(h, &index) || index >= t.slots.size() || !t.slots[index].object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (access) *access = t.slots[index].access;
    // The copy is made under the lock, so the caller's object stays alive even if another thread
    // closes the handle right afterwards.
    return t.slots[index].object;
}

uint32_t openHandleCount() {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.used;
}

}  // namespace tvxwin

namespace {
thread_local uint32_t t_lastError = 0;
}

extern "C" uint32_t GetLastError(void) { return t_lastError; }
extern "C" void SetLastError(uint32_t code) { t_lastError = code; }

extern "C" BOOL CloseHandle(HANDLE h) {
    using namespace tvxwin;
    std::shared_ptr<KernelObject> released;
    {
        size_t index;
        Table& t = table();
        std::lock_guard<std::mutex> guard(t.lock);
        if (!indexOf(h, &index) || index >= t.slots.size() || !t.slots[index].object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Moving the reference out keeps the object's destructor from running under the table's
        // mutex, which is not recursive: a destructor that used the table would deadlock.
        released = std::move(t.slots[index].object);
        t.slots[index] = Slot{};
        t.freeList.push_back(static_cast<uint32_t>(index));
        --t.used;
    }
    // The object's own release (which may take the namespace lock) runs
    // outside the table lock.
    released.reset();
    return TRUE;
}

extern "C" uint32_t winErrorFromErrno(int err) {
    switch (err) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case EACCES:
        case EPERM:
        // Opening a directory as a file for writing gives EISDIR on POSIX; Windows callers expect
        // access denied there.
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EROFS:
            return ERROR_WRITE_PROTECT;
        case EBUSY:
        case ETXTBSY:
            return ERROR_SHARING_VIOLATION;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ETIMEDOUT:
            return ERROR_TIMEOUT;
        default:
            return ERROR_INVALID_PARAMETER;
    }
}

extern "C" uint32_t winCreationMode(const SECURITY_ATTRIBUTES* sa) {
    if (!sa || !sa->lpSecurityDescriptor) return 0600;
    auto* d = static_cast<const WIN_SECURITY_DESCRIPTOR*>(sa->lpSecurityDescriptor);
    if (d->magic != WIN_SECURITY_DESCRIPTOR_MAGIC) return 0600;
    // The owner keeps read and write whatever the descriptor says: 0644 becomes 0640, and 0040
    // becomes 0640 too.
    return (d->mode & 0660) | 0600;
}
