#include "hvkplrd.h"

#include <stdlib.h>
#include <string.h>

#include "hvkarena.h"
#include "hvkcoder.h"
#include "hvkpost.h"
#include "hvkpsbr.h"
#include "hvkstatus.h"

void hvk_ListReaderInit(HvkListReader* r, const HvkKeyRec* key, int32_t posOffset) {
    uint8_t* buf = r->buf;
    int32_t bufSize = r->bufSize;
    memset(r, 0, sizeof *r);
    r->buf = buf;
    r->bufSize = bufSize;
    memcpy(r->keyHead, key->head, 6);
    r->doc = -1;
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

void hvk_ListReaderClose(HvkListReader* r, HvkStatus* status) {
    if (r->ownBuf == 'Y') {
        hvk_SearchFree(r->buf);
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
    if (status->retcode != 0 && before == 0) return status->retcode;
    hvk_ListReaderInit(r, key, posOffset);
    return 0;
}

int32_t hvk_ListReaderFreeAux(HvkListReader* r) {
    hvk_SearchFree(r->aux);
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
    int n = hvk_PosCodeLen(*p);
    if (end - p < n) return 0;
    *v = hvk_GetPos(p, n);
    return n;
}

}  // namespace

void hvk_PairCursorStep(HvkIndexDesc* d, HvkListReader* r, int32_t firstTarget, int32_t secondTarget,
                        HvkStatus* status) {
    while (r->decPos < r->decEnd) {
        int32_t avail = r->filled - r->decPos;
        if (avail < 0) {
            hvk_StatusFile(status, HVK_RC_UNEXPECTED, 220, nullptr, 0);
            return;
        }
        if (avail < HVK_HEADER_AHEAD && r->toRead > 0 && r->bufSize - avail > 0) {
            memmove(r->buf, r->buf + r->decPos, (size_t)avail);
            r->mark1 -= r->decPos;
            r->mark2 -= r->decPos;
            r->decEnd -= r->decPos;
            r->cursor = 0;
            r->decPos = 0;
            r->filled = avail;
            int32_t n = r->toRead < r->bufSize - r->filled ? r->toRead : r->bufSize - r->filled;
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
        int64_t first = (int64_t)r->first + a;
        int64_t second = (int64_t)r->pos + b;
        if (first > INT32_MAX || second > INT32_MAX) {
            hvk_StatusFile(status, HVK_RC_UNEXPECTED, 220, nullptr, 0);
            return;
        }
        r->prevPos = r->pos;
        r->prevFirst = r->first;
        r->first = (int32_t)first;
        r->pos = (int32_t)second;
        ++r->pairs;
        r->cursor = r->decPos;
        r->decPos += na + nb;
        if (r->first >= firstTarget && r->pos >= secondTarget) return;
    }
    r->posEnd = 'Y';
    r->cursor = r->decPos;
}

// ---- boundary lists ----------------------------------------------------------

namespace {

// Room for n entry bytes in a buffer the reader owns; never writes into a
// buffer its creator lent it.
uint8_t* entryRoom(HvkListReader* r, uint32_t n, HvkStatus* status) {
    if (r->ownBuf == 'Y' && r->buf != nullptr && (uint32_t)r->bufSize >= n) return r->buf;
    uint32_t cap = n < 256 ? 256 : n;
    if (r->ownBuf == 'Y' && cap < 2 * (uint32_t)r->bufSize && 2 * (uint64_t)r->bufSize <= INT32_MAX)
        cap = 2 * (uint32_t)r->bufSize;
    uint8_t* b = static_cast<uint8_t*>(hvk_SearchAlloc(cap));
    if (b == nullptr) {
        hvk_StatusSet(status, HVK_RC_MEMORY, 275, nullptr, nullptr, 0);
        return nullptr;
    }
    if (r->ownBuf == 'Y') {
        memcpy(b, r->buf, (size_t)r->filled);
        hvk_SearchFree(r->buf);
    }
    r->buf = b;
    r->bufSize = (int32_t)cap;
    r->ownBuf = 'Y';
    return b;
}

// The current document's entry bytes into the reader's buffer; the number
// of bytes, or -1 on a failure. A buffered list stands on the document's
// first position code after a document step, with its whole entry held;
// other lists (trees) give their values only as running sums through the
// position step, from which the increments are taken back.
int32_t takeEntries(HvkListReader* r, HvkStatus* status) {
    r->filled = 0;
    if (auto* list = dynamic_cast<CHvkBufferedList*>(r->blockReader)) {
        const CHvkPostBuffer* b = list->buffer();
        uint32_t n = b->posLeft();
        if (n > b->unread()) {
            hvk_StatusSet(status, HVK_RC_INTEGRITY, 260, nullptr, nullptr, 0);
            return -1;
        }
        uint8_t* dst = entryRoom(r, n, status);
        if (dst == nullptr) return -1;
        memcpy(dst, b->cursor(), n);
        return (int32_t)n;
    }
    int32_t used = 0, last = 0;
    try {
        int32_t p = 0, ordinal = 0;
        while (r->blockReader->nextPos(0, &p, &ordinal) == 0) {
            // A sum the step held at its ceiling has lost the increments.
            if (p < last || p >= HVK_POS_END - 1) {
                hvk_StatusSet(status, HVK_RC_INTEGRITY, 260, nullptr, nullptr, 0);
                return -1;
            }
            uint8_t* dst = entryRoom(r, (uint32_t)used + 5, status);
            if (dst == nullptr) return -1;
            used = (int32_t)(hvk_PutPos(dst + used, (uint32_t)(p - last)) - dst);
            r->filled = used;
            last = p;
        }
    } catch (const CHvkException& e) {
        hvk_StatusCopy(status, e);
        return -1;
    }
    return used;
}

}  // namespace

void hvk_BoundaryNextDoc(HvkIndexDesc* d, HvkListReader* r, int32_t target, HvkStatus* status) {
    hvk_ListReaderNextDoc(d, r, target, status);
    r->decPos = r->decEnd = r->filled = r->cursor = r->mark1 = r->mark2 = 0;
    r->toRead = 0;  // the entries come whole from the block reader
    r->first = r->prevFirst = -1;
    r->pos = r->prevPos = r->posOffset;
    if (status->retcode != 0 || r->docEnd == 'Y') {
        r->posEnd = 'Y';
        return;
    }
    int32_t n = takeEntries(r, status);
    if (n < 0) {
        r->filled = 0;
        r->posEnd = 'Y';
        return;
    }
    r->filled = r->decEnd = n;
    r->posEnd = 'N';
}

bool hvk_BoundaryWalk(HvkIndexDesc* d, HvkListReader* r, int32_t seg, int32_t pos, HvkStatus* status) {
    if (r->posEnd == 'Y') return false;
    hvk_PairCursorStep(d, r, seg, pos, status);
    if (status->retcode != 0) {
        r->posEnd = 'Y';
        return false;
    }
    return r->posEnd != 'Y';
}
