// Scanning over raw text and cells: trimming, cutting into words and
// non-word pieces, the joining tests of piecewise conversion, single-cell
// helpers, item and length cells, and the word-entry marks.
//
// Scanners never move past the end they are given and always make progress;
// a word is at most 128 cells or characters (longer runs continue as the
// next piece). A blank cell is (0x20, 5) or (0x20, 0x20, 5); other class-5
// cells are not blanks here.
#include <charconv>
#include <cstring>
#include <system_error>

#include "hvkcpint.h"
#include "hvkcscan.h"

using namespace hvkcp;
using namespace hvkscan;

namespace {

// Works on raw text and on cells: it trims, cuts into pieces, tests whether two pieces join, and
// builds or compares single cells and item keys. The cell scanners share one template and the
// raw-text scanners share scanChars, differing only in whether digits belong to words. For
// shift-coded text the mode (1 after 0x0E, 0 after 0x0F) travels between calls through the shift
// arguments, so pieces have to be handled in text order. Helpers that need the cell of a character
// get it from hvk_CpToCells, which keeps their comparisons in step with converted text.
bool ebcdicCp(int cp) { return (cp >= 10 && cp <= 15) || (cp >= 25 && cp <= 33); }

}  // namespace

// ---------------------------------------------------------------- trimming

int hvk_TrimTextCells(const uint8_t* s, const uint8_t* e, int flags, const uint8_t** first,
                      const uint8_t** last, int limit, const uint8_t* blank, int blankLen) {
    // The blank is a few bytes: compared here rather than by a call.
    auto same = [&](const uint8_t* q) {
        // Reads blankLen bytes unchecked, so both callers first make sure that many bytes lie
        // within the range.
        for (int i = 0; i < blankLen; ++i)
            if (q[i] != blank[i]) return false;
        return true;
    };
    // A one-byte blank is left to the limit test; only longer blanks are compared here.
    auto isBlankAt = [&](const uint8_t* q) { return blankLen > 1 && blank && e - q >= blankLen && same(q); };
    const uint8_t* a = s;
    // With limit 0x20, flag 0x80 drops leading spaces as well as control bytes, while without it
    // only bytes below 0x20 go. Tab, space, "AB", space becomes "AB" with flags 0xA0, but space,
    // "AB", space with flags 0.
    if (flags & 0x80) {
        while (a < e) {
            if (*a <= limit)
                ++a;
            else if (isBlankAt(a))
                a += blankLen;
            else
                break;
        }
    } else {
        while (a < e && *a < limit) ++a;
    }
    const uint8_t* z = e;
    // Trailing bytes are dropped only on request, and z stops at a, so the two scans cannot cross.
    if (a < e && (flags & 0x20)) {
        while (z > a) {
            if (z[-1] <= limit)
                --z;
            else if (blankLen > 1 && blank && z - a >= blankLen && same(z - blankLen))
                z -= blankLen;
            else
                break;
        }
    }
    // An empty result is reported as two null pointers. The return value is 0 either way, so
    // callers have to test *first.
    if (a >= z) {
        *first = nullptr;
        *last = nullptr;
        return 0;
    }
    *first = a;
    *last = z;
    return 0;
}

int hvk_TrimText(const uint8_t* s, const uint8_t* e, int cp, int flags, const uint8_t** first,
                 const uint8_t** last, uint8_t* shift) {
    if (!ebcdicCp(cp)) {
        int blen;
        const uint8_t* isp = ideoSpace(cp, &blen);
        // Length 1 switches off the comparison with a multi-byte blank.
        if (blen == 0) blen = 1;
        return hvk_TrimTextCells(s, e, flags, first, last, 0x20, isp, blen);
    }
    uint8_t st = shift ? *shift : 0;
    const uint8_t* a = s;
    if (flags & 0x80) {
        while (a < e) {
            uint8_t b = *a;
            // Control bytes and 0xFF are dropped in either mode, but a dropped shift code still
            // has to change st, because it decides how a following 0x40 is read.
            if (b < 0x40 || b == 0xFF) {
                if (b == 0x0E)
                    st = 1;
                else if (b == 0x0F)
                    st = 0;
                ++a;
            } else if (e - a >= 2 && a[0] == 0x40 && a[1] == 0x40) {
                // Two 0x40 bytes are one double-byte blank or two single-byte blanks, so the pair
                // can go in either mode.
                a += 2;
            } else if (b == 0x40 && st == 0) {
                // A lone 0x40 is a blank only in single-byte mode; inside a double-byte run it is
                // half of a character and ends the trimming.
                ++a;
            } else {
                break;
            }
        }
    } else {
        while (a < e && (*a < 0x40 || *a == 0xFF)) {
            if (*a == 0x0E) st = 1;
            ++a;
        }
    }
    // Gives the caller the mode at the first kept byte. With flag 0x80, the bytes 0E 40 40 42 C1
    // leave 42 C1 and shift 1, although the 0x0E itself is gone.
    if (shift) *shift = st;
    const uint8_t* z = e;
    if (a < e && (flags & 0x20)) {
        uint8_t bst = 0;  // the backward scan starts in single-byte mode
        while (z > a) {
            uint8_t b = z[-1];
            if (b < 0x40 || b == 0xFF) {
                // Read backwards, the shift codes swap roles: a 0x0F means the bytes before it are
                // double-byte, and a 0x0E means they are single-byte.
                if (b == 0x0F)
                    bst = 1;
                else if (b == 0x0E)
                    bst = 0;
                // The closing 0x0F goes too, so the kept text can end inside an open double-byte
                // run.
                --z;
            } else if (z - a >= 2 && z[-1] == 0x40 && z[-2] == 0x40) {
                z -= 2;
            } else if (b == 0x40 && bst == 0) {
                --z;
            } else {
                break;
            }
        }
    }
    if (a >= z) {
        *first = nullptr;
        *last = nullptr;
        return 0;
    }
    *first = a;
    *last = z;
    return 0;
}

// ---------------------------------------------------------------- cell scanners

int hvk_NextWordCells(uint8_t* cells, const uint8_t* end, int cs, uint8_t** start, uint8_t** wend,
                      uint8_t** next) {
    return scanCells<kWords>(cells, end, cs, start, wend, next);
}
int hvk_NextWordCellsDigits(uint8_t* cells, const uint8_t* end, int cs, uint8_t** start, uint8_t** wend,
                            uint8_t** next) {
    return scanCells<kWordsDigits>(cells, end, cs, start, wend, next);
}
int hvk_NextTermCells(uint8_t* cells, const uint8_t* end, int cs, uint8_t** start, uint8_t** wend,
                      uint8_t** next) {
    return scanCells<kTerms>(cells, end, cs, start, wend, next);
}

// Indexed by whether digits belong to words: 0 no, 1 yes. hvk_WordCharScanners keeps the same
// order.
const HvkWordCellScanner hvk_WordCellScanners[2] = {hvk_NextWordCells, hvk_NextWordCellsDigits};

// ---------------------------------------------------------------- raw-text scanners

namespace {

// Returns either a word of at most kMaxWord characters or the stretch before the next word. A
// first pass finds the next word character; a second pass then measures the piece from the text's
// start. In the word case *shift stays as it was and only *outShift reports the new mode.
int32_t scanChars(const uint8_t* text, const uint8_t* end, HvkCont* cont, int cp, int ctl,
                  const uint8_t** start, const uint8_t** wend, const uint8_t** next,
                  const HvkSpecialAlpha* sa, uint8_t* shift, uint8_t* outShift, bool digits) {
    auto isWord = [&](int c) { return c == 'A' || (digits && c == 'N'); };
    uint8_t callerShift = shift ? *shift : 0;
    if (text >= end) {
        *start = text;
        *wend = end;
        *next = end;
        // An empty text passes the mode through unchanged, so the next piece still starts
        // correctly.
        if (outShift) *outShift = callerShift;
        return 0;
    }
    // The first word character, without the continuation.
    uint8_t st = callerShift;
    const uint8_t* p = text;
    const uint8_t* w = end;
    bool firstIsWord = false;
    while (p < end) {
        // The class call works on a copy of the mode, which is kept only once the character is
        // accepted. Otherwise the mode would already be past the character that ends the loop.
        uint8_t t = st;
        const uint8_t* np;
        // The look-ahead passes no continuation, so the caller's cont is untouched when the text
        // is read again below.
        int c = hvk_CpNextCharClass(cp, p, &np, end, nullptr, ctl, sa, &t);
        if (isWord(c)) {
            w = p;
            firstIsWord = p == text;
            break;
        }
        st = t;
        // Steps at least one byte even if the class call does not advance, which keeps the loop
        // finite.
        p = np > p ? np : p + 1;
    }
    if (firstIsWord) {
        int32_t n = 0;
        const uint8_t* q = text;
        st = callerShift;
        // A run of 300 word characters comes back as pieces of 128, 128 and 44.
        while (q < end && n < kMaxWord) {
            uint8_t t = st;
            const uint8_t* nq;
            int c = hvk_CpNextCharClass(cp, q, &nq, end, nullptr, ctl, sa, &t);
            if (!isWord(c)) break;
            st = t;
            q = nq > q ? nq : q + 1;
            ++n;
        }
        *start = text;
        *wend = q;
        *next = q;
        if (outShift) *outShift = st;
        return n;
    }
    *wend = w;
    *next = w;
    // Leading blanks and shift codes, with the continuation.
    st = callerShift;
    p = text;
    while (p < w) {
        uint8_t t = st;
        const uint8_t* np;
        // The character that ends this loop is read again by the next one, so any change its class
        // call made to cont has to be undone.
        HvkCont saved = cont ? *cont : HvkCont{nullptr, nullptr};
        int c = hvk_CpNextCharClass(cp, p, &np, end, cont, ctl, sa, &t);
        if (c != 'B' && c != 'S') {
            if (cont) *cont = saved;
            break;
        }
        st = t;
        // A character whose end lies outside this text is cut off at end, so p does not leave the
        // buffer.
        p = (np > p && np <= end) ? np : end;
    }
    *start = p;
    // The caller's mode moves on to the one at *start, since the skipped part may have held shift
    // codes.
    if (shift) *shift = st;
    // n counts blanks too, while counted and *wend move only on characters that are neither blank
    // nor shift code. For " , ; AB" the piece is ", ;": start 1, wend 4, next 5, result 3. A
    // stretch of blanks alone gives 0, with start and wend both at next.
    int32_t n = 0, counted = 0;
    while (p < w) {
        const uint8_t* np;
        int c = hvk_CpNextCharClass(cp, p, &np, end, cont, ctl, sa, &st);
        const uint8_t* after = (np > p && np <= end) ? np : end;
        if (c == 'B') {
            ++n;
        } else if (c != 'S') {
            ++n;
            counted = n;
            *wend = after;
        }
        p = after;
    }
    if (outShift) *outShift = st;
    return counted;
}

}  // namespace

int32_t hvk_NextWordChars(const uint8_t* text, const uint8_t* end, HvkCont* cont, int cp, int ctl,
                          const uint8_t** start, const uint8_t** wend, const uint8_t** next,
                          const HvkSpecialAlpha* sa, uint8_t* shift, uint8_t* outShift) {
    return scanChars(text, end, cont, cp, ctl, start, wend, next, sa, shift, outShift, false);
}
int32_t hvk_NextWordCharsDigits(const uint8_t* text, const uint8_t* end, HvkCont* cont, int cp, int ctl,
                                const uint8_t** start, const uint8_t** wend, const uint8_t** next,
                                const HvkSpecialAlpha* sa, uint8_t* shift, uint8_t* outShift) {
    return scanChars(text, end, cont, cp, ctl, start, wend, next, sa, shift, outShift, true);
}

const HvkWordCharScanner hvk_WordCharScanners[2] = {hvk_NextWordChars, hvk_NextWordCharsDigits};

// ---------------------------------------------------------------- joining tests

namespace {
bool countsAsWord(int c, const HvkSpecialAlpha* info) {
    // A digit counts only when info is given and asks for it; without info only letters do.
    return c == 'A' || (c == 'N' && info && info->digits_in_words);
}
}  // namespace

int hvk_TextStartsWithWordChar(int cp, const uint8_t* p, const uint8_t** next, const uint8_t* end, int ctl,
                               const HvkSpecialAlpha* info, uint8_t* shift) {
    if (p >= end) {
        *next = end;
        return 0;
    }
    // The mode is read into a copy, so this test leaves the caller's shift as it was.
    uint8_t st = shift ? *shift : 0;
    if (cp != 34 && cp != 37) {
        // Only the first byte: a double-byte character never counts.
        int c = hvk_CpNextCharClass(cp, p, next, p + 1, nullptr, ctl, info, &st);
        return countsAsWord(c, info) ? 1 : 0;
    }
    int c = hvk_CpNextCharClass(cp, p, next, end, nullptr, ctl, info, &st);
    // These bytes are U+FF5E to U+FF7F, which include half-width katakana; they do not count
    // whatever their class. Full-width letters lie below this range and still do.
    if (end - p >= 3 && p[0] == 0xEF && p[1] == 0xBD && p[2] >= 0x9E) return 0;
    return countsAsWord(c, info) ? 1 : 0;
}

int hvk_CellsEndWithWordChar(const HvkCpDesc* d, const uint8_t* last, const uint8_t* lastEnd,
                             const uint8_t** next, const uint8_t* cell, int cs, int ctl,
                             const HvkSpecialAlpha* info, uint8_t* shift) {
    if (last >= lastEnd) {
        *next = lastEnd;
        return 0;
    }
    uint8_t st = shift ? *shift : 0;
    if (cs != 3) {
        // The last byte may be the second half of a double-byte character that looks like a letter
        // by itself. It counts only if its own cell equals the cell really produced; otherwise the
        // byte 0x41 ending such a character would pass as "A".
        const uint8_t* b = lastEnd - 1;
        int c = hvk_CpNextCharClass(d->codepage, b, next, lastEnd, nullptr, ctl, info, &st);
        if (!countsAsWord(c, info)) return 0;
        uint8_t own[3] = {0, 0, 0};
        hvk_CpCharToCell(d, own, *b, info);
        return std::memcmp(own, cell, 2) == 0 ? 1 : 0;
    }
    uint8_t text[8];
    int32_t n = 0;
    uint8_t s2 = 0;
    // Three-byte cells are turned back into text first, because the class call reads text and not
    // cells.
    hvk_CpCellsToText(d, cell, cell + 3, 0, text, sizeof text, &n, &s2);
    *next = lastEnd;
    if (n <= 0) return 0;
    const uint8_t* np;
    int c = hvk_CpNextCharClass(d->codepage, text, &np, text + n, nullptr, ctl, info, &st);
    if (!countsAsWord(c, info)) return 0;
    // Checked on the source bytes, not on the text rebuilt from the cell: U+FF00 to U+FF7F do not
    // count as word characters here.
    if (lastEnd - last >= 2 && last[0] == 0xEF && (last[1] == 0xBC || last[1] == 0xBD)) return 0;
    return 1;
}

// ---------------------------------------------------------------- single cells

namespace {
// The cell of one single-byte character; returns its length (0 when the
// character gives no cell, such as a shift code).
int charCell(const HvkCpDesc* d, uint8_t ch, const HvkSpecialAlpha* sa, uint8_t out[6]) {
    int32_t len = 6;
    // Mode 0 makes the conversion read ch as a single-byte character.
    uint8_t st = 0;
    hvk_CpToCells(d, &ch, &ch + 1, nullptr, 0, out, &len, nullptr, sa, &st);
    return len;
}
}  // namespace

void hvk_CpCharToCell(const HvkCpDesc* d, uint8_t* dest, uint8_t ch, const HvkSpecialAlpha* sa) {
    // Copying takes a full cell whatever the conversion produced, so the zeros are what dest
    // receives for a character without a cell.
    uint8_t out[6] = {0, 0, 0, 0, 0, 0};
    int n = charCell(d, ch, sa, out);
    int cs = hvk_CharCellSize(d);
    (void)n;
    std::memcpy(dest, out, static_cast<size_t>(cs));
}

// The result works like a comparison: 0 for a match, 2 for a different cell, and 1 when ch has no
// cell at all.
int hvk_CpCellIsChar(const HvkCpDesc* d, const uint8_t* cell, uint8_t ch, const HvkSpecialAlpha* sa) {
    uint8_t out[6];
    int n = charCell(d, ch, sa, out);
    if (n <= 0) return 1;
    // For a three-byte "!" the class byte is left out of the comparison, so a cell that holds "!"
    // under another class still matches.
    if (n == 3 && out[0] == '!' && out[2] == HVK_CLS_SYMBOL) n = 2;
    return std::memcmp(cell, out, static_cast<size_t>(n)) == 0 ? 0 : 2;
}

int hvk_MaskCellIsWordChar(const HvkCpDesc* d, const uint8_t* cell) {
    // The class is the last byte of a cell in both cell sizes.
    uint8_t cls = cell[hvk_CharCellSize(d) - 1];
    return (cls == 1 || cls == 2 || cls == 3 || cls == 6 || cls == 7) ? 1 : 0;
}

// Types B, E and S carry the mark in the cell's first byte; the others overwrite the last byte,
// which is the class. hvk_CellTestMark has to use the same split.
void hvk_CellSetMark(uint8_t type, uint8_t* cell, uint8_t mark, int32_t cs) {
    if (type == 'B' || type == 'E' || type == 'S')
        cell[0] = mark;
    else
        cell[cs - 1] = mark;
}

int32_t hvk_CellTestMark(uint8_t type, const uint8_t* cell, uint8_t mark, int32_t cs) {
    uint8_t b = (type == 'B' || type == 'E' || type == 'S') ? cell[0] : cell[cs - 1];
    return b == mark ? 1 : 0;
}

// ---------------------------------------------------------------- item and length cells

namespace {
int boundCell(int cs, uint8_t* dest, int itemNo, uint8_t cls) {
    // The item number has a single byte, so it must lie in 0 to 255.
    dest[0] = static_cast<uint8_t>(itemNo);
    if (cs == 3) {
        dest[1] = 0;
        dest[2] = cls;
    } else {
        dest[1] = cls;
    }
    return cs;
}
}  // namespace

int hvk_ItemLowCell(int cs, uint8_t* dest, int itemNo) {
    return boundCell(cs, dest, itemNo, HVK_CLS_ITEM_LOW);
}
int hvk_ItemHighCell(int cs, uint8_t* dest, int itemNo) {
    return boundCell(cs, dest, itemNo, HVK_CLS_ITEM_HIGH);
}

int hvk_LengthCell(uint8_t* dest, int32_t length, int cs) {
    // Only two-byte cells have a length cell; for other sizes nothing is written.
    if (cs != 2) return -1;
    if (length < 128) {
        dest[0] = static_cast<uint8_t>(length);
        dest[1] = HVK_CLS_LENGTH;
        return 2;
    }
    // Longer values take three bytes with the top bit set: 300 becomes 0x81, the class, 0x2C.
    // Since short forms start below 0x80, byte order follows numeric order. Seven bits are left
    // for the high part, so the limit is 32767.
    dest[0] = static_cast<uint8_t>(0x80 | (length / 256));
    dest[1] = HVK_CLS_LENGTH;
    dest[2] = static_cast<uint8_t>(length % 256);
    return 3;
}

// Writes the item number as a length cell, then the eight-byte value in sortable form. buf needs
// up to 11 bytes, rounded up to a multiple of unitSize.
int hvk_ItemKeyNum(const uint8_t* value, int itemNo, int unitSize, uint8_t* buf) {
    int n = hvk_LengthCell(buf, itemNo, 2);
    uint8_t v[8];
    std::memcpy(v, value, 8);
    // Byte-wise order must be numeric order.
    if ((v[0] & 0x80) && (v[0] & 0x7F)) {
        // Negative values are inverted so that larger magnitudes sort lower; the others only get
        // the top bit, which puts them above. 1.0 (3F F0 and zeros) becomes BF F0, and -1.0 (BF F0
        // and zeros) becomes 40 0F FF and so on. Minus zero takes the other branch and gets the
        // same key as zero.
        for (uint8_t& b : v) b = static_cast<uint8_t>(~b);
    } else {
        v[0] |= 0x80;
    }
    int m = 8;
    while (m > 0 && v[m - 1] == 0) --m;
    // Trailing zero bytes are left out, so 1.0 takes two bytes here.
    std::memcpy(buf + n, v, static_cast<size_t>(m));
    n += m;
    if (unitSize > 1)
        while (n % unitSize) buf[n++] = 0;
    return n;
}

// ---------------------------------------------------------------- units

void hvk_SkipToUnitEnd(const HvkCpDesc* d, const uint8_t* cells, int32_t* offset, int32_t len) {
    int cp = d->codepage;
    int cs = hvk_CharCellSize(d);
    uint8_t blank[6] = {0x20, 0x20, HVK_CLS_BLANK, 0, 0, 0};
    if (cs == 2) {
        // The space of the code page through its own to-cells routine.
        uint8_t sp = ebcdicCp(cp) ? 0x40 : 0x20;
        // Built by the conversion itself, so the comparison below matches the blank that converted
        // text contains.
        int32_t n = 6;
        uint8_t st = 0;
        hvk_CpToCells(d, &sp, &sp + 1, nullptr, 0, blank, &n, nullptr, nullptr, &st);
    }
    int32_t off = *offset;
    // Stops in front of the first blank, or of a cell that forms a unit by itself in the tests
    // below. If no cell stops it, the offset becomes len even when a partial cell is left: with cs
    // 3 and len 10, off reaches 9 and the result is 10.
    for (; off + cs <= len; off += cs) {
        const uint8_t* c = cells + off;
        if (std::memcmp(c, blank, static_cast<size_t>(cs)) == 0) break;
        if (cp == 3 && c[0] >= 0x50 && c[0] <= 0x69) break;
        if (cp == 13 &&
            ((c[0] >= 0x21 && c[0] <= 0x3F) || (c[0] >= 0x73 && c[0] <= 0x83) ||
             (c[0] >= 0xDE && c[0] <= 0xFD)) &&
            c[1] >= 0x40 && c[1] <= 0xFE)
            break;
        if (cs == 3 && c[0] >= 0xFA && c[0] <= 0xFE) break;
    }
    *offset = off + cs <= len ? off : len;
}

// ---------------------------------------------------------------- item numbers

bool hvk_ParseItemNumber(const char* s, size_t len, double* out) {
    // Accepts an optional sign, digits with at most one point, and an optional exponent, and *out
    // is written only on success. "-1.5E3" gives -1500, while ".", "1E" and "1 " are refused.
    if (len == 0 || len > 31) return false;
    size_t i = 0;
    bool minus = false;
    if (s[i] == '+' || s[i] == '-') minus = s[i++] == '-';
    size_t body = i;
    int digits = 0;
    bool point = false;
    for (; i < len; ++i) {
        if (s[i] >= '0' && s[i] <= '9')
            ++digits;
        else if (s[i] == '.' && !point)
            point = true;
        else
            break;
    }
    // This also refuses "inf" and "nan", which from_chars would accept, and a second sign as in
    // "+-5".
    if (digits == 0) return false;
    if (i < len && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        if (i < len && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expStart = i;
        while (i < len && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == expStart) return false;
    }
    if (i != len) return false;
    // from_chars reads the C locale's form whatever the process locale is; it
    // takes no leading '+', so the sign is applied here.
    double v = 0;
    auto r = std::from_chars(s + body, s + len, v, std::chars_format::general);
    // Values outside the range of a double, such as 1E999, fail here.
    if (r.ec != std::errc() || r.ptr != s + len) return false;
    *out = minus ? -v : v;
    return true;
}
