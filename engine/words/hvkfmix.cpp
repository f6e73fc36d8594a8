/*
 * Finds places where a word occurs approximately, scoring each by similarity from 1 to 100.
 * hvk_FuzzyMix lets a Builder cut the word into key-length groups and vocabulary candidates, keep
 * sorts out stop words, and hvk_FuzzyMixStart moves the pieces into a state owned by the word
 * result. Each hvk_FuzzyMixNext call then merges two streams: readers of candidates spanning the
 * whole word, and chains of pieces. For chains, findDoc picks a document by coverage, startSweep
 * puts its pieces on their first positions, and sweepNext links pieces at rising positions until
 * the score suffices. The cursors and the flags gone, in_sweep and used are shared by these steps.
 */
#include "hvkfmix.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "hvkarena.h"
#include "hvkfuzzy.h"
#include "hvkkeyf.h"
#include "hvkkwin.h"
#include "hvkplrd.h"
#include "hvkstatus.h"

namespace {

constexpr int32_t kRunRecords = 292;  // key records of one candidate run
constexpr int32_t kGroupSlack = 3;    // positions a head word's partner may stand behind it

struct Seg {
    // text_off and start differ once the segmenter leaves characters out: start counts only
    // characters inside segments, and all spans and scores use that packed count.
    int32_t text_off;  // first character in the word's text
    int32_t chars;
    int32_t start;  // first character in the word
    bool wc;
};

bool linked(const HvkFuzzyPieceInfo& p) {
    // Kind 1 is the head and kind 2 the tail of a segment found as two words. Either counts only
    // together with a partner; -1 in partner_first means it has none.
    return (p.cand_kind == 1 || p.cand_kind == 2) && p.partner_first >= 0;
}

// j may complete the split word that the kind 1 or kind 2 piece i begins or ends.
bool partnerOf(const HvkFuzzyPieceInfo& i, const HvkFuzzyPieceInfo& j) {
    // Both pieces must carry the same anchor, so halves of different segments do not pair. A head
    // with span 0 to 2 needs a tail starting at 2; a tail starting at 5 accepts a head or a kind 0
    // piece that ends at 5.
    if (i.anchor == -1 || j.cand_kind < 0 || j.anchor != i.anchor) return false;
    if (i.cand_kind == 1) return j.cand_kind == 2 && j.span_start == i.span_end;
    if (i.cand_kind == 2) return j.cand_kind != 2 && j.span_end == i.span_start;
    return false;
}

void linkPartners(HvkFuzzyPieceInfo* info, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        info[i].partner_first = info[i].partner_last = -1;
        if (info[i].cand_kind != 1 && info[i].cand_kind != 2) continue;
        for (int32_t j = 0; j < n; ++j)
            if (j != i && partnerOf(info[i], info[j])) {
                if (info[i].partner_first < 0) info[i].partner_first = j;
                // partner_first and partner_last only bound the partners. Pieces between them may
                // be strangers, which is why forPartners tests each again.
                info[i].partner_last = j;
            }
    }
}

template <typename F>
void forPartners(const HvkFuzzyPieceInfo* info, int32_t i, F f) {
    if (!linked(info[i])) return;
    for (int32_t j = info[i].partner_first; j <= info[i].partner_last; ++j)
        if (partnerOf(info[i], info[j])) f(j);
}

// ---- building the pieces ------------------------------------------------------------

struct Builder {
    const HvkSearchWord* word;
    HvkOpenPart* main;
    HvkOpenPart* xpart;
    HvkStatus* status;
    int32_t cw = 0;
    int32_t L = 0;
    int32_t U = 0;
    std::vector<Seg> segs;
    std::vector<HvkWordPiece> pieces;
    std::vector<HvkFuzzyPieceInfo> info;
    // Readers spanning the whole word are kept out of the pieces, since they give hits without any
    // chaining.
    HvkWordPiece whole = {};
    bool builtWhole = false;
    HvkFuzzyCandList cands = {};

    Builder(const HvkSearchWord* wd, HvkOpenPart* m, HvkOpenPart* x, HvkStatus* st)
        : word(wd), main(m), xpart(x), status(st) {}
    // Frees the candidates only. Pieces must be handed over by keep or closed with closeAll before
    // the builder goes.
    ~Builder() { hvk_FuzzyCandListFree(&cands); }

    void closeAll() {
        hvk_PiecesClose(pieces.data(), static_cast<int32_t>(pieces.size()), status);
        pieces.clear();
        info.clear();
        if (builtWhole) {
            hvk_PiecesClose(&whole, 1, status);
            builtWhole = false;
        }
    }

    bool segment() {
        const HvkExactWord* ex = &word->ex;
        const int32_t chars = ex->len / cw;
        uint8_t* text = const_cast<uint8_t*>(ex->text);
        const uint8_t* end = text + chars * cw;
        for (uint8_t* p = text; p < end;) {
            uint8_t *s = nullptr, *e = nullptr, *next = nullptr;
            // A nonzero flag marks a word-class segment, which is looked up in the X-index; the
            // others are cut into groups for the main sub-part.
            int flag = ex->segmenter(p, end, cw, &s, &e, &next);
            if (s != nullptr && e != nullptr && e > s) {
                int32_t n = static_cast<int32_t>((e - s) / cw);
                segs.push_back(Seg{static_cast<int32_t>((s - text) / cw), n, L, flag != 0});
                L += n;
            }
            // A segmenter that does not move forward ends the loop here, which would otherwise not
            // finish.
            if (next == nullptr || next <= p) break;
            p = next;
        }
        // Spans are 16-bit in the candidates.
        if (L > chars || L > INT16_MAX) {
            hvk_FailFirstCodes(status, HVK_RC_UNEXPECTED, 167);
            return false;
        }
        return true;
    }

    // Groups of the first kind: one per character, a short one only at a
    // segment's start.
    void groups() {
        const int32_t K = main->info.keyChars;
        HvkPieceWord pw{word->ex.text, word->ex.alts, word->ex.set_mark};
        for (const Seg& g : segs) {
            if (g.wc) continue;
            for (int32_t i = 0; i < g.chars && status->retcode == 0; ++i) {
                // With K = 3 a segment of 5 characters gives groups at 0, 1 and 2 and stops at 3,
                // where two characters are left. A segment of 2 characters gives one short group
                // at 0, so that it is represented at all.
                int32_t take = g.chars - i < K ? g.chars - i : K;
                if (take < K && i > 0) break;
                HvkWordPiece p = {};
                p.kind = 'N';
                p.text = word->ex.text + (g.text_off + i) * cw;
                p.len = take * cw;
                hvk_PieceKeySetOpen(&pw, &p, g.text_off + i, main, 'A', status, 0);
                if (status->retcode != 0) return;
                HvkFuzzyPieceInfo in = {};
                in.span_start = g.start + i;
                in.span_end = g.start + i + take;
                in.text_offset = g.text_off + i;
                // The value -1 in cand_kind marks a group of the first kind for the rest of the
                // code; with anchor -1 it can be no one's partner.
                in.anchor = -1;
                in.cand_kind = -1;
                pieces.push_back(p);
                info.push_back(in);
                // Counts the units a perfect match consists of; sweepNext compares the number of
                // chained pieces with it before it grants 100.
                ++U;
            }
        }
    }

    void shortLookup(const uint8_t* xtext, int32_t start, int32_t chars, uint8_t kind, int32_t anchor) {
        HvkFuzzyCand t = {};
        t.dropped = 'N';
        t.kind = kind;
        t.match_end = static_cast<int16_t>(chars);
        t.span_start = static_cast<int16_t>(start);
        t.span_end = static_cast<int16_t>(start + chars);
        // Scores are 100 per matched character, so a short text found whole gets the full score
        // for its span.
        t.score = static_cast<int16_t>(100 * chars);
        t.word_len = static_cast<int16_t>(chars);
        t.anchor = anchor;
        hvk_FuzzyShortLookup(xtext, chars * xpart->info.cellSize, xpart, &cands, &t, word->ex.set_mark,
                             status);
    }

    // The X-index candidates of every word-class segment.
    void candidates() {
        // Without a vocabulary index word-class segments add only their length.
        if (xpart == nullptr || xpart->info.fixedRecords <= 0 || xpart->info.keyChars < 1) return;
        const int32_t K = xpart->info.keyChars;
        const int32_t xw = xpart->info.cellSize;
        const int32_t P = word->precision;
        int32_t lastWc = -1;
        for (size_t i = 0; i < segs.size(); ++i)
            if (segs[i].wc) lastWc = static_cast<int32_t>(i);
        bool firstWc = true;
        // Running number of the groups of all word-class segments. It serves as the anchor of a
        // segment that may be split, which gives the halves a common mark.
        int32_t groupBase = 0;
        std::vector<uint8_t> xtext;
        std::vector<HvkFuzzyGroupKey> keys;
        for (size_t si = 0; si < segs.size() && status->retcode == 0; ++si) {
            const Seg& g = segs[si];
            if (!g.wc) continue;
            // A word-class segment is one unit, however many characters it has.
            ++U;
            // The keys below point into this buffer, so it must not be resized until
            // hvk_FuzzyLoopX is done with them; the next segment clears and rebuilds them.
            xtext.resize(static_cast<size_t>(g.chars) * 3 + 6);
            hvk_PieceKeyText(word->ex.text + g.text_off * cw, g.chars * cw, cw, xw, xtext.data());
            const int32_t before = cands.count;
            if (g.chars < K) {
                shortLookup(xtext.data(), g.start, g.chars, 0, -1);
                groupBase += 1;
                firstWc = false;
                continue;
            }
            // Overlapping groups, each one character further: 7 characters with K = 3 give 5
            // groups.
            const int32_t n = g.chars - K + 1;
            keys.clear();
            for (int32_t k = 0; k < n; ++k)
                keys.push_back(HvkFuzzyGroupKey{xtext.data() + k * xw, static_cast<int16_t>(g.start + k),
                                                static_cast<int16_t>(g.start + k + K),
                                                static_cast<int16_t>(K)});
            // Only the first word-class segment may be found as two words, and only when
            // word->first allows it; the other segments keep anchor -1 and form no pairs.
            const bool split = word->first != 'N' && firstWc;
            const int32_t anchor = split && n > 1 ? groupBase : -1;
            HvkFuzzyLimits lim = {anchor, 0, static_cast<int32_t>(si) == lastWc ? g.chars : 4, 0, 1};
            hvk_FuzzyLoopX(hvk_FuzzySegmentThreshold(P, g.chars, L), keys.data(), n, xpart, &lim, &cands,
                           status);
            // A segment found only as two vocabulary words: the head or tail
            // shorter than one group is looked up as a word of its own.
            if (split && K >= 2 && g.chars >= 2 * K - 2 && cands.count > before) {
                // The lookups below append to the same list, so the loop stops at the count it
                // started with and does not examine its own additions.
                const int32_t upto = cands.count;
                bool head = false, tail = false;
                for (int32_t c = before; c < upto && status->retcode == 0; ++c) {
                    // Copied, not referenced: a lookup in this loop may grow the list and move its
                    // entries.
                    const HvkFuzzyCand x = cands.cand[c];
                    // With K = 3 and a segment of 7 characters at 0, a candidate starting at 2
                    // with nothing before it in its word leaves characters 0 and 1, which are
                    // looked up as a head of kind 1. One ending at 5 with nothing behind it leaves
                    // 5 and 6 as a tail. Each half is looked up once at most.
                    if (!head && x.span_start == g.start + K - 1 && x.before == 0) {
                        shortLookup(xtext.data(), g.start, K - 1, 1, anchor);
                        head = true;
                    }
                    if (!tail && x.span_end == g.start + g.chars - (K - 1) && x.after == 0 &&
                        status->retcode == 0) {
                        shortLookup(xtext.data() + (g.chars - K + 1) * xw, g.start + g.chars - K + 1, K - 1,
                                    2, anchor);
                        tail = true;
                    }
                }
            }
            groupBase += n;
            firstWc = false;
        }
    }

    // Candidates into pieces: one per span and kind, the whole word apart.
    void gather() {
        if (cands.count <= 0) return;
        cands.count = hvk_FuzzyCandDropCovered(cands.cand, cands.count);
        // Must run before the sort by span, because it reads the key records in runs and needs
        // ascending entry numbers.
        hvk_FuzzyCandKeys(&cands, main, status);
        if (status->retcode != 0) return;
        hvk_FuzzyCandSortBySpan(cands.cand, cands.count);
        const size_t firstCand = pieces.size();
        std::vector<std::pair<int32_t, int32_t>> runs;  // first candidate, count
        for (int32_t i = 0; i < cands.count;) {
            const HvkFuzzyCand& c = cands.cand[i];
            int32_t j = i + 1;
            int32_t anchor = c.anchor;
            while (j < cands.count && cands.cand[j].span_start == c.span_start &&
                   cands.cand[j].span_end == c.span_end && cands.cand[j].kind == c.kind) {
                // Candidates of one span become one piece with one anchor. The highest is taken,
                // so a candidate that may pair outweighs those with -1.
                if (cands.cand[j].anchor > anchor) anchor = cands.cand[j].anchor;
                ++j;
            }
            if (c.kind == 0 && c.span_start == 0 && c.span_end == L) {
                hvk_FuzzyCandReadersOpen(&whole, &cands.cand[i], j - i, main, status);
                // Set before the status is checked, so that closeAll also closes a piece whose
                // opening failed.
                builtWhole = true;
                if (status->retcode != 0) return;
            } else {
                HvkWordPiece p = {};
                p.kind = 'Y';
                HvkFuzzyPieceInfo in = {};
                in.span_start = c.span_start;
                in.span_end = c.span_end;
                in.anchor = anchor;
                in.cand_kind = static_cast<int8_t>(c.kind);
                // The piece is still empty. Its readers are opened once all spans are known and
                // linked, so a half without a partner costs no list access.
                pieces.push_back(p);
                info.push_back(in);
                runs.emplace_back(i, j - i);
            }
            i = j;
        }
        // Taken after the last push_back, which could have moved the array. Partner indexes are
        // relative to this first candidate.
        HvkFuzzyPieceInfo* ci = info.data() + firstCand;
        const int32_t nc = static_cast<int32_t>(info.size() - firstCand);
        linkPartners(ci, nc);
        for (int32_t k = 0; k < nc && status->retcode == 0; ++k) {
            // A head or tail word without its other half stands for nothing.
            if ((ci[k].cand_kind == 1 || ci[k].cand_kind == 2) && ci[k].partner_first < 0) continue;
            hvk_FuzzyCandReadersOpen(&pieces[firstCand + static_cast<size_t>(k)],
                                     &cands.cand[runs[static_cast<size_t>(k)].first],
                                     runs[static_cast<size_t>(k)].second, main, status);
        }
    }
};

// ---- the kept pieces and the stop-word coverage ---------------------------------------

bool keep(Builder& b, HvkFuzzyPieces* out) {
    memset(out, 0, sizeof *out);
    const size_t n = b.pieces.size();
    // One element more than needed, so that a word without pieces does not ask for zero bytes.
    auto* all = static_cast<HvkWordPiece*>(hvk_SearchAlloc(sizeof(HvkWordPiece) * (n + 1)));
    auto* allInfo = static_cast<HvkFuzzyPieceInfo*>(hvk_SearchAlloc(sizeof(HvkFuzzyPieceInfo) * (n + 1)));
    auto* kept = static_cast<HvkWordPiece*>(hvk_SearchAlloc(sizeof(HvkWordPiece) * (n + 1)));
    auto* info = static_cast<HvkFuzzyPieceInfo*>(hvk_SearchAlloc(sizeof(HvkFuzzyPieceInfo) * (n + 1)));
    auto* index = static_cast<int32_t*>(hvk_SearchAlloc(sizeof(int32_t) * (n + 1)));
    auto* stop = static_cast<uint8_t*>(hvk_SearchCalloc(static_cast<size_t>(b.L) + 1, 1));
    if (all == nullptr || allInfo == nullptr || kept == nullptr || info == nullptr || index == nullptr ||
        stop == nullptr) {
        hvk_SearchFree(all);
        hvk_SearchFree(allInfo);
        hvk_SearchFree(kept);
        hvk_SearchFree(info);
        hvk_SearchFree(index);
        hvk_SearchFree(stop);
        hvk_FailFirstCodes(b.status, HVK_RC_MEMORY, 559);
        return false;  // the pieces stay with the builder
    }
    if (n > 0) {
        memcpy(all, b.pieces.data(), sizeof(HvkWordPiece) * n);
        memcpy(allInfo, b.info.data(), sizeof(HvkFuzzyPieceInfo) * n);
    }
    // The bytes have moved to out, which owns the cursors from here on. Emptying the builder keeps
    // a later closeAll from closing them a second time.
    b.pieces.clear();
    b.info.clear();
    out->all = all;
    out->all_info = allInfo;
    out->all_count = static_cast<int32_t>(n);
    out->kept = kept;
    out->info = info;
    out->kept_index = index;
    out->stop_chars = stop;
    out->L = b.L;
    out->U = b.U;
    out->whole = b.whole;
    // built_whole says that the piece must be closed, has_whole that it can still give hits;
    // has_whole is cleared when the reader runs out, built_whole stays.
    out->built_whole = b.builtWhole ? 1 : 0;
    out->has_whole = b.builtWhole && b.whole.cur.kept > 0 ? 1 : 0;
    b.builtWhole = false;
    bool dropped = false;
    // Range of the word spanned by pieces that lost no key to the stop words. It starts inverted,
    // so from < to fails when there is no such piece, and then no stop-word coverage is granted.
    int32_t from = b.L, to = 0;
    for (size_t i = 0; i < n; ++i) {
        const HvkKeySetCursor& c = out->all[i].cur;
        const HvkFuzzyPieceInfo& in = out->all_info[i];
        if (c.longestDropped > 0 || c.allStopWords) dropped = true;
        // A piece of nothing but stop words has no list to read. It stays in all, where it is
        // closed, and is left out of kept.
        if (c.allStopWords) continue;
        if (c.longestDropped == 0) {
            if (in.span_start < from) from = in.span_start;
            if (in.span_end > to) to = in.span_end;
        }
        out->kept[out->kept_count] = out->all[i];
        out->info[out->kept_count] = in;
        out->kept_index[out->kept_count++] = static_cast<int32_t>(i);
    }
    out->cover_from = 0;
    out->cover_to = b.L;
    out->misses = hvk_FuzzyAllowedMisses(b.L, b.word->precision);
    if (dropped && from < to) {
        // Stop words at the word's edges count as covered; chains may begin
        // behind those at its start.
        out->misses += from;
        // With a word of 10 characters and remaining pieces from 3 to 8, 100 * (10 + 3 - 8) = 500
        // is granted for the edges. Coverage is then counted from 3 to 8 only, and chains may
        // start up to 3 characters later.
        out->stop_cov = 100 * (b.L + from - to);
        out->cover_from = from;
        out->cover_to = to;
        // Stop words inside the range are marked per character, because they count only where a
        // chain or a document spans them.
        for (size_t i = 0; i < n; ++i)
            if (out->all[i].cur.allStopWords)
                for (int32_t c = out->all_info[i].span_start; c < out->all_info[i].span_end; ++c)
                    if (c >= from && c < to) out->stop_chars[c] = 1;
    }
    // Dropping pieces shifted the indexes and may have removed partners, so the links made in
    // gather no longer hold and are built anew.
    linkPartners(out->info, out->kept_count);
    return true;
}

// ---- the next-hit operation -----------------------------------------------------------

void release(HvkWordResult* w, HvkStatus* status) {
    auto* s = static_cast<HvkFuzzyState*>(w->state);
    if (s != nullptr) {
        for (int32_t i = 0; s->begin != nullptr && i < s->p.kept_count; ++i)
            if (s->has_begin[i]) hvk_PiecesClose(&s->begin[i], 1, status);
        hvk_SearchFree(s->begin);
        hvk_SearchFree(s->has_begin);
        hvk_SearchFree(s->coverage);
        hvk_SearchFree(s->sweep);
        hvk_FuzzyPiecesFree(&s->p, status);
        hvk_SearchFree(s);
        w->state = nullptr;
    }
    hvk_EndOfHits(w);
}

bool below(int32_t d1, int32_t p1, int32_t d2, int32_t p2) { return d1 != d2 ? d1 < d2 : p1 < p2; }

int32_t wholeSimilarity(const HvkFuzzyPieces& p, const HvkListReader& r) {
    // mark is 100 per matched character: 500 on a word of 6 characters gives 83. A full score on a
    // key longer than the word, or on a word of several units, is held at 99, which leaves 100 to
    // exact matches.
    int32_t sim = p.L > 0 ? r.mark / p.L : 0;
    if (sim > 100) sim = 100;
    if (sim == 100 && !(p.U == 1 && r.keyLength == p.L)) sim = 99;
    return sim;
}

// 100 per character covered by the pieces standing on d (a linked piece
// only beside a partner), plus the stop-word characters.
bool coverageEnough(HvkFuzzyState* s, int32_t d) {
    HvkFuzzyPieces& p = s->p;
    int32_t* cov = s->coverage;
    // Characters are marked rather than added up, so overlapping groups count once. This looks at
    // documents only, without reading a position, and spares the sweep of documents that cannot
    // reach the precision.
    memset(cov, 0, sizeof(int32_t) * static_cast<size_t>(p.L));
    for (int32_t i = 0; i < p.kept_count; ++i) {
        const HvkFuzzyPieceInfo& in = p.info[i];
        if (in.gone == 'Y' || p.kept[i].cur.doc != d) continue;
        if (linked(in)) {
            bool partner = false;
            forPartners(p.info, i, [&](int32_t j) {
                if (p.info[j].gone != 'Y' && p.kept[j].cur.doc == d) partner = true;
            });
            if (!partner) continue;
        }
        for (int32_t c = in.span_start; c < in.span_end && c < p.L; ++c) cov[c] = 100;
    }
    int32_t sum = p.stop_cov;
    for (int32_t c = p.cover_from; c < p.cover_to; ++c) sum += cov[c] != 0 || p.stop_chars[c] ? 100 : 0;
    // With 10 characters and precision 70, needed is 700, so seven covered characters are enough.
    return sum >= s->needed;
}

// The first document not below D that a chain may find a hit in; -1 when
// none is left.
int32_t findDoc(HvkFuzzyState* s, HvkOpenPart* part, int32_t D, HvkStatus* status) {
    HvkFuzzyPieces& p = s->p;
    for (;;) {
        // The first pass moves the unlinked pieces, the second the linked ones, which need a
        // partner's document to aim at.
        for (int pass = 0; pass < 2; ++pass)
            for (int32_t i = 0; i < p.kept_count; ++i) {
                HvkFuzzyPieceInfo& in = p.info[i];
                if (in.gone == 'Y' || linked(in) != (pass == 1)) continue;
                int32_t t = D;
                if (pass == 1) {
                    // A linked piece waits for its partners.
                    int32_t low = HVK_DOC_END;
                    forPartners(p.info, i, [&](int32_t j) {
                        if (p.info[j].gone != 'Y' && p.kept[j].cur.doc < low) low = p.kept[j].cur.doc;
                    });
                    if (low == HVK_DOC_END) {
                        in.gone = 'Y';
                        continue;
                    }
                    // No document before the lowest partner's can hold both halves, so the list is
                    // not read in between.
                    if (low > t) t = low;
                }
                HvkKeySetCursor* c = &p.kept[i].cur;
                if (c->doc < t) hvk_KeySetNextDoc(c, t, part, status);
                if (status->retcode != 0) return -1;
                if (c->docEnd == 'Y') in.gone = 'Y';
            }
        int32_t d1 = HVK_DOC_END, d2 = HVK_DOC_END;
        for (int32_t i = 0; i < p.kept_count; ++i) {
            if (p.info[i].gone == 'Y') continue;
            int32_t d = p.kept[i].cur.doc;
            // d1 is the lowest document of the pieces that may begin a chain, d2 that of the rest.
            // Without any head piece left no document can have a hit.
            int32_t& m = p.info[i].span_start <= p.misses ? d1 : d2;
            if (d < m) m = d;
        }
        if (d1 == HVK_DOC_END) return -1;
        if (d2 < d1) {
            // The head pieces stand further on, for example on 40 while others stand on 12. The
            // round is repeated from 40 so that the coverage test sees the others moved up to it.
            D = d1;
            continue;
        }
        if (!coverageEnough(s, d1)) {
            D = d1 + 1;
            continue;
        }
        return d1;
    }
}

void sortSweep(HvkFuzzyState* s) {
    const HvkFuzzyPieces& p = s->p;
    // Equal positions are ordered by place in the word, so the earlier part of the word is offered
    // first as the start of a chain.
    auto less = [&](int32_t a, int32_t b) {
        const int32_t pa = p.kept[a].cur.pos, pb = p.kept[b].cur.pos;
        return pa != pb ? pa < pb : p.info[a].span_start < p.info[b].span_start;
    };
    for (int32_t i = 1; i < s->sweep_count; ++i) {
        int32_t v = s->sweep[i];
        int32_t j = i;
        while (j > 0 && less(v, s->sweep[j - 1])) {
            s->sweep[j] = s->sweep[j - 1];
            --j;
        }
        s->sweep[j] = v;
    }
}

bool startSweep(HvkFuzzyState* s, HvkOpenPart* part, int32_t d, HvkStatus* status) {
    HvkFuzzyPieces& p = s->p;
    s->sweep_count = 0;
    for (int32_t i = 0; i < p.kept_count; ++i) {
        HvkFuzzyPieceInfo& in = p.info[i];
        // Cleared for the pieces skipped below as well, since the partner tests of sweepNext would
        // otherwise take a leftover flag for a piece of this document.
        in.in_sweep = 0;
        if (in.gone == 'Y' || p.kept[i].cur.doc != d) continue;
        hvk_KeySetFirstPos(&p.kept[i].cur, 1, part, status);
        if (status->retcode != 0) return false;
        if (p.kept[i].cur.posEnd == 'Y') continue;
        in.used = 'N';
        in.in_sweep = 1;
        s->sweep[s->sweep_count++] = i;
    }
    sortSweep(s);
    return true;
}

HvkFuzzyLink linkOf(const HvkFuzzyPieces& p, int32_t i) {
    const HvkKeySetCursor& c = p.kept[i].cur;
    const HvkListReader& r = c.readers[c.current];
    HvkFuzzyLink l = {};
    l.pos = c.pos;
    l.start = p.info[i].span_start;
    l.key_len = r.keyLength;
    l.mark = r.mark;
    if (p.info[i].cand_kind >= 0) {
        // These two slots were filled in hvk_FuzzyCandReadersOpen with the characters of the
        // vocabulary word before and behind the match; groups of the first kind use the position
        // weights instead.
        l.before = r.creator[0];
        l.after = r.creator[1];
        l.word_class = 1;
    } else {
        l.weights = r.posWeight;
    }
    return l;
}

// Whether piece j may follow piece i in a chain.
bool mayFollow(const HvkFuzzyPieces& p, int32_t i, int32_t j) {
    const HvkFuzzyPieceInfo& a = p.info[i];
    const HvkFuzzyPieceInfo& b = p.info[j];
    switch (a.cand_kind) {
        case -1:
            // Groups overlap by design, so the next one need only start no earlier than this one.
            return b.cand_kind != 2 && b.span_start >= a.span_start;
        case 0:
            // A complete candidate may be followed by the tail it pairs with, or by a piece
            // starting at or behind its end; a tail of another pair is refused.
            return (b.cand_kind == 2 && linked(b) && partnerOf(b, a)) ||
                   (b.cand_kind != 2 && b.span_start >= a.span_end);
        case 1:
            // A head can be followed by nothing but its tail, close behind: with a head of 2
            // characters the tail may stand up to 5 positions further.
            return b.cand_kind == 2 && partnerOf(a, b) &&
                   p.kept[j].cur.pos - p.kept[i].cur.pos <= a.span_end - a.span_start + kGroupSlack;
        default:
            return b.cand_kind != 2 && b.span_start >= a.span_end;
    }
}

int32_t stopBetween(const HvkFuzzyPieces& p, int32_t i, int32_t j) {
    int32_t g = 0;
    // Counts the stop-word characters the chain jumps over; with piece i ending at 4, piece j
    // starting at 7 and 4 and 5 marked, the result is 2.
    for (int32_t c = p.info[i].span_end; c < p.info[j].span_start && c < p.L; ++c) g += p.stop_chars[c];
    return g;
}

bool beginAllows(HvkFuzzyState* s, HvkOpenPart* part, int32_t i, HvkStatus* status) {
    // Only head groups of a word bound to the start of a text have a begin set; all other pieces
    // may start anywhere.
    if (s->begin == nullptr || !s->has_begin[i]) return true;
    const HvkKeySetCursor& c = s->p.kept[i].cur;
    return hvk_KeySetStandsAt(&s->begin[i].cur, c.doc, c.pos, part, status);
}

// The next chain hit of the current document; false when the document has
// none left (or on a failure).
bool sweepNext(HvkFuzzyState* s, HvkOpenPart* part, HvkFuzzyHit* hit, HvkStatus* status) {
    HvkFuzzyPieces& p = s->p;
    for (;;) {
        // Every piece to its next usable position.
        int32_t n = 0;
        for (int32_t k = 0; k < s->sweep_count; ++k) {
            const int32_t i = s->sweep[k];
            HvkFuzzyPieceInfo& in = p.info[i];
            HvkKeySetCursor* c = &p.kept[i].cur;
            int32_t t = s->sweep_pos;
            // A used piece has to leave its position. Since the first piece of each chain is
            // marked used, every round that forms a chain makes progress and the loop ends.
            if (in.used == 'Y' && c->pos + 1 > t) t = c->pos + 1;
            if (linked(in)) {
                int32_t low = HVK_ANY_POS;
                forPartners(p.info, i, [&](int32_t j) {
                    if (p.info[j].in_sweep && p.kept[j].cur.pos < low) low = p.kept[j].cur.pos;
                });
                if (low == HVK_ANY_POS) {
                    in.in_sweep = 0;
                    continue;
                }
                // Keeps a half near its partner. With the nearest tail at 50 and a longest key of
                // 2, a head before 45 is too far off; a tail has to stand behind the lowest
                // partner.
                int32_t bound = in.cand_kind == 1 ? low - c->longestKey - kGroupSlack : low + 1;
                if (bound > t) t = bound;
            }
            if (c->pos < t) {
                hvk_KeySetNextPos(c, t, part, status);
                if (status->retcode != 0) return false;
                in.used = 'N';
                if (c->posEnd == 'Y') {
                    in.in_sweep = 0;
                    continue;
                }
            }
            // Compacts the sweep in place; pieces that ran out of positions or partners drop out
            // for the rest of the document.
            s->sweep[n++] = i;
        }
        s->sweep_count = n;
        sortSweep(s);
        if (n == 0) return false;

        // The chain's first piece: a head piece that is no tail word. What
        // stands before it can join no later chain.
        auto head = [&](int32_t k) {
            const HvkFuzzyPieceInfo& in = p.info[s->sweep[k]];
            return in.span_start <= p.misses && in.cand_kind != 2;
        };
        int32_t a = -1, firstHead = -1;
        for (int32_t k = 0; k < n && a < 0; ++k) {
            if (!head(k)) continue;
            if (firstHead < 0) firstHead = k;
            if (beginAllows(s, part, s->sweep[k], status)) a = k;
            if (status->retcode != 0) return false;
        }
        // Pieces that ended have left the sweep, so no chain can start in the rest of this
        // document.
        if (firstHead < 0) return false;
        if (a < 0) {
            // No head piece may start here: each moves on, and what stands
            // before the first of them.
            for (int32_t k = 0; k < n; ++k)
                if (k <= firstHead || head(k)) p.info[s->sweep[k]].used = 'Y';
            continue;
        }
        for (int32_t k = 0; k < a; ++k) p.info[s->sweep[k]].used = 'Y';

        const int32_t first = s->sweep[a];
        p.info[first].used = 'Y';
        HvkFuzzyLink prev = linkOf(p, first);
        int32_t prevIdx = first;
        int32_t cost = 0;
        int32_t cov = prev.mark;
        int32_t taken = 1;
        bool bound = false;
        // The sweep is in position order, so one pass extends the chain. A piece that does not fit
        // is passed over and stays available; a refusal by hvk_FuzzyLinkAdd ends the chain.
        for (int32_t k = a + 1; k < n; ++k) {
            const int32_t j = s->sweep[k];
            if (p.kept[j].cur.pos <= prev.pos || !mayFollow(p, prevIdx, j)) continue;
            HvkFuzzyLink next = linkOf(p, j);
            int tight = 0;
            if (hvk_FuzzyLinkAdd(&prev, &next, stopBetween(p, prevIdx, j), &cost, &cov, &tight)) break;
            if (tight) bound = true;
            // Once a link was tight, that piece and the later ones stay unused and keep their
            // positions, so that a following chain can take them too.
            p.info[j].used = bound ? 'N' : 'Y';
            prev = next;
            prevIdx = j;
            ++taken;
        }
        const int32_t C = cov + p.stop_cov;
        if (C < s->needed) {
            // Not even every present piece at its best could reach it.
            int32_t most = p.stop_cov;
            // Pieces only drop out during a sweep, so if the best keys of all that remain, plus
            // the stop words, stay below needed, the document is given up. Otherwise only this
            // chain is dropped.
            for (int32_t k = 0; k < n; ++k) most += p.kept[s->sweep[k]].cur.highMark;
            for (int32_t c = p.cover_from; c < p.cover_to; ++c) most += 100 * p.stop_chars[c];
            if (most < s->needed) return false;
            continue;
        }
        int32_t sim = hvk_FuzzyChainSimilarity(cost, C, p.L);
        if (sim > 100) sim = 100;
        if (sim < s->precision) continue;
        const int32_t firstPos = p.kept[first].cur.pos;
        hit->doc = s->doc;
        hit->pos = firstPos;
        // From the first piece to the end of the last key: pieces at 10 and 14 with a last key of
        // 3 give a length of 7.
        hit->len = prev.pos - firstPos + prev.key_len;
        // 100 is kept for a place of the word's own length in which all its units were chained.
        if (sim == 100 && !(hit->len == p.L && taken == p.U)) sim = 99;
        hit->sim = sim;
        return true;
    }
}

// The next chain hit at or after the target (doc < 0: none).
bool nextChainHit(HvkFuzzyState* s, HvkOpenPart* part, int32_t tD, int32_t tQ, HvkFuzzyHit* hit,
                  HvkStatus* status) {
    if (s->pieces_done) return false;
    if (s->in_doc && tD > s->doc) s->in_doc = 0;
    // Within the same document the target only raises the lower limit; the pieces move up in the
    // next round of sweepNext.
    if (s->in_doc && tD == s->doc && tQ > s->sweep_pos) s->sweep_pos = tQ;
    int32_t D = s->next_doc;
    if (tD > D) D = tD;
    for (;;) {
        if (!s->in_doc) {
            int32_t d = findDoc(s, part, D, status);
            if (d < 0) {
                s->pieces_done = 1;
                return false;
            }
            if (!startSweep(s, part, d, status)) return false;
            s->doc = d;
            s->next_doc = d + 1;
            // The target position applies only in the target document. A later document is swept
            // from its first position.
            s->sweep_pos = d == tD && tQ > 1 ? tQ : 1;
            s->in_doc = 1;
        }
        if (sweepNext(s, part, hit, status)) return true;
        if (status->retcode != 0) return false;
        s->in_doc = 0;
        D = s->next_doc;
    }
}

bool deliverable(const HvkFuzzyState* s, const HvkFuzzyHit& h) {
    // In one document a hit must be better than the last one or reach further. After a hit at 10
    // with length 7 and similarity 90, one at 12 with length 5 and similarity 80 ends at 17 too
    // and is dropped; with length 6 it is delivered.
    if (!s->has_last) return true;
    const HvkFuzzyHit& l = s->last;
    return h.doc != l.doc || h.sim > l.sim || h.pos + h.len > l.pos + l.len;
}

// The next hit of the word at or after the target (doc < 0: the next one).
bool nextHit(HvkFuzzyState* s, HvkOpenPart* part, int32_t tD, int32_t tQ, HvkFuzzyHit* out,
             HvkStatus* status) {
    for (;;) {
        // The chain stream is read one hit ahead and the hit is kept over calls, since a
        // whole-word hit found before it goes out first.
        if (!s->has_pending && nextChainHit(s, part, tD, tQ, &s->pending, status)) s->has_pending = 1;
        if (status->retcode != 0) return false;
        HvkFuzzyHit h;
        const int32_t limD = s->has_pending ? s->pending.doc : HVK_DOC_END;
        const int32_t limP = s->has_pending ? s->pending.pos : HVK_ANY_POS;
        // The pending hit is the exclusive limit, so at the same place the chain hit comes first
        // and the whole-word hit then has to pass deliverable.
        if (!hvk_FuzzyWholeWordHit(s, part, tD, tQ, limD, limP, &h, status)) {
            if (status->retcode != 0 || !s->has_pending) return false;
            h = s->pending;
            s->has_pending = 0;
        }
        // A pending hit may date from a call with an earlier target; it is dropped here and the
        // loop fetches the next one.
        if (tD >= 0 && below(h.doc, h.pos, tD, tQ)) continue;
        if (!deliverable(s, h)) continue;
        s->last = h;
        s->has_last = 1;
        *out = h;
        return true;
    }
}

}  // namespace

// ---- interfaces -------------------------------------------------------------------------

void hvk_FuzzyPiecesFree(HvkFuzzyPieces* p, HvkStatus* status) {
    for (int32_t i = 0; p->kept != nullptr && p->all != nullptr && i < p->kept_count; ++i)
        p->all[p->kept_index[i]] = p->kept[i];
    if (p->all != nullptr) hvk_PiecesClose(p->all, p->all_count, status);
    if (p->built_whole) hvk_PiecesClose(&p->whole, 1, status);
    hvk_SearchFree(p->all);
    hvk_SearchFree(p->all_info);
    hvk_SearchFree(p->kept);
    hvk_SearchFree(p->info);
    hvk_SearchFree(p->kept_index);
    hvk_SearchFree(p->stop_chars);
    memset(p, 0, sizeof *p);
}

void hvk_FuzzyCandKeys(HvkFuzzyCandList* list, HvkOpenPart* main, HvkStatus* status) {
    const int32_t n = list->count;
    if (n <= 0) return;
    auto* buf = static_cast<HvkKeyRec*>(hvk_SearchAlloc(sizeof(HvkKeyRec) * kRunRecords));
    if (buf == nullptr) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 179);
        return;
    }
    HvkFuzzyCand* c = list->cand;
    int32_t next = -1;  // the record behind the last run
    for (int32_t i = 0; i < n;) {
        const int32_t first = c[i].entry;
        int32_t j = i + 1;
        while (j < n && c[j].entry - first < kRunRecords) ++j;
        // One run covers entries less than 292 apart from its first: with entries 10, 50, 301 and
        // 302 the first run ends at 301 and holds 292 records, and 302 starts the next. The
        // candidates must be in ascending entry order.
        const int32_t count = c[j - 1].entry - first + 1;
        // The entry numbers count the variable keys, whose records follow the fixed ones.
        const int32_t rec0 = main->info.fixedRecords + first;
        // A run that begins right behind the previous one passes -1 instead of a record number; in
        // the example above next is 302, so the second run does.
        hvk_KeyReadRun(&main->desc, buf, rec0 == next ? -1 : rec0, count, 1, status);
        if (status->retcode != 0) break;
        for (int32_t k = i; k < j; ++k) memcpy(c[k].keyrec, &buf[c[k].entry - first], sizeof c[k].keyrec);
        next = rec0 + count;
        i = j;
    }
    hvk_SearchFree(buf);
}

void hvk_FuzzyCandReadersOpen(HvkWordPiece* piece, const HvkFuzzyCand* cand, int32_t count, HvkOpenPart* main,
                              HvkStatus* status) {
    HvkKeySetCursor* c = &piece->cur;
    if (count <= 0) return;
    auto* all =
        static_cast<HvkListReader*>(hvk_SearchCalloc(static_cast<size_t>(count), sizeof(HvkListReader)));
    if (all == nullptr) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 184);
        return;
    }
    static_assert(sizeof(HvkKeyRec) == sizeof cand->keyrec, "candidate key record");
    for (int32_t i = 0; i < count; ++i) {
        HvkKeyRec rec;
        memcpy(&rec, cand[i].keyrec, sizeof rec);
        HvkListReader* r = &all[i];
        hvk_ListReaderInit(r, &rec, 0);
        r->keyLength = cand[i].word_len;
        // The reader carries the candidate's values along, so wholeSimilarity and linkOf can score
        // a position by the key that stands there.
        r->mark = cand[i].score;
        r->creator[0] = cand[i].before;
        // Characters of the vocabulary word behind the match: a word of 8 matched up to 6 leaves
        // 2.
        r->creator[1] = cand[i].word_len > cand[i].match_end ? cand[i].word_len - cand[i].match_end : 0;
    }
    // The array is given over to the cursor here and is not freed by this function afterwards.
    if (!hvk_KeySetAdoptReaders(c, all, count, 561, status)) return;
    if (c->kept > 0) hvk_KeySetOpen(c, main, nullptr, status);
}

int hvk_FuzzyWholeWordHit(HvkFuzzyState* s, HvkOpenPart* main, int32_t doc, int32_t pos, int32_t doc_limit,
                          int32_t pos_limit, HvkFuzzyHit* hit, HvkStatus* status) {
    if (!s->p.has_whole) return 0;
    HvkKeySetCursor* c = &s->p.whole.cur;
    // Without a target the seek asks for the first position of all and counts on a cursor that is
    // already further on to stay there.
    if (!hvk_KeySetSeek(c, doc < 0 ? 0 : doc, doc < 0 ? 1 : pos, main, status)) {
        s->p.has_whole = 0;
        return 0;
    }
    // The cursor is not moved on, so the same hit is offered again once the limit has passed it.
    if (!below(c->doc, c->pos, doc_limit, pos_limit)) return 0;
    const HvkListReader& r = c->readers[c->current];
    hit->doc = c->doc;
    hit->pos = c->pos;
    hit->len = r.keyLength;
    hit->sim = wholeSimilarity(s->p, r);
    // Steps past the hit before returning it. When nothing follows, only has_whole is cleared; the
    // hit read above is still delivered.
    if (!hvk_KeySetSeek(c, c->doc, c->pos + 1, main, status)) s->p.has_whole = 0;
    return status->retcode == 0 ? 1 : 0;
}

void hvk_FuzzyMixNext(HvkWordResult* w, HvkOpenPart* main, void*, HvkResultOut*, int32_t D, int32_t Q,
                      HvkStatus* status) {
    auto* s = static_cast<HvkFuzzyState*>(w->state);
    if (s == nullptr || D == HVK_DOC_END) {
        release(w, status);
        return;
    }
    // The current hit already satisfies the target, so the call changes nothing.
    if (D >= 0 && w->cur_doc >= 0 && !below(w->cur_doc, w->cur_pos, D, Q)) return;
    HvkFuzzyHit h;
    if (!nextHit(s, main, D < 0 ? -1 : D, Q, &h, status)) {
        release(w, status);
        return;
    }
    w->cur_doc = h.doc;
    // nextHit has advanced the streams already; the position is copied to the result, which is all
    // the caller reads.
    w->cur_pos = h.pos;
    w->cur_val = HvkHitValues{static_cast<uint16_t>(h.len), static_cast<uint8_t>(h.sim), 0, {}};
    w->resume_doc = h.doc;
    w->resume_pos = h.pos;
}

void hvk_FuzzyMixStart(const HvkSearchWord* word, HvkFuzzyPieces* pieces, HvkOpenPart* main, HvkWordResult* w,
                       HvkStatus* status) {
    auto* s = static_cast<HvkFuzzyState*>(hvk_SearchCalloc(1, sizeof(HvkFuzzyState)));
    if (s == nullptr) {
        hvk_FuzzyPiecesFree(pieces, status);
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 181);
        return;
    }
    s->p = *pieces;
    // The state owns the pieces now. Zeroing the caller's struct leaves one owner, and from the
    // next line on release can find and free everything.
    memset(pieces, 0, sizeof *pieces);
    w->state = s;
    HvkFuzzyPieces& p = s->p;
    s->precision = word->precision;
    // Scaled like the marks, 100 per character, so coverage can be compared without dividing.
    s->needed = p.L * word->precision;
    s->coverage = static_cast<int32_t*>(hvk_SearchCalloc(static_cast<size_t>(p.L) + 1, sizeof(int32_t)));
    if (s->coverage == nullptr) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 177);
        release(w, status);
        return;
    }
    s->sweep =
        static_cast<int32_t*>(hvk_SearchCalloc(static_cast<size_t>(p.kept_count) + 1, sizeof(int32_t)));
    if (s->sweep == nullptr) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 176);
        release(w, status);
        return;
    }
    // Puts the whole-word reader on its first hit; if it has none, has_whole is cleared and only
    // chains are tried.
    if (p.has_whole && !hvk_KeySetSeek(&p.whole.cur, 0, 1, main, status)) p.has_whole = 0;
    if (status->retcode != 0) {
        release(w, status);
        return;
    }
    bool firstKind = false;
    for (int32_t i = 0; i < p.kept_count; ++i) {
        HvkFuzzyPieceInfo& in = p.info[i];
        in.used = 'N';
        // Pieces without readers, such as halves without a partner, start out as gone and are
        // ignored by findDoc.
        in.gone = p.kept[i].cur.kept > 0 && p.kept[i].cur.docEnd != 'Y' ? 'N' : 'Y';
        if (in.cand_kind < 0) firstKind = true;
    }
    s->pieces_done = p.kept_count == 0;
    const HvkExactWord* ex = &word->ex;
    if (ex->start_option == 'S' && firstKind) {
        s->begin = static_cast<HvkWordPiece*>(
            hvk_SearchCalloc(static_cast<size_t>(p.kept_count), sizeof(HvkWordPiece)));
        s->has_begin = static_cast<uint8_t*>(hvk_SearchCalloc(static_cast<size_t>(p.kept_count), 1));
        if (s->begin == nullptr || s->has_begin == nullptr) {
            hvk_FailFirstCodes(status, HVK_RC_MEMORY, 178);
            release(w, status);
            return;
        }
        for (int32_t i = 0; i < p.kept_count; ++i) {
            const HvkFuzzyPieceInfo& in = p.info[i];
            // Only a head group can start a chain.
            if (in.cand_kind >= 0 || in.span_start > p.misses) continue;
            HvkWordPiece& b = s->begin[i];
            if (!hvk_StartKeySetOpen(ex, in.text_offset, main, &b, status)) continue;
            s->has_begin[i] = 1;
            if (status->retcode != 0) {
                release(w, status);
                return;
            }
            if (b.cur.count == 0) b.cur.docEnd = 'Y';  // no begin-marker key: never a start
        }
    }
    // Installed last: a start that fails leaves the end-of-hits operation in place.
    w->next = &hvk_FuzzyMixNext;
    w->end_flag = 'N';
    w->cur_doc = -1;
    w->resume_doc = -1;
    w->resume_pos = 0;
    w->part = main;
    w->arg2 = nullptr;
}

int32_t hvk_FuzzyDocCount(const HvkWordResult* w) {
    const auto* s = static_cast<const HvkFuzzyState*>(w->state);
    if (w->next != &hvk_FuzzyMixNext || s == nullptr) return 0;
    // Groups missing from the part, and halves of split words without their
    // partner, have no readers; they never stand anywhere and do not count.
    std::vector<HvkWordPiece> found;
    for (int32_t i = 0; i < s->p.kept_count; ++i)
        if (s->p.kept[i].cur.kept > 0) found.push_back(s->p.kept[i]);
    if (!found.empty()) return hvk_WordCountMax(found.data(), static_cast<int32_t>(found.size()));
    return s->p.has_whole ? hvk_WordCountMax(&s->p.whole, 1) : 0;
}

void hvk_FuzzyMix(const HvkSearchWord* word, HvkWordResult* w, HvkOpenPart* main, HvkOpenPart* xpart,
                  HvkResultOut* ctx, HvkStatus* status) {
    // Done first, so that each early return below leaves a result that simply has no hits.
    hvk_EndOfHits(w);
    Builder b(word, main, xpart, status);
    b.cw = main->info.cellSize;
    if (b.cw < 1 || main->info.keyChars < 1 || word->ex.len < b.cw || word->precision < 1) return;
    if (!b.segment() || b.L == 0) return;
    b.groups();
    if (status->retcode == 0) b.candidates();
    if (status->retcode == 0) b.gather();
    if (status->retcode != 0) {
        b.closeAll();
        return;
    }
    // Must be read before keep, which empties the builder and clears builtWhole.
    const bool anyPiece = !b.pieces.empty() || b.builtWhole;
    HvkFuzzyPieces p;
    if (!keep(b, &p)) {
        b.closeAll();
        return;
    }
    // Neither a piece to chain nor a whole-word reader is left. A word that had no pieces at all
    // stays without hits, while one whose pieces were all dropped goes on below.
    if (p.kept_count == 0 && !p.has_whole) {
        hvk_FuzzyPiecesFree(&p, status);
        // Only stop words: the word stands for every document.
        if (anyPiece && status->retcode == 0) {
            w->void_flag = 1;
            hvk_WholeDocOpen(w, main, ctx, status);
        }
        return;
    }
    hvk_FuzzyMixStart(word, &p, main, w, status);
}
