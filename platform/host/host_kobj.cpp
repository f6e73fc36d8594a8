// The host's kernel-object services over the platform's Windows calls.
#include "host/host_kobj.h"

#include <sched.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "host/host_session.h"
#include "win/win_namespace.h"
#include "win/win_process.h"

namespace {

const WIN_SECURITY_DESCRIPTOR kOwnerOnly = {WIN_SECURITY_DESCRIPTOR_MAGIC, 0600};
const WIN_SECURITY_DESCRIPTOR kOwnerAndGroup = {WIN_SECURITY_DESCRIPTOR_MAGIC, 0660};

uint32_t* word(volatile void* latch) { return static_cast<uint32_t*>(const_cast<void*>(latch)); }

// The latch word of the calling process as its holder (host_kobj.h).
constexpr unsigned kPidShift = 8;
constexpr uint32_t kPidMask = (1u << 22) - 1;
constexpr unsigned kStampShift = 30;
constexpr unsigned kStampBits = 2;

uint32_t holderValue() {
    const uint32_t pid = static_cast<uint32_t>(getpid()) & kPidMask;
    const uint64_t stamp = winStartStamp(winCurrentProcessStartTime(), kStampBits);
    return static_cast<uint32_t>(stamp) << kStampShift | pid << kPidShift | 1u;
}

int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// How long a latch wait lasts before the session's cancel ends it: a
// latch is held for short updates, so a release, which waits for it too,
// is not given up for a cancel that merely meets a busy latch.
constexpr int64_t kLatchCancelGraceNs = 200 * 1000000LL;

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace

extern "C" int32_t hostInitSecurityAttributes(int32_t rights, int32_t scope, SECURITY_ATTRIBUTES* sa) {
    if (!sa || (rights & 15) == 0 || (scope != HOST_SCOPE_OWNER && scope != HOST_SCOPE_GROUP))
        return static_cast<int32_t>(ERROR_INVALID_PARAMETER);
    // Whoever may use an object may change it: the instance's objects are
    // all read and written by their users.
    const WIN_SECURITY_DESCRIPTOR* d = scope == HOST_SCOPE_GROUP ? &kOwnerAndGroup : &kOwnerOnly;
    sa->nLength = sizeof(SECURITY_ATTRIBUTES);
    sa->lpSecurityDescriptor = const_cast<WIN_SECURITY_DESCRIPTOR*>(d);
    sa->bInheritHandle = FALSE;
    return 0;
}

extern "C" HANDLE hostCreateFileMapping(HANDLE file, SECURITY_ATTRIBUTES* sa, uint32_t protect,
                                        uint32_t sizeHigh, uint32_t sizeLow, const char* name) {
    return CreateFileMapping(file, sa, protect, sizeHigh, sizeLow, name);
}

extern "C" HANDLE hostOpenFileMapping(uint32_t access, BOOL inherit, const char* name) {
    return OpenFileMapping(access, inherit, name);
}

extern "C" HANDLE hostCreateEvent(SECURITY_ATTRIBUTES* sa, BOOL manualReset, BOOL initialState,
                                  const char* name) {
    return CreateEvent(sa, manualReset, initialState, name);
}

extern "C" HANDLE hostOpenEvent(uint32_t access, BOOL inherit, const char* name) {
    return OpenEvent(access, inherit, name);
}

extern "C" HANDLE hostCreateMutex(SECURITY_ATTRIBUTES* sa, BOOL initialOwner, const char* name) {
    return CreateMutex(sa, initialOwner, name);
}

extern "C" HANDLE hostOpenMutex(uint32_t access, BOOL inherit, const char* name) {
    return OpenMutex(access, inherit, name);
}

extern "C" uint32_t hostLatchExchange(volatile void* latch) {
    uint32_t* w = word(latch);
    uint32_t v = __atomic_load_n(w, __ATOMIC_SEQ_CST);
    for (;;) {
        if ((v & 0xFFu) != 0) return v & 0xFFu;
        // Only byte 0 decides; stale upper bytes (byte 0 cleared by a reset)
        // are overwritten.
        if (__atomic_compare_exchange_n(w, &v, holderValue(), false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
            return 0;
    }
}

extern "C" int32_t hostLatchConflict(volatile void* latch) {
    uint32_t* w = word(latch);
    uint32_t round = 0;
    long pauseNs = 1000;
    int64_t cancellableFrom = 0;
    for (;;) {
        if ((__atomic_load_n(w, __ATOMIC_RELAXED) & 0xFFu) == 0 && hostLatchExchange(latch) == 0) return 0;
        ++round;
        // A holder that ended inside the latch never frees it: after a short
        // spin, and then at intervals, free a dead holder's latch and take it.
        if ((round == 64 || (round > 256 && (round & 15) == 0)) && hostLatchRecover(latch) == 1) continue;
        if (round < 64) {
            cpuRelax();
        } else if (round < 256) {
            sched_yield();
        } else {
            // A latch held for long (its holder was descheduled or stopped):
            // do not burn a processor while waiting.
            timespec ts{0, pauseNs};
            nanosleep(&ts, nullptr);
            if (pauseNs < 1000000) pauseNs *= 2;
            if (cancellableFrom == 0) cancellableFrom = monotonicNs() + kLatchCancelGraceNs;
            if (hostCancelRequested() != 0 && monotonicNs() >= cancellableFrom) return 1;
        }
    }
}

extern "C" void hostLatchRelease(volatile void* latch) {
    __atomic_store_n(word(latch), 0u, __ATOMIC_SEQ_CST);
}

extern "C" int32_t hostLatchRecover(volatile void* latch) {
    uint32_t* w = word(latch);
    uint32_t v = __atomic_load_n(w, __ATOMIC_SEQ_CST);
    if ((v & 0xFFu) == 0) return 0;
    const uint32_t holder = (v >> kPidShift) & kPidMask;
    if (winProcessFate(holder, v >> kStampShift, kStampBits) != WIN_PROCESS_ENDED) return 0;
    return __atomic_compare_exchange_n(w, &v, 0u, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST) ? 1 : 0;
}

extern "C" int32_t hostNamedObjectsRefused(char* text, uint32_t size) {
    const std::string why = tvxwin::namespaceRefusal();
    if (why.empty()) {
        if (text != nullptr && size > 0) text[0] = '\0';
        return 0;
    }
    if (text != nullptr && size > 0) {
        const size_t n = why.size() < size - 1 ? why.size() : size - 1;
        memcpy(text, why.data(), n);
        text[n] = '\0';
    }
    return 1;
}

extern "C" int32_t hostCompareAndExchange(volatile int32_t* target, int32_t exchange, int32_t comparand) {
    int32_t expected = comparand;
    __atomic_compare_exchange_n(const_cast<int32_t*>(target), &expected, exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return expected;
}

extern "C" void hostYield(void) { sched_yield(); }
