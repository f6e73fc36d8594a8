// The recording program of the DROP and DEACTIVATE tests, installed under
// the names of the workers and of the scheduler control program. In the
// folder that TVX_CMDTEST_DIR names it appends "<program> <N>" to "calls"
// (N its partition), keeps its parameter file as "<program>.<N>.par" and
// ends as "<program>.<N>.do" says: a product error code (with the insert
// "<program> N"), or nothing for success.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tvxdist.h"

namespace {

constexpr uint64_t kRecorder = 0x1B0009FD;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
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
    const int code = std::atoi(readFile(base + ".do").c_str());
    if (code != 0) {
        error.setTvxError(code, kRecorder, 4);
        error.addMsgParameter(program + " " + argv[2]);
    }
    return static_cast<int>(args.setErrorInformation(error));
}
