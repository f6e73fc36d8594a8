// A search's memory: blocks of the arena while a search runs, the heap's
// otherwise; a block keeps its bytes when it grows; a nested search gives
// back only what it took; heap blocks are freed as such inside a search; a
// search's limit on what it holds.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "engine/core/hvkarena.h"

namespace {

TEST(SearchArena, BlocksOfASearchKeepTheirBytesAndAreGivenBackAtItsEnd) {
    void* heap = malloc(32);  // taken before the search, freed during it
    void* first = nullptr;
    {
        HvkSearchArena search;
        auto* a = static_cast<unsigned char*>(hvk_SearchAlloc(40));
        ASSERT_NE(nullptr, a);
        first = a;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(a) % 16);
        memset(a, 0x5a, 40);
        // The last block grows where it stands; another one moves, its bytes with it.
        auto* grown = static_cast<unsigned char*>(hvk_SearchRealloc(a, 100));
        EXPECT_EQ(a, grown);
        auto* z = static_cast<unsigned char*>(hvk_SearchCalloc(10, 7));
        for (int i = 0; i < 70; ++i) ASSERT_EQ(0, z[i]);
        auto* moved = static_cast<unsigned char*>(hvk_SearchRealloc(grown, 5000));
        EXPECT_NE(grown, moved);
        for (int i = 0; i < 40; ++i) ASSERT_EQ(0x5a, moved[i]);
        // More than a page, and a block larger than a page.
        std::vector<unsigned char*> many;
        for (int i = 0; i < 200; ++i) {
            many.push_back(static_cast<unsigned char*>(hvk_SearchAlloc(1000)));
            memset(many.back(), i, 1000);
        }
        auto* big = static_cast<unsigned char*>(hvk_SearchAlloc(300000));
        memset(big, 0x11, 300000);
        for (int i = 0; i < 200; ++i) ASSERT_EQ(static_cast<unsigned char>(i), many[i][999]) << i;
        hvk_SearchFree(heap);
        {
            HvkSearchArena inner;
            auto* b = static_cast<unsigned char*>(hvk_SearchAlloc(64));
            memset(b, 0x77, 64);
            hvk_SearchFree(b);
        }
        // The inner search gave back its own block, not the outer ones.
        EXPECT_EQ(0x11, big[299999]);
        hvk_SearchFree(z);
        hvk_SearchFree(moved);
        hvk_SearchFree(big);
    }
    {
        // The next search takes its blocks from the pages kept.
        HvkSearchArena search;
        void* again = hvk_SearchAlloc(8);
        EXPECT_EQ(first, again);
        hvk_SearchFree(again);
    }
    // Without a search the heap's: realloc and free of a heap block.
    void* p = hvk_SearchAlloc(16);
    void* q = hvk_SearchRealloc(p, 4096);
    ASSERT_NE(nullptr, q);
    hvk_SearchFree(q);
}

// A limit bounds what a search holds at once: the block that would pass
// it is refused (null), the search can tell, what it gives back is room
// again, and a nested search runs within it.
TEST(SearchArena, ALimitRefusesTheBlockThatWouldPassIt) {
    {
        HvkSearchArena search(64u << 10);
        EXPECT_FALSE(search.limitRefused());
        void* a = hvk_SearchAlloc(40u << 10);
        ASSERT_NE(nullptr, a);
        EXPECT_EQ(nullptr, hvk_SearchAlloc(30u << 10));
        EXPECT_TRUE(search.limitRefused());
        EXPECT_EQ(nullptr, hvk_SearchRealloc(a, 70u << 10));  // grown where it stands, still past it
        hvk_SearchFree(a);                                    // the last block: its room given back
        void* b = hvk_SearchAlloc(60u << 10);
        EXPECT_NE(nullptr, b);
        {
            HvkSearchArena inner(1u << 30);
            EXPECT_EQ(nullptr, hvk_SearchAlloc(8u << 10));
        }
        hvk_SearchFree(b);
    }
    // The next search starts afresh, without the limit.
    HvkSearchArena next;
    EXPECT_FALSE(next.limitRefused());
    void* big = hvk_SearchAlloc(1u << 20);
    EXPECT_NE(nullptr, big);
    hvk_SearchFree(big);
}

}  // namespace
