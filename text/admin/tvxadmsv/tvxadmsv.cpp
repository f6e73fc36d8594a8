// tvxadmsv: the administration server program.
#include "tvxadmsv.h"
#include "tvxworker.h"

namespace {

const bool handlersInstalled = (installWorkerSignalHandlers(), true);

}  // namespace

int main(int argc, char* argv[]) { return runAdministrationServer(argc, argv); }
