/* Whether the statement a search function serves is to stop: the host's
 * cancel test (a cancel or the statement's time-out), and the error a
 * search that stops for it leaves: product error 360 with the insert
 * "The search was cancelled.", so that a host that does not end the
 * statement itself still fails it. */
#ifndef LIB_UE_TVXUDF_CANCEL_H
#define LIB_UE_TVXUDF_CANCEL_H

#include <stdint.h>

#include "tvxerror.h"

bool TvxSearchCancelled();

/* The cancel test, and when it answers, its error recorded with the
 * function id and reason. True when the caller is to stop. */
bool TvxStopWhenCancelled(uint64_t functionId, uint64_t reason, TvxErrorInfo* error);

/* The error of a stop the caller saw itself. */
void TvxSetCancelledError(uint64_t functionId, uint64_t reason, TvxErrorInfo* error);

#endif
