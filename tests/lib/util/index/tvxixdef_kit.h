// What the definition's tests share: the record with its protected state in
// view, the values of a new index, and the catalog of the kit's database
// made by the installation's script (schema XDQEXT is one per database, so
// these tests hold the CTest lock xdqext).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/lib/util/catalog/tvxcatalog_kit.h"
#include "tests/lib/util/cli/tvxcli_kit.h"
#include "tvxixdef.h"
#include "tvxutil.h"

namespace ixtest {

using utiltest::describe;
using utiltest::holdsNoError;

// The arguments of the value constructor.
struct NewIndex {
    // Definition's constructor picks these fields by name, so their order here is free; a test can
    // change one field and keep the rest.
    std::string identifier = "IX000001", schema = "USR", name = "IDX1", indexDirectory = "/ix/dir",
                workDirectory = "/ix/work", eventTableSchema = "EVS", eventTableName = "EVT",
                eventViewSchema = "EVVS", eventViewName = "EVVN", updateFrequency = "D(*)H(*)M(0)",
                tableSchema = "TS", tableName = "TN", columnName = "DOC";
    int ccsid = 1208;
    std::string language = "EN_US";
    int format = 100002;
    std::string configuration = "SIG";
};

// Adds no state to the definition. The using declarations make protected members public, so a test
// reads and writes the very fields the definition works on, and the inherited constructors let it
// read an index by identifier or by schema and name.
struct Definition : TvxTextIndexDefinition {
    using TvxTextIndexDefinition::TvxTextIndexDefinition;
    // Spreads the fields over the base constructor's positional arguments. Most of them are
    // strings, so two swapped arguments would still compile; keep the order in step with the base
    // class.
    Definition(const NewIndex& v, TvxCLIConnection& connection, TvxError& error)
        : TvxTextIndexDefinition(v.identifier, v.schema, v.name, v.indexDirectory, v.workDirectory,
                                 v.eventTableSchema, v.eventTableName, v.eventViewSchema, v.eventViewName,
                                 v.updateFrequency, v.tableSchema, v.tableName, v.columnName, v.ccsid,
                                 v.language, v.format, v.configuration, connection, error) {}

    using TvxTextIndexDefinition::decodeExpressions;
    using TvxTextIndexDefinition::encodeExpressions;
    using TvxTextIndexDefinition::setExpressionPart;

    using TvxTextIndexDefinition::ivAttributeExpressionsCount;
    using TvxTextIndexDefinition::ivCacheable;
    using TvxTextIndexDefinition::ivCacheTemporary;
    using TvxTextIndexDefinition::ivHasAuxLog;
    using TvxTextIndexDefinition::ivInitialSortOrderCount;
    using TvxTextIndexDefinition::ivLocalServerName;
    using TvxTextIndexDefinition::ivNewDefinition;
    using TvxTextIndexDefinition::ivRecreateOnUpdate;
    using TvxTextIndexDefinition::ivRemoteSource;
    using TvxTextIndexDefinition::ivReplicationCapture;
    using TvxTextIndexDefinition::ivResultTableExpressionsCount;
    using TvxTextIndexDefinition::ivViewKeyColumns;
    using TvxTextIndexDefinition::ivViewKeyColumnsCount;

    using TvxTextIndexDefinition::ALIASNAME;
    using TvxTextIndexDefinition::ALIASSCHEMA;
    using TvxTextIndexDefinition::AUXLOGTABLENAME;
    using TvxTextIndexDefinition::CACHEDIRECTORY;
    using TvxTextIndexDefinition::CACHEFREE;
    using TvxTextIndexDefinition::CACHEMAXIMUM;
    using TvxTextIndexDefinition::CACHEOPTION;
    using TvxTextIndexDefinition::COLUMNNAME;
    using TvxTextIndexDefinition::CONFIGURATION;
    using TvxTextIndexDefinition::EXPRESSIONLISTS;
    using TvxTextIndexDefinition::EXPRESSIONNUMBERS;
    using TvxTextIndexDefinition::FORMAT;
    using TvxTextIndexDefinition::INDEXDIRECTORY;
    using TvxTextIndexDefinition::INDEXNAME;
    using TvxTextIndexDefinition::LOGTABLENAME;
    using TvxTextIndexDefinition::MQTTABLENAME;
    using TvxTextIndexDefinition::REORGANIZATIONMODE;
    using TvxTextIndexDefinition::TABLENAME;
    using TvxTextIndexDefinition::TABLESCHEMA;
    using TvxTextIndexDefinition::TABLETYPE;
    using TvxTextIndexDefinition::UPDATEMODE;
    using TvxTextIndexDefinition::UPDATETIME;
};

// The bytes a value holds; "<NULL>" for NULL.
inline std::string bytesOf(const TvxCLIDataType& value) {
    void* data = nullptr;
    int length = 0;
    if (!value.getRawValue(&data, &length)) return "<NULL>";
    // Built from pointer and length, so that zero bytes within the value are kept, as in the count
    // bytes of EXPRESSIONNUMBERS.
    return std::string(static_cast<const char*>(data), static_cast<size_t>(length));
}

// A failed ASSERT leaves only this helper; the calling test goes on unless it looks at
// HasFatalFailure.
inline void setBytes(TvxCLIDataType& value, const std::string& bytes) {
    TvxError error;
    ASSERT_EQ(value.setRawValue(bytes.data(), static_cast<int32_t>(bytes.size()), error), 0u)
        << describe(error);
}

// The catalog script run through executeDDL on objects dropped first, so
// that every test starts from the script's own tables and triggers, with no
// rows; dropped again at the end.
class Catalog : public utiltest::UtilDb {
protected:
    static std::string script() { return std::string(TVX_TEST_INSTALL) + "/xdqext/ddl/tvxctbl.ddl"; }

    void SetUp() override {
        UtilDb::SetUp();
        // A fatal failure in the base SetUp returns from that method alone, so without this check
        // the code below would go on with a connection that may not exist.
        if (HasFatalFailure()) return;
        // Clears what an earlier run may have left behind, since the script has to create its
        // objects anew.
        dropCatalog();
        TvxError error;
        ASSERT_EQ(TvxUtilities::executeDDL(script(), false, *conn_, error), 0u) << describe(error);
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
        // The reset comes before the question, so that the answer describes the catalog just made
        // and not a state found earlier. The status starts as NOT_ENABLED, so ENABLED has to come
        // from the call.
        TvxUtilities::resetEnablementStatus();
        TvxUtilities::EnablementStatus status = TvxUtilities::NOT_ENABLED;
        bool textSearch = true;
        ASSERT_EQ(TvxUtilities::getEnablementStatus(*conn_, status, textSearch, error), 0u)
            << describe(error);
        ASSERT_EQ(status, TvxUtilities::ENABLED);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the connection may be
        // missing here. The drop needs that connection and therefore precedes the base TearDown.
        if (conn_) dropCatalog();
        TvxUtilities::resetEnablementStatus();
        UtilDb::TearDown();
    }

    // The triggers go first: a trigger outlives its dropped table on this
    // host and would keep the script from making it again.
    void dropCatalog() {
        // The process id in the name keeps test processes that share the kit's directory from
        // writing over each other's file.
        const std::string file = hosttest::kitRoot() + "/dropcatalog." + std::to_string(::getpid()) + ".ddl";
        FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        for (const char* trigger : {"TTCFKEYDEL", "TTRFKEYDEL", "TCFFKEYDEL", "TMOFKEYDEL"})
            std::fprintf(f, "DROP TRIGGER XDQEXT.%s;\n", trigger);
        for (const char* table : {"TTEXTINDEXES", "TTEXTCOLUMNS", "TTEXTREPLICATION", "TDBDEFAULTS",
                                  "TCONFIGURATION", "TFORMATS", "TMODELS", "TCOMMANDLOCKS"})
            std::fprintf(f, "DROP TABLE XDQEXT.%s;\n", table);
        std::fprintf(f, "DROP FUNCTION XDQEXT.CONFLICTINDEXES;\n");
        // Closing writes out the buffered text; executeDDL opens the file by its name and would
        // otherwise find it empty or cut short.
        std::fclose(f);
        TvxError error;
        // The drops must give 0 even where the objects do not exist, as before the first test on a
        // new database. The flag is true here, while SetUp runs the script with false.
        EXPECT_EQ(TvxUtilities::executeDDL(file, true, *conn_, error), 0u) << describe(error);
        EXPECT_EQ(conn_->commit(error), 0u) << describe(error);
        std::remove(file.c_str());
    }

    // A row of `table` from column names and SQL literals, committed.
    void insert(const std::string& table, const std::map<std::string, std::string>& values) {
        // Both lists grow in one pass over the map, so the k-th literal belongs to the k-th
        // column. For example {B: 1, A: 'x'} gives (A, B) VALUES ('x', 1), as a map is walked in
        // key order. Literals go in as they stand, so quoting is up to the caller.
        std::string columns, literals;
        for (const auto& [column, literal] : values) {
            columns += (columns.empty() ? "" : ", ") + column;
            literals += (literals.empty() ? "" : ", ") + literal;
        }
        run("INSERT INTO XDQEXT." + table + " (" + columns + ") VALUES (" + literals + ")");
    }

    // The index's TTEXTINDEXES and TTEXTCOLUMNS rows: the identifier, its
    // schema and name, eight zero count bytes, and `changes` over them.
    void insertIndex(const std::string& id, const std::string& schema, const std::string& name,
                     const std::map<std::string, std::string>& indexChanges = {},
                     const std::map<std::string, std::string>& columnChanges = {}) {
        // The quotes around the three names are added here without doubling apostrophes inside
        // them; a double quote, as in IDX"A, needs no care. The eight zero bytes are four counts
        // of two bytes each, without which reading the definition fails with 238.
        std::map<std::string, std::string> index = {{"INDEXIDENTIFIER", "'" + id + "'"},
                                                    {"INDEXSCHEMA", "'" + schema + "'"},
                                                    {"INDEXNAME", "'" + name + "'"},
                                                    {"EXPRESSIONLISTS", "''"},
                                                    {"EXPRESSIONNUMBERS", "X'0000000000000000'"}};
        // A change replaces a default or adds a column, but cannot take one away; to get NULL in a
        // default column, pass the literal NULL.
        for (const auto& [column, literal] : indexChanges) index[column] = literal;
        insert("TTEXTINDEXES", index);
        std::map<std::string, std::string> columns = {{"INDEXIDENTIFIER", "'" + id + "'"},
                                                      {"TABLESCHEMA", "'TS'"},
                                                      {"TABLENAME", "'TN'"},
                                                      {"TABLETYPE", "'T'"}};
        for (const auto& [column, literal] : columnChanges) columns[column] = literal;
        insert("TTEXTCOLUMNS", columns);
    }

    // The number of rows a query of the form SELECT COUNT(*) ... gives.
    int count(const std::string& text) {
        TvxError error;
        // Declared before the statement and so destroyed after it, which keeps the bound variable
        // alive as long as the statement. The column is bound before the execute, and the fetch
        // fills it.
        TvxCLIInteger value(error);
        TvxCLISelectRowFetch select(*conn_, text, error);
        bool end = true;
        EXPECT_TRUE(holdsNoError(error)) << text << ": " << describe(error);
        EXPECT_EQ(value.bindOutputColumn(&select, error), 0u) << describe(error);
        EXPECT_EQ(select.execute(error), 0u) << describe(error);
        EXPECT_EQ(select.fetch(&end, error), 0u) << describe(error);
        // -1 stands for no row at all, a value that COUNT(*) cannot give, so it fails a comparison
        // with an expected count.
        return end ? -1 : value.getValue();
    }
};

}  // namespace ixtest
