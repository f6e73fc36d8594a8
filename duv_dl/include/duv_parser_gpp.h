/* STRUCTURED documents (format 100003): plain text in which the start and
 * end tags of a structured-text model (duv_gppmodel.h) mark fields and
 * attribute values. One pass, left to right, over the document text in
 * place: start tags by the model's tag finder, the one end tag that can
 * close the open items by direct comparison; text between tags goes to the
 * text-layer document as ranges of the document text. Every event goes to
 * the text-layer document whatever the mode (to nobody when a document is
 * opened without one).
 *
 * The scan (DuvEnGppScanState): seeking a start tag, every character may
 * begin one; when a candidate fails, its first character is text and the
 * scan resumes right behind it, so overlapping tags are still found. A
 * start tag ends whatever the previous one opened, opens its field and
 * attribute and, when they have an end tag, turns the scan to seeking that
 * end tag (start tags are text until then). At the end of the text an
 * awaited end tag is warning 653 and the open items stay open. A
 * character is two units only for a high surrogate followed by a low one
 * inside the text. Runs of characters that cannot begin the awaited tag
 * are taken as text at once.
 *
 * Between documents the finder is kept while the model stays the same,
 * and the cursor while the look-ahead (longest tag + 1) does. */
#ifndef DUV_PARSER_GPP_H
#define DUV_PARSER_GPP_H

#include <stddef.h>
#include <stdint.h>

#include "duv_parser.h"

class DuvClGppModel;
class DuvClGppTagFinder;
class DuvClGppTagInfo;
class DuvClTextCursor;

enum DuvEnGppScanState : int32_t {
    DuvEnGppScanState_Idle = 0,
    DuvEnGppScanState_SeekStartTag = 1,
    DuvEnGppScanState_SkipAfterStartTagMismatch = 2,
    DuvEnGppScanState_MatchStartTag = 3,
    DuvEnGppScanState_SeekEndTag = 4,
    DuvEnGppScanState_SkipAfterEndTagMismatch = 5,
    DuvEnGppScanState_MatchEndTag = 6,
    DuvEnGppScanState_TextToEnd = 7
};

class DuvClParserGpp : public DuvClParser {
public:
    DuvClParserGpp(DuvClErrorInfo* pErrorInfo, DuvClDocumentModels* pDocumentModels);
    ~DuvClParserGpp() override;

    /* Finds the model (202 from the collection for an unknown name; no
     * model is warning 654 and plain text), rebuilds the finder when the
     * model changed (its 650 to 652 propagate). */
    void startDocument(DuvEnParseMode enMode, DuvClTlDocumentSink* pTlDocument,
                       DuvClTextCollectorSink* pTextCollector, DuvClOffsetMapperXmlSink* pOffsetMapper,
                       const char* pszModelName) override;
    void parseDocument(DuvClDocInputScanner& scanner) override;
    void endDocument() override;
    DuvEnDocumentFormat getDocumentFormat() const override { return DuvEnDocumentFormat_Structured; }

    DuvEnGppScanState getScanState() const { return iv_enScanState; }
    const DuvClGppTagFinder* getTagFinder() const { return iv_pclTagFinder; }
    const DuvClTextCursor* getCursor() const { return iv_pclCursor; }

private:
    void scan();
    void skipText();
    void scanCharacter(const DuvTyUTF16Unit* pChar, size_t ulUnits);
    bool feedCharacter(const DuvTyUTF16Unit* pChar, size_t ulUnits);
    bool matchEndTag(const DuvTyUTF16Unit* pChar, size_t ulUnits);
    void takeAsText();
    void handOnPendingText();
    void startTagFound(const DuvClGppTagInfo& info);
    void endTagFound();
    void moveBehindTag();
    void warnEndTagPending(const char* pszOrigin);
    void finish();

    DuvEnGppScanState iv_enScanState;
    DuvClTextCursor* iv_pclCursor;
    DuvClGppTagFinder* iv_pclTagFinder;
    DuvClGppModel* iv_pclModel;
    const DuvClGppTagInfo* iv_pclTagInfo;
    const DuvTyUTF16Unit* iv_pw16EndTag;
    const DuvTyUTF16Unit* iv_pw16EndTagPos;
};

#endif
