// UPDATE INDEX on a kit instance of four partitions: the partition list is
// that of the index's event table, in a table space over all four, and a
// first update starts only the update run, on every one of them.
#include <fstream>

#include "tvxupd_kit.h"

namespace {

using namespace upd;

class UpdateOnFour : public UpdateIndex {
protected:
    UpdateOnFour() {
        tablespace_ = "UPSPACE4";
        partitions_.clear();
    }
    void SetUp() override {
        ASSERT_TRUE(hosttest::admin(kDrop + std::string("INSERT INTO xdqhost.nodegroups VALUES ('UPGROUP4', "
                                                        "ARRAY[3, 1, 0, 2]); INSERT INTO xdqhost.tablespaces "
                                                        "VALUES ('UPSPACE4', 91, 'A', 'UPGROUP4');")));
        UpdateIndex::SetUp();
        if (HasFatalFailure()) return;
        std::ofstream(scratch_.file("IXI/xdqnodes.cfg"))
            << "0 localhost 0\n1 localhost 1\n2 localhost 2\n3 localhost 3\n";
    }
    void TearDown() override {
        UpdateIndex::TearDown();
        hosttest::admin(kDrop);
    }
    static constexpr const char* kDrop =
        "DELETE FROM xdqhost.tablespaces WHERE tbspace = 'UPSPACE4'; DELETE FROM xdqhost.nodegroups WHERE "
        "ngname = 'UPGROUP4';";
};

TEST_F(UpdateOnFour, TheFirstUpdateRunsTheUpdateOnEveryPartition) {
    makeIndex();
    auto command = update([](TvxCommandInput& in) { in.ivReorganize = 1; });
    TvxError error;
    ASSERT_EQ(execute(*command, error), 0u) << describe(error);
    EXPECT_EQ(command->ivNodeList, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(calls(), "tvxprupx 0 update\ntvxprupx 1 update\ntvxprupx 2 update\ntvxprupx 3 update\n");
    for (int partition = 0; partition < 4; ++partition)
        EXPECT_EQ(parameters(partition, "update"), workerFile("-mx \r\n", 0, 0)) << partition;
    EXPECT_EQ(updateState().substr(0, 2), "1 ");
    EXPECT_EQ(triggers(), 4);
}

}  // namespace
