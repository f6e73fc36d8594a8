// The older-syntax scanner: a table of command texts with the tokens they
// scan to, per start condition; then the life of a scan (end of text, an
// abandoned scan, long tokens, failures) and the password's safe form.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <optional>
#include <string>
#include <vector>

#include "lib/admin/ccscan/cclex.h"
#include "tests/lib/admin/scan_test_util.h"
#include "tvxcmdin.h"

namespace {

using namespace tvxadm;
using scantest::Tokens;

const char* const kNames[] = {"ADMINISTRATION", "CCSID",    "CLEAR",    "COMMA",       "COMMIT_COUNT",
                              "CONNECT",        "CREATE",   "DATABASE", "DAY",         "DIRECTORY",
                              "DOCUMENT_MODEL", "EVENTS",   "FILE",     "FOR",         "FORMAT",
                              "FREQUENCY",      "FUNCTION", "HOUR",     "IN",          "INDEX",
                              "LANGUAGE",       "MASK",     "MINUTE",   "MINIMUM",     "NAME",
                              "NONE",           "NUMBER",   "ON",       "QUOTED_NAME", "STRING",
                              "TABLES",         "TEXT",     "TO",       "UPDATE",      "UPDATE_FREQUENCY",
                              "UPDATE_MINIMUM", "USER",     "USING",    "WORK"};
static_assert(std::size(kNames) == T_WORK - T_ADMINISTRATION + 1);

// A keyword by its name, a value token as NAME:text, a character as itself.
std::string render(int token, const YYSTYPE& value) {
    if (token < T_ADMINISTRATION) return std::string(1, static_cast<char>(token));
    const std::string name = kNames[token - T_ADMINISTRATION];
    switch (token) {
        case T_NAME:
        case T_QUOTED_NAME:
        case T_STRING:
        case T_NUMBER:
            return name + ":" + std::string(value.token.text, value.token.length);
        case T_MASKING_SYMBOL:
            return name + ":" + std::string(1, value.symbol);
        default:
            return name;
    }
}

Tokens scan(TvxCommandInput& input, size_t limit = 1000) {
    Tokens out;
    YYSTYPE value{};
    for (int token; out.size() < limit && (token = cclex(&value, &input)) != 0;)
        out.push_back(render(token, value));
    return out;
}

Tokens scan(const std::string& text) {
    TvxCommandInput input(0, text);
    return scan(input);
}

void check(const std::vector<scantest::Case>& cases) {
    scantest::checkTokens(cases, [](TvxCommandInput& input) { return scan(input); });
}

TEST(OlderScanner, Initial) {
    check({
        {"create index myidx on mytab (mycol) for text",
         {"CREATE", "INDEX", "NAME:myidx", "ON", "NAME:mytab", "(", "NAME:mycol", ")", "FOR", "TEXT"}},
        {"ccsid commitcount connect create d events for frequency h in language m minimum none work",
         {"CCSID", "COMMIT_COUNT", "CONNECT", "CREATE", "DAY", "EVENTS", "FOR", "FREQUENCY", "HOUR", "IN",
          "LANGUAGE", "MINUTE", "MINIMUM", "NONE", "WORK"}},
        // Keyword pairs are joined by blanks only; a tab makes one string.
        {"UPDATE   FREQUENCY update minimum update", {"UPDATE_FREQUENCY", "UPDATE_MINIMUM", "UPDATE"}},
        {"UPDATE\tFREQUENCY", {"STRING:UPDATE\tFREQUENCY"}},
        // Longest match: a name with a period, or with a letter after digits,
        // is a string.
        {"A.B 12 12a *** x_1$#@", {"STRING:A.B", "NUMBER:12", "STRING:12a", "MASK:*", "NAME:x_1$#@"}},
        {"\"ABC\" \"A B\" \"a,b\"", {"QUOTED_NAME:ABC", "STRING:A B", "NAME:a", ",", "NAME:b"}},
        {"D(*)H(0,12)M(30)",
         {"DAY", "(", "MASK:*", ")", "HOUR", "(", "NUMBER:0", ",", "NUMBER:12", ")", "MINUTE", "(",
          "NUMBER:30", ")"}},
        // DATABASE FOR TEXT stays in condition 0; DATABASE alone names one.
        {"database  for text", {"DATABASE", "FOR", "TEXT"}},
        {"database for", {"DATABASE", "NAME:for"}},
        {"TEXT ON s.t (c) text", {"TEXT", "ON", "NAME:s", ".", "NAME:t", "(", "NAME:c", ")", "TEXT"}},
        {"administration tables in ts tables x",
         {"ADMINISTRATION", "TABLES", "IN", "NAME:ts", "TABLES", "NAME:x"}},
        // Carriage return is an ordinary character, not white space.
        {"create\rindex for", {"STRING:create\rindex", "FOR"}},
        {"create \n\tindex", {"CREATE", "INDEX"}},
        {"create\nindex", {"STRING:create\nindex"}},
    });
}

TEST(OlderScanner, Conditions) {
    check({
        // 1, after CLEAR: a character that is not INDEX or EVENTS goes back.
        {"CLEAR INDEX EVENTS s.idx FOR TEXT",
         {"CLEAR", "INDEX", "EVENTS", "NAME:s", ".", "NAME:idx", "FOR", "TEXT"}},
        {"clear xy", {"CLEAR", "x", "NAME:y"}},
        // 2, a path: quoted with blanks, or unquoted with tabs.
        {"DIRECTORY /a/b c", {"DIRECTORY", "STRING:/a/b", "NAME:c"}},
        {"FILE \"/a b/c\" x", {"FILE", "STRING:/a b/c", "NAME:x"}},
        {"work directory \t/p\tq", {"WORK", "DIRECTORY", "STRING:/p\tq"}},
        {"file (", {"FILE", "("}},
        // 4, a function name with its schema.
        {"FUNCTION s.f x", {"FUNCTION", "NAME:s", ".", "NAME:f", "NAME:x"}},
        {"function \"S\".f", {"FUNCTION", "QUOTED_NAME:S", ".", "NAME:f"}},
        {"function ,x", {"FUNCTION", ",", "NAME:x"}},
        // 5, one name.
        {"USER \"Joe\" to db format html documentmodel m",
         {"USER", "QUOTED_NAME:Joe", "TO", "NAME:db", "FORMAT", "NAME:html", "DOCUMENT_MODEL", "NAME:m"}},
        {"to (x", {"TO", "(", "NAME:x"}},
        // 6, after USING: a password is one token whatever it holds.
        {"USING pa(ss),w.rd x", {"USING", "NAME:pa(ss),w.rd", "NAME:x"}},
        {"using \"my secret\"", {"USING", "STRING:my secret"}},
        {"USING CCSID 819", {"USING", "CCSID", "NUMBER:819"}},
        {"using ccsid", {"USING", "NAME:ccsid"}},
        // 7, a table: quotes inside a quoted name, ON between blanks.
        {"text on t on x", {"TEXT", "ON", "NAME:t", "ON", "NAME:x"}},
        {"text on \"a\"b\" 1x ,y", {"TEXT", "ON", "QUOTED_NAME:a\"b", "NAME:1x", ",", "NAME:y"}},
        // 8, a tablespace.
        {"TABLES IN \"TS\" x", {"TABLES", "IN", "QUOTED_NAME:TS", "NAME:x"}},
        {"tables  in  (", {"TABLES", "IN", "("}},
        // 9, an index: keywords that are names there.
        {"index A.B", {"INDEX", "NAME:A", ".", "NAME:B"}},
        {"CREATE INDEX ON ON tab", {"CREATE", "INDEX", "NAME:ON", "ON", "NAME:tab"}},
        {"CREATE INDEX DIRECTORY FOR TEXT", {"CREATE", "INDEX", "NAME:DIRECTORY", "FOR", "TEXT"}},
        {"index on.x directory.y", {"INDEX", "NAME:on", ".", "NAME:x", "NAME:directory", ".", "NAME:y"}},
        {"index directory /p", {"INDEX", "DIRECTORY", "STRING:/p"}},
        {"index for \"Mixed\" 9x (", {"INDEX", "NAME:for", "QUOTED_NAME:Mixed", "NAME:9x", "("}},
        // A connection clause behind the older CLEAR INDEX EVENTS.
        {"CLEAR INDEX EVENTS idx FOR TEXT COMMITCOUNT 500 CONNECT TO mydb USER joe USING pw",
         {"CLEAR", "INDEX", "EVENTS", "NAME:idx", "FOR", "TEXT", "COMMIT_COUNT", "NUMBER:500", "CONNECT",
          "TO", "NAME:mydb", "USER", "NAME:joe", "USING", "NAME:pw"}},
    });
}

TEST(OlderScanner, KeywordsInAnyCase) {
    const char* const texts[] = {
        "create index s.i on t (c) for text function f ccsid 819 update frequency none update minimum 1 "
        "connect to d user u using p",
        "CREATE INDEX S.I ON T (C) FOR TEXT FUNCTION F CCSID 819 UPDATE FREQUENCY NONE UPDATE MINIMUM 1 "
        "CONNECT TO D USER U USING P",
        "CrEaTe InDeX s.I oN t (C) fOr TeXt FuNcTiOn f CcSiD 819 UpDaTe FrEqUeNcY nOnE uPdAtE mInImUm 1 "
        "CoNnEcT tO d UsEr U uSiNg p",
    };
    auto kinds = [](const Tokens& tokens) {
        Tokens out;
        for (const std::string& t : tokens) out.push_back(t.substr(0, t.find(':')));
        return out;
    };
    const Tokens expected = {"CREATE",
                             "INDEX",
                             "NAME",
                             ".",
                             "NAME",
                             "ON",
                             "NAME",
                             "(",
                             "NAME",
                             ")",
                             "FOR",
                             "TEXT",
                             "FUNCTION",
                             "NAME",
                             "CCSID",
                             "NUMBER",
                             "UPDATE_FREQUENCY",
                             "NONE",
                             "UPDATE_MINIMUM",
                             "NUMBER",
                             "CONNECT",
                             "TO",
                             "NAME",
                             "USER",
                             "NAME",
                             "USING",
                             "NAME"};
    for (const char* text : texts) EXPECT_EQ(kinds(scan(text)), expected) << text;
}

TEST(OlderScanner, AnUnmatchedQuoteIsSkippedWithoutOutput) {
    testing::internal::CaptureStdout();
    const Tokens tokens = scan("x \" y");
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(tokens, (Tokens{"NAME:x", "NAME:y"}));
}

TEST(OlderScanner, TheValueHelpersStripTheQuotes) {
    uint64_t length = 99;
    char* text = nullptr;
    const char quoted[] = "\"abc\"";
    EXPECT_EQ(_ccQuotedName(5, quoted, &length, &text), T_QUOTED_NAME);
    EXPECT_EQ(std::string(text, length), "abc");
    EXPECT_EQ(_ccString(1, quoted, &length, &text), T_STRING);
    EXPECT_EQ(length, 1u);  // shorter than two: whole
    EXPECT_EQ(text, quoted);
    length = 99;
    EXPECT_EQ(_ccString(5, quoted, &length, nullptr), T_STRING);
    EXPECT_EQ(length, 99u);
}

TEST(OlderScanner, TheEndOfTheTextEndsTheScan) {
    TvxCommandInput input(0, "create index my");
    EXPECT_EQ(scan(input), (Tokens{"CREATE", "INDEX", "NAME:my"}));
    EXPECT_EQ(ccCurrentToken(), "");
    YYSTYPE value{};
    EXPECT_EQ(cclex(&value, &input), 0);
    EXPECT_EQ(cclex(&value, nullptr), 0);
    // The empty text.
    TvxCommandInput empty(0, "");
    EXPECT_EQ(cclex(&value, &empty), 0);
}

// A scan abandoned in the middle of a text (in condition 1, with the rest
// buffered) leaves nothing for the next command, whether its input lies at
// the same address or another, or is the same input reset.
TEST(OlderScanner, AnAbandonedScanLeavesNothingBehind) {
    std::optional<TvxCommandInput> input;
    input.emplace(0, "CLEAR INDEX EVENTS idx FOR TEXT");
    EXPECT_EQ(scan(*input, 1), Tokens{"CLEAR"});
    input.emplace(0, "create index x");
    EXPECT_EQ(scan(*input), (Tokens{"CREATE", "INDEX", "NAME:x"}));

    TvxCommandInput first(0, "CLEAR INDEX EVENTS idx");
    EXPECT_EQ(scan(first, 1), Tokens{"CLEAR"});
    TvxCommandInput second(0, "INDEX i");
    EXPECT_EQ(scan(second), (Tokens{"INDEX", "NAME:i"}));

    TvxCommandInput again(0, "clear index events i");
    EXPECT_EQ(scan(again, 2), (Tokens{"CLEAR", "INDEX"}));
    again.reset();
    EXPECT_EQ(scan(again), (Tokens{"CLEAR", "INDEX", "EVENTS", "NAME:i"}));
}

TEST(OlderScanner, ALongTokenComesBackWhole) {
    const std::string name(40000, 'n');
    TvxCommandInput input(0, "create index " + name + " on t");
    YYSTYPE value{};
    ASSERT_EQ(cclex(&value, &input), T_CREATE);
    EXPECT_EQ(input.ivReadPosition, 8192u);  // the text comes in pieces of 8192
    ASSERT_EQ(cclex(&value, &input), T_INDEX);
    ASSERT_EQ(cclex(&value, &input), T_NAME);
    EXPECT_EQ(std::string(value.token.text, value.token.length), name);
    EXPECT_GT(input.ivReadPosition, 13u + 40000u);
    EXPECT_EQ(scan(input), (Tokens{"ON", "NAME:t"}));
}

TEST(OlderScanner, ABufferThatCannotGrowFailsTheParseNotTheProcess) {
    for (const size_t limit : {size_t{20000}, size_t{0}}) {
        TvxCommandInput input(0, "create index " + std::string(40000, 'n') + " on t");
        {
            scantest::LimitedAllocator allocator(limit);
            const Tokens tokens = scan(input);
            EXPECT_EQ(tokens.size(), limit ? 2u : 0u) << limit;
        }
        EXPECT_EQ(input.ivError.currentEntry().errorCode, 105) << limit;
        EXPECT_EQ(input.ivError.currentEntry().reason, 1u);
        // The syntax error the parser then reports leaves it in place.
        input.setSyntaxError(ccCurrentToken());
        EXPECT_EQ(input.ivError.currentEntry().errorCode, 105);
    }
    EXPECT_EQ(scan("create index i"), (Tokens{"CREATE", "INDEX", "NAME:i"}));
}

TEST(OlderScanner, APasswordTokenIsMarked) {
    TvxCommandInput input(0, "CONNECT TO db USER joe USING s3(cr)et");
    YYSTYPE value{};
    for (const char* expected : {"CONNECT", "TO", "db", "USER", "joe", "USING"}) {
        ASSERT_NE(cclex(&value, &input), 0);
        EXPECT_EQ(ccCurrentToken(), expected);
        EXPECT_EQ(input.ivPasswordToken, 0) << expected;
    }
    ASSERT_EQ(cclex(&value, &input), T_NAME);
    EXPECT_EQ(input.ivPasswordToken, 1);
    input.setSyntaxError(ccCurrentToken());
    const TvxErrorEntry& e = input.ivError.currentEntry();
    ASSERT_EQ(e.insertCount, 1);
    EXPECT_EQ(std::string(e.insertTexts[0], e.insertLengths[0]), "********");

    TvxCommandInput model(0, "USING CCSID 819");
    EXPECT_NE(cclex(&value, &model), 0);
    EXPECT_EQ(cclex(&value, &model), T_CCSID);
    EXPECT_EQ(model.ivPasswordToken, 0);
}

TEST(OlderScanner, TheBufferFunctionsFeedTheScanner) {
    YYSTYPE value{};
    TvxCommandInput none(0, "");
    ASSERT_EQ(cclex(&value, &none), 0);  // no scan under way
    cc_scan_string("create index x");
    Tokens tokens;
    for (int token; (token = cclex(&value, nullptr)) != 0;) tokens.push_back(render(token, value));
    EXPECT_EQ(tokens, (Tokens{"CREATE", "INDEX", "NAME:x"}));
}

}  // namespace
