// Searches beside updates on the kit instance, with the lock service's
// default waits: a writer changes rows of a table (texts replaced, rows
// deleted and inserted) and runs the index's update again and again as the
// update command runs it on a partition (the update utilities, in the
// end-to-end worker as the instance owner), while sessions of their own
// search the index from SQL through the table function and the predicate.
// Every update succeeds; every search answers the rows of one update
// committed within its time (the predicate: those of one state of the table
// too) or is refused a lock after its waits, never anything else; and
// after the last update nothing of an unsettled commit lies in the index
// folder.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "tests/host/hosttextindex_test.h"
#include "tests/lib/lm/lock_standin.h"
#include "tests/lib/util/index/tvxixdef_kit.h"

namespace {

using hosttest::kitRoot;
using hosttest::KitRun;
using hosttest::kitSql;
using hosttest::readFile;
using utiltest::describe;
using Ids = std::set<int>;

const std::string kKit = std::string("bash ") + TVX_TEST_KIT;
const std::string kDdl = std::string(TVX_TEST_INSTALL) + "/xdqext/ddl/";
constexpr int kRows = 12;
constexpr int kUpdates = 30;
constexpr int kSessions = 4;
// A hang, not a measure: the longest a writer waits for the sessions.
constexpr auto kGuard = std::chrono::seconds(120);

std::string kitArgs() { return " " + kitRoot() + " --instance " + hosttest::kInstance + " "; }

// A command as the instance owner, its output into `out`; true when it
// ended with 0.
bool asOwner(const std::string& command, const std::string& out) {
    return hosttest::run(kKit + " exec" + kitArgs() + "-- " + command + " >" + out + " 2>&1") == 0;
}

// What the sessions and the writer share: the row sets the updates read
// (0: the first update's) and how far the writer got.
struct Progress {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Ids> states;
    int changing = 0;  // the last update whose row changes began
    int started = 0;   // the last update that began
    int finished = 0;  // the last update that ended
    bool done = false;
    std::vector<int> searches = std::vector<int>(kSessions, 0);
};

// One session's connection through the call-level interface.
class Session {
public:
    Session() {
        using namespace host::cli;
        ok_ = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_) == SQL_SUCCESS &&
              SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_) == SQL_SUCCESS &&
              SQLConnect(dbc_, hosttest::sqlText(hosttest::kAlias), SQL_NTS, hosttest::sqlText(""), SQL_NTS,
                         hosttest::sqlText(""), SQL_NTS) == SQL_SUCCESS;
    }
    ~Session() {
        using namespace host::cli;
        if (dbc_ != nullptr) {
            SQLDisconnect(dbc_);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        }
        if (env_ != nullptr) SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    bool ok() const { return ok_; }

    // The first column of every row as a number; false with the
    // diagnostics' messages when the statement failed.
    bool ids(const std::string& text, Ids* found, std::string* failure) {
        using namespace host::cli;
        SQLHSTMT h = nullptr;
        if (SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h) != SQL_SUCCESS) {
            *failure = "no statement handle";
            return false;
        }
        SQLRETURN rc = SQLExecDirect(h, hosttest::sqlText(text), SQL_NTS);
        while (rc == SQL_SUCCESS) {
            rc = SQLFetch(h);
            if (rc != SQL_SUCCESS) break;
            SQLINTEGER value = 0, indicator = 0;
            SQLGetData(h, 1, SQL_C_LONG, &value, sizeof value, &indicator);
            found->insert(value);
        }
        const bool fine = rc == SQL_NO_DATA || rc == SQL_SUCCESS;
        for (SQLSMALLINT i = 1; !fine; ++i) {
            const hosttest::Diag d = hosttest::diag(SQL_HANDLE_STMT, h, i);
            if (d.state.empty() && d.message.empty()) break;
            *failure += d.state + " " + d.message + "\n";
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        return fine;
    }

private:
    host::cli::SQLHENV env_ = nullptr;
    host::cli::SQLHDBC dbc_ = nullptr;
    bool ok_ = false;
};

class SearchesBesideUpdates : public ixtest::Catalog {
protected:
    void SetUp() override {
        Catalog::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(
            asOwner("mkdir -p -m 0755 " + base_ + "/idx/NODE0000 " + base_ + "/work/NODE0000", "/dev/null"));
        // The product's default waits, (wait ms, attempts): S (50, 50),
        // U (500, 10), X (500, 60).
        const std::string config = base_ + "/xdqextlm.cfg";
        std::ofstream(config) << "<DEFAULT SWAIT=\"50\" SATTEMPT=\"50\" UWAIT=\"500\" UATTEMPT=\"10\"\r\n"
                                 "          XWAIT=\"500\" XATTEMPT=\"60\"/>\r\n";
        ::chmod(config.c_str(), 0644);
        locks_ = std::make_unique<lmproc::LockStandIn>(TVX_TEST_KIT, kitRoot(), hosttest::kInstance,
                                                       TVX_TEST_LOCKS, config);
        ASSERT_TRUE(locks_->ready()) << locks_->said();
        const KitRun functions = kitSql(readFile(kDdl + "tvxcudf.ddl"));
        ASSERT_EQ(functions.exitCode, 0) << functions.errors;
        functions_ = true;
        insert("TFORMATS",
               {{"SOURCEIDENTIFIER", "100000"}, {"SOURCENAME", "'TEXT'"}, {"TARGETIDENTIFIER", "100000"}});
        run("CREATE TABLE {S}.DOCS (ID INTEGER NOT NULL PRIMARY KEY, BODY CLOB(1M))");
        std::vector<std::string> rows;
        for (int id = 1; id <= kRows; ++id) rows.push_back(insertText(id));
        runTogether(rows);
        ASSERT_EQ(worker("create " + schema_ + " " + identifier_ + " " + base_), "result 0 1\n");
        created_ = true;
        ASSERT_EQ(worker("update " + identifier_), "result 0 1\n");
        const KitRun registered = kitSql("CALL XDQHOST.REGISTER_TEXT_INDEX('" + identifier_ + "',\n'" +
                                         base_ + "/idx',\n'" + base_ + "/work', 256);\n");
        ASSERT_EQ(registered.exitCode, 0) << registered.errors;
        registered_ = true;
        progress_.states.push_back(rows_);
    }
    void TearDown() override {
        if (registered_) kitSql("CALL XDQHOST.UNREGISTER_TEXT_INDEX('" + identifier_ + "');\n");
        if (created_) {
            EXPECT_EQ(worker("drop " + identifier_), "result 0 1\n");
        }
        if (functions_) kitSql(readFile(kDdl + "tvxdudf.ddl"));
        locks_.reset();
        asOwner("rm -rf " + base_, "/dev/null");
        Catalog::TearDown();
    }

    // The worker's report of one command.
    std::string worker(const std::string& command) {
        const std::string out = base_ + "/worker.out";
        const bool ran = asOwner(std::string(TVX_TEST_WORKER) + " " + command, out);
        const std::string text = readFile(out);
        std::remove(out.c_str());
        return ran ? text : "failed " + text;
    }

    std::string insertText(int id) {
        rows_.insert(id);
        next_ = std::max(next_, id + 1);
        return "INSERT INTO {S}.DOCS VALUES (" + std::to_string(id) + ", 'u" + std::to_string(id) +
               " common')";
    }

    // The row changes of one update, rows_ changed with them: two texts
    // replaced (their documents get new numbers), one row deleted, one
    // inserted.
    std::vector<std::string> changes(int update) {
        std::vector<std::string> statements;
        const std::vector<int> ids(rows_.begin(), rows_.end());
        for (int k = 0; k < 2; ++k) {
            const int id = ids[(update * 3 + k * 5) % ids.size()];
            statements.push_back("UPDATE {S}.DOCS SET BODY = 'u" + std::to_string(id) + " v" +
                                 std::to_string(update) + " common' WHERE ID = " + std::to_string(id));
        }
        const int gone = ids[(update * 7) % ids.size()];
        statements.push_back("DELETE FROM {S}.DOCS WHERE ID = " + std::to_string(gone));
        rows_.erase(gone);
        statements.push_back(insertText(next_));
        return statements;
    }

    // The statements in one transaction: another session sees all or none.
    void runTogether(const std::vector<std::string>& statements) {
        TvxError error;
        for (const std::string& text : statements) {
            TvxCLIOtherStmt stmt(*conn_, sqlIn(text), error);
            ASSERT_TRUE(utiltest::holdsNoError(error)) << text << ": " << describe(error);
            ASSERT_EQ(stmt.execute(error), 0u) << text << ": " << describe(error);
        }
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    }

    std::string tableSearch() const {
        return "SELECT XDQEXT.TVXUNPACKTEXTKEYINT(T.KEY, 0) FROM TABLE(XDQEXT.TEXTSEARCH('" + identifier_ +
               "', '', XDQHOST.TEXT_PROPS('" + identifier_ + "'), '\"common\"', NULL, NULL)) AS T";
    }
    std::string predicate() const {
        return sqlIn("SELECT ID FROM {S}.DOCS WHERE XDQEXT.TEXTMATCH(SYSTARQ.PACK_TEXT_KEY(ID), '" +
                     identifier_ + "', '', XDQHOST.TEXT_PROPS('" + identifier_ + "'), '\"common\"') = 1");
    }

    // One session: searches, alternately through the table function and
    // the predicate, until the writer is done; what no committed state
    // explains goes to `wrong`, a failure to `errors` or, when the lock
    // service refused the search its lock, to `refused`.
    void searchUntilDone(int session) {
        Session s;
        if (!s.ok()) {
            record(errors_, "session " + std::to_string(session) + " not connected");
            return;
        }
        for (int n = 0;; ++n) {
            int a = 0;
            {
                std::lock_guard<std::mutex> hold(progress_.mutex);
                if (progress_.done) return;
                a = progress_.finished;
            }
            const bool fTable = n % 2 == 0;
            Ids found;
            std::string failure;
            const bool fine = s.ids(fTable ? tableSearch() : predicate(), &found, &failure);
            std::unique_lock<std::mutex> hold(progress_.mutex);
            const int b = progress_.started, c = progress_.changing;
            // The states of the search's time: a and on.
            const std::vector<Ids> states(progress_.states.begin() + a, progress_.states.end());
            ++progress_.searches[session];
            progress_.changed.notify_all();
            hold.unlock();
            if (!fine) {
                // A lock refused after the waits: TVX0116E.
                record(failure.find("TVX0116E") != std::string::npos ? refused_ : errors_, failure);
                continue;
            }
            // The index as one update committed it within the search; the
            // predicate's rows also as one state of the table then.
            bool explained = false;
            for (int i = a; i <= b && !explained; ++i) {
                const Ids& index = states[i - a];
                if (fTable) {
                    explained = found == index;
                    continue;
                }
                for (int d = a; d <= c && !explained; ++d) {
                    Ids both;
                    std::set_intersection(index.begin(), index.end(), states[d - a].begin(),
                                          states[d - a].end(), std::inserter(both, both.end()));
                    explained = found == both;
                }
            }
            if (!explained) {
                std::string text = std::string(fTable ? "table function" : "predicate") + " between update " +
                                   std::to_string(a) + " and " + std::to_string(b) + ":";
                for (int id : found) text += " " + std::to_string(id);
                record(wrong_, text);
            }
        }
    }

    // The first few of a list, one a line.
    static std::string firstOf(const std::vector<std::string>& list) {
        std::string text;
        for (size_t k = 0; k < list.size() && k < 5; ++k)
            text += list[k] + (!list[k].empty() && list[k].back() == '\n' ? "" : "\n");
        return text;
    }

    void record(std::vector<std::string>& list, const std::string& text) {
        std::lock_guard<std::mutex> hold(recorded_);
        list.push_back(text);
    }

    // Waits until every session ended a search it began after the
    // counts `since` were taken.
    bool everySessionSearched(const std::vector<int>& since) {
        std::unique_lock<std::mutex> hold(progress_.mutex);
        return progress_.changed.wait_for(hold, kGuard, [&] {
            for (int k = 0; k < kSessions; ++k)
                if (progress_.searches[k] < since[k] + 2) return false;
            return true;
        });
    }

    std::string identifier_ = "IXC" + std::to_string(::getpid() % 100000);
    std::string base_ = "/tmp/tvxconcur-" + std::to_string(::getpid());
    std::unique_ptr<lmproc::LockStandIn> locks_;
    bool functions_ = false;
    bool created_ = false;
    bool registered_ = false;
    Ids rows_;
    int next_ = 1;
    Progress progress_;
    std::mutex recorded_;
    std::vector<std::string> wrong_, errors_, refused_;
};

TEST_F(SearchesBesideUpdates, EveryAnswerIsOneCommittedUpdate) {
    std::vector<std::thread> sessions;
    for (int k = 0; k < kSessions; ++k) sessions.emplace_back([this, k] { searchUntilDone(k); });
    std::vector<std::string> updates;
    for (int update = 1; update <= kUpdates && !HasFailure(); ++update) {
        std::vector<int> since;
        const std::vector<std::string> statements = changes(update);
        {
            std::lock_guard<std::mutex> hold(progress_.mutex);
            since = progress_.searches;
            progress_.changing = update;
            progress_.states.push_back(rows_);
        }
        runTogether(statements);
        {
            std::lock_guard<std::mutex> hold(progress_.mutex);
            progress_.started = update;
        }
        const std::string result = worker("update " + identifier_);
        if (result != "result 0 1\n") updates.push_back(std::to_string(update) + ": " + result);
        {
            std::lock_guard<std::mutex> hold(progress_.mutex);
            progress_.finished = update;
        }
        // The sessions searched through this update's run.
        EXPECT_TRUE(everySessionSearched(since)) << "the sessions stopped searching";
    }
    {
        std::lock_guard<std::mutex> hold(progress_.mutex);
        progress_.done = true;
    }
    for (std::thread& t : sessions) t.join();

    EXPECT_EQ(firstOf(updates), "") << updates.size() << " failed updates";
    EXPECT_EQ(firstOf(wrong_), "") << wrong_.size() << " answers of no committed update";
    EXPECT_EQ(firstOf(errors_), "") << errors_.size() << " failed searches";
    int searches = 0;
    for (int n : progress_.searches) searches += n;
    std::printf("%d searches beside %d updates, %zu refused a lock\n", searches, kUpdates, refused_.size());

    // The last update answers alone, and no commit was left unsettled.
    Session s;
    ASSERT_TRUE(s.ok());
    Ids found;
    std::string failure;
    EXPECT_TRUE(s.ids(tableSearch(), &found, &failure)) << failure;
    EXPECT_EQ(found, rows_);
    std::vector<std::string> unsettled;
    for (const auto& entry : std::filesystem::directory_iterator(base_ + "/idx/NODE0000")) {
        const std::string name = entry.path().filename().string();
        if (name.find('!') != std::string::npos || name.back() == '$') unsettled.push_back(name);
    }
    EXPECT_EQ(unsettled, std::vector<std::string>{});
}

}  // namespace
