/*
 * Turns a word piece into a cursor over the posting lists of all keys it can stand for, brings
 * several such cursors to a common document and closes them again. hvk_PieceKeySetOpen looks up
 * every combination of alternative characters and passes the readers it found to
 * hvk_KeySetAdoptReaders, which sets aside the keys without postings. A kept reader then exists
 * twice, in allReaders and as the working copy in readers, with keptIndex leading from the copy
 * back to its original. Every close must therefore go through closeReaders before the arrays are
 * freed.
 */
#include "hvkkset.h"

#include <stdlib.h>
#include <string.h>

#include "hvkarena.h"
#include "hvkplrd.h"
#include "hvkstatus.h"

namespace {

// Frees arrays only and closes no reader, so closeReaders has to come first once hvk_KeySetOpen
// has run.
void freeArrays(HvkKeySetCursor* c) {
    hvk_SearchFree(c->readers);
    hvk_SearchFree(c->allReaders);
    hvk_SearchFree(c->keptIndex);
    c->readers = c->allReaders = nullptr;
    c->keptIndex = nullptr;
    c->count = c->live = c->kept = c->allCount = 0;
}

// Copies the kept readers back so that each is released once, then closes
// every reader.
void closeReaders(HvkKeySetCursor* c, HvkStatus* status) {
    // Null also after an earlier close, which makes a second call harmless.
    if (c->allReaders == nullptr) return;
    for (int32_t i = 0; i < c->kept && c->readers != nullptr; ++i)
        c->allReaders[c->keptIndex[i]] = c->readers[i];
    // A close records its failure whole: into status while it holds none,
    // else into a record of its own, dropped (the first failure is kept).
    for (int32_t i = 0; i < c->allCount; ++i) {
        if (status->retcode == 0) {
            hvk_ListReaderClose(&c->allReaders[i], status);
            continue;
        }
        HvkStatus scratch = {};
        hvk_ListReaderClose(&c->allReaders[i], &scratch);
    }
    hvk_SearchFree(c->allReaders);
    c->allReaders = nullptr;
}

}  // namespace

void hvk_PieceKeySetOpen(const HvkPieceWord* word, HvkWordPiece* piece, int32_t offset, HvkOpenPart* part,
                         char mode, HvkStatus* status, int estimate) {
    HvkKeySetCursor* c = &piece->cur;
    const int32_t w = part->info.cellSize;
    const int32_t chars = mode == 'B' ? 1 : (w > 0 ? piece->len / w : 0);
    // Counts the combinations: each character stands for itself or one of its alternatives, so
    // alternative counts of 2, 0 and 1 give 3 * 1 * 2 = 6 keys.
    int64_t n = 1;
    bool badTable = false;
    for (int32_t i = 0; word->alts != nullptr && i < chars; ++i) {
        int32_t k = word->alts[offset + i].count;
        if (k < 0 || k > 16)
            badTable = true;
        else
            n *= 1 + k;
    }
    // A key holds at most 6 bytes; a table entry at most 16 alternatives.
    if (chars < 1 || (mode == 'B' ? 2 : chars) * w > 6 || badTable) {
        // Mode 'B' needs two cells, marker and character: 3-byte cells just fill the 6 bytes,
        // 4-byte cells would need 8 and end here.
        hvk_FailFirstCodes(status, HVK_RC_UNEXPECTED, 253);
        return;
    }
    // Sized for the case that every combination has a key; only the first made entries get filled.
    auto* slots =
        static_cast<HvkListReader*>(hvk_SearchCalloc(static_cast<size_t>(n), sizeof(HvkListReader)));
    if (slots == nullptr) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 253);
        return;
    }
    // One digit per character: 0 takes the word's own character, j its alternative j - 1. Six
    // digits suffice because a key has at most 6 bytes and a cell at least one.
    int32_t counter[6] = {};
    int32_t made = 0;
    for (;;) {
        uint8_t key[6] = {};
        int32_t weights[6] = {};
        int32_t mark = 0;
        uint8_t* at = key;
        if (mode == 'B') {
            word->set_mark('B', key, part->info.format[2], w);
            // The characters follow the marker, which fills the first cell.
            at = key + w;
        }
        for (int32_t i = 0; i < chars; ++i) {
            int32_t weight = 100;
            if (counter[i] == 0) {
                memcpy(at + i * w, word->text + (offset + i) * w, static_cast<size_t>(w));
            } else {
                const auto& alt = word->alts[offset + i].alt[counter[i] - 1];
                memcpy(at + i * w, alt.ch, static_cast<size_t>(w));
                // An alternative in first place still counts 100; only from the second character
                // on does its similarity lower the weight.
                if (i > 0) weight = alt.sim;
            }
            weights[i] = weight;
            // The sum over the characters: an alternative of 80 percent in the middle of three
            // gives 100 + 80 + 100 = 280.
            mark += weight;
        }
        HvkKeyRec rec = {};
        int32_t number = -1;
        int32_t found = hvk_KeySeek(key, part, &rec, &number, status);
        if (status->retcode != 0) {
            hvk_SearchFree(slots);
            return;
        }
        // The key search clears the head of a key without postings: such a
        // record is read again to tell a stop word from a different key.
        if (found >= 0 && rec.length == 0 && number >= 0 && number < part->info.fixedRecords) {
            HvkKeyRec raw[HVK_KEY_MAX_RECORDS];
            hvk_KeyRead(&part->desc, raw, number, status);
            if (status->retcode != 0) {
                hvk_SearchFree(slots);
                return;
            }
            if (memcmp(raw[0].head, key, 6) == 0) rec = raw[0];
        }
        // The seek may end on a neighbouring key, so the full 6 bytes must agree before the record
        // counts as this key.
        if (found >= 0 && memcmp(rec.head, key, 6) == 0) {
            HvkListReader* r = &slots[made++];
            hvk_ListReaderInit(r, &rec, piece->pos_offset);
            // Counts characters without the begin marker, so it is 1 in mode 'B'.
            r->keyLength = static_cast<int16_t>(chars);
            memcpy(r->posWeight, weights, sizeof weights);
            r->mark = mark;
        }
        // The odometer: the first position turns fastest.
        int32_t i = 0;
        // With one alternative for the first character and two for the second, the digits run 00,
        // 10, 01, 11, 02, 12, and then all wrap to 0.
        while (word->alts != nullptr && i < chars) {
            if (counter[i] < word->alts[offset + i].count) {
                ++counter[i];
                break;
            }
            counter[i] = 0;
            ++i;
        }
        // Without alternatives there is a single key; otherwise the loop ends once every digit has
        // wrapped.
        if (word->alts == nullptr || i >= chars) break;
    }

    c->count = c->live = c->kept = 0;
    c->readers = nullptr;
    // A piece without any key is no failure: count stays 0, and callers test that.
    if (made == 0) {
        hvk_SearchFree(slots);
        return;
    }
    // From here slots belongs to the cursor, or is already freed when this fails; it must not be
    // freed again.
    if (!hvk_KeySetAdoptReaders(c, slots, made, 291, status)) return;
    const int32_t k = c->kept;
    // Only stop words were found. The arrays go, but allStopWords and longestDropped stay for the
    // caller to see.
    if (k == 0) {
        freeArrays(c);
        return;
    }
    // An estimate leaves the readers filled and the cursor unopened; they still need a close.
    if (estimate) return;
    hvk_KeySetOpen(c, part, nullptr, status);
    if (status->retcode != 0) {
        // The closes report into a status of their own, so the failure of the open is the one that
        // remains.
        HvkStatus scratch = {};
        closeReaders(c, &scratch);
        hvk_SearchFree(c->order);
        c->order = c->scratch = nullptr;
        freeArrays(c);
    }
}

bool hvk_KeySetAdoptReaders(HvkKeySetCursor* c, HvkListReader* all, int32_t made, int32_t memSub,
                            HvkStatus* status) {
    auto* kept =
        static_cast<HvkListReader*>(hvk_SearchAlloc(sizeof(HvkListReader) * static_cast<size_t>(made)));
    auto* index = static_cast<int32_t*>(hvk_SearchAlloc(sizeof(int32_t) * static_cast<size_t>(made)));
    if (kept == nullptr || index == nullptr) {
        hvk_SearchFree(kept);
        hvk_SearchFree(index);
        hvk_SearchFree(all);
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, memSub);
        return false;
    }
    int32_t k = 0;
    for (int32_t j = 0; j < made; ++j) {
        if (all[j].key.form == HVK_FORM_NO_POSTINGS) {
            // A stop word: its characters stay a gap, not a miss.
            status->retrieve_status |= 0x02;
            if (all[j].keyLength > c->longestDropped) c->longestDropped = all[j].keyLength;
            continue;
        }
        // With 3 keys of which the middle one is a stop word, kept holds copies of entries 0 and
        // 2, and index holds 0 and 2.
        kept[k] = all[j];
        index[k++] = j;
    }
    if (k == 0) c->allStopWords = 1;
    c->readers = kept;
    c->count = c->live = c->kept = k;
    c->allReaders = all;
    c->allCount = made;
    c->keptIndex = index;
    return true;
}

int32_t hvk_KeySetsCommonDoc(HvkWordPiece* pieces, int32_t n, int32_t from, HvkOpenPart* part,
                             HvkStatus* status) {
    int32_t high = from;
    bool raised;
    do {
        raised = false;
        for (int32_t i = 0; i < n; ++i) {
            HvkKeySetCursor* c = &pieces[i].cur;
            // Only a cursor that lags is moved and put on its first position; one that already
            // stands far enough keeps the position it has.
            if (c->doc < high) {
                hvk_KeySetNextDoc(c, high, part, status);
                if (status->retcode == 0 && c->docEnd != 'Y') hvk_KeySetFirstPos(c, 1, part, status);
            }
            if (status->retcode != 0 || c->docEnd == 'Y') return -1;
            if (c->doc > high) {
                // Cursors checked earlier in this round may now lag, so another round is needed.
                // high only rises, so the rounds end at a shared document or at the end of a
                // cursor.
                high = c->doc;
                raised = true;
            }
        }
    } while (raised);
    return high;
}

HvkStatus* hvk_KeySetClose(HvkWordPiece* piece, HvkStatus* status) {
    HvkKeySetCursor* c = &piece->cur;
    // Must come before the arrays go: it reads readers and keptIndex to copy the kept readers
    // back.
    closeReaders(c, status);
    hvk_SearchFree(c->keptIndex);
    hvk_SearchFree(c->readers);
    hvk_SearchFree(c->order);
    hvk_SearchFree(c->aux);
    c->keptIndex = nullptr;
    c->readers = nullptr;
    // scratch is cleared along with order and gets no free of its own.
    c->order = c->scratch = nullptr;
    c->aux = nullptr;
    c->count = c->live = c->kept = c->allCount = 0;
    return status;
}

void hvk_KeySetCloseWordClass(HvkWordPiece* piece, HvkStatus* status) {
    HvkKeySetCursor* c = &piece->cur;
    closeReaders(c, status);
    hvk_SearchFree(c->keptIndex);
    c->keptIndex = nullptr;
    // The readers own their buffers and closeReaders has released them; the
    // kept array holds stale copies (and nothing at all when every key was
    // a stop word), so only the array itself is freed here.
    hvk_SearchFree(c->readers);
    c->readers = nullptr;
    hvk_SearchFree(c->order);
    hvk_SearchFree(c->aux);
    c->order = c->scratch = nullptr;
    c->aux = nullptr;
    c->count = c->live = c->kept = c->allCount = 0;
}
