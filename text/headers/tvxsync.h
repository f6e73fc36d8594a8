/* The synchronization library (libTVXSYNC.so): named shared memory, events
 * and mutexes of an instance, the id strings that hand them to other
 * processes, latches on records in shared memory and the procedure memory
 * that carries a command between two processes. C++ only.
 *
 * The objects throw nothing and return no failure codes: each keeps an error
 * state (0 after success) that every operation resets and sets, and the
 * first system error in ivSystemCode. Time-outs are in seconds; below 1
 * waits without limit.
 *
 * Each front (memory, semaphore, latch) does its work in an implementation
 * object held by value at its end. Their classes, and the name and security
 * utility TvxSxmImplement, work with the platform's kernel types and are
 * the library's own (lib/sync/tvxsync_implement.h): a front holds its
 * object in a TvxImplementArea, whose size that header checks. */
#ifndef TEXT_HEADERS_TVXSYNC_H
#define TEXT_HEADERS_TVXSYNC_H

#include <stddef.h>
#include <stdint.h>

#include <new>
#include <string>

#include "tvxerror.h"

#define TVXSYNC_EXPORT __attribute__((visibility("default")))

class TvxShmImplement;
class TvxSemImplement;
class TvxLatchImplement;

/* An implementation object in its front: room for it, and access to it
 * where its class is seen. The front constructs and destroys it. */
template <class Implement, size_t Size>
class TvxImplementArea {
public:
    Implement* operator->() { return std::launder(reinterpret_cast<Implement*>(ivBytes)); }
    const Implement* operator->() const { return std::launder(reinterpret_cast<const Implement*>(ivBytes)); }
    Implement& operator*() { return *operator->(); }
    const Implement& operator*() const { return *operator->(); }
    void* place() { return ivBytes; }
    static constexpr size_t cvSize = Size;

private:
    alignas(8) unsigned char ivBytes[Size];
};

/* ---- Shared memory -------------------------------------------------------- */

enum TvxMemoryType { TVX_SHM_PLAIN = 1, TVX_SHM_MAPPED = 2 };

class TVXSYNC_EXPORT TvxSharedMemory {
public:
    TvxSharedMemory(const char* name, TvxMemoryType type);
    explicit TvxSharedMemory(TvxMemoryType type);
    virtual ~TvxSharedMemory();
    TvxSharedMemory(const TvxSharedMemory&) = delete;
    TvxSharedMemory& operator=(const TvxSharedMemory&) = delete;

    void create(int32_t size);
    void open();
    void close();
    void destroy();
    void setName(const char* name);
    /* The memory key: "M" or "U" and the name; null and 0x8001 when not
     * attached. */
    const char* getIdString();
    /* Bytes of the mapped view (0 when not attached). */
    uint64_t mappedSize() const;

    uint32_t ivSystemCode;
    uint32_t ivErrorState;
    void* ivStartAddress;
    char* ivName;
    uint32_t ivId;
    bool ivFileMapped;
    uint32_t ivSize;
    char* ivIdString;
    TvxImplementArea<TvxShmImplement, 72> ivImplement;

protected:
    void setIdString(const char* key);
    void setId(uint32_t id);
    friend class TvxShmIdentifier;
    friend class TvxShmImplement;
};

/* ---- Events and mutexes --------------------------------------------------- */

class TVXSYNC_EXPORT TvxSemaphore {
public:
    virtual ~TvxSemaphore();
    virtual void create() = 0;
    virtual void destroy() = 0;
    virtual void open() = 0;
    virtual void close() = 0;
    virtual void setName(const char* name) = 0;
    virtual void setId(uint32_t id) = 0;

    uint32_t ivSystemCode;
    uint32_t ivErrorState;
    char* ivName;
    uint32_t ivHandle;
    TvxImplementArea<TvxSemImplement, 64> ivImplement;

    TvxSemaphore(const TvxSemaphore&) = delete;
    TvxSemaphore& operator=(const TvxSemaphore&) = delete;

protected:
    TvxSemaphore();
};

class TVXSYNC_EXPORT TvxSemaphoreEvent : public TvxSemaphore {
public:
    explicit TvxSemaphoreEvent(const char* name);
    TvxSemaphoreEvent();
    ~TvxSemaphoreEvent() override;
    void create() override;
    void destroy() override;
    void open() override;
    void close() override;
    void setName(const char* name) override;
    void setId(uint32_t id) override;
    void wait(int32_t seconds);
    void post();
    void reset();
    bool isReset();
};

class TVXSYNC_EXPORT TvxSemaphoreMutex : public TvxSemaphore {
public:
    explicit TvxSemaphoreMutex(const char* name);
    TvxSemaphoreMutex();
    ~TvxSemaphoreMutex() override;
    void create() override;
    void destroy() override;
    void open() override;
    void close() override;
    void setName(const char* name) override;
    void setId(uint32_t id) override;
    void request(int32_t seconds);
    void release();
    bool isLocked();
};

/* ---- Identifiers and id strings ------------------------------------------- */

class TVXSYNC_EXPORT TvxIpcIdentifier {
public:
    TvxIpcIdentifier();
    virtual ~TvxIpcIdentifier();
    virtual const char* getName() = 0;
    virtual uint32_t getId() = 0;
    virtual int setName(const char* name) = 0;
    virtual int setId(uint32_t id) = 0;
    virtual void setStartAddress(void* address) = 0;

    /* id, name, "XSYHZM", id length, name length; null on failure. */
    const char* getIdString();
    /* 0, or 1 with ivError set. */
    uint32_t setIdString(const char* idString, void* startAddress = nullptr);

    TvxIpcIdentifier(const TvxIpcIdentifier&) = delete;
    TvxIpcIdentifier& operator=(const TvxIpcIdentifier&) = delete;

    char* ivIdString;
    uint32_t ivError;
};

class TVXSYNC_EXPORT TvxShmIdentifier : public TvxIpcIdentifier {
public:
    explicit TvxShmIdentifier(TvxSharedMemory* memory);
    const char* getName() override;
    uint32_t getId() override;
    int setName(const char* name) override;
    int setId(uint32_t id) override;
    void setStartAddress(void* address) override;
    TvxSharedMemory* ivObject;
};

class TVXSYNC_EXPORT TvxSemIdentifier : public TvxIpcIdentifier {
public:
    explicit TvxSemIdentifier(TvxSemaphore* semaphore);
    const char* getName() override;
    uint32_t getId() override;
    int setName(const char* name) override;
    int setId(uint32_t id) override;
    void setStartAddress(void* address) override;
    TvxSemaphore* ivObject;
};

/* ---- Latches -------------------------------------------------------------- */

struct TvxLatchMem {
    uint32_t latchWord;
    uint32_t guardWord;
    uint32_t sharedWord;
    uint32_t readerCount;
};
static_assert(sizeof(TvxLatchMem) == 16, "latch record layout");

class TVXSYNC_EXPORT TvxLatch {
public:
    explicit TvxLatch(TvxLatchMem* latch);
    virtual ~TvxLatch();
    /* Waits until the latch is held (true); the time-out is not used. In a
     * server's session a long wait ends when its statement is to stop
     * (host_kobj.h): false, and the latch is not held. */
    bool requestExclusive(int32_t timeout = 0);
    void releaseExclusive();

    uint32_t ivErrorState;
    TvxLatchMem* ivLatchMem;
    uint32_t* ivGuardWord;
    uint32_t* ivSharedWord;
    uint32_t* ivReaderCount;
    bool ivExclusive;
    TvxImplementArea<TvxLatchImplement, 16> ivImplement;

    TvxLatch(const TvxLatch&) = delete;
    TvxLatch& operator=(const TvxLatch&) = delete;
};

/* ---- Procedure memory ----------------------------------------------------- */

struct TvxProcedureHeader {
    uint32_t binarySize;
    uint32_t characterSize;
    uint32_t errorSize;
    uint32_t binaryLength;
    uint32_t characterLength;
    uint32_t errorLength;
};
static_assert(sizeof(TvxProcedureHeader) == 24, "procedure memory header layout");

class TVXSYNC_EXPORT TvxProcedureMemory {
public:
    TvxProcedureMemory(uint32_t binarySize, uint32_t characterSize, uint32_t errorSize, TvxError& error);
    explicit TvxProcedureMemory(TvxError& error);
    TvxProcedureMemory(const std::string& memoryKey, TvxError& error);
    ~TvxProcedureMemory();
    TvxProcedureMemory(const TvxProcedureMemory&) = delete;
    TvxProcedureMemory& operator=(const TvxProcedureMemory&) = delete;

    uint32_t getMemoryKey(std::string& key, TvxError& error);
    /* Imports the stored error into error (expected empty); failures are
     * placed into it too. */
    uint32_t getErrorInformation(TvxError& error);
    uint32_t getBinaryData(uint32_t& length, const unsigned char*& data, TvxError& error);
    uint32_t getCharacterData(uint32_t& length, const unsigned char*& data, TvxError& error);
    /* Stores error; failures are placed into it as well. */
    uint32_t setErrorInformation(TvxError& error);
    uint32_t setBinaryData(uint32_t length, const unsigned char* data, TvxError& error);
    uint32_t setCharacterData(uint32_t length, const unsigned char* data, TvxError& error);

    TvxProcedureHeader* ivHeader = nullptr;
    uint32_t ivTotalSize = 0;
    unsigned char* ivBinaryPart = nullptr;
    unsigned char* ivCharacterPart = nullptr;
    unsigned char* ivErrorPart = nullptr;
    std::string ivMemoryKey;
    uint32_t ivStepCode = 0;
    uint32_t ivMemoryError = 0;
    uint32_t ivMutexError = 0;
    bool ivCreator;
    TvxSharedMemory ivMemory{TVX_SHM_PLAIN};
    TvxSemaphoreMutex ivMutex;

private:
    void createBlock(uint32_t binarySize, uint32_t characterSize, uint32_t errorSize, uint64_t fid,
                     TvxError& error);
    uint32_t fail(uint64_t fid, uint32_t errorCode, uint32_t reason, TvxError& error);
    /* Step code 1 or 2 for an object in error (or, with needBlock, no
     * block); 0 when both are usable. */
    uint32_t checkObjects(uint64_t fid, bool mutexToo, TvxError& error, bool needBlock = true);
    uint32_t checkHeader();
    bool lock(uint64_t fid, TvxError& error);
    void unlock();
    void giveUp();
    uint32_t setPart(uint64_t fid, unsigned char* part, uint32_t size, uint32_t* lengthField, uint32_t length,
                     const unsigned char* data, TvxError& error);
    uint32_t getPart(uint64_t fid, unsigned char* part, uint32_t* lengthField, uint32_t& length,
                     const unsigned char*& data, TvxError& error);
};

#endif
