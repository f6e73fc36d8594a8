// START and STOP through the administration entry point in the test
// process, on an instance and installation of the test's own: bin/ holds
// xdq_all and the recording stand-in as tvxprisc and tvxcsdem, whose record
// shows which program ran on which partition with which parameters, in
// order, and whose answers the test scripts per program and partition.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tvxadmin.h"
#include "tvxcmdin.h"
#include "tvxdist.h"
#include "tvxerror.h"
#include "tvxstart.h"
#include "tvxstop.h"

namespace {

using Lines = std::vector<std::string>;
// Answers: "<program>.<partition>" to a product error code.
using Answers = std::map<std::string, int>;

const std::string kInstance = "STI";

class InstanceCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.made());
        install_ = scratch_.file("install");
        ASSERT_EQ(::mkdir(install_.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((install_ + "/bin").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(scratch_.file(kInstance).c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(scratch_.file("work").c_str(), 0700), 0);
        for (const auto& [name, target] : {std::pair<std::string, std::string>{"xdq_all", TVX_TEST_XDQALL},
                                           {"tvxprisc", TVX_TEST_STANDIN},
                                           {"tvxcsdem", TVX_TEST_STANDIN}})
            ASSERT_EQ(::symlink(target.c_str(), (install_ + "/bin/" + name).c_str()), 0) << name;
        owner("");
        ::setenv("XDQ_ROOT", scratch_.path().c_str(), 1);
        ::setenv("XDQINSTANCE", kInstance.c_str(), 1);
        ::setenv("XDQ_INSTALL", install_.c_str(), 1);
        ::setenv("TVX_DBCMD_TEST_DIR", scratch_.file("work").c_str(), 1);
        ::unsetenv("XDQNODE");
        TvxXDQNodesCfg::testForget();
    }
    void TearDown() override { TvxXDQNodesCfg::testForget(); }

    // No record, no answers, no partition list.
    void reset() {
        std::filesystem::remove_all(scratch_.file("work"));
        ASSERT_EQ(::mkdir(scratch_.file("work").c_str(), 0700), 0);
        std::filesystem::remove(scratch_.file(kInstance + "/xdqnodes.cfg"));
        TvxXDQNodesCfg::testForget();
    }

    // The instance's owner: the test's own account when empty.
    void owner(const std::string& account) {
        const passwd* own = ::getpwuid(::geteuid());
        const std::string name = account.empty() && own != nullptr ? own->pw_name : account;
        std::ofstream(scratch_.file(kInstance + "/instance.cfg"))
            << "# test instance\nOWNER = " << name << "\nINSTALLPATH = " << install_ << "\n";
    }

    void partitions(int count) {
        std::ostringstream list;
        for (int p = 0; p < count; ++p) list << p << " localhost " << p << "\n";
        std::ofstream(scratch_.file(kInstance + "/xdqnodes.cfg")) << list.str();
        TvxXDQNodesCfg::testForget();
    }
    void answer(const Answers& answers) {
        for (const auto& [who, code] : answers) std::ofstream(scratch_.file("work/" + who + ".do")) << code;
    }
    Lines record() {
        std::ifstream in(scratch_.file("work/record"));
        Lines lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Runs the command text; its result, and error the error object.
    uint32_t command(const std::string& text, TvxError& error) {
        TvxAdministration administration(0, text);
        const uint32_t result = administration.executeCommand();
        administration.getError(error);
        return result;
    }

    tvxtest::ScratchDir scratch_{"tvxdbcmd"};
    std::string install_;
};

// The record lines of the runs.
std::string service(int partition, const std::string& function, bool force = false) {
    return "tvxprisc " + std::to_string(partition) + " -i " + kInstance + " -f " + function +
           (force ? " -fo " : "") + " NODE -n";
}
std::string scheduler(const std::string& function, bool force = false) {
    return "tvxcsdem 0 -i " + kInstance + " -f " + function + (force ? " -fo " : "");
}
Lines services(int count, const std::string& function, bool force = false) {
    Lines lines;
    for (int p = 0; p < count; ++p) lines.push_back(service(p, function, force));
    return lines;
}
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The forced STOP that undoes a failed START on that many partitions.
Lines undone(int count) { return services(count, "stop", true) + Lines{scheduler("stop", true)}; }

int32_t codeOf(const TvxError& error) { return error.currentEntry().errorCode; }

// The outcomes of START; an instance without a partition list runs both
// programs on partition 0 once.
TEST_F(InstanceCommands, StartResults) {
    struct Case {
        const char* name;
        int partitions;  // 0: no partition list
        Answers answers;
        bool succeeds;
        int32_t code;  // of the error object; 1 when clean
        std::string insert;
        Lines runs;
    };
    const Case cases[] = {
        {"one partition", 0, {}, true, 1, "", {service(0, "start"), scheduler("start")}},
        {"three partitions in order", 3, {}, true, 1, "", services(3, "start") + Lines{scheduler("start")}},
        {"running everywhere: scheduler still tried, nothing stopped",
         3,
         {{"tvxprisc.0", 185}, {"tvxprisc.1", 185}, {"tvxprisc.2", 185}, {"tvxcsdem.0", 185}},
         false,
         185,
         "partition 0",
         services(3, "start") + Lines{scheduler("start")}},
        {"a later partition fails: the rest started, no scheduler, all stopped",
         4,
         {{"tvxprisc.2", 219}},
         false,
         219,
         "partition 2",
         services(4, "start") + undone(4)},
        {"one running, a later one failing: the failure counts",
         3,
         {{"tvxprisc.0", 185}, {"tvxprisc.1", 219}},
         false,
         219,
         "partition 1",
         services(3, "start") + undone(3)},
        {"the scheduler fails after a good start",
         2,
         {{"tvxcsdem.0", 183}},
         false,
         183,
         "partition 0",
         services(2, "start") + Lines{scheduler("start")} + undone(2)},
        {"the scheduler runs already",
         2,
         {{"tvxcsdem.0", 185}},
         true,
         1,
         "",
         services(2, "start") + Lines{scheduler("start")}},
    };
    for (const Case& c : cases) {
        reset();
        if (c.partitions > 0) partitions(c.partitions);
        answer(c.answers);
        TvxError error;
        const uint32_t result = command("START", error);
        EXPECT_EQ(result == 0, c.succeeds) << c.name << ": " << result;
        EXPECT_EQ(codeOf(error), c.code) << c.name;
        if (!c.insert.empty()) {
            const TvxErrorEntry& e = error.currentEntry();
            ASSERT_GT(e.insertCount, 0) << c.name;
            EXPECT_EQ(std::string(e.insertTexts[0], e.insertLengths[0]), c.insert) << c.name;
        }
        EXPECT_EQ(record(), c.runs) << c.name;
    }
}

// The outcomes of STOP on two partitions.
TEST_F(InstanceCommands, StopResults) {
    struct Case {
        const char* name;
        const char* text;
        Answers answers;
        bool succeeds;
        int32_t code;
        Lines runs;
    };
    const Lines both = services(2, "stop") + Lines{scheduler("stop")};
    const Case cases[] = {
        {"stopped", "STOP", {}, true, 1, both},
        {"FORCE reaches both programs after -f",
         "STOP FORCE",
         {},
         true,
         1,
         services(2, "stop", true) + Lines{scheduler("stop", true)}},
        {"locks held: no scheduler", "STOP", {{"tvxprisc.1", 187}}, false, 187, services(2, "stop")},
        {"caches active: no scheduler", "STOP", {{"tvxprisc.0", 261}}, false, 261, services(2, "stop")},
        {"not running", "STOP", {{"tvxprisc.0", 184}, {"tvxprisc.1", 184}}, false, 184, both},
        {"not running, scheduler neither",
         "STOP",
         {{"tvxprisc.0", 184}, {"tvxprisc.1", 184}, {"tvxcsdem.0", 184}},
         false,
         184,
         both},
        {"not running, the scheduler's failure takes over",
         "STOP",
         {{"tvxprisc.0", 184}, {"tvxprisc.1", 184}, {"tvxcsdem.0", 183}},
         false,
         183,
         both},
        {"the scheduler fails after a good stop", "STOP", {{"tvxcsdem.0", 183}}, false, 183, both},
        {"another service failure stays",
         "STOP",
         {{"tvxprisc.1", 219}, {"tvxcsdem.0", 183}},
         false,
         219,
         both},
        {"one not running, a later one failing: the failure counts",
         "STOP",
         {{"tvxprisc.0", 184}, {"tvxprisc.1", 219}},
         false,
         219,
         both},
    };
    for (const Case& c : cases) {
        reset();
        partitions(2);
        answer(c.answers);
        TvxError error;
        const uint32_t result = command(c.text, error);
        EXPECT_EQ(result == 0, c.succeeds) << c.name << ": " << result;
        EXPECT_EQ(codeOf(error), c.code) << c.name;
        EXPECT_EQ(record(), c.runs) << c.name;
    }
}

// The parsed command of START or STOP.
TvxCommandInput parsed(int32_t identifier, int32_t force = 0) {
    TvxCommandInput input(0, identifier == TVX_CMD_START ? "START" : "STOP");
    input.ivCommandIdentifier = identifier;
    input.ivForce = force;
    return input;
}

// Runs the command object itself: a copy of an error object keeps no
// reason, so the reasons are read here.
template <class Command>
uint32_t direct(const TvxCommandInput& input, TvxError& error) {
    Command command(input);
    return command.executeCommand(error);
}

// Only the instance's owner starts or stops it; nothing runs otherwise.
TEST_F(InstanceCommands, AnotherUserThanTheOwnerIsRefused) {
    owner("someoneelse");
    for (const int32_t force : {0, 1}) {
        TvxError error;
        EXPECT_NE(direct<TvxStopCommand>(parsed(TVX_CMD_STOP, force), error), 0u) << force;
        EXPECT_EQ(codeOf(error), 228) << force;
        EXPECT_EQ(error.currentEntry().reason, 33u) << force;
    }
    for (const char* text : {"START", "STOP"}) {
        TvxError error;
        EXPECT_NE(command(text, error), 0u) << text;
        EXPECT_EQ(codeOf(error), 228) << text;
        const TvxErrorEntry& e = error.currentEntry();
        ASSERT_GT(e.insertCount, 0) << text;
        EXPECT_EQ(std::string(e.insertTexts[0], e.insertLengths[0]), "someoneelse") << text;
    }
    EXPECT_EQ(record(), Lines{});
}

// The STOP that undoes a START is forced and one level up: it skips the
// owner's check that a STOP of its own makes.
TEST_F(InstanceCommands, AStopBuiltByStartIsForcedAndSkipsTheOwnersCheck) {
    owner("someoneelse");
    const TvxStartCommand start(parsed(TVX_CMD_START));
    TvxStopCommand stop(start);
    TvxError error;
    EXPECT_EQ(stop.executeCommand(error), 0u) << codeOf(error);
    EXPECT_EQ(record(), services(1, "stop", true) + Lines{scheduler("stop", true)});
}

// A user who cannot reach the instance's directory is told which directory
// on the way is closed to it (112), not that the instance's service cannot
// be opened; nothing runs.
TEST_F(InstanceCommands, AnInstanceOutOfReachNamesTheClosedDirectory) {
    const bool root = geteuid() == 0;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As root, the child gives up its rights; otherwise the scratch
        // folder is closed to its owner.
        if (root ? setuid(65534) != 0 : ::chmod(scratch_.path().c_str(), 0) != 0) _exit(3);
        for (const char* text : {"START", "STOP"}) {
            TvxError error;
            const bool refused = command(text, error) != 0;
            const TvxErrorEntry& e = error.currentEntry();
            const std::string insert =
                e.insertCount > 0 ? std::string(e.insertTexts[0], e.insertLengths[0]) : "";
            if (refused && codeOf(error) == 112 && insert == scratch_.path()) continue;
            std::fprintf(stderr, "%s: %d \"%s\"\n", text, codeOf(error), insert.c_str());
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ::chmod(scratch_.path().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(record(), Lines{});
}

TEST_F(InstanceCommands, WithoutXdqinstanceNothingRuns) {
    ::unsetenv("XDQINSTANCE");
    TvxError start, stop;
    EXPECT_EQ(direct<TvxStartCommand>(parsed(TVX_CMD_START), start), 1u);
    EXPECT_EQ(direct<TvxStopCommand>(parsed(TVX_CMD_STOP), stop), 1u);
    for (const TvxError* error : {&start, &stop}) {
        EXPECT_EQ(codeOf(*error), 139);
        EXPECT_EQ(error->currentEntry().reason, 1u);
    }
    EXPECT_EQ(record(), Lines{});
}

}  // namespace
