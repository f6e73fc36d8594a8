// The handler and the no-action element on the kit's database, with the
// test-double version steps in the factory: which candidates live and die,
// which element runs, what the record holds afterwards, and what is
// committed.
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/lib/util/catalog/tvxcatalog_kit.h"
#include "tests/servicetools/migration/handler/step_doubles.h"
#include "tests/servicetools/migration/migration_install.h"
#include "tvxmighand.h"
#include "tvxmignoact.h"

namespace migtest {
namespace {

using namespace host::cli;
using utiltest::describe;
using utiltest::holdsNoError;
using utiltest::Injection;
using utiltest::Prepared;

// Opens the handler's protected element list to the tests, which count what the walk has kept and
// look at its last entry.
struct HandlerProbe : TvxMigrationHandler {
    using TvxMigrationHandler::TvxMigrationHandler;
    const std::list<TvxMigrationElement*>& elements() const { return ivElements; }
};

// The factory's list as a test sets it.
struct Factory {
    // Static because the factory variable is a plain function pointer without an argument, so
    // list() has no other way to reach the steps a test chose. A test sets it before migrate()
    // runs.
    static inline TvxMigrationStepList steps;
    static const TvxMigrationStepList& list() { return steps; }
};

class MigrationHandlerTest : public MigrationInstall {
protected:
    void SetUp() override {
        MigrationInstall::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so without this check the
        // lines below would run on a half-made installation.
        if (HasFatalFailure()) return;
        run("CREATE TABLE {S}.MARKS (K INTEGER)");
        stepScript = StepScript{root_.file("notes"), false, false};
        Factory::steps = stepDoubles();
        tvxMigrationStepFactory = &Factory::list;
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a SetUp that failed fatally. Putting the pointer
        // back is right in that case too, because saved_ does not depend on SetUp having finished.
        tvxMigrationStepFactory = saved_;
        stepScript = StepScript{};
        MigrationInstall::TearDown();
    }

    // Taking the notes removes the file, so each call returns only what was written since the call
    // before. The tests use this to tell what happens during a run from what happens when the
    // handler is destroyed.
    Lines notes() { return takeNotes(stepScript.notes); }
    // A row left uncommitted on the record's connection; the record's
    // rollback at its end takes it unless someone commits.
    void mark(TvxMigrationRecord& record) {
        TvxError error;
        // Inserted on the record's own connection, so the row belongs to the unit of work the
        // handler ends. A row on another connection would say nothing about the handler's commit.
        TvxCLIOtherStmt insert(record.getConnection(), sqlIn("INSERT INTO {S}.MARKS VALUES (1)"), error);
        ASSERT_EQ(insert.execute(error), 0u) << describe(error);
    }
    int marks() { return count(sqlIn("SELECT COUNT(*) FROM {S}.MARKS")); }

    // Initialised when the fixture object is constructed, which is before SetUp puts the test's
    // factory in its place.
    const TvxMigrationStepList& (*const saved_)() = tvxMigrationStepFactory;
};

// The notes of candidates tried one after another and not claimed.
Lines triedAndDeleted(std::initializer_list<const char*> names) {
    // Each candidate is gone before the next is made: {"8.1", "8.2"} gives create 8.1, delete 8.1,
    // create 8.2, delete 8.2. A handler that made the candidates first and deleted them later
    // would not match.
    Lines lines;
    for (const char* name : names) {
        lines.push_back(std::string("create ") + name);
        lines.push_back(std::string("delete ") + name);
    }
    return lines;
}

Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(MigrationHandlerTest, TheFirstCandidateThatClaimsTheLabelIsRetainedAndRun) {
    const std::string migrated = messageText(936, "TVXDB");
    const std::string nothing = text(921);
    const Lines all = triedAndDeleted({"8.1", "8.2", "8.2.2", "8.2.7", "9.1", "9.5"});
    struct Case {
        const char* version;  // null: no VERSION row
        bool workLeft;
        Lines notes;           // until the handler is destroyed
        const char* retained;  // null: the no-action element alone
        std::string outcome;
    };
    const std::vector<Case> cases = {
        {"KQV V8.1.0", false, {"create 8.1", "migrate 8.1"}, "8.1", migrated},
        // No prefix match: 8.2 is not claimed by the 8.2.2 or 8.2.7 double.
        {"KQV V8.2", false, triedAndDeleted({"8.1"}) + Lines{"create 8.2", "migrate 8.2"}, "8.2", migrated},
        {"KQV V9.5.0", false,
         triedAndDeleted({"8.1", "8.2", "8.2.2", "8.2.7", "9.1"}) + Lines{"create 9.5", "migrate 9.5"}, "9.5",
         migrated},
        {"KQV V9.7.0", false, all, nullptr, nothing},
        // The one overlap: the 9.5 step also takes the target label when it
        // has work left there.
        {"KQV V9.7.0", true,
         triedAndDeleted({"8.1", "8.2", "8.2.2", "8.2.7", "9.1"}) + Lines{"create 9.5", "migrate 9.5"}, "9.5",
         migrated},
        {nullptr, false, all, nullptr, nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version != nullptr ? c.version : "no row") +
                     (c.workLeft ? ", work left" : ""));
        // The cases share one database, and a case that migrates leaves the target label behind,
        // so the row is set again for every case.
        version(c.version);
        stepScript.workLeft = c.workLeft;
        {
            // The record is declared before the handler and so outlives it. The inner scope ends
            // both, which lets the check after it see the deletion of the retained candidate.
            TvxMigrationRecord record(hosttest::kAlias);
            ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
            HandlerProbe handler(&record);
            EXPECT_EQ(handler.findResponsible(), &handler);
            // A claimed double prints while it migrates, so the output is caught and dropped.
            // GoogleTest allows one capture at a time, hence the capture is ended right after the
            // call and no ASSERT stands between the two.
            testing::internal::CaptureStdout();
            EXPECT_EQ(handler.migrate(), 0u);
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(record.getMessage(), c.outcome);
            EXPECT_TRUE(holdsNoError(record.getError())) << describe(record.getError());
            // Read while the handler still lives: the notes of a claimed case must end with
            // "migrate" and not yet with "delete".
            EXPECT_EQ(notes(), c.notes);
            // Two elements are the retained candidate and the no-action element, one is the latter
            // alone. The assertion also guards back() below against an empty list.
            ASSERT_EQ(handler.elements().size(), c.retained != nullptr ? 2u : 1u);
            EXPECT_NE(dynamic_cast<TvxMigrationNoAction*>(handler.elements().back()), nullptr);
        }
        // The handler deletes the candidate it retained.
        EXPECT_EQ(notes(), c.retained != nullptr ? Lines{std::string("delete ") + c.retained} : Lines{});
        // A run that migrated leaves the target label. Otherwise the row must be as the case set
        // it, and "none" where there was no row.
        EXPECT_EQ(installedVersion(),
                  c.retained != nullptr ? "KQV V9.7.0" : (c.version ? c.version : "none"));
    }
}

TEST_F(MigrationHandlerTest, WithoutACompleteCatalogTheNoActionElementReportsIt) {
    const std::string nothing = text(921);
    // Partly enabled: the doubles read the label, none claims it.
    version(nullptr);
    // Resets the enablement status itself, unlike dropCatalog() further down, which is followed by
    // a reset of its own.
    dropOneCatalogTable();
    {
        TvxMigrationRecord record(hosttest::kAlias);
        HandlerProbe handler(&record);
        // A partly enabled database is a failure: status 1, error 267 with the database name, and
        // that error's text as the message in place of 921.
        EXPECT_EQ(handler.migrate(), 1u);
        EXPECT_EQ(failureOf(record.getError()), (Failure{267, {"TVXDB"}}));
        EXPECT_EQ(record.getMessage(), errorText(record.getError()));
    }
    // No catalog at all: reported, not failed.
    dropCatalog();
    TvxUtilities::resetEnablementStatus();
    // Discards the notes of the first run, so that the comparison below covers the second run
    // alone.
    notes();
    TvxMigrationRecord record(hosttest::kAlias);
    HandlerProbe handler(&record);
    Injection injection;
    injection.table().SQLPrepare = &Prepared::prepare;
    Prepared::clear();
    EXPECT_EQ(handler.migrate(), 0u);
    // The doubles are still made and deleted one by one, but each must turn the database down
    // before it sends a statement on the defaults table, which no longer exists.
    for (const std::string& text : Prepared::texts)
        EXPECT_EQ(text.find("TDBDEFAULTS"), std::string::npos) << "no label is read: " << text;
    EXPECT_EQ(notes(), triedAndDeleted({"8.1", "8.2", "8.2.2", "8.2.7", "9.1", "9.5"}));
    // Both texts stand in the record, first 141 for the database without a catalog, then the
    // no-action element's 921 on a line of its own.
    EXPECT_EQ(record.getMessage(), messageText(141, "TVXDB") + "\n" + nothing);
    EXPECT_TRUE(holdsNoError(record.getError())) << describe(record.getError());
}

TEST_F(MigrationHandlerTest, AFailingEnablementQueryEndsTheRunWithItsOwnError) {
    version("KQV V9.5.0");
    // In a candidate's test: the walk stops there, nothing migrates, and
    // the handler commits all the same. Without candidates the no-action
    // element asks, and its outcome is the query's error, not 921.
    for (bool candidates : {true, false}) {
        SCOPED_TRACE(candidates ? "in the 8.1 double" : "in the no-action element");
        Factory::steps = candidates ? stepDoubles() : TvxMigrationStepList{};
        // Reset on each turn, so that the enablement query is sent again and meets the change made
        // below.
        TvxUtilities::resetEnablementStatus();
        // Marks add up over the two turns: the first goes from 0 to 1, the second from 1 to 2.
        // Hence the comparison with a count taken here and not with a fixed number.
        const int before = marks();
        {
            TvxMigrationRecord record(hosttest::kAlias);
            ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
            HandlerProbe handler(&record);
            Injection injection;
            injection.table().SQLPrepare = &Prepared::prepare;
            Prepared::clear();
            // The added condition names a column that does not exist, so the host refuses the
            // statement. Its message carries the name in lower case, which the search for "nosuch"
            // relies on to show that the error is the query's own.
            Prepared::changes.push_back(
                {"IN ('XDQEXT', 'SYSTARQTS')", "IN ('XDQEXT', 'SYSTARQTS') AND NOSUCH = 1"});
            mark(record);
            const uint32_t status = handler.migrate();
            EXPECT_NE(status, 0u);
            EXPECT_EQ(record.getStatus(), status);
            EXPECT_FALSE(holdsNoError(record.getError()));
            EXPECT_NE(record.getMessage().find("nosuch"), std::string::npos) << record.getMessage();
        }
        // With candidates, only the 8.1 double was made and deleted; the 8.2 maker was never
        // called, though the label would have led the walk on to 9.5.
        EXPECT_EQ(notes(), candidates ? triedAndDeleted({"8.1"}) : Lines{});
        EXPECT_EQ(marks(), before + 1) << "committed";
    }
    TvxUtilities::resetEnablementStatus();
    EXPECT_EQ(installedVersion(), "KQV V9.5.0");
}

TEST_F(MigrationHandlerTest, AStepsOwnFailureStandsAndItsChangesAreRolledBack) {
    version("KQV V9.5.0");
    stepScript.failAfterChanges = true;
    {
        TvxMigrationRecord record(hosttest::kAlias);
        HandlerProbe handler(&record);
        testing::internal::CaptureStdout();
        // The label picks the 9.5 double. Its status 7 must come back unchanged, and its error and
        // message must not be replaced by any the handler could record.
        EXPECT_EQ(handler.migrate(), kOwnFailureStatus);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(record.getStatus(), kOwnFailureStatus);
        EXPECT_EQ(failureOf(record.getError()), (Failure{kOwnFailureError, {"9.5"}}));
        EXPECT_EQ(record.getMessage(), kOwnFailureText);
    }
    // The double had written the target label before it failed, so the old label here shows the
    // rollback.
    EXPECT_EQ(installedVersion(), "KQV V9.5.0");
}

// A commit that fails: the n-th from its setting, counting from 1.
struct FailingCommit {
    static inline int failAt = 0;
    static inline int commits = 0;
    static SQLRETURN endTran(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT completion) {
        // Rollbacks are not counted. With failAt 1 the first commit returns the error without
        // reaching the host, so its changes stay uncommitted; the second goes through. With failAt
        // 0 none fails, because the counter is raised before it is compared.
        if (completion == SQL_COMMIT && ++commits == failAt) return SQL_ERROR;
        return Injection::real().SQLEndTran(type, h, completion);
    }
};

// What the handler records of its own failures, and a status recorded
// before it runs.
TEST_F(MigrationHandlerTest, ItsOwnFailuresGoIntoTheRecordAfterOneCommit) {
    // Lambdas without captures convert to the maker's pointer type, so they can stand in a step
    // list beside the doubles' makers.
    TvxMigrationElement* (*const noMemory)(TvxMigrationRecord*, TvxMigrationElement*) =
        [](TvxMigrationRecord*, TvxMigrationElement*) -> TvxMigrationElement* { throw std::bad_alloc(); };
    TvxMigrationElement* (*const throws)(TvxMigrationRecord*, TvxMigrationElement*) =
        [](TvxMigrationRecord*, TvxMigrationElement*) -> TvxMigrationElement* {
        // Not a bad_alloc, so the handler must record it differently: 103 with two inserts here,
        // against 105 for lack of memory.
        throw std::runtime_error("test");
    };
    struct Case {
        const char* what;
        TvxMigrationStepList steps;
        int failingCommit;
        uint32_t status;  // before the handler runs
        uint32_t result;
        Failure failure;
        Lines notes;
        int committed;  // of the mark
    };
    // The mark separates the outcomes. Lack of memory still reaches the commit, so the mark stays;
    // another exception, a failed commit and a status recorded earlier each leave it to the
    // record's rollback.
    const std::vector<Case> cases = {
        {"no memory for the second candidate",
         {stepDoubles()[0], noMemory},
         0,
         0,
         1,
         {105, {}},
         triedAndDeleted({"8.1"}),
         1},
        {"an exception", {throws}, 0, 0, 1, {103, {"1076", "11"}}, {}, 0},
        {"the commit after the walk fails", {}, 1, 0, 1, {}, {}, 0},
        {"a status recorded before", stepDoubles(), 0, 4, 4, {1, {}}, {}, 0},
    };
    // No double claims the target label while workLeft is false, so the 8.1 double is passed over
    // and the second maker, the one that throws, is reached.
    version("KQV V9.7.0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Factory::steps = c.steps;
        const int before = marks();
        {
            TvxMigrationRecord record(hosttest::kAlias);
            ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
            if (c.status != 0) record.setStatus(c.status);
            // Taken after setStatus, so the later comparison shows that migrate() itself left the
            // message alone.
            const std::string message = record.getMessage();
            HandlerProbe handler(&record);
            mark(record);
            Injection injection;
            // Put in place after the record is made, so commits made while it was being set up
            // cannot use up the count.
            injection.table().SQLEndTran = &FailingCommit::endTran;
            FailingCommit::commits = 0;
            FailingCommit::failAt = c.failingCommit;
            EXPECT_EQ(handler.migrate(), c.result);
            EXPECT_EQ(record.getStatus(), c.result);
            if (c.status != 0) {
                EXPECT_EQ(record.getMessage(), message);
                EXPECT_TRUE(handler.elements().empty());
            } else {
                // The error's text, not the no-action element's 921.
                EXPECT_FALSE(record.getMessage().empty());
                EXPECT_EQ(record.getMessage(), errorText(record.getError()));
                EXPECT_EQ(handler.elements().size(), 1u);
            }
            // Code 0 marks the case whose error is not spelled out, the failing commit. There only
            // a non-empty message that agrees with the record's error is asked for.
            if (c.failure.code != 0) {
                EXPECT_EQ(failureOf(record.getError()), c.failure);
            }
        }
        EXPECT_EQ(notes(), c.notes);
        EXPECT_EQ(marks(), before + c.committed);
    }
}

// The doubles are in the factory here, so the empty notes show that a handler without a record
// returns 1 before it calls any maker.
TEST_F(MigrationHandlerTest, WithoutARecordNothingHappens) {
    HandlerProbe handler(nullptr);
    TvxMigrationNoAction noAction(nullptr);
    EXPECT_EQ(handler.migrate(), 1u);
    EXPECT_EQ(noAction.migrate(), 1u);
    EXPECT_TRUE(handler.elements().empty());
    EXPECT_EQ(notes(), Lines{});
}

}  // namespace
}  // namespace migtest
