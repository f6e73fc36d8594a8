/*
 * Pins down how a worker turns a signal into the words and numbers of its messages.
 * workerFaultCode makes an exception code of a signal and its code, and workerExceptionName makes
 * a text of that; workerSignalNumber stands apart and gives a number. The functions are called
 * directly, with no signal raised and no worker started. The names are tested alone first, so if
 * only the second test fails, look at the mapping from the signal.
 */
#include "text/headers/tvxworker.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <set>
#include <string>

namespace {

// Texts are compared character by character, so their mix of spaces and underscores is part of the
// expected value. 0xC0000007 lies between two named codes and still gets the fallback.
TEST(WorkerExceptionName, NamesEveryCodeAndFallsBackForOthers) {
    struct Case {
        uint32_t code;
        const char* name;
    } const cases[] = {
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
        {0u, "Unknows Windows C Exception"},
        {0xC0000007u, "Unknows Windows C Exception"},
    };
    for (const Case& c : cases) EXPECT_STREQ(workerExceptionName(c.code), c.name) << std::hex << c.code;
}

// The signal and its code count only together: on Linux SEGV_MAPERR, BUS_ADRALN and FPE_INTDIV are
// all 1, yet give three names. SIGFPE with FPE_INTDIV, for example, becomes 0xC0000094 and then
// "INT DIVIDE BY ZERO". SIGFPE with SI_USER was sent by a process, not raised by arithmetic, and
// gets the fallback.
TEST(WorkerFaultCode, MapsSignalAndCodeOntoTheNamedExceptions) {
    struct Case {
        int signalNumber;
        int signalCode;
        const char* name;
    } const cases[] = {
        {SIGSEGV, SEGV_MAPERR, "ACCESS VIOLATION"},
        {SIGSEGV, SEGV_ACCERR, "ACCESS VIOLATION"},
        {SIGBUS, BUS_ADRALN, "DATATYPE MISALIGNMENT"},
        {SIGBUS, BUS_ADRERR, "IN PAGE_ERROR"},
        {SIGBUS, BUS_OBJERR, "IN PAGE_ERROR"},
        {SIGFPE, FPE_INTDIV, "INT DIVIDE BY ZERO"},
        {SIGFPE, FPE_INTOVF, "INT OVERFLOW"},
        {SIGFPE, FPE_FLTDIV, "FLT DIVIDE_BY ZERO"},
        {SIGFPE, FPE_FLTOVF, "FLT OVERFLOW"},
        {SIGFPE, FPE_FLTUND, "FLT UNDERFLOW"},
        {SIGFPE, FPE_FLTRES, "FLT INEXACT_RESULT"},
        {SIGFPE, FPE_FLTINV, "FLT INVALID OPERATION"},
        {SIGFPE, FPE_FLTSUB, "ARRAY BOUNDS EXCEEDED"},
        {SIGFPE, SI_USER, "Unknows Windows C Exception"},
        {SIGILL, ILL_PRVOPC, "PRIV INSTRUCTION"},
        {SIGILL, ILL_ILLOPC, "ILLEGAL INSTRUCTION"},
        {SIGILL, ILL_BADSTK, "ILLEGAL INSTRUCTION"},
        {SIGTERM, SI_USER, "Unknows Windows C Exception"},
        {SIGABRT, SI_TKILL, "Unknows Windows C Exception"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(workerExceptionName(workerFaultCode(c.signalNumber, c.signalCode)), c.name)
            << c.signalNumber << "/" << c.signalCode;
}

TEST(WorkerSignalNumber, CarriesTheMessageNumbersWhateverThePlatformsValues) {
    EXPECT_EQ(workerSignalNumber(SIGINT), 2);
    EXPECT_EQ(workerSignalNumber(SIGILL), 4);
    EXPECT_EQ(workerSignalNumber(SIGSEGV), 11);
    EXPECT_EQ(workerSignalNumber(SIGTERM), 15);
    // Linux numbers SIGABRT 6, so this row fails if the platform's value is passed through.
    EXPECT_EQ(workerSignalNumber(SIGABRT), 22);
    // A signal without a message number of its own keeps the platform's value.
    EXPECT_EQ(workerSignalNumber(SIGUSR1), SIGUSR1);
}

}  // namespace
