/* The worker programs' frame and the start-up handlers that they, the
 * administration server and the SQL function re-installer share (C++ only).
 *
 * Start-up handlers (installWorkerSignalHandlers, run once before main):
 *  - SIGINT and SIGTERM are blocked in every thread and taken by a signal
 *    thread, which runs workerSignalHandler: error 360 in workerSignalError,
 *    TvxUtilities::cvSignalReceived set; then, unless cvReturnOnSignal is
 *    set (an index commit), the process ends with exit code 1 at once when
 *    no index update driver is registered, else the driver ends it at its
 *    next safe point. The error file keeps what the starter wrote.
 *  - SIGSEGV, SIGBUS, SIGILL and SIGFPE run, on an alternate stack, a fault
 *    handler that writes error 292 with the fault's exception name over the
 *    error file registered by workerSetErrorFile (without allocating), one
 *    line to standard error, and ends the process with exit code 1.
 *  - SIGABRT writes one line to standard error and ends with exit code 1.
 *
 * Messages carry the exception codes and signal numbers of the product's
 * original platform, so that a message reads the same on every system. */
#ifndef TVXWORKER_H
#define TVXWORKER_H

#include <stdint.h>

#include <functional>
#include <string>

#include "tvxcli.h"

class TvxArguments;

/* The name of a processor exception code; "Unknows Windows C Exception" for
 * a code without a name. Never null; the text is static. */
const char* workerExceptionName(uint32_t code);

/* The processor exception code of a fault signal (SIGSEGV, SIGBUS, SIGILL,
 * SIGFPE) with its si_code; 0, which has no name, for anything else. */
uint32_t workerFaultCode(int signalNumber, int signalCode);

/* The number of a signal in the signal message: interrupt 2, illegal
 * instruction 4, segmentation violation 11, termination 15, abort 22; other
 * signals keep their own number. */
int workerSignalNumber(int signalNumber);

/* The error object of the signal thread and the fault handler; never reset. */
extern TvxErrorThrowable workerSignalError;

/* Idempotent; the program's static initialisation calls it. */
void installWorkerSignalHandlers();

/* The signal thread's work for one SIGINT or SIGTERM (see above). Returns
 * when the process goes on. */
void workerSignalHandler(int signalNumber);

/* The file that the fault handler writes; a name longer than the handler's
 * buffer leaves no file registered. */
void workerSetErrorFile(const char* fileName);

/* What the frame hands a worker's hooks. */
struct TvxWorkerRun {
    std::string instance;  // only when the frame reads the arguments itself (no environment)
    std::string database;
    uint32_t ccsid = 0;  // likewise
    uint32_t partition = 0;
    TvxCLIConnection* connection = nullptr;  // null for a worker without one
};

/* A worker's part of the frame. Each hook returns 0 to go on, or its code
 * with the failure in the error object; an empty hook is skipped. */
struct TvxWorkerHooks {
    uint64_t probeId = 0;
    /* false: "-i", "-d", "-c", "-n" are read without setting the environment
     * and without a connection. */
    bool environmentAndConnection = true;
    /* false: the work commits (or not) itself; the frame neither commits
     * nor rolls back, whatever the work's result. */
    bool commit = true;
    std::function<uint32_t(TvxArguments&, TvxError&)> readOptions;
    std::function<uint32_t(TvxWorkerRun&, TvxError&)> beforeWork;
    std::function<uint32_t(TvxWorkerRun&, TvxError&)> work;
    /* An exception other than a thrown error object, anywhere in the run:
     * what the error object then holds, before the frame writes it to the
     * error file with a second argument list (exit code 1). Empty: 103
     * (reason 7) with "exception has been caught", logged. */
    std::function<void(TvxError&)> unexpectedException;
};

/* The worker's main routine: the command line of seven words (program,
 * "-n", partition, "-p", parameter file, "-e", error file; the option words
 * are not examined), the standard options and environment, the connection
 * of the process's user, the worker's options and work, commit or rollback
 * unless the work ends its own transactions (the rollback's errors never
 * reach the error file), the error file
 * written last. Returns the exit code: 0, 1 for a failure of the frame or
 * an exception, else the failing hook's or the commit's code. */
int runWorkerFrame(int argc, char* argv[], const TvxWorkerHooks& hooks);

class TvxCache;

/* The main routine of a cache worker: the cache controller from the command
 * line, its `work` (activate or deactivate), its error information; the
 * exit code is the work's result. A controller that cannot be built leaves
 * its error in the error file when the command line names one, and the
 * exit code is 1. */
int runCacheWorker(int argc, char* argv[], unsigned (TvxCache::*work)());

#endif
