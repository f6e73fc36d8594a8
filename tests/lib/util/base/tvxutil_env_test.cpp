// The host environment variables, the installation path and the copy of
// the engine ini template.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/lib/util/base/tvxutil_test.h"
#include "tests/support/scratch_dir.h"
#include "tvxutil.h"
#include "win/win_file.h"

namespace {

using hosttest::readFile;
using hosttest::TempInstance;
using hosttest::writeFile;
using utiltest::EnvGuard;
using utiltest::Failure;
using utiltest::failureOf;
using utiltest::holdsNoError;

TEST(Environment, ASetValueIsReadBackAndAnUnsetOneIs139WithItsName) {
    EnvGuard env;
    env.unset("XDQDBDFT");
    env.unset("XDQCODEPAGE");
    // The text shows that a failed read leaves the caller's string alone.
    std::string value = "kept";
    TvxError error;
    EXPECT_EQ(TvxUtilities::getXDQDBDFT(value, error), 1u);
    EXPECT_EQ(failureOf(error), (Failure{139, {"XDQDBDFT"}}));
    EXPECT_EQ(value, "kept");
    // Without the reset, the failure of the first getter could be taken for that of the second.
    error.reset();
    EXPECT_EQ(TvxUtilities::getXDQCODEPAGE(value, error), 1u);
    EXPECT_EQ(failureOf(error), (Failure{139, {"XDQCODEPAGE"}}));

    error.reset();
    ASSERT_EQ(TvxUtilities::setXDQDBDFT("MYDB", error), 0u);
    ASSERT_EQ(TvxUtilities::setXDQCODEPAGE("", error), 0u);
    EXPECT_EQ(TvxUtilities::getXDQDBDFT(value, error), 0u);
    EXPECT_EQ(value, "MYDB");
    // An empty value is a value.
    EXPECT_EQ(TvxUtilities::getXDQCODEPAGE(value, error), 0u);
    EXPECT_EQ(value, "");
    EXPECT_TRUE(holdsNoError(error));
}

TEST(Environment, EverySetterWritesItsVariable) {
    EnvGuard env;
    struct Case {
        const char* name;
        // All four setters share this signature, so one loop can run them through a plain function
        // pointer.
        unsigned (*set)(const std::string&, TvxError&);
    };
    for (const Case& c :
         {Case{"XDQINSTANCE", &TvxUtilities::setXDQINSTANCE},
          Case{"XDQCODEPAGE", &TvxUtilities::setXDQCODEPAGE}, Case{"XDQNODE", &TvxUtilities::setXDQNODE},
          Case{"XDQDBDFT", &TvxUtilities::setXDQDBDFT}}) {
        env.unset(c.name);
        TvxError error;
        // The value contains the variable's own name, for example "v-XDQNODE", so a setter that
        // wrote a neighbour's variable would not pass.
        EXPECT_EQ(c.set(std::string("v-") + c.name, error), 0u) << c.name;
        EXPECT_EQ(hosttest::getEnv(c.name), std::string("v-") + c.name);
    }
}

// "NAME=value" and its terminator must fit 303 characters.
TEST(Environment, AnAssignmentBeyondTheMembersRoomIs240AndChangesNothing) {
    EnvGuard env;
    env.set("XDQNODE", std::string("3"));
    TvxError error;
    // The sizeof counts the 8 characters of "XDQNODE=" and the terminator, 9 in all, which leaves
    // 303 - 9 = 294 characters for the longest value that fits.
    const std::string fits(303 - sizeof "XDQNODE=", 'x');
    EXPECT_EQ(TvxUtilities::setXDQNODE(fits, error), 0u);
    EXPECT_EQ(hosttest::getEnv("XDQNODE"), fits);
    // With 295 characters the assignment needs 304. It is refused as a whole, not cut to size, so
    // the value set before stays in the environment.
    EXPECT_EQ(TvxUtilities::setXDQNODE(fits + "x", error), 1u);
    EXPECT_EQ(failureOf(error), (Failure{240, {"XDQNODE"}}));
    EXPECT_EQ(hosttest::getEnv("XDQNODE"), fits);
}

TEST(InstallationPath, TheInstancesSettingWinsThenXDQ_INSTALL) {
    EnvGuard env;
    env.set("XDQ_INSTALL", std::string("/opt/from-env"));
    TvxError error;
    std::string path = "old";
    {
        TempInstance instance("INSTALLPATH = /opt/from-instance\n");
        EXPECT_EQ(TvxUtilities::getDBMInstallationPath(path, error), 0u);
        EXPECT_EQ(path, "/opt/from-instance");
    }
    {
        TempInstance instance;
        // The string still holds the path from the block above, so the call must replace it, not
        // merely leave it.
        EXPECT_EQ(TvxUtilities::getDBMInstallationPath(path, error), 0u);
        EXPECT_EQ(path, "/opt/from-env");
    }
    EXPECT_TRUE(holdsNoError(error));
}

TEST(InstallationPath, NoInstanceIs139AndAnyOtherHostFailure103WithAnEmptyPath) {
    EnvGuard env;
    env.unset("XDQ_INSTALL");
    TvxError error;
    std::string path = "old";
    {
        TempInstance instance;  // no INSTALLPATH, no XDQ_INSTALL
        EXPECT_EQ(TvxUtilities::getDBMInstallationPath(path, error), 1u);
        EXPECT_EQ(error.currentEntry().errorCode, 103);
        // Unlike the getters of single variables, which keep the caller's text on failure, this
        // one empties it.
        EXPECT_EQ(path, "");
    }
    error.reset();
    // The failure above emptied the string, so it is filled again; otherwise the check for an
    // empty path below would pass even if the call wrote nothing.
    path = "old";
    env.unset("XDQINSTANCE");
    EXPECT_EQ(TvxUtilities::getDBMInstallationPath(path, error), 1u);
    EXPECT_EQ(failureOf(error), (Failure{139, {"XDQINSTANCE"}}));
    EXPECT_EQ(path, "");
}

// Copies of the ini template: an installation under a scratch folder named
// by XDQ_INSTALL (the instance has no INSTALLPATH), the fault hook and the
// sleep of the file layer replaced.
class IniTemplate : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(install_.made() && work_.made());
        ::mkdir(install_.file("xdqext").c_str(), 0700);
        // The carriage returns make a copy that translates line ends differ from the text the
        // tests expect.
        writeFile(install_.file("xdqext/tvxixcfg.ini"), "[template]\r\nkey=1\r\n");
        env_.set("XDQ_INSTALL", install_.path());
        // Both lists are static and outlive a single test, so what an earlier test left in them
        // has to go first.
        faults_.clear();
        sleeps_.clear();
        // The two lambdas capture nothing, which is why they work on static members. Recording the
        // wait instead of sleeping keeps the test of a file that stays busy from taking about half
        // an hour.
        winSetSleepFunction([](uint32_t ms) { sleeps_.push_back(ms); });
        winSetFileFaultHook([](WinFileOperation op, const char*) {
            // A 0 lets the real copy run. Operations other than a copy get it too, and so does
            // every copy while the list is empty.
            if (op != WIN_FILE_OP_COPY || faults_.empty()) return 0;
            const int e = faults_.front();
            // The last error is kept: {EBUSY, ETXTBSY, 0} fails two copies and lets all later ones
            // through, while {EBUSY} alone fails every copy.
            if (faults_.size() > 1) faults_.erase(faults_.begin());
            return e;
        });
    }
    void TearDown() override {
        // The hooks are set outside this object, so they must be taken out here or later tests
        // would run with them.
        winSetFileFaultHook(nullptr);
        winSetSleepFunction(nullptr);
    }

    // Errors the copies meet in turn; the last one stays.
    static inline std::vector<int> faults_;
    // The waits asked for, in milliseconds and in order.
    static inline std::vector<uint32_t> sleeps_;
    tvxtest::ScratchDir install_{"tvxutil-install"};
    tvxtest::ScratchDir work_{"tvxutil-work"};
    EnvGuard env_;
    TempInstance instance_;
};

TEST_F(IniTemplate, TheTemplateOfTheInstallationReplacesTheTarget) {
    const std::string target = work_.file("tvxixcfg.ini");
    writeFile(target, "old state");
    TvxError error;
    // The first argument has no say here: this test passes a word and the others an empty text,
    // yet the template comes from the installation both times.
    EXPECT_EQ(TvxUtilities::getTvxixcfgFromInst("ignored", target, error), 0u);
    EXPECT_EQ(readFile(target), "[template]\r\nkey=1\r\n");
    EXPECT_TRUE(holdsNoError(error));
}

TEST_F(IniTemplate, AFileInUseIsWaitedForFiveSecondsATimeOtherErrorsAreNot) {
    const std::string target = work_.file("copy.ini");
    TvxError error;
    faults_ = {EBUSY, ETXTBSY, 0};
    EXPECT_EQ(TvxUtilities::getTvxixcfgFromInst("", target, error), 0u);
    // Two busy copies cause two waits, and the third attempt succeeds without another one.
    EXPECT_EQ(sleeps_, (std::vector<uint32_t>{5000, 5000}));
    EXPECT_EQ(readFile(target), "[template]\r\nkey=1\r\n");

    for (int refusal : {EACCES, ENOENT}) {
        sleeps_.clear();
        // A single error stays in the list, so a retry would meet it again and leave a wait
        // behind; the empty list of waits shows that the call gave up at once.
        faults_ = {refusal};
        error.reset();
        EXPECT_EQ(TvxUtilities::getTvxixcfgFromInst("", work_.file("refused.ini"), error), 1u);
        EXPECT_EQ(error.currentEntry().errorCode, 103);
        EXPECT_TRUE(sleeps_.empty()) << refusal;
    }
    // Busy for good: 360 attempts in all.
    sleeps_.clear();
    faults_ = {EBUSY};
    EXPECT_EQ(TvxUtilities::getTvxixcfgFromInst("", work_.file("busy.ini"), error), 1u);
    // There is a wait between attempts but none after the last, so 360 attempts make 359 waits, or
    // 1795 seconds at 5 seconds each.
    EXPECT_EQ(sleeps_.size(), 359u);
}

TEST_F(IniTemplate, WithoutAnXDQServiceItIs103AndTheCurrentDirectoryIsNeverRead) {
    // The instance has no INSTALLPATH either, so no source for the installation path is left.
    env_.unset("XDQ_INSTALL");
    const std::string target = work_.file("never.ini");
    // This is a decoy: a lookup that fell back to a relative name would find it and copy it.
    writeFile(work_.file("tvxixcfg.ini"), "current directory");
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(work_.path().c_str()), 0);
    TvxError error;
    // The result is kept and checked only after the directory is restored, so a failed check
    // cannot leave the process in the scratch folder.
    const unsigned rc = TvxUtilities::getTvxixcfgFromInst("", target, error);
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_EQ(rc, 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 103);
    EXPECT_FALSE(hostPathExists(target.c_str()));
}

TEST_F(IniTemplate, AMissingTemplateIs103) {
    // The installation path still resolves here and only the file is gone, yet the code is the
    // same 103 as without an installation, so the code alone does not tell the two apart.
    std::remove(install_.file("xdqext/tvxixcfg.ini").c_str());
    TvxError error;
    EXPECT_EQ(TvxUtilities::getTvxixcfgFromInst("", work_.file("t.ini"), error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 103);
}

}  // namespace
