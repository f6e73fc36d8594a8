/*
 * Opens one result per compiled word and leaves it either as a cursor driven through w->next or,
 * in estimate mode, as a document count with its state given back. hvk_SearchWords picks the path
 * by type; text words go on through mask trimming and run masks to hvk_WordRoadOpen, which asks
 * the segmenter whether exact or fuzzy matching applies, and else to hvk_PlainWordOpen. The
 * key-set cursor is built here as well: its open cuts the word into pieces, and its step function
 * moves them until they agree on one position. State hangs on w->state, and calling w->next with
 * HVK_DOC_END is how it is given up.
 */
#include "hvkwtype.h"

#include <stdlib.h>
#include <string.h>

#include "hvkarena.h"
#include "hvkfmix.h"
#include "hvkintr.h"
#include "hvkkwin.h"
#include "hvkrunm.h"
#include "hvkstatus.h"

namespace {

// A mask character of zero bytes only counts as not set.
bool emptyChar(const uint8_t* m, int32_t w) {
    for (int32_t i = 0; i < w; ++i)
        if (m[i] != 0) return false;
    return true;
}

// A path this engine does not offer for the word: refused plainly.
void unsupported(HvkWordResult* w, HvkStatus* status) {
    status->retcode = HVK_RC_UNSUPPORTED;
    status->errcode = 391;
    hvk_EndOfHits(w);
}

// count is the number of pieces handed to the open call so far, not the number allocated, so a
// release in the middle of opening closes just those. chars is the word's length in characters,
// the distance from a hit's start to the end position the pieces report.
struct KeySetPiecesState {
    HvkWordPiece* pieces;
    int32_t count;
    int32_t chars;
};

// Can be called again after the state is gone: a null state skips the freeing, and w is set to its
// end either way. The pieces are closed before their array is freed, since their cursors live
// inside it.
void keySetPiecesRelease(HvkWordResult* w, HvkStatus* status) {
    auto* s = static_cast<KeySetPiecesState*>(w->state);
    if (s != nullptr) {
        hvk_PiecesClose(s->pieces, s->count, status);
        hvk_SearchFree(s->pieces);
        hvk_SearchFree(s);
        w->state = nullptr;
    }
    hvk_EndOfHits(w);
}

// Every piece reports the word's end: one position shared by all of them.
void keySetPiecesNext(HvkWordResult* w, HvkOpenPart* part, void*, HvkResultOut*, int32_t D, int32_t P,
                      HvkStatus* status) {
    auto* s = static_cast<KeySetPiecesState*>(w->state);
    // HVK_DOC_END as the target is the request to close, which release() below relies on.
    if (s == nullptr || D == HVK_DOC_END) {
        keySetPiecesRelease(w, status);
        return;
    }
    if (!hvk_WordTarget(w, &D, &P)) return;
    const int32_t n = s->count;
    // Past the document's end mark: on to the next document (see piecesFind).
    if (P >= HVK_ANY_POS - 1) {
        D += 1;
        P = 1;
    }
    for (;;) {
        // Finds a document from D on that all pieces share; a negative result covers both the end
        // and a failure, and the state goes in either case.
        const int32_t high = hvk_KeySetsCommonDoc(s->pieces, n, D, part, status);
        if (high < 0) {
            keySetPiecesRelease(w, status);
            return;
        }
        // P belonged to the document asked for, so a later document is searched from its first
        // position.
        if (high != D) {
            D = high;
            P = 1;
        }
        // The pieces are compared by the word's end, so the wanted start is moved by the word's
        // length: from start 10 with 5 characters the search begins at 15.
        int32_t t = (P < 1 ? 1 : P) + s->chars;
        bool nextDoc = false;
        // Each round lifts every cursor to at least top, and a cursor that lands further on raises
        // top for those after it. With cursors at 15 and 18 the round ends unaligned with top 18,
        // and the next round moves the first one up. top never falls, so the loop ends in
        // agreement or when one piece runs out of positions.
        for (;;) {
            int32_t top = t;
            for (int32_t i = 0; i < n && !nextDoc; ++i) {
                HvkKeySetCursor* c = &s->pieces[i].cur;
                if (c->pos < top) hvk_KeySetNextPos(c, top, part, status);
                if (status->retcode != 0) {
                    keySetPiecesRelease(w, status);
                    return;
                }
                // One piece without further positions rules out the rest of this document,
                // whatever the others still hold.
                if (c->posEnd == 'Y')
                    nextDoc = true;
                else if (c->pos > top)
                    top = c->pos;
            }
            if (nextDoc) break;
            bool aligned = true;
            for (int32_t i = 0; i < n; ++i) aligned = aligned && s->pieces[i].cur.pos == top;
            if (aligned) {
                w->cur_doc = D;
                // Back from the shared end to the start: an end of 15 with 5 characters is a hit
                // at 10. The next search resumes at 11, not after the word, so overlapping hits
                // are found too.
                w->cur_pos = top - s->chars;
                w->cur_val = HvkHitValues{static_cast<uint16_t>(s->chars), 100, 0, {}};
                w->resume_doc = D;
                w->resume_pos = w->cur_pos + 1;
                return;
            }
            t = top;
        }
        D += 1;
        P = 1;
    }
}

void release(HvkWordResult* w, HvkOpenPart* part, HvkStatus* status) {
    if (w->next != nullptr) w->next(w, part, w->arg2, nullptr, HVK_DOC_END, 0, status);
}

void searchWord(const HvkSearchWord* word, HvkWordResult* w, HvkOpenPart* part0, HvkOpenPart* part1,
                HvkResultOut* ctx, HvkStatus* status, int estimate) {
    const int32_t cw = part0->info.cellSize;
    HvkSearchWord trimmed;
    // trimmed lives on this stack frame, so the word pointer passed on from here is valid only
    // until this call returns.
    if (hvk_RunMaskTrim(word, cw, &trimmed)) word = &trimmed;
    if (const int runs = hvk_RunMaskKind(word, cw); runs != 0) {
        hvk_RunMaskOpen(word, runs, w, part0, part1, ctx, status, estimate);
        return;
    }
    hvk_WordRoadOpen(word, w, part0, part1, ctx, status, estimate);
}

}  // namespace

void hvk_WordRoadOpen(const HvkSearchWord* word, HvkWordResult* w, HvkOpenPart* part0, HvkOpenPart* part1,
                      HvkResultOut* ctx, HvkStatus* status, int estimate) {
    const int32_t cw = part0->info.cellSize;
    const HvkExactWord* ex = &word->ex;
    uint8_t* text = const_cast<uint8_t*>(ex->text);
    const uint8_t* end = ex->text + ex->len;
    uint8_t *s = nullptr, *e = nullptr, *next = nullptr;
    // An empty word is not given to the segmenter; e then stays null and the first two tests below
    // fail.
    int wordClass = ex->len > 0 ? ex->segmenter(text, end, cw, &s, &e, &next) : 0;
    // A first segment that stops before the end of the text is enough to call the word segmented,
    // even when its class is 0.
    bool segmented = wordClass || (e != nullptr && e < end) || hvk_ExactWordAllMasks(ex, cw);
    if (segmented) {
        if (estimate) {
            hvk_ExactMix(ex, w, part0, part1, ctx, status, 1);
            if (w->void_flag) {  // counted as the whole part
                release(w, part0, status);
                return;
            }
            auto* st = static_cast<HvkExactMixState*>(w->state);
            // The estimate takes the capped sum of each piece's readers, while the real open below
            // takes the largest reader. The count has to be read before the state holding the
            // pieces is freed.
            w->doc_count = st != nullptr ? hvk_WordCountSum(st->kept, st->kept_count) : 0;
            if (st != nullptr) hvk_ExactMixStateFree(w, status);
            return;
        }
        if (hvk_WordNeedsFuzzy(word, cw, status)) {
            hvk_FuzzyMix(word, w, part0, part1, ctx, status);
            if (w->void_flag == 0) w->doc_count = hvk_FuzzyDocCount(w);
            return;
        }
        hvk_ExactMix(ex, w, part0, part1, ctx, status, 0);
        auto* st = static_cast<HvkExactMixState*>(w->state);
        if (w->void_flag == 0) w->doc_count = st != nullptr ? hvk_WordCountMax(st->kept, st->kept_count) : 0;
        return;
    }
    hvk_PlainWordOpen(word, w, part0, ctx, status, estimate);
}

void hvk_PlainWordOpen(const HvkSearchWord* word, HvkWordResult* w, HvkOpenPart* part0, HvkResultOut* ctx,
                       HvkStatus* status, int estimate) {
    const HvkExactWord* ex = &word->ex;
    HvkEvalWord plain{ex->text, ex->len, ex->width};
    // Alternatives or the start option turn a piece into a set of keys, which the plain piece
    // paths have no input for: plain carries only text, length and width.
    const bool keySet = ex->alts != nullptr || ex->start_option == 'S';
    const bool shorter = ex->len < part0->fixedLen;
    if (estimate) {
        // Lengths are compared in bytes. A word below fixedLen gets -1 in an estimate, without
        // opening anything.
        if (shorter) {
            w->doc_count = -1;
        } else if (keySet) {
            hvk_KeySetPiecesOpen(word, w, part0, ctx, status, 1);
            // The estimate has left its cursors open on w, and this closes them through w->next.
            release(w, part0, status);
        } else {
            hvk_PiecesEstimateOpen(&plain, w, part0, ctx, status);
            release(w, part0, status);
        }
        return;
    }
    // The order of the tests matters: the windows need a word longer than fixedLen, so a word of
    // exactly that length goes to the exact pieces even at a precision below 100.
    if (shorter) {
        hvk_PrefixWordOpen(&plain, w, part0, ctx, status, 0, 0, nullptr);
    } else if (word->precision < 100 && ex->len > part0->fixedLen) {
        if (keySet)
            hvk_KeySetWindowsOpen(word, w, part0, ctx, status);
        else
            hvk_WindowsOpen(&plain, word->precision, w, part0, ctx, status);
    } else if (keySet) {
        hvk_KeySetPiecesOpen(word, w, part0, ctx, status, 0);
    } else {
        hvk_PiecesOpen(&plain, w, part0, ctx, status, 0, nullptr);
    }
}

void hvk_KeySetPiecesOpen(const HvkSearchWord* word, HvkWordResult* w, HvkOpenPart* part, HvkResultOut*,
                          HvkStatus* status, int estimate) {
    // w starts out at its end, so every early return below leaves a word without hits; it becomes
    // a live cursor only in the last lines.
    hvk_EndOfHits(w);
    const HvkExactWord* ex = &word->ex;
    const int32_t cw = part->info.cellSize;
    const int32_t K = part->info.keyChars;
    const int32_t chars = cw > 0 ? ex->len / cw : 0;
    // K divides below, so it must be at least 1.
    if (chars < 1 || K < 1) return;
    // The start option holds unless the word's own test answers 'N'; without a test it holds.
    const bool start =
        ex->start_option == 'S' && (ex->start_test == nullptr || ex->start_test(ex->text) != 'N');
    auto* s = static_cast<KeySetPiecesState*>(hvk_SearchCalloc(1, sizeof(KeySetPiecesState)));
    if (s == nullptr) {
        status->retcode = status->retcode ? status->retcode : HVK_RC_MEMORY;
        if (status->errcode == 0) status->errcode = 824;
        return;
    }
    // Attached before the pieces are allocated, so that keySetPiecesRelease can free it on each
    // failure from here on.
    w->state = s;
    s->chars = chars;
    // Rounded up: 5 characters with keys of 3 give (5 + 2) / 3 = 2 pieces, and the start option
    // adds one more.
    int32_t n = (chars + K - 1) / K + (start ? 1 : 0);
    s->pieces = static_cast<HvkWordPiece*>(hvk_SearchCalloc(static_cast<size_t>(n), sizeof(HvkWordPiece)));
    if (s->pieces == nullptr) {
        if (status->retcode == 0) {
            status->retcode = HVK_RC_MEMORY;
            status->errcode = 132;
        }
        keySetPiecesRelease(w, status);
        return;
    }
    HvkPieceWord pw{ex->text, ex->alts, ex->set_mark};
    int32_t k = 0;
    // The start piece is the word's first character alone. Its offset is the whole length, the
    // same as that of the piece at 0, so the two must agree on where the word begins.
    if (start) {
        HvkWordPiece& p = s->pieces[k++];
        p.kind = 'N';
        p.text = ex->text;
        p.len = cw;
        p.pos_offset = static_cast<int16_t>(chars);
        hvk_PieceKeySetOpen(&pw, &p, 0, part, 'B', status, estimate);
        // Set before the check, so that the release also closes a piece whose open failed.
        s->count = k;
        // A piece without any reader can't occur, and as all pieces are required the word has no
        // hits.
        if (status->retcode != 0 || p.cur.count == 0) {
            keySetPiecesRelease(w, status);
            return;
        }
    }
    for (int32_t i = 0; i * K < chars; ++i) {
        int32_t first = i * K;
        // The last piece is moved back to stay a full key long, overlapping the one before. With 5
        // characters and K of 3 the pieces start at 0 and 2 with offsets 5 and 3, so a word at 10
        // gives 10 + 5 and 12 + 3, both 15. A word shorter than K stays at 0 with its own length.
        if (first + K > chars) first = chars - K > 0 ? chars - K : 0;
        HvkWordPiece& p = s->pieces[k++];
        p.kind = 'N';
        p.text = ex->text + first * cw;
        p.len = (chars - first < K ? chars - first : K) * cw;
        p.pos_offset = static_cast<int16_t>(chars - first);
        hvk_PieceKeySetOpen(&pw, &p, first, part, 'A', status, estimate);
        s->count = k;
        if (status->retcode != 0 || p.cur.count == 0) {
            keySetPiecesRelease(w, status);
            return;
        }
    }
    w->doc_count = hvk_WordCountMax(s->pieces, s->count);
    w->next = &keySetPiecesNext;
    w->part = part;
    // Stands before the first document; the first step decides where it goes.
    w->cur_doc = -1;
    w->resume_doc = -1;
    w->resume_pos = 1;
    w->end_flag = 'N';
}

void hvk_KeySetPiecesStateFree(HvkWordResult* w, HvkStatus* status) { keySetPiecesRelease(w, status); }

// Below precision 100 fuzzy matching is the rule. The exceptions are a word made of masks alone
// and one where an active mask character touches a segment: with % as a mask, "ab% cd" is matched
// exactly, while "ab % cd" stays fuzzy because a blank stands between.
int hvk_WordNeedsFuzzy(const HvkSearchWord* word, int32_t w, HvkStatus*) {
    if (word->precision >= 100) return 0;
    const HvkExactWord* ex = &word->ex;
    if ((word->search_flag & 0x01) == 0 || (emptyChar(ex->mask_any, w) && emptyChar(ex->mask_one, w)))
        return 1;
    if (hvk_ExactWordAllMasks(ex, w)) return 0;
    // An unset mask is left out of the comparison, as it would otherwise match a character of zero
    // bytes.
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
            // Both neighbours are checked against the text's bounds before they are read.
            if (s - w >= text && isMask(s - w)) return 0;
            if (e + w <= end && isMask(e)) return 0;
        }
        // Ends the walk when the segmenter makes no progress, which would otherwise loop forever.
        if (next == nullptr || next <= p) break;
        p = next;
    }
    return 1;
}

// Pieces with reader counts {4, 9} and {6} give 9 and 6, so 6: a hit needs all pieces, and the
// rarest one limits it. A piece without readers makes the result 0.
int32_t hvk_WordCountMax(const HvkWordPiece* pieces, int32_t count) {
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

// With {4, 9} and {6} the sums are 13 and 6, so 6. Summing in 64 bits lets the cap work before the
// value is narrowed.
int32_t hvk_WordCountSum(const HvkWordPiece* pieces, int32_t count) {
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
                     HvkStatus* status, int estimate) {
    // The parts are taken as a pair: without full0 both come from the item index, even if full1 is
    // given.
    HvkOpenPart* part0 = full0 != nullptr ? full0 : item0;
    HvkOpenPart* part1 = full0 != nullptr ? full1 : item1;
    // Gathers a stop seen after any word, so a later word that leaves ctx->stop at another value
    // does not hide it.
    bool stopped = false;
    HvkInterrupt interrupt(ctx->interrupt, 1);
    for (int32_t i = 0; i < count; ++i) {
        // Leaves before results[i] is cleared, so the results from here on are not touched by this
        // call.
        if (interrupt.due(status)) return;
        const HvkSearchWord* word = &words[i];
        HvkWordResult* w = &results[i];
        hvk_WordResultClear(w);
        // ctx->hits runs on over all words; the difference taken after the open is what this word
        // added.
        w->counter_start = ctx->hits;
        w->cond_index = word->cond_index;
        w->type = word->type;
        switch (word->type) {
            case 'B':
                hvk_BackrefOpen(reinterpret_cast<const char*>(word->ex.text), word->ex.len, w, ctx, status);
                // The back reference is opened in an estimate too, and then closed at once.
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
                // An estimate passes over this type with -1 and no error; only a real search is
                // refused.
                if (estimate) {
                    w->doc_count = -1;
                } else {
                    unsupported(w, status);
                }
                break;
            // Item words read the item parts only, never the full ones, and have no hits when
            // there is no item part.
            case 'E':
                if (estimate)
                    w->doc_count = -1;
                else if (item0 != nullptr)
                    hvk_ItemTextOpen(&word->ex, &word->item, w, item0, item1, ctx, status);
                else
                    hvk_EndOfHits(w);
                break;
            case 'F':
                if (estimate)
                    w->doc_count = -1;
                else if (item0 != nullptr)
                    hvk_ItemRangeOpen(&word->range, w, item0, ctx, status);
                else
                    hvk_EndOfHits(w);
                break;
            // Every other type is searched as text. Without a part the result stays as it was
            // cleared.
            default:
                if (part0 != nullptr) searchWord(word, w, part0, part1, ctx, status, estimate);
                break;
        }
        w->cand_share = ctx->hits - w->counter_start;
        w->counter_end = ctx->hits;
        // Checked after the counters are stored, so a failing word still has its range of hits
        // recorded; ctx->stop is then left as that word set it.
        if (status->retcode != 0) return;
        if (ctx->stop == 'Y') stopped = true;
    }
    ctx->stop = stopped ? 'Y' : 'N';
}
