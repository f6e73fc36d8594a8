// The forms a value must have before it enters SQL or a command.
#include <string>

#include "gtest/gtest.h"
#include "supnames.h"

namespace {

// Ordinary parts come back in upper case, while delimited parts keep their case, dots and blanks,
// with a doubled quote read as one. The limit lies between 128 and 129 characters. Blanks around a
// name, an empty part or a third part refuse the whole text.
TEST(TableName, ParsesOrdinaryAndDelimitedPartsAndRefusesTheRest) {
    struct Case {
        std::string text;
        bool valid;
        std::string schema, name;
    } cases[] = {
        {"xdqext.texttab", true, "XDQEXT", "TEXTTAB"},
        {"myschema.texttab", true, "MYSCHEMA", "TEXTTAB"},
        {"texttab", true, "", "TEXTTAB"},
        {"T_1.a1_b", true, "T_1", "A1_B"},
        {"\"My Schema\".\"Tab\"\"x\"", true, "My Schema", "Tab\"x"},
        {"\"a.b\"", true, "", "a.b"},
        {std::string(128, 'a'), true, "", std::string(128, 'A')},
        {std::string(129, 'a'), false, "", ""},
        {"a b", false, "", ""},
        {"x\"", false, "", ""},
        {"\"x", false, "", ""},
        {"\"\"", false, "", ""},
        {"", false, "", ""},
        {"a.", false, "", ""},
        {".a", false, "", ""},
        {"a.b.c", false, "", ""},
        {"1abc", false, "", ""},
        {" a", false, "", ""},
        {"a ", false, "", ""},
        {"a;drop table t", false, "", ""},
        {"a--", false, "", ""},
        {"\"a\"x", false, "", ""},
    };
    for (const Case& c : cases) {
        // A new table for each case keeps parts of an earlier name from showing up in this one.
        SupportTableName table;
        ASSERT_EQ(supportParseTableName(c.text, table), c.valid) << c.text;
        // What a refused text leaves in the table is not part of the contract tested here.
        if (!c.valid) continue;
        EXPECT_EQ(table.schema, c.schema) << c.text;
        EXPECT_EQ(table.name, c.name) << c.text;
    }
}

// This is the way back from parsing: the single quote in Tab"x is doubled again. An empty schema
// drops the qualifier together with its dot.
TEST(TableName, TheQueryDelimitsBothParts) {
    EXPECT_EQ(supportFirstRowQuery({"My", "Tab\"x"}),
              "SELECT * FROM \"My\".\"Tab\"\"x\" FETCH FIRST 1 ROWS ONLY");
    EXPECT_EQ(supportFirstRowQuery({"", "TEXTTAB"}), "SELECT * FROM \"TEXTTAB\" FETCH FIRST 1 ROWS ONLY");
}

TEST(DatabaseAlias, OneToEightCharactersOfTheAliasSet) {
    // These include the shortest and the longest alias, with 1 and 8 characters; ABCDEFGHI below
    // has 9.
    for (const char* alias : {"TVXDB", "sample", "A", "A_@#$1z9", "12345678"})
        EXPECT_TRUE(supportIsDatabaseAlias(alias)) << alias;
    for (const char* other : {"", "ABCDEFGHI", "x;y", "a b", "a.b", "-l", "a'b", "a\"b", "a/b"})
        EXPECT_FALSE(supportIsDatabaseAlias(other)) << other;
}

// Upper-case ordinary names go through bare; lower case, a blank or a leading digit brings quotes.
// A dot, quote, parenthesis, comma, tab or line end refuses the argument even though quotes could
// be put round it, and so does an empty part.
TEST(IndexArgument, OrdinaryAsItIsOthersQuotedUncarriableRefused) {
    struct Case {
        std::string schema, name;
        bool carried;
        std::string argument;
    } cases[] = {
        {"USR", "IDX1", true, "USR.IDX1"},
        {"USR", "idx", true, "USR.\"idx\""},
        {"My Schema", "I#1", true, "\"My Schema\".\"I#1\""},
        {"S", "1IX", true, "S.\"1IX\""},
        {"S", "a.b", false, ""},
        {"S", "a\"b", false, ""},
        {"S", "a(b", false, ""},
        {"S", "a)b", false, ""},
        {"S,T", "N", false, ""},
        {"S", "a\tb", false, ""},
        {"S", "a\nb", false, ""},
        {"", "N", false, ""},
        {"S", "", false, ""},
    };
    for (const Case& c : cases) {
        std::string argument;
        ASSERT_EQ(supportIndexArgument(c.schema, c.name, argument), c.carried) << c.schema << "." << c.name;
        if (c.carried) {
            EXPECT_EQ(argument, c.argument);
        }
    }
}

}  // namespace
