#define DUV_SOURCE "duv_tl/duv_ta_abase"

#include "duv_ta_abase.h"

#include <string.h>

#include "duv_index_config.h"
#include "duv_origin.h"
#include "duv_trace.h"

DuvClTaABase::DuvClTaABase(ZolClMemoryPool* pclPool, const DuvClIndexConfig* pclConfig)
    : iv_pclPool(pclPool),
      iv_pclConfig(pclConfig),
      iv_pclResourceLocation(pclConfig != nullptr ? &pclConfig->getResourceLocation() : nullptr),
      iv_enLanguage(ZolClLanguage::LANGUAGE_UNKNOWN),
      iv_enTerritory(ZolClLanguage::TERRITORY_UNKNOWN) {}

DuvClTaABase::~DuvClTaABase() = default;

void DuvClTaABase::setLanguage(const ZolClLanguage& language) {
    if (language.getLanguage() == iv_enLanguage && language.getTerritory() == iv_enTerritory) return;
    const char* pszOrigin = DUV_AT(77);
    const char* pszLanguage = ZolClLanguage::getLanguageCode(language.getLanguage());
    const char* pszTerritory = ZolClLanguage::getTerritoryCodeShort(language.getTerritory());
    duvTraceData(ZOL_TRACE_DETAIL_HIGH, DUV_COMP_TEXT, ZOL_TRACE_CSTRING, pszOrigin, "new language",
                 pszLanguage, strlen(pszLanguage));
    duvTraceData(ZOL_TRACE_DETAIL_HIGH, DUV_COMP_TEXT, ZOL_TRACE_CSTRING, pszOrigin, "new language territory",
                 pszTerritory, strlen(pszTerritory));
    iv_enLanguage = language.getLanguage();
    iv_enTerritory = language.getTerritory();
}

void DuvClTaABase::resetLanguage() {
    iv_enLanguage = ZolClLanguage::LANGUAGE_UNSPECIFIED;
    iv_enTerritory = ZolClLanguage::TERRITORY_UNSPECIFIED;
}

ZolClLanguage DuvClTaABase::getLanguage() const {
    return ZolClLanguage((static_cast<uint32_t>(iv_enLanguage) & 0xFFFF) * 65536u +
                         (static_cast<uint32_t>(iv_enTerritory) & 0xFFFF));
}
