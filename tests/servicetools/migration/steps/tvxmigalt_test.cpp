// The text index catalog alterations on the catalog of the kit's database:
// the statements as sent, what they do to an older catalog (the five
// auxiliary-log columns one by one, the foreign key gone, the delete
// trigger), the host's answers a step judges, and an error object that
// holds an error on entry.
#include <functional>
#include <string>
#include <vector>

#include "tests/servicetools/migration/steps/step_kit.h"
#include "tvxmigalt.h"
#include "tvxmigfmt.h"

namespace steptest {
namespace {

const Names kAuxLogColumns = {"AUXLOGTABLESCHEMA", "AUXLOGTABLENAME", "AUXLOGVIEWSCHEMA", "AUXLOGVIEWNAME",
                              "MQTTABLENAME"};

std::string addition(const std::string& column, int width) {
    return "ALTER TABLE \"XDQEXT\".\"TTEXTINDEXES\" ADD COLUMN \"" + column + "\" VARCHAR(" +
           std::to_string(width) + ") NOT NULL DEFAULT ''";
}

const Names kAdditions = {addition("AUXLOGTABLESCHEMA", 16), addition("AUXLOGTABLENAME", 48),
                          addition("AUXLOGVIEWSCHEMA", 16), addition("AUXLOGVIEWNAME", 48),
                          addition("MQTTABLENAME", 32)};
const std::string kDropForeignKey = "ALTER TABLE \"XDQEXT\".\"TTEXTCOLUMNS\" DROP FOREIGN KEY TEXTCOLUMNSIX0";
const std::string kCreateTrigger =
    "CREATE TRIGGER \"XDQEXT\".\"TTCFKEYDEL\" AFTER DELETE ON \"XDQEXT\".\"TTEXTINDEXES\" REFERENCING OLD AS "
    "O "
    "FOR EACH ROW MODE XDQSQL DELETE FROM \"XDQEXT\".\"TTEXTCOLUMNS\" TC WHERE O.\"INDEXIDENTIFIER\" = "
    "TC.\"INDEXIDENTIFIER\"";

const std::string kAddLocalControlSchema =
    "ALTER TABLE \"XDQEXT\".\"TTEXTINDEXES\" ADD COLUMN LOCALCONTROLSCHEMA VARCHAR(128)";
const std::string kDropIndexesConstraint =
    "ALTER TABLE \"XDQEXT\".\"TTEXTINDEXES\" DROP CONSTRAINT TEXTINDEXESIX1";
std::string formatsDrop(const std::string& constraint) {
    return "ALTER TABLE \"XDQEXT\".\"TFORMATS\" DROP CONSTRAINT \"" + constraint + "\"";
}

std::string sqlState(const TvxError& error) { return reinterpret_cast<const char*>(error.XDQCLISQLState()); }

class CatalogAlterationTest : public RecordingStepDb {
protected:
    // The catalog of a release before the auxiliary logs, but for `kept`.
    void withoutAuxLogColumns(const Names& kept = {}) {
        for (const std::string& column : kAuxLogColumns)
            if (std::find(kept.begin(), kept.end(), column) == kept.end())
                run("ALTER TABLE XDQEXT.TTEXTINDEXES DROP COLUMN " + column);
    }
    // "<column> <length> <nulls>" of the auxiliary-log columns there.
    Names auxLogColumns() {
        return column(*conn_,
                      "SELECT COLNAME || ' ' || LENGTH || ' ' || NULLS FROM SYSCAT.COLUMNS WHERE TABSCHEMA = "
                      "'XDQEXT' AND TABNAME = 'TTEXTINDEXES' AND (COLNAME LIKE 'AUXLOG%' OR COLNAME = "
                      "'MQTTABLENAME') ORDER BY COLNO");
    }
    Names sent() { return FailingTurn::texts; }
    // A caller that takes every failure as done, noting its SQLSTATE.
    static std::function<bool(TvxError&)> accepting(Names& accepted) {
        return [&accepted](TvxError& failed) {
            accepted.push_back(sqlState(failed));
            failed.reset();
            return true;
        };
    }
    // The constraints of release 8.1 that are there, as the host's own
    // catalog names them (case-swapped).
    Names oldConstraints() {
        std::string errors;
        Names names;
        for (const auto& row : hosttest::psqlRows("SELECT conname FROM pg_constraint WHERE conname IN "
                                                  "('textindexesix1', 'fORMATSiX0', 'fORMATSiX1') ORDER BY 1",
                                                  &errors))
            names.push_back(row.at(0));
        EXPECT_EQ(errors, "");
        return names;
    }
    void withConstraints(bool indexes, bool formats0, bool formats1) {
        if (indexes)
            run("ALTER TABLE XDQEXT.TTEXTINDEXES ADD CONSTRAINT TEXTINDEXESIX1 UNIQUE (INDEXSCHEMA, "
                "INDEXNAME)");
        if (formats0)
            run("ALTER TABLE XDQEXT.TFORMATS ADD CONSTRAINT \"FormatsIx0\" UNIQUE (SOURCEIDENTIFIER, "
                "SOURCENAME, "
                "TARGETIDENTIFIER)");
        if (formats1)
            run("ALTER TABLE XDQEXT.TFORMATS ADD CONSTRAINT \"FormatsIx1\" UNIQUE (SOURCENAME, "
                "SOURCEIDENTIFIER, "
                "TARGETIDENTIFIER)");
    }
    int localControlSchemaColumns() {
        return count(
            "SELECT COUNT(*) FROM SYSCAT.COLUMNS WHERE TABSCHEMA = 'XDQEXT' AND TABNAME = 'TTEXTINDEXES' AND "
            "COLNAME = 'LOCALCONTROLSCHEMA'");
    }
};

TEST_F(CatalogAlterationTest, TheStatementsReadAsSentAndChangeAnOlderCatalog) {
    withoutAuxLogColumns();
    insertIndex("IX000001", "S", "ONE");
    insertIndex("IX000002", "S", "TWO");
    FailingTurn::texts.clear();
    TvxError error;
    EXPECT_EQ(TvxCatalogAlteration::executeAddAuxLogColumns(*conn_, error), 0u) << describe(error);
    EXPECT_EQ(sent(), kAdditions);
    EXPECT_EQ(auxLogColumns(), (Names{"AUXLOGTABLESCHEMA 16 N", "AUXLOGTABLENAME 48 N",
                                      "AUXLOGVIEWSCHEMA 16 N", "AUXLOGVIEWNAME 48 N", "MQTTABLENAME 32 N"}));
    // The rows there get the empty text in every new column.
    EXPECT_EQ(
        column(*conn_,
               "SELECT INDEXIDENTIFIER FROM XDQEXT.TTEXTINDEXES WHERE AUXLOGTABLESCHEMA = '' AND "
               "AUXLOGTABLENAME = '' AND AUXLOGVIEWSCHEMA = '' AND AUXLOGVIEWNAME = '' AND MQTTABLENAME = '' "
               "ORDER BY 1"),
        (Names{"IX000001", "IX000002"}));

    run("ALTER TABLE XDQEXT.TTEXTCOLUMNS ADD CONSTRAINT TEXTCOLUMNSIX0 FOREIGN KEY (INDEXIDENTIFIER) "
        "REFERENCES XDQEXT.TTEXTINDEXES (INDEXIDENTIFIER)");
    run("DROP TRIGGER XDQEXT.TTCFKEYDEL");
    FailingTurn::texts.clear();
    EXPECT_EQ(TvxCatalogAlteration::executeDropForeignKey(*conn_, error), 0u) << describe(error);
    EXPECT_EQ(TvxCatalogAlteration::executeCreateDeleteTrigger(*conn_, error), 0u) << describe(error);
    EXPECT_EQ(sent(), (Names{kDropForeignKey, kCreateTrigger}));
    // The trigger takes over from the foreign key: exactly the deleted
    // index's column row goes.
    run("DELETE FROM XDQEXT.TTEXTINDEXES WHERE INDEXIDENTIFIER = 'IX000001'");
    EXPECT_EQ(column(*conn_, "SELECT INDEXIDENTIFIER FROM XDQEXT.TTEXTCOLUMNS"), Names{"IX000002"});

    // Each call issues its statement again, and the host's answer is left
    // in the error object for the step to judge.
    const struct {
        const char* what;
        std::function<uint32_t(TvxError&)> call;
        const char* state;
        int32_t code;
    } again[] = {
        {"columns there",
         [&](TvxError& e) { return TvxCatalogAlteration::executeAddAuxLogColumns(*conn_, e); }, "42711",
         -612},
        {"no foreign key",
         [&](TvxError& e) { return TvxCatalogAlteration::executeDropForeignKey(*conn_, e); }, "42704", -204},
        {"trigger there",
         [&](TvxError& e) { return TvxCatalogAlteration::executeCreateDeleteTrigger(*conn_, e); }, "42710",
         -601},
    };
    for (const auto& c : again) {
        SCOPED_TRACE(c.what);
        TvxError refused;
        EXPECT_NE(c.call(refused), 0u);
        EXPECT_EQ(sqlState(refused), c.state) << describe(refused);
        EXPECT_EQ(refused.XDQCLINativeError(), c.code);
    }
}

// A catalog with one of the five columns: the columns before it are added,
// its statement fails with the host's answer, and only a caller that takes
// that answer as done gets the two after it.
TEST_F(CatalogAlterationTest, OneColumnThereEndsTheAdditionUnlessTheCallerAcceptsIt) {
    withoutAuxLogColumns({"AUXLOGVIEWSCHEMA"});
    FailingTurn::texts.clear();
    TvxError error;
    EXPECT_NE(TvxCatalogAlteration::executeAddAuxLogColumns(*conn_, error), 0u);
    EXPECT_EQ(sqlState(error), "42711") << describe(error);
    EXPECT_EQ(sent(), (Names{kAdditions[0], kAdditions[1], kAdditions[2]}));
    EXPECT_EQ(auxLogColumns().size(), 3u);
    conn_->rollback(error);
    error.reset();

    FailingTurn::texts.clear();
    Names accepted;
    EXPECT_EQ(TvxCatalogAlteration::executeAddAuxLogColumns(*conn_, error, accepting(accepted)), 0u)
        << describe(error);
    EXPECT_EQ(accepted, Names{"42711"});
    EXPECT_EQ(sent(), kAdditions);
    EXPECT_EQ(auxLogColumns().size(), 5u);
    EXPECT_TRUE(holdsNoError(error)) << describe(error);

    // A caller that declines ends it there.
    conn_->rollback(error);
    FailingTurn::texts.clear();
    EXPECT_NE(TvxCatalogAlteration::executeAddAuxLogColumns(*conn_, error, [](TvxError&) { return false; }),
              0u);
    EXPECT_EQ(sent().size(), 3u);
}

// Prepared, not executed: the change is still to make afterwards, and the
// held error stays; the caller's accept is not asked about it.
TEST_F(CatalogAlterationTest, AnErrorHeldOnEntryPreparesTheStatementAndRunsNothing) {
    withoutAuxLogColumns();
    run("ALTER TABLE XDQEXT.TTEXTCOLUMNS ADD CONSTRAINT TEXTCOLUMNSIX0 FOREIGN KEY (INDEXIDENTIFIER) "
        "REFERENCES XDQEXT.TTEXTINDEXES (INDEXIDENTIFIER)");
    run("DROP TRIGGER XDQEXT.TTCFKEYDEL");
    bool asked = false;
    const struct {
        const char* what;
        std::function<uint32_t(TvxError&)> call;
        std::string text;
    } cases[] = {
        {"columns",
         [&](TvxError& e) {
             return TvxCatalogAlteration::executeAddAuxLogColumns(*conn_, e, [&](TvxError&) {
                 asked = true;
                 return true;
             });
         },
         kAdditions[0]},
        {"foreign key", [&](TvxError& e) { return TvxCatalogAlteration::executeDropForeignKey(*conn_, e); },
         kDropForeignKey},
        {"trigger", [&](TvxError& e) { return TvxCatalogAlteration::executeCreateDeleteTrigger(*conn_, e); },
         kCreateTrigger},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TvxError held;
        held.setTvxError(103, 0x1B000001, 7);
        FailingTurn::texts.clear();
        EXPECT_EQ(c.call(held), 1u);
        EXPECT_EQ(sent(), Names{c.text});
        EXPECT_EQ(failureOf(held), (Failure{103, {"1", "7"}})) << describe(held);
        TvxError clean;
        EXPECT_EQ(c.call(clean), 0u) << describe(clean);
    }
    EXPECT_FALSE(asked);
}

// The column LOCALCONTROLSCHEMA and the removal of TEXTINDEXESIX1, and the
// removal of the formats table's two constraints: one statement each, so
// that a catalog that lost one half gets the other when the caller takes
// the refusal as done; a caller that does not ends it at the refusal.
TEST_F(CatalogAlterationTest, LocalControlSchemaAndFormatsConstraintsAreOneStatementEach) {
    using Call = std::function<uint32_t(TvxError&, const std::function<bool(TvxError&)>&)>;
    const Call localControl = [&](TvxError& e, const std::function<bool(TvxError&)>& accept) {
        return TvxCatalogAlteration::executeAddLocalControlSchema(*conn_, e, accept, accept);
    };
    const Call formats = [&](TvxError& e, const std::function<bool(TvxError&)>& accept) {
        return tvxmigfmt::dropFormatsConstraints(*conn_, e, accept);
    };
    const struct {
        const char* what;
        std::function<void()> prepare;
        Call call;
        Names sentAccepting, sentDeclining, refusals;
    } cases[] = {
        {"release 8.1",
         [&] {
             run("ALTER TABLE XDQEXT.TTEXTINDEXES DROP COLUMN LOCALCONTROLSCHEMA");
             withConstraints(true, false, false);
         },
         localControl,
         {kAddLocalControlSchema, kDropIndexesConstraint},
         {kAddLocalControlSchema, kDropIndexesConstraint},
         {}},
        {"column there",
         [&] { withConstraints(true, false, false); },
         localControl,
         {kAddLocalControlSchema, kDropIndexesConstraint},
         {kAddLocalControlSchema},
         {"42711"}},
        {"constraint gone",
         [&] { run("ALTER TABLE XDQEXT.TTEXTINDEXES DROP COLUMN LOCALCONTROLSCHEMA"); },
         localControl,
         {kAddLocalControlSchema, kDropIndexesConstraint},
         {kAddLocalControlSchema, kDropIndexesConstraint},
         {"42704"}},
        {"both formats constraints",
         [&] { withConstraints(false, true, true); },
         formats,
         {formatsDrop("FormatsIx0"), formatsDrop("FormatsIx1")},
         {formatsDrop("FormatsIx0"), formatsDrop("FormatsIx1")},
         {}},
        {"FormatsIx0 gone",
         [&] { withConstraints(false, false, true); },
         formats,
         {formatsDrop("FormatsIx0"), formatsDrop("FormatsIx1")},
         {formatsDrop("FormatsIx0")},
         {"42704"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TvxError error;
        c.prepare();
        const Names before = oldConstraints();
        const int columnsBefore = localControlSchemaColumns();
        // Declined: the first refusal ends it, with the host's answer.
        FailingTurn::texts.clear();
        const uint32_t declined = c.call(error, [](TvxError&) { return false; });
        EXPECT_EQ(sent(), c.sentDeclining);
        EXPECT_EQ(declined != 0, !c.refusals.empty());
        if (!c.refusals.empty()) {
            EXPECT_EQ(sqlState(error), c.refusals[0]) << describe(error);
        }
        conn_->rollback(error);
        error.reset();
        EXPECT_EQ(oldConstraints(), before);
        EXPECT_EQ(localControlSchemaColumns(), columnsBefore);

        FailingTurn::texts.clear();
        Names accepted;
        EXPECT_EQ(c.call(error, accepting(accepted)), 0u) << describe(error);
        EXPECT_EQ(sent(), c.sentAccepting);
        EXPECT_EQ(accepted, c.refusals);
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
        EXPECT_EQ(oldConstraints(), Names{});
        EXPECT_EQ(localControlSchemaColumns(), 1);
    }
}

}  // namespace
}  // namespace steptest
