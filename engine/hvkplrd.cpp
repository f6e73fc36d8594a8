/*
 * Sets up, resets and closes the readers of posting lists, and steps a reader through a list
 * stored as coded pairs of increments. hvk_ListReaderInit takes place and size of the list from
 * the key record; hvk_PairCursorStep then fetches the bytes piecewise into r->buf and adds up the
 * increments. A used reader goes through hvk_ListReaderReset, which closes before it initializes,
 * because the initialization forgets what the reader owns.
 */
#include "hvkplrd.h"

#include <stdlib.h>
#include <string.h>

#include "hvkcoder.h"
#include "hvkpsbr.h"
#include "hvkstatus.h"

// Only buf and bufSize survive the memset. The block reader and aux pointers are dropped without
// being freed, so a used reader must give them up first.
void hvk_ListReaderInit(HvkListReader* r, const HvkKeyRec* key, int32_t posOffset) {
    uint8_t* buf = r->buf;
    int32_t bufSize = r->bufSize;
    memset(r, 0, sizeof *r);
    r->buf = buf;
    r->bufSize = bufSize;
    memcpy(r->keyHead, key->head, 6);
    r->doc = -1;
    // The base for the first increment: a first pair of (1, 5) gives first = 0 and pos = 5.
    r->first = -1;
    r->posOffset = posOffset;
    r->docEnd = 'N';
    r->posEnd = 'Y';
    r->toRead = key->length;
    r->fileOffset = hvk_KeyOffset(*key);
    r->key = *key;
    r->ownBuf = 'N';
    r->prevFirst = -1;
    r->rsv = -1;
    r->keyKind = key->kind;
}

// Clears what it frees, so a second call does nothing. The aux memory is not touched;
// hvk_ListReaderFreeAux handles it.
void hvk_ListReaderClose(HvkListReader* r, HvkStatus* status) {
    if (r->ownBuf == 'Y') {
        free(r->buf);
        r->buf = nullptr;
        r->bufSize = 0;
        r->ownBuf = 'N';
    }
    if (r->blockReader != nullptr) {
        hvk_BlockReaderRelease(r->blockReader, status);
        r->blockReader = nullptr;
    }
}

int32_t hvk_ListReaderReset(HvkListReader* r, const HvkKeyRec* key, int32_t posOffset, HvkStatus* status) {
    int32_t before = status->retcode;
    hvk_ListReaderClose(r, status);
    // Only a failure raised by this close stops the reset; one already in status does not.
    if (status->retcode != 0 && before == 0) return status->retcode;
    hvk_ListReaderInit(r, key, posOffset);
    return 0;
}

int32_t hvk_ListReaderFreeAux(HvkListReader* r) {
    free(r->aux);
    r->aux = nullptr;
    r->auxLen = 0;
    r->aux1 = 0;
    r->aux2 = 0;
    return 0;
}

namespace {

// Decodes one value at p within the filled bytes; 0 when its code runs past them.
int decode(const uint8_t* p, const uint8_t* end, uint32_t* v) {
    if (p >= end) return 0;
    // The first byte alone tells the length of the code, so the bound can be checked before the
    // rest is read.
    int n = hvk_PosCodeLen(*p);
    if (end - p < n) return 0;
    *v = hvk_GetPos(p, n);
    return n;
}

}  // namespace

void hvk_PairCursorStep(HvkIndexDesc* d, HvkListReader* r, int32_t firstTarget, int32_t secondTarget,
                        HvkStatus* status) {
    // Stops at the first pair that meets both targets at once; running out of pairs sets posEnd to
    // 'Y'.
    while (r->decPos < r->decEnd) {
        int32_t avail = r->filled - r->decPos;
        if (avail < 0) {
            hvk_StatusFile(status, HVK_RC_UNEXPECTED, 220, nullptr, 0);
            return;
        }
        // Refills when few bytes are left and the list has more: the undecoded rest slides to the
        // front, and offsets into the buffer shrink by decPos. With decPos 90 and filled 100 in a
        // buffer of 100, 10 bytes move and up to 90 are read.
        if (avail < HVK_HEADER_AHEAD && r->toRead > 0 && r->bufSize - avail > 0) {
            memmove(r->buf, r->buf + r->decPos, (size_t)avail);
            r->mark1 -= r->decPos;
            r->mark2 -= r->decPos;
            r->decEnd -= r->decPos;
            r->cursor = 0;
            r->decPos = 0;
            r->filled = avail;
            int32_t n = r->toRead < r->bufSize - r->filled ? r->toRead : r->bufSize - r->filled;
            // The store may have been moved by another reader, so its tracked position decides
            // whether a seek is needed.
            if (d->storePos != r->fileOffset) {
                hvk_FileSeek(d, r->fileOffset, status);
                if (status->retcode != 0) return;
            }
            hvk_FileRead(r->buf + r->filled, n, d, status);
            if (status->retcode != 0) return;
            r->toRead -= n;
            r->filled += n;
            r->fileOffset += n;
            continue;
        }
        // A pair must lie whole within the bytes held; a list that ends in
        // the middle of one is damaged.
        const uint8_t* p = r->buf + r->decPos;
        const uint8_t* end = r->buf + r->filled;
        uint32_t a, b;
        int na = decode(p, end, &a);
        int nb = na ? decode(p + na, end, &b) : 0;
        if (nb == 0) {
            hvk_StatusFile(status, HVK_RC_UNEXPECTED, 220, nullptr, 0);
            return;
        }
        r->prevPos = r->pos;
        r->prevFirst = r->first;
        r->first += (int32_t)a;
        r->pos += (int32_t)b;
        ++r->pairs;
        r->cursor = r->decPos;
        r->decPos += na + nb;
        if (r->first >= firstTarget && r->pos >= secondTarget) return;
    }
    r->posEnd = 'Y';
    r->cursor = r->decPos;
}
