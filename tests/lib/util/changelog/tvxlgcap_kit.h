// What the capture logs' kit tests share: a capture index record over the
// test's table DOCS1 (its capture flags, control schema and remote names
// set as the catalog would hold them), the capture stand-in's control
// tables in the kit's database or in TVXREM behind nicknames, the capture
// classes with their protected state in view, and the changes a log hands
// out.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/lib/util/catalog/tvxcatalog_kit.h"
#include "tests/lib/util/changelog/tvxlgtbl_kit.h"
#include "tvxlgtb3.h"
#include "tvxlgtb4.h"

namespace lgtest {

struct CaptureRecord : Ext {
    using Ext::encodeExpressions;
    using Ext::Ext;
    using Ext::insertTextColumnsRow;
    using Ext::insertTextIndexesRow;
    using Ext::insertTextReplicationRow;
    using Ext::ivNewDefinition;
    using Ext::ivRemoteSource;
    using Ext::ivReplicationCapture;
    using Ext::LOCALCONTROLSCHEMA;
    using Ext::REMOTECAPTABLENAME;
    using Ext::REMOTECAPTABLESCHEMA;
    using Ext::REMOTESOURCETABLENAME;
    using Ext::REMOTESOURCETABLESCHEMA;
    using Ext::SERVERNAME;
    using Ext::SERVERTYPE;
    using Ext::SERVERVERSION;
};

// A capture class with its protected members in view.
template <class Log>
struct Open : Log {
    using Log::getConnectionForRemoteChanges;
    using Log::getControlTableValues;
    using Log::getTablesToCheck;
    using Log::ivApplyQualifier;
    using Log::ivCLIApplyQualifier;
    using Log::ivCLISetName;
    using Log::ivCLITargetServer;
    using Log::ivPassthruActive;
    using Log::ivRemoteChangesConnection;
    using Log::Log;
    using Log::resetPassthru;
    using Log::setPassthru;
    int32_t state() const { return this->ivState; }
};

// One handed-out change: the key's first value and the operation.
using Change = std::pair<int32_t, std::string>;

// Reads the determined range through the reading protocol.
inline std::vector<Change> changesOf(TvxLogTable& log, TvxError& error) {
    std::vector<Change> changes;
    bool end = false;
    if (log.prepareForFetch(false, &end, error) != 0) return {{-1, "prepare failed"}};
    while (!end) {
        TvxLogTableRow* row = nullptr;
        if (log.fetchRelevantRow(row, &end, error) != 0) return {{-1, "fetch failed"}};
        if (row != nullptr)
            changes.emplace_back(firstKey(row->ivKeyColumns), row->getOperation()->getValueAsString());
    }
    return changes;
}

// The capture stand-in's control tables in schema CAP<pid> with the test's
// DOCS1 registered (change-data table CAP<pid>.CDDOCS1); with `remote`
// both live in TVXREM (with a DOCS1 of their own) and the kit's database
// reaches them through nicknames in CAPN<pid>.
class CaptureDb : public LogDb {
protected:
    void SetUp() override {
        LogDb::SetUp();
        if (HasFatalFailure()) return;
        id_ = std::to_string(::getpid());
        control_ = "CAP" + id_;
        cleanup();
    }
    // The test's connection first ends its unit of work: its locks (on
    // DOCS1, which the capture's trigger watches) would hold up the drops.
    void TearDown() override {
        if (conn_) {
            TvxError error;
            conn_->rollback(error);
        }
        cleanup();
        LogDb::TearDown();
    }
    void cleanup() {
        admin("DROP SCHEMA IF EXISTS cap" + id_ + " CASCADE;");
        admin("DROP SCHEMA IF EXISTS cap" + id_ + " CASCADE; DROP SCHEMA IF EXISTS " + pg_ + " CASCADE;",
              "tvxrem");
        admin("DROP SCHEMA IF EXISTS capn" + id_ + " CASCADE; DROP SERVER IF EXISTS rem" + id_ + " CASCADE;");
    }
    static bool admin(const std::string& text, const std::string& database = "tvxdb") {
        return hosttest::admin(text, database);
    }

    void makeCapture(bool remote = false) {
        remote_ = remote;
        const std::string db = remote ? "tvxrem" : "tvxdb";
        ASSERT_TRUE(admin((remote ? "CREATE SCHEMA " + pg_ + "; CREATE TABLE " + pg_ +
                                        ".docs1 (id1 integer NOT NULL PRIMARY KEY, doc text);"
                                  : std::string()) +
                              "SELECT xdqhost.capture_create_control('" + control_ +
                              "'); SELECT xdqhost.capture_register('" + control_ + "', '" + schema_ +
                              "', 'DOCS1', '" + control_ + "', 'CDDOCS1');",
                          db));
        if (!remote) return;
        const std::string ext = "CREATE EXTENSION IF NOT EXISTS postgres_fdw;";
        ASSERT_TRUE(admin(ext) || admin(ext));
        ASSERT_TRUE(admin(
            "CREATE SERVER rem" + id_ +
            " TYPE 'xdq' VERSION '11.5' FOREIGN DATA WRAPPER postgres_fdw OPTIONS (host '" +
            hosttest::socketDir() +
            "', port '5432', dbname 'tvxrem'); DO $$ BEGIN EXECUTE format('CREATE USER MAPPING "
            "FOR CURRENT_USER SERVER rem" +
            id_ +
            " OPTIONS (user %L)', (SELECT rolname FROM pg_roles WHERE oid = 10)); END $$; CREATE "
            "SCHEMA capn" +
            id_ + "; IMPORT FOREIGN SCHEMA cap" + id_ + " FROM SERVER rem" + id_ + " INTO capn" + id_ + ";"));
    }
    // The schema the log reaches the control tables under.
    std::string localControl() const { return remote_ ? "CAPN" + id_ : control_; }

    // A checked capture record over DOCS1 whose log is the change-data
    // table; `remote` names the remote source and change-data tables.
    std::unique_ptr<CaptureRecord> record(bool remote, const std::string& serverType = "XDQ") {
        ixtest::NewIndex v;
        v.tableSchema = schema_;
        v.tableName = "DOCS1";
        v.ccsid = static_cast<int>(ccsid_);
        v.format = 100000;
        TvxError error;
        auto ix = std::make_unique<CaptureRecord>(v, *conn_, error);
        EXPECT_TRUE(holdsNoError(error)) << describe(error);
        EXPECT_EQ(ix->setIncrementalUpdate(localControl(), "CDDOCS1", "", "", "", "", "", "", "", error), 0u);
        EXPECT_EQ(ix->setUpdateMinimum(1, error), 0u) << describe(error);
        EXPECT_EQ(ix->setNodeInfo({0}, error), 0u);
        EXPECT_EQ(ix->checkAndFinalize(*conn_, error), 0u) << describe(error);
        ix->ivReplicationCapture = true;
        ix->ivRemoteSource = remote;
        ixtest::setBytes(ix->LOCALCONTROLSCHEMA, localControl());
        ixtest::setBytes(ix->SERVERTYPE, serverType);
        if (remote) {
            ixtest::setBytes(ix->SERVERNAME, "REM" + id_);
            ixtest::setBytes(ix->REMOTESOURCETABLESCHEMA, schema_);
            ixtest::setBytes(ix->REMOTESOURCETABLENAME, "DOCS1");
            ixtest::setBytes(ix->REMOTECAPTABLESCHEMA, control_);
            ixtest::setBytes(ix->REMOTECAPTABLENAME, "CDDOCS1");
        }
        return ix;
    }

    // Committed rows of the control tables, as the kit's database shows
    // them (through the nicknames of a remote capture) (binary values in hexadecimal, "-" for NULL).
    std::vector<std::vector<std::string>> committed(const std::string& text) {
        std::string errors;
        std::string sql = text;
        for (size_t at; (at = sql.find("{C}")) != std::string::npos;)
            sql.replace(at, 3, (remote_ ? "capn" : "cap") + id_);
        auto rows = hosttest::psqlRows(sql, &errors);
        EXPECT_EQ(errors, "") << sql;
        return rows;
    }
    // The committed rows of the signal, prune-set and prune-control tables.
    int subscriptionRows() {
        const auto rows = committed(
            "SELECT (SELECT count(*) FROM {C}.tarqsnap_signal) + (SELECT count(*) FROM "
            "{C}.tarqsnap_prune_set) + (SELECT count(*) FROM {C}.tarqsnap_pruncntl)");
        return rows.size() == 1 && rows[0].size() == 1 ? std::stoi(rows[0][0]) : -1;
    }
    // Changes of the source and capture runs, where the source lives.
    void change(const std::string& text) {
        std::string sql = text;
        for (size_t at; (at = sql.find("{T}")) != std::string::npos;) sql.replace(at, 3, pg_);
        ASSERT_TRUE(admin(sql, remote_ ? "tvxrem" : "tvxdb")) << sql;
    }
    void captureRun() { change("SELECT xdqhost.capture_run('" + control_ + "');"); }
    // In the control tables, where they live.
    void control(const std::string& text) {
        std::string sql = text;
        for (size_t at; (at = sql.find("{C}")) != std::string::npos;) sql.replace(at, 3, "cap" + id_);
        ASSERT_TRUE(admin(sql, remote_ ? "tvxrem" : "tvxdb")) << sql;
    }

    std::string id_;
    std::string control_;
    bool remote_ = false;
};

}  // namespace lgtest
