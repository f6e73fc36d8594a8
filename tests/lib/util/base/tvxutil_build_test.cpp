// The build values, the do-nothing user operations and the static data.
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/lib/util/base/tvxutil_test.h"
#include "tvxutil.h"
#include "zol_envvar.h"

namespace {

// TVXUTIL_BUILD_INFO: the build information the build gave the library.
std::vector<std::string> fieldsOf(const std::string& information) {
    std::vector<std::string> fields;
    std::istringstream in(information);
    // A comma that ends the text adds no field, while an empty field in the middle does: "a,,c"
    // gives three fields, "a,b," only two. Build information whose last field is empty therefore
    // fails the count of four below.
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    return fields;
}

TEST(BuildValues, LabelAndLevelAreTheThirdAndFourthFieldAsTheyStand) {
    // Label and level start with text of their own, so a call that returns 0 without writing them
    // is caught by the comparisons below.
    std::string date, time, label = "old", level = "old";
    EXPECT_EQ(TvxUtilities::getQRNSValues(date, time, label, level), 0u);
    EXPECT_TRUE(std::regex_match(date, std::regex(R"((0[1-9]|1[0-2])/(0[1-9]|[12][0-9]|3[01])/[0-9]{2})")))
        << date;
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9])"))) << time;
    const std::vector<std::string> fields = fieldsOf(TVXUTIL_BUILD_INFO);
    // This has to stop the test, since the next lines index fields 2 and 3 directly.
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(label, fields[2]);
    EXPECT_EQ(level, fields[3]);
    EXPECT_TRUE(std::regex_match(label, std::regex("[a-z0-9_]+ [A-Z]+"))) << label;
    EXPECT_TRUE(std::regex_match(level, std::regex("[a-z][0-9]{6}"))) << level;
}

TEST(UserOperations, NothingIsDoneOnThisPlatform) {
    std::string home = "unchanged";
    // The result 0 does not mean that a directory was found: the string keeps what the caller put
    // there.
    EXPECT_EQ(TvxUtilities::getHomeDirectory("someone", home), 0u);
    EXPECT_EQ(home, "unchanged");
    // Even the empty name is accepted, so a true result says nothing about whether such a user
    // exists.
    EXPECT_TRUE(TvxUtilities::checkUserID(""));
    EXPECT_TRUE(TvxUtilities::checkUserID("nobody at all"));
    TvxError error;
    EXPECT_EQ(TvxUtilities::setRealUID(error), 0u);
    EXPECT_TRUE(utiltest::holdsNoError(error));
}

TEST(StaticData, WhatTheLibraryConstructsWhenLoaded) {
    EXPECT_EQ(TvxUtilities::cvEmptyIdentifier, "");
    EXPECT_EQ(TvxUtilities::cvDBADMAuthority, "DBADM");
    EXPECT_EQ(TvxUtilities::cvDATAACCESSAuthority, "DATAACCESS");
    EXPECT_STREQ(TvxUtilities::cvXDQINSTANCE.getName(), "XDQINSTANCE");
    EXPECT_STREQ(TvxUtilities::cvXDQDBDFT.getName(), "XDQDBDFT");
    EXPECT_STREQ(TvxUtilities::cvXDQCODEPAGE.getName(), "XDQCODEPAGE");
    EXPECT_STREQ(TvxUtilities::cvXDQNODE.getName(), "XDQNODE");
    // The values from here on are the library's process-wide state, so these checks hold only
    // while no earlier test in the same process has changed them.
    EXPECT_EQ(TvxUtilities::cvEnablementStatus, TvxUtilities::ENABLED);
    EXPECT_FALSE(TvxUtilities::cvTextSearchIsEnabled);
    EXPECT_FALSE(TvxUtilities::cvSignalReceived.load());
    EXPECT_FALSE(TvxUtilities::cvReturnOnSignal.load());
}

}  // namespace
