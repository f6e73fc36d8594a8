// Procedure memory: a block of named shared memory, guarded by a mutex named
// after it, that carries a command's data and an error between two
// processes.
#include <string.h>

#include <string>

#include "tvxerror.h"
#include "tvxsync.h"

namespace {
// Lays out one shared block as a header followed by a binary, a character and an error part, and
// carries data through it between a creating and an opening process. The creator makes the memory
// and the mutex and keeps a key; the opener finds the memory from that key and the mutex from the
// memory's name. Afterwards both sides copy data in and check stored lengths while holding the
// mutex. Failures go through fail, which fills the caller's TvxError.
constexpr uint64_t kCreate = 0x1B0003A5;
constexpr uint64_t kCreateErrorOnly = 0x1B0003A6;
constexpr uint64_t kOpen = 0x1B0003A7;
constexpr uint64_t kDestroy = 0x1B0003A8;
constexpr uint64_t kGetMemoryKey = 0x1B0003A9;
constexpr uint64_t kGetErrorInformation = 0x1B0003AA;
constexpr uint64_t kGetBinaryData = 0x1B0003AB;
constexpr uint64_t kGetCharacterData = 0x1B0003AC;
constexpr uint64_t kSetErrorInformation = 0x1B0003AD;
constexpr uint64_t kSetBinaryData = 0x1B0003AE;
constexpr uint64_t kSetCharacterData = 0x1B0003AF;

constexpr uint32_t kErrorFailed = 183;
constexpr uint32_t kErrorNotCreated = 257;
constexpr int32_t kMutexSeconds = 60;
constexpr uint32_t kHeaderSize = sizeof(TvxProcedureHeader);

// Both sides derive the mutex's name this way, so the key needs to describe only the memory: job7
// is guarded by job7M. The memory's name must not be null, which both callers check first.
std::string mutexName(const TvxSharedMemory& memory) { return std::string(memory.ivName) + "M"; }
}  // namespace

// The result is 1 in every case, so callers can return it directly. reason is either a step number
// or the mutex's own error state, and lands in both ivStepCode and the error.
uint32_t TvxProcedureMemory::fail(uint64_t fid, uint32_t errorCode, uint32_t reason, TvxError& error) {
    ivStepCode = reason;
    error.setTvxError(static_cast<int>(errorCode), fid, reason);
    error.trace(true);
    return 1;
}

// needBlock is false while a constructor runs, because ivHeader is set only near its end. Step 1
// stands for the memory or a missing block, step 2 for the mutex.
uint32_t TvxProcedureMemory::checkObjects(uint64_t fid, bool mutexToo, TvxError& error, bool needBlock) {
    if (ivMemory.ivErrorState != 0 || (needBlock && ivHeader == nullptr)) {
        ivMemoryError = ivMemory.ivErrorState;
        return fail(fid, kErrorFailed, 1, error);
    }
    if (mutexToo && ivMutex.ivErrorState != 0) {
        ivMutexError = ivMutex.ivErrorState;
        return fail(fid, kErrorFailed, 2, error);
    }
    return 0;
}

// On false the error is already filled in, so callers only pass the failure on. On true the caller
// owes an unlock, or a giveUp, which releases as well.
bool TvxProcedureMemory::lock(uint64_t fid, TvxError& error) {
    ivMutex.request(kMutexSeconds);
    if (ivMutex.ivErrorState == 0) return true;
    ivMutexError = ivMutex.ivErrorState;
    fail(fid, kErrorFailed, ivMutexError, error);
    return false;
}

void TvxProcedureMemory::unlock() { ivMutex.release(); }

// Drops the block and the mutex of a failed construction.
void TvxProcedureMemory::giveUp() {
    if (ivMemory.ivId != 0) ivMemory.close();
    ivMemory.destroy();
    if (ivMutex.ivHandle != 0) {
        ivMutex.release();
        ivMutex.close();
        ivMutex.destroy();
    }
    // With ivHeader null, later calls stop at their checks instead of following pointers into a
    // block that is gone.
    ivHeader = nullptr;
    ivBinaryPart = ivCharacterPart = ivErrorPart = nullptr;
    ivTotalSize = 0;
}

// The header as the other process left it, checked before any pointer is
// derived from it: 0, or step code 5.
uint32_t TvxProcedureMemory::checkHeader() {
    const uint64_t mapped = ivMemory.mappedSize();
    if (mapped < kHeaderSize) return 5;
    // One copy is checked, so the sums and comparisons below see the same values even if the
    // shared header changes meanwhile.
    const TvxProcedureHeader h = *ivHeader;
    // Added in 64 bits because the sizes could wrap in 32: two of 0x80000000 would add up to 0.
    const uint64_t total = uint64_t{kHeaderSize} + h.binarySize + h.characterSize + h.errorSize;
    if (total > mapped || total > UINT32_MAX) return 5;
    if (h.binaryLength > h.binarySize || h.characterLength > h.characterSize || h.errorLength > h.errorSize)
        return 5;
    return 0;
}

// For sizes 100, 50 and 2048 the binary part starts right after the header, the character part 100
// bytes later and the error part 150 bytes later; the total is the header plus 2198. A failure
// after the first check passes through giveUp, so no half-made block is kept.
void TvxProcedureMemory::createBlock(uint32_t b, uint32_t c, uint32_t e, uint64_t fid, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace traced(fid, result);
    const uint64_t total = uint64_t{kHeaderSize} + b + c + e;
    ivTotalSize = static_cast<uint32_t>(total);
    if ((result = checkObjects(fid, true, error, false)) != 0) return;
    // A block beyond what a memory can be sized to is not created.
    if (total <= INT32_MAX) ivMemory.create(static_cast<int32_t>(total));
    if (total > INT32_MAX || ivMemory.ivErrorState != 0 || ivMemory.ivName == nullptr) {
        ivMemoryError = ivMemory.ivErrorState;
        giveUp();
        result = fail(fid, kErrorNotCreated, 3, error);
        return;
    }
    TvxShmIdentifier identifier(&ivMemory);
    // The key can be built only after create, because it needs a nonzero id. identifier owns the
    // characters and frees them on return.
    const char* key = identifier.getIdString();
    if (key == nullptr || *key == '\0') {
        giveUp();
        result = fail(fid, kErrorNotCreated, 4, error);
        return;
    }
    ivMemoryKey = key;
    ivMutex.setName(mutexName(ivMemory).c_str());
    if (ivMutex.ivErrorState == 0) ivMutex.create();
    if (ivMutex.ivErrorState != 0) {
        ivMutexError = ivMutex.ivErrorState;
        giveUp();
        result = fail(fid, kErrorFailed, ivMutexError, error);
        return;
    }
    // An opener takes the same mutex before it reads the header, so it cannot see one half
    // written.
    if (!lock(fid, error)) {
        giveUp();
        result = 1;
        return;
    }
    auto* block = static_cast<unsigned char*>(ivMemory.ivStartAddress);
    if (block == nullptr) {
        giveUp();
        result = fail(fid, kErrorFailed, 0, error);
        return;
    }
    // The three lengths start at 0, which the getters report as step 7 until a setter has stored
    // something.
    ivHeader = reinterpret_cast<TvxProcedureHeader*>(block);
    *ivHeader = TvxProcedureHeader{b, c, e, 0, 0, 0};
    ivBinaryPart = block + kHeaderSize;
    ivCharacterPart = ivBinaryPart + b;
    ivErrorPart = ivCharacterPart + c;
    unlock();
    ivStepCode = 0;
}

TvxProcedureMemory::TvxProcedureMemory(uint32_t binarySize, uint32_t characterSize, uint32_t errorSize,
                                       TvxError& error)
    : ivCreator(true) {
    createBlock(binarySize, characterSize, errorSize, kCreate, error);
}

// The binary and character parts get size 0, so storing data in either fails with step 5; only the
// error part has room.
TvxProcedureMemory::TvxProcedureMemory(TvxError& error) : ivCreator(true) {
    createBlock(0, 0, 2048, kCreateErrorOnly, error);
}

TvxProcedureMemory::TvxProcedureMemory(const std::string& memoryKey, TvxError& error) : ivCreator(false) {
    uint32_t result = 0;
    TvxFunctionTrace traced(kOpen, result);
    if ((result = checkObjects(kOpen, true, error, false)) != 0) return;
    if (memoryKey.empty()) {
        result = fail(kOpen, kErrorFailed, 4, error);
        return;
    }
    TvxShmIdentifier identifier(&ivMemory);
    // setIdString puts the name and id from the key into ivMemory, so open runs only after it
    // succeeded.
    if (identifier.setIdString(memoryKey.c_str()) == 0) ivMemory.open();
    if (identifier.ivError != 0 || ivMemory.ivErrorState != 0 || ivMemory.ivName == nullptr) {
        ivMemoryError = ivMemory.ivErrorState;
        giveUp();
        result = fail(kOpen, kErrorFailed, 1, error);
        return;
    }
    ivMutex.setName(mutexName(ivMemory).c_str());
    if (ivMutex.ivErrorState == 0) ivMutex.open();
    if (ivMutex.ivErrorState != 0) {
        ivMutexError = ivMutex.ivErrorState;
        giveUp();
        result = fail(kOpen, kErrorFailed, ivMutexError, error);
        return;
    }
    if (!lock(kOpen, error)) {
        giveUp();
        result = 1;
        return;
    }
    auto* block = static_cast<unsigned char*>(ivMemory.ivStartAddress);
    if (block == nullptr) {
        unlock();
        giveUp();
        result = fail(kOpen, kErrorFailed, 0, error);
        return;
    }
    // Set before the check because checkHeader reads through ivHeader; giveUp clears it again if
    // the check fails.
    ivHeader = reinterpret_cast<TvxProcedureHeader*>(block);
    if (checkHeader() != 0) {
        unlock();
        giveUp();
        result = fail(kOpen, kErrorFailed, 5, error);
        return;
    }
    ivTotalSize = kHeaderSize + ivHeader->binarySize + ivHeader->characterSize + ivHeader->errorSize;
    ivBinaryPart = block + kHeaderSize;
    ivCharacterPart = ivBinaryPart + ivHeader->binarySize;
    ivErrorPart = ivCharacterPart + ivHeader->characterSize;
    unlock();
}

TvxProcedureMemory::~TvxProcedureMemory() {
    uint32_t result = 0;
    TvxFunctionTrace traced(kDestroy, result);
    if (ivMemory.ivId != 0) ivMemory.close();
    if (ivMutex.ivHandle != 0) {
        ivMutex.release();
        ivMutex.close();
    }
    // An opener only closes what it holds; here destroying is left to the creator.
    if (ivCreator) {
        ivMemory.destroy();
        ivMutex.destroy();
    }
}

uint32_t TvxProcedureMemory::getMemoryKey(std::string& key, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace traced(kGetMemoryKey, result);
    if ((result = checkObjects(kGetMemoryKey, false, error)) != 0) return result;
    key = ivMemoryKey;
    ivStepCode = 0;
    return 0;
}

// Step 9 means no data and step 5 too much: with size 100, a length of 100 fits and 101 fails.
// These tests come before the lock, so a bad argument does not wait for the mutex. New data
// overwrites the part from its start and is not appended.
uint32_t TvxProcedureMemory::setPart(uint64_t fid, unsigned char* part, uint32_t size, uint32_t* lengthField,
                                     uint32_t length, const unsigned char* data, TvxError& error) {
    if (length == 0 || data == nullptr) return fail(fid, kErrorFailed, 9, error);
    if (checkObjects(fid, true, error) != 0) return 1;
    if (length > size) return fail(fid, kErrorFailed, 5, error);
    if (!lock(fid, error)) return 1;
    memcpy(part, data, length);
    *lengthField = length;
    unlock();
    return 0;
}

uint32_t TvxProcedureMemory::getPart(uint64_t fid, unsigned char* part, uint32_t* lengthField,
                                     uint32_t& length, const unsigned char*& data, TvxError& error) {
    if (checkObjects(fid, true, error) != 0) return 1;
    if (!lock(fid, error)) return 1;
    const uint32_t stored = *lengthField;
    const uint32_t check = checkHeader();
    unlock();
    if (check != 0) return fail(fid, kErrorFailed, check, error);
    if (stored == 0) return fail(fid, kErrorFailed, 7, error);
    length = stored;
    // This points into the shared block, not at a copy, so it is good only while this object keeps
    // the memory mapped. On failure length and data stay untouched.
    data = part;
    return 0;
}

uint32_t TvxProcedureMemory::setBinaryData(uint32_t length, const unsigned char* data, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace traced(kSetBinaryData, result);
    // A missing block is reported here, because the arguments below read ivHeader's fields before
    // setPart could check anything.
    if (ivHeader == nullptr) return result = checkObjects(kSetBinaryData, true, error);
    return result = setPart(kSetBinaryData, ivBinaryPart, ivHeader->binarySize, &ivHeader->binaryLength,
                            length, data, error);
}

uint32_t TvxProcedureMemory::setCharacterData(uint32_t length, const unsigned char* data, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace traced(kSetCharacterData, result);
    if (ivHeader == nullptr) return result = checkObjects(kSetCharacterData, true, error);
    return result = setPart(kSetCharacterData, ivCharacterPart, ivHeader->characterSize,
                            &ivHeader->characterLength, length, data, error);
}

uint32_t TvxProcedureMemory::getBinaryData(uint32_t& length, const unsigned char*& data, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace traced(kGetBinaryData, result);
    if (ivHeader == nullptr) return result = checkObjects(kGetBinaryData, true, error);
    return result = getPart(kGetBinaryData, ivBinaryPart, &ivHeader->binaryLength, length, data, error);
}

uint32_t TvxProcedureMemory::getCharacterData(uint32_t& length, const unsigned char*& data, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace traced(kGetCharacterData, result);
    if (ivHeader == nullptr) return result = checkObjects(kGetCharacterData, true, error);
    return result =
               getPart(kGetCharacterData, ivCharacterPart, &ivHeader->characterLength, length, data, error);
}

uint32_t TvxProcedureMemory::setErrorInformation(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace traced(kSetErrorInformation, result);
    if ((result = checkObjects(kSetErrorInformation, true, error)) != 0) return result;
    const size_t size = TvxErrorGetExportSize(&error.ivErrorInfo);
    const uint32_t partSize = ivHeader->errorSize;
    if (size > partSize) return result = fail(kSetErrorInformation, kErrorFailed, 5, error);
    if (!lock(kSetErrorInformation, error)) return result = 1;
    // The length is 0 while the export runs, so a process that ends midway leaves an empty part
    // rather than a length for half-written content.
    ivHeader->errorLength = 0;
    const size_t written = TvxErrorExport(&error.ivErrorInfo, partSize, reinterpret_cast<char*>(ivErrorPart));
    ivHeader->errorLength = static_cast<uint32_t>(written);
    unlock();
    return result;
}

uint32_t TvxProcedureMemory::getErrorInformation(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace traced(kGetErrorInformation, result);
    if ((result = checkObjects(kGetErrorInformation, false, error)) != 0) return result;
    if (!lock(kGetErrorInformation, error)) return result = 1;
    const uint32_t length = ivHeader->errorLength;
    const uint32_t check = checkHeader();
    uint32_t imported = 0;
    // The import reads straight from the block, so it runs while the mutex is held. Failures are
    // reported after unlock: a bad header first, then an empty part, then a failed import.
    if (check == 0 && length != 0)
        imported =
            TvxErrorImportBuffer(reinterpret_cast<const char*>(ivErrorPart), length, &error.ivErrorInfo);
    unlock();
    if (check != 0) return result = fail(kGetErrorInformation, kErrorFailed, check, error);
    if (length == 0) return result = fail(kGetErrorInformation, kErrorFailed, 7, error);
    if (imported != 0) return result = fail(kGetErrorInformation, kErrorFailed, 8, error);
    return result;
}
