// tvxlock: the instance service program of one partition, started by the
// service control manager without arguments.
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "host/host_trace.h"
#include "tvxerror.h"
#include "tvxlsvc.h"
#include "tvxutil.h"
#include "win/win_service.h"

namespace {

constexpr uint64_t kMain = 0x1B000B10;

// A fault leaves the process at once: the manager then reads the service
// as stopped, and the named objects end with the process.
void faultHandler(int signalNumber) {
    static const char text[] = "tvxlock: fatal signal\n";
    (void)signalNumber;
    const ssize_t written = write(STDERR_FILENO, text, sizeof text - 1);
    (void)written;
    _exit(255);
}

// SIGTERM, blocked in every thread, is taken here and stops the service as
// the stop control does.
void signalWaiter(sigset_t set) {
    for (;;) {
        int taken = 0;
        if (sigwait(&set, &taken) == 0 && taken == SIGTERM) {
            stopInstanceServiceProcess();
            return;
        }
    }
}

}  // namespace

int main(int argc, char**) {
    if (hostTraceMask() != 0) {
        std::string date, time, label, level;
        TvxUtilities::getQRNSValues(date, time, label, level);
        const std::string stamp = date + " " + time + " " + label + " " + level;
        hostTraceData(kMain, 1, 1, stamp.size(), stamp.data(), 0, nullptr);
    }
    signal(SIGINT, SIG_IGN);
    struct sigaction fault {};
    fault.sa_handler = faultHandler;
    sigemptyset(&fault.sa_mask);
    for (int s : {SIGILL, SIGSEGV, SIGABRT, SIGFPE}) sigaction(s, &fault, nullptr);
    if (static_cast<int16_t>(argc) != 1) return 0;

    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, nullptr);
    std::thread(signalWaiter, term).detach();

    SERVICE_TABLE_ENTRYA table[] = {{const_cast<char*>(""), instanceServiceMain}, {nullptr, nullptr}};
    if (StartServiceCtrlDispatcherA(table)) return 0;
    TvxError error;
    error.setTvxError(218, kMain, 1);
    error.addMsgParameter("StartServiceCtrlDispatcher()");
    error.addMsgParameter(std::to_string(GetLastError()));
    error.trace(true);
    return 1;
}
