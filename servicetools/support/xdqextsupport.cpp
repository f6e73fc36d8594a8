// xdqextsupport [-l] output-file database [ table [ column ]]: collects the
// diagnostic report of the instance, a database and its text indexes.
#include "supmain.h"

int main(int argc, char** argv) {
    try {
        SupportCommandRunner runner;
        return supportMain(argc, argv, runner);
    } catch (...) {
        return 1;
    }
}
