// tvxprisc: start, stop or check of one partition's instance service, run
// by the partition distribution. It prints nothing.
#include "tvxprisc.h"

int main(int argc, char* argv[]) { return tvxpriscMain(argc, argv); }
