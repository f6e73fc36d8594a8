/* Host process and thread objects.
 *
 * Processes start with posix_spawn and an argument vector, never through a
 * shell: argv[0] is the program path, the arguments follow. The argument text
 * is one command line, split by the Windows quoting rules, a block of
 * zero-terminated arguments closed by an empty one, or a vector of arguments
 * (which may be empty texts) closed by a null pointer. */
#ifndef PLATFORM_HOST_PROCESS_H
#define PLATFORM_HOST_PROCESS_H

#include "host/host_defs.h"

#ifdef __cplusplus
#include <sys/types.h>
#include <string>
#include <vector>

/* Mode (fifth field), with HOST_PROCESS_OUTPUT_NULL added when the program's
 * standard output is to go to /dev/null. */
#define HOST_PROCESS_NOWAIT 1 /* return at once */
#define HOST_PROCESS_WAIT 2   /* return when the program has ended */
#define HOST_PROCESS_OUTPUT_NULL 0x100
/* Argument form (fourth field). */
#define HOST_PROCESS_ARGS_BY_MODE 0 /* command line for NOWAIT, block for WAIT */
#define HOST_PROCESS_ARGS_LINE 1
#define HOST_PROCESS_ARGS_BLOCK 2
#define HOST_PROCESS_ARGS_VECTOR 3 /* const char* const*, ended by a null pointer */

struct HostProcessParam {
    uint64_t version;      /* HOST_INTERFACE_VERSION */
    uint64_t program;      /* const char*: absolute program path */
    uint64_t arguments;    /* const char*: argument text (may be 0) */
    uint64_t argumentForm; /* HOST_PROCESS_ARGS_... */
    uint64_t mode;         /* HOST_PROCESS_NOWAIT or HOST_PROCESS_WAIT */
};
static_assert(sizeof(HostProcessParam) == 40, "five 64-bit fields");

#define HOST_PROCESS_RUNNING 0
#define HOST_PROCESS_EXITED 1
#define HOST_PROCESS_SIGNALED 2 /* exitCode is 128 + the signal */
struct HostProcessStatus {
    uint32_t state;
    uint32_t exitCode;
};

class HostProcess {
public:
    HostProcess() = default;
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    /* Starts the program. *pProcessId receives the process id (0 on failure).
     * With HOST_PROCESS_WAIT the status holds the exit code on return.
     * 0, HOST_RC_NOT_FOUND, HOST_RC_ACCESS_DENIED, HOST_RC_BAD_ARGUMENT,
     * HOST_RC_NO_RESOURCE. */
    int32_t create(const HostProcessParam* pParam, uint32_t* pProcessId, HostProcessStatus* pStatus);
    /* Waits for a process started without waiting. */
    int32_t wait(HostProcessStatus* pStatus);
    /* Releases the object; a running process goes on and is reaped later. */
    int32_t close();

private:
    pid_t pid_ = 0;
};

/* Splits a command line by the Windows rules (blanks and tabs separate;
 * quotes group; 2n backslashes before a quote give n and the quote groups,
 * 2n+1 give n and a literal quote; "" inside quotes is a literal quote). */
std::vector<std::string> hostSplitCommandLine(const std::string& line);

struct HostThreadParam {
    uint32_t version; /* HOST_INTERFACE_VERSION */
    uint32_t flags;
    uint32_t stackSize; /* 0: default */
    uint32_t reserved;
};
typedef uint32_t (*HostThreadBody)(void*);

class HostThread {
public:
    HostThread() = default;
    ~HostThread();
    HostThread(const HostThread&) = delete;
    HostThread& operator=(const HostThread&) = delete;

    /* Starts body(argument). 0, HOST_RC_NO_RESOURCE (0x9000009F: no thread
     * available) or HOST_RC_NO_MEMORY (0x90000061). */
    int32_t create(HostThreadBody body, void* argument, const HostThreadParam* pParam, uint64_t* pThreadId);
    /* Waits for the end; *pResult receives the body's result. */
    int32_t wait(uint32_t* pResult = nullptr);
    /* Releases the thread; a thread not waited for is detached. */
    int32_t close();

    struct Start; /* shared with the running thread */

private:
    uint64_t handle_ = 0;
    bool joinable_ = false;
    uint32_t result_ = 0;
    Start* start_ = nullptr;
};
#endif

#endif
