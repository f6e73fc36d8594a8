// TvxSQLTypeInfo without a database: a new description, and the copy of its
// record into a cache's record, whose padding lies in shared memory.
#include <gtest/gtest.h>

#include <cstring>

#include "tvxtypeinfo.h"

namespace {

TEST(TypeInfo, ANewDescriptionIsEmptyAndNamedInvalid) {
    const TvxSQLTypeInfo plain, named("RTRIM(\"C1\")");
    EXPECT_EQ(plain.ivInternalColumnName, "INVALID");
    EXPECT_EQ(plain.ivColumnExpression, "");
    EXPECT_EQ(named.ivColumnExpression, "RTRIM(\"C1\")");
    EXPECT_EQ(named.ivInternalColumnName, "INVALID");
    const TvxCLITypeInfo zero{};
    EXPECT_EQ(std::memcmp(&plain.asTvxCLITypeInfo(), &zero, sizeof zero), 0);
    EXPECT_FALSE(plain.ivIsUDT || plain.ivIsVariableLength || plain.ivIsGraphic || plain.ivIsBinary);
}

TEST(TypeInfo, TheRecordIsCopiedFieldByFieldAroundThePadding) {
    TvxSQLTypeInfo info;
    info.ivCLITypeInfo = {-96, {0, 0}, 41, 20, 3, 1};
    unsigned char target[16];
    std::memset(target, 0xAB, sizeof target);
    TvxError error;
    ASSERT_EQ(info.asCLITypeInfo(reinterpret_cast<TvxCLITypeInfo*>(target), error), 0u);
    const unsigned char expected[16] = {0xA0, 0xFF, 0xAB, 0xAB, 41, 0, 0, 0, 20, 0, 0, 0, 3, 0, 1, 0};
    EXPECT_EQ(std::memcmp(target, expected, sizeof target), 0);

    EXPECT_EQ(info.asCLITypeInfo(nullptr, error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 103);
    EXPECT_EQ(error.currentEntry().functionId, 0x1B00002Fu);
}

}  // namespace
