// The partitions of a new index on a kit instance of four partitions: a
// table in a table space over the partitions 2, 0 and 1, and a second
// table space over the partitions 1 and 3.
#include "crtcmd_kit.h"

namespace {

using namespace ixcmdtest;

class CreateNodes : public CreateDb {
protected:
    void SetUp() override {
        CreateDb::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(hosttest::admin(
            kDrop + std::string("INSERT INTO xdqhost.nodegroups VALUES ('CRGROUP3', ARRAY[2, 0, 1]), "
                                "('CRGROUP2', ARRAY[1, 3]); INSERT INTO xdqhost.tablespaces VALUES "
                                "('CRSPACE3', 81, 'A', 'CRGROUP3'), ('CRSPACE2', 82, 'A', 'CRGROUP2');")));
        run("CREATE TABLE {S}.SPREAD (K INTEGER NOT NULL PRIMARY KEY, D VARCHAR(100)) IN CRSPACE3");
        run("CREATE VIEW {S}.SV AS SELECT K, D FROM {S}.SPREAD");
    }
    void TearDown() override {
        CreateDb::TearDown();
        hosttest::admin(kDrop);
    }
    static constexpr const char* kDrop =
        "DELETE FROM xdqhost.tablespaces WHERE tbspace IN ('CRSPACE3', 'CRSPACE2'); DELETE FROM "
        "xdqhost.nodegroups WHERE ngname IN ('CRGROUP3', 'CRGROUP2');";

    // The command after its checks and its index information.
    std::unique_ptr<Create> built(const std::string& table, const std::string& space) {
        auto create = command<Create>(request([&](TvxCommandInput& in) {
            in.ivTableName = table;
            in.ivTablespaceName = space;
        }));
        TvxError error;
        EXPECT_EQ(create->checkIndex(error), 0u) << describe(error);
        EXPECT_EQ(create->createIndexObject(error), 0u) << describe(error);
        return create;
    }
};

TEST_F(CreateNodes, ATableOnThreePartitions) {
    auto create = built("SPREAD", "");
    TvxError error;
    ASSERT_EQ(create->getNodeInformation(error), 0u) << describe(error);
    EXPECT_EQ(create->ivNodeList, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(create->getIndexInformation()->getNumberOfNodes(), 3);
    EXPECT_EQ(create->getIndexInformation()->getFirstNode(), 0);
    EXPECT_EQ(create->ivTablespaceName, "CRSPACE3");  // the table's
    // a retry leaves the list as it is
    ASSERT_EQ(create->getNodeInformation(error), 0u) << describe(error);
    EXPECT_EQ(create->ivNodeList, (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(CreateNodes, ATableSpaceOutsideTheTablesPartitionGroup) {
    auto create = built("SPREAD", "CRSPACE2");
    TvxError error;
    EXPECT_EQ(create->getNodeInformation(error), 1u);
    EXPECT_EQ(entryOf(error), product(231, 631, 11, {"CRSPACE2", schema_, "SPREAD", "CRGROUP3"}));
}

TEST_F(CreateNodes, AViewMustLieOnOnePartition) {
    auto create = built("SV", "CRSPACE2");
    TvxError error;
    EXPECT_EQ(create->getNodeInformation(error), 1u);
    EXPECT_EQ(entryOf(error), product(232, 631, 33, {"CRSPACE2"}));
    // the scratch table is gone again
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABSCHEMA = 'XDQEXT' AND TABNAME = '" +
                    create->ivIndexIdentifier + "'"),
              0);
}

}  // namespace
