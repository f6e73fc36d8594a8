// Terms as the grammar actions write them, over a real index's normalizer:
// golden condition texts byte for byte, section parts, the term length
// limit, pending thesaurus expansion and growth by thousands of terms.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/lib/ue/compiler/tvxsa_build_test_util.h"
#include "tests/lib/ue/compiler/tvxsa_index_test_util.h"
#include "tests/lib/ue/ue_test_util.h"

namespace {

using uetest::Builder;
using uetest::outcome;
using uetest::TextIndex;
using uetest::u16;

// The tests imitate the scanner by hand. scan() leaves a mask record and token in the state,
// option setters may then change that state, and write() turns it into condition text. A setter
// called before scan() would have no current mask record to work on, so the tests keep that order.
class Terms : public ::testing::Test {
protected:
    void SetUp() override { index.open(); }

    // A phrase as the scanner leaves it (mask record, flags, token).
    static _MSK* scan(Builder& b, const std::u16string& text) {
        // One allocation holds the mask record and, behind it, room for the longest phrase plus
        // its terminating zero, so the token needs no block of its own. It comes from the state's
        // allocator, which is why nothing here frees it.
        auto* mask = static_cast<_MSK*>(
            tvxsaAllocate(sizeof(_MSK) + (kTvxsaPhraseUnits + 1) * sizeof(char16_t), &b.state));
        *mask = {'N', 0, 0, 'N', u'_', 'N', u'%'};
        char16_t* token = tvxsaPhraseText(mask);
        // The count is size() + 1 so that the terminating zero is copied too. tokenLength below
        // leaves it out.
        std::char_traits<char16_t>::copy(token, text.c_str(), text.size() + 1);
        b.state.mask = mask;
        b.state.token = token;
        b.state.tokenLength = static_cast<uint16_t>(text.size());
        // The record starts with its flags at 'N'. This call has to come before write(), which
        // reads the two mask-present flags to choose the masked form.
        chkMasking(mask, token, text.size(), &b.state);
        return mask;
    }
    // The scanned phrase written as rule "text literal" writes it.
    static uint32_t write(Builder& b) {
        const _MSK* m = b.state.mask;
        // Either kind of mask is enough. For "what?" the flag is 1 and the text gains the suffix
        // <%_>, while "abc" gets no suffix.
        const int masked = m->singleMaskPresent == 'Y' || m->multiMaskPresent == 'Y';
        return HVKDS_writePhraseToTargetStream(b.state.token, b.state.tokenLength, masked, b.state.inSections,
                                               &b.state);
    }

    TextIndex index;
};

using Prepare = std::function<void(Builder&)>;
void escape(Builder& b, char16_t c) {
    b.state.mask->escapeGiven = 'Y';
    b.state.mask->escapeChar = c;
    b.state.mask->escapeCount = 1;
    // ASSERT returns from this helper only, so a calling test still goes on to its write after a
    // failure here.
    ASSERT_EQ(HVKDS_setMasking(b.state.mask, &b.state), 0u);
}

// The suffix <%_> names the multi mask first and the single mask second. With ESCAPE, 50\%_
// becomes 50%& with <!&>: the escaped percent is now ordinary text, so the real masks are
// rewritten as ! and & to keep them apart from it. Normalizing can lengthen a term, as Müller Café
// goes from 11 units to the 12 of Mueller Cafe.
TEST_F(Terms, GoldenConditionTexts) {
    const struct {
        const char* name;
        std::u16string phrase;
        Prepare before; /* options set, or clauses applied, after the scan */
        std::string text;
    } cases[] = {
        {"a term alone", u"abc", nullptr, "\"abc\""},
        {"normalized and in UTF-8", u"M\u00fcller Caf\u00e9", nullptr, "\"Mueller Cafe\""},
        {"a doubled quote stays doubled", u"say \"\"hi\"\"", nullptr, "\"say \"\"hi\"\"\""},
        {"stemmed", u"abc", [](Builder& b) { HVKDS_setStemmedForm(u"STEM", &b.state); }, "\"abc\"%STEM"},
        {"a match level", u"abc", [](Builder& b) { HVKDS_checkAndSetMatchlevel(u"70", &b.state); },
         "\"abc\"%70"},
        {"precise form", u"abc", [](Builder& b) { HVKDS_setPreciseForm('C', &b.state); }, "\"abc\"#C"},
        {"a weight", u"abc", [](Builder& b) { HVKDS_checkAndSetWeight(u"5", &b.state); }, "\"abc\"$5"},
        {"a masked phrase without ESCAPE", u"what?", nullptr, "\"what?\"<%_>"},
        {"ESCAPE with an escaped mask", u"50\\%_", [](Builder& b) { escape(b, u'\\'); }, "\"50%&\"<!&>"},
        {"a doubled escape character", u"a\\\\b%", [](Builder& b) { escape(b, u'\\'); }, "\"a\\b!\"<!&>"},
        {"every option in its order", u"ab%",
         [](Builder& b) {
             // The setters run as match level, precise form, weight, yet the mask suffix lands
             // between the last two: %80, #C, <%_>, $1000. It comes from the phrase and needs no
             // setter.
             HVKDS_checkAndSetMatchlevel(u"80", &b.state);
             HVKDS_setPreciseForm('C', &b.state);
             HVKDS_checkAndSetWeight(u"1000", &b.state);
         },
         "\"ab%\"%80#C<%_>$1000"},
    };
    for (const auto& c : cases) {
        Builder b;
        index.attach(b.state);
        scan(b, c.phrase);
        // An empty std::function tests as false, so cases with nullptr skip the setter.
        if (c.before) c.before(b);
        ASSERT_EQ(write(b), 0u) << c.name << " " << outcome(b.error.ivErrorInfo);
        EXPECT_EQ(b.condition(), c.text) << c.name;
        // The pending options do not reach the next term.
        scan(b, u"x");
        ASSERT_EQ(write(b), 0u) << c.name;
        // The second term is appended directly behind the first, since no operator was written
        // between them. An option left over from the first would show up behind "x".
        EXPECT_EQ(b.condition(), c.text + "\"x\"") << c.name;
    }
}

// In a section entry the first number becomes the field tag and the second the weight. {title, 2,
// 5} gives @F2$[F2=5], and a weight of 0 writes no weight suffix at all.
TEST_F(Terms, InSectionsEveryPartWithItsOwnOptions) {
    const struct {
        const char* name;
        std::vector<uetest::Section> sections;
        std::string text;
    } cases[] = {
        {"one section, no parentheses", {{u"title", 2, 0}}, "\"abc\"@F2"},
        {"three sections",
         {{u"title", 2, 5}, {u"body", 3, 0}, {u"notes", 4, 1000}},
         " ( \"abc\"%STEM@F2$[F2=5] +  \"abc\"%STEM@F3 +  \"abc\"%STEM@F4$[F4=1000] ) "},
    };
    for (const auto& c : cases) {
        Builder b;
        index.attach(b.state);
        b.openSections(c.sections);
        scan(b, u"abc");
        if (c.sections.size() > 1) HVKDS_setStemmedForm(u"STEM", &b.state);
        ASSERT_EQ(write(b), 0u) << c.name;
        // While sections are open the term goes to the section parts, so the condition stays empty
        // until the combine call joins them. One part is copied bare, and several are joined by "
        // +  " inside parentheses.
        EXPECT_EQ(b.condition(), "") << c.name;
        ASSERT_EQ(HVKDS_combineAndWriteSearchPrimary(b.state.sectionQuery, &b.state), 0u);
        HVKDS_releaseQueryStructure(b.state.sectionQuery, &b.state);
        EXPECT_EQ(b.condition(), c.text) << c.name;
    }
}

TEST_F(Terms, TermLengthLimit) {
    // 128 units is the last length accepted and 129 the first refused, so an off-by-one in either
    // direction fails here.
    for (size_t units : {128u, 129u}) {
        Builder b;
        index.attach(b.state);
        scan(b, std::u16string(units, u'a'));
        const uint32_t rc = write(b);
        if (units == 128) {
            EXPECT_EQ(rc, 0u);
            EXPECT_EQ(b.condition(), "\"" + std::string(128, 'a') + "\"");
        } else {
            EXPECT_EQ(rc, 1u);
            EXPECT_EQ(outcome(b.error.ivErrorInfo), "248/7");
            EXPECT_EQ(uetest::message(b.error.ivErrorInfo),
                      "TVX0248E A word or phrase of the search argument is longer than 128 characters.");
            EXPECT_EQ(uetest::current(b.error.ivErrorInfo).functionId, 0x1B000000u + 451);
            // A refused term leaves no partial text in the condition.
            EXPECT_EQ(b.condition(), "");
        }
    }
}

// With expansion pending, write() succeeds without output and marks the term as masked for later.
// The weight stays at "$7" instead of falling back to "$", because the term has not been written
// yet.
TEST_F(Terms, PendingExpansionKeepsTheTermAndItsOptions) {
    Builder b;
    index.attach(b.state);
    b.state.expandPending = 'Y';
    scan(b, u"a%");
    HVKDS_checkAndSetWeight(u"7", &b.state);
    EXPECT_EQ(write(b), 0u);
    EXPECT_EQ(b.condition(), "");
    EXPECT_EQ(b.state.expandMasked, 1);
    EXPECT_EQ(uetest::ascii(b.state.weightOption), "$7");
}

TEST_F(Terms, Failures) {
    {
        Builder b;
        index.attach(b.state);
        b.state.toUtf8 = nullptr;
        scan(b, u"abc");
        EXPECT_EQ(write(b), 1u);
        EXPECT_EQ(outcome(b.error.ivErrorInfo), "103/5");
        EXPECT_EQ(uetest::ascii(b.state.weightOption), "$");  // options reset all the same
    }
    {
        // The work area cannot be had.
        Builder b;
        index.attach(b.state);
        scan(b, u"abc");
        // The limit is set after scan(), whose own allocation must succeed, and lifted before the
        // checks run. What fails is then the first allocation inside the write.
        hostMemSetFailAfter(0);
        const uint32_t rc = write(b);
        hostMemSetFailAfter(-1);
        EXPECT_EQ(rc, 1u);
        EXPECT_EQ(outcome(b.error.ivErrorInfo), "105/3");
    }
    {
        // Without a normalizer the index library's refusal is the error.
        Builder b;
        index.attach(b.state);
        b.state.normalizer = nullptr;
        scan(b, u"abc");
        EXPECT_EQ(write(b), 1u);
        const TvxErrorEntry& e = uetest::current(b.error.ivErrorInfo);
        EXPECT_EQ(e.kind, TVX_ERROR_PX5);
        EXPECT_EQ(e.reason, 4u);
        EXPECT_EQ(b.condition(), "");
    }
}

// Thousands of terms and operators from a small first buffer: every byte of
// every copy survives (under asan a copy past a block would show).
TEST_F(Terms, ThousandsOfTermsPastSixteenBits) {
    // The count is taken before the inner scope and compared after it, when the Builder has been
    // destroyed and must have given back its blocks.
    const int64_t blocks = hostMemBlocksInUse();
    {
        Builder b(u"\"t\"");
        index.attach(b.state);
        b.openSections({{u"a", 2, 3}, {u"b", 3, 0}});
        std::string part0;
        std::string part1;
        for (int i = 0; i < 4000; ++i) {
            if (i > 0) {
                // One operator call has to reach both open section parts, so the expected strings
                // both grow by the same four characters.
                ASSERT_EQ(HVKDS_writeBooleanOperator(" +  ", 1, &b.state), 0u);
                part0 += " +  ";
                part1 += " +  ";
            }
            const std::string word = "w" + std::to_string(i);
            scan(b, u16(word));
            ASSERT_EQ(write(b), 0u);
            part0 += "\"" + word + "\"@F2$[F2=3]";
            part1 += "\"" + word + "\"@F3";
        }
        ASSERT_EQ(b.parts(), (std::vector<std::string>{part0, part1}));
        // Only the first part is expected to pass 65535 bytes. With the weight suffix on its terms
        // it comes to 82886, against 54886 for the second.
        EXPECT_GT(part0.size(), 65535u);
        ASSERT_EQ(HVKDS_combineAndWriteSearchPrimary(b.state.sectionQuery, &b.state), 0u);
        EXPECT_EQ(b.condition(), " ( " + part0 + " +  " + part1 + " ) ");
    }
    EXPECT_EQ(hostMemBlocksInUse(), blocks);
}

}  // namespace
