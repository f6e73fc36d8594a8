// The main command grammar, through libTVXADMCI.so: tables of command texts
// with their result and every field of the parsed command that differs
// from a new one (the error included), per command and per clause; a full
// CREATE INDEX; passwords in errors and in the host trace; the parser's
// limits, its debug trace and its own names.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lib/admin/yyparse/yyparse.h"
#include "tests/host/host_test_util.h"
#include "tests/lib/admin/cmdinput/cmdin_test_util.h"
#include "tests/lib/admin/parse_test_util.h"
#include "tvxcmdin.h"
#include "tvxyytok.h"

// A scanner of this program's own under the library's exported name: the
// library's parser must not take it.
extern "C" int yylex(tvxyy::YYSTYPE* value, void* input) { return tvxyy::T_HELP; }

namespace {

using parsetest::Fields;
using parsetest::fields;
using parsetest::list;
using parsetest::plus;

// Ties the shared table runner to this grammar's parser, so a row below holds just the command
// text, the expected return value and the fields expected to differ from a new command. A field
// set to its starting value therefore does not belong in a row, while one that a failed parse
// leaves behind does.
void check(const std::vector<parsetest::Case>& cases) { parsetest::check(yyparse, cases); }

// Unquoted names are folded to upper case (s.i gives S and I) and quoted ones keep their case and
// blanks. Keywords can serve as names where the grammar expects one: in DROP INDEX FOR FOR TEXT
// the first FOR is the index.
TEST(MainGrammar, Commands) {
    // Failing rows pin down how far the parse got. A text that ends too early gives 150/99, and a
    // word that does not fit gives 151/88 with that word. The identifier is set once the command
    // is complete: CONTROL STATUS CONNECT TO D has id and key, whereas CONTROL SHOW CACHE STATUS
    // FOR DATABASE D, which still lacks its index, has just the database. The 129-character index
    // name is stored even though its setter refuses it.
    check({
        {"START", 0, {{"id", "21"}}},
        {"STOP", 0, {{"id", "22"}}},
        {"stop force", 0, {{"id", "22"}, {"force", "1"}}},
        // START, STOP and CONTROL take no connection clause.
        {"START CONNECT TO X", 1, {{"id", "21"}, {"error", "151/88 CONNECT"}}},
        {"ENABLE DATABASE FOR TEXT", 0, {{"id", "1"}}},
        {"ENABLE DATABASE FOR TEXT AUTOGRANT", 0, {{"id", "1"}, {"autogrant", "1"}}},
        {"DISABLE DATABASE FOR TEXT FORCE", 0, {{"id", "2"}, {"force", "1"}}},
        {"DROP INDEX s.i FOR TEXT", 0, {{"id", "8"}, {"indexSchema", "S"}, {"index", "I"}}},
        {"DROP INDEX \"My Schema\".\"MixedCase\" FOR TEXT",
         0,
         {{"id", "8"}, {"indexSchema", "My Schema"}, {"index", "MixedCase"}}},
        {"DROP INDEX FOR FOR TEXT", 0, {{"id", "8"}, {"index", "FOR"}}},
        {"UPDATE INDEX I FOR TEXT", 0, {{"id", "9"}, {"index", "I"}}},
        {"UPDATE INDEX I FOR TEXT USING UPDATE MINIMUM",
         0,
         {{"id", "9"}, {"index", "I"}, {"usingMinimum", "1"}}},
        {"UPDATE INDEX I FOR TEXT REORGANIZE COMMITCOUNT 10",
         0,
         {{"id", "9"}, {"index", "I"}, {"reorganize", "1"}, {"commit", "10"}}},
        {"CLEAR EVENTS FOR INDEX I FOR TEXT", 0, {{"id", "12"}, {"index", "I"}}},
        {"CLEAR EVENTS FOR INDEX I FOR TEXT COMMITCOUNT 500",
         0,
         {{"id", "12"}, {"index", "I"}, {"commit", "500"}}},
        {"RESET PENDING FOR TABLE T FOR TEXT", 0, {{"id", "13"}, {"table", "T"}}},
        {"reset pending for table s.t for text", 0, {{"id", "13"}, {"tableSchema", "S"}, {"table", "T"}}},
        {"ACTIVATE CACHE FOR INDEX I FOR TEXT RECREATE",
         0,
         {{"id", "17"}, {"index", "I"}, {"recreate", "1"}}},
        {"DEACTIVATE CACHE FOR INDEX I FOR TEXT", 0, {{"id", "18"}, {"index", "I"}}},
        {"CONTROL LIST ALL LOCKS FOR DATABASE D1 INDEX I1",
         0,
         {{"id", "23"}, {"key", "52"}, {"database", "D1"}, {"index", "I1"}}},
        {"CONTROL CLEAR ALL LOCKS FOR DATABASE d", 0, {{"id", "23"}, {"key", "51"}, {"database", "D"}}},
        {"CONTROL SHOW CACHE STATUS FOR DATABASE D INDEX I",
         0,
         {{"id", "23"}, {"key", "55"}, {"database", "D"}, {"index", "I"}}},
        {"CONTROL STATUS", 0, {{"id", "23"}, {"key", "53"}}},
        {"CONTROL SHOW CACHE STATUS FOR DATABASE D", 1, {{"database", "D"}, {"error", "150/99"}}},
        {"CONTROL STATUS CONNECT TO D", 1, {{"key", "53"}, {"id", "23"}, {"error", "151/88 CONNECT"}}},
        // An index name over 128 characters ends the parse in its setter.
        {"DROP INDEX " + std::string(129, 'A') + " FOR TEXT",
         1,
         {{"index", std::string(129, 'A')}, {"error", "152/44 " + std::string(129, 'A')}}},
        // INDEX and PENDING are plain keywords after the first index name.
        {"ACTIVATE CACHE FOR INDEX I FOR TEXT RECREATE INDEX ON UPDATE",
         1,
         {{"index", "I"}, {"recreate", "1"}, {"id", "17"}, {"error", "151/88 INDEX"}}},
        {"", 1, {{"error", "150/99"}}},
        {"DROP", 1, {{"error", "150/99"}}},
        {"DROP TABLE", 1, {{"error", "151/88 TABLE"}}},
    });
}

// The key of a HELP command is the identifier of the command it explains: HELP DROP gives 8, the
// id that DROP INDEX has in the table above. A text of blanks counts as HELP, unlike the empty
// text, which is an error there.
TEST(MainGrammar, Help) {
    // What follows the topic is ignored, so HELP DROP CONNECT TO D succeeds without a database. A
    // reason number is stored as a number, with or without its prefix, so TVX0123 followed by a
    // blank gives 123. With six digits the parse fails before the identifier is set, which is why
    // that row lists the error alone.
    check({
        {"HELP", 0, {{"id", "30"}}},
        {"   ", 0, {{"id", "30"}}},
        {"?", 0, {{"id", "30"}}},
        {"HELP DROP", 0, {{"id", "30"}, {"key", "8"}}},
        {"? create index x", 0, {{"id", "30"}, {"key", "7"}}},
        {"HELP HELP", 0, {{"id", "30"}, {"key", "30"}}},
        {"HELP control", 0, {{"id", "30"}, {"key", "23"}}},
        {"HELP LEVEL", 0, {{"id", "30"}, {"key", "40"}}},
        {"LEVEL", 0, {{"id", "30"}, {"key", "40"}}},
        {"COPYRIGHT", 0, {{"id", "30"}, {"key", "40"}}},
        {"HELP TVX0123 ", 0, {{"id", "30"}, {"reason", "123"}}},
        {"HELP 150 x", 0, {{"id", "30"}, {"reason", "150"}}},
        {"HELP 123456 ", 1, {{"error", "152/333 123456"}}},
        // Without blanks behind them the digits are no reason number, also
        // at the very end of the text: HELP for HELP.
        {"HELP TVX0123", 0, {{"id", "30"}, {"key", "30"}}},
        {"help 110", 0, {{"id", "30"}, {"key", "30"}}},
        {"HELP TVX0123X", 0, {{"id", "30"}, {"key", "30"}}},
        {"HELP DROP CONNECT TO D", 0, {{"id", "30"}, {"key", "8"}}},
    });
}

// The clause is read after DROP INDEX is complete, so id and index appear even in the rows that
// fail inside the clause. The word after USING is taken as the password whatever it is, including
// a keyword such as UPDATE.
TEST(MainGrammar, ConnectionClause) {
    const std::string drop = "DROP INDEX I FOR TEXT ";
    // Adds the two fields that the command itself sets, leaving each row to list what the
    // connection clause contributes.
    auto dropped = [](const Fields& more) { return plus({{"id", "8"}, {"index", "I"}}, more); };
    check({
        {drop + "CONNECT TO mydb", 0, dropped({{"database", "MYDB"}})},
        {drop + "CONNECT TO \"MyDb\"", 0, dropped({{"database", "MyDb"}})},
        // USER needs USING; USING alone leaves the password empty.
        {drop + "CONNECT TO D USER U", 1, dropped({{"database", "D"}, {"user", "U"}, {"error", "150/99"}})},
        {drop + "CONNECT TO D USER U PASSWORD x", 1,
         dropped({{"database", "D"}, {"user", "U"}, {"error", "151/88 PASSWORD"}})},
        {drop + "CONNECT TO D USER U USING", 0, dropped({{"database", "D"}, {"user", "U"}})},
        {drop + "CONNECT TO D USER joe USING Pw1", 0,
         dropped({{"database", "D"}, {"user", "JOE"}, {"password", "Pw1"}})},
        // The user is upper-cased however written, the password kept.
        {drop + "CONNECT TO D USER \"joe\" USING \"my Pass (1, 2)\"", 0,
         dropped({{"database", "D"}, {"user", "JOE"}, {"password", "my Pass (1, 2)"}})},
        {drop + "CONNECT TO D USER u USING UPDATE", 0,
         dropped({{"database", "D"}, {"user", "U"}, {"password", "UPDATE"}})},
        {drop + "CONNECT D", 1, dropped({{"error", "151/88 D"}})},
    });
}

// A quoted text that no name of its place can be (empty, or holding a
// character such a name cannot hold) is named whole by the syntax error,
// not by its first double quote.
TEST(MainGrammar, AQuotedTextThatIsNoNameIsNamedWhole) {
    // The shared prefix of the same name is declared further down, so this test needs its own.
    const std::string create = "CREATE INDEX I FOR TEXT ON T (C) ";
    // No id here: the rows that use these fields fail inside a clause, before CREATE INDEX is
    // complete. The DROP INDEX row does list its id, because the connection clause comes after a
    // finished command.
    const Fields created = {{"index", "I"}, {"table", "T"}, {"column", "C"}};
    check({
        {"UPDATE INDEX \"\" FOR TEXT", 1, {{"error", "151/88 \"\""}}},
        {"UPDATE INDEX s.\"a.b\" FOR TEXT", 1, {{"indexSchema", "S"}, {"error", "151/88 \"a.b\""}}},
        {"DROP INDEX I FOR TEXT CONNECT TO \"my'db\"",
         1,
         {{"id", "8"}, {"index", "I"}, {"error", "151/88 \"my'db\""}}},
        {"CONTROL LIST ALL LOCKS FOR DATABASE \"a--b\"", 1, {{"error", "151/88 \"a--b\""}}},
        {create + "ADMINISTRATION TABLES IN \"ts'1\"", 1, plus(created, {{"error", "151/88 \"ts'1\""}})},
        {create + "INDEX DIRECTORY \"a(b\"", 1, plus(created, {{"error", "151/88 \"a(b\""}})},
        {"CREATE INDEX I FOR TEXT ON \"s.t\" (C)", 1, {{"index", "I"}, {"error", "151/88 \"s.t\""}}},
        // Quoted names that their places take stay names.
        {"DROP INDEX I FOR TEXT CONNECT TO \"My Db\"",
         0,
         {{"id", "8"}, {"index", "I"}, {"database", "My Db"}}},
        {"UPDATE INDEX \"we'ird; --\" FOR TEXT", 0, {{"id", "9"}, {"index", "we'ird; --"}}},
    });
}

// A syntax error at or after the password, and an over-long password, name
// no piece of it; neither reaches the host trace.
TEST(MainGrammar, PasswordsStayOutOfErrorsAndTrace) {
    // The instance has to outlive the whole test, since the trace file whose path is taken below
    // is read near the end.
    hosttest::TempInstance instance;
    ASSERT_EQ(hostTraceSetMask(0xFFFFFFFF), 0);
    char path[1024] = {0};
    ASSERT_EQ(hostTraceFilePath(path, sizeof path), 0);
    const std::string drop = "DROP INDEX I FOR TEXT CONNECT TO D USER U USING ";
    // 6 + 123 = 129 characters. The expected error is a bare 152/44, whereas the same error for an
    // over-long index name carries the name as its insert; for a password the insert has to be
    // absent.
    const std::string longPassword = "Secret" + std::string(123, 'q');
    // An unquoted password ends at the blank, so in the first text the password is "my" and "pass"
    // is the word that does not fit. That word may be part of what the user meant as the password,
    // so the error shows eight asterisks in its place.
    const std::pair<std::string, const char*> cases[] = {
        {drop + "my pass", "151/88 ********"},
        {drop + "\"my secret\" pass", "151/88 ********"},
        {drop + longPassword, "152/44"},
    };
    for (const auto& [text, error] : cases) {
        TvxCommandInput input(0, text);
        EXPECT_EQ(yyparse(&input), 1) << text;
        // at() throws if the parse recorded no error, so a missing error fails the test too.
        EXPECT_EQ(fields(input).at("error"), error) << text;
    }
    // Tracing is switched off before the file is read, so the searches below work on a finished
    // trace.
    hostTraceSetMask(0);
    const std::string trace = hosttest::readFile(path);
    // This proves that error inserts do reach the trace. Without it, an empty trace would pass the
    // searches that follow.
    EXPECT_NE(trace.find("len=8 hex=2A2A2A2A2A2A2A2A"), std::string::npos);  // the insert "********"
    // The search is case-sensitive, hence both spellings of secret, and "qqqq" catches a fragment
    // of the long password even if it was cut. The trace may not contain these letters for any
    // reason: a new trace text with a lower-case "pass" in it, such as "password", would fail
    // here.
    for (const char* secret : {"pass", "secret", "Secret", "qqqq"})
        EXPECT_EQ(trace.find(secret), std::string::npos);
}

// The CREATE INDEX that the clause tables extend, and its fields with more.
// A clause that comes too late is found only after the default reductions
// have closed the command, so the identifier is set (done); an error inside a
// clause comes before it (not done).
const std::string create = "CREATE INDEX I FOR TEXT ON T (C) ";

// Builds the expected fields of a row from those that the common prefix sets, the row's own, and
// the identifier if the command was closed.
Fields with(const Fields& more, bool done = true) {
    Fields all = plus({{"index", "I"}, {"table", "T"}, {"column", "C"}}, more);
    // Two rows below show the difference. LANGUAGE EN CCSID 1208 fails at a clause out of order,
    // so the command is already closed and id is 7; UPDATE FREQUENCY D(7) fails inside its own
    // clause, so there is no id.
    if (done) all["id"] = "7";
    return all;
}

// The frequency text is rebuilt from the parsed lists, without blanks and in ascending order:
// M(30, 0) comes back as M(0,30). A repeated value is refused, as in D(1,1), and a range error
// names the value, the unit and both limits, as in 7,DAY,0,6.
TEST(MainGrammar, UpdateSchedule) {
    // REORGANIZE MANUAL lists mode 0 because a new command holds a different value there. CREATE
    // INDEX takes COMMITCOUNT FOR UPDATE, so COMMITCOUNT 7 stops at the 7, although UPDATE INDEX
    // accepts that short form. RECREATE INDEX ON UPDATE cannot be followed by UPDATE MINIMUM,
    // whose two words are one token and so appear together in the error.
    check({
        {create + "UPDATE FREQUENCY D(*) H(0, 12) M(0)", 0,
         with({{"frequency", "D(*)H(0,12)M(0)"}, {"days", "*"}, {"hours", "0,12"}, {"minutes", "0"}})},
        {create + "UPDATE FREQUENCY D(1, 3) H(*) M(30, 0)", 0,
         with({{"frequency", "D(1,3)H(*)M(0,30)"}, {"days", "1,3"}, {"hours", "*"}, {"minutes", "0,30"}})},
        {create + "UPDATE FREQUENCY NONE", 0, with({{"frequency", "NONE"}})},
        {create + "UPDATE FREQUENCY D(7) H(1) M(0)", 1, with({{"error", "154/11 7,DAY,0,6"}}, false)},
        {create + "UPDATE FREQUENCY D(1,1) H(1) M(0)", 1, with({{"error", "153/13 1"}}, false)},
        {create + "UPDATE FREQUENCY D(1) H(24) M(0)", 1, with({{"error", "154/21 24,HOUR,0,23"}}, false)},
        {create + "UPDATE FREQUENCY D(1) H(1) M(60)", 1, with({{"error", "154/31 60,MINUTE,0,59"}}, false)},
        {create + "UPDATE FREQUENCY D(1) H(1) M(*)", 1, with({{"error", "151/88 *"}}, false)},
        {create + "UPDATE MINIMUM 2147483647", 0, with({{"minimum", "2147483647"}})},
        {create + "UPDATE MINIMUM 2147483648", 1,
         with({{"minimum", "-2147483648"}, {"error", "154/55 2147483648,UPDATE MINIMUM,0,2147483647"}},
              false)},
        {create + "UPDATE MINIMUM 5 REORGANIZE AUTOMATIC COMMITCOUNT FOR UPDATE 7", 0,
         with({{"minimum", "5"}, {"mode", "1"}, {"commit", "7"}})},
        {create + "REORGANIZE MANUAL", 0, with({{"mode", "0"}})},
        {create + "COMMITCOUNT 7", 1, with({{"error", "151/88 7"}}, false)},
        {create + "RECREATE INDEX ON UPDATE", 0, with({{"recreate", "1"}})},
        {create + "RECREATE INDEX ON UPDATE UPDATE MINIMUM 5", 1,
         with({{"recreate", "1"}, {"error", "151/88 UPDATE MINIMUM"}})},
        {create + "REPLICATION CAPTURE TABLE cs.ct CONTROL TABLE SCHEMA \"Ctl\"", 0,
         with({{"captureSchema", "CS"}, {"captureTable", "CT"}, {"controlSchema", "Ctl"}})},
        {create + "REPLICATION CAPTURE TABLE ct CONTROL TABLE SCHEMA s", 0,
         with({{"captureTable", "CT"}, {"controlSchema", "S"}})},
    });
}

// Case handling differs by field: language, format and table space are folded to upper case, while
// the document model and the directories stay as written. A refused value may already be stored;
// for the table space of 19 characters the field holds the folded name and the error the name as
// typed.
TEST(MainGrammar, TextPropertiesStorageAndCache) {
    // The number before the colon in cacheTable and attributes is the count of entries, and the
    // comma-separated list CAST(x AS INTEGER), y counts as 2. The cache flag is set when the whole
    // cache clause has been read, so rows that fail inside it lack the flag but keep the parts
    // read so far. Configuration entries are shown in name order, not in the order written.
    check({
        {create + "CCSID 1208 LANGUAGE En_us FORMAT html", 0,
         with({{"ccsid", "1208"}, {"language", "EN_US"}, {"format", "HTML"}})},
        {create + "CCSID 12345678901", 1, with({{"error", "152/33 12345678901"}}, false)},
        {create + "LANGUAGE ENGLISH", 1, with({{"language", "ENGLISH"}, {"error", "152/44 ENGLISH"}}, false)},
        {create + "LANGUAGE EN CCSID 1208", 1, with({{"language", "EN"}, {"error", "151/88 CCSID"}})},
        {create + "FORMAT xml DOCUMENTMODEL mymodel IN /m/models.ini USING CCSID 819", 0,
         with({{"format", "XML"},
               {"model", "mymodel"},
               {"modelFile", "/m/models.ini"},
               {"modelCcsid", "819"}})},
        {create + "FORMAT xml DOCUMENTMODEL " + std::string(33, 'm') + " IN p", 1,
         with({{"format", "XML"},
               {"model", std::string(33, 'm')},
               {"error", "152/44 " + std::string(33, 'm')}},
              false)},
        {create + "FORMAT xml DOCUMENTMODEL \"mymodel\" IN p", 1,
         with({{"format", "XML"}, {"error", "151/88 \"mymodel\""}}, false)},
        {create + "DOCUMENTMODEL m IN p", 1, with({{"error", "151/88 DOCUMENTMODEL"}})},
        {create + "INDEX DIRECTORY \"/a b/i\" WORK DIRECTORY /w ADMINISTRATION TABLES IN ts1", 0,
         with({{"indexDirectory", "/a b/i"}, {"workDirectory", "/w"}, {"tablespace", "TS1"}})},
        {create + "ADMINISTRATION TABLES IN " + std::string(19, 't'), 1,
         with({{"tablespace", std::string(19, 'T')}, {"error", "152/44 " + std::string(19, 't')}}, false)},
        // CREATE: a cache needs MAXIMUM CACHE SIZE.
        {create + "CACHE TABLE (c1) PERSISTENT IN \"a b\"", 1,
         with({{"cacheTable", "1:c1"}, {"location", "1"}, {"cacheDirectory", "a b"}, {"error", "150/99"}},
              false)},
        {create + "CACHE TABLE (c1) PERSISTENT IN \"a b\" MAXIMUM CACHE SIZE 100", 0,
         with({{"cacheTable", "1:c1"},
               {"location", "1"},
               {"cacheDirectory", "a b"},
               {"size", "100"},
               {"cache", "1"}})},
        {create + "CACHE TABLE (c1) TEMPORARY PCTFREE 99 MAXIMUM CACHE SIZE 1", 0,
         with({{"cacheTable", "1:c1"}, {"location", "0"}, {"pctfree", "99"}, {"size", "1"}, {"cache", "1"}})},
        {create + "CACHE TABLE (c1) PCTFREE 100 MAXIMUM CACHE SIZE 1", 1,
         with({{"cacheTable", "1:c1"}, {"pctfree", "100"}, {"error", "154/77 100,PCTFREE,0,99"}}, false)},
        {create + "CACHE TABLE (c1) MAXIMUM CACHE SIZE 0", 1,
         with({{"cacheTable", "1:c1"}, {"size", "0"}, {"error", "154/66 0,MAXIMUM CACHE SIZE,1,2147483647"}},
              false)},
        {create + "INDEX CONFIGURATION (UpdateDelay 30, b x)", 0,
         with({{"configuration", "B=X,UPDATEDELAY=30"}})},
        {create + "INDEX CONFIGURATION (a 1\t)", 1, with({{"error", "151/88 1"}}, false)},
        {create + "ATTRIBUTES (CAST(x AS INTEGER), y)", 0, with({{"attributes", "2:CAST(x AS INTEGER), y"}})},
        {create + "ATTRIBUTES ()", 1, with({{"error", "151/88 )"}}, false)},
    });
}

// ALTER INDEX accepts no clause at all, and a single cache clause such as PCTFREE 20 is enough to
// set the cache flag; MAXIMUM CACHE SIZE is not required as it is for CREATE. CACHE TABLE takes no
// column list here, and REORGANIZE is refused. Any run of blanks may separate the words of a
// keyword such as INDEX DIRECTORY.
TEST(MainGrammar, AlterIndex) {
    const std::string alter = "ALTER INDEX I FOR TEXT ";
    // The id belongs in the failing rows too: both are stopped by something that comes after a
    // complete ALTER INDEX.
    auto altered = [](const Fields& more) { return plus({{"id", "11"}, {"index", "I"}}, more); };
    check({
        {alter + "PCTFREE 20", 0, altered({{"pctfree", "20"}, {"cache", "1"}})},
        {alter + "MAXIMUM CACHE SIZE 5", 0, altered({{"size", "5"}, {"cache", "1"}})},
        {alter + "CACHE TABLE PERSISTENT IN /c", 0,
         altered({{"location", "1"}, {"cacheDirectory", "/c"}, {"cache", "1"}})},
        {alter + "CACHE TABLE", 0, altered({{"cache", "1"}})},
        {alter, 0, altered({})},
        {alter + "UPDATE FREQUENCY NONE UPDATE MINIMUM 3 COMMITCOUNT FOR UPDATE 4 INDEX DIRECTORY /i WORK "
                 "DIRECTORY /w",
         0,
         altered({{"frequency", "NONE"},
                  {"minimum", "3"},
                  {"commit", "4"},
                  {"indexDirectory", "/i"},
                  {"workDirectory", "/w"}})},
        {alter + "INDEX \tDIRECTORY /i", 0, altered({{"indexDirectory", "/i"}})},
        {alter + "CACHE TABLE (c1)", 1, altered({{"cache", "1"}, {"error", "151/88 ("}})},
        {alter + "REORGANIZE MANUAL", 1, altered({{"error", "151/88 REORGANIZE"}})},
    });
}

// Every clause of CREATE INDEX, in its order.
TEST(MainGrammar, AFullCreateIndexFillsEveryField) {
    // The clauses must stay in this order, since one that comes too late is a syntax error. Upper,
    // lower and mixed case are used on purpose by the values: Model and pw have to come back
    // unchanged, while names such as idx are folded.
    TvxCommandInput input(
        0,
        "CREATE INDEX isch.idx FOR TEXT ON tsch.tab (fsch.fun(col)) ATTRIBUTES (a1, CAST(a2 AS INTEGER)) "
        "CCSID 1208 LANGUAGE EN FORMAT xml DOCUMENTMODEL Model IN \"/m/a b.ini\" USING CCSID 819 "
        "UPDATE FREQUENCY D(0,6) H(*) M(15,45) UPDATE MINIMUM 10 REORGANIZE AUTOMATIC COMMITCOUNT FOR UPDATE "
        "100 "
        "INDEX DIRECTORY /i WORK DIRECTORY \"/w x\" ADMINISTRATION TABLES IN ts "
        "CACHE TABLE (k, t) PERSISTENT IN /c PCTFREE 5 MAXIMUM CACHE SIZE 64 INITIAL SEARCH RESULT ORDER (s "
        "DESC) "
        "KEY COLUMNS FOR INDEX ON VIEW (k1, k2) INDEX CONFIGURATION (UpdateDelay 30, CommitCount 1000) "
        "CONNECT TO db USER usr USING pw");
    EXPECT_EQ(yyparse(&input), 0);
    const Fields expected = {
        {"id", "7"},
        {"indexSchema", "ISCH"},
        {"index", "IDX"},
        {"tableSchema", "TSCH"},
        {"table", "TAB"},
        {"functionSchema", "FSCH"},
        {"function", "FUN"},
        {"column", "COL"},
        {"attributes", "2:a1, CAST(a2 AS INTEGER)"},
        {"ccsid", "1208"},
        {"language", "EN"},
        {"format", "XML"},
        {"model", "Model"},
        {"modelFile", "/m/a b.ini"},
        {"modelCcsid", "819"},
        {"frequency", "D(0,6)H(*)M(15,45)"},
        {"days", "0,6"},
        {"hours", "*"},
        {"minutes", "15,45"},
        {"minimum", "10"},
        {"mode", "1"},
        {"commit", "100"},
        {"indexDirectory", "/i"},
        {"workDirectory", "/w x"},
        {"tablespace", "TS"},
        {"cacheTable", "2:k, t"},
        {"location", "1"},
        {"cacheDirectory", "/c"},
        {"pctfree", "5"},
        {"size", "64"},
        {"cache", "1"},
        {"order", "1:s DESC"},
        {"keys", "2:k1, k2"},
        {"configuration", "COMMITCOUNT=1000,UPDATEDELAY=30"},
        {"database", "DB"},
        {"user", "USR"},
        {"password", "pw"},
    };
    // The complete maps are compared, so a field set by mistake, an error included, fails the test
    // just as a missing one does.
    EXPECT_EQ(fields(input), expected);
}

TEST(MainGrammar, LongListsParse) {
    std::string hours;
    // Builds "23,22,...,1,0", with no comma after the final 0. The descending order makes the
    // check of the hour list below a test of sorting as well as of length.
    for (int h = 23; h >= 0; --h) hours += std::to_string(h) + (h ? "," : "");
    TvxCommandInput schedule(0, "ALTER INDEX I FOR TEXT UPDATE FREQUENCY D(*) H(" + hours + ") M(0)");
    EXPECT_EQ(yyparse(&schedule), 0);
    EXPECT_EQ(schedule.ivHourList, "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23");
    // A 25th hour is refused by its setter, long before the stack is full.
    TvxCommandInput more(0, "ALTER INDEX I FOR TEXT UPDATE FREQUENCY D(*) H(" + hours + ",0) M(0)");
    // The extra 0 is also a repeat of an hour already in the list, yet the error expected is the
    // one for too many values.
    EXPECT_EQ(yyparse(&more), 1);
    EXPECT_EQ(cmdintest::outcome(more.ivError), "149/22");

    std::string attributes;
    // Gives "a0, a1, ..., a59". The list has to come back character for character, with a count of
    // 60.
    for (int i = 0; i < 60; ++i) attributes += (i ? ", a" : "a") + std::to_string(i);
    TvxCommandInput created(0, "CREATE INDEX I FOR TEXT ON T (C) ATTRIBUTES (" + attributes + ")");
    EXPECT_EQ(yyparse(&created), 0);
    EXPECT_EQ(created.ivAttributeCount, 60u);
    EXPECT_EQ(created.ivAttributes, attributes);
}

// A scanner that fails ends the text; the parse fails with its error even
// where what was read is a whole command: for a token too long for the
// scanner, the length error.
TEST(MainGrammar, AScannerFailureIsTheParsesError) {
    // Both shown texts are the first 64 characters of what could not be scanned, followed by three
    // dots. After HELP DROP that text starts with the blank, which leaves room for 63 of the x
    // characters; in the second case it starts at the name itself.
    const std::pair<std::string, std::string> cases[] = {
        {"HELP DROP " + std::string(20000, 'x'), " " + std::string(63, 'x') + "..."},
        {"DROP INDEX " + std::string(20000, 'i'), std::string(64, 'i') + "..."},
    };
    // HELP DROP alone would be accepted, so its result of 1 shows that the scanner's failure
    // outweighs a command that is already complete.
    for (const auto& [text, shown] : cases) {
        TvxCommandInput input(0, text);
        EXPECT_EQ(yyparse(&input), 1);
        EXPECT_EQ(cmdintest::outcome(input.ivError), "152/1");
        EXPECT_EQ(cmdintest::inserts(input.ivError), std::vector<std::string>{shown});
    }
}

// A parse after a failed one reads its own text from the start.
TEST(MainGrammar, EveryParseStartsAfresh) {
    // The text breaks off inside two open parentheses, so any scanner or parser state that
    // survived the failure would disturb the DROP INDEX parsed next.
    TvxCommandInput failed(0, "CREATE INDEX I FOR TEXT ON T (C) ATTRIBUTES (a, (b");
    EXPECT_EQ(yyparse(&failed), 1);
    TvxCommandInput next(0, "DROP INDEX J FOR TEXT");
    EXPECT_EQ(yyparse(&next), 0);
    EXPECT_EQ(fields(next), (Fields{{"id", "8"}, {"index", "J"}}));
    // The same input again after reset.
    failed.reset();
    // The repeated parse has to run into the missing end of the attribute list again, which is
    // reported as 150/99 like other texts that end too early.
    EXPECT_EQ(yyparse(&failed), 1);
    EXPECT_EQ(cmdintest::outcome(failed.ivError), "150/99");
    EXPECT_EQ(yyparse(nullptr), 1);
}

TEST(MainGrammar, TheDebugTraceGoesToStandardError) {
    // yydebug is the parser's global trace switch, which is why it is handed over together with
    // the parser.
    parsetest::expectDebugTrace(yydebug, yyparse, "DROP INDEX I FOR TEXT CONNECT TO D USER U USING s3cr3t",
                                "T_USING", "s3cr3t", "START");
}

// The hook is called directly, without a parse. It has to accept a null input, in which case there
// is no command to hold the error.
TEST(MainGrammar, TheErrorHookRecordsTheNearText) {
    _yyerror("syntax error", nullptr);  // nothing to record in
    TvxCommandInput input(0, "");
    // The message itself does not show in the outcome: with nothing read, "memory exhausted" gives
    // the same 150/99 as a text that ends too early.
    _yyerror("memory exhausted", &input);
    EXPECT_EQ(cmdintest::outcome(input.ivError), "150/99");
}

}  // namespace
