// The event table on the kit database: its objects, the rows that events
// make, a failing insert that leaves the event to the diagnostic log, the
// clearings with their commits, and the drops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/host_test_util.h"
#include "tests/lib/util/changelog/tvxlgtbl_kit.h"
#include "tvxcat.h"
#include "tvxevtbl.h"

namespace {

using lgtest::describe;
using lgtest::holdsNoError;
using utiltest::EnvGuard;
using utiltest::Injection;
using Rows = std::vector<std::vector<std::string>>;
using namespace host::cli;

// Drives TvxEventTable on a live database, with a table and a view whose names end in the test's
// schema. Recorder replaces four functions of the CLI table, notes what passes through and hands
// each call on to the real one, so that a test can check the statements as well as their effect.
// Data becomes lasting only with a commit: the tests commit before they read rows through psql,
// and roll back to find out what the tested code had committed by itself.
constexpr uint64_t kProbe = 0x1B000999;

// Statements as the layer prepares them, with text changes made before the
// server sees them, the order of executions and ends of transaction, and
// the lengths that VARCHAR parameters carry into each execution.
struct Recorder {
    // In order of preparation and as the layer wrote them, before any replacement from the changes
    // list.
    static inline std::vector<std::string> texts;
    // Pairs of a text to find and its substitute; each is applied to the first occurrence in a
    // statement. A test fills the list after install, which empties it.
    static inline std::vector<std::pair<std::string, std::string>> changes;
    // An execution is given only the handle, so the text is remembered here from the last prepare
    // on it.
    static inline std::map<SQLHSTMT, std::string> byHandle;
    // The first word of each executed statement together with COMMIT or ROLLBACK, in one sequence,
    // so that the place of a commit between two deletions can be checked.
    static inline std::vector<std::string> steps;
    // Addresses and not values: the length may be set after the binding, so it is read when the
    // statement is executed.
    static inline std::map<SQLHSTMT, std::vector<SQLINTEGER*>> varcharIndicators;
    static inline std::vector<SQLINTEGER> varcharLengths;

    // The replacement functions capture nothing and can share data only through the static
    // members. These outlast a test, so whatever an earlier one recorded is cleared first.
    static void install(Injection& injection) {
        texts.clear();
        changes.clear();
        byHandle.clear();
        steps.clear();
        varcharIndicators.clear();
        varcharLengths.clear();
        injection.table().SQLPrepare = [](SQLHSTMT h, SQLCHAR* text, SQLINTEGER) -> SQLRETURN {
            // The text is read up to its terminating zero and the length argument is ignored; the
            // real call gets SQL_NTS because a replacement may have changed the length.
            std::string sqlText(reinterpret_cast<const char*>(text));
            texts.push_back(sqlText);
            byHandle[h] = sqlText;
            // Indicators bound for the handle's previous statement would otherwise be read again
            // at the next execution.
            varcharIndicators[h].clear();
            // Works on the local copy after it was recorded, so texts and byHandle keep the
            // unchanged wording.
            for (const auto& [from, to] : changes)
                if (const size_t at = sqlText.find(from); at != std::string::npos)
                    sqlText.replace(at, from.size(), to);
            return Injection::real().SQLPrepare(h, reinterpret_cast<SQLCHAR*>(sqlText.data()), SQL_NTS);
        };
        injection.table().SQLBindParameter = [](SQLHSTMT h, SQLUSMALLINT number, SQLSMALLINT ioType,
                                                SQLSMALLINT cType, SQLSMALLINT sqlType, SQLUINTEGER size,
                                                SQLSMALLINT digits, SQLPOINTER value, SQLINTEGER length,
                                                SQLINTEGER* indicator) -> SQLRETURN {
            // In an event insert without key columns this leaves one value for each row, the
            // message.
            if (sqlType == SQL_VARCHAR) varcharIndicators[h].push_back(indicator);
            return Injection::real().SQLBindParameter(h, number, ioType, cType, sqlType, size, digits, value,
                                                      length, indicator);
        };
        injection.table().SQLExecute = [](SQLHSTMT h) -> SQLRETURN {
            const std::string& text = byHandle[h];
            // Cuts at a blank or an opening parenthesis: "VALUES(CURRENT TIMESTAMP)" is noted as
            // VALUES and "DELETE FROM ..." as DELETE.
            steps.push_back(text.substr(0, text.find_first_of(" (")));
            for (const SQLINTEGER* indicator : varcharIndicators[h]) varcharLengths.push_back(*indicator);
            return Injection::real().SQLExecute(h);
        };
        injection.table().SQLEndTran = [](SQLSMALLINT type, SQLHANDLE h,
                                          SQLSMALLINT completion) -> SQLRETURN {
            steps.push_back(completion == SQL_COMMIT ? "COMMIT" : "ROLLBACK");
            return Injection::real().SQLEndTran(type, h, completion);
        };
    }
};

// The flat form of an error object.
std::string flat(const TvxError& error) {
    // The buffer is sized by the first call and then cut to the length the export returns.
    // Comparing two such strings shows a change in any exported part of the error, not just in its
    // code.
    std::string form(TvxErrorGetExportSize(&error.ivErrorInfo), '\0');
    form.resize(TvxErrorExport(&error.ivErrorInfo, form.size(), form.data()));
    return form;
}

std::string upper(std::string text) {
    // The parameter is an unsigned char because toupper is undefined for negative values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The PostgreSQL name of an upper-case host name.
std::string pgName(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Adds to the base fixture an index object that names the event table and its view. SetUp does not
// create the two; a test that needs them calls create(), and those about creation or failure start
// without them.
class EventTable : public lgtest::LogDb {
protected:
    void SetUp() override {
        LogDb::SetUp();
        // A fatal failure in the base only returns from the base's function, so it has to be asked
        // for here before the connection is used.
        if (HasFatalFailure()) return;
        table_ = "TEVENT" + schema_;
        view_ = "EVENT" + schema_;
        ix_ = index("DOCS2");
        ASSERT_TRUE(ix_);
        // Objects still present under these names would make the creation fail.
        clean();
    }
    void TearDown() override {
        // The index object is null when SetUp stopped early, and clean() dereferences it. It runs
        // before the base's TearDown because it uses the base's connection.
        if (ix_) clean();
        LogDb::TearDown();
    }

    // With finalize false the object stays without its key description, from which createTable
    // takes the PK columns.
    std::unique_ptr<lgtest::Ext> index(const std::string& table, bool finalize = true) {
        ixtest::NewIndex v;
        v.tableSchema = schema_;
        v.tableName = table;
        v.ccsid = static_cast<int>(ccsid_);
        v.format = 100000;
        v.eventTableSchema = "XDQEXT";
        v.eventTableName = table_;
        v.eventViewSchema = "XDQEXT";
        v.eventViewName = view_;
        TvxError error;
        auto ix = std::make_unique<lgtest::Ext>(v, *conn_, error);
        EXPECT_TRUE(holdsNoError(error)) << describe(error);
        EXPECT_EQ(ix->setNodeInfo({0}, error), 0u);
        if (finalize) {
            EXPECT_EQ(ix->checkAndFinalize(*conn_, error), 0u) << describe(error);
        }
        return ix;
    }

    void clean() {
        TvxError error;
        // The result is ignored and the error reset, since the objects need not exist. Only the
        // commit, which makes the drops lasting, has to succeed.
        TvxEventTable::dropTable(*ix_, *conn_, error);
        error.reset();
        EXPECT_EQ(conn_->commit(error), 0u) << describe(error);
    }

    void create() {
        TvxError error;
        ASSERT_EQ(TvxEventTable::createTable(*ix_, "", *conn_, error), 0u) << describe(error);
        // Committed at once, so that a rollback in the test undoes only what came later and not
        // the table itself.
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    }

    // The table's rows by PostgreSQL itself (the host's names swap case).
    Rows rows(const std::string& columns, const std::string& order = "time") {
        // The cells come back as text, with "-" for a null. The order matters because callers
        // compare with fixed lists.
        std::string errors;
        Rows result = hosttest::psqlRows(
            "SELECT " + columns + " FROM xdqext." + pgName(table_) + " ORDER BY " + order, &errors);
        EXPECT_EQ(errors, "");
        return result;
    }
    // Counts on the test's own connection, so deletions that are not yet committed are already
    // taken into account.
    int events() { return count("SELECT COUNT(*) FROM XDQEXT." + table_); }
    // An event row recorded at `time`.
    void rowAt(const std::string& time) {
        // The other columns stay null; the clearing by time looks only at TIME.
        run("INSERT INTO XDQEXT." + table_ + " (\"SEVERITY\", \"TIME\") VALUES (8, '" + time + "')");
    }

    std::string table_;
    std::string view_;
    std::unique_ptr<lgtest::Ext> ix_;
};

TEST_F(EventTable, TableViewAndGrantForATwoColumnKeyWithAndWithoutTableSpace) {
    const std::string table = "\"XDQEXT\".\"" + table_ + "\"";
    const std::string view = "\"XDQEXT\".\"" + view_ + "\"";
    const std::string columns =
        "\"OPERATION\", \"TIME\", \"SEVERITY\", \"REASON\", \"MESSAGE\", \"PARTITION\", ";
    // Both rounds use the same names, so each ends with a committed drop to make room for the
    // next.
    for (const std::string space : {"", "USERSPACE"}) {
        SCOPED_TRACE(space);
        Injection injection;
        Recorder::install(injection);
        TvxError error;
        ASSERT_EQ(TvxEventTable::createTable(*ix_, space, *conn_, error), 0u) << describe(error);
        // The texts are compared character by character, odd blanks included, so a change of
        // spacing in the builder shows up here. The key columns stand unquoted in the table and
        // quoted in the view.
        const std::vector<std::string> expected = {
            "CREATE TABLE " + table +
                " (\"OPERATION\" integer, \"TIME\" timestamp, \"SEVERITY\" integer, \"REASON\" integer, "
                "\"MESSAGE\" varchar(1024), \"PARTITION\" integer, PK01 INTEGER,PK02 VARCHAR(10)) " +
                (space.empty() ? "" : "IN \"USERSPACE\" ") + "PARTITIONING KEY (PK01,PK02)",
            "CREATE VIEW " + view + " (" + columns + "\"PK01\" ,\"PK02\" ) AS SELECT " + columns +
                "\"PK01\" ,\"PK02\"  FROM " + table,
            "GRANT SELECT ON TABLE " + view + " TO PUBLIC"};
        // Comparing the whole list also proves that no further statement is prepared.
        EXPECT_EQ(Recorder::texts, expected);
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
        EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT." + view_), 0);
        std::string errors;
        // Asks PostgreSQL itself whether the grant took effect, which its text alone would not
        // show.
        EXPECT_EQ(
            hosttest::psqlRows(
                "SELECT has_table_privilege('public', 'xdqext." + pgName(view_) + "', 'SELECT')", &errors),
            Rows{{"t"}})
            << errors;

        // Nothing is tolerated: a second creation fails on the table.
        EXPECT_EQ(TvxEventTable::createTable(*ix_, space, *conn_, error), 1u);
        EXPECT_EQ(error.currentEntry().kind, TVX_ERROR_XDQ);
        error.reset();
        // Ends the transaction of the failed creation. The table stays, because the first creation
        // was committed before.
        ASSERT_EQ(conn_->rollback(error), 0u);
        EXPECT_EQ(TvxEventTable::dropTable(*ix_, *conn_, error), 0u) << describe(error);
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    }
}

TEST_F(EventTable, AnIndexWithoutKeyDescriptionCreatesNothing) {
    auto bare = index("DOCS2", false);
    Injection injection;
    Recorder::install(injection);
    TvxError error;
    EXPECT_EQ(TvxEventTable::createTable(*bare, "", *conn_, error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 103);
    EXPECT_EQ(error.currentEntry().functionId, 0x1B000171u);
    EXPECT_EQ(error.currentEntry().reason, 1u);
    // The missing key description is noticed before the first prepare, so the database has nothing
    // to undo.
    EXPECT_TRUE(Recorder::texts.empty());
}

// Severity from the entry's kind; reason and message from its number and
// inserts, the message without a terminating zero.
TEST_F(EventTable, EventsOfTheWholeIndexBySeverity) {
    create();
    // The setter decides the kind of the entry and with it the expected severity. A null setter
    // leaves the error object fresh, which is stored with the severity of an error.
    struct Case {
        const char* name;
        TvxErrorInfo* (*set)(int32_t, uint64_t, uint64_t, TvxErrorInfo*);
        int severity;
    };
    const Case cases[] = {{"informational", &TvxErrorSetTvxInformational, 1},
                          {"warning", &TvxErrorSetTvxWarning, 4},
                          {"error", &TvxErrorSetTvxError, 8},
                          {"nothing recorded", nullptr, 8}};
    Injection injection;
    Recorder::install(injection);
    for (const Case& c : cases) {
        TvxError event;
        if (c.set != nullptr) {
            c.set(360, kProbe, 1, &event.ivErrorInfo);
            event.addMsgParameter(std::string(c.name));
        }
        // createEvent may only read the event it is given; the flat forms before and after must be
        // equal.
        const std::string before = flat(event);
        EXPECT_EQ(TvxEventTable::createEvent("XDQEXT", table_, *conn_, event), 0u) << c.name;
        EXPECT_EQ(flat(event), before) << c.name;
    }
    // Five columns but three markers: the partition and the time are worked out by the server and
    // not bound.
    EXPECT_EQ(Recorder::texts.front(),
              "INSERT INTO \"XDQEXT\".\"" + table_ +
                  "\" ( \"SEVERITY\" , \"REASON\" , \"MESSAGE\" , \"PARTITION\" , \"TIME\"  ) "
                  "VALUES(?, ?, ?, CURRENT NODE, CURRENT TIMESTAMP)");
    TvxError error;
    ASSERT_EQ(conn_->commit(error), 0u);
    // Severity as the second sort key keeps rows with equal time stamps from mixing the kinds.
    const Rows found =
        rows("severity, reason, message, octet_length(message), operation, pk01, pk02", "time, severity");
    ASSERT_EQ(found.size(), 4u);
    ASSERT_EQ(Recorder::varcharLengths.size(), 4u);
    // The last row had nothing recorded, so it has no expected text and is checked for its
    // severity alone.
    for (size_t i = 0; i < 3; ++i) {
        // The number keeps its E for all three kinds; only the SEVERITY column tells them apart.
        const std::string text = std::string("TVX0360E The operation failed: ") + cases[i].name;
        EXPECT_EQ(Recorder::varcharLengths[i], static_cast<SQLINTEGER>(text.size())) << "the bound MESSAGE";
        EXPECT_EQ(found[i], (std::vector<std::string>{std::to_string(cases[i].severity), "360", text,
                                                      std::to_string(text.size()), "-", "-", "-"}));
    }
    EXPECT_EQ(found[3][0], "8");
}

TEST_F(EventTable, ADocumentEventFillsTheKeyAndTheOperationOnTheConnectionsPartition) {
    create();
    // Moves the connection to partition 2, the value both rows must show in their last column. The
    // attribute is an integer passed in place of the pointer, not an address.
    ASSERT_EQ(SQLSetConnectAttr(conn_->getConnectionHandle(), SQL_ATTR_CONNECT_NODE,
                                reinterpret_cast<SQLPOINTER>(2), SQL_NTS),
              SQL_SUCCESS);
    TvxError error;
    TvxKeyColumns keys(&ix_->getKeyDescription(), *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    // Opens a member that a derived class can reach: the pointer to it is formed inside Values but
    // has the type of the base, so it can be applied to a plain TvxKeyColumns.
    struct Values : TvxKeyColumns {
        static const TvxCLIDataTypeList& of(const TvxKeyColumns& k) { return k.*(&Values::ivValues); }
    };
    const auto& values = Values::of(keys).getDataTypes();
    ASSERT_EQ(values.size(), 2u);
    // The casts rely on the order of the key description, first the INTEGER and then the VARCHAR;
    // the size was checked before for that reason.
    ASSERT_EQ(static_cast<TvxCLIInteger*>(values.front())->setValue(17, error), 0u);
    ASSERT_EQ(static_cast<TvxCLIUchar*>(values.back())->setValue("k2", 2, error), 0u);

    Injection injection;
    Recorder::install(injection);
    TvxError event;
    event.setTvxError(360, kProbe, 1);
    event.addMsgParameter(std::string("document"));
    EXPECT_EQ(
        TvxEventTable::createEvent("XDQEXT", table_, keys, TvxLogOperationId::TvxLogDelete, *conn_, event),
        0u);
    // The same event once more for the whole index, to show that its key and operation stay null.
    EXPECT_EQ(TvxEventTable::createEvent("XDQEXT", table_, *conn_, event), 0u);
    EXPECT_EQ(Recorder::texts.front(),
              "INSERT INTO \"XDQEXT\".\"" + table_ +
                  "\" ( \"PK01\" ,\"PK02\" , \"OPERATION\" , \"SEVERITY\" , \"REASON\" , \"MESSAGE\" , "
                  "\"PARTITION\" "
                  ", \"TIME\"  ) VALUES(?,?, ?, ?, ?, ?, CURRENT NODE, CURRENT TIMESTAMP)");
    ASSERT_EQ(conn_->commit(error), 0u);
    EXPECT_EQ(rows("pk01, pk02, operation, severity, reason, partition", "time, pk01"),
              (Rows{{"17", "k2", "2", "8", "360", "2"}, {"-", "-", "-", "8", "360", "2"}}));
}

// The catalogue has no text above 999 bytes: one insert of 400 three-byte
// characters makes one, cut on a character boundary in every reading of
// the code page setting.
TEST_F(EventTable, ALongMessageIsCutOnACharacterBoundary) {
    create();
    std::string insert;
    // Each round adds the three bytes of one character, so the insert has 1200 bytes and cannot
    // fit.
    for (int i = 0; i < 400; ++i) insert += "\xE2\x82\xAC";
    const std::string prefix = "TVX0360E The operation failed: ";
    // The prefix takes 31 bytes and leaves 968, room for 322 whole characters or 966 bytes. The
    // two bytes left over cannot hold another, so the text ends at 997, which the two checks below
    // confirm.
    const std::string expected = prefix + insert.substr(0, (999 - prefix.size()) / 3 * 3);
    ASSERT_LT(expected.size(), 999u);
    ASSERT_GT(expected.size(), 996u);
    // A plain number, no setting and one that does not begin with a digit; all three must lead to
    // the same cut.
    const std::optional<std::string> settings[] = {"1208", std::nullopt, "x1208"};
    for (const auto& setting : settings) {
        SCOPED_TRACE(setting.value_or("unset"));
        EnvGuard env;
        env.set("XDQCODEPAGE", setting);
        TvxError event;
        event.setTvxError(360, kProbe, 1);
        event.addMsgParameter(insert);
        TvxError error;
        ASSERT_EQ(TvxEventTable::createEvent("XDQEXT", table_, *conn_, event), 0u);
        ASSERT_EQ(conn_->commit(error), 0u);
        EXPECT_EQ(rows("message, octet_length(message)"),
                  (Rows{{expected, std::to_string(expected.size())}}));
        // Each round expects exactly one row in the whole table, so this one must go before the
        // next setting is tried.
        run("DELETE FROM XDQEXT." + table_);
    }
}

// The insert's failure stays out of the caller's error object; the event and
// the failure reach the instance's diagnostic log, which every test
// program of the kit writes: the records are found by texts of this test.
TEST_F(EventTable, AFailingInsertLeavesTheEventToTheDiagnosticLog) {
    const std::string marker = "evt92-dropped-" + schema_;
    TvxError event;
    event.setTvxError(360, kProbe, 1);
    event.addMsgParameter(marker);
    const std::string before = flat(event);
    // This test never calls create(), so the table is missing and the insert has to fail.
    EXPECT_EQ(TvxEventTable::createEvent("XDQEXT", table_, *conn_, event), 1u);
    EXPECT_EQ(flat(event), before);

    TvxError error;
    TvxKeyColumns keys(&ix_->getKeyDescription(), *conn_, error);
    // The form with key values must fail in the same way and leave the event just as untouched.
    EXPECT_EQ(
        TvxEventTable::createEvent("XDQEXT", table_, keys, TvxLogOperationId::TvxLogInsert, *conn_, event),
        1u);
    EXPECT_EQ(flat(event), before);
    // Key values without a description: nothing is prepared.
    TvxError scratch;
    TvxKeyColumns bare(nullptr, *conn_, scratch);
    {
        Injection injection;
        Recorder::install(injection);
        EXPECT_EQ(TvxEventTable::createEvent("XDQEXT", table_, bare, TvxLogOperationId::TvxLogInsert, *conn_,
                                             event),
                  1u);
        EXPECT_TRUE(Recorder::texts.empty());
    }
    EXPECT_EQ(flat(event), before);
    // Ends the transaction of the failed inserts before TearDown uses the connection to clean up.
    ASSERT_EQ(conn_->rollback(error), 0u);

    std::ifstream in(hosttest::kitRoot() + "/" + hosttest::kInstance + "/xdqdiag.log");
    std::stringstream log;
    log << in.rdbuf();
    // Names may appear in the log in the other case, so both sides are compared in upper case.
    const std::string text = upper(log.str());
    const size_t eventAt = text.find(upper("The operation failed: " + marker));
    ASSERT_NE(eventAt, std::string::npos) << "the event is not in the diagnostic log";
    // The search starts at the event's own text, so a mention of the table in an older record does
    // not count, and the failure must follow the event.
    EXPECT_NE(text.find(upper(table_), eventAt), std::string::npos) << "the insert's failure is not logged";
}

TEST_F(EventTable, ClearingByTimeCommitsEveryCountRows) {
    create();
    // One commit count with the statements it must lead to and what survives a rollback
    // afterwards.
    struct Case {
        int32_t commitCount;
        std::vector<std::string> steps;
        int left;  // rows after a rollback: the uncommitted deletions come back
    };
    const std::string D = "DELETE";
    const std::string C = "COMMIT";
    // Five of the seven rows are old enough to go. Count 0 removes them in one statement without a
    // commit, so a rollback brings back all 7. Count 2 commits after the second and the fourth
    // deletion; the fifth is still open and returns, which leaves 3. Count -1 commits after each
    // deletion and leaves 2.
    const Case cases[] = {{0, {"VALUES", D}, 7},
                          {2, {"VALUES", "SELECT", D, D, C, D, D, C, D}, 3},
                          {-1, {"VALUES", "SELECT", D, C, D, C, D, C, D, C, D, C}, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commitCount);
        run("DELETE FROM XDQEXT." + table_);
        for (int second = 1; second <= 5; ++second) rowAt("2026-01-01 00:00:0" + std::to_string(second));
        rowAt("2026-06-01 00:00:00");         // at the clearing's time stamp
        rowAt("2026-06-01 00:00:00.000001");  // after it
        TvxError error;
        {
            Injection injection;
            Recorder::install(injection);
            // The query for the database's time is swapped for a fixed time stamp on its way to
            // the server, so that rows can be placed exactly at it and one microsecond after it.
            Recorder::changes = {
                {"VALUES(CURRENT TIMESTAMP)", "VALUES(CAST('2026-06-01 00:00:00' AS TIMESTAMP))"}};
            EXPECT_EQ(TvxEventTable::clearEvents("XDQEXT", table_, c.commitCount, *conn_, error), 0u)
                << describe(error);
            EXPECT_EQ(Recorder::steps, c.steps);
            const std::string table = "\"XDQEXT\".\"" + table_ + "\"";
            // The name of the cursor is not known beforehand, so it is taken from the end of the
            // recorded text; the rest is compared in full.
            EXPECT_EQ(Recorder::texts.back(),
                      c.commitCount == 0
                          ? "DELETE FROM " + table + " WHERE \"TIME\" < ?"
                          : "DELETE FROM " + table + " WHERE CURRENT OF " +
                                Recorder::texts.back().substr(Recorder::texts.back().rfind(' ') + 1));
            if (c.commitCount != 0) {
                // The first text is the query for the time, which makes the cursor's SELECT the
                // second. FOR UPDATE goes with the deletions at the cursor's position.
                EXPECT_EQ(Recorder::texts[1], "SELECT 1 FROM " + table + " WHERE \"TIME\" < ? FOR UPDATE");
            }
        }
        // Before the rollback the connection sees its own open deletions, so the number is the
        // same for each commit count.
        EXPECT_EQ(events(), 2);
        ASSERT_EQ(conn_->rollback(error), 0u);
        EXPECT_EQ(events(), c.left);
        // The survivors are the row at the time stamp and the one after it, since the comparison
        // is a strict "less than".
        EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT." + table_ + " WHERE \"TIME\" >= '2026-06-01 00:00:00'"),
                  2);
    }
}

TEST_F(EventTable, ClearingByTheDatabasesTimeRemovesRecordedEvents) {
    create();
    TvxError event;
    event.setTvxError(360, kProbe, 1);
    TvxError error;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(TvxEventTable::createEvent("XDQEXT", table_, *conn_, event), 0u);
    ASSERT_EQ(conn_->commit(error), 0u);
    // Far ahead of the server's clock, which is not replaced in this test, so the row must stay.
    rowAt("2999-01-01 00:00:00");
    // With three events and a count of 2, the last deletion is not followed by a commit; the count
    // below sees it all the same, being on the same connection.
    EXPECT_EQ(TvxEventTable::clearEvents("XDQEXT", table_, 2, *conn_, error), 0u) << describe(error);
    EXPECT_EQ(events(), 1);
}

TEST_F(EventTable, ClearingAllRowsEmptiesAndCommits) {
    create();
    for (int second = 1; second <= 3; ++second) rowAt("2026-01-01 00:00:0" + std::to_string(second));
    // A clearing by time would spare this row; this one must remove it too.
    rowAt("2999-01-01 00:00:00");
    Injection injection;
    Recorder::install(injection);
    TvxError error;
    EXPECT_EQ(TvxEventTable::clearEvents(*ix_, *conn_, error), 0u) << describe(error);
    // One statement empties the table without selecting or deleting single rows.
    EXPECT_EQ(Recorder::texts, std::vector<std::string>{"ALTER TABLE \"XDQEXT\".\"" + table_ +
                                                        "\" ACTIVATE NOT LOGGED INITIALLY WITH EMPTY TABLE"});
    EXPECT_EQ(Recorder::steps, (std::vector<std::string>{"ALTER", "COMMIT"}));
    // Without the commit inside clearEvents the rollback would bring the four rows back.
    ASSERT_EQ(conn_->rollback(error), 0u);
    EXPECT_EQ(events(), 0);
}

TEST_F(EventTable, DroppingWithoutTheViewStillDropsTheTable) {
    create();
    // Makes the first of the two drops fail, while the table is still there for the second.
    run("DROP VIEW XDQEXT." + view_);
    TvxError error;
    EXPECT_EQ(TvxEventTable::dropTable(*ix_, *conn_, error), 1u);
    EXPECT_EQ(error.currentEntry().kind, TVX_ERROR_XDQ);
    // Kept to be compared with the failure of the next drop, when the table is missing as well.
    const std::string viewFailure = flat(error);
    error.reset();
    ASSERT_EQ(conn_->commit(error), 0u);
    // Preset to true, so that the answer "not there" must come from the catalogue.
    bool exists = true;
    unsigned char type = 0;
    TvxXDQCatalog* catalog = nullptr;
    ASSERT_EQ(conn_->getXDQCatalog(catalog, error), 0u);
    ASSERT_EQ(catalog->checkTable("XDQEXT", table_, exists, type, error), 0u) << describe(error);
    EXPECT_FALSE(exists);

    // Both gone: the caller's error object holds the view's failure.
    EXPECT_EQ(TvxEventTable::dropTable(*ix_, *conn_, error), 1u);
    // Equal in every exported part: the table's failure neither replaced the view's nor was added
    // to it.
    EXPECT_EQ(flat(error), viewFailure);
    EXPECT_NE(upper(error.currentEntry().diag.messageText).find(upper(view_)), std::string::npos)
        << error.currentEntry().diag.messageText;
}

}  // namespace
