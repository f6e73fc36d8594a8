// Instance ownership through the service control manager: services given
// by its test seam, or the instances of a private root.
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/lib/util/base/tvxutil_test.h"
#include "tvxdist.h"
#include "tvxutil.h"
#include "win/win_service.h"
#include "win/win_user.h"

namespace {

using hosttest::TempInstance;
using utiltest::Failure;
using utiltest::failureOf;
using utiltest::holdsNoError;

// The services are these for the object's life.
class Services {
public:
    // The vector is moved into the member first and only then registered, since the seam gets a
    // pointer to the member's own storage. That pointer stays good because nothing changes the
    // vector later. Callers keep the strings behind the entries alive longer than the object.
    explicit Services(std::vector<WinServiceEntry> entries) : entries_(std::move(entries)) {
        winSetServiceList(entries_.data(), static_cast<uint32_t>(entries_.size()));
    }
    // Ends the replacement altogether and does not bring back an earlier list, so two of these
    // objects must not overlap; the tests use blocks to end one before making the next.
    ~Services() { winSetServiceList(nullptr, 0); }

private:
    // Owns the array that was handed to the seam.
    std::vector<WinServiceEntry> entries_;
};

// The name that an empty user stands for in the ownership checks, so that a test can write an
// OWNER line matching it.
std::string processUser() {
    TvxError error;
    std::string user;
    TvxUtilities::getUserIDOfProcess(user, error);
    return user;
}

TEST(InstanceOwner, TheStartAccountAfterItsFirstBackslash) {
    // Only the first backslash cuts: A\b\c gives b\c. An account without one is taken whole.
    const std::pair<const char*, const char*> cases[] = {
        {"DOMAIN\\dbadmin", "dbadmin"},
        {".\\inst1", "inst1"},
        {"LocalSystem", "LocalSystem"},
        {"A\\b\\c", "b\\c"},
    };
    for (const auto& [account, expected] : cases) {
        Services services({{"INST", account, 0}});
        TvxError error;
        std::string owner = "old";
        EXPECT_EQ(TvxUtilities::getInstanceOwner("INST", owner, error), 0u) << account;
        EXPECT_EQ(owner, expected);
        EXPECT_TRUE(holdsNoError(error));
    }
}

TEST(InstanceOwner, TheServiceOfAPartitionWhenTheInstanceHasNoneOf219WithTheLastNameTried) {
    TempInstance instance;
    hosttest::writeFile(instance.dir() + "/xdqnodes.cfg", "0 localhost 0\n1 localhost 1\n2 localhost 2\n");
    // Without this, a node list read under an earlier instance could still be answered.
    TvxXDQNodesCfg::testForget();  // the list of this instance
    const TvxNodeList partitions = TvxXDQNodesCfg::getAllNodesList();
    ASSERT_FALSE(partitions.empty());
    // Built from the end of the list and not written out, so the expected name follows the order
    // in which the nodes are returned.
    const std::string last = "INST-" + std::to_string(partitions.back());
    TvxError error;
    std::string owner;
    {
        // No service is called INST and only the last partition has one, so the search must go
        // through all the names to succeed.
        Services services({{"OTHER", ".\\someone", 0}, {last.c_str(), ".\\inst1", 0}});
        EXPECT_EQ(TvxUtilities::getInstanceOwner("INST", owner, error), 0u);
        EXPECT_EQ(owner, "inst1");
    }
    Services services({{"OTHER", ".\\someone", 0}});
    owner = "old";
    EXPECT_EQ(TvxUtilities::getInstanceOwner("INST", owner, error), 1u);
    // The insert holds the last name tried, not INST, and the old owner is cleared.
    EXPECT_EQ(failureOf(error), (Failure{219, {last, "1060"}}));
    EXPECT_EQ(owner, "");
}

TEST(InstanceOwner, AConfigurationLongerThanTheFirstBufferIsReadWhole) {
    // 3002 characters, of which the leading two are cut; fewer than 3000 coming back would mean a
    // truncated read.
    const std::string account = ".\\" + std::string(3000, 'o');
    Services services({{"INST", account.c_str(), 0}});
    TvxError error;
    std::string owner;
    EXPECT_EQ(TvxUtilities::getInstanceOwner("INST", owner, error), 0u);
    EXPECT_EQ(owner, account.substr(2));
}

TEST(InstanceOwner, AnUnreadableConfigurationOrNoAccountIs218) {
    // The first entry has an account but its query fails with 5. The other two can be read and
    // name no account, once as null and once as an empty string.
    for (const WinServiceEntry& entry :
         {WinServiceEntry{"INST", ".\\x", 5}, WinServiceEntry{"INST", nullptr, 0},
          WinServiceEntry{"INST", "", 0}}) {
        Services services({entry});
        TvxError error;
        std::string owner = "old";
        EXPECT_EQ(TvxUtilities::getInstanceOwner("INST", owner, error), 1u);
        const Failure f = failureOf(error);
        EXPECT_EQ(f.code, 218);
        ASSERT_EQ(f.inserts.size(), 2u);
        EXPECT_EQ(f.inserts[0], "::QueryServiceConfig()");
        // Only the failing query has a known error number to compare; for the others the code and
        // the call's name are enough.
        if (entry.queryError != 0) {
            EXPECT_EQ(f.inserts[1], "5");
        }
        EXPECT_EQ(owner, "");
    }
}

TEST(InstanceOwner, AnEmptyInstanceNameHasNoOwner) {
    // A service with an empty name is registered on purpose: a search carried on with the empty
    // name would find it and answer "nobody".
    Services services({{"", ".\\nobody", 0}});
    TvxError error;
    std::string owner = "old";
    EXPECT_EQ(TvxUtilities::getInstanceOwner("", owner, error), 0u);
    EXPECT_EQ(owner, "");
    EXPECT_TRUE(holdsNoError(error));
}

TEST(InstanceOwnership, UserAndOwnerAreComparedInUpperCase) {
    Services services({{"INST", "DOMAIN\\dbadmin", 0}});
    // The user is not cut at a backslash as the account is, so DOMAIN\dbadmin is compared whole
    // with dbadmin and does not match.
    const std::pair<const char*, bool> cases[] = {
        {"DBADMIN", true},   {"dbadmin", true},          {"DbAdmin", true},
        {"dbadmin2", false}, {"DOMAIN\\dbadmin", false},
    };
    for (const auto& [user, expected] : cases) {
        TvxError error;
        bool isOwner = !expected;
        std::string owner;
        EXPECT_EQ(TvxUtilities::checkInstanceOwnership("INST", user, isOwner, error, &owner), 0u);
        EXPECT_EQ(isOwner, expected) << user;
        EXPECT_EQ(owner, "dbadmin");
    }
}

TEST(InstanceOwnership, EmptyNamesAreTheProcesssUserAndTheCurrentInstance) {
    // The instance belongs to the process's own user, so the check is true only if both empty
    // names are resolved.
    TempInstance instance("OWNER = " + processUser() + "\n");
    TvxError error;
    bool isOwner = false;
    EXPECT_EQ(TvxUtilities::checkInstanceOwnership("", "", isOwner, error), 0u);
    EXPECT_TRUE(isOwner);
    // A failing step ends the check with the flag false.
    isOwner = true;
    EXPECT_EQ(TvxUtilities::checkInstanceOwnership("NOSUCHINST", "", isOwner, error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 219);
    EXPECT_FALSE(isOwner);
}

// The instances of a private root are the services.
TEST(LocalAuthorization, OnlyTheOwnerPassesLocalSystemIncluded) {
    {
        TempInstance instance("OWNER = someoneelse\n");
        TvxError error;
        EXPECT_EQ(TvxUtilities::checkLocalAuthorization(nullptr, "TINST", "", error), 1u);
        // The empty user became the process's user, who is not the owner; the refusal names the
        // owner and not the user.
        EXPECT_EQ(failureOf(error), (Failure{228, {"someoneelse"}}));
        EXPECT_EQ(error.currentEntry().reason, 10u);
        error.reset();
        // The defaults the other way round: the instance is left empty and the user is given, in
        // another case than in the configuration.
        EXPECT_EQ(TvxUtilities::checkLocalAuthorization(nullptr, "", "SomeoneElse", error), 0u);
    }
    {
        TempInstance instance("OWNER = " + processUser() + "\n");
        TvxError error;
        EXPECT_EQ(TvxUtilities::checkLocalAuthorization(nullptr, "TINST", "", error), 0u);
        EXPECT_TRUE(holdsNoError(error));
    }
    {
        TempInstance instance("DIAGLEVEL = 3\n");  // no OWNER: the service names no account
        TvxError error;
        EXPECT_EQ(TvxUtilities::checkLocalAuthorization(nullptr, "TINST", "", error), 1u);
        // The failed owner lookup is passed on with its own code and is not turned into the
        // refusal 228.
        EXPECT_EQ(error.currentEntry().errorCode, 218);
    }
    // No service here runs under a system account: LocalSystem is no pass.
    Services services({{"INST", "LocalSystem", 0}});
    TvxError error;
    // Preset to true, so the false below must be written by the check.
    bool isOwner = true;
    EXPECT_EQ(TvxUtilities::checkInstanceOwnership("INST", "someone", isOwner, error), 0u);
    EXPECT_FALSE(isOwner);
    EXPECT_EQ(TvxUtilities::checkLocalAuthorization(nullptr, "INST", "someone", error), 1u);
    EXPECT_EQ(failureOf(error), (Failure{228, {"LocalSystem"}}));
}

}  // namespace
