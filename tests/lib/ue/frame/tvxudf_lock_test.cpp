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

// A private instance, the holder of its named objects on a thread, and a
// lock service configuration in a folder of the test's own.
struct LockWorld {
    explicit LockWorld(const std::string& name) : holder(name + std::to_string(::getpid())), dir(name) {
        std::ofstream(config) << "<DEFAULT UWAIT=\"7\" UATTEMPT=\"3\" SWAIT=\"5\" SATTEMPT=\"4\"\r\n"
                                 "          XWAIT=\"9\" XATTEMPT=\"5\"/>\r\n";
    }
    bool ready() const { return holder.up() && dir.made(); }

    hosttest::TempInstance instance{"DIAGLEVEL = 3\n"};
    lmproc::HolderThread holder;
    const tvxtest::ScratchDir dir;
    const std::string config = dir.file("xdqextlm.cfg");
};

TEST(LockWithTrace, ReleaseAndDiscardOverARealService) {
    const LockWorld world("UE");
    ASSERT_TRUE(world.ready());
    const std::string& config = world.config;
    const lmproc::HolderThread& holder = world.holder;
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

// A process keeps an attachment for each partition it locks on: the lock of
// partition 1 lies in partition 1's table, never in the attachment kept
// from partition 0, and both attachments serve the next searches.
TEST(KeptService, OneAttachmentForEachPartition) {
    const LockWorld world("UEK");
    ASSERT_TRUE(world.ready());
    const std::string& config = world.config;
    const lmproc::HolderThread& holder = world.holder;
    const tvxtest::ScratchDir& dir = world.dir;
    TvxReleaseKeptLockingService();
    void* services[2] = {nullptr, nullptr};
    TVXLM_LOCK_ERROR e{0, 0};
    for (int p = 0; p < 2; ++p) {
        hostSetPartitionNumber(p);
        ASSERT_EQ(TvxStartLockingService(holder.instance(), "TEXT", config.c_str(), &services[p], &e),
                  TVXLM_RC_OK)
            << e.reasonCode;
    }
    // The shared locks of one partition, as its table counts them.
    auto sharedLocks = [&](int p) {
        TVXLM_LOCK_STATUS* status = nullptr;
        uint32_t n = 0;
        if (TvxGetLockingStatus(services[p], "SAMPLE", "IX1", &status, &e) != TVXLM_RC_OK) return 99u;
        for (uint32_t i = 0; i < status->uIndexCount; ++i) n += status->pIndexes[i].SLockCount;
        TvxFreeStatusMemory(status);
        return n;
    };
    for (int round = 0; round < 2; ++round)
        for (int p : {0, 1}) {
            hostSetPartitionNumber(p);
            void* service = nullptr;
            TVXLM_LOCK_ID id{};
            uint64_t stage = 0;
            ASSERT_EQ(TvxLockOnKeptService(dir.path().c_str(), holder.instance(), "TEXT", "SAMPLE", "IX1",
                                           TVXLM_LOCK_S, false, &service, &id, &e, &stage),
                      TVXLM_RC_OK)
                << p << " " << e.reasonCode;
            EXPECT_EQ(sharedLocks(p), 1u) << p;
            EXPECT_EQ(sharedLocks(1 - p), 0u) << p;
            EXPECT_EQ(TvxReleaseLockWithTrace(kFn, 7, service, &id), TVXLM_RC_OK);
            TvxReturnLockingService(&service);
        }
    hostSetPartitionNumber(0);
    EXPECT_EQ(TvxReleaseKeptLockingService(), 2u);
    for (void*& service : services) {
        EXPECT_EQ(TvxStopLockingService(TVXLM_STOP_FORCE{1}, &service, &e), TVXLM_RC_OK) << e.reasonCode;
        TvxDiscardLockingService(&service, &e);
    }
}

}  // namespace
