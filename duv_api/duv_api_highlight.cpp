// The highlighter exports. They report into the error information of the
// highlighter's index; a list is handed out only when processing ended with
// success or a warning.
#define DUV_SOURCE "duv_api/duv_api_highlight"

#include "duv_api_index_internal.h"
#include "duv_frame.h"
#include "duv_highlight_list.h"
#include "duv_highlighter.h"
#include "duv_index_config.h"
#include "duv_kernel_interface.h"

namespace {

// Wraps the highlighter object in handle-based calls: build one from an index, add field names,
// turn a document and its occurrences into a list, read that list through an iterator, and delete
// the highlighter. The work runs in a lambda passed to duvFrame, and a failed check calls
// duvRefuse and leaves the lambda at once. The lambdas use the handle without testing it, so they
// depend on duvFrame not running them when the error information is null. New objects stay in a
// DuvTyOwned until the last step, so a failure midway frees them and leaves the caller's variable
// as it was.
const uint32_t s_ulMsgInvalidInput = 64;

// Keeps the null test in one place: a null handle becomes null error information, which the
// callers pass straight to duvFrame.
DuvClErrorInfo* errorInfoOf(DuvTyHighlighterHandle hHighlighter) {
    return hHighlighter != nullptr ? hHighlighter->getErrorInfo() : nullptr;
}

}  // namespace

DuvEnReturnCode duvHandleNewHighlighter(DuvTyIndexHandle hIndex, int64_t llTruncation,
                                        int64_t llTruncationMax, DuvTyHighlighterHandle* phHighlighter) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("hIndex", hIndex);
    clTrace.data("Truncation", ZOL_TRACE_I64, &llTruncation, 8);
    clTrace.data("TruncationMax", ZOL_TRACE_I64, &llTruncationMax, 8);
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (phHighlighter == nullptr) return duvRefuse(info, DUV_AT(80), DuvEnReasonCode_Invalid_argument);
        // The variable must hold null on entry, so a live highlighter is not overwritten and lost.
        // duvHandleDeleteHighlighter sets it back to null, after which it can be used here again.
        if (*phHighlighter != nullptr) return duvRefuse(info, DUV_AT(86), DuvEnReasonCode_Invalid_argument);
        // Runs before anything is taken from the index; if it throws, nothing has been built yet
        // and *phHighlighter is still null.
        hIndex->prepareForReading();
        DuvStHighlighterIndex stIndex{};
        // The pointers put into this record are the ones the index hands out; nothing they point
        // to is copied here.
        stIndex.pclIndex = hIndex;
        stIndex.pclContext = hIndex->getContext();
        stIndex.pclFieldNameMap = hIndex->getFieldNameMap();
        stIndex.pclDocumentModels = hIndex->getDocumentModels();
        stIndex.stNormalization = hIndex->getConfig()->getNormalizationOptions();
        DuvClKernelInterface::fillHvkCreateParm(stIndex.stCreateParm, *hIndex->getConfig());
        DuvTyOwned<DuvClHighlighter> pclHighlighter =
            duvMakeOwned<DuvClHighlighter>(stIndex, llTruncation, llTruncationMax);
        *phHighlighter = pclHighlighter.release();
    });
}

DuvEnReturnCode duvHandleDeleteHighlighter(DuvTyHighlighterHandle* phHighlighter) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    // Tested before duvFrame, so a null variable or handle clears no error information. A second
    // delete through the same variable ends here, because the first one left null in it.
    if (phHighlighter == nullptr || *phHighlighter == nullptr) return DuvEnReturnCode_Error_Handle;
    return duvFrame(errorInfoOf(*phHighlighter), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo&) {
        // The error information was fetched before this and belongs to the index side, not to the
        // highlighter, so the frame can still use it after the delete.
        duvDelete(*phHighlighter);
        *phHighlighter = nullptr;
    });
}

DuvEnReturnCode duvHighlighterAddField(DuvTyHighlighterHandle hHighlighter, const char* cpszFieldName) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("hHighlighter", hHighlighter);
    clTrace.string("cpszFieldName", cpszFieldName);
    return duvFrame(errorInfoOf(hHighlighter), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (cpszFieldName == nullptr) {
            // Adds a text naming the argument before the refusal; the refusals in
            // duvHighlighterProcessDocument give only a position and a reason.
            info.addMessage(s_ulMsgInvalidInput) << ": cpszFieldName == 0";
            return duvRefuse(info, DUV_AT(202), DuvEnReasonCode_Invalid_argument);
        }
        hHighlighter->addField(cpszFieldName);
    });
}

DuvEnReturnCode duvHighlighterProcessDocument(DuvTyHighlighterHandle hHighlighter, const char* pchDocument,
                                              uint64_t ullDocumentLength,
                                              DuvEnDocumentFormat enDocumentFormat,
                                              DuvTyCCSID tyDocumentCCSID, const char* cpszModelName,
                                              const DuvStHighlightOccurrence* astOccurrences,
                                              uint64_t uOccCount, DuvTyListHandle* phList) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("hHighlighter", hHighlighter);
    clTrace.w64("ulDocumentLength", ullDocumentLength);
    clTrace.i32("enDocumentFormat", enDocumentFormat);
    clTrace.w16("tyDocumentCCSID", tyDocumentCCSID);
    clTrace.string("cpszModelName", cpszModelName);
    clTrace.w64("uOccCount", uOccCount);
    return duvFrame(errorInfoOf(hHighlighter), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        // The order of the checks decides which reason the caller sees: a length of 0 together
        // with a null astOccurrences is reported as Empty_document, not as Invalid_argument.
        // cpszModelName is not checked and goes to process() as given, null included.
        if (pchDocument == nullptr) return duvRefuse(info, DUV_AT(270), DuvEnReasonCode_Invalid_argument);
        if (enDocumentFormat != DuvEnDocumentFormat_Text && enDocumentFormat != DuvEnDocumentFormat_Xml)
            return duvRefuse(info, DUV_AT(277), DuvEnReasonCode_Function_not_supported);
        if (tyDocumentCCSID != 1208)
            return duvRefuse(info, DUV_AT(283), DuvEnReasonCode_Function_not_supported);
        if (ullDocumentLength == 0) return duvRefuse(info, DUV_AT(289), DuvEnReasonCode_Empty_document);
        if (astOccurrences == nullptr) return duvRefuse(info, DUV_AT(295), DuvEnReasonCode_Invalid_argument);
        if (uOccCount == 0) return duvRefuse(info, DUV_AT(301), DuvEnReasonCode_Invalid_argument);
        if (phList == nullptr) return duvRefuse(info, DUV_AT(307), DuvEnReasonCode_Invalid_argument);
        // As with a new highlighter, the list variable must be null on entry, so an earlier list
        // is not overwritten.
        if (*phList != nullptr) return duvRefuse(info, DUV_AT(313), DuvEnReasonCode_Invalid_argument);
        DuvTyOwned<DuvClHighlightList> pclList(
            hHighlighter->process(pchDocument, ullDocumentLength, enDocumentFormat, tyDocumentCCSID,
                                  cpszModelName, astOccurrences, uOccCount));
        // The information was cleared at entry, so this code can only come from this call. With
        // any other code pclList is not released: the list is destroyed on leaving the lambda and
        // *phList stays null.
        const DuvEnReturnCode enCode = info.getReturnCode();
        if (enCode == DuvEnReturnCode_Success || enCode == DuvEnReturnCode_Warning)
            *phList = pclList.release();
    });
}

DuvEnReturnCode duvHighlightElementObtainData(DuvTyIteratorHandle hIterator, int32_t /*lWindow*/,
                                              int32_t* plKind, uint64_t* pullStartOffset,
                                              uint64_t* pullEndOffset, uint64_t* pullWindowStart,
                                              uint64_t* pullWindowEnd) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("hIterator", hIterator);
    // An iterator without a list has no error information to report into, so this case is answered
    // directly; the frame below relies on getList() being usable.
    if (hIterator == nullptr || !hIterator->hasList()) return DuvEnReturnCode_Error_Handle;
    return duvFrame(
        hIterator->getList()->getErrorInfo(), DUV_FRAME_CLEARING, DUV_AT(444), [&](DuvClErrorInfo& info) {
            if (!hIterator->isValid()) return duvRefuse(info, DUV_AT(411), DuvEnReasonCode_Iterator_invalid);
            // The cast below is unchecked, so this test of the list type is what makes it valid:
            // an iterator over another kind of list must not get that far.
            if (!hIterator->getList()->isOfListType(DuvClHighlightList::LIST_TYPE))
                return duvRefuse(info, DUV_AT(435), DuvEnReasonCode_Iterator_invalid);
            // All five outputs are tested before the first is written, so a refused call changes
            // none of them.
            if (plKind == nullptr || pullStartOffset == nullptr || pullEndOffset == nullptr ||
                pullWindowStart == nullptr || pullWindowEnd == nullptr)
                return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
            const DuvClHighlightElement& e = static_cast<DuvClHighlightListIterator*>(hIterator)->element();
            *plKind = e.iv_lKind;
            *pullStartOffset = e.iv_ullStartOffset;
            *pullEndOffset = e.iv_ullEndOffset;
            *pullWindowStart = e.iv_ullWindowStart;
            *pullWindowEnd = e.iv_ullWindowEnd;
        });
}
