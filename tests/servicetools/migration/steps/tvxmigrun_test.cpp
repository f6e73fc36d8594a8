// The migrate frame of the version steps: its order and the first failure
// that ends it, the stop's answers, a failing commit, an exception, a record
// that holds a failure, and the 9.5 step's own actions through it on the
// catalog of the kit's database.
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/servicetools/migration/steps/step_kit.h"

namespace steptest {
namespace {

using namespace host::cli;

// The slots the frame called, with the commits and rollbacks of the
// record's connection among them; a commit there fails when asked.
struct Calls {
    // Static because endTran enters the table as a plain function pointer and has no object to
    // write to. FakeStep pushes its slot names into the same list, so slots and transaction ends
    // stand in one order.
    static inline Names seen;
    // The connection whose transaction ends are listed. Ends on other handles are passed on
    // unlisted, so a null here switches the listing off for real connections.
    static inline SQLHANDLE handle = nullptr;
    static inline bool failCommit = false;
    static SQLRETURN endTran(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT completion) {
        if (h == handle) {
            seen.push_back(completion == SQL_COMMIT ? "commit" : "rollback");
            // The commit is listed first and then fails without reaching the driver, so the work
            // of the step is still open when the frame sees SQL_ERROR.
            if (failCommit && completion == SQL_COMMIT) return SQL_ERROR;
        }
        return Injection::real().SQLEndTran(type, h, completion);
    }
};

// A step whose every slot records its call; the one named `failing` fails
// with 103 of reason `code` and a text of its own, the one named `throwing`
// leaves a mark in the unit of work and throws. The command answers `stop`.
class FakeStep : public TvxMigrationVersion950 {
public:
    // A `stop` of 1 or 184 lets the frame go on; 219 stands for a stop that ends it. With
    // `failing` and `throwing` left empty no slot matches and each one succeeds.
    FakeStep(TvxMigrationRecord* record, std::string failing, uint32_t stop = 1, std::string throwing = "")
        : TvxMigrationVersion950(record, nullptr),
          failing_(std::move(failing)),
          throwing_(std::move(throwing)),
          stop_(stop) {}

    // The four slots fail with 11 to 14, so the result of migrate tells which of them ended the
    // frame.
    uint32_t beginMigration(std::string* text, TvxError* error) override {
        return act("begin", 11, text, error);
    }
    void printMessage(const std::string& text) override { Calls::seen.push_back("print " + text); }
    uint32_t runCommand(const std::string* command, std::string* message, TvxError* error) override {
        Calls::seen.push_back("run " + *command);
        *message = "command message";
        // The error is set for 184 as well, although the frame goes on after it. The cases with
        // 184 thus also check that this error does not end up in the record.
        if (stop_ != 1) error->setTvxError(103, 0x1B000001, stop_);
        return stop_;
    }
    uint32_t updateTextIndexesCatalog(std::string* text, TvxError* error) override {
        return act("update", 12, text, error);
    }
    uint32_t recreateFunctionsAndViews(std::string* text, TvxError* error) override {
        return act("recreate", 13, text, error);
    }
    uint32_t writeInstalledVersion(std::string* text, TvxError* error) override {
        return act("write", 14, text, error);
    }

    std::string markText;

private:
    // Lists the slot before anything can go wrong in it, so a slot that fails or throws is still
    // the last slot in the list.
    uint32_t act(const std::string& name, uint32_t code, std::string* text, TvxError* error) {
        Calls::seen.push_back(name);
        if (name == throwing_) {
            TvxError ignored;
            // The insert goes through the record's own connection and so belongs to the unit of
            // work that the frame would commit or roll back.
            TvxCLIOtherStmt insert(*getConnection(), markText, ignored);
            insert.execute(ignored);
            throw std::runtime_error(name);
        }
        if (name != failing_) {
            *text = name + " done";
            return 0;
        }
        error->setTvxError(103, 0x1B000001, code);
        *text = name + " failed";
        return code;
    }

    std::string failing_, throwing_;
    uint32_t stop_;
};

class FrameTest : public StepDb {
protected:
    void SetUp() override {
        StepDb::SetUp();
        // A failed ASSERT in the base's SetUp returns from that function alone, so this one must
        // look for itself before it goes on.
        if (HasFatalFailure()) return;
        // The statics outlive a test; without the reset a handle or a failing commit of an earlier
        // test would act in this one.
        Calls::seen.clear();
        Calls::handle = nullptr;
        Calls::failCommit = false;
        injection_.table().SQLEndTran = &Calls::endTran;
    }

    // The text of a stop that was not plainly successful: message 928 with the command and its
    // code, a line break, then what the command itself answered.
    static std::string stopOutcome(const std::string& code, const std::string& message) {
        const std::string command = "STOP FORCE";
        return TvxMigrationMessage(928, &command, &code, nullptr).getText() + "\n" + message;
    }

    Injection injection_;
};

// Each case drives one FakeStep through migrate and compares the result, the list of calls, and
// the status, text and error the record holds afterwards.
TEST_F(FrameTest, TheStepsRunInOrderAndTheFirstFailureIsRolledBackAndStored) {
    const Names opened = {"begin", "print begin done", "run STOP FORCE"};
    // The text of begin is printed before the command runs, and the commit comes once, after the
    // last slot.
    const Names all = {"begin", "print begin done", "run STOP FORCE", "update", "recreate", "write",
                       "commit"};
    struct Case {
        const char* what;
        const char* failing;
        uint32_t stop;  // the command's code
        uint32_t result;
        Names calls;
        std::string text;  // of the record; empty: message 936
        Failure failure;   // of the record's error object
    };
    // A slot's own code is the result of migrate, but a failed stop gives 1: for 219 the result
    // and the status are 1, while 219 stands in the error's reason and in the text.
    const std::vector<Case> cases = {
        {"all succeed", "", 1, 0, all, "", {1, {}}},
        {"the services stopped already", "", 184, 0, all, "", {1, {}}},
        {"begin fails", "begin", 1, 11, {"begin", "rollback"}, "begin failed", {103, {"1", "11"}}},
        {"the stop fails",
         "",
         219,
         1,
         {"begin", "print begin done", "run STOP FORCE", "rollback"},
         stopOutcome("219", "command message"),
         {103, {"1", "219"}}},
        {"update fails",
         "update",
         1,
         12,
         {"begin", "print begin done", "run STOP FORCE", "update", "rollback"},
         "update failed",
         {103, {"1", "12"}}},
        {"recreate fails",
         "recreate",
         1,
         13,
         {"begin", "print begin done", "run STOP FORCE", "update", "recreate", "rollback"},
         "recreate failed",
         {103, {"1", "13"}}},
        {"write fails",
         "write",
         1,
         14,
         {"begin", "print begin done", "run STOP FORCE", "update", "recreate", "write", "rollback"},
         "write failed",
         {103, {"1", "14"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TvxMigrationRecord record(hosttest::kAlias);
        ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
        // Set after the record has connected and followed by a clear, so the list starts with what
        // migrate does.
        Calls::handle = record.getConnection().getConnectionHandle();
        Calls::seen.clear();
        FakeStep step(&record, c.failing, c.stop);
        EXPECT_EQ(step.migrate(), c.result);
        EXPECT_EQ(Calls::seen, c.calls);
        EXPECT_EQ(record.getStatus(), c.result);
        EXPECT_EQ(record.getMessage(), c.text.empty() ? messageText(936, record.getDatabaseName()) : c.text);
        EXPECT_EQ(failureOf(record.getError()), c.failure);
        // Switched off before the record goes out of scope, so a transaction end in its destructor
        // is not listed.
        Calls::handle = nullptr;
    }
}

// The slots all succeed here, so the status, the error and the text can come from the commit
// alone.
TEST_F(FrameTest, AFailedCommitIsNotRolledBackAndItsFailureIsTheOutcome) {
    TvxMigrationRecord record(hosttest::kAlias);
    ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
    Calls::handle = record.getConnection().getConnectionHandle();
    Calls::failCommit = true;
    FakeStep step(&record, "");
    EXPECT_EQ(step.migrate(), 1u);
    EXPECT_EQ(Calls::seen.back(), "commit");
    EXPECT_EQ(std::count(Calls::seen.begin(), Calls::seen.end(), "rollback"), 0);
    EXPECT_EQ(record.getStatus(), 1u);
    // The slots of FakeStep set 103 errors; this kind shows that the entry was made from the
    // failed host call.
    EXPECT_EQ(record.getError().currentEntry().kind, TVX_ERROR_XDQ) << "the commit's host error";
    // Not "write done", the text the last action left before the commit.
    EXPECT_EQ(record.getMessage(), errorText(record.getError()));
    Calls::handle = nullptr;
}

TEST_F(FrameTest, AnExceptionIsRecordedWithoutCommitOrRollback) {
    {
        // The inner block ends the record before the second count of marks, which looks at what
        // its end did to the open change.
        TvxMigrationRecord record(hosttest::kAlias);
        ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
        Calls::handle = record.getConnection().getConnectionHandle();
        FakeStep step(&record, "", 1, "recreate");
        // Gives the throwing slot a change to leave behind; without one both counts below would
        // say nothing about commit or rollback.
        step.markText = sqlIn("INSERT INTO {S}.MARKS VALUES (1)");
        EXPECT_EQ(step.migrate(), 1u);
        EXPECT_EQ(Calls::seen, (Names{"begin", "print begin done", "run STOP FORCE", "update", "recreate"}));
        EXPECT_EQ(record.getStatus(), 1u);
        EXPECT_EQ(failureOf(record.getError()), step103(0x461, 11));
        EXPECT_EQ(record.getMessage(), errorText(record.getError()));
        EXPECT_EQ(marks(), 0) << "the change stays invisible to another connection";
        Calls::handle = nullptr;
    }
    EXPECT_EQ(marks(), 0) << "the record's end rolls it back";
}

// Three parts share one record: a status set beforehand, a step without a record, and a step that
// stores its own failure during begin.
TEST_F(FrameTest, AFailureHeldOrRecordedOnTheWayStaysInTheRecord) {
    TvxMigrationRecord record(hosttest::kAlias);
    ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
    Calls::handle = record.getConnection().getConnectionHandle();
    // A status other than 0 counts as a failure already held: migrate calls no slot, answers 0 and
    // leaves the 3 in place.
    record.setStatus(3);
    FakeStep held(&record, "");
    EXPECT_EQ(held.migrate(), 0u) << "nothing done";
    EXPECT_EQ(Calls::seen, Names{});
    EXPECT_EQ(record.getStatus(), 3u);
    TvxMigrationVersion950 alone(nullptr, nullptr);
    EXPECT_EQ(alone.migrate(), 0u);

    // A failure the step's test stored on the way, with its text, is what
    // the record keeps.
    class RecordingStep : public FakeStep {
    public:
        using FakeStep::FakeStep;
        // Stores status 7, reason 77 and a text through the step's setters, then lets the base
        // slot fail with 11. The two failures differ in each part, so the checks can tell which
        // one was kept.
        uint32_t beginMigration(std::string* text, TvxError* error) override {
            TvxError recorded;
            recorded.setTvxError(103, 0x1B000001, 77);
            setStatus(7);
            setError(recorded);
            setMessage(std::string("recorded"));
            return FakeStep::beginMigration(text, error);
        }
    };
    // Clears the 3 from above; with it the frame would again return before begin.
    record.setStatus(0);
    RecordingStep recording(&record, "begin");
    // The caller still gets the slot's 11, while the record keeps the 7 that was stored first.
    EXPECT_EQ(recording.migrate(), 11u);
    EXPECT_EQ(record.getStatus(), 7u);
    EXPECT_EQ(record.getMessage(), "recorded");
    EXPECT_EQ(failureOf(record.getError()), (Failure{103, {"1", "77"}}));
    Calls::handle = nullptr;
}

// The 9.5 step with its own repair of routines and defaults; the catalog
// update and the command are the test's.
class RoutedStep : public TvxMigrationVersion950 {
public:
    using TvxMigrationVersion950::TvxMigrationVersion950;
    uint32_t updateTextIndexesCatalog(std::string* text, TvxError* error) override {
        ++updates;
        getMessage(*error, *text);
        return 0;
    }
    // Answers 184 with an error set, so the real frame has to go on from it and still finish with
    // a record that holds no error.
    uint32_t runCommand(const std::string*, std::string* message, TvxError* error) override {
        *message = "stopped";
        error->setTvxError(184, 0x1B000001, 1);
        return 184;
    }
    int updates = 0;
};

TEST_F(FrameTest, TheStepsOwnActionsRunInOneUnitOfWork) {
    const std::string label = "KQV V9.5.0", target = "KQV V9.7.0";
    // Both passes start from the same damaged state, which is built again each time because a
    // successful pass repairs it.
    for (const bool writeFails : {false, true}) {
        SCOPED_TRACE(writeFails ? "the label cannot be written" : "success");
        version("KQV V9.5.0");
        threeLanguageRows();
        remakeRoutines();
        // Gives the step a routine attribute to repair: after success no attribute may differ,
        // after a failure TVXU5 must still show this change.
        run("ALTER SPECIFIC FUNCTION XDQEXT.TVXU5 FENCED");
        // Removed so that logged() returns the entries of this pass alone.
        std::filesystem::remove(logFile());
        {
            TvxMigrationRecord record(hosttest::kAlias);
            ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
            RoutedStep step(&record, nullptr);
            Injection injection;
            injection.table().SQLPrepare = &FailingTurn::prepare;
            // For the failing pass the statement with SET "VALUE" is turned to a table name that
            // does not exist, so the write of the label fails after the repairs were made.
            FailingTurn::arm(writeFails ? "SET \"VALUE\"" : "", 1, "\"TDBDEFAULTS\"", "\"TNOSUCHDEFAULTS\"");
            EXPECT_EQ(step.migrate(), writeFails ? 1u : 0u);
            EXPECT_EQ(step.updates, 1);
            EXPECT_EQ(record.getStatus(), writeFails ? 1u : 0u);
            if (writeFails) {
                EXPECT_NE(record.getMessage().find("tnosuchdefaults"), std::string::npos)
                    << record.getMessage();
            } else {
                EXPECT_EQ(record.getMessage(), messageText(936, record.getDatabaseName()));
                EXPECT_TRUE(holdsNoError(record.getError())) << describe(record.getError());
            }
            // Both passes log the same two entries, since the write of the label fails only after
            // the stop.
            EXPECT_EQ(logged(), (Names{TvxMigrationMessage(923, &label, &target, nullptr).getText(),
                                       stopOutcome("184", "stopped")}));
        }
        // These checks run after the record is gone and use the fixture's view of the catalog, so
        // they see what was really committed.
        EXPECT_EQ(versionRows(), Names{writeFails ? label : target});
        EXPECT_EQ(attributes(*conn_),
                  attributesBut(writeFails ? std::map<std::string, std::string>{{"TVXU5", "YY"}}
                                           : std::map<std::string, std::string>{}));
        // The repair leaves one of the three LANGUAGE rows. Three in the failing pass show that
        // the deletion was undone together with the routine's change.
        EXPECT_EQ(column(*conn_, "SELECT VALUE FROM XDQEXT.TDBDEFAULTS WHERE NAME = 'LANGUAGE'").size(),
                  writeFails ? 3u : 1u);
    }
}

}  // namespace
}  // namespace steptest
