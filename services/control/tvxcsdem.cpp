// tvxcsdem: the scheduler control program of an instance, run by the
// partition distribution on the scheduler partition.
#include "tvxcsdem.h"

int main(int argc, char* argv[]) { return tvxcsdemMain(argc, argv); }
