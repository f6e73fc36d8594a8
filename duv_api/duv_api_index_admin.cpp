// The administration exports: create, destroy, clear, rename, copy and
// move of a whole index through its handle. Each clears the error
// information at entry, so its result is its own.
#define DUV_SOURCE "duv_api/duv_api_index_admin"

#include "duv_api_index_internal.h"
#include "duv_frame.h"
#include "duv_msgtab.h"

namespace {

// A refused argument of rename, copy or move: the label and the value as
// given, with nothing between them.
void refuseWithValue(DuvClErrorInfo& info, const char* pszOrigin, DuvEnReasonCode enReason, uint32_t ulLabel,
                     const char* pszValue) {
    // The context message is set before the refusal is recorded, so the label and value are in
    // place when duvRefuse runs. pszValue may be null, when the argument itself was not given.
    info.setContextMessage(ulLabel, pszValue);
    duvRefuse(info, pszOrigin, enReason);
}

// True when the target of a copy or move is refused: not given, or no
// existing directory.
bool refusedTarget(DuvClErrorInfo& info, const char* pszTarget, const char* pszNullOrigin,
                   const char* pszMissingOrigin) {
    // This must come before the directory test, which needs a path to look up. The two cases carry
    // different origins, so the caller's report tells a target that was not given from one that
    // was not found.
    if (pszTarget == nullptr) {
        refuseWithValue(info, pszNullOrigin, DuvEnReasonCode_Invalid_argument, DUV_MSG_DIRECTORY, nullptr);
        return true;
    }
    if (!duvDirectoryIsExistent(pszTarget)) {
        refuseWithValue(info, pszMissingOrigin, DuvEnReasonCode_Index_invalid_directory, DUV_MSG_DIRECTORY,
                        pszTarget);
        return true;
    }
    return false;
}

}  // namespace

// The file name is not checked here and reaches create() as given, null included.
DuvEnReturnCode duvIndexCreate(DuvTyIndexHandle hIndex, const char* pszConfigFileName) {
    DuvClFunctionTrace clTrace(DUV_AT(55));
    clTrace.string("config filename", pszConfigFileName);
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_AT(71),
                    [&](DuvClErrorInfo&) { hIndex->create(pszConfigFileName); });
}

// Acts on the index, not on the handle: the handle is passed by value and stays with the caller,
// who still releases it with duvHandleDeleteIndex.
DuvEnReturnCode duvIndexDestroy(DuvTyIndexHandle hIndex) {
    DuvClFunctionTrace clTrace(DUV_AT(77));
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_AT(92),
                    [&](DuvClErrorInfo&) { hIndex->destroy(); });
}

DuvEnReturnCode duvIndexClear(DuvTyIndexHandle hIndex) {
    DuvClFunctionTrace clTrace(DUV_AT(98));
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_AT(113),
                    [&](DuvClErrorInfo&) { hIndex->clear(); });
}

DuvEnReturnCode duvIndexRename(DuvTyIndexHandle hIndex, const char* pszNewIndexName) {
    DuvClFunctionTrace clTrace(DUV_AT(120));
    clTrace.string("new name", pszNewIndexName);
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_AT(146), [&](DuvClErrorInfo& info) {
        // Null is tested first because the name check reads the text. The two refusals differ in
        // reason: Invalid_argument for a name not given, Index_invalid_name for one that fails the
        // same check duvHandleNewIndex uses.
        if (pszNewIndexName == nullptr)
            return refuseWithValue(info, DUV_AT(135), DuvEnReasonCode_Invalid_argument, DUV_MSG_INDEX_NAME,
                                   nullptr);
        if (!duvIndexNameIsValid(pszNewIndexName))
            return refuseWithValue(info, DUV_AT(141), DuvEnReasonCode_Index_invalid_name, DUV_MSG_INDEX_NAME,
                                   pszNewIndexName);
        hIndex->rename(pszNewIndexName);
    });
}

DuvEnReturnCode duvIndexCopy(DuvTyIndexHandle hIndex, const char* pszTargetDirectory) {
    DuvClFunctionTrace clTrace(DUV_AT(153));
    clTrace.string("target directory", pszTargetDirectory);
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_AT(180), [&](DuvClErrorInfo& info) {
        // On true the refusal is already recorded, so the body only has to leave; going on would
        // start the copy with a target that was refused.
        if (refusedTarget(info, pszTargetDirectory, DUV_AT(169), DUV_AT(175))) return;
        hIndex->copy(pszTargetDirectory);
    });
}

DuvEnReturnCode duvIndexMove(DuvTyIndexHandle hIndex, const char* pszTargetDirectory) {
    DuvClFunctionTrace clTrace(DUV_AT(187));
    clTrace.string("target directory", pszTargetDirectory);
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_AT(213), [&](DuvClErrorInfo& info) {
        // Applies the same rule as the copy, with its own two origins: the target directory must
        // already exist, and this export does not create it.
        if (refusedTarget(info, pszTargetDirectory, DUV_AT(202), DUV_AT(208))) return;
        hIndex->move(pszTargetDirectory);
    });
}
