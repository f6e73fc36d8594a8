// The host's cancel test as the search functions ask it.
#include "tvxudf_cancel.h"

#include "host/host_session.h"

bool TvxSearchCancelled() { return hostCancelRequested() != 0; }

void TvxSetCancelledError(uint64_t functionId, uint64_t reason, TvxErrorInfo* error) {
    TvxErrorSetTvxError(360, functionId, reason, error);
    TvxErrorAddMsgString("The search was cancelled.", error);
    // With false the stop is traced but kept out of the diagnostic log.
    TvxErrorTrace(error, false);
}

// The error object stays untouched while no cancel is pending, so a loop can ask repeatedly and
// return at the first true.
bool TvxStopWhenCancelled(uint64_t functionId, uint64_t reason, TvxErrorInfo* error) {
    if (!TvxSearchCancelled()) return false;
    TvxSetCancelledError(functionId, reason, error);
    return true;
}
