// The query result: the engine result record of one search with its
// delivery options, and the result list it hands out.
#define DUV_SOURCE "duv_search/duv_query_result"

#include "duv_query_result.h"

#include <string.h>

#include "duv_context.h"
#include "duv_exception.h"
#include "duv_memory.h"
#include "duv_result_list.h"

// Carries the engine's result record of one search from the options set beforehand to the list
// handed out afterwards. prepare releases the earlier engine result, raises the processing count
// and fills the record from the options; setSearchOutcome then notes the status and whether the
// search ranked, and createResultList picks the list type from that and the hit count. Lists
// remember the processing count they were made under, so a later prepare makes them stale. Rank
// entries belong to this object until a ranked list takes them over.
DuvClQueryResult::DuvClQueryResult(DuvClContext* pclContext)
    : iv_stResult{},
      iv_ullLimit(0),
      iv_enDataForm(1),
      iv_lStatus(0),
      iv_fStatisticsOnly(false),
      iv_fDocCountByTerm(false),
      iv_fRanked(false),
      iv_fProcessed(false),
      iv_pstRankEntries(nullptr),
      iv_ullRankEntries(0),
      iv_pclContext(pclContext),
      iv_ullProcessings(0) {
    iv_stResult.res_handle_memory = 65536;
}

DuvClQueryResult::~DuvClQueryResult() {
    freeRankEntries();
    ZolClMemoryManager::free(iv_stResult.res_docfreq);
}

DuvClErrorInfo* DuvClQueryResult::getErrorInfo() const { return iv_pclContext->getErrorInfo(); }

void DuvClQueryResult::setFileName(const char* pszFileName) {
    memset(iv_stResult.res_fname, 0, sizeof iv_stResult.res_fname);
    if (pszFileName != nullptr) memcpy(iv_stResult.res_fname, pszFileName, strlen(pszFileName));
}

// Pointer and count are cleared together, so a later call cannot free the same block twice.
void DuvClQueryResult::freeRankEntries() noexcept {
    ZolClMemoryManager::free(iv_pstRankEntries);
    iv_pstRankEntries = nullptr;
    iv_ullRankEntries = 0;
}

// The status of the close is dropped; only that of the release is returned. The handle is cleared
// even when the release fails, so a second call makes no engine call and returns a zeroed status.
HvkStatus DuvClQueryResult::releaseEngineResult() noexcept {
    HvkStatus stStatus{};
    if (iv_stResult.res_handle == nullptr) return stStatus;
    HvkStatus stClose{};
    HVKsearchIndex_CloseResult(iv_stResult.res_handle, nullptr, &stClose);
    HVKsearchIndex_ReleaseResult(iv_stResult.res_handle, &stStatus);
    iv_stResult.res_handle = nullptr;
    return stStatus;
}

void DuvClQueryResult::prepare(HvkRankInfo* pstRank) {
    // The result of an earlier processing would be lost behind the new
    // handle; its lists turn stale with the new count.
    const HvkStatus stReleased = releaseEngineResult();
    ++iv_ullProcessings;
    iv_fProcessed = false;
    // Raised only now because the old handle is already gone: the lists must be stale and the
    // result unprocessed even when the release failed.
    if (stReleased.retcode != 0) duvThrowOnHvkError(DUV_HERE, stReleased);

    // The order decides: statistics only wins over a file name, and memory is used when neither is
    // set.
    if (iv_fStatisticsOnly)
        iv_stResult.res_type = HVK_RES_NONE;
    else if (iv_stResult.res_fname[0] != 0)
        iv_stResult.res_type = HVK_RES_FILE_HEADER;
    else
        iv_stResult.res_type = HVK_RES_MEMORY;
    iv_stResult.res_dataform = iv_enDataForm == 1 ? 2 : 1;

    if (iv_fDocCountByTerm) {
        // Allocated at the first request and kept for later processings until the option is turned
        // off.
        if (iv_stResult.res_docfreq == nullptr) {
            void* pv = duvAllocate(TERM_COUNT_CAPACITY * sizeof(int32_t));
            memset(pv, 0, TERM_COUNT_CAPACITY * sizeof(int32_t));
            iv_stResult.res_docfreq = static_cast<int32_t*>(pv);
        }
        iv_stResult.res_docfreq_max = TERM_COUNT_CAPACITY;
    } else {
        ZolClMemoryManager::free(iv_stResult.res_docfreq);
        iv_stResult.res_docfreq = nullptr;
        iv_stResult.res_docfreq_max = 0;
        iv_stResult.res_docfreq_num = 0;
    }

    if (pstRank != nullptr) {
        pstRank->rankcount = static_cast<int32_t>(iv_ullLimit);
        // Freed before the new allocation, so pointer and count are already cleared if duvAllocate
        // throws. With a limit of 0 nothing is allocated and rankdoc stays null.
        freeRankEntries();
        pstRank->rankdoc = nullptr;
        if (pstRank->rankcount > 0) {
            const size_t ulBytes = static_cast<size_t>(pstRank->rankcount) * sizeof(HvkRankDoc);
            void* pv = duvAllocate(ulBytes);
            memset(pv, 0, ulBytes);
            iv_pstRankEntries = static_cast<HvkRankDoc*>(pv);
            iv_ullRankEntries = static_cast<uint64_t>(pstRank->rankcount);
            pstRank->rankdoc = iv_pstRankEntries;
        }
    }
}

void DuvClQueryResult::setSearchOutcome(const HvkStatus& stStatus, bool fRanked) {
    iv_lStatus = stStatus.retrieve_status;
    iv_fProcessed = true;
    iv_fRanked = fRanked;
}

DuvClListHandle* DuvClQueryResult::createResultList() {
    const uint64_t ullFound = static_cast<uint64_t>(static_cast<int64_t>(iv_stResult.result_docnum));
    // A ranked list needs all three: a ranking callback, a search that ranked and a limit other
    // than 0.
    if (iv_pclContext->getRankingCallback() != nullptr && iv_fRanked && iv_ullLimit != 0) {
        DuvTyOwned<DuvClCbRankedResultList> list = duvMakeOwned<DuvClCbRankedResultList>(this);
        list->attachNewBody();
        // With 10 entries and 3 hits the array shrinks to 3; with 25 hits all 10 stay.
        if (iv_ullRankEntries > ullFound) {
            // Nothing found: the entries go instead of shrinking to 0 bytes.
            if (ullFound == 0) {
                freeRankEntries();
            } else {
                iv_pstRankEntries = static_cast<HvkRankDoc*>(
                    ZolClMemoryManager::realloc(iv_pstRankEntries, ullFound * sizeof(HvkRankDoc)));
                iv_ullRankEntries = ullFound;
            }
        }
        if (iv_ullRankEntries > 0) list->setData(iv_pstRankEntries, iv_ullRankEntries, sizeof(HvkRankDoc));
        // The list now owns the block and frees it in its destructor, so the pointer is dropped
        // here without freeing.
        iv_pstRankEntries = nullptr;
        iv_ullRankEntries = 0;
        return list.release();
    }
    // A limit of 0 means no limit: 25 hits give 25 elements with limit 0 and 10 with limit 10,
    // while 3 hits with limit 10 give 3.
    const uint64_t ullCount = iv_ullLimit != 0 && iv_ullLimit < ullFound ? iv_ullLimit : ullFound;
    DuvTyOwned<DuvClResultList> list = duvMakeOwned<DuvClResultList>(this, ullCount);
    list->attachNewBody();
    return list.release();
}
