// The implementation objects behind the library's fronts and the name and
// security utility they share. They work with the platform's kernel types
// (handles, security attributes), which the fronts' callers never see: a
// front holds its object in a TvxImplementArea (tvxsync.h), checked below
// to fit, constructs it first and destroys it last. An object reads and
// writes its owner's fields.
#ifndef LIB_SYNC_TVXSYNC_IMPLEMENT_H
#define LIB_SYNC_TVXSYNC_IMPLEMENT_H

#include <stdint.h>

#include "tvxsync.h"
#include "win/win_handle.h"

/* ---- Names, security, trace ---------------------------------------------- */

class TVXSYNC_EXPORT TvxSxmImplement {
public:
    TvxSxmImplement() = delete;
    /* The prefix followed by name, owned by the caller (delete[]); null for
     * a null name or no memory. */
    static char* newNameExtension(const char* name);
    /* Fills sa (its descriptor pointer designates a WIN_SECURITY_DESCRIPTOR)
     * with owner-and-group attributes; false for a null record or buffer. */
    static bool getGlobalSecurity(SECURITY_ATTRIBUTES* sa);

    static const char* cvObjectNamePrefix;

    /* Test seam: decides the prefix again as on a system that does (or
     * does not) need it. */
    static void testDecidePrefix(bool versionAnswer);

protected:
    static void traceFunction(uint64_t point, const char* call, int32_t code);
    friend class TvxShmImplement;
    friend class TvxSemImplement;
    friend class TvxSharedMemory;
    friend class TvxSemaphore;
    friend class TvxSemaphoreEvent;
    friend class TvxSemaphoreMutex;
    friend class TvxLatch;
    friend class TvxLatchImplement;

private:
    static bool hasObjectNameGlobalPrefix();
    static bool decidePrefix(bool (*versionCheck)(uint32_t which));
};

/* ---- Shared memory -------------------------------------------------------- */

class TVXSYNC_EXPORT TvxShmImplement {
public:
    explicit TvxShmImplement(TvxSharedMemory& owner);
    virtual ~TvxShmImplement();
    TvxShmImplement(const TvxShmImplement&) = delete;
    TvxShmImplement& operator=(const TvxShmImplement&) = delete;

    char* ivKernelName;
    SECURITY_ATTRIBUTES ivSecurity;
    WIN_SECURITY_DESCRIPTOR ivDescriptor;
    TvxSharedMemory& ivOwner;
    /* The mapping handle of this process behind ivId (ivId may be a value
     * set by setId) and the view's size. */
    HANDLE ivMapping;
    uint64_t ivMappedSize;

    void create(int32_t size);
    void open();
    void close();
    void destroy();
    bool rename(const char* name);
    void fail(uint32_t state, bool system);
    void trace(uint64_t point, const char* call);
};

/* ---- Events and mutexes --------------------------------------------------- */

class TVXSYNC_EXPORT TvxSemImplement {
public:
    explicit TvxSemImplement(TvxSemaphore& owner);
    virtual ~TvxSemImplement();
    TvxSemImplement(const TvxSemImplement&) = delete;
    TvxSemImplement& operator=(const TvxSemImplement&) = delete;

    char* ivKernelName;
    SECURITY_ATTRIBUTES ivSecurity;
    WIN_SECURITY_DESCRIPTOR ivDescriptor;
    TvxSemaphore& ivOwner;
    /* The handle this process created or opened (ivHandle may be another
     * process's value set by setId, which is never used here). */
    HANDLE ivOwnHandle;

    void construct(const char* name);
    bool rename(const char* name);
    void fail(uint32_t state, bool system);
    void trace(uint64_t point, const char* call);
    /* The handle to use, or null when the object holds none of its own. */
    HANDLE handle() const;
    /* 0 signalled or abandoned, 0x9007 timed out, else the failure. */
    uint32_t waitFor(int32_t seconds, uint64_t point);
    void closeHandle(uint64_t point);
};

/* ---- Latches -------------------------------------------------------------- */

class TVXSYNC_EXPORT TvxLatchImplement {
public:
    explicit TvxLatchImplement(TvxLatch& owner) : ivOwner(owner) {}
    virtual ~TvxLatchImplement();
    bool requestExclusive();
    void releaseExclusive();
    TvxLatch& ivOwner;
};

/* ---- The fronts' room ----------------------------------------------------- */

template <class Implement, class Area>
constexpr bool tvxsyncFits() {
    return sizeof(Implement) <= Area::cvSize && alignof(Implement) <= 8;
}
static_assert(tvxsyncFits<TvxShmImplement, decltype(TvxSharedMemory::ivImplement)>(),
              "TvxSharedMemory's implementation area");
static_assert(tvxsyncFits<TvxSemImplement, decltype(TvxSemaphore::ivImplement)>(),
              "TvxSemaphore's implementation area");
static_assert(tvxsyncFits<TvxLatchImplement, decltype(TvxLatch::ivImplement)>(),
              "TvxLatch's implementation area");

#endif
