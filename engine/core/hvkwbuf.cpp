/* The work buffer; see hvkwbuf.h. */
#include "hvkwbuf.h"

#include <errno.h>
#include <stdlib.h>

#include "hvkstatus.h"

int32_t hvk_WorkBufGrow(int32_t newsize, uint8_t** base, uint8_t** end, uint8_t** cursor, int32_t kind,
                        HvkStatus* status) {
    if (newsize >= HVK_WORKBUF_LIMIT) {
        if (kind == 0) {
            hvk_StatusSet(status, HVK_RC_WORK_DATA, 296, nullptr, nullptr, 0);
            return HVK_RC_WORK_DATA;
        }
        if (kind == 1) {
            hvk_StatusSet(status, HVK_RC_WORK_HITS, 299, nullptr, nullptr, 0);
            return HVK_RC_WORK_HITS;
        }
        return kind;
    }
    // The cursor is carried over as an offset because realloc may move the block.
    size_t off = (*base && *cursor) ? static_cast<size_t>(*cursor - *base) : 0;
    // A size of 0 or less becomes 1, since realloc with size 0 need not return a usable block.
    size_t sz = newsize > 0 ? static_cast<size_t>(newsize) : 1;
    uint8_t* nb = static_cast<uint8_t*>(realloc(*base, sz));
    // A failed realloc leaves the old block valid, and the caller's three pointers still describe
    // it.
    if (nb == nullptr) {
        hvk_FailFile(status, HVK_RC_MEMORY, 222, nullptr, errno);
        return HVK_RC_MEMORY;
    }
    if (off > sz) off = sz;
    *base = nb;
    *end = nb + sz;
    *cursor = nb + off;
    return 0;
}
