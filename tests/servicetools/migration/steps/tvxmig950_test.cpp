// The 9.5 step's responsibility on the catalog of the kit's database: its
// own label, the target label with routines left to repair, the labels it
// does not claim, the commit that ends every path, and the failures and
// exceptions that go into the record.
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/servicetools/migration/steps/step_kit.h"

namespace steptest {
namespace {

// These tests put isResponsible to a real catalog and watch it from two sides: the statement texts
// caught by a replaced SQLPrepare, and a mark left pending on the record's connection, which
// marks() counts afterwards only if the step committed it.
class ResponsibilityTest : public StepDb {
protected:
    // The script runs and is committed on conn_, since the record under test works on a connection
    // of its own. The enablement status is reset last so that the next question looks at the new
    // catalog.
    void remakeCatalog() {
        dropCatalog();
        TvxError error;
        ASSERT_EQ(TvxUtilities::executeDDL(script(), false, *conn_, error), 0u) << describe(error);
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
        TvxUtilities::resetEnablementStatus();
    }
};

TEST_F(ResponsibilityTest, TheStepClaimsItsLabelAndTheTargetWithRoutinesToRepair) {
    enum Catalog { ALL, SOME, NONE };
    struct Case {
        const char* what;
        const char* label;
        Catalog catalog;
        const char* change;  // of the routines, host SQL
        bool responsible;
    };
    // The step's own label is enough even when a table is gone, but it must match in case. The
    // target label counts only with a routine fenced, not threadsafe or dropped: KQV V9.7.0 alone
    // gives false, with TVXU5 fenced true.
    const std::vector<Case> cases = {
        {"own label", "KQV V9.5.0", ALL, nullptr, true},
        {"own label, partly enabled", "KQV V9.5.0", SOME, nullptr, true},
        {"own label in lower case", "kqv v9.5.0", ALL, nullptr, false},
        {"an older label", "KQV V9.1.0", ALL, nullptr, false},
        {"target, nothing to repair", "KQV V9.7.0", ALL, nullptr, false},
        {"target, TVXU5 fenced", "KQV V9.7.0", ALL, "ALTER SPECIFIC FUNCTION XDQEXT.TVXU5 FENCED", true},
        {"target, TVX4D1 not threadsafe", "KQV V9.7.0", ALL,
         "ALTER SPECIFIC FUNCTION XDQEXT.TVX4D1 NOT THREADSAFE", true},
        {"target, TVXU5 dropped", "KQV V9.7.0", ALL, "DROP SPECIFIC FUNCTION XDQEXT.TVXU5", true},
        {"no catalog", "KQV V9.5.0", NONE, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Changes of an earlier case stay in the database, so catalog and routines are made anew
        // before the label and this case's change go in.
        remakeCatalog();
        remakeRoutines();
        version(c.label);
        if (c.change != nullptr) run(c.change);
        if (c.catalog == SOME) run("DROP TABLE XDQEXT.TCOMMANDLOCKS");
        if (c.catalog == NONE) dropCatalog();
        // Needed again here, because the reset in remakeCatalog came before the drops above.
        TvxUtilities::resetEnablementStatus();
        const int before = marks();
        {
            TvxMigrationRecord record(hosttest::kAlias);
            ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
            // The text is compared with itself later, so the record may start with any message as
            // long as the question leaves it alone.
            const std::string message = record.getMessage();
            TvxMigrationVersion950 step(&record, nullptr);
            EXPECT_EQ(step.getLabel(), "KQV V9.5.0");
            Injection injection;
            injection.table().SQLPrepare = &Prepared::prepare;
            Prepared::clear();
            mark(record.getConnection());
            EXPECT_EQ(step.isResponsible(), c.responsible);
            EXPECT_EQ(record.getStatus(), 0u) << record.getMessage();
            EXPECT_EQ(record.getMessage(), message);
            // Without a catalog no label is read.
            bool labelRead = false;
            for (const std::string& text : Prepared::texts)
                labelRead = labelRead || text.find("TDBDEFAULTS") != std::string::npos;
            EXPECT_EQ(labelRead, c.catalog != NONE);
        }
        // Counted after the record is gone, when a mark that was not committed can no longer show.
        EXPECT_EQ(marks(), before + 1) << "every path commits";
    }
    // The last case leaves no catalog behind.
    remakeCatalog();
}

// The label is the step's own, so only the absent record or the status 4 already held can make the
// answer false. The pending mark then stays uncommitted and the count is 0.
TEST_F(ResponsibilityTest, WithoutARecordOrWithAFailureHeldNothingIsAskedOrCommitted) {
    version("KQV V9.5.0");
    TvxMigrationVersion950 alone(nullptr, nullptr);
    EXPECT_FALSE(alone.isResponsible());
    {
        TvxMigrationRecord record(hosttest::kAlias);
        record.setStatus(4);
        TvxMigrationVersion950 step(&record, nullptr);
        mark(record.getConnection());
        Injection injection;
        injection.table().SQLPrepare = &Prepared::prepare;
        Prepared::clear();
        EXPECT_FALSE(step.isResponsible());
        // texts[0] is evaluated only when the expectation fails, that is when there is a first
        // element.
        EXPECT_TRUE(Prepared::texts.empty()) << Prepared::texts[0];
        EXPECT_EQ(record.getStatus(), 4u);
    }
    EXPECT_EQ(marks(), 0);
}

TEST_F(ResponsibilityTest, AFailingTestStoresItsCodeErrorAndTextAndStillCommits) {
    struct Case {
        const char* what;
        const char* label;
        std::string marker, from, to;  // the change of the failing text
        int failAt;
        bool responsible;  // the answer reached before the failure
    };
    // The failAt-th statement containing marker has from replaced by to. The enablement query
    // fails before any answer is reached, so even the own label gives false; the third look-up
    // fails with one routine already counted, so the answer stays true beside a nonzero status. A
    // caller has to check both.
    const std::vector<Case> cases = {
        {"the enablement query", "KQV V9.5.0", "IN ('XDQEXT', 'SYSTARQTS')", "IN ('XDQEXT', 'SYSTARQTS')",
         "IN ('XDQEXT', 'SYSTARQTS') AND NOSUCH = 1", 1, false},
        // TVX21, the first row, is counted before the third look-up fails.
        {"the third routine look-up", "KQV V9.7.0", "\"ROUTINES\"", "\"THREADSAFE\" FROM", "\"NOSUCH\" FROM",
         3, true},
    };
    run("ALTER SPECIFIC FUNCTION XDQEXT.TVX21 FENCED");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        version(c.label);
        // A status remembered from before could keep the enablement query, the first case's
        // marker, from being sent.
        TvxUtilities::resetEnablementStatus();
        const int before = marks();
        {
            TvxMigrationRecord record(hosttest::kAlias);
            ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
            TvxMigrationVersion950 step(&record, nullptr);
            Injection injection;
            injection.table().SQLPrepare = &FailingTurn::prepare;
            FailingTurn::arm(c.marker, c.failAt, c.from, c.to);
            mark(record.getConnection());
            EXPECT_EQ(step.isResponsible(), c.responsible);
            EXPECT_NE(record.getStatus(), 0u);
            EXPECT_FALSE(holdsNoError(record.getError()));
            EXPECT_NE(record.getMessage().find("nosuch"), std::string::npos) << record.getMessage();
        }
        EXPECT_EQ(marks(), before + 1) << "committed all the same";
    }
    TvxUtilities::resetEnablementStatus();
}

// A step whose routine check throws.
class ThrowingStep : public TvxMigrationVersion950 {
public:
    using TvxMigrationVersion950::TvxMigrationVersion950;
    // Stands in for the routine check through the virtual call inside isResponsible.
    uint32_t routinesNeedRepair(bool*, TvxError*) override { throw std::runtime_error("check"); }
};

TEST_F(ResponsibilityTest, AnExceptionGoesIntoTheRecord) {
    // Under the target label the answer depends on the routine check, so the throwing override is
    // reached.
    version("KQV V9.7.0");
    TvxMigrationRecord record(hosttest::kAlias);
    ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
    ThrowingStep step(&record, nullptr);
    // The exception does not leave isResponsible: it becomes false, status 1 and an error whose
    // text is also the record's message.
    EXPECT_FALSE(step.isResponsible());
    EXPECT_EQ(record.getStatus(), 1u);
    EXPECT_EQ(failureOf(record.getError()), step103(0x460, 11));
    EXPECT_EQ(record.getMessage(), errorText(record.getError()));
}

}  // namespace
}  // namespace steptest
