// Queries through the index library against the same searches through the
// engine alone: queries/s and latency percentiles of the query set of
// hvksearch_bench (single words, AND of two and of four words, OR, a
// phrase, proximity; unranked and ranked with the best 10).
//
//   bench/setup                      # the Python documentation, once
//   build/release/bin/duvquery_bench [--benchmark_...]
//
// The index is built once per run through the update object (TEXT
// documents of the corpus of hvkbench_corpus.h, names "n<i>", no
// document-ID mapping). Arg 0 of each benchmark: the query object
// (operands added once, processed into a query result per iteration, every
// element read through a result-list iterator: identifier and score);
// arg 1: the query's prepared condition searched with HVKsearchIndex alone,
// every document read from the cursor with its score. The library rows
// also report added_us, the mean cost per query the library adds over the
// engine alone. The label ends in a digest of the documents and scores
// read: the two rows of one query must give the same digest.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/hvkbench_corpus.h"
#include "duv_docid.h"
#include "duv_exception.h"
#include "duv_index.h"
#include "duv_index_config.h"
#include "duv_index_update.h"
#include "duv_query.h"
#include "duvapi.h"

namespace fs = std::filesystem;

namespace {

// The handles of the one index shared by all benchmarks, with the text of the error if building it
// failed. An empty error means it can be searched.
struct LibraryIndex {
    std::string root;
    DuvTyErrorInfoHandle hInfo = nullptr;
    DuvTyContextHandle hContext = nullptr;
    DuvTyIndexHandle hIndex = nullptr;
    DuvTyIndexSearchHandle hSearch = nullptr;
    DuvTyDocumentIDHandle hId = nullptr;
    std::string error;
    // Deletes in the reverse order of creation and removes the files last, after the handles to
    // them are gone. Each handle is tested because the building may have stopped at any step. The
    // object is static, so this runs at program exit.
    ~LibraryIndex() {
        if (hId != nullptr) duvHandleDeleteDocumentID(&hId);
        if (hSearch != nullptr) duvHandleDeleteIndexSearch(&hSearch);
        if (hIndex != nullptr) duvHandleDeleteIndex(&hIndex);
        if (hContext != nullptr) duvHandleDeleteContext(&hContext);
        if (hInfo != nullptr) duvHandleDeleteErrorInfo(&hInfo);
        if (!root.empty()) fs::remove_all(root);
    }
};

// Binary mode writes the bytes unchanged. The stream is closed on return, so the file is complete
// before the library reads it.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

LibraryIndex& libraryIndex() {
    static LibraryIndex ix;
    static bool s_fMade = false;
    if (s_fMade) return ix;
    // Set before the work starts, so a failed build is not tried again; each later benchmark sees
    // the same error text and skips.
    s_fMade = true;
    char tmpl[] = "/tmp/duvquerybenchXXXXXX";
    // mkdtemp replaces the X characters in place, which is why the template is a writable array
    // and is read again below.
    if (mkdtemp(tmpl) == nullptr) {
        ix.error = "no temporary directory";
        return ix;
    }
    ix.root = tmpl;
    fs::create_directories(ix.root + "/idx");
    fs::create_directories(ix.root + "/res");
    // The file consists of a UTF-16 byte order mark alone, in the byte order of the machine: a
    // stopword list without words. The 2 below is its size in bytes.
    const std::u16string words = u"\uFEFF";
    writeFile(ix.root + "/res/en-us.tsw", std::string(reinterpret_cast<const char*>(words.data()), 2));
    writeFile(ix.root + "/ix.ini",
              "[IndexId]\nVersion=4.6\n[Index]\nResourceLocation=" + ix.root +
                  "/res\nRespectCase=OFF\nDocumentIDMapping=OFF\n[IndexV4]\nBlockMode=OFF\n"
                  "DeleteStopwords=OFF\nStopwordLanguage=en_us\n");
    // The chain stops at the first call that fails, so each step can rely on the handle made
    // before it. If even the error information could not be made, the message below does without
    // it.
    if (duvHandleNewErrorInfo(&ix.hInfo) != 0 || duvHandleNewContext(&ix.hContext, ix.hInfo) != 0 ||
        duvHandleNewIndex(ix.hContext, "bench", (ix.root + "/idx/").c_str(), &ix.hIndex) != 0 ||
        duvIndexCreate(ix.hIndex, (ix.root + "/ix.ini").c_str()) != 0) {
        ix.error = std::string("index creation failed: ") +
                   (ix.hInfo != nullptr ? duvErrorInfoGetContext(ix.hInfo) : "no error information");
        return ix;
    }
    try {
        // From here the C++ objects behind the handles are used directly. They report failure by
        // exceptions, which the handlers below turn into the error text.
        DuvClIndex& clIndex = *ix.hIndex;
        clIndex.prepareDocMapFiles();
        const DuvClIndexConfig& config = *clIndex.getConfig();
        // Lives only inside the try block, so the update object is gone before the search handle
        // is opened.
        DuvClIndexUpdate update(clIndex);
        update.checkMemoryPool();
        const std::vector<std::string>& docs = hvkbench::corpus();
        for (size_t i = 0; i < docs.size(); ++i) {
            const std::string name = "n" + std::to_string(i);
            DuvClDocumentId id(&clIndex, config.getMaxDocumentIdLength(), config.getDocumentIdMapping());
            id.storeName(reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint16_t>(name.size()));
            // The corpus holds a few binary files: their bytes outside
            // printable ASCII become blanks, so every document is UTF-8.
            std::string text = docs[i];
            // One byte is replaced by one blank, so the length stays the same and a two-byte "é"
            // becomes two blanks. Newlines are kept, tabs are not.
            for (char& c : text)
                if (static_cast<unsigned char>(c) >= 0x80 ||
                    (static_cast<unsigned char>(c) < 0x20 && c != '\n'))
                    c = ' ';
            update.updateDocument(id, DuvEnDocumentFormat_Text, nullptr, text.data(), text.size(), 1208,
                                  ZolClLanguage("en_US"));
            // Called after each document, so that the next one starts without the state of the
            // last.
            update.resetDocumentState();
        }
        // The documents gathered in the loop are processed first and then committed; the search
        // handle is made only after that.
        update.process();
        update.commit();
    } catch (DuvClException& e) {
        ix.error = "indexing failed: reason " + std::to_string(e.getReasonCode()) + " " + e.getContext();
        return ix;
    } catch (ZolClException&) {
        ix.error = "indexing failed in the base library";
        return ix;
    }
    // A warning is accepted for the search handle but not for the document identifier.
    if (duvHandleNewIndexSearch(ix.hIndex, &ix.hSearch) > DuvEnReturnCode_Warning ||
        duvHandleNewDocumentID(ix.hIndex, &ix.hId) != 0)
        ix.error = "index search failed";
    return ix;
}

using hvkbench::Digest;
using hvkbench::percentile;

// One query in postfix order: words (a blank inside makes a phrase term),
// "AND", "OR", "NEAR" (an AND of mode 2, the "*P" of hvksearch_bench).
struct QuerySpec {
    // An operator applies to the operands before it: string, list, AND, dictionary, AND is (string
    // AND list) AND dictionary.
    std::vector<const char*> items;
    bool fRanked;
};

// Keeps the search strings and terms until the query is deleted. The destructor goes against the
// order of building: first the query, then the terms it was given, then the strings they were made
// from.
struct Handles {
    std::vector<DuvTySearchStringHandle> strings;
    std::vector<DuvTySearchTermHandle> terms;
    DuvTyQueryHandle hQuery = nullptr;
    ~Handles() {
        if (hQuery != nullptr) duvHandleDeleteQuery(&hQuery);
        for (auto& h : terms) duvHandleDeleteSearchTerm(&h);
        for (auto& h : strings) duvHandleDeleteSearchString(&h);
    }
};

// Returns false at the first call that fails; what was made until then is in the caller's Handles
// and is released with it.
bool buildQuery(LibraryIndex& ix, const QuerySpec& spec, Handles& h) {
    if (duvHandleNewQuery(ix.hSearch, "en_US", 1208, &h.hQuery) != 0) return false;
    for (const char* psz : spec.items) {
        const std::string s = psz;
        DuvEnReturnCode rc;
        // Only these exact capital spellings are operators, so a lower-case "and" would be
        // searched as a word.
        if (s == "AND" || s == "OR" || s == "NEAR") {
            rc = duvQueryAddBooleanOperator(h.hQuery, s == "OR" ? DuvEnOperator_Or : DuvEnOperator_And,
                                            s == "NEAR" ? 2 : 0);
        } else {
            // The empty slots come first and the calls below write into them, so a new handle is
            // owned by the vectors from the moment it exists.
            h.strings.push_back(nullptr);
            h.terms.push_back(nullptr);
            if (duvHandleNewSearchString(s.data(), s.size(), &h.strings.back(), &ix.hInfo) != 0 ||
                duvHandleNewSearchTerm(h.strings.back(), &h.terms.back(), &ix.hInfo) != 0)
                return false;
            rc = duvQueryAddSearchTerm(h.hQuery, h.terms.back());
        }
        if (rc != 0) return false;
    }
    // Ranking is requested after all operands are added; for an unranked query the call is left
    // out and the result is true.
    return !spec.fRanked || duvQueryDoRank(h.hQuery, 1, 7) == 0;
}

// The library: process, then every element's identifier and score.
bool runLibrary(LibraryIndex& ix, DuvTyQueryHandle hQuery, uint64_t ullLimit, Digest* pDigest,
                int64_t& docs) {
    DuvTyQueryResultHandle hResult = nullptr;
    DuvTyListHandle hList = nullptr;
    DuvTyIteratorHandle it = nullptr;
    // Each call needs the handle made by the one before, and the chain ends at the first failure.
    // Handles not reached stay null, which the clean-up at the end tests.
    bool fOk = duvHandleNewQueryResult(&hResult, ix.hContext) == 0 &&
               duvQueryResultSetLimit(hResult, ullLimit) == 0 &&
               duvQueryProcess(hQuery, hResult, &hList) <= DuvEnReturnCode_Warning && hList != nullptr &&
               duvHandleNewIterator(hList, &it) == 0;
    docs = 0;
    // After a failed set-up the loop is not entered. An empty result ends it at once, leaving docs
    // at 0 and the return value true.
    for (bool f = fOk && duvListIteratorSetToFirst(it) != 0; f; f = duvListIteratorSetToNext(it, 1) != 0) {
        double dScore = 0;
        // Executed for each element even without a digest, so the timed runs include reading
        // identifier and score. The one identifier object of the index is filled anew each time.
        if (duvQueryResultElementObtainData(it, ix.hId, nullptr, &dScore, nullptr) != 0) {
            fOk = false;
            break;
        }
        ++docs;
        if (pDigest == nullptr) continue;
        const uint8_t* pbName = nullptr;
        uint64_t ullLength = 0;
        duvDocumentIDObtainName(ix.hId, &pbName, &ullLength);
        // The engine reports float scores, and the digest works on bytes; the eight bytes of the
        // double could never match the engine's four.
        const float fScore = static_cast<float>(dScore);
        pDigest->add(pbName, ullLength);
        pDigest->add(&fScore, sizeof fScore);
    }
    if (it != nullptr) duvHandleDeleteIterator(&it);
    if (hList != nullptr) duvHandleDeleteList(&hList);
    if (hResult != nullptr) duvHandleDeleteQueryResult(&hResult);
    return fOk;
}

// The engine alone, on the condition the query prepared.
bool runEngine(LibraryIndex& ix, DuvTyQueryHandle hQuery, void*& pvHandle, uint64_t ullLimit, Digest* pDigest,
               int64_t& docs) {
    // The condition and the rank request are copied, so the limits set below do not change those
    // held by the query.
    HvkSearchCond cond = hQuery->getCondition().getCondition();
    HvkRankInfo rank = hQuery->getRankRequest();
    std::vector<HvkRankDoc> entries(ullLimit);
    if (hQuery->isRanked()) {
        // The engine gets the limit and an array with room for that many entries; the array lives
        // until this function returns.
        rank.rankcount = static_cast<int32_t>(ullLimit);
        rank.rankdoc = ullLimit != 0 ? entries.data() : nullptr;
    } else if (ullLimit != 0) {
        // For an unranked search the limit is passed as a negative count. A limit of 0 leaves the
        // condition as the query prepared it.
        cond.discon_count = -static_cast<int32_t>(ullLimit);
    }
    HvkResult r{};
    r.res_type = HVK_RES_MEMORY;
    r.res_dataform = 2;
    r.res_handle_memory = 65536;
    HvkStatus st{};
    const DuvClIndex& clIndex = *ix.hIndex;
    HVKsearchIndex(&pvHandle, clIndex.getName(), clIndex.getDirectory(), clIndex.getWorkingDirectory(), cond,
                   hQuery->isRanked() ? &rank : nullptr, nullptr, nullptr, &r, &st);
    // Leaves before a result is opened, so there is nothing to close or release.
    if (st.retcode != 0) return false;
    docs = 0;
    HVKsearchIndex_OpenResult(r.res_handle, nullptr, &st);
    // The smaller of limit and hits, with 0 meaning no limit: limit 10 with 3 hits reads 3, with
    // 500 hits it reads 10, and limit 0 reads all 500.
    const int32_t lCount = ullLimit != 0 && static_cast<int64_t>(ullLimit) < r.result_docnum
                               ? static_cast<int32_t>(ullLimit)
                               : r.result_docnum;
    for (int32_t i = 0; i < lCount; ++i) {
        HvkOccurrence* occ = nullptr;
        int32_t n = 0;
        float fScore = 0;
        HVKsearchIndex_LookResult_Doc(r.res_handle, i, &occ, &n, &fScore, nullptr, &st);
        if (st.retcode != 0) break;
        ++docs;
        if (pDigest == nullptr) continue;
        // The document number as decimal text, 17 as "17", matches the library row only if the
        // library gives the same text as the document's name.
        const std::string name = std::to_string(occ->docno);
        pDigest->add(name.data(), name.size());
        pDigest->add(&fScore, sizeof fScore);
    }
    // Done after every search, also when reading stopped early, so results do not pile up over the
    // iterations.
    HVKsearchIndex_CloseResult(r.res_handle, nullptr, &st);
    HVKsearchIndex_ReleaseResult(r.res_handle, &st);
    return true;
}

void runQuery(benchmark::State& state, const QuerySpec& spec) {
    if (hvkbench::corpus().empty()) {
        state.SkipWithError("no documents: run bench/setup or set HVK_BENCH_DOCS");
        return;
    }
    LibraryIndex& ix = libraryIndex();
    if (!ix.error.empty()) {
        state.SkipWithError(ix.error.c_str());
        return;
    }
    // Local to this call, so the query objects are released before the static index they were made
    // on.
    Handles h;
    if (!buildQuery(ix, spec, h)) {
        state.SkipWithError("query construction failed");
        return;
    }
    const uint64_t ullLimit = spec.fRanked ? 10 : 0;
    const bool fLibrary = state.range(0) == 0;
    int64_t docs = 0;
    // One processing first: it prepares the condition the engine row uses.
    Digest digest;
    // Needed in both rows, since the engine searches with the condition this call prepares. The
    // engine row passes no digest here, so its digest holds only what the engine returned.
    if (!runLibrary(ix, h.hQuery, ullLimit, fLibrary ? &digest : nullptr, docs)) {
        state.SkipWithError("processing failed");
        return;
    }
    void* pvHandle = nullptr;
    // An untimed pass that fills the digest; the timed calls pass null and spend no time on
    // hashing.
    if (!fLibrary) runEngine(ix, h.hQuery, pvHandle, ullLimit, &digest, docs);

    std::vector<double> micros;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool fOk = fLibrary ? runLibrary(ix, h.hQuery, ullLimit, nullptr, docs)
                                  : runEngine(ix, h.hQuery, pvHandle, ullLimit, nullptr, docs);
        if (!fOk) {
            state.SkipWithError("search failed");
            break;
        }
        // Each iteration is also timed by hand, because the percentiles need the single values and
        // not just the mean.
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    double dMean = 0;
    for (double d : micros) dMean += d;
    dMean = micros.empty() ? 0 : dMean / static_cast<double>(micros.size());
    if (fLibrary) {
        // The same number of engine-alone searches, for the cost added.
        std::vector<double> engine;
        // At most 200 engine searches: 50 library iterations are set against 50, but 5,000 against
        // 200. Means are compared, so the numbers need not be equal.
        const size_t n = std::min<size_t>(micros.size(), 200);
        for (size_t i = 0; i < n; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            int64_t d = 0;
            runEngine(ix, h.hQuery, pvHandle, ullLimit, nullptr, d);
            engine.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
        double dEngine = 0;
        for (double d : engine) dEngine += d;
        if (!engine.empty())
            state.counters["added_us"] = dMean - dEngine / static_cast<double>(engine.size());
    }
    HvkStatus st{};
    // Reached in both rows, also after a failed iteration, since the loop is left by break and not
    // by return.
    HVKsearchIndex_Release(&pvHandle, &st);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["p50_us"] = percentile(micros, 0.50);
    state.counters["p90_us"] = percentile(micros, 0.90);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.counters["docs"] = static_cast<double>(docs);
    std::string label = fLibrary ? "library " : "engine ";
    for (const char* psz : spec.items) label += std::string(psz) + " ";
    // The digest ends the label, so the two rows of a query can be compared by eye.
    state.SetLabel(label + (spec.fRanked ? "ranked " : "") + "#" + digest.hex());
}

// The words after RANKED become the postfix items of the QuerySpec and RANKED its flag. Each use
// defines the function and registers it twice, with 0 for the library and 1 for the engine, timed
// by wall clock. The semicolon comes from the place of use.
#define DUV_QUERY_BENCH(NAME, RANKED, ...)                                           \
    void NAME(benchmark::State& state) { runQuery(state, {{__VA_ARGS__}, RANKED}); } \
    BENCHMARK(NAME)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime()

DUV_QUERY_BENCH(BM_WordCommon, false, "python");
DUV_QUERY_BENCH(BM_WordRare, false, "coroutine");
DUV_QUERY_BENCH(BM_And2, false, "class", "method", "AND");
// Three operators join the four words, each AND taking the result so far and the next word.
DUV_QUERY_BENCH(BM_And4, false, "string", "list", "AND", "dictionary", "AND", "tuple", "AND");
DUV_QUERY_BENCH(BM_Or2, false, "import", "export", "OR");
DUV_QUERY_BENCH(BM_Phrase, false, "regular expression");
DUV_QUERY_BENCH(BM_Proximity, false, "file", "object", "NEAR");
// The ranked rows repeat two of the queries above with a limit of 10, so each can be compared with
// its unranked form.
DUV_QUERY_BENCH(BM_WordCommonRanked, true, "python");
DUV_QUERY_BENCH(BM_And2Ranked, true, "class", "method", "AND");

}  // namespace

BENCHMARK_MAIN();
