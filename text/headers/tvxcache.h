/* The shared memory of the index caches in libTVXUTIL.so (C++ only): the
 * lock word of a cached document, the data segments that hold the cached
 * rows, and the cache directory of a partition. Programs outside the system
 * read these segments, so every layout, number and name below is fixed;
 * all are little-endian and keep offsets from the segment's start, never
 * addresses.
 *
 * Constructors report only through the caller's TvxError: test it (and the
 * base object's state) before using the object. */
#ifndef TVXCACHE_H
#define TVXCACHE_H

#include <stddef.h>
#include <stdint.h>

#include "tvxerror.h"
#include "tvxsync.h"

#ifndef TVXUTIL_EXPORT
#define TVXUTIL_EXPORT __attribute__((visibility("default")))
#endif

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the cache segments are little-endian");

/* ---- Lock word of a document entry ------------------------------------- */

/* Operations on the signed 32-bit lock word of one document entry, which
 * lives in shared memory; the class has no state of its own.
 *
 *   bits  0-15  shared holders, 1 to 65534; 0xFFFF: latched
 *   bits 16-19  mode: 0x0 free (word 0), 0x8 held shared, 0xC held shared
 *               while a writer waits, 0x4 granted to a writer that has not
 *               started, 0x2 held by a writer at work
 *   bits 20-31  0
 *
 * Every change is one sequentially consistent compare-and-exchange. A
 * process that changes mode and count together latches the word first
 * (count field 0xFFFF, mode kept); meanwhile only a writer may mark the
 * latched word writer-waiting (0x8FFFF to 0xCFFFF) and a cancel unmark it.
 *
 * Readers never wait: requestShared fails at once while a writer holds, is
 * granted or waits for the word. A writer calls requestExclusive, then
 * waitExclusive, works, then releaseExclusive; cancelExclusive undoes a
 * failed requestExclusive. Writers spin and yield, but never longer than
 * the wait limit: a reader or writer that died holding the word would hold
 * it for ever, and the waiting writer then fails (1), leaving nothing of
 * its own in the word. The same limit bounds the wait for a latch. */
class TVXUTIL_EXPORT TvxCacheLock {
public:
    /* 0 held; 1 refused (a writer holds, is granted or waits, 65534 readers
     * hold, or the latch stayed taken for the wait limit). */
    uint32_t requestShared(volatile int32_t* word);
    /* 0 released (the last reader frees the word or hands it to the writer
     * that waits); 1 when the word is not held shared. */
    uint32_t releaseShared(volatile int32_t* word);
    /* 0 reserved (0x4) or marked writer-waiting (0xC); waits while another
     * writer holds, is granted or waits. 1 for a word no operation makes,
     * or after the wait limit. */
    uint32_t requestExclusive(volatile int32_t* word);
    /* 0 once the word is held (0x2): waits until the readers have left. 1
     * when the word was not requested, or after the wait limit, which
     * withdraws the request. */
    uint32_t waitExclusive(volatile int32_t* word);
    /* 0x20000 becomes 0 (a reader's latch on it is waited out); any other
     * word is left alone. */
    void releaseExclusive(volatile int32_t* word);
    /* 0x40000 becomes 0, 0xC0000 + n becomes 0x80000 + n. */
    void cancelExclusive(volatile int32_t* word);

    /* Nanoseconds of a steady clock. */
    typedef uint64_t (*WaitClock)();
    static const uint32_t cvDefaultWaitLimit = 30000; /* milliseconds */
    /* The wait limit of every lock word of the process, in milliseconds of
     * the wait clock; and that clock (null: the system's steady clock). */
    static void setWaitLimit(uint32_t milliseconds);
    static void setWaitClock(WaitClock clock);
};

/* ---- Data segments ------------------------------------------------------- */

/* The header of a data segment (offset 0). The data area runs from
 * dataStart to shmSize; rows stand one behind the other, each on a multiple
 * of 4, and are never freed: freeOffset only grows. */
struct TvxDataShmHeader {
    uint32_t dataStart;  /* 12 */
    uint32_t shmSize;    /* bytes of the segment, as created */
    uint32_t freeOffset; /* the first free byte; 12 when new */
};
static_assert(sizeof(TvxDataShmHeader) == 12, "data segment header layout");
static_assert(offsetof(TvxDataShmHeader, freeOffset) == 8, "data segment header layout");

class TvxIndexSharedMemory;

/* One data segment of an index cache: named shared memory, file-backed
 * for a persistent cache. Only the index cache segment's class uses it.
 * Writers of one index are serialised by the index's update lock; readers
 * read only rows whose document entry they hold shared. */
class TVXUTIL_EXPORT TvxDataSharedMemory : public TvxSharedMemory {
public:
    /* Unmaps the segment when attached; never destroys it. */
    ~TvxDataSharedMemory() override;

protected:
    friend class TvxIndexSharedMemory;

    /* Creates the segment with a new header. 103 reason 1 when it cannot be
     * created (a size below 12 or above 2^31 - 1 included), 103 reason 2
     * when no mapping resulted. */
    TvxDataSharedMemory(const char* name, uint32_t size, bool fileBacked, TvxError& error);
    /* Attaches the segment that the id string (getIdString) names. 271
     * reason 1 when it cannot be opened, 103 reason 2 when no mapping
     * resulted, 258 reason 1 when the header does not fit the segment (the
     * object then stays unusable). */
    TvxDataSharedMemory(const char* idString, bool fileBacked, TvxError& error);

    uint32_t getOffset(const void* pointer) const;
    unsigned char* getAddress(uint32_t offset) const;
    /* Bytes from freeOffset to the segment's end; 0 at or past the end. */
    uint32_t getRemainingSize() const;
    /* freeOffset rounded up to a multiple of 4, stored, and this object's
     * free position moved there. */
    uint32_t getNextFreeOffset();
    /* The same from this object's free position; the new position. */
    unsigned char* getNextFreePtr();
    /* 1 and no change for a pointer below this object's free position;
     * else it becomes the free position of all processes: 0. */
    uint32_t setFreePtr(unsigned char* pointer);

    TvxDataShmHeader* ivHeader;
    unsigned char* ivFreePtr;
    uint32_t* ivFreeOffset;
    uint32_t ivSegmentSize; /* the bytes this object may touch */
};

/* ---- Cache directory of a partition ------------------------------------- */

/* The header of the cache directory (offset 0). */
struct TvxGlobalShmHeader {
    int32_t magic;      /* 8101 */
    int32_t freeOffset; /* the terminating entry; 12 when the directory is empty */
    uint8_t stopForce;  /* 0 or 1 */
    uint8_t cmdLineOp;  /* 0 or 1 */
    uint8_t reserved[2];
};
static_assert(sizeof(TvxGlobalShmHeader) == 12, "cache directory header layout");
static_assert(offsetof(TvxGlobalShmHeader, stopForce) == 8, "cache directory header layout");

/* The directory of the index caches of one partition: segment
 * "<INSTANCE>.CACHE.<partition, at least 4 digits>" (upper-cased), plain
 * shared memory of 12800 bytes that the instance's shared-memory holder
 * keeps from its creation on.
 *
 * From offset 12 the entries stand one behind the other in insertion order,
 * without gaps, each a TvxGlobalEntry of segment offsets followed by its
 * name ("<database>.<schema>.<index>", zero-terminated), its memory id (the
 * id string of the index cache segment, zero-terminated) and zero to three
 * zero bytes up to the next multiple of 4; 12 zero bytes at freeOffset end
 * the directory, and every byte behind them is zero. An entry's key is its
 * name: key parts whose points join them to the same name name the same
 * entry.
 *
 * Every operation holds the directory's mutex ("<segment name>.LATCH") and
 * reads the free offset from the header, so changes and walks of all
 * processes are serialised. Stored offsets are checked against the free
 * offset and the segment before they are followed: a directory that breaks
 * them is reported with 258 reason 21 and left as it is. */
class TVXUTIL_EXPORT TvxGlobalSharedMemory : public TvxSharedMemory {
public:
    struct TvxGlobalEntry {
        int32_t nameOffset; /* 0 in the terminating entry */
        int32_t memoryIdOffset;
        int32_t nextOffset;
    };

    /* Attaches the directory, creating it when absent and then asking the
     * holder to keep it. The instance name is borrowed. Errors: 105 (no
     * memory for the name), 257 reason 10 (neither opened nor created), 257
     * reason 12 (its mutex cannot be had), 258 reason 20 (an existing
     * segment without the magic or smaller than 12800 bytes) or 21 (a free
     * offset that does not fit): unusable; 257 reason 30 (the holder
     * refused): usable. */
    TvxGlobalSharedMemory(const char* instanceName, int partition, TvxError& error);
    /* Unmaps the segment and closes the mutex; the holder keeps its hold. */
    ~TvxGlobalSharedMemory() override;

    /* The segment name in an array for delete[]; null and 105 without
     * memory. */
    static char* constructGlobalShmName(const char* instanceName, int partition, TvxError& error);
    /* Whether the directory exists (it is opened and closed again). */
    static bool existsGlobalShm(const char* pInstanceName, int partition, TvxError& error);

    /* The operations from here to getIndexMemoryId require a directory
     * that the constructor attached without error 258 and key parts that
     * are not null. Failures of the mutex give 257 reason 12 where an error
     * object is passed, else the answer "no". */
    bool isEmpty();
    /* The memory id of the next entry (a pointer into the segment), null
     * after the last; the call after null starts at the first again. */
    const char* getNextIndexMemoryId();
    bool existsEntry(const char* pDatabaseName, const char* pExternalIndexSchema,
                     const char* pExternalIndexName);
    /* 0 added; 1 with 259 reason 1 (the key exists) or 257 reason 11 (the
     * entry does not fit into the segment), nothing changed. */
    uint32_t insertEntry(const char* pDatabaseName, const char* pExternalIndexSchema,
                         const char* pExternalIndexName, const char* pMemoryId, TvxError& error);
    /* 0 removed, the entries behind it moved down; 1 with 260 reason 1. */
    uint32_t deleteEntry(const char* pDatabaseName, const char* pExternalIndexSchema,
                         const char* pExternalIndexName, TvxError& error);
    /* A pointer into the segment, valid until the entry is deleted; null
     * with 260 reason 1 for a missing key. */
    const char* getIndexMemoryId(const char* pDatabaseName, const char* pExternalIndexSchema,
                                 const char* pExternalIndexName, TvxError& error);

    /* Header bytes 9 and 8: false, and nothing set, while not attached.
     * Neither is ever cleared. */
    bool getCmdLineOpFlag();
    void setCmdLineOpFlag();
    bool getStopForceFlag();
    void setStopForceFlag();

    /* Asks the holder to release the segment; when it answers 0 the object
     * forgets the segment without unmapping it (close first). The holder's
     * answer: 0 or 1. */
    uint32_t destroyAndRelease();

protected:
    TvxGlobalEntry* findEntry(const char* pDatabaseName, const char* pExternalIndexSchema,
                              const char* pExternalIndexName);
    /* The object's free position, advanced by size; the header is not
     * changed. */
    char* allocShm(uint32_t size);

    const char* ivInstanceName;
    int32_t ivNodeNumber;
    char* ivFreePtr;
    TvxGlobalEntry* ivFirstEntry;
    TvxGlobalEntry* ivCurrentEntry;
    uint32_t ivEntrySize;
    uint32_t ivShmSize;
    bool ivCreated;
    TvxSemaphoreMutex ivLatch;

private:
    class Session;
    bool usable() const;
    /* A header flag under the mutex; false, and nothing set, unattached. */
    bool flag(uint8_t TvxGlobalShmHeader::*field);
    void raiseFlag(uint8_t TvxGlobalShmHeader::*field);
};
static_assert(sizeof(TvxGlobalSharedMemory::TvxGlobalEntry) == 12, "cache directory entry layout");

#endif
