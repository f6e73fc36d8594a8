// The plain and ranked result lists and their iterators.
#define DUV_SOURCE "duv_search/duv_result_list"

#include "duv_result_list.h"

#include "duv_docid.h"
#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_memory.h"
#include "duv_query_result.h"
#include "zol_utils.h"

namespace {

// The origin comes from the caller, so the exception names the place whose check failed and not
// this helper.
[[noreturn]] void throwIteratorInvalid(const char* pszOrigin) {
    DuvClException clException(DuvEnReasonCode_Iterator_invalid, "The result list is gone");
    duvThrow(clException, pszOrigin);
}

// The document identifier of a hit, as duvDocumentIDSetNumber sets it.
void setDocumentNumber(DuvClDocumentId& rclDocumentId, int32_t lNumber) {
    const DuvTyDocumentNumber tyNumber = static_cast<DuvTyDocumentNumber>(static_cast<int64_t>(lNumber));
    // With mapped names the identifier gets an empty name and only the number is stored; otherwise
    // the digits of the number become the name.
    if (rclDocumentId.isMapNames()) {
        rclDocumentId.empty();
    } else {
        char szDigits[24];
        const int iDigits = zolW64toa(tyNumber, szDigits);
        // Checked before anything is stored, so a refused identifier stays unchanged. A number of
        // four digits is refused when the maximum length is 3, with the digits as context.
        if (iDigits > rclDocumentId.getMaxLength()) {
            DuvClException clException(DuvEnReasonCode_Invalid_docid, szDigits);
            DUV_THROW(clException);
        }
        rclDocumentId.storeName(reinterpret_cast<const uint8_t*>(szDigits), static_cast<uint16_t>(iDigits));
    }
    rclDocumentId.storeNumber(tyNumber);
}

// An already open handle counts as success, because several iterators of one list share the engine
// result and each creation comes through here.
void openCursor(void* pvEngineResult) {
    HvkStatus stStatus{};
    HVKsearchIndex_OpenResult(pvEngineResult, nullptr, &stStatus);
    if (stStatus.retcode != HVK_RC_OK && stStatus.retcode != HVK_RC_HANDLE_OPEN)
        duvThrowOnHvkError(DUV_HERE, stStatus);
}

// The occurrences of the document at the cursor position.
void lookUp(void* pvEngineResult, uint64_t ullPosition, HvkOccurrence** ppstOccurrences,
            int32_t* plOccurrences, float* pfScore) {
    HvkStatus stStatus{};
    // Takes the count when the caller does not want it, so the engine is given a valid address in
    // either case.
    int32_t lOccurrences = 0;
    HVKsearchIndex_LookResult_Doc(pvEngineResult, static_cast<int32_t>(ullPosition), ppstOccurrences,
                                  plOccurrences != nullptr ? plOccurrences : &lOccurrences, pfScore, nullptr,
                                  &stStatus);
    if (stStatus.retcode != 0) duvThrowOnHvkError(DUV_HERE, stStatus);
}

}  // namespace

DuvClQueryResultList::~DuvClQueryResultList() { ZolClMemoryManager::free(iv_pvElements); }

// Takes the block over without copying it. The destructor frees it through the memory manager, so
// it must come from there and the caller must give up its own pointer.
void DuvClQueryResultList::setData(void* pvElements, uint64_t ullCount, uint64_t ullSize) {
    iv_pvElements = pvElements;
    iv_ullCount = ullCount;
    iv_ullSize = ullSize;
}

// Positions count from 0: a list of 5 goes to position 4. An empty list has no last element, so
// the position becomes 0 and the answer is false.
bool DuvClResultPosition::setToLast() {
    if (iv_ullCount == 0) {
        iv_ullPosition = 0;
        return false;
    }
    iv_ullPosition = iv_ullCount - 1;
    return true;
}

// Compares the steps with what is left instead of adding first, so a huge step count cannot
// overflow. At position 2 of 5, two steps lead to 4 and three are refused; a refusal leaves the
// position as it was.
bool DuvClResultPosition::setToNext(uint64_t ullSteps) {
    if (iv_ullPosition >= iv_ullCount || ullSteps >= iv_ullCount - iv_ullPosition) return false;
    iv_ullPosition += ullSteps;
    return true;
}

// The test comes first because the unsigned position would wrap below 0: from position 2, two
// steps lead to 0 and three are refused.
bool DuvClResultPosition::setToPrevious(uint64_t ullSteps) {
    if (iv_ullPosition < ullSteps) return false;
    iv_ullPosition -= ullSteps;
    return true;
}

// The count is compared rather than the handle, since prepare raises it at every new processing.
bool DuvClResultIterator::isStale() const {
    return iv_pclQueryResult->getProcessingCount() != iv_ullProcessing;
}

void DuvClResultIterator::checkList() const {
    if (!hasList()) throwIteratorInvalid(DUV_AT(281));
}

DuvClResultList::DuvClResultList(DuvClQueryResult* pclQueryResult, uint64_t ullCount)
    : DuvClListHandle(DUV_LIST_RESULT, pclQueryResult->getErrorInfo()),
      iv_pclQueryResult(pclQueryResult),
      iv_ullCount(ullCount),
      iv_ullProcessing(pclQueryResult->getProcessingCount()) {}

bool DuvClResultList::isStale() const { return iv_pclQueryResult->getProcessingCount() != iv_ullProcessing; }

// Closes the cursor that createIterator opened. An empty list never opened one, and for a stale
// list the query result's handle no longer belongs to it. The query result must still exist when a
// list with elements is destroyed, as isStale reads it.
DuvClResultList::~DuvClResultList() {
    if (iv_ullCount == 0 || isStale()) return;
    HvkStatus stStatus{};
    HVKsearchIndex_CloseResult(iv_pclQueryResult->getEngineResultHandle(), nullptr, &stStatus);
    // Not being open is no failure: a list may be deleted without an iterator ever having been
    // created.
    if (stStatus.retcode == HVK_RC_OK || stStatus.retcode == HVK_RC_HANDLE_NOT_OPEN) return;
    // A destructor cannot throw: the failure goes into the list's error
    // information, which the delete export returns.
    try {
        // Thrown and caught on the spot to turn the engine status into an exception that
        // setFromException can store.
        duvThrowOnHvkError(DUV_HERE, stStatus);
    } catch (DuvClException& exception) {
        // Storing the exception may itself throw, which must not leave the destructor either.
        try {
            getErrorInfo()->setFromException(exception);
        } catch (...) {
            getErrorInfo()->storeUnexpectedError(DUV_HERE);
        }
    }
}

// A stale list still gets an iterator, but with a null engine handle and without touching the
// cursor; the error is left to the iterator's own checks.
DuvClListIterator* DuvClResultList::createIterator() {
    const bool fStale = isStale();
    void* pvEngineResult = fStale ? nullptr : iv_pclQueryResult->getEngineResultHandle();
    if (iv_ullCount > 0 && !fStale) openCursor(pvEngineResult);
    return duvNew<DuvClResultListIterator>(this, iv_pclQueryResult, iv_ullProcessing, iv_ullCount,
                                           pvEngineResult);
}

void DuvClResultListIterator::obtainElementData(DuvClDocumentId& rclDocumentId, int32_t* plOccurrences,
                                                double* pdScore, double*) {
    checkList();
    HvkOccurrence* pstOccurrences = nullptr;
    // The engine writes a float while the caller expects a double, so the score goes through this
    // variable, and only when it is wanted.
    float fScore = 0;
    lookUp(getEngineResult(), getPosition(), &pstOccurrences, plOccurrences,
           pdScore != nullptr ? &fScore : nullptr);
    // Checked again after the engine call, before the occurrence data it returned is read.
    checkList();
    if (pstOccurrences == nullptr) throwIteratorInvalid(DUV_HERE);
    setDocumentNumber(rclDocumentId, pstOccurrences->docno);
    if (pdScore != nullptr) *pdScore = fScore;
}

DuvClCbRankedResultList::DuvClCbRankedResultList(DuvClQueryResult* pclQueryResult)
    : DuvClQueryResultList(DUV_LIST_RANKED_RESULT, pclQueryResult->getErrorInfo()),
      iv_pclQueryResult(pclQueryResult),
      iv_ullProcessing(pclQueryResult->getProcessingCount()) {}

bool DuvClCbRankedResultList::isStale() const {
    return iv_pclQueryResult->getProcessingCount() != iv_ullProcessing;
}

DuvClListIterator* DuvClCbRankedResultList::createIterator() {
    const bool fStale = isStale();
    void* pvEngineResult = fStale ? nullptr : iv_pclQueryResult->getEngineResultHandle();
    // The cursor serves only the occurrence lookup; number, score and rank value come from the
    // list's own entries.
    if (obtainNumberOfElements() > 0 && !fStale) openCursor(pvEngineResult);
    return duvNew<DuvClCbRankedResultListIterator>(this, iv_pclQueryResult, iv_ullProcessing, pvEngineResult);
}

// Does no range check: the position must be below the number of elements.
const HvkRankDoc* DuvClCbRankedResultListIterator::elementAddress() const {
    return static_cast<const HvkRankDoc*>(iv_pclRankedList->getElements()) + getPosition();
}

void DuvClCbRankedResultListIterator::obtainElementData(DuvClDocumentId& rclDocumentId,
                                                        int32_t* plOccurrences, double* pdScore,
                                                        double* pdRankValue) {
    checkList();
    const HvkRankDoc& stEntry = *elementAddress();
    setDocumentNumber(rclDocumentId, stEntry.rd_docno);
    if (pdScore != nullptr) *pdScore = stEntry.rd_score;
    // Read as an unsigned 32-bit value, so a stored -1 comes out as 4294967295.
    if (pdRankValue != nullptr) *pdRankValue = static_cast<double>(static_cast<uint32_t>(stEntry.rd_cbvalue));
    if (plOccurrences == nullptr) return;
    // In data form 1 the count is answered as 1 without asking the engine.
    if (getQueryResult()->getDataForm() == 1) {
        *plOccurrences = 1;
        return;
    }
    HvkOccurrence* pstOccurrences = nullptr;
    lookUp(getEngineResult(), getPosition(), &pstOccurrences, plOccurrences, nullptr);
}
