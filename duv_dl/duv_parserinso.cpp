// The parser of filtered documents: loading the filter kit, the input
// callbacks, the element loop and the stack of open properties.
#define DUV_SOURCE "duv_dl/duv_parserinso"

#include "duv_parserinso.h"

#include <string.h>

#include <string>

#include "duv_docinputscanner.h"
#include "duv_documentmodels.h"
#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_insomodel.h"
#include "duv_memory.h"
#include "duv_trace.h"

const char* const duvInsoEntryPointNames[DUV_INSO_ENTRY_POINT_COUNT] = {
    "CAOpenContent", "CACloseContent", "CAReadFirst",     "CAReadNext", "DAInit",
    "DADeInit",      "DAOpenDocument", "DACloseDocument", "DASetOption"};

namespace {

const uint32_t s_ulMsgFileName = 3;
const uint32_t s_ulMsgValue = 6;
const DuvTyUTF16Unit s_wcLineFeed = 10;
const DuvTyUTF16Unit s_wcFormFeed = 12;
const DuvTyUTF16Unit s_wcCarriageReturn = 13;

ZolClFilename libraryFile(const char* pszDirectory, const char* pszName) {
    if (pszDirectory == nullptr || *pszDirectory == '\0') return ZolClFilename(pszName);
    return ZolClFilename((std::string(pszDirectory) + "/" + pszName).c_str());
}

DuvClParserInso* ownerOf(DuvStInsoIo* pstIo) {
    return pstIo != nullptr ? static_cast<DuvClParserInso*>(pstIo->pvOwner) : nullptr;
}

void traceStep(const char* pszOrigin, const char* pszStep) {
    if (gs_pclZolTraceInstance.load() == nullptr) return;
    duvTraceData(ZOL_TRACE_DETAIL_HIGH, DUV_COMP_PARSER, ZOL_TRACE_CSTRING, pszOrigin, "DuvClParserInso",
                 pszStep, strlen(pszStep));
}

}  // namespace

// ---------------------------------------------------------------- input callbacks

int32_t duvInsoIoClose(DuvStInsoIo* pstIo) {
    if (pstIo == nullptr) return FILTER_IO_FAILED;
    if (DuvClParserInso* pParser = ownerOf(pstIo))
        pParser->iv_pbStart = pParser->iv_pbCurrent = pParser->iv_pbEnd = nullptr;
    return 0;
}

int32_t duvInsoIoRead(DuvStInsoIo* pstIo, void* pvBuffer, uint32_t ulWanted, uint32_t* pulRead) {
    DuvClParserInso* pParser = ownerOf(pstIo);
    if (pParser == nullptr || pvBuffer == nullptr || pulRead == nullptr) return FILTER_IO_FAILED;
    *pulRead = 0;
    const size_t ulLeft = static_cast<size_t>(pParser->iv_pbEnd - pParser->iv_pbCurrent);
    if (ulLeft == 0) return FILTER_IO_EOF;
    const uint32_t ulCount = ulLeft < ulWanted ? static_cast<uint32_t>(ulLeft) : ulWanted;
    memcpy(pvBuffer, pParser->iv_pbCurrent, ulCount);
    pParser->iv_pbCurrent += ulCount;
    *pulRead = ulCount;
    return 0;
}

int32_t duvInsoIoSeek(DuvStInsoIo* pstIo, uint16_t usOrigin, int32_t lOffset) {
    DuvClParserInso* pParser = ownerOf(pstIo);
    if (pParser == nullptr) return FILTER_IO_FAILED;
    const char* pbBase = nullptr;
    switch (usOrigin) {
        case FILTER_SEEK_SET:
            pbBase = pParser->iv_pbStart;
            break;
        case FILTER_SEEK_CUR:
            pbBase = pParser->iv_pbCurrent;
            break;
        case FILTER_SEEK_END:
            pbBase = pParser->iv_pbEnd;
            break;
        default:
            return FILTER_IO_FAILED;
    }
    // Clamped in offsets from the start, so no pointer leaves the bytes.
    const int64_t llSize = pParser->iv_pbEnd - pParser->iv_pbStart;
    int64_t llTarget = (pbBase - pParser->iv_pbStart) + static_cast<int64_t>(lOffset);
    if (llTarget < 0) llTarget = 0;
    if (llTarget > llSize) llTarget = llSize;
    pParser->iv_pbCurrent = pParser->iv_pbStart + llTarget;
    return 0;
}

int32_t duvInsoIoTell(DuvStInsoIo* pstIo, uint32_t* pulOffset) {
    DuvClParserInso* pParser = ownerOf(pstIo);
    if (pParser == nullptr || pulOffset == nullptr) return FILTER_IO_FAILED;
    *pulOffset = static_cast<uint32_t>(pParser->iv_pbCurrent - pParser->iv_pbStart);
    return 0;
}

int32_t duvInsoIoGetInfo(DuvStInsoIo* pstIo, uint32_t ulInfoId, void* /*pvInfo*/) {
    if (ownerOf(pstIo) == nullptr) return FILTER_IO_FAILED;
    switch (ulInfoId) {
        case 3:
        case 6:
        case 14:
        case 15:
        case 19:
            return FILTER_IO_FAILED;
        case 4:
            return FILTER_IO_NOTSUPPORTED;
        default:
            return FILTER_IO_NOINFO;
    }
}

// ---------------------------------------------------------------- life

DuvClParserInso::DuvClParserInso(DuvClErrorInfo* pErrorInfo, const char* pszFilterDirectory,
                                 int32_t lFallbackFormat, DuvClDocumentModels* pDocumentModels)
    : DuvClParser(pErrorInfo, pDocumentModels),
      iv_pbCurrent(nullptr),
      iv_pbStart(nullptr),
      iv_pbEnd(nullptr),
      iv_pclInsoModel(nullptr),
      iv_clContentLibrary(libraryFile(pszFilterDirectory, "SCCCA")),
      iv_clDataLibrary(libraryFile(pszFilterDirectory, "SCCDA")),
      iv_apfnEntryPoint(),
      iv_ulDocumentHandle(0),
      iv_ulContentHandle(0),
      iv_ulOpenType(OPEN_TYPE),
      iv_ulOpenFlags(0),
      iv_lFallbackFormat(lFallbackFormat),
      iv_bKitInitialized(false),
      iv_astOpenProperty(),
      iv_usOpenPropertyCount(0),
      iv_apstPropertyByNumber(nullptr),
      iv_stIo(),
      iv_iPropertyDepth(0) {
    iv_stIo.pfuClose = &duvInsoIoClose;
    iv_stIo.pfuRead = &duvInsoIoRead;
    iv_stIo.pfuWrite = nullptr;
    iv_stIo.pfuSeek = &duvInsoIoSeek;
    iv_stIo.pfuTell = &duvInsoIoTell;
    iv_stIo.pfuGetInfo = &duvInsoIoGetInfo;
    iv_stIo.pvOwner = this;
}

DuvClParserInso::~DuvClParserInso() {
    // DADeInit only pairs a DAInit that succeeded.
    if (iv_bKitInitialized) {
        const int32_t lResult = entry<DuvPfuDADeInit>(DUV_INSO_DA_DEINIT)();
        if (lResult != 0 && iv_pclErrorData != nullptr) {
            try {
                iv_pclErrorData->setContext(duvInsoErrorName(lResult));
                iv_pclErrorData->setError(DUV_HERE, DuvEnReasonCode_INSO_error, DuvEnReturnCode_Warning,
                                          DuvEnErrorAction_Inform);
            } catch (...) {
                // The warning threshold is reached: the warning is recorded all the same.
            }
        }
    }
    ZolClMemoryManager::free(iv_apstPropertyByNumber);
}

void DuvClParserInso::initialize() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_PARSER);
    const struct {
        const ZolClDllProcLoaderFile& library;
        const char* pszName;
    } astLibraries[] = {{iv_clContentLibrary, "SCCCA"}, {iv_clDataLibrary, "SCCDA"}};
    for (const auto& st : astLibraries) {
        clTrace.string(st.pszName, st.library.getAsCString());
        if (!st.library.isExistent() || !st.library.isLoaded()) {
            DuvClException clException(DuvEnReasonCode_Unable_to_load_INSO_library, st.pszName);
            DUV_THROW(clException);
        }
    }
    for (int i = 0; i < DUV_INSO_ENTRY_POINT_COUNT; ++i) {
        const char* pszName = duvInsoEntryPointNames[i];
        const ZolClDllProcLoaderFile& library = pszName[0] == 'C' ? iv_clContentLibrary : iv_clDataLibrary;
        iv_apfnEntryPoint[i] = library.getProcedure(pszName);
        if (iv_apfnEntryPoint[i] == nullptr) {
            DuvClException clException(DuvEnReasonCode_Unable_to_load_procedure, pszName);
            clException.setContextMessage(s_ulMsgFileName,
                                          (std::string(": ") + library.getAsCString()).c_str());
            DUV_THROW(clException);
        }
    }
    const int32_t lResult = entry<DuvPfuDAInit>(DUV_INSO_DA_INIT)();
    if (lResult == DAERR_MEMORY) {
        DuvClException clException(DuvEnReasonCode_Out_of_memory, nullptr);
        DUV_THROW(clException);
    }
    if (lResult != 0) throwInsoError(DUV_HERE, lResult);
    iv_bKitInitialized = true;

    const size_t ulTable = (DUV_INSO_PROPERTY_MAX + 1) * sizeof(const DuvStInsoProperty*);
    iv_apstPropertyByNumber = static_cast<const DuvStInsoProperty**>(duvAllocate(ulTable));
    memset(iv_apstPropertyByNumber, 0, ulTable);
    for (const DuvStInsoProperty& st : duvInsoPropertyTable) iv_apstPropertyByNumber[st.lNumber] = &st;
}

void DuvClParserInso::detectEncoding(const char*, uint64_t, DuvTyCCSID& rusCcsid) { rusCcsid = 1208; }

void DuvClParserInso::startDocument(DuvEnParseMode enMode, DuvClTlDocumentSink* pTlDocument,
                                    DuvClTextCollectorSink* pTextCollector,
                                    DuvClOffsetMapperXmlSink* pOffsetMapper, const char* pszModelName) {
    iv_usOpenPropertyCount = 0;
    iv_iPropertyDepth = 0;
    DuvClParser::startDocument(enMode, pTlDocument, pTextCollector, pOffsetMapper, pszModelName);
    iv_pclInsoModel = nullptr;
    if (iv_pclDocumentModels != nullptr)
        iv_pclInsoModel = static_cast<const DuvClInsoModel*>(
            iv_pclDocumentModels->getModel(pszModelName, DuvEnDocumentFormat_Inso));
}

[[noreturn]] void DuvClParserInso::throwInsoError(const char* pszOrigin, int32_t lResult) const {
    DuvClException clException(DuvEnReasonCode_INSO_error, duvInsoErrorName(lResult));
    duvThrow(clException, pszOrigin);
}

// ---------------------------------------------------------------- one document

int32_t DuvClParserInso::openContent() {
    const uint32_t ulFlags = OPTION_FLAGS_VALUE;
    int32_t lResult = entry<DuvPfuDASetOption>(DUV_INSO_DA_SET_OPTION)(
        iv_ulDocumentHandle, FILTER_OPTION_FLAGS, &ulFlags, sizeof ulFlags);
    if (lResult == 0)
        lResult = entry<DuvPfuDASetOption>(DUV_INSO_DA_SET_OPTION)(
            iv_ulDocumentHandle, FILTER_OPTION_FALLBACK_FORMAT, &iv_lFallbackFormat,
            sizeof iv_lFallbackFormat);
    if (lResult == 0)
        lResult =
            entry<DuvPfuCAOpenContent>(DUV_INSO_CA_OPEN_CONTENT)(iv_ulDocumentHandle, &iv_ulContentHandle);
    return lResult;
}

void DuvClParserInso::closeContentAndDocument() {
    entry<DuvPfuCACloseContent>(DUV_INSO_CA_CLOSE_CONTENT)(iv_ulContentHandle);
    entry<DuvPfuDACloseDocument>(DUV_INSO_DA_CLOSE_DOCUMENT)(iv_ulDocumentHandle);
}

void DuvClParserInso::parseDocument(DuvClDocInputScanner& scanner) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_PARSER);
    // The events go to the text-layer document only.
    if (iv_enMode != DuvEnParseMode_Index || iv_pclTlDocument == nullptr) return;
    size_t ulLength = 0;
    iv_pbStart = iv_pbCurrent = scanner.obtainInput(ulLength);
    iv_pbEnd = iv_pbStart != nullptr ? iv_pbStart + ulLength : nullptr;

    int32_t lResult = entry<DuvPfuDAOpenDocument>(DUV_INSO_DA_OPEN_DOCUMENT)(
        &iv_ulDocumentHandle, iv_ulOpenType, &iv_stIo, iv_ulOpenFlags);
    if (lResult != 0) throwInsoError(DUV_HERE, lResult);
    lResult = openContent();
    if (lResult != 0) {
        entry<DuvPfuDACloseDocument>(DUV_INSO_DA_CLOSE_DOCUMENT)(iv_ulDocumentHandle);
        throwInsoError(DUV_HERE, lResult);
    }
    try {
        lResult = readElements();
    } catch (...) {
        closeContentAndDocument();
        throw;
    }
    entry<DuvPfuCACloseContent>(DUV_INSO_CA_CLOSE_CONTENT)(iv_ulContentHandle);
    const int32_t lClose = entry<DuvPfuDACloseDocument>(DUV_INSO_DA_CLOSE_DOCUMENT)(iv_ulDocumentHandle);
    if (lResult != DAERR_EOF) throwInsoError(DUV_HERE, lResult);
    if (lClose != 0) throwInsoError(DUV_HERE, lClose);
}

int32_t DuvClParserInso::readElements() {
    DuvStInsoContent stContent{};
    stContent.ulSize = sizeof stContent;
    stContent.ulBufferSize = TEXT_BUFFER_BYTES;
    stContent.pvBuffer = iv_awcTextBuffer;
    int32_t lResult = entry<DuvPfuCAReadFirst>(DUV_INSO_CA_READ_FIRST)(iv_ulContentHandle, &stContent);
    while (lResult == 0) {
        if (stContent.ulByteCount > TEXT_BUFFER_BYTES) {
            DuvClException clException(DuvEnReasonCode_INSO_unexpected_data, nullptr);
            clException.addMessage(s_ulMsgValue) << ": " << stContent.ulByteCount;
            DUV_THROW(clException);
        }
        switch (stContent.ulType) {
            case FILTER_ELEMENT_TEXT:
                processText(stContent);
                break;
            case FILTER_ELEMENT_PROPERTY_START:
                processProperty(stContent, true);
                break;
            case FILTER_ELEMENT_PROPERTY_END:
                processProperty(stContent, false);
                break;
            default:
                break;
        }
        lResult = entry<DuvPfuCAReadNext>(DUV_INSO_CA_READ_NEXT)(iv_ulContentHandle, &stContent);
    }
    return lResult;
}

void DuvClParserInso::processText(const DuvStInsoContent& stContent) {
    size_t ulUnits = stContent.ulByteCount / 2;
    while (ulUnits > 0 && iv_awcTextBuffer[ulUnits - 1] == 0) {
        --ulUnits;
        traceStep(DUV_HERE, "removing NULL char");
    }
    if (stContent.ulSubtype == FILTER_TEXT_RUN) {
        if (ulUnits > 0) iv_pclTlDocument->addText(iv_awcTextBuffer, ulUnits);
    } else if (stContent.ulSubtype == FILTER_TEXT_SPECIAL) {
        const DuvTyUTF16Unit wc = ulUnits > 0 ? iv_awcTextBuffer[0] : 0;
        if (wc == s_wcLineFeed || wc == s_wcFormFeed || wc == s_wcCarriageReturn)
            iv_pclTlDocument->setSegment(1);
        iv_pclTlDocument->flushText();
    }
}

void DuvClParserInso::processProperty(const DuvStInsoContent& stContent, bool bStart) {
    // The identifier is unsigned: any identifier above the document
    // properties is the unknown property.
    uint32_t ulNumber = DUV_INSO_UNKNOWN_PROPERTY + (stContent.ulSubtype >> 16);
    if (stContent.ulSubtype == FILTER_PROPERTY_DOCUMENT)
        ulNumber = stContent.ulData > DUV_INSO_DOCUMENT_PROPERTY_MAX ? uint32_t{DUV_INSO_UNKNOWN_PROPERTY}
                                                                     : stContent.ulData;

    if (!bStart) {
        iv_iPropertyDepth = (iv_iPropertyDepth > 1 ? iv_iPropertyDepth : 1) - 1;
        // The end belongs to the top entry only when that was pushed at this
        // depth; an element that pushed nothing ends nothing.
        if (iv_usOpenPropertyCount != 0 &&
            iv_astOpenProperty[iv_usOpenPropertyCount - 1].usDepth == iv_iPropertyDepth) {
            const DuvStInsoOpenProperty& stTop = iv_astOpenProperty[--iv_usOpenPropertyCount];
            if (stTop.bFieldStarted != 0) iv_pclTlDocument->endField();
            if (stTop.bAttributeStarted != 0) iv_pclTlDocument->endAttribute();
        }
        // A property's text is a word run of its own, whether a field or an
        // attribute holds it or not: it joins neither the next property nor
        // the body.
        iv_pclTlDocument->flushText();
        return;
    }

    const int32_t iDepthBefore = iv_iPropertyDepth++;
    if (ulNumber > DUV_INSO_PROPERTY_MAX || iv_apstPropertyByNumber[ulNumber] == nullptr) return;
    const DuvStInsoProperty* pstProperty = iv_apstPropertyByNumber[ulNumber];
    const char* pszField = nullptr;
    bool bExclude = false;
    if (iv_pclInsoModel != nullptr) {
        const int32_t lNumber = static_cast<int32_t>(ulNumber);
        const DuvClInsoModelItem* pAttribute = iv_pclInsoModel->matchProperty(lNumber, false);
        const DuvClInsoModelItem* pField = iv_pclInsoModel->matchProperty(lNumber, true);
        if (pAttribute == nullptr && pField == nullptr) return;
        if (pField != nullptr) {
            pszField = pField->getName();
            bExclude = pField->isExcluded();
        }
        // Pushed before any event, so an end finds the entry whatever the
        // consumer does.
        pushProperty(pstProperty, static_cast<uint16_t>(iDepthBefore));
        if (pAttribute != nullptr) {
            iv_astOpenProperty[iv_usOpenPropertyCount - 1].bAttributeStarted = 1;
            iv_pclTlDocument->startAttribute(pAttribute->getName(), pAttribute->getItemType(), 0);
        }
    } else {
        if (pstProperty->bDefaultField == 0) return;
        pszField = pstProperty->pszName;
        pushProperty(pstProperty, static_cast<uint16_t>(iDepthBefore));
    }
    if (pszField != nullptr) {
        iv_astOpenProperty[iv_usOpenPropertyCount - 1].bFieldStarted = 1;
        iv_pclTlDocument->startField(pszField, bExclude ? 1 : 0);
    }
}

void DuvClParserInso::pushProperty(const DuvStInsoProperty* pstProperty, uint16_t usDepth) {
    if (iv_usOpenPropertyCount >= OPEN_PROPERTY_MAX) {
        DuvClException clException(DuvEnReasonCode_Stackoverflow, nullptr);
        DUV_THROW(clException);
    }
    iv_astOpenProperty[iv_usOpenPropertyCount++] = {pstProperty, usDepth, 0, 0};
}
