/*
 * Keeps answers in a hash map and their keys in a queue by age, and drops from the front of the
 * queue until a new answer fits the limit. The byte count is an estimate that grows and shrinks by
 * the same formula, so map, queue and count must change together. There is no locking, so callers
 * must keep threads apart.
 */
#include "hvkmemo.h"

#include <deque>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// Looks a key up by a view of its bytes, without making a string of them.
struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view k) const { return std::hash<std::string_view>{}(k); }
};

using Answers = std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>>;

}  // namespace

struct HvkPartMemo {
    Answers answers;
    std::deque<std::string> order; /* keys, oldest first */
    uint64_t bytes = 0;
    uint64_t limit = 0;
};

namespace {

// A kept answer's count: its key twice (map and order), the answer and
// the nodes around them.
constexpr uint64_t kEntryOverhead = 96;

// A key of 12 bytes with an answer of 200 counts 24 + 200 + 96 = 320.
uint64_t footprint(size_t keyLen, size_t len) { return 2 * keyLen + len + kEntryOverhead; }

// The count is reduced first because it needs the sizes in the entry being erased. The queue is
// left to the caller.
void forget(HvkPartMemo* m, Answers::iterator at) {
    m->bytes -= footprint(at->first.size(), at->second.size());
    m->answers.erase(at);
}

}  // namespace

HvkPartMemo* hvk_PartMemoMake(uint64_t limit) {
    HvkPartMemo* m = new (std::nothrow) HvkPartMemo;
    if (m != nullptr) m->limit = limit;
    return m;
}

void hvk_PartMemoFree(HvkPartMemo* memo) { delete memo; }

const uint8_t* hvk_PartMemoFind(const HvkPartMemo* memo, const uint8_t* key, uint32_t keyLen, uint32_t* len) {
    *len = 0;
    if (memo == nullptr || memo->answers.empty()) return nullptr;
    auto at = memo->answers.find(std::string_view(reinterpret_cast<const char*>(key), keyLen));
    if (at == memo->answers.end()) return nullptr;
    *len = static_cast<uint32_t>(at->second.size());
    return reinterpret_cast<const uint8_t*>(at->second.data());
}

void hvk_PartMemoKeep(HvkPartMemo* memo, const uint8_t* key, uint32_t keyLen, const void* answer,
                      uint32_t len) {
    if (memo == nullptr) return;
    const uint64_t size = footprint(keyLen, len);
    if (size > memo->limit / 4) return;
    try {
        std::string k(reinterpret_cast<const char*>(key), keyLen);
        if (memo->answers.count(k) != 0) return;
        while (!memo->order.empty() && memo->bytes + size > memo->limit) {
            auto gone = memo->answers.find(memo->order.front());
            memo->order.pop_front();
            if (gone != memo->answers.end()) forget(memo, gone);
        }
        memo->order.push_back(k);
        memo->answers.emplace(std::move(k), std::string(static_cast<const char*>(answer), len));
        memo->bytes += size;
    } catch (const std::bad_alloc&) {
        // The exception may strike between the queue and the map, so everything is dropped to keep
        // them in step.
        memo->answers.clear();
        memo->order.clear();
        memo->bytes = 0;
    }
}

uint64_t hvk_PartMemoBytes(const HvkPartMemo* memo) { return memo != nullptr ? memo->bytes : 0; }
