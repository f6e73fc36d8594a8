// The folders a command names for an index's files (index, work and cache
// directories) and the NODE folders the workers make there, against what
// another local account may do: an existing NODE folder not the owner's
// alone or a symbolic link, a named folder below one that other accounts
// may write without the sticky bit, and one in a database server's data
// directory are refused with error 360, which says which folder and why. An
// administrator's own 0755 folder and a sticky shared one still take an
// index.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/other_account.h"
#include "tests/support/scratch_dir.h"
#include "tvxerror.h"
#include "tvxnodedir.h"

namespace {

std::string insertOf(const TvxError& error) {
    const TvxErrorEntry& e = error.currentEntry();
    return e.insertCount > 0 ? std::string(e.insertTexts[0], static_cast<size_t>(e.insertLengths[0])) : "";
}

class IndexFolderTrust : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.made());
        // The scratch folder is the owner's alone, like /tmp's entries.
        ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    }
    std::string folder(const std::string& name, mode_t mode) {
        const std::string path = dir_.file(name);
        EXPECT_EQ(::mkdir(path.c_str(), mode), 0) << path;
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
        return path;
    }
    tvxtest::ScratchDir dir_;
};

TEST_F(IndexFolderTrust, NamedFoldersAndTheirNodeFoldersAreTheOwnersAlone) {
    const std::optional<tvxtest::Account> other = tvxtest::otherAccount();
    if (!other) GTEST_SKIP() << "needs root and the account xdqplain";
    const std::string as = "runuser -u " + other->name + " -- ";
    const std::string own = folder("own", 0755);
    const std::string sticky = folder("sticky", 01777);
    const std::string stickyLink = folder("stickylink", 01777);
    const std::string open = folder("open", 0777);
    const std::string below = folder("open/below", 0700);
    const std::string ownNode = folder("ownnode", 0755);
    ASSERT_EQ(::mkdir((ownNode + "/NODE0000").c_str(), 0755), 0);
    const std::string data = folder("data", 0700);
    std::ofstream(data + "/PG_VERSION") << "15\n";
    ASSERT_EQ(::mkdir((data + "/global").c_str(), 0700), 0);
    std::ofstream(data + "/global/pg_control") << "control";
    const std::string inData = folder("data/indexes", 0700);
    ASSERT_EQ(std::system((as + "mkdir -m 0777 " + sticky + "/NODE0000").c_str()), 0);
    ASSERT_EQ(std::system((as + "mkdir -m 0700 " + stickyLink + "/target && " + as + "ln -s " + stickyLink +
                           "/target " + stickyLink + "/NODE0000")
                              .c_str()),
              0);

    const struct {
        std::string directory;
        uint64_t reason;  // 0 taken
        std::string says;
    } cases[] = {
        {own, 0, ""},
        {open, 10, "other accounts may replace folders"},
        {below, 10, open},
        {inData, 10, "data directory " + data},
        {sticky, 11, "\"" + other->name + "\""},
        {stickyLink, 11, "symbolic link"},
        {ownNode, 11, "mode 0755"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory);
        TvxError error;
        EXPECT_EQ(createIndexDirectories(0, c.directory, error), c.reason == 0 ? 0u : 1u);
        if (c.reason == 0) {
            struct stat st {};
            ASSERT_EQ(::lstat((c.directory + "/NODE0000").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            EXPECT_EQ(st.st_uid, ::geteuid());
            continue;
        }
        EXPECT_EQ(error.currentEntry().errorCode, 360);
        EXPECT_EQ(error.currentEntry().reason, c.reason);
        EXPECT_NE(insertOf(error).find(c.says), std::string::npos) << insertOf(error);
        EXPECT_NE(insertOf(error).find(c.directory), std::string::npos) << insertOf(error);
    }
    // A sticky shared folder where nobody came first takes the index: the
    // sticky bit keeps the owner's NODE folder to the owner.
    ASSERT_EQ(std::system(("rm -rf " + sticky + "/NODE0000").c_str()), 0);
    TvxError error;
    EXPECT_EQ(createIndexDirectories(0, sticky, error), 0u) << insertOf(error);
}

}  // namespace
