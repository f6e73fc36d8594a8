// Dictionary compilation (hvkCNETregist) over definition files of about 10
// thousand, 100 thousand and 1 million term occurrences, made from the
// words of the benchmark corpus: blocks of three synonyms, a higher term
// and a related term with a strength. Reports the compile time and the
// term occurrences compiled per second.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench/hvkbench_corpus.h"
#include "hvkcnetapi.h"

namespace {

// The distinct words of the corpus (letters only, 2 to 24 of them), in
// corpus order.
const std::vector<std::string>& corpusWords() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> out;
        std::set<std::string> seen;
        for (const std::string& doc : hvkbench::corpus()) {
            std::string w;
            for (char c : doc + " ") {
                if (std::isalpha(static_cast<unsigned char>(c))) {
                    w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    continue;
                }
                if (w.size() >= 2 && w.size() <= 24 && seen.insert(w).second) out.push_back(w);
                w.clear();
            }
        }
        return out;
    }();
    return words;
}

// Writes a definition file of about `occurrences` term occurrences.
void writeDefinition(const std::string& path, int64_t occurrences) {
    const std::vector<std::string>& words = corpusWords();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    size_t next = 0;
    auto word = [&]() -> const std::string& { return words[next++ % words.size()]; };
    for (int64_t n = 0; n < occurrences; n += 5) {
        out << ":WORDS:SYNONYM\n";
        out << word() << "\n" << word() << "\n" << word() << " :90\n";
        out << ".HIGHER_THAN " << word() << " :70\n";
        out << ".RELATED_TO(3) " << word() << " :40\n";
        next += 7;  // a different mix of words in every round through the list
    }
}

void BM_Regist(benchmark::State& state) {
    if (corpusWords().size() < 100) {
        state.SkipWithError("no corpus: run bench/setup (or set HVK_BENCH_DOCS)");
        return;
    }
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "cnetbenchXXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const std::string def = tmpl + "/def.txt";
    writeDefinition(def, state.range(0));
    HvkCNETFileSpec spec{};
    spec.kind = 2;
    spec.path = def.c_str();
    HvkCNETCodePageBlock cp{};
    cp.codePage = 5;
    HvkCNETOptions opt{};
    opt.flags = HVK_CNET_OPT_REPLACE;
    for (auto _ : state) {
        HvkCNETStatus st{};
        hvkCNETregist("bench", tmpl.c_str(), &spec, &cp, &opt, nullptr, &st);
        if (st.retcode != 0) {
            state.SkipWithError(
                ("registration failed: " + std::to_string(st.retcode) + "/" + std::to_string(st.errcode))
                    .c_str());
            break;
        }
    }
    state.counters["occurrences/s"] =
        benchmark::Counter(static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    std::error_code ec;
    fs::remove_all(tmpl, ec);
}

BENCHMARK(BM_Regist)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
