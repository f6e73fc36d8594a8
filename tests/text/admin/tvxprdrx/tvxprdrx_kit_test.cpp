// tvxprdrx on the host tests' kit instance over indexes that tvxprcrx made,
// through the distributed command: drop mode, cleanup mode under the locks,
// another process's update lock, and a missing index directory.
#include "tests/support/child_process.h"
#include "tests/text/admin/tvxprdrx/drop_kit.h"
#include "tvxdrx.h"
#include "tvxlm.h"

namespace {

using namespace dropkit;

// A process that holds the index's update lock until the object goes.
class UpdateLockHolder {
public:
    explicit UpdateLockHolder(const std::string& index)
        : child_(TVX_CTL_LOCK_CHILD, {hosttest::kInstance, hosttest::kAlias, index, "U"}) {
        held_ = child_.line() == "held";
    }
    ~UpdateLockHolder() {
        child_.send("go");
        child_.wait();
    }
    bool held() const { return held_; }

private:
    tvxtest::ChildProcess child_;
    bool held_ = false;
};

// The index entries of the kit database in the lock table; -1 when the
// lock service does not answer.
int64_t lockEntries() {
    void* service = nullptr;
    TVXLM_LOCK_ERROR e{0, 0};
    if (TvxGetLockingService(hosttest::kInstance, "TEXT", &service, &e) != TVXLM_RC_OK) return -1;
    TVXLM_LOCK_STATUS* status = nullptr;
    int64_t entries = -1;
    if (TvxGetLockingStatus(service, hosttest::kAlias, nullptr, &status, &e) == TVXLM_RC_OK) {
        entries = status->uIndexesInUse;
        TvxFreeStatusMemory(status);
    }
    TvxDiscardLockingService(&service, &e);
    return entries;
}

TEST_F(DropIndex, DropModeRemovesTheEngineIndexTheCacheFilesAndTheLockEntry) {
    const std::string cache = base("cache");
    created(cache);
    const std::vector<std::string> files = cacheFiles(cache);
    {
        UpdateLockHolder once(settings_.identifier);
        ASSERT_TRUE(once.held());
    }
    const int64_t before = lockEntries();
    ASSERT_GE(before, 1);
    const Outcome o = drop({});
    EXPECT_EQ(o.rating, 0u) << o.code << " " << o.insert;
    EXPECT_EQ(engineFiles(), std::vector<std::string>{});
    EXPECT_TRUE(allExist(files, false));
    EXPECT_EQ(lockEntries(), before - 1);
}

TEST_F(DropIndex, CleanupModeDestroysWhatItIsGiven) {
    const std::string cache = base("cache");
    created(cache);
    // The record's own directory: the engine index goes; again, when it is
    // gone already, the run succeeds all the same.
    for (int round = 0; round < 2; ++round) {
        const Outcome o = drop({{"-xd", settings_.indexDirectory}});
        EXPECT_EQ(o.rating, 0u) << round << ": " << o.code << " " << o.insert;
        EXPECT_EQ(engineFiles(), std::vector<std::string>{});
    }
    // A former cache directory: its files go; an empty one deletes nothing.
    const std::string former = base("former");
    const std::vector<std::string> formerFiles = cacheFiles(former);
    const std::vector<std::string> ownFiles = cacheFiles(cache);
    EXPECT_EQ(drop({{"-CD", former}}).rating, 0u);
    EXPECT_TRUE(allExist(formerFiles, false));
    EXPECT_TRUE(allExist(ownFiles, true));
    EXPECT_EQ(drop({{"-CD", ""}}).rating, 0u);
    EXPECT_TRUE(allExist(ownFiles, true));
}

TEST_F(DropIndex, ANonCacheableIndexKeepsTheFilesOfAGivenCacheDirectory) {
    created();
    const std::string former = base("former");
    const std::vector<std::string> files = cacheFiles(former);
    const Outcome o = drop({{"-CD", former}});
    EXPECT_EQ(o.rating, 0u) << o.code << " " << o.insert;
    EXPECT_TRUE(allExist(files, true));
    EXPECT_FALSE(engineFiles().empty());
}

TEST_F(DropIndex, AnUpdateLockHeldElsewhereStopsTheCleanupButNotTheCacheFiles) {
    const std::string cache = base("cache");
    created(cache);
    const std::string former = base("former");
    const std::vector<std::string> files = cacheFiles(former);
    UpdateLockHolder other(settings_.identifier);
    ASSERT_TRUE(other.held());
    const Outcome o = drop({{"-xd", settings_.indexDirectory}, {"-CD", former}});
    EXPECT_EQ(o.rating, 1u);
    EXPECT_EQ(o.kind, TVX_ERROR_LOCKMGR);
    EXPECT_TRUE(allExist(files, false));
    EXPECT_FALSE(engineFiles().empty());

    // In the test's process: the lock manager's entry follows the product
    // entry 1 that seeds the lock steps (the assignment to the caller's
    // object keeps no reasons), and the other process's lock is still held
    // (none was released).
    TvxError error;
    EXPECT_EQ(dropTextIndexOnNode(settings_.identifier, settings_.indexDirectory, "", false, *conn_, error),
              1u);
    const TvxErrorInfo& info = error.ivErrorInfo;
    const TvxErrorEntry& before = info.entries[(info.current + TVX_ERROR_HISTORY - 1) % TVX_ERROR_HISTORY];
    EXPECT_EQ(error.currentEntry().kind, TVX_ERROR_LOCKMGR);
    EXPECT_EQ(before.kind, TVX_ERROR_TVX);
    EXPECT_EQ(before.errorCode, 1);
    EXPECT_EQ(drop({{"-xd", settings_.indexDirectory}}).kind, TVX_ERROR_LOCKMGR);
    EXPECT_FALSE(engineFiles().empty());
}

// The partition's working directory missing: the driver cannot be built
// (the index library's reason 26). That fails the run on an instance
// without a partition list; on a partitioned one the index was never made
// on the partition and the run goes on (in the test's process, with a list
// of the one partition).
TEST_F(DropIndex, AMissingDirectoryIsForgivenOnAPartitionedInstanceOnly) {
    created();
    // With a row in the table the driver does not take the partition for
    // one that holds nothing.
    run("INSERT INTO {S}.DOCS (ID1, ID2, DOC, TITLE) VALUES (1, 'k1', 'a text', 't1')");
    TvxError error;
    ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    std::filesystem::remove_all(node(settings_.workDirectory, 0));
    const Outcome o = drop({});
    EXPECT_EQ(o.rating, 1u);
    EXPECT_EQ(o.kind, TVX_ERROR_PX5);
    EXPECT_FALSE(engineFiles().empty());

    const std::string list = instanceDirectory() + "/xdqnodes.cfg";
    ASSERT_FALSE(exists(list));
    std::ofstream(list) << "0 localhost\n";
    TvxXDQNodesCfg::testForget();
    const unsigned rc = dropTextIndexOnNode(settings_.identifier, "", "", false, *conn_, error);
    std::remove(list.c_str());
    TvxXDQNodesCfg::testForget();
    EXPECT_EQ(rc, 0u) << describe(error);
    EXPECT_TRUE(holdsNoError(error)) << describe(error);
}

TEST_F(DropIndex, AnEmptyIdentifierTouchesNothing) {
    created();
    const std::vector<Outcome> outcomes = distribute("tvxprdrx", {{"-x", ""}});
    ASSERT_FALSE(outcomes.empty());
    EXPECT_EQ(outcomes.front().rating, 1u);
    EXPECT_EQ(outcomes.front().code, 103);
    EXPECT_FALSE(engineFiles().empty());
}

}  // namespace
