// What the search functions' tests on the host tests' kit instance share:
// the function scripts run through `xdqkit sql` as the instance owner, the
// instance service's lock service with short waits for the whole suite, a
// table DOCS of the test's schema indexed as the owner under the keys
// PACK_TEXT_KEY(ID) and registered, and statements through the call-level
// interface and, in PostgreSQL's own form, through psql.
#ifndef TESTS_LIB_UE_FUNCTIONS_TVXUE_SQLFUNC_SERVER_FIXTURE_H
#define TESTS_LIB_UE_FUNCTIONS_TVXUE_SQLFUNC_SERVER_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/hosttextindex_test.h"
#include "tests/lib/lm/lock_standin.h"

namespace sqlfunctest {

using namespace hosttest;
using Rows = std::vector<std::vector<std::string>>;

inline const std::string kKit = std::string("bash ") + TVX_TEST_KIT;
inline const std::string kDdl = std::string(TVX_TEST_INSTALL) + "/xdqext/ddl/";

inline const std::vector<std::pair<int, std::string>> kDocs = {{1, "apple kiwi"},
                                                               {2, "apple apple kiwi"},
                                                               {3, "apple apple apple banana"},
                                                               {4, "banana cherry"},
                                                               {5, "banana cherry kiwi"},
                                                               {6, "banana kiwi"},
                                                               {7, "melon"},
                                                               {8, "kiwi kiwi kiwi kiwi melon"},
                                                               {9, "one database and two databases"},
                                                               {10, "indexing an index of indexes"}};

// How often `word` stands in `text` as a blank-separated word.
inline int occurrences(const std::string& text, const std::string& word) {
    std::istringstream in(text);
    int n = 0;
    for (std::string w; in >> w;) n += w == word;
    return n;
}

inline std::string kitArgs() { return " " + kitRoot() + " --instance " + kInstance + " "; }

// Runs a command as the instance owner; true when it ends with 0.
inline bool asOwner(const std::string& command) {
    return run(kKit + " exec" + kitArgs() + "-- " + command + " >/dev/null") == 0;
}

// The statement in PostgreSQL's own form: a table function stands in FROM as
// it is, without TABLE( ).
inline std::string inPostgres(std::string text) {
    for (size_t at; (at = text.find("TABLE(")) != std::string::npos;) {
        size_t close = at + 6;
        for (int depth = 1; depth > 0 && close < text.size(); ++close)
            depth += text[close] == '(' ? 1 : text[close] == ')' ? -1 : 0;
        text.erase(close - 1, 1);
        text.erase(at, 6);
    }
    return text;
}

// Runs an installed function script through `xdqkit sql`.
inline KitRun kitScript(const std::string& file) {
    KitRun r;
    const std::string err = kitRoot() + "/sqlfunc." + std::to_string(::getpid()) + ".err";
    const int rc = run(kKit + " sql" + kitArgs() + kDdl + file + " 2>" + err);
    r.exitCode = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.errors = readFile(err);
    std::remove(err.c_str());
    return r;
}

// The work folder (owned by the instance owner), the lock service of the
// instance and the function scripts, for the whole suite.
struct World {
    std::string dir = "/tmp/tvxsqlfn-" + std::to_string(::getpid());
    std::unique_ptr<lmproc::LockStandIn> locks;
    bool ok = false;

    // The lock service's waits: milliseconds of an S lock's wait, two
    // attempts each.
    explicit World(int sWait = 1) {
        if (!useTestInstance() || !asOwner("mkdir -m 0755 " + dir)) return;
        const std::string config = dir + "/xdqextlm.cfg";
        std::ofstream(config) << "<DEFAULT UWAIT=\"1\" UATTEMPT=\"2\" SWAIT=\"" << sWait
                              << "\" SATTEMPT=\"2\"\r\n"
                                 "          XWAIT=\"1\" XATTEMPT=\"2\"/>\r\n";
        ::chmod(config.c_str(), 0644);
        if (!startLocks()) return;
        const KitRun created = kitScript("tvxcudf.ddl");
        EXPECT_EQ(created.exitCode, 0) << created.errors;
        ok = created.exitCode == 0;
    }
    ~World() {
        kitScript("tvxdudf.ddl");
        stopLocks();
        asOwner("rm -rf " + dir);
    }
    // The lock service, started by the instance owner; true once it is ready.
    bool startLocks() {
        locks = std::make_unique<lmproc::LockStandIn>(TVX_TEST_KIT, kitRoot(), kInstance, TVX_TEST_LOCKS,
                                                      dir + "/xdqextlm.cfg");
        return locks->ready();
    }
    void stopLocks() {
        if (locks == nullptr) return;
        const std::string said = locks->stop();
        locks.reset();
        EXPECT_EQ(said.rfind("stopped 0", 0), 0u) << said;
    }
    // What the lock service printed last.
    std::string locksSaid() const { return locks != nullptr ? locks->said() : "no lock service"; }
};

inline World* world = nullptr;

class SearchFromSql : public HostDb {
protected:
    static void SetUpTestSuite() { world = new World; }
    static void TearDownTestSuite() {
        delete world;
        world = nullptr;
    }

    // DOCS of the test's schema, indexed into an index of the test's own.
    void SetUp() override {
        HostDb::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(world->ok) << "no lock service or function scripts: " << world->locksSaid();
        static int serial = 0;
        index_ = "IXS" + std::to_string(::getpid() % 100000) + "_" + std::to_string(++serial);
        sql("CREATE TABLE {S}.DOCS (ID INTEGER, BODY CLOB)");
        for (const auto& [id, body] : documents())
            sql("INSERT INTO {S}.DOCS VALUES (" + std::to_string(id) + ", '" + body + "')");
        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);

        const std::string base = world->dir + "/" + index_;
        ASSERT_TRUE(asOwner("mkdir -p -m 0755 " + base + "/idx/NODE0000 " + base + "/work/NODE0000"));
        const std::string docs = world->dir + "/" + index_ + ".docs";
        {
            std::ofstream out(docs);
            SQLHSTMT h =
                prepare(compose("SELECT SYSTARQ.PACK_TEXT_KEY(ID), BODY FROM {S}.DOCS ORDER BY ID", schema_));
            ASSERT_EQ(SQLExecute(h), SQL_SUCCESS);
            size_t n = 0;
            for (; SQLFetch(h) == SQL_SUCCESS; ++n) {
                unsigned char key[64];
                char body[600] = {0};
                SQLINTEGER keyLength = 0, bodyLength = 0;
                ASSERT_EQ(SQLGetData(h, 1, SQL_C_BINARY, key, sizeof key, &keyLength), SQL_SUCCESS);
                ASSERT_EQ(SQLGetData(h, 2, SQL_C_CHAR, body, sizeof body, &bodyLength), SQL_SUCCESS);
                ASSERT_GT(keyLength, 0);
                for (SQLINTEGER i = 0; i < keyLength; ++i) {
                    char hex[3];
                    std::snprintf(hex, sizeof hex, "%02X", key[i]);
                    out << hex;
                }
                out << '\t' << body << '\n';
            }
            ASSERT_EQ(n, documents().size());
            SQLFreeStmt(h, SQL_CLOSE);
            SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
        }
        ::chmod(docs.c_str(), 0644);
        ASSERT_TRUE(
            asOwner(std::string(TVX_TEST_INDEXER) + " " + base + "/idx/NODE0000 " + index_ + " " + docs));
        const KitRun reg = kitSql("CALL XDQHOST.REGISTER_TEXT_INDEX('" + index_ + "',\n'" + base +
                                  "/idx',\n'" + base + "/work', 256);\n");
        ASSERT_EQ(reg.exitCode, 0) << reg.errors;
        registered_ = true;
    }
    // No statement leaves a lock behind.
    void TearDown() override {
        if (world->ok) {
            EXPECT_EQ(locksHeld(), "locks 0\n");
        }
        if (registered_) kitSql("CALL XDQHOST.UNREGISTER_TEXT_INDEX('" + index_ + "');\n");
        HostDb::TearDown();
    }

    // The table's rows: kDocs unless a suite of its own says otherwise.
    virtual const std::vector<std::pair<int, std::string>>& documents() const { return kDocs; }

    Rows rows(const std::string& text) { return query(compose(text, schema_)); }

    // Runs a statement through the call-level interface and, in PostgreSQL's
    // form, through psql: both give the same rows.
    Rows both(const std::string& text) {
        const Rows viaCli = rows(text);
        const std::string pgText = inPostgres(compose(text, pg_));
        std::string errors;
        EXPECT_EQ(psqlRows(pgText, &errors), viaCli) << pgText << "\n" << errors;
        SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT);
        return viaCli;
    }

    // A statement run to its end through the call-level interface: the
    // return code of the first call that did not succeed plainly (execute or
    // fetch), the rows fetched and every diagnostic record on the way.
    struct Outcome {
        SQLRETURN rc = SQL_SUCCESS;
        Rows rows;
        std::vector<Diag> diags;
    };
    Outcome execute(const std::string& text, SQLHDBC connection = nullptr) {
        Outcome o;
        SQLHDBC dbc = connection != nullptr ? connection : dbc_;
        SQLHSTMT h = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h), SQL_SUCCESS);
        if (connection == nullptr) stmts_.push_back(h);
        auto keep = [&](SQLRETURN rc) {
            if (rc != SQL_SUCCESS && rc != SQL_NO_DATA && o.rc == SQL_SUCCESS) o.rc = rc;
            // One record may hold the warnings of many rows: its text is read
            // cut.
            for (SQLSMALLINT i = 1; rc != SQL_SUCCESS && rc != SQL_NO_DATA; ++i) {
                SQLCHAR state[6] = {0};
                SQLCHAR text[1024] = {0};
                Diag d;
                const SQLRETURN got =
                    SQLGetDiagRec(SQL_HANDLE_STMT, h, i, state, &d.code, text, sizeof text, nullptr);
                if (got != SQL_SUCCESS && got != SQL_SUCCESS_WITH_INFO) break;
                d.state = reinterpret_cast<char*>(state);
                d.message = reinterpret_cast<char*>(text);
                o.diags.push_back(d);
            }
            return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
        };
        if (keep(SQLExecDirect(h, sqlText(compose(text, schema_)), SQL_NTS))) {
            SQLSMALLINT cols = 0;
            SQLNumResultCols(h, &cols);
            while (keep(SQLFetch(h))) {
                std::vector<std::string> row;
                for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(cols); ++c) {
                    char buf[600] = {0};
                    SQLINTEGER ind = 0;
                    SQLGetData(h, c, SQL_C_CHAR, buf, sizeof buf, &ind);
                    row.push_back(ind == SQL_NULL_DATA ? "-" : std::string(buf));
                }
                o.rows.push_back(row);
            }
        }
        SQLFreeStmt(h, SQL_CLOSE);
        if (connection != nullptr) SQLFreeHandle(SQL_HANDLE_STMT, h);
        SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
        return o;
    }

    // The locks held in the database, counted by another process of the
    // instance owner.
    std::string locksHeld() {
        const std::string out = world->dir + "/count.out";
        run(kKit + " exec" + kitArgs() + "-- " + TVX_TEST_LOCK_CHILD + " " + kInstance + " " + kAlias + " >" +
            out);
        const std::string text = readFile(out);
        std::remove(out.c_str());
        return text;
    }

    // Runs a statement while `tvxcp_lock_child` holds the index's exclusive
    // lock; *held is the holder's first line ("held" once it holds it).
    Outcome underExclusiveLock(const std::string& statement, std::string* held) {
        tvxtest::ChildProcess holder("/bin/bash", {TVX_TEST_KIT, "exec", kitRoot(), "--instance", kInstance,
                                                   "--", TVX_TEST_LOCK_CHILD, kInstance, kAlias, index_});
        *held = holder.readable(lmproc::LockStandIn::kGuardMs) ? holder.line() : "no answer";
        const Outcome o = held->empty() ? Outcome{} : execute(statement);
        holder.closeInput();
        holder.wait();
        return o;
    }

    // The arguments of a search function after the key: index name, the
    // unread input, the properties and the search argument.
    std::string search(const std::string& argument) const {
        return "'" + index_ + "', '', XDQHOST.TEXT_PROPS('" + index_ + "'), '" + argument + "'";
    }
    std::string scalar(const char* function, const std::string& argument) const {
        return std::string("XDQEXT.") + function + "(SYSTARQ.PACK_TEXT_KEY(ID), " + search(argument) + ")";
    }

    // The IDs of the keys the table function finds, in order.
    std::vector<int> idsFound(const std::string& argument) {
        std::vector<int> ids;
        for (const auto& r :
             rows("SELECT XDQEXT.TVXUNPACKTEXTKEYINT(T.KEY, 0) FROM TABLE(XDQEXT.TEXTSEARCH(" +
                  search(argument) + ", NULL, NULL)) AS T ORDER BY 1"))
            ids.push_back(std::stoi(r.at(0)));
        SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT);
        return ids;
    }

    // A documents file of the indexer, readable by the instance owner: the
    // keys PACK_TEXT_KEY(ID) in hex and the texts.
    std::string documentsFile(const std::string& name, const std::vector<std::pair<int, std::string>>& docs) {
        const std::string path = world->dir + "/" + index_ + "." + name;
        std::ofstream out(path);
        for (const auto& [id, text] : docs) {
            std::string errors;
            const Rows key =
                psqlRows("SELECT ENCODE(SYSTARQ.PACK_TEXT_KEY(" + std::to_string(id) + "), 'hex')", &errors);
            EXPECT_EQ(key.size(), 1u) << errors;
            out << (key.empty() ? "" : key[0][0]) << '\t' << text << '\n';
        }
        out.close();
        ::chmod(path.c_str(), 0644);
        return path;
    }

    std::string index_;
    bool registered_ = false;
};

}  // namespace sqlfunctest

#endif
