// The trace bridge in a private instance: the records each kind gives,
// the filter by diagnostic level, the reads that stop at the data length,
// and the registration with the index library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/host/host_test_util.h"
#include "tvxenginetrace.h"

namespace {

using hosttest::readFile;
using hosttest::TempInstance;

// One data record of the bridge: its number and the hex of its items.
struct Record {
    int number;
    std::string first, second;
    bool operator==(const Record&) const = default;
};

void PrintTo(const Record& r, std::ostream* os) { *os << r.number << " " << r.first << " " << r.second; }

std::string hex(const void* data, size_t length) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<const unsigned char*>(data)[i];
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}
std::string hex(const std::string& text) { return hex(text.data(), text.size()); }

// Record 1 of component 0x0102 and `kind`.
Record head(int32_t kind) {
    const uint16_t component = 0x0102;
    return {1, hex(&component, 2), hex(&kind, 4)};
}

class EngineTrace : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(hostTraceSetMask(0x20000), 0); }
    void TearDown() override { hostTraceSetMask(0); }

    // The bridge's records written since the last call.
    std::vector<Record> records() {
        char path[1024] = {0};
        hostTraceFilePath(path, sizeof path);
        const std::string all = readFile(path);
        std::istringstream in(all.substr(seen_));
        seen_ = all.size();
        std::vector<Record> out;
        for (std::string line; std::getline(in, line);) {
            const size_t at = line.find("DATA  0x1B000001 point=");
            if (at == std::string::npos) continue;
            Record r{std::stoi(line.substr(at + 23)), "", ""};
            const auto item = [&](const char* mark) {
                const size_t m = line.find(mark);
                if (m == std::string::npos) return std::string();
                const size_t h = line.find("hex=", m);
                const size_t hend = line.find(' ', h);
                return line.find("len=0", m) == m + std::strlen(mark) ? std::string()
                                                                      : line.substr(h + 4, hend - h - 4);
            };
            r.first = item("#1 ");
            r.second = item("#2 ");
            out.push_back(r);
        }
        return out;
    }

    TempInstance instance_;
    size_t seen_ = 0;
};

TEST_F(EngineTrace, EachKindGivesItsRecords) {
    int32_t level = 4;
    const char data[] = "ABCDEFGHIJ";
    struct Case {
        int32_t kind;
        const void* data;
        size_t length;
        std::vector<Record> expected;
    };
    const std::vector<Case> cases = {
        {1, data, 10, {head(1), {2, hex("file.cpp:10"), ""}, {2, hex("ABCDEFGH"), ""}}},
        {2, nullptr, 0, {head(2), {2, hex("file.cpp:10"), ""}}},
        {3, data, 10, {head(3), {2, hex("label"), ""}}},
        {4, data, 10, {head(4), {2, hex("label"), ""}, {3, hex("ABCDEFGHIJ"), ""}}},
        {4, nullptr, 10, {head(4), {2, hex("label"), ""}}},
        {7, data, 10, {head(7), {2, hex("label"), ""}, {3, hex("ABCDEFGH"), ""}}},
        {8, data, 10, {head(8), {2, hex("label"), ""}, {3, hex("ABCDEFGHIJ"), ""}}},
        {9, "x\0yz", 4, {head(9), {2, hex("label"), ""}, {3, hex("x"), ""}}},
        {21, data, 10, {head(21), {2, hex("label"), ""}, {3, hex("ABCDEFGH"), ""}}},
        {0, data, 10, {head(0), {5, hex(std::string("\0\0\0\0", 4)), ""}}},
        {6, data, 10, {head(6), {5, hex(std::string("\6\0\0\0", 4)), ""}}},
        {22, data, 10, {head(22), {5, hex(std::string("\x16\0\0\0", 4)), ""}}},
        // Never read past the data: three bytes of a kind that takes eight,
        // and a text without its zero byte.
        {7, "abc", 3, {head(7), {2, hex("label"), ""}, {3, hex("abc"), ""}}},
        {1, "abc", 3, {head(1), {2, hex("file.cpp:10"), ""}, {2, hex("abc"), ""}}},
        {8, "abcdef", 3, {head(8), {2, hex("label"), ""}, {3, hex("abc"), ""}}},
    };
    records();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        engineTraceCallback(&level, 1, 0x0102, c.kind, "file.cpp:10", "label", c.data, c.length);
        EXPECT_EQ(records(), c.expected);
    }
    engineTraceCallback(&level, 1, 0x0102, 3, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(records(), (std::vector<Record>{head(3), {2, hex("NULL"), ""}}));
    // The mask off: nothing.
    ASSERT_EQ(hostTraceSetMask(0), 0);
    engineTraceCallback(&level, 1, 0x0102, 4, "l", "t", data, 10);
    EXPECT_EQ(records(), std::vector<Record>{});
}

TEST_F(EngineTrace, TheDiagnosticLevelFiltersByRecordLevel) {
    struct Case {
        int32_t* level;
        std::vector<int32_t> passing; /* of the record levels 0 to 4 */
    };
    int32_t three = 3, one = 1, zero = 0, four = 4;
    const std::vector<Case> cases = {
        {&three, {1, 2}}, {&one, {}}, {&zero, {}}, {&four, {1, 2, 3}}, {nullptr, {1, 2, 3}}};
    records();
    for (const Case& c : cases) {
        std::vector<int32_t> passed;
        for (int32_t recordLevel = 0; recordLevel <= 4; ++recordLevel) {
            engineTraceCallback(c.level, recordLevel, 0x0102, 3, "l", "t", nullptr, 0);
            if (!records().empty()) passed.push_back(recordLevel);
        }
        EXPECT_EQ(passed, c.passing) << (c.level ? *c.level : -1);
    }
}

TEST_F(EngineTrace, RegistrationReportsItsOutcome) {
    records();
    engineRegisterTraceCallback();
    const std::vector<Record> written = records();
    EXPECT_NE(std::find(written.begin(), written.end(), Record{5, hex("code=0, reason=0"), ""}),
              written.end())
        << testing::PrintToString(written);
}

}  // namespace
