// The cache directory of a partition: 12800 bytes of plain shared memory.
//
//   0   magic         8101
//   4   freeOffset    the terminating entry; a multiple of 4 in [12, 12788]
//   8   stop-force flag, 9 command-line-operation flag, 10-11 zero
//   12  entries: nameOffset, memoryIdOffset, nextOffset (each a segment
//       offset), then name\0, memory id\0, zero bytes up to nextOffset
//   freeOffset: 12 zero bytes, and zeros up to 12800
//
// Rules kept by every change, all under the directory's mutex:
// - the entries are contiguous: the first at 12, each nextOffset where the
//   next one (or the terminating entry) begins;
// - inserts append at freeOffset and only when the entry, its texts and the
//   new terminating entry fit; deletes move everything behind the entry
//   down by its span, lower the moved offsets by it and zero the freed tail;
// - the header's freeOffset is written last.
// Before anything is read, the header and every entry are checked against
// these rules (offsets inside [12, freeOffset), texts ending before
// freeOffset, each nextOffset behind its entry's record): a segment that
// breaks them is reported, never followed.
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>

#include "tvxcache.h"
#include "tvxshmhl.h"
#include "zol_assert.h"

namespace {

constexpr uint64_t kProbeConstruct = 0x1B000610;
constexpr uint64_t kProbeName = 0x1B000611;
constexpr uint64_t kProbeInsert = 0x1B000613;
constexpr uint64_t kProbeDelete = 0x1B000614;
constexpr uint64_t kProbeMemoryId = 0x1B000615;
const char kModule[] = "tvxglobalshm.cpp";

// Written once, by the process that creates the segment, and compared by each constructor that
// opens an existing one.
constexpr int32_t kMagic = 8101;
constexpr int32_t kFirst = 12;  // the first entry, behind the header
// An entry's three 4-byte offsets. The terminating entry has the same size, so this is also the
// room kept free behind freeOffset.
constexpr int32_t kEntry = 12;
constexpr int32_t kSize = 12800;
// sizeof counts the terminating zero, so a buffer of strlen(name) + sizeof kLatchSuffix holds the
// joined name and its end.
const char kLatchSuffix[] = ".LATCH";

using Entry = TvxGlobalSharedMemory::TvxGlobalEntry;

void fail(TvxError& error, int code, uint64_t probe, uint64_t reason, bool log) {
    error.setTvxError(code, probe, reason);
    error.trace(log);
}

void failWithStatus(TvxError& error, int code, uint64_t probe, uint64_t reason, uint32_t status) {
    error.setTvxError(code, probe, reason);
    error.addTrace(static_cast<int32_t>(status));
    error.trace(false);
}

TvxGlobalShmHeader* headerOf(void* base) { return static_cast<TvxGlobalShmHeader*>(base); }

Entry* entryAt(char* base, int32_t offset) { return reinterpret_cast<Entry*>(base + offset); }

// The header's free offset when it can be one; -1 otherwise.
int32_t freeOffsetOf(char* base) {
    // The upper limit leaves room for the 12-byte terminating entry: 12800 - 12 = 12788. The value
    // comes from shared memory, so it is read once into a local and the checks and the result use
    // the same number.
    const int32_t end = headerOf(base)->freeOffset;
    return end >= kFirst && end <= kSize - kEntry && end % 4 == 0 ? end : -1;
}

// True when offset lies in [from, end) and a zero byte follows before end. The range test runs
// first, so a negative offset never reaches memchr, and later string functions on this text stop
// inside the used part.
bool textBelow(const char* base, int32_t offset, int32_t from, int32_t end) {
    return offset >= from && offset < end &&
           memchr(base + offset, 0, static_cast<size_t>(end - offset)) != nullptr;
}

// Every entry from 12 to the terminating entry at end keeps the rules.
bool wellFormed(char* base, int32_t end) {
    // Terminates on damaged data too, because an accepted nextOffset is at least 12 past its
    // entry. An empty directory has end 12, so the loop body does not run and the result is true.
    for (int32_t at = kFirst; at < end;) {
        // Tested before the entry is touched: its three offsets must lie wholly below end.
        if (at > end - kEntry) return false;
        const Entry* e = entryAt(base, at);
        const int32_t texts = at + kEntry;
        if (!textBelow(base, e->nameOffset, texts, end) || !textBelow(base, e->memoryIdOffset, texts, end) ||
            e->nextOffset < texts || e->nextOffset > end || e->nextOffset % 4 != 0)
            return false;
        // A nextOffset equal to end is accepted above and finishes the walk here, which is how the
        // last entry looks.
        at = e->nextOffset;
    }
    return true;
}

// The stored name is "<database>.<schema>.<index>", to the letter. Only
// keys whose schema and index name hold no point are stored: their names
// are read back from the right, so two keys never share one.
bool nameIs(const char* stored, const char* database, const char* schema, const char* index) {
    // Compares piece by piece without building the joined name. p moves on only after a match, and
    // strncmp stops at the stored terminator, so a stored name shorter than the key is not read
    // past its end.
    const char* p = stored;
    auto part = [&p](const char* text) {
        const size_t n = strlen(text);
        if (strncmp(p, text, n) != 0) return false;
        p += n;
        return true;
    };
    auto point = [&p]() { return *p == '.' ? (++p, true) : false; };
    // The order of the && chain is the order of the name, since each call consumes what it
    // matched. The last test rejects a longer stored name: "DB.S.IX" does not match index "I".
    return part(database) && point() && part(schema) && point() && part(index) && *p == '\0';
}

// The offset of the entry with that key in a well-formed directory; 0 when
// there is none.
int32_t find(char* base, int32_t end, const char* database, const char* schema, const char* index) {
    // A key with a point in schema or index could spell another key's name: database "A", schema
    // "B.S", index "I" gives "A.B.S.I", as does database "A.B", schema "S", index "I". Such a key
    // counts as not found, and the null error keeps the refusal silent.
    if (!TvxGlobalSharedMemory::keyFits(schema, index, nullptr)) return 0;
    for (int32_t at = kFirst; at < end; at = entryAt(base, at)->nextOffset)
        if (nameIs(base + entryAt(base, at)->nameOffset, database, schema, index)) return at;
    // 0 can stand for "none" because the first entry begins at 12.
    return 0;
}

// Tells whether offset is the start of an entry. The terminating entry at end does not count as
// one. Needs a directory that passed wellFormed, as it follows nextOffset without checks of its
// own.
bool onChain(char* base, int32_t end, int32_t offset) {
    for (int32_t at = kFirst; at < end; at = entryAt(base, at)->nextOffset)
        if (at == offset) return true;
    return false;
}

}  // namespace

// One operation on an attached directory: holds the directory's mutex and,
// when asked to, checks the header and every entry first. A failure is
// recorded in the error object when one is given.
class TvxGlobalSharedMemory::Session {
public:
    // With check set, checked() must be asked before end() or the entries are used. The error
    // object may be null, as in the queries that answer just false or null; the mutex is then
    // still taken and the checks still run.
    Session(TvxGlobalSharedMemory& directory, bool check, TvxError* error = nullptr, uint64_t probe = 0)
        : ivDirectory(directory), ivBase(static_cast<char*>(directory.ivStartAddress)) {
        directory.ivLatch.request(0);
        // Remembered so that the destructor releases the mutex only if this request got it.
        ivHeld = directory.ivLatch.ivErrorState == 0;
        if (!ivHeld) {
            if (error != nullptr) failWithStatus(*error, 257, probe, 12, directory.ivLatch.ivErrorState);
            return;
        }
        if (!check) return;
        ivEnd = freeOffsetOf(ivBase);
        if (ivEnd < 0 || !wellFormed(ivBase, ivEnd)) {
            // Both failures end in -1, so a plausible free offset with broken entries behind it is
            // not handed out through end().
            ivEnd = -1;
            if (error != nullptr) fail(*error, 258, probe, 21, true);
            return;
        }
        // Another process may have inserted or deleted since this object last looked, so its own
        // free position is taken again from the header.
        directory.ivFreePtr = ivBase + ivEnd;
    }
    // Runs on each way out of the calling method, including the early returns after an error, so
    // callers need no release of their own.
    ~Session() {
        if (ivHeld) ivDirectory.ivLatch.release();
    }
    // A copy would release the same mutex a second time.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Enough for the two flags, which sit at fixed places in the header and do not depend on the
    // entries.
    bool held() const { return ivHeld; }
    // The directory passed the checks: end() is its free offset.
    bool checked() const { return ivHeld && ivEnd >= 0; }
    int32_t end() const { return ivEnd; }
    char* base() const { return ivBase; }

private:
    TvxGlobalSharedMemory& ivDirectory;
    char* ivBase;
    bool ivHeld = false;
    int32_t ivEnd = -1;
};

// The base class and the latch start with a placeholder name and get the real ones before anything
// is created or opened. ivFirstEntry is set only after the header is accepted, and usable() relies
// on that: after an earlier return the entry methods assert instead of reading the segment.
TvxGlobalSharedMemory::TvxGlobalSharedMemory(const char* instanceName, int partition, TvxError& error)
    : TvxSharedMemory("dummyName", TVX_SHM_PLAIN),
      ivInstanceName(instanceName),
      ivNodeNumber(partition),
      ivFreePtr(nullptr),
      ivFirstEntry(nullptr),
      ivCurrentEntry(nullptr),
      ivEntrySize(kEntry),
      ivShmSize(kSize),
      ivCreated(false),
      ivLatch("dummyName") {
    char* name = constructGlobalShmName(instanceName, partition, error);
    if (name == nullptr) return;
    setName(name);
    char* latchName = new (std::nothrow) char[strlen(name) + sizeof kLatchSuffix];
    if (latchName != nullptr) {
        strcpy(latchName, name);
        strcat(latchName, kLatchSuffix);
        ivLatch.setName(latchName);
    }
    delete[] name;
    // One error covers a failed allocation and a name refused by either object. latchName may be
    // null here, which delete[] accepts.
    if (latchName == nullptr || ivErrorState != 0 || ivLatch.ivErrorState != 0) {
        delete[] latchName;
        fail(error, 105, kProbeConstruct, 2, true);
        return;
    }
    delete[] latchName;

    // Opening and creating under the mutex: nobody reads a segment that its
    // creator has not yet given its header.
    ivLatch.create();
    if (ivLatch.ivErrorState == 0) ivLatch.request(0);
    if (ivLatch.ivErrorState != 0) {
        failWithStatus(error, 257, kProbeConstruct, 12, ivLatch.ivErrorState);
        return;
    }
    // Whoever gets the mutex first finds nothing to open and creates the segment; later ones open
    // it. Any failure to open leads to the attempt to create.
    open();
    if (ivErrorState != 0) {
        create(kSize);
        if (ivErrorState != 0) {
            // No Session guards the constructor, so each return between request and the release
            // below has to give the mutex back by itself.
            ivLatch.release();
            failWithStatus(error, 257, kProbeConstruct, 10, ivErrorState);
            return;
        }
        ivCreated = true;
    }
    char* base = static_cast<char*>(ivStartAddress);
    TvxGlobalShmHeader* header = headerOf(base);
    if (ivCreated) {
        header->magic = kMagic;
        header->freeOffset = kFirst;
        header->stopForce = 0;
        header->cmdLineOp = 0;
    } else if (mappedSize() < static_cast<uint64_t>(kSize) || header->magic != kMagic) {
        ivLatch.release();
        fail(error, 258, kProbeConstruct, 20, true);
        return;
    } else if (freeOffsetOf(base) < 0) {
        ivLatch.release();
        fail(error, 258, kProbeConstruct, 21, true);
        return;
    }
    ivFreePtr = base + header->freeOffset;
    ivFirstEntry = entryAt(base, kFirst);
    ivLatch.release();

    // Only the creator asks the holder to keep the segment, and does so after the mutex is
    // released. A refusal is reported in error, but the object stays attached and usable.
    if (ivCreated) {
        TvxShmHoldRequester holder(ivInstanceName);
        if (holder.requestMemHold(ivName, ivFileMapped) != 0) fail(error, 257, kProbeConstruct, 30, false);
    }
}

// Detaches this process without destroying the segment; destroyAndRelease does that. The tests
// cover objects whose constructor returned before the segment or the latch was there.
TvxGlobalSharedMemory::~TvxGlobalSharedMemory() {
    if (ivStartAddress != nullptr) close();
    if (ivLatch.ivHandle != 0) ivLatch.close();
}

// Instance "inst1" and partition 3 give "INST1.CACHE.0003"; the number is padded to four digits
// and grows beyond them when needed. The caller owns the result and frees it with delete[]; null
// means that error has been set.
char* TvxGlobalSharedMemory::constructGlobalShmName(const char* instanceName, int partition,
                                                    TvxError& error) {
    if (instanceName == nullptr) zol__assert("instanceName != NULL", kModule, __LINE__);
    char number[16];
    snprintf(number, sizeof number, "%4.4u", static_cast<unsigned>(partition));
    static const char kInfix[] = ".cache.";
    const size_t length = strlen(instanceName) + strlen(kInfix) + strlen(number);
    char* name = new (std::nothrow) char[length + 1];
    if (name == nullptr) {
        fail(error, 105, kProbeName, 1, true);
        return nullptr;
    }
    snprintf(name, length + 1, "%s%s%s", instanceName, kInfix, number);
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, which a plain char above 127 can be.
    for (char* p = name; *p != '\0'; ++p) *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    return name;
}

// Answers by attaching and detaching again, without the mutex or a look at the header. A segment
// that cannot be opened is simply false; error is set only when the name cannot be built.
bool TvxGlobalSharedMemory::existsGlobalShm(const char* pInstanceName, int partition, TvxError& error) {
    char* name = constructGlobalShmName(pInstanceName, partition, error);
    if (name == nullptr) return false;
    TvxSharedMemory memory(name, TVX_SHM_PLAIN);
    delete[] name;
    if (memory.ivErrorState != 0) return false;
    memory.open();
    if (memory.ivErrorState != 0) return false;
    memory.close();
    return true;
}

// Points in the database name are allowed, since the last two points of the stored name still
// separate schema and index. With a null error the answer comes without a message.
bool TvxGlobalSharedMemory::keyFits(const char* pExternalIndexSchema, const char* pExternalIndexName,
                                    TvxError* error) {
    if (strchr(pExternalIndexSchema, '.') == nullptr && strchr(pExternalIndexName, '.') == nullptr)
        return true;
    if (error != nullptr) {
        error->setTvxError(360, kProbeInsert, 2);
        error->addMsgParameter(std::string("The text index \"") + pExternalIndexSchema + "\".\"" +
                               pExternalIndexName +
                               "\" cannot have a cache: the cache directory joins the database, the schema "
                               "and the index name with points, so neither the schema nor the index name "
                               "may hold one.");
        error->trace(false);
    }
    return false;
}

bool TvxGlobalSharedMemory::usable() const { return ivStartAddress != nullptr && ivFirstEntry != nullptr; }

// False also when the mutex cannot be had or the directory fails its checks, so false alone does
// not prove that there is an entry.
bool TvxGlobalSharedMemory::isEmpty() {
    if (!usable()) zol__assert("attached directory", kModule, __LINE__);
    Session session(*this, true);
    return session.checked() && session.end() == kFirst;
}

// Walks the directory one entry per call, with ivCurrentEntry on the entry returned last and null
// before the first. With two entries, the calls give the first id, the second id, null, and then
// the first again. The result points into the segment and is not the caller's to free.
const char* TvxGlobalSharedMemory::getNextIndexMemoryId() {
    if (!usable()) zol__assert("attached directory", kModule, __LINE__);
    Session session(*this, true);
    if (!session.checked() || session.end() == kFirst) return nullptr;
    char* base = session.base();
    int32_t next = kFirst;
    if (ivCurrentEntry != nullptr) {
        // Another process may have moved the entries since: a cursor that no
        // longer stands on an entry ends the walk.
        const int32_t at = static_cast<int32_t>(reinterpret_cast<char*>(ivCurrentEntry) - base);
        next = onChain(base, session.end(), at) ? ivCurrentEntry->nextOffset : session.end();
    }
    // Clearing the cursor at the end makes the next call start a new walk at the first entry.
    if (next >= session.end()) {
        ivCurrentEntry = nullptr;
        return nullptr;
    }
    ivCurrentEntry = entryAt(base, next);
    return base + ivCurrentEntry->memoryIdOffset;
}

// Null means no such key, but also a mutex not obtained or a directory that failed its checks;
// getIndexMemoryId tells these apart through its error object. The entry returned lies in the
// segment itself.
TvxGlobalSharedMemory::TvxGlobalEntry* TvxGlobalSharedMemory::findEntry(const char* pDatabaseName,
                                                                        const char* pExternalIndexSchema,
                                                                        const char* pExternalIndexName) {
    if (!usable() || pDatabaseName == nullptr || pExternalIndexSchema == nullptr ||
        pExternalIndexName == nullptr)
        zol__assert("attached directory and key", kModule, __LINE__);
    Session session(*this, true);
    if (!session.checked()) return nullptr;
    const int32_t at =
        find(session.base(), session.end(), pDatabaseName, pExternalIndexSchema, pExternalIndexName);
    return at == 0 ? nullptr : entryAt(session.base(), at);
}

bool TvxGlobalSharedMemory::existsEntry(const char* pDatabaseName, const char* pExternalIndexSchema,
                                        const char* pExternalIndexName) {
    return findEntry(pDatabaseName, pExternalIndexSchema, pExternalIndexName) != nullptr;
}

uint32_t TvxGlobalSharedMemory::insertEntry(const char* pDatabaseName, const char* pExternalIndexSchema,
                                            const char* pExternalIndexName, const char* pMemoryId,
                                            TvxError& error) {
    if (!usable() || pDatabaseName == nullptr || pExternalIndexSchema == nullptr ||
        pExternalIndexName == nullptr || pMemoryId == nullptr)
        zol__assert("attached directory, key and memory id", kModule, __LINE__);
    // Refused before the mutex is requested, as this depends on the key alone.
    if (!keyFits(pExternalIndexSchema, pExternalIndexName, &error)) return 1;
    Session session(*this, true, &error, kProbeInsert);
    if (!session.checked()) return 1;
    char* base = session.base();
    const int32_t end = session.end();
    // Keys are unique: a second insert fails with 259 and leaves the stored memory id as it was.
    if (find(base, end, pDatabaseName, pExternalIndexSchema, pExternalIndexName) != 0) {
        fail(error, 259, kProbeInsert, 1, false);
        return 1;
    }
    const size_t database = strlen(pDatabaseName);
    const size_t schema = strlen(pExternalIndexSchema);
    const size_t index = strlen(pExternalIndexName);
    const size_t id = strlen(pMemoryId) + 1;
    const size_t nameAt = static_cast<size_t>(end) + kEntry;
    // The 3 counts two points and the terminating zero. With end 12, "DB", "S", "IX" and id "M1":
    // the name starts at 24, the id at 24 + 5 + 3 = 32, and next is 32 + 3 rounded up to 36.
    const size_t idAt = nameAt + database + schema + index + 3;
    const size_t next = (idAt + id + 3) & ~size_t{3};
    // Calculated in size_t, so long texts are turned away here before any offset is narrowed to
    // int32_t. An entry that passes has next at most 12788, the largest value freeOffsetOf
    // accepts.
    if (next + kEntry > static_cast<size_t>(kSize)) {
        fail(error, 257, kProbeInsert, 11, false);
        return 1;
    }
    // The texts and the new terminating entry first, the header last.
    char* p = base + nameAt;
    auto append = [&p](const char* text, size_t length, char behind) {
        memcpy(p, text, length);
        p += length;
        *p++ = behind;
    };
    append(pDatabaseName, database, '.');
    append(pExternalIndexSchema, schema, '.');
    append(pExternalIndexName, index, '\0');
    memcpy(base + idAt, pMemoryId, id);
    // Clears the padding and the new terminating entry in one go: in the example, 13 bytes from 35
    // to 47.
    memset(base + idAt + id, 0, next + kEntry - (idAt + id));
    Entry* entry = entryAt(base, end);
    entry->nextOffset = static_cast<int32_t>(next);
    entry->memoryIdOffset = static_cast<int32_t>(idAt);
    entry->nameOffset = static_cast<int32_t>(nameAt);
    headerOf(base)->freeOffset = static_cast<int32_t>(next);
    ivFreePtr = base + next;
    return 0;
}

uint32_t TvxGlobalSharedMemory::deleteEntry(const char* pDatabaseName, const char* pExternalIndexSchema,
                                            const char* pExternalIndexName, TvxError& error) {
    if (!usable() || pDatabaseName == nullptr || pExternalIndexSchema == nullptr ||
        pExternalIndexName == nullptr)
        zol__assert("attached directory and key", kModule, __LINE__);
    Session session(*this, true, &error, kProbeDelete);
    if (!session.checked()) return 1;
    char* base = session.base();
    const int32_t end = session.end();
    const int32_t at = find(base, end, pDatabaseName, pExternalIndexSchema, pExternalIndexName);
    if (at == 0) {
        fail(error, 260, kProbeDelete, 1, false);
        return 1;
    }
    // The distance to the next entry, so it takes in the texts and the padding as well.
    const int32_t span = entryAt(base, at)->nextOffset - at;
    // The offsets are lowered while the entries are still in their old places. Deleting the entry
    // at 12 with a second one at 36 and end 60 gives span 24: the second's nameOffset goes from 48
    // to 24 and its nextOffset from 60 to 36.
    for (int32_t behind = at + span; behind < end;) {
        Entry* e = entryAt(base, behind);
        // Read before it is lowered below, as the walk still follows the old positions.
        behind = e->nextOffset;
        e->nameOffset -= span;
        e->memoryIdOffset -= span;
        e->nextOffset -= span;
    }
    // Source and target overlap, hence memmove. Everything up to the end of the segment moves, the
    // terminating entry included; when the last entry is deleted, the loop above does nothing and
    // this alone overwrites it.
    memmove(base + at, base + at + span, static_cast<size_t>(kSize - at - span));
    memset(base + kSize - span, 0, static_cast<size_t>(span));
    headerOf(base)->freeOffset = end - span;
    ivFreePtr = base + end - span;
    return 0;
}

// Unlike findEntry, reports why there is no result: 260 for an unknown key, otherwise the error
// the Session recorded. The id is a pointer into the segment, not a copy.
const char* TvxGlobalSharedMemory::getIndexMemoryId(const char* pDatabaseName,
                                                    const char* pExternalIndexSchema,
                                                    const char* pExternalIndexName, TvxError& error) {
    if (!usable() || pDatabaseName == nullptr || pExternalIndexSchema == nullptr ||
        pExternalIndexName == nullptr)
        zol__assert("attached directory and key", kModule, __LINE__);
    Session session(*this, true, &error, kProbeMemoryId);
    if (!session.checked()) return nullptr;
    char* base = session.base();
    const int32_t at = find(base, session.end(), pDatabaseName, pExternalIndexSchema, pExternalIndexName);
    if (at == 0) {
        fail(error, 260, kProbeMemoryId, 1, false);
        return nullptr;
    }
    return base + entryAt(base, at)->memoryIdOffset;
}

// The member pointer selects the header byte, so both flags share this code. The entries are not
// checked, so a flag can be read even when they are damaged. Not attached or no mutex reads as
// false.
bool TvxGlobalSharedMemory::flag(uint8_t TvxGlobalShmHeader::*field) {
    if (ivStartAddress == nullptr) return false;
    Session session(*this, false);
    return session.held() && headerOf(ivStartAddress)->*field != 0;
}

// Sets the byte to 1; nothing in this class's code here lowers it except the header written at
// creation. Without a mapping or the mutex it returns silently.
void TvxGlobalSharedMemory::raiseFlag(uint8_t TvxGlobalShmHeader::*field) {
    if (ivStartAddress == nullptr) return;
    Session session(*this, false);
    if (session.held()) headerOf(ivStartAddress)->*field = 1;
}

bool TvxGlobalSharedMemory::getCmdLineOpFlag() { return flag(&TvxGlobalShmHeader::cmdLineOp); }

void TvxGlobalSharedMemory::setCmdLineOpFlag() { raiseFlag(&TvxGlobalShmHeader::cmdLineOp); }

bool TvxGlobalSharedMemory::getStopForceFlag() { return flag(&TvxGlobalShmHeader::stopForce); }

void TvxGlobalSharedMemory::setStopForceFlag() { raiseFlag(&TvxGlobalShmHeader::stopForce); }

// Moves this object's position and leaves the header's freeOffset alone. The next Session that
// passes its checks sets ivFreePtr back to the header's value.
char* TvxGlobalSharedMemory::allocShm(uint32_t size) {
    char* position = ivFreePtr;
    if (ivFreePtr != nullptr) ivFreePtr += size;
    return position;
}

// The segment is destroyed only after the holder has let go. If it refuses, its code is returned
// and the object stays as it was. After success the cleared ivFirstEntry makes usable() false, so
// the entry methods assert.
uint32_t TvxGlobalSharedMemory::destroyAndRelease() {
    TvxShmHoldRequester holder(ivInstanceName);
    const uint32_t rc = holder.requestMemRelease(ivName);
    if (rc == 0) {
        destroy();
        ivFreePtr = nullptr;
        ivFirstEntry = nullptr;
        ivCurrentEntry = nullptr;
    }
    return rc;
}
