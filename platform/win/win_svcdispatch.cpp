// The service program's side: the dispatcher, the control handler and the
// status reports.
//
// The dispatcher serves on the thread that called it; the service main runs
// on a thread of its own. Controls are delivered one at a time, each by the
// handler on the dispatcher's thread, and answered with the status the
// service reported by the time the handler returned. The process's dispatch
// state is made once and never freed: the service main may still report
// while the process ends.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "win/win_handle_table.h"
#include "win/win_process.h"
#include "win/win_service.h"
#include "win/win_svcchannel.h"
#include "win/win_svcrecord.h"

using namespace tvxwin;
using namespace tvxwin::svc;

namespace {

// How long a control waits for the service main to register its handler.
constexpr auto kHandlerWait = std::chrono::seconds(30);
// How long the dispatcher waits for a connected manager's control code.
constexpr int kRequestTimeoutMs = 5000;

struct Dispatch {
    std::unique_ptr<Database> db;
    std::string name;
    uint64_t processStart = 0;
    std::vector<std::string> arguments;
    std::vector<char*> argv;
    int wake[2] = {-1, -1};  // written when the service reports stopped

    Dispatch() = default;
    Dispatch(const Dispatch&) = delete;
    Dispatch& operator=(const Dispatch&) = delete;
    ~Dispatch() {
        for (int fd : wake)
            if (fd >= 0) ::close(fd);
    }

    std::mutex lock;
    std::condition_variable changed;
    LPHANDLER_FUNCTION handler = nullptr;
    bool mainReturned = false;
    SERVICE_STATUS status{};
};

std::mutex g_lock;
Dispatch* g_dispatch = nullptr;

Dispatch* current() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_dispatch;
}

SERVICE_STATUS_HANDLE handleOf(Dispatch* d) { return reinterpret_cast<SERVICE_STATUS_HANDLE>(d); }

// The record this process was started for, read under the lock that the
// starter holds until the record names this process.
uint32_t ownRecord(Dispatch& d, Record* record) {
    const char* name = std::getenv(kServiceNameVariable);
    if (name == nullptr || Database::open(false, &d.db) != 0) return ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
    d.name = name;
    d.processStart = winCurrentProcessStartTime();
    DatabaseLock lock(*d.db);
    if (lock.error() != 0 || d.db->read(d.name, record) != 0 || record->pid != ::getpid() ||
        record->pidStart != d.processStart)
        return ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
    return 0;
}

// Tells the starter that the controls are served.
void announceReady() {
    struct stat st;
    if (::fstat(kReadyDescriptor, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    const char byte = 1;
    while (::write(kReadyDescriptor, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(kReadyDescriptor);
}

ControlReply deliver(Dispatch& d, uint32_t control) {
    std::unique_lock<std::mutex> lk(d.lock);
    d.changed.wait_for(lk, kHandlerWait, [&] { return d.handler != nullptr || d.mainReturned; });
    if (d.handler == nullptr) return ControlReply{ERROR_SERVICE_CANNOT_ACCEPT_CTRL, d.status};
    LPHANDLER_FUNCTION handler = d.handler;
    lk.unlock();
    handler(control);
    lk.lock();
    return ControlReply{0, d.status};
}

bool stopped(Dispatch& d) {
    std::lock_guard<std::mutex> guard(d.lock);
    return d.status.dwCurrentState == SERVICE_STOPPED;
}

void serve(Dispatch& d, int listenFd) {
    while (!stopped(d)) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {d.wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        char drain[16];
        while (::read(d.wake[0], drain, sizeof drain) > 0) {
        }
        if ((fds[0].revents & POLLIN) == 0) continue;
        uint32_t control = 0;
        const int connection = acceptControl(listenFd, kRequestTimeoutMs, &control);
        if (connection < 0) continue;
        sendReply(connection, deliver(d, control));
        ::close(connection);
    }
}

// The record's share of a status report, when the record still names this
// process (a later start may have replaced it).
uint32_t recordStatus(Dispatch& d, const SERVICE_STATUS& status) {
    DatabaseLock lock(*d.db);
    if (lock.error() != 0) return lock.error();
    Record record;
    if (const uint32_t error = d.db->read(d.name, &record)) return error;
    if (record.pid != ::getpid() || record.pidStart != d.processStart) return 0;
    record.status = status;
    if (isGone(record)) return d.db->remove(record.name);
    return d.db->write(record);
}

}  // namespace

extern "C" BOOL StartServiceCtrlDispatcherA(const SERVICE_TABLE_ENTRYA* lpServiceStartTable) {
    if (lpServiceStartTable == nullptr || lpServiceStartTable[0].lpServiceProc == nullptr)
        return failWith(ERROR_INVALID_PARAMETER);
    if (current() != nullptr) return failWith(ERROR_SERVICE_ALREADY_RUNNING);
    const LPSERVICE_MAIN_FUNCTIONA serviceMain = lpServiceStartTable[0].lpServiceProc;
    std::unique_ptr<Dispatch> owned;
    int listenFd = -1;
    try {
        owned = std::make_unique<Dispatch>();
        Record record;
        if (const uint32_t error = ownRecord(*owned, &record)) return failWith(error);
        owned->status = record.status;
        owned->arguments =
            record.arguments.empty() ? std::vector<std::string>{owned->name} : record.arguments;
        for (std::string& a : owned->arguments) owned->argv.push_back(a.data());
        owned->argv.push_back(nullptr);
        if (::pipe2(owned->wake, O_CLOEXEC | O_NONBLOCK) != 0) return failWith(winErrorFromErrno(errno));
        uint32_t error = 0;
        listenFd = listenForControls(*owned->db, &error);
        if (listenFd < 0) return failWith(error);
        std::lock_guard<std::mutex> guard(g_lock);
        g_dispatch = owned.get();
        Dispatch* d = owned.get();
        std::thread([d, serviceMain] {
            serviceMain(static_cast<uint32_t>(d->arguments.size()), d->argv.data());
            std::lock_guard<std::mutex> returned(d->lock);
            d->mainReturned = true;
            d->changed.notify_all();
        }).detach();
    } catch (const std::exception&) {
        // Out of memory or threads: no service runs in this process.
        std::lock_guard<std::mutex> guard(g_lock);
        g_dispatch = nullptr;
        if (listenFd >= 0) {
            ::close(listenFd);
            removeControlSocket(*owned->db);
        }
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
    Dispatch* d = owned.release();  // the service main and its reports use it until the process ends
    announceReady();
    serve(*d, listenFd);
    ::close(listenFd);
    removeControlSocket(*d->db);
    return TRUE;
}

extern "C" SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerA(const char* /*lpServiceName*/,
                                                             LPHANDLER_FUNCTION lpHandlerProc) {
    Dispatch* d = current();
    if (d == nullptr) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    if (lpHandlerProc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(d->lock);
    d->handler = lpHandlerProc;
    d->changed.notify_all();
    return handleOf(d);
}

extern "C" BOOL SetServiceStatus(SERVICE_STATUS_HANDLE hServiceStatus, SERVICE_STATUS* lpServiceStatus) {
    Dispatch* d = current();
    if (d == nullptr || hServiceStatus != handleOf(d)) return failWith(ERROR_INVALID_HANDLE);
    if (lpServiceStatus == nullptr) return failWith(ERROR_INVALID_PARAMETER);
    if (lpServiceStatus->dwCurrentState < SERVICE_STOPPED || lpServiceStatus->dwCurrentState > SERVICE_PAUSED)
        return failWith(ERROR_INVALID_DATA);
    {
        std::lock_guard<std::mutex> guard(d->lock);
        d->status = *lpServiceStatus;
    }
    uint32_t error = 0;
    try {
        error = recordStatus(*d, *lpServiceStatus);
    } catch (const std::bad_alloc&) {
        error = ERROR_NOT_ENOUGH_MEMORY;
    }
    if (lpServiceStatus->dwCurrentState == SERVICE_STOPPED) {
        const char byte = 1;
        while (::write(d->wake[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }
    return error == 0 ? TRUE : failWith(error);
}
