#define DUV_SOURCE "duv_tl/duv_tldocument"

#include "duv_tldocument.h"

#include <string.h>

#include "duv_context.h"
#include "duv_docid.h"
#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_index.h"
#include "duv_kernel_interface.h"
#include "duv_memory.h"
#include "duv_msgtab.h"
#include "duv_namemap.h"
#include "duv_origin.h"
#include "duv_ta_update_abase.h"
#include "duv_trace.h"

void DuvClFieldStack::push(uint32_t ulStartPosition, DuvTyFieldNumber usFieldNumber, uint8_t fExclude) {
    if (iv_usCount >= CAPACITY) {
        DuvClException clException(DuvEnReasonCode_Stackoverflow, nullptr);
        duvThrow(clException, DUV_AT(94));
    }
    Entry& entry = iv_astEntries[iv_usCount];
    entry.ulStartPosition = ulStartPosition;
    entry.usFieldNumber = usFieldNumber;
    entry.fExclude = fExclude;
    entry.fNested = fExclude;
    if (fExclude == 0) {
        for (uint16_t i = iv_usCount; i-- > 0;) {
            if (iv_astEntries[i].usFieldNumber == usFieldNumber && iv_astEntries[i].fExclude == 0) {
                entry.fNested = 1;
                break;
            }
        }
    }
    ++iv_usCount;
}

DuvClTlDocument::DuvClTlDocument(DuvClIndex& index)
    : iv_pclTextAnalysis(nullptr),
      iv_rclIndex(index),
      iv_pclCurrentDocument(nullptr),
      iv_clCcsid(static_cast<ZolClCCSID::ZolEnCCSID>(0)),
      iv_clLanguage(0u),
      iv_pclFieldNameMap(index.getFieldNameMap()),
      iv_pclAttributeNameMaps(index.getAttributeNameMaps()),
      iv_clNumberAttribute(index, &iv_clLanguage, 0),
      iv_clDateAttribute(index, &iv_clLanguage, 0),
      iv_clStringAttribute(index, &iv_clLanguage, 0),
      iv_pclOpenAttribute(nullptr),
      iv_fParagraphRecognition(0),
      iv_fExclude(0) {
    iv_aAttributeText[0] = 0;
}

DuvClTlDocument::~DuvClTlDocument() { duvDeleteTextAnalysis(iv_pclTextAnalysis); }

void DuvClTlDocument::createTextAnalysis(ZolClMemoryPool& pool) {
    DuvClFunctionTrace clTrace(DUV_AT(148), ZOL_TRACE_DETAIL_LOW, DUV_COMP_UPDATE);
    duvCreateTextAnalysis(&iv_pclTextAnalysis, &pool, iv_rclIndex.getConfig(),
                          iv_rclIndex.getKernelInterface());
}

void DuvClTlDocument::setParagraphRecognition(uint8_t fRecognize) {
    DuvClFunctionTrace clTrace(DUV_AT(177), ZOL_TRACE_DETAIL_MED, DUV_COMP_UPDATE);
    clTrace.flag("paragraph recognition flag", fRecognize);
    iv_fParagraphRecognition = fRecognize;
}

void DuvClTlDocument::beginDocument(DuvClDocumentId& clId, const ZolClCCSID& ccsid,
                                    const ZolClLanguage& language) {
    DuvClFunctionTrace clTrace(DUV_AT(187), ZOL_TRACE_DETAIL_LOW, DUV_COMP_UPDATE);
    if (clTrace.isOn()) {
        // Tracing must not change what happens: no name is looked up.
        const DuvStDocumentId& stName = clId.getIdentifier();
        if (stName.usLength != 0)
            clTrace.bytes("Document name", stName.pbName, stName.usLength);
        else
            clTrace.w64("Document number", clId.getNumber());
        clTrace.i32("Document ccsid", static_cast<int32_t>(ccsid.getNumber()));
        clTrace.string("Document language", ZolClLanguage::getLanguageCode(language.getLanguage()));
    }
    iv_pclCurrentDocument = &clId;
    iv_clLanguage = language;
    iv_clCcsid = ccsid;
    iv_pclOpenAttribute = nullptr;
    iv_pclTextAnalysis->setLanguage(language);
    iv_pclTextAnalysis->startDocument(clId, ccsid);
    const DuvTyDocumentNumber tyNumber = clId.obtainNumber();
    iv_rclIndex.getKernelInterface()->openDocument(tyNumber, clId.isNewDocument());
}

void DuvClTlDocument::closeInnermostField() {
    DuvClFunctionTrace clTrace(DUV_AT(361), ZOL_TRACE_DETAIL_LOW, DUV_COMP_UPDATE);
    if (!iv_clFieldStack.isEmpty()) {
        const DuvClFieldStack::Entry entry = iv_clFieldStack.pop();
        if (!entry.fNested) {
            iv_pclTextAnalysis->getBuffer().flush();
            DuvClKernelInterface& kernel = *iv_rclIndex.getKernelInterface();
            const uint32_t ulEnd = static_cast<uint32_t>(kernel.currentTextPosition());
            if (ulEnd != entry.ulStartPosition)
                kernel.getBoundaryInfo().addField(*kernel.getPool(), entry.usFieldNumber,
                                                  entry.ulStartPosition, ulEnd);
        }
    }
    iv_fExclude = iv_clFieldStack.isEmpty() ? 0 : iv_clFieldStack.top().fExclude;
}

void DuvClTlDocument::endDocument() {
    DuvClFunctionTrace clTrace(DUV_AT(220), ZOL_TRACE_DETAIL_LOW, DUV_COMP_UPDATE);
    if (iv_pclOpenAttribute != nullptr) endAttribute();
    while (!iv_clFieldStack.isEmpty()) closeInnermostField();
    iv_pclCurrentDocument = nullptr;
    iv_pclTextAnalysis->endDocument();
    DuvClErrorInfo& info = *iv_rclIndex.getContext()->getErrorInfo();
    if (iv_pclTextAnalysis->getProcessedUnits() == 0 && info.getReturnCode() < DuvEnReturnCode_Warning)
        info.setError(DUV_AT(246), DuvEnReasonCode_Empty_document, DuvEnReturnCode_Warning,
                      DuvEnErrorAction_Inform);
    iv_rclIndex.getKernelInterface()->processDocument(iv_fParagraphRecognition != 0);
}

void DuvClTlDocument::reset() {
    DuvClFunctionTrace clTrace(DUV_AT(259), ZOL_TRACE_DETAIL_LOW, DUV_COMP_UPDATE);
    iv_pclOpenAttribute = nullptr;
    iv_clFieldStack.reset();
    iv_fExclude = 0;
    iv_pclCurrentDocument = nullptr;
}

void DuvClTlDocument::addText(const DuvTyUTF16Unit* pText, uint64_t ullLength) {
    if (iv_pclOpenAttribute != nullptr) {
        iv_pclOpenAttribute->appendText(pText, ullLength);
        if (iv_pclOpenAttribute->isDoNotTextIndex()) return;
    }
    if (iv_fExclude) return;
    iv_pclTextAnalysis->addProcessedUnits(iv_pclTextAnalysis->getBuffer().append(pText, ullLength));
}

void DuvClTlDocument::flushText() {
    DuvClFunctionTrace clTrace(DUV_AT(306), ZOL_TRACE_DETAIL_MED, DUV_COMP_UPDATE);
    iv_pclTextAnalysis->addProcessedUnits(iv_pclTextAnalysis->getBuffer().appendSeparator());
}

void DuvClTlDocument::setSegment(uint16_t usSegmentIndicator) {
    DuvClFunctionTrace clTrace(DUV_AT(313), ZOL_TRACE_DETAIL_LOW, DUV_COMP_UPDATE);
    clTrace.w16("segment indicator", usSegmentIndicator);
    iv_pclTextAnalysis->getBuffer().flush();
    DuvClKernelInterface& kernel = *iv_rclIndex.getKernelInterface();
    kernel.getBoundaryInfo().addSegment(*kernel.getPool(), usSegmentIndicator,
                                        static_cast<uint32_t>(kernel.currentTextPosition()));
}

void DuvClTlDocument::startField(const char* pszFieldName, uint8_t fExclude) {
    DuvClFunctionTrace clTrace(DUV_AT(327), ZOL_TRACE_DETAIL_LOW, DUV_COMP_UPDATE);
    clTrace.string("field name", pszFieldName);
    clTrace.flag("exclude flag", fExclude);
    DuvTyFieldNumber usNumber = 0;
    bool fAdded = false;
    iv_pclFieldNameMap->obtainOrAddNumber(pszFieldName, usNumber, fAdded);
    iv_pclTextAnalysis->getBuffer().flush();
    const uint64_t ullStart = iv_rclIndex.getKernelInterface()->currentTextPosition();
    iv_clFieldStack.push(static_cast<uint32_t>(ullStart), usNumber, fExclude);
    iv_fExclude = iv_clFieldStack.top().fExclude;
}

void DuvClTlDocument::endField() { closeInnermostField(); }

void DuvClTlDocument::startAttribute(const char* pszAttributeName, int32_t lAttributeType,
                                     uint8_t fDoNotIndex) {
    DuvClFunctionTrace clTrace(DUV_AT(410), ZOL_TRACE_DETAIL_LOW, DUV_COMP_UPDATE);
    clTrace.string("attribute name", pszAttributeName);
    clTrace.i32("attribute type", lAttributeType);
    clTrace.flag("do-not-text-index flag", fDoNotIndex);
    DuvClAttribute* pclAttribute;
    switch (lAttributeType) {
        case DuvEnAttributeType_String:
            pclAttribute = &iv_clStringAttribute;
            break;
        case DuvEnAttributeType_Number:
            pclAttribute = &iv_clNumberAttribute;
            break;
        case DuvEnAttributeType_Date:
            pclAttribute = &iv_clDateAttribute;
            break;
        default: {
            DuvClException clException(DuvEnReasonCode_Invalid_argument, nullptr);
            clException.addMessage(DUV_MSG_CONTEXT) << ": attribute type " << lAttributeType;
            DUV_THROW(clException);
        }
    }
    uint16_t usNumber = 0;
    bool fAdded = false;
    iv_pclAttributeNameMaps->obtainOrAddNumber(
        pszAttributeName, static_cast<DuvEnAttributeType>(lAttributeType), usNumber, fAdded);
    iv_pclOpenAttribute = pclAttribute;
    pclAttribute->begin(pszAttributeName, usNumber, iv_clLanguage, fDoNotIndex, iv_aAttributeText);
}

void DuvClTlDocument::endAttribute() {
    DuvClFunctionTrace clTrace(DUV_AT(460), ZOL_TRACE_DETAIL_LOW, DUV_COMP_UPDATE);
    if (iv_pclOpenAttribute == nullptr) return;
    DuvClAttribute* pclAttribute = iv_pclOpenAttribute;
    iv_pclOpenAttribute = nullptr;
    pclAttribute->end();
}
