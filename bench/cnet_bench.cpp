// Dictionary compilation (hvkCNETregist) over definition files of about 10
// thousand, 100 thousand and 1 million term occurrences, made from the
// words of the benchmark corpus: blocks of three synonyms, a higher term
// and a related term with a strength. Reports the compile time and the
// term occurrences compiled per second. On the dictionary of 100 thousand
// occurrences: lookups per second (hvkCNETrefer through one cursor) at
// depths 1 and 3, and expansions per second of a four-word condition
// (hvkCNETexpandSearchCond through one handle).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench/hvkbench_corpus.h"
#include "hvkapi.h"
#include "hvkcnetapi.h"

namespace {

// The distinct words of the corpus (letters only, 2 to 24 of them), in
// corpus order.
const std::vector<std::string>& corpusWords() {
    // Built on the first call and then shared by reference, so later callers do not scan the
    // corpus again.
    static const std::vector<std::string> words = [] {
        std::vector<std::string> out;
        std::set<std::string> seen;
        for (const std::string& doc : hvkbench::corpus()) {
            std::string w;
            // The added space ends the last word; without it, a document finishing in a letter
            // would lose that word.
            for (char c : doc + " ") {
                if (std::isalpha(static_cast<unsigned char>(c))) {
                    w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    continue;
                }
                // The length is checked before the insert, so seen holds accepted words only.
                // "Don't" gives "don", while the single "t" is dropped.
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
    // The stream closes when the function returns, so the definition is flushed before registBench
    // hands its path to the compiler.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    size_t next = 0;
    // The list must not be empty, since its size is the divisor; both callers first require at
    // least 100 words.
    auto word = [&]() -> const std::string& { return words[next++ % words.size()]; };
    // One block holds five occurrences: three synonyms, one higher and one related term. 10000
    // occurrences make 2000 blocks, and a count that is not a multiple of five is rounded up to a
    // whole block.
    for (int64_t n = 0; n < occurrences; n += 5) {
        out << ":WORDS:SYNONYM\n";
        out << word() << "\n" << word() << "\n" << word() << " :90\n";
        out << ".HIGHER_THAN " << word() << " :70\n";
        out << ".RELATED_TO(3) " << word() << " :40\n";
        // With the five words just used, each block moves the index on by 12: the first takes
        // words 0 to 4, the second 12 to 16.
        next += 7;  // a different mix of words in every round through the list
    }
}

// Compiles definition file def into dictionary "bench" of dir (code page 5, replacing).
HvkCNETStatus registBench(const std::string& dir, const std::string& def) {
    HvkCNETFileSpec spec{};
    spec.kind = 2;
    // Borrowed from def, which the caller keeps alive throughout the call.
    spec.path = def.c_str();
    HvkCNETCodePageBlock cp{};
    cp.codePage = 5;
    HvkCNETOptions opt{};
    opt.flags = HVK_CNET_OPT_REPLACE;
    HvkCNETStatus st{};
    // The outcome is read from st; callers take a retcode of 0 as success.
    hvkCNETregist("bench", dir.c_str(), &spec, &cp, &opt, nullptr, &st);
    return st;
}

void BM_Regist(benchmark::State& state) {
    if (corpusWords().size() < 100) {
        state.SkipWithError("no corpus: run bench/setup (or set HVK_BENCH_DOCS)");
        return;
    }
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "cnetbenchXXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so from here on tmpl is the real directory
    // path.
    if (mkdtemp(tmpl.data()) == nullptr) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const std::string def = tmpl + "/def.txt";
    // Written before the loop, so generating the file is not part of the measured time.
    writeDefinition(def, state.range(0));
    for (auto _ : state) {
        const HvkCNETStatus st = registBench(tmpl, def);
        if (st.retcode != 0) {
            state.SkipWithError(
                ("registration failed: " + std::to_string(st.retcode) + "/" + std::to_string(st.errcode))
                    .c_str());
            // SkipWithError does not leave the loop by itself. After the break the scratch
            // directory is still removed below.
            break;
        }
    }
    // kIsRate divides by the measured time: 100000 occurrences compiled in 2 seconds show as 50000
    // per second. The numerator is the requested count, not one read back from the dictionary.
    state.counters["occurrences/s"] =
        benchmark::Counter(static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    std::error_code ec;
    // The error_code overload reports failure without throwing, so a leftover directory does not
    // end the run.
    fs::remove_all(tmpl, ec);
}

// Each size is compiled exactly once, as a single timed iteration.
BENCHMARK(BM_Regist)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The dictionary of 100 thousand occurrences, compiled once; "" when it fails.
const std::string& lookupDirectory() {
    // Shared by BM_Lookup and BM_Expand. Failure is remembered as well, so the second of them does
    // not try again.
    static const std::string dir = []() -> std::string {
        if (corpusWords().size() < 100) return "";
        std::string tmpl = (std::filesystem::temp_directory_path() / "cnetlookupXXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) return "";
        const std::string def = tmpl + "/def.txt";
        writeDefinition(def, 100000);
        return registBench(tmpl, def).retcode == 0 ? tmpl : "";
    }();
    return dir;
}

// Call this after the last benchmark: the cached path stays set, and lookupDirectory would go on
// returning a directory that no longer exists.
void removeLookupDirectory() {
    if (lookupDirectory().empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(lookupDirectory(), ec);
}

void BM_Lookup(benchmark::State& state) {
    // The first call may compile the whole dictionary. It stands before the loop, so that cost
    // stays out of the lookup times.
    const std::string& dir = lookupDirectory();
    if (dir.empty()) return state.SkipWithError("no dictionary: run bench/setup (or set HVK_BENCH_DOCS)");
    const std::vector<std::string>& words = corpusWords();
    HvkCNETReferParm parm{};
    parm.relations = 0x80 | 0x40 | 0x20 | 0x10;
    parm.userRelations = 0x40;
    // Equal to the size of items below; change the two together.
    parm.maxTerms = 64;
    parm.maxDepth = static_cast<int32_t>(state.range(0));
    std::vector<HvkCNETReferItem> items(64);
    // Starts null and is passed by address to every lookup, so the state it holds carries over
    // between iterations.
    HvkCNETCursor* cursor = nullptr;
    size_t next = 0;
    int64_t found = 0;
    for (auto _ : state) {
        const std::string& w = words[next++ % 2000];
        HvkCNETWord term{};
        memcpy(term.word, w.data(), w.size());
        // The copy above adds no terminator, so the length is passed on its own.
        term.wordLength = static_cast<uint16_t>(w.size());
        term.precision = 100;
        // A new result each round starts count at 0, while the item buffer is reused.
        HvkCNETReferResult res{items.data(), 0, {}};
        HvkCNETStatus st{};
        hvkCNETrefer(&cursor, "bench", dir.c_str(), &term, &parm, 0, &res, &st);
        // A word that is not found is a normal outcome, because writeDefinition skips words and
        // some may be absent from the dictionary.
        if (st.retcode != 0 && st.retcode != HVK_CNET_RC_NOT_FOUND) {
            state.SkipWithError(
                ("lookup failed: " + std::to_string(st.retcode) + "/" + std::to_string(st.errcode)).c_str());
            break;
        }
        found += res.count;
    }
    HvkCNETStatus st{};
    // Stands after the loop, so it also runs when a failed lookup breaks out.
    hvkCNETrefer_Release(&cursor, &st);
    state.counters["lookups/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Average terms per lookup: 300 terms over 100 lookups give 3. The minimum of 1 avoids
    // dividing by zero.
    state.counters["terms/lookup"] =
        static_cast<double>(found) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}

// The arguments become maxDepth; each depth is a separate run with its own cursor.
BENCHMARK(BM_Lookup)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_Expand(benchmark::State& state) {
    const std::string& dir = lookupDirectory();
    if (dir.empty()) return state.SkipWithError("no dictionary: run bench/setup (or set HVK_BENCH_DOCS)");
    const std::vector<std::string>& words = corpusWords();
    HvkCNETReferParm parm{};
    parm.relations = 0x80 | 0x40 | 0x20;
    parm.maxTerms = 16;
    parm.maxDepth = 2;
    HvkCNETExpandOptions opt{};
    opt.mode = 1;
    HvkCNETExpandHandle* handle = nullptr;
    size_t next = 0;
    for (auto _ : state) {
        // Building the query text is kept out of the measured time, and so out of the rate below.
        state.PauseTiming();
        const std::string q = words[next % 2000] + " + " + words[(next + 1) % 2000] + " * " +
                              words[(next + 2) % 2000] + " - " + words[(next + 3) % 2000];
        // Moves past all four words, so the next condition starts with the word after the last one
        // used.
        next += 4;
        HvkSearchCond cond{};
        cond.kind = HVK_COND_QUERY;
        cond.codepage = 5;
        // Points into q, which lives until the end of the iteration and so outlasts the expansion
        // call.
        cond.query = q.c_str();
        state.ResumeTiming();
        HvkSearchCond out{};
        HvkCNETStatus st{};
        hvkCNETexpandSearchCond(&handle, "bench", dir.c_str(), &cond, &parm, &opt, 0, &out, nullptr, &st);
        // Unlike in BM_Lookup, any nonzero retcode ends the run, with no exception for terms not
        // found.
        if (st.retcode != 0) {
            state.SkipWithError(
                ("expansion failed: " + std::to_string(st.retcode) + "/" + std::to_string(st.errcode))
                    .c_str());
            break;
        }
    }
    HvkCNETStatus st{};
    // One handle serves all iterations, so it is released once, after the loop, on success and
    // failure alike.
    hvkCNETexpandSearchCond_Release(&handle, &st);
    state.counters["expansions/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Expand)->Unit(benchmark::kMicrosecond);

}  // namespace

// A main written out in place of BENCHMARK_MAIN leaves room for cleanup after the benchmarks. The
// shared dictionary has to outlive RunSpecifiedBenchmarks, so its removal comes last.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    removeLookupDirectory();
    return 0;
}
