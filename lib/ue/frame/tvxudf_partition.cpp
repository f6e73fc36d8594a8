// The partition of the process and its switch for nickname searches: one
// process-wide reader-writer lock; per thread, how deep its shared holds nest
// and whether it holds the switch.
#include "tvxudf_partition.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "host/host.h"
#include "tvxerror.h"
#include "tvxudf_errlog.h"

namespace {

constexpr uint64_t kFnChangeEnv = 0x1B001007;
constexpr uint64_t kFnSwitch = 0x1B00100B;

// Guards XDQNODE and the host's partition number as one pair.
std::shared_mutex g_partitionLock;
// Only a thread's outermost hold locks the mutex, because std::shared_mutex must not be locked
// again by a thread that already owns it.
thread_local int t_readDepth = 0;
thread_local bool t_switching = false;

int32_t readPartition() {
    int32_t partition = hostPartitionNumber();
    if (partition == HOST_PARTITION_UNSET) {
        hostSetPartitionNumber(HOST_PARTITION_UNSET);
        partition = hostPartitionNumber();
    }
    return partition;
}

void traceLocal(TvxError& local) {
    TvxTraceSearchFailure(&local.ivErrorInfo);
    local.reset();
}

uint32_t putXdqnode(const char* text) {
    TvxError local;
    HostEnvVariable* variable = hostGetEnv("XDQNODE");
    if (variable == nullptr) {
        local.setTvxError(103, kFnChangeEnv, 10);
        traceLocal(local);
        return 1;
    }
    hostEnvPut(variable, text);
    // The value is read back because success is judged by what the variable now holds, not by the
    // put itself.
    const char* now = hostEnvValue(variable);
    if (hostTraceMask() != 0) {
        const char* shown = now ? now : "";
        hostTraceData(kFnChangeEnv, 1, 2, std::strlen("XDQNODE"), "XDQNODE", std::strlen(shown), shown);
    }
    if (now == nullptr || std::strcmp(now, text) != 0) {
        local.setTvxError(240, kFnChangeEnv, 20);
        local.addMsgParameter("XDQNODE");
        traceLocal(local);
        return 1;
    }
    return 0;
}

}  // namespace

int32_t TvxProcessPartition() {
    TvxPartitionReadLock hold;
    return readPartition();
}

int32_t TvxPartitionForNames() {
    const int32_t partition = TvxProcessPartition();
    return partition < 0 ? 0 : partition;
}

uint32_t changeEnvXDQNODE(const char* partitionText) {
    if (partitionText == nullptr) partitionText = "";
    // This thread already owns the mutex exclusively through TvxPartitionSwitch, so taking it
    // again below would be a self-deadlock.
    if (t_switching) return putXdqnode(partitionText);
    if (t_readDepth > 0) {
        // The exclusive hold would wait for this thread's own shared one.
        TvxError local;
        local.setTvxError(103, kFnChangeEnv, 11);
        traceLocal(local);
        return 1;
    }
    std::unique_lock<std::shared_mutex> exclusive(g_partitionLock);
    return putXdqnode(partitionText);
}

TvxPartitionReadLock::TvxPartitionReadLock() : ivHeld(false) {
    // Under the switch ivHeld stays false, so the destructor does not lower a depth that this
    // object never raised.
    if (t_switching) return;
    if (t_readDepth++ == 0) g_partitionLock.lock_shared();
    ivHeld = true;
}

TvxPartitionReadLock::~TvxPartitionReadLock() {
    if (ivHeld && --t_readDepth == 0) g_partitionLock.unlock_shared();
}

TvxPartitionSwitch::TvxPartitionSwitch() : ivActive(false), ivPrevious(0) {}

TvxPartitionSwitch::~TvxPartitionSwitch() { back(); }

uint32_t TvxPartitionSwitch::to(const char partitionText[4]) {
    // A switch still active on this object is undone first, so ivPrevious records the partition
    // from before it and the mutex is free to be locked again.
    back();
    char text[5];
    std::memcpy(text, partitionText, 4);
    text[4] = '\0';
    int32_t target = 0;
    for (int i = 0; i < 4; ++i) {
        // Once target is -1 it stays so: "0012" gives 12, "00x2" gives -1, and "1000" gives 1000,
        // which the range test refuses.
        if (text[i] < '0' || text[i] > '9') target = -1;
        if (target >= 0) target = target * 10 + (text[i] - '0');
    }
    if (target < 0 || target > 999 || t_readDepth > 0 || t_switching) {
        TvxError local;
        // Reason 1 is an unusable text; reason 2 is a thread that already holds the partition
        // lock, shared or through a switch.
        local.setTvxError(103, kFnSwitch, target < 0 || target > 999 ? 1 : 2);
        local.addTrace(std::string("partition text:"));
        local.addTrace(std::string(text));
        traceLocal(local);
        return 1;
    }
    g_partitionLock.lock();
    // Must be set before changeEnvXDQNODE is called, which otherwise would try to lock the mutex
    // held here.
    t_switching = true;
    ivPrevious = readPartition();
    // The host's number has not moved yet, so a failure only needs XDQNODE put back. ivActive is
    // still false, so the destructor will not unlock a second time.
    if (changeEnvXDQNODE(text) != 0) {
        char previous[12];
        std::snprintf(previous, sizeof previous, "%d", ivPrevious);
        changeEnvXDQNODE(previous);
        t_switching = false;
        g_partitionLock.unlock();
        return 1;
    }
    hostSetPartitionNumber(target);
    ivActive = true;
    return 0;
}

void TvxPartitionSwitch::back() {
    // Makes a second call harmless. An active switch must end on the thread that began it, since
    // t_switching is per thread and the mutex must be unlocked by its owner.
    if (!ivActive) return;
    char text[12];
    std::snprintf(text, sizeof text, "%d", ivPrevious);
    changeEnvXDQNODE(text);
    hostSetPartitionNumber(ivPrevious);
    ivActive = false;
    // Cleared only after changeEnvXDQNODE has run under the existing hold; the unlock comes last,
    // so no reader gets in between the two restoring steps.
    t_switching = false;
    g_partitionLock.unlock();
}
