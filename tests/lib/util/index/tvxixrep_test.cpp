// Change tracking of a new index through a replication capture table:
// the setter's refusals, its flags and server values, locally and through
// nicknames, and the TTEXTREPLICATION row written and read back.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <new>
#include <string>

#include "tests/lib/util/changelog/tvxlgcap_kit.h"

namespace {

// The next nothrow allocation of this size fails (0: none).
size_t failingSize = 0;

}  // namespace

// Replaces the nothrow form of global new for the whole test program. The failure fires once:
// failingSize is cleared before null is returned, so later allocations of the same size succeed.
// The match is by size alone, so the first nothrow request of that many bytes takes it, whatever
// type it is for.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (failingSize != 0 && size == failingSize) {
        failingSize = 0;
        return nullptr;
    }
    // The function is noexcept, so a bad_alloc that left it would end the program; it becomes the
    // null that nothrow callers test for.
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace lgtest {
namespace {

using utiltest::Failure;
using utiltest::failureOf;
using Rows = std::vector<std::vector<std::string>>;

class Replication : public CaptureDb {
protected:
    // A new definition over `table` of `schema` (the test's DOCS1 by default).
    std::unique_ptr<CaptureRecord> fresh(const std::string& schema = "", const std::string& table = "DOCS1") {
        // The identifier depends on id_ alone, so every definition made in one test has the same
        // one. A test can therefore make several but should insert only one of them.
        ixtest::NewIndex v;
        v.identifier = "IX" + id_.substr(0, 6);
        v.tableSchema = schema.empty() ? schema_ : schema;
        v.tableName = table;
        v.ccsid = static_cast<int>(ccsid_);
        v.format = 100000;
        TvxError error;
        auto ix = std::make_unique<CaptureRecord>(v, *conn_, error);
        // ASSERT macros return void and cannot be used in a function that returns a value, so a
        // failure here is recorded and the test goes on.
        EXPECT_TRUE(holdsNoError(error)) << describe(error);
        EXPECT_EQ(ix->setNodeInfo({0}, error), 0u);
        return ix;
    }
    std::string text(const TvxCLIDataType& value) { return ixtest::bytesOf(value); }
};

TEST_F(Replication, ALocalCaptureTableOverALocalTableWritesNoReplicationRow) {
    makeCapture();
    auto ix = fresh();
    TvxError error;
    // The control schema comes first, then the schema and name of the capture table. Both schemas
    // are control_ here; the refusal cases pass different ones, and their error tokens show which
    // is which.
    ASSERT_EQ(ix->setIncrementalUpdateReplication(control_, control_, "CDDOCS1", *conn_, error), 0u)
        << describe(error);
    EXPECT_TRUE(ix->ivReplicationCapture);
    EXPECT_FALSE(ix->ivRemoteSource);
    EXPECT_EQ(ix->getLogTableSchema() + "." + ix->getLogTableName(), control_ + ".CDDOCS1");
    EXPECT_EQ(ix->getLocalControlSchema(), control_);
    ASSERT_EQ(ix->insertEntries(*conn_, error), 0u) << describe(error);
    ASSERT_EQ(conn_->commit(error), 0u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TTEXTREPLICATION"), 0);
    // Reads the definition back by identifier. The capture flag is expected to be true although
    // the replication table is empty, so it cannot depend on a row there.
    CaptureRecord read(ix->getIndexIdentifier(), *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    EXPECT_TRUE(read.ivReplicationCapture);
    EXPECT_FALSE(read.ivRemoteSource);
}

TEST_F(Replication, ThroughNicknamesTheRowCarriesTheRemoteNames) {
    makeCapture(true);
    // A fatal assertion inside makeCapture leaves only makeCapture, so the test has to look for it
    // and stop itself.
    if (HasFatalFailure()) return;
    // The nickname's key: the remote table's, declared as its unique index.
    ASSERT_TRUE(admin("IMPORT FOREIGN SCHEMA " + pg_ + " FROM SERVER rem" + id_ + " INTO capn" + id_ +
                      "; SELECT xdqhost.nickname_key('" + localControl() + "', 'DOCS1', ARRAY['ID1']);"));
    // The base table is named by its nickname under localControl(), as is the capture table below,
    // so both sides lead to the remote server.
    auto ix = fresh(localControl(), "DOCS1");
    TvxError error;
    ASSERT_EQ(ix->setIncrementalUpdateReplication(localControl(), localControl(), "CDDOCS1", *conn_, error),
              0u)
        << describe(error);
    EXPECT_TRUE(ix->ivReplicationCapture);
    EXPECT_TRUE(ix->ivRemoteSource);
    // The fields hold the names on the remote server, not the nicknames passed in: DOCS1 under
    // localControl() becomes schema_.DOCS1, and CDDOCS1 becomes control_.CDDOCS1.
    EXPECT_EQ(text(ix->REMOTESOURCETABLESCHEMA) + "." + text(ix->REMOTESOURCETABLENAME), schema_ + ".DOCS1");
    EXPECT_EQ(text(ix->REMOTECAPTABLESCHEMA) + "." + text(ix->REMOTECAPTABLENAME), control_ + ".CDDOCS1");
    EXPECT_EQ(text(ix->SERVERNAME), "REM" + id_);
    EXPECT_EQ(text(ix->SERVERTYPE), "XDQ");
    EXPECT_EQ(text(ix->SERVERVERSION), "11.5");
    ASSERT_EQ(ix->insertEntries(*conn_, error), 0u) << describe(error);
    // The query below is not given conn_, so the row is committed first to be visible to another
    // session.
    ASSERT_EQ(conn_->commit(error), 0u);
    std::string errors;
    // The whole result is compared, so a second row would fail the test as surely as a wrong
    // column.
    EXPECT_EQ(hosttest::psqlRows("SELECT indexidentifier, remotesourcetableschema, remotesourcetablename, "
                                 "remotecaptableschema, remotecaptablename, servername, servertype FROM "
                                 "xdqext.ttextreplication",
                                 &errors),
              (Rows{{ix->getIndexIdentifier(), schema_, "DOCS1", control_, "CDDOCS1", "REM" + id_, "XDQ"}}))
        << errors;
    // A new object filled from the catalog shows that the values were stored and are not just what
    // ix still holds in memory.
    ixtest::Definition read(ix->getIndexIdentifier(), *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    EXPECT_TRUE(read.ivReplicationCapture);
    EXPECT_TRUE(read.ivRemoteSource);
    EXPECT_EQ(read.getRemoteCapTableName(), "CDDOCS1");
}

TEST_F(Replication, RefusalsNameWhatIsWrong) {
    makeCapture(true);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(admin("IMPORT FOREIGN SCHEMA " + pg_ + " FROM SERVER rem" + id_ + " INTO capn" + id_ + ";"));
    run("CREATE VIEW {S}.V1 AS SELECT * FROM {S}.DOCS1");
    run("CREATE ALIAS {S}.A1 FOR {S}.DOCS1");
    // An empty base puts the index on the nickname localControl().DOCS1, any other value on the
    // local schema_.DOCS1. The table is always looked up in schema_ as the capture table. In the
    // last case that pairs a nickname with a local table and gives 288, with both names, the
    // server and LOCAL as tokens.
    struct Case {
        std::string base, table;
        Failure failure;
        uint64_t reason;
    };
    const std::string server = "REM" + id_;
    const Case cases[] = {
        {schema_, "MISSING", {135, {schema_, "MISSING"}}, 2},
        {schema_, "A1", {290, {schema_, "A1"}}, 3},
        {schema_, "V1", {307, {}}, 4},
        // A local capture table over a nickname.
        {"", "DOCS1", {288, {localControl(), "DOCS1", schema_, "DOCS1", server, "LOCAL"}}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // Each case gets its own definition, so nothing a refused call left behind can affect the
        // next one.
        auto ix = fresh(c.base.empty() ? localControl() : schema_, "DOCS1");
        TvxError error;
        EXPECT_EQ(ix->setIncrementalUpdateReplication(localControl(), schema_, c.table, *conn_, error), 1u);
        EXPECT_EQ(failureOf(error), c.failure);
        EXPECT_EQ(error.currentEntry().reason, c.reason);
        EXPECT_FALSE(ix->ivReplicationCapture);
    }
    // A registration that turns updates into updates: the capture check's 287.
    control("UPDATE {C}.tarqsnap_register SET chg_upd_to_del_ins = 'N'");
    // Base and capture table are both nicknames again, so the mismatch behind 288 does not arise
    // and the call gets as far as the registration row.
    auto ix = fresh(localControl(), "DOCS1");
    TvxError error;
    EXPECT_EQ(ix->setIncrementalUpdateReplication(localControl(), localControl(), "CDDOCS1", *conn_, error),
              1u);
    EXPECT_EQ(failureOf(error).code, 287);
    // A definition read from the catalog.
    error.reset();
    // Uses an ordinary log table, because the definition only has to be storable: it must be
    // inserted before the reading constructor can find it by identifier.
    auto stored = fresh();
    ASSERT_EQ(stored->setIncrementalUpdate(schema_, "LOG", "", "", "", "", "", "", "", error), 0u);
    ASSERT_EQ(stored->insertEntries(*conn_, error), 0u) << describe(error);
    CaptureRecord read(stored->getIndexIdentifier(), *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    // These arguments gave 287 on a new definition just above. Getting 103 instead shows that a
    // definition read from the catalog is refused before the registration is checked.
    EXPECT_EQ(read.setIncrementalUpdateReplication(localControl(), localControl(), "CDDOCS1", *conn_, error),
              1u);
    EXPECT_EQ(failureOf(error).code, 103);
}

TEST_F(Replication, ALogObjectThatCannotBeMadeIs105) {
    makeCapture();
    auto ix = fresh();
    TvxError error;
    // Armed only after fresh() has finished, so that none of its allocations can use up the
    // failure.
    failingSize = sizeof(TvxLogTableCaptureXDQ);
    EXPECT_EQ(ix->setIncrementalUpdateReplication(control_, control_, "CDDOCS1", *conn_, error), 1u);
    // Disarms the hook in case the call never asked for that size; otherwise the failure would hit
    // a later test. The check above is an EXPECT so that this line is always reached.
    failingSize = 0;
    EXPECT_EQ(failureOf(error).code, 105);
}

}  // namespace
}  // namespace lgtest
