// Parser benchmarks on the benchmark corpus (bench/setup): the text parser
// on the stripped text, the XML parser on each text wrapped as an XML
// document (by path and by a model), the HTML parser on the raw files, the
// structured-text parser on the stripped text with a field start tag before
// every paragraph and an attribute tag per document; each into a consumer
// that only counts. Source MB/s and documents/s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/hvkbench_corpus.h"
#include "duv_docinputscanner.h"
#include "duv_documentmodels.h"
#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_indexfile.h"
#include "duv_parser.h"
#include "zol_ccsid.h"

namespace {

// Takes the parser's output without looking at the text or copying it, so nearly all the measured
// time is spent in the scanner and the parser. Text is summed in UTF-16 units, every other call
// counts as one event.
class Counter : public DuvClTlDocumentSink {
public:
    uint64_t ullUnits = 0;
    uint64_t ullEvents = 0;
    void addText(const DuvTyUTF16Unit*, uint64_t n) override { ullUnits += n; }
    void flushText() override { ++ullEvents; }
    void setSegment(uint16_t) override { ++ullEvents; }
    void startField(const char*, uint8_t) override { ++ullEvents; }
    void endField() override { ++ullEvents; }
    void startAttribute(const char*, int32_t, uint8_t) override { ++ullEvents; }
    void endAttribute() override { ++ullEvents; }
};

// Built at the first call and then kept. The benchmarks call it while passing arguments to run(),
// so the building is never timed.
const std::vector<std::string>& xmlCorpus() {
    static const std::vector<std::string> docs = [] {
        std::vector<std::string> v;
        for (const std::string& text : hvkbench::corpus()) {
            std::string doc = "<doc><title>t</title><p>";
            for (char c : text) {
                // Escaping goes character by character, so an entity already in the text is kept
                // as literal text: "&lt;" becomes "&amp;lt;".
                if (c == '&')
                    doc += "&amp;";
                else if (c == '<')
                    doc += "&lt;";
                else if (static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\t')
                    doc += c;
            }
            doc += "</p></doc>";
            v.push_back(std::move(doc));
        }
        return v;
    }();
    return docs;
}

// "<title>" first line "</title>", then "<p>" before every paragraph (a
// run of text after a blank line).
const std::vector<std::string>& structuredCorpus() {
    static const std::vector<std::string> docs = [] {
        std::vector<std::string> v;
        for (const std::string& text : hvkbench::corpus()) {
            // With no newline find returns npos, the largest value, and the minimum falls to 60.
            // The title is thus never longer than 60 bytes, and substr shortens it further when
            // the text itself is shorter.
            const size_t ulLine = std::min(text.find('\n'), static_cast<size_t>(60));
            std::string doc = "<title>" + text.substr(0, ulLine) + "</title>\n<p>";
            // The whole text is copied, so the title line appears a second time in the first
            // paragraph.
            for (size_t i = 0; i < text.size(); ++i) {
                doc += text[i];
                // The tag follows the second of two newlines: "a\n\nb" becomes "a\n\n<p>b". Three
                // newlines in a row give two tags, the first with only a newline behind it.
                if (text[i] == '\n' && i > 0 && text[i - 1] == '\n') doc += "<p>";
            }
            v.push_back(std::move(doc));
        }
        return v;
    }();
    return docs;
}

// Everything up to the timed loop is set-up. A null model is passed on to the parser as no model;
// a name selects one of the definitions added below.
void run(benchmark::State& state, DuvEnDocumentFormat format, const std::vector<std::string>& docs,
         const char* model) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "duvparse_bench";
    // Leftovers of an earlier run are removed first, so the models are created in an empty
    // directory.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    DuvClIndexIdentity identity("B", dir.c_str(), dir.c_str());
    DuvClErrorInfo info;
    DuvClDocumentModels models(&identity, &info);
    models.create();
    // Refers to the elements xmlCorpus writes: p is the locator of the field and title that of the
    // attribute.
    const std::string definition =
        "<XMLModel><XMLFieldDefinition name=\"body\" locator=\"p\"/>"
        "<XMLAttributeDefinition name=\"t\" locator=\"title\" type=\"STRING\"/></XMLModel>";
    models.addModel("m", definition.data(), definition.size());
    // The definition is XML itself, so the tags to look for are written with entities; &lt;p&gt;
    // stands for the <p> that structuredCorpus inserts. The field has a start tag only, the
    // attribute also an end tag.
    const std::string structured =
        "<GPPModel><GPPFieldDefinition name=\"para\" start=\"&lt;p&gt;\"/>"
        "<GPPAttributeDefinition name=\"title\" type=\"STRING\" start=\"&lt;title&gt;\" "
        "end=\"&lt;/title&gt;\"/></GPPModel>";
    // Both definitions are added under the one name m in every run, whatever the format, and both
    // model benchmarks pass that name.
    models.addModel("m", structured.data(), structured.size());
    DuvClParserHolder holder;
    DuvClParser* parser = nullptr;
    // One parser serves all documents of a run, so obtaining it is not in the figures.
    holder.obtainParser(&info, format, "", &models, parser);
    DuvClDocInputScanner scanner;
    Counter counter;
    uint64_t bytes = 0;
    uint64_t documents = 0;
    const ZolClCCSID utf8(static_cast<ZolClCCSID::ZolEnCCSID>(1208));
    for (auto _ : state) {
        for (const std::string& doc : docs) {
            scanner.reset();
            try {
                // The conversion is inside the timed loop, so the rates cover scanner and parser
                // together. A document that fails costs its attempt but adds neither bytes nor a
                // document.
                scanner.convertToUtf16(doc.data(), doc.size(), utf8);
            } catch (const DuvClException&) {
                continue;  // not UTF-8 (an image of the folder)
            }
            // The three calls belong together for each document: start sets the consumer and the
            // model, parse reads from the scanner filled just before, end closes the document.
            parser->startDocument(DuvEnParseMode_Index, &counter, nullptr, nullptr, model);
            parser->parseDocument(scanner);
            parser->endDocument();
            // Counts the bytes as handed in, including the tags and entities added by the
            // wrapping.
            bytes += doc.size();
            ++documents;
        }
    }
    benchmark::DoNotOptimize(counter.ullUnits);
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
    state.counters["docs/s"] =
        benchmark::Counter(static_cast<double>(documents), benchmark::Counter::kIsRate);
    std::filesystem::remove_all(dir);
}

void BM_Text(benchmark::State& state) { run(state, DuvEnDocumentFormat_Text, hvkbench::corpus(), nullptr); }
void BM_XmlByPath(benchmark::State& state) { run(state, DuvEnDocumentFormat_Xml, xmlCorpus(), nullptr); }
// Same documents as BM_XmlByPath, so the difference between the two rows is the effect of the
// model.
void BM_XmlByModel(benchmark::State& state) { run(state, DuvEnDocumentFormat_Xml, xmlCorpus(), "m"); }
void BM_Html(benchmark::State& state) {
    run(state, DuvEnDocumentFormat_Html, hvkbench::rawCorpus(), nullptr);
}
void BM_Structured(benchmark::State& state) {
    run(state, DuvEnDocumentFormat_Structured, structuredCorpus(), "m");
}

}  // namespace

BENCHMARK(BM_Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlByPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlByModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Html)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Structured)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
