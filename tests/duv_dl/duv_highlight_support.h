// Test support of highlighting: an index's parts in memory (field name
// map, model collection, context, create parameters) and a highlighter on
// them, the collected text of a document, occurrences numbered the way the
// engine numbers the collected text, and the ranges a list hands out.
#ifndef DUV_HIGHLIGHT_SUPPORT_H
#define DUV_HIGHLIGHT_SUPPORT_H

#include <string.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "duv_context.h"
#include "duv_docinputscanner.h"
#include "duv_documentmodels.h"
#include "duv_errinfo.h"
#include "duv_highlight_list.h"
#include "duv_highlighter.h"
#include "duv_memory.h"
#include "duv_namemap.h"
#include "duv_text_collector.h"
#include "tests/duv_common/duv_test_dir.h"
#include "zol_ccsid.h"
#include "zol_lang.h"

namespace duvtest {

inline ZolClCCSID utf8Ccsid() { return ZolClCCSID(static_cast<ZolClCCSID::ZolEnCCSID>(1208)); }

// One element as text: its kind, the bytes it frames and the bytes of its window.
struct Range {
    int32_t kind;
    std::string text;
    std::string window;
    bool operator==(const Range& o) const { return kind == o.kind && text == o.text && window == o.window; }
};

inline std::ostream& operator<<(std::ostream& os, const Range& r) {
    return os << "{" << r.kind << ", \"" << r.text << "\", \"" << r.window << "\"}";
}

// The engine position of the byte at offset: the engine counts every
// character but blanks from 1, a character of four UTF-8 bytes as three.
inline int32_t enginePosition(const std::string& text, size_t offset) {
    int32_t n = 1;
    for (size_t i = 0; i < offset; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c > 0x20 && (c & 0xC0) != 0x80) n += c >= 0xF0 ? 3 : 1;
    }
    return n;
}

inline uint16_t engineLength(const std::string& phrase) {
    uint16_t n = 0;
    for (unsigned char c : phrase)
        if (c > 0x20 && (c & 0xC0) != 0x80) ++n;
    return n;
}

class HighlightFixture : public ::testing::Test {
protected:
    explicit HighlightFixture(std::initializer_list<const char*> fieldNames,
                              std::initializer_list<std::pair<const char*, std::string>> models = {})
        : identity("HL", dir.path().c_str(), dir.path().c_str()),
          context(&info),
          fields(&identity, &info),
          documentModels(&identity, &info) {
        fields.initialize();
        manager.registerFile(&fields);
        manager.beginUpdateAll();
        DuvTyFieldNumber n = 0;
        bool added = false;
        for (const char* name : fieldNames) fields.obtainOrAddNumber(name, n, added);
        documentModels.create();
        for (const auto& m : models) documentModels.addModel(m.first, m.second.data(), m.second.size());
        setNormalization({0, false, false});
    }

    void setNormalization(const DuvStNormalizationOptions& options) {
        normalization = options;
        DuvClNormalizer::destroy(normalizer);
        normalizer = DuvClNormalizer::create(options, utf8Ccsid(), ZolClLanguage(0u));
    }
    ~HighlightFixture() override { DuvClNormalizer::destroy(normalizer); }

    DuvStHighlighterIndex index() const {
        DuvStHighlighterIndex st{};
        st.pclContext = const_cast<DuvClContext*>(&context);
        st.pclFieldNameMap = const_cast<DuvClFieldNameMap*>(&fields);
        st.pclDocumentModels = const_cast<DuvClDocumentModels*>(&documentModels);
        st.stNormalization = normalization;
        st.stCreateParm.index_type = 2;
        st.stCreateParm.codepage = 34;
        st.stCreateParm.index_purpose = 3;
        st.stCreateParm.word_rule = 1;
        return st;
    }

    // The first pass alone: what the engine is given.
    std::string collect(const std::string& doc, DuvEnDocumentFormat format, const char* model = nullptr) {
        DuvClParser* parser = nullptr;
        EXPECT_TRUE(holder.obtainParser(&info, format, DuvStFilterSetting(), &documentModels, parser));
        DuvClTextCollector collector(&fields, normalizer);
        collector.prepare(doc.size());
        scanner.reset();
        scanner.convertToUtf16(doc.data(), doc.size(), utf8Ccsid());
        parser->startDocument(DuvEnParseMode_CollectText, nullptr, &collector, nullptr, model);
        parser->parseDocument(scanner);
        parser->endDocument();
        return std::string(collector.getText(), collector.getLength());
    }

    // The occurrence of a phrase (its nth appearance) in the collected text.
    static DuvStHighlightOccurrence occurrence(const std::string& collected, const std::string& phrase,
                                               int nth = 0) {
        size_t at = collected.find(phrase);
        for (int i = 0; i < nth && at != std::string::npos; ++i) at = collected.find(phrase, at + 1);
        EXPECT_NE(std::string::npos, at) << phrase;
        return {0, enginePosition(collected, at), engineLength(phrase), 0, 0};
    }

    // The list's elements framed in the document.
    static std::vector<Range> ranges(const DuvClHighlightList& list, const std::string& doc) {
        std::vector<Range> out;
        for (uint64_t i = 0; i < list.obtainNumberOfElements(); ++i) {
            const DuvClHighlightElement& e = list.at(i);
            EXPECT_LE(e.iv_ullWindowStart, e.iv_ullStartOffset);
            EXPECT_LE(e.iv_ullStartOffset, e.iv_ullEndOffset);
            EXPECT_LE(e.iv_ullEndOffset, e.iv_ullWindowEnd);
            EXPECT_LE(e.iv_ullWindowEnd, doc.size());
            out.push_back({e.iv_lKind,
                           doc.substr(e.iv_ullStartOffset, e.iv_ullEndOffset - e.iv_ullStartOffset),
                           doc.substr(e.iv_ullWindowStart, e.iv_ullWindowEnd - e.iv_ullWindowStart)});
        }
        return out;
    }

    // A whole highlighting of the document; the list is deleted afterwards.
    std::vector<Range> highlight(DuvClHighlighter& h, const std::string& doc, DuvEnDocumentFormat format,
                                 const std::vector<DuvStHighlightOccurrence>& occs,
                                 const char* model = nullptr) {
        DuvTyOwned<DuvClHighlightList> list(
            h.process(doc.data(), doc.size(), format, 1208, model, occs.data(), occs.size()));
        return ranges(*list, doc);
    }

    TempDir dir;
    DuvClIndexIdentity identity;
    DuvClErrorInfo info;
    DuvClContext context;
    DuvClIndexFileManager manager;
    DuvClFieldNameMap fields;
    DuvClDocumentModels documentModels;
    DuvStNormalizationOptions normalization{};
    DuvClNormalizer* normalizer = nullptr;
    DuvClParserHolder holder;
    DuvClDocInputScanner scanner;
};

}  // namespace duvtest

#endif
