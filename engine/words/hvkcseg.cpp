/*
 * Opens and steps the cursors that find where one segment of a character item word occurs. The
 * caller picks a row of the operations table by segment kind, calls open, then steps through
 * documents and the positions in each, and ends with release. Word-class and prefix segments
 * gather a set of readers over different keys, while pieces need all their readers to agree on one
 * position. An open first puts the cursor in its end state, so an early return leaves a segment
 * that matches nothing. Reader arrays belong to the opening function until the cursor holds them,
 * and then to release.
 */
#include "hvkcseg.h"

#include <stdlib.h>
#include <string.h>

#include "hvkarena.h"
#include "hvkbinf.h"
#include "hvkplrd.h"
#include "hvkpsbr.h"
#include "hvkstatus.h"
#include "hvkweval.h"

namespace {

// A cursor that cannot match: at its document end from the start.
void endCursor(HvkKeySetCursor* c) {
    // Overwrites the pointers without freeing them, so a cursor that holds readers must be
    // released before it is opened again. The zero count also means that a later release has no
    // reader to close.
    memset(c, 0, sizeof *c);
    c->doc = HVK_DOC_END;
    c->docEnd = 'Y';
    c->posEnd = 'Y';
}

void closeAll(HvkListReader* readers, int32_t count, HvkStatus* status) {
    for (int32_t i = 0; i < count; ++i) {
        // Each close gets a fresh status, so an error already recorded, by the search or by an
        // earlier reader, is not passed into it.
        HvkStatus scratch = {};
        hvk_ListReaderClose(&readers[i], &scratch);
        hvk_StatusKeepFirst(status, &scratch);
    }
}

// Kinds 0 and 2: every reader is closed (those a document step already
// released close again harmlessly), then the arrays go.
void keySetRelease(HvkKeySetCursor* c, HvkStatus* status) {
    closeAll(c->readers, c->count, status);
    hvk_SearchFree(c->readers);
    hvk_KeySetFree(c, 1);
    endCursor(c);
}

void piecesRelease(HvkKeySetCursor* c, HvkStatus* status) {
    closeAll(c->readers, c->count, status);
    hvk_SearchFree(c->readers);
    endCursor(c);
}

// Hands the made readers to a key-set cursor and opens it; no reader ends it.
void keySetStart(HvkKeySetCursor* c, HvkListReader* readers, int32_t made, HvkOpenPart* part,
                 HvkStatus* status) {
    // This function takes over the array: with no reader made it is freed here, otherwise the
    // cursor holds it until release.
    if (made == 0) {
        hvk_SearchFree(readers);
        endCursor(c);
        return;
    }
    c->readers = readers;
    c->count = c->live = c->kept = made;
    c->posEnd = 'N';
    hvk_KeySetOpen(c, part, nullptr, status);
}

// Characters of a fixed key: its cells up to the first empty one.
int16_t keyChars(const uint8_t* head, int32_t fixedLen, int32_t w) {
    int16_t n = 0;
    // A cell is empty only when all its bytes are zero: with w = 2 and a 6-byte key, the bytes 41
    // 00 42 00 00 00 hold two characters. A key with no empty cell gives fixedLen / w.
    for (int32_t at = 0; w > 0 && at + w <= fixedLen; at += w, ++n) {
        bool empty = true;
        for (int32_t b = 0; b < w; ++b) empty = empty && head[at + b] == 0;
        if (empty) break;
    }
    return n;
}

// The vocabulary words that hold the segment, with at most its allowances
// of characters before and after it: the segment, marked at a side whose
// allowance is 0, is run as a word against the X-index and every entry
// found becomes a reader of its variable key.
void wordClassOpen(const HvkItemSegment* seg, HvkKeySetCursor* c, const HvkItemSegEnv* env,
                   HvkStatus* status) {
    endCursor(c);
    HvkOpenPart* main = env->main;
    HvkOpenPart* x = env->xpart;
    const int32_t w = env->width;
    // Every variable key a class key: no vocabulary word to find.
    if (main->info.varKeys <= main->info.classKeys || x == nullptr || w < 1 || w > 6) return;
    uint8_t sm[6] = {}, em[6] = {};
    env->set_mark('S', sm, x->info.format[0], w);
    env->set_mark('E', em, x->info.format[1], w);
    uint8_t marked[HVK_MARKED_TEXT_MAX];
    const int32_t kl =
        hvk_ItemMarkedText(marked, sizeof marked, seg->start, seg->len, w, sm, em, seg->lead, seg->trail);
    if (kl < 0) return;  // longer than any vocabulary word

    HvkResultOut found;
    HvkStatus local = {};
    hvk_ResultOutOpen(&found, nullptr, 0, nullptr, 0, nullptr, &local);
    HvkEvalWord plain{marked, kl, static_cast<int16_t>(w)};
    HvkWordResult probe;
    hvk_WordResultClear(&probe);
    // A marked text shorter than a full X-index key can only be looked up as a key prefix; from
    // the full key length on it is looked up in pieces. Both put their hits in found.
    if (kl < w * x->info.keyChars)
        hvk_PrefixWordOpen(&plain, &probe, x, env->ctx, status, 1, 0, &found);
    else
        hvk_PiecesOpen(&plain, &probe, x, env->ctx, status, 1, &found);
    // If the open left a next step, it is run on to HVK_DOC_END first, because the loop below
    // reads found as the whole list of hits.
    if (probe.next != nullptr) probe.next(&probe, x, nullptr, nullptr, HVK_DOC_END, 0, status);

    const int32_t count = found.in_memory;
    if (status->retcode == 0 && count > 0) {
        auto* readers =
            static_cast<HvkListReader*>(hvk_SearchCalloc(static_cast<size_t>(count), sizeof(HvkListReader)));
        if (readers == nullptr) {
            hvk_FailFirstCodes(status, HVK_RC_MEMORY, 307);
        } else {
            const int16_t unit = main->info.keyUnit > 0 ? main->info.keyUnit : main->info.cellSize;
            int32_t made = 0;
            int32_t prevEntry = -1, prevPos = -1;
            for (int32_t i = 0; i < count; ++i) {
                const HvkResultEntry* e = hvk_ResultEntryAt(&found, i);
                // Only the entry just before is compared, so this relies on equal hits standing
                // next to each other. Without it one vocabulary word would get two readers for the
                // same place.
                if (e->doc == prevEntry && e->pos == prevPos) continue;  // found twice
                prevEntry = e->doc;
                prevPos = e->pos;
                // Entry text: start marker at 1, the word from 2.
                const int32_t before = e->pos - 2 > 0 ? e->pos - 2 : 0;
                // The lookup itself does not limit how far into the word the segment lies, so the
                // allowance is checked here for a lead above 0.
                if (before > seg->lead) continue;
                HvkKeyRec rec = {};
                int16_t keyLen = 0;
                // A hit's document number in the X-index stands for a variable key of the item
                // part, whose records come after the fixed ones: with 1000 fixed records, entry 3
                // is record 1003.
                hvk_KeyRecordLoad(&main->desc, &rec, unit, &keyLen, main->info.fixedRecords + e->doc, status);
                if (status->retcode != 0) break;
                const int32_t chars = keyLen / unit;
                // For an 8-character word and a 3-character text found at entry position 4, before
                // is 2 and after is 8 - 3 - 4 + 2 = 3. When the text carries the end marker the
                // result is -1, which the next line raises to 0.
                int32_t after = chars - e->len - e->pos + 2;
                if (after < 0) after = 0;
                if (after > seg->trail || rec.form == HVK_FORM_NO_POSTINGS) continue;
                HvkListReader* r = &readers[made++];
                // The offset moves the word's position onto the segment: a word at position 20
                // with two characters before the segment reports 22.
                hvk_ListReaderInit(r, &rec, before);
                r->keyLength = static_cast<int16_t>(chars);
                r->creator[0] = before;
                r->creator[1] = after;
            }
            // After a failed record load no reader has been started, so freeing the array is
            // enough and the cursor keeps its end state.
            if (status->retcode != 0)
                hvk_SearchFree(readers);
            else
                keySetStart(c, readers, made, main, status);
        }
    }
    hvk_ResultOutClose(&found, &local);
    hvk_ResultOutFree(&found);
}

// The segment in key-length pieces from its start, the last one ending at
// the segment's end; a piece whose key is missing ends the cursor before
// any posting is read.
void piecesOpen(const HvkItemSegment* seg, HvkKeySetCursor* c, const HvkItemSegEnv* env, HvkStatus* status) {
    endCursor(c);
    HvkOpenPart* part = env->main;
    const int32_t w = env->width;
    const int32_t kc = w > 0 ? part->fixedLen / w : 0;
    const int32_t chars = w > 0 ? seg->len / w : 0;
    if (chars < 1 || kc < 1) return;
    // Rounds up, so a remainder gets a piece of its own: 5 characters with 2-character keys make 3
    // pieces.
    const int32_t n = (chars + kc - 1) / kc;
    auto* readers =
        static_cast<HvkListReader*>(hvk_SearchCalloc(static_cast<size_t>(n), sizeof(HvkListReader)));
    if (readers == nullptr) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 304);
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        int32_t first = i * kc;
        // The last piece is moved back to fill a whole key, overlapping the one before: 5
        // characters in 2-character keys start at 0, 2 and 3. A segment shorter than a key starts
        // at 0 and is padded with zero bytes, so it finds only the key of exactly those
        // characters.
        if (first + kc > chars) first = chars - kc > 0 ? chars - kc : 0;
        const int32_t len = chars - first < kc ? chars - first : kc;
        uint8_t key[6] = {};
        memcpy(key, seg->start + first * w, static_cast<size_t>(len * w));
        HvkKeyRec rec = {};
        int32_t number = -1;
        const int32_t found = hvk_KeySeek(key, part, &rec, &number, status);
        // The seek alone does not prove that the key exists, so all six bytes are compared. One
        // missing piece rules out the whole segment.
        if (status->retcode != 0 || found < 0 || memcmp(rec.head, key, 6) != 0) {
            hvk_SearchFree(readers);  // initialised readers hold nothing yet
            return;
        }
        // The offset is the distance from the piece's start to the segment's end, which all pieces
        // share. For a 5-character segment at position 20, the pieces at 20, 22 and 23 get offsets
        // 5, 3 and 2, and each reports 25.
        hvk_ListReaderInit(&readers[i], &rec, chars - first);
        readers[i].keyLength = static_cast<int16_t>(len);
    }
    c->readers = readers;
    c->count = c->live = c->kept = n;
    // These two values undo the end state; with docEnd still Y the step below would return without
    // reading.
    c->doc = -1;
    c->docEnd = 'N';
    hvk_PiecesNextDoc(c, 0, part, status);
}

// Every fixed key that begins with the segment: the records from the
// segment's own key up to the key of the segment with its last byte
// raised, read in one run.
void prefixOpen(const HvkItemSegment* seg, HvkKeySetCursor* c, const HvkItemSegEnv* env, HvkStatus* status) {
    endCursor(c);
    HvkOpenPart* part = env->main;
    const int32_t len = seg->len;
    const int32_t F = part->info.fixedRecords;
    if (len < 1 || len > 6 || F <= 0) return;
    uint8_t low[6] = {}, high[6] = {};
    memcpy(low, seg->start, static_cast<size_t>(len));
    memcpy(high, low, static_cast<size_t>(len));
    // Adds 1 to the prefix as one big number, to get the first prefix above it: 41 FF becomes 42
    // 00. If carry is still set after the loop, every byte was FF and no higher prefix exists.
    bool carry = true;
    for (int32_t i = len - 1; i >= 0 && carry; --i) {
        carry = high[i] == 255;
        high[i] = static_cast<uint8_t>(high[i] + 1);
    }
    HvkKeyRec rec = {};
    int32_t first = -1, end = F;
    if (hvk_KeySeek(low, part, &rec, &first, status) < 0 || status->retcode != 0) return;
    // With no higher prefix the seek is skipped and end stays at F, the end of the fixed records.
    if (!carry && (hvk_KeySeek(high, part, &rec, &end, status) < 0 || status->retcode != 0)) return;
    if (end > F) end = F;
    if (first < 0 || first >= end) return;
    const int32_t count = end - first;
    auto* recs = static_cast<HvkKeyRec*>(hvk_SearchAlloc(sizeof(HvkKeyRec) * static_cast<size_t>(count)));
    auto* readers =
        static_cast<HvkListReader*>(hvk_SearchCalloc(static_cast<size_t>(count), sizeof(HvkListReader)));
    // Either allocation may have failed alone, so both pointers are given back.
    if (recs == nullptr || readers == nullptr) {
        hvk_SearchFree(recs);
        hvk_SearchFree(readers);
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 305);
        return;
    }
    hvk_KeyReadRun(&part->desc, recs, first, count, 1, status);
    int32_t made = 0;
    for (int32_t i = 0; i < count && status->retcode == 0; ++i) {
        // Records come in key order, so the first head above the prefix ends the run; a lower one
        // is only skipped.
        const int cmp = memcmp(recs[i].head, low, static_cast<size_t>(len));
        if (cmp > 0) break;
        if (cmp < 0 || recs[i].form == HVK_FORM_NO_POSTINGS || recs[i].length <= 0) continue;
        // The key begins with the segment, so its position is already that of the segment's first
        // character and the offset is 0.
        hvk_ListReaderInit(&readers[made], &recs[i], 0);
        // This is the length of the whole key found, which may be longer than the segment.
        readers[made].keyLength = keyChars(recs[i].head, part->fixedLen, env->width);
        ++made;
    }
    hvk_SearchFree(recs);
    if (status->retcode != 0) {
        hvk_SearchFree(readers);
        return;
    }
    keySetStart(c, readers, made, part, status);
}

}  // namespace

// Indexed by segment kind, so the rows must keep the order of the HVK_ISEG_ values. Pieces use one
// function for first and next position, since a target below 1 is raised to 1. Their release
// leaves out hvk_KeySetFree because they never go through hvk_KeySetOpen.
const HvkItemSegOps hvk_ItemSegOps[3] = {
    {&wordClassOpen, &hvk_KeySetNextDoc, &hvk_KeySetFirstPos, &hvk_KeySetNextPos, &keySetRelease},
    {&piecesOpen, &hvk_PiecesNextDoc, &hvk_PiecesNextPos, &hvk_PiecesNextPos, &piecesRelease},
    {&prefixOpen, &hvk_KeySetNextDoc, &hvk_KeySetFirstPos, &hvk_KeySetNextPos, &keySetRelease},
};

void hvk_PiecesNextDoc(HvkKeySetCursor* c, int32_t target, HvkOpenPart* part, HvkStatus* status) {
    if (c->count <= 0 || c->docEnd == 'Y') {
        c->docEnd = 'Y';
        c->doc = HVK_DOC_END;
        return;
    }
    int32_t want = target < 0 ? 0 : target;
    for (;;) {
        // Each round brings every reader to want or beyond and notes the highest document reached.
        // With readers at 4 and 7 and want 4, the next round asks for 7; if the first then lands
        // on 9, want becomes 9. Since want rises after each disagreement, the loop ends at a
        // common document or at a reader's end.
        int32_t high = want;
        for (int32_t i = 0; i < c->count; ++i) {
            HvkListReader& r = c->readers[i];
            if (r.doc < want || r.doc < 0) hvk_ListReaderNextDoc(&part->desc, &r, want, status);
            if (status->retcode != 0) return;
            // A common document needs all the pieces, so one exhausted reader ends the cursor.
            if (r.docEnd == 'Y') {
                c->docEnd = 'Y';
                c->doc = HVK_DOC_END;
                return;
            }
            if (r.doc > high) high = r.doc;
        }
        bool agree = true;
        for (int32_t i = 0; i < c->count; ++i)
            if (c->readers[i].doc != high) agree = false;
        if (agree) {
            c->doc = high;
            // The position state belongs to one document; if posEnd stayed Y from the last one,
            // the position step would return at once.
            c->pos = 0;
            c->posEnd = 'N';
            return;
        }
        want = high;
    }
}

void hvk_PiecesNextPos(HvkKeySetCursor* c, int32_t target, HvkOpenPart* part, HvkStatus* status) {
    if (c->count <= 0 || c->docEnd == 'Y' || c->posEnd == 'Y') {
        c->posEnd = 'Y';
        return;
    }
    // The target is a position of the segment's first character, while reader positions include
    // their offsets, so the first piece's offset is added before comparing. The 64-bit sum keeps a
    // target near the 32-bit limit from overflowing before it is capped.
    int64_t want64 = static_cast<int64_t>(target < 1 ? 1 : target) + c->readers[0].posOffset;
    int32_t want = want64 > 0x7ffffffe ? 0x7ffffffe : static_cast<int32_t>(want64);
    for (;;) {
        int32_t high = want;
        for (int32_t i = 0; i < c->count; ++i) {
            HvkListReader& r = c->readers[i];
            if (r.pos < want) hvk_ListReaderNextPos(&part->desc, &r, want, status);
            if (status->retcode != 0) return;
            // Ends the positions of this document only; the cursor can still move on to the next
            // one.
            if (r.posEnd == 'Y') {
                c->posEnd = 'Y';
                return;
            }
            if (r.pos > high) high = r.pos;
        }
        bool agree = true;
        for (int32_t i = 0; i < c->count; ++i)
            if (c->readers[i].pos != high) agree = false;
        if (agree) {
            // Takes the offset off again: with 5 characters and a common value of 25, the segment
            // starts at 20.
            c->pos = high - c->readers[0].posOffset;
            return;
        }
        want = high;
    }
}
