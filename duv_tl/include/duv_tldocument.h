/* The text-layer document: the receiving end of the parsers while an
 * update indexes a document. It turns their events into the engine
 * interface's current document:
 *
 * - text goes through the update's text analysis (normalized, buffered,
 *   appended as UTF-8);
 * - fields become field ranges and segment ends segment marks, at
 *   positions that are byte offsets into the engine interface's UTF-8 text,
 *   taken after the analysis buffer was flushed;
 * - attributes collect their text and add their values at their end;
 * - the text of an excluded field stays out of the index, that of a
 *   do-not-text-index attribute out of the document text (the attribute
 *   still gets it).
 *
 * One object per update, reused for every document: reset, then
 * setParagraphRecognition, beginDocument, the events, endDocument. After
 * an exception the document stays open until the next reset. */
#ifndef DUV_TLDOCUMENT_H
#define DUV_TLDOCUMENT_H

#include <stdint.h>

#include "duv_attribute.h"
#include "duv_fieldstack.h"
#include "duv_parser.h"
#include "duvapi.h"
#include "zol_ccsid.h"
#include "zol_lang.h"

class DuvClAttributeNameMaps;
class DuvClDocumentId;
class DuvClFieldNameMap;
class DuvClIndex;
class DuvClTaUpdate;
class ZolClMemoryPool;

class DuvClTlDocument : public DuvClTlDocumentSink {
public:
    explicit DuvClTlDocument(DuvClIndex& index);
    /* The attributes, then the text analysis. */
    ~DuvClTlDocument() override;
    DuvClTlDocument(const DuvClTlDocument&) = delete;
    DuvClTlDocument& operator=(const DuvClTlDocument&) = delete;

    /* Once per update, on a pool that has its first block. */
    void createTextAnalysis(ZolClMemoryPool& pool);
    void setParagraphRecognition(uint8_t fRecognize);
    /* Resolves the number and opens the document in the engine interface. */
    void beginDocument(DuvClDocumentId& clId, const ZolClCCSID& ccsid, const ZolClLanguage& language);
    /* Ends the open attribute and fields and hands the document on;
     * warning 29 for a document without processed text. */
    void endDocument();
    /* No open attribute, no open field, no document; exclude off. */
    void reset();

    /* The parsers' events. */
    void addText(const DuvTyUTF16Unit* pText, uint64_t ullLength) override;
    void flushText() override;
    void setSegment(uint16_t usSegmentIndicator) override;
    /* Reason 39 at the 513th open field. */
    void startField(const char* pszFieldName, uint8_t fExclude) override;
    void endField() override;
    /* Reason 25 for a type other than string, number and date; the open
     * attribute stays. */
    void startAttribute(const char* pszAttributeName, int32_t lAttributeType, uint8_t fDoNotIndex) override;
    void endAttribute() override;

    DuvClTaUpdate* getTextAnalysis() const { return iv_pclTextAnalysis; }
    const DuvClFieldStack& getFieldStack() const { return iv_clFieldStack; }
    const DuvClAttribute* getOpenAttribute() const { return iv_pclOpenAttribute; }
    DuvClDocumentId* getCurrentDocument() const { return iv_pclCurrentDocument; }
    bool isExcluded() const { return iv_fExclude != 0; }

private:
    void closeInnermostField();

    DuvClTaUpdate* iv_pclTextAnalysis;
    DuvClIndex& iv_rclIndex;
    DuvClDocumentId* iv_pclCurrentDocument;
    ZolClCCSID iv_clCcsid;
    ZolClLanguage iv_clLanguage;
    DuvClFieldNameMap* iv_pclFieldNameMap;
    DuvClAttributeNameMaps* iv_pclAttributeNameMaps;
    DuvClFieldStack iv_clFieldStack;
    DuvClAttributeNumber iv_clNumberAttribute;
    DuvClAttributeDate iv_clDateAttribute;
    DuvClAttributeString iv_clStringAttribute;
    DuvClAttribute* iv_pclOpenAttribute;
    DuvTyUTF16Unit iv_aAttributeText[DuvClAttribute::TEXT_MAX + 1];
    uint8_t iv_fParagraphRecognition;
    uint8_t iv_fExclude;
};

#endif
