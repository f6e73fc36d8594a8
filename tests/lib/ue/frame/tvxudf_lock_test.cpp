// Lock-service calls that trace their own failures, over a real lock service:
// the result is the lock call's, a failure reaches the diagnostic log with
// the caller's function id and reason.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

#include "host/host.h"
#include "tests/host/host_test_util.h"
#include "tests/lib/lm/lm_process_util.h"
#include "tests/support/scratch_dir.h"
#include "tvxudf_lock.h"

namespace {

using hosttest::readFile;

constexpr uint64_t kFn = 0x1B0010F1;

std::string logPath() {
    char path[1024] = {0};
    hostDiagLogPath(path, sizeof path);
    return path;
}

TEST(LockWithTrace, ReleaseAndDiscardOverARealService) {
    hosttest::TempInstance instance{"DIAGLEVEL = 3\n"};
    lmproc::HolderThread holder("UE" + std::to_string(::getpid()));
    ASSERT_TRUE(holder.up());
    const tvxtest::ScratchDir dir("tvxudf-lock");
    ASSERT_TRUE(dir.made());
    const std::string config = dir.file("xdqextlm.cfg");
    std::ofstream(config) << "<DEFAULT UWAIT=\"7\" UATTEMPT=\"3\" SWAIT=\"5\" SATTEMPT=\"4\"\r\n"
                             "          XWAIT=\"9\" XATTEMPT=\"5\"/>\r\n";
    void* service = nullptr;
    TVXLM_LOCK_ERROR e{0, 0};
    ASSERT_EQ(TvxStartLockingService(holder.instance(), "TEXT", config.c_str(), &service, &e), TVXLM_RC_OK)
        << e.reasonCode;
    ASSERT_EQ(TvxDiscardLockingService(&service, &e), TVXLM_RC_OK);
    ASSERT_EQ(TvxGetLockingService(holder.instance(), "TEXT", &service, &e), TVXLM_RC_OK);
    TVXLM_LOCK_ID id{};
    ASSERT_EQ(TvxGetIndexLockFastSwitch(service, "SAMPLE", "IX1", TVXLM_LOCK_S, false, nullptr, &id, &e),
              TVXLM_RC_OK);

    EXPECT_EQ(TvxReleaseLockWithTrace(kFn, 4, service, &id), TVXLM_RC_OK);
    EXPECT_EQ(readFile(logPath()).find("0x1B0010F1"), std::string::npos);
    // The lock is gone: the second release fails (reason 39) and is logged.
    EXPECT_EQ(TvxReleaseLockWithTrace(kFn, 4, service, &id), TVXLM_RC_ERROR);
    std::string log = readFile(logPath());
    EXPECT_NE(log.find("function 0x1B0010F1, probe 4"), std::string::npos) << log;
    EXPECT_NE(log.find("Lock-Mgr data : 39"), std::string::npos) << log;

    EXPECT_EQ(TvxDiscardLockingServiceWithTrace(kFn, 5, &service), TVXLM_RC_OK);
    EXPECT_EQ(service, nullptr);
    EXPECT_EQ(readFile(logPath()).find("probe 5"), std::string::npos);
    EXPECT_EQ(TvxDiscardLockingServiceWithTrace(kFn, 6, &service), TVXLM_RC_ERROR);
    log = readFile(logPath());
    EXPECT_NE(log.find("function 0x1B0010F1, probe 6"), std::string::npos) << log;
}

}  // namespace
