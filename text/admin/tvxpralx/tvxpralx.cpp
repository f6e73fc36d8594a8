// tvxpralx: the files of an index alteration on one partition: the new
// directories, the engine index copy and the cache file copy.
#include <memory>

#include "tvxalx.h"
#include "tvxerror.h"
#include "tvxixdef.h"
#include "tvxnodedir.h"
#include "tvxworker.h"

namespace {

// The initialiser runs before main is entered; the comma expression makes it true whatever the
// call does.
const bool handlersInstalled = (installWorkerSignalHandlers(), true);

constexpr uint64_t kMainProbe = 0x1B0001E5;
constexpr uint64_t kNodeNameProbe = 0x1B0001E7;
constexpr uint64_t kNodeCreateProbe = 0x1B0001E8;

}  // namespace

int main(int argc, char* argv[]) {
    // Replaces the default probes of the shared directory functions, so that their traces and
    // errors carry this worker's numbers. It has to precede the frame, whose work step uses them.
    setNodeDirectoryProbes(kNodeNameProbe, kNodeCreateProbe);
    // The hooks capture these objects by reference, so they live in main until the frame returns.
    TvxAlterOptions options;
    std::unique_ptr<TvxTextIndexDefinition> definition;
    TvxWorkerHooks hooks;
    hooks.probeId = kMainProbe;
    hooks.readOptions = [&](TvxArguments& arguments, TvxError& error) {
        return readAlterArguments(arguments, options.indexIdentifier, options.newIndexDirectory,
                                  options.newWorkDirectory, options.newCacheDirectory, options.checkCache,
                                  options.noCacheCopy, error);
    };
    // Needs the identifier from readOptions and an open connection. The definition it loads is the
    // one the work step dereferences, so work must not run after a failure here.
    hooks.beforeWork = [&](TvxWorkerRun& run, TvxError& error) -> uint32_t {
        definition =
            std::make_unique<TvxTextIndexDefinition>(options.indexIdentifier, *run.connection, error);
        if (error.status() != TVX_ERROR_NONE) {
            error.trace(false);
            return 1;
        }
        return options.checkCache ? checkCacheNotActivated(run.partition, *definition, *run.connection, error)
                                  : 0;
    };
    hooks.work = [&](TvxWorkerRun& run, TvxError& error) {
        const unsigned rc = alterTextIndexOnNode(run.partition, *definition, options.newIndexDirectory,
                                                 options.newWorkDirectory, options.newCacheDirectory,
                                                 options.noCacheCopy, *run.connection, error);
        // Released on success and failure alike, as soon as the work is over.
        definition.reset();
        return rc;
    };
    return runWorkerFrame(argc, argv, hooks);
}
