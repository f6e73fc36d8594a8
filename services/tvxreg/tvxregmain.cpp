// The registration tool's run (tvxreg.h): trace set-up, the parse, the
// checks of the target, the dispatch on the keyword, the outcome message
// and the usage text.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/host_trace.h"
#include "tvxenginetrace.h"
#include "tvxreg.h"
#include "tvxregfail.h"
#include "tvxutil.h"

namespace {

constexpr char kCatalogue[] = "tvxadm.mo";
constexpr char kDefaultInstallation[] = "XDQCOPY1";
constexpr char kInstallationTrace[] = "<installation (copy) name> : ";
constexpr uint32_t kMessageBuffer = 2049;

// The usage text, one line each; a null line is the program name's place
// (lines 2 and 5), whose text is given in kNamedLines.
constexpr const char* kUsage[] = {
    "",
    nullptr,
    "        'XDQEXT - <installation-name> - <instance-name>[-<partition-number>]'",
    "",
    nullptr,
    "                [-n <partition-number>] [-c <installation-(copy-)name>]",
    "                [-u <user-name>,<password>] [-d <service-description>]",
    "                [-q] [-?]",
    "               }",
    "               |",
    "               {unregister <instance-name>",
    "                [-n <partition-number>] [-c <installation-(copy-)name>]",
    "                [-f] [-q] [-?]",
    "               }",
    "               |",
    "               {help | ?}",
    "",
    "command parameter(s):",
    "        register",
    "        keyword for service creation",
    "",
    "        unregister",
    "        keyword for service deletion",
    "",
    "        help | ?",
    "        keyword(s) for displaying the help text",
    "",
    "        instance-name",
    "        the name of a specific XDQ instance",
    "",
    "command option(s):",
    "        -n to specify the node number of a partitioned XDQ instance",
    "        this option is required when creating or deleting",
    "        a XDQ Velmora service for a XDQ instance of type 'qdw'",
    "        i. e. if the display name(s) of the XDQ instance service(s)",
    "              contain(s) a '-<partition-number>' suffix",
    "",
    "        -u to specify the account name and password",
    "           for the XDQ Velmora service",
    "        this option is only used when creating an instance service",
    "        the local system account is used as default",
    "        user-name",
    "        the account under which the created service will run",
    "        password",
    "        the password to the user account specified by user-name",
    "",
    "        -c to specify a specific XDQ installation (copy) name",
    "        if not specified when creating an instance service",
    "        the 'default' installation name 'XDQCOPY1' is used",
    "",
    "        -d to specify the service description",
    "        this option is only used when creating an instance service",
    "        an empty description is used as default",
    "        note, that a service description containing white space(s)",
    "        has to be enclosed in quotation marks,",
    "        otherwise the command will not be parsed completely",
    "",
    "        -f to specify the deletion of an existing scheduler file 'tvxdem.dat'",
    "        this option is ignored when creating an instance service",
    "        if not specified when deleting an instance service",
    "        a possibly existing 'tvxdem.dat' will remain in the instance directory",
    "",
    "        -q to specify a quiet execution of the command",
    "        this option is ignored when displaying help is requested",
    "",
    "        -? to display help",
    "",
    "usage note(s):",
    "        the display name of a XDQ Velmora instance service",
    "        'XDQEXT - <installation-name> - <instance-name>[-<partition-number>]'",
    "        is associated with the display name of the XDQ instance service",
    "        'XDQ - <installation-name> - <instance-name>[-partition-number>]'",
    "",
    "        when creating a service, first look at the display name(s) of the",
    "        XDQ instance service(s) in the services control panel application,",
    "        then specify the command parameter(s), and option(s) accordingly",
    "",
};
static_assert(sizeof kUsage / sizeof kUsage[0] == 77, "the usage text has 77 lines");

void printLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printUsage(const char* program) {
    int named = 0;
    for (const char* line : kUsage) {
        if (line != nullptr) {
            printLine(line);
        } else if (named++ == 0) {
            printLine(std::string(program) + ": create or delete the XDQ Velmora instance service");
        } else {
            printLine(std::string("usage:  ") + program + " {register <instance-name>");
        }
    }
}

// An empty line, the error object's messages (newest first), an empty line.
void printOutcome(TvxError& error) {
    char message[kMessageBuffer];
    std::memset(message, 0, sizeof message);
    TvxErrorGenerateMessage(kCatalogue, &error.ivErrorInfo, kMessageBuffer, message, error.ivOldestFirst);
    printLine("");
    printLine(message);
    printLine("");
}

void traceText(uint32_t point, const std::string& text) {
    if (hostTraceMask() != 0)
        hostTraceData(tvxRegProbe(kTvxRegMain), point, 1, text.size(), text.data(), 0, nullptr);
}

void traceBuildStamp() {
    std::string date, time, label, level;
    TvxUtilities::getQRNSValues(date, time, label, level);
    traceText(1, date + " " + time + " " + label);
}

struct Run {
    std::string keyWord, installation, instance, partition, user, password, description;
    bool fileDeletion = false, quiet = false, help = false;
};

// Parse, checks and dispatch; the result code.
uint32_t dispatch(int argc, char** argv, Run& run, TvxError& error) {
    uint32_t result = parseRegistrationArguments(argc, argv, run.keyWord, run.installation, run.instance,
                                                 run.partition, run.user, run.password, run.description,
                                                 run.fileDeletion, run.quiet, run.help, error);
    const bool changes = run.keyWord == "REGISTER" || run.keyWord == "UNREGISTER";
    if (result == 0 && changes) result = checkRegistrationTarget(run.instance, run.partition, error);
    if (result == 0 && run.keyWord == "REGISTER")
        result = checkPartitionGiven(run.instance, run.partition, error);
    if ((result != 0 && !run.quiet) || run.keyWord == "HELP" || run.keyWord == "?") run.help = true;
    if (result != 0) return result;
    if (run.installation.empty() && run.keyWord == "REGISTER") run.installation = kDefaultInstallation;
    traceText(9, kInstallationTrace + run.installation);
    if (run.keyWord == "REGISTER") {
        if (!run.user.empty() && run.user.find('\\') == std::string::npos) run.user = ".\\" + run.user;
        return registerInstanceService(run.installation, run.instance, run.partition, run.user, run.password,
                                       run.description, error);
    }
    if (run.keyWord == "UNREGISTER")
        return unregisterInstanceService(run.installation, run.instance, run.partition, run.fileDeletion,
                                         error);
    return 0;
}

}  // namespace

int tvxRegistrationMain(int argc, char** argv) {
    if (hostTraceMask() != 0) {
        traceBuildStamp();
        engineRegisterTraceCallback();
    }
    uint32_t result = 0;
    TvxFunctionTrace trace(tvxRegProbe(kTvxRegMain), result);
    TvxError error;
    bool quiet = false, help = false;
    {
        Run run;
        try {
            result = dispatch(argc, argv, run, error);
        } catch (...) {
            result = 1;
            TvxErrorSetTvxError(103, tvxRegProbe(kTvxRegMain), 7, &error.ivErrorInfo);
            TvxErrorAddTraceString("exception has been caught", &error.ivErrorInfo);
            TvxErrorTrace(&error.ivErrorInfo, true);
        }
        quiet = run.quiet;
        help = run.help;
    }
    if (!quiet) printOutcome(error);
    if (help) printUsage(argc > 0 ? argv[0] : "tvxreg");
    error.reset();
    return static_cast<int>(result);
}
