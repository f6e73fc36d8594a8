// Drives the HVK engine for the index that one identity names, turning engine status codes into
// exceptions. An update is a session: beginUpdate obtains a creation handle, documents are then
// opened, filled with text and items and processed, or deleted by number, and commitUpdate or
// rollbackUpdate ends it. Text gathers in one growing UTF-8 buffer and items in a list in the
// caller's memory pool until processDocument hands both over. A merge has a handle of its own and
// the same two endings. When an engine call within a session fails, the handle is dropped, which
// turns a later rollback into a no-op.
#define DUV_SOURCE "duv_index/duv_kernel_interface"

#include "duv_kernel_interface.h"

#include <string.h>

#include "duv_exception.h"
#include "duv_index_config.h"
#include "duv_indexfile.h"
#include "duv_memory.h"
#include "duv_msgtab.h"
#include "duv_trace.h"
#include "zol_ccsid.h"
#include "zol_cpconv.h"
#include "zol_lang.h"
#include "zol_mempool.h"

namespace {

enum : uint32_t { MSG_DOCUMENT_NUMBER = 12, MSG_MERGE_OPERATION = 60 };
enum : int32_t { FILE_MAX = 500 };
enum : uint8_t { DELETE_BOTH_PARTS = 3 };

// Both language and territory have to match. The static object is built at the first call and
// shared by later ones.
bool isTurkish(const ZolClLanguage& language) {
    static const ZolClLanguage clTurkish("TR_TR");
    return language.getLanguage() == clTurkish.getLanguage() &&
           language.getTerritory() == clTurkish.getTerritory();
}

}  // namespace

// Keeps references to the identity and the configuration, so both must outlive this object. No
// engine call is made here and no buffer is allocated; beginUpdate does that.
DuvClKernelInterface::DuvClKernelInterface(const DuvClIndexIdentity& identity, const DuvClIndexConfig& config)
    : iv_pvCreationHandle(nullptr),
      iv_pvMergeHandle(nullptr),
      iv_rclConfig(config),
      iv_rclIdentity(identity),
      iv_pclPool(nullptr),
      iv_pclConverter(nullptr),
      iv_pchText(nullptr),
      iv_ullTextCapacity(0),
      iv_ullTextLength(0),
      iv_ullCurrentDocument(0),
      iv_lStartPosition(0),
      iv_lCurrentMaxDocument(0),
      iv_pItems(nullptr),
      iv_ullItems(0),
      iv_fHighPerformance(0),
      iv_fDisplayLog(0),
      iv_stDocInfo() {}

// Frees what the object owns, the text buffer and the converter. The pool belongs to the caller,
// and a session still open is not ended here.
DuvClKernelInterface::~DuvClKernelInterface() {
    ZolClMemoryManager::free(iv_pchText);
    duvDelete(iv_pclConverter);
}

const char* DuvClKernelInterface::indexName() const { return iv_rclIdentity.getBaseName(); }
const char* DuvClKernelInterface::indexDirectory() const { return iv_rclIdentity.getIndexDirectory(); }
const char* DuvClKernelInterface::workingDirectory() const { return iv_rclIdentity.getWorkingDirectory(); }

// ------------------------------------------------------------ index level

void DuvClKernelInterface::obtainDocumentCounts(uint64_t& rullFirst, uint64_t& rullSecond) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    // Set first, so that an index the engine does not know answers zero for both counts instead of
    // throwing.
    rullFirst = 0;
    rullSecond = 0;
    HvkCreateParm stParm{};
    int32_t alDocnum[2] = {0, 0};
    uint8_t abRequest[80] = {1};
    HvkStatus stStatus{};
    HVKgetIndexInfo(indexName(), indexDirectory(), &stParm, alDocnum, abRequest, &stStatus);
    if (stStatus.retcode == HVK_RC_NOINDEX) return;
    duvThrowOnHvkError(DUV_HERE, stStatus);
    rullFirst = static_cast<uint64_t>(static_cast<int64_t>(alDocnum[0]));
    rullSecond = static_cast<uint64_t>(static_cast<int64_t>(alDocnum[1]));
    clTrace.w64("first part", rullFirst);
    clTrace.w64("second part", rullSecond);
}

// Only the status is of interest, so no output records are passed. Any answer but "no index"
// counts as existent, other engine errors included; these surface at the next call that checks its
// status.
bool DuvClKernelInterface::isIndexExistentAt(const char* pszIndexName, const char* pszDirectory) {
    HvkStatus stStatus{};
    HVKgetIndexInfo(pszIndexName, pszDirectory, nullptr, nullptr, nullptr, &stStatus);
    return stStatus.retcode != HVK_RC_NOINDEX;
}

bool DuvClKernelInterface::isIndexExistent() const {
    return isIndexExistentAt(indexName(), indexDirectory());
}

void DuvClKernelInterface::deleteIndex() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    HvkStatus stStatus{};
    HVK_deleteIndex(DELETE_BOTH_PARTS, indexName(), indexDirectory(), &stStatus);
    duvThrowOnHvkError(DUV_HERE, stStatus);
}

// For callers to whom a missing index is no error; deleteIndex itself passes on whatever the
// engine reports.
void DuvClKernelInterface::deleteIndexIfExistent() {
    if (isIndexExistent()) deleteIndex();
}

// Common body of rename, copy and move, told apart by the function letter. pszTarget is a new
// index name for 'R' and a directory for 'C' and 'M'. An index without an engine part yet is left
// alone without an error.
void DuvClKernelInterface::moveEngineIndex(char chFunction, const char* pszTarget) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    if (!isIndexExistent()) return;
    clTrace.string("target", pszTarget);
    HvkStatus stStatus{};
    HVK_moveIndex(chFunction, indexName(), indexDirectory(), pszTarget, &stStatus);
    duvThrowOnHvkError(DUV_HERE, stStatus);
}

void DuvClKernelInterface::renameIndex(const char* pszNewIndexName) { moveEngineIndex('R', pszNewIndexName); }
void DuvClKernelInterface::copyIndex(const char* pszTargetDirectory) {
    moveEngineIndex('C', pszTargetDirectory);
}
void DuvClKernelInterface::moveIndex(const char* pszTargetDirectory) {
    moveEngineIndex('M', pszTargetDirectory);
}

// ------------------------------------------------------------ update

void DuvClKernelInterface::beginUpdate(ZolClMemoryPool& pool, DuvClErrorInfo*, bool fHasStopwordList,
                                       const char* pszStopwordFile) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    // Only the address is kept: the pool must live until the last document of the update is
    // processed, as items, boundaries and item arrays are allocated from it.
    iv_pclPool = &pool;
    if (iv_pclConverter == nullptr)
        iv_pclConverter = duvNew<ZolClCodePage2UTF8Converter>(ZolClCCSID(ZolClCCSID::CCSID_UCS2));
    // Converter and buffer are made at the first update and reused by later ones, including any
    // size the buffer has grown to.
    if (iv_pchText == nullptr) {
        iv_pchText = static_cast<char*>(duvAllocate(TEXT_BUFFER_INITIAL));
        iv_ullTextCapacity = TEXT_BUFFER_INITIAL;
    }
    HvkCreateParm stCreateParm;
    fillHvkCreateParm(stCreateParm, iv_rclConfig);
    HvkSysParm stSysParm;
    fillHvkSysParm(stSysParm, iv_rclConfig);
    HvkStopWordList stStopwords{};
    if (fHasStopwordList) {
        stStopwords.pszStopWordList = pszStopwordFile;
        stCreateParm.stop_word_list_num = 1;
        // Points at a local record, which therefore has to stay in scope until the engine call
        // below has returned.
        stCreateParm.paStopWordList = &stStopwords;
    }
    const uint8_t chBatchOnline = iv_fHighPerformance != 0 ? 'B' : 'O';
    // An existing engine index is extended, a missing one is created; the choice is made anew at
    // each update.
    const uint8_t chOperation = isIndexExistent() ? 'A' : 'N';
    clTrace.bytes("operation", &chOperation, 1);
    iv_lCurrentMaxDocument = 0;
    HvkStatus stStatus{};
    HVKcreateIndexInit(&iv_pvCreationHandle, indexName(), indexDirectory(), workingDirectory(), chOperation,
                       chBatchOnline, &stCreateParm, &stSysParm, &iv_lCurrentMaxDocument, &stStatus);
    // A failed start leaves no session, so a rollback by the caller must find no handle to end.
    if (stStatus.retcode != 0) iv_pvCreationHandle = nullptr;
    duvThrowOnHvkError(DUV_HERE, stStatus);
    // -1: the engine index holds no document; a floor of new numbers must
    // never wrap.
    if (iv_lCurrentMaxDocument < 0) iv_lCurrentMaxDocument = 0;
}

// Documents need the pool, the converter and the text buffer of an update.
void DuvClKernelInterface::requireUpdate() const {
    if (iv_pchText != nullptr && iv_pclPool != nullptr) return;
    DuvClException clException(DuvEnReasonCode_Invalid_calling_sequence, nullptr);
    DUV_THROW(clException);
}

void DuvClKernelInterface::openDocument(uint64_t ullNumber, bool fNewDocument) {
    requireUpdate();
    // Opening the open document again changes nothing, so its text can be continued in several
    // steps. Zero stands for "no document open" and is excluded from this shortcut.
    if (iv_ullCurrentDocument == ullNumber && ullNumber != 0) return;
    // Another document is still open. Going on would throw away its text, so the caller is told to
    // roll back; processDocument or resetDocument has to come first.
    if (iv_ullCurrentDocument != 0) {
        DuvClException clException(DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_calling_sequence,
                                   DuvEnErrorAction_Rollback, nullptr);
        DUV_THROW(clException);
    }
    iv_lStartPosition = 0;
    iv_ullCurrentDocument = ullNumber;
    // Only the length goes back to zero; the buffer keeps its capacity for the next document.
    iv_ullTextLength = 0;
    iv_clBoundaryInfo.reset();
    iv_stDocInfo = HvkDocInfo{};
    iv_stDocInfo.usDocType = fNewDocument ? 1 : 2;
}

// Converts the units to UTF-8 directly behind the text already collected, so repeated calls for
// one document join up without a separator.
void DuvClKernelInterface::appendText(const DuvTyUTF16Unit* pText, uint64_t ullUnits) {
    requireUpdate();
    ZolClCodePage2UTF8Converter& rclConverter = *iv_pclConverter;
    // Sets the converter back to UCS-2 if its source code page was changed since the last call.
    if (rclConverter.getSourceCCSID().getNumber() != ZolClCCSID::CCSID_UCS2)
        rclConverter.initNewCodePage2Unicode(ZolClCCSID(ZolClCCSID::CCSID_UCS2));
    // Room is reserved for the largest result the converter can give, so the buffer does not have
    // to grow halfway through a conversion.
    const uint64_t ullNeeded = rclConverter.getMaximumSizeForLength(ullUnits);
    uint64_t ullRoom = ullNeeded;
    if (iv_ullTextCapacity - iv_ullTextLength < ullNeeded) {
        // Takes half as much again as needed, so that many small pieces do not each cause a
        // reallocation. With a capacity of 100, 90 bytes used and 30 needed, the room becomes 45
        // and the capacity 135.
        ullRoom = static_cast<uint64_t>(static_cast<float>(ullNeeded) * 1.5f);
        iv_pchText = static_cast<char*>(ZolClMemoryManager::realloc(iv_pchText, iv_ullTextLength + ullRoom));
        iv_ullTextCapacity = iv_ullTextLength + ullRoom;
    }
    const uint64_t ullWritten = rclConverter.convertBytes(iv_pchText + iv_ullTextLength, ullRoom,
                                                          static_cast<const void*>(pText), ullUnits * 2);
    duvThrowOnZolError(DUV_HERE, rclConverter.getError());
    // Raised only after the error check, so a failed conversion leaves the length as it was.
    iv_ullTextLength += ullWritten;
}

// Puts the item at the head of the list, which is cheap but leaves the list in reverse order;
// itemArray() turns it round again. The node lives in the pool and is not freed one by one.
void DuvClKernelInterface::appendItem(const HvkItemValue& stItem) {
    requireUpdate();
    ItemNode* pNode = static_cast<ItemNode*>(iv_pclPool->allocate(sizeof(ItemNode)));
    memset(pNode, 0, sizeof *pNode);
    pNode->stItem = stItem;
    pNode->pNext = iv_pItems;
    iv_pItems = pNode;
    ++iv_ullItems;
}

// Marks a paragraph at the second line feed after text. State 2 means no text since the last
// boundary, 0 text on the current line, 1 one line feed since the text. For "a", two line feeds
// and "b", the states run 0, 1, 2 and the segment is added at offset 2. Further empty lines add
// nothing.
void DuvClKernelInterface::recognizeParagraphs() {
    int iState = 2;
    for (uint64_t i = 0; i < iv_ullTextLength; ++i) {
        // The cast to unsigned matters: bytes of multi-byte UTF-8 characters are above 127 and
        // would be negative as signed chars, hence not taken for text.
        const uint8_t b = static_cast<uint8_t>(iv_pchText[i]);
        if (b == '\n') {
            if (iState == 0) {
                iState = 1;
            } else if (iState == 1) {
                iv_clBoundaryInfo.addSegment(*iv_pclPool, SEGMENT_PARAGRAPH, static_cast<uint32_t>(i));
                iState = 2;
            }
        } else if (b > ' ') {
            iState = 0;
        }
    }
}

// Refuses what a 32-bit engine argument could not carry whole.
void DuvClKernelInterface::checkForEngine(uint64_t ullNumber, uint64_t ullTextLength) const {
    // Must run before the casts to int32_t in the callers, which would otherwise cut a large
    // number or length to a different, plausible one.
    if (ullNumber <= DOCUMENT_NUMBER_MAX && ullTextLength <= HVK_DOCLEN_MAX) return;
    DuvClException clException(DuvEnReasonCode_Invalid_argument, nullptr);
    clException.addMessage(MSG_DOCUMENT_NUMBER) << ": " << ullNumber;
    if (ullTextLength > HVK_DOCLEN_MAX)
        clException.addMessage(DUV_MSG_CONTEXT) << ": document text of " << ullTextLength << " bytes";
    DUV_THROW(clException);
}

HvkItemValue* DuvClKernelInterface::itemArray() {
    // Asks for at least one element, so the engine gets a real address and the pool no request of
    // zero bytes when there are no items.
    HvkItemValue* pstItems = static_cast<HvkItemValue*>(
        iv_pclPool->allocate((iv_ullItems != 0 ? iv_ullItems : 1) * sizeof(HvkItemValue)));
    uint64_t i = iv_ullItems;
    // Filled from the back to restore the order of appending: after a, b, c the list reads c, b,
    // a, and these go to indexes 2, 1 and 0.
    for (const ItemNode* p = iv_pItems; p != nullptr; p = p->pNext) pstItems[--i] = p->stItem;
    return pstItems;
}

// Only forgets the nodes; their memory stays with the pool.
void DuvClKernelInterface::emptyItems() {
    iv_pItems = nullptr;
    iv_ullItems = 0;
}

// Hands the open document to the engine in two calls, first the text with its boundaries, then the
// items under the same number. On success no document is open any more. After a failure the number
// stays set, so resetDocument is needed before another document can be opened.
void DuvClKernelInterface::processDocument(bool fRecognizeParagraphs) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    clTrace.w64("document", iv_ullCurrentDocument);
    checkForEngine(iv_ullCurrentDocument, iv_ullTextLength);
    if (fRecognizeParagraphs) recognizeParagraphs();
    // Has to follow recognizeParagraphs, which adds segments, and precede the counts that decide
    // whether a boundary record is passed at all.
    iv_clBoundaryInfo.build(*iv_pclPool, iv_pchText);
    const bool fBoundaries =
        iv_clBoundaryInfo.getSegmentCount() != 0 || iv_clBoundaryInfo.getFieldCount() != 0;
    const int32_t lNumber = static_cast<int32_t>(iv_ullCurrentDocument);
    HvkStatus stStatus{};
    HVKcreateIndexOneDocExt(iv_pvCreationHandle, iv_pchText, static_cast<int32_t>(iv_ullTextLength), lNumber,
                            &iv_lStartPosition, fBoundaries ? &iv_clBoundaryInfo.getRecord() : nullptr,
                            &iv_stDocInfo, &stStatus);
    if (stStatus.retcode != 0) {
        // The handle is dropped before the throw, so that rollbackUpdate does not end a session
        // whose call has failed.
        iv_pvCreationHandle = nullptr;
        emptyItems();
        duvThrowOnHvkError(DUV_HERE, stStatus);
    }
    HvkItemValue* pstItems = itemArray();
    stStatus = HvkStatus{};
    HVKcreateItemIndexOneDocExt(iv_pvCreationHandle, lNumber, static_cast<int32_t>(iv_ullItems), pstItems,
                                &iv_stDocInfo, &stStatus);
    emptyItems();
    if (stStatus.retcode != 0) iv_pvCreationHandle = nullptr;
    duvThrowOnHvkError(DUV_HERE, stStatus);
    iv_ullCurrentDocument = 0;
}

// Abandons the open document without telling the engine. Its text needs no clearing here, since
// openDocument sets the length to zero.
void DuvClKernelInterface::resetDocument() {
    iv_ullCurrentDocument = 0;
    emptyItems();
}

void DuvClKernelInterface::deleteDocument(uint64_t ullNumber) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    clTrace.w64("document", ullNumber);
    // No text is involved, so only the number is checked against the engine's range.
    checkForEngine(ullNumber, 0);
    const int32_t lNumber = static_cast<int32_t>(ullNumber);
    HvkStatus stStatus{};
    HVKdeleteDocs(iv_pvCreationHandle, 1, &lNumber, nullptr, &stStatus);
    if (stStatus.retcode != 0) iv_pvCreationHandle = nullptr;
    duvThrowOnHvkError(DUV_HERE, stStatus);
}

void DuvClKernelInterface::finishDocuments() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    HvkStatus stStatus{};
    HVKcreateIndexLast(iv_pvCreationHandle, &stStatus);
    if (stStatus.retcode != 0) iv_pvCreationHandle = nullptr;
    duvThrowOnHvkError(DUV_HERE, stStatus);
}

void DuvClKernelInterface::commitUpdate() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    HvkStatus stStatus{};
    void* pvHandle = iv_pvCreationHandle;
    // Cleared before the call, so the handle is given up whatever the outcome: if the commit
    // throws, a rollback that follows does nothing instead of ending the session twice.
    iv_pvCreationHandle = nullptr;
    HVKcreateIndexTerm(pvHandle, 'G', &stStatus);
    duvThrowOnHvkError(DUV_HERE, stStatus);
}

void DuvClKernelInterface::rollbackUpdate() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    // Makes rollback harmless after a failed engine call, after a commit or without an update, so
    // error paths may call it unconditionally.
    if (iv_pvCreationHandle == nullptr) return;
    HvkStatus stStatus{};
    void* pvHandle = iv_pvCreationHandle;
    iv_pvCreationHandle = nullptr;
    HVKcreateIndexTerm(pvHandle, 'C', &stStatus);
    duvThrowOnHvkError(DUV_HERE, stStatus);
}

// ------------------------------------------------------------ merge

void DuvClKernelInterface::mergeIndex() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    HvkSysParm stSysParm;
    fillHvkSysParm(stSysParm, iv_rclConfig);
    HvkStatus stStatus{};
    HVK_mergeIndex(&iv_pvMergeHandle, indexName(), indexDirectory(), workingDirectory(), &stSysParm,
                   &stStatus);
    if (stStatus.retcode != 0) iv_pvMergeHandle = nullptr;
    duvThrowOnHvkError(DUV_HERE, stStatus);
}

void DuvClKernelInterface::commitMerge() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    // Unlike a rollback, a commit without a merge is a mistake of the caller: returning quietly
    // would report a merge that did not take place.
    if (iv_pvMergeHandle == nullptr) {
        DuvClException clException(DuvEnReasonCode_Invalid_calling_sequence, nullptr);
        clException.addMessage(MSG_MERGE_OPERATION) << ": " << indexName();
        DUV_THROW(clException);
    }
    HvkStatus stStatus{};
    void* pvHandle = iv_pvMergeHandle;
    iv_pvMergeHandle = nullptr;
    HVK_mergeIndexFinish(pvHandle, 'G', &stStatus);
    duvThrowOnHvkError(DUV_HERE, stStatus);
}

void DuvClKernelInterface::rollbackMerge() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    // Nothing to undo if no merge was started, its start failed or it has already been finished.
    if (iv_pvMergeHandle == nullptr) return;
    HvkStatus stStatus{};
    void* pvHandle = iv_pvMergeHandle;
    iv_pvMergeHandle = nullptr;
    HVK_mergeIndexFinish(pvHandle, 'C', &stStatus);
    duvThrowOnHvkError(DUV_HERE, stStatus);
}

// ------------------------------------------------------------ parameter records

void DuvClKernelInterface::fillHvkCreateParm(HvkCreateParm& stParm, const DuvClIndexConfig& config) {
    // Zeroed first, so fields not set below, the stop-word list among them, reach the engine as
    // zero or null.
    memset(&stParm, 0, sizeof stParm);
    stParm.index_type = 2;
    stParm.codepage = isTurkish(config.getStopwordLanguage()) ? 37 : 34;
    stParm.index_purpose = 3;
    // The bits say what is switched off, so each setting is inverted: case respected but sentences
    // not separated gives 0 | 2 = 2.
    stParm.disable =
        static_cast<uint8_t>((config.getRespectCase() ? 0 : 1) | (config.getSeparateSentences() ? 0 : 2));
    stParm.word_rule = config.getTreatNumbersAsWords() ? 0 : 1;
    stParm.block_threshold = static_cast<int16_t>(config.getBlockThreshold());
    stParm.block_size = static_cast<int16_t>(config.getBlockSize());
    uint32_t ulSpecial = config.getAdditionalAlphanumCount();
    // Limits the count to the size of the array in the record; surplus characters are dropped
    // without notice. The same limited value is used for the count and the copy, so the two agree.
    if (ulSpecial > sizeof stParm.special_alpha_list) ulSpecial = sizeof stParm.special_alpha_list;
    stParm.special_alpha_num = static_cast<uint8_t>(ulSpecial);
    memcpy(stParm.special_alpha_list, config.getAdditionalAlphanumCharacters(), ulSpecial);
}

// Not static in effect, unlike the creation record: besides the configuration it reads the
// object's display-log setting.
void DuvClKernelInterface::fillHvkSysParm(HvkSysParm& stParm, const DuvClIndexConfig& config) const {
    memset(&stParm, 0, sizeof stParm);
    stParm.poolsize = static_cast<int32_t>(static_cast<uint32_t>(config.getPoolSize()));
    stParm.poolsizedelta = static_cast<int32_t>(static_cast<uint32_t>(config.getPoolSizeDelta()));
    stParm.filemax = FILE_MAX;
    stParm.displaylog = iv_fDisplayLog != 0 ? 'D' : 'N';
}
