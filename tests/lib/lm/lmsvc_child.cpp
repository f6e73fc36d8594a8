// The other processes of the lock service tests. Each role prints its
// findings as lines on standard output and takes orders from standard input.
#include <string.h>
#include <unistd.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tvxlm.h"
#include "tvxlm_table.h"
#include "tvxlmsvc.h"
#include "tvxshmhl.h"
#include "tvxsync.h"

namespace {

void say(const std::string& text) { std::cout << text << std::endl; }

std::string outcome(TVXLM_RETURN rc, const TVXLM_LOCK_ERROR& error) {
    return std::to_string(rc) + " " + std::to_string(error.reasonCode) + " " +
           std::to_string(error.systemCode);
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

TVXLM_LOCK_TYPE modeOf(const std::string& word) {
    if (word == "S") return TVXLM_LOCK_S;
    if (word == "U") return TVXLM_LOCK_U;
    if (word == "R") return TVXLM_LOCK_R;
    if (word == "B") return TVXLM_LOCK_B;
    return TVXLM_LOCK_X;
}

// A client of the lock service "TEXT" of the instance. Orders, one a line,
// each answered by "<result> <reason> <detail>" and, where a lock was
// taken, the number under which its id is kept:
//   start <file> | get | discard | check | stop <force> | flag <force>
//   lock <S|U> <database> <index> | dblock <R|B> <database>
//   upgrade <k> | release <k> | pid
//   latch <database> <index>: takes that index's latch, answers "latched"
//     and keeps it until the process ends.
int client(const char* instance) {
    void* handle = nullptr;
    std::vector<TVXLM_LOCK_ID> ids;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string order;
        in >> order;
        TVXLM_LOCK_ERROR error{0, 0};
        if (order == "start") {
            std::string file;
            in >> file;
            const TVXLM_RETURN rc = TvxStartLockingService(instance, "TEXT", file.c_str(), &handle, &error);
            TVXLM_LOCK_ERROR ignored{0, 0};
            TvxDiscardLockingService(&handle, &ignored);
            say(outcome(rc, error));
        } else if (order == "get") {
            say(outcome(TvxGetLockingService(instance, "TEXT", &handle, &error), error));
        } else if (order == "discard") {
            say(outcome(TvxDiscardLockingService(&handle, &error), error));
        } else if (order == "check") {
            say(outcome(TvxCheckForLockingService(instance, "TEXT", &error), error));
        } else if (order == "stop" || order == "flag") {
            int force = 0;
            in >> force;
            const TVXLM_STOP_FORCE f{static_cast<uint8_t>(force)};
            const TVXLM_RETURN rc = order == "stop" ? TvxStopLockingService(f, &handle, &error)
                                                    : TvxFlagForceLockingService(f, &handle, &error);
            say(outcome(rc, error));
        } else if (order == "lock" || order == "dblock") {
            std::string mode, database, index;
            in >> mode >> database >> index;
            TVXLM_LOCK_ID id{};
            const TVXLM_RETURN rc =
                order == "lock"
                    ? TvxGetIndexLockFastSwitch(handle, database.c_str(), index.c_str(), modeOf(mode), false,
                                                nullptr, &id, &error)
                    : TvxGetDatabaseLock(handle, database.c_str(), modeOf(mode), nullptr, &id, &error);
            ids.push_back(id);
            say(outcome(rc, error) + " " + std::to_string(ids.size() - 1));
        } else if (order == "upgrade" || order == "release") {
            size_t k = 0;
            in >> k;
            if (k >= ids.size()) return 2;
            TVXLM_LOCK_ID id{};
            const TVXLM_RETURN rc =
                order == "upgrade" ? TvxUpgradeIndexLock(handle, &ids[k], TVXLM_LOCK_X, nullptr, &id, &error)
                                   : TvxReleaseLock(handle, &ids[k], &error);
            if (order == "upgrade") ids.push_back(id);
            say(outcome(rc, error) + " " + std::to_string(ids.size() - 1));
        } else if (order == "pid") {
            say(std::to_string(getpid()));
        } else if (order == "latch") {
            std::string database, index;
            in >> database >> index;
            TVXLM_LOCK_TABLE* table =
                handle != nullptr ? static_cast<TvxLockingService*>(handle)->getLockTable() : nullptr;
            TVXLM_LT_DATABASE* db = nullptr;
            TVXLM_LT_INDEX* ix = nullptr;
            if (table == nullptr || TvxlmFindOrAddDatabase(table, database.c_str(), &db, &error) != 0 ||
                TvxlmFindOrAddIndex(table, db, index.c_str(), &ix, &error) != 0)
                return 1;
            TvxLatch latch(&ix->latch);
            latch.requestExclusive();
            say("latched");
            std::getline(std::cin, line);  // until killed
            return 0;
        } else {
            return 2;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string role = argv[1];
    if (role == "hold-memory" && argc == 6) return holdMemory(argv[2], argv[3], atoi(argv[4]), argv[5]);
    if (role == "hold-mutex" && argc == 4) return holdMutex(argv[2], argv[3]);
    if (role == "holder" && argc == 3) return runHolder(argv[2]);
    if (role == "client" && argc == 3) return client(argv[2]);
    return 2;
}
