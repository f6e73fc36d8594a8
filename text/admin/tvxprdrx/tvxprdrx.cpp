// tvxprdrx: what a text index holds on one partition removed, when the
// index is dropped or after its directories were altered.
#include "tvxdrx.h"
#include "tvxworker.h"

namespace {

const bool handlersInstalled = (installWorkerSignalHandlers(), true);

constexpr uint64_t kMainProbe = 0x1B0001F1;

struct DropOptions {
    std::string indexIdentifier;
    std::string indexDirectory;
    std::string cacheDirectory;
    bool cacheDirectoryGiven = false;
};

}  // namespace

int main(int argc, char* argv[]) {
    DropOptions options;
    TvxWorkerHooks hooks;
    hooks.probeId = kMainProbe;
    hooks.readOptions = [&](TvxArguments& arguments, TvxError& error) {
        return readDropArguments(arguments, options.indexIdentifier, options.indexDirectory,
                                 options.cacheDirectory, options.cacheDirectoryGiven, error);
    };
    hooks.work = [&](TvxWorkerRun& run, TvxError& error) {
        return dropTextIndexOnNode(options.indexIdentifier, options.indexDirectory, options.cacheDirectory,
                                   options.cacheDirectoryGiven, *run.connection, error);
    };
    return runWorkerFrame(argc, argv, hooks);
}
