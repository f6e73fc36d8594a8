/*
 * Builds an index over the keys of another index: each variable key of the source is treated as a
 * small document, framed by a start and an end mark and cut into overlapping groups. The groups go
 * through the work area's pattern buffer, which is flushed and then merged into the target. The
 * work area belongs to a running build, so the fields that describe that run are saved before and
 * put back afterwards.
 */
#include "hvkxidx.h"

#include <stdio.h>
#include <string.h>

#include "hvkfset.h"
#include "hvkkeyf.h"
#include "hvklmrg.h"
#include "hvkpatt.h"
#include "hvkstatus.h"

// Takes over the layout but no counts. The source's headUnits and keyUnit become keyChars and
// cellSize, with 3 and 2 used when they are not positive.
void hvk_BasicInfoShapeCopy(const HvkBasicInfo* src, HvkBasicInfo* dst)
{
    memset(dst, 0, sizeof *dst);
    memcpy(dst->version, src->version, 4);
    dst->codepage = src->codepage;
    dst->purpose = src->purpose;
    dst->disable = src->disable;
    dst->wordRule = src->wordRule;
    dst->parmInt = src->parmInt;
    memcpy(dst->format, src->format, 4);
    for (int t = 0; t < HVK_SPECIAL_KEYS; ++t) dst->specialKeys[t].kind = src->specialKeys[t].kind;
    dst->keyChars = src->headUnits > 0 ? src->headUnits : 3;
    dst->headUnits = 0;
    dst->cellSize = src->keyUnit > 0 ? src->keyUnit : 2;
    dst->keyUnit = 2;
    dst->groupSize = 0;
    dst->maxPostDoc = -1;
}

void hvk_XIndexCreate(HvkIndexDesc* source, HvkWorkArea* wa, HvkIndexDesc* xdesc, HvkStatus* status)
{
    memset(status, 0, sizeof *status);
    // Opening works on a copy, so the fields of the caller's descriptor are not touched.
    HvkIndexDesc src = *source;
    hvk_IndexOpenMainFile(&src, "rb", status);
    if (status->retcode) return;
    HvkBasicInfo sb;
    hvk_BasicInfoRead(&src, &sb, nullptr, status);
    if (status->retcode) {
        // A separate status keeps the read error from being replaced by the result of closing.
        HvkStatus s2{};
        hvk_IndexCloseMainFile(&src, &s2);
        return;
    }
    // The run's state that the vocabulary build borrows.
    HvkBasicInfo savedInfo = wa->binfo;
    HvkIndexDesc* savedTarget = wa->target;
    uint8_t savedWritten = wa->sections_written;
    int32_t savedPrev = wa->prev_flush_doc;
    int16_t savedFixed = wa->fixed_len, savedChars = wa->key_chars;
    char savedX = wa->target_xindex;
    int32_t savedDocs = wa->run_docs;

    wa->target = xdesc;
    wa->target_xindex = 'Y';
    wa->sections_written = 'N';
    hvk_BasicInfoShapeCopy(&sb, &wa->binfo);
    int16_t unit = sb.keyUnit > 0 ? sb.keyUnit : 2;
    wa->key_chars = wa->binfo.keyChars;
    wa->fixed_len = static_cast<int16_t>(wa->binfo.keyChars * wa->binfo.cellSize);
    // A group is held in 6 bytes throughout, so 3 characters of 4 bytes are cut from 12 to 6.
    if (wa->fixed_len > 6) wa->fixed_len = 6;
    char msg[64];
    snprintf(msg, sizeof msg, "%s", wa->part_name ? wa->part_name : "");
    hvk_ShowProgress(&wa->timing, msg, 1, 'T', wa->display);
    hvk_ShowProgress(&wa->timing, " X_start...", 1, 'N', wa->display);
    // The buffer fields and level counts reset here are not restored at the end, so the run's own
    // patterns must have been flushed before the call.
    wa->patt_fill = wa->patt_start;
    wa->buf_high = -1;
    wa->buf_low = HVK_NO_DOC;
    wa->doc_ends = 0;
    wa->doclist_built = 0;
    wa->out_of_order = 0;
    wa->prev_flush_doc = -1;
    wa->levels_used = 1;
    wa->levels[0].count = 0;
    hvk_PartRemoveFiles(xdesc, status);

    const int32_t fl = wa->fixed_len;
    uint8_t sm = sb.format[0], em = sb.format[1], cls = sb.format[3];
    HvkKeyRec key[HVK_KEY_MAX_RECORDS];
    int32_t first = sb.fixedRecords, end = sb.fixedRecords + sb.varRecords;
    int32_t docno = 0;
    auto group = [&](const uint8_t* g, int32_t pos) {
        hvk_PattAdd(wa, HVK_PATT_KEY, g, docno, pos, 0, status);
        if (status->retcode || wa->cparm.cell_mark == nullptr) return;
        uint8_t copy[6];
        memcpy(copy, g, 6);
        // The converted form is added at the same document and position, but only if it differs,
        // so that no group is entered twice.
        if (wa->cparm.cell_mark(copy, fl, unit) == 0 && memcmp(copy, g, 6) != 0)
            hvk_PattAdd(wa, HVK_PATT_KEY, copy, docno, pos, 0, status);
    };
    for (int32_t n = first; n < end && status->retcode == 0;) {
        // Only the first read names a record; later ones pass -1, while n advances by the records
        // each key took.
        hvk_KeyRead(&src, key, n == first ? n : -1, status);
        if (status->retcode) break;
        int32_t recs = key[0].records > 1 ? key[0].records : 1;
        uint8_t kb[6 + 22 * HVK_KEY_MAX_RECORDS];
        memcpy(kb, key[0].head, 6);
        // Each further record adds 22 bytes after the 6 of the first: a key of 3 records fills 50
        // bytes, at offsets 0, 6 and 28.
        for (int32_t i = 1; i < recs; ++i) memcpy(kb + 6 + 22 * (i - 1), reinterpret_cast<uint8_t*>(&key[i]) + 6, 22);
        int32_t klen;
        if (recs > 1) {
            uint16_t total;
            memcpy(&total, reinterpret_cast<uint8_t*>(&key[1]) + 4, 2);
            klen = total;
        } else {
            klen = 0;
            // The length ends after the last unit whose first byte is not zero. With 2-byte units,
            // 41 00 42 00 00 00 gives 4.
            for (int32_t u = 0; u + unit <= 6; u += unit)
                if (kb[u] != 0) klen = u + unit;
        }
        bool skip = wa->cparm.test_mark != nullptr && wa->cparm.test_mark('X', kb, cls, unit) != 0;
        if (!skip && klen > 0 && klen <= HVK_KEY_MAX) {
            uint8_t text[HVK_XTEXT + 8] = {};
            text[0] = sm;
            memcpy(text + unit, kb, static_cast<size_t>(klen));
            int32_t units = klen / unit;
            text[unit * (units + 1)] = em;
            // The key "ab" with 3-character groups gives mark-a-b, a-b-mark and b-mark-zero at
            // positions 1 to 3. The zeroed space behind the text pads the last one.
            for (int32_t i = 1; i <= units + 1 && status->retcode == 0; ++i) {
                uint8_t g[6] = {};
                memcpy(g, text + unit * (i - 1), static_cast<size_t>(fl));
                group(g, i);
            }
            if (status->retcode == 0) hvk_PattAdd(wa, 0, nullptr, docno, units + 2, 0, status);
            // With one character per group the loop stops before the end mark, so it gets its own
            // entry; longer groups already contain it.
            if (status->retcode == 0 && wa->key_chars == 1) {
                uint8_t g[6] = {};
                g[0] = em;
                hvk_PattAdd(wa, HVK_PATT_KEY, g, docno, units + 2, 0, status);
            }
            // A key shorter than a group is also entered without the end mark, padded with zeros,
            // at position 2, where its first character stands.
            if (status->retcode == 0 && klen < fl) {
                uint8_t g[6] = {};
                memcpy(g, kb, static_cast<size_t>(klen));
                group(g, 2);
            }
        }
        // Skipped keys advance the number too, so docno plus the source's fixedRecords is always
        // the key's record number.
        docno += recs;
        n += recs;
    }
    HvkStatus s2{};
    hvk_IndexCloseMainFile(&src, &s2);
    if (status->retcode == 0) {
        hvk_PattFlush(wa, status);
        if (status->retcode == 0 && wa->sections_written == 'Y') hvk_MergeTree(wa, xdesc, 0, true, status);
    }
    // Success and failure both pass through here. A return added after the fields were borrowed
    // would leave the run pointing at the wrong target.
    wa->binfo = savedInfo;
    wa->target = savedTarget;
    wa->sections_written = savedWritten;
    wa->prev_flush_doc = savedPrev;
    wa->fixed_len = savedFixed;
    wa->key_chars = savedChars;
    wa->target_xindex = savedX;
    wa->run_docs = savedDocs;
}
