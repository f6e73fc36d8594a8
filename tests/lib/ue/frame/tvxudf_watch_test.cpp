// The watch that vouches for an index's stamp: every change the stamp
// would see ends it, changes of other entries and our own reads do not, a
// path it cannot watch leaves the stamp to be compared, a forked child
// never reads the parent's queue, and the number of watched indexes is
// bounded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/scratch_dir.h"
#include "tvxudf_stamp.h"
#include "tvxudf_watch.h"

namespace {

namespace fs = std::filesystem;

void write(const std::string& path, const std::string& text, std::ios::openmode mode = std::ios::trunc) {
    std::ofstream(path, std::ios::out | mode) << text;
}

// <scratch>/parent/dir holding the index IDX: a directory IDX with a file,
// a file IDX.DIX, and the entries OTHER and IDXS, which are not its own.
class Watch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.made());
        dir = scratch.path() + "/parent/dir/";
        fs::create_directories(dir + "IDX");
        write(dir + "IDX/inner", "i");
        write(dir + "IDX.DIX", "d");
        write(dir + "OTHER", "o");
        write(dir + "IDXS", "s");
    }
    TvxIndexStamp stamp(const std::string& name = "IDX") { return TvxStampIndex(dir, name, nullptr, true); }
    bool stands(const TvxIndexStamp& s, const std::string& name = "IDX") {
        return TvxStampStands(dir, name, s);
    }

    tvxtest::ScratchDir scratch{"tvxwatch"};
    std::string dir;
};

TEST_F(Watch, EveryChangeTheStampSeesEndsItAndOthersDoNot) {
    const struct {
        const char* what;
        std::function<void(const std::string&)> change;
        bool stands;
    } cases[] = {
        {"a file of the index grows",
         [](const std::string& d) { write(d + "IDX.DIX", "more", std::ios::app); }, false},
        {"a file of the index is rewritten in place",
         [](const std::string& d) {
             const int fd = open((d + "IDX.DIX").c_str(), O_WRONLY);
             ASSERT_EQ(pwrite(fd, "D", 1, 0), 1);
             close(fd);
         },
         false},
        {"a file of the index changes mode",
         [](const std::string& d) { chmod((d + "IDX.DIX").c_str(), 0600); }, false},
        {"an entry of the index comes", [](const std::string& d) { write(d + "IDX.new", "n"); }, false},
        {"an entry of the index is renamed",
         [](const std::string& d) { fs::rename(d + "IDX.DIX", d + "IDX.old"); }, false},
        {"an entry of the index goes", [](const std::string& d) { fs::remove(d + "IDX.DIX"); }, false},
        {"an entry comes in the index's directory entry",
         [](const std::string& d) { write(d + "IDX/more", "m"); }, false},
        {"the index directory is renamed",
         [](const std::string& d) {
             fs::rename(fs::path(d).parent_path(), fs::path(d).parent_path().string() + "2");
         },
         false},
        {"an ancestor is renamed",
         [](const std::string& d) {
             const fs::path parent = fs::path(d).parent_path().parent_path();
             fs::rename(parent, parent.string() + "2");
         },
         false},
        {"another entry comes", [](const std::string& d) { write(d + "OTHER2", "o"); }, true},
        {"another entry is written", [](const std::string& d) { write(d + "IDXS", "more", std::ios::app); },
         true},
        {"another entry goes", [](const std::string& d) { fs::remove(d + "OTHER"); }, true},
        {"the index's files are read",
         [](const std::string& d) {
             std::ifstream in(d + "IDX.DIX");
             std::string text;
             in >> text;
             EXPECT_EQ(text, "d");
             EXPECT_TRUE(fs::exists(d + "IDX/inner"));
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        fs::remove_all(scratch.path() + "/parent");
        fs::remove_all(scratch.path() + "/parent2");
        SetUp();
        const TvxIndexStamp before = stamp();
        ASSERT_TRUE(before.taken);
        ASSERT_NE(before.watched, 0u);
        ASSERT_TRUE(stands(before));
        c.change(dir);
        EXPECT_EQ(stands(before), c.stands);
        if (!c.stands && fs::exists(dir)) {
            // The next stamp watches again.
            const TvxIndexStamp after = stamp();
            EXPECT_NE(after.watched, before.watched);
            EXPECT_TRUE(stands(after));
            EXPECT_FALSE(stands(before));
        }
    }
}

// Two indexes in one directory share its watches: a change of one leaves
// the other standing, and either's new watch keeps the ancestors' watch
// that both need.
TEST_F(Watch, IndexesOfOneDirectoryStandApart) {
    write(dir + "TWO.DIX", "t");
    const TvxIndexStamp one = stamp(), two = stamp("TWO");
    ASSERT_TRUE(stands(one));
    ASSERT_TRUE(stands(two, "TWO"));
    write(dir + "IDX.DIX", "x", std::ios::app);
    EXPECT_FALSE(stands(one));
    EXPECT_TRUE(stands(two, "TWO"));
    const TvxIndexStamp again = stamp();
    ASSERT_TRUE(stands(again));
    EXPECT_FALSE(stands(again, "TWO")) << "an epoch stands only for its own index";
    const fs::path parent = fs::path(dir).parent_path().parent_path();
    fs::rename(parent, parent.string() + "2");
    EXPECT_FALSE(stands(again));
    EXPECT_FALSE(stands(two, "TWO"));
}

// Where no watch can be had the stamp is still taken, and only a
// comparison can vouch for it.
TEST_F(Watch, APathItCannotWatchLeavesTheStampToBeCompared) {
    fs::create_symlink(scratch.path() + "/parent", scratch.path() + "/link");
    fs::create_directories(scratch.path() + "/parent/x");
    const std::string paths[] = {scratch.path() + "/link/dir/", scratch.path() + "/parent/./dir/",
                                 scratch.path() + "/parent/x/../dir/"};
    for (const std::string& p : paths) {
        SCOPED_TRACE(p);
        const TvxIndexStamp s = TvxStampIndex(p, "IDX", nullptr, true);
        EXPECT_TRUE(s.taken);
        EXPECT_EQ(s.watched, 0u);
        EXPECT_FALSE(TvxStampStands(p, "IDX", s));
    }
    const TvxIndexStamp missing = TvxStampIndex(scratch.path() + "/none/", "IDX", nullptr, true);
    EXPECT_FALSE(missing.taken);
    EXPECT_FALSE(TvxStampStands(scratch.path() + "/none/", "IDX", missing));
}

// The child inherits the instance, whose queue it shares with the parent:
// a change the child makes and tests is still seen by the parent.
TEST_F(Watch, AForkedChildLeavesTheParentsEventsQueued) {
    const TvxIndexStamp before = stamp();
    ASSERT_TRUE(stands(before));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        write(dir + "IDX.DIX", "child", std::ios::app);
        const bool inherited = TvxStampStands(dir, "IDX", before);
        const TvxIndexStamp own = TvxStampIndex(dir, "IDX", nullptr, true);
        const bool ownStands = TvxStampStands(dir, "IDX", own);
        _exit(!inherited && own.watched > before.watched && ownStands ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child vouched for the parent's stamp or could not watch";
    EXPECT_FALSE(stands(before));
}

// Beyond the bound the least recently used index is no longer watched, and
// the process's descriptors stay as they were.
TEST_F(Watch, TheWatchedIndexesAreBounded) {
    auto descriptors = [] {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator("/proc/self/fd")) n += !e.path().empty();
        return n;
    };
    const TvxIndexStamp first = stamp();
    ASSERT_TRUE(stands(first));
    const size_t fds = descriptors();
    for (size_t i = 0; i < kTvxWatchedIndexMax; ++i) {
        const std::string name = "N" + std::to_string(i);
        write(dir + name, "n");
        EXPECT_NE(stamp(name).watched, 0u) << name;
    }
    EXPECT_LE(TvxWatchedIndexCount(), kTvxWatchedIndexMax);
    EXPECT_FALSE(stands(first));
    EXPECT_EQ(descriptors(), fds);
    const TvxIndexStamp last = stamp("N" + std::to_string(kTvxWatchedIndexMax - 1));
    EXPECT_TRUE(stands(last, "N" + std::to_string(kTvxWatchedIndexMax - 1)));
}

}  // namespace
