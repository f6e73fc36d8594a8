// The CONTROL command's operations on the kit's database: clearing one
// index and every row, the lock lists (an index missing from the catalog,
// one index, all rows with database locks and rows of missing indexes,
// lists that already hold elements), and every operation handed an error
// object that already holds an error.
#include <algorithm>
#include <cstdio>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "tests/lib/admin/cmdlock/cmdlock_kit.h"

namespace {

using locktest::Row;
using utiltest::describe;
using utiltest::holdsNoError;

// One element of a lock list: its row, the time as the server formats it
// (to the microsecond), the index schema and name.
struct Listed {
    Row row;
    std::string time, schema, name;
    bool operator==(const Listed&) const = default;
    bool operator<(const Listed& o) const { return row < o.row; }
};

void PrintTo(const Listed& l, std::ostream* os) {
    locktest::PrintTo(l.row, os);
    *os << " " << l.time << " '" << l.schema << "'.'" << l.name << "'";
}

std::string timeOf(const TvxCLITimeStamp& value) {
    if (value.isNull()) return "<NULL>";
    const host::cli::TIMESTAMP_STRUCT t = value.getValue();
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u.%06u", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.fraction / 1000);
    return text;
}

// The elements after the first `kept`, in row order.
std::vector<Listed> listedOf(std::list<TvxCommandLock>& locks, size_t kept) {
    std::vector<Listed> out;
    size_t i = 0;
    for (TvxCommandLock& l : locks) {
        if (i++ < kept) continue;
        out.push_back({{l.ivLockScope.getValue(), ixtest::bytesOf(l.ivIndexIdentifier),
                        l.ivCommandIdentifier.getValue(), l.ivProcessIdentifier.getValue(),
                        l.ivThreadIdentifier.getValue(), l.ivNodeNumber.getValue()},
                       timeOf(l.ivLockTime),
                       l.getIndexSchema(),
                       l.getIndexName()});
    }
    std::sort(out.begin(), out.end());
    return out;
}

class Control : public locktest::LockTable {
protected:
    // The server's LOCKTIME of the row.
    std::string lockTime(int scope, const std::string& identifier) {
        std::string errors;
        const auto found = hosttest::psqlRows(
            "SELECT to_char(locktime, 'YYYY-MM-DD HH24:MI:SS.US') FROM xdqext.tcommandlocks WHERE lockscope "
            "= " +
                std::to_string(scope) + " AND indexidentifier = '" + identifier + "'",
            &errors);
        EXPECT_EQ(errors, "");
        return found.size() == 1 && found[0].size() == 1 ? found[0][0] : "<none>";
    }
    // A list that holds one element (a copy, as the lists hold) before
    // the call.
    static std::list<TvxCommandLock> oneElement() {
        TvxError error;
        const TvxCommandLock kept("KEPT", 1, 0, error);
        return std::list<TvxCommandLock>{kept};
    }
};

TEST_F(Control, ClearForOneIndexRemovesItsIndexLockOnlyAndCommits) {
    insertLock(0, "IX1");
    insertLock(2, "IX1");
    insertLock(0, "IX2");
    insertLock(1, "");
    TvxError error;
    EXPECT_EQ(TvxCommandLock::clear("IX1", *conn_, error), 0u) << describe(error);
    EXPECT_EQ(rows(),
              (std::vector<Row>{{0, "IX2", 9, 1, 2, 0}, {1, "", 9, 1, 2, 0}, {2, "IX1", 9, 1, 2, 0}}));
    EXPECT_TRUE(TvxCommandLock::cvInstanceList.empty());
    EXPECT_EQ(TvxCommandLock::clear(*conn_, error), 0u) << describe(error);
    EXPECT_EQ(rows(), std::vector<Row>{});
}

TEST_F(Control, AListForAnIndexMissingFromTheCatalogAddsNothing) {
    insertLock(0, "IXN");
    insertLock(2, "IXN");
    TvxError error;
    std::list<TvxCommandLock> locks = oneElement();
    EXPECT_EQ(TvxCommandLock::getLockList("IXN", *conn_, locks, error), 0u) << describe(error);
    EXPECT_EQ(locks.size(), 1u);
    EXPECT_TRUE(holdsNoError(error));
}

TEST_F(Control, AListForOneIndexAppendsItsRowsWithTimeSchemaAndName) {
    insertIndex("IX1", "S1", "N1");
    insertLock(0, "IX1", 7, 11, 12, 3);
    insertLock(2, "IX1", 9, 13, 14, 4);
    insertLock(0, "IX2");
    TvxError error;
    std::list<TvxCommandLock> locks = oneElement();
    ASSERT_EQ(TvxCommandLock::getLockList("IX1", *conn_, locks, error), 0u) << describe(error);
    EXPECT_EQ(ixtest::bytesOf(locks.front().ivIndexIdentifier), "KEPT");
    EXPECT_EQ(listedOf(locks, 1),
              (std::vector<Listed>{{{0, "IX1", 7, 11, 12, 3}, lockTime(0, "IX1"), "S1", "N1"},
                                   {{2, "IX1", 9, 13, 14, 4}, lockTime(2, "IX1"), "S1", "N1"}}));
    for (const TvxCommandLock& l : locks) EXPECT_EQ(l.ivLockCount, 0);
    EXPECT_TRUE(TvxCommandLock::cvInstanceList.empty());
}

TEST_F(Control, TheListOfAllRowsShowsDatabaseLocksAndOmitsIndexesMissingFromTheCatalog) {
    insertIndex("IX1", "S1", "N1");
    insertIndex("IX2", "S2", "N2");
    insertLock(0, "IX1", 7, 11, 12, 3);
    insertLock(1, "", 2, 21, 22, 0);
    insertLock(0, "IXN");
    insertLock(2, "IX2", 9, 31, 32, 1);
    TvxError error;
    std::list<TvxCommandLock> locks = oneElement();
    ASSERT_EQ(TvxCommandLock::getLockList(*conn_, locks, error), 0u) << describe(error);
    EXPECT_EQ(listedOf(locks, 1),
              (std::vector<Listed>{{{0, "IX1", 7, 11, 12, 3}, lockTime(0, "IX1"), "S1", "N1"},
                                   {{1, "", 2, 21, 22, 0}, lockTime(1, ""), "", ""},
                                   {{2, "IX2", 9, 31, 32, 1}, lockTime(2, "IX2"), "S2", "N2"}}));
    EXPECT_TRUE(TvxCommandLock::cvInstanceList.empty());
}

// No statement runs; lock, unlock and the all-rows clear still commit
// what the caller left pending.
TEST_F(Control, AnErrorHeldOnEntryRunsNoStatement) {
    insertIndex("IX1", "S1", "N1");
    insertLock(0, "IX1");
    TvxError clean;
    TvxCommandLock lock("IX1", 7, 0, clean);
    TvxCommandLock database(2, 0, clean);
    database.ivLockCount = 1;  // so that unlock would delete
    ASSERT_TRUE(holdsNoError(clean)) << describe(clean);
    const std::vector<Row> before = rows();
    using Operation = uint32_t (*)(TvxCommandLock&, TvxCommandLock&, TvxCLIConnection&, TvxError&);
    const std::vector<std::pair<const char*, Operation>> operations = {
        {"lock",
         [](TvxCommandLock& l, TvxCommandLock&, TvxCLIConnection& c, TvxError& e) { return l.lock(c, e); }},
        {"unlock",
         [](TvxCommandLock&, TvxCommandLock& d, TvxCLIConnection& c, TvxError& e) { return d.unlock(c, e); }},
        {"clear all", [](TvxCommandLock&, TvxCommandLock&, TvxCLIConnection& c,
                         TvxError& e) { return TvxCommandLock::clear(c, e); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        run("CREATE TABLE {S}.PENDING (N INTEGER)");
        TvxError error;
        error.setTvxError(200, 0x1B00ABCD, 1);
        {
            TvxError other;
            TvxCLIOtherStmt pending(*conn_, sqlIn("INSERT INTO {S}.PENDING VALUES (1)"), other);
            ASSERT_EQ(pending.execute(other), 0u) << describe(other);
        }
        EXPECT_NE(operation(lock, database, *conn_, error), 0u);
        EXPECT_EQ(error.currentEntry().errorCode, 200);
        EXPECT_EQ(rows(), before);
        std::string errors;
        EXPECT_EQ(hosttest::psqlRows("SELECT count(*) FROM " + pg_ + ".pending", &errors),
                  (std::vector<std::vector<std::string>>{{"1"}}))
            << errors;
        run("DROP TABLE {S}.PENDING");
    }
    EXPECT_EQ(lock.ivLockCount, 0);
    EXPECT_EQ(database.ivLockCount, 1);
    database.ivLockCount = 0;

    TvxError error;
    error.setTvxError(200, 0x1B00ABCD, 1);
    std::list<TvxCommandLock> locks = oneElement();
    EXPECT_NE(TvxCommandLock::clear("IX1", *conn_, error), 0u);
    EXPECT_NE(TvxCommandLock::getLockList("IX1", *conn_, locks, error), 0u);
    EXPECT_NE(TvxCommandLock::getLockList(*conn_, locks, error), 0u);
    EXPECT_EQ(locks.size(), 1u);
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(error.currentEntry().errorCode, 200);
}

}  // namespace
