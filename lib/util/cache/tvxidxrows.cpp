// The rows of an index cache: creating the cache with its directory entry,
// adding data segments, and the insert, update, delete and read of one
// document's row.
//
// Space rule, in signed 64 bits: R the data still expected
// (getMaxRemainingDataSize), A allocatedDataSize, L = cacheMaximum MiB less
// the index segment. The cache may grow while R + A + 12 <= L, unless a
// column has a variable length; a new data segment takes R + 12 bytes, at
// most 1 GiB and at most L - A.
//
// A row is published only once it is complete: it is written behind the
// free position of the last data segment (or, for an update that fits the
// old room, in a buffer of this process), then the entry is switched or
// the bytes copied in place under the entry's exclusive hold, and the free
// position moves last. A row that fails leaves the old row and the free
// position as they were. Readers copy a whole row under one shared hold,
// so they never see half of an update in place.
#include <string.h>

#include <new>

#include "tvxcolumns.h"
#include "tvxidxlayout.h"
#include "tvxshmhl.h"
#include "zol_assert.h"

namespace {

constexpr uint64_t kProbeCreate = 0x1B000630;
constexpr uint64_t kProbeSpace = 0x1B000631;
constexpr uint64_t kProbeDataShm = 0x1B000632;
constexpr uint64_t kProbeGetDataShm = 0x1B000633;
constexpr uint64_t kProbeInsert = 0x1B000634;
constexpr uint64_t kProbeUpdate = 0x1B000635;
constexpr uint64_t kProbeDelete = 0x1B000636;
constexpr uint64_t kProbeRead = 0x1B000637;
const char kModule[] = "tvxidxrows.cpp";

constexpr int64_t kMiB = 1048576;
constexpr int64_t kHeader = sizeof(TvxDataShmHeader);
// The sizes a new data segment is tried with, largest first.
constexpr int64_t kLadderTop = 1073741824;    // 1 GiB
constexpr int64_t kLadderMiddle = 536870912;  // 512 MiB
constexpr int64_t kLadderLast = 268435455;    // 256 MiB less one byte
// What the synchronization library reports for a file that cannot be
// extended to a segment's size.
constexpr uint32_t kCannotPosition = 0x800A;
constexpr uint32_t kCannotExtend = 0x800B;

TvxIndexSharedMemory::DataShmCreationCheck gCreationCheck = nullptr;

using tvxcache::fail;
using tvxcache::failWithTrace;

// The pair an out-of-range document number gives.
uint32_t failRange(TvxError& error, uint64_t probe) {
    error.setTvxError(272, probe, 1);
    error.setTvxError(271, probe, 2);
    error.trace(false);
    return 1;
}

volatile int32_t* lockWordOf(TvxShmDocEntry& entry) { return &entry.lockWord; }

bool attached(const TvxDataSharedMemory* segment) {
    return segment != nullptr && segment->ivStartAddress != nullptr;
}

// What the error object held before a row was written: a write that
// failed for lack of room adds no entry, any other failure does.
struct ErrorMark {
    explicit ErrorMark(const TvxError& error)
        : current(error.ivErrorInfo.current),
          code(error.currentEntry().errorCode),
          reason(error.currentEntry().reason),
          function(error.currentEntry().functionId) {}
    bool unchanged(const TvxError& error) const {
        return error.ivErrorInfo.current == current && error.currentEntry().errorCode == code &&
               error.currentEntry().reason == reason && error.currentEntry().functionId == function;
    }
    int32_t current;
    int32_t code;
    uint64_t reason;
    uint64_t function;
};

}  // namespace

void TvxIndexSharedMemory::setDataShmCreationCheck(DataShmCreationCheck check) { gCreationCheck = check; }

TvxIndexSharedMemoryEx* TvxIndexSharedMemory::createIndexSharedMemory(
    const TvxIndexCacheDefinition& definition, TvxCLIConnection& connection, uint32_t numberOfDocs,
    TvxGlobalSharedMemory& directory, TvxError& error) {
    const std::string& alias = connection.getDatabaseAlias();
    const char* schema = definition.indexSchema.c_str();
    const char* index = definition.indexName.c_str();
    // Refused before anything is made: the directory could not name it.
    if (!TvxGlobalSharedMemory::keyFits(schema, index, &error)) return nullptr;
    if (directory.existsEntry(alias.c_str(), schema, index)) {
        fail(error, 103, kProbeCreate, 1);
        return nullptr;
    }
    auto* cache = new (std::nothrow)
        TvxIndexSharedMemoryEx(definition, connection, numberOfDocs, directory.getPartition(), error);
    if (cache == nullptr) {
        fail(error, 105, kProbeCreate, 2);
        return nullptr;
    }
    if (error.status() != TVX_ERROR_NONE) {
        delete cache;
        return nullptr;
    }
    // A segment this call made is nobody's once the call fails: the holder
    // would keep it for ever.
    auto drop = [&](bool withError, uint64_t reason) {
        if (withError) fail(error, 103, kProbeCreate, reason);
        if (cache->ivCreated) {
            TvxError cleanup;
            const std::string instance = cache->getIndexProperties()->instanceName;
            cache->destroyAll(directory.getPartition(), cleanup);
            destroyFiles(instance, alias, directory.getPartition(), definition, cleanup);
        }
        delete cache;
        return nullptr;
    };
    if (cache->checkRemainingCacheSize(error) != 0) return drop(false, 0);
    const char* idString = cache->getIdString();
    if (idString == nullptr) return drop(true, 3);
    if (directory.insertEntry(alias.c_str(), schema, index, idString, error) != 0) return drop(true, 4);
    return cache;
}

uint32_t TvxIndexSharedMemory::checkRemainingCacheSize(TvxError& error) {
    if (ivIndexPropsHeader->hasVarLengthColumn != 0) return 0;
    const int64_t own = getMyTotalSize();
    const int64_t expected = getMaxRemainingDataSize() + getAllocatedDataSize() + kHeader;
    const int64_t limit = static_cast<int64_t>(getCacheMaximum()) * kMiB - own;
    if (limit >= expected) return 0;
    error.setTvxError(245, kProbeSpace, 1);
    error.addMsgParameter(static_cast<int>((expected + own) / kMiB + 1));
    error.trace(false);
    return 1;
}

uint32_t TvxIndexSharedMemory::createDataShm(TvxError& error) {
    const uint32_t number = ivDataShmDir->numDataShm;
    if (number >= tvxcache::kDataShmSlots) {
        fail(error, 279, kProbeDataShm, 1);
        return 1;
    }
    char* name = constructDataShmName(ivName, number);
    if (name == nullptr) {
        fail(error, 103, kProbeDataShm, 2);
        return 1;
    }
    struct Owned {
        char* p;
        ~Owned() { delete[] p; }
    } ownedName{name};
    if (checkRemainingCacheSize(error) != 0) return 1;
    const int64_t remaining = getMaxRemainingDataSize();
    const int64_t allocated = getAllocatedDataSize();
    if (remaining <= 0) {
        fail(error, 103, kProbeDataShm, 3);
        return 1;
    }
    const int64_t own = getMyTotalSize();
    const int64_t limit = static_cast<int64_t>(getCacheMaximum()) * kMiB - own;
    int64_t size = remaining + kHeader < kLadderTop ? remaining + kHeader : kLadderTop;
    if (remaining + allocated + kHeader > limit) {
        if (limit <= allocated + 1024) {
            error.setTvxError(245, kProbeDataShm, 4);
            error.addMsgParameter(static_cast<int>((remaining + allocated + own + kHeader) / kMiB + 1));
            return 1;
        }
        if (limit - allocated < size) size = limit - allocated;
    }

    delete ivDataShm;
    ivDataShm = nullptr;
    auto make = [&](int64_t bytes) -> TvxDataSharedMemory* {
        if (gCreationCheck != nullptr && !gCreationCheck(static_cast<uint64_t>(bytes))) {
            failWithTrace(error, 103, kProbeDataShm, 1, static_cast<uint32_t>(bytes));
            return nullptr;
        }
        return new (std::nothrow)
            TvxDataSharedMemory(name, static_cast<uint32_t>(bytes), ivFileMapped, error);
    };
    TvxDataSharedMemory* segment = make(size);
    if (segment == nullptr && error.status() == TVX_ERROR_NONE) {
        fail(error, 105, kProbeDataShm, 5);
        return 1;
    }
    while (!attached(segment) && size > kLadderLast) {
        error.reset();
        delete segment;
        size = size > kLadderMiddle ? kLadderMiddle : kLadderLast;
        segment = make(size);
        if (segment == nullptr && error.status() == TVX_ERROR_NONE) {
            fail(error, 105, kProbeDataShm, 6);
            return 1;
        }
    }
    if (!attached(segment)) {
        if (segment != nullptr && ivFileMapped &&
            (segment->ivErrorState == kCannotExtend || segment->ivErrorState == kCannotPosition)) {
            error.reset();
            error.setTvxError(227, kProbeDataShm, 7);
            error.addMsgParameter(name);
            error.setTvxError(280, kProbeDataShm, 7);
        }
        delete segment;
        return 1;
    }
    TvxShmHoldRequester holder(ivIndexProperties.instanceName);
    if (holder.requestMemHold(name, ivFileMapped) != 0) {
        delete segment;
        fail(error, 103, kProbeDataShm, 8);
        return 1;
    }
    const char* id = segment->getIdString();
    char* slot = ivDataShmDir->idStrings[number];
    memset(slot, 0, sizeof ivDataShmDir->idStrings[number]);
    if (id != nullptr) strncpy(slot, id, sizeof ivDataShmDir->idStrings[number] - 1);
    ivDataShm = segment;
    ivDataShmDir->numDataShm = number + 1;
    setAllocatedDataSize(allocated + size);
    return 0;
}

uint32_t TvxIndexSharedMemory::getDataShm(const char* idString, TvxError& error) {
    auto names = [idString](TvxDataSharedMemory* segment) {
        if (!attached(segment)) return false;
        const char* id = segment->getIdString();
        return id != nullptr && strcmp(id, idString) == 0;
    };
    if (names(ivDataShm)) return 0;
    if (names(ivPrevDataShm)) {
        std::swap(ivDataShm, ivPrevDataShm);
        return 0;
    }
    if (ivPrevDataShm != nullptr) {
        delete ivPrevDataShm;
        ivPrevDataShm = ivDataShm;
    } else {
        delete ivDataShm;
    }
    ivDataShm = nullptr;
    auto attach = [&](const char* id, uint64_t reasonNoMemory) -> uint32_t {
        auto* segment = new (std::nothrow) TvxDataSharedMemory(id, ivFileMapped, error);
        if (segment == nullptr) {
            fail(error, 105, kProbeGetDataShm, reasonNoMemory);
            return 1;
        }
        if (attached(segment) && error.status() == TVX_ERROR_NONE) {
            ivDataShm = segment;
            return 0;
        }
        delete segment;
        return 1;
    };
    if (attach(idString, 1) == 0) return 0;
    const int32_t slot = slotOf(static_cast<int32_t>(idString - static_cast<const char*>(ivStartAddress)));
    if (!ivFileMapped || slot < 0) return 1;
    // A persistent cache's files may have been mapped anew: the names stand,
    // the ids are taken from them again.
    for (uint32_t i = 0; i < ivDataShmDir->numDataShm; ++i) {
        char* name = constructDataShmName(ivName, i);
        if (name == nullptr) {
            fail(error, 103, kProbeGetDataShm, 2);
            return 1;
        }
        TvxSharedMemory segment(name, TVX_SHM_MAPPED);
        delete[] name;
        if (segment.ivErrorState == 0) segment.open();
        if (segment.ivErrorState != 0) {
            fail(error, 105, kProbeGetDataShm, 3);
            return 1;
        }
        const char* id = segment.getIdString();
        if (id == nullptr || strlen(id) >= sizeof ivDataShmDir->idStrings[i]) return 1;
        strcpy(ivDataShmDir->idStrings[i], id);
        segment.close();
    }
    error.reset();
    return attach(slotIdString(static_cast<uint32_t>(slot)), 3);
}

const char* TvxIndexSharedMemory::slotIdString(uint32_t slot) const { return ivDataShmDir->idStrings[slot]; }

int32_t TvxIndexSharedMemory::slotOffset(uint32_t slot) const {
    return static_cast<int32_t>(slotIdString(slot) - static_cast<const char*>(ivStartAddress));
}

// The slot that an entry's dataShmIdOffset names, or -1 for an offset that
// is no slot of an existing data segment.
int32_t TvxIndexSharedMemory::slotOf(int32_t dataShmIdOffset) const {
    const int64_t first = slotOffset(0);
    const int64_t at = static_cast<int64_t>(dataShmIdOffset) - first;
    const int64_t room = sizeof ivDataShmDir->idStrings[0];
    if (at < 0 || at % room != 0 || at / room >= ivDataShmDir->numDataShm) return -1;
    return static_cast<int32_t>(at / room);
}

// New rows go to the last data segment, whichever was in use before.
bool TvxIndexSharedMemory::lastDataShm(TvxError& error) {
    const uint32_t count = ivDataShmDir->numDataShm;
    if (count == 0) return createDataShm(error) == 0;
    return getDataShm(slotIdString(count - 1), error) == 0;
}

// The row behind the free position of the last data segment, or at the
// start of a new one when it does not fit there; end is then the position
// behind it. 1 with the row's or the new segment's error, or 271 reason 3
// when the row fits no data segment at all.
uint32_t TvxIndexSharedMemory::appendRow(TvxResultColumns& columns, unsigned char*& end, TvxError& error) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1 && createDataShm(error) != 0) return 1;
        char* cursor = reinterpret_cast<char*>(ivDataShm->getNextFreePtr());
        const ErrorMark mark(error);
        if (columns.writeRawData(cursor, ivDataShm->getRemainingSize(), error) == 0) {
            end = reinterpret_cast<unsigned char*>(cursor);
            return 0;
        }
        if (!mark.unchanged(error)) return 1;
    }
    fail(error, 271, kProbeInsert, 3, false);
    return 1;
}

// The entry's exclusive hold, both phases; a writer that does not get it
// within the lock word's wait limit leaves the word as it was.
uint32_t TvxIndexSharedMemory::lockEntry(uint32_t docNumber, uint64_t reasonRequest, TvxError& error) {
    volatile int32_t* word = lockWordOf(ivDocDir[docNumber]);
    if (ivCacheLock.requestExclusive(word) != 0) {
        ivCacheLock.cancelExclusive(word);
        fail(error, 271, kProbeInsert, reasonRequest);
        return 1;
    }
    if (ivCacheLock.waitExclusive(word) != 0) {
        ivCacheLock.releaseExclusive(word);
        fail(error, 271, kProbeInsert, reasonRequest + 1);
        return 1;
    }
    return 0;
}

uint32_t TvxIndexSharedMemory::insertResult(TvxResultColumns* columns, uint32_t docNumber, TvxError& error) {
    if (columns == nullptr) zol__assert("result columns", kModule, __LINE__);
    if (docNumber > getMaxNumberDocs()) return failRange(error, kProbeInsert);
    ivCursorDocNumber = 0;
    if (!lastDataShm(error)) {
        fail(error, 271, kProbeInsert, 3, false);
        return 1;
    }
    unsigned char* end = nullptr;
    if (appendRow(*columns, end, error) != 0) return 1;
    if (lockEntry(docNumber, 4, error) != 0) return 1;
    TvxShmDocEntry& entry = ivDocDir[docNumber];
    uint32_t& documents = ivIndexPropsHeader->numberOfDocs;
    if (docNumber <= documents && entry.dataShmIdOffset != 0) {
        ivCacheLock.releaseExclusive(lockWordOf(entry));
        fail(error, 103, kProbeInsert, 6);
        return 1;
    }
    entry.dataOffset = static_cast<int32_t>(ivDataShm->getNextFreeOffset());
    entry.dataShmIdOffset = slotOffset(ivDataShmDir->numDataShm - 1);
    if (docNumber > documents) {
        for (uint32_t d = documents + 1; d < docNumber; ++d) ivDocDir[d].dataShmIdOffset = 0;
        documents = docNumber;
    }
    ivCacheLock.releaseExclusive(lockWordOf(entry));
    if (ivDataShm->setFreePtr(end) != 0) {
        fail(error, 103, kProbeInsert, 7);
        return 1;
    }
    return 0;
}

// Whether the entry's row lies in the current data segment: its length
// array and every value; bytes is then its size.
bool TvxIndexSharedMemory::rowBytes(const TvxShmDocEntry& entry, uint64_t& bytes) const {
    const uint64_t size = ivDataShm->ivSegmentSize < ivDataShm->ivHeader->shmSize
                              ? ivDataShm->ivSegmentSize
                              : ivDataShm->ivHeader->shmSize;
    const uint64_t columns = static_cast<uint64_t>(ivLayoutHeader->numTypeInfos);
    const int64_t offset = entry.dataOffset;
    if (offset < kHeader || offset % 4 != 0 || static_cast<uint64_t>(offset) + 4 * columns > size)
        return false;
    const unsigned char* row = ivDataShm->getAddress(static_cast<uint32_t>(offset));
    bytes = 4 * columns;
    for (uint64_t i = 0; i < columns; ++i) {
        int32_t length;
        memcpy(&length, row + 4 * i, sizeof length);
        if (length < -1) return false;
        if (length > 0) bytes += static_cast<uint64_t>(length);
    }
    return static_cast<uint64_t>(offset) + bytes <= size;
}

uint32_t TvxIndexSharedMemory::updateResult(TvxResultColumns* columns, uint32_t docNumber, TvxError& error) {
    if (columns == nullptr) zol__assert("result columns", kModule, __LINE__);
    if (docNumber > getMaxNumberDocs()) return failRange(error, kProbeUpdate);
    TvxShmDocEntry& entry = ivDocDir[docNumber];
    const int32_t slot = slotOf(entry.dataShmIdOffset);
    if (docNumber > ivIndexPropsHeader->numberOfDocs || entry.dataShmIdOffset == 0) {
        fail(error, 271, kProbeUpdate, 3, false);
        return 1;
    }
    if (slot < 0) {
        fail(error, 258, kProbeUpdate, 2);
        return 1;
    }
    if (getDataShm(slotIdString(static_cast<uint32_t>(slot)), error) != 0) return 1;
    uint64_t oldBytes = 0;
    if (!rowBytes(entry, oldBytes)) {
        fail(error, 258, kProbeUpdate, 2);
        return 1;
    }
    // The old room: each null column makes it one byte smaller.
    const unsigned char* old = ivDataShm->getAddress(static_cast<uint32_t>(entry.dataOffset));
    const uint32_t count = static_cast<uint32_t>(ivLayoutHeader->numTypeInfos);
    int64_t room = 4 * static_cast<int64_t>(count);
    for (uint32_t i = 0; i < count && room > 0; ++i) {
        int32_t length;
        memcpy(&length, old + 4 * i, sizeof length);
        room += length;
    }
    if (room > 0) {
        ivRowScratch.resize(static_cast<size_t>(room));
        char* cursor = ivRowScratch.data();
        const ErrorMark mark(error);
        if (columns->writeRawData(cursor, static_cast<uint32_t>(room), error) == 0) {
            if (lockEntry(docNumber, 4, error) != 0) return 1;
            memcpy(ivDataShm->getAddress(static_cast<uint32_t>(entry.dataOffset)), ivRowScratch.data(),
                   static_cast<size_t>(cursor - ivRowScratch.data()));
            ivCacheLock.releaseExclusive(lockWordOf(entry));
            return 0;
        }
        if (!mark.unchanged(error)) return 1;
    }

    ivCursorDocNumber = 0;
    const uint32_t segmentsBefore = ivDataShmDir->numDataShm;
    if (!lastDataShm(error)) {
        fail(error, 103, kProbeUpdate, 6);
        return 1;
    }
    unsigned char* end = nullptr;
    if (appendRow(*columns, end, error) != 0) {
        if (ivDataShmDir->numDataShm != segmentsBefore && error.currentEntry().errorCode == 271)
            fail(error, 103, kProbeUpdate, 8);
        return 1;
    }
    const bool inNewSegment = ivDataShmDir->numDataShm != segmentsBefore;
    if (lockEntry(docNumber, 4, error) != 0) return 1;
    entry.dataOffset = static_cast<int32_t>(ivDataShm->getNextFreeOffset());
    entry.dataShmIdOffset = slotOffset(ivDataShmDir->numDataShm - 1);
    ivCacheLock.releaseExclusive(lockWordOf(entry));
    if (ivDataShm->setFreePtr(end) != 0) {
        fail(error, 103, kProbeUpdate, inNewSegment ? 9 : 7);
        return 1;
    }
    return 0;
}

uint32_t TvxIndexSharedMemory::deleteResult(uint32_t docNumber, TvxError& error) {
    if (docNumber > getMaxNumberDocs()) return failRange(error, kProbeDelete);
    if (lockEntry(docNumber, 3, error) != 0) return 1;
    ivDocDir[docNumber].dataShmIdOffset = 0;
    ivCacheLock.releaseExclusive(lockWordOf(ivDocDir[docNumber]));
    ivCursorDocNumber = 0;
    return 0;
}

void TvxIndexSharedMemory::resetCursor(const unsigned char** data, int* length) {
    ivCursorDocNumber = 0;
    ivCursorEntry = nullptr;
    ivCursorLength = ivCursorLengthEnd = nullptr;
    ivCursorData = nullptr;
    *data = nullptr;
    *length = -1;
}

uint32_t TvxIndexSharedMemory::getNextResultData(uint32_t docNumber, const unsigned char** pSearchDataPtrPtr,
                                                 int* pSearchLengthPtr, TvxError& error) {
    if (pSearchDataPtrPtr == nullptr || pSearchLengthPtr == nullptr)
        zol__assert("places for a column", kModule, __LINE__);
    if (docNumber != 0 && docNumber == ivCursorDocNumber) {
        if (*ivCursorLength != -1) ivCursorData += *ivCursorLength;
        ++ivCursorLength;
        if (ivCursorLength >= ivCursorLengthEnd) {
            resetCursor(pSearchDataPtrPtr, pSearchLengthPtr);
            return 0;
        }
        *pSearchLengthPtr = *ivCursorLength;
        *pSearchDataPtrPtr = ivCursorData;
        return 0;
    }
    resetCursor(pSearchDataPtrPtr, pSearchLengthPtr);
    if (docNumber == 0 || docNumber > getMaxNumberDocs()) {
        fail(error, 272, kProbeRead, 1, false);
        return 1;
    }
    TvxShmDocEntry& entry = ivDocDir[docNumber];
    volatile int32_t* word = lockWordOf(entry);
    if (ivCacheLock.requestShared(word) != 0) return 1;
    struct Hold {
        TvxCacheLock& lock;
        volatile int32_t* word;
        ~Hold() { lock.releaseShared(word); }
    } hold{ivCacheLock, word};
    if (docNumber > ivIndexPropsHeader->numberOfDocs || entry.dataShmIdOffset == 0) return 0;
    const int32_t slot = slotOf(entry.dataShmIdOffset);
    if (slot < 0) {
        fail(error, 258, kProbeRead, 2);
        return 1;
    }
    ivCursorDataShmIdOffset = entry.dataShmIdOffset;
    if (getDataShm(slotIdString(static_cast<uint32_t>(slot)), error) != 0) return 1;
    if (ivDataShm == nullptr) {
        fail(error, 103, kProbeRead, 2);
        return 1;
    }
    uint64_t bytes = 0;
    if (!rowBytes(entry, bytes)) {
        fail(error, 258, kProbeRead, 2);
        return 1;
    }
    ivCursorRow.resize(static_cast<size_t>((bytes + 3) / 4));
    memcpy(ivCursorRow.data(), ivDataShm->getAddress(static_cast<uint32_t>(entry.dataOffset)),
           static_cast<size_t>(bytes));
    const uint32_t count = static_cast<uint32_t>(ivLayoutHeader->numTypeInfos);
    ivCursorDocNumber = docNumber;
    ivCursorEntry = &entry;
    ivCursorLength = ivCursorRow.data();
    ivCursorLengthEnd = ivCursorLength + count;
    ivCursorData = reinterpret_cast<const unsigned char*>(ivCursorLengthEnd);
    *pSearchLengthPtr = *ivCursorLength;
    *pSearchDataPtrPtr = *ivCursorLength != -1 ? ivCursorData : nullptr;
    return 0;
}
