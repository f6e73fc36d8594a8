// Number clauses: weights, match levels, result and expansion limits,
// attribute bounds and the item condition they make, also under a process
// locale whose decimal point is a comma.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "tests/lib/ue/compiler/tvxsa_build_test_util.h"
#include "tests/lib/ue/ue_test_util.h"
#include "tests/support/scratch_dir.h"

// The environment is handed on to the locale compiler that commaLocale() starts.
extern char** environ;

namespace {

using uetest::Builder;
using uetest::inserts;
using uetest::outcome;
using uetest::u16;
using Inserts = std::vector<std::string>;

// This value and its negative stand for a bound that the clause leaves open.
constexpr double kHighest = std::numeric_limits<double>::max();

// Numbers are stored without their leading zeros, so "0005" gives "$5". The inserts of a refused
// number differ by clause: a weight of 99999999999 is reported as 2147483647, the highest 32-bit
// value, while a result limit keeps its digits as written. 4294967296 would wrap to 0 in 32 bits,
// so its refusal must name the full number.
TEST(NumberClauses, WeightsMatchLevelsAndLimits) {
    enum Kind { Weight, Matchlevel, Result, Expansion };
    const struct {
        Kind kind;
        const char* text;
        std::string outcome;
        Inserts inserts;
        std::string kept; /* the option text or the limit's value */
    } cases[] = {
        {Weight, "1", "", {}, "$1"},
        {Weight, "1000", "", {}, "$1000"},
        {Weight, "0005", "", {}, "$5"},
        {Weight, "0", "154/1", {"0", "WEIGHT LIMIT", "1", "1000"}, ""},
        {Weight, "1001", "154/1", {"1001", "WEIGHT LIMIT", "1", "1000"}, ""},
        {Weight, "99999999999", "154/1", {"2147483647", "WEIGHT LIMIT", "1", "1000"}, ""},
        {Matchlevel, "70", "", {}, "%70"},
        {Matchlevel, "0100", "", {}, "%100"},
        {Matchlevel, "0", "154/1", {"0", "MATCHLEVEL", "1", "100"}, ""},
        {Matchlevel, "101", "154/1", {"101", "MATCHLEVEL", "1", "100"}, ""},
        {Result, "1", "", {}, "1"},
        {Result, "2147483646", "", {}, "2147483646"},
        {Result, "2147483647", "154/1", {"2147483647", "RESULT LIMIT", "1", "2147483646"}, ""},
        {Result, "99999999999", "154/1", {"99999999999", "RESULT LIMIT", "1", "2147483646"}, ""},
        {Result, "0", "154/1", {"0", "RESULT LIMIT", "1", "2147483646"}, ""},
        {Expansion, "2147483646", "", {}, "2147483646"},
        {Expansion, "2147483647", "154/1", {"2147483647", "EXPANSION LIMIT", "1", "2147483646"}, ""},
        {Expansion, "4294967296", "154/1", {"4294967296", "EXPANSION LIMIT", "1", "2147483646"}, ""},
        {Expansion, "0", "154/1", {"0", "EXPANSION LIMIT", "1", "2147483646"}, ""},
    };
    for (const auto& c : cases) {
        // A new state for each row keeps the error, the flags and the options of one row out of
        // the next.
        Builder b;
        const std::u16string number = u16(c.text);
        uint32_t rc = 0;
        std::string kept;
        switch (c.kind) {
            case Weight:
                rc = HVKDS_checkAndSetWeight(number.c_str(), &b.state);
                kept = uetest::ascii(b.state.weightOption);
                break;
            case Matchlevel:
                rc = HVKDS_checkAndSetMatchlevel(number.c_str(), &b.state);
                kept = uetest::ascii(b.state.precisionOption);
                break;
            case Result:
                rc = HVKDS_setResultLimit(number.c_str(), &b.state);
                kept = std::to_string(b.state.resultLimit);
                // The check must agree with the setter for the same number. It runs on the same
                // state, so the error examined after the switch has to hold for both calls.
                EXPECT_EQ(checkResultLimit(number.c_str(), &b.state), c.outcome.empty() ? 0u : 1u) << c.text;
                break;
            case Expansion:
                rc = HVKDS_setExpansionLimit(number.c_str(), &b.state);
                kept = std::to_string(b.state.expansionLimit);
                EXPECT_EQ(checkExpansionLimit(number.c_str(), &b.state), c.outcome.empty() ? 0u : 1u)
                    << c.text;
                break;
        }
        EXPECT_EQ(outcome(b.error.ivErrorInfo), c.outcome) << c.text;
        EXPECT_EQ(rc, c.outcome.empty() ? 0u : 1u) << c.text;
        EXPECT_EQ(inserts(uetest::current(b.error.ivErrorInfo)), c.inserts) << c.text;
        // The stored value is compared for accepted numbers only; what a refused one leaves behind
        // is not tested here.
        if (c.outcome.empty()) {
            EXPECT_EQ(kept, c.kept) << c.text;
        }
        // A weight marks the condition as weighted; a refused one does not.
        if (c.kind == Weight) {
            EXPECT_EQ(b.state.conditionFlags, c.outcome.empty() ? 1 : 0) << c.text;
        }
    }
}

TEST(NumberClauses, FunctionIds) {
    const struct {
        uint32_t (*builder)(const char16_t*, _TVXTLSData*);
        uint64_t function;
    } cases[] = {{HVKDS_checkAndSetWeight, 455},
                 {HVKDS_checkAndSetMatchlevel, 424},
                 {HVKDS_setResultLimit, 452},
                 {HVKDS_setExpansionLimit, 452}};
    for (const auto& c : cases) {
        Builder b;
        // Zero is below the range of all four clauses, so each builder fails and records its
        // function id. The two limits share 452.
        EXPECT_EQ(c.builder(u"0", &b.state), 1u);
        EXPECT_EQ(uetest::current(b.error.ivErrorInfo).functionId, 0x1B000000u + c.function);
    }
}

TEST(NumberClauses, WithoutAConverterTheBuilderFails) {
    Builder b;
    b.state.toUtf8 = nullptr;
    // The number cannot be converted, and the option keeps its leading "$" with no digits after
    // it.
    EXPECT_EQ(HVKDS_checkAndSetWeight(u"5", &b.state), 1u);
    EXPECT_EQ(outcome(b.error.ivErrorInfo), "103/5");
    EXPECT_EQ(uetest::ascii(b.state.weightOption), "$");
}

// An attribute clause as the scanner opens it.
void openAttribute(Builder& b, int32_t number) {
    auto* range = static_cast<TvxAttributeRange*>(tvxsaAllocate(sizeof(TvxAttributeRange), &b.state));
    *range = {number, -kHighest, kHighest};
    b.state.attributeRange = range;
    b.state.attributeMode = 'Y';
}

// The value 1.7976931348623e308 passes, but the largest double written in full,
// 1.7976931348623157e308, is already refused, just like numbers that overflow.
TEST(AttributeBounds, ReadWithEitherDecimalPoint) {
    const struct {
        const char* text;
        std::string outcome;
        double value;
    } cases[] = {
        {"1.5", "", 1.5},
        {"1,5", "", 1.5},
        {"-3e2", "", -300},
        {"+2.5E-1", "", 0.25},
        {"1.7976931348623e308", "", 1.7976931348623e308},
        {"1.7976931348623157e308", "154/1", 0},
        {"1e309", "154/1", 0},
        {"-1e309", "154/1", 0},
    };
    for (const auto& c : cases) {
        // 0 sets the minimum and 1 the maximum.
        for (int which : {0, 1}) {
            Builder b;
            openAttribute(b, 2);
            EXPECT_EQ(HVKDS_checkAndSetAttributeValue(u16(c.text).c_str(), which, &b.state),
                      c.outcome.empty() ? 0u : 1u)
                << c.text;
            EXPECT_EQ(outcome(b.error.ivErrorInfo), c.outcome) << c.text;
            const TvxAttributeRange& r = *b.state.attributeRange;
            if (c.outcome.empty()) {
                EXPECT_DOUBLE_EQ(which == 0 ? r.minimum : r.maximum, c.value) << c.text;
                // The bound that was not addressed must be exactly as the clause opened it, hence
                // the plain comparison.
                EXPECT_EQ(which == 0 ? r.maximum : r.minimum, which == 0 ? kHighest : -kHighest) << c.text;
            } else {
                EXPECT_EQ(
                    inserts(uetest::current(b.error.ivErrorInfo)),
                    (Inserts{c.text, "ATTRIBUTE VALUE", "-1.79769313486232e+308", "1.79769313486232e+308"}))
                    << c.text;
                // A refused value changes neither bound.
                EXPECT_EQ(r.minimum, -kHighest);
                EXPECT_EQ(r.maximum, kHighest);
            }
        }
    }
}

// The bounds are put into the range directly, so this tests the printing without the reading. Each
// number has 14 decimals and an exponent of at least two digits: -0.5 becomes
// -5.00000000000000e-01. Equal bounds are valid and give a range of a single value.
TEST(AttributeBounds, ItemConditions) {
    const struct {
        const char* name;
        double low, high;
        std::string text;
    } cases[] = {
        {"HIGHER 3", 3, kHighest, "`N7=(3.00000000000000e+00,1.79769313486232e+308)`"},
        {"SMALLER -0.5", -kHighest, -0.5, "`N7=(-1.79769313486232e+308,-5.00000000000000e-01)`"},
        {"BETWEEN 5 AND 5", 5, 5, "`N7=(5.00000000000000e+00,5.00000000000000e+00)`"},
        {"BETWEEN 1.25e-300 AND 123456.789", 1.25e-300, 123456.789,
         "`N7=(1.25000000000000e-300,1.23456789000000e+05)`"},
    };
    for (const auto& c : cases) {
        Builder b;
        openAttribute(b, 7);
        b.state.attributeRange->minimum = c.low;
        b.state.attributeRange->maximum = c.high;
        // The first argument is 0 outside a SECTIONS clause; the tests with open sections pass 1.
        ASSERT_EQ(HVKDS_writeAttribute(0, &b.state), 0u) << c.name;
        EXPECT_EQ(b.condition(), c.text) << c.name;
        EXPECT_EQ(b.state.attributeMode, 'N') << c.name;
    }
}

TEST(AttributeBounds, ReversedBoundsWriteNothing) {
    Builder b;
    b.openSections({{u"a", 2, 0}, {u"b", 3, 0}});
    openAttribute(b, 4);
    // Each bound is valid by itself, so both setters succeed. Only HVKDS_writeAttribute compares
    // them, and it has to do so before it writes to a section's part. The clause is closed even
    // though the call fails.
    ASSERT_EQ(HVKDS_checkAndSetAttributeValue(u"10", 0, &b.state), 0u);
    ASSERT_EQ(HVKDS_checkAndSetAttributeValue(u"5", 1, &b.state), 0u);
    EXPECT_EQ(HVKDS_writeAttribute(1, &b.state), 1u);
    EXPECT_EQ(outcome(b.error.ivErrorInfo), "266/1");
    EXPECT_EQ(uetest::current(b.error.ivErrorInfo).functionId, 0x1B000000u + 458);
    EXPECT_EQ(inserts(uetest::current(b.error.ivErrorInfo)),
              (Inserts{"1.00000000000000e+01", "5.00000000000000e+00"}));
    EXPECT_EQ(b.parts(), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(b.condition(), "");
    EXPECT_EQ(b.state.attributeMode, 'N');
}

TEST(AttributeBounds, InSectionsEachPartWithItsField) {
    Builder b;
    // The same item goes to every part, followed by "@F" and that section's own field number. The
    // second section's weight of 9 does not appear in the text, and the common condition stays
    // empty.
    b.openSections({{u"a", 2, 0}, {u"b", 65535, 9}});
    openAttribute(b, 1);
    ASSERT_EQ(HVKDS_writeAttribute(1, &b.state), 0u);
    const std::string item = "`N1=(-1.79769313486232e+308,1.79769313486232e+308)`";
    EXPECT_EQ(b.parts(), (std::vector<std::string>{item + "@F2", item + "@F65535"}));
    EXPECT_EQ(b.condition(), "");
}

// The widest item condition (56 bytes and a NUL) fits a stream with just
// over 50 bytes left (under asan, a write past the block would show).
TEST(AttributeBounds, TheWidestItemFitsATightStream) {
    Builder b(u"", 64);
    // With 13 of 64 bytes used, 51 are left, fewer than the item needs, so the builder must
    // enlarge the stream and keep the 13 bytes already there. The capacity must end above the
    // length to leave room for the NUL.
    b.state.conditionLength = 13;
    std::memset(b.state.condition, 'x', 13);
    openAttribute(b, 65535);
    ASSERT_EQ(HVKDS_writeAttribute(0, &b.state), 0u);
    EXPECT_EQ(b.condition(), "xxxxxxxxxxxxx`N65535=(-1.79769313486232e+308,1.79769313486232e+308)`");
    EXPECT_GT(b.state.conditionCapacity, b.state.conditionLength);
}

// A process locale whose decimal point is a comma, made with the system's
// locale compiler when no such locale is installed; empty when neither works.
std::string commaLocale(const std::string& dir) {
    // A successful setlocale call also puts the locale in force, so the caller has to restore the
    // old one.
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name) != nullptr) return name;
    // The stream is a temporary that ends with this statement, so the definition is written out
    // and closed before localedef reads it.
    std::ofstream(dir + "/comma.def") << "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"\"\n"
                                         "grouping -1\nEND LC_NUMERIC\n";
    const std::string def = dir + "/comma.def";
    const std::string out = dir + "/comma";
    const char* argv[] = {"localedef", "-c", "-i", def.c_str(), "-f", "ANSI_X3.4-1968", out.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 2 of the child goes to /dev/null, which keeps localedef's messages out of the
    // test output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "localedef", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return "";
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::setenv("LOCPATH", dir.c_str(), 1);
    // LOCPATH makes setlocale look in the scratch directory and is needed for this one call only.
    // Success is judged by whether the locale loads, not by localedef's exit status.
    const bool made = std::setlocale(LC_NUMERIC, "comma") != nullptr;
    ::unsetenv("LOCPATH");
    return made ? "comma" : "";
}

TEST(AttributeBounds, PrintedWithAPointUnderACommaLocale) {
    // The name is copied into a string because later setlocale calls may overwrite the buffer it
    // is returned in.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    std::string name;
    {
        const tvxtest::ScratchDir dir("tvxlocale");
        ASSERT_TRUE(dir.made());
        name = commaLocale(dir.path());
    }
    // An empty name means that no setlocale call succeeded, so the old locale is still in force
    // and nothing has to be restored before the skip.
    if (name.empty()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");  // the locale is in force
    // From here until the locale is restored there are only EXPECT checks. An ASSERT would leave
    // the function early, and later tests would run with the decimal comma.
    Builder b;
    openAttribute(b, 3);
    EXPECT_EQ(HVKDS_checkAndSetAttributeValue(u"2.5", 0, &b.state), 0u);
    EXPECT_EQ(HVKDS_checkAndSetAttributeValue(u"1e309", 1, &b.state), 1u);
    EXPECT_EQ(inserts(uetest::current(b.error.ivErrorInfo))[3], "1.79769313486232e+308");
    // The refused 1e309 left the maximum open, so the same clause can take another value. It is
    // written with a comma and must still be printed with a point.
    EXPECT_EQ(HVKDS_checkAndSetAttributeValue(u"3,75", 1, &b.state), 0u);
    EXPECT_EQ(HVKDS_writeAttribute(0, &b.state), 0u);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(b.condition(), "`N3=(2.50000000000000e+00,3.75000000000000e+00)`");
}

}  // namespace
