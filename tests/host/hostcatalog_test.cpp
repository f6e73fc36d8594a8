// The catalog statements the access layer sends (workstation texts, as they
// stand), run unchanged through the call-level interface against tables,
// views, aliases, nicknames, routines and grants made in a test schema.
#include <unistd.h>

#include <algorithm>

#include "tests/host/hostdb_fixture.h"

namespace {

using namespace hosttest;
using Rows = std::vector<std::vector<std::string>>;

// The recursion starts at the named object with DEPTH 1 and steps to whatever BASE_TABSCHEMA and
// BASE_TABNAME name. Only the row whose BASE_TABNAME is null, the end of the chain, passes the
// outer filter: A2 gives A2, A1, DOCS at depths 1, 2, 3 and returns DOCS alone. DEPTH < 100 ends a
// loop. The last column averages 1 for a missing partition row or one with both bounds empty, and
// 2 for a bounded one.
const char* kTableInfo =
    "WITH BASEINFO(BASE_TABSCHEMA,BASE_TABNAME,TABSCHEMA,TABNAME,TYPE,DEFINER,DEPTH) AS (SELECT "
    "BASE_TABSCHEMA,"
    "BASE_TABNAME,TABSCHEMA,TABNAME,TYPE,DEFINER,1 FROM SYSCAT.TABLES WHERE TABSCHEMA=? AND TABNAME=? UNION "
    "ALL "
    "SELECT T.BASE_TABSCHEMA,T.BASE_TABNAME,T.TABSCHEMA,T.TABNAME,T.TYPE,T.DEFINER, B.DEPTH+1 FROM BASEINFO "
    "B, "
    "SYSCAT.TABLES T WHERE T.TABSCHEMA=B.BASE_TABSCHEMA AND T.TABNAME=B.BASE_TABNAME AND DEPTH < 100)SELECT "
    "RTRIM(BI.TABSCHEMA),RTRIM(BI.TABNAME),RTRIM(BI.TYPE),RTRIM(BI.DEFINER), AVG(CASE WHEN N.TABNAME IS NULL "
    "THEN 1 "
    "WHEN LENGTH(N.LOWVALUE) = 0 AND LENGTH(N.HIGHVALUE) = 0 THEN 1 ELSE 2 END) AS COUNT  FROM BASEINFO BI "
    "LEFT "
    "OUTER JOIN SYSCAT.DATAPARTITIONS N ON N.TABNAME= BI.TABNAME AND N.TABSCHEMA = BI.TABSCHEMA WHERE "
    "BI.BASE_TABNAME IS NULL  GROUP BY BI.TABNAME, BI.TABSCHEMA, BI.TYPE, BI.DEFINER";
// KEYSEQ>0 keeps the key columns and orders them. PARTKEYSEQ is selected beside it because the
// distribution key may be a subset of the key; it is null for a key column that does not
// distribute.
const char* kKeyInfo =
    "SELECT RTRIM(C.COLNAME),C.PARTKEYSEQ FROM SYSCAT.COLUMNS C WHERE C.TABSCHEMA=? AND C.TABNAME=? AND "
    "C.KEYSEQ>0  "
    "ORDER BY C.KEYSEQ FOR READ ONLY";
// There is no ORDER BY, so a caller that compares several options has to sort the rows first.
const char* kOptions =
    "SELECT OPTION,SETTING FROM SYSCAT.TABOPTIONS WHERE TABSCHEMA=? AND TABNAME=? AND "
    "(OPTION='REMOTE_SCHEMA' OR "
    "OPTION='REMOTE_TABLE' OR OPTION='SERVER') FOR READ ONLY";
const char* kServer = "SELECT SERVERTYPE,SERVERVERSION FROM SYSCAT.SERVERS WHERE SERVERNAME=?  FOR READ ONLY";
const char* kSchemaExists =
    "SELECT 1  FROM SYSCAT.SCHEMATA WHERE SCHEMANAME=?  FETCH FIRST 1 ROWS ONLY FOR READ ONLY";
const char* kTableType = "SELECT TYPE FROM SYSCAT.TABLES WHERE TABSCHEMA=? AND TABNAME=? FOR READ ONLY";
// COLUMNS is joined with each object on the alias chain, not just with its end. The count is
// therefore 1 for a column seen through A2, A1 and DOCS only as long as aliases list no columns of
// their own.
const char* kColumn =
    "WITH BASEINFO(BASE_TABSCHEMA,BASE_TABNAME,TABSCHEMA,TABNAME,DEPTH) AS (SELECT "
    "BASE_TABSCHEMA,BASE_TABNAME,"
    "TABSCHEMA,TABNAME, 1 FROM SYSCAT.TABLES WHERE TABSCHEMA=? AND TABNAME=? UNION ALL SELECT "
    "T.BASE_TABSCHEMA,"
    "T.BASE_TABNAME,T.TABSCHEMA,T.TABNAME, B.DEPTH+1 FROM BASEINFO B, SYSCAT.TABLES T WHERE "
    "T.TABSCHEMA=B.BASE_TABSCHEMA AND T.TABNAME=B.BASE_TABNAME AND DEPTH < 100)SELECT COUNT(*) FROM "
    "SYSCAT.COLUMNS "
    "C,BASEINFO T WHERE C.TABSCHEMA= T.TABSCHEMA AND  C.TABNAME= T.TABNAME AND  C.COLNAME=? FOR READ ONLY";
const char* kProcedure =
    "SELECT COUNT(*) FROM SYSCAT.PROCEDURES WHERE PROCSCHEMA=? AND SPECIFICNAME=? FOR READ ONLY";
const char* kUdf = "SELECT COUNT(*) FROM SYSCAT.FUNCTIONS WHERE FUNCSCHEMA=? AND FUNCNAME=? FOR READ ONLY";
// Functions and their result rows are tied by schema and name, not by signature, so the statement
// expects a name with one definition. The tests ask it about F and B, which are not overloaded.
const char* kReturnType =
    "SELECT RTRIM(P.TYPESCHEMA),RTRIM(P.TYPENAME),P.LENGTH,P.CODEPAGE FROM SYSCAT.DATATYPES D, "
    "SYSCAT.FUNCPARMS P, "
    "SYSCAT.FUNCTIONS F WHERE F.FUNCSCHEMA=? AND F.FUNCNAME=? AND P.ROWTYPE IN('C','R') AND "
    "D.TYPEID=F.RETURN_TYPE "
    "AND D.TYPESCHEMA=P.TYPESCHEMA AND D.TYPENAME=P.TYPENAME AND F.FUNCSCHEMA=P.FUNCSCHEMA AND "
    "F.FUNCNAME=P.FUNCNAME FOR READ ONLY";
const char* kTableSpace = "SELECT DATATYPE FROM SYSCAT.TABLESPACES WHERE TBSPACE=? FOR READ ONLY";
const char* kInNodeGroup =
    "SELECT COUNT(*)FROM SYSCAT.TABLESPACES TS WHERE TS.TBSPACE=? AND TS.NGNAME =? FOR READ ONLY";
// The path is table, data partitions, table space, node group. An object without data partitions
// yields nothing, and DISTINCT folds several partitions in one table space into one row.
const char* kNodeInfo =
    "SELECT distinct NGD.NODENUM,NGD.NGNAME,TS.TBSPACE FROM SYSCAT.NODEGROUPDEF NGD,SYSCAT.TABLESPACES "
    "TS,SYSCAT.TABLES T, SYSCAT.DATAPARTITIONS DP WHERE NGD.NGNAME=TS.NGNAME AND DP.TBSPACEID=TS.TBSPACEID "
    "AND "
    "DP.TABSCHEMA=T.TABSCHEMA AND DP.TABNAME=T.TABNAME AND T.TABSCHEMA=? AND T.TABNAME=? FOR READ ONLY";
// An existence test: one row or none. GRANTEE must match exactly, so a right that reaches the user
// through PUBLIC or a group does not show here. Both 'Y' and 'G' (held with the right to grant)
// count.
const char* kControl =
    "SELECT 1 FROM SYSCAT.TABAUTH WHERE TABSCHEMA=? AND TABNAME=? AND GRANTEE=? AND CONTROLAUTH IN ('Y','G') "
    "FETCH "
    "FIRST 1 ROWS ONLY FOR READ ONLY";
const char* kIndex =
    "SELECT 1 FROM SYSCAT.TABAUTH WHERE TABSCHEMA=? AND TABNAME=? AND GRANTEE=? AND INDEXAUTH IN ('Y','G') "
    "FETCH "
    "FIRST 1 ROWS ONLY FOR READ ONLY";
const char* kCreateIn =
    "SELECT 1  FROM SYSCAT.SCHEMAAUTH WHERE SCHEMANAME=? AND GRANTEE=? AND CREATEINAUTH IN ('Y','G')  FETCH "
    "FIRST 1 "
    "ROWS ONLY FOR READ ONLY";
const char* kImplicitSchema =
    "SELECT 1  FROM SYSCAT.DBAUTH WHERE GRANTEE=? AND IMPLSCHEMAAUTH= 'Y' FETCH FIRST 1 ROWS ONLY FOR READ "
    "ONLY";
const char* kInstanceOwner = "VALUES SYSPROC.AUTH_GET_INSTANCE_AUTHID()";
// The authority check reads these seven columns for one authority; the
// authorization id is bound, never written into the text.
const char* kAuthorities =
    "SELECT D_USER, D_GROUP, D_PUBLIC, ROLE_USER, ROLE_GROUP, ROLE_PUBLIC, D_ROLE FROM "
    "TABLE(SYSPROC.AUTH_LIST_AUTHORITIES_FOR_AUTHID(?,'U')) AS T WHERE AUTHORITY = ?";

// Serves two kinds of statement, since query() hands back text: those that select the constant 1
// for a hit, and those where COUNT(*) comes to exactly one.
const Rows kOneRow{{"1"}};
// Not the same as a count of nothing: COUNT(*) without grouping gives one row holding "0", while
// an existence test that misses gives no row.
const Rows kNoRow{};

// Each test gets a schema with a keyed table, a keyless one, a view, aliases that resolve, dangle
// and loop, and a partitioned table, plus a login user that belongs to one group and one role.
// Roles, servers and wrappers live outside schemas in PostgreSQL, so their names carry the process
// id and TearDown drops them by name.
class Catalog : public HostDb {
protected:
    void SetUp() override {
        HostDb::SetUp();
        // A fatal assertion in the base SetUp only leaves that function. Without this check the
        // statements below would run although the base set-up had failed.
        if (HasFatalFailure()) return;
        // pg_ goes into the PostgreSQL text given to admin(), while the catalog statements name
        // the same schema through schema_.
        const std::string s = pg_, id = std::to_string(::getpid());
        user_ = "d" + id;
        group_ = "g" + id;
        role_ = "r" + id;
        // The recorded distribution key is k2 alone while the primary key is k1, k2, k3, so the
        // two cannot be mistaken for each other in results. The aliases ad and l1 are made before
        // their targets exist, so create_alias has to accept a missing target. The 'R' row in
        // authids is what sets role_ apart from group_, which is likewise a NOLOGIN role granted
        // to the user.
        ASSERT_TRUE(admin("CREATE TABLE " + s +
                          ".docs (k1 int, k2 varchar(10), k3 int, body text, PRIMARY KEY (k1, k2, k3));"
                          "SELECT xdqhost.register_table('" +
                          s +
                          "', 'docs', 'USERSPACE', ARRAY['k2']::name[]);"
                          "CREATE TABLE " +
                          s +
                          ".nopk (a int);"
                          "CREATE VIEW " +
                          s + ".v AS SELECT k1, body FROM " + s +
                          ".docs;"
                          "SELECT xdqhost.create_alias('" +
                          s + "', 'a1', '" + s +
                          "', 'docs');"
                          "SELECT xdqhost.create_alias('" +
                          s + "', 'a2', '" + s +
                          "', 'a1');"
                          "SELECT xdqhost.create_alias('" +
                          s + "', 'ad', '" + s +
                          "', 'gone');"
                          "SELECT xdqhost.create_alias('" +
                          s + "', 'l1', '" + s +
                          "', 'l2');"
                          "SELECT xdqhost.create_alias('" +
                          s + "', 'l2', '" + s +
                          "', 'l1');"
                          "CREATE TABLE " +
                          s +
                          ".pt (id int PRIMARY KEY, v text) PARTITION BY RANGE (id);"
                          "CREATE TABLE " +
                          s + ".pt1 PARTITION OF " + s +
                          ".pt FOR VALUES FROM (1) TO (100);"
                          "CREATE TABLE " +
                          s + ".pt2 PARTITION OF " + s +
                          ".pt FOR VALUES FROM (100) TO (200);"
                          "CREATE ROLE " +
                          user_ + " LOGIN; CREATE ROLE " + group_ + " NOLOGIN; CREATE ROLE " + role_ +
                          " NOLOGIN;"
                          "INSERT INTO xdqhost.authids VALUES ('" +
                          role_ +
                          "', 'R');"
                          "GRANT " +
                          group_ + " TO " + user_ + "; GRANT " + role_ + " TO " + user_ + ";"));
    }

    // The base TearDown goes first. PostgreSQL refuses to drop a role that still owns objects or
    // holds privileges, and tests leave role_ owning a function and user_ with grants in the
    // schema. The cleanup of xdqhost.routines likewise finds only rows whose function is already
    // gone.
    void TearDown() override {
        const std::string u = upper(user_), g = upper(group_), r = upper(role_);
        HostDb::TearDown();
        // The bookkeeping tables use different spellings: dbauth is matched on the upper-case
        // grantee, tabauth and authids on the lower-case PostgreSQL name. The IF EXISTS forms let
        // this run after a SetUp that stopped early and after tests that made no server.
        admin("DELETE FROM xdqhost.dbauth WHERE grantee IN ('" + u + "', '" + g + "', '" + r +
              "');"
              "DELETE FROM xdqhost.tabauth WHERE relschema = '" +
              pg_ +
              "';"
              "DELETE FROM xdqhost.authids WHERE rolname = '" +
              role_ +
              "';"
              "DELETE FROM xdqhost.routines WHERE NOT EXISTS (SELECT 1 FROM pg_proc p WHERE p.oid = routine);"
              "DROP SERVER IF EXISTS s" +
              std::to_string(::getpid()) +
              " CASCADE;"
              "DROP FOREIGN DATA WRAPPER IF EXISTS w" +
              std::to_string(::getpid()) +
              " CASCADE;"
              "DROP ROLE IF EXISTS " +
              user_ + "; DROP ROLE IF EXISTS " + group_ + "; DROP ROLE IF EXISTS " + role_ + ";");
    }

    // Changes ASCII letters only, whatever the locale, so "d123" becomes "D123". The argument is a
    // copy, and the caller's string keeps its case.
    static std::string upper(std::string s) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return s;
    }

    // Indexes the first row without a check, so DOCS must exist when this is called; a test that
    // drops the table has to ask beforehand.
    std::string owner() {
        return query("SELECT DEFINER FROM SYSCAT.TABLES WHERE TABSCHEMA=? AND TABNAME='DOCS'",
                     {schema_})[0][0];
    }

    // Kept in lower case, as PostgreSQL folds unquoted names. Host statements need them passed
    // through upper().
    std::string user_, group_, role_;
};

TEST_F(Catalog, TableInfoFollowsAliasChainsToTheBaseTable) {
    // The objects were made through admin(), yet their DEFINER is expected to be the user of the
    // call-level connection, so both must work under the same name.
    const std::string definer = query("VALUES USER")[0][0];
    EXPECT_EQ(query(kTableInfo, {schema_, "A2"}), (Rows{{schema_, "DOCS", "T", definer, "1"}}));
    EXPECT_EQ(query(kTableInfo, {schema_, "DOCS"}), (Rows{{schema_, "DOCS", "T", definer, "1"}}));
    EXPECT_EQ(query(kTableInfo, {schema_, "V"}), (Rows{{schema_, "V", "V", definer, "1"}}));
    EXPECT_EQ(query(kTableInfo, {schema_, "NOPK"}), (Rows{{schema_, "NOPK", "T", definer, "1"}}));
    // Data partitions that all have bounds.
    EXPECT_EQ(query(kTableInfo, {schema_, "PT"}), (Rows{{schema_, "PT", "T", definer, "2"}}));
    // A dangling alias, an alias loop, and a name as the host does not fold it.
    EXPECT_EQ(query(kTableInfo, {schema_, "AD"}), kNoRow);
    // L1 and L2 name each other, so no row on the chain has a null BASE_TABNAME. The recursion
    // stops at depth 100 and the outer filter leaves nothing.
    EXPECT_EQ(query(kTableInfo, {schema_, "L1"}), kNoRow);
    EXPECT_EQ(query(kTableInfo, {schema_, "docs"}), kNoRow);
}

// Pins the depth limit from both sides. From C99, C1 stands at depth 99 and DOCS at 100, the last
// depth the recursion makes. From C100, depth 100 is C1, which still has a base, so no row passes.
TEST_F(Catalog, AliasChainOfNinetyNineResolvesOneHundredDoesNot) {
    std::string sqlText;
    std::string prev = "docs";
    // c1 points at docs and each later alias at the one before it. All hundred go to the server as
    // one script.
    for (int i = 1; i <= 100; ++i) {
        const std::string name = "c" + std::to_string(i);
        sqlText +=
            "SELECT xdqhost.create_alias('" + pg_ + "', '" + name + "', '" + pg_ + "', '" + prev + "');";
        prev = name;
    }
    ASSERT_TRUE(admin(sqlText));
    EXPECT_EQ(query(kTableInfo, {schema_, "C99"}).size(), 1u);
    EXPECT_EQ(query(kTableInfo, {schema_, "C100"}), kNoRow);
}

TEST_F(Catalog, KeysAndPartitioningKeys) {
    // query() shows a null as "-". All three columns belong to the primary key, but only K2 was
    // registered as distribution key, so only it has a position there.
    EXPECT_EQ(query(kKeyInfo, {schema_, "DOCS"}), (Rows{{"K1", "-"}, {"K2", "1"}, {"K3", "-"}}));
    // Without a recorded distribution key the primary key distributes.
    EXPECT_EQ(query(kKeyInfo, {schema_, "PT"}), (Rows{{"ID", "1"}}));
    // No column of a table without a key has a KEYSEQ above 0, and a view does not take over the
    // key of the table beneath it.
    EXPECT_EQ(query(kKeyInfo, {schema_, "NOPK"}), kNoRow);
    EXPECT_EQ(query(kKeyInfo, {schema_, "V"}), kNoRow);
    // A dropped table takes its recorded distribution key with it.
    ASSERT_TRUE(admin("DROP TABLE " + pg_ + ".docs CASCADE; CREATE TABLE " + pg_ +
                      ".docs (k1 int, k2 varchar(10), k3 int, PRIMARY KEY (k1, k2, k3));"));
    // The new table has the old name but was never registered, so positions follow its primary
    // key. A record that had outlived the drop would show K2 as 1 and the others as "-".
    EXPECT_EQ(query(kKeyInfo, {schema_, "DOCS"}), (Rows{{"K1", "1"}, {"K2", "2"}, {"K3", "3"}}));
}

TEST_F(Catalog, ObjectChecks) {
    EXPECT_EQ(query(kSchemaExists, {schema_}), kOneRow);
    EXPECT_EQ(query(kSchemaExists, {"NOSUCHSCHEMA"}), kNoRow);
    EXPECT_EQ(query(kTableType, {schema_, "DOCS"}), (Rows{{"T"}}));
    EXPECT_EQ(query(kTableType, {schema_, "V"}), (Rows{{"V"}}));
    // This statement does not follow aliases: it reports the alias itself as 'A', where the table
    // information for the same chain reports the table.
    EXPECT_EQ(query(kTableType, {schema_, "A1"}), (Rows{{"A"}}));
    EXPECT_EQ(query(kTableType, {schema_, "PT1"}), kNoRow);  // a partition is no table of its own
    EXPECT_EQ(query(kTableType, {schema_, "docs"}), kNoRow);
    // Columns through an alias chain count once; a missing one not at all.
    EXPECT_EQ(query(kColumn, {schema_, "A2", "K2"}), kOneRow);
    EXPECT_EQ(query(kColumn, {schema_, "DOCS", "BODY"}), kOneRow);
    // The alias chain is found but the column is not, which shows as a count of 0 and not as a
    // missing row.
    EXPECT_EQ(query(kColumn, {schema_, "A2", "NOPE"}), (Rows{{"0"}}));
    EXPECT_EQ(query(kColumn, {schema_, "V", "BODY"}), kOneRow);
    // The primary key appears as one index with rule P, and COLCOUNT 3 stands for k1, k2 and k3.
    EXPECT_EQ(query("SELECT UNIQUERULE, COLCOUNT FROM SYSCAT.INDEXES WHERE TABSCHEMA=? AND TABNAME='DOCS'",
                    {schema_}),
              (Rows{{"P", "3"}}));
}

TEST_F(Catalog, RoutinesAndReturnTypes) {
    const std::string s = pg_;
    ASSERT_TRUE(
        admin("CREATE FUNCTION " + s +
              ".f(x varchar) RETURNS varchar LANGUAGE sql AS 'SELECT x';"
              "CREATE FUNCTION " +
              s +
              ".b(x int) RETURNS bytea LANGUAGE sql AS 'SELECT NULL::bytea';"
              "CREATE FUNCTION " +
              s +
              ".g(x int) RETURNS int LANGUAGE sql AS 'SELECT x';"
              "CREATE FUNCTION " +
              s +
              ".g(x text) RETURNS int LANGUAGE sql AS 'SELECT 1';"
              "CREATE PROCEDURE " +
              s +
              ".p(a bytea, b text) LANGUAGE sql AS 'SELECT 1';"
              "INSERT INTO xdqhost.routines (routine, specificname) SELECT p.oid, 'TVXSRVSP' FROM pg_proc p "
              "WHERE p.proname = 'p' AND p.pronamespace = '" +
              s + "'::regnamespace;"));
    // The lookup goes by SPECIFICNAME, which the inserted xdqhost.routines row sets to TVXSRVSP.
    // The procedure's own name, p, plays no part.
    EXPECT_EQ(query(kProcedure, {schema_, "TVXSRVSP"}), kOneRow);
    EXPECT_EQ(query(kProcedure, {schema_, "OTHER"}), (Rows{{"0"}}));
    EXPECT_EQ(query(kUdf, {schema_, "F"}), kOneRow);
    EXPECT_EQ(query(kUdf, {schema_, "G"}), (Rows{{"2"}}));  // overloaded: not exactly one
    // The fields are type schema, type name, length and code page. A varchar declared without a
    // length reports 32672; bytea comes back as BLOB with code page 0, being no character type.
    EXPECT_EQ(query(kReturnType, {schema_, "F"}), (Rows{{"SYSTARQ", "VARCHAR", "32672", "1208"}}));
    EXPECT_EQ(query(kReturnType, {schema_, "B"}), (Rows{{"SYSTARQ", "BLOB", "1048576", "0"}}));
    EXPECT_EQ(query(kReturnType, {schema_, "NOPE"}), kNoRow);
    // The owner in host form, following a change of owner.
    const char* functionOwner = "SELECT OWNER FROM SYSCAT.FUNCTIONS WHERE FUNCSCHEMA=? AND FUNCNAME='F'";
    EXPECT_EQ(query(functionOwner, {schema_}), (Rows{{owner()}}));
    ASSERT_TRUE(admin("ALTER FUNCTION " + s + ".f(varchar) OWNER TO " + role_ + ";"));
    // An owner name copied when the function was created would still give the old name here.
    EXPECT_EQ(query(functionOwner, {schema_}), (Rows{{upper(role_)}}));
}

TEST_F(Catalog, TableSpacesNodeGroupsAndPartitions) {
    EXPECT_EQ(query(kTableSpace, {"USERSPACE"}), (Rows{{"A"}}));
    EXPECT_EQ(query(kTableSpace, {"NOSUCHSPACE"}), kNoRow);
    EXPECT_EQ(query(kInNodeGroup, {"USERSPACE", "DEFAULTGROUP"}), kOneRow);
    // Both names are known to the catalog tests as valid kinds of input, but the pair does not
    // match, so the count is 0.
    EXPECT_EQ(query(kInNodeGroup, {"USERSPACE", "CATGROUP"}), (Rows{{"0"}}));
    EXPECT_EQ(query(kNodeInfo, {schema_, "DOCS"}), (Rows{{"0", "DEFAULTGROUP", "USERSPACE"}}));
    // PT was never registered with a table space and still reports the same one as DOCS. Its two
    // partitions would give two equal rows without the DISTINCT.
    EXPECT_EQ(query(kNodeInfo, {schema_, "PT"}), (Rows{{"0", "DEFAULTGROUP", "USERSPACE"}}));
    EXPECT_EQ(query(kNodeInfo, {schema_, "V"}), kNoRow);
}

TEST_F(Catalog, NicknameOptionsAndServers) {
    const std::string id = std::to_string(::getpid());
    // The server is made as s plus the process id, unquoted, and is looked up below with a capital
    // S, the host's form of the name.
    ASSERT_TRUE(admin("CREATE FOREIGN DATA WRAPPER w" + id +
                      ";"
                      "CREATE SERVER s" +
                      id + " TYPE 'loopback' VERSION '15' FOREIGN DATA WRAPPER w" + id +
                      ";"
                      "CREATE FOREIGN TABLE " +
                      pg_ + ".nick (a int) SERVER s" + id + " OPTIONS (schema_name 'rs', table_name 'rt');"));
    EXPECT_EQ(query(kTableType, {schema_, "NICK"}), (Rows{{"N"}}));
    auto options = query(kOptions, {schema_, "NICK"});
    // Needed because the statement promises no order. Sorted by option name, the rows stand as
    // REMOTE_SCHEMA, REMOTE_TABLE, SERVER.
    std::sort(options.begin(), options.end());
    // The wrapper options schema_name and table_name come back under the host's option names with
    // their values in upper case. The server is a row of its own, although it was not given as an
    // option.
    EXPECT_EQ(options, (Rows{{"REMOTE_SCHEMA", "RS"}, {"REMOTE_TABLE", "RT"}, {"SERVER", "S" + id}}));
    EXPECT_EQ(query(kServer, {"S" + id}), (Rows{{"LOOPBACK", "15"}}));
    EXPECT_EQ(query(kOptions, {schema_, "DOCS"}), kNoRow);
    EXPECT_EQ(query(kServer, {"NOSERVER"}), kNoRow);
}

// A foreign table has no primary key: a nickname's key is the unique index
// declared on it, in the order its columns were declared.
TEST_F(Catalog, ANicknameKeyIsItsDeclaredUniqueIndex) {
    const std::string id = std::to_string(::getpid());
    ASSERT_TRUE(admin("CREATE FOREIGN DATA WRAPPER w" + id + "; CREATE SERVER s" + id +
                      " FOREIGN DATA WRAPPER w" + id + "; CREATE FOREIGN TABLE " + pg_ +
                      ".nick (a int, b varchar(8), c int) SERVER s" + id + "; CREATE FOREIGN TABLE " + pg_ +
                      ".other (a int) SERVER s" + id + ";"));
    // Before a key is declared the nickname behaves like a table without one.
    EXPECT_EQ(query(kKeyInfo, {schema_, "NICK"}), kNoRow);
    // C is named before A, against their order in the table, so the next check fails if the
    // sequence came from the column positions.
    ASSERT_TRUE(admin("SELECT xdqhost.nickname_key('" + schema_ + "', 'NICK', ARRAY['C', 'A']);"));
    EXPECT_EQ(query(kKeyInfo, {schema_, "NICK"}), (Rows{{"C", "1"}, {"A", "2"}}));
    EXPECT_EQ(query(kKeyInfo, {schema_, "OTHER"}), kNoRow);
    // Each row is a nickname_key call that must fail, with the SQLSTATE it must fail with. The
    // columns are SQL text, so that an empty array can be written with its type.
    const struct {
        std::string table, columns, state;
    } refusals[] = {
        {"NICK", "ARRAY['B']", "42710"},           // a second key
        {"OTHER", "ARRAY['NOPE']", "42703"},       // no such column
        {"OTHER", "ARRAY['A', 'A']", "42711"},     // a column twice
        {"OTHER", "ARRAY[]::varchar[]", "22023"},  // no column
        {"DOCS", "ARRAY['K1']", "42704"},          // a table is no nickname
        {"NONE", "ARRAY['A']", "42704"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.table + " " + r.columns);
        std::string errors;
        // Verbose mode makes psql print the SQLSTATE after "ERROR:  ", which is what the search
        // below looks for. The output is needed here, so the call goes through psqlRows and not
        // admin.
        psqlRows("\\set VERBOSITY verbose\nSELECT xdqhost.nickname_key('" + schema_ + "', '" + r.table +
                     "', " + r.columns + ")",
                 &errors);
        EXPECT_NE(errors.find("ERROR:  " + r.state), std::string::npos) << errors;
    }
    // The refused calls must leave nothing behind: OTHER still has no key and NICK still has its
    // first one.
    EXPECT_EQ(query(kKeyInfo, {schema_, "OTHER"}), kNoRow);
    EXPECT_EQ(query(kKeyInfo, {schema_, "NICK"}), (Rows{{"C", "1"}, {"A", "2"}}));
    // The key goes with one of its columns, and with the nickname.
    ASSERT_TRUE(admin("ALTER FOREIGN TABLE " + pg_ + ".nick DROP COLUMN c;"));
    // Dropping C takes the whole key away; A does not stay behind as a shorter key.
    EXPECT_EQ(query(kKeyInfo, {schema_, "NICK"}), kNoRow);
    // Declaring a key on B works now because the earlier key is gone. The nickname is then dropped
    // and made again with the same name and a column b, so a record kept by name would wrongly
    // reappear.
    ASSERT_TRUE(admin("SELECT xdqhost.nickname_key('" + schema_ +
                      "', 'NICK', ARRAY['B']); DROP FOREIGN TABLE " + pg_ + ".nick; CREATE FOREIGN TABLE " +
                      pg_ + ".nick (b varchar(8)) SERVER s" + id + ";"));
    EXPECT_EQ(query(kKeyInfo, {schema_, "NICK"}), kNoRow);
}

TEST_F(Catalog, TableAndSchemaAuthorities) {
    const std::string u = upper(user_), me = owner();
    // The owner holds CONTROL and INDEX; another user holds nothing, and
    // what PUBLIC holds does not count for it.
    ASSERT_TRUE(admin("GRANT SELECT ON " + pg_ + ".docs TO PUBLIC; GRANT SELECT ON " + pg_ + ".docs TO " +
                      user_ + ";"));
    EXPECT_EQ(query(kControl, {schema_, "DOCS", me}), kOneRow);
    EXPECT_EQ(query(kIndex, {schema_, "DOCS", me}), kOneRow);
    EXPECT_EQ(query(kControl, {schema_, "DOCS", u}), kNoRow);
    EXPECT_EQ(query(kIndex, {schema_, "DOCS", u}), kNoRow);
    EXPECT_EQ(query(kControl, {schema_, "DOCS", "PUBLIC"}), kNoRow);
    // Proves that the user does have a TABAUTH row, from the direct SELECT grant. The empty
    // results above therefore come from the authority columns and not from a missing grantee.
    EXPECT_EQ(
        query("SELECT SELECTAUTH FROM SYSCAT.TABAUTH WHERE TABSCHEMA=? AND TABNAME='DOCS' AND GRANTEE=?",
              {schema_, u}),
        (Rows{{"Y"}}));
    ASSERT_TRUE(admin("SELECT xdqhost.grant_tabauth('" + pg_ + "', 'docs', '" + u + "', 'INDEX', true);"));
    EXPECT_EQ(query(kIndex, {schema_, "DOCS", u}), kOneRow);
    // INDEX does not bring CONTROL with it; that takes the separate grant that follows.
    EXPECT_EQ(query(kControl, {schema_, "DOCS", u}), kNoRow);
    ASSERT_TRUE(admin("SELECT xdqhost.grant_tabauth('" + pg_ + "', 'docs', '" + u + "', 'CONTROL', false);"));
    EXPECT_EQ(query(kControl, {schema_, "DOCS", u}), kOneRow);
    // CREATEIN is the schema's CREATE privilege; the owner holds it.
    EXPECT_EQ(query(kCreateIn, {schema_, me}), kOneRow);
    EXPECT_EQ(query(kCreateIn, {schema_, u}), kNoRow);
    ASSERT_TRUE(admin("GRANT CREATE ON SCHEMA " + pg_ + " TO " + user_ + " WITH GRANT OPTION;"));
    EXPECT_EQ(query(kCreateIn, {schema_, u}), kOneRow);
    // The privilege was given WITH GRANT OPTION and so reads 'G', not 'Y'. This is why the
    // existence tests accept both letters.
    EXPECT_EQ(
        query("SELECT CREATEINAUTH FROM SYSCAT.SCHEMAAUTH WHERE SCHEMANAME=? AND GRANTEE=?", {schema_, u}),
        (Rows{{"G"}}));
}

TEST_F(Catalog, DatabaseAuthoritiesAndTheInstanceOwner) {
    const std::string u = upper(user_), g = upper(group_), r = upper(role_), me = owner();
    // The database owner holds IMPLICIT_SCHEMA; PUBLIC's does not count for a user.
    EXPECT_EQ(query(kImplicitSchema, {me}), kOneRow);
    EXPECT_EQ(query(kImplicitSchema, {"PUBLIC"}), kOneRow);
    EXPECT_EQ(query(kImplicitSchema, {u}), kNoRow);

    // Under root the expected instance owner is a fixed name; otherwise it is the owner of the
    // test's objects.
    const std::string expectedOwner = ::geteuid() == 0 ? "XDQINST" : me;
    EXPECT_EQ(query(kInstanceOwner), (Rows{{expectedOwner}}));

    // An authority nobody gave still yields a row, with "N" in each path. The last field, D_ROLE,
    // is "*" because the id asked about is a user and not a role.
    EXPECT_EQ(query(kAuthorities, {u, "DBADM"}), (Rows{{"N", "N", "N", "N", "N", "N", "*"}}));
    // Three authorities over three paths: DBADM to the user directly, LOAD to its group and SQLADM
    // to its role. Each must then show in its own column and in no other.
    ASSERT_TRUE(admin("SELECT xdqhost.grant_dbauth('DBADM', '" + u +
                      "');"
                      "SELECT xdqhost.grant_dbauth('LOAD', '" +
                      g +
                      "');"
                      "SELECT xdqhost.grant_dbauth('SQLADM', '" +
                      r + "');"));
    EXPECT_EQ(query(kAuthorities, {u, "DBADM"}), (Rows{{"Y", "N", "N", "N", "N", "N", "*"}}));
    // DATAACCESS was not granted by name; it came with DBADM.
    EXPECT_EQ(query(kAuthorities, {u, "DATAACCESS"}), (Rows{{"Y", "N", "N", "N", "N", "N", "*"}}));
    EXPECT_EQ(query(kAuthorities, {u, "LOAD"}), (Rows{{"N", "Y", "N", "N", "N", "N", "*"}}));
    EXPECT_EQ(query(kAuthorities, {u, "SQLADM"}), (Rows{{"N", "N", "N", "Y", "N", "N", "*"}}));
    // What PUBLIC holds appears here in the third column, while the plain IMPLICIT_SCHEMA
    // statement for the same user finds nothing.
    EXPECT_EQ(query(kAuthorities, {u, "IMPLICIT_SCHEMA"}), (Rows{{"N", "N", "Y", "N", "N", "N", "*"}}));
    EXPECT_EQ(query(kAuthorities, {me, "DBADM"})[0][0], "Y");  // the database owner
    EXPECT_EQ(query("SELECT DBADMAUTH, DATAACCESSAUTH FROM SYSCAT.DBAUTH WHERE GRANTEE=?", {u}),
              (Rows{{"Y", "Y"}}));
}

}  // namespace
