/*
 * Finds the terms related to a given term, or, when no term is given, lists those that have none
 * above them. hvkCNETrefer checks the arguments, opens a reader and chooses between cnet_Traverse
 * and cnet_HighestTerms. cnet_Traverse turns the search hits into the first queue entries, and run
 * then empties the queue while queueRelated refills it. These steps share one Traversal, and a
 * failure travels through the status, which is tested before the work goes on.
 */
#include "cnet_refer.h"

#include <stdlib.h>
#include <string.h>

#include "cnet_dictrec.h"
#include "cnet_reader.h"
#include "cnet_relation.h"

namespace {

struct QueueEntry {
    int32_t word;
    int32_t from;   /* the word it was reached from, -1 for a hit */
    int32_t parent; /* result index of the entry it was reached from */
    HvkCNETRelation rel;
    uint8_t strength;
    uint8_t pad;
    int32_t depth;
};

// A growing ring buffer of pending words.
class Queue {
public:
    ~Queue() { free(items_); }
    bool init() {
        items_ = static_cast<QueueEntry*>(malloc(sizeof(QueueEntry) * kStep));
        cap_ = items_ != nullptr ? kStep : 0;
        return items_ != nullptr;
    }
    bool empty() const { return size_ == 0; }
    // The queue must not be empty, and init must have succeeded, since cap_ is the divisor.
    QueueEntry pop() {
        QueueEntry e = items_[head_];
        head_ = (head_ + 1) % cap_;
        --size_;
        return e;
    }
    bool push(const QueueEntry& e) {
        if (size_ == cap_ && !grow()) return false;
        // The position wraps: with cap_ 128, head_ 126 and size_ 3 the new entry goes to slot 1.
        items_[(head_ + size_) % cap_] = e;
        ++size_;
        return true;
    }

private:
    static constexpr size_t kStep = 128;
    bool grow() {
        auto* bigger = static_cast<QueueEntry*>(malloc(sizeof(QueueEntry) * (cap_ + kStep)));
        if (bigger == nullptr) return false;
        // Copies the entries oldest first, which undoes the wrap and lets head_ restart at 0. A
        // plain realloc would leave wrapped entries at the wrong positions for the new capacity.
        // If the allocation fails, the queue is unchanged.
        for (size_t i = 0; i < size_; ++i) bigger[i] = items_[(head_ + i) % cap_];
        free(items_);
        items_ = bigger;
        head_ = 0;
        cap_ += kStep;
        return true;
    }
    QueueEntry* items_ = nullptr;
    size_t cap_ = 0;
    size_t head_ = 0;
    size_t size_ = 0;
};

class BitSet {
public:
    ~BitSet() { free(bits_); }
    bool init(int32_t n) {
        // The extra byte covers a last partial group of eight and keeps the size above zero when n
        // is 0.
        bits_ = static_cast<uint8_t*>(calloc(static_cast<size_t>(n) / 8 + 1, 1));
        return bits_ != nullptr;
    }
    // Word 10 is bit 2 of byte 1. The index isn't checked here.
    bool test(int32_t n) const { return (bits_[n >> 3] & (1u << (n & 7))) != 0; }
    void set(int32_t n) { bits_[n >> 3] = static_cast<uint8_t>(bits_[n >> 3] | (1u << (n & 7))); }

private:
    uint8_t* bits_ = nullptr;
};

bool roomLeft(const HvkCNETReferResult* res, const HvkCNETReferParm* parm) {
    return static_cast<int64_t>(res->count) < static_cast<int64_t>(parm->maxTerms);
}

// Enters word e with display form into the result; its index, or -1.
int32_t enter(const QueueEntry& e, const uint8_t* display, int32_t length, HvkCNETReferResult* res) {
    // Writes at res->count without a bounds check, so roomLeft must have been true just before.
    HvkCNETReferItem* item = &res->items[res->count];
    memset(item, 0, sizeof *item);
    memcpy(item->term, display, static_cast<size_t>(length));
    item->termLength = static_cast<uint16_t>(length);
    item->depth = e.depth;
    item->strength = e.strength;
    item->parent = e.parent;
    // A hit was reached over no relation, so its relationType stays zero from the memset.
    if (e.depth > 0) cnet_RelationToType(&item->relationType, e.rel);
    return static_cast<int32_t>(res->count++);
}

// The state of one traversal. The queue and the bit set free their memory when it goes out of
// scope, whichever return is taken.
struct Traversal {
    HvkCNETDictionary* d;
    const HvkCNETHeader* h;
    const HvkCNETReferParm* parm;
    HvkCNETReferResult* res;
    HvkCNETRelationSet set;
    Queue queue;
    BitSet visited;
    uint8_t display[CNET_TERM_MAX];
    int32_t displayLength = 0;
    bool found = false;
};

// Queues the related entries of word e that the relation set and strength let through.
void queueRelated(Traversal* t, const QueueEntry& e, int32_t index, int32_t relatedCount,
                  const HvkCNETRelated* related, HvkCNETStatus* st) {
    for (int32_t i = 0; i < relatedCount; ++i) {
        const HvkCNETRelated& r = related[i];
        // A word refused here for its relation or strength isn't marked visited, so another path
        // may still bring it in.
        if (r.word == e.word || r.word == e.from || !cnet_TestRelation(&t->set, r.rel) ||
            r.strength < t->parm->minStrength || t->visited.test(r.word))
            continue;
        // Marked when queued, not when taken out: a word reachable from two entries is queued
        // once, and its parent is the entry that reached it first.
        t->visited.set(r.word);
        const QueueEntry next{r.word, e.word, index, r.rel, r.strength, 0, e.depth + 1};
        if (!t->queue.push(next)) return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4229);
    }
}

void run(Traversal* t, HvkCNETStatus* st) {
    while (!t->queue.empty()) {
        const QueueEntry e = t->queue.pop();
        int32_t relatedCount = 0, termLength = 0;
        const HvkCNETRelated* related = nullptr;
        uint8_t term[CNET_TERM_MAX];
        const int rc =
            cnet_ReadWord(t->d, e.word, nullptr, nullptr, &relatedCount, &related, term, &termLength, st);
        if (rc < 0) return;
        // A word with rc 1 is passed over: it is not entered and its relations are not followed.
        if (rc == 1) continue;
        // Set only once a hit has really been read; cnet_Traverse reports 4213 if that never
        // happens.
        if (e.depth == 0) t->found = true;
        uint8_t display[CNET_TERM_MAX];
        int32_t displayLength = 0;
        cnet_UnnormalizeTerm(t->h->codePage, term, termLength, display, sizeof display, &displayLength, st);
        if (cnet_HasError(st)) return;
        int32_t index = -1;
        // Equal lengths are established first, so memcmp stays within both forms. For the term
        // itself index remains -1, but its relations are still followed below.
        if (displayLength != t->displayLength ||
            memcmp(display, t->display, static_cast<size_t>(displayLength)) != 0) {
            if (!roomLeft(t->res, t->parm)) {
                // Here omitted is a flag, not a count, because the run ends at once. As the queue
                // works breadth first, the entries already in the result are no deeper than the
                // one left out.
                st->omitted = 1;
                return;
            }
            index = enter(e, display, displayLength, t->res);
        }
        // With maxDepth 0 only the hits are handled; with 2, words at depth 1 are still expanded
        // and those at depth 2 are not. The sum is formed in 64 bits so that it can't overflow.
        if (static_cast<int64_t>(e.depth) + 1 <= t->parm->maxDepth) {
            queueRelated(t, e, index, relatedCount, related, st);
            if (cnet_HasError(st)) return;
        }
    }
}

}  // namespace

bool cnet_WordReserved(const HvkCNETWord* w) { return cnet_FirstNonZero(w->rsv, sizeof w->rsv) != nullptr; }

bool cnet_ReferParmReserved(const HvkCNETReferParm* p) {
    return cnet_FirstNonZero(p->rsv1, sizeof p->rsv1) != nullptr ||
           cnet_FirstNonZero(p->rsv2, sizeof p->rsv2) != nullptr;
}

void cnet_Traverse(HvkCNETCursor** slot, HvkCNETDictionary* d, const HvkCNETHeader* h,
                   const HvkCNETWord* term, const HvkCNETReferParm* parm, HvkCNETReferResult* res,
                   HvkCNETStatus* st) {
    Traversal t{d, h, parm, res, {}, {}, {}, {}};
    cnet_BuildRelationSet(parm->relations, parm->userRelations, parm->relationCount, parm->relationList,
                          &t.set, st);
    if (cnet_HasError(st)) return;
    if (!t.queue.init()) return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4228);
    uint8_t key[CNET_TERM_MAX];
    int32_t keyLength = 0;
    cnet_NormalizeTerm(h->codePage, reinterpret_cast<const uint8_t*>(term->word), term->wordLength, key,
                       sizeof key, &keyLength, st);
    // The term is normalized and converted back so that run compares it in the same form as the
    // words it reads from the dictionary.
    if (!cnet_HasError(st))
        cnet_UnnormalizeTerm(h->codePage, key, keyLength, t.display, sizeof t.display, &t.displayLength, st);
    if (cnet_HasError(st)) return;
    int32_t hitCount = 0;
    HvkOccurrence* hits = nullptr;
    cnet_FindTermWords(slot, d, h, key, keyLength, static_cast<uint16_t>(term->precision), term->charMask,
                       &hitCount, &hits, st);
    // hits belongs to this function after the search, so each way out from here on frees it.
    if (cnet_HasError(st)) return free(hits);
    if (hitCount == 0) {
        free(hits);
        return cnet_Fail(st, HVK_CNET_RC_NOT_FOUND, 4212);
    }
    if (!t.visited.init(h->wordCount)) {
        free(hits);
        return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4230);
    }
    for (int32_t i = 0; i < hitCount && !cnet_HasError(st); ++i) {
        const int32_t word = hits[i].docno;
        // The bit set covers only the header's wordCount words, so a hit's number must be checked
        // before it is used as an index.
        if (word < 0 || word >= h->wordCount) {
            cnet_Fail(st, HVK_CNET_RC_INTEGRITY, CNET_EC_CORRUPT);
        } else if (!t.visited.test(word)) {
            // A word that occurs in several hits is queued once, with the strength of its first
            // hit.
            t.visited.set(word);
            const QueueEntry e{word, -1, 0, {0, 0}, hits[i].rtv_flag, 0, 0};
            if (!t.queue.push(e)) cnet_Fail(st, HVK_CNET_RC_MEMORY, 4229);
        }
    }
    free(hits);
    if (cnet_HasError(st)) return;
    run(&t, st);
    // 4212 means that the search had no hits, 4213 that there were hits but none of them could be
    // read as a word.
    if (!cnet_HasError(st) && !t.found) cnet_Fail(st, HVK_CNET_RC_NOT_FOUND, 4213);
}

void cnet_HighestTerms(HvkCNETDictionary* d, const HvkCNETHeader* h, const HvkCNETReferParm* parm,
                       HvkCNETReferResult* res, HvkCNETStatus* st) {
    for (int32_t w = 0; w < h->wordCount; ++w) {
        int32_t relatedCount = 0, termLength = 0;
        const HvkCNETRelated* related = nullptr;
        uint8_t term[CNET_TERM_MAX];
        const int rc = cnet_ReadWord(d, w, nullptr, nullptr, &relatedCount, &related, term, &termLength, st);
        if (rc < 0) return;
        if (rc == 1) continue;
        bool highest = true;
        for (int32_t i = 0; i < relatedCount && highest; ++i) {
            const HvkCNETRelation rel = related[i].rel;
            // Only direct relations are looked at. If words 3 and 8 are symmetric partners, 8 is
            // dropped because 3 is lower, while 3 stays unless another relation rules it out.
            if (rel.kind == CNET_KIND_HIGHER || (rel.kind == CNET_KIND_SYMMETRIC && related[i].word < w))
                highest = false;
        }
        if (!highest) continue;
        if (!roomLeft(res, parm)) {
            // Unlike in run, the scan goes on after the result is full, so omitted ends as the
            // number of terms that didn't fit.
            ++st->omitted;
            continue;
        }
        HvkCNETReferItem* item = &res->items[res->count];
        memset(item, 0, sizeof *item);
        int32_t length = 0;
        cnet_UnnormalizeTerm(h->codePage, term, termLength, reinterpret_cast<uint8_t*>(item->term),
                             sizeof item->term, &length, st);
        if (cnet_HasError(st)) return;
        item->termLength = static_cast<uint16_t>(length);
        item->parent = -1;
        // Counted only after the conversion succeeded, so a failed item is never part of the
        // result.
        ++res->count;
    }
}

HVK_CNET_CAPI void hvkCNETrefer(HvkCNETCursor** slot, const char* name, const char* dir,
                                const HvkCNETWord* term, const HvkCNETReferParm* parm, int32_t rsv,
                                HvkCNETReferResult* res, HvkCNETStatus* status) {
    if (status == nullptr) return;
    cnet_ClearStatus(status);
    try {
        if (!cnet_CheckDictionaryNames(name, dir)) return cnet_Fail(status, HVK_CNET_RC_NAME, 4204);
        if (res == nullptr || parm == nullptr) return cnet_Fail(status, HVK_CNET_RC_PARAM, 4205);
        if (rsv != 0 || (term != nullptr && cnet_WordReserved(term)) || cnet_ReferParmReserved(parm))
            return cnet_Fail(status, HVK_CNET_RC_RESERVED, 4207);
        // Reset only after the checks above: when one of them fails, the result is left as the
        // caller passed it.
        res->count = 0;
        CnetReader r;
        cnet_OpenReader(&r, name, dir, 4208, status);
        if (!cnet_HasError(status) && term == nullptr) {
            // Listing the highest terms follows no relations, so parameters that ask for some are
            // refused rather than ignored.
            if (parm->relations != 0 || parm->relationCount != 0 || parm->maxDepth != 0)
                cnet_Fail(status, HVK_CNET_RC_PARAM, 4209);
            else
                cnet_HighestTerms(r.dict, &r.header, parm, res, status);
        } else if (!cnet_HasError(status)) {
            // The normalized length is measured first because cnet_Traverse puts the key into a
            // buffer of CNET_TERM_MAX bytes.
            int32_t probed = 0;
            if (term->wordLength < 1 || term->wordLength > 64 || term->precision != 100)
                cnet_Fail(status, HVK_CNET_RC_PARAM, 4210);
            else
                cnet_ProbeNormalizedLength(r.header.codePage, reinterpret_cast<const uint8_t*>(term->word),
                                           term->wordLength, &probed, status);
            if (!cnet_HasError(status) && probed > CNET_TERM_MAX) cnet_Fail(status, HVK_CNET_RC_PARAM, 4282);
            if (!cnet_HasError(status)) cnet_Traverse(slot, r.dict, &r.header, term, parm, res, status);
        }
        // Runs after a failed open as well, since the reader may already hold its lock or its
        // dictionary.
        cnet_CloseReader(&r, true, status);
    } catch (...) {
        cnet_Fail(status, HVK_CNET_RC_MEMORY, 4228);
    }
}

// hvkCNETrefer passes slot on to the term search and doesn't release it, so the caller ends the
// search here after the last lookup.
HVK_CNET_CAPI void hvkCNETrefer_Release(HvkCNETCursor** slot, HvkCNETStatus* status) {
    if (status == nullptr) return;
    cnet_ReleaseTermSearch(slot, status);
}
