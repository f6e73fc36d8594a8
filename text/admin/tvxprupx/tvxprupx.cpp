// tvxprupx: the update of one text index on one partition, or only the
// check of the disk space that the update needs.
#include "tvxupx.h"
#include "tvxworker.h"

namespace {

const bool handlersInstalled = (installWorkerSignalHandlers(), true);

constexpr uint64_t kMainProbe = 0x1B0001C1;

}  // namespace

int main(int argc, char* argv[]) {
    TvxUpdateOptions options;
    TvxWorkerHooks hooks;
    hooks.probeId = kMainProbe;
    // The update commits its own work, and the check changes nothing: the
    // frame neither commits nor rolls back.
    hooks.commit = false;
    hooks.readOptions = [&](TvxArguments& arguments, TvxError& error) -> uint32_t {
        const unsigned rc = readUpdateArguments(arguments, options.indexIdentifier, options.updateMinimum,
                                                options.commitCount, options.reorganize,
                                                options.checkDiskSpace, options.rangeUpperBound, error);
        // The frame has required "-i" already.
        if (rc == 0 && options.checkDiskSpace)
            readUpdateInstanceArgument(arguments, options.instanceName, error);
        return rc;
    };
    hooks.work = [&](TvxWorkerRun& run, TvxError& error) {
        return updateTextIndexOnNode(options, run.database, *run.connection, error);
    };
    hooks.unexpectedException = recordUnexpectedUpdateException;
    return runWorkerFrame(argc, argv, hooks);
}
