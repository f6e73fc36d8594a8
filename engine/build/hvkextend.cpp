/* Existing documents of an index being extended. */
#include "hvkextend.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "hvkcrun.h"
#include "hvkddoc.h"
#include "hvkdel.h"
#include "hvkopen.h"
#include "hvkpsbr.h"
#include "hvkstatus.h"

namespace {

constexpr int32_t kCursorEnd = 0x7fffffff;

// Ends what hvk_ExistingDocsLoad set up for each part. It also serves a half-built record, since a
// part never reached is still null and is skipped. Each part works on its own status, so a failure
// in one does not keep the other from being closed.
void cursorsEnd(HvkExistingDocs* rec, HvkStatus* st) {
    for (HvkExistingPart& p : rec->parts) {
        if (p.part == nullptr) continue;
        HvkStatus s{};
        if (p.cursor.docEnd != 'Y') hvk_ListReaderNextDoc(&p.part->desc, &p.cursor, kCursorEnd, &s);
        hvk_ListReaderClose(&p.cursor, &s);
        hvk_StatusKeepFirst(st, &s);
        hvk_DelListSave(p.ownList, nullptr, &s);
        p.ownList = nullptr;
        // A null part marks the entry as finished, so a second pass over the record does nothing.
        p.part = nullptr;
    }
}

}  // namespace

void hvk_ExistingDocsLoad(HvkExistingDocs** rec, const char* idxname, const char* idxdir, const char* letters,
                          const char* partName, HvkIndexInfo* cparm, HvkStatus* gsp) {
    *rec = nullptr;
    // Exactly four bytes are compared, so letters needs no terminator. The open takes both kinds,
    // full text first: with item letters "MRNS" the full text side gets "KPLQ" and "Full", and
    // partName and cparm move to the item side.
    const bool full = memcmp(letters, "KPLQ", 4) == 0;
    HvkOpenIndex* oi = nullptr;
    hvk_IndexOpenForSearch(&oi, idxname, idxdir, full ? letters : "KPLQ", full ? "MRNS" : letters,
                           full ? partName : "Full", full ? "Item" : partName, nullptr,
                           full ? cparm : nullptr, full ? nullptr : cparm, full ? 1 : 2, gsp, 0);
    // The zeroed record is what cursorsEnd relies on: part and ownList are null until the loop
    // below sets them.
    auto* r = hvk_Failed(gsp) ? nullptr : static_cast<HvkExistingDocs*>(calloc(1, sizeof(HvkExistingDocs)));
    if (!hvk_Failed(gsp) && r == nullptr) hvk_StatusSet(gsp, HVK_RC_MEMORY, 2225, nullptr, nullptr, 0);
    if (r != nullptr) {
        r->index = oi;
        snprintf(r->indexName, sizeof r->indexName, "%s", idxname);
        snprintf(r->indexDir, sizeof r->indexDir, "%s", idxdir);
        memcpy(r->letters, letters, 4);
        snprintf(r->partName, sizeof r->partName, "%s", partName);
        if (cparm != nullptr) r->cparm = *cparm;
        HvkOpenKind& kind = full ? oi->full : oi->item;
        for (int p = 0; p < 2 && !hvk_Failed(gsp); ++p) {
            if (p == 1 && !oi->partPresent[1]) break;
            HvkExistingPart& e = r->parts[p];
            e.part = &kind.docs[p];
            const HvkBasicInfo& b = e.part->info;
            // Under block grouping the boundary list holds the documents.
            const HvkKeyRec& list =
                b.specialKeys[b.groupSize > 0 ? HVK_SPECIAL_BOUNDARY : HVK_SPECIAL_ALL_DOCS];
            hvk_ListReaderInit(&e.cursor, &list, 0);
            CHvkDelList* del = e.part->desc.delList;
            // ownList is set only for a list opened here. One found in the descriptor is just
            // used, and cursorsEnd leaves it alone.
            if (del == nullptr) del = e.ownList = hvk_DelListOpen(&e.part->desc, 0, gsp);
            e.deleted = hvk_DelListGetDocs(del);
            e.deletedLeft = hvk_DelListGetCount(del);
        }
        // From here the record owns the open index, and hvk_ExistingDocsFree closes it.
        if (!hvk_Failed(gsp)) {
            *rec = r;
            return;
        }
        // The cursors end before the index is closed below, because they work on descriptors
        // inside it.
        r->index = nullptr;
        HvkStatus s{};
        cursorsEnd(r, &s);
        free(r);
    }
    // Also reached when the open or the allocation failed. The separate status keeps the first
    // failure in gsp.
    HvkStatus s{};
    hvk_IndexCloseForSearch(&oi, &s, 0);
    hvk_IndexFreeForSearch(&oi, &s);
}

void hvk_ExistingDocsFree(HvkExistingDocs* rec, HvkStatus* gsp) {
    if (rec == nullptr) return;
    HvkStatus s{};
    cursorsEnd(rec, &s);
    HvkOpenIndex* oi = rec->index;
    HvkStatus c{};
    hvk_IndexCloseForSearch(&oi, &c, 0);
    hvk_StatusKeepFirst(&s, &c);
    HvkStatus f{};
    hvk_IndexFreeForSearch(&oi, &f);
    hvk_StatusKeepFirst(&s, &f);
    free(rec);
    hvk_StatusKeepFirst(gsp, &s);
}

// With documents 3, 7 and 9 and 7 deleted, asking for 7 stops the cursor there but answers 0.
// Asking for 9 then passes the deletion entry and answers 1.
int32_t hvk_DocnoIsUsed(HvkExistingDocs** rec, int32_t docno, HvkStatus* gsp) {
    if (rec == nullptr || *rec == nullptr) return 0;
    for (HvkExistingPart& p : (*rec)->parts) {
        if (p.part == nullptr) continue;
        if (docno > p.cursor.doc && p.cursor.docEnd != 'Y') {
            hvk_ListReaderNextDoc(&p.part->desc, &p.cursor, docno, gsp);
            if (hvk_Failed(gsp)) {
                HvkStatus ignored{};
                hvk_ExistingDocsFree(*rec, &ignored);
                *rec = nullptr;
                // The return must follow at once, as the loop runs over the record just freed.
                return 1;
            }
        }
        // The count is tested first, so the pointer is not read past the last entry.
        while (p.deletedLeft > 0 && *p.deleted < (uint32_t)docno) {
            ++p.deleted;
            --p.deletedLeft;
        }
        if (p.cursor.docEnd != 'Y' && p.cursor.doc == docno &&
            (p.deletedLeft == 0 || *p.deleted != (uint32_t)docno))
            return 1;
    }
    return 0;
}

// With main_max 100 and curr_max 140, a new 141 and a replaced 120 pass, while a new 120 fails
// even if it lies in a gap.
int32_t hvk_DocnoCheckExtend(HvkWorkArea* wa, int32_t docno, int16_t doctype, int32_t errcode,
                             HvkStatus* gsp) {
    // Above the highest number no document is in use: the cursors need not
    // walk the document lists for the usual ascending new numbers.
    if (wa->operation != 'A' || docno > (doctype == HVK_DOC_REPLACED ? wa->main_max : wa->curr_max)) return 0;
    // A failing cursor step answers "used" and leaves its own failure.
    if (doctype == HVK_DOC_NEW) hvk_DocnoIsUsed(&wa->existing, docno, gsp);
    if (!hvk_Failed(gsp)) hvk_StatusSet(gsp, HVK_RC_DOCNO_USED, errcode, nullptr, nullptr, docno);
    return gsp->retcode;
}

void hvk_DocReplaceMark(HvkWorkArea* wa, int32_t docno, HvkStatus* gsp) {
    if (wa->operation == 'A') hvk_DelDocMark(wa, 1, &docno, gsp);
}
