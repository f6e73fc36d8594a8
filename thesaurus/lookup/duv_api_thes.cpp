/* The exported functions of the thesaurus lookup. Each runs inside the
 * frame below: the library exception, a base-library exception and any
 * other exception become the return code recorded in the lookup's error
 * information (reason 7 for the last), and nothing leaves the export. */
#define DUV_SOURCE "thesaurus/duv_api_thes"

#include <string.h>

#include <algorithm>
#include <iterator>

#include "duv_context.h"
#include "duv_exception.h"
#include "duv_memory.h"
#include "duv_origin.h"
#include "duv_thesaurus.h"

namespace {

// The list is searched linearly, so its order carries no meaning.
const DuvTyCCSID s_ausCcsids[] = {819,  850,  874,  932,  942,  943,  949,  950,  954,
                                  970,  1208, 1250, 1251, 1252, 1253, 1254, 1255, 1256,
                                  1257, 1258, 1363, 1381, 1383, 1386, 5039};

// CLEARING wipes the error information before the body runs. KEEPING leaves it as it is, so the
// code that frame returns may stem from an earlier call even when the body succeeds.
enum FrameMode { CLEARING, KEEPING };

// The nested try is needed because the inner handlers may themselves throw while recording; the
// outer handler then stores the plain unexpected error. With noexcept, an exception getting past
// both would end the process. The result is read from the error information, so a body reports
// failure by throwing and not by a return value.
template <class Body>
DuvEnReturnCode frame(DuvClErrorInfo* pclInfo, FrameMode enMode, const char* pszOrigin,
                      Body&& body) noexcept {
    if (pclInfo == nullptr) return DuvEnReturnCode_Error_Handle;
    if (enMode == CLEARING) pclInfo->clearForCall();
    try {
        try {
            body();
        } catch (DuvClException& e) {
            pclInfo->setFromException(e);
        } catch (ZolClException& e) {
            pclInfo->setFromZolException(e);
        } catch (...) {
            pclInfo->setError(pszOrigin, DuvEnReasonCode_Unexpected_error, DuvEnReturnCode_Error,
                              DuvEnErrorAction_Inform);
        }
    } catch (...) {
        pclInfo->storeUnexpectedError(pszOrigin);
    }
    return pclInfo->getReturnCode();
}

// Origin and line come from the caller through the macros below, so the exception names the place
// of the refusal and not this helper. Control does not come back, so callers can use the checked
// values right after the test.
[[noreturn]] void refuse(DuvEnReasonCode enReason, const char* pszOrigin, int32_t lLine,
                         const char* pszText = nullptr) {
    DuvClException e(DuvEnReturnCode_Error, enReason, DuvEnErrorAction_Inform, pszText);
    duvThrow(e, pszOrigin, lLine);
}
#define DUV_REFUSE(reason) refuse((reason), DUV_HERE, __LINE__)
#define DUV_REFUSE_TEXT(reason, text) refuse((reason), DUV_HERE, __LINE__, (text))

// A setter's check: the error information is cleared just before.
DuvEnReturnCode refuseNow(DuvClErrorInfo* pclInfo, DuvEnReasonCode enReason, const char* pszOrigin) {
    return frame(pclInfo, CLEARING, pszOrigin, [&] { refuse(enReason, pszOrigin, 0); });
}

// strnlen stops after DUV_THES_TEXT_MAX + 1 bytes, so an overlong text is not scanned to its end.
// A text of exactly DUV_THES_TEXT_MAX bytes passes.
bool tooLong(const char* psz) { return strnlen(psz, DUV_THES_TEXT_MAX + 1) > DUV_THES_TEXT_MAX; }

}  // namespace

DUV_CAPI DuvEnReturnCode duvHandleNewThesaurusLookup(const char* pszDirectory, const char* pszName,
                                                     DuvTyCCSID usCCSID, int32_t lTermLimit,
                                                     DuvTyThesaurusLookupHandle* phLookup,
                                                     DuvTyContextHandle hContext) {
    if (hContext == nullptr) return DuvEnReturnCode_Error_Handle;
    DuvClErrorInfo* pclInfo = hContext->getErrorInfo();
    return frame(pclInfo, CLEARING, DUV_HERE, [&] {
        // The pointers are tested before tooLong reads the texts, and the lookup's constructor
        // relies on these length checks because it copies both texts without a bound. A refusal
        // here leaves *phLookup untouched; a later failure leaves it null.
        if (phLookup == nullptr || pszDirectory == nullptr || pszName == nullptr || tooLong(pszDirectory) ||
            tooLong(pszName))
            DUV_REFUSE(DuvEnReasonCode_Invalid_argument);
        *phLookup = nullptr;
        // The CCSID is only checked, not passed on to the lookup. For example, 1200 is not in the
        // list and is refused with the text "1200".
        if (std::find(std::begin(s_ausCcsids), std::end(s_ausCcsids), usCCSID) == std::end(s_ausCcsids)) {
            char szCcsid[8];
            snprintf(szCcsid, sizeof szCcsid, "%u", usCCSID);
            DUV_REFUSE_TEXT(DuvEnReasonCode_Ccsid_not_supported, szCcsid);
        }
        *phLookup = duvNew<DuvClThesaurusLookup>(pszDirectory, pszName, lTermLimit, pclInfo);
    });
}

// The lookup is destroyed whatever release() does. A failure there is recorded and returned, but
// the caller's handle is already null, and a second call with it gets the handle error.
DUV_CAPI DuvEnReturnCode duvHandleDeleteThesaurusLookup(DuvTyThesaurusLookupHandle* phLookup) {
    if (phLookup == nullptr || *phLookup == nullptr) return DuvEnReturnCode_Error_Handle;
    DuvClErrorInfo* pclInfo = (*phLookup)->errorInfo();
    // Destroyed on leaving the function, after frame has read the return code, so release() still
    // works on a live object.
    DuvTyOwned<DuvClThesaurusLookup> lookup(*phLookup);
    *phLookup = nullptr;
    return frame(pclInfo, KEEPING, DUV_HERE, [&] { lookup->release(); });
}

DUV_CAPI DuvEnReturnCode duvThesaurusLookupSetRelationTypes(DuvTyThesaurusLookupHandle hLookup,
                                                            uint8_t ucTypes) {
    if (hLookup == nullptr) return DuvEnReturnCode_Error_Handle;
    hLookup->setRelationTypes(ucTypes);
    return DuvEnReturnCode_Success;
}

// This runs in a frame because addRelation throws on a bad number or type.
DUV_CAPI DuvEnReturnCode duvThesaurusLookupAddRelation(DuvTyThesaurusLookupHandle hLookup, uint32_t ulNumber,
                                                       int32_t lType) {
    if (hLookup == nullptr) return DuvEnReturnCode_Error_Handle;
    return frame(hLookup->errorInfo(), KEEPING, DUV_HERE,
                 [&] { hLookup->addRelation(static_cast<uint16_t>(ulNumber & 0xffff), lType); });
}

DUV_CAPI DuvEnReturnCode duvThesaurusLookupSetTermLimit(DuvTyThesaurusLookupHandle hLookup, int32_t lLimit) {
    if (hLookup == nullptr) return DuvEnReturnCode_Error_Handle;
    hLookup->setTermLimit(lLimit);
    return DuvEnReturnCode_Success;
}

DUV_CAPI DuvEnReturnCode duvThesaurusLookupSetDepth(DuvTyThesaurusLookupHandle hLookup, int32_t lDepth) {
    if (hLookup == nullptr) return DuvEnReturnCode_Error_Handle;
    // Only the low 16 bits are kept: 10 stays 10, and 65546 also becomes 10.
    hLookup->setDepth(static_cast<int16_t>(lDepth & 0xffff));
    return DuvEnReturnCode_Success;
}

DUV_CAPI DuvEnReturnCode duvThesaurusLookupSetStrength(DuvTyThesaurusLookupHandle hLookup,
                                                       uint8_t ucStrength) {
    if (hLookup == nullptr) return DuvEnReturnCode_Error_Handle;
    // 0 to 100 is accepted and 101 is the first value refused; a refusal leaves the stored
    // strength as it was.
    if (ucStrength > 100)
        return refuseNow(hLookup->errorInfo(), DuvEnReasonCode_Invalid_term_strength, DUV_HERE);
    hLookup->setStrength(ucStrength);
    return DuvEnReturnCode_Success;
}

// A mask is one byte or absent: with length 0 its pointer is not read and may be null. The
// single-character mask is judged first, so its reason is reported when both lengths are too big.
// Nothing is stored until all the checks have passed.
DUV_CAPI DuvEnReturnCode duvThesaurusLookupSetMasks(DuvTyThesaurusLookupHandle hLookup, const char* pchSingle,
                                                    uint64_t ullSingleLength, const char* pchMultiple,
                                                    uint64_t ullMultipleLength) {
    if (hLookup == nullptr) return DuvEnReturnCode_Error_Handle;
    if (ullSingleLength > 1)
        return refuseNow(hLookup->errorInfo(), DuvEnReasonCode_Invalid_single_character_mask, DUV_HERE);
    if (ullMultipleLength > 1)
        return refuseNow(hLookup->errorInfo(), DuvEnReasonCode_Invalid_multiple_character_mask, DUV_HERE);
    if ((ullSingleLength == 1 && pchSingle == nullptr) || (ullMultipleLength == 1 && pchMultiple == nullptr))
        return refuseNow(hLookup->errorInfo(), DuvEnReasonCode_Invalid_argument, DUV_HERE);
    // setMasks takes the multiple-character mask first, the reverse of the parameters here. An
    // absent mask is passed as 0, which replaces one set earlier.
    hLookup->setMasks(ullMultipleLength == 1 ? static_cast<uint8_t>(pchMultiple[0]) : 0,
                      ullSingleLength == 1 ? static_cast<uint8_t>(pchSingle[0]) : 0);
    return DuvEnReturnCode_Success;
}

DUV_CAPI DuvEnReturnCode duvThesaurusLookupPerform(DuvTyThesaurusLookupHandle hLookup,
                                                   DuvTyListHandle* phList, const char* pchTerm,
                                                   uint64_t ullLength) {
    if (hLookup == nullptr) return DuvEnReturnCode_Error_Handle;
    return frame(hLookup->errorInfo(), KEEPING, DUV_HERE, [&] {
        // A null term is allowed with length 0. *phList is assigned only after perform returns, so
        // on failure it keeps the caller's old value.
        if (phList == nullptr || (pchTerm == nullptr && ullLength != 0))
            DUV_REFUSE(DuvEnReasonCode_Invalid_argument);
        *phList = hLookup->perform(pchTerm, ullLength);
    });
}

// This also resets search settings kept in the handle, so set relations, depth and masks again
// before the next duvThesaurusLookupPerform.
DUV_CAPI DuvEnReturnCode duvThesaurusLookupObtainHighestTerms(DuvTyThesaurusLookupHandle hLookup,
                                                              DuvTyListHandle* phList) {
    if (hLookup == nullptr) return DuvEnReturnCode_Error_Handle;
    return frame(hLookup->errorInfo(), KEEPING, DUV_HERE, [&] {
        if (phList == nullptr) DUV_REFUSE(DuvEnReasonCode_Invalid_argument);
        *phList = hLookup->highestTerms();
    });
}

DUV_CAPI DuvEnReturnCode duvThesaurusLookupObtainProperties(DuvTyThesaurusLookupHandle hLookup,
                                                            int32_t* plTerms, int32_t* plGroups) {
    if (hLookup == nullptr) return DuvEnReturnCode_Error_Handle;
    return frame(hLookup->errorInfo(), KEEPING, DUV_HERE, [&] {
        if (plTerms == nullptr || plGroups == nullptr) DUV_REFUSE(DuvEnReasonCode_Invalid_argument);
        hLookup->properties(plTerms, plGroups);
    });
}

// Reports what the latest lookup left in the handle without calling the engine, so success here
// does not mean that the lookup succeeded.
DUV_CAPI DuvEnReturnCode duvThesaurusLookupObtainResultInformation(DuvTyThesaurusLookupHandle hLookup,
                                                                   int32_t* plCount, DuvTyFlag* pfComplete) {
    if (hLookup == nullptr) return DuvEnReturnCode_Error_Handle;
    if (plCount == nullptr || pfComplete == nullptr)
        return frame(hLookup->errorInfo(), KEEPING, DUV_HERE,
                     [&] { DUV_REFUSE(DuvEnReasonCode_Invalid_argument); });
    *plCount = static_cast<int32_t>(hLookup->lastCount());
    *pfComplete = hLookup->complete() ? 1 : 0;
    return DuvEnReturnCode_Success;
}

DUV_CAPI DuvEnReturnCode duvThesaurusEntryObtainData(DuvTyIteratorHandle hIterator, char* pchBuffer,
                                                     uint64_t* pullLength, uint8_t* pucStrength,
                                                     uint16_t* pusDepth, int32_t* plRelationType,
                                                     uint16_t* pusUserRelation) {
    // dynamic_cast gives null for a null handle as well as for an iterator of another class, so
    // both end in the handle error.
    auto* pclIterator = dynamic_cast<DuvClThesaurusTermListIterator*>(hIterator);
    if (pclIterator == nullptr) return DuvEnReturnCode_Error_Handle;
    if (pchBuffer == nullptr || pullLength == nullptr || pucStrength == nullptr || pusDepth == nullptr ||
        plRelationType == nullptr || pusUserRelation == nullptr)
        return frame(pclIterator->errorInfo(), KEEPING, DUV_HERE,
                     [&] { DUV_REFUSE(DuvEnReasonCode_Invalid_argument); });
    // An invalid position returns an error without recording anything in the error information.
    if (!pclIterator->isValid()) return DuvEnReturnCode_Error;
    const HvkCNETReferItem* pstItem = pclIterator->elementAddress();
    // The cap keeps a larger termLength from reading past the item's term field. The copy gets no
    // terminating NUL, so the caller has to use *pullLength, and pchBuffer must have room for a
    // full term field.
    const size_t ulLength = std::min<size_t>(pstItem->termLength, sizeof pstItem->term);
    memcpy(pchBuffer, pstItem->term, ulLength);
    *pullLength = ulLength;
    *pucStrength = pstItem->strength;
    *pusDepth = static_cast<uint16_t>(pstItem->depth & 0xffff);
    *plRelationType = pstItem->relationType;
    *pusUserRelation = pstItem->userRelation;
    return DuvEnReturnCode_Success;
}
