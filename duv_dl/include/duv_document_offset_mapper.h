/* The offset mappers: the consumers of a highlighting pass in mapping
 * mode. They turn occurrences located in the collected text (mapped
 * elements of kind 0, in increasing order of position) back into ranges of
 * the document text, one mapped element per occurrence they meet.
 *
 * Unit: both sides count text positions, one position per character as the
 * index's normalizer measures it (measureUtf8Character; a surrogate pair
 * is one character). The collected text and the fill step count in that
 * unit too, so a character that normalization expands (an umlaut to two
 * letters) shifts nothing behind it. A normalizer that changes no
 * character counts one position per character.
 *
 * DuvClDocumentOffsetMapperText: a plain-text document is its collected
 * text, so every occurrence is recorded as it stands when the mapper is
 * made; the parser calls nothing.
 *
 * DuvClDocumentOffsetMapperXml: fed by the XML parser call for call as
 * the text collector was, so its target position walks the collected text
 * in step. Between markup events the source cursor moves forward over the
 * document text (counting only the bytes between consecutive events),
 * never back. Kinds recorded: 100000 character data (the whole reference
 * when the piece came from a character or entity reference), 100001 the
 * occurrence inside a comment, 100002 the whole start tag for an attribute
 * value, 100003 the whole processing instruction. With selected fields only
 * occurrences inside the outermost open selected field are recorded; every
 * occurrence met counts as handled either way. */
#ifndef DUV_DOCUMENT_OFFSET_MAPPER_H
#define DUV_DOCUMENT_OFFSET_MAPPER_H

#include <stdint.h>

#include "duv_openfields.h"
#include "duv_parser.h"
#include "duv_pointerarray.h"

class DuvClFieldNameMap;
class DuvClNormalizer;

/* The UTF-16 characters that cover a byte count from the start of a text:
 * a unit from 0xD800 to 0xDFFF is a character of 4 bytes with the unit
 * after it, any other unit one of 2; the walk stops once the bytes walked
 * reach or pass the count. */
uint64_t duvCountUtf16Characters(const DuvTyUTF16Unit* pText, uint64_t ullByteCount);

/* The same walk in text positions: each character counts what the
 * normalizer measures for it (a mark with the character before it, when
 * that lies at or after pBegin); a null normalizer counts 1 per character.
 * The walk never passes pEnd; rullWalked receives the bytes walked. */
uint64_t duvMeasureUtf16Positions(const DuvClNormalizer* pclNormalizer, const DuvTyUTF16Unit* pBegin,
                                  const DuvTyUTF16Unit* pText, const DuvTyUTF16Unit* pEnd,
                                  uint64_t ullByteCount, uint64_t& rullWalked);

class DuvClDocumentOffsetMapper {
public:
    explicit DuvClDocumentOffsetMapper(const DuvClPointerArray& occurrences);
    virtual ~DuvClDocumentOffsetMapper();
    DuvClDocumentOffsetMapper(const DuvClDocumentOffsetMapper&) = delete;
    DuvClDocumentOffsetMapper& operator=(const DuvClDocumentOffsetMapper&) = delete;

    virtual DuvEnDocumentFormat getDocumentFormat() const = 0;

    /* The whole document text, before the parser feeds it. */
    void setDocumentText(const DuvTyUTF16Unit* pText, uint64_t ullByteLength);

    const DuvClPointerArray& getElements() const { return iv_clElements; }

protected:
    const DuvClPointerArray* iv_pclOccurrences;
    DuvClPointerArrayIterator iv_clOccurrence;
    DuvClPointerArray iv_clElements;
    const DuvTyUTF16Unit* iv_pText;
    uint64_t iv_ullTextSize;
    const DuvTyUTF16Unit* iv_pCursor;
};

class DuvClDocumentOffsetMapperText : public DuvClDocumentOffsetMapper {
public:
    explicit DuvClDocumentOffsetMapperText(const DuvClPointerArray& occurrences);
    DuvEnDocumentFormat getDocumentFormat() const override { return DuvEnDocumentFormat_Text; }
};

class DuvClDocumentOffsetMapperXml : public DuvClDocumentOffsetMapper, public DuvClOffsetMapperXmlSink {
public:
    /* The selected fields and the normalizer are the highlighter's. */
    DuvClDocumentOffsetMapperXml(const DuvClPointerArray& occurrences, DuvClFieldNameMap* pclFieldNameMap,
                                 const DuvClFieldNumberArray* pclSelectedFields,
                                 const DuvClNormalizer* pclNormalizer);
    ~DuvClDocumentOffsetMapperXml() override;

    DuvEnDocumentFormat getDocumentFormat() const override { return DuvEnDocumentFormat_Xml; }

    void setDeclarationLength(uint32_t ulCharacters) override;
    void setText(const DuvTyUTF16Unit* pText, uint64_t ullByteLength) override;
    void mapStartTag(int64_t llByteIndex, int32_t lByteCount, const char* pszName) override;
    void mapEndTag(int64_t llByteIndex, int32_t lByteCount, const char* pszName) override;
    void mapCharacterData(int64_t llByteIndex, int32_t lByteCount, const char* pchText,
                          int32_t lLength) override;
    void mapText(int64_t llByteIndex, int32_t lByteCount, const DuvTyUTF16Unit* pText,
                 uint64_t ullByteLength) override;
    void mapTagText(int64_t llByteIndex, int32_t lByteCount, const DuvTyUTF16Unit* pText,
                    uint64_t ullByteLength) override;
    void mapComment(int64_t llByteIndex, int32_t lByteCount, const char* pszText) override;
    void mapProcessingInstruction(int64_t llByteIndex, int32_t lByteCount, const char* pszTarget,
                                  const char* pszData) override;
    void addBlank() override;
    /* A name the index does not know is reason 403 (error). */
    void startField(const char* pszFieldName, uint8_t bExclude) override;
    void endField() override;

    uint64_t getSourcePosition() const { return iv_ullSourcePosition; }
    uint64_t getTargetPosition() const { return iv_ullTargetPosition; }

private:
    void advanceSource(int64_t llByteIndex);
    /* Positions of the document text covering that many bytes at the cursor. */
    uint64_t measureAtCursor(int32_t lByteCount) const;
    uint64_t measurePiece(const DuvTyUTF16Unit* pText, uint64_t ullByteLength) const;
    void record(int32_t lKind, uint64_t ullPosition, uint64_t ullLength);
    /* The next occurrence in line; false when every one is handled. */
    bool next() {
        iv_clOccurrence.next();
        return !iv_clOccurrence.isAtEnd();
    }

    DuvClFieldNameMap* iv_pclFieldNameMap;
    const DuvClFieldNumberArray* iv_pclSelectedFields;
    const DuvClNormalizer* iv_pclNormalizer;
    int32_t iv_lMarkupKind;
    uint8_t iv_fEntity;
    uint64_t iv_ullSourceByteIndex;
    uint64_t iv_ullSourcePosition;
    uint64_t iv_ullTargetPosition;
    uint64_t iv_ullOpenRemainder;
    uint64_t iv_ullOpenStart;
    DuvClOpenFields iv_clFields;
    uint64_t iv_ullDeclarationLength;
    int16_t iv_sSelectedDepth;
};

#endif
