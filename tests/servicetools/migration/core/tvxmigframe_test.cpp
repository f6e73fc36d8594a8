// The step frame on the kit's database: the opening of a step (authority,
// responsibility, message 923, one commit and one log entry), and STOP FORCE
// and START run in this process against an installation whose bin/ holds
// xdq_all and the recording stand-in of the control programs, whose answers
// the test scripts per program and partition.
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/lib/util/cli/tvxcli_kit.h"
#include "tests/servicetools/migration/core/install_kit.h"
#include "tvxmigelem.h"

namespace migtest {
namespace {

namespace fs = std::filesystem;
using namespace host::cli;
using utiltest::describe;
using utiltest::holdsNoError;
using utiltest::Injection;
using Lines = std::vector<std::string>;

// FrameElement::getLabel() returns it by reference, and the expected message 923 takes it as its
// first insert, so both sides use one text.
const std::string kLabel = "KQV V9.5.0";

// A step whose responsibility test gives a scripted answer, so the frame in the base class can be
// driven down each branch without a version label being set up in the catalog.
class FrameElement : public TvxMigrationElement {
public:
    // NO and FAILS both answer false, but FAILS also leaves a status and an error in the element.
    // The frame has to tell them apart: NO gives result 1 and the frame's own 103, FAILS gives the
    // element's status 7 and the element's error.
    enum Test { NO, YES, FAILS };
    FrameElement(TvxMigrationRecord* record, Test test) : TvxMigrationElement(record), test_(test) {}
    const std::string& getLabel() override { return kLabel; }
    bool isResponsible() override {
        if (test_ == FAILS) {
            TvxError failure;
            failure.setTvxError(103, 0x1B000001, 77);
            setStatus(7);
            setError(failure);
        }
        return test_ == YES;
    }
    uint32_t migrate() override { return 1; }

private:
    Test test_;
};

// The commits the layer sends; the user name the connection reports.
struct Calls {
    static inline int commits = 0;
    static inline std::string user;
    // A rollback passes uncounted. Both kinds are forwarded, so the transaction really ends.
    // Static, because the call table takes plain function pointers.
    static SQLRETURN endTran(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT completion) {
        if (completion == SQL_COMMIT) ++commits;
        return Injection::real().SQLEndTran(type, h, completion);
    }
    // An empty user leaves the real name in place. Otherwise just the SQL_USER_NAME question is
    // answered here, which takes the authority away without connecting as somebody else.
    static SQLRETURN getInfo(SQLHDBC h, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size,
                             SQLSMALLINT* length) {
        if (type != SQL_USER_NAME || user.empty())
            return Injection::real().SQLGetInfo(h, type, value, size, length);
        std::snprintf(static_cast<char*>(value), size, "%s", user.c_str());
        if (length != nullptr) *length = static_cast<SQLSMALLINT>(user.size());
        return SQL_SUCCESS;
    }
};

class StepFrameTest : public InstallKit<hosttest::HostDb> {
protected:
    void SetUp() override {
        InstallKit::SetUp();
        // An ASSERT that fails inside the base SetUp() returns from that function alone, so it has
        // to be asked about here before going on with a half-built kit.
        if (HasFatalFailure()) return;
        // Both are static and outlive a test, so what an earlier one left is cleared.
        Calls::commits = 0;
        Calls::user.clear();
        injection_.table().SQLEndTran = &Calls::endTran;
        injection_.table().SQLGetInfo = &Calls::getInfo;
        // saved_ was read when the fixture was constructed, before the base SetUp() ran, so a test
        // starts with that executor whatever was set in between.
        tvxMigrationCommandExecutor = saved_;
    }
    void TearDown() override {
        tvxMigrationCommandExecutor = saved_;
        InstallKit::TearDown();
    }

    // The name is program and partition: answer("tvxprisc.0", 184) writes 184 into tvxprisc.0.do.
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // command runs.
    void answer(const std::string& who, int code) { std::ofstream(work() + "/" + who + ".do") << code; }
    // Drops scripted answers and recorded runs together. The directory has to be made again, since
    // an ofstream creates files but no directories.
    void forget() {
        fs::remove_all(work());
        fs::create_directory(work());
    }
    // The programs the commands ran, one line a run.
    Lines runs() {
        std::ifstream in(work() + "/record");
        Lines lines;
        // Cuts the line after the partition. The program names expected here have 8 characters, so
        // the first blank is at index 8 and the search from 9 finds the one behind the partition
        // number. Without a second blank find() gives npos and the whole line stays.
        for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find(' ', 9)));
        return lines;
    }
    // The log's entries after the record's first one.
    Lines logged() {
        Lines entries = entriesOf(readFile(logFile()));
        // Erasing from an empty vector is undefined, hence the check.
        if (!entries.empty()) entries.erase(entries.begin());
        return entries;
    }
    static std::string outcome(const std::string& command, const std::string& code) {
        return TvxMigrationMessage(928, &command, &code, nullptr).getText() + "\n";
    }

    Injection injection_;
    uint32_t (*const saved_)(TvxAdministration&) = tvxMigrationCommandExecutor;
};

TEST_F(StepFrameTest, BeginningAStepChecksAuthorityAndResponsibilityCommitsOnceAndLogsOnce) {
    const std::string target = "KQV V9.7.0";
    const std::string opened = TvxMigrationMessage(923, &kLabel, &target, nullptr).getText();
    struct Case {
        const char* what;
        bool withoutDbadm;
        FrameElement::Test test;
        uint32_t status;  // of the record beforehand
        uint32_t result;
        Failure failure;  // of the caller's error object afterwards
        bool opening;     // the text is 923, else the error's text
    };
    // A refused authority, a NO and a failing test still cost one commit and one entry, which
    // holds the error's text. A failure recorded before stops the frame ahead of both.
    const std::vector<Case> cases = {
        {"responsible", false, FrameElement::YES, 0, 0, {1, {}}, true},
        {"no DBADM",
         true,
         FrameElement::YES,
         0,
         1,
         {360, {"User does not have the authority to perform the requested command"}},
         false},
        {"no longer responsible", false, FrameElement::NO, 0, 1, {103, {"1057", "9"}}, false},
        {"the test fails", false, FrameElement::FAILS, 0, 7, {103, {"1", "77"}}, false},
        {"responsible, a failure recorded before",
         false,
         FrameElement::YES,
         5,
         1,
         {103, {"1057", "11"}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // logged() drops just one leading entry, so each case needs a log of its own.
        fs::remove(logFile());
        Calls::user = c.withoutDbadm ? schema_ + "ID" : "";
        TvxMigrationRecord record(hosttest::kAlias);
        ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
        if (c.status != 0) record.setStatus(c.status);
        FrameElement element(&record, c.test);
        // The count would otherwise run on over the cases, while the expectation below is for one
        // call.
        Calls::commits = 0;
        TvxError error;
        std::string text = "unset";
        EXPECT_EQ(element.beginMigration(&text, &error), c.result);
        EXPECT_EQ(failureOf(error), c.failure) << describe(error);
        if (c.status != 0) {
            EXPECT_EQ(text, "unset");
            EXPECT_EQ(logged(), Lines{});
            EXPECT_EQ(Calls::commits, 0);
            continue;
        }
        EXPECT_EQ(text, c.opening ? opened : errorText(error));
        EXPECT_EQ(logged(), Lines{text});
        EXPECT_EQ(Calls::commits, 1);
    }
}

TEST_F(StepFrameTest, WithoutItsArgumentsOrAConnectionTheFrameRunsNothing) {
    TvxMigrationRecord record(hosttest::kAlias);
    FrameElement element(&record, FrameElement::YES), alone(nullptr, FrameElement::YES);
    std::string text = "unset";
    TvxError error;
    // A missing text gives the same 1057 and 11 as a failure recorded before. With the error
    // object missing, the result alone tells the caller.
    EXPECT_EQ(element.beginMigration(nullptr, &error), 1u);
    EXPECT_EQ(failureOf(error), (Failure{103, {"1057", "11"}}));
    EXPECT_EQ(element.beginMigration(&text, nullptr), 1u);
    EXPECT_EQ(text, "unset");
    // No connection to ask about the authority: the preparation fails.
    error.reset();
    EXPECT_EQ(alone.prepareMigration(error), 1u);
    EXPECT_EQ(failureOf(error), (Failure{103, {"1056", "11"}}));
    const std::string stop = "STOP FORCE";
    error.reset();
    // A missing argument gives 0, the same as a command that went well, so the empty list from
    // runs() is what shows that nothing was started.
    EXPECT_EQ(element.runCommand(&stop, nullptr, &error), 0u);
    EXPECT_EQ(element.runCommand(nullptr, &text, &error), 0u);
    EXPECT_EQ(element.runCommand(&stop, &text, nullptr), 0u);
    EXPECT_EQ(runs(), Lines{});
    EXPECT_EQ(logged(), Lines{});
    EXPECT_EQ(Calls::commits, 0);
}

TEST_F(StepFrameTest, StopAndStartTolerateTheStateTheyLeaveAndLogTheCode) {
    uint32_t (*const failsSilently)(TvxAdministration&) = [](TvxAdministration&) -> uint32_t { return 1; };
    uint32_t (*const throws)(TvxAdministration&) = [](TvxAdministration&) -> uint32_t {
        throw std::runtime_error("test");
    };
    struct Case {
        const char* what;
        bool start;
        const char* answeredBy;  // the control program of partition 0 that answers
        int answer;
        // Null stands for the executor in saved_, which runs the control programs.
        uint32_t (*executor)(TvxAdministration&);
        uint32_t result;
        Failure failure;
        // Logged in message 928 even when the result is 0: a tolerated 184 or 185 shows in the log
        // although the caller's error ends up empty. 1 is the code of an error object that holds
        // no error.
        const char* code;
        bool notOwner = false;
    };
    // Expected for START too, and also after tvxprisc has answered 219: its failure does not keep
    // tvxcsdem from running.
    const Lines stopped = {"tvxprisc 0", "tvxcsdem 0"};
    // STOP FORCE tolerates 184 and START tolerates 185. An executor that returns 1 without an
    // error becomes 103 with 112, and one that throws becomes 103 with 111, so the caller gets an
    // error object that is filled in both cases.
    const std::vector<Case> cases = {
        {"running", false, nullptr, 0, nullptr, 0, {1, {}}, "1"},
        {"stopped already", false, "tvxprisc.0", 184, nullptr, 0, {1, {}}, "184"},
        {"another failure", false, "tvxprisc.0", 219, nullptr, 1, {219, {"partition 0"}}, "219"},
        {"started already", true, "tvxprisc.0", 185, nullptr, 0, {1, {}}, "185"},
        {"failing without an error", false, nullptr, 0, failsSilently, 1, {103, {"1064", "112"}}, "103"},
        {"an exception", false, nullptr, 0, throws, 1, {103, {"1064", "111"}}, "103"},
        {"not the instance's owner", false, nullptr, 0, nullptr, 1, {228, {"nobody"}}, "228", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(logFile());
        forget();
        if (c.answeredBy != nullptr) answer(c.answeredBy, c.answer);
        tvxMigrationCommandExecutor = c.executor != nullptr ? c.executor : saved_;
        owner(c.notOwner ? "nobody" : "");
        TvxMigrationRecord record(hosttest::kAlias);
        ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
        FrameElement element(&record, FrameElement::YES);
        TvxError error;
        error.setTvxError(103, 0x1B000001, 99);  // replaced by the command's
        std::string text = "unset";
        EXPECT_EQ(c.start ? element.startInstance(&text, &error) : element.stopInstance(&text, &error),
                  c.result);
        EXPECT_EQ(failureOf(error), c.failure) << describe(error);
        const std::string command = c.start ? "START" : "STOP FORCE";
        // rfind() from position 0 matches at the beginning or not at all. Text after message 928
        // is left open.
        EXPECT_EQ(text.rfind(outcome(command, c.code), 0), 0u) << text;
        EXPECT_EQ(logged(), Lines{text});
        // The || binds tighter than the ?:, so either condition gives the empty list. The replaced
        // executors start no program, and a wrong owner is refused with 228 before any runs.
        EXPECT_EQ(runs(), c.executor != nullptr || c.notOwner ? Lines{} : stopped);
    }
    // The last case left "nobody" as the owner, which would get the commands below refused.
    owner("");

    // Without a text the command runs and nothing is logged; without an
    // error object nothing runs.
    tvxMigrationCommandExecutor = saved_;
    fs::remove(logFile());
    forget();
    TvxMigrationRecord record(hosttest::kAlias);
    FrameElement element(&record, FrameElement::YES);
    TvxError error;
    EXPECT_EQ(element.stopInstance(nullptr, &error), 0u);
    EXPECT_EQ(runs(), stopped);
    forget();
    std::string text = "unset";
    // Unlike runCommand(), these two answer a missing error object with 1.
    EXPECT_EQ(element.stopInstance(&text, nullptr), 1u);
    EXPECT_EQ(element.startInstance(&text, nullptr), 1u);
    EXPECT_EQ(text, "unset");
    EXPECT_EQ(runs(), Lines{});
    // Covers the stop without a text as well, since the log was removed before this record was
    // made.
    EXPECT_EQ(logged(), Lines{});
}

}  // namespace
}  // namespace migtest
