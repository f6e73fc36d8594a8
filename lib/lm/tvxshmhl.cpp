// The shared-memory holder: its thread, one request in the holder, and the
// requester that other processes use.
//
// A requester takes the channel's mutex, writes the block, posts the request
// event and waits for the answer event; the holder resets the request event
// before it processes the block, the requester resets the answer event before
// it gives the mutex back, so each request sees only its own answer.
//
// The holder opens only, never creates, and serves only objects of its own
// instance's namespace. A file-mapped memory is held only when its name is a
// regular file of the holder's own account, reached without a symbolic link
// as last component; anything else is answered and ignored.
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <string>

#include "tvxshmhl.h"

namespace {

constexpr int32_t kMutexWait = 10000;  // seconds
constexpr uint32_t kNameOverhead = 21;

std::string channelName(const char* instance, const char* suffix) {
    return std::string(instance) + "." + suffix;
}

// Names that pick a kernel namespace of their own would reach past the
// instance's objects.
bool namesOwnNamespace(const char* name) {
    static const char* const prefixes[] = {"Global\\", "Global/",   "Local\\",
                                           "Local/",   "Session\\", "Session/"};
    for (const char* p : prefixes)
        if (strncmp(name, p, strlen(p)) == 0) return true;
    return false;
}

// The file behind a file-mapped memory: a regular file of this account,
// opened without following a symbolic link.
struct ServedFile {
    int fd = -1;
    struct stat st {};
    explicit ServedFile(const char* path) {
        fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())) {
            close(fd);
            fd = -1;
        }
    }
    ~ServedFile() {
        if (fd >= 0) close(fd);
    }
    ServedFile(const ServedFile&) = delete;
    ServedFile& operator=(const ServedFile&) = delete;
    bool ok() const { return fd >= 0; }
    // The path still names the file that was checked.
    bool unchanged(const char* path) const {
        struct stat now {};
        return lstat(path, &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == st.st_dev &&
               now.st_ino == st.st_ino;
    }
};

uint32_t holdMemory(const char* name, bool fileMapped, TvxHeldMemories& memories, TvxHeldNames& names) {
    auto* memory = new (std::nothrow) TvxSharedMemory(name, fileMapped ? TVX_SHM_MAPPED : TVX_SHM_PLAIN);
    if (memory == nullptr) return 1;
    if (memory->ivErrorState != 0) {
        delete memory;
        return 1;
    }
    if (fileMapped) {
        ServedFile file(memory->ivName);
        if (!file.ok()) {
            delete memory;
            return 1;
        }
        memory->open();
        if (memory->ivErrorState == 0 && !file.unchanged(memory->ivName)) {
            memory->close();
            memory->ivErrorState = 0x8004;
        }
    } else {
        memory->open();
    }
    if (memory->ivErrorState != 0) {
        delete memory;
        return 1;
    }
    names.emplace_back(name);
    memories.push_back(memory);
    return 0;
}

uint32_t holdMutex(const char* name, TvxHeldMutexes& mutexes, TvxHeldNames& names) {
    auto* mutex = new (std::nothrow) TvxSemaphoreMutex(name);
    if (mutex == nullptr) return 1;
    if (mutex->ivErrorState == 0) mutex->open();
    if (mutex->ivErrorState != 0) {
        delete mutex;
        return 1;
    }
    names.emplace_back(name);
    mutexes.push_back(mutex);
    return 0;
}

// Closes the first held object of that name; 0 when it was closed.
template <typename Object>
uint32_t release(const char* name, std::vector<Object*>& objects, TvxHeldNames& names) {
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] != name) continue;
        Object* object = objects[i];
        if (object->ivErrorState != 0) return 1;
        object->close();
        if (object->ivErrorState != 0) return 1;
        delete object;
        objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(i));
        names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
        return 0;
    }
    return 1;
}

// Closes held objects in list order; the first that fails stops the rest,
// which stay held.
template <typename Object>
uint32_t releaseAll(std::vector<Object*>& objects, TvxHeldNames& names) {
    while (!objects.empty()) {
        Object* object = objects.front();
        if (object->ivErrorState != 0) return 1;
        object->close();
        if (object->ivErrorState != 0) return 1;
        delete object;
        objects.erase(objects.begin());
        names.erase(names.begin());
    }
    return 0;
}

template <typename Object>
void forget(std::vector<Object*>& objects) {
    for (Object* object : objects) delete object;
    objects.clear();
}

}  // namespace

uint32_t processHolderRequest(shmHolderMem* block, TvxHeldMemories& memories, TvxHeldNames& memoryNames,
                              TvxHeldMutexes& mutexes, TvxHeldNames& mutexNames) {
    try {
        if (block == nullptr || block->magic != TVX_HOLDER_MAGIC) return 1;
        const size_t n = strnlen(block->name, sizeof block->name);
        if (n == sizeof block->name || block->length != n + kNameOverhead) return 1;
        const char* name = block->name;
        const bool served = !namesOwnNamespace(name);
        switch (block->command) {
            case TVX_HOLD_MEMORY:
                return served ? holdMemory(name, block->fileMapped != 0, memories, memoryNames) : 1;
            case TVX_HOLD_MUTEX:
                return served ? holdMutex(name, mutexes, mutexNames) : 1;
            case TVX_RELEASE_MEMORY:
                return release(name, memories, memoryNames);
            case TVX_RELEASE_MUTEX:
                return release(name, mutexes, mutexNames);
            case TVX_HOLDER_STOP:
                if (releaseAll(memories, memoryNames) != 0) return 1;
                return releaseAll(mutexes, mutexNames);
            default:
                return 1;
        }
    } catch (...) {
        return 1;  // no memory for a list entry: the object is not held
    }
}

void runTvxShmHolder(void* instanceName) {
    if (instanceName == nullptr) return;
    try {
        const char* instance = static_cast<const char*>(instanceName);
        TvxSemaphoreMutex mutex(channelName(instance, "XDQEXT_IS_MUTEX").c_str());
        TvxSemaphoreEvent answer(channelName(instance, "XDQEXT_IS_EVENT_HLD").c_str());
        TvxSemaphoreEvent request(channelName(instance, "XDQEXT_IS_EVENT_REQ").c_str());
        TvxSharedMemory memory(channelName(instance, "XDQEXT_IS_MEM").c_str(), TVX_SHM_PLAIN);
        // The block first: a second holder of the instance stops here, before
        // it could reset the running holder's events under a request.
        if (memory.ivErrorState != 0 || mutex.ivErrorState != 0 || answer.ivErrorState != 0 ||
            request.ivErrorState != 0)
            return;
        memory.create(sizeof(shmHolderMem));
        if (memory.ivErrorState != 0) return;
        mutex.create();
        if (mutex.ivErrorState == 0) {
            answer.create();
            if (answer.ivErrorState == 0) answer.reset();
        }
        if (mutex.ivErrorState == 0 && answer.ivErrorState == 0) {
            request.create();
            if (request.ivErrorState == 0) request.reset();
        }
        if (mutex.ivErrorState != 0 || answer.ivErrorState != 0 || request.ivErrorState != 0) {
            memory.close();
            memory.destroy();
            return;
        }
        auto* block = static_cast<shmHolderMem*>(memory.ivStartAddress);
        block->fileMapped = 0;
        block->magic = TVX_HOLDER_MAGIC;

        TvxHeldMemories memories;
        TvxHeldNames memoryNames;
        TvxHeldMutexes mutexes;
        TvxHeldNames mutexNames;
        for (;;) {
            request.wait(0);
            // A wait that fails would serve the last block again and again.
            if (request.ivErrorState != 0) break;
            request.reset();
            processHolderRequest(block, memories, memoryNames, mutexes, mutexNames);
            const bool stop = block->command == TVX_HOLDER_STOP;
            answer.post();
            if (stop) break;
        }
        // A stopper may still be leaving the channel.
        mutex.request(kMutexWait);
        mutex.release();
        // The block is forgotten, not closed: shmHolderIsUp keeps answering
        // true in this process.
        memory.destroy();
        mutex.destroy();
        answer.destroy();
        request.destroy();
        forget(memories);
        forget(mutexes);
    } catch (...) {
        // No memory for a name: the holder does not run.
    }
}

bool shmHolderIsUp(const char* instanceName) {
    if (instanceName == nullptr) return false;
    try {
        TvxSharedMemory memory(channelName(instanceName, "XDQEXT_IS_MEM").c_str(), TVX_SHM_PLAIN);
        if (memory.ivErrorState != 0) return false;
        memory.open();
        if (memory.ivErrorState != 0) return false;
        const bool up = memory.ivStartAddress != nullptr && memory.mappedSize() >= sizeof(uint32_t) &&
                        *static_cast<const uint32_t*>(memory.ivStartAddress) == TVX_HOLDER_MAGIC;
        memory.close();
        memory.destroy();
        return up;
    } catch (...) {
        return false;
    }
}

uint32_t stopTvxShmHolder(const char* instanceName) {
    if (instanceName == nullptr) return 1;
    try {
        TvxSemaphoreMutex mutex(channelName(instanceName, "XDQEXT_IS_MUTEX").c_str());
        TvxSemaphoreEvent request(channelName(instanceName, "XDQEXT_IS_EVENT_REQ").c_str());
        TvxSharedMemory memory(channelName(instanceName, "XDQEXT_IS_MEM").c_str(), TVX_SHM_PLAIN);
        if (mutex.ivErrorState == 0) mutex.open();
        if (request.ivErrorState == 0) request.open();
        if (memory.ivErrorState == 0) memory.open();
        auto closeAll = [&]() {
            if (mutex.ivHandle != 0) mutex.close();
            if (request.ivHandle != 0) request.close();
            if (memory.ivStartAddress != nullptr) memory.close();
        };
        if (mutex.ivErrorState != 0 || request.ivErrorState != 0 || memory.ivErrorState != 0) {
            closeAll();
            return 1;
        }
        mutex.request(kMutexWait);
        if (mutex.ivErrorState != 0) {
            closeAll();
            return 1;
        }
        auto* block = static_cast<shmHolderMem*>(memory.ivStartAddress);
        if (block == nullptr || memory.mappedSize() < sizeof(shmHolderMem) ||
            block->magic != TVX_HOLDER_MAGIC) {
            mutex.release();
            closeAll();
            return 1;
        }
        block->command = TVX_HOLDER_STOP;
        block->name[0] = '\0';
        block->length = kNameOverhead;
        mutex.release();
        mutex.close();
        memory.close();
        request.post();
        request.close();
        return 0;
    } catch (...) {
        return 1;
    }
}

// ---- Requester

TvxShmHoldRequester::TvxShmHoldRequester(const char* instanceName)
    : ivMutex("dummyName"),
      ivAnswerEvent("dummyName"),
      ivRequestEvent("dummyName"),
      ivMemory("dummyName", TVX_SHM_PLAIN),
      ivFileMappedFlag(false),
      ivAnswerWait(10000),
      ivBlockCapacity(sizeof(shmHolderMem)) {
    if (instanceName == nullptr) return;  // every request then fails to open
    try {
        ivMutex.setName(channelName(instanceName, "XDQEXT_IS_MUTEX").c_str());
        ivAnswerEvent.setName(channelName(instanceName, "XDQEXT_IS_EVENT_HLD").c_str());
        ivRequestEvent.setName(channelName(instanceName, "XDQEXT_IS_EVENT_REQ").c_str());
        ivMemory.setName(channelName(instanceName, "XDQEXT_IS_MEM").c_str());
    } catch (...) {
        // No memory for a name: the placeholders stay and name nothing.
    }
}

TvxShmHoldRequester::~TvxShmHoldRequester() {
    ivMemory.destroy();
    ivMutex.destroy();
    ivAnswerEvent.destroy();
    ivRequestEvent.destroy();
}

uint32_t TvxShmHoldRequester::requestMemHold(const char* memoryName, bool fileMapped) {
    ivFileMappedFlag = fileMapped;
    return request(memoryName, TVX_HOLD_MEMORY);
}

uint32_t TvxShmHoldRequester::requestMemRelease(const char* memoryName) {
    return request(memoryName, TVX_RELEASE_MEMORY);
}

uint32_t TvxShmHoldRequester::requestSemHold(const char* mutexName) {
    return request(mutexName, TVX_HOLD_MUTEX);
}

uint32_t TvxShmHoldRequester::requestSemRelease(const char* mutexName) {
    return request(mutexName, TVX_RELEASE_MUTEX);
}

void TvxShmHoldRequester::closeChannel(bool mutexOwned) {
    if (mutexOwned) ivMutex.release();
    if (ivAnswerEvent.ivHandle != 0) ivAnswerEvent.close();
    if (ivRequestEvent.ivHandle != 0) ivRequestEvent.close();
    if (ivMemory.ivStartAddress != nullptr) ivMemory.close();
    if (ivMutex.ivHandle != 0) ivMutex.close();
}

uint32_t TvxShmHoldRequester::request(const char* name, TvxHolderCommand command) {
    if (name == nullptr) return 1;
    // Without a holder the first open fails; names that could not be set
    // at construction stay the placeholder, which names nothing.
    ivMutex.open();
    if (ivMutex.ivErrorState == 0) ivAnswerEvent.open();
    if (ivMutex.ivErrorState == 0 && ivAnswerEvent.ivErrorState == 0) ivRequestEvent.open();
    if (ivMutex.ivErrorState == 0 && ivAnswerEvent.ivErrorState == 0 && ivRequestEvent.ivErrorState == 0)
        ivMemory.open();
    if (ivMutex.ivErrorState != 0 || ivAnswerEvent.ivErrorState != 0 || ivRequestEvent.ivErrorState != 0 ||
        ivMemory.ivErrorState != 0) {
        closeChannel(false);
        return 1;
    }
    ivMutex.request(kMutexWait);
    if (ivMutex.ivErrorState != 0) {
        closeChannel(false);
        return 1;
    }
    auto* block = static_cast<shmHolderMem*>(ivMemory.ivStartAddress);
    if (block == nullptr || ivMemory.mappedSize() < sizeof(shmHolderMem) ||
        block->magic != TVX_HOLDER_MAGIC) {
        closeChannel(true);
        return 1;
    }
    const uint64_t length = uint64_t{strlen(name)} + kNameOverhead;
    const uint32_t capacity = ivBlockCapacity < sizeof(shmHolderMem) ? ivBlockCapacity : sizeof(shmHolderMem);
    if (length > capacity) {
        closeChannel(true);
        return 1;
    }
    block->command = static_cast<uint32_t>(command);
    block->fileMapped = ivFileMappedFlag ? 1 : 0;
    block->length = static_cast<uint32_t>(length);
    memcpy(block->name, name, length - kNameOverhead + 1);
    // An answer left over from a requester that gave up waiting is not
    // this request's.
    ivAnswerEvent.reset();
    ivRequestEvent.post();
    const int32_t wait = ivAnswerWait > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ivAnswerWait);
    ivAnswerEvent.wait(wait);
    if (ivAnswerEvent.ivErrorState != 0) {
        closeChannel(true);
        return 1;
    }
    ivAnswerEvent.reset();
    closeChannel(true);
    return 0;
}
