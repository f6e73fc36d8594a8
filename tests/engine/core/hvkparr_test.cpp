#include <string.h>

#include <gtest/gtest.h>

#include "engine/core/hvkparr.h"
#include "engine/hvkapi.h"

namespace {

TEST(HvkPagedArray, PagesFollowTheIndex) {
    HvkPagedArray* a = nullptr;
    ASSERT_EQ(0, hvk_PagedArrayReserve(&a, 0, 24));
    EXPECT_EQ(2730u, a->per_page);
    EXPECT_EQ(1u, a->inuse);
    void* first = hvk_PagedArrayAt(a, 0);
    memset(first, 0x5a, 24);
    ASSERT_EQ(0, hvk_PagedArrayReserve(&a, 2730, 24));
    EXPECT_EQ(2u, a->inuse);
    ASSERT_EQ(0, hvk_PagedArrayReserve(&a, 2730 * 9, 24));
    EXPECT_EQ(10u, a->inuse);
    EXPECT_EQ(first, hvk_PagedArrayAt(a, 0));  // elements never move
    EXPECT_EQ(0x5a, *static_cast<uint8_t*>(first));
    EXPECT_EQ(static_cast<uint8_t*>(hvk_PagedArrayAt(a, 2730)), a->pages[1]);
    ASSERT_EQ(0, hvk_PagedArrayReserve(&a, 5, 24));  // a smaller index frees the pages beyond
    EXPECT_EQ(1u, a->inuse);
    EXPECT_EQ(nullptr, a->pages[1]);
    hvk_PagedArrayFree(&a);
    EXPECT_EQ(nullptr, a);
}

// A bounded array below a page takes one page of the bound's size and
// refuses an index beyond it; a bound of a page or more changes nothing.
TEST(HvkPagedArray, ABoundedArrayTakesWhatTheBoundNeeds) {
    HvkPagedArray* a = nullptr;
    ASSERT_EQ(0, hvk_PagedArrayReserveBounded(&a, 0, 24, 10));
    EXPECT_EQ(240u, a->alloc_bytes);
    EXPECT_EQ(10u, a->per_page);
    ASSERT_EQ(0, hvk_PagedArrayReserveBounded(&a, 9, 24, 10));
    EXPECT_EQ(1u, a->inuse);
    EXPECT_EQ(static_cast<uint8_t*>(hvk_PagedArrayAt(a, 9)), a->pages[0] + 9 * 24);
    memset(hvk_PagedArrayAt(a, 9), 0x5a, 24);  // the last element lies inside the page
    EXPECT_EQ(HVK_RC_MEMORY, hvk_PagedArrayReserveBounded(&a, 10, 24, 10));
    hvk_PagedArrayFree(&a);
    ASSERT_EQ(0, hvk_PagedArrayReserveBounded(&a, 0, 24, 2730));
    EXPECT_EQ(static_cast<uint64_t>(HVK_PAGE_BYTES), a->alloc_bytes);
    ASSERT_EQ(0, hvk_PagedArrayReserveBounded(&a, 2730, 24, 2731));
    EXPECT_EQ(2u, a->inuse);
    hvk_PagedArrayFree(&a);
}

// A scratch array used again keeps the pages a smaller index no longer
// needs, and gives them back, their contents as they were, when a larger
// index needs them again.
TEST(HvkPagedArray, AScratchArrayKeepsItsPages) {
    HvkPagedArray* a = nullptr;
    ASSERT_EQ(0, hvk_PagedArrayReserve(&a, 2730 * 3, 24));
    a->keep = 1;
    uint8_t* third = a->pages[2];
    memset(hvk_PagedArrayAt(a, 2730 * 2), 0x5a, 24);
    ASSERT_EQ(0, hvk_PagedArrayReserve(&a, 5, 24));
    EXPECT_EQ(4u, a->inuse);
    ASSERT_EQ(0, hvk_PagedArrayReserve(&a, 2730 * 2, 24));
    EXPECT_EQ(4u, a->inuse);
    EXPECT_EQ(third, a->pages[2]);
    EXPECT_EQ(0x5a, *static_cast<uint8_t*>(hvk_PagedArrayAt(a, 2730 * 2)));
    ASSERT_EQ(0, hvk_PagedArrayReserve(&a, 2730 * 4, 24));  // more than it kept: one more page
    EXPECT_EQ(5u, a->inuse);
    hvk_PagedArrayFree(&a);
}

}  // namespace
