/* The highlighter: where given term occurrences lie in the bytes of one
 * document. It parses the document again the way indexing did, twice:
 *
 * 1. the text collector gathers the text as indexing saw it (normalized,
 *    UTF-8, without excluded fields, a blank at every markup boundary);
 * 2. the engine finds each occurrence's words in that text
 *    (HVKgetHitinfoExt with the index's create parameters, so words are
 *    cut as indexing cut them) and the byte ranges become text positions;
 * 3. an offset mapper maps the positions into the document text, keeping
 *    only occurrences inside the selected fields;
 * 4. the fill step turns the mapped positions into byte offsets of the
 *    caller's buffer, each with a context window, in a highlight list.
 *
 * Text positions: one per character as the index's normalizer measures it
 * (measureUtf8Character), the one unit of the collected text, the mappers
 * and the fill step.
 *
 * The fill step walks the document forward from the byte-order mark's
 * end in four passes (starts, ends, window starts, window ends), each once
 * over the document; no walk reads past its end, and the end of the
 * document counts as a blank. A window starts T positions before its
 * occurrence, moved back to the start of the word it cuts but at most
 * M - T further; it ends T positions after the occurrence, moved forward
 * to the end of the word it cuts but at most M - T further (T =
 * Truncation, M = TruncationMax, both taken as 0 to 2^40).
 *
 * The highlighter is made on what it uses of an index (DuvStHighlighterIndex)
 * and keeps between documents only its parser, the scanner's buffers and
 * the selected fields. */
#ifndef DUV_HIGHLIGHTER_H
#define DUV_HIGHLIGHTER_H

#include <stdint.h>

#include "duv_docinputscanner.h"
#include "duv_normalizer.h"
#include "duv_parser.h"
#include "duv_pointerarray.h"
#include "duvapi.h"

class DuvClContext;
class DuvClDocumentModels;
class DuvClFieldNameMap;
class DuvClHighlightList;

/* What a highlighter uses of its index, which outlives it. */
struct DuvStHighlighterIndex {
    DuvClIndex* pclIndex;
    /* Its error information is the index's, into which the highlighter reports. */
    DuvClContext* pclContext;
    DuvClFieldNameMap* pclFieldNameMap;
    DuvClDocumentModels* pclDocumentModels;
    DuvStNormalizationOptions stNormalization;
    /* As the index's engine interface fills them for indexing. */
    HvkCreateParm stCreateParm;
};

class DuvClHighlighter {
public:
    enum : uint64_t { SELECTED_FIELDS_CAPACITY = 10 };

    DuvClHighlighter(const DuvStHighlighterIndex& index, int64_t llTruncation, int64_t llTruncationMax);
    virtual ~DuvClHighlighter();
    DuvClHighlighter(const DuvClHighlighter&) = delete;
    DuvClHighlighter& operator=(const DuvClHighlighter&) = delete;

    /* A field the index does not know records warning 403 and is not added. */
    void addField(const char* pszFieldName);
    /* The highlight list of one document (owned by the caller). The
     * arguments are checked by the caller; the format is TEXT or XML. */
    DuvClHighlightList* process(const char* pchDocument, uint64_t ullLength, DuvEnDocumentFormat enFormat,
                                DuvTyCCSID usCcsid, const char* pszModelName,
                                const DuvStHighlightOccurrence* astOccurrences, uint64_t ullCount);

    /* The occurrences checked (700 out of order, 701 out of range), located
     * in the collected text by the engine and added to rclOccurrences in
     * text positions (701 for one the engine did not find). A text or a
     * count above INT32_MAX is reason 25. */
    void locateOccurrences(const DuvStHighlightOccurrence* astOccurrences, const DuvClNormalizer& normalizer,
                           uint64_t ullCount, const char* pchText, uint64_t ullTextLength,
                           DuvClPointerArray& rclOccurrences) const;
    /* The fill step on a new, empty list; ullBomLength bytes at the front
     * of the document have no text. */
    void fillHighlightList(DuvClHighlightList& list, const DuvClNormalizer& normalizer,
                           const char* pchDocument, uint64_t ullLength, uint64_t ullBomLength,
                           const DuvClPointerArray& elements) const;

    DuvClErrorInfo* getErrorInfo() const;
    DuvClIndex* getIndex() const { return iv_stIndex.pclIndex; }
    const DuvClFieldNumberArray& getSelectedFields() const { return iv_clSelectedFields; }
    int64_t getTruncation() const { return iv_llTruncation; }
    int64_t getTruncationMax() const { return iv_llTruncationMax; }

private:
    void runPass(DuvClParser& parser, DuvEnParseMode enMode, DuvClTextCollectorSink* pclCollector,
                 DuvClOffsetMapperXmlSink* pclMapper, const char* pchDocument, uint64_t ullLength,
                 DuvTyCCSID usCcsid, const char* pszModelName);

    DuvStHighlighterIndex iv_stIndex;
    int64_t iv_llTruncation;
    int64_t iv_llTruncationMax;
    DuvClParserHolder iv_clParserHolder;
    DuvClDocInputScanner iv_clScanner;
    DuvClFieldNumberArray iv_clSelectedFields;
};

#endif
