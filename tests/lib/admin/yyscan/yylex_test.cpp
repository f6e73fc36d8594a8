// The main command scanner: tables of command texts with the tokens they
// scan to and the states they pass, per state; the expression lists and
// configuration pairs it writes into the parsed command; then the life of a
// scan (pieces of the text, end, an abandoned scan, failures) and the
// password's safe form.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lib/admin/yyscan/yylex.h"
#include "tests/lib/admin/cmdinput/cmdin_test_util.h"
#include "tests/lib/admin/scan_test_util.h"
#include "tvxcmdin.h"
#include "tvxyytok.h"

namespace {

using namespace tvxyy;
using scantest::Tokens;

const char* const kNames[] = {"ACTIVATE",
                              "ADMINISTRATION",
                              "ALL",
                              "ALTER",
                              "ATTRIBUTES",
                              "AUTOGRANT",
                              "AUTOMATIC",
                              "CACHE",
                              "CAPTURE",
                              "CAPTURE_TABLE",
                              "CCSID",
                              "CLEAR",
                              "COLUMNS",
                              "COMMA",
                              "COMMIT_COUNT",
                              "CONFIGURATION",
                              "CONTROL",
                              "CONNECT",
                              "CREATE",
                              "DATABASE",
                              "DAY",
                              "DEACTIVATE",
                              "DIRECTORY",
                              "DISABLE",
                              "DOCUMENT_MODEL",
                              "DOT",
                              "DROP",
                              "ENABLE",
                              "EVENTS",
                              "FOR",
                              "FORCE",
                              "FORMAT",
                              "FRAG",
                              "FREQUENCY",
                              "FUNCTION",
                              "HELP",
                              "HOUR",
                              "IN",
                              "INDEX",
                              "INDEX_CONFIGURATION",
                              "INDEX_DIRECTORY",
                              "INITIAL",
                              "KEY",
                              "LANGUAGE",
                              "LP",
                              "LEVEL",
                              "LIST",
                              "LOCKS",
                              "MANUAL",
                              "MASK",
                              "MAXIMUM",
                              "MINUTE",
                              "MINIMUM",
                              "NAME",
                              "NONE",
                              "NUMBER",
                              "ON",
                              "ORDER",
                              "RPENDING",
                              "PERCENTAGE_FREE",
                              "PERSISTENT",
                              "QNAME",
                              "RECREATE",
                              "REORGANIZE",
                              "REPLICATION",
                              "RESET",
                              "RESULT",
                              "RP",
                              "SEARCH",
                              "SCHEMA",
                              "SHOW",
                              "SIZE",
                              "START",
                              "STATUS",
                              "STOP",
                              "STRING",
                              "TABLE",
                              "TABLES",
                              "TEMPORARY",
                              "TEXT",
                              "TO",
                              "UPDATE",
                              "UPDATE_FREQUENCY",
                              "UPDATE_MINIMUM",
                              "USER",
                              "USING",
                              "VALUE",
                              "VIEW",
                              "WORK"};
static_assert(std::size(kNames) == T_WORK - T_ACTIVATE + 1);

bool carriesValue(int token) {
    return token == T_NAME || token == T_STRING || token == T_NUMBER || token == T_QUOTED_NAME ||
           token == T_MASKING_SYMBOL;
}

// A named token by its name, a value token as NAME:text (a configuration
// name has none), a character as 'c'; "@State" when the token left the
// scanner in another state. A token that carries no value must leave the
// value alone ("!" otherwise).
std::string render(int token, const YYSTYPE& value, const std::string& before) {
    std::string out;
    if (token < T_ACTIVATE) {
        out = "'" + std::string(1, static_cast<char>(token)) + "'";
    } else {
        out = kNames[token - T_ACTIVATE];
        if (carriesValue(token) && value.text != nullptr) {
            out += ":" + std::string(value.text, value.length);
        } else if (value.text != nullptr) {
            out += "!";
        }
    }
    if (before != stateName()) out += std::string("@") + stateName();
    return out;
}

Tokens scan(TvxCommandInput& input, size_t limit = 100000) {
    Tokens out;
    for (size_t n = 0; n < limit; ++n) {
        YYSTYPE value{0, nullptr};
        const std::string before = stateName();
        const int token = yylex(&value, &input);
        if (token == 0) break;
        out.push_back(render(token, value, before));
    }
    return out;
}

Tokens scan(const std::string& text) {
    TvxCommandInput input(0, text);
    return scan(input);
}

void check(const std::vector<scantest::Case>& cases) {
    scantest::checkTokens(cases, [](TvxCommandInput& input) { return scan(input); });
}

TEST(MainScanner, KeywordsNamesNumbersAndWords) {
    check({
        // Letters in any case; a phrase joined by blanks only: a tab makes a
        // word, and so does a carriage return.
        {"enable Database FOR text", {"ENABLE", "DATABASE", "FOR", "TEXT"}},
        {"CAPTURE\tTABLE", {"STRING:CAPTURE\tTABLE"}},
        {"update  frequency Update Minimum update", {"UPDATE_FREQUENCY", "UPDATE_MINIMUM", "UPDATE"}},
        {"TEXT\r\n", {"STRING:TEXT\r\n"}},
        {"create \n\tindex", {"CREATE", "INDEX@IndexName"}},
        // The longest match: a keyword beats a name only when as long.
        {"ENABLED ENABLE ENABLE.X 123 123ABC 12.5 ** *X x_1$#@",
         {"NAME:ENABLED", "ENABLE", "STRING:ENABLE.X", "NUMBER:123", "NAME:123ABC", "STRING:12.5", "MASK:*",
          "STRING:*X", "NAME:x_1$#@"}},
        {"sch.idx", {"STRING:sch.idx"}},
        {"COPYRIGHT level D H M pctfree commitcount",
         {"LEVEL", "LEVEL", "DAY", "HOUR", "MINUTE", "PERCENTAGE_FREE", "COMMIT_COUNT"}},
        {"D(*)H(0,12)M(30)",
         {"DAY", "LP", "MASK:*", "RP", "HOUR", "LP", "NUMBER:0", "COMMA", "NUMBER:12", "RP", "MINUTE", "LP",
          "NUMBER:30", "RP"}},
        {"\"ABC\" \"A B\" \"a.b\" \"a,b\"",
         {"QNAME:ABC", "QNAME:A B", "STRING:a.b", "NAME:a", "COMMA", "NAME:b"}},
        // A double quote that begins nothing is skipped.
        {"a \" b", {"NAME:a", "NAME:b"}},
        {"FREQUENCY FUNCTION", {"FREQUENCY", "FUNCTION"}},
    });
}

TEST(MainScanner, StartOfLineAndHelp) {
    check({
        {"  ? CREATE", {"HELP@HelpKey", "CREATE@HelpTail"}},
        {"HELP CREATE INDEX X", {"HELP@HelpKey", "CREATE@HelpTail"}},
        {"help TVX0123 ", {"HELP@HelpKey", "NUMBER:0123@HelpTail"}},
        // Only blanks make the digits a message number: at the very end of
        // the text, or before anything else, the key is HELP.
        {"HELP TVX0123", {"HELP@HelpKey", "HELP@HelpTail"}},
        {"HELP 110", {"HELP@HelpKey", "HELP@HelpTail"}},
        {"HELP TVX0123X", {"HELP@HelpKey", "HELP@HelpTail"}},
        {"HELP 110x", {"HELP@HelpKey", "HELP@HelpTail"}},
        {"HELP TVX0123\n", {"HELP@HelpKey", "HELP@HelpTail"}},
        {"HELP 150  x", {"HELP@HelpKey", "NUMBER:150@HelpTail"}},
        {"? level", {"HELP@HelpKey", "LEVEL@HelpTail"}},
        {"HELP ?", {"HELP@HelpKey", "HELP@HelpTail"}},
        {"\tHELP control", {"HELP@HelpKey", "CONTROL@HelpTail"}},
        {"HELP \n\nstop\nx\ny", {"HELP@HelpKey", "STOP@HelpTail"}},
        {"HELP\nstop", {"STRING:HELP\nstop"}},  // a line feed belongs to a word
        // HELP and "?" only at the start of a line, after a line feed.
        {"CREATE HELP", {"CREATE", "NAME:HELP"}},
        {"CREATE ?", {"CREATE", "STRING:?"}},
        {"x \n? y", {"NAME:x", "HELP@HelpKey", "HELP@HelpTail"}},
        {"\n  HELP", {"NAME:HELP"}},  // the run before it ends with a blank
        {"HELPING", {"NAME:HELPING"}},
    });
}

TEST(MainScanner, ABlankTextIsHelpReadToTheEnd) {
    for (const std::string& text : {std::string(" "), std::string("  \t\n  "), std::string(9000, ' ')}) {
        TvxCommandInput input(0, text);
        EXPECT_EQ(scan(input), Tokens{"HELP"}) << text.size();
        EXPECT_EQ(input.ivReadPosition, text.size());
    }
    EXPECT_EQ(scan(""), Tokens{});
    // HelpTail leaves nothing unread either.
    TvxCommandInput help(0, "HELP DROP " + std::string(10000, 'x'));
    EXPECT_EQ(scan(help), (Tokens{"HELP@HelpKey", "DROP@HelpTail"}));
    EXPECT_EQ(help.ivReadPosition, help.ivCommandString.size());
}

TEST(MainScanner, NamesPathsAndPasswords) {
    check({
        // IndexName: parts are counted; FOR after one part ends the name.
        {"DROP INDEX sch.idx FOR TEXT",
         {"DROP", "INDEX@IndexName", "NAME:sch", "DOT", "NAME:idx@Initial", "FOR", "TEXT"}},
        {"DROP INDEX FOR FOR TEXT", {"DROP", "INDEX@IndexName", "NAME:FOR", "FOR@Initial", "TEXT"}},
        {"drop index my-index for text", {"DROP", "INDEX@IndexName", "NAME:my-index", "FOR@Initial", "TEXT"}},
        {"INDEX \"My Idx\".FOR FOR", {"INDEX@IndexName", "QNAME:My Idx", "DOT", "NAME:FOR@Initial", "FOR"}},
        {"INDEX a.b.c", {"INDEX@IndexName", "NAME:a", "DOT", "NAME:b@Initial", "STRING:.c"}},
        {"INDEX (", {"INDEX@IndexName", "'('@Initial"}},
        // PathValue: quoted with blanks, or ending at the first blank; a tab
        // that stands first belongs to the path.
        {"DIRECTORY \"/a b/c\" x", {"DIRECTORY@PathValue", "STRING:/a b/c@Initial", "NAME:x"}},
        {"WORK DIRECTORY /a/b c", {"WORK", "DIRECTORY@PathValue", "STRING:/a/b@Initial", "NAME:c"}},
        {"INDEX DIRECTORY\t/p q", {"INDEX_DIRECTORY@PathValue", "STRING:\t/p@Initial", "NAME:q"}},
        {"IN ,", {"IN@PathValue", "','@Initial"}},
        // ObjectName: one name, quoted or not.
        {"CONNECT TO db USER \"Joe\" USING pw",
         {"CONNECT", "TO@ObjectName", "NAME:db@Initial", "USER@ObjectName", "QNAME:Joe@Initial",
          "USING@UsingValue", "NAME:pw@Initial"}},
        {"FORMAT html DOCUMENTMODEL my.model",
         {"FORMAT@ObjectName", "NAME:html@Initial", "DOCUMENT_MODEL@ObjectName", "NAME:my@Initial",
          "STRING:.model"}},
        {"TO (x", {"TO@ObjectName", "'('@Initial", "NAME:x"}},
        // UsingValue: a password is one token whatever it holds.
        {"USING \"my (secret, pass)\" x", {"USING@UsingValue", "STRING:my (secret, pass)@Initial", "NAME:x"}},
        {"USING pa(ss),w.rd x", {"USING@UsingValue", "NAME:pa(ss),w.rd@Initial", "NAME:x"}},
        {"USING UPDATE  MINIMUM 5", {"USING@UsingValue", "UPDATE_MINIMUM@Initial", "NUMBER:5"}},
        {"USING UPDATEX", {"USING@UsingValue", "NAME:UPDATEX@Initial"}},
        {"USING UPDATE", {"USING@UsingValue", "NAME:UPDATE@Initial"}},
        {"USING UPDATE x", {"USING@UsingValue", "NAME:UPDATE@Initial", "NAME:x"}},
        {"USING CCSID 819", {"USING@UsingValue", "CCSID@Initial", "NUMBER:819"}},
        {"USING ccsid", {"USING@UsingValue", "NAME:ccsid@Initial"}},
        {"USING \"", {"USING@UsingValue", "'\"'@Initial"}},
        // CaptureTable and ControlSchema.
        {"REPLICATION CAPTURE  TABLE s.\"T x\" CONTROL TABLE SCHEMA sch",
         {"REPLICATION", "CAPTURE_TABLE@CaptureTable", "NAME:s", "DOT", "QNAME:T x", "CONTROL@Initial",
          "TABLE", "SCHEMA@ControlSchema", "NAME:sch@Initial"}},
        {"CAPTURE TABLE t ,", {"CAPTURE_TABLE@CaptureTable", "NAME:t", "','@Initial"}},
        {"SCHEMA \"S 1\" x", {"SCHEMA@ControlSchema", "QNAME:S 1@Initial", "NAME:x"}},
        // TextTable: the first ")" ends it.
        {"TEXT ON s.tab (fun(col))",
         {"TEXT@TextTable", "ON", "NAME:s", "DOT", "NAME:tab", "LP", "NAME:fun", "LP", "NAME:col",
          "RP@Initial", "RP"}},
        {"TEXT  ON  \"T\" , x", {"TEXT@TextTable", "ON", "QNAME:T", "','@Initial", "NAME:x"}},
        // Tablespace.
        {"ADMINISTRATION TABLES IN \"Ts\" x",
         {"ADMINISTRATION", "TABLES@Tablespace", "IN", "QNAME:Ts@Initial", "NAME:x"}},
        {"TABLES  IN  ts", {"TABLES@Tablespace", "IN", "NAME:ts@Initial"}},
        // PendingTable: no name part is counted there.
        {"RESET PENDING FOR TABLE s.t FOR TEXT INDEX i",
         {"RESET", "RPENDING@PendingTable", "FOR", "TABLE", "NAME:s", "DOT", "NAME:t", "FOR", "TEXT@Initial",
          "INDEX@IndexName", "NAME:i"}},
    });
}

TEST(MainScanner, ContextRules) {
    check({
        // Only before "(", with blanks between.
        {"ATTRIBUTES  (a)", {"ATTRIBUTES@ExpressionList", "LP", "FRAG", "RP@Initial"}},
        {"ATTRIBUTES a", {"ATTRIBUTES", "NAME:a"}},
        {"ATTRIBUTES\t(a)", {"STRING:ATTRIBUTES\t", "LP", "NAME:a", "RP"}},
        {"TABLE(a) TABLE a", {"TABLE@ExpressionList", "LP", "FRAG", "RP@Initial", "TABLE", "NAME:a"}},
        {"ORDER (a) ORDER a", {"ORDER@ExpressionList", "LP", "FRAG", "RP@Initial", "ORDER", "NAME:a"}},
        {"VIEW (a) VIEW a", {"VIEW@ExpressionList", "LP", "FRAG", "RP@Initial", "VIEW", "NAME:a"}},
        {"INDEX CONFIGURATION (a 1)",
         {"INDEX_CONFIGURATION@ConfigurationPairs", "LP", "NAME", "VALUE", "RP@Initial"}},
        {"INDEX  CONFIGURATION x", {"INDEX_CONFIGURATION", "NAME:x"}},
        // TABLES only before IN, TEXT only before ON, each between blanks.
        {"TABLES ts TABLES INX", {"TABLES", "NAME:ts", "TABLES", "NAME:INX"}},
        {"TEXT x TEXT ONE", {"TEXT", "NAME:x", "TEXT", "NAME:ONE"}},
        // INDEX enters IndexName only before the first name part, PENDING
        // PendingTable likewise.
        {"ALTER INDEX i FOR TEXT RECREATE INDEX ON UPDATE PENDING x",
         {"ALTER", "INDEX@IndexName", "NAME:i", "FOR@Initial", "TEXT", "RECREATE", "INDEX", "ON", "UPDATE",
          "RPENDING", "NAME:x"}},
        // DATABASE enters ObjectName only after CONTROL, which counts.
        {"ENABLE DATABASE FOR TEXT", {"ENABLE", "DATABASE", "FOR", "TEXT"}},
        {"CONTROL LIST ALL LOCKS FOR DATABASE for INDEX i1",
         {"CONTROL", "LIST", "ALL", "LOCKS", "FOR", "DATABASE@ObjectName", "NAME:for@Initial",
          "INDEX@IndexName", "NAME:i1"}},
    });
    TvxCommandInput capture(0, "CAPTURE TABLE t CONTROL TABLE DATABASE db");
    EXPECT_EQ(scan(capture), (Tokens{"CAPTURE_TABLE@CaptureTable", "NAME:t", "CONTROL@Initial", "TABLE",
                                     "DATABASE", "NAME:db"}));
    EXPECT_EQ(capture.ivControlCount, 0u);
}

// The grammar's three list actions, as it calls them: an element is closed
// when the "," or ")" after it has been read, a pair when its value has.
struct Lists {
    TvxCommandInput input;
    explicit Lists(const std::string& text) : input(0, text) {
        bool open = false;
        int elements = 0;
        int last = 0;
        for (int token; (token = yylex(&value, &input)) != 0; last = token) {
            if (token == T_FRAGMENT) open = true;
            if (open && (token == T_COMMA || token == T_RIGHT_PARENTHESIS)) {
                if (elements++ > 0) input.appendComma();
                input.appendExpression();
                open = false;
            }
            if (token == T_RIGHT_PARENTHESIS) elements = 0;
            if (token == T_VALUE && last == T_NAME) input.setConfiguration();
        }
    }
    YYSTYPE value{};
};

TEST(MainScanner, ExpressionListsKeepTheirText) {
    struct ListCase {
        const char* list;
        uint32_t count;
        const char* text;
    };
    const ListCase cases[] = {
        {"(a, b)", 2, "a, b"},
        {"(CAST(x AS INTEGER), y)", 2, "CAST(x AS INTEGER), y"},
        {"(a, (b, c))", 2, "a,(b, c)"},
        {"( )", 1, ""},
        {"(Lower(col))", 1, "Lower(col)"},
        {"(f(g(h)), x)", 2, "f(g(h)), x"},
        {"   (a\tb,c)", 2, "a\tb,c"},
    };
    for (const ListCase& c : cases) {
        Lists lists(std::string("ATTRIBUTES ") + c.list);
        EXPECT_EQ(lists.input.ivAttributeCount, c.count) << c.list;
        EXPECT_EQ(lists.input.ivAttributes, c.text) << c.list;
        EXPECT_EQ(lists.input.ivParenthesisDepth, -1) << c.list;
        EXPECT_EQ(lists.input.ivExpression, "") << c.list;
    }
    // Each keyword fills its own list; INDEX is a plain keyword after the
    // index name.
    Lists all(
        "CREATE INDEX i FOR TEXT ON t (c) ATTRIBUTES (a1, a2) CACHE TABLE (c1) INITIAL SEARCH RESULT ORDER "
        "(o1) "
        "KEY COLUMNS FOR INDEX ON VIEW (k1, k2, k3)");
    EXPECT_EQ(all.input.ivAttributes, "a1, a2");
    EXPECT_EQ(all.input.ivCacheTableCount, 1u);
    EXPECT_EQ(all.input.ivCacheTable, "c1");
    EXPECT_EQ(all.input.ivResultOrderCount, 1u);
    EXPECT_EQ(all.input.ivResultOrder, "o1");
    EXPECT_EQ(all.input.ivKeyColumnCount, 3u);
    EXPECT_EQ(all.input.ivKeyColumns, "k1, k2, k3");
    EXPECT_EQ(all.input.ivExpressionList, &all.input.ivKeyColumns);  // stays current after the list
    // The token stream of a nested list.
    EXPECT_EQ(scan("ATTRIBUTES (a, (b, c))"),
              (Tokens{"ATTRIBUTES@ExpressionList", "LP", "FRAG", "COMMA", "FRAG", "FRAG@NestedExpression",
                      "FRAG", "FRAG@ExpressionList", "RP@Initial"}));
    EXPECT_EQ(scan("ATTRIBUTES ()"), (Tokens{"ATTRIBUTES@ExpressionList", "LP", "RP@Initial"}));
}

TEST(MainScanner, ConfigurationPairsAreStoredInUpperCase) {
    EXPECT_EQ(scan("INDEX CONFIGURATION (A 1, B X)"),
              (Tokens{"INDEX_CONFIGURATION@ConfigurationPairs", "LP", "NAME", "VALUE", "COMMA", "NAME",
                      "VALUE", "RP@Initial"}));
    EXPECT_EQ(scan("INDEX CONFIGURATION (A)"),
              (Tokens{"INDEX_CONFIGURATION@ConfigurationPairs", "LP", "VALUE", "RP@Initial"}));
    // A value followed by a tab is a name; a character ends the pairs.
    EXPECT_EQ(scan("INDEX CONFIGURATION (a 1\t)"),
              (Tokens{"INDEX_CONFIGURATION@ConfigurationPairs", "LP", "NAME", "NAME", "RP@Initial"}));
    EXPECT_EQ(scan("INDEX CONFIGURATION (a \"x\" b"), (Tokens{"INDEX_CONFIGURATION@ConfigurationPairs", "LP",
                                                              "NAME", "'\"'@Initial", "NAME:x", "NAME:b"}));

    using Map = std::map<std::string, std::string>;
    const std::pair<const char*, Map> cases[] = {
        {"(a 1, b x)", {{"A", "1"}, {"B", "X"}}},
        {"(a 1, a 2)", {{"A", "2"}}},
        {"(UpdateDelay _x#  ,  b@1 $9 )", {{"B@1", "$9"}, {"UPDATEDELAY", "_X#"}}},
    };
    for (const auto& [pairs, expected] : cases) {
        Lists lists(std::string("INDEX CONFIGURATION ") + pairs);
        EXPECT_EQ(lists.input.ivConfiguration, expected) << pairs;
    }
}

// A text longer than one read: 8192 bytes a read, and never more than the
// free room of the 16384-byte buffer, whichever token the boundaries cut.
TEST(MainScanner, ATextInPiecesGivesTheTokensOfItsParts) {
    const std::string part =
        "ATTRIBUTES (a, f(b, c)) DIRECTORY \"/x y\" TO db TABLES IN ts TEXT ON s.t (c) "
        "CAPTURE TABLE s.t CONTROL TABLE SCHEMA sch INDEX CONFIGURATION (k 1, l m) "
        "D(*) H(1,2) 12.5 word \"Quoted Name\" PCTFREE 10 ";
    const Tokens once = scan(part);
    ASSERT_EQ(once.size(), 55u);
    for (size_t shift = 0; shift < part.size(); shift += 7) {
        std::string text(shift, ' ');
        Tokens expected;
        while (text.size() < 20000) {
            text += part;
            expected.insert(expected.end(), once.begin(), once.end());
        }
        EXPECT_EQ(scan(text), expected) << shift;
    }
}

TEST(MainScanner, ReadsInPiecesThatFitTheBuffer) {
    // The path fills the buffer's 16384 bytes up to its last one.
    TvxCommandInput input(0, "DIRECTORY " + std::string(16374, 'p') + " " + std::string(50, 'x'));
    YYSTYPE value{};
    ASSERT_EQ(yylex(&value, &input), T_DIRECTORY);
    EXPECT_EQ(input.ivReadPosition, 8192u);
    ASSERT_EQ(yylex(&value, &input), T_STRING);
    EXPECT_EQ(value.length, 16374u);
    // 8182 bytes of the path were pending at the first refill (room for
    // 8201), 16374 at the second (room for 9).
    EXPECT_EQ(input.ivReadPosition, 8192u + 8192u + 9u);
    EXPECT_EQ(scan(input), Tokens{"NAME:" + std::string(50, 'x')});
}

TEST(MainScanner, TokenCopiesOutliveTheBuffer) {
    std::string text = "DIRECTORY \"/first path\" ";
    for (int i = 0; i < 4000; ++i) text += "name" + std::to_string(i) + " ";
    TvxCommandInput input(0, text);
    YYSTYPE first{};
    ASSERT_EQ(yylex(&first, &input), T_DIRECTORY);
    ASSERT_EQ(yylex(&first, &input), T_STRING);
    YYSTYPE value{};
    int count = 0;
    while (yylex(&value, &input) != 0) ++count;
    EXPECT_EQ(count, 4000);
    EXPECT_EQ(std::string(first.text, first.length), "/first path");
    EXPECT_EQ(std::string(value.text, value.length), "name3999");
    endScan();
}

TEST(MainScanner, AFreshScanForEveryParse) {
    // Abandoned in a list, with the rest buffered: the next command input,
    // at the same address or another, starts in Initial at the start of a
    // line.
    std::optional<TvxCommandInput> input;
    input.emplace(0, "ATTRIBUTES (a, (b");
    EXPECT_EQ(scan(*input, 5), (Tokens{"ATTRIBUTES@ExpressionList", "LP", "FRAG", "COMMA", "FRAG"}));
    input.emplace(0, "HELP x");
    EXPECT_EQ(scan(*input), (Tokens{"HELP@HelpKey", "HELP@HelpTail"}));

    TvxCommandInput first(0, "USING x INDEX i");
    EXPECT_EQ(scan(first, 1), Tokens{"USING@UsingValue"});
    TvxCommandInput second(0, "DROP");
    EXPECT_EQ(scan(second), Tokens{"DROP@Initial"});  // out of UsingValue

    // The same input read from its start again, or started by the grammar.
    TvxCommandInput again(0, "DROP INDEX a.b FOR TEXT");
    EXPECT_EQ(scan(again, 3), (Tokens{"DROP", "INDEX@IndexName", "NAME:a"}));
    again.reset();
    EXPECT_EQ(scan(again),
              (Tokens{"DROP@Initial", "INDEX@IndexName", "NAME:a", "DOT", "NAME:b@Initial", "FOR", "TEXT"}));
    TvxCommandInput restarted(0, "? drop");
    EXPECT_EQ(scan(restarted, 1), Tokens{"HELP@HelpKey"});
    startScan(&restarted);
    restarted.ivReadPosition = 0;
    EXPECT_EQ(scan(restarted), (Tokens{"HELP@HelpKey", "DROP@HelpTail"}));

    // After the end, the same input gives the end again.
    YYSTYPE value{};
    EXPECT_EQ(yylex(&value, &restarted), 0);
    EXPECT_EQ(yylex(&value, nullptr), 0);
    EXPECT_EQ(currentToken(), "");
}

TEST(MainScanner, TheCurrentTokenIsTheNearText) {
    TvxCommandInput input(0, "DROP INDEX \"Ab\" FOR TEXT ON ts");
    YYSTYPE value{};
    for (const char* expected : {"DROP", "INDEX", "\"Ab\"", "FOR", "TEXT", " ON ", "ts"}) {
        ASSERT_NE(yylex(&value, &input), 0);
        EXPECT_EQ(currentToken(), expected);
    }
    EXPECT_EQ(yylex(&value, &input), 0);
    EXPECT_EQ(currentToken(), "");
}

TEST(MainScanner, FailuresEndTheScanNotTheProcess) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    struct Failure {
        std::string text;
        size_t sizeLimit;
        size_t countLimit;
        const char* outcome;
        std::vector<std::string> texts;  // inserts, then trace texts
        size_t tokens;
    };
    // A token that fills the buffer is the length error with its first 64
    // bytes (whole characters of the locale, a byte that is none standing
    // for itself), none of a password's or of what follows one.
    const std::string overflow = "scanner input buffer overflow: token too long";
    const std::string memory = "scanner out of memory";
    const std::string n64 = std::string(64, 'n') + "...";
    const Failure failures[] = {
        {"DROP INDEX " + std::string(20000, 'n') + " FOR TEXT",
         SIZE_MAX,
         SIZE_MAX,
         "152/1",
         {n64, overflow},
         2},
        {"HELP x" + std::string(20000, 'n'), SIZE_MAX, SIZE_MAX, "152/1", {n64, overflow}, 2},
        {"  " + std::string(16383, ' ') + "x",
         SIZE_MAX,
         SIZE_MAX,
         "152/1",
         {std::string(64, ' ') + "...", overflow},
         0},
        {"DROP INDEX a" + std::string(20000, '\xe9'),
         SIZE_MAX,
         SIZE_MAX,
         "152/1",
         {"a" + std::string(63, '\xe9') + "...", overflow},
         2},
        {"CONNECT TO d USER u USING " + std::string(20000, 'p'), SIZE_MAX, SIZE_MAX, "152/1", {overflow}, 6},
        {"CONNECT TO d USER u USING p " + std::string(20000, 'q'),
         SIZE_MAX,
         SIZE_MAX,
         "152/1",
         {overflow},
         7},
        // No buffer; the copy of "i" after the buffer's four blocks.
        {"DROP INDEX i", 0, SIZE_MAX, "105/1", {memory}, 0},
        {"DROP INDEX i", SIZE_MAX, 4, "105/1", {memory}, 2},
    };
    for (const Failure& f : failures) {
        TvxCommandInput input(0, f.text);
        size_t count = 0;
        {
            scantest::LimitedAllocator allocator(f.sizeLimit, f.countLimit);
            count = scan(input).size();
        }
        const std::string what = f.text.substr(0, 30);
        EXPECT_EQ(count, f.tokens) << what;
        EXPECT_EQ(cmdintest::outcome(input.ivError), f.outcome) << what;
        EXPECT_EQ(cmdintest::allTexts(input.ivError), f.texts) << what;
        // The syntax error the grammar then reports leaves the failure.
        input.setSyntaxError(currentToken());
        EXPECT_EQ(cmdintest::outcome(input.ivError), f.outcome) << what;
    }
    // In a multibyte locale a cut never splits a character.
    {
        cmdintest::ThreadLocale utf8("C.UTF-8");
        ASSERT_TRUE(utf8.loaded());
        const std::string e = "\xc3\xa9";
        TvxCommandInput input(
            0, "DROP INDEX a" + [&] {
                std::string many;
                for (int i = 0; i < 10000; ++i) many += e;
                return many;
            }());
        scan(input);
        std::string shown = "a";
        for (int i = 0; i < 31; ++i) shown += e;
        EXPECT_EQ(cmdintest::inserts(input.ivError), std::vector<std::string>{shown + "..."});
    }
    EXPECT_EQ(scan("DROP INDEX i"), (Tokens{"DROP", "INDEX@IndexName", "NAME:i"}));
    // Nothing is written, the skipped quote and HelpTail's line feed
    // included.
    EXPECT_EQ(scan("a \" b"), (Tokens{"NAME:a", "NAME:b"}));
    EXPECT_EQ(scan("HELP DROP\n\n"), (Tokens{"HELP@HelpKey", "DROP@HelpTail"}));
    fflush(stdout);
    fflush(stderr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A password marks the parsed command for the rest of the scan: a syntax
// error there or later names no piece of it.
TEST(MainScanner, NoSyntaxErrorShowsAPassword) {
    struct PasswordCase {
        const char* text;
        size_t tokens;  // read when the error is found
        const char* insert;
    };
    const PasswordCase cases[] = {
        {"CONNECT TO d USER u USING my pass", 7, "********"},
        {"CONNECT TO d USER u USING my pass", 8, "********"},
        {"CONNECT TO d USER u USING \"my pass\" x", 8, "********"},
        {"CONNECT TO d USER u USING my pass", 6, "USING"},
        {"UPDATE INDEX i FOR TEXT USING UPDATE MINIMUM x", 8, "x"},
        {"CREATE INDEX i FOR TEXT ON t (c) FORMAT f DOCUMENTMODEL m IN p USING CCSID 5 x", 20, "x"},
    };
    for (const PasswordCase& c : cases) {
        TvxCommandInput input(0, c.text);
        ASSERT_EQ(scan(input, c.tokens).size(), c.tokens) << c.text;
        input.setSyntaxError(currentToken());
        EXPECT_EQ(cmdintest::inserts(input.ivError), std::vector<std::string>{c.insert})
            << c.text << c.tokens;
        for (const std::string& text : cmdintest::allTexts(input.ivError)) {
            EXPECT_EQ(text.find("my"), std::string::npos) << text;
            EXPECT_EQ(text.find("pass"), std::string::npos) << text;
        }
    }
}

// The quotes are dropped as the older scanner's helpers drop them.
TEST(MainScanner, TheValueHelpersReturnTheirTokens) {
    uint64_t length = 0;
    char* text = nullptr;
    const char quoted[] = "\"a b\"";
    EXPECT_EQ(_yyQuotedName(5, quoted, &length, &text), T_QUOTED_NAME);
    EXPECT_EQ(std::string(text, length), "a b");
    EXPECT_EQ(_yyString(5, quoted, &length, &text), T_STRING);
    EXPECT_EQ(std::string(text, length), "a b");
}

// The buffer functions work as flex's do; a parse's fresh start deletes
// the buffer they made current.
TEST(MainScanner, TheBufferFunctionsDoNotDisturbAParse) {
    endScan();  // they replace the current buffer without deleting it
    yy_buffer_state* buffer = yy_scan_string("DROP INDEX x");
    ASSERT_NE(buffer, nullptr);
    yy_flush_buffer(buffer);
    yy_delete_buffer(buffer);
    yy_switch_to_buffer(yy_create_buffer(nullptr, 64));
    YYSTYPE value{};
    EXPECT_EQ(yylex(&value, nullptr), 0);
    EXPECT_EQ(scan("STOP FORCE"), (Tokens{"STOP", "FORCE"}));
}

}  // namespace
