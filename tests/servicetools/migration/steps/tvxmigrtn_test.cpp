// The routine attributes of the 9.5 step against the host's routines view:
// the counting and altering passes over the sixteen product routines, a
// pass ended by a failing look-up or a refused ALTER, and the refusals of
// each operation without its arguments, a record or a connection.
#include <string>
#include <vector>

#include "tests/servicetools/migration/steps/step_kit.h"

namespace steptest {
namespace {

// Schema and specific name are parameter markers, so the look-up text is the same for every
// routine and a whole pass can be compared with copies of it. The quoted "ROUTINES" that the tests
// count and arm on occurs in this text but not in the ALTER texts.
const std::string kQuery =
    "SELECT \"ROUTINENAME\", \"FENCED\", \"THREADSAFE\" FROM \"SYSCAT\".\"ROUTINES\" WHERE \"ROUTINESCHEMA\" "
    "= ? AND \"SPECIFICNAME\" = ? FOR READ ONLY";

// Both attributes are set in one statement, so a routine with only one of them wrong is expected
// to get the same text as one with both wrong.
std::string alterOf(const std::string& name) {
    return "ALTER SPECIFIC FUNCTION \"XDQEXT\".\"" + name + "\" NOT FENCED THREADSAFE";
}

using RoutineTest = RecordingStepDb;

TEST_F(RoutineTest, TheCountingPassCountsWhatTheAlteringPassChanges) {
    struct Case {
        const char* what;
        std::vector<std::string> changes;  // host SQL, committed
        // The two counts do not overlap: a dropped routine adds one to missing and nothing to
        // toChange.
        uint64_t missing, toChange;
        Names altered;  // the ALTER texts of the altering pass
        bool alterFails;
        // Only the routines that differ are listed. The first letter is FENCED, the second
        // THREADSAFE: TVXU1 made FENCED reads "YY", TVXU2 made NOT THREADSAFE reads "NN". Each is
        // one letter away from "NY", which gives toChange 2.
        std::map<std::string, std::string> before, after;  // attributes but "NY"; "" missing
    };
    const std::vector<Case> cases = {
        {"all not fenced and threadsafe", {}, 0, 0, {}, false, {}, {}},
        {"one Y/Y, one N/N",
         {"ALTER SPECIFIC FUNCTION XDQEXT.TVXU1 FENCED",
          "ALTER SPECIFIC FUNCTION XDQEXT.TVXU2 NOT THREADSAFE"},
         0,
         2,
         {alterOf("TVXU1"), alterOf("TVXU2")},
         false,
         {{"TVXU1", "YY"}, {"TVXU2", "NN"}},
         {}},
        // The missing routine is altered too; the host's refusal ends the
        // pass there, and the routines after it are not looked up.
        {"TVXU5 missing",
         {"DROP SPECIFIC FUNCTION XDQEXT.TVXU5"},
         1,
         0,
         {alterOf("TVXU5")},
         true,
         {{"TVXU5", ""}},
         {{"TVXU5", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        remakeRoutines();
        for (const std::string& change : c.changes) run(change);
        TvxMigrationRecord record(hosttest::kAlias);
        ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
        TvxMigrationVersion950 step(&record, nullptr);
        // Read through the record's own connection, the one the step works on. The counts below
        // mean nothing if the prepared state is not visible there, hence ASSERT.
        ASSERT_EQ(attributes(record.getConnection()), attributesBut(c.before));
        TvxError error;
        // Starting at 99 shows that a successful count sets the counters itself: where 0 is
        // expected, a counter left alone or merely added to would fail.
        uint64_t missing = 99, toChange = 99;
        FailingTurn::texts.clear();
        ASSERT_EQ(step.countRoutinesToRepair(&missing, &toChange, &error), 0u) << describe(error);
        EXPECT_EQ(missing, c.missing);
        EXPECT_EQ(toChange, c.toChange);
        // Sixteen look-ups in the TVXU5 case too: a missing routine is counted and does not end
        // the counting pass.
        EXPECT_EQ(FailingTurn::texts, Names(16, kQuery));
        // Starts as the opposite of the expected answer, so a flag that is never written fails.
        // With TVXU5 missing, 1 + 0 is not zero: a missing routine alone already means repair is
        // needed.
        bool needed = !(c.missing + c.toChange != 0);
        EXPECT_EQ(step.routinesNeedRepair(&needed, &error), 0u) << describe(error);
        EXPECT_EQ(needed, c.missing + c.toChange != 0);

        FailingTurn::texts.clear();
        std::string text = "unset";
        EXPECT_EQ(step.alterRoutinesThreadsafe(&text, &error) != 0, c.alterFails) << describe(error);
        // Routines that already read "NY" get no ALTER, so the first case expects an empty list.
        EXPECT_EQ(FailingTurn::starting("ALTER"), c.altered);
        EXPECT_EQ(text, errorText(error));
        if (c.alterFails) {
            // TVXU5 is the tenth routine of the pass. Look-up and ALTER alternate routine by
            // routine, so the number of look-ups tells where the pass ended.
            EXPECT_EQ(FailingTurn::count("\"ROUTINES\""), 10) << "rows 11 to 16 not looked up";
            EXPECT_FALSE(holdsNoError(error));
        }
        EXPECT_EQ(attributes(record.getConnection()), attributesBut(c.after));
        // The second connection still sees the old attributes: the pass leaves its changes in the
        // open unit of work, and committing them is up to the caller.
        EXPECT_EQ(attributes(*conn_), attributesBut(c.before)) << "not committed";
    }
}

// The pass meets TVX21 first, fenced, so toChange becomes 1, then TVX1A1, dropped, so missing
// becomes 1. The third look-up fails, and the call returns 1 with both counters kept.
TEST_F(RoutineTest, AFailingLookUpEndsTheCountWithTheRowsBeforeIt) {
    run("ALTER SPECIFIC FUNCTION XDQEXT.TVX21 FENCED");
    run("DROP SPECIFIC FUNCTION XDQEXT.TVX1A1");
    TvxMigrationRecord record(hosttest::kAlias);
    TvxMigrationVersion950 step(&record, nullptr);
    // Rewrites the third look-up to ask for a column that does not exist, so the failure is a real
    // answer of the host, which names the column in lower case.
    FailingTurn::arm("\"ROUTINES\"", 3, "\"THREADSAFE\" FROM", "\"NOSUCH\" FROM");
    TvxError error;
    uint64_t missing = 0, toChange = 0;
    EXPECT_EQ(step.countRoutinesToRepair(&missing, &toChange, &error), 1u);
    EXPECT_EQ(missing, 1u);
    EXPECT_EQ(toChange, 1u);
    EXPECT_NE(describe(error).find("nosuch"), std::string::npos) << describe(error);
    EXPECT_EQ(FailingTurn::count("\"ROUTINES\""), 3);

    // The flag is written from the same rows.
    FailingTurn::arm("\"ROUTINES\"", 3, "\"THREADSAFE\" FROM", "\"NOSUCH\" FROM");
    error.reset();
    // Starts false and must come back true although the call fails, because two routines were
    // counted before the failing row.
    bool needed = false;
    EXPECT_EQ(step.routinesNeedRepair(&needed, &error), 1u);
    EXPECT_TRUE(needed);
    FailingTurn::arm("\"ROUTINES\"", 1, "\"THREADSAFE\" FROM", "\"NOSUCH\" FROM");
    error.reset();
    // Starts true and must come back false, although TVX21 and TVX1A1 still need repair. The flag
    // therefore counts as an answer only when the call returns 0.
    needed = true;
    EXPECT_EQ(step.routinesNeedRepair(&needed, &error), 1u);
    EXPECT_FALSE(needed) << "nothing counted before the first row";
}

TEST_F(RoutineTest, ARefusedAlterEndsTheAlteringPassThere) {
    for (const char* name : {"TVX21", "TVX1A1", "TVX1B1", "TVX1C1"})
        run(std::string("ALTER SPECIFIC FUNCTION XDQEXT.") + name + " FENCED");
    TvxMigrationRecord record(hosttest::kAlias);
    TvxMigrationVersion950 step(&record, nullptr);
    // The fourth ALTER reaches the host with a routine name that is not there. The recorded text
    // below still says TVX1C1, as the step issued it, while the error names TVX1CX.
    FailingTurn::arm("ALTER SPECIFIC", 4, "\"TVX1C1\"", "\"TVX1CX\"");
    TvxError error;
    std::string text = "unset";
    EXPECT_EQ(step.alterRoutinesThreadsafe(&text, &error), 1u);
    EXPECT_EQ(FailingTurn::starting("ALTER"),
              (Names{alterOf("TVX21"), alterOf("TVX1A1"), alterOf("TVX1B1"), alterOf("TVX1C1")}));
    EXPECT_EQ(FailingTurn::count("\"ROUTINES\""), 4) << "rows 5 to 16 not looked up";
    EXPECT_FALSE(holdsNoError(error));
    EXPECT_NE(describe(error).find("TVX1CX"), std::string::npos) << describe(error);
    EXPECT_EQ(text, errorText(error));
    // The first three are altered in the open unit of work.
    EXPECT_EQ(attributes(record.getConnection()), attributesBut({{"TVX1C1", "YY"}}));
    // Seen from outside the unit of work, all four routines are still fenced, the three altered
    // ones included.
    EXPECT_EQ(attributes(*conn_),
              attributesBut({{"TVX21", "YY"}, {"TVX1A1", "YY"}, {"TVX1B1", "YY"}, {"TVX1C1", "YY"}}));
}

TEST_F(RoutineTest, WithoutArgumentsRecordOrConnectionEachOperationRefusesWithItsReason) {
    TvxMigrationRecord record(hosttest::kAlias);
    // The second object has no record, so it has no connection to work on either.
    TvxMigrationVersion950 step(&record, nullptr), alone(nullptr, nullptr);
    const std::string schema = "XDQEXT", name = "TVXU1";
    // Starting values picked to show any write: the look-up's outputs must keep them, while needed
    // must turn from true to false.
    bool found = true, fenced = false, threadsafe = true, needed = true;
    uint64_t missing = 7, toChange = 7;
    std::string text = "unset";
    using Call = std::function<uint32_t(TvxMigrationVersion950&, TvxError*)>;
    struct Case {
        const char* what;
        Call call;
        // The number and reason expected in the error belong to the operation; a missing argument
        // and a missing record give the same pair.
        uint32_t functionNumber;
        int reason;
    };
    const std::vector<Case> cases = {
        {"look-up without a name",
         [&](TvxMigrationVersion950& s, TvxError* e) {
             return s.queryRoutineAttributes(&schema, nullptr, &found, &fenced, &threadsafe, e);
         },
         0x469, 77},
        {"look-up without an output",
         [&](TvxMigrationVersion950& s, TvxError* e) {
             return s.queryRoutineAttributes(&schema, &name, &found, nullptr, &threadsafe, e);
         },
         0x469, 77},
        {"ALTER without a schema",
         [&](TvxMigrationVersion950& s, TvxError* e) { return s.alterSpecificFunction(nullptr, &name, e); },
         0x468, 22},
        {"count without a counter",
         [&](TvxMigrationVersion950& s, TvxError* e) {
             return s.countRoutinesToRepair(&missing, nullptr, e);
         },
         0x465, 55},
        {"altering pass without a text",
         [&](TvxMigrationVersion950& s, TvxError* e) { return s.alterRoutinesThreadsafe(nullptr, e); }, 0x467,
         44},
    };
    FailingTurn::texts.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TvxError error;
        EXPECT_EQ(c.call(step, &error), 1u);
        EXPECT_EQ(refusalOf(error),
                  (Refusal{step103(c.functionNumber, c.reason), "this object is not responsible"}));
        // The error object is optional: without one the call must still return 1 and not write
        // through the null pointer.
        EXPECT_EQ(c.call(step, nullptr), 1u);
    }
    // Without a record each refuses with all its arguments given.
    const std::vector<Case> unrecorded = {
        {"look-up",
         [&](TvxMigrationVersion950& s, TvxError* e) {
             return s.queryRoutineAttributes(&schema, &name, &found, &fenced, &threadsafe, e);
         },
         0x469, 77},
        {"ALTER",
         [&](TvxMigrationVersion950& s, TvxError* e) { return s.alterSpecificFunction(&schema, &name, e); },
         0x468, 22},
        {"count",
         [&](TvxMigrationVersion950& s, TvxError* e) {
             return s.countRoutinesToRepair(&missing, &toChange, e);
         },
         0x465, 55},
        {"need", [&](TvxMigrationVersion950& s, TvxError* e) { return s.routinesNeedRepair(&needed, e); },
         0x465, 55},
        {"altering pass",
         [&](TvxMigrationVersion950& s, TvxError* e) { return s.alterRoutinesThreadsafe(&text, e); }, 0x467,
         44},
    };
    // The need check is expected with the count's number and reason, 0x465 and 55, because the
    // refusal it passes on is the count's.
    for (const Case& c : unrecorded) {
        SCOPED_TRACE(std::string("no record: ") + c.what);
        TvxError error;
        EXPECT_EQ(c.call(alone, &error), 1u);
        EXPECT_EQ(refusalOf(error),
                  (Refusal{step103(c.functionNumber, c.reason), "this object is not responsible"}));
    }
    // Outputs and text are left as they were; the counters are not reset
    // and the flag says what the refused count found: nothing.
    EXPECT_TRUE(found);
    EXPECT_FALSE(fenced);
    EXPECT_TRUE(threadsafe);
    EXPECT_EQ(missing, 7u);
    EXPECT_EQ(toChange, 7u);
    EXPECT_FALSE(needed);
    EXPECT_EQ(text, "unset");
    // No refused call may get as far as sending a statement. The message can index the first text
    // because it is evaluated only when the check fails, that is, when the list is not empty.
    EXPECT_TRUE(FailingTurn::texts.empty()) << FailingTurn::texts[0];
}

}  // namespace
}  // namespace steptest
