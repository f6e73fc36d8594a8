#include "hvkrunm.h"

#include <string.h>

#include <algorithm>
#include <iterator>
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
// The most ways the masks of one word beside both a letter and a run
// character are shared out; past it a group's masks go to the word.
constexpr size_t kPlansMax = 16;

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

bool has(const std::vector<int32_t>& v, int32_t x) { return std::binary_search(v.begin(), v.end(), x); }

int32_t atLeast(const std::vector<int32_t>& v, int32_t x) {
    auto it = std::lower_bound(v.begin(), v.end(), x);
    return it == v.end() ? kNone : *it;
}

// The last element not above x, -1 when none.
int32_t atMost(const std::vector<int32_t>& v, int32_t x) {
    auto it = std::upper_bound(v.begin(), v.end(), x);
    return it == v.begin() ? -1 : *(it - 1);
}

// ---------------------------------------------------------------- the word

enum class Cell : uint8_t { Edge, Word, Run, Blank, Other, Any, One };

bool isMask(Cell c) { return c == Cell::Any || c == Cell::One; }

// The word's cells by kind, and [a, b): the cells between the blanks at its
// ends.
struct Term {
    std::vector<Cell> cells;
    int32_t a = 0, b = 0;
    bool masks = false;
};

Term readTerm(const HvkSearchWord* word, int32_t cs) {
    const HvkExactWord* ex = &word->ex;
    Term t;
    const int32_t n = ex->len / cs;
    const bool any = !emptyCell(ex->mask_any, cs), one = !emptyCell(ex->mask_one, cs);
    t.cells.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* p = ex->text + static_cast<size_t>(i) * cs;
        Cell k = Cell::Other;
        if (any && memcmp(p, ex->mask_any, static_cast<size_t>(cs)) == 0) {
            k = Cell::Any;
        } else if (one && memcmp(p, ex->mask_one, static_cast<size_t>(cs)) == 0) {
            k = Cell::One;
        } else if (p[0] == 0x20 && p[cs - 1] == HVK_CLS_BLANK) {
            k = Cell::Blank;
        } else if (runCell(p, cs)) {
            k = Cell::Run;
        } else {
            // A cell the scanner takes into a word.
            uint8_t cell[3];
            memcpy(cell, p, static_cast<size_t>(cs));
            uint8_t *s = nullptr, *e = nullptr, *next = nullptr;
            if (ex->segmenter(cell, cell + cs, cs, &s, &e, &next)) k = Cell::Word;
        }
        t.masks = t.masks || isMask(k);
        t.cells.push_back(k);
    }
    t.b = n;
    while (t.a < t.b && t.cells[static_cast<size_t>(t.a)] == Cell::Blank) ++t.a;
    while (t.b > t.a && t.cells[static_cast<size_t>(t.b) - 1] == Cell::Blank) --t.b;
    return t;
}

Cell at(const Term& t, int32_t i) {
    return i < t.a || i >= t.b ? Cell::Edge : t.cells[static_cast<size_t>(i)];
}

// Nothing but masks (and blanks) between the word's end blanks.
bool masksAlone(const Term& t) {
    if (!t.masks) return false;
    for (int32_t i = t.a; i < t.b; ++i)
        if (!isMask(at(t, i)) && at(t, i) != Cell::Blank) return false;
    return true;
}

// A run of masks and the cells beside it.
struct Group {
    int32_t from, to;
    Cell left, right;
    int32_t ones = 0;
    bool any = false;
};

// What a group's masks stand for: letters of a word; letters and run
// characters; run characters (beside a run character, or going on with a
// piece beside its punctuation or digit); a word or a run of its own.
enum class Stand { Word, Split, Run, Alone };

// A cell of a non-word piece.
bool pieceCell(Cell c) { return c == Cell::Run || c == Cell::Other; }

Stand standOf(const Group& g) {
    const bool wordLeft = g.left == Cell::Word, wordRight = g.right == Cell::Word;
    const bool runLeft = pieceCell(g.left), runRight = pieceCell(g.right);
    if ((wordLeft && runRight) || (runLeft && wordRight)) return Stand::Split;
    if (wordLeft || wordRight) return Stand::Word;
    if (runLeft || runRight) return Stand::Run;
    return Stand::Alone;
}

std::vector<Group> groupsOf(const Term& t) {
    std::vector<Group> out;
    for (int32_t i = t.a; i < t.b;) {
        if (!isMask(at(t, i))) {
            ++i;
            continue;
        }
        Group g{i, i, at(t, i - 1), Cell::Edge};
        while (i < t.b && isMask(at(t, i))) {
            if (at(t, i) == Cell::Any)
                g.any = true;
            else
                ++g.ones;
            ++i;
        }
        g.to = i;
        g.right = at(t, i);
        out.push_back(g);
    }
    return out;
}

// Any-string masks at an end beside a run character or standing alone:
// the word is found inside longer runs and beside any word too.
bool asksNothing(const Group& g) {
    const Stand s = standOf(g);
    return (s == Stand::Run || s == Stand::Alone) && g.ones == 0 &&
           (g.left == Cell::Edge || g.right == Cell::Edge);
}

// The word's cells without the masks at its ends that ask nothing and the
// blanks beside them.
void dropEnds(Term& t) {
    for (bool dropped = true; dropped && t.a < t.b;) {
        dropped = false;
        const std::vector<Group> groups = groupsOf(t);
        if (groups.empty()) break;
        if (groups.front().from == t.a && asksNothing(groups.front()) && groups.front().to < t.b) {
            t.a = groups.front().to;
            dropped = true;
        } else if (groups.back().to == t.b && asksNothing(groups.back()) && groups.back().from > t.a) {
            t.b = groups.back().from;
            dropped = true;
        }
        while (t.a < t.b && at(t, t.a) == Cell::Blank) ++t.a;
        while (t.b > t.a && at(t, t.b - 1) == Cell::Blank) --t.b;
    }
}

// ---------------------------------------------------------------- key sets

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

struct Hit {
    int32_t pos;
    int32_t len;
};

bool byPos(const Hit& a, const Hit& b) { return a.pos < b.pos || (a.pos == b.pos && a.len > b.len); }

// What the masks between two chunks (or before the first, after the last)
// stand for.
struct Gap {
    int32_t ones = 0;
    bool any = false;
    bool alone = false;     // a whole word, a run or (any) nothing
    bool fromPrev = false;  // goes on with the run of the chunk before it
    bool intoNext = false;  // goes on into the run of the chunk after it
    int32_t maskFrom = 0;   // its masks in the word
    int32_t maskTo = 0;
    // Blanks between it and a chunk's run or punctuation: positions of the
    // piece the text holds them in, unless the text joined Korean
    // syllables over them.
    int32_t blanksBefore = 0, blanksAfter = 0;
    bool joinBefore = false, joinAfter = false;
    HvkWordResult vocab{};  // alone: the index words its masks fit
    bool haveVocab = false;
    std::vector<Hit> words;
    bool some() const { return ones > 0 || any || alone; }
};

// Text of the word between masks, found as the unmasked text is found.
struct Chunk {
    HvkSearchWord word{};
    HvkWordResult res{};  // the text as a word of its own, or
    KeySet keys;          // run characters shorter than a key: every key that begins with them
    bool keyed = false;
    int32_t from = 0;  // cells in the word
    int32_t to = 0;
    bool firstWord = false;
    bool koreanFirst = false, koreanLast = false;  // a Korean syllable begins, ends it
    std::vector<HvkCharAlt> alts;                  // its own, when its first syllable takes its other form
    std::vector<Hit> hits;
    std::vector<Hit> valid;  // hits from which the rest of the word follows
    KeySet right;            // keys going on from its last cell into a run
    bool needRight = false;
    Forms first;  // forms of its first cell
    KeySet left;  // keys of two cells whose second is its first, after a run cell
    bool needLeft = false;
};

// One way of sharing the word's masks out.
struct Plan {
    std::vector<Chunk> chunks;
    std::vector<Gap> gaps;  // before, between and after the chunks
    int32_t doc = -1;       // the first document not below the last asked where every chunk stands
    bool dead = false;
};

struct RunState {
    HvkOpenPart* part = nullptr;
    int32_t cs = 0;
    bool checks = false;  // the keys tell where runs go on
    bool alone = false;
    std::vector<Plan> plans;
    KeySet nonRun, ends;              // keys whose first cell has a class; keys of one cell
    KeySet blank;                     // keys whose first cell is a blank
    KeySet extend, joiner, ri2, ri3;  // keys whose first cell continues a reader's character
    bool needBreaks = false, needClusters = false;
    // A word of masks alone: its masks, the X-index's words, the runs' characters.
    std::vector<uint8_t> maskText;
    HvkWordResult vocab{};
    bool haveVocab = false;
    KeySet runKeys;
    int32_t aloneOnes = 0;
    const HvkSkipCallback* interrupt = nullptr;
    int32_t doc = -1;
    std::vector<Hit> hits;
};

void closeSet(KeySet& s, HvkStatus* status) {
    if (s.open) hvk_KeySetClose(&s.piece, status);
    s.open = false;
}

void closeSub(HvkWordResult& r, HvkStatus* status) {
    if (r.next != nullptr) r.next(&r, r.part, r.arg2, nullptr, HVK_DOC_END, 0, status);
    r.next = nullptr;
}

void closePlan(Plan& p, HvkStatus* status) {
    for (Chunk& c : p.chunks) {
        closeSub(c.res, status);
        closeSet(c.keys, status);
        closeSet(c.right, status);
        closeSet(c.left, status);
    }
    for (Gap& g : p.gaps)
        if (g.haveVocab) closeSub(g.vocab, status);
}

void runRelease(HvkWordResult* w, HvkStatus* status) {
    auto* s = static_cast<RunState*>(w->state);
    if (s != nullptr) {
        for (Plan& p : s->plans) closePlan(p, status);
        for (KeySet* k :
             {&s->nonRun, &s->ends, &s->blank, &s->extend, &s->joiner, &s->ri2, &s->ri3, &s->runKeys})
            closeSet(*k, status);
        if (s->haveVocab) closeSub(s->vocab, status);
        delete s;
        w->state = nullptr;
    }
    hvk_EndOfHits(w);
}

// A key set of the records found.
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
    struct Left {
        const Forms* forms;  // keys whose second cell is one of these, after a run cell
        std::vector<HvkKeyRec> keys;
    };
    std::vector<Left> left;
    bool breaks = false;     // keys whose first cell has a class; keys of one cell
    bool clusters = false;   // keys whose first cell continues a character
    int32_t aloneOnes = -1;  // masks alone: keys of a run's characters
    int32_t charLimit = 0;   // distinct first cells they may take
    std::vector<HvkKeyRec> nonRun, ends, blank, run, extend, joiner, ri2, ri3;
    bool cut = false;
    bool any() const { return !left.empty() || breaks || clusters || aloneOnes >= 0; }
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
            if (cells >= 2 && run0)
                for (Walk::Left& l : wk.left)
                    if (l.forms->has(c0 + cs, cs)) l.keys.push_back(k);
            if (wk.breaks) {
                if (!run0) wk.nonRun.push_back(k);
                if (c0[0] == 0x20 && c0[cs - 1] == HVK_CLS_BLANK) wk.blank.push_back(k);
                if (cells == 1) wk.ends.push_back(k);
            }
            if (wk.clusters && run0) {
                const uint8_t c = hvk_U8CellCluster(c0);
                if (c & HVK_CLUSTER_EXTEND) wk.extend.push_back(k);
                if (c & HVK_CLUSTER_ZWJ) wk.joiner.push_back(k);
                if (c & HVK_CLUSTER_RI_SECOND) wk.ri2.push_back(k);
                if (c & HVK_CLUSTER_RI_THIRD) wk.ri3.push_back(k);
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

// ---------------------------------------------------------------- the runs of a document

// Whether the cell at q starts a character a reader sees: it continues
// none before it and no joiner stands before it.
bool startsCharacter(const RunState& s, int32_t q) {
    return !s.needClusters || (!has(s.extend.pos, q) && !has(s.joiner.pos, q - 1));
}

// Counts the characters of a reader in the cells [from, to], the first
// counted whatever it is, cell by cell; a regional indicator after an
// unpaired one completes its flag.
struct Characters {
    const RunState& s;
    int32_t from;
    int32_t at;  // the last cell counted
    int32_t count = 0;
    bool unpaired = false;  // the last character is a regional indicator without its pair
    Characters(const RunState& state, int32_t f) : s(state), from(f), at(f - 1) {}
    int32_t upTo(int32_t to) {
        for (; at < to; ++at) {
            const int32_t q = at + 1;
            if (!s.needClusters) {
                ++count;
                continue;
            }
            const bool ri = has(s.ri2.pos, q + 1) && has(s.ri3.pos, q + 2);
            if (q == from || (startsCharacter(s, q) && !(ri && unpaired))) {
                ++count;
                unpaired = ri;
            } else if (ri) {
                unpaired = false;
            }
        }
        return count;
    }
};

// The cells a gap's characters may be: run characters; for masks that
// stand alone, punctuation and digits too (a whole piece between blanks).
const std::vector<int32_t>& outside(const RunState& s, const Gap& g) {
    return g.alone ? s.blank.pos : s.nonRun.pos;
}

// The last cell a run from f on may reach: before the next cell it may not
// hold, before the next piece boundary (a key of one cell) or on it where
// the run may end there. A piece may begin at f.
int32_t reach(const RunState& s, const Gap& g, int32_t f, bool beginsPiece, bool mayEnd) {
    if (!s.checks) return kNone - 1;
    int64_t lim = atLeast(outside(s, g), f);
    const int32_t bound = atLeast(s.ends.pos, beginsPiece ? f + 1 : f);
    if (bound != kNone) lim = std::min<int64_t>(lim, mayEnd ? int64_t{bound} + 1 : bound);
    return lim >= kNone ? kNone - 1 : static_cast<int32_t>(lim - 1);
}

// Whether cells [from, to] are all blanks inside a piece.
bool blanksAt(const RunState& s, int32_t from, int32_t to) {
    if (!s.checks) return true;
    for (int32_t q = from; q <= to; ++q)
        if (!has(s.blank.pos, q)) return false;
    return true;
}

// The numbers of positions the blanks of the word between a gap and a
// chunk's run or punctuation may take: as many as the word holds, or none
// where the text joined Korean syllables over them.
int32_t blankChoices(int32_t blanks, bool join, int32_t out[2]) {
    out[0] = blanks;
    if (blanks > 0 && join) {
        out[1] = 0;
        return 2;
    }
    return 1;
}

// A gap's run goes on with the chunk before it, in one piece: beside it in
// the word, or over blanks the text joined away.
bool goesOn(const Gap& g, int32_t blanks) { return blanks == 0 && (g.fromPrev || g.blanksBefore > 0); }
// A gap's run goes on into the chunk after it.
bool goesInto(const Gap& g, int32_t blanks) { return blanks == 0 && (g.intoNext || g.blanksAfter > 0); }

// Whether a gap's run may begin b blank positions after a chunk that ends
// at e: going on with the chunk's run, behind blanks inside its piece, or
// beginning a piece of run characters right after its word.
bool runBegins(const RunState& s, const Chunk& prev, const Gap& g, int32_t e, int32_t b) {
    if (!s.checks) return true;
    const int32_t f = e + 1 + b;
    if (b > 0) return blanksAt(s, e + 1, f - 1) && !has(outside(s, g), f);
    if (goesOn(g, b)) return has(prev.right.pos, e);
    return has(s.ends.pos, f) && !has(outside(s, g), f);
}

// The cells that continue the character whose last cell is at l.
int32_t throughCharacter(const RunState& s, int32_t l, int32_t last) {
    while (l < last && !startsCharacter(s, l + 1)) ++l;
    return l;
}

// The first start of the next chunk's valid hits that the gap lets follow
// a chunk ending at e; kNone when none.
int32_t nextStart(const RunState& s, const Chunk& prev, const Gap& g, const Chunk& next, int32_t e) {
    auto startAt = [&](int32_t p) {
        return std::binary_search(next.valid.begin(), next.valid.end(), Hit{p, 0},
                                  [](const Hit& a, const Hit& b) { return a.pos < b.pos; });
    };
    if (!g.some()) return startAt(e + 1) ? e + 1 : kNone;
    int32_t best = kNone;
    int32_t before[2], after[2];
    const int32_t nb = blankChoices(g.blanksBefore, g.joinBefore, before);
    const int32_t na = blankChoices(g.blanksAfter, g.joinAfter, after);
    // Nothing: the chunks side by side over the blanks between them, in one
    // run when both go on with it.
    if (g.any && g.ones == 0)
        for (int32_t k = 0; k < nb; ++k)
            for (int32_t j = 0; j < na; ++j) {
                const int32_t b = before[k] + after[j];
                const int32_t q = e + 1 + b;
                if (q >= best || !startAt(q)) continue;
                if (b > 0 ? blanksAt(s, e + 1, q - 1)
                          : !s.checks || !goesOn(g, 0) || !goesInto(g, 0) || has(prev.right.pos, e))
                    best = q;
            }
    // A word the masks fit, between blanks that are no positions, and the
    // cells that continue its last character.
    if (g.alone)
        for (const Hit& w : g.words)
            if (w.pos == e + 1) {
                const int32_t l = throughCharacter(s, w.pos + w.len - 1, kNone - 1);
                for (int32_t q = w.pos + w.len; q <= l + 1; ++q)
                    if (q < best && startAt(q)) best = q;
            }
    // Run characters.
    if (g.ones == 0 && !g.any) return best;
    for (int32_t k = 0; k < nb; ++k) {
        if (!runBegins(s, prev, g, e, before[k])) continue;
        const int32_t f = e + 1 + before[k];
        const bool beginsPiece = before[k] == 0 && !goesOn(g, 0);
        for (int32_t j = 0; j < na; ++j) {
            const int32_t b = after[j];
            const bool into = goesInto(g, b);
            const int32_t last = reach(s, g, f, beginsPiece, !into);
            Characters chars(s, f);
            auto it = std::lower_bound(next.valid.begin(), next.valid.end(), f + 1 + b,
                                       [](const Hit& h, int32_t p) { return h.pos < p; });
            for (; it != next.valid.end() && it->pos - 1 - b <= last && it->pos < best; ++it) {
                const int32_t l = it->pos - 1 - b;
                const int32_t n = chars.upTo(l);
                if (!g.any && n > g.ones) break;
                if (n < g.ones) continue;
                if (into && s.checks && !has(next.left.pos, l)) continue;
                if (b > 0 && !blanksAt(s, l + 1, l + b)) continue;
                best = it->pos;
                break;
            }
        }
    }
    return best;
}

// The last cell of a hit whose last chunk ends at e: behind the characters
// the gap after it stands for; kNone when they are not there.
int32_t trailingEnd(const RunState& s, const Chunk& prev, const Gap& g, int32_t e) {
    if (!g.some()) return e;
    int32_t best = kNone;
    if (g.alone)
        for (const Hit& w : g.words)
            if (w.pos == e + 1) best = std::min(best, throughCharacter(s, w.pos + w.len - 1, kNone - 1));
    if (g.ones == 0) return best;
    int32_t before[2];
    const int32_t nb = blankChoices(g.blanksBefore, g.joinBefore, before);
    for (int32_t k = 0; k < nb; ++k) {
        if (!runBegins(s, prev, g, e, before[k])) continue;
        const int32_t f = e + 1 + before[k];
        if (!s.needBreaks) return std::min(best, f + g.ones - 1);
        const int32_t last = reach(s, g, f, before[k] == 0 && !goesOn(g, 0), true);
        Characters chars(s, f);
        for (int32_t l = f; l <= last && l < kNone - 1; ++l)
            if (chars.upTo(l) >= g.ones) {
                best = std::min(best, throughCharacter(s, l, last));
                break;
            }
    }
    return best;
}

// The first cell of a hit whose first chunk starts at st: before the
// characters the gap before it stands for; kNone when they are not there.
int32_t leadingStart(const RunState& s, const Gap& g, const Chunk& first, int32_t st) {
    if (!g.some()) return st;
    int32_t best = kNone;
    if (g.alone)
        for (const Hit& w : g.words)
            if (w.pos < st && throughCharacter(s, w.pos + w.len - 1, st - 1) == st - 1)
                best = std::min(best, w.pos);
    if (g.ones == 0) return best;
    int32_t after[2];
    const int32_t na = blankChoices(g.blanksAfter, g.joinAfter, after);
    for (int32_t j = 0; j < na; ++j) {
        const int32_t b = after[j];
        const int32_t l = st - 1 - b;
        if (l < 1) continue;
        const bool into = goesInto(g, b);
        if (s.checks) {
            if (b > 0 && !blanksAt(s, l + 1, st - 1)) continue;
            if (into && !has(first.left.pos, l)) continue;
            // A piece ends right before a word.
            if (!into && first.firstWord && s.needBreaks && !has(s.ends.pos, l)) continue;
        }
        if (!s.needBreaks) {
            if (l - g.ones + 1 >= 1) best = std::min(best, l - g.ones + 1);
            continue;
        }
        const int32_t lowest =
            std::max({1, atMost(outside(s, g), l) + 1, atMost(s.ends.pos, into ? l : l - 1)});
        for (int32_t f = l; f >= lowest; --f) {
            if (!startsCharacter(s, f)) continue;
            Characters chars(s, f);
            const int32_t n = chars.upTo(l);
            if (n == g.ones) best = std::min(best, f);
            if (n >= g.ones) break;
        }
    }
    return best;
}

// The hits of one plan in document D, which every chunk stands in, added
// to the word's.
bool planHits(RunState* s, Plan& p, int32_t D, HvkStatus* status) {
    HvkOpenPart* part = s->part;
    for (Chunk& c : p.chunks) {
        c.hits.clear();
        if (c.keyed) {
            if (!setPositions(c.keys, D, part, status)) return false;
            for (int32_t q : c.keys.pos) c.hits.push_back(Hit{q, c.to - c.from});
        } else if (!subHits(c.res, D, &c.hits, status)) {
            return false;
        }
        std::sort(c.hits.begin(), c.hits.end(), byPos);
        if (c.needRight && !setPositions(c.right, D, part, status)) return false;
        if (c.needLeft && !setPositions(c.left, D, part, status)) return false;
    }
    for (Gap& g : p.gaps) {
        g.words.clear();
        if (!g.haveVocab) continue;
        const int32_t d = subDoc(g.vocab, D, status);
        if (d < 0) return false;
        if (d == D && !subHits(g.vocab, D, &g.words, status)) return false;
    }
    const size_t r = p.chunks.size();
    // From the last chunk back, the hits the rest of the word follows.
    for (size_t i = r; i-- > 0;) {
        Chunk& c = p.chunks[i];
        c.valid.clear();
        for (const Hit& h : c.hits) {
            if (!c.valid.empty() && c.valid.back().pos == h.pos) continue;
            const int32_t e = h.pos + h.len - 1;
            const bool ok = i + 1 == r ? trailingEnd(*s, c, p.gaps[r], e) != kNone
                                       : nextStart(*s, c, p.gaps[i + 1], p.chunks[i + 1], e) != kNone;
            if (ok) c.valid.push_back(h);
        }
        if (c.valid.empty()) return true;
    }
    // Each valid hit of the first chunk with its earliest chain.
    for (const Hit& h : p.chunks[0].valid) {
        const int32_t from = leadingStart(*s, p.gaps[0], p.chunks[0], h.pos);
        if (from == kNone) continue;
        Hit at = h;
        for (size_t i = 0; i + 1 < r; ++i) {
            const int32_t next =
                nextStart(*s, p.chunks[i], p.gaps[i + 1], p.chunks[i + 1], at.pos + at.len - 1);
            const auto it = std::lower_bound(p.chunks[i + 1].valid.begin(), p.chunks[i + 1].valid.end(), next,
                                             [](const Hit& x, int32_t q) { return x.pos < q; });
            at = *it;
        }
        const int32_t to = trailingEnd(*s, p.chunks[r - 1], p.gaps[r], at.pos + at.len - 1);
        const int64_t len = int64_t{to} - from + 1;
        s->hits.push_back(Hit{from, static_cast<int32_t>(std::min<int64_t>(len, 0xFFFF))});
    }
    return true;
}

// The characters of a word of masks alone in document D.
bool aloneHits(RunState* s, int32_t D, HvkStatus* status) {
    if (s->haveVocab && s->vocab.cur_doc == D && !subHits(s->vocab, D, &s->hits, status)) return false;
    if (!setPositions(s->runKeys, D, s->part, status)) return false;
    const int32_t u = std::max(s->aloneOnes, 1);
    for (int32_t q : s->runKeys.pos) {
        if (!startsCharacter(*s, q)) continue;
        if (u == 1 || !s->checks) {
            s->hits.push_back(Hit{q, u});
            continue;
        }
        const int32_t last = reach(*s, Gap{}, q, true, true);
        Characters chars(*s, q);
        for (int32_t l = q + 1; l <= last; ++l)
            if (chars.upTo(l) == u) {
                s->hits.push_back(Hit{q, throughCharacter(*s, l, last) - q + 1});
                break;
            }
    }
    return true;
}

// The first document from D on where every chunk of the plan stands.
int32_t planDoc(RunState* s, Plan& p, int32_t D, HvkStatus* status) {
    if (p.dead) return HVK_DOC_END;
    if (p.doc >= D) return p.doc;
    int32_t d = D;
    for (bool raised = true; raised && d != HVK_DOC_END;) {
        raised = false;
        for (Chunk& c : p.chunks) {
            const int32_t at = c.keyed ? keyDoc(c.keys, d, s->part, status) : subDoc(c.res, d, status);
            if (at < 0) return -1;
            if (at > d) {
                d = at;
                raised = true;
                if (d == HVK_DOC_END) break;
            }
        }
    }
    p.doc = d;
    p.dead = d == HVK_DOC_END;
    return d;
}

// The first document from D on where the word has a hit, its hits taken.
int32_t nextDoc(RunState* s, int32_t D, HvkStatus* status) {
    HvkInterrupt interrupt(s->interrupt);
    HvkOpenPart* part = s->part;
    for (;;) {
        if (interrupt.due(status)) return -1;
        int32_t d = HVK_DOC_END;
        if (s->alone) {
            const int32_t a = s->haveVocab ? subDoc(s->vocab, D, status) : HVK_DOC_END;
            const int32_t b = a < 0 ? a : keyDoc(s->runKeys, D, part, status);
            if (b < 0) return -1;
            d = std::min(a, b);
        } else {
            for (Plan& p : s->plans) {
                const int32_t at = planDoc(s, p, D, status);
                if (at < 0) return -1;
                d = std::min(d, at);
            }
        }
        if (d == HVK_DOC_END) return d;
        s->hits.clear();
        if (s->needBreaks) {
            for (KeySet* k : {&s->nonRun, &s->ends, &s->blank})
                if (!setPositions(*k, d, part, status)) return -1;
        }
        if (s->needClusters) {
            for (KeySet* k : {&s->extend, &s->joiner, &s->ri2, &s->ri3})
                if (!setPositions(*k, d, part, status)) return -1;
        }
        if (s->alone) {
            if (!aloneHits(s, d, status)) return -1;
        } else {
            for (Plan& p : s->plans)
                if (p.doc == d && !planHits(s, p, d, status)) return -1;
        }
        std::sort(s->hits.begin(), s->hits.end(), byPos);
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

// ---------------------------------------------------------------- plans

// The cells of a gap: its masks in the word and what they stand for.
struct Segment {
    int32_t from, to;
    Gap gap;
};

Gap merged(const Gap& a, const Gap& b) {
    if (!a.some()) return b;
    Gap g;
    g.ones = a.ones + b.ones;
    g.any = a.any || b.any;
    g.fromPrev = a.fromPrev;
    g.intoNext = b.intoNext;
    g.maskFrom = b.maskTo;
    g.maskTo = a.maskFrom;
    return g;
}

// The ways the masks beside a letter and a run character are shared out:
// per such group the number of its masks that go to the word, all of them
// first, so that the plans past the limit keep the word's own road.
std::vector<std::vector<int32_t>> shares(const std::vector<Group>& groups) {
    std::vector<std::vector<int32_t>> out(1);
    for (const Group& g : groups) {
        if (standOf(g) != Stand::Split) continue;
        const int32_t n = g.to - g.from;
        std::vector<int32_t> options = {n};
        for (int32_t m = 0; m < n; ++m) options.push_back(m);
        std::vector<std::vector<int32_t>> next;
        for (const std::vector<int32_t>& o : out)
            for (size_t k = 0; k < options.size() && (k == 0 || next.size() < kPlansMax); ++k) {
                next.push_back(o);
                next.back().push_back(options[k]);
            }
        out.swap(next);
    }
    return out;
}

// The gaps of the word for one sharing out, in the word's order.
std::vector<Segment> segmentsOf(const Term& t, const std::vector<Group>& groups,
                                const std::vector<int32_t>& share) {
    std::vector<Segment> out;
    size_t k = 0;
    for (const Group& g : groups) {
        const Stand st = standOf(g);
        if (st == Stand::Word || asksNothing(g)) continue;
        if (st == Stand::Split) {
            const int32_t m = share[k++];
            Segment seg{g.from, g.to, Gap{}};
            bool shared = false;
            if (g.left == Cell::Word) {
                seg.from = g.from + m;
                shared = m > 0 && at(t, g.from + m - 1) == Cell::Any;
                seg.gap.intoNext = true;
            } else {
                seg.to = g.to - m;
                shared = m > 0 && at(t, g.to - m) == Cell::Any;
                seg.gap.fromPrev = true;
            }
            for (int32_t i = seg.from; i < seg.to; ++i) {
                if (at(t, i) == Cell::Any)
                    seg.gap.any = true;
                else
                    ++seg.gap.ones;
            }
            seg.gap.any = seg.gap.any || shared;
            seg.gap.maskFrom = seg.from;
            seg.gap.maskTo = seg.to;
            // Nothing for the run: one chunk goes over the masks.
            if (seg.gap.some()) out.push_back(seg);
            continue;
        }
        Segment seg{g.from, g.to, Gap{}};
        seg.gap.ones = g.ones;
        seg.gap.any = g.any;
        seg.gap.alone = st == Stand::Alone;
        seg.gap.fromPrev = pieceCell(g.left);
        seg.gap.intoNext = pieceCell(g.right);
        seg.gap.maskFrom = g.from;
        seg.gap.maskTo = g.to;
        out.push_back(seg);
    }
    return out;
}

// The chunks and gaps of one sharing out: the text between the gaps, its
// blanks at either end left out; gaps with no text between are one.
Plan planOf(const Term& t, const std::vector<Segment>& segments) {
    Plan p;
    Gap pending;
    auto addChunk = [&](int32_t from, int32_t to) {
        while (from < to && at(t, from) == Cell::Blank) ++from;
        while (to > from && at(t, to - 1) == Cell::Blank) --to;
        if (from >= to) return false;
        Chunk c;
        c.from = from;
        c.to = to;
        c.firstWord = at(t, from) == Cell::Word;
        p.gaps.push_back(pending);
        p.chunks.push_back(std::move(c));
        return true;
    };
    int32_t cursor = t.a;
    for (const Segment& seg : segments) {
        if (addChunk(cursor, seg.from))
            pending = seg.gap;
        else
            pending = merged(pending, seg.gap);
        cursor = seg.to;
    }
    if (addChunk(cursor, t.b)) pending = Gap{};
    p.gaps.push_back(pending);
    // The blanks between a gap and the run or punctuation of a chunk.
    auto nonWord = [&](int32_t i) { return pieceCell(at(t, i)); };
    const size_t r = p.chunks.size();
    for (size_t i = 0; i <= r; ++i) {
        Gap& g = p.gaps[i];
        if (!g.some()) continue;
        const Chunk* prev = i > 0 ? &p.chunks[i - 1] : nullptr;
        const Chunk* next = i < r ? &p.chunks[i] : nullptr;
        // A merged gap's masks lie apart: its blanks are not told.
        if ((prev != nullptr && g.maskFrom < prev->to) || (next != nullptr && g.maskTo > next->from))
            continue;
        if (prev != nullptr && nonWord(prev->to - 1)) g.blanksBefore = g.maskFrom - prev->to;
        if (next != nullptr && nonWord(next->from)) g.blanksAfter = next->from - g.maskTo;
    }
    return p;
}

// A chunk's text as a word of its own.
HvkSearchWord chunkWord(const HvkSearchWord* word, const Term& t, const Chunk& c, int32_t cs, bool first,
                        bool last) {
    HvkSearchWord w = *word;
    w.precision = 100;
    w.ex.text = word->ex.text + static_cast<size_t>(c.from) * cs;
    w.ex.len = (c.to - c.from) * cs;
    w.ex.alts = word->ex.alts != nullptr ? word->ex.alts + c.from : nullptr;
    bool masks = false;
    for (int32_t i = c.from; i < c.to; ++i) masks = masks || isMask(at(t, i));
    if (!masks) {
        w.search_flag &= ~1u;
        memset(w.ex.mask_any, 0, sizeof w.ex.mask_any);
        memset(w.ex.mask_one, 0, sizeof w.ex.mask_one);
    }
    if (!first) {
        w.ex.start_option = 0;
        w.ex.lead = 0;
    }
    if (!last) w.ex.trail = 0;
    return w;
}

bool koreanSyllable(const HvkCpDesc& d, const uint8_t* cell, int32_t cs, HvkStatus* status) {
    HvkKoreanUnit* units = nullptr;
    const HvkRc rc = hvk_CpKoreanUnits(&d, 'W', cell, cs, 100, &units);
    if (rc.rc != 0) hvk_FailFirstCodes(status, rc.rc, rc.sub);
    const bool syllable = units != nullptr && units[0].used;
    hvk_KoreanUnitsFree(&units);
    return syllable;
}

// A chunk's ends as Korean syllables, and its first syllable also in its
// other spacing form, as the first of a word takes it: the text may have
// joined it to the syllable before, over the blank the word holds or the
// characters its masks stand for.
void koreanEnds(Chunk& c, const HvkExactWord* ex, int32_t cs, uint8_t codepage, HvkStatus* status) {
    HvkCpDesc d;
    hvk_CpDescDefaults(&d);
    d.cp_number = d.codepage = codepage;
    if (!hvk_CpIsKoreanCapable(&d)) return;
    const uint8_t* text = c.word.ex.text;
    const int32_t n = c.to - c.from;
    c.koreanFirst = koreanSyllable(d, text, cs, status);
    c.koreanLast = koreanSyllable(d, text + static_cast<size_t>(n - 1) * cs, cs, status);
    if (!c.koreanFirst || (ex->alts != nullptr && ex->alts[c.from].count > 0)) return;
    HvkKoreanUnit* units = nullptr;
    const HvkRc rc = hvk_CpKoreanUnits(&d, 'W', text, cs, 100, &units);
    if (rc.rc != 0) hvk_FailFirstCodes(status, rc.rc, rc.sub);
    if (units != nullptr && units[0].used) {
        c.alts.assign(static_cast<size_t>(n), HvkCharAlt{});
        if (ex->alts != nullptr) std::copy(ex->alts + c.from, ex->alts + c.to, c.alts.begin());
        c.alts[0].count = 1;
        memcpy(c.alts[0].alt[0].ch, units[0].cell, static_cast<size_t>(cs));
        c.alts[0].alt[0].sim = static_cast<int16_t>(units[0].weight);
        c.word.ex.alts = c.alts.data();
    }
    hvk_KoreanUnitsFree(&units);
}

bool allRun(const Term& t, const Chunk& c) {
    for (int32_t i = c.from; i < c.to; ++i)
        if (at(t, i) != Cell::Run) return false;
    return true;
}

}  // namespace

int hvk_RunMaskKind(const HvkSearchWord* word, int32_t cs) {
    const HvkExactWord* ex = &word->ex;
    // An approximate word takes its masks only when asked to (as fuzzy
    // matching reads them); an exact one always does.
    if ((word->precision < 100 && (word->search_flag & 0x01) == 0) || cs < 1 || ex->len < cs ||
        ex->segmenter == nullptr)
        return 0;
    if (emptyCell(ex->mask_any, cs) && emptyCell(ex->mask_one, cs)) return 0;
    const Term t = readTerm(word, cs);
    if (!t.masks || t.a >= t.b) return 0;
    if (masksAlone(t)) return 2;
    if (word->precision < 100) return 0;
    for (const Group& g : groupsOf(t))
        if (standOf(g) != Stand::Word) return 1;
    return 0;
}

bool hvk_RunMaskTrim(const HvkSearchWord* word, int32_t cs, HvkSearchWord* out) {
    const HvkExactWord* ex = &word->ex;
    if (word->precision < 100 || cs < 1 || ex->len < cs || ex->segmenter == nullptr) return false;
    if (emptyCell(ex->mask_any, cs) && emptyCell(ex->mask_one, cs)) return false;
    Term t = readTerm(word, cs);
    if (!t.masks || masksAlone(t)) return false;
    const int32_t n = ex->len / cs;
    dropEnds(t);
    if (t.a == 0 && t.b == n) return false;
    // Run characters alone stay on this road, which takes them in every
    // form of their characters.
    bool runs = true;
    for (int32_t i = t.a; i < t.b && runs; ++i) runs = at(t, i) == Cell::Run;
    if (runs) return false;
    *out = *word;
    out->ex.text = ex->text + static_cast<size_t>(t.a) * cs;
    out->ex.len = (t.b - t.a) * cs;
    if (ex->alts != nullptr) out->ex.alts = ex->alts + t.a;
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
    const HvkExactWord* ex = &word->ex;
    Term t = readTerm(word, cs);
    Walk wk;
    int64_t docs = 0;
    if (s->alone) {
        // The masks without the blanks among them.
        for (int32_t i = t.a; i < t.b; ++i)
            if (isMask(at(t, i))) {
                s->maskText.insert(s->maskText.end(), ex->text + static_cast<size_t>(i) * cs,
                                   ex->text + static_cast<size_t>(i + 1) * cs);
                if (at(t, i) == Cell::One) ++s->aloneOnes;
            }
        HvkExactWord masks = *ex;
        masks.text = s->maskText.data();
        masks.len = static_cast<int32_t>(s->maskText.size());
        masks.alts = nullptr;
        // The words the X-index gives for the masks.
        hvk_WordResultClear(&s->vocab);
        hvk_ExactMix(&masks, &s->vocab, part0, part1, ctx, status, estimate);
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
        // A word the expansion limit already cut takes no characters more.
        if (ctx->stop != 'Y') {
            const int32_t limit = ctx->hit_limit > 0 ? ctx->hit_limit : HVK_RES_HIT_LIMIT_DEFAULT;
            wk.aloneOnes = s->aloneOnes;
            wk.charLimit = limit - words;
            s->needBreaks = s->checks && s->aloneOnes >= 2;
            s->needClusters = cs == 3 && s->aloneOnes >= 1;
            wk.breaks = s->needBreaks;
            wk.clusters = s->needClusters;
        }
    } else {
        dropEnds(t);
        const std::vector<Group> groups = groupsOf(t);
        int64_t best = -1;
        for (const std::vector<int32_t>& share : shares(groups)) {
            Plan p = planOf(t, segmentsOf(t, groups, share));
            if (p.chunks.empty()) continue;
            const size_t r = p.chunks.size();
            int64_t least = -1;
            bool none = false;
            for (size_t i = 0; i < r && !none; ++i) {
                Chunk& c = p.chunks[i];
                c.word =
                    chunkWord(word, t, c, cs, i == 0 && !p.gaps[0].some(), i + 1 == r && !p.gaps[r].some());
                koreanEnds(c, ex, cs, part0->info.codepage, status);
                if (status->retcode != 0) {
                    closePlan(p, status);
                    return fail();
                }
                hvk_WordResultClear(&c.res);
                int32_t count = -1;
                if (allRun(t, c) && c.word.ex.len < part0->fixedLen) {
                    // Every key that begins with it, its characters in each of
                    // their forms (the unmasked word takes one form of a
                    // character alone, its alternatives only beside others).
                    std::vector<HvkKeyRec> keys;
                    c.keyed = true;
                    auto every = [](const HvkKeyRec&) { return true; };
                    if (!prefixKeys(&c.word.ex, 0, c.to - c.from, part0, cs, every, &keys, status) ||
                        !openSet(c.keys, keys, part0, cs, 875, status, estimate)) {
                        closePlan(p, status);
                        return fail();
                    }
                    count = setDocs(c.keys);
                    none = setDoc(c.keys) == HVK_DOC_END;
                } else {
                    if (allRun(t, c))
                        hvk_PlainWordOpen(&c.word, &c.res, part0, ctx, status, estimate);
                    else
                        hvk_WordRoadOpen(&c.word, &c.res, part0, part1, ctx, status, estimate);
                    if (status->retcode != 0) {
                        closePlan(p, status);
                        return fail();
                    }
                    count = c.res.doc_count;
                    none = c.res.next == nullptr || c.res.cur_doc == HVK_DOC_END;
                }
                if (count >= 0 && (least < 0 || count < least)) least = count;
                // A chunk found nowhere: neither is the plan.
                if (estimate) none = false;
            }
            if (!none) best = std::max(best, least);
            if (none || estimate) {
                closePlan(p, status);
                continue;
            }
            s->plans.push_back(std::move(p));
        }
        if (estimate) {
            runRelease(w, status);
            w->doc_count = static_cast<int32_t>(std::max<int64_t>(best, 0));
            return;
        }
        if (s->plans.empty()) {
            runRelease(w, status);
            w->doc_count = 0;
            return;
        }
        docs = best < 0 ? 0 : best;
        // What each plan's gaps ask of the keys.
        for (Plan& p : s->plans) {
            const size_t r = p.chunks.size();
            for (size_t i = 0; i <= r; ++i) {
                Gap& g = p.gaps[i];
                if (!g.some()) continue;
                const bool edge = i == 0 || i == r;
                // One character beside a run at an end: its key alone tells.
                const bool single = edge && !g.alone && !g.any && g.ones == 1 && (g.fromPrev || g.intoNext) &&
                                    g.blanksBefore == 0 && g.blanksAfter == 0;
                s->needBreaks = s->needBreaks || (s->checks && !single);
                s->needClusters = s->needClusters || (cs == 3 && g.ones > 0 && !single);
                if (i > 0) g.joinBefore = p.chunks[i - 1].koreanLast;
                if (i < r) g.joinAfter = p.chunks[i].koreanFirst;
                if (i > 0 && (g.fromPrev || (g.blanksBefore > 0 && g.joinBefore)))
                    p.chunks[i - 1].needRight = s->checks;
                if (i < r && (g.intoNext || (g.blanksAfter > 0 && g.joinAfter)) && (g.ones > 0 || g.any))
                    p.chunks[i].needLeft = s->checks;
                if (g.alone) {
                    // The index words the masks fit.
                    HvkExactWord masks = *ex;
                    masks.text = ex->text + static_cast<size_t>(g.maskFrom) * cs;
                    masks.len = (g.maskTo - g.maskFrom) * cs;
                    masks.alts = nullptr;
                    masks.start_option = 0;
                    masks.lead = masks.trail = 0;
                    hvk_WordResultClear(&g.vocab);
                    g.haveVocab = true;
                    hvk_ExactMix(&masks, &g.vocab, part0, part1, ctx, status, 0);
                    if (status->retcode != 0) return fail();
                    if (g.vocab.void_flag) closeSub(g.vocab, status);
                }
            }
            for (Chunk& c : p.chunks) {
                if (c.needLeft) {
                    c.first = formsOf(&c.word.ex, 0, cs);
                    wk.left.push_back(Walk::Left{&c.first, {}});
                }
                if (!c.needRight) continue;
                std::vector<HvkKeyRec> keys;
                // Keys of two cells or more from the chunk's last cell on into
                // a run cell.
                auto intoRun = [cs](const HvkKeyRec& k) {
                    return keyCells(k.head, cs) >= 2 && runCell(k.head + cs, cs);
                };
                if (!prefixKeys(&c.word.ex, c.to - 1 - c.from, 1, part0, cs, intoRun, &keys, status) ||
                    !openSet(c.right, keys, part0, cs, 871, status, 0))
                    return fail();
            }
        }
        wk.breaks = s->needBreaks;
        wk.clusters = s->needClusters;
    }
    if (wk.any()) {
        HvkInterrupt interrupt(ctx->interrupt, 1);
        if (!walkKeys(wk, part0, cs, interrupt, status)) return fail();
        if (wk.cut) ctx->stop = 'Y';
        if (estimate) {
            for (const HvkKeyRec& k : wk.run) docs += k.docCount;
        } else {
            size_t l = 0;
            for (Plan& p : s->plans)
                for (Chunk& c : p.chunks)
                    if (c.needLeft && !openSet(c.left, wk.left[l++].keys, part0, cs, 872, status, 0))
                        return fail();
            if (!openSet(s->nonRun, wk.nonRun, part0, cs, 873, status, 0) ||
                !openSet(s->blank, wk.blank, part0, cs, 873, status, 0) ||
                !openSet(s->ends, wk.ends, part0, cs, 873, status, 0) ||
                !openSet(s->extend, wk.extend, part0, cs, 876, status, 0) ||
                !openSet(s->joiner, wk.joiner, part0, cs, 876, status, 0) ||
                !openSet(s->ri2, wk.ri2, part0, cs, 876, status, 0) ||
                !openSet(s->ri3, wk.ri3, part0, cs, 876, status, 0) ||
                !openSet(s->runKeys, wk.run, part0, cs, 874, status, 0))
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
