// The plain entry points, called through a C source: TVXEXECUTECOMMAND's
// result and reason, tvxcccommand's three modes, the caller's capacity,
// missing arguments; the process locale and the caller's thread locale
// after every call, also with two threads calling at once.
#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lib/admin/entry/userlocale.h"
#include "tests/lib/admin/entry/entry_test_util.h"

extern "C" {
uint32_t entryCallExecute(const char* command, int32_t* reason);
int32_t entryCallCcCommand(const char* command, int32_t mode, int32_t* result, int32_t* noError, char* buffer,
                           int32_t* length);
}

using entrytest::processLocale;
using entrytest::text;

namespace {

constexpr char kUnset = '#';

// What tvxcccommand gave: its return, result, flag, the bytes it wrote and
// the length.
struct CcOutcome {
    int32_t returned;
    int32_t result = -7;
    int32_t noError = -7;
    std::string bytes;  // the buffer up to the first byte left unset
    int32_t length;
};

CcOutcome ccCommand(const char* command, int32_t mode, int32_t capacity = 4096) {
    std::vector<char> buffer(static_cast<size_t>(capacity) + 1, kUnset);
    CcOutcome out;
    out.length = capacity;
    out.returned = entryCallCcCommand(command, mode, &out.result, &out.noError, buffer.data(), &out.length);
    const std::string written(buffer.begin(), buffer.end());
    const size_t last = written.find_last_not_of(kUnset);
    out.bytes = last == std::string::npos ? std::string() : written.substr(0, last + 1);
    return out;
}

// The flat form of an error object that holds the given product error (or
// none when 0).
std::string exported(int reason, std::initializer_list<const char*> inserts = {}) {
    TvxError error;
    if (reason != 0) error.setTvxError(reason, 0x1B000000, 1);
    for (const char* insert : inserts) error.addMsgParameter(insert);
    std::string form(TvxErrorGetExportSize(&error.ivErrorInfo), '\0');
    form.resize(TvxErrorExport(&error.ivErrorInfo, form.size(), form.data()));
    return form;
}

// The process stays in "C" and the calling thread keeps its own locale.
class EntryPoints : public testing::Test {
protected:
    void SetUp() override { ivThread = uselocale(static_cast<locale_t>(0)); }
    void TearDown() override { expectLocales(); }
    void expectLocales() const {
        EXPECT_EQ(processLocale(), "C");
        EXPECT_EQ(uselocale(static_cast<locale_t>(0)), ivThread);
    }
    locale_t ivThread = static_cast<locale_t>(0);
};

TEST_F(EntryPoints, ExecuteCommandResultAndReason) {
    struct Case {
        const char* command;
        uint32_t result;
        int32_t reason;
    };
    const Case cases[] = {
        {nullptr, 1, 151},
        {"HELP", 0, 1},
        {"FOO", 1, 151},
        {"", 0, 1},
    };
    for (const Case& c : cases) {
        const std::string name = c.command ? c.command : "<null>";
        int32_t reason = -7;
        testing::internal::CaptureStdout();
        EXPECT_EQ(entryCallExecute(c.command, &reason), c.result) << name;
        EXPECT_EQ(entryCallExecute(c.command, nullptr), c.result) << name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << name;
        EXPECT_EQ(reason, c.reason) << name;
        expectLocales();
    }
}

TEST_F(EntryPoints, ExportModeWritesTheFlatErrorObjectAlsoWhenClean) {
    const struct {
        const char* command;
        int32_t result, noError;
        std::string form;
    } cases[] = {
        {"FOO", 1, 0, exported(151, {"FOO"})},
        {"HELP", 0, 1, exported(0)},
        {nullptr, 1, 0, exported(151)},
    };
    for (const auto& c : cases) {
        const std::string name = c.command ? c.command : "<null>";
        const CcOutcome out = ccCommand(c.command, 812);
        EXPECT_EQ(out.returned, 0) << name;
        EXPECT_EQ(out.result, c.result) << name;
        EXPECT_EQ(out.noError, c.noError) << name;
        EXPECT_EQ(out.bytes, c.form) << name;
        EXPECT_EQ(out.length, static_cast<int32_t>(c.form.size())) << name;
    }
}

TEST_F(EntryPoints, ResultModeFillsResultAndFlagOnly) {
    for (const char* command : {"FOO", "HELP"}) {
        const CcOutcome out = ccCommand(command, 811, 64);
        EXPECT_EQ(out.returned, 0);
        EXPECT_EQ(out.result, command[0] == 'F' ? 1 : 0) << command;
        EXPECT_EQ(out.noError, command[0] == 'F' ? 0 : 1) << command;
        EXPECT_EQ(out.bytes, "") << command;
        EXPECT_EQ(out.length, 64) << command;
    }
}

TEST_F(EntryPoints, TooSmallACapacityCopiesNothingAndGivesTheSizeNeeded) {
    const std::string message = text(151, {"FOO"});
    const std::string form = exported(151, {"FOO"});
    const struct {
        int32_t mode;
        size_t size;
    } cases[] = {{812, form.size()}, {810, message.size()}};
    for (const auto& c : cases) {
        for (int32_t capacity : {static_cast<int32_t>(c.size) - 1, 0, -5}) {
            const CcOutcome out = ccCommand("FOO", c.mode, capacity < 0 ? 0 : capacity);
            EXPECT_EQ(out.result, 1);
            EXPECT_EQ(out.bytes, "") << c.mode << " " << capacity;
            EXPECT_EQ(out.length, static_cast<int32_t>(c.size)) << c.mode << " " << capacity;
        }
        const CcOutcome exact = ccCommand("FOO", c.mode, static_cast<int32_t>(c.size));
        EXPECT_EQ(exact.length, static_cast<int32_t>(c.size)) << c.mode;
        EXPECT_EQ(exact.bytes.size(), c.size) << c.mode;
    }
    int32_t result = -7, noError = -7, length = -5;
    char byte = kUnset;
    EXPECT_EQ(entryCallCcCommand("FOO", 812, &result, &noError, &byte, &length), 0);
    EXPECT_EQ(byte, kUnset);
    EXPECT_EQ(length, static_cast<int32_t>(form.size()));
}

TEST_F(EntryPoints, MissingPointersRunNothing) {
    int32_t result = -7, noError = -7, length = 16;
    char buffer[16];
    std::memset(buffer, kUnset, sizeof buffer);
    EXPECT_EQ(entryCallCcCommand("HELP", 812, nullptr, &noError, buffer, &length), 0);
    EXPECT_EQ(entryCallCcCommand("HELP", 812, &result, nullptr, buffer, &length), 0);
    EXPECT_EQ(result, -7);
    EXPECT_EQ(noError, -7);
    EXPECT_EQ(length, 16);
    EXPECT_EQ(buffer[0], kUnset);
    // Without buffer or length the mode's output is left out.
    EXPECT_EQ(entryCallCcCommand("FOO", 810, &result, &noError, nullptr, &length), 0);
    EXPECT_EQ(entryCallCcCommand("FOO", 812, &result, &noError, buffer, nullptr), 0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(noError, 0);
    EXPECT_EQ(length, 16);
    EXPECT_EQ(buffer[0], kUnset);
}

// Mode 810 switches every later message text of the process to UTF-8: a
// Latin-1 process code page shows it in the refused word's e-acute.
TEST_F(EntryPoints, MessageModeCopiesTheTextWithoutNulAndTurnsTheProcessToUtf8) {
    const char* saved = std::getenv("XDQCODEPAGE");
    const std::string keep = saved ? saved : "";
    setenv("XDQCODEPAGE", "819", 1);
    TvxError::cvGenerateMessageInUTF8 = false;
    const std::string latin1 = text(151, {"F\xE9"});
    ASSERT_NE(latin1.find("\"F\xE9\""), std::string::npos) << latin1;

    const CcOutcome out = ccCommand("F\xE9", 810);
    EXPECT_EQ(out.returned, 0);
    EXPECT_EQ(out.result, 1);
    EXPECT_EQ(out.noError, 0);
    std::string utf8 = latin1;
    utf8.replace(utf8.find("\xE9"), 1, "\xC3\xA9");
    EXPECT_EQ(out.bytes, utf8);
    EXPECT_EQ(out.length, static_cast<int32_t>(utf8.size()));
    EXPECT_TRUE(TvxError::cvGenerateMessageInUTF8);
    EXPECT_EQ(text(151, {"F\xE9"}), utf8);
    TvxAdministration later(0, "F\xE9");
    EXPECT_EQ(later.getMessage(), utf8);
    // A successful HELP gives its lines joined.
    const CcOutcome help = ccCommand("HELP", 810);
    EXPECT_EQ(help.result, 0);
    EXPECT_EQ(help.noError, 1);
    EXPECT_EQ(help.bytes, text(511));

    TvxError::cvGenerateMessageInUTF8 = false;
    if (saved)
        setenv("XDQCODEPAGE", keep.c_str(), 1);
    else
        unsetenv("XDQCODEPAGE");
}

// The scope's thread works in the environment's locale and comes back to
// its own; the process locale is not touched.
TEST_F(EntryPoints, UserLocaleIsTheEnvironmentsForTheScopeOnly) {
    const char* saved = std::getenv("LC_ALL");
    const std::string keep = saved ? saved : "";
    setenv("LC_ALL", "C.UTF-8", 1);
    const std::string own = nl_langinfo(CODESET);
    ASSERT_NE(own, "UTF-8");
    {
        tvxentry::UserLocale user;
        EXPECT_STREQ(nl_langinfo(CODESET), "UTF-8");
        EXPECT_EQ(processLocale(), "C");
    }
    EXPECT_EQ(nl_langinfo(CODESET), own);
    // An environment naming no locale leaves the thread as it is.
    setenv("LC_ALL", "xx_NOWHERE.NONE", 1);
    {
        tvxentry::UserLocale user;
        EXPECT_EQ(nl_langinfo(CODESET), own);
    }
    if (saved)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

// Each thread calls under a locale of its own; both get what one caller
// alone gets, and keep their locales.
TEST_F(EntryPoints, TwoThreadsAtOnceUnderTheirOwnLocales) {
    const std::vector<const char*> commands = {"HELP", "FOO", nullptr, "HELP CREATE", "LEVEL", "BAR X"};
    struct Outcome {
        uint32_t result;
        int32_t reason;
        bool operator==(const Outcome&) const = default;
    };
    std::vector<Outcome> alone;
    for (const char* command : commands) {
        Outcome o{};
        o.result = entryCallExecute(command, &o.reason);
        alone.push_back(o);
    }
    constexpr int kRounds = 20;
    const char* locales[] = {"C.UTF-8", "C"};
    int mismatches[2] = {-1, -1};
    bool kept[2] = {false, false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            const locale_t own = newlocale(LC_ALL_MASK, locales[t], static_cast<locale_t>(0));
            if (own == static_cast<locale_t>(0)) return;
            uselocale(own);
            mismatches[t] = 0;
            for (int round = 0; round < kRounds; ++round)
                for (size_t i = 0; i < commands.size(); ++i) {
                    Outcome o{};
                    o.result = entryCallExecute(commands[i], &o.reason);
                    if (!(o == alone[i])) ++mismatches[t];
                }
            kept[t] = uselocale(static_cast<locale_t>(0)) == own;
            uselocale(LC_GLOBAL_LOCALE);
            freelocale(own);
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(mismatches[t], 0) << locales[t];
        EXPECT_TRUE(kept[t]) << locales[t];
    }
}

}  // namespace
