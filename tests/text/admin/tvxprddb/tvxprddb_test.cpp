// tvxprddb as a child process against the stand-in instance service.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_trace.h"
#include "tests/host/host_test_util.h"
#include "tests/lib/lm/lm_process_util.h"
#include "tests/support/own_instance.h"
#include "tests/support/scratch_dir.h"
#include "tests/text/admin/worker_test_util.h"
#include "tvxerror.h"
#include "tvxlm.h"

namespace {

using workertest::readFile;

// The kind and error code of the newest entry of a flat form.
std::string kindAndCode(const std::string& form) {
    // The form is a run of fields that each end in a NUL byte, and only the first two are read:
    // "64\0184\0..." gives "64 184". Both terminators must be there. The check for the first has
    // to come before the second search, because npos + 1 wraps to 0 and would start that search at
    // the beginning again.
    const size_t kindEnd = form.find('\0');
    if (kindEnd == std::string::npos) return "damaged";
    const size_t codeEnd = form.find('\0', kindEnd + 1);
    if (codeEnd == std::string::npos) return "damaged";
    return form.substr(0, kindEnd) + " " + form.substr(kindEnd + 1, codeEnd - kindEnd - 1);
}

class CleanUpTest : public testing::Test {
protected:
    static void SetUpTestSuite() { tvxtest::useOwnInstance("PRDDB"); }
    void SetUp() override {
        ASSERT_TRUE(dir_.made());
        config_ = dir_.file("xdqextlm.cfg");
        std::ofstream(config_) << "<DEFAULT UWAIT=\"7\" UATTEMPT=\"3\" SWAIT=\"5\" SATTEMPT=\"4\"\r\n"
                                  "          XWAIT=\"9\" XATTEMPT=\"5\"/>\r\n";
        errorFile_ = dir_.file("ddb0.err");
        // Written once for each test, not for each run, so several runs in one test work on the
        // same error file, and errorForm() shows what the latest one left.
        std::ofstream(errorFile_, std::ios::binary) << workertest::starterBytes();
    }

    // The exit code of tvxprddb for the instance and database.
    int run(const std::string& instance, const std::string& database) {
        // The file is rewritten on every call. An empty database still gets its "-d " line, so the
        // option arrives present but without a value.
        const std::string parameters = dir_.file("ddb.par");
        std::ofstream(parameters, std::ios::binary) << "STRING\r\n-i " << instance << "\r\n-d " << database
                                                    << "\r\nWORD32\r\n-c 1208\r\nNODE\r\n-n\r\nEND\r\n";
        return workertest::runProgram({TVX_PRDDB, "-n", "0", "-p", parameters, "-e", errorFile_});
    }

    std::string errorForm() { return kindAndCode(readFile(errorFile_)); }

    tvxtest::ScratchDir dir_;
    std::string config_;
    std::string errorFile_;
};

// The index records of a database that hold a lock.
uint32_t lockedIndexes(void* handle, const char* database) {
    TVXLM_LOCK_STATUS* status = nullptr;
    TVXLM_LOCK_ERROR e{0, 0};
    // 999 matches none of the counts the tests expect (0, 1 and 2), so a failed query can't pass
    // for a database without locks.
    if (TvxGetLockingStatus(handle, database, nullptr, &status, &e) != TVXLM_RC_OK) return 999;
    // Copied out first, since the status memory is gone after the next call.
    const uint32_t count = status->uIndexCount;
    TvxFreeStatusMemory(status);
    return count;
}

TEST_F(CleanUpTest, RemovesTheDatabasesEntriesOnly) {
    const std::string instance = lmproc::freshInstance("ddb");
    lmproc::Child service(TVX_LM_STANDIN, {instance, config_});
    ASSERT_EQ(service.line(), "ready");
    void* handle = nullptr;
    TVXLM_LOCK_ERROR e{0, 0};
    ASSERT_EQ(TvxGetLockingService(instance.c_str(), "TEXT", &handle, &e), TVXLM_RC_OK);
    TVXLM_LOCK_ID id;
    // The test never releases these locks itself, so a count that falls to 0 is the work of the
    // run below. IX1 is locked again under OTHER, which shows that entries are matched by database
    // and not by index name alone.
    for (const char* index : {"IX1", "IX2"})
        ASSERT_EQ(TvxGetIndexLockFastSwitch(handle, "SAMPLE", index, TVXLM_LOCK_S, false, nullptr, &id, &e),
                  TVXLM_RC_OK);
    ASSERT_EQ(TvxGetIndexLockFastSwitch(handle, "OTHER", "IX1", TVXLM_LOCK_S, false, nullptr, &id, &e),
              TVXLM_RC_OK);
    ASSERT_EQ(lockedIndexes(handle, "SAMPLE"), 2u);

    EXPECT_EQ(run(instance, "SAMPLE"), 0);
    EXPECT_EQ(errorForm(), "1 1");
    EXPECT_EQ(lockedIndexes(handle, "SAMPLE"), 0u);
    EXPECT_EQ(lockedIndexes(handle, "OTHER"), 1u);

    EXPECT_EQ(run(instance, "NOENTRIES"), 0) << "a database without entries";
    EXPECT_EQ(errorForm(), "1 1");

    EXPECT_EQ(run(instance, std::string(129, 'D')), 1);
    // Three characters cover the kind and the blank after it, so the lock manager's code is left
    // open here.
    EXPECT_EQ(errorForm().substr(0, 3), "64 ") << "a lock manager error";
    // The handle is given back while the service still runs; only then is the child's input closed
    // and its exit awaited.
    TvxDiscardLockingService(&handle, &e);
    service.closeInput();
    EXPECT_EQ(service.wait(), 0);
}

// The trace records of every process of the instance.
std::string traces(const std::string& directory) {
    std::string all;
    // The iterator doesn't enter subfolders and its order is unspecified, so callers may search
    // the joined text for single records but not rely on their sequence.
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().extension() == ".trc") all += readFile(entry.path().string());
    return all;
}

TEST_F(CleanUpTest, ALongNameIsReason7AndTheHandleIsDiscarded) {
    const hosttest::TempInstance host;
    const std::string instance = lmproc::freshInstance("ddl");
    lmproc::Child service(TVX_LM_STANDIN, {instance, config_});
    ASSERT_EQ(service.line(), "ready");
    // Tracing is on for this one run only and off again before the files are read.
    ASSERT_EQ(hostTraceSetMask(0xFFFFFFFFu), 0);
    EXPECT_EQ(run(instance, std::string(129, 'D')), 1);
    ASSERT_EQ(hostTraceSetMask(0), 0);
    // The destroy's failure is traced at point 7; a failing discard would
    // add point 9.
    const std::string trace = traces(host.dir());
    // The blank after the number matters: without it, point=7 would also match a point such as 70.
    EXPECT_NE(trace.find("DATA  0x1B000393 point=7 "), std::string::npos) << trace;
    EXPECT_EQ(trace.find("DATA  0x1B000393 point=9 "), std::string::npos) << trace;
    EXPECT_EQ(trace.find("DATA  0x1B000393 point=5 "), std::string::npos) << trace;
    EXPECT_NE(trace.find("EXIT  0x1B000393 rc=1"), std::string::npos) << trace;
    EXPECT_EQ(errorForm().substr(0, 3), "64 ") << "a lock manager error";
    service.closeInput();
    EXPECT_EQ(service.wait(), 0);
}

TEST_F(CleanUpTest, WithoutLockServiceTheFileHolds184) {
    // No service was started under this name, and here the code is compared along with the kind.
    EXPECT_EQ(run(lmproc::freshInstance("none"), "SAMPLE"), 1);
    EXPECT_EQ(errorForm(), "64 184");
}

TEST_F(CleanUpTest, EmptyDatabaseIsAnOptionError) {
    // No lock service runs here either, yet the kind is 4 and not the 64 of the test before: the
    // empty option is refused before the missing service can be reported.
    EXPECT_EQ(run(lmproc::freshInstance("none"), ""), 1);
    EXPECT_EQ(errorForm(), "4 103");
}

}  // namespace
