// Turns occurrences given as word numbers into byte ranges of the original document, each with a
// window of surrounding text. A first parse collects the text, the engine finds each occurrence in
// it, and the hits become text positions. For XML a second parse maps these to document positions;
// other formats use a text mapper without parsing again. Last, forward walks over the document
// turn positions into byte offsets for starts, ends and window borders. One normalizer measures
// characters in all these steps, so that their positions agree.
#define DUV_SOURCE "duv_dl/duv_highlighter"
#include "duv_highlighter.h"

#include <string.h>

#include "duv_context.h"
#include "duv_document_offset_mapper.h"
#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_highlight_list.h"
#include "duv_memory.h"
#include "duv_namemap.h"
#include "duv_text_collector.h"
#include "duv_trace.h"
#include "zol_ccsid.h"
#include "zol_lang.h"

namespace {

/* Window sizes beyond any document mean the whole document. */
const int64_t s_llWindowLimit = int64_t{1} << 40;

// Negative settings become 0. The upper bound also keeps the later sums of positions and window
// sizes far from the limits of int64_t.
int64_t windowSetting(int64_t ll) { return ll < 0 ? 0 : ll > s_llWindowLimit ? s_llWindowLimit : ll; }

[[noreturn]] void raise(DuvEnReasonCode enReason, const char* pszOrigin) {
    DuvClException clException(enReason, nullptr);
    duvThrow(clException, pszOrigin);
}

/* Memory of the engine's records for one call. */
template <class T>
class DuvClScratch {
public:
    // At least one record is allocated, so a count of 0 still gives a usable pointer. The memory
    // is only zeroed and no constructor runs: T has to be a plain C record, and fields the caller
    // does not set are 0.
    explicit DuvClScratch(uint64_t ullCount)
        : iv_p(static_cast<T*>(duvAllocate(static_cast<size_t>(ullCount > 0 ? ullCount : 1) * sizeof(T)))) {
        memset(iv_p, 0, static_cast<size_t>(ullCount > 0 ? ullCount : 1) * sizeof(T));
    }
    ~DuvClScratch() { ZolClMemoryManager::free(iv_p); }
    DuvClScratch(const DuvClScratch&) = delete;
    DuvClScratch& operator=(const DuvClScratch&) = delete;
    T* get() const { return iv_p; }

private:
    T* iv_p;
};

/* A forward walk over UTF-8 text in text positions, from a start byte to
 * the end. Characters come from the normalizer's measure; a blank is a
 * character whose first byte is at most 0x20. */
class DuvClTextWalk {
public:
    DuvClTextWalk(const DuvClNormalizer& normalizer, const char* pchBegin, const char* pchEnd)
        : iv_rclNormalizer(normalizer), iv_pchBegin(pchBegin), iv_pchEnd(pchEnd), iv_pch(pchBegin) {}

    bool atEnd() const { return iv_pch >= iv_pchEnd; }
    const char* here() const { return iv_pch; }
    // The new place has to be the start of a character inside the range. The walk keeps no count
    // of positions, so the caller must correct its own.
    void moveTo(const char* pch) { iv_pch = pch; }
    // Counts bytes from the begin pointer given at construction, even after moveTo.
    uint64_t offset() const { return static_cast<uint64_t>(iv_pch - iv_pchBegin); }
    // Reads the next byte, so it must not be called at the end. Tabs, line ends and other control
    // characters count as blanks; a multi-byte space does not, as its first byte is above 0x20.
    bool nextIsBlank() const { return static_cast<unsigned char>(*iv_pch) <= 0x20; }

    /* Takes the next character; answers its positions. An ASCII character
     * is one byte and one position for every normalizer. */
    int64_t take() {
        if (static_cast<unsigned char>(*iv_pch) < 0x80) {
            ++iv_pch;
            return 1;
        }
        size_t ulBytes = 0;
        const int32_t lPositions =
            iv_rclNormalizer.measureUtf8Character(iv_pch, iv_pchBegin, iv_pchEnd, ulBytes);
        // A measure of no bytes, or of more than remain, takes all the rest. Every take thus moves
        // forward and stays within the range, which the loops built on it need in order to end.
        if (ulBytes == 0 || ulBytes > static_cast<size_t>(iv_pchEnd - iv_pch))
            ulBytes = static_cast<size_t>(iv_pchEnd - iv_pch);
        iv_pch += ulBytes;
        return lPositions > 0 ? lPositions : 0;
    }
    /* Positions of the next character without taking it. */
    int64_t peek() const {
        if (static_cast<unsigned char>(*iv_pch) < 0x80) return 1;
        size_t ulBytes = 0;
        return iv_rclNormalizer.measureUtf8Character(iv_pch, iv_pchBegin, iv_pchEnd, ulBytes);
    }

    /* Takes characters until t positions are taken, then the characters of
     * no position that belong to the last one (marks). Nothing for t <= 0. */
    void walkPositions(int64_t llTarget) {
        // If a combining accent measures 0, a walk of 1 over "e" and that accent takes both, so a
        // range never ends between a letter and its mark.
        if (llTarget <= 0) return;
        int64_t llTaken = 0;
        while (!atEnd() && llTaken < llTarget) llTaken += take();
        while (!atEnd() && peek() <= 0) take();
    }

private:
    const DuvClNormalizer& iv_rclNormalizer;
    const char* iv_pchBegin;
    const char* iv_pchEnd;
    const char* iv_pch;
};

// A place in the text together with the positions taken to reach it, so that a walk can go back
// there with a matching count.
struct DuvStWalkPoint {
    const char* pch;
    int64_t llPositions;
};

/* The window start before a target t positions ahead: the start of the
 * word containing that point, no further back than t - (M - T) positions
 * (the limit point) and never before the walk's start. The walk stops at
 * the point it answers; the positions to there are returned. */
int64_t walkToWindowStart(DuvClTextWalk& walk, int64_t llTarget, int64_t llSlack) {
    if (llTarget <= 0) return 0;
    // In "hello wonderful" with target 10 the last word starts at 6. Slack 5 puts the limit at 5,
    // so the answer is 6, the word start. Slack 3 puts the limit at 7, so the word is cut and the
    // answer is 7.
    const int64_t llLimit = llTarget - llSlack;
    const DuvStWalkPoint stStart{walk.here(), 0};
    DuvStWalkPoint stWordStart = stStart;
    DuvStWalkPoint stLimit = stStart;
    bool fPreviousBlank = false;
    bool fFirst = true;
    int64_t llTaken = 0;
    while (!walk.atEnd() && llTaken < llTarget) {
        const bool fBlank = walk.nextIsBlank();
        // A word starts at a non-blank after a blank. The first character is left out because
        // stWordStart already begins there.
        if (!fFirst && !fBlank && fPreviousBlank) stWordStart = {walk.here(), llTaken};
        llTaken += walk.take();
        fFirst = false;
        fPreviousBlank = fBlank;
        // Stays equal while characters of no position follow, so the limit point moves past the
        // marks of its last character. A limit of 0 or less leaves it at the start, or past
        // leading marks.
        if (llTaken == llLimit) stLimit = {walk.here(), llTaken};
    }
    DuvStWalkPoint stCandidate = stWordStart;
    /* A blank just before the target, or the end of the document, is a
     * word boundary already. */
    if ((llTaken >= llTarget && fPreviousBlank) || (llTaken < llTarget && walk.atEnd()))
        stCandidate = {walk.here(), llTaken};
    // The later of the two points wins, so the window never reaches back beyond the limit.
    const DuvStWalkPoint& stResult = stCandidate.pch < stLimit.pch ? stLimit : stCandidate;
    // The walk has run on to the target and is set back to the answer. Place and returned count
    // must match, because the next call goes on from here.
    walk.moveTo(stResult.pch);
    return stResult.llPositions;
}

/* The window end t positions ahead, moved on to the end of the word it
 * cuts while fewer than t + (M - T) positions are taken; answers t plus
 * the positions of that extension. Nothing for t <= 0. */
int64_t walkToWindowEnd(DuvClTextWalk& walk, int64_t llTarget, int64_t llSlack) {
    if (llTarget <= 0) return 0;
    int64_t llTaken = 0;
    while (!walk.atEnd() && llTaken < llTarget) llTaken += walk.take();
    // Counting starts from the target, not from llTaken, so the answer is the target plus the
    // extension even if the text ended early or the last character took more positions than were
    // left.
    int64_t llReported = llTarget;
    // In "hello wonderful" with target 7 and slack 5 the walk stops at 12, inside the word; with
    // slack 10 it reaches the end of the word at 15. A blank right at the target means no
    // extension.
    while (!walk.atEnd() && !walk.nextIsBlank() && llTaken < llTarget + llSlack) {
        const int64_t llPositions = walk.take();
        llTaken += llPositions;
        llReported += llPositions;
    }
    return llReported;
}

}  // namespace

// The window settings are stored as given; fillHighlightList brings them into range on use.
DuvClHighlighter::DuvClHighlighter(const DuvStHighlighterIndex& index, int64_t llTruncation,
                                   int64_t llTruncationMax)
    : iv_stIndex(index),
      iv_llTruncation(llTruncation),
      iv_llTruncationMax(llTruncationMax),
      iv_clSelectedFields(SELECTED_FIELDS_CAPACITY) {}

DuvClHighlighter::~DuvClHighlighter() = default;

DuvClErrorInfo* DuvClHighlighter::getErrorInfo() const { return iv_stIndex.pclContext->getErrorInfo(); }

void DuvClHighlighter::addField(const char* pszFieldName) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_HIGHLIGHT);
    clTrace.string("cpszFieldName", pszFieldName);
    DuvTyFieldNumber usNumber = 0;
    iv_stIndex.pclFieldNameMap->lookUpNumber(pszFieldName, usNumber);
    // Field number 1 is left out of the selection. In process the selection goes only to the XML
    // mapper, so it has no effect on other formats.
    if (usNumber != 1) iv_clSelectedFields.addUnique(usNumber);
}

// Each pass converts the document afresh, since the scanner is reset first. The caller passes the
// one sink its mode needs and null for the other.
void DuvClHighlighter::runPass(DuvClParser& parser, DuvEnParseMode enMode,
                               DuvClTextCollectorSink* pclCollector, DuvClOffsetMapperXmlSink* pclMapper,
                               const char* pchDocument, uint64_t ullLength, DuvTyCCSID usCcsid,
                               const char* pszModelName) {
    iv_clScanner.reset();
    iv_clScanner.convertToUtf16(pchDocument, static_cast<size_t>(ullLength),
                                ZolClCCSID(static_cast<ZolClCCSID::ZolEnCCSID>(usCcsid)));
    parser.startDocument(enMode, nullptr, pclCollector, pclMapper, pszModelName);
    try {
        parser.parseDocument(iv_clScanner);
    } catch (...) {
        // The parser belongs to the holder and serves the second pass too, so startDocument is
        // paired with endDocument on the error path as well before the exception goes on.
        parser.endDocument();
        throw;
    }
    parser.endDocument();
}

DuvClHighlightList* DuvClHighlighter::process(const char* pchDocument, uint64_t ullLength,
                                              DuvEnDocumentFormat enFormat, DuvTyCCSID usCcsid,
                                              const char* pszModelName,
                                              const DuvStHighlightOccurrence* astOccurrences,
                                              uint64_t ullCount) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_HIGHLIGHT);
    clTrace.i32("enDocumentFormat", enFormat);
    clTrace.w16("tyDocumentCCSID", usCcsid);
    clTrace.string("cpszModelName", pszModelName);
    clTrace.address("astOccurrences", astOccurrences);
    clTrace.w64("uOccCount", ullCount);

    DuvClParser* pclParser = nullptr;
    if (!iv_clParserHolder.obtainParser(getErrorInfo(), enFormat, DuvStFilterSetting(),
                                        iv_stIndex.pclDocumentModels, pclParser))
        raise(DuvEnReasonCode_Document_format_not_supported, DUV_AT(184));

    const DuvTyOwned<DuvClNormalizer> normalizer(
        DuvClNormalizer::create(iv_stIndex.stNormalization,
                                ZolClCCSID(static_cast<ZolClCCSID::ZolEnCCSID>(1208)), ZolClLanguage(0u)));

    DuvClTextCollector clCollector(iv_stIndex.pclFieldNameMap, normalizer.get());
    // The document length serves as the size estimate for the collected text.
    clCollector.prepare(ullLength);
    runPass(*pclParser, DuvEnParseMode_CollectText, &clCollector, nullptr, pchDocument, ullLength, usCcsid,
            pszModelName);

    // Holds positions in the collected text, not yet in the document. It is declared before the
    // mapper that is built on it, and is therefore destroyed after it.
    DuvClPointerArray clOccurrences(ullCount);
    locateOccurrences(astOccurrences, *normalizer, ullCount, clCollector.getText(), clCollector.getLength(),
                      clOccurrences);

    DuvTyOwned<DuvClDocumentOffsetMapper> pclMapper;
    if (enFormat == DuvEnDocumentFormat_Xml) {
        auto* pclXml = duvNew<DuvClDocumentOffsetMapperXml>(clOccurrences, iv_stIndex.pclFieldNameMap,
                                                            &iv_clSelectedFields, normalizer.get());
        pclMapper.reset(pclXml);
        runPass(*pclParser, DuvEnParseMode_MapOffsets, nullptr, pclXml, pchDocument, ullLength, usCcsid,
                pszModelName);
    } else {
        /* A plain-text document maps itself: its second pass calls nothing. */
        pclMapper.reset(duvNew<DuvClDocumentOffsetMapperText>(clOccurrences));
    }

    // A reference into the mapper, which has to live until the list is filled.
    const DuvClPointerArray& elements = pclMapper->getElements();
    // fillHighlightList appends at most one entry per element, so this capacity is enough. Without
    // elements the caller gets an empty list, not null.
    DuvTyOwned<DuvClHighlightList> pclList(
        duvNew<DuvClHighlightList>(getErrorInfo(), elements.getCount() > 0 ? elements.getCount() : 1));
    pclList->attachNewBody();
    // The scanner still holds the skipped byte count of the latest pass; both passes convert the
    // same document.
    fillHighlightList(*pclList, *normalizer, pchDocument, ullLength, iv_clScanner.obtainSkippedByteCount(),
                      elements);
    // Until here pclList owns the list, so an error while filling frees it. Now it passes to the
    // caller.
    return pclList.release();
}

void DuvClHighlighter::locateOccurrences(const DuvStHighlightOccurrence* astOccurrences,
                                         const DuvClNormalizer& normalizer, uint64_t ullCount,
                                         const char* pchText, uint64_t ullTextLength,
                                         DuvClPointerArray& rclOccurrences) const {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_HIGHLIGHT);
    // The engine takes both sizes as int32_t; the test has to come before the casts below, which
    // would otherwise change the values.
    if (ullCount > INT32_MAX || ullTextLength > INT32_MAX) {
        DuvClException clException(DuvEnReasonCode_Invalid_argument,
                                   ullCount > INT32_MAX ? "Occurrence count above 2147483647"
                                                        : "Collected text above 2147483647 bytes");
        duvThrow(clException, DUV_AT(400));
    }
    DuvClScratch<HvkOccurrence> clRecords(ullCount);
    HvkOccurrence* pstRecords = clRecords.get();
    // Starting at -1 admits word number 0 first. Numbers must rise strictly: 0, 4, 9 pass, while
    // 3, 3 is refused, as is any negative number.
    int64_t llPrevious = -1;
    for (uint64_t i = 0; i < ullCount; ++i) {
        const DuvStHighlightOccurrence& o = astOccurrences[i];
        if (o.lWordNumber <= llPrevious) raise(DuvEnReasonCode_Highlight_occurrences_not_sorted, DUV_AT(408));
        if (o.lGroup < 0 || o.usWordCount == 0 || o.bLevel > 100 || o.bScanRule > 1)
            raise(DuvEnReasonCode_Highlight_occurrences_invalid_data, DUV_AT(423));
        pstRecords[i].docno = o.lGroup;
        pstRecords[i].pos = o.lWordNumber;
        pstRecords[i].len = o.usWordCount;
        pstRecords[i].rtv_flag = o.bLevel;
        pstRecords[i].word_type = o.bScanRule;
        llPrevious = o.lWordNumber;
    }

    DuvClScratch<HvkHitinfo> clHits(ullCount);
    HvkHitinfo* pstHits = clHits.get();
    HvkStatus stStatus{};
    HVKgetHitinfoExt(pchText, static_cast<int32_t>(ullTextLength), static_cast<int32_t>(ullCount), pstRecords,
                     0, pstHits, &iv_stIndex.stCreateParm, &stStatus);
    // The status is tested before any hit is read.
    duvThrowOnHvkError(DUV_AT(457), stStatus);

    /* Starts do not decrease: one walk from the start of the text serves
     * every start; each length is walked from its own start. */
    DuvClTextWalk walk(normalizer, pchText, pchText + ullTextLength);
    int64_t llPosition = 0;
    for (uint64_t i = 0; i < ullCount; ++i) {
        const HvkHitinfo& h = pstHits[i];
        // Hits are byte offsets into the collected text; a negative one would point before it.
        if (h.start < 0) raise(DuvEnReasonCode_Highlight_occurrences_invalid_data, DUV_AT(475));
        const char* pchStart = pchText + h.start;
        // A hit before the current place cannot be reached by a forward walk, so the walk starts
        // over. Place and count are reset together, or all later positions would be wrong.
        if (pchStart < walk.here()) {
            walk.moveTo(pchText);
            llPosition = 0;
        }
        while (!walk.atEnd() && walk.here() < pchStart) llPosition += walk.take();
        DuvClTextWalk length(normalizer, pchText, pchText + ullTextLength);
        length.moveTo(walk.here());
        // An end before the start counts as equal to it and gives length 0.
        const char* pchEnd = pchText + (h.end > h.start ? h.end : h.start);
        int64_t llLength = 0;
        while (!length.atEnd() && length.here() < pchEnd) llLength += length.take();
        // If "é" is one position, then in "é ab" the hit with bytes 3 to 5 becomes position 2,
        // length 2.
        rclOccurrences.addElement(DuvEnMappedKind_Occurrence, static_cast<uint64_t>(llPosition),
                                  static_cast<uint64_t>(llLength));
    }
}

void DuvClHighlighter::fillHighlightList(DuvClHighlightList& list, const DuvClNormalizer& normalizer,
                                         const char* pchDocument, uint64_t ullLength, uint64_t ullBomLength,
                                         const DuvClPointerArray& elements) const {
    // Bounded by the length, so pchBegin never passes pchEnd. The walks begin after the skipped
    // bytes, and each offset stored below adds ullBom again, so offsets refer to the document as
    // passed in.
    const uint64_t ullBom = ullBomLength < ullLength ? ullBomLength : ullLength;
    const char* const pchBegin = pchDocument + ullBom;
    const char* const pchEnd = pchDocument + ullLength;
    const int64_t llT = windowSetting(iv_llTruncation);
    // Both settings are brought into range before the subtraction: 50 and 80 give a slack of 30.
    const int64_t llSlack = windowSetting(iv_llTruncationMax) - llT;
    const uint64_t ullOccurrences = elements.getCount();

    /* Starts. */
    {
        DuvClTextWalk walk(normalizer, pchBegin, pchEnd);
        int64_t llPrevious = 0;
        for (uint64_t i = 0; i < ullOccurrences; ++i) {
            const DuvClMappedElement& o = elements.at(i);
            const auto llStart = static_cast<int64_t>(o.iv_ullPosition);
            // The shared walk moves only by the difference to the furthest start so far; a start
            // at or before that one moves nothing and gets the current offset.
            walk.walkPositions(llStart - llPrevious);
            DuvClHighlightElement& e = list.append();
            e.iv_lKind = o.iv_lKind;
            e.iv_ullStartOffset = ullBom + walk.offset();
            // The element that reaches the end is kept and the rest are dropped, so the list can
            // be shorter than elements.
            if (walk.atEnd()) break;
            if (llStart > llPrevious) llPrevious = llStart;
        }
    }
    // The later walks go by this count, not by ullOccurrences, and entry i of the list still
    // belongs to elements.at(i).
    const uint64_t ullElements = list.obtainNumberOfElements();
    if (ullElements == 0) return;

    /* Ends. An end before the previous one (a phrase, then a word of it) is
     * walked from its own start. */
    {
        DuvClHighlightListIterator cursor(&list);
        cursor.setToFirst();
        DuvClTextWalk walk(normalizer, pchBegin, pchEnd);
        int64_t llPrevious = 0;
        for (uint64_t i = 0; i < ullElements; ++i, cursor.setToNext(1)) {
            const DuvClMappedElement& o = elements.at(i);
            DuvClHighlightElement& e = cursor.element();
            const auto llEnd = static_cast<int64_t>(o.iv_ullPosition + o.iv_ullLength);
            // After a phrase at 4 to 20, a word at 4 to 9 ends before 20 and gets a walk of its
            // own. llPrevious stays 20, so a next end of 25 moves the shared walk by 5.
            if (llEnd >= llPrevious) {
                walk.walkPositions(llEnd - llPrevious);
                llPrevious = llEnd;
                e.iv_ullEndOffset = ullBom + walk.offset();
            } else {
                DuvClTextWalk own(normalizer, pchBegin, pchEnd);
                // The start offset already includes ullBom and is therefore added to pchDocument,
                // whereas own.offset() counts from pchBegin and needs ullBom added.
                own.moveTo(pchDocument + e.iv_ullStartOffset);
                own.walkPositions(static_cast<int64_t>(o.iv_ullLength));
                e.iv_ullEndOffset = ullBom + own.offset();
            }
        }
    }

    /* Window starts. */
    {
        DuvClHighlightListIterator cursor(&list);
        cursor.setToFirst();
        DuvClTextWalk walk(normalizer, pchBegin, pchEnd);
        int64_t llCounted = 0;
        for (uint64_t i = 0; i < ullElements; ++i, cursor.setToNext(1)) {
            const int64_t llAt = static_cast<int64_t>(elements.at(i).iv_ullPosition) - llT;
            // llCounted is where the walk really stopped. With T 10 and a start at 30 the target
            // is 20; if the word start is at 18, the next start at 45 walks 35 - 18 = 17 further.
            // Targets already passed keep the earlier window start.
            if (llAt > 0) llCounted += walkToWindowStart(walk, llAt - llCounted, llSlack);
            cursor.element().iv_ullWindowStart = ullBom + walk.offset();
            if (walk.atEnd()) break;
        }
    }

    /* Window ends. */
    {
        DuvClHighlightListIterator cursor(&list);
        cursor.setToFirst();
        DuvClTextWalk walk(normalizer, pchBegin, pchEnd);
        int64_t llCounted = 0;
        for (uint64_t i = 0; i < ullElements; ++i, cursor.setToNext(1)) {
            const DuvClMappedElement& o = elements.at(i);
            // With T 10, an occurrence ending at 35 has target 45. If finishing the word takes 3
            // more, llCounted is 48, and a next end at 36 gives 46 - 48 = -2: the walk stays and
            // both share one window end.
            const int64_t llTarget =
                llT + static_cast<int64_t>(o.iv_ullPosition + o.iv_ullLength) - llCounted;
            llCounted += walkToWindowEnd(walk, llTarget, llSlack);
            cursor.element().iv_ullWindowEnd = ullBom + walk.offset();
        }
    }
}
