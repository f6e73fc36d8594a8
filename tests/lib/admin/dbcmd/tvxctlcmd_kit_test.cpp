// The CONTROL command through the administration entry point on the kit's
// database (and through the front end xdqtext for the cache report): what
// each form prints, changes and returns.
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "tests/lib/admin/dbcmd/control_kit.h"
#include "tvxadmin.h"
#include "tvxutil.h"

namespace {

using namespace ctltest;

struct Outcome {
    uint32_t result;
    std::string output;   // printed while the command ran
    std::string printed;  // printed by printResult
    TvxError error;
};

Outcome control(const std::string& text) {
    Outcome ran;
    TvxAdministration administration(0, "CONTROL " + text);
    {
        Output out;
        ran.result = administration.executeCommand();
        ran.output = out.text();
    }
    administration.getError(ran.error);
    Output out;
    administration.printResult();
    ran.printed = out.text();
    return ran;
}

// The committed rows of TCOMMANDLOCKS that match.
int rowsOf(const std::string& where) {
    std::string errors;
    const auto found = hosttest::psqlRows("SELECT count(*) FROM xdqext.tcommandlocks " + where, &errors);
    return found.size() == 1 && found[0].size() == 1 ? std::stoi(found[0][0]) : -1;
}

using ControlCommand = ControlDb;

TEST_F(ControlCommand, ListingADatabaseWithoutLocksPrintsTheEmptyListingAlone) {
    const Outcome ran = control("LIST ALL LOCKS FOR DATABASE " + kDatabase);
    ASSERT_EQ(ran.result, 0u) << describe(ran.error);
    EXPECT_EQ(ran.output, kHeader + "\n  TVX0381I 0 locks are listed.\n\n");
    // A visual command leaves nothing to print.
    EXPECT_EQ(ran.printed, "");
}

// IDX2 is named without its schema: the session's user is the schema (in
// the host's form, not the process's user name as the system spells it).
// Its base table does not exist, which the command lets pass.
TEST_F(ControlCommand, AnIndexFormListsAndClearsTheIndexAlone) {
    Holder one("IX000001", "S"), two("IX000002", "S");
    ASSERT_TRUE(one.held() && two.held());
    insertLock(0, "IX000001");
    insertLock(0, "IX000002");
    insertLock(1, "", 2);

    Outcome ran = control("LIST ALL LOCKS FOR DATABASE " + kDatabase + " INDEX IDX2");
    ASSERT_EQ(ran.result, 0u) << describe(ran.error);
    EXPECT_NE(ran.output.find("IDX2                    1"), std::string::npos) << ran.output;
    EXPECT_EQ(ran.output.find("IDX1"), std::string::npos) << ran.output;
    EXPECT_NE(ran.output.find("TVX0393I"), std::string::npos) << ran.output;
    EXPECT_NE(ran.output.find("\"" + sessionUser() + "\".\"IDX2\"\n"), std::string::npos) << ran.output;

    ran = control("CLEAR ALL LOCKS FOR DATABASE " + kDatabase + " INDEX IDX2");
    ASSERT_EQ(ran.result, 0u) << describe(ran.error);
    EXPECT_EQ(locks(), "IX000001:1");
    // Only the index's own command lock goes.
    EXPECT_EQ(rowsOf("WHERE indexidentifier = 'IX000002'"), 0);
    EXPECT_EQ(rowsOf(""), 2);
}

TEST_F(ControlCommand, ClearingADatabaseThatIsNotEnabledClearsOnlyTheLockService) {
    Holder one("IX000001", "S");
    ASSERT_TRUE(one.held());
    insertLock(0, "IX000001");
    run("DROP TABLE XDQEXT.TFORMATS");
    TvxUtilities::resetEnablementStatus();

    const Outcome ran = control("CLEAR ALL LOCKS FOR DATABASE " + kDatabase);
    EXPECT_EQ(ran.result, 1u);
    EXPECT_EQ(ran.error.currentEntry().errorCode, 267);
    EXPECT_EQ(locks(), "");
    EXPECT_EQ(rowsOf(""), 1);
}

TEST_F(ControlCommand, ClearingAnEnabledDatabaseEmptiesTheCommandLockTable) {
    Holder one("IX000001", "S");
    ASSERT_TRUE(one.held());
    insertLock(0, "IX000001");
    insertLock(1, "", 1);
    const Outcome ran = control("CLEAR ALL LOCKS FOR DATABASE " + kDatabase);
    ASSERT_EQ(ran.result, 0u) << describe(ran.error);
    EXPECT_EQ(locks(), "");
    EXPECT_EQ(rowsOf(""), 0);
}

// The lock service's entries of indexes the catalog no longer holds (what a
// drop left whose worker failed nested in another command) go with the
// database form; the catalog's indexes keep theirs.
TEST_F(ControlCommand, ClearingAnEnabledDatabaseFreesTheEntriesOfIndexesTheCatalogLacks) {
    {
        Holder gone("IXGONE01", "S"), kept("IX000001", "S");
        ASSERT_TRUE(gone.held() && kept.held());
    }
    const auto inUse = [] {
        TVXLM_LOCK_STATUS* status = nullptr;
        TVXLM_LOCK_ERROR e{0, 0};
        if (TvxGetLockingStatus(service_, kDatabase.c_str(), nullptr, &status, &e) != TVXLM_RC_OK) return -1;
        const int used = static_cast<int>(status->uIndexesInUse);
        TvxFreeStatusMemory(status);
        return used;
    };
    ASSERT_EQ(inUse(), 2);
    const Outcome ran = control("CLEAR ALL LOCKS FOR DATABASE " + kDatabase);
    ASSERT_EQ(ran.result, 0u) << describe(ran.error);
    EXPECT_EQ(inUse(), 1);
    Holder again("IX000001", "S");
    ASSERT_TRUE(again.held());
    EXPECT_EQ(locks(), "IX000001:1") << "the kept entry serves on";
}

TEST_F(ControlCommand, TheCacheOfAnIndexThatDoesNotExistIs132AndNothingIsPrinted) {
    const Outcome ran = control("SHOW CACHE STATUS FOR DATABASE " + kDatabase + " INDEX USR.NOSUCH");
    EXPECT_EQ(ran.result, 1u);
    EXPECT_EQ(ran.error.currentEntry().errorCode, 132);
    EXPECT_EQ(ran.output, "");
}

TEST_F(ControlCommand, ACacheNotActivatedIsReportedAfterTheRunAs401) {
    const Outcome ran = control("SHOW CACHE STATUS FOR DATABASE " + kDatabase + " INDEX USR.IDX1");
    ASSERT_EQ(ran.result, 0u) << describe(ran.error);
    EXPECT_EQ(ran.output, "");
    EXPECT_EQ(ran.printed, "TVX0401I The cache of the text index \"USR\".\"IDX1\" is not activated.\n");
}

// The front end as a child process, against an activated cache of IDX1.
using ControlCommandCache = ControlCacheDb;

TEST_F(ControlCommandCache, TheFrontEndPrintsTheFourCacheMessagesInOrder) {
    activate();
    tvxtest::ChildProcess xdqtext(TVX_XDQTEXT, {"CONTROL", "SHOW", "CACHE", "STATUS", "FOR", "DATABASE",
                                                kDatabase, "INDEX", "USR.IDX1"});
    // Empty lines aside; the end of the output reads as one.
    std::vector<std::string> lines;
    for (int i = 0; i < 12; ++i)
        if (std::string line = xdqtext.line(); !line.empty()) lines.push_back(line);
    EXPECT_EQ(xdqtext.wait(), 0);
    ASSERT_EQ(lines.size(), 4u) << (lines.empty() ? "" : lines[0]);
    EXPECT_EQ(lines[0], "TVX0402I The cache of the text index \"USR\".\"IDX1\" is activated.");
    EXPECT_EQ(lines[1], "TVX0403I Maximum cache size: 64 MB.");
    EXPECT_EQ(lines[2].rfind("TVX0404I Free directory entries: ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("TVX0405I Free cache memory: ", 0), 0u) << lines[3];
}

}  // namespace
