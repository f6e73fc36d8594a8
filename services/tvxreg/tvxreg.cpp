// tvxreg: the service registration program (tvxreg.h).
#include "tvxreg.h"

int main(int argc, char** argv) { return tvxRegistrationMain(argc, argv); }
