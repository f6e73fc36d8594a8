// How the utilities record a failure in the caller's error object:
//
//   fail          a product error with its message inserts, written to the
//                 trace, to the trace and the diagnostic log, or nowhere
//                 (the calling command picks the message);
//   failInternal  product error 103 with one trace datum (a host result, a
//                 close result, the catch-all text), to the trace and the
//                 diagnostic log; the error library adds the function
//                 number and the point as inserts.
//
// Each returns 1, the operation's failure result. `point` numbers the
// failure within the operation that `probe` names.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "tvxerror.h"

namespace tvxutil {

enum class Record { None, Trace, TraceAndLog };

inline unsigned fail(TvxError& error, int code, uint64_t probe, uint64_t point, Record record,
                     std::initializer_list<std::string> inserts = {}) {
    error.setTvxError(code, probe, point);
    for (const std::string& insert : inserts) error.addMsgParameter(insert);
    if (record != Record::None) error.trace(record == Record::TraceAndLog);
    return 1;
}

template <class Datum>
unsigned failInternal(TvxError& error, uint64_t probe, uint64_t point, const Datum& datum) {
    error.setTvxError(103, probe, point);
    error.addTrace(datum);
    error.trace(true);
    return 1;
}

}  // namespace tvxutil
