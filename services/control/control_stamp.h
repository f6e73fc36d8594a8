/* What both control programs do alike at their start: the build stamp
 * (build date, time, label and level) as one trace data record. */
#ifndef SERVICES_CONTROL_CONTROL_STAMP_H
#define SERVICES_CONTROL_CONTROL_STAMP_H

#include <stdint.h>

#include <string>

#include "host/host_trace.h"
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

}  // namespace tvxcontrol

#endif
