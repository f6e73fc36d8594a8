// Test support of the parsers: one recorder for the three consumers that
// writes every event as a line, and a run of one document through the
// real scanner.
#ifndef DUV_PARSER_TEST_SUPPORT_H
#define DUV_PARSER_TEST_SUPPORT_H

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "duv_docinputscanner.h"
#include "duv_documentmodels.h"
#include "duv_errinfo.h"
#include "duv_parser.h"
#include "tests/duv_common/duv_test_dir.h"

namespace duvtest {

inline std::string narrow(const DuvTyUTF16Unit* p, uint64_t n) {
    std::string s;
    for (uint64_t i = 0; i < n; ++i) {
        const uint32_t c = p[i];
        if (c < 0x80)
            s += static_cast<char>(c);
        else {
            char buf[12];
            snprintf(buf, sizeof buf, "\\u%04X", c);
            s += buf;
        }
    }
    return s;
}

// Events as "T(text)", "|" (a markup boundary), "F(name,x)", "/F",
// "A(name,type)", "/A", "S(n)", and the mapper's own "M..." lines.
class Recorder : public DuvClTlDocumentSink, public DuvClTextCollectorSink, public DuvClOffsetMapperXmlSink {
public:
    std::string log;
    uint64_t ullUnits = 0;
    int iThrowAt = -1;  // the event number that throws
    int iEvents = 0;
    bool bStop = false;  // throw the stop request instead of a failure

    void add(const std::string& s) {
        if (iEvents++ == iThrowAt) {
            if (bStop) throw DuvClInternalExceptionForStopOfParsing();
            throw std::runtime_error("consumer failed");
        }
        if (!log.empty()) log += ' ';
        log += s;
    }
    void addText(const DuvTyUTF16Unit* p, uint64_t n) override {
        ullUnits += n;
        add("T(" + narrow(p, n) + ")");
    }
    void flushText() override { add("|"); }
    void setSegment(uint16_t us) override { add("S(" + std::to_string(us) + ")"); }
    void startField(const char* name, uint8_t x) override {
        add(std::string("F(") + name + (x ? ",x)" : ")"));
    }
    void endField() override { add("/F"); }
    void startAttribute(const char* name, int32_t type, uint8_t) override {
        add(std::string("A(") + name + "," + std::to_string(type) + ")");
    }
    void endAttribute() override { add("/A"); }
    void addBlank() override { add("|"); }
    void setDeclarationLength(uint32_t n) override { add("MD(" + std::to_string(n) + ")"); }
    void setText(const DuvTyUTF16Unit*, uint64_t bytes) override { add("MX(" + std::to_string(bytes) + ")"); }
    void mapStartTag(int64_t i, int32_t, const char* name) override {
        add("M<" + std::string(name) + "@" + std::to_string(i) + ">");
    }
    void mapEndTag(int64_t, int32_t, const char* name) override { add("M</" + std::string(name) + ">"); }
    void mapCharacterData(int64_t, int32_t, const char* p, int32_t n) override {
        add("MC(" + std::string(p, static_cast<size_t>(n)) + ")");
    }
    void mapText(int64_t, int32_t, const DuvTyUTF16Unit* p, uint64_t bytes) override {
        add("MT(" + narrow(p, bytes / 2) + ")");
    }
    void mapTagText(int64_t, int32_t, const DuvTyUTF16Unit* p, uint64_t bytes) override {
        add("MG(" + narrow(p, bytes / 2) + ")");
    }
    void mapComment(int64_t, int32_t, const char* text) override { add("M!(" + std::string(text) + ")"); }
    void mapProcessingInstruction(int64_t, int32_t, const char* target, const char* data) override {
        add("M?(" + std::string(target) + "," + data + ")");
    }
};

// One document (UTF-8 bytes) through the scanner into the parser.
inline void runDocument(DuvClParser& parser, DuvClDocInputScanner& scanner, DuvEnParseMode mode,
                        Recorder& recorder, const std::string& utf8, const char* model = nullptr) {
    scanner.reset();
    scanner.convertToUtf16(utf8.data(), utf8.size(), ZolClCCSID(static_cast<ZolClCCSID::ZolEnCCSID>(1208)));
    parser.startDocument(mode, mode == DuvEnParseMode_Index ? &recorder : nullptr,
                         mode == DuvEnParseMode_CollectText ? &recorder : nullptr,
                         mode == DuvEnParseMode_MapOffsets ? &recorder : nullptr, model);
    try {
        parser.parseDocument(scanner);
    } catch (...) {
        parser.endDocument();
        throw;
    }
    parser.endDocument();
}

// A model collection in a temporary folder with the given models, and the
// parser of the format from a holder.
class ParserFixture : public ::testing::Test {
protected:
    ParserFixture(DuvEnDocumentFormat format, std::initializer_list<std::pair<const char*, std::string>> defs)
        : identity("IX1", dir.path().c_str(), dir.path().c_str()), models(&identity, &info) {
        models.create();
        for (const auto& def : defs) models.addModel(def.first, def.second.data(), def.second.size());
        EXPECT_TRUE(holder.obtainParser(&info, format, "", &models, parser));
    }

    TempDir dir;
    DuvClIndexIdentity identity;
    DuvClErrorInfo info;
    DuvClDocumentModels models;
    DuvClParserHolder holder;
    DuvClParser* parser = nullptr;
    DuvClDocInputScanner scanner;
};

}  // namespace duvtest

#endif
