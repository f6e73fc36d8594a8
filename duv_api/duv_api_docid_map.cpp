// The document-ID map exports: one name to its number and one number to
// its name, on the search side, without a document-ID handle.
#define DUV_SOURCE "duv_api/duv_api_docid_map"

#include "duv_docmapdix.h"
#include "duv_docnamemapping.h"
#include "duv_frame.h"
#include "duv_index.h"
#include "duv_index_config.h"
#include "duv_index_search.h"

DuvEnReturnCode duvDocMapIdToNumber(DuvTyIndexSearchHandle hIndexSearch, const DuvStDocumentId* pstId,
                                    DuvTyDocumentNumber* ptyNumber) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("DuvTyIndexSearchHandle", hIndexSearch);
    clTrace.address("DuvStDocumentId", pstId);
    clTrace.address("DuvTyDocumentNumber", ptyNumber);
    return duvFrame(duvErrorInfoOf(hIndexSearch), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pstId == nullptr || pstId->pbName == nullptr || ptyNumber == nullptr)
            return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        DuvClIndex* pclIndex = hIndexSearch->getIndex();
        // The lookup copies the name into a key of the maximum length.
        if (pstId->usLength == 0 || pstId->usLength > pclIndex->getConfig()->getMaxDocumentIdLength())
            return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_docid);
        DuvClDocNameMapping& clMapping = *pclIndex->getDocNameMapping();
        // A search writes nothing: the committed maps are read in place.
        *ptyNumber = clMapping.findCommittedNumber(*pstId);
    });
}

DuvEnReturnCode duvDocMapNumberToId(DuvTyIndexSearchHandle hIndexSearch, DuvTyDocumentNumber tyNumber,
                                    DuvStDocumentId* pstId) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("DuvTyIndexSearchHandle", hIndexSearch);
    clTrace.w64("DuvTyDocumentNumber", tyNumber);
    clTrace.address("DuvStDocumentId", pstId);
    return duvFrame(duvErrorInfoOf(hIndexSearch), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pstId == nullptr || pstId->pbName == nullptr)
            return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        if (tyNumber == 0) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        DuvClDocNameMapping& clMapping = *hIndexSearch->getIndex()->getDocNameMapping();
        clMapping.openForReading();
        // The record's buffer is the caller's to write.
        uint8_t* pbName = const_cast<uint8_t*>(pstId->pbName);
        if (clMapping.getDix().getBlockSeq() != nullptr)
            clMapping.getDix().obtainDocName<DuvClDocMapBlockSeq>(tyNumber, pstId->usLength, pbName);
        else
            clMapping.getDix().obtainDocName<DuvClDocMapBlockFix>(tyNumber, pstId->usLength, pbName);
    });
}
