// The index information and the per-index configuration of CREATE INDEX on
// the kit's database: the generated names, the automatic auxiliary log
// choice and the combinations it refuses, replication, view keys and the
// conflict check. Nothing is written to the catalog.
#include "crtcmd_kit.h"

namespace {

using namespace ixcmdtest;
using cmdtest::Entry;
using Edit = std::function<void(TvxCommandInput&)>;

// Fixture for the step after the request checks: prepared() takes a command through checkIndex,
// and the tests then call createIndexObject and look at the names, flags and refusals it produces.
class CreateObject : public CreateDb {
protected:
    // compose() puts pg_ in place of {S} in the statements, while the register row carries
    // schema_, the spelling the commands use for the table. The control schema is dropped before
    // it is created in case an interrupted run left it behind. Partition pt1 takes keys from 0 up
    // to, but not including, 100.
    void SetUp() override {
        CreateDb::SetUp();
        if (HasFatalFailure()) return;
        // A table with bounded data partitions, a view, and a replication
        // capture table {S}.CD registered for DOCS in the control schema {S}C.
        ASSERT_TRUE(hosttest::admin(hosttest::compose(
            "CREATE TABLE {S}.pt (k int NOT NULL PRIMARY KEY, d varchar(100)) PARTITION BY RANGE (k);"
            "CREATE TABLE {S}.pt1 PARTITION OF {S}.pt FOR VALUES FROM (0) TO (100);"
            "CREATE VIEW {S}.dv AS SELECT k, d FROM {S}.docs;"
            "CREATE TABLE {S}.cd (k int, d varchar(100));"
            "DROP SCHEMA IF EXISTS {S}c CASCADE; CREATE SCHEMA {S}c;"
            "CREATE TABLE {S}c.tarqsnap_prune_set (x int); CREATE TABLE {S}c.tarqsnap_pruncntl (x int);"
            "CREATE TABLE {S}c.tarqsnap_signal (x int);"
            "CREATE TABLE {S}c.tarqsnap_register (source_owner varchar(128), source_table varchar(128), "
            "source_view_qual smallint, phys_change_owner varchar(128), phys_change_table varchar(128), "
            "chg_upd_to_del_ins char(1), ccd_condensed char(1));"
            "INSERT INTO {S}c.tarqsnap_register VALUES ('" +
                schema_ + "', 'DOCS', 0, '" + schema_ + "', 'CD', 'Y', 'N');",
            pg_)));
    }
    // The control schema is this fixture's own addition, so it is removed here; CASCADE takes its
    // four tables along.
    void TearDown() override {
        hosttest::admin(hosttest::compose("DROP SCHEMA IF EXISTS {S}c CASCADE;", pg_));
        CreateDb::TearDown();
    }

    // The command with its request checks passed.
    std::unique_ptr<Create> prepared(const Edit& edit) {
        // The command is returned even if the checks fail, as EXPECT only records the failure.
        // Tests that want checkIndex itself to refuse call command<Create>() directly instead.
        auto create = command<Create>(request(edit));
        TvxError error;
        EXPECT_EQ(create->checkIndex(error), 0u) << describe(error);
        return create;
    }

    // The table is set before `more` runs, so `more` has the last word. An empty `more` must be
    // skipped, since calling an empty std::function throws.
    static Edit on(const std::string& table, const Edit& more = {}) {
        return [table, more](TvxCommandInput& in) {
            in.ivTableName = table;
            if (more) more(in);
        };
    }
};

TEST_F(CreateObject, TheNamesOfAnIndexOnOnePartition) {
    auto create = prepared({});
    TvxError error;
    ASSERT_EQ(create->createIndexObject(error), 0u) << describe(error);
    // A copy, so that the comparison after the second call is with the identifier as it was first
    // generated.
    const std::string id = create->ivIndexIdentifier;
    ASSERT_EQ(id.size(), 8u);
    const TvxTextIndexExtendedInformation& index = *create->getIndexInformation();
    EXPECT_EQ(index.getIndexIdentifier(), id);
    EXPECT_EQ(index.getEventTableSchema(), "XDQEXT");
    // Tables carry a leading T that their views lack: the identifier IX000091 would give
    // TEVENTIX000091 and EVENTIX000091, TLOGIX000091 and LOGIX000091.
    EXPECT_EQ(index.getEventTableName(), "TEVENT" + id);
    EXPECT_EQ(index.getEventViewName(), "EVENT" + id);
    EXPECT_EQ(index.getLogTableSchema(), "XDQEXT");
    EXPECT_EQ(index.getLogTableName(), "TLOG" + id);
    EXPECT_EQ(index.getLogViewName(), "LOG" + id);
    EXPECT_FALSE(create->ivAuxLogOn);
    for (const std::string& name : {index.getAuxLogTableSchema(), index.getAuxLogTableName(),
                                    index.getAuxLogViewName(), index.getMQTTableName()})
        EXPECT_EQ(name, "");
    EXPECT_EQ(index.getUpdateMinimum(), 1);
    std::string auxLog;
    // The choice is recorded in the configuration even though the command did not mention it.
    ASSERT_EQ(create->ivIndexConfiguration->getValue("AUXLOG", auxLog, error), 0u);
    EXPECT_EQ(auxLog, "OFF");
    // a second call keeps the object and its identifier
    const TvxTextIndexExtendedInformation* first = create->getIndexInformation();
    EXPECT_EQ(create->createIndexObject(error), 0u);
    // The pointers are compared, not the contents: a rebuilt object with equal names would not do.
    EXPECT_EQ(create->getIndexInformation(), first);
    EXPECT_EQ(create->ivIndexIdentifier, id);
}

TEST_F(CreateObject, APartitionedTableGetsTheAuxiliaryLogByDefault) {
    auto bare = prepared(on("PT"));
    TvxError error;
    // The request checks let the command through; the refusal comes only here. The command below
    // differs from this one in nothing but its table space, and it succeeds.
    EXPECT_EQ(bare->createIndexObject(error), 1u);
    EXPECT_EQ(entryOf(error), product(150, 630, 5));

    auto create = prepared(on("PT", [](TvxCommandInput& in) { in.ivTablespaceName = "USERSPACE"; }));
    error.reset();
    ASSERT_EQ(create->createIndexObject(error), 0u) << describe(error);
    const std::string id = create->ivIndexIdentifier;
    const TvxTextIndexExtendedInformation& index = *create->getIndexInformation();
    EXPECT_TRUE(create->ivAuxLogOn);
    // On but not given: the two flags keep a log chosen by default apart from one the user asked
    // for.
    EXPECT_FALSE(create->ivAuxLogGiven);
    EXPECT_EQ(index.getAuxLogTableSchema(), "SYSTARQTS");
    EXPECT_EQ(index.getAuxLogTableName(), "SYSTSAUXLOG_" + id);
    EXPECT_EQ(index.getAuxLogViewSchema(), "SYSTARQTS");
    EXPECT_EQ(index.getAuxLogViewName(), "TSAUXLOG_" + id);
    EXPECT_EQ(index.getMQTTableName(), "SYSTSMQT_" + id);
    // The auxiliary log comes in addition to the ordinary log table, which keeps its usual name.
    EXPECT_EQ(index.getLogTableName(), "TLOG" + id);
}

TEST_F(CreateObject, TheAuxiliaryLogPairAndWhatItRefuses) {
    // name and value compared upper-cased
    auto create = prepared([](TvxCommandInput& in) { in.ivConfiguration = {{"AuxLog", "oN"}}; });
    std::string value;
    TvxError error;
    // Read before createIndexObject is called: the pair is already in the configuration by the end
    // of the request checks, with its value in upper case.
    ASSERT_EQ(create->ivIndexConfiguration->getValue("AUXLOG", value, error), 0u);
    EXPECT_EQ(value, "ON");
    EXPECT_TRUE(create->ivAuxLogOn);
    EXPECT_TRUE(create->ivAuxLogGiven);
    ASSERT_EQ(create->createIndexObject(error), 0u) << describe(error);
    EXPECT_EQ(create->getIndexInformation()->getAuxLogTableName(),
              "SYSTSAUXLOG_" + create->ivIndexIdentifier);

    // any other name reaches the configuration as written
    auto lower = command<Create>(request([](TvxCommandInput& in) {
        in.ivConfiguration = {{"updatedelay", "5"}};
    }));
    error.reset();
    // The insert must come back in lower case, which shows that the name was not converted on its
    // way to the configuration.
    EXPECT_EQ(lower->checkIndex(error), 1u);
    EXPECT_EQ(entryOf(error).reason, 211);
    EXPECT_EQ(entryOf(error).inserts, std::vector<std::string>{"updatedelay"});

    // The table space gets the partitioned table past the refusal for a missing one, so that the
    // cache clauses are what collides with the auxiliary log.
    const Edit space = [](TvxCommandInput& in) {
        in.ivTablespaceName = "USERSPACE";
        in.ivCacheOptions = 1;
        in.ivCacheTableCount = 1;
        in.ivCacheTable = "K";
    };
    // the explicit pair is refused by the configuration, the default later
    auto pair = command<Create>(request(on("PT", [space](TvxCommandInput& in) {
        space(in);
        in.ivConfiguration = {{"auxlog", "on"}};
    })));
    error.reset();
    EXPECT_EQ(pair->checkIndex(error), 1u);
    EXPECT_EQ(entryOf(error), product(151, 632, 12, {"AUXLOG ON"}));

    // Without the pair the request checks pass, and createIndexObject refuses once it has turned
    // the log on for the partitioned table. Both refusals have reason 151, but the insert is CACHE
    // here and AUXLOG ON above.
    auto byDefault = prepared(on("PT", space));
    error.reset();
    EXPECT_EQ(byDefault->createIndexObject(error), 1u);
    EXPECT_EQ(entryOf(error), product(151, 630, 11, {"CACHE"}));
}

TEST_F(CreateObject, RecreateOnUpdateKeepsNoLog) {
    auto create = prepared([](TvxCommandInput& in) { in.ivRecreate = 1; });
    TvxError error;
    ASSERT_EQ(create->createIndexObject(error), 0u) << describe(error);
    const TvxTextIndexExtendedInformation& index = *create->getIndexInformation();
    EXPECT_TRUE(index.recreateOnUpdate());
    EXPECT_EQ(index.getLogTableName(), "");
    EXPECT_EQ(index.getLogViewName(), "");
    // The test leaves the actual numbers open and only demands that neither is -1.
    EXPECT_NE(index.getUpdateMinimum(), -1);
    EXPECT_NE(index.getCommitCount(), -1);
}

TEST_F(CreateObject, ReplicationViewKeysAndConflicts) {
    const std::string s = schema_;
    // The control schema is the test's schema name with a C appended, matching {S}c from SetUp.
    const Edit capture = [s](TvxCommandInput& in) {
        in.ivCaptureTableSchema = s;
        in.ivCaptureTableName = "CD";
        in.ivCaptureControlSchema = s + "C";
    };
    auto view = prepared(on("DV", capture));
    TvxError error;
    // The view takes the same capture clauses as the table below; being a view is what gets it
    // refused.
    EXPECT_EQ(view->createIndexObject(error), 1u);
    EXPECT_EQ(entryOf(error), product(308, 630, 17));

    auto table = prepared(capture);
    error.reset();
    ASSERT_EQ(table->createIndexObject(error), 0u) << describe(error);
    // With replication the registered capture table takes the place of the generated TLOG table as
    // the log.
    EXPECT_EQ(table->getIndexInformation()->getLogTableSchema(), s);
    EXPECT_EQ(table->getIndexInformation()->getLogTableName(), "CD");

    // view keys: without cache clauses ignored, with them on a table refused
    const Edit keys = [](TvxCommandInput& in) {
        in.ivKeyColumnCount = 1;
        in.ivKeyColumns = "K";
    };
    auto ignored = prepared(keys);
    error.reset();
    EXPECT_EQ(ignored->createIndexObject(error), 0u) << describe(error);
    auto refused = prepared([keys](TvxCommandInput& in) {
        keys(in);
        in.ivCacheOptions = 1;
        in.ivCacheTableCount = 1;
        in.ivCacheTable = "K";
    });
    error.reset();
    // DOCS is a table, so key columns meant for a view are refused as soon as the cache clauses
    // give them a use.
    EXPECT_EQ(refused->createIndexObject(error), 1u);
    EXPECT_EQ(entryOf(error), product(202, 630, 19, {s, "DOCS"}));

    // Two indexes on the same column: one in another language, one with the
    // same function, format, CCSID and language, which the refusal names.
    const auto onDocs = [s](const char* language) {
        // The values go into the statement as SQL literals, so texts bring their own quotes and
        // numbers have none. 100000 is the identifier of the TEXT row that CreateOn inserts, and
        // 1208 the CCSID that request() passes.
        return std::map<std::string, std::string>{{"TABLESCHEMA", "'" + s + "'"},
                                                  {"TABLENAME", "'DOCS'"},
                                                  {"COLUMNNAME", "'D'"},
                                                  {"FORMAT", "100000"},
                                                  {"CCSID", "1208"},
                                                  {"LANGUAGE", std::string("'") + language + "'"}};
    };
    insertIndex("IX000003", kUser, "GERMAN", {}, onDocs("DE_DE"));
    insertIndex("IX000002", kUser, "OLD", {}, onDocs("EN_US"));
    auto second = prepared({});
    error.reset();
    // No language is given here, yet OLD with EN_US conflicts and GERMAN does not, so the
    // comparison uses the language filled in for the command.
    EXPECT_EQ(second->createIndexObject(error), 1u);
    EXPECT_EQ(entryOf(error), product(133, 630, 21, {kUser, "OLD"}));
    // Neither existing index is in this language, so a second index on the same column is allowed.
    auto other = prepared([](TvxCommandInput& in) { in.ivLanguage = "FR_FR"; });
    error.reset();
    EXPECT_EQ(other->createIndexObject(error), 0u) << describe(error);
}

TEST_F(CreateObject, TheIndexInformationIsBuiltAgainAfterItsRelease) {
    auto create = prepared({});
    TvxError error;
    ASSERT_EQ(create->createIndexObject(error), 0u) << describe(error);
    create->deleteIndexObject();
    EXPECT_EQ(create->getIndexInformation(), nullptr);
    ASSERT_EQ(create->createIndexObject(error), 0u) << describe(error);
    // The new object is compared with the command's current identifier; whether that equals the
    // one before the release is left open.
    EXPECT_EQ(create->getIndexInformation()->getIndexIdentifier(), create->ivIndexIdentifier);
    // the node list of a table on the one partition
    ASSERT_EQ(create->getNodeInformation(error), 0u) << describe(error);
    EXPECT_EQ(create->ivNodeList, std::vector<int32_t>{0});
    EXPECT_EQ(create->getIndexInformation()->getNumberOfNodes(), 1);
    // The command named no table space, so the name was filled in along with the node list.
    EXPECT_FALSE(create->ivTablespaceName.empty());
}

}  // namespace
