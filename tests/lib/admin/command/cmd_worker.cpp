// The partition program of the command tests, run under its own name and
// as the scheduler control program. In the folder that TVX_CMDTEST_DIR
// names it keeps a copy of its parameter file as "<N>.par" and does what
// "<N>.do" says (N its partition): "warning" (a warning), "error" (227
// with the insert "partition N"), "empty" (leaves its error file empty);
// anything else, or no file, ends without an error.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/read_file.h"
#include "tvxdist.h"

namespace {

constexpr uint64_t kWorker = 0x1B0009FE;

using tvxtest::readFile;

}  // namespace

int main(int argc, char* argv[]) {
    TvxError error;
    TvxArguments args(argc, argv, error);
    const char* dir = std::getenv("TVX_CMDTEST_DIR");
    if (argc != 7 || dir == nullptr) return 1;
    const std::string base = std::string(dir) + "/" + argv[2];
    std::ofstream(base + ".par", std::ios::binary) << readFile(argv[4]);
    std::string action = readFile(base + ".do");
    while (!action.empty() && (action.back() == '\n' || action.back() == '\r')) action.pop_back();
    if (action == "empty") return ::truncate(argv[6], 0) == 0 ? 0 : 1;
    if (action == "warning") TvxErrorSetTvxWarning(250, kWorker, 2, &error.ivErrorInfo);
    if (action == "error") {
        error.setTvxError(227, kWorker, 4);
        error.addMsgParameter(std::string("partition ") + argv[2]);
    }
    return static_cast<int>(args.setErrorInformation(error));
}
