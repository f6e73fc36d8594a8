/*
 * Grows one work buffer, then asks for sizes at and over the limit and checks the error and that
 * the block stays.
 */
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include "engine/core/hvkwbuf.h"

namespace {

TEST(HvkWorkBuf, GrowthAndLimit) {
    uint8_t* base = nullptr;
    uint8_t* end = nullptr;
    uint8_t* cur = nullptr;
    HvkStatus st{};
    ASSERT_EQ(0, hvk_WorkBufGrow(16, &base, &end, &cur, 0, &st));
    memcpy(base, "abcdefgh", 8);
    cur = base + 8;
    // Growing may move the block, so the cursor must come back at offset 8, with the end 65546
    // bytes past the base.
    ASSERT_EQ(0, hvk_WorkBufGrow(65530 + 16, &base, &end, &cur, 0, &st));
    EXPECT_EQ(0, memcmp(base, "abcdefgh", 8));
    EXPECT_EQ(8, cur - base);
    EXPECT_EQ(65530 + 16, end - base);

    uint8_t* keep = base;
    EXPECT_EQ(HVK_RC_WORK_DATA, hvk_WorkBufGrow(HVK_WORKBUF_LIMIT, &base, &end, &cur, 0, &st));
    EXPECT_EQ(296, st.errcode);
    EXPECT_EQ(HVK_RC_WORK_HITS, hvk_WorkBufGrow(HVK_WORKBUF_LIMIT + 1, &base, &end, &cur, 1, &st));
    EXPECT_EQ(299, st.errcode);
    HvkStatus untouched{};
    EXPECT_EQ(7, hvk_WorkBufGrow(HVK_WORKBUF_LIMIT, &base, &end, &cur, 7, &untouched));
    EXPECT_EQ(0, untouched.retcode);
    EXPECT_EQ(keep, base);
    free(base);
}

}  // namespace
