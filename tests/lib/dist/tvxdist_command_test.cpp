// The distributed command with the test worker as the partition program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dist_test_util.h"
#include "tvxdist.h"

using disttest::entry;
using disttest::insert;

namespace {

// The members depend on their order: instance sets the environment before anything of the library
// is used, and error exists before args, whose constructor reports into it.
class CommandTest : public ::testing::Test {
protected:
    CommandTest() : args(error) { log = instance.path("log"); }

    // A list that logs to the test's log; extra parameters follow.
    void logged(bool argv = false) {
        // The order matters to some tests, since the last string parameter decides how partitions
        // are started. The node name "-n" is what gives the worker its partition number, with
        // which it begins each log line.
        ASSERT_EQ(0u, args.addParameter("-log", log, error));
        if (argv) {
            ASSERT_EQ(0u, args.addParameter("-argv", error));
        }
        ASSERT_EQ(0u, args.addNodeParameter("-n", error));
    }
    // The log's lines of one partition without their number.
    std::vector<std::string> lines(int partition) const {
        std::vector<std::string> out;
        std::istringstream in(disttest::readFile(log));
        // The blank belongs to the prefix, so partition 1 does not pick up lines of a partition
        // 10.
        const std::string prefix = std::to_string(partition) + " ";
        for (std::string l; std::getline(in, l);)
            if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l.substr(prefix.size()));
        return out;
    }
    // Keeps the partition numbers and the order in the file. The worker only appends, so this
    // order shows which partition began or ended first.
    std::vector<std::string> allLines() const {
        std::vector<std::string> out;
        std::istringstream in(disttest::readFile(log));
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // What the worker logged of its command line, by element.
    std::map<std::string, std::string> logOf(int partition) const {
        std::map<std::string, std::string> seen;
        for (const std::string& l : lines(partition)) {
            // An argument line is split at its second blank and others at the first: "arg 4 /x"
            // gives the key "arg 4", "node 1" the key "node". A line without a blank, such as
            // "begin", becomes a key with an empty value.
            const size_t blank = l.find(' ', l.compare(0, 4, "arg ") == 0 ? 4 : 0);
            if (blank == std::string::npos)
                seen[l] = "";
            else
                seen[l.substr(0, blank)] = l.substr(blank + 1);
        }
        return seen;
    }
    // The common start of the work file names: partition, process id and thread id. It matches
    // only when execute runs on the thread that calls this function.
    std::string base(int partition = 0) const {
        return instance.tmp() + "/" + std::to_string(partition) + "." + std::to_string(::getpid()) + "." +
               std::to_string(::syscall(SYS_gettid));
    }

    disttest::Instance instance;
    TvxError error;
    TvxArguments args;
    std::string log;
};

TEST_F(CommandTest, OnePartitionRunsTheProgramDirectly) {
    logged(true);
    TvxDistributedCommand command("dist_worker", args, error);
    ASSERT_EQ(0u, command.execute(error));
    EXPECT_EQ(TVX_ERROR_NONE, error.status());
    const auto seen = logOf(0);
    // With one partition the worker is started by its full path and without xdq_all, which is why
    // XDQNODE is absent and logged as "-". The error file carries the partition number again after
    // the common name, here ".0.0.err".
    const std::map<std::string, std::string> expected{
        {"arg 0", TVX_DIST_WORKER},
        {"arg 1", "-n"},
        {"arg 2", "0"},
        {"arg 3", "-p"},
        {"arg 4", base() + ".par"},
        {"arg 5", "-e"},
        {"arg 6", base() + ".0.0.err"},
        {"begin", ""},
        {"end", ""},
        {"modes", "600 600"},
        {"node", "-"},
        {"stdout", "null"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(value, seen.count(key) ? seen.at(key) : "<none>") << key;
    EXPECT_EQ(0u, seen.count("arg 7"));
    TvxError* result = nullptr;
    EXPECT_EQ(0u, command.getReturnCode(0, result));
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(TVX_ERROR_NONE, result->status());
    // The work files are gone while the command object still exists, and its results can be read
    // without them.
    EXPECT_EQ(std::vector<std::string>{}, instance.tmpFiles());
    struct stat st;
    ASSERT_EQ(0, ::lstat(instance.tmp().c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 07777);
}

TEST_F(CommandTest, PartitionsRunThroughXdqAllInParallel) {
    instance.nodes("0 localhost 0\n1 localhost 1\n");
    logged(true);
    const std::string fifo = instance.path("meet");
    // Opening a FIFO blocks until the other end is opened too. Started one after the other,
    // partition 0 would wait alone until its alarm after 20 seconds and report error 103, and
    // execute would no longer return 0.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    args.addParameter("-meet", fifo, error);
    TvxDistributedCommand command("dist_worker", args, error);
    ASSERT_EQ(0u, command.execute(error));
    for (int n : {0, 1}) {
        SCOPED_TRACE(n);
        const auto seen = logOf(n);
        EXPECT_EQ("dist_worker", seen.at("arg 0"));
        EXPECT_EQ(std::to_string(n), seen.at("arg 2"));
        // Both partitions read the same parameter file, named after partition 0, but each writes
        // an error file of its own: partition 1 gets the common name followed by ".1.1.err".
        EXPECT_EQ(base() + ".par", seen.at("arg 4"));
        EXPECT_EQ(base() + "." + std::to_string(n) + "." + std::to_string(n) + ".err", seen.at("arg 6"));
        EXPECT_EQ(std::to_string(n), seen.at("node"));  // set by xdq_all
        EXPECT_EQ("null", seen.at("stdout"));
        TvxError* result = nullptr;
        EXPECT_EQ(0u, command.getReturnCode(n, result));
        ASSERT_NE(nullptr, result);
        EXPECT_EQ(TVX_ERROR_NONE, result->status());
    }
    EXPECT_EQ(std::vector<std::string>{}, instance.tmpFiles());
}

TEST_F(CommandTest, OutcomeIsWhatTheErrorFileSays) {
    struct Case {
        const char* what;
        const char* parameter;
        uint32_t value;  // for -exit and -raw
        const char* result;
        uint32_t execute;
        uint32_t code;
        int32_t kind;
        int32_t errorCode;
    };
    // The code per partition follows the kind of entry in the error file: 0 for none, 4 for a
    // warning or information, 1 for a TVX error and 3 for a system error. Execute returns 2 as
    // soon as that code is not 0. Exit status 7 changes nothing, because the file reports success.
    const Case cases[] = {
        {"success", nullptr, 0, nullptr, 0, 0, TVX_ERROR_NONE, 1},
        {"exit status ignored", "-exit", 7, nullptr, 0, 0, TVX_ERROR_NONE, 1},
        {"warning", nullptr, 0, "warning", 2, 4, TVX_ERROR_WARNING, 250},
        {"informational", nullptr, 0, "info", 2, 4, TVX_ERROR_INFORMATIONAL, 251},
        {"error", nullptr, 0, "error", 2, 1, TVX_ERROR_TVX, 227},
        {"a full file without terminators", "-raw", 5000, nullptr, 2, 1, TVX_ERROR_TVX, 105},
        {"an error form without its end", "-cut", 2, "error", 2, 1, TVX_ERROR_TVX, 105},
        {"an empty file", "-raw", 0, nullptr, 2, 3, TVX_ERROR_SYSTEM, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TvxError e;
        TvxArguments list(e);
        list.addNodeParameter("-n", e);
        if (c.parameter) list.addParameter(c.parameter, c.value, e);
        if (c.result) list.addParameter("-result", c.result, e);
        TvxDistributedCommand command("dist_worker", list, e);
        EXPECT_EQ(c.execute, command.execute(e));
        // The outcome of a program belongs to its partition's result. The caller's object stays
        // empty even where execute returns 2.
        EXPECT_EQ(TVX_ERROR_NONE, e.status());
        TvxError* result = nullptr;
        EXPECT_EQ(c.code, command.getReturnCode(0, result));
        ASSERT_NE(nullptr, result);
        EXPECT_EQ(c.kind, entry(*result).kind);
        // For a system error the number is kept in system.code, so the empty file is checked by
        // that and by its reason further down.
        if (c.kind != TVX_ERROR_SYSTEM) {
            EXPECT_EQ(c.errorCode, entry(*result).errorCode);
        }
        if (c.errorCode == 227) {
            EXPECT_EQ("partition 0", insert(*result, 0));
        }
        if (c.kind == TVX_ERROR_SYSTEM) {
            EXPECT_EQ(111u, entry(*result).system.code);
            EXPECT_EQ(6u, entry(*result).reason);
        }
        EXPECT_EQ(std::vector<std::string>{}, instance.tmpFiles());
    }
}

TEST_F(CommandTest, UnknownProgramLeavesThePresetError) {
    // The empty text leaves the single partition that is started directly; the other one makes two
    // that go through xdq_all. Both ways must end in the same error 249, with the whole command
    // text, argument included, as its insert.
    for (const char* nodes : {"", "0 localhost\n1 localhost\n"}) {
        SCOPED_TRACE(nodes);
        if (*nodes) instance.nodes(nodes);
        TvxError e;
        TvxArguments list(e);
        list.addNodeParameter("-n", e);
        TvxDistributedCommand command("no_such_tvx_program -x", list, e);
        EXPECT_EQ(2u, command.execute(e));
        for (int32_t n : TvxXDQNodesCfg::getAllNodesList()) {
            TvxError* result = nullptr;
            EXPECT_EQ(1u, command.getReturnCode(n, result));
            ASSERT_NE(nullptr, result);
            EXPECT_EQ(249, entry(*result).errorCode);
            EXPECT_EQ("no_such_tvx_program -x", insert(*result, 0));
        }
        EXPECT_EQ(std::vector<std::string>{}, instance.tmpFiles());
    }
}

TEST_F(CommandTest, CommandTooLongForTheErrorFile) {
    logged();
    // The command text is an insert of the error placed in the file before the start, so 5000
    // characters do not fit into its 4096 bytes. The partition gets error 105 as its result and
    // the program is not run.
    TvxDistributedCommand command("dist_worker " + std::string(5000, 'x'), args, error);
    EXPECT_EQ(2u, command.execute(error));
    TvxError* result = nullptr;
    EXPECT_EQ(1u, command.getReturnCode(0, result));
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(105, entry(*result).errorCode);
    EXPECT_EQ(3u, entry(*result).reason);
    EXPECT_EQ(0u, lines(0).size());  // never started
    EXPECT_EQ(std::vector<std::string>{}, instance.tmpFiles());
}

TEST_F(CommandTest, InTurnOrInParallelByTheLastStringParameter) {
    instance.nodes("0 localhost\n1 localhost\n2 localhost\n");
    // Any of these as the last string parameter makes the partitions run in turn: the value
    // "start" or "stop", or the name -fo. The order is that of the target list, 2, 0, 1, and not
    // ascending; each "end" must come before the next "begin".
    const std::pair<const char*, const char*> inTurn[] = {{"-mode", "start"}, {"-mode", "stop"}, {"-fo", ""}};
    for (const auto& [name, value] : inTurn) {
        SCOPED_TRACE(name + std::string("=") + value);
        ::unlink(log.c_str());
        TvxError e;
        TvxArguments list(e);
        list.addParameter("-log", log, e);
        list.addNodeParameter("-n", e);
        list.addParameter(name, value, e);
        TvxDistributedCommand command("dist_worker", list, TvxNodeList{2, 0, 1}, e);
        EXPECT_EQ(0u, command.execute(e));
        EXPECT_EQ((std::vector<std::string>{"2 begin", "2 end", "0 begin", "0 end", "1 begin", "1 end"}),
                  allLines());
    }
    // A longer word than "start": both partitions must be running at once to
    // meet at the FIFO.
    const std::string fifo = instance.path("meet");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    TvxArguments list(error);
    list.addNodeParameter("-n", error);
    list.addParameter("-meet", fifo, error);
    list.addParameter("-mode", "starter", error);
    // Partition 1 is first in the list, so in turn it would wait at the FIFO for a reader that has
    // not been started. "starter" must therefore be compared as a whole word and not by its
    // beginning.
    TvxDistributedCommand command("dist_worker", list, TvxNodeList{1, 0}, error);
    EXPECT_EQ(0u, command.execute(error));
}

TEST_F(CommandTest, TargetsTheListDoesNotKnowAndDuplicates) {
    logged();
    // Only partition 0 exists here: 5 is dropped without an error and the second 0 does not start
    // the program again.
    TvxDistributedCommand command("dist_worker", args, TvxNodeList{5, 0, 0}, error);
    EXPECT_EQ(0u, command.execute(error));
    EXPECT_EQ((std::vector<std::string>{"begin", "end"}), lines(0));
    // Starts as a valid pointer to show that a failed lookup sets it to null and does not just
    // leave it alone.
    TvxError* result = &error;
    EXPECT_EQ(1u, command.getReturnCode(5, result));
    EXPECT_EQ(nullptr, result);
    EXPECT_EQ(0u, command.getReturnCode(0, result));
    EXPECT_NE(nullptr, result);
    // The form without a partition number answers only for a command that ran with an empty target
    // list.
    EXPECT_EQ(1u, command.getReturnCode(result));
    EXPECT_EQ(nullptr, result);

    // With no known target left there is nothing to run, and execute itself fails with 1 and an
    // entry in the caller's object, unlike the 2 for a program that reports a problem.
    TvxDistributedCommand none("dist_worker", args, TvxNodeList{5, 6}, error);
    EXPECT_EQ(1u, none.execute(error));
    EXPECT_EQ(103, entry(error).errorCode);
    EXPECT_EQ(9u, entry(error).reason);
    EXPECT_EQ(0x1B000360u, entry(error).functionId);
    EXPECT_EQ(std::vector<std::string>{}, instance.tmpFiles());
}

TEST_F(CommandTest, SecondExecuteNeedsReset) {
    logged();
    TvxDistributedCommand command("dist_worker", args, error);
    ASSERT_EQ(0u, command.execute(error));
    EXPECT_EQ(1u, command.execute(error));
    EXPECT_EQ(103, entry(error).errorCode);
    EXPECT_EQ(1u, entry(error).reason);
    EXPECT_EQ(0x1B000360u, entry(error).functionId);
    error.reset();
    EXPECT_EQ(0u, command.reset(error));
    // Reset drops the results of the first run, so partition 0 is unknown until execute has run
    // again.
    TvxError* result = &error;
    EXPECT_EQ(1u, command.getReturnCode(0, result));
    EXPECT_EQ(nullptr, result);
    EXPECT_EQ(0u, command.execute(error));
    // Two runs with "begin" and "end" each; the refused call in between started nothing.
    EXPECT_EQ(4u, lines(0).size());
    EXPECT_EQ(std::vector<std::string>{}, instance.tmpFiles());
}

TEST_F(CommandTest, EmptyTargetListRunsTheOwnPartition) {
    instance.nodes("0 localhost\n1 localhost\n");
    logged(true);
    // An empty list is not the same as no list: it runs the program once, directly and for the own
    // partition, although two are configured. The result is then found without a number, and
    // asking for partition 0 fails.
    TvxDistributedCommand command("dist_worker", args, TvxNodeList{}, error);
    ASSERT_EQ(0u, command.execute(error));
    EXPECT_EQ(TVX_DIST_WORKER, logOf(0).at("arg 0"));  // no xdq_all
    EXPECT_EQ(0u, lines(1).size());
    TvxError* result = nullptr;
    EXPECT_EQ(0u, command.getReturnCode(result));
    EXPECT_NE(nullptr, result);
    EXPECT_EQ(1u, command.getReturnCode(0, result));
    EXPECT_EQ(nullptr, result);
}

TEST_F(CommandTest, WithoutAnArgumentListTheExitCodeCounts) {
    struct Case {
        const char* command;
        uint32_t execute;
        uint32_t code;
        int32_t errorCode;
    };
    // Without an argument list there is no error file, so the exit code becomes the partition's
    // code and the error entry stays empty even for 5. The worker turns its first argument into
    // that code: the quotes must have been removed, since a text beginning with a quote would give
    // 0.
    const Case cases[] = {
        {"dist_worker 0", 0, 0, 1},
        {"dist_worker \"5\" x", 2, 5, 1},
        {"no_such_tvx_program", 2, 1, 249},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        TvxError e;
        TvxDistributedCommand command(c.command, e);
        EXPECT_EQ(c.execute, command.execute(e));
        TvxError* result = nullptr;
        EXPECT_EQ(c.code, command.getReturnCode(0, result));
        ASSERT_NE(nullptr, result);
        EXPECT_EQ(c.errorCode, entry(*result).errorCode);
    }
    // No parameter or error file is needed for such a command, and the work folder is not even
    // created.
    EXPECT_FALSE(disttest::exists(instance.tmp()));
}

TEST_F(CommandTest, WorkFolderThatIsALinkIsRefused) {
    const std::string elsewhere = instance.path("elsewhere");
    ASSERT_EQ(0, ::mkdir(elsewhere.c_str(), 0700));
    ASSERT_EQ(0, ::symlink(elsewhere.c_str(), instance.tmp().c_str()));
    logged();
    TvxDistributedCommand command("dist_worker", args, error);
    // The refusal comes before any partition is started, hence 1 and not 2. The folder behind the
    // link must stay empty, which shows that no work file was written through it.
    EXPECT_EQ(1u, command.execute(error));
    EXPECT_EQ(112, entry(error).errorCode);
    EXPECT_EQ(instance.tmp(), insert(error, 0));
    EXPECT_EQ(0u, lines(0).size());
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

}  // namespace
