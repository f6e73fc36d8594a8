#include "supmain.h"

#include <cstdio>

#include "supcollect.h"

namespace {

struct Step {
    void (SupportCollector::*run)();
    bool onlyLongListing;
};

// The collection sequence. Each step prints its own console line.
const Step kSequence[] = {
    {&SupportCollector::connect, false},
    {&SupportCollector::checkDatabaseEnabled, false},
    {&SupportCollector::checkTable, false},
    {&SupportCollector::checkColumn, false},
    {&SupportCollector::collectTimeAndParameters, false},
    {&SupportCollector::collectOperatingSystem, false},
    {&SupportCollector::collectHostLevel, false},
    {&SupportCollector::collectProductLevel, false},
    {&SupportCollector::collectFreeDiskSpace, false},
    {&SupportCollector::collectIndexNames, false},
    {&SupportCollector::collectTextIndexes, false},
    {&SupportCollector::collectIndexFormats, false},
    {&SupportCollector::collectIndexConfiguration, false},
    {&SupportCollector::collectTableDescriptions, false},
    {&SupportCollector::collectRowCounts, false},
    {&SupportCollector::collectEventViews, false},
    {&SupportCollector::collectManagerConfiguration, false},
    {&SupportCollector::collectDatabaseConfiguration, false},
    {&SupportCollector::collectCacheStatus, false},
    {&SupportCollector::collectLocks, false},
    {&SupportCollector::collectClientConfiguration, false},
    {&SupportCollector::collectLockManagerConfiguration, false},
    {&SupportCollector::collectIndexConfigurationFiles, false},
    {&SupportCollector::collectModelFiles, false},
    {&SupportCollector::collectInstallationFiles, true},
};

void say(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

}  // namespace

int supportMain(int argc, char** argv, SupportCommandRunner& runner) {
    try {
        SupportCollector collector(argc, argv, runner);
        for (const Step& step : kSequence) {
            if (step.onlyLongListing && !collector.longListing()) continue;
            (collector.*step.run)();
            say("done.\n");
        }
        if (!collector.reportComplete()) {
            say("\nError: The output file could not be written completely.\n");
            return 1;
        }
        say("\nDebug information file was successfully created.");
        say("\nProvide this file to TARQ support in case of problems with XDQ Velmora.");
        say("\nThe xdqextsupport command completed successfully\n");
        return 0;
    } catch (const SupportCollector::EarlyEnd&) {
        return 1;
    }
}
