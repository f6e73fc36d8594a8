// hvkgentab: writes the engine's character tables as one C++ source of byte
// arrays, derived at build time from ICU's converters and character database.
//
//   hvkgentab <output.cpp>
//
// Every table is data only; the rules that use them live in engine/text/hvkcp*.cpp
// and engine/text/hvkconv.cpp, and engine/text/hvkcptab.h declares the arrays.
// Derivation rules (one place, so that the tables can be checked against them):
//  - letter classes: upper/title case 1, lower case 2, caseless letters and
//    marks 3 (UTF-8) or 1 (single-byte code pages), decimal digits 6, symbols
//    and punctuation 4; unassigned positions, the euro sign and box drawing 5
//    in single-byte code pages; letters of the Common script (the micro sign)
//    count as symbols.
//  - a lower-case letter folds to its upper case only where the table can
//    hold the upper case (same lead byte, same range) and the mapping goes
//    back; otherwise it keeps its bytes with class 2.
//  - in the UTF-8 tables that carry case (two-byte characters, 0xE1
//    0xB8..0xBF) letters of one simple case folding share the bytes of the
//    folded letter's cell, each keeping its own class (final sigma with
//    sigma, capital sharp s with sharp s); a folding into ASCII (long s)
//    is left out. Where that moves a letter off the bytes the rule above
//    gave it, the legacy table pairs the new bytes with the old ones, as
//    indexes built before hold them.
//  - cells that continue the character before them to a reader: marks and
//    joiners of the grapheme cluster rules (Extend, ZWJ, SpacingMark) among
//    the three-byte characters that keep their bytes.
//  - full-width forms are found through NFKC.
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

FILE* out;

void fail(const char* what, const char* name) {
    std::fprintf(stderr, "hvkgentab: %s %s\n", what, name);
    std::exit(1);
}

// ---------------------------------------------------------------- converters

struct Cnv {
    UConverter* c = nullptr;
    explicit Cnv(const char* name) {
        UErrorCode e = U_ZERO_ERROR;
        c = ucnv_open(name, &e);
        if (U_FAILURE(e)) fail("cannot open converter", name);
        e = U_ZERO_ERROR;
        ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
        e = U_ZERO_ERROR;
        ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
    }
    ~Cnv() { ucnv_close(c); }
    Cnv(const Cnv&) = delete;
    Cnv& operator=(const Cnv&) = delete;

    // Code point of one whole character given as bytes, -1 when unmapped.
    UChar32 decode(const Bytes& b) {
        ucnv_reset(c);
        UChar buf[8];
        UErrorCode e = U_ZERO_ERROR;
        int32_t n = ucnv_toUChars(c, buf, 8, reinterpret_cast<const char*>(b.data()),
                                  static_cast<int32_t>(b.size()), &e);
        if (U_FAILURE(e) || n <= 0) return -1;
        UChar32 cp;
        int32_t i = 0;
        U16_NEXT(buf, i, n, cp);
        if (i != n || cp == 0xFFFD || cp == 0x1A) return -1;
        return cp;
    }
    UChar32 decode1(unsigned b) { return decode(Bytes{static_cast<unsigned char>(b)}); }

    // Bytes of a code point (round-trip mappings only), empty when none.
    Bytes encode(UChar32 cp) {
        ucnv_reset(c);
        UChar u[2];
        int32_t n = 0;
        UBool err = false;
        (void)err;
        U16_APPEND(u, n, 2, cp, err);
        char buf[16];
        UErrorCode e = U_ZERO_ERROR;
        int32_t m = ucnv_fromUChars(c, buf, sizeof buf, u, n, &e);
        if (U_FAILURE(e) || m <= 0) return {};
        Bytes r(buf, buf + m);
        if (decode(r) != cp) return {};
        return r;
    }
    // The double-byte pair of a code point in a mixed EBCDIC code page
    // (shift-out, pair, shift-in), or an empty result.
    Bytes encodePairEbcdic(UChar32 cp) {
        Bytes b = encode(cp);
        if (b.size() == 4 && b[0] == 0x0E && b[3] == 0x0F) return Bytes{b[1], b[2]};
        return {};
    }
    Bytes encodePair(UChar32 cp) {
        Bytes b = encode(cp);
        if (b.size() == 2) return b;
        return {};
    }
    // The pair ICU gives a code point through its fallback mappings.
    Bytes encodePairFallback(UChar32 cp) {
        ucnv_reset(c);
        ucnv_setFallback(c, true);
        UChar u[2];
        int32_t n = 0;
        UBool err = false;
        U16_APPEND(u, n, 2, cp, err);
        (void)err;
        char buf[16];
        UErrorCode e = U_ZERO_ERROR;
        int32_t m = ucnv_fromUChars(c, buf, sizeof buf, u, n, &e);
        ucnv_setFallback(c, false);
        if (U_FAILURE(e) || m != 2) return {};
        return Bytes(buf, buf + 2);
    }
};

// ---------------------------------------------------------------- characters

const UNormalizer2* nfkc() {
    static const UNormalizer2* n = [] {
        UErrorCode e = U_ZERO_ERROR;
        const UNormalizer2* r = unorm2_getNFKCInstance(&e);
        if (U_FAILURE(e)) fail("no NFKC data", "");
        return r;
    }();
    return n;
}

// NFKC of one code point when it is again one code point, else -1.
UChar32 nfkcSingle(UChar32 cp) {
    UChar src[2], dst[16];
    int32_t n = 0;
    UBool err = false;
    (void)err;
    U16_APPEND(src, n, 2, cp, err);
    UErrorCode e = U_ZERO_ERROR;
    int32_t m = unorm2_normalize(nfkc(), src, n, dst, 16, &e);
    if (U_FAILURE(e)) return -1;
    UChar32 r;
    int32_t i = 0;
    U16_NEXT(dst, i, m, r);
    return i == m ? r : -1;
}

// One-level decomposition mapping of a code point when it is one code point.
UChar32 rawDecompositionSingle(UChar32 cp) {
    UChar dst[8];
    UErrorCode e = U_ZERO_ERROR;
    int32_t m = unorm2_getRawDecomposition(nfkc(), cp, dst, 8, &e);
    if (U_FAILURE(e) || m <= 0) return -1;
    UChar32 r;
    int32_t i = 0;
    U16_NEXT(dst, i, m, r);
    return i == m ? r : -1;
}

// Spacing form of a combining mark in the CJK symbol and kana blocks: the
// character whose NFKC is a space and the mark (U+309B for U+3099).
UChar32 spacingFormOf(UChar32 mark) {
    for (UChar32 c = 0x3000; c <= 0x30FF; ++c) {
        UChar src[2] = {static_cast<UChar>(c), 0}, dst[8];
        UErrorCode e = U_ZERO_ERROR;
        int32_t m = unorm2_normalize(nfkc(), src, 1, dst, 8, &e);
        if (U_SUCCESS(e) && m == 2 && dst[0] == 0x20 && dst[1] == mark) return c;
    }
    return -1;
}

// Full-width (or wide) form of a character: the code point of the
// half-width-and-full-width block whose NFKC is the character.
UChar32 fullWidthOf(UChar32 cp) {
    static std::map<UChar32, UChar32> rev = [] {
        std::map<UChar32, UChar32> m;
        for (UChar32 c = 0xFF01; c <= 0xFFEE; ++c) {
            if (c >= 0xFF61 && c <= 0xFFDC) continue;  // half-width forms
            // The one-level <wide> mapping first (U+FFE3 is the wide macron, whose
            // full NFKC is a space and a combining mark), then NFKC.
            UChar32 r = rawDecompositionSingle(c);
            if (r < 0) r = nfkcSingle(c);
            if (r >= 0 && r != c && !m.count(r)) m[r] = c;
        }
        return m;
    }();
    auto it = rev.find(cp);
    return it == rev.end() ? -1 : it->second;
}

bool isLetterOrMark(UChar32 c) {
    int8_t t = u_charType(c);
    return t == U_UPPERCASE_LETTER || t == U_LOWERCASE_LETTER || t == U_TITLECASE_LETTER ||
           t == U_MODIFIER_LETTER || t == U_OTHER_LETTER || t == U_NON_SPACING_MARK ||
           t == U_COMBINING_SPACING_MARK || t == U_ENCLOSING_MARK;
}

bool commonScriptLetter(UChar32 c) {
    UErrorCode e = U_ZERO_ERROR;
    return uscript_getScript(c, &e) == USCRIPT_COMMON;
}

// Class by the character database: 1 upper, 2 lower, 3 caseless letter or
// mark (caseless given), 6 digit, 4 other.
int baseClass(UChar32 c, int caseless) {
    int8_t t = u_charType(c);
    if (t == U_UPPERCASE_LETTER || t == U_TITLECASE_LETTER) return 1;
    if (t == U_LOWERCASE_LETTER) return commonScriptLetter(c) ? 4 : 2;
    if (isLetterOrMark(c)) return caseless;
    if (t == U_DECIMAL_DIGIT_NUMBER) return 6;
    return 4;
}

Bytes utf8(UChar32 c) {
    unsigned char b[4];
    int32_t n = 0;
    UBool err = false;
    (void)err;
    U8_APPEND(b, n, 4, c, err);
    return Bytes(b, b + n);
}

// ---------------------------------------------------------------- output

void emit(const char* name, const Bytes& data) {
    std::fprintf(out, "extern const unsigned char %s[%zu] = {", name, data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        if (i % 24 == 0) std::fprintf(out, "\n");
        std::fprintf(out, "%u,", data[i]);
    }
    std::fprintf(out, "\n};\n");
}

unsigned asciiUpper(unsigned b) { return (b >= 'a' && b <= 'z') ? b - 32 : b; }

// ---------------------------------------------------------------- UTF-8

// Cell of a two-byte UTF-8 character by the rule of its lead byte, case
// folding aside.
void leadRuleCell(unsigned lead, unsigned second, unsigned char cell[3]) {
    UChar32 c = static_cast<UChar32>(((lead & 0x1F) << 6) | (second & 0x3F));
    cell[0] = static_cast<unsigned char>(lead);
    cell[1] = static_cast<unsigned char>(second);
    int cls;
    switch (lead) {
        case 0xC2:
        case 0xCB:
            cls = 4;
            break;
        case 0xC9:
        case 0xCC:
            cls = 3;
            break;
        case 0xCA:
        case 0xCD:
            cls = second <= 0xAF ? 3 : 4;
            break;
        case 0xD4:
            cls = 1;
            break;
        case 0xD8:
            cls = second <= 0x9F ? 4 : 3;
            break;
        case 0xD9:
        case 0xDA:
        case 0xDB:
        case 0xDC:
        case 0xDD:
        case 0xDE:
        case 0xDF:
            cls = 3;
            break;
        default: {
            bool wholeCell = lead == 0xC5 || lead == 0xCF || lead == 0xD1 || lead == 0xD5 || lead == 0xD6;
            cls = baseClass(c, 3);
            if (cls == 2) {
                UChar32 up = u_toupper(c);
                if (up != c && u_tolower(up) == c) {
                    Bytes ub = utf8(up);
                    if (ub.size() == 2 && (wholeCell || ub[0] == lead)) {
                        cell[0] = ub[0];
                        cell[1] = ub[1];
                    }
                }
            }
        }
    }
    cell[2] = static_cast<unsigned char>(cls);
}

// The first two bytes of a character's cell by the rules before case
// folding: ASCII as '!' and its upper case, two-byte characters by their
// lead byte, 0xE1 0xB8..0xBF by their row; false for any other character.
bool ruleBytes(UChar32 c, unsigned char bytes[2]) {
    if (c > 0x20 && c < 0x80) {
        bytes[0] = '!';
        bytes[1] = static_cast<unsigned char>(asciiUpper(static_cast<unsigned>(c)));
        return true;
    }
    Bytes b = utf8(c);
    unsigned char cell[3];
    if (b.size() == 2 && b[0] >= 0xC2) {
        leadRuleCell(b[0], b[1], cell);
        bytes[0] = cell[0];
        bytes[1] = cell[1];
        return true;
    }
    if (b.size() == 3 && b[0] == 0xE1 && b[1] >= 0xB8) {
        unsigned v = b[2];
        if (baseClass(c, 3) == 2) {
            UChar32 up = u_toupper(c);
            if (up != c && u_tolower(up) == c) {
                Bytes ub = utf8(up);
                if (ub.size() == 3 && ub[0] == 0xE1 && ub[1] == b[1]) v = ub[2];
            }
        }
        bytes[0] = b[1];
        bytes[1] = static_cast<unsigned char>(v);
        return true;
    }
    return false;
}

// Pairs of (new bytes, old bytes) where case folding moved a letter.
std::vector<std::pair<Bytes, Bytes>> legacy;

// A cased letter whose simple case folding is another letter takes the
// bytes of that letter's cell, its class kept; the move is recorded.
void foldCell(UChar32 c, unsigned char cell[3]) {
    const int8_t t = u_charType(c);
    if (t != U_UPPERCASE_LETTER && t != U_LOWERCASE_LETTER && t != U_TITLECASE_LETTER) return;
    // A letter the rules hold as a symbol (the micro sign) stays one.
    if (cell[2] < 1 || cell[2] > 3) return;
    const UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    unsigned char bytes[2];
    if (f == c || f < 0x80 || !ruleBytes(f, bytes)) return;
    if (bytes[0] == cell[0] && bytes[1] == cell[1]) return;
    legacy.push_back({Bytes{bytes[0], bytes[1]}, Bytes{cell[0], cell[1]}});
    cell[0] = bytes[0];
    cell[1] = bytes[1];
}

void twoByteCell(unsigned lead, unsigned second, unsigned char cell[3]) {
    leadRuleCell(lead, second, cell);
    foldCell(static_cast<UChar32>(((lead & 0x1F) << 6) | (second & 0x3F)), cell);
}

// Cell of a character given by three UTF-8 bytes whose table form is
// (first byte, second byte, class); digits and letters by their class.
void tableCell(unsigned b0, unsigned b1, UChar32 c, unsigned char cell[3]) {
    cell[0] = static_cast<unsigned char>(b0);
    cell[1] = static_cast<unsigned char>(b1);
    cell[2] = static_cast<unsigned char>(baseClass(c, 3));
}

void utf8Tables() {
    Bytes two;
    for (unsigned lead = 0xC2; lead <= 0xDF; ++lead)
        for (unsigned s = 0x80; s <= 0xBF; ++s) {
            unsigned char cell[3];
            twoByteCell(lead, s, cell);
            two.insert(two.end(), cell, cell + 3);
        }
    emit("hvk_u8_two", two);

    // Tibetan, 0xE0 0xBC..0xBF: (second - 0x40, third, class).
    Bytes tib;
    for (unsigned s = 0xBC; s <= 0xBF; ++s)
        for (unsigned t = 0x80; t <= 0xBF; ++t) {
            UChar32 c = static_cast<UChar32>(((s & 0x3F) << 6) | (t & 0x3F));
            unsigned char cell[3];
            tableCell(s - 0x40, t, c, cell);
            tib.insert(tib.end(), cell, cell + 3);
        }
    emit("hvk_u8_e0tib", tib);

    // Mongolian, 0xE1 0xA0..0xA2: (second, third, class).
    Bytes mong;
    for (unsigned s = 0xA0; s <= 0xA2; ++s)
        for (unsigned t = 0x80; t <= 0xBF; ++t) {
            UChar32 c = static_cast<UChar32>(0x1000 | ((s & 0x3F) << 6) | (t & 0x3F));
            unsigned char cell[3];
            tableCell(s, t, c, cell);
            mong.insert(mong.end(), cell, cell + 3);
        }
    emit("hvk_u8_e1mong", mong);

    // Georgian 0xE1 0x83: small letters fold to the capital of the same name
    // in 0xE1 0x82.
    Bytes geo;
    for (unsigned t = 0x80; t <= 0xBF; ++t) {
        UChar32 c = static_cast<UChar32>(0x10C0 | (t & 0x3F));
        unsigned char cell[3];
        tableCell(0x83, t, c, cell);
        if (cell[2] == 2) {
            char name[128];
            UErrorCode e = U_ZERO_ERROR;
            u_charName(c, U_UNICODE_CHAR_NAME, name, sizeof name, &e);
            std::string n(name);
            const std::string small = "GEORGIAN LETTER ";
            if (U_SUCCESS(e) && n.rfind(small, 0) == 0) {
                std::string cap = "GEORGIAN CAPITAL LETTER " + n.substr(small.size());
                e = U_ZERO_ERROR;
                UChar32 capc = u_charFromName(U_UNICODE_CHAR_NAME, cap.c_str(), &e);
                if (U_SUCCESS(e) && capc >= 0x10A0 && capc <= 0x10BF) {
                    cell[0] = 0x82;
                    cell[1] = static_cast<unsigned char>(0x80 | (capc & 0x3F));
                }
            }
        }
        geo.insert(geo.end(), cell, cell + 3);
    }
    emit("hvk_u8_e183", geo);

    // 0xE1 0xB8..0xBF (Latin extended additional, Greek extended): whole
    // cells, (second byte, third byte, class); lower case folds within the
    // row, and case folding may take a letter out of it.
    Bytes ext;
    for (unsigned s = 0xB8; s <= 0xBF; ++s)
        for (unsigned t = 0x80; t <= 0xBF; ++t) {
            UChar32 c = static_cast<UChar32>(0x1000 | ((s & 0x3F) << 6) | (t & 0x3F));
            unsigned char cell[3];
            ruleBytes(c, cell);
            cell[2] = static_cast<unsigned char>(baseClass(c, 3));
            foldCell(c, cell);
            ext.insert(ext.end(), cell, cell + 3);
        }
    emit("hvk_u8_e1ext", ext);

    // The bytes letters had before case folding moved them, after their
    // new bytes: four bytes a pair, sorted.
    std::sort(legacy.begin(), legacy.end());
    legacy.erase(std::unique(legacy.begin(), legacy.end()), legacy.end());
    Bytes old;
    for (const auto& [now, before] : legacy) {
        old.insert(old.end(), now.begin(), now.end());
        old.insert(old.end(), before.begin(), before.end());
    }
    std::fprintf(out, "extern const unsigned hvk_u8_legacy_count = %zu;\n", legacy.size());
    emit("hvk_u8_legacy", old);

    // Three-byte characters that continue the one before them (marks,
    // joiners, variation selectors), big-endian code points, sorted.
    Bytes extend;
    for (UChar32 c = 0x800; c <= 0xFFFF; ++c) {
        const int32_t gcb = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
        if (gcb != U_GCB_EXTEND && gcb != U_GCB_ZWJ && gcb != U_GCB_SPACING_MARK) continue;
        extend.push_back(static_cast<unsigned char>(c >> 8));
        extend.push_back(static_cast<unsigned char>(c & 0xFF));
    }
    std::fprintf(out, "extern const unsigned hvk_u8_extend_count = %zu;\n", extend.size() / 2);
    emit("hvk_u8_extend", extend);

    // 0xEF 0xB9 and 0xEF 0xBC..0xBF: compatibility forms through NFKC.
    Bytes ef;
    const unsigned rows[5] = {0xB9, 0xBC, 0xBD, 0xBE, 0xBF};
    for (unsigned s : rows)
        for (unsigned t = 0x80; t <= 0xBF; ++t) {
            UChar32 c = static_cast<UChar32>(0xF000 | ((s & 0x3F) << 6) | (t & 0x3F));
            unsigned char cell[3] = {0xEF, static_cast<unsigned char>(s), static_cast<unsigned char>(t)};
            UChar32 r = u_charType(c) == U_UNASSIGNED ? -1 : nfkcSingle(c);
            if (r >= 0 && r != c) {
                if (r == 0x20) {
                    cell[0] = 0x20;
                    cell[1] = 0x20;
                    cell[2] = 5;
                } else if (r > 0x20 && r < 0x80) {
                    unsigned b = static_cast<unsigned>(r);
                    cell[0] = '!';
                    cell[1] = static_cast<unsigned char>(asciiUpper(b));
                    cell[2] = (b >= 'A' && b <= 'Z')   ? 1
                              : (b >= 'a' && b <= 'z') ? 2
                              : (b >= '0' && b <= '9') ? 6
                                                       : 4;
                } else if (r >= 0x80 && r < 0x800) {
                    Bytes rb = utf8(r);
                    twoByteCell(rb[0], rb[1], cell);
                } else if (r >= 0x800 && r < 0x10000) {
                    Bytes rb = utf8(r);
                    if (rb[0] >= 0xE2) {
                        cell[0] = rb[0];
                        cell[1] = rb[1];
                        cell[2] = rb[2];
                    }
                }
            }
            ef.insert(ef.end(), cell, cell + 3);
        }
    emit("hvk_u8_ef", ef);
}

// ---------------------------------------------------------------- double-byte

// ASCII table (96 cells for 0x20..0x7F) of an ASCII-based double-byte code page.
Bytes asciiTable(Cnv& cnv, bool korean) {
    Bytes t;
    for (unsigned b = 0x20; b <= 0x7F; ++b) {
        unsigned char c0 = static_cast<unsigned char>(b), c1 = 4;
        if (b == 0x20) {
            c1 = 5;
        } else if (b >= 'A' && b <= 'Z') {
            c1 = 1;
        } else if (b >= 'a' && b <= 'z') {
            c0 = static_cast<unsigned char>(b - 32);
            c1 = 2;
        } else if (b >= '0' && b <= '9') {
            c1 = 6;
        } else if (b == 0x7F) {
            c0 = korean ? 0xFF : 0x7F;
            c1 = 0xFF;
        } else {
            UChar32 u = cnv.decode1(b);
            if (u < 0) u = static_cast<UChar32>(b);
            // JIS-Roman puts the overline at the tilde; JIS X 0208 gives it as the
            // full-width macron.
            UChar32 w = fullWidthOf(u == 0x203E ? 0x00AF : u);
            Bytes p;
            if (w >= 0) p = cnv.encodePair(w);
            if (p.empty()) p = cnv.encodePair(fullWidthOf(static_cast<UChar32>(b)));
            if (p.empty() && w >= 0) p = cnv.encodePairFallback(w);
            if (p.empty()) p = cnv.encodePairFallback(fullWidthOf(static_cast<UChar32>(b)));
            if (p.size() == 2) {
                c0 = p[0];
                c1 = p[1];
            } else {
                c1 = 0xFF;
            }
        }
        t.push_back(c0);
        t.push_back(c1);
    }
    return t;
}

// Full-width katakana pairs for half-width katakana bytes first..last, each
// given by prefix + byte; (0, 0) where the code page has none.
Bytes kanaTable(Cnv& cnv, const Bytes& prefix, unsigned first, unsigned last) {
    Bytes t;
    for (unsigned b = first; b <= last; ++b) {
        Bytes src = prefix;
        src.push_back(static_cast<unsigned char>(b));
        UChar32 u = cnv.decode(src);
        UChar32 w = u >= 0 ? rawDecompositionSingle(u) : -1;
        Bytes p;
        if (w >= 0 && w != u) p = cnv.encodePair(w);
        if (p.size() != 2 && w >= 0 && w != u) p = cnv.encodePairFallback(w);
        if (p.size() != 2 && w >= 0 && u_charType(w) == U_NON_SPACING_MARK)
            p = cnv.encodePair(spacingFormOf(w));
        if (p.size() != 2) p = Bytes{0, 0};
        t.insert(t.end(), p.begin(), p.end());
    }
    return t;
}

void dbcsTables() {
    {
        Cnv c("ibm-943_P130-1999");
        emit("hvk_asc_sjis", asciiTable(c, false));
        emit("hvk_kana_sjis", kanaTable(c, {}, 0xA0, 0xDF));
    }
    {
        Cnv c("ibm-950_P110-1999");
        emit("hvk_asc_big5", asciiTable(c, false));
    }
    {
        Cnv c("ibm-949_P110-1999");
        emit("hvk_asc_kor", asciiTable(c, true));
    }
    {
        Cnv c("ibm-1386_P100-2001");
        emit("hvk_asc_gbk", asciiTable(c, false));
    }
    {
        Cnv c("ibm-33722_P12A_P12A-2009_U2");
        emit("hvk_asc_eucjp", asciiTable(c, false));
        emit("hvk_kana_eucjp", kanaTable(c, {0x8E}, 0xA0, 0xE4));
    }
    {
        Cnv c("ibm-964_P110-1999");
        emit("hvk_asc_euctw", asciiTable(c, false));
    }
}

// ---------------------------------------------------------------- EBCDIC

// Single-byte cell table (bytes 0x40..0xFF) of a mixed EBCDIC code page.
Bytes ebcdicMixedTable(const char* name) {
    Cnv cnv(name);
    Bytes t;
    for (unsigned b = 0x40; b <= 0xFF; ++b) {
        unsigned char c0 = static_cast<unsigned char>(b), c1 = 5;
        UChar32 u = b == 0xFF ? -1 : cnv.decode1(b);
        if (b == 0x40) {
            c0 = 0x20;
            c1 = 5;
        } else if (b == 0xFF) {
            c0 = 0xFF;
            c1 = 0xFF;
        } else if (u >= 'A' && u <= 'Z') {
            c0 = static_cast<unsigned char>(u);
            c1 = 1;
        } else if (u >= 'a' && u <= 'z') {
            c0 = static_cast<unsigned char>(u - 32);
            c1 = 2;
        } else if (u >= '0' && u <= '9') {
            c0 = static_cast<unsigned char>(u);
            c1 = 6;
        } else if (u > 0x20 && u_charType(u) != U_CONTROL_CHAR) {
            Bytes p;
            UChar32 cand[4] = {fullWidthOf(u), rawDecompositionSingle(u), nfkcSingle(u), u};
            for (UChar32 w : cand)
                if (w >= 0 && p.empty()) p = cnv.encodePairEbcdic(w);
            if (p.size() == 2) {
                c0 = p[0];
                c1 = p[1];
            }
        }
        t.push_back(c0);
        t.push_back(c1);
    }
    return t;
}

// Cell table (bytes 0x40..0xFF) of a single-byte EBCDIC code page, and its
// reverse table: the same cells, with class 5 for the letters outside A..Z.
Bytes ebcdicSingleTable(const char* name, Bytes* rev) {
    Cnv cnv(name);
    Bytes t;
    for (unsigned b = 0x40; b <= 0xFF; ++b) {
        unsigned char c0 = static_cast<unsigned char>(b), c1 = 5;
        UChar32 u = cnv.decode1(b);
        if (b == 0x40) {
            c0 = 0x20;
            c1 = 5;
        } else if (b == 0xFF) {
            c0 = 0xFF;
            c1 = 0xFF;
        } else if (u < 0 || u == 0x20AC) {
            c1 = 5;
        } else if (u >= 'A' && u <= 'Z') {
            c0 = static_cast<unsigned char>(u);
            c1 = 1;
        } else if (u >= 'a' && u <= 'z') {
            c0 = static_cast<unsigned char>(u - 32);
            c1 = 2;
        } else if (u >= '0' && u <= '9') {
            c0 = static_cast<unsigned char>(u);
            c1 = 6;
        } else if (u_charType(u) == U_CONTROL_CHAR) {
            c1 = 5;
        } else {
            int cls = baseClass(u, 1);
            if (cls == 1 && u_charType(u) != U_OTHER_LETTER && u_charType(u) != U_MODIFIER_LETTER) {
                UChar32 lo = u_tolower(u);
                Bytes lb = lo != u ? cnv.encode(lo) : Bytes{};
                if (lb.size() == 1) c0 = lb[0];
            }
            if (cls == 6) cls = 4;
            c1 = static_cast<unsigned char>(cls);
            rev->push_back(c0);
            rev->push_back(cls == 1 || cls == 2 ? 5 : c1);
            t.push_back(c0);
            t.push_back(c1);
            continue;
        }
        rev->push_back(c0);
        rev->push_back(c1);
        t.push_back(c0);
        t.push_back(c1);
    }
    return t;
}

void ebcdicTables() {
    const char* mixed[5] = {"ibm-930_P120-1999", "ibm-939_P120-1999", "ibm-935_P110-1999",
                            "ibm-933_P110-1995", "ibm-937_P110-1999"};
    Bytes all;
    for (const char* m : mixed) {
        Bytes t = ebcdicMixedTable(m);
        all.insert(all.end(), t.begin(), t.end());
    }
    emit("hvk_ebc_mixed", all);  // code pages 10..14, 384 bytes each

    // 15, then 25..33.
    const char* single[10] = {"ibm-37_P100-1995",   "ibm-273_P100-1995",  "ibm-297_P100-1995",
                              "ibm-1025_P100-1995", "ibm-1026_P100-1995", "ibm-875_P100-1995",
                              "ibm-424_P100-1995",  "ibm-280_P100-1995",  "ibm-284_P100-1995",
                              "ibm-278_P100-1995"};
    all.clear();
    Bytes rev;
    for (const char* s : single) {
        Bytes t = ebcdicSingleTable(s, &rev);
        all.insert(all.end(), t.begin(), t.end());
    }
    emit("hvk_ebc_single", all);
    emit("hvk_ebc_single_rev", rev);
}

// ---------------------------------------------------------------- single-byte

struct SbClassFold {
    unsigned char cls = 0, fold = 0;
};

bool boxDrawing(UChar32 u) { return u >= 0x2500 && u <= 0x259F; }

// Class and fold of one byte of a range [lo, hi] of a single-byte code page.
SbClassFold sbEntry(Cnv& cnv, unsigned b, unsigned lo, unsigned hi, bool reverseFold) {
    SbClassFold r;
    UChar32 u = cnv.decode1(b);
    if (u < 0 || u == 0x20AC || boxDrawing(u) || u_charType(u) == U_CONTROL_CHAR ||
        u_charType(u) == U_UNASSIGNED) {
        r.cls = 5;
        return r;
    }
    int cls = baseClass(u, 1);
    r.cls = static_cast<unsigned char>(cls);
    auto inRange = [&](unsigned x) { return x >= lo && x <= hi; };
    if (cls == 2 && !reverseFold) {
        UChar32 up = u_toupper(u);
        Bytes ub = up != u ? cnv.encode(up) : Bytes{};
        if (ub.size() == 1 && (inRange(ub[0]) || ub[0] < 0x80)) r.fold = ub[0];
    } else if (cls == 1) {
        UChar32 low = u_tolower(u);
        Bytes lb = low != u ? cnv.encode(low) : Bytes{};
        if (lb.size() == 1) {
            if (reverseFold && lb[0] >= 0x80)
                r.fold = lb[0];
            else if (!reverseFold && lb[0] >= 0x80 && !inRange(lb[0]))
                r.fold = lb[0];
            else if (!reverseFold && lb[0] < 0x80)
                r.fold = static_cast<unsigned char>(asciiUpper(lb[0]));
        }
    }
    if (r.fold == b) r.fold = 0;
    return r;
}

void singleByteTables() {
    // Order: 6, 7, 8, 16..24. Each: 256 class bytes (0 = outside every range)
    // then 256 fold bytes.
    struct Cp {
        const char* name;
        int layout;
    };  // 0: 0x80..0xFF, 1: 0xA0..0xFF, 2: shared 0x80..0x9F + 0xA0..0xFF
    const Cp cps[13] = {{"ibm-850_P100-1995", 0},
                        {"ISO-8859-1", 1},
                        {"windows-1252", 2},
                        {"windows-1250", 0},
                        {"windows-1251", 0},
                        {"windows-1253", 0},
                        {"windows-1254", 2},
                        {"windows-1255", 0},
                        {"windows-1256", 0},
                        {"windows-1257", 0},
                        {"windows-1258", 0},
                        {"windows-874", 2},
                        {nullptr, 0}};
    // Shared 0x80..0x9F table: the positions that 1252 and 1254 agree on.
    SbClassFold shared[32];
    {
        Cnv a("windows-1252"), t("windows-1254");
        for (unsigned b = 0x80; b <= 0x9F; ++b) {
            UChar32 ua = a.decode1(b), ut = t.decode1(b);
            if (ua != ut)
                shared[b - 0x80].cls = 5;
            else
                shared[b - 0x80] = sbEntry(a, b, 0x80, 0x9F, false);
        }
    }
    Bytes all;
    for (int i = 0; cps[i].name; ++i) {
        Cnv cnv(cps[i].name);
        unsigned char cls[256] = {0}, fold[256] = {0};
        for (unsigned b = 0x20; b <= 0x7F; ++b) {
            cls[b] = b == 0x20                ? 5
                     : (b >= 'A' && b <= 'Z') ? 1
                     : (b >= 'a' && b <= 'z') ? 2
                     : (b >= '0' && b <= '9') ? 6
                                              : 4;
            fold[b] = (b >= 'a' && b <= 'z') ? static_cast<unsigned char>(b - 32) : 0;
        }
        bool rev = i == 0;
        if (cps[i].layout == 0) {
            for (unsigned b = 0x80; b <= 0xFF; ++b) {
                SbClassFold e = sbEntry(cnv, b, 0x80, 0xFF, rev);
                cls[b] = e.cls;
                fold[b] = e.fold;
            }
        } else {
            for (unsigned b = 0xA0; b <= 0xFF; ++b) {
                SbClassFold e = sbEntry(cnv, b, 0xA0, 0xFF, false);
                cls[b] = e.cls;
                fold[b] = e.fold;
            }
            if (cps[i].layout == 2)
                for (unsigned b = 0x80; b <= 0x9F; ++b) {
                    cls[b] = shared[b - 0x80].cls;
                    fold[b] = shared[b - 0x80].fold;
                }
        }
        all.insert(all.end(), cls, cls + 256);
        all.insert(all.end(), fold, fold + 256);
    }
    emit("hvk_sb_ranges", all);

    // Code page 5: class-like values of the swapped cells of bytes 0x80..0xFF.
    Cnv pc("ibm-850_P100-1995");
    Bytes high;
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
        UChar32 u = pc.decode1(b);
        unsigned char v = 5;
        if (b == 0xFF)
            v = 0xFF;
        else if (u >= 0 && isLetterOrMark(u) && !commonScriptLetter(u))
            v = 1;
        high.push_back(v);
    }
    emit("hvk_pc_high", high);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hvkgentab <output.cpp>\n");
        return 2;
    }
    std::string tmp = std::string(argv[1]) + ".tmp";
    out = std::fopen(tmp.c_str(), "w");
    if (!out) fail("cannot write", tmp.c_str());
    std::fprintf(out, "// Generated by engine/text/gen/hvkgentab from ICU %s. Do not edit.\n", U_ICU_VERSION);
    std::fprintf(out, "#include \"hvkcptab.h\"\n");
    utf8Tables();
    dbcsTables();
    ebcdicTables();
    singleByteTables();
    if (std::fclose(out) != 0) fail("cannot write", tmp.c_str());
    if (std::rename(tmp.c_str(), argv[1]) != 0) fail("cannot rename", tmp.c_str());
    return 0;
}
