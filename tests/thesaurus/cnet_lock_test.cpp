// Dictionary locks across processes (a forked child holds them) and within
// one process: refusals with their codes, the replace lock's countdown
// under an injected sleep, the clear lock, the completion marker, and the
// first directory of a TAB pair.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <regex>

#include "cnet_fixture.h"
#include "cnet_lock.h"
#include "cnet_seams.h"
#include "tests/support/read_file.h"
#include "tests/thesaurus/cnet_lockholder.h"

namespace {

// Takes and releases dictionary locks in several modes and checks status codes, waiting and the
// lock files left behind. A LockHolder plays the other process, while the fixture's state holds
// the lock of the test itself. Readers need the marker ".lk3" and share ".lk1"; a replacer takes
// ".lk1" for itself and removes the marker; an update lock sits on ".lk2"; clearing involves both
// lock files. Waiting runs through fakeSleep, which returns at once and calls g_onSleep, so a test
// can change the situation in the middle of a wait.
std::function<void()> g_onSleep;
int g_sleeps = 0;
// The counter goes up before the hook runs, so the hook sees the number of the sleep it is in.
void fakeSleep(uint32_t ms) {
    EXPECT_EQ(1000u, ms);
    ++g_sleeps;
    if (g_onSleep) g_onSleep();
}
// A moment in mid-November 2023, far enough from New Year that the printed year is 2023 in every
// time zone.
time_t fixedNow() { return 1700000000; }

class Locks : public CnetScratch {
protected:
    void SetUp() override {
        CnetScratch::SetUp();
        CnetSeams seams{fakeSleep, fixedNow, nullptr, nullptr};
        cnet_SetSeams(&seams);
        // These globals outlive a test, so the count and the hook start afresh here.
        g_sleeps = 0;
        g_onSleep = nullptr;
        cnet_LockStateInit(&state);
        // A readable dictionary has this marker; without it a read lock is refused with 543/820.
        touch("thes.lk3", "CL03");
    }
    void TearDown() override {
        cnet_Release(0, "thes", dir.c_str(), &state, nullptr);
        cnet_SetSeams(nullptr);
        // The hook may hold references to locals of the finished test body, so it must not stay
        // set.
        g_onSleep = nullptr;
        CnetScratch::TearDown();
    }
    // The stream is a temporary that closes at the end of the statement, so the content is in the
    // file before the next lock call.
    void touch(const std::string& leaf, const char* content) { std::ofstream(path(leaf)) << content; }
    std::string content(const std::string& leaf) { return tvxtest::readFile(path(leaf)); }
    void lock(int mode) { lockWith(mode, &quiet); }
    // Clears the status first, so what a test checks afterwards comes from this call.
    void lockWith(int mode, const HvkCNETOptions* opt) {
        cnet_ClearStatus(&st);
        cnet_Lock(opt, mode, "thes", dir.c_str(), &state, &st);
    }
    void expectStatus(int32_t rc, int32_t ec, const std::string& file) {
        EXPECT_EQ(rc, st.retcode);
        EXPECT_EQ(ec, st.errcode);
        EXPECT_EQ(path(file), st.errfname1);
    }

    HvkCNETOptions quiet{};
    CnetLockState state;
};

TEST_F(Locks, SecondUpdateLockIsRefusedAtOnce) {
    LockHolder other(CNET_LOCK_UPDATE, "thes", dir);
    ASSERT_EQ(0, other.retcode);
    EXPECT_EQ("CL02", content("thes.lk2"));
    using std::filesystem::perms;
    // Mode 0644: the owner may write, everyone may read.
    EXPECT_EQ(perms::owner_read | perms::owner_write | perms::group_read | perms::others_read,
              std::filesystem::status(path("thes.lk2")).permissions() & perms::mask);
    lock(CNET_LOCK_UPDATE);
    expectStatus(531, 802, "thes.lk2");
    // An update lock does not wait, unlike replace with its 15 sleeps and clear with its 3.
    EXPECT_EQ(0, g_sleeps);
    other.release();
    lock(CNET_LOCK_UPDATE);
    EXPECT_EQ(0, st.retcode);
    cnet_Release(CNET_LOCK_UPDATE, "thes", dir.c_str(), &state, &st);
    EXPECT_EQ(0, st.retcode);
    // Releasing an update lock leaves its file in place; releasing a clear lock removes it.
    EXPECT_TRUE(exists("thes.lk2"));
}

TEST_F(Locks, ReaderDuringReplace) {
    LockHolder replacer(CNET_LOCK_REPLACE, "thes", dir);
    ASSERT_EQ(0, replacer.retcode);
    EXPECT_EQ("CL01", content("thes.lk1"));
    // A reader checks the marker first and then locks ".lk1". The replacer has removed the marker,
    // so the first attempt stops at ".lk3"; with the marker put back, the second gets as far as
    // ".lk1" and meets the lock there.
    lock(CNET_LOCK_READ);
    expectStatus(543, 820, "thes.lk3");
    // A reader that saw ".lk3" before the replacer took it away.
    touch("thes.lk3", "CL03");
    lock(CNET_LOCK_READ);
    expectStatus(531, 822, "thes.lk1");
    // Takes the test's own marker away, so that the one found after the release must come from the
    // replacer.
    std::filesystem::remove(path("thes.lk3"));
    replacer.release();
    EXPECT_EQ("CL03", content("thes.lk3"));
    lock(CNET_LOCK_READ);
    EXPECT_EQ(0, st.retcode);
}

TEST_F(Locks, ReplaceCountsDownAndGivesUp) {
    // A read lock does not create ".lk1", so the file has to exist before the reader starts.
    touch("thes.lk1", "CL01");
    LockHolder reader(CNET_LOCK_READ, "thes", dir);
    ASSERT_EQ(0, reader.retcode);
    HvkCNETOptions loud{};
    loud.flags = HVK_CNET_OPT_PROGRESS;
    testing::internal::CaptureStdout();
    lockWith(CNET_LOCK_REPLACE, &loud);
    const std::string out = testing::internal::GetCapturedStdout();
    expectStatus(531, 807, "thes.lk1");
    EXPECT_EQ(15, g_sleeps);
    std::string countdown;
    // Every second overwrites the last on the same line: the number stands between ten blanks on
    // either side and ends in a carriage return, from 15 down to 1.
    for (int s = 15; s >= 1; --s) countdown += "          " + std::to_string(s) + "sec          \r";
    const std::string stamp = "[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} 2023: ";
    const std::regex want("\n" + stamp + "Waiting to lock the dictionary\\.\\.\\.\n" + countdown + "\n" +
                          stamp + "Cannot lock the dictionary\\.\n");
    EXPECT_TRUE(std::regex_match(out, want)) << out;
    // The dictionary is unchanged: readable again.
    EXPECT_EQ("CL03", content("thes.lk3"));
}

TEST_F(Locks, QuietReplaceWritesNothing) {
    touch("thes.lk1", "CL01");
    LockHolder reader(CNET_LOCK_READ, "thes", dir);
    ASSERT_EQ(0, reader.retcode);
    testing::internal::CaptureStdout();
    lock(CNET_LOCK_REPLACE);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    expectStatus(531, 807, "thes.lk1");
}

TEST_F(Locks, ReplaceLockedAtTheThirdCycle) {
    touch("thes.lk1", "CL01");
    auto reader = std::make_unique<LockHolder>(CNET_LOCK_READ, "thes", dir);
    ASSERT_EQ(0, reader->retcode);
    g_onSleep = [&] {
        // The first two attempts fail and are followed by the sleeps shown as 15 and 14. The
        // reader lets go during the second sleep, so the third attempt succeeds and 13 is never
        // printed.
        if (g_sleeps == 2) reader->release();
    };
    HvkCNETOptions loud{};
    loud.flags = HVK_CNET_OPT_PROGRESS;
    testing::internal::CaptureStdout();
    lockWith(CNET_LOCK_REPLACE, &loud);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(2, g_sleeps);
    EXPECT_NE(std::string::npos, out.find("          15sec          \r          14sec          \r\n"));
    EXPECT_EQ(std::string::npos, out.find("13sec"));
    // ": Locked.\n" is ten characters long; the size test keeps the subtraction from wrapping
    // below zero.
    EXPECT_TRUE(out.size() > 10 && out.compare(out.size() - 10, 10, ": Locked.\n") == 0) << out;
    EXPECT_FALSE(exists("thes.lk3"));
    cnet_Release(CNET_LOCK_REPLACE, "thes", dir.c_str(), &state, &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ("CL03", content("thes.lk3"));
}

TEST_F(Locks, ClearLock) {
    // Without ".lk1" nobody reads: the lock holds without it.
    lock(CNET_LOCK_CLEAR);
    ASSERT_EQ(0, st.retcode);
    // fd[0] belongs to ".lk1" and fd[1] to ".lk2"; -1 means not held. Clearing does not create a
    // missing ".lk1".
    EXPECT_EQ(-1, state.fd[0]);
    EXPECT_GE(state.fd[1], 0);
    EXPECT_FALSE(exists("thes.lk3"));
    EXPECT_FALSE(exists("thes.lk1"));
    cnet_Release(CNET_LOCK_CLEAR, "thes", dir.c_str(), &state, &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_FALSE(exists("thes.lk2"));
    EXPECT_EQ(0, g_sleeps);
}

TEST_F(Locks, ClearWaitsForReadersThenGivesUp) {
    touch("thes.lk1", "CL01");
    LockHolder reader(CNET_LOCK_READ, "thes", dir);
    ASSERT_EQ(0, reader.retcode);
    lock(CNET_LOCK_CLEAR);
    expectStatus(531, 817, "thes.lk1");
    EXPECT_EQ(3, g_sleeps);
    // Giving up undoes the half already done: ".lk2" is let go and the marker is back, so the
    // update lock below succeeds.
    EXPECT_EQ(-1, state.fd[1]);
    EXPECT_EQ("CL03", content("thes.lk3"));
    lock(CNET_LOCK_UPDATE);
    EXPECT_EQ(0, st.retcode);
}

TEST_F(Locks, ClearTakesBothLocks) {
    touch("thes.lk1", "CL01");
    lock(CNET_LOCK_CLEAR);
    ASSERT_EQ(0, st.retcode);
    {
        LockHolder reader(CNET_LOCK_READ, "thes", dir);
        EXPECT_EQ(543, reader.retcode);
    }
    // With the marker gone a reader fails before it reaches ".lk1". Putting it back shows that
    // ".lk1" itself is locked as well.
    touch("thes.lk3", "CL03");
    {
        LockHolder reader(CNET_LOCK_READ, "thes", dir);
        EXPECT_EQ(531, reader.retcode);
        EXPECT_EQ(822, reader.errcode);
        LockHolder compiler(CNET_LOCK_UPDATE, "thes", dir);
        EXPECT_EQ(531, compiler.retcode);
        EXPECT_EQ(802, compiler.errcode);
    }
    cnet_Release(CNET_LOCK_CLEAR, "thes", dir.c_str(), &state, &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_FALSE(exists("thes.lk1"));
    EXPECT_FALSE(exists("thes.lk2"));
}

TEST_F(Locks, ReaderNeedsMarkerAndAccessFile) {
    std::filesystem::remove(path("thes.lk3"));
    lock(CNET_LOCK_READ);
    expectStatus(543, 820, "thes.lk3");
    touch("thes.lk3", "CL03");
    lock(CNET_LOCK_READ);
    // 541/824 reports a missing ".lk1", as opposed to 543/820 for the missing marker, which is
    // checked first.
    expectStatus(541, 824, "thes.lk1");
    touch("thes.lk1", "CL01");
    lock(CNET_LOCK_READ);
    EXPECT_EQ(0, st.retcode);
    // Readers share.
    LockHolder other(CNET_LOCK_READ, "thes", dir);
    EXPECT_EQ(0, other.retcode);
    cnet_Release(CNET_LOCK_READ, "thes", dir.c_str(), &state, &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(-1, state.fd[0]);
}

// The locks must belong to the open file, not to the process: with classic fcntl record locks a
// second lock from the same process would simply succeed.
TEST_F(Locks, TwoOpensInOneProcessConflict) {
    lock(CNET_LOCK_UPDATE);
    ASSERT_EQ(0, st.retcode);
    CnetLockState second;
    cnet_LockStateInit(&second);
    HvkCNETStatus st2;
    cnet_ClearStatus(&st2);
    cnet_Lock(&quiet, CNET_LOCK_UPDATE, "thes", dir.c_str(), &second, &st2);
    EXPECT_EQ(531, st2.retcode);
    EXPECT_EQ(802, st2.errcode);

    CnetLockState reader;
    cnet_LockStateInit(&reader);
    touch("thes.lk1", "CL01");
    // st2 still holds 531/802 from the refusal above, so the check that follows also needs a
    // successful lock to reset the status.
    cnet_Lock(&quiet, CNET_LOCK_READ, "thes", dir.c_str(), &reader, &st2);
    ASSERT_EQ(0, st2.retcode);
    // The update lock in state is still held, yet the refusal is 807, caused by the reader on
    // ".lk1": replacing does not contend for ".lk2".
    cnet_Lock(&quiet, CNET_LOCK_REPLACE, "thes", dir.c_str(), &second, &st2);
    EXPECT_EQ(531, st2.retcode);
    EXPECT_EQ(807, st2.errcode);
    cnet_Release(CNET_LOCK_READ, "thes", dir.c_str(), &reader, &st2);
    cnet_Release(CNET_LOCK_REPLACE, "thes", dir.c_str(), &second, nullptr);
}

TEST_F(Locks, TabPairLocksTheFirstDirectory) {
    std::filesystem::create_directory(path("a"));
    std::filesystem::create_directory(path("b"));
    const std::string both = path("a") + "\t" + path("b");
    // The first directory holds no marker here; an update lock does not ask for one.
    cnet_Lock(&quiet, CNET_LOCK_UPDATE, "thes", both.c_str(), &state, &st);
    ASSERT_EQ(0, st.retcode);
    EXPECT_TRUE(exists("a/thes.lk2"));
    EXPECT_TRUE(std::filesystem::is_empty(path("b")));
    LockHolder other(CNET_LOCK_UPDATE, "thes", both);
    EXPECT_EQ(531, other.retcode);
    cnet_Release(CNET_LOCK_UPDATE, "thes", both.c_str(), &state, &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(-1, state.fd[1]);
}

TEST_F(Locks, UndefinedModes) {
    lock(5);
    EXPECT_EQ(501, st.retcode);
    EXPECT_EQ(4850, st.errcode);
    // Cleared so that 4851 cannot be confused with what the refused lock left behind.
    cnet_ClearStatus(&st);
    cnet_Release(9, "thes", dir.c_str(), &state, &st);
    EXPECT_EQ(501, st.retcode);
    EXPECT_EQ(4851, st.errcode);
}

// Builds names without touching any file. The root directory must not yield a double slash, and a
// TAB pair uses its first part.
TEST_F(Locks, RootDirectoryNames) {
    char p[CNET_PATH_FIELD];
    ASSERT_TRUE(cnet_LockPath("thes", "/", ".lk1", p));
    EXPECT_STREQ("/thes.lk1", p);
    ASSERT_TRUE(cnet_LockPath("thes", "/x\t/y", ".lk3", p));
    EXPECT_STREQ("/x/thes.lk3", p);
}

}  // namespace
