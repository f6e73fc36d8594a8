// The recording stand-in of the control programs and of the cleanup worker,
// installed under their names (tvxprisc, tvxcsdem, tvxprddb) in the test
// installation's bin/. In the folder that TVX_DBCMD_TEST_DIR names it
// appends one line to "record": its name, its partition and its parameter
// file's lines between "STRING" and "END" joined by blanks, and reports what
// "<name>.<partition>.do" says: a product error code, set with reason 3 and
// the insert "partition N"; no file, a success.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/read_file.h"
#include "tvxdist.h"

namespace {

constexpr uint64_t kStandIn = 0x1B0009FD;

using tvxtest::readFile;

// The parameter lines, CR LF dropped, joined by blanks.
std::string parameters(const std::string& file) {
    std::istringstream in(readFile(file));
    std::string joined;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "STRING" || line == "END") continue;
        joined += (joined.empty() ? "" : " ") + line;
    }
    return joined;
}

}  // namespace

int main(int argc, char* argv[]) {
    TvxError error;
    TvxArguments args(argc, argv, error);
    const char* dir = std::getenv("TVX_DBCMD_TEST_DIR");
    if (argc != 7 || dir == nullptr) return 1;
    std::string name = argv[0];
    name = name.substr(name.rfind('/') + 1);
    std::ofstream(std::string(dir) + "/record", std::ios::binary | std::ios::app)
        << name << " " << argv[2] << " " << parameters(argv[4]) << "\n";
    const std::string action = readFile(std::string(dir) + "/" + name + "." + argv[2] + ".do");
    if (!action.empty()) {
        error.setTvxError(std::atoi(action.c_str()), kStandIn, 3);
        error.addMsgParameter(std::string("partition ") + argv[2]);
    }
    return static_cast<int>(args.setErrorInformation(error));
}
