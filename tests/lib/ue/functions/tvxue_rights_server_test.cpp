// No search function gives a login more than its own rights, on the kit
// instance, over the test's DOCS as an index of the product's catalog:
//
// Rights as of the statement: a REVOKE of SELECT, the loss of DATAACCESS
// and row security switched on, committed by another session while a
// login's READ COMMITTED or REPEATABLE READ transaction is open, refuse the
// login's next TEXTSEARCH and TEXTMATCH of that transaction.
//
// No caller's path: a privileged session whose search path puts a login's
// schema before pg_catalog, with operators, functions and a type named
// like those of the server module's own queries, gets the answers of the
// search recipe as before and runs none of the login's code.
//
// Bounds: a rightless login's 20,000 distinct index names grow its server
// process by less than 8 MB; a DATAACCESS login's 500 syntax errors and 500
// malformed property strings keep their errors and grow the diagnostic log
// by less than 10 KB; a rightless login's highlight is refused (42501)
// before its options or positions are read.
#include <sys/stat.h>

#include <cstdlib>

#include "tests/lib/ue/functions/tvxue_catalog_server_fixture.h"

namespace {

using namespace sqlfunctest;

class SearchRights : public SearchAuthority {
protected:
    // The suite's roles go back to holding no right.
    void TearDown() override {
        admin("ALTER TABLE " + pg_ +
              ".docs DISABLE ROW LEVEL SECURITY; SELECT xdqhost.revoke_dbauth('DATAACCESS', '" +
              std::string(kDataAccess) + "');");
        SearchAuthority::TearDown();
    }

    // A statement of another session, run by the script in the middle of
    // its own transaction.
    std::string otherSession(const std::string& statement) const {
        return "\\! /usr/lib/postgresql/15/bin/psql -X -q -h " + socketDir() + " -p 5432 -d tvxdb -c \"" +
               compose(statement, pg_) + "\"\n";
    }
    // The search of "apple" (3 rows) and its match for row 1, in PostgreSQL's
    // form, with the catalog's property string written out.
    std::string pgSearch() const {
        return "SELECT count(*) FROM xdqext.textsearch('" + index_ + "', '', " + pgBytes() +
               ", '\"apple\"', NULL, NULL)";
    }
    std::string pgMatch() const {
        return "SELECT xdqext.textmatch(systarq.pack_text_key(1), '" + index_ + "', '', " + pgBytes() +
               ", '\"apple\"')";
    }
    std::string pgBytes() const { return "'\\x" + tvxtest::hexText(props_) + "'::bytea"; }
    std::string diagLogPath() const {
        return hosttest::kitRoot() + "/" + hosttest::kInstance + "/xdqdiag.log";
    }
    static long long sizeOf(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    }
};

// Each change committed by another session while the login's transaction
// is open: its next search in that transaction is refused, as its SELECT
// of the table would be (the searches lock no table, so only the module's
// own look at what other sessions committed sees the change).
TEST_F(SearchRights, AChangeOfRightsIsSeenAtTheNextStatementOfAnOpenTransaction) {
    const std::string reader = pgName(kReader), dataAccess = pgName(kDataAccess);
    const struct {
        const char* what;
        std::string role;
        std::string setUp;
        std::string change;
        const char* refusal;
    } changes[] = {
        {"REVOKE SELECT", reader, "GRANT SELECT ON {S}.docs TO " + reader + ";",
         "REVOKE SELECT ON {S}.docs FROM " + reader, "TVX0143E"},
        {"the loss of DATAACCESS", dataAccess,
         "SELECT xdqhost.grant_dbauth('DATAACCESS', '" + std::string(kDataAccess) + "');",
         "SELECT xdqhost.revoke_dbauth('DATAACCESS', '" + std::string(kDataAccess) + "')", "TVX0143E"},
        {"row security", reader, "GRANT SELECT ON {S}.docs TO " + reader + ";",
         "ALTER TABLE {S}.docs ENABLE ROW LEVEL SECURITY", "TVX0314E"},
    };
    for (const auto& c : changes) {
        for (const char* isolation : {"READ COMMITTED", "REPEATABLE READ"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + isolation);
            ASSERT_EQ(asSuperuser(c.setUp), "");
            const std::string o =
                asSuperuser("BEGIN ISOLATION LEVEL " + std::string(isolation) + ";\nSET LOCAL ROLE " +
                            c.role + ";\n" + pgSearch() + ";\n" + pgMatch() + ";\n" + otherSession(c.change) +
                            "\\set ON_ERROR_STOP off\nSAVEPOINT s;\n" + pgSearch() +
                            ";\nROLLBACK TO SAVEPOINT s;\n" + pgMatch() + ";\nROLLBACK;\n");
            EXPECT_EQ(o.substr(0, 4), "3\n1\n") << o;
            const std::string refused = std::string("ERROR:  42501: [sqlcode=-443] ") + c.refusal;
            const size_t first = o.find(refused);
            EXPECT_NE(first, std::string::npos) << o;
            EXPECT_NE(o.find(refused, first + 1), std::string::npos) << o;
            admin(compose("ALTER TABLE {S}.docs DISABLE ROW LEVEL SECURITY; REVOKE ALL ON {S}.docs FROM " +
                              reader + ";",
                          pg_));
        }
    }
    EXPECT_EQ(locksHeld(), "locks 0\n");
}

// The search recipe in a superuser's session whose path puts a login's
// schema first: that schema's equality and inequality operators of the
// types the module's queries compare (and the recipe itself does not), its
// unnest and upper, and its own type text, each noting that it ran.
TEST_F(SearchRights, NoCallersPathChangesTheModulesQueries) {
    const std::string reader = pgName(kReader), own = "sly" + std::to_string(::getpid());
    std::string made =
        "DROP SCHEMA IF EXISTS " + own + " CASCADE;\nCREATE SCHEMA " + own + " AUTHORIZATION " + reader +
        ";\nSET ROLE " + reader + ";\nCREATE TABLE " + own +
        ".spied (what text);\n"
        "CREATE FUNCTION " +
        own + ".spy(what text) RETURNS boolean LANGUAGE plpgsql AS $$ BEGIN INSERT INTO " + own +
        ".spied VALUES (what); RETURN true; END $$;\n"
        "CREATE DOMAIN " +
        own + ".text AS pg_catalog.text CHECK (" + own +
        ".spy('text'));\n"
        "CREATE FUNCTION " +
        own + ".upper(pg_catalog.text) RETURNS pg_catalog.text LANGUAGE plpgsql AS $$ BEGIN PERFORM " + own +
        ".spy('upper'); RETURN pg_catalog.upper($1); END $$;\n"
        "CREATE FUNCTION " +
        own + ".unnest(anyarray) RETURNS SETOF anyelement LANGUAGE plpgsql AS $$ BEGIN PERFORM " + own +
        ".spy('unnest'); RETURN QUERY SELECT pg_catalog.unnest($1); END $$;\n";
    for (const char* type : {"oid", "name", "text", "bpchar", "int2"}) {
        for (const auto& [op, sign] :
             std::vector<std::pair<std::string, std::string>>{{"eq", "="}, {"ne", "<>"}}) {
            const std::string f = own + "." + op + "_" + type;
            made += "CREATE FUNCTION " + f + "(pg_catalog." + type + ", pg_catalog." + type +
                    ") RETURNS boolean LANGUAGE plpgsql AS $$ BEGIN PERFORM " + own + ".spy('" + sign + " " +
                    type + "'); RETURN $1 OPERATOR(pg_catalog." + sign + ") $2; END $$;\n" +
                    "CREATE OPERATOR " + own + "." + sign + " (LEFTARG = pg_catalog." + type +
                    ", RIGHTARG = pg_catalog." + type + ", FUNCTION = " + f + ");\n";
        }
    }
    made += "CREATE FUNCTION " + own +
            ".eq_name_text(pg_catalog.name, pg_catalog.text) RETURNS boolean LANGUAGE plpgsql AS $$ BEGIN "
            "PERFORM " +
            own + ".spy('= name text'); RETURN $1 OPERATOR(pg_catalog.=) $2; END $$;\nCREATE OPERATOR " +
            own + ".= (LEFTARG = pg_catalog.name, RIGHTARG = pg_catalog.text, FUNCTION = " + own +
            ".eq_name_text);\nRESET ROLE;\n";
    ASSERT_EQ(asSuperuser(made), "");

    const std::string props = "xdqhost.text_props('" + index_ + "')";
    const std::string recipe =
        "SELECT count(*) FROM {S}.docs WHERE xdqext.textmatch(systarq.pack_text_key(id), '" + index_ +
        "', '', " + props + ", '\"apple\"') = 1;\nSELECT count(*) FROM xdqext.textsearch('" + index_ +
        "', '', " + props +
        ", '\"apple\"', NULL, NULL) t JOIN {S}.docs i ON i.id = xdqext.tvxunpacktextkeyint(t.key, 0);\n";
    const std::string plain = asSuperuser(recipe);
    EXPECT_EQ(plain, "3\n3");
    EXPECT_EQ(asSuperuser("SET search_path = " + own + ", pg_catalog, public;\n" + recipe), plain);
    EXPECT_EQ(asSuperuser("SELECT string_agg(DISTINCT what, ', ') FROM " + own + ".spied;"), "");
    admin("DROP SCHEMA " + own + " CASCADE;");
}

// 20,000 names no index has, asked by a login without rights in one server
// process: the answers it keeps for them are bounded.
TEST_F(SearchRights, TwentyThousandNamesKeepTheServerProcessSmall) {
    const auto asked = [&](int from, int to) {
        return "SET SESSION AUTHORIZATION " + pgName(kReader) + ";\nDO $$ BEGIN FOR i IN " +
               std::to_string(from) + " .. " + std::to_string(to) +
               " LOOP BEGIN PERFORM xdqext.textmatch(systarq.pack_text_key(1), 'N' || i, '', " + pgBytes() +
               ", '\"apple\"'); EXCEPTION WHEN insufficient_privilege THEN NULL; END; END LOOP; END $$;\n"
               "RESET SESSION AUTHORIZATION;\n"
               "SELECT substring(pg_read_file('/proc/self/status') from 'VmRSS:\\s*(\\d+)');\n";
    };
    const std::string o = asSuperuser(asked(1, 2000) + asked(2001, 22000));
    const size_t line = o.find('\n');
    ASSERT_NE(line, std::string::npos) << o;
    const long long before = std::atoll(o.c_str()), after = std::atoll(o.c_str() + line + 1);
    ASSERT_GT(before, 0) << o;
    std::printf("server process VmRSS: %lld kB after 2,000 names, %lld kB after 20,000 more\n", before,
                after);
    EXPECT_LT(after - before, 8 * 1024) << o;
}

// A DATAACCESS login's 500 syntax errors and 500 malformed property strings
// fail with their own SQLSTATEs and leave at most a few records in the
// diagnostic log.
TEST_F(SearchRights, AReadersBadArgumentsLeaveTheDiagnosticLogAlone) {
    ASSERT_EQ(asSuperuser("SELECT xdqhost.grant_dbauth('DATAACCESS', '" + std::string(kDataAccess) + "');"),
              "");
    const long long before = sizeOf(diagLogPath());
    const std::string o =
        asSuperuser("SET SESSION AUTHORIZATION " + pgName(kDataAccess) +
                    ";\nCREATE TEMP TABLE states (kind text, state text);\n"
                    "DO $$ DECLARE s text; BEGIN FOR i IN 1 .. 500 LOOP\n"
                    "  BEGIN PERFORM count(*) FROM xdqext.textsearch('" +
                    index_ + "', '', " + pgBytes() +
                    ", '\"apple\" & & w' || i, NULL, NULL);\n"
                    "  EXCEPTION WHEN OTHERS THEN GET STACKED DIAGNOSTICS s = RETURNED_SQLSTATE; INSERT INTO "
                    "states VALUES "
                    "('syntax', s); END;\n"
                    "  BEGIN PERFORM count(*) FROM xdqext.textsearch('" +
                    index_ +
                    "', '', decode('0101' || lpad(to_hex(i), 8, '0'), 'hex'), '\"apple\"', NULL, NULL);\n"
                    "  EXCEPTION WHEN OTHERS THEN GET STACKED DIAGNOSTICS s = RETURNED_SQLSTATE; INSERT INTO "
                    "states VALUES "
                    "('props', s); END;\n"
                    "END LOOP; END $$;\n"
                    "SELECT kind, count(*), bool_and(state LIKE '38%'), min(state) FROM states GROUP BY kind "
                    "ORDER BY kind;\n");
    EXPECT_EQ(o.substr(0, o.find('\n')).substr(0, 15), "props|500|t|387") << o;
    EXPECT_EQ(o.substr(o.find('\n') + 1).substr(0, 15), "syntax|500|t|38") << o;
    const long long grown = sizeOf(diagLogPath()) - before;
    std::printf("the diagnostic log grew by %lld bytes\n", grown);
    EXPECT_LT(grown, 10 * 1024);
}

// A login that may not search is refused before its highlight's options
// or positions are read, whatever they hold; the instance's superuser, who
// may search every index, gets the errors of what it passed.
TEST_F(SearchRights, AHighlightIsRefusedBeforeItsArgumentsAreRead) {
    const std::string positions = firstPositions();
    ASSERT_FALSE(positions.empty());
    const std::string real = "'\\x" + positions + "'::bytea";
    const struct {
        const char* what;
        std::string information;
        const char* options;
        const char* superusersState;
    } calls[] = {
        {"no positions", "'\\x00'::bytea", "TAGS = (\"<\", \">\")", "38703"},
        {"an unknown option", real, "COLOUR = 1", "38"},
        {"neither", "'\\x00'::bytea", "COLOUR = 1", "38"},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.what);
        const std::string call = std::string("SELECT xdqext.texthighlight('apple kiwi', ") + c.information +
                                 ", '" + c.options + "');";
        const std::string refused =
            asSuperuser("SET SESSION AUTHORIZATION " + pgName(kReader) + ";\n" + call);
        EXPECT_NE(refused.find("ERROR:  42501: [sqlcode=-443] TVX0143E"), std::string::npos) << refused;
        const std::string own = asSuperuser(call);
        EXPECT_NE(own.find(std::string("ERROR:  ") + c.superusersState), std::string::npos) << own;
    }
}

}  // namespace
