// The other process of the scheduler latch tests, for a named mutex:
//   hold NAME   takes it (opening it, else creating it), prints "held", and
//               ends when its input ends, which frees it
//   probe NAME  prints "locked" when another process holds it, else "free"
//               (also when no such mutex exists); it never waits
#include <iostream>
#include <string>

#include "tvxsync.h"

int main(int argc, char* argv[]) {
    if (argc != 3) return 2;
    const std::string mode = argv[1];
    TvxSemaphoreMutex latch(argv[2]);
    latch.open();
    if (mode == "probe") {
        std::cout << (latch.ivErrorState == 0 && latch.isLocked() ? "locked" : "free") << std::endl;
        return 0;
    }
    if (latch.ivErrorState != 0) latch.create();
    latch.request(0);
    std::cout << (latch.ivErrorState == 0 ? "held" : "failed") << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
