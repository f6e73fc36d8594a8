// The document-ID handle exports: one document's identity, set in one form
// and obtained in the other, through the index's document maps or, without
// name mapping, as the decimal text of the number.
#define DUV_SOURCE "duv_api/duv_api_docid"

#include "duv_api_index_internal.h"
#include "duv_context.h"
#include "duv_docid.h"
#include "duv_docnamemapping.h"
#include "duv_frame.h"
#include "duv_index.h"
#include "duv_index_config.h"
#include "zol_utils.h"

namespace {

// The highest number a handle accepts; the maps never assign one above it.
const DuvTyDocumentNumber s_tyHighestNumber = 2147483646;

// Where the empty handle after a failed lookup by name is recorded.
const char s_szNotFoundOrigin[] = DUV_ORIGIN("duv_common/include/duv_docid", 261);

DuvClErrorInfo* errorInfoOf(const DuvClDocumentId* pclId) {
    return pclId != nullptr ? pclId->getIndex()->getContext()->getErrorInfo() : nullptr;
}

// Optional leading white space, then one or more decimal digits up to the
// last byte, of a value the handle accepts: the one text of each number
// (leading zeros aside), never a sign or a wrapped value.
bool parseNumber(const uint8_t* pbName, uint16_t usLength, DuvTyDocumentNumber& rtyNumber) {
    uint16_t i = 0;
    while (i < usLength && (pbName[i] == ' ' || (pbName[i] >= '\t' && pbName[i] <= '\r'))) ++i;
    if (i == usLength) return false;
    DuvTyDocumentNumber tyValue = 0;
    for (; i < usLength; ++i) {
        if (pbName[i] < '0' || pbName[i] > '9') return false;
        tyValue = tyValue * 10 + (pbName[i] - '0');
        if (tyValue > s_tyHighestNumber) return false;
    }
    rtyNumber = tyValue;
    return true;
}

// The name rules shared by setting and retrieving a name: 25, then 12 for
// a length outside 1 to the maximum, or, when the maps store names at a
// fixed size, any length but the maximum (such a name could never be
// found there). False once refused.
bool acceptName(DuvClErrorInfo& info, const DuvClDocumentId& clId, const uint8_t* pbName, uint64_t ullLength,
                const char* pszOrigin) {
    if (pbName == nullptr) {
        duvRefuse(info, pszOrigin, DuvEnReasonCode_Invalid_argument);
        return false;
    }
    const uint16_t usMax = clId.getMaxLength();
    const bool fFixed = clId.isMapNames() && clId.getIndex()->getConfig()->getDocumentIdSizeIsFix();
    if (ullLength == 0 || ullLength > usMax || (fFixed && ullLength != usMax)) {
        duvRefuse(info, pszOrigin, DuvEnReasonCode_Invalid_docid);
        return false;
    }
    return true;
}

// The name argument as far as a handle could take it: a length beyond the
// maximum is refused, and its bytes need not exist.
void traceName(DuvClFunctionTrace& clTrace, const DuvClDocumentId* pclId, const uint8_t* pbName,
               uint64_t ullLength) {
    const uint64_t ullMax = pclId != nullptr && pbName != nullptr ? pclId->getMaxLength() : 0;
    clTrace.bytes("document name", pbName, ullLength < ullMax ? ullLength : ullMax);
}

}  // namespace

DuvEnReturnCode duvHandleNewDocumentID(DuvTyIndexHandle hIndex, DuvTyDocumentIDHandle* phDocumentId) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("DuvTyIndexHandle", hIndex);
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (phDocumentId == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_handle);
        *phDocumentId = nullptr;
        hIndex->prepareDocMapFiles();
        const DuvClIndexConfig& clConfig = *hIndex->getConfig();
        DuvTyOwned<DuvClDocumentId> id = duvMakeOwned<DuvClDocumentId>(
            hIndex, clConfig.getMaxDocumentIdLength(), clConfig.getDocumentIdMapping());
        *phDocumentId = id.release();
    });
}

DuvEnReturnCode duvHandleDeleteDocumentID(DuvTyDocumentIDHandle* phDocumentId) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    DuvClErrorInfo* pclInfo = phDocumentId != nullptr ? errorInfoOf(*phDocumentId) : nullptr;
    return duvFrame(pclInfo, DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo&) {
        duvDelete(*phDocumentId);
        *phDocumentId = nullptr;
    });
}

DuvEnReturnCode duvDocumentIDSetName(DuvTyDocumentIDHandle hDocumentId, const uint8_t* pbName,
                                     uint64_t ullLength) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("DuvTyDocumentIDHandle", hDocumentId);
    traceName(clTrace, hDocumentId, pbName, ullLength);
    return duvFrame(errorInfoOf(hDocumentId), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (!acceptName(info, *hDocumentId, pbName, ullLength, DUV_HERE)) return;
        const uint16_t usLength = static_cast<uint16_t>(ullLength);
        hDocumentId->storeName(pbName, usLength);
        if (hDocumentId->isMapNames()) return;
        DuvTyDocumentNumber tyNumber = 0;
        if (!parseNumber(pbName, usLength, tyNumber)) {
            // The stored copy is terminated: the context shows the name.
            DuvClException clException(DuvEnReasonCode_Docmap_invalid_docid,
                                       reinterpret_cast<const char*>(hDocumentId->getIdentifier().pbName));
            duvThrow(clException, DUV_AT(118));
        }
        hDocumentId->setNumber(tyNumber, true);
    });
}

DuvEnReturnCode duvDocumentIDSetNumber(DuvTyDocumentIDHandle hDocumentId, DuvTyDocumentNumber tyNumber) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("DuvTyDocumentIDHandle", hDocumentId);
    clTrace.w64("document number", tyNumber);
    return duvFrame(errorInfoOf(hDocumentId), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (tyNumber > s_tyHighestNumber) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_docid);
        if (hDocumentId->isMapNames()) {
            hDocumentId->empty();
        } else {
            char szDigits[24];
            const int iDigits = zolW64toa(tyNumber, szDigits);
            // A maximum below ten digits cannot hold every number.
            if (iDigits > hDocumentId->getMaxLength())
                return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_docid);
            hDocumentId->storeName(reinterpret_cast<const uint8_t*>(szDigits),
                                   static_cast<uint16_t>(iDigits));
        }
        hDocumentId->storeNumber(tyNumber);
    });
}

DuvEnReturnCode duvDocumentIDObtainName(DuvTyDocumentIDHandle hDocumentId, const uint8_t** ppbName,
                                        uint64_t* pullLength) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("DuvTyDocumentIDHandle", hDocumentId);
    return duvFrame(errorInfoOf(hDocumentId), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (ppbName == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        if (pullLength == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        hDocumentId->obtainName();
        *ppbName = hDocumentId->getIdentifier().pbName;
        *pullLength = hDocumentId->getIdentifier().usLength;
    });
}

DuvEnReturnCode duvDocumentIDObtainNumber(DuvTyDocumentIDHandle hDocumentId, DuvTyDocumentNumber* ptyNumber) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("DuvTyDocumentIDHandle", hDocumentId);
    return duvFrame(errorInfoOf(hDocumentId), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (ptyNumber == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        *ptyNumber = hDocumentId->obtainNumber();
    });
}

DuvEnReturnCode duvDocumentIDSetNameMapping(DuvTyDocumentIDHandle hDocumentId, DuvTyFlag fMapNames) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("DuvTyDocumentIDHandle", hDocumentId);
    clTrace.flag("do map", fMapNames);
    if (hDocumentId == nullptr) return DuvEnReturnCode_Error_Handle;
    hDocumentId->setMapNames(fMapNames != 0);
    return DuvEnReturnCode_Success;
}

DuvEnReturnCode duvDocumentIDRetrieveByName(DuvTyDocumentIDHandle hDocumentId, const uint8_t* pbName,
                                            uint64_t ullLength) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("DuvTyDocumentIDHandle", hDocumentId);
    traceName(clTrace, hDocumentId, pbName, ullLength);
    return duvFrame(errorInfoOf(hDocumentId), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (!acceptName(info, *hDocumentId, pbName, ullLength, DUV_HERE)) return;
        hDocumentId->storeName(pbName, static_cast<uint16_t>(ullLength));
        hDocumentId->setNumber(0, false);
        if (hDocumentId->isMapNames()) {
            DuvClDocNameMapping& clMapping = *hDocumentId->getIndex()->getDocNameMapping();
            const DuvTyDocumentNumber tyNumber = clMapping.findNumber(hDocumentId->getIdentifier());
            if (tyNumber != 0) return hDocumentId->setNumber(tyNumber, true);
        }
        hDocumentId->empty();
        info.setError(s_szNotFoundOrigin, DuvEnReasonCode_Docmap_docid_not_found, DuvEnReturnCode_Error,
                      DuvEnErrorAction_Inform);
    });
}
