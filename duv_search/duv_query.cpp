// The query: its operands and settings, its search run, and the estimate.
#define DUV_SOURCE "duv_search/duv_qc_query"

#include "duv_query.h"

#include <string.h>

#include "duv_context.h"
#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_index.h"
#include "duv_index_config.h"
#include "duv_index_search.h"
#include "duv_memory.h"
#include "duv_normalizer.h"
#include "duv_qc_numattribute.h"
#include "duv_qc_search_term.h"
#include "duv_qc_stringattribute.h"
#include "duv_query_result.h"
#include "duv_trace.h"

namespace {

// The engine's weight option of each rank formula.
const uint8_t s_aucRankFormulaCodes[8] = {0x01, 0x01, 0x10, 0x20, 0x30, 0x11, 0x21, 0x31};

// Combines the index's normalization options with the given CCSID and language. The caller owns
// the result and gives it back through DuvClNormalizer::destroy.
DuvClNormalizer* normalizerFor(const DuvClIndex& clIndex, const ZolClCCSID& clCCSID,
                               const ZolClLanguage& clLanguage) {
    return DuvClNormalizer::create(clIndex.getConfig()->getNormalizationOptions(), clCCSID, clLanguage);
}

ZolClCCSID ccsidOf(DuvTyCCSID usCCSID) { return ZolClCCSID(static_cast<ZolClCCSID::ZolEnCCSID>(usCCSID)); }

}  // namespace

// The index search is kept as a plain pointer and its context and index are used at once, so it
// must not be null and must outlive the query.
DuvClQuery::DuvClQuery(DuvClIndexSearch* pclIndexSearch, const char* pszLanguage, DuvTyCCSID usCCSID)
    : iv_pclIndexSearch(pclIndexSearch),
      iv_pvSearchHandle(nullptr),
      iv_stStatus{},
      iv_stRank{},
      iv_fRanked(false),
      iv_fProcessed(false),
      iv_clCCSID(ccsidOf(usCCSID)),
      iv_clUtf8(iv_clCCSID),
      iv_clUtf16(iv_clCCSID),
      iv_pclNormalizer(nullptr),
      iv_clLanguage(pszLanguage),
      iv_pclErrorInfo(pclIndexSearch->getContext()->getErrorInfo()),
      iv_pclContext(pclIndexSearch->getContext()) {
    DuvClIndex& clIndex = *pclIndexSearch->getIndex();
    iv_pclNormalizer = normalizerFor(clIndex, iv_clCCSID, iv_clLanguage);
    iv_clCondition.getCondition().retrieve_limit = clIndex.getConfig()->getMaskResolutionLimit();
}

DuvClQuery::~DuvClQuery() {
    releaseEngineHandles();
    // The query owns only the callback block; the function and user data named in it come from the
    // context.
    ZolClMemoryManager::free(iv_stRank.rank_callback);
    DuvClNormalizer::destroy(iv_pclNormalizer);
}

// Can be called repeatedly: the handle is null after the first release, and a call with nothing to
// release returns a zeroed status, which reads as success.
HvkStatus DuvClQuery::releaseEngineHandles() noexcept {
    HvkStatus stStatus{};
    if (iv_pvSearchHandle != nullptr) {
        HVKsearchIndex_Release(&iv_pvSearchHandle, &stStatus);
        iv_pvSearchHandle = nullptr;
    }
    return stStatus;
}

// The condition stores the address of the result's engine data, so the result object must stay
// alive as long as the query searches with this scope.
void DuvClQuery::setScope(DuvClQueryResult& rclQueryResult) {
    if (!rclQueryResult.isProcessed()) {
        DuvClException clException(DuvEnReasonCode_Invalid_search_scope_specified,
                                   "The scope is a query result that was never processed");
        DUV_THROW(clException);
    }
    iv_clCondition.getCondition().scope = &rclQueryResult.getEngineResult();
}

void DuvClQuery::setCCSIDAndLanguage(DuvTyCCSID usCCSID, const char* pszLanguage) {
    iv_clCCSID = ccsidOf(usCCSID);
    iv_clLanguage = ZolClLanguage(pszLanguage);
}

// Switching ranking off only clears the flag; formula and callback block stay in place. The
// formula indexes the code table directly and so must lie between 0 and 7; formula 2, for
// instance, gives 0x10.
void DuvClQuery::doRank(bool fRank, DuvEnRankFormula enFormula) {
    iv_fRanked = fRank;
    if (!fRank) return;
    iv_stRank.weight_option = s_aucRankFormulaCodes[enFormula];
    if (iv_pclContext->getRankingCallback() == nullptr) return;
    // The block is allocated once and refilled on later calls, so changes of function, user data
    // or sort order in the context take effect only when doRank runs again.
    if (iv_stRank.rank_callback == nullptr) {
        void* pv = duvAllocate(sizeof(HvkRankCallback));
        memset(pv, 0, sizeof(HvkRankCallback));
        iv_stRank.rank_callback = static_cast<HvkRankCallback*>(pv);
    }
    HvkRankCallback& stCallback = *iv_stRank.rank_callback;
    stCallback.cb_func = iv_pclContext->getRankingCallback();
    stCallback.cb_data = iv_pclContext->getRankingUserData();
    stCallback.cb_flags = iv_pclContext->getSortOrder() == 0 ? 0x80 : 0;
}

// Search terms and string attributes share the query's converters, and each prepares them for its
// own code page before use.
void DuvClQuery::addSearchTerm(DuvClQcSearchTerm& rclTerm) {
    const HvkWordCond& stWord = rclTerm.convert(iv_clCCSID, iv_clLanguage, iv_clUtf8, iv_clUtf16,
                                                *iv_pclNormalizer, *iv_pclIndexSearch);
    iv_clCondition.addWordOperand(stWord);
}

void DuvClQuery::addStringAttribute(DuvClQcStringAttribute& rclAttribute) {
    const HvkItemCond& stItem = rclAttribute.obtainItemCondition(iv_clCCSID, iv_clUtf8, *iv_pclIndexSearch);
    iv_clCondition.addItemOperand(stItem);
}

void DuvClQuery::addNumericAttribute(DuvClQcNumAttribute& rclCondition) {
    const HvkItemCond& stItem =
        rclCondition.obtainItemCondition(iv_clCCSID, iv_clLanguage, iv_clUtf16, *iv_pclIndexSearch);
    iv_clCondition.addItemOperand(stItem);
}

void DuvClQuery::process(DuvClQueryResult& rclQueryResult) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_QUERY);
    clTrace.flag("Query is ranked: ", iv_fRanked ? 1 : 0);
    // The result learns here whether a ranked search follows; an unranked one passes null, just as
    // the engine call below does.
    rclQueryResult.prepare(iv_fRanked ? &iv_stRank : nullptr);
    iv_clCondition.prepareForSearch(iv_pclContext);
    // Set before the engine runs, so a search that fails counts as processed as well.
    iv_fProcessed = true;

    HvkSearchCond stCondition = iv_clCondition.getCondition();
    if (iv_fRanked) {
        clTrace.i32("limit for ranked result: ", iv_stRank.rankcount);
        clTrace.w16("rank formula: ", iv_stRank.weight_option);
        clTrace.w16("strictness of operation: ", iv_stRank.howto_operate);
        clTrace.address("user function pointer:", iv_stRank.rank_callback);
    } else if (rclQueryResult.getLimit() > 0) {
        // Only the engine's copy: the query keeps its own threshold for
        // the next processing.
        const int32_t lLimit = static_cast<int32_t>(rclQueryResult.getLimit());
        // A negative discon_count holds a limit with its sign turned. With a result limit of 10, a
        // threshold of 0 or -50 becomes -10, while -5 is already stricter and stays. A positive
        // threshold is left alone.
        const int32_t lThreshold = stCondition.discon_count;
        // Widened to 64 bits because negating the smallest 32-bit value would overflow.
        if (lThreshold == 0 || (lThreshold < 0 && lLimit < -static_cast<int64_t>(lThreshold)))
            stCondition.discon_count = -lLimit;
    }

    memset(&iv_stStatus, 0, sizeof iv_stStatus);
    const DuvClIndex& clIndex = *iv_pclIndexSearch->getIndex();
    HVKsearchIndex(&iv_pvSearchHandle, clIndex.getName(), clIndex.getDirectory(),
                   clIndex.getWorkingDirectory(), stCondition, iv_fRanked ? &iv_stRank : nullptr, nullptr,
                   nullptr, &rclQueryResult.getEngineResult(), &iv_stStatus);
    // The engine's status is examined before the outcome is handed to the result.
    if (iv_stStatus.retcode != 0) duvThrowOnHvkError(DUV_HERE, iv_stStatus);
    rclQueryResult.setSearchOutcome(iv_stStatus, iv_fRanked);

    // The two bits are tested separately, since one search can both hit the threshold and drop
    // stop words. Either leads to a warning, and the result stays usable.
    if ((iv_stStatus.retrieve_status & HVK_RETRIEVE_CUT) != 0)
        iv_pclErrorInfo->setError(DUV_HERE, DuvEnReasonCode_Search_threshold_met, DuvEnReturnCode_Warning,
                                  DuvEnErrorAction_Inform);
    if ((iv_stStatus.retrieve_status & HVK_RETRIEVE_STOPKEYS_DROPPED) != 0)
        iv_pclErrorInfo->setError(DUV_HERE, DuvEnReasonCode_Query_contains_stop_words,
                                  DuvEnReturnCode_Warning, DuvEnErrorAction_Inform);
}

// The base destructor cannot reach this class's version of releaseEngineHandles, so the
// selectivity handle has to be released here. The base destructor then finds the search handle
// already null.
DuvClQueryEstimate::~DuvClQueryEstimate() { releaseEngineHandles(); }

HvkStatus DuvClQueryEstimate::releaseEngineHandles() noexcept {
    HvkStatus stStatus{};
    if (iv_pvSelectivityHandle != nullptr) {
        HVKreleaseSelectivity(&iv_pvSelectivityHandle, &stStatus);
        iv_pvSelectivityHandle = nullptr;
    }
    // The search handle is released even if the selectivity release failed; of two errors, the
    // first is returned.
    const HvkStatus stQuery = DuvClQuery::releaseEngineHandles();
    return stStatus.retcode != 0 ? stStatus : stQuery;
}

void DuvClQueryEstimate::estimate(uint64_t ullLimit, uint64_t& rullEstimate, uint64_t& rullDocuments) {
    // An estimate is never ranked; the rank request comes back afterwards,
    // so a later ranked processing keeps its formula and callback.
    struct RankAside {
        // The members are initialized before the body runs, so the request is saved before it is
        // zeroed. The destructor restores it on an exception too; otherwise the only pointer to
        // the callback block would be lost.
        explicit RankAside(HvkRankInfo& r) : rstRank(r), stSaved(r) { memset(&rstRank, 0, sizeof rstRank); }
        ~RankAside() { rstRank = stSaved; }
        HvkRankInfo& rstRank;
        HvkRankInfo stSaved;
    } clAside(rankRequest());

    // Same order as in process: the condition is prepared and the query marked before the engine
    // is called.
    getCondition().prepareForSearch(getContext());
    markProcessed();
    HvkSelectivity stSelectivity{};
    memset(&status(), 0, sizeof(HvkStatus));
    const DuvClIndex& clIndex = *getIndexSearch()->getIndex();
    HVKgetSelectivity(&iv_pvSelectivityHandle, clIndex.getName(), clIndex.getDirectory(), nullptr,
                      &getCondition().getCondition(), &stSelectivity, &status());
    if (status().retcode != 0) duvThrowOnHvkError(DUV_ORIGIN("duv_search/duv_sel_query", __LINE__), status());
    // Reading the count as unsigned before widening prevents sign extension: 0xFFFFFFFF becomes
    // 4294967295.
    const uint64_t ullEngine = static_cast<uint32_t>(stSelectivity.sel_hitnum);
    // The limit caps the estimate, and 0 means no cap. With a limit of 100, 250 hits give 100 and
    // 40 hits give 40. The document count is not capped.
    rullEstimate = ullLimit != 0 && ullEngine >= ullLimit ? ullLimit : ullEngine;
    rullDocuments = static_cast<uint32_t>(stSelectivity.sel_docnum);
}
