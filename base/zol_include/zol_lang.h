/* Languages and territories: a language code with an optional territory
 * code, such as en_US or de-CH, parsed against the built-in tables. */
#ifndef ZOL_LANG_H
#define ZOL_LANG_H

#include <stdint.h>

#include <iosfwd>

#include "zol_export.h"

class ZOL_EXPORT ZolClLanguage {
public:
    /* Position in the language table; 143 is a language the table lacks. */
    enum ZolEnLanguage : int32_t { LANGUAGE_UNSPECIFIED = 0, LANGUAGE_UNKNOWN = 143 };
    /* Position in the territory table; 242 is a territory the table lacks. */
    enum ZolEnTerritory : int32_t { TERRITORY_UNSPECIFIED = 0, TERRITORY_UNKNOWN = 242 };

    static const char* const cv_cpszCombiningCharString;

    explicit ZolClLanguage(const char* pszText);
    explicit ZolClLanguage(uint32_t ulNumber);

    ZolEnLanguage getLanguage() const { return m_enLanguage; }
    ZolEnTerritory getTerritory() const { return m_enTerritory; }
    uint32_t asNumber() const;

    /* Each writes a NUL-terminated text into a buffer of at least 7 bytes. */
    void extractShortCode(char* pszBuffer) const;
    void extractLongCode(char* pszBuffer) const;
    void extractISOShortCode(char* pszBuffer) const;
    void extractISOLongCode(char* pszBuffer) const;

    static const char* getLanguageCode(ZolEnLanguage enLanguage);
    static const char* getLanguageName(ZolEnLanguage enLanguage);
    static uint64_t getNumberOfLanguagesSupported();
    static uint64_t getNumberOfTerritoriesSupported();
    static const char* getTerritoryCodeShort(ZolEnTerritory enTerritory);
    static const char* getTerritoryCodeLong(ZolEnTerritory enTerritory);
    static const char* getTerritoryName(ZolEnTerritory enTerritory);
    static int32_t getTerritoryIdNumber(ZolEnTerritory enTerritory);

protected:
    void init(const char* pszText);

private:
    ZolEnLanguage m_enLanguage;
    ZolEnTerritory m_enTerritory;
};

ZOL_EXPORT std::ostream& operator<<(std::ostream& os, const ZolClLanguage& clLanguage);

#endif
