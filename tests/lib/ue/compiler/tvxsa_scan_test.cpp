// The search-argument scanner: a table of arguments with the tokens they
// scan to and the error that ends them; then the records the scanner builds
// (masks, section lists, numbers, language codes).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "tests/lib/ue/compiler/tvxsa_test_util.h"
#include "tests/lib/ue/ue_test_util.h"

namespace {

using uetest::ascii;
using uetest::Compile;
using uetest::inserts;
using uetest::message;
using uetest::outcome;
using uetest::u16;
using Tokens = std::vector<int>;

// One row of a scan table. The token list must match in full and in order, including tokens
// returned before an error. inserts holds the values the error carries for its message, in message
// order, and is empty when there are none.
struct Case {
    const char* name;
    std::u16string argument;
    Tokens tokens;
    std::string outcome; /* "" when the argument scans without error */
    std::vector<std::string> inserts;
};

// Also: the compile's end leaves no host-allocator block behind.
void check(const Case& c, uint32_t ccsid = 1208) {
    // Counted before the Compile exists and compared after its scope closes, so blocks it frees in
    // its destructor are not taken for leaks.
    const int64_t blocks = hostMemBlocksInUse();
    {
        Compile compile(c.argument, ccsid);
        // tokens() runs the scan, so it must come before the two checks that read the error the
        // scan left.
        EXPECT_EQ(compile.tokens(), c.tokens) << c.name;
        EXPECT_EQ(outcome(compile.error.ivErrorInfo), c.outcome) << c.name;
        EXPECT_EQ(inserts(uetest::current(compile.error.ivErrorInfo)), c.inserts) << c.name;
    }
    EXPECT_EQ(hostMemBlocksInUse(), blocks) << c.name;
}

// Keywords are matched as prefixes, without a look at what follows, so ANDNOT scans as two tokens.
// The order of matching therefore matters: FORMAT yields FORM with "AT" left over, where trying
// FOR first would leave "MAT".
TEST(Scanner, KeywordsInAnyCase) {
    // Singular and plural share a token (level and levels, document and documents, word and
    // words). An unknown word is reported up to the next space; a tab does not separate, so the
    // insert for the tab case is the tab together with the ampersand.
    const Case cases[] = {
        {"every plain keyword",
         u"accum Minus weight ( ) , and As in NOT paragraph precise same sentence stemmed form of fuzzy is "
         u"thesaurus count for expand term synonym related relation broader narrower level levels expansion "
         u"result limit between < > stop search after document documents word words & |",
         {T_BOOLEAN_ACCUM,
          T_BOOLEAN_MINUS,
          T_WEIGHT,
          T_LEFT_PAREN,
          T_RIGHT_PAREN,
          T_COMMA,
          T_AND,
          T_AS,
          T_IN,
          T_NOT,
          T_PARAGRAPH,
          T_PRECISE,
          T_SAME,
          T_SENTENCE,
          T_STEMMED,
          T_FORM,
          T_OF,
          T_FUZZY,
          T_IS,
          T_THESAURUS,
          T_COUNT,
          T_FOR,
          T_EXPAND,
          T_TERM,
          T_SYNONYM,
          T_RELATED,
          T_RELATION,
          T_BROADER,
          T_NARROWER,
          T_LEVELS,
          T_LEVELS,
          T_MASK_EXPANSION,
          T_RESULT,
          T_LIMIT,
          T_BETWEEN,
          T_SMALLER,
          T_HIGHER,
          T_STOP,
          T_SEARCH,
          T_AFTER,
          T_DOCUMENTS,
          T_DOCUMENTS,
          T_WORDS,
          T_WORDS,
          T_BOOLEAN_AND,
          T_BOOLEAN_OR},
         "",
         {}},
        {"no boundary after a keyword", u"ANDNOT", {T_AND, T_NOT}, "", {}},
        {"FORM before FOR, the rest unknown", u"FORMAT", {T_FORM}, "151/12", {"AT"}},
        {"a tab is no blank", u"\"a\"\t& \"b\"", {T_WORD_OR_PHRASE}, "151/12", {"\t&"}},
        {"an unknown word up to the space", u"\"a\" NEAR \"b\"", {T_WORD_OR_PHRASE}, "151/12", {"NEAR"}},
        {"nothing", u"   ", {}, "", {}},
    };
    for (const Case& c : cases) check(c);
}

TEST(Scanner, PhrasesAndMasks) {
    // The last two rows bracket the phrase limit: 4081 units between the quotes still give a
    // token, and the 4082nd ends the scan. The insert is 4096 all the same, so the number in the
    // message is not the length at which a phrase is refused.
    const Case cases[] = {
        {"plain", u"\"Word\" & \"two words\"", {T_WORD_OR_PHRASE, T_BOOLEAN_AND, T_WORD_OR_PHRASE}, "", {}},
        {"single mask", u"\"a_b\"", {T_WORD_OR_PHRASE_MASKING}, "", {}},
        {"multi mask", u"\"ab%\"", {T_WORD_OR_PHRASE_MASKING}, "", {}},
        {"asterisk", u"\"ab*\"", {T_WORD_OR_PHRASE_MASKING}, "", {}},
        {"question mark", u"\"a?\"", {T_WORD_OR_PHRASE_MASKING}, "", {}},
        {"full-width percent outside double-byte code pages", u"\"a\uFF05\"", {T_WORD_OR_PHRASE}, "", {}},
        {"blank phrase", u"\"   \"", {}, "155/13", {}},
        {"empty phrase", u"\"a\" \"\"", {T_WORD_OR_PHRASE}, "155/13", {}},
        {"argument ends in a phrase", u"\"abc", {}, "170/14", {}},
        {"4081 units fit", u"\"" + std::u16string(4081, u'x') + u"\"", {T_WORD_OR_PHRASE}, "", {}},
        {"the 4082nd unit", u"\"" + std::u16string(4082, u'x') + u"\"", {}, "159/15", {"4096"}},
    };
    for (const Case& c : cases) check(c);

    // The code page decides here. The same full-width percent that is plain text under the default
    // 1208 makes a masked phrase under 943.
    check({"full-width percent under 943", u"\"a\uFF05\"", {T_WORD_OR_PHRASE_MASKING}, "", {}}, 943);
    check({"full-width low line under 943", u"\"\uFF3Fa\"", {T_WORD_OR_PHRASE_MASKING}, "", {}}, 943);

    // Blanks after the opening quote are dropped, but the one before the closing quote stays.
    // Doubled quotes are kept doubled, as the phrase writer expects them.
    Compile c(u"  \"  Say \"\"hi\"\" \"");
    ASSERT_EQ(c.tokens(), Tokens{T_WORD_OR_PHRASE});
    EXPECT_EQ(ascii(c.state.token), "Say \"\"hi\"\" ");
    // The parser value and the state point at the same mask record, so a change made through one
    // is seen through the other.
    EXPECT_EQ(c.values[0].mask, c.state.mask);
    EXPECT_EQ(c.state.mask->singleMaskPresent, 'N');

    Compile masked(u"\"*\"", 943);
    masked.tokens();
    EXPECT_EQ(masked.state.mask->singleMaskPresent, 'Y');
    EXPECT_EQ(masked.state.mask->multiMaskPresent, 'Y');
    // Under 943 the state also holds the full-width low line and percent as the wide forms of the
    // two masks.
    EXPECT_EQ(masked.state.singleMaskWide, 0xFF3F);
    EXPECT_EQ(masked.state.multiMaskWide, 0xFF05);
}

TEST(Scanner, Escape) {
    // ESCAPE needs a masked phrase before it, otherwise the error comes before any T_ESCAPE token.
    // If the argument ends before the escape text is complete, the scanner reports no error, and
    // the absent T_ESCAPE_CHAR is the only trace in its output.
    const Case cases[] = {
        {"after a masked phrase",
         u"\"a%\" ESCAPE \"\\\"",
         {T_WORD_OR_PHRASE_MASKING, T_ESCAPE, T_ESCAPE_CHAR},
         "",
         {}},
        {"after a phrase without masks", u"\"ab\" ESCAPE \"\\\"", {T_WORD_OR_PHRASE}, "175/6", {}},
        {"before any phrase", u"ESCAPE \"\\\"", {}, "175/6", {}},
        {"two characters", u"\"a%\" ESCAPE \"ab\"", {T_WORD_OR_PHRASE_MASKING, T_ESCAPE}, "173/35", {}},
        {"no character", u"\"a%\" ESCAPE \"\"", {T_WORD_OR_PHRASE_MASKING, T_ESCAPE}, "173/35", {}},
        {"a blank", u"\"a%\" ESCAPE \" \"", {T_WORD_OR_PHRASE_MASKING, T_ESCAPE}, "174/36", {}},
        {"the argument ends", u"\"a%\" ESCAPE ", {T_WORD_OR_PHRASE_MASKING, T_ESCAPE}, "", {}},
        {"the argument ends in the text", u"\"a%\" ESCAPE \"x", {T_WORD_OR_PHRASE_MASKING, T_ESCAPE}, "", {}},
    };
    for (const Case& c : cases) check(c);

    Compile c(u"\"a%\" ESCAPE \"!\"");
    c.tokens();
    // These are the three fields that the later masking step works from: given, the character and
    // a count of one.
    EXPECT_EQ(c.state.mask->escapeGiven, 'Y');
    EXPECT_EQ(c.state.mask->escapeChar, u'!');
    EXPECT_EQ(c.state.mask->escapeCount, 1);
}

TEST(Scanner, Sections) {
    // A weight outside 1 to 1000 is recorded as an error but does not stop the scan: the list
    // token and the phrase after it still come. The other errors in this table end the scan right
    // after T_SECTIONS. An overlong weight is cut in its insert, so 2048 digits are reported as
    // 2047.
    const Case cases[] = {
        {"SECTION for SECTIONS",
         u"SECTION (\"t\") \"a\"",
         {T_SECTIONS, T_VARIABLE_LIST, T_WORD_OR_PHRASE},
         "",
         {}},
        {"weight out of range, the scan goes on",
         u"SECTIONS(\"t\" WEIGHT 1001) \"a\"",
         {T_SECTIONS, T_VARIABLE_LIST, T_WORD_OR_PHRASE},
         "154/29",
         {"1001", "WEIGHT LIMIT", "1", "1000"}},
        {"weight 0",
         u"SECTIONS(\"t\" WEIGHT 0)",
         {T_SECTIONS, T_VARIABLE_LIST},
         "154/29",
         {"0", "WEIGHT LIMIT", "1", "1000"}},
        {"no parenthesis", u"SECTIONS \"t\"", {T_SECTIONS}, "168/19", {}},
        {"a name without quotes", u"SECTIONS (t)", {T_SECTIONS}, "171/20", {}},
        {"an empty name", u"SECTIONS (\"\")", {T_SECTIONS}, "160/21", {}},
        {"the argument ends in a name", u"SECTIONS (\"t", {T_SECTIONS}, "172/24", {}},
        {"neither comma nor parenthesis", u"SECTIONS (\"t\" x)", {T_SECTIONS}, "169/34", {}},
        {"WEIGHT without a digit", u"SECTIONS (\"t\" WEIGHT x) \"a\"", {T_SECTIONS}, "151/32", {"x)"}},
        {"weight not a number", u"SECTIONS (\"t\" WEIGHT 1.5)", {T_SECTIONS}, "151/28", {"1.5"}},
        {"weight of 2048 digits",
         u"SECTIONS (\"t\" WEIGHT " + std::u16string(2048, u'1') + u")",
         {T_SECTIONS},
         "151/28",
         {std::string(2047, '1')}},
    };
    for (const Case& c : cases) check(c);

    // The whole parenthesized list is a single token, and its value, at the same index as the
    // token, is the head of a linked list in argument order.
    Compile c(u"SECTIONS ( \"title\" WEIGHT 5 , \"Bo\"\"dy\" ) \"a\"");
    ASSERT_EQ(c.tokens(), (Tokens{T_SECTIONS, T_VARIABLE_LIST, T_WORD_OR_PHRASE}));
    EXPECT_EQ(outcome(c.error.ivErrorInfo), "");
    const _VARIABLE_LIST* first = c.values[1].list;
    ASSERT_EQ(first, c.state.sectionList);
    EXPECT_EQ(ascii(first->name), "title");
    EXPECT_EQ(first->nameLength, 5);
    EXPECT_EQ(first->weight, 5);
    ASSERT_NE(first->next, nullptr);
    // The doubled quote inside the name is not reduced to one, so the stored name is a character
    // longer than the name it denotes.
    EXPECT_EQ(ascii(first->next->name), "Bo\"\"dy");
    // A weight of 0 in the record means that no WEIGHT was given. It cannot be confused with user
    // input, since an explicit 0 is refused.
    EXPECT_EQ(first->next->weight, 0);
    EXPECT_EQ(first->next->next, nullptr);
    EXPECT_EQ(c.state.sectionCount, 2);
    EXPECT_EQ(c.state.sectionsUsed, 'Y');
    EXPECT_EQ(c.state.conditionFlags & 1, 1);
    // The scan also builds a chain of query structures, one for each of the two sections, ready
    // for the section parts of the condition.
    ASSERT_NE(c.state.sectionQuery, nullptr);
    ASSERT_NE(c.state.sectionQuery->next, nullptr);
    EXPECT_EQ(c.state.sectionQuery->next->next, nullptr);
    EXPECT_EQ(c.state.sectionQuery->capacity, 4096u);

    Compile noWeight(u"SECTIONS (\"a\")");
    noWeight.tokens();
    // The low bit of conditionFlags follows the weights, not the sections: it was set above, where
    // one of two sections had a weight, and stays clear for a list without any.
    EXPECT_EQ(noWeight.state.conditionFlags & 1, 0);
}

TEST(Scanner, LanguageAfterAbout) {
    // Whatever follows ABOUT is read as a language code, so a phrase in that place is reported as
    // a bad code with its quotes in the insert. A word of the right shape is still refused when it
    // is not among the known codes.
    const Case cases[] = {
        {"a code", u"IS ABOUT EN_US \"car\"", {T_IS, T_ABOUT, T_LANGUAGE, T_WORD_OR_PHRASE}, "", {}},
        {"a code in lower case",
         u"is about zh_tw \"car\"",
         {T_IS, T_ABOUT, T_LANGUAGE, T_WORD_OR_PHRASE},
         "",
         {}},
        {"a phrase read as the code", u"IS ABOUT \"car\"", {T_IS, T_ABOUT}, "146/37", {"\"car\""}},
        {"six characters", u"IS ABOUT EN_USA \"car\"", {T_IS, T_ABOUT}, "146/37", {"EN_USA"}},
        {"not one of the codes", u"IS ABOUT XX_XX \"car\"", {T_IS, T_ABOUT}, "146/37", {"XX_XX"}},
        {"no word (an empty insert is a blank)", u"IS ABOUT", {T_IS, T_ABOUT}, "146/37", {" "}},
    };
    for (const Case& c : cases) check(c);

    Compile c(u"IS ABOUT en_gb \"car\"");
    c.tokens();
    // The state keeps the code in upper case, while the token's text keeps the spelling of the
    // argument.
    EXPECT_STREQ(c.state.language, "EN_GB");
    EXPECT_EQ(ascii(c.values[2].text), "en_gb");
}

TEST(Scanner, Numbers) {
    // ATTRIBUTE changes what counts as a number. After it, a sign, an exponent and either decimal
    // point are accepted; without it, 1.5 is refused as a number, and -2 is not taken for one at
    // all but reported as an unknown word.
    const Case cases[] = {
        {"a limit", u"RESULT LIMIT 10 \"a\"", {T_RESULT, T_LIMIT, T_NUMBER, T_WORD_OR_PHRASE}, "", {}},
        {"a decimal point without ATTRIBUTE", u"RESULT LIMIT 1.5", {T_RESULT, T_LIMIT}, "151/9", {"1.5"}},
        {"either point under ATTRIBUTE",
         u"ATTRIBUTE \"price\" BETWEEN 1,5 AND 1.5",
         {T_ATTRIBUTE, T_WORD_OR_PHRASE, T_BETWEEN, T_NUMBER, T_AND, T_NUMBER},
         "",
         {}},
        {"signs and exponents under ATTRIBUTE",
         u"ATTRIBUTE \"p\" > -2e3",
         {T_ATTRIBUTE, T_WORD_OR_PHRASE, T_HIGHER, T_NUMBER},
         "",
         {}},
        {"a sign without ATTRIBUTE", u"RESULT LIMIT -2", {T_RESULT, T_LIMIT}, "151/12", {"-2"}},
        {"a number ends at a parenthesis", u"(10)", {T_LEFT_PAREN, T_NUMBER, T_RIGHT_PAREN}, "", {}},
    };
    for (const Case& c : cases) check(c);

    const std::u16string argument = u"ATTRIBUTE \"p\" BETWEEN 1,5 AND 1.5";
    Compile c(argument);
    c.tokens();
    EXPECT_EQ(ascii(c.values[3].text), "1,5");
    EXPECT_EQ(ascii(c.values[5].text), "1.5");
    EXPECT_EQ(c.text, argument);  // not rewritten in place
    ASSERT_NE(c.state.attributeRange, nullptr);
    // The range still spans the lowest to the highest finite double after both numbers have been
    // scanned. The scanner only hands over their text and does not narrow the range.
    EXPECT_EQ(c.state.attributeRange->minimum, -1.7976931348623157e308);
    EXPECT_EQ(c.state.attributeRange->maximum, 1.7976931348623157e308);
}

TEST(Scanner, PositionLimitAndOddStates) {
    // The limit counts units of the whole argument, blanks included. A token that ends on the
    // 4096th unit is still returned along with the error, whereas 4100 blanks run into the limit
    // before the phrase and give no token.
    const Case cases[] = {
        {"the 4096th unit", std::u16string(4095, u' ') + u"&", {T_BOOLEAN_AND}, "159/41", {"4096"}},
        {"4095 units", std::u16string(4094, u' ') + u"&", {T_BOOLEAN_AND}, "", {}},
        {"blanks up to the limit", std::u16string(4100, u' ') + u"\"a\"", {}, "159/41", {"4096"}},
    };
    for (const Case& c : cases) check(c);

    Compile ended(u"\"a\" \"b\"");
    // yylex is called directly so that the state can be changed between two tokens. Each call gets
    // a fresh value slot.
    EXPECT_EQ(yylex(&ended.values.emplace_back(), &ended.state), T_WORD_OR_PHRASE);
    ended.state.endOfSearchArgument = 'Y';
    EXPECT_EQ(yylex(&ended.values.emplace_back(), &ended.state), 0);
    // The end flag wins over the text: "b" is still unread, yet the call returns 0 and records an
    // error.
    EXPECT_EQ(outcome(ended.error.ivErrorInfo), "166/2");

    Compile odd(u"\"a\"");
    // With firstScan cleared the scanner takes the state as already started and meets the unknown
    // scanState, instead of beginning afresh.
    odd.state.firstScan = 0;
    odd.state.scanState = 'x';
    EXPECT_EQ(odd.tokens(), Tokens{});
    EXPECT_EQ(outcome(odd.error.ivErrorInfo), "103/40");

    Compile missing(u"\"a\"");
    missing.state.searchArgumentUpper = nullptr;
    EXPECT_EQ(missing.tokens(), Tokens{});
    EXPECT_EQ(outcome(missing.error.ivErrorInfo), "155/1");
}

TEST(Scanner, ShortMemoryEndsTheScanWithoutLeaks) {
    // The argument strings together sections, a masked phrase, an escape, a language and an
    // attribute number, so that one scan passes through many of the allocating steps. The unknown
    // word NEAR gives it a known end when memory suffices.
    const std::u16string argument =
        u"SECTIONS (\"a\" WEIGHT 5, \"b\") \"x%\" ESCAPE \"!\" IS ABOUT EN_US ATTRIBUTE 5 NEAR";
    const int64_t blocks = hostMemBlocksInUse();
    std::vector<std::string> outcomes;
    for (int64_t succeed = 0; succeed < 20; ++succeed) {
        {
            Compile c(argument);
            // Set only after the Compile is built, so its setup is not counted. With succeed at 3,
            // three allocations of the scan work and the fourth fails.
            hostMemSetFailAfter(succeed);
            c.tokens();
            // The limit is lifted before the outcome is read and the Compile is destroyed.
            hostMemSetFailAfter(-1);
            outcomes.push_back(outcome(c.error.ivErrorInfo));
        }
        EXPECT_EQ(hostMemBlocksInUse(), blocks) << succeed;
    }
    // Each allocation of the scan fails in turn (the first also grows the
    // allocation list), then the unknown word ends it.
    EXPECT_EQ(outcomes,
              (std::vector<std::string>{"105/17", "105/17", "105/1",  "105/2",  "105/18", "105/23", "105/26",
                                        "105/33", "105/1",  "105/2",  "105/23", "105/3",  "105/4",  "105/5",
                                        "105/7",  "105/10", "151/12", "151/12", "151/12", "151/12"}));
}

TEST(Scanner, InsertsReachTheMessageText) {
    // The table tests above compare inserts as a list; here they must also land in the right
    // places of the text. The weight case fills four: the value, the name of the limit and both
    // ends of the range.
    const struct {
        std::u16string argument;
        std::string text;
    } cases[] = {
        {u"FORMAT", "TVX0151E The word \"AT\" is not valid at this place in the command."},
        {u"SECTIONS(\"t\" WEIGHT 1001)",
         "TVX0154E The value 1001 of \"WEIGHT LIMIT\" is outside the range 1 to 1000."},
        {u"IS ABOUT EN_USA", "TVX0146E The language code \"EN_USA\" is not valid."},
        {std::u16string(4096, u' '),
         "TVX0159E A part of the search argument is longer than 4096 characters."},
    };
    for (const auto& c : cases) {
        Compile compile(c.argument);
        compile.tokens();
        EXPECT_EQ(message(compile.error.ivErrorInfo), c.text);
    }
}

TEST(Scanner, Utilities) {
    EXPECT_EQ(utf16_strlen(u"abc"), 3u);
    EXPECT_EQ(utf16_strlen(u""), 0u);
    EXPECT_EQ(utf16_strncmp(u"abcX", u"abcY", 3), 0);
    EXPECT_NE(utf16_strncmp(u"abcX", u"abcY", 4), 0);
    // A count beyond both strings is allowed, as the comparison stops at their common terminating
    // zero.
    EXPECT_EQ(utf16_strncmp(u"ab", u"ab", 10), 0);
    // The result is 0 for a digit and 1 for anything else, the reverse of what a condition such as
    // if (isNumber(x)) suggests. checkNumberValue likewise returns 0 when the text is accepted.
    EXPECT_EQ(isNumber(u'7'), 0);
    EXPECT_EQ(isNumber(u'a'), 1);
    // The empty argument is never scanned. The object only supplies a state whose attributeMode
    // can be switched.
    Compile c(u"");
    const struct {
        const char16_t* text;
        // Expected results without and with attribute mode. The empty text is accepted in both, so
        // a caller that needs at least one digit must check for it separately, and "1x" is refused
        // in both.
        int plain, attribute;
    } numbers[] = {{u"", 0, 0}, {u"123", 0, 0}, {u"1.5", 1, 0}, {u"-1,5e+3", 1, 0}, {u"1x", 1, 1}};
    for (const auto& n : numbers) {
        c.state.attributeMode = 'N';
        EXPECT_EQ(checkNumberValue(n.text, &c.state), n.plain) << ascii(n.text);
        c.state.attributeMode = 'Y';
        EXPECT_EQ(checkNumberValue(n.text, &c.state), n.attribute) << ascii(n.text);
    }
}

}  // namespace
