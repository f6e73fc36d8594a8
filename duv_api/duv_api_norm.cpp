// The normalizer handle exports: text normalized as the index of an
// index-search handle stores its words.
#define DUV_SOURCE "duv_api/duv_api_norm"

#include "duv_frame.h"
#include "duv_index_search.h"
#include "duv_normalizer.h"
#include "duv_normhandle.h"

// Language and CCSID reach the new handle unchecked apart from the null test on the language.
// Anything else wrong with them can only show up while the handle is made.
DuvEnReturnCode duvHandleNewNormalizer(DuvTyIndexSearchHandle hIndexSearch, DuvTyCCSID usCCSID,
                                       const char* pszLanguage, DuvTyNormalizerHandle* phNormalizer) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("DuvTyIndexSearchHandle", hIndexSearch);
    clTrace.w16("DuvTyCCSID", usCCSID);
    clTrace.string("language", pszLanguage);
    return duvFrame(duvErrorInfoOf(hIndexSearch), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        // A missing output variable is refused as an invalid handle here, while a missing language
        // below is an invalid argument.
        if (phNormalizer == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_handle);
        *phNormalizer = nullptr;
        // This test comes after the variable was set to null, so a refused language leaves null
        // behind and not an earlier handle.
        if (pszLanguage == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        // The owner holds the new handle until release() gives it to the caller, who must end it
        // with duvHandleDeleteNormalizer.
        DuvTyOwned<DuvClNormalizerHandle> normalizer =
            duvMakeOwned<DuvClNormalizerHandle>(hIndexSearch, usCCSID, pszLanguage);
        *phNormalizer = normalizer.release();
    });
}

// The target length works both ways: on entry it is the length given to normalize for pTarget, and
// on success it is overwritten with what normalize returned. A caller that reuses the variable
// must set it again before each call.
DuvEnReturnCode duvNormalizerProcess(DuvTyNormalizerHandle hNormalizer, const char* pszLanguage,
                                     const DuvTyUTF16Unit* pSource, uint64_t ullSourceLength,
                                     DuvTyUTF16Unit* pTarget, uint64_t* pullTargetLength) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.string("language", pszLanguage);
    clTrace.w64("source length", ullSourceLength);
    if (pullTargetLength != nullptr) clTrace.w64("target length", *pullTargetLength);
    DuvClErrorInfo* pclInfo = hNormalizer != nullptr ? hNormalizer->getErrorInfo() : nullptr;
    return duvFrame(pclInfo, DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        // The four pointers are tested one after the other, and the first null one ends the call
        // before the target or its length is touched. A source length of 0 is not refused here.
        if (pszLanguage == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        if (pSource == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        if (pTarget == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        if (pullTargetLength == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        // The normalizer is picked by the language of this call, which may differ from the one the
        // handle was made with. It comes as a reference and is not freed here.
        DuvClNormalizer& normalizer = hNormalizer->obtainNormalizer(pszLanguage);
        size_t ulRemaining = ullSourceLength;
        *pullTargetLength = normalizer.normalize(pTarget, *pullTargetLength, pSource, ulRemaining);
    });
}

DuvEnReturnCode duvHandleDeleteNormalizer(DuvTyNormalizerHandle* phNormalizer) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    // Both the variable and the handle in it are tested before the handle is asked, so either
    // being null gives a null error information.
    DuvClErrorInfo* pclInfo =
        phNormalizer != nullptr && *phNormalizer != nullptr ? (*phNormalizer)->getErrorInfo() : nullptr;
    return duvFrame(pclInfo, DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo&) {
        duvDelete(*phNormalizer);
        *phNormalizer = nullptr;
    });
}
