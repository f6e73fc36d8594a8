// How the transport records a failure: a product error with the probe id of
// the reporting function (the component 0x1B00 over its function number),
// an optional trace text or value, written at once to the host trace, or to
// the trace and the diagnostic log.
#pragma once

#include <cstdint>

#include "tvxerror.h"

namespace tvxtrans {

enum class Record { Trace, TraceAndLog };

constexpr uint64_t probeId(uint16_t function) { return 0x1B000000u | function; }

inline bool holdsError(const TvxError& error) { return error.status() != TVX_ERROR_NONE; }

// Always 1, the result of the failing operation.
inline uint32_t fail(TvxError& error, int reason, uint16_t function, uint64_t probe, Record record,
                     const char* traceText = nullptr) {
    error.setTvxError(reason, probeId(function), probe);
    if (traceText != nullptr) error.addTrace(traceText);
    error.trace(record == Record::TraceAndLog);
    return 1;
}

}  // namespace tvxtrans
