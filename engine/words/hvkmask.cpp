#include "hvkmask.h"

#include <stdlib.h>
#include <string.h>

#include <new>
#include <vector>

#include "hvkarena.h"
#include "hvkcp.h"
#include "hvkintr.h"
#include "hvkpcur.h"
#include "hvkplrd.h"
#include "hvkstatus.h"

namespace {

// The most forms one pattern character stands for: itself and its two
// Turkish forms, or the two cells older indexes held its letters under.
constexpr int32_t kForms = 3;

struct Piece {
    HvkKeySetCursor cur;
    int32_t start;  // first character in the pattern
    int32_t len;    // characters
    int32_t least;  // distance from the previous piece's start
    int32_t greatest;
};

bool emptyMask(const uint8_t* m, int32_t w) {
    for (int32_t i = 0; i < w; ++i)
        if (m[i] != 0) return false;
    return true;
}

void closePieces(std::vector<Piece>& pieces, HvkStatus* status) {
    for (Piece& p : pieces) {
        for (int32_t i = 0; i < p.cur.count; ++i) {
            HvkStatus scratch = {};
            hvk_ListReaderClose(&p.cur.readers[i], &scratch);
            hvk_StatusKeepFirst(status, &scratch);
        }
        hvk_SearchFree(p.cur.readers);
        hvk_SearchFree(p.cur.order);
        hvk_SearchFree(p.cur.aux);
        p.cur.readers = nullptr;
        p.cur.order = p.cur.scratch = nullptr;
        p.cur.aux = nullptr;
        p.cur.count = 0;
    }
}

// A three-byte cell in an X-index of w-byte cells: as the pattern's own
// characters are converted.
void toXIndexCell(const uint8_t* c, int32_t width, int32_t w, uint8_t* d) {
    if (width == w) {
        memcpy(d, c, static_cast<size_t>(w));
        return;
    }
    d[0] = c[0];
    d[1] = static_cast<uint8_t>((c[1] & 0x3f) | ((c[2] % 6) << 6));
}

// The forms under which the vocabulary may hold a cell of a pattern,
// besides the cell itself. Indexes of code page 34 built before I and i
// kept their own cells gave those of a word holding a Latin Extended-A
// letter their Turkish forms (I dotless i's letter, i dotted I's), and a
// mask may stand for that letter; indexes built before letters of one case
// folding shared a cell hold some under cells of their own.
int32_t olderForms(const uint8_t* c, uint8_t forms[2][3]) {
    const uint8_t cls = c[2];
    if (c[0] != '!' || c[1] != 'I') return hvk_U8LegacyForms(c, forms, 2);
    int32_t n = 0;
    if (cls == HVK_CLS_UPPER || cls == HVK_CLS_NOCASE) {
        forms[n][0] = 0xC4, forms[n][1] = 0xB1, forms[n][2] = cls;
        ++n;
    }
    if (cls == HVK_CLS_LOWER || cls == HVK_CLS_NOCASE) {
        forms[n][0] = 0xC4, forms[n][1] = 0xB0, forms[n][2] = cls;
        ++n;
    }
    return n;
}

}  // namespace

bool hvk_MaskChainFits(std::vector<std::vector<int32_t>>& pos, const int32_t* least, const int32_t* greatest,
                       int32_t lo, int32_t hi, int64_t* steps) {
    // The positions of each piece that some chain of the pieces before it
    // reaches, piece after piece, kept in place of the piece's positions: a
    // position p is reached when a reached q of the piece before lies in
    // [p - greatest, p - least]. Both lists ascend, so the window only moves
    // on: each position is looked at once per piece, however the masks
    // would let a chain be chosen.
    int64_t n = 0;
    if (pos.empty()) return false;
    size_t kept = 0;
    for (int32_t p : pos[0]) {
        ++n;
        if (p > hi) break;
        if (p >= lo) pos[0][kept++] = p;
    }
    pos[0].resize(kept);
    for (size_t j = 1; j < pos.size() && kept > 0; ++j) {
        const std::vector<int32_t>& reach = pos[j - 1];
        std::vector<int32_t>& here = pos[j];
        size_t a = 0;
        kept = 0;
        for (size_t k = 0; k < here.size(); ++k) {
            const int32_t p = here[k];
            ++n;
            const int64_t from = static_cast<int64_t>(p) - greatest[j];
            const int64_t to = static_cast<int64_t>(p) - least[j];
            while (a < reach.size() && reach[a] < from) {
                ++a;
                ++n;
            }
            if (a == reach.size()) break;
            if (reach[a] <= to) here[kept++] = p;
        }
        here.resize(kept);
    }
    if (steps != nullptr) *steps += n;
    return kept > 0;
}

void hvk_XIndexMaskMatch(const uint8_t* pattern, int32_t len, int32_t width, HvkOpenPart* xpart,
                         const uint8_t* any_mask, const uint8_t* one_mask, HvkResultOut* out,
                         HvkCellTestMarkFn test_mark, const HvkSkipCallback* interrupt_test,
                         HvkStatus* status) {
    HvkInterrupt interrupt(interrupt_test);
    const int32_t w = xpart->info.cellSize;
    const int32_t K = xpart->info.keyChars;
    if (w < 1 || K < 1 || width < 1) return;
    const int32_t n = len / width;

    // The pattern in the X-index's character width, and the other forms
    // each character stands for (forms[i * kForms], the first being the
    // character itself).
    std::vector<uint8_t> forms;
    std::vector<int32_t> formCount;
    try {
        forms.resize(static_cast<size_t>(n) * kForms * static_cast<size_t>(w));
        formCount.assign(static_cast<size_t>(n), 1);
    } catch (const std::bad_alloc&) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 148);
        return;
    }
    auto sameMask = [&](const uint8_t* c, const uint8_t* m) {
        return !emptyMask(m, w) && memcmp(c, m, static_cast<size_t>(w)) == 0;
    };
    auto form = [&](int32_t i, int32_t f) {
        return forms.data() + (static_cast<size_t>(i) * kForms + f) * w;
    };
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* c = pattern + static_cast<size_t>(i) * width;
        if (sameMask(c, any_mask) || sameMask(c, one_mask)) {
            memcpy(form(i, 0), c, static_cast<size_t>(w));
            continue;
        }
        toXIndexCell(c, width, w, form(i, 0));
        if (width != 3) continue;
        uint8_t older[2][3];
        const int32_t k = olderForms(c, older);
        for (int32_t f = 0; f < k; ++f) toXIndexCell(older[f], width, w, form(i, 1 + f));
        formCount[static_cast<size_t>(i)] += k;
    }
    auto at = [&](int32_t i) { return form(i, 0); };
    auto isAny = [&](int32_t i) { return sameMask(at(i), any_mask); };
    auto isOne = [&](int32_t i) { return sameMask(at(i), one_mask); };
    auto isMask = [&](int32_t i) { return isAny(i) || isOne(i); };

    // Scan window: an any-string mask behind the start marker frees the
    // match from the entry's start; one before the end marker from its end,
    // unless nothing but masks lies before it: then the end marker is the
    // only piece, and every entry fits.
    int32_t s = n >= 2 && isAny(1) ? 1 : 0;
    int32_t e = n;
    if (e - s >= 3 && isAny(e - 2) && !isMask(e - 3)) e -= 1;

    // Runs, pieces and their distances.
    std::vector<Piece> pieces;
    int32_t i = s;
    int32_t gapLeast = 0, gapGreatest = 0;
    auto readGap = [&](int32_t from, int32_t* to) {
        int32_t ones = 0;
        bool any = false;
        int32_t k = from;
        while (k < e && isMask(k)) {
            if (isAny(k))
                any = true;
            else
                ++ones;
            ++k;
        }
        gapLeast = ones;
        gapGreatest = any ? HVK_MASK_SPAN : ones;
        *to = k;
    };
    readGap(i, &i);
    bool firstRun = true;
    while (i < e) {
        int32_t a = i, b = i;
        while (b < e && !isMask(b)) ++b;
        for (int32_t p = a;; p += K) {
            Piece pc;
            memset(&pc, 0, sizeof pc);
            pc.start = p;
            if (pc.start + K > b) pc.start = b - K > a ? b - K : a;
            pc.len = b - pc.start < K ? b - pc.start : K;
            if (p == a) {
                int32_t prevLen = pieces.empty() ? 0 : pieces.back().len;
                pc.least = (firstRun ? 0 : prevLen) + gapLeast;
                pc.greatest = (firstRun ? 0 : prevLen) + gapGreatest;
            } else {
                pc.least = pc.greatest = pc.start - pieces.back().start;
            }
            pieces.push_back(pc);
            if (pc.start + pc.len >= b) break;
        }
        firstRun = false;
        int32_t q = b;
        readGap(b, &q);
        if (q >= e) break;
        i = q;
    }
    if (pieces.empty()) return;

    // Keys of each piece.
    const uint8_t endMark = xpart->info.format[1];
    const uint8_t startMark = xpart->info.format[0];
    HvkKeyRec buf[HVK_KEY_MAX_RECORDS];
    // The keys of one form of a piece: the key itself, or for a short piece
    // every key that begins with it. False after a failure.
    auto keysOf = [&](const uint8_t* key, int32_t len, std::vector<HvkKeyRec>& keys) {
        HvkKeyRec rec = {};
        int32_t number = -1;
        int32_t found = hvk_KeySeek(key, xpart, &rec, &number, status);
        if (status->retcode != 0) return false;
        if (len == K) {
            if (found >= 0 && memcmp(rec.head, key, 6) == 0) keys.push_back(rec);
            return true;
        }
        for (int32_t r = number; found >= 0 && r >= 0 && r < xpart->info.fixedRecords; ++r) {
            if (interrupt.due(status)) return false;
            hvk_KeyRead(&xpart->desc, buf, r, status);
            if (status->retcode != 0) return false;
            int c = memcmp(buf[0].head, key, static_cast<size_t>(len * w));
            if (c < 0) continue;
            if (c > 0) break;
            keys.push_back(buf[0]);
        }
        return true;
    };
    for (Piece& pc : pieces) {
        const uint8_t* pt = at(pc.start);
        std::vector<HvkKeyRec> keys;
        if (test_mark != nullptr && test_mark('E', pt, endMark, w)) {
            keys.push_back(xpart->info.specialKeys[0]);
        } else {
            // Every combination of the forms of the piece's characters; the
            // forms differ, so their keys never repeat.
            int32_t choice[6] = {};
            for (bool more = true; more;) {
                uint8_t key[6] = {};
                for (int32_t j = 0; j < pc.len; ++j)
                    memcpy(key + j * w, form(pc.start + j, choice[j]), static_cast<size_t>(w));
                if (!keysOf(key, pc.len, keys)) {
                    closePieces(pieces, status);
                    return;
                }
                more = false;
                for (int32_t j = 0; j < pc.len && !more; ++j) {
                    if (++choice[j] < formCount[static_cast<size_t>(pc.start + j)])
                        more = true;
                    else
                        choice[j] = 0;
                }
            }
        }
        if (keys.empty()) {
            closePieces(pieces, status);
            return;  // a piece without keys: no entry fits
        }
        pc.cur.readers = static_cast<HvkListReader*>(hvk_SearchCalloc(keys.size(), sizeof(HvkListReader)));
        if (pc.cur.readers == nullptr) {
            hvk_FailFirstCodes(status, HVK_RC_MEMORY, 141);
            closePieces(pieces, status);
            return;
        }
        for (size_t k = 0; k < keys.size(); ++k) {
            hvk_ListReaderInit(&pc.cur.readers[k], &keys[k], 0);
            pc.cur.readers[k].keyLength = static_cast<int16_t>(pc.len);
        }
        pc.cur.count = static_cast<int32_t>(keys.size());
    }

    // Cursors, and the first piece's allowed positions.
    for (Piece& pc : pieces) {
        hvk_KeySetOpen(&pc.cur, xpart, nullptr, status);
        if (status->retcode != 0 || pc.cur.docEnd == 'Y') {
            closePieces(pieces, status);
            return;
        }
    }
    const int32_t base = test_mark != nullptr && test_mark('S', at(pieces[0].start), startMark, w) ? 1 : 2;
    const int32_t lo = pieces[0].least + base;
    const int32_t hi = pieces[0].greatest + base;
    const size_t np = pieces.size();
    std::vector<std::vector<int32_t>> pos(np);
    std::vector<int32_t> least(np), greatest(np);

    int32_t T = 0;
    for (;;) {
        if (interrupt.due(status)) break;
        // Every piece on one entry.
        int32_t E = T;
        bool raised, ended = false;
        do {
            raised = false;
            for (Piece& pc : pieces) {
                if (pc.cur.doc < E) hvk_KeySetNextDoc(&pc.cur, E, xpart, status);
                if (status->retcode != 0 || pc.cur.docEnd == 'Y') {
                    ended = true;
                    break;
                }
                if (pc.cur.doc > E) {
                    E = pc.cur.doc;
                    raised = true;
                }
            }
        } while (raised && !ended);
        if (ended) break;
        T = E + 1;

        // Their positions in the entry.
        bool missing = false;
        for (size_t j = 0; j < np && !missing; ++j) {
            HvkKeySetCursor* c = &pieces[j].cur;
            pos[j].clear();
            hvk_KeySetFirstPos(c, lo, xpart, status);
            while (status->retcode == 0 && c->posEnd != 'Y') {
                pos[j].push_back(c->pos);
                hvk_KeySetNextPos(c, c->pos + 1, xpart, status);
            }
            if (status->retcode != 0) break;
            missing = pos[j].empty();
        }
        if (status->retcode != 0) break;
        if (missing) continue;

        for (size_t j = 0; j < np; ++j) {
            least[j] = pieces[j].least;
            greatest[j] = pieces[j].greatest;
        }
        const bool fits = hvk_MaskChainFits(pos, least.data(), greatest.data(), lo, hi, nullptr);
        if (!fits) continue;
        HvkResultEntry hit = {E, 0, 0, 0, 0, 0, 0};
        hvk_ResultAppend(&hit, 1, out, status);
        if (status->retcode != 0) break;
        if (out->hits >= out->hit_limit) {
            out->stop = 'Y';
            break;
        }
    }
    closePieces(pieces, status);
}
