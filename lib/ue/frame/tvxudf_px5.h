/* What every index-library user of the search functions shares: turning an
 * index-library return code into the error object, the handles of one use
 * of an index, and their release. */
#ifndef LIB_UE_TVXUDF_PX5_H
#define LIB_UE_TVXUDF_PX5_H

#include <stdint.h>

#include "duvapi.h"
#include "tvxerror.h"

/* 0 success; 4 a warning, traced with "PX5 WARNING", 0; 8 and 16 an error:
 * product error 198 when the index was not found (reason 100), else the
 * index library's error, with the given function id and reason, 1; any
 * other code is internal error 103/1, 1. */
uint32_t handlePx5Error(int32_t returnCode, DuvTyErrorInfoHandle errorInfo, uint64_t functionId,
                        uint64_t reason, TvxErrorInfo* error);

/* The handles of one use of an index, in the order they are opened: error
 * information, context, index (name and directory), index search on the
 * index. A search and the compile it runs share one set. */
struct TvxIndexHandles {
    DuvTyErrorInfoHandle errorInfo;
    DuvTyContextHandle context;
    DuvTyIndexHandle index;
    DuvTyIndexSearchHandle indexSearch;
};

/* Deletes the handles the variables hold (null variables and handles are
 * skipped): the index search, the index, the context, then the error
 * information, and nulls the variables. A failing delete is traced from a
 * local error object (reason 1 index search, 2 index, 3 context and error
 * information) and never reaches the caller. Returns 0. */
uint32_t TvxUdfDeletePX5Handles(DuvTyErrorInfoHandle* errorInfo, DuvTyContextHandle* context,
                                DuvTyIndexHandle* index, DuvTyIndexSearchHandle* indexSearch);
inline uint32_t TvxUdfDeletePX5Handles(TvxIndexHandles* handles) {
    return TvxUdfDeletePX5Handles(&handles->errorInfo, &handles->context, &handles->index,
                                  &handles->indexSearch);
}

#endif
