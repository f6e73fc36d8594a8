// Index-library benchmarks on the Python documentation text (bench/setup):
// the document input scanner converting each file from UTF-8 and each kind
// of the character normalizer (source MB/s), and name-map adds and lookups
// at 255, 2,000 and 32,000 names (operations/s).
#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/hvkbench_corpus.h"
#include "duv_docinputscanner.h"
#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_namemap.h"
#include "duv_normalizer.h"
#include "zol_ccsid.h"
#include "zol_lang.h"

namespace {

// The corpus as one UTF-16 text.
const std::u16string& text() {
    // The lambda runs at the first call only, so the conversion of the whole corpus is paid once.
    // BM_Normalize calls text() before its timed loop and never measures it.
    static const std::u16string s = [] {
        std::u16string all;
        for (const std::string& doc : hvkbench::corpus()) {
            // One UTF-16 unit per source byte is always enough: a one-byte character takes one
            // unit, a three-byte one still one, and a four-byte one takes two.
            std::u16string u(doc.size(), u'\0');
            int32_t length = 0;
            UErrorCode status = U_ZERO_ERROR;
            u_strFromUTF8(u.data(), static_cast<int32_t>(u.size()), &length, doc.data(),
                          static_cast<int32_t>(doc.size()), &status);
            // A document that does not convert adds nothing to the text. For the others the length
            // counts the units really written, so the unused tail of the buffer stays out: "é" has
            // two bytes but appends one unit.
            if (U_SUCCESS(status)) all.append(u.data(), static_cast<size_t>(length));
        }
        return all;
    }();
    return s;
}

// One scanner for every document, as an index update keeps it.
void BM_ScanUtf8(benchmark::State& state) {
    DuvClDocInputScanner scanner;
    const ZolClCCSID utf8(ZolClCCSID::CCSID_UTF8);
    // The documents that are well-formed UTF-8 (the stripped text may cut a sequence).
    std::vector<std::string> documents;
    int64_t bytes = 0;
    // This untimed trial run picks the documents. Bytes are added only for documents that are
    // kept, so the MB/s figure covers exactly what the timed loop converts.
    for (const std::string& doc : hvkbench::corpus()) {
        try {
            scanner.reset();
            scanner.convertToUtf16(doc.data(), doc.size(), utf8);
        } catch (const DuvClException&) {
            // The scanner may be left in the middle of a conversion here; the reset before the
            // next document puts it back to its start.
            continue;
        }
        documents.push_back(doc);
        bytes += static_cast<int64_t>(doc.size());
    }
    if (documents.empty()) {
        state.SkipWithError("no text: run bench/setup");
        return;
    }
    for (auto _ : state) {
        for (const std::string& doc : documents) {
            scanner.reset();
            scanner.convertToUtf16(doc.data(), doc.size(), utf8);
            size_t length = 0;
            // Obtaining the text belongs to the measured work, and passing it to DoNotOptimize
            // keeps the compiler from dropping the result.
            benchmark::DoNotOptimize(scanner.obtainText(length));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_ScanUtf8)->Unit(benchmark::kMillisecond);

// One row of the normalizer benchmark. The name is only the label in the output; the options and
// the language select the normalizer.
struct Kind {
    const char* name;
    DuvStNormalizationOptions options;
    const char* language;
};
// The benchmark argument is an index into this table, so the DenseRange at the registration of
// BM_Normalize has to cover exactly these entries, 0 to 5. An index past the end would read
// outside the array.
const Kind kKinds[] = {
    {"copy", {0, false, false}, "en"},    {"table", {0, true, true}, "en"},
    {"nfc", {1, false, false}, "en"},     {"nfkc", {2, false, false}, "en"},
    {"nfc+table", {1, true, true}, "en"}, {"thai", {0, false, false}, "th"},
};

void BM_Normalize(benchmark::State& state) {
    const Kind& kind = kKinds[state.range(0)];
    state.SetLabel(kind.name);
    const std::u16string& source = text();
    if (source.empty()) {
        state.SkipWithError("no text: run bench/setup");
        return;
    }
    // Created after the early return and outside the timed loop, so its set-up is not measured and
    // no path leaves without the destroy call at the end.
    DuvClNormalizer* n = DuvClNormalizer::create(kind.options, ZolClCCSID(ZolClCCSID::CCSID_UTF8),
                                                 ZolClLanguage(kind.language));
    // The update's analysis buffer: pieces of 4,096 units, a target sized by the expansion.
    const size_t piece = 4096;
    // Room for a full piece even if every unit grows by the maximum: with an expansion of 3 this
    // would be 4,096 * 3 = 12,288 units.
    std::vector<DuvTyUTF16Unit> target(piece * n->getMaximumExpansion());
    for (auto _ : state) {
        for (size_t at = 0; at < source.size();) {
            // On entry this is the number of units offered, on return the number not consumed.
            // With 10,000 units, all consumed, the pieces are 4,096, 4,096 and 1,808.
            size_t remaining = std::min(piece, source.size() - at);
            const size_t before = remaining;
            benchmark::DoNotOptimize(
                n->normalize(target.data(), target.size(), source.data() + at, remaining));
            at += before - remaining;
            // Without this step a call that consumes nothing would be repeated at the same place
            // for ever.
            if (before == remaining) ++at;  // a segment longer than the target
        }
    }
    // The factor 2 turns UTF-16 units into bytes, so this rate counts UTF-16 bytes, while
    // BM_ScanUtf8 counts UTF-8 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()) *
                            2);
    DuvClNormalizer::destroy(n);
}
BENCHMARK(BM_Normalize)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// Distinct words of the corpus, then numbered names, as field names.
std::vector<std::string> names(size_t count) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const std::string& doc : hvkbench::corpus()) {
        size_t i = 0;
        // The count is tested before each word, so the scan stops as soon as enough names are
        // found.
        while (i < doc.size() && out.size() < count) {
            while (i < doc.size() && !isalnum(static_cast<unsigned char>(doc[i]))) ++i;
            size_t j = i;
            while (j < doc.size() && isalnum(static_cast<unsigned char>(doc[j]))) ++j;
            // The word is empty when only separators were left at the end of the document. The set
            // rejects repeats, and the vector keeps the order of first appearance: "a b a" gives
            // a, b.
            if (j > i && seen.insert(doc.substr(i, j - i)).second) out.push_back(doc.substr(i, j - i));
            i = j;
        }
    }
    // Fills up whatever the corpus could not supply; 200 distinct words for a count of 255 are
    // followed by field0 to field54. With no corpus all names are numbered ones.
    for (size_t i = 0; out.size() < count; ++i) out.push_back("field" + std::to_string(i));
    return out;
}

void BM_NameMapAdd(benchmark::State& state) {
    const std::vector<std::string> fields = names(static_cast<size_t>(state.range(0)));
    DuvClErrorInfo info;
    DuvClIndexIdentity identity("bench", "/tmp", "/tmp");
    for (auto _ : state) {
        // A fresh map in each iteration makes the names new to it again. Its construction,
        // initialization and destruction are therefore part of the time per add.
        DuvClFieldNameMap map(&identity, &info);
        map.initialize();
        DuvTyFieldNumber number = 0;
        bool added = false;
        for (const std::string& f : fields) map.obtainOrAddNumber(f.c_str(), number, added);
        benchmark::DoNotOptimize(number);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_NameMapAdd)->Arg(255)->Arg(2000)->Arg(32000);

void BM_NameMapLookup(benchmark::State& state) {
    const std::vector<std::string> fields = names(static_cast<size_t>(state.range(0)));
    DuvClErrorInfo info;
    DuvClIndexIdentity identity("bench", "/tmp", "/tmp");
    DuvClFieldNameMap map(&identity, &info);
    map.initialize();
    DuvTyFieldNumber number = 0;
    bool added = false;
    // The map is filled once before the timing starts, so the loop below measures lookups of names
    // that were all added.
    for (const std::string& f : fields) map.obtainOrAddNumber(f.c_str(), number, added);
    for (auto _ : state) {
        for (const std::string& f : fields) map.lookUpNumber(f.c_str(), number);
        benchmark::DoNotOptimize(number);
    }
    // Items are single names, one lookup each, which makes the rates of the three map sizes
    // comparable.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_NameMapLookup)->Arg(255)->Arg(2000)->Arg(32000);

}  // namespace

BENCHMARK_MAIN();
