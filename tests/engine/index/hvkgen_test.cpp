// The generation words of index directories: a change announced moves the
// word of the directory, by whatever path it is named; a writer in its
// midst, or one that never ended, leaves the word unsettled.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/index/hvkgen.h"
#include "tests/engine/fs_fixture.h"

// Every engine test process keeps its words to itself and the processes it
// forks: a change in another test process never costs a held test an open.
static const bool g_privateWords = (hvk_GenUsePrivateWords(), true);

namespace {

class GenWords : public ScratchDir {
protected:
    // A word a killed writer left (here, or in a test before that killed
    // a forked writer) stays unsettled for a directory that takes its slot.
    void SetUp() override {
        ScratchDir::SetUp();
        hvk_GenClearPrivateWords();
    }
    void TearDown() override {
        hvk_GenClearPrivateWords();
        ScratchDir::TearDown();
    }
    // The word of dir/name, read now.
    uint64_t wordOf(const std::string& dir, const std::string& name) {
        struct stat st;
        if (::stat((dir + "/" + name).c_str(), &st) != 0) return 0;
        const std::atomic<uint64_t>* w = hvk_GenWordOf(dir.c_str(), name.c_str(), st.st_dev, st.st_ino);
        return w != nullptr ? w->load() : 0;
    }
};

}  // namespace

// Each case: what is done between a first and a second reading of the word
// of "d/ix", and what the second reading shows against the first.
TEST_F(GenWords, AnnouncedChangesMoveTheWordOfTheirDirectory) {
    ASSERT_TRUE(g_privateWords);
    std::filesystem::create_directories(path("d/ix"));
    std::filesystem::create_directories(path("d/iy"));
    std::filesystem::create_directory_symlink(path("d"), path("link"));
    const std::string d = path("d"), link = path("link");
    struct Case {
        const char* what;
        std::function<void()> between;
        bool moved, settled;
    };
    const Case cases[] = {
        {"nothing", [] {}, false, true},
        {"a change", [&] { HvkIndexChange c(d.c_str(), "ix"); }, true, true},
        {"a change named through a link", [&] { HvkIndexChange c(link.c_str(), "ix"); }, true, true},
        {"a change of two, this the second", [&] { HvkIndexChange c(d.c_str(), "iy", d.c_str(), "ix"); },
         true, true},
        {"two changes, one inside the other",
         [&] {
             HvkIndexChange outer(d.c_str(), "ix");
             HvkIndexChange inner(d.c_str(), "ix");
         },
         true, true},
        {"a change of an index that is not there", [&] { HvkIndexChange c(d.c_str(), "none"); }, false, true},
        {"a writer killed in its midst", [&] { hvk_GenBeginOnly(d.c_str(), "ix"); }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path("d/ix"));
        std::filesystem::create_directories(path("d/ix"));  // a directory of its own, a word of its own
        const uint64_t before = wordOf(d, "ix");
        ASSERT_TRUE(hvk_GenSettled(before));
        c.between();
        const uint64_t after = wordOf(d, "ix");
        EXPECT_EQ(c.moved, after != before);
        EXPECT_EQ(c.settled, hvk_GenSettled(after));
    }
}

// A reader between a writer's announcements reads a word that shows the
// writer; once the writer is done the word is settled again, and moved.
TEST_F(GenWords, AWriterInItsMidstShows) {
    std::filesystem::create_directories(path("ix"));
    const uint64_t before = wordOf(dir, "ix");
    uint64_t during = 0;
    {
        HvkIndexChange c(dir.c_str(), "ix");
        during = wordOf(dir, "ix");
    }
    const uint64_t after = wordOf(dir, "ix");
    EXPECT_FALSE(hvk_GenSettled(during));
    EXPECT_TRUE(hvk_GenSettled(after));
    EXPECT_NE(before, after);
    EXPECT_NE(during, after);
}

// A reader trusts a word only where every process that may change the
// index may also announce in the table: the index directory and the
// directory it lies in are the table's owner's, writable by no one else
// but a group that is the table's, and the table writable by its owner
// (and group, where that group may write the directories).
TEST_F(GenWords, AWordIsTrustedOnlyWhereEveryWriterMayAnnounce) {
    const uint32_t me = getuid(), mine = getgid();
    const struct {
        const char* what;
        uint32_t uid, gid, mode;  // the table's
        mode_t in, index;         // the modes of the directory and the index directory
        bool trusted;
    } cases[] = {
        {"the owner's alone", me, mine, 0660, 0700, 0700, true},
        {"a table of another owner", me + 1, mine, 0660, 0700, 0700, false},
        {"a directory anyone may write", me, mine, 0660, 0777, 0700, false},
        {"an index directory anyone may write", me, mine, 0660, 0700, 0707, false},
        {"a group that may write, the table's", me, mine, 0660, 0770, 0770, true},
        {"a group that may write, not the table's", me, mine + 1, 0660, 0770, 0700, false},
        {"an index directory's group may write, not the table's", me, mine + 1, 0660, 0700, 0770, false},
        {"a group that may not write, not the table's", me, mine + 1, 0660, 0750, 0750, true},
        {"a table its group may not write", me, mine, 0600, 0770, 0700, false},
        {"a table its owner may not write", me, mine, 0060, 0700, 0700, false},
    };
    std::filesystem::create_directories(path("d/ix"));
    struct stat st;
    ASSERT_EQ(0, ::stat(path("d/ix").c_str(), &st));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hvk_GenPrivateOwner(false, c.uid, c.gid, c.mode);
        ASSERT_EQ(0, chmod(path("d").c_str(), c.in));
        ASSERT_EQ(0, chmod(path("d/ix").c_str(), c.index));
        EXPECT_EQ(c.trusted, hvk_GenWordOf(path("d").c_str(), "ix", st.st_dev, st.st_ino) != nullptr);
    }
    hvk_GenPrivateOwner(true, 0, 0, 0);
    chmod(path("d").c_str(), 0700);
    // Another directory than the stamps saw is never the word's.
    EXPECT_EQ(nullptr, hvk_GenWordOf(path("d").c_str(), "ix", st.st_dev, st.st_ino + 1));
}
