// The switch of a new dictionary, stopped at every step by an injected
// failure and by killing the registering process: afterwards (and after
// recovery where a journal stayed) readers find the complete old or new
// dictionary with a matching item index, and the next registration leaves
// no work, set-1 or set-2 files. A journal that is not whole never
// committed: readers and the next registration take the old dictionary,
// and ".lk3" stays or comes back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "cnet_seams.h"
#include "cnet_switch.h"
#include "tests/thesaurus/cnet_dictcheck.h"

namespace {

int g_stopAt = 0;
bool g_kill = false;
int stepHook(int step) {
    if (step != g_stopAt) return 0;
    if (g_kill) _exit(0);
    return 1;
}

const std::vector<std::string> kOld = {"ALPHA", "BETA"};
const std::vector<std::string> kNew = {"DELTA", "EPSILON", "GAMMA"};

class SwitchBase : public RegistFixture {
protected:
    void SetUp() override {
        RegistFixture::SetUp();
        define(":WORDS:SYNONYM\nalpha\nbeta\n");
        ASSERT_EQ(0, regist(1).retcode);
        define(":WORDS:SYNONYM\ngamma\ndelta\nepsilon\n");
        CnetSeams seams{nullptr, nullptr, nullptr, stepHook};
        cnet_SetSeams(&seams);
        g_stopAt = 0;
        g_kill = false;
    }
    void TearDown() override {
        cnet_SetSeams(nullptr);
        RegistFixture::TearDown();
    }
    std::vector<std::string> words() {
        std::vector<std::string> w = wordOrder();
        std::sort(w.begin(), w.end());
        return w;
    }
    HvkCNETStatus readLock() {
        CnetLockState s;
        cnet_LockStateInit(&s);
        HvkCNETStatus r;
        cnet_ClearStatus(&r);
        cnet_ReadLock("thes", dir.c_str(), &s, &r);
        cnet_Release(CNET_LOCK_READ, "thes", dir.c_str(), &s, nullptr);
        return r;
    }
    bool readable() {
        CnetLockState s;
        cnet_LockStateInit(&s);
        HvkCNETStatus r;
        cnet_ClearStatus(&r);
        cnet_Lock(nullptr, CNET_LOCK_READ, "thes", dir.c_str(), &s, &r);
        cnet_Release(CNET_LOCK_READ, "thes", dir.c_str(), &s, nullptr);
        return r.retcode == 0;
    }
    void recover() {
        CnetLockState update;
        cnet_LockStateInit(&update);
        HvkCNETStatus r;
        cnet_ClearStatus(&r);
        HvkCNETOptions quiet{};
        cnet_Lock(&quiet, CNET_LOCK_UPDATE, "thes", dir.c_str(), &update, &r);
        if (r.retcode == 0) cnet_RecoverSwitch(&quiet, "thes", dir.c_str(), true, &r);
        cnet_Release(CNET_LOCK_UPDATE, "thes", dir.c_str(), &update, nullptr);
        EXPECT_EQ(0, r.retcode) << r.errcode << " " << r.errfname1;
    }
    // The dictionary readers see once any journal is recovered.
    void expectWhole(const std::vector<std::string>& want) {
        if (cnet_JournalExists("thes", dir.c_str())) recover();
        EXPECT_FALSE(cnet_JournalExists("thes", dir.c_str()));
        ASSERT_TRUE(readable());
        EXPECT_EQ(want, words());
        expectIndexFinds();
        // The next registration starts clean and leaves nothing behind.
        cnet_SetSeams(nullptr);
        define(":WORDS:RELATED\nzeta\neta\n");
        ASSERT_EQ(0, regist(1).retcode) << st.errcode;
        EXPECT_EQ((std::vector<std::string>{"ETA", "ZETA"}), words());
        expectIndexFinds();
        expectNoWorkFiles();
    }
    // Registers in a child killed at the step.
    void killedAt(int step) {
        g_stopAt = step;
        g_kill = true;
        const pid_t pid = fork();
        if (pid == 0) {
            regist(1);
            _exit(9);
        }
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(0, WEXITSTATUS(status));
        g_stopAt = 0;
        g_kill = false;
    }
    // The new set's file paths, then the live set's, as a journal names
    // them.
    std::vector<std::string> switchPaths() {
        std::vector<std::string> paths;
        auto d = std::make_unique<HvkCNETDictionary>();
        for (int set : {1, 0}) {
            EXPECT_TRUE(cnet_SetupDictionary(d.get(), "thes", dir.c_str(), set));
            for (const CnetFileSlot& s : d->slot) paths.push_back(s.path);
        }
        return paths;
    }
    void writeJournal(const std::string& bytes) {
        std::ofstream out(path("thes.$cm"), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
};

class Switch : public SwitchBase, public ::testing::WithParamInterface<int> {};

TEST_P(Switch, InjectedFailure) {
    g_stopAt = GetParam();
    const HvkCNETStatus& s = regist(1);
    EXPECT_EQ(501, s.retcode);
    EXPECT_EQ(CNET_EC_STEP, s.errcode);
    // Up to the replace lock the old dictionary stays readable throughout;
    // once the old index is replaced the switch only goes forward.
    const bool forward = GetParam() >= CNET_STEP_COMPLETED;
    if (!forward) {
        EXPECT_FALSE(cnet_JournalExists("thes", dir.c_str()));
        EXPECT_TRUE(readable());
        expectNoWorkFiles();
    }
    if (forward && GetParam() < CNET_STEP_READABLE) {
        EXPECT_TRUE(cnet_JournalExists("thes", dir.c_str()));
        EXPECT_FALSE(readable());
    }
    expectWhole(forward ? kNew : kOld);
}

TEST_P(Switch, KilledProcess) {
    killedAt(GetParam());
    if (HasFatalFailure()) return;
    // Before the journal nothing changed; from the journal on the switch
    // completes on recovery.
    const bool journaled = GetParam() >= CNET_STEP_JOURNAL && GetParam() < CNET_STEP_DONE;
    EXPECT_EQ(journaled, cnet_JournalExists("thes", dir.c_str()));
    if (GetParam() < CNET_STEP_LOCKED || GetParam() >= CNET_STEP_READABLE) {
        EXPECT_TRUE(readable());
    } else {
        EXPECT_FALSE(readable());
        // A reader recovers the switch when nobody holds the locks.
        {
            LockHolder compiler(CNET_LOCK_UPDATE, "thes", dir);
            ASSERT_EQ(0, compiler.retcode);
            const HvkCNETStatus r = readLock();
            EXPECT_EQ(543, r.retcode);
            EXPECT_EQ(820, r.errcode);
        }
        EXPECT_EQ(0, readLock().retcode);
        EXPECT_FALSE(cnet_JournalExists("thes", dir.c_str()));
    }
    expectWhole(GetParam() >= CNET_STEP_JOURNAL ? kNew : kOld);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, Switch, ::testing::Range(1, 12));

// Killed once the journal is created and before its first byte: lookups
// stay right, the next registration treats the empty journal as absent and
// the lock files stay.
TEST_F(SwitchBase, KilledBeforeTheJournalsFirstByte) {
    killedAt(CNET_STEP_JOURNAL_CREATED);
    ASSERT_TRUE(cnet_JournalExists("thes", dir.c_str()));
    EXPECT_EQ(0u, std::filesystem::file_size(path("thes.$cm")));
    EXPECT_TRUE(readable());
    EXPECT_EQ(0, readLock().retcode);
    EXPECT_EQ(kOld, words());
    expectIndexFinds();
    cnet_SetSeams(nullptr);
    define(":WORDS:RELATED\nzeta\neta\n");
    ASSERT_EQ(0, regist(1).retcode) << st.retcode << "/" << st.errcode;
    EXPECT_TRUE(exists("thes.lk3"));
    EXPECT_FALSE(cnet_JournalExists("thes", dir.c_str()));
    EXPECT_EQ((std::vector<std::string>{"ETA", "ZETA"}), words());
    expectIndexFinds();
    expectNoWorkFiles();
}

TEST_F(SwitchBase, AFailedJournalCreationLeavesTheOldDictionary) {
    g_stopAt = CNET_STEP_JOURNAL_CREATED;
    EXPECT_EQ(501, regist(1).retcode);
    EXPECT_EQ(CNET_EC_STEP, st.errcode);
    EXPECT_FALSE(cnet_JournalExists("thes", dir.c_str()));
    EXPECT_TRUE(readable());
    expectNoWorkFiles();
    expectWhole(kOld);
}

// A journal cut short, beside the new set the killed registration wrote:
// with ".lk3" gone (as a registration that failed on such a journal left
// it), a reader puts it back and reads the old dictionary; with ".lk3"
// there, the next registration goes ahead. Nothing is renamed.
TEST_F(SwitchBase, AJournalCutShortNeverCommitted) {
    const std::vector<std::string> p = switchPaths();
    const std::string magic("CNETSWITCH\0", 11);
    const std::vector<std::string> journals = {
        std::string(),
        magic,
        magic + p[0] + '\0' + p[4] + '\0',
        magic + p[0] + '\0' + p[4] + '\0' + p[1] + '\0' + p[5] + '\0' + p[2] + '\0' + p[6] + '\0' + p[3] +
            '\0',
        magic + p[0] + '\0' + p[4] + '\0' + p[1] + '\0' + p[5] + '\0' + p[2] + '\0' + p[6] + '\0' + p[3] +
            '\0' + p[7].substr(0, 5),
    };
    for (size_t j = 0; j < journals.size(); ++j) {
        SCOPED_TRACE("journal " + std::to_string(j));
        for (bool withMarker : {false, true}) {
            SCOPED_TRACE(withMarker ? "with .lk3" : "without .lk3");
            killedAt(CNET_STEP_INDEXED);
            ASSERT_TRUE(exists("thes.w1f"));
            writeJournal(journals[j]);
            if (!withMarker) std::filesystem::remove(path("thes.lk3"));
            if (!withMarker) {
                EXPECT_EQ(0, readLock().retcode);
                EXPECT_TRUE(exists("thes.lk3"));
                EXPECT_FALSE(cnet_JournalExists("thes", dir.c_str()));
                EXPECT_FALSE(exists("thes.w1f"));
            }
            EXPECT_EQ(kOld, words());
            expectIndexFinds();
            define(":WORDS:SYNONYM\nalpha\nbeta\n");
            EXPECT_EQ(0, regist(1).retcode) << st.retcode << "/" << st.errcode;
            EXPECT_TRUE(exists("thes.lk3"));
            EXPECT_FALSE(cnet_JournalExists("thes", dir.c_str()));
            EXPECT_EQ(kOld, words());
            expectIndexFinds();
            expectNoWorkFiles();
            define(":WORDS:SYNONYM\ngamma\ndelta\nepsilon\n");
            CnetSeams seams{nullptr, nullptr, nullptr, stepHook};
            cnet_SetSeams(&seams);
        }
    }
}

TEST_F(RegistFixture, TimedOutReplaceLockKeepsTheOldDictionary) {
    define(":WORDS:SYNONYM\nalpha\nbeta\n");
    ASSERT_EQ(0, regist(1).retcode);
    CnetSeams seams{[](uint32_t) {}, nullptr, nullptr, nullptr};
    cnet_SetSeams(&seams);
    {
        LockHolder reader(CNET_LOCK_READ, "thes", dir);
        ASSERT_EQ(0, reader.retcode);
        define(":WORDS:SYNONYM\ngamma\ndelta\n");
        EXPECT_EQ(531, regist(1).retcode);
        EXPECT_EQ(807, st.errcode);
    }
    cnet_SetSeams(nullptr);
    EXPECT_FALSE(cnet_JournalExists("thes", dir.c_str()));
    EXPECT_TRUE(exists("thes.lk3"));
    std::vector<std::string> w = wordOrder();
    EXPECT_EQ(kOld, w);
    expectIndexFinds();
    expectNoWorkFiles();
}

TEST_F(RegistFixture, NextRegistrationRecoversAJournal) {
    define(":WORDS:SYNONYM\nalpha\nbeta\n");
    ASSERT_EQ(0, regist(1).retcode);
    define(":WORDS:SYNONYM\ngamma\ndelta\nepsilon\n");
    g_stopAt = CNET_STEP_RENAMED + 1;
    g_kill = false;
    CnetSeams seams{nullptr, nullptr, nullptr, stepHook};
    cnet_SetSeams(&seams);
    EXPECT_EQ(501, regist(1).retcode);
    cnet_SetSeams(nullptr);
    EXPECT_TRUE(cnet_JournalExists("thes", dir.c_str()));
    // Without replacing, the recovered dictionary is the one that exists.
    define(":WORDS:SYNONYM\nzeta\neta\n");
    EXPECT_EQ(544, regist(0).retcode);
    EXPECT_FALSE(cnet_JournalExists("thes", dir.c_str()));
    EXPECT_EQ(kNew.size(), wordOrder().size());
    expectIndexFinds();
    expectNoWorkFiles();
}

}  // namespace
