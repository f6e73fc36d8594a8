// The data items (tvxtrans.h): the writer and the reader of a message.
//
// Rules both keep: nothing is allocated after construction; no write leaves
// a partial item that counts (the cursors move only after the whole item is
// in place); no read looks at a byte outside its buffers, whatever the
// lengths, indexes and strings of the message say.
#include <cstring>
#include <new>

#include "transport_fail.h"
#include "tvxtrans.h"

using tvxtrans::fail;
using tvxtrans::Record;

namespace {

// An item starts with its length in 2 bytes, its code point in 2 and its kind in 1. The length
// covers the header too, so 5 is the smallest valid one.
constexpr uint32_t kHeader = 5;
// The header and a 4-byte value.
constexpr uint32_t kUlongItem = 9;
// The header, the index of the item's first string and the number of its strings, 4 bytes each.
// The strings themselves lie in the character buffer.
constexpr uint32_t kReferenceItem = 13;

// The high byte goes first whatever the machine's byte order: 0x1234 is stored as 0x12, 0x34.
// Writing byte by byte also needs no alignment, which items of odd length could not give.
void put16(unsigned char* at, uint16_t value) {
    at[0] = static_cast<unsigned char>(value >> 8);
    at[1] = static_cast<unsigned char>(value);
}

void put32(unsigned char* at, uint32_t value) {
    put16(at, static_cast<uint16_t>(value >> 16));
    put16(at + 2, static_cast<uint16_t>(value));
}

uint16_t get16(const unsigned char* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

uint32_t get32(const unsigned char* at) { return static_cast<uint32_t>(get16(at)) << 16 | get16(at + 2); }

}  // namespace

// The status code is 1 while all is well and 0 after a failure. The item methods return the same
// values, the reverse of the transport's other calls, where 0 is success.
TvxDataItems::TvxDataItems()
    : ivOwnedBinary(nullptr),
      ivOwnedCharacter(nullptr),
      ivBinarySize(0),
      ivBinaryStart(nullptr),
      ivCharacterSize(0),
      ivCharacterStart(nullptr),
      ivBinaryCursor(nullptr),
      ivCharacterCursor(nullptr),
      ivStringCounter(0),
      ivStatusCode(1) {}

// Only the owned pointers are deleted. A writer over the caller's buffers leaves them null, so
// those buffers are untouched. The null cursors make later item calls fail instead of using freed
// memory.
void TvxDataItems::release() {
    delete[] ivOwnedBinary;
    delete[] ivOwnedCharacter;
    ivOwnedBinary = nullptr;
    ivOwnedCharacter = nullptr;
    ivBinaryStart = ivBinaryCursor = nullptr;
    ivCharacterStart = ivCharacterCursor = nullptr;
    ivBinarySize = ivCharacterSize = ivStringCounter = 0;
}

// ---- writer ---------------------------------------------------------------

TvxWriteItems::TvxWriteItems(uint32_t binarySize, uint32_t characterSize, TvxError& error) {
    // The sizes and cursors are set only once both buffers exist. If the second allocation fails,
    // the first buffer is already in its member and the destructor frees it.
    ivOwnedCharacter = new (std::nothrow) char[characterSize];
    if (ivOwnedCharacter == nullptr) {
        ivStatusCode = 0;
        fail(error, 105, TVX_FN_WRITE_ITEMS_SIZES, 3, Record::TraceAndLog);
        return;
    }
    ivOwnedBinary = new (std::nothrow) unsigned char[binarySize];
    if (ivOwnedBinary == nullptr) {
        ivStatusCode = 0;
        fail(error, 105, TVX_FN_WRITE_ITEMS_SIZES, 5, Record::TraceAndLog);
        return;
    }
    ivBinarySize = binarySize;
    ivBinaryStart = ivBinaryCursor = ivOwnedBinary;
    ivCharacterSize = characterSize;
    ivCharacterStart = ivCharacterCursor = ivOwnedCharacter;
}

// The buffers stay the caller's and must outlive the writer. A null buffer is given size 0,
// whatever size was passed, so the first item that needs it fails.
TvxWriteItems::TvxWriteItems(uint32_t binarySize, unsigned char* binaryBuffer, uint32_t characterSize,
                             char* characterBuffer, TvxError&) {
    ivBinarySize = binaryBuffer != nullptr ? binarySize : 0;
    ivBinaryStart = ivBinaryCursor = binaryBuffer;
    ivCharacterSize = characterBuffer != nullptr ? characterSize : 0;
    ivCharacterStart = ivCharacterCursor = characterBuffer;
}

TvxWriteItems::~TvxWriteItems() { release(); }

uint32_t TvxWriteItems::getStatusCode() const { return ivStatusCode; }

// The failure sticks: every later write returns 0 at once. A caller may therefore write a run of
// items and look at the status once at the end.
uint32_t TvxWriteItems::failed() { return ivStatusCode = 0; }

// The header of an item of `length` bytes, when the whole item fits; the
// caller fills the payload and moves the cursor.
uint32_t TvxWriteItems::writeHeader(uint16_t length, uint16_t codePoint, uint8_t kind) {
    if (ivStatusCode != 1) return ivStatusCode;
    // The length is that of the whole item, payload included. At offset 20 of a 24-byte buffer an
    // item of 5 would end at 25 and is refused, with nothing written.
    if (ivBinaryCursor == nullptr ||
        static_cast<uint32_t>(ivBinaryCursor - ivBinaryStart) + length > ivBinarySize)
        return failed();
    put16(ivBinaryCursor, length);
    put16(ivBinaryCursor + 2, codePoint);
    ivBinaryCursor[4] = kind;
    return 1;
}

uint32_t TvxWriteItems::writeStartItem(uint16_t codePoint) {
    if (writeHeader(kHeader, codePoint, TVX_ITEM_START) != 1) return ivStatusCode;
    ivBinaryCursor += kHeader;
    return 1;
}

uint32_t TvxWriteItems::writeEndItem(uint16_t codePoint) {
    if (writeHeader(kHeader, codePoint, TVX_ITEM_END) != 1) return ivStatusCode;
    ivBinaryCursor += kHeader;
    return 1;
}

uint32_t TvxWriteItems::writeUlongItem(uint16_t codePoint, uint32_t value) {
    if (writeHeader(kUlongItem, codePoint, TVX_ITEM_ATOMIC) != 1) return ivStatusCode;
    put32(ivBinaryCursor + kHeader, value);
    ivBinaryCursor += kUlongItem;
    return 1;
}

uint32_t TvxWriteItems::writeAtomicItem(uint16_t codePoint, uint16_t length, const void* data) {
    if (ivStatusCode != 1) return ivStatusCode;
    // The length field has 16 bits, so the sum can wrap: 65531 + 5 gives 0, which the test for
    // less than a header catches. The longest payload is 65530 bytes, an item of 65535.
    const uint16_t itemLength = static_cast<uint16_t>(length + kHeader);
    if (length == 0 || data == nullptr || itemLength < kHeader) return failed();
    if (writeHeader(itemLength, codePoint, TVX_ITEM_ATOMIC) != 1) return ivStatusCode;
    std::memcpy(ivBinaryCursor + kHeader, data, length);
    ivBinaryCursor += itemLength;
    return 1;
}

// Stores the text in the character buffer and only its string index and count in the binary one.
// For the 5 bytes "ab", zero, "cd" at string counter 3, a closing zero is added, 6 bytes are
// stored, the item says index 3 and count 2, and the counter goes to 5.
uint32_t TvxWriteItems::writeReferenceItem(uint16_t codePoint, uint32_t length, const char* data) {
    if (ivStatusCode != 1) return ivStatusCode;
    if (ivCharacterCursor == nullptr || data == nullptr || length == 0) return failed();
    const uint32_t used = static_cast<uint32_t>(ivCharacterCursor - ivCharacterStart);
    const bool closed = data[length - 1] == '\0';
    // In 64 bits, as the added zero would wrap the largest 32-bit length to 0 and pass the room
    // test below.
    const uint64_t stored = static_cast<uint64_t>(length) + (closed ? 0 : 1);
    if (used + stored > ivCharacterSize) return failed();
    // Both rooms are checked before a character is copied, so a refusal leaves both cursors and
    // the string counter as they were.
    if (writeHeader(kReferenceItem, codePoint, TVX_ITEM_REFERENCE) != 1) return ivStatusCode;
    // The data may already lie at the cursor, as when writeErrorInformation exports there;
    // otherwise it may overlap the target, hence memmove.
    if (data != ivCharacterCursor) std::memmove(ivCharacterCursor, data, length);
    if (!closed) ivCharacterCursor[length] = '\0';
    // Each zero byte ends a string, so embedded and empty strings count too. The number must be
    // exact, because the reader finds the end of the text by counting zeros.
    uint32_t count = 0;
    for (uint64_t i = 0; i < stored; ++i)
        if (ivCharacterCursor[i] == '\0') ++count;
    put32(ivBinaryCursor + kHeader, ivStringCounter);
    put32(ivBinaryCursor + kHeader + 4, count);
    ivCharacterCursor += stored;
    ivBinaryCursor += kReferenceItem;
    ivStringCounter += count;
    return 1;
}

// The error is exported straight into the free end of the character buffer and then claimed there
// by a reference item, without a second buffer. An export of length 0 is refused by
// writeReferenceItem and fails the writer.
uint32_t TvxWriteItems::writeErrorInformation(const TvxError& error) {
    if (writeStartItem(TVX_CP_ERROR_GROUP) != 1) return ivStatusCode;
    const uint32_t room = ivCharacterCursor == nullptr
                              ? 0
                              : ivCharacterSize - static_cast<uint32_t>(ivCharacterCursor - ivCharacterStart);
    if (room < 3) return failed();
    const size_t length = TvxErrorExport(&error.ivErrorInfo, room, ivCharacterCursor);
    if (writeReferenceItem(TVX_CP_ERROR_OBJECT, static_cast<uint32_t>(length), ivCharacterCursor) != 1)
        return ivStatusCode;
    return writeEndItem(TVX_CP_ERROR_GROUP);
}

// ---- reader ---------------------------------------------------------------

TvxReadItems::TvxReadItems(uint32_t binarySize, const unsigned char* binaryData, uint32_t characterSize,
                           const char* characterData, TvxError& error) {
    // A null pointer makes its part empty, whatever size came with it.
    if (binaryData == nullptr) binarySize = 0;
    if (characterData == nullptr) characterSize = 0;
    // An empty part still gets one byte, but its recorded size stays 0, so that byte is not read.
    ivOwnedCharacter = new (std::nothrow) char[characterSize == 0 ? 1 : characterSize];
    if (ivOwnedCharacter == nullptr) {
        ivStatusCode = 0;
        fail(error, 105, TVX_FN_READ_ITEMS, 3, Record::TraceAndLog);
        return;
    }
    ivOwnedBinary = new (std::nothrow) unsigned char[binarySize == 0 ? 1 : binarySize];
    if (ivOwnedBinary == nullptr) {
        ivStatusCode = 0;
        fail(error, 105, TVX_FN_READ_ITEMS, 5, Record::TraceAndLog);
        return;
    }
    // Skipped for an empty part, since memcpy must not be given a null source even for 0 bytes.
    if (characterSize != 0) std::memcpy(ivOwnedCharacter, characterData, characterSize);
    if (binarySize != 0) std::memcpy(ivOwnedBinary, binaryData, binarySize);
    ivBinarySize = binarySize;
    ivBinaryStart = ivBinaryCursor = ivOwnedBinary;
    ivCharacterSize = characterSize;
    ivCharacterStart = ivCharacterCursor = ivOwnedCharacter;
}

TvxReadItems::~TvxReadItems() { release(); }

uint32_t TvxReadItems::getStatusCode() const { return ivStatusCode; }

uint32_t TvxReadItems::failed() { return ivStatusCode = 0; }

// Gives 0 when construction failed and there is no cursor, so that the peeking methods and
// checkDataItem need no null test of their own.
uint32_t TvxReadItems::binaryLeft() const {
    return ivBinaryCursor == nullptr ? 0
                                     : ivBinarySize - static_cast<uint32_t>(ivBinaryCursor - ivBinaryStart);
}

// Peeks without moving the cursor or failing the reader. A 0 may mean that no header is left, so
// readErrorInformation tests binaryLeft first.
uint16_t TvxReadItems::nextCodePoint() const {
    return binaryLeft() >= kHeader ? get16(ivBinaryCursor + 2) : 0;
}

uint8_t TvxReadItems::nextKind() const { return binaryLeft() >= kHeader ? ivBinaryCursor[4] : 0; }

// The item at the cursor lies whole inside the binary buffer, and a
// reference item is the next in string order.
uint32_t TvxReadItems::checkDataItem() {
    if (ivStatusCode != 1) return ivStatusCode;
    const uint32_t left = binaryLeft();
    if (left < kHeader) return failed();
    const uint16_t length = get16(ivBinaryCursor);
    // A length below the header size must fail: with 0, skipDataItem would not move and a loop
    // over the items would not end.
    if (length < kHeader || length > left) return failed();
    if (ivBinaryCursor[4] == TVX_ITEM_REFERENCE) {
        if (ivCharacterCursor == nullptr || length < kReferenceItem) return failed();
        // Strings are found by counting, not by seeking. After items with 2 strings in all, the
        // next reference item must say index 2; any other value means that the binary and
        // character parts do not match.
        if (get32(ivBinaryCursor + kHeader) != ivStringCounter) return failed();
    }
    return 1;
}

// Walks over count strings from the character cursor and gives their length with the closing
// zeros: "ab" and "cd" make 6. The cursor and the counter move only when all of them were found.
uint32_t TvxReadItems::passStrings(uint32_t first, uint32_t count, uint32_t& length) {
    const char* at = ivCharacterCursor;
    const char* const end = ivCharacterStart + ivCharacterSize;
    for (uint32_t i = 0; i < count; ++i) {
        // The search is limited to the bytes left, so a count larger than the strings present,
        // however huge, fails at the first zero that is missing.
        const void* nul = std::memchr(at, '\0', static_cast<size_t>(end - at));
        if (nul == nullptr) return failed();
        at = static_cast<const char*>(nul) + 1;
    }
    length = static_cast<uint32_t>(at - ivCharacterCursor);
    ivCharacterCursor += length;
    ivStringCounter = first + count;
    return 1;
}

uint32_t TvxReadItems::readUlongItem(uint32_t& value) {
    value = 0;
    if (checkDataItem() != 1) return ivStatusCode;
    if (ivBinaryCursor[4] != TVX_ITEM_ATOMIC || get16(ivBinaryCursor) != kUlongItem) return failed();
    value = get32(ivBinaryCursor + kHeader);
    ivBinaryCursor += kUlongItem;
    return 1;
}

// The data points into the reader's own buffer, is valid only as long as the reader, and may lie
// at an odd address. An item without payload is refused, just as the writer does not write one.
uint32_t TvxReadItems::readAtomicItem(uint32_t& length, const unsigned char*& data) {
    length = 0;
    data = nullptr;
    if (checkDataItem() != 1) return ivStatusCode;
    const uint16_t itemLength = get16(ivBinaryCursor);
    if (ivBinaryCursor[4] != TVX_ITEM_ATOMIC || itemLength <= kHeader) return failed();
    length = itemLength - kHeader;
    data = ivBinaryCursor + kHeader;
    ivBinaryCursor += itemLength;
    return 1;
}

// The length includes the closing zeros, so "ab" gives 3. An item with count 0 succeeds with
// length 0 and null data, which callers must expect.
uint32_t TvxReadItems::readReferenceItem(uint32_t& length, const char*& data) {
    length = 0;
    data = nullptr;
    if (checkDataItem() != 1) return ivStatusCode;
    if (ivBinaryCursor[4] != TVX_ITEM_REFERENCE || get16(ivBinaryCursor) != kReferenceItem) return failed();
    const char* first = ivCharacterCursor;
    uint32_t passed = 0;
    if (passStrings(get32(ivBinaryCursor + kHeader), get32(ivBinaryCursor + kHeader + 4), passed) != 1)
        return ivStatusCode;
    length = passed;
    data = passed != 0 ? first : nullptr;
    ivBinaryCursor += kReferenceItem;
    return 1;
}

uint32_t TvxReadItems::readReferenceItem(std::string& text) {
    text.clear();
    uint32_t length = 0;
    const char* data = nullptr;
    if (readReferenceItem(length, data) != 1) return ivStatusCode;
    // Copies up to the first zero, so only the first string of an item with several is returned;
    // the cursors have passed them all. passStrings has made sure that there is a zero.
    if (data != nullptr) text = data;
    return 1;
}

// The strings of a reference item must be passed as well, or the next reference item would fail
// the index check. For a start item only the header is skipped, not the contents of its group.
uint32_t TvxReadItems::skipDataItem() {
    if (checkDataItem() != 1) return ivStatusCode;
    const uint16_t length = get16(ivBinaryCursor);
    if (ivBinaryCursor[4] == TVX_ITEM_REFERENCE) {
        uint32_t passed = 0;
        if (passStrings(get32(ivBinaryCursor + kHeader), get32(ivBinaryCursor + kHeader + 4), passed) != 1)
            return ivStatusCode;
    }
    ivBinaryCursor += length;
    return 1;
}

uint32_t TvxReadItems::readErrorInformation(TvxError& error) {
    if (ivStatusCode != 1) return ivStatusCode;
    while (binaryLeft() >= kHeader && nextCodePoint() != TVX_CP_ERROR_GROUP && nextKind() != TVX_ITEM_START)
        if (skipDataItem() != 1) return ivStatusCode;
    if (binaryLeft() < kHeader || skipDataItem() != 1) return failed();
    // Kept until the group ends, because the error object may follow it and its import resets the
    // error information. 0 stands for no override.
    uint32_t reasonOverride = 0;
    while (binaryLeft() >= kHeader) {
        switch (nextCodePoint()) {
            case TVX_CP_REASON_OVERRIDE:
                if (readUlongItem(reasonOverride) != 1) return ivStatusCode;
                break;
            case TVX_CP_ERROR_OBJECT: {
                uint32_t length = 0;
                const char* form = nullptr;
                if (readReferenceItem(length, form) != 1) return ivStatusCode;
                // Only the bytes the item covers: a cut or forged form is
                // never read past its end.
                TvxErrorReset(&error.ivErrorInfo);
                if (TvxErrorImportBuffer(form, length, &error.ivErrorInfo) != 0) return failed();
                break;
            }
            case TVX_CP_ERROR_GROUP:
                // Only the end item closes the group; another item with this code point is skipped
                // like an unknown one.
                if (nextKind() == TVX_ITEM_END) {
                    if (skipDataItem() != 1) return ivStatusCode;
                    if (reasonOverride != 0)
                        TvxErrorOverWriteTvxReasonSingle(
                            static_cast<int32_t>(reasonOverride),
                            &error.ivErrorInfo.entries[error.ivErrorInfo.current]);
                    return ivStatusCode;
                }
                [[fallthrough]];
            // Unknown items are passed over, so a group may carry more than is read here.
            default:
                if (skipDataItem() != 1) return ivStatusCode;
        }
    }
    // The items ran out before the group was closed. This is a failure even if an error object was
    // already imported, so the caller must go by the return value.
    return failed();
}
