// Events on futex words and mutexes on robust process-shared pthread
// mutexes, both in the header of a named object (or in process memory).
//
// Events use no lock of their own, so a process killed while waiting or
// signalling leaves nothing held. A mutex's owner is recorded by a random
// token per thread (thread ids are reused), and the kernel's robust-futex
// list marks a mutex whose owner died, which the next waiter then takes as
// abandoned.
#include "win/win_sync.h"

#include <errno.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <new>

#include "win/win_handle_table.h"
#include "win/win_namespace.h"
#include "win/win_wait.h"

namespace tvxwin {

namespace {

// The top bit is the state and the low 31 bits count the sets. An event with generation 5 that is
// set reads 0x80000006; a reset leaves 0x00000006, so the count still shows that a set took place.
constexpr uint32_t kSignalled = 0x80000000u;
constexpr uint32_t kGeneration = 0x7FFFFFFFu;

// Plain integers, because for a named event this struct is laid over the type area of its header;
// access to the word goes through atom(). manualReset is written only at creation, so it is read
// without atomics.
struct EventArea {
    uint32_t manualReset;
    uint32_t word;  // kSignalled | generation (bumped by every set)
};

// An ownerToken of 0 means that no thread owns the mutex. recursion needs no atomics: after init,
// only the thread that holds the mutex touches it. ownerPid serves the destructor, which has to
// know whether this process is the owner.
struct MutexArea {
    pthread_mutex_t mutex;
    uint64_t ownerToken;
    uint32_t ownerPid;
    uint32_t recursion;
};
// Named objects reach these structs by casting typeArea(), so a struct that outgrew the area would
// overrun it.
static_assert(sizeof(EventArea) <= kTypeAreaSize && sizeof(MutexArea) <= kTypeAreaSize,
              "areas fit the header");

// Splits nanoseconds into whole seconds and the rest: 1500000000 gives 1 s and 500000000 ns. A
// negative deadline means no limit, and callers then leave the result unused.
timespec toTimespec(int64_t ns) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / 1000000000);
    ts.tv_nsec = static_cast<long>(ns % 1000000000);
    return ts;
}

// Shared (not process-private) futex calls: the word may be in memory that
// other processes map.
int futexWait(uint32_t* word, uint32_t expected, int64_t deadlineNs) {
    timespec ts = toTimespec(deadlineNs);
    // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC time, where FUTEX_WAIT takes a relative
    // one, so a caller can repeat the call after a wake-up with the same deadline. The kernel
    // compares the word with expected before it sleeps; a set that slips in after the caller's
    // load gives EAGAIN instead of a lost wake-up.
    long rc = syscall(SYS_futex, word, FUTEX_WAIT_BITSET, expected, deadlineNs < 0 ? nullptr : &ts, nullptr,
                      FUTEX_BITSET_MATCH_ANY);
    return rc == 0 ? 0 : errno;
}

void futexWake(uint32_t* word, int count) {
    syscall(SYS_futex, word, FUTEX_WAKE, count, nullptr, nullptr, 0);
}

int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::atomic_ref<uint32_t> atom(uint32_t& w) { return std::atomic_ref<uint32_t>(w); }

// Handles of several processes may each have an EventObject over one shared EventArea, so all
// state that matters is in the area. For a named event area_ points into entry_, which must be
// held as long as the area is used; an unnamed one has no entry and deletes its area itself.
class EventObject final : public KernelObject {
public:
    EventObject(std::shared_ptr<NamedEntry> entry, EventArea* area, bool ownsArea)
        : entry_(std::move(entry)), area_(area), ownsArea_(ownsArea) {}
    ~EventObject() override {
        if (ownsArea_) delete area_;
    }
    ObjectKind kind() const override { return ObjectKind::Event; }

    // Polling an auto-reset event consumes the signal: of several threads that see the bit, the
    // one whose exchange succeeds gets it. A failed exchange reloads v, and the loop ends with
    // WAIT_TIMEOUT once the bit is gone.
    uint32_t poll() override {
        uint32_t v = atom(area_->word).load();
        while (v & kSignalled) {
            if (manual()) return WAIT_OBJECT_0;
            if (atom(area_->word).compare_exchange_weak(v, v & ~kSignalled)) return WAIT_OBJECT_0;
        }
        return WAIT_TIMEOUT;
    }

    uint32_t block(int64_t deadlineNs) override {
        // start stays fixed for the whole wait while v follows the word. If start is 5, a set and
        // a reset leave 6 with the signal bit clear; the differing generation still lets a
        // manual-reset waiter go.
        const uint32_t start = atom(area_->word).load();
        uint32_t v = start;
        for (;;) {
            if (v & kSignalled) {
                if (manual()) return WAIT_OBJECT_0;
                if (atom(area_->word).compare_exchange_weak(v, v & ~kSignalled)) return WAIT_OBJECT_0;
                // The failed exchange has already put the current word into v, so nothing is
                // loaded again here.
                continue;
            }
            // A manual-reset event set and reset again while we slept still
            // released us.
            if (manual() && (v & kGeneration) != (start & kGeneration)) return WAIT_OBJECT_0;
            int rc = futexWait(&area_->word, v, deadlineNs);
            // One last look at the deadline, so that a set that came together with the time-out is
            // still taken.
            if (rc == ETIMEDOUT) return poll();
            // EAGAIN (the word had changed) and EINTR (a signal handler ran) are no failures; the
            // loop reads the word again and decides anew.
            if (rc != 0 && rc != EAGAIN && rc != EINTR) {
                SetLastError(winErrorFromErrno(rc));
                return WAIT_FAILED;
            }
            v = atom(area_->word).load();
        }
    }

    void set() {
        uint32_t v = atom(area_->word).load();
        // The generation goes up even when the event is already signalled, and wraps from
        // 0x7FFFFFFF to 0 without touching the signal bit.
        while (!atom(area_->word).compare_exchange_weak(v, kSignalled | ((v + 1) & kGeneration))) {
        }
        // The word must change before the wake, or a woken thread would find the old value and
        // sleep again. One waiter is enough for an auto-reset event, since only one can consume
        // the signal; if a poll takes it first, the woken thread goes back to sleep.
        futexWake(&area_->word, manual() ? INT_MAX : 1);
    }

    // Clears the signal bit alone; block() relies on the generation surviving a reset.
    void reset() { atom(area_->word).fetch_and(~kSignalled); }

private:
    bool manual() const { return area_->manualReset != 0; }
    std::shared_ptr<NamedEntry> entry_;
    EventArea* area_;
    bool ownsArea_;
};

uint64_t threadToken() {
    thread_local uint64_t token = [] {
        uint64_t t = 0;
        // Zero is drawn again because it stands for "no owner" in ownerToken. When getrandom
        // fails, clock, process id and a stack address are mixed instead.
        while (t == 0) {
            if (getrandom(&t, sizeof t, 0) != static_cast<ssize_t>(sizeof t)) {
                t = static_cast<uint64_t>(monotonicNs()) ^ (static_cast<uint64_t>(getpid()) << 32) ^
                    reinterpret_cast<uintptr_t>(&t);
            }
        }
        return t;
    }();
    return token;
}

class MutexObject final : public KernelObject {
public:
    MutexObject(std::shared_ptr<NamedEntry> entry, MutexArea* area, bool ownsArea)
        : entry_(std::move(entry)), area_(area), ownsArea_(ownsArea) {}
    ~MutexObject() override {
        // A mutex still owned here is on the owning thread's robust list:
        // its memory must stay mapped.
        const bool ownedHere =
            std::atomic_ref<uint32_t>(area_->ownerPid).load() == static_cast<uint32_t>(getpid());
        // The test is on the process, not the thread, because the last reference may be dropped by
        // a thread other than the owner. The early return also skips pthread_mutex_destroy, which
        // must not be called on a locked mutex.
        if (ownedHere) {
            if (entry_) entry_->keepMappedAfterRelease();
            return;  // an unnamed one is left allocated
        }
        if (ownsArea_) {
            pthread_mutex_destroy(&area_->mutex);
            delete area_;
        }
    }
    ObjectKind kind() const override { return ObjectKind::Mutex; }

    // The type is NORMAL because this class counts recursion itself, through mine() and again().
    // It is static so that it can run on a bare area, before a MutexObject exists.
    static uint32_t init(MutexArea* area) {
        pthread_mutexattr_t attr;
        if (pthread_mutexattr_init(&attr) != 0) return ERROR_NOT_ENOUGH_MEMORY;
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_NORMAL);
        int rc = pthread_mutex_init(&area->mutex, &attr);
        pthread_mutexattr_destroy(&attr);
        area->ownerToken = 0;
        area->ownerPid = 0;
        area->recursion = 0;
        return rc == 0 ? 0 : winErrorFromErrno(rc);
    }

    uint32_t poll() override {
        // This has to come before the pthread call: trylock on a mutex the thread already holds
        // returns EBUSY, which would read as a time-out, and in block() the thread would deadlock
        // on itself.
        if (mine()) return again();
        return locked(pthread_mutex_trylock(&area_->mutex));
    }

    uint32_t block(int64_t deadlineNs) override {
        if (mine()) return again();
        if (deadlineNs < 0) return locked(pthread_mutex_lock(&area_->mutex));
        timespec ts = toTimespec(deadlineNs);
        // The deadline is absolute on the monotonic clock; pthread_mutex_timedlock would measure
        // it against the real-time clock.
        return locked(pthread_mutex_clocklock(&area_->mutex, CLOCK_MONOTONIC, &ts));
    }

    BOOL release() {
        if (!mine()) {
            SetLastError(ERROR_NOT_OWNER);
            return FALSE;
        }
        // After two waits the count is 2: the first release leaves 1 and keeps the mutex, the
        // second reaches 0 and unlocks it. Token and pid are cleared before the unlock, since
        // afterwards they may already be the next owner's.
        if (--area_->recursion == 0) {
            std::atomic_ref<uint64_t>(area_->ownerToken).store(0);
            std::atomic_ref<uint32_t>(area_->ownerPid).store(0);
            pthread_mutex_unlock(&area_->mutex);
        }
        return TRUE;
    }

private:
    // Can be asked without holding the mutex: only the calling thread stores its own token, so
    // changes made by others cannot turn the answer to true.
    bool mine() const { return std::atomic_ref<uint64_t>(area_->ownerToken).load() == threadToken(); }

    // At the limit the wait fails and the count stays as it was, so the levels already held can
    // still be released.
    uint32_t again() {
        if (area_->recursion == 0x7FFFFFFFu) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return WAIT_FAILED;
        }
        ++area_->recursion;
        return WAIT_OBJECT_0;
    }

    uint32_t locked(int rc) {
        uint32_t result = WAIT_OBJECT_0;
        if (rc == EOWNERDEAD) {
            // EOWNERDEAD means the caller now holds the mutex. Without this call, the next unlock
            // would make it permanently unusable (ENOTRECOVERABLE).
            pthread_mutex_consistent(&area_->mutex);
            result = WAIT_ABANDONED;
        } else if (rc == EBUSY || rc == ETIMEDOUT) {
            return WAIT_TIMEOUT;
        } else if (rc != 0) {
            SetLastError(rc == ENOTRECOVERABLE ? ERROR_INVALID_HANDLE : winErrorFromErrno(rc));
            return WAIT_FAILED;
        }
        // Reached only with the mutex held. The count is set, not raised, because a dead owner may
        // have left any value, say 3.
        area_->recursion = 1;
        std::atomic_ref<uint32_t>(area_->ownerPid).store(static_cast<uint32_t>(getpid()));
        std::atomic_ref<uint64_t>(area_->ownerToken).store(threadToken());
        return result;
    }

    std::shared_ptr<NamedEntry> entry_;
    MutexArea* area_;
    bool ownsArea_;
};

HANDLE fail(uint32_t code) {
    SetLastError(code);
    return nullptr;
}

HANDLE publish(std::shared_ptr<KernelObject> object, uint32_t access, bool inherit, bool existed) {
    HANDLE h = insertHandle(std::move(object), access, inherit);
    if (!h) return nullptr;
    // Set after insertHandle and on success too, since the last error is how a caller tells a new
    // object from an existing one.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

}  // namespace

}  // namespace tvxwin

using namespace tvxwin;

extern "C" HANDLE CreateEvent(SECURITY_ATTRIBUTES* security, BOOL manualReset, BOOL initialState,
                              const char* name) {
    const bool inherit = security && security->bInheritHandle;
    if (!name || !*name) {
        auto* area = new (std::nothrow) EventArea{manualReset ? 1u : 0u, initialState ? kSignalled : 0u};
        if (!area) return fail(ERROR_NOT_ENOUGH_MEMORY);
        auto object = std::shared_ptr<EventObject>(new (std::nothrow) EventObject(nullptr, area, true));
        if (!object) {
            // No EventObject exists to delete the area, so it is freed by hand.
            delete area;
            return fail(ERROR_NOT_ENOUGH_MEMORY);
        }
        return publish(object, EVENT_ALL_ACCESS, inherit, false);
    }
    CreateSpec spec;
    spec.type = NamedType::Event;
    spec.mode = winCreationMode(security);
    spec.dataSize = 0;
    // The initial state is written by this callback rather than after createNamed returns, because
    // an event that already exists must keep its state.
    spec.init = [&](NamedEntry& e) -> uint32_t {
        auto* area = static_cast<EventArea*>(e.typeArea());
        area->manualReset = manualReset ? 1u : 0u;
        area->word = initialState ? kSignalled : 0u;
        return 0;
    };
    NamedResult r = createNamed(name, spec);
    if (!r.entry) return fail(r.error);
    auto* area = static_cast<EventArea*>(r.entry->typeArea());
    auto object = std::make_shared<EventObject>(r.entry, area, false);
    return publish(object, EVENT_ALL_ACCESS, inherit, r.existed);
}

extern "C" HANDLE OpenEvent(uint32_t desiredAccess, BOOL inheritHandle, const char* name) {
    NamedResult r = openNamed(name, NamedType::Event, true);
    if (!r.entry) return fail(r.error);
    auto object = std::make_shared<EventObject>(r.entry, static_cast<EventArea*>(r.entry->typeArea()), false);
    return publish(object, desiredAccess, inheritHandle != 0, false);
}

extern "C" BOOL SetEvent(HANDLE event) {
    uint32_t access = 0;
    auto e = lookupHandleAs<EventObject>(event, ObjectKind::Event, &access);
    if (!e) return FALSE;
    // Checks the rights stored with the handle: one opened with SYNCHRONIZE alone lacks bit 0x0002
    // and is refused, while EVENT_ALL_ACCESS includes it.
    if ((access & EVENT_MODIFY_STATE) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    e->set();
    return TRUE;
}

extern "C" BOOL ResetEvent(HANDLE event) {
    uint32_t access = 0;
    auto e = lookupHandleAs<EventObject>(event, ObjectKind::Event, &access);
    if (!e) return FALSE;
    if ((access & EVENT_MODIFY_STATE) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    e->reset();
    return TRUE;
}

extern "C" HANDLE CreateMutex(SECURITY_ATTRIBUTES* security, BOOL initialOwner, const char* name) {
    const bool inherit = security && security->bInheritHandle;
    std::shared_ptr<MutexObject> object;
    bool existed = false;
    if (!name || !*name) {
        auto* area = new (std::nothrow) MutexArea;
        if (!area) return fail(ERROR_NOT_ENOUGH_MEMORY);
        if (uint32_t code = MutexObject::init(area)) {
            delete area;
            return fail(code);
        }
        object = std::shared_ptr<MutexObject>(new (std::nothrow) MutexObject(nullptr, area, true));
        if (!object) {
            pthread_mutex_destroy(&area->mutex);
            delete area;
            return fail(ERROR_NOT_ENOUGH_MEMORY);
        }
    } else {
        CreateSpec spec;
        spec.type = NamedType::Mutex;
        spec.mode = winCreationMode(security);
        spec.init = [](NamedEntry& e) { return MutexObject::init(static_cast<MutexArea*>(e.typeArea())); };
        NamedResult r = createNamed(name, spec);
        if (!r.entry) return fail(r.error);
        existed = r.existed;
        object = std::make_shared<MutexObject>(r.entry, static_cast<MutexArea*>(r.entry->typeArea()), false);
    }
    if (initialOwner && !existed) object->poll();  // a new mutex is free: this takes it
    return publish(object, MUTEX_ALL_ACCESS, inherit, existed);
}

extern "C" HANDLE OpenMutex(uint32_t desiredAccess, BOOL inheritHandle, const char* name) {
    NamedResult r = openNamed(name, NamedType::Mutex, true);
    if (!r.entry) return fail(r.error);
    auto object = std::make_shared<MutexObject>(r.entry, static_cast<MutexArea*>(r.entry->typeArea()), false);
    return publish(object, desiredAccess, inheritHandle != 0, false);
}

extern "C" BOOL ReleaseMutex(HANDLE mutex) {
    auto m = lookupHandleAs<MutexObject>(mutex, ObjectKind::Mutex);
    if (!m) return FALSE;
    // Ownership belongs to the thread, not to the handle: a second handle to the same named mutex
    // can release what was taken through the first.
    return m->release();
}
