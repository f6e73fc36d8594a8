// The 8.1 step's parts on databases made by command: the index record with
// the partitions of its event table, the renewal of an index's change
// tracking (which indexes qualify, the lock as sent, a stop that fails),
// the catalog actions on a catalog of release 8.1 and on one they changed
// already, the index pass without indexes, the persistent cache's files on
// every partition, and the actions without their arguments.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/lib/util/catalog/tvxcatalog_kit.h"
#include "tests/servicetools/migration/steps/release81_kit.h"
#include "tvxmig810.h"
#include "tvxmigidx.h"
#include "tvxmigmsg.h"

namespace steptest {
namespace {

using Step81Db = Release81Kit<StepKit<migtest::MigrationInstall>>;

// The 8.1 step with its lock recorded, and refused where a test asks.
class Recording810 : public Stopped<TvxMigrationVersion810> {
public:
    using Stopped::Stopped;
    uint32_t lockTableExclusive(const std::string* schema, const std::string* table, std::string* text,
                                TvxError* error) override {
        locked.push_back(*schema + "." + *table);
        if (!refuseLock) return TvxMigrationVersion810::lockTableExclusive(schema, table, text, error);
        error->setTvxError(103, 0x1B000001, 99);
        return 1;
    }
    Names locked;
    bool refuseLock = false;
};

// An index record whose table is made a view.
struct OnTable : TvxMigrationIndexInformation {
    using TvxMigrationIndexInformation::TvxMigrationIndexInformation;
    void onView(TvxError& error) { TABLETYPE.setValue("V", 1, error); }
};

class Step81Test : public Step81Db {
protected:
    void TearDown() override {
        Prepared::clear();
        Step81Db::TearDown();
    }
    // The host catalog reporting the partitions 3, 1 and 2 of every table
    // space, each several times, for the statements prepared from now on.
    void partitionsThreeOneTwo() {
        ASSERT_TRUE(hosttest::admin(hosttest::compose(
            "CREATE VIEW {S}.nodegroupdef AS SELECT ts.ngname::varchar(128) AS ngname, v.n::smallint AS "
            "nodenum FROM xdqhost.tablespaces ts CROSS JOIN (VALUES (3), (1), (2), (3), (1), (2), (2)) v(n);",
            pg_)));
        injection_.table().SQLPrepare = &Prepared::prepare;
        Prepared::changes = {{"SELECT distinct NGD.NODENUM", "SELECT NGD.NODENUM"},
                             {"SYSCAT.NODEGROUPDEF", schema_ + ".NODEGROUPDEF"}};
    }
    static std::string message(uint32_t number, const std::string& one = "", const std::string& two = "") {
        return TvxMigrationMessage(number, one.empty() ? nullptr : &one, two.empty() ? nullptr : &two,
                                   nullptr)
            .getText();
    }
    static int containing(const Names& entries, const std::string& part) {
        int n = 0;
        for (const std::string& entry : entries) n += entry.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

    Injection injection_;
};

// One partition: 1 and 0. Partitions 3, 1, 2 reported several times: 3 and
// 1, the list ascending. An error held before the read: nothing read, the
// members and the error as they were. An event table the host catalog
// does not know: 135 with its schema and name, the members unset.
TEST_F(Step81Test, TheIndexRecordTakesThePartitionsOfItsEventTable) {
    const std::string id = makeIndex("DOCS1", "", false);
    ASSERT_FALSE(HasFailure());
    TvxError error;
    TvxMigrationIndexInformation one(id, *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    EXPECT_EQ(one.getNumberOfNodes(), 1);
    EXPECT_EQ(one.getFirstNode(), 0);
    EXPECT_EQ(one.getPartitions(), std::vector<int32_t>{0});

    partitionsThreeOneTwo();
    TvxMigrationIndexInformation three(id, *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    EXPECT_EQ(three.getNumberOfNodes(), 3);
    EXPECT_EQ(three.getFirstNode(), 1);
    EXPECT_EQ(three.getPartitions(), (std::vector<int32_t>{1, 2, 3}));

    TvxError held;
    held.setTvxError(103, 0x1B000001, 7);
    EXPECT_EQ(one.readNodeInformation(conn_.get(), &held), 1u);
    EXPECT_EQ(failureOf(held), (Failure{103, {"1", "7"}})) << describe(held);
    EXPECT_EQ(one.getNumberOfNodes(), 1);
    EXPECT_EQ(one.getFirstNode(), 0);
    EXPECT_EQ(one.readNodeInformation(nullptr, &error), 1u);
    EXPECT_TRUE(holdsNoError(error)) << describe(error);
    conn_->rollback(error);

    run("UPDATE XDQEXT.TTEXTINDEXES SET EVENTTABLENAME = 'NONE' WHERE INDEXIDENTIFIER = '" + id + "'");
    TvxMigrationIndexInformation unknown(id, *conn_, error);
    EXPECT_EQ(failureOf(error), (Failure{135, {"XDQEXT", "NONE"}})) << describe(error);
    EXPECT_EQ(unknown.getNumberOfNodes(), 1);
    EXPECT_EQ(unknown.getFirstNode(), 0);
    EXPECT_EQ(unknown.getPartitions(), std::vector<int32_t>{});
}

// Only an index on a base table or fed by a capture, with a log table and
// update mode 1, is locked and gets its triggers made again; a refused
// lock ends it with the tracking untouched.
TEST_F(Step81Test, OnlyAnIndexFedThroughItsLogWithUpdateMode1IsRenewed) {
    const std::string updated = makeIndex("DOCS1");
    const std::string created = makeIndex("DOCS2", "", false);
    const std::string recreated = makeIndex("DOCS3", "RECREATE INDEX ON UPDATE");
    const std::string other = makeIndex("DOCS4");
    ASSERT_FALSE(HasFailure());
    const struct {
        const char* what;
        std::string id, table, change;
        bool view, refuse, locked, renewed;
        uint32_t rc;
    } cases[] = {
        {"updated from its log", updated, "DOCS1", "", false, false, true, true, 0},
        {"update mode 0", created, "DOCS2", "", false, false, false, false, 0},
        {"no log table", recreated, "DOCS3", "", false, false, false, false, 0},
        {"not on a base table", other, "DOCS4", "", true, false, false, false, 0},
        {"a capture's not on a base table, lock refused", other, "DOCS4", "LOCALCONTROLSCHEMA = 'ASN'", true,
         true, true, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.change.empty())
            run("UPDATE XDQEXT.TTEXTINDEXES SET " + c.change + " WHERE INDEXIDENTIFIER = '" + c.id + "'");
        const Names before = triggers(c.table);
        TvxMigrationRecord record(hosttest::kAlias);
        Recording810 step(&record, nullptr);
        step.refuseLock = c.refuse;
        TvxError error;
        OnTable information(c.id, *step.getConnection(), error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
        // The record takes the table's type from the host catalog.
        if (c.view) information.onView(error);
        std::string text = "keep";
        EXPECT_EQ(step.restartTrackChanges(&information, &text, &error), c.rc) << describe(error);
        EXPECT_EQ(text, errorText(error));
        EXPECT_EQ(step.locked, c.locked ? Names{schema_ + "." + c.table} : Names{});
        step.getConnection()->commit(error);
        const Names after = triggers(c.table);
        ASSERT_EQ(after.size(), before.size());
        for (size_t n = 0; n < after.size(); ++n) EXPECT_EQ(after[n] != before[n], c.renewed) << after[n];
    }
    EXPECT_EQ(triggers("DOCS1").size(), 4u);
    EXPECT_EQ(triggers("DOCS3"), Names{});
}

// A stop the host refuses: the triggers are not made again.
TEST_F(Step81Test, AStopThatFailsStartsNothing) {
    const std::string id = makeIndex("DOCS1");
    ASSERT_FALSE(HasFailure());
    injection_.table().SQLPrepare = &FailingTurn::prepare;
    FailingTurn::arm("DROP TRIGGER", 2, "DROP TRIGGER", "DROP TRIGGERS");
    TvxMigrationRecord record(hosttest::kAlias);
    Recording810 step(&record, nullptr);
    TvxError error;
    TvxMigrationIndexInformation information(id, *step.getConnection(), error);
    std::string text;
    EXPECT_NE(step.restartTrackChanges(&information, &text, &error), 0u);
    EXPECT_EQ(reinterpret_cast<const char*>(error.XDQCLISQLState()), std::string("42601")) << describe(error);
    EXPECT_EQ(text, errorText(error));
    EXPECT_EQ(FailingTurn::count("DROP TRIGGER"), 2);
    EXPECT_EQ(FailingTurn::count("CREATE TRIGGER"), 0);
}

// The lock as sent (quotes in names doubled) and the host's refusal as the
// text; an error held on entry locks nothing (1, the error kept); without
// an argument nothing runs.
TEST_F(Step81Test, TheLockNamesItsTableDelimited) {
    injection_.table().SQLPrepare = &FailingTurn::prepare;
    FailingTurn::arm("", 0, "", "");
    TvxMigrationRecord record(hosttest::kAlias);
    TvxMigrationVersion810 step(&record, nullptr);
    const std::string schema = "A\"B", table = "T\"1";
    TvxError error;
    std::string text;
    EXPECT_NE(step.lockTableExclusive(&schema, &table, &text, &error), 0u);
    EXPECT_EQ(FailingTurn::starting("LOCK"), Names{"LOCK TABLE \"A\"\"B\".\"T\"\"1\" IN EXCLUSIVE MODE"});
    EXPECT_FALSE(holdsNoError(error));
    EXPECT_EQ(text, errorText(error));
    step.getConnection()->rollback(error);

    run("CREATE TABLE {S}.LOCKED (K INTEGER)");
    const std::string own = schema_, locked = "LOCKED";
    TvxError held;
    held.setTvxError(103, 0x1B000001, 7);
    EXPECT_EQ(step.lockTableExclusive(&own, &locked, &text, &held), 1u);
    EXPECT_EQ(failureOf(held), (Failure{103, {"1", "7"}})) << describe(held);
    EXPECT_EQ(text, errorText(held));
    TvxError clean;
    EXPECT_EQ(step.lockTableExclusive(&own, &locked, &text, &clean), 0u) << describe(clean);
    step.getConnection()->rollback(clean);

    text = "keep";
    FailingTurn::texts.clear();
    EXPECT_EQ(step.lockTableExclusive(nullptr, &locked, &text, &clean), 1u);
    EXPECT_EQ(step.lockTableExclusive(&own, &locked, nullptr, &clean), 1u);
    EXPECT_EQ(step.lockTableExclusive(&own, &locked, &text, nullptr), 1u);
    TvxMigrationVersion810 unrecorded(nullptr, nullptr);
    EXPECT_EQ(unrecorded.lockTableExclusive(&own, &locked, &text, &clean), 1u);
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(FailingTurn::texts, Names{});
}

// The catalog actions on a catalog of release 8.1, then again on the one
// they changed: what is done already is logged and passed over.
TEST_F(Step81Test, TheCatalogActionsPassOverWhatIsDoneAlready) {
    makeIndex("DOCS1");
    ASSERT_FALSE(HasFailure());
    release81();
    ASSERT_EQ(oldConstraints().size(), 4u);
    TvxMigrationRecord record(hosttest::kAlias);
    Stopped<TvxMigrationVersion810> step(&record, nullptr);
    using Action = uint32_t (TvxMigrationVersion810::*)(std::string*, TvxError*);
    const struct {
        const char* what;
        Action action;
        Names again;
        bool lastRefusal;  // the text: the last refusal passed over, else the error's
    } actions[] = {
        {"procedure", &TvxMigrationVersion810::recreateAdministrationProcedure, {}, false},
        {"local control schema",
         &TvxMigrationVersion810::addLocalControlSchemaColumn,
         {"\"42711\"", "\"42704\""},
         true},
        {"defaults constraint", &TvxMigrationVersion810::dropDefaultsUniqueConstraint, {"\"42704\""}, true},
        {"formats table (widened after)",
         &TvxMigrationVersion810::alterFormatsTable,
         {"\"42704\"", "\"42704\""},
         false},
        {"catalog tables", &TvxMigrationVersion810::createCatalogTables, {}, false},
    };
    const std::string procedure =
        message(931, "XDQEXT", "TVXSRVSP") + "\n" + message(930, "XDQEXT", "TVXSRVSP");
    for (int round = 0; round < 2; ++round) {
        for (const auto& a : actions) {
            SCOPED_TRACE(std::string(a.what) + (round == 0 ? "" : " again"));
            const size_t before = logged().size();
            TvxError error;
            std::string text = "keep";
            EXPECT_EQ((step.*a.action)(&text, &error), 0u) << describe(error);
            EXPECT_TRUE(holdsNoError(error)) << describe(error);
            Names entries = logged();
            entries.erase(entries.begin(), entries.begin() + static_cast<long>(before));
            const Names& expected = round == 0 ? Names{} : a.again;
            ASSERT_EQ(entries.size(), expected.size()) << testing::PrintToString(entries);
            for (size_t n = 0; n < entries.size(); ++n)
                EXPECT_NE(entries[n].find(expected[n]), std::string::npos) << entries[n];
            if (a.action == &TvxMigrationVersion810::recreateAdministrationProcedure)
                EXPECT_EQ(text, procedure);
            else
                EXPECT_EQ(text, a.lastRefusal && !entries.empty() ? entries.back() : errorText(error));
        }
        TvxError error;
        ASSERT_EQ(step.getConnection()->commit(error), 0u) << describe(error);
    }
    EXPECT_EQ(oldConstraints(), Names{});
    EXPECT_EQ(functionNames(*conn_), (Names{"TFORMATS 128", "TTEXTCOLUMNS 18"}));
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM SYSCAT.COLUMNS WHERE TABSCHEMA = 'XDQEXT' AND TABNAME = 'TTEXTINDEXES' "
              "AND COLNAME = 'LOCALCONTROLSCHEMA'"),
        1);
}

// Without indexes the pass logs 926 with "0" and changes nothing.
TEST_F(Step81Test, APassWithoutIndexesCountsNone) {
    TvxMigrationRecord record(hosttest::kAlias);
    TvxMigrationVersion810 step(&record, nullptr);
    TvxError error;
    std::string text;
    EXPECT_EQ(step.updateIndexInformation(&text, &error), 0u) << describe(error);
    EXPECT_EQ(text, message(926, "0"));
    EXPECT_EQ(logged(), Names{message(926, "0")});
}

// A persistent cache's files go on every partition of the index, one
// partition without files no failure; an index without a persistent cache
// keeps whatever lies under its name.
TEST_F(Step81Test, ThePersistentCacheGoesOnEveryPartition) {
    const std::string cache = root_.file("cache");
    ASSERT_EQ(::mkdir(cache.c_str(), 0700), 0);
    const std::string cached =
        makeIndex("DOCS1", "CACHE TABLE (D) PERSISTENT IN " + cache + " MAXIMUM CACHE SIZE 1");
    const std::string plain = makeIndex("DOCS2");
    ASSERT_FALSE(HasFailure());
    const auto files = [&](int partition, const std::string& id) {
        const std::string file =
            cache + "/NODE000" + std::to_string(partition) + "/" + hosttest::kAlias + "." + id;
        return Names{file, file + ".DATA0", file + ".DATA1"};
    };
    for (const int partition : {1, 3})
        for (const std::string& id : {cached, plain}) {
            std::filesystem::create_directories(cache + "/NODE000" + std::to_string(partition));
            for (const std::string& file : files(partition, id)) std::ofstream(file) << "cache";
        }
    partitionsThreeOneTwo();
    TvxMigrationRecord record(hosttest::kAlias);
    TvxMigrationVersion810 step(&record, nullptr);
    for (const std::string& id : {cached, plain}) {
        TvxError error;
        TvxMigrationIndexInformation information(id, *step.getConnection(), error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
        std::string text = "keep";
        EXPECT_EQ(step.removeCacheFiles(&information, &text, &error), 0u) << describe(error);
        EXPECT_EQ(text, errorText(error));
    }
    for (const int partition : {1, 3}) {
        for (const std::string& file : files(partition, cached))
            EXPECT_FALSE(std::filesystem::exists(file)) << file;
        for (const std::string& file : files(partition, plain))
            EXPECT_TRUE(std::filesystem::exists(file)) << file;
    }
}

// Without a text, an error object or a record: 1, nothing logged, the text
// as it was.
TEST_F(Step81Test, TheActionsWithoutTheirArgumentsDoNothing) {
    using Action = uint32_t (TvxMigrationVersion810::*)(std::string*, TvxError*);
    const Action actions[] = {
        &TvxMigrationVersion810::recreateAdministrationProcedure,
        &TvxMigrationVersion810::addLocalControlSchemaColumn,
        &TvxMigrationVersion810::dropDefaultsUniqueConstraint,
        &TvxMigrationVersion810::alterFormatsTable,
        &TvxMigrationVersion810::createCatalogTables,
        &TvxMigrationVersion810::updateIndexInformation,
    };
    TvxMigrationRecord record(hosttest::kAlias);
    TvxMigrationVersion810 step(&record, nullptr), unrecorded(nullptr, nullptr);
    for (const Action action : actions) {
        TvxError error;
        std::string text = "keep";
        EXPECT_EQ((step.*action)(nullptr, &error), 1u);
        EXPECT_EQ((step.*action)(&text, nullptr), 1u);
        EXPECT_EQ((unrecorded.*action)(&text, &error), 1u);
        EXPECT_EQ(text, "keep");
        EXPECT_TRUE(holdsNoError(error)) << describe(error);
    }
    std::string text = "keep";
    TvxError error;
    EXPECT_EQ(step.removeCacheFiles(nullptr, &text, &error), 1u);
    EXPECT_EQ(step.restartTrackChanges(nullptr, &text, &error), 1u);
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(logged(), Names{});
}

}  // namespace
}  // namespace steptest
