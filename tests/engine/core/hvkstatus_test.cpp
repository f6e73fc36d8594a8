/*
 * Checks how failures are recorded in HvkStatus and carried to a caller. hvk_StatusName() shortens
 * long file names, hvk_StatusSet() fills a record, hvk_Throw() sends one as an exception, and
 * hvk_ExportGuard() turns whatever is thrown into a status and a fallback return value.
 * hvk_StatusKeepFirst() then keeps a later failure from replacing an earlier one.
 */
#include "engine/core/hvkstatus.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

bool allZero(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != 0) return false;
    return true;
}

std::string nameWithSlashAt(size_t len, std::initializer_list<size_t> slashes) {
    std::string s(len, 'a');
    // The running alphabet makes a cut that is off by one show up as a different letter.
    for (size_t i = 0; i < len; ++i) s[i] = static_cast<char>('a' + i % 26);
    for (size_t p : slashes) s[p] = '/';
    return s;
}

struct NameCase {
    const char* what;
    std::string name;
    std::string stored;
};

// A name of 512 bytes or more is stored as "..." and a tail of at most 507 bytes. The tail starts
// at the lowest '/' within those last 507 bytes, the final character excepted, or at their
// beginning if there is none. For 600 bytes the search starts at 600 - 507 = 93, so a '/' at 550
// leaves 50 characters and one at 50 has no effect.
TEST(HvkStatusName, RuleTable) {
    std::string n511 = nameWithSlashAt(511, {});
    std::string n512 = nameWithSlashAt(512, {});
    std::string s550 = nameWithSlashAt(600, {550});
    std::string s50 = nameWithSlashAt(600, {50});
    std::string s100 = nameWithSlashAt(600, {100});
    std::string sLast = nameWithSlashAt(600, {599});
    std::string sTwo = nameWithSlashAt(600, {93, 95, 300});  // 93 < 600-507
    // If the search began at 94, the '/' at 598 would win and only two characters would remain.
    std::string sEdge = nameWithSlashAt(600, {93, 598});     // 93 is the first examined
    const NameCase cases[] = {
        {"511 bytes stored whole", n511, n511},
        {"512 bytes shortened to the last 507", n512, "..." + n512.substr(5)},
        {"cut at the separator in the tail", s550, "..." + s550.substr(550)},
        {"separator before the tail is ignored", s50, "..." + s50.substr(93)},
        {"separator early in the tail is used", s100, "..." + s100.substr(100)},
        {"last character is never a cut point", sLast, "..." + sLast.substr(93)},
        {"lowest separator in the window wins", sTwo, "..." + sTwo.substr(93)},
        {"first examined position is a cut point", sEdge, "..." + sEdge.substr(93)},
        {"empty name", "", ""},
    };
    for (const NameCase& c : cases) {
        char field[HVK_FNAME_FIELD];
        // The fill exposes a missing terminator, also for the empty name.
        memset(field, 'x', sizeof field);
        hvk_StatusName(field, c.name.c_str());
        EXPECT_EQ(c.stored, std::string(field)) << c.what;
        EXPECT_LT(strlen(field), size_t{HVK_FNAME_FIELD}) << c.what;
    }
    // The 600-character name cut at 550 keeps exactly its last 50 characters.
    char field[HVK_FNAME_FIELD];
    hvk_StatusName(field, s550.c_str());
    EXPECT_EQ(53u, strlen(field));
    // The longest possible stored text is 510 characters.
    hvk_StatusName(field, std::string(5000, 'q').c_str());
    EXPECT_EQ(size_t{HVK_FNAME_MAX}, strlen(field));
}

TEST(HvkStatusSet, FillsOnlyCodesNamesAndValue) {
    HvkStatus st;
    // Starting from nonzero bytes proves that the call itself clears the fields it is not given.
    memset(&st, 0xAB, sizeof st);
    HvkStatus* r = hvk_StatusSet(&st, 9, 3101, "/from/a", "/to/b", 77);
    EXPECT_EQ(&st, r);
    EXPECT_EQ(9, st.retcode);
    EXPECT_EQ(3101, st.errcode);
    EXPECT_EQ(77, st.errvalue);
    EXPECT_STREQ("/from/a", st.errfname1);
    EXPECT_STREQ("/to/b", st.errfname2);
    EXPECT_EQ(0, st.retrieve_status);
    EXPECT_EQ(0, st.processed_index);
    EXPECT_EQ(0, st.rsv1);
    EXPECT_EQ(0, st.retrieve_detail);
    EXPECT_EQ(0, st.system_errno);
    EXPECT_TRUE(allZero(st.rsv2, sizeof st.rsv2));
    // Name fields are zero beyond their terminators: whole-record compares work.
    EXPECT_TRUE(allZero(st.errfname1 + 8, sizeof st.errfname1 - 8));

    // Null names are stored as empty strings, and the names of the previous call do not survive.
    hvk_StatusSet(&st, 2, 2501, nullptr, nullptr, 0);
    EXPECT_EQ('\0', st.errfname1[0]);
    EXPECT_EQ('\0', st.errfname2[0]);
}

TEST(HvkException, CaughtCopyIsTheThrownRecord) {
    std::string longName = nameWithSlashAt(700, {650});
    HvkStatus built;
    hvk_StatusSet(&built, 4, 3017, longName.c_str(), nullptr, 0);

    HvkStatus caller;
    // The fill differs from anything in the built record, so the comparison below passes only if
    // the copy replaces the whole record.
    memset(&caller, 0x5A, sizeof caller);
    try {
        // The 700-character name is shortened on this path too, to "..." and the 50 characters
        // from the '/' at 650.
        hvk_Throw(4, 3017, longName.c_str());
        FAIL() << "no throw";
    } catch (const CHvkException& ex) {
        hvk_StatusCopy(&caller, ex);
    }
    EXPECT_EQ(0, memcmp(&built, &caller, sizeof built));
}

TEST(HvkExportGuard, NothingThrownLeavesAndEachKindHasItsStatus) {
    struct Case {
        int kind;
        int32_t retcode, errcode;
    } cases[] = {
        {0, 16, 77}, {1, HVK_RC_MEMORY, 3200}, {2, HVK_RC_PARAM, 3201}, {3, HVK_RC_UNEXPECTED, 3202}};
    for (const Case& c : cases) {
        HvkStatus st{};
        // The second argument, -7, is what the guard returns when the callback throws. The lambda
        // spells out its return type because it has no return statement to deduce it from.
        int32_t r = hvk_ExportGuard<int32_t>(&st, -7, [&]() -> int32_t {
            if (c.kind == 0) hvk_Throw(16, 77);
            if (c.kind == 1) throw std::bad_alloc();
            // -1 converts to the largest size_t, more than a vector can hold, so the constructor
            // throws std::length_error, which is reported as a parameter error.
            if (c.kind == 2) std::vector<char>(static_cast<size_t>(int32_t{-1}));
            // An int is not derived from std::exception, so this reaches the guard's handling of
            // unknown types.
            throw 42;
        });
        EXPECT_EQ(-7, r) << c.kind;
        EXPECT_EQ(c.retcode, st.retcode) << c.kind;
        EXPECT_EQ(c.errcode, st.errcode) << c.kind;
    }
    // Without a status record the export still returns.
    hvk_ExportGuard(nullptr, [] { throw std::bad_alloc(); });
    HvkStatus st{};
    EXPECT_EQ(5, hvk_ExportGuard<int32_t>(&st, -1, [] { return 5; }));
    EXPECT_EQ(0, st.retcode);
}

TEST(HvkStatusKeepFirst, FirstFailureWins) {
    HvkStatus gsp{}, later{};
    hvk_StatusSet(&later, 5, 100, "x", nullptr, 0);
    hvk_StatusKeepFirst(&gsp, &later);
    EXPECT_EQ(5, gsp.retcode);
    HvkStatus second{};
    hvk_StatusSet(&second, 10, 200, "y", nullptr, 0);
    // The record already holds return code 5, so the second failure with 10 and 200 must leave it
    // unchanged.
    hvk_StatusKeepFirst(&gsp, &second);
    EXPECT_EQ(100, gsp.errcode);
    EXPECT_STREQ("x", gsp.errfname1);
}

}  // namespace
