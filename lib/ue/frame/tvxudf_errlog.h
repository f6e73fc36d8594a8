/* What the search functions' failures write to the diagnostic log.
 *
 * Any caller may make a search function fail as often as it likes: a
 * reader's syntax errors, strings that are no index's properties, an
 * index that cannot be opened. Every failure is traced (when the host's
 * trace is on) and reaches its caller with its SQLSTATE and message; the
 * diagnostic log, one record group of about 520 bytes a failure, takes per
 * server process a failure the first time it shows in a minute (the same
 * kind, code, function and reason) and at most kTvxLoggedPerMinute records
 * a minute in all; the rest is traced only. So no caller grows the log by
 * more than that many records a minute and a session, and a failure the
 * administrator must see is there within a minute of its first showing. */
#ifndef LIB_UE_TVXUDF_ERRLOG_H
#define LIB_UE_TVXUDF_ERRLOG_H

#include <stddef.h>
#include <stdint.h>

#include "tvxerror.h"

constexpr int kTvxLoggedPerMinute = 10;

/* The current entry to the trace and, when the gate admits it, the
 * diagnostic log: what a search function's failure gets in place of
 * TvxErrorTrace(error, true). Returns 0. */
uint32_t TvxTraceSearchFailure(const TvxErrorInfo* error);

/* The rule: which failure of a minute is logged. Not thread-safe; the
 * process's gate serializes its use. */
class TvxLogGate {
public:
    struct Failure {
        int32_t kind;
        int32_t code;
        uint64_t functionId;
        uint64_t reason;
        bool operator==(const Failure&) const = default;
    };
    /* Whether the failure is logged, in the given minute (any clock's
     * count of minutes, never going back). */
    bool admits(const Failure& failure, int64_t minute);

private:
    int64_t minute_ = -1;
    size_t logged_ = 0;
    Failure seen_[kTvxLoggedPerMinute] = {};
};

#endif
