/* Search driver (see hvksdrv.h). */
#include "hvksdrv.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <vector>

#include "hvkarena.h"
#include "hvkframe.h"
#include "hvkhcond.h"
#include "hvkidesc.h"
#include "hvkkset.h"
#include "hvkparr.h"
#include "hvkpath.h"
#include "hvkqeval.h"
#include "hvkrlist.h"
#include "hvkscall.h"
#include "hvkscomp.h"
#include "hvkscope.h"
#include "hvksrch.h"
#include "hvkstatus.h"
#include "hvkstem.h"
#include "hvktrace.h"

// Runs a search from its condition to the finished result. hvk_SearchRoadRun opens the index,
// takes a compiled condition held with it or compiles one, and calls HVK_Search. That goes through
// at most two index parts: hvk_SearchWords fills a record per word, then hvk_EvalQuery builds
// results from the records, or an estimate is computed instead. Both parts add to the same output,
// which is therefore finished once, after the loop. The status steers the whole run: later steps
// are skipped once it holds a failure, and much of the clean-up reports into a status of its own
// so that the first failure stays.
#define LOC HVK_LOC("hvk_rtrv")

namespace {

// A step of the search whose growing arrays answer memory running out (or
// the search's limit refusing it) by throwing: the throw becomes the
// status a failed step reports (sub-code ec), so that the search ends by
// the road of any failure, every open thing closed.
template <class F>
void guarded(HvkStatus* status, int32_t ec, F&& step) {
    // Only std::bad_alloc becomes a status; any other exception passes through to the caller.
    try {
        step();
    } catch (const std::bad_alloc&) {
        hvk_FailFirst(status, HVK_RC_MEMORY, ec);
    }
}

// The words' scratch pages a search's open keeps for the next search.
constexpr uint64_t kWordScratchBytes = uint64_t{1} << 20;
// Upper bound for the record tables left in the open index for its next search; a larger block is
// freed at the end of the search.
constexpr size_t kRecordScratchBytes = size_t{64} << 10;

// ---------------------------------------------------------------- words

// The stemmer behind a word: set up with the segment, then asked per key.
struct StemCtx {
    HvkStemFn fn;
    int32_t cellSize;
    // Filled by stemLen and read by stemAccept, so stemLen has to run for a word before its keys
    // are tested.
    HvkStemWork work;
};

// Clears the work record, points it at the word and calls the stemmer without a key, which makes
// it ready for stemAccept. The text is referenced, not copied, so it must stay in place while keys
// are tested. A stemmer failure is not reported; it gives a stem length of 0.
int32_t stemLen(void* ctx, const uint8_t* text, int32_t len) {
    auto* s = static_cast<StemCtx*>(ctx);
    memset(&s->work, 0, sizeof s->work);
    s->work.cells = text;
    s->work.len = len;
    int32_t stem = 0;
    HvkStatus st{};
    s->fn(&s->work, s->cellSize, &stem, nullptr, 0, 0, &st);
    return st.retcode == 0 ? stem : 0;
}

// Relies on the work record left by stemLen. The stemmer's status is dropped and its return value
// alone decides, so the answer is 1 for any non-zero value and 0 otherwise.
int stemAccept(void* ctx, const uint8_t* key, int32_t len, int keyForm) {
    auto* s = static_cast<StemCtx*>(ctx);
    int32_t stem = 0;
    HvkStatus st{};
    return s->fn(&s->work, s->cellSize, &stem, key, len, keyForm, &st) != 0 ? 1 : 0;
}

// The start tests of the code pages whose words keep the start option.
template <uint8_t CP>
int startTest(const uint8_t* text) {
    // The callback receives nothing but the text, so the code page is fixed by the template
    // argument. Each instance builds its descriptor once, on its first call.
    static const HvkCpDesc d = hvk_CondDesc(CP);
    return hvk_CpKoreanMark(&d, text, text);
}

int (*startTestFor(uint8_t cp))(const uint8_t*) {
    switch (cp) {
        case 3:
            return &startTest<3>;
        case 13:
            return &startTest<13>;
        case 34:
            return &startTest<34>;
        case 37:
            return &startTest<37>;
        default:
            return nullptr;
    }
}

// ---------------------------------------------------------------- parts

struct Parts {
    // These pointers lead into the open index and own nothing. A null pointer means that the kind
    // is not used or, for full1 and item1, that the vocabulary sub-part has no main file.
    HvkOpenPart* full0 = nullptr;
    HvkOpenPart* full1 = nullptr;
    HvkOpenPart* item0 = nullptr;
    HvkOpenPart* item1 = nullptr;
};

// Sub-parts of part j by the kinds open: the full-text kind alone, both, or
// the item kind alone.
Parts partsOf(HvkOpenIndex* oi, int j) {
    Parts p;
    const bool full = (oi->openParts & HVK_PART_FULL) != 0;
    const bool item = (oi->openParts & HVK_PART_ITEM) != 0;
    auto vocab = [](HvkOpenPart& v) { return v.desc.mainFile != nullptr ? &v : nullptr; };
    if (full) {
        p.full0 = &oi->full.docs[j];
        p.full1 = vocab(oi->full.vocab[j]);
    }
    // With neither kind's bit set the item kind is still chosen, so at least one document sub-part
    // is filled in. HVK_Search and hvk_SearchCodepage fall back to the item kind in the same way.
    if (item || !full) {
        p.item0 = &oi->item.docs[j];
        p.item1 = vocab(oi->item.vocab[j]);
    }
    return p;
}

}  // namespace

// Works in two passes: the first counts the alternatives and stemmer contexts, the second fills
// the words and hands out that space in the same order. Both passes must use the same conditions
// and cell size, or the second would run past the space counted. Texts and range keys are
// referenced, so the HvkWordInfo array's data must outlive the set.
void hvk_SearchWordsMake(const HvkWordInfo* words, int32_t count, uint8_t codepage, HvkSearchWordSet* set,
                         HvkStatus* status) {
    memset(set, 0, sizeof *set);
    int64_t altChars = 0;
    int32_t stems = 0;
    for (int32_t i = 0; i < count; ++i) {
        const HvkWordInfo& w = words[i];
        const int32_t cs = w.cell_size > 0 ? w.cell_size : 2;
        // One alternative is reserved per cell, used or not: a word of 6 bytes with 2-byte cells
        // takes 3 entries.
        if (w.units != nullptr) altChars += w.wi.wordlen / cs;
        if (w.stem != nullptr) ++stems;
    }
    // The words and what they own are one block behind the words.
    constexpr size_t a = alignof(std::max_align_t);
    // Rounded up to a multiple of the strictest alignment, so that what follows the words starts
    // aligned. With an alignment of 16, 200 bytes become (200 + 15) / 16 * 16 = 208.
    const size_t wordsBytes =
        (sizeof(HvkSearchWord) * static_cast<size_t>(count > 0 ? count : 1) + a - 1) / a * a;
    const size_t ownedBytes =
        sizeof(HvkCharAlt) * static_cast<size_t>(altChars) + sizeof(StemCtx) * static_cast<size_t>(stems);
    // The zero fill matters: fields that the second pass skips, such as the item and range data of
    // other word types or the alternatives of unused cells, are read later as zero or null.
    auto* block = static_cast<unsigned char*>(hvk_SearchCalloc(1, wordsBytes + ownedBytes));
    set->words = reinterpret_cast<HvkSearchWord*>(block);
    set->owned = block != nullptr && ownedBytes > 0 ? block + wordsBytes : nullptr;
    if (block == nullptr) {
        hvk_SearchWordsFree(set);
        hvk_FailFirst(status, HVK_RC_MEMORY, 1404);
        return;
    }
    set->count = count;
    auto* alt = static_cast<HvkCharAlt*>(set->owned);
    auto* stem = reinterpret_cast<StemCtx*>(alt + altChars);
    for (int32_t i = 0; i < count; ++i) {
        const HvkWordInfo& w = words[i];
        HvkSearchWord& s = set->words[i];
        const int32_t cs = w.cell_size > 0 ? w.cell_size : 2;
        s.type = w.wi.type;
        s.precision = static_cast<int16_t>(w.wi.precision);
        s.search_flag = w.wi.search_flag;
        s.cond_index = w.word_number;
        HvkExactWord& ex = s.ex;
        ex.text = reinterpret_cast<const uint8_t*>(w.wi.wordp);
        ex.len = w.wi.wordlen;
        ex.width = static_cast<int16_t>(cs);
        ex.start_option = w.wi.start_option;
        // At most three bytes are copied. With a cell size of 2 the third byte keeps the zero of
        // the cleared block.
        memcpy(ex.mask_any, w.mask_cell[0], static_cast<size_t>(cs < 3 ? cs : 3));
        memcpy(ex.mask_one, w.mask_cell[1], static_cast<size_t>(cs < 3 ? cs : 3));
        ex.segmenter = w.match;
        ex.start_test = startTestFor(codepage);
        ex.set_mark = w.set_mark;
        ex.test_mark = w.test_mark;
        if (w.units != nullptr) {
            // A syllable's other spacing form is its one alternative.
            const int32_t n = w.wi.wordlen / cs;
            for (int32_t c = 0; c < n; ++c) {
                // The entry of an unused cell stays in place with a count of 0, which keeps the
                // index into alts equal to the cell's index in the word.
                if (!w.units[c].used) continue;
                alt[c].count = 1;
                memcpy(alt[c].alt[0].ch, w.units[c].cell, static_cast<size_t>(cs < 3 ? cs : 3));
                alt[c].alt[0].sim = static_cast<int16_t>(w.units[c].weight);
            }
            ex.alts = alt;
            // Moves on by all n cells, including skipped ones, so that the next word with units
            // starts behind this word's entries.
            alt += n;
        }
        if (w.stem != nullptr) {
            // Each word with a stemmer gets a context of its own, because the work record holds
            // that word's prepared state.
            stem->fn = w.stem;
            stem->cellSize = cs;
            ex.stem_len = &stemLen;
            ex.stem_accept = &stemAccept;
            ex.stem_ctx = stem;
            ++stem;
        }
        if (s.type == 'E') {
            memcpy(s.item.start_marker, w.item_low, sizeof w.item_low);
            memcpy(s.item.end_marker, w.item_high, sizeof w.item_high);
            s.item.item_form = w.item_c1;
            s.item.slot_size = w.item_c130;
            s.item.slots_per_row = w.item_c254;
            s.item.item_no = w.item_no;
        }
        if (s.type == 'F') {
            s.range.low_key = w.low_key;
            s.range.low_len = w.low_len;
            s.range.low_mode = w.low_equal;
            s.range.high_key = w.high_key;
            s.range.high_len = w.high_len;
            s.range.high_mode = w.high_equal;
        }
    }
}

// Reads the first documents sub-part only, from the full-text kind if it is open and otherwise
// from the item kind.
uint8_t hvk_SearchCodepage(const HvkOpenIndex* oi) {
    return ((oi->openParts & HVK_PART_FULL) ? oi->full : oi->item).docs[0].info.codepage;
}

// What the words own lies in the same block, so one call frees it all. The set is cleared as well,
// so that a repeated call does not free the block again.
void hvk_SearchWordsFree(HvkSearchWordSet* set) {
    hvk_SearchFree(set->words);
    memset(set, 0, sizeof *set);
}

// Ends every started cursor by one last call of its next function with HVK_DOC_END as the target
// and no output. A record without a next function was never started and is passed over. Each call
// gets a fresh status, so a failure does not keep the remaining cursors from being closed; the
// first one is reported.
void hvk_WordResultsClose(HvkWordResult* recs, int32_t count, HvkStatus* status) {
    HvkStatus own{};
    for (int32_t i = 0; i < count; ++i) {
        HvkWordResult& w = recs[i];
        if (w.next == nullptr) continue;
        HvkStatus one{};
        w.next(&w, w.part, w.arg2, nullptr, HVK_DOC_END, 0x40000000, &one);
        hvk_StatusKeepFirst(&own, &one);
    }
    hvk_StatusKeepFirst(status, &own);
}

// Checks the arguments, sets up the records, the words and two outputs, works through the parts,
// then finishes the result and puts reusable memory back into the index. After set-up has begun, a
// failure leads on to the common clean-up instead of returning at once. The word set passed in
// made remains the caller's.
void HVK_Search(HvkOpenIndex** oip, HvkResult* resp, int32_t word_count, HvkWordInfo* words,
                int32_t node_count, HvkCondNode* nodes, const HvkRankRequest* req, HvkResult* scope,
                int32_t hit_limit, int32_t cand_limit, int32_t passon, int32_t wordnum_max,
                const char* freq_file, const HvkSkipCallback* skip, const int32_t* part_docs,
                int32_t* part_est, HvkStatus* status, int32_t estimate, HvkSearchWordSet* made) {
    (void)passon;
    // No entry trace of its own: the exported callers trace the arguments.
    HvkFrame frame("", "HVK_Search end", status);
    frame.started();
    auto traceEnd = [&] {
        frame.end(LOC);
        if (resp != nullptr) {
            HvkFrame::argI32(LOC, "resp->result_docnum", resp->result_docnum, HVK_TRC_LOW);
            HvkFrame::argI32(LOC, "resp->result_occnum", resp->result_occnum, HVK_TRC_LOW);
        }
        frame.endStatus(LOC);
    };
    memset(status, 0, sizeof *status);
    if (resp != nullptr) {
        resp->result_docnum = 0;
        resp->result_occnum = 0;
    }
    if (estimate && part_est != nullptr) part_est[0] = part_est[1] = 0;
    HvkOpenIndex* oi = oip != nullptr ? *oip : nullptr;
    // Each is cleared by its open (6 KB of paths apiece), and read only once
    // opened.
    HvkResultOut out;
    // Holds no results: this second output carries the words' candidate limit, document range,
    // stop flag, interrupt callback and scratch pages.
    HvkResultOut ctx;
    bool outOpen = false, ctxOpen = false;
    HvkWordResult* recs[2] = {nullptr, nullptr};
    HvkSearchWordSet own{};
    // A set passed in is used only if it has words; otherwise own is filled below and freed at the
    // end.
    HvkSearchWordSet& set = made != nullptr && made->words != nullptr ? *made : own;
    const int32_t records = word_count + node_count;
    // Room for two tables, one per index part, each with the words first and the condition nodes
    // behind them. With 3 words and 2 nodes that is 10 records.
    const size_t recBytes = 2 * sizeof(HvkWordResult) * static_cast<size_t>(records > 0 ? records : 0);

    hvk_SearchArgsCheck(word_count, words, node_count, nodes, req, resp, freq_file, scope, skip, status);
    if (status->retcode == 0 && oi == nullptr) hvk_FailFirst(status, HVK_RC_HANDLE, 1405);
    if (status->retcode != 0) {
        traceEnd();
        return;
    }
    resp->res_flags = 0;
    // An empty scope admits no document, so the empty result is made without reading any part.
    if (scope != nullptr && scope->result_docnum == 0) {
        hvk_ResultMakeEmpty(oi, resp, status);
        traceEnd();
        return;
    }

    char freqPath[HVK_WORKPATH];
    const char* freq = freq_file;
    // Only a bare name is placed in the work directory; a name with a path, or any name when there
    // is no work directory, is used as given.
    if (freq_file != nullptr && oi->workDir[0] != '\0' && hvk_PathIsBareName(freq_file)) {
        if (hvk_PathJoin(freqPath, sizeof freqPath, oi->workDir, freq_file) != 0)
            hvk_FailFirst(status, HVK_RC_NAME_LENGTH, 1409);
        freq = freqPath;
    }
    if (status->retcode == 0) {
        // Both record tables in one block, the last search's where it is
        // large enough.
        if (oi->recordScratch != nullptr && oi->recordScratchBytes >= recBytes) {
            // The block is taken out of the index while in use and put back at the end. Only the
            // bytes this search needs are cleared, since the block may be larger.
            recs[0] = static_cast<HvkWordResult*>(oi->recordScratch);
            oi->recordScratch = nullptr;
            memset(recs[0], 0, recBytes);
        } else {
            recs[0] = static_cast<HvkWordResult*>(calloc(1, recBytes));
        }
        if (recs[0] == nullptr)
            hvk_FailFirst(status, HVK_RC_MEMORY, 1404);
        else
            recs[1] = recs[0] + records;
    }
    const HvkOpenKind& kind = (oi->openParts & HVK_PART_FULL) ? oi->full : oi->item;
    if (status->retcode == 0 && &set == &own)
        hvk_SearchWordsMake(words, word_count, hvk_SearchCodepage(oi), &own, status);
    if (status->retcode == 0) {
        // Cleared once before the loop, because each part adds its own counts to these totals.
        for (int32_t w = 0; w < word_count; ++w) words[w].wi.docfreq = 0;
        if (resp->res_docfreq != nullptr)
            for (int32_t w = 0; w < word_count && w < wordnum_max; ++w) resp->res_docfreq[w] = 0;
        hvk_ResultOutOpen(&out, oi->workDir, hit_limit, resp, req != nullptr, freq, status);
        outOpen = true;
    }
    if (status->retcode == 0) {
        hvk_ResultOutOpen(&ctx, oi->workDir, 0, nullptr, 0, nullptr, status);
        ctxOpen = true;
        // The last search's scratch pages, so that the words' temporaries
        // do not take fresh memory every time.
        ctx.scratch = oi->wordScratch;
        oi->wordScratch = nullptr;
        // The caller's values are translated: 0 becomes 1000, -1 becomes 0, and any other value is
        // taken as it is.
        ctx.hit_limit = cand_limit == 0 ? 1000 : cand_limit == -1 ? 0 : cand_limit;
        ctx.interrupt = skip;
    }

    // The highest document number of the first part separates the two. If it is 500 and both parts
    // are present, the first covers 0 to 500 and the second starts at 501; without a second part
    // the first has no bound but HVK_DOCNO_MAX.
    const int32_t mainHigh = kind.docs[0].info.maxDoc;
    // The word paths set the context's stop flag afresh for every part: a
    // part that stopped must still count when the next one did not.
    bool wordsStopped = false;
    resp->res_docfreq_num = 0;
    for (int j = 0; j < 2 && status->retcode == 0; ++j) {
        // Stops at the first absent part, so a second part is searched only if the first is
        // present.
        if (!oi->partPresent[j]) break;
        HvkWordResult* r = recs[j];
        if (j == 0) {
            ctx.low_doc = 0;
            ctx.high_doc = oi->partPresent[1] ? mainHigh : HVK_DOCNO_MAX;
        } else {
            ctx.low_doc = mainHigh + 1;
            ctx.high_doc = HVK_DOCNO_MAX;
        }
        Parts p = partsOf(oi, j);
        guarded(status, 1445, [&] {
            hvk_SearchWords(p.full0, p.full1, p.item0, p.item1, word_count, set.words, r, &ctx, status,
                            estimate);
        });
        if (ctx.stop == 'Y') wordsStopped = true;
        if (status->retcode != 0) {
            // The cursors already started must be closed here, but into a scratch status, so that
            // the failure of the word search remains the one reported.
            HvkStatus scratch{};
            hvk_WordResultsClose(r, word_count, &scratch);
            break;
        }
        if (estimate) {
            // The words' slots start with their document counts and the nodes' slots with 0, laid
            // out like the records. No build follows an estimate, so the cursors are closed
            // straight afterwards.
            std::vector<int32_t> counts(static_cast<size_t>(records), 0);
            for (int32_t w = 0; w < word_count; ++w) counts[static_cast<size_t>(w)] = r[w].doc_count;
            const int32_t docs = part_docs != nullptr ? part_docs[j] : 0;
            const int32_t est = hvk_EstimateNodes(counts.data(), word_count, words, nodes, node_count, docs);
            if (part_est != nullptr) part_est[j] = est;
            HvkStatus scratch{};
            hvk_WordResultsClose(r, word_count, &scratch);
        }
        // Without a cursor for the first word there is nothing to build from in this part; the
        // loop goes on to the next.
        if (r[0].next == nullptr) continue;
        // The scope's record is large: it is cleared only for a search that has one.
        HvkScope sc;
        if (scope != nullptr) {
            // The scope is loaded anew for each part and closed after it, so no reading position
            // carries over from one part to the other.
            sc = HvkScope{};
            hvk_ScopeLoad(scope, &sc, status);
            if (status->retcode != 0) break;
        }
        if (!estimate) {
            // Documents and vocabulary are taken as a pair from the same kind, the full-text one
            // where it is open, even when both kinds were searched for words.
            HvkBuildPart bp{p.full0 != nullptr ? p.full0 : p.item0, p.full0 != nullptr ? p.full1 : p.item1,
                            nullptr, scope != nullptr ? &sc : nullptr};
            guarded(status, 1446, [&] {
                hvk_EvalQuery(&bp, req, word_count, r, words, node_count, nodes, &ctx, &out,
                              &resp->result_docnum, &resp->result_occnum, skip, status);
            });
        }
        if (scope != nullptr) {
            // A failed close is reported only if the build itself succeeded.
            HvkStatus own{};
            hvk_ScopeClose(&sc, &own);
            hvk_StatusKeepFirst(status, &own);
        }
        if (status->retcode != 0) break;
        if (estimate) continue;
        // Two different counts are passed on: the words' docfreq grows by the documents whose hits
        // were given, while res_docfreq below grows by the word's own document count.
        for (int32_t w = 0; w < word_count; ++w) words[w].wi.docfreq += r[w].doc_hits;
        // Restarted for each part, so that a word found in both is not counted twice: three words
        // over two parts give 3, not 6.
        resp->res_docfreq_num = 0;
        for (int32_t w = 0; w < word_count; ++w) {
            const int32_t ord = r[w].cond_index;
            // A word whose ordinal lies outside the caller's array is left out. Words that share
            // an ordinal add up in one slot, yet each raises res_docfreq_num.
            if (ord < 0 || ord >= wordnum_max || resp->res_docfreq == nullptr) continue;
            resp->res_docfreq[ord] += r[w].doc_count;
            resp->res_docfreq_num += 1;
        }
    }

    if (ctxOpen || outOpen) {
        // The detail tells which limit cut the search, and both bits are set if the words and the
        // result each reached theirs.
        if (wordsStopped || out.stop == 'Y') {
            status->retrieve_status |= HVK_RETRIEVE_CUT;
            status->retrieve_detail = static_cast<uint8_t>((wordsStopped ? HVK_DETAIL_WORD_LIMIT : 0) |
                                                           (out.stop == 'Y' ? HVK_DETAIL_RESULT_LIMIT : 0));
        } else {
            status->retrieve_detail = 0;
        }
    }
    // A close whose failures are dropped: its record (1 KB) is cleared only
    // where the output has files to close.
    auto closeQuiet = [](HvkResultOut* o) {
        // An output without open files returns here, before the large status record is cleared.
        if (o->file == nullptr && o->freq_file == nullptr) return;
        HvkStatus scratch{};
        hvk_ResultOutClose(o, &scratch);
    };
    if (outOpen) {
        // After a successful search the close can still fail, for instance while writing, and that
        // must reach the caller; hence the second test of retcode before the result is handed
        // over. After a failure the close is silent.
        if (status->retcode == 0)
            hvk_ResultOutClose(&out, status);
        else
            closeQuiet(&out);
        if (status->retcode == 0) {
            if (req != nullptr) {
                // The heap has to be put in its final order before hvk_ResultRankedWrite takes the
                // documents from it.
                hvk_RankHeapFinish(req, &out, &resp->result_docnum, status);
                hvk_ResultRankedWrite(&out, oi->workDir, resp, req->rankdoc, &resp->result_occnum, status,
                                      skip);
            } else {
                hvk_ResultOutDetach(&out, resp, nullptr, status);
            }
            if (status->retcode == 0 && !out.out_of_order) resp->res_flags |= 0x80;
        }
        closeQuiet(&out);
        hvk_ResultOutFree(&out);
    }
    if (ctxOpen) {
        closeQuiet(&ctx);
        // Pages of up to 1 MiB go back to the index. Clearing ctx.scratch passes on their
        // ownership, so that hvk_ResultOutFree does not free them too.
        if (ctx.scratch != nullptr && ctx.scratch->inuse * ctx.scratch->alloc_bytes <= kWordScratchBytes) {
            oi->wordScratch = ctx.scratch;
            ctx.scratch = nullptr;
        }
        hvk_ResultOutFree(&ctx);
    }
    hvk_SearchWordsFree(&own);
    if (recs[0] != nullptr && recBytes <= kRecordScratchBytes) {
        // A block still held here was too small for this search and is replaced. The size stored
        // is what this search needed; a reused block may be larger, never smaller.
        free(oi->recordScratch);
        oi->recordScratch = recs[0];
        oi->recordScratchBytes = recBytes;
    } else {
        free(recs[0]);
    }
    traceEnd();
}

void hvk_CondIndexOpen(HvkOpenIndex** oi, const char* idxname, const char* idxdir, const char* workDir,
                       int mask, HvkIndexInfo* full, HvkIndexInfo* item, int32_t keyOnly, HvkStatus* st) {
    hvk_IndexOpenForSearch(oi, idxname, idxdir, hvk_KindLetters[0], hvk_KindLetters[1], hvk_PartNames[0],
                           hvk_PartNames[1], workDir, full, item, mask, st, keyOnly);
}

// With a handle the index stays allocated and its address goes back to the caller, whether it was
// held open or closed after a failure. Without one it is closed and freed here. The failures of
// these steps never replace one already in st.
void hvk_CondIndexDone(HvkOpenIndex** oi, void** handle, int32_t keep, HvkStatus* st) {
    if (*oi == nullptr) return;
    HvkStatus own{};
    // A handle keeps the files open for its next search of the same index;
    // after a failure they are opened afresh.
    if (handle != nullptr && !hvk_Failed(st))
        hvk_IndexHoldForSearch(oi, &own);
    else
        hvk_IndexCloseForSearch(oi, &own, keep);
    hvk_StatusKeepFirst(st, &own);
    if (handle != nullptr) {
        *handle = *oi;
    } else {
        hvk_IndexFreeForSearch(oi, &own);
        hvk_StatusKeepFirst(st, &own);
    }
}

namespace {

// The bytes the calling thread lets its searches hold of their memory (0: no
// limit).
thread_local uint64_t searchMemoryLimit = 0;

}  // namespace

HVK_CAPI uint64_t HVKsetSearchMemoryLimit(uint64_t bytes) {
    // Returning the former value lets a caller set a limit for one search and restore it
    // afterwards. A search already running is not affected, as it reads the limit once at its
    // start.
    const uint64_t before = searchMemoryLimit;
    searchMemoryLimit = bytes;
    return before;
}

// Leads one condition through opening, compiling or reusing, searching and releasing. Failures do
// not return early: each step tests the status, and the end of the function releases or stores
// whatever has been made.
void hvk_SearchRoadRun(HvkSearchRoad* r, HvkStatus* gsp) {
    // What the road takes and gives back comes from the search's memory,
    // within the caller's limit.
    const size_t limit = static_cast<size_t>(std::min<uint64_t>(searchMemoryLimit, SIZE_MAX));
    // The limit is capped at SIZE_MAX before the cast, because a 32-bit size_t would turn 4 GiB
    // into 0, which means no limit. The arena is declared before the other locals and so is
    // destroyed after them.
    HvkSearchArena arena(limit);
    HvkSearchCond* cond = r->cond;
    HvkCpDesc d = hvk_CondDesc(cond->codepage);
    HvkOpenIndex* oi = r->handle != nullptr ? static_cast<HvkOpenIndex*>(*r->handle) : nullptr;
    int mask = hvk_CondPartsMask(d, cond, r->rinfp);
    HvkIndexInfo full{}, item{};
    hvk_CondIndexOpen(&oi, r->idxname, r->idxdir, r->outdir, mask, &full, &item, r->estimate, gsp);
    HvkCompiledCond cc{};
    HvkCondInputs in{};
    bool kept = false;  // cc is on the heap, for the handle to keep
    HvkHeldCond* held = nullptr;
    HvkSearchWordSet set{};  // cc's words as the word paths read them, when kept
    HvkRankRequest req{};
    float* defaults = nullptr;
    if (gsp->retcode == HVK_RC_NOINDEX) {
        // A missing index is told to the caller through this flag, and a search also gets an empty
        // result. The code in gsp stays as it is, while a failure to make the empty result is
        // dropped.
        r->noIndex = true;
        if (!r->estimate) {
            HvkStatus own{};
            hvk_ResultMakeEmpty(oi, r->resp, &own);
        }
    } else if (!hvk_Failed(gsp)) {
        // A UTF-8 condition meets a UTF-8 index of the other cell form.
        if (!r->estimate && (mask & HVK_PARTS_FULL) && full.codepage != cond->codepage &&
            full.codepage == 37 && cond->codepage == 34)
            d = hvk_CondDesc(cond->codepage = 37);
        in = HvkCondInputs{cond, r->rinfp, r->estimate, mask, &full, &item};
        // A hit delivers both the compiled condition and its words, so preparing and compiling are
        // skipped. The ranking request is still made each time, as it points into the caller's
        // current settings.
        if (hvk_HeldCondTake(oi, in, &cc, &set, &held)) {
            kept = true;
            if (r->rinfp != nullptr) hvk_RankRequestMake(r->rinfp, &req, &defaults, gsp);
        } else {
            // What the handle may keep outlives the search's memory.
            kept = r->handle != nullptr && hvk_HeldCondKeepable(oi, in);
            std::optional<HvkSearchHeap> heap;
            // While this object exists, allocations come from the heap instead of the arena. It
            // ends with this branch, so the search itself works within the limit again.
            if (kept) heap.emplace();
            hvk_CondPrepare(d, cond, &full, &item, &mask, r->rinfp, r->badKind, &cc, gsp);
            if (!hvk_Failed(gsp) && r->rinfp != nullptr) hvk_RankRequestMake(r->rinfp, &req, &defaults, gsp);
            if (!hvk_Failed(gsp)) hvk_CondCompile(&cc, r->rinfp, r->estimate, cond->discon_count, gsp);
            if (!hvk_Failed(gsp))
                hvk_CondWordsSetUp(&cc, d, mask, cond->codepage, &full, &item, r->partCodes, gsp);
            // The words as the word paths read them, kept with it; without
            // memory the search makes its own and reports that.
            if (kept && !hvk_Failed(gsp)) {
                HvkStatus own{};
                hvk_SearchWordsMake(cc.words, cc.wordCount, hvk_SearchCodepage(oi), &set, &own);
            }
        }
        // An estimate needs the number of documents in each part; they are read here into
        // partDocs, which HVK_Search passes to the node estimate.
        if (!hvk_Failed(gsp) && r->estimate) {
            const uint8_t selector = cond->kind == HVK_COND_ITEMS ? 2 : 1;
            HvkStatus own{};
            HVKgetIndexInfo(r->idxname, r->idxdir, nullptr, r->partDocs, &selector, &own);
            hvk_StatusKeepFirst(gsp, &own);
        }
        if (!hvk_Failed(gsp)) {
            // discon_count serves as the limit on results and retrieve_limit as the limit on the
            // words' candidates. If set was not filled, HVK_Search makes and frees its own words.
            HVK_Search(&oi, r->resp, cc.wordCount, cc.words, cc.nodeCount, cc.nodes,
                       r->rinfp != nullptr ? &req : nullptr, cond->scope, cond->discon_count,
                       cond->retrieve_limit, cond->passon_value, r->docfreqMax, r->freqFile,
                       cond->skip_callback, r->partDocs, r->partEst, gsp, r->estimate, &set);
            if (!hvk_Failed(gsp)) hvk_CondDocfreqBack(&cc, cond);
        }
    }
    // A block the limit refused is the failure the sites reported as memory.
    if (gsp->retcode == HVK_RC_MEMORY && arena.limitRefused()) {
        // The general memory code is overwritten so that a reached limit can be told from a system
        // without memory. The value is the limit in KiB: 10485760 bytes are reported as 10240.
        gsp->retcode = HVK_RC_WORK_HITS;
        gsp->errcode = HVK_EC_SEARCH_MEMORY;
        gsp->errvalue = static_cast<int32_t>(std::min<size_t>(limit >> 10, INT32_MAX));
    }
    hvk_CondIndexDone(&oi, r->handle, r->estimate, gsp);
    // Freed only now, because the ranking request pointed to these values throughout the search.
    free(defaults);
    if (kept && !hvk_Failed(gsp)) {
        // Storing comes after hvk_CondIndexDone, so a failure there also prevents it. With a
        // handle that call leaves oi valid, and the condition and its words pass to the index
        // instead of being released.
        hvk_HeldCondPut(oi, in, &cc, &set, held);
    } else {
        hvk_CondRelease(&cc);
        hvk_SearchWordsFree(&set);
        hvk_HeldCondDrop(held);
    }
}
