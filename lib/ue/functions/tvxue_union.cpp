// The parts' hits of a table search function in one hit array.
#include "tvxue_union.h"

#include <stdlib.h>
#include <string.h>

#include "host/host_mem.h"
#include "tvxerror.h"
#include "tvxudf_errlog.h"

namespace {

// Names this operation in each error that fail() records, so the reason number alone has to tell
// its failures apart.
constexpr uint64_t kFnUnion = 0x1B001212;

uint32_t fail(uint64_t reason, TvxErrorInfo* error) {
    TvxErrorSetTvxError(105, kFnUnion, reason, error);
    TvxTraceSearchFailure(error);
    return 1;
}

}  // namespace

uint32_t TvxUniteParts(TvxSearchResult* parts, int32_t partCount, size_t elementSize, bool byKey,
                       TvxSearchResult* united, TvxPartBlocks** blocks, TvxErrorInfo* error) {
    *united = TvxSearchResult{};
    *blocks = nullptr;
    // Summed in 64 bits so that the limit test sees the true sums: two parts of 2,000,000,000
    // total hits give 4,000,000,000 and end in reason 10, where 32 bits would overflow.
    int64_t count = 0, total = 0;
    for (int32_t i = 0; i < partCount; ++i) {
        count += parts[i].count;
        total += parts[i].totalHits;
    }
    if (count > INT32_MAX || total > INT32_MAX) return fail(10, error);
    // One pair at least, so that a call without parts does not ask for zero bytes.
    TvxPartBlocks* kept = static_cast<TvxPartBlocks*>(hostMemAlloc(
        static_cast<size_t>(partCount > 0 ? partCount : 1) * sizeof(TvxPartBlocks), __FILE__, __LINE__));
    if (kept == nullptr) return fail(11, error);
    unsigned char* hits = nullptr;
    // Without hits the array stays null and the united result has count 0.
    if (count > 0) {
        hits = static_cast<unsigned char*>(malloc(static_cast<size_t>(count) * elementSize));
        if (hits == nullptr) {
            hostMemFree(kept);
            return fail(12, error);
        }
    }
    size_t at = 0;
    for (int32_t i = 0; i < partCount; ++i) {
        // With elements of 40 bytes and parts of 3 and 2 hits, the second part is copied to offset
        // 120. An empty part is passed over, as memcpy must not get a null pointer even for zero
        // bytes.
        const size_t bytes = static_cast<size_t>(parts[i].count > 0 ? parts[i].count : 0) * elementSize;
        if (bytes > 0) memcpy(hits + at, parts[i].hits, bytes);
        at += bytes;
    }
    // The parts' own sorts leave only runs in key order.
    if (byKey && count > 1 && TvxQsort(hits, static_cast<int32_t>(count), elementSize, error) != 0) {
        // The parts still own everything here, so only the two new blocks are freed.
        free(hits);
        hostMemFree(kept);
        return 1;
    }
    // Nothing below can fail, so ownership moves now. The buffers must be taken over before the
    // part is cleared, or their only pointers are lost.
    for (int32_t i = 0; i < partCount; ++i) {
        free(parts[i].hits);
        kept[i] = TvxPartBlocks{parts[i].keyBuffer, parts[i].positionList};
        parts[i] = TvxSearchResult{};
    }
    united->count = static_cast<int32_t>(count);
    united->totalHits = static_cast<int32_t>(total);
    united->totalHitsToo = united->totalHits;
    united->hits = hits;
    *blocks = kept;
    return 0;
}

// The count must be the partCount of the uniting call. The united hits point into these blocks, so
// they must not be followed afterwards.
void TvxFreePartBlocks(TvxPartBlocks* blocks, int32_t count) {
    if (blocks == nullptr) return;
    for (int32_t i = 0; i < count; ++i)
        TvxFreeSearchResult(nullptr, blocks[i].keyBuffer, blocks[i].positionList);
    hostMemFree(blocks);
}
