/* The parser frame: the consumers a parser feeds, the parse modes, the
 * parser base and the holder that makes, keeps and replaces the parser of
 * one document format.
 *
 * One document runs obtainParser, (detectEncoding), the scanner's fill,
 * startDocument, parseDocument, endDocument. Only the consumer of the open
 * mode is ever called; the others are null. Names handed to a consumer
 * live for the call only. A markup boundary (text before and after must
 * not run together) is flushText in mode 3 and addBlank in modes 2 and 1. */
#ifndef DUV_PARSER_H
#define DUV_PARSER_H

#include <stddef.h>
#include <stdint.h>

#include "duvapi.h"

class DuvClDocInputScanner;
class DuvClDocumentModels;
class DuvClErrorInfo;

enum DuvEnParseMode : int32_t {
    DuvEnParseMode_None = 0,
    DuvEnParseMode_MapOffsets = 1,
    DuvEnParseMode_CollectText = 2,
    DuvEnParseMode_Index = 3
};

/* Mode 3: the text-layer document of an index update. */
class DuvClTlDocumentSink {
public:
    virtual ~DuvClTlDocumentSink() = default;
    virtual void addText(const DuvTyUTF16Unit* pText, uint64_t ullLength) = 0;
    virtual void flushText() = 0;
    virtual void setSegment(uint16_t usSegmentIndicator) = 0;
    virtual void startField(const char* pszFieldName, uint8_t bExclude) = 0;
    virtual void endField() = 0;
    virtual void startAttribute(const char* pszAttributeName, int32_t lAttributeType,
                                uint8_t bDoNotIndex) = 0;
    virtual void endAttribute() = 0;
};

/* Mode 2: the highlighter's text collector. */
class DuvClTextCollectorSink {
public:
    virtual ~DuvClTextCollectorSink() = default;
    virtual void addText(const DuvTyUTF16Unit* pText, uint64_t ullLength) = 0;
    virtual void addBlank() = 0;
    virtual void startField(const char* pszFieldName, uint8_t bExclude) = 0;
    virtual void endField() = 0;
};

/* Mode 1 of XML documents: the highlighter's offset mapper. Positions are
 * the byte index and byte count of the current event in the text fed to
 * the XML reader. */
class DuvClOffsetMapperXmlSink {
public:
    virtual ~DuvClOffsetMapperXmlSink() = default;
    virtual void setDeclarationLength(uint32_t ulCharacters) = 0;
    virtual void setText(const DuvTyUTF16Unit* pText, uint64_t ullByteLength) = 0;
    virtual void mapStartTag(int64_t llByteIndex, int32_t lByteCount, const char* pszName) = 0;
    virtual void mapEndTag(int64_t llByteIndex, int32_t lByteCount, const char* pszName) = 0;
    virtual void mapCharacterData(int64_t llByteIndex, int32_t lByteCount, const char* pchText,
                                  int32_t lLength) = 0;
    virtual void mapText(int64_t llByteIndex, int32_t lByteCount, const DuvTyUTF16Unit* pText,
                         uint64_t ullByteLength) = 0;
    virtual void mapTagText(int64_t llByteIndex, int32_t lByteCount, const DuvTyUTF16Unit* pText,
                            uint64_t ullByteLength) = 0;
    virtual void mapComment(int64_t llByteIndex, int32_t lByteCount, const char* pszText) = 0;
    virtual void mapProcessingInstruction(int64_t llByteIndex, int32_t lByteCount, const char* pszTarget,
                                          const char* pszData) = 0;
    virtual void addBlank() = 0;
    virtual void startField(const char* pszFieldName, uint8_t bExclude) = 0;
    virtual void endField() = 0;
};

/* Raised by a consumer to end a document early; the parse ends quietly. */
class DuvClInternalExceptionForStopOfParsing {};

class DuvClParser {
public:
    DuvClParser(DuvClErrorInfo* pErrorInfo, DuvClDocumentModels* pDocumentModels);
    virtual ~DuvClParser() = default;
    DuvClParser(const DuvClParser&) = delete;
    DuvClParser& operator=(const DuvClParser&) = delete;

    /* Runs once, right after construction. */
    virtual void initialize() {}
    /* Opens a document; the model name may be null (the format's default). */
    virtual void startDocument(DuvEnParseMode enMode, DuvClTlDocumentSink* pTlDocument,
                               DuvClTextCollectorSink* pTextCollector,
                               DuvClOffsetMapperXmlSink* pOffsetMapper, const char* pszModelName);
    virtual void parseDocument(DuvClDocInputScanner& scanner) = 0;
    virtual void endDocument();
    virtual DuvEnDocumentFormat getDocumentFormat() const = 0;
    /* The CCSID of raw bytes whose code page the caller does not know. */
    virtual void detectEncoding(const char* pchData, uint64_t ullLength, DuvTyCCSID& rusCcsid);

    DuvEnParseMode getMode() const { return iv_enMode; }

protected:
    DuvEnParseMode iv_enMode;
    DuvClTlDocumentSink* iv_pclTlDocument;
    DuvClTextCollectorSink* iv_pclTextCollector;
    DuvClOffsetMapperXmlSink* iv_pclOffsetMapper;
    DuvClDocumentModels* iv_pclDocumentModels;
    DuvClErrorInfo* iv_pclErrorData;
};

/* The base rule: a byte-order mark (EF BB BF 1208; FF FE or FE FF 1200),
 * else ASCII against EBCDIC evidence in the first 128 bytes (819 when
 * ASCII wins, else 500). */
DuvTyCCSID duvDetectEncodingBase(const char* pchData, uint64_t ullLength);

/* The bytes a declaration is looked for in: at most the first 512, up to
 * a zero byte, terminated. */
enum { DUV_DETECTION_HEAD_SIZE = 512 };
void duvCopyDetectionHead(const char* pchData, uint64_t ullLength,
                          char (&rachHead)[DUV_DETECTION_HEAD_SIZE + 1]);

/* What the filter format's parser takes from the index configuration: the
 * kit's directory (FormatConverterLocation; empty for the bare library
 * names) and the fallback format (FormatConverterFallbackFormat). A bare
 * directory text converts, with the default fallback format. */
struct DuvStFilterSetting {
    enum { DEFAULT_FALLBACK_FORMAT = 4004 };
    DuvStFilterSetting(const char* pszDirectoryName = "", int32_t lFallback = DEFAULT_FALLBACK_FORMAT)
        : pszDirectory(pszDirectoryName), lFallbackFormat(lFallback) {}
    const char* pszDirectory;
    int32_t lFallbackFormat;
};

class DuvClParserHolder {
public:
    DuvClParserHolder() : iv_pclParser(nullptr) {}
    virtual ~DuvClParserHolder();
    DuvClParserHolder(const DuvClParserHolder&) = delete;
    DuvClParserHolder& operator=(const DuvClParserHolder&) = delete;

    /* The parser of the format: the held one when its format matches, else
     * a new one that replaces it once made and initialised. False (and a
     * null parser, the held one kept) for a format without a parser. The
     * filter setting is only read by the filter format's parser: a
     * directory that is not absolute or does not exist records warning 26
     * and the bare library names are used. The process's current directory
     * is never changed. */
    bool obtainParser(DuvClErrorInfo* pErrorInfo, DuvEnDocumentFormat enFormat,
                      const DuvStFilterSetting& stFilter, DuvClDocumentModels* pDocumentModels,
                      DuvClParser*& rpParser);

    DuvClParser* getParser() const { return iv_pclParser; }

private:
    DuvClParser* iv_pclParser;
};

/* TEXT documents: the scanner's pieces as they come, to the text-layer
 * document (mode 3) or the text collector (mode 2); nothing in mode 1. */
class DuvClParserText : public DuvClParser {
public:
    using DuvClParser::DuvClParser;
    void parseDocument(DuvClDocInputScanner& scanner) override;
    DuvEnDocumentFormat getDocumentFormat() const override { return DuvEnDocumentFormat_Text; }
};

#endif
