// The scheduler control program of the end-to-end DROP tests, installed as
// tvxcsdem where no scheduler runs: it accepts only the notice that takes
// an index off the schedule ("change", "-uf" "NONE", no "-cmd") and refuses
// anything else with product error 227 (reason 1, the insert "-f -uf"
// values), so a notice that still schedules the index fails the drop.
#include <string>

#include "tvxdist.h"

namespace {

constexpr uint64_t kUnscheduler = 0x1B0009FE;

}  // namespace

int main(int argc, char* argv[]) {
    TvxError error;
    TvxArguments args(argc, argv, error);
    std::string function, frequency, command;
    TvxError missing;
    args.getParameter("-f", function, missing);
    args.getParameter("-uf", frequency, missing);
    const bool withCommand = args.getParameter("-cmd", command, missing) == 0;
    if (error.status() == TVX_ERROR_NONE && (function != "change" || frequency != "NONE" || withCommand)) {
        error.setTvxError(227, kUnscheduler, 1);
        error.addMsgParameter(function + " " + frequency + (withCommand ? " -cmd" : ""));
    }
    return static_cast<int>(args.setErrorInformation(error));
}
