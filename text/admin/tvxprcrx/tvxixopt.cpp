// The end of an index worker's option reader (tvxixopt.h).
#include "tvxixopt.h"

#include "host/host_trace.h"
#include "tvxerror.h"

unsigned endIndexArguments(uint64_t probe, const std::string& indexIdentifier, const std::string& traceText,
                           TvxError& error) {
    unsigned rc = 0;
    if (indexIdentifier.empty()) {
        rc = 1;
        error.setTvxError(103, probe, 5);
        error.addTrace("mandatory parameter missing");
        error.trace(true);
    }
    if (hostTraceMask() != 0) hostTraceData(probe, 1, 1, traceText.size(), traceText.data(), 0, nullptr);
    return rc;
}
