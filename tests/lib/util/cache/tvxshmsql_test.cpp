// The statement texts of an index cache segment: the ten texts as the SQL
// header stores them, the VALUES threshold, the VALUES statement for a
// number of rows, names that carry quotes, and the texts run on the kit's
// database with rows bound to their markers.
#include <string.h>

#include <string>
#include <vector>

#include "cache_test_util.h"
#include "tvxidxshm_fixture.h"

namespace {

using idxshmtest::Column;
using idxshmtest::Columns;
using idxshmtest::IndexCacheTest;
using idxshmtest::kKey;
using idxshmtest::kTitle;
using idxshmtest::Layout;

using namespace host::cli;
using Rows = std::vector<std::vector<std::string>>;

// The ten texts through the SQL header's offsets, checked to stand one
// behind the other with nothing but their zero bytes between them.
std::vector<std::string> storedTexts(const Layout& layout) {
    // Offsets in the SQL header count from the start of the segment, not from the header, so the
    // texts are read from layout.bytes().
    const TvxShmSqlHeader& h = *layout.ivSqlHeader;
    const char* base = reinterpret_cast<const char*>(layout.bytes());
    std::vector<std::string> texts;
    // The first text must begin 44 bytes behind the start of the header. Each later offset then
    // follows from the lengths of the texts before it.
    int32_t expected = layout.ivLayoutHeader->sqlHeaderOffset + 44;
    for (int i = 0; i < TVX_SQL_TEXTS; ++i) {
        // A non-fatal check, because gtest's ASSERT macros cannot be used in a function that
        // returns a value. The text is read at the stored offset even when that differs from the
        // expected one.
        EXPECT_EQ(h.textOffsets[i], expected) << i;
        texts.emplace_back(base + h.textOffsets[i]);
        // One more than the length, for the zero byte. The opening text has 22 characters, so the
        // second text must start 23 bytes behind the first.
        expected += static_cast<int32_t>(texts.back().size()) + 1;
    }
    // A gap before the type infos is allowed, an overlap is not.
    EXPECT_LE(expected, layout.ivLayoutHeader->typeInfosOffset);
    return texts;
}

TEST_F(IndexCacheTest, OneIntegerColumnGivesTheTenTexts) {
    const Columns columns{kKey};
    TvxError error;
    Layout layout(definition(columns), *conn_, 10, 0, error);
    // Fatal, because the checks below read through the header pointers of the layout, which a
    // failed construction may not have set.
    ASSERT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
    // The order is that of the stored offsets: the opening text, then pairs without and with SCORE
    // for the row, the suffix, the temporary table and the insert, and last the select, which
    // needs no second form.
    const std::vector<std::string> expected = {
        "SELECT * FROM (VALUES ",
        "( CAST(? AS INTEGER))",
        "( CAST(? AS INTEGER),CAST(? AS DOUBLE))",
        ") AS TABLE (\"KEY\")",
        ") AS TABLE (\"KEY\",SCORE)",
        "DECLARE GLOBAL TEMPORARY TABLE TSHM(\"KEY\" INTEGER) NOT LOGGED WITH REPLACE",
        "DECLARE GLOBAL TEMPORARY TABLE TSHM(\"KEY\" INTEGER,SCORE DOUBLE) NOT LOGGED WITH REPLACE",
        "INSERT INTO SESSION.TSHM VALUES(?)",
        "INSERT INTO SESSION.TSHM VALUES(?,?)",
        "SELECT * FROM SESSION.TSHM",
    };
    EXPECT_EQ(storedTexts(layout), expected);
    // (32768 - 22 - 24) / 24 + 1
    EXPECT_EQ(layout.ivSqlHeader->valuesThreshold, 1364u);
    // The name is worked out again from a definition built anew, so this relies on equal columns
    // giving the same segment name.
    EXPECT_EQ(release(temporaryName(definition(columns))), 0u);
}

TEST_F(IndexCacheTest, TwoColumnsGiveTheTextsAndTheirAccessorsAndThreshold) {
    const Columns columns{kKey, kTitle};
    TvxError error;
    Layout layout(definition(columns), *conn_, 10, 0, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
    const std::vector<std::string> expected = {
        "SELECT * FROM (VALUES ",
        "( CAST(? AS INTEGER),CAST(? AS VARCHAR(100)))",
        "( CAST(? AS INTEGER),CAST(? AS VARCHAR(100)),CAST(? AS DOUBLE))",
        ") AS TABLE (\"KEY\",\"TITLE\")",
        ") AS TABLE (\"KEY\",\"TITLE\",SCORE)",
        "DECLARE GLOBAL TEMPORARY TABLE TSHM(\"KEY\" INTEGER,\"TITLE\" VARCHAR(100)) NOT LOGGED WITH REPLACE",
        "DECLARE GLOBAL TEMPORARY TABLE TSHM(\"KEY\" INTEGER,\"TITLE\" VARCHAR(100),SCORE DOUBLE) NOT LOGGED "
        "WITH "
        "REPLACE",
        "INSERT INTO SESSION.TSHM VALUES(?,?)",
        "INSERT INTO SESSION.TSHM VALUES(?,?,?)",
        "SELECT * FROM SESSION.TSHM",
    };
    EXPECT_EQ(storedTexts(layout), expected);
    // Here 22 is the length of the opening text and 32 that of the scored suffix. 32714 / 32 gives
    // 1022 with the remainder dropped, and adding 1 gives 1023.
    EXPECT_EQ(layout.ivSqlHeader->valuesThreshold, 1023u);  // (32768 - 22 - 32) / 32 + 1
    // The comparison is strict: 1022 rows are below the threshold, 1023 rows, the threshold
    // itself, are not.
    EXPECT_TRUE(layout.isBelowValuesThreshold(1022));
    EXPECT_FALSE(layout.isBelowValuesThreshold(1023));
    EXPECT_EQ(layout.getTempTableStatement(0), expected[5]);
    EXPECT_EQ(layout.getTempTableStatement(1), expected[6]);
    EXPECT_EQ(layout.getInsertStatement(0), expected[7]);
    // The flag need not be 1: a 7 must pick the scored text too.
    EXPECT_EQ(layout.getInsertStatement(7), expected[8]);
    EXPECT_EQ(layout.getSelectStatement(), expected[9]);

    const std::string row = expected[1], scored = expected[2];
    struct Case {
        int withScore;
        uint32_t count;
        std::string statement;
    };
    // Commas stand between rows and not behind the last one. With a count of 0 the suffix follows
    // the opening text directly, with no row between them.
    const Case cases[] = {
        {0, 0, expected[0] + expected[3]},
        {0, 1, expected[0] + row + expected[3]},
        {0, 3, expected[0] + row + "," + row + "," + row + expected[3]},
        {1, 1, expected[0] + scored + expected[4]},
        {1, 3, expected[0] + scored + "," + scored + "," + scored + expected[4]},
    };
    // Each call frees the statement before it (the leak check sees any left).
    for (const Case& c : cases) EXPECT_EQ(layout.getValuesStatement(c.withScore, c.count), c.statement);
    EXPECT_EQ(release(temporaryName(definition(columns))), 0u);
}

TEST_F(IndexCacheTest, TwoRowsOfTwoVarcharColumnsMakeAStatementOf147Characters) {
    const Columns columns{{"KEY", "VARCHAR(20)", 12, 20, true}, kTitle};
    TvxError error;
    Layout layout(definition(columns), *conn_, 10, 0, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
    // The opening text has 22 characters, a row 49 and the suffix 26. Two rows with the comma
    // between them make 99, and 22 + 99 + 26 is 147, without the zero byte.
    EXPECT_EQ(strlen(layout.getValuesStatement(0, 2)), 147u);
    EXPECT_EQ(release(temporaryName(definition(columns))), 0u);
}

TEST_F(IndexCacheTest, QuotesInAColumnNameAreDoubled) {
    // The second name holds a quote, a closing parenthesis and a comment mark. Were its quote not
    // doubled, the name would end there and the rest would be read as SQL.
    const Columns columns{{"A\"B", "INTEGER", 4, 4, false}, {"C\")--", "INTEGER", 4, 4, false}};
    TvxError error;
    Layout layout(definition(columns), *conn_, 10, 0, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
    const std::vector<std::string> texts = storedTexts(layout);
    // Inside the outer quotes A"B becomes A""B and C")-- becomes C"")--, while the parenthesis and
    // the dashes stay as they are.
    EXPECT_EQ(texts[TVX_SQL_VALUES_SUFFIX], ") AS TABLE (\"A\"\"B\",\"C\"\")--\")");
    EXPECT_EQ(texts[TVX_SQL_TEMP_TABLE],
              "DECLARE GLOBAL TEMPORARY TABLE TSHM(\"A\"\"B\" INTEGER,\"C\"\")--\" INTEGER) NOT LOGGED WITH "
              "REPLACE");
    EXPECT_EQ(release(temporaryName(definition(columns))), 0u);
}

TEST_F(IndexCacheTest, AColumnWithoutATypeStopsTheLayout) {
    const Columns columns{kKey, {"TITLE", "", 12, 100, true}};
    TvxError error;
    Layout layout(definition(columns), *conn_, 10, 0, error);
    EXPECT_TRUE(cachetest::failedWith(error, 103, 2)) << utiltest::describe(error);
    // A refused layout must leave nothing behind: no mapped address and no segment under the name.
    // That is why this test has no release at its end.
    EXPECT_EQ(layout.ivStartAddress, nullptr);
    EXPECT_FALSE(idxshmtest::exists(temporaryName(definition(columns))));
}

// The column names of a prepared statement as the host reports them.
std::vector<std::string> columnNames(SQLHSTMT h) {
    std::vector<std::string> names;
    SQLSMALLINT count = 0;
    EXPECT_EQ(SQLNumResultCols(h, &count), SQL_SUCCESS);
    // The CLI numbers result columns from 1, so the loop includes the count itself.
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c) {
        SQLCHAR name[130] = {0};
        SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
        SQLUINTEGER size = 0;
        EXPECT_EQ(SQLDescribeCol(h, c, name, sizeof name, &length, &type, &size, &digits, &nullable),
                  SQL_SUCCESS);
        names.emplace_back(reinterpret_cast<char*>(name));
    }
    return names;
}

TEST_F(IndexCacheTest, TheTextsOfADescribedTableReturnTheBoundRows) {
    run("CREATE TABLE {S}.DOCS (KEY INTEGER NOT NULL, TITLE VARCHAR(100))");
    TvxError error;
    TvxResultTableDescription columns;
    ASSERT_EQ(columns.add(new TvxResultColumnDescription("KEY"), error), 0u);
    ASSERT_EQ(columns.add(new TvxResultColumnDescription("TITLE"), error), 0u);
    {
        // The select is there to describe the columns, which were added by name alone.
        // determineTypeInfos takes their types from it, and the layout below cannot be built
        // without types. The block ends the select before that.
        TvxCLISelectRowFetch select(*conn_, sqlIn("SELECT KEY, TITLE FROM {S}.DOCS"), error);
        ASSERT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
        int position = 1;
        ASSERT_EQ(columns.determineTypeInfos(select, position, error), 0u) << utiltest::describe(error);
    }
    Layout layout(definition(columns), *conn_, 10, 0, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);

    // Copied into a string, since a later getValuesStatement call frees the buffer that the
    // pointer refers to.
    const std::string values = layout.getValuesStatement(0, 3);
    EXPECT_EQ(columnNames(prepare(values)), (std::vector<std::string>{"KEY", "TITLE"}));
    // Three rows of two columns give six markers, filled row by row: the first two values are KEY
    // and TITLE of the first row.
    EXPECT_EQ(query(values, {"1", "alpha", "2", "beta", "3", "gamma"}),
              (Rows{{"1", "alpha"}, {"2", "beta"}, {"3", "gamma"}}));

    // The temporary table, filled row by row in one unit of work; replacing
    // it needs the cursors on the old one closed.
    auto closeCursors = [this] {
        // SQL_CLOSE closes the cursor but keeps the statement handle, so the handles in stmts_
        // stay valid.
        for (SQLHSTMT h : stmts_) SQLFreeStmt(h, SQL_CLOSE);
    };
    EXPECT_EQ(query(layout.getTempTableStatement(1)), Rows{});
    // The scored insert has three markers, and the third value goes to SCORE.
    for (const std::vector<std::string>& row : Rows{{"7", "delta", "0.75"}, {"8", "epsilon", "1"}})
        EXPECT_EQ(query(layout.getInsertStatement(1), row), Rows{});
    EXPECT_EQ(columnNames(prepare(layout.getSelectStatement())),
              (std::vector<std::string>{"KEY", "TITLE", "SCORE"}));
    EXPECT_EQ(query(layout.getSelectStatement()), (Rows{{"7", "delta", "0.75"}, {"8", "epsilon", "1"}}));
    closeCursors();
    EXPECT_EQ(query(layout.getTempTableStatement(0)), Rows{});
    EXPECT_EQ(query(layout.getInsertStatement(0), {"9", "zeta"}), Rows{});
    // The rows 7 and 8 and the SCORE column must be gone: WITH REPLACE has put a new, unscored
    // table in place of the old one.
    EXPECT_EQ(query(layout.getSelectStatement()), (Rows{{"9", "zeta"}}));
    EXPECT_EQ(release(temporaryName(definition(columns))), 0u);
}

}  // namespace
