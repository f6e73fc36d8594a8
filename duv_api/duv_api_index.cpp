// The index-handle exports: making and deleting the handle, its identity
// and the facts read from disk, and the per-handle options. The work is
// the index object's; the exports check, in their fixed order, and record.
#define DUV_SOURCE "duv_api/duv_api_index"

#include <string.h>

#include "duv_api_index_internal.h"
#include "duv_frame.h"
#include "duv_kernel_interface.h"

namespace {

// The two option setters cannot fail: they clear, store and answer.
template <class Store>
DuvEnReturnCode storeOption(DuvTyIndexHandle hIndex, Store store) {
    DuvClErrorInfo* pclInfo = duvIndexErrorInfo(hIndex);
    if (pclInfo == nullptr) return DuvEnReturnCode_Error_Handle;
    // Without this, the code returned below could be one that an earlier call on the same context
    // left behind.
    pclInfo->clearForCall();
    store(*hIndex->getKernelInterface());
    return pclInfo->getReturnCode();
}

}  // namespace

DuvEnReturnCode duvHandleNewIndex(DuvTyContextHandle hContext, const char* pszIndexName,
                                  const char* pszIndexDirectory, DuvTyIndexHandle* phIndex) {
    DuvClFunctionTrace clTrace(DUV_AT(59));
    clTrace.string("name", pszIndexName);
    clTrace.string("directory", pszIndexDirectory);
    // There is no index yet, so the error information comes from the context; later calls on the
    // index reach the same object through duvIndexErrorInfo.
    DuvClErrorInfo* pclInfo = hContext != nullptr ? hContext->getErrorInfo() : nullptr;
    return duvFrame(pclInfo, DUV_FRAME_CLEARING, DUV_AT(114), [&](DuvClErrorInfo& info) {
        // Only this check comes before the output is set to null, so a refusal further down leaves
        // null in *phIndex. A handle already in the variable is overwritten, not deleted, so the
        // caller must delete it first.
        if (phIndex == nullptr) return duvRefuse(info, DUV_AT(83), DuvEnReasonCode_Invalid_handle);
        *phIndex = nullptr;
        // Both texts are tested for null before the name check reads the name. For the directory,
        // null is the only thing refused here.
        if (pszIndexName == nullptr) return duvRefuse(info, DUV_AT(91), DuvEnReasonCode_Invalid_argument);
        if (pszIndexDirectory == nullptr)
            return duvRefuse(info, DUV_AT(96), DuvEnReasonCode_Invalid_argument);
        // The name becomes part of every file name of the index.
        if (!duvIndexNameIsValid(pszIndexName))
            return duvRefuse(info, DUV_AT(103), DuvEnReasonCode_Index_invalid_name);
        DuvTyOwned<DuvClIndex> index = duvMakeOwned<DuvClIndex>(pszIndexName, pszIndexDirectory, hContext);
        // A separate step after construction: if it throws, the owner frees the index and *phIndex
        // keeps the null set above.
        index->initialize();
        *phIndex = index.release();
    });
}

DuvEnReturnCode duvHandleDeleteIndex(DuvTyIndexHandle* phIndex) {
    DuvClFunctionTrace clTrace(DUV_AT(120));
    // A null phIndex and a null handle both give null error information, so the body, which
    // dereferences phIndex, depends on duvFrame not running it in either case.
    DuvClErrorInfo* pclInfo = phIndex != nullptr ? duvIndexErrorInfo(*phIndex) : nullptr;
    return duvFrame(pclInfo, DUV_FRAME_CLEARING, DUV_AT(148), [&](DuvClErrorInfo&) {
        // The error information belongs to the context, which this does not delete, so the frame
        // can still use it once the index is gone.
        duvDelete(*phIndex);
        *phIndex = nullptr;
    });
}

// The answer for a null handle is 0, the same as for an index that does not exist. The export does
// not enter duvFrame, so it neither clears nor returns a code.
DuvTyFlag duvIndexIsExistent(DuvTyIndexHandle hIndex) {
    DuvClFunctionTrace clTrace(DUV_AT(154));
    return hIndex != nullptr && hIndex->isExistent() ? 1 : 0;
}

// Like the three getters below, returns the pointer the index gives, without a copy, so the caller
// must not free it. Null is the answer for a null handle, and the export clears no error
// information.
const char* duvIndexGetKey(DuvTyIndexHandle hIndex) {
    DuvClFunctionTrace clTrace(DUV_AT(173));
    return hIndex != nullptr ? hIndex->getKey() : nullptr;
}

const char* duvIndexGetName(DuvTyIndexHandle hIndex) {
    DuvClFunctionTrace clTrace(DUV_AT(192));
    return hIndex != nullptr ? hIndex->getName() : nullptr;
}

const char* duvIndexGetDirectory(DuvTyIndexHandle hIndex) {
    DuvClFunctionTrace clTrace(DUV_AT(211));
    return hIndex != nullptr ? hIndex->getDirectory() : nullptr;
}

const char* duvIndexGetWorkingDirectory(DuvTyIndexHandle hIndex) {
    DuvClFunctionTrace clTrace(DUV_AT(230));
    return hIndex != nullptr ? hIndex->getWorkingDirectory() : nullptr;
}

DuvEnReturnCode duvIndexObtainNumberOfDocuments(DuvTyIndexHandle hIndex,
                                                DuvTyDocumentCount* pullNumberOfDocuments) {
    DuvClFunctionTrace clTrace(DUV_AT(250));
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_AT(275), [&](DuvClErrorInfo& info) {
        if (pullNumberOfDocuments == nullptr)
            return duvRefuse(info, DUV_AT(269), DuvEnReasonCode_Invalid_argument);
        *pullNumberOfDocuments = 0;
        // The count goes through a local, so if the lookup throws, the caller sees the 0 stored
        // above and not a half-finished value.
        uint64_t ullCount = 0;
        hIndex->obtainNumberOfDocuments(ullCount);
        *pullNumberOfDocuments = ullCount;
    });
}

DuvEnReturnCode duvIndexObtainMergeIsRecommended(DuvTyIndexHandle hIndex, DuvTyFlag* pfRecommended) {
    DuvClFunctionTrace clTrace(DUV_AT(282));
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_AT(310), [&](DuvClErrorInfo& info) {
        if (pfRecommended == nullptr) return duvRefuse(info, DUV_AT(301), DuvEnReasonCode_Invalid_argument);
        *pfRecommended = 0;
        // The index works with a bool and the interface with a DuvTyFlag, so the local is turned
        // into exactly 1 or 0. As with the document count, the caller keeps 0 if the lookup
        // throws.
        bool fRecommended = false;
        hIndex->obtainMergeIsRecommended(fRecommended);
        *pfRecommended = fRecommended ? 1 : 0;
    });
}

// No argument is checked here; the text goes to the index as given, and what that call records or
// throws decides the result.
DuvEnReturnCode duvIndexSetWorkingDirectory(DuvTyIndexHandle hIndex, const char* pszDirectory) {
    DuvClFunctionTrace clTrace(DUV_AT(317));
    clTrace.string("directory", pszDirectory);
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_AT(337),
                    [&](DuvClErrorInfo&) { hIndex->setWorkingDirectory(pszDirectory); });
}

DuvEnReturnCode duvIndexSetDefaultDocumentModel(DuvTyIndexHandle hIndex, DuvEnDocumentFormat enFormat,
                                                const char* pszModelName) {
    DuvClFunctionTrace clTrace(DUV_AT(400));
    clTrace.i32("DuvEnDocumentFormat", enFormat);
    clTrace.string("model name", pszModelName);
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_AT(430), [&](DuvClErrorInfo& info) {
        // The name is checked before the format, so a null name with the Text format is refused at
        // 418, not at 424. Formats other than Text go on to the index as given.
        if (pszModelName == nullptr) return duvRefuse(info, DUV_AT(418), DuvEnReasonCode_Invalid_argument);
        // Plain text has no model.
        if (enFormat == DuvEnDocumentFormat_Text)
            return duvRefuse(info, DUV_AT(424), DuvEnReasonCode_Invalid_argument);
        hIndex->setDefaultDocumentModel(enFormat, pszModelName);
    });
}

DuvEnReturnCode duvIndexAddDocumentModel(DuvTyIndexHandle hIndex, const char* pszModelName,
                                         const char* pszModelDefinition, uint64_t ullDefinitionLength) {
    DuvClFunctionTrace clTrace(DUV_AT(439));
    clTrace.string("model name", pszModelName);
    // A definition need not end with a NUL inside its length.
    clTrace.data("model definition", ZOL_TRACE_CSTRING, pszModelDefinition,
                 pszModelDefinition != nullptr ? strnlen(pszModelDefinition, ullDefinitionLength) : 0);
    // The full length is traced as well, because the text above stops at the first NUL: for the 7
    // bytes "abc", NUL, "def" the trace shows 3 bytes of text but a length of 7.
    clTrace.w64("model definition length", ullDefinitionLength);
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_AT(473), [&](DuvClErrorInfo& info) {
        if (pszModelName == nullptr) return duvRefuse(info, DUV_AT(459), DuvEnReasonCode_Invalid_argument);
        if (pszModelDefinition == nullptr)
            return duvRefuse(info, DUV_AT(464), DuvEnReasonCode_Invalid_argument);
        // Passes the length as given, not the shortened one used for the trace, so bytes after a
        // NUL inside the definition reach the index too. A length of 0 is not refused here.
        hIndex->addDocumentModel(pszModelName, pszModelDefinition, ullDefinitionLength);
    });
}

DuvEnReturnCode duvIndexSetDisplayLog(DuvTyIndexHandle hIndex, DuvTyFlag fDisplay) {
    DuvClFunctionTrace clTrace(DUV_AT(480));
    clTrace.flag("display", fDisplay);
    // Any nonzero flag counts as on, so 2 is stored as true just like 1.
    return storeOption(hIndex, [&](DuvClKernelInterface& kernel) { kernel.setDisplayLog(fDisplay != 0); });
}

DuvEnReturnCode duvIndexSetHighPerfMode(DuvTyIndexHandle hIndex, DuvTyFlag fHighPerfMode) {
    DuvClFunctionTrace clTrace(DUV_AT(505));
    clTrace.flag("display", fHighPerfMode);
    // Goes through storeOption like the display option: a null handle returns Error_Handle before
    // the lambda runs, so the kernel interface is not touched.
    return storeOption(hIndex,
                       [&](DuvClKernelInterface& kernel) { kernel.setHighPerfMode(fHighPerfMode != 0); });
}
