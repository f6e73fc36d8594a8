// The program the service tests run through the service control manager.
//
// Started by the manager (argc 1) it is a service on the dispatcher. Its
// service main's arguments are the service name and, optionally, a mode:
// none reports running at once, "hold" stays start pending until control
// 128 arrives. Every step is a line appended to $XDQ_ROOT/out/<name>.log
// (each written whole and closed, so a reader never sees half a line). The
// handler logs each control; 255 also writes $XDQ_ROOT/out/<name>.255 before
// it returns; 1 and 255 report stopped.
//
// With arguments it is a client that races the tests' process:
//   create NAME COUNT        prints "ready", waits for a line, creates
//                            NAME-0 .. NAME-<COUNT-1> and prints each result
//                            (0 or the error)
//   describe NAME COUNT SIZE sets the description COUNT times, alternately
//                            SIZE times "a" and SIZE times "b", then prints
//                            "done"
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

#include "win/win_kernel.h"
#include "win/win_service.h"

namespace {

int g_mainArgc = 0;
std::string g_name;
SERVICE_STATUS_HANDLE g_status = nullptr;
std::mutex g_lock;
std::condition_variable g_stopped;
bool g_stop = false;

std::string outFile(const std::string& suffix) {
    const char* root = std::getenv("XDQ_ROOT");
    return std::string(root != nullptr ? root : "/nonexistent") + "/out/" + g_name + suffix;
}

void writeFile(const std::string& path, const std::string& text, int flags) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
    if (fd < 0) return;
    if (::write(fd, text.data(), text.size()) < 0) std::perror("write");
    ::close(fd);
}

void log(const std::string& line) { writeFile(outFile(".log"), line + "\n", O_APPEND); }

// The handler may run as soon as it is registered: the status handle is
// read under the lock that the registration holds.
void report(uint32_t state, uint32_t accepted) {
    SERVICE_STATUS_HANDLE status;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        status = g_status;
    }
    SERVICE_STATUS s{SERVICE_WIN32_OWN_PROCESS, state, accepted, 0, 0, 0, 0};
    if (!SetServiceStatus(status, &s)) log("status-error=" + std::to_string(GetLastError()));
}

void handler(uint32_t control) {
    log("control=" + std::to_string(control));
    if (control == 255) writeFile(outFile(".255"), "handled\n", O_TRUNC);
    if (control == 128) report(SERVICE_RUNNING, SERVICE_ACCEPT_STOP);
    if (control == SERVICE_CONTROL_STOP || control == 255) {
        report(SERVICE_STOPPED, 0);
        std::lock_guard<std::mutex> guard(g_lock);
        g_stop = true;
        g_stopped.notify_all();
    }
}

void serviceMain(uint32_t argc, char** argv) {
    g_name = argc > 0 ? argv[0] : "";
    std::string args;
    for (uint32_t i = 0; i < argc; ++i) args += (i == 0 ? "" : "|") + std::string(argv[i]);
    log("main argc=" + std::to_string(g_mainArgc));
    log("service-main argc=" + std::to_string(argc) + " argv=" + args);
    log("pid=" + std::to_string(::getpid()));
    log("clock=" + std::to_string(winWallClock()));
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_status = RegisterServiceCtrlHandlerA(g_name.c_str(), handler);
    }
    if (g_status == nullptr) {
        log("register-error=" + std::to_string(GetLastError()));
        return;
    }
    const bool hold = argc > 1 && std::string(argv[1]) == "hold";
    report(SERVICE_START_PENDING, 0);
    if (hold) {
        log("pending");
    } else {
        report(SERVICE_RUNNING, SERVICE_ACCEPT_STOP);
        log("running");
    }
    std::unique_lock<std::mutex> lk(g_lock);
    g_stopped.wait(lk, [] { return g_stop; });
}

SC_HANDLE openManager() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) std::cout << "manager-error " << GetLastError() << std::endl;
    return manager;
}

int createMany(const std::string& name, int count) {
    SC_HANDLE manager = openManager();
    if (manager == nullptr) return 1;
    std::cout << "ready" << std::endl;
    std::string go;
    std::getline(std::cin, go);
    for (int i = 0; i < count; ++i) {
        const std::string each = name + "-" + std::to_string(i);
        SC_HANDLE s = CreateServiceA(manager, each.c_str(), nullptr, SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                     "/bin/true", nullptr, nullptr, nullptr, nullptr, nullptr);
        std::cout << (s != nullptr ? 0u : GetLastError()) << std::endl;
        if (s != nullptr) CloseServiceHandle(s);
    }
    CloseServiceHandle(manager);
    return 0;
}

int describeMany(const std::string& name, int count, size_t size) {
    SC_HANDLE manager = openManager();
    if (manager == nullptr) return 1;
    SC_HANDLE s = OpenServiceA(manager, name.c_str(), SERVICE_CHANGE_CONFIG);
    int rc = s != nullptr ? 0 : 1;
    for (int i = 0; i < count && rc == 0; ++i) {
        std::string text(size, i % 2 == 0 ? 'a' : 'b');
        SERVICE_DESCRIPTIONA d{text.data()};
        if (!ChangeServiceConfig2A(s, SERVICE_CONFIG_DESCRIPTION, &d)) rc = 1;
    }
    std::cout << (rc == 0 ? "done" : "failed " + std::to_string(GetLastError())) << std::endl;
    if (s != nullptr) CloseServiceHandle(s);
    CloseServiceHandle(manager);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    g_mainArgc = argc;
    if (argc == 4 && std::string(argv[1]) == "create") return createMany(argv[2], std::atoi(argv[3]));
    if (argc == 5 && std::string(argv[1]) == "describe")
        return describeMany(argv[2], std::atoi(argv[3]), static_cast<size_t>(std::atol(argv[4])));
    if (argc != 1) return 2;
    SERVICE_TABLE_ENTRYA table[] = {{const_cast<char*>(""), serviceMain}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherA(table)) return 1;
    return 0;
}
