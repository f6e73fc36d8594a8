// The recording program of the UPDATE INDEX tests, installed as the update
// worker. In the folder that TVX_CMDTEST_DIR names it appends
// "<program> <N> <run>" to "calls" (N its partition, run "check" with "-cs",
// else "update"), keeps its parameter file as "<program>.<N>.<run>.par" and
// ends as "<program>.<N>.<run>.do" says: "<exit code> <code> <reason>", a
// warning with the code for exit code 4, else an error; nothing for
// success.
#include <cstdlib>
#include <fstream>
#include <string>

#include "tvxdist.h"

constexpr uint64_t kRecorder = 0x1B0009FC;

int main(int argc, char* argv[]) {
    TvxError error;
    TvxArguments args(argc, argv, error);
    const char* dir = std::getenv("TVX_CMDTEST_DIR");
    if (argc != 7 || dir == nullptr || error.status() != TVX_ERROR_NONE) return 1;
    std::string program = argv[0];
    program = program.substr(program.rfind('/') + 1);
    std::string flag;
    TvxError absent;
    const std::string run = args.getParameter("-cs", flag, absent) == 0 ? "check" : "update";
    const std::string base = std::string(dir) + "/" + program + "." + argv[2] + "." + run;
    std::ofstream(std::string(dir) + "/calls", std::ios::app)
        << program << " " << argv[2] << " " << run << "\n";
    std::ofstream(base + ".par", std::ios::binary) << std::ifstream(argv[4], std::ios::binary).rdbuf();
    int exitCode = 0, code = 0, reason = 0;
    std::ifstream(base + ".do") >> exitCode >> code >> reason;
    if (exitCode == 0) return static_cast<int>(args.setErrorInformation(error));
    if (exitCode == 4)
        TvxErrorSetTvxWarning(code, kRecorder, reason, &error.ivErrorInfo);
    else
        error.setTvxError(code, kRecorder, reason);
    error.addMsgParameter(program + " " + argv[2]);
    args.setErrorInformation(error);
    return exitCode;
}
