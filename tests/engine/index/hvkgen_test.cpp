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
    // A word a killed writer left would stay unsettled for a later test
    // whose directory takes the same slot.
    void TearDown() override {
        hvk_GenClearPrivateWords();
        ScratchDir::TearDown();
    }
    // The word of dir/name, read now.
    uint64_t wordOf(const std::string& dir, const std::string& name) {
        struct stat st;
        if (::stat((dir + "/" + name).c_str(), &st) != 0) return 0;
        const std::atomic<uint64_t>* w = hvk_GenWord(st.st_dev, st.st_ino);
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
