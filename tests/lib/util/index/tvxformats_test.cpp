// The document format table and the document models on the catalog of the
// kit's database: lookups, NULL columns, inserts that the caller's unit of
// work owns, and the forward read of an index's models.
#include <string>

#include "tests/lib/util/index/tvxixdef_kit.h"
#include "tvxformats.h"

namespace {

using ixtest::Catalog;
using utiltest::describe;
using utiltest::failureOf;
using utiltest::holdsNoError;

using FormatTest = Catalog;
using ModelTest = Catalog;

TEST_F(FormatTest, AnEmptyTableFindsNothingAndReportsNothing) {
    TvxError error;
    TvxFormatTable table(*conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    int32_t id = -7;
    EXPECT_EQ(table.searchFormat(100000, error), nullptr);
    EXPECT_EQ(table.checkFormat("TEXT", id, error), 1u);
    EXPECT_EQ(id, -7);
    EXPECT_TRUE(holdsNoError(error));
}

TEST_F(FormatTest, TheDefaultRowsAreFoundByExactNameAndByIdentifier) {
    {
        TvxError error;
        TvxFormatTable writer(*conn_, error);
        for (const TvxFormatRow& row : tvxDefaultFormatRows())
            ASSERT_EQ(writer.insertRow(row, *conn_, error), 0u) << describe(error);
        EXPECT_NE(writer.searchFormat(100003, error), nullptr);  // in memory at once
        ASSERT_EQ(conn_->commit(error), 0u);
    }
    insert("TFORMATS", {{"SOURCEIDENTIFIER", "200"}, {"SOURCENAME", "'BARE'"}});
    TvxError error;
    TvxFormatTable table(*conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    int32_t id = 0;
    EXPECT_EQ(table.checkFormat("TEXT", id, error), 0u);
    EXPECT_EQ(id, 100000);
    EXPECT_EQ(table.checkFormat("GPP", id, error), 0u);
    EXPECT_EQ(id, 100003);
    for (const char* name : {"text", "TEXT ", ""}) {
        id = 5;
        EXPECT_EQ(table.checkFormat(name, id, error), 1u) << "'" << name << "'";
        EXPECT_EQ(id, 5);
    }
    const TvxFormatRow* inso = table.searchFormat(100004, error);
    ASSERT_NE(inso, nullptr);
    EXPECT_EQ(inso->getSourceName(), "INSO");
    EXPECT_EQ(inso->getTargetIdentifier(), 100004);
    // NULL target and function columns read as 0 and "".
    const TvxFormatRow* bare = table.searchFormat(200, error);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->getTargetIdentifier(), 0);
    EXPECT_EQ(bare->getFunctionSchema(), "");
    EXPECT_EQ(bare->getFunctionName(), "");
    EXPECT_TRUE(holdsNoError(error));
}

TEST_F(FormatTest, ARefusedInsertLeavesNeitherTheCatalogNorTheTableARow) {
    TvxError error;
    TvxFormatTable table(*conn_, error);
    EXPECT_NE(table.insertRow(TvxFormatRow(300, std::string(31, 'N'), 300, "", ""), *conn_, error), 0u);
    EXPECT_EQ(failureOf(error).code, 103);
    EXPECT_EQ(table.searchFormat(300, error), nullptr);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TFORMATS"), 0);

    // The caller owns the unit of work: a rollback takes the row along.
    TvxError fresh;
    ASSERT_EQ(table.insertRow(TvxFormatRow(301, "MINE", 301, "S", "F"), *conn_, fresh), 0u)
        << describe(fresh);
    ASSERT_EQ(conn_->rollback(fresh), 0u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TFORMATS"), 0);
}

TEST_F(ModelTest, AModelIsInsertedAndReadBackThroughItsIndexTable) {
    TvxError error;
    {
        TvxModel empty("M0", 100000, "IXMODEL0", 0, 1208, "/m/zero.xml", error);
        TvxModelTable none("IXNOMODEL", *conn_, error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
        const TvxModel* model = &empty;
        bool end = false;
        EXPECT_EQ(none.fetch(model, &end, error), 0u) << describe(error);
        EXPECT_TRUE(end);
        // A null end flag neither fetches nor hands out a model.
        EXPECT_EQ(none.fetch(model, nullptr, error), 0u);
        EXPECT_EQ(model, nullptr);
    }

    TvxModel first("MODEL1", 100002, "IXMODEL1", 0, 1208, "/models/one.xml", error);
    TvxModel second("MODEL2", 100001, "IXMODEL1", 1, 819, "/models/two.xml", error);
    TvxModel other("MODEL3", 100000, "IXMODEL2", 0, 1208, "/models/three.xml", error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    EXPECT_EQ(first.getModelFile(), "/models/one.xml");
    ASSERT_EQ(first.insertRow(*conn_, error), 0u) << describe(error);
    ASSERT_EQ(second.insertRow(*conn_, error), 0u) << describe(error);
    ASSERT_EQ(other.insertRow(*conn_, error), 0u) << describe(error);

    TvxModelTable table("IXMODEL1", *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    const TvxModel* one = nullptr;
    const TvxModel* two = nullptr;
    bool end = true;
    ASSERT_EQ(table.fetch(one, &end, error), 0u) << describe(error);
    ASSERT_FALSE(end);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->getModelName(), "MODEL1");
    EXPECT_EQ(one->getFormatIdentifier(), 100002);
    EXPECT_EQ(one->getIndexIdentifier(), "IXMODEL1");
    EXPECT_EQ(one->getModelNumber(), 0);
    EXPECT_EQ(one->getCCSID(), 1208);
    EXPECT_EQ(one->getModelFile(), "/models/one.xml");
    ASSERT_EQ(table.fetch(two, &end, error), 0u) << describe(error);
    ASSERT_FALSE(end);
    EXPECT_EQ(two, one);  // the table's one model, overwritten
    EXPECT_EQ(two->getModelName(), "MODEL2");
    EXPECT_EQ(two->getModelNumber(), 1);
    EXPECT_EQ(two->getCCSID(), 819);
    EXPECT_EQ(two->getIndexIdentifier(), "IXMODEL1");
    ASSERT_EQ(table.fetch(two, &end, error), 0u);
    EXPECT_TRUE(end);

    // Nothing was committed: a rollback leaves no row.
    ASSERT_EQ(conn_->rollback(error), 0u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TMODELS"), 0);
}

TEST_F(ModelTest, RefusalsComeFromTheHostOrTheTable) {
    // MODELNAME is NOT NULL: a model whose name was never set is refused
    // by the host, with the host's code.
    struct Unnamed : TvxModel {
        explicit Unnamed(TvxError& error) : TvxModel(error) {}
    };
    TvxError error;
    Unnamed unnamed(error);
    EXPECT_EQ(unnamed.insertRow(*conn_, error), 1u);
    EXPECT_STREQ(error.currentEntry().diag.sqlState, "23502");

    // A table whose statement was never made is refused, not dereferenced.
    TvxError failed;
    failed.setTvxError(103, 0x1B000000, 9);
    TvxModelTable closed("IXMODEL1", *conn_, failed);
    TvxError later;
    const TvxModel* model = nullptr;
    bool end = false;
    EXPECT_EQ(closed.fetch(model, &end, later), 1u);
    EXPECT_EQ(failureOf(later).code, 103);
    EXPECT_EQ(later.currentEntry().reason, 1u);
    EXPECT_EQ(model, nullptr);
}

}  // namespace
