/*
 * Decides whether a word's hit counts, by its fields or by the delimiter unit its ranges refer to,
 * and serves units and field passes to the evaluation's callbacks. A HvkDelimReader joins a mark
 * list with the last unit found, so hvk_HitCheck calls hvk_DelimUnitAt only when a hit leaves that
 * unit. HvkEvalReaders is the shared state: hvk_DelimReadersOpen clears it first, so
 * hvk_EvalEnvSet has to come after. The readers of 'D' nodes hang on the nodes themselves and are
 * closed separately.
 */
#include "hvkdlrd.h"

#include <stdlib.h>
#include <string.h>

#include "hvkarena.h"
#include "hvkstatus.h"

namespace {

// A new reader on delimiter list dlmno, or null with the status set.
HvkDelimReader* newReader(HvkOpenPart* part, int32_t dlmno, HvkStatus* status) {
    // The number indexes specialKeys and hvk_DelimReaderOpen does not check it: 32 passes, 33
    // fails here.
    if (dlmno < 0 || dlmno > HVK_DELIM_MAX) {
        hvk_FailFirst(status, HVK_RC_RANGE, 1419);
        return nullptr;
    }
    auto* r = static_cast<HvkDelimReader*>(hvk_SearchCalloc(1, sizeof(HvkDelimReader)));
    if (r == nullptr) {
        hvk_FailFirst(status, HVK_RC_MEMORY, 259);
        return nullptr;
    }
    hvk_DelimReaderOpen(part, r, dlmno, status);
    return r;
}

// The pointer is taken by reference and cleared, so a second call does nothing. The mark list must
// be released first, as it lies inside the record.
void freeReader(HvkDelimReader*& r) {
    if (r == nullptr) return;
    hvk_DelimReaderRelease(r);
    hvk_SearchFree(r);
    r = nullptr;
}

// The unit of the kept positions around p: the first position above p
// closes it, the one before opens it.
HvkDelimUnit unitOf(const HvkMarkList& m, int32_t i, int32_t first) {
    // i is the index of the first kept position above p. With positions 5 and 9 and first 1, p = 5
    // gives i = 1 and unit 2 from 5 up to but not including 9; p = 9 gives i = 2 and the open unit
    // 3 from 9.
    if (i < m.count) {
        int32_t prev = i > 0 ? m.pos[i - 1] : 0;
        return HvkDelimUnit{i + 1, prev > first ? prev : first, m.pos[i]};
    }
    int32_t last = m.count > 0 ? m.pos[m.count - 1] : 0;
    return HvkDelimUnit{m.count + 1, last > first ? last : first, HVK_POS_ANY};
}

int32_t rangeAnswer(HvkWordResult* w, const HvkDelimUnit* u, int32_t segEnd) {
    int32_t a = hvk_RangeCheck(w->rangenum, w->range, w->lowest_range, w->highest_range, u, w->view_doc,
                               w->view_pos, w->view_val.len, segEnd, &w->check_doc, &w->check_pos);
    if (a == HVK_HIT_ACCEPT) w->hit_factor = w->fw.default_w;
    return a;
}

}  // namespace

void hvk_DelimReaderOpen(HvkOpenPart* part, HvkDelimReader* r, int32_t dlmno, HvkStatus* status) {
    (void)status;
    // Clears without freeing: a reader still in use must go through hvk_DelimReaderRelease first,
    // or its kept positions are lost.
    memset(r, 0, sizeof *r);
    hvk_MarkListInit(&r->list, &part->info.specialKeys[dlmno]);
    r->desc = &part->desc;
    r->seg = -1;
}

void hvk_DelimReaderRelease(HvkDelimReader* r) {
    HvkStatus scratch{};
    hvk_MarkListRelease(&r->list, &scratch);
}

void hvk_DelimUnitAt(HvkOpenPart* part, HvkDelimReader* r, int32_t doc, int32_t pos, const HvkPostCursor* cur,
                     HvkDelimUnit* unit, HvkStatus* status) {
    HvkMarkList& m = r->list;
    HvkDelimUnit u{};
    const bool boundary = hvk_PartHasBoundaryList(part);
    if (!boundary || m.reader.keyKind == 'D') {
        // Documents as the list holds them; with a boundary list the
        // reported document, positions relative to its segment.
        const int32_t d = boundary ? cur->segNo : doc;
        const int32_t p = boundary ? pos - cur->segStart : pos;
        if (!hvk_MarkListSeek(&m, r->desc, d, status)) {
            u = HvkDelimUnit{1, 1, HVK_POS_ANY};
        } else {
            int32_t i = hvk_MarkListAbove(&m, r->desc, p, 259, status);
            u = unitOf(m, i, 1);
        }
        if (boundary) {
            // An open end is already HVK_POS_ANY, so the sum is made in 64 bits; whatever reaches
            // that mark becomes the segment's end.
            int64_t end = static_cast<int64_t>(u.end) + cur->segStart;
            u.start += cur->segStart;
            u.end = end > HVK_POS_ANY - 1 ? cur->segEnd : static_cast<int32_t>(end);
        }
    } else {
        // Positions of the posting document: units are counted from the
        // segment's first position and cut at its end.
        const int32_t s = cur->segStart + 1;
        if (!hvk_MarkListSeek(&m, r->desc, cur->doc, status)) {
            u = HvkDelimUnit{1, s, cur->segEnd};
        } else {
            // b counts the delimiters before the segment. With delimiters 40, 90, 130 and 170,
            // segStart 100, segEnd 150 and pos 135: b = 2 and i = 3, so unit 4 becomes unit 2, and
            // its range 130 to 170 is cut to 150.
            int32_t b = hvk_MarkListAbove(&m, r->desc, s - 1, 259, status);
            int32_t i = status->retcode == 0 ? hvk_MarkListAbove(&m, r->desc, pos, 259, status) : b;
            u = unitOf(m, i, s);
            u.unit -= b;
            if (u.end > cur->segEnd) u.end = cur->segEnd;
        }
    }
    // A failure leaves the cached unit and its segment number as they were, and *unit unwritten.
    if (status->retcode != 0) return;
    r->seg = cur != nullptr ? cur->segNo : doc;
    r->unit = u;
    if (unit != nullptr) *unit = u;
}

int32_t hvk_HitCheck(HvkOpenPart* part, HvkWordResult* w, HvkDelimReader* const* delim,
                     const HvkFieldTable* table, const HvkPostCursor* cur, HvkStatus* status) {
    // No target: a skip goes to the next hit.
    w->check_doc = -1;
    w->check_pos = 0;
    const bool overflow = w->over_doc != 0 || w->over_pos != 0;
    if (w->fw.list != nullptr) {
        if (w->view_val.len == 0 || overflow) return HVK_HIT_SKIP;
        return hvk_HitFieldCheck(part, table, w, status);
    }
    // Without fields or ranges even a hit of length zero or with an overflow mark is accepted; the
    // tests for those belong to the other two paths.
    if (w->rangenum == 0) {
        w->hit_factor = w->fw.default_w;
        return HVK_HIT_ACCEPT;
    }
    if (w->view_val.len == 0 || overflow) return HVK_HIT_SKIP;
    HvkDelimReader* r =
        w->range_dlmno >= 0 && w->range_dlmno <= HVK_DELIM_MAX ? delim[w->range_dlmno] : nullptr;
    if (r == nullptr) {
        // The readers were not opened for this word.
        hvk_FailFirst(status, HVK_RC_UNEXPECTED, 259);
        return HVK_HIT_FAIL;
    }
    const int32_t seg = cur != nullptr ? cur->segNo : w->view_doc;
    // seg must be chosen as hvk_DelimUnitAt chooses r->seg, or the cache could answer for another
    // segment. The unit is half open: with 5 to 9 cached, position 8 is answered from it and 9
    // needs a new lookup.
    if (r->seg != seg || w->view_pos < r->unit.start || w->view_pos >= r->unit.end) {
        hvk_DelimUnitAt(part, r, w->view_doc, w->view_pos, cur, nullptr, status);
        if (status->retcode != 0) return HVK_HIT_FAIL;
    }
    // cur is read only for a part with a boundary list; without one it may be null.
    return rangeAnswer(w, &r->unit, hvk_PartHasBoundaryList(part) ? cur->segEnd : 0);
}

void hvk_DelimReadersOpen(HvkOpenPart* part, HvkWordResult* recs, int32_t word_count, const HvkOpNode* nodes,
                          int32_t node_count, HvkEvalReaders* rd, const HvkRankRequest* req,
                          HvkStatus* status) {
    memset(rd, 0, sizeof *rd);
    for (int32_t i = 0; i < word_count; ++i) {
        HvkWordResult& w = recs[i];
        if (w.rangenum == 0) continue;
        hvk_RangeBounds(w.rangenum, w.range, &w.lowest_range, &w.highest_range);
        const int32_t n = w.range_dlmno;
        if (n < 0 || n > HVK_DELIM_MAX) {
            hvk_FailFirst(status, HVK_RC_RANGE, 1419);
            return;
        }
        if (rd->delim[n] == nullptr) rd->delim[n] = newReader(part, n, status);
        // Raised before the status test so that hvk_EvalRelease reaches every reader opened up to
        // a failure. Words on lists 3 and 0 give 4.
        if (n >= rd->delim_end) rd->delim_end = n + 1;
        if (status->retcode != 0) return;
    }
    if (node_count > 0) {
        rd->node_fields = static_cast<HvkFieldTable*>(
            hvk_SearchCalloc(static_cast<size_t>(node_count), sizeof(HvkFieldTable)));
        if (rd->node_fields == nullptr) {
            hvk_FailFirst(status, HVK_RC_MEMORY, 861);
            return;
        }
        // Set only once the array exists, since hvk_NodesRelease indexes the array by this count.
        rd->node_count = node_count;
    }
    hvk_FieldWeightsSet(part, nodes, node_count, recs, word_count, &rd->fields, rd->node_fields, req, status);
}

void hvk_DelimNodesOpen(HvkOpenPart* part, HvkOpNode* nodes, int32_t node_count, HvkStatus* status) {
    for (int32_t n = 0; n < node_count && status->retcode == 0; ++n) {
        // For a 'D' node, distance is the delimiter list number. Nodes that have a reader are
        // passed over, so a repeated call opens nothing twice.
        if (nodes[n].op != 'D' || nodes[n].delim_reader != nullptr) continue;
        nodes[n].delim_reader = newReader(part, nodes[n].distance, status);
    }
}

void hvk_DelimNodesClose(HvkOpNode* nodes, int32_t node_count) {
    for (int32_t n = 0; n < node_count; ++n) {
        auto* r = static_cast<HvkDelimReader*>(nodes[n].delim_reader);
        freeReader(r);
        // freeReader clears only the local r; a pointer left in the node would make
        // hvk_DelimNodesOpen pass it over.
        nodes[n].delim_reader = nullptr;
    }
}

void hvk_EvalRelease(HvkWordResult* recs, int32_t word_count, const HvkOpNode* nodes, int32_t node_count,
                     HvkEvalReaders* rd, HvkStatus* status) {
    for (int32_t n = 0; n < rd->delim_end; ++n) freeReader(rd->delim[n]);
    rd->delim_end = 0;
    hvk_NodesRelease(recs, word_count, nodes, node_count, rd, status);
}

void hvk_NodesRelease(HvkWordResult* recs, int32_t word_count, const HvkOpNode* nodes, int32_t node_count,
                      HvkEvalReaders* rd, HvkStatus* status) {
    const int32_t records = hvk_FieldRecordCount(nodes, node_count, word_count);
    for (int32_t i = 0; i < records; ++i) {
        hvk_SearchFree(recs[i].fw.list);
        recs[i].fw.list = nullptr;
        recs[i].fw.count = 0;
    }
    for (int32_t n = 0; n < rd->node_count; ++n) hvk_FieldTableRelease(&rd->node_fields[n], status);
    hvk_SearchFree(rd->node_fields);
    rd->node_fields = nullptr;
    rd->node_count = 0;
    hvk_FieldTableRelease(&rd->fields, status);
}

namespace {

void markField(void* ctx, const HvkOpNode* node, uint16_t u, const HvkResultEntry* hits, HvkHitState* hs,
               int32_t count, HvkStatus* status) {
    auto* rd = static_cast<HvkEvalReaders*>(ctx);
    const int32_t n = static_cast<int32_t>(node - rd->nodes);
    // The index has a meaning only for a node of the array given to hvk_EvalEnvSet. A node without
    // a table gets all its hits made inactive, with no failure reported.
    if (n < 0 || n >= rd->node_count) {
        for (int32_t k = 0; k < count; ++k) hs[k].active = 0;
        return;
    }
    hvk_FieldPassMark(rd->part, &rd->node_fields[n], u, hits, hs, count, status);
}

void unitAt(void* ctx, const HvkOpNode* node, int32_t doc, int32_t pos, HvkDelimUnit* unit,
            HvkStatus* status) {
    auto* rd = static_cast<HvkEvalReaders*>(ctx);
    auto* r = static_cast<HvkDelimReader*>(node->delim_reader);
    if (r == nullptr) {
        hvk_FailFirst(status, HVK_RC_UNEXPECTED, 259);
        return;
    }
    hvk_DelimUnitAt(rd->part, r, doc, pos, rd->cursor, unit, status);
}

}  // namespace

void hvk_EvalEnvSet(HvkEvalEnv* env, HvkEvalReaders* rd, HvkOpenPart* part, const HvkOpNode* nodes,
                    const HvkPostCursor* cur, const HvkRankRequest* req) {
    // Only the pointers are kept, so rd, nodes and cur must stay valid as long as env is used.
    rd->part = part;
    rd->nodes = nodes;
    rd->cursor = cur;
    memset(env, 0, sizeof *env);
    env->req = req;
    env->mark_field = &markField;
    env->field_ctx = rd;
    env->unit_at = &unitAt;
    env->unit_ctx = rd;
    hvk_EvalEnvDoc(env, cur);
}

void hvk_EvalEnvDoc(HvkEvalEnv* env, const HvkPostCursor* cur) {
    // Without a cursor the document fields stay as they were, which is zero right after
    // hvk_EvalEnvSet's memset.
    if (cur == nullptr) return;
    env->doc = cur->segNo;
    env->seg_start = cur->segStart;
    env->from_word = cur->fromWord;
}
