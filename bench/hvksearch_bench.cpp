// Searches over an index of a folder of text files: queries/s and latency
// percentiles of a fixed set of queries (single words, AND of two and of
// four words, OR, a phrase, proximity, ranked and unranked).
//
//   bench/setup                      # the Python documentation, once
//   build/release/bench/hvksearch_bench [--benchmark_...]
//
// The index is built once per run with the creation road (folder and
// number of files: see hvkbench_corpus.h). Every search keeps its search
// handle, asks for a memory result (16 MB of hits kept in memory) and reads
// it through the result cursor.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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

double percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    size_t k = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

// One query: arg 0 unranked, 1 ranked by document frequency (all
// documents), 2 ranked with the best 10 only.
void runQuery(benchmark::State& state, const char* q) {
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
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        HvkResult r{};
        r.res_type = HVK_RES_MEMORY;
        r.res_dataform = 1;
        r.res_handle_memory = 16 << 20;  // hits beyond it would spill to the work directory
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
                HVKsearchIndex_LookResult_Doc(r.res_handle, -1, &occ, &n, nullptr, nullptr, &st);
                if (st.retcode != 0) break;
                benchmark::DoNotOptimize(occ);
            }
            HVKsearchIndex_CloseResult(r.res_handle, nullptr, &st);
            HVKsearchIndex_ReleaseResult(r.res_handle, &st);
        }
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
    state.SetLabel(q);
}

#define HVK_QUERY_BENCH(NAME, QUERY)                               \
    void NAME(benchmark::State& state) { runQuery(state, QUERY); } \
    BENCHMARK(NAME)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime()

HVK_QUERY_BENCH(BM_WordCommon, "python");
HVK_QUERY_BENCH(BM_WordRare, "coroutine");
HVK_QUERY_BENCH(BM_And2, "class * method");
HVK_QUERY_BENCH(BM_And4, "string * list * dictionary * tuple");
HVK_QUERY_BENCH(BM_Or2, "import + export");
HVK_QUERY_BENCH(BM_Phrase, "\"regular expression\"");
HVK_QUERY_BENCH(BM_Proximity, "file *P object");

}  // namespace

BENCHMARK_MAIN();
