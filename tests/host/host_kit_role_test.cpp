// The kit's login roles for tests that connect or act as another user: a
// role with a password admitted by it alone, one that serves SET SESSION
// AUTHORIZATION only, idempotence, and that the password stays out of the
// kit's files and every other user peer-only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/host/hostdb_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace hosttest;

const char* const kPassword = "k1t-R0le'pw";

std::string kit(const std::string& args) {
    return std::string("bash ") + TVX_TEST_KIT + " role " + kitRoot() + " --instance " + kInstance + " " +
           args + " >/dev/null 2>&1";
}

std::string hba() { return readFile(kitRoot() + "/" + kInstance + "/pg/data/pg_hba.conf"); }

// Whether the host id connects with the password through the interface.
bool connects(const std::string& user, const std::string& password, std::string* sessionUser = nullptr) {
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    const bool ok = SQLConnect(dbc, sqlText(kAlias), SQL_NTS, sqlText(user), SQL_NTS, sqlText(password),
                               SQL_NTS) == SQL_SUCCESS;
    if (ok && sessionUser != nullptr) {
        SQLCHAR name[128] = {0};
        SQLSMALLINT length = 0;
        SQLGetInfo(dbc, SQL_USER_NAME, name, sizeof name, &length);
        *sessionUser = reinterpret_cast<char*>(name);
    }
    if (ok) SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return ok;
}

// Whether any file below the folder holds the text.
bool anyFileHolds(const std::string& folder, const std::string& text) {
    std::error_code ignored;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ignored)) {
        if (!e.is_regular_file(ignored)) continue;
        if (readFile(e.path().string()).find(text) != std::string::npos) return true;
    }
    return false;
}

// The file without the lines that admit a role by its password.
std::string withoutRoleLines(const std::string& text) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        if (line.find("scram-sha-256") == std::string::npos) out += line;
        start = end;
    }
    return out;
}

class KitRole : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(useTestInstance());
        ASSERT_TRUE(secrets_.made());
        file_ = secrets_.file("password");
        std::ofstream(file_) << kPassword << "\nsecond line\n";
    }
    tvxtest::ScratchDir secrets_{"tvxkit-role"};
    std::string file_;
};

TEST_F(KitRole, APasswordRoleIsAdmittedByItsPasswordAlone) {
    const std::string before = hba();
    ASSERT_EQ(run(kit("TVXKITPW --password-file " + file_)), 0);
    std::string user;
    EXPECT_TRUE(connects("TVXKITPW", kPassword, &user));
    EXPECT_EQ(user, "TVXKITPW");
    EXPECT_FALSE(connects("TVXKITPW", "wrong"));
    EXPECT_FALSE(connects("TVXKITPW", "second line"));
    // again: the same single line, before the peer line
    ASSERT_EQ(run(kit("TVXKITPW --password-file " + file_)), 0);
    const std::string line = "local all \"tvxkitpw\" scram-sha-256\n";
    const std::string now = hba();
    const size_t at = now.find(line);
    ASSERT_NE(at, std::string::npos) << now;
    EXPECT_EQ(now.find(line, at + 1), std::string::npos);
    EXPECT_LT(at, now.find("local all all peer"));
    // the other lines as they were (other tests' role lines aside)
    EXPECT_EQ(withoutRoleLines(now), withoutRoleLines(before));
    // no right but CONNECT
    std::string errors;
    const auto rows = psqlRows(
        "SELECT rolsuper, rolcreatedb, rolcreaterole, rolcanlogin FROM pg_roles WHERE rolname = 'tvxkitpw'",
        &errors);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"f", "f", "f", "t"}}));
    // the password is in no file of the instance (the log included)
    EXPECT_FALSE(anyFileHolds(kitRoot() + "/" + kInstance, kPassword));
}

TEST_F(KitRole, WithoutAPasswordTheRoleServesSessionAuthorizationOnly) {
    ASSERT_EQ(run(kit("TVXKITSA --password-file " + file_)), 0);
    ASSERT_EQ(run(kit("TVXKITSA")), 0);
    EXPECT_EQ(hba().find("tvxkitsa"), std::string::npos);
    EXPECT_FALSE(connects("TVXKITSA", kPassword));
    EXPECT_FALSE(connects("TVXKITSA", ""));
    EXPECT_TRUE(admin("SET SESSION AUTHORIZATION tvxkitsa; RESET SESSION AUTHORIZATION;"));
}

TEST_F(KitRole, IdsThatAreNoIdsAreRefused) {
    const std::string before = hba();
    // as the shell hands them over: a;b, A B, 1ABC, A-B, an empty id
    for (const char* id : {"'a;b'", "'A B'", "1ABC", "A-B", "''"}) EXPECT_NE(run(kit(id)), 0) << id;
    EXPECT_NE(run(kit("TVXKITNF --password-file " + secrets_.file("none"))), 0);
    EXPECT_EQ(withoutRoleLines(hba()), withoutRoleLines(before));
    EXPECT_EQ(hba().find("tvxkitnf"), std::string::npos);
}

}  // namespace
