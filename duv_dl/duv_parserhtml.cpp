// Splits HTML into text, tags, meta statements and character references and turns them into text,
// field, attribute and break calls on the text-layer document. parseDocument is a state machine
// that collects each construct in a member buffer and passes it to processTag,
// processMetaStatement or processEntity at its closing character; what outgrows its buffer goes
// out as text. startDocument has to come first, as it resets the scan state and looks up the model
// that maps tags and meta names to fields and attributes. Outside index mode the scan runs the
// same way but sends nothing. Encoding detection works on the raw bytes alone.
#define DUV_SOURCE "duv_dl/duv_parserhtml"
#include "duv_parserhtml.h"

#include <string.h>

#include <string>

#include "duv_docinputscanner.h"
#include "duv_documentmodels.h"
#include "duv_errinfo.h"
#include "duv_htmlentities.h"
#include "duv_htmlmodel.h"
#include "duv_htmltags.h"
#include "duv_origin.h"
#include "duv_trace.h"

// detectEncoding compares these names exactly, so they are in lower case. A charset without a row
// leaves the basic guess as it is.
const DuvStHtmlCharset duvHtmlCharsetTable[DUV_HTML_CHARSET_COUNT] = {
    {"iso-8859-1", 819}, {"iso-8859-2", 912}, {"iso-8859-5", 915}, {"iso-8859-6", 1089}, {"iso-8859-7", 813},
};

namespace {

const uint32_t s_ulMsgEntity = 22;

bool isBlank(DuvTyUTF16Unit c) { return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20; }
bool isQuote(DuvTyUTF16Unit c) { return c == 0x22 || c == 0x27; }

/* Units of the character at i: a high surrogate followed by a low one
 * within the text is a pair, every other unit stands alone. */
size_t characterUnits(const DuvTyUTF16Unit* pText, size_t i, size_t ulEnd) {
    const DuvTyUTF16Unit c = pText[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < ulEnd && pText[i + 1] >= 0xDC00 && pText[i + 1] <= 0xDFFF)
        return 2;
    return 1;
}

std::string narrowUnits(const DuvTyUTF16Unit* p, size_t n) {
    std::string s;
    s.reserve(n);
    // The cast keeps only the low byte of a unit, so 0x0141 becomes 0x41. The result suits traces,
    // messages and tag names in ASCII, not document text.
    for (size_t i = 0; i < n; ++i) s += static_cast<char>(p[i]);
    return s;
}

/* One text record of a parsing step: the step's text, then the name it is
 * about (a tag's name, narrowed unit by unit). Nothing is built while
 * tracing is off. */
void traceStep(const char* pszOrigin, const char* pszStep, const DuvTyUTF16Unit* pName = nullptr,
               size_t ulName = 0) {
    if (gs_pclZolTraceInstance.load() == nullptr) return;
    std::string s(pszStep);
    if (pName != nullptr) s += narrowUnits(pName, ulName);
    duvTraceData(ZOL_TRACE_DETAIL_HIGH, DUV_COMP_PARSER, ZOL_TRACE_CSTRING, pszOrigin, "DuvClParserHtml",
                 s.c_str(), s.size());
}

// A unit that does not occur gives pEnd, so callers test the result against pEnd before they read
// it.
const DuvTyUTF16Unit* findUnit(const DuvTyUTF16Unit* p, const DuvTyUTF16Unit* pEnd, DuvTyUTF16Unit c) {
    while (p < pEnd && *p != c) ++p;
    return p;
}

/* One value of a meta statement behind an '=' from p: quoted (either
 * quote closes it) or up to a blank (or the end, when bToEnd). */
bool metaValue(const DuvTyUTF16Unit*& p, const DuvTyUTF16Unit* pEnd, bool bToEnd,
               const DuvTyUTF16Unit*& rpStart, size_t& rulLength) {
    while (p < pEnd && isBlank(*p)) ++p;
    // Nothing but blanks follows the '=', so there is no value.
    if (p >= pEnd) return false;
    if (isQuote(*p)) {
        // The value begins behind the quote, and p ends up behind the closing one, ready for the
        // search for the next '='. A missing closing quote makes the value invalid.
        rpStart = ++p;
        while (p < pEnd && !isQuote(*p)) ++p;
        if (p >= pEnd) return false;
        rulLength = static_cast<size_t>(p - rpStart);
        ++p;
        return true;
    }
    rpStart = p;
    while (p < pEnd && !isBlank(*p)) ++p;
    // An unquoted value that runs to the end is accepted only for the last value of a statement;
    // for the first one it means that the second is missing.
    if (p >= pEnd && !bToEnd) return false;
    rulLength = static_cast<size_t>(p - rpStart);
    return true;
}

// Orders by unit value like a string comparison, but a table reference may fill all 16 units
// without a terminator. In that case the searched reference equals it only if it ends right there,
// at index 16; a longer one sorts behind.
int compareReference(const DuvTyUTF16Unit* pwszReference, const DuvStHtmlEntity& st) {
    for (int i = 0; i < 16; ++i) {
        if (pwszReference[i] != st.awcReference[i]) return pwszReference[i] < st.awcReference[i] ? -1 : 1;
        if (pwszReference[i] == 0) return 0;
    }
    return pwszReference[16] == 0 ? 0 : 1;
}

// Bisects the half-open range from ulLow to ulHigh, so duvHtmlEntityTable has to be sorted in the
// order of compareReference. Upper and lower case differ.
const DuvStHtmlEntity* findEntity(const DuvTyUTF16Unit* pwszReference) {
    size_t ulLow = 0, ulHigh = DUV_HTML_ENTITY_COUNT;
    while (ulLow < ulHigh) {
        const size_t ulMiddle = ulLow + (ulHigh - ulLow) / 2;
        const int iOrder = compareReference(pwszReference, duvHtmlEntityTable[ulMiddle]);
        if (iOrder == 0) return &duvHtmlEntityTable[ulMiddle];
        if (iOrder < 0)
            ulHigh = ulMiddle;
        else
            ulLow = ulMiddle + 1;
    }
    return nullptr;
}

}  // namespace

DuvClParserHtml::DuvClParserHtml(DuvClErrorInfo* pErrorInfo, DuvClDocumentModels* pDocumentModels)
    : DuvClParser(pErrorInfo, pDocumentModels),
      iv_enScanState(DuvEnHtmlScanState_Text),
      iv_bFieldOpen(false),
      iv_bAttributeOpen(false),
      iv_pclHtmlModel(nullptr),
      iv_uTagLength(0),
      iv_uMetaLength(0),
      iv_uEntityLength(0) {
    iv_wszTag[0] = 0;
    iv_wszMeta[0] = 0;
    iv_wszEntity[0] = 0;
}

// The model is looked up anew for each document. A null model is valid and selects the default
// handling in processTag and processMetaPair.
void DuvClParserHtml::startDocument(DuvEnParseMode enMode, DuvClTlDocumentSink* pTlDocument,
                                    DuvClTextCollectorSink* pTextCollector,
                                    DuvClOffsetMapperXmlSink* pOffsetMapper, const char* pszModelName) {
    DuvClParser::startDocument(enMode, pTlDocument, pTextCollector, pOffsetMapper, pszModelName);
    iv_pclHtmlModel = nullptr;
    if (iv_pclDocumentModels != nullptr)
        iv_pclHtmlModel = static_cast<DuvClHtmlModel*>(
            iv_pclDocumentModels->getModel(pszModelName, DuvEnDocumentFormat_Html));
    iv_enScanState = DuvEnHtmlScanState_Text;
    iv_bFieldOpen = false;
    iv_bAttributeOpen = false;
    iv_uTagLength = 0;
    iv_uMetaLength = 0;
    iv_uEntityLength = 0;
}

void DuvClParserHtml::endDocument() {
    iv_pclHtmlModel = nullptr;
    DuvClParser::endDocument();
}

// Together with wordBreak this is where the mode is tested for text and breaks. Direct calls on
// iv_pclTlDocument elsewhere need their own test for index mode.
void DuvClParserHtml::text(const DuvTyUTF16Unit* pText, size_t ulLength) {
    if (ulLength > 0 && iv_enMode == DuvEnParseMode_Index) iv_pclTlDocument->addText(pText, ulLength);
}

void DuvClParserHtml::wordBreak() {
    if (iv_enMode == DuvEnParseMode_Index) iv_pclTlDocument->flushText();
}

// The flags are kept in every mode and only the sink calls depend on index mode. Each flag is
// cleared before its call, so a sink that throws is not asked to end the same field again.
void DuvClParserHtml::endOpenFieldAndAttribute() {
    if (iv_bFieldOpen) {
        iv_bFieldOpen = false;
        if (iv_enMode == DuvEnParseMode_Index) iv_pclTlDocument->endField();
    }
    if (iv_bAttributeOpen) {
        iv_bAttributeOpen = false;
        if (iv_enMode == DuvEnParseMode_Index) iv_pclTlDocument->endAttribute();
    }
}

// setError can throw at the warning threshold, so code behind a call of warn may not run.
void DuvClParserHtml::warn(const char* pszOrigin, DuvEnReasonCode enReason) {
    iv_pclErrorData->setError(pszOrigin, enReason, DuvEnReturnCode_Warning, DuvEnErrorAction_Inform);
}

// Reads one piece of text per call. State and buffers are members, so a tag or reference cut off
// at the end of a piece is continued by the next call.
void DuvClParserHtml::parseDocument(DuvClDocInputScanner& scanner) {
    size_t ulEnd = 0;
    const DuvTyUTF16Unit* pText = scanner.obtainText(ulEnd);
    if (pText == nullptr) return;
    size_t i = 0;
    while (i < ulEnd) {
        const size_t ulUnits = characterUnits(pText, i, ulEnd);
        const DuvTyUTF16Unit c = pText[i];
        switch (iv_enScanState) {
            case DuvEnHtmlScanState_Text: {
                if (c == '<') {
                    iv_wszTag[0] = c;
                    iv_uTagLength = 1;
                    iv_enScanState = DuvEnHtmlScanState_Tag;
                    ++i;
                } else if (c == '&') {
                    iv_wszEntity[0] = c;
                    iv_uEntityLength = 1;
                    iv_enScanState = DuvEnHtmlScanState_Entity;
                    ++i;
                } else {
                    // The run up to the next '<' or '&' goes out in one call. Stepping by single
                    // units is enough here, since no half of a surrogate pair equals either of
                    // them. A '>' outside a tag is ordinary text.
                    size_t j = i + 1;
                    while (j < ulEnd && pText[j] != '<' && pText[j] != '&') ++j;
                    text(pText + i, j - i);
                    i = j;
                }
                break;
            }
            case DuvEnHtmlScanState_Tag:
                // A surrogate pair or too many units end the tag, and all that was collected goes
                // out as text. Collecting continues while the length is at most 1024; the closing
                // '>' can make it 1025 and the terminator follows, so the buffer needs 1026 units.
                if (ulUnits == 2 || iv_uTagLength > 1024) {
                    text(iv_wszTag, iv_uTagLength);
                    text(pText + i, ulUnits);
                    iv_uTagLength = 0;
                    iv_enScanState = DuvEnHtmlScanState_Text;
                } else if (c == ' ' && iv_uTagLength == 5 &&
                           (memcmp(iv_wszTag + 1, u"meta", 8) == 0 ||
                            memcmp(iv_wszTag + 1, u"META", 8) == 0)) {
                    // Reached for exactly <meta or <META followed by a space: five units, of which
                    // the 8 compared bytes are the four letters. Other spellings, or another blank
                    // behind the name, go on as an ordinary tag. iv_wszTag keeps the five units
                    // for the overflow case below.
                    iv_uMetaLength = 0;
                    iv_enScanState = DuvEnHtmlScanState_MetaStatement;
                } else if (c == '>') {
                    iv_wszTag[iv_uTagLength++] = c;
                    iv_wszTag[iv_uTagLength] = 0;
                    const uint32_t uLength = iv_uTagLength;
                    // Length and state are reset before the call, so the scanner is back in its
                    // text state even if processing the tag throws.
                    iv_uTagLength = 0;
                    iv_enScanState = DuvEnHtmlScanState_Text;
                    processTag(iv_wszTag, uLength);
                } else {
                    iv_wszTag[iv_uTagLength++] = c;
                }
                i += ulUnits;
                break;
            case DuvEnHtmlScanState_MetaStatement:
                // Counting ulUnits keeps a surrogate pair from being split at the limit. The test
                // comes before the one for '>', so a statement of 2048 units is already too long
                // when its '>' arrives.
                if (iv_uMetaLength + ulUnits > 2048) {
                    text(iv_wszTag, 5);
                    // Stands for the space behind <meta, which was not stored; without the break
                    // the name would run into the text that follows.
                    wordBreak();
                    text(iv_wszMeta, iv_uMetaLength);
                    text(pText + i, ulUnits);
                    iv_uTagLength = 0;
                    iv_uMetaLength = 0;
                    iv_enScanState = DuvEnHtmlScanState_Text;
                } else if (c == '>') {
                    iv_wszMeta[iv_uMetaLength] = 0;
                    const uint32_t uLength = iv_uMetaLength;
                    iv_uTagLength = 0;
                    iv_uMetaLength = 0;
                    iv_enScanState = DuvEnHtmlScanState_Text;
                    processMetaStatement(iv_wszMeta, uLength);
                } else {
                    for (size_t k = 0; k < ulUnits; ++k) iv_wszMeta[iv_uMetaLength++] = pText[i + k];
                }
                i += ulUnits;
                break;
            case DuvEnHtmlScanState_Entity:
                // The ';' can be the 17th unit at the latest. After that, the next character sends
                // the collected units out as text together with itself, so an '&' that starts no
                // reference is not lost.
                if (ulUnits == 2 || iv_uEntityLength > 16) {
                    text(iv_wszEntity, iv_uEntityLength);
                    text(pText + i, ulUnits);
                    iv_uEntityLength = 0;
                    iv_enScanState = DuvEnHtmlScanState_Text;
                } else if (c == ';') {
                    iv_wszEntity[iv_uEntityLength++] = c;
                    iv_wszEntity[iv_uEntityLength] = 0;
                    const uint32_t uLength = iv_uEntityLength;
                    iv_uEntityLength = 0;
                    iv_enScanState = DuvEnHtmlScanState_Text;
                    processEntity(iv_wszEntity, uLength);
                } else {
                    iv_wszEntity[iv_uEntityLength++] = c;
                }
                i += ulUnits;
                break;
        }
    }
}

// Takes the complete tag with both brackets. In </H1 > the name begins at index 2 and ends at the
// blank; it is looked up as h1, with bEndTag set.
void DuvClParserHtml::processTag(const DuvTyUTF16Unit* pTag, size_t ulLength) {
    // Two units can only be <>, which has no name and stays text. The test also makes reading
    // pTag[1] and the arithmetic for pEnd valid.
    if (ulLength < 3) {
        text(pTag, ulLength);
        return;
    }
    const bool bEndTag = pTag[1] == '/';
    const DuvTyUTF16Unit* p = pTag + (bEndTag ? 2 : 1);
    const DuvTyUTF16Unit* pEnd = pTag + ulLength - 1;
    while (p < pEnd && isBlank(*p)) ++p;
    const DuvTyUTF16Unit* pName = p;
    while (p < pEnd && !isBlank(*p)) ++p;
    const size_t ulName = static_cast<size_t>(p - pName);
    /* Longer names are not in the table: eleven units decide. */
    DuvTyUTF16Unit awcName[12];
    const size_t ulCopied = ulName < 11 ? ulName : 11;
    for (size_t k = 0; k < ulCopied; ++k) {
        const DuvTyUTF16Unit c = pName[k];
        // Only A to Z change, by adding 0x20 ('H' 0x48 becomes 'h' 0x68), so the lookup does not
        // depend on a locale.
        awcName[k] = (c >= 'A' && c <= 'Z') ? static_cast<DuvTyUTF16Unit>(c + 0x20) : c;
    }
    awcName[ulCopied] = 0;
    traceStep(DUV_HERE, "Looking up tag action");
    const DuvStHtmlTag* pstTag = duvHtmlFindTag(awcName);
    if (pstTag == nullptr) {
        traceStep(DUV_HERE, "unknown tag, ignored ", pName, ulName);
        return;
    }
    // The table can mark a tag as one that ends open fields; only its start form does so, before
    // its own action runs.
    if (pstTag->lEndField == 1 && !bEndTag) {
        traceStep(DUV_HERE, "Tried to end field due to tag ", awcName, ulCopied);
        endOpenFieldAndAttribute();
    }
    switch (pstTag->enAction) {
        case DuvEnHtmlTagAction_Remove:
            traceStep(DUV_HERE, "Removed tag ", awcName, ulCopied);
            break;
        case DuvEnHtmlTagAction_Field:
            traceStep(DUV_HERE, "field start/end tag ", awcName, ulCopied);
            // The break has to precede the end of the field, so that the last word is still
            // counted to it. Fields do not nest: a field tag closes whatever is open, and its end
            // tag does not reopen an outer field.
            wordBreak();
            endOpenFieldAndAttribute();
            if (bEndTag) break;
            if (iv_pclHtmlModel != nullptr) {
                // The last argument selects the kind of item: true asks for a field and false for
                // an attribute. A tag may match both, and an item without a name opens nothing.
                const DuvClHtmlModelItem* pField = iv_pclHtmlModel->matchTag(awcName, ulCopied, true);
                if (pField != nullptr && pField->getName() != nullptr) {
                    traceStep(DUV_HERE, "starting field (acc. to model) ", awcName, ulCopied);
                    if (iv_enMode == DuvEnParseMode_Index)
                        iv_pclTlDocument->startField(pField->getName(), pField->isExcluded() ? 1 : 0);
                    // Set in every mode, so that starts and ends stay paired even when nothing is
                    // sent.
                    iv_bFieldOpen = true;
                }
                const DuvClHtmlModelItem* pAttribute = iv_pclHtmlModel->matchTag(awcName, ulCopied, false);
                if (pAttribute != nullptr && pAttribute->getName() != nullptr) {
                    if (iv_enMode == DuvEnParseMode_Index)
                        iv_pclTlDocument->startAttribute(pAttribute->getName(), pAttribute->getItemType(), 0);
                    iv_bAttributeOpen = true;
                }
            } else {
                traceStep(DUV_HERE, "starting field (using default model) ", awcName, ulCopied);
                // Without a model the field is named after the tag in lower case, so <H1> opens
                // h1. The name lives in a temporary string that is gone after the call, so a sink
                // that keeps it has to copy it.
                if (iv_enMode == DuvEnParseMode_Index)
                    iv_pclTlDocument->startField(narrowUnits(awcName, ulCopied).c_str(), 0);
                iv_bFieldOpen = true;
            }
            break;
        case DuvEnHtmlTagAction_Whitespace:
            traceStep(DUV_HERE, "Replaced by whitespace: ", awcName, ulCopied);
            wordBreak();
            break;
        case DuvEnHtmlTagAction_ParagraphEnd:
            traceStep(DUV_HERE, "Replaced by paragraph end: ", awcName, ulCopied);
            // A paragraph ends its last word too; the mark keeps its place
            // in front of the break.
            if (iv_enMode == DuvEnParseMode_Index) iv_pclTlDocument->setSegment(1);
            wordBreak();
            break;
        // The start tag opens a field whose excluded flag is 1 and shares iv_bFieldOpen with
        // ordinary fields. The end tag closes the field that is open, if any, and leaves an open
        // attribute alone.
        case DuvEnHtmlTagAction_Excluded:
            wordBreak();
            if (!bEndTag) {
                if (iv_enMode == DuvEnParseMode_Index) iv_pclTlDocument->startField("", 1);
                iv_bFieldOpen = true;
            } else if (iv_bFieldOpen) {
                iv_bFieldOpen = false;
                if (iv_enMode == DuvEnParseMode_Index) iv_pclTlDocument->endField();
            }
            break;
    }
}

// Takes what stood between <meta and '>'. The words before the two '=' are not examined, only
// their order counts: name="author" content="Report" gives the pair author and Report.
// charset=utf-8 on its own has no second value and gives the warning.
void DuvClParserHtml::processMetaStatement(const DuvTyUTF16Unit* pText, size_t ulLength) {
    const DuvTyUTF16Unit* pEnd = pText + ulLength;
    // A zero unit makes the statement unusable: the part in front of it goes out as plain text,
    // without a warning.
    const DuvTyUTF16Unit* pZero = findUnit(pText, pEnd, 0);
    if (pZero < pEnd) {
        text(pText, static_cast<size_t>(pZero - pText));
        return;
    }
    if (ulLength == 0) {
        warn(DUV_HERE, DuvEnReasonCode_Htmlparser_invalid_meta_statement);
        return;
    }
    const DuvTyUTF16Unit* pName = nullptr;
    const DuvTyUTF16Unit* pContent = nullptr;
    size_t ulName = 0;
    size_t ulContent = 0;
    const DuvTyUTF16Unit* p = findUnit(pText, pEnd, '=');
    bool bFound = false;
    if (p < pEnd && metaValue(++p, pEnd, false, pName, ulName)) {
        p = findUnit(p, pEnd, '=');
        if (p < pEnd && metaValue(++p, pEnd, true, pContent, ulContent)) bFound = true;
    }
    if (!bFound) {
        warn(DUV_HERE, DuvEnReasonCode_Htmlparser_invalid_meta_statement);
        return;
    }
    processMetaPair(pName, ulName, pContent, ulContent);
}

// Sends one name and its content. With a model the name only selects the field and attribute, and
// the content becomes their text.
void DuvClParserHtml::processMetaPair(const DuvTyUTF16Unit* pName, size_t ulName,
                                      const DuvTyUTF16Unit* pContent, size_t ulContent) {
    // Without a model both parts are ordinary text, each with a break behind it, and references in
    // the content are not resolved.
    if (iv_pclHtmlModel == nullptr) {
        text(pName, ulName);
        wordBreak();
        text(pContent, ulContent);
        wordBreak();
        return;
    }
    // This only warns. If setError does not throw, the long name is still looked up in the model.
    if (ulName > 1024) {
        iv_pclErrorData->addMessage(s_ulMsgEntity) << ": " << narrowUnits(pName, ulName);
        warn(DUV_HERE, DuvEnReasonCode_Docmodel_tag_too_long);
    }
    const DuvClHtmlModelItem* pField = iv_pclHtmlModel->matchMeta(pName, ulName, true);
    if (pField != nullptr && pField->getName() != nullptr) {
        if (iv_enMode == DuvEnParseMode_Index)
            iv_pclTlDocument->startField(pField->getName(), pField->isExcluded() ? 1 : 0);
        iv_bFieldOpen = true;
    }
    const DuvClHtmlModelItem* pAttribute = iv_pclHtmlModel->matchMeta(pName, ulName, false);
    if (pAttribute != nullptr && pAttribute->getName() != nullptr) {
        if (iv_enMode == DuvEnParseMode_Index)
            iv_pclTlDocument->startAttribute(pAttribute->getName(), pAttribute->getItemType(), 0);
        iv_bAttributeOpen = true;
    }
    /* The content with its references resolved; a reference whose ';' is
     * not among its first 16 units stays text. */
    DuvTyUTF16Unit awcReference[ENTITY_SIZE];
    // ulSent is the first unit of the content not yet sent. For R&amp;D the '&' is at 1 and the
    // ';' at 5: R goes out as text, the five units &amp; go to processEntity, ulSent becomes 6 and
    // D follows behind the loop.
    size_t ulSent = 0;
    size_t ulReference = 0;
    size_t ulReferenceStart = 0;
    bool bInReference = false;
    for (size_t i = 0; i < ulContent; ++i) {
        const DuvTyUTF16Unit c = pContent[i];
        if (!bInReference) {
            if (c == '&') {
                bInReference = true;
                ulReferenceStart = i;
                awcReference[0] = c;
                ulReference = 1;
            }
            continue;
        }
        // ulReference never exceeds 17, because the branches below end the reference at that
        // length. A second '&' inside an open reference is collected like any other unit.
        awcReference[ulReference++] = c;
        if (c == ';' && ulReference <= 16) {
            awcReference[ulReference] = 0;
            text(pContent + ulSent, ulReferenceStart - ulSent);
            processEntity(awcReference, ulReference);
            ulSent = i + 1;
            bInReference = false;
        } else if (ulReference >= 17) {
            text(pContent + ulSent, i + 1 - ulSent);
            ulSent = i + 1;
            bInReference = false;
        }
    }
    // Also sends a reference still open at the end of the content, since ulSent has not moved past
    // its '&'.
    text(pContent + ulSent, ulContent - ulSent);
    // The break comes first, so that the last word of the content belongs to the field about to be
    // closed.
    wordBreak();
    endOpenFieldAndAttribute();
}

// Takes a reference with its '&' and ';' and sends either the character it stands for or the
// reference itself as text.
void DuvClParserHtml::processEntity(const DuvTyUTF16Unit* pReference, size_t ulLength) {
    const DuvTyUTF16Unit* pEnd = pReference + ulLength;
    const DuvTyUTF16Unit* pZero = findUnit(pReference, pEnd, 0);
    if (pZero < pEnd) {
        text(pReference, static_cast<size_t>(pZero - pReference));
        return;
    }
    if (ulLength >= 2 && pReference[1] == '#') {
        /* Decimal only; a value beyond the code space stays text. */
        uint32_t ulValue = 0;
        // Starts behind &# and stops before the ';'. For &#65; it reads the digits at 2 and 3 and
        // gets 65, the letter A.
        for (size_t k = 2; k + 1 < ulLength; ++k) {
            const DuvTyUTF16Unit c = pReference[k];
            if (c < '0' || c > '9') {
                // The message holds the units behind the '#' up to and including the wrong one,
                // which is k - 1 units. For &#x41; that is just x; the value 0 then keeps the
                // reference as text.
                iv_pclErrorData->setContextMessage(s_ulMsgEntity, narrowUnits(pReference + 2, k - 1).c_str());
                warn(DUV_HERE, DuvEnReasonCode_Htmlparser_undefined_entity);
                ulValue = 0;
                break;
            }
            // Digits stop counting once the value is beyond the code space. The largest possible
            // result is 1114111 * 10 + 9 = 11141119, so the 32-bit value cannot overflow however
            // many digits follow.
            if (ulValue <= 0x10FFFF) ulValue = ulValue * 10 + static_cast<uint32_t>(c - '0');
        }
        // 0 also covers a reference without digits. Values in the surrogate range are refused
        // because they are no characters of their own.
        if (ulValue == 0 || ulValue > 0x10FFFF || (ulValue >= 0xD800 && ulValue <= 0xDFFF)) {
            traceStep(DUV_HERE, "Entity not recognized, saving as string");
            text(pReference, ulLength);
            return;
        }
        traceStep(DUV_HERE, "Saving entity");
        if (ulValue <= 0xFFFF) {
            const DuvTyUTF16Unit wc = static_cast<DuvTyUTF16Unit>(ulValue);
            text(&wc, 1);
        } else {
            // Forms a surrogate pair. For 128512 (0x1F600) the offset is 0xF600; its upper bits
            // 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
            const uint32_t ulOffset = ulValue - 0x10000;
            const DuvTyUTF16Unit awc[2] = {static_cast<DuvTyUTF16Unit>(0xD800 + (ulOffset >> 10)),
                                           static_cast<DuvTyUTF16Unit>(0xDC00 + (ulOffset & 0x3FF))};
            text(awc, 2);
        }
        return;
    }
    // The table is searched with the whole reference, '&' and ';' included. compareReference reads
    // no further than index 16, so longer references are ruled out beforehand.
    const DuvStHtmlEntity* pstEntity = ulLength <= 16 ? findEntity(pReference) : nullptr;
    if (pstEntity != nullptr) {
        traceStep(DUV_HERE, "Adding entity to text layer");
        text(&pstEntity->wcCharacter, 1);
        return;
    }
    iv_pclErrorData->setContextMessage(s_ulMsgEntity,
                                       narrowUnits(pReference, ulLength < 16 ? ulLength : 16).c_str());
    // The warning comes before the text: if it throws, the reference is not sent.
    warn(DUV_HERE, DuvEnReasonCode_Htmlparser_undefined_entity);
    text(pReference, ulLength);
}

// Starts from the basic guess and replaces it only when the first <meta in the head names a
// charset from the table. The search is for ASCII bytes in lower case and ends at the first zero
// byte.
void DuvClParserHtml::detectEncoding(const char* pchData, uint64_t ullLength, DuvTyCCSID& rusCcsid) {
    char achHead[DUV_DETECTION_HEAD_SIZE + 1];
    duvCopyDetectionHead(pchData, ullLength, achHead);
    rusCcsid = duvDetectEncodingBase(pchData, ullLength);
    char* pszMeta = strstr(achHead, "<meta");
    if (pszMeta == nullptr) return;
    char* pszClose = strchr(pszMeta, '>');
    if (pszClose == nullptr) return;
    // Cuts the statement at its '>' or at the quote before it, so the charset name ends the
    // string. For content="text/html; charset=iso-8859-2"> what remains behind charset= is
    // iso-8859-2, which gives 912. At least <meta stands in front of pszClose, so index -1 is
    // valid.
    if (pszClose[-1] == '"') --pszClose;
    *pszClose = 0;
    const char* pszCharset = strstr(pszMeta, "charset=");
    if (pszCharset == nullptr) return;
    pszCharset += 8;
    for (const DuvStHtmlCharset& st : duvHtmlCharsetTable) {
        // The rest of the statement has to equal the name completely, so anything behind the
        // charset name prevents a match and leaves the basic guess.
        if (strcmp(st.pszName, pszCharset) == 0) {
            rusCcsid = st.usCcsid;
            return;
        }
    }
}
