/* The thesaurus lookup of the index library's kind: a lookup on one
 * dictionary with its request (relations, term limit, depth, strength,
 * masks), and the term lists it returns, made of the list framework of
 * libtvxduv20 (duv_list.h: one layout and slot order for both libraries).
 *
 * A term list holds a counted reference to its term array (the entries of
 * one lookup); every iterator holds one more, so an iterator reads its
 * entries after the list is gone, while the list framework reports the
 * iterator not valid. Lists and iterators come from the index library's
 * memory (duvNew) so that its delete functions free them. */
#ifndef DUV_THESAURUS_H
#define DUV_THESAURUS_H

#include <stdint.h>

#include "duv_errinfo.h"
#include "duv_list.h"
#include "hvkcnetapi.h"

enum { DUV_THES_LIST_TYPE = 100001, DUV_THES_TEXT_MAX = 259 };

/* The entries of one lookup; freed with its last reference. */
class DuvClThesaurusTermArray {
public:
    /* Room for capacity entries, zeroed; capacity must not be negative. */
    static DuvClThesaurusTermArray* create(int32_t lCapacity);
    /* Another reference; throws (reason 7) rather than let the count wrap. */
    static DuvClThesaurusTermArray* acquire(DuvClThesaurusTermArray* pclArray);
    static void release(DuvClThesaurusTermArray* pclArray) noexcept;

    HvkCNETReferResult& result() { return iv_stResult; }
    uint32_t count() const { return iv_stResult.count; }
    const HvkCNETReferItem* item(uint32_t ulPosition) const { return iv_stResult.items + ulPosition; }

private:
    uint16_t iv_usRefs = 0;
    int32_t iv_lCapacity = 0;
    HvkCNETReferResult iv_stResult{};
};

class DuvClThesaurusTermList : public DuvClListHandle {
public:
    DuvClThesaurusTermList(DuvClErrorInfo* pclErrorInfo, DuvClThesaurusTermArray* pclArray)
        : DuvClListHandle(DUV_THES_LIST_TYPE, pclErrorInfo), iv_pclArray(pclArray) {}
    ~DuvClThesaurusTermList() override;

    uint64_t obtainNumberOfElements() const override { return iv_pclArray->count(); }
    bool isEmpty() const override { return iv_pclArray->count() == 0; }
    bool isOfListType(int32_t lListType) const override { return lListType == DUV_THES_LIST_TYPE; }
    DuvClListIterator* createIterator() override;

    DuvClThesaurusTermArray* array() const { return iv_pclArray; }

private:
    DuvClThesaurusTermArray* iv_pclArray;
};

class DuvClThesaurusTermListIterator : public DuvClListIterator {
public:
    DuvClThesaurusTermListIterator(DuvClThesaurusTermList* pclList);
    ~DuvClThesaurusTermListIterator() override;

    bool isAtFirst() const override { return iv_ulPosition == 0; }
    bool isAtLast() const override { return count() != 0 && iv_ulPosition == count() - 1; }
    bool isValid() const override { return iv_ulPosition < count(); }
    bool setToFirst() override;
    bool setToLast() override;
    bool setToNext(uint64_t ullCount) override;
    bool setToPrevious(uint64_t ullCount) override;
    const HvkCNETReferItem* elementAddress() const { return iv_pclArray->item(iv_ulPosition); }
    DuvClErrorInfo* errorInfo() const { return iv_pclErrorInfo; }

private:
    uint32_t count() const { return iv_pclArray->count(); }
    DuvClThesaurusTermArray* iv_pclArray;
    DuvClErrorInfo* iv_pclErrorInfo;
    uint32_t iv_ulPosition = 0;
};

class DuvClThesaurusLookup {
public:
    DuvClThesaurusLookup(const char* pszDirectory, const char* pszName, int32_t lTermLimit,
                         DuvClErrorInfo* pclErrorInfo);
    ~DuvClThesaurusLookup();
    DuvClThesaurusLookup(const DuvClThesaurusLookup&) = delete;
    DuvClThesaurusLookup& operator=(const DuvClThesaurusLookup&) = delete;

    DuvClErrorInfo* errorInfo() const { return iv_pclErrorInfo; }

    void setRelationTypes(uint8_t ucTypes);
    /* Reasons 341, 342; type 0 with a user number clears the relations. */
    void addRelation(uint16_t usNumber, int32_t lType);
    void setTermLimit(int32_t lLimit) { iv_stRequest.maxTerms = lLimit; }
    void setDepth(int16_t sDepth) { iv_stRequest.maxDepth = sDepth != 0 ? sDepth : 10; }
    void setStrength(uint8_t ucStrength) { iv_stRequest.minStrength = ucStrength; }
    void setMasks(uint8_t ucMultiple, uint8_t ucSingle);

    DuvClThesaurusTermList* perform(const char* pchTerm, uint64_t ullLength);
    DuvClThesaurusTermList* highestTerms();
    /* The live words (0 after a failure, which then throws) and groups. */
    void properties(int32_t* plTerms, int32_t* plGroups);
    uint32_t lastCount() const { return iv_ulLastCount; }
    bool complete() const { return !iv_fIncomplete; }
    void release();

private:
    DuvClThesaurusTermList* newList();
    void check(const char* pszOrigin, int32_t lLine);

    HvkCNETStatus iv_stStatus{};
    bool iv_fIncomplete = false;
    uint32_t iv_ulLastCount = 0; /* entries of the last lookup: its list may be gone */
    int32_t iv_lRelationCapacity = 0;
    HvkCNETReferParm iv_stRequest{};
    HvkCNETUserRelation* iv_pstRelations = nullptr;
    HvkCNETWord iv_stTerm{};
    char iv_szDirectory[DUV_THES_TEXT_MAX + 1];
    char iv_szName[DUV_THES_TEXT_MAX + 1];
    HvkCNETCursor* iv_pclCursor = nullptr; /* stays empty: each lookup opens its own term search, so a
                                              recompiled dictionary is never read through an old one */
    DuvClErrorInfo* iv_pclErrorInfo;
};

/* Nothing when status holds no failure; else throws the library exception
 * (return code 8, action Inform, the reason of its return code) with the
 * kernel codes and the return code's message in the context. */
void duvThrowOnCnetError(const char* pszOrigin, int32_t lLine, const HvkCNETStatus& stStatus,
                         const char* pszDictionary);

#endif
