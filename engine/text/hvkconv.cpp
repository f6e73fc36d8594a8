// Conversion of text into character cells and back, per code-page family.
//
// Each character produces exactly one cell (shift codes none). Invalid input
// never fails: it becomes (0xFF, 0xFF) or (byte, 0xFF) cells. The only outcome
// besides 0 is 8: the output filled up first; a cell is written only when it
// fits, and the length returned is the bytes written.
//
// Korean joining (code pages 3, 13, 34, 37, to-cells table only): blanks
// between two Hangul syllables are dropped and the second syllable takes its
// joined form, so that spaced and unspaced Korean text give one key.
#include <array>
#include <cstring>
#include <utility>

#include "hvkcpint.h"
#include "hvkcptab.h"

using namespace hvkcp;

namespace {

// Output of a to-cells call, with the position maps it fills.
struct Out {
    // base <= p <= end holds throughout: p moves forward only in put() or by the direct stores of
    // the UTF-8 ASCII run, and back only in dropTo(). finish() takes the length from p - base.
    uint8_t* base;
    uint8_t* p;
    uint8_t* end;
    // Null when no positions are wanted, and also for the Korean code pages in the unjoined table,
    // where toCellsT withholds the caller's maps.
    HvkPosMaps* maps;
    // Set by a failed put() and never cleared within a call. The conversion loops test it, so
    // nothing shorter slips in after a cell that did not fit.
    bool full = false;
    // The earliest source position a map entry waits for, once known (and
    // whether one waits at all): most calls of at() then cost a comparison.
    const uint8_t* due = nullptr;
    // False until the first call of at(), which therefore scans the maps even though due holds no
    // position yet.
    bool dueKnown = false;
    bool waiting = false;

    // Must be called with the start of a character before its cell is written, so that p is still
    // where that cell will go. An entry that points inside a multi-byte character is not reached
    // at its start and takes the position of the next character's cell.
    void at(const uint8_t* src) {
        if (!maps || (dueKnown && (!waiting || src < due))) return;
        waiting = false;
        // Entries are resolved in order through m.next, so each source list must be ascending.
        // Entries beyond the last character converted stay unresolved, with next below count.
        for (HvkPosMap& m : maps->map) {
            while (m.next < m.count && m.src[m.next] <= src) m.out[m.next++] = p;
            // due becomes the smallest unresolved position over the maps. With next entries at
            // offsets 7 and 4, for example, calls for offsets below 4 return at once.
            if (m.next < m.count && (!waiting || m.src[m.next] < due)) {
                due = m.src[m.next];
                waiting = true;
            }
        }
        dueKnown = true;
    }
    bool put(const uint8_t* c, int n) {
        // A cell is written whole or not at all: with 2 bytes left, a 3-byte cell sets full and
        // leaves p where it was.
        if (end - p < n) {
            full = true;
            return false;
        }
        std::memcpy(p, c, static_cast<size_t>(n));
        p += n;
        return true;
    }
    bool put2(uint8_t a, uint8_t b) {
        uint8_t c[2] = {a, b};
        return put(c, 2);
    }
    bool put3(uint8_t a, uint8_t b, uint8_t c3) {
        uint8_t c[3] = {a, b, c3};
        return put(c, 3);
    }
    // Drops the cells written after the join point; map entries that pointed
    // there move back with it.
    void dropTo(uint8_t* jp) {
        // Only the first m.next entries of out have been filled. Among them is the entry of the
        // syllable about to be written, because at() ran before the drop and recorded the position
        // after the blanks.
        if (maps)
            for (HvkPosMap& m : maps->map)
                for (int32_t i = 0; i < m.next; ++i)
                    if (m.out[i] > jp) m.out[i] = jp;
        p = jp;
    }
};

// Join point bookkeeping of the Korean join.
struct Join {
    // When false, after() never sets point, so take() refuses without further tests by the
    // callers.
    bool on;
    uint8_t* point = nullptr;
    // Before a syllable: true when it must take the joined form (blanks were
    // written after the last syllable); the blanks are dropped.
    bool take(Out& o) {
        // o.p == point means nothing was written since the last syllable, so adjacent syllables
        // keep the plain form. With 2-byte cells, a syllable and a blank give point = 2 and p = 4;
        // the next syllable then goes back to 2 and is written there in joined form.
        if (!on || !point || o.p == point) return false;
        o.dropTo(point);
        return true;
    }
    // Called after a syllable was put, so that this syllable can in turn be followed by blanks and
    // a joined one.
    void after(Out& o) {
        if (on) point = o.p;
    }
    // A character that is neither blank nor syllable breaks the chain. Blanks must not come here,
    // or the blanks before the next syllable would no longer be dropped.
    void other() { point = nullptr; }
};

// The length is stored on a full output too, so the cells written before the stop are usable.
inline int finish(Out& o, int32_t* len) {
    *len = static_cast<int32_t>(o.p - o.base);
    return o.full ? HVK_CONV_FULL : HVK_CONV_OK;
}

// Reads the byte after p, taking it from the continuation when p is the end
// of the piece; returns false when there is none.
inline bool peekMark(const uint8_t* p, const uint8_t* e, HvkCont* cont, uint8_t* b, bool* fromCont) {
    // It only looks. The caller moves p or cont->pos itself once the combined cell has been
    // written, using fromCont to know which of the two supplied the byte.
    if (p < e) {
        *b = *p;
        *fromCont = false;
        return true;
    }
    if (cont && cont->pos && cont->pos < cont->end) {
        *b = *cont->pos;
        *fromCont = true;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- double-byte

// Trail bytes of the row-0x81 full-width forms of the special alphabetic
// characters in code page 1, indexed by ASCII 0x21..0x7E (0 for none).
const uint8_t kSjisRow81[94] = {
    0x49, 0x8D, 0xF3, 0x90, 0x93, 0x95, 0x66, 0x69, 0x6A, 0x96, 0x7B, 0x43, 0x5D, 0x44, 0x5E,  // ! .. /
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,                                   // digits
    0x46, 0x47, 0x83, 0x81, 0x84, 0x48, 0x97,                                                  // : .. @
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,  // A..Z
    0x6D, 0x5F, 0x6E, 0x4F, 0x7C, 0x41,                             // [ .. `
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,  // a..z
    0x6F, 0x62, 0x70, 0x60};                                        // { .. ~

}  // namespace

namespace hvkcp {

uint8_t sjisRow81Char(uint8_t trail, const HvkSpecialAlpha* sa) {
    // Without a special alphabet no row-0x81 character is treated specially, and 0 means that the
    // pair stays as it is.
    if (!sa) return 0;
    // The table index is the ASCII code less 0x21: trail 0x49 is found at index 0 and gives 0x21
    // '!', trail 0x97 at index 31 and gives 0x40 '@'. A character the special alphabet does not
    // hold is passed over.
    for (int i = 0; i < 94; ++i)
        if (kSjisRow81[i] == trail && saHas(sa, static_cast<uint8_t>(0x21 + i)))
            return static_cast<uint8_t>(0x21 + i);
    return 0;
}

// Folds full-width digits and Latin letters to the ASCII character plus a class. Both cases give
// the capital letter and only the class tells them apart; in code page 1, 0x82 0x81 gives 'A' with
// HVK_CLS_LOWER. The cell is left untouched when false is returned.
bool dbcsFullWidth(int cp, uint8_t lead, uint8_t t, uint8_t cell[2]) {
    auto set = [&](uint8_t c, uint8_t cls) {
        cell[0] = c;
        cell[1] = cls;
        return true;
    };
    switch (cp) {
        case 1:
            if (lead != 0x82) return false;
            if (t >= 0x4F && t <= 0x58) return set(static_cast<uint8_t>('0' + t - 0x4F), HVK_CLS_DIGIT);
            if (t >= 0x60 && t <= 0x79) return set(static_cast<uint8_t>('A' + t - 0x60), HVK_CLS_UPPER);
            if (t >= 0x81 && t <= 0x9A) return set(static_cast<uint8_t>('A' + t - 0x81), HVK_CLS_LOWER);
            return false;
        // Here the small letters run over a row end: 0xA2 0xE9..0xFE holds 22 letters, A to V, and
        // W to Z continue at 0xA3 0x40..0x43.
        case 2:
            if (lead == 0xA2) {
                if (t >= 0xAF && t <= 0xB8) return set(static_cast<uint8_t>('0' + t - 0xAF), HVK_CLS_DIGIT);
                if (t >= 0xCF && t <= 0xE8) return set(static_cast<uint8_t>('A' + t - 0xCF), HVK_CLS_UPPER);
                if (t >= 0xE9 && t <= 0xFE) return set(static_cast<uint8_t>('A' + t - 0xE9), HVK_CLS_LOWER);
            } else if (lead == 0xA3 && t >= 0x40 && t <= 0x43) {
                return set(static_cast<uint8_t>('W' + t - 0x40), HVK_CLS_LOWER);
            }
            return false;
        // These four share one layout, in which the trail is the ASCII code plus 0x80: 0xA3 0xB5
        // gives '5'.
        case 3:
        case 4:
        case 9:
        case 35:
            if (lead != 0xA3) return false;
            if (t >= 0xB0 && t <= 0xB9) return set(static_cast<uint8_t>('0' + t - 0xB0), HVK_CLS_DIGIT);
            if (t >= 0xC1 && t <= 0xDA) return set(static_cast<uint8_t>('A' + t - 0xC1), HVK_CLS_UPPER);
            if (t >= 0xE1 && t <= 0xFA) return set(static_cast<uint8_t>('A' + t - 0xE1), HVK_CLS_LOWER);
            return false;
        case 36:
            if (lead != 0xA4) return false;
            if (t >= 0xA1 && t <= 0xAA) return set(static_cast<uint8_t>('0' + t - 0xA1), HVK_CLS_DIGIT);
            if (t >= 0xC1 && t <= 0xDA) return set(static_cast<uint8_t>('A' + t - 0xC1), HVK_CLS_UPPER);
            if (t >= 0xDB && t <= 0xF4) return set(static_cast<uint8_t>('A' + t - 0xDB), HVK_CLS_LOWER);
            return false;
    }
    return false;
}

// Each table holds two bytes, character and class, per byte value from 0x20 on, so callers index
// it with (b - 0x20) * 2. Code pages outside this family get null.
const uint8_t* dbcsAsciiTable(int cp) {
    switch (cp) {
        case 1:
            return hvk_asc_sjis;
        case 2:
            return hvk_asc_big5;
        case 3:
            return hvk_asc_kor;
        case 4:
        case 9:
            return hvk_asc_gbk;
        case 35:
            return hvk_asc_eucjp;
        case 36:
            return hvk_asc_euctw;
    }
    return nullptr;
}

// 384 bytes are the 192 cells of the bytes 0x40..0xFF. The offset is right only for code pages 10
// to 14.
const uint8_t* ebcdicMixedTable(int cp) { return hvk_ebc_mixed + (cp - 10) * 384; }
// Code page 15 has the first table and 25 to 33 the nine after it: 25 gives index 1 and 33 gives
// index 9.
const uint8_t* ebcdicSingleTable(int cp) { return hvk_ebc_single + (cp == 15 ? 0 : cp - 24) * 384; }
// Closes the gap between the two groups: 6..8 become 0..2 and 16..24 become 3..11.
static int rangeIndex(int cp) { return cp <= 8 ? cp - 6 : cp - 13; }
// Each code page has 512 bytes, first 256 classes and then 256 folded bytes, both indexed by the
// byte itself.
const uint8_t* rangeClass(int cp) { return hvk_sb_ranges + rangeIndex(cp) * 512; }
const uint8_t* rangeFold(int cp) { return hvk_sb_ranges + rangeIndex(cp) * 512 + 256; }

}  // namespace hvkcp

namespace {

// Single-byte characters and ASCII of the ASCII-based double-byte code pages.
inline bool dbcsAsciiCell(int cp, const uint8_t* asc, uint8_t b, int ctl, const HvkSpecialAlpha* sa, Out& o) {
    // This test has to come first, since the table lookup below subtracts 0x20 from the byte.
    if (b < 0x20) return ctl ? o.put2(0x20, HVK_CLS_BLANK) : o.put2(b, HVK_CLS_NONE);
    // A special alphabetic character keeps its own byte and is only given a letter class;
    // dbcsPairCell makes the same cell from its row-0x81 form, so both widths compare equal.
    if (cp == 1 && b < 0x7F && saHas(sa, b)) return o.put2(b, HVK_CLS_UPPER);
    const uint8_t* c = asc + (b - 0x20) * 2;
    return o.put2(c[0], c[1]);
}

// A valid pair: ideographic space, full-width Latin row, row-0x81 special
// characters (code page 1), else unchanged.
inline bool dbcsPairCell(int cp, uint8_t l, uint8_t t, const HvkSpecialAlpha* sa, Out& o) {
    int blen;
    const uint8_t* isp = ideoSpace(cp, &blen);
    // isp is compared as a pair only when the ideographic space of this code page is two bytes
    // long.
    if (blen == 2 && l == isp[0] && t == isp[1]) return o.put2(0x20, HVK_CLS_BLANK);
    uint8_t cell[2];
    if (dbcsFullWidth(cp, l, t, cell)) return o.put2(cell[0], cell[1]);
    if (cp == 1 && l == 0x81 && sa) {
        uint8_t ch = sjisRow81Char(t, sa);
        if (ch) return o.put2(ch, HVK_CLS_UPPER);
    }
    // The pair itself is the cell, which is why pairsToText can write it back without a table.
    return o.put2(l, t);
}

// Code pages 1, 2, 3, 4, 9, 35, 36.
template <int cp>
int dbcsToCells(const uint8_t* s, const uint8_t* e, HvkCont* cont, int ctl, Out& o, const HvkSpecialAlpha* sa,
                bool join) {
    // cp is a template constant, so the tests on it below are settled when each instance is
    // compiled. Every round either consumes input or sets o.full, which ends the loop.
    const uint8_t* asc = dbcsAsciiTable(cp);
    Join j{join && cp == 3};
    const uint8_t* p = s;
    while (p < e && !o.full) {
        uint8_t b = *p;
        o.at(p);
        if (b < 0x80) {
            // Blanks leave the join point alone: take() recognizes them later by o.p having moved
            // past it.
            if (b == 0x20 || (b < 0x20 && ctl)) {
                o.put2(0x20, HVK_CLS_BLANK);
            } else {
                dbcsAsciiCell(cp, asc, b, ctl, sa, o);
                j.other();
            }
            ++p;
            continue;
        }
        if (cp == 1) {
            // These bytes neither start a pair nor stand for katakana in code page 1, so each
            // becomes a cell of its own with HVK_CLS_NONE.
            if (b == 0x80 || b == 0xA0 || b >= 0xFD) {
                o.put2(b, HVK_CLS_NONE);
                ++p;
                j.other();
                continue;
            }
            if (b >= 0xA1 && b <= 0xDF) {
                // The table starts at 0xA0, one before the first byte that gets here, hence the
                // offset.
                const uint8_t* k = hvk_kana_sjis + (b - 0xA0) * 2;
                uint8_t c0 = k[0], c1 = k[1];
                if (!c0) {
                    c0 = b;
                    c1 = HVK_CLS_NONE;
                }  // no full-width form
                // p steps over the kana first, so that peekMark looks at the byte after it. If the
                // kana ended the piece, p == e and the mark may come from the continuation.
                ++p;
                uint8_t m;
                bool fromCont;
                // The full-width katakana row places the voiced letter one code after the plain
                // one and the semi-voiced letter two after, so adding 1 or 2 to the second byte
                // yields the combined letter. A mark that does not suit this kana is left for the
                // next round and gets its own cell.
                if ((sjisVoiceable(b) || sjisSemiVoiceable(b)) && peekMark(p, e, cont, &m, &fromCont)) {
                    int add = (m == 0xDE && sjisVoiceable(b))       ? 1
                              : (m == 0xDF && sjisSemiVoiceable(b)) ? 2
                                                                    : 0;
                    if (add) {
                        // The voiced form of U does not follow the plain letter but stands near
                        // the end of the row, at 0x83 0x94, so it cannot be reached by adding.
                        if (b == 0xB3 && add == 1) {
                            c0 = 0x83;
                            c1 = 0x94;
                        } else
                            c1 = static_cast<uint8_t>(c1 + add);
                        // The mark is consumed only when the combined cell was stored. If the
                        // output was full, the continuation still holds it for the caller.
                        if (o.put2(c0, c1)) {
                            if (fromCont)
                                ++cont->pos;
                            else
                                ++p;
                        }
                        j.other();
                        continue;
                    }
                }
                o.put2(c0, c1);
                j.other();
                continue;
            }
        }
        // A three-byte character is kept in two bytes by lowering its second byte by 0x60: 0x8F
        // 0xB0 0xA1 gives 0x50 0xA1. The first cell byte is then in 0x41..0x9E, which pairsToText
        // uses to restore the 0x8F form.
        if (cp == 35 && b == 0x8F) {
            if (e - p >= 3 && p[1] >= 0xA1 && p[1] <= 0xFE && p[2] >= 0xA1 && p[2] <= 0xFE) {
                if (o.put2(static_cast<uint8_t>(p[1] - 0x60), p[2])) p += 3;
            } else if (o.put2(b, HVK_CLS_NONE)) {
                ++p;
            }
            j.other();
            continue;
        }
        // Half-width katakana take two bytes here, 0x8E and the same kana code that code page 1
        // uses alone, so the same voicing tests apply to the second byte.
        if (cp == 35 && b == 0x8E) {
            if (e - p >= 2 && p[1] >= 0xA0 && p[1] <= 0xE4) {
                uint8_t kb = p[1];
                const uint8_t* k = hvk_kana_eucjp + (kb - 0xA0) * 2;
                uint8_t c0 = k[0], c1 = k[1];
                // Without a full-width form the cell is the invalid one, and the test of c0 below
                // keeps a following mark from altering it.
                if (!c0) {
                    c0 = 0xFF;
                    c1 = 0xFF;
                }
                const uint8_t* q = p + 2;
                int add = 0;
                bool fromCont = false;
                if (c0 != 0xFF && (sjisVoiceable(kb) || sjisSemiVoiceable(kb))) {
                    uint8_t m0 = 0, m1 = 0;
                    // The mark is itself two bytes, 0x8E and 0xDE or 0xDF. It is taken from the
                    // continuation only when the piece ends right after the kana; with one byte
                    // left over, no mark is combined.
                    if (e - q >= 2) {
                        m0 = q[0];
                        m1 = q[1];
                    } else if (q == e && cont && cont->pos && cont->end - cont->pos >= 2) {
                        m0 = cont->pos[0];
                        m1 = cont->pos[1];
                        fromCont = true;
                    }
                    if (m0 == 0x8E)
                        add = (m1 == 0xDE && sjisVoiceable(kb))       ? 1
                              : (m1 == 0xDF && sjisSemiVoiceable(kb)) ? 2
                                                                      : 0;
                }
                if (add) {
                    // As in code page 1, the voiced U is placed apart from the plain letter, here
                    // at 0xA5 0xF4.
                    if (kb == 0xB3 && add == 1) {
                        c0 = 0xA5;
                        c1 = 0xF4;
                    } else
                        c1 = static_cast<uint8_t>(c1 + add);
                }
                // Kana and mark are consumed together and only after the cell was stored, each
                // from the place it was read from.
                if (o.put2(c0, c1)) {
                    p += 2;
                    if (add) {
                        if (fromCont)
                            cont->pos += 2;
                        else
                            p += 2;
                    }
                }
            } else if (o.put2(b, HVK_CLS_NONE)) {
                ++p;
            }
            j.other();
            continue;
        }
        if (cp == 36 && b == 0x8E) {
            if (e - p >= 4 && p[1] >= 0xA2 && p[1] <= 0xB0 && p[2] >= 0xA1 && p[2] <= 0xFE && p[3] >= 0xA1 &&
                p[3] <= 0xFE) {
                // Two cell bytes cannot hold the plane number, so lowering by 0x60 marks it in
                // part: 0xA1 0xC4 becomes 0x41 0xC4 in plane 2, 0x41 0x64 in an odd plane and 0xA1
                // 0x64 in another even plane. Characters of different odd planes with the same
                // last two bytes therefore share a cell.
                int plane = p[1] - 0xA0;
                uint8_t c0 = p[2], c1 = p[3];
                if (plane == 2)
                    c0 = static_cast<uint8_t>(c0 - 0x60);
                else if (plane % 2) {
                    c0 = static_cast<uint8_t>(c0 - 0x60);
                    c1 = static_cast<uint8_t>(c1 - 0x60);
                } else
                    c1 = static_cast<uint8_t>(c1 - 0x60);
                if (o.put2(c0, c1)) p += 4;
            } else if (o.put2(b, HVK_CLS_NONE)) {
                ++p;
            }
            j.other();
            continue;
        }
        // A byte that starts no pair in this code page stands alone. This must follow the 0x8E and
        // 0x8F cases, which have their own lengths.
        if (!dbcsLead(cp, b)) {
            if (o.put2(b, HVK_CLS_NONE)) ++p;
            j.other();
            continue;
        }
        // Only the lead is consumed, so an ASCII byte after a broken lead still gets its own cell.
        // A lead that ends the piece is treated the same way; the continuation is not asked for
        // its trail.
        if (e - p < 2 || !dbcsTrailOk(cp, p[1])) {
            if (o.put2(0xFF, 0xFF)) ++p;
            j.other();
            continue;
        }
        uint8_t t = p[1];
        // Syllable leads 0xB0..0xC9 move to 0x50..0x69 in joined form: the text 0xB0 0xA1, blank,
        // 0xB0 0xA1 gives the cells 0xB0 0xA1 and 0x50 0xA1. take() has dropped at least one blank
        // cell by then, so the joined cell fits.
        if (cp == 3 && b >= 0xB0 && b <= 0xC9) {
            uint8_t l = b;
            if (j.take(o)) l = static_cast<uint8_t>(b - 0x60);
            if (o.put2(l, t)) p += 2;
            j.after(o);
            continue;
        }
        int blen;
        const uint8_t* isp = ideoSpace(cp, &blen);
        // Worked out here because dbcsPairCell reports only whether the cell fitted. An
        // ideographic space must keep the join point just as an ASCII blank does.
        bool isBlank = blen == 2 && b == isp[0] && t == isp[1];
        if (dbcsPairCell(cp, b, t, sa, o)) p += 2;
        if (!isBlank) j.other();
    }
    // toCellsT ignores this value; a full output is reported through o.full and finish().
    return 0;
}

// ---------------------------------------------------------------- EBCDIC

bool ebcLatinLetter(uint8_t b) {
    // EBCDIC letters lie in three separate runs per case, so one range test would let other
    // characters in. The small letters are exactly 0x40 below the capitals, which the caller uses
    // to fold them.
    return (b >= 0x81 && b <= 0x89) || (b >= 0x91 && b <= 0x99) || (b >= 0xA2 && b <= 0xA9) ||
           (b >= 0xC1 && b <= 0xC9) || (b >= 0xD1 && b <= 0xD9) || (b >= 0xE2 && b <= 0xE9);
}

// Voiced katakana of the EBCDIC Japanese code pages: the second byte of the
// row-0x43 pair, 0 when the byte does not take the mark.
uint8_t ebcVoiced(int cp, uint8_t k, uint8_t mark) {
    // The result goes after a 0x43 lead. 0xBE is the voiced mark and 0xBF the semi-voiced one; the
    // two code pages place the kana at different bytes and so need separate offsets.
    if (cp == 10) {
        if (mark == 0xBE) {
            if (k == 0x83) return 0xD4;
            if (k >= 0x86 && k <= 0x95) return static_cast<uint8_t>(k + 0x3A);
            if (k >= 0x9D && k <= 0x9F) return static_cast<uint8_t>(k + 0x32);
            if (k >= 0xA2 && k <= 0xA3) return static_cast<uint8_t>(k + 0x30);
        } else if (mark == 0xBF) {
            if (k >= 0x9D && k <= 0x9F) return static_cast<uint8_t>(k + 0x38);
            if (k >= 0xA2 && k <= 0xA3) return static_cast<uint8_t>(k + 0x36);
        }
    } else if (cp == 11) {
        // The separate kana runs of this code page close up into one: 0x66 gives 0xC0, 0x70 gives
        // 0xC4, 0x8A gives 0xCD and 0x9B gives 0xCF, up to 0xD3 for 0x9F. With 0xBF, 0x9B..0x9F
        // give 0xD5..0xD9.
        if (mark == 0xBE) {
            if (k == 0x63) return 0xD4;
            if (k >= 0x66 && k <= 0x69) return static_cast<uint8_t>(k + 0x5A);
            if (k >= 0x70 && k <= 0x78) return static_cast<uint8_t>(k + 0x54);
            if (k >= 0x8A && k <= 0x8B) return static_cast<uint8_t>(k + 0x43);
            if (k >= 0x9B && k <= 0x9F) return static_cast<uint8_t>(k + 0x34);
        } else if (mark == 0xBF) {
            if (k >= 0x9B && k <= 0x9F) return static_cast<uint8_t>(k + 0x3A);
        }
    }
    return 0;
}

uint8_t ebcKoreanJoinLead(uint8_t l) {
    // Expects a lead in 0x84..0xD3. The three pieces go to 0x21..0x3F, 0x73..0x83 and 0xDE..0xFD,
    // none of which overlaps the plain leads, so ebcdicToText can recognize and undo them.
    // Changing an offset here means changing it there.
    if (l >= 0x84 && l <= 0xA2) return static_cast<uint8_t>(l - 0x63);
    if (l >= 0xA3 && l <= 0xB3) return static_cast<uint8_t>(l - 0x30);
    return static_cast<uint8_t>(l - 0xD6);  // 0xB4..0xD3, modulo 256
}

// Code pages 10..14 (mixed) and 15, 25..33 (single-byte).
template <int cp>
int ebcdicToCells(const uint8_t* s, const uint8_t* e, HvkCont* cont, int ctl, Out& o, uint8_t* shift,
                  bool join) {
    bool mixed = cp >= 10 && cp <= 14;
    const uint8_t* tab = mixed ? ebcdicMixedTable(cp) : ebcdicSingleTable(cp);
    Join j{join && cp == 13};
    // The shift state is carried over from the previous piece, as text may be cut inside a
    // double-byte run. Single-byte code pages stay in state 0, which keeps them out of the pair
    // branch.
    uint8_t st = mixed && shift ? *shift : 0;
    const uint8_t* p = s;
    while (p < e && !o.full) {
        uint8_t b = *p;
        o.at(p);
        // No cell is written, but at() has already run, so a map entry on a shift code points to
        // the cell that comes next. In the single-byte code pages these two bytes are ordinary
        // control characters.
        if (mixed && (b == 0x0E || b == 0x0F)) {  // shift codes keep the join point
            st = b == 0x0E;
            ++p;
            continue;
        }
        // Tested before the shift state, so a control character inside a double-byte run consumes
        // one byte and does not upset the pairing after it.
        if (b < 0x40 || b == 0xFF) {
            if (ctl)
                o.put2(0x20, HVK_CLS_BLANK);
            else {
                o.put2(b, HVK_CLS_NONE);
                j.other();
            }
            if (!o.full) ++p;
            continue;
        }
        if (st) {
            // One byte is dropped and the double-byte state stays on, so reading goes on from the
            // next byte.
            if (e - p < 2 || p[1] < 0x40 || p[1] == 0xFF) {
                if (o.put2(0xFF, 0xFF)) ++p;
                j.other();
                continue;
            }
            uint8_t t = p[1];
            if (b == 0x40 && t == 0x40) {
                if (o.put2(0x20, HVK_CLS_BLANK)) p += 2;
                continue;
            }
            // Full-width letters and digits become a single EBCDIC byte plus class: 0x42 0x81
            // gives 0xC1 with HVK_CLS_LOWER and 0x42 0xC1 gives 0xC1 with HVK_CLS_UPPER.
            if (b == 0x42 && ebcLatinLetter(t)) {
                bool lower = t < 0xC0;
                if (o.put2(lower ? static_cast<uint8_t>(t + 0x40) : t, lower ? HVK_CLS_LOWER : HVK_CLS_UPPER))
                    p += 2;
            } else if (b == 0x42 && t >= 0xF0 && t <= 0xF9) {
                if (o.put2(t, HVK_CLS_DIGIT)) p += 2;
            } else if (cp == 13 && b >= 0x84 && b <= 0xD3) {
                uint8_t l = b;
                if (j.take(o)) l = ebcKoreanJoinLead(b);
                if (o.put2(l, t)) p += 2;
                j.after(o);
                continue;
            } else if (o.put2(b, t)) {
                p += 2;
            }
            j.other();
            continue;
        }
        if (b == 0x40) {
            if (o.put2(0x20, HVK_CLS_BLANK)) ++p;
            continue;
        }
        // Only the Japanese code pages combine marks, and only in single-byte state. p + 1 is at
        // most e here, and when it equals e the mark may come from the continuation.
        if (cp == 10 || cp == 11) {
            uint8_t m;
            bool fromCont;
            if (peekMark(p + 1, e, cont, &m, &fromCont) && (m == 0xBE || m == 0xBF)) {
                uint8_t v = ebcVoiced(cp, b, m);
                // Zero means that this byte takes no such mark: it then goes through the table,
                // and the mark gets a cell in the next round.
                if (v) {
                    if (o.put2(0x43, v)) {
                        ++p;
                        if (fromCont)
                            ++cont->pos;
                        else
                            ++p;
                    }
                    j.other();
                    continue;
                }
            }
        }
        const uint8_t* c = tab + (b - 0x40) * 2;
        if (o.put2(c[0], c[1])) ++p;
        j.other();
    }
    // Stored even when the output filled up, so it is the state after the last byte consumed.
    if (mixed && shift) *shift = st;
    return 0;
}

// ---------------------------------------------------------------- single-byte

// The cells of the bytes 0x20..0x7F in the single-byte PC code pages: the
// shared ASCII rule, with the punctuation of kClass5 as blanks.
struct PcAscii {
    uint8_t fold[128];
    uint8_t cls[128];
    // Built at compile time. The entries below 0x20 stay zero and are never read, because
    // pcToCells deals with control characters first.
    constexpr PcAscii() : fold(), cls() {
        constexpr char kClass5[] = "!\"'()+,./:;<=>?[]^`{|}~\x7f";
        for (int b = 0x20; b < 0x80; ++b) {
            uint8_t f = 0, c = 0;
            asciiRangeCell(static_cast<uint8_t>(b), &f, &c);
            // Only the class changes; the folded byte stays in the cell, so the character can
            // still be told apart and written back.
            if (c == HVK_CLS_SYMBOL)
                for (const char* k = kClass5; *k; ++k)
                    if (static_cast<uint8_t>(*k) == b) c = HVK_CLS_BLANK;
            fold[b] = f;
            cls[b] = c;
        }
    }
};
constexpr PcAscii kPcAscii;

int pcToCells(const uint8_t* s, const uint8_t* e, int ctl, Out& o) {
    for (const uint8_t* p = s; p < e && !o.full; ++p) {
        uint8_t b = *p;
        o.at(p);
        bool ok;
        // For bytes from 0x80 the table gives the first cell byte and the original byte becomes
        // the second, in place of a class. When the first is below 0x20, pairsToText and
        // hvk_CpCellToByte answer with the second.
        if (b < 0x20)
            ok = ctl ? o.put2(0x20, HVK_CLS_BLANK) : o.put2(b, HVK_CLS_NONE);
        else if (b >= 0x80)
            ok = b == 0xFF ? o.put2(0xFF, 0xFF) : o.put2(hvk_pc_high[b - 0x80], b);
        else
            ok = o.put2(kPcAscii.fold[b], kPcAscii.cls[b]);
        if (!ok) break;
    }
    return 0;
}

template <int cp>
int rangeToCells(const uint8_t* s, const uint8_t* e, int ctl, Out& o) {
    const uint8_t* cls = rangeClass(cp);
    const uint8_t* fold = rangeFold(cp);
    for (const uint8_t* p = s; p < e && !o.full; ++p) {
        uint8_t b = *p;
        o.at(p);
        bool ok;
        // A class of 0 means the tables say nothing about the byte, and a fold of 0 means that it
        // folds to itself. The class is tested before the control range, so a byte below 0x20 that
        // has a class keeps it whatever ctl says.
        if (cls[b])
            ok = o.put2(fold[b] ? fold[b] : b, cls[b]);
        else if (b < 0x20 && ctl)
            ok = o.put2(0x20, HVK_CLS_BLANK);
        else
            ok = o.put2(b, HVK_CLS_NONE);
        if (!ok) break;
    }
    return 0;
}

// ---------------------------------------------------------------- UTF-8

void turkishFold(uint8_t* from, uint8_t* to) {
    for (uint8_t* c = from; c + 3 <= to; c += 3) {
        if (c[0] != '!' || c[1] != 'I') continue;
        if (c[2] == HVK_CLS_UPPER) {
            c[0] = 0xC4;
            c[1] = 0xB1;
        } else if (c[2] == HVK_CLS_LOWER) {
            c[0] = 0xC4;
            c[1] = 0xB0;
        }
    }
}

// The cells of the ASCII bytes 0x21..0x7F, as the UTF-8 cell routine makes
// them without special letters: '!', the folded byte, the class.
struct U8Ascii {
    uint8_t fold[128];
    uint8_t cls[128];
    constexpr U8Ascii() : fold(), cls() {
        // Blank and control characters keep zero entries; utf8ToCells and U8AsciiCells make those
        // cells without this table.
        for (int b = 0x21; b < 0x80; ++b) {
            uint8_t f = 0, c = 0;
            asciiRangeCell(static_cast<uint8_t>(b), &f, &c);
            fold[b] = f;
            cls[b] = c;
        }
    }
};
constexpr U8Ascii kU8Ascii;

// The whole cells of the bytes below 0x80 (first control characters as
// blanks, then as they are), for the runs of ASCII without special letters;
// the fourth byte is 1 for a cell that is not a blank.
struct U8AsciiCells {
    uint8_t c[2][128][4];
    constexpr U8AsciiCells() : c() {
        // Index 1 holds the control characters as blanks and index 0 holds them as they are,
        // matching the ctl ? 1 : 0 with which utf8ToCells chooses.
        for (int ctl = 0; ctl < 2; ++ctl)
            for (int b = 0; b < 0x80; ++b) {
                uint8_t* x = c[ctl][b];
                x[3] = 1;
                if (b == 0x20 || (b < 0x20 && ctl)) {
                    x[0] = x[1] = 0x20;
                    x[2] = HVK_CLS_BLANK;
                    x[3] = 0;
                } else if (b < 0x20) {
                    x[0] = static_cast<uint8_t>(b);
                    x[1] = '!';
                    x[2] = HVK_CLS_NONE;
                } else {
                    x[0] = '!';
                    x[1] = kU8Ascii.fold[b];
                    x[2] = kU8Ascii.cls[b];
                }
            }
    }
};
constexpr U8AsciiCells kU8AsciiCells;

template <int cp>
int utf8ToCells(const uint8_t* s, const uint8_t* e, HvkCont* cont, int ctl, Out& o, const HvkSpecialAlpha* sa,
                bool join) {
    Join j{join};
    // Start of this call's cells, for the Turkish pass after the loop.
    uint8_t* first = o.p;
    const uint8_t* p = s;
    // Null unless there really are special letters, so that an empty alphabet does not shut off
    // the table-driven run below.
    const HvkSpecialAlpha* letters = join && sa && sa->count > 0 ? sa : nullptr;
    while (p < e && !o.full) {
        o.at(p);
        // A run of ASCII up to the next map entry, by table: one cell per
        // byte, and only the last non-blank counts for the join.
        if (!letters && *p < 0x80) {
            // The run stops before the next awaited map position, as at() has to be called there.
            // The output bounds it too: n cells touch 3n + 1 bytes because of the 4-byte stores,
            // so with 10 bytes left 3 cells may go this way, but with 9 left only 2.
            const uint8_t* lim = o.maps && o.waiting && o.due < e ? o.due : e;
            // Each cell is stored as four bytes, the fourth overwritten next.
            if (lim - p > (o.end - o.p - 1) / 3) lim = p + (o.end - o.p - 1) / 3;
            const uint8_t(*tab)[4] = kU8AsciiCells.c[ctl ? 1 : 0];
            uint8_t* w = o.p;
            const uint8_t* q = p;
            // Eight bytes at a time while all eight are ASCII.
            for (; lim - q >= 8; q += 8, w += 24) {
                uint64_t v;
                std::memcpy(&v, q, 8);
                // One high bit among the eight bytes ends the wide loop; the byte loop below then
                // takes the ASCII bytes before it. The test does not depend on byte order.
                if (v & 0x8080808080808080u) break;
                // Written out: three instructions a byte.
                auto cell = [&](int i) { std::memcpy(w + 3 * i, tab[q[i]], 4); };
                cell(0), cell(1), cell(2), cell(3), cell(4), cell(5), cell(6), cell(7);
            }
            for (; q < lim && *q < 0x80; ++q, w += 3) std::memcpy(w, tab[*q], 4);
            // q == p when there is no room for a 4-byte store. Control then falls to the
            // single-cell code, which needs just 3 bytes and sets o.full if even those are
            // missing.
            if (q > p) {
                o.p = w;
                // A single non-blank in the run ends the join. If the run was all blanks, the
                // point stays and a following syllable can drop them.
                if (j.point != nullptr)
                    for (const uint8_t* r = p; r < q; ++r)
                        if (tab[*r][3]) {
                            j.other();
                            break;
                        }
                p = q;
                continue;
            }
        }
        // ASCII, most of most texts, without the general routine: the same
        // cells, and it neither joins nor reads the continuation.
        if (uint8_t b = *p; b < 0x80) {
            // Reached when special letters are in use or the output is nearly full. It has to give
            // the same cells as U8AsciiCells, except for the class of special letters.
            uint8_t c[3];
            bool blank = b == 0x20 || (b < 0x20 && ctl);
            if (blank) {
                c[0] = c[1] = 0x20;
                c[2] = HVK_CLS_BLANK;
            } else if (b < 0x20) {
                c[0] = b;
                c[1] = '!';
                c[2] = HVK_CLS_NONE;
            } else {
                c[0] = '!';
                c[1] = kU8Ascii.fold[b];
                c[2] = letters && saHas(letters, b) ? static_cast<uint8_t>(HVK_CLS_UPPER) : kU8Ascii.cls[b];
            }
            if (!o.put(c, 3)) break;
            if (!blank) j.other();
            ++p;
            continue;
        }
        uint8_t cell[3];
        const uint8_t* next;
        int kind;
        // u8Cell moves cont->pos when it takes a mark, before it is known whether the cell fits.
        // The copy puts the continuation back if it does not.
        HvkCont saved = cont ? *cont : HvkCont{nullptr, nullptr};
        u8Cell(p, e, cont, ctl, join ? sa : nullptr, cell, &next, &kind);
        // Joined leads are 0x10 higher, 0xEA..0xEE becoming 0xFA..0xFE, and utf8ToText subtracts
        // the same amount. The put below cannot fail after take(), which freed at least one 3-byte
        // blank.
        if (kind == U8_JOINABLE && j.take(o)) cell[0] = static_cast<uint8_t>(cell[0] + 0x10);
        if (!o.put(cell, 3)) {
            if (cont) *cont = saved;
            break;
        }
        if (kind == U8_JOINABLE)
            j.after(o);
        else if (kind != U8_BLANK)
            j.other();
        // A mark taken from the continuation ends the piece.
        p = (next >= s && next <= e) ? next : e;
    }
    // Done last, also when the output filled up, so the cells that were written are folded either
    // way.
    if (cp == 37) turkishFold(first, o.p);
    return 0;
}

// Together with code page 5 and the pair 34 and 37, these three sets cover 1 to 37 without
// overlap. A number in none of them would pass through toCellsT with no cell written and no error.
constexpr bool isDbcs(int cp) { return (cp >= 1 && cp <= 4) || cp == 9 || cp == 35 || cp == 36; }
constexpr bool isRange(int cp) { return (cp >= 6 && cp <= 8) || (cp >= 16 && cp <= 24); }
constexpr bool isEbcdic(int cp) { return (cp >= 10 && cp <= 15) || (cp >= 25 && cp <= 33); }
constexpr bool isKorean(int cp) { return cp == 3 || cp == 13 || cp == 34 || cp == 37; }

// The to-cells routine of one code page (joined: the first routine table,
// else the second).
template <int cp, bool joined>
int toCellsT(const HvkCpDesc*, const uint8_t* s, const uint8_t* e, HvkCont* cont, int ctl, uint8_t* out,
             int32_t* len, HvkPosMaps* maps, const HvkSpecialAlpha* sa, uint8_t* shift) {
    // *len is the room on entry and the bytes written on return; a negative room counts as none.
    Out o{out, out, out + (*len > 0 ? *len : 0), (!joined && isKorean(cp)) ? nullptr : maps};
    if constexpr (isDbcs(cp))
        dbcsToCells<cp>(s, e, cont, ctl, o, sa, joined);
    else if constexpr (cp == 5)
        pcToCells(s, e, ctl, o);
    else if constexpr (isRange(cp))
        rangeToCells<cp>(s, e, ctl, o);
    else if constexpr (cp == 34 || cp == 37)
        utf8ToCells<cp>(s, e, cont, ctl, o, sa, joined);
    else if constexpr (isEbcdic(cp))
        ebcdicToCells<cp>(s, e, cont, ctl, o, shift, joined);
    return finish(o, len);
}

using ToCellsFn = int (*)(const HvkCpDesc*, const uint8_t*, const uint8_t*, HvkCont*, int, uint8_t*, int32_t*,
                          HvkPosMaps*, const HvkSpecialAlpha*, uint8_t*);

template <bool joined, size_t... I>
constexpr std::array<ToCellsFn, 37> makeToCells(std::index_sequence<I...>) {
    // Entry i belongs to code page i + 1, hence the codepage - 1 at the calls.
    return {&toCellsT<static_cast<int>(I) + 1, joined>...};
}

constexpr std::array<ToCellsFn, 37> kToCells = makeToCells<true>(std::make_index_sequence<37>{});
constexpr std::array<ToCellsFn, 37> kToCellsUnjoined = makeToCells<false>(std::make_index_sequence<37>{});

// Guards the indexing of all three routine tables, which have 37 entries each.
inline bool cpValid(int cp) { return cp >= 1 && cp <= 37; }

}  // namespace

namespace hvkcp {

// Reads up to three bytes, so the caller must have checked the length; u8Cell does so before it
// gets here. The test is by lead byte and goes beyond the Hangul syllables: other characters under
// 0xEA..0xED, and 0xEE up to second byte 0x9F, count as joinable too.
bool u8Joinable(const uint8_t* p) {
    uint8_t b = p[0];
    if (b == 0xEA) {
        unsigned v = (p[1] << 8) | p[2];
        if (v >= 0x8080 && v <= 0x928C) return false;  // Yi syllables
        if (v >= 0x9290 && v <= 0x9386) return false;  // Yi radicals
        return true;
    }
    if (b >= 0xEB && b <= 0xED) return true;
    return b == 0xEE && p[1] <= 0x9F;
}

// Looks at the last two bytes only and relies on the caller for the 0xEF lead. The run from 0xBDB6
// is split after 0xBDBF because the third byte of UTF-8 wraps from 0xBF to 0x80.
static bool halfKanaVoiceable(const uint8_t* p) {
    unsigned v = (p[1] << 8) | p[2];
    return v == 0xBDB3 || (v >= 0xBDB6 && v <= 0xBDBF) || (v >= 0xBE80 && v <= 0xBE84) ||
           (v >= 0xBE8A && v <= 0xBE8E);
}
static bool halfKanaSemiVoiceable(const uint8_t* p) {
    unsigned v = (p[1] << 8) | p[2];
    return v >= 0xBE8A && v <= 0xBE8E;
}

// Needs p < e. Makes the cell of one character and reports where the next one starts and whether
// this one is blank, joinable or neither. cont moves only when a kana mark is taken from it, and
// then *next points into the continuation, not into this piece.
void u8Cell(const uint8_t* p, const uint8_t* e, HvkCont* cont, int ctl, const HvkSpecialAlpha* sa,
            uint8_t cell[3], const uint8_t** next, int* kind) {
    auto set = [&](uint8_t a, uint8_t b, uint8_t c, int n) {
        cell[0] = a;
        cell[1] = b;
        cell[2] = c;
        *next = p + n;
    };
    *kind = U8_OTHER;
    uint8_t b = *p;
    ptrdiff_t left = e - p;
    if (b == 0x20) {
        set(0x20, 0x20, HVK_CLS_BLANK, 1);
        *kind = U8_BLANK;
        return;
    }
    if (b < 0x20) {
        if (ctl) {
            set(0x20, 0x20, HVK_CLS_BLANK, 1);
            *kind = U8_BLANK;
        } else
            set(b, '!', HVK_CLS_NONE, 1);
        return;
    }
    if (b < 0x80) {
        uint8_t fold, cls;
        asciiRangeCell(b, &fold, &cls);
        if (saHas(sa, b)) cls = HVK_CLS_UPPER;
        set('!', fold, cls, 1);
        return;
    }
    // Covers stray continuation bytes, 0xC0, 0xC1 and the leads above 0xF0. The byte is kept in
    // the cell, and one byte is consumed.
    if (b < 0xC2 || b > 0xF0) {
        set(b, 0xFF, 0xFF, 1);
        return;
    }
    if (b <= 0xDF) {
        if (left < 2 || !isCont(p[1])) {
            set(0xFF, 0xFF, 0xFF, 1);
            return;
        }
        // 64 cells of 3 bytes for each lead from 0xC2: 0xC3 0xA9 is at (1 * 64 + 41) * 3 = 315.
        const uint8_t* c = hvk_u8_two + ((b - 0xC2) * 64 + (p[1] - 0x80)) * 3;
        set(c[0], c[1], c[2], 2);
        return;
    }
    // Only second bytes 0xA0..0xAF, that is U+20000 to U+2FFFF, keep their identity, with the lead
    // left out. Other sequences lose two bytes to one invalid cell and the rest follow as strays:
    // 0xF0 0x9F 0x98 0x80 gives an invalid cell, then one each for 0x98 and 0x80.
    if (b == 0xF0) {
        if (left >= 4 && isCont(p[1]) && isCont(p[2]) && isCont(p[3]) && p[1] >= 0xA0 && p[1] <= 0xAF)
            set(p[1], p[2], p[3], 4);
        else
            set(0xFF, 0xFF, 0xFF, left < 2 ? 1 : 2);
        return;
    }
    if (left < 3 || !isCont(p[1]) || !isCont(p[2])) {
        set(0xFF, 0xFF, 0xFF, 1);
        return;
    }
    uint8_t s = p[1], t = p[2];
    if (b == 0xE3 && s == 0x80 && t == 0x80) {
        set(0x20, 0x20, HVK_CLS_BLANK, 3);
        *kind = U8_BLANK;
        return;
    }
    if (b == 0xE0) {
        // The lead is dropped and the second byte lowered by 0x40 to make room for a class: 0xE0
        // 0xA4 0x95 gives 0x64 0x95, from which utf8ToText restores the three bytes. The two
        // characters 0xE0 0xA5 0xA4 and 0xA5 are given the cell of a full stop.
        if (s <= 0xBB) {
            if (s == 0xA5 && (t == 0xA4 || t == 0xA5))
                set('!', '.', HVK_CLS_SYMBOL, 3);
            else
                set(static_cast<uint8_t>(s - 0x40), t, HVK_CLS_NOCASE, 3);
        } else {
            const uint8_t* c = hvk_u8_e0tib + ((s - 0xBC) * 64 + (t - 0x80)) * 3;
            set(c[0], c[1], c[2], 3);
        }
        return;
    }
    if (b == 0xE1) {
        // The order of the tests matters: the last branch has no test of its own and indexes from
        // 0xB8, so every second byte below that must be caught before it.
        if (s >= 0xA0 && s <= 0xA2) {
            const uint8_t* c = hvk_u8_e1mong + ((s - 0xA0) * 64 + (t - 0x80)) * 3;
            set(c[0], c[1], c[2], 3);
        } else if (s == 0x80 || s == 0x81 || (s >= 0x88 && s <= 0xB7)) {
            set(s, t, HVK_CLS_NOCASE, 3);
        } else if (s == 0x82) {
            set(s, t, HVK_CLS_UPPER, 3);
        } else if (s == 0x83) {
            const uint8_t* c = hvk_u8_e183 + (t - 0x80) * 3;
            set(c[0], c[1], c[2], 3);
        } else if (s >= 0x84 && s <= 0x87) {
            set(b, s, t, 3);
        } else {  // 0xB8..0xBF
            const uint8_t* c = hvk_u8_e1ext + ((s - 0xB8) * 64 + (t - 0x80)) * 3;
            set(c[0], c[1], c[2], 3);
        }
        return;
    }
    if (b == 0xEF) {
        // The second byte less 0x80 gives first cell bytes in 0x2C..0x3B, a range utf8ToText maps
        // back to the 0xEF lead.
        if ((s >= 0xAC && s <= 0xB7) || s == 0xBA || s == 0xBB) {
            set(static_cast<uint8_t>(s - 0x80), t, HVK_CLS_NOCASE, 3);
            return;
        }
        // The table has five rows, 0xB9 first and then 0xBC..0xBF as 1 to 4. Other second bytes
        // give -1 and keep their three bytes as the cell.
        int row = s == 0xB9 ? 0 : s >= 0xBC ? s - 0xBB : -1;
        if (row >= 0) {
            const uint8_t* c = hvk_u8_ef + (row * 64 + (t - 0x80)) * 3;
            set(c[0], c[1], c[2], 3);
            // A full-width symbol has the '!' cell of its ASCII form, so a special letter must get
            // the same class here as in the ASCII branch, or the two widths would differ.
            if (cell[0] == '!' && cell[2] == HVK_CLS_SYMBOL && saHas(sa, cell[1])) cell[2] = HVK_CLS_UPPER;
            if (cell[0] == 0x20 && cell[2] == HVK_CLS_BLANK) *kind = U8_BLANK;
            if ((s == 0xBD || s == 0xBE) && (halfKanaVoiceable(p) || halfKanaSemiVoiceable(p))) {
                // A voiced or semi-voiced mark may follow, in this piece or the next.
                const uint8_t* m = nullptr;
                bool fromCont = false;
                // The mark must lie whole in one place: in this piece, or in the continuation when
                // the piece ends right after the kana. If only one or two bytes are left, no mark
                // is combined.
                if (e - (p + 3) >= 3)
                    m = p + 3;
                else if (p + 3 == e && cont && cont->pos && cont->end - cont->pos >= 3) {
                    m = cont->pos;
                    fromCont = true;
                }
                int add = 0;
                if (m && m[0] == 0xEF && m[1] == 0xBE) {
                    if (m[2] == 0x9E && halfKanaVoiceable(p))
                        add = 1;
                    else if (m[2] == 0x9F && halfKanaSemiVoiceable(p))
                        add = 2;
                }
                if (add) {
                    // The voiced U lies away from the plain letter, at 0xE3 0x83 0xB4, so it is
                    // set directly.
                    if (s == 0xBD && t == 0xB3 && add == 1) {
                        cell[1] = 0x83;
                        cell[2] = 0xB4;
                    } else {
                        // The last two bytes are joined into a 12-bit number so that the addition
                        // can carry: 0x82 0xBF plus 1 is 0x0BF + 1 = 0x0C0, giving 0x83 0x80.
                        // Adding to the third byte alone would leave the continuation range.
                        unsigned v = ((cell[1] & 0x3F) << 6 | (cell[2] & 0x3F)) + static_cast<unsigned>(add);
                        cell[1] = static_cast<uint8_t>(0x80 | ((v >> 6) & 0x3F));
                        cell[2] = static_cast<uint8_t>(0x80 | (v & 0x3F));
                    }
                    // *next now lies outside the piece, which utf8ToCells detects by comparing it
                    // with s and e.
                    if (fromCont) {
                        cont->pos += 3;
                        *next = cont->pos;
                    } else
                        *next = p + 6;
                }
            }
            return;
        }
    }
    set(b, s, t, 3);
    if (u8Joinable(p)) *kind = U8_JOINABLE;
}

}  // namespace hvkcp

int hvk_CpToCells(const HvkCpDesc* d, const uint8_t* s, const uint8_t* e, HvkCont* cont, int ctlBlank,
                  uint8_t* out, int32_t* len, HvkPosMaps* maps, const HvkSpecialAlpha* sa, uint8_t* shift) {
    // An unknown code page yields no cells but is not an error to the caller.
    if (!cpValid(d->codepage)) {
        *len = 0;
        return HVK_CONV_OK;
    }
    return kToCells[d->codepage - 1](d, s, e, cont, ctlBlank, out, len, maps, sa, shift);
}

int hvk_CpToCellsUnjoined(const HvkCpDesc* d, const uint8_t* s, const uint8_t* e, HvkCont* cont, int ctlBlank,
                          uint8_t* out, int32_t* len, HvkPosMaps* maps, uint8_t* shift) {
    if (!cpValid(d->codepage)) {
        *len = 0;
        return HVK_CONV_OK;
    }
    // No special alphabet is passed, so special letters get their ordinary classes here.
    return kToCellsUnjoined[d->codepage - 1](d, s, e, cont, ctlBlank, out, len, maps, nullptr, shift);
}

// ---------------------------------------------------------------- cells to text

namespace {

struct Text {
    uint8_t* p;
    uint8_t* end;
    bool full = false;
    bool put(const uint8_t* b, int n) {
        // As with cells, a character is written whole or not at all, so the text never ends in
        // half a character.
        if (end - p < n) {
            full = true;
            return false;
        }
        std::memcpy(p, b, static_cast<size_t>(n));
        p += n;
        return true;
    }
};

// Linear search of a single-byte cell table (bytes from first), 0 when none.
uint8_t searchTable(const uint8_t* tab, int first, int count, uint8_t c0, uint8_t c1) {
    // The lowest byte wins when several share a cell, as characters folded together do.
    for (int i = 0; i < count; ++i)
        if (tab[i * 2] == c0 && tab[i * 2 + 1] == c1) return static_cast<uint8_t>(first + i);
    return 0;
}

// Reverse search of a single-byte EBCDIC cell table: letters outside A..Z are
// never found; a class 2 is looked up as 1.
uint8_t ebcSingleReverse(int cp, uint8_t c0, uint8_t c1) {
    // Small letters were folded to the capital with their own class, and the search is made for
    // the capital.
    if (c1 == HVK_CLS_LOWER) c1 = HVK_CLS_UPPER;
    return searchTable(hvk_ebc_single_rev + (cp == 15 ? 0 : cp - 24) * 384, 0x40, 192, c0, c1);
}

int ebcdicToText(int cp, const uint8_t* cs, const uint8_t* ce, int raw, Text& t, uint8_t* shift) {
    uint8_t st = shift ? *shift : 0;
    bool mixed = cp <= 14;
    const uint8_t* tab = mixed ? ebcdicMixedTable(cp) : nullptr;
    // Here and in the other from-cells loops, an incomplete cell at the end is ignored.
    for (const uint8_t* c = cs; c + 2 <= ce && !t.full; c += 2) {
        uint8_t c0 = c[0], c1 = c[1];
        bool blank = c0 == 0x20 && c1 == HVK_CLS_BLANK;
        // A blank takes the width of the current state instead of forcing a shift: 0x40 in
        // single-byte state, 0x40 0x40 in double-byte state.
        if (blank) {
            const uint8_t sp[2] = {0x40, 0x40};
            t.put(sp, st ? 2 : 1);
            continue;
        }
        // The second byte alone tells the kinds apart: classes lie below 0x40 and trail bytes do
        // not.
        bool dbcs = c1 >= 0x40;
        if (st && !dbcs) {
            const uint8_t si = 0x0F;
            // st changes only after the shift code has been written, so it matches the output even
            // if the character after it no longer fits.
            if (!t.put(&si, 1)) break;
            st = 0;
        } else if (!st && dbcs) {
            const uint8_t so = 0x0E;
            if (!t.put(&so, 1)) break;
            st = 1;
        }
        if (dbcs) {
            // Undoes ebcKoreanJoinLead and puts one double-byte blank in front, however many were
            // dropped: 0x21 gives 0x84, 0x73 gives 0xA3 and 0xDE gives 0xB4, the last by wrapping
            // modulo 256. With raw set, the joined form goes out as it is.
            if (cp == 13 && !raw &&
                ((c0 >= 0x21 && c0 <= 0x3F) || (c0 >= 0x73 && c0 <= 0x83) || (c0 >= 0xDE && c0 <= 0xFD)) &&
                c1 <= 0xFE) {
                uint8_t plain = c0 <= 0x3F   ? static_cast<uint8_t>(c0 + 99)
                                : c0 <= 0x83 ? static_cast<uint8_t>(c0 + 48)
                                             : static_cast<uint8_t>(c0 + 214);
                const uint8_t b[4] = {0x40, 0x40, plain, c1};
                t.put(b, 4);
                continue;
            }
            const uint8_t b[2] = {c0, c1};
            t.put(b, 2);
            continue;
        }
        // Single-byte characters go back through the code page's own table, so
        // that Latin letters come back as EBCDIC bytes, not as the ASCII bytes
        // their cells hold.
        // Letters come back upper case, as in every other family.
        uint8_t b = mixed ? searchTable(tab, 0x40, 192, c0,
                                        c1 == HVK_CLS_LOWER ? static_cast<uint8_t>(HVK_CLS_UPPER) : c1)
                          : ebcSingleReverse(cp, c0, c1);
        // In the mixed code pages a cell the table does not hold gives its first byte.
        if (mixed && !b) b = c0;
        t.put(&b, 1);
    }
    // No closing shift-in is written. A caller that ends the text here can see from this state
    // whether one is needed.
    if (shift) *shift = st;
    return t.full ? HVK_CONV_FULL : HVK_CONV_OK;
}

int utf8ToText(const uint8_t* cs, const uint8_t* ce, int raw, Text& t) {
    // The first cell byte alone decides how the lead byte is restored, so these ranges must stay
    // in step with u8Cell. A cell that matches none of them, such as 0xFF 0xFF 0xFF, writes
    // nothing.
    for (const uint8_t* c = cs; c + 3 <= ce && !t.full; c += 3) {
        uint8_t c0 = c[0], c1 = c[1], c2 = c[2];
        uint8_t b[3];
        int n = 0;
        if (c0 == 0x20) {
            // An ideographic space has become the same cell as an ASCII blank and comes back as
            // one byte.
            b[0] = 0x20;
            n = 1;
        } else if (c0 == '!') {
            b[0] = c1;
            n = 1;
        } else if (c0 >= 0x2C && c0 <= 0x3F) {
            b[0] = 0xEF;
            b[1] = static_cast<uint8_t>(c0 + 0x80);
            b[2] = c1;
            n = 3;
        } else if (c0 >= 0x60 && c0 <= 0x7F) {
            b[0] = 0xE0;
            b[1] = static_cast<uint8_t>(c0 + 0x40);
            b[2] = c1;
            n = 3;
        } else if (c0 >= 0x80 && c0 <= 0xBF) {
            b[0] = 0xE1;
            b[1] = c0;
            b[2] = c1;
            n = 3;
        } else if (c0 >= 0xC2 && c0 <= 0xDF) {
            // The third byte of these cells is not part of the character and is dropped.
            b[0] = c0;
            b[1] = c1;
            n = 2;
        } else if (c0 >= 0xE2 && c0 <= 0xEF) {
            b[0] = c0;
            b[1] = c1;
            b[2] = c2;
            n = 3;
        } else if (c0 >= 0xFA && c0 <= 0xFE && !raw) {
            // Only the plain lead is restored: 0xFC becomes 0xEC. Unlike code pages 3 and 13, no
            // blank is put back in front.
            b[0] = static_cast<uint8_t>(c0 - 0x10);
            b[1] = c1;
            b[2] = c2;
            n = 3;
        }
        if (n) t.put(b, n);
    }
    return t.full ? HVK_CONV_FULL : HVK_CONV_OK;
}

}  // namespace

namespace {

// Generic pair (1, 2, 4, 6..9, 16..24) and the forms of 3, 5, 35 and 36.
template <int cp>
int pairsToText(const uint8_t* cs, const uint8_t* ce, int raw, Text& t) {
    for (const uint8_t* c = cs; c + 2 <= ce && !t.full; c += 2) {
        uint8_t c0 = c[0], c1 = c[1];
        uint8_t b[4];
        int n = 0;
        if constexpr (cp == 5) {
            // For bytes from 0x80 the second cell byte is the original one, used when the first is
            // below 0x20 and so no printable character.
            b[n++] = c0 < 0x20 ? c1 : c0;
            t.put(b, n);
            continue;
        }
        if constexpr (cp == 3) {
            // With raw unset, 0x50 0xA1 comes back as 0x20 0xB0 0xA1. Otherwise the pair falls
            // through and is written unchanged.
            if (!raw && c0 >= 0x50 && c0 <= 0x69 && c1 >= 0x41 && c1 <= 0xFE) {
                // A joined syllable: the blank that the join removed, then the plain form.
                const uint8_t x[3] = {0x20, static_cast<uint8_t>(c0 + 0x60), c1};
                t.put(x, 3);
                continue;
            }
        }
        if constexpr (cp == 35) {
            // Reverses the lowering by 0x60 in dbcsToCells: 0x50 0xA1 gives 0x8F 0xB0 0xA1.
            // Ordinary pairs have a first byte of 0xA1 or more and do not match.
            if (c0 >= 0x41 && c0 <= 0x9E && c1 >= 0xA1 && c1 <= 0xFE) {
                const uint8_t x[3] = {0x8F, static_cast<uint8_t>(c0 + 0x60), c1};
                t.put(x, 3);
                continue;
            }
        }
        if constexpr (cp == 36) {
            bool lo0 = c0 >= 0x41 && c0 <= 0x9E, lo1 = c1 >= 0x41 && c1 <= 0x9E;
            bool hi0 = c0 >= 0xA1 && c0 <= 0xFE, hi1 = c1 >= 0xA1 && c1 <= 0xFE;
            // A lowered first byte with a high second byte identifies plane 2 exactly. For the
            // rest only the parity survived, so a character of plane 3 comes back under plane 13
            // and one of plane 4 under plane 12.
            if ((lo0 && hi1) || (hi0 && lo1) || (lo0 && lo1)) {
                // Plane 2, else plane 12 or 13 by the parity the cell keeps.
                uint8_t plane = lo0 && hi1 ? 0xA2 : hi0 ? 0xAC : 0xAD;
                const uint8_t x[4] = {0x8E, plane, static_cast<uint8_t>(lo0 ? c0 + 0x60 : c0),
                                      static_cast<uint8_t>(lo1 ? c1 + 0x60 : c1)};
                t.put(x, 4);
                continue;
            }
        }
        b[n++] = c0;
        // A second byte below 0x20 is a class, not text, and 0xFF marks an invalid cell, so 0xFF
        // 0xFF gives a single 0xFF.
        if (c1 >= 0x20 && c1 != 0xFF) b[n++] = c1;
        t.put(b, n);
    }
    return t.full ? HVK_CONV_FULL : HVK_CONV_OK;
}

// The from-cells routine of one code page (the eighth routine table).
template <int cp>
int cellsToTextT(const uint8_t* cs, const uint8_t* ce, int raw, Text& t, uint8_t* shift) {
    if constexpr (cp == 34 || cp == 37)
        return utf8ToText(cs, ce, raw, t);
    else if constexpr (isEbcdic(cp))
        return ebcdicToText(cp, cs, ce, raw, t, shift);
    else
        return pairsToText<cp>(cs, ce, raw, t);
}

using CellsToTextFn = int (*)(const uint8_t*, const uint8_t*, int, Text&, uint8_t*);

template <size_t... I>
constexpr std::array<CellsToTextFn, 37> makeCellsToText(std::index_sequence<I...>) {
    return {&cellsToTextT<static_cast<int>(I) + 1>...};
}

constexpr std::array<CellsToTextFn, 37> kCellsToText = makeCellsToText(std::make_index_sequence<37>{});

}  // namespace

int hvk_CpCellsToText(const HvkCpDesc* d, const uint8_t* cs, const uint8_t* ce, int raw, uint8_t* out,
                      int32_t cap, int32_t* outLen, uint8_t* shift) {
    // A zero or negative capacity gives an empty range, in which the first non-empty put() fails.
    Text t{out, out + (cap > 0 ? cap : 0)};
    int rc = cpValid(d->codepage) ? kCellsToText[d->codepage - 1](cs, ce, raw, t, shift) : HVK_CONV_OK;
    *outLen = static_cast<int32_t>(t.p - out);
    return rc;
}

// Gives the single byte a cell stands for, mostly by searching the table that made it, with 0 when
// there is none. The cell is not const because one branch below changes it.
uint8_t hvk_CpCellToByte(const HvkCpDesc* d, uint8_t* cell) {
    int cp = d->codepage;
    switch (cp) {
        case 1: {
            // Half-width katakana became full-width pairs, so they are sought in the kana table
            // after the ASCII one has failed.
            uint8_t b = searchTable(hvk_asc_sjis, 0x20, 96, cell[0], cell[1]);
            if (!b) b = searchTable(hvk_kana_sjis, 0xA0, 64, cell[0], cell[1]);
            return b;
        }
        case 2:
        case 3:
        case 4:
        case 9:
        case 35:
        case 36:
            return searchTable(dbcsAsciiTable(cp), 0x20, 96, cell[0], cell[1]);
        case 5:
            return cell[0] >= 0x20 ? cell[0] : cell[1];
        case 34:
        case 37:
            // The character is in the middle byte of a UTF-8 '!' cell; the first byte is not
            // tested here.
            return cell[1];
    }
    // The class is searched as it stands, without the change from small to capital that
    // ebcdicToText makes for these code pages.
    if (cp >= 10 && cp <= 14) return searchTable(ebcdicMixedTable(cp), 0x40, 192, cell[0], cell[1]);
    if (cp == 15 || (cp >= 25 && cp <= 33)) {
        // The caller's cell is rewritten too, so afterwards it holds the class of the capital
        // letter that is returned.
        if (cell[1] == HVK_CLS_LOWER) cell[1] = HVK_CLS_UPPER;
        return ebcSingleReverse(cp, cell[0], cell[1]);
    }
    // For the remaining code pages the first byte is the character itself, in folded form.
    return cell[0];
}
