// The capture logs over the capture stand-in's control tables: the
// factory's classes, the subscriber key, the settings check, the host
// capture's subscription (local and through nicknames), the other sources'
// registration retries, synchpoints and 'G' refresh, the range bound
// handed from one object to another, and the connection for remote
// changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "tests/lib/util/changelog/tvxlgcap_kit.h"
#include "tvxlgtb1.h"

namespace lgtest {
namespace {

using namespace host::cli;
using utiltest::Failure;
using utiltest::failureOf;
using utiltest::Injection;
using Rows = std::vector<std::vector<std::string>>;

const std::string kZero = "00000000000000000000";

class CaptureLog : public CaptureDb {};

// The server name every connection made meanwhile reports.
struct InjectedServer {
    static inline std::string name;
    static SQLRETURN getInfo(SQLHDBC h, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size,
                             SQLSMALLINT* length) {
        if (type != SQL_SERVER_NAME) return Injection::real().SQLGetInfo(h, type, value, size, length);
        std::snprintf(static_cast<char*>(value), static_cast<size_t>(size), "%s", name.c_str());
        *length = static_cast<SQLSMALLINT>(name.size());
        return SQL_SUCCESS;
    }
};

// Connects fail while `failures` is above 0.
struct FailingConnect {
    static inline int failures = 0;
    static SQLRETURN connect(SQLHDBC h, SQLCHAR* a, SQLSMALLINT al, SQLCHAR* u, SQLSMALLINT ul, SQLCHAR* p,
                             SQLSMALLINT pl) {
        if (failures > 0) {
            --failures;
            return Injection::real().SQLConnect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>("NOSUCHDB")),
                                                SQL_NTS, u, ul, p, pl);
        }
        return Injection::real().SQLConnect(h, a, al, u, ul, p, pl);
    }
};

// Before the first `duplicates` executions of the prune-control insert
// another registration commits a row with the MAP_ID the query just gave.
struct RacingRegistration {
    static inline int duplicates = 0;
    static inline std::function<void(const std::string&)> insertMapId;
    static inline std::vector<SQLHSTMT> inserts;
    static inline std::vector<std::pair<SQLHSTMT, const char*>> mapIds;
    static inline std::vector<std::string> texts;

    static SQLRETURN prepare(SQLHSTMT h, SQLCHAR* text, SQLINTEGER length) {
        const std::string sqlText(reinterpret_cast<const char*>(text));
        texts.push_back(sqlText);
        if (sqlText.rfind("INSERT INTO", 0) == 0 && sqlText.find("TARQSNAP_PRUNCNTL(") != std::string::npos)
            inserts.push_back(h);
        return Injection::real().SQLPrepare(h, text, length);
    }
    static SQLRETURN bindParameter(SQLHSTMT h, SQLUSMALLINT number, SQLSMALLINT io, SQLSMALLINT cType,
                                   SQLSMALLINT sqlType, SQLUINTEGER size, SQLSMALLINT digits,
                                   SQLPOINTER buffer, SQLINTEGER bufferLength, SQLINTEGER* indicator) {
        if (number == 6 && std::find(inserts.begin(), inserts.end(), h) != inserts.end())
            mapIds.emplace_back(h, static_cast<const char*>(buffer));
        return Injection::real().SQLBindParameter(h, number, io, cType, sqlType, size, digits, buffer,
                                                  bufferLength, indicator);
    }
    static SQLRETURN execute(SQLHSTMT h) {
        for (const auto& [handle, mapId] : mapIds)
            if (handle == h && duplicates > 0) {
                --duplicates;
                insertMapId(mapId);
            }
        return Injection::real().SQLExecute(h);
    }
    static void install(Injection& injection) {
        inserts.clear();
        mapIds.clear();
        texts.clear();
        injection.table().SQLPrepare = &prepare;
        injection.table().SQLBindParameter = &bindParameter;
        injection.table().SQLExecute = &execute;
    }
    static bool prepared(const std::string& part) {
        for (const std::string& text : texts)
            if (text.find(part) != std::string::npos) return true;
        return false;
    }
};

TEST_F(CaptureLog, TheFactoryMakesTheChosenClass) {
    makeCapture();
    struct Case {
        bool remote;
        std::string type;
        const std::type_info& cls;
    };
    const Case cases[] = {
        {false, TvxLogTable::cvServerTypeFerrow, typeid(TvxLogTableCaptureXDQ)},
        {true, "XDQ", typeid(TvxLogTableCaptureXDQ)},
        {true, "XDQ2", typeid(TvxLogTableCaptureXDQ)},
        {true, "xdq", typeid(TvxLogTableCaptureNonXDQ)},
        {true, "XD", typeid(TvxLogTableCaptureNonXDQ)},
        {true, "", typeid(TvxLogTableCaptureNonXDQ)},
        {true, TvxLogTable::cvServerTypeFerrow, typeid(TvxLogTableCaptureFerrow)},
        {true, TvxLogTable::cvServerTypeGRefresh, typeid(TvxLogTableCaptureGRefresh)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.remote) + " '" + c.type + "'");
        auto ix = record(c.remote, c.type);
        TvxError error;
        std::unique_ptr<TvxLogTable> work(TvxLogTable::newTvxLogTable(*ix, 0, *conn_, error));
        std::unique_ptr<TvxLogTable> drop(
            TvxLogTable::newTvxLogTable(static_cast<const TvxTextIndexDefinition&>(*ix), *conn_, error));
        ASSERT_TRUE(work && drop);
        EXPECT_TRUE(holdsNoError(error)) << describe(error);
        const TvxLogTable& made = *work;
        const TvxLogTable& dropper = *drop;
        EXPECT_EQ(typeid(made), c.cls);
        EXPECT_EQ(typeid(dropper), c.cls);
    }
    // Without the capture flag the trigger-fed log, whatever the type.
    auto ix = record(true, "XDQ");
    ix->ivReplicationCapture = false;
    TvxError error;
    std::unique_ptr<TvxLogTable> classic(TvxLogTable::newTvxLogTable(*ix, 0, *conn_, error));
    ASSERT_TRUE(classic);
    const TvxLogTable& trigger = *classic;
    EXPECT_EQ(typeid(trigger), typeid(TvxLogTableClassic));
}

TEST_F(CaptureLog, TheSubscriberKeyComesFromServerAliasAndIdentifier) {
    auto ix = record(false);
    struct Case {
        std::string server;
        unsigned code;
        std::string applyQualifier, targetServer, setName;
    };
    const Case cases[] = {
        {"SRV1 EXTRA", 1, "KQVSRV1", "TVXDB", "IX000001"},
        {"", 1, "KQV", "TVXDB", "IX000001"},
        {"S23456789012345", 1, "KQVS23456789012345", "TVXDB", "IX000001"},
        // One byte too many: refused, the later parts stay NULL.
        {"S234567890123456", 103, "<NULL>", "<NULL>", "<NULL>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        Injection injection;
        InjectedServer::name = c.server;
        injection.table().SQLGetInfo = &InjectedServer::getInfo;
        TvxError error;
        utiltest::ConnectionProbe connection(hosttest::kAlias, "", "", error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
        Open<TvxLogTableCaptureXDQ> log(*ix, 0, connection, error);
        EXPECT_EQ(failureOf(error).code, c.code);
        if (c.code == 103) {
            EXPECT_EQ(error.currentEntry().reason, 1u);
        }
        EXPECT_EQ(ixtest::bytesOf(log.ivCLIApplyQualifier), c.applyQualifier);
        EXPECT_EQ(ixtest::bytesOf(log.ivCLITargetServer), c.targetServer);
        EXPECT_EQ(ixtest::bytesOf(log.ivCLISetName), c.setName);
    }
}

TEST_F(CaptureLog, TheSettingsCheckJudgesTablesAndRegistration) {
    makeCapture();
    auto ix = record(false);
    const std::string s = control_;
    const std::vector<std::string> names = {s, schema_, "DOCS1", s, "CDDOCS1"};
    const auto check = [&](TvxError& error) {
        std::unique_ptr<TvxLogTable> log(
            TvxLogTable::newTvxLogTable(static_cast<const TvxTextIndexDefinition&>(*ix), *conn_, error));
        return static_cast<TvxLogTableCapture&>(*log).checkReplicationSettings(error);
    };
    const auto with = [&](std::vector<std::string> front) {
        front.insert(front.end(), names.begin(), names.end());
        return front;
    };
    control(
        "ALTER TABLE {C}.tarqsnap_register ALTER chg_upd_to_del_ins DROP NOT NULL, ALTER ccd_condensed "
        "DROP NOT NULL");
    struct Case {
        const char* update;
        const char* condensed;
        Failure failure;
        uint64_t reason;
    };
    const Case cases[] = {
        {"'Y'", "'N'", {1, {}}, 0},
        {"NULL", "NULL", {1, {}}, 0},
        {"'N'", "'Y'", {287, with({"N", "CHG_UPD_TO_DEL_INS"})}, 4},
        {"'Y'", "'Y'", {287, with({"Y", "CCD_CONDENSED"})}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.update) + "/" + c.condensed);
        control(std::string("UPDATE {C}.tarqsnap_register SET chg_upd_to_del_ins = ") + c.update +
                ", ccd_condensed = " + c.condensed);
        TvxError error;
        EXPECT_EQ(check(error), c.failure.code == 1 ? 0u : 1u);
        EXPECT_EQ(failureOf(error), c.failure);
        if (c.reason != 0) {
            EXPECT_EQ(error.currentEntry().reason, c.reason);
        }
    }
    // A view of the right name counts (the checks' locks released first).
    ASSERT_EQ(conn_->rollback(*std::make_unique<TvxError>()), 0u);
    control(
        "ALTER TABLE {C}.tarqsnap_signal RENAME TO sig; CREATE VIEW {C}.tarqsnap_signal AS SELECT * FROM "
        "{C}.sig");
    control("UPDATE {C}.tarqsnap_register SET chg_upd_to_del_ins = 'Y', ccd_condensed = 'N'");
    {
        TvxError error;
        EXPECT_EQ(check(error), 0u) << describe(error);
    }
    // No row for the four names (one of another view qualifier only).
    control("UPDATE {C}.tarqsnap_register SET source_view_qual = 1");
    {
        TvxError error;
        EXPECT_EQ(check(error), 1u);
        EXPECT_EQ(failureOf(error), (Failure{286, names}));
        EXPECT_EQ(error.currentEntry().reason, 3u);
    }
    // Two tables missing: the first of the list, and no register query.
    ASSERT_EQ(conn_->rollback(*std::make_unique<TvxError>()), 0u);
    control("DROP TABLE {C}.tarqsnap_pruncntl; DROP TABLE {C}.tarqsnap_register");
    {
        Injection injection;
        RacingRegistration::install(injection);
        TvxError error;
        EXPECT_EQ(check(error), 1u);
        EXPECT_EQ(failureOf(error), (Failure{135, {s, "TARQSNAP_PRUNCNTL"}}));
        EXPECT_EQ(error.currentEntry().reason, 1u);
        EXPECT_FALSE(RacingRegistration::prepared("CHG_UPD_TO_DEL_INS"));
    }
}

TEST_F(CaptureLog, HostCaptureSubscribesReadsAcknowledgesAndLeaves) {
    makeCapture();
    auto ix = record(false);
    TvxError error;
    // Removal of an index that was never registered.
    {
        std::unique_ptr<TvxLogTable> drop(
            TvxLogTable::newTvxLogTable(static_cast<const TvxTextIndexDefinition&>(*ix), *conn_, error));
        EXPECT_EQ(drop->dropTable(error), 0u) << describe(error);
    }
    std::unique_ptr<TvxLogTable> log(TvxLogTable::newTvxLogTable(*ix, 0, *conn_, error));
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    ASSERT_EQ(log->startTrackChanges(error), 0u) << describe(error);
    ASSERT_EQ(conn_->commit(error), 0u);
    EXPECT_EQ(committed("SELECT map_id, cntl_server, target_owner, encode(synchpoint, 'hex') FROM "
                        "{C}.tarqsnap_pruncntl"),
              (Rows{{"0", "", "", kZero}}));
    EXPECT_EQ(
        committed(
            "SELECT signal_type, signal_subtype, signal_input_in, signal_state FROM {C}.tarqsnap_signal"),
        (Rows{{"CMD", "CAPSTART", "0", "P"}}));

    // The first range: from the prune control's synchpoint to the capture's.
    run("INSERT INTO {S}.DOCS1 VALUES (1, 'a')");
    run("INSERT INTO {S}.DOCS1 VALUES (2, 'b')");
    run("DELETE FROM {S}.DOCS1 WHERE ID1 = 1");
    run("UPDATE {S}.DOCS1 SET DOC = 'c' WHERE ID1 = 2");
    captureRun();
    ASSERT_EQ(log->determineSequenceIdRange(error), 0u) << describe(error);
    EXPECT_EQ(changesOf(*log, error), (std::vector<Change>{{2, "U"}})) << describe(error);
    // The bound, commit and intent sequence, gives another object the same
    // range without the register.
    std::string bound;
    ASSERT_EQ(static_cast<TvxLogTableCapture&>(*log).getRangeUpperBound(bound, error), 0u);
    EXPECT_EQ(Rows{{bound}},
              committed("SELECT upper(encode(cd_new_synchpoint, 'hex')) || 'FFFFFFFFFFFFFFFFFFFF' "
                        "FROM {C}.tarqsnap_register"));
    {
        std::unique_ptr<TvxLogTable> other(TvxLogTable::newTvxLogTable(*ix, 0, *conn_, error));
        ASSERT_EQ(static_cast<TvxLogTableCapture&>(*other).setRangeUpperBound(bound, error), 0u);
        control("UPDATE {C}.tarqsnap_register SET source_view_qual = 1");
        ASSERT_EQ(other->determineSequenceIdRange(error), 0u) << describe(error);
        EXPECT_EQ(changesOf(*other, error), (std::vector<Change>{{2, "U"}}));
        control("UPDATE {C}.tarqsnap_register SET source_view_qual = 0");
    }
    ASSERT_EQ(log->deleteRows(error), 0u) << describe(error);
    ASSERT_EQ(conn_->commit(error), 0u);
    const Rows register_ = committed("SELECT encode(cd_new_synchpoint, 'hex') FROM {C}.tarqsnap_register");
    EXPECT_EQ(committed("SELECT encode(synchpoint, 'hex') FROM {C}.tarqsnap_prune_set"), register_);
    EXPECT_EQ(committed("SELECT encode(synchpoint, 'hex') FROM {C}.tarqsnap_pruncntl"), (Rows{{kZero}}));

    // The next range starts at the acknowledgement.
    run("INSERT INTO {S}.DOCS1 VALUES (3, 'd')");
    captureRun();
    ASSERT_EQ(log->determineSequenceIdRange(error), 0u) << describe(error);
    EXPECT_EQ(changesOf(*log, error), (std::vector<Change>{{3, "I"}}));

    // A NULL CD_NEW_SYNCHPOINT: an empty range that acknowledges nothing.
    control("UPDATE {C}.tarqsnap_register SET cd_new_synchpoint = NULL");
    ASSERT_EQ(log->determineSequenceIdRange(error), 0u) << describe(error);
    EXPECT_TRUE(changesOf(*log, error).empty());
    ASSERT_EQ(log->deleteRows(error), 0u) << describe(error);
    ASSERT_EQ(conn_->commit(error), 0u);
    EXPECT_EQ(committed("SELECT encode(synchpoint, 'hex') FROM {C}.tarqsnap_prune_set"), register_);

    // Removal through the catalog record: signal, prune set, prune control.
    std::unique_ptr<TvxLogTable> drop(
        TvxLogTable::newTvxLogTable(static_cast<const TvxTextIndexDefinition&>(*ix), *conn_, error));
    ASSERT_EQ(drop->dropTable(error), 0u) << describe(error);
    ASSERT_EQ(conn_->commit(error), 0u);
    EXPECT_EQ(subscriptionRows(), 0);
}

TEST_F(CaptureLog, HostCaptureMapIdIsTheNumericMaximumPlusOne) {
    makeCapture();
    control(
        "INSERT INTO {C}.tarqsnap_pruncntl (apply_qual, set_name, target_server, map_id) VALUES ('A', "
        "'X1', 'T', '7'), ('A', 'X2', 'T', '12')");
    auto ix = record(false);
    TvxError error;
    std::unique_ptr<TvxLogTable> log(TvxLogTable::newTvxLogTable(*ix, 0, *conn_, error));
    ASSERT_EQ(log->startTrackChanges(error), 0u) << describe(error);
    ASSERT_EQ(conn_->commit(error), 0u);
    EXPECT_EQ(committed("SELECT map_id FROM {C}.tarqsnap_pruncntl WHERE set_name = 'IX000001'"),
              (Rows{{"13"}}));
    EXPECT_EQ(committed("SELECT signal_input_in FROM {C}.tarqsnap_signal"), (Rows{{"13"}}));
}

TEST_F(CaptureLog, RemoteHostCaptureWritesOnTheSecondConnection) {
    makeCapture(true);
    if (HasFatalFailure()) return;
    auto ix = record(true);
    TvxError error;
    std::unique_ptr<TvxLogTable> log(TvxLogTable::newTvxLogTable(*ix, 0, *conn_, error));
    const TvxLogTable& made = *log;
    ASSERT_EQ(typeid(made), typeid(TvxLogTableCaptureXDQ));
    const std::string pruneSet = "SELECT COUNT(*) FROM \"" + localControl() + "\".TARQSNAP_PRUNE_SET";
    // Rolled back with the main connection, then committed with it.
    ASSERT_EQ(log->startTrackChanges(error), 0u) << describe(error);
    EXPECT_EQ(count(pruneSet), 0);  // not the main connection's own row
    ASSERT_EQ(conn_->rollback(error), 0u);
    EXPECT_EQ(committed("SELECT count(*) FROM {C}.tarqsnap_prune_set"), (Rows{{"0"}}));
    ASSERT_EQ(log->startTrackChanges(error), 0u) << describe(error);
    ASSERT_EQ(conn_->commit(error), 0u);
    EXPECT_EQ(committed("SELECT source_owner, source_table, phys_change_owner, phys_change_table FROM "
                        "{C}.tarqsnap_pruncntl"),
              (Rows{{schema_, "DOCS1", control_, "CDDOCS1"}}));

    change("INSERT INTO {T}.docs1 VALUES (5, 'x'), (6, 'y')");
    captureRun();
    ASSERT_EQ(log->determineSequenceIdRange(error), 0u) << describe(error);
    EXPECT_EQ(changesOf(*log, error), (std::vector<Change>{{5, "I"}, {6, "I"}})) << describe(error);
    ASSERT_EQ(log->deleteRows(error), 0u) << describe(error);
    ASSERT_EQ(conn_->commit(error), 0u);
    EXPECT_EQ(committed("SELECT encode(synchpoint, 'hex') FROM {C}.tarqsnap_prune_set"),
              committed("SELECT encode(cd_new_synchpoint, 'hex') FROM {C}.tarqsnap_register"));

    std::unique_ptr<TvxLogTable> drop(
        TvxLogTable::newTvxLogTable(static_cast<const TvxTextIndexDefinition&>(*ix), *conn_, error));
    ASSERT_EQ(drop->dropTable(error), 0u) << describe(error);
    ASSERT_EQ(conn_->commit(error), 0u);
    EXPECT_EQ(subscriptionRows(), 0);
}

TEST_F(CaptureLog, AFailingSecondConnectionIsNotKept) {
    auto ix = record(true, "PG");
    TvxError error;
    Open<TvxLogTableCaptureNonXDQ> log(*ix, 0, *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    Injection injection;
    FailingConnect::failures = 1;
    injection.table().SQLConnect = &FailingConnect::connect;
    EXPECT_EQ(log.getConnectionForRemoteChanges(error), nullptr);
    EXPECT_FALSE(holdsNoError(error));
    EXPECT_EQ(log.ivRemoteChangesConnection, nullptr);
    error.reset();
    TvxCLIConnection* second = log.getConnectionForRemoteChanges(error);
    ASSERT_NE(second, nullptr) << describe(error);
    EXPECT_TRUE(holdsNoError(error)) << describe(error);
    EXPECT_EQ(log.getConnectionForRemoteChanges(error), second);
}

TEST_F(CaptureLog, PassThroughIsRefusedByThisHostAndEndsAnyway) {
    TvxError error;
    {
        auto local = record(false);
        Open<TvxLogTableCaptureXDQ> log(*local, 0, *conn_, error);
        Injection injection;
        RacingRegistration::install(injection);
        EXPECT_EQ(log.setPassthru(error), 0u);
        EXPECT_EQ(log.resetPassthru(error), 0u);
        EXPECT_TRUE(RacingRegistration::texts.empty());
    }
    auto ix = record(true);
    ixtest::setBytes(ix->SERVERNAME, "REM\"X");
    Open<TvxLogTableCaptureXDQ> log(*ix, 0, *conn_, error);
    Injection injection;
    RacingRegistration::install(injection);
    EXPECT_EQ(log.setPassthru(error), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(error.XDQCLISQLState())), "0A000");
    EXPECT_EQ(RacingRegistration::texts, (std::vector<std::string>{"SET PASSTHRU \"REM\"\"X\""}));
    EXPECT_FALSE(log.ivPassthruActive);
    // Ending a mode that was set: the mode ends whatever the statement says.
    error.reset();
    log.ivPassthruActive = true;
    EXPECT_EQ(log.resetPassthru(error), 1u);
    EXPECT_FALSE(log.ivPassthruActive);
    EXPECT_EQ(log.resetPassthru(error), 0u);
    // The removal up to a key writes nothing for a capture.
    EXPECT_EQ(log.deleteRows(nullptr, error), 0u);
}

class OtherSources : public CaptureDb {
protected:
    void SetUp() override {
        CaptureDb::SetUp();
        if (HasFatalFailure()) return;
        makeCapture();
    }
    // A log of `type` on a remote record whose tables the kit's database
    // holds itself: the second connection reaches them as the main one
    // does.
    std::unique_ptr<TvxLogTable> log(const std::string& type, TvxError& error) {
        if (!ix_) ix_ = record(true, type);
        return std::unique_ptr<TvxLogTable>(TvxLogTable::newTvxLogTable(*ix_, 0, *conn_, error));
    }
    std::unique_ptr<CaptureRecord> ix_;
};

TEST_F(OtherSources, ADuplicateMapIdIsAskedAgainTwice) {
    control("CREATE UNIQUE INDEX pruncntl_map ON {C}.tarqsnap_pruncntl (map_id)");
    for (const int duplicates : {2, 3}) {
        SCOPED_TRACE(duplicates);
        control(
            "DELETE FROM {C}.tarqsnap_pruncntl; DELETE FROM {C}.tarqsnap_prune_set; DELETE FROM "
            "{C}.tarqsnap_signal");
        TvxError error;
        auto capture = log("PG", error);
        Injection injection;
        RacingRegistration::install(injection);
        RacingRegistration::duplicates = duplicates;
        RacingRegistration::insertMapId = [&](const std::string& mapId) {
            control(
                "INSERT INTO {C}.tarqsnap_pruncntl (apply_qual, set_name, target_server, map_id) VALUES "
                "('OTHER', 'S" +
                mapId + "', 'T', '" + mapId + "')");
        };
        if (duplicates == 2) {
            ASSERT_EQ(capture->startTrackChanges(error), 0u) << describe(error);
            ASSERT_EQ(conn_->commit(error), 0u);
            EXPECT_EQ(committed("SELECT map_id, cntl_server, target_table FROM {C}.tarqsnap_pruncntl WHERE "
                                "apply_qual <> 'OTHER'"),
                      (Rows{{"2", " ", " "}}));
            EXPECT_EQ(committed("SELECT signal_input_in FROM {C}.tarqsnap_signal"), (Rows{{"2"}}));
        } else {
            EXPECT_EQ(capture->startTrackChanges(error), 1u);
            EXPECT_EQ(error.XDQCLINativeError(), -803);
            EXPECT_EQ(committed("SELECT count(*) FROM {C}.tarqsnap_prune_set"), (Rows{{"0"}}));
            error.reset();
            ASSERT_EQ(conn_->commit(error), 0u);
            EXPECT_EQ(committed("SELECT count(*) FROM {C}.tarqsnap_prune_set"), (Rows{{"1"}}));
            EXPECT_EQ(committed("SELECT count(*) FROM {C}.tarqsnap_signal"), (Rows{{"0"}}));
        }
    }
}

TEST_F(OtherSources, FerrowReadsNothingFirstThenFromTheAcknowledgement) {
    TvxError error;
    auto capture = log(TvxLogTable::cvServerTypeFerrow, error);
    ASSERT_EQ(capture->startTrackChanges(error), 0u) << describe(error);
    ASSERT_EQ(conn_->commit(error), 0u);
    EXPECT_EQ(committed("SELECT encode(synchpoint, 'hex') FROM {C}.tarqsnap_prune_set"),
              (Rows{{"10000000000000000000"}}));
    EXPECT_EQ(committed("SELECT synchpoint IS NULL FROM {C}.tarqsnap_pruncntl"), (Rows{{"t"}}));
    run("INSERT INTO {S}.DOCS1 VALUES (7, 'a')");
    captureRun();
    ASSERT_EQ(capture->determineSequenceIdRange(error), 0u) << describe(error);
    EXPECT_TRUE(changesOf(*capture, error).empty());
    ASSERT_EQ(capture->deleteRows(error), 0u) << describe(error);
    ASSERT_EQ(conn_->commit(error), 0u);
    const Rows synchpoint = committed("SELECT encode(synchpoint, 'hex') FROM {C}.tarqsnap_register");
    EXPECT_EQ(committed("SELECT encode(synchpoint, 'hex') FROM {C}.tarqsnap_prune_set"), synchpoint);
    EXPECT_EQ(committed("SELECT encode(synchpoint, 'hex') FROM {C}.tarqsnap_pruncntl"), synchpoint);
    EXPECT_EQ(committed("SELECT trigger_me FROM {C}.tarqsnap_reg_synch"), (Rows{{"Y"}}));

    run("INSERT INTO {S}.DOCS1 VALUES (8, 'b')");
    captureRun();
    ASSERT_EQ(capture->determineSequenceIdRange(error), 0u) << describe(error);
    EXPECT_EQ(changesOf(*capture, error), (std::vector<Change>{{8, "I"}})) << describe(error);

    // A NULL SYNCHPOINT: nothing read, both synchpoints kept.
    control("UPDATE {C}.tarqsnap_register SET synchpoint = NULL");
    ASSERT_EQ(capture->determineSequenceIdRange(error), 0u) << describe(error);
    EXPECT_TRUE(changesOf(*capture, error).empty());
    ASSERT_EQ(capture->deleteRows(error), 0u) << describe(error);
    ASSERT_EQ(conn_->commit(error), 0u);
    EXPECT_EQ(committed("SELECT encode(synchpoint, 'hex') FROM {C}.tarqsnap_prune_set"), synchpoint);
    EXPECT_EQ(committed("SELECT encode(synchpoint, 'hex') FROM {C}.tarqsnap_pruncntl"), synchpoint);

    // Removal moves the prune control to the high bound before deleting it.
    control(
        "CREATE TABLE {C}.moved (synchpoint bytea); CREATE FUNCTION {C}.keep() RETURNS trigger LANGUAGE "
        "plpgsql AS $$ BEGIN INSERT INTO {C}.moved VALUES (OLD.synchpoint); RETURN OLD; END $$; CREATE "
        "TRIGGER keep BEFORE DELETE ON {C}.tarqsnap_pruncntl FOR EACH ROW EXECUTE FUNCTION {C}.keep()");
    std::unique_ptr<TvxLogTable> drop(
        TvxLogTable::newTvxLogTable(static_cast<const TvxTextIndexDefinition&>(*ix_), *conn_, error));
    ASSERT_EQ(drop->dropTable(error), 0u) << describe(error);
    ASSERT_EQ(conn_->commit(error), 0u);
    EXPECT_EQ(committed("SELECT encode(synchpoint, 'hex') FROM {C}.moved"), (Rows{{"ffffffffffffffffffff"}}));
    EXPECT_EQ(subscriptionRows(), 0);
}

TEST_F(OtherSources, AFailingGRefreshStopsTheRangeBeforeTheRequest) {
    TvxError error;
    auto capture = log(TvxLogTable::cvServerTypeGRefresh, error);
    ASSERT_EQ(capture->startTrackChanges(error), 0u) << describe(error);
    ASSERT_EQ(conn_->commit(error), 0u);
    // No 'G' row: the update matches nothing and the range goes on.
    run("INSERT INTO {S}.DOCS1 VALUES (9, 'a')");
    captureRun();
    ASSERT_EQ(capture->determineSequenceIdRange(error), 0u) << describe(error);
    EXPECT_EQ(changesOf(*capture, error), (std::vector<Change>{{9, "I"}}));
    ASSERT_EQ(conn_->rollback(error), 0u);
    // A change-data table that refuses the update.
    control(
        "CREATE FUNCTION {C}.no() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'no' USING "
        "ERRCODE = "
        "'38001'; END $$; CREATE TRIGGER no BEFORE UPDATE ON {C}.cddocs1 FOR EACH STATEMENT EXECUTE "
        "FUNCTION {C}.no()");
    Injection injection;
    RacingRegistration::install(injection);
    EXPECT_EQ(capture->determineSequenceIdRange(error), 1u);
    EXPECT_TRUE(RacingRegistration::prepared("SET TARQSNAP_OPERATION='G' WHERE TARQSNAP_OPERATION='G'"));
    EXPECT_FALSE(RacingRegistration::prepared("TRIGGER_ME"));
}

TEST_F(OtherSources, ARangeBoundHandedOnReadsTheSameRangeWithoutARequest) {
    TvxError error;
    auto first = log("PG", error);
    ASSERT_EQ(first->startTrackChanges(error), 0u) << describe(error);
    ASSERT_EQ(conn_->commit(error), 0u);
    run("INSERT INTO {S}.DOCS1 VALUES (10, 'a')");
    captureRun();
    ASSERT_EQ(first->determineSequenceIdRange(error), 0u) << describe(error);
    std::string bound;
    ASSERT_EQ(static_cast<TvxLogTableCapture&>(*first).getRangeUpperBound(bound, error), 0u);
    const Rows synchpoint = committed("SELECT upper(encode(synchpoint, 'hex')) FROM {C}.tarqsnap_register");
    EXPECT_EQ(Rows{{bound}}, synchpoint);
    ASSERT_EQ(conn_->commit(error), 0u);
    control("UPDATE {C}.tarqsnap_reg_synch SET trigger_me = 'N'");

    // A later change, outside the bound.
    run("INSERT INTO {S}.DOCS1 VALUES (11, 'b')");
    captureRun();
    auto second = log("PG", error);
    auto& capture = static_cast<TvxLogTableCapture&>(*second);
    EXPECT_EQ(capture.setRangeUpperBound(bound.substr(1), error), 1u);
    EXPECT_EQ(error.currentEntry().reason, 2u);
    error.reset();
    ASSERT_EQ(capture.setRangeUpperBound(bound, error), 0u);
    Injection injection;
    RacingRegistration::install(injection);
    ASSERT_EQ(second->determineSequenceIdRange(error), 0u) << describe(error);
    EXPECT_FALSE(RacingRegistration::prepared("TRIGGER_ME"));
    EXPECT_FALSE(RacingRegistration::prepared("TARQSNAP_REGISTER"));
    EXPECT_EQ(changesOf(*second, error), (std::vector<Change>{{10, "I"}}));
    ASSERT_EQ(second->deleteRows(error), 0u) << describe(error);
    ASSERT_EQ(conn_->commit(error), 0u);
    EXPECT_EQ(committed("SELECT upper(encode(synchpoint, 'hex')) FROM {C}.tarqsnap_prune_set"),
              (Rows{{bound}}));
    EXPECT_EQ(committed("SELECT upper(encode(synchpoint, 'hex')) FROM {C}.tarqsnap_pruncntl"),
              (Rows{{bound}}));
    EXPECT_EQ(committed("SELECT trigger_me FROM {C}.tarqsnap_reg_synch"), (Rows{{"N"}}));
}

}  // namespace
}  // namespace lgtest
