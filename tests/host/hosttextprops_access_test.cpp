// Whom the property function xdqhost.text_props answers, on the host tests'
// kit instance: a refusal names the current user as the search functions'
// refusal does (TVX0143E, 42501) and echoes no name, however long; the
// current user counts at every call, after SET ROLE, inside a SECURITY
// DEFINER function and at a call site that served another user before.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "tests/host/hosttextindex_test.h"

namespace hosttest {
namespace {

class TextPropsAccess : public HostDb {
protected:
    void SetUp() override {
        HostDb::SetUp();
        if (HasFatalFailure()) return;
        name_ = "IXA" + std::to_string(::getpid());
        role_ = "tvxpa" + std::to_string(::getpid());
        ASSERT_EQ(
            kitSql("CALL XDQHOST.REGISTER_TEXT_INDEX('" + name_ + "', '/var/tvx/idx', '/var/tvx/work', 8);\n")
                .exitCode,
            0);
        ASSERT_TRUE(admin("DROP ROLE IF EXISTS " + role_ + "; CREATE ROLE " + role_ +
                          "; GRANT USAGE ON SCHEMA " + pg_ + " TO " + role_ + ";"));
    }
    void TearDown() override {
        admin("DELETE FROM xdqhost.text_indexes WHERE name = '" + name_ + "';");
        admin("DROP SCHEMA IF EXISTS " + pg_ + " CASCADE; DROP OWNED BY " + role_ + "; DROP ROLE IF EXISTS " +
              role_ + ";");
        HostDb::TearDown();
    }

    // A script run by this process's role, a superuser, through psql to its
    // first failure: what it printed and the failure with its SQLSTATE
    // (after psql's "psql:FILE:LINE: ").
    std::string asSuperuser(const std::string& script) {
        return hosttest::superuserScript(script, kitRoot() + "/props-access." + std::to_string(::getpid()));
    }
    std::string asRole(const std::string& script) {
        return asSuperuser("SET ROLE " + role_ + ";\n" + script);
    }
    std::string length(const std::string& name) const {
        return "SELECT length(xdqhost.text_props('" + name + "'));\n";
    }
    // The length the registered index's string has, and psql's line of it.
    static std::string answered() {
        const size_t texts = std::string("/var/tvx/work").size() + std::string("/var/tvx/idx").size() +
                             (kitRoot() + "/" + kInstance).size() + std::string(kInstance).size();
        return std::to_string(20 + 4 * 3 + texts) + "\n";
    }
    // The search functions' refusal for the role.
    std::string refusal() const {
        std::string user = role_;
        for (char& c : user) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return "ERROR:  42501: [sqlcode=-443] TVX0143E The user \"" + user +
               "\" does not hold the authority needed for this command.\n";
    }

    std::string name_, role_;
};

// A role that may not search is refused naming it, for the index's name and
// for names of 64 bytes and of 1 MB, which no index has; a superuser learns
// that such a name is not registered, the name cut. No error echoes much.
TEST_F(TextPropsAccess, ARefusalNamesTheUserAndEchoesLittle) {
    const std::string longest(64, 'N'), huge(1 << 20, 'H');
    for (const std::string* name : std::vector<const std::string*>{&name_, &longest, &huge}) {
        SCOPED_TRACE(name->size());
        const std::string refused = asRole(length(*name));
        EXPECT_NE(refused.find(refusal()), std::string::npos) << refused.substr(0, 300);
        EXPECT_LT(refused.size(), 1024u);
    }
    EXPECT_EQ(asSuperuser(length(name_)), answered());
    for (const std::string* name : {&longest, &huge}) {
        const std::string unknown = asSuperuser(length(*name));
        EXPECT_NE(unknown.find("ERROR:  42704: text index "), std::string::npos) << unknown.substr(0, 300);
        EXPECT_NE(unknown.find(" is not registered"), std::string::npos) << unknown.substr(0, 300);
        EXPECT_LT(unknown.size(), 1024u);
    }
}

// The user whose rights count at the call is asked for at every call: after
// SET ROLE and back, inside a SECURITY DEFINER function of the role called
// by a superuser, and at a call site that answered the superuser for the
// statement's row before.
TEST_F(TextPropsAccess, TheCurrentUserCountsAtEveryCall) {
    const std::string refused = refusal();
    std::string o = asSuperuser(length(name_) + "SET ROLE " + role_ + ";\n" + length(name_));
    EXPECT_EQ(o.substr(0, answered().size()), answered()) << o;
    EXPECT_NE(o.find(refused), std::string::npos) << o;
    EXPECT_EQ(asSuperuser("SET ROLE " + role_ + ";\nRESET ROLE;\n" + length(name_)), answered());

    ASSERT_TRUE(admin("CREATE FUNCTION " + pg_ +
                      ".props() RETURNS bytea LANGUAGE sql SECURITY DEFINER AS $$ " +
                      "SELECT xdqhost.text_props('" + name_ + "') $$; ALTER FUNCTION " + pg_ +
                      ".props() OWNER TO " + role_ + ";"));
    o = asSuperuser("SELECT length(" + pg_ + ".props());\n");
    EXPECT_NE(o.find(refused), std::string::npos) << o;

    // One call site, two rows: the role changes after the first, whose
    // answer the call site kept; the second row fails the statement.
    o = asSuperuser("SELECT length(xdqhost.text_props('" + name_ + "')), set_config('role', '" + role_ +
                    "', true) IS NOT NULL FROM generate_series(1, 2);\n");
    EXPECT_NE(o.find(refused), std::string::npos) << o;
}

}  // namespace
}  // namespace hosttest
