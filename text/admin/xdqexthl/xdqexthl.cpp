// xdqexthl N: re-creates the product's SQL functions with the highlight
// sizes N and 2N kilobytes.
#include "xdqexthl.h"
#include "tvxworker.h"

namespace {

const bool handlersInstalled = (installWorkerSignalHandlers(), true);

}  // namespace

int main(int argc, char* argv[]) { return runFunctionReinstaller(argc, argv); }
