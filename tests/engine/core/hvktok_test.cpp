/*
 * Splits text in place through a cursor the caller keeps; separator runs give no empty tokens, and
 * an empty separator set returns the whole text.
 */
#include <gtest/gtest.h>

#include "engine/core/hvktok.h"

namespace {

TEST(HvkStrTok, SplitsInPlace) {
    char text[] = "  a  b ";
    char* cur = nullptr;
    EXPECT_STREQ("a", hvk_StrTok(text, " ", &cur));
    EXPECT_STREQ("b", hvk_StrTok(nullptr, " ", &cur));
    EXPECT_EQ(nullptr, hvk_StrTok(nullptr, " ", &cur));
    char whole[] = "x y";
    EXPECT_STREQ("x y", hvk_StrTok(whole, "", &cur));
    char none[] = "\r\n ";
    EXPECT_EQ(nullptr, hvk_StrTok(none, " \r\n", &cur));
}

}  // namespace
