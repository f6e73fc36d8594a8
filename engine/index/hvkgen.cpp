// The generation words of index directories (hvkgen.h).
#include "hvkgen.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hvkidesc.h"
#include "hvkpath.h"

namespace {

constexpr const char* kTableName = "/tvx.hvkgen";
constexpr size_t kSlots = size_t(1) << 16;
constexpr size_t kBytes = kSlots * sizeof(uint64_t);
// A change begins with one announcement and a writer, and ends with one
// more announcement and the writer gone.
constexpr uint64_t kAnnounce = HVK_GEN_WRITERS + 1;

std::atomic<bool> g_private{false};

// The machine's table: made by the first process that asks, for its owner
// and group to read and write whatever the umask says.
std::atomic<uint64_t>* machineTable() {
    int fd = shm_open(kTableName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    if (fd >= 0) {
        (void)fchmod(fd, 0660);
    } else if (errno == EEXIST) {
        fd = shm_open(kTableName, O_RDWR | O_CLOEXEC, 0);
    }
    if (fd < 0) return nullptr;
    // Another process may have made it and not yet sized it: a size set
    // twice is the same size.
    struct stat st;
    bool ok =
        fstat(fd, &st) == 0 && (static_cast<size_t>(st.st_size) >= kBytes || ftruncate(fd, kBytes) == 0);
    void* at = ok ? mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    close(fd);
    return at == MAP_FAILED ? nullptr : static_cast<std::atomic<uint64_t>*>(at);
}

std::atomic<uint64_t>* privateTable() {
    void* at = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return at == MAP_FAILED ? nullptr : static_cast<std::atomic<uint64_t>*>(at);
}

std::atomic<uint64_t>* table() {
    static std::atomic<uint64_t>* const words = g_private.load() ? privateTable() : machineTable();
    return words;
}

std::atomic<uint64_t>* wordOf(uint64_t dev, uint64_t ino) {
    std::atomic<uint64_t>* words = table();
    if (words == nullptr) return nullptr;
    uint64_t h = (dev * UINT64_C(0x9E3779B97F4A7C15)) ^ ino;
    h ^= h >> 29;
    h *= UINT64_C(0xBF58476D1CE4E5B9);
    return words + (h >> 48) % kSlots;
}

// The word of the live directory dir/name, or null.
std::atomic<uint64_t>* wordOfIndex(const char* dir, const char* name) {
    char path[HVK_IDX_PATH];
    struct stat st;
    if (dir == nullptr || name == nullptr || hvk_PathJoin(path, sizeof path, dir, name) != 0 ||
        stat(path, &st) != 0)
        return nullptr;
    return wordOf(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
}

}  // namespace

HvkIndexChange::HvkIndexChange(const char* dir, const char* name, const char* dir2, const char* name2) {
    m_words[0] = wordOfIndex(dir, name);
    m_words[1] = dir2 != nullptr ? wordOfIndex(dir2, name2) : nullptr;
    for (std::atomic<uint64_t>* w : m_words)
        if (w != nullptr) w->fetch_add(kAnnounce + 1);
}

HvkIndexChange::~HvkIndexChange() {
    for (std::atomic<uint64_t>* w : m_words)
        if (w != nullptr) w->fetch_add(kAnnounce - 1);
}

const std::atomic<uint64_t>* hvk_GenWord(uint64_t dev, uint64_t ino) { return wordOf(dev, ino); }

void hvk_GenUsePrivateWords() { g_private.store(true); }

void hvk_GenClearPrivateWords() {
    if (!g_private.load()) return;
    if (std::atomic<uint64_t>* words = table())
        for (size_t i = 0; i < kSlots; ++i) words[i].store(0);
}

void hvk_GenBeginOnly(const char* dir, const char* name) {
    if (std::atomic<uint64_t>* w = wordOfIndex(dir, name)) w->fetch_add(kAnnounce + 1);
}
