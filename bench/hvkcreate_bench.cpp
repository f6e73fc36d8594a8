// Index creation from a folder of text files: documents/s, MB/s of text and
// the peak resident memory of the process.
//
//   bench/setup                      # the Python documentation, once
//   build/release/bench/hvkcreate_bench [--benchmark_...]
//
// HVK_BENCH_DOCS names the folder (default: the Python documentation's HTML);
// HTML files are indexed with their markup stripped, other files as they are.
// HVK_BENCH_LIMIT caps the number of files (default 2000).
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/hvkapi.h"

namespace fs = std::filesystem;

namespace {

std::string stripMarkup(const std::string& html)
{
    std::string out;
    out.reserve(html.size() / 2);
    bool tag = false;
    for (size_t i = 0; i < html.size(); ++i) {
        char c = html[i];
        if (tag) {
            if (c == '>') {
                tag = false;
                out += ' ';
            }
        } else if (c == '<') {
            tag = true;
        } else if (c == '&') {
            size_t semi = html.find(';', i);
            if (semi != std::string::npos && semi - i <= 8) {
                out += ' ';
                i = semi;
            } else {
                out += c;
            }
        } else {
            out += static_cast<unsigned char>(c) < 0x80 ? c : ' ';
        }
    }
    return out;
}

const std::vector<std::string>& corpus()
{
    static std::vector<std::string> docs = [] {
        std::vector<std::string> v;
        const char* dir = getenv("HVK_BENCH_DOCS");
        std::string root = dir ? dir : "/usr/share/doc/python3.11/html";
        size_t limit = getenv("HVK_BENCH_LIMIT") ? strtoul(getenv("HVK_BENCH_LIMIT"), nullptr, 10) : 2000;
        std::error_code ec;
        std::vector<fs::path> files;
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file(ec) && it->file_size(ec) > 0) files.push_back(it->path());
        std::sort(files.begin(), files.end());
        for (const auto& p : files) {
            if (v.size() >= limit) break;
            std::ifstream in(p, std::ios::binary);
            std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::string ext = p.extension().string();
            if (ext == ".html" || ext == ".htm") s = stripMarkup(s);
            if (!s.empty()) v.push_back(std::move(s));
        }
        return v;
    }();
    return docs;
}

void BM_CreateIndex(benchmark::State& state)
{
    const auto& docs = corpus();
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
    HvkCreateParm parm{};
    parm.index_type = 2;
    parm.codepage = 5;
    parm.index_purpose = 1;
    parm.aux_length = 3;
    parm.block_threshold = 0;
    parm.block_size = -1;
    HvkSysParm sys{};
    sys.displaylog = 'N';
    sys.sysswitch = 'N';
    sys.poolsize = static_cast<int32_t>(state.range(0)) << 20;
    for (auto _ : state) {
        HvkStatus st{};
        void* h = nullptr;
        int32_t cur = 0;
        HVKcreateIndexInit(&h, "bench", out.c_str(), wrk.c_str(), 'N', 'B', &parm, &sys, &cur, &st);
        for (size_t i = 0; i < docs.size() && st.retcode == 0; ++i) {
            int32_t sp = 0;
            HVKcreateIndexOneDoc(h, docs[i].data(), static_cast<int32_t>(docs[i].size()), static_cast<int32_t>(i),
                                 &sp, nullptr, &st);
        }
        if (st.retcode == 0) HVKcreateIndexLast(h, &st);
        if (st.retcode == 0) HVKcreateIndexTerm(h, 'G', &st);
        if (st.retcode != 0) {
            state.SkipWithError(("creation failed: " + std::to_string(st.retcode) + "/" + std::to_string(st.errcode))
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
    fs::remove_all(root);
}

}  // namespace

// The pool size in megabytes: a small pool makes many sections and merges.
BENCHMARK(BM_CreateIndex)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
