// Names: bounds, the over-long name's error, and upper-casing by the host
// for a CCSID or by the thread's locale without one.
#include <gtest/gtest.h>

#include <string>

#include "tests/lib/admin/cmdinput/cmdin_test_util.h"

// glibc's newlocale keeps the search path it builds from LOCPATH: not ours
// to report.
extern "C" const char* __lsan_default_suppressions() { return "leak:argz_add_sep\nleak:argz_create_sep\n"; }

namespace {

using cmdintest::Input;
using cmdintest::inserts;
using cmdintest::outcome;
using cmdintest::ThreadLocale;

using Setter = uint32_t (TvxCommandInput::*)(uint64_t, const char*);

TEST(Names, UnquotedNamesAreUpperCasedQuotedOnesKept) {
    ThreadLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.loaded());
    Input in;
    EXPECT_EQ(in.mapIndexName(7, "myindex"), 0u);
    EXPECT_EQ(in.ivIndexName, "MYINDEX");
    EXPECT_EQ(in.setString(7, "myindex", 128, in.ivIndexName), 0u);
    EXPECT_EQ(in.ivIndexName, "myindex");
    // Only length bytes are taken: the token need not end there.
    EXPECT_EQ(in.mapTableName(3, "tab(col)"), 0u);
    EXPECT_EQ(in.ivTableName, "TAB");
    EXPECT_EQ(in.setFormat(4, "html"), 0u);
    EXPECT_EQ(in.ivFormat, "HTML");
    EXPECT_EQ(outcome(in.ivError), "");
}

TEST(Names, EverySetterHasItsBound) {
    ThreadLocale utf8("C.UTF-8");
    struct Case {
        const char* name;
        Setter setter;
        std::string TvxCommandInput::*member;
        size_t bound;
    };
    const Case cases[] = {
        {"user", &TvxCommandInput::mapUserIdentifier, &TvxCommandInput::ivUserIdentifier, 128},
        {"database", &TvxCommandInput::mapDatabaseName, &TvxCommandInput::ivDatabaseName, 128},
        {"tablespace", &TvxCommandInput::mapTablespaceName, &TvxCommandInput::ivTablespaceName, 18},
        {"index schema", &TvxCommandInput::mapIndexSchema, &TvxCommandInput::ivIndexSchema, 128},
        {"index", &TvxCommandInput::mapIndexName, &TvxCommandInput::ivIndexName, 128},
        {"table schema", &TvxCommandInput::mapTableSchema, &TvxCommandInput::ivTableSchema, 128},
        {"table", &TvxCommandInput::mapTableName, &TvxCommandInput::ivTableName, 128},
        {"column", &TvxCommandInput::mapColumnName, &TvxCommandInput::ivColumnName, 128},
        {"function schema", &TvxCommandInput::mapFunctionSchema, &TvxCommandInput::ivFunctionSchema, 128},
        {"function", &TvxCommandInput::mapFunctionName, &TvxCommandInput::ivFunctionName, 128},
        {"capture schema", &TvxCommandInput::mapCaptureTableSchema, &TvxCommandInput::ivCaptureTableSchema,
         128},
        {"capture table", &TvxCommandInput::mapCaptureTableName, &TvxCommandInput::ivCaptureTableName, 128},
        {"control schema", &TvxCommandInput::mapCaptureControlSchema,
         &TvxCommandInput::ivCaptureControlSchema, 128},
        {"format", &TvxCommandInput::setFormat, &TvxCommandInput::ivFormat, 5},
        {"language", &TvxCommandInput::setLanguage, &TvxCommandInput::ivLanguage, 5},
    };
    for (const Case& c : cases) {
        Input in;
        const std::string fits(c.bound, 'n');
        EXPECT_EQ((in.*c.setter)(fits.size(), fits.data()), 0u) << c.name;
        EXPECT_EQ(in.*c.member, std::string(c.bound, 'N')) << c.name;
        EXPECT_EQ(outcome(in.ivError), "") << c.name;

        // One byte more: refused, the whole name as typed is the insert, the
        // member holds it all, upper-cased.
        const std::string over = std::string(c.bound, 'n') + "x";
        EXPECT_EQ((in.*c.setter)(over.size(), over.data()), 1u) << c.name;
        EXPECT_EQ(outcome(in.ivError), "152/44") << c.name;
        EXPECT_EQ(inserts(in.ivError), std::vector<std::string>{over}) << c.name;
        EXPECT_EQ(in.*c.member, std::string(c.bound, 'N') + "X") << c.name;
    }
    Input in;
    EXPECT_EQ(in.setFormat(6, "xmldoc"), 1u);
    EXPECT_EQ(inserts(in.ivError), std::vector<std::string>{"xmldoc"});
    EXPECT_EQ(in.ivFormat, "XMLDOC");
}

TEST(Names, ANullTokenStoresNothing) {
    ThreadLocale utf8("C.UTF-8");
    Input in;
    in.ivIndexName = "kept";
    EXPECT_EQ(in.setString(4, nullptr, 128, in.ivIndexName), 0u);
    EXPECT_EQ(in.ivIndexName, "kept");
    // A name setter still upper-cases what the member held.
    EXPECT_EQ(in.mapIndexName(4, nullptr), 0u);
    EXPECT_EQ(in.ivIndexName, "KEPT");
    EXPECT_EQ(outcome(in.ivError), "");
}

// Without a CCSID the thread's locale decides; a name stays as typed unless
// each character is one byte and its upper case has the same length.
TEST(Names, UpperCasingByTheThreadLocale) {
    struct Case {
        const char* locale;
        std::string typed;
        std::string stored;
    };
    const Case cases[] = {
        {"C.UTF-8", "abc_1$", "ABC_1$"},
        {"C.UTF-8", "caf\xc3\xa9", "caf\xc3\xa9"},  // é takes two bytes
        {"C.UTF-8", "a\xff", "a\xff"},              // not valid UTF-8
        {"C", "abc", "ABC"},
        {"C", "caf\xe9", "caf\xe9"},
        // Latin-1: é upper-cases; ÿ's upper case (U+0178) is not in the code page.
        {"en_US.ISO-8859-1", "caf\xe9", "CAF\xc9"},
        {"en_US.ISO-8859-1", "\xffy", "\xffy"},
        // Turkish: i upper-cases to İ, two bytes: kept rather than cut.
        {"tr_TR.UTF-8", "istanbul", "istanbul"},
        {"tr_TR.UTF-8", "ANKARA", "ANKARA"},
    };
    for (const Case& c : cases) {
        ThreadLocale locale(c.locale);
        if (!locale.loaded()) {
            ADD_FAILURE() << "locale " << c.locale << " is not available";
            continue;
        }
        Input in;
        in.mapIndexName(c.typed.size(), c.typed.data());
        EXPECT_EQ(in.ivIndexName, c.stored) << c.locale << " " << c.typed;
    }
    // 2048 bytes and more are never upper-cased.
    ThreadLocale utf8("C.UTF-8");
    Input in;
    in.ivIndexName = std::string(2048, 'a');
    in.mapString(in.ivIndexName);
    EXPECT_EQ(in.ivIndexName, std::string(2048, 'a'));
    in.ivIndexName.pop_back();
    in.mapString(in.ivIndexName);
    EXPECT_EQ(in.ivIndexName, std::string(2047, 'A'));
}

// With a CCSID the host upper-cases in that code page, whatever the locale.
TEST(Names, UpperCasingByTheCommandCcsid) {
    struct Case {
        uint32_t ccsid;
        std::string typed;
        std::string stored;
    };
    const Case cases[] = {
        {819, "caf\xe9", "CAF\xc9"},           // ISO 8859-1
        {1208, "caf\xc3\xa9", "CAF\xc3\x89"},  // UTF-8
        {1208, "a\xff", "a\xff"},              // invalid bytes: refused, kept
        {1208, "x\xc4\xb1", "x\xc4\xb1"},      // ı to I changes the length: kept
        {4294967, "abc", "abc"},               // no such code page: kept
    };
    for (const Case& c : cases) {
        Input in("", c.ccsid);
        in.mapTableName(c.typed.size(), c.typed.data());
        EXPECT_EQ(in.ivTableName, c.stored) << c.ccsid << " " << c.typed;
    }
}

}  // namespace
