// The start-up handlers of the worker programs (tvxworker.h). The names and
// mappings below are async-signal-safe: the fault handler calls them.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "tvxftidx.h"
#include "tvxutil.h"
#include "tvxworker.h"

namespace {

struct ExceptionName {
    uint32_t code;
    const char* name;
};

// Constant data searched in order, so a lookup in the fault handler needs no allocation and no
// lock. A code that workerFaultCode returns needs an entry here to get its own name.
constexpr ExceptionName kExceptionNames[] = {
    {0xC0000005u, "ACCESS VIOLATION"},
    {0x80000002u, "DATATYPE MISALIGNMENT"},
    {0x80000003u, "BREAKPOINT"},
    {0x80000004u, "SINGLE STEP"},
    {0xC000008Cu, "ARRAY BOUNDS EXCEEDED"},
    {0xC000008Du, "FLT DENORMAL OPERAND"},
    {0xC000008Eu, "FLT DIVIDE_BY ZERO"},
    {0xC000008Fu, "FLT INEXACT_RESULT"},
    {0xC0000090u, "FLT INVALID OPERATION"},
    {0xC0000091u, "FLT OVERFLOW"},
    {0xC0000092u, "FLT STACK_CHECK"},
    {0xC0000093u, "FLT UNDERFLOW"},
    {0xC0000094u, "INT DIVIDE BY ZERO"},
    {0xC0000095u, "INT OVERFLOW"},
    {0xC0000096u, "PRIV INSTRUCTION"},
    {0xC0000006u, "IN PAGE_ERROR"},
    {0xC000001Du, "ILLEGAL INSTRUCTION"},
    {0xC0000025u, "NONCONTINUABLE EXCEPTION"},
    {0xC00000FDu, "STACK OVERFLOW"},
    {0xC0000026u, "INVALID DISPOSITION"},
    {0x80000001u, "GUARD PAGE"},
    {0xC0000008u, "INVALID HANDLE"},
    {0xC000013Au, "CONTROL C EXIT"},
};

constexpr const char* kUnknownException = "Unknows Windows C Exception";

}  // namespace

// Never returns null: a code outside the table gets the fixed unknown text, so the fault handler
// can use the result unchecked.
const char* workerExceptionName(uint32_t code) {
    for (const ExceptionName& entry : kExceptionNames)
        if (entry.code == code) return entry.name;
    return kUnknownException;
}

// Translates a signal and its si_code to a Windows exception code. SIGBUS with BUS_ADRALN gives
// 0x80000002, "DATATYPE MISALIGNMENT"; any other SIGBUS gives 0xC0000006. The result 0 has no
// table entry and so ends as the unknown text.
uint32_t workerFaultCode(int signalNumber, int signalCode) {
    switch (signalNumber) {
        case SIGSEGV:
            return 0xC0000005u;
        case SIGBUS:
            return signalCode == BUS_ADRALN ? 0x80000002u : 0xC0000006u;
        case SIGILL:
            return signalCode == ILL_PRVOPC ? 0xC0000096u : 0xC000001Du;
        case SIGFPE:
            switch (signalCode) {
                case FPE_INTDIV:
                    return 0xC0000094u;
                case FPE_INTOVF:
                    return 0xC0000095u;
                case FPE_FLTDIV:
                    return 0xC000008Eu;
                case FPE_FLTOVF:
                    return 0xC0000091u;
                case FPE_FLTUND:
                    return 0xC0000093u;
                case FPE_FLTRES:
                    return 0xC000008Fu;
                case FPE_FLTINV:
                    return 0xC0000090u;
                case FPE_FLTSUB:
                    return 0xC000008Cu;
                default:
                    return 0;
            }
        default:
            return 0;
    }
}

// Gives the signal numbers of the Windows C runtime. On Linux only SIGABRT really changes, from 6
// to 22.
int workerSignalNumber(int signalNumber) {
    switch (signalNumber) {
        case SIGINT:
            return 2;
        case SIGILL:
            return 4;
        case SIGSEGV:
            return 11;
        case SIGTERM:
            return 15;
        case SIGABRT:
            return 22;
        default:
            return signalNumber;
    }
}

TvxErrorThrowable workerSignalError;

namespace {

constexpr uint64_t kSignalProbe = (uint64_t{TVX_ERROR_COMPONENT} << 16) | 0x0390;

// The fault handler's error file and its output; it may not allocate.
char gErrorFile[4096];
char gFaultForm[256];
// A stack overflow leaves no room on the normal stack for the handler itself, so it runs on this
// one. sigaltstack sets it for the calling thread only.
alignas(16) char gAlternateStack[64 * 1024];

// Stops one byte short of the buffer, so that endString can still close a text that was cut.
// Returns the next free position and writes no zero byte itself.
size_t appendText(char* buffer, size_t at, size_t size, const char* text) {
    while (*text != '\0' && at + 1 < size) buffer[at++] = *text++;
    return at;
}

// Decimal or upper-case hexadecimal digits of value, with the zero byte.
size_t appendNumber(char* buffer, size_t at, size_t size, uint32_t value, uint32_t base) {
    char digits[12];
    int n = 0;
    // Digits come out lowest first and are copied back in reverse. The loop runs at least once, so
    // 0 gives "0"; a 32-bit value has at most 10 decimal digits, which fit the 12 bytes.
    do {
        digits[n++] = "0123456789ABCDEF"[value % base];
        value /= base;
    } while (value != 0);
    while (n > 0 && at + 1 < size) buffer[at++] = digits[--n];
    return at;
}

size_t endString(char* buffer, size_t at, size_t size) {
    if (at < size) buffer[at++] = '\0';
    return at;
}

// The flat form of one product error 292 with its three inserts, as the
// error library exports it: kind, code, inserts, each ending in a zero byte,
// then an empty string for the entry and one for the form.
size_t formatFault(const char* name, uint32_t address) {
    // For an access violation at address 0x10 the strings after the kind are "292", "ACCESS
    // VIOLATION", "10", "0" and two empty ones. The returned length counts the zero bytes, so the
    // caller must write by length and not by strlen.
    const size_t size = sizeof gFaultForm;
    size_t at = appendNumber(gFaultForm, 0, size, TVX_ERROR_TVX, 10);
    at = endString(gFaultForm, at, size);
    at = endString(gFaultForm, appendNumber(gFaultForm, at, size, 292, 10), size);
    at = endString(gFaultForm, appendText(gFaultForm, at, size, name), size);
    at = endString(gFaultForm, appendNumber(gFaultForm, at, size, address, 16), size);
    at = endString(gFaultForm, appendNumber(gFaultForm, at, size, 0, 16), size);
    at = endString(gFaultForm, at, size);
    return endString(gFaultForm, at, size);
}

void writeLine(const char* text) {
    const size_t length = strlen(text);
    // Uses write because stdio may lock or allocate, which a signal handler must not do. The
    // result is dropped, as the process is about to end anyway.
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, text, length);
}

void faultHandler(int signalNumber, siginfo_t* info, void*) {
    const char* name = workerExceptionName(workerFaultCode(signalNumber, info->si_code));
    // Keeps the low 32 bits of the address: 0x7F0012345678 is reported as 12345678.
    const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info->si_addr));
    if (gErrorFile[0] != '\0') {
        const size_t length = formatFault(name, address);
        // There is no O_CREAT, so the file must exist already, and a symbolic link in its place is
        // refused. If the open fails, the message on stderr is still written.
        const int fd = ::open(gErrorFile, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            [[maybe_unused]] ssize_t written = ::write(fd, gFaultForm, length);
            ::close(fd);
        }
    }
    writeLine("processor exception: ");
    writeLine(name);
    writeLine("\n");
    ::_exit(1);
}

void abortHandler(int) {
    // The number is written out to match workerSignalNumber(SIGABRT), since formatting it with
    // snprintf is not an option in a signal handler.
    writeLine("Signal 22 was caught\n");
    ::_exit(1);
}

// Shared by the installer, which blocks these signals, and the thread that waits for them: sigwait
// needs the same signals blocked, or their default action would end the process.
sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

void* signalThread(void*) {
    const sigset_t set = stopSignals();
    for (;;) {
        int signalNumber = 0;
        // This runs on an ordinary thread, not in a signal context, so the handler may allocate,
        // format and trace. It can return, hence the loop that waits for the next signal.
        if (sigwait(&set, &signalNumber) == 0) workerSignalHandler(signalNumber);
    }
    return nullptr;
}

}  // namespace

void workerSignalHandler(int signalNumber) {
    // Set before the error is built, so that running work can notice the signal without waiting
    // for the trace.
    TvxUtilities::cvSignalReceived = true;
    char text[40];
    snprintf(text, sizeof text, "Signal %d was caught\n", workerSignalNumber(signalNumber));
    workerSignalError.setTvxError(360, kSignalProbe, 1);
    workerSignalError.addMsgParameter(text);
    workerSignalError.trace(true);
    if (TvxUtilities::cvReturnOnSignal) return;
    // A registered driver ends the run at its next safe point, on its own
    // thread, so that its locks are released.
    if (!TvxFullTextIndex::hasInstances()) ::_exit(1);
}

void workerSetErrorFile(const char* fileName) {
    // A missing name, or one that doesn't fit with its zero byte, clears the buffer, and the fault
    // handler then reports to stderr only. The name is copied because the handler reads it at an
    // arbitrary later time.
    if (fileName == nullptr || strlen(fileName) >= sizeof gErrorFile) {
        gErrorFile[0] = '\0';
        return;
    }
    memcpy(gErrorFile, fileName, strlen(fileName) + 1);
}

void installWorkerSignalHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        stack_t stack{};
        stack.ss_sp = gAlternateStack;
        stack.ss_size = sizeof gAlternateStack;
        sigaltstack(&stack, nullptr);
        struct sigaction fault {};
        fault.sa_sigaction = faultHandler;
        // SA_SIGINFO delivers the si_code and si_addr that the handler reads; SA_ONSTACK moves it
        // to the alternate stack set above.
        fault.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&fault.sa_mask);
        for (int signalNumber : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(signalNumber, &fault, nullptr);
        struct sigaction abort {};
        abort.sa_handler = abortHandler;
        sigemptyset(&abort.sa_mask);
        sigaction(SIGABRT, &abort, nullptr);
        // Blocked here, before any other thread exists, so every thread inherits it.
        const sigset_t set = stopSignals();
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        pthread_t thread;
        if (pthread_create(&thread, nullptr, signalThread, nullptr) == 0) pthread_detach(thread);
    });
}
