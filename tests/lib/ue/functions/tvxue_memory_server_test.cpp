// The search memory limit is PostgreSQL's setting of the server module,
// xdqhost.search_work_mem, on the host tests' kit instance: SHOW gives it
// (256MB by default), a superuser alone sets it, PostgreSQL refuses a value
// outside its range or unit, and a change made by ALTER SYSTEM and a
// reload is seen by the next search of a session that runs already.
#include <string>

#include "tests/lib/ue/functions/tvxue_sqlfunc_server_fixture.h"

namespace {

using namespace sqlfunctest;

constexpr const char* kRightless = "tvxmemrole";

class SearchMemorySetting : public SearchFromSql {
protected:
    void TearDown() override {
        admin("ALTER SYSTEM RESET xdqhost.search_work_mem; SELECT pg_reload_conf(); DROP ROLE IF EXISTS " +
              std::string(kRightless) + ";");
        SearchFromSql::TearDown();
    }

    // A script run by a superuser through psql, to its first failure: what
    // it printed and that failure with its SQLSTATE.
    std::string asSuperuser(const std::string& script) {
        return hosttest::superuserScript(script, world->dir + "/memory");
    }

    // The session's search of "apple" (three rows) until its outcome is as
    // wanted: a reload reaches a running session by a signal, at the start
    // of one of its next statements.
    Outcome searchUntil(bool refused) {
        const std::string text =
            "SELECT COUNT(*) FROM TABLE(XDQEXT.TEXTSEARCH(" + search("\"apple\"") + ", NULL, NULL)) AS T";
        Outcome o;
        for (int i = 0; i < 1000; ++i) {
            o = execute(text);
            if ((o.rc == SQL_ERROR) == refused) break;
        }
        return o;
    }
};

TEST_F(SearchMemorySetting, IsShownAndSetByASuperuserAloneWithinItsRangeAndUnit) {
    EXPECT_EQ(asSuperuser("SHOW xdqhost.search_work_mem;"), "256MB\n");
    EXPECT_EQ(asSuperuser("SET xdqhost.search_work_mem = '1GB';\nSHOW xdqhost.search_work_mem;\n"
                          "SET xdqhost.search_work_mem = 0;\nSHOW xdqhost.search_work_mem;\n"),
              "1GB\n0\n");
    ASSERT_TRUE(admin("CREATE ROLE " + std::string(kRightless) + ";"));
    const std::string refused =
        asSuperuser("SET ROLE " + std::string(kRightless) + ";\nSET xdqhost.search_work_mem = '1GB';\n");
    EXPECT_NE(refused.find("42501"), std::string::npos) << refused;
    EXPECT_NE(refused.find("permission denied to set parameter \"xdqhost.search_work_mem\""),
              std::string::npos)
        << refused;
    const struct {
        const char* value;
        const char* said;
    } bad[] = {{"'-1'", "outside the valid range"},
               {"'3TB'", "exceeds integer range"},
               {"'12 parsecs'", "Valid units for this parameter"},
               {"'much'", "invalid value"}};
    for (const auto& b : bad) {
        const std::string got = asSuperuser(std::string("SET xdqhost.search_work_mem = ") + b.value + ";\n");
        EXPECT_NE(got.find("22023"), std::string::npos) << b.value << ": " << got;
        EXPECT_NE(got.find(b.said), std::string::npos) << b.value << ": " << got;
    }
}

TEST_F(SearchMemorySetting, AReloadedLimitIsSeenByTheNextSearchOfARunningSession) {
    Outcome o = searchUntil(false);
    ASSERT_EQ(o.rc, SQL_SUCCESS);
    ASSERT_EQ(o.rows, (Rows{{"3"}}));

    ASSERT_TRUE(admin("ALTER SYSTEM SET xdqhost.search_work_mem = '16kB'; SELECT pg_reload_conf();"));
    o = searchUntil(true);
    ASSERT_EQ(o.rc, SQL_ERROR);
    ASSERT_FALSE(o.diags.empty());
    EXPECT_EQ(o.diags[0].state, "54000") << o.diags[0].message;
    EXPECT_NE(o.diags[0].message.find("TVX0360E"), std::string::npos) << o.diags[0].message;
    EXPECT_NE(o.diags[0].message.find("limit of 16kB (xdqhost.search_work_mem)"), std::string::npos)
        << o.diags[0].message;
    EXPECT_EQ(locksHeld(), "locks 0\n");

    ASSERT_TRUE(admin("ALTER SYSTEM RESET xdqhost.search_work_mem; SELECT pg_reload_conf();"));
    o = searchUntil(false);
    EXPECT_EQ(o.rc, SQL_SUCCESS);
    EXPECT_EQ(o.rows, (Rows{{"3"}}));
}

}  // namespace
