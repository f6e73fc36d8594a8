// The memo of a held part: answers found again under the bytes that asked
// for them, and a byte bound that sends the oldest ones first.
#include "engine/index/hvkmemo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Memo = std::unique_ptr<HvkPartMemo, decltype(&hvk_PartMemoFree)>;

Memo make(uint64_t limit) { return Memo(hvk_PartMemoMake(limit), &hvk_PartMemoFree); }

void keep(HvkPartMemo* m, const std::string& key, const std::string& answer) {
    hvk_PartMemoKeep(m, reinterpret_cast<const uint8_t*>(key.data()), static_cast<uint32_t>(key.size()),
                     answer.data(), static_cast<uint32_t>(answer.size()));
}

// The answer kept under key, or "<none>".
std::string find(const HvkPartMemo* m, const std::string& key) {
    uint32_t len = 99;
    const uint8_t* a = hvk_PartMemoFind(m, reinterpret_cast<const uint8_t*>(key.data()),
                                        static_cast<uint32_t>(key.size()), &len);
    if (a == nullptr) {
        EXPECT_EQ(0u, len);
        return "<none>";
    }
    return std::string(reinterpret_cast<const char*>(a), len);
}

}  // namespace

TEST(PartMemo, AnswersAreFoundUnderTheirWholeKey) {
    Memo m = make(1 << 16);
    ASSERT_NE(nullptr, m.get());
    EXPECT_EQ("<none>", find(m.get(), "k"));
    keep(m.get(), std::string("ab\0c", 4), "first");
    keep(m.get(), "ab", "second");
    keep(m.get(), "none", "");
    EXPECT_EQ("first", find(m.get(), std::string("ab\0c", 4)));
    EXPECT_EQ("second", find(m.get(), "ab"));
    EXPECT_EQ("", find(m.get(), "none"));  // an empty answer is an answer
    EXPECT_EQ("<none>", find(m.get(), "a"));
    EXPECT_EQ("<none>", find(m.get(), "abc"));
    keep(m.get(), "ab", "other");  // a key keeps its first answer
    EXPECT_EQ("second", find(m.get(), "ab"));
    // A null memo keeps nothing.
    keep(nullptr, "ab", "x");
    EXPECT_EQ("<none>", find(nullptr, "ab"));
    EXPECT_EQ(0u, hvk_PartMemoBytes(nullptr));
}

TEST(PartMemo, TheBoundSendsTheOldestAnswersFirst) {
    Memo m = make(4000);
    // An answer of more than a quarter of the bound is never kept.
    keep(m.get(), "big", std::string(1000, 'b'));
    EXPECT_EQ("<none>", find(m.get(), "big"));
    EXPECT_EQ(0u, hvk_PartMemoBytes(m.get()));
    for (int i = 0; i < 40; ++i) {
        keep(m.get(), "k" + std::to_string(i), std::string(200, static_cast<char>('a' + i % 26)));
        EXPECT_LE(hvk_PartMemoBytes(m.get()), 4000u) << i;
    }
    // The newest answers stand, the oldest went, none is cut.
    EXPECT_EQ(std::string(200, 'a' + 39 % 26), find(m.get(), "k39"));
    EXPECT_EQ(std::string(200, 'a' + 30 % 26), find(m.get(), "k30"));
    EXPECT_EQ("<none>", find(m.get(), "k0"));
    EXPECT_EQ("<none>", find(m.get(), "k20"));
    int kept = 0;
    for (int i = 0; i < 40; ++i) kept += find(m.get(), "k" + std::to_string(i)) != "<none>";
    EXPECT_GE(kept, 10);
    EXPECT_LT(kept, 40);
    for (int i = 40 - kept; i < 40; ++i) EXPECT_NE("<none>", find(m.get(), "k" + std::to_string(i))) << i;
}
