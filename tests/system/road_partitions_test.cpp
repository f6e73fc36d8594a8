// The road on a partitioned instance (two partitions, or the number that
// TVX_ROAD_PARTITIONS names): every partition's instance service registered
// and started, a database enabled, a table indexed on every partition,
// searched from one session, changed and updated again, each partition's
// services and locks reported, one partition's service stopped and started
// again, everything taken down. Each step is one test; they share the
// instance and run in order, and a step that fails stops the road.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/system/road_docs.h"
#include "tests/system/road_kit.h"
#include "tests/system/road_search.h"
#include "tests/system/road_suite.h"

namespace {

namespace fs = std::filesystem;
using road::describe;
using road::Ran;
using road::Rows;

// Gives the number of partitions, at least two: an unset variable gives 2, "4" gives 4, and "1",
// "0" or text that atoi reads as 0 falls back to 2. Later steps rely on this minimum, as step 7
// stops one partition and needs another that still runs.
int partitionCount() {
    const char* n = std::getenv("TVX_ROAD_PARTITIONS");
    const int count = n != nullptr ? std::atoi(n) : 2;
    return count > 1 ? count : 2;
}

// A dozen words, two or three to a row, so that every word stands in rows of
// every partition.
const std::vector<std::string>& words() {
    static const std::vector<std::string> w = {"apple", "kiwi",  "banana", "cherry", "melon", "plum",
                                               "grape", "lemon", "lime",   "mango",  "peach", "pear"};
    return w;
}

// Builds a row's text from its key alone, so the table and the model agree without reading
// anything back. Row 5 takes words 5, 35 % 12 = 11 and 28 % 12 = 4: "plum pear melon". For an even
// id the first two indexes are equal, so row 2 reads "banana banana" and gives the match count a
// repeated word to find.
std::string bodyOf(int id) {
    std::string body = words()[id % 12] + " " + words()[(id * 7) % 12];
    if (id % 5 == 0) body += " " + words()[(id * 5 + 3) % 12];
    return body;
}

// Keys 1 to 72 run six times through the word list. Step 5 relies on this range: it inserts from
// 73 on and changes keys between 11 and 36, which must exist.
std::map<int, std::string> firstRows() {
    std::map<int, std::string> rows;
    for (int id = 1; id <= 72; ++id) rows[id] = bodyOf(id);
    return rows;
}

bool holds(const Ran& ran, const std::string& text) { return ran.output.find(text) != std::string::npos; }

// The state is static because GoogleTest builds a new fixture object for each test, while the
// steps hand the index identifier, the model and the counters on to one another.
class PartitionedRoad : public road::Suite<PartitionedRoad> {
protected:
    static void SetUpTestSuite() { stage_ = new road::Stage('Z', partitionCount()); }
    // The name is built from the stage before finish() runs, since finish() deletes the stage. The
    // summary is called before that deletion and can still read it.
    static void TearDownTestSuite() {
        finish("road on " + std::to_string(stage_->partitions()) + " partitions", summarize);
    }

    static int partitions() { return stage_->partitions(); }
    // An environment setting passed along with a command, so that the command addresses partition
    // p.
    static std::string node(int p) { return "XDQNODE=" + std::to_string(p); }
    static std::string table() { return stage().ownerId() + ".DOCS"; }
    // Built anew on each call, because identifier_ stays empty until step 3 has created the index.
    static road::Searches searches() { return road::Searches(stage(), identifier_, table()); }

    // The rows of the table on each partition, by the host's placement: the
    // road's own bookkeeping, not printed.
    static std::map<int, std::set<int>> rowsByPartition() {
        Rows rows;
        const Ran ran =
            stage().psql("SELECT xdqhost.row_partition(D.*), D.ID FROM " + table() + " D", &rows, true);
        EXPECT_EQ(ran.exitCode, 0) << describe(ran);
        std::map<int, std::set<int>> by;
        // Column 0 is the partition, column 1 the key. A partition without rows gets no entry, so
        // the size of the map is the number of partitions that hold rows.
        for (const auto& r : rows) by[std::stoi(r[0])].insert(std::stoi(r[1]));
        return by;
    }
    static void expectSearchesFollow() { searches().expectFollow(docs_, words(), searches_); }
    // A fatal failure leaves this helper but not the step that called it; TearDown then sees the
    // failure and the later steps skip.
    static void change(const std::string& statements) { ASSERT_RAN(stage().script(statements)); }

    static void summarize() {
        std::string spread;
        // The map is ordered, so the sizes appear by ascending partition number, joined by
        // slashes. They add up to the row count: 72 first rows, 12 inserted and 6 deleted leave
        // 78, which might lie as "40/38".
        for (const auto& [p, ids] : placed_)
            spread += (spread.empty() ? "" : "/") + std::to_string(ids.size());
        std::cout << "road on " << partitions() << " partitions: " << stage().commands()
                  << " commands on instance " << stage().instance() << ": " << docs_.rows().size()
                  << " rows lying " << spread << ", " << updates_ << " updates, " << searches_
                  << " searches from one session following them"
                  << (stoppedFailed_ ? ", a stopped partition's part failing its searches with TVX0184E" : "")
                  << (takenDown_ ? ", nothing of the product left" : "") << std::endl;
    }

    static inline road::Docs docs_{firstRows()};
    static inline std::string identifier_;
    // Filled in step 2 and read again after the changes of step 5, so that the summary shows the
    // final spread.
    static inline std::map<int, std::set<int>> placed_;
    static inline int updates_ = 0;
    static inline int searches_ = 0;
    static inline bool stoppedFailed_ = false;
    static inline bool takenDown_ = false;
};

TEST_F(PartitionedRoad, Step01_EveryPartitionIsRegisteredAndStarted) {
    std::string problem;
    ASSERT_TRUE(stage().makeInstance({"--partitions", std::to_string(partitions())}, &problem)) << problem;

    // A partitioned instance has a service a partition: one without a
    // partition is refused.
    Ran ran = stage().owner("tvxreg", {"register", stage().instance()});
    EXPECT_EQ(ran.exitCode, 1) << describe(ran);
    EXPECT_TRUE(holds(ran, "TVX0841E The switch \"-n\" is required.")) << describe(ran);
    // Registration goes partition by partition, while the one "start" below serves the whole
    // instance; the status is then asked of each partition by itself.
    for (int p = 0; p < partitions(); ++p)
        ASSERT_RAN(stage().owner("tvxreg", {"register", stage().instance(), "-n", std::to_string(p)}));
    ASSERT_RAN(stage().xdqtext("start"));
    for (int p = 0; p < partitions(); ++p) {
        ran = stage().xdqtext("control status", {node(p)});
        ASSERT_RAN(ran);
        EXPECT_TRUE(holds(ran, "TVX0002I The instance services are running.")) << describe(ran);
    }
}

TEST_F(PartitionedRoad, Step02_TheDatabaseIsEnabledAndTheTableFilled) {
    change("GRANT DBADM ON DATABASE TO USER " + stage().ownerId() + ";\n");
    ASSERT_RAN(stage().xdqtext("enable database for text connect to TVXDB"));
    std::string statements = "CREATE TABLE DOCS (ID INTEGER NOT NULL PRIMARY KEY, BODY VARCHAR(200));\n";
    statements += "INSERT INTO DOCS VALUES\n";
    // One INSERT carries all rows: the first gets spaces in front, the others a comma, as in "
    // (1, 'kiwi lemon')" and then ", (2, 'banana banana')". The closing semicolon is added when
    // the script is run.
    for (const auto& [id, body] : docs_.rows())
        statements += std::string(id == docs_.rows().begin()->first ? "  " : ", ") + "(" +
                      std::to_string(id) + ", '" + body + "')\n";
    change(statements + ";\n");
    placed_ = rowsByPartition();
    // Without rows on each partition the later steps would prove nothing about the empty one.
    EXPECT_EQ(static_cast<int>(placed_.size()), partitions()) << "rows lie on every partition";
}

TEST_F(PartitionedRoad, Step03_TheIndexIsCreatedAndLoadedOnEveryPartition) {
    ASSERT_RAN(stage().xdqtext("create index DOCSIX for text on DOCS (BODY)"));
    // The identifier is assigned by CREATE INDEX, so it can be read from the catalog only now.
    // File names, searches and the lock holder below depend on it.
    identifier_ = catalog("INDEXIDENTIFIER");
    ASSERT_RAN(stage().xdqtext("update index DOCSIX for text"));
    ++updates_;
    for (int p = 0; p < partitions(); ++p) {
        // The folder number is padded to four digits: partition 1 gives "NODE0001". The .ini file
        // of the index must lie in the folder of each partition.
        char part[16];
        std::snprintf(part, sizeof part, "NODE%04d", p);
        EXPECT_TRUE(
            fs::exists(stage().instanceDir() + "/xdqext/indexes/" + part + "/" + identifier_ + ".ini"))
            << "the part of partition " << p;
    }
}

TEST_F(PartitionedRoad, Step04_OneSessionSearchesEveryPartition) {
    // Twelve words with two statements each add 24 to searches_. The refused statement below is
    // not counted.
    expectSearchesFollow();
    // The row-range function takes an index of one partition only.
    const Ran ran = stage().psql("SELECT count(*) FROM XDQEXT.TEXTSEARCHROWS(" +
                                 searches().arguments("\"kiwi\"") + ", NULL, NULL, 0, 0, 100) AS T");
    EXPECT_NE(ran.exitCode, 0);
    EXPECT_TRUE(holds(ran, "TVX0285E")) << describe(ran);
}

TEST_F(PartitionedRoad, Step05_ChangesOnEveryPartitionAreUpdated) {
    // Rows of every partition inserted, updated, given new keys and deleted.
    std::string statements;
    // Each change is added to the script and made in the model side by side, so that both end in
    // the same state. The twelve new rows pair "kiwi" with each word once: 73 reads "kiwi kiwi",
    // 84 reads "kiwi apple".
    for (int id = 73; id <= 84; ++id) {
        statements +=
            "INSERT INTO DOCS VALUES (" + std::to_string(id) + ", 'kiwi " + words()[id % 12] + "');\n";
        docs_.insert(id, "kiwi " + words()[id % 12]);
    }
    // The repeated word makes the expected match count two, and the words these rows held before
    // must no longer find them.
    for (int id = 11; id <= 16; ++id) {
        statements += "UPDATE DOCS SET BODY = 'plum plum' WHERE ID = " + std::to_string(id) + ";\n";
        docs_.update(id, "plum plum");
    }
    // The text stays while the key changes, so the index must drop the old key and take the new
    // one. Adding 1000 keeps the new keys clear of those in use.
    for (int id = 21; id <= 26; ++id) {
        statements +=
            "UPDATE DOCS SET ID = " + std::to_string(id + 1000) + " WHERE ID = " + std::to_string(id) + ";\n";
        docs_.rekey(id, id + 1000);
    }
    // Row 35 held "pear plum peach"; if its key stayed in the index, the key list for "plum" would
    // show it.
    for (int id = 31; id <= 36; ++id) {
        statements += "DELETE FROM DOCS WHERE ID = " + std::to_string(id) + ";\n";
        docs_.remove(id);
    }
    change(statements);
    placed_ = rowsByPartition();
    ASSERT_RAN(stage().xdqtext("update index DOCSIX for text"));
    ++updates_;
    // An empty log table shows that the update consumed the logged changes of every partition.
    EXPECT_EQ(value("SELECT count(*) FROM XDQEXT." + catalog("LOGTABLENAME")), "0") << "every change taken";
    expectSearchesFollow();
    // "plum" reaches changed rows of two kinds: 11 to 16 with their new text, and former row 23,
    // "pear plum", under its new key 1023.
    searches().expectJoinFollows(docs_, "plum", searches_);
}

TEST_F(PartitionedRoad, Step06_EachPartitionReportsItsServicesAndLocks) {
    for (int p = 0; p < partitions(); ++p) {
        SCOPED_TRACE(p);
        // A shared lock held on partition p shows in p's list alone.
        const std::unique_ptr<tvxtest::ChildProcess> holder = stage().ownerProcess(
            TVX_ROAD_LOCK_CHILD, {stage().instance(), "TVXDB", identifier_, "S"}, {node(p)});
        // Waits until the second process reports its lock; a listing taken earlier could miss it.
        ASSERT_EQ(holder->line(), "held");
        for (int q = 0; q < partitions(); ++q) {
            const Ran ran = stage().xdqtext("control list all locks for database TVXDB", {node(q)});
            EXPECT_EQ(ran.exitCode, 0) << describe(ran);
            // The space before the number matters: without it "10 locks are listed" would pass for
            // 0. With two partitions and p = 0, partition 0 must list one lock and partition 1
            // none.
            EXPECT_TRUE(holds(ran, q == p ? " 1 locks are listed" : " 0 locks are listed")) << q << "\n"
                                                                                            << describe(ran);
        }
        // The holder must have ended before the next round, which expects no lock on this
        // partition.
        holder->send("");
        EXPECT_EQ(holder->wait(), 0);
    }
}

TEST_F(PartitionedRoad, Step07_AStoppedPartitionFailsTheSearchesThatNeedItsPart) {
    // The last partition's instance service stopped as STOP stops it there.
    const int stopped = partitions() - 1;
    const std::string parameters = stage().work() + "/stop.par";
    const std::string errors = stage().work() + "/stop.err";
    // The shell runs as the instance owner, printf turns the escapes into CR LF line ends, and the
    // error file is created empty.
    ASSERT_RAN(stage().owner("/bin/sh", {"-c", "printf 'STRING\\r\\n-i " + stage().instance() +
                                                   "\\r\\n-f stop\\r\\nNODE\\r\\n-n\\r\\nEND\\r\\n' > " +
                                                   parameters + " && : > " + errors}));
    // For partition 1 the selector is "<<+1<"; its number must match the one given with -n.
    const std::string selector = "<<+" + std::to_string(stopped) + "<";
    ASSERT_RAN(stage().owner(
        "xdq_all", {selector, "tvxprisc", "-n", std::to_string(stopped), "-p", parameters, "-e", errors}));
    Ran ran = stage().xdqtext("control status", {node(stopped)});
    EXPECT_TRUE(holds(ran, "TVX0184E")) << describe(ran);
    ran = stage().xdqtext("control status", {node(0)});
    EXPECT_TRUE(holds(ran, "TVX0002I")) << describe(ran);

    // What needs the stopped part fails with the product's error; the rows
    // of the other partitions still answer.
    ran = stage().psql("SELECT count(*) FROM " + table() + " WHERE " +
                       searches().scalar("TEXTMATCH", "kiwi") + " = 1");
    EXPECT_NE(ran.exitCode, 0);
    EXPECT_TRUE(holds(ran, "TVX0184E")) << describe(ran);
    ran = stage().psql("SELECT count(*) FROM XDQEXT.TEXTSEARCH(" + searches().arguments("\"kiwi\"") +
                       ", NULL, NULL) AS T");
    EXPECT_NE(ran.exitCode, 0);
    EXPECT_TRUE(holds(ran, "TVX0184E")) << describe(ran);
    // Taken here so that the summary's claim covers the checks up to this point and not the
    // restart below.
    stoppedFailed_ = !HasFailure();
    // The placement is asked of the host again, and the set is copied because the map is a
    // temporary. It would be empty if the partition held no rows.
    const std::set<int> unreachable = rowsByPartition()[stopped];
    Rows expected;
    for (const int id : docs_.holding("kiwi"))
        if (unreachable.count(id) == 0) expected.push_back({std::to_string(id)});
    Rows rows;
    // OFFSET 0 keeps PostgreSQL from merging the subquery into the outer one. Without it the
    // planner could call TEXTMATCH on rows of the stopped partition before the filter removes
    // them, and the statement would fail.
    ran =
        stage().psql("SELECT ID FROM (SELECT * FROM " + table() + " D WHERE xdqhost.row_partition(D.*) <> " +
                         std::to_string(stopped) + " OFFSET 0) AS D WHERE " +
                         searches().scalar("TEXTMATCH", "kiwi") + " = 1 ORDER BY ID",
                     &rows);
    ASSERT_RAN(ran);
    EXPECT_EQ(rows, expected) << describe(ran);

    // START starts the stopped partition's service and reports the others
    // as running already.
    ran = stage().xdqtext("start");
    // The exit code is 1 although the stopped service does start, because the others were running;
    // the status below is what proves the start.
    EXPECT_EQ(ran.exitCode, 1) << describe(ran);
    EXPECT_TRUE(holds(ran, "TVX0185E")) << describe(ran);
    ran = stage().xdqtext("control status", {node(stopped)});
    ASSERT_RAN(ran);
    // Repeats the full comparison of step 5, now with the restarted partition answering again.
    expectSearchesFollow();
}

TEST_F(PartitionedRoad, Step08_EverythingIsTakenDown) {
    ASSERT_RAN(stage().xdqtext("drop index DOCSIX for text"));
    std::vector<std::string> left;
    // The walk is recursive because the files lie in one folder per partition; rfind with position
    // 0 tests for a name that begins with the identifier.
    for (const auto& entry : fs::recursive_directory_iterator(stage().instanceDir() + "/xdqext/indexes"))
        if (entry.path().filename().string().rfind(identifier_, 0) == 0) left.push_back(entry.path());
    // The message is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(left.empty()) << left.front();
    ASSERT_RAN(stage().xdqtext("disable database for text connect to TVXDB"));
    ASSERT_RAN(stage().xdqtext("stop"));
    for (int p = 0; p < partitions(); ++p) {
        const Ran ran = stage().xdqtext("control status", {node(p)});
        EXPECT_EQ(ran.exitCode, 1);
        EXPECT_TRUE(holds(ran, "TVX0184E")) << describe(ran);
    }
    unregisterAndDestroy();
    // HasFailure() also covers the checks inside unregisterAndDestroy(), so the summary claims a
    // full takedown only if those passed too.
    takenDown_ = !HasFailure();
}

}  // namespace
