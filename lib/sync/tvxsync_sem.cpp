// Named events and mutexes.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "host/host_kobj.h"
#include "host/host_trace.h"
#include "tvxsync_common.h"
#include "tvxsync_implement.h"
#include "win/win_kernel.h"

using tvxsync::kPointBase;

namespace {
// A unique name in the manner of the run time's temporary names: the
// directory ($TMPDIR, else "/tmp"), "TVX", the process id and a counter. No
// file is made.
char* temporaryName() {
    // Keeps two calls in one process apart even when they read the same tick. With process id
    // 0x1234, counter 0, low tick bits 0x00AB and no TMPDIR, the buffer holds "/tmp/TVX1234000ab".
    static std::atomic<uint32_t> counter{0};
    const char* dir = getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0') dir = "/tmp";
    int64_t tick = 0;
    QueryPerformanceCounter(&tick);
    char buffer[512];
    const int n = snprintf(buffer, sizeof buffer, "%s/TVX%x%x%04x", dir, static_cast<unsigned>(getpid()),
                           static_cast<unsigned>(counter.fetch_add(1)), static_cast<unsigned>(tick & 0xFFFF));
    // snprintf returns the length it needed, so 512 or more means a cut-off name. Null makes
    // construct() record 0x9004.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return nullptr;
    return tvxsync::copySlashed(buffer);
}
}  // namespace

TvxSemImplement::TvxSemImplement(TvxSemaphore& owner)
    : ivKernelName(nullptr), ivSecurity{}, ivDescriptor{}, ivOwner(owner), ivOwnHandle(nullptr) {}

// Frees the kernel name and leaves ivOwnHandle as it is; closing the kernel object is the work of
// closeHandle().
TvxSemImplement::~TvxSemImplement() { delete[] ivKernelName; }

void TvxSemImplement::fail(uint32_t state, bool system) {
    tvxsync::setFailure(ivOwner.ivErrorState, ivOwner.ivSystemCode, state, system);
}

void TvxSemImplement::trace(uint64_t point, const char* call) {
    if (hostTraceMask() == 0) return;
    // The caller reads the call's last error after the trace.
    const uint32_t code = GetLastError();
    // The offset 0x40 keeps these points apart from those of shared memory, which uses kPointBase
    // + 1 to + 14. CreateEvent, point 4, is reported as kPointBase + 0x44.
    TvxSxmImplement::traceFunction(kPointBase + 0x40 + point, call, static_cast<int32_t>(code));
    SetLastError(code);
}

// Replaces the owner's name and the kernel name together. create() and open() pass the kernel
// name, so a new name takes effect at the next of these calls and leaves a handle already held
// alone.
bool TvxSemImplement::rename(const char* name) {
    const bool named = tvxsync::replaceNames(ivOwner.ivName, ivKernelName, name);
    trace(1, "TvxSxmImplement::newNameExtension()");
    if (!named) fail(0x9004, true);
    return named;
}

// Null asks for a generated name and comes from the default constructors; the constructors that
// take a name turn null away before calling this.
void TvxSemImplement::construct(const char* name) {
    TvxSemaphore& o = ivOwner;
    char* generated = nullptr;
    if (name == nullptr) {
        generated = temporaryName();
        trace(3, "::tmpnam()");
        if (generated == nullptr) return fail(0x9004, true);
        name = generated;
    }
    if (*name == '\0') return fail(0x9002, false);
    const bool named = rename(name);
    // Released before the result is tested, so a failed rename frees it too. For a caller's name
    // the pointer is null and delete[] does nothing.
    delete[] generated;
    if (!named) return;
    const int32_t rc = hostInitSecurityAttributes(15, HOST_SCOPE_GROUP, &ivSecurity);
    if (rc != 0) {
        // The return value is itself the system code, so it is stored here directly, and an
        // earlier code is kept.
        if (o.ivSystemCode == 0) o.ivSystemCode = static_cast<uint32_t>(rc);
        o.ivErrorState = 0x9006;
    }
}

// Yields the handle while the owner's ivHandle still matches it. After setId(7) on a fresh object
// ivHandle is 7 but ivOwnHandle is null, so the result is null and the callers treat the object as
// not open.
HANDLE TvxSemImplement::handle() const {
    if (ivOwnHandle == nullptr || tvxsync::handleValue(ivOwnHandle) != ivOwner.ivHandle) return nullptr;
    return ivOwnHandle;
}

// Returns the new error state instead of storing it; wait() and request() assign it to
// ivErrorState.
uint32_t TvxSemImplement::waitFor(int32_t seconds, uint64_t point) {
    HANDLE h = handle();
    if (h == nullptr) return 0x9001;
    // Zero and negative values wait without limit; 5 becomes 5000 ms.
    const uint32_t ms = seconds < 1 ? INFINITE : static_cast<uint32_t>(seconds) * 1000u;
    const uint32_t rc = WaitForSingleObject(h, ms);
    trace(point, "::WaitForSingleObject()");
    // WAIT_ABANDONED means that a thread ended while it owned the mutex. The wait has still
    // granted ownership to this thread, so it counts as success and needs a release.
    if (rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED) return 0;
    // A time-out and a failed wait alike are no success.
    if (ivOwner.ivSystemCode == 0) ivOwner.ivSystemCode = GetLastError();
    return 0x9007;
}

void TvxSemImplement::closeHandle(uint64_t point) {
    TvxSemaphore& o = ivOwner;
    HANDLE h = handle();
    if (h == nullptr) {
        o.ivErrorState = 0x9001;
    } else {
        CloseHandle(h);
        trace(point, "::CloseHandle()");
    }
    // Cleared on both paths: an id that came from setId() gives 0x9001 and is then forgotten, so
    // that a new id can be set.
    ivOwnHandle = nullptr;
    o.ivHandle = 0;
}

TvxSemaphore::TvxSemaphore() : ivSystemCode(0), ivErrorState(0), ivName(nullptr), ivHandle(0) {
    // Built in storage inside the object, which is why the destructor calls ~TvxSemImplement() by
    // hand and does not use delete.
    new (ivImplement.place()) TvxSemImplement(*this);
}

TvxSemaphore::~TvxSemaphore() {
    delete[] ivName;
    ivImplement->~TvxSemImplement();
}

namespace {
void renameSemaphore(TvxSemaphore& s, const char* name) {
    s.ivErrorState = 0;
    if (s.ivHandle != 0) s.ivErrorState = 0x9002;
    // A null or empty name returns before rename(), so the previous names stay in place.
    if (name == nullptr || *name == '\0') {
        s.ivErrorState = 0x9002;
        return;
    }
    s.ivImplement->rename(name);
}

// Stores a bare number with no kernel handle behind it. Until create() or open() succeeds, waiting
// and closing report 0x9001, and posting, resetting or releasing does nothing.
void setSemaphoreId(TvxSemaphore& s, uint32_t id) {
    s.ivErrorState = 0;
    if (s.ivHandle != 0) {
        s.ivErrorState = 0x9001;
        return;
    }
    s.ivHandle = id;
}

// Takes over the result of a create or open call. The trace restores the last error, so fail()
// still runs with the code of that call. On success both handle fields are set together, as
// handle() needs them to match.
void adopt(TvxSemaphore& s, HANDLE h, uint32_t failure, uint64_t point, const char* call) {
    s.ivImplement->trace(point, call);
    if (h == nullptr) return s.ivImplement->fail(failure, true);
    s.ivImplement->ivOwnHandle = h;
    s.ivHandle = tvxsync::handleValue(h);
}
}  // namespace

// ---- Events

TvxSemaphoreEvent::TvxSemaphoreEvent(const char* name) {
    // Must be caught here, since construct() would take null as a request for a generated name.
    if (name == nullptr) {
        ivErrorState = 0x9002;
        return;
    }
    ivImplement->construct(name);
}

TvxSemaphoreEvent::TvxSemaphoreEvent() { ivImplement->construct(nullptr); }

TvxSemaphoreEvent::~TvxSemaphoreEvent() {
    // This runs before the base destructor, so ivImplement is still alive for close(). On an event
    // that was never opened, close() just sets 0x9001.
    if (ivErrorState == 0) close();
}

void TvxSemaphoreEvent::create() {
    ivErrorState = 0;
    // TRUE and FALSE ask for a manual-reset event that starts unsignalled: once posted it stays
    // signalled for every waiter until reset().
    adopt(*this, hostCreateEvent(&ivImplement->ivSecurity, TRUE, FALSE, ivImplement->ivKernelName), 0x9006, 4,
          "::CreateEvent()");
}

void TvxSemaphoreEvent::open() {
    ivErrorState = 0;
    adopt(*this, hostOpenEvent(EVENT_ALL_ACCESS, FALSE, ivImplement->ivKernelName), 0x9003, 5,
          "::OpenEvent()");
}

void TvxSemaphoreEvent::close() {
    ivErrorState = 0;
    ivImplement->closeHandle(6);
}

void TvxSemaphoreEvent::destroy() { ivErrorState = 0; }

void TvxSemaphoreEvent::setName(const char* name) { renameSemaphore(*this, name); }

void TvxSemaphoreEvent::setId(uint32_t id) { setSemaphoreId(*this, id); }

void TvxSemaphoreEvent::wait(int32_t seconds) {
    ivErrorState = 0;
    ivErrorState = ivImplement->waitFor(seconds, 7);
}

void TvxSemaphoreEvent::post() {
    ivErrorState = 0;
    // Without a handle of its own the object does nothing here and ivErrorState stays 0, whereas
    // wait() reports 0x9001.
    if (HANDLE h = ivImplement->handle()) {
        SetEvent(h);
        ivImplement->trace(8, "::SetEvent()");
    }
}

void TvxSemaphoreEvent::reset() {
    ivErrorState = 0;
    if (HANDLE h = ivImplement->handle()) {
        ResetEvent(h);
        ivImplement->trace(9, "::ResetEvent()");
    }
}

bool TvxSemaphoreEvent::isReset() {
    ivErrorState = 0;
    HANDLE h = ivImplement->handle();
    if (h == nullptr) return true;
    // A zero time-out polls without blocking. On a manual-reset event, as create() makes, the poll
    // does not use up the signal.
    const uint32_t rc = WaitForSingleObject(h, 0);
    ivImplement->trace(10, "::WaitForSingleObject()");
    return rc != WAIT_OBJECT_0;
}

// ---- Mutexes

TvxSemaphoreMutex::TvxSemaphoreMutex(const char* name) {
    if (name == nullptr) {
        ivErrorState = 0x9002;
        return;
    }
    ivImplement->construct(name);
}

TvxSemaphoreMutex::TvxSemaphoreMutex() { ivImplement->construct(nullptr); }

// The kernel mutex stays open (and owned, if it is) until the process ends:
// callers rely on it.
TvxSemaphoreMutex::~TvxSemaphoreMutex() = default;

void TvxSemaphoreMutex::create() {
    ivErrorState = 0;
    // FALSE leaves the new mutex unowned; ownership is taken by request().
    adopt(*this, hostCreateMutex(&ivImplement->ivSecurity, FALSE, ivImplement->ivKernelName), 0x9006, 11,
          "::CreateMutex()");
}

void TvxSemaphoreMutex::open() {
    ivErrorState = 0;
    adopt(*this, hostOpenMutex(MUTEX_ALL_ACCESS, FALSE, ivImplement->ivKernelName), 0x9003, 12,
          "::OpenMutex()");
}

void TvxSemaphoreMutex::close() {
    ivErrorState = 0;
    ivImplement->closeHandle(13);
}

void TvxSemaphoreMutex::destroy() { ivErrorState = 0; }

void TvxSemaphoreMutex::setName(const char* name) { renameSemaphore(*this, name); }

void TvxSemaphoreMutex::setId(uint32_t id) { setSemaphoreId(*this, id); }

// Ownership belongs to the calling thread, and a Win32 mutex counts repeated requests by its
// owner. Each successful request therefore needs its own release() on the same thread.
void TvxSemaphoreMutex::request(int32_t seconds) {
    ivErrorState = 0;
    ivErrorState = ivImplement->waitFor(seconds, 14);
}

void TvxSemaphoreMutex::release() {
    ivErrorState = 0;
    if (HANDLE h = ivImplement->handle()) {
        ReleaseMutex(h);
        ivImplement->trace(15, "::ReleaseMutex()");
    }
}

// Tells whether another thread holds the mutex. If the calling thread owns it already, the probe
// succeeds at once and the answer is false. An object without a handle counts as locked.
bool TvxSemaphoreMutex::isLocked() {
    ivErrorState = 0;
    HANDLE h = ivImplement->handle();
    if (h == nullptr) return true;
    const uint32_t rc = WaitForSingleObject(h, 0);
    ivImplement->trace(16, "::WaitForSingleObject()");
    if (rc != WAIT_OBJECT_0 && rc != WAIT_ABANDONED) return true;
    // The probe took the ownership; give it back.
    ReleaseMutex(h);
    return false;
}
