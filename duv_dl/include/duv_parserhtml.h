/* HTML documents, for the index update only: one forward pass over the
 * UTF-16 text without a tree. The tag table decides what a tag does,
 * entity references are decoded, meta statements become fields and
 * attributes by the HTML model (or text without one). Tags, meta
 * statements and references are collected in fixed buffers; one that
 * outgrows its buffer (more than 1025, 2047, 17 units) is passed on as
 * text. At most one field and one attribute opened by a tag or meta
 * statement are open at a time. */
#ifndef DUV_PARSERHTML_H
#define DUV_PARSERHTML_H

#include <stddef.h>
#include <stdint.h>

#include "duv_parser.h"

class DuvClHtmlModel;

enum DuvEnHtmlScanState : int32_t {
    DuvEnHtmlScanState_Text = 0,
    DuvEnHtmlScanState_Tag = 1,
    DuvEnHtmlScanState_MetaStatement = 2,
    DuvEnHtmlScanState_Entity = 3
};

struct DuvStHtmlCharset {
    const char* pszName;
    DuvTyCCSID usCcsid;
};

enum { DUV_HTML_CHARSET_COUNT = 5 };
extern const DuvStHtmlCharset duvHtmlCharsetTable[DUV_HTML_CHARSET_COUNT];

class DuvClParserHtml : public DuvClParser {
public:
    enum { TAG_SIZE = 1028, META_SIZE = 2052, ENTITY_SIZE = 18 };

    DuvClParserHtml(DuvClErrorInfo* pErrorInfo, DuvClDocumentModels* pDocumentModels);

    /* Finds the model (202 from the collection for an unknown name) and
     * drops what the last document left half collected. */
    void startDocument(DuvEnParseMode enMode, DuvClTlDocumentSink* pTlDocument,
                       DuvClTextCollectorSink* pTextCollector, DuvClOffsetMapperXmlSink* pOffsetMapper,
                       const char* pszModelName) override;
    void parseDocument(DuvClDocInputScanner& scanner) override;
    void endDocument() override;
    DuvEnDocumentFormat getDocumentFormat() const override { return DuvEnDocumentFormat_Html; }
    /* The charset of the first meta statement in the first 512 bytes, if
     * it is one of duvHtmlCharsetTable's; else the base rule. */
    void detectEncoding(const char* pchData, uint64_t ullLength, DuvTyCCSID& rusCcsid) override;

private:
    void text(const DuvTyUTF16Unit* pText, size_t ulLength);
    void wordBreak();
    void endOpenFieldAndAttribute();
    void processTag(const DuvTyUTF16Unit* pTag, size_t ulLength);
    void processMetaStatement(const DuvTyUTF16Unit* pText, size_t ulLength);
    void processMetaPair(const DuvTyUTF16Unit* pName, size_t ulName, const DuvTyUTF16Unit* pContent,
                         size_t ulContent);
    void processEntity(const DuvTyUTF16Unit* pReference, size_t ulLength);
    void warn(const char* pszOrigin, DuvEnReasonCode enReason);

    DuvEnHtmlScanState iv_enScanState;
    bool iv_bFieldOpen;
    bool iv_bAttributeOpen;
    DuvClHtmlModel* iv_pclHtmlModel;
    DuvTyUTF16Unit iv_wszTag[TAG_SIZE];
    uint32_t iv_uTagLength;
    DuvTyUTF16Unit iv_wszMeta[META_SIZE];
    uint32_t iv_uMetaLength;
    DuvTyUTF16Unit iv_wszEntity[ENTITY_SIZE];
    uint32_t iv_uEntityLength;
};

#endif
