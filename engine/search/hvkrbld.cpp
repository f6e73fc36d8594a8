/* Result list building: the main loops (see hvkrbld.h). */
#include "hvkrbld.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "hvkarena.h"
#include "hvkdel.h"
#include "hvkdlrd.h"
#include "hvkfreq.h"
#include "hvkintr.h"
#include "hvkpcur.h"
#include "hvkpsbr.h"
#include "hvkrlist.h"
#include "hvkscope.h"
#include "hvkstatus.h"
#include "hvkwcur.h"
#include "hvkwtab.h"

namespace {

constexpr int32_t kHitFirst = 64;
// Hits a document's collection takes between two interrupt tests.
constexpr int32_t kHitsPerTest = 1 << 16;
constexpr int32_t kReleasePos = 0x40000000;
constexpr int32_t kExactSums = (1 << 24) / 100;  // adding 100.0f this many times is exact

template <class T>
bool growTo(T** p, int32_t cap, int32_t ec, HvkStatus* st) {
    auto* grown = static_cast<T*>(hvk_SearchRealloc(*p, sizeof(T) * static_cast<size_t>(cap)));
    if (grown == nullptr) {
        hvk_FailFirst(st, HVK_RC_MEMORY, ec);
        return false;
    }
    *p = grown;
    return true;
}

// A word of writeMergedHits' tournament: where its next hit is, that hit,
// its length and its stamp among words at the same hit.
struct HvkMergeHead {
    const int32_t* at;
    int32_t pos;
    uint16_t len;
    int32_t stamp;
};

// Words a document's hits are merged from in their ordered array; more go
// through a tournament (writeMergedHits).
constexpr int32_t kMergeInPlace = 8;

// One build over one part: the state both loops share.
class Build {
public:
    Build(HvkWordResult* recs, int32_t wc, const HvkRankRequest* req, HvkOpNode* nodes, int32_t nc,
          const HvkBuildPart* part, HvkResultOut* out, int32_t* docnum, int32_t* occnum,
          const HvkSkipCallback* skip, HvkStatus* st, bool single)
        : m_recs(recs),
          m_wc(wc),
          m_req(req),
          m_nodes(nodes),
          m_nc(nc),
          m_part(part),
          m_out(out),
          m_docnum(docnum),
          m_occnum(occnum),
          m_skip(skip),
          m_interrupt(skip),
          m_st(st),
          m_single(single) {}
    ~Build() { cleanUp(); }

    void runGeneral();
    void runSingle();

private:
    bool singleCounted() const;
    void runSingleCounted();
    void runSingleCounts();
    uint8_t countedByDocs() const;
    void runCountedByDocs(bool all);
    void walkCountedByDocs(bool all);
    bool rankedByDocs();
    bool openTables();
    void runRankedByDocs();
    bool takeByDocs(int32_t doc, const int32_t* in);
    void whereNow(HvkDocWhere* where, int32_t* counts) const;
    bool scoredByCounts() const;
    void lastHit(const int32_t* in, const int32_t* last, int32_t* pos, int32_t* len) const;
    bool heapWants(int32_t doc, const int32_t* in);
    bool restFromWords(const HvkDocWhere* where, const int32_t* counts);
    bool wordsApart() const;
    void takeLater(float score);
    void keepLater(int32_t doc);
    void laterSlots(size_t n);
    void dropLater(int32_t doc);
    void finishLater();
    bool takeCounted(int32_t doc, int32_t hits);
    struct CountSum;
    CountSum countSum() const;
    void giveCounts(const CountSum& sum);
    bool setUp();
    bool positionsUnneeded() const;
    bool documentsOnly() const;
    bool firstHitSingle() const;
    void cleanUp();
    bool stands(const HvkWordResult& w) const;
    bool step(int32_t w, int32_t how);
    bool startWord(int32_t w);
    template <class Pred>
    bool stepFront(int32_t how, Pred pred);
    bool seekTo(HvkWordResult& w);
    bool hitRoom(int32_t more = 1);
    void countHit(const HvkResultEntry& h);
    bool collect(int32_t w) { return m_counting ? collectHit<true>(w) : collectHit<false>(w); }
    bool batchable() const;
    bool docBatchable() const;
    bool collectDoc(const int32_t* words, int32_t k);
    bool writeDocHits();
    bool writeMergedHits(int32_t live, int32_t at, bool states);
    struct RestSource;
    static bool headsAscend(const RestSource* src, int32_t live);
    bool countRest(int32_t w);
    template <bool kCounting>
    bool collectHit(int32_t w);
    bool resetSums();
    bool passOver();
    bool standingDecides(uint8_t op) const;
    bool passMiss();
    bool scopeAndKey(bool* passed);
    void take();
    void append(int32_t n);
    void freqWrite();
    bool seekPending();
    bool docDone();
    int32_t hitCheck(HvkWordResult& w);
    bool failed() const { return m_st->retcode != 0; }
    // Within one document's collection, the interrupt test every so many
    // hits; false when it ends the search.
    bool collectedDue() {
        if (m_nhits < m_nextTest) return true;
        m_nextTest = m_nhits + kHitsPerTest;
        return !m_interrupt.dueAfter(kHitsPerTest / HVK_HITS_PER_STEP, m_st);
    }

    HvkWordResult* m_recs;
    int32_t m_wc;
    const HvkRankRequest* m_req;
    HvkOpNode* m_nodes;
    int32_t m_nc;
    const HvkBuildPart* m_part;
    HvkResultOut* m_out;
    int32_t* m_docnum;
    int32_t* m_occnum;
    const HvkSkipCallback* m_skip;
    HvkInterrupt m_interrupt;
    HvkStatus* m_st;
    bool m_single;

    bool m_simple = false;
    uint8_t m_flags = 0;
    bool m_scoring = false;
    bool m_skipActive = false;
    bool m_freqOn = false;
    bool m_cursorOpen = false;
    bool m_nodesOpen = false;
    int32_t m_scopeAnswer = -1;
    bool m_ended = false;  // a limit or a failure ended the build
    // The result keeps no hit: hits are counted as the compaction would
    // keep them instead of stored (m_kept, m_lastKept).
    bool m_counting = false;
    // The result counts documents only: one hit of each word tells what a
    // document holds, and the word then moves past the document.
    bool m_firstOnly = false;
    // One entry a document that is its first hit: the single word's first
    // hit there (m_lastKept) is the entry.
    bool m_keepFirst = false;
    // Counting: after a word's first hit in a document the word counts the
    // rest of them in one pass (count_rest) instead of giving them one by
    // one.
    bool m_batch = false;
    // Collecting: every word standing in a document gives its hits there in
    // one pass (rest_pos) instead of one by one (collectDoc).
    bool m_docBatch = false;
    // An AND of every word whose documents are judged by who stands in
    // them alone: a document not every word stands in is passed by
    // passMiss.
    bool m_andSkip = false;
    int32_t m_kept = 0;
    HvkResultEntry m_lastKept{};
    HvkResultEntry m_counted{};
    HvkListReader m_curReader{};
    // Not cleared (it is 6 KB): the cursor's open copies the part's
    // descriptor into it where the part has a boundary list, and only such
    // a part's cursor reads it.
    HvkIndexDesc m_curDesc;
    HvkPostCursor m_cur{};
    HvkFreqReader m_freq{};
    HvkSearchVector<HvkEvalRec> m_ev;
    HvkSearchVector<int32_t> m_order;
    HvkSearchVector<int32_t> m_docs;  // per word: documents whose hits it gave
    // collectDoc: per word its positions in the document; the words that
    // still have one to give, in the order in which they give them.
    struct RestSource {
        const int32_t* at;
        const int32_t* end;
        uint16_t len;
        int32_t word;
    };
    std::vector<std::vector<int32_t>> m_restPos;
    HvkSearchVector<RestSource> m_rest;
    // writeMergedHits: each word's next hit and the tournament over them.
    HvkSearchVector<HvkMergeHead> m_heads;
    HvkSearchVector<int32_t> m_mergeTree;
    int32_t m_restLive = 0;
    int32_t m_restFirst = 0;               // the first hit record of collectDoc's hits
    int32_t m_lastPos = 0, m_lastLen = 0;  // the last of them
    // A ranked result whose documents' hits are read by nothing before the
    // ranking heap: a document the heap does not take needs no hit records
    // (m_hitsDeferred: the current one's are not written yet).
    bool m_deferHits = false;
    bool m_hitsDeferred = false;
    bool m_restFromWords = false;  // the sources of the deferred records: restFromWords
    // The walks by documents alone that read each word from its keys'
    // tables (m_tabled); rankedByDocs also asks, of a document the heap
    // takes, where the positions of each word lie (HVK_TABLE_KEYS records
    // a word, m_whereCount[w] of them).
    bool m_tabled = false;
    HvkSearchVector<HvkWordTables> m_tables;
    HvkSearchVector<HvkDocWhere> m_where;
    HvkSearchVector<int32_t> m_whereCount;
    // rankedByDocs with m_later: a document the heap takes has its hit
    // records written at the part's end, and only if the heap still holds
    // it then. Its range is made room for when it is taken, as its records
    // would take it; where its positions lie is kept in a slot (m_wc words'
    // records, as m_where holds them), the documents ascending.
    struct Later {
        int32_t doc;
        int32_t slot;
    };
    bool m_later = false;
    // rankedByDocs with scoredByCounts: the current document's score, when
    // heapWants had it from the counts (m_scoreKnown).
    bool m_scoreKnown = false;
    float m_scoreByCounts = 0.0f;
    std::vector<Later> m_laterDocs;
    // m_laterSlots slots, left unset until a document takes one.
    std::unique_ptr<HvkDocWhere[]> m_laterWhere;
    size_t m_laterSlots = 0;
    std::vector<int32_t> m_laterCount;
    std::vector<int32_t> m_laterFree;
    int32_t m_live = 0;
    HvkResultEntry* m_hits = nullptr;
    HvkHitState* m_hs = nullptr;
    int32_t m_nhits = 0;
    int32_t m_nextTest = kHitsPerTest;  // collectedDue's next test
    int32_t m_cap = 0;
    int32_t m_accepted = 0;
    const uint32_t* m_del = nullptr;
    uint32_t m_delLeft = 0;
    int32_t m_target = 0;
    uint32_t m_key = 0;
    int32_t m_cbvalue = 0;
    int32_t m_seekTo = -1;      // skip callback: the document to go on with
    CountSum* m_sum = nullptr;  // counted documents into counts alone: added up here
};

// What take and append add up for counted documents (no scope, skip
// callback, ranking or frequency file) into counts alone: added up here and
// given to the output and the caller's counts once. Documents ascend, so
// only the first can be the output's last one (a part before this one
// ended there).
struct Build::CountSum {
    const uint32_t* del;
    uint32_t delLeft;
    int64_t docRoom, hitRoom;  // what the limits leave
    bool oneEach;
    int32_t prev;  // the output's last document
    int64_t docs = 0, occs = 0, outHits = 0, newDocs = 0;
    int32_t last = -1;

    // False when a limit stops the output at document d.
    bool add(int32_t d, int32_t hits) {
        if (delLeft > 0) {
            // Deleted documents: documents only ascend, so the front moves on.
            const uint32_t* at = std::lower_bound(del, del + delLeft, static_cast<uint32_t>(d));
            const bool deleted = at != del + delLeft && *at == static_cast<uint32_t>(d);
            delLeft -= static_cast<uint32_t>(at - del);
            del = at;
            if (deleted) return true;
        }
        if (docs >= docRoom || occs >= hitRoom) return false;
        const int32_t n = oneEach ? 1 : hits;
        if (n > 0) {
            if (d != prev) ++newDocs;
            prev = last = d;
            outHits += n;
        }
        ++docs;
        occs += n;
        return true;
    }
    // The first k of got added in turn, as add adds each, the walk in
    // locals: how many were before a limit stopped the output at one of
    // them (k: none did).
    int32_t addAll(const HvkDocHits* got, int32_t k) {
        const uint32_t* d0 = del;
        uint32_t left = delLeft;
        int64_t nd = docs, no = occs, nh = outHits, nn = newDocs;
        int32_t p = prev, l = last;
        int32_t i = 0;
        for (; i < k; ++i) {
            const int32_t d = got[i].doc;
            if (left > 0) {
                const uint32_t* at = std::lower_bound(d0, d0 + left, static_cast<uint32_t>(d));
                const bool deleted = at != d0 + left && *at == static_cast<uint32_t>(d);
                left -= static_cast<uint32_t>(at - d0);
                d0 = at;
                if (deleted) continue;
            }
            if (nd >= docRoom || no >= hitRoom) break;
            const int32_t n = oneEach ? 1 : got[i].hits;
            if (n > 0) {
                if (d != p) ++nn;
                p = l = d;
                nh += n;
            }
            ++nd;
            no += n;
        }
        del = d0;
        delLeft = left;
        docs = nd;
        occs = no;
        outHits = nh;
        newDocs = nn;
        prev = p;
        last = l;
        return i;
    }
};

bool Build::setUp() {
    HvkOpenPart* p0 = m_part->part0;
    const int32_t records = m_wc + m_nc;
    if (!m_ev.assign(static_cast<size_t>(records), HvkEvalRec{}) ||
        !m_docs.assign(static_cast<size_t>(m_wc), 0)) {
        hvk_FailFirst(m_st, HVK_RC_MEMORY, m_single ? 702 : 700);
        return false;
    }
    for (int32_t i = 0; i < records; ++i) {
        HvkEvalRec& e = m_ev[static_cast<size_t>(i)];
        const HvkWordResult& w = m_recs[i];
        e.type = i < m_wc ? w.type : 0;
        e.gap = w.gap;
        e.avg_factor = 1.0f;
        e.weight = 1.0f;
        e.part_docs = w.doc_count;
        // A node reads its field passes from its own result's list; without
        // field options it has the one default pass.
        if (i >= m_wc && (w.fw.fld_range != nullptr || w.fw.fld_weight != nullptr)) e.fields = &m_recs[i].fw;
    }
    m_nodesOpen = true;
    hvk_DelimNodesOpen(p0, m_nodes, m_nc, m_st);
    if (failed()) return false;
    m_simple = hvk_OpFlagsGet(m_nodes, m_nc, m_ev.data(), &m_flags, m_st) != 0;
    if (failed()) return false;
    hvk_PostCursorOpen(p0, &m_curReader, &m_curDesc, &m_cur, m_st);
    if (failed()) return false;
    m_cursorOpen = true;
    m_scoring = m_req != nullptr && (m_req->flags & HVK_RANK_SCORING) != 0;
    if (m_req != nullptr) {
        hvk_WordWeightsSet(m_ev.data(), m_wc, p0->info.docCount, m_req);
    } else if (m_out->freq_file != nullptr) {
        hvk_FreqSetup(&m_freq, m_recs, m_wc, p0, m_st);
        if (failed()) return false;
        m_freqOn = true;
    }
    if (p0->desc.delList != nullptr) {
        m_del = hvk_DelListGetDocs(p0->desc.delList);
        m_delLeft = hvk_DelListGetCount(p0->desc.delList);
    }
    m_skipActive =
        m_skip != nullptr && (m_skip->cb_flags & HVK_SKIP_CALLED) != 0 && m_skip->cb_func != nullptr;
    if (positionsUnneeded()) {
        // Without proximity the simple evaluation reads no hit, so counting
        // them is enough; the full evaluation (NOT, nested operators) still
        // sorts hits out, one per word and document.
        m_counting = m_single || (m_simple && (m_flags & (0x08 | 0x04)) == 0);
        m_firstOnly = m_out->dataform == 2;
        m_keepFirst = firstHitSingle() && !documentsOnly();
        m_batch = m_counting && !m_firstOnly && !hvk_PartHasBoundaryList(p0) && batchable();
    }
    m_docBatch = !m_counting && !m_firstOnly && !m_freqOn && !hvk_PartHasBoundaryList(p0) && docBatchable();
    // Between the hits and the heap only a proximity score reads them.
    m_deferHits = m_docBatch && m_req != nullptr && (m_single || m_simple);
    for (int32_t i = 0; i < m_nc && m_deferHits; ++i)
        if (m_nodes[i].suffix == 'P') m_deferHits = false;
    if (m_docBatch) {
        try {
            m_restPos.resize(static_cast<size_t>(m_wc));
            if (!m_rest.assign(static_cast<size_t>(m_wc))) throw std::bad_alloc();
        } catch (...) {
            hvk_FailFirst(m_st, HVK_RC_MEMORY, m_single ? 702 : 701);
            return false;
        }
    }
    return true;
}

// Every word gives a document's hits in one pass, each of one length, and
// hitCheck accepts every hit of it (no field list, no word range) with the
// field weight's default factor.
bool Build::docBatchable() const {
    for (int32_t i = 0; i < m_wc; ++i) {
        const HvkWordResult& w = m_recs[i];
        if (w.rest_pos == nullptr || w.count_len == 0 || w.type != 'W' || w.own_boundary != nullptr ||
            w.fw.list != nullptr || w.rangenum != 0)
            return false;
    }
    return true;
}

// Every word counts a document's hits itself, each hit its own entry, and
// with several words no two words' hits have one length or stand at one
// position (count_apart): no hit of one word can then fall together with
// another's in the compaction, so the count is the sum.
bool Build::batchable() const {
    for (int32_t i = 0; i < m_wc; ++i) {
        const HvkWordResult& w = m_recs[i];
        if (w.count_rest == nullptr || w.type != 'W' || w.own_boundary != nullptr) return false;
        if (m_wc > 1 && w.count_len == 0) return false;
    }
    return wordsApart();
}

// No two words' hits of one length stand at one position (count_apart).
bool Build::wordsApart() const {
    for (int32_t i = 0; i < m_wc; ++i) {
        const HvkWordResult& w = m_recs[i];
        for (int32_t j = 0; j < i; ++j)
            if (m_recs[j].count_len == w.count_len &&
                (w.count_apart == nullptr || !w.count_apart(&w, &m_recs[j])))
                return false;
    }
    return true;
}

// A result that keeps no position: counts only, a file of document
// numbers alone, or one entry a document of a single word (its first hit
// is the word's first there); unranked, without a frequency file, and
// with no word range, field, delimiter or window that would judge hits by
// position.
bool Build::positionsUnneeded() const {
    if (m_req != nullptr || m_freqOn) return false;
    if (!documentsOnly() && !firstHitSingle()) return false;
    if ((m_flags & (0x20 | 0x08 | 0x04)) != 0) return false;
    for (int32_t i = 0; i < m_nc; ++i)
        if (m_ev[static_cast<size_t>(m_nodes[i].own)].fields != nullptr) return false;
    for (int32_t i = 0; i < m_wc; ++i)
        if (m_recs[i].fw.list != nullptr || m_recs[i].rangenum != 0) return false;
    return true;
}

// Counts only, or a file of document numbers alone.
bool Build::documentsOnly() const {
    return m_out->form == '0' ||
           (m_out->form == 'F' && m_out->res_type == HVK_RES_FILE_HEADER && m_out->dataform == 2);
}

// One entry a document from one word whose every hit has a length, so
// that the compaction keeps its first hit first, in the cursor's document.
bool Build::firstHitSingle() const {
    return m_out->dataform == 2 && m_single && m_wc == 1 && m_recs[0].type == 'W' &&
           m_recs[0].own_boundary == nullptr;
}

void Build::cleanUp() {
    HvkStatus scratch{};
    for (int32_t i = 0; i < m_wc; ++i) {
        HvkWordResult& w = m_recs[i];
        if (w.next != nullptr) w.next(&w, w.part, w.arg2, nullptr, HVK_DOC_END, kReleasePos, &scratch);
        if (i < static_cast<int32_t>(m_docs.size())) w.doc_hits = m_docs[static_cast<size_t>(i)];
    }
    hvk_StatusKeepFirst(m_st, &scratch);
    if (m_freqOn) hvk_FreqReaderRelease(&m_freq);
    m_freqOn = false;
    hvk_SearchFree(m_hits);
    hvk_SearchFree(m_hs);
    m_hits = nullptr;
    m_hs = nullptr;
    if (m_cursorOpen) hvk_PostCursorClose(m_part->part0, &m_curReader, &m_curDesc);
    m_cursorOpen = false;
    if (m_nodesOpen) hvk_DelimNodesClose(m_nodes, m_nc);
    m_nodesOpen = false;
}

bool Build::stands(const HvkWordResult& w) const {
    if (w.end_flag == 'Y') return false;
    if (w.own_boundary != nullptr) return w.tr_doc == m_cur.segNo;
    return w.view_doc == m_cur.doc && w.view_pos >= m_cur.segStart && w.view_pos < m_cur.segEnd;
}

bool Build::step(int32_t w, int32_t how) {
    HvkWordResult& W = m_recs[w];
    if (how == HVK_STEP_CHECK) {
        // A check target that does not lie beyond the current hit would
        // leave the word where it is.
        if (W.check_doc < W.view_doc || (W.check_doc == W.view_doc && W.check_pos <= W.view_pos))
            how = HVK_STEP_NEXT;
    }
    hvk_WordStep(&W, how, &m_cur, m_part->part0, m_part->part1, m_st);
    return !failed();
}

// A word's first hit, with no check target.
bool Build::startWord(int32_t w) {
    HvkWordResult& W = m_recs[w];
    W.check_doc = -1;
    W.check_pos = 0;
    W.doc_hits = 0;
    return step(w, HVK_STEP_NEXT);
}

// Each word at the front of the order while pred holds for it steps with
// how; the order is then restored.
template <class Pred>
bool Build::stepFront(int32_t how, Pred pred) {
    int32_t k = 0;
    while (k < m_live && pred(m_recs[m_order[static_cast<size_t>(k)]])) {
        if (!step(m_order[static_cast<size_t>(k)], how)) return false;
        ++k;
    }
    if (k > 0) hvk_WordCursorsReorder(&m_live, k, m_order.data(), m_recs);
    return true;
}

// The cursor to the document of w's current hit.
bool Build::seekTo(HvkWordResult& w) {
    hvk_PostCursorSeek(m_part->part0, &m_curReader, &m_curDesc, w.view_doc, w.view_pos, &w, &m_cur, m_st);
    return !failed();
}

int32_t Build::hitCheck(HvkWordResult& w) {
    HvkEvalReaders* rd = m_part->readers;
    return hvk_HitCheck(m_part->part0, &w, rd->delim, &rd->fields, &m_cur, m_st);
}

// Room for more hits in both hit arrays.
bool Build::hitRoom(int32_t more) {
    if (m_cap - m_nhits >= more) return true;
    // Doubling from a small start, most documents holding a few hits. A
    // grown array leaves its old block in the search's memory until the
    // search ends, so the blocks a document's hits took add up to twice
    // their last size; grown by a fixed step they would add up to the
    // square of the hits over the step.
    int64_t cap = m_cap == 0 ? kHitFirst : m_cap;
    while (cap - m_nhits < more) cap *= 2;
    if (cap > INT32_MAX) {
        if (static_cast<int64_t>(m_nhits) + more > INT32_MAX) {
            hvk_FailFirst(m_st, HVK_RC_MEMORY, m_single ? 702 : 701);
            return false;
        }
        cap = INT32_MAX;
    }
    if (!growTo(&m_hits, static_cast<int32_t>(cap), m_single ? 702 : 701, m_st) ||
        !growTo(&m_hs, static_cast<int32_t>(cap), m_single ? 702 : 707, m_st))
        return false;
    m_cap = static_cast<int32_t>(cap);
    return true;
}

// One accepted hit of a counted document, kept or dropped as
// hvk_HitsCompact would keep or drop it.
void Build::countHit(const HvkResultEntry& h) {
    if (m_kept == 0) {
        m_lastKept = h;
        m_kept = 1;
        return;
    }
    HvkResultEntry& L = m_lastKept;
    if (h.len == 0) {
        if (L.len == 0 && h.kind < L.kind) L.kind = h.kind;
    } else if (L.len == 0) {
        L = h;
    } else if (h.doc != L.doc || h.pos != L.pos || h.len != L.len || h.weight != L.weight) {
        L = h;
        ++m_kept;
    }
}

template <bool kCounting>
bool Build::collectHit(int32_t w) {
    if (m_hitsDeferred && !writeDocHits()) return false;
    HvkWordResult& W = m_recs[w];
    if (W.doc_hits == 0) ++m_docs[static_cast<size_t>(w)];
    ++W.doc_hits;
    const int32_t answer = hitCheck(W);
    if (answer == HVK_HIT_FAIL) return false;
    if (answer != HVK_HIT_ACCEPT) {
        int32_t how = answer == HVK_HIT_SKIP_DOC ? HVK_STEP_DOC_PAST
                      : m_freqOn                 ? HVK_STEP_NEXT
                                                 : HVK_STEP_CHECK;
        return step(w, how);
    }
    HvkEvalRec& e = m_ev[static_cast<size_t>(w)];
    e.wfreq += static_cast<float>(W.view_val.sim);
    if (W.view_val.len > e.longest) e.longest = W.view_val.len;
    if (!kCounting && !hitRoom()) return false;
    // A counted hit is made in a scratch entry instead of the hit list.
    HvkResultEntry& h = kCounting ? m_counted : m_hits[m_nhits];
    if (W.own_boundary != nullptr) {
        h.doc = W.tr_doc;
        h.pos = W.tr_pos;
    } else {
        h.doc = m_cur.segNo;
        h.pos = W.view_pos - m_cur.segStart;
    }
    h.len = W.view_val.len;
    if (W.type != 'W' && W.type != 'B') {
        h.pos = 1;
        h.len = 0;
    }
    h.weight = W.view_val.sim;
    h.kind = W.type == 'B' ? W.view_val.tag : W.tag;
    h.word = static_cast<int16_t>(m_single ? 0 : w);
    h.spare = 0;
    if (kCounting) {
        countHit(h);
    } else {
        HvkHitState& s = m_hs[m_nhits];
        memset(&s, 0, sizeof s);
        s.unit = -1;
        s.owner = static_cast<int16_t>(w);
        s.active = 1;
        s.surviving = 1;
    }
    ++m_nhits;
    ++m_accepted;
    W.weighted_sum += static_cast<float>(W.view_val.sim) * W.hit_factor;
    if (kCounting && m_batch) return countRest(w);
    return step(w, m_firstOnly ? HVK_STEP_DOC_PAST : HVK_STEP_NEXT);
}

// The hits of the current document of words[0 .. k), every one standing in
// it and in the cursors' order: what collectHit<false> takes from them one
// by one, from each word's positions in one pass; the words then move past
// the document. The sums collectHit keeps are kept here; the hit records
// are written by writeDocHits, at once unless a ranked result may not need
// them (m_hitsDeferred).
bool Build::collectDoc(const int32_t* words, int32_t k) {
    int64_t total = 0;
    int32_t live = 0;
    RestSource* src = m_rest.data();
    m_lastPos = -1;
    m_lastLen = 0;
    for (int32_t i = 0; i < k; ++i) {
        const int32_t w = words[i];
        HvkWordResult& W = m_recs[w];
        std::vector<int32_t>& v = m_restPos[static_cast<size_t>(w)];
        v.clear();
        if (W.rest_pos(&W, &v, m_st) < 0 || failed()) return false;
        // Hits at or beyond the document's end do not stand in it.
        size_t n = v.size();
        while (n > 0 && v[n - 1] >= m_cur.segEnd) --n;
        // What hitCheck sets for a hit it accepts.
        W.check_doc = -1;
        W.check_pos = 0;
        W.hit_factor = W.fw.default_w;
        if (n == 0) continue;
        src[live++] = RestSource{v.data(), v.data() + n, W.count_len, w};
        total += static_cast<int64_t>(n);
        // The sums, added hit by hit as collectHit adds them.
        HvkEvalRec& e = m_ev[static_cast<size_t>(w)];
        if (W.doc_hits == 0) ++m_docs[static_cast<size_t>(w)];
        W.doc_hits += static_cast<int32_t>(n);
        if (W.count_len > e.longest) e.longest = W.count_len;
        const float weighted = 100.0f * W.hit_factor;
        for (size_t j = 0; j < n; ++j) {
            e.wfreq += 100.0f;
            W.weighted_sum += weighted;
        }
        // The last hit in the order of the merge.
        const int32_t last = v[n - 1];
        if (last > m_lastPos || (last == m_lastPos && W.count_len > m_lastLen)) {
            m_lastPos = last;
            m_lastLen = W.count_len;
        }
    }
    if (total > INT32_MAX - m_nhits) {
        hvk_FailFirst(m_st, HVK_RC_MEMORY, m_single ? 702 : 701);
        return false;
    }
    m_restLive = live;
    m_restFirst = m_nhits;
    m_nhits += static_cast<int32_t>(total);
    m_accepted += static_cast<int32_t>(total);
    m_lastPos -= m_cur.segStart;
    m_hitsDeferred = m_deferHits;
    if (!m_hitsDeferred && !writeDocHits()) return false;
    for (int32_t i = 0; i < k; ++i)
        if (!step(words[i], HVK_STEP_DOC_PAST)) return false;
    return true;
}

// collectDoc's hit records, from m_restFirst on: the word that gives the
// next hit is the first of the order, and a word that gave one goes
// before the first word not below its next hit, as hvk_WordCursorsReorder
// puts it.
bool Build::writeDocHits() {
    m_hitsDeferred = false;
    if (m_restFromWords) {
        whereNow(m_where.data(), m_whereCount.data());
        if (!restFromWords(m_where.data(), m_whereCount.data())) return false;
    }
    if (!hitRoom(m_nhits - m_restFirst)) return false;
    RestSource* src = m_rest.data();
    int32_t live = m_restLive;
    int32_t at = m_restFirst;
    const int32_t doc = m_cur.segNo, start = m_cur.segStart;
    // Hit states are read by the evaluation alone: not for hits written
    // only once the document is taken.
    const bool states = !m_deferHits;
    if (live > kMergeInPlace && headsAscend(src, live)) return writeMergedHits(live, at, states);
    while (live > 0) {
        RestSource s = src[0];
        const int32_t w = s.word;
        HvkHitState state{};
        state.unit = -1;
        state.owner = static_cast<int16_t>(w);
        state.active = 1;
        state.surviving = 1;
        const int16_t word = static_cast<int16_t>(m_single ? 0 : w);
        const uint8_t kind = m_recs[w].tag;
        // The word stays first while its hit is not above the next word's.
        const int32_t otherPos = live > 1 ? *src[1].at : INT32_MAX;
        const uint16_t otherLen = live > 1 ? src[1].len : 0;
        const bool tieFirst = s.len <= otherLen;
        do {
            HvkResultEntry& h = m_hits[at];
            h.doc = doc;
            h.pos = *s.at - start;
            h.len = s.len;
            h.weight = 100;
            h.kind = kind;
            h.word = word;
            h.spare = 0;
            if (states) m_hs[at] = state;
            ++at;
            ++s.at;
        } while (s.at != s.end && (*s.at < otherPos || (*s.at == otherPos && tieFirst)));
        if (s.at == s.end) {
            for (int32_t j = 1; j < live; ++j) src[j - 1] = src[j];
            --live;
            continue;
        }
        // Before the first word not below its next hit.
        int32_t j = 1;
        while (j < live && (*src[j].at < *s.at || (*src[j].at == *s.at && src[j].len < s.len))) {
            src[j - 1] = src[j];
            ++j;
        }
        src[j - 1] = s;
    }
    return true;
}

// Whether the sources' first hits ascend by position, then length, as
// writeMergedHits takes them.
bool Build::headsAscend(const RestSource* src, int32_t live) {
    for (int32_t i = 1; i < live; ++i)
        if (*src[i].at < *src[i - 1].at || (*src[i].at == *src[i - 1].at && src[i].len < src[i - 1].len))
            return false;
    return true;
}

// writeDocHits for many words whose first hits ascend (headsAscend): the
// same hits in the same order, the words in a tournament by their next hit
// (position, then length) in place of the ordered array, whose every
// reordering moves past the words before the place. Of words at the same
// next hit the order puts first the word that gave a hit last, then the
// others as they stood at first: the stamp tells them apart so, counting
// down as words give hits.
bool Build::writeMergedHits(int32_t live, int32_t at, bool states) {
    const RestSource* src = m_rest.data();
    // A tournament over the words: heads[w] the next hit of word w (its
    // position INT32_MAX once it has none), tree[0] the winner, tree[1 ..
    // live) the loser of each match.
    if (!m_heads.assign(static_cast<size_t>(live)) || !m_mergeTree.assign(3 * static_cast<size_t>(live))) {
        hvk_FailFirst(m_st, HVK_RC_MEMORY, m_single ? 702 : 701);
        return false;
    }
    HvkMergeHead* heads = m_heads.data();
    int32_t* tree = m_mergeTree.data();
    for (int32_t i = 0; i < live; ++i) heads[i] = HvkMergeHead{src[i].at, *src[i].at, src[i].len, i};
    auto before = [heads](int32_t a, int32_t b) {
        const HvkMergeHead& x = heads[a];
        const HvkMergeHead& y = heads[b];
        if (x.pos != y.pos) return x.pos < y.pos;
        if (x.len != y.len) return x.len < y.len;
        return x.stamp < y.stamp;
    };
    // The first matches, bottom up: up[j] the winner of node j, the words
    // the leaves live .. 2 live - 1.
    int32_t* up = tree + live;
    for (int32_t i = 0; i < live; ++i) up[live + i] = i;
    for (int32_t j = live - 1; j >= 1; --j) {
        const int32_t l = up[2 * j], r = up[2 * j + 1];
        const bool left = before(l, r);
        up[j] = left ? l : r;
        tree[j] = left ? r : l;
    }
    tree[0] = up[1];
    const int32_t doc = m_cur.segNo, start = m_cur.segStart;
    int32_t stamp = 0;
    for (;;) {
        const int32_t w0 = tree[0];
        HvkMergeHead& top = heads[w0];
        if (top.pos == INT32_MAX) break;
        const RestSource& s = src[w0];
        const int32_t w = s.word;
        HvkResultEntry& h = m_hits[at];
        h.doc = doc;
        h.pos = *top.at - start;
        h.len = s.len;
        h.weight = 100;
        h.kind = m_recs[w].tag;
        h.word = static_cast<int16_t>(m_single ? 0 : w);
        h.spare = 0;
        if (states) {
            HvkHitState& state = m_hs[at];
            state = HvkHitState{};
            state.unit = -1;
            state.owner = static_cast<int16_t>(w);
            state.active = 1;
            state.surviving = 1;
        }
        ++at;
        // Its next hit, the latest given of any at that place; the matches
        // on its way up played again.
        ++top.at;
        top.pos = top.at != s.end ? *top.at : INT32_MAX;
        top.stamp = --stamp;
        int32_t x = w0;
        for (int32_t j = (w0 + live) / 2; j >= 1; j /= 2)
            if (before(tree[j], x)) std::swap(tree[j], x);
        tree[0] = x;
    }
    return true;
}

// The word's hits of the current document after the one just collected,
// as collectHit<true> would take them: every one accepted and kept. The
// word then moves past the document.
bool Build::countRest(int32_t w) {
    HvkWordResult& W = m_recs[w];
    const uint16_t len = W.count_len;
    const int32_t all = W.count_rest(&W, m_st);  // the collected hit among them
    if (failed() || all < 0) return false;
    const int32_t n = all > 0 ? all - 1 : 0;
    HvkEvalRec& e = m_ev[static_cast<size_t>(w)];
    // Counting never scores: of the sums only whether they are positive is
    // read.
    W.hit_factor = W.fw.default_w;
    e.wfreq += 100.0f * static_cast<float>(n);
    W.weighted_sum += 100.0f * W.hit_factor * static_cast<float>(n);
    if (n > 0 && len > e.longest) e.longest = len;
    W.doc_hits += n;
    m_nhits += n;
    m_accepted += n;
    m_kept += n;
    if (n > 0 && len > 0) {
        m_lastKept.len = len;
        m_lastKept.pos = 0;
    }
    return step(w, HVK_STEP_DOC_PAST);
}

bool Build::resetSums() {
    for (int32_t i = 0; i < m_wc; ++i) {
        HvkEvalRec& e = m_ev[static_cast<size_t>(i)];
        e.wfreq = 0.0f;
        e.longest = 0;
        m_recs[i].weighted_sum = 0.0f;
        m_recs[i].doc_hits = 0;
    }
    m_nhits = 0;
    m_nextTest = kHitsPerTest;
    m_accepted = 0;
    m_kept = 0;
    m_hitsDeferred = false;
    m_restFromWords = false;
    return true;
}

// Every word standing in the current document moves past it.
bool Build::passOver() {
    if (m_single) return step(0, HVK_STEP_DOC_PAST);
    return stepFront(HVK_STEP_DOC_PAST, [this](const HvkWordResult& w) { return stands(w); });
}

// Whether the words standing in a document alone decide it: one AND (op
// 'A') or OR ('O') over every word, each hit accepted (no word range or
// field list), and nothing that looks at a document before its hits
// (scope, ranking key, boundary segments, frequency records).
bool Build::standingDecides(uint8_t op) const {
    const uint8_t opFlag = op == 'A' ? 0x80 : 0x40;
    if (!m_simple || m_nc != 1 || (m_flags & ~(opFlag | 0x02)) != 0 || m_nodes[0].op != op ||
        m_nodes[0].count != m_wc)
        return false;
    if (m_part->scope != nullptr || (m_req != nullptr && m_req->callback != nullptr) || m_freqOn ||
        hvk_PartHasBoundaryList(m_part->part0))
        return false;
    uint64_t seen = 0;
    for (int32_t k = 0; k < m_wc; ++k) {
        const int32_t w = m_nodes[0].opnd[k];
        if (w < 0 || w >= m_wc || w >= 64 || (seen >> w & 1) != 0) return false;
        seen |= uint64_t{1} << w;
        if (m_recs[w].fw.list != nullptr || m_recs[w].rangenum != 0) return false;
    }
    return true;
}

// A document some word of the AND does not stand in: what collecting its
// hits and the evaluation would leave, without reading them. Each word
// standing in it counts it and moves past it; the target becomes the
// furthest word's document.
bool Build::passMiss() {
    int32_t k = 0;
    while (k < m_live && stands(m_recs[m_order[static_cast<size_t>(k)]])) {
        const int32_t w = m_order[static_cast<size_t>(k)];
        ++m_docs[static_cast<size_t>(w)];
        if (!step(w, HVK_STEP_DOC_PAST)) return false;
        ++k;
    }
    if (k > 0) hvk_WordCursorsReorder(&m_live, k, m_order.data(), m_recs);
    for (int32_t w = 0; w < m_wc; ++w)
        if (m_recs[w].view_doc > m_target) m_target = m_recs[w].view_doc;
    return true;
}

// The scope and the ranking key of the document: *passed when the
// document is passed over; false on a failure or when the scope ended.
bool Build::scopeAndKey(bool* passed) {
    *passed = false;
    m_key = 0;
    m_cbvalue = 0;
    if (m_part->scope != nullptr) {
        if (m_cur.segNo > m_scopeAnswer) {
            m_scopeAnswer = hvk_ScopeNext(m_part->scope, m_cur.segNo, m_st);
            if (m_scopeAnswer < 0) return false;
        }
        if (m_scopeAnswer != m_cur.segNo) {
            *passed = true;
            // Without a boundary list posting documents are reported
            // documents: nothing before the scope's next one can be taken.
            if (m_part->part0->info.groupSize < 1) {
                if (m_single) {
                    HvkWordResult& w = m_recs[0];
                    w.check_doc = m_scopeAnswer;
                    w.check_pos = 0;
                    return step(0, HVK_STEP_CHECK);
                }
                if (m_target < m_scopeAnswer) m_target = m_scopeAnswer;
            }
            return passOver();
        }
    }
    if (m_req != nullptr && m_req->callback != nullptr) {
        m_key = hvk_RankKeyGet(m_cur.segNo, m_req, &m_cbvalue);
        if (m_key < static_cast<uint32_t>(m_out->rank_threshold)) {
            *passed = true;
            return passOver();
        }
    }
    return true;
}

void Build::freqWrite() {
    if (m_freqOn && m_out->freq_file != nullptr)
        hvk_FreqWrite(&m_freq, m_recs, m_wc, m_part->part0, &m_cur, m_out->freq_file, m_st);
}

// A matching document, its hits in m_hits[0 .. m_nhits).
void Build::take() {
    // Every hit of a document carries the cursor's document number.
    const int32_t doc = m_counting || m_hitsDeferred ? m_cur.segNo : m_hits[0].doc;
    // Deleted documents: documents only ascend, so the front moves on.
    const uint32_t* at = std::lower_bound(m_del, m_del + m_delLeft, static_cast<uint32_t>(doc));
    const bool deleted = at != m_del + m_delLeft && *at == static_cast<uint32_t>(doc);
    m_delLeft -= static_cast<uint32_t>(at - m_del);
    m_del = at;
    if (deleted) return;

    if (m_skipActive) {
        HvkSkipRequest rq{};
        rq.docno = doc;
        rq.one = 1;
        rq.next_docno = doc + 1;
        rq.accept = 1;
        int32_t rc = m_skip->cb_func(&rq, m_skip->cb_data);
        if (rc != 0) {
            hvk_FailFirst(m_st, HVK_RC_SKIP_CALLBACK, rc);
            return;
        }
        if (rq.next_docno > doc + 1) m_seekTo = rq.next_docno;
        if (rq.accept == 0) return;
    }

    if (*m_docnum >= m_out->doc_limit || *m_occnum >= m_out->hit_limit) {
        m_out->stop = 'Y';
        m_ended = true;
        return;
    }

    float score = 0.0f;
    if (m_scoreKnown) {
        score = m_scoreByCounts;
    } else if (m_scoring) {
        int32_t lastPos = m_lastPos, lastLen = m_lastLen;
        if (!m_hitsDeferred) {
            const HvkResultEntry& last = m_hits[m_nhits - 1];
            lastPos = last.pos;
            lastLen = last.len;
        }
        hvk_RankScore(m_nodes, m_nc, m_ev.data(), m_wc, m_req, lastPos, lastLen);
        score = m_ev[static_cast<size_t>(m_nodes[m_nc - 1].own)].score;
    }
    if (m_hitsDeferred) {
        // Hit records only for a document the heap takes.
        const HvkRankedDoc probe{m_cur.segNo, m_cbvalue, score, m_out->hits, 0, m_key};
        if (!hvk_RankHeapTakes(&probe, m_req->rankcount, m_out)) return;
        if (m_later) return takeLater(score);
        if (!writeDocHits()) return;
    }
    int32_t n = m_nhits;
    if (m_counting)
        n = m_kept;
    else
        hvk_HitsCompact(m_hits, &n);
    if (m_out->dataform == 2) n = 1;

    if (m_req == nullptr) return append(n);
    HvkRankedDoc x{m_cur.segNo, m_cbvalue, score, m_out->hits, n, m_key};
    if (hvk_RankHeapInsert(&x, m_req->rankcount, m_out, m_st) != 0 || failed()) return;
    if (x.first >= m_out->hits)
        append(n);
    else
        hvk_ResultStoreAt(m_hits, n, x.first, m_out, m_st);
}

// The first n hits at the end of the result, counted.
void Build::append(int32_t n) {
    if (m_keepFirst) {
        hvk_ResultAppend(&m_lastKept, n, m_out, m_st);
    } else if (m_counting) {
        // Counts, or a file of document numbers (one entry a document):
        // the output reads no more than the first entry's document.
        HvkResultEntry one{};
        one.doc = m_cur.segNo;
        hvk_ResultAppend(&one, n, m_out, m_st);
    } else {
        hvk_ResultAppend(m_hits, n, m_out, m_st);
    }
    if (failed()) return;
    *m_docnum += 1;
    *m_occnum += n;
}

// The skip callback's next document: the cursor goes there and every word
// below it follows to its start.
bool Build::seekPending() {
    if (m_seekTo < 0) return true;
    const int32_t to = m_seekTo;
    m_seekTo = -1;
    hvk_PostCursorSeek(m_part->part0, &m_curReader, &m_curDesc, to, 1, &m_cur, m_st);
    if (failed()) return false;
    if (m_single) {
        if (m_recs[0].end_flag != 'Y' && m_recs[0].view_doc < m_cur.doc) return step(0, HVK_STEP_DOC_START);
        return true;
    }
    return stepFront(HVK_STEP_DOC_START, [this](const HvkWordResult& w) { return w.view_doc < m_cur.doc; });
}

// The end of a document's turn: its frequencies, then the skip callback's
// next document.
bool Build::docDone() {
    freqWrite();
    return !failed() && seekPending();
}

void Build::runGeneral() {
    if (!setUp()) return;
    if (const uint8_t op = countedByDocs()) return runCountedByDocs(op == 'A');
    if (rankedByDocs()) return runRankedByDocs();
    if (failed()) return;
    if (!m_order.assign(static_cast<size_t>(m_wc))) {
        hvk_FailFirst(m_st, HVK_RC_MEMORY, 700);
        return;
    }
    m_live = 0;
    for (int32_t i = 0; i < m_wc; ++i) {
        if (!startWord(i)) return;
        if (m_recs[i].end_flag != 'Y') m_order[static_cast<size_t>(m_live++)] = i;
    }
    const int32_t needed = (m_flags & (0x40 | 0x10 | 0x08 | 0x04)) != 0 ? 1 : m_wc;
    if (m_live < needed) return;
    hvk_WordCursorsSort(m_recs, m_order.data(), m_live);
    m_andSkip = standingDecides('A');

    HvkEvalEnv env{};
    hvk_EvalEnvSet(&env, m_part->readers, m_part->part0, m_nodes, &m_cur, m_req);
    HvkEvalScratch scratch;
    env.scratch = &scratch;
    env.interrupt = &m_interrupt;
    m_target = 0;
    while (!m_ended) {
        if (m_live < needed || m_interrupt.due(m_st)) break;
        int32_t i = 0;
        while (i < m_live && m_recs[m_order[static_cast<size_t>(i)]].view_doc < m_target) ++i;
        if (i == m_live) break;
        if (!seekTo(m_recs[m_order[static_cast<size_t>(i)]])) break;
        if (i > 0) {
            for (int32_t k = 0; k < i; ++k)
                if (!step(m_order[static_cast<size_t>(k)], HVK_STEP_DOC_START)) return;
            hvk_WordCursorsReorder(&m_live, i, m_order.data(), m_recs);
            if (m_live == 0) break;
        }
        if (m_andSkip && stands(m_recs[m_order[0]]) &&
            (m_live < m_wc || !stands(m_recs[m_order[static_cast<size_t>(m_live - 1)]]))) {
            if (!passMiss()) return;
            continue;
        }
        bool passed = false;
        if (!scopeAndKey(&passed)) return;
        if (passed) continue;

        resetSums();
        if (!stands(m_recs[m_order[0]])) {
            // A posting the cursor cannot place inside its document: past it.
            if (!step(m_order[0], HVK_STEP_NEXT)) return;
            hvk_WordCursorsReorder(&m_live, 1, m_order.data(), m_recs);
            continue;
        }
        if (m_docBatch) {
            int32_t k = 1;
            while (k < m_live && stands(m_recs[m_order[static_cast<size_t>(k)]])) ++k;
            if (!collectDoc(m_order.data(), k)) return;
            hvk_WordCursorsReorder(&m_live, k, m_order.data(), m_recs);
        }
        while (m_live > 0 && stands(m_recs[m_order[0]])) {
            const int32_t w = m_order[0];
            if (!collect(w) || !collectedDue()) return;
            hvk_WordCursorsReorder(&m_live, 1, m_order.data(), m_recs);
        }
        // A document of many hits weighs as many documents.
        if (m_nhits >= HVK_HITS_PER_STEP && m_interrupt.dueAfter(m_nhits / HVK_HITS_PER_STEP, m_st)) return;
        if (m_nhits > 0) {
            for (int32_t w = 0; w < m_wc; ++w) {
                HvkEvalRec& e = m_ev[static_cast<size_t>(w)];
                const HvkWordResult& W = m_recs[w];
                if (e.wfreq > 0.0f) e.avg_factor = W.weighted_sum / e.wfreq;
                e.doc = W.view_doc;
                e.pos = W.view_pos;
                e.overflow = W.over_pos;
            }
            int matched;
            if (m_simple) {
                matched = hvk_EvalSimple(m_nodes, m_nc, m_hits, m_hs, m_nhits, m_ev.data(), &m_target, m_req,
                                         m_st, &m_interrupt);
            } else {
                hvk_EvalEnvDoc(&env, &m_cur);
                matched = hvk_EvalDoc(m_nodes, m_nc, m_hits, m_hs, &m_nhits, m_ev.data(), m_wc, &m_target,
                                      &env, m_st);
            }
            if (failed()) return;
            if (matched) take();
            if (failed() || m_ended) return;
        }
        if (!docDone()) return;
    }
}

// A single word counted a document at a time (count_doc): the documents
// and hit counts are those the loop below takes, with nothing that could
// pass a document over or look at a hit (scope, skip callback, ranking).
bool Build::singleCounted() const {
    return m_batch && m_recs[0].count_doc != nullptr && m_part->scope == nullptr && !m_skipActive &&
           m_req == nullptr && !m_freqOn;
}

// runSingle for singleCounted: each document as collectHit and countRest
// leave it (its first hit and the rest counted), then taken.
void Build::runSingleCounted() {
    if (m_out->form == '0') return runSingleCounts();
    HvkWordResult& w = m_recs[0];
    int32_t doc = 0;
    while (!m_ended && !m_interrupt.due(m_st)) {
        int32_t hits = 0;
        const int32_t d = w.count_doc(&w, doc, &hits, m_st);
        if (failed() || d < 0 || d == HVK_DOC_END) return;
        ++m_docs[0];
        w.doc_hits = hits;
        if (!takeCounted(d, hits)) return;
        if (d == HVK_DOC_END - 1) return;
        doc = d + 1;
    }
}

// runSingleCounted into counts alone: what take and append would add up a
// document at a time, added up here and given to the output and the
// caller's counts once. Documents ascend, so only the first can be the
// output's last one (a part before this one ended there).
void Build::runSingleCounts() {
    HvkWordResult& w = m_recs[0];
    resetSums();
    m_cur.fromWord = 0;
    CountSum sum = countSum();
    int64_t stood = 0;
    int32_t doc = 0;
    constexpr int32_t kDocs = 128;
    HvkDocHits got[kDocs];
    if (!openTables() && failed()) return;
    HvkInterrupt batches(m_skip, 1);  // each batch counts many documents
    while (!batches.due(m_st)) {
        int32_t k = 1;
        if (m_tabled) {
            k = hvk_WordTablesCountDocs(&m_tables[0], doc, got, kDocs, m_st);
        } else if (w.count_docs != nullptr) {
            k = w.count_docs(&w, doc, got, kDocs, m_st);
        } else {
            got[0].doc = w.count_doc(&w, doc, &got[0].hits, m_st);
            if (got[0].doc < 0 || got[0].doc == HVK_DOC_END) k = got[0].doc < 0 ? -1 : 0;
        }
        if (failed() || k <= 0) break;
        const int32_t added = sum.addAll(got, k);
        if (added < k) {
            // The document at the limit stood in the word, but none after it.
            stood += added + 1;
            m_out->stop = 'Y';
            m_ended = true;
            break;
        }
        stood += k;
        const int32_t d = got[k - 1].doc;
        if (d == HVK_DOC_END - 1) break;
        doc = d + 1;
    }
    m_docs[0] += static_cast<int32_t>(stood);
    giveCounts(sum);
}

Build::CountSum Build::countSum() const {
    CountSum sum{};
    sum.del = m_del;
    sum.delLeft = m_delLeft;
    sum.docRoom = m_out->doc_limit - int64_t{*m_docnum};
    sum.hitRoom = m_out->hit_limit - int64_t{*m_occnum};
    sum.oneEach = m_out->dataform == 2;
    sum.prev = m_out->last_doc;
    return sum;
}

void Build::giveCounts(const CountSum& sum) {
    m_del = sum.del;
    m_delLeft = sum.delLeft;
    m_out->hits += static_cast<int32_t>(sum.outHits);
    m_out->documents += static_cast<int32_t>(sum.newDocs);
    if (sum.last >= 0) m_out->last_doc = sum.last;
    *m_docnum += static_cast<int32_t>(sum.docs);
    *m_occnum += static_cast<int32_t>(sum.occs);
}

// A counted document taken as the loops take it; false when the build
// ends (a failure or a limit).
bool Build::takeCounted(int32_t doc, int32_t hits) {
    if (m_sum != nullptr) {
        if (m_sum->add(doc, hits)) return true;
        m_out->stop = 'Y';
        m_ended = true;
        return false;
    }
    m_cur.doc = m_cur.segNo = doc;
    m_cur.fromWord = 0;
    resetSums();
    m_nhits = m_accepted = m_kept = hits;
    take();
    // docDone has nothing to do: no frequency file, and no skip callback to
    // ask for a seek.
    return !failed() && !m_ended;
}

// An AND or OR (its operator, else 0) counted a document at a time by
// every word (count_doc), as runGeneral would count it: the words standing
// in a document alone decide it, and their hits sum as batchable says.
uint8_t Build::countedByDocs() const {
    if (!m_batch || m_wc < 2 || m_skipActive || m_req != nullptr) return 0;
    for (int32_t i = 0; i < m_wc; ++i)
        if (m_recs[i].count_doc == nullptr) return 0;
    if (standingDecides('A')) return 'A';
    return standingDecides('O') ? 'O' : 0;
}

// runGeneral's road for countedByDocs, by documents alone (all: the AND).
// Its documents are those runGeneral visits, and each word counts those
// it stands in. For the OR every document of any word, in turn. For the
// AND first the lowest document of any word, then again and again the
// furthest word's document, which the words below it move to; a word that
// ends ends the build once its document is counted. A document every word
// (the OR: any word) stands in is taken; the words standing in a document
// move past it.
void Build::runCountedByDocs(bool all) {
    if (m_out->form != '0') return walkCountedByDocs(all);
    resetSums();
    m_cur.fromWord = 0;
    CountSum sum = countSum();
    m_sum = &sum;
    walkCountedByDocs(all);
    m_sum = nullptr;
    giveCounts(sum);
}

void Build::walkCountedByDocs(bool all) {
    constexpr int32_t kMax = 64;  // standingDecides takes no more words
    int32_t at[kMax], hits[kMax];
    const int32_t n = m_wc;
    int32_t doc = HVK_DOC_END;
    bool ended = false;
    for (int32_t w = 0; w < n; ++w) {
        at[w] = m_recs[w].count_doc(&m_recs[w], 0, &hits[w], m_st);
        if (failed() || at[w] < 0) return;
        if (at[w] < doc) doc = at[w];
        if (at[w] == HVK_DOC_END) ended = true;
    }
    if ((all && ended) || doc == HVK_DOC_END) return;
    while (!m_interrupt.due(m_st)) {
        // The words standing in doc count it.
        int32_t standing = 0, sum = 0;
        for (int32_t w = 0; w < n; ++w)
            if (at[w] == doc) {
                ++m_docs[static_cast<size_t>(w)];
                ++standing;
                sum += hits[w];
            }
        if ((!all || standing == n) && !takeCounted(doc, sum)) return;
        if (doc == HVK_DOC_END - 1) return;
        int32_t low = HVK_DOC_END, far = 0;
        for (int32_t w = 0; w < n; ++w) {
            if (at[w] == doc) {
                at[w] = m_recs[w].count_doc(&m_recs[w], doc + 1, &hits[w], m_st);
                if (failed() || at[w] < 0) return;
                if (at[w] == HVK_DOC_END) ended = true;
            }
            low = std::min(low, at[w]);
            far = std::max(far, at[w]);
        }
        if (!all) {
            if (low == HVK_DOC_END) return;
            doc = low;
            continue;
        }
        if (ended) return;
        for (int32_t w = 0; w < n; ++w) {
            if (at[w] >= far) continue;
            at[w] = m_recs[w].count_doc(&m_recs[w], far, &hits[w], m_st);
            if (failed() || at[w] < 0) return;
            if (at[w] == HVK_DOC_END) ended = true;
        }
        doc = far;
        if (ended) {
            for (int32_t w = 0; w < n; ++w)
                if (at[w] == doc) ++m_docs[static_cast<size_t>(w)];
            return;
        }
    }
}

// A ranked AND decided by who stands in a document, whose hit records
// only the ranking heap reads (m_deferHits), every word read from its
// keys' held entry tables (hvkwtab.h): runGeneral's road by documents
// alone.
bool Build::rankedByDocs() {
    if (!m_deferHits || m_wc < 2 || m_skipActive || !standingDecides('A') || !openTables()) return false;
    if (!m_where.assign(static_cast<size_t>(m_wc) * HVK_TABLE_KEYS) ||
        !m_whereCount.assign(static_cast<size_t>(m_wc), 0)) {
        hvk_FailFirst(m_st, HVK_RC_MEMORY, 701);
        return false;
    }
    return true;
}

// Every word read from its keys' tables (m_tabled), where each gives them.
bool Build::openTables() {
    if (!m_tables.assign(static_cast<size_t>(m_wc))) return false;
    for (int32_t i = 0; i < m_wc; ++i)
        if (!hvk_WordTablesOpen(&m_recs[i], &m_tables[static_cast<size_t>(i)], m_st)) return false;
    m_tabled = true;
    return true;
}

// The documents runGeneral visits for rankedByDocs, as walkCountedByDocs
// visits them, but a word stands in a document only with a hit below its
// end mark (a hit at or beyond it is one the cursor cannot place inside
// the document). From the target on the lowest document of any word, the
// words below it moved to it. A document every word stands in is taken as
// collectDoc takes it; with some standing, those move past it and the
// target becomes the furthest word's document (passMiss); with none, one
// word there moves past it. A word that ends ends the build.
void Build::runRankedByDocs() {
    constexpr int32_t kMax = 64;  // standingDecides takes no more words
    int32_t at[kMax], in[kMax], last[kMax];
    const int32_t n = m_wc;
    // Hit records at the part's end: the heap's range of a document is
    // its hits' number, known untold only when no two words' hits can
    // fall together in the compaction.
    constexpr int32_t kLaterMost = 4096;
    m_later = m_out->form == 'M' && m_req->rankcount <= kLaterMost && wordsApart();
    if (m_later) {
        // A slot for each document the heap holds, and one for the document
        // that pushes another out, made at once rather than one by one.
        const size_t slots = static_cast<size_t>(std::max(m_req->rankcount, 0)) + 1;
        try {
            m_laterDocs.reserve(slots);
            m_laterFree.reserve(slots);
            laterSlots(slots);
        } catch (...) {
            hvk_FailFirst(m_st, HVK_RC_MEMORY, 701);
            return;
        }
    }
    // A word's hits are counted once the walk is at its document (in -1
    // until then).
    auto move = [&](int32_t w, int32_t doc) {
        at[w] = hvk_WordTablesTo(&m_tables[static_cast<size_t>(w)], doc);
        in[w] = at[w] == HVK_DOC_END ? 0 : -1;
    };
    auto count = [&](int32_t w) {
        if (in[w] >= 0) return true;
        last[w] = -1;
        in[w] = hvk_WordTablesCount(&m_tables[static_cast<size_t>(w)], &last[w], m_st);
        return in[w] >= 0;
    };
    const bool byCounts = scoredByCounts();
    for (int32_t w = 0; w < n; ++w) move(w, 0);
    m_target = 0;
    while (!m_ended && !m_interrupt.due(m_st)) {
        int32_t low = HVK_DOC_END;
        for (int32_t w = 0; w < n; ++w) {
            if (at[w] == HVK_DOC_END) return finishLater();
            if (at[w] >= m_target) low = std::min(low, at[w]);
        }
        if (low == HVK_DOC_END) return finishLater();
        for (int32_t w = 0; w < n; ++w)
            if (at[w] < low) move(w, low);
        int32_t standing = 0;
        bool ended = false;
        for (int32_t w = 0; w < n; ++w) {
            if (at[w] == HVK_DOC_END) ended = true;
            if (at[w] != low) continue;
            if (!count(w)) return;
            if (in[w] > 0) ++standing;
        }
        if (standing == 0) {
            if (ended) return finishLater();
            for (int32_t w = 0; w < n; ++w)
                if (at[w] == low) {
                    move(w, low + 1);
                    break;
                }
            continue;
        }
        if (standing < n) {
            for (int32_t w = 0; w < n; ++w) {
                if (at[w] != low || in[w] == 0) continue;
                ++m_docs[static_cast<size_t>(w)];
                move(w, low + 1);
            }
            for (int32_t w = 0; w < n; ++w) m_target = std::max(m_target, at[w]);
            continue;
        }
        lastHit(in, last, &m_lastPos, &m_lastLen);
        if (byCounts && !heapWants(low, in)) {
            // What takeByDocs, the evaluation and take leave of a document
            // the heap does not take: each word counts it.
            for (int32_t w = 0; w < n; ++w) ++m_docs[static_cast<size_t>(w)];
            for (int32_t w = 0; w < n; ++w) move(w, low + 1);
            for (int32_t w = 0; w < n; ++w) m_target = std::max(m_target, at[w]);
            continue;
        }
        if (!takeByDocs(low, in)) return;
        // Every word stands on low until take has answered; the target is
        // then the furthest word's next document, as the evaluation of the
        // words moved past low would set it.
        for (int32_t w = 0; w < m_wc; ++w) m_ev[static_cast<size_t>(w)].doc = low;
        const int matched = hvk_EvalSimple(m_nodes, m_nc, m_hits, m_hs, m_nhits, m_ev.data(), &m_target,
                                           m_req, m_st, &m_interrupt);
        if (failed()) return;
        if (matched) take();
        m_scoreKnown = false;
        if (failed()) return;
        for (int32_t w = 0; w < n; ++w) move(w, low + 1);
        for (int32_t w = 0; w < n; ++w) m_target = std::max(m_target, at[w]);
    }
    finishLater();
}

// Whether a document's score comes from its words' counts alone
// (hvk_RankScoreCounted), so that the heap can be asked before anything
// else is read: every word's hits weigh 100 (its field weight's default
// factor 1), and no proximity suffix reads hits.
bool Build::scoredByCounts() const {
    if (m_nodes[0].suffix == 'P') return false;
    for (int32_t w = 0; w < m_wc; ++w)
        if (m_ev[static_cast<size_t>(w)].type != 'W' || 100.0f * m_recs[w].fw.default_w != 100.0f)
            return false;
    return true;
}

// The last hit of a document every word stands in (in[w] hits, the last
// of them last[w]): the latest, of equal ones the longest.
void Build::lastHit(const int32_t* in, const int32_t* last, int32_t* pos, int32_t* len) const {
    *pos = -1;
    *len = 0;
    for (int32_t w = 0; w < m_wc; ++w) {
        const int32_t l = m_recs[w].count_len;
        if (in[w] > 0 && (last[w] > *pos || (last[w] == *pos && l > *len))) {
            *pos = last[w];
            *len = l;
        }
    }
}

// For scoredByCounts: whether take could keep document doc, every word
// standing in it (in[w] hits, its last hit in m_lastPos and m_lastLen), as
// the heap answers its score from the counts (kept for take in
// m_scoreByCounts); true where take would rather stop the build at
// a limit, or a count is too large for the score's sums to be the
// products.
bool Build::heapWants(int32_t doc, const int32_t* in) {
    m_scoreKnown = false;
    if (*m_docnum >= m_out->doc_limit || *m_occnum >= m_out->hit_limit) return true;
    for (int32_t w = 0; w < m_wc; ++w)
        if (in[w] > kExactSums) return true;
    m_scoreByCounts = 0.0f;
    if (m_scoring)
        m_scoreByCounts = hvk_RankScoreCounted(m_nodes, m_ev.data(), in, m_req, m_lastPos, m_lastLen);
    const HvkRankedDoc probe{doc, m_cbvalue, m_scoreByCounts, m_out->hits, 0, m_key};
    m_scoreKnown = hvk_RankHeapTakes(&probe, m_req->rankcount, m_out);
    return m_scoreKnown;
}

// Document doc, every word standing in it (in[w] hits, its last hit in
// m_lastPos and m_lastLen): the sums collectDoc keeps. Where each word's positions lie is
// asked of the tables only should the heap take the document (whereNow),
// so the words stay on it until take has answered. False when the build
// ends.
bool Build::takeByDocs(int32_t doc, const int32_t* in) {
    m_cur.doc = m_cur.segNo = doc;
    m_cur.fromWord = 0;
    resetSums();
    int64_t total = 0;
    for (int32_t w = 0; w < m_wc; ++w) {
        HvkWordResult& W = m_recs[w];
        const int32_t k = in[w];
        W.check_doc = -1;
        W.check_pos = 0;
        W.hit_factor = W.fw.default_w;
        if (k == 0) continue;
        total += k;
        HvkEvalRec& e = m_ev[static_cast<size_t>(w)];
        if (W.doc_hits == 0) ++m_docs[static_cast<size_t>(w)];
        W.doc_hits += k;
        if (W.count_len > e.longest) e.longest = W.count_len;
        const float weighted = 100.0f * W.hit_factor;
        if (weighted == 100.0f && k <= kExactSums && e.wfreq == 0.0f && W.weighted_sum == 0.0f) {
            // Every partial sum of 100s up to 2^24 is exact: the sums are
            // the products.
            e.wfreq = W.weighted_sum = static_cast<float>(100 * k);
        } else {
            for (int32_t i = 0; i < k; ++i) {
                e.wfreq += 100.0f;
                W.weighted_sum += weighted;
            }
        }
    }
    if (total > INT32_MAX - m_nhits) {
        hvk_FailFirst(m_st, HVK_RC_MEMORY, 701);
        return false;
    }
    m_restFirst = m_nhits;
    m_nhits += static_cast<int32_t>(total);
    m_accepted += static_cast<int32_t>(total);
    m_hitsDeferred = true;
    m_restFromWords = true;
    for (int32_t w = 0; w < m_wc; ++w) {
        HvkEvalRec& e = m_ev[static_cast<size_t>(w)];
        const HvkWordResult& W = m_recs[w];
        if (e.wfreq > 0.0f) e.avg_factor = W.weighted_sum / e.wfreq;
    }
    return true;
}

// Where the positions of the document the tables stand on lie: each
// word's records into where (HVK_TABLE_KEYS apart), their number into
// counts[w].
void Build::whereNow(HvkDocWhere* where, int32_t* counts) const {
    for (int32_t w = 0; w < m_wc; ++w)
        counts[w] = hvk_WordTablesWhere(&m_tables[static_cast<size_t>(w)],
                                        where + static_cast<size_t>(w) * HVK_TABLE_KEYS);
}

// writeDocHits' sources: each word's positions from where they lie
// (counts[w] records a word, HVK_TABLE_KEYS apart), in the cursors' order
// (by first hit, then by length).
bool Build::restFromWords(const HvkDocWhere* where, const int32_t* counts) {
    m_restFromWords = false;
    RestSource* src = m_rest.data();
    int32_t live = 0;
    for (int32_t w = 0; w < m_wc; ++w) {
        HvkWordResult& W = m_recs[w];
        std::vector<int32_t>& v = m_restPos[static_cast<size_t>(w)];
        v.clear();
        if (hvk_DocWhereMerged(where + static_cast<size_t>(w) * HVK_TABLE_KEYS, counts[w], 1, HVK_ANY_POS - 1,
                               &v, m_st) < 0)
            return false;
        if (v.empty()) continue;
        const RestSource one{v.data(), v.data() + v.size(), W.count_len, w};
        int32_t j = live++;
        for (; j > 0 && (*src[j - 1].at > v[0] || (*src[j - 1].at == v[0] && src[j - 1].len > one.len)); --j)
            src[j] = src[j - 1];
        src[j] = one;
    }
    m_restLive = live;
    return true;
}

// take for m_later: the heap takes the document, which pushes out its
// weakest; the range of its hits is made room for as take would store
// them, and where their positions lie is kept.
void Build::takeLater(float score) {
    const int32_t doc = m_cur.segNo;
    const int32_t n = m_out->dataform == 2 ? 1 : m_nhits;
    if (const HvkRankedDoc* weakest = hvk_RankHeapWeakest(m_out, m_req->rankcount)) dropLater(weakest->doc);
    HvkRankedDoc x{doc, m_cbvalue, score, m_out->hits, n, m_key};
    if (hvk_RankHeapInsert(&x, m_req->rankcount, m_out, m_st) != 0 || failed()) return;
    if (x.first >= m_out->hits) {
        hvk_ResultAppendLater(doc, n, m_out, m_st);
        if (failed()) return;
        *m_docnum += 1;
        *m_occnum += n;
    } else {
        hvk_ResultStoreAtLater(n, x.first, m_out, m_st);
        if (failed()) return;
    }
    keepLater(doc);
}

void Build::keepLater(int32_t doc) {
    const size_t per = static_cast<size_t>(m_wc) * HVK_TABLE_KEYS;
    int32_t slot;
    try {
        if (!m_laterFree.empty()) {
            slot = m_laterFree.back();
            m_laterFree.pop_back();
        } else {
            slot = static_cast<int32_t>(m_laterDocs.size());
            if (static_cast<size_t>(slot) >= m_laterSlots) laterSlots(2 * m_laterSlots);
        }
        m_laterDocs.push_back(Later{doc, slot});
    } catch (...) {
        hvk_FailFirst(m_st, HVK_RC_MEMORY, 701);
        return;
    }
    whereNow(m_laterWhere.get() + per * static_cast<size_t>(slot),
             m_laterCount.data() + static_cast<size_t>(m_wc) * static_cast<size_t>(slot));
}

// At least n slots, those taken kept; throws std::bad_alloc.
void Build::laterSlots(size_t n) {
    const size_t per = static_cast<size_t>(m_wc) * HVK_TABLE_KEYS;
    std::unique_ptr<HvkDocWhere[]> more(new HvkDocWhere[n * per]);
    if (m_laterSlots > 0) std::copy(m_laterWhere.get(), m_laterWhere.get() + m_laterSlots * per, more.get());
    m_laterWhere = std::move(more);
    m_laterSlots = n;
    m_laterCount.resize(n * static_cast<size_t>(m_wc));
}

void Build::dropLater(int32_t doc) {
    auto it = std::lower_bound(m_laterDocs.begin(), m_laterDocs.end(), doc,
                               [](const Later& l, int32_t d) { return l.doc < d; });
    if (it == m_laterDocs.end() || it->doc != doc) return;
    m_laterFree.push_back(it->slot);
    m_laterDocs.erase(it);
}

// The hit records of the part's documents the heap still holds, where
// their ranges were made room for, as writeDocHits and the compaction make
// them when the heap takes a document.
void Build::finishLater() {
    if (!m_later || failed()) return;
    const size_t per = static_cast<size_t>(m_wc) * HVK_TABLE_KEYS;
    for (int32_t i = 0; i < m_out->ranked_count && !failed(); ++i) {
        const HvkRankedDoc* d = hvk_RankHeapAt(m_out, i);
        auto it = std::lower_bound(m_laterDocs.begin(), m_laterDocs.end(), d->doc,
                                   [](const Later& l, int32_t doc) { return l.doc < doc; });
        if (it == m_laterDocs.end() || it->doc != d->doc) continue;
        const size_t slot = static_cast<size_t>(it->slot);
        if (!restFromWords(m_laterWhere.get() + per * slot, m_laterCount.data() + slot * m_wc)) return;
        int64_t total = 0;
        for (int32_t s = 0; s < m_restLive; ++s)
            total += m_rest[static_cast<size_t>(s)].end - m_rest[static_cast<size_t>(s)].at;
        m_cur.segNo = d->doc;
        m_restFirst = 0;
        m_nhits = static_cast<int32_t>(total);
        if (!writeDocHits()) return;
        int32_t n = m_nhits;
        hvk_HitsCompact(m_hits, &n);
        if (m_out->dataform == 2) n = 1;
        if (n != d->count) {
            hvk_FailFirst(m_st, HVK_RC_UNEXPECTED, 701);
            return;
        }
        hvk_ResultFill(m_hits, n, d->first, m_out);
    }
}

void Build::runSingle() {
    if (!setUp()) return;
    if (singleCounted()) return runSingleCounted();
    HvkWordResult& w = m_recs[0];
    HvkEvalRec& own = m_ev[static_cast<size_t>(m_nodes[0].own)];
    own.avg_factor = 1.0f;
    if (!startWord(0)) return;
    while (!m_ended && w.end_flag != 'Y' && !m_interrupt.due(m_st)) {
        if (!seekTo(w)) return;
        bool passed = false;
        if (!scopeAndKey(&passed)) return;
        if (passed) continue;
        resetSums();
        if (!stands(w)) {
            if (!step(0, HVK_STEP_NEXT)) return;
            continue;
        }
        if (m_docBatch) {
            const int32_t only = 0;
            if (!collectDoc(&only, 1)) return;
        }
        while (stands(w))
            if (!collect(0) || !collectedDue()) return;
        if (m_nhits >= HVK_HITS_PER_STEP && m_interrupt.dueAfter(m_nhits / HVK_HITS_PER_STEP, m_st)) return;
        if (m_accepted > 0) {
            HvkEvalRec& e = m_ev[0];
            if (m_scoring && e.wfreq > 0.0f) e.avg_factor = w.weighted_sum / e.wfreq;
            take();
            if (failed() || m_ended) return;
        }
        if (!docDone()) return;
    }
}

}  // namespace

void hvk_ResultListBuild(HvkWordResult* recs, int32_t word_count, const HvkRankRequest* req, HvkOpNode* nodes,
                         int32_t node_count, const HvkBuildPart* part, HvkResultOut* out, int32_t* docnum,
                         int32_t* occnum, const HvkSkipCallback* skip, HvkStatus* status) {
    Build b(recs, word_count, req, nodes, node_count, part, out, docnum, occnum, skip, status, false);
    b.runGeneral();
}

void hvk_ResultListBuildOne(HvkWordResult* recs, const HvkRankRequest* req, HvkOpNode* node,
                            const HvkBuildPart* part, HvkResultOut* out, int32_t* docnum, int32_t* occnum,
                            const HvkSkipCallback* skip, HvkStatus* status) {
    Build b(recs, 1, req, node, 1, part, out, docnum, occnum, skip, status, true);
    b.runSingle();
}
