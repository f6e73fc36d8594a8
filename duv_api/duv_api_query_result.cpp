// The query-result exports and the element reader of the result lists.
// The setters and readers leave the error information as it was when
// they succeed and clear it only right before they record a refusal.
#define DUV_SOURCE "duv_api/duv_api_query_result"

#include <string.h>

#include "duv_context.h"
#include "duv_docid.h"
#include "duv_frame.h"
#include "duv_query_result.h"
#include "duv_result_list.h"

namespace {

// Gives null for a null result, which the setters and readers below leave to duvFrame to answer.
// Their bodies use the handle directly.
DuvClErrorInfo* errorInfoOf(const DuvClQueryResult* pclResult) {
    return pclResult != nullptr ? pclResult->getErrorInfo() : nullptr;
}

// Meant for functions on a keeping frame, where old entries would otherwise stand beside the new
// refusal. Functions on a clearing frame call duvRefuse directly.
void refuseCleared(DuvClErrorInfo& info, const char* pszOrigin, DuvEnReasonCode enReason) {
    info.clearForCall();
    duvRefuse(info, pszOrigin, enReason);
}

}  // namespace

// The result is made on a context, not on a query, and is filled later when it is passed to
// duvQueryProcess. A null context gives no error information, and the body must not run then.
DuvEnReturnCode duvHandleNewQueryResult(DuvTyQueryResultHandle* phQueryResult, DuvTyContextHandle hContext) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    DuvClErrorInfo* pclInfo = hContext != nullptr ? hContext->getErrorInfo() : nullptr;
    return duvFrame(pclInfo, DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (phQueryResult == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_handle);
        *phQueryResult = nullptr;
        *phQueryResult = duvNew<DuvClQueryResult>(hContext);
    });
}

DuvEnReturnCode duvHandleDeleteQueryResult(DuvTyQueryResultHandle* phQueryResult) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    if (phQueryResult == nullptr) return DuvEnReturnCode_Error_Handle;
    // Deleting a result that is already null counts as success, whereas a null pointer to the
    // variable is a handle error. Cleanup code can therefore call this twice on the same variable.
    if (*phQueryResult == nullptr) return DuvEnReturnCode_Success;
    return duvFrame((*phQueryResult)->getErrorInfo(), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo&) {
        // The status is kept in a local copy because the result is freed before the status is
        // looked at.
        const HvkStatus stStatus = (*phQueryResult)->releaseEngineResult();
        duvDelete(*phQueryResult);
        *phQueryResult = nullptr;
        // Thrown last, so a failed engine release is reported but neither leaks the result nor
        // leaves a dangling pointer in the caller's variable.
        if (stStatus.retcode != 0) duvThrowOnHvkError(DUV_HERE, stStatus);
    });
}

DuvEnReturnCode duvQueryResultSetLimit(DuvTyQueryResultHandle hQueryResult, DuvTyDocumentCount tyLimit) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.w64("DuvTyDocumentCount", tyLimit);
    return duvFrame(errorInfoOf(hQueryResult), DUV_FRAME_KEEPING, DUV_HERE, [&](DuvClErrorInfo& info) {
        // A limit equal to MAX_LIMIT is still accepted. A refused one leaves the earlier limit in
        // force, as setLimit is not reached.
        if (tyLimit > DuvClQueryResult::MAX_LIMIT)
            return refuseCleared(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        hQueryResult->setLimit(tyLimit);
    });
}

DuvEnReturnCode duvQueryResultSetMemorySize(DuvTyQueryResultHandle hQueryResult, DuvTyMemorySize ulSize) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.w32("DuvTyMemorySize", ulSize);
    return duvFrame(errorInfoOf(hQueryResult), DUV_FRAME_KEEPING, DUV_HERE, [&](DuvClErrorInfo& info) {
        const int32_t lSize = static_cast<int32_t>(ulSize);
        // The size is unsigned for the caller but stored as int32_t, so sizes above 2147483647
        // turn negative in the cast and are caught here. For example, 2147483648 becomes
        // -2147483648 and is refused, while 0 passes.
        if (lSize < 0) return refuseCleared(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        hQueryResult->setMemorySize(lSize);
    });
}

DuvEnReturnCode duvQueryResultSetDataForm(DuvTyQueryResultHandle hQueryResult,
                                          DuvEnResultDataForm enDataForm) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.i32("DuvEnResultDataForm", enDataForm);
    return duvFrame(errorInfoOf(hQueryResult), DUV_FRAME_KEEPING, DUV_HERE, [&](DuvClErrorInfo& info) {
        // Data forms 0 and 1 are the ones accepted. Others are refused before the result is
        // changed.
        if (enDataForm != 0 && enDataForm != 1)
            return refuseCleared(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        hQueryResult->setDataForm(enDataForm);
    });
}

DuvEnReturnCode duvQueryResultSetStatisticsOnly(DuvTyQueryResultHandle hQueryResult,
                                                DuvTyFlag fStatisticsOnly) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.flag("statistics only", fStatisticsOnly);
    // Only the value 1 counts as set, so a caller passing 2 for true would switch the option off.
    return duvFrame(errorInfoOf(hQueryResult), DUV_FRAME_KEEPING, DUV_HERE,
                    [&](DuvClErrorInfo&) { hQueryResult->setStatisticsOnly(fStatisticsOnly == 1); });
}

DuvEnReturnCode duvQueryResultSetSaveToFile(DuvTyQueryResultHandle hQueryResult, const char* pszFileName) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.string("filename", pszFileName);
    return duvFrame(errorInfoOf(hQueryResult), DUV_FRAME_KEEPING, DUV_HERE, [&](DuvClErrorInfo& info) {
        // A null name is allowed and goes on to setFileName as null. The null test must come first
        // because strlen can't take null. A name of exactly HVK_RES_FNAME characters passes, and
        // one character more is refused.
        if (pszFileName != nullptr && strlen(pszFileName) > HVK_RES_FNAME)
            return refuseCleared(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        hQueryResult->setFileName(pszFileName);
    });
}

DuvEnReturnCode duvQueryResultSetDocCountByTerm(DuvTyQueryResultHandle hQueryResult, DuvTyFlag fEnable) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.flag("enable", fEnable);
    return duvFrame(errorInfoOf(hQueryResult), DUV_FRAME_KEEPING, DUV_HERE,
                    [&](DuvClErrorInfo&) { hQueryResult->setDocCountByTerm(fEnable == 1); });
}

DuvEnReturnCode duvQueryResultObtainStatus(DuvTyQueryResultHandle hQueryResult, int32_t* plStatus) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    return duvFrame(errorInfoOf(hQueryResult), DUV_FRAME_KEEPING, DUV_HERE, [&](DuvClErrorInfo& info) {
        // The status is returned through the variable and is separate from the return code: the
        // call can succeed while the status it delivers tells of something else.
        if (plStatus == nullptr) return refuseCleared(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        *plStatus = hQueryResult->getStatus();
    });
}

// The three outputs are optional, and a caller passes null for those it doesn't want. With all
// three null the call still succeeds and simply writes nothing.
DuvEnReturnCode duvQueryResultObtainStatistics(DuvTyQueryResultHandle hQueryResult,
                                               DuvTyDocumentCount* ptyDocuments, int32_t* plOccurrences,
                                               DuvTyFlag* pfRanked) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    return duvFrame(errorInfoOf(hQueryResult), DUV_FRAME_KEEPING, DUV_HERE, [&](DuvClErrorInfo&) {
        // Read by reference from the result, so the numbers are those of its present state and
        // change when the result is filled again.
        const HvkResult& stResult = hQueryResult->getEngineResult();
        if (ptyDocuments != nullptr)
            *ptyDocuments = static_cast<DuvTyDocumentCount>(static_cast<int64_t>(stResult.result_docnum));
        if (plOccurrences != nullptr) *plOccurrences = stResult.result_occnum;
        if (pfRanked != nullptr) *pfRanked = hQueryResult->isRanked() ? 1 : 0;
    });
}

// The count delivered here is the upper limit for the term offset of
// duvQueryResultObtainDocCountByTerm.
DuvEnReturnCode duvQueryResultObtainTermCount(DuvTyQueryResultHandle hQueryResult, int32_t* plTermCount) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    return duvFrame(errorInfoOf(hQueryResult), DUV_FRAME_KEEPING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (plTermCount == nullptr) return refuseCleared(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        *plTermCount = hQueryResult->getEngineResult().res_docfreq_num;
    });
}

DuvEnReturnCode duvQueryResultObtainDocCountByTerm(DuvTyQueryResultHandle hQueryResult, DuvTyTermOffset lTerm,
                                                   DuvTyDocumentCount* ptyDocuments) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.i32("DuvTyTermOffset", lTerm);
    // This reader uses the clearing frame, so unlike the readers above it drops earlier error
    // information even when it succeeds. That is also why plain duvRefuse is enough in its body.
    return duvFrame(errorInfoOf(hQueryResult), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        const HvkResult& stResult = hQueryResult->getEngineResult();
        // Offsets start at 0: with a term count of 3, offsets 0 to 2 are valid and 3 is refused.
        // The array is tested as well, so a count without an array is not followed. With a count
        // of 0 every offset is refused.
        if (lTerm < 0 || lTerm >= stResult.res_docfreq_num || stResult.res_docfreq == nullptr)
            return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        if (ptyDocuments == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        *ptyDocuments = static_cast<DuvTyDocumentCount>(static_cast<int64_t>(stResult.res_docfreq[lTerm]));
    });
}

DuvEnReturnCode duvQueryResultElementObtainData(DuvTyIteratorHandle hIterator,
                                                DuvTyDocumentIDHandle hDocumentId, int32_t* plOccurrences,
                                                double* pdScore, double* pdRankValue) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    // An iterator that has lost its list is turned away here, because the next line follows
    // getList() and the frame needs the list's error information.
    if (hIterator == nullptr || !hIterator->hasList()) return DuvEnReturnCode_Error_Handle;
    DuvClListHandle& rclList = *hIterator->getList();
    return duvFrame(rclList.getErrorInfo(), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (hDocumentId == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        // The iterator must stand on an element, so a caller has to position it with the iterator
        // moves before reading.
        if (!hIterator->isValid()) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Iterator_invalid);
        DuvClResultIterator* pclIterator = nullptr;
        // The iterator type is shared by all lists, so the kind of list is asked first and the
        // cast is tried only for plain and ranked results. A list of another kind, or a cast that
        // fails, leaves the pointer null and ends in the one refusal below.
        if (rclList.isOfListType(DUV_LIST_RESULT) || rclList.isOfListType(DUV_LIST_RANKED_RESULT))
            pclIterator = dynamic_cast<DuvClResultIterator*>(hIterator);
        if (pclIterator == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Function_not_supported);
        // A list of an earlier processing would read the new result.
        if (pclIterator->isStale()) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Iterator_invalid);
        // Only the document handle was checked for null. The pointers for occurrences, score and
        // rank value are passed on as they came, so what null means for them is decided in
        // obtainElementData.
        pclIterator->obtainElementData(*hDocumentId, plOccurrences, pdScore, pdRankValue);
    });
}
