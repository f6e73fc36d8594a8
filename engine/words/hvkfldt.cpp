/*
 * Keeps, per part, a sorted table of the fields a search reads, and answers from it whether a hit
 * lies inside one. hvk_FieldWeightsSet prepares everything: it builds the field lists, fills and
 * opens the words' table and the nodes' tables, cuts each list down to the fields that were found,
 * and normalises the weights. Afterwards hvk_FieldPassMark tests the hits of one document against
 * one field, and hvk_HitFieldFind tests one hit against a whole weight list. Both find the field
 * by binary search, so fields must be added before the table is opened, and the readers are shared
 * by later calls.
 */
#include "hvkfldt.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "hvkarena.h"
#include "hvkpsbr.h"
#include "hvkstatus.h"

namespace {

// First entry in [from, count) whose field is not below f.
int32_t lowerBound(const HvkFieldTable* t, int32_t from, uint16_t f) {
    // Binary search over [from, count). With fields 3, 7, 9 and f = 8 it tests 7, then 9, and
    // returns 2; an f above all of them returns count, so callers check the index before reading
    // the entry.
    int32_t lo = from, hi = t->count;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (t->entries[mid].field < f)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Whether the hit (pos, len) of the reader's current document lies inside
// an occurrence; *later: a field position follows the hit.
int insideOccurrence(HvkMarkList* m, HvkIndexDesc* d, int32_t pos, int32_t len, int* later,
                     HvkStatus* status) {
    // i is the index of the first field position above pos. With positions 10, 20, 30, 35 the hit
    // (12, 8) gets i = 1 and ends at 20, so it is inside; (12, 9) ends at 21 and is not. The hit
    // (22, 1) gets i = 2, an even index, so it stands between occurrences, but *later is 1 because
    // 30 still follows.
    int32_t i = hvk_MarkListAbove(m, d, pos, 861, status);
    if (status->retcode != 0) return 0;
    if (later != nullptr) *later = i < m->count ? 1 : 0;
    if (i >= m->count || i % 2 == 0) return 0;
    return pos >= m->pos[i - 1] && static_cast<int64_t>(pos) + len <= m->pos[i] ? 1 : 0;
}

struct FindCtx {
    HvkOpenPart* part;
    const HvkFieldTable* t;
    int32_t doc, pos, len;
    int32_t place;  // where the previous field's search ended
    HvkStatus* status;
};

int insideField(void* vctx, uint16_t field, int* later) {
    auto* c = static_cast<FindCtx*>(vctx);
    *later = 0;
    if (c->status->retcode != 0) return 0;
    // The search resumes where the previous field's ended, so within one FindCtx the fields must
    // be asked in ascending order; a smaller field asked later would be reported as absent.
    c->place = lowerBound(c->t, c->place, field);
    if (c->place >= c->t->count || c->t->entries[c->place].field != field) return 0;
    HvkMarkList* m = c->t->entries[c->place].reader;
    if (m == nullptr || !hvk_MarkListSeek(m, &c->part->desc, c->doc, c->status)) return 0;
    return insideOccurrence(m, &c->part->desc, c->pos, c->len, later, c->status);
}

int inTable(void* ctx, uint16_t f) {
    int32_t next;
    return hvk_FieldTablePresent(static_cast<const HvkFieldTable*>(ctx), f, &next);
}

void tablePresent(HvkFieldWeights* r, const HvkFieldTable* t) {
    hvk_FieldListReduce(r, &inTable, const_cast<HvkFieldTable*>(t));
}

void tableFill(HvkFieldTable* t, const HvkFieldWeights& r, HvkStatus* status) {
    // Lists of several words may name the same field; hvk_FieldTableAdd ignores the repeats.
    for (int32_t i = 0; i < r.count && status->retcode == 0; ++i)
        hvk_FieldTableAdd(t, r.list[i].field, status);
}

}  // namespace

void hvk_FieldTableInit(HvkFieldTable* t, uint8_t weighted) {
    // Clears the pointers without freeing anything, so a table that owns arrays must go through
    // hvk_FieldTableRelease instead.
    memset(t, 0, sizeof *t);
    t->weighted = weighted;
}

void hvk_FieldTableAdd(HvkFieldTable* t, uint16_t field, HvkStatus* status) {
    int32_t at = lowerBound(t, 0, field);
    if (at < t->count && t->entries[at].field == field) return;
    if (t->count == t->cap) {
        int32_t cap = t->cap == 0 ? 4 : t->cap * 2;
        // The result goes to a local first, so that on failure the table still holds its old array
        // for the release.
        auto* grown = static_cast<HvkFieldEntry*>(
            hvk_SearchRealloc(t->entries, sizeof(HvkFieldEntry) * static_cast<size_t>(cap)));
        if (grown == nullptr) {
            hvk_FailFirst(status, HVK_RC_MEMORY, 860);
            return;
        }
        t->entries = grown;
        t->cap = cap;
    }
    // Opens a gap at the sorted place: adding 5 to 3, 9 gives at = 1 and moves one entry. The new
    // entry has no reader until hvk_FieldTableOpen.
    memmove(&t->entries[at + 1], &t->entries[at], sizeof(HvkFieldEntry) * static_cast<size_t>(t->count - at));
    t->entries[at] = HvkFieldEntry{field, nullptr};
    ++t->count;
}

int hvk_FieldTablePresent(const HvkFieldTable* t, uint16_t field, int32_t* next) {
    int32_t at = lowerBound(t, 0, field);
    bool present = at < t->count && t->entries[at].field == field;
    int32_t after = present ? at + 1 : at;
    *next = after < t->count ? t->entries[after].field : -1;
    return present ? 1 : 0;
}

int hvk_FieldReaderOpen(HvkMarkList* r, HvkOpenPart* part, uint16_t field, int32_t* next, HvkStatus* status) {
    uint8_t key[6];
    HvkKeyRec rec;
    int32_t number = -1;
    *next = -1;
    memset(r, 0, sizeof *r);
    // The reader starts out as ended, so a field without postings leaves a reader that stands on
    // no document.
    r->doc = r->asked = -1;
    r->reader.docEnd = 'Y';
    r->reader.doc = HVK_DOC_END;
    if (hvk_KeyLookupChar(field, key, part, &rec, &number, status) != 0 || status->retcode != 0) return 0;
    // The lookup may answer with a neighbouring key, so the four key bytes are compared before the
    // record is taken as this field's.
    const bool present = number >= 0 && rec.kind == 'D' && rec.length > 0 && memcmp(rec.head, key, 4) == 0;
    if (!present) {
        // The next character key of the part, if any, bounds the fields
        // that need no lookup of their own.
        if (number >= 0 && number < part->info.charKeys && rec.kind == 'D' && rec.length > 0)
            *next = hvk_GetCode16(rec.head);
        return 0;
    }
    hvk_MarkListInit(r, &rec);
    hvk_ListReaderNextDoc(&part->desc, &r->reader, 0, status);
    return status->retcode == 0 ? 1 : 0;
}

void hvk_FieldTableOpen(HvkFieldTable* t, HvkOpenPart* part, HvkStatus* status) {
    if (t->count == 0) return;
    t->readers =
        static_cast<HvkMarkList*>(hvk_SearchCalloc(static_cast<size_t>(t->count), sizeof(HvkMarkList)));
    if (t->readers == nullptr) {
        hvk_FailFirst(status, HVK_RC_MEMORY, 861);
        t->count = 0;
        return;
    }
    int32_t kept = 0;
    // next = 0 means that no bound is known. For fields 5, 6, 9 in a part whose first field after
    // 5 is 9, the failed lookup of 5 sets next = 9, so 6 is skipped without a lookup and 9 is
    // looked up again; -1 ends all further lookups.
    int32_t next = 0;
    for (int32_t i = 0; i < t->count; ++i) {
        const uint16_t f = t->entries[i].field;
        if (next < 0 || f < next) continue;  // known to have no list
        HvkMarkList* r = &t->readers[kept];
        if (hvk_FieldReaderOpen(r, part, f, &next, status)) {
            // Compacts in place: kept never passes i, so no entry still to be read is overwritten,
            // and the order stays ascending.
            t->entries[kept++] = HvkFieldEntry{f, r};
            next = 0;
            continue;
        }
        if (status->retcode != 0) {
            HvkStatus scratch{};
            // The reader that failed is not yet counted in kept, so it is released on its own; the
            // table's release then closes just the kept ones. Scratch takes their failures, since
            // status already holds the first.
            hvk_MarkListRelease(r, &scratch);
            t->count = kept;
            hvk_FieldTableRelease(t, &scratch);
            return;
        }
    }
    t->count = kept;
}

void hvk_FieldTableRelease(HvkFieldTable* t, HvkStatus* status) {
    for (int32_t i = 0; i < t->count; ++i) {
        if (t->entries[i].reader == nullptr) continue;
        // A fresh status per reader lets the remaining ones be closed after a failure.
        HvkStatus one{};
        hvk_MarkListRelease(t->entries[i].reader, &one);
        if (one.retcode != 0) hvk_StatusKeepFirst(status, &one);
    }
    hvk_SearchFree(t->readers);
    hvk_SearchFree(t->entries);
    uint8_t weighted = t->weighted;
    hvk_FieldTableInit(t, weighted);
}

void hvk_FieldPassMark(HvkOpenPart* part, const HvkFieldTable* t, uint16_t field, const HvkResultEntry* hits,
                       HvkHitState* hs, int32_t count, HvkStatus* status) {
    for (int32_t k = 0; k < count; ++k) hs[k].active = 0;
    if (count == 0) return;
    int32_t at = lowerBound(t, 0, field);
    if (at >= t->count || t->entries[at].field != field || t->entries[at].reader == nullptr) return;
    HvkMarkList* m = t->entries[at].reader;
    // One seek on the first hit's document serves the whole loop, which is why hits of several
    // documents cannot be passed together.
    if (!hvk_MarkListSeek(m, &part->desc, hits[0].doc, status)) return;
    for (int32_t k = 0; k < count; ++k) {
        hs[k].active = insideOccurrence(m, &part->desc, hits[k].pos, hits[k].len, nullptr, status);
        if (status->retcode != 0) return;
    }
}

int32_t hvk_HitFieldFind(HvkOpenPart* part, const HvkFieldTable* t, const HvkFieldWeights* fw, int32_t doc,
                         int32_t pos, int32_t len, float* factor, uint16_t* found, HvkStatus* status) {
    FindCtx c{part, t, doc, pos, len, 0, status};
    // insideField has no return value for a failure, so it answers 0 and the status is checked
    // once the decision is back.
    int32_t answer = hvk_HitFieldDecide(fw, t->weighted, &insideField, &c, factor, found);
    return status->retcode != 0 ? HVK_HIT_FAIL : answer;
}

int32_t hvk_HitFieldCheck(HvkOpenPart* part, const HvkFieldTable* t, HvkWordResult* w, HvkStatus* status) {
    float factor = 0.0f;
    uint16_t found = 0;
    int32_t answer =
        hvk_HitFieldFind(part, t, &w->fw, w->view_doc, w->view_pos, w->view_val.len, &factor, &found, status);
    if (answer == HVK_HIT_ACCEPT) w->hit_factor = factor;
    return answer;
}

int32_t hvk_FieldRecordCount(const HvkOpNode* nodes, int32_t node_count, int32_t word_count) {
    int32_t records = word_count;
    // With 3 words and nodes whose own indexes are 3 and 4 the result is 5.
    for (int32_t n = 0; n < node_count; ++n)
        if (nodes[n].own + 1 > records) records = nodes[n].own + 1;
    return records;
}

void hvk_FieldWeightsSet(HvkOpenPart* part, const HvkOpNode* nodes, int32_t node_count, HvkWordResult* recs,
                         int32_t word_count, HvkFieldTable* words_table, HvkFieldTable* node_tables,
                         const HvkRankRequest* req, HvkStatus* status) {
    const uint8_t weighted = req != nullptr && (req->flags & 0x01) != 0 ? 1 : 0;
    // All tables are initialised before the first return, so that they can be released whichever
    // way this function ends.
    hvk_FieldTableInit(words_table, weighted);
    for (int32_t n = 0; n < node_count; ++n) hvk_FieldTableInit(&node_tables[n], weighted);
    if (node_count <= 0) return;

    // The pure steps work on one array of field records: on the stack for
    // the few records of most conditions.
    const int32_t records = hvk_FieldRecordCount(nodes, node_count, word_count);
    constexpr int32_t kNear = 8;
    HvkFieldWeights fwNear[kNear];
    HvkFieldNode fnNear[kNear];
    HvkSearchVector<HvkFieldWeights> fwFar;
    HvkSearchVector<HvkFieldNode> fnFar;
    HvkFieldWeights* fw = fwNear;
    HvkFieldNode* fn = fnNear;
    if (records > kNear || node_count > kNear) {
        if (!fwFar.assign(static_cast<size_t>(records)) || !fnFar.assign(static_cast<size_t>(node_count))) {
            hvk_FailFirst(status, HVK_RC_MEMORY, 862);
            return;
        }
        fw = fwFar.data();
        fn = fnFar.data();
    }
    for (int32_t i = 0; i < records; ++i) fw[i] = recs[i].fw;
    for (int32_t n = 0; n < node_count; ++n)
        fn[n] = HvkFieldNode{nodes[n].count, nodes[n].opnd, nodes[n].own};

    hvk_FieldListsBuild(fw, fn, node_count, weighted, status);
    if (status->retcode == 0) {
        // The words share one table, which must be filled from all their lists before it is
        // opened; only then can each list be reduced to what the part holds.
        for (int32_t i = 0; i < word_count; ++i) tableFill(words_table, fw[i], status);
        if (status->retcode == 0) hvk_FieldTableOpen(words_table, part, status);
        for (int32_t i = 0; i < word_count && status->retcode == 0; ++i) tablePresent(&fw[i], words_table);
    }
    for (int32_t n = 0; n < node_count && status->retcode == 0; ++n) {
        HvkFieldWeights& own = fw[nodes[n].own];
        tableFill(&node_tables[n], own, status);
        if (status->retcode == 0) hvk_FieldTableOpen(&node_tables[n], part, status);
        if (status->retcode == 0) tablePresent(&own, &node_tables[n]);
    }
    if (status->retcode == 0) hvk_FieldWeightsNormalise(fw, fn, node_count, weighted);

    // Back into the results in every case, so that the release finds the lists.
    for (int32_t i = 0; i < records; ++i) recs[i].fw = fw[i];
    if (status->retcode != 0) return;
    for (int32_t i = 0; i < word_count; ++i) {
        HvkWordResult& w = recs[i];
        if (!w.fw.cannot_match) continue;
        if (w.next != nullptr && w.next != &hvk_EndOfHitsNext) {
            HvkStatus one{};
            // HVK_DOC_END as the target asks the operation to release what it holds. This must
            // come before hvk_EndOfHits replaces it, and has its own status so that the other
            // words are still handled.
            w.next(&w, w.part, w.arg2, nullptr, HVK_DOC_END, 0, &one);
            hvk_StatusKeepFirst(status, &one);
        }
        hvk_EndOfHits(&w);
    }
}
