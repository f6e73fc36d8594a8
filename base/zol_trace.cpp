// Trace records, their text compression and the ring buffer.
#include "zol_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Packs trace records into bytes and collects them in a ring buffer that hands its content to an
// overflow handler. An entry builds a 20-byte header followed by message and origin, optionally
// compressed to 6 bits per common character, while its dump data stays outside the record. The
// buffer manager copies record and data into the ring, calling the handler when the ring's end is
// reached or on flush. Its read and write positions live in the memory block itself, and one
// process-wide lock guards writing and flushing.
constexpr char kAlphabet[] = " ,&*:_~()<>ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// 63 characters and the terminator make 64, which leaves the code 63 free for the escape.
static_assert(sizeof(kAlphabet) == 64);
// All six bits are set, so any shorter piece of this code is a run of ones; the padding relies on
// that.
constexpr unsigned kEscape = 63;

// Reverse of the alphabet: byte to code, or -1 for a byte that must be escaped. The terminator of
// kAlphabet is not entered, hence 63 and not 64 in the second loop.
struct CodeTable {
    signed char code[256];
    constexpr CodeTable() : code() {
        for (int i = 0; i < 256; ++i) code[i] = -1;
        for (int i = 0; i < 63; ++i)
            code[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    }
};
constexpr CodeTable kCodes;

// Bounded forms of the bit packer: the byte after the last one is touched
// only when it lies inside the buffer.
void putBits(unsigned char* p, size_t size, size_t pos, unsigned value, size_t bits) {
    // Keeps the low bits of the value and moves them to the top of a byte. The shifts work for 1
    // to 8 bits.
    const unsigned b = ((value & ((1u << bits) - 1)) << (8 - bits)) & 0xFF;
    const size_t i = pos / 8, s = pos % 8;
    if (s == 0) {
        // Overwrites the whole byte and so clears the bits behind the value. The target needs no
        // zeroing, but the writes must go in ascending order without gaps.
        p[i] = static_cast<unsigned char>(b);
    } else {
        // Ors into bits the preceding write left at zero. Code 12 (B) in 6 bits at position 6 is
        // aligned to 0x30: nothing is added to the first byte, and the next becomes 0xC0.
        p[i] = static_cast<unsigned char>(p[i] | (b >> s));
        if (i + 1 < size) p[i + 1] = static_cast<unsigned char>((b << (8 - s)) & 0xFF);
    }
}

unsigned getBits(const unsigned char* p, size_t size, size_t pos, size_t bits) {
    const size_t i = pos / 8, s = pos % 8;
    // Past the end zeros are used, so reading the last bits never touches memory behind the
    // buffer.
    const unsigned next = i + 1 < size ? p[i + 1] : 0;
    // Joins the two bytes around the position into one, with the wanted bits on top. For s = 0 the
    // second byte is shifted out entirely.
    const unsigned v = ((static_cast<unsigned>(p[i]) << s) | (next >> (8 - s))) & 0xFF;
    return v >> (8 - bits);
}

// One lock for every trace buffer of the process; never destroyed, since
// the last flush runs while the library is unloaded.
std::recursive_mutex& bufferLock() {
    // The mutex is recursive because the overflow handler runs under the lock; a handler that
    // traces on the same thread would otherwise block itself.
    static auto* m = new std::recursive_mutex;
    return *m;
}

}  // namespace

// ---------------------------------------------------------------- entries

ZolClTraceEntry::ZolClTraceEntry(const ZolClTraceEnvironment& env)
    : m_rEnv(env), m_achRecord(), m_ullRecordLength(0), m_pvData(nullptr) {}

// Takes a snapshot of the texts but only the address of the dump data, so that data must stay
// valid until the entry has been written. Message and origin follow the header without
// terminators; the lengths in bytes 2 and 3 separate them.
ZolClTraceEntry::ZolClTraceEntry(const ZolClTraceEnvironment& env, ZolEnTraceDetail enDetail,
                                 uint16_t usComponentId, ZolEnTraceDataType enType, const char* pszOrigin,
                                 const char* pszMessage, const void* pvData, size_t ulLength)
    : m_rEnv(env), m_ullRecordLength(0), m_pvData(pvData) {
    const uint32_t ulThread = ZolClThreadProperty().getId();
    size_t ulData = pvData != nullptr ? ulLength : 0;
    if (pvData == nullptr) {
        // Null data overrides both the given type and the given length.
        enType = ZOL_TRACE_DATA_NULL;
        ulData = 0;
    } else if (ulData > env.getBufferSize()) {
        // Data is cut to the buffer size, and the clipped type replaces the caller's type so that
        // a reader can tell.
        ulData = env.getBufferSize();
        enType = ZOL_TRACE_DATA_CLIPPED;
    }

    // Byte 0 must be cleared first: the record is not initialised here, and the compression flag
    // is later ored into this byte.
    m_achRecord[0] = 0;
    setType(enType);
    setDetail(enDetail);
    m_achRecord[1] = static_cast<unsigned char>(usComponentId & 0xFF);
    writeW32(4, zolGetTimeStamp());
    writeW32(8, env.getProcessId());
    writeW32(12, ulThread);
    writeW32(16, static_cast<uint32_t>(ulData));

    // Null texts become empty ones because strnlen and memcpy need valid pointers.
    if (pszMessage == nullptr) pszMessage = "";
    if (pszOrigin == nullptr) pszOrigin = "";
    size_t ulMsg, ulOrg;
    if (env.isCompression()) {
        // Marks the record as compressed, so a reader knows whether the texts must be unpacked.
        m_achRecord[0] |= 0x20;
        ulMsg = compressCString(m_achRecord + HEADER_SIZE, pszMessage, MAX_TEXT);
        ulOrg = compressCString(m_achRecord + HEADER_SIZE + ulMsg, pszOrigin, MAX_TEXT);
    } else {
        // Looks at no more than MAX_TEXT bytes; a longer text is cut without a mark.
        ulMsg = strnlen(pszMessage, MAX_TEXT);
        memcpy(m_achRecord + HEADER_SIZE, pszMessage, ulMsg);
        ulOrg = strnlen(pszOrigin, MAX_TEXT);
        memcpy(m_achRecord + HEADER_SIZE + ulMsg, pszOrigin, ulOrg);
    }
    // These are stored sizes, so for compressed texts they count packed bytes, not characters.
    // Each has one byte, which limits MAX_TEXT to 255.
    m_achRecord[2] = static_cast<unsigned char>(ulMsg);
    m_achRecord[3] = static_cast<unsigned char>(ulOrg);
    // Leaves out the dump data, which the buffer manager adds as a second piece.
    m_ullRecordLength = HEADER_SIZE + ulMsg + ulOrg;
}

ZolClTraceEntry::~ZolClTraceEntry() { m_pvData = nullptr; }

// Stores the lowest byte first on any host: 0x01020304 becomes 04 03 02 01.
void ZolClTraceEntry::writeW32(size_t ulOffset, uint32_t ulValue) {
    for (int i = 0; i < 4; ++i) m_achRecord[ulOffset + i] = static_cast<unsigned char>(ulValue >> (8 * i));
}

void ZolClTraceEntry::compressWriteBits(unsigned char* pTarget, size_t ulPos, char cValue, size_t ulBits) {
    // The size is given as unlimited, so the byte after the position may be written too and must
    // belong to the caller. The cast keeps a negative char from spreading its sign bits.
    putBits(pTarget, static_cast<size_t>(-1), ulPos, static_cast<unsigned char>(cValue), ulBits);
}

char ZolClTraceEntry::deCompressReadBits(const unsigned char* pSource, size_t ulPos, size_t ulBits) {
    return static_cast<char>(getBits(pSource, static_cast<size_t>(-1), ulPos, ulBits));
}

// Returns the number of whole bytes used. Characters of the alphabet cost 6 bits and others,
// digits among them, 14.
size_t ZolClTraceEntry::compressCString(unsigned char* pTarget, const char* pszText, size_t ulMaxBytes) {
    // A limit of 0 must leave here, as ulMaxBytes - 1 further down would wrap.
    if (ulMaxBytes == 0 || pszText == nullptr) return 0;
    const size_t ulLimit = 8 * ulMaxBytes;
    size_t p = 0;
    for (const unsigned char* pc = reinterpret_cast<const unsigned char*>(pszText); *pc != 0; ++pc) {
        const int code = kCodes.code[*pc];
        const size_t bits = code >= 0 ? 6 : 14;
        // A character is stored whole or not at all, and the text ends at the first one that does
        // not fit.
        if (p + bits > ulLimit) break;
        if (code >= 0) {
            putBits(pTarget, ulMaxBytes, p, static_cast<unsigned>(code), 6);
        } else {
            putBits(pTarget, ulMaxBytes, p, kEscape, 6);
            putBits(pTarget, ulMaxBytes, p + 6, *pc, 8);
        }
        p += bits;
        // Stops once the last byte has been begun. With a limit of 3 bytes, three 6-bit codes
        // reach 18 bits, which is past 16.
        if (p > 8 * (ulMaxBytes - 1)) break;
    }
    if (p % 8 != 0) {
        const size_t missing = 8 - p % 8;
        // Fills the last byte with ones. AB gives 001011 001100 and four ones, that is 2C CF.
        // Zeros could be taken for a blank, whose code is 0, when six bits are missing.
        putBits(pTarget, ulMaxBytes, p, kEscape, missing);
        p += missing;
    }
    return p / 8;
}

// The target needs room for one character per 6 bits plus the terminator: 3 packed bytes can give
// 4 characters, so 5 bytes.
size_t ZolClTraceEntry::deCompressCString(char* pszTarget, const unsigned char* pSource, size_t ulLength) {
    const size_t ulBits = 8 * ulLength;
    size_t q = 0, n = 0;
    // Fewer than 6 remaining bits can only be padding. q never passes ulBits, so the subtraction
    // does not wrap.
    while (ulBits - q >= 6) {
        const unsigned code = getBits(pSource, ulLength, q, 6);
        if (code < kEscape) {
            pszTarget[n++] = kAlphabet[code];
            q += 6;
            continue;
        }
        // Padding, or an escape whose byte is cut off.
        if (ulBits - q - 6 < 8) break;
        // An escaped character is the raw byte behind the escape code: 7 is stored as 111111
        // followed by 00110111.
        pszTarget[n++] = static_cast<char>(getBits(pSource, ulLength, q + 6, 8));
        q += 14;
    }
    pszTarget[n] = '\0';
    return n;
}

// ---------------------------------------------------------------- buffer

ZolClTraceBufferAccessSemaphore::ZolClTraceBufferAccessSemaphore(const ZolClResourceKeySemaphore&) {
    // The key is not used: buffers with different keys wait for the same lock.
    bufferLock().lock();
}

ZolClTraceBufferAccessSemaphore::~ZolClTraceBufferAccessSemaphore() { bufferLock().unlock(); }

// Lays the header at the start of the block and uses the rest as the ring. The block must be
// larger than the header and is not freed by this class.
ZolClTraceBufferManager::ZolClTraceBufferManager(const ZolClResourceKeySemaphore& key, void* pvBlock,
                                                 size_t ulSize)
    : m_rKey(key),
      m_pstHeader(static_cast<ZolStTraceBufferHeader*>(pvBlock)),
      m_pfuOverflow(nullptr),
      m_pvUserData(nullptr),
      m_bDirty(false) {
    // A block that already carries the marker keeps its positions, so content written earlier
    // survives. The header holds absolute pointers, so such a block is usable only at the same
    // address.
    if (memcmp(m_pstHeader->achMarker, "ZOLT", 4) == 0) return;
    memcpy(m_pstHeader->achMarker, "ZOLT", 4);
    m_pstHeader->ullCapacity = ulSize - sizeof(ZolStTraceBufferHeader);
    m_pstHeader->pFirst = static_cast<unsigned char*>(pvBlock) + sizeof(ZolStTraceBufferHeader);
    // Points at the last usable byte, not behind it, hence the + 1 in the size calculations.
    m_pstHeader->pLast = m_pstHeader->pFirst + m_pstHeader->ullCapacity - 1;
    m_pstHeader->pRead = m_pstHeader->pFirst;
    m_pstHeader->pWrite = m_pstHeader->pFirst;
}

// Does not hand over pending bytes; flush must be called before if they are wanted.
ZolClTraceBufferManager::~ZolClTraceBufferManager() {
    m_pstHeader = nullptr;
    m_pfuOverflow = nullptr;
    m_pvUserData = nullptr;
}

bool ZolClTraceBufferManager::write(const void* pvBytes, size_t n) {
    if (n == 0) return false;
    ZolStTraceBufferHeader& h = *m_pstHeader;
    const auto* src = static_cast<const unsigned char*>(pvBytes);
    // Bytes from the write position to the end of the ring, including the last one.
    const size_t r = static_cast<size_t>(h.pLast - h.pWrite + 1);
    // An exact fit also counts as reaching the end, so pWrite never rests behind the ring. With 10
    // bytes left, 9 return false; 10 return true with pWrite back at pFirst, and 15 put 5 bytes at
    // the front.
    if (n < r) {
        memcpy(h.pWrite, src, n);
        h.pWrite += n;
        return false;
    }
    memcpy(h.pWrite, src, r);
    memcpy(h.pFirst, src + r, n - r);
    h.pWrite = h.pFirst + (n - r);
    return true;
}

void ZolClTraceBufferManager::write(const ZolClTraceEntry& entry) {
    // Held for the whole record, so that two threads cannot mix their pieces and the handler sees
    // consistent positions.
    ZolClTraceBufferAccessSemaphore guard(m_rKey);
    ZolStTraceBufferHeader& h = *m_pstHeader;
    m_bDirty = true;
    const size_t ulArea = static_cast<size_t>(entry.getRecordLength());
    const size_t ulData = static_cast<size_t>(entry.getSizeOfDumpData());
    const size_t ulTotal = ulArea + ulData;
    const size_t ulRoom = static_cast<size_t>(h.pLast - h.pWrite + 1);

    // Only a handler gives a reason to make room. Without one, the ring simply wraps over its
    // oldest bytes.
    if (m_pfuOverflow != nullptr && ulTotal > ulRoom) {
        // Hand over what is pending so the record does not overwrite it.
        if (pending() != 0) overflow();
        // Pending bytes have gone out just before, so the order of records is kept. The ring
        // positions are not changed by this path.
        if (ulTotal > h.ullCapacity) {
            // Larger than the ring: straight to the handler, whole.
            ZolStTraceOverflow st = {m_pvUserData, entry.getRecord(), ulArea, entry.getData(), ulData};
            if (ulData == 0) st.pvSecond = nullptr;
            m_pfuOverflow(&st);
            return;
        }
    }
    bool bWrapped = write(entry.getRecord(), ulArea);
    // The call stands on the left of the or, so the data is written even if the record part has
    // already wrapped.
    if (ulData != 0) bWrapped = write(entry.getData(), ulData) || bWrapped;
    if (bWrapped) {
        // The record ran to or past the end of the ring: hand it over now,
        // both pieces in one call, and restart at the first byte.
        const bool bAtEnd = h.pWrite == h.pFirst;
        // After an exact fit pWrite is back at pFirst, which would look empty if pRead stood there
        // as well. Moving it behind the end for the call makes overflow report the full stretch.
        if (bAtEnd) h.pWrite = h.pLast + 1;
        overflow();
        if (bAtEnd) h.pWrite = h.pFirst;
    }
}

// Takes no lock itself; write calls it while holding one. With a ring of 100, pRead at offset 90
// and pWrite at 5, it returns 10 + 5 = 15.
size_t ZolClTraceBufferManager::pending() const {
    const ZolStTraceBufferHeader& h = *m_pstHeader;
    if (h.pRead <= h.pWrite) return static_cast<size_t>(h.pWrite - h.pRead);
    return static_cast<size_t>(h.pLast + 1 - h.pRead) + static_cast<size_t>(h.pWrite - h.pFirst);
}

// Describes the unread bytes as one or two pieces in order and passes them on. Both write and
// flush call it under the lock.
void ZolClTraceBufferManager::overflow() {
    if (m_pfuOverflow == nullptr) return;
    ZolStTraceBufferHeader& h = *m_pstHeader;
    ZolStTraceOverflow st = {m_pvUserData, nullptr, 0, nullptr, 0};
    // Unread bytes lie in one stretch, so the second piece stays null with length 0.
    if (h.pRead < h.pWrite) {
        st.pvFirst = h.pRead;
        st.ulFirstLength = static_cast<size_t>(h.pWrite - h.pRead);
    } else if (h.pRead == h.pWrite && h.pWrite != h.pLast + 1) {
        // Everything was handed over with the last record.
        st.pvFirst = h.pRead;
    } else {
        // Bytes up to the end come first, then those from the front. This also covers both
        // positions standing behind the end: the previous record had ended there and the new one
        // filled the ring, so the first piece is empty and the second is the whole ring.
        st.pvFirst = h.pRead;
        st.ulFirstLength = static_cast<size_t>(h.pLast - h.pRead + 1);
        st.pvSecond = h.pFirst;
        st.ulSecondLength = static_cast<size_t>(h.pWrite - h.pFirst);
    }
    // The pieces point into the ring, and later records reuse that memory, so the handler must
    // finish with them or copy them before it returns. Lengths can be 0.
    m_pfuOverflow(&st);
    // Marks everything as read only after the handler has returned.
    h.pRead = h.pWrite;
}

// Passes on what has been collected since the last handover. The flag is set by write in this
// manager, so a flush without a new record does not call the handler.
void ZolClTraceBufferManager::flush() {
    ZolClTraceBufferAccessSemaphore guard(m_rKey);
    if (!m_bDirty) return;
    overflow();
    m_bDirty = false;
}

// ---------------------------------------------------------------- helpers

int zol_tprintf(const char* pszSource, int iLine, const char* pszFormat, ...) {
    printf("[%s:%d] ", pszSource, iLine);
    va_list args;
    va_start(args, pszFormat);
    vprintf(pszFormat, args);
    va_end(args);
    // Looks at the format, not at the finished text: a line break that comes in through an
    // argument does not stop the extra one.
    if (strchr(pszFormat, '\n') == nullptr) putchar('\n');
    // The return value is that of fflush, 0 or EOF, and not a character count as with printf.
    // Flushing at once keeps the line visible if the program ends abruptly.
    return fflush(stdout);
}

// The debug dump functions from here on have empty bodies: calls compile and link but print
// nothing and never read the data, so any pointer and length will do.
void zolDebugDump(const char*, const void*, size_t) {}
void zolDebugDumpBin(const char*, const void*, size_t) {}
void zolDebugDumpHex(const char*, const void*, size_t) {}
void zolDebugDump(const char*, const uint16_t*, size_t) {}
void zolDebugDump(const char*, const uint32_t*, size_t) {}
void zolDebugDump(const char*, const uint64_t*, size_t) {}
void zolDebugDumpBin(const char*, const uint16_t*, size_t) {}
void zolDebugDumpBin(const char*, const uint32_t*, size_t) {}
void zolDebugDumpBin(const char*, const uint64_t*, size_t) {}
void zolDebugDumpHex(const char*, const uint16_t*, size_t) {}
void zolDebugDumpHex(const char*, const uint32_t*, size_t) {}
void zolDebugDumpHex(const char*, const uint64_t*, size_t) {}
void zolDebugImpDump(ZolEnDump, const char*, const unsigned char*, size_t) {}
