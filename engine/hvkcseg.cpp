#include "hvkcseg.h"

#include "hvkpsbr.h"
#include "hvkweval.h"

void hvk_PiecesNextDoc(HvkKeySetCursor* c, int32_t target, HvkOpenPart* part, HvkStatus* status)
{
    if (c->count <= 0 || c->docEnd == 'Y') {
        c->docEnd = 'Y';
        c->doc = HVK_DOC_END;
        return;
    }
    int32_t want = target < 0 ? 0 : target;
    for (;;) {
        int32_t high = want;
        for (int32_t i = 0; i < c->count; ++i) {
            HvkListReader& r = c->readers[i];
            if (r.doc < want || r.doc < 0) hvk_ListReaderNextDoc(&part->desc, &r, want, status);
            if (status->retcode != 0) return;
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
            c->pos = 0;
            c->posEnd = 'N';
            return;
        }
        want = high;
    }
}

void hvk_PiecesNextPos(HvkKeySetCursor* c, int32_t target, HvkOpenPart* part, HvkStatus* status)
{
    if (c->count <= 0 || c->docEnd == 'Y' || c->posEnd == 'Y') {
        c->posEnd = 'Y';
        return;
    }
    int64_t want64 = static_cast<int64_t>(target < 1 ? 1 : target) + c->readers[0].posOffset;
    int32_t want = want64 > 0x7ffffffe ? 0x7ffffffe : static_cast<int32_t>(want64);
    for (;;) {
        int32_t high = want;
        for (int32_t i = 0; i < c->count; ++i) {
            HvkListReader& r = c->readers[i];
            if (r.pos < want) hvk_ListReaderNextPos(&part->desc, &r, want, status);
            if (status->retcode != 0) return;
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
            c->pos = high - c->readers[0].posOffset;
            return;
        }
        want = high;
    }
}
