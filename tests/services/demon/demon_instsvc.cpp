// The instance service's stand-in of the management tests, run by the
// service control manager with its service name as the only argument. What
// it does is read from $XDQ_ROOT/out/<service name>.mode, blank-separated
// words:
//   start: answer (reports running, then posts an empty error object on
//          the start channel), error (posts 103 and stops), late (posts
//          once control 128 arrives), never (stays start pending), die
//          (stops without a post)
//   stop:  stop (control 255 reports stopped), refuse (stays running),
//          refuse-error (exports 104 into the instance's block and stays
//          running)
//   channel: creates the instance's command block, as the scheduler does
// Every step is a line of $XDQ_ROOT/out/<service name>.log, written whole.
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

#include "tvxdimpl.h"
#include "win/win_service.h"

namespace {

std::string g_name;
std::string g_instance;
std::set<std::string> g_mode;
SERVICE_STATUS_HANDLE g_status = nullptr;
std::mutex g_lock;
std::condition_variable g_changed;
bool g_stop = false;
bool g_answer = false;

std::string outFile(const std::string& suffix) {
    const char* root = std::getenv("XDQ_ROOT");
    return std::string(root != nullptr ? root : "/nonexistent") + "/out/" + g_name + suffix;
}

void log(const std::string& line) {
    const int fd = ::open(outFile(".log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string text = line + "\n";
    if (::write(fd, text.data(), text.size()) < 0) log("write failed");
    ::close(fd);
}

bool has(const char* word) { return g_mode.count(word) != 0; }

void report(uint32_t state) {
    SERVICE_STATUS_HANDLE status;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        status = g_status;
    }
    SERVICE_STATUS s{SERVICE_WIN32_OWN_PROCESS,
                     state,
                     state == SERVICE_START_PENDING ? 0u : SERVICE_ACCEPT_STOP,
                     0,
                     0,
                     0,
                     0};
    if (!SetServiceStatus(status, &s)) log("status-error=" + std::to_string(GetLastError()));
}

void answer(const TvxError& error) {
    const std::string channel = g_instance + ".START";
    if (TvxDemonResource::exportDemonError(channel, error) == 0 &&
        TvxDemonResource::postDemonRequest(channel) == 0)
        log("answered");
    else
        log("answer failed");
}

void notify(bool& flag) {
    std::lock_guard<std::mutex> guard(g_lock);
    flag = true;
    g_changed.notify_all();
}

void handler(uint32_t control) {
    log("control=" + std::to_string(control));
    if (control == 128) notify(g_answer);
    if (control != SERVICE_CONTROL_STOP && control != 255) return;
    if (has("refuse-error")) {
        TvxError refusal;
        refusal.setTvxError(104, 1, 21);
        TvxDemonResource::exportDemonError(g_instance, refusal);
    }
    if (has("refuse") || has("refuse-error")) {
        report(SERVICE_RUNNING);
        return;
    }
    report(SERVICE_STOPPED);
    notify(g_stop);
}

void waitFor(const bool& flag) {
    std::unique_lock<std::mutex> lk(g_lock);
    g_changed.wait(lk, [&] { return flag; });
}

void serviceMain(uint32_t argc, char** argv) {
    g_name = argc > 0 ? argv[0] : "";
    // "XDQEXT - " + instance, with "-" + partition.
    g_instance = g_name.size() > 9 ? g_name.substr(9) : "";
    const size_t dash = g_instance.rfind('-');
    if (dash != std::string::npos) g_instance.erase(dash);
    // The instance's namespace of named objects, as the instance service
    // takes it.
    setenv("XDQINSTANCE", g_instance.c_str(), 1);
    std::ifstream modeFile(outFile(".mode"));
    std::istringstream words(std::string(std::istreambuf_iterator<char>(modeFile), {}));
    for (std::string w; words >> w;) g_mode.insert(w);
    log("argc=" + std::to_string(argc) + " name=" + g_name + " instance=" + g_instance);
    log("pid=" + std::to_string(::getpid()));
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_status = RegisterServiceCtrlHandlerA(g_name.c_str(), handler);
    }
    report(SERVICE_START_PENDING);

    TvxDemonResource block(g_instance);
    TvxError scratch;
    if (has("channel") && block.createMemory(sizeof(DemonCommandBlock), scratch) == 0) log("channel");

    if (has("error")) {
        TvxError failure;
        failure.setTvxError(103, 1, 20);
        answer(failure);
        report(SERVICE_STOPPED);
        return;
    }
    if (has("die")) {
        log("died");
        report(SERVICE_STOPPED);
        return;
    }
    if (has("late")) waitFor(g_answer);
    if (has("answer") || has("late")) {
        report(SERVICE_RUNNING);
        answer(TvxError());
    }
    log("waiting");
    waitFor(g_stop);
}

}  // namespace

int main(int argc, char**) {
    if (argc != 1) return 2;
    SERVICE_TABLE_ENTRYA table[] = {{const_cast<char*>(""), serviceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherA(table) ? 0 : 1;
}
