// The password of a connection clause: hidden in the argument vector before
// anything else runs, read from standard input when the text leaves it out,
// whether that is a pipe or a file, and written to no trace, diagnostic log,
// work file or message.
//
// The front end runs as a child process against an instance of its own
// whose database is a Unix socket the test serves with the server's first
// steps: it takes the startup packet, asks for the password in clear, reads
// it and closes. So the test knows when the child connects (its argument
// vector is then read from /proc) and which password reached the server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_trace.h"
#include "tests/support/child_process.h"
#include "tests/support/hex_text.h"
#include "tests/support/scratch_dir.h"
#include "xdqtext_args.h"

namespace {

const std::string kSecret = "s3cr3t-Pw";

std::vector<char*> argvOf(std::vector<std::string>& words) {
    std::vector<char*> argv{const_cast<char*>("xdqtext")};
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

// ------------------------------------------------------------ the arguments

TEST(XdqtextPassword, ThePasswordOfTheClauseIsOverwrittenInPlace) {
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> after;
    } cases[] = {
        {{"CONNECT", "TO", "DB", "USER", "U", "USING", "secret"},
         {"CONNECT", "TO", "DB", "USER", "U", "USING", "******"}},
        {{"update index x connect to db user u using secret"},
         {"update index x connect to db user u using ******"}},
        {{"USER", "U", "USING", "\"se cret\""}, {"USER", "U", "USING", "\"*******\""}},
        {{"USER", "U", "USING", "\"se", "cret\""}, {"USER", "U", "USING", "\"**", "****\""}},
        {{"USER U USING\"secret\""}, {"USER U USING\"******\""}},
        {{"USER", "U", "Using", "secret", " "}, {"USER", "U", "Using", "******", " "}},
        {{"CONNECT", "TO", "DB", "USER", "U", "USING"}, {"CONNECT", "TO", "DB", "USER", "U", "USING"}},
        {{"MODEL", "USING", "CCSID", "1208"}, {"MODEL", "USING", "CCSID", "1208"}},
        {{"NOTUSING", "secret"}, {"NOTUSING", "secret"}},
        {{"help"}, {"help"}},
        {{}, {}},
    };
    for (auto c : cases) {
        std::vector<std::string> words = c.words;
        std::vector<char*> argv = argvOf(words);
        const std::string text = xdqtextCommandText(static_cast<int>(argv.size() - 1), argv.data());
        xdqtextHidePassword(static_cast<int>(argv.size() - 1), argv.data());
        std::vector<std::string> after;
        for (size_t i = 1; i + 1 < argv.size(); ++i) after.emplace_back(argv[i]);
        EXPECT_EQ(after, c.after) << text;
        // the text taken first keeps the password
        std::string joined;
        for (size_t i = 0; i < c.words.size(); ++i) joined += (i ? " " : "") + c.words[i];
        EXPECT_EQ(text, joined);
    }
}

TEST(XdqtextPassword, APipeReadsAsAnUnreadFile) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "pw\n", 3), 3);
    ::close(fds[1]);
    std::unique_ptr<std::streambuf> pipe = xdqtextPipeInput(fds[0]);
    ASSERT_NE(pipe, nullptr);
    std::istream in(pipe.get());
    EXPECT_EQ(static_cast<long long>(in.tellg()), 0);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "pw\n");
    in.clear();
    EXPECT_EQ(static_cast<long long>(in.tellg()), 3);
    ::close(fds[0]);

    tvxtest::ScratchDir dir("xdqtext-pw");
    const std::string file = dir.file("f");
    std::ofstream(file) << "x";
    const int fd = ::open(file.c_str(), O_RDONLY);
    EXPECT_EQ(xdqtextPipeInput(fd), nullptr);  // a file reads as it is
    ::close(fd);
}

// ------------------------------------------------------------ the program

// An instance whose database HANG is the test's socket, and the server's
// first steps on it.
class FakeServer {
public:
    FakeServer() {
        inst_ = root_.file("PWINST");
        std::filesystem::create_directories(inst_ + "/db/HANG");
        std::filesystem::create_directories(inst_ + "/tmp");
        write(inst_ + "/instance.cfg", "OWNER = NOBODY\nNODETYPE = 1\nDIAGLEVEL = 4\nCODEPAGE = 1208\n");
        write(inst_ + "/dbdir", "HANG HANG HANG L " + inst_ + "/db/HANG\n");
        write(inst_ + "/db/HANG/db.cfg", "CODEPAGE = 1208\n");
        std::string driver;
        for (const char* d :
             {"/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so", "/usr/lib/aarch64-linux-gnu/odbc/psqlodbcw.so",
              "/usr/lib/odbc/psqlodbcw.so", "/usr/lib64/psqlodbcw.so"})
            if (std::filesystem::exists(d)) driver = d;
        write(inst_ + "/odbc.ini", "[HANG]\nDriver = " + driver + "\nServername = " + root_.path() +
                                       "\nPort = 5432\nDatabase = hang\nProtocol = 7.4-2\n");
        write(inst_ + "/odbcinst.ini", "[ODBC]\nTrace = No\n");
        listening_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const std::string path = root_.path() + "/.s.PGSQL.5432";
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        ok_ = !driver.empty() && listening_ >= 0 &&
              ::bind(listening_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
              ::listen(listening_, 4) == 0;
    }
    ~FakeServer() {
        if (listening_ >= 0) ::close(listening_);
    }

    bool ok() const { return ok_; }
    std::vector<std::string> environment() const {
        return {"XDQ_ROOT=" + root_.path(), "XDQINSTANCE=PWINST", "ODBCINI=" + inst_ + "/odbc.ini",
                "ODBCSYSINI=" + inst_};
    }
    const std::string& instance() const { return inst_; }

    // Waits for the client (up to 30 s); false when none came. Then
    // `connected` runs, and the password the client sends is taken.
    template <class Fn>
    bool serve(Fn connected, std::string* password) {
        pollfd p{listening_, POLLIN, 0};
        if (::poll(&p, 1, 30000) != 1) return false;
        const int c = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return false;
        connected();
        std::string startup;
        bool done = readMessage(c, false, &startup);
        static const unsigned char kAskClearText[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};
        done = done && ::write(c, kAskClearText, sizeof kAskClearText) == sizeof kAskClearText;
        std::string reply;
        done = done && readMessage(c, true, &reply) && !reply.empty() && reply[0] == 'p';
        if (done) *password = std::string(reply.c_str() + 5);
        ::close(c);
        return done;
    }

private:
    static void write(const std::string& path, const std::string& text) {
        std::ofstream(path) << text;
        ::chmod(path.c_str(), 0600);
    }
    static bool readAll(int fd, char* to, size_t n) {
        while (n > 0) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 30000) != 1) return false;
            const ssize_t got = ::read(fd, to, n);
            if (got <= 0) return false;
            to += got;
            n -= static_cast<size_t>(got);
        }
        return true;
    }
    // A message: with a type byte or (the startup packet) without.
    static bool readMessage(int fd, bool typed, std::string* out) {
        char head[5];
        const size_t headSize = typed ? 5 : 4;
        if (!readAll(fd, head, headSize)) return false;
        const unsigned char* l = reinterpret_cast<unsigned char*>(head + headSize - 4);
        const uint32_t length =
            (uint32_t{l[0]} << 24) | (uint32_t{l[1]} << 16) | (uint32_t{l[2]} << 8) | l[3];
        if (length < 4 || length > 65536) return false;
        std::string body(length - 4, '\0');
        if (!readAll(fd, body.data(), body.size())) return false;
        *out = std::string(head, headSize) + body;
        return true;
    }

    tvxtest::ScratchDir root_{"xdqtext-pw"};
    std::string inst_;
    int listening_ = -1;
    bool ok_ = false;
};

std::string cmdlineOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return s;
}

// Every file of the instance (traces, the diagnostic log, work files) and
// the output, for the password as text or as the trace's hex.
void expectNowhere(const std::string& folder, const std::string& output) {
    EXPECT_EQ(output.find(kSecret), std::string::npos) << output;
    bool traced = false;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        traced = traced || e.path().filename().string().rfind("xdqtrace.", 0) == 0;
        EXPECT_EQ(bytes.find(kSecret), std::string::npos) << e.path();
        EXPECT_EQ(bytes.find(tvxtest::hexText(kSecret)), std::string::npos) << e.path();
    }
    EXPECT_TRUE(traced) << "no trace was written";
}

std::string allOutput(tvxtest::ChildProcess& child) {
    std::string out;
    for (int i = 0; i < 50; ++i) {
        const std::string line = child.line();
        if (line.empty()) break;
        out += line + "\n";
    }
    return out;
}

class XdqtextProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        // the children's instance, and every trace class on for their trace files
        for (const std::string& e : server.environment()) {
            const size_t eq = e.find('=');
            ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        ASSERT_EQ(hostTraceSetMask(0xFFFFFFFF), 0);
    }
    void TearDown() override {
        hostTraceSetMask(0);
        for (const char* name : {"XDQ_ROOT", "XDQINSTANCE", "ODBCINI", "ODBCSYSINI"}) ::unsetenv(name);
    }
    FakeServer server;
};

// While the front end connects, its argument vector holds no password; the
// server receives it; nothing the run writes holds it.
TEST_F(XdqtextProgram, APasswordInTheArgumentsIsHiddenAndUsed) {
    tvxtest::ChildProcess child(
        TVX_XDQTEXT,
        {"ENABLE", "DATABASE", "FOR", "TEXT", "CONNECT", "TO", "HANG", "USER", "TVXU", "USING", kSecret},
        server.environment());
    std::string cmdline, password;
    ASSERT_TRUE(server.serve([&] { cmdline = cmdlineOf(child.pid()); }, &password));
    EXPECT_EQ(cmdline.find(kSecret), std::string::npos) << cmdline;
    EXPECT_NE(cmdline.find(std::string("USING\0*********", 15)), std::string::npos) << cmdline;
    EXPECT_EQ(password, kSecret);
    const std::string output = allOutput(child);
    EXPECT_EQ(child.wait(), 1);
    expectNowhere(server.instance(), output);
}

// "USING" at the end: the password from standard input, a pipe (the test's)
// or a file, with its blanks and quotes as the parse drops them.
TEST_F(XdqtextProgram, AMissingPasswordIsReadFromAPipeOrAFile) {
    const std::vector<std::string> words = {"ENABLE", "DATABASE", "FOR",  "TEXT", "CONNECT",
                                            "TO",     "HANG",     "USER", "TVXU", "USING"};
    {
        tvxtest::ChildProcess child(TVX_XDQTEXT, words, server.environment());
        child.send("  " + kSecret + " ");
        child.closeInput();
        std::string password;
        ASSERT_TRUE(server.serve([] {}, &password));
        EXPECT_EQ(password, kSecret);
        const std::string output = allOutput(child);
        EXPECT_EQ(child.wait(), 1);
        expectNowhere(server.instance(), output);
    }
    const std::string file = server.instance() + "/../password";
    std::ofstream(file) << "\"" << kSecret << "\"\n";
    const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in, 0);
    posix_spawn_file_actions_adddup2(&fa, out, 1);
    std::vector<std::string> all = words;
    std::vector<char*> argv = argvOf(all);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, TVX_XDQTEXT, &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in);
    ::close(out);
    std::string password;
    EXPECT_TRUE(server.serve([] {}, &password));
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(password, kSecret);
}

}  // namespace
