// Keeps one normalizer for an index search and swaps it when a call's language crosses between
// Thai and non-Thai. Construction and obtainNormalizer both resolve the language through
// languageFor and build through createFor, so the same defaults and options apply to each.
#define DUV_SOURCE "duv_api/duv_normhandle"

#include "duv_normhandle.h"

#include <ctype.h>

#include "duv_index.h"
#include "duv_index_config.h"
#include "duv_index_search.h"
#include "duv_normalizer.h"

namespace {

const int32_t s_lThai = 120;  // the language number of "th"

}  // namespace

// Members initialize in declaration order: createFor reads iv_hIndexSearch and iv_clCCSID, so both
// must be declared before iv_pclNormalizer.
DuvClNormalizerHandle::DuvClNormalizerHandle(DuvTyIndexSearchHandle hIndexSearch, DuvTyCCSID usCCSID,
                                             const char* pszLanguage)
    : iv_hIndexSearch(hIndexSearch),
      iv_pclErrorInfo(hIndexSearch->getErrorInfo()),
      iv_clLanguage(languageFor(pszLanguage)),
      iv_clCCSID(static_cast<ZolClCCSID::ZolEnCCSID>(usCCSID)),
      iv_pclNormalizer(createFor(iv_clLanguage)) {}

DuvClNormalizerHandle::~DuvClNormalizerHandle() { DuvClNormalizer::destroy(iv_pclNormalizer); }

bool DuvClNormalizerHandle::isThai(const char* pszLanguage) {
    // For "" or "t" the && stops at the terminator, so nothing beyond it is read; "THA" also
    // matches.
    return tolower(static_cast<unsigned char>(pszLanguage[0])) == 't' &&
           tolower(static_cast<unsigned char>(pszLanguage[1])) == 'h';
}

DuvClNormalizer& DuvClNormalizerHandle::obtainNormalizer(const char* pszLanguage) {
    const ZolClLanguage clLanguage = languageFor(pszLanguage);
    const bool fThai = clLanguage.getLanguage() == s_lThai;
    const bool fCurrentThai = (iv_pclNormalizer->getFlags() & DuvClNormalizer::FLAG_THAI) != 0;
    // Going from "en" to "de" changes nothing, iv_clLanguage included.
    if (fThai != fCurrentThai) {
        DuvClNormalizer* pclNew = createFor(clLanguage);
        // Ends any reference returned earlier; creating first keeps the old normalizer if
        // createFor throws.
        DuvClNormalizer::destroy(iv_pclNormalizer);
        iv_pclNormalizer = pclNew;
        iv_clLanguage = clLanguage;
    }
    return *iv_pclNormalizer;
}

ZolClLanguage DuvClNormalizerHandle::languageFor(const char* pszLanguage) const {
    if (pszLanguage != nullptr && pszLanguage[0] != '\0') return languageOf(pszLanguage);
    return iv_hIndexSearch->getIndex()->getConfig()->getStopwordLanguage();
}

ZolClLanguage DuvClNormalizerHandle::languageOf(const char* pszLanguage) {
    ZolClLanguage clLanguage(pszLanguage);
    // A "th" prefix that does not parse to 120 falls back to plain "th".
    if (isThai(pszLanguage) && clLanguage.getLanguage() != s_lThai) return ZolClLanguage("th");
    return clLanguage;
}

DuvClNormalizer* DuvClNormalizerHandle::createFor(const ZolClLanguage& language) const {
    return DuvClNormalizer::create(iv_hIndexSearch->getIndex()->getConfig()->getNormalizationOptions(),
                                   iv_clCCSID, language);
}
