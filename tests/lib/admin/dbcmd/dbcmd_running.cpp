// A control program's stand-in that finds its service running: it reads its
// parameter file and reports success in its error file, whatever it is
// asked. Installed as tvxprisc and tvxcsdem where a server runs it.
#include "tvxdist.h"

int main(int argc, char* argv[]) {
    TvxError error;
    TvxArguments arguments(argc, argv, error);
    return static_cast<int>(arguments.setErrorInformation(error));
}
