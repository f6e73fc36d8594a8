/* Frequency output (see hvkfreq.h). */
#include "hvkfreq.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "hvkpsbr.h"
#include "hvkstatus.h"

// The 12 bytes per word hold a pair area of 8 bytes each, refilled by hvk_FreqWrite for each
// document, then the order array. Words with a negative cond_index are not counted. When the
// allocation fails, counted stays 0 and buf null, so a later release still works.
void hvk_FreqSetup(HvkFreqReader* fr, const HvkWordResult* words, int32_t count, HvkOpenPart* part0,
                   HvkStatus* status) {
    memset(fr, 0, sizeof *fr);
    hvk_ListReaderInit(&fr->lengths, &part0->info.specialKeys[HVK_DOCLEN_KEY], 0);
    fr->buf = static_cast<uint8_t*>(calloc(static_cast<size_t>(count > 0 ? count : 1), 12));
    if (fr->buf == nullptr) {
        if (status->retcode == 0) hvk_StatusSet(status, HVK_RC_MEMORY, 704, nullptr, nullptr, 0);
        return;
    }
    // With count 3 the pairs take bytes 0 to 23 and the order array bytes 24 to 35.
    fr->order = reinterpret_cast<int32_t*>(fr->buf + 8 * static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        if (words[i].cond_index >= 0) fr->order[fr->counted++] = i;
    }
    // Bubble sort by ordinal; only strictly greater neighbours swap.
    for (int32_t pass = 0; pass + 1 < fr->counted; ++pass) {
        for (int32_t k = 0; k + 1 < fr->counted - pass; ++k) {
            if (words[fr->order[k]].cond_index > words[fr->order[k + 1]].cond_index) {
                int32_t t = fr->order[k];
                fr->order[k] = fr->order[k + 1];
                fr->order[k + 1] = t;
            }
        }
    }
}

// Returns the first position stored for the document in the length list, or -1. The reader moves
// forward, so documents must be asked for in strictly ascending order; a repeated one ends in code
// 999.
int32_t hvk_DocLengthGet(HvkFreqReader* fr, const HvkPostCursor* cursor, HvkOpenPart* part0,
                         HvkStatus* status) {
    // The parts this engine writes carry no boundary list: the reported
    // document is the posting document.
    HvkListReader* r = &fr->lengths;
    const int32_t doc = cursor->segNo;
    if (r->doc >= doc) {
        if (status->retcode == 0) hvk_StatusSet(status, HVK_RC_UNEXPECTED, 999, nullptr, nullptr, 0);
        return -1;
    }
    hvk_ListReaderNextDoc(&part0->desc, r, doc, status);
    // A document missing from the list gives -1 with the status still clear, which hvk_FreqWrite
    // records as length 0.
    if (status->retcode != 0 || r->docEnd == 'Y' || r->doc != doc) return -1;
    hvk_ListReaderNextPos(&part0->desc, r, 1, status);
    if (status->retcode != 0 || r->posEnd == 'Y') return -1;
    return r->pos;
}

void hvk_FreqWrite(HvkFreqReader* fr, const HvkWordResult* words, int32_t count, HvkOpenPart* part0,
                   const HvkPostCursor* cursor, HvkBufFile* file, HvkStatus* status) {
    (void)count;
    int32_t n = 0;
    for (int32_t k = 0; k < fr->counted; ++k) {
        const HvkWordResult& w = words[fr->order[k]];
        if (w.doc_hits == 0) continue;
        int32_t ord = w.cond_index;
        // A float holds whole counts exactly up to 16777216.
        float f = static_cast<float>(w.doc_hits);
        memcpy(fr->buf + 8 * n, &ord, 4);
        memcpy(fr->buf + 8 * n + 4, &f, 4);
        ++n;
    }
    if (n == 0) return;
    int32_t length = 0;
    if (!cursor->fromWord) {
        length = hvk_DocLengthGet(fr, cursor, part0, status);
        if (status->retcode != 0) return;
        if (length < 0) length = 0;
    }
    // Bytes 8 to 15 stay zero. With two pairs the record takes 20 + 16 = 36 bytes.
    uint8_t head[20] = {};
    memcpy(head, &cursor->segNo, 4);
    memcpy(head + 4, &length, 4);
    memcpy(head + 16, &n, 4);
    if (hvk_BufWrite(head, 1, sizeof head, file) != sizeof head ||
        hvk_BufWrite(fr->buf, 8, static_cast<uint32_t>(n), file) != static_cast<uint32_t>(n)) {
        // errno is saved before another call can change it.
        int e = errno;
        if (status->retcode == 0) hvk_StatusFile(status, HVK_RC_WRITE, 706, "FREQUENCY_FILE", e);
    }
}

void hvk_FreqReaderRelease(HvkFreqReader* fr) {
    // The close reports into a scratch status, so the caller's status is untouched. order points
    // into buf and is not freed itself.
    HvkStatus scratch{};
    hvk_ListReaderClose(&fr->lengths, &scratch);
    free(fr->buf);
    fr->buf = nullptr;
    fr->order = nullptr;
    fr->counted = 0;
}
