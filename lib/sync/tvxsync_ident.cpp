// Id strings of named memories, events and mutexes.
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>

#include "tvxsync.h"

namespace {
// Packs an object's id and name into one string that can be handed to another process, and unpacks
// such a string into an object there. The base class knows only the string's layout; the two
// derived classes move name and id between it and the memory or semaphore they point at. Packing
// needs an object that already has a nonzero id and a name. Failures leave a code in ivError.
const char kMarker[] = "XSYHZM";
constexpr size_t kMarkerLength = sizeof kMarker - 1;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

TvxIpcIdentifier::TvxIpcIdentifier() : ivIdString(nullptr), ivError(0) {}

TvxIpcIdentifier::~TvxIpcIdentifier() { delete[] ivIdString; }

// The layout is the id in decimal, the name, the marker, one hex digit for the id's length, then
// the name's length in hex: id 1234 and name abc give 1234abcXSYHZM43. The string stays owned by
// this object, and the next call or the destructor frees it.
const char* TvxIpcIdentifier::getIdString() {
    delete[] ivIdString;
    ivIdString = nullptr;
    const uint32_t id = getId();
    if (id == 0) {
        ivError = 0xA004;
        return nullptr;
    }
    const char* name = getName();
    if (name == nullptr || *name == '\0') {
        ivError = 0xA005;
        return nullptr;
    }
    char digits[16];
    const int idLength = snprintf(digits, sizeof digits, "%u", id);
    const size_t nameLength = strlen(name);
    char lengths[24];
    // A 32-bit id has at most 10 decimal digits, so its length takes one hex digit (A at most) and
    // the name's length can follow without a separator.
    const int tail = snprintf(lengths, sizeof lengths, "%X%zX", static_cast<unsigned>(idLength), nameLength);
    const size_t total =
        static_cast<size_t>(idLength) + nameLength + kMarkerLength + static_cast<size_t>(tail);
    ivIdString = new (std::nothrow) char[total + 1];
    if (ivIdString == nullptr) {
        ivError = 0xA006;
        return nullptr;
    }
    char* p = ivIdString;
    memcpy(p, digits, static_cast<size_t>(idLength));
    p += idLength;
    memcpy(p, name, nameLength);
    p += nameLength;
    memcpy(p, kMarker, kMarkerLength);
    p += kMarkerLength;
    memcpy(p, lengths, static_cast<size_t>(tail) + 1);
    return ivIdString;
}

uint32_t TvxIpcIdentifier::setIdString(const char* idString, void* startAddress) {
    if (idString == nullptr || *idString == '\0') {
        ivError = 0xA001;
        return 1;
    }
    const std::string text(idString);
    const size_t marker = text.find(kMarker);
    if (marker == std::string::npos) {
        ivError = 0xA001;
        return 1;
    }
    size_t pos = marker + kMarkerLength;
    const int idLength = pos < text.size() ? hexValue(text[pos]) : -1;
    ++pos;
    size_t nameLength = 0;
    bool anyDigit = false;
    for (; pos < text.size(); ++pos) {
        const int v = hexValue(text[pos]);
        if (v < 0 || nameLength > (SIZE_MAX >> 4)) break;
        nameLength = nameLength * 16 + static_cast<size_t>(v);
        anyDigit = true;
    }
    // The two lengths must account for everything before the marker: in 1234abcXSYHZM43 it stands
    // at 7, which is 4 + 3.
    if (idLength <= 0 || !anyDigit || nameLength == 0 ||
        static_cast<size_t>(idLength) + nameLength != marker) {
        ivError = 0xA001;
        return 1;
    }
    const std::string name = text.substr(static_cast<size_t>(idLength), nameLength);
    if (setName(name.c_str()) != 0) {
        ivError = 0xA002;
        return 1;
    }
    uint64_t id = 0;
    // At most 15 digits are read, since idLength came from one hex digit, so the 64-bit sum cannot
    // overflow.
    for (int i = 0;
         i < idLength && text[static_cast<size_t>(i)] >= '0' && text[static_cast<size_t>(i)] <= '9'; ++i)
        id = id * 10 + static_cast<uint64_t>(text[static_cast<size_t>(i)] - '0');
    if (setId(static_cast<uint32_t>(id)) != 0) {
        ivError = 0xA003;
        return 1;
    }
    if (startAddress != nullptr) setStartAddress(startAddress);
    return 0;
}

TvxShmIdentifier::TvxShmIdentifier(TvxSharedMemory* memory) : ivObject(memory) {
    if (memory == nullptr) ivError = 0xA001;
}

const char* TvxShmIdentifier::getName() { return ivObject ? ivObject->ivName : nullptr; }

uint32_t TvxShmIdentifier::getId() { return ivObject ? ivObject->ivId : 0; }

// The object's own error state is the result, so a nonzero state makes setIdString stop with
// 0xA002 before the id is touched.
int TvxShmIdentifier::setName(const char* name) {
    if (ivObject == nullptr) return 1;
    ivObject->setName(name);
    return static_cast<int>(ivObject->ivErrorState);
}

int TvxShmIdentifier::setId(uint32_t id) {
    if (ivObject == nullptr) return 1;
    ivObject->setId(id);
    return static_cast<int>(ivObject->ivErrorState);
}

void TvxShmIdentifier::setStartAddress(void* address) {
    if (ivObject != nullptr) ivObject->ivStartAddress = address;
}

TvxSemIdentifier::TvxSemIdentifier(TvxSemaphore* semaphore) : ivObject(semaphore) {
    if (semaphore == nullptr) ivError = 0xA001;
}

const char* TvxSemIdentifier::getName() { return ivObject ? ivObject->ivName : nullptr; }

// For a semaphore the handle value serves as the id; 0 makes getIdString fail with 0xA004.
uint32_t TvxSemIdentifier::getId() { return ivObject ? ivObject->ivHandle : 0; }

int TvxSemIdentifier::setName(const char* name) {
    if (ivObject == nullptr) return 1;
    ivObject->setName(name);
    return static_cast<int>(ivObject->ivErrorState);
}

int TvxSemIdentifier::setId(uint32_t id) {
    if (ivObject == nullptr) return 1;
    ivObject->setId(id);
    return static_cast<int>(ivObject->ivErrorState);
}

// Events and mutexes take no start address, so one given to setIdString is dropped here.
void TvxSemIdentifier::setStartAddress(void*) {}
