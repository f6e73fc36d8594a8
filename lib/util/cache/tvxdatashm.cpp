// A data segment of an index cache: a 12-byte header and the cached rows
// behind it, appended and never freed.
//
//   0  dataStart   12
//   4  shmSize     bytes of the segment
//   8  freeOffset  the first free byte: 12 <= freeOffset, and at most shmSize
//                  rounded up to a multiple of 4
//
// Each process keeps its own free position (ivFreePtr) and publishes it in
// freeOffset with setFreePtr; the bytes an object touches never pass the
// smaller of shmSize and the size it created or mapped.
#include <stdint.h>

#include "tvxcache.h"

namespace {

constexpr uint64_t kProbeCreate = 0x1B000601;
constexpr uint64_t kProbeAttach = 0x1B000602;
constexpr uint32_t kDataStart = sizeof(TvxDataShmHeader);
constexpr uint32_t kMaxSize = 0x7FFFFFFF;

uint32_t roundUp4(uint32_t offset) { return (offset + 3u) & ~3u; }

// Every failure of a data segment is traced with one number and logged.
void fail(TvxError& error, int code, uint64_t probe, uint64_t reason, uint32_t trace) {
    error.setTvxError(code, probe, reason);
    error.addTrace(static_cast<int32_t>(trace));
    error.trace(true);
}

TvxMemoryType typeOf(bool fileBacked) { return fileBacked ? TVX_SHM_MAPPED : TVX_SHM_PLAIN; }

}  // namespace

TvxDataSharedMemory::TvxDataSharedMemory(const char* name, uint32_t size, bool fileBacked, TvxError& error)
    : TvxSharedMemory(name, typeOf(fileBacked)),
      ivHeader(nullptr),
      ivFreePtr(nullptr),
      ivFreeOffset(nullptr),
      ivSegmentSize(0) {
    if (ivErrorState == 0) {
        if (size < kDataStart || size > kMaxSize) {
            fail(error, 103, kProbeCreate, 1, size);
            return;
        }
        create(static_cast<int32_t>(size));
        if (ivErrorState != 0) {
            fail(error, 103, kProbeCreate, 1, ivErrorState);
            return;
        }
    }
    if (ivStartAddress == nullptr) {
        fail(error, 103, kProbeCreate, 2, ivErrorState);
        return;
    }
    ivHeader = static_cast<TvxDataShmHeader*>(ivStartAddress);
    ivHeader->dataStart = kDataStart;
    ivHeader->shmSize = size;
    ivHeader->freeOffset = kDataStart;
    ivFreeOffset = &ivHeader->freeOffset;
    ivFreePtr = getAddress(kDataStart);
    ivSegmentSize = size;
}

TvxDataSharedMemory::TvxDataSharedMemory(const char* idString, bool fileBacked, TvxError& error)
    : TvxSharedMemory("dummyName", typeOf(fileBacked)),
      ivHeader(nullptr),
      ivFreePtr(nullptr),
      ivFreeOffset(nullptr),
      ivSegmentSize(0) {
    if (ivErrorState == 0) {
        setIdString(idString);
        if (ivErrorState == 0) open();
        if (ivErrorState != 0) {
            fail(error, 271, kProbeAttach, 1, ivErrorState);
            return;
        }
    }
    if (ivStartAddress == nullptr) {
        fail(error, 103, kProbeAttach, 2, ivErrorState);
        return;
    }
    const uint64_t mapped = mappedSize();
    auto* header = static_cast<TvxDataShmHeader*>(ivStartAddress);
    if (mapped < kDataStart || header->dataStart != kDataStart || header->shmSize < kDataStart ||
        header->shmSize > mapped || header->freeOffset < kDataStart ||
        header->freeOffset > roundUp4(header->shmSize)) {
        fail(error, 258, kProbeAttach, 1, header->freeOffset);
        return;
    }
    ivHeader = header;
    ivFreeOffset = &ivHeader->freeOffset;
    ivFreePtr = getAddress(*ivFreeOffset);
    ivSegmentSize = header->shmSize;
}

TvxDataSharedMemory::~TvxDataSharedMemory() {
    if (ivStartAddress != nullptr) close();
}

uint32_t TvxDataSharedMemory::getOffset(const void* pointer) const {
    return static_cast<uint32_t>(static_cast<const unsigned char*>(pointer) -
                                 static_cast<const unsigned char*>(ivStartAddress));
}

unsigned char* TvxDataSharedMemory::getAddress(uint32_t offset) const {
    return static_cast<unsigned char*>(ivStartAddress) + offset;
}

uint32_t TvxDataSharedMemory::getRemainingSize() const {
    const uint32_t end = ivHeader->shmSize < ivSegmentSize ? ivHeader->shmSize : ivSegmentSize;
    const uint32_t free = *ivFreeOffset;
    return free >= end ? 0 : end - free;
}

uint32_t TvxDataSharedMemory::getNextFreeOffset() {
    const uint32_t offset = roundUp4(*ivFreeOffset);
    *ivFreeOffset = offset;
    ivFreePtr = getAddress(offset);
    return offset;
}

unsigned char* TvxDataSharedMemory::getNextFreePtr() {
    const uint32_t offset = roundUp4(getOffset(ivFreePtr));
    *ivFreeOffset = offset;
    ivFreePtr = getAddress(offset);
    return ivFreePtr;
}

uint32_t TvxDataSharedMemory::setFreePtr(unsigned char* pointer) {
    if (pointer < ivFreePtr) return 1;
    ivFreePtr = pointer;
    *ivFreeOffset = getOffset(pointer);
    return 0;
}
