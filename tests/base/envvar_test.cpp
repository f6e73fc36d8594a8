/*
 * Checks the query-only and the settable environment variable objects against the real process
 * environment. Values are changed partly through the objects and partly with setenv, and read back
 * through the other side, which shows that an object works on the live environment and keeps no
 * value of its own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "zol_envvar.h"

namespace {

// Each test owns its variables and removes them again.
class EnvVar : public ::testing::Test {
protected:
    // The environment outlives a test, so a leftover value would break the tests that expect an
    // unset variable.
    void TearDown() override {
        unsetenv("ZOLT_SWITCH");
        unsetenv("ZOLT_LIST");
    }
};

TEST_F(EnvVar, EnabledFollowsTheSwitchRule) {
    const struct {
        const char* value;
        bool enabled;
    } cases[] = {
        {"on", true},   {"Yes", true}, {"TRUE", true},     {"1", true},   {"tRuE", true},
        {"2", false},   {"Y", false},  {"enabled", false}, {" 1", false}, {"", false},
        {"ON ", false}, {"0", false},  {"no", false},
    };
    ZolClEnvironmentVariableQueryOnly sw("ZOLT_SWITCH");
    EXPECT_FALSE(sw.hasValue());
    EXPECT_FALSE(sw.hasValueEnabled());
    EXPECT_EQ(sw.getValue(), nullptr);
    // The same object sees each new value. The whole text is compared without regard to case, so
    // "tRuE" enables while " 1" and "ON " do not.
    for (const auto& c : cases) {
        setenv("ZOLT_SWITCH", c.value, 1);
        EXPECT_TRUE(sw.hasValue());
        EXPECT_EQ(sw.hasValueEnabled(), c.enabled) << "'" << c.value << "'";
    }
}

TEST_F(EnvVar, SetAppendAndReset) {
    ZolClEnvironmentVariable list("ZOLT_LIST");
    EXPECT_FALSE(list.hasValue()) << "a name alone sets nothing";
    // Appending to an unset variable sets it to the appended text.
    EXPECT_TRUE(list.appendValue(";x"));
    EXPECT_STREQ(std::getenv("ZOLT_LIST"), ";x");

    EXPECT_TRUE(list.setNewValue("a;b"));
    EXPECT_TRUE(list.appendValue(";c"));
    EXPECT_STREQ(list.getValue(), "a;b;c");

    // A null pointer is refused and changes nothing, whereas an empty string is a value and
    // differs from an unset variable.
    EXPECT_FALSE(list.setNewValue(nullptr));
    EXPECT_STREQ(list.getValue(), "a;b;c");

    EXPECT_TRUE(list.setNewValue(""));
    EXPECT_TRUE(list.hasValue());
    EXPECT_STREQ(list.getValue(), "");

    list.resetValue();
    EXPECT_FALSE(list.hasValue());

    ZolClEnvironmentVariable withValue("ZOLT_LIST", "v=w");
    EXPECT_STREQ(std::getenv("ZOLT_LIST"), "v=w");
}

TEST_F(EnvVar, OversizedNamesAndEntriesAreRefused) {
    // 40 characters fit, 41 do not.
    std::string name40 = "ZOLT_" + std::string(35, 'N');
    ZolClEnvironmentVariable ok(name40.c_str());
    EXPECT_STREQ(ok.getName(), name40.c_str());
    EXPECT_TRUE(ok.setNewValue("1"));
    EXPECT_TRUE(ok.hasValueEnabled());
    ok.resetValue();

    // A name that is too long is dropped, not cut: cutting it to 40 characters would address the
    // variable used above.
    std::string name41 = name40 + "X";
    setenv(name41.c_str(), "1", 1);
    ZolClEnvironmentVariable tooLong(name41.c_str());
    EXPECT_STREQ(tooLong.getName(), "");
    EXPECT_FALSE(tooLong.hasValue());
    EXPECT_FALSE(tooLong.setNewValue("2"));
    EXPECT_STREQ(std::getenv(name41.c_str()), "1");
    unsetenv(name41.c_str());

    // Entry "ZOLT_LIST=" + value must stay below 303 characters.
    ZolClEnvironmentVariable list("ZOLT_LIST");
    // "ZOLT_LIST=" has 10 characters, so this entry has 302; one more character makes 303 and is
    // refused.
    std::string fits(302 - 10, 'v');
    EXPECT_TRUE(list.setNewValue(fits.c_str()));
    EXPECT_EQ(std::string(list.getValue()), fits);
    EXPECT_FALSE(list.setNewValue((fits + "v").c_str()));
    EXPECT_FALSE(list.appendValue("v"));
    EXPECT_EQ(std::string(list.getValue()), fits) << "a refused entry leaves the old value";
}

TEST_F(EnvVar, QueryOnlyNames) {
    ZolClEnvironmentVariableQueryOnly q;
    // Without a name the object reports "?" until setNewName is called.
    EXPECT_STREQ(q.getName(), "?");
    setenv("ZOLT_SWITCH", "x", 1);
    q.setNewName("ZOLT_SWITCH");
    EXPECT_TRUE(q.hasValue());
    ZolClEnvironmentVariable settable("ZOLT_LIST", "y");
    ZolClEnvironmentVariableQueryOnly copy(settable);
    EXPECT_STREQ(copy.getValue(), "y");
}

}  // namespace
