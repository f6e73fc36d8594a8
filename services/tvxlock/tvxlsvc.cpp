// The instance service of a partition: its start sequence on the service
// main thread, its stop sequence on the dispatcher thread, and the status
// record they share.
#include "tvxlsvc.h"

#include <ctype.h>
#include <errno.h>
#include <sched.h>
#include <stddef.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "host/host_paths.h"
#include "tvxcache.h"
#include "tvxdimpl.h"
#include "tvxdist.h"
#include "tvxdlksv.h"
#include "tvxdloop.h"
#include "tvxdname.h"
#include "tvxshmhl.h"
#include "tvxutil.h"
#include "win/win_file.h"
#include "win/win_kernel.h"
#include "win/win_service.h"

namespace {

enum Probe : uint64_t {
    kParseServiceName = 0x1B000B01,
    kGetPartitionRoles,
    kWaitForShmHolder,
    kReportStatus,
    kServiceMain,
    kControlHandler,
    kStopSequence,
};

constexpr char kServicePrefix[] = "XDQEXT - ";
constexpr size_t kPrefixLength = sizeof kServicePrefix - 1;
constexpr uint32_t kHolderSleeps = 100;
constexpr uint32_t kHolderSleepMs = 100;
constexpr uint32_t kServiceSpecific = ERROR_SERVICE_SPECIFIC_ERROR;

unsigned fail(TvxError& error, int code, uint64_t probe, uint64_t reason, bool logged,
              std::initializer_list<std::string> inserts = {}) {
    error.setTvxError(code, probe, reason);
    for (const std::string& insert : inserts) error.addMsgParameter(insert);
    error.trace(logged);
    return 1;
}

bool isError(const TvxError& error) { return (error.currentEntry().kind & 1) == 0; }

std::atomic<bool (*)(const char*)> g_holderProbe{nullptr};

// The process's service: the status record, the stop event and what the
// service main found, shared by the service main and the control handler.
struct Service {
    std::mutex lock;
    std::condition_variable changed;
    SERVICE_STATUS_HANDLE handle = nullptr;
    SERVICE_STATUS record{SERVICE_WIN32_OWN_PROCESS, 0, 0, 0, 0, 0, 0};
    std::string instance;
    int32_t partition = 0;
    uint8_t scheduler = 0;
    uint8_t primary = 0;
    bool loopRunning = false;
    bool loopEnded = false;
    bool stopSet = false;
    bool mainEnded = false;
    bool stopping = false;
};

Service& service() {
    static Service s;
    return s;
}

void signal(bool Service::*flag) {
    Service& s = service();
    std::lock_guard<std::mutex> guard(s.lock);
    s.*flag = true;
    s.changed.notify_all();
}

void waitFor(bool Service::*flag) {
    Service& s = service();
    std::unique_lock<std::mutex> guard(s.lock);
    s.changed.wait(guard, [&] { return s.*flag; });
}

void answerStarter(const std::string& instance, const TvxError& error) {
    const std::string channel = instance + "." + kDemonStartName;
    if (TvxDemonResource::exportDemonError(channel, error) == 0) TvxDemonResource::postDemonRequest(channel);
}

unsigned reportRecord(uint64_t reason) {
    Service& s = service();
    SERVICE_STATUS record;
    SERVICE_STATUS_HANDLE handle;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        record = s.record;
        handle = s.handle;
    }
    if (SetServiceStatus(handle, &record)) return 1;
    TvxError error;
    fail(error, 218, kReportStatus, reason, true, {"SetServiceStatus()", std::to_string(GetLastError())});
    return 0;
}

void setSpecificCode(uint32_t code) {
    Service& s = service();
    std::lock_guard<std::mutex> guard(s.lock);
    s.record.dwServiceSpecificExitCode = code;
}

// Ends the scheduler loop of this process ("stop" through its own channel),
// waits until the service main has left it, and only then shuts the
// channel down and frees the table.
void endSchedulerLoop() {
    Service& s = service();
    bool running;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        running = s.loopRunning;
    }
    if (running) {
        TvxDemonResource& channel = schedulerChannel();
        DemonCommandBlock* block = nullptr;
        TvxError scratch;
        if (channel.getBuffer(block) == 0 && block != nullptr) {
            putDemonText(*block, offsetof(DemonCommandBlock, command), "stop");
            channel.postRequest(scratch);
            waitFor(&Service::loopEnded);
        }
    }
    schedulerSignalHandler(0);
}

// The end of a stop sequence: the stop event set, then the handler returns
// once the service main has reported stopped, so that the stop's caller
// reads the stopped state.
void finishStop() {
    signal(&Service::stopSet);
    waitFor(&Service::mainEnded);
}

}  // namespace

void setShmHolderProbe(bool (*isUp)(const char* instanceName)) { g_holderProbe.store(isUp); }

unsigned parseInstanceServiceName(const std::string& serviceName, std::string& instanceName,
                                  int32_t& partition, bool& given, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kParseServiceName, rc);
    partition = 0;
    given = false;
    if (serviceName.compare(0, kPrefixLength, kServicePrefix) != 0 || serviceName.size() == kPrefixLength)
        return rc = fail(error, 103, kParseServiceName, 25, true, {serviceName});
    std::string rest = serviceName.substr(kPrefixLength);
    const size_t dash = rest.rfind('-');
    if (dash != std::string::npos && dash > 0) {
        const std::string number = rest.substr(dash + 1);
        if (!number.empty() && number.size() <= 4 &&
            std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            partition = std::stoi(number);
            given = true;
            rest.erase(dash);
        }
    }
    for (char& c : rest) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    instanceName = rest;
    return rc;
}

unsigned getPartitionRoles(int32_t partition, uint8_t& scheduler, uint8_t& primary, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kGetPartitionRoles, rc);
    const TvxNodeList schedulers = TvxXDQNodesCfg::getSchedulerNodeList();
    const TvxNodeList primaries = TvxXDQNodesCfg::getPrimaryNodesList();
    if (schedulers.empty() || primaries.empty() || partition < 0)
        return rc = fail(error, 103, kGetPartitionRoles, 10, true);
    if (partition == schedulers.front()) scheduler = 1;
    if (std::find(primaries.begin(), primaries.end(), partition) != primaries.end()) primary = 1;
    return rc;
}

unsigned waitForShmHolder(const std::string& instanceName, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kWaitForShmHolder, rc);
    bool (*probe)(const char*) = g_holderProbe.load();
    if (probe == nullptr) probe = shmHolderIsUp;
    // Tests at 0, 100, ..., 9900 ms; the last sleep's end is the time-out.
    uint32_t sleeps = 0;
    bool up = probe(instanceName.c_str());
    while (!up && sleeps < kHolderSleeps) {
        winSleep(kHolderSleepMs);
        if (++sleeps < kHolderSleeps) up = probe(instanceName.c_str());
    }
    if (!up)
        rc = fail(error, 218, kWaitForShmHolder, 30, true,
                  {"shmHolderIsUp(): shared memory holder start timeout", std::to_string(sleeps)});
    return rc;
}

unsigned reportInstanceServiceStatus(uint32_t state, uint32_t exitCode, uint32_t checkPoint,
                                     uint32_t waitHint) {
    Service& s = service();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.record.dwControlsAccepted = state == SERVICE_START_PENDING ? 0 : SERVICE_ACCEPT_STOP;
        s.record.dwCurrentState = state;
        s.record.dwWin32ExitCode = exitCode;
        s.record.dwCheckPoint = checkPoint;
        s.record.dwWaitHint = waitHint;
    }
    return reportRecord(1);
}

void instanceServiceMain(uint32_t argc, char** argv) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kServiceMain, rc);
    Service& s = service();
    const std::string serviceName = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    TvxError error;
    std::string instance;
    int32_t partition = 0;
    bool given = false;
    const bool named = parseInstanceServiceName(serviceName, instance, partition, given, error) == 0;
    if (named) {
        // The instance picks the namespace of every named object: first.
        hostSetInstanceName(instance.c_str());
        TvxError ignored;
        TvxUtilities::setXDQINSTANCE(instance, ignored);
    }

    uint8_t scheduler = 1;
    uint8_t primary = 1;
    if (named) {
        if (TvxXDQNodesCfg::isAvailable()) {
            if (given) hostSetPartitionNumber(partition);
            scheduler = primary = 0;
            if (getPartitionRoles(partition, scheduler, primary, error) != 0) {
                fail(error, 103, kServiceMain, 5, true);
                rc = 1;
                return;
            }
        }
    }
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.instance = instance;
        s.partition = partition;
        s.scheduler = scheduler;
        s.primary = primary;
        s.handle = RegisterServiceCtrlHandlerA(serviceName.c_str(), instanceServiceControlHandler);
        s.record = SERVICE_STATUS{SERVICE_WIN32_OWN_PROCESS, 0, SERVICE_ACCEPT_STOP, 0, 0, 0, 0};
    }
    if (s.handle == nullptr) {
        fail(error, 218, kServiceMain, 10, false,
             {"RegisterServiceCtrlHandler()", std::to_string(GetLastError())});
        if (named) answerStarter(instance, error);
        setSpecificCode(static_cast<uint32_t>(error.currentEntry().errorCode));
        reportInstanceServiceStatus(SERVICE_STOPPED, kServiceSpecific, 0, 0);
        rc = 1;
        return;
    }
    if (!named) {
        setSpecificCode(static_cast<uint32_t>(error.currentEntry().errorCode));
        reportInstanceServiceStatus(SERVICE_STOPPED, kServiceSpecific, 0, 0);
        signal(&Service::mainEnded);
        rc = 1;
        return;
    }
    reportInstanceServiceStatus(SERVICE_START_PENDING, 0, 0, 15000);
    reportInstanceServiceStatus(SERVICE_START_PENDING, 0, 1, 15000);

    unsigned result = 0;
    if (primary) {
        try {
            // The holder reads the name once as it starts; the service's copy
            // lives as long as the process.
            std::thread(runTvxShmHolder, static_cast<void*>(const_cast<char*>(s.instance.c_str()))).detach();
        } catch (const std::system_error& e) {
            result = fail(error, 103, kServiceMain, 20, true, {std::to_string(e.code().value())});
            answerStarter(instance, error);
        }
    }
    if (result == 0) {
        reportInstanceServiceStatus(SERVICE_START_PENDING, 0, 2, 12000);
        if (waitForShmHolder(instance, error) != 0) {
            answerStarter(instance, error);
            result = 1;
        }
    }
    if (result == 0) {
        reportInstanceServiceStatus(SERVICE_START_PENDING, 0, 3, 5000);
        schedulerChannel().setInstanceName(instance);
        if (startLockingService(instance, error) != 0) {
            answerStarter(instance, error);
            result = 1;
        }
    }
    if (result == 0) {
        TvxGlobalSharedMemory directory(instance.c_str(), partition, error);
        if (isError(error)) {
            answerStarter(instance, error);
            TvxError scratch;
            stopLockingService(instance, 1, scratch);
            result = 1;
        }
    }
    if (result == 0) {
        if (scheduler) {
            reportInstanceServiceStatus(SERVICE_START_PENDING, 0, 4, 5000);
            setSchedulerStatusFunction(reportInstanceServiceStatus);
            bool go;
            {
                std::lock_guard<std::mutex> guard(s.lock);
                go = !s.stopping;
                s.loopRunning = go;
            }
            if (go) result = runScheduler();
            signal(&Service::loopEnded);
        } else {
            reportInstanceServiceStatus(SERVICE_RUNNING, 0, 4, 0);
        }
        waitFor(&Service::stopSet);
    }
    if (result == 0) {
        reportInstanceServiceStatus(SERVICE_STOPPED, 0, 0, 0);
    } else {
        setSpecificCode(result);
        reportInstanceServiceStatus(SERVICE_STOPPED, kServiceSpecific, 0, 0);
    }
    rc = result;
    signal(&Service::mainEnded);
}

void stopInstanceServiceProcess() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kStopSequence, rc);
    Service& s = service();
    std::string instance;
    int32_t partition;
    bool scheduler, primary;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.stopping) return;
        s.stopping = true;
        instance = s.instance;
        scheduler = s.scheduler != 0;
        primary = s.primary != 0;
        partition = hostPartitionNumber();
        // The host keeps the partition only where the service set it.
        if (partition == HOST_PARTITION_UNSET) partition = s.partition;
    }
    TvxError error;
    TvxError probe;
    if (!TvxGlobalSharedMemory::existsGlobalShm(instance.c_str(), partition, probe)) {
        reportInstanceServiceStatus(SERVICE_STOP_PENDING, 0, 0, 2000);
        rc = fail(error, 103, kStopSequence, 20, true);
        TvxDemonResource::exportDemonError(instance, error);
        if (scheduler) endSchedulerLoop();
        reportInstanceServiceStatus(SERVICE_STOP_PENDING, 0, 1, 1000);
        finishStop();
        return;
    }
    reportInstanceServiceStatus(SERVICE_STOP_PENDING, 0, 0, 5000);
    auto directory = std::make_unique<TvxGlobalSharedMemory>(instance.c_str(), partition, error);
    const bool commandLineStop = directory->getCmdLineOpFlag();
    if (destroyIndexMemories(*directory, error) != 0) TvxDemonResource::exportDemonError(instance, error);
    directory->close();
    directory->destroyAndRelease();
    if (!commandLineStop && stopLockingService(instance, 1, error) != 0)
        TvxDemonResource::exportDemonError(instance, error);
    reportInstanceServiceStatus(SERVICE_STOP_PENDING, 0, 1, 3000);
    TvxDemonResource::exportDemonError(instance, error);
    reportInstanceServiceStatus(SERVICE_STOP_PENDING, 0, 2, 2000);
    if (primary) {
        stopTvxShmHolder(instance.c_str());
        sched_yield();
    }
    if (scheduler) endSchedulerLoop();
    reportInstanceServiceStatus(SERVICE_STOP_PENDING, 0, 3, 1000);
    directory.reset();
    finishStop();
}

void instanceServiceControlHandler(uint32_t control) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kControlHandler, rc);
    Service& s = service();
    switch (control) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
        case 255:
            stopInstanceServiceProcess();
            return;
        case SERVICE_CONTROL_INTERROGATE: {
            std::lock_guard<std::mutex> guard(s.lock);
            s.record.dwCheckPoint = 0;
            s.record.dwWaitHint = 0;
            break;
        }
        case 128: {
            std::lock_guard<std::mutex> guard(s.lock);
            s.record.dwCurrentState = SERVICE_RUNNING;
            s.record.dwCheckPoint = 0;
            s.record.dwWaitHint = 0;
            break;
        }
        default:
            break;
    }
    if (reportRecord(100) == 0) rc = 1;
}
