// DROP INDEX and DEACTIVATE CACHE on the kit's database with the catalog
// script's tables and delete triggers. The workers and the scheduler control
// program are the recording program, run under their names from an
// installation of the test's own; "calls" shows the order they ran in.
#include <unistd.h>

#include <fstream>
#include <memory>

#include "ixcmd_installed.h"
#include "tvxevtbl.h"
#include "tvxixex.h"
#include "tvxlgtbl.h"

namespace {

using namespace ixcmdtest;
using cmdtest::Entry;

struct Drop : TvxDropCommand {
    Drop(const TvxCommandInput& in, const std::string& user, TvxError& error)
        : TvxDropCommand(in, hosttest::kAlias, user, error) {}
    Drop(const std::string& identifier, const TvxServerCommand& source)
        : TvxDropCommand(identifier, source) {}
    Drop(const TvxServerCommand& source, TvxTextIndexDefinition* definition, const std::vector<int32_t>& list)
        : TvxDropCommand(source, definition, list) {}
    using TvxDropCommand::checkIndex;
    using TvxDropCommand::createIndexObject;
    using TvxDropCommand::dropIndex;
    using TvxDropCommand::execute;
    using TvxDropCommand::getCommandLevel;
    using TvxDropCommand::ivIndexDefinition;
    using TvxDropCommand::ivIndexName;
    using TvxDropCommand::ivIndexSchema;
    using TvxDropCommand::ivNodeList;
    using TvxDropCommand::setConnection;
};

struct Deactivate : TvxDeactivateCommand {
    Deactivate(const TvxCommandInput& in, const std::string& user, TvxError& error)
        : TvxDeactivateCommand(in, hosttest::kAlias, user, error) {}
    explicit Deactivate(const TvxDropCommand& drop) : TvxDeactivateCommand(drop) {}
    using TvxDeactivateCommand::checkIndex;
    using TvxDeactivateCommand::createIndexObject;
    using TvxDeactivateCommand::deactivateCache;
    using TvxDeactivateCommand::execute;
    using TvxDeactivateCommand::ivNodeList;
    using TvxDeactivateCommand::setConnection;
};

// A command of level 0 that builds the nested drops, as DISABLE DATABASE and
// CREATE INDEX do.
struct Source : TvxServerCommand {
    Source(const std::string& user, TvxError& error)
        : TvxServerCommand(input(TVX_CMD_DROP_INDEX, "", ""), hosttest::kAlias, user, error) {}
    uint32_t execute(TvxError&) override { return 0; }
    using TvxServerCommand::setConnection;
};

// The client's own check of an index of kUser, on the test's connection.
template <class Client, int32_t command>
uint32_t clientCheck(TvxCLIConnection* connection, const std::string& name, TvxError& error) {
    struct Probe : Client {
        using Client::checkRequest;
        using Client::Client;
        using Client::setConnection;
    };
    Probe client(input(command, kUser, name));
    EXPECT_EQ(client.setConnection(connection, error), 0u);
    return client.checkRequest(error);
}

// The index IX000001 with its event view, a daily schedule, its log table
// and view, and a configuration row; the programs recorded.
class DropIndex : public Installed {
protected:
    DropIndex()
        : Installed({{"tvxprdrx", TVX_TEST_RECORDER},
                     {"tvxprdec", TVX_TEST_RECORDER},
                     {"tvxcsdem", TVX_TEST_RECORDER}}) {}

    void SetUp() override {
        Installed::SetUp();
        if (HasFatalFailure()) return;
        indexObjects();
    }

    // The views, the log table with a trigger that feeds it, the schedule and
    // the configuration row over the catalog row of IX000001.
    void indexObjects() {
        run("CREATE VIEW {S}.EVV AS SELECT * FROM {S}.EVT");
        run("CREATE TABLE {S}.LOG (K INTEGER)");
        run("CREATE VIEW {S}.LOGV AS SELECT * FROM {S}.LOG");
        run("CREATE TRIGGER XDQEXT.IX000001INSERT AFTER INSERT ON {S}.T REFERENCING NEW AS N FOR EACH ROW "
            "MODE XDQSQL BEGIN ATOMIC INSERT INTO {S}.LOG (K) VALUES (N.K); END");
        const std::string s = "'" + schema_ + "'";
        run("UPDATE XDQEXT.TTEXTINDEXES SET EVENTVIEWSCHEMA = " + s +
            ", EVENTVIEWNAME = 'EVV', UPDATEFREQUENCY = 'D(*)H(*)M(0)', LOGTABLESCHEMA = " + s +
            ", LOGTABLENAME = 'LOG', LOGVIEWSCHEMA = " + s + ", LOGVIEWNAME = 'LOGV'");
        insert("TCONFIGURATION", {{"INDEXIDENTIFIER", "'IX000001'"}, {"PARAMETER", "'P'"}, {"VALUE", "'V'"}});
    }
    // The index again after a drop.
    void remakeIndex() {
        run("CREATE TABLE {S}.EVT (K INTEGER)");
        addIndex(kIndex, "IDX1", {{"CACHEOPTION", "1"}});
        indexObjects();
    }

    template <class Command>
    uint32_t execute(Command& command, TvxError& error) {
        return installed([&] { return command.execute(error); });
    }
    std::string calls() { return readFile(scratch_.file("calls")); }
    std::string parameters(const std::string& program, int partition) {
        return readFile(scratch_.file(program + "." + std::to_string(partition) + ".par"));
    }
    void fails(const std::string& program, int partition, int code) {
        std::ofstream(scratch_.file(program + "." + std::to_string(partition) + ".do")) << code;
    }

    // As another session sees them: the tables, views and triggers of the
    // test's schema and the catalog rows of the index.
    std::string objects() {
        return firstColumn("SELECT table_name FROM information_schema.tables WHERE table_schema = '" + pg_ +
                           "' UNION ALL SELECT DISTINCT trigger_name FROM information_schema.triggers "
                           "WHERE event_object_schema = '" +
                           pg_ + "' ORDER BY 1");
    }
    std::string catalogRows() {
        std::string out;
        for (const char* table : {"ttextindexes", "ttextcolumns", "tconfiguration"})
            out += firstColumn(std::string("SELECT count(*) FROM xdqext.") + table, "");
        return out;
    }

    const std::string all_ = "evt evv ix000001insert log logv t ";
    // The five parameters of both workers.
    std::string workerParameters() {
        return "STRING\r\n-i " + conn_->getInstanceName() +
               "\r\n-d TVXDB\r\n-x IX000001\r\nWORD32\r\n-c 1208\r\nNODE\r\n-n\r\nEND\r\n";
    }
};

// ---- DROP INDEX ----------------------------------------------------------------

TEST_F(DropIndex, RemovesEverythingInOrderAndTellsTheSchedulerNone) {
    auto drop = command<Drop>(input(TVX_CMD_DROP_INDEX, "", "IDX1"));
    TvxError error;
    EXPECT_EQ(execute(*drop, error), 0u) << describe(error);
    EXPECT_EQ(calls(), "tvxprdec 0\ntvxcsdem 0\ntvxprdrx 0\n");
    EXPECT_EQ(parameters("tvxprdrx", 0), workerParameters());
    EXPECT_EQ(parameters("tvxprdec", 0), workerParameters());
    const std::string notice = parameters("tvxcsdem", 0);
    EXPECT_NE(notice.find("-uf NONE\r\n"), std::string::npos) << notice;
    EXPECT_EQ(notice.find("-cmd"), std::string::npos) << notice;
    // the command's own definition keeps its frequency
    EXPECT_EQ(drop->ivIndexDefinition->getUpdateFrequency(), "D(*)H(*)M(0)");
    EXPECT_EQ(objects(), "t ");
    EXPECT_EQ(catalogRows(), "000");  // the column and configuration rows went along
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
}

// An index made as CREATE INDEX makes it: catalog rows, event table and
// view, log table and view, the triggers feeding the log.
struct Made : TvxTextIndexExtendedInformation {
    using TvxTextIndexExtendedInformation::checkAndFinalize;
    using TvxTextIndexExtendedInformation::TvxTextIndexExtendedInformation;
};

TEST_F(DropIndex, TheObjectsAnIndexIsMadeWithGo) {
    run("CREATE TABLE {S}.DOCS (ID INTEGER NOT NULL PRIMARY KEY, DOC VARCHAR(200))");
    run("GRANT CONTROL ON TABLE {S}.DOCS TO USER " + std::string(kUser));
    insert("TFORMATS",
           {{"SOURCEIDENTIFIER", "100000"}, {"SOURCENAME", "'TEXT'"}, {"TARGETIDENTIFIER", "100000"}});
    TvxError error;
    uint32_t ccsid = 0;
    ASSERT_EQ(TvxUtilities::getDatabaseCcsid(conn_->getDatabaseAlias(), ccsid, error), 0u);
    Made ix("IX000009", kUser, "RIX", "/ix", "/ix", schema_, "REVT", schema_, "REVV", "NONE", schema_, "DOCS",
            "DOC", static_cast<int>(ccsid), "EN_US", 100000, true, "", *conn_, error);
    ASSERT_EQ(ix.setIncrementalUpdate("XDQEXT", "LOG99", schema_, "LV99", "", "", "", "", "", error), 0u)
        << describe(error);
    ASSERT_EQ(ix.setNodeInfo({0}, error), 0u) << describe(error);
    ASSERT_EQ(ix.checkAndFinalize(*conn_, error), 0u) << describe(error);
    ASSERT_EQ(ix.insertEntries(*conn_, error), 0u) << describe(error);
    ASSERT_EQ(TvxEventTable::createTable(ix, "", *conn_, error), 0u) << describe(error);
    {
        std::unique_ptr<TvxLogTable> log(TvxLogTable::newTvxLogTable(ix, 0, *conn_, error));
        ASSERT_NE(log, nullptr);
        ASSERT_EQ(log->createTable("", error), 0u) << describe(error);
        ASSERT_EQ(log->startTrackChanges(error), 0u) << describe(error);
    }
    ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    const std::string before = objects();
    EXPECT_NE(before.find("lv99"), std::string::npos) << before;
    EXPECT_NE(before.find("insert"), std::string::npos) << before;  // a trigger on DOCS

    auto drop = command<Drop>(input(TVX_CMD_DROP_INDEX, kUser, "RIX"));
    EXPECT_EQ(execute(*drop, error), 0u) << describe(error);
    EXPECT_EQ(objects(), "docs " + all_);
    std::string errors;
    EXPECT_EQ(
        hosttest::psqlRows("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'xdqext' "
                           "AND table_name = 'log99'",
                           &errors),
        (std::vector<std::vector<std::string>>{{"0"}}));
    EXPECT_EQ(hosttest::psqlRows(
                  "SELECT count(*) FROM xdqext.ttextindexes WHERE indexidentifier = 'IX000009'", &errors),
              (std::vector<std::vector<std::string>>{{"0"}}));
    EXPECT_EQ(errors, "");
}

// A replication capture index: its log is the capture's change-data table
// under the control schema CAP<pid>, registered with the capture stand-in.
struct Captured : Made {
    using Made::Made;
    using TvxTextIndexExtendedInformation::ivReplicationCapture;
    using TvxTextIndexExtendedInformation::LOCALCONTROLSCHEMA;
};

TEST_F(DropIndex, ACaptureIndexEndsItsSubscriptionAndKeepsTheCapture) {
    const std::string control = "CAP" + std::to_string(::getpid());
    const std::string pgControl = "cap" + std::to_string(::getpid());
    struct Capture {
        TvxCLIConnection& conn;
        const std::string schema;
        // The test's locks on DOCS1, whose capture trigger goes with the
        // schema, end first.
        ~Capture() {
            TvxError error;
            conn.rollback(error);
            hosttest::admin("DROP SCHEMA IF EXISTS " + schema + " CASCADE;");
        }
    } capture{*conn_, pgControl};
    run("CREATE TABLE {S}.DOCS1 (ID1 INTEGER NOT NULL PRIMARY KEY, DOC VARCHAR(200))");
    run("GRANT CONTROL ON TABLE {S}.DOCS1 TO USER " + std::string(kUser));
    insert("TFORMATS",
           {{"SOURCEIDENTIFIER", "100000"}, {"SOURCENAME", "'TEXT'"}, {"TARGETIDENTIFIER", "100000"}});
    TvxError error;
    ASSERT_EQ(conn_->commit(error), 0u);
    hosttest::admin("DROP SCHEMA IF EXISTS " + pgControl + " CASCADE;");
    ASSERT_TRUE(hosttest::admin("SELECT xdqhost.capture_create_control('" + control +
                                "'); SELECT xdqhost.capture_register('" + control + "', '" + schema_ +
                                "', 'DOCS1', '" + control + "', 'CDDOCS1');"));
    uint32_t ccsid = 0;
    ASSERT_EQ(TvxUtilities::getDatabaseCcsid(conn_->getDatabaseAlias(), ccsid, error), 0u);
    Captured ix("IX000009", kUser, "CIX", "/ix", "/ix", schema_, "CEVT", schema_, "CEVV", "NONE", schema_,
                "DOCS1", "DOC", static_cast<int>(ccsid), "EN_US", 100000, true, "", *conn_, error);
    ASSERT_EQ(ix.setIncrementalUpdate(control, "CDDOCS1", "", "", "", "", "", "", "", error), 0u)
        << describe(error);
    ASSERT_EQ(ix.setNodeInfo({0}, error), 0u) << describe(error);
    ASSERT_EQ(ix.checkAndFinalize(*conn_, error), 0u) << describe(error);
    ix.ivReplicationCapture = true;
    ASSERT_EQ(ix.LOCALCONTROLSCHEMA.setValue(control.data(), static_cast<int>(control.size()), error), 0u);
    ASSERT_EQ(ix.insertEntries(*conn_, error), 0u) << describe(error);
    ASSERT_EQ(TvxEventTable::createTable(ix, "", *conn_, error), 0u) << describe(error);
    {
        std::unique_ptr<TvxLogTable> log(TvxLogTable::newTvxLogTable(ix, 0, *conn_, error));
        ASSERT_NE(log, nullptr);
        ASSERT_EQ(log->startTrackChanges(error), 0u) << describe(error);
    }
    ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    const auto subscription = [&] {
        std::string errors;
        const auto found = hosttest::psqlRows(
            "SELECT (SELECT count(*) FROM " + pgControl + ".tarqsnap_signal) + (SELECT count(*) FROM " +
                pgControl + ".tarqsnap_prune_set) + (SELECT count(*) FROM " + pgControl +
                ".tarqsnap_pruncntl), (SELECT count(*) FROM information_schema.tables WHERE table_schema = "
                "'" +
                pgControl + "' AND table_name = 'cddocs1')",
            &errors);
        EXPECT_EQ(errors, "");
        return found;
    };
    ASSERT_EQ(subscription(), (std::vector<std::vector<std::string>>{{"3", "1"}}));

    auto drop = command<Drop>(input(TVX_CMD_DROP_INDEX, kUser, "CIX"));
    EXPECT_EQ(execute(*drop, error), 0u) << describe(error);
    // the subscription ended, the change-data table left to the capture
    EXPECT_EQ(subscription(), (std::vector<std::vector<std::string>>{{"0", "1"}}));
    std::string errors;
    EXPECT_EQ(hosttest::psqlRows(
                  "SELECT count(*) FROM xdqext.ttextindexes WHERE indexidentifier = 'IX000009'", &errors),
              (std::vector<std::vector<std::string>>{{"0"}}));
    EXPECT_EQ(errors, "");
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
}

TEST_F(DropIndex, WithoutCacheOrLogTable) {
    // no log-table object may be asked for: the refusal would make it 103/77
    run("UPDATE XDQEXT.TTEXTINDEXES SET CACHEOPTION = 0, LOGTABLENAME = NULL");
    NoLogTable refusal;
    auto drop = command<Drop>(input(TVX_CMD_DROP_INDEX, kUser, "IDX1"));
    TvxError error;
    EXPECT_EQ(execute(*drop, error), 0u) << describe(error);
    EXPECT_EQ(calls(), "tvxcsdem 0\ntvxprdrx 0\n");
    EXPECT_EQ(objects(), "ix000001insert log logv t ");
    EXPECT_EQ(catalogRows(), "000");
}

TEST_F(DropIndex, FailuresOfCacheScheduleAndWorker) {
    struct Case {
        const char* what;
        const char* program;
        int code;
        uint32_t result;
        std::string calls, objects, catalog;
    };
    const std::vector<Case> cases = {
        {"the scheduler is not running: nothing removed", "tvxcsdem", 184, 1, "tvxprdec 0\ntvxcsdem 0\n",
         all_, "111"},
        {"another scheduler failure: reported, the drop goes on", "tvxcsdem", 227, 1,
         "tvxprdec 0\ntvxcsdem 0\ntvxprdrx 0\n", "t ", "000"},
        {"the cache removal fails: dropped all the same", "tvxprdec", 227, 0,
         "tvxprdec 0\ntvxcsdem 0\ntvxprdrx 0\n", "t ", "000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fails(c.program, 0, c.code);
        auto drop = command<Drop>(input(TVX_CMD_DROP_INDEX, kUser, "IDX1"));
        TvxError error;
        EXPECT_EQ(execute(*drop, error) != 0, c.result != 0) << describe(error);
        EXPECT_EQ(entryOf(error),
                  c.result != 0 ? product(c.code, 0, 0, {std::string(c.program) + " 0"}) : Entry{});
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(objects(), c.objects);
        EXPECT_EQ(catalogRows(), c.catalog);
        EXPECT_EQ(rows(), std::vector<locktest::Row>{});
        drop.reset();
        if (c.catalog == "000") remakeIndex();
        for (const char* file : {"calls", "tvxcsdem.0.do", "tvxprdec.0.do"})
            std::remove(scratch_.file(file).c_str());
    }
}

// A worker that fails (a held lock, a killed worker) leaves the index whole
// in the catalog, its tables and its row, and no command lock; the next
// DROP finishes it. Nested, the row goes all the same.
TEST_F(DropIndex, AFailingWorkerLeavesTheIndexForTheNextDrop) {
    run("UPDATE XDQEXT.TTEXTINDEXES SET CACHEOPTION = 0");
    fails("tvxprdrx", 1, 227);
    auto drop = command<Drop>(input(TVX_CMD_DROP_INDEX, kUser, "IDX1"));
    drop->ivNodeList = {0, 1};
    TvxError error;
    EXPECT_EQ(execute(*drop, error), 1u);
    EXPECT_EQ(entryOf(error), product(227, 0, 0, {"tvxprdrx 1"}));
    EXPECT_NE(parameters("tvxprdrx", 0), "");
    EXPECT_EQ(objects(), all_);
    EXPECT_EQ(catalogRows(), "111");
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});

    std::remove(scratch_.file("tvxprdrx.1.do").c_str());
    auto again = command<Drop>(input(TVX_CMD_DROP_INDEX, kUser, "IDX1"));
    again->ivNodeList = {0, 1};
    error.reset();
    EXPECT_EQ(execute(*again, error), 0u) << describe(error);
    EXPECT_EQ(objects(), "t ");
    EXPECT_EQ(catalogRows(), "000");

    remakeIndex();
    run("UPDATE XDQEXT.TTEXTINDEXES SET CACHEOPTION = 0");
    fails("tvxprdrx", 0, 227);
    Source source(kUser, error);
    ASSERT_EQ(source.setConnection(conn_.get(), error), 0u);
    Drop nested(kIndex, source);
    error.reset();
    EXPECT_EQ(installed([&] { return nested.execute(error); }), 1u);
    EXPECT_EQ(objects(), "t ");
    EXPECT_EQ(catalogRows(), "000");
}

TEST_F(DropIndex, AnEmptyListStartsNoWorkerTheTablesAndRowStillGo) {
    run("UPDATE XDQEXT.TTEXTINDEXES SET CACHEOPTION = 0");
    auto drop = command<Drop>(input(TVX_CMD_DROP_INDEX, kUser, "IDX1"));
    TvxError error;
    ASSERT_EQ(drop->createIndexObject(error), 0u) << describe(error);
    EXPECT_EQ(installed([&] { return drop->dropIndex(error); }), 1u);
    EXPECT_EQ(entryOf(error), fault(652, 9, "empty node list"));
    EXPECT_EQ(calls(), "tvxcsdem 0\n");
    ASSERT_EQ(conn_->commit(error), 0u);  // level 0 leaves the commit to the lock's release
    EXPECT_EQ(objects(), "t ");
    EXPECT_EQ(catalogRows(), "000");
}

TEST_F(DropIndex, AFailingCatalogStepRollsBackAtEveryLevel) {
    NoLogTable refusal;  // the log step fails after the event table was dropped
    auto issued = command<Drop>(input(TVX_CMD_DROP_INDEX, kUser, "IDX1"));
    TvxError error;
    EXPECT_EQ(execute(*issued, error), 1u);
    EXPECT_EQ(entryOf(error), product(103, 651, 77, {"651", "77"}));
    EXPECT_EQ(objects(), all_);
    EXPECT_EQ(catalogRows(), "111");
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
    // nested, the work done before the failure goes back too, and the result
    // says so
    Source source(kUser, error);
    ASSERT_EQ(source.setConnection(conn_.get(), error), 0u);
    Drop nested(kIndex, source);
    error.reset();
    EXPECT_EQ(installed([&] { return nested.execute(error); }), 1u);
    EXPECT_EQ(entryOf(error), product(103, 651, 77, {"651", "77"}));
    EXPECT_EQ(objects(), all_);
    EXPECT_EQ(catalogRows(), "111");
}

TEST_F(DropIndex, NestedForAnIdentifierOrWithABorrowedDefinition) {
    TvxError error;
    Source source(kUser, error);
    ASSERT_EQ(source.setConnection(conn_.get(), error), 0u);
    insertLock(0, kIndex);  // the creating command's lock: a nested drop takes none
    {
        Drop nested(kIndex, source);
        EXPECT_EQ(nested.getCommandLevel(), 1u);
        EXPECT_EQ(installed([&] { return nested.execute(error); }), 0u) << describe(error);
        EXPECT_EQ(nested.ivIndexSchema, kUser);
        EXPECT_EQ(nested.ivIndexName, "IDX1");
    }
    EXPECT_EQ(catalogRows(), "000");  // committed: another session sees it
    EXPECT_EQ(rows().size(), 1u);

    // built from a creating command: its definition and list
    run("CREATE TABLE {S}.EVT (K INTEGER)");
    run("CREATE VIEW {S}.EVV AS SELECT * FROM {S}.EVT");
    addIndex("IX000002", "IDX2",
             {{"UPDATEFREQUENCY", "'NONE'"},
              {"EVENTVIEWSCHEMA", "'" + schema_ + "'"},
              {"EVENTVIEWNAME", "'EVV'"}});
    auto definition = std::make_unique<TvxTextIndexDefinition>(std::string("IX000002"), *conn_, error);
    ASSERT_EQ(entryOf(error), Entry{});
    std::remove(scratch_.file("calls").c_str());
    {
        Drop nested(source, definition.get(), {0, 1});
        EXPECT_EQ(installed([&] { return nested.execute(error); }), 0u) << describe(error);
        EXPECT_EQ(nested.ivIndexDefinition, definition.get());
    }
    EXPECT_EQ(calls().substr(0, 11), "tvxcsdem 0\n");
    EXPECT_NE(parameters("tvxprdrx", 1), "");
    EXPECT_EQ(definition->getIndexName(), "IDX2");  // alive after the drop's end (asan)
    EXPECT_EQ(catalogRows(), "000");
}

TEST_F(DropIndex, TheServerChecksTheUserUnlessTheTableIsGone) {
    auto refused = command<Drop>(input(TVX_CMD_DROP_INDEX, kUser, "IDX1"), kNobody);
    TvxError error;
    EXPECT_EQ(execute(*refused, error), 1u);
    EXPECT_EQ(entryOf(error), product(142, 1031, 11, {schema_, "T", kNobody}));
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(catalogRows(), "111");
    run("DROP TABLE {S}.T");
    // the index checks pass over the missing table alone
    auto deactivate = command<Deactivate>(input(TVX_CMD_DEACTIVATE_CACHE, kUser, "IDX1"));
    error.reset();
    EXPECT_EQ(deactivate->checkIndex(error), 0u) << describe(error);
    auto anyone = command<Drop>(input(TVX_CMD_DROP_INDEX, kUser, "IDX1"), kNobody);
    EXPECT_EQ(anyone->checkIndex(error), 0u) << describe(error);
    EXPECT_EQ(entryOf(error), Entry{});
    auto missing = command<Drop>(input(TVX_CMD_DROP_INDEX, kUser, "NOSUCH"));
    EXPECT_EQ(missing->checkIndex(error), 1u);
    EXPECT_EQ(entryOf(error).reason, 132);
    error.reset();
    EXPECT_EQ(execute(*anyone, error), 0u) << describe(error);
    EXPECT_EQ(catalogRows(), "000");
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
}

TEST_F(DropIndex, TheClientsTolerateADroppedTableOnly) {
    using Check = uint32_t (*)(TvxCLIConnection*, const std::string&, TvxError&);
    const std::vector<Check> clients = {clientCheck<TvxClientDropCommand, TVX_CMD_DROP_INDEX>,
                                        clientCheck<TvxClientDeactivateCommand, TVX_CMD_DEACTIVATE_CACHE>};
    for (const Check check : clients) {
        TvxError error;
        EXPECT_EQ(check(conn_.get(), "NOSUCH", error), 1u);  // nothing sent
        EXPECT_EQ(entryOf(error).reason, 132);
    }
    run("DROP TABLE {S}.T");
    for (const Check check : clients) {
        TvxError error;
        EXPECT_EQ(check(conn_.get(), "IDX1", error), 0u) << describe(error);  // sent
        EXPECT_EQ(entryOf(error), Entry{});
    }
}

// ---- DEACTIVATE CACHE --------------------------------------------------------

using DeactivateCache = DropIndex;

TEST_F(DeactivateCache, RunsTheWorkerUnderTheLock) {
    auto deactivate = command<Deactivate>(input(TVX_CMD_DEACTIVATE_CACHE, "", "IDX1"));
    TvxError error;
    EXPECT_EQ(execute(*deactivate, error), 0u) << describe(error);
    EXPECT_EQ(calls(), "tvxprdec 0\n");
    EXPECT_EQ(parameters("tvxprdec", 0), workerParameters());
    EXPECT_EQ(catalogRows(), "111");
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
}

TEST_F(DeactivateCache, RefusalsAndFailures) {
    struct Case {
        const char* what;
        const char* update;  // over the catalog row, or null
        std::string user;
        int failing;  // the partition whose worker fails, or -1
        Entry expected;
        std::string calls;
    };
    const std::vector<Case> cases = {
        {"no cache option", "UPDATE XDQEXT.TTEXTINDEXES SET CACHEOPTION = 0", kUser, -1,
         product(203, 686, 7, {kUser, "IDX1"}), ""},
        {"neither DBADM nor CONTROL", nullptr, kNobody, -1, product(142, 1031, 11, {schema_, "T", kNobody}),
         ""},
        {"one partition failing", nullptr, kUser, 1, product(227, 0, 0, {"tvxprdec 1"}),
         "tvxprdec 0\ntvxprdec 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.update) run(c.update);
        if (c.failing >= 0) fails("tvxprdec", c.failing, 227);
        auto deactivate = command<Deactivate>(input(TVX_CMD_DEACTIVATE_CACHE, kUser, "IDX1"), c.user);
        deactivate->ivNodeList = {0, 1};
        TvxError error;
        EXPECT_EQ(execute(*deactivate, error), 1u);
        EXPECT_EQ(entryOf(error), c.expected);
        std::string order = calls();
        std::sort(order.begin(), order.end());  // the partitions run in parallel
        std::string expected = c.calls;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(order, expected);
        EXPECT_EQ(rows(), std::vector<locktest::Row>{});
        if (c.update) run("UPDATE XDQEXT.TTEXTINDEXES SET CACHEOPTION = 1");
    }
}

TEST_F(DeactivateCache, ADroppedTableRunsAnEmptyListStartsNothing) {
    run("DROP TABLE {S}.T");
    auto deactivate = command<Deactivate>(input(TVX_CMD_DEACTIVATE_CACHE, kUser, "IDX1"), kNobody);
    TvxError error;
    EXPECT_EQ(execute(*deactivate, error), 0u) << describe(error);
    EXPECT_EQ(calls(), "tvxprdec 0\n");
    auto empty = command<Deactivate>(input(TVX_CMD_DEACTIVATE_CACHE, kUser, "IDX1"));
    ASSERT_EQ(empty->createIndexObject(error), 0u) << describe(error);
    EXPECT_EQ(empty->deactivateCache(error), 1u);
    EXPECT_EQ(entryOf(error), fault(687, 9, "empty node list"));
    EXPECT_EQ(calls(), "tvxprdec 0\n");
}

TEST_F(DeactivateCache, NestedInADropItTakesNoLockAndEndsTheDropsWork) {
    auto drop = command<Drop>(input(TVX_CMD_DROP_INDEX, kUser, "IDX1"));
    TvxError error;
    ASSERT_EQ(drop->createIndexObject(error), 0u) << describe(error);
    drop->ivNodeList = {1};
    insertLock(0, kIndex);  // the drop's own lock
    for (const int code : {0, 227}) {
        SCOPED_TRACE(code);
        fails("tvxprdec", 1, code);
        {
            TvxCLIOtherStmt pending(*conn_, sqlIn("INSERT INTO {S}.LOG (K) VALUES (1)"), error);
            ASSERT_EQ(pending.execute(error), 0u) << describe(error);
        }
        Deactivate nested(*drop);
        EXPECT_EQ(installed([&] { return nested.executeCommand(error); }) != 0, code != 0) << describe(error);
        EXPECT_EQ(parameters("tvxprdec", 1), workerParameters());  // the drop's list
        // committed after a success, rolled back after a failure
        std::string errors;
        EXPECT_EQ(hosttest::psqlRows("SELECT count(*) FROM " + pg_ + ".log", &errors),
                  (std::vector<std::vector<std::string>>{{"1"}}));
        EXPECT_EQ(errors, "");
        EXPECT_EQ(rows().size(), 1u);
        error.reset();
    }
    EXPECT_EQ(drop->ivIndexDefinition->getIndexName(), "IDX1");  // borrowed, not deleted (asan)
}

}  // namespace
