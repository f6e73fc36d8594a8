// The query exports: a query built step by step on an index search,
// reporting into the error information of the index's context, and its
// processing into a query result.
#define DUV_SOURCE "duv_api/duv_api_query"

#include "duv_api_query_internal.h"
#include "duv_frame.h"
#include "duv_query.h"
#include "duv_query_result.h"

namespace {

// The frames of the query functions below run on this pointer. Their bodies use hQuery without a
// test, so a null query must end in the frame.
DuvClErrorInfo* errorInfoOf(const DuvClQuery* pclQuery) {
    return pclQuery != nullptr ? pclQuery->getErrorInfo() : nullptr;
}

// The refusals of the functions that clear the error information only
// right before they record one.
void refuseCleared(DuvClErrorInfo& info, const char* pszOrigin, DuvEnReasonCode enReason) {
    // The order matters: clearing after duvRefuse would wipe out the refusal just recorded.
    // Clearing first makes it the only one reported.
    info.clearForCall();
    duvRefuse(info, pszOrigin, enReason);
}

// Functions whose success returns 0 whatever an earlier call recorded.
template <class Body>
DuvEnReturnCode zeroOnSuccess(DuvClErrorInfo* pclInfo, const char* pszHandler, Body&& body) {
    // A keeping frame may return a code that comes from an earlier call. The flag records that
    // this body itself finished, and only then is that code replaced by success. A body that
    // returns false or throws leaves the flag unset, and the frame's code goes back to the caller.
    bool fDone = false;
    const DuvEnReturnCode enCode =
        duvFrame(pclInfo, DUV_FRAME_KEEPING, pszHandler, [&](DuvClErrorInfo& info) {
            if (body(info)) fDone = true;
        });
    return fDone ? DuvEnReturnCode_Success : enCode;
}

}  // namespace

// duvCreateQuery stores the query before it judges language and CCSID. After an invalid language
// or CCSID the variable holds a live query that must still be deleted, so an error code alone does
// not mean that nothing was made.
DuvEnReturnCode duvHandleNewQuery(DuvTyIndexSearchHandle hIndexSearch, const char* pszLanguage,
                                  DuvTyCCSID usCCSID, DuvTyQueryHandle* phQuery) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.string("language", pszLanguage);
    clTrace.w16("DuvTyCCSID", usCCSID);
    return duvCreateQuery(hIndexSearch, pszLanguage, usCCSID, phQuery, DUV_HERE);
}

// The engine handles are released before the query is freed, and a failed release is thrown only
// after the variable was set to null. An error here therefore does not call for a second delete. A
// null variable or a null query gives the handle error without opening a frame.
DuvEnReturnCode duvHandleDeleteQuery(DuvTyQueryHandle* phQuery) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    return duvDeleteQuery(phQuery, DUV_FRAME_CLEARING, DUV_HERE);
}

DuvEnReturnCode duvQuerySetNewIndex(DuvTyQueryHandle hQuery, DuvTyIndexSearchHandle hIndexSearch) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    // A missing index search is answered before the frame, so nothing is recorded in the query's
    // error information. The functions below that take a second handle do the same.
    if (hIndexSearch == nullptr) return DuvEnReturnCode_Error_Handle;
    return duvFrame(errorInfoOf(hQuery), DUV_FRAME_KEEPING, DUV_HERE, [&](DuvClErrorInfo& info) {
        // The index may be changed only on a query that was processed. One still being built is
        // refused and keeps its index and its conditions.
        if (!hQuery->isProcessed())
            return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Query_under_construction);
        hQuery->setIndexSearch(hIndexSearch);
    });
}

DuvEnReturnCode duvQueryResetToDefault(DuvTyQueryHandle hQuery) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    return duvFrame(errorInfoOf(hQuery), DUV_FRAME_KEEPING, DUV_HERE, [&](DuvClErrorInfo& info) {
        // The same rule as for a new index: a query can't be reset halfway through its
        // construction, only after processing.
        if (!hQuery->isProcessed())
            return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Query_under_construction);
        hQuery->resetToDefault();
    });
}

DuvEnReturnCode duvQuerySetNewCCSIDAndLanguage(DuvTyQueryHandle hQuery, const char* pszLanguage,
                                               DuvTyCCSID usCCSID) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.string("language", pszLanguage);
    clTrace.w16("DuvTyCCSID", usCCSID);
    return duvFrame(errorInfoOf(hQuery), DUV_FRAME_KEEPING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pszLanguage == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        // Only a null language is refused here. Unlike creation, this function does not ask the
        // query afterwards whether the language and CCSID were usable.
        hQuery->setCCSIDAndLanguage(usCCSID, pszLanguage);
    });
}

DuvEnReturnCode duvQuerySetProcessingThreshold(DuvTyQueryHandle hQuery, DuvTyDocumentCount tyCount,
                                               DuvEnThresholdUnit enUnit) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.w64("DuvTyDocumentCount", tyCount);
    clTrace.i32("DuvEnThresholdUnit", enUnit);
    return zeroOnSuccess(errorInfoOf(hQuery), DUV_HERE, [&](DuvClErrorInfo& info) {
        // The upper bound is the largest int32_t, so the cast below loses nothing and the negation
        // can't overflow: the lowest result is -2147483647.
        if (tyCount > 2147483647u || (enUnit != 0 && enUnit != 1)) {
            refuseCleared(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
            return false;
        }
        const int32_t lCount = static_cast<int32_t>(tyCount);
        // The unit is carried in the sign. A count of 500 is stored as -500 for unit 0 and as 500
        // for unit 1, while a count of 0 gives 0 for both.
        hQuery->setProcessingThreshold(enUnit == 0 ? -lCount : lCount);
        return true;
    });
}

DuvEnReturnCode duvQueryDoRank(DuvTyQueryHandle hQuery, DuvTyFlag fRank, DuvEnRankFormula enFormula) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.flag("do rank", fRank);
    clTrace.i32("DuvEnRankFormula", enFormula);
    return zeroOnSuccess(errorInfoOf(hQuery), DUV_HERE, [&](DuvClErrorInfo& info) {
        // Formulas 0 to 7 pass. The range is tested even when ranking is being switched off, so
        // the caller must always give a valid formula.
        if (enFormula < 0 || enFormula > 7) {
            refuseCleared(info, DUV_HERE, DuvEnReasonCode_Invalid_rank_formula);
            return false;
        }
        // Only the flag value 1 switches ranking on. Any other value, such as 2, counts as off.
        hQuery->doRank(fRank == 1, enFormula);
        return true;
    });
}

DuvEnReturnCode duvQuerySetScope(DuvTyQueryHandle hQuery, DuvTyQueryResultHandle hQueryResult) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    if (hQueryResult == nullptr) return DuvEnReturnCode_Error_Handle;
    // The result is handed over by reference, which is why the null test above has to come first.
    return duvFrame(errorInfoOf(hQuery), DUV_FRAME_KEEPING, DUV_HERE,
                    [&](DuvClErrorInfo&) { hQuery->setScope(*hQueryResult); });
}

DuvEnReturnCode duvQueryAddSearchTerm(DuvTyQueryHandle hQuery, DuvTySearchTermHandle hSearchTerm) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    if (hSearchTerm == nullptr) return DuvEnReturnCode_Error_Handle;
    return duvFrame(errorInfoOf(hQuery), DUV_FRAME_KEEPING, DUV_HERE,
                    [&](DuvClErrorInfo&) { hQuery->addSearchTerm(*hSearchTerm); });
}

DuvEnReturnCode duvQueryAddStringAttribute(DuvTyQueryHandle hQuery, DuvTyStringAttributeHandle hAttribute) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    if (hAttribute == nullptr) return DuvEnReturnCode_Error_Handle;
    return duvFrame(errorInfoOf(hQuery), DUV_FRAME_KEEPING, DUV_HERE,
                    [&](DuvClErrorInfo&) { hQuery->addStringAttribute(*hAttribute); });
}

DuvEnReturnCode duvQueryAddNumericAttributeCondition(DuvTyQueryHandle hQuery,
                                                     DuvTyNumericAttributeConditionHandle hCondition) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    if (hCondition == nullptr) return DuvEnReturnCode_Error_Handle;
    return duvFrame(errorInfoOf(hQuery), DUV_FRAME_KEEPING, DUV_HERE,
                    [&](DuvClErrorInfo&) { hQuery->addNumericAttribute(*hCondition); });
}

DuvEnReturnCode duvQueryAddBooleanOperator(DuvTyQueryHandle hQuery, DuvEnOperator enOperator,
                                           DuvEnOperatorMode enMode) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.i32("DuvEnOperator", enOperator);
    clTrace.i32("DuvEnOperatorMode", enMode);
    return duvFrame(errorInfoOf(hQuery), DUV_FRAME_KEEPING, DUV_HERE, [&](DuvClErrorInfo& info) {
        // Mode 2 goes with the And operator only. Other modes are not tested here and are left to
        // addBooleanOperator.
        if (enMode == 2 && enOperator != DuvEnOperator_And)
            return refuseCleared(info, DUV_HERE, DuvEnReasonCode_Invalid_usage_of_operator_mode);
        try {
            hQuery->getCondition().addBooleanOperator(enOperator, enMode);
        } catch (DuvClException&) {
            // Clears what earlier calls left, then lets the same exception go on to the frame. The
            // clearing is in the handler and not before the call, because a successful add must
            // leave the error information as it was.
            info.clearForCall();
            throw;
        }
    });
}

DuvEnReturnCode duvQueryAddProximityOperator(DuvTyQueryHandle hQuery, DuvTySegmentIndicator usDistance,
                                             DuvEnOperatorMode enMode) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.w16("DuvTySegmentIndicator", usDistance);
    clTrace.i32("DuvEnOperatorMode", enMode);
    return zeroOnSuccess(errorInfoOf(hQuery), DUV_HERE, [&](DuvClErrorInfo& info) {
        // Accepted distances are 0, 1 and 5 to 32. So 3 and 33 are refused, while 5 is the
        // smallest distance above 1.
        if (usDistance > 32 || (usDistance >= 2 && usDistance <= 4)) {
            duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_proximity_identifier);
            return false;
        }
        hQuery->getCondition().addProximityOperator(usDistance, enMode);
        return true;
    });
}

// The result object is filled in any case, while the list is an extra that exists only for results
// held in memory. A caller must be ready for success with a null list.
DuvEnReturnCode duvQueryProcess(DuvTyQueryHandle hQuery, DuvTyQueryResultHandle hQueryResult,
                                DuvTyListHandle* phList) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    if (hQueryResult == nullptr) return DuvEnReturnCode_Error_Handle;
    return duvFrame(errorInfoOf(hQuery), DUV_FRAME_KEEPING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (phList == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        *phList = nullptr;
        // Processing must come before the type is read, since the list is built from the result it
        // fills. If it throws, the list variable is already null.
        hQuery->process(*hQueryResult);
        if (hQueryResult->getEngineResult().res_type == HVK_RES_MEMORY)
            *phList = hQueryResult->createResultList();
    });
}
