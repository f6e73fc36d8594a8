/* The shared-memory holder of an instance (libTVXLM.so). C++ only.
 *
 * A named shared memory or mutex lives only while some process holds it
 * open. The holder is a thread of the instance service that opens such
 * objects on request and keeps them open until asked to let go, so that the
 * lock table and the index caches outlive the processes that made them.
 *
 * Channel, for an instance named I (kernel names add the library prefix):
 *   I.XDQEXT_IS_MUTEX      mutex: one request at a time
 *   I.XDQEXT_IS_EVENT_REQ  event: posted by a requester
 *   I.XDQEXT_IS_EVENT_HLD  event: posted by the holder once it has processed
 *   I.XDQEXT_IS_MEM        2048-byte request block (shmHolderMem)
 *
 * The block carries no result: an answer says that the holder processed the
 * request, not that the hold or release succeeded. Each hold opens a new
 * handle; a name held twice needs two releases. */
#ifndef TEXT_HEADERS_TVXSHMHL_H
#define TEXT_HEADERS_TVXSHMHL_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "tvxsync.h"

#ifndef TVXLM_EXPORT
#define TVXLM_EXPORT __attribute__((visibility("default")))
#endif

/* The request block, little-endian. */
struct shmHolderMem {
    uint32_t magic;     /* TVX_HOLDER_MAGIC once the holder's objects exist */
    uint32_t command;   /* a TvxHolderCommand */
    uint8_t fileMapped; /* nonzero: a memory hold opens the memory file-mapped */
    uint8_t unused[3];
    uint32_t length; /* the name's length plus 21 */
    char name[2032]; /* zero-terminated */
};
static_assert(sizeof(shmHolderMem) == 2048, "holder block size");
static_assert(offsetof(shmHolderMem, command) == 4, "holder block layout");
static_assert(offsetof(shmHolderMem, fileMapped) == 8, "holder block layout");
static_assert(offsetof(shmHolderMem, length) == 12, "holder block layout");
static_assert(offsetof(shmHolderMem, name) == 16, "holder block layout");

#define TVX_HOLDER_MAGIC 810002u

enum TvxHolderCommand {
    TVX_HOLD_MEMORY = 10101,
    TVX_HOLD_MUTEX = 10303,
    TVX_RELEASE_MEMORY = 20202,
    TVX_RELEASE_MUTEX = 20404,
    TVX_HOLDER_STOP = 30505
};

/* The holder's lists: held objects and, in step, their names. */
typedef std::vector<TvxSharedMemory*> TvxHeldMemories;
typedef std::vector<TvxSemaphoreMutex*> TvxHeldMutexes;
typedef std::vector<std::string> TvxHeldNames;

/* The holder thread's body; instanceName is a char* to the instance name,
 * read once when the thread starts. Ends at once when the instance already
 * has a holder. */
TVXLM_EXPORT void runTvxShmHolder(void* instanceName);

/* Carries out one request of the block in the holder: 0 done, 1 refused or
 * failed (a bad block, an unknown command, a name that is not held, an
 * object that could not be opened or closed, or one the holder does not
 * serve). */
TVXLM_EXPORT uint32_t processHolderRequest(shmHolderMem* block, TvxHeldMemories& memories,
                                           TvxHeldNames& memoryNames, TvxHeldMutexes& mutexes,
                                           TvxHeldNames& mutexNames);

/* Whether the instance's request block exists and carries the magic. */
TVXLM_EXPORT bool shmHolderIsUp(const char* instanceName);

/* Delivers the stop command without waiting for the holder: 0 delivered, 1
 * no holder or the channel's mutex not obtained. */
TVXLM_EXPORT uint32_t stopTvxShmHolder(const char* instanceName);

/* The client of an instance's holder; the requests return 0 when the holder
 * answered, 1 otherwise. Nothing is opened until a request is sent. */
class TVXLM_EXPORT TvxShmHoldRequester {
public:
    explicit TvxShmHoldRequester(const char* instanceName);
    ~TvxShmHoldRequester();
    TvxShmHoldRequester(const TvxShmHoldRequester&) = delete;
    TvxShmHoldRequester& operator=(const TvxShmHoldRequester&) = delete;

    /* The flag stays set for later requests of this requester. */
    uint32_t requestMemHold(const char* memoryName, bool fileMapped);
    uint32_t requestMemRelease(const char* memoryName);
    uint32_t requestSemHold(const char* mutexName);
    uint32_t requestSemRelease(const char* mutexName);

    TvxSemaphoreMutex ivMutex;
    TvxSemaphoreEvent ivAnswerEvent;
    TvxSemaphoreEvent ivRequestEvent;
    TvxSharedMemory ivMemory;
    bool ivFileMappedFlag;
    uint32_t ivAnswerWait; /* seconds */
    uint32_t ivBlockCapacity;

private:
    uint32_t request(const char* name, TvxHolderCommand command);
    void closeChannel(bool mutexOwned);
};

#endif
