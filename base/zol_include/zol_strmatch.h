/* String matchers behind one interface: getPattern answers where a text
 * matches the pattern given at construction, or null.
 *
 * The pattern text is the caller's and must outlive the matcher (the
 * ignore-case search keeps its own copy). A matcher is read-only after
 * construction and may be shared between threads. */
#ifndef ZOL_STRMATCH_H
#define ZOL_STRMATCH_H

#include <stdint.h>

#include "zol_export.h"

class ZOL_EXPORT ZolClStringMatchABase {
public:
    ZolClStringMatchABase(const char* pszPattern, bool bFlag)
        : m_pszPattern(pszPattern != nullptr ? pszPattern : ""), m_bFlag(bFlag) {}
    virtual ~ZolClStringMatchABase();

    virtual const char* getPattern(const char* pszText) const = 0;

protected:
    const char* m_pszPattern;
    bool m_bFlag;  // meaning set by each matcher
};

/* Stand-in for a regular-expression matcher: matches nothing. */
class ZOL_EXPORT ZolClGrep : public ZolClStringMatchABase {
public:
    ZolClGrep(const char* pszPattern, bool bFlag) : ZolClStringMatchABase(pszPattern, bFlag) {
        init(pszPattern, 0);
    }
    ZolClGrep(int iUnused, const char* pszPattern) : ZolClStringMatchABase(pszPattern, false) {
        init(pszPattern, iUnused);
    }
    ~ZolClGrep() override;

    const char* getPattern(const char* pszText) const override;
    const char* getPattern(const char* pszText, int iUnused) const;

private:
    void init(const char* pszPattern, int iUnused);

    int32_t m_lStatus;
};

/* Fixed pattern, skip-table search; the flag asks to ignore case. */
class ZOL_EXPORT ZolClStringSearch : public ZolClStringMatchABase {
public:
    ZolClStringSearch(const char* pszPattern, bool bIgnoreCase);
    ZolClStringSearch(const ZolClStringSearch&) = delete;
    ZolClStringSearch& operator=(const ZolClStringSearch&) = delete;
    ~ZolClStringSearch() override;

    /* The first occurrence, or null; an empty pattern matches at the start. */
    const char* getPattern(const char* pszText) const override;
    /* Searches only the first ulLength characters. */
    const char* getPattern(const char* pszText, uint32_t ulLength) const;

private:
    uint32_t m_aulSkip[256];  // entry 0 holds the pattern length
};

/* Whole-text wildcard match ('*', '?'); the flag asks for exact case. */
class ZOL_EXPORT ZolClStringMatchWildcards : public ZolClStringMatchABase {
public:
    ZolClStringMatchWildcards(const char* pszPattern, bool bCaseExact)
        : ZolClStringMatchABase(pszPattern, bCaseExact) {}
    ~ZolClStringMatchWildcards() override;

    /* The text itself when all of it matches, else null. */
    const char* getPattern(const char* pszText) const override;
};

#endif
