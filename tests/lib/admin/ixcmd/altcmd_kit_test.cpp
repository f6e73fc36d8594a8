// ALTER INDEX on the kit's database: a real catalog record of an index with
// a persistent cache, the command built by the parser from the text, and
// the two workers and the scheduler control program as the recording
// program, run under their names from an installation of the test's own.
#include <algorithm>
#include <fstream>
#include <map>
#include <memory>

#include "ixcmd_installed.h"
#include "lib/admin/factory/tvxcmdfac.h"
#include "tvxevtbl.h"
#include "tvxixex.h"

namespace {

using namespace ixcmdtest;
using cmdtest::Entry;

const char* const kName = "AIX";
// The parser's text names the index by kName. The catalog rows and the workers' "-x" parameter go
// by kId, so row(), change() and workerFile() use that one.
const char* const kId = "IX000009";

// Opens the command's single steps and fields to the tests and overrides nothing. A test can stop
// after checkRequest, call alterTextIndex without execute, or preset ivNodeList.
struct Alter : TvxAlterCommand {
    using TvxAlterCommand::alterTextIndex;
    using TvxAlterCommand::checkRequest;
    using TvxAlterCommand::createIndexObject;
    using TvxAlterCommand::dropTextIndex;
    using TvxAlterCommand::execute;
    using TvxAlterCommand::ivCacheDirectory;
    using TvxAlterCommand::ivCacheOptionsGiven;
    using TvxAlterCommand::ivIndexDirectory;
    using TvxAlterCommand::ivIndexInformation;
    using TvxAlterCommand::ivNodeList;
    using TvxAlterCommand::ivPersistentCache;
    using TvxAlterCommand::ivWorkDirectory;
    using TvxAlterCommand::setConnection;
    using TvxAlterCommand::TvxAlterCommand;
};

// The server factory's parse of a text, made into the test's command.
struct AlterFactory : TvxServerCommandFactory {
    // The user goes to the base class and into user_ as well, because createObject below builds
    // the command itself and has to pass the user on.
    explicit AlterFactory(const std::string& user)
        : TvxServerCommandFactory(hosttest::kAlias, user), user_(user) {}
    // Makes an Alter whatever identifier the parse found. The caller of createCommand owns the
    // object, which outlives the factory.
    TvxCommand* createObject(const TvxCommandInput& input, TvxError& error) override {
        return new Alter(input, hosttest::kAlias, user_, error);
    }
    std::string user_;
};

// Opens the constructors and checkAndFinalize, so that SetUp can build a catalog record without
// running CREATE INDEX.
struct Made : TvxTextIndexExtendedInformation {
    using TvxTextIndexExtendedInformation::checkAndFinalize;
    using TvxTextIndexExtendedInformation::TvxTextIndexExtendedInformation;
};

// The index AIX of kUser over {S}.DOCS as CREATE INDEX writes it: index
// directory /ix, work directory /wk, a daily schedule, update minimum 1,
// commit count 0, a log table, a persistent cache in /cache (maximum 4,
// 50 percent free), its event table; the default cache directory /dflt.
class AlterIndexCommand : public Installed {
protected:
    // All three names lead to the recorder. The tests therefore see which program was started, for
    // which partition and with which parameters, while no index or cache files need to exist under
    // /ix or /cache.
    AlterIndexCommand()
        : Installed({{"tvxpralx", TVX_TEST_RECORDER},
                     {"tvxprdrx", TVX_TEST_RECORDER},
                     {"tvxcsdem", TVX_TEST_RECORDER}}) {}

    void SetUp() override {
        Installed::SetUp();
        // A fatal failure in the base SetUp returns from that function alone. Without this test
        // the code below would go on with an environment that was not set up.
        if (HasFatalFailure()) return;
        // Partitions 0 to 2 are known to the instance although the index is recorded on partition
        // 0 alone. The test with the node list {1, 2} needs the other two.
        std::ofstream(scratch_.file("IXI/xdqnodes.cfg")) << "0 localhost 0\n1 localhost 1\n2 localhost 2\n";
        run("CREATE TABLE {S}.DOCS (ID INTEGER NOT NULL PRIMARY KEY, DOC VARCHAR(200), TITLE VARCHAR(50))");
        run("GRANT CONTROL ON TABLE {S}.DOCS TO USER " + std::string(kUser));
        insert("TFORMATS",
               {{"SOURCEIDENTIFIER", "100000"}, {"SOURCENAME", "'TEXT'"}, {"TARGETIDENTIFIER", "100000"}});
        // This is the value expected when CACHE TABLE PERSISTENT comes without IN and the index
        // has no cache directory of its own.
        insert("TDBDEFAULTS", {{"NAME", "'CACHEDIRECTORY'"}, {"VALUE", "'/dflt'"}, {"TYPE", "0"}});
        TvxError error;
        uint32_t ccsid = 0;
        ASSERT_EQ(TvxUtilities::getDatabaseCcsid(conn_->getDatabaseAlias(), ccsid, error), 0u);
        // The order matters from here on: the setters fill the record in memory, checkAndFinalize
        // completes it, insertEntries writes the catalog rows, and the event table is made from
        // the finished record. A failing step ends SetUp, so no test runs on half an index.
        Made ix(kId, kUser, kName, "/ix", "/wk", schema_, "AEVT", schema_, "AEVV", "D(*)H(*)M(0)", schema_,
                "DOCS", "DOC", static_cast<int>(ccsid), "EN_US", 100000, true, "", *conn_, error);
        ASSERT_EQ(ix.setIncrementalUpdate("XDQEXT", "LOG9", schema_, "LV9", "", "", "", "", "", error), 0u)
            << describe(error);
        ASSERT_EQ(ix.setCommitCount(0, error), 0u) << describe(error);
        ASSERT_EQ(ix.setUpdateMinimum(1, error), 0u) << describe(error);
        ASSERT_EQ(ix.setCacheColumns("\"TITLE\"", 1, error), 0u) << describe(error);
        ASSERT_EQ(ix.setMaximumCacheSize(4, error), 0u) << describe(error);
        ASSERT_EQ(ix.setCachePctFree(50, error), 0u) << describe(error);
        ASSERT_EQ(ix.setCacheDirectory("/cache", error), 0u) << describe(error);
        ASSERT_EQ(ix.setNodeInfo({0}, error), 0u) << describe(error);
        ASSERT_EQ(ix.checkAndFinalize(*conn_, error), 0u) << describe(error);
        ASSERT_EQ(ix.insertEntries(*conn_, error), 0u) << describe(error);
        ASSERT_EQ(TvxEventTable::createTable(ix, "", *conn_, error), 0u) << describe(error);
        // row() reads through another session, which would not see the new rows before this
        // commit.
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
        // kUser names folders outside the instance, as the server's right to
        // write its files lets it.
        ASSERT_TRUE(hosttest::admin("GRANT pg_write_server_files TO " + std::string(kUserRole)));
    }
    // A role belongs to the whole database server and not to one database, so the grant made in
    // SetUp would otherwise outlast this test. It is taken back before the base class clears up.
    void TearDown() override {
        hosttest::admin("REVOKE pg_write_server_files FROM " + std::string(kUserRole));
        Installed::TearDown();
    }

    // Over the index's TTEXTINDEXES row, committed.
    void change(const std::string& assignments) {
        run("UPDATE XDQEXT.TTEXTINDEXES SET " + assignments + " WHERE INDEXIDENTIFIER = '" + kId + "'");
    }

    // ALTER INDEX kUser.AIX FOR TEXT with the clauses, as the parser makes
    // it, on the test's connection.
    std::unique_ptr<Alter> alter(const std::string& clauses, const std::string& user = kUser) {
        // The user is the one who issues the command, while the schema in the text stays kUser.
        // With kNobody the test thus gets a command of one user against the index of another.
        // Clauses "PCTFREE 20" give "ALTER INDEX <kUser>.AIX FOR TEXT PCTFREE 20".
        AlterFactory factory(user);
        uint32_t result = 0;
        TvxError error;
        std::unique_ptr<TvxCommand> made(factory.createCommand(
            1208, "ALTER INDEX " + std::string(kUser) + "." + kName + " FOR TEXT " + clauses, result, error));
        EXPECT_EQ(result, 0u) << clauses << ": " << describe(error);
        // If the parse failed, made is empty, the cast gives null and the caller's ASSERT_NE stops
        // the test. Otherwise release() has to come before the second unique_ptr takes the same
        // object, or it would be deleted twice.
        auto* command = dynamic_cast<Alter*>(made.get());
        if (command == nullptr) return nullptr;
        made.release();
        EXPECT_EQ(command->setConnection(conn_.get(), error), 0u);
        return std::unique_ptr<Alter>(command);
    }
    // The record is read first, with the kit's instance in place (the
    // database's code page is looked up there); execute keeps it.
    uint32_t execute(Alter& command, TvxError& error) {
        // A failure to read the record is returned as it is, and the command is then not executed.
        // Tests that called createIndexObject themselves may still come through here: the record
        // already read stays in use.
        if (const uint32_t read = command.createIndexObject(error); read != 0) return read;
        return installed([&] { return command.execute(error); });
    }

    // The index's catalog row of `table` as another session sees it, by
    // column.
    std::map<std::string, std::string> row(const std::string& table) {
        // Turns the row into one "column=value" line for each column, for example "cachefree=50".
        // The coalesce is needed because joining text with a null gives null, so a null column
        // shows as "NULL". Line feeds become blanks to keep a value on one line. Column names come
        // out in lower case, as PostgreSQL stores unquoted names.
        std::string errors;
        std::map<std::string, std::string> out;
        for (const auto& found : hosttest::psqlRows(
                 "SELECT key || '=' || replace(coalesce(value, 'NULL'), E'\\n', ' ') FROM xdqext." + table +
                     " t, jsonb_each_text(to_jsonb(t)) WHERE t.indexidentifier = '" + kId + "'",
                 &errors)) {
            const std::string field = found.empty() ? std::string() : found.front();
            // Splits at the first '=', so a value may hold further ones.
            out[field.substr(0, field.find('='))] = field.substr(field.find('=') + 1);
        }
        EXPECT_EQ(errors, "");
        // Two empty maps would compare equal, and a missing row would pass for an unchanged one.
        EXPECT_FALSE(out.empty()) << table;
        return out;
    }
    // The columns in which two rows differ.
    static std::vector<std::string> changed(const std::map<std::string, std::string>& before,
                                            const std::map<std::string, std::string>& after) {
        // Walks the columns of `after` in the map's order, so the result is sorted by name and an
        // expected list has to be alphabetical. A column found in `before` alone is not reported.
        std::vector<std::string> out;
        for (const auto& [column, value] : after)
            if (before.count(column) == 0 || before.at(column) != value) out.push_back(column);
        return out;
    }

    // Holds one line for each start, program and partition, such as "tvxpralx 0", in the order of
    // the starts. It is empty when no program ran.
    std::string calls() { return readFile(scratch_.file("calls")); }
    // The calls of the programs, sorted: the partitions run in parallel.
    std::string sortedCalls() {
        // Sorting gives up the order between the programs too. Tests of that order use calls()
        // with a single partition.
        std::vector<std::string> lines;
        std::stringstream in(calls());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        std::string out;
        for (const std::string& line : lines) out += line + "\n";
        return out;
    }
    // Reads for example "tvxprdrx.2.par". A later start of the same program for the same partition
    // replaces the file, so this shows the last one.
    std::string parameters(const std::string& program, int partition = 0) {
        return readFile(scratch_.file(program + "." + std::to_string(partition) + ".par"));
    }
    // Writes for example "tvxpralx.0.do" with 227 in it, which makes the recorder fail with that
    // code for as long as the file is there.
    void fails(const std::string& program, int partition, int code) {
        std::ofstream(scratch_.file(program + "." + std::to_string(partition) + ".do")) << code;
    }
    // A worker's parameter file: the common ones with `own` after "-x".
    std::string workerFile(const std::string& own) {
        // The whole file is compared, so an option too many fails a test just as a missing one
        // does. With `own` as "-xd /ix\r\n" that line stands between "-x IX000009" and "WORD32".
        // Options without a value keep the blank after their name, as in "-CO \r\n".
        return "STRING\r\n-i " + conn_->getInstanceName() + "\r\n-d TVXDB\r\n-x " + kId + "\r\n" + own +
               "WORD32\r\n-c 1208\r\nNODE\r\n-n\r\nEND\r\n";
    }
};

// ---- The request against the index's record ---------------------------------

TEST_F(AlterIndexCommand, TheRequestIsCheckedAndStrippedOfWhatChangesNothing) {
    struct Case {
        const char* what;
        const char* update;  // over the index's row first, or null
        std::string clauses;
        Entry expected;
        // after a clean check: index and cache directories, PERSISTENT,
        // the cache-clause flag
        std::string indexDirectory, cacheDirectory;
        // For persistent, -1 means that the cache stays where it is and 1 that it becomes or stays
        // persistent in cacheDirectory. The flag is independent of that: INDEX DIRECTORY /ix/ is
        // reduced to no directory at all, yet leaves the flag at 1.
        int persistent, cacheOptions;
    };
    // An empty Entry stands for a clean check. Directories are compared without the trailing '/'
    // but with their letter case: "/cache/" is the recorded "/cache" and is dropped, while "/IX"
    // differs from "/ix" and is kept.
    const std::vector<Case> cases = {
        {"no option", nullptr, "", product(200, 670, 3), "", "", -1, 0},
        {"a bare CACHE TABLE", nullptr, "CACHE TABLE", product(200, 670, 3), "", "", -1, 1},
        {"UPDATE MINIMUM, rebuilt on every update", "LOGTABLENAME = NULL", "UPDATE MINIMUM 5",
         product(263, 670, 5, {kUser, kName}), "", "", -1, 0},
        {"a cache clause without a cache", "CACHEOPTION = 0", "PCTFREE 10",
         product(203, 670, 9, {kUser, kName}), "", "", -1, 1},
        {"COMMITCOUNT for replication", "LOCALCONTROLSCHEMA = 'CAPX'", "COMMITCOUNT FOR UPDATE 5",
         product(306, 670, 17), "", "", -1, 0},
        {"PERSISTENT without IN on a temporary cache: the default", "CACHEDIRECTORY = NULL",
         "CACHE TABLE PERSISTENT", Entry{}, "", "/dflt", 1, 1},
        {"TEMPORARY on a temporary cache changes nothing", "CACHEDIRECTORY = NULL", "CACHE TABLE TEMPORARY",
         Entry{}, "", "", -1, 1},
        {"PERSISTENT IN the current directory changes nothing", nullptr, "CACHE TABLE PERSISTENT IN /cache/",
         Entry{}, "", "", -1, 1},
        // the worker still checks that the cache is inactive
        {"the current index directory with a trailing '/'", nullptr, "INDEX DIRECTORY /ix/", Entry{}, "", "",
         -1, 1},
        {"the index directory in other letter case: a move", nullptr, "INDEX DIRECTORY /IX", Entry{}, "/IX",
         "", -1, 1},
        {"a relative index directory", nullptr, "INDEX DIRECTORY ix", product(195, 1032, 21, {"ix"}), "", "",
         -1, 1},
        {"a work directory with '..'", nullptr, "WORK DIRECTORY /wk/../x",
         product(195, 1032, 21, {"/wk/../x"}), "", "", -1, 1},
        {"a relative cache directory", nullptr, "CACHE TABLE PERSISTENT IN c", product(195, 1032, 21, {"c"}),
         "", "", -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The row has to be changed before createIndexObject below reads it, since the check works
        // on the record in memory.
        if (c.update) change(c.update);
        auto command = alter(c.clauses);
        ASSERT_NE(command, nullptr);
        TvxError error;
        ASSERT_EQ(command->createIndexObject(error), 0u) << describe(error);
        EXPECT_EQ(command->checkRequest(error), c.expected == Entry{} ? 0u : 1u);
        EXPECT_EQ(entryOf(error), c.expected);
        // After a refusal the fields are not looked at, so the last four values of such a case say
        // nothing.
        if (c.expected == Entry{}) {
            EXPECT_EQ(command->ivIndexDirectory, c.indexDirectory);
            EXPECT_EQ(command->ivCacheDirectory, c.cacheDirectory);
            EXPECT_EQ(command->ivPersistentCache, c.persistent);
            EXPECT_EQ(command->ivCacheOptionsGiven, c.cacheOptions);
        }
        // Puts back the four columns the cases touch, with the values from SetUp. A new case that
        // changes another column needs it added here, or the cases after it start from a different
        // record.
        if (c.update)
            change(
                "LOGTABLENAME = 'LOG9', CACHEOPTION = 1, LOCALCONTROLSCHEMA = NULL, CACHEDIRECTORY = "
                "'/cache'");
    }
}

// Two refusals on different grounds: a user without the right on the indexed table, and a clause
// that is not valid. Neither may start a program, touch the row or leave a lock behind.
TEST_F(AlterIndexCommand, TheServerChecksTheUserAndHoldsNoLockAfterARefusal) {
    auto nobody = alter("UPDATE FREQUENCY NONE", kNobody);
    ASSERT_NE(nobody, nullptr);
    TvxError error;
    const auto before = row("ttextindexes");
    EXPECT_EQ(execute(*nobody, error), 1u);
    EXPECT_EQ(entryOf(error), product(142, 1031, 11, {schema_, "DOCS", kNobody}));
    auto refused = alter("INDEX DIRECTORY ix");
    // The object still holds the first refusal, and the entry checked below must come from the
    // second command.
    error.reset();
    EXPECT_EQ(execute(*refused, error), 1u);
    EXPECT_EQ(entryOf(error).reason, 195);
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(row("ttextindexes"), before);
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
}

// ---- The workers' parameters ------------------------------------------------

TEST_F(AlterIndexCommand, EachOptionReachesTheWorkersAsItsRowSays) {
    struct Case {
        const char* what;
        const char* update;  // over the index's row first, or null
        std::string clauses;
        std::string alterOwn;  // "tvxpralx"'s own parameters, or null: not started
        const char* dropOwn;   // "tvxprdrx"'s, or null: not started
    };
    // The first worker is told the new places and the second the old ones: INDEX DIRECTORY /new
    // gives "-xd /new" to one and "-xd /ix" to the other. An empty alterOwn and a null dropOwn
    // both mean that the worker must not run. Where no old files are left over, as with a new work
    // directory or a new maximum size, dropOwn is null.
    const std::vector<Case> cases = {
        {"a new index directory", nullptr, "INDEX DIRECTORY /new", "-xd /new\r\n-CO \r\n", "-xd /ix\r\n"},
        {"a new work directory", nullptr, "WORK DIRECTORY /wk2", "-wd /wk2\r\n-CO \r\n", nullptr},
        {"a new cache directory", nullptr, "CACHE TABLE PERSISTENT IN /c2", "-CD /c2\r\n-CO \r\n",
         "-CD /cache\r\n"},
        {"PCTFREE alone: the old cache goes", nullptr, "PCTFREE 20", "-CO \r\n", "-CD /cache\r\n"},
        {"PCTFREE with a new cache directory: rebuilt, not copied", nullptr,
         "CACHE TABLE PERSISTENT IN /c2 PCTFREE 20", "-CD /c2\r\n-ro \r\n-CO \r\n", "-CD /cache\r\n"},
        {"a temporary cache", nullptr, "CACHE TABLE TEMPORARY", "-CD \r\n-CO \r\n", "-CD /cache\r\n"},
        {"MAXIMUM CACHE SIZE", nullptr, "MAXIMUM CACHE SIZE 8", "-CO \r\n", nullptr},
        // no copy onto itself and no removal of the live files after it
        {"the current index directory with a trailing '/'", nullptr, "INDEX DIRECTORY /ix/", "-CO \r\n",
         nullptr},
        {"the schedule alone: no worker", nullptr, "UPDATE FREQUENCY NONE", "", nullptr},
        {"a new index directory without a cache", "CACHEOPTION = 0", "INDEX DIRECTORY /new", "-xd /new\r\n",
         "-xd /ix\r\n"},
        // the percentage stays, the old cache files still go
        {"PCTFREE, rebuilt on every update", "LOGTABLENAME = NULL", "PCTFREE 20", "-CO \r\n",
         "-CD /cache\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.update) change(c.update);
        auto command = alter(c.clauses);
        ASSERT_NE(command, nullptr);
        TvxError error;
        EXPECT_EQ(execute(*command, error), 0u) << describe(error);
        // The order is part of what is tested: the new files are made first, then the scheduler is
        // told, and the old files go last. Partition 0 is the one SetUp recorded for the index.
        std::string expected = c.alterOwn.empty() ? "" : "tvxpralx 0\n";
        if (c.clauses == "UPDATE FREQUENCY NONE") expected += "tvxcsdem 0\n";
        if (c.dropOwn) expected += "tvxprdrx 0\n";
        EXPECT_EQ(calls(), expected);
        if (!c.alterOwn.empty()) {
            EXPECT_EQ(parameters("tvxpralx"), workerFile(c.alterOwn));
        }
        if (c.dropOwn) {
            EXPECT_EQ(parameters("tvxprdrx"), workerFile(c.dropOwn));
        }
        // Matters for the last case: PCTFREE 20 is accepted on an index without a log table, but
        // the catalog keeps the 50 from SetUp.
        if (c.update) {
            EXPECT_EQ(row("ttextindexes").at("cachefree"), "50");
        }
        EXPECT_EQ(rows(), std::vector<locktest::Row>{});
        // The schedule and the maximum cache size are not put back, so they stay as an earlier
        // case left them. The expected values here do not depend on either.
        change(
            "INDEXDIRECTORY = '/ix', WORKDIRECTORY = '/wk', CACHEDIRECTORY = '/cache', CACHEOPTION = 1, "
            "LOGTABLENAME = 'LOG9', CACHEFREE = 50");
        // The list of calls grows with each start, so the next case would otherwise find the calls
        // of this one in it.
        for (const char* file : {"calls", "tvxpralx.0.par", "tvxprdrx.0.par"})
            std::remove(scratch_.file(file).c_str());
    }
}

// ---- Outcomes ------------------------------------------------------------------

TEST_F(AlterIndexCommand, SuccessRewritesTheChangedColumnsThenRemovesTheOldFiles) {
    const auto indexes = row("ttextindexes");
    const auto columns = row("ttextcolumns");
    auto command = alter(
        "UPDATE FREQUENCY D(1) H(2) M(3) UPDATE MINIMUM 7 COMMITCOUNT FOR UPDATE 9 INDEX DIRECTORY /new WORK "
        "DIRECTORY /wk2 CACHE TABLE PERSISTENT IN /c2 PCTFREE 20 MAXIMUM CACHE SIZE 8");
    ASSERT_NE(command, nullptr);
    // A list set beforehand is the one the command uses. Without it, as in the other tests that
    // execute, the workers run for partition 0.
    command->ivNodeList = {1, 2};
    TvxError error;
    ASSERT_EQ(command->createIndexObject(error), 0u) << describe(error);
    // behind the command's back: UPDATEMODE is one of the nine columns the
    // record rewrites, REORGANIZATIONMODE is not
    change("UPDATEMODE = 1, REORGANIZATIONMODE = 0");
    EXPECT_EQ(execute(*command, error), 0u) << describe(error);
    // Each worker runs once for each partition, the scheduler program once for the whole command.
    EXPECT_EQ(sortedCalls(), "tvxcsdem 0\ntvxpralx 1\ntvxpralx 2\ntvxprdrx 1\ntvxprdrx 2\n");
    EXPECT_EQ(parameters("tvxprdrx", 2), workerFile("-xd /ix\r\n-CD /cache\r\n"));
    const auto after = row("ttextindexes");
    // UPDATEMODE is missing here because the rewrite put the value from the record back over the 1
    // set above. REORGANIZATIONMODE is listed because its 0 was left alone. The other eight
    // columns are those the clauses changed, which with UPDATEMODE makes the nine.
    EXPECT_EQ(changed(indexes, after),
              (std::vector<std::string>{"cachedirectory", "cachefree", "cachemaximum", "commitcount",
                                        "indexdirectory", "reorganizationmode", "updatefrequency",
                                        "updateminimum", "workdirectory"}));
    EXPECT_EQ(after.at("indexdirectory"), "/new");
    EXPECT_EQ(after.at("cachedirectory"), "/c2");
    EXPECT_EQ(changed(columns, row("ttextcolumns")), std::vector<std::string>{"indexproperties"});
    // the first partition as four digits, then the count of two bytes
    std::string errors;
    // Positions count from 1, so these are bytes 4 to 9. For the list {1, 2} the first partition
    // is "0001", in hex 30303031, and the count is 0002.
    EXPECT_EQ(hosttest::psqlRows("SELECT encode(substring(indexproperties from 4 for 6), 'hex') FROM "
                                 "xdqext.ttextcolumns WHERE indexidentifier = '" +
                                     std::string(kId) + "'",
                                 &errors),
              (std::vector<std::vector<std::string>>{{"303030310002"}}));
    EXPECT_EQ(errors, "");
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
}

// The commit decides which files are removed. Before it, a failure makes the new directories go
// and the row stays. After it, the row already names the new ones and the old directories are the
// ones to go.
TEST_F(AlterIndexCommand, AFailureLeavesTheRowAndRemovesTheNewFiles) {
    struct Case {
        const char* what;
        const char* program;  // the failing one
        std::string calls;
        bool rowChanged;
    };
    // The case that commits has to stay last: the row is not put back between the cases, and each
    // compares it with the one read before the loop.
    const std::vector<Case> cases = {
        {"the worker fails", "tvxpralx", "tvxpralx 0\ntvxprdrx 0\n", false},
        {"the scheduler fails", "tvxcsdem", "tvxpralx 0\ntvxcsdem 0\ntvxprdrx 0\n", false},
        // committed: the failing removal of the old files is reported
        {"the removal after the commit fails", "tvxprdrx", "tvxpralx 0\ntvxcsdem 0\ntvxprdrx 0\n", true},
    };
    const auto before = row("ttextindexes");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fails(c.program, 0, 227);
        auto command = alter("UPDATE FREQUENCY NONE INDEX DIRECTORY /new CACHE TABLE PERSISTENT IN /c2");
        ASSERT_NE(command, nullptr);
        TvxError error;
        EXPECT_EQ(execute(*command, error), 1u);
        // The error names the program that failed and its partition, with the code from its ".do"
        // file.
        EXPECT_EQ(entryOf(error), product(227, 0, 0, {std::string(c.program) + " 0"}));
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(parameters("tvxprdrx"),
                  workerFile(c.rowChanged ? "-xd /ix\r\n-CD /cache\r\n" : "-xd /new\r\n-CD /c2\r\n"));
        EXPECT_EQ(row("ttextindexes") == before, !c.rowChanged);
        EXPECT_EQ(rows(), std::vector<locktest::Row>{});
        // Without this the program would go on failing in the next case. The parameter files may
        // stay, because the next start replaces them.
        for (const std::string& file : {std::string("calls"), std::string(c.program) + ".0.do"})
            std::remove(scratch_.file(file).c_str());
    }
}

TEST_F(AlterIndexCommand, AFailingRewriteRollsBackAndRestoresTheSchedule) {
    // The constraint refuses the new directory, so the worker and the scheduler succeed and the
    // update of the catalog row is the first step to fail.
    ASSERT_TRUE(
        hosttest::admin("ALTER TABLE xdqext.ttextindexes ADD CONSTRAINT noalter CHECK "
                        "(indexdirectory <> '/new');"));
    const auto before = row("ttextindexes");
    auto command = alter("UPDATE FREQUENCY NONE INDEX DIRECTORY /new");
    ASSERT_NE(command, nullptr);
    TvxError error;
    EXPECT_EQ(execute(*command, error), 1u);
    // Which error it is stays open, since it stems from the database refusing the update.
    EXPECT_NE(error.status(), TVX_ERROR_NONE);
    // told of the new schedule, then of the old one again
    EXPECT_EQ(calls(), "tvxpralx 0\ntvxcsdem 0\ntvxcsdem 0\ntvxprdrx 0\n");
    // The file is from the second of the two scheduler calls and holds the schedule SetUp gave the
    // index, not the NONE of the command.
    EXPECT_NE(parameters("tvxcsdem").find("-uf D(*)H(*)M(0)\r\n"), std::string::npos)
        << parameters("tvxcsdem");
    // The cache was not part of the request, so its directory must not appear among the files to
    // remove.
    EXPECT_EQ(parameters("tvxprdrx"), workerFile("-xd /new\r\n"));
    EXPECT_EQ(row("ttextindexes"), before);
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
}

// The steps are called without execute, so ivNodeList is still empty when the workers would be
// started. Both steps must report that as an error instead of succeeding with nothing done.
TEST_F(AlterIndexCommand, AnEmptyListStartsNoWorker) {
    auto command = alter("INDEX DIRECTORY /new");
    ASSERT_NE(command, nullptr);
    TvxError error;
    ASSERT_EQ(command->createIndexObject(error), 0u) << describe(error);
    ASSERT_EQ(command->checkRequest(error), 0u) << describe(error);
    EXPECT_EQ(installed([&] { return command->alterTextIndex(error); }), 1u);
    EXPECT_EQ(entryOf(error), fault(672, 9, "empty node list"));
    error.reset();
    // The removal is given the record whose directories are to go, which lets the command use it
    // for the old files as well as for the new ones.
    EXPECT_EQ(installed([&] { return command->dropTextIndex(*command->ivIndexInformation, error); }), 1u);
    EXPECT_EQ(entryOf(error), fault(692, 9, "empty node list"));
    EXPECT_EQ(calls(), "");
}

// ---- The client half and the factories ----------------------------------------

TEST_F(AlterIndexCommand, TheClientNamesTheIndexAndLeavesTheOptionsToTheServer) {
    struct Probe : TvxClientAlterCommand {
        using TvxClientAlterCommand::checkRequest;
        using TvxClientAlterCommand::getIndexName;
        using TvxClientAlterCommand::getIndexSchema;
        using TvxClientAlterCommand::getUserIdentifier;
        using TvxClientAlterCommand::ivIndexSchema;
        using TvxClientAlterCommand::setConnection;
        using TvxClientAlterCommand::TvxClientAlterCommand;
    };
    TvxError error;
    // With no schema in the request, getIndexSchema falls back on the user of the connection, so
    // the connection has to be set first. The field itself stays empty.
    Probe unnamed(input(TVX_CMD_ALTER_INDEX, "", kName));
    ASSERT_EQ(unnamed.setConnection(conn_.get(), error), 0u);
    EXPECT_NE(unnamed.getUserIdentifier(), "");
    EXPECT_EQ(unnamed.getIndexSchema(), unnamed.getUserIdentifier());
    EXPECT_EQ(unnamed.ivIndexSchema, "");
    EXPECT_EQ(unnamed.getIndexName(), kName);
    // no option at all: the server's to refuse
    Probe named(input(TVX_CMD_ALTER_INDEX, kUser, kName));
    ASSERT_EQ(named.setConnection(conn_.get(), error), 0u);
    EXPECT_EQ(named.checkRequest(error), 0u) << describe(error);

    // The same text goes through both real factories: the client's gives the class that names the
    // index, the server's the one that does the work.
    TvxClientCommandFactory client;
    uint32_t result = 0;
    const std::string text = "ALTER INDEX " + std::string(kUser) + "." + kName + " FOR TEXT PCTFREE 1";
    std::unique_ptr<TvxCommand> made(client.createCommand(1208, text, result, error));
    EXPECT_NE(dynamic_cast<TvxClientAlterCommand*>(made.get()), nullptr);
    TvxServerCommandFactory server(hosttest::kAlias, kUser);
    // The reset deletes the client's command before the server's takes its place.
    made.reset(server.createCommand(1208, text, result, error));
    EXPECT_NE(dynamic_cast<TvxAlterCommand*>(made.get()), nullptr);
}

}  // namespace
