// Instance, database and process facts and the instance owner on the host
// tests' kit instance.
#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/host/hostdb_fixture.h"
#include "tests/lib/util/base/tvxutil_test.h"
#include "tvxutil.h"

namespace {

using utiltest::EnvGuard;
using utiltest::Failure;
using utiltest::failureOf;
using utiltest::holdsNoError;

// The OWNER the kit wrote into the instance's configuration.
std::string kitOwner() {
    // Returns what follows the eight characters of "OWNER = ", so "OWNER = abc" gives "abc". The
    // key must start the line with exactly this spacing. A missing file or line gives an empty
    // string.
    std::ifstream in(hosttest::kitRoot() + "/" + hosttest::kInstance + "/instance.cfg");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("OWNER = ", 0) == 0) return line.substr(8);
    return {};
}

// Selects the shared kit instance before each test; when that fails, the ASSERT in SetUp keeps the
// test body from running. The instance is not private, so the tests only read from it and change
// the environment through an EnvGuard.
class KitInstance : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hosttest::useTestInstance()) << "the test instance cannot be created";
    }
};

TEST_F(KitInstance, TheInstallationIsTheBuildDirectoryAndNoInstanceIs139) {
    EnvGuard env;
    env.set("XDQ_INSTALL", std::string("/not/the/installation"));  // the instance's INSTALLPATH wins
    TvxError error;
    std::string path;
    EXPECT_EQ(TvxUtilities::getDBMInstallationPath(path, error), 0u);
    EXPECT_EQ(path, TVX_TEST_INSTALL);
    // XDQ_INSTALL is still set at this point, yet it must not stand in for the missing instance:
    // the call fails and empties the path.
    env.unset("XDQINSTANCE");
    EXPECT_EQ(TvxUtilities::getDBMInstallationPath(path, error), 1u);
    EXPECT_EQ(failureOf(error), (Failure{139, {"XDQINSTANCE"}}));
    EXPECT_EQ(path, "");
}

TEST_F(KitInstance, DatabaseCodePageAndLocality) {
    TvxError error;
    uint32_t ccsid = 0;
    EXPECT_EQ(TvxUtilities::getDatabaseCcsid(hosttest::kAlias, ccsid, error), 0u);
    EXPECT_EQ(ccsid, 1208u);
    ccsid = 5;
    EXPECT_EQ(TvxUtilities::getDatabaseCcsid("NOSUCHDB", ccsid, error), 0u);
    EXPECT_EQ(ccsid, 0u);
    EXPECT_TRUE(holdsNoError(error));

    // TVX is only the beginning of a catalogued alias and TVXDBTVXD extends one; both give false
    // without an error. TVXREM is expected to be local, whatever its name suggests.
    const std::pair<const char*, bool> cases[] = {
        {"TVXDB", true}, {"TVXREM", true}, {"TVX", false}, {"TVXDBTVXD", false}};
    for (const auto& [alias, local] : cases) {
        bool isLocal = !local;
        EXPECT_EQ(TvxUtilities::databaseIsLocal(alias, isLocal, error), 0u) << alias;
        EXPECT_EQ(isLocal, local) << alias;
    }
    EXPECT_TRUE(holdsNoError(error));
}

TEST_F(KitInstance, DiagnosticLevelCodePageAndUser) {
    EnvGuard env;
    // The variable would win over the instance's setting, so it is removed to let the
    // configuration answer below.
    env.unset("XDQCODEPAGE");
    TvxError error;
    int level = -1;
    EXPECT_EQ(TvxUtilities::getDatabaseDiagLevel(level, error), 0u);
    EXPECT_EQ(level, 3);
    uint32_t ccsid = 0;
    EXPECT_EQ(TvxUtilities::getApplicationCcsid(ccsid, error), 0u);
    EXPECT_EQ(ccsid, 1208u);  // the instance's CODEPAGE
    std::string user;
    EXPECT_EQ(TvxUtilities::getUserIDOfProcess(user, error), 0u);
    EXPECT_EQ(user, ::getpwuid(::geteuid())->pw_name);
    EXPECT_TRUE(holdsNoError(error));
}

TEST_F(KitInstance, TheOwnerIsTheAccountOfTheInstancesService) {
    const std::string owner = kitOwner();
    // An empty owner would make the comparisons below meaningless, as two empty strings are equal.
    ASSERT_FALSE(owner.empty());
    TvxError error;
    std::string found;
    EXPECT_EQ(TvxUtilities::getInstanceOwner(hosttest::kInstance, found, error), 0u);
    EXPECT_EQ(found, owner);
    std::string upper = owner;
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    bool isOwner = false;
    // Emptied so that the name must come back through the optional last parameter of the next
    // call.
    found.clear();
    EXPECT_EQ(TvxUtilities::checkInstanceOwnership("", upper, isOwner, error, &found), 0u);
    EXPECT_TRUE(isOwner);
    EXPECT_EQ(found, owner);
    EXPECT_TRUE(holdsNoError(error));
}

TEST_F(KitInstance, TheKitInstanceOfOnePartitionIsNotPartitioned) {
    TvxError error;
    EXPECT_EQ(TvxUtilities::verifyInstanceNotMPP(error), 0u);
    EXPECT_TRUE(holdsNoError(error));
}

}  // namespace
