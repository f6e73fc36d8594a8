// The estimates of the process's last optimizations (tvxcp_memo.h).
#include "tvxcp_memo.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Read afresh on each recall, so a new value also applies to entries already confirmed; relaxed
// order is enough because no other data is published through it.
std::atomic<int64_t> trustNanoseconds{1000000000};

struct Kept {
    std::string key;
    TvxIndexStamp stamp;
    TvxCostEstimate estimate;
    uint64_t lastUse = 0;
    int64_t confirmed = 0; /* monotonic time the stamp last held; 0: never */
};

struct Memo {
    std::mutex mutex;
    std::vector<Kept> entries;
    // Raised under the mutex at each hit and insert, so the smallest lastUse marks the least
    // recently used entry.
    uint64_t clock = 0;
};

// Never destroyed: the planner may ask until the process ends.
Memo& memo() {
    static Memo* m = new Memo;
    return *m;
}

}  // namespace

std::string TvxCostMemoKey(const char* indexName, const char* indexDirectory, int32_t ccsid,
                           const char* argument) {
    // The NULs keep neighbouring parts apart: "ab" with "c" and "a" with "bc" would otherwise give
    // the same key.
    std::string key = indexName;
    key += '\0';
    key += indexDirectory;
    key += '\0';
    key += std::to_string(ccsid);
    key += '\0';
    key += argument;
    return key;
}

bool TvxRecallEstimate(const std::string& key, const char* indexDirectory, const char* indexName,
                       TvxCostEstimate* estimate, TvxIndexStamp* stamp) {
    try {
        Memo& m = memo();
        TvxIndexStamp known;
        bool found = false;
        // Taken before the stamp, so the trust window counts from before the files were looked at,
        // not after.
        const int64_t now = TvxMonotonicNanoseconds();
        {
            // Held for the lookup only; the stamp below goes to the file system without blocking
            // other threads.
            std::lock_guard<std::mutex> hold(m.mutex);
            for (Kept& k : m.entries)
                if (k.key == key) {
                    if (k.confirmed != 0 &&
                        now - k.confirmed < trustNanoseconds.load(std::memory_order_relaxed)) {
                        k.lastUse = ++m.clock;
                        *estimate = k.estimate;
                        // *stamp is left untouched on this path.
                        return true;
                    }
                    known = k.stamp;
                    found = true;
                    break;
                }
        }
        *stamp = TvxStampIndex(indexDirectory, indexName, found ? &known : nullptr, false);
        if (!found || !known.sure || !(*stamp == known)) return false;
        std::lock_guard<std::mutex> hold(m.mutex);
        // The lock was released meanwhile, so the entry may have been replaced or dropped; it is
        // looked up again and must still carry the stamp that was compared.
        for (Kept& k : m.entries)
            if (k.key == key && k.stamp == known) {
                k.lastUse = ++m.clock;
                k.confirmed = now;
                *estimate = k.estimate;
                return true;
            }
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void TvxRememberEstimate(const std::string& key, TvxIndexStamp stamp, const TvxCostEstimate& estimate) {
    if (!stamp.taken) return;
    try {
        Memo& m = memo();
        std::lock_guard<std::mutex> hold(m.mutex);
        // Removing the same key first keeps keys unique and makes room: with 32 entries, replacing
        // one leaves 31 and evicts no other.
        m.entries.erase(
            std::remove_if(m.entries.begin(), m.entries.end(), [&](const Kept& k) { return k.key == key; }),
            m.entries.end());
        if (m.entries.size() >= kTvxCostMemoMax)
            m.entries.erase(
                std::min_element(m.entries.begin(), m.entries.end(),
                                 [](const Kept& a, const Kept& b) { return a.lastUse < b.lastUse; }));
        // confirmed stays 0, so the first recall compares stamps whatever the window; only that
        // match starts the window.
        m.entries.push_back(Kept{key, std::move(stamp), estimate, ++m.clock});
    } catch (const std::bad_alloc&) {
        // Not kept: the next optimization asks the engine again.
    }
}

// A recall that is taking its stamp meanwhile finds no entry afterwards and returns false.
size_t TvxForgetEstimates() {
    Memo& m = memo();
    std::lock_guard<std::mutex> hold(m.mutex);
    const size_t n = m.entries.size();
    m.entries.clear();
    return n;
}

void TvxSetCostMemoTrustWindow(int64_t window) { trustNanoseconds.store(window, std::memory_order_relaxed); }
