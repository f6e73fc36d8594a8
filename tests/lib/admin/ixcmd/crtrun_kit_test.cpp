// CREATE INDEX run on the kit's database of one partition: what it writes
// and commits before the worker starts, the retries with a new identifier,
// and the refusals that leave nothing behind.
#include "crtrun_kit.h"

namespace {

using namespace ixcmdtest;
using cmdtest::Entry;

TEST_F(CreateRun, WritesCommitsThenRunsTheWorker) {
    TvxError error;
    ASSERT_EQ(create("", error), 0u) << describe(error);
    const std::string id = identifier(0);
    EXPECT_EQ(catalogRows(id), "11t0");
    // the event table and view, the log table with its index and view; no
    // trigger on the table
    EXPECT_EQ(objects(id), "eventix000000 itlogix000000 logix000000 teventix000000 tlogix000000 ");
    EXPECT_EQ(calls(), "tvxprcrx 0\n");  // no schedule: no scheduler
    EXPECT_EQ(file("tvxprcrx", 0, ".par"), workerParameters(id));
    EXPECT_EQ(file("tvxprcrx", 0, ".seen"), "IDXC\n");  // committed before it started
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
}

TEST_F(CreateRun, ARefusedRequestWritesAndLocksNothing) {
    TvxError error;
    EXPECT_EQ(create("", error, kNobody), 1u);  // neither DBADM nor any privilege on the table
    EXPECT_EQ(entryOf(error).reason, 300);
    EXPECT_EQ(entryOf(error).inserts, (std::vector<std::string>{kNobody, schema_, "DOCS"}));
    error.reset();
    TvxServerCommandFactory factory(hosttest::kAlias, kUser);
    uint32_t result = 0;
    std::unique_ptr<TvxCommand> wrongColumn(factory.createCommand(
        1208, "CREATE INDEX " + schema_ + ".IDXC FOR TEXT ON " + schema_ + ".DOCS (NOSUCH)", result, error));
    ASSERT_NE(wrongColumn, nullptr);
    EXPECT_EQ(installed([&] { return wrongColumn->executeCommand(conn_.get(), error); }), 1u);
    EXPECT_EQ(entryOf(error).reason, 136);
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(catalogRows(identifier(0)), "00f0");
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
    EXPECT_EQ(gSecond, 0);  // no identifier was even generated
}

// The other half of the server's authority check: a DBADM holder needs no
// privilege on the table.
TEST_F(CreateRun, ADbadmHolderNeedsNoPrivilegeOnTheTable) {
    run("GRANT DBADM ON DATABASE TO USER " + std::string(kNobody));
    TvxError error;
    EXPECT_EQ(create("", error, kNobody), 0u) << describe(error);
    EXPECT_EQ(catalogRows(identifier(0)), "11t0");
    EXPECT_EQ(calls(), "tvxprcrx 0\n");
    run("REVOKE DBADM ON DATABASE FROM USER " + std::string(kNobody));
    EXPECT_EQ(conn_->commit(error), 0u) << describe(error);
}

TEST_F(CreateRun, ATakenIdentifierIsGeneratedAgain) {
    // a scratch table named like the first identifier, for an index on a view
    run("CREATE VIEW {S}.DV AS SELECT K, D FROM {S}.DOCS");
    run("GRANT CONTROL ON TABLE {S}.DV TO USER " + std::string(kUser));
    run("CREATE TABLE XDQEXT." + identifier(0) + " (PK INTEGER)");
    TvxError error;
    EXPECT_EQ(
        create("CACHE TABLE (D) MAXIMUM CACHE SIZE 1 KEY COLUMNS FOR INDEX ON VIEW (K)", error, kUser, "DV"),
        0u)
        << describe(error);
    EXPECT_EQ(catalogRows(identifier(1)), "11t0");
    EXPECT_EQ(file("tvxprcrx", 0, ".seen"), "IDXC\n");
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
    run("DROP TABLE XDQEXT." + identifier(0));
    run("DELETE FROM XDQEXT.TTEXTINDEXES");
    hosttest::admin(kDropIndexTables);

    // the column row of the next identifier there already: a duplicate key
    gSecond = 0;
    insert("TTEXTCOLUMNS", {{"INDEXIDENTIFIER", "'" + identifier(0) + "'"}});
    error.reset();
    EXPECT_EQ(create("", error), 0u) << describe(error);
    EXPECT_EQ(catalogRows(identifier(1)), "11t0");
    EXPECT_EQ(objects(identifier(0)), "");
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
}

TEST_F(CreateRun, DuplicateKeysEndTheRetriesOrNameAConcurrentIndex) {
    // ten identifiers in a row taken: the tenth failure is reported
    for (int n = 0; n < 10; ++n) insert("TTEXTCOLUMNS", {{"INDEXIDENTIFIER", "'" + identifier(n) + "'"}});
    TvxError error;
    EXPECT_EQ(create("", error), 1u);
    EXPECT_EQ(std::string(error.currentEntry().diag.sqlState), "23505") << describe(error);
    EXPECT_EQ(gSecond, 10);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TTEXTINDEXES WHERE INDEXNAME = 'IDXC'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TCONFIGURATION"), 0);
    for (int n = 0; n < 10; ++n) EXPECT_EQ(objects(identifier(n)), "") << n;
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
    run("DELETE FROM XDQEXT.TTEXTCOLUMNS");

    // the name taken by a concurrent CREATE: 133/5, everything rolled back
    gSecond = 0;
    insertIndex("IXOTHER1", schema_, "IDXC");
    error.reset();
    EXPECT_EQ(create("", error), 1u);
    EXPECT_EQ(entryOf(error), product(133, 643, 5, {schema_, "IDXC"}));
    EXPECT_EQ(catalogRows(identifier(0)), "00f0");
    EXPECT_EQ(objects(identifier(0)), "");
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TTEXTINDEXES WHERE INDEXNAME = 'IDXC'"), 1);
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
}

TEST_F(CreateRun, ARecreatedIndexHasNoLogTable) {
    // A default that would switch automatic reorganization off.
    setDefault("AUTOMATICREORG", "0", 1);
    TvxError error;
    ASSERT_EQ(create("RECREATE INDEX ON UPDATE", error), 0u) << describe(error);
    const std::string n = "ix000000";
    EXPECT_EQ(objects(identifier(0)), "event" + n + " tevent" + n + " ");
    EXPECT_EQ(calls(), "tvxprcrx 0\n");
    EXPECT_EQ(catalogRows(identifier(0)), "11t0");
    // No log, update minimum or commit count; the reorganization mode is the
    // one every new index starts with, not the default's.
    EXPECT_EQ(
        firstColumn("SELECT concat_ws(',', coalesce(logtablename, '-'), coalesce(updateminimum::text, '-'), "
                    "coalesce(commitcount::text, '-'), coalesce(reorganizationmode::text, '-')) FROM "
                    "xdqext.ttextindexes WHERE indexidentifier = '" +
                        identifier(0) + "'",
                    ""),
        "-,-,-,1");
}

TEST_F(CreateRun, NoLogTableObjectRollsEverythingBack) {
    NoLogTable refusal;
    TvxError error;
    EXPECT_EQ(create("", error), 1u);
    EXPECT_EQ(entryOf(error), product(103, 644, 77, {"644", "77"}));
    EXPECT_EQ(catalogRows(identifier(0)), "00f0");
    EXPECT_EQ(objects(identifier(0)), "");  // the event table went back too
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
}

TEST_F(CreateRun, StepsWithoutTheirObjectsStartNothing) {
    auto create = command<Create>(request());
    TvxError error;
    EXPECT_EQ(create->createIndexTables(error), 1u);
    EXPECT_EQ(entryOf(error), fault(644, 3, "index information not available"));
    error.reset();
    EXPECT_EQ(installed([&] { return create->createTextIndex(error); }), 1u);
    EXPECT_EQ(entryOf(error), fault(645, 9, "empty node list"));
    EXPECT_EQ(calls(), "");
}

TEST_F(CreateRun, AModelRowOnlyWithNameAndFile) {
    struct Case {
        const char* name;
        const char* file;
        const char* rows;
    };
    for (const Case& c : {Case{"M1", "m1.xml", "11t1"}, Case{"M1", "", "11t0"}}) {
        SCOPED_TRACE(c.file);
        gSecond = 0;
        TvxError error;
        TvxCreateCommand create(request([&](TvxCommandInput& in) {
                                    in.ivFormat = "HTML";
                                    in.ivModelName = c.name;
                                    in.ivModelFile = c.file;
                                }),
                                hosttest::kAlias, kUser, error);
        EXPECT_EQ(installed([&] { return create.executeCommand(conn_.get(), error); }), 0u)
            << describe(error);
        EXPECT_EQ(catalogRows(identifier(0)), c.rows);
        run("DELETE FROM XDQEXT.TTEXTINDEXES");
        hosttest::admin(kDropIndexTables);
    }
}

}  // namespace
