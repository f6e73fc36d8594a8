// Code pages through ICU converters opened by CCSID.
#include "host/host_codepage.h"
#include "host/host_internal.h"

#include <langinfo.h>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

namespace {

bool isUtf16(uint32_t cp) {
    return cp == 1200 || cp == 1202 || cp == 13488 || cp == 13490 || cp == 17584 || cp == 17586;
}
bool isUtf32(uint32_t cp) { return cp == 1232 || cp == 1234 || cp == 1236; }

// Opens the converter of a CCSID; null when ICU has none.
UConverter* openConverter(uint32_t cp) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* c = nullptr;
    if (cp == 1208)
        c = ucnv_open("UTF-8", &err);
    else if (isUtf16(cp))
        c = ucnv_open("UTF16_PlatformEndian", &err);
    else if (isUtf32(cp))
        c = ucnv_open("UTF32_PlatformEndian", &err);
    else if (cp == 819)
        c = ucnv_open("ISO-8859-1", &err);
    else if (cp == 367)
        c = ucnv_open("US-ASCII", &err);
    else if (cp != 0) {
        // The Windows code pages keep their Windows mappings (0x80 is the euro).
        const bool windows = cp >= 1250 && cp <= 1258;
        const std::string names[] = {(windows ? "windows-" : "ibm-") + std::to_string(cp),
                                     (windows ? "ibm-" : "windows-") + std::to_string(cp),
                                     "cp" + std::to_string(cp)};
        for (const auto& n : names) {
            err = U_ZERO_ERROR;
            c = ucnv_open(n.c_str(), &err);
            if (c && U_SUCCESS(err)) break;
            if (c) ucnv_close(c);
            c = nullptr;
        }
    }
    if (U_FAILURE(err) && c) {
        ucnv_close(c);
        c = nullptr;
    }
    return c;
}

int32_t localeCodePage() {
    // Reads the code set of the locale the process runs in; never changes it.
    const char* cs = nl_langinfo(CODESET);
    if (!cs) return 1208;
    std::string s = cs;
    for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (s == "UTF-8" || s == "UTF8") return 1208;
    if (s == "ISO-8859-1") return 819;
    if (s == "ISO-8859-15") return 923;
    if (s == "ANSI_X3.4-1968" || s == "ASCII") return 367;
    if (s.rfind("CP", 0) == 0) return std::atoi(s.c_str() + 2);
    return 1208;
}

bool numberOf(const char* s, int32_t& v) {
    if (!s || !*s) return false;
    char* end = nullptr;
    errno = 0;
    long x = std::strtol(s, &end, 10);
    if (errno || !end || *end || x <= 0 || x > 65535) return false;
    v = static_cast<int32_t>(x);
    return true;
}

}  // namespace

extern "C" {

int32_t hostGetCodePage(int32_t* pCodePage, int32_t* pCountry) {
    if (!pCodePage) return HOST_RC_BAD_ARGUMENT;
    int32_t cp = 0;
    if (!numberOf(std::getenv("XDQCODEPAGE"), cp) &&
        !numberOf(hostint::instanceSetting("CODEPAGE").c_str(), cp))
        cp = localeCodePage();
    int32_t country = 1;
    numberOf(hostint::instanceSetting("COUNTRY").c_str(), country);
    *pCodePage = cp;
    if (pCountry) *pCountry = country;
    return 0;
}

int32_t hostGetCodePageConvert(uint32_t sourceCodePage, uint32_t targetCodePage, const char* pSource,
                               size_t srcLength, char* pTarget, size_t* pSpaceLeft, uint32_t) {
    if (!pSpaceLeft || (!pSource && srcLength) || (!pTarget && *pSpaceLeft)) return HOST_RC_BAD_ARGUMENT;
    const size_t capacity = *pSpaceLeft;
    int32_t processCp = 0;
    if (sourceCodePage == 0 || targetCodePage == 0) hostGetCodePage(&processCp, nullptr);
    if (sourceCodePage == 0) sourceCodePage = static_cast<uint32_t>(processCp);
    if (targetCodePage == 0) targetCodePage = static_cast<uint32_t>(processCp);
    if (sourceCodePage == targetCodePage) {
        size_t n = srcLength < capacity ? srcLength : capacity;
        if (n) std::memcpy(pTarget, pSource, n);
        *pSpaceLeft = capacity - n;
        return n < srcLength ? HOST_RC_CP_OVERFLOW : 0;
    }
    UConverter* from = openConverter(sourceCodePage);
    UConverter* to = from ? openConverter(targetCodePage) : nullptr;
    if (!from || !to) {
        if (from) ucnv_close(from);
        return HOST_RC_CP_NO_CONVERSION;
    }
    // Invalid source bytes stop the conversion; unmappable characters become
    // the target's substitution character and are reported.
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setToUCallBack(from, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    bool substituted = false;
    struct Ctx {
        bool* flag;
    };
    Ctx ctx{&substituted};
    err = U_ZERO_ERROR;
    ucnv_setFromUCallBack(
        to,
        [](const void* context, UConverterFromUnicodeArgs* args, const UChar* codeUnits, int32_t length,
           UChar32 codePoint, UConverterCallbackReason reason, UErrorCode* e) {
            if (reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR)
                *static_cast<const Ctx*>(context)->flag = true;
            UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, args, codeUnits, length, codePoint, reason, e);
        },
        &ctx, nullptr, nullptr, &err);

    // To UTF-16 first, then one character at a time, so that a full target
    // area ends on a character boundary.
    std::vector<UChar> u(srcLength * 2 + 2);
    err = U_ZERO_ERROR;
    int32_t ulen = ucnv_toUChars(from, u.data(), static_cast<int32_t>(u.size()), pSource,
                                 static_cast<int32_t>(srcLength), &err);
    ucnv_close(from);
    if (U_FAILURE(err)) {
        ucnv_close(to);
        *pSpaceLeft = capacity;
        return HOST_RC_CP_INVALID;
    }
    size_t used = 0;
    int32_t rc = 0;
    int32_t i = 0;
    char piece[32];
    while (i <= ulen) {
        const UChar* src = u.data() + i;
        int32_t next = i;
        const bool flush = i == ulen;
        if (!flush) U16_FWD_1(u.data(), next, ulen);
        const UChar* srcEnd = u.data() + next;
        char* t = piece;
        err = U_ZERO_ERROR;
        ucnv_fromUnicode(to, &t, piece + sizeof piece, &src, srcEnd, nullptr, flush, &err);
        if (U_FAILURE(err)) {
            rc = HOST_RC_CP_INVALID;
            break;
        }
        size_t n = static_cast<size_t>(t - piece);
        if (used + n > capacity) {
            rc = HOST_RC_CP_OVERFLOW;
            break;
        }
        std::memcpy(pTarget + used, piece, n);
        used += n;
        if (flush) break;
        i = next;
    }
    ucnv_close(to);
    *pSpaceLeft = capacity - used;
    if (rc) return rc;
    return substituted ? HOST_RC_CP_SUBSTITUTED : 0;
}

int32_t hostCodePageEncoding(uint32_t codePage, int32_t query) {
    if (query != HOST_CP_QUERY_MAX_CHAR && query != HOST_CP_QUERY_SCHEME && query != HOST_CP_QUERY_MIN_CHAR)
        return -1;
    UConverter* c = openConverter(codePage);
    if (!c) return -1;
    int32_t maxc = ucnv_getMaxCharSize(c);
    int32_t minc = ucnv_getMinCharSize(c);
    UConverterType type = ucnv_getType(c);
    ucnv_close(c);
    if (query == HOST_CP_QUERY_MAX_CHAR) return maxc;
    if (query == HOST_CP_QUERY_MIN_CHAR) return minc;
    if (codePage == 1208) return HOST_CP_SCHEME_UTF8;
    if (isUtf16(codePage)) return HOST_CP_SCHEME_UTF16;
    if (isUtf32(codePage)) return HOST_CP_SCHEME_UTF32;
    switch (type) {
        case UCNV_SBCS:
        case UCNV_LATIN_1:
        case UCNV_US_ASCII:
            return HOST_CP_SCHEME_SBCS;
        case UCNV_DBCS:
            return HOST_CP_SCHEME_DBCS;
        case UCNV_EBCDIC_STATEFUL:
            return HOST_CP_SCHEME_EBCDIC_MIXED;
        default:
            break;
    }
    if (minc == 2 && maxc == 2) return HOST_CP_SCHEME_DBCS;
    return maxc == 1 ? HOST_CP_SCHEME_SBCS : HOST_CP_SCHEME_MBCS;
}

int32_t hostInitWorkArea(HostWorkArea* pArea) {
    if (!pArea) return HOST_RC_BAD_ARGUMENT;
    std::memset(pArea, 0, sizeof *pArea);
    pArea->version = HOST_INTERFACE_VERSION;
    pArea->state = 1;
    return 0;
}

int32_t hostToUpper(size_t length, uint32_t codePage, char* pBuffer, HostWorkArea*) {
    if (!pBuffer && length) return HOST_RC_BAD_ARGUMENT;
    if (length == 0) return 0;
    UConverter* c = openConverter(codePage);
    if (!c) return HOST_RC_CP_NO_CONVERSION;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    std::vector<UChar> u(length * 2 + 2);
    err = U_ZERO_ERROR;
    int32_t ulen = ucnv_toUChars(c, u.data(), static_cast<int32_t>(u.size()), pBuffer,
                                 static_cast<int32_t>(length), &err);
    if (U_FAILURE(err)) {
        ucnv_close(c);
        return HOST_RC_CP_INVALID;
    }
    // Simple (one-to-one) case mapping, code point by code point.
    std::vector<UChar> up(static_cast<size_t>(ulen) * 2 + 2);
    int32_t i = 0, j = 0;
    UBool bad = false;
    while (i < ulen) {
        UChar32 cp;
        U16_NEXT(u.data(), i, ulen, cp);
        U16_APPEND(up.data(), j, static_cast<int32_t>(up.size()), u_toupper(cp), bad);
        if (bad) break;
    }
    std::vector<char> out(length + 8);
    err = U_ZERO_ERROR;
    int32_t olen =
        bad ? -1 : ucnv_fromUChars(c, out.data(), static_cast<int32_t>(out.size()), up.data(), j, &err);
    ucnv_close(c);
    if (bad || U_FAILURE(err) || static_cast<size_t>(olen) != length) return HOST_RC_CP_INVALID;
    std::memcpy(pBuffer, out.data(), length);
    return 0;
}

}  // extern "C"
