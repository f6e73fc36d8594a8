// Services that run: the test program on the dispatcher, started, controlled,
// stopped, killed and deleted through the manager.
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <vector>

#include "tests/platform/service/service_test_util.h"

namespace {

using svctest::Handle;
using svctest::ServiceTest;

// Starts real processes through the manager and checks them from outside: by the results of calls,
// by the queried state and by the log the test program writes under "out". A test creates a
// service, starts it and waits for a line such as "running" or "pending" before it judges the
// log's text, then goes on to control, kill or delete it. Services still running at the end of a
// test are left to the fixture's TearDown.
bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

TEST_F(ServiceTest, AServiceRunsUntilItsHandlerHasStoppedIt) {
    const std::string name = "XDQEXT - INST1";
    Handle service(create(name, nullptr, TVX_SVC_PROGRAM, ".\\inst1", "PW-run-s3cret"));
    ASSERT_TRUE(service) << GetLastError();
    SERVICE_DESCRIPTIONA d{const_cast<char*>("XDQ Velmora")};
    ASSERT_TRUE(ChangeServiceConfig2A(service.get(), SERVICE_CONFIG_DESCRIPTION, &d));
    ASSERT_TRUE(start(service.get(), name)) << GetLastError();

    const std::string log = waitForLine(name, "running");
    // The start arguments go to the service's main function, not to the process, whose own count
    // stays 1. The line break in the pattern keeps it from matching the "service-main" line, which
    // goes on with argv.
    EXPECT_NE(log.find("main argc=1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("service-main argc=1 argv=" + name + "\n"), std::string::npos) << log;
    EXPECT_EQ(state(service.get()), SERVICE_RUNNING);
    // The record, the lock files and the control socket: no password.
    for (const auto& e : std::filesystem::directory_iterator(root_.file("services")))
        EXPECT_EQ(svctest::readFile(e.path()).find("PW-run-s3cret"), std::string::npos) << e.path();
    // A refused second start must not disturb the first, so the service is then asked for its
    // status through its handler.
    EXPECT_FALSE(start(service.get(), name));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);
    SERVICE_STATUS s{};
    ASSERT_TRUE(ControlService(service.get(), SERVICE_CONTROL_INTERROGATE, &s));
    EXPECT_EQ(s.dwCurrentState, SERVICE_RUNNING);

    // The stop of the instance-service programs: the handler has run (and
    // written its file) when the call returns, with the status it reported.
    ASSERT_TRUE(ControlService(service.get(), 255, &s)) << GetLastError();
    EXPECT_TRUE(exists(root_.file("out/" + name + ".255")));
    EXPECT_EQ(s.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(state(service.get()), SERVICE_STOPPED);
    // The record is still there, so the code says that the service is not active; only after the
    // deletion does it no longer exist.
    EXPECT_FALSE(ControlService(service.get(), SERVICE_CONTROL_STOP, &s));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);

    ASSERT_TRUE(DeleteService(service.get()));
    Handle reopened(open(name));
    EXPECT_FALSE(reopened);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
}

TEST_F(ServiceTest, WhileStartPendingOnlyTheServicesOwnControlsAreDelivered) {
    const std::string name = "HOLDING";
    Handle service(create(name));
    ASSERT_TRUE(service);
    // "hold" travels as the second start argument, and the log shows both joined as
    // "HOLDING|hold".
    ASSERT_TRUE(start(service.get(), name, "hold")) << GetLastError();
    EXPECT_NE(waitForLine(name, "pending").find("argv=HOLDING|hold\n"), std::string::npos);
    SERVICE_STATUS s{};
    EXPECT_FALSE(ControlService(service.get(), SERVICE_CONTROL_STOP, &s));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    // A refused control still fills in the status, so the caller learns the state that caused the
    // refusal.
    EXPECT_EQ(s.dwCurrentState, SERVICE_START_PENDING);
    EXPECT_FALSE(ControlService(service.get(), SERVICE_CONTROL_INTERROGATE, &s));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);

    // Control 128 lies in the range Windows leaves to services, 128 to 255. It gets through while
    // the start is pending, and the status returned already shows the running state it led to.
    ASSERT_TRUE(ControlService(service.get(), 128, &s)) << GetLastError();
    EXPECT_EQ(s.dwCurrentState, SERVICE_RUNNING);
    EXPECT_NE(log(name).find("control=128\n"), std::string::npos);
    // SERVICE_CONTROL_STOP is 1, so this shows that the refused stop did not reach the handler. It
    // has to be checked before the next stop, which is meant to get there.
    EXPECT_EQ(log(name).find("control=1\n"), std::string::npos);
    ASSERT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &s));
    EXPECT_EQ(s.dwCurrentState, SERVICE_STOPPED);
}

TEST_F(ServiceTest, AKilledServiceReadsStoppedAndStartsAgain) {
    const std::string name = "KILLED";
    Handle service(create(name));
    ASSERT_TRUE(service);
    ASSERT_TRUE(start(service.get(), name));
    const pid_t pid = pidOf(name);
    ASSERT_GT(pid, 0);
    // Waits for the process to end, as a query made right after the signal could still find it
    // alive.
    ASSERT_TRUE(killAndWait(pid));
    SERVICE_STATUS s{};
    ASSERT_TRUE(QueryServiceStatus(service.get(), &s));
    EXPECT_EQ(s.dwCurrentState, SERVICE_STOPPED);
    // A killed program cannot report its own stop, so the state and this exit code have to come
    // from the manager's side.
    EXPECT_EQ(s.dwWin32ExitCode, ERROR_PROCESS_ABORTED);
    for (uint32_t control : {SERVICE_CONTROL_STOP, 128u}) {
        EXPECT_FALSE(ControlService(service.get(), control, &s));
        EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE) << control;
    }
    // The old log still holds "running" and the old pid. Left in place, it would end the wait in
    // pidOf() at once and give the first process's number.
    std::filesystem::remove(root_.file("out/" + name + ".log"));
    ASSERT_TRUE(start(service.get(), name)) << GetLastError();
    EXPECT_NE(pidOf(name), pid);
    EXPECT_EQ(state(service.get()), SERVICE_RUNNING);
}

TEST_F(ServiceTest, AServiceDeletedWhileItRunsGoesWhenItStops) {
    const std::string name = "DELETED";
    Handle service(create(name));
    ASSERT_TRUE(service);
    ASSERT_TRUE(start(service.get(), name));
    waitForLine(name, "running");
    ASSERT_TRUE(DeleteService(service.get()));
    // Two codes keep the stages apart: marked for deletion while the process runs, not existing
    // once it has stopped.
    EXPECT_FALSE(DeleteService(service.get()));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
    Handle again(create(name));
    EXPECT_FALSE(again);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
    // Deletion by itself does not stop the service.
    EXPECT_EQ(state(service.get()), SERVICE_RUNNING);

    SERVICE_STATUS s{};
    ASSERT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &s));
    EXPECT_EQ(s.dwCurrentState, SERVICE_STOPPED);
    // Opened straight after the stop without waiting, so the record must be gone by the time
    // ControlService returns.
    Handle reopened(open(name));
    EXPECT_FALSE(reopened);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    // The first handle is still open, yet the name is free again.
    Handle remade(create(name));
    EXPECT_TRUE(remade) << GetLastError();
}

TEST_F(ServiceTest, AProgramThatIsNoServiceFailsToStart) {
    Handle other(create("NOT A SERVICE", nullptr, "/bin/true"));
    ASSERT_TRUE(other);
    // /bin/true exits without connecting to the dispatcher, which the start reports as a timeout.
    EXPECT_FALSE(StartServiceA(other.get(), 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_REQUEST_TIMEOUT);
    EXPECT_EQ(state(other.get()), SERVICE_STOPPED);

    // Creation accepts an absolute path to a program that does not exist; the start is what finds
    // out.
    Handle missing(create("NO PROGRAM", nullptr, "/nonexistent/tvxlock"));
    ASSERT_TRUE(missing);
    EXPECT_FALSE(StartServiceA(missing.get(), 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(state(missing.get()), SERVICE_STOPPED);

    // This handle lacks the start right. The same program gave a timeout above, so access denied
    // shows that the rights are checked first.
    Handle startOnly(open("NOT A SERVICE", SERVICE_QUERY_STATUS));
    EXPECT_FALSE(StartServiceA(startOnly.get(), 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Outside a service's process there is nothing to dispatch.
    SERVICE_TABLE_ENTRYA table[] = {{const_cast<char*>(""), [](uint32_t, char**) {}}, {nullptr, nullptr}};
    EXPECT_FALSE(StartServiceCtrlDispatcherA(table));
    EXPECT_EQ(GetLastError(), ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    EXPECT_EQ(RegisterServiceCtrlHandlerA("", [](uint32_t) {}), nullptr);
}

// A binary path in double quotes is one path, blanks and all.
TEST_F(ServiceTest, AQuotedBinaryPathWithBlanksStarts) {
    const std::string folder = root_.file("program folder");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    std::filesystem::copy_file(TVX_SVC_PROGRAM, folder + "/svc program");
    // The quotes are part of the stored path, and the query at the end expects them back with it.
    const std::string quoted = "\"" + folder + "/svc program\"";
    const std::string name = "QUOTED";
    Handle service(create(name, nullptr, quoted.c_str()));
    ASSERT_TRUE(service) << GetLastError();
    ASSERT_TRUE(start(service.get(), name)) << GetLastError();
    EXPECT_NE(waitForLine(name, "running").find("running"), std::string::npos);
    EXPECT_EQ(state(service.get()), SERVICE_RUNNING);
    // 512 elements of 8 bytes make the 4096 bytes passed below, room for the longer scratch path.
    std::vector<uint64_t> buffer(512);
    uint32_t needed = 0;
    ASSERT_TRUE(QueryServiceConfigA(service.get(), reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data()),
                                    4096, &needed));
    EXPECT_EQ(std::string(reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data())->lpBinaryPathName), quoted);
}

TEST_F(ServiceTest, ServicesReadTheStartersTestClock) {
    Handle ahead(create("CLOCK AHEAD"));
    Handle real(create("CLOCK REAL"));
    ASSERT_TRUE(ahead && real);
    const int64_t before = static_cast<int64_t>(time(nullptr));
    setenv("XDQ_TEST_CLOCK_OFFSET", "3600", 1);
    // The result is kept and checked after the unsetenv, so that a failed start cannot leave the
    // offset set, and "CLOCK REAL" starts without it.
    const BOOL aheadStarted = start(ahead.get(), "CLOCK AHEAD");
    unsetenv("XDQ_TEST_CLOCK_OFFSET");
    ASSERT_TRUE(aheadStarted);
    ASSERT_TRUE(start(real.get(), "CLOCK REAL"));
    auto clockOf = [&](const std::string& name) {
        const std::string text = waitForLine(name, "running");
        const size_t at = text.find("clock=");
        // Skips the six characters of "clock="; without that entry the -1 fails the lower bounds
        // below.
        return at == std::string::npos ? int64_t{-1} : std::atoll(text.c_str() + at + 6);
    };
    const int64_t aheadClock = clockOf("CLOCK AHEAD");
    const int64_t realClock = clockOf("CLOCK REAL");
    const int64_t after = static_cast<int64_t>(time(nullptr));
#ifdef TVX_TEST_CLOCK
    const int64_t shift = 3600;
#else
    const int64_t shift = 0;
#endif
    // The two time() readings enclose both runs. With before = 1000, after = 1002 and a shift of
    // 3600, the log must show 4600 to 4602.
    EXPECT_GE(aheadClock, before + shift);
    EXPECT_LE(aheadClock, after + shift);
    EXPECT_GE(realClock, before);
    EXPECT_LE(realClock, after);
}

}  // namespace
