/*
 * Turns text documents and item values into keyed occurrences at numbered positions. A text is
 * converted to fixed-size cells by hvk_DocToCells, then textIntake cuts the cells into pieces:
 * words are filed whole, other pieces as n-grams, with sentence, delimiter and field marks between
 * them. The Out parameter of textIntake decides whether occurrences go to the key table, into a
 * recording for hvk_TextOpsFile, or are just counted. A text document stays open across
 * hvk_TextDocAdd calls until another number arrives, while hvk_ItemDocAdd finishes a document in
 * one call. The first nonzero retcode in the shared HvkStatus stops the filing.
 */
#include "hvkdocin.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "hvkcscan.h"
#include "hvkextend.h"
#include "hvkintk.h"
#include "hvkpatt.h"
#include "hvkstatus.h"
#include "hvkstop.h"
#include "hvkwnorm.h"

namespace {

/* Whether the cell of cs bytes at c is ref; the usual sizes take no call. */
inline bool sameCell(const uint8_t* c, const uint8_t* ref, int32_t cs) {
    if (cs == 2) return c[0] == ref[0] && c[1] == ref[1];
    if (cs == 3) return c[0] == ref[0] && c[1] == ref[1] && c[2] == ref[2];
    return memcmp(c, ref, static_cast<size_t>(cs)) == 0;
}

// An empty range counts as zero. The public entries use this to refuse structures whose reserved
// bytes are set.
bool allZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// Makes the buffer hold at least need bytes and never shrinks it. When it returns false the old
// cells and cap still stand, so hvk_CellBufFree works as before. Sizes above INT32_MAX are refused
// because cap has 32 bits.
bool grow(HvkCellBuf* b, int64_t need) {
    if (need <= b->cap) return true;
    if (need > INT32_MAX) return false;
    auto* c = static_cast<uint8_t*>(realloc(b->cells, static_cast<size_t>(need)));
    if (c == nullptr) return false;
    b->cells = c;
    b->cap = static_cast<int32_t>(need);
    return true;
}

// Cells of every code page fold by their class bytes; the three-byte cell
// routine is for the two-byte units of variable keys, where it would leave
// a word's letters as they are.
void foldWord(uint8_t* buf, uint16_t bytes, int16_t unit) { hvk_MarkWordChars(buf, bytes, unit); }

// The defaults are set first and the work area's code page written over them; the other order
// would lose it.
void cpDesc(const HvkWorkArea* wa, HvkCpDesc* d) {
    memset(d, 0, sizeof *d);
    hvk_CpDescDefaults(d);
    d->cp_number = wa->cparm.codepage;
    d->codepage = wa->cparm.codepage;
}

// One end of a field. The values of kind are chosen for sorting downwards at one pointer: the end
// of the field before (3), start and end of an empty field (2, 1), then the start of the next (0).
struct FieldEvent {
    const uint8_t* ptr;
    uint16_t fld;
    uint8_t kind;  // 0 start, 1 end of an empty field, 2 start of an empty field, 3 end
};

/* Where a text's patterns go: into the work area's key table as they are
 * met (the caller's thread alone), recorded to be filed later in the same
 * order (HvkTextOps), or nowhere, the positions alone counted. */
struct DirectOut {
    // textIntake tests this at compile time: when false it maps no delimiters or fields, checks no
    // stop words and builds no n-grams.
    static constexpr bool kFiles = true;
    HvkWorkArea* wa;
    void run(const HvkPattOcc* occ, int32_t n, int32_t docno, HvkStatus* st) {
        hvk_PattAddRun(wa, occ, n, docno, st);
    }
    void add(uint8_t type, const uint8_t* key, int32_t docno, int32_t pos, int32_t length, HvkStatus* st) {
        hvk_PattAdd(wa, type, key, docno, pos, length, st);
    }
    void field(int16_t fld, int32_t docno, int32_t pos, HvkStatus* st) {
        hvk_PattFieldMark(wa, fld, docno, pos, st);
    }
};

struct RecordOut {
    static constexpr bool kFiles = true;
    // Const, as recording reads sizes from the work area and leaves its key table to
    // hvk_TextOpsFile.
    const HvkWorkArea* wa;
    HvkTextOps* ops;
    void run(const HvkPattOcc* occ, int32_t n, int32_t docno, HvkStatus* st);
    void add(uint8_t type, const uint8_t* key, int32_t docno, int32_t pos, int32_t length, HvkStatus* st);
    void field(int16_t fld, int32_t docno, int32_t pos, HvkStatus* st);
};

struct CountOut {
    static constexpr bool kFiles = false;
    void run(const HvkPattOcc*, int32_t, int32_t, HvkStatus*) {}
    void add(uint8_t, const uint8_t*, int32_t, int32_t, int32_t, HvkStatus*) {}
    void field(int16_t, int32_t, int32_t, HvkStatus*) {}
};

/* The occurrences of one document, filed in runs (hvk_PattAddRun) in the
 * order they are met, with the first failure of that order. The keys stay
 * where they are until the run is filed; whatever is filed by another call
 * goes after a flush. */
template <typename Out>
class Filing {
public:
    Filing(HvkWorkArea* wa, Out& out, int32_t docno, HvkStatus* st)
        : m_wa(wa), m_out(out), m_doc(docno), m_st(st) {}
    // A copy would hold the same waiting occurrences and file them twice.
    Filing(const Filing&) = delete;
    Filing& operator=(const Filing&) = delete;
    // A word carries its length in cells and bytes 0, a fixed key the reverse; that is how the two
    // are told apart when the run is filed.
    void word(const uint8_t* cells, int32_t length, int32_t pos) { put(cells, pos, length, HVK_PATT_KEY, 0); }
    /* A fixed key of the n bytes at bytes, zeros after them. */
    void fixed(const uint8_t* bytes, int32_t n, int32_t pos) {
        put(bytes, pos, 0, HVK_PATT_KEY, static_cast<uint8_t>(n));
    }
    void special(uint8_t type, int32_t pos) { put(nullptr, pos, 0, type, 0); }
    /* Room for n occurrences (at most a run's), filed in order after
     * those before them: the caller fills all n. */
    HvkPattOcc* take(int32_t n) {
        // Flushes when the n slots don't fit behind those waiting: with 126 waiting and n = 4, the
        // 126 are filed and the new ones start at slot 0. An n above kRun would run past m_occ, so
        // callers test for it first.
        if (m_n + n > kRun) flush();
        HvkPattOcc* o = m_occ + m_n;
        m_n += n;
        return o;
    }
    static constexpr int32_t kRun = 128;
    /* Files what waits; false when this or an earlier filing failed. */
    bool flush() {
        m_out.run(m_occ, m_n, m_doc, m_st);
        // The slots are freed even after a failure; the status keeps the failure, so later flushes
        // return false too.
        m_n = 0;
        return m_st->retcode == 0;
    }
    HvkWorkArea* wa() const { return m_wa; }
    Out& out() const { return m_out; }
    int32_t docno() const { return m_doc; }
    HvkStatus* status() const { return m_st; }

private:
    // Field by field: no record built first and copied.
    void put(const uint8_t* key, int32_t pos, int32_t length, uint8_t type, uint8_t bytes) {
        if (m_n == kRun) flush();
        HvkPattOcc& o = m_occ[m_n++];
        o.key = key;
        o.pos = pos;
        o.length = length;
        o.type = type;
        o.bytes = bytes;
    }
    HvkWorkArea* m_wa;
    Out& m_out;
    int32_t m_doc;
    HvkStatus* m_st;
    int32_t m_n = 0;
    HvkPattOcc m_occ[kRun];
};

/* An operation of HvkTextOps: a run of n prepared occurrences ('R'), one
 * pattern ('A', as hvk_PattAdd takes it), a field mark ('F') or a
 * document's end ('E'); bytes of its own follow it (a multiple of 8). */
struct TextOp {
    uint8_t op;
    uint8_t type;
    uint8_t keyed;
    uint8_t pad;
    int32_t docno;
    int32_t pos;
    int32_t n; /* 'R' occurrences; 'A' the length; 'F' the field */
    uint32_t bytes;
    uint32_t pad2;
};
// The header takes 24 bytes and the bytes after it are a multiple of 8, so each header in the
// buffer lies at a multiple of 8 from its start and can be read through a TextOp pointer.
static_assert(sizeof(TextOp) % 8 == 0, "operations stay aligned");

// Appends a header with no bytes after it. The pointer returned holds until the buffer next grows,
// so callers that add bytes go back to the header by its offset.
TextOp* opAppend(HvkTextOps* ops, uint8_t op, int32_t docno, int32_t pos, int32_t n, HvkStatus* st) {
    if (!ops->bytes.room(sizeof(TextOp))) {
        hvk_Fail(st, HVK_RC_MEMORY, 19);
        return nullptr;
    }
    auto* t = reinterpret_cast<TextOp*>(ops->bytes.data + ops->bytes.size);
    *t = TextOp{op, 0, 0, 0, docno, pos, n, 0, 0};
    ops->bytes.size += sizeof(TextOp);
    return t;
}

/* What the operations took so far handed to the spill where they are many
 * (see HvkTextOps). */
void spillIfFull(HvkTextOps* ops, HvkStatus* st) {
    // Called after an operation is complete, so the spill sees whole operations. A spill that
    // returns false is reported as a memory failure.
    if (ops->bytes.size < ops->spillAt || ops->spill == nullptr || st->retcode != 0) return;
    if (!ops->spill(ops, ops->spillWith)) hvk_Fail(st, HVK_RC_MEMORY, 19);
}

void RecordOut::run(const HvkPattOcc* occ, int32_t n, int32_t docno, HvkStatus* st) {
    if (st->retcode != 0 || n == 0) return;
    // An offset rather than a pointer, since hvk_PattPrepare appends to the same buffer and may
    // move it.
    const size_t at = ops->bytes.size;
    if (opAppend(ops, 'R', docno, 0, n, st) == nullptr) return;
    if (!hvk_PattPrepare(wa, occ, n, docno, &ops->bytes)) {
        // Takes the header back out, so that hvk_TextOpsFile never meets a run without its
        // occurrences.
        ops->bytes.size = at;
        hvk_Fail(st, HVK_RC_MEMORY, 19);
        return;
    }
    auto* t = reinterpret_cast<TextOp*>(ops->bytes.data + at);
    // The size is known once the occurrences are prepared; hvk_TextOpsFile steps over the
    // operation by it.
    t->bytes = static_cast<uint32_t>(ops->bytes.size - at - sizeof(TextOp));
    spillIfFull(ops, st);
}

void RecordOut::add(uint8_t type, const uint8_t* key, int32_t docno, int32_t pos, int32_t length,
                    HvkStatus* st) {
    if (st->retcode != 0) return;
    // The key bytes hvk_PattAdd reads: a word's cells, up to six bytes of
    // a fixed key; none of a key it refuses for its length.
    const int32_t unit = type == HVK_PATT_RAW ? (wa->unit_size > 0 ? wa->unit_size : 2) : wa->cell_size;
    const int32_t e = wa->unit_size > 0 ? wa->unit_size : 2;
    uint32_t n = 0;
    // The length limit is tested in 64 bits before the 32-bit product is formed. A word of 5
    // three-byte cells copies 15 bytes; a fixed key, with length 0, copies 6, so its caller must
    // have that many readable.
    if (key != nullptr) n = length <= 0 ? 6 : int64_t(length) * e > HVK_KEY_MAX ? 0 : uint32_t(length * unit);
    // Rounds up to a multiple of 8 to keep the next header aligned: 15 becomes 16, 6 becomes 8 and
    // 0 stays 0.
    const uint32_t span = (n + 7) & ~7u;
    const size_t at = ops->bytes.size;
    TextOp* t = opAppend(ops, 'A', docno, pos, length, st);
    if (t == nullptr) return;
    // May move the buffer, which is why t is worked out again below.
    if (!ops->bytes.room(span)) {
        ops->bytes.size = at;
        hvk_Fail(st, HVK_RC_MEMORY, 19);
        return;
    }
    t = reinterpret_cast<TextOp*>(ops->bytes.data + at);
    t->type = type;
    t->keyed = key != nullptr;
    t->bytes = span;
    uint8_t* kb = ops->bytes.data + ops->bytes.size;
    // The padding is cleared so that no stale buffer content is recorded behind the key.
    memset(kb, 0, span);
    if (n > 0) memcpy(kb, key, n);
    ops->bytes.size += span;
    spillIfFull(ops, st);
}

void RecordOut::field(int16_t fld, int32_t docno, int32_t pos, HvkStatus* st) {
    // The field number travels in n, and hvk_TextOpsFile narrows it back to 16 bits.
    if (st->retcode == 0 && opAppend(ops, 'F', docno, pos, fld, st) != nullptr) spillIfFull(ops, st);
}

/* The positions the scan gives the pieces of three-byte cells: every
 * cell but the blanks it steps over, those that are not between two cells
 * of one non-word piece. */
template <hvkscan::ScanMode m>
int32_t piecePositions(const uint8_t* c, const uint8_t* end) {
    int32_t n = 0, blanks = 0;
    bool afterOther = false;  // the last cell that is no blank is no piece cell
    for (; c + 3 <= end; c += 3) {
        if (hvkscan::isPieceCell<m>(c, 3)) {
            ++n;
            blanks = 0;
            afterOther = false;
        } else if (hvkscan::isBlankCell(c, 3)) {
            // Adds 1 after a non-word cell and 0 otherwise, so blanks at the start or after a word
            // are not held for counting.
            blanks += afterOther;
        } else {
            // The blanks held so far turn out to lie inside one non-word piece and take positions
            // as well. For "! !" the first cell gives 1, the blank waits, and the last adds 2,
            // making 3. For "! a" the word cell drops the blank, making 2.
            n += 1 + blanks;
            blanks = 0;
            afterOther = true;
        }
    }
    return n;
}

/* Patterns of one non-word piece or item term gap: n-gram prefixes (when
 * the piece does not start the text) and one n-gram per cell. */
template <typename Out>
__attribute__((always_inline)) inline void ngrams(Filing<Out>& out, const uint8_t* a, int32_t k, bool atStart,
                                                  int32_t p) {
    // With n = 2, a piece of three cells xyz at position 10 that doesn't start the text gives the
    // prefix x at 10, then xy at 10, yz at 11 and the short tail z at 12.
    const HvkWorkArea* wa = out.wa();
    int32_t n = wa->key_chars > 0 ? wa->key_chars : 2;
    int32_t cs = wa->cell_size;
    // The keys take at most their first six bytes.
    auto bytes = [cs](int32_t cells) { return cells * cs < 6 ? cells * cs : 6; };
    // There are n - 1 prefixes, fewer when the piece is shorter than n: a single cell gives none,
    // as its own n-gram is that same cell.
    int32_t prefixes = !atStart && n > 1 ? std::min(n, k) - 1 : 0;
    // Keeps to the limit of take(). Longer pieces go through fixed() one at a time, which flushes
    // whenever the run is full.
    if (prefixes + k <= Filing<Out>::kRun) {
        // The piece's keys in one go, as most pieces are a few cells.
        HvkPattOcc* o = out.take(prefixes + k);
        for (int32_t i = 1; i <= prefixes; ++i)
            *o++ = {a, p, 0, HVK_PATT_KEY, static_cast<uint8_t>(bytes(i))};
        for (int32_t j = 0; j < k; ++j, a += cs)
            *o++ = {a, p + j, 0, HVK_PATT_KEY, static_cast<uint8_t>(bytes(k - j < n ? k - j : n))};
        return;
    }
    for (int32_t i = 1; i <= prefixes; ++i) out.fixed(a, bytes(i), p);
    for (int32_t j = 0; j < k; ++j) {
        int32_t take = k - j < n ? k - j : n;
        out.fixed(a + static_cast<size_t>(j) * cs, bytes(take), p + j);
    }
}

template <typename Out>
void markedCell(const HvkWorkArea* wa, Out& out, const uint8_t* cell, int32_t docno, int32_t pos,
                HvkStatus* st) {
    // The key is a lead cell starting with byte 8, zeros up to the cell size, then the marked
    // cell; length 0 files it as a fixed key. It lives on this stack frame and goes straight to
    // out.add, because a Filing keeps just the pointer. Callers flush their run first to keep the
    // order.
    uint8_t key[18] = {};
    key[0] = 8;
    memcpy(key + wa->cell_size, cell, static_cast<size_t>(wa->cell_size));
    out.add(HVK_PATT_KEY, key, docno, pos, 0, st);
}

}  // namespace

// Resets all members, so a second call does nothing and the buffer can be used again.
void hvk_CellBufFree(HvkCellBuf* b) {
    free(b->cells);
    b->cells = nullptr;
    b->cap = b->len = 0;
}

// The count is passed on in 16 bits, so bytes must not exceed 65535.
void hvk_FoldCells(const HvkWorkArea* wa, uint8_t* cells, int32_t bytes) {
    foldWord(cells, static_cast<uint16_t>(bytes), wa->cell_size);
}

void hvk_DocToCells(const HvkCpDesc* d, const uint8_t* text, int32_t len, const HvkSpecialAlpha* sa, int32_t,
                    HvkPosMaps* maps, HvkCellBuf* out, HvkStatus* status) {
    // The text is taken line by line: each line is trimmed, converted and appended. A blank cell
    // goes between two lines when the first ends or the second starts with a word character, so
    // "ab" and "cd" become "ab cd", while lines of other characters meet directly.
    int cs = hvk_CharCellSize(d);
    out->len = 0;
    // One cell per byte is enough, since a joining blank stands in for the delimiter byte between
    // the lines. Ten bytes in three-byte cells ask for 46. The product is formed in 64 bits, so a
    // long text is refused by grow rather than wrapping.
    if (!grow(out, int64_t(len > 0 ? len : 0) * cs + 16)) {
        hvk_Fail(status, HVK_RC_MEMORY, 1123);
        return;
    }
    const uint8_t* end = text + (len > 0 ? len : 0);
    uint8_t shift = 0;
    // The UTF-8 code pages (three-byte cells) trim ASCII in place: their
    // only blank of more than one byte starts above 0x7F, where the general
    // trims take over, and their trims keep no shift state.
    const bool u8 = cs == 3;
    // The first non-blank at or after s, blanks of more than a byte too.
    auto trimLead = [&](const uint8_t* s) -> const uint8_t* {
        // A text that is blank to its end gives null here, which ends the line loop. A byte from
        // 0x80 up may begin a longer blank and goes on to hvk_TrimText.
        if (u8) {
            while (s < end && *s <= 0x20) ++s;
            if (s >= end) return nullptr;
            if (*s < 0x80) return s;
        }
        const uint8_t* f = nullptr;
        const uint8_t* l = nullptr;
        hvk_TrimText(s, end, d->codepage, 0x80, &f, &l, &shift);
        return f;
    };
    // [pf, pl): the line [s, e) without control characters before it and
    // blanks after it.
    auto trimLine = [&](const uint8_t* s, const uint8_t* e, const uint8_t** pf, const uint8_t** pl,
                        uint8_t* pshift) {
        // Finishes here when the last byte left is ASCII, because no multi-byte blank can then end
        // the line. Otherwise hvk_TrimText gets the shortened range.
        if (u8) {
            while (s < e && *s < 0x20) ++s;
            while (e > s && e[-1] <= 0x20) --e;
            if (e == s || e[-1] < 0x80) {
                *pf = e > s ? s : nullptr;
                *pl = e > s ? e : nullptr;
                return;
            }
        }
        hvk_TrimText(s, e, d->codepage, 0x60, pf, pl, pshift);
    };
    uint8_t blank[3] = {}, stop[3] = {};
    hvk_CpCharToCell(d, blank, d->blank_char, sa);
    hvk_CpCharToCell(d, stop, d->stop_char, sa);
    // Whether a line that starts with an ASCII byte starts with a word
    // character, learnt per byte (0 not yet): in the UTF-8 code pages that
    // is the byte's class alone.
    uint8_t startsWord[128] = {};
    auto startsWithWordChar = [&](const uint8_t* pf, const uint8_t* pl) {
        const uint8_t* nx;
        // The test works on a copy of the shift state, since looking ahead must not change the
        // state the conversion starts from.
        uint8_t s1 = shift;
        if (!u8 || *pf >= 0x80) return hvk_TextStartsWithWordChar(d->codepage, pf, &nx, pl, 1, sa, &s1) != 0;
        uint8_t& known = startsWord[*pf];
        // Stores 2 for yes and 1 for no, so that a no is remembered too and 0 still means not yet
        // asked. One byte is passed, as an ASCII character is complete in it.
        if (known == 0) known = hvk_TextStartsWithWordChar(d->codepage, pf, &nx, pf + 1, 1, sa, &s1) ? 2 : 1;
        return known == 2;
    };
    // Maps with no entry left to fill are none: the conversion then keeps
    // no books for them.
    bool waiting = false;
    if (maps != nullptr)
        for (const HvkPosMap& m : maps->map) waiting = waiting || m.next < m.count;
    HvkPosMaps* live = waiting ? maps : nullptr;
    const uint8_t* prevFirst = nullptr;
    const uint8_t* prevLast = nullptr;
    const uint8_t* p = text != nullptr && len > 0 ? trimLead(text) : nullptr;
    while (p != nullptr && p < end) {
        const uint8_t* q =
            static_cast<const uint8_t*>(memchr(p, d->delim_char, static_cast<size_t>(end - p)));
        if (q == nullptr) q = end;
        const uint8_t* pf = nullptr;
        const uint8_t* pl = nullptr;
        uint8_t pshift = shift;
        trimLine(p, q, &pf, &pl, &pshift);
        // A line with nothing left adds no cells, so several empty lines between two words still
        // give one blank.
        if (pf != nullptr && pf < pl) {
            uint8_t* cells = out->cells;
            if (out->len > 0) {
                const uint8_t* nx;
                uint8_t s2 = shift;
                // The previous line's end is examined when this line doesn't start with a word
                // character; one of the two is enough for a blank.
                bool join = startsWithWordChar(pf, pl) ||
                            hvk_CellsEndWithWordChar(d, prevFirst, prevLast, &nx, cells + out->len - cs, cs,
                                                     1, sa, &s2);
                if (join) {
                    uint8_t* c = cells + out->len;
                    if (cs == 3) {
                        c[0] = blank[0];
                        c[1] = blank[1];
                        c[2] = blank[2];
                    } else {
                        memcpy(c, blank, static_cast<size_t>(cs));
                    }
                    out->len += cs;
                }
                uint8_t* lc = cells + out->len - cs;
                // When the lines meet without a blank, a stop at the end of the earlier one would
                // no longer be followed by one, and the sentence end would be lost. Its class byte
                // keeps that fact until textIntake reads it and puts the plain stop back. After a
                // join the last cell is the blank, so nothing is changed.
                if (sameCell(lc, stop, cs)) lc[cs - 1] = HVK_CLS_STOP;
            }
            // Goes in as the free bytes and comes back as the bytes written, which is why it is
            // added to len below.
            int32_t room = out->cap - out->len;
            int rc = hvk_CpToCells(d, pf, pl, nullptr, 1, cells + out->len, &room, live, sa, &pshift);
            if (rc != HVK_CONV_OK) {
                hvk_Fail(status, 101, 1124);
                return;
            }
            out->len += room;
            // The last character of the piece for the next join test.
            prevLast = pl;
            // Steps back to the first byte of the last character. UTF-8 continuation bytes have
            // the form 10xxxxxx, so for E2 82 AC it moves from AC over 82 to E2.
            prevFirst = pl - 1;
            if (cs == 3)
                while (prevFirst > pf && (*prevFirst & 0xC0) == 0x80) --prevFirst;
        }
        shift = pshift;
        if (q >= end) break;
        p = trimLead(q + 1);
    }
    // Entries the conversion didn't reach, such as a boundary at the very end of the text or in
    // trimmed blanks there, point just past the last cell. No entry stays null.
    if (maps != nullptr)
        for (HvkPosMap& m : maps->map)
            while (m.next < m.count) m.out[m.next++] = out->cells + out->len;
}

namespace {

/* One text document or piece from position firstPos on: converted, cut
 * into pieces and filed through out; the next free position, or -1 after
 * a failure. */
template <typename Out>
int32_t textIntake(HvkWorkArea* wa, Out& out, const uint8_t* text, int32_t len, int32_t docno,
                   int64_t firstPos, const HvkBoundaryInfo* beip, HvkStatus* status) {
    HvkCpDesc d;
    cpDesc(wa, &d);
    const int32_t cs = wa->cell_size;
    HvkSpecialAlpha sab;
    const HvkSpecialAlpha* sa = hvk_SpecialAlphaOf(&wa->cparm, &sab);

    // Delimiters and field events, checked, then mapped to cells.
    int32_t ndlm = beip && beip->delimiter_num > 0 ? beip->delimiter_num : 0;
    int32_t nfld = beip && beip->fld_boundary_num > 0 ? beip->fld_boundary_num : 0;
    std::vector<uint8_t*> dlmCell;
    std::vector<FieldEvent> events;
    std::vector<const uint8_t*> evSrc;
    std::vector<uint8_t*> evCell;
    const uint8_t* tend = text + len;
    try {
        if (ndlm > 0) {
            // The caller may supply unit marks, with the value 1, for Korean-capable code pages;
            // others must pass 0.
            bool korean = hvk_CpIsKoreanCapable(&d);
            if (beip->unit_marks_given > 1 || (!korean && beip->unit_marks_given != 0)) {
                hvk_Fail(status, HVK_RC_PARAM, 2524);
                return -1;
            }
            if (beip->boundary_ptr == nullptr || beip->delimiter_NO == nullptr) {
                hvk_Fail(status, HVK_RC_PARAM, 2525);
                return -1;
            }
            const uint8_t* prev = nullptr;
            for (int32_t i = 0; i < ndlm; ++i) {
                auto* bp = reinterpret_cast<const uint8_t*>(beip->boundary_ptr[i]);
                // A pointer to the very end of the text is accepted. Equal neighbours are accepted
                // too, but the pointers must not go back, as the mark loop below walks them once,
                // forwards.
                if (bp < text || bp > tend) {
                    hvk_Fail(status, HVK_RC_PARAM, 2525);
                    return -1;
                }
                if (prev && bp < prev) {
                    hvk_Fail(status, HVK_RC_BOUNDARY, 2526);
                    return -1;
                }
                prev = bp;
                int16_t no = beip->delimiter_NO[i];
                // Number 39 stands for a unit mark and is accepted when the caller said that it
                // gives them.
                if (!((no >= 1 && no <= 32) || (no == 39 && beip->unit_marks_given == 1))) {
                    hvk_Fail(status, HVK_RC_DLMNO, 2527);
                    return -1;
                }
            }
            dlmCell.assign(static_cast<size_t>(ndlm), nullptr);
        }
        if (nfld > 0) {
            if (beip->fld_boundary == nullptr) {
                hvk_Fail(status, HVK_RC_FIELD, docno);
                return -1;
            }
            bool overlap = false;
            const uint8_t* prevEnd = nullptr;
            for (int32_t i = 0; i < nfld; ++i) {
                const HvkFieldBoundary& f = beip->fld_boundary[i];
                auto* s = reinterpret_cast<const uint8_t*>(f.fld_start_ptr);
                auto* e = reinterpret_cast<const uint8_t*>(f.fld_end_ptr);
                // Field number 0 is refused. An empty field (s == e) is allowed, at the end of the
                // text as well.
                if (s < text || e > tend || s > e || f.fld_number == 0) {
                    hvk_Fail(status, HVK_RC_FIELD, docno);
                    return -1;
                }
                // Without overlap the events are in text order as pushed: fields 0-10 and 10-20
                // give 0, 10, 10, 20. Fields 0-10 and 5-15 would give 0, 10, 5, 15 and need the
                // sort.
                if (prevEnd && s < prevEnd) overlap = true;
                prevEnd = e;
                uint16_t no = static_cast<uint16_t>(f.fld_number);
                events.push_back({s, no, static_cast<uint8_t>(s == e ? 2 : 0)});
                events.push_back({e, no, static_cast<uint8_t>(s == e ? 1 : 3)});
            }
            if (overlap) {
                // Grouped by field number, each start must now be followed directly by its own
                // end. Different numbers may overlap, but field 3 at 0-10 and again at 5-15 puts
                // two starts side by side, and the pair test below refuses it.
                std::stable_sort(events.begin(), events.end(), [](const FieldEvent& x, const FieldEvent& y) {
                    if (x.fld != y.fld) return x.fld < y.fld;
                    if (x.ptr != y.ptr) return x.ptr < y.ptr;
                    return x.kind > y.kind;
                });
                for (size_t i = 0; i + 1 < events.size(); i += 2) {
                    const FieldEvent& x = events[i];
                    const FieldEvent& y = events[i + 1];
                    bool empties = (x.kind == 1 || x.kind == 2) && (y.kind == 1 || y.kind == 2);
                    bool pair = (x.kind == 0 || x.kind == 2) && (y.kind == 1 || y.kind == 3);
                    if (!(empties || pair) || x.fld != y.fld) {
                        hvk_Fail(status, HVK_RC_FIELD, docno);
                        return -1;
                    }
                }
                // Back to text order, which the mark loop relies on. The sort is stable, so events
                // at one pointer keep the order by field number and kind.
                std::stable_sort(events.begin(), events.end(),
                                 [](const FieldEvent& x, const FieldEvent& y) { return x.ptr < y.ptr; });
            }
            for (const auto& ev : events) evSrc.push_back(ev.ptr);
            evCell.assign(events.size(), nullptr);
        }
    } catch (...) {
        hvk_Fail(status, HVK_RC_MEMORY, ndlm > 0 && dlmCell.empty() ? 2523 : 2714);
        return -1;
    }

    HvkPosMaps maps = {};
    // When counting, the maps keep a count of 0, so the conversion tracks no marks. The boundaries
    // were still checked above and fail just as they would when filing.
    if constexpr (Out::kFiles) {
        maps.map[0] = {ndlm, ndlm ? reinterpret_cast<const uint8_t* const*>(beip->boundary_ptr) : nullptr,
                       ndlm ? dlmCell.data() : nullptr, 0};
        maps.map[1] = {static_cast<int32_t>(events.size()), events.empty() ? nullptr : evSrc.data(),
                       events.empty() ? nullptr : evCell.data(), 0};
    }
    HvkCellBuf buf = {};
    hvk_DocToCells(&d, text, len, sa, wa->cparm.word_rule, &maps, &buf, status);
    if (status->retcode) {
        hvk_CellBufFree(&buf);
        return -1;
    }

    uint8_t* cells = buf.cells;
    uint8_t* cend = buf.cells + buf.len;
    uint8_t quest[3] = {}, excl[3] = {}, stop[3] = {}, blank[3] = {};
    // The code page may have no such character (0); its cell then stays zero, and the tests below
    // look at the character before they compare.
    if (d.quest_char) hvk_CpCharToCell(&d, quest, d.quest_char, sa);
    if (d.excl_char) hvk_CpCharToCell(&d, excl, d.excl_char, sa);
    hvk_CpCharToCell(&d, stop, d.stop_char, sa);
    hvk_CpCharToCell(&d, blank, d.blank_char, sa);
    // The first and second bytes of the cells of two or three bytes that
    // can end a sentence (besides the stop class): a cell of a piece
    // without both takes none of the tests below.
    uint8_t endFirst[256] = {}, endSecond[256] = {};
    const bool screened = cs == 2 || cs == 3;
    if (screened) {
        const uint8_t* refs[3] = {d.quest_char ? quest : nullptr, d.excl_char ? excl : nullptr, stop};
        for (const uint8_t* ref : refs)
            if (ref != nullptr) {
                endFirst[ref[0]] = 1;
                endSecond[ref[1]] = 1;
            }
        hvk_CpFullStopBytes(&d, endFirst, endSecond);
    }
    bool sentences = (wa->cparm.disable & 2) == 0;
    // With this bit set, words are folded in place before they are filed. Otherwise they are filed
    // as written, and the folder goes to the stop-word check instead.
    bool foldFirst = (wa->cparm.disable & 1) != 0;
    HvkStopNormFn folder = foldWord;
    const bool digits = wa->cparm.word_rule != 0;
    HvkWordCellScanner scan = hvk_WordCellScanners[digits ? 1 : 0];
    // Marks are not searched for when the caller supplies them itself, or they would be filed
    // twice.
    HvkKoreanMarkRoutine kmark = hvk_CpIsKoreanCapable(&d) && !(beip && beip->unit_marks_given == 1)
                                     ? hvk_CpKoreanMarkRoutine(&d)
                                     : nullptr;
    // The lead table is kept in the work area and rebuilt when the code page differs from the one
    // it was built for.
    if (kmark != nullptr && wa->mark_leads_cp != d.codepage) {
        hvk_CpKoreanMarkLeads(&d, wa->mark_leads);
        wa->mark_leads_cp = d.codepage;
    }
    // Per first byte of a cell: 1 it can start a sentence end (as above),
    // 2 it can be a Korean mark.
    uint8_t firstBytes[256];
    for (int b = 0; b < 256; ++b)
        firstBytes[b] = static_cast<uint8_t>(endFirst[b] | (kmark != nullptr && wa->mark_leads[b] ? 2 : 0));

    int32_t p = static_cast<int32_t>(firstPos);
    size_t di_ = 0, fi = 0;
    const size_t ndlmCells = dlmCell.size(), nevCells = evCell.size();
    // The run points into the cells of buf, so it has to be flushed before buf is freed at the
    // end.
    Filing<Out> filing(wa, out, docno, status);
    uint8_t* cur = cells;
    const bool marks = Out::kFiles && (ndlmCells > 0 || nevCells > 0);
    // Positions grow by at most one a cell: a text whose cells all fit
    // below the largest position takes no test per piece.
    const bool fits = firstPos + (cend - cells) / cs - 1 <= HVK_DOCLEN_MAX;
    // Counting needs no pieces here, so one pass over the cells gives the same end position as the
    // loop. It is limited to texts that fit, because the loop is what reports a document as too
    // large.
    if (!Out::kFiles && fits && cs == 3) {
        p += digits ? piecePositions<hvkscan::kWordsDigits>(cells, cend)
                    : piecePositions<hvkscan::kWords>(cells, cend);
        cur = cend;
    }
    while (cur < cend && status->retcode == 0) {
        uint8_t *a = nullptr, *z = nullptr, *next = nullptr;
        int isWord;
        if (cs == 3) {
            // The scan of three-byte cells inline, as most texts take it.
            isWord = digits ? hvkscan::scanCellsT<hvkscan::kWordsDigits, 3>(cur, cend, cs, &a, &z, &next)
                            : hvkscan::scanCellsT<hvkscan::kWords, 3>(cur, cend, cs, &a, &z, &next);
        } else {
            // Bounds of their own, so that the inline scan's stay in registers.
            uint8_t *ba = nullptr, *bz = nullptr, *bn = nullptr;
            isWord = scan(cur, cend, cs, &ba, &bz, &bn);
            a = ba;
            z = bz;
            next = bn;
        }
        // The scan found no piece. The loop goes on if next moved forward and ends otherwise, so
        // it can't stand still.
        if (a == nullptr || z == nullptr || a >= z) {
            if (next == nullptr || next <= cur) break;
            cur = next;
            continue;
        }
        // Most texts have three-byte cells. A piece is whole cells, so its
        // bytes times the inverse of 3 modulo 2^64 are exactly its cells.
        int32_t k = static_cast<int32_t>(cs == 3 ? static_cast<uint64_t>(z - a) * 0xAAAAAAAAAAAAAAABu
                                                 : static_cast<uint64_t>((z - a) / cs));
        // The piece's first position is kept for the marks, as p has moved past the piece by then.
        int32_t pf = p;
        if (!fits && static_cast<int64_t>(p) + k - 1 > HVK_DOCLEN_MAX) {
            // What was met before is filed first; if that fails, its error stands and not the one
            // about the size.
            if (filing.flush()) hvk_Fail(status, HVK_RC_DOC_TOO_LARGE, p + k - 1);
            break;
        }
        if (!Out::kFiles) {
            // Counted only: a piece takes its cells' positions, word or not.
            p += k;
        } else if (isWord) {
            if (foldFirst) folder(a, static_cast<uint16_t>(k * cs), static_cast<int16_t>(cs));
            int32_t r = 1;
            if (wa->stop_lists) {
                // Its failure comes after those of the words before it.
                HvkStatus checked{};
                // The result is 0 for a failure, 1 for a word to file and 2 for a stop word.
                r = hvk_StopWordCheck(wa, 0, a, static_cast<uint32_t>(k), foldFirst ? nullptr : folder,
                                      &checked);
                if (r == 0) {
                    if (filing.flush()) *status = checked;
                    break;
                }
            }
            if (r == 1) {
                filing.word(a, k, p);
            } else if (r == 2) {
                // out.add files at once, so the words waiting before this one go first to keep the
                // order.
                if (!filing.flush()) break;
                // When words are folded first, the stop word goes under document 0 at position 1,
                // so no place in this document is recorded for it. Otherwise it keeps its document
                // and position.
                out.add(HVK_PATT_STOP, a, foldFirst ? 0 : docno, foldFirst ? 1 : p, k, status);
            }
            // Stop words use up their positions too, so the distances between the words around
            // them stay true.
            p += k;
        } else {
            uint8_t leads = 0;  // whether a cell's first byte can be a Korean mark
            for (int32_t j = 0; j < k; ++j) {
                uint8_t* c = a + static_cast<size_t>(j) * cs;
                leads |= firstBytes[c[0]];
                // Passes over cells whose first two bytes can't belong to a sentence end. The
                // class byte is tested apart, because hvk_DocToCells may have set it on a stop
                // cell.
                if (screened && !((firstBytes[c[0]] & 1) && endSecond[c[1]]) && c[cs - 1] != HVK_CLS_STOP)
                    continue;
                bool end = false;
                if ((d.quest_char && sameCell(c, quest, cs)) || (d.excl_char && sameCell(c, excl, cs))) {
                    end = true;
                } else if (sameCell(c, stop, cs)) {
                    // A stop counts when a blank follows, in this piece or in the cell right after
                    // it, so the point in 3.14 ends no sentence. The z < cend test guards the read
                    // behind the last piece.
                    end = (j + 1 < k && sameCell(c + cs, blank, cs)) ||
                          (j + 1 == k && z < cend && sameCell(z, blank, cs));
                } else if (hvk_CpIsFullStop(&d, c)) {
                    end = true;
                } else if (c[cs - 1] == HVK_CLS_STOP) {
                    // Puts the plain stop back before ngrams takes its keys, so that a stop at a
                    // line end gets the same key as one elsewhere. The first byte may change with
                    // it, hence the second look at leads.
                    memcpy(c, stop, static_cast<size_t>(cs));
                    leads |= firstBytes[c[0]];
                    end = true;
                }
                // The mark goes to the position after the cell: the third cell (j = 2) of a piece
                // at 10 puts it at 13.
                if (end && sentences) filing.special(0, p + j + 1);
            }
            // Runs after the loop above, which may rewrite cells that the keys point to. The piece
            // counts as the start of the text when it is the first cell and the first position; a
            // later part of a document gets its prefixes.
            ngrams(filing, a, k, a == cells && firstPos == 1, p);
            if (leads & 2)
                for (int32_t j = 0; j < k && status->retcode == 0; ++j) {
                    // leads said that some cell may be a mark; here each candidate is put to
                    // kmark. The flush keeps the piece's n-grams ahead of its marked cells.
                    uint8_t* c = a + static_cast<size_t>(j) * cs;
                    if (wa->mark_leads[c[0]] && kmark(&d, a, c) == 'M' && filing.flush())
                        markedCell(wa, out, c, docno, p + j, status);
                }
            p += k;
        }
        // Takes the marks up to and including the end of this piece; both lists ascend, so di_ and
        // fi never go back.
        if (marks && ((di_ < ndlmCells && dlmCell[di_] <= z) || (fi < nevCells && evCell[fi] <= z))) {
            if (!filing.flush()) break;
            for (; di_ < ndlmCells && dlmCell[di_] <= z && status->retcode == 0; ++di_) {
                // A mark in the blanks before the piece gets the piece's first position. Inside,
                // it gets its cell's: with three-byte cells and a piece at 20, a mark 6 bytes in
                // is at 22.
                int32_t pos = pf + (dlmCell[di_] > a ? static_cast<int32_t>((dlmCell[di_] - a) / cs) : 0);
                int16_t no = beip->delimiter_NO[di_];
                if (no == 39) {
                    // A unit mark copies the cell it points to, so a whole cell must be left
                    // there.
                    if (dlmCell[di_] + cs <= cend) markedCell(wa, out, dlmCell[di_], docno, pos, status);
                } else {
                    out.add(static_cast<uint8_t>(no), nullptr, docno, pos, 0, status);
                }
            }
            for (; fi < nevCells && evCell[fi] <= z && status->retcode == 0; ++fi) {
                int32_t pos = pf + (evCell[fi] > a ? static_cast<int32_t>((evCell[fi] - a) / cs) : 0);
                out.field(static_cast<int16_t>(events[fi].fld), docno, pos, status);
            }
        }
        if (next == nullptr || next <= cur) break;
        cur = next;
    }
    // Files what waits after the last piece, and must come before the buffer is freed.
    filing.flush();
    // Field events behind the last piece, or in a text without pieces, take the next free
    // position.
    for (; fi < evCell.size() && status->retcode == 0; ++fi)
        out.field(static_cast<int16_t>(events[fi].fld), docno, p, status);
    hvk_CellBufFree(&buf);
    return status->retcode == 0 ? p : -1;
}

}  // namespace

void hvk_TextDocAdd(HvkWorkArea* wa, const uint8_t* text, int32_t len, int32_t docno, int32_t* startpos,
                    const HvkBoundaryInfo* beip, const HvkDocInfo* di, HvkStatus* status) {
    if (beip != nullptr) {
        if (!allZero(beip->rsv1, sizeof beip->rsv1) || !allZero(beip->rsv2, sizeof beip->rsv2)) {
            hvk_Fail(status, HVK_RC_RSV_FIELD, 1705);
            return;
        }
        for (int32_t i = 0; i < beip->fld_boundary_num && beip->fld_boundary; ++i) {
            const HvkFieldBoundary& f = beip->fld_boundary[i];
            if (!allZero(f.rsv1, sizeof f.rsv1) || !allZero(f.rsv2, sizeof f.rsv2)) {
                hvk_Fail(status, HVK_RC_RSV_FIELD, 1706);
                return;
            }
        }
    }
    // The checks run before any state changes, so a refused call leaves the open document as it
    // was.
    if (di == nullptr) {
        hvk_Fail(status, HVK_RC_PARAM, 2520);
        return;
    }
    if (!allZero(di->rsv, sizeof di->rsv)) {
        hvk_Fail(status, HVK_RC_RSV_FIELD, 1753);
        return;
    }
    if (len < 0 || (text == nullptr && len > 0)) {
        hvk_Fail(status, HVK_RC_PARAM, 3203);
        return;
    }
    if (docno < 0 || docno > HVK_DOCNO_MAX) {
        hvk_Fail(status, HVK_RC_DOCNO_RANGE, docno);
        return;
    }
    if (hvk_DocnoCheckExtend(wa, docno, di->usDocType, 1821, status) != 0) return;
    if (wa->cparm.purpose != 1) {
        hvk_Fail(status, HVK_RC_CALLSEQ, 2521);
        return;
    }
    if (startpos == nullptr) {
        hvk_Fail(status, HVK_RC_PARAM, 2501);
        return;
    }
    if (text == nullptr) len = 0;
    const bool spread = hvk_IntakeRoad(wa, docno, di->usDocType, status);
    if (status->retcode) return;
    int32_t open, lastpos, count;
    hvk_DocStateGet(wa, &open, &lastpos, &count);
    // *startpos is the last position in use, on entry and on return. With 0 a text starts at 1; if
    // it takes five positions, p is 6 and *startpos becomes 5.
    int64_t firstPos = int64_t(*startpos) + 1;
    if (firstPos < 1 || firstPos > HVK_DOCLEN_MAX) {
        hvk_Fail(status, HVK_RC_START_POS, 2522);
        return;
    }
    if (docno == open) {
        // A later part may leave a gap after the previous one but must not reach back into it.
        if (*startpos < lastpos) {
            hvk_Fail(status, HVK_RC_START_POS, 2522);
            return;
        }
    } else {
        if (open >= 0) {
            // Another number closes the open document, by the same way its text went: through the
            // intake or into the key table. The end mark carries the count of positions used.
            if (spread)
                hvk_IntakeDocEnd(wa->intake, open, count, status);
            else
                hvk_PattAdd(wa, HVK_PATT_DOCEND, nullptr, open, count, 0, status);
            if (status->retcode) return;
            count = 0;
            // Cleared before the new number is registered, so that a failure there doesn't leave
            // the closed document open and end it twice.
            hvk_DocStateSet(wa, -1, 0, 0);
        }
        // A spread document's number is outside the run's range: no
        // document of the key table can hold it.
        if (spread) {
            hvk_DocnoAddOutside(wa, docno, status);
        } else if (hvk_DocnoAdd(wa, docno, status) == 1) {
            hvk_StatusSet(status, HVK_RC_DOCNO_USED, 1823, nullptr, nullptr, docno);
            return;
        }
        if (status->retcode) return;
    }
    int32_t p;
    if (spread) {
        // Counted here first, because the end position is needed at once for *startpos and the
        // document state, while the text itself is handed to the intake.
        p = hvk_TextDocCount(wa, text, len, docno, firstPos, beip, status);
        if (p >= 0) hvk_IntakeText(wa->intake, text, len, docno, firstPos, p, beip, status);
        if (status->retcode) return;
    } else {
        DirectOut direct{wa};
        p = textIntake(wa, direct, text, len, docno, firstPos, beip, status);
    }
    // A failed text leaves the document state and *startpos unchanged.
    if (p < 0) return;
    // Gaps between parts are not counted: a part from 6 to 8 adds 3 wherever the part before it
    // ended.
    int32_t used = p - static_cast<int32_t>(firstPos);
    hvk_DocStateSet(wa, docno, p - 1, count + used);
    *startpos = p - 1;
    // Marked after the text went through, so a failed document is not marked as replaced.
    if (di->usDocType == HVK_DOC_REPLACED) hvk_DocReplaceMark(wa, docno, status);
}

int32_t hvk_TextDocCount(HvkWorkArea* wa, const uint8_t* text, int32_t len, int32_t docno, int64_t firstPos,
                         const HvkBoundaryInfo* beip, HvkStatus* status) {
    // Runs the same checks, conversion and position rules as the filing, so the number returned is
    // the next free position, or -1 after a failure.
    CountOut count;
    return textIntake(wa, count, text, len, docno, firstPos, beip, status);
}

int32_t hvk_TextDocRecord(HvkWorkArea* wa, const uint8_t* text, int32_t len, int32_t docno, int64_t firstPos,
                          const HvkBoundaryInfo* beip, HvkTextOps* ops, HvkStatus* status) {
    // The occurrences land in ops, ready for hvk_TextOpsFile; spills may happen on the way when
    // ops has a spill routine.
    RecordOut record{wa, ops};
    return textIntake(wa, record, text, len, docno, firstPos, beip, status);
}

void hvk_TextOpsDocEnd(HvkTextOps* ops, int32_t docno, int32_t count, HvkStatus* status) {
    // The count of positions goes into pos, where hvk_TextOpsFile looks for it.
    if (opAppend(ops, 'E', docno, count, 0, status) != nullptr) spillIfFull(ops, status);
}

// Replays the operations in the order they were recorded and stops at the first failure. Each step
// moves on by the header and the bytes after it.
void hvk_TextOpsFile(HvkWorkArea* wa, const HvkTextOps* ops, HvkStatus* status) {
    const uint8_t* at = ops->bytes.data;
    const uint8_t* end = at + ops->bytes.size;
    while (at < end && status->retcode == 0) {
        const auto* t = reinterpret_cast<const TextOp*>(at);
        const uint8_t* data = at + sizeof(TextOp);
        switch (t->op) {
            case 'R':
                hvk_PattFilePrepared(wa, data, t->n, status);
                break;
            case 'A':
                // keyed tells a null key from one recorded with no bytes, which happens when its
                // length is over the limit.
                hvk_PattAdd(wa, t->type, t->keyed ? data : nullptr, t->docno, t->pos, t->n, status);
                break;
            case 'F':
                hvk_PattFieldMark(wa, static_cast<int16_t>(t->n), t->docno, t->pos, status);
                break;
            default:
                hvk_PattAdd(wa, HVK_PATT_DOCEND, nullptr, t->docno, t->pos, 0, status);
                break;
        }
        at = data + t->bytes;
    }
}

void hvk_ItemKeyChar(int16_t itemno, const uint8_t* text, int32_t len, const HvkCpDesc* d, uint8_t* buf,
                     int32_t bufsize, int32_t* keylen, int32_t docno, HvkStatus* status) {
    int cs = hvk_CharCellSize(d);
    *keylen = 0;
    const uint8_t* first = nullptr;
    const uint8_t* last = nullptr;
    uint8_t shift = 0;
    hvk_TrimText(text, text + len, d->codepage, 0xA0, &first, &last, &shift);
    // The key is the value's cells between a low and a high cell made from the item number. A
    // blank value gives just these two.
    int32_t n = hvk_ItemLowCell(cs, buf, itemno);
    if (first != nullptr) {
        // Keeps one cell back for the high cell: with 64 bytes, three-byte cells and 3 bytes taken
        // by the low cell, 58 are left for the text.
        int32_t room = bufsize - n - cs;
        if (room < 0 || hvk_CpToCellsUnjoined(d, first, last, nullptr, 1, buf + n, &room, nullptr, &shift) !=
                            HVK_CONV_OK) {
            hvk_Fail(status, 101, 1124);
            return;
        }
        n += room;
    }
    n += hvk_ItemHighCell(cs, buf + n, itemno);
    // The limit counts the two bounding cells as well, so a value's positions can't run beyond its
    // slot.
    if (n / cs > HVK_ITEM_SLOT) {
        hvk_Fail(status, HVK_RC_ITEM_TOO_LONG, docno);
        return;
    }
    *keylen = n;
}

void hvk_ItemDocAdd(HvkWorkArea* wa, int32_t docno, int32_t count, const HvkItemValue* items,
                    const HvkDocInfo* di, HvkStatus* status) {
    if (di == nullptr || !allZero(di->rsv, sizeof di->rsv)) {
        hvk_Fail(status, HVK_RC_RSV_FIELD, 1753);
        return;
    }
    if (docno < 0 || docno > HVK_DOCNO_MAX) {
        hvk_Fail(status, HVK_RC_DOCNO_RANGE, docno);
        return;
    }
    // Item documents need a work area of purpose 2, text documents one of purpose 1.
    if (wa->cparm.purpose != 2) {
        hvk_Fail(status, HVK_RC_CALLSEQ, 2529);
        return;
    }
    if (hvk_DocnoCheckExtend(wa, docno, di->usDocType, 1822, status) != 0) return;
    HvkCpDesc d;
    cpDesc(wa, &d);
    if (hvk_CharCellSize(&d) != wa->cell_size) {
        hvk_Fail(status, HVK_RC_UNEXPECTED, 2530);
        return;
    }
    if (count > 0 && items == nullptr) {
        hvk_Fail(status, HVK_RC_ITEM, docno);
        return;
    }
    int32_t longest = 0;
    // All values are checked before the first key is filed, so a bad value late in the list files
    // nothing.
    for (int32_t i = 0; i < count; ++i) {
        const HvkItemValue& it = items[i];
        if (!allZero(it.rsv1, sizeof it.rsv1) || !allZero(it.rsv2, sizeof it.rsv2) ||
            !allZero(it.rsv3, sizeof it.rsv3)) {
            hvk_Fail(status, HVK_RC_RSV_FIELD, 1708);
            return;
        }
        if (it.item_type == 'C') {
            if (it.item_number < 1 || it.item_number > 254) {
                hvk_Fail(status, HVK_RC_ITEMNO, docno);
                return;
            }
            if (it.char_len < 0 || (it.char_ptr == nullptr && it.char_len > 0)) {
                hvk_Fail(status, HVK_RC_PARAM, 3206);
                return;
            }
            if (it.char_len > longest) longest = it.char_len;
        } else if (it.item_type == 'N') {
            if (it.item_number < 1) {
                hvk_Fail(status, HVK_RC_ITEMNO, docno);
                return;
            }
        } else {
            hvk_Fail(status, HVK_RC_ITEM_TYPE, docno);
            return;
        }
    }
    const int32_t cs = wa->cell_size;
    // A 'C' value converts to at most one cell per byte; the bounds add two.
    int32_t kcap = (longest + 2) * cs + 1;
    std::vector<uint8_t> key;
    // A 'C' value by its index in items, and how many values of the same item number come before
    // it.
    struct Entry {
        int32_t index, occ;
    };
    std::vector<Entry> table;
    try {
        // One buffer serves all values, sized for the longest: 20 bytes in three-byte cells need
        // 22 * 3 + 1 = 67.
        key.resize(static_cast<size_t>(kcap < 64 ? 64 : kcap));
        // Empty 'C' values pass the checks but get no entry, and so no key or position.
        for (int32_t i = 0; i < count; ++i)
            if (items[i].item_type == 'C' && items[i].char_ptr != nullptr && items[i].char_len > 0)
                table.push_back({i, 0});
    } catch (...) {
        hvk_Fail(status, HVK_RC_MEMORY, key.empty() ? 2531 : 2532);
        return;
    }
    // Stable, so values of one item number keep the caller's order, which decides their occ.
    std::stable_sort(table.begin(), table.end(), [items](const Entry& x, const Entry& y) {
        return items[x.index].item_number < items[y.index].item_number;
    });
    bool repeats = false;
    for (size_t i = 0; i < table.size(); ++i) {
        if (i > 0 && items[table[i].index].item_number == items[table[i - 1].index].item_number) {
            // Item numbers 5, 3, 5 are sorted to 3, 5, 5 and get occ 0, 0, 1.
            table[i].occ = table[i - 1].occ + 1;
            repeats = true;
        }
        // One item number can have up to 1024 values in a document, numbered 0 to 1023.
        if (table[i].occ > 1023) {
            hvk_Fail(status, HVK_RC_ITEM_TOO_MANY, docno);
            return;
        }
    }
    // Orders by occurrence, then by item number. Without repeats every occ is 0 and the first sort
    // already gave this order.
    if (repeats)
        std::stable_sort(table.begin(), table.end(), [items](const Entry& x, const Entry& y) {
            if (x.occ != y.occ) return x.occ < y.occ;
            return items[x.index].item_number < items[y.index].item_number;
        });
    int32_t highest = 0;
    int32_t npos = 0;
    // Numeric values come first, at positions 1, 2, 3 and so on in the caller's order.
    for (int32_t i = 0; i < count && status->retcode == 0; ++i) {
        const HvkItemValue& it = items[i];
        if (it.item_type != 'N') continue;
        uint8_t v[8], kb[24];
        double val = it.num_value;
        uint64_t bits;
        memcpy(&bits, &val, 8);
        if (val == 0.0) bits = 0;  // negative zero keys like zero
        // Most significant byte first, whatever the machine's byte order: 1.0 starts with 3F F0.
        for (int b = 0; b < 8; ++b) v[b] = static_cast<uint8_t>(bits >> (56 - 8 * b));
        int n = hvk_ItemKeyNum(v, it.item_number, wa->unit_size, kb);
        ++npos;
        hvk_PattAdd(wa, HVK_PATT_RAW, kb, docno, npos, n / 2, status);
        if (npos > highest) highest = npos;
    }
    bool fold = (wa->cparm.disable & 1) != 0;
    HvkStopNormFn folder = foldWord;
    for (size_t t = 0; t < table.size() && status->retcode == 0; ++t) {
        const HvkItemValue& it = items[table[t].index];
        int32_t klen = 0;
        hvk_ItemKeyChar(it.item_number, reinterpret_cast<const uint8_t*>(it.char_ptr), it.char_len, &d,
                        key.data(), static_cast<int32_t>(key.size()), &klen, docno, status);
        if (status->retcode) break;
        // Item number 1 starts at position 1 and number 2 at HVK_ITEM_SLOT + 1; each repeat moves
        // on by a whole stride.
        int32_t pos =
            table[t].occ * HVK_ITEM_OCC_STRIDE + it.item_number * HVK_ITEM_SLOT - (HVK_ITEM_SLOT - 1);
        uint8_t* kc = key.data();
        uint8_t* kend = kc + klen;
        uint8_t* cur = kc;
        while (cur < kend && status->retcode == 0) {
            uint8_t *a = nullptr, *z = nullptr, *next = nullptr;
            int isTerm = hvk_NextTermCells(cur, kend, cs, &a, &z, &next);
            if (a == nullptr || z == nullptr || a >= z) {
                if (next == nullptr || next <= cur) break;
                cur = next;
                continue;
            }
            int32_t k = static_cast<int32_t>((z - a) / cs);
            if (isTerm) {
                if (fold) folder(a, static_cast<uint16_t>(k * cs), static_cast<int16_t>(cs));
                hvk_PattAdd(wa, HVK_PATT_KEY, a, docno, pos, k, status);
            } else {
                DirectOut direct{wa};
                // Flushed for each gap, as the keys point into a buffer that the next value
                // overwrites, and so that the terms filed directly stay in order.
                Filing<DirectOut> grams(wa, direct, docno, status);
                ngrams(grams, a, k, a == kc, pos);
                grams.flush();
            }
            pos += k;
            if (next == nullptr || next <= cur) break;
            cur = next;
        }
        // pos is the next free position, so the last one used is one less. The highest over all
        // values goes into the end mark.
        if (pos - 1 > highest) highest = pos - 1;
    }
    if (status->retcode) return;
    if (hvk_DocnoAdd(wa, docno, status) == 1) {
        hvk_StatusSet(status, HVK_RC_DOCNO_USED, 1824, nullptr, nullptr, docno);
        return;
    }
    if (status->retcode) return;
    hvk_PattAdd(wa, HVK_PATT_DOCEND, nullptr, docno, highest, 0, status);
    // The document is complete with this call, so none is left open for a later part.
    hvk_DocStateSet(wa, -1, 0, 0);
    if (status->retcode == 0 && di->usDocType == HVK_DOC_REPLACED) hvk_DocReplaceMark(wa, docno, status);
}
