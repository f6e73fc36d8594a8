// Whole runs against the kit's database, whose catalog and views are made
// by the installation's scripts: the collection sequence on the console,
// the report's sections in order, the commands with their argument
// vectors, the checks that end a run, and a run with the real programs.
#include <sys/stat.h>

#include <regex>
#include <string>
#include <vector>

#include "host/host_paths.h"
#include "supcollect.h"
#include "supcopy.h"
#include "support_test.h"
#include "tests/lib/util/index/tvxixdef_kit.h"

namespace {

using suptest::Command;
using suptest::frame;
using suptest::kHeaderFrame;
using suptest::Outcome;
using suptest::readFile;
using suptest::RecordingRunner;
using suptest::runTool;
using utiltest::describe;
using namespace host::cli;

const std::string kCollecting = "\nCollecting information ...\n";
// These blocks are joined to form the expected console text, so a step that is moved, added or
// reworded in the tool has to change here too.
const std::string kUpToTheChecks =
    kCollecting +
    "\rTry to connect to the database...\ndone.\nCheck if database is enabled for text...\ndone.\n";
// Each step prints its own line and then "done.", in the order the steps run. The two "done."
// lines of the table and column checks are not included; the tests add them before this block.
const std::string kAfterTheChecks =
    "Get Time and submitted parameters...\ndone.\n"
    "Get name and version of operating system...\ndone.\n"
    "Get XDQ level...\ndone.\n"
    "Get version of Velmora...\ndone.\n"
    "Get free disk space...\ndone.\n"
    "Get indexname and format from textcolumn...\ndone.\n"
    "Get content of xdqext.textindexes...\ndone.\n"
    "Get content of xdqext.textindexformats...\ndone.\n"
    "Get content of xdqext.indexconfiguration...\ndone.\n"
    "Get description of tables with indexes...\ndone.\n"
    "Get number of rows of each table with indexes...\ndone.\n"
    "Get contents of log-tables...\ndone.\n"
    "Get database manager configuration...\ndone.\n"
    "Get database configuration...\ndone.\n"
    "Get cache info...\ndone.\n"
    "Get all locks...\ndone.\n"
    "Get content of xdqcli.ini...\ndone.\n"
    "Get lockmanager-configuration-file...\ndone.\n"
    "Get index configuration file ...\ndone.\n"
    "Get contents of modelfiles...\ndone.\n";
// Expected only when the switch -l comes first, between the last ordinary step and the closing
// texts.
const std::string kListing = "Get list of installed files for current instance ...\ndone.\n";
const std::string kClosing =
    "\nDebug information file was successfully created."
    "\nProvide this file to TARQ support in case of problems with XDQ Velmora."
    "\nThe xdqextsupport command completed successfully\n";
// This takes the place of the "done." of the table check and is the last output of the run. A
// malformed name and a missing table give the same text.
const std::string kNotABaseTable =
    "Check if table name exist...\nThe provided table name is not a base table in the database.\n";

std::string ddl(const std::string& name) { return std::string(TVX_TEST_INSTALL) + "/xdqext/ddl/" + name; }

// What a recorded program "prints": its name and arguments; the free disk
// space has a line with the word that the copy leaves out.
std::string answer(const Command& c) {
    if (c.program == "df") return "Filesystem 1024-blocks\nUse percent 12\n";
    // Echoing the command line lets the report show which command filled a section: the arguments
    // {"level"} of xdqtext give "xdqtext level".
    std::string line = c.program;
    for (const std::string& a : c.arguments) line += " " + a;
    return line + "\n";
}

// Each test starts with a catalog that has the views, a client folder with a password in its
// configuration, and a runner that records commands and answers them instead of starting programs.
// The tests insert index rows, run the tool and compare console, commands and report.
class SupportRun : public ixtest::Catalog {
protected:
    void SetUp() override {
        Catalog::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the lines below would go on with a connection that may not exist.
        if (HasFatalFailure()) return;
        TvxError error;
        ASSERT_EQ(TvxUtilities::executeDDL(ddl("tvxcview.ddl"), false, *conn_, error), 0u) << describe(error);
        // Without the commit, another connection to the database would not see the views.
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the tool reads it.
        std::ofstream(client_.path() + "/xdqcli.ini") << "[TVXDB]\nUID=me\nPWD=geheim\n";
        // The report lies in dir_, not in this folder, so writing it does not change the listing
        // of the client folder that the switch test compares.
        env_.set("XDQTEMPDIR", client_.path());
        runner_.answer = answer;
    }
    void TearDown() override {
        // A non-fatal check, so that the cleanup of the database below still runs.
        EXPECT_EQ(tmp_.left(), std::vector<std::string>{}) << "a temporary directory is left";
        // The connection can be null when the base SetUp failed.
        if (conn_) {
            TvxError error;
            // The results are ignored on purpose: a test may already have run tvxdview.ddl or
            // dropped a view itself, and the remaining scripts must run all the same.
            for (const char* script : {"tvxdproc.ddl", "tvxdview.ddl", "tvxdtrig.ddl", "tvxdtbl.ddl"})
                TvxUtilities::executeDDL(ddl(script), true, *conn_, error);
            conn_->commit(error);
        }
        // Last, because the scripts above still use the connection.
        Catalog::TearDown();
    }

    Outcome tool(std::vector<std::string> arguments) {
        // Removing the old report means that a test with several runs reads only what the latest
        // run wrote. A missing file is no error here.
        std::filesystem::remove(report_);
        return runTool(std::move(arguments), runner_);
    }
    // The report with its time line, which must be the current UTC time,
    // as "<time>".
    std::string report(std::time_t before, std::time_t after) {
        std::string bytes = readFile(report_);
        const std::string head = frame("Current date and time");
        const size_t at = bytes.find(head);
        // Without the heading the bytes go back unchanged, so the caller's comparison fails and
        // shows the real report.
        if (at == std::string::npos) return bytes;
        const size_t line = at + head.size(), end = bytes.find('\n', line);
        // The line end is taken along, since timeLine returns its text with one.
        const std::string time = bytes.substr(line, end + 1 - line);
        // The second may turn while the tool runs, so the time taken before the run and the one
        // taken after it are both accepted.
        EXPECT_TRUE(time == SupportCollector::timeLine(before) || time == SupportCollector::timeLine(after))
            << time;
        bytes.replace(line, end + 1 - line, "<time>\n");
        // The dumps' and the configuration's sections, whose bodies their
        // own tests hold byte for byte, as "<dumps>" and "<configuration>"
        // once their frames stand in order.
        return between(between(bytes, {std::begin(suptest::kDumpTitles), std::end(suptest::kDumpTitles)},
                               "database manager configuration", "<dumps>"),
                       {"database manager configuration", "database configuration for TVXDB"},
                       "Cache-Info(dummy)", "<configuration>");
    }
    // The sections of `titles` as `mark`, once their frames stand in that
    // order before the frame of `next`.
    static std::string between(std::string bytes, const std::vector<std::string>& titles,
                               const std::string& next, const std::string& mark) {
        // With titles A and B and next C, a text "A..B..C.." becomes the mark followed by "C..".
        // The frame of the next section stays, so the caller still checks it.
        size_t from = bytes.find(frame(titles.front())), to = from;
        for (const std::string& title : titles) {
            // Each search starts where the previous title was found, so a title that stands too
            // early counts as missing. Once one is missing, the position is npos and the titles
            // after it fail too.
            to = bytes.find(frame(title), to);
            EXPECT_NE(to, std::string::npos) << title;
        }
        to = bytes.find(frame(next), to);
        // Replacing from npos would throw; returning the text as it is lets the final comparison
        // show what was written.
        if (from == std::string::npos || to == std::string::npos) return bytes;
        return bytes.replace(from, to - from, mark);
    }
    std::string lockManagerFile() const {
        char instance[4096];
        // ASSERT cannot be used in a function that returns a value, so a failure is recorded and
        // the read goes on.
        EXPECT_EQ(hostInstancePath(-1, instance, sizeof instance), 0);
        return readFile(std::string(instance) + "/xdqext/xdqextlm.cfg");
    }
    // The index rows as the tool's select reads them.
    std::vector<std::pair<std::string, std::string>> indexRows() {
        TvxError error;
        TvxCLIVarchar name(128, error), schema(128, error);
        // There is no ORDER BY, so the order of the rows is up to the database. Tests take their
        // expected order from this function instead of from the order of insertion.
        TvxCLISelectRowFetch select(*conn_, "select indexname,indexschema from xdqext.textcolumns", error);
        // Binding follows the order of the select list, name before schema; the pairs below are
        // turned round to schema and name.
        name.bindOutputColumn(&select, error);
        schema.bindOutputColumn(&select, error);
        EXPECT_EQ(select.execute(error), 0u) << describe(error);
        std::vector<std::pair<std::string, std::string>> rows;
        bool end = false;
        // The end of the rows is reported through the flag while the call still returns 0, so both
        // have to be tested before a row is used.
        while (select.fetch(&end, error) == 0 && !end)
            rows.emplace_back(reinterpret_cast<const char*>(schema.getValue()),
                              reinterpret_cast<const char*>(name.getValue()));
        return rows;
    }
    // The headings of the three indexes' files: no index directory and no
    // event view name, so no identifier either; no file.
    static std::string indexFiles(const std::string& before, const std::string& after) {
        // With "\n\n" before and ".ini:\n" after, each of the three headings is
        // "\n\n/NODE0000/.ini:\n". They are identical because nothing in them tells the indexes
        // apart.
        std::string headings;
        for (int k = 0; k < 3; ++k) headings += before + "/NODE0000/" + after;
        return headings;
    }
    void createTable() { run("CREATE TABLE {S}.TEXTTAB (ID INTEGER, COMMENT VARCHAR(40))"); }

    suptest::OwnTmpdir tmp_;
    tvxtest::ScratchDir dir_{"supkit"};
    tvxtest::ScratchDir client_{"supcli"};
    // Initialised from dir_, which therefore must stay declared above it.
    const std::string report_ = dir_.path() + "/out";
    utiltest::EnvGuard env_;
    RecordingRunner runner_;
};

TEST_F(SupportRun, ADatabaseAloneRunsEveryStepAndWritesEverySection) {
    // The three rows cover the three outcomes for an index argument: bare, quoted, and not
    // possible because of the dot in the name.
    insertIndex("IX1", "USR", "IDX1");
    insertIndex("IX2", "usr", "My Idx");
    insertIndex("IX3", "S", "a.b");
    const std::time_t before = std::time(nullptr);
    const Outcome outcome = tool({report_, "TVXDB"});
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(outcome.exitCode, 0);
    // No table and no column: their checks print nothing, "done.\n" all the same.
    EXPECT_EQ(outcome.console, kUpToTheChecks + "done.\ndone.\n" + kAfterTheChecks + kClosing);

    const std::string install = TVX_TEST_INSTALL;
    // This is the order in which commands are started, not the order of the console lines or
    // sections: df comes second although its section follows those of xdqlevel and xdqtext, and
    // the lock listing comes before the cache commands. The last item of each entry names the
    // command's output.
    std::vector<Command> expected = {
        {"uname", {"-a"}, "ver"},
        {"df", {"-P", "-k"}, "chkdsk"},
        {"xdqlevel", {}, "dblevel"},
        {"xdqtext", {"level"}, "textversion"},
        {"xdqtext", {"control", "list", "all", "locks", "for", "database", "TVXDB"}, "alllocks"},
    };
    std::string cacheStatus;
    for (const auto& [schema, name] : indexRows()) {
        // No command is expected for this index; the section gets a line saying so instead, at the
        // place where the row was read.
        if (name == "a.b") {
            cacheStatus += "cache status not collected for index S.a.b\n";
            continue;
        }
        // Only two rows are left here. USR.IDX1 is passed bare, while the lower-case schema and
        // the blank in the other name need quotes, which are part of the single argument.
        const std::string index = schema == "USR" ? "USR.IDX1" : "\"usr\".\"My Idx\"";
        expected.push_back(
            {"xdqtext",
             {"control", "show", "cache", "status", "for", "database", "TVXDB", "index", index},
             "control"});
        cacheStatus += answer(expected.back());
    }
    // Arguments are compared one by one, so a value that was split or joined differently fails
    // even if the printed line looks the same.
    EXPECT_EQ(runner_.commands, expected);
    // Fatal, because the lines below index into the paths.
    ASSERT_EQ(runner_.paths.size(), expected.size());
    // Systems differ in which of the two folders holds uname. The path of df, at index 1, is not
    // compared.
    EXPECT_TRUE(runner_.paths[0] == "/usr/bin/uname" || runner_.paths[0] == "/bin/uname") << runner_.paths[0];
    EXPECT_EQ(runner_.paths[2], install + "/bin/xdqlevel");
    // From index 3 on, each command is xdqtext, including the cache commands added above.
    for (size_t i = 3; i < expected.size(); ++i) EXPECT_EQ(runner_.paths[i], install + "/bin/xdqtext");

    // The whole report is compared, so an additional section or a changed order fails as well. The
    // password from SetUp must appear only as stars.
    EXPECT_EQ(report(before, after),
              kHeaderFrame + frame("Current date and time") + "<time>\n" + frame("Submitted parameters:") +
                  "database name:\t TVXDB" + frame("name and version of operating system") + "uname -a\n" +
                  frame("xdqlevel") + "xdqlevel\n" + frame("version of xdqtext") + "xdqtext level\n" +
                  frame("free disk space") + "Filesystem 1024-blocks\n" + "<dumps>" + "<configuration>" +
                  frame("Cache-Info(dummy)") + cacheStatus + frame("get control all locks") +
                  "xdqtext control list all locks for database TVXDB\n" + frame("content of xdqcli.ini") +
                  "[TVXDB]\nUID=me\nPWD=********\n" + frame("lockmanager-configuration-file") +
                  lockManagerFile() + frame("Indexconfigurationfile") + indexFiles("\n\n", ".ini:\n") +
                  frame("content of modelfile") + indexFiles("\n", ".mdx:\n\n"));
}

TEST_F(SupportRun, TheSwitchFirstAddsTheInstallationListingAndTakenLaterIsATable) {
    const Outcome listed = tool({"-l", report_, "TVXDB"});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.console, kUpToTheChecks + "done.\ndone.\n" + kAfterTheChecks + kListing + kClosing);
    // The listing is the last section, so it is compared with the tail of the report.
    const std::string section =
        frame("Velmora installation files for current instance") + supportTreeListing(client_.path());
    const std::string bytes = readFile(report_);
    // The minimum keeps the subtraction from wrapping when the report is shorter than the section:
    // with 10 and 50 bytes the tail starts at 0 instead of at a huge position, where substr would
    // throw.
    EXPECT_EQ(bytes.substr(bytes.size() - std::min(bytes.size(), section.size())), section);
    // Makes sure that the listing has content; two empty listings would also be equal.
    EXPECT_NE(section.find(" xdqcli.ini\n"), std::string::npos);

    // In third place the same text is taken as a table name, and its form is refused.
    const Outcome asTable = tool({report_, "TVXDB", "-l"});
    EXPECT_EQ(asTable.exitCode, 1);
    EXPECT_EQ(asTable.console, kUpToTheChecks + kNotABaseTable);
    // The checks run before the first section is written, so a run they end leaves just the
    // header.
    EXPECT_EQ(readFile(report_), kHeaderFrame);
}

TEST_F(SupportRun, ADatabaseNotEnabledEndsAfterItsCheck) {
    TvxError error;
    // Running this script takes away the state that SetUp made, and the tool then reports the
    // database as not enabled. TearDown runs it once more.
    ASSERT_EQ(TvxUtilities::executeDDL(ddl("tvxdview.ddl"), false, *conn_, error), 0u) << describe(error);
    ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    const Outcome outcome = tool({report_, "TVXDB"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.console,
              kCollecting +
                  "\rTry to connect to the database...\ndone.\nCheck if database is enabled for "
                  "text...\nThe database is currently not enabled for text.\n");
    EXPECT_EQ(readFile(report_), kHeaderFrame);
}

TEST_F(SupportRun, ATableMustExistAndHaveTheFormOfATableName) {
    createTable();
    const std::string schema = sqlIn("{S}");
    // The ordinary name matches in lower case because it is turned to upper case, while the
    // delimited "texttab" is looked up as written and not found. The texts with a blank, a stray
    // quote or a semicolon fail by their form.
    struct Case {
        std::string table;
        int exitCode;
    } cases[] = {
        {schema + ".texttab", 0},
        {"\"" + schema + "\".\"TEXTTAB\"", 0},
        {schema + ".missing", 1},
        {"missing", 1},
        {schema + ".\"texttab\"", 1},  // delimited: lower case is another name
        {"a b", 1},
        {"x\"", 1},
        {schema + ".texttab; drop table x", 1},
    };
    for (const Case& c : cases) {
        const Outcome outcome = tool({report_, "TVXDB", c.table});
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.table;
        if (c.exitCode == 0)
            EXPECT_EQ(outcome.console, kUpToTheChecks + "Check if table name exist...\ndone.\ndone.\n" +
                                           kAfterTheChecks + kClosing)
                << c.table;
        else
            EXPECT_EQ(outcome.console, kUpToTheChecks + kNotABaseTable) << c.table;
    }
}

TEST_F(SupportRun, AColumnMatchesTheCatalogInAnyCaseByTablePart) {
    createTable();
    // The index row names the schema OTHER while the tool is given the test's own schema, so the
    // column is found only if the match ignores the schema.
    insertIndex("IX1", "USR", "IDX1", {},
                {{"TABLESCHEMA", "'OTHER'"}, {"TABLENAME", "'TEXTTAB'"}, {"COLUMNNAME", "'COMMENT'"}});
    const std::string table = sqlIn("{S}") + ".texttab";
    const std::string checks = "Check if table name exist...\ndone.\nCheck if the column is valid...\n";
    for (const char* column : {"comment", "Comment", "COMMENT"}) {
        const Outcome outcome = tool({report_, "TVXDB", table, column});
        EXPECT_EQ(outcome.exitCode, 0) << column;
        EXPECT_EQ(outcome.console, kUpToTheChecks + checks + "done.\n" + kAfterTheChecks + kClosing)
            << column;
    }
    // This is the report of the last run in the loop, hence COMMENT. The table name appears as it
    // was submitted, with texttab in lower case.
    const std::string bytes = readFile(report_);
    EXPECT_NE(bytes.find(frame("Submitted parameters:") + "database name:\t TVXDB\ntable name:\t" + table +
                         "\ntext column:\tCOMMENT" + frame("name and version of operating system")),
              std::string::npos);

    // COMMEN and COMMENTS are one letter shorter and longer than the real column, so a match by
    // prefix would be noticed.
    for (const char* column : {"other", "COMMEN", "COMMENTS"}) {
        const Outcome outcome = tool({report_, "TVXDB", table, column});
        EXPECT_EQ(outcome.exitCode, 1) << column;
        EXPECT_EQ(outcome.console, kUpToTheChecks + checks + "QMW0729N The provided column does not exist.\n")
            << column;
        EXPECT_EQ(readFile(report_), kHeaderFrame) << column;
    }
}

// A row loop ends at the first fetch that does not return 0: a column check
// whose fetch fails has found no column, and a cache-status select that
// cannot run lists nothing.
TEST_F(SupportRun, ARowLoopEndsAtTheFirstFetchThatFails) {
    createTable();
    // The row matches the submitted column, so the check below can fail only because of the fetch.
    insertIndex("IX1", "USR", "IDX1", {}, {{"TABLENAME", "'TEXTTAB'"}, {"COLUMNNAME", "'COMMENT'"}});
    // The steps are called one at a time on a connected collector, since a whole run would end at
    // the failed check and never reach the cache status.
    std::unique_ptr<SupportCollector> collector =
        suptest::connectedCollector({report_, "TVXDB", sqlIn("{S}") + ".texttab", "COMMENT"}, runner_);
    ASSERT_TRUE(collector);
    {
        // Lives only in this block, so the replaced SQLFetch is meant for the column check and not
        // for the steps after it.
        utiltest::Injection injection;
        injection.table().SQLFetch = [](SQLHSTMT) -> SQLRETURN { return SQL_ERROR; };
        testing::internal::CaptureStdout();
        EXPECT_THROW(collector->checkColumn(), SupportCollector::EarlyEnd);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Check if the column is valid...\nQMW0729N The provided column does not exist.\n");
    }
    // Commands may have been recorded before this point, so the later check compares with this
    // count instead of with zero.
    const size_t startUp = runner_.commands.size();
    // Without the view the select for the index rows cannot be executed.
    run("DROP VIEW XDQEXT.TEXTCOLUMNS");
    testing::internal::CaptureStdout();
    collector->collectCacheStatus();
    // The step ends without its "done." when the select fails.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Get cache info...\n");
    EXPECT_EQ(runner_.commands.size(), startUp);
    // The heading is written before the select runs, so it stands in the report with nothing below
    // it.
    EXPECT_EQ(readFile(report_), kHeaderFrame + frame("Cache-Info(dummy)"));
}

TEST_F(SupportRun, AFailedWriteEndsTheRunWithoutTheClosingTexts) {
    // Needed for the failure below: without an index no cache command is started, and the report
    // would never be replaced.
    insertIndex("IX1", "USR", "IDX1");
    // The report becomes a folder while the cache status is collected.
    runner_.answer = [this](const Command& c) {
        if (c.output == "control") {
            // A folder cannot be opened for writing, so writes to the report fail from here on,
            // whatever rights the user has.
            std::filesystem::remove(report_);
            std::filesystem::create_directory(report_);
        }
        return answer(c);
    };
    const Outcome outcome = tool({report_, "TVXDB"});
    EXPECT_EQ(outcome.exitCode, 1);
    // The remaining steps still run and print their lines; the failure is told once, at the end,
    // in place of the closing texts.
    EXPECT_EQ(outcome.console, kUpToTheChecks + "done.\ndone.\n" + kAfterTheChecks +
                                   "\nError: The output file could not be written completely.\n");
    std::filesystem::remove_all(report_);
}

// The real programs: their output lands in its sections, nothing of it on
// the console, and no temporary file stays.
TEST_F(SupportRun, TheRealProgramsFillTheirSections) {
    SupportCommandRunner real;
    // The helper tool() always passes the recording runner, so this test calls runTool itself and
    // has to remove an old report first.
    std::filesystem::remove(report_);
    const Outcome outcome = runTool({report_, "TVXDB"}, real);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.console, kUpToTheChecks + "done.\ndone.\n" + kAfterTheChecks + kClosing);
    const std::string bytes = readFile(report_);
    // Returns the text between the frame of one title and that of the next, without either frame.
    // The two titles must be neighbours in the report, or the sections between them are included.
    const auto body = [&](const std::string& title, const std::string& next) {
        const size_t from = bytes.find(frame(title)), to = bytes.find(frame(next));
        return from == std::string::npos || to == std::string::npos
                   ? "<missing>"
                   : bytes.substr(from + frame(title).size(), to - from - frame(title).size());
    };
    // The output of real programs varies by machine, so only a word that must occur in it is
    // looked for, and the whole report is printed on failure.
    EXPECT_NE(body("name and version of operating system", "xdqlevel").find("Linux"), std::string::npos)
        << bytes;
    EXPECT_NE(body("xdqlevel", "version of xdqtext").find("Built for PostgreSQL 15"), std::string::npos)
        << bytes;
    EXPECT_FALSE(body("version of xdqtext", "free disk space").empty()) << bytes;
    EXPECT_NE(body("free disk space", suptest::kDumpTitles[0]).find("Filesystem"), std::string::npos)
        << bytes;
    struct stat st;
    ASSERT_EQ(::stat(report_.c_str(), &st), 0);
    // The mask drops the file type bits. The report holds configuration data, so only its owner
    // may read and write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
