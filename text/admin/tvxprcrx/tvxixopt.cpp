// What the index workers' option readers share (tvxixopt.h).
#include "tvxixopt.h"

#include "host/host_trace.h"
#include "tvxdist.h"
#include "tvxerror.h"

unsigned readOptional(TvxArguments& arguments, const char* name, std::string& value, bool& present,
                      TvxError& error) {
    // Both outputs are cleared first, so a value left by an earlier call cannot pass for this
    // option's.
    present = false;
    value.clear();
    if (const unsigned rc = arguments.getParameter(name, value, error); rc != 0) {
        // Only 252 of this error kind means absent. Another failure goes back with its error
        // object intact.
        if (error.currentEntry().kind != TVX_ERROR_TVX || error.currentEntry().errorCode != 252) return rc;
        value.clear();
        error.reset();
        return 0;
    }
    present = true;
    return 0;
}

unsigned endIndexArguments(uint64_t probe, const std::string& indexIdentifier, const std::string& traceText,
                           TvxError& error) {
    unsigned rc = 0;
    if (indexIdentifier.empty()) {
        rc = 1;
        error.setTvxError(103, probe, 5);
        error.addTrace("mandatory parameter missing");
        error.trace(true);
    }
    // Reached for an empty identifier too, and skipped when no trace is switched on.
    if (hostTraceMask() != 0) hostTraceData(probe, 1, 1, traceText.size(), traceText.data(), 0, nullptr);
    return rc;
}
