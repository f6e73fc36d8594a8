// The connection clause pass, linked from the library's folder objects (so
// that the scanners' allocator can be replaced): the scanner's tokens and
// its clause position; tables of texts with the result, the text left, the
// read position, the database name and the error; the mended rules, also
// after a whole parse by the main and the older grammar; failures; nothing
// printed; the debug trace; the exported helpers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lib/admin/xxpass/xxlex.h"
#include "lib/admin/xxpass/xxparse.h"
#include "tests/lib/admin/cmdinput/cmdin_test_util.h"
#include "tests/lib/admin/parse_test_util.h"
#include "tests/lib/admin/scan_test_util.h"
#include "tvxcmdin.h"

namespace {

using scantest::Tokens;

// A token as "NAME:text", "CONNECT_TO", "USER", "USING" or the character.
std::string describe(int token, const tvxxx::YYSTYPE& value) {
    switch (token) {
        case tvxxx::T_CONNECT_TO:
            return "CONNECT_TO";
        case tvxxx::T_NAME:
            return "NAME:" + std::string(value.text, value.length);
        case tvxxx::T_QUOTED_NAME:
            return "QUOTED:" + std::string(value.text, value.length);
        case tvxxx::T_USER_VALUE:
            return "USER";
        case tvxxx::T_USING_VALUE:
            return "USING";
        default:
            return std::string(1, static_cast<char>(token));
    }
}

Tokens scan(TvxCommandInput& input) {
    Tokens out;
    tvxxx::YYSTYPE value{};
    for (int token; (token = xxlex(&value, &input)) != 0;) out.push_back(describe(token, value));
    return out;
}

TEST(ClauseScanner, Tokens) {
    scantest::checkTokens(
        {
            {"DROP INDEX i FOR TEXT", {}},
            {"x CONNECT TO db", {"CONNECT_TO", "NAME:db"}},
            {"x connect\t\nto \"MyDb\"", {"CONNECT_TO", "QUOTED:MyDb"}},
            // CONNECT TO begins where a token begins.
            {"xCONNECT TO db", {}},
            {"a.CONNECT TO db", {"CONNECT_TO", "NAME:db"}},
            {"CONNECT TO db USER joe USING pw", {"CONNECT_TO", "NAME:db", "USER", "USING"}},
            {"CONNECT TO db USER joe USING", {"CONNECT_TO", "NAME:db", "USER", "USING"}},
            {"CONNECT TO db USER joe USING pw more", {"CONNECT_TO", "NAME:db", "USER", "USING", "m"}},
            {"CONNECT TO db x", {"CONNECT_TO", "NAME:db", "x"}},
            // After a separator in the name's place, or a character after the
            // name, the clause is over: the scan is before a clause again.
            {"CONNECT TO (db", {"CONNECT_TO", "(", "d"}},
            // An empty quoted name is no name; a double quote after the
            // name is skipped, as the grammars skip one that opens nothing.
            {"CONNECT TO \"\" USER", {"CONNECT_TO", "\"", "U"}},
            // A quoted run before the clause is skipped whole.
            {"DIRECTORY \"c:/x CONNECT TO y\" CONNECT TO db", {"CONNECT_TO", "NAME:db"}},
            {"x\"y CONNECT TO \"z\" CONNECT TO db", {"CONNECT_TO", "NAME:db"}},
            {"\" CONNECT TO db", {"CONNECT_TO", "NAME:db"}},
        },
        scan);
}

// Everything up to the end of the database name counts; the rest does not.
TEST(ClauseScanner, TheClausePositionEndsAtTheDatabaseName) {
    const std::string head = "UPDATE INDEX i\tFOR\nTEXT  CONNECT \t TO  \"MyDb\"";
    for (const std::string& tail : {std::string(""), std::string("   USER joe USING pw  ")}) {
        TvxCommandInput input(0, head + tail);
        scan(input);
        EXPECT_EQ(input.ivUserClauseOffset, head.size()) << tail;
    }
    // What follows the clause, or a character after the name, is an error
    // for the grammar; the scanner counts where the clause rules count
    // (runs and separators before and after a clause).
    const std::pair<std::string, size_t> counted[] = {{" x y", 2}, {" USER joe USING pw x,y", 3}};
    for (const auto& [tail, more] : counted) {
        TvxCommandInput input(0, head + tail);
        scan(input);
        EXPECT_EQ(input.ivUserClauseOffset, head.size() + more) << tail;
    }
    TvxCommandInput none(0, "DROP INDEX i FOR TEXT");
    scan(none);
    EXPECT_EQ(none.ivUserClauseOffset, none.ivCommandString.size());
}

struct PassCase {
    std::string text;
    int result;
    std::string left;  // the command text after the pass
    std::string database;
    std::string error;  // "code/reason insert", "" for none
};

std::string error(const TvxCommandInput& input) {
    std::string out = cmdintest::outcome(input.ivError);
    for (const std::string& insert : cmdintest::inserts(input.ivError)) out += " " + insert;
    return out;
}

// Each text, passed from a parsed command of its own (read position 0),
// gives its result, the text left, the database name and the error; the
// read position ends at the end of the text left.
void check(const std::vector<PassCase>& cases) {
    for (const PassCase& c : cases) {
        TvxCommandInput input(0, c.text);
        EXPECT_EQ(xxparse(&input), c.result) << c.text;
        EXPECT_EQ(input.ivCommandString, c.left) << c.text;
        EXPECT_EQ(input.ivReadPosition, c.left.size()) << c.text;
        EXPECT_EQ(input.ivDatabaseName, c.database) << c.text;
        EXPECT_EQ(error(input), c.error) << c.text;
    }
}

const std::string update = "UPDATE INDEX idx FOR TEXT ";

TEST(ClausePass, TheCutAndItsEdges) {
    const std::string cut = update + "CONNECT TO mydb";
    check({
        {cut + " USER joe USING pw", 0, cut, "MYDB", ""},
        {cut + "     USER joe USING pw", 0, cut, "MYDB", ""},
        {update + "CONNECT TO \"MyDb\" USER joe USING pw", 0, update + "CONNECT TO \"MyDb\"", "MyDb", ""},
        {cut + " USER joe USING \"my secret pw\"", 0, cut, "MYDB", ""},
        {cut + " USER joe USING", 0, cut, "MYDB", ""},
        {cut + " USER joe USING   ", 0, cut, "MYDB", ""},
        {cut + " USER joe USING pw  \t\n", 0, cut, "MYDB", ""},
        // A word after the password: the text is cut already, the error names
        // no piece of it.
        {cut + " USER joe USING pw extra", 1, cut, "MYDB", "151/88 ********"},
        {update.substr(0, update.size() - 1), 0, update.substr(0, update.size() - 1), "", ""},
        {"UPDATE\tINDEX\nidx\n\tFOR TEXT\n CONNECT TO mydb USER joe USING pw", 0,
         "UPDATE\tINDEX\nidx\n\tFOR TEXT\n CONNECT TO mydb", "MYDB", ""},
        {update + "CONNECT \t TO mydb USER joe USING pw", 0, update + "CONNECT \t TO mydb", "MYDB", ""},
        {update + "connect to mydb user joe using pw", 0, update + "connect to mydb", "MYDB", ""},
        // Without the user part nothing is cut.
        {cut, 0, cut, "MYDB", ""},
        {update + "CONNECT TO", 0, update + "CONNECT TO", "", ""},
        // A separator where the name belongs, USER without blanks, no USING.
        {update + "CONNECT TO (x", 1, update + "CONNECT TO (x", "", "151/88 ("},
        {cut + " USERjoe USING pw", 1, cut + " USERjoe USING pw", "MYDB", "151/88 U"},
        {cut + " USER joe", 1, cut + " USER joe", "MYDB", "150/99"},
        {cut + " USER joe PASSWORD pw", 1, cut + " USER joe PASSWORD pw", "MYDB", "151/88 ********"},
        {cut + " CONNECT TO other", 1, cut + " CONNECT TO other", "MYDB", "151/88 C"},
        {update + "CONNECT TO " + std::string(129, 'd'), 1, update + "CONNECT TO " + std::string(129, 'd'),
         std::string(129, 'D'), "152/44 " + std::string(129, 'd')},
    });
}

// The mended rules: the password as the main scanner reads it, and a quoted
// run before the clause skipped whole.
TEST(ClausePass, MendedRules) {
    const std::string cut = update + "CONNECT TO mydb";
    check({
        {cut + " USER joe USING \"p(a,s)s w\"", 0, cut, "MYDB", ""},
        {cut + " USER joe USING p(a,s)s", 0, cut, "MYDB", ""},
        {cut + " USER joe USING\tpw", 0, cut, "MYDB", ""},
        {cut + " USER joe USING\"pw\"", 0, cut, "MYDB", ""},
        // White space of any kind after USER.
        {cut + " USER\tjoe USING pw", 0, cut, "MYDB", ""},
        {cut + " USER joe USING \"pw", 1, cut, "MYDB", "151/88 ********"},
        {"CREATE INDEX i FOR TEXT ON t (c) INDEX DIRECTORY \"c:/x CONNECT TO y\" CONNECT TO db USER u USING "
         "pw",
         0, "CREATE INDEX i FOR TEXT ON t (c) INDEX DIRECTORY \"c:/x CONNECT TO y\" CONNECT TO db", "DB", ""},
    });
}

// The driver's order: a grammar accepts the text, the pass cuts it; the user
// and password the grammar stored stay.
TEST(ClausePass, AfterEitherGrammar) {
    struct Run {
        int (*parse)(void*);
        std::string command;
    };
    const std::string password = "\"p(a, s) w,d\"";
    for (const Run& run :
         {Run{yyparse, "DROP INDEX i FOR TEXT"}, Run{ccparse, "CLEAR INDEX EVENTS i FOR TEXT"},
          Run{yyparse, "CREATE INDEX i FOR TEXT ON t (c) INDEX DIRECTORY \"c:/x CONNECT TO y\""},
          Run{ccparse, "CREATE INDEX i ON t (c) FOR TEXT INDEX DIRECTORY \"c:/x CONNECT TO y\""}}) {
        TvxCommandInput input(0, run.command + " CONNECT TO mydb USER joe USING " + password);
        ASSERT_EQ(run.parse(&input), 0) << run.command;
        input.ivReadPosition = 0;
        EXPECT_EQ(xxparse(&input), 0) << run.command;
        EXPECT_EQ(input.ivCommandString, run.command + " CONNECT TO mydb");
        EXPECT_EQ(input.ivDatabaseName, "MYDB");
        EXPECT_EQ(input.ivUserIdentifier, "JOE");
        EXPECT_EQ(input.ivPassword, "p(a, s) w,d");
    }
}

// Texts that a grammar accepts with a password, found by fuzzing the command
// input (xxpass_fuzz_test.cpp), passed as the parse driver passes them: the
// pass reads the clause where the grammar read it and cuts it off whole,
// or, where it cannot tell, refuses the command without showing any of it.
TEST(ClausePass, TheClauseAsTheGrammarsReadIt) {
    struct Case {
        std::string text;
        int result;
        std::string left;
        std::string database;
    };
    const std::string drop = "DROP INDEX S.IX FOR TEXT ";
    const std::string create = "CREATE INDEX I FOR TEXT ON T (C) ";
    const Case cases[] = {
        // A double quote that opens nothing, between or after the words.
        {drop + "connect\"to TVXDB user bob using secret", 0, drop + "connect\"to TVXDB", "TVXDB"},
        {drop + "CONNECT \"\"TO mydb USER bob USING pw", 0, drop + "CONNECT \"\"TO mydb", "MYDB"},
        {drop + "CONNECT TO mydb \"USER bob USING pw", 0, drop + "CONNECT TO mydb", "MYDB"},
        {drop + "CONNECT TO mydb USER bob \"USING pw", 0, drop + "CONNECT TO mydb", "MYDB"},
        {drop + "CONNECT TO mydb USER bob USING (pw\"", 0, drop + "CONNECT TO mydb", "MYDB"},
        // A quoted name with blanks, a quoted name and the next word unspaced.
        {drop + "CONNECT TO \"My Db\" USER \"b o\" USING pw", 0, drop + "CONNECT TO \"My Db\"", "My Db"},
        {drop + "CONNECT TO \"MyDb\"USER bob USING pw", 0, drop + "CONNECT TO \"MyDb\"", "MyDb"},
        // A password right after USING.
        {drop + "CONNECT TO mydb USER bob USING(pw,w)", 0, drop + "CONNECT TO mydb", "MYDB"},
        // An expression list, whose quotes are no quotes, holding CONNECT TO.
        {create + "ATTRIBUTES (\"x) CONNECT TO db USER u USING \"pw\"", 0,
         create + "ATTRIBUTES (\"x) CONNECT TO db", "DB"},
        {create + "ATTRIBUTES (a CONNECT TO b, f(c)) CONNECT TO db USER u USING pw", 0,
         create + "ATTRIBUTES (a CONNECT TO b, f(c)) CONNECT TO db", "DB"},
        // The older syntax reads i" as an index name, the pass a quoted run:
        // refused, the text kept out of the error.
        {"CLEAR INDEX EVENTS i\" FOR TEXT CONNECT TO \"MyDb\" USER U USING \"(pw\"", 1, "", "MyDb"},
    };
    for (const Case& c : cases) {
        TvxCommandInput input(0, c.text);
        if (yyparse(&input) != 0) {
            input.reset();
            ASSERT_EQ(ccparse(&input), 0) << c.text;
        }
        ASSERT_FALSE(input.ivUserIdentifier.empty()) << c.text;
        input.ivReadPosition = 0;
        EXPECT_EQ(xxparse(&input), c.result) << c.text;
        EXPECT_EQ(input.ivDatabaseName, c.database) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(input.ivCommandString, c.left) << c.text;
            EXPECT_EQ(error(input), "") << c.text;
        } else {
            EXPECT_EQ(error(input), "150/99") << c.text;
        }
    }
}

// A token longer than the buffer makes it grow; a text longer than one read
// is cut all the same.
TEST(ClausePass, LongTexts) {
    const std::string head = update + "INDEX DIRECTORY /" + std::string(40000, 'p') + " CONNECT TO mydb";
    check({{head + " USER joe USING pw", 0, head, "MYDB", ""}});
    const std::string spaced = std::string(20000, ' ') + update + "CONNECT TO mydb";
    check({{spaced + " USER joe USING \"" + std::string(100, 'w') + "\"", 0, spaced, "MYDB", ""}});
}

// A pass after a failed one, and a second pass over the same input, each
// scan their own text from the start.
TEST(ClausePass, EveryPassStartsAfresh) {
    TvxCommandInput failed(0, std::string(10000, ' ') + update + "CONNECT TO (mydb USER joe USING pw");
    EXPECT_EQ(xxparse(&failed), 1);
    const std::string cut = update + "CONNECT TO mydb";
    TvxCommandInput next(0, cut + " USER joe USING pw");
    EXPECT_EQ(xxparse(&next), 0);
    EXPECT_EQ(next.ivCommandString, cut);
    next.ivReadPosition = 0;
    EXPECT_EQ(xxparse(&next), 0);
    EXPECT_EQ(next.ivCommandString, cut);
    EXPECT_EQ(next.ivUserClauseOffset, cut.size());
    EXPECT_EQ(xxparse(nullptr), 1);
}

// Memory that runs out ends the pass with 105, reason 1, whatever failed:
// the first buffer, its growth, a name's copy.
TEST(ClausePass, MemoryThatRunsOutIs105) {
    const std::string text = update + "CONNECT TO mydb USER joe USING secret";
    const std::string grown = update + "INDEX DIRECTORY /" + std::string(40000, 'p') + " CONNECT TO mydb";
    struct Limit {
        size_t size;
        size_t count;
        std::string text;
    };
    for (const Limit& limit :
         {Limit{0, SIZE_MAX, text}, Limit{30000, SIZE_MAX, grown}, Limit{SIZE_MAX, 3, text}}) {
        scantest::LimitedAllocator allocator(limit.size, limit.count);
        TvxCommandInput input(0, limit.text);
        EXPECT_EQ(xxparse(&input), 1) << limit.size << " " << limit.count;
        EXPECT_EQ(cmdintest::outcome(input.ivError), "105/1") << limit.size << " " << limit.count;
        const std::vector<std::string> texts = cmdintest::allTexts(input.ivError);
        EXPECT_EQ(texts, std::vector<std::string>{"scanner out of memory"});
    }
    TvxCommandInput after(0, text);
    EXPECT_EQ(xxparse(&after), 0);
}

// Nothing reaches standard output or standard error, whatever the text.
TEST(ClausePass, NothingIsPrinted) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (const std::string& text :
         {update + "CONNECT TO mydb USER joe USING pw", update + "CONNECT TO (x", std::string("\n\t\"\x01"),
          update + "CONNECT TO mydb USER joe USING pw x", "/" + std::string(40000, 'p')}) {
        TvxCommandInput input(0, text);
        xxparse(&input);
    }
    {
        scantest::LimitedAllocator allocator(0);
        TvxCommandInput input(0, update);
        xxparse(&input);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ClausePass, TheDebugTraceGoesToStandardError) {
    parsetest::expectDebugTrace(xxdebug, xxparse, update + "CONNECT TO mydb USER joe USING s3cr3t",
                                "T_USING_VALUE", "s3cr3t", update + "CONNECT TO quiet");
}

TEST(ClausePass, TheExportedHelpers) {
    _xxerror("syntax error", nullptr);  // nothing to record in
    TvxCommandInput input(0, "");
    _xxerror("memory exhausted", &input);
    EXPECT_EQ(cmdintest::outcome(input.ivError), "150/99");

    uint64_t length = 0;
    char* text = nullptr;
    const char quoted[] = "\"MyDb\"";
    EXPECT_EQ(_xxQuotedName(6, quoted, &length, &text), 261);
    EXPECT_EQ(std::string(text, length), "MyDb");
    EXPECT_EQ(_xxQuotedName(1, quoted, &length, &text), 261);
    EXPECT_EQ(std::string(text, length), "\"");
    EXPECT_EQ(_xxQuotedName(6, quoted, nullptr, &text), 261);
}

}  // namespace
