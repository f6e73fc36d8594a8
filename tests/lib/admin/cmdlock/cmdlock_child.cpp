// The other process of the race test: locks one index on its own
// connection to the kit's database when told.
//   cmdlock_child <database alias> <index identifier>
// Prints "ready" once connected; on the line "go" locks and prints the
// result and the current error's reason ("0 1" when granted); at the end
// of its input unlocks and ends with 0 (2 when it could not start).
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "tvxcli.h"
#include "tvxcmdlk.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    alarm(60);  // a table lock that a fault left held ends the child, not the test run
    TvxError error;
    TvxCLIConnection connection(argv[1], "", "", error);
    TvxCommandLock lock(argv[2], 9, 0, error);
    if (error.status() != TVX_ERROR_NONE) return 2;
    std::cout << "ready" << std::endl;
    std::string line;
    if (!std::getline(std::cin, line) || line != "go") return 2;
    const uint32_t result = lock.lock(connection, error);
    std::cout << result << " " << error.currentEntry().errorCode << std::endl;
    while (std::getline(std::cin, line)) {
    }
    TvxError clean;
    return lock.unlock(connection, clean) == 0 ? 0 : 3;
}
