// The process's keep of index handles between searches; the stamp of an
// index's files (frame/) decides whether a kept set may serve again.
#include "tvxudf_held.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "hvkapi.h"
#include "tvxudf_stamp.h"

namespace {

// A set with what it was opened for.
struct KeptSet : TvxHeldIndex {
    std::string key;     /* index name, directory, work directory */
    TvxIndexStamp stamp; /* taken before the handles were opened */
    // Compared with getpid() to tell the sets this process opened from those a fork copied into
    // it.
    pid_t process = 0;
    // The keep's clock at the set's last return; the smallest value is evicted first.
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

// The static's initializer runs once even when threads race here, so the exit handler is
// registered a single time.
Keep& keep() {
    static Keep* k = [] {
        Keep* made = new Keep;
        atexit(releaseAtExit);
        return made;
    }();
    return *k;
}

// In a forked child the handles are only forgotten, not closed. Either way the set ends with null
// handles, so it can be filled again.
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
        // The NUL separators keep the parts apart: "ab" with "c" and "a" with "bc" give different
        // keys.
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
            // A match leaves the list while the mutex is held, so no other search can take it.
            // Further sets with the same key stay for concurrent searches.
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
        if (found != nullptr && TvxStampStands(indexDirectory, indexName, found->stamp)) return found;
        TvxIndexStamp now =
            TvxStampIndex(indexDirectory, indexName, found != nullptr ? &found->stamp : nullptr, true);
        // Equal stamps prove nothing when the old one was not sure, so such a set is opened
        // afresh.
        if (found != nullptr && found->stamp.sure && now == found->stamp) {
            found->stamp = std::move(now);
            return found;
        }
        if (found != nullptr) {
            // The files changed: the set object is reused, since its key and process still hold,
            // but its handles must go.
            releaseHandles(found);
        } else {
            found = new KeptSet;
            found->handles = TvxIndexHandles{};
            found->engineSearch = nullptr;
            found->key = std::move(key);
            found->process = self;
        }
        // Stored before the caller opens the handles, so a change made between stamp and open
        // shows as a difference at the next take.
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
        // The set just added has the highest lastUse, so with a limit of 8 the ninth return evicts
        // one of the older eight.
        if (k.sets.size() > kTvxHeldIndexMax) {
            auto oldest =
                std::min_element(k.sets.begin(), k.sets.end(),
                                 [](const KeptSet* a, const KeptSet* b) { return a->lastUse < b->lastUse; });
            evicted = *oldest;
            k.sets.erase(oldest);
        }
    } catch (const std::bad_alloc&) {
        // Adding to the list failed, so the keep does not own the set and it is released here.
        evicted = set;
    }
    if (evicted != nullptr) release(evicted);
}

size_t TvxReleaseHeldIndexes() {
    std::vector<KeptSet*> sets;
    {
        Keep& k = keep();
        std::lock_guard<std::mutex> hold(k.mutex);
        // Emptying the list under the mutex lets the slow releases run without it.
        sets.swap(k.sets);
    }
    for (KeptSet* s : sets) release(s);
    // The vector still holds its now dangling pointers, so its size is the number released.
    return sets.size();
}

void TvxSetHeldIndexUnsureWindow(int64_t window) { TvxSetIndexStampUnsureWindow(window); }

size_t TvxHeldIndexCount() {
    Keep& k = keep();
    std::lock_guard<std::mutex> hold(k.mutex);
    return k.sets.size();
}
