// Converters, their route choice, the algorithmic routes and the sizes.
//
// Sizes are upper bounds: a target of getMaximumSizeForSize bytes (or of
// getMaximumSizeForLength for a count of characters) holds the whole result
// of one call for every valid text. Multi-byte targets that ICU serves are
// additionally bounded by ICU's own maximum for the converter.
#include "zol_cpconv.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "win/win_codepage.h"
#include "zol_cptables.h"
#include "zol_icu_interface.h"
#include "zol_icu_internal.h"
#include "zol_memmgr.h"

namespace {

using Conv = ZolClConverterABase::_ZolStConverter;

// Goes through memcpy because target may sit at an odd address, where a uint16_t store through a
// cast pointer would be undefined. The unit lands in host byte order, and getUnit reads it back
// the same way.
void putUnit(char* target, uint16_t unit) { std::memcpy(target, &unit, 2); }

uint16_t getUnit(const char* source) {
    uint16_t unit;
    std::memcpy(&unit, source, 2);
    return unit;
}

// Code pages whose bytes already are UCS-2 in host order, so both init methods can route them to a
// plain copy. 65500 is absent because it takes the byte-swapping route instead.
bool isHostUCS2(int32_t n) { return n == 1200 || n == 13488 || n == 17584 || n == 61955 || n == 65501; }
bool isGB18030(int32_t n) { return n == 1392 || n == 5488 || n == 18030; }
// EUC code pages with three-byte forms.
bool isEUCThreeByte(int32_t n) { return n == 954 || n == 5050 || n == 9146 || n == 13242 || n == 33722; }
// Mixed EBCDIC text brackets double-byte runs with shift-out and shift-in bytes, so one lone
// double-byte character can take 1 + 2 + 1 = 4 bytes. The size methods count on this.
bool isMixedEBCDIC(const ZolClCCSID& c) { return c.isEBCDIC() && c.isDBCS(); }

// Routes are free functions without an error channel of their own, so every failure goes into the
// record of the converter that started them.
void report(const Conv& c, uint32_t id, ZolEnErrorClass cls) { c.pclConverter->setError(id, cls); }

}  // namespace

// ---------------------------------------------------------------- routes

extern "C" uint64_t zolConvertError(Conv& c) {
    // The source pointer stays where it is and 0 bytes are reported as written. This function also
    // serves as the mark for "no route", which isSupported and deinit rely on.
    report(c, ZOL_CPCONVERTER_UNSUPPORTED, ZOL_EC_INCONSISTENT_SITUATION);
    return 0;
}

extern "C" uint64_t zolConvertByCopying(Conv& c) {
    // The smaller size limits the copy, and an odd limit is rounded down so that no unit is cut in
    // half. A source of 6 bytes and a target of 5 give n = 5, then an INCOMPLETE report and 4
    // bytes copied.
    uint64_t n = std::min(c.ulSourceSize, c.ulTargetSize);
    if (n % 2 != 0) {
        report(c, ZOL_CPCONVERTER_INCOMPLETE, ZOL_EC_USER_DATA_ERROR);
        --n;
    }
    if (n != 0) std::memmove(c.pTarget, c.rpSource, n);  // a null source may come with length 0
    c.rpSource += n;
    return n;
}

extern "C" uint64_t zolConvertByEndianSwap(Conv& c) {
    uint64_t n = std::min(c.ulSourceSize, c.ulTargetSize);
    if (n % 2 != 0) {
        report(c, ZOL_CPCONVERTER_INCOMPLETE, ZOL_EC_USER_DATA_ERROR);
        --n;
    }
    for (uint64_t i = 0; i < n; i += 2) {
        // Both bytes are read before either is written, so the swap also works when target and
        // source are the same buffer.
        const char a = c.rpSource[i], b = c.rpSource[i + 1];
        c.pTarget[i] = b;
        c.pTarget[i + 1] = a;
    }
    c.rpSource += n;
    return n;
}

// Rejects what is not UTF-8 (overlong forms, encoded surrogates, bad
// continuation bytes, five- and six-byte leads), stopping on the lead byte. A
// stray continuation byte stands for itself, and values above U+10FFFF become
// U+FFFD.
extern "C" uint64_t zolConvertByAlgorithmUTF8toUCS2(Conv& c) {
    // Each entry is the sum that the marker bits of a sequence of that length leave behind once
    // the bytes are shifted together, so one subtraction removes them all. For C3 A9 the sum is
    // (0xC3 << 6) + 0xA9 = 0x3169, and 0x3169 - 0x3080 = 0xE9.
    static const uint32_t kOffsets[] = {0x00000000, 0x00003080, 0x000E2080, 0x03C82080};
    const auto* s = reinterpret_cast<const unsigned char*>(c.rpSource);
    const uint64_t n = c.ulSourceSize;
    uint64_t i = 0, out = 0;
    while (i < n) {
        const unsigned char lead = s[i];
        // The number of bytes that must follow the lead. 4 stands for every lead from 0xF8 up and
        // is rejected on the next line, which also keeps the kOffsets index within its four
        // entries.
        const int follow = lead < 0xC0 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : 4;
        bool invalid = follow == 4 || (follow == 1 && lead < 0xC2);
        // Only bytes that are really there are checked. Since i < n, the subtraction cannot wrap.
        const uint64_t present = std::min<uint64_t>(follow, n - i - 1);
        for (uint64_t k = 1; !invalid && k <= present; ++k) invalid = (s[i + k] & 0xC0) != 0x80;
        // The first continuation byte alone decides these cases: E0 80..9F and F0 80..8F are
        // overlong, ED A0..BF would encode a surrogate. They are caught even when the rest of the
        // sequence is cut off.
        if (!invalid && present >= 1) {
            const unsigned char second = s[i + 1];
            invalid = (lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
                      (lead == 0xF0 && second < 0x90);
        }
        if (invalid) {
            report(c, ZOL_CPCONVERTER_INVALID_SEQ, ZOL_EC_INVALID_DATA);
            break;
        }
        // Tested after validity, so a truncated sequence counts as INCOMPLETE only if its present
        // bytes could still begin a good character. i stays on the lead byte, which lets a caller
        // continue from there once more bytes have arrived.
        if (present < static_cast<uint64_t>(follow)) {
            report(c, ZOL_CPCONVERTER_INCOMPLETE, ZOL_EC_USER_DATA_ERROR);
            break;
        }
        uint32_t value = 0;
        for (int k = 0; k <= follow; ++k) value = (value << 6) + s[i + k];
        value -= kOffsets[follow];
        // Values above U+10FFFF need 2 bytes, not 4, because they are written as the single unit
        // U+FFFD.
        const uint64_t need = value >= 0x10000 && value <= 0x10FFFF ? 4 : 2;
        // The room for the whole character is checked before anything is written, so a full target
        // never ends in half a surrogate pair. sourceBytesForOutput depends on this stop at a
        // character boundary.
        if (out + need > c.ulTargetSize) {
            report(c, ZOL_CPCONVERTER_TOO_BIG, ZOL_EC_DATA_OUT_OF_BOUNDS);
            break;
        }
        if (value > 0x10FFFF) {
            putUnit(c.pTarget + out, 0xFFFD);
        } else if (value >= 0x10000) {
            // U+1F600 gives 0xF600 here: the upper ten bits 0x3D make the unit D83D, the lower ten
            // bits 0x200 make DE00.
            value -= 0x10000;
            putUnit(c.pTarget + out, static_cast<uint16_t>(0xD800 + (value >> 10)));
            putUnit(c.pTarget + out + 2, static_cast<uint16_t>(0xDC00 + (value & 0x3FF)));
        } else {
            putUnit(c.pTarget + out, static_cast<uint16_t>(value));
        }
        out += need;
        i += follow + 1;
    }
    // i counts only characters that were written in full, so after any stop the source points at
    // the first one not converted.
    c.rpSource += i;
    return out;
}

extern "C" uint64_t zolConvertByAlgorithmUCS2toUTF8(Conv& c) {
    // An odd last byte is reported but does not prevent the conversion: the whole units before it
    // are still processed and the byte itself is left unread.
    if (c.ulSourceSize % 2 != 0) report(c, ZOL_CPCONVERTER_INCOMPLETE, ZOL_EC_USER_DATA_ERROR);
    const uint64_t units = c.ulSourceSize / 2;
    auto* t = reinterpret_cast<unsigned char*>(c.pTarget);
    uint64_t i = 0, out = 0;
    while (i < units) {
        const uint16_t u = getUnit(c.rpSource + 2 * i);
        uint32_t cp = u;
        uint64_t used = 1;
        // A high surrogate is joined only with a low surrogate that lies within the source. One
        // standing at the very end counts as unpaired and is replaced below.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const uint16_t low = getUnit(c.rpSource + 2 * i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                cp = 0x10000 + ((u - 0xD800u) << 10) + (low - 0xDC00u);
                used = 2;
            }
        }
        // Unpaired surrogates and the noncharacters FDD0..FDEF, FFFE and FFFF are all written as
        // U+FFFF, the bytes EF BF BF, without an error report. The test on used spares joined
        // pairs, whose first unit also lies in the surrogate range.
        if (used == 1 && ((u >= 0xD800 && u <= 0xDFFF) || (u >= 0xFDD0 && u <= 0xFDEF) || u >= 0xFFFE))
            cp = 0xFFFF;
        const uint64_t need = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp >= 0x10000 ? 4 : 3;
        if (out + need > c.ulTargetSize) {
            report(c, ZOL_CPCONVERTER_TOO_BIG, ZOL_EC_DATA_OUT_OF_BOUNDS);
            break;
        }
        if (need == 1) {
            t[out] = static_cast<unsigned char>(cp);
        } else if (need == 2) {
            // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and the low six bits are 0x29.
            t[out] = static_cast<unsigned char>(0xC0 | (cp >> 6));
            t[out + 1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        } else if (need == 3) {
            t[out] = static_cast<unsigned char>(0xE0 | (cp >> 12));
            t[out + 1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            t[out + 2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        } else {
            // U+1F600 becomes F0 9F 98 80, from the bit groups 0, 0x1F, 0x18 and 0.
            t[out] = static_cast<unsigned char>(0xF0 | (cp >> 18));
            t[out + 1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            t[out + 2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            t[out + 3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        }
        out += need;
        i += used;
    }
    c.rpSource += 2 * i;
    return out;
}

// Units above U+00FF have no byte in ISO 8859-1: they become 0x1A and the
// conversion reports CPCONVERTER_INVALID_SEQ after converting the rest.
extern "C" uint64_t zolConvertByAlgorithmUCS2to819(Conv& c) {
    if (c.ulSourceSize % 2 != 0) report(c, ZOL_CPCONVERTER_INCOMPLETE, ZOL_EC_USER_DATA_ERROR);
    const uint64_t units = c.ulSourceSize / 2;
    // One unit yields exactly one byte, so the target size in bytes is also the limit in units.
    const uint64_t count = std::min(units, c.ulTargetSize);
    bool substituted = false;
    for (uint64_t i = 0; i < count; ++i) {
        const uint16_t u = getUnit(c.rpSource + 2 * i);
        // The flag collects substitutions so that they are reported once after the loop, however
        // many there were.
        substituted = substituted || u > 0xFF;
        c.pTarget[i] = static_cast<char>(u > 0xFF ? 0x1A : u);
    }
    if (substituted) report(c, ZOL_CPCONVERTER_INVALID_SEQ, ZOL_EC_INVALID_DATA);
    if (count < units) report(c, ZOL_CPCONVERTER_TOO_BIG, ZOL_EC_DATA_OUT_OF_BOUNDS);
    c.rpSource += 2 * count;
    return count;
}

extern "C" uint64_t zolConvertByWindowsCallUCS2ToWinCP(Conv& c) {
    const uint64_t units = c.ulSourceSize / 2;
    // WideCharToMultiByte treats a length of 0 as an invalid parameter, so empty input has to be
    // answered before the call.
    if (units == 0) {  // nothing to convert is no failure
        c.rpSource += c.ulSourceSize;
        return 0;
    }
    // Its lengths are int, hence the clamping to INT_MAX. With no flags and a null default
    // character, the system's own default replaces characters that the code page lacks.
    const int written = WideCharToMultiByte(
        static_cast<uint32_t>(c.pclConverter->getTargetCCSID().getNumber()), 0,
        reinterpret_cast<const char16_t*>(c.rpSource), static_cast<int>(std::min<uint64_t>(units, INT_MAX)),
        c.pTarget, static_cast<int>(std::min<uint64_t>(c.ulTargetSize, INT_MAX)), nullptr, nullptr);
    // More than INT_MAX units are refused even if the clamped call succeeded, because then only a
    // part of the source would have been converted. On this path the source pointer is not moved.
    if (written <= 0 || units > INT_MAX) {
        report(c, ZOL_CPCONVERTER_TOO_BIG, ZOL_EC_DATA_OUT_OF_BOUNDS);
        return 0;
    }
    c.rpSource += c.ulSourceSize;
    return static_cast<uint64_t>(written);
}

// ---------------------------------------------------------------- base

ZolClConverterABase::ZolClConverterABase(const ZolClCCSID& clSource, const ZolClCCSID& clTarget)
    : m_stError{0, ZOL_EC_UNKNOWN},
      m_clSourceCCSID(clSource),
      m_clTargetCCSID(clTarget),
      m_pRouteData(nullptr),
      m_pfuRoute(zolConvertError) {}

// The derived parts are already gone at this point, so deinit judges this object by its own route
// alone.
ZolClConverterABase::~ZolClConverterABase() { deinit(); }

const ZolClCCSID& ZolClConverterABase::getTargetCCSID() const { return m_clTargetCCSID; }
// There is no separate flag: the route pointer itself tells whether the constructor or a later
// init found a way to convert.
bool ZolClConverterABase::isSupported() const { return m_pfuRoute != zolConvertError; }
bool ZolClConverterABase::requiresExternalICONVRoutine() const { return m_pfuRoute == zolConvertError; }
bool ZolClConverterABase::requiresExternalICUData() const {
    return m_pfuRoute == zolConvertByAlgorithmIcuToUnicode ||
           m_pfuRoute == zolConvertByAlgorithmIcuFromUnicode;
}

// Leaves the error record as it is, so callers must clear it first or, like sourceBytesForOutput,
// save it. The route moves rpSource past what it consumed and returns the bytes written.
uint64_t ZolClConverterABase::runRoute(char* pTarget, uint64_t ulTargetSize, const char*& rpSource,
                                       uint64_t ulSourceSize) const {
    _ZolStConverter conv{this, pTarget, ulTargetSize, rpSource, ulSourceSize};
    return m_pfuRoute(conv);
}

bool ZolClConverterABase::refuseNullBuffers(const char* pTarget, uint64_t ulTargetSize, const char* pSource,
                                            uint64_t ulSourceSize) const {
    // A null pointer is accepted as long as its size is 0, so empty input and empty targets need
    // no dummy buffer.
    if ((pTarget != nullptr || ulTargetSize == 0) && (pSource != nullptr || ulSourceSize == 0)) return false;
    setError(ZOL_CPCONVERTER_BAD_DESCR, ZOL_EC_INVALID_POINTER);
    return true;
}

uint64_t ZolClConverterABase::convertBytes(char* pTarget, uint64_t ulTargetSize, const char*& rpSource,
                                           uint64_t ulSourceSize) const {
    // Cleared before the pointer check, so the record read afterwards belongs to this call and not
    // to an earlier one.
    clearError();
    if (refuseNullBuffers(pTarget, ulTargetSize, rpSource, ulSourceSize)) return 0;
    return runRoute(pTarget, ulTargetSize, rpSource, ulSourceSize);
}

uint64_t ZolClConverterABase::convertBytes(char* pTarget, uint64_t ulTargetSize, const void* pSource,
                                           uint64_t ulSourceSize) const {
    // Only this local copy is moved. A caller who has to know how far the conversion got must use
    // the overload taking the pointer by reference.
    const char* p = static_cast<const char*>(pSource);
    return convertBytes(pTarget, ulTargetSize, p, ulSourceSize);
}

// A result of 0 means that there is no further bound. The size methods take the maximum of it and
// their own estimate, so 0 leaves that estimate unchanged.
uint64_t ZolClConverterABase::icuBoundForUnits(uint64_t ulUnits) const {
    if (m_pfuRoute == zolConvertByAlgorithmIcuFromUnicode)
        return zolIcuMaxBytesForUnits(m_pRouteData, ulUnits);
    if (m_pfuRoute == zolConvertByWindowsCallUCS2ToWinCP) return 4 * ulUnits;
    return 0;
}

// Tries the algorithmic routes first, then the built-in tables and ICU last. When nothing matches,
// the route stays as it was, so it must be zolConvertError on entry, as the constructor and deinit
// leave it.
void ZolClConverterABase::initCodePage2Unicode() {
    int32_t n = m_clSourceCCSID.getNumber();
    if (n == 65500) {
        m_pfuRoute = zolConvertByEndianSwap;
        return;
    }
    if (isHostUCS2(n)) {
        m_pfuRoute = zolConvertByCopying;
        return;
    }
    if (n == 1208) {
        m_pfuRoute = zolConvertByAlgorithmUTF8toUCS2;
        return;
    }
    // Maps numbers onto the one under which tables and ICU are asked, for example 5026 onto 930.
    // Only the local n changes: m_clSourceCCSID keeps the caller's number, so the size methods
    // have to recognise these variants themselves.
    switch (n) {
        case 936:
            n = 1386;
            break;
        case 938:
            n = 948;
            break;
        case 954:
            n = 33722;
            break;
        case 5026:
            n = 930;
            break;
        case 5035:
            n = 939;
            break;
        case 5488:
        case 18030:
            n = 1392;
            break;
        default:
            break;
    }
    if (const uint16_t* table = zolGetSBCStoUCS2Table(n)) {
        m_pRouteData = table;
        m_pfuRoute = m_clSourceCCSID.isEBCDIC() ? zolConvertByTablesSBCS_EBCDICtoUCS2
                                                : zolConvertByTablesSBCS_ASCIItoUCS2;
        return;
    }
    // The table lookup sets this flag, so here the table decides on the EBCDIC route, whereas the
    // single-byte case above asks the CCSID.
    bool ebcdic = false;
    if (const _ZolStDBCSTable* table = zolGetDBCStoUCS2Table(n, ebcdic)) {
        m_pRouteData = table;
        m_pfuRoute = ebcdic ? zolConvertByTablesDBCS_EBCDICtoUCS2 : zolConvertByTablesDBCS_ASCIItoUCS2;
        return;
    }
    // A failed open is noted in m_stError and leaves the converter unsupported.
    if (const void* handle = zolGetICUConverter(static_cast<uint32_t>(n), m_stError)) {
        m_pRouteData = handle;
        m_pfuRoute = zolConvertByAlgorithmIcuToUnicode;
    }
}

void ZolClConverterABase::initUnicode2CodePage() {
    int32_t n = m_clTargetCCSID.getNumber();
    if (n == 819) {
        m_pfuRoute = zolConvertByAlgorithmUCS2to819;
        return;
    }
    // Without a table for 500 or 850 the search simply goes on and can still end at ICU.
    if (n == 500 || n == 850) {
        if (const _ZolStUCS2toSBCSTable* table = zolGetUCS2toSBCSTable(n)) {
            m_pRouteData = table;
            m_pfuRoute = zolConvertByTablesUCS2toSBCS;
            return;
        }
    }
    if (isHostUCS2(n)) {
        m_pfuRoute = zolConvertByCopying;
        return;
    }
    if (n == 1208) {
        m_pfuRoute = zolConvertByAlgorithmUCS2toUTF8;
        return;
    }
    if (n == 65500) {
        m_pfuRoute = zolConvertByEndianSwap;
        return;
    }
    if (n == 5488 || n == 18030) n = 1392;
    if (const void* handle = zolGetICUConverter(static_cast<uint32_t>(n), m_stError)) {
        m_pRouteData = handle;
        m_pfuRoute = zolConvertByAlgorithmIcuFromUnicode;
        return;
    }
    // The last resort, reached only without an ICU converter and limited to the system's active
    // ANSI or OEM code page. 0 is ruled out because Windows reads it as the default ANSI code page
    // rather than as a code page of its own.
    if (n != 0 && (static_cast<uint32_t>(n) == GetACP() || static_cast<uint32_t>(n) == GetOEMCP()))
        m_pfuRoute = zolConvertByWindowsCallUCS2ToWinCP;
}

void ZolClConverterABase::initNewCodePage2Unicode(const ZolClCCSID& clSource) {
    // Must come first: initCodePage2Unicode leaves the route alone when nothing matches, so an
    // unsupported clSource would otherwise keep the former route.
    deinit();
    m_clSourceCCSID = clSource;
    initCodePage2Unicode();
}

void ZolClConverterABase::deinit() {
    // The test reads m_pfuRoute and therefore has to run before the route is reset below.
    if (requiresExternalICUData()) zolDeleteICUConverter(m_pRouteData);
    m_pRouteData = nullptr;
    m_pfuRoute = zolConvertError;
}

void ZolClConverterABase::setConverterError() { m_pfuRoute = zolConvertError; }

const char* ZolClConverterABase::getUCS2BigEndianId() { return "\xFE\xFF"; }
const char* ZolClConverterABase::getUCS2LittleEndianId() { return "\xFF\xFE"; }
// Fixed to little endian, so the code assumes a little-endian host.
const char* ZolClConverterABase::getUCS2HostEndianId() { return getUCS2LittleEndianId(); }

bool ZolClConverterABase::isUCS2BigEndianId(const char* pszText) {
    // The casts matter where plain char is signed: there 0xFE would be read as -2 and never match.
    // An empty string fails on its first byte, so the second is not read.
    return static_cast<unsigned char>(pszText[0]) == 0xFE && static_cast<unsigned char>(pszText[1]) == 0xFF;
}

bool ZolClConverterABase::isUCS2LittleEndianId(const char* pszText) {
    return static_cast<unsigned char>(pszText[0]) == 0xFF && static_cast<unsigned char>(pszText[1]) == 0xFE;
}

// Checks nothing and reads as many bytes as the lead announces, up to six, so the caller must pass
// a complete sequence. E2 82 AC gives 0xE412C - 0xE2080 = 0x20AC.
uint32_t ZolClConverterABase::convertUtf8CharToUtf32(const char* pszText) {
    static const uint32_t kOffsets[] = {0x00000000, 0x00003080, 0x000E2080,
                                        0x03C82080, 0xFA082080, 0x82082080};
    const auto* s = reinterpret_cast<const unsigned char*>(pszText);
    const unsigned char lead = s[0];
    const int follow = lead < 0xC0   ? 0
                       : lead < 0xE0 ? 1
                       : lead < 0xF0 ? 2
                       : lead < 0xF8 ? 3
                       : lead < 0xFC ? 4
                                     : 5;
    uint32_t value = 0;
    // For the longest forms the upper bits wrap in 32 bits. The matching kOffsets entries are
    // reduced the same way, so the subtraction still comes out right.
    for (int k = 0; k <= follow; ++k) value = (value << 6) + s[k];
    return value - kOffsets[follow];
}

// ---------------------------------------------------------------- derived

ZolClCodePage2UnicodeConverter::ZolClCodePage2UnicodeConverter(const ZolClCCSID& clSource)
    : ZolClConverterABase(clSource, ZolClCCSID(ZolClCCSID::CCSID_UCS2)) {
    // The base constructor has only set zolConvertError, so the route is chosen here, once the
    // CCSIDs are in place.
    initCodePage2Unicode();
}

ZolClCodePage2UnicodeConverter::~ZolClCodePage2UnicodeConverter() = default;

// n counts characters and the result is in bytes: 10 characters need 20 bytes, or 40 where
// surrogate pairs can occur.
uint64_t ZolClCodePage2UnicodeConverter::getMaximumSizeForLength(uint64_t n) const {
    const int32_t s = m_clSourceCCSID.getNumber();
    // A character beyond the BMP needs two units.
    if (isGB18030(s) || s == 1208 || requiresExternalICUData()) return 4 * n;
    return 2 * n;
}

uint64_t ZolClCodePage2UnicodeConverter::getMaximumSizeForSize(uint64_t n) const {
    if (m_clSourceCCSID.getNumber() == 1392) return 2 * n;
    if (m_clSourceCCSID.isUCS2()) return n;
    // One source byte yields at most one unit. This covers UTF-8 too: an ASCII byte becomes 2
    // bytes, and a four-byte sequence becomes a pair of 4 bytes, well below 8.
    return 2 * n;
}

ZolClUnicode2CodePageConverter::ZolClUnicode2CodePageConverter(const ZolClCCSID& clTarget)
    : ZolClConverterABase(ZolClCCSID(ZolClCCSID::CCSID_UCS2), clTarget) {
    initUnicode2CodePage();
}

ZolClUnicode2CodePageConverter::~ZolClUnicode2CodePageConverter() = default;

uint64_t ZolClUnicode2CodePageConverter::getMaximumSizeForLength(uint64_t n) const {
    const int32_t t = m_clTargetCCSID.getNumber();
    uint64_t size = 2 * n;
    if (t == 1208)
        size = 5 * n;
    else if (isGB18030(t) || isMixedEBCDIC(m_clTargetCCSID))
        size = 4 * n;
    // The ICU or Windows bound is asked for 2 * n units because each character may be a surrogate
    // pair.
    return std::max(size, icuBoundForUnits(2 * n));
}

uint64_t ZolClUnicode2CodePageConverter::getMaximumSizeForSize(uint64_t n) const {
    const int32_t t = m_clTargetCCSID.getNumber();
    // n is the size in bytes, so n / 2 units have to fit. For UTF-8 three bytes per unit are
    // enough, since a pair makes four bytes out of two units: n = 10 gives 15. Mixed EBCDIC must
    // be tested before the plain double-byte case, which would also match it and allow only two
    // bytes per unit instead of four.
    uint64_t size;
    if (t == 1208)
        size = (n / 2) * 3;
    else if (isGB18030(t) || isMixedEBCDIC(m_clTargetCCSID))
        size = 2 * n;
    else if (m_clTargetCCSID.isUCS2())
        size = n;
    else if (isEUCThreeByte(t))
        size = (n / 2) * 3;
    else if (m_clTargetCCSID.isDBCS())
        size = n & ~uint64_t{1};
    else
        size = n / 2;
    return std::max(size, icuBoundForUnits(n / 2));
}

ZolClCodePage2CodePageConverter::ZolClCodePage2CodePageConverter(const ZolClCCSID& clSource,
                                                                 const ZolClCCSID& clTarget)
    : ZolClCodePage2UnicodeConverter(clSource),
      m_clUnicode2CodePage(clTarget),
      m_pTmpBuffer(nullptr),
      m_ulTmpBufferSize(0) {
    // The record shows a failed ICU open of either part.
    if (m_stError.ulErrorId == 0) m_stError = m_clUnicode2CodePage.getError();
}

ZolClCodePage2CodePageConverter::~ZolClCodePage2CodePageConverter() {
    ZolClMemoryManager::free(m_pTmpBuffer);
}

const ZolClCCSID& ZolClCodePage2CodePageConverter::getTargetCCSID() const {
    // The inherited m_clTargetCCSID is UCS-2, the target of the first step only. The real target
    // belongs to the second step.
    return m_clUnicode2CodePage.getTargetCCSID();
}

bool ZolClCodePage2CodePageConverter::isSupported() const {
    return ZolClConverterABase::isSupported() && m_clUnicode2CodePage.isSupported();
}

bool ZolClCodePage2CodePageConverter::requiresExternalICONVRoutine() const {
    return ZolClConverterABase::requiresExternalICONVRoutine() ||
           m_clUnicode2CodePage.requiresExternalICONVRoutine();
}

bool ZolClCodePage2CodePageConverter::requiresExternalICUData() const {
    return ZolClConverterABase::requiresExternalICUData() || m_clUnicode2CodePage.requiresExternalICUData();
}

uint64_t ZolClCodePage2CodePageConverter::getMaximumSizeForLength(uint64_t n) const {
    // The count of characters is the same on both sides, so only the target code page matters.
    return m_clUnicode2CodePage.getMaximumSizeForLength(n);
}

uint64_t ZolClCodePage2CodePageConverter::getMaximumSizeForSize(uint64_t n) const {
    if (m_clSourceCCSID == getTargetCCSID()) return n;
    // Chains the bounds of both steps. Ten bytes of 819 going to 1208 give u = 20 and t = 30. The
    // bound for ten characters is 50, so the result is 30.
    const uint64_t u = ZolClCodePage2UnicodeConverter::getMaximumSizeForSize(n);
    const uint64_t t = m_clUnicode2CodePage.getMaximumSizeForSize(u);
    if (m_clSourceCCSID.getNumber() == 1392) return u;
    if (m_clSourceCCSID.isUCS2()) return t;
    return std::min(t, m_clUnicode2CodePage.getMaximumSizeForLength(n));
}

uint64_t ZolClCodePage2CodePageConverter::convertBytes(char* pTarget, uint64_t ulTargetSize,
                                                       const void* pSource, uint64_t ulSourceSize) const {
    const char* p = static_cast<const char*>(pSource);
    return convertBytes(pTarget, ulTargetSize, p, ulSourceSize);
}

// Although const, this changes m_pTmpBuffer and m_stError, so one converter object must not be
// used by two threads at the same time.
uint64_t ZolClCodePage2CodePageConverter::convertBytes(char* pTarget, uint64_t ulTargetSize,
                                                       const char*& rpSource, uint64_t ulSourceSize) const {
    clearError();
    if (refuseNullBuffers(pTarget, ulTargetSize, rpSource, ulSourceSize)) return 0;
    // Equal code pages run no route, so the bytes pass through unchecked. A shorter target just
    // ends the copy, and the moved source shows how much was taken.
    if (m_clSourceCCSID == getTargetCCSID()) {
        const uint64_t n = std::min(ulSourceSize, ulTargetSize);
        if (n != 0) std::memmove(pTarget, rpSource, n);  // a null source may come with length 0
        rpSource += n;
        return n;
    }
    // The source already is what the second step reads, so no intermediate buffer is needed. The
    // error is copied over because callers ask this object for it.
    if (m_clSourceCCSID.isUCS2() && m_clSourceCCSID.isUCS2HostEndian()) {
        const uint64_t written =
            m_clUnicode2CodePage.convertBytes(pTarget, ulTargetSize, rpSource, ulSourceSize);
        m_stError = m_clUnicode2CodePage.getError();
        return written;
    }
    // With a host-order UCS-2 target the first step writes straight into the caller's buffer and
    // the second step is skipped.
    const ZolClCCSID& target = getTargetCCSID();
    if (target.isUCS2() && target.isUCS2HostEndian())
        return runRoute(pTarget, ulTargetSize, rpSource, ulSourceSize);

    const uint64_t needed = ZolClCodePage2UnicodeConverter::getMaximumSizeForSize(ulSourceSize);
    // The buffer is kept between calls and only grows. The surplus saves reallocations: needed =
    // 200 allocates 32969 bytes, which then serve every call needing up to 32968.
    if (needed + 1 > m_ulTmpBufferSize) {
        ZolClMemoryManager::free(m_pTmpBuffer);
        m_pTmpBuffer = nullptr;
        // Pointer and size are reset before allocating, so an exception from allocate would not
        // leave the destructor a pointer that was already freed.
        m_ulTmpBufferSize = 0;
        m_pTmpBuffer = static_cast<char*>(ZolClMemoryManager::allocate(needed + 32769));
        m_ulTmpBufferSize = needed + 32769;
    }
    // Remembered because the next call moves rpSource, possibly further than the target has room
    // for.
    const char* start = rpSource;
    const uint64_t unicodeBytes = runRoute(m_pTmpBuffer, m_ulTmpBufferSize, rpSource, ulSourceSize);
    // An incomplete tail is no reason to stop, as the whole characters before it are in the buffer
    // and can still be converted. Any other error ends the call with nothing written.
    if (m_stError.ulErrorId != 0 && m_stError.ulErrorId != ZOL_CPCONVERTER_INCOMPLETE) return 0;
    const char* unicode = m_pTmpBuffer;
    // Moves unicode past what the target could take. With "abc" in 819 going to 1208 and a target
    // of 2 bytes, unicodeBytes is 6 and used is 4, so rpSource ends at start + 2.
    const uint64_t written = m_clUnicode2CodePage.convertBytes(pTarget, ulTargetSize, unicode, unicodeBytes);
    m_stError = m_clUnicode2CodePage.getError();
    // The caller's source moves only past what reached the target.
    const uint64_t used = static_cast<uint64_t>(unicode - m_pTmpBuffer);
    if (used < unicodeBytes) rpSource = start + sourceBytesForOutput(start, ulSourceSize, used);
    return written;
}

// Finds how many source bytes produced the first ulBytes of Unicode by converting again. This
// overwrites m_pTmpBuffer, so it may run only after the second step has finished reading it.
uint64_t ZolClCodePage2CodePageConverter::sourceBytesForOutput(const char* pSource, uint64_t ulSourceSize,
                                                               uint64_t ulBytes) const {
    if (m_pfuRoute == zolConvertByAlgorithmIcuToUnicode)
        return zolIcuSourceBytesForUnits(m_pRouteData, pSource, ulSourceSize, ulBytes / 2,
                                         reinterpret_cast<char16_t*>(m_pTmpBuffer));
    // The own routes stop before the first character that does not fit, so a
    // target of exactly ulBytes ends where that output ended.
    const _ZolStError saved = m_stError;
    const char* p = pSource;
    runRoute(m_pTmpBuffer, ulBytes, p, ulSourceSize);
    m_stError = saved;
    return static_cast<uint64_t>(p - pSource);
}

// Adds no behaviour of its own: fixing the target to UTF-8 leaves buffering, error handling and
// sizes to the two-step converter.
ZolClCodePage2UTF8Converter::ZolClCodePage2UTF8Converter(const ZolClCCSID& clSource)
    : ZolClCodePage2CodePageConverter(clSource, ZolClCCSID(ZolClCCSID::CCSID_UTF8)) {}

ZolClCodePage2UTF8Converter::~ZolClCodePage2UTF8Converter() = default;
