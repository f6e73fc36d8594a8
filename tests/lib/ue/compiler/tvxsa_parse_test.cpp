// The compiler entry over a real index in both syntaxes: condition texts
// byte for byte, the settings, syntax errors with their inserts and
// positions, the parser stack's limit, and no block left after any compile.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/lib/ue/compiler/tvxsa_parse_test_util.h"

namespace {

using uetest::compile;
using uetest::Compiled;
using uetest::kUnset;
using uetest::TextIndex;
using Inserts = std::vector<std::string>;

// Each test gets an index of its own and does not open it: the compile does that from the index's
// name and directory.
class ParseTest : public ::testing::Test {
protected:
    TextIndex index;
};

// nested(2) gives (("a")), without any blanks, so the position of an error can be counted from the
// number of pairs.
std::string nested(int pairs) { return std::string(pairs, '(') + "\"a\"" + std::string(pairs, ')'); }

// The condition text for nested() of the same count. Each parenthesis brings its own blank on both
// sides, so neighbours stand two blanks apart.
std::string parens(int pairs) {
    std::string text;
    for (int i = 0; i < pairs; ++i) text += " ( ";
    text += "\"a\"";
    for (int i = 0; i < pairs; ++i) text += " ) ";
    return text;
}

// The first term is placed before the loop, so n terms have n - 1 operators between them and an n
// below 1 still gives one term.
std::string repeated(const std::string& term, const std::string& op, int n) {
    std::string text = term;
    for (int i = 1; i < n; ++i) text += op + term;
    return text;
}

// n distinct terms "t0", "t1", ... joined by commas, and their condition
// text.
std::string list(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += (i > 0 ? ", \"t" : "\"t") + std::to_string(i) + "\"";
    return text;
}
// Must number its terms as list() does. The terms differ from each other because the compiler
// drops a term ORed with itself, which would shorten the text.
std::string listText(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += (i > 0 ? " +  \"t" : "\"t") + std::to_string(i) + "\"";
    return text;
}

// One compile and what it must give. text is kUnset if no condition was written at all; empty
// inserts mean that they are not compared; stopSearch and flags default to 0, so rows that expect
// nothing there leave them out.
struct Case {
    const char* name;
    std::string argument;
    bool alternate;
    uint32_t rc;
    std::string text;
    std::string outcome;
    Inserts inserts;
    int32_t stopSearch = 0;
    int32_t flags = 0;
};

// Operators are written in the order of the argument, without added parentheses. After an error
// the text written so far is still returned, as "a" *   for two & operators, and the insert holds
// at most the last 10 characters read, up to and including the refused word: "abcdefghij" | |
// gives fghij" | |.
TEST_F(ParseTest, ArgumentsAndTheirOutputs) {
    // A stop value is negative for documents and positive for words, and runs from 1 to
    // 2147483646. In the flags, 1 stands for a weight and 2 for ACCUM, MINUS or free text. A
    // repeated term is dropped only if its options are equal and OR or AND alone joins it: weights
    // 5, 6, 5 leave 5 and 6, while in "a" | "a" & "b" dropping the second "a" would turn the
    // condition into "a" & "b".
    const std::vector<Case> cases = {
        {"and then or", "\"a\" & \"b\" | \"c\"", false, 0, "\"a\" *  \"b\" +  \"c\"", "", {}},
        {"and then or, alternate", "\"a\" & \"b\" | \"c\"", true, 0, "\"a\" *  \"b\" +  \"c\"", "", {}},
        {"or then and", "\"a\" | \"b\" & \"c\"", false, 0, "\"a\" +  \"b\" *  \"c\"", "", {}},
        {"or then and, alternate", "\"a\" | \"b\" & \"c\"", true, 0, "\"a\" +  \"b\" *  \"c\"", "", {}},
        {"NOT after AND", "\"a\" & NOT \"b\"", false, 0, "\"a\" -  \"b\"", "", {}},
        {"NOT after AND, alternate", "\"a\" & NOT \"b\"", true, 0, "\"a\" -  \"b\"", "", {}},
        {"a list in parentheses",
         "(\"a\", \"b\") & \"c\"",
         false,
         0,
         " ( \"a\" +  \"b\" )  *  \"c\"",
         "",
         {}},
        {"a list in parentheses, alternate",
         "(\"a\", \"b\") & \"c\"",
         true,
         0,
         " ( \"a\" +  \"b\" )  *  \"c\"",
         "",
         {}},
        {"same sentence",
         "\"a\" IN SAME SENTENCE AS \"b\" AND \"c\"",
         false,
         0,
         "\"a\" *0 \"b\" *0 \"c\"",
         "",
         {}},
        {"same paragraph, alternate", "\"a\" IN SAME PARAGRAPH AS \"b\"", true, 0, "\"a\" *1 \"b\"", "", {}},
        {"accumulate", "\"a\" ACCUM \"b\"", false, 0, "\"a\" *F \"b\"", "", {}, 0, 2},
        {"minus", "\"a\" MINUS \"b\"", false, 0, "\"a\" -F \"b\"", "", {}, 0, 2},
        {"weight", "WEIGHT 5 \"a\"", false, 0, "\"a\"$5", "", {}, 0, 1},
        {"stemmed and precise",
         "STEMMED FORM OF \"a\" | PRECISE FORM OF \"b\"",
         false,
         0,
         "\"a\"%STEM +  \"b\"#C",
         "",
         {}},
        {"fuzzy with its default level", "FUZZY FORM OF \"abc\"", false, 0, "\"abc\"%70", "", {}},
        {"fuzzy, alternate, level given", "FUZZY FORM OF 80 \"abc\"", true, 0, "\"abc\"%80", "", {}},
        {"fuzzy without level refused, alternate",
         "FUZZY FORM OF \"abc\"",
         true,
         1,
         kUnset,
         "157/2",
         {"M OF \"abc\""}},
        {"stop after 5 documents", "STOP SEARCH AFTER 5 DOCUMENTS \"a\"", false, 0, "\"a\"", "", {}, -5},
        {"stop after 5 words", "STOP SEARCH AFTER 5 WORDS \"a\"", false, 0, "\"a\"", "", {}, 5},
        {"stop after 0 documents",
         "STOP SEARCH AFTER 0 DOCUMENTS \"a\"",
         false,
         1,
         kUnset,
         "154/1",
         {"0", "STOP SEARCH", "1", "2147483646"}},
        {"stop after 2147483647 words",
         "STOP SEARCH AFTER 2147483647 WORDS \"a\"",
         false,
         1,
         kUnset,
         "154/1",
         {"2147483647", "STOP SEARCH", "1", "2147483646"}},
        {"free text of two words", "IS ABOUT EN_US \"a b\"", false, 0, "(\"a\" *P \"b\")", "", {}, 0, 2},
        {"free text after a boolean part, alternate",
         "\"a\" & IS ABOUT EN_US \"b c\"",
         true,
         0,
         "\"a\" *  (\"b\" *P \"c\")",
         "",
         {},
         0,
         2},
        {"nothing after free text, alternate",
         "\"a\" & IS ABOUT EN_US \"b\" | \"c\"",
         true,
         1,
         "\"a\" *  \"b\"",
         "166/2",
         {},
         0,
         2},
        {"free text after a boolean part refused by the main syntax",
         "\"a\" & IS ABOUT EN_US \"b\"",
         false,
         1,
         "\"a\" *  ",
         "157/2",
         {"\"a\" & IS"}},
        {"empty argument", "", false, 1, kUnset, "157/2", {" "}},
        {"empty argument, alternate", "", true, 1, kUnset, "157/2", {" "}},
        {"two & operators", "\"a\" & & \"b\"", false, 1, "\"a\" *  ", "157/2", {"\"a\" & &"}},
        {"two & operators, alternate", "\"a\" & & \"b\"", true, 1, "\"a\" *  ", "157/2", {"\"a\" & &"}},
        {"the insert is the last 10 characters",
         "\"abcdefghij\" | |",
         false,
         1,
         "\"abcdefghij\" +  ",
         "157/2",
         {"fghij\" | |"}},
        {"a scanner error ends the parse", "\"a\" & xyz", false, 1, "\"a\" *  ", "151/12", {"xyz"}},
        {"WEIGHT refused, alternate", "WEIGHT 5 \"a\"", true, 1, kUnset, "157/2", {"WEIGHT"}},
        {"ATTRIBUTE refused, alternate", "ATTRIBUTE \"price\" > 5", true, 1, kUnset, "157/2", {"ATTRIBUTE"}},
        {"STOP SEARCH refused, alternate",
         "STOP SEARCH AFTER 5 DOCUMENTS \"a\"",
         true,
         1,
         kUnset,
         "157/2",
         {"STOP"}},
        {"ACCUM refused, alternate", "\"a\" ACCUM \"b\"", true, 1, "\"a\"", "157/2", {"\"a\" ACCUM"}},
        {"a term ORed with itself", "\"a\" | \"a\" | \"b\" | \"a\"", false, 0, "\"a\" +  \"b\"", "", {}},
        {"a term ANDed with itself, alternate", "\"a\" & \"a\"", true, 0, "\"a\"", "", {}},
        {"repeats with their own weights stay",
         "WEIGHT 5 \"a\" | WEIGHT 6 \"a\" | WEIGHT 5 \"a\"",
         false,
         0,
         "\"a\"$5 +  \"a\"$6",
         "",
         {},
         0,
         1},
        {"a repeat beside another operator stays",
         "\"a\" | \"a\" & \"b\"",
         false,
         0,
         "\"a\" +  \"a\" *  \"b\"",
         "",
         {}},
        {"500 repeats", repeated("\"the\"", " | ", 500), false, 0, "\"the\"", "", {}},
        // A control character in a term is the argument's syntax error at
        // the character, whatever the character and the syntax.
        {"a control character in a term",
         "\"a\x01"
         "b\"",
         false,
         1,
         kUnset,
         "157/2",
         {"\"a"}},
        {"a control character alone, alternate", "\"\x01\"", true, 1, kUnset, "157/2", {"\""}},
        {"a tab in a term", "\"kiwi\" | \"a\tb\"", false, 1, "\"kiwi\" +  ", "157/2", {"kiwi\" | \"a"}},
        {"DEL in a term", "\"\x7f\"", false, 1, kUnset, "157/2", {"\""}},
        // Range errors name the range the option takes.
        {"fuzzy level 0",
         "FUZZY FORM OF 0 \"abc\"",
         false,
         1,
         kUnset,
         "154/1",
         {"0", "MATCHLEVEL", "1", "100"}},
        {"result limit 0",
         "RESULT LIMIT 0 \"a\"",
         false,
         1,
         kUnset,
         "154/1",
         {"0", "RESULT LIMIT", "1", "2147483646"}},
        // A list in parentheses is as long as the argument lets it be.
        {"a list of 150 terms", "(" + list(150) + ")", false, 0, " ( " + listText(150) + " ) ", "", {}},
        {"a list of 150 terms, alternate",
         "(" + list(150) + ")",
         true,
         0,
         " ( " + listText(150) + " ) ",
         "",
         {}},
        {"a list of 99 repeats", "(" + repeated("\"a\"", ", ", 99) + ")", false, 0, " ( \"a\" ) ", "", {}},
        {"196 nested pairs", nested(196), false, 0, parens(196), "", {}},
        {"196 nested pairs, alternate", nested(196), true, 0, parens(196), "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows compile against the same index, so a compile must leave nothing in it that
        // changes the next one.
        const Compiled out = compile(index, c.argument, c.alternate);
        EXPECT_EQ(out.rc, c.rc);
        // Compared for failing rows too, since the part written before the error belongs to the
        // result.
        EXPECT_EQ(out.text, c.text);
        EXPECT_EQ(out.outcome, c.outcome);
        // The row with text after free text gives no inserts and checks only the error itself.
        if (!c.inserts.empty()) {
            EXPECT_EQ(out.inserts, c.inserts);
        }
        EXPECT_EQ(out.stopSearch, c.stopSearch);
        EXPECT_EQ(out.flags, c.flags);
    }
}

// Positions count from 1. The second & is the 7th character of its argument, and an empty argument
// fails at 1. Without an error the position is the end of what was read, here all 10 characters.
TEST_F(ParseTest, PositionIsTheErrorPositionOrHowFarTheScannerGot) {
    EXPECT_EQ(compile(index, "\"a\" & & \"b\"", false).position, 7u);
    EXPECT_EQ(compile(index, "", false).position, 1u);
    EXPECT_EQ(compile(index, "\"a\" | \"bc\"", false).position, 10u);
}

// The main syntax takes both limits before the phrase; of the alternate one only the result limit
// is tried. Neither shows in the condition text, so they are checked through their own outputs.
TEST_F(ParseTest, LimitsReachTheirOutputs) {
    const Compiled c = compile(index, "RESULT LIMIT 10 EXPANSION LIMIT 3 \"a\"", false);
    EXPECT_EQ(c.outcome, "");
    EXPECT_EQ(c.resultLimit, 10);
    EXPECT_EQ(c.expansionLimit, 3);
    const Compiled alternate = compile(index, "RESULT LIMIT 7 \"a\"", true);
    EXPECT_EQ(alternate.outcome, "");
    EXPECT_EQ(alternate.resultLimit, 7);
}

// The main grammar fills the stack at the phrase (its empty weight takes an
// entry), the alternate one at the first closing parenthesis.
TEST_F(ParseTest, The197thNestedPairExhaustsTheStack) {
    // The table above shows that 196 pairs still compile in both syntaxes, so this is the first
    // depth that fails. Here the error stands at the end of the phrase: 197 parentheses and the
    // three characters of "a" make 200, and the insert is seven parentheses and the phrase.
    const Compiled main = compile(index, nested(197), false);
    EXPECT_EQ(main.rc, 1u);
    EXPECT_EQ(main.outcome, "157/2");
    EXPECT_EQ(main.inserts, Inserts{"(((((((\"a\""});
    EXPECT_EQ(main.position, 200u);
    // The alternate syntax gets one character further, to the first closing parenthesis at 201, so
    // its insert starts with one opening parenthesis less.
    const Compiled alternate = compile(index, nested(197), true);
    EXPECT_EQ(alternate.rc, 1u);
    EXPECT_EQ(alternate.outcome, "157/2");
    EXPECT_EQ(alternate.inserts, Inserts{"((((((\"a\")"});
    EXPECT_EQ(alternate.position, 201u);
}

// The upper-case form is made after the conversion: lower-case keywords of
// a code page whose letters lie above 127 (EBCDIC) are keywords too.
TEST_F(ParseTest, LowerCaseKeywordsOfAnyCodePage) {
    // "a" & not "b" in code page 37.
    const std::string argument = "\x7F\x81\x7F\x40\x50\x40\x95\x96\xA3\x40\x7F\x82\x7F";
    // The condition text is the same as for an argument in an ASCII code page, because it is
    // written from the converted characters and not from the argument's bytes.
    const Compiled c = compile(index, argument, false, "/tmp", 37);
    EXPECT_EQ(c.outcome, "");
    EXPECT_EQ(c.text, "\"a\" -  \"b\"");
}

// Also with a lent handle record: what was opened of it goes again.
TEST_F(ParseTest, IndexThatCannotBeOpenedFailsBeforeTheParser) {
    // The first round lets the compile open handles of its own, the second lends it a record; both
    // have to end with the same block count.
    for (const bool lend : {false, true}) {
        TvxError error;
        TvxIndexHandles handles{};
        const TvxCompileRequest request{.argument = "\"a\"",
                                        .indexName = "nothere",
                                        .indexDirectory = "/tmp/no-such-dir/",
                                        .instancePath = "/tmp",
                                        .ccsid = 1208,
                                        .costFunctionCall = false,
                                        .alternate = false,
                                        .handles = lend ? &handles : nullptr};
        TvxCompileResult result{};
        result.position = 99;
        // Taken right before the call, so that only blocks the compile itself leaves behind can
        // change the count.
        const int64_t before = hostMemBlocksInUse();
        const uint32_t rc = Parse(&request, &result, &error.ivErrorInfo);
        EXPECT_NE(rc, 0u);
        // The failure comes before the parser has written anything, so there is no condition for
        // the caller to free.
        EXPECT_EQ(result.condition, nullptr);
        EXPECT_NE(uetest::outcome(error.ivErrorInfo), "");
        EXPECT_EQ(hostMemBlocksInUse(), before);
        // In the lent round this shows that a failed opening leaves no half-filled record, which a
        // later compile could take for open handles. In the other round the record was never
        // passed on.
        EXPECT_EQ(handles.errorInfo, nullptr);
        EXPECT_EQ(handles.context, nullptr);
        EXPECT_EQ(handles.index, nullptr);
        EXPECT_EQ(handles.indexSearch, nullptr);
    }
}

// A lent record gets the handles of the first compile, which stay open;
// the second compile (the other syntax, or a failing one) runs on them and
// gives the same text as a compile on handles of its own.
TEST_F(ParseTest, LentHandlesAreOpenedOnceAndStayTheCallers) {
    // The record starts zeroed, and the first compile fills it. It belongs to the caller, who has
    // to delete the handles at the end.
    TvxIndexHandles handles{};
    // The request stores only the pointer from c_str(), so this string has to live as long as the
    // request is used.
    const std::string dir = index.directory();
    TvxCompileRequest request{.argument = "\"a\" & \"b\" | \"c\"",
                              .indexName = "docs",
                              .indexDirectory = dir.c_str(),
                              .instancePath = "/tmp",
                              .ccsid = 1208,
                              .costFunctionCall = false,
                              .alternate = false,
                              .handles = &handles};
    // Each compile gets an error record of its own, so that an entry left by one cannot be read as
    // the outcome of another.
    TvxError first;
    TvxCompileResult main{};
    ASSERT_EQ(Parse(&request, &main, &first.ivErrorInfo), 0u) << uetest::outcome(first.ivErrorInfo);
    ASSERT_NE(handles.indexSearch, nullptr);
    // A copy of the pointers, against which the later compiles are checked: equal pointers mean
    // that nothing was opened again.
    const TvxIndexHandles opened = handles;
    EXPECT_NE(opened.errorInfo, nullptr);
    EXPECT_NE(opened.context, nullptr);
    EXPECT_NE(opened.index, nullptr);

    // Only the syntax changes; index, code page and lent record stay as they were.
    request.alternate = true;
    TvxError second;
    TvxCompileResult alternate{};
    ASSERT_EQ(Parse(&request, &alternate, &second.ivErrorInfo), 0u) << uetest::outcome(second.ivErrorInfo);
    EXPECT_EQ(handles.errorInfo, opened.errorInfo);
    EXPECT_EQ(handles.context, opened.context);
    EXPECT_EQ(handles.index, opened.index);
    EXPECT_EQ(handles.indexSearch, opened.indexSearch);
    ASSERT_NE(main.condition, nullptr);
    ASSERT_NE(alternate.condition, nullptr);
    // The comparison text comes from a compile without the lent record. It fits both results
    // because this argument compiles to the same text in both syntaxes.
    const std::string own = compile(index, request.argument, true).text;
    EXPECT_EQ(std::string(alternate.condition), own);
    EXPECT_EQ(std::string(main.condition), own);

    // The argument fails in the parser, after the handles are in use. Unlike a failed opening,
    // this must leave the lent handles open.
    request.argument = "\"a\" & & \"b\"";
    TvxError third;
    TvxCompileResult failed{};
    EXPECT_EQ(Parse(&request, &failed, &third.ivErrorInfo), 1u);
    EXPECT_EQ(uetest::outcome(third.ivErrorInfo), "157/2");
    EXPECT_EQ(handles.indexSearch, opened.indexSearch);

    // The condition is the caller's to free, also after an error: the failed compile had already
    // written "a" and its AND before it met the second &.
    hostMemFree(main.condition);
    hostMemFree(alternate.condition);
    hostMemFree(failed.condition);
    // This closes what the first compile opened and clears the record, so that the caller does not
    // keep pointers to deleted handles.
    EXPECT_EQ(TvxUdfDeletePX5Handles(&handles), 0u);
    EXPECT_EQ(handles.indexSearch, nullptr);
}

// A null argument must give what the empty one gives in the table above: error 157/2 at position 1
// and no condition.
TEST_F(ParseTest, NullArgumentIsEmpty) {
    TvxError error;
    const std::string dir = index.directory();
    const TvxCompileRequest request{.argument = nullptr,
                                    .indexName = "docs",
                                    .indexDirectory = dir.c_str(),
                                    .instancePath = "/tmp",
                                    .ccsid = 1208,
                                    .costFunctionCall = false,
                                    .alternate = true,
                                    .handles = nullptr};
    TvxCompileResult result{};
    EXPECT_EQ(Parse(&request, &result, &error.ivErrorInfo), 1u);
    EXPECT_EQ(result.condition, nullptr);
    EXPECT_EQ(uetest::outcome(error.ivErrorInfo), "157/2");
    EXPECT_EQ(result.position, 1u);
}

// The conversion comes before the parser, so nothing has been written when it fails. The code is
// the converter's own, so the test asks only that there is one.
TEST_F(ParseTest, UnknownCodePageIsTheConvertersError) {
    const Compiled c = compile(index, "\"a\"", false, "/tmp", 77777);
    EXPECT_EQ(c.rc, 1u);
    EXPECT_NE(c.outcome, "");
    EXPECT_EQ(c.text, kUnset);
}

// Every allocation of a compile failing in turn: an error, never a crash,
// and no block left.
TEST_F(ParseTest, AllocationFailuresLeaveNoBlock) {
    // The argument joins a section clause, a mask with ESCAPE, an OR in parentheses and free text,
    // to reach many different allocations. Free text after a boolean part is refused by the main
    // syntax, hence the alternate one.
    const std::string argument =
        "SECTIONS (\"title\") (\"a%\" ESCAPE \"!\" | \"b\") & IS ABOUT EN_US \"c d\"";
    // Compiled before any failure is set, as the text that each successful round has to match.
    const Compiled whole = compile(index, argument, true);
    bool sawFailure = false;
    // n is the number of allocations that still succeed before one fails, so each round moves the
    // failure one allocation further.
    for (int64_t n = 0; n < 60; ++n) {
        hostMemSetFailAfter(n);
        const Compiled c = compile(index, argument, true);
        // Ended before the checks, so that only the compile itself runs under the failure.
        hostMemSetFailAfter(-1);
        if (c.rc != 0) {
            sawFailure = true;
            EXPECT_NE(c.outcome, "") << n;
        } else {
            // A round can succeed, for instance once n exceeds the allocations a compile makes.
            // The text then has to be complete: a lost piece without an error would be worse than
            // a failure.
            EXPECT_EQ(c.text, whole.text) << n;
        }
    }
    // Without this the test would also pass if the failures never reached the compile.
    EXPECT_TRUE(sawFailure);
}

// Random arguments of the language's words compile or fail with an error,
// never crash, and leave no block behind.
TEST_F(ParseTest, RandomArgumentsCompileOrFail) {
    // Clauses of several words are single entries, so that random picks form valid arguments often
    // enough. Others are there to fail: xyz is refused by the scanner, and 0 is out of range as a
    // fuzzy level.
    const std::vector<std::string> words = {"\"a\"",
                                            "\"b c\"",
                                            "\"x%\"",
                                            "&",
                                            "|",
                                            "ACCUM",
                                            "MINUS",
                                            "NOT",
                                            "(",
                                            ")",
                                            ",",
                                            "IN SAME SENTENCE AS",
                                            "AND",
                                            "WEIGHT 5",
                                            "STEMMED FORM OF",
                                            "PRECISE FORM OF",
                                            "FUZZY FORM OF",
                                            "80",
                                            "ESCAPE \"!\"",
                                            "IS ABOUT EN_US",
                                            "SECTIONS (\"title\")",
                                            "RESULT LIMIT 3",
                                            "STOP SEARCH AFTER 2 WORDS",
                                            "ATTRIBUTE \"price\" BETWEEN 1 AND 2",
                                            "THESAURUS \"t\"",
                                            "EXPAND",
                                            "SYNONYM TERM OF",
                                            "TERM OF",
                                            "COUNT 2",
                                            "0",
                                            "\"\"",
                                            "xyz"};
    // The fixed seed gives the same 2000 arguments in every run, so a failure can be repeated. The
    // generator's sequence is set by the C++ standard, and plain remainders are used because the
    // library's distributions may differ between platforms.
    std::mt19937 random(66);
    int compiled = 0;
    for (int i = 0; i < 2000; ++i) {
        std::string argument;
        // From 0 to 8 words, so empty arguments occur as well.
        const int n = static_cast<int>(random() % 9);
        for (int k = 0; k < n; ++k) argument += words[random() % words.size()] + " ";
        // One more random bit chooses the syntax, so both grammars see the mix.
        const Compiled c = compile(index, argument, (random() & 1) != 0);
        if (c.rc == 0) {
            ++compiled;
        } else {
            // Which arguments fail is left open, but each failure has to come with a recorded
            // error; the argument is printed so that it can be tried alone.
            EXPECT_NE(c.outcome, "") << argument;
        }
    }
    // Guards against a compiler that refuses everything, which the loop alone would accept.
    EXPECT_GT(compiled, 0);
}

}  // namespace
