// The other processes of the lock manager tests. Each role prints its
// findings as lines on standard output and takes orders from standard input.
#include <string.h>

#include <iostream>
#include <string>

#include "tvxshmhl.h"
#include "tvxsync.h"

namespace {

void say(const std::string& text) { std::cout << text << std::endl; }

std::string waitLine() {
    std::string l;
    std::getline(std::cin, l);
    return l;
}

// Creates a memory holding text, asks the holder to keep it `count` times
// and ends.
int holdMemory(const char* instance, const char* name, int count, const char* text) {
    TvxSharedMemory memory(name, TVX_SHM_PLAIN);
    memory.create(4096);
    if (memory.ivErrorState != 0) {
        say("create " + std::to_string(memory.ivErrorState));
        return 1;
    }
    strcpy(static_cast<char*>(memory.ivStartAddress), text);
    TvxShmHoldRequester requester(instance);
    std::string answers = "held";
    for (int i = 0; i < count; ++i) answers += " " + std::to_string(requester.requestMemHold(name, false));
    say(answers);
    return 0;
}

int holdMutex(const char* instance, const char* name) {
    TvxSemaphoreMutex mutex(name);
    mutex.create();
    if (mutex.ivErrorState != 0) {
        say("create " + std::to_string(mutex.ivErrorState));
        return 1;
    }
    TvxShmHoldRequester requester(instance);
    say("held " + std::to_string(requester.requestSemHold(name)));
    return 0;
}

// Runs the holder of the instance on this process's main thread until it
// is stopped (or the process is killed).
int runHolder(const char* instance) {
    runTvxShmHolder(const_cast<char*>(instance));
    say("holder ended");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string role = argv[1];
    if (role == "hold-memory" && argc == 6) return holdMemory(argv[2], argv[3], atoi(argv[4]), argv[5]);
    if (role == "hold-mutex" && argc == 4) return holdMutex(argv[2], argv[3]);
    if (role == "holder" && argc == 3) return runHolder(argv[2]);
    (void)waitLine;
    return 2;
}
