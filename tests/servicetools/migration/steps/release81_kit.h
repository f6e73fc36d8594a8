// A database as release 8.1 left it, made by command: the kit's database
// enabled (the server half of ENABLE DATABASE, then the administration
// procedure as its client half makes it), text indexes created and updated
// by CREATE INDEX and UPDATE INDEX through the server command factory (the
// workers the index command tests' recording programs), then the catalog
// reshaped to the 8.1 layout: no LOCALCONTROLSCHEMA and no auxiliary-log
// columns, the old constraints TEXTINDEXESIX1, "DbDefaultsIx0",
// "FormatsIx0" and "FormatsIx1", the foreign key in place of the delete
// trigger, FUNCTIONNAME narrow, the index properties stale and the label
// "KQV V8.1.0". A test program on it defines TVX_TEST_CRT_RECORDER and
// TVX_TEST_UPD_RECORDER besides what the installation asks.
#pragma once

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lib/admin/factory/tvxcmdfac.h"
#include "tests/servicetools/migration/migration_install.h"
#include "tests/servicetools/migration/steps/step_kit.h"
#include "tvxdist.h"
#include "tvxtrans.h"
#include "tvxutil.h"

namespace steptest {

// The n-th identifier asked for (from 0) is n seconds after midnight, so
// that indexes made within one second get identifiers of their own.
inline int64_t gIdentifierSecond = 0;
inline int64_t identifierClock() { return 1000 * gIdentifierSecond++; }
inline void noIdentifierSleep(uint32_t) {}

// Base: a step kit over the installation that stops the instance
// (StepKit<migtest::MigrationInstall>, or the road kit).
template <class Base>
class Release81Kit : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        if (this->HasFatalFailure()) return;
        namespace fs = std::filesystem;
        for (const char* script : {"tvxctrig.ddl", "tvxcproc.ddl"})
            fs::create_symlink(std::string(TVX_TEST_INSTALL) + "/xdqext/ddl/" + script,
                               this->installed(script));
        const std::string bin = this->install_.path() + "/bin/";
        fs::create_symlink(TVX_TEST_CRT_RECORDER, bin + "tvxprcrx");
        fs::create_symlink(TVX_TEST_UPD_RECORDER, bin + "tvxprupx");
        workers_ = this->root_.file("workers");
        ASSERT_EQ(::mkdir(workers_.c_str(), 0700), 0);
        this->env_.set("TVX_CMDTEST_DIR", workers_);
        gIdentifierSecond = 0;
        TvxUtilities::setIdentifierClock(&identifierClock, &noIdentifierSleep);
        TvxXDQNodesCfg::testForget();
        this->dropViews();
        this->dropProductFunctions();
        this->dropCatalog();
        TvxUtilities::resetEnablementStatus();
        // ENABLE grants the instance owner (the test's account) what it
        // lacks; TearDown takes back what this test granted.
        const passwd* own = ::getpwuid(::geteuid());
        ASSERT_NE(own, nullptr);
        owner_ = own->pw_name;
        for (char& c : owner_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        heldAuthorities_ =
            psqlColumn("SELECT authority FROM xdqhost.dbauth WHERE grantee = '" + owner_ + "'");
        TvxError error;
        ASSERT_EQ(serve("ENABLE DATABASE FOR TEXT AUTOGRANT", error), 0u) << describe(error);
        ASSERT_EQ(TvxStoredProcedure::createProcedure(*this->conn_, error), 0u) << describe(error);
        ASSERT_EQ(this->conn_->commit(error), 0u) << describe(error);
    }
    void TearDown() override {
        TvxUtilities::setIdentifierClock(nullptr, nullptr);
        if (this->conn_) {
            TvxError error;
            this->conn_->rollback(error);
            hosttest::admin(kDropIndexTables);
            hosttest::admin(kDropProcedures);
        }
        if (!owner_.empty()) {
            std::string kept = "''";
            for (const std::string& authority : heldAuthorities_) kept += ", '" + authority + "'";
            hosttest::admin("DELETE FROM xdqhost.dbauth WHERE grantee = '" + owner_ +
                            "' AND authority NOT IN (" + kept + ")");
        }
        Base::TearDown();
    }

    // The server half of a command text on the test's connection, as its
    // user.
    uint32_t serve(const std::string& text, TvxError& error) {
        TvxServerCommandFactory factory(hosttest::kAlias, this->conn_->getUserIdentifier());
        uint32_t result = 0;
        std::unique_ptr<TvxCommand> command(factory.createCommand(1208, this->sqlIn(text), result, error));
        if (command == nullptr) return result;
        result = command->executeCommand(this->conn_.get(), error);
        TvxUtilities::resetEnablementStatus();
        return result;
    }

    // The table {S}.<name> (K, D) and the index {S}.<name> on D with
    // `clauses`, updated once when `update` (which starts its change
    // tracking and sets update mode 1). Its identifier.
    std::string makeIndex(const std::string& name, const std::string& clauses = "", bool update = true) {
        this->run("CREATE TABLE {S}." + name + " (K INTEGER NOT NULL PRIMARY KEY, D VARCHAR(100))");
        TvxError error;
        EXPECT_EQ(serve("CREATE INDEX {S}." + name + " FOR TEXT ON {S}." + name + " (D) " + clauses, error),
                  0u)
            << describe(error);
        if (update) {
            EXPECT_EQ(serve("UPDATE INDEX {S}." + name + " FOR TEXT", error), 0u) << describe(error);
        }
        const Names ids =
            this->column(*this->conn_, this->sqlIn("SELECT INDEXIDENTIFIER FROM XDQEXT.TTEXTINDEXES "
                                                   "WHERE INDEXSCHEMA = '{S}' AND INDEXNAME = '" +
                                                   name + "'"));
        this->conn_->rollback(error);
        EXPECT_EQ(ids.size(), 1u) << name;
        return ids.empty() ? "" : ids[0];
    }

    // The catalog reshaped as release 8.1 has it (see above); what the
    // indexes' properties were, by identifier.
    std::map<std::string, std::string> release81() {
        std::map<std::string, std::string> properties;
        TvxError error;
        {
            TvxCLISelectRowFetch select(
                *this->conn_, "SELECT INDEXIDENTIFIER, INDEXPROPERTIES FROM XDQEXT.TTEXTCOLUMNS", error);
            TvxCLIVarchar id(18, error);
            TvxCLIVarbinary bytes(1024, error);
            id.bindOutputColumn(&select, error);
            bytes.bindOutputColumn(&select, error);
            EXPECT_EQ(select.execute(error), 0u) << describe(error);
            bool end = false;
            while (select.fetch(&end, error) == 0 && !end)
                properties[reinterpret_cast<const char*>(id.getValue())] = ixtest::bytesOf(bytes);
        }
        this->conn_->rollback(error);
        this->release82Catalog();
        this->run("ALTER TABLE XDQEXT.TTEXTINDEXES DROP COLUMN LOCALCONTROLSCHEMA");
        this->run(
            "ALTER TABLE XDQEXT.TTEXTINDEXES ADD CONSTRAINT TEXTINDEXESIX1 UNIQUE (INDEXSCHEMA, INDEXNAME)");
        this->run("ALTER TABLE XDQEXT.TDBDEFAULTS ADD CONSTRAINT \"DbDefaultsIx0\" UNIQUE (NAME)");
        this->run(
            "ALTER TABLE XDQEXT.TFORMATS ADD CONSTRAINT \"FormatsIx0\" UNIQUE (SOURCEIDENTIFIER, SOURCENAME, "
            "TARGETIDENTIFIER)");
        this->run(
            "ALTER TABLE XDQEXT.TFORMATS ADD CONSTRAINT \"FormatsIx1\" UNIQUE (SOURCENAME, SOURCEIDENTIFIER, "
            "TARGETIDENTIFIER)");
        this->linkTextColumns(true, false);
        this->run("UPDATE XDQEXT.TTEXTCOLUMNS SET INDEXPROPERTIES = X'00'");
        this->run("DELETE FROM XDQEXT.TDBDEFAULTS WHERE NAME = 'VERSION'");
        this->run("INSERT INTO XDQEXT.TDBDEFAULTS (NAME, VALUE, TYPE) VALUES ('VERSION', 'KQV V8.1.0', 1)");
        return properties;
    }

    // The old constraints there, as the host's own catalog names them
    // (case-swapped).
    Names oldConstraints() {
        return psqlColumn(
            "SELECT conname FROM pg_constraint WHERE conname IN ('textindexesix1', 'dBdEFAULTSiX0', "
            "'fORMATSiX0', 'fORMATSiX1') ORDER BY 1");
    }
    // The triggers on the base table {S}.<table>: "<name> <oid>", a trigger
    // made again showing a new oid.
    Names triggers(const std::string& table) {
        std::string lower;
        for (const char c : table) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return psqlColumn(
            "SELECT tgname || ' ' || oid FROM pg_trigger WHERE NOT tgisinternal AND tgrelid = '" + this->pg_ +
            "." + lower + "'::regclass ORDER BY 1");
    }
    // The index properties of an index, as bytes.
    std::string properties(const std::string& id) {
        TvxError error;
        std::string value = "?";
        {
            TvxCLISelectRowFetch select(
                *this->conn_,
                "SELECT INDEXPROPERTIES FROM XDQEXT.TTEXTCOLUMNS WHERE INDEXIDENTIFIER = '" + id + "'",
                error);
            TvxCLIVarbinary bytes(1024, error);
            bytes.bindOutputColumn(&select, error);
            EXPECT_EQ(select.execute(error), 0u) << describe(error);
            bool end = false;
            if (select.fetch(&end, error) == 0 && !end) value = ixtest::bytesOf(bytes);
        }
        this->conn_->rollback(error);
        return value;
    }
    // The rows of an index's log table.
    int logRows(const std::string& id) { return this->count("SELECT COUNT(*) FROM XDQEXT.TLOG" + id); }
    Names psqlColumn(const std::string& text) {
        std::string errors;
        Names values;
        for (const auto& row : hosttest::psqlRows(text, &errors)) values.push_back(row.empty() ? "" : row[0]);
        EXPECT_EQ(errors, "") << text;
        return values;
    }

    // What the indexes of a test leave in schema XDQEXT, and the procedure.
    static constexpr const char* kDropIndexTables =
        "DO $$DECLARE r record; BEGIN FOR r IN SELECT table_name, table_type FROM information_schema.tables "
        "WHERE table_schema = 'xdqext' AND table_name ~ '^(tevent|event|tlog|log)?ix[0-9]{6}$' ORDER BY "
        "table_type DESC LOOP EXECUTE CASE WHEN r.table_type = 'VIEW' THEN 'DROP VIEW IF EXISTS xdqext.' "
        "ELSE 'DROP TABLE IF EXISTS xdqext.' END || r.table_name || ' CASCADE'; END LOOP; END$$;";
    static constexpr const char* kDropProcedures =
        "DO $$DECLARE r regprocedure; BEGIN FOR r IN SELECT p.oid FROM pg_proc p JOIN pg_namespace n ON "
        "n.oid = "
        "p.pronamespace WHERE n.nspname = 'xdqext' AND p.proname = 'tvxsrvsp' LOOP EXECUTE 'DROP ROUTINE ' "
        "|| r; "
        "END LOOP; END$$;";

    std::string workers_;
    std::string owner_;
    Names heldAuthorities_;
};

}  // namespace steptest
