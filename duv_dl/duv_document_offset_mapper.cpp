// Translates occurrences found in the normalized text of a document (target positions) into
// positions in its source text, so that they can be marked there. For plain text the constructor
// copies them as they are. For XML the reader's events drive the mapping: a cursor walks the
// source up to the byte index of each event, while the target position grows by the normalized
// length of each piece of text. Occurrences are consumed in ascending order, and one that runs
// over the end of a piece stays open until a later piece closes it. Fields steer both sides:
// excluded ones add no target positions, and a selection limits what is recorded.
#define DUV_SOURCE "duv_dl/duv_document_offset_mapper"
#include "duv_document_offset_mapper.h"

#include "duv_exception.h"
#include "duv_namemap.h"
#include "duv_normalizer.h"
#include "duv_trace.h"

namespace {

bool isSurrogate(DuvTyUTF16Unit u) { return u >= 0xD800 && u <= 0xDFFF; }

/* The code point of the character at p (a lone surrogate stands for
 * itself) and its length in units, never past pEnd. */
uint32_t decodeUtf16(const DuvTyUTF16Unit* p, const DuvTyUTF16Unit* pEnd, uint32_t& rulUnits) {
    const uint32_t u = p[0];
    if (u >= 0xD800 && u <= 0xDBFF && p + 1 < pEnd && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
        rulUnits = 2;
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        return 0x10000 + ((u - 0xD800) << 10) + (p[1] - 0xDC00);
    }
    rulUnits = isSurrogate(static_cast<DuvTyUTF16Unit>(u)) && p + 1 < pEnd ? 2 : 1;
    return u;
}

// Writes one to four bytes without a terminator and returns their number; U+00E9 becomes C3 A9. A
// lone surrogate comes out as three bytes like its neighbours in the range.
uint32_t encodeUtf8(uint32_t c, char* pch) {
    if (c < 0x80) {
        pch[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        pch[0] = static_cast<char>(0xC0 | (c >> 6));
        pch[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        pch[0] = static_cast<char>(0xE0 | (c >> 12));
        pch[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        pch[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    pch[0] = static_cast<char>(0xF0 | (c >> 18));
    pch[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    pch[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    pch[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

}  // namespace

// Each surrogate counts as the start of a pair and moves on by four bytes: 0041 D83D DE00, six
// bytes, are two characters.
uint64_t duvCountUtf16Characters(const DuvTyUTF16Unit* pText, uint64_t ullByteCount) {
    uint64_t ullCharacters = 0;
    uint64_t ullBytes = 0;
    while (ullBytes < ullByteCount) {
        ullBytes += isSurrogate(pText[ullBytes / 2]) ? 4 : 2;
        ++ullCharacters;
    }
    return ullCharacters;
}

// Counts the positions that the characters from pText on take after normalization. pBegin only
// bounds the look back for a preceding character. A character that begins before ullByteCount is
// taken whole, so rullWalked can exceed it by one unit; callers must advance by rullWalked, not by
// their request.
uint64_t duvMeasureUtf16Positions(const DuvClNormalizer* pclNormalizer, const DuvTyUTF16Unit* pBegin,
                                  const DuvTyUTF16Unit* pText, const DuvTyUTF16Unit* pEnd,
                                  uint64_t ullByteCount, uint64_t& rullWalked) {
    // Without a normalizer, or with the plain copy, each character is one position.
    const bool fCounting = pclNormalizer == nullptr || pclNormalizer->getFlags() == 0;
    uint64_t ullPositions = 0;
    const DuvTyUTF16Unit* p = pText;
    const DuvTyUTF16Unit* pPrevious = nullptr;
    while (p < pEnd && static_cast<uint64_t>(p - pText) * 2 < ullByteCount) {
        uint32_t ulUnits = 1;
        const uint32_t c = decodeUtf16(p, pEnd, ulUnits);
        // ASCII characters count as one position without asking the normalizer.
        if (fCounting || c < 0x80) {
            ++ullPositions;
        } else {
            /* The character before goes ahead of it, for a mark that
             * combines with it. */
            char achUtf8[8];
            uint32_t ulBefore = 0;
            // Needed only at the first character, when the walk starts inside the text. If the
            // unit before is the second half of a pair, the step back covers both halves.
            if (pPrevious == nullptr && p > pBegin) {
                pPrevious = p - 1;
                if (pPrevious > pBegin && pPrevious[0] >= 0xDC00 && pPrevious[0] <= 0xDFFF &&
                    pPrevious[-1] >= 0xD800 && pPrevious[-1] <= 0xDBFF)
                    --pPrevious;
            }
            if (pPrevious != nullptr) {
                uint32_t ulPreviousUnits = 1;
                ulBefore = encodeUtf8(decodeUtf16(pPrevious, pEnd, ulPreviousUnits), achUtf8);
            }
            // Both characters lie side by side in achUtf8; at four bytes each at most, they just
            // fill its eight.
            const uint32_t ulLength = encodeUtf8(c, achUtf8 + ulBefore);
            size_t ulByteLength = 0;
            const int32_t lPositions = pclNormalizer->measureUtf8Character(
                achUtf8 + ulBefore, achUtf8, achUtf8 + ulBefore + ulLength, ulByteLength);
            // A result of zero or less, as for a character absorbed by the one before it, adds
            // nothing.
            ullPositions += lPositions > 0 ? static_cast<uint64_t>(lPositions) : 0;
        }
        pPrevious = p;
        p += ulUnits;
    }
    rullWalked = static_cast<uint64_t>(p - pText) * 2;
    return ullPositions;
}

DuvClDocumentOffsetMapper::DuvClDocumentOffsetMapper(const DuvClPointerArray& occurrences)
    : iv_pclOccurrences(&occurrences),
      iv_clOccurrence(occurrences),
      iv_clElements(occurrences.getCount()),
      iv_pText(nullptr),
      iv_ullTextSize(0),
      iv_pCursor(nullptr) {}

DuvClDocumentOffsetMapper::~DuvClDocumentOffsetMapper() = default;

// Only the pointer is kept, so the text must outlive the mapping calls.
void DuvClDocumentOffsetMapper::setDocumentText(const DuvTyUTF16Unit* pText, uint64_t ullByteLength) {
    iv_pText = pText;
    iv_ullTextSize = ullByteLength;
    iv_pCursor = pText;
}

// Plain text has no markup, so positions are taken over unchanged, and the constructor already
// uses up the occurrences.
DuvClDocumentOffsetMapperText::DuvClDocumentOffsetMapperText(const DuvClPointerArray& occurrences)
    : DuvClDocumentOffsetMapper(occurrences) {
    for (; !iv_clOccurrence.isAtEnd(); iv_clOccurrence.next()) {
        const DuvClMappedElement& o = iv_clOccurrence.current();
        iv_clElements.addElement(DuvEnMappedKind_CharacterData, o.iv_ullPosition, o.iv_ullLength);
    }
}

// The field name map must be given, since startField uses it unchecked. The selected fields may be
// null or empty, which records everything, and a null normalizer makes each character one
// position.
DuvClDocumentOffsetMapperXml::DuvClDocumentOffsetMapperXml(const DuvClPointerArray& occurrences,
                                                           DuvClFieldNameMap* pclFieldNameMap,
                                                           const DuvClFieldNumberArray* pclSelectedFields,
                                                           const DuvClNormalizer* pclNormalizer)
    : DuvClDocumentOffsetMapper(occurrences),
      iv_pclFieldNameMap(pclFieldNameMap),
      iv_pclSelectedFields(pclSelectedFields),
      iv_pclNormalizer(pclNormalizer),
      iv_lMarkupKind(0),
      iv_fEntity(0),
      iv_ullSourceByteIndex(0),
      iv_ullSourcePosition(0),
      iv_ullTargetPosition(0),
      iv_ullOpenRemainder(0),
      iv_ullOpenStart(0),
      iv_ullDeclarationLength(0),
      iv_sSelectedDepth(0) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_HIGHLIGHT);
}

DuvClDocumentOffsetMapperXml::~DuvClDocumentOffsetMapperXml() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_HIGHLIGHT);
}

// Must be known before the first event with a byte index, because advanceSource subtracts it, two
// bytes per character: with 10 characters, index 120 is byte 100 of the document.
void DuvClDocumentOffsetMapperXml::setDeclarationLength(uint32_t ulCharacters) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_HIGHLIGHT);
    clTrace.w32("ulCharacters", ulCharacters);
    iv_ullDeclarationLength = ulCharacters;
}

// Only the source side starts again at zero; the target position, the open occurrence and the
// field stack carry on.
void DuvClDocumentOffsetMapperXml::setText(const DuvTyUTF16Unit* pText, uint64_t ullByteLength) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_HIGHLIGHT);
    clTrace.w64("uTextSize", ullByteLength);
    setDocumentText(pText, ullByteLength);
    iv_ullSourceByteIndex = 0;
    iv_ullSourcePosition = 0;
}

/* The reader's byte indices count the declaration put ahead of the
 * document; the cursor counts from the document's first unit. */
void DuvClDocumentOffsetMapperXml::advanceSource(int64_t llByteIndex) {
    if (llByteIndex == 0 || iv_pText == nullptr) return;
    const int64_t llIndex = llByteIndex - 2 * static_cast<int64_t>(iv_ullDeclarationLength);
    // The cursor never moves back; an index at or behind it leaves the position as it is.
    if (llIndex <= static_cast<int64_t>(iv_ullSourceByteIndex)) return;
    const DuvTyUTF16Unit* pEnd = iv_pText + iv_ullTextSize / 2;
    uint64_t ullWalked = 0;
    iv_ullSourcePosition +=
        duvMeasureUtf16Positions(iv_pclNormalizer, iv_pText, iv_pCursor, pEnd,
                                 static_cast<uint64_t>(llIndex) - iv_ullSourceByteIndex, ullWalked);
    // Cursor and byte index advance by what was really walked, so they stay in step even when the
    // requested end falls inside a surrogate pair.
    iv_pCursor += ullWalked / 2;
    iv_ullSourceByteIndex += ullWalked;
}

// The normalized length of the source bytes at the cursor, which stays where it is. It gives the
// extent of a whole tag or entity reference.
uint64_t DuvClDocumentOffsetMapperXml::measureAtCursor(int32_t lByteCount) const {
    if (iv_pText == nullptr || lByteCount <= 0) return 0;
    uint64_t ullWalked = 0;
    return duvMeasureUtf16Positions(iv_pclNormalizer, iv_pText, iv_pCursor, iv_pText + iv_ullTextSize / 2,
                                    static_cast<uint64_t>(lByteCount), ullWalked);
}

uint64_t DuvClDocumentOffsetMapperXml::measurePiece(const DuvTyUTF16Unit* pText,
                                                    uint64_t ullByteLength) const {
    uint64_t ullWalked = 0;
    return duvMeasureUtf16Positions(iv_pclNormalizer, pText, pText, pText + ullByteLength / 2, ullByteLength,
                                    ullWalked);
}

// With a selection in force, an occurrence outside the selected fields is dropped here, after it
// has been mapped and counted like the others.
void DuvClDocumentOffsetMapperXml::record(int32_t lKind, uint64_t ullPosition, uint64_t ullLength) {
    if (iv_pclSelectedFields == nullptr || iv_pclSelectedFields->isEmpty() || iv_sSelectedDepth > 0)
        iv_clElements.addElement(lKind, ullPosition, ullLength);
}

// Records nothing itself: it sets the kind under which mapTagText records the occurrences in the
// tag's text, so it has to be called first. The comment and processing instruction events work
// alike.
void DuvClDocumentOffsetMapperXml::mapStartTag(int64_t llByteIndex, int32_t lByteCount, const char* pszName) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_HIGHLIGHT);
    clTrace.w64("uSourceByteIndex", static_cast<uint64_t>(llByteIndex));
    clTrace.i32("uSourceByteCount", lByteCount);
    clTrace.string("cpszName", pszName);
    iv_lMarkupKind = DuvEnMappedKind_StartTag;
}

void DuvClDocumentOffsetMapperXml::mapEndTag(int64_t llByteIndex, int32_t lByteCount, const char* pszName) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_HIGHLIGHT);
    clTrace.w64("uSourceByteIndex", static_cast<uint64_t>(llByteIndex));
    clTrace.i32("uSourceByteCount", lByteCount);
    clTrace.string("cpszName", pszName);
    iv_lMarkupKind = 0;
}

void DuvClDocumentOffsetMapperXml::mapCharacterData(int64_t llByteIndex, int32_t lByteCount,
                                                    const char* pchText, int32_t lLength) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_HIGHLIGHT);
    clTrace.w64("uSourceByteIndex", static_cast<uint64_t>(llByteIndex));
    clTrace.i32("uSourceByteCount", lByteCount);
    if (clTrace.isOn() && lLength > 0) clTrace.bytes("cpacText", pchText, static_cast<uint64_t>(lLength));
    iv_lMarkupKind = DuvEnMappedKind_CharacterData;
}

void DuvClDocumentOffsetMapperXml::mapComment(int64_t llByteIndex, int32_t lByteCount, const char* pszText) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_HIGHLIGHT);
    clTrace.w64("uSourceByteIndex", static_cast<uint64_t>(llByteIndex));
    clTrace.i32("uSourceByteCount", lByteCount);
    clTrace.string("cpszTargetText", pszText);
    iv_lMarkupKind = DuvEnMappedKind_Comment;
}

void DuvClDocumentOffsetMapperXml::mapProcessingInstruction(int64_t llByteIndex, int32_t lByteCount,
                                                            const char* pszTarget, const char* pszData) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_HIGHLIGHT);
    clTrace.w64("uSourceByteIndex", static_cast<uint64_t>(llByteIndex));
    clTrace.i32("uSourceByteCount", lByteCount);
    clTrace.string("cpszName", pszTarget);
    clTrace.string("cpszData", pszData);
    iv_lMarkupKind = DuvEnMappedKind_ProcessingInstruction;
}

// Maps one piece of character data. The source position is brought to the start of the piece, and
// within it source and target run in parallel, so an occurrence keeps its offset. A reference is
// the exception, as its source is longer than the text it stands for.
void DuvClDocumentOffsetMapperXml::mapText(int64_t llByteIndex, int32_t lByteCount,
                                           const DuvTyUTF16Unit* pText, uint64_t ullByteLength) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_HIGHLIGHT);
    clTrace.w64("uSourceByteIndex", static_cast<uint64_t>(llByteIndex));
    clTrace.i32("uSourceByteCount", lByteCount);
    if (clTrace.isOn()) clTrace.unicode("cpw16TargetText", pText, ullByteLength / 2);
    if (iv_clOccurrence.isAtEnd()) return;
    advanceSource(llByteIndex);
    // An ampersand at the cursor means that the piece comes from a reference such as &amp;, which
    // can only be marked as a whole.
    iv_fEntity = iv_pCursor != nullptr && iv_pCursor < iv_pText + iv_ullTextSize / 2 && *iv_pCursor == u'&';
    // The source cursor has moved on, but the target position has not: excluded text takes no
    // positions in the numbering of the occurrences.
    if (iv_clFields.isExcluded() != 0) return;
    const uint64_t ullTarget = iv_ullTargetPosition;
    const uint64_t ullEnd = ullTarget + measurePiece(pText, ullByteLength);
    const uint64_t ullSource = iv_ullSourcePosition;
    // An occurrence from an earlier piece is still open. Either it swallows this piece too, or it
    // ends here and becomes one element that spans the markup between. Example: target 3, length
    // 5, first piece ending at 5, so 3 remain; if the next piece starts at source 12, the stop is
    // 15 and the element runs from 3 with length 12.
    if (iv_ullOpenRemainder > 0) {
        const uint64_t ullPiece = ullEnd - ullTarget;
        if (iv_ullOpenRemainder > ullPiece) {
            iv_ullOpenRemainder -= ullPiece;
            iv_ullTargetPosition = ullEnd;
            return;
        }
        const uint64_t ullStop =
            ullSource + (iv_fEntity != 0 ? measureAtCursor(lByteCount) : iv_ullOpenRemainder);
        record(DuvEnMappedKind_CharacterData, iv_ullOpenStart, ullStop - iv_ullOpenStart);
        iv_ullOpenRemainder = 0;
        iv_ullOpenStart = 0;
        if (!next()) return;
    }
    // Occurrences that begin ahead of this piece are passed over without an element.
    while (iv_clOccurrence.current().iv_ullPosition < ullTarget)
        if (!next()) return;
    while (iv_clOccurrence.current().iv_ullPosition < ullEnd) {
        const DuvClMappedElement& o = iv_clOccurrence.current();
        // With the piece at target 10 and source 25, an occurrence at 13 starts at source 28.
        uint64_t ullStart = ullSource + (o.iv_ullPosition - ullTarget);
        uint64_t ullLength = o.iv_ullLength;
        if (iv_fEntity != 0) {
            ullStart = ullSource;
            ullLength = measureAtCursor(lByteCount);
        }
        // The end lies beyond this piece. The rest and the source start are kept, and the
        // occurrence stays current until a later piece closes it.
        if (o.iv_ullPosition + o.iv_ullLength > ullEnd) {
            iv_ullOpenRemainder = o.iv_ullPosition + o.iv_ullLength - ullEnd;
            iv_ullOpenStart = ullStart;
            break;
        }
        record(DuvEnMappedKind_CharacterData, ullStart, ullLength);
        if (!next()) return;
    }
    iv_ullTargetPosition = ullEnd;
}

// Maps occurrences that start in the text of a tag, comment or processing instruction. The text
// advances the target position as character data does.
void DuvClDocumentOffsetMapperXml::mapTagText(int64_t llByteIndex, int32_t lByteCount,
                                              const DuvTyUTF16Unit* pText, uint64_t ullByteLength) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_HIGHLIGHT);
    clTrace.w64("uSourceByteIndex", static_cast<uint64_t>(llByteIndex));
    clTrace.i32("uSourceByteCount", lByteCount);
    if (clTrace.isOn()) clTrace.unicode("cpw16TargetText", pText, ullByteLength / 2);
    if (iv_clOccurrence.isAtEnd()) return;
    iv_fEntity = 0;
    advanceSource(llByteIndex);
    if (iv_clFields.isExcluded() != 0) return;
    const uint64_t ullTarget = iv_ullTargetPosition;
    const uint64_t ullEnd = ullTarget + measurePiece(pText, ullByteLength);
    const uint64_t ullSource = iv_ullSourcePosition;
    while (iv_clOccurrence.current().iv_ullPosition >= ullTarget &&
           iv_clOccurrence.current().iv_ullPosition < ullEnd) {
        const DuvClMappedElement& o = iv_clOccurrence.current();
        // Inside a comment the word itself is marked; the 4 is the length of the opening <!--.
        // With the comment at source 20, an occurrence at offset 3 lands on 27. For other markup
        // the whole construct is the element, so two occurrences in one tag yield the same range
        // twice.
        if (iv_lMarkupKind == DuvEnMappedKind_Comment)
            record(DuvEnMappedKind_Comment, ullSource + (o.iv_ullPosition - ullTarget) + 4, o.iv_ullLength);
        else
            record(iv_lMarkupKind, ullSource, measureAtCursor(lByteCount));
        if (!next()) return;
    }
    iv_ullTargetPosition = ullEnd;
}

/* A blank of the collected text; an occurrence running on across it (a
 * phrase over an element boundary) has one position less to come. */
void DuvClDocumentOffsetMapperXml::addBlank() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_HIGHLIGHT);
    ++iv_ullTargetPosition;
    // The remainder stops at 1, because 0 means that no occurrence is open.
    if (iv_ullOpenRemainder > 1) --iv_ullOpenRemainder;
}

void DuvClDocumentOffsetMapperXml::startField(const char* pszFieldName, uint8_t bExclude) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_HIGHLIGHT);
    clTrace.string("cpszFieldName", pszFieldName);
    clTrace.flag("bExcludeContent", bExclude);
    DuvTyFieldNumber usNumber = 0;
    iv_pclFieldNameMap->lookUpNumber(pszFieldName, usNumber);
    // Number 1 after the lookup is treated as an unknown name. The throw comes before the push, so
    // the field stack is unchanged.
    if (usNumber == 1) {
        DuvClException clException(DuvEnReasonCode_Map_name_not_found, pszFieldName);
        duvThrow(clException, DUV_ORIGIN("duv_dl/duv_document_offset_mapper_xml", 744));
    }
    iv_clFields.push(usNumber, bExclude);
    // The depth of the outermost selected field is kept, taken after the push; selected fields
    // nested in it leave it alone.
    if (iv_pclSelectedFields != nullptr && !iv_pclSelectedFields->isEmpty() && iv_sSelectedDepth == 0 &&
        iv_pclSelectedFields->contains(usNumber))
        iv_sSelectedDepth = static_cast<int16_t>(iv_clFields.getDepth());
}

void DuvClDocumentOffsetMapperXml::endField() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_HIGHLIGHT);
    // The comparison must precede the pop, while the depth still counts the ending field. With a
    // selection at depth 2, the end of a child at depth 3 changes nothing.
    if (iv_sSelectedDepth == static_cast<int16_t>(iv_clFields.getDepth())) iv_sSelectedDepth = 0;
    iv_clFields.pop();
}
