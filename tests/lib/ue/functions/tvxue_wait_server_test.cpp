// A search from SQL on the host tests' kit instance in each wait the
// product makes inside the server process: for the index's lock (another
// process holds it exclusively), for a latch of the lock table (a running
// process holds it) and for the lock of the instance's named objects
// (another process of the instance holds it). Each ends on the statement's
// time-out and on pg_cancel_backend, with PostgreSQL's own cancel error,
// while the holder still holds; nothing stays locked. And a namespace
// folder that another local account made first is refused at once, with
// an error that names it and its owner.
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "tests/lib/ue/functions/tvxue_sqlfunc_server_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/other_account.h"

namespace {

using namespace sqlfunctest;

constexpr const char* kPsql = "/usr/lib/postgresql/15/bin/psql";

struct Ended {
    std::string errors;
    long milliseconds = 0;
};

class SearchWaits : public SearchFromSql {
protected:
    // The suite's lock service waits a minute for an S lock: only the
    // statement's end ends the wait.
    static void SetUpTestSuite() { world = new World(60000); }

    // The search in a session of its own (a new server process, which has
    // attached to nothing yet) under the statement time-out given; psql's
    // standard error and how long the session took.
    Ended searchInNewSession(const std::string& timeout) {
        const std::string base = world->dir + "/wait." + std::to_string(::getpid());
        std::ofstream(base + ".sql") << "SET application_name = '" << application() << "';\n"
                                     << "SET statement_timeout = '" << timeout << "';\n"
                                     << "SELECT count(*) FROM xdqext.textsearch('" << index_
                                     << "', '', xdqhost.text_props('" << index_
                                     << "'), '\"kiwi\"', NULL, NULL) t;\n";
        const auto start = std::chrono::steady_clock::now();
        run(std::string(kPsql) + " -X -q -tA -h " + socketDir() + " -p 5432 -d tvxdb -f " + base +
            ".sql >/dev/null 2>" + base + ".err");
        Ended e;
        e.milliseconds = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count());
        e.errors = readFile(base + ".err");
        std::remove((base + ".sql").c_str());
        std::remove((base + ".err").c_str());
        return e;
    }
    // The same, cancelled by another session once it has run for 300 ms.
    Ended searchCancelled() {
        Ended e;
        std::thread search([&] { e = searchInNewSession("30s"); });
        std::string errors;
        psqlRows(
            "DO $$ BEGIN FOR i IN 1..600 LOOP PERFORM pg_stat_clear_snapshot(); "
            "IF EXISTS (SELECT 1 FROM pg_stat_activity WHERE application_name = '" +
                application() +
                "' AND state = 'active') THEN PERFORM pg_sleep(0.3); "
                "PERFORM pg_cancel_backend(pid) FROM pg_stat_activity WHERE application_name = '" +
                application() +
                "' AND state = 'active'; RETURN; END IF; PERFORM pg_sleep(0.05); END LOOP; END $$",
            &errors);
        search.join();
        EXPECT_EQ(errors, "");
        return e;
    }
    std::string application() const { return "tvxwait" + std::to_string(::getpid()); }

    // Both ends of a wait while `holder` (run as the instance owner) holds
    // what the search waits for.
    void expectBothEnds(const std::vector<std::string>& holder) {
        std::vector<std::string> args = {TVX_TEST_KIT, "exec", kitRoot(), "--instance", kInstance, "--"};
        args.insert(args.end(), holder.begin(), holder.end());
        tvxtest::ChildProcess held("/bin/bash", args);
        ASSERT_TRUE(held.readable(lmproc::LockStandIn::kGuardMs));
        ASSERT_EQ(held.line(), "held");
        const Ended timedOut = searchInNewSession("300ms");
        EXPECT_NE(timedOut.errors.find("canceling statement due to statement timeout"), std::string::npos)
            << timedOut.errors;
        const Ended cancelled = searchCancelled();
        EXPECT_NE(cancelled.errors.find("canceling statement due to user request"), std::string::npos)
            << cancelled.errors;
        std::printf(
            "a statement time-out of 300 ms ended the wait after %ld ms, a cancel at 300 ms after %ld ms\n",
            timedOut.milliseconds, cancelled.milliseconds);
        held.closeInput();
        EXPECT_EQ(held.wait(), 0);
        EXPECT_EQ(searchInNewSession("30s").errors, "");
    }
};

TEST_F(SearchWaits, TheIndexLockWaitEndsOnTheTimeOutAndOnACancel) {
    expectBothEnds({TVX_TEST_LOCK_CHILD, kInstance, kAlias, index_});
}

TEST_F(SearchWaits, ALatchWaitEndsOnTheTimeOutAndOnACancel) {
    expectBothEnds({TVX_TEST_WAIT_CHILD, "latch", kInstance, kAlias, index_});
}

TEST_F(SearchWaits, TheNamedObjectsLockWaitEndsOnTheTimeOutAndOnACancel) {
    expectBothEnds({TVX_TEST_WAIT_CHILD, "namespace"});
}

// The instance's namespace folder as another local account makes it first
// (here while the kit's own is moved aside): a folder and a symbolic link to
// one of its own. A search is refused at once with the product's error,
// which names the folder and its owner.
TEST_F(SearchWaits, ANamespaceFolderOfAnotherAccountIsRefusedAtOnce) {
    const std::optional<tvxtest::Account> other = tvxtest::otherAccount();
    if (!other) GTEST_SKIP() << "needs root and the account xdqplain";
    const std::string folder = std::string("/dev/shm/tvx-") + kInstance;
    const std::string aside = folder + ".aside";
    const std::string target = folder + ".other";
    ASSERT_EQ(std::rename(folder.c_str(), aside.c_str()), 0);
    struct Restore {
        std::string folder, aside, target;
        ~Restore() {
            run("rm -rf " + folder + " " + target);
            std::rename(aside.c_str(), folder.c_str());
        }
    } restore{folder, aside, target};
    const std::string as = "runuser -u " + other->name + " -- ";
    for (const std::string& make :
         {as + "mkdir -m 0755 " + folder,
          as + "mkdir -m 0755 " + target + " && " + as + "ln -s " + target + " " + folder}) {
        SCOPED_TRACE(make);
        ASSERT_EQ(run(make), 0);
        const Ended e = searchInNewSession("30s");
        EXPECT_NE(e.errors.find("TVX0360E"), std::string::npos) << e.errors;
        EXPECT_NE(e.errors.find(folder), std::string::npos) << e.errors;
        EXPECT_NE(e.errors.find("\"" + other->name + "\""), std::string::npos) << e.errors;
        run("rm -rf " + folder + " " + target);
    }
}

}  // namespace
