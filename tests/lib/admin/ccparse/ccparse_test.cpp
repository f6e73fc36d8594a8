// The older command grammar, through libTVXADMCI.so: tables of command
// texts with their result and every field of the parsed command that
// differs from a new one (the error included); the order of the schedule
// setters; passwords in errors; fresh parses; nothing printed; the debug
// trace; the parser's own names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/admin/ccparse/ccparse.h"
#include "tests/lib/admin/cmdinput/cmdin_test_util.h"
#include "tests/lib/admin/parse_test_util.h"
#include "tvxcmdin.h"

// A scanner of this program's own under the library's exported name: the
// library's parser must not take it.
extern "C" int cclex(void* value, void* input) { return 0; }

namespace {

using parsetest::Fields;
using parsetest::fields;
using parsetest::plus;

void check(const std::vector<parsetest::Case>& cases) { parsetest::check(ccparse, cases); }

// The CREATE INDEX the clause tables extend, and its fields with more. A
// clause that comes too late is found only after the default reductions
// have closed the command, so the identifier is set (done); an error inside
// a clause comes before it (not done).
const std::string create = "CREATE INDEX i ON t (c) FOR TEXT ";

Fields with(const Fields& more, bool done = true) {
    Fields all = plus({{"index", "I"}, {"table", "T"}, {"column", "C"}}, more);
    if (done) all["id"] = "7";
    return all;
}

TEST(OlderGrammar, Commands) {
    check({
        {"CREATE INDEX myschema.myindex ON mytab (mycol) FOR TEXT",
         0,
         {{"id", "7"},
          {"indexSchema", "MYSCHEMA"},
          {"index", "MYINDEX"},
          {"table", "MYTAB"},
          {"column", "MYCOL"}}},
        {"create index \"MixedCase\" on \"Tab\" (\"Col\") for text",
         0,
         {{"id", "7"}, {"index", "MixedCase"}, {"table", "Tab"}, {"column", "Col"}}},
        {"CREATE INDEX i ON s.t (fs.fn(c)) FOR TEXT", 0,
         with({{"tableSchema", "S"}, {"functionSchema", "FS"}, {"function", "FN"}})},
        {"CREATE INDEX i ON t (fn(c)) FOR TEXT", 0, with({{"function", "FN"}})},
        {create + "FUNCTION fs.fn", 0, with({{"functionSchema", "FS"}, {"function", "FN"}})},
        {create + "FUNCTION fn", 0, with({{"function", "FN"}})},
        {"CLEAR INDEX EVENTS idx FOR TEXT COMMITCOUNT 500",
         0,
         {{"id", "12"}, {"index", "IDX"}, {"commit", "500"}}},
        {"CLEAR INDEX EVENTS s.idx FOR TEXT", 0, {{"id", "12"}, {"indexSchema", "S"}, {"index", "IDX"}}},
        // CREATE writes its commit count COMMITCOUNT FOR UPDATE n.
        {create + "COMMITCOUNT 5", 1, with({{"error", "151/88 5"}}, false)},
        {create + "COMMITCOUNT FOR UPDATE 7", 0, with({{"commit", "7"}})},
        // Tokens that no rule uses.
        {"CLEAR INDEX EVENTS i FOR TEXT MINIMUM",
         1,
         {{"id", "12"}, {"index", "I"}, {"error", "151/88 MINIMUM"}}},
        {"CLEAR EVENTS i FOR TEXT", 1, {{"error", "151/88 EVENTS"}}},
        // The main syntax is not the older one.
        {"DROP INDEX i FOR TEXT", 1, {{"error", "151/88 DROP"}}},
        {"CREATE INDEX i FOR TEXT ON t (c)", 1, {{"index", "I"}, {"error", "151/88 FOR"}}},
        // A name over 128 characters ends the parse in its setter.
        {"CREATE INDEX " + std::string(129, 'n') + " ON t (c) FOR TEXT",
         1,
         {{"index", std::string(129, 'N')}, {"error", "152/44 " + std::string(129, 'n')}}},
        // An empty quoted name is a syntax error, not a name of two quotes.
        {"CLEAR INDEX EVENTS \"\" FOR TEXT", 1, {{"error", "151/88 \"\""}}},
        {"CLEAR INDEX EVENTS s.\"\" FOR TEXT", 1, {{"indexSchema", "S"}, {"error", "151/88 \"\""}}},
        {"CREATE INDEX \"\" ON t (c) FOR TEXT", 1, {{"error", "151/88 \"\""}}},
        {"CREATE INDEX i ON \"\" (c) FOR TEXT", 1, {{"index", "I"}, {"error", "151/88 \"\""}}},
        {"", 1, {{"error", "150/99"}}},
        {"CREATE INDEX i ON t (c)",
         1,
         {{"index", "I"}, {"table", "T"}, {"column", "C"}, {"error", "150/99"}}},
    });
    // What a new parsed command holds stays: no table schema, no update
    // minimum, no commit count.
    TvxCommandInput input(0, "CREATE INDEX myschema.myindex ON mytab (mycol) FOR TEXT");
    ASSERT_EQ(ccparse(&input), 0);
    EXPECT_EQ(input.ivTableSchema, "");
    EXPECT_EQ(input.ivUpdateMinimum, -1);
    EXPECT_EQ(input.ivCommitCount, -1);
    TvxCommandInput cleared(0, "CLEAR INDEX EVENTS idx FOR TEXT");
    ASSERT_EQ(ccparse(&cleared), 0);
    EXPECT_EQ(cleared.ivCommandIdentifier, TVX_CMD_CLEAR_EVENTS);
    EXPECT_EQ(cleared.ivCommitCount, -1);
}

TEST(OlderGrammar, Clauses) {
    check({
        {create + "CCSID 1208 LANGUAGE en FORMAT td", 0,
         with({{"ccsid", "1208"}, {"language", "EN"}, {"format", "TD"}})},
        {create + "FORMAT xml DOCUMENTMODEL mymodel IN FILE /m/models.ini USING CCSID 819", 0,
         with({{"format", "XML"},
               {"model", "mymodel"},
               {"modelFile", "/m/models.ini"},
               {"modelCcsid", "819"}})},
        {create + "FORMAT xml DOCUMENTMODEL m IN FILE \"/a b/m.ini\"", 0,
         with({{"format", "XML"}, {"model", "m"}, {"modelFile", "/a b/m.ini"}})},
        // Options out of order, and a model without a format.
        {create + "LANGUAGE en CCSID 1208", 1, with({{"language", "EN"}, {"error", "151/88 CCSID"}})},
        {create + "DOCUMENTMODEL m IN FILE p", 1, with({{"error", "151/88 DOCUMENTMODEL"}})},
        {create + "FORMAT xml DOCUMENTMODEL m IN p", 1,
         with({{"format", "XML"}, {"model", "m"}, {"error", "151/88 p"}}, false)},
        {create + "UPDATE FREQUENCY D(*) H(0,12) M(30)", 0,
         with({{"frequency", "D(*)H(0,12)M(30)"}, {"days", "*"}, {"hours", "0,12"}, {"minutes", "30"}})},
        {create + "UPDATE FREQUENCY D(6, 0) H(*) M(45, 15)", 0,
         with({{"frequency", "D(0,6)H(*)M(15,45)"}, {"days", "0,6"}, {"hours", "*"}, {"minutes", "15,45"}})},
        {create + "UPDATE FREQUENCY NONE", 0, with({{"frequency", "NONE"}})},
        {create + "UPDATE FREQUENCY D(1) H(1) M(*)", 1, with({{"error", "151/88 *"}}, false)},
        // Each value goes to its setter when it is read: the first offending
        // one is named.
        {create + "UPDATE FREQUENCY D(7) H(24) M(60)", 1, with({{"error", "154/11 7,DAY,0,6"}}, false)},
        {create + "UPDATE FREQUENCY D(1) H(3,3) M(60)", 1, with({{"error", "153/23 3"}}, false)},
        {create + "UPDATE FREQUENCY D(1) H(3) M(60)", 1, with({{"error", "154/31 60,MINUTE,0,59"}}, false)},
        {create + "UPDATE MINIMUM 10 COMMITCOUNT FOR UPDATE 100", 0,
         with({{"minimum", "10"}, {"commit", "100"}})},
        {create + "INDEX DIRECTORY /i WORK DIRECTORY \"/w x\" ADMINISTRATION TABLES IN ts1", 0,
         with({{"indexDirectory", "/i"}, {"workDirectory", "/w x"}, {"tablespace", "TS1"}})},
        {create + "ADMINISTRATION TABLES IN " + std::string(19, 't'), 1,
         with({{"tablespace", std::string(19, 'T')}, {"error", "152/44 " + std::string(19, 't')}}, false)},
        {create + "WORK DIRECTORY /w INDEX DIRECTORY /i", 1,
         with({{"workDirectory", "/w"}, {"error", "151/88 INDEX"}})},
    });
}

TEST(OlderGrammar, ConnectionClause) {
    const std::string clear = "CLEAR INDEX EVENTS i FOR TEXT ";
    auto cleared = [](const Fields& more) { return plus({{"id", "12"}, {"index", "I"}}, more); };
    check({
        {clear + "CONNECT TO mydb", 0, cleared({{"database", "MYDB"}})},
        {clear + "CONNECT TO mydb USER joe USING", 0, cleared({{"database", "MYDB"}, {"user", "JOE"}})},
        {clear + "CONNECT TO \"MyDb\" USER \"joe\" USING \"my Pass\"", 0,
         cleared({{"database", "MyDb"}, {"user", "JOE"}, {"password", "my Pass"}})},
        {clear + "CONNECT TO d USER u USING Pw1", 0,
         cleared({{"database", "D"}, {"user", "U"}, {"password", "Pw1"}})},
        {create + "CONNECT TO d", 0, with({{"database", "D"}})},
        {clear + "CONNECT TO d USER u", 1, cleared({{"database", "D"}, {"user", "U"}, {"error", "150/99"}})},
        // From the password on no error names a token.
        {clear + "CONNECT TO d USER u USING my pass", 1,
         cleared({{"database", "D"}, {"user", "U"}, {"password", "my"}, {"error", "151/88 ********"}})},
        {clear + "CONNECT TO d USER u USING " + std::string(129, 'p'), 1,
         cleared(
             {{"database", "D"}, {"user", "U"}, {"password", std::string(129, 'p')}, {"error", "152/44"}})},
    });
}

// Neither the password nor a piece of it is an insert or trace text.
TEST(OlderGrammar, PasswordsStayOutOfTheError) {
    const std::string clause = "CLEAR INDEX EVENTS i FOR TEXT CONNECT TO d USER u USING ";
    for (const std::string& text :
         {clause + "secret pass", clause + "\"secret\" pass", clause + "secret" + std::string(130, 'q')}) {
        TvxCommandInput input(0, text);
        EXPECT_EQ(ccparse(&input), 1) << text;
        for (const std::string& piece : cmdintest::allTexts(input.ivError)) {
            EXPECT_EQ(piece.find("secret"), std::string::npos) << piece;
            EXPECT_EQ(piece.find("pass"), std::string::npos) << piece;
            EXPECT_EQ(piece.find("qqqq"), std::string::npos) << piece;
        }
    }
}

// A parse after one that failed in the middle of its text reads its own
// text from the start, also on the same parsed command after reset.
TEST(OlderGrammar, EveryParseStartsAfresh) {
    TvxCommandInput failed(
        0, "CREATE INDEX i ON t (c) FOR TEXT UPDATE FREQUENCY D(1) H(24) M(0) INDEX DIRECTORY /x");
    EXPECT_EQ(ccparse(&failed), 1);
    TvxCommandInput next(0, "CLEAR INDEX EVENTS j FOR TEXT");
    EXPECT_EQ(ccparse(&next), 0);
    EXPECT_EQ(fields(next), (Fields{{"id", "12"}, {"index", "J"}}));
    failed.reset();
    EXPECT_EQ(ccparse(&failed), 1);
    EXPECT_EQ(cmdintest::outcome(failed.ivError), "154/21");
    EXPECT_EQ(ccparse(nullptr), 1);
}

// Nothing reaches standard output or standard error, whatever the text.
TEST(OlderGrammar, NothingIsPrinted) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (const std::string& text :
         {std::string("CREATE INDEX i ON t (c) FOR TEXT"), std::string("\"unclosed ( CREATE"),
          std::string("\n\t"), "CREATE INDEX i ON t (c) FOR TEXT INDEX DIRECTORY " + std::string(40000, 'p'),
          std::string("x\x01y")}) {
        TvxCommandInput input(0, text);
        ccparse(&input);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A long path fills the scanner's buffer, which grows: the value the action
// takes is whole.
TEST(OlderGrammar, ALongPathIsTakenWhole) {
    const std::string path = "/" + std::string(255, 'p');
    TvxCommandInput input(
        0, std::string(20000, ' ') + create + "INDEX DIRECTORY " + path + " WORK DIRECTORY /w");
    EXPECT_EQ(ccparse(&input), 0);
    EXPECT_EQ(input.ivIndexDirectory, path);
    EXPECT_EQ(input.ivWorkDirectory, "/w");
}

TEST(OlderGrammar, TheDebugTraceGoesToStandardError) {
    parsetest::expectDebugTrace(ccdebug, ccparse,
                                "CLEAR INDEX EVENTS i FOR TEXT CONNECT TO d USER u USING s3cr3t", "T_USING",
                                "s3cr3t", "CLEAR INDEX EVENTS quiet FOR TEXT");
}

TEST(OlderGrammar, TheErrorHookRecordsTheNearText) {
    _ccerror("syntax error", nullptr);  // nothing to record in
    TvxCommandInput input(0, "");
    _ccerror("memory exhausted", &input);
    EXPECT_EQ(cmdintest::outcome(input.ivError), "150/99");
}

}  // namespace
