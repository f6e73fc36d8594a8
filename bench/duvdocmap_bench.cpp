// Document-map benchmarks: maps of 100,000 and 1,000,000 names of 12 and 40
// bytes (like packed keys) built through the document-name mapping, in
// both layouts at a name size of 256; names for 1,000 and 100,000 numbers
// at a time, ascending and shuffled, and for 64 numbers of a map of 10,000
// 12-byte names; one name to its number; an update
// adding 10 % new names and one removing 10 % (process and commit). Time
// per call and names/s.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <benchmark/benchmark.h>

#include "duv_context.h"
#include "duv_docnamemapping.h"
#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_index.h"
#include "duvapi.h"

namespace {

const uint16_t kL = 256;

std::string scratch() {
    static const std::string s = [] {
        char pattern[] = "/tmp/duvdocmap-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return s;
}

// A packed key of the size: a big-endian counter behind a fixed prefix.
std::string keyOf(uint64_t i, size_t size, bool fFixed) {
    std::string s(size, '\x01');
    for (size_t k = 0; k < 8 && k < size; ++k) s[size - 1 - k] = static_cast<char>((i >> (8 * k)) & 0xFF);
    if (fFixed) s.resize(kL, '\0');
    return s;
}

DuvStDocumentId docId(const std::string& name) {
    return {reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint16_t>(name.size())};
}

struct Maps {
    DuvClErrorInfo errorInfo;
    DuvClContext context{&errorInfo};
    std::unique_ptr<DuvClIndex> index;
    std::vector<DuvTyDocumentNumber> numbers;
    bool fFixed = false;
    size_t size = 0;
    double buildSeconds = 0;

    void open(const std::string& where) {
        index = std::make_unique<DuvClIndex>("docs", where.c_str(), &context);
        index->initialize();
    }
    // One update through the mapping: names [first, first + count) added,
    // the given ones removed.
    void update(uint64_t first, uint64_t count, const std::vector<uint64_t>& removed) {
        index->prepareDocMapFiles();
        DuvClDocNameMapping& m = *index->getDocNameMapping();
        for (uint64_t i = first; i < first + count; ++i) {
            const std::string name = keyOf(i, size, fFixed);
            DuvTyDocumentNumber n = 0;
            bool fNew = false;
            m.obtainNumber(docId(name), n, fNew);
            numbers.push_back(n);
        }
        for (uint64_t i : removed) m.removeDocument(docId(keyOf(i, size, fFixed)));
        m.processUpdate();
        m.commitUpdate();
        m.finishCommit();
    }
};

// Built once per shape: (fixed, names, name size).
Maps& maps(bool fFixed, uint64_t count, size_t size, const char* tag = "") {
    static std::map<std::string, std::unique_ptr<Maps>> built;
    const std::string key =
        std::string(fFixed ? "f" : "v") + std::to_string(count) + "_" + std::to_string(size) + tag;
    std::unique_ptr<Maps>& p = built[key];
    if (p) return *p;
    p = std::make_unique<Maps>();
    p->fFixed = fFixed;
    p->size = size;
    const std::string where = scratch() + "/" + key + "/";
    std::filesystem::create_directories(where);
    const std::string ini = where + "src.ini";
    FILE* f = fopen(ini.c_str(), "wb");
    if (f != nullptr) {
        fprintf(f,
                "[IndexId]\nVersion=4.6\n[Index]\nRespectCase=ON\nMaxDocumentIDLength=%u\n%s[IndexV4]"
                "\nBlockMode=OFF\n",
                kL, fFixed ? "DocumentIDSizeIsFix=ON\n" : "");
        fclose(f);
    }
    p->open(where);
    p->index->create(ini.c_str());
    const auto start = std::chrono::steady_clock::now();
    p->update(0, count, {});
    p->buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The search side reads through an index object of its own.
    p->open(where);
    return *p;
}

void shapeArgs(benchmark::internal::Benchmark* b) {
    for (int fixed : {0, 1})
        for (int count : {100000, 1000000})
            for (int size : {12, 40}) b->Args({fixed, count, size});
}

void BM_BuildMaps(benchmark::State& state) {
    const uint64_t count = static_cast<uint64_t>(state.range(1));
    double seconds = 0;
    for (auto _ : state) {
        seconds = maps(state.range(0) != 0, count, static_cast<size_t>(state.range(2))).buildSeconds;
        state.SetIterationTime(seconds);
    }
    state.counters["names/s"] = static_cast<double>(count) / seconds;
}
BENCHMARK(BM_BuildMaps)->Apply(shapeArgs)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ObtainDocumentIds(benchmark::State& state) {
    Maps& m =
        maps(state.range(0) != 0, static_cast<uint64_t>(state.range(1)), static_cast<size_t>(state.range(2)));
    const size_t asked = static_cast<size_t>(state.range(3));
    const bool fAscending = state.range(4) != 0;
    std::vector<DuvTyDocumentNumber> numbers(m.numbers);
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(11));
    numbers.resize(std::min(asked, numbers.size()));
    if (fAscending) std::sort(numbers.begin(), numbers.end());
    std::vector<uint16_t> lengths(numbers.size());
    std::vector<uint8_t> names(numbers.size() * kL);
    DuvTyIndexSearchHandle h = nullptr;
    duvHandleNewIndexSearch(m.index.get(), &h);
    for (auto _ : state) {
        const DuvEnReturnCode rc = duvDocMapObtainDocumentIds(
            h, numbers.size(), numbers.data(), lengths.data(), names.data(), fAscending ? 1 : 0);
        if (rc != DuvEnReturnCode_Success) state.SkipWithError("lookup failed");
        benchmark::DoNotOptimize(names.data());
    }
    duvHandleDeleteIndexSearch(&h);
    state.counters["names/s"] = benchmark::Counter(static_cast<double>(numbers.size() * state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ObtainDocumentIds)
    ->ArgsProduct({{0, 1}, {100000, 1000000}, {12, 40}, {1000, 100000}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);
// A rare word's hits mapped statement after statement through one held
// search: 64 numbers of a map of 10,000 names.
BENCHMARK(BM_ObtainDocumentIds)
    ->ArgsProduct({{0, 1}, {10000}, {12}, {64}, {1}})
    ->Unit(benchmark::kMicrosecond);

// One name at a time, as the search side asks without a handle.
void BM_IdToNumber(benchmark::State& state) {
    Maps& m =
        maps(state.range(0) != 0, static_cast<uint64_t>(state.range(1)), static_cast<size_t>(state.range(2)));
    std::vector<std::string> names;
    std::mt19937 random(5);
    for (int k = 0; k < 4096; ++k) names.push_back(keyOf(random() % m.numbers.size(), m.size, m.fFixed));
    DuvTyIndexSearchHandle h = nullptr;
    duvHandleNewIndexSearch(m.index.get(), &h);
    size_t k = 0;
    for (auto _ : state) {
        const DuvStDocumentId id = docId(names[k++ & 4095]);
        DuvTyDocumentNumber n = 0;
        if (duvDocMapIdToNumber(h, &id, &n) != DuvEnReturnCode_Success || n == 0)
            state.SkipWithError("name not found");
    }
    duvHandleDeleteIndexSearch(&h);
    state.counters["names/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IdToNumber)->Apply(shapeArgs);

// An update of 10 % of the names on maps of their own: added (range 3 = 0)
// or removed (1).
void BM_Update(benchmark::State& state) {
    const uint64_t count = static_cast<uint64_t>(state.range(1));
    const bool fRemove = state.range(3) != 0;
    Maps& m = maps(state.range(0) != 0, count, static_cast<size_t>(state.range(2)), fRemove ? "r" : "a");
    std::vector<uint64_t> removed;
    if (fRemove)
        for (uint64_t i = 0; i < count; i += 10) removed.push_back(i);
    for (auto _ : state) {
        if (fRemove)
            m.update(0, 0, removed);
        else
            m.update(count, count / 10, {});
    }
    state.counters["names/s"] =
        benchmark::Counter(static_cast<double>(count / 10), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Update)
    ->ArgsProduct({{0, 1}, {100000, 1000000}, {12, 40}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (DuvClException& e) {
        fprintf(stderr, "document maps failed: reason %d, %s\n", static_cast<int>(e.getReasonCode()),
                e.getContext());
    }
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(scratch(), ec);
    return 0;
}
