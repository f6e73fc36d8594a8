// The compiler's argument parser: how words become switches and values,
// the three queries with the errors they record, and the help check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/services/thesc/thesc_entry.h"
#include "tvxconui.h"

namespace {

// The returned pointers refer to the text held in words, so words must stay alive and unchanged as
// long as the vector is used. Slot 0 is filled with a program name because the parser is given a
// whole argv; the first real word is at index 1.
std::vector<const char*> argvOf(const std::vector<std::string>& words) {
    std::vector<const char*> v{"xdqextth"};
    for (const std::string& w : words) v.push_back(w.c_str());
    return v;
}

// The pointer array is destroyed when this returns, and a temporary list of words goes at the end
// of the caller's statement. Queries made later on the returned object therefore must not depend
// on either.
TvxConsoleUI parse(const std::vector<std::string>& words) {
    const std::vector<const char*> v = argvOf(words);
    return TvxConsoleUI(static_cast<int32_t>(v.size()), v.data());
}

TEST(ConsoleUI, SwitchesAndTheirValues) {
    const struct {
        std::vector<std::string> words;
        std::map<std::string, std::vector<std::string>> values;
    } cases[] = {
        {{"-f"}, {{"-f", {""}}}},                             // last: one empty value
        {{"-f", "-v", "x"}, {{"-f", {""}}, {"-v", {"x"}}}},   // followed by a switch
        {{"-ccsid", "-5", "-"}, {{"-ccsid", {"-5", "-"}}}},   // "-5" and "-" are words
        {{"-f", "a", "b", "c"}, {{"-f", {"a", "b", "c"}}}},   //
        {{"-f", "a", "-f", "b", "c"}, {{"-f", {"a", "c"}}}},  // the first occurrence wins
        {{"x", "y", "-v"}, {{"-v", {""}}}},                   // words before the first switch
        {{"-F", "a", "-targetDir", "d"}, {{"-F", {"a"}}, {"-targetDir", {"d"}}}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        const TvxConsoleUI p = parse(c.words);
        // Gathering the parsed switches in a plain map lets one comparison catch a missing switch,
        // an extra one and a wrong value list. The order in which the parser iterates is not
        // tested.
        std::map<std::string, std::vector<std::string>> got;
        for (const auto& [k, v] : p) got[k] = v.ivValues;
        EXPECT_EQ(got, c.values) << ::testing::PrintToString(c.words);
    }
    // The count is of distinct switches: -a and -b give 2, while the leading w and the second -a
    // add nothing. Calling init again on the filled object must give the same 2.
    const std::vector<std::string> words{"w", "-a", "x", "-b", "-a", "y"};
    const std::vector<const char*> v = argvOf(words);
    TvxConsoleUI ui(static_cast<int32_t>(v.size()), v.data());
    EXPECT_EQ(ui.size(), 2u);
    EXPECT_EQ(ui.init(static_cast<int32_t>(v.size()), v.data()), 2u);
}

TEST(ConsoleUI, IsSwitch) {
    // The character after the dash decides. A digit there, or nothing at all, makes the word a
    // value, which is how -5 can follow a switch; a digit further on, as in -a5, changes nothing.
    for (const char* yes : {"-f", "-?", "--", "-quiet", "-a5"})
        EXPECT_TRUE(TvxConsoleUI::isSwitch(yes)) << yes;
    for (const char* no : {"-", "-5", "-0x", "", "f", "+850", "/f"})
        EXPECT_FALSE(TvxConsoleUI::isSwitch(no)) << no;
}

TEST(ConsoleUI, StringQuery) {
    const TvxConsoleUI p = parse({"-f", "a", "b", "c", "-t", "-F", "x", "-targetDir", "d"});
    const struct {
        const char* sw;
        int32_t index;
        // Optional suppresses the error record and nothing else: the two -t rows both return 256
        // and the default, but the second leaves the error object empty.
        bool optional;
        // 1 means the value was found, 256 that the switch is present without a value at that
        // index, and 4 that the switch is absent. With 256 and 4 the default is handed back.
        uint32_t result;
        std::string value;
        std::string error;
    } cases[] = {
        {"-f", 0, false, 1, "a", ""},
        {"-f", 2, false, 1, "c", ""},
        {"-f", 3, false, 256, "dflt", "842/1 -f"},
        {"-f", -1, false, 256, "dflt", "842/1 -f"},
        {"-t", 0, false, 256, "dflt", "842/1 -t"},  // a switch followed by a switch
        {"-t", 0, true, 256, "dflt", ""},
        {"-q", 0, false, 4, "dflt", "841/2 -q"},
        {"-q", 0, true, 4, "dflt", ""},
        {"-targetDirectory", 0, false, 4, "dflt", "841/2 -targetDirectory"},
        {"-F", 0, false, 1, "x", ""},
    };
    for (const auto& c : cases) {
        TvxError error;
        const char* value = nullptr;
        EXPECT_EQ(p.hasArgString(c.sw, c.index, c.optional, "dflt", value, error), c.result)
            << c.sw << c.index;
        // One side is a std::string, so this compares the text and not the pointers.
        EXPECT_EQ(value, c.value) << c.sw << c.index;
        EXPECT_EQ(entryOf(error), c.error) << c.sw << c.index;
        EXPECT_EQ(error.currentEntry().functionId, c.error.empty() ? 0u : tvxThescProbe(998));
    }
    // Upper and lower case are different switches: with just -F given, -f counts as absent and an
    // error is recorded.
    const TvxConsoleUI lower = parse({"-F", "x"});
    TvxError error;
    const char* value = nullptr;
    EXPECT_EQ(lower.hasArgString("-f", 0, false, "", value, error), 4u);
    EXPECT_EQ(entryOf(error), "841/2 -f");
}

TEST(ConsoleUI, NumberQuery) {
    const struct {
        std::vector<std::string> words;
        // As in the string query, this silences the error record but not the result: 85a returns
        // 128 and the default 850 in both of its rows.
        bool optional;
        uint32_t result;
        // Leading zeros are read as decimal, so 007 gives 7, and a number too large for 32 bits is
        // held at INT32_MAX. A sign is refused even though -850 is accepted as a word behind the
        // switch.
        int32_t value;
        std::string error;
    } cases[] = {
        {{"-ccsid", "1252"}, false, 1, 1252, ""},
        {{"-ccsid", "007"}, false, 1, 7, ""},
        {{"-ccsid", "99999999999"}, false, 1, INT32_MAX, ""},
        {{"-ccsid", "+850"}, false, 128, 850, "843/1 -ccsid"},
        {{"-ccsid", "-850"}, false, 128, 850, "843/1 -ccsid"},
        {{"-ccsid", "85a"}, false, 128, 850, "843/1 -ccsid"},
        {{"-ccsid", "85a"}, true, 128, 850, ""},
        {{"-ccsid"}, false, 256, 850, "842/2 -ccsid"},
        {{"-ccsid", "-f", "x"}, true, 256, 850, ""},
        {{"-f", "x"}, false, 4, 850, "841/3 -ccsid"},
        {{"-f", "x"}, true, 4, 850, ""},
    };
    for (const auto& c : cases) {
        const TvxConsoleUI p = parse(c.words);
        TvxError error;
        // No row expects -7, so a query that returns without setting its output is noticed.
        int32_t value = -7;
        EXPECT_EQ(p.hasArgNumval("-ccsid", 0, c.optional, 850, value, error), c.result)
            << ::testing::PrintToString(c.words);
        EXPECT_EQ(value, c.value) << ::testing::PrintToString(c.words);
        EXPECT_EQ(entryOf(error), c.error) << ::testing::PrintToString(c.words);
    }
}

TEST(ConsoleUI, HelpCheckRecordsTheThreeHelpMessages) {
    for (const char* help : {"-h", "-H", "-?", "-help"}) {
        const TvxConsoleUI p = parse({"-quiet", help, "-f", "x"});
        TvxError error;
        EXPECT_EQ(p.handleHelp(error), 128u) << help;
        // current is the index of the newest entry, so 2 means three entries. The assertion stops
        // the test before the loop would read entries that were not filled.
        ASSERT_EQ(error.ivErrorInfo.current, 2) << help;
        const int32_t kHelp[] = {832, 801, 811};
        for (int i = 0; i < 3; ++i) {
            const TvxErrorEntry& e = error.ivErrorInfo.entries[i];
            EXPECT_EQ(e.errorCode, kHelp[i]) << help;
            EXPECT_EQ(e.reason, static_cast<uint64_t>(i + 1)) << help;
            // An odd kind is what entryOf reports as an empty string, so the help messages have to
            // be read from the entries directly.
            EXPECT_EQ(e.kind & 1, 1) << help;
            EXPECT_EQ(e.functionId, tvxThescProbe(997)) << help;
        }
    }
    // Help words are matched whole and by case: -help2 is too long and -Help is spelled
    // differently, although both -h and -H are accepted.
    const TvxConsoleUI none = parse({"-help2", "-Help", "-f", "x"});
    TvxError error;
    EXPECT_EQ(none.handleHelp(error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 1);
}

TEST(ConsoleUI, PrinterWritesOldestFirstAndOneNewline) {
    const TvxConsoleUI p = parse({});
    TvxError error;
    TvxErrorSetTvxInformational(832, tvxThescProbe(1003), 1, &error.ivErrorInfo);
    TvxErrorSetTvxError(847, tvxThescProbe(1005), 5, &error.ivErrorInfo);
    TvxErrorAddMsgString("x.def", &error.ivErrorInfo);
    char buffer[2048] = {0};
    testing::internal::CaptureStdout();
    const uint32_t n = p.printCatalogMessage(error, sizeof buffer, buffer);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string(buffer) + "\n");
    // The count returned is the length of the text in the buffer, without the newline that is
    // added on standard output.
    EXPECT_EQ(n, std::string(buffer).size());
    const size_t newline = out.find('\n');
    EXPECT_EQ(out.rfind("TVX0832I ", 0), 0u) << out;
    EXPECT_EQ(out.compare(newline + 1, 9, "TVX0847E "), 0) << out;
    EXPECT_NE(out.find("\"x.def\""), std::string::npos) << out;
    EXPECT_EQ(out.find('\n', newline + 1), out.size() - 1) << out;

    // Sixteen bytes leave room for 15 characters and the terminating zero; the newline is printed
    // in addition. Printing the same error object again starts from the same text, so the first
    // print has not used up its messages.
    char small[16];
    testing::internal::CaptureStdout();
    p.printCatalogMessage(error, sizeof small, small);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), out.substr(0, 15) + "\n");
}

TEST(ConsoleUIDeath, NullArgumentsAreAssertions) {
    const TvxConsoleUI p = parse({});
    TvxError error;
    const char* value = nullptr;
    // Each statement runs in a child process, so the test itself goes on after the abort. The
    // second argument is a pattern searched for in the child's standard error, here the text of
    // the failed condition.
    EXPECT_DEATH(p.hasArgString(nullptr, 0, true, "", value, error), "pSwitch != NULL");
    EXPECT_DEATH(p.printCatalogMessage(error, 16, nullptr), "pMessage != NULL");
    EXPECT_DEATH(TvxConsoleUI(2, nullptr), "pArgv != NULL");
}

}  // namespace
