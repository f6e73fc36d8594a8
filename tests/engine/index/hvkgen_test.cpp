// The generation words of index directories: a change announced moves the
// word of the directory, by whatever path it is named; a writer in its
// midst, or one that never ended, leaves the word unsettled.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/index/hvkgen.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/held_road.h"
#include "tests/engine/search_fixture.h"

// Every engine test process keeps its words to itself and the processes it
// forks: a change in another test process never costs a held test an open.
[[maybe_unused]] static const bool g_privateWords = (hvk_GenUsePrivateWords(), true);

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

namespace {

// A process of its own on the machine's table under the test's name: it
// runs the steps the test sends, a byte each, and answers each with a
// number. It ends through exit, as a process ends (its static objects'
// ends run), or killed.
class Peer {
public:
    Peer(const std::string& table, std::function<int32_t(char)> step) {
        int down[2], up[2];
        if (pipe(down) != 0) return;
        if (pipe(up) != 0) {
            close(down[0]);
            close(down[1]);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(down[1]);
            close(up[0]);
            s_down = down[0];
            s_up = up[1];
            hvk_GenUseTableName(table.c_str());
            for (char c = hear(); c != 'x'; c = hear()) tell(step(c));
            exit(0);
        }
        close(down[0]);
        close(up[1]);
        down_ = down[1];
        up_ = up[0];
    }
    ~Peer() {
        if (pid_ > 0) kill();
        if (down_ >= 0) close(down_);
        if (up_ >= 0) close(up_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    void send(char c) {
        if (write(down_, &c, 1) != 1) ADD_FAILURE() << "the peer is gone";
    }
    // The next answer; -1 when none comes within a minute.
    int32_t answer() {
        int32_t r = -1;
        if (!readable() || read(up_, &r, sizeof r) != sizeof r) return -1;
        return r;
    }
    int32_t ask(char c) {
        send(c);
        return answer();
    }
    // The exit code of its end through exit (killed when it does not end
    // within a minute).
    int end() {
        if (pid_ <= 0) return -1;
        send('x');
        char c;
        if (!readable() || read(up_, &c, 1) != 0) ::kill(pid_, SIGKILL);
        return reap();
    }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        reap();
    }
    // In the peer: an answer, and the next byte the test sends ('x' once
    // the test is gone).
    static void tell(int32_t r) {
        if (write(s_up, &r, sizeof r) != sizeof r) _exit(2);
    }
    static char hear() {
        char c = 'x';
        return read(s_down, &c, 1) == 1 ? c : 'x';
    }

private:
    bool readable() {
        pollfd p{up_, POLLIN, 0};
        return poll(&p, 1, 60000) == 1;
    }
    int reap() {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    static inline int s_down = -1, s_up = -1;
    pid_t pid_ = -1;
    int down_ = -1, up_ = -1;
};

constexpr int32_t kOpened = 1000;

// Once, in the peer: its making of the table answers kOpened once the name
// is opened, and goes on at the test's next byte.
void waitOnceOpened() {
    static bool waited = false;
    if (waited) return;
    waited = true;
    Peer::tell(kOpened);
    Peer::hear();
}

// The sample index, searched and changed by peers on a table of the test's
// own. A peer's steps: 'h' holds the index (the first search opens it, the
// second holds it, with the kernel's asks counted and the look's clock
// standing still) and answers the documents "quick" finds, as does 's'; 'a'
// answers the kernel's asks of one search; a digit deletes that document
// (a commit), answering 0; 'b' begins a change of the index and never ends
// it; 'f' forks a child that ends through exit at once, and answers its
// status; 'w' waits at its next making of the table (waitOnceOpened), then
// holds as 'h'.
class GenTable : public SampleSearch {
protected:
    void SetUp() override {
        SampleSearch::SetUp();
        table = "/tvx.hvkgen.t" + std::to_string(getpid());
        shm_unlink(table.c_str());
    }
    void TearDown() override {
        shm_unlink(table.c_str());
        SampleSearch::TearDown();
    }
    bool named() const {
        const int fd = shm_open(table.c_str(), O_RDONLY, 0);
        if (fd >= 0) close(fd);
        return fd >= 0;
    }
    int32_t step(char c) {
        const auto found = [this] { return static_cast<int32_t>(docsOf("quick").size()); };
        switch (c) {
            case 'w':
                hvk_GenSetOpenedHook(waitOnceOpened);
                [[fallthrough]];
            case 'h':
                hvk_HeldWatchSetHooks(&kCountedStill);
                found();
                return found();
            case 's':
                return found();
            case 'a':
                g_kernelAsks = 0;
                found();
                return g_kernelAsks.load();
            case 'b':
                hvk_GenBeginOnly(idx.c_str(), "ix");
                return 0;
            case 'f': {
                const pid_t child = fork();
                if (child == 0) exit(0);
                int status = -1;
                return waitpid(child, &status, 0) == child ? status : -1;
            }
            default: {
                const testing::TestResult& r =
                    *testing::UnitTest::GetInstance()->current_test_info()->result();
                const int failures = r.total_part_count();
                deleteDocs({c - '0'});
                return r.total_part_count() > failures ? -1 : 0;
            }
        }
    }
    Peer peer() {
        return Peer(table, [this](char c) { return step(c); });
    }
    std::string table;
};

}  // namespace

// The table is made by the first writer or reader of an index it owns,
// kept while any process holds it (a forked child's end aside) and gone
// when the last ends; a process that comes meanwhile holds the same table,
// and each holder's held search sees another's commit at once.
TEST_F(GenTable, TheTableLivesWhileAProcessHoldsIt) {
    Peer reader = peer();
    EXPECT_EQ(2, reader.ask('h'));
    EXPECT_TRUE(named());           // the reader owns the index
    EXPECT_EQ(0, reader.ask('a'));  // its word trusted: no kernel ask
    {
        Peer writer = peer();
        EXPECT_EQ(0, writer.ask('0'));
        EXPECT_EQ(1, reader.ask('s'));  // seen by the word
        EXPECT_EQ(0, reader.ask('a'));
        EXPECT_EQ(0, writer.end());
    }
    EXPECT_TRUE(named());
    EXPECT_EQ(0, reader.ask('f'));  // a forked child's end gives up only what it inherited
    EXPECT_TRUE(named());
    Peer writer = peer();
    EXPECT_EQ(0, writer.ask('2'));
    EXPECT_EQ(0, reader.ask('s'));
    EXPECT_EQ(0, reader.ask('a'));
    EXPECT_EQ(0, reader.end());
    EXPECT_TRUE(named());
    EXPECT_EQ(0, writer.end());
    EXPECT_FALSE(named());
}

// A table whose holders were all killed is left; the next process finds it
// unheld and takes it over fresh: the word a writer killed in its midst
// left goes, and the new holders see each other's commits.
TEST_F(GenTable, AnUnheldLeftoverIsTakenOverFresh) {
    {
        Peer killed = peer();
        EXPECT_EQ(0, killed.ask('0'));
        EXPECT_EQ(0, killed.ask('b'));
        killed.kill();
    }
    ASSERT_TRUE(named());
    Peer reader = peer();
    EXPECT_EQ(1, reader.ask('h'));
    EXPECT_EQ(0, reader.ask('a'));
    Peer writer = peer();
    EXPECT_EQ(0, writer.ask('2'));
    EXPECT_EQ(0, reader.ask('s'));
    EXPECT_EQ(0, writer.end());
    EXPECT_EQ(0, reader.end());
    EXPECT_FALSE(named());
}

// A process that opened the name just before its last holder removed it
// and another made it anew locks a removed table: it starts again and
// holds the new one, whose writers' commits its held search sees.
TEST_F(GenTable, ATableRemovedAndMadeAnewMeanwhileIsNotSettledOn) {
    Peer first = peer();
    EXPECT_EQ(0, first.ask('0'));
    Peer late = peer();
    late.send('w');
    ASSERT_EQ(kOpened, late.answer());
    EXPECT_EQ(0, first.end());
    EXPECT_FALSE(named());
    Peer maker = peer();
    EXPECT_EQ(0, maker.ask('4'));
    EXPECT_TRUE(named());
    late.send('g');
    EXPECT_EQ(1, late.answer());
    EXPECT_EQ(0, late.ask('a'));
    EXPECT_EQ(0, maker.ask('2'));
    EXPECT_EQ(0, late.ask('s'));
    EXPECT_EQ(0, late.end());
    EXPECT_EQ(0, maker.end());
    EXPECT_FALSE(named());
}

// A reader of an index another user owns makes no table, which its writers
// could not announce in; it reads the kernel's events until a writer's
// table is there at its next hold.
TEST_F(GenTable, AReaderOfAnotherUsersIndexMakesNone) {
    if (geteuid() != 0) GTEST_SKIP() << "giving the index to another user takes root";
    const std::string dir = idx + "/ix";
    struct stat st {};
    ASSERT_EQ(0, stat(dir.c_str(), &st));
    ASSERT_EQ(0, chown(dir.c_str(), st.st_uid + 1, static_cast<gid_t>(-1)));
    Peer reader = peer();
    EXPECT_EQ(2, reader.ask('h'));
    EXPECT_FALSE(named());
    EXPECT_EQ(1, reader.ask('a'));
    EXPECT_EQ(0, reader.end());
    EXPECT_EQ(0, chown(dir.c_str(), st.st_uid, static_cast<gid_t>(-1)));
}
