// UPDATE INDEX on the kit's database over an index that CREATE INDEX's
// object steps made ({S}.IDXC on {S}.DOCS, catalog rows, event table, log
// table). The update worker is the recording program of the update tests,
// run from an installation of the test's own on two partitions; what
// another session sees is read through psql.
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include "host/host_file.h"
#include "host/hostcli_api.h"

#include "tvxupd_kit.h"
#include "tvxupdutl.h"

namespace {

using namespace upd;
using namespace ixcmdtest;
using cmdtest::Entry;
using namespace host::cli;

TEST_F(UpdateIndex, TheFirstUpdateCommitsTheTriggersBeforeTheLoad) {
    makeIndex();
    auto command = update([](TvxCommandInput& in) { in.ivReorganize = 1; });
    int triggersDuringLoad = -1;
    command->beforeRun = [&](const TvxArguments&) {
        triggersDuringLoad = triggers();
        ASSERT_TRUE(hosttest::admin(hosttest::compose("INSERT INTO {S}.docs VALUES (7, 'during');", pg_)));
    };
    TvxError error;
    const std::string before = updateState();
    EXPECT_EQ(before.substr(0, 2), "0 ");
    ASSERT_EQ(execute(*command, error), 0u) << describe(error);
    EXPECT_EQ(triggersDuringLoad, 4);
    EXPECT_EQ(logRows(), 1);  // the row inserted by another session during the load
    EXPECT_EQ(updateState().substr(0, 2), "1 ");
    EXPECT_NE(updateState().substr(2), before.substr(2));
    // a first update has no disk-space check
    EXPECT_EQ(calls(), "tvxprupx 0 update\ntvxprupx 1 update\n");
    EXPECT_EQ(parameters(1, "update"), workerFile("-mx \r\n", 0, 0));
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
    EXPECT_EQ(eventRows(), 0);
}

// The change-log triggers that the first update makes run with their
// maker's rights: another login may not attach their functions to a table
// of its own (it would write that table's rows into this index's log, and
// an UPDATE INDEX would then remove documents), and attached by a
// superuser they refuse its first row.
TEST_F(UpdateIndex, TheChangeLogsTriggerFunctionsServeTheirTableAlone) {
    makeIndex();
    auto command = update([](TvxCommandInput& in) { in.ivReorganize = 1; });
    TvxError error;
    ASSERT_EQ(execute(*command, error), 0u) << describe(error);
    ASSERT_EQ(triggers(), 4);
    const int logged = logRows();
    const std::string role = "tvxlogmal" + std::to_string(::getpid()),
                      base = hosttest::kitRoot() + "/" + role;
    ASSERT_TRUE(hosttest::admin("DROP SCHEMA IF EXISTS " + role + " CASCADE; DROP ROLE IF EXISTS " + role +
                                "; CREATE ROLE " + role + "; GRANT CREATE ON DATABASE tvxdb TO " + role +
                                "; GRANT USAGE ON SCHEMA xdqext TO " + role + "; CREATE SCHEMA " + role +
                                " AUTHORIZATION " + role + "; CREATE TABLE " + role + ".own (k integer); " +
                                "ALTER TABLE " + role + ".own OWNER TO " + role + ";"));
    for (const char* kind : {"insert", "update", "delete", "keyupd"}) {
        SCOPED_TRACE(kind);
        const std::string f = "xdqext." + lower(id_) + kind + "()";
        const std::string own =
            "CREATE TRIGGER mal AFTER INSERT ON " + role + ".own FOR EACH ROW EXECUTE FUNCTION " + f + ";\n";
        const std::string attached =
            hosttest::superuserScript("SET SESSION AUTHORIZATION " + role + ";\n" + own, base);
        EXPECT_NE(attached.find("ERROR:  42501"), std::string::npos) << attached;
        const std::string fired = hosttest::superuserScript(
            own + "SET SESSION AUTHORIZATION " + role + ";\nINSERT INTO " + role + ".own VALUES (99);\n",
            base);
        EXPECT_NE(fired.find("ERROR:  42501"), std::string::npos) << fired;
        hosttest::admin("DROP TRIGGER IF EXISTS mal ON " + role + ".own;");
    }
    EXPECT_EQ(logRows(), logged);
    hosttest::admin("DROP SCHEMA " + role + " CASCADE; REVOKE ALL ON SCHEMA xdqext FROM " + role +
                    "; REVOKE ALL ON DATABASE tvxdb FROM " + role + "; DROP ROLE " + role + ";");
}

TEST_F(UpdateIndex, AFirstUpdateFailingInTheRunRemovesTheTriggersAgain) {
    makeIndex();
    script(1, "update", "1 192 1");
    auto command = update();
    TvxError error;
    const std::string before = updateState();
    EXPECT_EQ(execute(*command, error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 192);
    EXPECT_EQ(triggers(), 0);
    EXPECT_EQ(updateState(), before);
    EXPECT_EQ(eventRows(), 0);
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
}

TEST_F(UpdateIndex, TheTrackingLockHeldElsewhereStartsNothingAndWritesOneEvent) {
    makeIndex();
    insertLock(2, "TRIGGER", 7);
    auto command = update();
    TvxError error;
    const std::string before = updateState();
    EXPECT_EQ(execute(*command, error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 233);
    EXPECT_EQ(error.currentEntry().reason, 11u);
    EXPECT_EQ(triggers(), 0);
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(eventReasons(), "233 ");
    EXPECT_EQ(updateState(), before);
    // only the other command's row is left
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(UpdateIndex, ChangeTrackingFailingHalfWayLeavesNoTriggerAndOneEvent) {
    makeIndex();
    // The third trigger cannot be made: a table of its name's function is
    // in the way of nothing but the statement itself, so refuse it.
    utiltest::Injection injection;
    static int created;
    created = 0;
    injection.table().SQLPrepare = [](SQLHSTMT h, SQLCHAR* text, SQLINTEGER length) -> SQLRETURN {
        const std::string sql(reinterpret_cast<char*>(text),
                              length == SQL_NTS ? std::strlen(reinterpret_cast<char*>(text)) : length);
        if (sql.rfind("CREATE TRIGGER", 0) == 0 && ++created == 3) return SQL_ERROR;
        return utiltest::Injection::real().SQLPrepare(h, text, length);
    };
    auto command = update();
    TvxError error;
    const std::string before = updateState();
    EXPECT_EQ(execute(*command, error), 1u);
    EXPECT_EQ(created, 3);
    EXPECT_EQ(triggers(), 0);
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(eventRows(), 1);
    EXPECT_EQ(updateState(), before);
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
}

// Without a log-table object: 103 with reason 99 (incremental) or 77 (first
// update, the object lock released, no event row); nothing runs.
TEST_F(UpdateIndex, NoLogTableObjectIsAnInternalFailure) {
    makeIndex();
    struct Case {
        bool incremental;
        uint64_t reason;
    };
    for (const Case& c : {Case{false, 77}, Case{true, 99}}) {
        SCOPED_TRACE(c.reason);
        if (c.incremental) run("UPDATE XDQEXT.TTEXTINDEXES SET UPDATEMODE = 1");
        auto command = update();
        TvxError error;
        EXPECT_EQ(executeWithoutLogTables(*command, error), 1u);
        EXPECT_EQ(entryOf(error),
                  product(103, TVX_FN_UPDATE_UPDATE_INDEX, c.reason,
                          {std::to_string(TVX_FN_UPDATE_UPDATE_INDEX), std::to_string(c.reason)}));
        EXPECT_EQ(calls(), "");
        EXPECT_EQ(triggers(), 0);
        EXPECT_EQ(eventRows(), 0);
        EXPECT_EQ(rows(), std::vector<locktest::Row>{});
    }
}

TEST_F(UpdateIndex, AnIncrementalUpdateRunsOnlyWhatIsPending) {
    makeIndex();
    run("UPDATE XDQEXT.TTEXTINDEXES SET UPDATEMINIMUM = 100, COMMITCOUNT = 25");
    firstUpdateThen(0);
    const std::string before = updateState();
    ASSERT_EQ(before.substr(0, 2), "1 ");
    struct Case {
        const char* what;
        int pending;  // added to the log before the command
        std::function<void(TvxCommandInput&)> edit;
        const char* calls;
        uint32_t updateMinimum, commitCount;
    };
    const auto minimum = [](TvxCommandInput& in) { in.ivUsingUpdateMinimum = 1; };
    const Case cases[] = {
        {"an empty log", 0, {}, "", 0, 25},
        {"99 pending below the minimum of 100", 99, minimum, "", 100, 25},
        {"100 pending reach it", 1, minimum,
         "tvxprupx 0 check\ntvxprupx 1 check\ntvxprupx 0 update\ntvxprupx 1 update\n", 100, 25},
        {"COMMITCOUNT 0 stays 0", 0, [](TvxCommandInput& in) { in.ivCommitCount = 0; },
         "tvxprupx 0 check\ntvxprupx 1 check\ntvxprupx 0 update\ntvxprupx 1 update\n", 0, 0},
    };
    int next = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        docs(next, next + c.pending);
        next += c.pending;
        forgetCalls();
        auto command = update(c.edit);
        TvxError error;
        EXPECT_EQ(execute(*command, error), 0u) << describe(error);
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(command->ivUpdateMinimum, c.updateMinimum);
        EXPECT_EQ(command->ivCommitCount, static_cast<int32_t>(c.commitCount));
        if (std::string(c.calls).empty())
            EXPECT_EQ(updateState(), before);  // UPDATETIME unchanged
        else
            EXPECT_EQ(parameters(1, "update"), workerFile("", c.updateMinimum, c.commitCount));
        EXPECT_EQ(rows(), std::vector<locktest::Row>{});
    }
    EXPECT_EQ(parameters(1, "check"), workerFile("-cs \r\n", 0, 0));
    EXPECT_EQ(parameters(1, "update"), workerFile("", 0, 0));
}

// A drop that began on a partition and did not end marks the catalog row:
// the update starts no run, pending or not, and says that DROP INDEX is
// what the index takes; its lock goes.
TEST_F(UpdateIndex, AnIndexWhoseDropBeganTakesNoUpdate) {
    makeIndex();
    firstUpdateThen(3);
    const std::string before = updateState();
    TvxError error;
    ASSERT_EQ(made_->markDropBegun(*conn_, error), 0u) << describe(error);
    ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    for (int pending : {3, 0}) {
        SCOPED_TRACE(pending);
        if (pending == 0) run("DELETE FROM XDQEXT.TLOG" + id_);
        auto command = update();
        TvxError refused;
        EXPECT_EQ(execute(*command, refused), 1u);
        EXPECT_EQ(entryOf(refused), product(313, TVX_FN_UPDATE_EXECUTE, 31, {id_}));
        EXPECT_EQ(calls(), "");
        EXPECT_EQ(updateState(), before);
        EXPECT_EQ(rows(), std::vector<locktest::Row>{});
    }
    EXPECT_EQ(triggers(), 4);
}

TEST_F(UpdateIndex, OnePartitionShortOfSpaceStopsTheUpdateEverywhere) {
    makeIndex();
    firstUpdateThen(3);
    script(1, "check", "1 310 5");
    const std::string before = updateState();
    auto command = update();
    TvxError error;
    EXPECT_EQ(execute(*command, error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 310);
    EXPECT_EQ(calls(), "tvxprupx 0 check\ntvxprupx 1 check\n");
    EXPECT_EQ(updateState(), before);
    EXPECT_EQ(logRows(), 3);
    EXPECT_EQ(triggers(), 4);  // an incremental update never undoes change tracking
}

TEST_F(UpdateIndex, AWarningOfTheUpdateIsASuccessThatKeepsTheWarning) {
    makeIndex();
    script(1, "update", "4 192 2");
    auto command = update();
    TvxError error;
    EXPECT_EQ(execute(*command, error), 0u) << describe(error);
    EXPECT_EQ(error.currentEntry().kind, TVX_ERROR_WARNING);
    EXPECT_EQ(error.currentEntry().errorCode, 192);
    EXPECT_EQ(updateState().substr(0, 2), "1 ");
    EXPECT_EQ(triggers(), 4);
}

TEST_F(UpdateIndex, AnIndexRebuiltAtEveryUpdateHasNoLogAndCommitsAtTheEnd) {
    makeIndex("DOCS", [](TvxCommandInput& in) { in.ivRecreate = 1; });
    ASSERT_TRUE(made_->recreateOnUpdate());
    run("UPDATE XDQEXT.TTEXTINDEXES SET COMMITCOUNT = -1");
    std::string before = updateState();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        forgetCalls();
        auto command = update();
        TvxError error;
        // no log-table object is made: one would be refused
        ASSERT_EQ(executeWithoutLogTables(*command, error), 0u) << describe(error);
        EXPECT_EQ(calls(), "tvxprupx 0 update\ntvxprupx 1 update\n");
        // no commit count: the worker commits at the end alone, never after
        // 4294967295 documents
        EXPECT_EQ(command->ivCommitCount, -1);
        EXPECT_EQ(parameters(0, "update"), workerFile("", 0, 0));
        EXPECT_EQ(triggers(), 0);
        EXPECT_EQ(updateState().substr(0, 2), "0 ");
        EXPECT_NE(updateState(), before);
        before = updateState();
    }
}

TEST_F(UpdateIndex, AnIndexOnAViewGetsNoTrackingAndItsUpdateMode) {
    // a view's key comes with the cache clauses
    makeIndex("DOCSV", [](TvxCommandInput& in) {
        in.ivKeyColumnCount = 1;
        in.ivKeyColumns = "K";
        in.ivCacheOptions = 1;
        in.ivCacheTableCount = 1;
        in.ivCacheTable = "D";
    });
    auto command = update();
    TvxError error;
    ASSERT_EQ(execute(*command, error), 0u) << describe(error);
    EXPECT_EQ(triggers(), 0);
    EXPECT_EQ(updateState().substr(0, 2), "1 ");
    EXPECT_EQ(calls(), "tvxprupx 0 update\ntvxprupx 1 update\n");
}

TEST_F(UpdateIndex, BuiltFromCreateIndexItTakesNoLockAndCommitsTheSharedConnection) {
    makeIndex();
    Update nested(*creator_);
    nested.ivNodeList = {0, 1};
    std::vector<locktest::Row> locksDuringRun = {{-1, "", 0, 0, 0, 0}};
    nested.beforeRun = [&](const TvxArguments&) { locksDuringRun = rows(); };
    TvxError error;
    ASSERT_EQ(execute(nested, error), 0u) << describe(error);
    // the creator's information, read by nobody
    EXPECT_EQ(nested.getIndexInformation(), made_);
    EXPECT_EQ(nested.ivCommitCount, 0);
    EXPECT_EQ(nested.ivUpdateMinimum, 0u);
    EXPECT_EQ(locksDuringRun, std::vector<locktest::Row>{});
    EXPECT_EQ(updateState().substr(0, 2), "1 ");  // committed: another session sees it
    EXPECT_EQ(parameters(0, "update"), workerFile("", 0, 0));
}

// The index lies in the schema of the user without authority, who names
// no schema; the error shows the schema as written.
TEST_F(UpdateIndex, TheServerChecksTheRequestsUserForControlOrDataAccess) {
    makeIndex("DOCS", [](TvxCommandInput& in) { in.ivIndexSchema = kNobody; });
    const std::string reader = schema_ + "DA";
    ASSERT_TRUE(hosttest::admin("INSERT INTO xdqhost.dbauth VALUES ('" + reader + "', 'DATAACCESS');"));
    struct Case {
        std::string user, schema;
        uint32_t result;
    };
    for (const Case& c : {Case{kUser, kNobody, 0}, Case{reader, kNobody, 0}, Case{kNobody, "", 1}}) {
        SCOPED_TRACE(c.user);
        forgetCalls();
        auto command = update([&](TvxCommandInput& in) { in.ivIndexSchema = c.schema; }, c.user);
        TvxError error;
        EXPECT_EQ(execute(*command, error), c.result) << describe(error);
        EXPECT_EQ(rows(), std::vector<locktest::Row>{});
        if (c.result == 0) continue;
        // an empty insert is kept as a blank
        EXPECT_EQ(entryOf(error),
                  product(302, TVX_FN_UPDATE_CHECK_AUTHORIZATION, 10, {kNobody, " ", "IDXC"}));
        EXPECT_EQ(command->ivIndexSchema, kNobody);
        EXPECT_EQ(calls(), "");
    }
    hosttest::admin("DELETE FROM xdqhost.dbauth WHERE grantee = '" + reader + "';");
}

// One partition: with the process's code page known the disk-space check
// and the update run in the process (which has no lock service here), without
// it the worker's check run comes first.
TEST_F(UpdateIndex, OnOnePartitionWithItsCodePageTheUpdateRunsInTheProcess) {
    makeIndex();
    firstUpdateThen(2);
    std::remove(scratch_.file("IXI/xdqnodes.cfg").c_str());
    const char* saved = std::getenv("XDQCODEPAGE");
    const std::string codePage = saved ? saved : "";
    struct Case {
        const char* codePage;
        const char* calls;
        int code;  // the in-process update meets no lock service here
    };
    for (const Case& c : {Case{"1208", "", 184}, Case{nullptr, "tvxprupx 0 check\n", 310}}) {
        SCOPED_TRACE(c.codePage ? c.codePage : "no XDQCODEPAGE");
        forgetCalls();
        if (c.codePage)
            ::setenv("XDQCODEPAGE", c.codePage, 1);
        else
            ::unsetenv("XDQCODEPAGE");
        script(0, "check", "1 310 5");
        auto command = update();
        command->ivNodeList = {0};
        TvxError error;
        EXPECT_EQ(execute(*command, error), 1u);
        EXPECT_EQ(error.currentEntry().errorCode, c.code) << describe(error);
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(logRows(), 2);
    }
    if (saved)
        ::setenv("XDQCODEPAGE", codePage.c_str(), 1);
    else
        ::unsetenv("XDQCODEPAGE");
}

// ---- A capture-fed index ---------------------------------------------------

// DOCS registered with the capture stand-in (control tables and change-data
// table CDDOCS in CAP<pid>), the index IDXC fed by it and past its first
// update; the subscription's acknowledgement is the prune set's synchpoint.
class CaptureUpdate : public UpdateIndex {
protected:
    void SetUp() override {
        UpdateIndex::SetUp();
        if (HasFatalFailure()) return;
        control_ = "CAP" + std::to_string(::getpid());
        dropControl();
        ASSERT_TRUE(hosttest::admin("SELECT xdqhost.capture_create_control('" + control_ +
                                    "'); SELECT xdqhost.capture_register('" + control_ + "', '" + schema_ +
                                    "', 'DOCS', '" + control_ + "', 'CDDOCS');"));
        makeIndex("DOCS", [this](TvxCommandInput& in) {
            in.ivCaptureTableSchema = control_;
            in.ivCaptureTableName = "CDDOCS";
            in.ivCaptureControlSchema = control_;
        });
        if (HasFatalFailure()) return;
        TvxError error;
        auto first = update();
        ASSERT_EQ(execute(*first, error), 0u) << describe(error);
        ASSERT_EQ(triggers(), 1);  // the capture's own trigger; the index adds none
        // the first load takes one range too (nothing captured yet: its
        // commit sequence NULL)
        EXPECT_EQ(bound(0).substr(0, 4), "NULL");
        EXPECT_EQ(bound(0), bound(1));
        forgetCalls();
    }
    void TearDown() override {
        TvxError error;
        if (conn_) conn_->rollback(error);
        UpdateIndex::TearDown();
        dropControl();
    }
    void dropControl() { hosttest::admin("DROP SCHEMA IF EXISTS " + lower(control_) + " CASCADE;"); }

    // Changes of DOCS, captured.
    void captured(int from, int to) {
        docs(from, to);
        ASSERT_TRUE(hosttest::admin("SELECT xdqhost.capture_run('" + control_ + "');"));
    }
    std::string acknowledged() {
        return one("SELECT encode(synchpoint, 'hex') FROM " + lower(control_) + ".tarqsnap_prune_set");
    }
    int changeRows() { return std::stoi(one("SELECT count(*) FROM " + lower(control_) + ".cddocs")); }
    // The "-hb" value of a recorded update run, "" without one.
    std::string bound(int partition) {
        const std::string file = parameters(partition, "update");
        const size_t at = file.find("-hb ");
        return at == std::string::npos ? "" : file.substr(at + 4, file.find("\r\n", at) - at - 4);
    }

    std::string control_;
};

TEST_F(CaptureUpdate, OneFailingPartitionAcknowledgesNothing) {
    captured(0, 3);
    const std::string before = acknowledged();
    script(1, "update", "1 192 1");
    auto command = update();
    TvxError error;
    EXPECT_EQ(execute(*command, error), 1u);
    // both partitions read the one range
    const std::string range = bound(0);
    EXPECT_EQ(range.size(), 40u);
    EXPECT_EQ(bound(1), range);
    EXPECT_EQ(acknowledged(), before);
    // the next capture run prunes nothing: the next update reads the range again
    captured(3, 3);
    EXPECT_EQ(changeRows(), 3);
    std::remove(scratch_.file("tvxprupx.1.update.do").c_str());
    forgetCalls();
    auto again = update();
    error.reset();
    ASSERT_EQ(execute(*again, error), 0u) << describe(error);
    EXPECT_EQ(calls(), "tvxprupx 0 check\ntvxprupx 1 check\ntvxprupx 0 update\ntvxprupx 1 update\n");
    // the same range again, now acknowledged
    EXPECT_EQ(bound(0), range);
    EXPECT_EQ(bound(1), range);
    EXPECT_EQ(acknowledged(), lower(range.substr(0, 20)));
}

TEST_F(CaptureUpdate, AllPartitionsSucceedingAcknowledgeOnceUpToTheBoundReadBefore) {
    captured(0, 3);
    auto command = update();
    bool duringUpdate = false;
    command->beforeRun = [&](const TvxArguments& arguments) {
        TvxArguments copy(arguments);
        std::string flag;
        TvxError absent;
        if (copy.getParameter("-cs", flag, absent) == 0 || duringUpdate) return;
        duringUpdate = true;
        captured(10, 11);  // captured while the partitions run
    };
    TvxError error;
    ASSERT_EQ(execute(*command, error), 0u) << describe(error);
    ASSERT_TRUE(duringUpdate);
    EXPECT_EQ(bound(0), bound(1));
    // the prune set holds the bound's commit sequence, the first of its two values
    EXPECT_EQ(acknowledged(), lower(bound(0).substr(0, 20)));
    // the change captured during the run is left for the next update
    captured(11, 11);
    EXPECT_EQ(changeRows(), 1);
    forgetCalls();
    auto next = update();
    ASSERT_EQ(execute(*next, error), 0u) << describe(error);
    EXPECT_EQ(calls(), "tvxprupx 0 check\ntvxprupx 1 check\ntvxprupx 0 update\ntvxprupx 1 update\n");
}

}  // namespace
