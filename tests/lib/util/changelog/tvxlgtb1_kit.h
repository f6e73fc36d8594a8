// What the trigger-fed log's kit tests share: the log with its protected
// state in reach, a connection that counts its commits and rollbacks, and
// the fixture ClassicLog with the indexed table DOCS3 (ID1 INTEGER,
// ID2 VARCHAR(20), DOC, NOTE), its index IX000001 logging into
// XDQEXT.LOG90 (log view LV90, auxiliary log AUX90 with MQT90 and AV90),
// configuration rows and log and staging rows of a chosen age.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/lib/util/changelog/tvxlgtbl_kit.h"
#include "tvxlgtb1.h"

namespace lgtest {

inline constexpr uint64_t kComponent = 0x1B000000;

// The newest entry's message text.
inline std::string message(const TvxError& error) {
    char buffer[4096];
    const uint32_t n = TvxErrorGenerateMessage("tvxadm.mo", &error.ivErrorInfo, sizeof buffer, buffer, false);
    std::string text(buffer, n);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text.substr(0, text.find('\n'));
}

// The trigger-fed log with its protected state in reach.
struct Classic : TvxLogTableClassic {
    using TvxLogTableClassic::determineDeleteLogCommitCount;
    using TvxLogTableClassic::TvxLogTableClassic;
    int32_t commitCount() const { return ivCommitCount; }
    int32_t rowsRead() const { return ivRowsRead; }
    int32_t state() const { return ivState; }
    void setDeleteSeen() { ivDeleteSeen = true; }
    const TvxLogSequenceId& bound() const { return *ivLastId; }
};

// A second connection to the kit database that counts its commits and
// rollbacks.
struct CountingConnection : utiltest::ConnectionProbe {
    using ConnectionProbe::ConnectionProbe;
    unsigned commit(TvxError& error) override {
        ++commits;
        return ConnectionProbe::commit(error);
    }
    unsigned rollback(TvxError& error) override {
        ++rollbacks;
        return ConnectionProbe::rollback(error);
    }
    int commits = 0;
    int rollbacks = 0;
};

// The update mode of a record, which it keeps to itself.
struct UpdateMode : TvxTextIndexDefinition {
    static void set(TvxTextIndexDefinition& record, int mode) {
        TvxError error;
        (record.*(&UpdateMode::UPDATEMODE)).setValue(mode, error);
    }
};

class ClassicLog : public LogDb {
protected:
    void SetUp() override {
        LogDb::SetUp();
        if (HasFatalFailure()) return;
        run("CREATE TABLE {S}.DOCS3 (ID1 INTEGER NOT NULL, ID2 VARCHAR(20) NOT NULL, DOC CLOB(1M), "
            "NOTE INTEGER, PRIMARY KEY (ID1, ID2))");
        ix_ = index("DOCS3");
        clean();
    }
    void TearDown() override {
        if (ix_) clean();
        LogDb::TearDown();
    }

    // An index on `table` with its log XDQEXT.LOG90 and its log view LV90
    // in `viewSchema` (the test's schema when empty); with an auxiliary log
    // AUX90, its MQT MQT90 and its view AV90 (in the log view's schema).
    std::unique_ptr<Ext> index(const std::string& table, bool auxLog = false, bool cacheable = false,
                               std::string viewSchema = "") {
        if (viewSchema.empty()) viewSchema = schema_;
        TvxError error;
        auto ix = newDefinition(table);
        const std::string aux = auxLog ? "AUX90" : "";
        EXPECT_EQ(ix->setIncrementalUpdate("XDQEXT", "LOG90", viewSchema, "LV90", auxLog ? schema_ : "", aux,
                                           auxLog ? viewSchema : "", auxLog ? "AV90" : "",
                                           auxLog ? "MQT90" : "", error),
                  0u);
        if (cacheable) {
            EXPECT_EQ(ix->setCacheColumns("\"NOTE\"", 1, error), 0u) << describe(error);
        }
        EXPECT_EQ(ix->setNodeInfo({0}, error), 0u);
        EXPECT_EQ(ix->checkAndFinalize(*conn_, error), 0u) << describe(error);
        EXPECT_EQ(ix->getAuxLogTableName(), aux);
        return ix;
    }

    // Drops whatever a test left, from the catalog record alone.
    void clean() {
        TvxError error;
        TvxLogTableClassic log(static_cast<const TvxTextIndexDefinition&>(*ix_), *conn_, error);
        log.dropTable(error);
        error.reset();
        EXPECT_EQ(conn_->commit(error), 0u) << describe(error);
    }

    // The log rows of one operation and key.
    int logged(int operation, int id1, const std::string& id2) {
        return count("SELECT COUNT(*) FROM XDQEXT.LOG90 WHERE OPERATION=" + std::to_string(operation) +
                     " AND PK01=" + std::to_string(id1) + " AND PK02='" + id2 + "'");
    }

    // A configuration row of the index IX000001.
    void configure(const std::string& parameter, const std::string& value) {
        insert("TCONFIGURATION", {{"INDEXIDENTIFIER", "'IX000001'"},
                                  {"PARAMETER", "'" + parameter + "'"},
                                  {"VALUE", "'" + value + "'"}});
    }

    // A log row `age` seconds old (negative: in the future).
    void logRow(int operation, int age, int id1, const std::string& id2) {
        run("INSERT INTO XDQEXT.LOG90 VALUES (" + std::to_string(operation) + ", CURRENT TIMESTAMP - " +
            std::to_string(age) + " SECONDS, " + std::to_string(id1) + ", '" + id2 + "')");
    }
    // A staging row of the auxiliary log `age` seconds old.
    void auxRow(int operationType, int age, int id1, const std::string& id2) {
        run("INSERT INTO {S}.AUX90 (ID1, ID2, GLOBALTRANSTIME, OPERATIONTYPE) VALUES (" +
            std::to_string(id1) + ", '" + id2 + "', CURRENT TIMESTAMP - " + std::to_string(age) +
            " SECONDS, " + std::to_string(operationType) + ")");
    }

    // The rows handed out to the end, as "ID1 operation"; the first failure
    // ends the list with "error".
    static std::vector<std::string> readAll(TvxLogTable& log, TvxError& error) {
        std::vector<std::string> rows;
        bool end = false;
        if (log.prepareForFetch(false, &end, error) != 0) return {"error"};
        while (!end) {
            TvxLogTableRow* row = nullptr;
            if (log.fetchRelevantRow(row, &end, error) != 0) {
                rows.push_back("error");
                break;
            }
            if (!end)
                rows.push_back(std::to_string(firstKey(row->ivKeyColumns)) + " " +
                               std::to_string(static_cast<int>(row->getOperation()->getValue())));
        }
        return rows;
    }

    std::unique_ptr<Ext> ix_;
};

}  // namespace lgtest
