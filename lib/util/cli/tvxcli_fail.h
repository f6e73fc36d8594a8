// How the access layer records a failure, by kind:
//
//   failCall      a call into the interface returned anything but 0: the
//                 host's diagnostics of the handle, to the trace only;
//   failInternal  product error 103 (wrong state, null argument, caught
//                 exception) or 105 (no memory): to the trace and the
//                 diagnostic log;
//   failState     103 for an operation called in the wrong state, with the
//                 state as trace datum: to the trace and the diagnostic log;
//   failDatum     103 with one other trace datum (an operator value), the
//                 same way;
//   guarded       runs an operation under its trace guard and turns an
//                 exception that leaves it (a text that cannot grow) into
//                 103;
//
// A refusal that what a user defined caused (194) goes to the trace only,
// with its inserts; the calling command picks the message.
//
// Each returns 1, the operation's failure result. `point` numbers the
// failure within the operation that `probe` names.
#pragma once

#include <cstdint>

#include "tvxerror.h"

namespace tvxcli {

inline unsigned failCall(TvxError& error, int16_t returnCode, int16_t handleType, void* handle,
                         uint64_t probe, uint64_t point) {
    error.setXDQError(returnCode, handleType, handle, probe, point);
    error.trace(false);
    return 1;
}

inline unsigned failInternal(TvxError& error, int code, uint64_t probe, uint64_t point) {
    error.setTvxError(code, probe, point);
    error.trace(true);
    return 1;
}

inline unsigned failDatum(TvxError& error, uint64_t probe, uint64_t point, int32_t datum) {
    error.setTvxError(103, probe, point);
    error.addTrace(datum);
    error.trace(true);
    return 1;
}

inline unsigned failState(TvxError& error, uint64_t probe, uint64_t point, int32_t state) {
    return failDatum(error, probe, point, state);
}

template <class Body>
unsigned guarded(uint64_t probe, uint64_t point, TvxError& error, Body body) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(probe, rc);
    try {
        rc = body();
    } catch (...) {
        rc = failInternal(error, 103, probe, point);
    }
    return rc;
}

// Bit 0 of the current entry's kind: set while the object holds no error.
inline bool holdsError(const TvxError& error) { return error.status() != TVX_ERROR_NONE; }

}  // namespace tvxcli
