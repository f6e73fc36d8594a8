/* The character normalizer: rewrites UTF-16 text into the form in which an
 * index stores and compares words.
 *
 * Kinds (flags: 1 Unicode normalization, 2 Thai word separation, 4 mapping
 * table): a plain copy (0); NFC or NFKC through ICU (1); the mapping table
 * (4), which removes accents and expands umlauts and ligatures from U+00C0
 * to U+0233; both (5); and, for Thai text, word separation (2). Which kind
 * a text gets follows from the index's options and the text's language
 * (Thai whatever the options); the Unicode normalization applies to text of
 * every CCSID, since a document and the terms that search it may come in
 * code pages of which one holds a character composed, the other
 * decomposed.
 *
 * normalize writes at most the capacity, lowers the remaining source count
 * by what it consumed and returns the units written; what does not fit
 * stays in the source for the next call. Callers size targets as
 * getMaximumExpansion times the source length. */
#ifndef DUV_NORMALIZER_H
#define DUV_NORMALIZER_H

#include <stddef.h>
#include <stdint.h>

#include "duv_thai.h"
#include "duvapi.h"

class ZolClCCSID;
class ZolClLanguage;

/* The normalization options of an index, as its configuration holds them. */
struct DuvStNormalizationOptions {
    int32_t lUnicodeNormalization; /* 0 NONE, 1 NFC, 2 NFKC */
    bool fUmlautNormalization;
    bool fAccentRemoval;
};

enum { DUV_NORMALIZATION_FIRST = 0x00C0, DUV_NORMALIZATION_ENTRIES = 372 };

/* One code point of the mapping table and its one or two replacement units. */
struct DuvStNormalizationEntry {
    DuvTyUTF16Unit usCodePoint;
    DuvTyUTF16Unit usFirst;
    DuvTyUTF16Unit usSecond; /* 0: a single replacement */
};

/* The compiled-in table, DUV_NORMALIZATION_ENTRIES entries from U+00C0. */
const DuvStNormalizationEntry* duvNormalizationEntries();

/* A table with the options applied: 2 option bytes and the 372 entries. */
struct DuvStNormalizationTable {
    uint8_t fAccentRemoval;
    uint8_t fUmlautNormalization;
    DuvStNormalizationEntry astEntries[DUV_NORMALIZATION_ENTRIES];

    /* The entry of a unit, null outside the table's range. */
    const DuvStNormalizationEntry* find(DuvTyUTF16Unit u) const {
        return u >= DUV_NORMALIZATION_FIRST && u < DUV_NORMALIZATION_FIRST + DUV_NORMALIZATION_ENTRIES
                   ? &astEntries[u - DUV_NORMALIZATION_FIRST]
                   : nullptr;
    }
};
static_assert(sizeof(DuvStNormalizationTable) == 2234, "mapping table of 2,234 bytes");

class DUV_EXPORT DuvClNormalizer {
public:
    enum : uint32_t { FLAG_UNICODE = 1, FLAG_THAI = 2, FLAG_TABLE = 4 };

    /* The normalizer for the options, CCSID and language; reason 112 for
     * a Unicode option outside 0 to 2. Owned by the caller. */
    static DuvClNormalizer* create(const DuvStNormalizationOptions& options, const ZolClCCSID& ccsid,
                                   const ZolClLanguage& language);
    /* The current normalizer when it is the kind create would build, else
     * a new one (the current one is destroyed). */
    static DuvClNormalizer* renew(const DuvStNormalizationOptions& options, const ZolClCCSID& ccsid,
                                  const ZolClLanguage& language, DuvClNormalizer* pclCurrent);
    static DuvClNormalizer* createCopying();
    /* Null is allowed. */
    static void destroy(DuvClNormalizer* pclNormalizer) noexcept;

    virtual ~DuvClNormalizer();
    DuvClNormalizer(const DuvClNormalizer&) = delete;
    DuvClNormalizer& operator=(const DuvClNormalizer&) = delete;

    /* The most units one source unit can become. */
    virtual uint32_t getMaximumExpansion() const = 0;
    virtual size_t normalize(DuvTyUTF16Unit* pTarget, size_t ulCapacity, const DuvTyUTF16Unit* pSource,
                             size_t& rulRemaining) = 0;
    /* The UTF-8 character at pchCharacter within [pchBegin, pchEnd): its
     * byte length (never past the end) and the normalized units it
     * contributes (a mark: with the character before it, alone at the
     * beginning). */
    virtual int32_t measureUtf8Character(const char* pchCharacter, const char* pchBegin, const char* pchEnd,
                                         size_t& rulByteLength) const = 0;

    uint32_t getFlags() const { return iv_ulFlags; }

protected:
    explicit DuvClNormalizer(uint32_t ulFlags) : iv_ulFlags(ulFlags) {}

private:
    uint32_t iv_ulFlags;
};

#endif
