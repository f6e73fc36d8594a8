// The kit's test instance for tests that talk to the host database through
// the call-level interface. CTest creates the instance before the tests (and
// removes it after them); a test binary run on its own creates it on first
// use. Every test works in a schema of its own, dropped at its end.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/hostcli_api.h"
#include "tests/host/host_test_util.h"

namespace hosttest {

using namespace host::cli;

inline constexpr const char* kInstance = TVX_TEST_INSTANCE;
inline constexpr const char* kAlias = "TVXDB";
// A second database of the instance, for sources that the first reaches
// through nicknames.
inline constexpr const char* kRemoteAlias = "TVXREM";

inline std::string kitRoot() { return TVX_TEST_ROOT; }
inline std::string socketDir() { return kitRoot() + "/" + kInstance + "/pg/run"; }

inline int run(const std::string& command) { return std::system(command.c_str()); }

// Creates the instance unless it runs already (under a lock: test processes
// start in parallel) and points this process at it.
inline bool useTestInstance() {
    static const bool ready = [] {
        const std::string kit = std::string("bash ") + TVX_TEST_KIT;
        // The kit script itself is the lock: nothing is left behind.
        const int fd = ::open(TVX_TEST_KIT, O_RDONLY);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return false;
        const std::string args = " " + kitRoot() + " --instance " + kInstance;
        bool ok = run(kit + " status" + args + " >/dev/null 2>&1") == 0 ||
                  run(kit + " create" + args + " --database " + kAlias + " --database " + kRemoteAlias +
                      " --install " + TVX_TEST_INSTALL + " >/dev/null") == 0;
        ::flock(fd, LOCK_UN);
        ::close(fd);
        const std::string inst = kitRoot() + "/" + kInstance;
        putEnv("XDQ_ROOT", kitRoot());
        putEnv("XDQINSTANCE", std::string(kInstance));
        return ok && ::setenv("ODBCINI", (inst + "/odbc.ini").c_str(), 1) == 0 &&
               ::setenv("ODBCSYSINI", inst.c_str(), 1) == 0;
    }();
    return ready;
}

// The instance folder `dir` (made when missing) as the kit instance's, every
// entry linked, but for the configuration of the database `alias`: the
// kit's with `settings` (lines "NAME = value") after it. Entries `dir`
// holds already stay, but for its "db", which is replaced.
inline bool instanceWithDatabaseSettings(const std::string& dir, const std::string& alias,
                                         const std::string& settings) {
    namespace fs = std::filesystem;
    std::error_code failed;
    const std::string kit = kitRoot() + "/" + kInstance;
    fs::create_directories(dir, failed);
    for (const auto& entry : fs::directory_iterator(kit)) {
        const std::string target = dir + "/" + entry.path().filename().string();
        if (entry.path().filename() != "db" && !fs::exists(fs::symlink_status(target)))
            fs::create_symlink(entry.path(), target, failed);
    }
    fs::remove(dir + "/db", failed);
    if (!fs::create_directories(dir + "/db/" + alias, failed)) return false;
    for (const auto& entry : fs::directory_iterator(kit + "/db")) {
        if (entry.path().filename() != alias)
            fs::create_symlink(entry.path(), dir + "/db/" + entry.path().filename().string(), failed);
    }
    for (const auto& entry : fs::directory_iterator(kit + "/db/" + alias))
        if (entry.path().filename() != "db.cfg")
            fs::create_symlink(entry.path(), dir + "/db/" + alias + "/" + entry.path().filename().string(),
                               failed);
    std::ifstream kitSettings(kit + "/db/" + alias + "/db.cfg");
    std::ofstream own(dir + "/db/" + alias + "/db.cfg");
    own << kitSettings.rdbuf() << "\n" << settings;
    return !failed && own.good();
}

// Runs SQL as a superuser of the cluster, outside the interface under test
// (DDL of the fixtures that the host's dialect has no statement for).
inline bool admin(const std::string& sqlText, const std::string& database = "tvxdb") {
    const std::string file = kitRoot() + "/admin." + std::to_string(::getpid()) + ".sql";
    FILE* f = std::fopen(file.c_str(), "w");
    if (f == nullptr) return false;
    std::fputs(sqlText.c_str(), f);
    std::fclose(f);
    const int rc = run("/usr/lib/postgresql/15/bin/psql -X -q -v ON_ERROR_STOP=1 -h " + socketDir() +
                       " -p 5432 -d " + database + " -f " + file + " >/dev/null");
    std::remove(file.c_str());
    return rc == 0;
}

// A script run by this process's role, a superuser of the cluster, through
// psql to its first failure: what it printed, and the failure with its
// SQLSTATE (after psql's "psql:FILE:LINE: "). `base` names its two files,
// which go afterwards.
inline std::string superuserScript(const std::string& script, const std::string& base) {
    std::ofstream(base + ".sql") << script;
    run("/usr/lib/postgresql/15/bin/psql -X -q -tA -v ON_ERROR_STOP=1 -v VERBOSITY=verbose -h " +
        socketDir() + " -p 5432 -d tvxdb -f " + base + ".sql >" + base + ".out 2>&1");
    std::string got;
    {
        std::ifstream in(base + ".out", std::ios::binary);
        got.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (const char* ext : {".sql", ".out"}) std::remove((base + ext).c_str());
    return got;
}

// Runs one PostgreSQL statement through psql as the calling user; the rows
// as text ("-" for NULL), and its standard error into `errors`.
inline std::vector<std::vector<std::string>> psqlRows(const std::string& text, std::string* errors) {
    const std::string base = kitRoot() + "/psql." + std::to_string(::getpid());
    std::ofstream(base + ".sql") << text << ";\n";
    const int rc =
        run("/usr/lib/postgresql/15/bin/psql -X -q -tA -F '\t' -P null=- -v ON_ERROR_STOP=1 -h " +
            socketDir() + " -p 5432 -d tvxdb -f " + base + ".sql >" + base + ".out 2>" + base + ".err");
    *errors = (rc == 0 ? "" : "exit " + std::to_string(rc) + ": ") + readFile(base + ".err");
    std::istringstream out(readFile(base + ".out"));
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(out, line);) {
        std::vector<std::string> row;
        std::istringstream fields(line);
        for (std::string f; std::getline(fields, f, '\t');) row.push_back(f);
        rows.push_back(row);
    }
    for (const char* ext : {".sql", ".out", ".err"}) std::remove((base + ext).c_str());
    return rows;
}

struct Diag {
    std::string state;
    int32_t code = 0;
    std::string message;
};

inline Diag diag(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT rec = 1) {
    Diag d;
    SQLCHAR state[6] = {0};
    SQLCHAR msg[1024] = {0};
    SQLSMALLINT len = 0;
    if (SQLGetDiagRec(type, h, rec, state, &d.code, msg, sizeof msg, &len) == SQL_SUCCESS) {
        d.state = reinterpret_cast<char*>(state);
        d.message = reinterpret_cast<char*>(msg);
    }
    return d;
}

inline SQLCHAR* sqlText(const std::string& s) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
}

// The statement text with {S} replaced by the schema.
inline std::string compose(std::string text, const std::string& schema) {
    for (size_t at; (at = text.find("{S}")) != std::string::npos;) text.replace(at, 3, schema);
    return text;
}

// The four LOB parameters of a CALL p(?,?,?,?), bound in this order: a BLOB
// and a CLOB in, a BLOB and a CLOB out. The indicators hold the lengths.
struct LobCall {
    LobCall(SQLINTEGER binInSize, SQLINTEGER textInSize, SQLINTEGER binOutSize, SQLINTEGER textOutSize)
        : binIn(binInSize, 0), binOut(binOutSize, 0), textIn(textInSize, '\0'), textOut(textOutSize + 1, 0) {}
    bool bind(SQLHSTMT h) {
        const SQLINTEGER bi = static_cast<SQLINTEGER>(binIn.size()),
                         ti = static_cast<SQLINTEGER>(textIn.size()),
                         bo = static_cast<SQLINTEGER>(binOut.size()),
                         to = static_cast<SQLINTEGER>(textOut.size());
        return SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, bi, 0, binIn.data(), bi,
                                &binInInd) == SQL_SUCCESS &&
               SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, ti, 0, textIn.data(), ti,
                                &textInInd) == SQL_SUCCESS &&
               SQLBindParameter(h, 3, SQL_PARAM_OUTPUT, SQL_C_BINARY, SQL_BLOB, bo, 0, binOut.data(), bo,
                                &binOutInd) == SQL_SUCCESS &&
               SQLBindParameter(h, 4, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_CLOB, to - 1, 0, textOut.data(), to,
                                &textOutInd) == SQL_SUCCESS;
    }
    std::vector<unsigned char> binIn, binOut;
    std::string textIn;
    std::vector<char> textOut;
    SQLINTEGER binInInd = 0, textInInd = 0, binOutInd = 0, textOutInd = 0;
};

// A connection opened as the product opens it: autocommit off, isolation 1,
// then connect by alias as the process's own identity.
class HostDb : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(useTestInstance()) << "the test instance cannot be created";
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_), SQL_SUCCESS);
        ASSERT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                    reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_NTS),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLConnect(dbc_, sqlText(kAlias), SQL_NTS, sqlText(""), SQL_NTS, sqlText(""), SQL_NTS),
                  SQL_SUCCESS)
            << diag(SQL_HANDLE_DBC, dbc_).message;
        ASSERT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(1), SQL_NTS),
                  SQL_SUCCESS);
        schema_ = "T" + std::to_string(::getpid());
        pg_ = "t" + std::to_string(::getpid());
        ASSERT_TRUE(admin("DROP SCHEMA IF EXISTS " + pg_ +
                          " CASCADE; DELETE FROM xdqhost.aliases WHERE relschema = '" + pg_ +
                          "'; CREATE SCHEMA " + pg_ + ";"));
    }

    void TearDown() override {
        for (SQLHSTMT h : stmts_) SQLFreeHandle(SQL_HANDLE_STMT, h);
        stmts_.clear();
        if (dbc_) {
            SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
            SQLDisconnect(dbc_);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        }
        if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
        if (!pg_.empty())
            admin("DROP SCHEMA IF EXISTS " + pg_ +
                  " CASCADE; DELETE FROM xdqhost.aliases WHERE relschema = '" + pg_ +
                  "'; DELETE FROM xdqhost.tables WHERE relschema = '" + pg_ + "';");
    }

    // A statement handle with the product's attributes, prepared with `text`.
    SQLHSTMT prepare(const std::string& text, SQLRETURN expect = SQL_SUCCESS) {
        SQLHSTMT h = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h), SQL_SUCCESS);
        EXPECT_EQ(SQLSetStmtAttr(h, SQL_ATTR_DEFERRED_PREPARE, reinterpret_cast<SQLPOINTER>(0), SQL_NTS),
                  SQL_SUCCESS);
        EXPECT_EQ(SQLSetStmtAttr(h, SQL_ATTR_CURSOR_HOLD, reinterpret_cast<SQLPOINTER>(0), SQL_NTS),
                  SQL_SUCCESS);
        const SQLRETURN rc = SQLPrepare(h, sqlText(text), SQL_NTS);
        EXPECT_EQ(rc, expect) << text << "\n"
                              << diag(SQL_HANDLE_STMT, h).state << " " << diag(SQL_HANDLE_STMT, h).message;
        stmts_.push_back(h);
        return h;
    }

    // Runs a host statement with character parameters and returns the rows,
    // each column as text ("-" for NULL).
    std::vector<std::vector<std::string>> query(const std::string& text,
                                                const std::vector<std::string>& params = {}) {
        std::vector<std::vector<std::string>> rows;
        SQLHSTMT h = prepare(text);
        std::vector<std::string> values(params);
        std::vector<SQLINTEGER> inds(params.size(), SQL_NTS);
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(SQLBindParameter(h, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                                       SQL_VARCHAR, 128, 0, values[i].data(), 0, &inds[i]),
                      SQL_SUCCESS);
        const SQLRETURN rc = SQLExecute(h);
        EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_NO_DATA) << text << "\n"
                                                            << diag(SQL_HANDLE_STMT, h).message;
        SQLSMALLINT cols = 0;
        EXPECT_EQ(SQLNumResultCols(h, &cols), SQL_SUCCESS);
        while (cols > 0 && SQLFetch(h) == SQL_SUCCESS) {
            std::vector<std::string> row;
            for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(cols); ++c) {
                char buf[600] = {0};
                SQLINTEGER ind = 0;
                EXPECT_EQ(SQLGetData(h, c, SQL_C_CHAR, buf, sizeof buf, &ind), SQL_SUCCESS);
                row.push_back(ind == SQL_NULL_DATA ? "-" : std::string(buf));
            }
            rows.push_back(row);
        }
        return rows;
    }

    // Runs a host statement ({S}: the test's schema) that must succeed.
    void sql(const std::string& text) {
        const std::string t = compose(text, schema_);
        SQLHSTMT h = prepare(t);
        const SQLRETURN rc = SQLExecute(h);
        EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_NO_DATA)
            << t << "\n"
            << diag(SQL_HANDLE_STMT, h).state << " " << diag(SQL_HANDLE_STMT, h).message;
    }

    SQLRETURN exec(const std::string& text) {
        SQLHSTMT h = prepare(text);
        return SQLExecute(h);
    }

    SQLHENV env_ = nullptr;
    SQLHDBC dbc_ = nullptr;
    std::vector<SQLHSTMT> stmts_;
    std::string schema_;  // host name of the test's schema
    std::string pg_;      // its PostgreSQL name
};

}  // namespace hosttest
