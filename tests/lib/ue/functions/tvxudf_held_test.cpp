// The index handles a process keeps between searches: kept after a
// success, used again while the index's files are unchanged, opened afresh
// after another process rebuilt, extended, shrank or merged the index or
// when the stamp's times are too recent to trust, released after a failure
// and for an index that is gone, bounded, and leaking nothing over many
// searches.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/lib/ue/functions/tvxue_search_keys.h"
#include "tests/lib/ue/tvxue_search_fixture.h"
#include "tests/support/child_process.h"
#include "tvxudf_held.h"
#include "tvxudf_props.h"
#include "tvxudf_search.h"

namespace {

using uetest::outcome;
using Keys = std::set<std::string>;

std::vector<uetest::Doc> documents() {
    return {
        {"ab", "apple kiwi"}, {"abc", "apple apple kiwi"}, {"d1", "apple banana"}, {"d2", "banana cherry"}};
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class KeptIndex : public ::testing::Test {
protected:
    void SetUp() override {
        TvxReleaseHeldIndexes();
        // Times are trusted at once; the commits the tests see replace files.
        TvxSetHeldIndexUnsureWindow(0);
        world = std::make_unique<uetest::SearchWorld>(documents());
        ASSERT_TRUE(world->ok());
        props = decoded(world->props());
    }
    void TearDown() override {
        TvxReleaseHeldIndexes();
        TvxSetHeldIndexUnsureWindow(100000000);
        if (world) {
            EXPECT_EQ(world->locksHeld(), 0u);
        }
    }

    TvxIndexProps decoded(const std::string& bytes) {
        propBytes = bytes;
        TvxIndexProps p;
        std::memset(&p, 0, sizeof p);
        TvxError e;
        EXPECT_EQ(TvxDecodeProps(reinterpret_cast<const unsigned char*>(propBytes.data()), propBytes.size(),
                                 &p, &e.ivErrorInfo),
                  0u)
            << outcome(e.ivErrorInfo);
        p.indexName = uetest::kIndexName;
        p.databaseName = database;
        p.ccsid = 1208;
        return p;
    }

    // The keys a bulk search of the argument finds; "failed: ..." with the
    // outcome when it fails.
    Keys search(const char* argument, const TvxIndexProps* on = nullptr) {
        return uetest::searchKeys(on != nullptr ? on : &props, argument);
    }

    // The indexer changes the index in a process of its own.
    void change(const std::string& mode, const std::vector<uetest::Doc>& docs,
                const std::string& directory = "") {
        const std::string file = scratch.file("docs." + std::to_string(++changes));
        {
            std::ofstream out(file);
            for (const uetest::Doc& d : docs) out << hex(d.name) << '\t' << d.body << '\n';
        }
        std::vector<std::string> args;
        if (!mode.empty()) args.push_back(mode);
        args.push_back(directory.empty() ? world->indexDirectory() : directory);
        args.push_back(uetest::kIndexName);
        if (mode != "--merge") args.push_back(file);
        tvxtest::ChildProcess child(TVX_TEST_INDEXER, args);
        const std::string said = child.line();
        EXPECT_EQ(child.wait(), 0) << said;
    }

    // Whether the keep holds open handles of the index for the next search.
    bool keptOpen(const TvxIndexProps& p) {
        TvxHeldIndex* held = TvxTakeHeldIndex(p.indexName, p.indexDirectory, p.workDirectory);
        if (held == nullptr) return false;
        const bool open = held->handles.indexSearch != nullptr;
        TvxReturnHeldIndex(held, true);
        return open;
    }

    std::unique_ptr<uetest::SearchWorld> world;
    std::string propBytes; /* the decoded properties point into it */
    char database[16] = "SAMPLE";
    TvxIndexProps props;
    tvxtest::ScratchDir scratch{"tvxheld"};
    int changes = 0;
};

TEST_F(KeptIndex, KeptAfterASuccessAndUsedWhileTheIndexIsUnchanged) {
    EXPECT_EQ(TvxHeldIndexCount(), 0u);
    EXPECT_EQ(search("\"apple\""), (Keys{"ab", "abc", "d1"}));
    EXPECT_EQ(TvxHeldIndexCount(), 1u);
    EXPECT_TRUE(keptOpen(props));
    EXPECT_EQ(search("\"banana\""), (Keys{"d1", "d2"}));
    EXPECT_EQ(search("\"kiwi\" & \"apple\""), (Keys{"ab", "abc"}));
    EXPECT_EQ(TvxHeldIndexCount(), 1u);
    EXPECT_EQ(TvxReleaseHeldIndexes(), 1u);
    EXPECT_EQ(TvxHeldIndexCount(), 0u);
}

// Each change of another process is seen by the next search: documents
// added, removed, merged away (the numbers the maps give change), and the
// index rebuilt with other documents.
TEST_F(KeptIndex, AnotherProcessesChangeIsSeenByTheNextSearch) {
    const struct {
        const char* mode;
        std::vector<uetest::Doc> docs;
        Keys apple, banana;
    } steps[] = {
        {"--add", {{"d3", "apple cherry"}, {"d4", "banana"}}, {"ab", "abc", "d1", "d3"}, {"d1", "d2", "d4"}},
        {"--remove", {{"ab", ""}, {"d1", ""}}, {"abc", "d3"}, {"d2", "d4"}},
        {"--merge", {}, {"abc", "d3"}, {"d2", "d4"}},
        {"--add", {{"ab", "banana again"}}, {"abc", "d3"}, {"ab", "d2", "d4"}},
        {"--rebuild", {{"x1", "apple"}, {"x2", "banana apple"}}, {"x1", "x2"}, {"x2"}},
    };
    EXPECT_EQ(search("\"apple\""), (Keys{"ab", "abc", "d1"}));
    for (const auto& step : steps) {
        ASSERT_TRUE(keptOpen(props)) << step.mode;
        change(step.mode, step.docs);
        EXPECT_FALSE(keptOpen(props)) << step.mode << ": the keep's handles are of the old files";
        EXPECT_EQ(search("\"apple\""), step.apple) << step.mode;
        EXPECT_EQ(search("\"banana\""), step.banana) << step.mode;
    }
}

// A stamp whose times may share a clock tick with a later change is not
// trusted where no watch of the index vouches for it (its directory named
// through a symbolic link): the next search opens the index again. Under
// the watch, begun before the stamp, the times do not matter.
TEST_F(KeptIndex, TooRecentTimesOpenTheIndexAgainWhereNoWatchVouches) {
    TvxSetHeldIndexUnsureWindow(int64_t{3600} * 1000000000);
    EXPECT_EQ(search("\"apple\""), (Keys{"ab", "abc", "d1"}));
    EXPECT_TRUE(keptOpen(props));

    std::string real = props.indexDirectory;
    while (real.size() > 1 && real.back() == '/') real.pop_back();
    const std::string link = scratch.file("linked");
    std::filesystem::create_directory_symlink(real, link);
    TvxIndexProps linked = props;
    std::snprintf(linked.indexDirectory, sizeof linked.indexDirectory, "%s/", link.c_str());
    EXPECT_EQ(search("\"apple\"", &linked), (Keys{"ab", "abc", "d1"}));
    EXPECT_EQ(TvxHeldIndexCount(), 2u);
    EXPECT_FALSE(keptOpen(linked));
    EXPECT_EQ(search("\"apple\"", &linked), (Keys{"ab", "abc", "d1"}));
}

// A failed search keeps nothing; an index that is gone fails as it does
// without a keep.
TEST_F(KeptIndex, FailuresAndAGoneIndexKeepNothing) {
    EXPECT_EQ(search("\"apple\""), (Keys{"ab", "abc", "d1"}));
    ASSERT_EQ(TvxHeldIndexCount(), 1u);
    const Keys syntax = search("\"apple\" &");
    ASSERT_EQ(syntax.size(), 1u);
    EXPECT_EQ(syntax.begin()->rfind("failed: ", 0), 0u) << *syntax.begin();
    EXPECT_EQ(TvxHeldIndexCount(), 0u);

    EXPECT_EQ(search("\"apple\""), (Keys{"ab", "abc", "d1"}));
    ASSERT_EQ(TvxHeldIndexCount(), 1u);
    for (const auto& entry : std::filesystem::directory_iterator(world->indexDirectory()))
        std::filesystem::remove_all(entry.path());
    const Keys gone = search("\"apple\"");
    EXPECT_EQ(TvxHeldIndexCount(), 0u);
    TvxReleaseHeldIndexes();
    EXPECT_EQ(search("\"apple\""), gone);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone.begin()->rfind("failed: ", 0), 0u) << *gone.begin();
}

// Many searches on many indexes: the keep holds at most its bound, the
// least recently used going first, and every search leaves the process's
// descriptors and heap as the first left them.
TEST_F(KeptIndex, TheKeepIsBoundedAndLeaksNothing) {
    std::vector<TvxIndexProps> others;
    const std::filesystem::path root =
        std::filesystem::path(world->indexDirectory()).parent_path().parent_path().parent_path();
    for (size_t i = 0; i <= kTvxHeldIndexMax; ++i) {
        const std::string parent = (root / ("other" + std::to_string(i))).string();
        std::filesystem::create_directories(parent + "/NODE0000");
        change("", {{"o" + std::to_string(i), "apple"}}, parent + "/NODE0000/");
        TvxIndexProps p = props;
        std::snprintf(p.indexDirectory, sizeof p.indexDirectory, "%s/NODE0000", parent.c_str());
        others.push_back(p);
    }
    for (const TvxIndexProps& p : others) EXPECT_EQ(search("\"apple\"", &p).size(), 1u);
    EXPECT_EQ(TvxHeldIndexCount(), kTvxHeldIndexMax);
    EXPECT_FALSE(keptOpen(others.front())) << "the least recently used set went first";
    EXPECT_TRUE(keptOpen(others.back()));

    auto descriptors = [] {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) n += !e.path().empty();
        return n;
    };
    TvxReleaseHeldIndexes();
    EXPECT_EQ(search("\"apple\""), (Keys{"ab", "abc", "d1"}));
    const size_t fds = descriptors();
    const size_t heap = uetest::heapInUse();
    for (int i = 0; i < 300; ++i) ASSERT_EQ(search(i % 2 ? "\"apple\"" : "\"kiwi\"").size(), i % 2 ? 3u : 2u);
    EXPECT_EQ(descriptors(), fds);
    EXPECT_LT(uetest::heapInUse(), heap + 64 * 1024);
    EXPECT_EQ(TvxHeldIndexCount(), 1u);
}

}  // namespace
