#include "hvkrunm.h"

#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "hvkarena.h"
#include "hvkexact.h"
#include "hvkintr.h"
#include "hvkkeyf.h"
#include "hvkkset.h"
#include "hvkplrd.h"
#include "hvkstatus.h"

namespace {

constexpr int32_t kKeyBytes = 6;
// Key records read at once by the walk over every fixed key.
constexpr int32_t kScanRecords = 2048;
constexpr int32_t kNone = INT32_MAX;

bool emptyCell(const uint8_t* c, int32_t cs) {
    for (int32_t i = 0; i < cs; ++i)
        if (c[i] != 0) return false;
    return true;
}

// A cell of the scripts held a character a word: it carries no class byte.
bool runCell(const uint8_t* c, int32_t cs) { return c[cs - 1] >= 0x40; }

// The marker cell of marked and begin keys: its first byte alone.
bool markerCell(const uint8_t* c, int32_t cs) { return c[0] == 8 && emptyCell(c + 1, cs - 1); }

int32_t keyCells(const uint8_t* head, int32_t cs) {
    int32_t n = 0;
    while ((n + 1) * cs <= kKeyBytes && !emptyCell(head + n * cs, cs)) ++n;
    return n;
}

bool usable(const HvkKeyRec& k) { return k.kind == 'F' && k.form != HVK_FORM_NO_POSTINGS && k.length > 0; }

struct Gap {
    int32_t ones = 0;
    bool any = false;
};

// A key set over fixed keys of the part, and its positions in the current
// document.
struct KeySet {
    HvkWordPiece piece{};
    bool open = false;
    std::vector<int32_t> pos;
};

// Forms of one cell of the word: itself and its alternatives.
struct Forms {
    uint8_t cell[17][3];
    int32_t count = 0;
    bool has(const uint8_t* c, int32_t cs) const {
        for (int32_t i = 0; i < count; ++i)
            if (memcmp(cell[i], c, static_cast<size_t>(cs)) == 0) return true;
        return false;
    }
};

struct Literal {
    HvkSearchWord word{};
    HvkWordResult res{};  // the stretch as an unmasked word, or
    KeySet keys;          // a stretch shorter than a key: every key that begins with it
    bool keyed = false;
    int32_t offset = 0;  // first cell in the word
    int32_t cells = 0;
    std::vector<int32_t> starts;
    std::vector<int32_t> valid;  // starts from which the rest of the word follows
    KeySet right;                // keys going on from its last cell into a run
    bool needRight = false;
};

struct Hit {
    int32_t pos;
    int32_t len;
};

struct RunState {
    HvkOpenPart* part = nullptr;
    int32_t cs = 0;
    bool checks = false;  // the keys tell where runs go on
    bool alone = false;
    std::vector<Literal> lits;
    std::vector<Gap> gaps;  // before, between and after the stretches
    Forms first;            // forms of the first stretch's first cell
    KeySet left;            // keys of two cells whose second is the first stretch's first
    KeySet nonRun, ends;    // keys whose first cell has a class; keys of one cell
    bool needLeft = false, needBreaks = false;
    std::vector<int32_t> breaks;
    // A word of masks alone: the X-index's words, the runs' characters.
    HvkWordResult vocab{};
    bool haveVocab = false;
    KeySet runKeys;
    int32_t aloneOnes = 0;
    const HvkSkipCallback* interrupt = nullptr;
    int32_t doc = -1;
    std::vector<Hit> hits;
};

bool has(const std::vector<int32_t>& v, int32_t x) { return std::binary_search(v.begin(), v.end(), x); }

int32_t atLeast(const std::vector<int32_t>& v, int32_t x) {
    auto it = std::lower_bound(v.begin(), v.end(), x);
    return it == v.end() ? kNone : *it;
}

void closeSet(KeySet& s, HvkStatus* status) {
    if (s.open) hvk_KeySetClose(&s.piece, status);
    s.open = false;
}

void closeSub(HvkWordResult& r, HvkStatus* status) {
    if (r.next != nullptr) r.next(&r, r.part, r.arg2, nullptr, HVK_DOC_END, 0, status);
    r.next = nullptr;
}

void runRelease(HvkWordResult* w, HvkStatus* status) {
    auto* s = static_cast<RunState*>(w->state);
    if (s != nullptr) {
        for (Literal& l : s->lits) {
            closeSub(l.res, status);
            closeSet(l.keys, status);
            closeSet(l.right, status);
        }
        closeSet(s->left, status);
        closeSet(s->nonRun, status);
        closeSet(s->ends, status);
        closeSet(s->runKeys, status);
        if (s->haveVocab) closeSub(s->vocab, status);
        delete s;
        w->state = nullptr;
    }
    hvk_EndOfHits(w);
}

// A key set of the records found; keyLength the cells each key holds.
bool openSet(KeySet& s, const std::vector<HvkKeyRec>& keys, HvkOpenPart* part, int32_t cs, int32_t sub,
             HvkStatus* status, int estimate) {
    s.piece.cur.docEnd = 'Y';
    if (keys.empty()) return true;
    auto* all = static_cast<HvkListReader*>(hvk_SearchCalloc(keys.size(), sizeof(HvkListReader)));
    if (all == nullptr) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, sub);
        return false;
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        hvk_ListReaderInit(&all[i], &keys[i], 0);
        all[i].keyLength = static_cast<int16_t>(keyCells(keys[i].head, cs));
    }
    if (!hvk_KeySetAdoptReaders(&s.piece.cur, all, static_cast<int32_t>(keys.size()), sub, status))
        return false;
    s.open = true;
    s.piece.kind = 'N';
    if (!estimate && s.piece.cur.kept > 0) hvk_KeySetOpen(&s.piece.cur, part, nullptr, status);
    return status->retcode == 0;
}

int32_t setDocs(const KeySet& s) {
    int64_t n = 0;
    for (int32_t i = 0; s.open && i < s.piece.cur.count; ++i) n += s.piece.cur.readers[i].key.docCount;
    return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}

int32_t setDoc(const KeySet& s) {
    const HvkKeySetCursor& c = s.piece.cur;
    return !s.open || c.docEnd == 'Y' ? HVK_DOC_END : c.doc;
}

// The set on its first document not below D.
int32_t keyDoc(KeySet& s, int32_t D, HvkOpenPart* part, HvkStatus* status) {
    HvkKeySetCursor* c = &s.piece.cur;
    if (s.open && c->docEnd != 'Y' && c->doc < D) hvk_KeySetNextDoc(c, D, part, status);
    return status->retcode != 0 ? -1 : setDoc(s);
}

// The set's positions in document D (none when it lacks it).
bool setPositions(KeySet& s, int32_t D, HvkOpenPart* part, HvkStatus* status) {
    s.pos.clear();
    HvkKeySetCursor* c = &s.piece.cur;
    if (!s.open || c->docEnd == 'Y') return true;
    if (c->doc < D) hvk_KeySetNextDoc(c, D, part, status);
    if (status->retcode != 0) return false;
    if (c->docEnd == 'Y' || c->doc != D) return true;
    hvk_KeySetFirstPos(c, 1, part, status);
    while (status->retcode == 0 && c->posEnd != 'Y') {
        if (s.pos.empty() || s.pos.back() != c->pos) s.pos.push_back(c->pos);
        hvk_KeySetNextPos(c, c->pos + 1, part, status);
    }
    return status->retcode == 0;
}

// The sub-word on its first hit not below document D.
int32_t subDoc(HvkWordResult& r, int32_t D, HvkStatus* status) {
    if (r.next == nullptr || r.cur_doc == HVK_DOC_END) return HVK_DOC_END;
    if (r.cur_doc < D) r.next(&r, r.part, r.arg2, nullptr, D, 0, status);
    if (status->retcode != 0) return -1;
    return r.next == nullptr ? HVK_DOC_END : r.cur_doc;
}

// The sub-word's hits in document D, which it is on.
bool subHits(HvkWordResult& r, int32_t D, std::vector<Hit>* out, HvkStatus* status) {
    while (r.next != nullptr && r.cur_doc == D) {
        out->push_back(Hit{r.cur_pos, r.cur_val.len > 0 ? r.cur_val.len : 1});
        r.next(&r, r.part, r.arg2, nullptr, D, r.cur_pos + 1, status);
        if (status->retcode != 0) return false;
    }
    return true;
}

Forms formsOf(const HvkExactWord* ex, int32_t at, int32_t cs) {
    Forms f;
    memcpy(f.cell[f.count++], ex->text + static_cast<size_t>(at) * cs, static_cast<size_t>(cs));
    if (ex->alts != nullptr) {
        const HvkCharAlt& a = ex->alts[at];
        for (int32_t i = 0; i < a.count && i < 16; ++i)
            memcpy(f.cell[f.count++], a.alt[i].ch, static_cast<size_t>(cs));
    }
    return f;
}

// Every usable key that begins with the cells of the word from `at` on,
// each in any of its forms, and that `keep` keeps: a walk from the first
// key not below each choice of forms.
template <typename Keep>
bool prefixKeys(const HvkExactWord* ex, int32_t at, int32_t cells, HvkOpenPart* part, int32_t cs, Keep keep,
                std::vector<HvkKeyRec>* out, HvkStatus* status) {
    std::vector<Forms> forms;
    for (int32_t i = 0; i < cells; ++i) forms.push_back(formsOf(ex, at + i, cs));
    std::vector<int32_t> choice(static_cast<size_t>(cells), 0);
    const size_t bytes = static_cast<size_t>(cells * cs);
    HvkKeyRec buf[HVK_KEY_MAX_RECORDS];
    for (bool more = true; more;) {
        uint8_t key[kKeyBytes] = {};
        for (int32_t i = 0; i < cells; ++i)
            memcpy(key + i * cs, forms[static_cast<size_t>(i)].cell[choice[static_cast<size_t>(i)]],
                   static_cast<size_t>(cs));
        HvkKeyRec rec = {};
        int32_t number = -1;
        const int32_t found = hvk_KeySeek(key, part, &rec, &number, status);
        if (status->retcode != 0) return false;
        for (int32_t n = number; found >= 0 && n >= 0 && n < part->info.fixedRecords; ++n) {
            hvk_KeyRead(&part->desc, buf, n, status);
            if (status->retcode != 0) return false;
            if (memcmp(buf[0].head, key, bytes) != 0) break;
            if (usable(buf[0]) && keep(buf[0])) out->push_back(buf[0]);
        }
        more = false;
        for (int32_t i = 0; i < cells && !more; ++i) {
            int32_t& c = choice[static_cast<size_t>(i)];
            if (++c < forms[static_cast<size_t>(i)].count)
                more = true;
            else
                c = 0;
        }
    }
    return true;
}

// What one walk over every fixed key of the part gathers.
struct Walk {
    const Forms* leftOf = nullptr;  // keys whose second cell is one of these, after a run cell
    bool breaks = false;            // keys whose first cell has a class; keys of one cell
    int32_t aloneOnes = -1;         // masks alone: keys of a run's characters
    int32_t charLimit = 0;          // distinct first cells they may take
    std::vector<HvkKeyRec> left, nonRun, ends, run;
    bool cut = false;
};

bool walkKeys(Walk& wk, HvkOpenPart* part, int32_t cs, HvkInterrupt& interrupt, HvkStatus* status) {
    std::vector<HvkKeyRec> buf(kScanRecords);
    uint8_t lastFirst[3] = {};
    int32_t chars = 0;
    bool taking = wk.aloneOnes >= 0;
    const int32_t total = part->info.fixedRecords;
    for (int32_t at = 0; at < total; at += kScanRecords) {
        if (interrupt.due(status)) return false;
        const int32_t n = std::min(kScanRecords, total - at);
        hvk_KeyReadRun(&part->desc, buf.data(), at, n, 1, status);
        if (status->retcode != 0) return false;
        for (int32_t i = 0; i < n; ++i) {
            const HvkKeyRec& k = buf[static_cast<size_t>(i)];
            if (!usable(k)) continue;
            const uint8_t* c0 = k.head;
            const int32_t cells = keyCells(c0, cs);
            if (cells < 1 || markerCell(c0, cs)) continue;
            const bool run0 = runCell(c0, cs);
            if (wk.leftOf != nullptr && cells >= 2 && run0 && wk.leftOf->has(c0 + cs, cs))
                wk.left.push_back(k);
            if (wk.breaks) {
                if (!run0) wk.nonRun.push_back(k);
                if (cells == 1) wk.ends.push_back(k);
            }
            if (!taking || !run0) continue;
            if (wk.aloneOnes >= 2 && (cells < 2 || !runCell(c0 + cs, cs))) continue;
            if (chars == 0 || memcmp(lastFirst, c0, static_cast<size_t>(cs)) != 0) {
                if (chars >= wk.charLimit) {
                    wk.cut = true;
                    taking = false;
                    continue;
                }
                ++chars;
                memcpy(lastFirst, c0, static_cast<size_t>(cs));
            }
            wk.run.push_back(k);
        }
    }
    return true;
}

// The first start of `valid` that the gap lets follow a stretch ending at e
// (kNone when none): right after it when the gap may be empty, else behind
// characters of the run it goes on with.
int32_t nextStart(const RunState& s, const Literal& l, const Gap& g, int32_t e,
                  const std::vector<int32_t>& valid) {
    if (g.ones == 0 && !g.any) return has(valid, e + 1) ? e + 1 : kNone;
    if (g.ones == 0 && has(valid, e + 1)) return e + 1;
    if (s.checks && !has(l.right.pos, e)) return kNone;
    const int64_t lo = int64_t{e} + 1 + std::max(g.ones, 1);
    int64_t hi = g.any ? int64_t{kNone} : int64_t{e} + 1 + g.ones;
    // Two characters or more between: no break among them.
    if (hi >= int64_t{e} + 3)
        hi = std::min<int64_t>(hi, std::max<int64_t>(int64_t{e} + 2, atLeast(s.breaks, e + 1)));
    if (lo > hi || lo >= kNone) return kNone;
    const int32_t found = atLeast(valid, static_cast<int32_t>(lo));
    return found <= hi ? found : kNone;
}

// u characters of the run after the stretch ending at e.
bool trailingOk(const RunState& s, const Literal& l, int32_t u, int32_t e) {
    if (u == 0 || !s.checks) return true;
    if (!has(l.right.pos, e)) return false;
    return u == 1 || (atLeast(s.breaks, e + 1) > e + u - 1 && !has(s.nonRun.pos, e + u));
}

// u characters of the run before a start.
bool leadingOk(const RunState& s, int32_t u, int32_t start) {
    if (u == 0) return true;
    if (start - u < 1) return false;
    if (!s.checks) return true;
    if (!has(s.left.pos, start - 1)) return false;
    return u == 1 || (atLeast(s.breaks, start - u + 1) > start - 1 && !has(s.nonRun.pos, start - u));
}

void addHit(RunState* s, int64_t from, int64_t to) {
    const int64_t len = to - from + 1;
    s->hits.push_back(Hit{static_cast<int32_t>(from), static_cast<int32_t>(std::min<int64_t>(len, 0xFFFF))});
}

// The hits of the word in document D, which every stretch's sub-word is on.
bool docHits(RunState* s, int32_t D, HvkStatus* status) {
    s->hits.clear();
    HvkOpenPart* part = s->part;
    if (s->needBreaks) {
        if (!setPositions(s->nonRun, D, part, status) || !setPositions(s->ends, D, part, status))
            return false;
        s->breaks.clear();
        std::merge(s->nonRun.pos.begin(), s->nonRun.pos.end(), s->ends.pos.begin(), s->ends.pos.end(),
                   std::back_inserter(s->breaks));
    }
    if (s->alone) {
        if (s->haveVocab && s->vocab.cur_doc == D && !subHits(s->vocab, D, &s->hits, status)) return false;
        if (!setPositions(s->runKeys, D, part, status)) return false;
        const int32_t u = std::max(s->aloneOnes, 1);
        for (int32_t q : s->runKeys.pos)
            if (u <= 2 || !s->checks ||
                (atLeast(s->breaks, q + 1) > q + u - 2 && !has(s->nonRun.pos, q + u - 1)))
                addHit(s, q, int64_t{q} + u - 1);
        std::sort(s->hits.begin(), s->hits.end(), [](const Hit& a, const Hit& b) { return a.pos < b.pos; });
        return true;
    }
    if (s->needLeft && !setPositions(s->left, D, part, status)) return false;
    const size_t r = s->lits.size();
    std::vector<Hit> found;
    for (Literal& l : s->lits) {
        l.starts.clear();
        if (l.keyed) {
            if (!setPositions(l.keys, D, part, status)) return false;
            l.starts = l.keys.pos;
        } else {
            found.clear();
            if (!subHits(l.res, D, &found, status)) return false;
            for (const Hit& h : found)
                if (l.starts.empty() || l.starts.back() < h.pos) l.starts.push_back(h.pos);
        }
        if (l.needRight && !setPositions(l.right, D, part, status)) return false;
    }
    // From the last stretch back, the starts the rest of the word follows.
    for (size_t i = r; i-- > 0;) {
        Literal& l = s->lits[i];
        l.valid.clear();
        for (int32_t st : l.starts) {
            const int32_t e = st + l.cells - 1;
            const bool ok = i + 1 == r ? trailingOk(*s, l, s->gaps[r].ones, e)
                                       : nextStart(*s, l, s->gaps[i + 1], e, s->lits[i + 1].valid) != kNone;
            if (ok) l.valid.push_back(st);
        }
        if (l.valid.empty()) return true;
    }
    // Each start of the first stretch with its earliest chain.
    for (int32_t st : s->lits[0].valid) {
        if (!leadingOk(*s, s->gaps[0].ones, st)) continue;
        int32_t at = st;
        for (size_t i = 0; i + 1 < r; ++i)
            at = nextStart(*s, s->lits[i], s->gaps[i + 1], at + s->lits[i].cells - 1, s->lits[i + 1].valid);
        addHit(s, int64_t{st} - s->gaps[0].ones, int64_t{at} + s->lits[r - 1].cells - 1 + s->gaps[r].ones);
    }
    return true;
}

// The first document from D on where the word has a hit, its hits taken.
int32_t nextDoc(RunState* s, int32_t D, HvkStatus* status) {
    HvkInterrupt interrupt(s->interrupt);
    for (;;) {
        if (interrupt.due(status)) return -1;
        int32_t d = D;
        if (s->alone) {
            const int32_t a = s->haveVocab ? subDoc(s->vocab, D, status) : HVK_DOC_END;
            const int32_t b = a < 0 ? a : keyDoc(s->runKeys, D, s->part, status);
            if (b < 0) return -1;
            d = std::min(a, b);
        } else {
            // Every stretch in one document.
            for (bool raised = true; raised && d != HVK_DOC_END;) {
                raised = false;
                for (Literal& l : s->lits) {
                    const int32_t at =
                        l.keyed ? keyDoc(l.keys, d, s->part, status) : subDoc(l.res, d, status);
                    if (at < 0) return -1;
                    if (at > d) {
                        d = at;
                        raised = true;
                        if (d == HVK_DOC_END) break;
                    }
                }
            }
        }
        if (d == HVK_DOC_END) return d;
        if (!docHits(s, d, status)) return -1;
        if (!s->hits.empty()) return d;
        D = d + 1;
    }
}

void runNext(HvkWordResult* w, HvkOpenPart*, void*, HvkResultOut*, int32_t D, int32_t P, HvkStatus* status) {
    auto* s = static_cast<RunState*>(w->state);
    if (s == nullptr || D == HVK_DOC_END) {
        runRelease(w, status);
        return;
    }
    if (!hvk_WordTarget(w, &D, &P)) return;
    if (P >= HVK_ANY_POS - 1) {
        D += 1;
        P = 0;
    }
    for (;;) {
        if (s->doc < D) {
            const int32_t d = nextDoc(s, D, status);
            if (d < 0 || d == HVK_DOC_END) {
                runRelease(w, status);
                return;
            }
            s->doc = d;
            if (d != D) {
                D = d;
                P = 0;
            }
        }
        auto it = std::lower_bound(s->hits.begin(), s->hits.end(), P,
                                   [](const Hit& h, int32_t p) { return h.pos < p; });
        while (it != s->hits.end() && it->pos >= HVK_ANY_POS - 1) it = s->hits.end();
        if (it != s->hits.end()) {
            w->cur_doc = D;
            w->cur_pos = it->pos;
            w->cur_val = HvkHitValues{static_cast<uint16_t>(it->len), 100, 0, {}};
            w->resume_doc = D;
            w->resume_pos = it->pos + 1;
            return;
        }
        D += 1;
        P = 0;
    }
}

// The stretches and gaps of a word of run cells and masks.
void cut(const HvkSearchWord* word, int32_t cs, RunState* s) {
    const HvkExactWord* ex = &word->ex;
    const int32_t n = ex->len / cs;
    auto isAny = [&](int32_t i) {
        return !emptyCell(ex->mask_any, cs) && memcmp(ex->text + i * cs, ex->mask_any, cs) == 0;
    };
    auto isOne = [&](int32_t i) {
        return !emptyCell(ex->mask_one, cs) && memcmp(ex->text + i * cs, ex->mask_one, cs) == 0;
    };
    s->gaps.assign(1, Gap{});
    for (int32_t i = 0; i < n;) {
        if (isAny(i) || isOne(i)) {
            Gap& g = s->gaps.back();
            if (isAny(i))
                g.any = true;
            else
                ++g.ones;
            ++i;
            continue;
        }
        int32_t j = i;
        while (j < n && !isAny(j) && !isOne(j)) ++j;
        Literal l;
        l.word = *word;
        l.word.search_flag &= ~1u;
        l.word.precision = 100;
        l.word.ex.text = ex->text + i * cs;
        l.word.ex.len = (j - i) * cs;
        l.word.ex.alts = ex->alts != nullptr ? ex->alts + i : nullptr;
        l.word.ex.start_option = 0;
        memset(l.word.ex.mask_any, 0, sizeof l.word.ex.mask_any);
        memset(l.word.ex.mask_one, 0, sizeof l.word.ex.mask_one);
        l.offset = i;
        l.cells = j - i;
        if (s->lits.empty()) s->first = formsOf(ex, i, cs);
        s->lits.push_back(std::move(l));
        s->gaps.push_back(Gap{});
        i = j;
    }
}

}  // namespace

int hvk_RunMaskKind(const HvkSearchWord* word, int32_t cs) {
    const HvkExactWord* ex = &word->ex;
    // An approximate word takes its masks only when asked to (as fuzzy
    // matching reads them); an exact one always does.
    if ((word->precision < 100 && (word->search_flag & 0x01) == 0) || cs < 1 || ex->len < cs ||
        ex->segmenter == nullptr)
        return 0;
    const bool any = !emptyCell(ex->mask_any, cs), one = !emptyCell(ex->mask_one, cs);
    if (!any && !one) return 0;
    int32_t masks = 0, others = 0;
    for (const uint8_t* p = ex->text; p + cs <= ex->text + ex->len; p += cs) {
        if ((any && memcmp(p, ex->mask_any, static_cast<size_t>(cs)) == 0) ||
            (one && memcmp(p, ex->mask_one, static_cast<size_t>(cs)) == 0)) {
            ++masks;
            continue;
        }
        ++others;
        // A cell the scanner takes into a word: the word's own road.
        uint8_t cell[3];
        memcpy(cell, p, static_cast<size_t>(cs));
        uint8_t *s = nullptr, *e = nullptr, *next = nullptr;
        if (ex->segmenter(cell, cell + cs, cs, &s, &e, &next)) return 0;
    }
    if (masks == 0) return 0;
    if (others == 0) return 2;
    return word->precision >= 100 ? 1 : 0;
}

bool hvk_RunMaskTrim(const HvkSearchWord* word, int32_t cs, HvkSearchWord* out) {
    const HvkExactWord* ex = &word->ex;
    if (word->precision < 100 || cs < 1 || emptyCell(ex->mask_any, cs)) return false;
    const int32_t n = ex->len / cs;
    auto cell = [&](int32_t i) { return ex->text + static_cast<size_t>(i) * cs; };
    auto isAny = [&](int32_t i) { return memcmp(cell(i), ex->mask_any, static_cast<size_t>(cs)) == 0; };
    auto isOne = [&](int32_t i) {
        return !emptyCell(ex->mask_one, cs) && memcmp(cell(i), ex->mask_one, static_cast<size_t>(cs)) == 0;
    };
    int32_t a = 0, b = n;
    while (a < b && isAny(a)) ++a;
    if (a == b || isOne(a) || !runCell(cell(a), cs)) a = 0;
    while (b > a && isAny(b - 1)) --b;
    if (b == a || isOne(b - 1) || !runCell(cell(b - 1), cs)) b = n;
    if (a == 0 && b == n) return false;
    *out = *word;
    out->ex.text = cell(a);
    out->ex.len = (b - a) * cs;
    if (ex->alts != nullptr) out->ex.alts = ex->alts + a;
    return true;
}

void hvk_RunMaskOpen(const HvkSearchWord* word, int kind, HvkWordResult* w, HvkOpenPart* part0,
                     HvkOpenPart* part1, HvkResultOut* ctx, HvkStatus* status, int estimate) {
    hvk_EndOfHits(w);
    const int32_t cs = part0->info.cellSize;
    if (cs < 1 || cs > 3) return;
    auto* s = new (std::nothrow) RunState;
    if (s == nullptr) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 870);
        return;
    }
    w->state = s;
    s->part = part0;
    s->cs = cs;
    s->checks = part0->info.keyChars >= 2;
    s->interrupt = ctx->interrupt;
    s->alone = kind == 2;
    auto fail = [&] {
        runRelease(w, status);
        return;
    };
    Walk wk;
    int64_t docs = 0;
    if (s->alone) {
        // The words the X-index gives for the masks.
        hvk_WordResultClear(&s->vocab);
        hvk_ExactMix(&word->ex, &s->vocab, part0, part1, ctx, status, estimate);
        s->haveVocab = true;
        if (status->retcode != 0) return fail();
        int32_t words = 0;
        auto* st = static_cast<HvkExactMixState*>(s->vocab.state);
        if (s->vocab.void_flag) {
            docs = part0->info.docCount;
        } else if (st != nullptr) {
            if (st->all_count > 0) words = st->all[0].cur.allCount;
            docs = estimate ? hvk_WordCountSum(st->kept, st->kept_count)
                            : hvk_WordCountMax(st->kept, st->kept_count);
        }
        if (estimate && st != nullptr) hvk_ExactMixStateFree(&s->vocab, status);
        const HvkExactWord* ex = &word->ex;
        for (const uint8_t* p = ex->text; p + cs <= ex->text + ex->len; p += cs)
            if (!emptyCell(ex->mask_one, cs) && memcmp(p, ex->mask_one, static_cast<size_t>(cs)) == 0)
                ++s->aloneOnes;
        // A word the expansion limit already cut takes no characters more.
        if (ctx->stop != 'Y') {
            const int32_t limit = ctx->hit_limit > 0 ? ctx->hit_limit : HVK_RES_HIT_LIMIT_DEFAULT;
            wk.aloneOnes = s->aloneOnes;
            wk.charLimit = limit - words;
            s->needBreaks = s->checks && s->aloneOnes >= 3;
            wk.breaks = s->needBreaks;
        }
    } else {
        cut(word, cs, s);
        const size_t r = s->lits.size();
        int64_t least = -1;
        for (Literal& l : s->lits) {
            hvk_WordResultClear(&l.res);
            int32_t count = -1;
            bool none = false;
            if (l.word.ex.len < part0->fixedLen) {
                // Every key that begins with it, its characters in each of
                // their forms (the unmasked word takes one form of a
                // character alone, its alternatives only beside others).
                std::vector<HvkKeyRec> keys;
                l.keyed = true;
                auto all = [](const HvkKeyRec&) { return true; };
                if (!prefixKeys(&word->ex, l.offset, l.cells, part0, cs, all, &keys, status) ||
                    !openSet(l.keys, keys, part0, cs, 875, status, estimate))
                    return fail();
                count = setDocs(l.keys);
                none = setDoc(l.keys) == HVK_DOC_END;
            } else {
                hvk_PlainWordOpen(&l.word, &l.res, part0, ctx, status, estimate);
                if (status->retcode != 0) return fail();
                count = l.res.doc_count;
                none = l.res.next == nullptr || l.res.cur_doc == HVK_DOC_END;
            }
            if (count >= 0 && (least < 0 || count < least)) least = count;
            // A stretch found nowhere: neither is the word.
            if (!estimate && none) {
                runRelease(w, status);
                w->doc_count = 0;
                return;
            }
        }
        if (estimate) {
            runRelease(w, status);
            w->doc_count = static_cast<int32_t>(least);
            return;
        }
        docs = least < 0 ? 0 : least;
        for (size_t i = 0; i < r; ++i) {
            const Gap& g = s->gaps[i + 1];
            s->lits[i].needRight = s->checks && (i + 1 == r ? g.ones >= 1 : g.ones >= 1 || g.any);
        }
        s->needLeft = s->checks && s->gaps[0].ones >= 1;
        bool wide = s->gaps[0].ones >= 2 || s->gaps[r].ones >= 2;
        for (size_t i = 1; i < r; ++i) wide = wide || s->gaps[i].any || s->gaps[i].ones >= 2;
        s->needBreaks = s->checks && wide;
        wk.leftOf = s->needLeft ? &s->first : nullptr;
        wk.breaks = s->needBreaks;
        for (Literal& l : s->lits) {
            if (!l.needRight) continue;
            std::vector<HvkKeyRec> keys;
            // Keys of two cells or more from the stretch's last cell on into
            // a run cell.
            auto intoRun = [cs](const HvkKeyRec& k) {
                return keyCells(k.head, cs) >= 2 && runCell(k.head + cs, cs);
            };
            if (!prefixKeys(&word->ex, l.offset + l.cells - 1, 1, part0, cs, intoRun, &keys, status) ||
                !openSet(l.right, keys, part0, cs, 871, status, 0))
                return fail();
        }
    }
    if (wk.leftOf != nullptr || wk.breaks || wk.aloneOnes >= 0) {
        HvkInterrupt interrupt(ctx->interrupt, 1);
        if (!walkKeys(wk, part0, cs, interrupt, status)) return fail();
        if (wk.cut) ctx->stop = 'Y';
        if (estimate) {
            for (const HvkKeyRec& k : wk.run) docs += k.docCount;
        } else if (!openSet(s->left, wk.left, part0, cs, 872, status, 0) ||
                   !openSet(s->nonRun, wk.nonRun, part0, cs, 873, status, 0) ||
                   !openSet(s->ends, wk.ends, part0, cs, 873, status, 0) ||
                   !openSet(s->runKeys, wk.run, part0, cs, 874, status, 0)) {
            return fail();
        }
        if (s->alone && !estimate) docs += setDocs(s->runKeys);
    }
    if (estimate) {
        runRelease(w, status);
        w->doc_count = static_cast<int32_t>(std::min<int64_t>(docs, INT32_MAX));
        return;
    }
    w->doc_count = static_cast<int32_t>(std::min<int64_t>(docs, INT32_MAX));
    w->next = &runNext;
    w->end_flag = 'N';
    w->cur_doc = -1;
    w->resume_doc = -1;
    w->resume_pos = 0;
    w->part = part0;
    w->arg2 = part1;
}
