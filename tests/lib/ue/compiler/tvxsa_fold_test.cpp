// The fold of repeated operands on condition texts as the builders write
// them: a table of texts and what the engine is given instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tvxsa_fold.h"

namespace {

// The fold works in place, so the text is taken by value. The result may not be longer than the
// input and must end in a NUL; when nothing was folded, that is the string's own terminator.
std::string folded(std::string text) {
    const size_t n = tvxsaFoldRepeatedOperands(text.data(), text.size());
    EXPECT_LE(n, text.size());
    EXPECT_EQ(text[n], '\0');
    return text.substr(0, n);
}

// Operands count as equal only when their whole text matches, options included, and a level is
// folded only if all its operators are "+" or all are "*". Inner levels go first: both sides of (
// "a" + "a" ) * ( "a" + "a" ) shrink to ( "a" ), which makes them equal, so one remains. Text that
// cannot be read to its end comes back unchanged, even where an earlier part repeats.
TEST(Fold, RepeatedOperandsOfOneOrAndLevel) {
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"a term ORed with itself", "\"a\" +  \"a\" +  \"a\"", "\"a\""},
        {"the first place of each kept", "\"a\" +  \"b\" +  \"a\" +  \"c\" +  \"b\"",
         "\"a\" +  \"b\" +  \"c\""},
        {"ANDed with itself", "\"a\" *  \"a\"", "\"a\""},
        {"options are part of the operand", "\"a\"$5 +  \"a\"$6 +  \"a\"$5", "\"a\"$5 +  \"a\"$6"},
        {"masks and fields", "\"a%\"<%_> +  \"a%\"<%_>@F2 +  \"a%\"<%_>", "\"a%\"<%_> +  \"a%\"<%_>@F2"},
        {"a doubled quote inside a term", "\"x\"\"y\" +  \"x\"\"y\"", "\"x\"\"y\""},
        {"a quote at a term's end", "\"x\"\"\" +  \"x\"\"\"", "\"x\"\"\""},
        {"item conditions", "`N1=(1,2)` +  `N1=(1,2)`", "`N1=(1,2)`"},
        {"levels inside out", " ( \"a\" +  \"a\" )  *   ( \"a\" +  \"a\" ) ", " ( \"a\" ) "},
        {"a nested level folds inside a mixed one", "\"b\" -   ( \"a\" +  \"a\" ) ", "\"b\" -   ( \"a\" ) "},
        {"mixed operators stay", "\"a\" +  \"a\" *  \"b\"", "\"a\" +  \"a\" *  \"b\""},
        {"and-not is not idempotent", "\"a\" -  \"a\"", "\"a\" -  \"a\""},
        {"proximity stays", "\"a\" *0 \"a\"", "\"a\" *0 \"a\""},
        {"accumulate stays", "\"a\" *F \"a\"", "\"a\" *F \"a\""},
        {"a level with a NOT stays", " !  \"a\" +  \"b\" +  \"b\"", " !  \"a\" +  \"b\" +  \"b\""},
        {"a NOT's own operand folds", " !   ( \"a\" +  \"a\" ) ", " !   ( \"a\" ) "},
        {"a trailing operator before free text", "\"a\" +  \"a\" *  ", "\"a\" +  \"a\" *  "},
        {"an unknown element", "\"a\" +  \"a\" +  b", "\"a\" +  \"a\" +  b"},
        {"an unclosed term", "\"a\" +  \"a", "\"a\" +  \"a"},
        {"an unclosed parenthesis", " ( \"a\" +  \"a\"", " ( \"a\" +  \"a\""},
        {"a closing parenthesis too many", "\"a\" +  \"a\"  ) ", "\"a\" +  \"a\"  ) "},
        {"one operand", "\"a\"", "\"a\""},
    };
    for (const auto& c : cases) EXPECT_EQ(folded(c.text), c.expected) << c.name;
}

TEST(Fold, FiveHundredRepeatsBecomeOneTerm) {
    std::string text = "\"the\"";
    // One term and 499 appended repeats make 500 operands on a single level. The null text of
    // length 0 below must simply return 0.
    for (int i = 1; i < 500; ++i) text += " +  \"the\"";
    EXPECT_EQ(folded(text), "\"the\"");
    EXPECT_EQ(tvxsaFoldRepeatedOperands(nullptr, 0), 0u);
}

}  // namespace
