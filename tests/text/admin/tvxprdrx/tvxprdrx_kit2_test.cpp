// tvxprdrx through the distributed command on a kit instance of two
// partitions, over an index that tvxprcrx made on both: drop mode empties
// every partition, and a partition whose working directory is missing is
// forgiven, since the instance has a partition list.
#include "tests/text/admin/tvxprdrx/drop_kit.h"

namespace {

using namespace dropkit;

TEST_F(DropIndex, DropModeRemovesTheEngineIndexAndTheCacheFilesOnEveryPartition) {
    const std::string cache = base("cache");
    created(cache);
    std::vector<std::vector<std::string>> files;
    for (int p : partitions()) files.push_back(cacheFiles(cache, p));
    const std::vector<Outcome> outcomes = dropEverywhere({});
    ASSERT_EQ(outcomes.size(), partitions().size());
    for (size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(partitions()[i]);
        EXPECT_EQ(outcomes[i].rating, 0u) << outcomes[i].code << " " << outcomes[i].insert;
        EXPECT_EQ(engineFiles(partitions()[i]), std::vector<std::string>{});
        EXPECT_TRUE(allExist(files[i], false));
    }
}

// Partition 1 holds rows of the table, so that its missing working
// directory is the driver's failure (reason 26) and not an empty partition.
TEST_F(DropIndex, AMissingWorkingDirectoryOnOnePartitionIsForgiven) {
    created();
    for (int key = 1; key <= 4; ++key)
        run("INSERT INTO {S}.DOCS (ID1, ID2, DOC, TITLE) VALUES (" + std::to_string(key) +
            ", 'k', 'a text', 't')");
    TvxError error;
    ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    ASSERT_GE(count("SELECT COUNT(*) FROM " + schema_ + ".DOCS WHERE DBPARTITIONNUM(DOC)=1"), 1);
    ASSERT_TRUE(TvxXDQNodesCfg::isAvailable());
    std::filesystem::remove_all(node(settings_.workDirectory, 1));
    const std::vector<Outcome> outcomes = dropEverywhere({});
    ASSERT_EQ(outcomes.size(), 2u);
    for (const Outcome& o : outcomes) EXPECT_EQ(o.rating, 0u) << o.code << " " << o.insert;
    EXPECT_EQ(engineFiles(0), std::vector<std::string>{});
}

}  // namespace
