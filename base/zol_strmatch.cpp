// String matchers. The fixed-pattern search is Boyer-Moore-Horspool: the
// skip of a byte is its distance from the pattern's end (its last character
// not counted); bytes outside the pattern skip its whole length.
#include "zol_strmatch.h"

#include <cctype>
#include <cstring>

#include "zol_filename.h"
#include "zol_memmgr.h"

namespace {

// Finds fixed text, or tests text against a wildcard pattern, and answers with a pointer into the
// text or null. The fixed search prepares its pattern and skip table once in the constructor and
// then only reads them. To ignore case, the pattern, the table and each text byte looked at go
// through the same upper-casing, so the three must stay in step. The argument is cast to unsigned
// char because toupper is undefined for other negative values than EOF.
unsigned char upper(char c) {
    return static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
}

}  // namespace

ZolClStringMatchABase::~ZolClStringMatchABase() = default;

ZolClGrep::~ZolClGrep() = default;

void ZolClGrep::init(const char*, int) { m_lStatus = 1; }

const char* ZolClGrep::getPattern(const char*) const { return nullptr; }

const char* ZolClGrep::getPattern(const char*, int) const { return nullptr; }

// When case is ignored, m_pszPattern is redirected to an upper-case copy that this object owns.
// Otherwise it stays as the base class set it.
ZolClStringSearch::ZolClStringSearch(const char* pszPattern, bool bIgnoreCase)
    : ZolClStringMatchABase(pszPattern, bIgnoreCase) {
    const char* original = m_pszPattern;
    size_t n = std::strlen(original);
    if (bIgnoreCase) {
        auto* copy = static_cast<char*>(ZolClMemoryManager::allocate(n + 1));
        // Runs up to and including n so that the terminator is copied too.
        for (size_t i = 0; i <= n; ++i) copy[i] = static_cast<char>(upper(original[i]));
        m_pszPattern = copy;
    }
    for (uint32_t& skip : m_aulSkip) skip = static_cast<uint32_t>(n);
    // Later occurrences overwrite earlier ones with smaller skips, so no match can be jumped over.
    // For abcab the skips are a = 1, b = 3, c = 2 and 5 for other bytes. The bound is written as i
    // + 1 because n - 1 would wrap for an empty pattern.
    for (size_t i = 0; i + 1 < n; ++i) {
        unsigned char c = bIgnoreCase ? upper(original[i]) : static_cast<unsigned char>(original[i]);
        m_aulSkip[c] = static_cast<uint32_t>(n - 1 - i);
    }
}

ZolClStringSearch::~ZolClStringSearch() {
    // Only the ignore-case constructor path allocated a copy, so only then is there one to free.
    if (m_bFlag) ZolClMemoryManager::free(const_cast<char*>(m_pszPattern));
}

const char* ZolClStringSearch::getPattern(const char* pszText) const {
    return getPattern(pszText, static_cast<uint32_t>(std::strlen(pszText)));
}

// Searches exactly ulLength bytes; a NUL in the text is treated like any other byte and does not
// end the search.
const char* ZolClStringSearch::getPattern(const char* pszText, uint32_t ulLength) const {
    // Byte 0 cannot occur within a C string, so its table entry still holds the default skip,
    // which is the pattern length.
    const uint32_t n = m_aulSkip[0];
    // An empty pattern matches at the start. Without this return, the skips of 0 would never move
    // the search on.
    if (n == 0) return pszText;
    const unsigned char* pattern = reinterpret_cast<const unsigned char*>(m_pszPattern);
    const unsigned char* text = reinterpret_cast<const unsigned char*>(pszText);
    auto at = [this, text](uint64_t i) { return m_bFlag ? upper(static_cast<char>(text[i])) : text[i]; };
    // The skip depends on the last byte of the window, whichever byte mismatched. For abcab in
    // abcdabcab the window goes from 0 by 1 (a) and by 3 (b) to the match at 4. The 64-bit
    // position keeps pos + n from wrapping near the 32-bit limit.
    for (uint64_t pos = 0; pos + n <= ulLength; pos += m_aulSkip[at(pos + n - 1)]) {
        // Compares from the end backwards; j reaching 0 means that all n bytes agreed.
        uint32_t j = n;
        while (j > 0 && at(pos + j - 1) == pattern[j - 1]) --j;
        if (j == 0) return pszText + pos;
    }
    return nullptr;
}

ZolClStringMatchWildcards::~ZolClStringMatchWildcards() = default;

// A hit returns the start of the text, since the wildcard test says only yes or no and gives no
// position.
const char* ZolClStringMatchWildcards::getPattern(const char* pszText) const {
    return zolMatchesWildcardPattern(m_pszPattern, pszText, m_bFlag) ? pszText : nullptr;
}
