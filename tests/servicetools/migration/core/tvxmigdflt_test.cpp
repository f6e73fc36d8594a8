// The defaults table on the catalog of the kit's database: the value access
// of one name, the duplicate repair over the states a table may be found in,
// the statement texts as sent, and what the access layer's injection table
// gives that this host never answers (a kept equal constraint, failing
// inserts and drops).
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "migration_kit.h"
#include "tests/lib/util/index/tvxixdef_kit.h"
#include "tvxmigdflt.h"

namespace {

using namespace host::cli;

using utiltest::describe;
using utiltest::Failure;
using utiltest::failureOf;
using utiltest::holdsNoError;
using utiltest::InjectedWarning;
using utiltest::Injection;
using utiltest::Prepared;
using Lines = std::vector<std::string>;

const std::string kSelect =
    "SELECT \"VALUE\" FROM \"XDQEXT\".\"TDBDEFAULTS\" WHERE \"NAME\" = ? FOR READ ONLY";
const std::string kUpdate = "UPDATE \"XDQEXT\".\"TDBDEFAULTS\" SET \"VALUE\" = ? WHERE \"NAME\" = ?";
const std::string kDelete =
    "DELETE FROM (SELECT ROW_NUMBER() OVER (PARTITION BY \"NAME\") AS COUNT FROM \"XDQEXT\".\"TDBDEFAULTS\") "
    "WHERE COUNT > 1";
const std::string kAdd =
    "ALTER TABLE \"XDQEXT\".\"TDBDEFAULTS\" ADD CONSTRAINT \"DbDefaultsIx0\" UNIQUE (\"NAME\")";
const std::string kDrop = "ALTER TABLE \"XDQEXT\".\"TDBDEFAULTS\" DROP CONSTRAINT \"DbDefaultsIx0\"";

// Counts the executions the layer sends.
struct Executed {
    static inline int count = 0;
    static SQLRETURN execute(SQLHSTMT h) {
        ++count;
        return Injection::real().SQLExecute(h);
    }
};

// The addition of the constraint answered as a host that keeps an equal
// constraint does: nothing made, warning 01543.
struct KeptConstraint {
    static SQLRETURN prepare(SQLHSTMT h, SQLCHAR* text, SQLINTEGER length) {
        auto& handles = InjectedWarning::handles;
        if (std::string(reinterpret_cast<const char*>(text)) != kAdd) {
            // The statements that follow may get the same handle.
            handles.erase(std::remove(handles.begin(), handles.end(), h), handles.end());
            return Prepared::prepare(h, text, length);
        }
        Prepared::texts.emplace_back(reinterpret_cast<const char*>(text));
        handles.push_back(h);
        std::string harmless = "DELETE FROM XDQEXT.TDBDEFAULTS WHERE 1 = 0";
        return Injection::real().SQLPrepare(h, reinterpret_cast<SQLCHAR*>(harmless.data()), SQL_NTS);
    }
    static SQLRETURN execute(SQLHSTMT h) {
        const SQLRETURN rc = Injection::real().SQLExecute(h);
        const auto& handles = InjectedWarning::handles;
        if ((rc != SQL_SUCCESS && rc != SQL_NO_DATA) ||
            std::find(handles.begin(), handles.end(), h) == handles.end())
            return rc;
        return SQL_SUCCESS_WITH_INFO;
    }
};

std::string sqlState(const TvxError& error) { return reinterpret_cast<const char*>(error.XDQCLISQLState()); }

class DefaultsTable : public ixtest::Catalog {
protected:
    // Every row as "NAME VALUE TYPE", sorted.
    Lines rows() {
        TvxError error;
        TvxCLISelectRowFetch select(
            *conn_, "SELECT NAME, COALESCE(VALUE, '<NULL>'), TYPE FROM XDQEXT.TDBDEFAULTS", error);
        TvxCLIVarchar name(30, error), value(512, error);
        TvxCLIInteger type(error);
        EXPECT_TRUE(holdsNoError(error)) << describe(error);
        EXPECT_EQ(name.bindOutputColumn(&select, error), 0u);
        EXPECT_EQ(value.bindOutputColumn(&select, error), 0u);
        EXPECT_EQ(type.bindOutputColumn(&select, error), 0u);
        EXPECT_EQ(select.execute(error), 0u) << describe(error);
        Lines out;
        bool end = false;
        while (select.fetch(&end, error) == 0 && !end)
            out.push_back(std::string(reinterpret_cast<const char*>(name.getValue())) + " " +
                          reinterpret_cast<const char*>(value.getValue()) + " " +
                          std::to_string(type.getValue()));
        std::sort(out.begin(), out.end());
        return out;
    }
    // The 21 built-in rows, committed.
    void builtIns() {
        TvxDefaults defaults;
        TvxError error;
        ASSERT_EQ(defaults.setDefaults(*conn_, error), 0u) << describe(error);
        ASSERT_EQ(conn_->commit(error), 0u);
    }
    // The repair's constraint is gone when dropping it finds nothing; the
    // script's is there when it refuses a second row for a name.
    void expectConstraintsAfterwards() {
        TvxError error;
        EXPECT_NE(TvxMigrationDefaults950::removeUniqueConstraint(*conn_, error), 0u);
        EXPECT_EQ(sqlState(error), "42704") << describe(error);
        error.reset();
        TvxCLIOtherStmt second(
            *conn_, "INSERT INTO XDQEXT.TDBDEFAULTS (NAME, VALUE, TYPE) VALUES ('CCSID', '1', 1)", error);
        EXPECT_NE(second.execute(error), 0u);
        EXPECT_EQ(sqlState(error), "23505") << describe(error);
    }
    unsigned repair(TvxError& error) {
        TvxMigrationDefaults950 defaults;
        return defaults.migrateDefaults(*conn_, error);
    }
    std::string read(const std::string& name) {
        std::string value = "unset";
        TvxError error;
        EXPECT_EQ(selectVersionValue(&name, conn_.get(), &value, &error), 0u) << describe(error);
        return value;
    }
};

TEST_F(DefaultsTable, TheRepairLeavesOneRowPerNameAndEveryBuiltInDefault) {
    struct Case {
        const char* what;
        std::vector<std::string> statements;  // run after the 21 built-in rows
        std::vector<std::string> languages;   // the values one of which stays
        bool scriptConstraintDropped;
    };
    const std::string ownLanguage = "UPDATE XDQEXT.TDBDEFAULTS SET VALUE = 'DE_DE' WHERE NAME = 'LANGUAGE'";
    const std::vector<Case> cases = {
        {"all present", {ownLanguage}, {"DE_DE"}, false},
        {"three LANGUAGE rows",
         {"ALTER TABLE XDQEXT.TDBDEFAULTS DROP CONSTRAINT TDBDEFAULTSNAME",
          "INSERT INTO XDQEXT.TDBDEFAULTS (NAME, VALUE, TYPE) VALUES ('LANGUAGE', 'DE_DE', 1)",
          "INSERT INTO XDQEXT.TDBDEFAULTS (NAME, VALUE, TYPE) VALUES ('LANGUAGE', 'FR_FR', 1)"},
         {"EN_US", "DE_DE", "FR_FR"},
         true},
        {"PCTFREE missing",
         {ownLanguage, "DELETE FROM XDQEXT.TDBDEFAULTS WHERE NAME = 'PCTFREE'"},
         {"DE_DE"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run("DELETE FROM XDQEXT.TDBDEFAULTS");
        builtIns();
        const Lines builtIn = rows();
        ASSERT_EQ(builtIn.size(), 21u);
        for (const std::string& statement : c.statements) run(statement);
        TvxError error;
        ASSERT_EQ(repair(error), 0u) << describe(error);
        EXPECT_TRUE(holdsNoError(error));
        // The LANGUAGE row holds one of the values it was found with; every
        // other row is the built-in one.
        Lines after = rows();
        const auto language = std::find_if(after.begin(), after.end(),
                                           [](const std::string& r) { return r.rfind("LANGUAGE ", 0) == 0; });
        ASSERT_NE(language, after.end());
        const std::string value = language->substr(9, language->rfind(' ') - 9);
        EXPECT_NE(std::find(c.languages.begin(), c.languages.end(), value), c.languages.end()) << *language;
        *language = *std::find_if(builtIn.begin(), builtIn.end(),
                                  [](const std::string& r) { return r.rfind("LANGUAGE ", 0) == 0; });
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, builtIn);
        if (c.scriptConstraintDropped)
            run("ALTER TABLE XDQEXT.TDBDEFAULTS ADD CONSTRAINT TDBDEFAULTSNAME UNIQUE (NAME)");
        expectConstraintsAfterwards();
        conn_->rollback(error);
    }
}

TEST_F(DefaultsTable, InjectedAnswersOfInsertDropAndAddition) {
    const std::string missingTable = "XDQEXT.\"TNOSUCHDEFAULTS\" (\"NAME\"";
    struct Case {
        const char* what;
        std::pair<std::string, std::string> change;  // made in the texts sent
        bool keptConstraint;
        unsigned result;
        std::string sqlState;  // of the caller's error object
        std::string inMessage;
        bool dropSent;
        bool constraintLeft;  // the repair's own, when its drop went elsewhere
    };
    const std::string drop = "DROP CONSTRAINT \"DbDefaultsIx0\"";
    const std::vector<Case> cases = {
        {"insert fails",
         {"XDQEXT.\"TDBDEFAULTS\" (\"NAME\"", missingTable},
         false,
         1,
         "42704",
         "tnosuchdefaults",
         true,
         false},
        {"drop fails",
         {drop, "DROP CONSTRAINTS \"DbDefaultsIx0\""},
         false,
         1,
         "42601",
         "ALTER TABLE clause",
         true,
         true},
        {"drop finds nothing", {drop, "DROP CONSTRAINT \"DbDefaultsIxGone\""}, false, 0, "", "", true, true},
        {"equal constraint kept", {}, true, 0, "", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run("DELETE FROM XDQEXT.TDBDEFAULTS");
        builtIns();
        run("DELETE FROM XDQEXT.TDBDEFAULTS WHERE NAME = 'PCTFREE'");
        const size_t found = rows().size();
        TvxError error;
        {
            Injection injection;
            Prepared::clear();
            if (!c.change.first.empty()) Prepared::changes.push_back(c.change);
            injection.table().SQLPrepare = c.keptConstraint ? &KeptConstraint::prepare : &Prepared::prepare;
            if (c.keptConstraint) {
                InjectedWarning::install(injection);
                InjectedWarning::sqlstate = "01543";
                InjectedWarning::native = 605;
                injection.table().SQLExecute = &KeptConstraint::execute;
            }
            EXPECT_EQ(repair(error), c.result) << describe(error);
            InjectedWarning::sqlstate = "01602";
            InjectedWarning::native = 437;
        }
        if (c.result == 0) {
            EXPECT_TRUE(holdsNoError(error)) << describe(error);
        } else {
            EXPECT_EQ(sqlState(error), c.sqlState) << describe(error);
            EXPECT_NE(describe(error).find(c.inMessage), std::string::npos) << describe(error);
        }
        EXPECT_EQ(std::count(Prepared::texts.begin(), Prepared::texts.end(), kDrop), c.dropSent ? 1 : 0);
        // The missing default is inserted unless the inserts fail.
        EXPECT_EQ(rows().size(), c.sqlState == "42704" ? found : 21u);
        if (c.constraintLeft) {
            TvxError left;
            EXPECT_EQ(TvxMigrationDefaults950::removeUniqueConstraint(*conn_, left), 0u) << describe(left);
        }
        expectConstraintsAfterwards();
        conn_->rollback(error);
    }
}

TEST_F(DefaultsTable, TheStatementsAreSentAsWrittenAndNothingEndsTheUnitOfWork) {
    run("INSERT INTO XDQEXT.TDBDEFAULTS (NAME, VALUE, TYPE) VALUES ('VERSION', 'KQV V9.5.0', 0)");
    TvxError error;
    {
        TvxCLIOtherStmt pending(
            *conn_, "INSERT INTO XDQEXT.TDBDEFAULTS (NAME, VALUE, TYPE) VALUES ('MARK', 'M', 0)", error);
        ASSERT_EQ(pending.execute(error), 0u) << describe(error);
    }
    Injection injection;
    injection.table().SQLPrepare = &Prepared::prepare;
    Prepared::clear();
    const std::string version = "VERSION", label = "KQV V9.7.0";
    std::string value;
    EXPECT_EQ(selectVersionValue(&version, conn_.get(), &value, &error), 0u) << describe(error);
    EXPECT_EQ(value, "KQV V9.5.0");
    EXPECT_EQ(updateVersionValue(&version, &label, conn_.get(), &error), 0u) << describe(error);
    EXPECT_EQ(repair(error), 0u) << describe(error);
    EXPECT_EQ(Prepared::texts[0], kSelect);
    EXPECT_EQ(Prepared::texts[1], kUpdate);
    EXPECT_EQ(Prepared::texts[2], kDelete);
    EXPECT_EQ(Prepared::texts[3], kAdd);
    EXPECT_EQ(Prepared::texts.back(), kDrop);
    // The value is parameter 1, the name parameter 2.
    EXPECT_EQ(read("VERSION"), label);
    EXPECT_EQ(read("MARK"), "M");
    ASSERT_EQ(conn_->rollback(error), 0u);
    EXPECT_EQ(read("MARK"), "");
    EXPECT_EQ(read("VERSION"), "KQV V9.5.0");
}

TEST_F(DefaultsTable, ValueAccessOfOneName) {
    // No row, a NULL value, a row.
    EXPECT_EQ(read("VERSION"), "");
    run("INSERT INTO XDQEXT.TDBDEFAULTS (NAME, VALUE, TYPE) VALUES ('VERSION', NULL, 0)");
    EXPECT_EQ(read("VERSION"), "");
    run("UPDATE XDQEXT.TDBDEFAULTS SET VALUE = 'KQV V9.5.0' WHERE NAME = 'VERSION'");
    EXPECT_EQ(read("VERSION"), "KQV V9.5.0");

    // Too long: refused by the value before anything is prepared; the
    // value comes back empty and nothing changes.
    Injection injection;
    injection.table().SQLPrepare = &Prepared::prepare;
    Prepared::clear();
    const std::string version = "VERSION", longValue(513, 'L'), nobody = "NOBODY", label = "KQV V9.7.0";
    TvxError error;
    EXPECT_NE(updateVersionValue(&version, &longValue, conn_.get(), &error), 0u);
    EXPECT_EQ(failureOf(error).code, 103);
    EXPECT_EQ(failureOf(error).inserts.at(1), "1");
    EXPECT_TRUE(Prepared::texts.empty());
    error.reset();
    std::string value = "unset";
    const std::string longName(31, 'V');
    EXPECT_NE(selectVersionValue(&longName, conn_.get(), &value, &error), 0u);
    EXPECT_EQ(failureOf(error).code, 103);
    EXPECT_EQ(failureOf(error).inserts.at(1), "1");
    EXPECT_EQ(value, "");
    EXPECT_TRUE(Prepared::texts.empty());
    EXPECT_EQ(read("VERSION"), "KQV V9.5.0");

    // A name without a row changes nothing and succeeds.
    const Lines before = rows();
    error.reset();
    EXPECT_EQ(updateVersionValue(&nobody, &label, conn_.get(), &error), 0u) << describe(error);
    EXPECT_EQ(rows(), before);

    // An error held on entry: 1 and nothing executed.
    injection.table().SQLExecute = &Executed::execute;
    Executed::count = 0;
    TvxError held;
    held.setTvxError(103, 0x1B000001, 99);
    value = "unset";
    EXPECT_EQ(selectVersionValue(&version, conn_.get(), &value, &held), 1u);
    EXPECT_EQ(value, "");
    EXPECT_EQ(updateVersionValue(&version, &label, conn_.get(), &held), 1u);
    TvxMigrationDefaults950 defaults;
    EXPECT_EQ(defaults.migrateDefaults(*conn_, held), 1u);
    EXPECT_EQ(TvxMigrationDefaults950::removeUniqueConstraint(*conn_, held), 1u);
    EXPECT_EQ(Executed::count, 0);
    EXPECT_EQ(rows(), before);
}

// The instance's diagnostic log is the test's own here.
class MissingArgument : public migtest::MigrationDb {};

struct Exposed : TvxMigrationDefaults950 {
    using TvxMigrationDefaults950::insertRow;
};

TEST_F(MissingArgument, Is103WithTheOperationsReasonTracedAndLogged) {
    TvxError connectError;
    TvxCLIConnection connection(hosttest::kAlias, "", "", connectError);
    ASSERT_TRUE(holdsNoError(connectError)) << describe(connectError);
    const std::string name = "VERSION", label = "KQV V9.7.0";
    std::string value = "unset";
    Exposed defaults;
    struct Case {
        const char* what;
        std::function<unsigned(TvxError*)> call;
        const char* function;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"select: name", [&](TvxError* e) { return selectVersionValue(nullptr, &connection, &value, e); },
         "1088", "110"},
        {"select: connection", [&](TvxError* e) { return selectVersionValue(&name, nullptr, &value, e); },
         "1088", "110"},
        {"select: value", [&](TvxError* e) { return selectVersionValue(&name, &connection, nullptr, e); },
         "1088", "110"},
        {"update: name", [&](TvxError* e) { return updateVersionValue(nullptr, &label, &connection, e); },
         "1089", "120"},
        {"update: value", [&](TvxError* e) { return updateVersionValue(&name, nullptr, &connection, e); },
         "1089", "120"},
        {"update: connection", [&](TvxError* e) { return updateVersionValue(&name, &label, nullptr, e); },
         "1089", "120"},
        {"insert: name", [&](TvxError* e) { return defaults.insertRow(nullptr, "1", 1, connection, *e); },
         "1090", "150"},
        {"insert: value",
         [&](TvxError* e) { return defaults.insertRow("CCSID", nullptr, 1, connection, *e); }, "1090", "150"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TvxError error;
        EXPECT_EQ(c.call(&error), 1u);
        EXPECT_EQ(failureOf(error), (Failure{103, {c.function, c.reason}}));
        EXPECT_EQ(value, "unset");
        const std::string diag = diagLog();
        const std::string entry =
            "function 0x1B00044" + std::to_string(std::stoi(c.function) - 0x440) + ", probe " + c.reason;
        EXPECT_NE(diag.find(entry), std::string::npos) << diag;
        EXPECT_EQ(error.currentEntry().traceCount, 1);
    }
    EXPECT_EQ(selectVersionValue(&name, &connection, &value, nullptr), 1u);
    EXPECT_EQ(updateVersionValue(&name, &label, &connection, nullptr), 1u);
    EXPECT_EQ(value, "unset");
}

}  // namespace
