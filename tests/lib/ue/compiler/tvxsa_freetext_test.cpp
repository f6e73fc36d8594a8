// Free text: the compiler of the free-text part (quoted words joined by
// " *P ", East Asian text as one fuzzy term whose level falls with its
// length) and the builder over a real index's normalizer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/lib/ue/compiler/tvxsa_build_test_util.h"
#include "tests/lib/ue/compiler/tvxsa_parse_test_util.h"

namespace {

using uetest::Builder;
using uetest::compile;
using uetest::Compiled;
using uetest::TextIndex;
using Inserts = std::vector<std::string>;

// Three-byte UTF-8 characters.
const std::string kNi = "\xE6\x97\xA5";
const std::string kHon = "\xE6\x9C\xAC";
const std::string kGo = "\xE8\xAA\x9E";
const std::string kHan = "\xED\x95\x9C";

struct Result {
    uint32_t rc;
    std::string text;
};

// The buffer gets exactly the room the compiler asks for this text size, so a room computed too
// small shows up as a refusal. The length starts at 99 to prove that the compiler sets it, also to
// 0 when it refuses the text.
Result run(const std::string& text, const char* language) {
    std::vector<char> out(tvxsaFreeTextRoom(text.size()));
    size_t length = 99;
    const uint32_t rc = compileFreeText(text.c_str(), text.size(), language, out.data(), out.size(), &length);
    const Result r{rc, std::string(out.data(), length)};
    EXPECT_EQ(std::strlen(out.data()), length) << text;
    return r;
}

// Blanks alone succeed with an empty result, while an empty text is refused with 25. One word over
// 128 bytes refuses the whole text, even if a valid word precedes it. For the East Asian codes the
// level follows the bytes, not the characters: 80 for two or three bytes, 75 for six, 70 for nine,
// 50 for thirty. Their text is not split, so "a b" stays one term.
TEST(FreeTextCompiler, WordsAndLanguages) {
    const struct {
        const char* name;
        std::string text;
        const char* language;
        uint32_t rc;
        std::string out;
    } cases[] = {
        {"two words", "a b", "EN_US", 0, "(\"a\" *P \"b\")"},
        {"three words among blanks", "  a  bb c ", "DE_DE", 0, "(\"a\" *P \"bb\" *P \"c\")"},
        {"one word is a quoted term", "word ", "EN_US", 0, "\"word\""},
        {"blanks only", "   ", "EN_US", 0, ""},
        {"operator characters stay inside the quotes", "a|b &c", "", 0, "(\"a|b\" *P \"&c\")"},
        {"a word of 128 bytes", std::string(128, 'w'), "EN_US", 0, "\"" + std::string(128, 'w') + "\""},
        {"a word of 129 bytes", "a " + std::string(129, 'w'), "EN_US", 25, ""},
        {"empty", "", "EN_US", 25, ""},
        {"JA_JP, three characters of 9 bytes", kNi + kHon + kGo, "JA_JP", 0,
         "\"" + kNi + kHon + kGo + "\"%70"},
        {"KO_KR, one character", kHan, "KO_KR", 0, "\"" + kHan + "\"%80"},
        {"ZH_CN, two bytes", "ab", "ZH_CN", 0, "\"ab\"%80"},
        {"ZH_TW, six bytes", kNi + kHon, "ZH_TW", 0, "\"" + kNi + kHon + "\"%75"},
        {"JA_JP, 21 bytes and more stay at 50", std::string(30, 'x'), "JA_JP", 0,
         "\"" + std::string(30, 'x') + "\"%50"},
        {"only the first four bytes of the code count", "a b", "JA_JQ", 0, "\"a b\"%80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(c.text, c.language);
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_EQ(r.text, c.out);
    }
}

// Short words grow the most: the two bytes "a " become three for the quoted word and four for the
// joining " *P ". The 6000 bytes here turn into 20998, which the computed room has to cover.
TEST(FreeTextCompiler, ManyShortWordsFit) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "a ";
    const Result r = run(text, "EN_US");
    ASSERT_EQ(r.rc, 0u);
    std::string expected = "(";
    for (int i = 0; i < 3000; ++i) expected += i == 0 ? "\"a\"" : " *P \"a\"";
    EXPECT_EQ(r.text, expected + ")");
}

TEST(FreeTextCompiler, RefusesWhatDoesNotFit) {
    char out[8];
    size_t length = 0;
    // The two quoted words need 16 bytes and a NUL, twice what the buffer holds. In the next call
    // "abc" would fit with its quotes, so there the missing language alone causes the refusal.
    EXPECT_EQ(compileFreeText("abc def", 7, "EN_US", out, sizeof out, &length), 25u);
    EXPECT_EQ(compileFreeText("abc", 3, nullptr, out, sizeof out, &length), 25u);
    EXPECT_EQ(compileFreeText(nullptr, 3, "EN_US", out, sizeof out, &length), 25u);
}

class FreeText : public ::testing::Test {
protected:
    // The fixture builds a new index on disk for each test.
    TextIndex index;
};

TEST_F(FreeText, ThroughTheCompilerEntry) {
    const Compiled ja = compile(index, "IS ABOUT JA_JP \"" + kNi + kHon + kGo + "\"", false);
    EXPECT_EQ(ja.outcome, "");
    EXPECT_EQ(ja.text, "\"" + kNi + kHon + kGo + "\"%70");
    EXPECT_EQ(ja.flags, 2);
    const Compiled ko = compile(index, "IS ABOUT KO_KR \"" + kHan + "\"", true);
    EXPECT_EQ(ko.text, "\"" + kHan + "\"%80");
    const Compiled one = compile(index, "IS ABOUT EN_US \"Word\"", false);
    EXPECT_EQ(one.text, "\"Word\"");

    const std::string word(129, 'w');
    // The second word is one byte over the limit. The error carries the complete free text as its
    // insert, and the caller's condition text is left unset instead of being partly filled.
    const Compiled tooLong = compile(index, "IS ABOUT EN_US \"a " + word + "\"", false);
    EXPECT_EQ(tooLong.rc, 1u);
    EXPECT_EQ(tooLong.outcome, "167/6");
    EXPECT_EQ(tooLong.inserts, Inserts{"a " + word});
    EXPECT_EQ(tooLong.text, uetest::kUnset);
}

TEST_F(FreeText, BlanksGiveAnEmptyPart) {
    // open() has to come before attach(), because attach() copies the handles as they are at that
    // moment, and the index search and normalizer exist only after open().
    index.open();
    Builder b;
    index.attach(b.state);
    // Six bytes are the five characters of the code and its NUL.
    std::memcpy(b.state.language, "EN_US", 6);
    EXPECT_EQ(HVKDS_mapAndSetFreetext(u"   ", 3, &b.state), 0u);
    EXPECT_EQ(uetest::outcome(b.error.ivErrorInfo), "");
    EXPECT_EQ(b.state.freeTextLength, 0u);
}

TEST(FreeTextEnd, SignalStoresTheCharacter) {
    Builder b;
    EXPECT_EQ(HVKDS_signalEndOfSearchArgument('Y', &b.state), 0u);
    EXPECT_EQ(b.state.endOfSearchArgument, 'Y');
}

}  // namespace
