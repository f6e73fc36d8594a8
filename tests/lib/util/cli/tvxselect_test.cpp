// Selects on the kit's database: block fetch, XML read after a row fetch,
// cursor names and the number of result columns.
#include "tests/lib/util/cli/tvxcli_kit.h"

namespace {

using namespace utiltest;

struct Blocks {
    static inline int requests = 0;
};

class BlockFetch : public UtilDb {
protected:
    void SetUp() override {
        UtilDb::SetUp();
        if (HasFatalFailure()) return;
        // Every tenth value is NULL.
        ASSERT_TRUE(hosttest::admin("CREATE TABLE " + pg_ +
                                    ".log (k int PRIMARY KEY, v varchar(10)); INSERT INTO " + pg_ +
                                    ".log SELECT i, CASE WHEN i % 10 = 0 THEN NULL ELSE 'v' || i END "
                                    "FROM generate_series(1, 250) i;"));
    }
    std::string text() const { return sqlIn("SELECT K, V FROM {S}.LOG ORDER BY K FOR READ ONLY"); }
};

TEST_F(BlockFetch, HandsOutEveryRowOfBlocksOfAHundred) {
    Injection injection;
    Blocks::requests = 0;
    injection.table().SQLFetchScroll = [](SQLHSTMT h, SQLSMALLINT orientation,
                                          SQLINTEGER offset) -> SQLRETURN {
        EXPECT_EQ(orientation, SQL_FETCH_NEXT);
        ++Blocks::requests;
        return Injection::real().SQLFetchScroll(h, orientation, offset);
    };
    TvxError error;
    TvxCLIInteger key(error);
    TvxCLIVarchar value(10, error);
    BlockProbe select(*conn_, text(), error, 100);
    ASSERT_TRUE(key.bindOutputColumn(&select, error) == 0 && value.bindOutputColumn(&select, error) == 0 &&
                select.execute(error) == 0)
        << describe(error);
    EXPECT_FALSE(select.isDeferredBinding());
    EXPECT_EQ(select.fetchXML(error), 1u);  // nothing is deferred here
    std::vector<uint32_t> blocks;
    int rows = 0, nulls = 0, seen = 0;
    bool ordered = true, end = false;
    while (true) {
        ASSERT_EQ(select.fetch(&end, error), 0u) << describe(error);
        if (Blocks::requests != seen) {
            seen = Blocks::requests;
            if (!end) blocks.push_back(select.rowsFetched());
        }
        if (end) break;
        ++rows;
        ordered = ordered && key.getValue() == rows;
        if (rows % 10 == 0) {
            nulls += value.isNull();
        } else {
            ordered = ordered &&
                      reinterpret_cast<const char*>(value.getValue()) == "v" + std::to_string(rows) &&
                      value.getLength() == static_cast<int>(std::to_string(rows).size() + 1);
        }
    }
    EXPECT_EQ(blocks, (std::vector<uint32_t>{100, 100, 50}));
    EXPECT_EQ(Blocks::requests, 4);
    EXPECT_EQ(rows, 250);
    EXPECT_EQ(nulls, 25);
    EXPECT_TRUE(ordered);
}

// Buffered rows belong to the cursor that fetched them: a new execution or
// a rollback drops them; a commit keeps them for a cursor read across it.
TEST_F(BlockFetch, BufferedRowsGoWithTheirCursor) {
    TvxError error;
    TvxCLIInteger key(error);
    TvxCLIVarchar value(10, error);
    BlockProbe select(*conn_, text(), error, 100);
    ASSERT_TRUE(key.bindOutputColumn(&select, error) == 0 && value.bindOutputColumn(&select, error) == 0 &&
                select.setCursorHoldOn(error) == 0 && select.execute(error) == 0)
        << describe(error);
    bool end = true;
    const auto skip = [&](int n) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(select.fetch(&end, error), 0u) << describe(error);
    };
    skip(30);
    ASSERT_EQ(select.execute(error), 0u) << describe(error);
    skip(1);
    EXPECT_EQ(key.getValue(), 1);

    skip(29);
    ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    skip(1);
    EXPECT_EQ(key.getValue(), 31);

    ASSERT_EQ(conn_->rollback(error), 0u) << describe(error);
    EXPECT_EQ(select.indexPointer(), -1);
    EXPECT_EQ(select.rowsFetched(), 0u);
}

using Select = UtilDb;

struct XmlProbe : TvxCLIXML {
    using TvxCLIXML::TvxCLIXML;
    const unsigned char* buffer() const { return ivBuffer; }
    int32_t bufferLength() const { return ivBufferLength; }
    uint32_t columnSize() const { return ivColumnSize; }
    int32_t indicator() const { return ivIndicator; }
};

TEST_F(Select, XmlIsReadAfterTheFetchIntoABufferOfItsLength) {
    const std::string longText = "<doc>" + std::string(200, 'x') + "</doc>";
    ASSERT_TRUE(hosttest::admin("CREATE TABLE " + pg_ + ".x (k int, d xml); INSERT INTO " + pg_ +
                                ".x VALUES (1, NULL), (2, '" + longText + "'), (3, '<b/>');"));
    TvxError error;
    TvxCLIInteger key(error);
    XmlProbe doc(16, error);
    TvxCLISelectRowFetch select(*conn_, sqlIn("SELECT K, D FROM {S}.X ORDER BY K"), error);
    ASSERT_TRUE(key.bindOutputColumn(&select, error) == 0 && doc.bindOutputColumn(&select, error) == 0 &&
                select.execute(error) == 0)
        << describe(error);
    EXPECT_TRUE(select.isDeferredBinding());
    bool end = true;
    const auto next = [&] {
        ASSERT_EQ(select.fetch(&end, error), 0u) << describe(error);
        ASSERT_FALSE(end);
    };

    const unsigned char* const first = doc.buffer();
    ASSERT_EQ(doc.setValue("<old/>", 6, error), 0u);
    next();
    EXPECT_EQ(doc.getLength(), 6);  // the fetch leaves the XML value alone
    ASSERT_EQ(select.fetchXML(error), 0u) << describe(error);
    EXPECT_EQ(doc.indicator(), -1);
    EXPECT_EQ(doc.buffer(), first);
    EXPECT_EQ(doc.bufferLength(), 17);

    next();
    ASSERT_EQ(select.fetchXML(error), 0u) << describe(error);
    const int32_t length = static_cast<int32_t>(longText.size());
    EXPECT_EQ(doc.indicator(), length);
    EXPECT_EQ(doc.bufferLength(), length + 1);
    EXPECT_EQ(doc.columnSize(), static_cast<uint32_t>(length));
    EXPECT_EQ(reinterpret_cast<const char*>(doc.getValue()), longText);
    const unsigned char* const grown = doc.buffer();

    next();
    ASSERT_EQ(select.fetchXML(error), 0u) << describe(error);
    EXPECT_EQ(doc.buffer(), grown);
    EXPECT_EQ(doc.indicator(), 4);
    EXPECT_EQ(doc.bufferLength(), 5);
    EXPECT_STREQ(reinterpret_cast<const char*>(doc.getValue()), "<b/>");

    ASSERT_EQ(select.fetch(&end, error), 0u);
    EXPECT_TRUE(end);
}

TEST_F(Select, CursorNamesOfUpToThirtyCharactersAreRead) {
    for (const size_t length : {30u, 31u}) {
        TvxError error;
        StmtProbe<TvxCLISelectRowFetch> select(*conn_, "VALUES 1", error);
        std::string name(length, 'C');
        ASSERT_EQ(SQLSetCursorName(select.handle(), reinterpret_cast<SQLCHAR*>(name.data()), SQL_NTS),
                  SQL_SUCCESS);
        std::string read = "untouched";
        const unsigned rc = select.getCursorName(read, error);
        if (length == 30) {
            EXPECT_EQ(rc, 0u) << describe(error);
            EXPECT_EQ(read, name);
        } else {
            EXPECT_EQ(rc, 1u);
            EXPECT_STREQ(error.currentEntry().diag.sqlState, "01004");
            EXPECT_EQ(read, "untouched");
        }
    }
}

TEST_F(Select, ColumnsAreCountedOncePrepared) {
    TvxError error;
    StmtProbe<TvxCLISelectRowFetch> select(*conn_, "VALUES (1, 'a', 2)", error);
    int count = 0;
    ASSERT_EQ(select.getNumberOfColumns(&count, error), 0u) << describe(error);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(select.getNumberOfColumns(nullptr, error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 103);
}

// The held cursor outlives the object, with its handle.
TEST_F(Select, AKeptStatementLeavesItsHandleAllocated) {
    SQLHSTMT handle = nullptr;
    {
        TvxError error;
        StmtProbe<TvxCLISelectRowFetch> select(*conn_, "VALUES 1", error);
        ASSERT_EQ(select.keepStatementAfterDtor(error), 0u) << describe(error);
        ASSERT_EQ(select.execute(error), 0u) << describe(error);
        handle = select.handle();
    }
    EXPECT_EQ(SQLFetch(handle), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, handle), SQL_SUCCESS);
}

}  // namespace
