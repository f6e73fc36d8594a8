// tvxreg as an administrator runs it, against a kit root whose registry
// names the build as the installation: its standard output and exit code,
// the service it creates (found by the instance programs, started and
// stopped by the control program tvxprisc), and the deletion with the
// scheduler file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_trace.h"
#include "tests/services/service_kit.h"
#include "tvxdsvc.h"
#include "win/win_service.h"
#include "win/win_svcrecord.h"

extern char** environ;

namespace {

using servicekit::readFile;

struct Outcome {
    std::string output;
    int exitCode;
};

class RegistrationTool : public servicekit::KitServiceTest {
protected:
    static void SetUpTestSuite() { makeKit(); }
    void SetUp() override {
        KitServiceTest::SetUp();
        service_ = "XDQEXT - " + instance_ + "-0";
        registry_ = readFile(root_->file("registry"));
        ASSERT_NE(registry_.find(std::string("XDQ Path Name\tREG_SZ\t") + TVX_TEST_INSTALL),
                  std::string::npos);
    }
    void TearDown() override {
        std::ofstream(root_->file("registry"), std::ios::binary) << registry_;
        chmod(root_->file("services").c_str(), 0700);
        std::filesystem::remove_all(root_->file(instance_ + "-0"));
        KitServiceTest::TearDown();
    }

    // The host's own service of the partition 0, under whose name the
    // instance programs look for the partition's instance service: a host
    // instance directory with its instance.cfg.
    void hostServiceOfPartition() {
        const std::string folder = root_->file(instance_ + "-0");
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        std::ofstream(folder + "/instance.cfg") << "\n";
    }

    // Runs the program with the words after its name; its standard output
    // whole and its exit code.
    Outcome run(std::vector<std::string> words, const char* program = TVX_TVXREG) {
        words.insert(words.begin(), program);
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        const std::string out = root_->file("out.txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        Outcome outcome{"", -1};
        if (posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        outcome.output = readFile(out);
        return outcome;
    }
    static std::string usage(const std::string& program) {
        std::string text = readFile(TVX_TVXREG_USAGE);
        for (size_t at; (at = text.find("PROGRAM")) != std::string::npos;) text.replace(at, 7, program);
        return text;
    }
    static std::string framed(const std::string& messages) { return "\n" + messages + "\n\n"; }

    // tvxprisc with the function for the partition 0, as the partition
    // distribution starts it: its exit code. It prints nothing, and a run
    // that succeeds hands back an error file without an error.
    int control(const std::string& function) {
        const std::string parameters = root_->file("prisc.par");
        const std::string errors = root_->file("prisc.err");
        std::ofstream(parameters, std::ios::binary | std::ios::trunc)
            << "STRING\r\n-i " << instance_ << "\r\n-f " << function << "\r\nNODE\r\n-n\r\nEND\r\n";
        // The program writes into its error file, never creates it.
        std::ofstream(errors, std::ios::binary | std::ios::trunc);
        const Outcome o = run({"-n", "0", "-p", parameters, "-e", errors}, TVX_TVXPRISC);
        EXPECT_EQ(o.output, "") << function;
        controlErrors_ = readFile(errors);
        TvxError reported;
        EXPECT_EQ(TvxErrorImportBuffer(controlErrors_.data(), controlErrors_.size(), &reported.ivErrorInfo),
                  0u)
            << controlErrors_;
        if (o.exitCode == 0) {
            EXPECT_EQ(reported.status(), TVX_ERROR_NONE) << controlErrors_;
        }
        return o.exitCode;
    }

    void registerService() {
        ASSERT_EQ(run({"register", instance_, "-n", "0", "-q"}).exitCode, 0);
        ASSERT_TRUE(exists(service_));
    }

    std::string service_;
    std::string registry_;
    std::string controlErrors_;  // the error file of the last tvxprisc run
};

const std::string kSuccess = "TVX0001I The operation completed successfully.";

TEST_F(RegistrationTool, UsageAndCommandLineErrors) {
    Outcome o = run({});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.output, framed("TVX0150E The command is not complete or not valid.") + usage(TVX_TVXREG));
    for (const char* word : {"help", "HeLp", "?"}) {
        o = run({word});
        EXPECT_EQ(o.exitCode, 0) << word;
        EXPECT_EQ(o.output, framed(kSuccess) + usage(TVX_TVXREG)) << word;
    }
    o = run({"help", "-q"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.output, usage(TVX_TVXREG));
    o = run({"regster", "x"});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.output, framed("TVX0151E The word \"regster\" is not valid at this place in the command.") +
                            usage(TVX_TVXREG));
    // With -q a failed command line prints nothing, unless help is asked.
    o = run({"register", "inst-1", "-q"});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.output, "");
    o = run({"register", "inst-1", "-q", "-?"});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.output, usage(TVX_TVXREG));
}

// A name or partition text the instance service could never look up is
// refused before anything is created or deleted.
TEST_F(RegistrationTool, RefusesTargetsTheInstanceServiceNeverLooksUp) {
    const std::string file = instanceDir() + "/xdqext/tvxdem.dat";
    std::ofstream(file) << "kept\n";
    const struct {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{"register"}, "TVX0151E The word \" \" is not valid at this place in the command."},
        {{"register", instance_, "-n", "x"},
         "TVX0151E The word \"x\" is not valid at this place in the command."},
        {{"register", instance_, "-n", "03"},
         "TVX0151E The word \"03\" is not valid at this place in the command."},
        {{"unregister", "../x", "-f"},
         "TVX0151E The word \"../x\" is not valid at this place in the command."},
    };
    for (const auto& c : cases) {
        const Outcome o = run(c.words);
        EXPECT_EQ(o.exitCode, 1) << c.message;
        EXPECT_EQ(o.output, framed(c.message) + usage(TVX_TVXREG));
    }
    std::unique_ptr<tvxwin::svc::Database> db;
    if (tvxwin::svc::Database::open(false, &db) == 0) {
        EXPECT_TRUE(db->readAll().empty());
    }
    EXPECT_EQ(readFile(file), "kept\n");
    std::remove(file.c_str());
}

TEST_F(RegistrationTool, RegistersAServiceTheInstanceProgramsFindAndStart) {
    ASSERT_EQ(hostTraceSetMask(0x20000), 0);
    Outcome o = run({"register", instance_, "-n", "0", "-d", "x", "-u", "bob,secret"});
    hostTraceSetMask(0);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.output, framed(kSuccess));

    SC_HANDLE s = open(service_);
    ASSERT_NE(s, nullptr);
    std::vector<uint64_t> buffer(1024);
    uint32_t needed = 0;
    ASSERT_TRUE(
        QueryServiceConfigA(s, reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data()), 8192, &needed));
    const auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    EXPECT_EQ(std::string(config->lpDisplayName), "XDQEXT - XDQCOPY1 - " + instance_ + "-0");
    EXPECT_EQ(config->dwStartType, SERVICE_DEMAND_START);
    EXPECT_EQ(config->dwServiceType, SERVICE_WIN32_OWN_PROCESS);
    EXPECT_EQ(std::string(config->lpBinaryPathName), std::string("\"") + TVX_TEST_INSTALL + "/bin/tvxlock\"");
    EXPECT_EQ(std::string(config->lpServiceStartName), ".\\bob");
    ASSERT_TRUE(QueryServiceConfig2A(s, SERVICE_CONFIG_DESCRIPTION, buffer.data(), 8192, &needed));
    EXPECT_EQ(std::string(reinterpret_cast<SERVICE_DESCRIPTIONA*>(buffer.data())->lpDescription), "x");
    CloseServiceHandle(s);
    // The password reached no file (the trace and the service database
    // among them).
    bool traced = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             root_->path(), std::filesystem::directory_options::skip_permission_denied)) {
        if (!entry.is_regular_file()) continue;
        const std::string text = readFile(entry.path());
        EXPECT_EQ(text.find("secret"), std::string::npos) << entry.path();
        traced = traced || (entry.path().filename().string().rfind("xdqtrace.", 0) == 0 &&
                            text.find("bob,") != std::string::npos);
    }
    EXPECT_TRUE(traced);

    // The instance programs look the service up under the host's service
    // of the partition, and tvxprisc starts it.
    hostServiceOfPartition();
    TvxError error;
    std::string name;
    ASSERT_EQ(getInstanceServiceName("XDQCOPY1", instance_, 0, name, error), 0u);
    EXPECT_EQ(name, service_);
    ASSERT_EQ(control("start"), 0) << controlErrors_;
    EXPECT_EQ(status(service_).dwCurrentState, SERVICE_RUNNING);

    // A second registration leaves the service as it is.
    o = run({"register", instance_, "-n", "0", "-d", "y", "-u", "carl"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.output, framed(kSuccess));
    s = open(service_);
    ASSERT_TRUE(
        QueryServiceConfigA(s, reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data()), 8192, &needed));
    EXPECT_EQ(std::string(config->lpServiceStartName), ".\\bob");
    ASSERT_TRUE(QueryServiceConfig2A(s, SERVICE_CONFIG_DESCRIPTION, buffer.data(), 8192, &needed));
    EXPECT_EQ(std::string(reinterpret_cast<SERVICE_DESCRIPTIONA*>(buffer.data())->lpDescription), "x");
    CloseServiceHandle(s);
    EXPECT_EQ(status(service_).dwCurrentState, SERVICE_RUNNING);

    ASSERT_EQ(control("stop"), 0) << controlErrors_;
    EXPECT_NE(status(service_).dwCurrentState, SERVICE_RUNNING);
}

TEST_F(RegistrationTool, DeletesARunningServiceWithItsFile) {
    registerService();
    hostServiceOfPartition();
    ASSERT_EQ(control("start"), 0) << controlErrors_;
    ASSERT_EQ(status(service_).dwCurrentState, SERVICE_RUNNING);

    // The running service is sent the stop and deleted, its scheduler file
    // removed.
    const std::string file = instanceDir() + "/xdqext/tvxdem.dat";
    std::ofstream(file) << "\n";
    Outcome o = run({"unregister", instance_, "-n", "0", "-f"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.output, framed(kSuccess));
    EXPECT_FALSE(exists(service_));
    struct stat st;
    EXPECT_NE(stat(file.c_str(), &st), 0);
    // Nothing left to delete: no error.
    o = run({"unregister", instance_, "-n", "0", "-f", "-q"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.output, "");
}

TEST_F(RegistrationTool, DeletionReportsWhatFailed) {
    // Without the registry the service still goes; the file's directory is
    // not found.
    registerService();
    std::remove(root_->file("registry").c_str());
    Outcome o = run({"unregister", instance_, "-n", "0", "-f"});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.output, framed("TVX0220E The directory of the host instance cannot be found.\n"
                               "TVX0218E The operating-system call \"RegOpenKeyEx()\" failed with error 2."));
    EXPECT_FALSE(exists(service_));
    // A registration without the registry creates nothing.
    o = run({"register", instance_, "-n", "0"});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_FALSE(exists(service_));

    // A service that cannot be opened is no service that is absent.
    std::ofstream(root_->file("registry"), std::ios::binary) << registry_;
    registerService();
    ASSERT_EQ(chmod(root_->file("services").c_str(), 0770), 0);
    o = run({"unregister", instance_, "-n", "0"});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.output, framed("TVX0218E The operating-system call \"OpenService()\" failed with error 5."));
    ASSERT_EQ(chmod(root_->file("services").c_str(), 0700), 0);
    EXPECT_TRUE(exists(service_));
}

// On a partitioned instance every partition has a service of its own: a
// registration that names none is refused before anything is made, one
// with -n makes the service the instance programs look up for it.
TEST_F(RegistrationTool, APartitionedInstanceIsRegisteredPartitionByPartition) {
    const std::string nodes = instanceDir() + "/xdqnodes.cfg";
    std::ofstream(nodes) << "0 localhost 0\n1 localhost 1\n";
    Outcome o = run({"register", instance_});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.output, framed("TVX0841E The switch \"-n\" is required.") + usage(TVX_TVXREG));
    EXPECT_FALSE(exists("XDQEXT - " + instance_));
    EXPECT_EQ(run({"register", instance_, "-q"}).output, "");

    o = run({"register", instance_, "-n", "1"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.output, framed(kSuccess));
    TvxError error;
    std::string name;
    ASSERT_EQ(getInstanceServiceName("", instance_, 1, name, error), 0u);
    EXPECT_EQ(name, "XDQEXT - " + instance_ + "-1");
    EXPECT_TRUE(exists(name));
    EXPECT_EQ(run({"unregister", instance_, "-n", "1", "-q"}).exitCode, 0);
    EXPECT_FALSE(exists(name));
    std::remove(nodes.c_str());
}

}  // namespace
