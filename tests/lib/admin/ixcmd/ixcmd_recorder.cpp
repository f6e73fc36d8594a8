// The recording program of the index command tests, installed under the
// names of the workers and of the scheduler control program. In the folder
// that TVX_CMDTEST_DIR names it appends "<program> <N>" to "calls" (N its
// partition), keeps its parameter file as "<program>.<N>.par" and ends as
// "<program>.<N>.do" says: a product error code (with the insert "<program>
// N"), or nothing for success. With TVX_CRTTEST_SOCKET (the database's
// socket folder) it also writes to "<program>.<N>.seen" what another
// session sees while it runs: as tvxprcrx the INDEXNAME of the catalog row
// of its "-x" identifier, as tvxcsdem the command lock rows ("<scope>
// <identifier>").
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/read_file.h"
#include "tvxdist.h"

extern char** environ;

namespace {

constexpr uint64_t kRecorder = 0x1B0009FD;

using tvxtest::readFile;

// The rows of `query` as psql prints them unaligned, into `file`.
void see(const std::string& socket, const std::string& query, const std::string& file) {
    std::vector<std::string> args = {"/usr/lib/postgresql/15/bin/psql",
                                     "-X",
                                     "-q",
                                     "-tA",
                                     "-F",
                                     " ",
                                     "-h",
                                     socket,
                                     "-p",
                                     "5432",
                                     "-d",
                                     "tvxdb",
                                     "-c",
                                     query};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

bool plainIdentifier(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    TvxError error;
    TvxArguments args(argc, argv, error);
    const char* dir = std::getenv("TVX_CMDTEST_DIR");
    if (argc != 7 || dir == nullptr) return 1;
    std::string program = argv[0];
    program = program.substr(program.rfind('/') + 1);
    const std::string base = std::string(dir) + "/" + program + "." + argv[2];
    std::ofstream(std::string(dir) + "/calls", std::ios::app) << program << " " << argv[2] << "\n";
    std::ofstream(base + ".par", std::ios::binary) << readFile(argv[4]);
    if (const char* socket = std::getenv("TVX_CRTTEST_SOCKET")) {
        std::string identifier;
        TvxError missing;
        args.getParameter("-x", identifier, missing);
        if (program == "tvxprcrx" && plainIdentifier(identifier))
            see(socket,
                "SELECT indexname FROM xdqext.ttextindexes WHERE indexidentifier = '" + identifier + "'",
                base + ".seen");
        else if (program == "tvxcsdem")
            see(socket, "SELECT lockscope, indexidentifier FROM xdqext.tcommandlocks ORDER BY 1, 2",
                base + ".seen");
    }
    const int code = std::atoi(readFile(base + ".do").c_str());
    if (code != 0) {
        error.setTvxError(code, kRecorder, 4);
        error.addMsgParameter(program + " " + argv[2]);
    }
    return static_cast<int>(args.setErrorInformation(error));
}
