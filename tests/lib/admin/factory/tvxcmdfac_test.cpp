// The command factories and their parse driver, on the real parsers: the
// command table, ownership of the made object, the two grammars and the
// connection clause pass, the password from standard input (a file and a
// pseudo-terminal) and the data point of the command text in the trace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <sstream>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "host/host_trace.h"
#include "lib/admin/dbcmd/tvxctlcmd.h"
#include "lib/admin/dbcmd/tvxstart.h"
#include "lib/admin/dbcmd/tvxstop.h"
#include "lib/admin/factory/tvxcmdfac.h"
#include "lib/admin/help/tvxhelp.h"
#include "tests/host/host_test_util.h"
#include "tests/lib/admin/command/command_test_util.h"
#include "tvxcmdin.h"

namespace {

// The public createCommand; getCommand after it.
struct Made {
    TvxCommand* command;
    uint32_t result;
    TvxError error;
    bool factoryHolds;
};

class ClientFactory : public TvxClientCommandFactory {
public:
    using TvxClientCommandFactory::createObject;
    using TvxClientCommandFactory::getCommand;
};

class ServerFactory : public TvxServerCommandFactory {
public:
    ServerFactory() : TvxServerCommandFactory("DB1", "USR1") {}
    using TvxServerCommandFactory::createObject;
    using TvxServerCommandFactory::getCommand;
};

// The driver over a factory that keeps what the parse handed createObject
// and makes the real HELP command whatever the identifier.
class RecordingFactory : public TvxCommandFactory {
public:
    using TvxCommandFactory::getCommand;
    std::string password = "<none>";
    std::string user;
    int32_t identifier = -1;
    std::string commandString;

protected:
    TvxCommand* createObject(const TvxCommandInput& input, TvxError&) override {
        password = input.ivPassword;
        user = input.ivUserIdentifier;
        identifier = input.ivCommandIdentifier;
        commandString = input.ivCommandString;
        return new TvxHelpCommand(input);
    }
};

template <class Factory>
Made make(Factory& factory, const std::string& text, TvxError error = TvxError()) {
    Made made{nullptr, 99, error, false};
    made.command = factory.createCommand(text, made.result, made.error);
    made.factoryHolds = factory.getCommand() != nullptr;
    return made;
}

int reasonOf(const TvxError& error) { return error.currentEntry().errorCode; }

std::string hex(const std::string& text) {
    std::ostringstream out;
    for (unsigned char c : text)
        out << std::uppercase << std::hex << std::setw(2) << std::setfill('0') << int(c);
    return out.str();
}

// Standard input from a file holding the given bytes, restored afterwards.
class StandardInput {
public:
    explicit StandardInput(const std::string& content) {
        char name[] = "/tmp/tvxcmdfac_stdinXXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        lseek(fd, 0, SEEK_SET);
        unlink(name);
        ivSaved = dup(STDIN_FILENO);
        dup2(fd, STDIN_FILENO);
        close(fd);
        // Drop what stdin buffered of the previous file (glibc discards it).
        std::fflush(stdin);
        std::fseek(stdin, 0, SEEK_SET);
        std::clearerr(stdin);
    }
    ~StandardInput() {
        std::fflush(stdin);
        dup2(ivSaved, STDIN_FILENO);
        close(ivSaved);
        std::clearerr(stdin);
    }
    long position() const { return lseek(STDIN_FILENO, 0, SEEK_CUR); }

private:
    int ivSaved;
};

const std::string kNamedUser = "DROP INDEX S.I FOR TEXT CONNECT TO D USER U USING";

// The lines of the trace at the parse driver's data point 50.
std::vector<std::string> commandStringPoints(const std::string& trace) {
    std::vector<std::string> lines;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);)
        if (line.find("0x1B00024C point=50 ") != std::string::npos) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(CommandFactory, HelpThroughBothFactories) {
    ClientFactory client;
    ServerFactory server;
    for (const char* text : {"HELP", "LEVEL", ""}) {
        Made fromClient = make(client, text);
        Made fromServer = make(server, text);
        EXPECT_EQ(fromClient.result, 0u) << text;
        EXPECT_EQ(fromServer.result, 0u) << text;
        EXPECT_NE(dynamic_cast<TvxHelpCommand*>(fromClient.command), nullptr) << text;
        EXPECT_NE(dynamic_cast<TvxHelpCommand*>(fromServer.command), nullptr) << text;
        EXPECT_FALSE(fromClient.factoryHolds);
        EXPECT_FALSE(fromServer.factoryHolds);
        delete fromClient.command;
        delete fromServer.command;
    }
}

// CONTROL has a class only where it was issued: the server factory makes
// nothing.
TEST(CommandFactory, IdentifiersWithoutAClassGiveNoObject) {
    const char* const text = "CONTROL LIST ALL LOCKS FOR DATABASE D";
    ClientFactory client;
    ServerFactory server;
    Made made = make(client, text);
    EXPECT_EQ(made.result, 0u);
    EXPECT_NE(dynamic_cast<TvxControlCommand*>(made.command), nullptr);
    delete made.command;
    uint32_t result = 99;
    TvxError error;
    EXPECT_EQ(server.createCommand(text, result, error), nullptr);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(cmdtest::entryOf(error), cmdtest::fault(590, 3, "unknown command identifier"));
}

// START and STOP run where they were issued: the client factory makes
// them, the server factory has no class for them.
TEST(CommandFactory, StartAndStopAreClientCommandsOnly) {
    for (const char* text : {"START", "STOP", "STOP FORCE"}) {
        ClientFactory client;
        ServerFactory server;
        Made fromClient = make(client, text);
        EXPECT_EQ(fromClient.result, 0u) << text;
        const bool start = std::string(text) == "START";
        EXPECT_EQ(dynamic_cast<TvxStartCommand*>(fromClient.command) != nullptr, start) << text;
        EXPECT_EQ(dynamic_cast<TvxStopCommand*>(fromClient.command) != nullptr, !start) << text;
        delete fromClient.command;
        uint32_t result = 99;
        TvxError error;
        EXPECT_EQ(server.createCommand(text, result, error), nullptr) << text;
        EXPECT_EQ(result, 1u) << text;
        EXPECT_EQ(cmdtest::entryOf(error), cmdtest::fault(590, 3, "unknown command identifier")) << text;
    }
}

// Identifiers no grammar sets, straight into the table.
TEST(CommandFactory, IdentifiersOutsideTheTableGiveNoObject) {
    ClientFactory client;
    ServerFactory server;
    for (int32_t identifier : {0, 10, 19, 31}) {
        TvxCommandInput input(1208, "HELP");
        input.ivCommandIdentifier = identifier;
        TvxError fromClient, fromServer;
        EXPECT_EQ(client.createObject(input, fromClient), nullptr) << identifier;
        EXPECT_EQ(server.createObject(input, fromServer), nullptr) << identifier;
        EXPECT_EQ(cmdtest::entryOf(fromClient), cmdtest::fault(589, 3, "unknown command identifier"));
        EXPECT_EQ(cmdtest::entryOf(fromServer), cmdtest::fault(590, 3, "unknown command identifier"));
    }
}

TEST(CommandFactory, HandedOutObjectOutlivesTheFactory) {
    TvxCommand* command = nullptr;
    {
        ClientFactory factory;
        Made made = make(factory, "HELP CREATE");
        ASSERT_EQ(made.result, 0u);
        command = made.command;
        EXPECT_EQ(factory.getCommand(), nullptr);
    }
    TvxError error;
    EXPECT_EQ(command->getCommandIdentifier(), 30u);
    delete command;
}

// An error already in the caller's object: the object is made and kept, the
// caller gets none; the next parse deletes it (ASan sees a leak otherwise).
TEST(CommandFactory, ErrorObjectWithAnErrorKeepsTheObject) {
    ClientFactory factory;
    TvxError failed;
    failed.setTvxError(142, 0x1B000001, 1);
    Made made = make(factory, "HELP", failed);
    EXPECT_EQ(made.command, nullptr);
    EXPECT_EQ(made.result, 1u);
    EXPECT_TRUE(made.factoryHolds);
    Made next = make(factory, "HELP");
    EXPECT_EQ(next.result, 0u);
    delete next.command;
}

TEST(ParseDriver, GrammarsInTurn) {
    struct Case {
        const char* text;
        uint32_t result;
        int32_t identifier;
        int reason;  // of the error object afterwards; 0 when clean
    };
    const Case cases[] = {
        {"", 0, TVX_CMD_HELP, 0},
        {"?", 0, TVX_CMD_HELP, 0},
        // older syntax only
        {"CREATE INDEX S.I ON S.T (C) FOR TEXT", 0, TVX_CMD_CREATE_INDEX, 0},
        // neither: the main grammar's syntax error
        {"FROBNICATE X", 1, -1, 151},
        // an empty quoted name in either syntax: no command is made
        {"UPDATE INDEX \"\" FOR TEXT", 1, -1, 151},
        {"CLEAR INDEX EVENTS \"\" FOR TEXT", 1, -1, 151},
        {"CREATE INDEX \"\" ON T (C) FOR TEXT", 1, -1, 151},
    };
    for (const Case& c : cases) {
        RecordingFactory factory;
        Made made = make(factory, c.text);
        EXPECT_EQ(made.result, c.result) << c.text;
        EXPECT_EQ(factory.identifier, c.identifier) << c.text;
        if (c.reason == 0)
            EXPECT_EQ(made.error.status(), TVX_ERROR_NONE) << c.text;
        else
            EXPECT_EQ(reasonOf(made.error), c.reason) << c.text;
        delete made.command;
    }
}

TEST(ParseDriver, PasswordInTheClauseStaysOutOfTraceAndInput) {
    hosttest::TempInstance instance;
    ASSERT_EQ(hostTraceSetMask(0xFFFFFFFF), 0);
    char path[1024] = {0};
    ASSERT_EQ(hostTraceFilePath(path, sizeof path), 0);
    StandardInput input("\"unread\"\n");
    RecordingFactory factory;
    // A password long enough that its hex digits cannot stand in the trace's
    // other data by chance.
    const std::string password = "Zq8xW3pPlm";
    Made made = make(factory, kNamedUser + " " + password);
    hostTraceSetMask(0);
    EXPECT_EQ(made.result, 0u);
    EXPECT_EQ(factory.password, password);
    EXPECT_EQ(input.position(), 0);
    const std::string trace = hosttest::readFile(path);
    EXPECT_NE(trace.find(hex("command string: ")), std::string::npos);
    EXPECT_NE(trace.find(hex(factory.commandString)), std::string::npos);
    EXPECT_EQ(factory.commandString, "DROP INDEX S.I FOR TEXT CONNECT TO D");
    EXPECT_EQ(trace.find(hex(password)), std::string::npos);
    delete made.command;
}

// A refused text goes to the trace as its length alone, a password in it
// included.
TEST(ParseDriver, RefusedTextTracesOnlyItsLength) {
    struct Case {
        std::string text;
        std::string secret;  // a part of the text the trace must not hold
        int reason;
    };
    const Case cases[] = {
        {"FROBNICATE SECRETVALUE", "SECRETVALUE", 151},
        {kNamedUser + " " + std::string(129, 'q'), std::string(129, 'q'), 152},
    };
    for (const Case& c : cases) {
        hosttest::TempInstance instance;
        ASSERT_EQ(hostTraceSetMask(0xFFFFFFFF), 0);
        char path[1024] = {0};
        ASSERT_EQ(hostTraceFilePath(path, sizeof path), 0);
        ClientFactory factory;
        Made made = make(factory, c.text);
        hostTraceSetMask(0);
        EXPECT_EQ(made.result, 1u) << c.text;
        EXPECT_EQ(reasonOf(made.error), c.reason) << c.text;
        const std::string trace = hosttest::readFile(path);
        const std::vector<std::string> points = commandStringPoints(trace);
        ASSERT_EQ(points.size(), 1u) << trace;
        const std::string length = std::to_string(c.text.size());
        EXPECT_NE(points[0].find("#1 len=16 hex=" + hex("command string: ") + " "), std::string::npos)
            << points[0];
        EXPECT_NE(points[0].find("#2 len=" + std::to_string(length.size()) + " hex=" + hex(length) + " "),
                  std::string::npos)
            << points[0];
        EXPECT_EQ(trace.find(c.secret), std::string::npos) << c.text;
        EXPECT_EQ(trace.find(hex(c.secret)), std::string::npos) << c.text;
    }
}

TEST(ParseDriver, PasswordFromRedirectedStandardInput) {
    struct Case {
        std::string content;
        int readBefore;  // characters read off standard input first
        std::string password;
    };
    const Case cases[] = {
        {"\"secret\"\n", 0, "secret"},
        {"\"secret\"\n", 2, ""},
        {std::string("  se\tcr\ret\0  \n", 13), 0, "secret"},
        {"\"\"", 0, "\"\""},
        {"\"x\"", 0, "x"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        StandardInput input(c.content);
        for (int i = 0; i < c.readBefore; ++i) std::fgetc(stdin);
        RecordingFactory factory;
        Made made = make(factory, kNamedUser);
        EXPECT_EQ(made.result, 0u) << c.content;
        EXPECT_EQ(factory.user, "U");
        EXPECT_EQ(factory.password, c.password) << c.content;
        delete made.command;
    }
}

TEST(ParseDriver, OverLongPasswordFromStandardInputIsRefused) {
    StandardInput input(std::string(129, 'p') + "\n");
    RecordingFactory factory;
    Made made = make(factory, kNamedUser);
    EXPECT_EQ(made.result, 1u);
    EXPECT_EQ(made.command, nullptr);
    EXPECT_EQ(reasonOf(made.error), 152);
    EXPECT_EQ(factory.identifier, -1);  // no object made
}

// The terminal road: one line read, echo off while it is read and restored.
TEST(ParseDriver, PasswordFromATerminalIsNotEchoed) {
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        RecordingFactory factory;
        Made made = make(factory, kNamedUser);
        termios after{};
        tcgetattr(STDIN_FILENO, &after);
        const bool echoBack = (after.c_lflag & ECHO) != 0;
        std::fprintf(stderr, "[%s|%d]", factory.password.c_str(), echoBack ? 1 : 0);
        std::fflush(stderr);
        _exit(made.result == 0 ? 0 : 1);
    }
    // Wait for the child to switch echo off before typing.
    for (int i = 0; i < 1000000; ++i) {
        termios now{};
        if (tcgetattr(master, &now) == 0 && (now.c_lflag & ECHO) == 0) break;
        std::this_thread::yield();
    }
    const std::string typed = "t0psecret\n";
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    std::string output;
    char buffer[256];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, n);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(output.find("[t0psecret|1]"), std::string::npos) << output;
    EXPECT_EQ(output.find("t0psecret\r\n"), std::string::npos) << output;  // no echo
}

TEST(ParseDriver, ThreadsParseAsOneAfterTheOther) {
    const std::vector<std::string> texts = {"HELP CREATE", "CREATE INDEX S.I ON S.T (C) FOR TEXT",
                                            "FROBNICATE X", "LEVEL"};
    auto run = [&](std::vector<uint32_t>& results) {
        for (int round = 0; round < 50; ++round)
            for (const std::string& text : texts) {
                RecordingFactory factory;
                Made made = make(factory, text);
                results.push_back(made.result * 100 + static_cast<uint32_t>(factory.identifier + 1));
                delete made.command;
            }
    };
    std::vector<uint32_t> alone, first, second;
    run(alone);
    std::thread a([&] { run(first); });
    std::thread b([&] { run(second); });
    a.join();
    b.join();
    EXPECT_EQ(first, alone);
    EXPECT_EQ(second, alone);
}

// The hook as the library sets it when it is loaded: what the server
// factory makes of the same request, failures included.
TEST(ServerCommandHook, MakesWhatTheServerFactoryMakes) {
    struct Case {
        const char* text;
        bool made;
    };
    const Case cases[] = {
        {"HELP CREATE", true},
        {"HELP 17", true},
        {"LEVEL", true},
        // an identifier without a server class; a text both grammars refuse
        {"STOP", false},
        {"FROBNICATE X", false},
    };
    for (const Case& c : cases) {
        ServerFactory factory;
        Made direct = make(factory, c.text);
        uint32_t result = 99;
        TvxError error;
        TvxCommand* hooked = tvxCreateServerCommand("DB1", "USR1", 0, c.text, result, error);
        EXPECT_EQ(result, direct.result) << c.text;
        EXPECT_EQ(cmdtest::entryOf(error), cmdtest::entryOf(direct.error)) << c.text;
        EXPECT_EQ(hooked != nullptr, c.made) << c.text;
        ASSERT_EQ(direct.command != nullptr, c.made) << c.text;
        if (c.made) {
            EXPECT_NE(dynamic_cast<TvxHelpCommand*>(hooked), nullptr) << c.text;
            EXPECT_EQ(typeid(*hooked), typeid(*direct.command)) << c.text;
            EXPECT_EQ(hooked->getCommandIdentifier(), direct.command->getCommandIdentifier());
            TvxError hookedRun, directRun;
            EXPECT_EQ(hooked->executeCommand(hookedRun), direct.command->executeCommand(directRun));
            EXPECT_FALSE(hooked->getMessageList().empty()) << c.text;
            EXPECT_EQ(hooked->getMessageList(), direct.command->getMessageList()) << c.text;
        }
        delete hooked;
        delete direct.command;
    }
}
