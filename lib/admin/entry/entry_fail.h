// The entry points' function numbers and how they record what they record:
// every entry written at once to the trace, and to the diagnostic log where
// it is severe.
#pragma once

#include <cstdint>

#include "command_fail.h"
#include "tvxerror.h"
#include "tvxutil.h"

namespace tvxentry {

using tvxcmd::fail;
using tvxcmd::probeId;
using tvxcmd::Record;

// Trace function numbers of the entry points (the low half of a probe id).
enum Function : uint16_t {
    kConstructor = 503,
    kDestructor = 504,
    kExecuteCommand = 505,
    kGetMessage = 506,
    kStaticGetMessage = 507,
    kGetMessageText = 508,
    kGetMessageList = 509,
    kGetReason = 510,
    kGetError = 511,
    kClearResult = 512,
    kPrintResult = 513,
    kPrintMessage = 514,
    kPrintMessageList = 515,
    kPrintNewLine = 516,
    kPrintText = 517,
    kExecuteEntry = 518
};

// A caught exception: 103 with its trace text, severe.
inline void caught(TvxError& error, uint16_t function, uint64_t probe) {
    fail(error, 103, function, probe, Record::TraceAndLog, TvxExceptionCaughtText.c_str());
}

// A failure recorded on an error object that nobody keeps.
inline void dropped(int reason, uint16_t function, uint64_t probe, Record record) {
    TvxError scratch;
    fail(scratch, reason, function, probe, record);
    scratch.reset();
}

}  // namespace tvxentry
