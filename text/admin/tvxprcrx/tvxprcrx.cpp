// tvxprcrx: creates a new text index on one partition: the partition's
// directories, the empty engine index and its document models.
#include <string>

#include "tvxcrx.h"
#include "tvxworker.h"

namespace {

const bool handlersInstalled = (installWorkerSignalHandlers(), true);

constexpr uint64_t kMainProbe = 0x1B0001D6;

}  // namespace

int main(int argc, char* argv[]) {
    std::string indexIdentifier;
    TvxWorkerHooks hooks;
    hooks.probeId = kMainProbe;
    hooks.readOptions = [&](TvxArguments& arguments, TvxError& error) {
        return readCreateArguments(arguments, indexIdentifier, error);
    };
    hooks.work = [&](TvxWorkerRun& run, TvxError& error) {
        return createTextIndexOnNode(run.partition, indexIdentifier, *run.connection, error);
    };
    return runWorkerFrame(argc, argv, hooks);
}
