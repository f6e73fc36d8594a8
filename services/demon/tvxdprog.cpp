// The programs started for the scheduler: found in the installation's bin/
// or by an absolute path that exists, never through PATH or the current
// directory, and started without waiting and without a shell.
#include <string>

#include "host/host_file.h"
#include "host/host_paths.h"
#include "host/host_process.h"
#include "tvxdfail.h"
#include "tvxdsvc.h"
#include "tvxutil.h"

using namespace tvxdemon;

namespace {

constexpr const char* kFrontEnd = "xdqtext";
constexpr const char* kScheduledCommand = "update index ";
constexpr uint32_t kPathBuffer = 1024;

// The program's absolute path; false when it is not found or the name is a
// relative path.
bool findProgram(const std::string& name, std::string& path) {
    if (name.empty()) return false;
    if (TvxUtilities::isAbsolutePath(name)) {
        path = name;
    } else {
        if (name.find('/') != std::string::npos) return false;
        char install[kPathBuffer];
        if (hostInstallPath(-1, install, sizeof install) != 0 || install[0] == '\0') return false;
        path = std::string(install) + "/bin/" + name;
    }
    return hostPathExists(path.c_str()) == 1;
}

// Starts the program with the arguments as the form gives them; the process
// object is released at once and the process runs on by itself.
unsigned launch(const std::string& path, const void* arguments, uint64_t form, uint64_t probe,
                TvxError& error) {
    const HostProcessParam param{HOST_INTERFACE_VERSION, reinterpret_cast<uint64_t>(path.c_str()),
                                 reinterpret_cast<uint64_t>(arguments), form, HOST_PROCESS_NOWAIT};
    HostProcess process;
    uint32_t processId = 0;
    HostProcessStatus status{};
    if (process.create(&param, &processId, &status) != 0)
        return failed(error, 190, probe, 3, Written::Traced, {path.c_str()});
    process.close();
    return 0;
}

}  // namespace

unsigned startProgram(const std::string& programName, const std::string& arguments, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kStartProgram, rc);
    try {
        std::string path;
        if (!findProgram(programName, path))
            return rc = failed(error, 189, kStartProgram, 1, Written::Traced, {programName.c_str()});
        return rc = launch(path, arguments.c_str(), HOST_PROCESS_ARGS_BY_MODE, kStartProgram, error);
    } catch (...) {
        return rc = failed(error, 103, kStartProgram, 5, Written::Logged);
    }
}

void startScheduledCommand(const char* commandLine) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kStartScheduledCommand, rc);
    if (commandLine == nullptr) return;
    try {
        const std::string line(commandLine);
        const size_t begin = line.find_first_not_of(' ');
        if (begin == std::string::npos) return;
        const size_t end = line.find(' ', begin);
        const std::string program = line.substr(begin, end == std::string::npos ? end : end - begin);
        const std::string arguments = end == std::string::npos ? std::string() : line.substr(end + 1);

        // The channel takes command lines from any program that reaches it:
        // only the index update through the front end is run.
        TvxError scratch;
        const size_t words = arguments.find_first_not_of(' ');
        const std::string prefix = kScheduledCommand;
        std::string path;
        if (program != kFrontEnd || words == std::string::npos ||
            arguments.compare(words, prefix.size(), prefix) != 0 || !findProgram(program, path)) {
            rc = failed(scratch, 189, kStartScheduledCommand, 1, Written::Traced, {program.c_str()});
            return;
        }
        // One argument, unchanged: the front end hands it to the command
        // language byte for byte.
        const char* const argv[] = {arguments.c_str(), nullptr};
        rc = launch(path, argv, HOST_PROCESS_ARGS_VECTOR, kStartScheduledCommand, scratch);
    } catch (...) {
        TvxError scratch;
        rc = failed(scratch, 103, kStartScheduledCommand, 5, Written::Logged);
    }
}
