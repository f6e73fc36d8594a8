/* Process creation, wait, exit code and termination, on POSIX.
 * Errors are errno values; 0 is success.
 *
 * A command line is one text split by Windows' rules: words are separated
 * by blanks and tabs; a double quote starts or ends a quoted part; 2n
 * backslashes before a quote give n backslashes (the quote still counts),
 * 2n+1 give n and a literal quote; other backslashes are literal. The
 * first word is the program: a full name, or a bare name found by
 * winSearchPath (never in the current directory). The program is started
 * with posix_spawn and the words as its argument vector, never through a
 * shell; it gets the caller's environment and directory, a clean signal
 * state, and no descriptors but the standard three.
 *
 * Process handles stay inside this layer: a started process is known by
 * its id until it is waited for, or, once its handle is closed, until it
 * has ended and been reaped here. */
#ifndef PLATFORM_WIN_PROCESS_H
#define PLATFORM_WIN_PROCESS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    WIN_DETACHED_PROCESS = 0x00000008,         /* no console: standard streams on /dev/null, own session */
    WIN_NORMAL_PRIORITY_CLASS = 0x00000020,    /* accepted; the priority is the caller's */
    WIN_CREATE_DEFAULT_ERROR_MODE = 0x04000000 /* accepted; nothing to do here */
};

/* Splits a command line; the vector (argc words and a null) is freed with
 * winFreeArgv. Null for a null text. */
char** winCommandLineToArgv(const char* pszCommandLine, int* pArgc);
void winFreeArgv(char** argv);

/* Starts the command line; the new process's id in *pulProcessId. */
int winCreateProcess(const char* pszCommandLine, uint32_t ulFlags, uint32_t* pulProcessId);
/* Starts a program by its full path with this argument vector and
 * environment, detached (standard streams on /dev/null, a session of its
 * own), with descriptor passFd (or none: -1) as passAs (3 or above) and no
 * other; the process is let run on as by winCloseProcess. */
int winSpawnDetached(const char* program, char* const* argv, char* const* envp, int passFd, int passAs,
                     uint32_t* pulProcessId);
/* Waits without a time limit for a process started here and releases it.
 * The exit code, or 128 and the signal number when a signal ended it. */
int winWaitForProcess(uint32_t ulProcessId, uint32_t* pulExitCode);
/* Lets a process started here run on; it is reaped once it has ended. */
void winCloseProcess(uint32_t ulProcessId);
/* Ends a process by its id: 0 once it has been ended, ESRCH when no such
 * process exists (ids 0 and above the largest process id among them),
 * EPERM when it may not be ended. The exit code is not passed on: the
 * process is killed. */
int winTerminateProcess(uint32_t ulProcessId, uint32_t ulExitCode);

/* Process identity. A process is known by its id and its start time (clock
 * ticks since boot, field 22 of /proc/<pid>/stat), so that an id the
 * system hands out again never passes for the process that had it before.
 * A zombie has ended.
 *
 * A record that keeps the start in fewer bits (a field of a shared layout)
 * keeps its stamp at that width, and every reader compares stamps at the
 * same width through winProcessFate: an id given out again is told with
 * the odds of those bits, and a running process is never taken for ended.
 * A stamp of 0 is a start not recorded: then the id alone decides. */

/* The start time of the process running under this id; 0 when none runs
 * or its start cannot be read. */
uint64_t winProcessStartTime(uint32_t ulProcessId);
/* The start time of the calling process (never the id of the test seam of
 * win_kernel.h). */
uint64_t winCurrentProcessStartTime(void);

/* The stamp of a start time at a width of `bits` bits (1 to 64; 0 or more
 * counts as 64): its lowest bits, 1 when those are all 0, so that only a
 * start not known (0) stamps as 0. */
uint64_t winStartStamp(uint64_t startTime, unsigned bits);

enum {
    WIN_PROCESS_RUNS = 0,   /* the process with that id and start time runs */
    WIN_PROCESS_ENDED = 1,  /* no process runs under the id, or one that started at another time */
    WIN_PROCESS_UNKNOWN = 2 /* cannot be told: id 0, or a process not ours to look at */
};
/* What became of the process that ran under this id, recorded with the
 * stamp of its start at `bits` bits. With a stamp of 0 a process running
 * under the id counts as that process. */
int winProcessFate(uint32_t ulProcessId, uint64_t stamp, unsigned bits);

#ifdef __cplusplus
}
#endif

#endif
