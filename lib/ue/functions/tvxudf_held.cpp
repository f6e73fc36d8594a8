// The process's keep of index handles between searches, and the stamp of an
// index's files that decides whether a kept set may serve again.
#include "tvxudf_held.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "hvkapi.h"

namespace {

// A change this recent may share its clock tick with a later change of the
// same file, which its times would then not tell.
std::atomic<int64_t> unsureNanoseconds{100000000};

int64_t nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// One directory entry as the file system describes it.
struct EntryStamp {
    std::string name; /* empty for the directory itself */
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0;
    int64_t changed = 0;

    EntryStamp() = default;
    EntryStamp(const char* entryName, const struct stat& st)
        : name(entryName),
          device(st.st_dev),
          inode(st.st_ino),
          size(st.st_size),
          modified(nanoseconds(st.st_mtim)),
          changed(nanoseconds(st.st_ctim)) {}
    bool operator==(const EntryStamp& o) const {
        return name == o.name && device == o.device && inode == o.inode && size == o.size &&
               modified == o.modified && changed == o.changed;
    }
};

// The index directory and every entry of it that belongs to the index.
struct IndexStamp {
    bool taken = false; /* false: the directory could not be read */
    bool sure = false;  /* every time older than the unsure window */
    EntryStamp directory;
    std::vector<EntryStamp> entries; /* by name */

    bool operator==(const IndexStamp& o) const {
        return taken && o.taken && directory == o.directory && entries == o.entries;
    }
};

bool belongsTo(const char* entry, const std::string& indexName) {
    const size_t n = indexName.size();
    return strncmp(entry, indexName.c_str(), n) == 0 && (entry[n] == '\0' || entry[n] == '.');
}

bool listEntries(int directoryFd, const std::string& indexName, std::vector<EntryStamp>* out) {
    const int listFd = dup(directoryFd);
    DIR* list = listFd < 0 ? nullptr : fdopendir(listFd);
    if (list == nullptr) {
        if (listFd >= 0) close(listFd);
        return false;
    }
    bool done = true;
    while (const dirent* e = readdir(list)) {
        if (!belongsTo(e->d_name, indexName)) continue;
        struct stat st;
        if (fstatat(directoryFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            done = false;
            break;
        }
        out->emplace_back(e->d_name, st);
    }
    closedir(list);
    std::sort(out->begin(), out->end(),
              [](const EntryStamp& a, const EntryStamp& b) { return a.name < b.name; });
    return done;
}

// The stamp of the index's files now. When the directory is as a sure
// `known` found it, no entry came or went: the entries `known` names are
// stamped again without listing the directory.
IndexStamp stampIndex(const std::string& directory, const std::string& indexName, const IndexStamp* known) {
    IndexStamp out;
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return out;
    struct stat st;
    bool done = fstat(fd, &st) == 0;
    if (done) {
        out.directory = EntryStamp("", st);
        if (known != nullptr && known->sure && known->directory == out.directory) {
            for (const EntryStamp& e : known->entries) {
                done = fstatat(fd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
                if (!done) break;
                out.entries.emplace_back(e.name.c_str(), st);
            }
        } else {
            done = listEntries(fd, indexName, &out.entries);
        }
    }
    close(fd);
    if (!done) return IndexStamp{};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t limit = nanoseconds(now) - unsureNanoseconds.load(std::memory_order_relaxed);
    out.sure = out.directory.modified < limit && out.directory.changed < limit;
    for (const EntryStamp& e : out.entries) out.sure = out.sure && e.modified < limit && e.changed < limit;
    out.taken = true;
    return out;
}

// A set with what it was opened for.
struct KeptSet : TvxHeldIndex {
    std::string key;  /* index name, directory, work directory */
    IndexStamp stamp; /* taken before the handles were opened */
    pid_t process = 0;
    uint64_t lastUse = 0;
};

// The keep lives as long as the process and is never destroyed; at the
// process's exit, before the libraries below it end, its sets are released
// (the index objects remove the working directories they made).
struct Keep {
    std::mutex mutex;
    std::vector<KeptSet*> sets;
    uint64_t clock = 0;
};

void releaseAtExit() { TvxReleaseHeldIndexes(); }

Keep& keep() {
    static Keep* k = [] {
        Keep* made = new Keep;
        atexit(releaseAtExit);
        return made;
    }();
    return *k;
}

void releaseHandles(KeptSet* set) {
    if (set->process == getpid()) {
        TvxUdfDeletePX5Handles(&set->handles);
        if (set->engineSearch != nullptr) {
            HvkStatus status;
            memset(&status, 0, sizeof status);
            HVKsearchIndex_Release(&set->engineSearch, &status);
        }
    }
    set->handles = TvxIndexHandles{};
    set->engineSearch = nullptr;
}

void release(KeptSet* set) {
    releaseHandles(set);
    delete set;
}

}  // namespace

TvxHeldIndex* TvxTakeHeldIndex(const char* indexName, const char* indexDirectory, const char* workDirectory) {
    try {
        std::string key = indexName;
        key += '\0';
        key += indexDirectory;
        key += '\0';
        key += workDirectory;
        KeptSet* found = nullptr;
        std::vector<KeptSet*> foreign;
        const pid_t self = getpid();
        {
            Keep& k = keep();
            std::lock_guard<std::mutex> hold(k.mutex);
            for (auto it = k.sets.begin(); it != k.sets.end();) {
                if ((*it)->process != self) {
                    foreign.push_back(*it);
                    it = k.sets.erase(it);
                } else if (found == nullptr && (*it)->key == key) {
                    found = *it;
                    it = k.sets.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (KeptSet* f : foreign) release(f);
        IndexStamp now = stampIndex(indexDirectory, indexName, found != nullptr ? &found->stamp : nullptr);
        if (found != nullptr && found->stamp.sure && now == found->stamp) {
            found->stamp = std::move(now);
            return found;
        }
        if (found != nullptr) {
            releaseHandles(found);
        } else {
            found = new KeptSet;
            found->handles = TvxIndexHandles{};
            found->engineSearch = nullptr;
            found->key = std::move(key);
            found->process = self;
        }
        found->stamp = std::move(now);
        return found;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void TvxReturnHeldIndex(TvxHeldIndex* held, bool succeeded) {
    if (held == nullptr) return;
    KeptSet* set = static_cast<KeptSet*>(held);
    if (!succeeded || set->handles.indexSearch == nullptr || !set->stamp.taken) {
        release(set);
        return;
    }
    KeptSet* evicted = nullptr;
    try {
        Keep& k = keep();
        std::lock_guard<std::mutex> hold(k.mutex);
        set->lastUse = ++k.clock;
        k.sets.push_back(set);
        if (k.sets.size() > kTvxHeldIndexMax) {
            auto oldest =
                std::min_element(k.sets.begin(), k.sets.end(),
                                 [](const KeptSet* a, const KeptSet* b) { return a->lastUse < b->lastUse; });
            evicted = *oldest;
            k.sets.erase(oldest);
        }
    } catch (const std::bad_alloc&) {
        evicted = set;
    }
    if (evicted != nullptr) release(evicted);
}

size_t TvxReleaseHeldIndexes() {
    std::vector<KeptSet*> sets;
    {
        Keep& k = keep();
        std::lock_guard<std::mutex> hold(k.mutex);
        sets.swap(k.sets);
    }
    for (KeptSet* s : sets) release(s);
    return sets.size();
}

void TvxSetHeldIndexUnsureWindow(int64_t window) {
    unsureNanoseconds.store(window, std::memory_order_relaxed);
}

size_t TvxHeldIndexCount() {
    Keep& k = keep();
    std::lock_guard<std::mutex> hold(k.mutex);
    return k.sets.size();
}
