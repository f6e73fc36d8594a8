/* The object behind a query handle, and the query estimate.
 *
 * A query lives on an index search: it takes the index, the index's
 * context and the context's error information from it at creation, with
 * its own CCSID, language, converters and normalizer, through which its
 * operands are converted as they are added (DuvClQcQuery holds them).
 * Processing prepares the query result, writes the expression text and
 * runs one engine search; the engine search handle keeps the opened index
 * from one processing to the next and is released at destruction. The
 * processing threshold is the query's own setting: the result limit of an
 * unranked search lowers it in the copy handed to the engine only.
 *
 * A query estimate is a query that asks the engine how many documents its
 * condition would find; it never has a scope and is never ranked (the
 * rank request is kept aside for the estimate and put back afterwards). */
#ifndef DUV_QUERY_H
#define DUV_QUERY_H

#include <stdint.h>

#include "duv_qc_query.h"
#include "duvapi.h"
#include "zol_ccsid.h"
#include "zol_cpconv.h"
#include "zol_lang.h"

class DuvClContext;
class DuvClErrorInfo;
class DuvClIndexSearch;
class DuvClNormalizer;
class DuvClQcNumAttribute;
class DuvClQcSearchTerm;
class DuvClQcStringAttribute;
class DuvClQueryResult;

class DuvClQuery {
public:
    /* Language and CCSID are not checked here (the export reports 8, 10). */
    DuvClQuery(DuvClIndexSearch* pclIndexSearch, const char* pszLanguage, DuvTyCCSID usCCSID);
    virtual ~DuvClQuery();
    DuvClQuery(const DuvClQuery&) = delete;
    DuvClQuery& operator=(const DuvClQuery&) = delete;

    /* Raises 367 for a query result that was never processed. */
    virtual void setScope(DuvClQueryResult& rclQueryResult);
    /* Releases the engine's handles; the status of the first failure, else
     * all zero. The query can still be destroyed. */
    virtual HvkStatus releaseEngineHandles() noexcept;

    void setIndexSearch(DuvClIndexSearch* pclIndexSearch) { iv_pclIndexSearch = pclIndexSearch; }
    void setCCSIDAndLanguage(DuvTyCCSID usCCSID, const char* pszLanguage);
    void setProcessingThreshold(int32_t lThreshold) {
        iv_clCondition.getCondition().discon_count = lThreshold;
    }
    /* The formula code and, with a ranking callback on the context, the
     * callback record; formula 0 to 7, checked by the caller. */
    void doRank(bool fRank, DuvEnRankFormula enFormula);
    void addSearchTerm(DuvClQcSearchTerm& rclTerm);
    void addStringAttribute(DuvClQcStringAttribute& rclAttribute);
    void addNumericAttribute(DuvClQcNumAttribute& rclCondition);
    void resetToDefault() { iv_clCondition.empty(); }

    /* One search into the query result; warnings 380 and 381 recorded. */
    void process(DuvClQueryResult& rclQueryResult);

    DuvClQcQuery& getCondition() { return iv_clCondition; }
    const DuvClQcQuery& getCondition() const { return iv_clCondition; }
    const HvkRankInfo& getRankRequest() const { return iv_stRank; }
    bool isRanked() const { return iv_fRanked; }
    bool isProcessed() const { return iv_fProcessed; }
    DuvClIndexSearch* getIndexSearch() const { return iv_pclIndexSearch; }
    DuvClErrorInfo* getErrorInfo() const { return iv_pclErrorInfo; }
    DuvClContext* getContext() const { return iv_pclContext; }
    const ZolClCCSID& getCCSID() const { return iv_clCCSID; }
    const ZolClLanguage& getLanguage() const { return iv_clLanguage; }

protected:
    void markProcessed() { iv_fProcessed = true; }
    HvkStatus& status() { return iv_stStatus; }
    HvkRankInfo& rankRequest() { return iv_stRank; }

private:
    DuvClIndexSearch* iv_pclIndexSearch;
    DuvClQcQuery iv_clCondition;
    void* iv_pvSearchHandle;
    HvkStatus iv_stStatus;
    HvkRankInfo iv_stRank;
    bool iv_fRanked;
    bool iv_fProcessed;
    ZolClCCSID iv_clCCSID;
    ZolClCodePage2UTF8Converter iv_clUtf8;
    ZolClCodePage2UnicodeConverter iv_clUtf16;
    DuvClNormalizer* iv_pclNormalizer;
    ZolClLanguage iv_clLanguage;
    DuvClErrorInfo* iv_pclErrorInfo;
    DuvClContext* iv_pclContext;
};

class DuvClQueryEstimate : public DuvClQuery {
public:
    using DuvClQuery::DuvClQuery;
    ~DuvClQueryEstimate() override;

    /* An estimate has no scope: any query result is taken and ignored. */
    void setScope(DuvClQueryResult&) override {}
    HvkStatus releaseEngineHandles() noexcept override;

    /* The engine's estimate (capped at a limit other than 0) and the
     * index's documents. */
    void estimate(uint64_t ullLimit, uint64_t& rullEstimate, uint64_t& rullDocuments);

private:
    void* iv_pvSelectivityHandle = nullptr;
};

#endif
