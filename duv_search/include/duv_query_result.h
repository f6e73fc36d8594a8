/* The object behind a query-result handle: how the engine is to deliver
 * the result of one search (in memory, into a file, statistics only; the
 * data form; the per-term document counts), and what the search left: the
 * engine result record, embedded first and handed to the engine by
 * address, the retrieval status and, for a ranked search, the rank
 * entries until a ranked result list takes them over.
 *
 * Each processing into the query result releases the engine result of
 * the one before and counts one more processing; the result lists copy
 * that count, and a list of an earlier processing is stale: it reads
 * nothing (46) and leaves the released result alone. */
#ifndef DUV_QUERY_RESULT_H
#define DUV_QUERY_RESULT_H

#include <stdint.h>

#include "duvapi.h"

class DuvClContext;
class DuvClErrorInfo;
class DuvClIndex;
class DuvClListHandle;

class DuvClQueryResult {
public:
    enum : uint64_t { MAX_LIMIT = 2147483647 };
    enum : int32_t { TERM_COUNT_CAPACITY = 1000 };

    explicit DuvClQueryResult(DuvClContext* pclContext);
    /* Frees the arrays; the engine result must have been released. */
    ~DuvClQueryResult();
    DuvClQueryResult(const DuvClQueryResult&) = delete;
    DuvClQueryResult& operator=(const DuvClQueryResult&) = delete;

    void setLimit(uint64_t ullLimit) { iv_ullLimit = ullLimit; }
    void setMemorySize(int32_t lSize) { iv_stResult.res_handle_memory = lSize; }
    void setDataForm(DuvEnResultDataForm enDataForm) { iv_enDataForm = enDataForm; }
    void setStatisticsOnly(bool f) { iv_fStatisticsOnly = f; }
    void setDocCountByTerm(bool f) { iv_fDocCountByTerm = f; }
    /* Null or empty: an in-memory result again; at most HVK_RES_FNAME
     * bytes, checked by the caller. */
    void setFileName(const char* pszFileName);

    /* Before a search: the engine result of an earlier processing
     * released, result kind and data form set, the per-term count array
     * made or freed and, for a ranked search, the rank entries made and
     * handed to the request. Raises the engine's error of a failed
     * release (the handle is gone all the same). */
    void prepare(HvkRankInfo* pstRank);
    /* After it. */
    void setSearchOutcome(const HvkStatus& stStatus, bool fRanked);
    /* The list of an in-memory result, owned by the caller. */
    DuvClListHandle* createResultList();
    /* Closes and releases the engine result; the status of a failed
     * release, else all zero. */
    HvkStatus releaseEngineResult() noexcept;

    HvkResult& getEngineResult() { return iv_stResult; }
    const HvkResult& getEngineResult() const { return iv_stResult; }
    void* getEngineResultHandle() const { return iv_stResult.res_handle; }
    uint64_t getLimit() const { return iv_ullLimit; }
    DuvEnResultDataForm getDataForm() const { return iv_enDataForm; }
    int32_t getStatus() const { return iv_lStatus; }
    bool isStatisticsOnly() const { return iv_fStatisticsOnly; }
    bool isDocCountByTerm() const { return iv_fDocCountByTerm; }
    bool isRanked() const { return iv_fRanked; }
    bool isProcessed() const { return iv_fProcessed; }
    uint64_t getRankEntryCount() const { return iv_ullRankEntries; }
    const HvkRankDoc* getRankEntries() const { return iv_pstRankEntries; }
    uint64_t getProcessingCount() const { return iv_ullProcessings; }
    DuvClContext* getContext() const { return iv_pclContext; }
    DuvClErrorInfo* getErrorInfo() const;

private:
    void freeRankEntries() noexcept;

    HvkResult iv_stResult;
    uint64_t iv_ullLimit;
    DuvEnResultDataForm iv_enDataForm;
    int32_t iv_lStatus;
    bool iv_fStatisticsOnly;
    bool iv_fDocCountByTerm;
    bool iv_fRanked;
    bool iv_fProcessed;
    HvkRankDoc* iv_pstRankEntries;
    uint64_t iv_ullRankEntries;
    DuvClContext* iv_pclContext;
    uint64_t iv_ullProcessings;
};

#endif
