/*
 * Opens the hits of each search word, choosing the path by the word's type letter and, for
 * ordinary words, by how the segmenter splits the text and how long it is. Every result record is
 * cleared first and then notes which range of the shared hit counter its word filled. In estimate
 * mode the aim is a document count, with -1 set where a path gives none, and opened paths are
 * released again. Words outside the offered paths set the unsupported status, which ends the loop
 * over the words.
 */
#include "hvkwtype.h"

#include <string.h>

#include "hvkstatus.h"

namespace {

// An all-zero character stands for a mask that is not set.
bool emptyChar(const uint8_t* m, int32_t w)
{
    for (int32_t i = 0; i < w; ++i)
        if (m[i] != 0) return false;
    return true;
}

// A path this engine does not offer for the word: refused plainly.
void unsupported(HvkWordResult* w, HvkStatus* status)
{
    status->retcode = HVK_RC_UNSUPPORTED;
    status->errcode = 391;
    hvk_EndOfHits(w);
}

void release(HvkWordResult* w, HvkOpenPart* part, HvkStatus* status)
{
    // Stepping a path to HVK_DOC_END is how it is released; a record without a path needs nothing.
    if (w->next != nullptr) w->next(w, part, w->arg2, nullptr, HVK_DOC_END, 0, status);
}

void searchWord(const HvkSearchWord* word, HvkWordResult* w, HvkOpenPart* part0, HvkOpenPart* part1,
                HvkResultOut* ctx, HvkStatus* status, int estimate)
{
    const HvkExactWord* ex = &word->ex;
    const int32_t cw = part0->info.cellSize;
    uint8_t* text = const_cast<uint8_t*>(ex->text);
    const uint8_t* end = ex->text + ex->len;
    uint8_t *s = nullptr, *e = nullptr, *next = nullptr;
    // The segmenter is not called for empty text; e then stays null and the word takes the
    // unsegmented route.
    int wordClass = ex->len > 0 ? ex->segmenter(text, end, cw, &s, &e, &next) : 0;
    // Class 0 still counts as segmented if the first segment stops early, for example after 4 of 6
    // bytes.
    bool segmented = wordClass || (e != nullptr && e < end);
    if (segmented) {
        if (estimate) {
            hvk_ExactMix(ex, w, part0, part1, ctx, status, 1);
            if (w->void_flag) {  // counted as the whole part
                release(w, part0, status);
                return;
            }
            // The state may be null even though the word is not void; the count is then 0.
            auto* st = static_cast<HvkExactMixState*>(w->state);
            w->doc_count = st != nullptr ? hvk_WordCountSum(st->kept, st->kept_count) : 0;
            if (st != nullptr) hvk_ExactMixStateFree(w, status);
            return;
        }
        if (hvk_WordNeedsFuzzy(word, cw, status)) {
            unsupported(w, status);
            return;
        }
        hvk_ExactMix(ex, w, part0, part1, ctx, status, 0);
        auto* st = static_cast<HvkExactMixState*>(w->state);
        if (w->void_flag == 0) w->doc_count = st != nullptr ? hvk_WordCountMax(st->kept, st->kept_count) : 0;
        return;
    }
    HvkEvalWord plain{ex->text, ex->len, ex->width};
    const bool keySet = ex->alts != nullptr || ex->start_option == 'S';
    // With a fixedLen of 6, a word of 4 bytes cannot fill a key and is opened as a prefix.
    const bool shorter = ex->len < part0->fixedLen;
    if (estimate) {
        if (shorter) {
            w->doc_count = -1;
        } else if (keySet) {
            unsupported(w, status);
        } else {
            hvk_PiecesEstimateOpen(&plain, w, part0, ctx, status);
            release(w, part0, status);
        }
        return;
    }
    if (shorter) {
        hvk_PrefixWordOpen(&plain, w, part0, ctx, status, 0, 0, nullptr);
    } else if (keySet || word->precision < 100) {
        unsupported(w, status);
    } else {
        hvk_PiecesOpen(&plain, w, part0, ctx, status, 0, nullptr);
    }
}

}  // namespace

// Returns 0 at precision 100 or more, or when a mask character directly touches a segmented word.
// It returns 1 when the low bit of search_flag is clear, when neither mask is set, or when no mask
// touches a word. With one-byte characters and '*' as mask_any, "ab*" gives 0 if the segmenter
// returns "ab", because e then points at the '*'.
int hvk_WordNeedsFuzzy(const HvkSearchWord* word, int32_t w, HvkStatus*)
{
    if (word->precision >= 100) return 0;
    const HvkExactWord* ex = &word->ex;
    if ((word->search_flag & 0x01) == 0 || (emptyChar(ex->mask_any, w) && emptyChar(ex->mask_one, w))) return 1;
    auto isMask = [&](const uint8_t* p) {
        return (!emptyChar(ex->mask_any, w) && memcmp(p, ex->mask_any, static_cast<size_t>(w)) == 0) ||
               (!emptyChar(ex->mask_one, w) && memcmp(p, ex->mask_one, static_cast<size_t>(w)) == 0);
    };
    const uint8_t* text = ex->text;
    const uint8_t* end = text + ex->len;
    for (uint8_t* p = const_cast<uint8_t*>(text); p < end;) {
        uint8_t *s = nullptr, *e = nullptr, *next = nullptr;
        int wc = ex->segmenter(p, end, w, &s, &e, &next);
        if (wc && s != nullptr && e != nullptr) {
            // The bounds are tested first, so no character before the text or past its end is
            // compared.
            if (s - w >= text && isMask(s - w)) return 0;
            if (e + w <= end && isMask(e)) return 0;
        }
        // Without progress from the segmenter the loop would never end.
        if (next == nullptr || next <= p) break;
        p = next;
    }
    return 1;
}

// Takes the largest document count among each piece's readers, then the smallest of these over the
// pieces. Counts of 5 and 9 for one piece and 3 and 4 for another give 9 and 4, so the result is
// 4. A piece without readers makes it 0.
int32_t hvk_WordCountMax(const HvkWordPiece* pieces, int32_t count)
{
    if (count <= 0) return 0;
    int32_t best = 0x7fffffff;
    for (int32_t i = 0; i < count; ++i) {
        const HvkKeySetCursor& c = pieces[i].cur;
        int32_t m = 0;
        for (int32_t r = 0; r < c.count; ++r)
            if (c.readers[r].key.docCount > m) m = c.readers[r].key.docCount;
        if (m < best) best = m;
    }
    return best;
}

// Like hvk_WordCountMax, but adds up each piece's readers: 5 and 9 against 3 and 4 give 14 and 7,
// so 7. The sum is built in 64 bits and capped to fit the return type.
int32_t hvk_WordCountSum(const HvkWordPiece* pieces, int32_t count)
{
    if (count <= 0) return 0;
    int64_t best = 0x7fffffff;
    for (int32_t i = 0; i < count; ++i) {
        const HvkKeySetCursor& c = pieces[i].cur;
        int64_t sum = 0;
        for (int32_t r = 0; r < c.count; ++r) sum += c.readers[r].key.docCount;
        if (sum > 0x7fffffff) sum = 0x7fffffff;
        if (sum < best) best = sum;
    }
    return static_cast<int32_t>(best);
}

void hvk_SearchWords(HvkOpenPart* full0, HvkOpenPart* full1, HvkOpenPart* item0, HvkOpenPart* item1,
                     int32_t count, const HvkSearchWord* words, HvkWordResult* results, HvkResultOut* ctx,
                     HvkStatus* status, int estimate)
{
    HvkOpenPart* part0 = full0 != nullptr ? full0 : item0;
    // Follows the choice made for part0, so a full part is never paired with an item part.
    HvkOpenPart* part1 = full0 != nullptr ? full1 : item1;
    bool stopped = false;
    for (int32_t i = 0; i < count; ++i) {
        const HvkSearchWord* word = &words[i];
        HvkWordResult* w = &results[i];
        hvk_WordResultClear(w);
        w->counter_start = ctx->hits;
        w->cond_index = word->cond_index;
        w->type = word->type;
        switch (word->type) {
        case 'B':
            // This path is opened even for an estimate, so it has to be released again below.
            hvk_BackrefOpen(reinterpret_cast<const char*>(word->ex.text), word->ex.len, w, ctx, status);
            if (estimate) {
                w->doc_count = -1;
                release(w, part0, status);
            }
            break;
        case 'D':
            if (estimate)
                w->doc_count = -1;
            else if (part0 != nullptr)
                hvk_WholeDocOpen(w, part0, ctx, status);
            break;
        case 'S':
            if (estimate) {
                w->doc_count = -1;
            } else {
                unsupported(w, status);
            }
            break;
        case 'E':
        case 'F':
            if (estimate)
                w->doc_count = -1;
            else
                unsupported(w, status);
            break;
        default:
            if (part0 != nullptr) searchWord(word, w, part0, part1, ctx, status, estimate);
            break;
        }
        // If the counter goes from 100 to 130, the share is 30. hvk_WordCursorsPrepare adds
        // counter_start and cand_share to find the words whose hits reach into the file.
        w->cand_share = ctx->hits - w->counter_start;
        w->counter_end = ctx->hits;
        if (status->retcode != 0) return;
        // Noted here so that a stop by one word still counts if a later word changes ctx->stop.
        if (ctx->stop == 'Y') stopped = true;
    }
    ctx->stop = stopped ? 'Y' : 'N';
}
