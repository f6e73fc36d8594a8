// Searches over an index of a folder of text files: queries/s and latency
// percentiles of a fixed set of queries (single words, AND of two and of
// four words, OR, a phrase, proximity, ranked and unranked).
//
//   bench/setup                      # the Python documentation, once
//   build/release/bin/hvksearch_bench [--benchmark_...]
//
// The index is built once per run with the creation road (folder and
// number of files: see hvkbench_corpus.h). Every search keeps its search
// handle, asks for a memory result (16 MB of hits kept in memory, unless the
// benchmark says less: the rest spills to the work directory) or a result
// file, and reads it back (the cursor, or the file's bytes). The label ends
// in a digest of what was read (hits, and scores of ranked results): a
// change that must leave results alone must leave the digests alone.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/hvkbench_corpus.h"

namespace fs = std::filesystem;

namespace {

struct BenchIndex {
    std::string root, dir, wrk;
    HvkStatus st{};
    ~BenchIndex() {
        if (!root.empty()) fs::remove_all(root);
    }
};

const BenchIndex& benchIndex() {
    static BenchIndex ix = [] {
        BenchIndex b;
        char tmpl[] = "/tmp/hvkbenchXXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            b.st.retcode = -1;
            return b;
        }
        b.root = tmpl;
        b.dir = b.root + "/idx";
        b.wrk = b.root + "/wrk";
        fs::create_directories(b.dir);
        fs::create_directories(b.wrk);
        b.st = hvkbench::createIndex(hvkbench::corpus(), "bench", b.dir, b.wrk, 8);
        return b;
    }();
    return ix;
}

using hvkbench::Digest;
using hvkbench::percentile;

// One query: arg 0 unranked, 1 ranked by document frequency (all
// documents), 2 ranked with the best 10 only. memory: the memory result's
// size; 0 asks for a result file instead, -1 for counts only (the digest is
// then that of the counts), -2 for counts of one entry per document.
void runQuery(benchmark::State& state, const char* q, int32_t memory = 16 << 20) {
    if (hvkbench::corpus().empty()) {
        state.SkipWithError("no documents: run bench/setup or set HVK_BENCH_DOCS");
        return;
    }
    const BenchIndex& ix = benchIndex();
    if (ix.st.retcode != 0) {
        state.SkipWithError(
            ("index build failed: " + std::to_string(ix.st.retcode) + "/" + std::to_string(ix.st.errcode))
                .c_str());
        return;
    }
    HvkSearchCond cond{};
    cond.codepage = 5;
    cond.kind = HVK_COND_QUERY;
    cond.query = q;
    HvkRankInfo rank{};
    rank.weight_option = 0x31;
    rank.rankcount = state.range(0) == 2 ? 10 : 0;
    HvkRankInfo* rinfp = state.range(0) != 0 ? &rank : nullptr;
    void* handle = nullptr;
    std::vector<double> micros;
    int64_t docs = 0, hits = 0;
    Digest digest;
    bool digested = false;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        HvkResult r{};
        r.res_dataform = memory == -2 ? 2 : 1;
        if (memory < 0) {
            r.res_type = HVK_RES_NONE;
        } else if (memory > 0) {
            r.res_type = HVK_RES_MEMORY;
            r.res_handle_memory = memory;  // hits beyond it spill to the work directory
        } else {
            r.res_type = HVK_RES_FILE;
            snprintf(r.res_fname, sizeof r.res_fname, "bench.res");  // in the work directory
        }
        // The digest of the first search only: every search gives the same.
        const bool first = !digested;
        digested = true;
        Digest d;
        HvkStatus st{};
        HVKsearchIndex(&handle, "bench", ix.dir.c_str(), ix.wrk.c_str(), cond, rinfp, nullptr, nullptr, &r,
                       &st);
        if (st.retcode != 0) {
            state.SkipWithError(
                ("search failed: " + std::to_string(st.retcode) + "/" + std::to_string(st.errcode)).c_str());
            break;
        }
        if (r.res_handle != nullptr) {
            HVKsearchIndex_OpenResult(r.res_handle, nullptr, &st);
            for (;;) {
                HvkOccurrence* occ = nullptr;
                int32_t n = 0;
                float score = 0;
                HVKsearchIndex_LookResult_Doc(r.res_handle, -1, &occ, &n, rinfp ? &score : nullptr, nullptr,
                                              &st);
                if (st.retcode != 0) break;
                benchmark::DoNotOptimize(occ);
                if (!first) continue;
                d.add(occ, sizeof *occ * static_cast<size_t>(n));
                d.add(&score, sizeof score);
            }
            HVKsearchIndex_CloseResult(r.res_handle, nullptr, &st);
            HVKsearchIndex_ReleaseResult(r.res_handle, &st);
        } else if (memory == 0 && first) {
            std::ifstream in(ix.wrk + "/bench.res", std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            d.add(bytes.data(), bytes.size());
        }
        if (memory < 0) {
            d.add(&r.result_docnum, sizeof r.result_docnum);
            d.add(&r.result_occnum, sizeof r.result_occnum);
        }
        if (first) digest = d;
        docs = r.result_docnum;
        hits = r.result_occnum;
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    HvkStatus st{};
    HVKsearchIndex_Release(&handle, &st);
    state.counters["queries/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["p50_us"] = percentile(micros, 0.50);
    state.counters["p90_us"] = percentile(micros, 0.90);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.counters["docs"] = static_cast<double>(docs);
    state.counters["hits"] = static_cast<double>(hits);
    state.SetLabel(std::string(q) + " #" + digest.hex());
}

#define HVK_QUERY_BENCH_MEM(NAME, QUERY, MEMORY)                           \
    void NAME(benchmark::State& state) { runQuery(state, QUERY, MEMORY); } \
    BENCHMARK(NAME)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime()
#define HVK_QUERY_BENCH(NAME, QUERY) HVK_QUERY_BENCH_MEM(NAME, QUERY, 16 << 20)

HVK_QUERY_BENCH(BM_WordCommon, "python");
HVK_QUERY_BENCH(BM_WordRare, "coroutine");
HVK_QUERY_BENCH(BM_And2, "class * method");
HVK_QUERY_BENCH(BM_And4, "string * list * dictionary * tuple");
HVK_QUERY_BENCH(BM_Or2, "import + export");
HVK_QUERY_BENCH(BM_Phrase, "\"regular expression\"");
HVK_QUERY_BENCH(BM_Proximity, "file *P object");
// Many hits of every operand in one document.
HVK_QUERY_BENCH(BM_ProximityDense, "the *P to");
HVK_QUERY_BENCH(BM_Proximity3, "the *P a *P is");
// 64 KB of memory: 4096 hits, the rest spills to the work directory.
HVK_QUERY_BENCH_MEM(BM_WordCommonSpill, "python", 64 << 10);
HVK_QUERY_BENCH_MEM(BM_WordCommonFile, "python", 0);
// Counts only: the documents and hits, no result to read.
void BM_WordCommonCounts(benchmark::State& state) { runQuery(state, "python", -1); }
BENCHMARK(BM_WordCommonCounts)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
void BM_WordRareCounts(benchmark::State& state) { runQuery(state, "coroutine", -1); }
BENCHMARK(BM_WordRareCounts)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
void BM_And2Counts(benchmark::State& state) { runQuery(state, "class * method", -1); }
BENCHMARK(BM_And2Counts)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
void BM_And4Counts(benchmark::State& state) { runQuery(state, "string * list * dictionary * tuple", -1); }
BENCHMARK(BM_And4Counts)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
void BM_Or2Counts(benchmark::State& state) { runQuery(state, "import + export", -1); }
BENCHMARK(BM_Or2Counts)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
void BM_PhraseCounts(benchmark::State& state) { runQuery(state, "\"regular expression\"", -1); }
BENCHMARK(BM_PhraseCounts)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
void BM_PrefixCounts(benchmark::State& state) { runQuery(state, "exis*", -1); }
BENCHMARK(BM_PrefixCounts)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
// Counts of documents: one hit of each word tells a document apart.
void BM_WordCommonDocCounts(benchmark::State& state) { runQuery(state, "python", -2); }
BENCHMARK(BM_WordCommonDocCounts)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
void BM_And2DocCounts(benchmark::State& state) { runQuery(state, "class * method", -2); }
BENCHMARK(BM_And2DocCounts)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
void BM_Or2DocCounts(benchmark::State& state) { runQuery(state, "import + export", -2); }
BENCHMARK(BM_Or2DocCounts)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
