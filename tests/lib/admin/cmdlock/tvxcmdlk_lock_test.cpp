// Taking command locks on the kit's database: the conflict matrix (every
// requested kind against every kind of row already there), a database
// request meeting both kinds of row in either order, the row that a lock
// writes, and three processes racing for one index.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "tests/lib/admin/cmdlock/cmdlock_kit.h"
#include "tests/lib/util/catalog/tvxcatalog_kit.h"
#include "tests/support/child_process.h"
#include "zol_utils.h"

namespace {

using locktest::conflict;
using locktest::entryOf;
using locktest::Row;
using utiltest::describe;
using utiltest::holdsNoError;
using utiltest::Injection;
using utiltest::Prepared;
using Texts = std::vector<std::string>;

class Lock : public locktest::LockTable {};

// The id of a process that has run and been reaped.
long long endedProcess() {
    tvxtest::ChildProcess child("/bin/true", {});
    const long long pid = child.pid();
    child.wait();
    return pid;
}

enum class Requested { Index, Database, DatabaseForced, Object };

// A lock of the requested kind on index IX1 (or the database).
std::unique_ptr<TvxCommandLock> requestOf(Requested kind, TvxError& error) {
    if (kind == Requested::Database || kind == Requested::DatabaseForced) {
        auto lock = std::make_unique<TvxCommandLock>(2, 0, error);
        lock->ivForced = kind == Requested::DatabaseForced;
        return lock;
    }
    auto lock = std::make_unique<TvxCommandLock>("IX1", 7, 0, error);
    if (kind == Requested::Object) lock->ivLockScope.setValue(2, error);
    return lock;
}

TEST_F(Lock, TheConflictMatrix) {
    struct Held {
        int scope;
        const char* identifier;
    };
    const Held sameIndex{0, "IX1"}, otherIndex{0, "IX2"}, database{1, ""}, sameObject{2, "IX1"},
        otherObject{2, "IX2"};
    struct Case {
        Requested requested;
        Held held;
        int refusal;  // 0: granted
    };
    const std::vector<Case> cases = {
        {Requested::Index, sameIndex, 233},          {Requested::Index, otherIndex, 0},
        {Requested::Index, database, 233},           {Requested::Index, sameObject, 0},
        {Requested::Index, otherObject, 0},          {Requested::Database, sameIndex, 234},
        {Requested::Database, otherIndex, 234},      {Requested::Database, database, 233},
        {Requested::Database, sameObject, 0},        {Requested::Database, otherObject, 0},
        {Requested::DatabaseForced, sameIndex, 0},   {Requested::DatabaseForced, otherIndex, 0},
        {Requested::DatabaseForced, database, 233},  {Requested::DatabaseForced, sameObject, 0},
        {Requested::DatabaseForced, otherObject, 0}, {Requested::Object, sameIndex, 0},
        {Requested::Object, otherIndex, 0},          {Requested::Object, database, 0},
        {Requested::Object, sameObject, 233},        {Requested::Object, otherObject, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        deleteLocks();
        insertLock(c.held.scope, c.held.identifier);
        const std::vector<Row> before = rows();
        TvxError error;
        auto lock = requestOf(c.requested, error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
        const uint32_t result = lock->lock(*conn_, error);
        if (c.refusal == 0) {
            EXPECT_EQ(result, 0u) << describe(error);
            EXPECT_EQ(lock->ivLockCount, 1);
            EXPECT_EQ(rows().size(), 2u);
            EXPECT_EQ(lock->unlock(*conn_, error), 0u) << describe(error);
        } else {
            EXPECT_NE(result, 0u);
            EXPECT_EQ(entryOf(error), conflict(c.refusal));
            EXPECT_EQ(lock->ivLockCount, 0);
        }
        EXPECT_EQ(rows(), before);
        EXPECT_FALSE(tableLocked());
    }
}

// The first row the server returns no longer decides: a scope-1 row wins
// over a scope-0 row wherever it stands.
TEST_F(Lock, ADatabaseRequestMeetingBothKindsOfRowIs233InEitherOrder) {
    for (bool databaseFirst : {false, true}) {
        SCOPED_TRACE(databaseFirst ? "database row first" : "index row first");
        deleteLocks();
        if (databaseFirst) insertLock(1, "");
        insertLock(0, "IX1");
        insertLock(0, "IX2");
        if (!databaseFirst) insertLock(1, "");
        TvxError error;
        TvxCommandLock lock(2, 0, error);
        EXPECT_NE(lock.lock(*conn_, error), 0u);
        EXPECT_EQ(entryOf(error), conflict(233));
        EXPECT_EQ(rows().size(), 3u);
    }
}

TEST_F(Lock, TheRowNamesTheCommandTheProcessTheThreadAndThePartition) {
    TvxError error;
    TvxCommandLock index("IX1", 9, 3, error);
    TvxCommandLock database(22, 4, error);
    database.ivForced = true;
    ASSERT_EQ(index.lock(*conn_, error), 0u) << describe(error);
    ASSERT_EQ(database.lock(*conn_, error), 0u) << describe(error);
    const long long process = static_cast<int32_t>(ZolClProcessProperty().getId());
    const long long thread = static_cast<int32_t>(ZolClThreadProperty().getId());
    EXPECT_EQ(process, ::getpid());
    EXPECT_EQ(rows(), (std::vector<Row>{{0, "IX1", 9, process, thread, 3}, {1, "", 22, process, thread, 4}}));
    EXPECT_EQ(index.ivDatabaseAlias, conn_->getDatabaseAlias());
    std::string errors;
    EXPECT_EQ(hosttest::psqlRows("SELECT count(*) FROM xdqext.tcommandlocks WHERE locktime IS NULL OR "
                                 "locktime < localtimestamp - interval '1 hour'",
                                 &errors),
              (std::vector<std::vector<std::string>>{{"0"}}))
        << errors;
    EXPECT_EQ(index.unlock(*conn_, error), 0u) << describe(error);
    EXPECT_EQ(database.unlock(*conn_, error), 0u) << describe(error);
    EXPECT_EQ(rows(), std::vector<Row>{});
}

// A row whose holder has ended goes with the next lock, whichever index it
// names; a holder that runs still refuses; one that cannot be told (a
// partition the instance does not have) refuses with 235, which names the
// process and the partition.
TEST_F(Lock, RowsOfEndedHoldersGoWithTheNextLock) {
    const long long ended = endedProcess();
    ASSERT_GT(ended, 0);
    deleteLocks();
    insertLock(0, "IX1", 9, ended);
    insertLock(0, "IX9", 8, ended);
    insertLock(0, "IX2", 9, 1);  // process 1 runs
    TvxError error;
    TvxCommandLock mine("IX1", 7, 0, error);
    ASSERT_EQ(mine.lock(*conn_, error), 0u) << describe(error);
    const long long self = static_cast<int32_t>(ZolClProcessProperty().getId());
    const long long thread = static_cast<int32_t>(ZolClThreadProperty().getId());
    EXPECT_EQ(rows(), (std::vector<Row>{{0, "IX1", 7, self, thread, 0}, {0, "IX2", 9, 1, 2, 0}}));
    ASSERT_EQ(mine.unlock(*conn_, error), 0u) << describe(error);

    TvxCommandLock running("IX2", 7, 0, error);
    EXPECT_NE(running.lock(*conn_, error), 0u);
    EXPECT_EQ(entryOf(error), conflict(233));

    deleteLocks();
    insertLock(0, "IX3", 9, ended, 2, 7);
    TvxError refused;
    TvxCommandLock elsewhere("IX3", 7, 0, refused);
    EXPECT_NE(elsewhere.lock(*conn_, refused), 0u);
    EXPECT_EQ(entryOf(refused),
              (locktest::Entry{TVX_ERROR_TVX, 235, 0x1B000000u | TVX_FN_COMMAND_LOCK_CHECK, 12, 2}));
    EXPECT_EQ(rows().size(), 1u) << "a holder that cannot be told keeps its row";
    EXPECT_FALSE(tableLocked());
}

// A command killed while it holds its lock: the next command on the index
// gets it.
TEST_F(Lock, TheLockOfAKilledProcessGoesToTheNextCommand) {
    deleteLocks();
    tvxtest::ChildProcess child(TVX_CMDLOCK_CHILD, {hosttest::kAlias, "IXK"});
    ASSERT_EQ(child.line(), "ready");
    child.send("go");
    ASSERT_EQ(child.line(), "0 1");
    child.killHard();
    ASSERT_EQ(rows().size(), 1u);
    TvxError error;
    TvxCommandLock mine("IXK", 9, 0, error);
    ASSERT_EQ(mine.lock(*conn_, error), 0u) << describe(error);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].process, static_cast<int32_t>(ZolClProcessProperty().getId()));
    EXPECT_EQ(mine.unlock(*conn_, error), 0u) << describe(error);
}

// The texts the server is given, per operation: whatever the requested
// scope, lock reads the rows once under its table lock.
TEST_F(Lock, EveryStatementIsTheTablesOwnText) {
    const std::string lockTable = "LOCK TABLE \"XDQEXT\".\"TCOMMANDLOCKS\" IN EXCLUSIVE MODE";
    const std::string insert =
        "INSERT INTO \"XDQEXT\".\"TCOMMANDLOCKS\" (\"COMMANDIDENTIFIER\",\"INDEXIDENTIFIER\",\"LOCKSCOPE\","
        "\"PROCESSIDENTIFIER\",\"THREADIDENTIFIER\",\"NODENUMBER\",\"LOCKTIME\") "
        "VALUES(?,?,?,?,?,?,CURRENT TIMESTAMP)";
    const std::string remove =
        "DELETE FROM \"XDQEXT\".\"TCOMMANDLOCKS\" WHERE LOCKSCOPE = ? AND INDEXIDENTIFIER = ?";
    const std::string read =
        "SELECT LOCKSCOPE, INDEXIDENTIFIER, PROCESSIDENTIFIER, NODENUMBER FROM \"XDQEXT\".\"TCOMMANDLOCKS\"";
    for (Requested requested :
         {Requested::Index, Requested::Database, Requested::DatabaseForced, Requested::Object}) {
        SCOPED_TRACE("requested kind " + std::to_string(static_cast<int>(requested)));
        TvxError error;
        auto lock = requestOf(requested, error);
        Injection injection;
        injection.table().SQLPrepare = Prepared::prepare;
        Prepared::clear();
        ASSERT_EQ(lock->lock(*conn_, error), 0u) << describe(error);
        ASSERT_EQ(lock->unlock(*conn_, error), 0u) << describe(error);
        EXPECT_EQ(Prepared::texts, (Texts{lockTable, read, insert, remove}));
    }
    TvxError error;
    std::list<TvxCommandLock> locks;
    Injection injection;
    injection.table().SQLPrepare = Prepared::prepare;
    Prepared::clear();
    ASSERT_EQ(TvxCommandLock::clear("IX1", *conn_, error), 0u) << describe(error);
    ASSERT_EQ(TvxCommandLock::clear(*conn_, error), 0u) << describe(error);
    ASSERT_EQ(TvxCommandLock::getLockList("IX1", *conn_, locks, error), 0u) << describe(error);
    ASSERT_EQ(TvxCommandLock::getLockList(*conn_, locks, error), 0u) << describe(error);
    EXPECT_EQ(
        Prepared::texts,
        (Texts{remove, "DELETE FROM \"XDQEXT\".\"TCOMMANDLOCKS\" WHERE 1 = 1",
               "SELECT L.COMMANDIDENTIFIER, L.LOCKSCOPE, L.PROCESSIDENTIFIER, L.THREADIDENTIFIER, "
               "L.NODENUMBER, L.LOCKTIME, X.INDEXSCHEMA, X.INDEXNAME FROM \"XDQEXT\".\"TCOMMANDLOCKS\" L, "
               "XDQEXT.TTEXTINDEXES X WHERE  L.INDEXIDENTIFIER = X.INDEXIDENTIFIER AND L.INDEXIDENTIFIER "
               "= ? FOR READ ONLY",
               "WITH XTX (INDEXIDENTIFIER, INDEXSCHEMA, INDEXNAME) AS (SELECT INDEXIDENTIFIER, "
               "INDEXSCHEMA, INDEXNAME FROM XDQEXT.TTEXTINDEXES UNION ALL VALUES ('', '', '')) SELECT "
               "L.COMMANDIDENTIFIER, L.INDEXIDENTIFIER, L.LOCKSCOPE, L.PROCESSIDENTIFIER, "
               "L.THREADIDENTIFIER, L.NODENUMBER, L.LOCKTIME, X.INDEXSCHEMA, X.INDEXNAME FROM "
               "\"XDQEXT\".\"TCOMMANDLOCKS\" L, XTX X WHERE  L.INDEXIDENTIFIER = X.INDEXIDENTIFIER FOR "
               "READ ONLY"}));
}

// The table lock makes the test and the insert of each request one unit:
// the two children and this process ask at once, and exactly one wins.
TEST_F(Lock, ThreeProcessesLockingOneIndexAtOnceGiveOneLock) {
    std::vector<std::unique_ptr<tvxtest::ChildProcess>> children;
    for (int c = 0; c < 2; ++c) {
        children.push_back(std::make_unique<tvxtest::ChildProcess>(
            TVX_CMDLOCK_CHILD, std::vector<std::string>{hosttest::kAlias, "IXR"}));
        ASSERT_GT(children.back()->pid(), 0);
        ASSERT_EQ(children.back()->line(), "ready");
    }
    TvxError error;
    TvxCommandLock mine("IXR", 9, 0, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    for (auto& child : children) child->send("go");
    std::vector<int> codes;
    long long winner = mine.lock(*conn_, error) == 0 ? ::getpid() : 0;
    codes.push_back(error.currentEntry().errorCode);
    for (auto& child : children) {
        int result = -1, code = -1;
        const std::string line = child->line();
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %d", &result, &code), 2) << line;
        if (result == 0) winner = child->pid();
        codes.push_back(code);
    }
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{1, 233, 233}));
    const std::vector<Row> held = rows();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].process, winner);
    for (auto& child : children) {
        child->closeInput();
        EXPECT_EQ(child->wait(), 0);
    }
    TvxError clean;
    EXPECT_EQ(mine.unlock(*conn_, clean), 0u) << describe(clean);
    EXPECT_EQ(rows(), std::vector<Row>{});
}

}  // namespace
