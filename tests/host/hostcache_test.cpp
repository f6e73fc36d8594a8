// The server module's process caches drop what they keep when the catalog
// row it rests on changes, and the same server process's next statement
// reads it again: a routine's description (its pg_proc row: a rename shows
// in the function name the routine is given) and a table function's cost
// function (bound again, which changes its pg_proc row).
#include <string>

#include "tests/host/hostdb_fixture.h"

namespace {

using namespace hosttest;
using Rows = std::vector<std::vector<std::string>>;

class Caches : public HostDb {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(useTestInstance());
        ASSERT_EQ(run("bash " + std::string(TVX_TEST_KIT) + " install " + kitRoot() + " --instance " +
                      kInstance + " " + TVX_TEST_DEMOLIB),
                  0);
    }
    Rows rows(const std::string& text) { return query(compose(text, schema_)); }
    void commit() { EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS); }
};

TEST_F(Caches, ARoutinesDescriptionFollowsItsCatalogRow) {
    sql("CREATE FUNCTION {S}.DBDESC (INTEGER, VARCHAR(10)) RETURNS VARCHAR(300) SPECIFIC {S}.DBDESC1 "
        "EXTERNAL NAME 'xdqdemo!demo_info' LANGUAGE C PARAMETER STYLE SQL NOT DETERMINISTIC FENCED CALLED ON "
        "NULL INPUT NO SQL NO EXTERNAL ACTION DBINFO");
    commit();
    const auto functionName = [](const Rows& r) {
        const std::string text = r.size() == 1 && r[0].size() == 1 ? r[0][0] : "";
        const size_t at = text.find(" fn=");
        return at == std::string::npos ? "no function name: " + text
                                       : text.substr(at + 4, text.find(' ', at + 4) - at - 4);
    };
    EXPECT_EQ(functionName(rows("VALUES {S}.DBDESC(1, 'x')")), schema_ + ".DBDESC");
    commit();
    // Another process renames it: the same function, its row changed.
    ASSERT_TRUE(admin("ALTER FUNCTION " + pg_ + ".dbdesc(integer, varchar) RENAME TO dbnamed;"));
    EXPECT_EQ(functionName(rows("VALUES {S}.DBNAMED(1, 'x')")), schema_ + ".DBNAMED");
}

// The function is only planned: its estimate is the cost function's, from
// the argument its binding names, in one session.
TEST_F(Caches, ATableFunctionsCostFunctionFollowsItsBinding) {
    sql("CREATE FUNCTION {S}.COSTED (VARCHAR(10), VARCHAR(10), VARCHAR(10)) RETURNS TABLE (I INTEGER) "
        "SPECIFIC {S}.COSTED1 EXTERNAL NAME 'xdqdemo!demo_one' LANGUAGE C PARAMETER STYLE SQL NOT "
        "DETERMINISTIC FENCED NO SQL NO EXTERNAL ACTION SCRATCHPAD FINAL CALL DISALLOW PARALLEL CARDINALITY "
        "3");
    commit();
    const auto bind = [&](int argument) {
        return "CALL xdqhost.set_cost_function('" + schema_ + "', 'COSTED1', 'xdqdemo!demo_cost', 1, 1, " +
               std::to_string(argument) + ");\n";
    };
    const std::string plan = "EXPLAIN SELECT * FROM " + pg_ + ".costed('a', '7', '40');\n";
    std::string errors;
    const Rows lines = psqlRows(plan + bind(2) + plan + bind(3) + plan, &errors);
    std::vector<std::string> estimates;
    for (const auto& line : lines) {
        const size_t at = line.empty() ? std::string::npos : line[0].find("Function Scan on costed");
        const size_t n = at == std::string::npos ? at : line[0].find("rows=", at);
        if (n != std::string::npos) estimates.push_back(line[0].substr(n, line[0].find(' ', n) - n));
    }
    EXPECT_EQ(estimates, (std::vector<std::string>{"rows=3", "rows=7", "rows=40"})) << errors;
}

}  // namespace
