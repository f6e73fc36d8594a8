// The generation words of index directories (hvkgen.h).
#include "hvkgen.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "hvkidesc.h"
#include "hvkpath.h"

namespace {

constexpr size_t kSlots = size_t(1) << 16;
constexpr size_t kBytes = kSlots * sizeof(uint64_t);
// A change begins with one announcement and a writer, and ends with one
// more announcement and the writer gone.
constexpr uint64_t kAnnounce = HVK_GEN_WRITERS + 1;
// Starts of the making of the machine's table, each after its name was
// removed or made anew between its open and its lock.
constexpr int kStarts = 64;

char g_name[64] = "/tvx.hvkgen";
std::atomic<void (*)()> g_openedHook{nullptr};

}  // namespace

struct HvkGenTable {
    std::atomic<uint64_t>* words = nullptr;
    int fd = -1;                     /* the machine's table: the descriptor its shared lock is held on */
    pid_t holder = 0;                /* the process that took that lock */
    std::atomic<int32_t> changes{0}; /* this process's changes in flight in the words */
    HvkGenTable* retired = nullptr;  /* the next table given up */
    bool writable = false;
    bool open = false; /* private words: no owner to compare */
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
};

namespace {

using Table = HvkGenTable;

std::atomic<bool> g_private{false};
std::atomic<Table*> g_table{nullptr};
// Tables given up stay allocated: a change or a reader may still hold one.
std::atomic<Table*> g_retired{nullptr};

void retire(Table* t) {
    Table* head = g_retired.load();
    do t->retired = head;
    while (!g_retired.compare_exchange_weak(head, t));
}

// Every word of a table given up reads, from now on, as moved to whoever
// in this process still holds one: all writers' bits set, which no trusted
// reading shows. The words are filled first and moved into place whole, so
// no reader reads a word of neither; false where they could not be.
bool moveAllWords(Table* t) {
    void* fill = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (fill == MAP_FAILED) return false;
    memset(fill, 0xff, kBytes);
    if (mremap(fill, kBytes, kBytes, MREMAP_MAYMOVE | MREMAP_FIXED, t->words) != MAP_FAILED) return true;
    munmap(fill, kBytes);
    return false;
}

int lockWaiting(int fd, int how) {
    int rc;
    while ((rc = flock(fd, how)) != 0 && errno == EINTR) {
    }
    return rc;
}

// Whether the table's name names the file fd holds.
bool named(int fd) {
    const int now = shm_open(g_name, O_RDONLY | O_CLOEXEC, 0);
    if (now < 0) return false;
    struct stat held, there;
    const bool same = fstat(fd, &held) == 0 && fstat(now, &there) == 0 && held.st_dev == there.st_dev &&
                      held.st_ino == there.st_ino;
    close(now);
    return same;
}

void forgetInChild();

// The making of the machine's table from the descriptor fd of its name:
// the table, or null with again set where the name named another file
// once locked (fd is the caller's to close then).
Table* settle(int fd, bool writable, bool made, bool* again) {
    *again = false;
    // Alone under the exclusive lock, no process holds the table: it is new,
    // or ended processes left it, and it is taken over fresh.
    const bool alone = flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!alone && lockWaiting(fd, LOCK_SH) != 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0) return nullptr;
    if (!named(fd)) {
        *again = true;
        return nullptr;
    }
    // Its maker may not have sized it yet: a size set twice is the same.
    if (static_cast<size_t>(st.st_size) < kBytes && (!writable || ftruncate(fd, kBytes) != 0)) return nullptr;
    void* at = mmap(nullptr, kBytes, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    if (at == MAP_FAILED) return nullptr;
    if (alone) {
        // A hole reads as zeros in every mapping of the file, where a
        // shrink would fault any mapping still made of it.
        if (writable && fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, kBytes) != 0)
            for (size_t i = 0; i < kSlots; ++i) static_cast<std::atomic<uint64_t>*>(at)[i].store(0);
        // Between the two locks another may take the table over or end
        // with it: the name is looked at again.
        if (lockWaiting(fd, LOCK_SH) != 0 || !named(fd)) {
            *again = true;
            munmap(at, kBytes);
            return nullptr;
        }
    }
    auto* t = new (std::nothrow) Table;
    if (t == nullptr) {
        munmap(at, kBytes);
        return nullptr;
    }
    t->words = static_cast<std::atomic<uint64_t>*>(at);
    t->fd = fd;
    t->holder = getpid();
    t->writable = writable;
    t->uid = st.st_uid;
    t->gid = st.st_gid;
    t->mode = made ? 0660 : st.st_mode;
    return t;
}

// The machine's table: made by the first writer, or reader of an index it
// owns, for its owner and group to read and write.
Table* machineTable(bool create) {
    // A forked child gives up the table it inherited with its parent's lock.
    static const bool forks = pthread_atfork(nullptr, nullptr, forgetInChild) == 0;
    if (!forks) return nullptr;
    for (int start = 0; start < kStarts; ++start) {
        bool made = false, writable = true;
        int fd = shm_open(g_name, O_RDWR | O_CLOEXEC, 0);
        if (fd < 0 && errno == EACCES) {
            writable = false;
            fd = shm_open(g_name, O_RDONLY | O_CLOEXEC, 0);
        }
        if (fd < 0 && errno == ENOENT && create) {
            writable = true;
            fd = shm_open(g_name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
            if (fd < 0 && errno == EEXIST) continue;
            made = fd >= 0;
            if (made) (void)fchmod(fd, 0660);
        }
        if (fd < 0) return nullptr;
        if (void (*hook)() = g_openedHook.load()) hook();
        bool again = false;
        if (Table* t = settle(fd, writable, made, &again)) return t;
        close(fd);
        if (!again) return nullptr;
    }
    return nullptr;
}

Table* privateTable() {
    void* at = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return nullptr;
    auto* t = new (std::nothrow) Table;
    if (t == nullptr) return nullptr;
    t->words = static_cast<std::atomic<uint64_t>*>(at);
    t->writable = t->open = true;
    return t;
}

// The table, had once for the process; a reader asks again at its next
// hold while none is there.
Table* table(bool create) {
    Table* t = g_table.load(std::memory_order_acquire);
    if (t != nullptr) return t;
    Table* had = g_private.load() ? privateTable() : machineTable(create);
    if (had == nullptr) return nullptr;
    if (g_table.compare_exchange_strong(t, had)) return had;
    munmap(had->words, kBytes);
    if (had->fd >= 0) close(had->fd);
    delete had;
    return t;
}

// The table a forked child inherited is its parent's, lock and all: its
// words are given up (the private words are the child's too).
void forgetInChild() {
    Table* t = g_table.load();
    if (t == nullptr || t->fd < 0) return;
    g_table.store(nullptr);
    moveAllWords(t);
    close(t->fd);
    retire(t);
}

// Where the process ends running code (its exit, the library's unload) it
// gives its table up, unless a change of it is in flight, which keeps the
// table held until the process is gone; the last holder removes the name.
void giveUpAtEnd() {
    Table* t = g_table.exchange(nullptr);
    if (t == nullptr) return;
    if (t->fd < 0 || t->holder != getpid() || t->changes.load() != 0 || !moveAllWords(t)) {
        Table* none = nullptr;
        if (!g_table.compare_exchange_strong(none, t)) retire(t);
        return;
    }
    if (flock(t->fd, LOCK_EX | LOCK_NB) == 0 && named(t->fd)) shm_unlink(g_name);
    close(t->fd);
    retire(t);
}

struct EndOfProcess {
    ~EndOfProcess() { giveUpAtEnd(); }
} g_endOfProcess;

std::atomic<uint64_t>* slot(Table* t, uint64_t dev, uint64_t ino) {
    uint64_t h = (dev * UINT64_C(0x9E3779B97F4A7C15)) ^ ino;
    h ^= h >> 29;
    h *= UINT64_C(0xBF58476D1CE4E5B9);
    return t->words + (h >> 48) % kSlots;
}

// Whoever may change what st describes (a directory) may also write the
// table: its owner is the table's, no one else may write it but its group,
// and that group is the table's.
bool writersCanAnnounce(const Table& t, const struct stat& st) {
    if (t.open) return true;
    if ((st.st_mode & S_IWOTH) != 0 || st.st_uid != t.uid || (t.mode & S_IWUSR) == 0) return false;
    return (st.st_mode & S_IWGRP) == 0 || (st.st_gid == t.gid && (t.mode & S_IWGRP) != 0);
}

// The word of the live directory dir/name for a writer, or null; the
// change is counted in flight in *held, the table of the word, which is
// the process's table when the count is made.
std::atomic<uint64_t>* writersWord(const char* dir, const char* name, Table** held) {
    char path[HVK_IDX_PATH];
    struct stat st;
    if (dir == nullptr || name == nullptr || hvk_PathJoin(path, sizeof path, dir, name) != 0 ||
        stat(path, &st) != 0)
        return nullptr;
    for (;;) {
        Table* t = table(true);
        if (t == nullptr || !t->writable) return nullptr;
        t->changes.fetch_add(1);
        if (g_table.load() == t) {
            *held = t;
            return slot(t, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
        }
        t->changes.fetch_sub(1);  // given up meanwhile: the next table is had
    }
}

}  // namespace

HvkIndexChange::HvkIndexChange(const char* dir, const char* name, const char* dir2, const char* name2) {
    m_words[0] = writersWord(dir, name, &m_tables[0]);
    m_words[1] = dir2 != nullptr ? writersWord(dir2, name2, &m_tables[1]) : nullptr;
    for (std::atomic<uint64_t>* w : m_words)
        if (w != nullptr) w->fetch_add(kAnnounce + 1);
}

HvkIndexChange::~HvkIndexChange() {
    for (int i = 0; i < 2; ++i) {
        if (m_words[i] == nullptr) continue;
        m_words[i]->fetch_add(kAnnounce - 1);
        m_tables[i]->changes.fetch_sub(1);
    }
}

const std::atomic<uint64_t>* hvk_GenWordOf(const char* dir, const char* name, uint64_t dev, uint64_t ino) {
    char path[HVK_IDX_PATH];
    struct stat index, in;
    if (hvk_PathJoin(path, sizeof path, dir, name) != 0 || stat(path, &index) != 0 || stat(dir, &in) != 0)
        return nullptr;
    // Another directory than the one the stamps saw: the caller's test of
    // them fails anyway.
    if (static_cast<uint64_t>(index.st_dev) != dev || static_cast<uint64_t>(index.st_ino) != ino)
        return nullptr;
    // A reader that owns the index and the directory it lies in makes the
    // table when none is there: one it makes is its index's writers' too,
    // whereas searches that wait for a writer's table would go without a
    // word wherever no writer outlives its update.
    const uid_t self = geteuid();
    Table* t = table(index.st_uid == self && in.st_uid == self);
    if (t == nullptr) return nullptr;
    if (!writersCanAnnounce(*t, index) || !writersCanAnnounce(*t, in)) return nullptr;
    return slot(t, dev, ino);
}

void hvk_GenUsePrivateWords() { g_private.store(true); }

void hvk_GenClearPrivateWords() {
    Table* t = g_private.load() ? table(false) : nullptr;
    if (t != nullptr)
        for (size_t i = 0; i < kSlots; ++i) t->words[i].store(0);
}

void hvk_GenPrivateOwner(bool anyone, uint32_t uid, uint32_t gid, uint32_t mode) {
    Table* t = g_private.load() ? table(false) : nullptr;
    if (t == nullptr) return;
    t->open = anyone;
    t->uid = uid;
    t->gid = gid;
    t->mode = mode;
}

void hvk_GenBeginOnly(const char* dir, const char* name) {
    Table* t = nullptr;
    if (std::atomic<uint64_t>* w = writersWord(dir, name, &t)) {
        w->fetch_add(kAnnounce + 1);
        t->changes.fetch_sub(1);  // never ended, as by a writer killed: nothing keeps the table
    }
}

void hvk_GenUseTableName(const char* name) {
    snprintf(g_name, sizeof g_name, "%s", name);
    g_private.store(false);
    Table* t = g_table.exchange(nullptr);
    if (t == nullptr) return;
    if (t->fd >= 0) {
        moveAllWords(t);
        close(t->fd);
    }
    retire(t);
}

void hvk_GenSetOpenedHook(void (*opened)()) { g_openedHook.store(opened); }
