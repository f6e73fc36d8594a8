// Helpers shared by the code-page, conversion and scanning sources; not for
// use outside the text routines.
#pragma once

#include "hvkcp.h"

namespace hvkcp {

inline bool saHas(const HvkSpecialAlpha* sa, uint8_t ch) {
    if (!sa) return false;
    int n = sa->count > 16 ? 16 : sa->count;
    for (int i = 0; i < n; ++i)
        if (sa->chars[i] == ch) return true;
    return false;
}

constexpr bool isAsciiUpper(uint8_t b) { return b >= 'A' && b <= 'Z'; }
constexpr bool isAsciiLower(uint8_t b) { return b >= 'a' && b <= 'z'; }
constexpr bool isAsciiDigit(uint8_t b) { return b >= '0' && b <= '9'; }
inline bool isCont(uint8_t b) { return b >= 0x80 && b <= 0xBF; }

// Cell (folded byte, class) of a byte of the ASCII range 0x20..0x7F that all
// single-byte range tables and UTF-8 share.
constexpr void asciiRangeCell(uint8_t b, uint8_t* fold, uint8_t* cls) {
    if (b == 0x20) {
        *fold = b;
        *cls = HVK_CLS_BLANK;
    } else if (isAsciiUpper(b)) {
        *fold = b;
        *cls = HVK_CLS_UPPER;
    } else if (isAsciiLower(b)) {
        *fold = static_cast<uint8_t>(b - 32);
        *cls = HVK_CLS_LOWER;
    } else if (isAsciiDigit(b)) {
        *fold = b;
        *cls = HVK_CLS_DIGIT;
    } else {
        *fold = b;
        *cls = HVK_CLS_SYMBOL;
    }
}

// Classification shared by the ASCII-compatible code pages below their
// double-byte range ('A', 'N', 'B', 'O').
inline int asciiClass(uint8_t b, int ctlBlank, const HvkSpecialAlpha* sa) {
    if (b == 0x20) return 'B';
    if (isAsciiDigit(b)) return 'N';
    if (isAsciiUpper(b) || isAsciiLower(b)) return 'A';
    if (b < 0x20) return ctlBlank ? 'B' : 'O';
    if (b < 0x7F && saHas(sa, b)) return 'A';
    return 'O';
}

// UTF-8 character kinds that the cell routine reports.
enum U8Kind { U8_OTHER = 0, U8_BLANK = 1, U8_JOINABLE = 2 };

// Cell of the UTF-8 character at p (three bytes into cell), the position
// after it (which may lie in the continuation when a voiced mark was taken
// from there; cont->pos then moves) and its kind. applySa: the special
// alphabet turns ASCII cells of listed characters into class 1.
void u8Cell(const uint8_t* p, const uint8_t* e, HvkCont* cont, int ctlBlank, const HvkSpecialAlpha* sa,
            uint8_t cell[3], const uint8_t** next, int* kind);

// True for the Hangul and private-use characters that join across blanks
// (leads 0xEA..0xED except the Yi blocks, 0xEE 0x80..0x9F); p has 3 bytes.
bool u8Joinable(const uint8_t* p);

// Double-byte code pages 1, 2, 3, 4, 9, 35 and 36: the bytes that open a
// double-byte character, and the bytes that may close one.
inline bool dbcsLead(int cp, uint8_t b) {
    switch (cp) {
        case 1:
            return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        case 4:
            return b >= 0x8C && b <= 0xFE;
        case 35:
        case 36:
            return b >= 0xA1 && b <= 0xFE;
        default:
            return b >= 0x81 && b <= 0xFE;
    }
}
inline bool dbcsTrailOk(int cp, uint8_t t) {
    if (t == 0xFF) return false;
    switch (cp) {
        case 1:
        case 2:
            return t >= 0x40;
        case 9:
            return t >= 0x40 && t != 0x7F;
        case 3:
            return t >= 0x41;
        default:
            return t >= 0xA1;  // 4, 35, 36
    }
}

// Shift-JIS half-width kana that take a voiced (semi-voiced) mark.
inline bool sjisVoiceable(uint8_t b) {
    return b == 0xB3 || (b >= 0xB6 && b <= 0xC4) || (b >= 0xCA && b <= 0xCE);
}
inline bool sjisSemiVoiceable(uint8_t b) { return b >= 0xCA && b <= 0xCE; }

// Full-width Latin row of a double-byte code page: the ASCII cell of the
// letter or digit at (lead, trail), or false.
bool dbcsFullWidth(int cp, uint8_t lead, uint8_t trail, uint8_t cell[2]);

// Single-byte cell tables (bytes 0x40..0xFF) of the EBCDIC code pages.
const uint8_t* ebcdicMixedTable(int cp);   // 10..14
const uint8_t* ebcdicSingleTable(int cp);  // 15, 25..33
// Class and fold tables (256 each) of the range code pages 6, 7, 8, 16..24.
const uint8_t* rangeClass(int cp);
const uint8_t* rangeFold(int cp);
// ASCII table (0x20..0x7F) of the ASCII-based double-byte code pages.
const uint8_t* dbcsAsciiTable(int cp);

// Ideographic space of a code page (blen bytes, 0 when none).
const uint8_t* ideoSpace(int cp, int* blen);

}  // namespace hvkcp
