// The document model base: items, the definition reader, the error context.
#define DUV_SOURCE "duv_dl/duv_documentmodel"

#include "duv_documentmodel.h"

#include <string.h>

#include "duv_exception.h"
#include "duv_memory.h"
#include "duv_trace.h"
#include "duv_xmlerror.h"
#include "zol_cpconv.h"

namespace {

// Turns an XML definition text into a model that owns an array of named items. parseDefinition
// clears the former state and feeds the text to the parser, which calls startElementHandler for
// each start tag; that hands the tag on to startElement. An exception raised there waits in
// iv_pPendingException until the parser has returned, and is then rethrown. A failed parse leaves
// the parser in place, so a later addErrorContext can still report line and column. The remaining
// helpers check tag and attribute words, fill the items and throw definition errors.
const uint16_t s_usFirstCapacity = 31;
const uint16_t s_usCapacityStep = 16;
// The largest capacity that can still take a step: 65519 + 16 = 65535, the maximum of uint16_t.
// Growth starts at 31 and adds 16 each time, so it lands on this value exactly, after 4093 steps.
const uint16_t s_usLastGrowableCapacity = 65519;
const ZolClCCSID::ZolEnCCSID s_enUtf8 = static_cast<ZolClCCSID::ZolEnCCSID>(1208);

// The XML parser's memory suite: the base library's memory, answering null
// instead of throwing, since no exception may run through the parser.
void* XMLCALL suiteMalloc(size_t ulSize) noexcept {
    try {
        return zolMalloc(ulSize);
    } catch (...) {
        return nullptr;
    }
}

void* XMLCALL suiteRealloc(void* pv, size_t ulSize) noexcept {
    if (pv == nullptr) return suiteMalloc(ulSize);
    try {
        return zolRealloc(pv, ulSize);
    } catch (...) {
        return nullptr;
    }
}

void XMLCALL suiteFree(void* pv) noexcept { zolFree(pv); }

// Definition words compare in ASCII whatever the process locale.
bool equalsIgnoringCase(const char* psz, const char* pszUpper) {
    // The loop is driven by pszUpper, which must already be in capitals. A shorter text stops at
    // its own terminator, which equals no letter: "ye" against "YES" fails on the third step.
    for (; *pszUpper != '\0'; ++psz, ++pszUpper) {
        const char ch = (*psz >= 'a' && *psz <= 'z') ? static_cast<char>(*psz - 'a' + 'A') : *psz;
        if (ch != *pszUpper) return false;
    }
    // The word is used up, so the text must end here too; "yesx" fails at this point.
    return *psz == '\0';
}

char* copyText(const char* psz) {
    const size_t ulSize = strlen(psz) + 1;
    char* pszCopy = static_cast<char*>(duvAllocate(ulSize));
    memcpy(pszCopy, psz, ulSize);
    return pszCopy;
}

}  // namespace

const XML_Memory_Handling_Suite& duvXmlMemorySuite() {
    // Built on the first call and kept until the process ends; the directory reader passes its
    // address straight to a parser.
    static const XML_Memory_Handling_Suite s_stSuite{&suiteMalloc, &suiteRealloc, &suiteFree};
    return s_stSuite;
}

// ---------------------------------------------------------------- items

DuvClModelItem::~DuvClModelItem() { ZolClMemoryManager::free(iv_pszName); }

void DuvClModelItem::setName(const char* pszName) {
    // The copy is made before the old name is freed, so a failed allocation leaves the item with
    // its former name, and passing in the item's own name also works.
    char* pszCopy = copyText(pszName);
    ZolClMemoryManager::free(iv_pszName);
    iv_pszName = pszCopy;
}

// ---------------------------------------------------------------- model

DuvClDocumentModel::DuvClDocumentModel(DuvClErrorData* pErrorData, DuvEnDocumentFormat enFormat)
    : iv_bInModel(false),
      iv_usModelIndex(0),
      iv_pErrorData(pErrorData),
      iv_enDocumentFormat(enFormat),
      iv_pszName(nullptr),
      iv_ppItems(nullptr),
      iv_pParser(nullptr),
      iv_stMemorySuite(duvXmlMemorySuite()),
      iv_usItemArrayCapacity(0),
      iv_usNumItems(0),
      iv_bLoaded(false),
      iv_bHasFailurePosition(false),
      iv_ulFailureLine(0),
      iv_ulFailureColumn(0) {}

DuvClDocumentModel::~DuvClDocumentModel() {
    releaseParser();
    releaseItems();
    ZolClMemoryManager::free(iv_pszName);
}

void DuvClDocumentModel::setName(const char* pszName) {
    char* pszCopy = copyText(pszName);
    ZolClMemoryManager::free(iv_pszName);
    iv_pszName = pszCopy;
}

void DuvClDocumentModel::releaseParser() {
    if (iv_pParser != nullptr) XML_ParserFree(iv_pParser);
    iv_pParser = nullptr;
    // The kept position belongs to the parser just freed. From here on addErrorContext reports the
    // model name without a position.
    iv_bHasFailurePosition = false;
}

void XMLCALL DuvClDocumentModel::startElementHandler(void* pvModel, const XML_Char* pszElement,
                                                     const XML_Char** ppszAttributes) {
    auto* pModel = static_cast<DuvClDocumentModel*>(pvModel);
    try {
        pModel->startElement(pszElement, ppszAttributes);
    } catch (...) {
        pModel->iv_pPendingException = std::current_exception();
        pModel->iv_bHasFailurePosition = true;
        pModel->iv_ulFailureLine = XML_GetCurrentLineNumber(pModel->iv_pParser);
        pModel->iv_ulFailureColumn = XML_GetCurrentColumnNumber(pModel->iv_pParser);
        // XML_FALSE makes the stop final: XML_Parse returns an error status, which ends the loop
        // in parseDefinition.
        XML_StopParser(pModel->iv_pParser, XML_FALSE);
    }
}

void DuvClDocumentModel::parseDefinition(const char* pchText, size_t ulLength) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_MED, DUV_COMP_MODEL);
    // Everything from an earlier parse goes first, so the same object can be parsed again.
    // iv_bLoaded stays false until the very end, and a failure on the way leaves the model marked
    // as not loaded.
    releaseParser();
    releaseItems();
    resetDefinition();
    iv_bLoaded = false;
    iv_pPendingException = nullptr;

    iv_pParser = XML_ParserCreate_MM("UTF-8", &iv_stMemorySuite, nullptr);
    if (iv_pParser == nullptr) {
        DuvClException clException(DuvEnReasonCode_Xmlparser_can_not_create_expat, nullptr);
        clTrace.disarm();
        DUV_THROW(clException);
    }
    XML_SetUserData(iv_pParser, this);
    // No end-tag handler is set, so the model sees a flat sequence of start tags and nesting is
    // not tracked here.
    XML_SetElementHandler(iv_pParser, &startElementHandler, nullptr);
    iv_bInModel = false;

    // The parser takes at most INT_MAX bytes a call; the last call is final.
    enum XML_Status enStatus = XML_STATUS_OK;
    const char* pch = pchText;
    size_t ulLeft = ulLength;
    // The body runs at least once, so an empty text still makes one final call and the parser
    // reports the missing root element. With 3000000000 bytes the pieces are 2147483647 and then
    // 852516353, the second one final.
    do {
        const int iPiece = ulLeft > INT32_MAX ? INT32_MAX : static_cast<int>(ulLeft);
        ulLeft -= static_cast<size_t>(iPiece);
        enStatus = XML_Parse(iv_pParser, pch, iPiece, ulLeft == 0 ? XML_TRUE : XML_FALSE);
        pch += iPiece;
    } while (enStatus == XML_STATUS_OK && ulLeft != 0);
    // This must come before the status check: a stop from the handler also yields an error status,
    // and the parser's own code would then hide the real cause.
    if (iv_pPendingException != nullptr) {
        std::exception_ptr pException = iv_pPendingException;
        iv_pPendingException = nullptr;
        clTrace.disarm();
        std::rethrow_exception(pException);
    }
    if (enStatus != XML_STATUS_OK) {
        // The parser is not released on this path or the one above, because addErrorContext reads
        // the position from it. The next parse or the destructor frees it.
        DuvClException clException(duvXmlErrorToReason(XML_GetErrorCode(iv_pParser)), nullptr);
        clTrace.disarm();
        DUV_THROW(clException);
    }
    releaseParser();
    // A definition whose completion check fails is not loaded.
    definitionComplete();
    iv_bLoaded = true;
}

void DuvClDocumentModel::addItem(DuvClModelItem* pItem) {
    if (iv_usNumItems >= iv_usItemArrayCapacity) {
        try {
            // Ownership of pItem passes to the model with the call, so it is deleted here when the
            // array cannot grow and the caller must not free it.
            growItemArray();
        } catch (...) {
            duvDelete(pItem);
            throw;
        }
    }
    iv_ppItems[iv_usNumItems++] = pItem;
}

void DuvClDocumentModel::growItemArray() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_MODEL);
    const uint16_t usOld = iv_usItemArrayCapacity;
    clTrace.w16("iv_usItemArrayCapacity (old)", usOld);
    if (usOld == 0) {
        iv_ppItems = static_cast<DuvClModelItem**>(duvAllocate(s_usFirstCapacity * sizeof(DuvClModelItem*)));
        iv_usItemArrayCapacity = s_usFirstCapacity;
    } else if (usOld > s_usLastGrowableCapacity) {
        // At 65535 items the count has no room left. All items are dropped before the throw, and
        // addItem then deletes the one it was given.
        releaseItems();
        DuvClException clException(DuvEnReasonCode_Docmodel_item_overflow, nullptr);
        clTrace.disarm();
        DUV_THROW(clException);
    } else {
        const uint16_t usNew = static_cast<uint16_t>(usOld + s_usCapacityStep);
        iv_ppItems = static_cast<DuvClModelItem**>(
            ZolClMemoryManager::realloc(iv_ppItems, usNew * sizeof(DuvClModelItem*)));
        iv_usItemArrayCapacity = usNew;
    }
    clTrace.w16("iv_usItemArrayCapacity (new)", iv_usItemArrayCapacity);
}

void DuvClDocumentModel::releaseItems() {
    // Only the slots below iv_usNumItems hold items. Clearing the pointer and both counters
    // afterwards makes a second call harmless and lets the next growth start at 31 again.
    for (uint16_t us = 0; us < iv_usNumItems; ++us) duvDelete(iv_ppItems[us]);
    ZolClMemoryManager::free(iv_ppItems);
    iv_ppItems = nullptr;
    iv_usNumItems = 0;
    iv_usItemArrayCapacity = 0;
}

void DuvClDocumentModel::addErrorContext(DuvClErrorData& errorData) const {
    errorData.addMessage(DUV_MSG_DOCUMENT_MODEL) << ": " << (iv_pszName != nullptr ? iv_pszName : "***");
    // Without a parser there is no position to give, for instance after a completed parse or when
    // definitionComplete has thrown.
    if (iv_pParser == nullptr) return;
    // After a stop the parser names the end of the tag; the handler kept its start.
    const XML_Size ulLine = iv_bHasFailurePosition ? iv_ulFailureLine : XML_GetCurrentLineNumber(iv_pParser);
    const XML_Size ulColumn =
        iv_bHasFailurePosition ? iv_ulFailureColumn : XML_GetCurrentColumnNumber(iv_pParser);
    errorData.addMessage(DUV_MSG_SYNTAX_ERROR_AT) << ": (" << ulLine << "," << ulColumn << ")";
}

DuvTyUTF16Unit* DuvClDocumentModel::convertUtf8ToUtf16(const char* pszText) {
    ZolClCodePage2UnicodeConverter clConverter{ZolClCCSID(s_enUtf8)};
    const uint64_t ullLength = strlen(pszText);
    const uint64_t ullSize = clConverter.getMaximumSizeForSize(ullLength);
    // Two bytes beyond the converter's maximum leave room for a UTF-16 terminator. The buffer is
    // handed to the caller, who has to free it; the error path below frees it here.
    char* pchBuffer = static_cast<char*>(duvAllocate(ullSize + 2));
    const char* pchSource = pszText;
    const uint64_t ullWritten = clConverter.convertBytes(pchBuffer, ullSize, pchSource, ullLength);
    try {
        duvThrowOnZolError(DUV_HERE, clConverter.getError());
    } catch (...) {
        ZolClMemoryManager::free(pchBuffer);
        throw;
    }
    // Rounds down to a whole number of 16-bit units, so the terminator sits on a unit boundary: 7
    // bytes written give 6, and bytes 6 and 7 become zero.
    const uint64_t ullEnd = ullWritten & ~static_cast<uint64_t>(1);
    pchBuffer[ullEnd] = 0;
    pchBuffer[ullEnd + 1] = 0;
    return reinterpret_cast<DuvTyUTF16Unit*>(pchBuffer);
}

bool DuvClDocumentModel::isDefinitionElement(const char* pszElement, const char* pszRoot) {
    // The first tag must be the root, which is consumed here with the answer false. Each later tag
    // answers true and is left for the caller to interpret; iv_bInModel carries that state between
    // calls.
    if (iv_bInModel) return true;
    if (strcmp(pszElement, pszRoot) != 0)
        duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_syntax_error, DUV_MSG_TAG_UNEXPECTED,
                                pszElement);
    iv_bInModel = true;
    return false;
}

bool DuvClDocumentModel::isFieldDefinition(const char* pszElement, const char* pszField,
                                           const char* pszAttribute) {
    // True means a field, false an attribute definition. Another tag throws, so the caller needs
    // no third case.
    if (strcmp(pszElement, pszField) == 0) return true;
    if (strcmp(pszElement, pszAttribute) == 0) return false;
    duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_syntax_error, DUV_MSG_TAG_UNEXPECTED,
                            pszElement);
}

bool DuvClDocumentModel::countDefinition(DuvClFunctionTrace& clTrace, const char* pszElement,
                                         const char* pszField, const char* pszAttribute,
                                         uint16_t& rusFieldDefs, uint16_t& rusAttrDefs) {
    // The tag is checked first, so an unexpected one throws before either counter moves.
    const bool bField = isFieldDefinition(pszElement, pszField, pszAttribute);
    if (bField)
        clTrace.w16("iv_usNumFieldDefs", ++rusFieldDefs);
    else
        clTrace.w16("iv_usNumAttrDefs", ++rusAttrDefs);
    return bField;
}

bool DuvClDocumentModel::readCommonAttribute(DuvClModelItem& item, bool bField, const char* pszAttribute,
                                             const char* pszValue, bool& rbType) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_MODEL);
    if (strcmp(pszAttribute, "name") == 0) {
        if (*pszValue == '\0')
            duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_invalid_parameter_value,
                                    DUV_MSG_EMPTY_NAME, nullptr);
        item.setName(pszValue);
        clTrace.string("item name after setName", item.iv_pszName);
        return true;
    }
    const bool bType = strcmp(pszAttribute, "type") == 0;
    // False means the attribute is not one of the common ones, and the caller may try its own.
    if (!bType && strcmp(pszAttribute, "exclude") != 0) return false;
    // Each belongs to one of the two definitions.
    if (bType == bField)
        duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_invalid_parameter,
                                DUV_MSG_INVALID_PARAMETER, pszAttribute);
    // The value goes straight into the item; a word that is not recognised leaves the item as it
    // was and leads to the throw below.
    const bool bRead =
        bType ? duvParseAttributeType(pszValue, item) : duvParseYesNo(pszValue, item.iv_bExclude);
    if (!bRead)
        duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_invalid_parameter_value,
                                DUV_MSG_INVALID_PARAMETER, pszAttribute, DUV_MSG_INVALID_PARAMETER_VALUE,
                                pszValue);
    // Once set, the flag stays set across the attributes of a tag, so the caller can tell
    // afterwards whether a type was given.
    rbType = rbType || bType;
    return true;
}

// ---------------------------------------------------------------- definition words

void duvThrowDefinitionError(const char* pszOrigin, DuvEnReasonCode enReason, uint32_t ulMessage1,
                             const char* pszValue1, uint32_t ulMessage2, const char* pszValue2) {
    DuvClException clException(enReason, nullptr);
    std::ostream& rStream = clException.addMessage(ulMessage1);
    // A null first value leaves the message without a colon, while a second message of 0 is left
    // out altogether.
    if (pszValue1 != nullptr) rStream << ": " << pszValue1;
    if (ulMessage2 != 0)
        clException.addMessage(ulMessage2) << ": " << (pszValue2 != nullptr ? pszValue2 : "");
    duvThrow(clException, pszOrigin);
}

bool duvParseYesNo(const char* pszText, bool& rbFlag) {
    if (equalsIgnoringCase(pszText, "YES")) {
        rbFlag = true;
        return true;
    }
    if (equalsIgnoringCase(pszText, "NO")) {
        rbFlag = false;
        return true;
    }
    // rbFlag keeps its former value when the word is neither YES nor NO.
    return false;
}

bool duvParseAttributeType(const char* pszText, DuvClModelItem& item) {
    static const struct {
        const char* pszWord;
        DuvEnAttributeType enType;
    } s_astTypes[] = {{"DATE", DuvEnAttributeType_Date},
                      {"NUMBER", DuvEnAttributeType_Number},
                      {"STRING", DuvEnAttributeType_String}};
    for (const auto& st : s_astTypes) {
        if (equalsIgnoringCase(pszText, st.pszWord)) {
            item.iv_enItemType = st.enType;
            return true;
        }
    }
    return false;
}
