// Several processes take and release S and U locks on one table in shared
// memory; afterwards no lock is left and the free list is whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "lm_test_util.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace {

// Lays out a lock table in a file mapped as shared memory, starts four child processes that work
// on it by its path, and then inspects the table through the parent's own mapping. The children
// run at the same time, because all are started before the first answer is read. The final checks
// need every child to have ended, since they read the table without taking a latch.
TEST(LockContention, ProcessesShareOneTable) {
    TVXLM_TABLE_CONFIG tc{2, 2, 8, 80};
    TVXLM_DATABASE_CONFIG dc;
    TvxlmDefaultConfig(nullptr, &dc);
    dc.s = {0, 20000};  // the children yield between attempts
    dc.u = {0, 20000};
    int32_t size = 0;
    TVXLM_LOCK_ERROR e{0, 0};
    ASSERT_EQ(TvxlmComputeTableSize(&tc, &size, &e), TVXLM_RC_OK);
    // Adds one 32-bit word per lock behind the table, here 8 * 4 = 32 bytes, which the layout call
    // is not told about.
    const size_t total = static_cast<size_t>(size) + tc.maxLocksPerIndex * sizeof(uint32_t);

    const tvxtest::ScratchDir dir("tvxlmtable");
    ASSERT_TRUE(dir.made());
    const std::string path = dir.file("table");
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // The file must have its full length before it is used through the mapping: touching pages
    // past its end would raise SIGBUS.
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(total)), 0);
    void* map = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(map, MAP_FAILED);
    close(fd);
    // Must be complete before the first child starts, as the children find the table by the file's
    // path.
    TvxlmLayoutTable(map, "inst1", "TEXT", "INST1.TEXT.0000.LATCH", &tc, &dc);
    auto* table = static_cast<TVXLM_LOCK_TABLE*>(map);

    constexpr int kChildren = 4;
    std::vector<std::unique_ptr<tvxtest::ChildProcess>> children;
    for (int c = 0; c < kChildren; ++c) {
        // Each child gets the path, its 3000 rounds and a number of its own, 17 to 20.
        children.push_back(std::make_unique<tvxtest::ChildProcess>(
            TVX_LM_CHILD, std::vector<std::string>{path, "3000", std::to_string(17 + c)}));
        ASSERT_GT(children.back()->pid(), 0) << "child " << c;
    }
    long grantedAll = 0;
    for (int c = 0; c < kChildren; ++c) {
        const std::string line = children[c]->line();
        ASSERT_FALSE(line.empty()) << "child " << c;
        ASSERT_EQ(children[c]->wait(), 0) << "child " << c;
        long granted = -1, refused = -1, faults = -1;
        ASSERT_EQ(sscanf(line.c_str(), "done %ld %ld %ld", &granted, &refused, &faults), 3) << line;
        EXPECT_EQ(faults, 0) << "child " << c;
        // Each round counts once, as granted or as refused.
        EXPECT_EQ(granted + refused, 3000);
        grantedAll += granted;
    }
    // Without this, a run in which every request was refused would pass.
    EXPECT_GT(grantedAll, 0);

    // Every child found the same slots, and nothing is left behind.
    TVXLM_LT_DATABASE* db = nullptr;
    TVXLM_LT_INDEX* index = nullptr;
    ASSERT_EQ(TvxlmFindDatabase(table, "CONTENDED", &db, &e), TVXLM_RC_OK);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->slotNo, 0u);
    // Slot 1 is still unnamed, so children adding the same name at once did not make a second
    // entry.
    EXPECT_EQ(TvxlmDatabaseSlot(table, 1)->databaseName[0], 0);
    ASSERT_EQ(TvxlmFindIndex(table, db, "IX", &index, &e), TVXLM_RC_OK);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->slotNo, 0u);
    EXPECT_EQ(TvxlmIndexSlot(table, db, 1)->indexName[0], 0);
    // With no lock held, this walks the whole free list and finds each of the 8 entries exactly
    // once.
    EXPECT_EQ(lmtest::indexInvariantBroken(table, index), "");
    EXPECT_EQ(index->uLockCnt, 0u);
    EXPECT_EQ(TvxlmCheckInstanceForLocks(table, &e), TVXLM_RC_OK);
    // A latch word other than zero would mean that a child ended without giving the latch back.
    EXPECT_EQ(index->latch.latchWord, 0u);
    EXPECT_EQ(db->latch.latchWord, 0u);

    munmap(map, total);
}

}  // namespace
