// The catalog and log-table dumps on the kit's database, whose catalog and
// views the installation's scripts make: each step's section byte for
// byte, over three indexes (two on one table) and an empty table whose
// name holds an apostrophe, blanks, a percent sign and double quotes; the
// index configuration and model files of two indexes laid down by the
// test; the configuration sections of the kit's instance.
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/host_paths.h"

#include "supcollect.h"
#include "supconfig.h"
#include "support_layouts.h"
#include "support_test.h"
#include "tests/lib/util/index/tvxixdef_kit.h"

namespace {

using suptest::cell;
using suptest::frame;
using suptest::headingAndSeparator;
using suptest::readFile;
using suptest::RecordingRunner;
using suptest::row;
using suptest::rowWith;
using suptest::tail;
using utiltest::describe;
using namespace host::cli;

// The odd name has three spellings that must change together: this plain one, which the report
// shows, oddIdentifier() with its double quotes doubled for SQL statements, and the string literal
// in indexes() with its apostrophe doubled.
const char kOddTable[] = "it's 5% \"off\"";
// The timestamp 2005-02-24-13.05.07.123456 that indexes() stores, as the report shows it: a
// leading zero becomes a blank ("02" gives " 2") and the fraction has nine digits. With its last
// blank it is 30 characters, exactly the field of a 29-wide column plus one, so row() adds no
// padding.
const std::string kTime = "2005- 2-24-13. 5. 7.123456000 ";
const std::string kNullTime = cell("-", 30);

std::string ddl(const std::string& name) { return std::string(TVX_TEST_INSTALL) + "/xdqext/ddl/" + name; }

// Fixture for the dump steps. A test fills the catalog, usually through indexes(), calls collect()
// for a connected collector, and then compares what section() returns with text built from the
// layouts. Catalog changes made after collect() are how tests let a step's query fail.
class Dumps : public ixtest::Catalog {
protected:
    void SetUp() override {
        Catalog::SetUp();
        // A fatal failure in the base's SetUp() only returns from that function, so without this
        // check the lines below would go on with a connection that may not be there.
        if (HasFatalFailure()) return;
        TvxError error;
        ASSERT_EQ(TvxUtilities::executeDDL(ddl("tvxcview.ddl"), false, *conn_, error), 0u) << describe(error);
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    }
    void TearDown() override {
        // The collector goes first; left to the destructor it would outlive Catalog::TearDown(),
        // since members are destroyed only after TearDown() has run.
        collector_.reset();
        // The connection can be null when the base's set-up failed, and TearDown() runs even then.
        if (conn_) {
            TvxError error;
            // Ends whatever the test left uncommitted before the DDL runs. The return codes here
            // are not checked, so a failure does not keep Catalog::TearDown() from running.
            conn_->rollback(error);
            TvxUtilities::executeDDL(ddl("tvxdview.ddl"), true, *conn_, error);
            conn_->commit(error);
        }
        Catalog::TearDown();
    }

    // The collector of a run on the kit's database, connected.
    void collect() { collector_ = suptest::connectedCollector({report_, hosttest::kAlias}, runner_); }
    // What one step adds to the report, and what it prints.
    std::string section(void (SupportCollector::*step)(), std::string* console = nullptr) {
        // connectedCollector() has already failed the test when it returns null; this text makes
        // the comparison fail too instead of calling a step through a null pointer.
        if (!collector_) return "<no collector>";
        // The report grows by appending, so its size before the step marks where the step's
        // section begins. The file is read back from disk, so a step must have written its text
        // out by the time it returns.
        const size_t before = readFile(report_).size();
        testing::internal::CaptureStdout();
        (collector_.get()->*step)();
        // Fetched even when the caller does not want the text, because this call ends the capture;
        // googletest allows only one capture of stdout at a time, and the next section() starts
        // another.
        const std::string printed = testing::internal::GetCapturedStdout();
        if (console != nullptr) *console = printed;
        return readFile(report_).substr(before);
    }

    // Two indexes on {S}.DOCS, one on the empty {S}."it's 5% ""off"""; the
    // first index's event view has two rows, the others none.
    void indexes() {
        // The identifiers tie the rows together: the indexes and models below refer to 100000 and
        // 100002, while the report is expected to show the names TEXT and XML.
        insert("TFORMATS",
               {{"SOURCEIDENTIFIER", "100000"}, {"SOURCENAME", "'TEXT'"}, {"TARGETIDENTIFIER", "100000"}});
        insert("TFORMATS",
               {{"SOURCEIDENTIFIER", "100002"}, {"SOURCENAME", "'XML'"}, {"TARGETIDENTIFIER", "100002"}});
        run("CREATE TABLE {S}.DOCS (ID INTEGER NOT NULL PRIMARY KEY, DOC VARCHAR(200))");
        // Two rows here give "rows = 2" in the row counts, once for each of the two indexes on
        // DOCS.
        run("INSERT INTO {S}.DOCS VALUES (1, 'one')");
        run("INSERT INTO {S}.DOCS VALUES (2, 'two')");
        run("CREATE TABLE {S}." + oddIdentifier() + " (K CHAR(8) NOT NULL, TXT VARCHAR(100))");
        // MESSAGE is wider here than the report's 1024 characters, so that a test can store a
        // message that does not fit there. REASON has no column in the event view layout, so its
        // value must not turn up in a row.
        run("CREATE TABLE {S}.E1 (OPERATION INTEGER, TIME TIMESTAMP, SEVERITY INTEGER, REASON INTEGER, "
            "MESSAGE VARCHAR(2000), PARTITION INTEGER, PK01 VARCHAR(8))");
        run("INSERT INTO {S}.E1 VALUES (1, TIMESTAMP('2005-02-24-13.05.07.123456'), 4, 0, 'document "
            "updated', "
            "0, 'key-a1')");
        // The nulls cover time, message and partition, each of which the report shows as "-".
        run("INSERT INTO {S}.E1 VALUES (2, NULL, 8, 0, NULL, NULL, 'k2')");
        run("CREATE TABLE {S}.E2 (OPERATION INTEGER, TIME TIMESTAMP, SEVERITY INTEGER, REASON INTEGER, "
            "MESSAGE VARCHAR(1024), PARTITION INTEGER, PK01 INTEGER)");
        run("CREATE VIEW {S}.EVENTIX000001 AS SELECT * FROM {S}.E1");
        // This view and the next both read E2, which stays empty, so their parts of the log-table
        // section hold only a name line.
        run("CREATE VIEW {S}.EVENTIX000002 AS SELECT * FROM {S}.E2");
        run("CREATE VIEW {S}.\"EVENT\" AS SELECT * FROM {S}.E2");
        // The values given to insert() and insertIndex() are SQL expressions, so a string brings
        // its own apostrophes; this is the schema name ready for that use.
        const std::string s = "'" + schema_ + "'";
        // The first index has most of its columns filled, so its row shows values where the other
        // two show "-". For example, COMMITCOUNT 500, CACHEMAXIMUM 64 and CACHEFREE 50 come back
        // under COMMITCOUNT, MAXIMUMCACHESIZE and PCTFREE.
        insertIndex("IX000001", schema_, "IDXA",
                    {{"INDEXDIRECTORY", "'/ix/a'"},
                     {"WORKDIRECTORY", "'/wk/a'"},
                     {"UPDATEFREQUENCY", "'NONE'"},
                     {"UPDATEMINIMUM", "1"},
                     {"COMMITCOUNT", "500"},
                     {"REORGANIZATIONMODE", "1"},
                     {"EVENTVIEWSCHEMA", s},
                     {"EVENTVIEWNAME", "'EVENTIX000001'"},
                     {"CREATIONTIME", "TIMESTAMP('2005-02-24-13.05.07.123456')"},
                     {"CACHEDIRECTORY", "'/cache/a'"},
                     {"CACHEMAXIMUM", "64"},
                     {"CACHEFREE", "50"}},
                    {{"TABLESCHEMA", s},
                     {"TABLENAME", "'DOCS'"},
                     {"COLUMNNAME", "'DOC'"},
                     {"CCSID", "1208"},
                     {"LANGUAGE", "'EN_US'"},
                     {"FORMAT", "100000"}});
        insertIndex(
            "IX000002", schema_, "IDXB", {{"EVENTVIEWSCHEMA", s}, {"EVENTVIEWNAME", "'EVENTIX000002'"}},
            {{"TABLESCHEMA", s}, {"TABLENAME", "'DOCS'"}, {"COLUMNNAME", "'DOC'"}, {"FORMAT", "100002"}});
        // The index name holds a blank and the event view is named just EVENT, with no identifier
        // after it; the index names section depends on that. In TABLENAME the apostrophe is
        // doubled because it stands in a string literal, while the double quotes are not.
        insertIndex("IX000003", schema_, "IDX C", {{"EVENTVIEWSCHEMA", s}, {"EVENTVIEWNAME", "'EVENT'"}},
                    {{"TABLESCHEMA", s},
                     {"TABLENAME", "'it''s 5% \"off\"'"},
                     {"COLUMNNAME", "'TXT'"},
                     {"FORMAT", "100000"}});
        // Both models belong to the first index, whose own format is 100000. M1 has that format
        // and is expected with DEFAULT 1; M2 has 100002 and is expected with 0. M2 also leaves
        // CCSID out, which shows as "-".
        insert("TMODELS", {{"MODELNAME", "'M1'"},
                           {"FORMATIDENTIFIER", "100000"},
                           {"INDEXIDENTIFIER", "'IX000001'"},
                           {"CCSID", "1208"},
                           {"MODELFILE", "'/models/m1.ini'"}});
        insert("TMODELS", {{"MODELNAME", "'M2'"},
                           {"FORMATIDENTIFIER", "100002"},
                           {"INDEXIDENTIFIER", "'IX000001'"},
                           {"MODELFILE", "'/models/m2.ini'"}});
        // One parameter with a value and one with NULL; configuration() expects "100" for the
        // first and "-" for the second.
        insert("TCONFIGURATION",
               {{"INDEXIDENTIFIER", "'IX000001'"}, {"PARAMETER", "'UPDATEAUTOCOMMIT'"}, {"VALUE", "'100'"}});
        insert("TCONFIGURATION",
               {{"INDEXIDENTIFIER", "'IX000002'"}, {"PARAMETER", "'INDEXSTOPWORDS'"}, {"VALUE", "NULL"}});
    }
    // The table as the report names it, without the quoting that SQL needs; oddIdentifier() is the
    // form for statements.
    std::string odd() const { return schema_ + "." + kOddTable; }
    // The index directories in the order that the index file steps read them.
    std::vector<std::string> catalogDirectories() {
        TvxError error;
        TvxCLIVarchar directory(256, error), view(128, error);
        // The select has no ORDER BY, so the order of the rows is up to the database. The test
        // asks for it here rather than assuming that the first index inserted comes first.
        TvxCLISelectRowFetch select(*conn_, "select indexdirectory,eventviewname from xdqext.textcolumns",
                                    error);
        directory.bindOutputColumn(&select, error);
        view.bindOutputColumn(&select, error);
        EXPECT_EQ(select.execute(error), 0u) << describe(error);
        std::vector<std::string> directories;
        bool end = false;
        while (select.fetch(&end, error) == 0 && !end)
            directories.emplace_back(reinterpret_cast<const char*>(directory.getValue()));
        return directories;
    }
    // The two rows of the first index's event view.
    static std::string eventRows() {
        // Must match the two inserts into E1 in indexes(), less REASON. Two tests use these rows,
        // so a change to the inserts belongs here as well.
        return row(suptest::kEventViews, {"1", kTime, "4", "document updated", "0", "key-a1"}) +
               row(suptest::kEventViews, {"2", kNullTime, "8", "-", "-", "k2"});
    }
    // Without the C++ escapes this reads "it's 5% ""off""": inside a quoted SQL identifier a
    // double quote is doubled, while the apostrophe and the percent sign stand as they are.
    static std::string oddIdentifier() { return "\"it's 5% \"\"off\"\"\""; }
    // The configuration section of the indexes.
    std::string configuration() const {
        // Besides the test of the views, two tests compare this section right after a step whose
        // query failed, to show that the failure leaves nothing behind for the next step.
        return frame("content of xdqext.indexconfiguration") +
               headingAndSeparator(suptest::kIndexConfiguration) +
               row(suptest::kIndexConfiguration, {schema_, "IDXA", "UPDATEAUTOCOMMIT", "100"}) +
               row(suptest::kIndexConfiguration, {schema_, "IDXB", "INDEXSTOPWORDS", "-"});
    }

    // The order of these members matters. report_ is built from dir_, TMPDIR is set by tmp_ before
    // collect() can make a collector, and runner_ is handed to the collector by reference. As
    // members are destroyed in reverse, the collector would go before all of them.
    tvxtest::ScratchDir dir_{"supdump"};
    const std::string report_ = dir_.path() + "/out";
    suptest::OwnTmpdir tmp_;
    RecordingRunner runner_;
    std::unique_ptr<SupportCollector> collector_;
};

TEST_F(Dumps, TheCatalogViews) {
    indexes();
    collect();
    std::string console;
    // The identifiers expected are what follows EVENT in each event view's name: EVENTIX000001
    // gives IX000001, while plain EVENT gives an empty field, although the third index is stored
    // as IX000003.
    EXPECT_EQ(section(&SupportCollector::collectIndexNames, &console),
              frame("get indexname, indexidentifier, format from xdqext.textcolumns") +
                  headingAndSeparator(suptest::kIndexNames) +
                  row(suptest::kIndexNames, {"IDXA", "IX000001", "TEXT"}) +
                  row(suptest::kIndexNames, {"IDXB", "IX000002", "XML"}) +
                  row(suptest::kIndexNames, {"IDX C", "", "TEXT"}));
    EXPECT_EQ(console, "Get indexname and format from textcolumn...\n");

    const std::string& s = schema_;
    // Each row has 28 values in the order of kTextIndexes; row() stops at the shorter of the two
    // lists, so a value left out shifts the rest and shortens the line. PERSISTENTCACHE is
    // expected as 1 for the index with a cache directory and 0 for the two without.
    EXPECT_EQ(
        section(&SupportCollector::collectTextIndexes, &console),
        frame("content of xdqext.textindexes") + headingAndSeparator(suptest::kTextIndexes) +
            row(suptest::kTextIndexes,
                {s,         "IDXA",  s,       "DOCS",     "DOC",  "1208", "EN_US", "-",
                 "-",       "/ix/a", "/wk/a", "/cache/a", "NONE", "1",    s,       "EVENTIX000001",
                 "-",       "-",     "500",   "-",        "-",    "1",    "1",     kTime,
                 kNullTime, "1",     "64",    "50"}) +
            row(suptest::kTextIndexes, {s,         "IDXB", s,   "DOCS", "DOC", "-", "-", "-",
                                        "-",       "-",    "-", "-",    "-",   "-", s,   "EVENTIX000002",
                                        "-",       "-",    "-", "-",    "-",   "-", "1", kNullTime,
                                        kNullTime, "0",    "-", "-"}) +
            row(suptest::kTextIndexes, {s,   "IDX C", s,   kOddTable, "TXT",     "-",     "-", "-", "-", "-",
                                        "-", "-",     "-", "-",       s,         "EVENT", "-", "-", "-", "-",
                                        "-", "-",     "1", kNullTime, kNullTime, "0",     "-", "-"}));
    EXPECT_EQ(console, "Get content of xdqext.textindexes...\n");

    EXPECT_EQ(section(&SupportCollector::collectIndexFormats, &console),
              frame("content of xdqext.textindexformats") + headingAndSeparator(suptest::kIndexFormats) +
                  row(suptest::kIndexFormats, {s, "IDXA", "TEXT", "M1", "/models/m1.ini", "1208", "1"}) +
                  row(suptest::kIndexFormats, {s, "IDXA", "XML", "M2", "/models/m2.ini", "-", "0"}));
    EXPECT_EQ(console, "Get content of xdqext.textindexformats...\n");

    EXPECT_EQ(section(&SupportCollector::collectIndexConfiguration, &console), configuration());
    EXPECT_EQ(console, "Get content of xdqext.indexconfiguration...\n");
}

TEST_F(Dumps, TheIndexedTablesAndEventViews) {
    indexes();
    collect();
    // The part for DOCS, type before name, kept in a variable because the section holds it twice.
    const std::string docs = "\n\n" + schema_ + ".DOCS:\n" +
                             headingAndSeparator(suptest::kTableDescriptions) +
                             row(suptest::kTableDescriptions, {"INTEGER", "ID"}) +
                             row(suptest::kTableDescriptions, {"VARCHAR(200)", "DOC"});
    std::string console;
    // A table with two indexes is described twice; the empty one gets its
    // column lines without heading and separator.
    EXPECT_EQ(section(&SupportCollector::collectTableDescriptions, &console),
              frame("describe on tables with indexes") + docs + docs + "\n\n" + odd() + ":\n" +
                  row(suptest::kTableDescriptions, {"CHAR(8)", "K"}) +
                  row(suptest::kTableDescriptions, {"VARCHAR(100)", "TXT"}));
    EXPECT_EQ(console, "Get description of tables with indexes...\n");

    // The count is padded to 16 characters, so "2" is followed by 15 blanks before the line end.
    // DOCS is counted once per index, as it is described once per index.
    EXPECT_EQ(section(&SupportCollector::collectRowCounts, &console),
              frame("number of rows of each table with indexes") + schema_ +
                  ".DOCS:\trows = " + cell("2", 16) + "\n" + schema_ + ".DOCS:\trows = " + cell("2", 16) +
                  "\n" + odd() + ":\trows = " + cell("0", 16) + "\n");
    EXPECT_EQ(console, "Get number of rows of each table with indexes...\n");

    // A character key shows under PK01; views without rows get their name
    // line only.
    EXPECT_EQ(section(&SupportCollector::collectEventViews, &console),
              frame("content of log-table") + "\n" + schema_ + ".EVENTIX000001:\n\n" +
                  headingAndSeparator(suptest::kEventViews) + eventRows() + "\n" + schema_ +
                  ".EVENTIX000002:\n\n" + "\n" + schema_ + ".EVENT:\n\n");
    EXPECT_EQ(console, "Get contents of log-tables...\n");
}

// A fetch that warns (a message longer than its value object) ends that
// view's rows after the rows before it with the failure line; the next
// view is dumped as ever.
TEST_F(Dumps, AFetchThatWarnsEndsItsViewAfterTheRowsBefore) {
    indexes();
    // 1025 characters are one more than the report's MESSAGE column holds but fit E1's
    // VARCHAR(2000), so the insert succeeds and only the fetch of this row warns.
    run("INSERT INTO {S}.E1 VALUES (3, NULL, 0, 0, '" + std::string(1025, 'm') + "', 0, 'k3')");
    // A row that would fit, placed behind the long one: its absence from the section shows that
    // the view's rows end at the warning and that the long row is not merely skipped.
    run("INSERT INTO {S}.E1 VALUES (4, NULL, 0, 0, 'after', 0, 'k4')");
    collect();
    // 01004 is the SQLSTATE for truncated data. Of the two line ends after the failure line, the
    // first closes it and the second opens the next view's part.
    EXPECT_EQ(section(&SupportCollector::collectEventViews),
              frame("content of log-table") + "\n" + schema_ + ".EVENTIX000001:\n\n" +
                  headingAndSeparator(suptest::kEventViews) + eventRows() +
                  "*** SQLSTATE 01004, SQL code 1\n\n" + schema_ + ".EVENTIX000002:\n\n\n" + schema_ +
                  ".EVENT:\n\n");
}

TEST_F(Dumps, WithoutIndexesEverySectionHoldsItsFrameOnly) {
    collect();
    // The steps stand in the order of kDumpTitles, since the loop pairs them by position; a step
    // added or moved here needs its title at the same place there.
    void (SupportCollector::*const steps[])() = {
        &SupportCollector::collectIndexNames,        &SupportCollector::collectTextIndexes,
        &SupportCollector::collectIndexFormats,      &SupportCollector::collectIndexConfiguration,
        &SupportCollector::collectTableDescriptions, &SupportCollector::collectRowCounts,
        &SupportCollector::collectEventViews};
    for (size_t k = 0; k < std::size(steps); ++k)
        EXPECT_EQ(section(steps[k]), frame(suptest::kDumpTitles[k])) << suptest::kDumpTitles[k];
    // The two index file steps have no entry in kDumpTitles, so their frames are checked by title
    // here.
    EXPECT_EQ(section(&SupportCollector::collectIndexConfigurationFiles), frame("Indexconfigurationfile"));
    EXPECT_EQ(section(&SupportCollector::collectModelFiles), frame("content of modelfile"));
}

// A view that is gone: its section holds the frame and the failure line,
// and the next step starts clean. An inner query that fails ends that
// table's part only, and its count reads "unknown".
TEST_F(Dumps, AFailingQueryEndsItsTableWithTheFailureLine) {
    indexes();
    collect();
    // Dropped after collect(), so the connection step still finds the view and only the dump's own
    // query fails.
    run("DROP VIEW XDQEXT.TEXTINDEXES");
    const std::string failed = section(&SupportCollector::collectTextIndexes);
    EXPECT_EQ(failed.substr(0, frame("content of xdqext.textindexes").size()),
              frame("content of xdqext.textindexes"));
    // Nothing stands between the frame and this line, not even the layout's heading. 42704 with
    // -204 reports an undefined name.
    EXPECT_EQ(failed.substr(frame("content of xdqext.textindexes").size()),
              "*** SQLSTATE 42704, SQL code -204\n");
    EXPECT_EQ(section(&SupportCollector::collectIndexConfiguration), configuration());

    // The catalog still lists the index on this table, so the outer query returns it and only the
    // count of its rows fails.
    run("DROP TABLE {S}." + oddIdentifier());
    const std::string counts = section(&SupportCollector::collectRowCounts);
    // Compared from the odd table's name to the end, leaving out the counts of DOCS before it. The
    // failure line follows the "unknown" line rather than replacing it.
    EXPECT_EQ(counts.substr(counts.find(odd())),
              odd() + ":\trows = " + cell("unknown", 16) + "\n*** SQLSTATE 42704, SQL code -204\n");
}

// The index files' select, whose view is gone, ends with the failure line;
// the next step starts clean.
TEST_F(Dumps, TheIndexFilesWithoutTheirViewEndWithTheFailureLine) {
    indexes();
    collect();
    // Both index file steps read this view, so both are expected to fail in the same way.
    run("DROP VIEW XDQEXT.TEXTCOLUMNS");
    EXPECT_EQ(section(&SupportCollector::collectIndexConfigurationFiles),
              frame("Indexconfigurationfile") + "*** SQLSTATE 42704, SQL code -204\n");
    EXPECT_EQ(section(&SupportCollector::collectModelFiles),
              frame("content of modelfile") + "*** SQLSTATE 42704, SQL code -204\n");
    EXPECT_EQ(section(&SupportCollector::collectIndexConfiguration), configuration());
}

// A type outside the description's list ends the table's column list.
TEST_F(Dumps, AColumnOfAnUnknownTypeEndsTheColumnList) {
    indexes();
    // LAST has a type that the description can show and comes after ODD, so its absence shows that
    // the list ends at ODD instead of passing over it.
    run("CREATE TABLE {S}.TYPED (K CHAR(8), ODD INTEGER, LAST INTEGER)");
    // Leaves one index, so that the section describes a single table; the update below then points
    // it at TYPED.
    run("DELETE FROM XDQEXT.TTEXTINDEXES WHERE INDEXIDENTIFIER <> 'IX000003'");
    run("UPDATE XDQEXT.TTEXTCOLUMNS SET TABLENAME = 'TYPED'");
    collect();
    utiltest::Injection injection;
    // Set after collect(), so the connection step runs without the changed function. The section
    // must be collected while the injection object is still in scope.
    injection.table().SQLDescribeCol = [](SQLHSTMT h, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT size,
                                          SQLSMALLINT* nameLength, SQLSMALLINT* type, SQLUINTEGER* columnSize,
                                          SQLSMALLINT* digits, SQLSMALLINT* nullable) -> SQLRETURN {
        const SQLRETURN rc = utiltest::Injection::real().SQLDescribeCol(h, column, name, size, nameLength,
                                                                        type, columnSize, digits, nullable);
        // Only the type of the column named ODD is replaced; its name and size, and the other
        // columns, keep what the real call returned.
        if (rc == SQL_SUCCESS && std::string(reinterpret_cast<const char*>(name)) == "ODD") *type = 77;
        return rc;
    };
    // K precedes the unknown type and stays in the section, with the heading; ODD and LAST are
    // both missing, and no failure line is written.
    EXPECT_EQ(section(&SupportCollector::collectTableDescriptions),
              frame("describe on tables with indexes") + "\n\n" + schema_ + ".TYPED:\n" +
                  row(suptest::kTableDescriptions, {"CHAR(8)", "K"}));
}

// Two indexes, the second with its directory stored with a trailing "/"
// and without a model file: each section holds both headings in the
// catalog's order with the files' bytes, whole ("percent" stays); the
// files of another partition are not collected.
TEST_F(Dumps, TheIndexFilesOfPartitionZeroFollowTheirHeadings) {
    // One directory has a blank in its name, the other ends in "/"; the catalog stores both
    // exactly as written here.
    const std::string a = dir_.path() + "/ix a", b = dir_.path() + "/ixb/";
    // mkdir makes one level at a time, so each parent stands before its NODE folders. The second
    // directory already ends in "/", which is why its folder is added without one.
    for (const std::string& folder : {a, a + "/NODE0000", a + "/NODE0001", b, b + "NODE0000"})
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << folder;
    // Carriage returns, the word "percent" and a line of 150 characters are there to show that the
    // bytes are copied unchanged; the files are written in binary mode for the same reason.
    const std::string iniA =
        "[Index]\r\nstopwords = 12 percent of the words\r\n" + std::string(150, 'w') + "\n";
    // Ends without a line end, so the section must not add one: whatever comes next follows
    // "</model>" directly.
    const std::string mdxA = "<model>\n  <field name=\"t\"/>\n</model>";
    std::ofstream(a + "/NODE0000/IX000001.ini", std::ios::binary) << iniA;
    std::ofstream(a + "/NODE0000/IX000001.mdx", std::ios::binary) << mdxA;
    // Has the same file name as the one of partition 0, so its text would turn up in the section
    // if the step read the wrong folder.
    std::ofstream(a + "/NODE0001/IX000001.ini", std::ios::binary) << "of partition 1\n";
    std::ofstream(b + "NODE0000/IX000002.ini", std::ios::binary) << "x=1\n";
    // The event view's name matters here: its part after EVENT is the stem of the file, as
    // EVENTIX000001 goes with IX000001.ini.
    insertIndex("IX000001", schema_, "IDXA",
                {{"INDEXDIRECTORY", "'" + a + "'"}, {"EVENTVIEWNAME", "'EVENTIX000001'"}});
    insertIndex("IX000002", schema_, "IDXB",
                {{"INDEXDIRECTORY", "'" + b + "'"}, {"EVENTVIEWNAME", "'EVENTIX000002'"}});
    collect();

    struct Index {
        std::string directory, ini, mdx;
    };
    // Keyed by the directory as the catalog returns it, trailing "/" included; at() below throws
    // for any other spelling. The second path therefore holds "ixb//NODE0000", because the heading
    // is expected with a "/" added even after one that is there.
    const std::map<std::string, Index> byDirectory = {{a, {a + "/NODE0000/IX000001", iniA, mdxA}},
                                                      {b, {b + "/NODE0000/IX000002", "x=1\n", ""}}};
    std::string ini = frame("Indexconfigurationfile"), mdx = frame("content of modelfile");
    // Builds both sections in the order the catalog gives, so the test holds whichever index comes
    // first.
    for (const std::string& directory : catalogDirectories()) {
        const Index& index = byDirectory.at(directory);
        ini += "\n\n" + index.directory + ".ini:\n" + index.ini;
        // The heading of a model file has one line end before it and two after, the other way
        // round from the .ini heading. For the second index the heading stands alone, as it has no
        // model file.
        mdx += "\n" + index.directory + ".mdx:\n\n" + index.mdx;
    }
    std::string console;
    EXPECT_EQ(section(&SupportCollector::collectIndexConfigurationFiles, &console), ini);
    EXPECT_EQ(console, "Get index configuration file ...\n");
    EXPECT_EQ(section(&SupportCollector::collectModelFiles, &console), mdx);
    EXPECT_EQ(console, "Get contents of modelfiles...\n");
}

// The steps of the configuration on the kit's instance, with the stand-in's
// values of its files: the frames, every row and the empty lines.
TEST_F(Dumps, TheConfigurationSectionsOfTheKitsInstance) {
    collect();
    char instance[4096];
    ASSERT_EQ(hostInstancePath(-1, instance, sizeof instance), 0);
    std::string console;
    const std::string dbm = section(&SupportCollector::collectManagerConfiguration, &console);
    EXPECT_EQ(console, "Get database manager configuration...\n");
    const std::string dbmFrame = frame("database manager configuration");
    // Fatal, because the lines below cut the frame off by its length and would compare shifted
    // text if it were not there.
    ASSERT_EQ(dbm.substr(0, dbmFrame.size()), dbmFrame);
    const std::string dbmBody = dbm.substr(dbmFrame.size());
    // The empty line, 83 rows, the switch line and 28 empty lines.
    EXPECT_EQ(suptest::linesOf(dbmBody).size(), 1u + 83u + 1u + 28u);
    EXPECT_EQ(dbmBody.substr(0, 10), "\nNode type");
    // In a configuration row the label starts at column 50 and "= " at column 80, so tail(..., 80)
    // is the value with its sign. "Node type" has no label and is found by its description at
    // column 0.
    EXPECT_EQ(tail(rowWith(dbmBody, "Node type"), 80), "= SERVER");
    EXPECT_EQ(tail(rowWith(dbmBody, "(DIAGLEVEL)"), 80), "= 3");
    EXPECT_EQ(tail(rowWith(dbmBody, "(DIAGPATH)"), 80), "= " + std::string(instance));
    // Pins what follows the DIAGPATH row: one empty line, then the switch line. If the row were
    // missing, rowWith() would return its "<no row" text, which the body does not contain, and the
    // check would fail.
    EXPECT_NE(dbmBody.find(rowWith(dbmBody, "(DIAGPATH)") + "\n\nDefault database monitor switches\n"),
              std::string::npos);

    const std::string db = section(&SupportCollector::collectDatabaseConfiguration, &console);
    EXPECT_EQ(console, "Get database configuration...\n");
    const std::string dbFrame = frame(std::string("database configuration for ") + hosttest::kAlias);
    ASSERT_EQ(db.substr(0, dbFrame.size()), dbFrame);
    const std::string dbBody = db.substr(dbFrame.size());
    // 79 rows and 21 empty lines, 100 lines in all.
    EXPECT_EQ(suptest::linesOf(dbBody).size(), 79u + 21u);
    // The log path is built from the instance's path, so the list holds on whatever machine runs
    // the test. The empty last value still gives a row of 82 characters, ending in "= ", which is
    // just long enough for rowWith() to accept.
    const std::pair<const char*, std::string> shown[] = {
        {"(DBTN_RELEASE)", "0x0c00"},
        {"(DBTN_CODEPAGE)", "1208"},
        {"(DBTN_CODESET)", "UTF-8"},
        {"(DBTN_TERRITORY)", "US"},
        {"(LOCKLIST)", "100"},
        {"(MAXLOCKS)", "10"},
        {"(LOGPATH)", std::string(instance) + "/db/" + hosttest::kAlias + "/log/"},
        {"(BKP_PASSWORD)", ""},
    };
    for (const auto& [label, value] : shown)
        EXPECT_EQ(tail(rowWith(dbBody, label), 80), "= " + value) << label;
}

// A database that the host does not know: its error report, with the
// stand-in's message texts, and no rows.
TEST_F(Dumps, ADatabaseUnknownToTheHostGetsTheErrorReport) {
    collect();
    SupportReportFile report(dir_.path() + "/other");
    // Read after the report object is made, so that anything its constructor writes counts as
    // already there; the dump must then add nothing to the file.
    const std::string before = readFile(dir_.path() + "/other");
    testing::internal::CaptureStdout();
    dumpDatabaseConfiguration(report, "NOSUCHDB");
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(readFile(dir_.path() + "/other"), before);
    // Stops after the message number, so the wording that follows is not pinned; the checks below
    // look only for the database name and the SQLSTATE line.
    const std::string head =
        "\n---- error report ----\n  app. message      = get database config\n  line              = 69\n"
        "  file              = dbconf\n  SQLCODE           = -1013\nSQL1013N";
    EXPECT_EQ(console.substr(0, head.size()), head) << console;
    EXPECT_NE(console.find("\"NOSUCHDB\""), std::string::npos) << console;
    EXPECT_NE(console.find("\nSQLSTATE 42705: "), std::string::npos) << console;
    // The closing line is 25 characters with its line end. With a shorter console text the
    // subtraction wraps to a huge number, and tail() then returns the whole text, so the check
    // fails without reading out of range.
    EXPECT_EQ(tail(console, console.size() - 25), "--- end error report ---\n");
}

}  // namespace
