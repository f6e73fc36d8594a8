// The collector's start-up work, its early end and its temporary files.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "supcollect.h"
#include "supnames.h"

namespace {

// Indexed by TemporaryFile, so the names must stay in the order of that enumeration.
const char* const kTemporaryNames[SupportCollector::TEMPORARY_FILES] = {"ver", "chkdsk", "dblevel",
                                                                        "textversion", "alllocks"};

const char kUsage[] =
    "usage:   xdqextsupport [-l] output-file database [ table [ column ]]\n\n"
    "                        -l  get long list of files of\n"
    "                            Velmora installation\n\n"
    "example: xdqextsupport kqvsupp.out sample xdqext.texttab comment\n";

}  // namespace

SupportCollector::TemporaryDirectory::TemporaryDirectory() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X in place, which is why the
    // pattern is a modifiable string.
    std::string pattern =
        std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/xdqextsupport.XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) ivPath = pattern;
}

SupportCollector::TemporaryDirectory::~TemporaryDirectory() {
    if (ivPath.empty()) return;
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(ivPath, ignored);
}

// An early end throws out of this constructor, so the collector's own destructor does not run.
// Members already built are still destroyed, and that removes the temporary directory. The flags
// start out false.
SupportCollector::SupportCollector(int argc, char** argv, SupportCommandRunner& runner)
    : ivTemporaryPresent{}, ivRunner(runner), ivLongListing(false) {
    say("\nCollecting information ...\n");

    struct StartUp {
        TemporaryFile file;
        std::string program;
        std::vector<std::string> arguments;
    };
    // These commands run before the arguments are looked at, so a call that ends with the usage
    // text has run them too.
    const StartUp startUp[] = {
        {VER, supportSystemProgram("uname"), {"-a"}},
        {CHKDSK, supportSystemProgram("df"), {"-P", "-k"}},
        {DBLEVEL, supportInstalledProgram("xdqlevel"), {}},
        {TEXTVERSION, supportInstalledProgram("xdqtext"), {"level"}},
    };
    for (const StartUp& command : startUp) {
        ivRunner.run(command.program, command.arguments, temporaryPath(kTemporaryNames[command.file]));
        // Set whatever the command's outcome: the flag means that it ran, not that its file has
        // content.
        ivTemporaryPresent[command.file] = true;
    }

    // The offset that "-l" adds to the positions. For "-l out sample" argc is 4 and l is 1: the
    // minimum 3 + 1 is met, the report is argv[2] and the database argv[3].
    const int l = argc >= 2 && std::strcmp(argv[1], "-l") == 0 ? 1 : 0;
    if (argc < 3 + l || argc > 5 + l) endEarly(kUsage);
    ivLongListing = l == 1;
    ivReportFileName = argv[1 + l];
    ivDatabaseName = argv[2 + l];
    if (argc >= 4 + l) ivTableName = argv[3 + l];
    if (argc == 5 + l) ivColumnName = argv[4 + l];

    // Another name cannot be a database of the instance: its connection
    // fails in the first step.
    if (supportIsDatabaseAlias(ivDatabaseName)) {
        ivRunner.run(supportInstalledProgram("xdqtext"),
                     {"control", "list", "all", "locks", "for", "database", ivDatabaseName},
                     temporaryPath(kTemporaryNames[ALLLOCKS]));
        ivTemporaryPresent[ALLLOCKS] = true;
    }

    // Created last, so a usage error leaves no report file behind.
    ivReportFile = std::make_unique<SupportReportFile>(ivReportFileName);
    if (ivReportFile->creation() == SupportReportFile::EXISTED)
        endEarly("Error: Output file already exists.\n");
    if (ivReportFile->creation() == SupportReportFile::NOT_CREATED)
        endEarly("Error: Output file cannot be created.\n");
}

void SupportCollector::deleteTemporaryFiles() {
    for (int file = VER; file < TEMPORARY_FILES; ++file)
        if (ivTemporaryPresent[file]) ::unlink(temporaryPath(kTemporaryNames[file]).c_str());
}

// The text is flushed before the clean-up and the throw, so it is out whatever the handler does.
void SupportCollector::endEarly(const std::string& consoleText) {
    std::fputs(consoleText.c_str(), stdout);
    std::fflush(stdout);
    deleteTemporaryFiles();
    throw EarlyEnd{};
}

void SupportCollector::say(const char* consoleLine) {
    std::fputs(consoleLine, stdout);
    std::fflush(stdout);
}

std::string SupportCollector::temporaryPath(const char* name) const {
    // Without a directory the result is empty, not "/ver", which would name a file in the root
    // directory.
    return ivTemporaryDirectory.path().empty() ? "" : ivTemporaryDirectory.path() + "/" + name;
}

void SupportCollector::copyTemporaryFile(TemporaryFile file, const char* consoleLine, const char* title) {
    say(consoleLine);
    ivReportFile->writeSectionHeader(title);
    const std::string path = temporaryPath(kTemporaryNames[file]);
    ivReportFile->appendFile(path);
    ::unlink(path.c_str());
    // Cleared so that a later deleteTemporaryFiles passes over this file.
    ivTemporaryPresent[file] = false;
}
