// The second process of the cache directory tests: attaches the directory
// of partition 0 of an instance, says "ready", and on "go" inserts the
// indexes DB.S.<prefix><i> (memory id "ID<prefix><i>") for i below the
// count and deletes them again, round after round; the last round deletes
// only the even ones. Then it says "done <failures>".
//   cache_child <instance> <prefix> <count> <rounds>
#include <stdio.h>
#include <stdlib.h>

#include <iostream>
#include <string>

#include "tvxcache.h"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const std::string prefix = argv[2];
    const int count = atoi(argv[3]);
    const int rounds = atoi(argv[4]);
    TvxError error;
    TvxGlobalSharedMemory directory(argv[1], 0, error);
    if (error.status() != TVX_ERROR_NONE) {
        printf("error %d\n", error.currentEntry().errorCode);
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    std::string line;
    if (!std::getline(std::cin, line) || line != "go") return 1;
    int failures = 0;
    for (int round = 1; round <= rounds; ++round) {
        for (int i = 0; i < count; ++i) {
            const std::string index = prefix + std::to_string(i);
            failures += directory.insertEntry("DB", "S", index.c_str(), ("ID" + index).c_str(), error) != 0;
        }
        for (int i = 0; i < count; i += round < rounds ? 1 : 2)
            failures += directory.deleteEntry("DB", "S", (prefix + std::to_string(i)).c_str(), error) != 0;
    }
    printf("done %d\n", failures);
    fflush(stdout);
    return 0;
}
