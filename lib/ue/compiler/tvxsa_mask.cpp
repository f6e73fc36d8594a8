// Masks of a phrase and the pending term options.
//
// In a search argument "%" masks any number of characters and "_" one (in
// double-byte code pages also their full-width forms U+FF05 and U+FF3F); a
// phrase with "*" or "?" counts as masked too, and is written with "<%_>" so
// that the engine takes those two literally. Under an ESCAPE clause the SQL
// masks are replaced by two replacement characters that the phrase does not
// hold, the escape characters are removed, and the term announces the two
// with its "<" option.
#include <cstring>
#include <string_view>

#include "tvxsa_build.h"

namespace {

constexpr uint64_t kFnCheckForMasking = 0x1B000000 | 425;
constexpr uint64_t kFnSetMasking = 0x1B000000 | 426;
constexpr uint64_t kFnSingleOrAnyMask = 0x1B000000 | 435;
constexpr uint64_t kFnRemoveEscape = 0x1B000000 | 437;

// The replacement characters, in the order they are tried.
constexpr char16_t kCandidates[] = u"!&*+,-.:;=\\?[]`^_{|}~";
static_assert(sizeof kCandidates / sizeof kCandidates[0] == 22, "21 candidates");

constexpr uint32_t kWideMaskCcsids[] = {932, 943, 970, 1363, 1381, 1383, 950, 954, 964, 5039, 13488};
constexpr char16_t kNoWideMask = 1;

bool has(std::u16string_view phrase, char16_t unit) { return phrase.find(unit) != std::u16string_view::npos; }

// The unit is the SQL mask or its full-width form.
bool isMask(char16_t unit, char16_t sqlMask, char16_t wideMask) {
    return unit == sqlMask || (wideMask != kNoWideMask && unit == wideMask);
}

}  // namespace

uint32_t chkMasking(_MSK* mask, const char16_t* phrase, size_t length, _TVXTLSData* state) {
    bool wide = false;
    for (uint32_t ccsid : kWideMaskCcsids) wide = wide || ccsid == state->databaseCcsid;
    state->singleMaskWide = wide ? 0xFF3F : kNoWideMask;
    state->multiMaskWide = wide ? 0xFF05 : kNoWideMask;
    const std::u16string_view text(phrase, length);
    mask->singleMaskPresent = has(text, mask->singleMaskChar) ? 'Y' : 'N';
    mask->multiMaskPresent = has(text, mask->multiMaskChar) ? 'Y' : 'N';
    if (has(text, u'*') || has(text, u'?')) mask->singleMaskPresent = mask->multiMaskPresent = 'Y';
    if (wide && has(text, 0xFF3F)) mask->singleMaskPresent = 'Y';
    if (wide && has(text, 0xFF05)) mask->multiMaskPresent = 'Y';
    return 0;
}

uint32_t setSingleOrAnyMask(_MSK* mask, char16_t* phrase, uint16_t* chosen, char16_t sqlMask,
                            char16_t wideMask, _TVXTLSData* state) {
    const size_t length = state->tokenLength;
    // A candidate equal to the escape character would be taken for one when
    // the escape characters are removed.
    char16_t pick = 0;
    for (const char16_t* c = kCandidates; *c != u'\0' && pick == 0; ++c)
        if (utf16_memchr(phrase, *c, length) == nullptr && *c != mask->multiMaskChar &&
            *c != mask->escapeChar)
            pick = *c;
    if (pick == 0) {
        TvxErrorSetTvxError(162, kFnSingleOrAnyMask, 2, state->error);
        return 1;
    }
    *chosen = pick;
    const char16_t escape = static_cast<char16_t>(mask->escapeChar);
    if (isMask(escape, sqlMask, wideMask)) return 0;
    for (size_t i = 0; i < length; ++i) {
        if (escape != 0 && phrase[i] == escape) {
            ++i;  // the escaped unit stays as written
            continue;
        }
        if (isMask(phrase[i], sqlMask, wideMask)) phrase[i] = pick;
    }
    return 0;
}

uint32_t removeEscapeCharFromPhrase(_MSK* mask, char16_t* phrase, _TVXTLSData* state) {
    const char16_t escape = static_cast<char16_t>(mask->escapeChar);
    if (escape == 0) return 0;
    size_t length = state->tokenLength;
    size_t out = 0;
    for (size_t i = 0; i < length; ++i) {
        if (phrase[i] != escape) {
            phrase[out++] = phrase[i];
            continue;
        }
        const char16_t next = i + 1 < length ? phrase[i + 1] : u'\0';
        if (next != escape && !isMask(next, u'%', state->multiMaskWide) &&
            !isMask(next, u'_', state->singleMaskWide)) {
            // What was removed so far stays removed; the token keeps its end.
            std::memmove(phrase + out, phrase + i, (length - i) * sizeof(char16_t));
            state->tokenLength = static_cast<uint16_t>(out + length - i);
            phrase[state->tokenLength] = u'\0';
            TvxErrorSetTvxError(176, kFnRemoveEscape, 1, state->error);
            return 1;
        }
        phrase[out++] = next;
        ++i;
    }
    phrase[out] = u'\0';
    state->tokenLength = static_cast<uint16_t>(out);
    return 0;
}

uint32_t HVKDS_setMasking(_MSK* mask, _TVXTLSData* state) {
    if (mask->singleMaskPresent == 'N' && mask->multiMaskPresent == 'N') {
        TvxErrorSetTvxError(175, kFnSetMasking, 1, state->error);
        return 1;
    }
    char16_t* phrase = state->token;
    if (setSingleOrAnyMask(mask, phrase, &mask->multiMaskChar, u'%', state->multiMaskWide, state) != 0)
        return 1;
    if (setSingleOrAnyMask(mask, phrase, &mask->singleMaskChar, u'_', state->singleMaskWide, state) != 0)
        return 1;
    return removeEscapeCharFromPhrase(mask, phrase, state);
}

uint32_t HVKDS_checkForMasking(const _MSK* mask, _TVXTLSData* state) {
    if ((mask->singleMaskPresent == 'Y' || mask->multiMaskPresent == 'Y') && mask->escapeGiven == 'N') {
        TvxErrorSetTvxError(178, kFnCheckForMasking, 1, state->error);
        return 1;
    }
    return 0;
}

uint32_t HVKDS_setStemmedForm(const char16_t* form, _TVXTLSData* state) {
    constexpr size_t room = sizeof state->precisionOption / sizeof state->precisionOption[0];
    size_t n = 0;
    state->precisionOption[n++] = u'%';
    for (const char16_t* p = form; *p != u'\0' && n < room - 1; ++p) state->precisionOption[n++] = *p;
    state->precisionOption[n] = u'\0';
    return 0;
}

uint32_t HVKDS_setPreciseForm(char form, _TVXTLSData* state) {
    state->preciseForm = form;
    return 0;
}
