/* What both control programs do alike: the build stamp (build date, time,
 * label and level) as one trace data record at their start, and the error
 * file written after an exception. */
#ifndef SERVICES_CONTROL_CONTROL_COMMON_H
#define SERVICES_CONTROL_CONTROL_COMMON_H

#include <stdint.h>

#include <string>

#include "host/host_trace.h"
#include "tvxdist.h"
#include "tvxutil.h"

namespace tvxcontrol {

inline void traceBuildStamp(uint64_t probe) {
    if (hostTraceMask() == 0) return;
    std::string date, time, label, level;
    TvxUtilities::getQRNSValues(date, time, label, level);
    const std::string stamp = date + " " + time + " " + label + " " + level;
    hostTraceData(probe, 1, 1, stamp.size(), stamp.data(), 0, nullptr);
}

inline bool holdsError(const TvxError& error) { return error.status() != TVX_ERROR_NONE; }

// After an exception: the program's error object, which holds it, into the
// error file through an argument list built afresh from the words, when
// that list can be made.
inline void writeAfterException(int argc, char* argv[], TvxError& error) {
    if (argv == nullptr) return;
    TvxError scratch;
    TvxArguments again(argc, argv, scratch);
    if (!holdsError(scratch)) again.setErrorInformation(error);
}

}  // namespace tvxcontrol

#endif
