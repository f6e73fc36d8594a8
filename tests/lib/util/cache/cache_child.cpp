// The second process of the cache tests, in one of two roles.
//
// Directory: attaches the directory of partition 0 of an instance, says
// "ready", and on "go" inserts the indexes DB.S.<prefix><i> (memory id
// "ID<prefix><i>") for i below the count and deletes them again, round
// after round; the last round deletes only the even ones. Then it says
// "done <failures>".
//   cache_child <instance> <prefix> <count> <rounds>
//
// Reader: attaches an index cache segment by its id string, says "ready",
// and on "go" reads the row of one document until it has read it whole the
// given number of times. A row is (key, text) where the text is one letter
// repeated and the key that letter's number ('A' 1, 'B' 2, ...); a row that
// breaks this is mixed. Then it says "done <mixed> <refused>", refused
// counting the reads that met the writer at the entry.
//   cache_child rows <id string> <document> <reads>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <iostream>
#include <string>

#include "tvxcache.h"

namespace {

bool waitForGo() {
    printf("ready\n");
    fflush(stdout);
    std::string line;
    return std::getline(std::cin, line) && line == "go";
}

int readRows(const char* idString, uint32_t document, long reads) {
    TvxError error;
    TvxIndexSharedMemory cache(idString, error);
    if (error.status() != TVX_ERROR_NONE) {
        printf("error %d\n", error.currentEntry().errorCode);
        return 1;
    }
    if (!waitForGo()) return 1;
    long mixed = 0, refused = 0;
    for (long done = 0; done < reads;) {
        const unsigned char* data = nullptr;
        int length = 0;
        if (cache.getNextResultData(document, &data, &length, error) != 0) {
            ++refused;
            continue;
        }
        int32_t key = 0;
        if (length == 4) memcpy(&key, data, 4);
        if (cache.getNextResultData(document, &data, &length, error) != 0 || length <= 0) {
            ++mixed;
            continue;
        }
        const std::string text(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        if (text.find_first_not_of(text[0]) != std::string::npos || key != text[0] - 'A' + 1) ++mixed;
        cache.getNextResultData(document, &data, &length, error);  // the end of the row
        if (length != -1 || data != nullptr) ++mixed;
        ++done;
    }
    printf("done %ld %ld\n", mixed, refused);
    fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && strcmp(argv[1], "rows") == 0)
        return readRows(argv[2], static_cast<uint32_t>(atoi(argv[3])), atol(argv[4]));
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
    if (!waitForGo()) return 1;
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
