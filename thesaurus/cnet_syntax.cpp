/*
 * Builds four constant tables of marks and keywords on first use and hands out a pointer to the
 * one a code page number selects. Keywords are spelled in ASCII here and turned into the page's
 * bytes while a table is built, so input can be compared with them byte for byte. The number
 * routines take such a table and read or write signs and digits through it.
 */
#include "cnet_syntax.h"

#include <stdio.h>
#include <string.h>

namespace {

// EBCDIC bytes of the few ASCII characters the syntax spells.
uint8_t toEbcdic(char c) {
    if (c >= 'A' && c <= 'I') return static_cast<uint8_t>(0xC1 + (c - 'A'));
    if (c >= 'J' && c <= 'R') return static_cast<uint8_t>(0xD1 + (c - 'J'));
    if (c >= 'S' && c <= 'Z') return static_cast<uint8_t>(0xE2 + (c - 'S'));
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(0xF0 + (c - '0'));
    switch (c) {
        case '_':
            return 0x6D;
        case ':':
            return 0x7A;
        case '.':
            return 0x4B;
        case '(':
            return 0x4D;
        case ')':
            return 0x5D;
        case '*':
            return 0x5C;
        case '#':
            return 0x7B;
        case '+':
            return 0x4E;
        case '-':
            return 0x60;
        default:
            return 0x40;
    }
}

// The spelling must fit CNET_KEYWORD_MAX bytes; the longest used here, ".HIGHER_THAN", takes 12.
// Compare by length, as text is not meant to be NUL-terminated.
CnetKeyword keyword(bool ebcdic, const char* ascii, HvkCNETRelation rel, bool user) {
    CnetKeyword k{};
    k.length = static_cast<int>(strlen(ascii));
    for (int i = 0; i < k.length; ++i)
        k.text[i] = ebcdic ? toEbcdic(ascii[i]) : static_cast<uint8_t>(ascii[i]);
    k.rel = rel;
    k.userNumber = user;
    return k;
}

CnetSyntax make(bool ebcdic, uint8_t comment2) {
    auto b = [ebcdic](char c) { return ebcdic ? toEbcdic(c) : static_cast<uint8_t>(c); };
    CnetSyntax s{};
    s.ebcdic = ebcdic;
    s.strengthMark = b(':');
    s.headMark = b(':');
    s.relationMark = b('.');
    s.comment1 = b('*');
    s.comment2 = comment2 != 0 ? comment2 : b('#');
    s.open = b('(');
    s.close = b(')');
    s.blank = ebcdic ? 0x40 : ' ';
    s.plus = b('+');
    s.minus = b('-');
    s.zero = b('0');
    s.words = keyword(ebcdic, ":WORDS", {0, 0}, false);
    s.blockKeywords[0] = keyword(ebcdic, ":SYNONYM", {CNET_KIND_SYMMETRIC, 1}, false);
    s.blockKeywords[1] = keyword(ebcdic, ":RELATED", {CNET_KIND_SYMMETRIC, 2}, true);
    s.relationKeywords[0] = keyword(ebcdic, ".SYNONYM_OF", {CNET_KIND_SYMMETRIC, 1}, true);
    s.relationKeywords[1] = keyword(ebcdic, ".RELATED_TO", {CNET_KIND_SYMMETRIC, 2}, true);
    s.relationKeywords[2] = keyword(ebcdic, ".LOWER_THAN", {CNET_KIND_LOWER, 1}, true);
    s.relationKeywords[3] = keyword(ebcdic, ".HIGHER_THAN", {CNET_KIND_HIGHER, 1}, true);
    return s;
}

struct Syntaxes {
    CnetSyntax ascii = make(false, 0);
    CnetSyntax ebcdic = make(true, 0);
    CnetSyntax ebcdic28 = make(true, 0xEC);
    CnetSyntax ebcdic33 = make(true, 0x63);
};

}  // namespace

const CnetSyntax* cnet_SyntaxOf(uint8_t cp) {
    static const Syntaxes all;
    // Page 28 also lies in the range 25 to 32 tested below, so it must be picked out first to get
    // its own second comment mark.
    if (cp == 28) return &all.ebcdic28;
    if (cp == 33) return &all.ebcdic33;
    if ((cp >= 10 && cp <= 15) || (cp >= 25 && cp <= 32)) return &all.ebcdic;
    return &all.ascii;
}

// Blanks include the line end bytes, so e has to bound the line or the number may be taken from
// the next one. Without digits the result is 0.
int64_t cnet_ParseNumber(const CnetSyntax* s, const uint8_t* p, const uint8_t* e, const uint8_t** end) {
    while (p < e && cnet_IsBlank(s, *p)) ++p;
    bool negative = false;
    if (p < e && (*p == s->plus || *p == s->minus)) negative = *p++ == s->minus;
    int64_t v = 0;
    // The limit is tested before multiplying, so v stays below about 1.1e13 and cannot overflow;
    // further digits are still consumed, which leaves *end behind the whole number.
    for (; p < e && cnet_IsDigit(s, *p); ++p)
        if (v < INT64_C(1) << 40) v = v * 10 + (*p - s->zero);
    *end = p;
    return negative ? -v : v;
}

// Writes no terminator; out needs up to 20 bytes, the length of the smallest int64_t with its
// sign.
int cnet_FormatNumber(const CnetSyntax* s, int64_t v, uint8_t* out) {
    char digits[24];
    const int n = snprintf(digits, sizeof digits, "%lld", static_cast<long long>(v));
    for (int i = 0; i < n; ++i)
        out[i] = digits[i] == '-' ? s->minus : static_cast<uint8_t>(s->zero + (digits[i] - '0'));
    return n;
}
