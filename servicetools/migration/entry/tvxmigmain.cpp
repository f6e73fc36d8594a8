// The entry of xdqextmdb: the catalog texts it shows, its constants, the
// argument preparation, the exit code and the program's steps.
#include "tvxmigmain.h"

#include <cctype>
#include <clocale>
#include <cstring>
#include <string>

#include "host/host_trace.h"
#include "tvxadmin.h"
#include "tvxenginetrace.h"
#include "tvxerror.h"
#include "tvxmigdrv.h"
#include "tvxmigfail.h"
#include "tvxmigmsg.h"
#include "tvxproc.h"
#include "tvxutil.h"
#include "zol_conui.h"

namespace {

// Turns the command line into one driver run and the run's status into a process exit code.
// Control passes from the trace start to the locale, the catalog constants, the prepared
// arguments, the console frame and then the driver. The locale must be set before the database
// name is upper-cased, and the constants must outlive the prepared arguments, which point into
// them. An exception after the trace start ends in one handler that reports it and exits with 1.
constexpr uint32_t kMain = 0x47F;
constexpr uint32_t kTitleMessage = 903;
constexpr uint32_t kLabelMessage = 904;
constexpr uint32_t kHelpMessage = 905;
// No message has this number: its text shows how an unretrievable one
// begins.
constexpr uint32_t kAbsentMessage = 11111;
constexpr size_t kComparedPrefix = 10;
constexpr int kMaximumArguments = 5;

// The build stamp into the trace when the mask asks for stamps.
void traceStart() {
    const uint32_t mask = hostTraceMask();
    // A mask of 0 leaves without stamp or callback; a non-zero mask without the stamp bit still
    // registers the callback.
    if (mask == 0) return;
    if ((mask & HOST_TRACE_STAMP) != 0) {
        std::string date, time, label, level;
        TvxUtilities::getQRNSValues(date, time, label, level);
        const std::string stamp = date + " " + time + " " + label;
        hostTraceData(tvxmig::probe(kMain), 1, 1, stamp.size(), stamp.data(), 0, nullptr);
    }
    engineRegisterTraceCallback();
}

std::string buildDate() {
    std::string date, time, label, level;
    TvxUtilities::getQRNSValues(date, time, label, level);
    return date;
}

// Locale-dependent, one byte at a time, as the user's locale names the
// database.
void upperCase(std::string& name) {
    // The cast to unsigned char is needed because toupper is undefined for most negative values:
    // where char is signed, byte 0xE4 would arrive as -28.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Steps 5 to 13: from the prepared arguments to the destroyed driver.
int runEntry(int argc, char** argv) {
    const TvxMigrationStatics& statics = migrationStatics();
    TvxMigrationArguments arguments = prepareMigrationArguments(argc, argv, statics);
    const std::string title = migrationTitle(statics);
    const std::string date = buildDate();
    ZolClConsoleUI console(arguments.count, arguments.vector, title.c_str(), nullptr, nullptr, date.c_str());
    console.handleUsageHelp(statics.usageText.c_str(), statics.helpText.c_str());
    const char* value = nullptr;
    console.reqArgString(statics.databaseSwitch.c_str(), value);
    console.newline();
    // A std::string must not be built from a null pointer, so a value the console did not set
    // becomes an empty name.
    std::string databaseName = value != nullptr ? value : "";
    upperCase(databaseName);
    TvxMigration driver(databaseName);
    // A record that could not be set up ran nothing: its status is the
    // failure, and its message is printed, quiet or not.
    uint32_t result = driver.getStatus();
    if (result == 0) {
        // Has to precede run, whose first act is to print the log file announcement.
        if (console.mustBeQuiet()) driver.setQuiet();
        result = driver.run();
    }
    driver.printMessage();
    return migrationExitCode(result);
}

}  // namespace

std::string messageText(uint32_t number, const std::string* insert1, const std::string* insert2,
                        const std::string* insert3) {
    const TvxMigrationMessage message(number, insert1, insert2, insert3);
    return message.isRetrieved() ? message.getText() : std::string();
}

TvxMigrationStatics initMigrationStatics() {
    TvxMigrationStatics statics;
    statics.quietSwitch = "-quiet";
    statics.databaseSwitch = "-database";
    statics.fallbackLabel = "database name";
    statics.fallbackTitle = "XDQ Velmora Migration";
    // A missing label may come back as a generic text instead of an empty one. The text of the
    // absent number shows how such a text begins, and a label with the same first ten characters
    // is rejected. If the absent text is itself empty, a non-empty label passes.
    const std::string absent = messageText(kAbsentMessage, nullptr, nullptr, nullptr);
    const std::string label = messageText(kLabelMessage, nullptr, nullptr, nullptr);
    const bool retrieved = label.substr(0, kComparedPrefix) != absent.substr(0, kComparedPrefix);
    statics.argumentLabel = !label.empty() && retrieved ? label : statics.fallbackLabel;
    // Built after the label is settled; with the fallback it reads "([-database] <database
    // name>)".
    statics.usageText = "([" + statics.databaseSwitch + "] <" + statics.argumentLabel + ">)";
    statics.helpText = messageText(kHelpMessage, nullptr, nullptr, nullptr);
    return statics;
}

const TvxMigrationStatics& migrationStatics() {
    // Never deleted, so pointers into its strings stay valid until the process ends.
    // Initialization happens once, even with concurrent first calls.
    static const TvxMigrationStatics* const statics = new TvxMigrationStatics(initMigrationStatics());
    return *statics;
}

std::string migrationTitle(const TvxMigrationStatics& statics) {
    const std::string title = messageText(kTitleMessage, nullptr, nullptr, nullptr);
    return title.empty() ? statics.fallbackTitle : title;
}

TvxMigrationArguments prepareMigrationArguments(int argc, char** argv, const TvxMigrationStatics& statics) {
    TvxMigrationArguments prepared;
    // Counts entries written, not arguments read: at most 6, raised to 7 by the insertion, which
    // is exactly the size of the vector. Raising the maximum means enlarging the vector too.
    int limit = argc < kMaximumArguments + 1 ? argc : kMaximumArguments + 1;
    int insertAt = 1;
    for (int index = 0; index < argc && argv[index] != nullptr && prepared.count < limit; ++index) {
        const char* const entry = argv[index];
        // For "xdqextmdb -quiet sample", index 1 moves insertAt to 2; at index 2 the switch goes
        // in, the limit rises from 3 to 4, and "sample" follows as the fourth entry. Once index
        // has passed insertAt the test cannot match again, so there is no second insertion.
        if (index == insertAt) {
            if (statics.quietSwitch == entry) {
                ++insertAt;
            } else if (entry[0] != '-') {
                prepared.vector[prepared.count++] = statics.databaseSwitch.c_str();
                ++limit;
            }
        }
        prepared.vector[prepared.count++] = entry;
    }
    return prepared;
}

int migrationExitCode(uint32_t result) {
    if (result <= 255) return static_cast<int>(result);
    // 300 exits with 44, while 256 has low bits of 0 and exits with 255.
    const int low = static_cast<int>(result & 0xFF);
    return low == 0 ? 255 : low;
}

int tvxMigrationMain(int argc, char** argv) {
    traceStart();
    int exitCode = 0;
    TvxError error;
    try {
        std::setlocale(LC_ALL, "");
        TvxProcess::traceCommandLine(tvxmig::probe(kMain), argc, argv);
        exitCode = runEntry(argc, argv);
    } catch (...) {
        exitCode = 1;
        error.reset();
        error.setTvxError(103, tvxmig::probe(kMain), 111);
        error.trace(true);
        std::string text;
        // The text comes from the administration class because a driver built in runEntry has
        // already been destroyed by the unwinding.
        TvxAdministration::getMessage(error, text);
        TvxAdministration::printMessage(text);
    }
    error.reset();
    return exitCode;
}
