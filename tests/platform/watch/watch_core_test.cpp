// The directory watch's mechanism: the walk over a directory's ancestors
// and the watches set up over it, the readiness test, and the reading of
// the queue event by event.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/watch/watch_core.h"
#include "tests/support/scratch_dir.h"

namespace {

using Walk = std::vector<std::pair<std::string, bool>>;

// One read's answer: bytes, or an errno.
struct Answer {
    std::string bytes;
    int error = 0;
};
std::deque<Answer> g_answers;

// Takes the place of the read call in drain and ignores the descriptor, so the tests can pass -1.
// Once the script runs out it fails with EAGAIN, as a nonblocking inotify descriptor does when
// nothing is queued, and drain must turn that into Drained::empty.
ssize_t scriptedRead(int, void* buf, size_t n) {
    if (g_answers.empty()) {
        errno = EAGAIN;
        return -1;
    }
    // Copied before the pop, which destroys the element at the front.
    Answer a = g_answers.front();
    g_answers.pop_front();
    if (a.error != 0) {
        errno = a.error;
        return -1;
    }
    // Bytes beyond n would be lost, since the answer has already left the queue.
    const size_t k = std::min(n, a.bytes.size());
    memcpy(buf, a.bytes.data(), k);
    return static_cast<ssize_t>(k);
}

// An event as the kernel lays it out: its record, then its name padded
// with zeros to len bytes.
std::string event(int wd, uint32_t mask, const std::string& name = "", uint32_t len = 0) {
    // The braces zero the cookie too, so no stray bytes enter the record.
    struct inotify_event e {};
    e.wd = wd;
    e.mask = mask;
    // A len given by the caller wins, and no name means no name bytes. Otherwise the name and its
    // terminating zero are rounded up to a multiple of 16: "ix" gives (2 + 1 + 15) / 16 * 16 = 16,
    // and a name of 16 characters gives 32.
    e.len = len != 0 ? len : name.empty() ? 0 : static_cast<uint32_t>((name.size() + 1 + 15) / 16 * 16);
    std::string out(reinterpret_cast<const char*>(&e), sizeof e);
    std::string padded = name;
    padded.resize(e.len, '\0');
    return out + padded;
}

}  // namespace

TEST(WatchCore, TheWalkGoesOutermostFirstAndRefusesWhatNoWatchCouldFollow) {
    const struct {
        const char* dir;
        bool ok;
        // A refused path still hands on the prefixes before the bad component: "/a/./b" yields
        // "/a" and then fails. The flag is true for the full path alone.
        Walk walk;  // what the walk handed on, in order
    } cases[] = {
        {"/a/b/c", true, {{"/a", false}, {"/a/b", false}, {"/a/b/c", true}}},
        {"//a///b/", true, {{"/a", false}, {"/a/b", true}}},
        {"/a", true, {{"/a", true}}},
        {"/", false, {}},
        {"", false, {}},
        {"a/b", false, {}},
        {"/a/./b", false, {{"/a", false}}},
        {"/a/../b", false, {{"/a", false}}},
        {"/a/b/..", false, {{"/a", false}, {"/a/b", false}}},
        {"/a.b/..c", true, {{"/a.b", false}, {"/a.b/..c", true}}},
    };
    for (const auto& c : cases) {
        Walk got;
        const bool ok = tvxwatch::walkAncestors(c.dir, [&](const std::string& path, bool last) {
            got.emplace_back(path, last);
            return true;
        });
        EXPECT_EQ(c.ok, ok) << c.dir;
        EXPECT_EQ(c.walk, got) << c.dir;
    }
    // A path the caller cannot watch stops the walk there.
    Walk got;
    EXPECT_FALSE(tvxwatch::walkAncestors("/a/b/c", [&](const std::string& path, bool last) {
        got.emplace_back(path, last);
        // The path is recorded before the refusal, so "/a/b" is in the result while "/a/b/c" is
        // never offered.
        return path != "/a/b";
    }));
    EXPECT_EQ((Walk{{"/a", false}, {"/a/b", false}}), got);
}

TEST(WatchCore, TheQueueIsReadEventByEventToItsEnd) {
    using D = tvxwatch::Drained;
    struct Seen {
        int wd;
        uint32_t mask;
        std::string name;
        bool operator==(const Seen&) const = default;
    };
    const struct {
        const char* what;
        std::vector<Answer> reads;
        // Counted from 0, so 1 stops at the second event, which has been recorded by then.
        int stopAt;  // the event whose callback says stop (-1: none)
        D outcome;
        // Events handed on before a failure still count. In the last case the record of "b"
        // announces 16 name bytes but 3 follow, so "a" is seen and the outcome is failed.
        std::vector<Seen> seen;
    } cases[] = {
        {"nothing queued", {}, -1, D::empty, {}},
        {"two events in one read, a third in the next",
         {{event(1, IN_CREATE, "ix") + event(2, IN_DELETE_SELF)}, {event(3, IN_MOVED_TO, "ix%moved")}},
         -1,
         D::empty,
         {{1, IN_CREATE, "ix"}, {2, IN_DELETE_SELF, ""}, {3, IN_MOVED_TO, "ix%moved"}}},
        {"the caller stops at the second",
         {{event(1, IN_CREATE, "a") + event(1, IN_CREATE, "b") + event(1, IN_CREATE, "c")}},
         1,
         D::stopped,
         {{1, IN_CREATE, "a"}, {1, IN_CREATE, "b"}}},
        {"an overflow is handed on", {{event(-1, IN_Q_OVERFLOW)}}, -1, D::empty, {{-1, IN_Q_OVERFLOW, ""}}},
        {"an interrupted read is read again",
         {{"", EINTR}, {event(4, IN_MODIFY, "f")}},
         -1,
         D::empty,
         {{4, IN_MODIFY, "f"}}},
        {"a failed read", {{event(1, IN_CREATE, "a")}, {"", EIO}}, -1, D::failed, {{1, IN_CREATE, "a"}}},
        {"a read of less than an event", {{std::string(5, '\0')}}, -1, D::failed, {}},
        {"a name longer than what was read",
         {{event(1, IN_CREATE, "a") + event(1, IN_CREATE, "b").substr(0, sizeof(inotify_event) + 3)}},
         -1,
         D::failed,
         {{1, IN_CREATE, "a"}}},
    };
    const tvxwatch::Calls calls = {nullptr, scriptedRead, nullptr};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces whatever an earlier case left unread.
        g_answers.assign(c.reads.begin(), c.reads.end());
        std::vector<Seen> seen;
        const D d = tvxwatch::drain(calls, -1, [&](int wd, uint32_t mask, const char* name, size_t n) {
            // The expected names carry no padding, so n has to be the length of the name and not
            // the record's len: 2 for "ix", though 16 bytes were queued.
            seen.push_back({wd, mask, std::string(name, n)});
            // The size less one is the index of the event just recorded. It is at least 0, so a
            // stopAt of -1 never matches.
            return static_cast<int>(seen.size()) - 1 != c.stopAt;
        });
        EXPECT_EQ(c.outcome, d);
        EXPECT_EQ(c.seen, seen);
    }
}

namespace {

std::deque<int> g_readiness;  // answers; a negative one is that errno

int scriptedReady(int) {
    // There is no check for an empty script: a case must list an answer for each call that queued
    // makes.
    const int a = g_readiness.front();
    g_readiness.pop_front();
    if (a >= 0) return a;
    errno = -a;
    return -1;
}

}  // namespace

TEST(WatchCore, TheReadinessTestAsksAgainOnlyWhenInterrupted) {
    const struct {
        std::deque<int> answers;
        // The expected result: a count of 3 still gives 1, and an error other than EINTR gives -1.
        int queued;
        size_t asked;
    } cases[] = {
        {{0}, 0, 1},         {{1}, 1, 1},          {{3}, 1, 1}, {{-EINTR, -EINTR, 0}, 0, 3},
        {{-EINTR, 1}, 1, 2}, {{-EBADF, 1}, -1, 1},
    };
    const tvxwatch::Calls calls = {nullptr, nullptr, scriptedReady};
    for (const auto& c : cases) {
        // A copy, so that c.answers keeps its full size for the count below.
        g_readiness = c.answers;
        EXPECT_EQ(c.queued, tvxwatch::queued(calls, -1));
        // Answers used up are calls made. With {-EBADF, 1} one answer is left over, so 2 - 1 = 1
        // call: the error was not retried.
        EXPECT_EQ(c.asked, c.answers.size() - g_readiness.size());
    }
}

// On the kernel itself: an instance that cannot be had keeps nothing; a
// made one is ready once a change in a watched directory is queued, and
// reading it drains the queue.
TEST(WatchCore, AChangeIsQueuedInsideTheCallThatMadeIt) {
    const tvxwatch::Calls refused = {[](int) {
                                         errno = EMFILE;
                                         return -1;
                                     },
                                     nullptr, nullptr};
    // Start values other than -1, so the checks below show that the failed open itself reset both.
    int fd = 7, ep = 7;
    EXPECT_FALSE(tvxwatch::open(refused, fd, ep));
    EXPECT_EQ(-1, fd);
    EXPECT_EQ(-1, ep);

    tvxtest::ScratchDir scratch("watchcore");
    ASSERT_TRUE(scratch.made());
    // With no replacement functions the calls reach the kernel, and the events below come from
    // real file changes.
    const tvxwatch::Calls real = {nullptr, nullptr, nullptr};
    ASSERT_TRUE(tvxwatch::open(real, fd, ep));
    int wd = -1;
    int ancestors = 0;
    ASSERT_TRUE(tvxwatch::watchDirectory(fd, scratch.path(), 0, [&](int w, bool last) {
        if (last) wd = w;
        // Adds 1 for a directory above the scratch directory and 0 for the scratch directory
        // itself.
        ancestors += !last;
        return true;
    }));
    EXPECT_EQ(ancestors, 1);  // /tmp
    EXPECT_EQ(0, tvxwatch::queued(real, ep));
    // The temporary stream is destroyed at the end of the statement, so the file is created,
    // written and closed before the queue is asked.
    std::ofstream(scratch.path() + "/made") << "x";
    EXPECT_EQ(1, tvxwatch::queued(real, ep));
    std::vector<std::string> names;
    EXPECT_EQ(tvxwatch::Drained::empty,
              tvxwatch::drain(real, fd, [&](int w, uint32_t mask, const char* name, size_t n) {
                  // Creating and writing the file can queue several events; counting just the
                  // creation seen by the directory's own watch leaves the name once.
                  if (w == wd && (mask & IN_CREATE)) names.emplace_back(name, n);
                  return true;
              }));
    EXPECT_EQ(std::vector<std::string>{"made"}, names);
    EXPECT_EQ(0, tvxwatch::queued(real, ep));

    // An entry's watch sees its own change; a link on the way to a
    // directory, or a stop said by the caller, ends the set-up.
    const int entry = tvxwatch::watchEntry(fd, (scratch.path() + "/made").c_str(), 0);
    ASSERT_GE(entry, 0);
    std::ofstream(scratch.path() + "/made", std::ios::app) << "y";
    int changed = 0;
    tvxwatch::drain(real, fd, [&](int w, uint32_t mask, const char*, size_t n) {
        // An event on the watched entry itself carries no name, hence n == 0. The same write may
        // also be reported by the directory's watch, under another descriptor and with the name.
        changed += w == entry && n == 0 && (mask & IN_MODIFY) != 0;
        return true;
    });
    EXPECT_GT(changed, 0);
    ASSERT_EQ(::symlink(scratch.path().c_str(), (scratch.path() + "/link").c_str()), 0);
    // The link leads to a directory that was watched successfully above, so the refusal is due to
    // the link itself.
    EXPECT_FALSE(tvxwatch::watchDirectory(fd, scratch.path() + "/link", 0, [](int, bool) { return true; }));
    EXPECT_EQ(errno, ENOTDIR);
    int asked = 0;
    // The count is never below 0, so the callback says stop at its first call, and asked staying
    // at 1 shows that no further directory was offered.
    EXPECT_FALSE(tvxwatch::watchDirectory(fd, scratch.path(), 0, [&](int, bool) { return ++asked < 0; }));
    EXPECT_EQ(asked, 1);
    tvxwatch::close(fd, ep);
    EXPECT_EQ(-1, fd);
}
