// The definition read from the catalog that the installation's script made:
// every reader against the rows the test inserted, the flags derived from
// them, the indexes that are not there, copies, and the statements on the
// TTEXTINDEXES row.
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/lib/util/index/tvxixdef_kit.h"

namespace {

using ixtest::Definition;
using utiltest::describe;
using utiltest::Failure;
using utiltest::failureOf;
using utiltest::holdsNoError;
using utiltest::Injection;
using utiltest::Prepared;

// The helpers turn a definition into values that compare as a whole: readers gives text, flagsOf
// the derived flags and timeOf the time to the second. The functions instant and now ask the
// database directly, so that a test can set the stored row against what the record says.
class Reading : public ixtest::Catalog {
protected:
    // An index with a value in every column of its three rows; the lists
    // hold the attributes, the sort order and the result table expressions.
    void insertFullIndex() {
        // The names differ from column to column, so a reader that took a neighbouring column
        // would show. In EXPRESSIONLISTS each list stands between a start mark, its letter and
        // 0'0, and an end mark, the same letter and 0'1: A0'0"C1","C2"A0'1 holds the attributes
        // "C1","C2". S marks the sort order and R the result table expressions. No V list is
        // stored, so the view key columns read as empty.
        insertIndex("IX101010", "USR", "IDX\"A",
                    {{"INDEXDIRECTORY", "'/ix/dir'"},
                     {"WORKDIRECTORY", "'/ix/work'"},
                     {"MAXIMUMKEYLENGTH", "24"},
                     {"LOGTABLESCHEMA", "'LS'"},
                     {"LOGTABLENAME", "'LT'"},
                     {"LOGVIEWSCHEMA", "'LVS'"},
                     {"LOGVIEWNAME", "'LVN'"},
                     {"EVENTTABLESCHEMA", "'ES'"},
                     {"EVENTTABLENAME", "'ET'"},
                     {"EVENTVIEWSCHEMA", "'EVS'"},
                     {"EVENTVIEWNAME", "'EVN'"},
                     {"UPDATEMINIMUM", "7"},
                     {"UPDATEFREQUENCY", "'D(1)H(2)M(3)'"},
                     {"COMMITCOUNT", "500"},
                     {"UPDATEMODE", "1"},
                     {"REORGANIZATIONMODE", "1"},
                     {"CONFIGURATION", "'SIG'"},
                     {"CREATIONTIME", "TIMESTAMP('2026-01-02-03.04.05')"},
                     {"UPDATETIME", "TIMESTAMP('2026-02-03-04.05.06')"},
                     {"EXPRESSIONLISTS", "'A0''0\"C1\",\"C2\"A0''1S0''0\"C1\" DESCS0''1R0''0\"R\"R0''1'"},
                     {"EXPRESSIONNUMBERS", "X'000200010001FFFE'"},
                     {"CACHEOPTION", "1"},
                     {"CACHEMAXIMUM", "4096"},
                     {"CACHEFREE", "30"},
                     {"CACHEDIRECTORY", "'/cache'"},
                     {"LOCALCONTROLSCHEMA", "'ASN'"},
                     {"AUXLOGTABLESCHEMA", "'AXS'"},
                     {"AUXLOGTABLENAME", "'AXT'"},
                     {"AUXLOGVIEWSCHEMA", "'AXVS'"},
                     {"AUXLOGVIEWNAME", "'AXVN'"},
                     {"MQTTABLENAME", "'MQT'"}},
                    {{"TABLESCHEMA", "'BS'"},
                     {"TABLENAME", "'BT'"},
                     {"ALIASSCHEMA", "'AS'"},
                     {"ALIASNAME", "'AN'"},
                     {"TABLETYPE", "'N'"},
                     {"COLUMNNAME", "'DOC'"},
                     {"ACTIVEFLAG", "0"},
                     {"FUNCTIONSCHEMA", "'F\"S'"},
                     {"FUNCTIONNAME", "'FN'"},
                     {"CCSID", "1208"},
                     {"LANGUAGE", "'DE_DE'"},
                     {"FORMAT", "100002"}});
        // This row is read only because LOCALCONTROLSCHEMA is set in the index row above; the case
        // IXSTRAY below shows it ignored without that.
        insert("TTEXTREPLICATION", {{"INDEXIDENTIFIER", "'IX101010'"},
                                    {"REMOTESOURCETABLESCHEMA", "'RSS'"},
                                    {"REMOTESOURCETABLENAME", "'RST'"},
                                    {"REMOTECAPTABLESCHEMA", "'RCS'"},
                                    {"REMOTECAPTABLENAME", "'RCT'"},
                                    {"SERVERNAME", "'SRV'"},
                                    {"SERVERTYPE", "'ORACLE'"},
                                    {"SERVERVERSION", "'19'"}});
    }

    // Every reader as text, named.
    static std::vector<std::pair<std::string, std::string>> readers(const Definition& d) {
        // Numbers and flags become text so that all values fit one list of pairs, and a failed
        // comparison prints the reader's name next to its value. The list is compared in order, so
        // a new entry needs the same place in the expected list. The last two entries come from
        // protected fields.
        const auto n = [](int32_t v) { return std::to_string(v); };
        const auto b = [](bool v) { return std::string(v ? "true" : "false"); };
        return {{"getIndexIdentifier", d.getIndexIdentifier()},
                {"getIndexSchema", d.getIndexSchema()},
                {"getIndexName", d.getIndexName()},
                {"getIndexDirectory", d.getIndexDirectory()},
                {"getWorkDirectory", d.getWorkDirectory()},
                {"getLogTableSchema", d.getLogTableSchema()},
                {"getLogTableName", d.getLogTableName()},
                {"getLogViewSchema", d.getLogViewSchema()},
                {"getLogViewName", d.getLogViewName()},
                {"getEventTableSchema", d.getEventTableSchema()},
                {"getEventTableName", d.getEventTableName()},
                {"getEventViewSchema", d.getEventViewSchema()},
                {"getEventViewName", d.getEventViewName()},
                {"getUpdateMinimum", n(d.getUpdateMinimum())},
                {"getUpdateFrequency", d.getUpdateFrequency()},
                {"getCommitCount", n(d.getCommitCount())},
                {"getReorganizationMode", b(d.getReorganizationMode())},
                {"isCacheable", b(d.isCacheable())},
                {"getMaximumCacheSize", n(d.getMaximumCacheSize())},
                {"getCachePctFree", n(d.getCachePctFree())},
                {"getCacheDirectory", d.getCacheDirectory()},
                {"getLocalControlSchema", d.getLocalControlSchema()},
                {"getAuxLogTableSchema", d.getAuxLogTableSchema()},
                {"getAuxLogTableName", d.getAuxLogTableName()},
                {"getAuxLogViewSchema", d.getAuxLogViewSchema()},
                {"getAuxLogViewName", d.getAuxLogViewName()},
                {"getMQTTableName", d.getMQTTableName()},
                {"recreateOnUpdate", b(d.recreateOnUpdate())},
                {"getBaseSchema", d.getBaseSchema()},
                {"getBaseName", d.getBaseName()},
                {"getTableSchema", d.getTableSchema()},
                {"getTableName", d.getTableName()},
                {"indexOnBaseTable", b(d.indexOnBaseTable())},
                {"indexOnNickname", b(d.indexOnNickname())},
                {"getColumnName", d.getColumnName()},
                {"getColumnFunctionSchema", d.getColumnFunctionSchema()},
                {"getColumnFunctionName", d.getColumnFunctionName()},
                {"getColumnFunctionSchemaDotName", d.getColumnFunctionSchemaDotName()},
                {"getCCSID", n(d.getCCSID())},
                {"getLanguage", d.getLanguage()},
                {"getFormat", n(d.getFormat())},
                {"getRemoteSourceTableSchema", d.getRemoteSourceTableSchema()},
                {"getRemoteSourceTableName", d.getRemoteSourceTableName()},
                {"getRemoteCapTableSchema", d.getRemoteCapTableSchema()},
                {"getRemoteCapTableName", d.getRemoteCapTableName()},
                {"getServerType", d.getServerType()},
                {"getAttributeExpressions", d.getAttributeExpressions()},
                {"getInitialSortOrder", d.getInitialSortOrder()},
                {"getResultTableExpressions", d.getResultTableExpressions()},
                {"view key columns", d.ivViewKeyColumns},
                {"counts", n(d.ivAttributeExpressionsCount) + " " + n(d.ivInitialSortOrderCount) + " " +
                               n(d.ivResultTableExpressionsCount) + " " + n(d.ivViewKeyColumnsCount)}};
    }

    // The four derived flags, the two replication flags and whether the
    // record is new.
    struct Flags {
        // The braced lists in flagsOf and in the tests fill these fields by position, and as all
        // are bool a wrong order would compile; keep the three places in step. The defaulted
        // comparison needs C++20 and covers a newly added field by itself.
        bool recreate, cacheable, temporary, auxLog, capture, remote, isNew;
        bool operator==(const Flags&) const = default;
    };
    static Flags flagsOf(const Definition& d) {
        return {d.ivRecreateOnUpdate,   d.ivCacheable,    d.ivCacheTemporary, d.ivHasAuxLog,
                d.ivReplicationCapture, d.ivRemoteSource, d.ivNewDefinition};
    }
    // The state of a record whose index was not found: rebuilt on update and with a temporary
    // cache, everything else off.
    static constexpr Flags kInitial{true, false, true, false, false, false, false};

    // Leaves out the fraction, which the inserted timestamps do not give.
    static std::tuple<int, int, int, int, int, int> timeOf(const TvxCLITimeStamp& t) {
        const host::cli::TIMESTAMP_STRUCT v = t.getValue();
        return {v.year, v.month, v.day, v.hour, v.minute, v.second};
    }

    // A timestamp that a one-row query gives, to the microsecond.
    using Instant = std::tuple<int, int, int, int, int, int, unsigned>;
    // The tuple runs from the year down to the fraction, so comparing two of them compares points
    // in time.
    Instant instant(const std::string& text) {
        TvxError error;
        TvxCLITimeStamp value(error);
        TvxCLISelectRowFetch select(*conn_, text, error);
        bool end = true;
        EXPECT_EQ(value.bindOutputColumn(&select, error), 0u) << describe(error);
        EXPECT_EQ(select.execute(error), 0u) << describe(error);
        EXPECT_EQ(select.fetch(&end, error), 0u) << describe(error);
        // A query without a row fails the test here, but the function still returns, with whatever
        // the unfilled value holds.
        EXPECT_FALSE(end) << text;
        const host::cli::TIMESTAMP_STRUCT v = value.getValue();
        return {v.year, v.month, v.day, v.hour, v.minute, v.second, v.fraction};
    }
    // Takes the time from the database and not from the test process, so that it can be compared
    // with a timestamp the database stored.
    Instant now() { return instant("VALUES CURRENT TIMESTAMP"); }
};

TEST_F(Reading, EveryReaderGivesTheInsertedValuesByIdentifierAndByName) {
    insertFullIndex();
    // Some values are not plain copies of a column. With an alias in the row, getTableSchema and
    // getTableName give the alias AS.AN, while the base readers give BS.BT. The type N makes the
    // index one on a nickname and not on a base table. The joined function name quotes each part
    // and doubles inner quotes, so F"S and FN become "F""S"."FN".
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"getIndexIdentifier", "IX101010"},
        {"getIndexSchema", "USR"},
        {"getIndexName", "IDX\"A"},
        {"getIndexDirectory", "/ix/dir"},
        {"getWorkDirectory", "/ix/work"},
        {"getLogTableSchema", "LS"},
        {"getLogTableName", "LT"},
        {"getLogViewSchema", "LVS"},
        {"getLogViewName", "LVN"},
        {"getEventTableSchema", "ES"},
        {"getEventTableName", "ET"},
        {"getEventViewSchema", "EVS"},
        {"getEventViewName", "EVN"},
        {"getUpdateMinimum", "7"},
        {"getUpdateFrequency", "D(1)H(2)M(3)"},
        {"getCommitCount", "500"},
        {"getReorganizationMode", "true"},
        {"isCacheable", "true"},
        {"getMaximumCacheSize", "4096"},
        {"getCachePctFree", "30"},
        {"getCacheDirectory", "/cache"},
        {"getLocalControlSchema", "ASN"},
        {"getAuxLogTableSchema", "AXS"},
        {"getAuxLogTableName", "AXT"},
        {"getAuxLogViewSchema", "AXVS"},
        {"getAuxLogViewName", "AXVN"},
        {"getMQTTableName", "MQT"},
        {"recreateOnUpdate", "false"},
        {"getBaseSchema", "BS"},
        {"getBaseName", "BT"},
        {"getTableSchema", "AS"},
        {"getTableName", "AN"},
        {"indexOnBaseTable", "false"},
        {"indexOnNickname", "true"},
        {"getColumnName", "DOC"},
        {"getColumnFunctionSchema", "F\"S"},
        {"getColumnFunctionName", "FN"},
        {"getColumnFunctionSchemaDotName", "\"F\"\"S\".\"FN\""},
        {"getCCSID", "1208"},
        {"getLanguage", "DE_DE"},
        {"getFormat", "100002"},
        {"getRemoteSourceTableSchema", "RSS"},
        {"getRemoteSourceTableName", "RST"},
        {"getRemoteCapTableSchema", "RCS"},
        {"getRemoteCapTableName", "RCT"},
        {"getServerType", "ORACLE"},
        {"getAttributeExpressions", "\"C1\",\"C2\""},
        {"getInitialSortOrder", "\"C1\" DESC"},
        {"getResultTableExpressions", "\"R\""},
        {"view key columns", ""},
        {"counts", "2 1 1 65534"}};
    TvxError error;
    const Definition byId("IX101010", *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    // The lookup by name has to find IDX"A, whose double quote would break a statement that put
    // the name between quotes unchanged.
    const Definition byName("USR", "IDX\"A", *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    // The counts 2 1 1 65534 come from X'000200010001FFFE': four two-byte numbers, high byte
    // first, for attributes, sort order, result expressions and view key columns. FFFE must read
    // as 65534 and not as -2, and a count is not checked against its list, since the view key
    // columns are empty.
    EXPECT_EQ(readers(byId), expected);
    EXPECT_EQ(readers(byName), expected);
    for (const Definition* d : {&byId, &byName}) {
        // A log table name turns recreate off, and a cache directory turns temporary off.
        // CACHEOPTION 1, the auxiliary log name, the control schema and the replication row turn
        // on the next four.
        EXPECT_EQ(flagsOf(*d), (Flags{false, true, false, true, true, true, false}));
        EXPECT_EQ(timeOf(d->UPDATETIME), std::make_tuple(2026, 2, 3, 4, 5, 6));
        EXPECT_EQ(d->ivLocalServerName, conn_->getInstanceName());
    }
}

TEST_F(Reading, FlagsFollowTheLogCacheAuxiliaryLogAndReplicationColumns) {
    struct Case {
        // Serves as both the identifier and the name of the index, and labels the failure
        // messages; index holds the changes over the defaults of insertIndex.
        const char* id;
        std::map<std::string, std::string> index;
        bool replicationRow;
        Flags flags;
    };
    // Each case sets few columns, so a changed flag can be traced to its cause. LOGTABLENAME alone
    // clears the first flag. CACHEOPTION 1 makes the index cacheable and 2 does not. Adding a
    // cache directory to option 1 clears temporary. An empty auxiliary log name counts like NULL,
    // and 'A' sets the flag.
    const std::vector<Case> cases = {
        // Nothing set: no log table is an index rebuilt on every update.
        {"IXNULL", {}, false, {true, false, true, false, false, false, false}},
        {"IXLOG", {{"LOGTABLENAME", "'LT'"}}, false, {false, false, true, false, false, false, false}},
        {"IXCACHE1", {{"CACHEOPTION", "1"}}, false, {true, true, true, false, false, false, false}},
        {"IXCACHE2", {{"CACHEOPTION", "2"}}, false, {true, false, true, false, false, false, false}},
        {"IXCACHEDIR",
         {{"CACHEOPTION", "1"}, {"CACHEDIRECTORY", "'/c'"}},
         false,
         {true, true, false, false, false, false, false}},
        {"IXAUXEMPTY", {{"AUXLOGTABLENAME", "''"}}, false, {true, false, true, false, false, false, false}},
        {"IXAUX", {{"AUXLOGTABLENAME", "'A'"}}, false, {true, false, true, true, false, false, false}},
        // A capture whose source lies in this database has no replication row.
        {"IXLOCALCAP",
         {{"LOCALCONTROLSCHEMA", "'ASN'"}},
         false,
         {true, false, true, false, true, false, false}},
        {"IXREMOTE", {{"LOCALCONTROLSCHEMA", "'ASN'"}}, true, {true, false, true, false, true, true, false}},
        // A replication row without a control schema is not read.
        {"IXSTRAY", {}, true, {true, false, true, false, false, false, false}},
    };
    // The rows of earlier cases stay in the tables, so each read also has to pick its own index
    // among the others.
    for (const Case& c : cases) {
        insertIndex(c.id, "S", c.id, c.index);
        if (c.replicationRow)
            insert("TTEXTREPLICATION",
                   {{"INDEXIDENTIFIER", std::string("'") + c.id + "'"}, {"SERVERTYPE", "'T'"}});
        TvxError error;
        const Definition d(c.id, *conn_, error);
        ASSERT_TRUE(holdsNoError(error)) << c.id << ": " << describe(error);
        EXPECT_EQ(flagsOf(d), c.flags) << c.id;
        // For IXSTRAY the row does hold the server type T, so the empty string expected here shows
        // that it was left alone.
        EXPECT_EQ(d.getServerType(), c.flags.remote ? "T" : "") << c.id;
    }
}

TEST_F(Reading, AMissingIndexIs132WithItsIdentifierOrItsSchemaAndName) {
    // A present index keeps the tables from being empty, so the lookups below fail for want of a
    // match and not for want of rows.
    insertIndex("IXHERE", "S", "HERE");
    // Uses insert directly because insertIndex would also write the TTEXTCOLUMNS row, and this
    // index has to lack it.
    insert("TTEXTINDEXES", {{"INDEXIDENTIFIER", "'IXNOCOL'"},
                            {"INDEXSCHEMA", "'S'"},
                            {"INDEXNAME", "'NOCOLUMNS'"},
                            {"LOCALCONTROLSCHEMA", "'ASN'"},
                            {"LOGTABLENAME", "'LT'"},
                            {"EXPRESSIONNUMBERS", "X'0000000000000000'"}});
    Injection injection;
    injection.table().SQLPrepare = &Prepared::prepare;
    // Lists the tables in the order in which their statements were prepared, each name followed by
    // a space. It looks for the name in double quotes, the way the definition writes it.
    const auto tablesRead = [] {
        std::string read;
        for (const std::string& text : Prepared::texts)
            for (const char* table : {"TTEXTINDEXES", "TTEXTCOLUMNS", "TTEXTREPLICATION"})
                if (text.find(std::string("\"") + table + "\"") != std::string::npos)
                    read += std::string(table) + " ";
        return read;
    };
    {
        Prepared::clear();
        TvxError error;
        const Definition d("IXNONE", *conn_, error);
        EXPECT_EQ(failureOf(error), (Failure{132, {"IXNONE"}}));
        EXPECT_EQ(flagsOf(d), kInitial);
        // One table only: once the index row is missing, the other two are not asked for.
        EXPECT_EQ(tablesRead(), "TTEXTINDEXES ");
    }
    {
        TvxError error;
        const Definition d("S", "NONE", *conn_, error);
        EXPECT_EQ(failureOf(error), (Failure{132, {"S", "NONE"}}));
        EXPECT_EQ(flagsOf(d), kInitial);
    }
    // Both ways of lookup find the index row and then miss the column row, and have to end in the
    // same state.
    for (bool byId : {true, false}) {
        TvxError error;
        const Definition d =
            byId ? Definition("IXNOCOL", *conn_, error) : Definition("S", "NOCOLUMNS", *conn_, error);
        // Even the lookup by identifier reports schema and name here, as these were already read
        // from the index row. That row also has a log table name, which in a complete read clears
        // the first flag, as IXLOG shows, yet the flag is still true below.
        EXPECT_EQ(failureOf(error), (Failure{132, {"S", "NOCOLUMNS"}})) << byId;
        // The capture flag follows the row even so; the others stay as made.
        EXPECT_EQ(flagsOf(d), (Flags{true, false, true, false, true, false, false})) << byId;
    }
}

TEST_F(Reading, AnErrorObjectHoldingAnErrorPreparesNothing) {
    insertIndex("IXHERE", "S", "HERE");
    Injection injection;
    injection.table().SQLPrepare = &Prepared::prepare;
    Prepared::clear();
    // The texts are cleared once before the loop, so the final check covers both constructors.
    for (bool byId : {true, false}) {
        TvxError error;
        // The index exists, so a constructor that went on in spite of the error would fill the
        // record. Code 999 and reason 7 are there to be recognised again: they must come back
        // unchanged, with nothing put over them.
        error.setTvxError(999, 0x1B000001, 7);
        const Definition d =
            byId ? Definition("IXHERE", *conn_, error) : Definition("S", "HERE", *conn_, error);
        EXPECT_EQ(failureOf(error), (Failure{999, {}}));
        EXPECT_EQ(error.currentEntry().reason, 7u);
        EXPECT_EQ(d.getIndexSchema(), "");
        // NULL, and not just an empty string, shows that no row reached the field.
        EXPECT_TRUE(d.INDEXNAME.isNull());
    }
    EXPECT_TRUE(Prepared::texts.empty());
}

TEST_F(Reading, AnEndBeforeItsStartOrShortCountsFailTheReadWith238) {
    struct Case {
        const char* id;
        const char* lists;
        const char* numbers;
        Failure failure;
    };
    // In IXEND the stored text is R0'1xR0'0, so the end mark of the list comes before its start
    // mark. IXSHORT has seven bytes where four counts of two bytes need eight, and NULL is treated
    // like too few. The three strings of the failure name the schema, the table and the column
    // that could not be read.
    for (const Case& c : {
             Case{"IXEND", "'R0''1xR0''0'", "X'0000000000000000'",
                  Failure{238, {"XDQEXT", "TTEXTINDEXES", "EXPRESSIONLISTS"}}},
             Case{"IXSHORT", "''", "X'00000000000000'",
                  Failure{238, {"XDQEXT", "TTEXTINDEXES", "EXPRESSIONNUMBERS"}}},
             Case{"IXNULLNUM", "''", "NULL", Failure{238, {"XDQEXT", "TTEXTINDEXES", "EXPRESSIONNUMBERS"}}},
         }) {
        insertIndex(c.id, "S", c.id, {{"EXPRESSIONLISTS", c.lists}, {"EXPRESSIONNUMBERS", c.numbers}});
        TvxError error;
        const Definition d(c.id, *conn_, error);
        EXPECT_EQ(failureOf(error), c.failure) << c.id;
        // The TTEXTCOLUMNS row is not read after the lists failed.
        EXPECT_EQ(d.getBaseSchema(), "") << c.id;
        // The first flag keeps its initial value, as in the reads that find no index.
        EXPECT_EQ(d.ivRecreateOnUpdate, true) << c.id;
    }
}

TEST_F(Reading, ACopyIsIndependentOfItsSource) {
    insertFullIndex();
    TvxError error;
    const Definition source("IX101010", *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    Definition copy(source);
    EXPECT_EQ(readers(copy), readers(source));
    EXPECT_EQ(flagsOf(copy), flagsOf(source));
    // The copy is changed in three ways: the bytes of a value, a value set to NULL, and the cache
    // mode. Each would show in the source if the two shared any of this state. The source's
    // temporary flag is false because its row names a cache directory, and it has to stay so.
    ASSERT_EQ(copy.INDEXNAME.setValue("OTHER", 5, error), 0u);
    copy.CACHEDIRECTORY.setToNull();
    ASSERT_EQ(copy.setCacheTemporary(error), 0u) << describe(error);
    EXPECT_EQ(copy.getIndexName(), "OTHER");
    EXPECT_EQ(source.getIndexName(), "IDX\"A");
    EXPECT_EQ(source.getCacheDirectory(), "/cache");
    EXPECT_FALSE(source.ivCacheTemporary);
}

TEST_F(Reading, DeleteEntriesTakesTheRowsOfAllFiveTablesOfThatIndexOnly) {
    // IXSTAYS gets the same rows as IXGONE, so a delete that did not limit itself to one
    // identifier would show in its counts.
    for (const char* id : {"IXGONE", "IXSTAYS"}) {
        const std::string key = std::string("'") + id + "'";
        insertIndex(id, "S", id, {{"LOCALCONTROLSCHEMA", "'ASN'"}});
        insert("TTEXTREPLICATION", {{"INDEXIDENTIFIER", key}});
        insert("TCONFIGURATION",
               {{"INDEXIDENTIFIER", key}, {"PARAMETER", "'UPDATEDELAY'"}, {"VALUE", "'0'"}});
        insert("TCONFIGURATION",
               {{"INDEXIDENTIFIER", key}, {"PARAMETER", "'INDEXSTOPWORDS'"}, {"VALUE", "'1'"}});
        // Both rows have the same model name and number, so only the identifier tells them apart.
        insert("TMODELS", {{"MODELNAME", "'M'"}, {"INDEXIDENTIFIER", key}, {"MODELNUMBER", "0"}});
    }
    // Gives the row counts of one index in the order of the table list, so {1, 1, 1, 2, 1} has its
    // 2 at TCONFIGURATION, for the two parameters.
    const auto rows = [&](const char* id) {
        std::vector<int> n;
        for (const char* table :
             {"TTEXTINDEXES", "TTEXTCOLUMNS", "TTEXTREPLICATION", "TCONFIGURATION", "TMODELS"})
            n.push_back(count(std::string("SELECT COUNT(*) FROM XDQEXT.") + table +
                              " WHERE INDEXIDENTIFIER = '" + id + "'"));
        return n;
    };
    // Checked before the delete, since zeros afterwards prove nothing if the rows were not there.
    ASSERT_EQ(rows("IXGONE"), (std::vector<int>{1, 1, 1, 2, 1}));
    TvxError error;
    Definition d("IXGONE", *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    ASSERT_EQ(d.deleteEntries(*conn_, error), 0u) << describe(error);
    EXPECT_EQ(rows("IXGONE"), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(rows("IXSTAYS"), (std::vector<int>{1, 1, 1, 2, 1}));
    // Gone already: still no error.
    EXPECT_EQ(d.deleteEntries(*conn_, error), 0u) << describe(error);
    EXPECT_TRUE(holdsNoError(error));
}

TEST_F(Reading, TheUpdatesSetUpdateTimeToTheStatementsTimestamp) {
    // The old time lies far in the past and the mode is 0, so a statement that left either column
    // alone would fail the checks below.
    insertIndex("IXUPD", "S", "UPD",
                {{"UPDATEMODE", "0"}, {"UPDATETIME", "TIMESTAMP('2001-01-01-00.00.00')"}});
    TvxError error;
    Definition d("IXUPD", *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    // The order matters: the first pass sets the mode to 1, and the second, which changes only the
    // time, must leave that 1 in the row.
    for (bool withMode : {true, false}) {
        // Two readings of the database clock enclose the update, and the stored time has to lie
        // between them. Taking this one anew on each pass keeps the second from passing on the
        // first one's timestamp. Equal times are allowed, as the clock may not have moved on.
        const Instant before = now();
        ASSERT_EQ(withMode ? d.updateUpdateModeAndTime(1, *conn_, error) : d.updateUpdateTime(*conn_, error),
                  0u)
            << describe(error);
        const Instant after = now();
        const Instant stored =
            instant("SELECT UPDATETIME FROM XDQEXT.TTEXTINDEXES WHERE INDEXIDENTIFIER = 'IXUPD'");
        EXPECT_LE(before, stored) << withMode;
        EXPECT_LE(stored, after) << withMode;
        EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TTEXTINDEXES WHERE UPDATEMODE = 1"), 1) << withMode;
    }
    // The mode, unlike the time, is also changed in the record itself.
    EXPECT_EQ(d.UPDATEMODE.getValue(), 1);
    // The record's own UPDATETIME is not refreshed.
    EXPECT_EQ(timeOf(d.UPDATETIME), std::make_tuple(2001, 1, 1, 0, 0, 0));
}

TEST_F(Reading, UpdatesOfAMissingRowSucceedAndAFailedOneKeepsTheNewMode) {
    insertIndex("IXUPD", "S", "UPD", {{"UPDATEMODE", "0"}});
    TvxError error;
    Definition d("IXUPD", *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    // Takes the row away behind the record's back. The updates then match no row, and that counts
    // as success, so a return of 0 does not tell a caller that a row was changed.
    run("DELETE FROM XDQEXT.TTEXTINDEXES");
    EXPECT_EQ(d.updateUpdateModeAndTime(1, *conn_, error), 0u) << describe(error);
    EXPECT_EQ(d.updateUpdateTime(*conn_, error), 0u) << describe(error);
    EXPECT_TRUE(holdsNoError(error));

    Injection injection;
    injection.table().SQLPrepare = &Prepared::prepare;
    Prepared::clear();
    // Makes the hook replace the mode's column in the prepared text by one that the table does not
    // have, so that the database itself rejects the statement.
    Prepared::changes = {{"\"UPDATEMODE\"=?", "\"NOSUCHCOLUMN\"=?"}};
    EXPECT_NE(d.updateUpdateModeAndTime(5, *conn_, error), 0u);
    EXPECT_FALSE(holdsNoError(error));
    // The record takes the new mode although the statement failed, so after an error it no longer
    // says what the catalog holds.
    EXPECT_EQ(d.UPDATEMODE.getValue(), 5);
}

// The drop mark lives in the TTEXTCOLUMNS row of its index alone, goes with
// the row, and a missing row reads as no mark.
TEST_F(Reading, TheDropMarkIsTheColumnRowsOwnAndGoesWithIt) {
    insertIndex("IXDROP", "S", "DROP");
    // The second index is there to show that marking one leaves the other's row alone.
    insertIndex("IXKEEP", "S", "KEEP");
    TvxError error;
    Definition dropped("IXDROP", *conn_, error), kept("IXKEEP", *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    // Gives one digit per index, IXDROP first, so "10" means that only IXDROP is marked. The flag
    // starts as true, so a 0 has to be written by the call.
    const auto marks = [&] {
        std::string seen;
        for (const Definition* d : {&dropped, &kept}) {
            bool begun = true;
            EXPECT_EQ(d->readDropBegun(*conn_, begun, error), 0u) << describe(error);
            seen += begun ? "1" : "0";
        }
        return seen;
    };
    EXPECT_EQ(marks(), "00");
    ASSERT_EQ(dropped.markDropBegun(*conn_, error), 0u) << describe(error);
    EXPECT_EQ(marks(), "10");
    // The mark is ACTIVEFLAG = 1 in the column row. Counting over the whole table shows that
    // exactly one row received it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TTEXTCOLUMNS WHERE ACTIVEFLAG = 1"), 1);
    // Removes the marked row, so the next reading gives 0 for IXDROP not because the mark was
    // taken back but because there is no row left to hold it. Marking it once more matches nothing
    // and still returns 0.
    ASSERT_EQ(dropped.deleteEntries(*conn_, error), 0u) << describe(error);
    EXPECT_EQ(marks(), "00");
    EXPECT_EQ(dropped.markDropBegun(*conn_, error), 0u) << describe(error);
    EXPECT_TRUE(holdsNoError(error));
}

TEST_F(Reading, ADefinitionFromTheCatalogRefusesTheListAndColumnFunctionSetters) {
    insertIndex("IXREAD", "S", "READ", {{"CACHEOPTION", "1"}}, {{"TABLETYPE", "'V'"}});
    TvxError error;
    Definition d("IXREAD", *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    // The calls are wrapped alike so that one loop can demand the same answer from each: return
    // value 1, error 103 and reason 1.
    const std::vector<std::function<unsigned(TvxError&)>> setters = {
        [&](TvxError& e) { return d.setAttributes("A", 1, e); },
        [&](TvxError& e) { return d.setCacheColumns("R", 1, e); },
        [&](TvxError& e) { return d.setInitialSortOrder("S", 1, e); },
        [&](TvxError& e) { return d.setViewKeyColumns("V", 1, e); },
        [&](TvxError& e) { return d.setColumnFunction("FS", "FN", e); },
    };
    for (size_t i = 0; i < setters.size(); ++i) {
        // A fresh error object for each setter, so that the error of one call cannot be taken for
        // that of the next.
        TvxError refused;
        EXPECT_EQ(setters[i](refused), 1u) << i;
        EXPECT_EQ(refused.currentEntry().errorCode, 103) << i;
        EXPECT_EQ(refused.currentEntry().reason, 1u) << i;
    }
    // The refused calls must also leave nothing behind: "A" and "FS" were passed in above and
    // neither may show here.
    EXPECT_EQ(d.getAttributeExpressions(), "");
    EXPECT_EQ(d.getColumnFunctionSchema(), "");
    // Its update and cache settings follow its row.
    EXPECT_EQ(d.setCachePctFree(40, error), 0u) << describe(error);
    EXPECT_EQ(d.getCachePctFree(), 40);
    // The same record accepts a free percentage and refuses a commit count. Its row has
    // CACHEOPTION 1 and no LOGTABLENAME, so the index is cacheable and is rebuilt on every update.
    EXPECT_EQ(d.setCommitCount(10, error), 1u);
}

}  // namespace
