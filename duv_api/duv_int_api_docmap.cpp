// The document-map query exports: names for the numbers of a search's
// hits, the name size and the highest number of an index.
#define DUV_SOURCE "duv_api/duv_int_api_docmap"

#include "duv_api_index_internal.h"
#include "duv_context.h"
#include "duv_docmapdix.h"
#include "duv_docnamemapping.h"
#include "duv_frame.h"
#include "duv_index.h"
#include "duv_index_config.h"
#include "duv_index_search.h"

namespace {

// The mapping takes at most this many numbers a call.
const uint64_t s_ullChunk = UINT64_C(1) << 31;

}  // namespace

DuvEnReturnCode duvDocMapObtainDocumentIds(DuvTyIndexSearchHandle hIndexSearch, uint64_t ullCount,
                                           const DuvTyDocumentNumber* ptyNumbers, uint16_t* pusLengths,
                                           uint8_t* pbNames, DuvTyFlag fAscending) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("DuvTyIndexSearchHandle", hIndexSearch);
    clTrace.w64("size", ullCount);
    clTrace.flag("ascending", fAscending);
    return duvFrame(duvErrorInfoOf(hIndexSearch), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        DuvClIndex* pclIndex = hIndexSearch->getIndex();
        const DuvClIndexConfig& clConfig = *pclIndex->getConfig();
        if (pbNames == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        if (ptyNumbers == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        if (pusLengths == nullptr && !clConfig.getDocumentIdSizeIsFix())
            return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        if (ullCount == 0) return;
        DuvClDocNameMapping& clMapping = *pclIndex->getDocNameMapping();
        const uint16_t usSlot = clConfig.getMaxDocumentIdLength();
        const bool fSeq = clMapping.getDix().getBlockSeq() != nullptr;
        for (uint64_t ullDone = 0; ullDone < ullCount; ullDone += s_ullChunk) {
            const uint32_t ulPart =
                static_cast<uint32_t>(ullCount - ullDone < s_ullChunk ? ullCount - ullDone : s_ullChunk);
            uint8_t* pbSlots = pbNames + ullDone * usSlot;
            if (fSeq)
                clMapping.obtainDocumentIdsSeq(ulPart, usSlot, ptyNumbers + ullDone, pusLengths + ullDone,
                                               pbSlots, fAscending != 0);
            else
                clMapping.obtainDocumentIdsFix(ulPart, usSlot, ptyNumbers + ullDone, nullptr, pbSlots,
                                               fAscending != 0);
        }
    });
}

DuvEnReturnCode duvGetMaxDocNameSize(DuvTyIndexSearchHandle hIndexSearch, uint16_t* pusSize) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("DuvTyIndexSearchHandle", hIndexSearch);
    return duvFrame(duvErrorInfoOf(hIndexSearch), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pusSize == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        *pusSize = hIndexSearch->getIndex()->getConfig()->getMaxDocumentIdLength();
    });
}

DuvEnReturnCode duvGetMaxDocNumber(DuvTyIndexHandle hIndex, DuvTyDocumentNumber* ptyNumber) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("DuvTyIndexHandle", hIndex);
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (ptyNumber == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        // A map of its own: the index's mapping may be in an update.
        DuvTyOwned<DuvClDocMapDix> dix = duvMakeOwned<DuvClDocMapDix>(hIndex->getIdentity());
        const DuvClIndexConfig& clConfig = *hIndex->getConfig();
        dix->setNameSize(clConfig.getMaxDocumentIdLength(), clConfig.getDocumentIdSizeIsFix());
        uint8_t fExists = 1;
        dix->openFiles(fExists);
        const DuvTyDocumentNumber tyHighest = dix->getDataCtlRecord().tyHighestDocNumber;
        dix->closeFiles();
        if (!fExists) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Index_not_found);
        *ptyNumber = tyHighest;
    });
}
