// The cell scanners' one scan, inline for the callers that scan every
// piece of a document; hvkscan.cpp's scanners are this scan.
#pragma once

#include <cstdint>

#include "hvkcp.h"

namespace hvkscan {

constexpr int kMaxWord = 128;

enum ScanMode { kWords, kWordsDigits, kTerms };

inline bool isBlankCell(const uint8_t* c, int cs) { return c[0] == 0x20 && c[cs - 1] == HVK_CLS_BLANK; }

/* Per class byte, the modes whose pieces its cells are: letters in all
 * three, Turkish i in words, digits in words with digits. */
struct PieceClasses {
    uint8_t v[256];
    constexpr PieceClasses() : v() {
        v[HVK_CLS_UPPER] = v[HVK_CLS_LOWER] = v[HVK_CLS_NOCASE] =
            1 << kWords | 1 << kWordsDigits | 1 << kTerms;
        v[HVK_CLS_TURKISH_I] = 1 << kWords | 1 << kWordsDigits;
        v[HVK_CLS_DIGIT] = 1 << kWordsDigits;
    }
};
inline constexpr PieceClasses kPieceClasses;

template <ScanMode m>
inline bool isPieceCell(const uint8_t* c, int cs) {
    return (kPieceClasses.v[c[cs - 1]] >> m) & 1;
}

/* One scan; fixedCs, when not 0, is the cell size (the three-byte cells of
 * most texts get their own copy). */
template <ScanMode m, int fixedCs>
inline int scanCellsT(uint8_t* cells, const uint8_t* end, int anyCs, uint8_t** start, uint8_t** wend,
                      uint8_t** next) {
    const int cs = fixedCs != 0 ? fixedCs : anyCs;
    if (cells >= end) {
        *wend = cells;
        return 0;
    }
    uint8_t* e = const_cast<uint8_t*>(end);
    if (cs <= 1) {
        *start = cells;
        *wend = e;
        *next = e;
        return 0;
    }
    auto fits = [&](const uint8_t* q) { return q + cs <= end; };
    if (fits(cells) && isPieceCell<m>(cells, cs)) {
        // The cells that fit, at most a word's: a division only near the end.
        const uint8_t* lim =
            end - cells >= kMaxWord * cs ? cells + kMaxWord * cs : cells + (end - cells) / cs * cs;
        uint8_t* q = cells + cs;
        while (q < lim && isPieceCell<m>(q, cs)) q += cs;
        *start = cells;
        *wend = q;
        if (m == kTerms) {
            *next = q;
        } else {
            uint8_t* r = q;
            while (fits(r) && isBlankCell(r, cs)) r += cs;
            *next = fits(r) ? r : e;
        }
        return 1;
    }
    if (m == kTerms) {
        uint8_t* r = cells;
        while (fits(r) && !isPieceCell<m>(r, cs)) r += cs;
        if (!fits(r)) r = e;
        *start = cells;
        *next = r;
        *wend = r;
        return 0;
    }
    uint8_t* a = cells;
    while (fits(a) && isBlankCell(a, cs)) a += cs;
    if (!fits(a)) a = e;
    uint8_t* r = a;
    while (fits(r) && !isPieceCell<m>(r, cs)) r += cs;
    if (!fits(r)) r = e;
    uint8_t* z = r;
    while (z - cs >= a && fits(z - cs) && isBlankCell(z - cs, cs)) z -= cs;
    *start = a;
    *next = r;
    *wend = z;
    return 0;
}

template <ScanMode m>
inline int scanCells(uint8_t* cells, const uint8_t* end, int cs, uint8_t** start, uint8_t** wend,
                     uint8_t** next) {
    if (cs == 3) return scanCellsT<m, 3>(cells, end, cs, start, wend, next);
    return scanCellsT<m, 0>(cells, end, cs, start, wend, next);
}

}  // namespace hvkscan
