/* tvxerror.h and tvxlmerr.h compile as plain C, with their layout checks. */
#include "tvxerror.h"
#include "tvxlmerr.h"

size_t tvxerror_c_check(const TvxErrorInfo* rec) {
    TVXLM_LOCK_ERROR lock = {0, 0};
    (void)lock;
    return TvxErrorGetExportSize(rec) + sizeof(TvxErrorEntry);
}
