// What the version steps' tests share: the kit's database with the product
// catalog and its sixteen routines made by the installation's scripts, the
// attributes the host's routines view shows, uncommitted marks that show
// whether a step ended its unit of work, and prepared texts failed on
// their n-th turn.
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/lib/util/index/tvxixdef_kit.h"
#include "tests/servicetools/migration/core/migration_kit.h"
#include "tvxmig950.h"

namespace steptest {

using migtest::errorText;
using migtest::messageText;
using utiltest::describe;
using utiltest::Failure;
using utiltest::failureOf;
using utiltest::holdsNoError;
using utiltest::Injection;
using utiltest::Prepared;
using Names = std::vector<std::string>;

// An error object's 103 with its two inserts and its first trace text.
struct Refusal {
    Failure failure;
    std::string trace;
    bool operator==(const Refusal&) const = default;
};

inline Refusal refusalOf(const TvxError& error) {
    const TvxErrorTraceNode* node = error.currentEntry().traceFirst;
    return {failureOf(error), node != nullptr ? node->text : ""};
}

inline void PrintTo(const Refusal& r, std::ostream* os) {
    utiltest::PrintTo(r.failure, os);
    *os << " trace \"" << r.trace << "\"";
}

// 103 with a step operation's function number and a reason.
inline Failure step103(uint32_t functionNumber, int reason) {
    return {103, {std::to_string(functionNumber), std::to_string(reason)}};
}

// Every prepared text recorded; the `failAt`-th text that holds `marker`
// (counted from 1) is sent with `from` made into `to`, so that the host
// refuses it there.
struct FailingTurn {
    static inline std::vector<std::string> texts;
    static inline std::string marker, from, to;
    static inline int failAt = 0, turns = 0;

    static void arm(const std::string& m, int n, const std::string& f, const std::string& t) {
        texts.clear();
        marker = m;
        failAt = n;
        from = f;
        to = t;
        turns = 0;
    }
    static int count(const std::string& part) {
        int n = 0;
        for (const std::string& text : texts) n += text.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    static Names starting(const std::string& prefix) {
        Names found;
        for (const std::string& text : texts)
            if (text.rfind(prefix, 0) == 0) found.push_back(text);
        return found;
    }
    static host::cli::SQLRETURN prepare(host::cli::SQLHSTMT h, host::cli::SQLCHAR* text,
                                        host::cli::SQLINTEGER) {
        std::string sqlText(reinterpret_cast<const char*>(text));
        texts.push_back(sqlText);
        if (!marker.empty() && sqlText.find(marker) != std::string::npos && ++turns == failAt) {
            const size_t at = sqlText.find(from);
            if (at != std::string::npos) sqlText.replace(at, from.size(), to);
        }
        return Injection::real().SQLPrepare(h, reinterpret_cast<host::cli::SQLCHAR*>(sqlText.data()),
                                            host::cli::SQL_NTS);
    }
};

// A step whose STOP FORCE is answered as by an instance whose services are
// not running.
template <class Step>
class Stopped : public Step {
public:
    using Step::Step;
    uint32_t runCommand(const std::string*, std::string* message, TvxError* error) override {
        *message = "stopped";
        error->setTvxError(184, 0x1B000001, 1);
        return 184;
    }
};

// The catalog of the kit's database with the sixteen product routines of
// the function script, each test from the scripts' own state; the test's
// installation holds the view and function scripts for the re-creation.
// Kit: the migration kit over the catalog (migtest::MigrationKit, or the
// installation that stops the instance, migtest::MigrationInstall).
template <class Kit>
class StepKit : public Kit {
protected:
    void SetUp() override {
        Kit::SetUp();
        if (this->HasFatalFailure()) return;
        namespace fs = std::filesystem;
        fs::create_directory(this->logDir() + "/ddl");
        for (const char* script : {"tvxdview.ddl", "tvxcudf.ddl", "tvxcview.ddl", "tvxctbl.ddl"})
            fs::create_symlink(std::string(TVX_TEST_INSTALL) + "/xdqext/ddl/" + script,
                               this->logDir() + "/ddl/" + script);
        this->run("CREATE TABLE {S}.MARKS (K INTEGER)");
        remakeRoutines();
    }
    void TearDown() override {
        if (this->conn_) {
            dropViews();
            dropProductFunctions();
            unlinkTextColumns();
        }
        Kit::TearDown();
    }

    std::string installed(const char* script) const { return this->logDir() + "/ddl/" + script; }

    // Every function of schema XDQEXT dropped, the script's made again.
    void remakeRoutines() {
        dropViews();
        dropProductFunctions();
        TvxError error;
        ASSERT_EQ(TvxUtilities::executeDDL(installed("tvxcudf.ddl"), false, *this->conn_, error), 0u)
            << describe(error);
        ASSERT_EQ(this->conn_->commit(error), 0u) << describe(error);
    }
    void dropViews() {
        TvxError error;
        TvxUtilities::executeDDL(installed("tvxdview.ddl"), true, *this->conn_, error);
        this->conn_->commit(error);
    }
    void dropProductFunctions() {
        for (const std::string& name : functions(*this->conn_))
            this->run("DROP SPECIFIC FUNCTION XDQEXT." + name);
    }
    // The catalog tables made again by their script, without views.
    void remakeCatalog() {
        dropViews();
        unlinkTextColumns();
        this->dropCatalog();
        TvxError error;
        ASSERT_EQ(TvxUtilities::executeDDL(this->script(), false, *this->conn_, error), 0u)
            << describe(error);
        ASSERT_EQ(this->conn_->commit(error), 0u) << describe(error);
    }
    // The product's catalog views from the installed script.
    void makeViews() {
        TvxError error;
        ASSERT_EQ(TvxUtilities::executeDDL(installed("tvxcview.ddl"), false, *this->conn_, error), 0u)
            << describe(error);
        ASSERT_EQ(this->conn_->commit(error), 0u) << describe(error);
    }
    // The text index catalog of release 9.5 and before: the views but
    // TEXTINDEXES, and no auxiliary-log columns but those `kept`.
    void olderTextIndexCatalog(const Names& kept = {}) {
        makeViews();
        this->run("DROP VIEW XDQEXT.TEXTINDEXES");
        for (const char* column :
             {"AUXLOGTABLESCHEMA", "AUXLOGTABLENAME", "AUXLOGVIEWSCHEMA", "AUXLOGVIEWNAME", "MQTTABLENAME"})
            if (std::find(kept.begin(), kept.end(), column) == kept.end())
                this->run(std::string("ALTER TABLE XDQEXT.TTEXTINDEXES DROP COLUMN ") + column);
    }
    // The function-name columns as release 9.1 has them, under the views.
    void narrowFunctionNames() {
        makeViews();
        this->run("ALTER TABLE XDQEXT.TFORMATS ALTER COLUMN FUNCTIONNAME SET DATA TYPE VARCHAR(18)");
        this->run("ALTER TABLE XDQEXT.TTEXTCOLUMNS ALTER COLUMN FUNCTIONNAME SET DATA TYPE VARCHAR(18)");
    }
    // The catalog as releases 8.2 to 8.2.7 left it: the function-name
    // columns narrow, and neither the auxiliary-log columns nor the view
    // TEXTINDEXES.
    void release82Catalog() {
        narrowFunctionNames();
        olderTextIndexCatalog();
    }
    // The link of a text index's column row to its index as release 8.2
    // has it: the foreign key TEXTCOLUMNSIX0 when `foreignKey`, the delete
    // trigger only when `trigger`.
    void linkTextColumns(bool foreignKey, bool trigger) {
        if (foreignKey)
            this->run(
                "ALTER TABLE XDQEXT.TTEXTCOLUMNS ADD CONSTRAINT TEXTCOLUMNSIX0 FOREIGN KEY (INDEXIDENTIFIER) "
                "REFERENCES XDQEXT.TTEXTINDEXES (INDEXIDENTIFIER)");
        if (!trigger) this->run("DROP TRIGGER XDQEXT.TTCFKEYDEL");
    }
    // The foreign key gone, where a test left it: it would keep the
    // catalog's drop from dropping TTEXTINDEXES.
    void unlinkTextColumns() {
        TvxError error;
        {
            TvxCLIOtherStmt drop(*this->conn_,
                                 "ALTER TABLE XDQEXT.TTEXTCOLUMNS DROP FOREIGN KEY TEXTCOLUMNSIX0", error);
            if (holdsNoError(error)) drop.execute(error);
        }
        TvxError scratch;
        this->conn_->commit(scratch);
    }
    // What links the two tables, as the host's own catalog shows it: the
    // foreign keys of TTEXTCOLUMNS and the trigger TTCFKEYDEL, by their
    // names there (the host's names case-swapped).
    Names textColumnsLink() {
        std::string errors;
        const auto rows = hosttest::psqlRows(
            "SELECT conname FROM pg_constraint WHERE contype = 'f' AND conrelid = "
            "'xdqext.ttextcolumns'::regclass UNION ALL SELECT tgname FROM pg_trigger WHERE NOT tgisinternal "
            "AND tgrelid = 'xdqext.ttextindexes'::regclass AND tgname = 'ttcfkeydel' ORDER BY 1",
            &errors);
        EXPECT_EQ(errors, "");
        Names names;
        for (const auto& row : rows) names.push_back(row.empty() ? "" : row[0]);
        return names;
    }
    // "<specific name> <CREATE_TIME>" of each product routine of schema
    // XDQEXT (the function script's).
    std::map<std::string, std::string> functionTimes(TvxCLIConnection& connection) {
        std::map<std::string, std::string> times;
        for (const std::string& line : column(
                 connection,
                 "SELECT SPECIFICNAME || ' ' || CAST(CREATE_TIME AS VARCHAR(32)) FROM SYSCAT.FUNCTIONS WHERE "
                 "FUNCSCHEMA = 'XDQEXT' AND SPECIFICNAME LIKE 'TVX%'"))
            times[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
        return times;
    }
    // "<table> <length>" of both FUNCTIONNAME columns.
    Names functionNames(TvxCLIConnection& connection) {
        return column(
            connection,
            "SELECT TABNAME || ' ' || LENGTH FROM SYSCAT.COLUMNS WHERE TABSCHEMA = 'XDQEXT' AND COLNAME "
            "= 'FUNCTIONNAME' AND TABNAME IN ('TFORMATS', 'TTEXTCOLUMNS') ORDER BY TABNAME");
    }
    // The product's views there.
    Names views(TvxCLIConnection& connection) {
        return column(
            connection,
            "SELECT TABNAME FROM SYSCAT.TABLES WHERE TABSCHEMA = 'XDQEXT' AND TYPE = 'V' ORDER BY 1");
    }
    // How many of the five auxiliary-log columns TTEXTINDEXES has.
    int auxLogColumns(TvxCLIConnection& connection) {
        return static_cast<int>(
            column(connection,
                   "SELECT COLNAME FROM SYSCAT.COLUMNS WHERE TABSCHEMA = 'XDQEXT' AND TABNAME = "
                   "'TTEXTINDEXES' AND (COLNAME LIKE 'AUXLOG%' OR COLNAME = 'MQTTABLENAME')")
                .size());
    }
    // A view of the test's schema over the function TEXTMATCH, as a user's
    // may stand on it.
    void userViewOverTextMatch() {
        this->run("CREATE TABLE {S}.DOCUMENTS (K VARCHAR(4096) FOR BIT DATA, P VARCHAR(2048) FOR BIT DATA)");
        this->run(
            "CREATE VIEW {S}.MATCHING AS SELECT XDQEXT.TEXTMATCH(K, 'S', 'IX', P, 'word') AS M FROM "
            "{S}.DOCUMENTS");
    }
    // A view of the test's schema over TVXUNPACKTEXTKEYDOUBLE (TVXU5),
    // which the drop meets between TVXU6 and TVXU4.
    void userViewOverKeyUnpacker() {
        this->run("CREATE TABLE {S}.KEYS (K VARCHAR(10) FOR BIT DATA)");
        this->run(
            "CREATE VIEW {S}.UNPACKED AS SELECT XDQEXT.TVXUNPACKTEXTKEYDOUBLE(K, 1) AS D FROM {S}.KEYS");
    }

    // The specific names of schema XDQEXT's functions.
    Names functions(TvxCLIConnection& connection) {
        return column(connection, "SELECT SPECIFICNAME FROM SYSCAT.FUNCTIONS WHERE FUNCSCHEMA = 'XDQEXT'");
    }
    // "<specific name> <FENCED><THREADSAFE>" of each product routine.
    Names attributes(TvxCLIConnection& connection) {
        Names lines = column(connection,
                             "SELECT SPECIFICNAME || ' ' || FENCED || THREADSAFE FROM SYSCAT.ROUTINES WHERE "
                             "ROUTINESCHEMA = 'XDQEXT' AND SPECIFICNAME LIKE 'TVX%'");
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    // The sixteen routines with attributes "NY" but those given.
    static Names attributesBut(const std::map<std::string, std::string>& changed) {
        std::map<std::string, std::string> all;
        for (const char* name : TvxMigrationVersion950::cvRoutineSpecificNames) all[name] = "NY";
        for (const auto& [name, value] : changed) {
            if (value.empty())
                all.erase(name);
            else
                all[name] = value;
        }
        Names lines;
        for (const auto& [name, value] : all) lines.push_back(name + " " + value);
        return lines;
    }
    Names column(TvxCLIConnection& connection, const std::string& text) {
        Names values;
        TvxError error;
        TvxCLISelectRowFetch select(connection, text, error);
        TvxCLIVarchar value(256, error);
        EXPECT_EQ(value.bindOutputColumn(&select, error), 0u) << describe(error);
        EXPECT_EQ(select.execute(error), 0u) << describe(error);
        bool end = false;
        while (select.fetch(&end, error) == 0 && !end)
            values.push_back(reinterpret_cast<const char*>(value.getValue()));
        return values;
    }

    // The VERSION row alone in the defaults table; none for null.
    void version(const char* label) {
        this->run("DELETE FROM XDQEXT.TDBDEFAULTS");
        if (label != nullptr)
            this->run(std::string("INSERT INTO XDQEXT.TDBDEFAULTS (NAME, VALUE, TYPE) VALUES ('VERSION', '") +
                      label + "', 1)");
    }
    // Three "LANGUAGE" rows, as an older release's table without the
    // script's unique constraint may hold them.
    void threeLanguageRows() {
        TvxError error;
        {
            TvxCLIOtherStmt drop(*this->conn_,
                                 "ALTER TABLE XDQEXT.TDBDEFAULTS DROP CONSTRAINT TDBDEFAULTSNAME", error);
            if (holdsNoError(error)) drop.execute(error);
        }
        this->conn_->commit(error);
        for (int n = 0; n < 3; ++n)
            this->run("INSERT INTO XDQEXT.TDBDEFAULTS (NAME, VALUE, TYPE) VALUES ('LANGUAGE', 'EN_US', 0)");
    }
    Names versionRows() {
        return column(*this->conn_, "SELECT VALUE FROM XDQEXT.TDBDEFAULTS WHERE NAME = 'VERSION'");
    }

    // A row of MARKS left uncommitted on the connection.
    void mark(TvxCLIConnection& connection) {
        TvxError error;
        TvxCLIOtherStmt insert(connection, this->sqlIn("INSERT INTO {S}.MARKS VALUES (1)"), error);
        ASSERT_EQ(insert.execute(error), 0u) << describe(error);
    }
    // The marks another connection sees.
    int marks() { return this->count(this->sqlIn("SELECT COUNT(*) FROM {S}.MARKS")); }

    // The log's entries after the record's first one.
    Names logged() {
        Names entries = migtest::entriesOf(migtest::readFile(this->logFile()));
        if (!entries.empty()) entries.erase(entries.begin());
        return entries;
    }
};

using StepDb = StepKit<migtest::MigrationKit<ixtest::Catalog>>;

// StepDb with every prepared text recorded (FailingTurn, unarmed).
class RecordingStepDb : public StepDb {
protected:
    void SetUp() override {
        StepDb::SetUp();
        if (HasFatalFailure()) return;
        injection_.table().SQLPrepare = &FailingTurn::prepare;
        FailingTurn::arm("", 0, "", "");
    }

    Injection injection_;
};

}  // namespace steptest
