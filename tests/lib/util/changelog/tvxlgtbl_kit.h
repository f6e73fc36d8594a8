// What the change log's kit tests share: index definitions checked against
// the catalog (no catalog rows are written), the log table base read
// through a test variant whose range is a fixed bound, and a log shaped
// like the trigger-fed one (OPERATION, TIME, PK01 ...) filled by INSERTs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/lib/util/index/tvxixdef_kit.h"
#include "tvxixex.h"
#include "tvxlgtbl.h"

namespace lgtest {

using utiltest::describe;
using utiltest::holdsNoError;

struct Ext : TvxTextIndexExtendedInformation {
    using TvxTextIndexExtendedInformation::TvxTextIndexExtendedInformation;
    Ext(const ixtest::NewIndex& v, TvxCLIConnection& connection, TvxError& error)
        : TvxTextIndexExtendedInformation(v.identifier, v.schema, v.name, v.indexDirectory, v.workDirectory,
                                          v.eventTableSchema, v.eventTableName, v.eventViewSchema,
                                          v.eventViewName, v.updateFrequency, v.tableSchema, v.tableName,
                                          v.columnName, v.ccsid, v.language, v.format, true, v.configuration,
                                          connection, error) {}
    using TvxTextIndexExtendedInformation::checkAndFinalize;
    using TvxTextIndexExtendedInformation::TABLETYPE;
};

// A sequence identifier holding a fixed time stamp.
struct FixedTime : TvxLogSequenceIdClassic {
    FixedTime(int second, TvxError& error) : TvxLogSequenceIdClassic(error) {
        host::cli::TIMESTAMP_STRUCT value{2026, 1, 1, 0, 0, static_cast<host::cli::SQLUSMALLINT>(second), 0};
        ivValue.setValue(&value, error);
    }
};

// The base's reading over a trigger-fed row, its range (lower second,
// upper second] of 2026-01-01 00:00 fixed by determineSequenceIdRange;
// no lower bound when `lower` is negative. The variants' own operations
// only check their state.
class FixedRangeLog : public TvxLogTable {
public:
    FixedRangeLog(const TvxTextIndexExtendedInformation& information, TvxCLIConnection& connection,
                  TvxError& error, int upper = 50, int lower = -1, int32_t commitCount = 0)
        : TvxLogTable(information, connection, error), ivUpper(upper), ivLower(lower) {
        ivCommitCount = commitCount;
        ivLogEntry = new TvxLogTableRowClassic(ivKeyDescription, connection, error);
        ivLogEntryDelete = new TvxLogTableRowClassic(ivKeyDescription, connection, error);
    }
    FixedRangeLog(const TvxTextIndexDefinition& definition, TvxCLIConnection& connection, TvxError& error)
        : TvxLogTable(definition, connection, error), ivUpper(50), ivLower(-1) {}

    unsigned createTable(const std::string&, TvxError& error) override {
        return checkState(ivState == 0, 1, error);
    }
    unsigned dropTable(TvxError& error) override {
        return checkState(ivState == 0 || ivState == 3, 2, error);
    }
    unsigned startTrackChanges(TvxError& error) override { return checkState(ivState == 0, 3, error); }
    unsigned stopTrackChanges(TvxError& error) override {
        return checkState(ivState == 0 || ivState == 3, 4, error);
    }
    unsigned determineSequenceIdRange(TvxError& error) override {
        if (checkState(ivState <= 2, 5, error) != 0) return 1;
        delete ivLastId;
        ivLastId = new FixedTime(ivUpper, error);
        if (ivLower >= 0) {
            delete ivFirstId;
            ivFirstId = new FixedTime(ivLower, error);
        }
        ivState = 1;
        return 0;
    }
    unsigned deleteRows(TvxError& error) override {
        return checkState(ivState == 1 || ivState == 2, 6, error);
    }
    unsigned deleteRows(const TvxKeyColumns*, TvxError& error) override {
        return checkState(ivState == 1 || ivState == 2, 13, error);
    }

    using TvxLogTable::skipToNextKey;
    int32_t state() const { return ivState; }
    void setState(int32_t state) { ivState = state; }
    int32_t rowsRead() const { return ivRowsRead; }
    bool deleteSeen() const { return ivDeleteSeen; }
    const std::string& logTableName() const { return ivLogTableName; }

private:
    int ivUpper;
    int ivLower;
};

// The first key value of a row (an INTEGER key column).
inline int32_t firstKey(const TvxKeyColumns& keys) {
    struct Values : TvxKeyColumns {
        static const TvxCLIDataTypeList& of(const TvxKeyColumns& k) { return k.*(&Values::ivValues); }
    };
    return static_cast<const TvxCLIInteger*>(Values::of(keys).getDataTypes().front())->getValue();
}

class LogDb : public ixtest::Catalog {
protected:
    void SetUp() override {
        Catalog::SetUp();
        if (HasFatalFailure()) return;
        TvxError error;
        ASSERT_EQ(TvxUtilities::getDatabaseCcsid(conn_->getDatabaseAlias(), ccsid_, error), 0u)
            << describe(error);
        run("CREATE TABLE {S}.DOCS1 (ID1 INTEGER NOT NULL PRIMARY KEY, DOC CLOB(1M))");
        run("CREATE TABLE {S}.DOCS2 (ID1 INTEGER NOT NULL, ID2 VARCHAR(10) NOT NULL, DOC CLOB(1M), "
            "PRIMARY KEY (ID1, ID2))");
    }

    // A new definition of the index IX000001 on `table`, not yet checked.
    std::unique_ptr<Ext> newDefinition(const std::string& table) {
        ixtest::NewIndex v;
        v.tableSchema = schema_;
        v.tableName = table;
        v.ccsid = static_cast<int>(ccsid_);
        v.format = 100000;
        TvxError error;
        auto ix = std::make_unique<Ext>(v, *conn_, error);
        EXPECT_TRUE(holdsNoError(error)) << describe(error);
        return ix;
    }

    // A checked definition of an index on `table` whose log is `logName`
    // in the test's schema.
    std::unique_ptr<Ext> index(const std::string& table, const std::string& logName, int updateMinimum = 1) {
        TvxError error;
        auto ix = newDefinition(table);
        EXPECT_EQ(ix->setIncrementalUpdate(schema_, logName, "LVS", "LVN", "", "", "", "", "", error), 0u);
        EXPECT_EQ(ix->setUpdateMinimum(updateMinimum, error), 0u) << describe(error);
        EXPECT_EQ(ix->setNodeInfo({0}, error), 0u);
        EXPECT_EQ(ix->checkAndFinalize(*conn_, error), 0u) << describe(error);
        return ix;
    }

    // A log of the trigger-fed shape over `keys` ("PK01 INTEGER, ...").
    void createLog(const std::string& name, const std::string& keys = "PK01 INTEGER") {
        run("CREATE TABLE {S}." + name + " (OPERATION INTEGER, TIME TIMESTAMP NOT NULL, " + keys + ")");
    }
    // One row at 2026-01-01 00:00:<second>.
    void logRow(const std::string& log, int operation, int second, const std::string& keys) {
        run("INSERT INTO {S}." + log + " VALUES (" + std::to_string(operation) +
            ", '2026-01-01 00:00:" + (second < 10 ? "0" : "") + std::to_string(second) + "', " + keys + ")");
    }

    uint32_t ccsid_ = 0;
};

}  // namespace lgtest
