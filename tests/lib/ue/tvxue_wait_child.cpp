// The other process of the tests of a search's waits: holds what keeps a
// search of the instance waiting until its standard input ends.
//   tvxue_wait_child latch <instance> <database> <index>
//       the latch of the index's slot in the lock table of the service TEXT
//   tvxue_wait_child namespace
//       the lock of the instance's named objects (XDQINSTANCE)
// It prints "held" once it holds it, "failed <step>" otherwise.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "host/host_kobj.h"
#include "tvxlm.h"
#include "tvxlm_table.h"
#include "tvxlmsvc.h"
#include "win/win_namespace.h"

namespace {

int failed(const char* step) {
    printf("failed %s\n", step);
    return 1;
}

void holdUntilInputEnds() {
    printf("held\n");
    fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
}

int holdLatch(const char* instance, const char* database, const char* index) {
    void* handle = nullptr;
    TVXLM_LOCK_ERROR e{0, 0};
    if (TvxGetLockingService(instance, "TEXT", &handle, &e) != TVXLM_RC_OK) return failed("attach");
    TVXLM_LOCK_TABLE* table = static_cast<TvxLockingService*>(handle)->getLockTable();
    TVXLM_LT_DATABASE* db = nullptr;
    TVXLM_LT_INDEX* slot = nullptr;
    if (table == nullptr || TvxlmFindOrAddDatabase(table, database, &db, &e) != TVXLM_RC_OK ||
        TvxlmFindOrAddIndex(table, db, index, &slot, &e) != TVXLM_RC_OK)
        return failed("slot");
    volatile void* word = &slot->latch.latchWord;
    if (hostLatchExchange(word) != 0) return failed("latch");
    holdUntilInputEnds();
    hostLatchRelease(word);
    TvxDiscardLockingService(&handle, &e);
    return 0;
}

int holdNamespace() {
    // Read access is all a flock needs, and all a lock file that a root
    // process made under its umask may give.
    const int fd = open((tvxwin::namespaceDirectory() + "/.lock").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) return failed("lock");
    holdUntilInputEnds();
    close(fd);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    alarm(120);
    if (argc == 5 && strcmp(argv[1], "latch") == 0) return holdLatch(argv[2], argv[3], argv[4]);
    if (argc == 2 && strcmp(argv[1], "namespace") == 0) return holdNamespace();
    return 2;
}
