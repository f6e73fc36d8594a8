/*
 * Runs the words of a condition as forward-moving cursors and keeps them in one sorted order, so
 * that a caller can take the lowest hit, step its word and restore the order. Preparation must
 * come first: it resets the views and gives 'B' words a private boundary reader where the part has
 * such a list. A step then calls the word's own next function and refreshes its view, going
 * through translation when the word has that reader. Sorting and reordering compare the views
 * through an index array, and closing releases what the preparation opened.
 */
#include "hvkwcur.h"
#include "hvkarena.h"
#include "hvkqsort.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "hvkplrd.h"
#include "hvkstatus.h"

namespace {

// -1, 0, 1 on the full key of the builder's order.
int cmpWords(const HvkWordResult& a, const HvkWordResult& b) {
    // Fields are compared, not subtracted, so extreme values cannot wrap. The overflow pair ranks
    // after the position: at posting position 100 the order is (0, 0), (0, 6), (8, 3), which is a
    // real hit, one clamped with 6, and one whose reported document 7 has no segment.
    auto c = [](int64_t x, int64_t y) { return x < y ? -1 : (x > y ? 1 : 0); };
    int r = c(a.view_doc, b.view_doc);
    if (r == 0) r = c(a.view_pos, b.view_pos);
    if (r == 0) r = c(a.over_doc, b.over_doc);
    if (r == 0) r = c(a.over_pos, b.over_pos);
    if (r == 0) r = c(a.view_val.len, b.view_val.len);
    return r;
}

}  // namespace

void hvk_WordCursorsPrepare(HvkWordResult* words, int32_t count, HvkResultOut* ctx, HvkOpenPart* part0,
                            HvkStatus* status) {
    ctx->file = nullptr;
    ctx->word_buf = nullptr;
    int32_t inFile = ctx->hits - ctx->in_memory;
    if (inFile > 0) {
        int32_t first = -1;
        // Every word from the first spilled one on is treated as spilled, which relies on the
        // words standing in counter_start order. With in_memory 100, a word starting at 90 with 10
        // entries stays in memory, one with 11 does not.
        for (int32_t i = 0; i < count; ++i)
            if (static_cast<int64_t>(words[i].counter_start) + words[i].cand_share > ctx->in_memory) {
                first = i;
                break;
            }
        if (first >= 0) {
            int32_t wordsLeft = count - first;
            int32_t size = inFile < 4096 ? inFile : 4096;
            // At least one entry for each remaining word, or the shares below could run out before
            // the last word.
            if (wordsLeft > size) size = wordsLeft;
            ctx->word_buf = static_cast<HvkResultEntry*>(
                hvk_SearchAlloc(sizeof(HvkResultEntry) * static_cast<size_t>(size)));
            if (ctx->word_buf == nullptr) {
                hvk_FailFirstCodes(status, HVK_RC_MEMORY, 262);
                return;
            }
            ctx->word_buf_size = size;
            ctx->file = hvk_BufOpen(ctx->path, "rb");
            if (ctx->file == nullptr) {
                if (status->retcode == 0) hvk_StatusFile(status, HVK_RC_OPEN, 263, ctx->path, errno);
                return;
            }
            ctx->file_pos = 0;
            int32_t used = 0;
            for (int32_t j = first; j < count; ++j) {
                int32_t left = count - j;
                int32_t free_ = size - used;
                // An even share of what is left, cut to the word's own need; the rest passes on to
                // later words. Size 10 for needs of 2, 9 and 9 gives 2, then 8 / 2 = 4, then 4.
                int32_t give = free_ / left;
                if (give < 1) give = 1;
                if (give > words[j].cand_share) give = words[j].cand_share;
                if (give > free_ - (left - 1)) give = free_ - (left - 1);
                if (give < 0) give = 0;
                words[j].buf_start = ctx->word_buf + used;
                words[j].buf_entries = give;
                words[j].buf_count1 = 0;
                words[j].buf_count2 = 0;
                used += give;
            }
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        HvkWordResult& w = words[i];
        w.entry_cursor = w.counter_start;
        // Before every real document, so a word not yet stepped sorts first.
        w.view_doc = -1;
        w.view_pos = 0;
        memset(&w.view_val, 0, sizeof w.view_val);
        w.over_doc = 0;
        w.over_pos = 0;
        w.end_flag = 'N';
        // Overwritten without being released, so words prepared before must have gone through
        // hvk_WordCursorsClose.
        w.own_boundary = nullptr;
    }
    // A BACKREF word reports reported documents; in a part with a boundary
    // list it translates them into postings through a reader of its own.
    if (part0 == nullptr || !hvk_PartHasBoundaryList(part0)) return;
    for (int32_t i = 0; i < count; ++i) {
        if (words[i].type != 'B') continue;
        auto* r = static_cast<HvkListReader*>(hvk_SearchCalloc(1, sizeof(HvkListReader)));
        if (r == nullptr) {
            hvk_FailFirstCodes(status, HVK_RC_MEMORY, 276);
            return;
        }
        hvk_ListReaderInit(r, &part0->info.specialKeys[HVK_SPECIAL_BOUNDARY], -1);
        words[i].own_boundary = r;
    }
}

void hvk_WordCursorsClose(HvkWordResult* words, int32_t count, HvkResultOut* ctx) {
    hvk_SearchFree(ctx->word_buf);
    ctx->word_buf = nullptr;
    if (ctx->file != nullptr) hvk_BufClose(ctx->file);
    ctx->file = nullptr;
    ctx->file_pos = 0;
    for (int32_t i = 0; i < count; ++i) {
        words[i].buf_start = nullptr;
        words[i].buf_entries = words[i].buf_count1 = words[i].buf_count2 = 0;
        if (words[i].own_boundary != nullptr) {
            // Errors from closing the reader end here, since this function has no status to hand
            // them to.
            HvkStatus scratch = {};
            hvk_ListReaderClose(words[i].own_boundary, &scratch);
            hvk_SearchFree(words[i].own_boundary);
            words[i].own_boundary = nullptr;
        }
    }
}

void hvk_WordStep(HvkWordResult* w, int32_t step, const HvkPostCursor* cursor, HvkOpenPart* part0,
                  HvkOpenPart*, HvkStatus* status) {
    // A word with a boundary reader of its own is moved in reported
    // documents, the coordinates of its own hits.
    const bool own = w->own_boundary != nullptr;
    // HVK_STEP_NEXT keeps these values: a negative document asks the next function for the
    // following hit.
    int32_t doc = -1, pos = 0;
    switch (step) {
        case HVK_STEP_DOC_START:
            doc = own ? cursor->segNo : cursor->doc;
            pos = own ? 1 : cursor->segStart;
            break;
        case HVK_STEP_DOC_PAST:
            doc = own ? (cursor->segNo < HVK_DOC_END ? cursor->segNo + 1 : HVK_DOC_END) : cursor->doc;
            pos = own ? 1 : cursor->segEnd;
            break;
        case HVK_STEP_CHECK:
            doc = own ? w->tr_doc : w->check_doc;
            pos = own ? (w->tr_pos < INT32_MAX ? w->tr_pos + 1 : INT32_MAX) : w->check_pos;
            // A target in a document the word has already left would make a forward-only next
            // function stay where it is, so it becomes a plain step.
            if (doc < w->cur_doc) {
                doc = -1;
                pos = 0;
            }
            break;
        default:
            break;
    }
    if (w->next != nullptr) w->next(w, w->part, w->arg2, nullptr, doc, pos, status);
    if (w->cur_doc == HVK_DOC_END) {
        w->end_flag = 'Y';
        w->view_doc = HVK_DOC_END;
        w->view_pos = 0;
        memset(&w->view_val, 0, sizeof w->view_val);
        return;
    }
    if (!own) {
        w->view_doc = w->cur_doc;
        w->view_pos = w->cur_pos;
        w->view_val = w->cur_val;
        return;
    }
    // The untranslated hit is kept apart because translation overwrites the view, while the next
    // check step and the relative position still need it.
    w->tr_doc = w->cur_doc;
    w->tr_pos = w->cur_pos;
    w->tr_val = w->cur_val;
    hvk_WordTranslate(w, part0, status);
}

namespace {

// A translated position against the entry that closes its segment: at or
// beyond it, the position stops there and the second overflow value
// carries the excess + 1.
void clampToEntry(HvkWordResult* w, int64_t p, int32_t closing) {
    // With closing 100, p = 105 gives view_pos 100 and over_pos 6. The + 1 keeps over_pos above 0
    // even when p equals closing, so a clamped hit can be told from a real one.
    if (p >= closing) {
        int64_t excess = p - closing + 1;
        w->view_pos = closing;
        w->over_pos = excess < INT32_MAX ? (int32_t)excess : INT32_MAX;
    } else {
        w->view_pos = (int32_t)p;
    }
}

}  // namespace

void hvk_WordTranslate(HvkWordResult* w, HvkOpenPart* part0, HvkStatus* status) {
    const int32_t n = w->tr_doc, r = w->tr_pos;
    w->over_doc = 0;
    w->over_pos = 0;
    w->view_doc = n;
    w->view_pos = r;
    w->view_val = w->tr_val;
    HvkListReader* b = w->own_boundary;
    if (b == nullptr) return;
    HvkIndexDesc* d = &part0->desc;
    // Skips entries of earlier segments, going to the next posting document only when the current
    // one has no more. The reader never goes back, so hits must come in rising order.
    while (b->first < n) {
        if (b->posEnd != 'Y') {
            hvk_BoundaryWalk(d, b, n, INT32_MIN, status);
        } else {
            if (b->docEnd != 'Y') hvk_BoundaryNextDoc(d, b, b->doc + 1, status);
            if (status->retcode == 0 && b->docEnd == 'Y') {
                // The list ends before the reported document: its hits have
                // no posting. 0x7fffffff, no posting document, sorts them
                // behind every real one.
                w->over_doc = n + 1;
                // Storing n + 1 keeps the pair nonzero for reported document 0 as well.
                w->over_pos = r;
                w->view_doc = HVK_DOC_END;
                w->view_pos = 1;
                return;
            }
        }
        if (status->retcode != 0) return;
    }
    w->view_doc = b->doc;
    if (b->first == n) {
        // Segment n opens at the current entry; the next entry closes it.
        int64_t p = (int64_t)b->pos + r;
        // p had to be computed first, because this walk moves b->pos to the closing entry. If
        // segment n opens at 40 and the next at 60, r = 5 gives 45, while r = 25 gives 65 and is
        // clamped to 60 with over_pos 6. Without a closing entry the segment runs on to the
        // document's end.
        if (hvk_BoundaryWalk(d, b, n < HVK_DOC_END ? n + 1 : n, INT32_MIN, status)) {
            clampToEntry(w, p, b->pos);
        } else if (status->retcode == 0) {
            w->view_pos = p < HVK_POS_ANY ? (int32_t)p : HVK_POS_ANY;
        }
    } else if (b->prevFirst == n) {
        // An earlier hit of segment n has already moved the reader to the closing entry, so the
        // opening one is taken from the prev fields.
        clampToEntry(w, (int64_t)b->prevPos + r, b->pos);
    } else {
        // No segment n in the document: the hit stands at the entry that
        // passed it, behind the hits of that posting.
        w->over_doc = n + 1;
        w->over_pos = r;
        w->view_pos = b->pos;
    }
}

void hvk_WordCursorsSort(const HvkWordResult* words, int32_t* order, int32_t count) {
    // Only the indexes move; the words stay in place and pointers to them remain valid.
    hvk_QuickSort(order, count, [words](int32_t x, int32_t y) { return cmpWords(words[x], words[y]) < 0; });
}

void hvk_WordCursorsReorder(int32_t* live, int32_t moved, int32_t* order, const HvkWordResult* words) {
    // Going from the last moved entry to the first keeps everything behind k sorted, which the
    // search for the new place depends on.
    for (int32_t k = moved - 1; k >= 0; --k) {
        int32_t e = order[k];
        int32_t n = *live;
        if (words[e].end_flag == 'Y') {
            // Behind the live ones.
            memmove(order + k, order + k + 1, sizeof(int32_t) * static_cast<size_t>(n - k - 1));
            order[n - 1] = e;
            *live = n - 1;
            continue;
        }
        // The first entry after k that is not below e: nine probes, then
        // a binary search over the rest.
        int32_t at = k + 1;
        int32_t probe = 0;
        while (at < n && probe < 9 && cmpWords(words[order[at]], words[e]) < 0) {
            ++at;
            ++probe;
        }
        if (at < n && probe == 9 && cmpWords(words[order[at]], words[e]) < 0) {
            int32_t lo = at, hi = n;
            while (lo < hi) {
                int32_t mid = (lo + hi) / 2;
                if (cmpWords(words[order[mid]], words[e]) < 0)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            at = lo;
        }
        // For A, B, C with A now between B and C, at stops at 2, B moves down one and A lands at
        // index 1.
        memmove(order + k, order + k + 1, sizeof(int32_t) * static_cast<size_t>(at - k - 1));
        order[at - 1] = e;
    }
}

int32_t hvk_PostCursorSeek(HvkOpenPart* part, HvkListReader* reader, HvkIndexDesc* descCopy, int32_t doc,
                           int32_t pos, const HvkWordResult* word, HvkPostCursor* cur, HvkStatus* status) {
    if (word == nullptr || !hvk_PartHasBoundaryList(part))
        return hvk_PostCursorSeek(part, reader, descCopy, doc, pos, cur, status);
    if (word->over_doc != 0 || word->over_pos != 0) {
        // The word's reported document has no segment here (or its position
        // ran past the segment): the word itself says where the hit stands.
        if (word->tr_doc != cur->segNo) {
            cur->segNo = word->tr_doc;
            cur->doc = word->view_doc;
            cur->segStart = word->view_pos;
            cur->segEnd = word->view_pos + 1;
        }
        cur->fromWord = 1;
        cur->relPos = word->tr_pos;
        return cur->relPos;
    }
    cur->fromWord = 0;
    if (!hvk_PostCursorSegment(reader, descCopy, doc, pos, cur, status)) return pos;
    // Without a reader of its own the word's position is a posting position: 45 in a segment
    // starting at 40 is 5.
    cur->relPos = word->own_boundary != nullptr ? word->tr_pos : (int32_t)((int64_t)pos - cur->segStart);
    return cur->relPos;
}
