// The whole system by command on a kit instance of the road's own, in the
// order a user goes: the instance registered and started, a database
// enabled, a table indexed, searched from SQL, changed, updated by hand and
// by the scheduler, its locks listed, the support report collected, the
// database migrated, and everything taken down again. Each step is one test;
// they share the instance and run in order, and a step that fails stops the
// road (the later steps skip). Expected search answers come from the table
// as the road changed it (road_docs.h).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/read_file.h"
#include "tests/system/road_docs.h"
#include "tests/system/road_kit.h"
#include "tests/system/road_search.h"
#include "tests/system/road_suite.h"

namespace {

namespace fs = std::filesystem;
using road::describe;
using road::Ran;
using road::Rows;

using tvxtest::readFile;

// The members are static because GoogleTest builds a new fixture object for each test. Step 3
// fills in the names taken from the catalog, and the counters and the model carry the effect of
// one step into the checks of the next.
class Road : public road::Suite<Road> {
protected:
    static void SetUpTestSuite() {
        // The service and the test read local time in the system's zone.
        ::unsetenv("TZ");
        ::tzset();
        // The stage is made after tzset(), which makes the local time that steps 3 and 6 compute
        // follow the changed environment. finish() deletes it.
        stage_ = new road::Stage;
    }
    static void TearDownTestSuite() { finish("road", summarize); }

    // The searches of the index, once it exists.
    static road::Searches searches() { return road::Searches(stage(), identifier_, table()); }
    // Returns the argument list as SQL text for statements that a step writes itself; it runs no
    // search.
    static std::string search(const std::string& argument) { return searches().arguments(argument); }
    static std::string table() { return stage().ownerId() + ".DOCS"; }
    static void expectSearchesFollow() {
        searches().expectFollow(docs_, road::Docs::vocabulary(), searches_);
    }
    static void expectJoinFollows(const std::string& word) {
        searches().expectJoinFollows(docs_, word, searches_);
    }

    // A DML script of the host dialect run through `xdqkit sql`.
    static void change(const std::string& statements) { ASSERT_RAN(stage().script(statements)); }

    // A row inserted, one updated under its key, one given a new key and
    // one deleted, in the table and in its model.
    static void changeEveryWay(const std::pair<int, std::string>& inserted,
                               const std::pair<int, std::string>& updated, const std::pair<int, int>& rekeyed,
                               int deleted) {
        // One script makes the four changes in this order, and the model below repeats them in the
        // same order. They need four different rows that fit the current state: step 6, for
        // example, gives a new key to row 7, which step 5 inserted.
        change("INSERT INTO DOCS VALUES (" + std::to_string(inserted.first) + ", '" + inserted.second +
               "');\n" + "UPDATE DOCS SET BODY = '" + updated.second + "' WHERE ID = " +
               std::to_string(updated.first) + ";\nUPDATE DOCS SET ID = " + std::to_string(rekeyed.second) +
               " WHERE ID = " + std::to_string(rekeyed.first) +
               ";\nDELETE FROM DOCS WHERE ID = " + std::to_string(deleted) + ";\n");
        docs_.insert(inserted.first, inserted.second);
        docs_.update(updated.first, updated.second);
        docs_.rekey(rekeyed.first, rekeyed.second);
        docs_.remove(deleted);
    }

    static std::string logTable() { return "XDQEXT." + logTable_; }
    // The count comes as text from value(), and `polls` is passed on as its quiet flag for calls
    // repeated in a wait loop.
    static int logRows(bool polls = false) {
        return std::atoi(value("SELECT count(*) FROM " + logTable(), polls).c_str());
    }
    // The updates that the event view shows ended.
    static int updatesEnded() {
        return std::atoi(
            value("SELECT count(*) FROM XDQEXT." + eventView_ + " WHERE MESSAGE LIKE 'TVX0004I%'").c_str());
    }

    // Polls `condition` every 100 milliseconds for at most `seconds`: the
    // road waits here for work of a process it did not start.
    template <class Condition>
    static bool within(int seconds, Condition condition) {
        // The limit is measured on the steady clock, so a change of the wall clock does not
        // shorten or stretch it. The condition is tested before the time, so it runs at least
        // once, and the wait can exceed the limit by the length of one test and one pause.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    static void summarize() {
        // Runs only when no step failed; otherwise finish() prints where the road stopped.
        std::cout << "road: " << stage().commands() << " commands on instance " << stage().instance() << ": "
                  << byCommand_ << " updates by command and " << byScheduler_
                  << " by the scheduler at minute " << minute_ << ", " << searches_
                  << " searches from SQL following " << docs_.rows().size() << " rows, " << sections_
                  << " report sections in order"
                  << (migrated_ ? ", migrated from KQV V9.5.0 to KQV V9.7.0" : "")
                  << (takenDown_ ? ", nothing of the product left" : "") << std::endl;
    }

    static inline road::Docs docs_;
    static inline std::string identifier_;
    static inline std::string logTable_;
    static inline std::string eventView_;
    // Minute of the hour, 0 to 59, chosen in step 3 and waited for in step 6.
    static inline int minute_ = 0;
    // The two update counters together must equal the number of started and ended events in the
    // support report of step 8, so an added update has to be counted here.
    static inline int byCommand_ = 0;
    static inline int byScheduler_ = 0;
    // Set from HasFailure() at the end of the checks they stand for, so the summary mentions the
    // migration and the takedown only when those checks passed.
    static inline bool migrated_ = false;
    static inline bool takenDown_ = false;
    static inline int searches_ = 0;
    static inline int sections_ = 0;
};

TEST_F(Road, Step01_TheInstanceIsRegisteredAndStarted) {
    std::string problem;
    ASSERT_TRUE(stage().makeInstance({}, &problem)) << problem;

    // This instance is made without a partition count, so the registration takes no -n switch.
    Ran ran = stage().owner("tvxreg", {"register", stage().instance()});
    ASSERT_RAN(ran);
    EXPECT_NE(ran.output.find("TVX0001I"), std::string::npos) << describe(ran);
    ASSERT_RAN(stage().xdqtext("start"));
    ran = stage().xdqtext("control status");
    ASSERT_RAN(ran);
    EXPECT_NE(ran.output.find("TVX0002I The instance services are running."), std::string::npos)
        << describe(ran);
}

TEST_F(Road, Step02_TheDatabaseIsEnabledAndTheTableFilled) {
    // The authority that ENABLE asks of its user, which the instance owner
    // does not hold on a database of the kit's user.
    change("GRANT DBADM ON DATABASE TO USER " + stage().ownerId() + ";\n");
    const Ran ran = stage().xdqtext("enable database for text connect to TVXDB");
    ASSERT_RAN(ran);
    EXPECT_NE(ran.output.find("TVX0001I"), std::string::npos) << describe(ran);

    std::string statements = "CREATE TABLE DOCS (ID INTEGER NOT NULL PRIMARY KEY, BODY CLOB(1M));\n";
    // Each row gets its own INSERT, with its text taken straight from the model; a body must
    // therefore hold no single quote.
    for (const auto& [id, body] : docs_.rows())
        statements += "INSERT INTO DOCS VALUES (" + std::to_string(id) + ", '" + body + "');\n";
    change(statements);
    // Compares the table with the model before an index exists, so that a bad load is not mistaken
    // for a search error later.
    EXPECT_EQ(value("SELECT count(*) FROM " + table()), std::to_string(docs_.rows().size()));
}

TEST_F(Road, Step03_TheIndexIsCreatedAndLoaded) {
    // The minute of the schedule lies half an hour from the services' clock
    // until step 6 moves that clock to it.
    const time_t now = ::time(nullptr);
    tm local{};
    ::localtime_r(&now, &local);
    // Half an hour ahead, wrapped at the hour: at 14:45 it gives (45 + 30) % 60 = 15, and the
    // schedule reads "D(*) H(*) M(15)". A nearer minute could let the scheduler run an update in
    // the middle of steps 3 to 5 and upset their counts.
    minute_ = (local.tm_min + 30) % 60;
    const std::string frequency = "D(*) H(*) M(" + std::to_string(minute_) + ")";
    ASSERT_RAN(stage().xdqtext("create index DOCSIX for text on DOCS (BODY) update frequency " + frequency));
    // These names exist only after CREATE INDEX. They are read once and serve the log checks, the
    // event checks, the report and the search for leftovers.
    identifier_ = catalog("INDEXIDENTIFIER");
    logTable_ = catalog("LOGTABLENAME");
    eventView_ = catalog("EVENTVIEWNAME");
    // The update mode is 0 until the first update and 1 after it; the trigger counts around the
    // update show the same change from the side of the host.
    EXPECT_EQ(catalog("UPDATEMODE"), "0");
    // Internal triggers are left out, since PostgreSQL makes those itself for constraints.
    EXPECT_EQ(value("SELECT count(*) FROM pg_trigger WHERE NOT tgisinternal AND tgrelid = '" + table() +
                    "'::regclass"),
              "0")
        << "CREATE INDEX starts no change tracking";

    ASSERT_RAN(stage().xdqtext("update index DOCSIX for text"));
    ++byCommand_;
    EXPECT_EQ(catalog("UPDATEMODE"), "1");
    EXPECT_NE(value("SELECT count(*) FROM pg_trigger WHERE NOT tgisinternal AND tgrelid = '" + table() +
                    "'::regclass"),
              "0")
        << "the first update starts the change tracking";
    // The table has not changed since the tracking began, so nothing may be logged yet.
    EXPECT_EQ(logRows(), 0);
}

TEST_F(Road, Step04_TheIndexIsSearchedFromSql) {
    expectSearchesFollow();
    // Follows one word from the index back to the table, to show that the packed keys can be
    // joined.
    expectJoinFollows("melon");

    // Every occurrence of the word tagged in the document of one match.
    Rows rows;
    // The row function supplies the match positions that TEXTHIGHLIGHT needs. Its keys are packed,
    // so the table's ID is packed for the join, and the statement is narrowed to row 4.
    Ran ran = stage().psql(
        "SELECT D.ID, XDQEXT.TEXTHIGHLIGHT(D.BODY, T.POSITIONS, 'TAGS=(\"<b>\",\"</b>\")') FROM " + table() +
            " D, XDQEXT.TEXTSEARCHROWS(" + search("\"kiwi\"") +
            ", NULL, NULL, 0, 0, 100) AS T WHERE T.KEY = SYSTARQ.PACK_TEXT_KEY(D.ID) AND D.ID = 4",
        &rows);
    ASSERT_RAN(ran);
    // All three occurrences of "kiwi" carry tags and "melon" stays plain, so the positions must
    // cover more than the first match.
    EXPECT_EQ(rows, (Rows{{"4", "<b>kiwi</b> <b>kiwi</b> <b>kiwi</b> melon"}})) << describe(ran);
    // Counted by hand, because this statement does not go through the helpers that count their
    // own.
    ++searches_;

    // A thesaurus in the instance's thesaurus folder: the synonym of "car"
    // finds the row that holds only "automobile".
    const std::string definition = stage().work() + "/roadthes.def";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before xdqextth reads it.
    std::ofstream(definition, std::ios::binary) << ":WORDS:SYNONYM\ncar\nautomobile\n";
    // The test process writes the file but the instance owner compiles it, so it must be readable
    // for others whatever the umask is.
    ASSERT_EQ(::chmod(definition.c_str(), 0644), 0);
    const std::string folder = stage().instanceDir() + "/xdqext/thes";
    // Made by the instance owner; -p accepts a folder that exists already.
    ASSERT_RAN(stage().owner("/bin/mkdir", {"-p", folder}));
    ASSERT_RAN(stage().owner("xdqextth", {"-f", definition, "-ccsid", "1208", "-t", folder + "/"}));
    ran = stage().psql("SELECT ID FROM " + table() + " WHERE XDQEXT.TEXTMATCH(SYSTARQ.PACK_TEXT_KEY(ID), " +
                           search("THESAURUS \"roadthes\" EXPAND SYNONYM TERM OF \"car\"") +
                           ") = 1 ORDER BY ID",
                       &rows);
    ASSERT_RAN(ran);
    // Row 6 can come only through the synonym, because it does not hold the word "car" itself.
    EXPECT_EQ(rows, (Rows{{"6"}})) << describe(ran);
    ++searches_;
}

TEST_F(Road, Step05_ChangesAreLoggedAndUpdatedByHand) {
    // Inserts row 7, gives row 2 a new text, moves row 3 to key 30 and deletes row 4.
    changeEveryWay({7, "grape kiwi"}, {2, "grape plum"}, {3, 30}, 4);
    // A lower bound, so that a change may log more than one row.
    EXPECT_GE(logRows(), 4) << "every change is logged";

    ASSERT_RAN(stage().xdqtext("update index DOCSIX for text"));
    ++byCommand_;
    // Checked before the searches, so that a wrong answer there cannot come from a change still
    // waiting in the log.
    EXPECT_EQ(logRows(), 0) << "the update takes every logged change";
    expectSearchesFollow();
    // "grape" stands in the inserted row 7 and in the new text of row 2, so the join covers both
    // kinds of change.
    expectJoinFollows("grape");
}

TEST_F(Road, Step06_TheSchedulerUpdatesAtItsMinute) {
    // Moves row 7, which the previous step inserted, to key 70 and deletes row 1.
    changeEveryWay({8, "banana grape"}, {5, "plum plum kiwi"}, {7, 70}, 1);
    // Fatal on purpose: the wait below looks for an empty log, which would mean nothing if it were
    // empty from the start.
    ASSERT_GE(logRows(), 4);
    // The last update time and the number of ended updates are noted before the services restart,
    // as the base for what the scheduler adds.
    const std::string updated = catalog("UPDATETIME");
    const int ended = updatesEnded();

    // The services again, their wall clock three seconds before the
    // schedule's minute; no command starts the update.
    ASSERT_RAN(stage().xdqtext("stop"));
    const time_t now = ::time(nullptr);
    // Rounds up to the next full minute: 1000 seconds give (16 + 1) * 60 = 1020.
    time_t due = (now / 60 + 1) * 60;
    // Goes on minute by minute until the local minute is the scheduled one. At 14:47:20 with
    // minute 15 it starts from 14:48:00 and takes 27 steps to 15:15:00. Asking localtime_r each
    // time also suits zones whose offset is not a whole hour.
    for (tm local{}; ::localtime_r(&due, &local), local.tm_min != minute_;) due += 60;
    // In the same example the offset is 15:14:57 less 14:47:20, which is 1657 seconds. The
    // services then reach the minute after about three seconds of real time.
    ASSERT_RAN(stage().xdqtext("start", {"XDQ_TEST_CLOCK_OFFSET=" + std::to_string(due - 3 - now)}));
    const auto begin = std::chrono::steady_clock::now();
    // Both conditions must hold: a new update time and a log that has been emptied. The quiet flag
    // is set because the statements repeat at short intervals.
    const bool ran = within(60, [&] { return catalog("UPDATETIME", true) != updated && logRows(true) == 0; });
    ASSERT_TRUE(ran) << "no scheduled update; diagnostic log:\n"
                     << readFile(stage().instanceDir() + "/xdqdiag.log");
    const auto waited =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - begin);
    stage().note("the scheduled update has ended after " + std::to_string(waited.count()) + " s");
    ++byScheduler_;
    // Compares the two times as text. The loop above asked only for a different value; this asks
    // for a later one.
    EXPECT_GT(catalog("UPDATETIME"), updated);
    // Exactly one more, so a second scheduled run within the wait would fail here.
    EXPECT_EQ(updatesEnded(), ended + 1) << "the event view shows the scheduled run";
    expectSearchesFollow();
    expectJoinFollows("plum");
}

TEST_F(Road, Step07_LocksAreListed) {
    const std::unique_ptr<tvxtest::ChildProcess> holder =
        stage().ownerProcess(TVX_ROAD_LOCK_CHILD, {stage().instance(), "TVXDB", identifier_, "S"});
    // The listing must not start before the other process has its lock.
    ASSERT_EQ(holder->line(), "held");
    Ran ran = stage().xdqtext("control list all locks for database TVXDB");
    // The holder is released and awaited before the listing is checked, so a failed listing does
    // not leave the step with the lock still held.
    holder->send("");
    EXPECT_EQ(holder->wait(), 0);
    ASSERT_RAN(ran);
    // The index's line: database, schema, index, then one shared lock.
    std::istringstream listing(ran.output);
    std::vector<std::string> line;
    // Picks the line that names the index, with spaces around the name so that a longer name does
    // not match, and splits it into words: database, schema, index, number of shared locks.
    for (std::string text; std::getline(listing, text);)
        if (text.find(" DOCSIX ") != std::string::npos) {
            std::istringstream words(text);
            for (std::string w; words >> w;) line.push_back(w);
        }
    // Fatal, because the checks below read up to the fourth word.
    ASSERT_GE(line.size(), 4u) << describe(ran);
    EXPECT_EQ(line[0], "TVXDB") << describe(ran);
    EXPECT_EQ(line[1], stage().ownerId()) << describe(ran);
    EXPECT_EQ(line[3], "1") << "the shared lock of the second process\n" << describe(ran);
    EXPECT_NE(ran.output.find("1 locks are listed"), std::string::npos) << describe(ran);

    // The same command after the release: the index must be gone from the list, which shows that
    // the count above came from the other process.
    ran = stage().xdqtext("control list all locks for database TVXDB");
    ASSERT_RAN(ran);
    EXPECT_EQ(ran.output.find("DOCSIX"), std::string::npos) << describe(ran);
    EXPECT_NE(ran.output.find(" 0 locks are listed"), std::string::npos) << describe(ran);

    ran = stage().xdqtext("control show cache status for database TVXDB index DOCSIX");
    ASSERT_RAN(ran);
    EXPECT_NE(ran.output.find("TVX0401I The cache of the text index \"" + stage().ownerId() +
                              "\".\"DOCSIX\" is not activated."),
              std::string::npos)
        << describe(ran);
}

TEST_F(Road, Step08_TheSupportReportIsCollected) {
    const std::string temporary = stage().work() + "/tmp";
    // A folder of the step's own, open to the instance owner alone. TMPDIR points the report
    // command at it, so the check at the end can tell whether the command left anything behind.
    ASSERT_RAN(stage().owner("/bin/mkdir", {"-m", "0700", temporary}));
    const Ran ran =
        stage().owner("xdqextsupport", {"report", "TVXDB", "DOCS", "BODY"}, {"TMPDIR=" + temporary});
    ASSERT_RAN(ran);
    EXPECT_NE(ran.output.find("The xdqextsupport command completed successfully"), std::string::npos)
        << describe(ran);
    const std::string report = readFile(stage().work() + "/report");
    // The separator line of the report, 81 hyphens, from which the expected headings below are
    // composed.
    const std::string frame(81, '-');
    // Taken from the model as the earlier steps left it, so the report must show the current
    // number of rows and not the first one.
    const std::string rows = std::to_string(docs_.rows().size());
    // What the report holds, in this order.
    const std::vector<std::string> sections = {
        "\n\n" + frame +
            "\nTHIS FILE CONTAINS XDQ VELMORA DEBUG INFORMATION TO BE SUBMITTED TO TARQ SUPPORT\n",
        frame + "\nCurrent date and time\n" + frame + "\n",
        "database name:\t TVXDB\ntable name:\tDOCS\ntext column:\tBODY\n",
        "\nname and version of operating system\n",
        "\nxdqlevel\n" + frame + "\nXDQ/",
        "\nversion of xdqtext\n" + frame + "\nTVX0380I",
        "\nget indexname, indexidentifier, format from xdqext.textcolumns\n",
        "\nDOCSIX ",
        " " + identifier_ + " ",
        " TEXT ",
        "\ncontent of xdqext.textindexes\n",
        stage().ownerId() + " ",
        "DOCSIX ",
        "\ndescribe on tables with indexes\n",
        "\n" + table() + ":\n",
        "\nINTEGER ",
        " ID ",
        "\nCLOB(",
        " BODY ",
        "\nnumber of rows of each table with indexes\n" + frame + "\n" + table() + ":\trows = " + rows + " ",
        "\ncontent of log-table\n",
        "\nXDQEXT." + eventView_ + ":\n",
        "\nOPERATION ",
        "\ndatabase manager configuration\n",
        "\ndatabase configuration for TVXDB\n",
        "\nCache-Info",
        "TVX0401I",
        "\nget control all locks\n",
        " 0 locks are listed",
        "\nlockmanager-configuration-file\n" + frame + "\n<DEFAULT UWAIT=\"1\"",
        "\nIndexconfigurationfile\n",
        "/" + identifier_ + ".ini:\n",
        "\ncontent of modelfile\n",
        "/" + identifier_ + ".mdx:\n",
    };
    size_t at = 0;
    for (const std::string& section : sections) {
        // Each search begins behind the previous find, so the fragments must appear in the listed
        // order, and one that is listed twice must appear twice. A fragment of 10 characters found
        // at 40 moves the start to 50.
        const size_t found = report.find(section, at);
        ASSERT_NE(found, std::string::npos)
            << "missing after offset " << at << ": " << section << "\nreport:\n"
            << report;
        at = found + section.size();
        // Counts the fragments found, for the summary line.
        ++sections_;
    }
    // The event rows of every update, the scheduled one last.
    const size_t events = report.find("\nXDQEXT." + eventView_ + ":\n");
    // Cuts out the part from the event view's heading to the next main heading. Both were found
    // above, so neither position is npos here.
    const std::string eventRows =
        report.substr(events, report.find("\ndatabase manager configuration") - events);
    int started = 0, ended = 0;
    // Moving on by one character after a find is enough to reach the next occurrence; the spaces
    // around the code keep it a separate field.
    for (size_t at = 0; (at = eventRows.find(" TVX0003I ", at)) != std::string::npos; ++at) ++started;
    for (size_t at = 0; (at = eventRows.find(" TVX0004I ", at)) != std::string::npos; ++at) ++ended;
    // Two updates by command, in steps 3 and 5, and one by the scheduler make three started and
    // three ended.
    EXPECT_EQ(started, byCommand_ + byScheduler_) << eventRows;
    EXPECT_EQ(ended, byCommand_ + byScheduler_) << eventRows;
    EXPECT_TRUE(fs::is_empty(temporary)) << "no temporary file is left";
}

TEST_F(Road, Step09_TheDatabaseIsMigrated) {
    // The release label of 9.5 and one routine fenced, as that release
    // left them.
    stage().remark(
        "xdqextmdb migrates only a database that an older release enabled: the label and a routine are "
        "set back as release 9.5 left them.");
    change(
        "UPDATE XDQEXT.TDBDEFAULTS SET VALUE = 'KQV V9.5.0' WHERE NAME = 'VERSION';\n"
        "ALTER SPECIFIC FUNCTION \"XDQEXT\".\"TVX1A1\" FENCED;\n");
    const std::string fenced =
        "SELECT FENCED FROM SYSCAT.ROUTINES WHERE ROUTINESCHEMA = 'XDQEXT' AND SPECIFICNAME = 'TVX1A1'";
    // Confirms the starting state; otherwise the "N" expected after the migration could have been
    // there before.
    ASSERT_EQ(value(fenced), "Y");
    const std::string log = stage().install() + "/xdqext/xdqextmtvxdb.log";

    Ran ran = stage().owner("xdqextmdb", {"TVXDB"});
    ASSERT_RAN(ran);
    EXPECT_EQ(value("SELECT VALUE FROM XDQEXT.TDBDEFAULTS WHERE NAME = 'VERSION'"), "KQV V9.7.0");
    EXPECT_EQ(value(fenced), "N");
    const std::string logged = readFile(log);
    // The messages may stand in any order. "TVX0928" is given without its last letter, so it
    // matches with whatever letter follows.
    for (const char* message : {"TVX0923I", "TVX0928", "TVX0936I"})
        EXPECT_NE(logged.find(message), std::string::npos) << message << "\nlog:\n" << logged;
    ran = stage().xdqtext("control status");
    // The services ran until the migration, so this shows that they are down afterwards and why
    // they are started again below.
    EXPECT_EQ(ran.exitCode, 1) << describe(ran);
    EXPECT_NE(ran.output.find("TVX0184E"), std::string::npos) << "the services are stopped\n"
                                                              << describe(ran);

    // Set before the restart, so it speaks for the migration's own checks and not for the searches
    // that follow.
    migrated_ = !HasFailure();
    ASSERT_RAN(stage().xdqtext("start"));
    // The index was not built again, so these searches show that it still answers after the
    // migration.
    expectSearchesFollow();
}

TEST_F(Road, Step10_EverythingIsTakenDown) {
    // The takedown goes from the inside out: the index, the database's enabling, the services,
    // then the instance.
    ASSERT_RAN(stage().xdqtext("drop index DOCSIX for text"));
    EXPECT_EQ(value("SELECT count(*) FROM XDQEXT.TTEXTINDEXES"), "0");
    EXPECT_EQ(value("SELECT count(*) FROM pg_trigger WHERE NOT tgisinternal AND tgrelid = '" + table() +
                    "'::regclass"),
              "0");
    // The log and event tables and views are named after the identifier.
    EXPECT_EQ(value("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
                    "n.nspname = 'xdqext' AND upper(c.relname) LIKE '%" +
                    identifier_ + "%'"),
              "0")
        << "no log or event table";
    // Collects files and folders whose names begin with the identifier, at any depth below the
    // index folder.
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(stage().instanceDir() + "/xdqext/indexes"))
        if (entry.path().filename().string().rfind(identifier_, 0) == 0) left.push_back(entry.path());
    EXPECT_TRUE(left.empty()) << left.front();

    ASSERT_RAN(stage().xdqtext("disable database for text connect to TVXDB"));
    // Counts ordinary tables and views in the product's schema; the next check does the same for
    // its routines.
    EXPECT_EQ(value("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
                    "n.nspname = 'xdqext' AND c.relkind IN ('r', 'v')"),
              "0")
        << "no catalog table or view";
    EXPECT_EQ(value("SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE "
                    "n.nspname = 'xdqext'"),
              "0")
        << "no function or procedure";
    ASSERT_RAN(stage().xdqtext("stop"));
    Ran ran = stage().xdqtext("control status");
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_NE(ran.output.find("TVX0184E"), std::string::npos) << describe(ran);
    // Disabling a second time must be refused, which shows that the first call took effect.
    ran = stage().xdqtext("disable database for text connect to TVXDB");
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_NE(ran.output.find("TVX0141E"), std::string::npos) << describe(ran);

    // Comes last because it removes the root of the instance, which the commands above still need.
    unregisterAndDestroy();
    // Includes the failures recorded inside unregisterAndDestroy().
    takenDown_ = !HasFailure();
}

}  // namespace
