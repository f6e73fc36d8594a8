/* The result lists of a processed query result and their iterators.
 *
 * DuvClResultList (type 100002) reads each element on demand from the
 * engine's result cursor: element p is the p-th document of the engine
 * result. DuvClCbRankedResultList (type 100003, also a 100001 query-result
 * list) holds the rank entries of a ranked search with the context's
 * ranking callback, taken over from the query result, in rank order; the
 * engine wrote its result in that order, so position p addresses the same
 * document in the cursor.
 *
 * Every list and iterator keeps the processing count of its query result
 * at its making: once the query result is processed again, they are
 * stale, read nothing (46) and leave the engine result alone. Iterators
 * move over the element count fixed at their making, with steps tested as
 * n < count - position, so that no step wraps. The cursor is opened by
 * the first iterator of a list that has elements (125, already open, is
 * accepted) and closed with the plain list; the query result closes it
 * otherwise. */
#ifndef DUV_RESULT_LIST_H
#define DUV_RESULT_LIST_H

#include <stdint.h>

#include "duv_list.h"
#include "duvapi.h"

class DuvClDocumentId;
class DuvClQueryResult;

enum : int32_t { DUV_LIST_QUERY_RESULT = 100001, DUV_LIST_RESULT = 100002, DUV_LIST_RANKED_RESULT = 100003 };

/* A list of equal-sized elements in one array it owns. */
class DuvClQueryResultList : public DuvClListHandle {
public:
    DuvClQueryResultList(int32_t lListType, DuvClErrorInfo* pclErrorInfo)
        : DuvClListHandle(lListType, pclErrorInfo), iv_pvElements(nullptr), iv_ullCount(0), iv_ullSize(0) {}
    ~DuvClQueryResultList() override;

    /* Takes over the array. */
    void setData(void* pvElements, uint64_t ullCount, uint64_t ullSize);
    uint64_t obtainNumberOfElements() const override { return iv_ullCount; }
    bool isOfListType(int32_t lListType) const override { return lListType == DUV_LIST_QUERY_RESULT; }
    const void* getElements() const { return iv_pvElements; }
    uint64_t getElementSize() const { return iv_ullSize; }

private:
    void* iv_pvElements;
    uint64_t iv_ullCount;
    uint64_t iv_ullSize;
};

/* A position over a count fixed at the iterator's making. */
class DuvClResultPosition {
public:
    explicit DuvClResultPosition(uint64_t ullCount) : iv_ullPosition(0), iv_ullCount(ullCount) {}
    bool isAtFirst() const { return iv_ullPosition == 0; }
    bool isAtLast() const { return iv_ullCount != 0 && iv_ullPosition == iv_ullCount - 1; }
    bool isValid() const { return iv_ullPosition < iv_ullCount; }
    bool setToFirst() {
        iv_ullPosition = 0;
        return isValid();
    }
    bool setToLast();
    bool setToNext(uint64_t ullSteps);
    bool setToPrevious(uint64_t ullSteps);
    uint64_t getPosition() const { return iv_ullPosition; }
    uint64_t getCount() const { return iv_ullCount; }

private:
    uint64_t iv_ullPosition;
    uint64_t iv_ullCount;
};

/* What the element reader needs of an iterator of either list. */
class DuvClResultIterator : public DuvClListIterator {
public:
    DuvClResultIterator(DuvClListHandle* pclList, DuvClQueryResult* pclQueryResult, uint64_t ullProcessing,
                        uint64_t ullCount, void* pvEngineResult)
        : DuvClListIterator(pclList),
          iv_clPosition(ullCount),
          iv_pclQueryResult(pclQueryResult),
          iv_ullProcessing(ullProcessing),
          iv_pvEngineResult(pvEngineResult) {}
    ~DuvClResultIterator() override { iv_pvEngineResult = nullptr; }

    bool isAtFirst() const override { return iv_clPosition.isAtFirst(); }
    bool isAtLast() const override { return iv_clPosition.isAtLast(); }
    bool isValid() const override { return iv_clPosition.isValid(); }
    bool setToFirst() override { return iv_clPosition.setToFirst(); }
    bool setToLast() override { return iv_clPosition.setToLast(); }
    bool setToNext(uint64_t ullSteps) override { return iv_clPosition.setToNext(ullSteps); }
    bool setToPrevious(uint64_t ullSteps) override { return iv_clPosition.setToPrevious(ullSteps); }

    /* The list was made by an earlier processing of its query result. */
    bool isStale() const;
    /* The current element's document, and the outputs asked for (null:
     * skipped). Raises 46 for a deleted list and the engine's errors. */
    virtual void obtainElementData(DuvClDocumentId& rclDocumentId, int32_t* plOccurrences, double* pdScore,
                                   double* pdRankValue) = 0;

protected:
    uint64_t getPosition() const { return iv_clPosition.getPosition(); }
    void* getEngineResult() const { return iv_pvEngineResult; }
    DuvClQueryResult* getQueryResult() const { return iv_pclQueryResult; }
    /* Raises 46 when the list is gone. */
    void checkList() const;

private:
    DuvClResultPosition iv_clPosition;
    DuvClQueryResult* iv_pclQueryResult;
    uint64_t iv_ullProcessing;
    void* iv_pvEngineResult;
};

/* The plain result list: documents read from the cursor on demand. */
class DuvClResultList : public DuvClListHandle {
public:
    DuvClResultList(DuvClQueryResult* pclQueryResult, uint64_t ullCount);
    /* Closes the cursor (126, not open, accepted) unless stale or empty;
     * a failure is recorded in the list's error information. */
    ~DuvClResultList() override;

    uint64_t obtainNumberOfElements() const override { return iv_ullCount; }
    bool isOfListType(int32_t lListType) const override { return lListType == DUV_LIST_RESULT; }
    DuvClListIterator* createIterator() override;
    bool isStale() const;

private:
    DuvClQueryResult* iv_pclQueryResult;
    uint64_t iv_ullCount;
    uint64_t iv_ullProcessing;
};

class DuvClResultListIterator : public DuvClResultIterator {
public:
    using DuvClResultIterator::DuvClResultIterator;
    void obtainElementData(DuvClDocumentId& rclDocumentId, int32_t* plOccurrences, double* pdScore,
                           double* pdRankValue) override;
};

/* The ranked list: the engine's rank entries (HvkRankDoc: document,
 * callback value, score, count) in rank order. */
class DuvClCbRankedResultList : public DuvClQueryResultList {
public:
    explicit DuvClCbRankedResultList(DuvClQueryResult* pclQueryResult);
    bool isOfListType(int32_t lListType) const override {
        return lListType == DUV_LIST_RANKED_RESULT || lListType == DUV_LIST_QUERY_RESULT;
    }
    DuvClListIterator* createIterator() override;
    bool isStale() const;

private:
    DuvClQueryResult* iv_pclQueryResult;
    uint64_t iv_ullProcessing;
};

class DuvClCbRankedResultListIterator : public DuvClResultIterator {
public:
    DuvClCbRankedResultListIterator(DuvClCbRankedResultList* pclList, DuvClQueryResult* pclQueryResult,
                                    uint64_t ullProcessing, void* pvEngineResult)
        : DuvClResultIterator(pclList, pclQueryResult, ullProcessing, pclList->obtainNumberOfElements(),
                              pvEngineResult),
          iv_pclRankedList(pclList) {}
    /* The rank entry at the position; the caller tests isValid first. */
    const HvkRankDoc* elementAddress() const;
    void obtainElementData(DuvClDocumentId& rclDocumentId, int32_t* plOccurrences, double* pdScore,
                           double* pdRankValue) override;

private:
    DuvClCbRankedResultList* iv_pclRankedList;
};

#endif
