// Starting a service's program and sending it controls.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "win/win_process.h"
#include "win/win_service.h"
#include "win/win_svcchannel.h"
#include "win/win_svchandle.h"

using namespace tvxwin;
using namespace tvxwin::svc;

namespace {

// How long a program may take to serve its controls, and a handler to
// return.
constexpr int kStartTimeoutMs = 30000;
constexpr int kControlTimeoutMs = 30000;

// The fixed environment of a service: the instance root and installation,
// the data sources, the test clock's offset when the starter has one, the C
// locale, the system's programs and the service's name.
std::vector<std::string> serviceEnvironment(const std::string& name) {
    std::vector<std::string> env;
    for (const char* variable : {"XDQ_ROOT", "XDQ_INSTALL", "ODBCINI", "ODBCSYSINI", "XDQ_TEST_CLOCK_OFFSET"})
        if (const char* value = std::getenv(variable)) env.push_back(std::string(variable) + "=" + value);
    env.emplace_back("LANG=C");
    env.emplace_back("PATH=/usr/bin:/bin");
    env.push_back(std::string(kServiceNameVariable) + "=" + name);
    return env;
}

// Starts the binary path in a session of its own, argc 1, standard streams on
// /dev/null, no descriptor but the readiness pipe's write end.
uint32_t spawnService(const Record& record, int readyFd, pid_t* pid) {
    std::vector<std::string> env = serviceEnvironment(record.name);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = programOf(record.binaryPath);
    char* argv[] = {program.data(), nullptr};
    uint32_t id = 0;
    if (const int err = winSpawnDetached(program.c_str(), argv, envp.data(), readyFd, kReadyDescriptor, &id))
        return winErrorFromErrno(err);
    *pid = static_cast<pid_t>(id);
    return 0;
}

// Waits for the dispatcher's byte on the readiness pipe.
bool serves(int readFd) {
    pollfd pfd{readFd, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&pfd, 1, kStartTimeoutMs)) < 0 && errno == EINTR) {
    }
    char byte = 0;
    return ready == 1 && ::read(readFd, &byte, 1) == 1;
}

// Starts the service of the record, which the caller has locked; the record
// then holds the arguments, the start-pending state and the process.
uint32_t startLocked(const Database& db, Record& record, std::vector<std::string> arguments, int* readFd) {
    if (record.deletePending) return ERROR_SERVICE_MARKED_FOR_DELETE;
    if (record.startType == SERVICE_DISABLED) return ERROR_SERVICE_DISABLED;
    if (currentStatus(record).dwCurrentState != SERVICE_STOPPED) return ERROR_SERVICE_ALREADY_RUNNING;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return winErrorFromErrno(errno);
    pid_t pid = 0;
    const uint32_t error = spawnService(record, pipeFds[1], &pid);
    ::close(pipeFds[1]);
    if (error != 0) {
        ::close(pipeFds[0]);
        return error;
    }
    record.arguments = std::move(arguments);
    record.status = SERVICE_STATUS{record.serviceType, SERVICE_START_PENDING, 0, 0, 0, 0, 2000};
    record.pid = pid;
    record.pidStart = winProcessStartTime(static_cast<uint32_t>(pid));
    if (const uint32_t writeError = db.write(record)) {
        ::kill(pid, SIGKILL);
        ::close(pipeFds[0]);
        return writeError;
    }
    *readFd = pipeFds[0];
    return 0;
}

// The right a control needs; 0 for a control that cannot be sent.
uint32_t rightFor(uint32_t control) {
    if (control >= 128 && control <= 255) return SERVICE_USER_DEFINED_CONTROL;
    switch (control) {
        case SERVICE_CONTROL_STOP:
            return SERVICE_STOP;
        case SERVICE_CONTROL_PAUSE:
        case SERVICE_CONTROL_CONTINUE:
            return SERVICE_PAUSE_CONTINUE;
        case SERVICE_CONTROL_INTERROGATE:
            return SERVICE_INTERROGATE;
        default:
            return 0;
    }
}

// Why the manager refuses a control by the service's status alone.
uint32_t refusal(uint32_t control, const SERVICE_STATUS& status) {
    if (status.dwCurrentState == SERVICE_STOPPED) return ERROR_SERVICE_NOT_ACTIVE;
    if (control >= 128) return 0;
    if (status.dwCurrentState == SERVICE_START_PENDING || status.dwCurrentState == SERVICE_STOP_PENDING)
        return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    if (control == SERVICE_CONTROL_STOP && (status.dwControlsAccepted & SERVICE_ACCEPT_STOP) == 0)
        return ERROR_INVALID_SERVICE_CONTROL;
    if ((control == SERVICE_CONTROL_PAUSE || control == SERVICE_CONTROL_CONTINUE) &&
        (status.dwControlsAccepted & SERVICE_ACCEPT_PAUSE_CONTINUE) == 0)
        return ERROR_INVALID_SERVICE_CONTROL;
    return 0;
}

}  // namespace

extern "C" BOOL StartServiceA(SC_HANDLE hService, uint32_t dwNumServiceArgs,
                              const char** lpServiceArgVectors) {
    auto service = serviceOf(hService, SERVICE_START);
    if (!service) return FALSE;
    if (dwNumServiceArgs != 0 && lpServiceArgVectors == nullptr) return failWith(ERROR_INVALID_PARAMETER);
    try {
        std::vector<std::string> arguments;
        for (uint32_t i = 0; i < dwNumServiceArgs; ++i) {
            if (lpServiceArgVectors[i] == nullptr) return failWith(ERROR_INVALID_PARAMETER);
            arguments.emplace_back(lpServiceArgVectors[i]);
        }
        std::unique_ptr<Database> db;
        Record record;
        if (const uint32_t error = openRecord(*service, &db, &record)) return failWith(error);
        int readFd = -1;
        {
            DatabaseLock lock(*db);
            if (lock.error() != 0) return failWith(lock.error());
            uint32_t error = db->read(service->name, &record);
            if (error == 0 && isGone(record)) error = ERROR_SERVICE_DOES_NOT_EXIST;
            if (error == 0) error = startLocked(*db, record, std::move(arguments), &readFd);
            if (error != 0) return failWith(error);
        }
        // The program reads its record under the lock, so the wait is
        // outside it.
        const bool ready = serves(readFd);
        ::close(readFd);
        return ready ? TRUE : failWith(ERROR_SERVICE_REQUEST_TIMEOUT);
    } catch (const std::bad_alloc&) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

extern "C" BOOL ControlService(SC_HANDLE hService, uint32_t dwControl, SERVICE_STATUS* lpServiceStatus) {
    const uint32_t right = rightFor(dwControl);
    if (right == 0) return failWith(ERROR_INVALID_PARAMETER);
    auto service = serviceOf(hService, right);
    if (!service) return FALSE;
    if (lpServiceStatus == nullptr) return failWith(ERROR_INVALID_PARAMETER);
    try {
        std::unique_ptr<Database> db;
        Record record;
        if (const uint32_t error = openRecord(*service, &db, &record)) return failWith(error);
        *lpServiceStatus = currentStatus(record);
        if (const uint32_t error = refusal(dwControl, *lpServiceStatus)) return failWith(error);
        // No lock while the handler runs: it reports its status through it.
        ControlReply reply{};
        if (const uint32_t error = sendControl(*db, record.pid, dwControl, kControlTimeoutMs, &reply))
            return failWith(error);
        *lpServiceStatus = reply.status;
        return reply.error == 0 ? TRUE : failWith(reply.error);
    } catch (const std::bad_alloc&) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}
