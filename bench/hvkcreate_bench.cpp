// Index creation from a folder of text files: documents/s, MB/s of text and
// the peak resident memory of the process. The label is a digest of the
// index's files (their names and bytes, the creation time left out): a
// change that must leave the index alone must leave the digest alone.
//
//   bench/setup                      # the Python documentation, once
//   build/release/bin/hvkcreate_bench [--benchmark_...]
//
// The folder and the number of files: see hvkbench_corpus.h.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/hvkbench_corpus.h"

namespace fs = std::filesystem;

namespace {

// The files under dir by their relative names, in name order. The write
// time in the basic information of a main file (".KEY"-type, chunk 0)
// differs between two builds of the same input and is left out.
std::string indexDigest(const std::string& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), dir));
    std::sort(files.begin(), files.end());
    hvkbench::Digest d;
    for (const auto& f : files) {
        const std::string name = f.generic_string();
        std::ifstream in(fs::path(dir) / f, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const fs::path main = f.parent_path().filename();
        if (f.filename() == "0000" && main.extension().string().size() == 4 &&
            main.extension().string().substr(2) == "EY" && bytes.size() >= 92)
            std::fill(bytes.begin() + 88, bytes.begin() + 92, '\0');
        d.add(name.data(), name.size() + 1);
        d.add(bytes.data(), bytes.size());
    }
    return d.hex();
}

void BM_CreateIndex(benchmark::State& state) {
    const auto& docs = hvkbench::corpus();
    if (docs.empty()) {
        state.SkipWithError("no documents: run bench/setup or set HVK_BENCH_DOCS");
        return;
    }
    char tmpl[] = "/tmp/hvkbenchXXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        state.SkipWithError("no scratch directory");
        return;
    }
    std::string root = tmpl, out = root + "/idx", wrk = root + "/wrk";
    fs::create_directories(out);
    fs::create_directories(wrk);
    int64_t bytes = 0;
    for (const auto& d : docs) bytes += static_cast<int64_t>(d.size());
    for (auto _ : state) {
        HvkStatus st = hvkbench::createIndex(docs, "bench", out, wrk, static_cast<int32_t>(state.range(0)));
        if (st.retcode != 0) {
            state.SkipWithError(
                ("creation failed: " + std::to_string(st.retcode) + "/" + std::to_string(st.errcode))
                    .c_str());
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["docs/s"] =
        benchmark::Counter(static_cast<double>(docs.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["docs"] = static_cast<double>(docs.size());
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peak_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
    state.SetLabel("#" + indexDigest(out));
    fs::remove_all(root);
}

}  // namespace

// The pool size in megabytes: a small pool makes many sections and merges.
BENCHMARK(BM_CreateIndex)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
