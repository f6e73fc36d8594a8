// Code page descriptors, classification of raw text, the cell marks, the
// ideographic full stop and the Korean syllable routines.
//
// Classification answers a class letter for the character at a position:
// 'A' word character, 'N' digit, 'B' blank, 'S' shift code, 'O' anything
// else. It never fails and always moves forward (a character cut off by the
// end of the text ends there).
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "hvkcpint.h"
#include "hvkcptab.h"

using namespace hvkcp;

namespace hvkcp {

// Declared by hand because it lives in another source file; a change to its parameters there must
// be repeated here, or the call in classDbcs no longer links.
uint8_t sjisRow81Char(uint8_t trail, const HvkSpecialAlpha* sa);  // hvkconv.cpp

// Returns a pointer to static bytes that the caller must not free, with their count in blen. A
// code page without a wide blank gives null and a count of 0. classDbcs reads the result without a
// null check, so each page it is instantiated for needs a case here.
const uint8_t* ideoSpace(int cp, int* blen) {
    static const uint8_t sjis[2] = {0x81, 0x40}, big5[2] = {0xA1, 0x40}, euc[2] = {0xA1, 0xA1},
                         ebc[2] = {0x40, 0x40}, u8[3] = {0xE3, 0x80, 0x80};
    switch (cp) {
        case 1:
            *blen = 2;
            return sjis;
        case 2:
            *blen = 2;
            return big5;
        case 3:
        case 4:
        case 9:
        case 35:
        case 36:
            *blen = 2;
            return euc;
        case 34:
        case 37:
            *blen = 3;
            return u8;
    }
    // Pages 15 and 25 to 33 are classified byte by byte in classT, yet they too get the pair 0x40
    // 0x40 here, which in such a page reads as two single blanks.
    if ((cp >= 10 && cp <= 15) || (cp >= 25 && cp <= 33)) {
        *blen = 2;
        return ebc;
    }
    *blen = 0;
    return nullptr;
}

}  // namespace hvkcp

// Sets these five fields and leaves the rest of the descriptor as it was, codepage included, so
// the caller still has to fill that in.
void hvk_CpDescDefaults(HvkCpDesc* d) {
    d->quest_char = '?';
    d->excl_char = '!';
    d->stop_char = '.';
    d->blank_char = ' ';
    d->delim_char = '\n';
}

// Cells have a fixed width, so position i starts at byte i * size. The two UTF-8 pages need three
// bytes; any other page uses two, even when its characters are single bytes.
int hvk_CharCellSize(const HvkCpDesc* d) { return d->codepage == 34 || d->codepage == 37 ? 3 : 2; }

// ---------------------------------------------------------------- classification

namespace {

// A voiced (semi-voiced) mark after a kana at q, in the text or, when q is
// the end, in the continuation. Returns the position after the mark or null.
const uint8_t* takeMark(const uint8_t* q, const uint8_t* e, HvkCont* cont, const uint8_t* mark, int n) {
    // Once n bytes are left, the text alone decides and the continuation is not consulted.
    if (e - q >= n) return std::memcmp(q, mark, static_cast<size_t>(n)) == 0 ? q + n : nullptr;
    // The continuation is used only when the kana ends the text exactly. The mark is then consumed
    // from cont, and the pointer returned lies in the continuation's buffer, so a caller must not
    // measure it against the end of the text.
    if (q == e && cont && cont->pos && cont->end - cont->pos >= n &&
        std::memcmp(cont->pos, mark, static_cast<size_t>(n)) == 0) {
        cont->pos += n;
        return cont->pos;
    }
    // Also reached when the text ends inside a two-byte mark: the kana then stands alone.
    return nullptr;
}

// Tests for one whole two-byte syllable at q; fewer than two bytes left means no, so q may equal
// e.
bool korHangulAt(const uint8_t* q, const uint8_t* e) {
    return e - q >= 2 && q[0] >= 0xB0 && q[0] <= 0xC9 && q[1] >= 0x41 && q[1] <= 0xFE;
}

// The page is a template argument, so each instantiation keeps just its own branches. next starts
// at p + 1 and is widened only after the trail bytes have been checked, which is why malformed
// input still moves forward by one byte.
template <int cp>
int classDbcs(const uint8_t* p, const uint8_t** next, const uint8_t* e, HvkCont* cont, int ctl,
              const HvkSpecialAlpha* sa) {
    uint8_t b = *p;
    ptrdiff_t left = e - p;
    *next = p + 1;
    if (b < 0x80) return asciiClass(b, ctl, cp == 1 ? sa : nullptr);
    if (cp == 1) {
        if (b == 0x80 || b == 0xA0 || b >= 0xFD) return 'O';
        // Half-width kana are single bytes, but a following mark joins them: for B6 DE, if
        // sjisVoiceable accepts B6, next ends up two bytes on and the pair counts as one
        // character.
        if (b >= 0xA1 && b <= 0xDF) {
            const uint8_t voiced[1] = {0xDE}, semi[1] = {0xDF};
            const uint8_t* q = nullptr;
            if (sjisVoiceable(b)) q = takeMark(p + 1, e, cont, voiced, 1);
            // Some kana take either mark, so the second one is tried only when the first was not
            // found; otherwise a successful match would be overwritten.
            if (!q && sjisSemiVoiceable(b)) q = takeMark(p + 1, e, cont, semi, 1);
            if (q) *next = q;
            return 'O';
        }
    }
    if (cp == 35 && b == 0x8F) {
        if (left < 3) {
            *next = e;
            return 'O';
        }
        // With a bad second or third byte next stays at p + 1, and the bytes after 0x8F are
        // classified afresh.
        if (p[1] >= 0xA1 && p[1] <= 0xFE && p[2] >= 0xA1 && p[2] <= 0xFE) *next = p + 3;
        return 'O';
    }
    // The prefix 0x8E makes a kana two bytes long, and its mark carries a prefix of its own, so a
    // kana with its mark spans four bytes, such as 8E B6 8E DE.
    if (cp == 35 && b == 0x8E) {
        if (left >= 2 && p[1] >= 0xA1 && p[1] <= 0xFE) {
            *next = p + 2;
            const uint8_t voiced[2] = {0x8E, 0xDE}, semi[2] = {0x8E, 0xDF};
            const uint8_t* q = nullptr;
            if (sjisVoiceable(p[1])) q = takeMark(p + 2, e, cont, voiced, 2);
            if (!q && sjisSemiVoiceable(p[1])) q = takeMark(p + 2, e, cont, semi, 2);
            if (q) *next = q;
        }
        return 'O';
    }
    // On this page the same prefix opens a four-byte character, with the second byte limited to A2
    // to B0.
    if (cp == 36 && b == 0x8E) {
        if (left < 4) {
            *next = e;
            return 'O';
        }
        if (p[1] >= 0xA2 && p[1] <= 0xB0 && p[2] >= 0xA1 && p[2] <= 0xFE && p[3] >= 0xA1 && p[3] <= 0xFE)
            *next = p + 4;
        return 'O';
    }
    if (!dbcsLead(cp, b)) return 'O';
    if (left < 2) {
        *next = e;
        return 'O';
    }
    uint8_t t = p[1];
    // Only the lead byte is given up here. The rejected trail may be an ordinary character, such
    // as a line end, and must be seen by the next call.
    if (!dbcsTrailOk(cp, t)) return 'O';
    *next = p + 2;
    int blen;
    const uint8_t* isp = ideoSpace(cp, &blen);
    // This has to come before the full-width and row 0x81 tests, so that the wide blank is
    // reported as a blank whatever those would say.
    if (b == isp[0] && t == isp[1]) return 'B';
    uint8_t cell[2];
    if (dbcsFullWidth(cp, b, t, cell)) return cell[1] == HVK_CLS_DIGIT ? 'N' : 'A';
    if (cp == 1 && b == 0x81 && sjisRow81Char(t, sa)) return 'A';
    // Example: for B0 A1 20 20 B0 A2 the first call returns 'O' with next at the second B0, so the
    // two blanks are never reported.
    if (cp == 3 && b >= 0xB0 && b <= 0xC9) {
        // Blanks between two syllables belong to the first one.
        const uint8_t* q = p + 2;
        while (q < e) {
            // Control bytes count as blanks only if the caller asked for that through ctl, in line
            // with the classification of a lone control byte elsewhere.
            if (*q == 0x20 || (*q < 0x20 && ctl))
                ++q;
            else if (e - q >= 2 && q[0] == 0xA1 && q[1] == 0xA1)
                q += 2;
            else
                break;
        }
        // Without a syllable after the blanks next stays behind the first one, and the blanks are
        // then reported as 'B' in their own right.
        if (q > p + 2 && korHangulAt(q, e)) *next = q;
    }
    return 'O';
}

// EBCDIC letters come in separate runs with gaps between them, so one range from first to last
// letter would let in other characters. The mixed pages also apply this test to the second byte
// after 0x42.
bool ebcLatin(uint8_t b) {
    return (b >= 0x81 && b <= 0x89) || (b >= 0x91 && b <= 0x99) || (b >= 0xA2 && b <= 0xA9) ||
           (b >= 0xC1 && b <= 0xC9) || (b >= 0xD1 && b <= 0xD9) || (b >= 0xE2 && b <= 0xE9);
}

bool ebcKatakanaLetter(uint8_t b) {  // code page 10
    return (b >= 0x62 && b <= 0x69) || (b >= 0x71 && b <= 0x78) || b == 0x8B || b == 0x9B || b == 0xAB ||
           (b >= 0xB3 && b <= 0xB9) || (b >= 0xC1 && b <= 0xC9) || (b >= 0xD1 && b <= 0xD9) ||
           (b >= 0xE2 && b <= 0xE9);
}

// The final return serves page 11 alone: classEbcdicMixed asks only for pages 10 and 11.
bool ebcVoiceable(int cp, uint8_t b) {
    if (cp == 10)
        return b == 0x83 || (b >= 0x86 && b <= 0x95) || (b >= 0x9D && b <= 0x9F) || b == 0xA2 || b == 0xA3;
    return b == 0x63 || (b >= 0x66 && b <= 0x69) || (b >= 0x70 && b <= 0x78) || b == 0x8A || b == 0x8B ||
           (b >= 0x9B && b <= 0x9F);
}
bool ebcSemiVoiceable(int cp, uint8_t b) {
    if (cp == 10) return (b >= 0x9D && b <= 0x9F) || b == 0xA2 || b == 0xA3;
    return b >= 0x9B && b <= 0x9F;
}

// Reads one step of text that switches between single and double bytes. The mode lives in *shift
// between calls, so a caller walking a text must pass the same variable each time and start it at
// 0 for single-byte text.
template <int cp>
int classEbcdicMixed(const uint8_t* p, const uint8_t** next, const uint8_t* e, HvkCont* cont, int ctl,
                     uint8_t* shift) {
    uint8_t b = *p;
    *next = p + 1;
    uint8_t dummy = 0;
    // Without a shift variable the mode is forgotten after each call, and the text is read as
    // single bytes throughout.
    if (!shift) shift = &dummy;
    if (b == 0x0E) {
        *shift = 1;
        return 'S';
    }
    if (b == 0x0F) {
        *shift = 0;
        return 'S';
    }
    // Tested before the mode, so a control byte takes one step even inside double-byte text. The
    // shift codes lie below 0x40 as well and therefore had to be handled first.
    if (b < 0x40 || b == 0xFF) return ctl ? 'B' : 'O';
    if (*shift) {
        if (e - p < 2) {
            *next = e;
            return 'O';
        }
        uint8_t t = p[1];
        // An invalid second byte is left for the next call; it may be the shift code that ends the
        // double-byte run.
        if (t < 0x40 || t == 0xFF) return 'O';
        *next = p + 2;
        if (b == 0x40 && t == 0x40) return 'B';
        if (b == 0x42 && ebcLatin(t)) return 'A';
        if (b == 0x42 && t >= 0xF0 && t <= 0xF9) return 'N';
        if (cp == 13 && b >= 0x84 && b <= 0xD3) {
            // Absorb blanks up to a following syllable; the caller's shift state
            // stays as it is.
            const uint8_t* q = p + 2;
            // A private copy of the mode, starting at 1 because this branch is reached only in
            // double-byte text. It decides whether a blank is 40 40 or a single 40.
            uint8_t ls = 1;
            while (q < e) {
                uint8_t c = *q;
                if (c == 0x0E) {
                    ls = 1;
                    ++q;
                } else if (c == 0x0F) {
                    ls = 0;
                    ++q;
                } else if (ls && e - q >= 2 && q[0] == 0x40 && q[1] == 0x40)
                    q += 2;
                else if (!ls && (c == 0x40 || (ctl && (c < 0x40 || c == 0xFF))))
                    ++q;
                else
                    break;
            }
            // Example: 88 61 0F 40 0E 88 62 sets next at the second 88, five bytes on. The scan
            // must end in double-byte mode, which is the mode *shift already holds, so skipping
            // the shift codes leaves the caller's state correct.
            if (q > p + 2 && ls && e - q >= 2 && q[0] >= 0x84 && q[0] <= 0xD3 && q[1] >= 0x40 && q[1] <= 0xFE)
                *next = q;
        }
        return 'O';
    }
    if (b == 0x40) return 'B';
    if (b >= 0xF0 && b <= 0xF9) return 'N';
    // Letters are settled before the marks, so a byte that counts as a letter never absorbs a
    // following mark.
    if (cp == 10 ? ebcKatakanaLetter(b) : ebcLatin(b)) return 'A';
    if ((cp == 10 || cp == 11) && (ebcVoiceable(cp, b) || ebcSemiVoiceable(cp, b))) {
        const uint8_t voiced[1] = {0xBE}, semi[1] = {0xBF};
        const uint8_t* q = nullptr;
        if (ebcVoiceable(cp, b)) q = takeMark(p + 1, e, cont, voiced, 1);
        if (!q && ebcSemiVoiceable(cp, b)) q = takeMark(p + 1, e, cont, semi, 1);
        if (q) *next = q;
    }
    return 'O';
}

int classUtf8(const uint8_t* p, const uint8_t** next, const uint8_t* e, HvkCont* cont, int ctl,
              const HvkSpecialAlpha* sa) {
    uint8_t b = *p;
    ptrdiff_t left = e - p;
    *next = p + 1;
    if (b < 0x80) return asciiClass(b, ctl, sa);
    // Continuation bytes, the leads C0 and C1, and anything above F0 cannot start a character
    // handled here; each is one step of its own.
    if (b < 0xC2 || b > 0xF0) return 'O';
    // Example: F0 A0 80 80 is one step of four bytes. F0 9F 98 80 gives a step of two, after which
    // 98 and 80 are one step each, since both lie below C2.
    if (b == 0xF0) {
        if (left < 4) {
            *next = e;
            return 'O';
        }
        // Stepped as the conversion cuts it, so that characters counted here are
        // the cells that index positions count: only a plane-2 character is one
        // cell; any other four-byte form is a cell of two bytes and one of each
        // byte left.
        bool plane2 = isCont(p[1]) && p[1] >= 0xA0 && p[1] <= 0xAF;
        *next = (plane2 && isCont(p[2]) && isCont(p[3])) ? p + 4 : p + 2;
        return 'O';
    }
    int need = b <= 0xDF ? 2 : 3;
    if (left < need) {
        *next = e;
        return 'O';
    }
    // A broken sequence costs one byte, so a valid character right after the lead is not
    // swallowed.
    if (!isCont(p[1]) || (need == 3 && !isCont(p[2]))) return 'O';
    if (need == 2) {
        // The table has three bytes for each character from U+0080 on, the last being its class.
        // C3 89 gives ((C3 - C2) * 64 + 9) * 3 = 219. Leads C2 to DF need 30 * 64 = 1920 entries.
        const uint8_t* c = hvk_u8_two + ((b - 0xC2) * 64 + (p[1] - 0x80)) * 3;
        *next = p + 2;
        return c[2] < 4 ? 'A' : 'O';
    }
    uint8_t cell[3];
    int kind;
    // next is handed on, so the conversion's own routine determines the step and classification
    // agrees with the cells it builds.
    u8Cell(p, e, cont, ctl, sa, cell, next, &kind);
    if (kind == U8_BLANK) return 'B';
    if (kind == U8_JOINABLE) {
        const uint8_t* q = p + 3;
        while (q < e) {
            if (*q == 0x20 || (*q < 0x20 && ctl))
                ++q;
            else if (e - q >= 3 && q[0] == 0xE3 && q[1] == 0x80 && q[2] == 0x80)
                q += 3;
            else
                break;
        }
        // The length and continuation checks come first because u8Joinable is given only a pointer
        // and cannot know where the text ends.
        if (q > p + 3 && e - q >= 3 && isCont(q[1]) && isCont(q[2]) && u8Joinable(q)) *next = q;
        return 'O';
    }
    uint8_t cls = cell[2];
    if (cls >= 1 && cls <= 3) return 'A';
    if (cls == HVK_CLS_DIGIT) return 'N';
    return 'O';
}

// The classification routine of one code page (the fourth routine table).
template <int cp>
int classT(const uint8_t* p, const uint8_t** next, const uint8_t* end, HvkCont* cont, int ctl,
           const HvkSpecialAlpha* sa, uint8_t* shift) {
    // Read before the branch is chosen, so p must point at a real byte; hvk_CpNextCharClass
    // ensures this.
    uint8_t b = *p;
    if constexpr ((cp >= 1 && cp <= 4) || cp == 9 || cp == 35 || cp == 36) {
        return classDbcs<cp>(p, next, end, cont, ctl, sa);
    } else if constexpr (cp == 34 || cp == 37) {
        return classUtf8(p, next, end, cont, ctl, sa);
    } else if constexpr (cp == 5) {
        *next = p + 1;
        return b < 0x80 ? asciiClass(b, ctl, nullptr) : 'O';
    } else if constexpr (cp >= 10 && cp <= 14) {
        return classEbcdicMixed<cp>(p, next, end, cont, ctl, shift);
    } else if constexpr (cp == 15 || (cp >= 25 && cp <= 33)) {
        *next = p + 1;
        if (b == 0x40) return 'B';
        if (b < 0x40 || b == 0xFF) return ctl ? 'B' : 'O';
        // The table starts at 0x40 and holds two bytes per character, the class second: C1 reads
        // index (C1 - 40) * 2 + 1 = 259. The tests above keep the index between 3 and 381.
        uint8_t cls = ebcdicSingleTable(cp)[(b - 0x40) * 2 + 1];
        return (cls == 1 || cls == 2) ? 'A' : cls == HVK_CLS_DIGIT ? 'N' : 'O';
    } else {  // range tables: 6, 7, 8, 16..24
        *next = p + 1;
        if (b == 0x20) return 'B';
        uint8_t cls = rangeClass(cp)[b];
        // A class from the table wins over the control test, so a byte below 0x20 is a blank only
        // if its class is 0.
        if (cls) return (cls == 1 || cls == 2) ? 'A' : cls == HVK_CLS_DIGIT ? 'N' : 'O';
        return (b < 0x20 && ctl) ? 'B' : 'O';
    }
}

using ClassFn = int (*)(const uint8_t*, const uint8_t**, const uint8_t*, HvkCont*, int,
                        const HvkSpecialAlpha*, uint8_t*);

template <size_t... I>
constexpr std::array<ClassFn, 37> makeClass(std::index_sequence<I...>) {
    return {&classT<static_cast<int>(I) + 1>...};
}

constexpr std::array<ClassFn, 37> kClass = makeClass(std::make_index_sequence<37>{});

}  // namespace

int hvk_CpNextCharClass(int cp, const uint8_t* p, const uint8_t** next, const uint8_t* end, HvkCont* cont,
                        int ctlBlank, const HvkSpecialAlpha* sa, uint8_t* shift) {
    // An empty rest leaves next at end, and an unknown page steps one byte as 'O', so a loop that
    // runs until next reaches end still terminates.
    if (p >= end || cp < 1 || cp > 37) {
        *next = p >= end ? end : p + 1;
        return 'O';
    }
    return kClass[cp - 1](p, next, end, cont, ctlBlank, sa, shift);
}

// ---------------------------------------------------------------- marks

int32_t hvk_MarkWordChars(uint8_t* cells, int32_t len, int32_t cs) {
    // Returns 0 if at least one cell was changed and 4 if none was; a cell size that is not
    // positive also gives 4.
    if (cs <= 0) return 4;
    // I and i fold as every other letter: their Turkish forms are code page
    // 37's, which its conversion gives them.
    int rc = 4;
    // A last cell that is cut short is left untouched, since its class byte would lie beyond len.
    for (int32_t i = 0; i + cs <= len; i += cs) {
        uint8_t& cls = cells[i + cs - 1];
        // The class sits in the last byte of the cell. Cells of other classes, such as digits,
        // keep theirs.
        if (cls != 1 && cls != 2 && cls != 3 && cls != 7) continue;
        cls = HVK_CLS_NOCASE;
        rc = 0;
    }
    return rc;
}

int32_t hvk_MarkMultiByteCells(uint8_t* cells, int32_t len, int32_t cs) {
    if (cs <= 0) return 4;
    int rc = 4;
    for (int32_t i = 0; i + cs <= len; i += cs) {
        uint8_t& last = cells[i + cs - 1];
        // Values below 0x40 are left alone. From there up the two top bits are set and the low six
        // kept: 89 becomes C9. A value already at C0 or above maps to itself, so a second pass
        // changes nothing and returns 4.
        if (last >= 0x40) {
            uint8_t v = static_cast<uint8_t>((last & 0x3F) | 0xC0);
            if (v != last) rc = 0;
            last = v;
        }
    }
    return rc;
}

// The page test must agree with hvk_CharCellSize: the caller passes the cell size to the routine
// chosen here.
HvkMarkRoutine hvk_MarkRoutineFor(int cp) {
    return cp == 34 || cp == 37 ? hvk_MarkMultiByteCells : hvk_MarkWordChars;
}

namespace {

/* The code page's full stop cell: its first two bytes, and its third
 * (0 when the two stand alone); false when the code page has none. */
bool fullStopOf(int codepage, uint8_t* a, uint8_t* b, uint8_t* c) {
    *c = 0;
    switch (codepage) {
        case 1:
            *a = 0x81;
            *b = 0x42;
            return true;
        case 2:
            *a = 0xA1;
            *b = 0x43;
            return true;
        case 4:
        case 9:
        case 35:
            *a = 0xA1;
            *b = 0xA3;
            return true;
        case 36:
            *a = 0xA1;
            *b = 0xA4;
            return true;
        case 10:
        case 11:
        case 12:
        case 14:
            *a = 0x43;
            *b = 0x41;
            return true;
        case 34:
        case 37:
            *a = 0xE3;
            *b = 0x80;
            *c = 0x82;
            return true;
        // Pages 3 and 13 end up here too. a and b are then unset, so callers must look at the
        // result before using them.
        default:
            return false;
    }
}

}  // namespace

bool hvk_CpIsFullStop(const HvkCpDesc* d, const uint8_t* cell) {
    uint8_t a, b, c;
    if (!fullStopOf(d->codepage, &a, &b, &c)) return false;
    // The third byte is read only where the page defines one, which keeps a two-byte cell from
    // being read past its end.
    return cell[0] == a && cell[1] == b && (c == 0 || cell[2] == c);
}

// Adds to two tables indexed by byte value and clears nothing, so the caller zeroes them first.
// They are only a quick filter: on the UTF-8 pages any cell starting E3 80 passes, and
// hvk_CpIsFullStop has to confirm it.
void hvk_CpFullStopBytes(const HvkCpDesc* d, uint8_t* firsts, uint8_t* seconds) {
    uint8_t a, b, c;
    if (!fullStopOf(d->codepage, &a, &b, &c)) return;
    firsts[a] = 1;
    seconds[b] = 1;
}

// ---------------------------------------------------------------- Korean

uint8_t hvk_U8CellCluster(const uint8_t* c) {
    // Bytes left over from a four-byte character sit in cells of their own, filled up with FF FF.
    // Regional indicators are F0 9F 87 A6 to F0 9F 87 BF, so 87 may be the third byte and A6 or
    // more the fourth. The flags judge one byte alone; the neighbouring cells must settle it.
    if (c[1] == 0xFF && c[2] == 0xFF) {
        if (c[0] < 0x80 || c[0] > 0xBF) return 0;
        uint8_t k = HVK_CLUSTER_EXTEND;
        if (c[0] == 0x87) k |= HVK_CLUSTER_RI_SECOND;
        if (c[0] >= 0xA6) k |= HVK_CLUSTER_RI_THIRD;
        return k;
    }
    // Three-byte characters keep their bytes from 0xE2 on.
    if (c[0] < 0xE2 || c[0] > 0xEF || (c[1] & 0xC0) != 0x80 || (c[2] & 0xC0) != 0x80) return 0;
    // Rebuilds the code point from 4 + 6 + 6 bits: E2 80 8D gives 0x200D, the zero width joiner.
    const unsigned cp = (c[0] & 0x0Fu) << 12 | (c[1] & 0x3Fu) << 6 | (c[2] & 0x3Fu);
    if (cp == 0x200D) return HVK_CLUSTER_EXTEND | HVK_CLUSTER_ZWJ;
    unsigned lo = 0, hi = hvk_u8_extend_count;
    // A binary search with hi exclusive. The table holds two-byte values, high byte first, and
    // must stay in ascending order or entries will be missed.
    while (lo < hi) {
        const unsigned mid = (lo + hi) / 2;
        const unsigned v = static_cast<unsigned>(hvk_u8_extend[2 * mid] << 8 | hvk_u8_extend[2 * mid + 1]);
        if (v == cp) return HVK_CLUSTER_EXTEND;
        if (v < cp)
            lo = mid + 1;
        else
            hi = mid;
    }
    return 0;
}

// Table entries pair two leading bytes with two replacements; the cell's third byte is carried
// over unchanged. One cell may yield several forms. The search stops at max, so a result equal to
// max can mean that more exist.
int32_t hvk_U8LegacyForms(const uint8_t* cell, uint8_t (*forms)[3], int32_t max) {
    int32_t n = 0;
    for (unsigned i = 0; i < hvk_u8_legacy_count && n < max; ++i) {
        const uint8_t* e = hvk_u8_legacy + 4 * i;
        if (e[0] != cell[0] || e[1] != cell[1]) continue;
        forms[n][0] = e[2];
        forms[n][1] = e[3];
        forms[n][2] = cell[2];
        ++n;
    }
    return n;
}

// Looks at cp_number, whereas the routines below go by codepage, so a descriptor needs both fields
// filled in.
bool hvk_CpIsKoreanCapable(const HvkCpDesc* d) {
    int n = d->cp_number;
    return n == 3 || n == 13 || n == 34 || n == 37;
}

namespace {

// These three runs hold 31 + 17 + 32 = 80 lead bytes, as many as the plain leads 84 to D3, which
// lets korOtherLead pair them one to one.
bool ebcKorJoinedLead(uint8_t b) {
    return (b >= 0x21 && b <= 0x3F) || (b >= 0x73 && b <= 0x83) || (b >= 0xDE && b <= 0xFD);
}

// Plain and joined syllable tests of the unit rules.
bool korPlain(int cp, const uint8_t* c) {
    switch (cp) {
        case 3:
            return c[0] >= 0xB0 && c[0] <= 0xC9;
        case 13:
            return c[0] >= 0x84 && c[0] <= 0xD3;
        default:
            // Judges by the lead byte, and for EE also by the second. The joined leads FA to FE
            // are these leads EA to EE plus 16; they never occur in UTF-8 text, so they can mark a
            // joined syllable.
            return (c[0] >= 0xEA && c[0] <= 0xED) || (c[0] == 0xEE && c[1] <= 0x9F);
    }
}
bool korJoined(int cp, const uint8_t* c, bool firstByteOnly) {
    switch (cp) {
        case 3:
            return c[0] >= 0x50 && c[0] <= 0x69;
        case 13:
            return ebcKorJoinedLead(c[0]) && c[1] >= 0x40 && c[1] <= 0xFE;
        default:
            return c[0] >= 0xFA && c[0] <= 0xFE;
    }
    (void)firstByteOnly;
}
bool korUnitSyllable(int cp, const uint8_t* c) {
    // For page 3 the tests above look at the lead byte only, so the trail range is checked here.
    if (cp == 3) return (korPlain(3, c) || korJoined(3, c, true)) && c[1] >= 0x41 && c[1] <= 0xFE;
    return korPlain(cp, c) || korJoined(cp, c, false);
}

// Swaps a lead between its plain and joined form, modulo 256; applying it twice gives the lead
// back. Page 3: B0 + 160 wraps to 50, and 50 + 96 is B0. Page 13: 21 + 99 is 84, and 84 + 157
// wraps to 21. The input must be a lead that korUnitSyllable accepts.
uint8_t korOtherLead(int cp, uint8_t l) {
    switch (cp) {
        case 3:
            return static_cast<uint8_t>(l >= 0xB0 ? l + 160 : l + 96);
        case 13:
            if (l >= 0x21 && l <= 0x3F) return static_cast<uint8_t>(l + 99);
            if (l >= 0x73 && l <= 0x83) return static_cast<uint8_t>(l + 48);
            if (l >= 0xDE && l <= 0xFD) return static_cast<uint8_t>(l + 214);
            if (l >= 0x84 && l <= 0xA2) return static_cast<uint8_t>(l + 157);
            if (l >= 0xA3 && l <= 0xB3) return static_cast<uint8_t>(l + 208);
            // Leaves B4 to D3, which pair with DE to FD: B4 + 42 is DE.
            return static_cast<uint8_t>(l + 42);
        default:
            return static_cast<uint8_t>(l >= 0xFA ? l - 16 : l + 16);
    }
}

}  // namespace

// Builds a table with one entry per cell, giving each syllable's other form and weight. The caller
// owns it and releases it with hvk_KoreanUnitsFree. Null units with a zero return code mean that
// there is nothing to vary, which is not an error.
HvkRc hvk_CpKoreanUnits(const HvkCpDesc* d, char type, const uint8_t* cells, int32_t len, int precision,
                        HvkKoreanUnit** units) {
    *units = nullptr;
    int cp = d->codepage;
    if ((cp != 3 && cp != 13 && cp != 34 && cp != 37) || type != 'W') return {0, 0};
    int cs = hvk_CharCellSize(d);
    int32_t n = len / cs;
    if (n <= 0) return {0, 0};
    // At precision 100 only the first cell can qualify, as it alone has weight 100; later
    // syllables weigh 80.
    const int32_t last = precision == 100 ? 1 : n;
    // Most words hold no syllable: they take no table.
    int32_t first = 0;
    while (first < last && !korUnitSyllable(cp, cells + first * cs)) ++first;
    if (first == last) return {0, 0};
    // Sized for n cells even when only the first is examined. The zero fill matters: entries of
    // cells without a syllable are skipped below and must read as unused.
    auto* u = static_cast<HvkKoreanUnit*>(std::calloc(static_cast<size_t>(n), sizeof(HvkKoreanUnit)));
    if (!u) return {11, cp == 3 ? 1997 : cp == 13 ? 1998 : 1999};
    for (int32_t i = first; i < last; ++i) {
        const uint8_t* c = cells + i * cs;
        if (!korUnitSyllable(cp, c)) continue;
        u[i].used = 1;
        std::memcpy(u[i].cell, c, static_cast<size_t>(cs));
        // Only the lead differs between the two forms, so the copied trail bytes stay: on page 3,
        // B0 A1 becomes 50 A1.
        u[i].cell[0] = korOtherLead(cp, c[0]);
        u[i].weight = i == 0 ? 100 : 80;
    }
    *units = u;
    return {0, 0};
}

// Clearing the caller's pointer makes a repeated call harmless, and a table that was never
// allocated may be passed as well, since free accepts null.
void hvk_KoreanUnitsFree(HvkKoreanUnit** units) {
    std::free(*units);
    *units = nullptr;
}

// Answers 'M' for a syllable that starts a unit or is joined, 'O' for a plain syllable directly
// after another syllable, and 'N' for anything else.
int hvk_CpKoreanMark(const HvkCpDesc* d, const uint8_t* wordStart, const uint8_t* cell) {
    int cp = d->codepage;
    if (cp != 3 && cp != 13 && cp != 34 && cp != 37) return 'N';
    // The first cell has no predecessor, so it is settled here; a joined form in this place gives
    // 'N'.
    if (cell == wordStart) return korPlain(cp, cell) ? 'M' : 'N';
    if (korJoined(cp, cell, true)) return 'M';
    if (korPlain(cp, cell)) {
        // Steps back one cell, which is valid only because cell is past wordStart. The two must
        // lie a whole number of cells apart.
        const uint8_t* prev = cell - hvk_CharCellSize(d);
        return (korPlain(cp, prev) || korJoined(cp, prev, true)) ? 'O' : 'M';
    }
    return 'N';
}

// The same routine serves each descriptor; pages without Korean get 'N' from it, so the result is
// never null.
HvkKoreanMarkRoutine hvk_CpKoreanMarkRoutine(const HvkCpDesc* d) { return hvk_CpKoreanMark; }

void hvk_CpKoreanMarkLeads(const HvkCpDesc* d, uint8_t lead[256]) {
    // 'M' needs a plain or a joined syllable at the cell: a first byte
    // counts when one second byte makes either.
    int cp = d->codepage;
    bool korean = cp == 3 || cp == 13 || cp == 34 || cp == 37;
    for (int b = 0; b < 256; ++b) {
        lead[b] = 0;
        // Tries second bytes until one fits: on page 13 lead 21 is accepted at x = 40. The table
        // may let through cells that hvk_CpKoreanMark then answers with 'N', such as EE A0 on a
        // UTF-8 page, but it drops no lead that can give 'M'.
        for (int x = 0; korean && x < 256 && !lead[b]; ++x) {
            const uint8_t c[3] = {static_cast<uint8_t>(b), static_cast<uint8_t>(x), 0};
            lead[b] = korPlain(cp, c) || korJoined(cp, c, true) ? 1 : 0;
        }
    }
}
