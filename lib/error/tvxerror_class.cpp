// The out-of-line members of TvxError: its destructor (and with it the
// virtual table), the assignment, and the UTF-8 switch of the message texts,
// which each thread holds for itself.
#include "tvxerror.h"

thread_local bool TvxError::cvGenerateMessageInUTF8 = false;

TvxError::~TvxError() { TvxErrorReset(&ivErrorInfo); }

// A whole copy: the flat form would drop function ids, reasons, trace texts
// and the sources' data, which the target's trace and log still report.
TvxError& TvxError::operator=(const TvxError& other) {
    if (this == &other) return *this;
    TvxErrorReset(&ivErrorInfo);
    TvxErrorInitialiseFromOther(&other.ivErrorInfo, &ivErrorInfo);
    ivOldestFirst = other.ivOldestFirst;
    return *this;
}
