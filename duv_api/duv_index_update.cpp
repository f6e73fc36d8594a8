// The update object: document steps, attributes, process, commit and
// rollback of one batch of an index. It stands above the text layer it
// drives; its origins keep the name callers and logs know the update
// module by.
#define DUV_SOURCE "duv_index/duv_index_update"

#include "duv_index_update.h"

#include <string.h>

#include <string>

#include "duv_commitmarker.h"
#include "duv_context.h"
#include "duv_docid.h"
#include "duv_docnamemapping.h"
#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_index.h"
#include "duv_index_config.h"
#include "duv_index_stopwords.h"
#include "duv_kernel_interface.h"
#include "duv_memory.h"
#include "duv_namemap.h"
#include "duv_tldocument.h"
#include "duv_trace.h"
#include "zol_ccsid.h"
#include "zol_cpconv.h"
#include "zol_lang.h"

namespace {

enum : uint32_t { MSG_ATTRIBUTE_NAME = 5, MSG_VALUE = 6, MSG_MEMORY_POOL = 23 };

// A string attribute's converter failures are known by the engine
// interface's header, whose converter they come from; it names no line.
const char s_szConverterOrigin[] = "duv_index/include/duv_kernel_interface";

[[noreturn]] void refuse(DuvEnReasonCode enReason, DuvEnErrorAction enAction, const char* pszOrigin) {
    DuvClException clException(DuvEnReturnCode_Error, enReason, enAction, nullptr);
    duvThrow(clException, pszOrigin);
}

// The bytes of the first ulMax characters of UTF-8 text.
uint64_t utf8Prefix(const char* pchText, uint64_t ullBytes, uint64_t ullMax) {
    uint64_t ullCharacters = 0;
    for (uint64_t i = 0; i < ullBytes; ++i) {
        if ((static_cast<uint8_t>(pchText[i]) & 0xC0) == 0x80) continue;
        if (ullCharacters == ullMax) return i;
        ++ullCharacters;
    }
    return ullBytes;
}

bool recognizesParagraphs(DuvEnDocumentFormat enFormat) {
    return enFormat == DuvEnDocumentFormat_Text || enFormat == DuvEnDocumentFormat_Structured;
}

}  // namespace

DuvClIndexUpdate::DuvClIndexUpdate(DuvClIndex& index)
    : iv_rclIndex(index),
      iv_pclFileManager(index.getFileManager()),
      iv_pclErrorInfo(index.getContext()->getErrorInfo()),
      iv_pclDocumentModels(index.getDocumentModels()),
      iv_pclKernel(index.getKernelInterface()),
      iv_clPool(index.getConfig()->getMemoryPoolUpdateInitialSize(),
                index.getConfig()->getMemoryPoolUpdateGrowthSize(), POOL_THRESHOLD),
      iv_pclTlDocument(duvNew<DuvClTlDocument>(index)),
      iv_fProcessed(false),
      iv_fDocumentOpen(false),
      iv_fEngineUpdateOpen(false),
      iv_tyCurrentDocument(0),
      iv_fRollbackRequired(false) {}

DuvClIndexUpdate::~DuvClIndexUpdate() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    if (iv_fEngineUpdateOpen || iv_fDocumentOpen) {
        // A second attempt reaches the components: the engine forgets its
        // run in the first, whatever it answered.
        for (int iAttempt = 0; iAttempt < 2; ++iAttempt) {
            try {
                rollback();
                break;
            } catch (DuvClException& clCaught) {
                if (iAttempt == 0 && iv_pclErrorInfo != nullptr) iv_pclErrorInfo->setFromException(clCaught);
            } catch (...) {
                if (iAttempt == 0 && iv_pclErrorInfo != nullptr)
                    iv_pclErrorInfo->storeUnexpectedError(DUV_HERE);
            }
        }
    }
    try {
        DuvClDocNameMapping& rclMapping = *iv_rclIndex.getDocNameMapping();
        if (rclMapping.isWorkFilesReady() || rclMapping.isMerging()) rclMapping.rollbackUpdate();
    } catch (...) {
        // The mapping's own destructor removes what is left.
    }
    duvDelete(iv_pclTlDocument);
}

void DuvClIndexUpdate::checkMemoryPool() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    if (iv_clPool.getCapacityForFirstBlock() == 0) {
        const DuvClIndexConfig& config = *iv_rclIndex.getConfig();
        DuvClException clException(DuvEnReasonCode_Out_of_memory, nullptr);
        clException.addMessage(MSG_MEMORY_POOL) << ": (" << config.getMemoryPoolUpdateInitialSize() << "-"
                                                << config.getMemoryPoolUpdateGrowthSize() << ")";
        DUV_THROW(clException);
    }
    iv_pclTlDocument->createTextAnalysis(iv_clPool);
}

// ------------------------------------------------------------ document steps

void DuvClIndexUpdate::prepareDocumentStep() {
    if (iv_fRollbackRequired)
        refuse(DuvEnReasonCode_Index_rollback_required, DuvEnErrorAction_Rollback, DUV_HERE);
    // After process no step is taken, also when no engine update is open:
    // a batch begun there could be committed unprocessed.
    if (iv_fProcessed) refuse(DuvEnReasonCode_Invalid_calling_sequence, DuvEnErrorAction_Rollback, DUV_HERE);
    if (iv_fEngineUpdateOpen) return;
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    // A commit of an earlier batch that left its marker (a step after the
    // engine's commit failed) is finished before this batch touches the maps.
    iv_rclIndex.prepareDocMapFiles();
    const DuvClIndexStopwords& stopwords = *iv_rclIndex.getStopwords();
    iv_pclKernel->beginUpdate(iv_clPool, iv_pclErrorInfo, stopwords.isPresent(),
                              stopwords.getFileName().getAsCString());
    iv_fEngineUpdateOpen = true;
    iv_pclFileManager->beginUpdateAll();
    iv_rclIndex.getDocNameMapping()->setNumberFloor(
        static_cast<DuvTyDocumentNumber>(iv_pclKernel->getCurrentMaxDocument()));
}

DuvTyDocumentNumber DuvClIndexUpdate::numberFirstStep(DuvClDocumentId& clId) {
    const DuvStDocumentId& stName = clId.getIdentifier();
    if (!clId.isMapNames() || stName.usLength == 0) return clId.obtainNumber();
    DuvTyDocumentNumber tyOld = 0, tyNew = 0;
    iv_rclIndex.getDocNameMapping()->replaceDocument(stName, tyOld, tyNew);
    clId.storeNewNumber(tyNew);
    iv_tyCurrentDocument = tyNew;
    if (tyOld != 0) iv_pclKernel->deleteDocument(tyOld);
    return tyNew;
}

void DuvClIndexUpdate::checkCurrentDocument(DuvClDocumentId& clId) {
    if (!iv_fDocumentOpen) {
        iv_tyCurrentDocument = numberFirstStep(clId);
        return;
    }
    if (clId.obtainNumber() != iv_tyCurrentDocument)
        refuse(DuvEnReasonCode_Invalid_calling_sequence, DuvEnErrorAction_Rollback, DUV_HERE);
}

void DuvClIndexUpdate::updateDocument(DuvClDocumentId& clId, DuvEnDocumentFormat enFormat,
                                      const char* pszModelName, const char* pchBuffer, uint64_t ullLength,
                                      DuvTyCCSID usCcsid, const ZolClLanguage& language) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    const DuvClIndexConfig& config = *iv_rclIndex.getConfig();
    const DuvStFilterSetting stFilter = enFormat == DuvEnDocumentFormat_Inso
                                            ? DuvStFilterSetting(config.getFormatConverterLocation(),
                                                                 config.getFormatConverterFallbackFormat())
                                            : DuvStFilterSetting();
    DuvClParser* pclParser = nullptr;
    if (!iv_clParserHolder.obtainParser(iv_pclErrorInfo, enFormat, stFilter, iv_pclDocumentModels, pclParser))
        refuse(DuvEnReasonCode_Document_format_not_supported, DuvEnErrorAction_ReProcessDocument, DUV_HERE);
    if (usCcsid == 0 && ullLength > 0) pclParser->detectEncoding(pchBuffer, ullLength, usCcsid);
    const ZolClCCSID ccsid(static_cast<ZolClCCSID::ZolEnCCSID>(usCcsid));
    iv_pclTlDocument->setParagraphRecognition(
        recognizesParagraphs(enFormat) && config.getSeparateParagraphs() ? 1 : 0);
    if (ullLength > 0) {
        if (enFormat == DuvEnDocumentFormat_Inso)
            iv_clInputScanner.setInputRange(pchBuffer, ullLength);
        else
            iv_clInputScanner.convertToUtf16(pchBuffer, ullLength, ccsid);
    }
    prepareDocumentStep();
    checkCurrentDocument(clId);
    iv_pclTlDocument->beginDocument(clId, ccsid, language);
    if (ullLength > 0) {
        pclParser->startDocument(DuvEnParseMode_Index, iv_pclTlDocument, nullptr, nullptr, pszModelName);
        pclParser->parseDocument(iv_clInputScanner);
        pclParser->endDocument();
    }
    iv_pclTlDocument->endDocument();
    iv_fDocumentOpen = false;
    iv_tyCurrentDocument = 0;
}

void DuvClIndexUpdate::removeDocument(DuvClDocumentId& clId) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    if (iv_fDocumentOpen)
        refuse(DuvEnReasonCode_Invalid_calling_sequence, DuvEnErrorAction_Rollback, DUV_HERE);
    // The state first: a refused removal leaves the maps untouched.
    prepareDocumentStep();
    DuvTyDocumentNumber tyNumber = 0;
    if (clId.isMapNames()) {
        tyNumber = iv_rclIndex.getDocNameMapping()->removeDocument(clId.getIdentifier());
        clId.empty();
    } else {
        tyNumber = clId.obtainNumber();
    }
    iv_tyCurrentDocument = tyNumber;
    iv_pclKernel->deleteDocument(tyNumber);
    iv_tyCurrentDocument = 0;
}

void DuvClIndexUpdate::resetDocumentState() {
    if (iv_tyCurrentDocument != 0 && iv_pclErrorInfo != nullptr &&
        iv_pclErrorInfo->getReturnCode() >= DuvEnReturnCode_Error &&
        iv_pclErrorInfo->getAction() < DuvEnErrorAction_Rollback) {
        iv_pclErrorInfo->setCodes(iv_pclErrorInfo->getReturnCode(), iv_pclErrorInfo->getReasonCode(),
                                  DuvEnErrorAction_Rollback);
        iv_fRollbackRequired = true;
    }
    iv_clInputScanner.reset();
    iv_pclKernel->resetDocument();
    iv_fDocumentOpen = false;
    iv_tyCurrentDocument = 0;
    iv_pclTlDocument->reset();
    iv_clPool.deleteAll();
}

// ------------------------------------------------------------ attributes

void DuvClIndexUpdate::openAttributeDocument(DuvClDocumentId& clId) {
    prepareDocumentStep();
    const DuvTyDocumentNumber tyNumber = iv_fDocumentOpen ? clId.obtainNumber() : numberFirstStep(clId);
    iv_pclKernel->openDocument(tyNumber, clId.isNewDocument());
    iv_tyCurrentDocument = tyNumber;
}

void DuvClIndexUpdate::appendAttribute(const char* pszName, DuvEnAttributeType enType, uint8_t chType,
                                       double dValue, const char* pchText, uint16_t usTextLength) {
    uint16_t usNumber = 0;
    bool fAdded = false;
    iv_rclIndex.getAttributeNameMaps()->obtainOrAddNumber(pszName, enType, usNumber, fAdded);
    HvkItemValue stItem;
    memset(&stItem, 0, sizeof stItem);
    stItem.item_number = static_cast<int16_t>(usNumber);
    stItem.item_type = chType;
    stItem.char_ptr = pchText;
    stItem.char_len = static_cast<int16_t>(usTextLength);
    stItem.num_value = dValue;
    iv_pclKernel->appendItem(stItem);
    iv_fDocumentOpen = true;
}

void DuvClIndexUpdate::setDateAttribute(DuvClDocumentId& clId, const char* pszName, uint16_t usDay,
                                        uint16_t usMonth, uint16_t usYear) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    openAttributeDocument(clId);
    const double dDate = static_cast<double>(usDay) + 100.0 * usMonth + 10000.0 * usYear;
    appendAttribute(pszName, DuvEnAttributeType_Date, 'N', dDate, nullptr, 0);
}

void DuvClIndexUpdate::setNumberAttribute(DuvClDocumentId& clId, const char* pszName, double dValue) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    openAttributeDocument(clId);
    appendAttribute(pszName, DuvEnAttributeType_Number, 'N', dValue, nullptr, 0);
}

void DuvClIndexUpdate::setStringAttribute(DuvClDocumentId& clId, const char* pszName, const char* pchValue,
                                          uint64_t ullLength, DuvTyCCSID usCcsid) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    openAttributeDocument(clId);
    ZolClCodePage2UTF8Converter& rclConverter = *iv_pclKernel->getConverter();
    const ZolClCCSID ccsid(static_cast<ZolClCCSID::ZolEnCCSID>(usCcsid));
    if (rclConverter.getSourceCCSID().getNumber() != ccsid.getNumber())
        rclConverter.initNewCodePage2Unicode(ccsid);
    duvThrowOnZolError(s_szConverterOrigin, rclConverter.getError());
    const uint64_t ullRoom = rclConverter.getMaximumSizeForSize(ullLength);
    char* pchUtf8 = static_cast<char*>(iv_clPool.allocate(ullRoom != 0 ? ullRoom : 1));
    uint64_t ullBytes = 0;
    if (ullLength > 0) {
        ullBytes = rclConverter.convertBytes(pchUtf8, ullRoom, static_cast<const void*>(pchValue), ullLength);
        duvThrowOnZolError(s_szConverterOrigin, rclConverter.getError());
    }
    const uint64_t ullKept = utf8Prefix(pchUtf8, ullBytes, STRING_ATTRIBUTE_MAX);
    if (ullKept < ullBytes && iv_pclErrorInfo != nullptr) {
        iv_pclErrorInfo->setContext(nullptr);
        iv_pclErrorInfo->addMessage(MSG_ATTRIBUTE_NAME) << ": " << pszName;
        std::string value(pchUtf8, ullKept);
        iv_pclErrorInfo->addMessage(MSG_VALUE) << ": " << value.c_str();
        iv_pclErrorInfo->setError(DUV_HERE, DuvEnReasonCode_Attribute_truncated, DuvEnReturnCode_Warning,
                                  DuvEnErrorAction_Inform);
    }
    appendAttribute(pszName, DuvEnAttributeType_String, 'C', 0.0, pchUtf8, static_cast<uint16_t>(ullKept));
}

// ------------------------------------------------------------ process, commit, rollback

void DuvClIndexUpdate::process() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    if (iv_fRollbackRequired)
        refuse(DuvEnReasonCode_Index_rollback_required, DuvEnErrorAction_Rollback, DUV_HERE);
    if (iv_fProcessed || iv_fDocumentOpen)
        refuse(DuvEnReasonCode_Invalid_calling_sequence, DuvEnErrorAction_Rollback, DUV_HERE);
    if (iv_fEngineUpdateOpen) {
        iv_pclKernel->finishDocuments();
        iv_pclFileManager->processUpdateAll();
    }
    iv_fProcessed = true;
}

void DuvClIndexUpdate::commit() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    if (iv_fRollbackRequired)
        refuse(DuvEnReasonCode_Index_rollback_required, DuvEnErrorAction_Rollback, DUV_HERE);
    if (!iv_fProcessed) refuse(DuvEnReasonCode_Invalid_calling_sequence, DuvEnErrorAction_Rollback, DUV_HERE);
    if (iv_fEngineUpdateOpen) {
        const auto closeRun = [this] {
            iv_fEngineUpdateOpen = false;
            iv_fProcessed = false;
        };
        DuvStMarkedCommitSteps steps;
        steps.commitComponents = [this] { iv_pclFileManager->commitUpdateAll(); };
        steps.commitEngine = [this] { iv_pclKernel->commitUpdate(); };
        steps.engineFailed = closeRun;
        // A failure before the engine took the commit leaves its run open:
        // its work area goes too.
        steps.engineFailureUndone = [this] {
            if (iv_pclKernel->isUpdateOpen()) iv_pclKernel->rollbackUpdate();
        };
        steps.engineCommitted = closeRun;
        duvCommitUnderMarker(iv_rclIndex.getIdentity(), *iv_rclIndex.getDocNameMapping(), steps);
    }
    iv_fEngineUpdateOpen = false;
    iv_fProcessed = false;
}

void DuvClIndexUpdate::rollback() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    if (iv_fDocumentOpen) iv_pclKernel->resetDocument();
    if (iv_fEngineUpdateOpen) {
        // Without a run (the engine released it after a failure) only the
        // components roll back.
        iv_pclKernel->rollbackUpdate();
        iv_pclFileManager->rollbackUpdateAll();
    }
    iv_tyCurrentDocument = 0;
    iv_fDocumentOpen = false;
    iv_fEngineUpdateOpen = false;
    iv_fProcessed = false;
    iv_fRollbackRequired = false;
}
