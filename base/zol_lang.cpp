// Language and territory tables and ZolClLanguage. The territories' long
// codes and numbers come from the generated zol_lang_data.cpp.
#include "zol_lang.h"

#include <strings.h>
#include <algorithm>
#include <cstring>
#include <ostream>

#include "zol_cptables_data.h"

namespace {

struct Language {
    const char* code;
    const char* name;
};
const Language kLanguages[] = {
    {"**", "Unspecified"},
#define ZOL_LANGUAGE(code, name) {code, name},
#include "zol_lang_languages.inc"
#undef ZOL_LANGUAGE
};
constexpr int32_t kLanguageCount = sizeof kLanguages / sizeof kLanguages[0];
static_assert(kLanguageCount == 143);

struct Territory {
    const char* code;
    const char* name;
};
const Territory kTerritories[] = {
    {"**", "Unspecified"},
#define ZOL_TERRITORY(code, name) {code, name},
#include "zol_lang_territories.inc"
#undef ZOL_TERRITORY
};
constexpr int32_t kTerritoryCount = sizeof kTerritories / sizeof kTerritories[0];
static_assert(kTerritoryCount == 242);

// Binary search by code, ignoring case; -1 when absent. Row 0's "**" sorts
// before every letter, so the whole table is searched.
template <typename Row, int32_t N>
int32_t findCode(const Row (&rows)[N], const char* text, size_t length) {
    int32_t lo = 0, hi = N - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        const size_t codeLength = std::strlen(rows[mid].code);
        int cmp = strncasecmp(text, rows[mid].code, std::min(length, codeLength));
        if (cmp == 0) cmp = length < codeLength ? -1 : length > codeLength ? 1 : 0;
        if (cmp == 0) return mid;
        if (cmp < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

void compose(char* buffer, const char* language, const char* territory) {
    std::strcpy(buffer, language);
    if (territory != nullptr) {
        std::strcat(buffer, ZolClLanguage::cv_cpszCombiningCharString);
        std::strcat(buffer, territory);
    }
}

}  // namespace

const char* const ZolClLanguage::cv_cpszCombiningCharString = "-";

ZolClLanguage::ZolClLanguage(const char* pszText)
    : m_enLanguage(LANGUAGE_UNKNOWN), m_enTerritory(TERRITORY_UNKNOWN) {
    init(pszText);
}

ZolClLanguage::ZolClLanguage(uint32_t ulNumber)
    : m_enLanguage(static_cast<ZolEnLanguage>(ulNumber >> 16)),
      m_enTerritory(static_cast<ZolEnTerritory>(ulNumber & 0xFFFF)) {}

void ZolClLanguage::init(const char* pszText) {
    if (strcasecmp(pszText, "x-all") == 0 || strcasecmp(pszText, "x-unspecified") == 0) {
        m_enLanguage = LANGUAGE_UNSPECIFIED;
        m_enTerritory = TERRITORY_UNSPECIFIED;
        return;
    }
    const char* separator = std::strchr(pszText, '-');
    if (separator == nullptr) separator = std::strchr(pszText, '_');
    if (separator != nullptr) {
        const int32_t row = findCode(kTerritories, separator + 1, std::strlen(separator + 1));
        m_enTerritory = static_cast<ZolEnTerritory>(row < 0 ? TERRITORY_UNKNOWN : row);
    } else {
        m_enTerritory = TERRITORY_UNSPECIFIED;
    }
    const size_t length = std::strlen(pszText);
    if (length < 2 || (pszText[2] != '\0' && pszText[2] != '-' && pszText[2] != '_')) {
        m_enLanguage = LANGUAGE_UNKNOWN;
        return;
    }
    const int32_t row = findCode(kLanguages, pszText, 2);
    m_enLanguage = static_cast<ZolEnLanguage>(row < 0 ? LANGUAGE_UNKNOWN : row);
}

uint32_t ZolClLanguage::asNumber() const {
    return (static_cast<uint32_t>(m_enLanguage) & 0xFFFF) * 65536u +
           (static_cast<uint32_t>(m_enTerritory) & 0xFFFF);
}

void ZolClLanguage::extractShortCode(char* pszBuffer) const {
    compose(pszBuffer, getLanguageCode(m_enLanguage), getTerritoryCodeShort(m_enTerritory));
}

void ZolClLanguage::extractLongCode(char* pszBuffer) const {
    compose(pszBuffer, getLanguageCode(m_enLanguage), getTerritoryCodeLong(m_enTerritory));
}

void ZolClLanguage::extractISOShortCode(char* pszBuffer) const {
    const bool bare = m_enTerritory == TERRITORY_UNSPECIFIED || m_enTerritory == TERRITORY_UNKNOWN;
    compose(pszBuffer, getLanguageCode(m_enLanguage), bare ? nullptr : getTerritoryCodeShort(m_enTerritory));
}

void ZolClLanguage::extractISOLongCode(char* pszBuffer) const {
    const bool bare = m_enTerritory == TERRITORY_UNSPECIFIED || m_enTerritory == TERRITORY_UNKNOWN;
    compose(pszBuffer, getLanguageCode(m_enLanguage), bare ? nullptr : getTerritoryCodeLong(m_enTerritory));
}

const char* ZolClLanguage::getLanguageCode(ZolEnLanguage enLanguage) {
    return enLanguage >= 0 && enLanguage < kLanguageCount ? kLanguages[enLanguage].code : "??";
}

const char* ZolClLanguage::getLanguageName(ZolEnLanguage enLanguage) {
    return enLanguage >= 0 && enLanguage < kLanguageCount ? kLanguages[enLanguage].name : "??";
}

uint64_t ZolClLanguage::getNumberOfLanguagesSupported() { return kLanguageCount; }
uint64_t ZolClLanguage::getNumberOfTerritoriesSupported() { return kTerritoryCount; }

const char* ZolClLanguage::getTerritoryCodeShort(ZolEnTerritory enTerritory) {
    return enTerritory >= 0 && enTerritory < kTerritoryCount ? kTerritories[enTerritory].code : "??";
}

const char* ZolClLanguage::getTerritoryCodeLong(ZolEnTerritory enTerritory) {
    return enTerritory >= 0 && enTerritory < kTerritoryCount &&
                   static_cast<size_t>(enTerritory) < g_zolTerritoryDataCount
               ? g_zolTerritoryLongCodes[enTerritory]
               : "??";
}

const char* ZolClLanguage::getTerritoryName(ZolEnTerritory enTerritory) {
    return enTerritory >= 0 && enTerritory < kTerritoryCount ? kTerritories[enTerritory].name : "??";
}

int32_t ZolClLanguage::getTerritoryIdNumber(ZolEnTerritory enTerritory) {
    return enTerritory >= 0 && enTerritory < kTerritoryCount &&
                   static_cast<size_t>(enTerritory) < g_zolTerritoryDataCount
               ? g_zolTerritoryNumbers[enTerritory]
               : -1;
}

std::ostream& operator<<(std::ostream& os, const ZolClLanguage& clLanguage) {
    const int32_t language = clLanguage.getLanguage(), territory = clLanguage.getTerritory();
    if (language < 0 || language >= kLanguageCount || territory < 0 || territory >= kTerritoryCount)
        return os << "??";
    os << ZolClLanguage::getLanguageCode(clLanguage.getLanguage());
    if (clLanguage.getTerritory() != ZolClLanguage::TERRITORY_UNSPECIFIED)
        os << ZolClLanguage::cv_cpszCombiningCharString
           << ZolClLanguage::getTerritoryCodeShort(clLanguage.getTerritory());
    return os;
}
