// The object checks of the catalog access object on the kit's database:
// schemas, tables, views and aliases, columns through an alias, routines and
// return types, table spaces and node groups, the partitions of a table;
// the texts as the catalog receives them, names bound as given, and the
// mainframe variant.
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/lib/util/base/tvxutil_test.h"
#include "tests/lib/util/catalog/tvxcatalog_kit.h"
#include "tests/lib/util/cli/tvxcli_kit.h"
#include "tvxcat.h"

namespace {

using utiltest::Failure;
using utiltest::failureOf;
using utiltest::holdsNoError;
using utiltest::Injection;
using utiltest::Prepared;
using Texts = std::vector<std::string>;

const char* const kSchemaText =
    "SELECT 1  FROM SYSCAT.SCHEMATA WHERE SCHEMANAME=?  FETCH FIRST 1 ROWS ONLY FOR READ ONLY";
// One query answers two questions: a row means that the object exists, and its TYPE tells table,
// view and alias apart.
const char* const kTableText = "SELECT TYPE FROM SYSCAT.TABLES WHERE TABSCHEMA=? AND TABNAME=? FOR READ ONLY";
// The recursion starts at the named object and follows its base names. For the alias AL it yields
// AL at depth 1 and T at depth 2, so a column of T is counted. The limit on DEPTH ends the
// recursion should the names form a circle.
const char* const kColumnText =
    "WITH BASEINFO(BASE_TABSCHEMA,BASE_TABNAME,TABSCHEMA,TABNAME,DEPTH) AS (SELECT "
    "BASE_TABSCHEMA,BASE_TABNAME,"
    "TABSCHEMA,TABNAME, 1 FROM SYSCAT.TABLES WHERE TABSCHEMA=? AND TABNAME=? UNION ALL SELECT "
    "T.BASE_TABSCHEMA,"
    "T.BASE_TABNAME,T.TABSCHEMA,T.TABNAME, B.DEPTH+1 FROM BASEINFO B, SYSCAT.TABLES T WHERE "
    "T.TABSCHEMA=B.BASE_TABSCHEMA AND T.TABNAME=B.BASE_TABNAME AND DEPTH < 100)SELECT COUNT(*) FROM "
    "SYSCAT.COLUMNS C,BASEINFO T WHERE C.TABSCHEMA= T.TABSCHEMA AND  C.TABNAME= T.TABNAME AND  C.COLNAME=? "
    "FOR "
    "READ ONLY";
// The name is looked up in SPECIFICNAME, so a procedure is found by its specific name and not by
// the one it was created with.
const char* const kProcedureText =
    "SELECT COUNT(*) FROM SYSCAT.PROCEDURES WHERE PROCSCHEMA=? AND SPECIFICNAME=? FOR READ ONLY";
// A count and not a row test, so that a name with several signatures can be told from one with a
// single signature.
const char* const kUDFText =
    "SELECT COUNT(*) FROM SYSCAT.FUNCTIONS WHERE FUNCSCHEMA=? AND FUNCNAME=? FOR READ ONLY";
const char* const kReturnTypeText =
    "SELECT RTRIM(P.TYPESCHEMA),RTRIM(P.TYPENAME),P.LENGTH,P.CODEPAGE FROM SYSCAT.DATATYPES D, "
    "SYSCAT.FUNCPARMS "
    "P, SYSCAT.FUNCTIONS F WHERE F.FUNCSCHEMA=? AND F.FUNCNAME=? AND P.ROWTYPE IN('C','R') AND "
    "D.TYPEID=F.RETURN_TYPE AND D.TYPESCHEMA=P.TYPESCHEMA AND D.TYPENAME=P.TYPENAME AND "
    "F.FUNCSCHEMA=P.FUNCSCHEMA "
    "AND F.FUNCNAME=P.FUNCNAME FOR READ ONLY";
const char* const kTableSpaceText = "SELECT DATATYPE FROM SYSCAT.TABLESPACES WHERE TBSPACE=? FOR READ ONLY";
const char* const kInNodeGroupText =
    "SELECT COUNT(*)FROM SYSCAT.TABLESPACES TS WHERE TS.TBSPACE=? AND TS.NGNAME =? FOR READ ONLY";
// The way from a table to its nodes leads through its data partitions and their table spaces to
// the node group. Several data partitions in one space would repeat the same rows, which distinct
// removes.
const char* const kNodeInfoText =
    "SELECT distinct NGD.NODENUM,NGD.NGNAME,TS.TBSPACE FROM SYSCAT.NODEGROUPDEF NGD,SYSCAT.TABLESPACES "
    "TS,SYSCAT.TABLES T, SYSCAT.DATAPARTITIONS DP WHERE NGD.NGNAME=TS.NGNAME AND DP.TBSPACEID=TS.TBSPACEID "
    "AND "
    "DP.TABSCHEMA=T.TABSCHEMA AND DP.TABNAME=T.TABNAME AND T.TABSCHEMA=? AND T.TABNAME=? FOR READ ONLY";

class CatalogChecks : public utiltest::UtilDb {
protected:
    void SetUp() override {
        UtilDb::SetUp();
        if (HasFatalFailure()) return;
        TvxError error;
        ASSERT_EQ(conn_->getXDQCatalog(catalog_, error), 0u) << utiltest::describe(error);
        // One object of each kind that checkTable reports: T gives 'T', the view 'V' and the alias
        // 'A'. The alias also gives checkColumn a chain to follow.
        run("CREATE TABLE {S}.T (A INTEGER, B VARCHAR(10))");
        run("CREATE VIEW {S}.V AS SELECT * FROM {S}.T");
        run("CREATE ALIAS {S}.AL FOR {S}.T");
        Prepared::clear();
        // Hooked in after the objects are created, so the statements of the set-up are not
        // recorded.
        injection_.table().SQLPrepare = &Prepared::prepare;
    }
    // Registry rows go after the test's schema, whose tables name them.
    void TearDown() override {
        UtilDb::TearDown();
        // Deletes the registered routines whose function is no longer in pg_proc. Dropping the
        // schema is what removes those functions, so the order of the two steps matters. cleanup_
        // adds the statements of a test that wrote registry rows of its own.
        hosttest::admin(
            "DELETE FROM xdqhost.routines WHERE NOT EXISTS (SELECT 1 FROM pg_proc p WHERE p.oid = "
            "routine);" +
            cleanup_);
    }

    struct Table {
        unsigned rc;
        bool exists;
        unsigned char type;
    };
    Table table(const std::string& schema, const std::string& name, TvxError& error) {
        // Start values that a working check has to change or leave in a visible way: 9 is none of
        // the expected return codes, exists starts as true so that a false must have been written,
        // and '?' must survive when nothing is found.
        Table t{9, true, '?'};
        t.rc = catalog_->checkTable(schema, name, t.exists, t.type, error);
        return t;
    }

    Injection injection_;
    TvxXDQCatalog* catalog_ = nullptr;
    std::string cleanup_;
};

TEST_F(CatalogChecks, SchemasTablesViewsAndAliases) {
    TvxError error;
    EXPECT_EQ(catalog_->checkIndexSchemaExistance(schema_, error), 0u);
    // A missing schema is told by the return code alone and sets no error, so the same error
    // object can serve the table checks below.
    EXPECT_EQ(catalog_->checkIndexSchemaExistance(schema_ + "X", error), 1u);
    EXPECT_TRUE(holdsNoError(error));

    struct Case {
        const char* name;
        bool exists;
        unsigned char type;  // '?' is the value the check must leave alone
    };
    // A name is bound as given: the lower-case name of an upper-case table
    // is no table.
    for (const Case& c : {Case{"T", true, 'T'}, Case{"V", true, 'V'}, Case{"AL", true, 'A'},
                          Case{"NONE", false, '?'}, Case{"t", false, '?'}}) {
        SCOPED_TRACE(c.name);
        const Table t = table(schema_, c.name, error);
        // Unlike the schema check, checkTable returns 0 for a missing table too. Its return code
        // tells whether the question could be asked, the exists flag holds the answer.
        EXPECT_EQ(t.rc, 0u);
        EXPECT_EQ(t.exists, c.exists);
        EXPECT_EQ(t.type, c.type);
        EXPECT_TRUE(holdsNoError(error)) << utiltest::describe(error);
    }

    // A schema name of 129 bytes does not fit its column: refused by the
    // value before any statement.
    Prepared::clear();
    const Table t = table(std::string(129, 'S'), "T", error);
    EXPECT_EQ(t.rc, 1u);
    // The flag must be false after a failure as well, so a caller that looks at it alone does not
    // take the table as found.
    EXPECT_FALSE(t.exists);
    EXPECT_EQ(error.currentEntry().errorCode, 103);
    EXPECT_EQ(Prepared::texts, Texts{});
}

TEST_F(CatalogChecks, ColumnsAlongTheAliasChain) {
    struct Case {
        const char* column;
        const char* table;
        unsigned rc;
    };
    // B is found on AL through the table behind it and on V among the view's own columns. A
    // missing column, a column in the wrong case and a missing table all end in a count of 0 and
    // return 1.
    for (const Case& c : {Case{"B", "AL", 0}, Case{"A", "T", 0}, Case{"B", "V", 0}, Case{"NOPE", "AL", 1},
                          Case{"b", "T", 1}, Case{"A", "NONE", 1}}) {
        SCOPED_TRACE(std::string(c.column) + " " + c.table);
        TvxError error;
        EXPECT_EQ(catalog_->checkColumn(c.column, schema_, c.table, error), c.rc);
        EXPECT_TRUE(holdsNoError(error)) << utiltest::describe(error);
    }
}

TEST_F(CatalogChecks, RoutinesAndTheTypesFunctionsReturn) {
    // The functions are made directly on the database under lower-case names, and the checks find
    // them in upper case. The procedure p gets the specific name TVXSRVSP through a row in the
    // registry, which is what checkProcedure looks for. The two functions g differ in their
    // argument type alone.
    ASSERT_TRUE(hosttest::admin(hosttest::compose(
        "CREATE FUNCTION {S}.f(x varchar) RETURNS varchar LANGUAGE sql AS 'SELECT x';"
        "CREATE FUNCTION {S}.b(x int) RETURNS bytea LANGUAGE sql AS 'SELECT NULL::bytea';"
        "CREATE FUNCTION {S}.g(x int) RETURNS int LANGUAGE sql AS 'SELECT x';"
        "CREATE FUNCTION {S}.g(x text) RETURNS int LANGUAGE sql AS 'SELECT 1';"
        "CREATE PROCEDURE {S}.p(a bytea, b text) LANGUAGE sql AS 'SELECT 1';"
        "INSERT INTO xdqhost.routines (routine, specificname) SELECT p.oid, 'TVXSRVSP' FROM pg_proc p "
        "WHERE p.proname = 'p' AND p.pronamespace = '{S}'::regnamespace;",
        pg_)));
    TvxError error;
    EXPECT_EQ(catalog_->checkProcedure(schema_, "TVXSRVSP", error), 0u);
    EXPECT_EQ(catalog_->checkProcedure(schema_, "OTHER", error), 1u);
    EXPECT_EQ(catalog_->checkUDF(schema_, "F", error), 0u);
    // Both a count of 0 and a count of 2 are refused: the check wants exactly one function of the
    // name.
    EXPECT_EQ(catalog_->checkUDF(schema_, "G", error), 1u);  // two signatures
    EXPECT_EQ(catalog_->checkUDF(schema_, "NONE", error), 1u);
    EXPECT_TRUE(holdsNoError(error)) << utiltest::describe(error);

    struct Case {
        const char* function;
        const char* typeName;
        int length;
        bool binary;
    };
    for (const Case& c : {Case{"F", "VARCHAR", 32672, false}, Case{"B", "BLOB", 1048576, true}}) {
        SCOPED_TRACE(c.function);
        std::string typeSchema, typeName;
        int length = -1;
        // Starts as the opposite of the expected value, so the comparison passes only if the call
        // has set it.
        bool binary = !c.binary;
        ASSERT_EQ(catalog_->getFunctionReturnType(schema_, c.function, typeSchema, typeName, &length, binary,
                                                  error),
                  0u)
            << utiltest::describe(error);
        EXPECT_EQ(typeSchema, "SYSTARQ");
        EXPECT_EQ(typeName, c.typeName);
        // The functions declare no length, so these are the lengths the catalog reports: 32672 for
        // the VARCHAR and 1048576 for the BLOB.
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(binary, c.binary);
    }
    std::string typeSchema = "kept", typeName = "kept";
    int length = -1;
    bool binary = false;
    EXPECT_EQ(catalog_->getFunctionReturnType(schema_, "NONE", typeSchema, typeName, &length, binary, error),
              1u);
    EXPECT_EQ(failureOf(error), (Failure{131, {schema_, "NONE"}}));
    // On failure the type name of the caller stays as it was.
    EXPECT_EQ(typeName, "kept");
}

TEST_F(CatalogChecks, TableSpacesAndNodeGroups) {
    struct Case {
        const char* tableSpace;
        unsigned rc;
        Failure failure;
    };
    // Two refusals that must stay apart: TEMPSPACE exists but is not accepted and gives 138, a
    // name that is not in the catalog gives 137. Both carry the name of the table space.
    for (const Case& c : {Case{"USERSPACE", 0, {}}, Case{"TEMPSPACE", 1, {138, {"TEMPSPACE"}}},
                          Case{"NOSUCHSPACE", 1, {137, {"NOSUCHSPACE"}}}}) {
        SCOPED_TRACE(c.tableSpace);
        TvxError error;
        EXPECT_EQ(catalog_->checkTableSpace(c.tableSpace, error), c.rc);
        if (c.rc == 0) {
            EXPECT_TRUE(holdsNoError(error)) << utiltest::describe(error);
        } else {
            EXPECT_EQ(failureOf(error), c.failure);
        }
    }
    TvxError error;
    bool in = false;
    EXPECT_EQ(catalog_->isTablespaceInNodeGroup("USERSPACE", "DEFAULTGROUP", in, error), 0u);
    EXPECT_TRUE(in);
    // The variable still holds true from the call before, so the check has to write false itself.
    // The return code is 0, because "not in this group" is an answer and not a failure.
    EXPECT_EQ(catalog_->isTablespaceInNodeGroup("USERSPACE", "CATGROUP", in, error), 0u);
    EXPECT_FALSE(in);
    EXPECT_TRUE(holdsNoError(error)) << utiltest::describe(error);
}

// A node group of partitions 3 and 1, which the kit's one-partition
// instance does not have: its definition comes from a view over the
// registry that the statement reads in place of the catalog's.
TEST_F(CatalogChecks, ThePartitionsOfATableAreMergedIntoTheList) {
    // The registry tables lie outside the test's schema and are shared, so the process id keeps
    // the names of runs at the same time apart.
    const std::string id = std::to_string(::getpid());
    const std::string group = "G" + id, space = "TS" + id;
    // Set before the rows are inserted, so that TearDown removes them even if an assertion below
    // ends the test. The table space goes first, as it names the node group.
    cleanup_ = "DELETE FROM xdqhost.tablespaces WHERE tbspace = '" + space +
               "'; DELETE FROM xdqhost.nodegroups WHERE ngname = '" + group + "';";
    // unnest turns the array of members into one row for each partition, here 3 and 1. The casts
    // give the view's columns fixed types for name and number.
    ASSERT_TRUE(hosttest::admin(
        hosttest::compose("INSERT INTO xdqhost.nodegroups VALUES ('" + group +
                              "', ARRAY[3, 1]);"
                              "INSERT INTO xdqhost.tablespaces VALUES ('" +
                              space + "', " + std::to_string(::getpid() + 100) + ", 'A', '" + group +
                              "');"
                              "CREATE VIEW {S}.nodegroupdef AS SELECT g.ngname::varchar(128) AS ngname, "
                              "unnest(g.members)::smallint AS nodenum FROM xdqhost.nodegroups g;",
                          pg_)));
    // The table space must be in the registry before a table can be placed in it. The table is
    // what links NT to the group in the node query.
    run("CREATE TABLE {S}.NT (A INTEGER) IN " + space);
    // From here on a prepared statement that names SYSCAT.NODEGROUPDEF reads the view in the
    // test's schema instead. The other catalog views of the statement stay in use.
    Prepared::changes = {{"SYSCAT.NODEGROUPDEF", schema_ + ".NODEGROUPDEF"}};

    // The list comes in with 3 and the query delivers 3 and 1. The result has to be {1, 3}:
    // sorted, with the 3 held once.
    std::vector<int32_t> partitions{3};
    std::string tableSpace, nodeGroup;
    TvxError error;
    EXPECT_EQ(catalog_->getNodeInfo(schema_, "NT", partitions, tableSpace, nodeGroup, error), 0u)
        << utiltest::describe(error);
    EXPECT_EQ(partitions, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(tableSpace, space);
    EXPECT_EQ(nodeGroup, group);
    bool in = false;
    EXPECT_EQ(catalog_->isTablespaceInNodeGroup(space, nodeGroup, in, error), 0u);
    EXPECT_TRUE(in);

    // No such table: 135, the list sorted all the same.
    partitions = {7, 2, 7};
    EXPECT_EQ(catalog_->getNodeInfo(schema_, "NONE", partitions, tableSpace, nodeGroup, error), 1u);
    EXPECT_EQ(failureOf(error), (Failure{135, {schema_, "NONE"}}));
    // Of {7, 2, 7} the second 7 is dropped and the rest is put in order, although the call
    // returned 1 and added nothing.
    EXPECT_EQ(partitions, (std::vector<int32_t>{2, 7}));
}

// Each check as a call, its text and the error object it leaves.
struct Check {
    const char* text;
    // The schema is passed in at the call because each test has its own. Checks that need no
    // schema ignore it.
    std::function<unsigned(TvxXDQCatalog&, const std::string& schema, TvxError&)> call;
};

// Pairs every check with the one text it should send. The out parameters live inside the lambdas,
// as the test that uses the list looks at the statement and the error and not at the answers.
std::vector<Check> checks() {
    return {
        {kSchemaText, [](TvxXDQCatalog& c, const std::string& s,
                         TvxError& e) { return c.checkIndexSchemaExistance(s, e); }},
        {kTableText,
         [](TvxXDQCatalog& c, const std::string& s, TvxError& e) {
             bool exists = false;
             unsigned char type = 0;
             return c.checkTable(s, "T", exists, type, e);
         }},
        {kColumnText,
         [](TvxXDQCatalog& c, const std::string& s, TvxError& e) { return c.checkColumn("A", s, "T", e); }},
        {kProcedureText,
         [](TvxXDQCatalog& c, const std::string& s, TvxError& e) { return c.checkProcedure(s, "P", e); }},
        {kUDFText, [](TvxXDQCatalog& c, const std::string& s, TvxError& e) { return c.checkUDF(s, "F", e); }},
        {kReturnTypeText,
         [](TvxXDQCatalog& c, const std::string& s, TvxError& e) {
             std::string schema, name;
             int length = 0;
             bool binary = false;
             return c.getFunctionReturnType(s, "F", schema, name, &length, binary, e);
         }},
        {kTableSpaceText,
         [](TvxXDQCatalog& c, const std::string&, TvxError& e) { return c.checkTableSpace("USERSPACE", e); }},
        {kInNodeGroupText,
         [](TvxXDQCatalog& c, const std::string&, TvxError& e) {
             bool in = false;
             return c.isTablespaceInNodeGroup("USERSPACE", "DEFAULTGROUP", in, e);
         }},
        {kNodeInfoText,
         [](TvxXDQCatalog& c, const std::string& s, TvxError& e) {
             std::vector<int32_t> partitions;
             std::string space, group;
             return c.getNodeInfo(s, "T", partitions, space, group, e);
         }},
    };
}

// The texts stand as the templates give them (double blanks, "COUNT(*)FROM",
// lower-case "distinct"); an error object that holds an error runs none.
TEST_F(CatalogChecks, EachCheckSendsItsTextAndNoneRunsOnAnError) {
    for (const Check& check : checks()) {
        SCOPED_TRACE(check.text);
        Prepared::clear();
        TvxError error;
        // The result is dropped on purpose: some of the objects asked for do not exist, so the
        // return codes differ from check to check.
        check.call(*catalog_, schema_, error);
        EXPECT_EQ(Prepared::texts, Texts{check.text});

        Prepared::clear();
        TvxError held;
        held.setTvxError(105, 0x1B000001, 1);
        // With an error brought along each check returns 1, also those such as checkTable that
        // return 0 for an object they do not find. A 1 from them means that nothing was asked.
        EXPECT_EQ(check.call(*catalog_, schema_, held), 1u);
        EXPECT_EQ(Prepared::texts, Texts{});
        EXPECT_EQ(failureOf(held).code, 105);
    }
}

// The mainframe's catalog, for its checkTable, is a view of this host's in
// the test's schema; a statement naming what the mainframe lacks still
// fails when it is prepared.
TEST_F(CatalogChecks, OnTheMainframeTableChecksRunAndTableSpaceChecksFailAtPrepare) {
    // The view renames the host's columns to CREATOR and NAME, the names that the mainframe's
    // statement uses.
    ASSERT_TRUE(hosttest::admin(hosttest::compose(
        "CREATE VIEW {S}.systables AS SELECT tabschema AS creator, tabname AS name, type FROM syscat.tables;",
        pg_)));
    // Replaces the qualifier and not a single table name, so each statement on the mainframe's
    // catalog is sent to the test's schema. It has to be in place before the first check is
    // prepared.
    Prepared::changes = {{"SYSTARQ.", schema_ + "."}};
    TvxError error;
    // Built on the same connection as catalog_, so the two differ in the statements they send and
    // not in the database behind them.
    TvxXDQCatalogTyne mainframe(*conn_, error);

    bool exists = false;
    unsigned char type = 0;
    EXPECT_EQ(mainframe.checkTable(schema_, "AL", exists, type, error), 0u) << utiltest::describe(error);
    EXPECT_TRUE(exists);
    EXPECT_EQ(type, 'A');
    // The recorded text still names SYSTARQ, so a text is recorded as the catalog sent it, before
    // the replacement.
    EXPECT_EQ(Prepared::texts,
              Texts{"SELECT TYPE FROM SYSTARQ.SYSTABLES WHERE CREATOR=? AND NAME=? FOR READ ONLY"});

    // Clears the recorded texts alone, so the replacement set above stays in force for the next
    // statement.
    Prepared::texts.clear();
    EXPECT_EQ(mainframe.checkTableSpace("TS1", error), 1u);  // of the mainframe width 8
    EXPECT_EQ(error.currentEntry().kind, 2);                 // the host's error of the preparation
    // The replaced name leads to a SYSTABLESPACE in the test's schema, which was not created, so
    // the preparation fails. The text is recorded nevertheless.
    EXPECT_EQ(Prepared::texts, Texts{"SELECT INVALID FROM SYSTARQ.SYSTABLESPACE WHERE NAME=? FOR READ ONLY"});
}

}  // namespace
