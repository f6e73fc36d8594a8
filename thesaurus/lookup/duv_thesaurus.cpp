// Runs thesaurus searches through the hvkCNET engine calls and hands the hits back as lists. A
// lookup keeps its request, term and status between calls: setters fill the request, then perform
// or highestTerms builds a list sized by the term limit, lets the engine write into its array and
// checks the status. A non-zero engine return code becomes a DuvClException with explaining
// messages. The hits sit in a reference-counted array shared by a list and its iterators, freed
// when the last holder lets go.
#define DUV_SOURCE "thesaurus/duv_thesaurus"

#include "duv_thesaurus.h"

#include <stdio.h>
#include <string.h>

#include "duv_exception.h"
#include "duv_memory.h"
#include "duv_msgtab.h"
#include "duv_origin.h"

namespace {

constexpr int32_t kRelationStep = 10;

enum : uint32_t {
    kMsgKernelReturnCode = 14,
    kMsgKernelErrorCode = 15,
    kMsgNotAllResults = 74,
    kMsgUnexpected = 107,
    kMsgParameter = 108,
    kMsgInternal = 130,
    kMsgDefinitionFirst = 137
};

// The message of a return code and what fills its "%1" and "%2".
enum Insert { NONE, FILE1, FILE2, DICTIONARY };
struct CnetMessage {
    int32_t lRetcode;
    uint32_t ulMessage;
    Insert enInsert;
};
// The row whose code matches supplies the message; a code without a row gets message 107. For
// example, 516 gives message 115 with both file names, and 530 gives message 120 with the
// dictionary name.
const CnetMessage s_astMessages[] = {
    {501, 107, NONE},       {502, 107, NONE},       {503, 108, NONE},       {504, 107, NONE},
    {510, 109, FILE1},      {511, 111, FILE1},      {512, 112, FILE1},      {513, 113, FILE1},
    {514, 113, FILE1},      {515, 114, FILE1},      {516, 115, FILE2},      {517, 116, FILE1},
    {519, 107, NONE},       {520, 118, NONE},       {521, 119, NONE},       {530, 120, DICTIONARY},
    {531, 121, DICTIONARY}, {540, 122, DICTIONARY}, {541, 123, DICTIONARY}, {542, 124, DICTIONARY},
    {543, 125, DICTIONARY}, {544, 126, DICTIONARY}, {550, 127, NONE},       {551, 128, NONE},
    {552, 129, NONE},
};

// A file-name field: NUL-terminated within its 512 bytes.
void fieldText(const char (&field)[HVK_CNET_FNAME_FIELD], char (&out)[HVK_CNET_FNAME_FIELD + 1]) {
    // The output has one byte more than the field, so the text ends even if all 512 bytes are in
    // use.
    memcpy(out, field, HVK_CNET_FNAME_FIELD);
    out[HVK_CNET_FNAME_FIELD] = '\0';
}

// Definition-file errors: reason 1..10 names the message; file and line.
void addDefinitionMessage(DuvClException& e, const HvkCNETStatus& st) {
    static const uint32_t s_aulByReason[] = {137, 138, 139, 140, 140, 141, 142, 143, 144, 145};
    // errcode counts from 1 and the table from 0: errcode 7 reads index 6 and gives message 142. A
    // value outside 1 to 10 gives message 130 instead of indexing past the table.
    const uint32_t ulMessage = st.errcode >= 1 && st.errcode <= 10 ? s_aulByReason[st.errcode - 1]
                                                                   : static_cast<uint32_t>(kMsgInternal);
    char szFile[HVK_CNET_FNAME_FIELD + 1];
    fieldText(st.errfname1, szFile);
    char szLine[16] = "";
    if (st.errline != 0) snprintf(szLine, sizeof szLine, "%u", st.errline);
    e.addMessage(ulMessage, szFile, st.errline != 0 ? szLine : nullptr);
}

void addReturnCodeMessage(DuvClException& e, const HvkCNETStatus& st, const char* pszDictionary) {
    if (st.retcode == HVK_CNET_RC_DEFINITION) return addDefinitionMessage(e, st);
    for (const CnetMessage& m : s_astMessages) {
        if (m.lRetcode != st.retcode) continue;
        char szFile1[HVK_CNET_FNAME_FIELD + 1], szFile2[HVK_CNET_FNAME_FIELD + 1];
        fieldText(st.errfname1, szFile1);
        fieldText(st.errfname2, szFile2);
        switch (m.enInsert) {
            case NONE:
                e.addMessage(m.ulMessage);
                return;
            case FILE1:
                e.addMessage(m.ulMessage, szFile1);
                return;
            case FILE2:
                e.addMessage(m.ulMessage, szFile1, szFile2);
                return;
            case DICTIONARY:
                e.addMessage(m.ulMessage, pszDictionary);
                return;
        }
    }
    e.addMessage(kMsgUnexpected);
}

[[noreturn]] void refuse(DuvEnReasonCode enReason, const char* pszText, const char* pszOrigin,
                         int32_t lLine) {
    DuvClException e(DuvEnReturnCode_Error, enReason, DuvEnErrorAction_Inform, pszText);
    duvThrow(e, pszOrigin, lLine);
}

// There is no bound here, so the target must have room for the text and its NUL.
void copyText(char* pszTo, const char* pszFrom) {
    const size_t n = strlen(pszFrom);
    memcpy(pszTo, pszFrom, n + 1);
}

}  // namespace

// Returns quietly when retcode is 0, even if omitted is set; check deals with that case. Otherwise
// the reason code is mapped from the retcode, and the messages follow in order: return code, error
// code, explanation, and a note when results were left out.
void duvThrowOnCnetError(const char* pszOrigin, int32_t lLine, const HvkCNETStatus& stStatus,
                         const char* pszDictionary) {
    if (stStatus.retcode == 0) return;
    HvkStatus stEngine{};
    stEngine.retcode = stStatus.retcode;
    const DuvClHvkStatus clStatus(stEngine);
    DuvClException e(DuvEnReturnCode_Error, clStatus.getReasonCode(), DuvEnErrorAction_Inform, nullptr);
    e.addMessage(kMsgKernelReturnCode) << ": " << stStatus.retcode;
    e.addMessage(kMsgKernelErrorCode) << ": " << stStatus.errcode;
    addReturnCodeMessage(e, stStatus, pszDictionary);
    if (stStatus.omitted != 0) e.addMessage(kMsgNotAllResults);
    e.setLocation(pszOrigin, lLine);
    throw e;
}

// ---------------------------------------------------------------- term array

DuvClThesaurusTermArray* DuvClThesaurusTermArray::create(int32_t lCapacity) {
    // This has to come before the cast below, where -1 would turn into a huge unsigned count.
    if (lCapacity < 0) refuse(DuvEnReasonCode_Invalid_argument, nullptr, DUV_HERE, __LINE__);
    const uint64_t ullBytes = static_cast<uint64_t>(lCapacity) * sizeof(HvkCNETReferItem);
    DuvClThesaurusTermArray* pclArray = duvNew<DuvClThesaurusTermArray>();
    try {
        // A capacity of 0 still allocates one byte, so items points to a real block.
        void* pvItems = duvAllocate(ullBytes != 0 ? static_cast<size_t>(ullBytes) : 1);
        memset(pvItems, 0, static_cast<size_t>(ullBytes));
        pclArray->iv_stResult.items = static_cast<HvkCNETReferItem*>(pvItems);
    } catch (...) {
        duvDelete(pclArray);
        throw;
    }
    pclArray->iv_lCapacity = lCapacity;
    // No reference is taken here; newList acquires the one that belongs to the list.
    return pclArray;
}

// At 65535 the request is refused before the increment, since a 16-bit count wrapping round to 0
// would let a later release free items still in use.
DuvClThesaurusTermArray* DuvClThesaurusTermArray::acquire(DuvClThesaurusTermArray* pclArray) {
    if (pclArray->iv_usRefs == UINT16_MAX)
        refuse(DuvEnReasonCode_Unexpected_error, nullptr, DUV_HERE, __LINE__);
    ++pclArray->iv_usRefs;
    return pclArray;
}

void DuvClThesaurusTermArray::release(DuvClThesaurusTermArray* pclArray) noexcept {
    if (pclArray == nullptr || --pclArray->iv_usRefs != 0) return;
    ZolClMemoryManager::free(pclArray->iv_stResult.items);
    duvDelete(pclArray);
}

// ---------------------------------------------------------------- list and iterator

DuvClThesaurusTermList::~DuvClThesaurusTermList() { DuvClThesaurusTermArray::release(iv_pclArray); }

DuvClListIterator* DuvClThesaurusTermList::createIterator() {
    return duvNew<DuvClThesaurusTermListIterator>(this);
}

// The iterator takes its own reference, so the items stay alive even if the list is deleted first.
DuvClThesaurusTermListIterator::DuvClThesaurusTermListIterator(DuvClThesaurusTermList* pclList)
    : DuvClListIterator(pclList),
      iv_pclArray(DuvClThesaurusTermArray::acquire(pclList->array())),
      iv_pclErrorInfo(pclList->getErrorInfo()) {}

DuvClThesaurusTermListIterator::~DuvClThesaurusTermListIterator() {
    DuvClThesaurusTermArray::release(iv_pclArray);
}

bool DuvClThesaurusTermListIterator::setToFirst() {
    if (count() == 0) return false;
    iv_ulPosition = 0;
    return true;
}

bool DuvClThesaurusTermListIterator::setToLast() {
    // The empty case must leave first, as count() - 1 would wrap round.
    if (count() == 0) return false;
    iv_ulPosition = count() - 1;
    return true;
}

// Comparing with the distance left avoids adding a large ullCount to the position. With 5 entries
// and position 3, a step of 1 leads to 4, while a step of 2 is refused and the position stays.
bool DuvClThesaurusTermListIterator::setToNext(uint64_t ullCount) {
    if (iv_ulPosition >= count() || ullCount >= count() - iv_ulPosition) return false;
    iv_ulPosition += static_cast<uint32_t>(ullCount);
    return true;
}

bool DuvClThesaurusTermListIterator::setToPrevious(uint64_t ullCount) {
    if (iv_ulPosition < ullCount) return false;
    iv_ulPosition -= static_cast<uint32_t>(ullCount);
    return true;
}

// ---------------------------------------------------------------- lookup

DuvClThesaurusLookup::DuvClThesaurusLookup(const char* pszDirectory, const char* pszName, int32_t lTermLimit,
                                           DuvClErrorInfo* pclErrorInfo)
    : iv_pclErrorInfo(pclErrorInfo) {
    copyText(iv_szDirectory, pszDirectory);
    copyText(iv_szName, pszName);
    // Stored unchecked; a negative limit is refused by create when a list is built.
    iv_stRequest.maxTerms = lTermLimit;
    iv_stRequest.maxDepth = 10;
    iv_stTerm.precision = 100;
}

// Covers a lookup destroyed without release(), which sets the pointer to null and so prevents a
// second free here.
DuvClThesaurusLookup::~DuvClThesaurusLookup() {
    if (iv_pstRelations != nullptr) ZolClMemoryManager::free(iv_pstRelations);
}

// The relation fields are reset before the engine call, so a throw at the end leaves no pointer to
// freed memory behind.
void DuvClThesaurusLookup::release() {
    if (iv_pstRelations != nullptr) ZolClMemoryManager::free(iv_pstRelations);
    iv_pstRelations = nullptr;
    iv_lRelationCapacity = 0;
    iv_stRequest.relationCount = 0;
    iv_stRequest.relationList = nullptr;
    memset(&iv_stStatus, 0, sizeof iv_stStatus);
    hvkCNETrefer_Release(&iv_pclCursor, &iv_stStatus);
    duvThrowOnCnetError(DUV_HERE, __LINE__, iv_stStatus, iv_szName);
}

// Replaces both fields. Bit 0x80 stays in relations but is dropped from userRelations: 0xff is
// stored as 0xff and 0x7f.
void DuvClThesaurusLookup::setRelationTypes(uint8_t ucTypes) {
    iv_stRequest.relations = ucTypes;
    iv_stRequest.userRelations = static_cast<uint8_t>(ucTypes & 0x7f);
}

// Number 0 ORs the type bits into those already set. Numbers 1 to 128 append an entry of class 5,
// 6 or 7 for type 64, 32 or 16, or empty the selection for type 0. Other input is refused before
// anything changes.
void DuvClThesaurusLookup::addRelation(uint16_t usNumber, int32_t lType) {
    if (usNumber == 0) {
        iv_stRequest.relations = static_cast<uint8_t>(iv_stRequest.relations | static_cast<uint8_t>(lType));
        return;
    }
    if (usNumber > 128) {
        char szNumber[8];
        snprintf(szNumber, sizeof szNumber, "%u", usNumber);
        refuse(DuvEnReasonCode_Invalid_relation_number, szNumber, DUV_HERE, __LINE__);
    }
    uint8_t ucClass = 0;
    switch (lType) {
        case 0:
            // Type 0 with a user number starts the relations afresh.
            iv_stRequest.relations = 0;
            iv_stRequest.userRelations = 0;
            iv_stRequest.relationCount = 0;
            return;
        case 64:
            ucClass = 5;
            break;
        case 32:
            ucClass = 6;
            break;
        case 16:
            ucClass = 7;
            break;
        default:
            refuse(DuvEnReasonCode_Invalid_relation_type, "DUV_THES_SYNONYM", DUV_HERE, __LINE__);
    }
    // The first relation allocates 10 entries and the eleventh makes it 20. The old array is freed
    // only after its entries are copied, so a throwing allocation leaves the earlier relations
    // intact.
    if (iv_lRelationCapacity - iv_stRequest.relationCount < 1) {
        const int32_t lCapacity = iv_lRelationCapacity + kRelationStep;
        auto* pstBigger = static_cast<HvkCNETUserRelation*>(
            duvAllocate(sizeof(HvkCNETUserRelation) * static_cast<size_t>(lCapacity)));
        memset(pstBigger, 0, sizeof(HvkCNETUserRelation) * static_cast<size_t>(lCapacity));
        if (iv_pstRelations != nullptr) {
            memcpy(pstBigger, iv_pstRelations,
                   sizeof(HvkCNETUserRelation) * static_cast<size_t>(iv_stRequest.relationCount));
            ZolClMemoryManager::free(iv_pstRelations);
        }
        iv_pstRelations = pstBigger;
        iv_lRelationCapacity = lCapacity;
    }
    HvkCNETUserRelation& stEntry = iv_pstRelations[iv_stRequest.relationCount];
    memset(&stEntry, 0, sizeof stEntry);
    stEntry.relClass = ucClass;
    stEntry.relNumber = static_cast<uint8_t>(usNumber);
    ++iv_stRequest.relationCount;
    // Set on each append because growing moves the array and frees the old one.
    iv_stRequest.relationList = iv_pstRelations;
}

void DuvClThesaurusLookup::setMasks(uint8_t ucMultiple, uint8_t ucSingle) {
    iv_stTerm.charMask[0] = ucMultiple;
    iv_stTerm.charMask[1] = ucSingle;
}

// The array is sized by maxTerms, the same value the engine gets in the request, so the limit must
// not change between this call and the engine call.
DuvClThesaurusTermList* DuvClThesaurusLookup::newList() {
    DuvClThesaurusTermArray* pclArray = DuvClThesaurusTermArray::create(iv_stRequest.maxTerms);
    DuvClThesaurusTermList* pclList = nullptr;
    try {
        pclList = duvNew<DuvClThesaurusTermList>(iv_pclErrorInfo, DuvClThesaurusTermArray::acquire(pclArray));
        pclList->attachNewBody();
    } catch (...) {
        // An existing list gives back the array reference in its destructor; without a list, the
        // reference taken for it is dropped here. Doing both would release twice.
        if (pclList != nullptr)
            duvDelete(pclList);
        else
            DuvClThesaurusTermArray::release(pclArray);
        throw;
    }
    return pclList;
}

void DuvClThesaurusLookup::check(const char* pszOrigin, int32_t lLine) {
    duvThrowOnCnetError(pszOrigin, lLine, iv_stStatus, iv_szName);
    // Reached only with retcode 0, so the flag marks a successful lookup that left results out.
    if (iv_stStatus.omitted > 0) iv_fIncomplete = true;
}

DuvClThesaurusTermList* DuvClThesaurusLookup::perform(const char* pchTerm, uint64_t ullLength) {
    // Owned until the end, so a refusal or an engine error frees the list and its array;
    // list.release() hands it to the caller on success.
    DuvTyOwned<DuvClThesaurusTermList> list(newList());
    iv_fIncomplete = false;
    if (ullLength > 64) {
        char szLength[24];
        snprintf(szLength, sizeof szLength, "%llu", static_cast<unsigned long long>(ullLength));
        refuse(DuvEnReasonCode_Specified_phrase_too_long, szLength, DUV_HERE, __LINE__);
    }
    iv_stTerm.wordLength = static_cast<uint16_t>(ullLength);
    iv_ulLastCount = 0;
    memset(iv_stTerm.word, 0, sizeof iv_stTerm.word);
    if (ullLength != 0) memcpy(iv_stTerm.word, pchTerm, static_cast<size_t>(ullLength));
    memset(&iv_stStatus, 0, sizeof iv_stStatus);
    HvkCNETReferResult& res = list->array()->result();
    hvkCNETrefer(nullptr, iv_szName, iv_szDirectory, &iv_stTerm, &iv_stRequest, 0, &res, &iv_stStatus);
    // Recorded before check, so the count is kept even when an engine error discards the list.
    iv_ulLastCount = res.count;
    check(DUV_HERE, __LINE__);
    return list.release();
}

// Sends no term and a request with relations and depth set to 0. These values stay in the lookup
// afterwards, with the masks cleared too, so a later perform uses them unless they are set again.
// The term limit is kept.
DuvClThesaurusTermList* DuvClThesaurusLookup::highestTerms() {
    DuvTyOwned<DuvClThesaurusTermList> list(newList());
    iv_fIncomplete = false;
    memset(&iv_stTerm, 0, sizeof iv_stTerm);
    iv_stTerm.precision = 100;
    iv_ulLastCount = 0;
    iv_stRequest.relations = 0;
    iv_stRequest.userRelations = 0;
    iv_stRequest.relationCount = 0;
    iv_stRequest.maxDepth = 0;
    memset(&iv_stStatus, 0, sizeof iv_stStatus);
    HvkCNETReferResult& res = list->array()->result();
    hvkCNETrefer(nullptr, iv_szName, iv_szDirectory, nullptr, &iv_stRequest, 0, &res, &iv_stStatus);
    iv_ulLastCount = res.count;
    check(DUV_HERE, __LINE__);
    return list.release();
}

// *plTerms is written even when the engine reports an error; *plGroups is written only after the
// status check, so stInfo is not read after a failure.
void DuvClThesaurusLookup::properties(int32_t* plTerms, int32_t* plGroups) {
    memset(&iv_stStatus, 0, sizeof iv_stStatus);
    HvkCNETInfo stInfo;
    *plTerms = hvkCNETgetInfo(iv_szName, iv_szDirectory, 0, &stInfo, nullptr, &iv_stStatus);
    duvThrowOnCnetError(DUV_HERE, __LINE__, iv_stStatus, iv_szName);
    *plGroups = stInfo.groupCount;
}
