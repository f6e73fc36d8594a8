// Process code pages from the environment's locale; conversion through ICU.
#include "win/win_codepage.h"

#include <langinfo.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>

#include <unicode/ucnv.h>

#include <atomic>
#include <string>

namespace {

std::atomic<uint32_t (*)(void)> g_acpSource{nullptr};
std::atomic<uint32_t (*)(void)> g_oemcpSource{nullptr};

// The environment's code set, read without touching the process locale.
std::string environmentCodeSet() {
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return "ANSI_X3.4-1968";
    std::string name = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
    return name;
}

uint32_t environmentCodePage() { return winCodeSetToCCSID(environmentCodeSet().c_str()); }

// A converter for a code page number: the environment's own code set first
// (its number may be one ICU does not open by number), then the names under
// which ICU knows Windows and IBM code pages, then the number itself.
UConverter* openCodePage(uint32_t nCodePage) {
    UErrorCode rc = U_ZERO_ERROR;
    if (nCodePage != 0 && nCodePage == environmentCodePage()) {
        UConverter* cnv = ucnv_open(environmentCodeSet().c_str(), &rc);
        if (U_SUCCESS(rc)) return cnv;
    }
    const char* patterns[] = {"windows-%u", "cp%u", "ibm-%u"};
    for (const char* pattern : patterns) {
        char name[32];
        snprintf(name, sizeof name, pattern, nCodePage);
        rc = U_ZERO_ERROR;
        UConverter* cnv = ucnv_open(name, &rc);
        if (U_SUCCESS(rc)) return cnv;
    }
    rc = U_ZERO_ERROR;
    UConverter* cnv = ucnv_openCCSID(static_cast<int32_t>(nCodePage), UCNV_IBM, &rc);
    return U_SUCCESS(rc) ? cnv : nullptr;
}

}  // namespace

extern "C" uint32_t winCodeSetToCCSID(const char* pszCodeSet) {
    if (pszCodeSet == nullptr || *pszCodeSet == '\0') return 0;
    UErrorCode rc = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(pszCodeSet, &rc);
    if (U_FAILURE(rc)) return 0;
    int32_t ccsid = ucnv_getCCSID(cnv, &rc);
    ucnv_close(cnv);
    return U_SUCCESS(rc) && ccsid > 0 ? static_cast<uint32_t>(ccsid) : 0;
}

extern "C" uint32_t GetACP(void) {
    if (auto* fake = g_acpSource.load(std::memory_order_acquire)) return fake();
    return environmentCodePage();
}

extern "C" uint32_t GetOEMCP(void) {
    if (auto* fake = g_oemcpSource.load(std::memory_order_acquire)) return fake();
    return environmentCodePage();
}

extern "C" int WideCharToMultiByte(uint32_t nCodePage, uint32_t dwFlags, const char16_t* lpWideCharStr,
                                   int cchWideChar, char* lpMultiByteStr, int cbMultiByte,
                                   const char* lpDefaultChar, int* lpUsedDefaultChar) {
    if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = 0;
    if (dwFlags != 0 || lpDefaultChar != nullptr || lpWideCharStr == nullptr || cbMultiByte < 0) return 0;
    if (cbMultiByte > 0 && lpMultiByteStr == nullptr) return 0;
    int32_t units = cchWideChar;
    if (units < 0) {
        units = 0;
        while (lpWideCharStr[units] != 0) ++units;
        ++units;  // the NUL is converted too
    }
    UConverter* cnv = openCodePage(nCodePage);
    if (cnv == nullptr) return 0;
    UErrorCode rc = U_ZERO_ERROR;
    char scratch[1];
    int32_t written = ucnv_fromUChars(cnv, cbMultiByte > 0 ? lpMultiByteStr : scratch, cbMultiByte,
                                      reinterpret_cast<const UChar*>(lpWideCharStr), units, &rc);
    ucnv_close(cnv);
    if (cbMultiByte == 0) return rc == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(rc) ? written : 0;
    // ICU reports a result that exactly fills the target as "not terminated".
    if (U_FAILURE(rc) || written > cbMultiByte) return 0;
    return written;
}

extern "C" void winSetACPSource(uint32_t (*pfu)(void)) { g_acpSource.store(pfu, std::memory_order_release); }
extern "C" void winSetOEMCPSource(uint32_t (*pfu)(void)) {
    g_oemcpSource.store(pfu, std::memory_order_release);
}
