// The partition list of the server index command frame on a kit instance
// of four partitions: the event table lies in a table space whose
// partition group names the partitions 3, 1, 3 and 2.
#include "ixcmd_kit.h"

namespace {

using namespace ixcmdtest;

class FourPartitionFrame : public IndexDb {
protected:
    void SetUp() override {
        IndexDb::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(
            hosttest::admin(kDropGroup + std::string("INSERT INTO xdqhost.nodegroups VALUES ('IXGROUP', "
                                                     "ARRAY[3, 1, 3, 2]); INSERT INTO xdqhost.tablespaces "
                                                     "VALUES ('IXSPACE', 77, 'A', 'IXGROUP');")));
        run("DROP TABLE {S}.EVT");
        run("CREATE TABLE {S}.EVT (TIME TIMESTAMP, K INTEGER) IN IXSPACE");
    }
    void TearDown() override {
        IndexDb::TearDown();
        hosttest::admin(kDropGroup);
    }
    static constexpr const char* kDropGroup =
        "DELETE FROM xdqhost.tablespaces WHERE tbspace = 'IXSPACE'; DELETE FROM xdqhost.nodegroups WHERE "
        "ngname "
        "= 'IXGROUP';";
};

TEST_F(FourPartitionFrame, TheListIsAscendingWithoutDuplicates) {
    auto activate = command<Activate>(input(TVX_CMD_ACTIVATE_CACHE, kUser, "IDX1"));
    TvxError error;
    ASSERT_EQ(activate->createIndexObject(error), 0u) << describe(error);
    ASSERT_EQ(activate->createNodeList(error), 0u) << describe(error);
    EXPECT_EQ(activate->ivNodeList, (std::vector<int32_t>{1, 2, 3}));
}

}  // namespace
