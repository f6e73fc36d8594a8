// TvxErrorThrowable: copies carry the whole record (TvxErrorInitialiseFromOther),
// so that a handler in another deliverable reads every entry the thrower set.
// The out-of-line destructor keeps the virtual table and the type
// information in this library alone.
#include "tvxcli.h"

TvxErrorThrowable::TvxErrorThrowable(const TvxErrorThrowable& other) : TvxError() {
    TvxErrorInitialiseFromOther(&other.ivErrorInfo, &ivErrorInfo);
    ivOldestFirst = other.ivOldestFirst;
}

TvxErrorThrowable& TvxErrorThrowable::operator=(const TvxErrorThrowable& other) {
    if (this == &other) return *this;
    TvxErrorReset(&ivErrorInfo);
    TvxErrorInitialiseFromOther(&other.ivErrorInfo, &ivErrorInfo);
    ivOldestFirst = other.ivOldestFirst;
    return *this;
}

TvxErrorThrowable::~TvxErrorThrowable() { TvxErrorReset(&ivErrorInfo); }
