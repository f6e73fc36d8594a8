/*
 * Prepares, steps, orders and closes the cursors that walk each word's hits. Preparing shares one
 * read buffer among the words whose hits reach into the result file and resets each cursor;
 * stepping moves a word's path and copies its position into the view fields. Those fields lead the
 * sort key, so an order array must be sorted or reordered after steps. The order array holds
 * indexes, and the word records themselves stay where they are. Closing frees the shared buffer
 * and the file together.
 */
#include "hvkwcur.h"
#include "hvkqsort.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "hvkplrd.h"
#include "hvkstatus.h"

namespace {

void fail(HvkStatus* st, int32_t rc, int32_t ec)
{
    if (st->retcode != 0) return;
    st->retcode = rc;
    st->errcode = ec;
}

// -1, 0, 1 on the full key of the builder's order.
int cmpWords(const HvkWordResult& a, const HvkWordResult& b)
{
    // Comparing instead of subtracting avoids overflow between far apart values.
    auto c = [](int64_t x, int64_t y) { return x < y ? -1 : (x > y ? 1 : 0); };
    int r = c(a.view_doc, b.view_doc);
    if (r == 0) r = c(a.view_pos, b.view_pos);
    if (r == 0) r = c(a.over_doc, b.over_doc);
    if (r == 0) r = c(a.over_pos, b.over_pos);
    if (r == 0) r = c(a.view_val.len, b.view_val.len);
    return r;
}

}  // namespace

void hvk_WordCursorsPrepare(HvkWordResult* words, int32_t count, HvkResultOut* ctx, HvkOpenPart*,
                            HvkStatus* status)
{
    ctx->file = nullptr;
    ctx->word_buf = nullptr;
    int32_t inFile = ctx->hits - ctx->in_memory;
    if (inFile > 0) {
        int32_t first = -1;
        // Finds the first word whose hits run past the part in memory. With in_memory 1000, a word
        // starting at 900 with 200 hits ends at 1100 and qualifies. The cast keeps the sum from
        // overflowing.
        for (int32_t i = 0; i < count; ++i)
            if (static_cast<int64_t>(words[i].counter_start) + words[i].cand_share > ctx->in_memory) {
                first = i;
                break;
            }
        if (first >= 0) {
            int32_t wordsLeft = count - first;
            int32_t size = inFile < 4096 ? inFile : 4096;
            // The buffer holds at least one entry for each remaining word, even when that exceeds
            // the 4096 limit.
            if (wordsLeft > size) size = wordsLeft;
            ctx->word_buf = static_cast<HvkResultEntry*>(malloc(sizeof(HvkResultEntry) * static_cast<size_t>(size)));
            if (ctx->word_buf == nullptr) {
                fail(status, HVK_RC_MEMORY, 262);
                return;
            }
            ctx->word_buf_size = size;
            ctx->file = hvk_BufOpen(ctx->path, "rb");
            if (ctx->file == nullptr) {
                // The buffer stays in ctx here, where hvk_WordCursorsClose finds and frees it.
                if (status->retcode == 0) hvk_StatusFile(status, HVK_RC_OPEN, 263, ctx->path, errno);
                return;
            }
            ctx->file_pos = 0;
            int32_t used = 0;
            // Each word gets an even part of what is still free, but no more than its own hits, so
            // a small word leaves room for later ones. With 4096 entries and shares of 100, 5000
            // and 5000, the words get 100, 1998 and 1998.
            for (int32_t j = first; j < count; ++j) {
                int32_t left = count - j;
                int32_t free_ = size - used;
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
        // -1 sorts before every document from 0 up, so a word not yet stepped comes first.
        w.view_doc = -1;
        w.view_pos = 0;
        memset(&w.view_val, 0, sizeof w.view_val);
        w.over_doc = 0;
        w.over_pos = 0;
        w.end_flag = 'N';
        // Parts written by this engine have no boundary list, so no word
        // needs a boundary reader of its own.
        w.own_boundary = nullptr;
    }
}

void hvk_WordCursorsClose(HvkWordResult* words, int32_t count, HvkResultOut* ctx)
{
    free(ctx->word_buf);
    ctx->word_buf = nullptr;
    if (ctx->file != nullptr) hvk_BufClose(ctx->file);
    ctx->file = nullptr;
    ctx->file_pos = 0;
    for (int32_t i = 0; i < count; ++i) {
        // These pointers led into the buffer just freed.
        words[i].buf_start = nullptr;
        words[i].buf_entries = words[i].buf_count1 = words[i].buf_count2 = 0;
        if (words[i].own_boundary != nullptr) {
            // Closing has no status to report to, so a failure of the reader's close is dropped.
            HvkStatus scratch = {};
            hvk_ListReaderClose(words[i].own_boundary, &scratch);
            free(words[i].own_boundary);
            words[i].own_boundary = nullptr;
        }
    }
}

void hvk_WordStep(HvkWordResult* w, int32_t step, const HvkPostCursor* cursor, HvkOpenPart*, HvkOpenPart*,
                  HvkStatus* status)
{
    int32_t doc = -1, pos = 0;
    switch (step) {
    case HVK_STEP_DOC_START:
        doc = cursor->doc;
        pos = cursor->segStart;
        break;
    case HVK_STEP_DOC_PAST:
        doc = cursor->doc;
        pos = cursor->segEnd;
        break;
    case HVK_STEP_CHECK:
        doc = w->check_doc;
        pos = w->check_pos;
        // A check target in an earlier document than the current one is replaced by -1 and 0, the
        // same request the default step makes.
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
        // The view must change along with end_flag: hvk_WordCursorsReorder goes by the flag, while
        // hvk_WordCursorsSort sees only the key.
        w->view_doc = HVK_DOC_END;
        w->view_pos = 0;
        memset(&w->view_val, 0, sizeof w->view_val);
        return;
    }
    w->view_doc = w->cur_doc;
    w->view_pos = w->cur_pos;
    w->view_val = w->cur_val;
}

void hvk_WordCursorsSort(const HvkWordResult* words, int32_t* order, int32_t count)
{
    hvk_QuickSort(order, count, [words](int32_t x, int32_t y) { return cmpWords(words[x], words[y]) < 0; });
}

// Expects the stepped words in the first moved entries and the rest of the live entries still
// sorted. Working from the last moved entry to the first keeps everything after k in order, so
// each pass is a single insertion. With order 2, 0, 1 and one moved, word 2 now between 0 and 1
// gives 0, 2, 1.
void hvk_WordCursorsReorder(int32_t* live, int32_t moved, int32_t* order, const HvkWordResult* words)
{
    for (int32_t k = moved - 1; k >= 0; --k) {
        int32_t e = order[k];
        int32_t n = *live;
        if (words[e].end_flag == 'Y') {
            // Behind the live ones.
            memmove(order + k, order + k + 1, sizeof(int32_t) * static_cast<size_t>(n - k - 1));
            // The ended word takes the last live place and the live count then shrinks, so later
            // passes no longer compare against it.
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
        // The search is needed only if all nine probes found lower entries and the next one is
        // lower too; otherwise at is already the place. An equal entry stops the search, so e goes
        // in front of it.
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
        // When at is k + 1, nothing moves and e is written back to its own place.
        memmove(order + k, order + k + 1, sizeof(int32_t) * static_cast<size_t>(at - k - 1));
        order[at - 1] = e;
    }
}
