// A search handle keeps the index open between searches: an unchanged index
// is searched without opening a file again, and every change of the index
// between two searches on the same handle is seen by the second one.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/inotify.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "engine/build/hvkimnt.h"
#include "engine/core/hvkbuf.h"
#include "engine/core/hvkparr.h"
#include "engine/index/hvkgen.h"
#include "engine/index/hvkidesc.h"
#include "engine/index/hvkmemo.h"
#include "engine/index/hvkopen.h"
#include "engine/index/hvkwatch.h"
#include "tests/engine/held_road.h"
#include "tests/engine/search_fixture.h"
#include "tests/engine/small_item_index.h"

namespace {

using Docs = std::vector<int32_t>;

std::atomic<int> g_opens{0};

int countingOpen(const char* path, int oflags, mode_t mode) {
    ++g_opens;
    return ::open(path, oflags, mode);
}

const HvkFsHooks kCountingHooks = {countingOpen, nullptr, nullptr, nullptr, nullptr,
                                   nullptr,      nullptr, nullptr, nullptr};

class HeldHandle : public SampleSearch {
protected:
    // Words left unsettled by writers killed in tests before (the crash
    // tests kill forked ones) would leave these tests' words untrusted.
    void SetUp() override {
        hvk_GenClearPrivateWords();
        SampleSearch::SetUp();
    }
    void TearDown() override {
        hvk_FsSetHooks(nullptr);
        hvk_HeldWatchSetHooks(nullptr);
        SampleSearch::TearDown();
    }
    // Opens made by one search of q on the fixture's handle.
    int opensOf(const char* q, Docs* docs) {
        hvk_FsSetHooks(&kCountingHooks);
        g_opens = 0;
        *docs = docsOf(q);
        hvk_FsSetHooks(nullptr);
        return g_opens;
    }
    // A search on a fresh handle.
    Found fresh(const char* q) {
        HvkStatus st{};
        HVKsearchIndex_Release(&handle, &st);
        return search(query(q));
    }
    // q searched three times on the held handle finds, hit for hit, what
    // want holds.
    void expectHeldFinds(const char* q, const Found& want) {
        for (int i = 0; i < 3; ++i) expectSameFound(want, search(query(q)), q);
    }
    // Bytes the held open remembers of the main part's vocabulary.
    uint64_t rememberedBytes() const {
        const auto* oi = static_cast<const HvkOpenIndex*>(handle);
        return oi != nullptr ? hvk_PartMemoBytes(oi->full.vocab[0].memo) : 0;
    }
};

// Every held search test runs on both roads of the held open.
class HeldSearch : public HeldHandle, public testing::WithParamInterface<HeldRoad> {
protected:
    void SetUp() override {
        HeldHandle::SetUp();
        useHeldRoad(GetParam());
    }
};
TVX_HELD_ROADS(HeldSearch);

}  // namespace

TEST_P(HeldSearch, UnchangedIndexIsSearchedWithoutOpeningAgain) {
    Docs docs;
    EXPECT_GT(opensOf("quick", &docs), 0);
    EXPECT_EQ((Docs{0, 2}), docs);
    EXPECT_EQ(0, opensOf("dog + fox", &docs));
    EXPECT_EQ((Docs{0, 1, 2}), docs);
    // Another index on the same handle, then the first one again: opened
    // afresh each time.
    std::string other = path("other");
    build({"quick zebra"}, "iy", 0, other);
    HvkResult r = resultRecord(HVK_RES_NONE);
    HvkStatus st = searchInto(&r, query("quick"), nullptr, "iy", other);
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ(1, r.result_docnum);
    EXPECT_GT(opensOf("quick", &docs), 0);
    EXPECT_EQ((Docs{0, 2}), docs);
}

TEST_P(HeldSearch, EveryChangeBetweenTwoSearchesIsSeen) {
    EXPECT_EQ((Docs{0, 2}), docsOf("quick"));
    build({"quick fix", "a quick dog"}, "ix", 5, "", {}, 'A');  // a new supplementary part
    EXPECT_EQ((Docs{0, 2, 5, 6}), docsOf("quick"));
    build({"quick end"}, "ix", 7, "", {}, 'A');  // the supplementary part replaced
    EXPECT_EQ((Docs{0, 2, 5, 6, 7}), docsOf("quick"));
    deleteDocs({0, 6});  // a new deletion list
    EXPECT_EQ((Docs{2, 5, 7}), docsOf("quick"));
    deleteDocs({2});  // the list replaced
    EXPECT_EQ((Docs{5, 7}), docsOf("quick"));
    mergeIndex();  // one main part, no deletions
    EXPECT_EQ((Docs{5, 7}), docsOf("quick"));
    EXPECT_EQ((Docs{3, 5}), docsOf("fix + dogs"));

    // The index removed, then made again of other documents.
    HvkStatus st{};
    HVK_deleteIndex(3, "ix", idx.c_str(), &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    Found gone = search(query("quick"));
    EXPECT_EQ(HVK_RC_NOINDEX, gone.st.retcode);
    EXPECT_TRUE(gone.docs.empty());
    build({"slow", "quick quick"});
    EXPECT_EQ((Docs{1}), docsOf("quick"));
}

// The changes made in place, without a commit: one kind renamed away and
// another index's kind renamed in between two searches, a kind added beside
// it, a file of the caller's own in a part directory, the kind deleted while
// that file and the other kind keep their directories; and a main file's
// piece removed, which changes no directory above the main file.
TEST_P(HeldSearch, ChangesInPlaceAreSeen) {
    auto renameKind = [this](const char* from, const char* to, uint8_t which) {
        HvkStatus st{};
        HVK_renameIndex(from, idx.c_str(), hvk_KindLetters, hvk_PartNames, to, nullptr, which, &st);
        ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    };
    build({"a quick other", "slow"}, "other");
    ASSERT_EQ(0, buildSmallItemIndex(idx, wrk, "items", {{0, {{1, "red"}}}}).retcode);
    EXPECT_EQ((Docs{0, 2}), docsOf("quick"));
    EXPECT_EQ((Docs{0, 2}), docsOf("quick"));
    std::filesystem::create_directories(idx + "/gone");  // the part directories move in one rename each
    renameKind("ix", "gone", 1);
    renameKind("other", "ix", 1);
    EXPECT_EQ((Docs{0}), docsOf("quick"));
    EXPECT_EQ((Docs{1}), docsOf("slow"));
    renameKind("items", "ix", 2);
    EXPECT_EQ((Docs{0}), docsOf("quick"));
    spit(idx + "/ix/Fullmain/notes.txt", "mine");
    EXPECT_EQ((Docs{0}), docsOf("quick"));
    HvkStatus st{};
    HVK_deleteIndex(1, "ix", idx.c_str(), &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    ASSERT_TRUE(isDir(idx + "/ix/Fullmain"));
    ASSERT_TRUE(isDir(idx + "/ix/Itemmain"));
    Found gone = search(query("quick"));
    EXPECT_EQ(HVK_RC_NOINDEX, gone.st.retcode);
    EXPECT_TRUE(gone.docs.empty());
    renameKind("gone", "ix", 1);
    EXPECT_EQ((Docs{0, 2}), docsOf("quick"));
    EXPECT_EQ((Docs{0, 2}), docsOf("quick"));
    // Damage inside a main file, which no directory above it shows and no
    // writer of the engine announces.
    ASSERT_TRUE(std::filesystem::remove(idx + "/ix/Fullmain/hvk.KEY/0000"));
    lookAtTheKernel();
    EXPECT_NE(0, search(query("quick")).st.retcode);
}

TEST_P(HeldSearch, AFailedSearchLeavesTheHandleUsable) {
    EXPECT_EQ((Docs{0, 2}), docsOf("quick"));
    Found bad = search(query("quick * ("));
    EXPECT_NE(0, bad.st.retcode);
    EXPECT_EQ((Docs{1, 2}), docsOf("dog"));
    EXPECT_EQ((Docs{1, 2}), docsOf("dog"));
    // Refused before any file is opened: the held files were closed.
    EXPECT_NE(0, search(query("dog"), nullptr, "").st.retcode);
    EXPECT_EQ((Docs{1, 2}), docsOf("dog"));
}

// A held handle reads whole lists in place and jumps through long ones: its
// searches find, hit for hit, what a search on a fresh handle finds, with
// and without deletions.
TEST_P(HeldSearch, HeldListsGiveTheHitsOfAFreshOpen) {
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i) {
        std::string t = "common words here and common words there";
        if (i % 7 == 3) t += " seventh";
        if (i == 150 || i == 290) t += " needle in common text";
        texts.push_back(t);
    }
    std::vector<const char*> docs;
    for (const std::string& t : texts) docs.push_back(t.c_str());
    build(docs);
    const char* queries[] = {"needle",          "needle * common", "seventh * needle", "seventh * words",
                             "\"common text\"", "common",          "needle + seventh", "nee*"};
    for (int round = 0; round < 2; ++round) {
        if (round == 1) deleteDocs({3, 150, 297});
        for (const char* q : queries) expectHeldFinds(q, fresh(q));  // held from the second search on
    }
    EXPECT_EQ((Docs{290}), docsOf("needle"));
}

// The pages a masked word's walk of the vocabulary takes serve the next
// walk on the handle: a walk of more keys than a page holds leaves its
// pages behind, and every later search, of fewer keys or more, finds what a
// fresh open finds.
TEST_P(HeldSearch, MaskWalkPagesServeTheNextSearch) {
    std::vector<std::string> texts(60);
    for (int k = 0; k < 6000; ++k) {
        const std::string w = {'w', 'a', static_cast<char>('a' + k / 676),
                               static_cast<char>('a' + k / 26 % 26), static_cast<char>('a' + k % 26)};
        texts[static_cast<size_t>(k % 60)] += w + " ";
    }
    std::vector<const char*> docs;
    for (const std::string& t : texts) docs.push_back(t.c_str());
    build(docs);
    auto cond = [](const char* q) {
        HvkSearchCond c = query(q);
        c.retrieve_limit = -1;  // every key a candidate
        return c;
    };
    auto kept = [this] {
        const auto* oi = static_cast<const HvkOpenIndex*>(handle);
        return oi != nullptr && oi->wordScratch != nullptr ? oi->wordScratch->inuse : 0;
    };
    const char* queries[] = {"wa*", "wab*", "wa*", "wacd*", "waa* + wai*"};
    std::vector<Found> want;
    for (const char* q : queries) {
        HvkStatus st{};
        HVKsearchIndex_Release(&handle, &st);
        want.push_back(search(cond(q)));
        ASSERT_EQ(0, want.back().st.retcode) << q;
    }
    EXPECT_EQ(60u, want[0].docs.size());
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < std::size(queries); ++i) {
            Found got = search(cond(queries[i]));
            ASSERT_EQ(0, got.st.retcode) << queries[i];
            EXPECT_EQ(want[i].docs, got.docs) << queries[i];
            EXPECT_EQ(want[i].occnum, got.occnum) << queries[i];
            EXPECT_LE(2u, kept()) << queries[i];  // the first search's two pages stay
        }
}

// A held handle remembers the vocabulary entries of the words it looked up:
// a word searched again finds what a fresh open finds, and a change that
// gives the word other entries (a new part, a merge that numbers the
// vocabulary anew, deletions) is seen by the next search.
TEST_P(HeldSearch, RememberedWordsFollowEveryChange) {
    build({"Needle in a haystack", "no needles here", "NEEDLE and needle", "hay"});
    const char* queries[] = {"needle", "needle + hay", "needle * haystack", "needles", "NEEDLE"};
    auto all = [&](const char* when) {
        for (const char* q : queries) {
            SCOPED_TRACE(when);
            Found want = fresh(q);
            expectHeldFinds(q, want);
        }
        EXPECT_GT(rememberedBytes(), 0u) << when;
    };
    all("first");
    EXPECT_EQ((Docs{0, 2}), docsOf("needle"));
    build({"NeEdLe again", "aardvark needle"}, "ix", 10, "", {}, 'A');
    EXPECT_EQ((Docs{0, 2, 10, 11}), docsOf("needle"));
    all("extended");
    mergeIndex();
    EXPECT_EQ((Docs{0, 2, 10, 11}), docsOf("needle"));
    EXPECT_EQ((Docs{1}), docsOf("needles"));
    all("merged");
    deleteDocs({2, 11});
    EXPECT_EQ((Docs{0, 10}), docsOf("needle"));
    all("deleted");
}

// One handle going between two indexes stamps the paths of the index it
// searches: a change of either is seen by its next search.
TEST_P(HeldSearch, ChangesAreSeenOnAHandleGoingBetweenIndexes) {
    build({"quick zebra"}, "iy");
    EXPECT_EQ((Docs{0, 2}), docsOf("quick"));
    EXPECT_EQ((Docs{0}), search(query("quick"), nullptr, "iy").docs);
    EXPECT_EQ((Docs{0}), search(query("quick"), nullptr, "iy").docs);
    build({"quick fix"}, "ix", 5, "", {}, 'A');
    EXPECT_EQ((Docs{0, 2, 5}), docsOf("quick"));
    EXPECT_EQ((Docs{0, 2, 5}), docsOf("quick"));
    build({"a quick end"}, "iy", 3, "", {}, 'A');
    EXPECT_EQ((Docs{0, 3}), search(query("quick"), nullptr, "iy").docs);
    deleteDocs({0}, "iy");
    EXPECT_EQ((Docs{3}), search(query("quick"), nullptr, "iy").docs);
    deleteDocs({2});
    EXPECT_EQ((Docs{0, 5}), docsOf("quick"));
}

// The first hold of an open comes after the open, which comes after the
// stamps: a change made between the open and the hold is seen by the next
// search.
TEST_P(HeldSearch, AChangeBetweenTheOpenAndTheHoldIsSeen) {
    auto openHeld = [this](const std::function<void()>& between) {
        HvkStatus st{};
        HVKsearchIndex_Release(&handle, &st);
        HvkOpenIndex* oi = nullptr;
        hvk_IndexOpenForSearch(&oi, "ix", idx.c_str(), hvk_KindLetters[0], hvk_KindLetters[1],
                               hvk_PartNames[0], hvk_PartNames[1], wrk.c_str(), nullptr, nullptr, 1, &st, 0);
        handle = oi;
        ASSERT_EQ(0, st.retcode) << st.errcode;
        between();
        hvk_IndexHoldForSearch(&oi, &st);
        ASSERT_EQ(0, st.retcode);
    };
    Docs docs;
    openHeld([] {});
    EXPECT_EQ(0, opensOf("quick", &docs));  // the search takes that open over
    EXPECT_EQ((Docs{0, 2}), docs);
    openHeld([this] { deleteDocs({0}); });
    EXPECT_EQ((Docs{2}), docsOf("quick"));
    openHeld([this] { build({"quick fix"}, "ix", 5, "", {}, 'A'); });
    EXPECT_EQ((Docs{2, 5}), docsOf("quick"));
}

// Changes beside the index, to other names in its directory (another index
// whose name begins with its own, a file named almost as its move journal),
// leave the held open standing.
TEST_P(HeldSearch, ChangesBesideTheIndexLeaveItHeld) {
    Docs docs;
    EXPECT_GT(opensOf("quick", &docs), 0);
    build({"quick other"}, "ixa");
    deleteDocs({0}, "ixa");
    spit(idx + "/ix%move", "mine");
    EXPECT_EQ(0, opensOf("quick", &docs));
    EXPECT_EQ((Docs{0, 2}), docs);
}

// A move to another volume writes its journal beside the index and then
// makes its target; once the target stands, the index is no one's to read.
TEST_P(HeldSearch, AMoveIsSeenOnceItsTargetStands) {
    EXPECT_EQ((Docs{0, 2}), docsOf("quick"));
    const std::string target = path("elsewhere") + "/ix";
    spit(idx + "/ix%moved", target + "\n");  // by hand: no writer announces it
    lookAtTheKernel();
    EXPECT_EQ((Docs{0, 2}), docsOf("quick"));
    EXPECT_EQ((Docs{0, 2}), docsOf("quick"));
    std::filesystem::create_directories(target);
    Found gone = search(query("quick"));
    EXPECT_EQ(HVK_RC_NOINDEX, gone.st.retcode);
    EXPECT_TRUE(gone.docs.empty());
}

namespace {

// The watch's reads, the first of each case answered by the case.
enum class ReadFault { Overflow, Error, TornEvent };
std::atomic<int> g_watchReads{0};
ReadFault g_readFault = ReadFault::Overflow;

ssize_t faultyRead(int fd, void* buf, size_t n) {
    if (g_watchReads++ > 0) return ::read(fd, buf, n);
    struct inotify_event e {};
    e.wd = -1;
    e.mask = IN_Q_OVERFLOW;
    switch (g_readFault) {
        case ReadFault::Overflow:
            memcpy(buf, &e, sizeof e);
            return sizeof e;
        case ReadFault::Error:
            errno = EIO;
            return -1;
        case ReadFault::TornEvent:  // a name longer than what was read
            e.wd = 1;
            e.mask = IN_CREATE;
            e.len = 64;
            memcpy(buf, &e, sizeof e);
            return sizeof e;
    }
    return -1;
}

// Every test answers ready, so that each held search reads the instance.
const HvkWatchHooks kFaultyReads = {nullptr, faultyRead, [](int) { return 1; }, everyLookDue};

class HeldWatch : public HeldHandle {};

}  // namespace

// An overflowed queue, a read that fails or reads no whole event: the index
// is opened afresh, and held again with a watch of its own.
TEST_F(HeldWatch, AnOverflowedOrUnreadableInstanceMeansAReopen) {
    hvk_HeldWatchSetHooks(&kFaultyReads);
    EXPECT_EQ((Docs{0, 2}), docsOf("quick"));
    for (ReadFault fault : {ReadFault::Overflow, ReadFault::Error, ReadFault::TornEvent}) {
        SCOPED_TRACE(static_cast<int>(fault));
        g_readFault = fault;
        g_watchReads = 0;
        Docs docs;
        EXPECT_GT(opensOf("quick", &docs), 0);
        EXPECT_EQ((Docs{0, 2}), docs);
        EXPECT_EQ(1, g_watchReads.load());
        EXPECT_EQ(0, opensOf("quick", &docs));
        EXPECT_EQ((Docs{0, 2}), docs);
        EXPECT_EQ(2, g_watchReads.load());  // held through the new watch
    }
}

// An index named by a path relative to the working directory ("." steps
// in it too) is watched as one named by its absolute path: a held search
// asks the watch alone, once, and reads nothing while nothing came; a
// change is seen.
std::atomic<int> g_watchAsks{0};

TEST_F(HeldWatch, AnIndexNamedByARelativePathIsWatched) {
    static const HvkWatchHooks counted = {nullptr,
                                          [](int fd, void* buf, size_t n) {
                                              ++g_watchReads;
                                              return ::read(fd, buf, n);
                                          },
                                          [](int epfd) {
                                              ++g_watchAsks;
                                              struct epoll_event e;
                                              return epoll_wait(epfd, &e, 1, 0);
                                          },
                                          everyLookDue};
    hvk_HeldWatchSetHooks(&counted);
    const std::filesystem::path back = std::filesystem::current_path();
    const std::string absolute = idx;
    std::filesystem::current_path(std::filesystem::path(absolute).parent_path());
    idx = "./" + std::filesystem::path(absolute).filename().string() + "/.";
    Docs docs;
    EXPECT_GT(opensOf("quick", &docs), 0);
    EXPECT_EQ((Docs{0, 2}), docs);
    g_watchReads = 0;
    g_watchAsks = 0;
    EXPECT_EQ(0, opensOf("quick", &docs));
    EXPECT_EQ((Docs{0, 2}), docs);
    EXPECT_EQ(1, g_watchAsks.load());
    EXPECT_EQ(0, g_watchReads.load());
    build({"slow", "quick two"});
    EXPECT_EQ((Docs{1}), docsOf("quick"));
    std::filesystem::current_path(back);
    idx = absolute;
}

// The readiness test's first answer is a failure: one interrupted is asked
// again and the open stands; any other opens afresh, held again after.
std::atomic<int> g_readyErrno{0};

TEST_F(HeldWatch, AFailedReadinessTestIsAskedAgainOrMeansAReopen) {
    static const HvkWatchHooks failing = {nullptr, nullptr,
                                          [](int epfd) {
                                              if (g_watchAsks++ == 0) {
                                                  errno = g_readyErrno.load();
                                                  return -1;
                                              }
                                              struct epoll_event e;
                                              return epoll_wait(epfd, &e, 1, 0);
                                          },
                                          everyLookDue};
    hvk_HeldWatchSetHooks(&failing);
    EXPECT_EQ((Docs{0, 2}), docsOf("quick"));
    for (const auto& [err, reopens] : {std::pair{EINTR, false}, std::pair{EBADF, true}}) {
        SCOPED_TRACE(err);
        g_readyErrno = err;
        g_watchAsks = 0;
        Docs docs;
        EXPECT_EQ(reopens, opensOf("quick", &docs) > 0);
        EXPECT_EQ((Docs{0, 2}), docs);
        EXPECT_EQ(reopens ? 1 : 2, g_watchAsks.load());
        EXPECT_EQ(0, opensOf("quick", &docs));
        EXPECT_EQ((Docs{0, 2}), docs);
    }
}

// The directory the index lies in, or one above it, moved away and another
// index made in its place: the next search finds the new one.
TEST_P(HeldSearch, AnIndexMadeWhereTheDirectoryWasIsSeen) {
    idx = path("a/b");
    for (const std::string moved : {"a/b", "a"}) {
        SCOPED_TRACE(moved);
        std::filesystem::create_directories(idx);
        build({"quick one"});
        EXPECT_EQ((Docs{0}), docsOf("quick"));
        EXPECT_EQ((Docs{0}), docsOf("quick"));
        std::filesystem::rename(path(moved), path(moved + "-old"));  // by hand
        std::filesystem::create_directories(idx);
        build({"slow", "quick two"});
        lookAtTheKernel();
        EXPECT_EQ((Docs{1}), docsOf("quick"));
        std::filesystem::remove_all(path(moved + "-old"));
        std::filesystem::remove_all(path("a"));  // by hand too
        lookAtTheKernel();
    }
}

namespace {

// Kernel asks and opens of one search of q on the held handle.
struct Cost {
    int asks, opens;
};

}  // namespace

// While no writer of the engine has begun a change, a held search asks
// the generation word alone: no readiness test, no open. The kernel is
// asked once the look's interval has passed, and an engine change is seen
// by the word at once.
TEST_F(HeldWatch, AnUnchangedWordAsksNoSystemCall) {
    hvk_HeldWatchSetHooks(&kCountedStill);
    auto cost = [this](const char* q, const Docs& want) {
        g_kernelAsks = 0;
        Docs docs;
        const int opens = opensOf(q, &docs);
        EXPECT_EQ(want, docs) << q;
        return Cost{g_kernelAsks.load(), opens};
    };
    EXPECT_GT(cost("quick", {0, 2}).opens, 0);
    for (int i = 0; i < 3; ++i) {
        const Cost c = cost("quick", {0, 2});
        EXPECT_EQ(0, c.asks);
        EXPECT_EQ(0, c.opens);
    }
    lookAtTheKernel();
    EXPECT_EQ(1, cost("quick", {0, 2}).asks);
    EXPECT_EQ(0, cost("quick", {0, 2}).asks);
    deleteDocs({0});
    EXPECT_GT(cost("quick", {2}).opens, 0);
    EXPECT_EQ(0, cost("quick", {2}).asks);
}

// A writer killed in its midst leaves the word unsettled: the held open is
// opened afresh, and from then on every held search asks the kernel, which
// shows a change by hand at once; the next commit gives the index a
// directory of its own and a settled word again.
TEST_F(HeldWatch, AWriterKilledInItsMidstLeavesTheKernelToAsk) {
    hvk_HeldWatchSetHooks(&kCountedStill);
    EXPECT_EQ((Docs{0, 2}), docsOf("quick"));
    EXPECT_EQ((Docs{0, 2}), docsOf("quick"));
    hvk_GenBeginOnly(idx.c_str(), "ix");
    Docs docs;
    EXPECT_GT(opensOf("quick", &docs), 0);
    EXPECT_EQ((Docs{0, 2}), docs);
    for (int i = 0; i < 2; ++i) {
        g_kernelAsks = 0;
        EXPECT_EQ(0, opensOf("quick", &docs));
        EXPECT_EQ((Docs{0, 2}), docs);
        EXPECT_EQ(1, g_kernelAsks.load());
    }
    spit(idx + "/ix%moved", path("elsewhere/ix") + "\n");  // by hand, no look let come
    std::filesystem::create_directories(path("elsewhere/ix"));
    EXPECT_EQ(HVK_RC_NOINDEX, search(query("quick")).st.retcode);
    std::filesystem::remove(idx + "/ix%moved");
    build({"quick fix"}, "ix", 5, "", {}, 'A');
    EXPECT_EQ((Docs{0, 2, 5}), docsOf("quick"));
    g_kernelAsks = 0;
    EXPECT_EQ(0, opensOf("quick", &docs));
    EXPECT_EQ(0, g_kernelAsks.load());
    hvk_GenClearPrivateWords();
}

// A rename, a move to another directory and the settling of a killed
// move whose target stands: each is seen by the next held search.
TEST_P(HeldSearch, MovesAndTheSettlingOfAKilledMoveAreSeen) {
    auto move = [](char how, const char* from, const std::string& fromDir, const std::string& to) {
        HvkStatus st{};
        HVK_moveIndex(how, from, fromDir.c_str(), to.c_str(), &st);
        ASSERT_EQ(0, st.retcode) << how << " " << st.errcode << " " << st.errfname1;
    };
    auto gone = [this] {
        const Found f = search(query("quick"));
        EXPECT_EQ(HVK_RC_NOINDEX, f.st.retcode);
        EXPECT_TRUE(f.docs.empty());
    };
    EXPECT_EQ((Docs{0, 2}), docsOf("quick"));
    EXPECT_EQ((Docs{0, 2}), docsOf("quick"));
    move('R', "ix", idx, "iz");
    gone();
    move('R', "iz", idx, "ix");
    EXPECT_EQ((Docs{0, 2}), docsOf("quick"));
    EXPECT_EQ((Docs{0, 2}), docsOf("quick"));
    std::filesystem::create_directories(path("there"));
    move('M', "ix", idx, path("there"));
    gone();
    move('M', "ix", path("there"), idx);
    EXPECT_EQ((Docs{0, 2}), docsOf("quick"));
    EXPECT_EQ((Docs{0, 2}), docsOf("quick"));
    // A move killed once its copy stood: the journal's readers find the
    // index still until the settling removes the source.
    std::filesystem::copy(idx + "/ix", path("there/ix"), std::filesystem::copy_options::recursive);
    HvkStatus st{};
    HVK_removeLeftovers("ix", idx.c_str(), &st);  // nothing left yet
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ((Docs{0, 2}), docsOf("quick"));
    spit(idx + "/ix%moved", path("there/ix") + "\n");
    HVK_removeLeftovers("ix", idx.c_str(), &st);
    ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    ASSERT_FALSE(exists(idx + "/ix"));
    gone();
}
