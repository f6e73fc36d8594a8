// The numeric-attribute-condition exports: a number or date attribute
// between two bounds given as texts, reporting into the error information
// of the context it was made on.
#define DUV_SOURCE "duv_api/duv_api_numeric_attrib"

#include "duv_context.h"
#include "duv_frame.h"
#include "duv_qc_numattribute.h"

namespace {

// Null in gives null out. Delete, reset and the two setters take their error information from
// here, while creation has no condition yet and uses that of the context.
DuvClErrorInfo* errorInfoOf(const DuvClQcNumAttribute* pclCondition) {
    return pclCondition != nullptr ? pclCondition->getErrorInfo() : nullptr;
}

// The bounds a caller may trace: a bound is not read beyond what a
// condition could use for its context.
const uint64_t s_ullTracedBound = 512;

// Runs before the arguments are checked, so it must cope with null bounds itself. A null bound is
// traced with length 0 whatever length came with it, and a longer one is cut: a length of 2000
// traces 512 bytes, a length of 10 traces 10.
void traceValues(DuvClFunctionTrace& clTrace, const char* pszName, DuvEnAttributeType enType,
                 const char* pMinValue, uint64_t ullMinLength, DuvEnAttributeComparison enMin,
                 const char* pMaxValue, uint64_t ullMaxLength, DuvEnAttributeComparison enMax) {
    // With tracing off the function returns before any argument is looked at.
    if (!clTrace.isOn()) return;
    clTrace.string("attribute name", pszName);
    clTrace.i32("DuvEnAttributeType", enType);
    clTrace.bytes(
        "minimum value", pMinValue,
        pMinValue == nullptr ? 0 : (ullMinLength < s_ullTracedBound ? ullMinLength : s_ullTracedBound));
    clTrace.i32("minimum comparison", enMin);
    clTrace.bytes(
        "maximum value", pMaxValue,
        pMaxValue == nullptr ? 0 : (ullMaxLength < s_ullTracedBound ? ullMaxLength : s_ullTracedBound));
    clTrace.i32("maximum comparison", enMax);
}

// The argument checks that creation and a new setting share; false once
// refused.
bool acceptValues(DuvClErrorInfo& info, const char* pszName, const char* pMinValue, uint64_t ullMinLength,
                  const char* pMaxValue, uint64_t ullMaxLength) {
    // Both bounds are required, and an empty text does not stand for an open end: a minimum of
    // length 0 is refused just like a null one. The comparisons and the attribute type are not
    // tested here, they go on to setValues as given.
    if (pszName == nullptr || pMinValue == nullptr || ullMinLength == 0 || pMaxValue == nullptr ||
        ullMaxLength == 0) {
        duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        // The refusal is already recorded at this point. The caller only has to return from its
        // frame body, and recording again would report the same fault twice.
        return false;
    }
    return true;
}

}  // namespace

// The condition is made on the context and reports into its error information. Creation and the
// first setting of the values are one step for the caller: either both succeed and the variable
// holds the condition, or it holds null.
DuvEnReturnCode duvHandleNewNumericAttributeCondition(const char* pszAttributeName, DuvEnAttributeType enType,
                                                      const char* pMinValue, uint64_t ullMinValueLength,
                                                      DuvEnAttributeComparison enMinComparison,
                                                      const char* pMaxValue, uint64_t ullMaxValueLength,
                                                      DuvEnAttributeComparison enMaxComparison,
                                                      DuvTyNumericAttributeConditionHandle* phCondition,
                                                      DuvTyContextHandle hContext) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    traceValues(clTrace, pszAttributeName, enType, pMinValue, ullMinValueLength, enMinComparison, pMaxValue,
                ullMaxValueLength, enMaxComparison);
    DuvClErrorInfo* pclInfo = hContext != nullptr ? hContext->getErrorInfo() : nullptr;
    return duvFrame(pclInfo, DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        // Without a variable there is nowhere to put the condition, so this comes before the null
        // assignment that follows.
        if (phCondition == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        *phCondition = nullptr;
        // The check stands before the allocation, so refused arguments cost no condition, and the
        // variable has already been set to null.
        if (!acceptValues(info, pszAttributeName, pMinValue, ullMinValueLength, pMaxValue, ullMaxValueLength))
            return;
        // The owner is needed because setValues comes next and may throw. The condition is then
        // freed on the way out and the caller's variable stays null, since release() is reached
        // only after the values were taken.
        DuvTyOwned<DuvClQcNumAttribute> condition = duvMakeOwned<DuvClQcNumAttribute>(&info, hContext);
        condition->setValues(pszAttributeName, enType, pMinValue, ullMinValueLength, enMinComparison,
                             pMaxValue, ullMaxValueLength, enMaxComparison);
        *phCondition = condition.release();
    });
}

// Uses the keeping frame, so what earlier calls recorded in the context's error information is
// still there after the delete. The other handle deletes in these exports use the clearing frame.
DuvEnReturnCode duvHandleDeleteNumericAttributeCondition(DuvTyNumericAttributeConditionHandle* phCondition) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    DuvClErrorInfo* pclInfo = phCondition != nullptr ? errorInfoOf(*phCondition) : nullptr;
    return duvFrame(pclInfo, DUV_FRAME_KEEPING, DUV_HERE, [&](DuvClErrorInfo&) {
        duvDelete(*phCondition);
        *phCondition = nullptr;
    });
}

// Acts on the condition in place. The handle stays the caller's and can be given new values with
// duvNumericAttributeConditionSetValues.
DuvEnReturnCode duvNumericAttributeConditionReset(DuvTyNumericAttributeConditionHandle hCondition) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    return duvFrame(errorInfoOf(hCondition), DUV_FRAME_CLEARING, DUV_HERE,
                    [&](DuvClErrorInfo&) { hCondition->reset(); });
}

// Replaces name, type, bounds and comparisons together, and there is no way here to change just
// one bound. The frame keeps earlier error information, unlike the one used when the condition is
// created.
DuvEnReturnCode duvNumericAttributeConditionSetValues(DuvTyNumericAttributeConditionHandle hCondition,
                                                      const char* pszAttributeName, DuvEnAttributeType enType,
                                                      const char* pMinValue, uint64_t ullMinValueLength,
                                                      DuvEnAttributeComparison enMinComparison,
                                                      const char* pMaxValue, uint64_t ullMaxValueLength,
                                                      DuvEnAttributeComparison enMaxComparison) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    traceValues(clTrace, pszAttributeName, enType, pMinValue, ullMinValueLength, enMinComparison, pMaxValue,
                ullMaxValueLength, enMaxComparison);
    return duvFrame(errorInfoOf(hCondition), DUV_FRAME_KEEPING, DUV_HERE, [&](DuvClErrorInfo& info) {
        // When the arguments are refused setValues is not called, so the condition keeps the
        // values it had.
        if (!acceptValues(info, pszAttributeName, pMinValue, ullMinValueLength, pMaxValue, ullMaxValueLength))
            return;
        hCondition->setValues(pszAttributeName, enType, pMinValue, ullMinValueLength, enMinComparison,
                              pMaxValue, ullMaxValueLength, enMaxComparison);
    });
}

DuvEnReturnCode duvNumericAttributeConditionSetCCSIDAndLanguage(
    DuvTyNumericAttributeConditionHandle hCondition, DuvTyCCSID usCCSID, const char* pszLanguage) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.w16("DuvTyCCSID", usCCSID);
    clTrace.string("language", pszLanguage);
    return duvFrame(errorInfoOf(hCondition), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pszLanguage == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        // The values are stored first and judged afterwards by asking the condition. A refusal
        // below therefore does not put the earlier CCSID and language back.
        hCondition->setCCSIDAndLanguage(usCCSID, pszLanguage);
        // The language is judged before the CCSID, so if both are bad only the language is
        // reported.
        if (!hCondition->isLanguageSet()) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_language);
        if (!hCondition->getCCSID().isValid())
            return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_ccsid);
    });
}
