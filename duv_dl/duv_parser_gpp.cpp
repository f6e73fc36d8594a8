// The structured-text parser: model and finder per document, the scan.
#define DUV_SOURCE "duv_dl/duv_parser_gpp"
#include "duv_parser_gpp.h"

#include <string>

#include "duv_documentmodels.h"
#include "duv_errinfo.h"
#include "duv_gpp_tag_finder.h"
#include "duv_gpp_tag_info.h"
#include "duv_gppmodel.h"
#include "duv_memory.h"
#include "duv_origin.h"
#include "duv_textcursor.h"
#include "duv_trace.h"

namespace {

/* Takes the events of a document opened without a text-layer document. */
class DuvClNullTlDocument : public DuvClTlDocumentSink {
public:
    // Every call is ignored and there is no state, so one object can serve any number of parsers
    // and documents.
    void addText(const DuvTyUTF16Unit*, uint64_t) override {}
    void flushText() override {}
    void setSegment(uint16_t) override {}
    void startField(const char*, uint8_t) override {}
    void endField() override {}
    void startAttribute(const char*, int32_t, uint8_t) override {}
    void endAttribute() override {}
};

bool isHighSurrogate(DuvTyUTF16Unit c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(DuvTyUTF16Unit c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A high surrogate followed by a low one inside the text is one character
// of two units; every other unit, a lone surrogate too, stands alone.
size_t characterUnits(const DuvTyUTF16Unit* p, const DuvTyUTF16Unit* pEnd) {
    return isHighSurrogate(p[0]) && p + 1 < pEnd && isLowSurrogate(p[1]) ? 2 : 1;
}

// The length handed to the trace is in bytes, so a tag of 4 units is recorded as 8 bytes. The
// early return keeps the cost of a tag to one load while tracing is off.
void traceTag(const char* pszOrigin, const char* pszLabel, const DuvTyUTF16Unit* pTag, size_t ulUnits) {
    if (gs_pclZolTraceInstance.load(std::memory_order_relaxed) == nullptr) return;
    duvTraceData(ZOL_TRACE_DETAIL_HIGH, DUV_COMP_PARSER, ZOL_TRACE_UNICODE, pszOrigin, pszLabel, pTag,
                 ulUnits * sizeof(DuvTyUTF16Unit));
}

}  // namespace

DuvClParserGpp::DuvClParserGpp(DuvClErrorInfo* pErrorInfo, DuvClDocumentModels* pDocumentModels)
    : DuvClParser(pErrorInfo, pDocumentModels),
      iv_enScanState(DuvEnGppScanState_Idle),
      iv_pclCursor(nullptr),
      iv_pclTagFinder(nullptr),
      iv_pclModel(nullptr),
      iv_pclTagInfo(nullptr),
      iv_pw16EndTag(nullptr),
      iv_pw16EndTagPos(nullptr) {}

// The finder and the cursor belong to the parser and are kept from document to document. The model
// and the sinks are not deleted here.
DuvClParserGpp::~DuvClParserGpp() {
    duvDelete(iv_pclTagFinder);
    duvDelete(iv_pclCursor);
}

// Prepares the finder for the model, opens the document and puts the scan into its first state.
// The finder is rebuilt only when the model object changes, so documents that share a model reuse
// it.
void DuvClParserGpp::startDocument(DuvEnParseMode enMode, DuvClTlDocumentSink* pTlDocument,
                                   DuvClTextCollectorSink* pTextCollector,
                                   DuvClOffsetMapperXmlSink* pOffsetMapper, const char* pszModelName) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_MED, DUV_COMP_PARSER);
    if (clTrace.isOn()) {
        const std::string text = std::string("DuvClParserGpp::startDocument with model: ") +
                                 (pszModelName != nullptr ? pszModelName : "previous model");
        clTrace.string("model", text.c_str());
    }
    DuvClGppModel* pclNew = iv_pclDocumentModels != nullptr
                                ? static_cast<DuvClGppModel*>(iv_pclDocumentModels->getModel(
                                      pszModelName, DuvEnDocumentFormat_Structured))
                                : nullptr;

    // Within one collection a name stands for one model object, so the same
    // object is the same name; comparing objects never reads a model that a
    // reopened collection has already freed.
    if (iv_pclTagFinder == nullptr || pclNew != iv_pclModel) {
        // Both members are cleared before the new finder is filled. If filling it throws, the
        // parser holds no deleted finder, and the next startDocument builds one from scratch.
        duvDelete(iv_pclTagFinder);
        iv_pclTagFinder = nullptr;
        iv_pclModel = nullptr;
        DuvTyOwned<DuvClGppTagFinder> pclFinder = duvMakeOwned<DuvClGppTagFinder>();
        if (pclNew != nullptr)
            for (uint16_t us = 0; us < pclNew->getNumItems(); ++us)
                pclFinder->addTag(*pclNew->getGppItem(us));
        iv_pclTagFinder = pclFinder.release();
    }
    iv_pclModel = pclNew;

    static DuvClNullTlDocument s_clNoDocument;
    DuvClParser::startDocument(enMode, pTlDocument != nullptr ? pTlDocument : &s_clNoDocument, pTextCollector,
                               pOffsetMapper, pszModelName);
    iv_pclTagInfo = nullptr;
    iv_pw16EndTag = iv_pw16EndTagPos = nullptr;
    // At the warning threshold this throws: the finder matches the model by
    // then, and the document stays unopened.
    if (pclNew == nullptr)
        iv_pclErrorData->setError(DUV_HERE, DuvEnReasonCode_Gpp_no_model_used, DuvEnReturnCode_Warning,
                                  DuvEnErrorAction_Inform);
    // Set only after the warning above, so when setError throws, an idle parser stays idle and
    // parseDocument reads nothing.
    iv_enScanState = DuvEnGppScanState_SeekStartTag;
    iv_pclTagFinder->startSearch();
}

void DuvClParserGpp::endDocument() {
    iv_enScanState = DuvEnGppScanState_Idle;
    DuvClParser::endDocument();
}

// Reads one document per startDocument: finish leaves the parser idle, so a second call without a
// new start returns at once.
void DuvClParserGpp::parseDocument(DuvClDocInputScanner& scanner) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_MED, DUV_COMP_PARSER);
    // No document open (startDocument failed or was not called): nothing to read.
    if (iv_enScanState == DuvEnGppScanState_Idle) return;
    const uint64_t ullLookAhead = iv_pclTagFinder->longestTagLength() + 1;
    // The cursor is reused only when it was set up for the same look-ahead. With a longest tag of
    // 10 units the look-ahead is 11, and a model whose longest tag has 12 units needs a new
    // cursor.
    if (iv_pclCursor != nullptr && iv_pclCursor->getTag() == ullLookAhead) {
        iv_pclCursor->attach(scanner);
    } else {
        duvDelete(iv_pclCursor);
        // Cleared before the new cursor is built, so that a failure there does not leave the
        // destructor a deleted one.
        iv_pclCursor = nullptr;
        iv_pclCursor = duvNew<DuvClTextCursor>(scanner, ullLookAhead);
    }
    try {
        scan();
    } catch (...) {
        // A sink or a warning may throw in the middle of a tag. The parser becomes idle before the
        // exception goes on, so it can take the next document.
        finish();
        throw;
    }
    finish();
}

// Works on four positions of the cursor. Text from iv_pPendingStart to iv_pPendingEnd is accepted
// but not yet handed on, iv_pMark is where the current tag candidate begins, and iv_pCurrent is
// the next unit to read. The inner loop runs until nothing is unread; the state then tells whether
// the scan is done or an unfinished candidate has to be read again.
void DuvClParserGpp::scan() {
    DuvClTextCursor& c = *iv_pclCursor;
    for (;;) {
        while (c.iv_pCurrent < c.iv_pEnd) {
            skipText();
            if (c.iv_pCurrent >= c.iv_pEnd) break;
            const DuvTyUTF16Unit* pChar = c.iv_pCurrent;
            const size_t ulUnits = characterUnits(pChar, c.iv_pEnd);
            c.iv_pCurrent += ulUnits;
            scanCharacter(pChar, ulUnits);
        }
        switch (iv_enScanState) {
            case DuvEnGppScanState_MatchStartTag:
                // The unfinished candidate is read again as text.
                c.iv_pCurrent = c.iv_pMark;
                // The skip state takes the candidate's first character as text before seeking
                // resumes. Without it the same candidate would be found at the same place for
                // ever.
                iv_enScanState = DuvEnGppScanState_SkipAfterStartTagMismatch;
                continue;
            case DuvEnGppScanState_SeekEndTag:
                // The warning comes before the text, so if it throws, the pending text is not
                // handed on.
                warnEndTagPending(DUV_HERE);
                handOnPendingText();
                return;
            case DuvEnGppScanState_MatchEndTag:
                warnEndTagPending(DUV_HERE);
                c.iv_pCurrent = c.iv_pMark;
                // Seeking is not resumed here: the end tag can no longer be completed, and going
                // back to it would give the same warning again.
                iv_enScanState = DuvEnGppScanState_TextToEnd;
                continue;
            case DuvEnGppScanState_SeekStartTag:
            case DuvEnGppScanState_TextToEnd:
                handOnPendingText();
                return;
            default:
                return;
        }
    }
}

// A run of characters that are text whatever follows them, taken at once:
// while seeking a start tag those that no tag begins with, while seeking an
// end tag those that differ from its first unit, and all of them once the
// rest is text. The scan state is unchanged by such characters.
void DuvClParserGpp::skipText() {
    DuvClTextCursor& c = *iv_pclCursor;
    const DuvTyUTF16Unit* p = c.iv_pCurrent;
    const DuvTyUTF16Unit* const pEnd = c.iv_pEnd;
    if (iv_enScanState == DuvEnGppScanState_SeekStartTag) {
        DuvClGppTagFinder& clFinder = *iv_pclTagFinder;
        while (p < pEnd) {
            const size_t ulUnits = characterUnits(p, pEnd);
            // A cheap test on the first unit; the finder is only started for units that some tag
            // may begin with.
            if (!clFinder.mayBegin(p[0])) {
                p += ulUnits;
                continue;
            }
            // This is a trial. Its result is dropped when a candidate is seen, because
            // scanCharacter starts the search again and feeds the same character once more.
            clFinder.startSearch();
            if (clFinder.feed(p[0]) && (ulUnits == 1 || clFinder.feed(p[1]))) break;
            p += ulUnits;
        }
    } else if (iv_enScanState == DuvEnGppScanState_SeekEndTag) {
        // The loop steps by whole characters, so the second half of a surrogate pair is never
        // taken for the start of the end tag.
        const DuvTyUTF16Unit wcFirst = iv_pw16EndTag[0];
        while (p < pEnd && *p != wcFirst) p += characterUnits(p, pEnd);
    } else if (iv_enScanState == DuvEnGppScanState_TextToEnd) {
        p = pEnd;
    }
    // The test matters in the two match states, where p has not moved: setting iv_pMark there
    // would lose the start of the candidate. When p has moved, the skipped run joins the pending
    // text.
    if (p != c.iv_pCurrent) c.iv_pCurrent = c.iv_pMark = c.iv_pPendingEnd = p;
}

// Takes one step of the state machine. The caller has already moved iv_pCurrent behind the
// character, so accepting it as text needs no further move, and rejecting a candidate means going
// back to iv_pMark.
void DuvClParserGpp::scanCharacter(const DuvTyUTF16Unit* pChar, size_t ulUnits) {
    switch (iv_enScanState) {
        case DuvEnGppScanState_SeekStartTag:
            // A fresh search for each starting character. A tag of a single character is complete
            // at once and goes straight to startTagFound without the match state.
            iv_pclTagFinder->startSearch();
            if (!feedCharacter(pChar, ulUnits))
                takeAsText();
            else if (const DuvClGppTagInfo* pclInfo = iv_pclTagFinder->foundTag())
                startTagFound(*pclInfo);
            else
                iv_enScanState = DuvEnGppScanState_MatchStartTag;
            break;
        case DuvEnGppScanState_MatchStartTag:
            if (!feedCharacter(pChar, ulUnits)) {
                // A mismatch gives up only the candidate's first character. With <AB> as the only
                // tag, the text <A<AB> fails at the second <, goes back, takes < and A as text and
                // then finds the tag at the second <.
                iv_pclCursor->iv_pCurrent = iv_pclCursor->iv_pMark;
                iv_enScanState = DuvEnGppScanState_SkipAfterStartTagMismatch;
            } else if (const DuvClGppTagInfo* pclInfo = iv_pclTagFinder->foundTag()) {
                startTagFound(*pclInfo);
            }
            break;
        case DuvEnGppScanState_SkipAfterStartTagMismatch:
            takeAsText();
            iv_enScanState = DuvEnGppScanState_SeekStartTag;
            break;
        case DuvEnGppScanState_SeekEndTag:
            // Each candidate is compared from the first unit of the end tag; 0 at the position
            // afterwards means that the whole end tag has been matched.
            iv_pw16EndTagPos = iv_pw16EndTag;
            if (!matchEndTag(pChar, ulUnits)) {
                takeAsText();
                iv_pw16EndTagPos = nullptr;
            } else if (*iv_pw16EndTagPos == 0) {
                endTagFound();
            } else {
                iv_enScanState = DuvEnGppScanState_MatchEndTag;
            }
            break;
        case DuvEnGppScanState_MatchEndTag:
            if (!matchEndTag(pChar, ulUnits)) {
                // As with start tags, the scan returns to the candidate's beginning: for the end
                // tag </B>, the text <</B> gives one < as text and then the end tag.
                iv_pclCursor->iv_pCurrent = iv_pclCursor->iv_pMark;
                iv_pw16EndTagPos = nullptr;
                iv_enScanState = DuvEnGppScanState_SkipAfterEndTagMismatch;
            } else if (*iv_pw16EndTagPos == 0) {
                endTagFound();
            }
            break;
        case DuvEnGppScanState_SkipAfterEndTagMismatch:
            takeAsText();
            iv_enScanState = DuvEnGppScanState_SeekEndTag;
            break;
        case DuvEnGppScanState_TextToEnd:
        default:
            takeAsText();
            break;
    }
}

// After a false result the finder may have taken the first unit of a pair. That does no harm,
// because every new candidate begins with startSearch.
bool DuvClParserGpp::feedCharacter(const DuvTyUTF16Unit* pChar, size_t ulUnits) {
    for (size_t ul = 0; ul < ulUnits; ++ul)
        if (!iv_pclTagFinder->feed(pChar[ul])) return false;
    return true;
}

// The end tag goes on from iv_pw16EndTagPos; it must not end before the
// character does.
bool DuvClParserGpp::matchEndTag(const DuvTyUTF16Unit* pChar, size_t ulUnits) {
    for (size_t ul = 0; ul < ulUnits; ++ul) {
        // The test for 0 keeps a zero unit in the text from matching the terminator, which would
        // carry the position past the end tag.
        if (*iv_pw16EndTagPos == 0 || *iv_pw16EndTagPos != pChar[ul]) return false;
        ++iv_pw16EndTagPos;
    }
    return true;
}

// The character just read is text.
void DuvClParserGpp::takeAsText() {
    // iv_pPendingStart stays where it is, so accepted characters gather into one run that goes out
    // in a single addText call.
    iv_pclCursor->iv_pMark = iv_pclCursor->iv_pPendingEnd = iv_pclCursor->iv_pCurrent;
}

// An empty run sends nothing. The positions are left alone, so a caller that goes on scanning must
// call moveBehindTag afterwards, or the same text would be sent twice.
void DuvClParserGpp::handOnPendingText() {
    const DuvClTextCursor& c = *iv_pclCursor;
    if (c.iv_pPendingEnd > c.iv_pPendingStart)
        iv_pclTlDocument->addText(c.iv_pPendingStart,
                                  static_cast<uint64_t>(c.iv_pPendingEnd - c.iv_pPendingStart));
}

void DuvClParserGpp::moveBehindTag() {
    DuvClTextCursor& c = *iv_pclCursor;
    c.iv_pMark = c.iv_pPendingStart = c.iv_pPendingEnd = c.iv_pCurrent;
}

// The pending text goes out first, so that it still belongs to the field open before the tag.
// endField and endAttribute are then called whether or not something is open, which the sink has
// to accept. One tag can open both a field and an attribute.
void DuvClParserGpp::startTagFound(const DuvClGppTagInfo& info) {
    traceTag(DUV_HERE, "start tag found:", iv_pclCursor->iv_pMark,
             static_cast<size_t>(iv_pclCursor->iv_pCurrent - iv_pclCursor->iv_pMark));
    handOnPendingText();
    // A start tag ends whatever the previous one opened.
    iv_pclTlDocument->endField();
    iv_pclTlDocument->endAttribute();
    iv_pclTlDocument->flushText();
    const DuvClGppModelItem* pclField = info.getFieldItem();
    const DuvClGppModelItem* pclAttribute = info.getAttributeItem();
    iv_pw16EndTag = nullptr;
    if (pclField != nullptr) {
        iv_pclTlDocument->startField(pclField->getName(), pclField->isExcluded() ? 1 : 0);
        iv_pw16EndTag = pclField->getEndTag();
    }
    if (pclAttribute != nullptr) {
        iv_pclTlDocument->startAttribute(pclAttribute->getName(), pclAttribute->getItemType(),
                                         pclAttribute->isExcluded() ? 1 : 0);
        // The field's end tag has precedence; an attribute opened by the same tag then ends
        // together with the field.
        if (pclField == nullptr) iv_pw16EndTag = pclAttribute->getEndTag();
    }
    iv_pclTagInfo = &info;
    iv_pw16EndTagPos = nullptr;
    // Without an end tag the scan seeks the next start tag, and what was opened here lasts until
    // that tag is found.
    iv_enScanState = iv_pw16EndTag != nullptr ? DuvEnGppScanState_SeekEndTag : DuvEnGppScanState_SeekStartTag;
    moveBehindTag();
}

// Closes just what the matching start tag opened. That is read from iv_pclTagInfo, so the pointer
// may only be cleared afterwards, and the pending text has to go out before the field ends.
void DuvClParserGpp::endTagFound() {
    traceTag(DUV_HERE, "end tag found:", iv_pclCursor->iv_pMark,
             static_cast<size_t>(iv_pclCursor->iv_pCurrent - iv_pclCursor->iv_pMark));
    handOnPendingText();
    if (iv_pclTagInfo->getFieldItem() != nullptr) iv_pclTlDocument->endField();
    if (iv_pclTagInfo->getAttributeItem() != nullptr) iv_pclTlDocument->endAttribute();
    iv_pclTlDocument->flushText();
    iv_enScanState = DuvEnGppScanState_SeekStartTag;
    iv_pclTagInfo = nullptr;
    iv_pw16EndTag = iv_pw16EndTagPos = nullptr;
    moveBehindTag();
}

// The origin is passed in so that the message names the calling place in scan and not this helper.
void DuvClParserGpp::warnEndTagPending(const char* pszOrigin) {
    iv_pclErrorData->setContext(nullptr);
    duvAddGppTagContext(*iv_pclErrorData, iv_pw16EndTag);
    iv_pclErrorData->setError(pszOrigin, DuvEnReasonCode_Gpp_end_tag_pending, DuvEnReturnCode_Warning,
                              DuvEnErrorAction_Inform);
}

// Leaves the cursor, the finder and the model in place for the next document; only what belongs to
// the current scan is dropped.
void DuvClParserGpp::finish() {
    iv_enScanState = DuvEnGppScanState_Idle;
    iv_pclTagInfo = nullptr;
    iv_pw16EndTag = iv_pw16EndTagPos = nullptr;
}
