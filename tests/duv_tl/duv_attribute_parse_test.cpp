// The built-in date and number readers, as a caller's loop over one
// attribute text sees them, and the date coding.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_attribute_parse.h"

namespace {

// What one run over a text leaves behind. Values read before a failure stay in the list, so failed
// says how the run ended, not that nothing was read.
struct Outcome {
    std::vector<double> values;
    bool failed = false;
};

// Reads values from the front of the text until it is used up, as an
// attribute's end does: false stops with a failure, length 0 stops.
template <class Read>
Outcome readAll(const std::u16string& text, Read read) {
    Outcome outcome;
    const DuvTyUTF16Unit* p = text.data();
    uint64_t left = text.size();
    // An empty text never reaches the reader and gives no values and no failure.
    while (left > 0) {
        double value = 0;
        DuvTyFlag valid = 0;
        uint64_t parsed = 0;
        // The return value is looked at first; after false neither the value nor the length is
        // used.
        if (!read(p, left, value, valid, parsed)) {
            outcome.failed = true;
            break;
        }
        // left is unsigned, so a length above it would wrap in the subtraction below.
        EXPECT_LE(parsed, left);
        // A value with flag 0 is consumed but not kept. That is how 2007-13-01 gives an empty list
        // without a failure.
        if (valid) outcome.values.push_back(value);
        // Without this stop a length of 0 would read the same position forever. It comes after the
        // push, so a valid value of length 0 still counts.
        if (parsed == 0) break;
        p += parsed;
        left -= parsed;
    }
    return outcome;
}

// Packs the three parts of a date into one double, so that dates and numbers share readAll and the
// Case table: 31, 12 and 7 become 71231.
Outcome dates(const std::u16string& text) {
    return readAll(
        text, [](const DuvTyUTF16Unit* p, uint64_t n, double& v, DuvTyFlag& valid, uint64_t& parsed) {
            // The parts start at 0 because the coding below also runs after a failed read; readAll
            // drops that result.
            uint16_t d = 0, m = 0, y = 0;
            const bool ok = duvParseDateAttribute(p, n, 0, 0, nullptr, &d, &m, &y, &valid, &parsed);
            v = duvCodeDate(d, m, y);
            return ok;
        });
}

Outcome numbers(const std::u16string& text) {
    return readAll(text,
                   [](const DuvTyUTF16Unit* p, uint64_t n, double& v, DuvTyFlag& valid, uint64_t& parsed) {
                       return duvParseNumberAttribute(p, n, 0, 0, nullptr, &v, &valid, &parsed) != 0;
                   });
}

// The values are compared for exact equality, so a fraction such as 0.3 has to be the same double
// as the literal.
struct Case {
    const char* name;
    std::u16string text;
    std::vector<double> values;
    bool failed;
};

}  // namespace

TEST(DuvAttributeParse, Dates) {
    // The tables keep two outcomes apart: a well-formed date out of range is skipped with failed
    // false, while a text of the wrong shape stops the run with failed true.
    const Case cases[] = {
        {"year first with dashes", u"2007-12-31", {20071231}, false},
        {"day first with dots", u"31.12.2007", {20071231}, false},
        {"month first with slashes", u"12/31/2007", {20071231}, false},
        {"year first with slashes", u"2007/12/31", {20071231}, false},
        {"two-digit year stays", u"07-12-31", {71231}, false},
        {"two-digit year last", u"31.12.07", {71231}, false},
        {"three-digit year", u"123-12-31", {1231231}, false},
        {"day first with dashes and a long year", u"31-12-2007", {20071231}, false},
        {"two dates", u"2007-12-31 2008-01-01", {20071231, 20080101}, false},
        {"blanks around the numbers", u"  2007 - 12 -31", {20071231}, false},
        {"month out of range", u"2007-13-01", {}, false},
        {"day out of range", u"2007-12-32", {}, false},
        {"year 0", u"0000-12-31", {}, false},
        {"year 16383", u"16383-1-1", {}, true},
        {"no third number", u"2007-12", {}, true},
        {"mixed separators", u"2007-12.31", {}, true},
        {"two long numbers", u"2007-12-2008", {}, true},
        {"third digit in the month", u"2007-123-1", {}, true},
        {"fifth digit in the year", u"20071-12-31", {}, true},
        {"letter after the date", u"2007-12-31x", {}, true},
        {"leading letter", u"x2007-12-31", {}, true},
        {"blanks only", u"   \t ", {}, false},
        {"empty separator run", u"2007--12", {}, true},
    };
    for (const Case& c : cases) {
        const Outcome got = dates(c.text);
        EXPECT_EQ(c.values, got.values) << c.name;
        EXPECT_EQ(c.failed, got.failed) << c.name;
    }
}

// Calls the reader directly, because readAll does not show how many units one call took.
TEST(DuvAttributeParse, DateCountsTheEndingBlank) {
    const std::u16string text = u"2007-12-31  x";
    uint16_t d = 0, m = 0, y = 0;
    DuvTyFlag valid = 0;
    uint64_t parsed = 0;
    ASSERT_TRUE(duvParseDateAttribute(text.data(), text.size(), 0, 0, nullptr, &d, &m, &y, &valid, &parsed));
    // Ten units of the date and the first of the two blanks; the second blank and the x are left
    // for the next call.
    EXPECT_EQ(11u, parsed);
    EXPECT_EQ(1, valid);
    EXPECT_EQ(31, d);
    EXPECT_EQ(12, m);
    EXPECT_EQ(2007, y);
}

TEST(DuvAttributeParse, Numbers) {
    // A single blank groups digits and two blanks end the number. In 1.5.3 the first call stops
    // before the second point, and the next one reads .3 as 0.3.
    const Case cases[] = {
        {"integer", u"12", {12}, false},
        {"negative fraction", u"-1.5", {-1.5}, false},
        {"group blank", u"1 000", {1000}, false},
        {"two blanks end a number", u"12  34", {12, 34}, false},
        {"leading letters skipped", u"abc12", {12}, false},
        {"letters only", u"abc", {}, true},
        {"minus starts the next number", u"1-2", {1, -2}, false},
        {"second point starts the next number", u"1.5.3", {1.5, 0.3}, false},
        {"leading point", u".25", {0.25}, false},
        {"blanks only", u"  ", {}, false},
        {"minus alone", u"-", {}, true},
        {"trailing group blank", u"7 ", {7}, false},
        {"large value", u"123456789012", {123456789012.0}, false},
    };
    for (const Case& c : cases) {
        const Outcome got = numbers(c.text);
        EXPECT_EQ(c.values, got.values) << c.name;
        EXPECT_EQ(c.failed, got.failed) << c.name;
    }
}

TEST(DuvAttributeParse, NumberStopsBeforeWhatEndsIt) {
    const std::u16string text = u"12x";
    double v = 0;
    DuvTyFlag valid = 0;
    uint64_t parsed = 0;
    ASSERT_TRUE(duvParseNumberAttribute(text.data(), text.size(), 0, 0, nullptr, &v, &valid, &parsed));
    // The x is not counted, whereas the date reader includes the blank that ends a date.
    EXPECT_EQ(2u, parsed);
    EXPECT_EQ(12, v);
}

TEST(DuvAttributeParse, CodeDate) {
    EXPECT_EQ(20071231.0, duvCodeDate(31, 12, 2007));
    // 65535 * 10000 + 65535 * 100 + 65535 = 661969035, which needs 30 bits.
    EXPECT_EQ(661969035.0, duvCodeDate(65535, 65535, 65535)) << "computed without a 16-bit wrap";
}
