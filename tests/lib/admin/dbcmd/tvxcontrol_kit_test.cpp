// TvxControl on the kit's database: the lock listing byte for byte, the
// command lock listing, clearing the lock service's locks, the cache status
// and the service check.
#include <gtest/gtest.h>

#include <cstdio>
#include <list>
#include <string>

#include "lib/admin/dbcmd/tvxcontrol.h"
#include "tests/lib/admin/dbcmd/control_kit.h"
#include "tvxcmdlk.h"

namespace {

using namespace ctltest;

// A row: database, schema and name in their columns, then the rest as given.
std::string row(const std::string& schema, const std::string& name, const std::string& rest) {
    // The rest starts at a fixed column: 8, 30 and 18 characters and a blank after each make 59.
    // For IDX2 with kOneShared, 14 fill blanks, the separator and the count's five leading blanks
    // stand between the name and the 1.
    return padded(kDatabase, 8) + " " + padded(schema, 30) + " " + padded(name, 18) + " " + rest + "\n";
}

// The S column, then U, IX and X.
const std::string kNoFlags(9, ' ');
// The count is right-aligned in six characters; the nine blanks after it are three flag columns of
// three characters each. A row of searches ends there, without progress columns.
const std::string kThreeShared = "     3" + kNoFlags;
const std::string kOneShared = "     1" + kNoFlags;
// Six blanks for an empty S column, the U flag, blanks for IX and X, then three progress numbers,
// each right-aligned in nine characters, and a closing blank. They are the first three values the
// Holder gives; its fourth does not appear in the row.
const std::string kUpdating =
    std::string(6, ' ') + "  1" + std::string(6, ' ') + "        7        8        9 ";

std::string block(const std::string& text) { return "\n  " + text + "\n"; }

// The three lists are parallel: the same position in each describes one index, so IX000001 is
// USR.IDX1 and IX000002 is IDX2 in the session user's schema. Adding an index means extending all
// three in the same order.
class ControlList : public ControlDb {
protected:
    const std::list<std::string> ids_{"IX000001", "IX000002"};
    // IDX2's schema, the session's user, is known once connected.
    std::list<std::string> schemas() const { return {"USR", sessionUser()}; }
    const std::list<std::string> names_{"IDX1", "IDX2"};
};

TEST_F(ControlList, ADatabaseTheLockTableLacksGivesTheHeaderAnd381With0) {
    TvxError error;
    std::list<std::string> messages;
    Output out;
    ASSERT_EQ(TvxControl::listLocks(hosttest::kInstance, "NODB", ids_, schemas(), names_, error, messages),
              0u)
        << describe(error);
    // The closing empty line is a message of its own, so the list has three elements, and the
    // printed text is these elements joined with nothing added.
    const std::list<std::string> expected = {kHeader, block("TVX0381I 0 locks are listed."), "\n"};
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(out.text(), joined(expected));
    EXPECT_TRUE(holdsNoError(error));
}

// Three searches on IDX1, a search on an index the catalog lists lack
// between two found ones, and an update of IDX2 with its progress.
TEST_F(ControlList, RowsShowSharedCountsFlagsProgressAndUnknownIndexes) {
    // Three holders of one index share one row with the count 3, so the five holders here give
    // three rows.
    Holder s1("IX000001", "S"), s2("IX000001", "S"), s3("IX000001", "S");
    // IXGONE is not in ids_, so its schema and name are shown as question marks, yet it still
    // counts as a listed lock and as an entry in use.
    Holder gone("IXGONE", "S");
    Holder update("IX000002", "U", {"7", "8", "9", "1"});
    ASSERT_TRUE(s1.held() && s2.held() && s3.held() && gone.held() && update.held());

    TvxError error;
    std::list<std::string> messages;
    Output out;
    ASSERT_EQ(TvxControl::listLocks(hosttest::kInstance, kDatabase, ids_, schemas(), names_, error, messages),
              0u)
        << describe(error);
    // The rows stand in the order in which the locks were taken, with the unknown index in the
    // middle.
    const std::list<std::string> expected = {
        kHeader,
        row("USR", "IDX1", kThreeShared),
        row("?", "?", kOneShared),
        row(sessionUser(), "IDX2", kUpdating),
        block("TVX0382I 3 locks are listed; 3 of 25 index lock entries are in use."),
        "\n"};
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(out.text(), joined(expected));

    // One index: its row alone, and no capacity (381).
    messages.clear();
    // The form for one index takes single values instead of lists. The messages are emptied first
    // so that the comparison sees this listing alone.
    ASSERT_EQ(TvxControl::listLocks(hosttest::kInstance, kDatabase, "IX000002", sessionUser(), "IDX2", error,
                                    messages),
              0u);
    EXPECT_EQ(messages, (std::list<std::string>{kHeader, row(sessionUser(), "IDX2", kUpdating),
                                                block("TVX0381I 1 locks are listed."), "\n"}));
}

TEST_F(ControlList, ClearingRemovesTheLocksOfTheDatabaseOrOfOneIndex) {
    // IX000002 has an updater and a searcher at once, which locks() writes as 1U: one shared lock
    // plus the update flag.
    Holder a("IX000001", "S"), b("IX000002", "U", {"1", "2", "3", "1"}), c("IX000002", "S");
    ASSERT_TRUE(a.held() && b.held() && c.held());
    ASSERT_EQ(locks(), "IX000001:1 IX000002:1U");
    TvxError error;
    // Clearing by index takes both the shared and the update lock of IX000002, although their
    // holders still exist, and leaves IX000001 alone.
    ASSERT_EQ(TvxControl::clearLocks(hosttest::kInstance, kDatabase, "IX000002", error), 0u)
        << describe(error);
    EXPECT_EQ(locks(), "IX000001:1");
    ASSERT_EQ(TvxControl::clearLocks(hosttest::kInstance, kDatabase, error), 0u) << describe(error);
    EXPECT_EQ(locks(), "");
    // What the table does not hold is no failure.
    EXPECT_EQ(TvxControl::clearLocks(hosttest::kInstance, "NODB", error), 0u);
    EXPECT_EQ(TvxControl::clearLocks(hosttest::kInstance, kDatabase, "IXNONE", error), 0u);
    EXPECT_TRUE(holdsNoError(error));
}

TEST_F(ControlList, CommandLockRowsGive393TheQuotedIndexesAndTheDatabaseMessage) {
    TvxError error;
    std::list<std::string> messages;
    std::list<TvxCommandLock> rows;
    {
        // No rows: nothing at all.
        Output out;
        ASSERT_EQ(TvxCommandLock::getLockList(*conn_, rows, error), 0u) << describe(error);
        EXPECT_EQ(TvxControl::listCommandLocks(rows, error, messages), 0u);
        EXPECT_EQ(out.text(), "");
        EXPECT_TRUE(messages.empty());
    }
    const std::string indexLines =
        "            \"USR\".\"IDX1\"\n            \"" + sessionUser() + "\".\"IDX2\"\n";
    // The command number of the database row picks the message: 2 and 1 have texts of their own,
    // and 9 stands for a number that gets the general one.
    const struct {
        int command;
        const char* text;
    } cases[] = {{2, "TVX0392I The database is locked by DISABLE DATABASE."},
                 {1, "TVX0391I The database is locked by ENABLE DATABASE."},
                 {9, "TVX0390I The database is locked by a command."}};
    for (const auto& c : cases) {
        deleteLocks();
        // Scope 1 with an empty identifier is the database row, scope 0 an index row. The numbers
        // 9 and 7 of the index rows leave no trace in the expected text.
        insertLock(1, "", c.command);
        insertLock(0, "IX000001", 9);
        insertLock(0, "IX000002", 7);
        rows.clear();
        messages.clear();
        ASSERT_EQ(TvxCommandLock::getLockList(*conn_, rows, error), 0u) << describe(error);
        // The database row may come first: the index lines keep their
        // order and the database message follows them.
        rows.sort([](TvxCommandLock& a, TvxCommandLock& b) {
            // The higher scope sorts first, so scopes 0, 0, 1 become the database row followed by
            // IDX1 and IDX2 by name.
            return a.ivLockScope.getValue() > b.ivLockScope.getValue() ||
                   (a.ivLockScope.getValue() == b.ivLockScope.getValue() &&
                    a.getIndexName() < b.getIndexName());
        });
        Output out;
        EXPECT_EQ(TvxControl::listCommandLocks(rows, error, messages), 0u);
        const std::string expected =
            block("TVX0393I Text indexes locked by commands:") + indexLines + "\n" + block(c.text) + "\n";
        EXPECT_EQ(out.text(), expected) << c.command;
        EXPECT_EQ(joined(messages), expected);
    }
}

class ControlCache : public ControlCacheDb {
protected:
    // Code, kind and inserts of every entry, oldest first.
    static std::vector<std::string> entries(const TvxError& error) {
        std::vector<std::string> out;
        // The member current is the position of the last entry, not a count, so the bound is
        // inclusive: four entries mean current is 3.
        for (int i = 0; i <= error.ivErrorInfo.current; ++i) {
            const TvxErrorEntry& e = error.ivErrorInfo.entries[i];
            // The letter E means just that the kind is not informational. An entry reads like
            // "401I USR IDX1 r88": code and kind, inserts, then the reason.
            std::string text = std::to_string(e.errorCode) + (e.kind == TVX_ERROR_INFORMATIONAL ? "I" : "E");
            for (int k = 0; k < e.insertCount; ++k) text += std::string(" ") + e.insertTexts[k];
            out.push_back(text + " r" + std::to_string(e.reason));
        }
        return out;
    }
    uint32_t show(TvxError& error, std::list<std::string>& messages) {
        return TvxControl::showCacheStatus(hosttest::kInstance, kDatabase, 0, "IX000001", "USR", "IDX1",
                                           error, messages);
    }
};

TEST_F(ControlCache, AnActivatedCacheGives402To405OldestFirst) {
    activate();
    TvxError error;
    std::list<std::string> messages;
    Output out;
    ASSERT_EQ(show(error, messages), 0u) << describe(error);
    // This must stop the test on a wrong size, since the lines below index the vector without a
    // check.
    ASSERT_EQ(entries(error).size(), 4u);
    EXPECT_EQ(entries(error)[0], "402E USR IDX1 r88");
    EXPECT_EQ(entries(error)[1], "403E 64 r88");
    // The free entries and free memory are not fixed here, so just the code and kind are compared.
    EXPECT_EQ(entries(error)[2].substr(0, 5), "404E ");
    EXPECT_EQ(entries(error)[3].substr(0, 5), "405E ");
    EXPECT_TRUE(error.ivOldestFirst);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(out.text(), "");
}

TEST_F(ControlCache, ACacheNotActivatedOrStillLoadingGives401) {
    TvxError error;
    std::list<std::string> messages;
    // A cache that is not activated is a successful answer: the result is 0 and the finding is an
    // informational entry.
    ASSERT_EQ(show(error, messages), 0u) << describe(error);
    EXPECT_EQ(entries(error), (std::vector<std::string>{"401I USR IDX1 r88"}));

    activate();
    {
        // An update of another kind leaves the cache activated.
        Holder update("IX000001", "U", {"0", "0", "0", "1"});
        ASSERT_TRUE(update.held());
        // Each further call gets an error object of its own, so that entries() shows what that
        // call alone reported.
        TvxError other;
        ASSERT_EQ(show(other, messages), 0u);
        EXPECT_EQ(entries(other).size(), 4u);
    }
    // The fourth value makes the difference: with 1 above the cache still counted as activated,
    // with 2 the update counts as a load in progress, and the report falls back to 401.
    Holder loading("IX000001", "U", {"5", "0", "0", "2"});
    ASSERT_TRUE(loading.held());
    // Starts as the opposite of the expected answer, so the check below proves that the call set
    // it.
    bool activating = false;
    TvxError check;
    ASSERT_EQ(TvxControl::checkActivation(hosttest::kInstance, kDatabase, "IX000001", activating, check), 0u);
    EXPECT_TRUE(activating);
    TvxError loaded;
    ASSERT_EQ(show(loaded, messages), 0u) << describe(loaded);
    EXPECT_EQ(entries(loaded), (std::vector<std::string>{"401I USR IDX1 r88"}));
}

TEST_F(ControlList, TheServiceCheckFindsARunningLockServiceOnly) {
    TvxError error;
    EXPECT_EQ(TvxControl::checkService(hosttest::kInstance, error), 0u);
    EXPECT_TRUE(holdsNoError(error));
    // The failure is reported as 184 with reason 9, the same pair that CONTROL STATUS gives for a
    // stopped instance.
    EXPECT_EQ(TvxControl::checkService("NOLOCKS", error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 184);
    EXPECT_EQ(error.currentEntry().reason, 9u);
    // Without a lock service nothing can be listed, cleared or checked.
    error.reset();
    std::list<std::string> messages;
    EXPECT_EQ(TvxControl::listLocks("NOLOCKS", kDatabase, ids_, schemas(), names_, error, messages), 1u);
    // Here the error is of the lock manager's kind, and the reason tells the calls apart: 1 for
    // the listing, 11 for the activation check.
    EXPECT_EQ(error.currentEntry().kind, TVX_ERROR_LOCKMGR);
    EXPECT_EQ(error.currentEntry().reason, 1u);
    EXPECT_TRUE(messages.empty());
    error.reset();
    // Starts as true because a failed check must also reset the answer to false, not just leave it
    // untouched.
    bool activating = true;
    EXPECT_EQ(TvxControl::checkActivation("NOLOCKS", kDatabase, "IX000001", activating, error), 1u);
    EXPECT_EQ(error.currentEntry().reason, 11u);
    EXPECT_FALSE(activating);
}

}  // namespace
