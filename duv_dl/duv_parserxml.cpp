#define DUV_SOURCE "duv_dl/duv_parserxml"
#include "duv_parserxml.h"

#include <string.h>

#include "duv_docinputscanner.h"
#include "duv_documentmodels.h"
#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_memory.h"
#include "duv_xmlerror.h"
#include "duv_xmlmodel.h"

namespace {

const uint32_t s_ulMsgContext = 1;
const uint64_t s_ullInitialBufferSize = 1024;
/* The declaration fed ahead of a document without one, in host order. */
const char16_t s_achDeclaration[] = u"<?xml version=\"1.0\"?> ";
static_assert(sizeof(s_achDeclaration) / sizeof(char16_t) - 1 == DuvClParserXml::DECLARATION_LENGTH);

struct DuvStEncodingName {
    const char* pszName;
    DuvTyCCSID usCcsid;
};

const DuvStEncodingName s_astEncodingNames[] = {
    {"ibm-737", 737},    {"737", 737},        {"ibm-813", 813},    {"iso-8859-7", 813},  {"Latin-1", 819},
    {"ibm-819", 819},    {"819", 819},        {"iso-8859-1", 819}, {"ibm-850", 850},     {"850", 850},
    {"ibm-874", 874},    {"874", 874},        {"ibm-912", 912},    {"912", 912},         {"iso-8859-2", 912},
    {"iso-8859-5", 915}, {"ibm-915", 915},    {"915", 915},        {"iso-8859-8i", 916}, {"ibm-916", 916},
    {"916", 916},        {"iso-8859-9", 920}, {"ibm-920", 920},    {"920", 920},         {"ibm-921", 921},
    {"921", 921},        {"ibm-922", 922},    {"922", 922},        {"ibm-1046", 1046},   {"1046", 1046},
    {"ibm-1089", 1089},  {"1089", 1089},      {"ibm-1124", 1124},  {"1124", 1124},       {"ibm-1163", 1163},
    {"1163", 1163},      {"ibm-1208", 1208},  {"1208", 1208},      {"utf8", 1208},       {"utf-8", 1208},
    {"utf_8", 1208},     {"UTF_8", 1208},     {"UTF-8", 1208},     {"UTF8", 1208},       {"ibm-1250", 1250},
    {"1250", 1250},      {"ibm-1251", 1251},  {"1251", 1251},      {"ibm-1252", 1252},   {"1252", 1252},
    {"ibm-1253", 1253},  {"1253", 1253},      {"ibm-1254", 1254},  {"1254", 1254},       {"ibm-1255", 1255},
    {"1255", 1255},      {"ibm-1256", 1256},  {"1256", 1256},      {"ibm-1258", 1258},   {"1258", 1258},
};
static_assert(sizeof(s_astEncodingNames) / sizeof(s_astEncodingNames[0]) == 60);

bool isBlank(DuvTyUTF16Unit c) { return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20; }

bool beginsWithDeclaration(const DuvTyUTF16Unit* pText, size_t ulLength) {
    size_t i = 0;
    while (i < ulLength && isBlank(pText[i])) ++i;
    static const char s_achStart[] = "<?xml";
    if (ulLength - i < 5) return false;
    for (size_t k = 0; k < 5; ++k)
        if (pText[i + k] != static_cast<DuvTyUTF16Unit>(s_achStart[k])) return false;
    return true;
}

/* Pops the handler's local node whichever way the handler leaves. */
class DuvClLocalNodeGuard {
public:
    DuvClLocalNodeGuard(DuvClXPathNodeStack& stack, DuvClXPathNode& node) : iv_rStack(stack) {
        stack.push(&node);
    }
    ~DuvClLocalNodeGuard() { iv_rStack.pop(); }
    DuvClLocalNodeGuard(const DuvClLocalNodeGuard&) = delete;
    DuvClLocalNodeGuard& operator=(const DuvClLocalNodeGuard&) = delete;

private:
    DuvClXPathNodeStack& iv_rStack;
};

}  // namespace

DuvClParserXml::DuvClParserXml(DuvClErrorInfo* pErrorInfo, DuvClDocumentModels* pDocumentModels)
    : DuvClParser(pErrorInfo, pDocumentModels),
      iv_pclModel(nullptr),
      iv_pclExpatParser(nullptr),
      iv_pBuffer(nullptr),
      iv_uBufferSize(0),
      iv_clConverter(ZolClCCSID(static_cast<ZolClCCSID::ZolEnCCSID>(1208))),
      iv_bAttributeOpen(false) {}

DuvClParserXml::~DuvClParserXml() {
    cleanUp();
    if (iv_pBuffer != nullptr) ZolClMemoryManager::free(iv_pBuffer);
}

void DuvClParserXml::startDocument(DuvEnParseMode enMode, DuvClTlDocumentSink* pTlDocument,
                                   DuvClTextCollectorSink* pTextCollector,
                                   DuvClOffsetMapperXmlSink* pOffsetMapper, const char* pszModelName) {
    if (iv_pBuffer == nullptr) {
        iv_pBuffer = static_cast<char*>(duvAllocate(s_ullInitialBufferSize));
        iv_uBufferSize = s_ullInitialBufferSize;
    }
    DuvClParser::startDocument(enMode, pTlDocument, pTextCollector, pOffsetMapper, pszModelName);
    iv_pclModel = nullptr;
    if (iv_pclDocumentModels != nullptr)
        iv_pclModel = static_cast<DuvClXmlModel*>(
            iv_pclDocumentModels->getModel(pszModelName, DuvEnDocumentFormat_Xml));
}

void DuvClParserXml::endDocument() {
    iv_pclModel = nullptr;
    DuvClParser::endDocument();
}

void DuvClParserXml::cleanUp() {
    while (DuvClXPathNode* pNode = iv_clNodeStack.pop()) {
        if (pNode->iv_enType == DuvEnXPathNodeType_Element || pNode->iv_enType == DuvEnXPathNodeType_Root)
            duvDelete(pNode);
    }
    iv_bAttributeOpen = false;
    if (iv_pclExpatParser != nullptr) XML_ParserFree(iv_pclExpatParser);
    iv_pclExpatParser = nullptr;
}

void DuvClParserXml::keepException() {
    iv_pPendingException = std::current_exception();
    XML_StopParser(iv_pclExpatParser, XML_FALSE);
}

/* False when expat failed or a handler stopped it; an expat error is
 * recorded as a warning with the feed's origin (the declaration, a piece,
 * the final call). */
bool DuvClParserXml::feed(const char* pchData, int iLength, bool bFinal, const char* pszOrigin) {
    if (XML_Parse(iv_pclExpatParser, pchData, iLength, bFinal ? XML_TRUE : XML_FALSE) != XML_STATUS_ERROR)
        return true;
    if (iv_pPendingException) return false;
    const enum XML_Error enError = XML_GetErrorCode(iv_pclExpatParser);
    iv_pclErrorData->addMessage(s_ulMsgContext) << ": (" << XML_GetCurrentLineNumber(iv_pclExpatParser) << ","
                                                << XML_GetCurrentColumnNumber(iv_pclExpatParser) << ")";
    iv_pclErrorData->setError(pszOrigin, duvXmlErrorToReason(enError), DuvEnReturnCode_Warning,
                              DuvEnErrorAction_ReProcessDocument);
    return false;
}

void DuvClParserXml::parseDocument(DuvClDocInputScanner& scanner) {
    iv_pPendingException = nullptr;
    try {
        iv_clNodeStack.push(duvNew<DuvClXPathNode>(DuvEnXPathNodeType_Root));
        iv_pclExpatParser = XML_ParserCreate_MM("UTF-16", &duvXmlMemorySuite(), nullptr);
        if (iv_pclExpatParser == nullptr) {
            cleanUp();
            DuvClException clException(DuvEnReturnCode_Error, DuvEnReasonCode_Xmlparser_can_not_create_expat,
                                       DuvEnErrorAction_Rollback, nullptr);
            DUV_THROW(clException);
        }
        XML_SetUserData(iv_pclExpatParser, this);
        XML_SetElementHandler(iv_pclExpatParser, onStartElement, onEndElement);
        XML_SetCharacterDataHandler(iv_pclExpatParser, onCharacterData);
        XML_SetProcessingInstructionHandler(iv_pclExpatParser, onProcessingInstruction);
        XML_SetCommentHandler(iv_pclExpatParser, onComment);

        size_t ulLength = 0;
        const DuvTyUTF16Unit* pText = scanner.obtainText(ulLength);
        bool bGoing = true;
        if (pText == nullptr || !beginsWithDeclaration(pText, ulLength)) {
            bGoing = feed(reinterpret_cast<const char*>(s_achDeclaration), 2 * DECLARATION_LENGTH, false,
                          DUV_HERE);
            if (iv_enMode == DuvEnParseMode_MapOffsets)
                iv_pclOffsetMapper->setDeclarationLength(DECLARATION_LENGTH);
        }
        while (bGoing && pText != nullptr) {
            const uint64_t ullBytes = 2 * static_cast<uint64_t>(ulLength);
            if (iv_enMode == DuvEnParseMode_MapOffsets) iv_pclOffsetMapper->setText(pText, ullBytes);
            /* expat takes an int length: a larger piece goes in parts of
             * an even byte count. */
            const char* pchBytes = reinterpret_cast<const char*>(pText);
            uint64_t ullLeft = ullBytes;
            while (bGoing && ullLeft > 0) {
                const uint64_t ullPart = ullLeft < 0x40000000u ? ullLeft : 0x40000000u;
                bGoing = feed(pchBytes, static_cast<int>(ullPart), false, DUV_HERE);
                pchBytes += ullPart;
                ullLeft -= ullPart;
            }
            if (bGoing) pText = scanner.obtainText(ulLength);
        }
        if (bGoing) feed(nullptr, 0, true, DUV_HERE);
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
    if (iv_pPendingException) {
        std::exception_ptr pException = iv_pPendingException;
        iv_pPendingException = nullptr;
        try {
            std::rethrow_exception(pException);
        } catch (const DuvClInternalExceptionForStopOfParsing&) {
        }
    }
}

void DuvClParserXml::separateText() {
    switch (iv_enMode) {
        case DuvEnParseMode_Index:
            iv_pclTlDocument->flushText();
            break;
        case DuvEnParseMode_CollectText:
            iv_pclTextCollector->addBlank();
            break;
        case DuvEnParseMode_MapOffsets:
            iv_pclOffsetMapper->addBlank();
            break;
        default:
            break;
    }
}

size_t DuvClParserXml::convert(const char* pchText, size_t ulLength) {
    const uint64_t ullNeeded = iv_clConverter.getMaximumSizeForSize(ulLength);
    if (iv_uBufferSize < ullNeeded) {
        iv_pBuffer =
            static_cast<char*>(ZolClMemoryManager::realloc(iv_pBuffer, static_cast<size_t>(ullNeeded)));
        iv_uBufferSize = ullNeeded;
    }
    const char* pchSource = pchText;
    const uint64_t ullWritten = iv_clConverter.convertBytes(iv_pBuffer, iv_uBufferSize, pchSource, ulLength);
    duvThrowOnZolError(DUV_HERE, iv_clConverter.getError());
    return static_cast<size_t>(ullWritten);
}

/* Field of the innermost node: the model's item, or the path without a
 * model. bAllModes: the start-field call of every mode, else of mode 3
 * only; the node's field flag is set either way. */
void DuvClParserXml::startFieldOf(DuvClXPathNode& node, bool bAllModes) {
    const char* pszName = nullptr;
    uint8_t bExclude = 0;
    if (iv_pclModel != nullptr) {
        const DuvClXmlModelItem* pItem = iv_pclModel->findItem(iv_clNodeStack, true);
        if (pItem == nullptr) return;
        pszName = iv_pclModel->buildItemName(*pItem, iv_clNodeStack);
        bExclude = pItem->isExcluded() ? 1 : 0;
    } else {
        iv_clNodeStack.buildPath(iv_pBuffer, static_cast<size_t>(iv_uBufferSize));
        pszName = iv_pBuffer;
    }
    if (iv_enMode == DuvEnParseMode_Index)
        iv_pclTlDocument->startField(pszName, bExclude);
    else if (bAllModes && iv_enMode == DuvEnParseMode_CollectText)
        iv_pclTextCollector->startField(pszName, bExclude);
    else if (bAllModes && iv_enMode == DuvEnParseMode_MapOffsets)
        iv_pclOffsetMapper->startField(pszName, bExclude);
    node.iv_bField = 1;
}

void DuvClParserXml::startAttributeOf(DuvClXPathNode& node) {
    if (iv_pclModel == nullptr) return;
    const DuvClXmlModelItem* pItem = iv_pclModel->findItem(iv_clNodeStack, false);
    if (pItem == nullptr) return;
    if (iv_bAttributeOpen) {
        iv_pclErrorData->setError(DUV_HERE, DuvEnReasonCode_Docmodel_nested_attributes,
                                  DuvEnReturnCode_Warning, DuvEnErrorAction_Inform);
        return;
    }
    if (iv_enMode == DuvEnParseMode_Index)
        iv_pclTlDocument->startAttribute(iv_pclModel->buildItemName(*pItem, iv_clNodeStack),
                                         pItem->getItemType(), 0);
    node.iv_bAttribute = 1;
    iv_bAttributeOpen = true;
}

void DuvClParserXml::markupText(DuvClXPathNode& node, const char* pszText) {
    DuvClLocalNodeGuard clGuard(iv_clNodeStack, node);
    startFieldOf(node, false);
    startAttributeOf(node);
    separateText();
    const size_t ulBytes = convert(pszText, strlen(pszText));
    const auto* pText = reinterpret_cast<const DuvTyUTF16Unit*>(iv_pBuffer);
    if (iv_enMode == DuvEnParseMode_Index)
        iv_pclTlDocument->addText(pText, ulBytes / 2);
    else if (iv_enMode == DuvEnParseMode_CollectText)
        iv_pclTextCollector->addText(pText, ulBytes / 2);
    else if (iv_enMode == DuvEnParseMode_MapOffsets)
        iv_pclOffsetMapper->mapTagText(byteIndex(), byteCount(), pText, ulBytes);
    separateText();
    if (node.iv_bAttribute) {
        if (iv_enMode == DuvEnParseMode_Index) iv_pclTlDocument->endAttribute();
        iv_bAttributeOpen = false;
    }
    if (node.iv_bField && iv_enMode == DuvEnParseMode_Index) iv_pclTlDocument->endField();
}

void DuvClParserXml::startElement(const char* pszName, const char** ppszAttributes) {
    if (iv_enMode == DuvEnParseMode_MapOffsets)
        iv_pclOffsetMapper->mapStartTag(byteIndex(), byteCount(), pszName);
    DuvClXPathNode* pNode = duvNew<DuvClXPathNode>(DuvEnXPathNodeType_Element);
    try {
        pNode->setName(pszName);
    } catch (...) {
        duvDelete(pNode);
        throw;
    }
    iv_clNodeStack.push(pNode);
    startFieldOf(*pNode, true);
    separateText();
    startAttributeOf(*pNode);
    for (const char** pp = ppszAttributes; pp[0] != nullptr; pp += 2) {
        if (pp[1][0] == 0) continue;
        DuvClXPathNode clAttribute(DuvEnXPathNodeType_Attribute);
        clAttribute.setName(pp[0]);
        markupText(clAttribute, pp[1]);
    }
}

void DuvClParserXml::endElement(const char* pszName) {
    if (iv_enMode == DuvEnParseMode_MapOffsets)
        iv_pclOffsetMapper->mapEndTag(byteIndex(), byteCount(), pszName);
    DuvTyOwned<DuvClXPathNode> pNode(iv_clNodeStack.pop());
    if (pNode == nullptr) {
        separateText();
        return;
    }
    if (pNode->iv_bAttribute) {
        if (iv_enMode == DuvEnParseMode_Index) iv_pclTlDocument->endAttribute();
        iv_bAttributeOpen = false;
    }
    separateText();
    if (pNode->iv_bField) {
        if (iv_enMode == DuvEnParseMode_Index)
            iv_pclTlDocument->endField();
        else if (iv_enMode == DuvEnParseMode_CollectText)
            iv_pclTextCollector->endField();
        else if (iv_enMode == DuvEnParseMode_MapOffsets)
            iv_pclOffsetMapper->endField();
    }
}

void DuvClParserXml::characterData(const char* pchData, int iLength) {
    const size_t ulBytes = convert(pchData, static_cast<size_t>(iLength));
    const auto* pText = reinterpret_cast<const DuvTyUTF16Unit*>(iv_pBuffer);
    if (iv_enMode == DuvEnParseMode_Index)
        iv_pclTlDocument->addText(pText, ulBytes / 2);
    else if (iv_enMode == DuvEnParseMode_CollectText)
        iv_pclTextCollector->addText(pText, ulBytes / 2);
    else if (iv_enMode == DuvEnParseMode_MapOffsets) {
        iv_pclOffsetMapper->mapCharacterData(byteIndex(), byteCount(), pchData, iLength);
        iv_pclOffsetMapper->mapText(byteIndex(), byteCount(), pText, ulBytes);
    }
}

void DuvClParserXml::processingInstruction(const char* pszTarget, const char* pszData) {
    if (pszData == nullptr || pszData[0] == 0) return;
    if (iv_enMode == DuvEnParseMode_MapOffsets)
        iv_pclOffsetMapper->mapProcessingInstruction(byteIndex(), byteCount(), pszTarget, pszData);
    DuvClXPathNode clNode(DuvEnXPathNodeType_ProcessingInstruction);
    clNode.setName(pszTarget);
    markupText(clNode, pszData);
}

void DuvClParserXml::comment(const char* pszText) {
    if (pszText[0] == 0) return;
    if (iv_enMode == DuvEnParseMode_MapOffsets)
        iv_pclOffsetMapper->mapComment(byteIndex(), byteCount(), pszText);
    DuvClXPathNode clNode(DuvEnXPathNodeType_Comment);
    markupText(clNode, pszText);
}

/* The handlers: nothing runs once a handler has failed, and nothing
 * thrown leaves them. */
void XMLCALL DuvClParserXml::onStartElement(void* pv, const XML_Char* pszName,
                                            const XML_Char** ppszAttributes) {
    auto* p = static_cast<DuvClParserXml*>(pv);
    if (p->iv_pPendingException) return;
    try {
        p->startElement(pszName, ppszAttributes);
    } catch (...) {
        p->keepException();
    }
}

void XMLCALL DuvClParserXml::onEndElement(void* pv, const XML_Char* pszName) {
    auto* p = static_cast<DuvClParserXml*>(pv);
    if (p->iv_pPendingException) return;
    try {
        p->endElement(pszName);
    } catch (...) {
        p->keepException();
    }
}

void XMLCALL DuvClParserXml::onCharacterData(void* pv, const XML_Char* pchData, int iLength) {
    auto* p = static_cast<DuvClParserXml*>(pv);
    if (p->iv_pPendingException) return;
    try {
        p->characterData(pchData, iLength);
    } catch (...) {
        p->keepException();
    }
}

void XMLCALL DuvClParserXml::onProcessingInstruction(void* pv, const XML_Char* pszTarget,
                                                     const XML_Char* pszData) {
    auto* p = static_cast<DuvClParserXml*>(pv);
    if (p->iv_pPendingException) return;
    try {
        p->processingInstruction(pszTarget, pszData);
    } catch (...) {
        p->keepException();
    }
}

void XMLCALL DuvClParserXml::onComment(void* pv, const XML_Char* pszText) {
    auto* p = static_cast<DuvClParserXml*>(pv);
    if (p->iv_pPendingException) return;
    try {
        p->comment(pszText);
    } catch (...) {
        p->keepException();
    }
}

void DuvClParserXml::detectEncoding(const char* pchData, uint64_t ullLength, DuvTyCCSID& rusCcsid) {
    char achHead[DUV_DETECTION_HEAD_SIZE + 1];
    duvCopyDetectionHead(pchData, ullLength, achHead);
    rusCcsid = duvDetectEncodingBase(pchData, ullLength);
    const char* pszXml = strstr(achHead, "<?xml");
    if (pszXml == nullptr) return;
    const char* pszEncoding = strstr(pszXml + 5, "encoding");
    const char* pszClose = strchr(achHead, '>');
    if (pszEncoding == nullptr || pszClose == nullptr || pszEncoding >= pszClose) return;
    const char* pszQuote = strchr(pszEncoding + 8, '"');
    if (pszQuote == nullptr || pszQuote >= pszClose || pszQuote + 1 >= pszClose) return;
    const char* pszValue = pszQuote + 1;
    const char* pszEnd = strchr(pszValue, '"');
    if (pszEnd == nullptr) return;
    const size_t ulValue = static_cast<size_t>(pszEnd - pszValue);
    for (const DuvStEncodingName& stName : s_astEncodingNames) {
        if (strlen(stName.pszName) == ulValue && memcmp(stName.pszName, pszValue, ulValue) == 0) {
            rusCcsid = stName.usCcsid;
            return;
        }
    }
}
