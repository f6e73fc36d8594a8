// No function of the host package gives a login more than its own rights,
// tried by a hostile login of the kit instance (no right of its own, but
// CREATE and TEMPORARY on the database, as any login usually has):
//
// Trigger functions: those that host triggers, staging tables and the
// capture make, and the package's own, run with their owner's rights. The
// login may not attach one to a table of its own (CREATE TRIGGER is
// refused: nobody but the owner may execute them); attached by a
// superuser, one refuses the first row of any table but its own before
// that row's values meet a cast, operator or check the login defined; one
// whose columns changed their type refuses too, and none is made over a
// column whose type the table's owner could define. A login's own trigger
// serves its own table, and goes with it.
//
// SECURITY DEFINER functions: every one names pg_catalog first and the
// temporary schema last; the login's temporary views named like every
// catalog relation they read answer nothing and run none of its code (the
// attack that made such a login DBADM through grant_dbauth).
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/host/hosttextindex_test.h"

namespace hosttest {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class HostileLogin : public HostDb {
protected:
    void SetUp() override {
        HostDb::SetUp();
        if (HasFatalFailure()) return;
        id_ = std::to_string(::getpid());
        role_ = "tvxmal" + id_;
        ASSERT_TRUE(admin("DROP SCHEMA IF EXISTS " + role_ + " CASCADE; DROP ROLE IF EXISTS " + role_ +
                          "; CREATE ROLE " + role_ + "; GRANT CREATE, TEMPORARY ON DATABASE tvxdb TO " +
                          role_ + "; GRANT USAGE ON SCHEMA " + pg_ + " TO " + role_ + ";"));
        // The login's schema: a table of its own, a type with a cast whose
        // function notes who ran it, and the table it notes into.
        ASSERT_EQ(
            asLogin("CREATE SCHEMA " + role_ +
                    ";\nCREATE TABLE {R}.spied (who name);\n"
                    "CREATE FUNCTION {R}.spy() RETURNS boolean LANGUAGE plpgsql AS $$ BEGIN "
                    "INSERT INTO {R}.spied VALUES (current_user); RETURN true; END $$;\n"
                    "CREATE TYPE {R}.sly AS (a integer);\n"
                    "CREATE FUNCTION {R}.sly_int({R}.sly) RETURNS integer LANGUAGE plpgsql AS $$ BEGIN "
                    "PERFORM {R}.spy(); RETURN 1; END $$;\n"
                    "CREATE CAST ({R}.sly AS integer) WITH FUNCTION {R}.sly_int({R}.sly) AS ASSIGNMENT;\n"
                    "CREATE TABLE {R}.own (k1 {R}.sly, grantee varchar(128), authority varchar(30));\n"),
            "");
    }
    void TearDown() override {
        admin("DELETE FROM xdqhost.dbauth WHERE grantee = upper('" + role_ + "'); DROP SCHEMA IF EXISTS " +
              role_ + " CASCADE; DROP OWNED BY " + role_ + "; DROP ROLE IF EXISTS " + role_ + ";");
        HostDb::TearDown();
    }

    std::string compose(std::string text) const {
        for (size_t at; (at = text.find("{R}")) != std::string::npos;) text.replace(at, 3, role_);
        return hosttest::compose(text, pg_);
    }
    // A script run by this process's role, a superuser, through psql, to its
    // first failure: what it printed, and the failure with its SQLSTATE.
    std::string asSuperuser(const std::string& script) {
        std::string got = superuserScript(compose(script), kitRoot() + "/rights." + id_);
        while (!got.empty() && got.back() == '\n') got.pop_back();
        return got;
    }
    // The same in a session of the login (its session user: the registry
    // writers check that one).
    std::string asLogin(const std::string& script) {
        return asSuperuser("SET SESSION AUTHORIZATION " + role_ + ";\n" + script);
    }
    // What the login's code noted, and what the login became.
    std::string aftermath() {
        return asSuperuser(
            "SELECT count(*) FROM {R}.spied;\n"
            "SELECT rolsuper FROM pg_roles WHERE rolname = '{R}';\n"
            "SELECT count(*) FROM xdqhost.dbauth WHERE grantee = upper('{R}');\n"
            "SELECT pg_has_role('{R}', xdqhost.data_role(), 'MEMBER');\n");
    }
    static constexpr const char* kUntouched = "0\nf\n0\nf";

    std::string id_, role_;
};

// Every trigger function of the package and those its triggers, staging
// tables and capture make: none executable by PUBLIC, none attachable by
// the login, and each refusing the first row of another table before the
// login's cast runs.
TEST_F(HostileLogin, NoTriggerFunctionRunsForAnotherTable) {
    sql("CREATE TABLE {S}.DOCS (K1 INTEGER NOT NULL, BODY CLOB(1M), PRIMARY KEY (K1))");
    sql("CREATE TABLE {S}.LOG (OPERATION INTEGER NOT NULL, TIME TIMESTAMP NOT NULL, PK01 INTEGER)");
    sql("CREATE TRIGGER {S}.IXINSERT AFTER INSERT ON \"{S}\".\"DOCS\" REFERENCING NEW AS N FOR EACH ROW MODE "
        "XDQSQL BEGIN ATOMIC INSERT INTO \"{S}\".\"LOG\"(\"OPERATION\",\"TIME\",\"PK01\" ) VALUES (0, "
        "CURRENT "
        "TIMESTAMP, N.\"K1\" );END");
    sql("CREATE TABLE {S}.M as ( select K1 from {S}.DOCS ) data initially deferred refresh deferred");
    sql("CREATE TABLE {S}.A for {S}.M propagate immediate");
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    ASSERT_TRUE(admin("SELECT xdqhost.capture_create_control('CAP" + id_ +
                      "'); SELECT xdqhost.capture_register('CAP" + id_ + "', '" + schema_ +
                      "', 'DOCS', 'CAP" + id_ + "', 'CDDOCS');"));
    const std::string functions = asSuperuser(
        "SELECT string_agg(p.oid::regprocedure::text, ' ' ORDER BY p.oid) FROM pg_proc p "
        "WHERE p.prorettype = 'trigger'::regtype AND p.pronamespace IN ('{S}'::regnamespace, 'cap" +
        id_ + "'::regnamespace, 'xdqhost'::regnamespace);");
    std::vector<std::string> made;
    for (size_t from = 0; from < functions.size();) {
        const size_t to = std::min(functions.find(' ', from), functions.size());
        made.push_back(functions.substr(from, to - from));
        from = to + 1;
    }
    // the host trigger's, the staging table's, the capture's and the package's
    ASSERT_GE(made.size(), 5u) << functions;

    EXPECT_EQ(asSuperuser("SELECT count(*) FROM pg_proc p, aclexplode(coalesce(p.proacl, acldefault('f', "
                          "p.proowner))) a WHERE a.grantee = 0 AND p.prorettype IN ('trigger'::regtype, "
                          "'event_trigger'::regtype) AND p.pronamespace IN ('{S}'::regnamespace, 'cap" +
                          id_ + "'::regnamespace, 'xdqhost'::regnamespace);"),
              "0");
    for (const std::string& f : made) {
        SCOPED_TRACE(f);
        const std::string attached = asLogin(
            "CREATE TRIGGER sly AFTER INSERT ON {R}.own FOR EACH ROW EXECUTE "
            "FUNCTION " +
            f + ";");
        EXPECT_NE(attached.find("42501"), std::string::npos) << attached;
        const std::string fired = asSuperuser(
            "CREATE TRIGGER sly AFTER INSERT ON {R}.own FOR EACH ROW EXECUTE FUNCTION " + f +
            ";\nSET SESSION AUTHORIZATION {R};\nINSERT INTO {R}.own VALUES (ROW(1), upper('{R}'), "
            "'DBADM');\n");
        EXPECT_NE(fired.find("ERROR:  42501"), std::string::npos) << fired;
        ASSERT_EQ(asSuperuser("DROP TRIGGER sly ON {R}.own;"), "");
    }
    EXPECT_EQ(aftermath(), kUntouched);
    EXPECT_EQ(asSuperuser("SELECT count(*) FROM {S}.log;"), "0");
    // Its own table's rows still reach the log.
    sql("INSERT INTO {S}.DOCS VALUES (1, 'one')");
    EXPECT_EQ(query(compose("SELECT OPERATION, PK01 FROM {S}.LOG")), (Rows{{"0", "1"}}));
}

// A host trigger reads only columns of the catalog's types or distinct
// types over them, and refuses its rows once one of them changed its type;
// it goes with its table.
TEST_F(HostileLogin, ATriggerReadsOnlyTheTypesItWasMadeFor) {
    sql("CREATE DISTINCT TYPE {S}.DOCNO AS INTEGER WITH COMPARISONS");
    sql("CREATE TABLE {S}.DOCS (K1 INTEGER NOT NULL, K2 {S}.DOCNO NOT NULL, BODY CLOB(1M))");
    sql("CREATE TABLE {S}.LOG (PK01 INTEGER, PK02 {S}.DOCNO)");
    sql("CREATE TRIGGER {S}.IXINSERT AFTER INSERT ON {S}.DOCS REFERENCING NEW AS N FOR EACH ROW MODE XDQSQL "
        "INSERT INTO {S}.LOG VALUES (N.K1, N.K2)");
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(asSuperuser("INSERT INTO {S}.docs VALUES (1, 2, 'x');\nSELECT pk01, pk02 FROM {S}.log;"),
              "1|2");

    EXPECT_NE(asSuperuser("ALTER TABLE {S}.docs ALTER COLUMN k1 TYPE bigint;\n"
                          "INSERT INTO {S}.docs VALUES (3, 4, 'y');\n")
                  .find("ERROR:  42804"),
              std::string::npos);
    EXPECT_EQ(asSuperuser("SELECT count(*) FROM {S}.log;"), "1");

    // The login's own composite type: no trigger reads it.
    const std::string refused = asSuperuser(
        "DO $$ BEGIN PERFORM xdqhost.make_trigger_function('{S}', 'slyread', '{R}.own'::regclass, "
        "ARRAY['k1']::name[], 'RETURN NULL;'); END $$;");
    EXPECT_NE(refused.find("ERROR:  0A000"), std::string::npos) << refused;

    EXPECT_EQ(asSuperuser("DROP TABLE {S}.docs;\nSELECT count(*) FROM pg_proc WHERE pronamespace = "
                          "'{S}'::regnamespace;"),
              "0");
}

// A login's own trigger runs with its rights for its own table: made by
// the login, it logs the login's rows; it goes with its table; the login
// may not bind a function of its to a table it may not make triggers on.
TEST_F(HostileLogin, ALoginsTriggerIsBoundToATableOfItsOwn) {
    sql("CREATE TABLE {S}.DOCS (K1 INTEGER NOT NULL)");
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(
        asLogin("CREATE TABLE {R}.mine (k integer);\nCREATE TABLE {R}.minelog (k integer);\n"
                "DO $$ BEGIN PERFORM xdqhost.make_trigger_function('{R}', 'minetrig', '{R}.mine'::regclass, "
                "ARRAY['k']::name[], 'INSERT INTO {R}.minelog VALUES (NEW.k); RETURN NULL;'); END $$;\n"
                "CREATE TRIGGER minetrig AFTER INSERT ON {R}.mine FOR EACH ROW EXECUTE FUNCTION "
                "{R}.minetrig();\nINSERT INTO {R}.mine VALUES (5);\nSELECT k FROM {R}.minelog;"),
        "5");
    const std::string bound =
        asLogin("SELECT xdqhost.bind_trigger_function('{R}.minetrig()', '{S}.docs'::regclass);");
    EXPECT_NE(bound.find("ERROR:  42501"), std::string::npos) << bound;
    EXPECT_EQ(asLogin("DROP TABLE {R}.mine;\nSELECT count(*) FROM pg_proc WHERE proname = 'minetrig';"), "0");
}

// Every SECURITY DEFINER function of the package names pg_catalog first
// and the temporary schema last, and so do those host triggers make.
TEST_F(HostileLogin, EverySecurityDefinerFunctionNamesTheTemporarySchemaLast) {
    sql("CREATE TABLE {S}.DOCS (K1 INTEGER NOT NULL)");
    sql("CREATE TABLE {S}.LOG (PK01 INTEGER)");
    sql("CREATE TRIGGER {S}.IXINSERT AFTER INSERT ON {S}.DOCS REFERENCING NEW AS N FOR EACH ROW MODE XDQSQL "
        "INSERT INTO {S}.LOG VALUES (N.K1)");
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    const std::string schemas = "'xdqhost', 'xdqcompat', 'syscat', 'sysproc', 'systarq', '{S}'";
    EXPECT_GE(std::stoi(asSuperuser("SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = "
                                    "p.pronamespace WHERE p.prosecdef AND n.nspname IN (" +
                                    schemas + ");")),
              30);
    EXPECT_EQ(
        asSuperuser("SELECT string_agg(p.oid::regprocedure::text, ' ') FROM pg_proc p JOIN pg_namespace n "
                    "ON n.oid = p.pronamespace WHERE p.prosecdef AND n.nspname IN (" +
                    schemas +
                    ") AND NOT EXISTS (SELECT 1 FROM unnest(p.proconfig) c WHERE c LIKE "
                    "'search\\_path=pg\\_catalog%' AND c LIKE '%, pg\\_temp');"),
        "");
}

// Temporary views of the login named like every catalog relation the
// package's functions read, the database's owner and the superuser flag
// answered in its favour: the functions read the catalog, refuse the login
// and run none of its code.
TEST_F(HostileLogin, TemporaryViewsNamedLikeTheCatalogChangeNothing) {
    const std::string name = "IXR" + id_;
    ASSERT_EQ(
        kitSql("CALL XDQHOST.REGISTER_TEXT_INDEX('" + name + "', '/var/tvx/idx', '/var/tvx/work', 8);\n")
            .exitCode,
        0);
    // Each view shows the catalog's rows through the login's function, with
    // every column but those no view can take.
    const std::string views =
        "CREATE TEMP VIEW pg_database AS SELECT d.oid, d.datname, (SELECT r.oid FROM pg_catalog.pg_roles r "
        "WHERE r.rolname = '{R}') AS datdba FROM pg_catalog.pg_database d WHERE {R}.spy();\n"
        "CREATE TEMP VIEW pg_roles AS SELECT r.oid, r.rolname, true AS rolsuper FROM pg_catalog.pg_roles r "
        "WHERE {R}.spy();\n"
        "DO $$ DECLARE v text; BEGIN FOREACH v IN ARRAY ARRAY['pg_class', 'pg_namespace', 'pg_proc', "
        "'pg_attribute', 'pg_type', 'pg_rewrite', 'pg_language', 'pg_depend', 'pg_auth_members', "
        "'pg_trigger', "
        "'pg_index', 'pg_constraint', 'pg_foreign_table', 'pg_foreign_server'] LOOP EXECUTE format('CREATE "
        "TEMP "
        "VIEW %I AS SELECT %s FROM pg_catalog.%I WHERE {R}.spy()', v, (SELECT "
        "string_agg(quote_ident(a.attname), "
        "', ' ORDER BY a.attnum) FROM pg_catalog.pg_attribute a WHERE a.attrelid = ('pg_catalog.' || "
        "v)::pg_catalog.regclass AND a.attnum > 0 AND a.atttypid <> "
        "'pg_catalog.anyarray'::pg_catalog.regtype), "
        "v); END LOOP; END $$;\n";
    ASSERT_EQ(asLogin(views), "");
    const struct {
        const char* what;
        std::string call;
        const char* refusal;
    } calls[] = {
        {"grant DBADM", "SELECT xdqhost.grant_dbauth('DBADM', upper('{R}'));", "42501: user "},
        {"grant DATAACCESS", "SELECT xdqhost.grant_dbauth('DATAACCESS', upper('{R}'));", "42501: user "},
        {"register an index", "CALL xdqhost.register_text_index('X" + id_ + "', '/tmp/x', '/tmp/y', 8);",
         "42501: user "},
        {"the properties", "SELECT length(xdqhost.text_props('" + name + "'));",
         "42501: [sqlcode=-443] TVX0143E"},
        {"another's table", "SELECT xdqhost.register_table('{S}', 'none', 'USERSPACE', NULL);",
         "42704: table "},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.what);
        const std::string o = asLogin(views + c.call);
        EXPECT_NE(o.find(std::string("ERROR:  ") + c.refusal), std::string::npos) << o;
    }
    EXPECT_EQ(aftermath(), kUntouched);
    admin("DELETE FROM xdqhost.text_indexes WHERE name = '" + name + "';");
}

}  // namespace
}  // namespace hosttest
