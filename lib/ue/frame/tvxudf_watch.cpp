// The process's watch of the indexes it stamps (tvxudf_watch.h).
#include "tvxudf_watch.h"

#include <dirent.h>
#include <errno.h>
#include <pthread.h>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tvxudf_stamp.h"
#include "watch/watch_core.h"

namespace {

// What gone means for an ancestor: moved, removed, or its watch lost.
constexpr uint32_t kGone = tvxwatch::kAncestor | IN_IGNORED | IN_UNMOUNT;
// One path's watch serves every index that needs it, their masks joined;
// every watch is of a directory.
constexpr uint32_t kJoined = IN_MASK_ADD;
constexpr tvxwatch::Calls kCalls = {nullptr, nullptr, nullptr};

enum class Role : uint8_t { ancestor, directory, entry };

constexpr int64_t kRetryNanoseconds = 1000000000;

struct Index {
    std::string directory, name;
    uint64_t epoch = 0; /* 0: not watched, or an event counted since */
    uint64_t lastUse = 0;
    int64_t retryAt = 0; /* monotonic: no new watch tried before */
    std::vector<int> wds;
};

struct Use {
    Index* index;
    Role role;
};

struct Registry {
    std::mutex mutex;
    int fd = -1;
    int ep = -1;
    std::vector<std::unique_ptr<Index>> indexes;
    std::unordered_map<int, std::vector<Use>> uses;
    uint64_t clock = 0;
};

// Outside the registry: a child's epochs follow those of the stamps it
// inherited, so none of them can stand for a watch of its own.
std::atomic<uint64_t> g_epochs{0};

// Replaced in a forked child, which abandons the parent's (its descriptors
// closed unread, its memory left) and starts afresh at its next use.
std::atomic<Registry*> g_registry{nullptr};

void forgetInChild() {
    Registry* r = g_registry.exchange(nullptr);
    if (r == nullptr) return;
    if (r->ep >= 0) close(r->ep);
    if (r->fd >= 0) close(r->fd);
}

Registry* registry() {
    static const bool registered = [] { return pthread_atfork(nullptr, nullptr, forgetInChild) == 0; }();
    if (!registered) return nullptr;
    Registry* r = g_registry.load();
    if (r != nullptr) return r;
    Registry* made = new (std::nothrow) Registry;
    if (made == nullptr) return nullptr;
    if (g_registry.compare_exchange_strong(r, made)) return made;
    delete made;
    return r;
}

bool counts(const Use& u, uint32_t mask, const char* entry, size_t n) {
    switch (u.role) {
        case Role::ancestor:
            return n == 0 && (mask & kGone) != 0;
        case Role::directory:
            return n == 0 || TvxEntryBelongsTo(entry, n, u.index->name);
        case Role::entry:
            return true;
    }
    return true;
}

void markAll(Registry& r) {
    for (auto& i : r.indexes) i->epoch = 0;
}

// Reads every queued event and marks the indexes they count for.
void drain(Registry& r) {
    if (r.fd < 0) return;
    const int ready = tvxwatch::queued(kCalls, r.ep);
    if (ready == 0) return;
    if (ready < 0) {
        markAll(r);
        return;
    }
    const tvxwatch::Drained d =
        tvxwatch::drain(kCalls, r.fd, [&r](int wd, uint32_t mask, const char* entry, size_t n) {
            if ((mask & IN_Q_OVERFLOW) != 0) {
                markAll(r);
                return true;
            }
            const auto found = r.uses.find(wd);
            if (found == r.uses.end()) return true;
            for (const Use& u : found->second)
                if (counts(u, mask, entry, n)) u.index->epoch = 0;
            if ((mask & IN_IGNORED) != 0) r.uses.erase(found);
            return true;
        });
    if (d == tvxwatch::Drained::failed) markAll(r);
}

bool haveInstance(Registry& r) { return r.fd >= 0 || tvxwatch::open(kCalls, r.fd, r.ep); }

void use(Registry& r, Index& i, int wd, Role role) {
    r.uses[wd].push_back(Use{&i, role});
    i.wds.push_back(wd);
}

// The directory's proper ancestors below the root, then the directory.
bool watchDirectory(Registry& r, Index& i) {
    return tvxwatch::watchDirectory(r.fd, i.directory, kJoined, [&](int wd, bool last) {
        use(r, i, wd, last ? Role::directory : Role::ancestor);
        return true;
    });
}

// Every entry that belongs to the index and is a directory.
bool watchEntries(Registry& r, Index& i) {
    DIR* list = opendir(i.directory.c_str());
    if (list == nullptr) return false;
    bool ok = true;
    while (const dirent* e = readdir(list)) {
        if (!TvxEntryBelongsTo(e->d_name, strlen(e->d_name), i.name)) continue;
        if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
        std::string path = i.directory;
        if (path.back() != '/') path += '/';
        path += e->d_name;
        const int wd = tvxwatch::watchEntry(r.fd, path.c_str(), tvxwatch::kDirectory | kJoined);
        if (wd >= 0) {
            use(r, i, wd, Role::entry);
        } else if (!(e->d_type == DT_UNKNOWN && errno == ENOTDIR)) {
            ok = false;
            break;
        }
    }
    closedir(list);
    return ok;
}

// Takes the index's part out of its watches; the watches no index uses any
// more are left to the caller.
std::vector<int> detach(Registry& r, Index& i) {
    std::vector<int> unused;
    for (int wd : i.wds) {
        const auto found = r.uses.find(wd);
        if (found == r.uses.end()) continue;
        auto& list = found->second;
        list.erase(std::remove_if(list.begin(), list.end(), [&](const Use& u) { return u.index == &i; }),
                   list.end());
        if (list.empty()) unused.push_back(wd);
    }
    i.wds.clear();
    i.epoch = 0;
    return unused;
}

void removeUnused(Registry& r, const std::vector<int>& wds) {
    for (int wd : wds) {
        const auto found = r.uses.find(wd);
        if (found != r.uses.end() && !found->second.empty()) continue;
        if (found != r.uses.end()) r.uses.erase(found);
        inotify_rm_watch(r.fd, wd);
    }
}

// Watches the index afresh. What it watched stays watched until the new
// watches are added, so a path that both need keeps its descriptor.
void rewatch(Registry& r, Index& i) {
    std::vector<int> unused = detach(r, i);
    if (haveInstance(r) && watchDirectory(r, i) && watchEntries(r, i)) {
        i.epoch = g_epochs.fetch_add(1) + 1;
    } else {
        const std::vector<int> failed = detach(r, i);
        unused.insert(unused.end(), failed.begin(), failed.end());
    }
    removeUnused(r, unused);
}

Index* indexOf(Registry& r, const std::string& directory, const std::string& name) {
    for (auto& i : r.indexes)
        if (i->directory == directory && i->name == name) return i.get();
    return nullptr;
}

}  // namespace

bool TvxEntryBelongsTo(const char* entry, size_t length, std::string_view indexName) {
    const size_t n = indexName.size();
    return length >= n && indexName.compare(0, n, entry, n) == 0 && (length == n || entry[n] == '.');
}

uint64_t TvxWatchIndex(const std::string& directory, const std::string& indexName) {
    Registry* r = registry();
    if (r == nullptr) return 0;
    try {
        std::lock_guard<std::mutex> hold(r->mutex);
        drain(*r);
        Index* i = indexOf(*r, directory, indexName);
        if (i == nullptr) {
            if (r->indexes.size() >= kTvxWatchedIndexMax) {
                auto oldest =
                    std::min_element(r->indexes.begin(), r->indexes.end(),
                                     [](const auto& a, const auto& b) { return a->lastUse < b->lastUse; });
                removeUnused(*r, detach(*r, **oldest));
                r->indexes.erase(oldest);
            }
            auto made = std::make_unique<Index>();
            made->directory = directory;
            made->name = indexName;
            i = made.get();
            r->indexes.push_back(std::move(made));
        }
        i->lastUse = ++r->clock;
        if (i->epoch != 0) return i->epoch;
        // A path that could not be watched (a symbolic link on it, the
        // limits) is tried again only now and then: each try costs calls.
        const int64_t now = TvxMonotonicNanoseconds();
        if (now < i->retryAt) return 0;
        rewatch(*r, *i);
        if (i->epoch == 0) i->retryAt = now + kRetryNanoseconds;
        return i->epoch;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

bool TvxWatchStands(std::string_view directory, std::string_view indexName, uint64_t epoch) {
    if (epoch == 0) return false;
    Registry* r = registry();
    if (r == nullptr) return false;
    std::lock_guard<std::mutex> hold(r->mutex);
    drain(*r);
    for (auto& i : r->indexes)
        if (i->epoch == epoch) {
            i->lastUse = ++r->clock;
            return i->directory == directory && i->name == indexName;
        }
    return false;
}

size_t TvxWatchedIndexCount() {
    Registry* r = registry();
    if (r == nullptr) return 0;
    std::lock_guard<std::mutex> hold(r->mutex);
    size_t n = 0;
    for (auto& i : r->indexes) n += i->epoch != 0;
    return n;
}
