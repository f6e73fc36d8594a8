// Host process and thread objects.
#include "host/host_process.h"

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "host/host_errno.h"

extern char** environ;

namespace {

void fillStatus(int status, HostProcessStatus* p) {
    if (!p) return;
    if (WIFEXITED(status)) {
        p->state = HOST_PROCESS_EXITED;
        p->exitCode = static_cast<uint32_t>(WEXITSTATUS(status));
    } else {
        p->state = HOST_PROCESS_SIGNALED;
        p->exitCode = 128u + static_cast<uint32_t>(WTERMSIG(status));
    }
}

int waitFor(pid_t pid, int* status) {
    for (;;) {
        pid_t r = ::waitpid(pid, status, 0);
        if (r == pid) return 0;
        if (r < 0 && errno == EINTR) continue;
        return errno ? errno : ECHILD;
    }
}

// A process nobody waits for is reaped by a detached thread, so it leaves no
// zombie and the process-wide SIGCHLD disposition stays untouched.
void reapLater(pid_t pid) {
    try {
        std::thread([pid] {
            int st;
            waitFor(pid, &st);
        }).detach();
    } catch (...) {
        // Without a thread the child stays a zombie until this process ends.
    }
}

}  // namespace

std::vector<std::string> hostSplitCommandLine(const std::string& line) {
    std::vector<std::string> args;
    size_t i = 0, n = line.size();
    for (;;) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n) {
            char c = line[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            if (c == '\\') {
                size_t b = 0;
                while (i < n && line[i] == '\\') {
                    ++b;
                    ++i;
                }
                if (i < n && line[i] == '"') {
                    arg.append(b / 2, '\\');
                    if (b % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(b, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        args.push_back(arg);
    }
    return args;
}

HostProcess::~HostProcess() { close(); }

int32_t HostProcess::create(const HostProcessParam* pParam, uint32_t* pProcessId,
                            HostProcessStatus* pStatus) {
    if (pProcessId) *pProcessId = 0;
    if (pStatus) *pStatus = {HOST_PROCESS_RUNNING, 0};
    if (!pParam || pParam->version != HOST_INTERFACE_VERSION || !pParam->program || pid_ != 0)
        return HOST_RC_BAD_ARGUMENT;
    const uint64_t mode = pParam->mode & ~uint64_t{HOST_PROCESS_OUTPUT_NULL};
    const bool nullOutput = (pParam->mode & HOST_PROCESS_OUTPUT_NULL) != 0;
    if (mode != HOST_PROCESS_NOWAIT && mode != HOST_PROCESS_WAIT) return HOST_RC_BAD_ARGUMENT;
    const char* program = reinterpret_cast<const char*>(pParam->program);
    const char* text = reinterpret_cast<const char*>(pParam->arguments);
    uint64_t form = pParam->argumentForm;
    if (form == HOST_PROCESS_ARGS_BY_MODE)
        form = mode == HOST_PROCESS_WAIT ? HOST_PROCESS_ARGS_BLOCK : HOST_PROCESS_ARGS_LINE;
    if (form != HOST_PROCESS_ARGS_LINE && form != HOST_PROCESS_ARGS_BLOCK && form != HOST_PROCESS_ARGS_VECTOR)
        return HOST_RC_BAD_ARGUMENT;

    std::vector<std::string> args{program};
    if (text) {
        if (form == HOST_PROCESS_ARGS_LINE) {
            for (auto& a : hostSplitCommandLine(text)) args.push_back(a);
        } else if (form == HOST_PROCESS_ARGS_VECTOR) {
            for (auto* v = reinterpret_cast<const char* const*>(text); *v; ++v) args.emplace_back(*v);
        } else {
            for (const char* p = text; *p; p += std::strlen(p) + 1) args.emplace_back(p);
        }
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) return HOST_RC_NO_RESOURCE;
    if (nullOutput && ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return HOST_RC_NO_RESOURCE;
    }
    pid_t pid;
    int e = ::posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (e != 0) return hostint::fromErrno(e, HOST_RC_FAILED);
    if (pProcessId) *pProcessId = static_cast<uint32_t>(pid);
    pid_ = pid;
    if (mode == HOST_PROCESS_WAIT) return wait(pStatus);
    return 0;
}

int32_t HostProcess::wait(HostProcessStatus* pStatus) {
    if (pid_ == 0) return HOST_RC_BAD_ARGUMENT;
    int status = 0;
    int e = waitFor(pid_, &status);
    pid_ = 0;
    if (e) return hostint::fromErrno(e, HOST_RC_FAILED);
    fillStatus(status, pStatus);
    return 0;
}

int32_t HostProcess::close() {
    if (pid_ != 0) {
        int status;
        if (::waitpid(pid_, &status, WNOHANG) == 0) reapLater(pid_);
        pid_ = 0;
    }
    return 0;
}

// Shared by the object and the thread; the last of the two frees it.
struct HostThread::Start {
    HostThreadBody body;
    void* argument;
    uint32_t result;
    std::atomic<int> owners;
};

namespace {
void* threadMain(void* p) {
    auto* s = static_cast<HostThread::Start*>(p);
    s->result = s->body(s->argument);
    if (s->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) delete s;
    return nullptr;
}
}  // namespace

HostThread::~HostThread() { close(); }

int32_t HostThread::create(HostThreadBody body, void* argument, const HostThreadParam* pParam,
                           uint64_t* pThreadId) {
    if (pThreadId) *pThreadId = 0;
    if (!body || joinable_) return HOST_RC_BAD_ARGUMENT;
    start_ = new (std::nothrow) Start{body, argument, 0, {2}};
    if (!start_) return HOST_RC_NO_MEMORY;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (pParam && pParam->stackSize) pthread_attr_setstacksize(&attr, pParam->stackSize);
    pthread_t t;
    int e = pthread_create(&t, &attr, threadMain, start_);
    pthread_attr_destroy(&attr);
    if (e) {
        delete start_;
        start_ = nullptr;
        return e == ENOMEM ? HOST_RC_NO_MEMORY : HOST_RC_NO_RESOURCE;
    }
    handle_ = static_cast<uint64_t>(t);
    joinable_ = true;
    if (pThreadId) *pThreadId = handle_;
    return 0;
}

int32_t HostThread::wait(uint32_t* pResult) {
    if (!joinable_) return HOST_RC_BAD_ARGUMENT;
    int e = pthread_join(static_cast<pthread_t>(handle_), nullptr);
    joinable_ = false;
    if (e) return HOST_RC_FAILED;
    result_ = start_->result;
    if (start_->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) delete start_;
    start_ = nullptr;
    if (pResult) *pResult = result_;
    return 0;
}

int32_t HostThread::close() {
    if (joinable_) {
        pthread_detach(static_cast<pthread_t>(handle_));
        joinable_ = false;
        if (start_->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) delete start_;
        start_ = nullptr;
    }
    return 0;
}
