// The main routine of the cache workers (tvxworker.h).
#include "tvxcachectl.h"
#include "tvxdist.h"
#include "tvxworker.h"

namespace {

// The failure may come from the cache's constructor, leaving no cache to report through, so a
// second argument list is built for it. Errors of that list go to scratch, and the failure passed
// in stays the one reported.
int refused(int argc, char* argv[], const TvxErrorThrowable& failure) {
    TvxError scratch;
    TvxArguments arguments(argc, argv, scratch);
    TvxErrorThrowable error(failure);
    arguments.setErrorInformation(error);
    return 1;
}

}  // namespace

int runCacheWorker(int argc, char* argv[], unsigned (TvxCache::*work)()) {
    try {
        TvxCache cache(argc, argv);
        const unsigned result = (cache.*work)();
        cache.setErrorInformation();
        return static_cast<int>(result);
    } catch (const TvxErrorThrowable& failure) {
        return refused(argc, argv, failure);
    }
}
