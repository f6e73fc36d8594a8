// tvxpracc: builds the cache of one text index on its partition through the
// cache activation controller; the exit code is the activation's result.
#include "tvxcachectl.h"
#include "tvxworker.h"

namespace {

const bool handlersInstalled = (installWorkerSignalHandlers(), true);

}  // namespace

int main(int argc, char* argv[]) { return runCacheWorker(argc, argv, &TvxCache::activate); }
