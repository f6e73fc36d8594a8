// Keeps the state that the concrete parsers share, guesses the encoding of raw document bytes and
// supplies the parser for a document format. A holder owns one parser and hands it out again while
// the requested format stays the same; another format builds and initialises a new parser before
// the old one goes. For each document, startDocument stores the mode and the sinks, parseDocument
// pushes the scanner's text into them and endDocument forgets them. The plain-text parser, which
// passes its text on unchanged, is also here.
#define DUV_SOURCE "duv_dl/duv_parser"
#include "duv_parser.h"

#include "duv_docinputscanner.h"
#include "duv_errinfo.h"
#include "duv_memory.h"
#include "duv_origin.h"
#include "duv_parser_gpp.h"
#include "duv_parserhtml.h"
#include "duv_parserinso.h"
#include "duv_parserxml.h"
#include "zol_directory.h"

DuvClParser::DuvClParser(DuvClErrorInfo* pErrorInfo, DuvClDocumentModels* pDocumentModels)
    : iv_enMode(DuvEnParseMode_None),
      iv_pclTlDocument(nullptr),
      iv_pclTextCollector(nullptr),
      iv_pclOffsetMapper(nullptr),
      iv_pclDocumentModels(pDocumentModels),
      iv_pclErrorData(pErrorInfo) {}

// Only the pointers are stored, so the sinks have to live until endDocument. The model name is
// unused at this level; parsers that work with a model look it up in their own startDocument.
void DuvClParser::startDocument(DuvEnParseMode enMode, DuvClTlDocumentSink* pTlDocument,
                                DuvClTextCollectorSink* pTextCollector,
                                DuvClOffsetMapperXmlSink* pOffsetMapper, const char* /*pszModelName*/) {
    iv_enMode = enMode;
    iv_pclTlDocument = pTlDocument;
    iv_pclTextCollector = pTextCollector;
    iv_pclOffsetMapper = pOffsetMapper;
}

void DuvClParser::endDocument() {
    iv_enMode = DuvEnParseMode_None;
    iv_pclTlDocument = nullptr;
    iv_pclTextCollector = nullptr;
    iv_pclOffsetMapper = nullptr;
}

void DuvClParser::detectEncoding(const char* pchData, uint64_t ullLength, DuvTyCCSID& rusCcsid) {
    rusCcsid = duvDetectEncodingBase(pchData, ullLength);
}

// A byte order mark decides first: UTF-8 gives 1208, UTF-16 in either byte order 1200. Otherwise
// up to 128 bytes vote between Latin-1 (819) and EBCDIC (500). The EBCDIC ranges hold its newline
// 0x15 and its letters; its blank 0x40 counts for the other side. C1 C2 40 C3 C4 thus votes four
// to one and gives 500.
DuvTyCCSID duvDetectEncodingBase(const char* pchData, uint64_t ullLength) {
    const auto* p = reinterpret_cast<const unsigned char*>(pchData);
    if (ullLength >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return 1208;
    if (ullLength >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) return 1200;
    const uint64_t ullExamined = ullLength < 128 ? ullLength : 128;
    uint32_t ulAscii = 0;
    uint32_t ulEbcdic = 0;
    for (uint64_t i = 0; i < ullExamined; ++i) {
        const unsigned char c = p[i];
        if ((c >= 0x20 && c <= 0x7F) || c == 0x0A)
            ++ulAscii;
        else if (c == 0x15 || (c >= 0x80 && c <= 0xA9) || (c >= 0xC1 && c <= 0xE9))
            ++ulEbcdic;
    }
    // A tie goes to 500, and so does empty input, where both counts are 0.
    return ulAscii > ulEbcdic ? 819 : 500;
}

// The copy ends at the first zero byte because the head is searched with string functions
// afterwards. The extra element of the array holds the terminator when all DUV_DETECTION_HEAD_SIZE
// bytes are used.
void duvCopyDetectionHead(const char* pchData, uint64_t ullLength,
                          char (&rachHead)[DUV_DETECTION_HEAD_SIZE + 1]) {
    const size_t ulHead = DUV_DETECTION_HEAD_SIZE;
    const size_t ulLimit = ullLength < ulHead ? static_cast<size_t>(ullLength) : ulHead;
    size_t ulCopied = 0;
    while (ulCopied < ulLimit && pchData[ulCopied] != 0) {
        rachHead[ulCopied] = pchData[ulCopied];
        ++ulCopied;
    }
    rachHead[ulCopied] = 0;
}

namespace {

// The kit's directory when it is absolute and exists; otherwise warning 26
// and the empty text, which loads the libraries by their bare names (never
// from the current directory).
const char* usableFilterDirectory(DuvClErrorInfo* pErrorInfo, const char* pszDirectory) {
    if (pszDirectory == nullptr || *pszDirectory == '\0') return "";
    if (pszDirectory[0] == '/' && ZolClDirectory(pszDirectory).isExistent()) return pszDirectory;
    if (pErrorInfo == nullptr) return "";
    // The context has to be in place before setError, which reports the warning and can throw.
    pErrorInfo->setContext(pszDirectory);
    pErrorInfo->setError(DUV_HERE, DuvEnReasonCode_Directory_not_found, DuvEnReturnCode_Warning,
                         DuvEnErrorAction_Inform);
    return "";
}

}  // namespace

DuvClParserHolder::~DuvClParserHolder() { duvDelete(iv_pclParser); }

// Only the format decides whether the held parser is reused; the other arguments matter just when
// a parser is built. An unknown format gives false and a null rpParser, and the held parser stays.
// The holder keeps ownership of what it hands out.
bool DuvClParserHolder::obtainParser(DuvClErrorInfo* pErrorInfo, DuvEnDocumentFormat enFormat,
                                     const DuvStFilterSetting& stFilter, DuvClDocumentModels* pDocumentModels,
                                     DuvClParser*& rpParser) {
    if (iv_pclParser != nullptr && iv_pclParser->getDocumentFormat() == enFormat) {
        rpParser = iv_pclParser;
        return true;
    }
    rpParser = nullptr;
    DuvTyOwned<DuvClParser> pNew;
    switch (enFormat) {
        case DuvEnDocumentFormat_Inso:
            pNew.reset(duvNew<DuvClParserInso>(pErrorInfo,
                                               usableFilterDirectory(pErrorInfo, stFilter.pszDirectory),
                                               stFilter.lFallbackFormat, pDocumentModels));
            break;
        case DuvEnDocumentFormat_Text:
            pNew.reset(duvNew<DuvClParserText>(pErrorInfo, pDocumentModels));
            break;
        case DuvEnDocumentFormat_Html:
            pNew.reset(duvNew<DuvClParserHtml>(pErrorInfo, pDocumentModels));
            break;
        case DuvEnDocumentFormat_Xml:
            pNew.reset(duvNew<DuvClParserXml>(pErrorInfo, pDocumentModels));
            break;
        case DuvEnDocumentFormat_Structured:
            pNew.reset(duvNew<DuvClParserGpp>(pErrorInfo, pDocumentModels));
            break;
        default:
            return false;
    }
    /* A parser whose initialisation fails is not handed out and does not
     * replace the held one. */
    pNew->initialize();
    // From here on, pointers handed out for the previous format are invalid.
    duvDelete(iv_pclParser);
    iv_pclParser = pNew.release();
    rpParser = iv_pclParser;
    return true;
}

// A piece of length 0 marks the end of the text. In modes other than index and collect the pieces
// are still read, but dropped.
void DuvClParserText::parseDocument(DuvClDocInputScanner& scanner) {
    for (;;) {
        size_t ulLength = 0;
        const DuvTyUTF16Unit* pText = scanner.obtainText(ulLength);
        if (ulLength == 0) return;
        if (iv_enMode == DuvEnParseMode_Index)
            iv_pclTlDocument->addText(pText, ulLength);
        else if (iv_enMode == DuvEnParseMode_CollectText)
            iv_pclTextCollector->addText(pText, ulLength);
    }
}
