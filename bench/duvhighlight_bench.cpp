// Highlighting benchmark on the benchmark corpus (bench/setup): every
// document highlighted as TEXT and, wrapped as an XML document, as XML,
// with the occurrences of a few common words ("the", "and", "of", "to")
// located in its collected text beforehand. Both passes, the engine's
// location, the mapping and the fill step are timed; the list is deleted
// after each document. Source MB/s, documents/s and occurrences/s; the
// digest of every element's offsets shows the results stay the same.
#include <benchmark/benchmark.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/hvkbench_corpus.h"
#include "duv_context.h"
#include "duv_docinputscanner.h"
#include "duv_documentmodels.h"
#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_highlight_list.h"
#include "duv_highlighter.h"
#include "duv_indexfile.h"
#include "duv_memory.h"
#include "duv_namemap.h"
#include "duv_text_collector.h"
#include "zol_ccsid.h"
#include "zol_lang.h"

namespace {

// Compared byte by byte, so "The" at the start of a sentence is not an occurrence.
const char* const s_apszWords[] = {"the", "and", "of", "to"};

// Makes well-formed element content from plain text: "a<b&c" becomes "a&lt;b&amp;c". Control bytes
// other than newline and tab are dropped, since XML 1.0 does not admit most of them. The cast to
// unsigned keeps the bytes of multi-byte characters, which would be negative in a signed char.
std::string wrapAsXml(const std::string& text) {
    std::string doc = "<doc><title>t</title><p>";
    for (char c : text) {
        if (c == '&')
            doc += "&amp;";
        else if (c == '<')
            doc += "&lt;";
        else if (static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\t')
            doc += c;
    }
    return doc + "</p></doc>";
}

// The unsigned comparison matters here too: as a signed char, a byte from 0x80 up would count as a
// blank.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// The whole-word occurrences of the words in a collected text, numbered
// the way the engine numbers it (every character but blanks, from 1).
std::vector<DuvStHighlightOccurrence> occurrencesIn(const std::string& text) {
    // For the text "to be of" the letters are numbered 1 to 6 without the blanks, so "to" is
    // recorded at position 1 and "of" at position 5, each with length 2.
    std::vector<DuvStHighlightOccurrence> occs;
    int32_t lPosition = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == 0 || isBlank(text[i - 1])) {
            for (const char* pszWord : s_apszWords) {
                const size_t n = strlen(pszWord);
                // Both ends must touch a blank or the edge of the text, so "other" gives no hit
                // for "the", and neither does "the," with its comma.
                if (text.compare(i, n, pszWord) == 0 && (i + n == text.size() || isBlank(text[i + n]))) {
                    occs.push_back({0, lPosition, static_cast<uint16_t>(n), 0, 0});
                    // At most one of the words can match as a whole word at a given place, so
                    // nothing is missed by stopping here.
                    break;
                }
            }
        }
        const auto c = static_cast<unsigned char>(text[i]);
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a two-byte "é"
        // advances the position by one.
        if (c > 0x20 && (c & 0xC0) != 0x80) ++lPosition;
    }
    return occs;
}

// The bytes are what the highlighter is given, already wrapped for XML, while the occurrences are
// positions in the text collected from them. The two must stay together.
struct Document {
    std::string bytes;
    std::vector<DuvStHighlightOccurrence> occurrences;
};

// Owns everything the highlighter's index description points to, so an object of this class has to
// outlive each highlighter built on it; run() declares it first for that reason.
class Bench {
public:
    Bench()
        : dir(std::filesystem::temp_directory_path() / "duvhighlight_bench"),
          identity("B", prepare(dir).c_str(), dir.c_str()),
          context(&info),
          fields(&identity, &info),
          models(&identity, &info),
          normalizer(DuvClNormalizer::create({0, false, false}, utf8(), ZolClLanguage(0u))) {
        fields.initialize();
        manager.registerFile(&fields);
        manager.beginUpdateAll();
        DuvTyFieldNumber n = 0;
        bool added = false;
        // These are the paths of the elements that wrapAsXml writes. They get their numbers before
        // a document is parsed, because the text collector works with this field map.
        for (const char* name : {"/doc", "/doc/title", "/doc/p"}) fields.obtainOrAddNumber(name, n, added);
        models.create();
        // The description borrows these members by address and owns none of them.
        index.pclContext = &context;
        index.pclFieldNameMap = &fields;
        index.pclDocumentModels = &models;
        index.stCreateParm.index_type = 2;
        index.stCreateParm.codepage = 34;
        index.stCreateParm.index_purpose = 3;
        index.stCreateParm.word_rule = 1;
    }
    ~Bench() {
        DuvClNormalizer::destroy(normalizer);
        std::error_code ec;
        // The overload with an error code is used so that a failed removal cannot throw out of the
        // destructor.
        std::filesystem::remove_all(dir, ec);
    }

    static ZolClCCSID utf8() { return ZolClCCSID(static_cast<ZolClCCSID::ZolEnCCSID>(1208)); }
    // Clears what an earlier run left behind and hands back a reference into the path it was
    // given. That path is the member dir, so the pointer taken from it is valid while identity is
    // constructed.
    static const std::string& prepare(const std::filesystem::path& p) {
        std::filesystem::remove_all(p);
        std::filesystem::create_directories(p);
        return p.native();
    }

    // The documents of the format that convert from UTF-8, with their occurrences.
    std::vector<Document> documents(DuvEnDocumentFormat format) {
        std::vector<Document> docs;
        DuvClParserHolder holder;
        DuvClParser* parser = nullptr;
        holder.obtainParser(&info, format, DuvStFilterSetting(), &models, parser);
        DuvClDocInputScanner scanner;
        for (const std::string& text : hvkbench::corpus()) {
            Document d{format == DuvEnDocumentFormat_Xml ? wrapAsXml(text) : text, {}};
            // The collector is new for each document, while the parser and the scanner are reused.
            DuvClTextCollector collector(&fields, normalizer);
            collector.prepare(d.bytes.size());
            scanner.reset();
            try {
                scanner.convertToUtf16(d.bytes.data(), d.bytes.size(), utf8());
            } catch (const DuvClException&) {
                continue;
            }
            parser->startDocument(DuvEnParseMode_CollectText, nullptr, &collector, nullptr, nullptr);
            parser->parseDocument(scanner);
            parser->endDocument();
            d.occurrences = occurrencesIn(std::string(collector.getText(), collector.getLength()));
            // Documents without a single occurrence are left out, as there would be nothing to
            // highlight in them.
            if (!d.occurrences.empty()) docs.push_back(std::move(d));
        }
        return docs;
    }

    // Members are constructed in this order, whatever the initializer list says: identity needs
    // the prepared directory, and the field map and the models are given the addresses of identity
    // and info. Keep the order when adding members.
    std::filesystem::path dir;
    DuvClIndexIdentity identity;
    DuvClErrorInfo info;
    DuvClContext context;
    DuvClIndexFileManager manager;
    DuvClFieldNameMap fields;
    DuvClDocumentModels models;
    DuvClNormalizer* normalizer;
    DuvStHighlighterIndex index{};
};

void run(benchmark::State& state, DuvEnDocumentFormat format) {
    Bench bench;
    const std::vector<Document> docs = bench.documents(format);
    DuvClHighlighter highlighter(bench.index, 40, 80);
    uint64_t bytes = 0, documents = 0, occurrences = 0, digest = 0;
    for (auto _ : state) {
        // Starting again in each iteration makes the digest that of one pass, independent of how
        // many iterations the library chooses.
        digest = 0;
        for (const Document& d : docs) {
            // The owner releases the list at the end of each round, so the deletion falls inside
            // the timed region.
            DuvTyOwned<DuvClHighlightList> list(highlighter.process(d.bytes.data(), d.bytes.size(), format,
                                                                    1208, nullptr, d.occurrences.data(),
                                                                    d.occurrences.size()));
            for (uint64_t i = 0; i < list->obtainNumberOfElements(); ++i) {
                const DuvClHighlightElement& e = list->at(i);
                // The multiplication makes the order of the elements count. From 0, an element
                // with offsets 10 to 13 and window 0 to 50 gives 70 + 39 + 0 + 50 = 159, and the
                // next one starts from 159 * 31 = 4,929. Overflow wraps, which is defined for
                // unsigned values.
                digest = digest * 31 + e.iv_ullStartOffset * 7 + e.iv_ullEndOffset * 3 + e.iv_ullWindowStart +
                         e.iv_ullWindowEnd;
            }
            bytes += d.bytes.size();
            occurrences += d.occurrences.size();
            ++documents;
        }
    }
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
    state.counters["docs/s"] =
        benchmark::Counter(static_cast<double>(documents), benchmark::Counter::kIsRate);
    state.counters["occs/s"] =
        benchmark::Counter(static_cast<double>(occurrences), benchmark::Counter::kIsRate);
    // Counters are doubles, which hold integers exactly up to 2^53; the remainder stays far below
    // that, so equal digests print equal.
    state.counters["digest"] = static_cast<double>(digest % 1000000007u);
}

void BM_HighlightText(benchmark::State& state) { run(state, DuvEnDocumentFormat_Text); }
void BM_HighlightXml(benchmark::State& state) { run(state, DuvEnDocumentFormat_Xml); }

}  // namespace

BENCHMARK(BM_HighlightText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HighlightXml)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
