// The instance service of a partition seen from outside: its name, its
// start with the handshake on the start channel, its stop by the user
// control 255. Every manager and service handle, and the channel objects,
// are released before an operation returns.
#include "tvxdsvc.h"

#include "host/host_trace.h"
#include "tvxdfail.h"
#include "tvxdimpl.h"
#include "tvxdist.h"
#include "tvxutil.h"
#include "win/win_service.h"

using namespace tvxdemon;

namespace {

constexpr const char* kServicePrefix = "XDQEXT - ";
constexpr const char* kDescription = "XDQ Velmora";
constexpr uint32_t kStopControl = 255;
// Counts the waits of one second that timed out, not clock time; the time spent between the waits
// is not counted.
constexpr int32_t kAnswerSeconds = 60;

// Closes a manager or service handle.
class ScHandle {
public:
    // Takes over the handle, which may be null: a failed open then tests false and the destructor
    // skips the close.
    explicit ScHandle(SC_HANDLE handle) : ivHandle(handle) {}
    ~ScHandle() {
        if (ivHandle != nullptr) CloseServiceHandle(ivHandle);
    }
    // Two copies would close the same handle twice, so copying is ruled out.
    ScHandle(const ScHandle&) = delete;
    ScHandle& operator=(const ScHandle&) = delete;
    SC_HANDLE get() const { return ivHandle; }
    explicit operator bool() const { return ivHandle != nullptr; }

private:
    SC_HANDLE ivHandle;
};

// Changes the bytes a to z alone, whatever the locale; digits, signs and bytes above 127 pass
// unchanged. "inst1" becomes "INST1".
std::string upperCase(const std::string& text) {
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// The system error goes in as a number insert after the text.
unsigned systemFailed(TvxError& error, int code, uint64_t probe, uint64_t reason, Written written,
                      const std::string& text, uint32_t systemError) {
    // The entry is set before the inserts, and their order is the order in which the message
    // receives them: the text first, the number second.
    error.setTvxError(code, probe, reason);
    error.addMsgParameter(text);
    error.addMsgParameter(static_cast<int>(systemError));
    // Logged hands true to trace, Traced hands false, and Nowhere leaves the error in the object
    // alone. The result is 1 in each case, so a caller can return the call directly.
    if (written != Written::Nowhere) error.trace(written == Written::Logged);
    return 1;
}

// For use in a catch-all handler: the exception itself is not kept, just the fact as 103 with the
// caller's probe and reason, and the caller returns 1 like for any other failure.
unsigned caught(TvxError& error, uint64_t probe, uint64_t reason) {
    error.setTvxError(103, probe, reason);
    error.addTrace("exception has been caught");
    error.trace(true);
    return 1;
}

// Compares with the first entry of the list alone. With the list {0}, partition 0 is the scheduler
// and partition 1 is not; with an empty list no partition is, so no start waits for an answer.
bool isSchedulerPartition(uint32_t partition) {
    const TvxNodeList scheduler = TvxXDQNodesCfg::getSchedulerNodeList();
    return !scheduler.empty() && scheduler.front() == static_cast<int32_t>(partition);
}

// The service's error object from the block's error area, as the caller's;
// 0 when its current entry is no error.
unsigned importServiceError(const DemonCommandBlock& block, TvxError& error) {
    // The reset drops earlier entries, so that the status tested below is that of the service's
    // error and not one the caller brought along.
    error.reset();
    TvxErrorImportBuffer(block.errorArea, sizeof block.errorArea, &error.ivErrorInfo);
    return error.status() == TVX_ERROR_NONE ? 0 : 1;
}

// A service without a description gets the default one; every failure here
// is dropped, and the database lock is taken when it can be.
void giveDescription(SC_HANDLE manager, SC_HANDLE service) {
    // The query puts the record at the start of the buffer and its text behind it, so the union
    // gives both the record's alignment and room for the text. A description too long for 1024
    // bytes makes the query fail, which ends the function and leaves that description in place.
    union {
        SERVICE_DESCRIPTIONA record;
        char bytes[1024];
    } buffer{};
    buffer.record.lpDescription = nullptr;
    uint32_t needed = 0;
    if (!QueryServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, buffer.bytes, sizeof buffer.bytes,
                              &needed) ||
        buffer.record.lpDescription != nullptr)
        return;
    // A separate error object, so that a failure here cannot turn a start that goes well into one
    // with an error recorded.
    TvxError scratch;
    std::string text;
    if (getInstanceServiceDescription(text, scratch) != 0 || text.empty()) return;
    SC_LOCK lock = LockServiceDatabase(manager);
    // The record only points at the characters of text, which therefore has to live until the
    // change has been made.
    SERVICE_DESCRIPTIONA change{text.data()};
    ChangeServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, &change);
    if (lock != nullptr) UnlockServiceDatabase(lock);
}

// Waits for the service's post on the start channel, one second at a time.
// The state is read before each wait, so a service that posted and then
// stopped is still answered.
unsigned awaitStartAnswer(TvxDemonResource& channel, const DemonCommandBlock& block, SC_HANDLE service,
                          TvxError& error) {
    // The limit works out as follows: a service that stays alive and silent makes each wait time
    // out, waited reaches 60 after the sixtieth, and 188 is returned. A service seen as ended gets
    // just the one wait that follows.
    for (int32_t waited = 0;;) {
        SERVICE_STATUS status{};
        // A failed status query counts as not ended, so the loop goes on to the next wait and is
        // still bounded by the limit.
        const bool ended =
            QueryServiceStatus(service, &status) &&
            (status.dwCurrentState == SERVICE_STOPPED || status.dwCurrentState == SERVICE_STOP_PENDING);
        uint32_t code = 0;
        // An answer is not yet a success: the result is that of the error object the service left
        // in the block, so a service that reports a failed start gives 1 here.
        if (channel.waitRequest(1, code) == 0) return importServiceError(block, error);
        // Only a timeout is worth another round; any other code means the wait itself failed and
        // ends the start with 183.
        if (code != kDemonTimedOut) {
            error.reset();
            return failed(error, 183, kStartInstanceService, 7, Written::Logged);
        }
        if (ended || ++waited >= kAnswerSeconds) {
            error.reset();
            return failed(error, 188, kStartInstanceService, 6, Written::Nowhere);
        }
    }
}

// withEvent tells whether the request event was created. Errors of the closing go to a scratch
// object, so the caller's error keeps the reason why the start ended.
void closeStartChannel(TvxDemonResource& channel, bool withEvent) {
    TvxError scratch;
    channel.closeMemory(scratch);
    if (withEvent) channel.closeRequestEvent(scratch);
}

}  // namespace

unsigned existsInstanceService(const std::string& serviceName, bool& exists, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kExistsInstanceService, rc);
    // Set before anything can fail, so false together with a result of 1 means unknown, not
    // absent; callers test the result first.
    exists = false;
    if (serviceName.empty()) return rc;
    try {
        // The service is opened just to see whether that works, so the rights to connect and to
        // query its configuration are enough.
        ScHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
        if (!manager)
            return rc = systemFailed(error, 218, kExistsInstanceService, 33, Written::Traced,
                                     "::OpenSCManager()", GetLastError());
        ScHandle service(OpenServiceA(manager.get(), serviceName.c_str(), SERVICE_QUERY_CONFIG));
        if (service) {
            exists = true;
        } else {
            // Fetched before any other call can replace it. Only "does not exist" is the answer
            // no; any other code, such as access denied, leaves the question open and is reported
            // as 218.
            const uint32_t systemError = GetLastError();
            if (systemError != ERROR_SERVICE_DOES_NOT_EXIST)
                return rc = systemFailed(error, 218, kExistsInstanceService, 33, Written::Traced,
                                         "::OpenService()", systemError);
        }
    } catch (...) {
        return rc = caught(error, kExistsInstanceService, 55);
    }
    return rc;
}

unsigned getInstanceServiceName(const std::string& installationName, const std::string& instanceName,
                                uint32_t partition, std::string& serviceName, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kGetInstanceServiceName, rc);
    try {
        // The label is traced by length, and sizeof - 1 leaves out its terminating zero.
        static const char kLabel[] = "<installation (copy) name> : ";
        hostTraceData(kGetInstanceServiceName, 1, 2, sizeof kLabel - 1, kLabel, installationName.size(),
                      installationName.data());
        const std::string upper = upperCase(instanceName);
        const std::string number = TvxUtilities::stringOf(partition);
        bool partitioned = false;
        // The test uses the name without the prefix. For "inst1" and partition 3 it asks for
        // "INST1-3"; if that exists the result is "XDQEXT - INST1-3", else "XDQEXT - INST1".
        if ((rc = existsInstanceService(upper + "-" + number, partitioned, error)) != 0) return rc;
        serviceName = kServicePrefix + upper;
        if (partitioned) serviceName += "-" + number;
    } catch (...) {
        return rc = caught(error, kGetInstanceServiceName, 77);
    }
    return rc;
}

unsigned getInstanceServiceDescription(std::string& description, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kGetInstanceServiceDescription, rc);
    try {
        // The assignment may have to allocate memory, which is what the handler below is for.
        description = kDescription;
    } catch (...) {
        return rc = caught(error, kGetInstanceServiceDescription, 99);
    }
    return rc;
}

unsigned startInstanceService(const std::string& installationName, const std::string& instanceName,
                              uint32_t partition, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kStartInstanceService, rc);
    const std::string upper = upperCase(instanceName);
    const bool scheduler = isSchedulerPartition(partition);
    std::string serviceName;
    if ((rc = getInstanceServiceName(installationName, instanceName, partition, serviceName, error)) != 0)
        return rc;

    // Full access, because giveDescription locks the service database through this handle.
    ScHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager)
        return rc = systemFailed(error, 218, kStartInstanceService, 1, Written::Traced, "OpenSCManager()",
                                 GetLastError());
    ScHandle service(OpenServiceA(manager.get(), serviceName.c_str(), SERVICE_ALL_ACCESS));
    if (!service)
        return rc = systemFailed(error, 219, kStartInstanceService, 2, Written::Traced, serviceName,
                                 GetLastError());
    SERVICE_STATUS status{};
    // Only the state running is refused here. In any other state, such as start pending, or when
    // the query fails, the start goes on and StartServiceA decides.
    if (QueryServiceStatus(service.get(), &status) && status.dwCurrentState == SERVICE_RUNNING)
        return rc = failed(error, 185, kStartInstanceService, 3, Written::Traced);
    giveDescription(manager.get(), service.get());

    // The channel and its reset come first, so that only the answer of this
    // start counts.
    TvxDemonResource channel(upper + ".START");
    // Stays null on the other partitions, which return before the block is used.
    DemonCommandBlock* block = nullptr;
    if (scheduler) {
        if (channel.createMemory(sizeof(DemonCommandBlock), error) != 0) {
            error.setTvxError(257, kStartInstanceService, 4);
            error.trace(false);
            return rc = 1;
        }
        // From here on each failure undoes what exists so far: the memory alone until the event
        // has been created, then both.
        if (channel.getBuffer(block) != 0) {
            closeStartChannel(channel, false);
            return rc = failed(error, 257, kStartInstanceService, 4, Written::Traced);
        }
        if (channel.createRequestEvent(error) != 0) {
            closeStartChannel(channel, false);
            return rc = 1;
        }
        if (channel.resetRequest(error) != 0) {
            closeStartChannel(channel, true);
            return rc = 1;
        }
    }

    const char* arguments[] = {serviceName.c_str()};
    if (!StartServiceA(service.get(), 1, arguments)) {
        // Saved first, because closing the channel makes further system calls that may replace the
        // last error.
        const uint32_t systemError = GetLastError();
        if (scheduler) closeStartChannel(channel, true);
        return rc = systemFailed(error, 218, kStartInstanceService, 8, Written::Traced, "StartService()",
                                 systemError);
    }
    // StartServiceA returns without waiting for the service to get ready, so on these partitions 0
    // means that the start was accepted, not that the service came up.
    if (!scheduler) return rc;

    rc = awaitStartAnswer(channel, *block, service.get(), error);
    // The block lies in the channel's memory, so the close has to follow the wait that reads it,
    // and it is done for an answer, a timeout and a failed wait alike.
    closeStartChannel(channel, true);
    return rc;
}

unsigned stopInstanceService(const std::string& installationName, const std::string& instanceName,
                             uint32_t partition, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kStopInstanceService, rc);
    TvxDemonResource channel(instanceName);
    const bool scheduler = isSchedulerPartition(partition);

    // The block is opened before the control goes out: the service writes
    // its error into it while it handles the control.
    DemonCommandBlock* block = nullptr;
    if (scheduler) {
        uint32_t code = 0;
        // A channel that cannot be opened does not prevent the stop: block stays null and a
        // refusal is then reported as 187.
        if (channel.openMemory(code) == 0) channel.getBuffer(block);
    }
    // Closes the block on each return below, with its own error object so that the caller's stays
    // as it is. It refers to channel, which is declared earlier and so is destroyed later.
    struct CloseBlock {
        TvxDemonResource& channel;
        bool opened;
        ~CloseBlock() {
            TvxError scratch;
            if (opened) channel.closeMemory(scratch);
        }
    } closeBlock{channel, block != nullptr};

    std::string serviceName;
    if ((rc = getInstanceServiceName(installationName, instanceName, partition, serviceName, error)) != 0)
        return rc;
    ScHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager)
        return rc = systemFailed(error, 218, kStopInstanceService, 1, Written::Logged, "OpenSCManager()",
                                 GetLastError());
    // Controls from 128 to 255 are user-defined, so ControlService needs
    // SERVICE_USER_DEFINED_CONTROL on this handle to send 255.
    ScHandle service(
        OpenServiceA(manager.get(), serviceName.c_str(), SERVICE_STOP | SERVICE_USER_DEFINED_CONTROL));
    if (!service)
        return rc = systemFailed(error, 219, kStopInstanceService, 5, Written::Logged, serviceName,
                                 GetLastError());

    SERVICE_STATUS status{};
    // The call returns once the service's handler has returned, and status then holds the state
    // the service last reported, which the test further down relies on.
    if (!ControlService(service.get(), kStopControl, &status)) {
        const uint32_t systemError = GetLastError();
        // Nothing to stop is an expected outcome and is traced only; any other refusal by the
        // system is logged with its error number.
        if (systemError == ERROR_SERVICE_NOT_ACTIVE) {
            error.reset();
            return rc = failed(error, 184, kStopInstanceService, 2, Written::Traced);
        }
        return rc = systemFailed(error, 218, kStopInstanceService, 3, Written::Logged, "ControlService()",
                                 systemError);
    }
    // Any state but running, such as stop pending, counts as an accepted stop. The function does
    // not wait for the service to end.
    if (status.dwCurrentState != SERVICE_RUNNING) return rc;

    // The service refused the stop: its own error where it left one.
    if (block != nullptr && importServiceError(*block, error) != 0) return rc = 1;
    // Reached without a block or when the block held no error; the reset clears what the import
    // may have put into the object.
    error.reset();
    return rc = failed(error, 187, kStopInstanceService, 4, Written::Nowhere);
}
