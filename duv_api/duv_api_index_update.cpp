// The index-update exports: argument checks, the update object's steps,
// and the rules after a failure (the update marked for an action of
// Rollback or more, the document state discarded after document steps).
#define DUV_SOURCE "duv_api/duv_api_index_update"

#include <string.h>

#include "duv_api_index_internal.h"
#include "duv_docid.h"
#include "duv_frame.h"
#include "duv_index_update.h"
#include "duv_msgtab.h"
#include "duvapi.h"
#include "zol_ccsid.h"
#include "zol_lang.h"

namespace {

// Runs index updates through a handle: documents and attributes are passed in one by one, then
// processed and committed or rolled back as a batch. Document and attribute calls go through
// documentStep, process and commit through batchStep; both run the work in duvFrame and then look
// at the recorded code and action to decide whether the update must be rolled back. An argument
// refused before the update object is reached leaves the update and its document state untouched.
// Attribute calls keep the document state after success, while document and remove calls discard
// it, so attributes have to be set before the document they belong to.
enum : uint32_t {
    MSG_DOCUMENT_CCSID = 7,
    MSG_DOCUMENT_LANGUAGE = 8,
    MSG_DOCUMENT_MODEL = 10,
    MSG_ATTRIBUTE_NUMBER_OVERFLOW = 75
};

// Null for a null handle; both step helpers and the plain frames pass that on, and none of them
// tests the handle first.
DuvClErrorInfo* errorInfoOf(DuvTyIndexUpdateHandle hIndexUpdate) {
    return hIndexUpdate != nullptr ? hIndexUpdate->getErrorInfo() : nullptr;
}

// Refuses with the offending value in the message text: a month of 13 adds ": 13" after the
// message. pszValue must not be null, which holds for the callers: they pass a converted number or
// a language already tested for null.
void refuseWith(DuvClErrorInfo& info, const char* pszOrigin, DuvEnReasonCode enReason, uint32_t ulMessage,
                const char* pszValue) {
    info.setContext(nullptr);
    info.addMessage(ulMessage) << ": " << pszValue;
    duvRefuse(info, pszOrigin, enReason);
}

// A document step: the checks, then the update object (fReached set just
// before it); a failure there marks the update when its action asks for
// rollback, and the document state is discarded after every step that
// reached the object (for attributes only after a failure).
template <class Body>
DuvEnReturnCode documentStep(DuvTyIndexUpdateHandle hIndexUpdate, const char* pszOrigin, bool fResetOnSuccess,
                             Body&& body) {
    // Lives outside the lambda so that it still tells, after duvFrame has returned or handled an
    // exception, how far the body got.
    bool fReached = false;
    const DuvEnReturnCode enReturn = duvFrame(errorInfoOf(hIndexUpdate), DUV_FRAME_CLEARING, pszOrigin,
                                              [&](DuvClErrorInfo& info) { body(info, fReached); });
    // Not reached means an argument was refused: with a month of 13 the call returns the error,
    // but the update is not marked and attributes set earlier survive. Leaving here also protects
    // the dereference of hIndexUpdate below, since a null handle never gets past this line.
    if (!fReached || enReturn == DuvEnReturnCode_Error_Handle) return enReturn;
    DuvClErrorInfo& info = *hIndexUpdate->getErrorInfo();
    // Both parts matter: a failure with a milder action leaves the update usable, so the caller
    // can go on with the next document.
    if (info.getReturnCode() != DuvEnReturnCode_Success && info.getAction() >= DuvEnErrorAction_Rollback)
        hIndexUpdate->setRollbackRequired();
    // With fResetOnSuccess false, a successful attribute call keeps the state for the calls that
    // follow, and only an error discards it. With true, the state ends with the call, whatever its
    // result, so it cannot leak into the next document.
    if (fResetOnSuccess || info.getReturnCode() >= DuvEnReturnCode_Error) hIndexUpdate->resetDocumentState();
    // Reads the code again instead of returning enReturn, so the answer matches the error
    // information as it stands after the two calls above.
    return info.getReturnCode();
}

// Process and commit: a failure marks the update when its action asks for
// rollback.
template <class Body>
DuvEnReturnCode batchStep(DuvTyIndexUpdateHandle hIndexUpdate, const char* pszOrigin, Body&& body) {
    // No fReached is needed here: there are no arguments to refuse, so with a valid handle the
    // body goes straight to the update object. The document state is not discarded either.
    const DuvEnReturnCode enReturn =
        duvFrame(errorInfoOf(hIndexUpdate), DUV_FRAME_CLEARING, pszOrigin, [&](DuvClErrorInfo&) { body(); });
    // Must come before the dereference below, which would fail for a null handle.
    if (enReturn == DuvEnReturnCode_Error_Handle) return enReturn;
    DuvClErrorInfo& info = *hIndexUpdate->getErrorInfo();
    if (info.getReturnCode() != DuvEnReturnCode_Success && info.getAction() >= DuvEnErrorAction_Rollback)
        hIndexUpdate->setRollbackRequired();
    return info.getReturnCode();
}

}  // namespace

DuvEnReturnCode duvHandleNewIndexUpdate(DuvTyIndexHandle hIndex, DuvTyIndexUpdateHandle* phIndexUpdate) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("DuvTyIndexHandle", hIndex);
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        // Only a null output pointer is refused; a handle already in the variable is overwritten
        // with null and not deleted.
        if (phIndexUpdate == nullptr) return duvRefuse(info, DUV_AT(84), DuvEnReasonCode_Invalid_argument);
        *phIndexUpdate = nullptr;
        // Comes before the update object is built on the index; if it throws, there is nothing to
        // free.
        hIndex->prepareDocMapFiles();
        DuvTyOwned<DuvClIndexUpdate> update = duvMakeOwned<DuvClIndexUpdate>(*hIndex);
        // Done while the owner still holds the object: if the check throws, the update is freed
        // and the caller's variable stays null.
        update->checkMemoryPool();
        *phIndexUpdate = update.release();
    });
}

DuvEnReturnCode duvHandleDeleteIndexUpdate(DuvTyIndexUpdateHandle* phIndexUpdate) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    // The error information is fetched before the delete. A null pointer and a null handle both
    // give null, and the body then must not run, since it dereferences phIndexUpdate.
    DuvClErrorInfo* pclInfo = phIndexUpdate != nullptr ? errorInfoOf(*phIndexUpdate) : nullptr;
    return duvFrame(pclInfo, DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo&) {
        // The destructor never throws: it records a failed rollback.
        duvDelete(*phIndexUpdate);
        *phIndexUpdate = nullptr;
    });
}

// A null handle answers 0, the same as an update with nothing pending, and the error information
// is left alone.
DuvTyFlag duvIndexUpdateIsPending(DuvTyIndexUpdateHandle hIndexUpdate) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    return hIndexUpdate != nullptr && hIndexUpdate->isPending() ? 1 : 0;
}

DuvEnReturnCode duvIndexUpdateDocument(DuvTyIndexUpdateHandle hIndexUpdate, DuvTyDocumentIDHandle hDocumentId,
                                       DuvEnDocumentFormat enFormat, const char* pszModelName,
                                       const char* pchBuffer, uint64_t ullLength, DuvTyCCSID usCcsid,
                                       const char* pszLanguage) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.i32("DuvEnDocumentFormat", enFormat);
    clTrace.string("model name", pszModelName);
    clTrace.w64("document buffer length", ullLength);
    clTrace.w16("DuvTyCCSID", usCcsid);
    clTrace.string("language", pszLanguage);
    return documentStep(hIndexUpdate, DUV_HERE, true, [&](DuvClErrorInfo& info, bool& fReached) {
        // Everything from here to the length check runs with fReached still false, so a refusal
        // neither marks the update nor discards attributes already set; the caller can correct the
        // argument and call again.
        if (hDocumentId == nullptr) return duvRefuse(info, DUV_AT(213), DuvEnReasonCode_Invalid_argument);
        if (pchBuffer == nullptr) return duvRefuse(info, DUV_AT(227), DuvEnReasonCode_Invalid_argument);
        if (pszLanguage == nullptr) return duvRefuse(info, DUV_AT(232), DuvEnReasonCode_Invalid_argument);
        // A CCSID of 0 skips the validity check and is passed on as 0. The string made by
        // std::to_string lives until the whole statement ends, so its c_str() stays valid
        // throughout refuseWith.
        if (usCcsid != 0 && !ZolClCCSID(static_cast<ZolClCCSID::ZolEnCCSID>(usCcsid)).isValid())
            return refuseWith(info, DUV_AT(240), DuvEnReasonCode_Invalid_ccsid, MSG_DOCUMENT_CCSID,
                              std::to_string(usCcsid).c_str());
        // Built only after the null test above. Language and territory must both be recognised: a
        // known language with an unknown territory is refused too.
        const ZolClLanguage language(pszLanguage);
        if (language.getLanguage() == ZolClLanguage::LANGUAGE_UNKNOWN ||
            language.getTerritory() == ZolClLanguage::TERRITORY_UNKNOWN)
            return refuseWith(info, DUV_AT(246), DuvEnReasonCode_Invalid_language, MSG_DOCUMENT_LANGUAGE,
                              pszLanguage);
        // Plain text is accepted only without a model name. For other formats the name may be null
        // and is passed on as given.
        if (enFormat == DuvEnDocumentFormat_Text && pszModelName != nullptr) {
            info.setContextMessage(MSG_DOCUMENT_MODEL, pszModelName);
            return duvRefuse(info, DUV_AT(253), DuvEnReasonCode_Invalid_argument);
        }
        // The engine's limit before a byte is read: a negative or larger
        // length never reaches the buffer.
        if (ullLength > HVK_DOCLEN_MAX) {
            // A caller's length of -1 arrives in the unsigned parameter as 18446744073709551615
            // and is caught here; the message carries the length as received.
            info.addMessage(DUV_MSG_CONTEXT) << ": document text of " << ullLength << " bytes";
            return duvRefuse(info, DUV_AT(257), DuvEnReasonCode_Invalid_argument);
        }
        // An empty document is only a warning here, and there is no return: updateDocument() is
        // still called with length 0. duvHighlighterProcessDocument, by contrast, refuses an empty
        // document.
        if (ullLength == 0)
            info.setError(DUV_AT(261), DuvEnReasonCode_Empty_document, DuvEnReturnCode_Warning,
                          DuvEnErrorAction_Inform);
        // Set before the call, not after it: if updateDocument() throws, documentStep must still
        // see that the object was reached and follow up on the failure.
        fReached = true;
        hIndexUpdate->updateDocument(*hDocumentId, enFormat, pszModelName, pchBuffer, ullLength, usCcsid,
                                     language);
    });
}

DuvEnReturnCode duvIndexUpdateRemoveDocument(DuvTyIndexUpdateHandle hIndexUpdate,
                                             DuvTyDocumentIDHandle hDocumentId) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    return documentStep(hIndexUpdate, DUV_HERE, true, [&](DuvClErrorInfo& info, bool& fReached) {
        if (hDocumentId == nullptr) return duvRefuse(info, DUV_AT(320), DuvEnReasonCode_Invalid_argument);
        // The same order as for an update: the flag first, so that a throwing removeDocument() is
        // still followed up.
        fReached = true;
        hIndexUpdate->removeDocument(*hDocumentId);
    });
}

DuvEnReturnCode duvIndexUpdateProcess(DuvTyIndexUpdateHandle hIndexUpdate) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    // A failure whose action asks for it marks the update for rollback; the mark is set by
    // batchStep, outside the frame.
    return batchStep(hIndexUpdate, DUV_HERE, [&] { hIndexUpdate->process(); });
}

DuvEnReturnCode duvIndexUpdateCommit(DuvTyIndexUpdateHandle hIndexUpdate) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    return batchStep(hIndexUpdate, DUV_HERE, [&] { hIndexUpdate->commit(); });
}

DuvEnReturnCode duvIndexUpdateRollback(DuvTyIndexUpdateHandle hIndexUpdate) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    // Uses duvFrame directly and not batchStep, so a failed rollback does not mark the update for
    // rollback again from here.
    return duvFrame(errorInfoOf(hIndexUpdate), DUV_FRAME_CLEARING, DUV_HERE,
                    [&](DuvClErrorInfo&) { hIndexUpdate->rollback(); });
}

DuvEnReturnCode duvIndexUpdateSetDateAttribute(DuvTyIndexUpdateHandle hIndexUpdate,
                                               DuvTyDocumentIDHandle hDocumentId, const char* pszName,
                                               uint16_t usDay, uint16_t usMonth, uint16_t usYear) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.string("attribute name", pszName);
    clTrace.w16("day", usDay);
    clTrace.w16("month", usMonth);
    clTrace.w16("year", usYear);
    return documentStep(hIndexUpdate, DUV_HERE, false, [&](DuvClErrorInfo& info, bool& fReached) {
        if (hDocumentId == nullptr) return duvRefuse(info, DUV_AT(488), DuvEnReasonCode_Invalid_argument);
        if (pszName == nullptr) return duvRefuse(info, DUV_AT(494), DuvEnReasonCode_Invalid_argument);
        // Each part is checked by itself: day 31 with month 2 passes both checks and goes on to
        // setDateAttribute(). The year is not checked here.
        if (usDay < 1 || usDay > 31)
            return refuseWith(info, DUV_AT(501), DuvEnReasonCode_Invalid_argument,
                              MSG_ATTRIBUTE_NUMBER_OVERFLOW, std::to_string(usDay).c_str());
        if (usMonth < 1 || usMonth > 12)
            return refuseWith(info, DUV_AT(507), DuvEnReasonCode_Invalid_argument,
                              MSG_ATTRIBUTE_NUMBER_OVERFLOW, std::to_string(usMonth).c_str());
        fReached = true;
        // On success the document state is kept, because documentStep was given false; an error
        // discards it, together with what earlier attribute calls had put there.
        hIndexUpdate->setDateAttribute(*hDocumentId, pszName, usDay, usMonth, usYear);
    });
}

DuvEnReturnCode duvIndexUpdateSetNumberAttribute(DuvTyIndexUpdateHandle hIndexUpdate,
                                                 DuvTyDocumentIDHandle hDocumentId, const char* pszName,
                                                 double dValue) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.string("attribute name", pszName);
    clTrace.data("value", ZOL_TRACE_DOUBLE, &dValue, sizeof dValue);
    return documentStep(hIndexUpdate, DUV_HERE, false, [&](DuvClErrorInfo& info, bool& fReached) {
        if (hDocumentId == nullptr) return duvRefuse(info, DUV_AT(557), DuvEnReasonCode_Invalid_argument);
        if (pszName == nullptr) return duvRefuse(info, DUV_AT(563), DuvEnReasonCode_Invalid_argument);
        fReached = true;
        // The value is handed on without a range check.
        hIndexUpdate->setNumberAttribute(*hDocumentId, pszName, dValue);
    });
}

DuvEnReturnCode duvIndexUpdateSetStringAttribute(DuvTyIndexUpdateHandle hIndexUpdate,
                                                 DuvTyDocumentIDHandle hDocumentId, const char* pszName,
                                                 const char* pchValue, uint64_t ullLength,
                                                 DuvTyCCSID usCcsid) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.string("attribute name", pszName);
    // The trace comes before the argument checks and is given a length to read, so a null value
    // has to be left out here; the body refuses it afterwards.
    if (pchValue != nullptr) clTrace.bytes("value", pchValue, ullLength);
    clTrace.w16("DuvTyCCSID", usCcsid);
    return documentStep(hIndexUpdate, DUV_HERE, false, [&](DuvClErrorInfo& info, bool& fReached) {
        if (hDocumentId == nullptr) return duvRefuse(info, DUV_AT(615), DuvEnReasonCode_Invalid_argument);
        if (pszName == nullptr) return duvRefuse(info, DUV_AT(621), DuvEnReasonCode_Invalid_argument);
        // Only a null pointer is refused. A length of 0 passes, so an empty value can be set, and
        // the CCSID goes on unchecked, unlike in duvIndexUpdateDocument.
        if (pchValue == nullptr) return duvRefuse(info, DUV_AT(627), DuvEnReasonCode_Invalid_argument);
        fReached = true;
        hIndexUpdate->setStringAttribute(*hDocumentId, pszName, pchValue, ullLength, usCcsid);
    });
}

// The handle is not looked at, so a null one gets 0.0 as well, where the merge counterpart answers
// 16.0.
double duvIndexUpdateGetTimes(DuvTyIndexUpdateHandle, DuvEnTimingUpdateType enType) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.i32("DuvEnTimingUpdateType", enType);
    return 0.0;
}

double duvIndexUpdateGetStatistics(DuvTyIndexUpdateHandle, DuvEnStatisticsUpdateType enType) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.i32("DuvEnStatisticsUpdateType", enType);
    return 0.0;
}
