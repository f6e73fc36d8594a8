/* XML documents: expat over the UTF-16 text, its callbacks turned into
 * consumer events. With a model its items choose fields and attributes;
 * without one every element, attribute, comment and processing
 * instruction is a field named by its path.
 *
 * A document without a leading "<?xml" gets a 22-character declaration
 * fed ahead of it, so that expat reads UTF-16. No handler for external
 * entities is set and expat's amplification limits stay on. No exception
 * crosses expat's frames: a handler keeps it, stops expat, and
 * parseDocument raises it again after the clean-up (a consumer's stop
 * request ends the document quietly). Every document starts and ends with
 * an empty node stack, no expat parser and no open attribute. */
#ifndef DUV_PARSERXML_H
#define DUV_PARSERXML_H

#include <stddef.h>
#include <stdint.h>

#include <exception>

#include <expat.h>

#include "duv_parser.h"
#include "duv_xpathmatcher.h"
#include "zol_cpconv.h"

class DuvClXmlModel;

class DuvClParserXml : public DuvClParser {
public:
    enum { DECLARATION_LENGTH = 22 };

    DuvClParserXml(DuvClErrorInfo* pErrorInfo, DuvClDocumentModels* pDocumentModels);
    ~DuvClParserXml() override;

    /* Finds the model (202 from the collection for an unknown name). */
    void startDocument(DuvEnParseMode enMode, DuvClTlDocumentSink* pTlDocument,
                       DuvClTextCollectorSink* pTextCollector, DuvClOffsetMapperXmlSink* pOffsetMapper,
                       const char* pszModelName) override;
    void parseDocument(DuvClDocInputScanner& scanner) override;
    void endDocument() override;
    DuvEnDocumentFormat getDocumentFormat() const override { return DuvEnDocumentFormat_Xml; }
    /* The encoding of the XML declaration in the first 512 bytes, if its
     * double-quoted name is one of the table's; else the base rule. */
    void detectEncoding(const char* pchData, uint64_t ullLength, DuvTyCCSID& rusCcsid) override;

    const DuvClXPathNodeStack& getNodeStack() const { return iv_clNodeStack; }
    bool hasExpatParser() const { return iv_pclExpatParser != nullptr; }

private:
    static void XMLCALL onStartElement(void* pv, const XML_Char* pszName, const XML_Char** ppszAttributes);
    static void XMLCALL onEndElement(void* pv, const XML_Char* pszName);
    static void XMLCALL onCharacterData(void* pv, const XML_Char* pchData, int iLength);
    static void XMLCALL onProcessingInstruction(void* pv, const XML_Char* pszTarget, const XML_Char* pszData);
    static void XMLCALL onComment(void* pv, const XML_Char* pszText);

    void startElement(const char* pszName, const char** ppszAttributes);
    void endElement(const char* pszName);
    void characterData(const char* pchData, int iLength);
    void processingInstruction(const char* pszTarget, const char* pszData);
    void comment(const char* pszText);

    /* Keeps what a handler raised and stops expat. */
    void keepException();
    bool feed(const char* pchData, int iLength, bool bFinal, const char* pszOrigin);
    void cleanUp();
    void separateText();
    void startFieldOf(DuvClXPathNode& node, bool bAllModes);
    void startAttributeOf(DuvClXPathNode& node);
    /* Steps of an attribute value, a comment or an instruction's data: the
     * node is pushed by the caller and popped here on every path. */
    void markupText(DuvClXPathNode& node, const char* pszText);
    size_t convert(const char* pchText, size_t ulLength);
    int64_t byteIndex() const { return static_cast<int64_t>(XML_GetCurrentByteIndex(iv_pclExpatParser)); }
    int32_t byteCount() const { return XML_GetCurrentByteCount(iv_pclExpatParser); }

    DuvClXmlModel* iv_pclModel;
    XML_Parser iv_pclExpatParser;
    DuvClXPathNodeStack iv_clNodeStack;
    char* iv_pBuffer;
    uint64_t iv_uBufferSize;
    ZolClCodePage2UnicodeConverter iv_clConverter;
    bool iv_bAttributeOpen;
    std::exception_ptr iv_pPendingException;
};

#endif
