// tvxprdec: removes the cache of one text index on its partition through the
// cache controller; the exit code is the deactivation's result.
#include "tvxcachectl.h"
#include "tvxdist.h"
#include "tvxworker.h"

namespace {

const bool handlersInstalled = (installWorkerSignalHandlers(), true);

// A controller that cannot be built leaves its error in the error file
// when the command line names one.
int refused(int argc, char* argv[], const TvxErrorThrowable& failure) {
    TvxError scratch;
    TvxArguments arguments(argc, argv, scratch);
    TvxErrorThrowable error(failure);
    arguments.setErrorInformation(error);
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    try {
        TvxCache cache(argc, argv);
        const unsigned result = cache.deactivate();
        cache.setErrorInformation();
        return static_cast<int>(result);
    } catch (const TvxErrorThrowable& failure) {
        return refused(argc, argv, failure);
    }
}
