// The catalog access object on the kit's database: the variant a DBMS name
// chooses, the names and statement texts of both variants, and the table,
// alias, key and nickname information over tables, aliases, data
// partitions and nicknames onto the second database TVXREM.
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/lib/util/base/tvxutil_test.h"
#include "tests/lib/util/catalog/tvxcatalog_kit.h"
#include "tests/lib/util/cli/tvxcli_kit.h"
#include "tvxcat.h"
#include "tvxkeys.h"

namespace {

using namespace host::cli;
using utiltest::Failure;
using utiltest::failureOf;
using utiltest::holdsNoError;
using utiltest::InjectedDbms;
using utiltest::Injection;
using utiltest::Prepared;
using utiltest::varchar;
using Catalog = TvxXDQCatalog;

// The statement texts as a workstation and the mainframe compose them.
const char* const kTableInfoText =
    "WITH BASEINFO(BASE_TABSCHEMA,BASE_TABNAME,TABSCHEMA,TABNAME,TYPE,DEFINER,DEPTH) AS (SELECT "
    "BASE_TABSCHEMA,BASE_TABNAME,TABSCHEMA,TABNAME,TYPE,DEFINER,1 FROM SYSCAT.TABLES WHERE TABSCHEMA=? AND "
    "TABNAME=? UNION ALL SELECT T.BASE_TABSCHEMA,T.BASE_TABNAME,T.TABSCHEMA,T.TABNAME,T.TYPE,T.DEFINER, "
    "B.DEPTH+1 FROM BASEINFO B, SYSCAT.TABLES T WHERE T.TABSCHEMA=B.BASE_TABSCHEMA AND "
    "T.TABNAME=B.BASE_TABNAME AND DEPTH < 100)SELECT RTRIM(BI.TABSCHEMA),RTRIM(BI.TABNAME),RTRIM(BI.TYPE),"
    "RTRIM(BI.DEFINER), AVG(CASE WHEN N.TABNAME IS NULL THEN 1 WHEN LENGTH(N.LOWVALUE) = 0 AND "
    "LENGTH(N.HIGHVALUE) = 0 THEN 1 ELSE 2 END) AS COUNT  FROM BASEINFO BI LEFT OUTER JOIN "
    "SYSCAT.DATAPARTITIONS N ON N.TABNAME= BI.TABNAME AND N.TABSCHEMA = BI.TABSCHEMA WHERE BI.BASE_TABNAME "
    "IS "
    "NULL  GROUP BY BI.TABNAME, BI.TABSCHEMA, BI.TYPE, BI.DEFINER";
const char* const kKeyInfoText =
    "SELECT RTRIM(C.COLNAME),C.PARTKEYSEQ FROM SYSCAT.COLUMNS C WHERE C.TABSCHEMA=? AND C.TABNAME=? AND "
    "C.KEYSEQ>0  ORDER BY C.KEYSEQ FOR READ ONLY";
const char* const kMainframeKeyInfoText =
    "SELECT RTRIM(C.NAME),C.KEYSEQ FROM SYSTARQ.SYSCOLUMNS C WHERE C.TBCREATOR=? AND C.TBNAME=? AND "
    "C.KEYSEQ>0  ORDER BY C.KEYSEQ FOR READ ONLY";
const char* const kOptionsText =
    "SELECT OPTION,SETTING FROM SYSCAT.TABOPTIONS WHERE TABSCHEMA=? AND TABNAME=? AND "
    "(OPTION='REMOTE_SCHEMA' OR OPTION='REMOTE_TABLE' OR OPTION='SERVER') FOR READ ONLY";
const char* const kServerText =
    "SELECT SERVERTYPE,SERVERVERSION FROM SYSCAT.SERVERS WHERE SERVERNAME=?  FOR READ ONLY";

std::string textOf(const TvxCLIUchar& value) {
    if (value.isNull()) return "-";
    return std::string(reinterpret_cast<const char*>(value.getValue()),
                       static_cast<size_t>(value.getLength()));
}

// The key columns a description received: (name, internal name).
struct KeyProbe : TvxKeyDescription {
    std::vector<std::pair<std::string, std::string>> columns() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const TvxSQLTypeInfo* c : ivColumns)
            out.emplace_back(c->ivColumnExpression, c->ivInternalColumnName);
        return out;
    }
};

class CatalogTest : public utiltest::UtilDb {
protected:
    void SetUp() override {
        UtilDb::SetUp();
        if (HasFatalFailure()) return;
        id_ = std::to_string(::getpid());
        Prepared::clear();
        TvxError error;
        ASSERT_EQ(conn_->getXDQCatalog(catalog_, error), 0u) << utiltest::describe(error);
    }
    // The connections go first: a nickname they read stays locked while
    // their unit of work lasts.
    void TearDown() override {
        UtilDb::TearDown();
        hosttest::admin("DROP SERVER IF EXISTS rem" + id_ + " CASCADE;");
        hosttest::admin("DROP SCHEMA IF EXISTS rs" + id_ + " CASCADE;", "tvxrem");
    }

    struct TableInfo {
        unsigned rc;
        std::vector<std::string> values;  // schema, name, type, definer, indicator
    };
    TableInfo tableInfo(const std::string& name, TvxError& error) {
        TvxError local;
        TvxCLIChar type(1, local);
        TvxCLIVarchar definer(catalog_->ivColumnLength[Catalog::TABLES_DEFINER], local);
        TvxCLIVarchar schema(128, local), base(128, local);
        TvxCLIInteger partitioned(local);
        const unsigned rc = catalog_->getTableInfo(*varchar(schema_), *varchar(name), type, definer, schema,
                                                   base, partitioned, error);
        if (rc != 0) return {rc, {}};
        return {rc,
                {textOf(schema), textOf(base), textOf(type), textOf(definer),
                 std::to_string(partitioned.getValue())}};
    }

    struct KeyInfo {
        unsigned rc;
        std::string columns;
        int count;
        std::string partitioning;
        std::vector<std::pair<std::string, std::string>> descriptions;
    };
    KeyInfo keyInfo(const std::string& name, TvxError& error, Catalog* catalog = nullptr) {
        KeyProbe key;
        KeyInfo info{0, "", -1, "unset", {}};
        info.rc = (catalog ? catalog : catalog_)
                      ->getPrimaryAndPartitioningKeyInfo(*varchar(schema_), *varchar(name), info.columns,
                                                         info.count, info.partitioning, key, error);
        info.descriptions = key.columns();
        return info;
    }

    // A table of n key columns K1..Kn; `partitioning` names its
    // partitioning key, if any.
    void keyTable(const std::string& name, const std::vector<std::string>& key,
                  const std::string& partitioning, const std::string& more = "") {
        std::string columns, list;
        for (const std::string& k : key) {
            columns += k + " INTEGER NOT NULL, ";
            list += (list.empty() ? "" : ", ") + k;
        }
        run("CREATE TABLE {S}." + name + " (" + columns + more + "PRIMARY KEY (" + list + "))" +
            (partitioning.empty() ? "" : " PARTITIONING KEY (" + partitioning + ")"));
    }

    std::string id_;
    TvxXDQCatalog* catalog_ = nullptr;
};

TEST_F(CatalogTest, TheDBMSNameChoosesTheVariantOnce) {
    TvxXDQCatalog* again = nullptr;
    TvxError error;
    ASSERT_EQ(conn_->getXDQCatalog(again, error), 0u);
    EXPECT_EQ(again, catalog_);
    EXPECT_NE(dynamic_cast<TvxXDQCatalogWorkStation*>(catalog_), nullptr);  // XDQ/LINUXX8664

    Injection injection;
    injection.table().SQLGetInfo = &InjectedDbms::getInfo;
    enum Kind { WorkStation, Mainframe, Refused };
    struct Case {
        const char* dbms;
        Kind kind;
    };
    for (const Case& c : {Case{"XDQ/NT64", WorkStation}, Case{"XDQ/LINUXMIRE", WorkStation},
                          Case{"KDXV12", Mainframe}, Case{"KDX", Mainframe}, Case{"ABC", Refused},
                          Case{"xdq/NT64", Refused}, Case{"XDQ/NT6", Refused}, Case{"KD", Refused}}) {
        SCOPED_TRACE(c.dbms);
        InjectedDbms::name = c.dbms;
        TvxError local;
        utiltest::ConnectionProbe conn(hosttest::kAlias, "", "", local);
        ASSERT_TRUE(holdsNoError(local)) << utiltest::describe(local);
        TvxXDQCatalog* catalog = nullptr;
        if (c.kind == Refused) {
            for (int call = 0; call < 2; ++call) {  // nothing is kept: the next call asks again
                TvxError refused;
                EXPECT_EQ(conn.getXDQCatalog(catalog, refused), 1u);
                EXPECT_EQ(failureOf(refused), (Failure{274, {c.dbms}}));
                EXPECT_EQ(catalog, nullptr);
            }
            continue;
        }
        ASSERT_EQ(conn.getXDQCatalog(catalog, local), 0u);
        EXPECT_EQ(dynamic_cast<TvxXDQCatalogTyne*>(catalog) != nullptr, c.kind == Mainframe);
        EXPECT_EQ(dynamic_cast<TvxXDQCatalogWorkStation*>(catalog) != nullptr, c.kind == WorkStation);
    }
}

TEST_F(CatalogTest, EachVariantHoldsTheNamesOfItsCatalog) {
    TvxError error;
    const TvxXDQCatalogTyne tyne(*conn_, error);
    const Catalog& ws = *catalog_;
    EXPECT_EQ(ws.ivSchema + "." + ws.ivTable[Catalog::TABLES], "SYSCAT.TABLES");
    EXPECT_EQ(ws.ivSchema + "." + ws.ivTable[Catalog::COLUMNS], "SYSCAT.COLUMNS");
    EXPECT_EQ(tyne.ivSchema + "." + tyne.ivTable[Catalog::TABLES], "SYSTARQ.SYSTABLES");
    EXPECT_EQ(tyne.ivSchema + "." + tyne.ivTable[Catalog::COLUMNS], "SYSTARQ.SYSCOLUMNS");
    EXPECT_EQ(ws.ivColumnLength[Catalog::TABLES_DEFINER], 128);
    EXPECT_EQ(tyne.ivColumnLength[Catalog::TABLES_DEFINER], 8);
    // What the mainframe lacks is "INVALID"; what it has no use for, empty.
    EXPECT_EQ(tyne.ivTable[Catalog::SERVERS], "INVALID");
    EXPECT_EQ(tyne.ivTable[Catalog::DATAPARTITIONS], "");
    EXPECT_EQ(tyne.ivColumn[Catalog::COLUMNS_PARTKEYSEQ], "KEYSEQ");
    EXPECT_EQ(tyne.ivColumn[Catalog::FUNCTIONS_FUNCNAME], "");
    EXPECT_EQ(ws.ivColumn[Catalog::DATAPARTITIONS_HIGHVALUE], "HIGHVALUE");
    EXPECT_EQ(ws.ivColumnLength[Catalog::DATAPARTITIONS_HIGHVALUE], 512);
    EXPECT_EQ(ws.ivColumnLength[Catalog::TABLES_TBSPACEID], 0);  // no width

    // The texts as composed and sent.
    run("CREATE TABLE {S}.T (A INTEGER NOT NULL PRIMARY KEY)");
    Injection injection;
    injection.table().SQLPrepare = &Prepared::prepare;
    Prepared::texts.clear();
    tableInfo("T", error);
    keyInfo("T", error);
    bool nickname = true;
    auto schema = varchar(""), table = varchar(""), server = varchar(""), type = varchar(""),
         version = varchar("");
    catalog_->getRemoteTableInfo(*varchar(schema_), *varchar("T"), nickname, *schema, *table, *server, *type,
                                 *version, error);
    EXPECT_EQ(Prepared::texts, (std::vector<std::string>{kTableInfoText, kKeyInfoText, kOptionsText}));

    // The mainframe's statements fail at their preparation here; one that
    // needs an "INVALID" object would fail on the mainframe too.
    Prepared::texts.clear();
    TvxXDQCatalogTyne mainframe(*conn_, error);
    TvxError failed;
    EXPECT_EQ(keyInfo("T", failed, &mainframe).rc, 1u);
    EXPECT_EQ(Prepared::texts, std::vector<std::string>{kMainframeKeyInfoText});
    failed.reset();
    EXPECT_EQ(mainframe.getRemoteTableInfo(*varchar(schema_), *varchar("T"), nickname, *schema, *table,
                                           *server, *type, *version, failed),
              1u);
    EXPECT_FALSE(nickname);
    EXPECT_EQ(failed.currentEntry().kind, 2);  // the host's error of the preparation
    EXPECT_EQ(Prepared::texts.back(),
              "SELECT INVALID,INVALID FROM SYSTARQ.INVALID WHERE INVALID=? AND INVALID=? AND "
              "(INVALID='REMOTE_SCHEMA' OR "
              "INVALID='REMOTE_TABLE' OR INVALID='SERVER') FOR READ ONLY");
}

TEST_F(CatalogTest, TableInfoFollowsAliasChainsToTheObjectAtTheirEnd) {
    const std::string definer = query("VALUES USER")[0][0];
    run("CREATE TABLE {S}.T (A INTEGER)");
    run("CREATE ALIAS {S}.A1 FOR {S}.T");
    run("CREATE ALIAS {S}.A2 FOR {S}.A1");
    std::string aliases = "SELECT xdqhost.create_alias('" + pg_ + "', 'l1', '" + pg_ + "', 'l2');" +
                          "SELECT xdqhost.create_alias('" + pg_ + "', 'l2', '" + pg_ + "', 'l1');" +
                          "SELECT xdqhost.create_alias('" + pg_ + "', 'ad', '" + pg_ + "', 'gone');" +
                          "CREATE TABLE " + pg_ + ".pt (id int, v text) PARTITION BY RANGE (id);" +
                          "CREATE TABLE " + pg_ + ".pt1 PARTITION OF " + pg_ +
                          ".pt FOR VALUES FROM (1) TO (100);" + "CREATE TABLE " + pg_ + ".pt2 PARTITION OF " +
                          pg_ + ".pt FOR VALUES FROM (100) TO (200);";
    // A chain of 100 aliases over T: C1 names T, Cn names Cn-1.
    for (int i = 1; i <= 100; ++i)
        aliases += "SELECT xdqhost.create_alias('" + pg_ + "', 'c" + std::to_string(i) + "', '" + pg_ +
                   "', '" + (i == 1 ? std::string("t") : "c" + std::to_string(i - 1)) + "');";
    ASSERT_TRUE(hosttest::admin(aliases));

    struct Case {
        const char* name;
        unsigned rc;
        std::vector<std::string> values;
    };
    const std::vector<std::string> t{schema_, "T", "T", definer, "1"};
    for (const Case& c : {Case{"T", 0, t}, Case{"A2", 0, t}, Case{"C98", 0, t},
                          // C99 starts a chain of 99 aliases (T at depth 100); one more is too many.
                          Case{"C99", 0, t}, Case{"C100", 1, {}},
                          // Loops, a dropped target, a missing name: no row and no error.
                          Case{"L1", 1, {}}, Case{"AD", 1, {}}, Case{"NONE", 1, {}},
                          // Data partitions that all have bounds.
                          Case{"PT", 0, {schema_, "PT", "T", definer, "2"}}}) {
        SCOPED_TRACE(c.name);
        TvxError error;
        const TableInfo info = tableInfo(c.name, error);
        EXPECT_EQ(info.rc, c.rc);
        EXPECT_EQ(info.values, c.values);
        EXPECT_TRUE(holdsNoError(error)) << utiltest::describe(error);
    }
    run("CREATE TABLE {S}.D (A INTEGER)");
    run("CREATE ALIAS {S}.AD1 FOR {S}.D");
    run("DROP TABLE {S}.D");
    TvxError error;
    EXPECT_EQ(tableInfo("AD1", error).rc, 1u);
    EXPECT_TRUE(holdsNoError(error));
}

TEST_F(CatalogTest, PrimaryKeysGiveTheirColumnsDescriptionsAndPartitioningKey) {
    keyTable("K3", {"A", "B", "C"}, "B");
    keyTable("KD", {"A", "B", "C"}, "D", "D INTEGER, ");
    keyTable("KP", {"A", "B", "C"}, "");
    keyTable("KG", {"A", "B", "C"}, "D, B", "D INTEGER, ");
    keyTable("K10", {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}, "J, A");
    run("CREATE TABLE {S}.KQ (\"Q\"\"T\" INTEGER NOT NULL PRIMARY KEY)");
    run("CREATE TABLE {S}.NOPK (A INTEGER)");
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    const Pairs abc{{"A", "PK01"}, {"B", "PK02"}, {"C", "PK03"}};
    struct Case {
        const char* table;
        const char* columns;
        int count;
        const char* partitioning;
    };
    for (const Case& c : {Case{"K3", R"("A","B","C")", 3, "PK02"},
                          // No partitioning column among the key columns, or the key itself.
                          Case{"KD", R"("A","B","C")", 3, "PK01,PK02,PK03"},
                          Case{"KP", R"("A","B","C")", 3, "PK01,PK02,PK03"},
                          // A partitioning sequence with a gap before the key's column.
                          Case{"KG", R"("A","B","C")", 3, "PK02"},
                          Case{"K10", R"("A","B","C","D","E","F","G","H","I","J")", 10, "PK10,PK01"},
                          Case{"KQ", R"("Q""T")", 1, "PK01"}}) {
        SCOPED_TRACE(c.table);
        TvxError error;
        const KeyInfo info = keyInfo(c.table, error);
        ASSERT_EQ(info.rc, 0u) << utiltest::describe(error);
        EXPECT_EQ(info.columns, c.columns);
        EXPECT_EQ(info.count, c.count);
        EXPECT_EQ(info.partitioning, c.partitioning);
        ASSERT_EQ(info.descriptions.size(), static_cast<size_t>(c.count));
        if (c.count == 3) {
            EXPECT_EQ(info.descriptions, abc);
        } else if (c.count == 10) {
            EXPECT_EQ(info.descriptions.back(), (std::pair<std::string, std::string>{"J", "PK10"}));
        }
    }

    // The names are appended to what the caller holds.
    KeyProbe key;
    std::string columns = "\"X\"";
    std::string partitioning;
    int count = 0;
    TvxError error;
    ASSERT_EQ(catalog_->getPrimaryAndPartitioningKeyInfo(*varchar(schema_), *varchar("K3"), columns, count,
                                                         partitioning, key, error),
              0u);
    EXPECT_EQ(columns, R"("X""A","B","C")");
    EXPECT_EQ(key.getState(), 0u);  // pending until its types are described

    const KeyInfo none = keyInfo("NOPK", error);
    EXPECT_EQ(none.rc, 1u);
    EXPECT_EQ(failureOf(error), (Failure{106, {schema_, "NOPK"}}));
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.partitioning, "");
    EXPECT_EQ(none.columns, "");
    EXPECT_TRUE(none.descriptions.empty());
}

TEST_F(CatalogTest, NicknamesGiveTheirRemoteObjectAndServer) {
    const std::string ext = "CREATE EXTENSION IF NOT EXISTS postgres_fdw;";
    ASSERT_TRUE(hosttest::admin(ext) || hosttest::admin(ext));  // another test may create it meanwhile
    ASSERT_TRUE(hosttest::admin("CREATE SCHEMA rs" + id_ + "; CREATE TABLE rs" + id_ +
                                    ".rt (a int); INSERT INTO rs" + id_ + ".rt VALUES (42);",
                                "tvxrem"));
    ASSERT_TRUE(
        hosttest::admin("CREATE SERVER rem" + id_ +
                        " TYPE 'pg' VERSION '15.2' FOREIGN DATA WRAPPER postgres_fdw OPTIONS (host '" +
                        hosttest::socketDir() + "', port '5432', dbname 'tvxrem');" +
                        "DO $$ BEGIN EXECUTE format('CREATE USER MAPPING FOR CURRENT_USER SERVER rem" + id_ +
                        " OPTIONS (user %L)', (SELECT rolname FROM pg_roles WHERE oid = 10)); END $$;" +
                        "IMPORT FOREIGN SCHEMA rs" + id_ + " FROM SERVER rem" + id_ + " INTO " + pg_ + ";"));
    run("CREATE TABLE {S}.PLAIN (A INTEGER)");
    EXPECT_EQ(query(sqlIn("SELECT A FROM {S}.RT")), (std::vector<std::vector<std::string>>{{"42"}}));

    struct Outputs {
        std::unique_ptr<TvxCLIVarchar> schema = varchar("keep"), table = varchar("keep"),
                                       server = varchar("keep"), type = varchar("keep", 30),
                                       version = varchar("keep", 18);
        std::vector<std::string> texts() const {
            return {textOf(*schema), textOf(*table), textOf(*server), textOf(*type), textOf(*version)};
        }
    };
    const auto remoteInfo = [&](const std::string& name, bool& nickname, Outputs& out, TvxError& error) {
        return catalog_->getRemoteTableInfo(*varchar(schema_), *varchar(name), nickname, *out.schema,
                                            *out.table, *out.server, *out.type, *out.version, error);
    };
    // What this host never shows comes from a changed text: a server its
    // catalog lacks, a null setting.
    const std::string server = "REM" + id_;
    const std::vector<std::string> kept(5, "keep");
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        unsigned rc;
        bool nickname;
        Failure failure;
        std::vector<std::string> outputs;
    };
    const Case cases[] = {
        {"PLAIN", "", "", 0, false, {1, {}}, kept},
        {"RT", "", "", 0, true, {1, {}}, {"RS" + id_, "RT", server, "PG", "15.2"}},
        {"RT",
         "SERVERNAME=?",
         "SERVERNAME=? AND 1=0",
         1,
         true,
         {275, {server}},
         {"RS" + id_, "RT", server, "keep", "keep"}},
        {"RT", "OPTION,SETTING", "OPTION,CAST(NULL AS VARCHAR(255))", 1, true, {103, {"338", "1"}}, kept},
    };
    Injection injection;
    injection.table().SQLPrepare = &Prepared::prepare;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.to);
        Prepared::clear();
        Prepared::changes = {{c.from, c.to}};
        Outputs out;
        bool nickname = !c.nickname;
        TvxError error;
        EXPECT_EQ(remoteInfo(c.name, nickname, out, error), c.rc);
        EXPECT_EQ(nickname, c.nickname);
        EXPECT_EQ(failureOf(error), c.failure);
        EXPECT_EQ(out.texts(), c.outputs);
        if (c.rc == 0 && c.nickname) {
            EXPECT_EQ(Prepared::texts, (std::vector<std::string>{kOptionsText, kServerText}));
        }
    }
    Prepared::clear();
}

}  // namespace
