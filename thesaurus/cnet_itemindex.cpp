/*
 * Turns the words of a dictionary into an engine index in two stages. cnet_BuildItemIndex reads
 * the header, then the words in number order, and hands the display form of each to the engine,
 * stopping short of the final step. The handle it returns goes to cnet_FinishItemIndex, which
 * completes or cancels the creation; a null handle is ignored there.
 */
#include "cnet_itemindex.h"

#include <string.h>

#include "cnet_console.h"
#include "cnet_dictrec.h"
#include "cnet_termsearch.h"
#include "hvkapi.h"

void* cnet_BuildItemIndex(HvkCNETDictionary* d, const HvkCNETOptions* opt, HvkCNETStatus* st) {
    // The engine's directory: the first one, the root as "/".
    char dir[CNET_PATH_FIELD];
    snprintf(dir, sizeof dir, "%s", d->dir1[0] != '\0' ? d->dir1 : "/");
    cnet_OpenDictionary(d, "rb", st);
    HvkCNETHeader h{};
    if (!cnet_HasError(st)) cnet_ReadHeader(d, &h, st);
    if (cnet_HasError(st)) {
        cnet_CloseDictionary(d, nullptr);
        return nullptr;
    }
    HvkCreateParm parm;
    memset(&parm, 0, sizeof parm);
    parm.index_type = 2;
    parm.codepage = h.codePage;
    parm.index_purpose = 2;
    parm.disable = 1;
    HvkSysParm sys;
    memset(&sys, 0, sizeof sys);
    sys.poolsize = 2097152;
    sys.poolsizedelta = 1048576;
    sys.filemax = 24;
    sys.displaylog = cnet_ProgressOn(opt) ? 'D' : 'N';
    HvkStatus es{};
    void* handle = nullptr;
    int32_t current = -1;
    HVKcreateIndexInit(&handle, d->name, dir, dir, 'N', 'B', &parm, &sys, &current, &es);
    bool over = es.retcode != 0;  // a failed document or last step ends the creation itself
    for (int32_t w = current + 1; !over && !cnet_HasError(st) && w < h.wordCount; ++w) {
        uint8_t term[CNET_TERM_MAX], display[CNET_TERM_MAX];
        int32_t termLength = 0, displayLength = 0;
        const int rc = cnet_ReadWord(d, w, nullptr, nullptr, nullptr, nullptr, term, &termLength, st);
        // w itself is the document number, so a word passed over leaves a gap and does not shift
        // later ones: without word 5, word 6 is still document 6. If the read set an error, the
        // loop condition ends the run.
        if (rc != 0) continue;
        cnet_UnnormalizeTerm(h.codePage, term, termLength, display, sizeof display, &displayLength, st);
        if (cnet_HasError(st)) break;
        HvkItemValue item;
        memset(&item, 0, sizeof item);
        item.item_number = 1;
        item.item_type = 'C';
        item.char_ptr = reinterpret_cast<const char*>(display);
        item.char_len = static_cast<int16_t>(displayLength);
        HVKcreateItemIndexOneDoc(handle, w, 1, &item, &es);
        over = es.retcode != 0;
    }
    if (!over && !cnet_HasError(st)) {
        HVKcreateIndexLast(handle, &es);
        over = es.retcode != 0;
    }
    cnet_CloseDictionary(d, st);
    cnet_CopyEngineStatus(&es, st);
    if (!cnet_HasError(st)) return handle;
    // Once over is set the engine has ended the creation itself, so only a run stopped by an error
    // on the dictionary side is cancelled here. The scratch status keeps the cancel from touching
    // the error in st.
    if (!over && handle != nullptr) {
        HvkStatus scratch{};
        HVKcreateIndexTerm(handle, 'C', &scratch);
    }
    return nullptr;
}

void cnet_FinishItemIndex(void* handle, uint8_t how, HvkCNETStatus* st) {
    if (handle == nullptr) return;
    HvkStatus es{};
    HVKcreateIndexTerm(handle, how, &es);
    if (st != nullptr) cnet_CopyEngineStatus(&es, st);
}
