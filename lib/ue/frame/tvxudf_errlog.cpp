// The diagnostic log's gate of the search functions' failures.
#include "tvxudf_errlog.h"

#include <chrono>
#include <mutex>

bool TvxLogGate::admits(const Failure& failure, int64_t minute) {
    if (minute != minute_) {
        minute_ = minute;
        // logged_ is both the minute's record count and the number of valid slots in seen_, so
        // zeroing it forgets the old failures as well.
        logged_ = 0;
    }
    for (size_t i = 0; i < logged_; ++i)
        if (seen_[i] == failure) return false;
    // Of eleven different failures in one minute, the first ten are admitted and the eleventh is
    // not.
    if (logged_ == kTvxLoggedPerMinute) return false;
    seen_[logged_++] = failure;
    return true;
}

uint32_t TvxTraceSearchFailure(const TvxErrorInfo* error) {
    static std::mutex held;
    static TvxLogGate gate;
    if (error == nullptr) return 0;
    const TvxErrorEntry& e = error->entries[error->current];
    // The steady clock does not go back, as admits requires.
    const int64_t minute =
        std::chrono::duration_cast<std::chrono::minutes>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    bool logged;
    {
        // The mutex covers only the gate's decision; the trace below runs outside it.
        std::lock_guard<std::mutex> lock(held);
        logged = gate.admits({e.kind, e.errorCode, e.functionId, e.reason}, minute);
    }
    return TvxErrorTrace(error, logged);
}
