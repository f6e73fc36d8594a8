// The generation words of index directories (hvkgen.h).
#include "hvkgen.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "hvkidesc.h"
#include "hvkpath.h"

namespace {

constexpr const char* kTableName = "/tvx.hvkgen";
constexpr size_t kSlots = size_t(1) << 16;
constexpr size_t kBytes = kSlots * sizeof(uint64_t);
// A change begins with one announcement and a writer, and ends with one
// more announcement and the writer gone.
constexpr uint64_t kAnnounce = HVK_GEN_WRITERS + 1;

struct Table {
    std::atomic<uint64_t>* words = nullptr;
    bool writable = false;
    bool open = false; /* private words: no owner to compare */
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
};

std::atomic<bool> g_private{false};
std::atomic<Table*> g_table{nullptr};

// The machine's table: made by the first writer, for its owner and group
// to read and write whatever the umask says; a reader only opens it.
Table* machineTable(bool create) {
    int fd = -1;
    bool made = false;
    if (create) {
        fd = shm_open(kTableName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
        made = fd >= 0;
        if (made) (void)fchmod(fd, 0660);
    }
    bool writable = true;
    if (fd < 0) fd = shm_open(kTableName, O_RDWR | O_CLOEXEC, 0);
    if (fd < 0 && errno == EACCES) {
        writable = false;
        fd = shm_open(kTableName, O_RDONLY | O_CLOEXEC, 0);
    }
    if (fd < 0) return nullptr;
    // Its maker may not have sized it yet: a size set twice is the same.
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (ok && static_cast<size_t>(st.st_size) < kBytes) ok = writable && ftruncate(fd, kBytes) == 0;
    void* at = ok ? mmap(nullptr, kBytes, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0)
                  : MAP_FAILED;
    close(fd);
    if (at == MAP_FAILED) return nullptr;
    auto* t = new (std::nothrow) Table;
    if (t == nullptr) {
        munmap(at, kBytes);
        return nullptr;
    }
    t->words = static_cast<std::atomic<uint64_t>*>(at);
    t->writable = writable;
    t->uid = st.st_uid;
    t->gid = st.st_gid;
    t->mode = made ? 0660 : st.st_mode;
    return t;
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
    if (had->words != nullptr) munmap(had->words, kBytes);
    delete had;
    return t;
}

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

// The word of the live directory dir/name for a writer, or null.
std::atomic<uint64_t>* writersWord(const char* dir, const char* name) {
    char path[HVK_IDX_PATH];
    struct stat st;
    if (dir == nullptr || name == nullptr || hvk_PathJoin(path, sizeof path, dir, name) != 0 ||
        stat(path, &st) != 0)
        return nullptr;
    Table* t = table(true);
    if (t == nullptr || !t->writable) return nullptr;
    return slot(t, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
}

}  // namespace

HvkIndexChange::HvkIndexChange(const char* dir, const char* name, const char* dir2, const char* name2) {
    m_words[0] = writersWord(dir, name);
    m_words[1] = dir2 != nullptr ? writersWord(dir2, name2) : nullptr;
    for (std::atomic<uint64_t>* w : m_words)
        if (w != nullptr) w->fetch_add(kAnnounce + 1);
}

HvkIndexChange::~HvkIndexChange() {
    for (std::atomic<uint64_t>* w : m_words)
        if (w != nullptr) w->fetch_add(kAnnounce - 1);
}

const std::atomic<uint64_t>* hvk_GenWordOf(const char* dir, const char* name, uint64_t dev, uint64_t ino) {
    Table* t = table(false);
    if (t == nullptr) return nullptr;
    char path[HVK_IDX_PATH];
    struct stat index, in;
    if (hvk_PathJoin(path, sizeof path, dir, name) != 0 || stat(path, &index) != 0 || stat(dir, &in) != 0)
        return nullptr;
    // Another directory than the one the stamps saw: the caller's test of
    // them fails anyway.
    if (static_cast<uint64_t>(index.st_dev) != dev || static_cast<uint64_t>(index.st_ino) != ino)
        return nullptr;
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
    if (std::atomic<uint64_t>* w = writersWord(dir, name)) w->fetch_add(kAnnounce + 1);
}
