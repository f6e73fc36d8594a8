// Trace mask, trace records and flight recorder.
#include "tests/host/host_test_util.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>

using hosttest::readFile;
using hosttest::TempInstance;

// The mask lives in trace.ctl of the current instance. hostTraceSetMask creates that file when it
// is not there yet, and until then the mask reads as 0.
TEST(HostTrace, MaskIsZeroWithoutControlFileAndFollowsTheInstanceFile) {
    TempInstance inst;
    EXPECT_EQ(hostTraceMask(), 0u);
    ASSERT_EQ(hostTraceSetMask(0x20083), 0);
    EXPECT_EQ(hostTraceMask(), 0x20083u);

    // Another process changes the word in the file: this process sees it at once.
    std::string ctl = inst.dir() + "/trace.ctl";
    struct stat st;
    ASSERT_EQ(::stat(ctl.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile(ctl).substr(0, 8), "XDQTRCTL");
    int fd = ::open(ctl.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    uint32_t mask = 0x80;
    // The mask word sits at offset 12, behind the 8 bytes XDQTRCTL and a 4-byte word, in the
    // machine's own byte order.
    ASSERT_EQ(::pwrite(fd, &mask, 4, 12), 4);
    ::close(fd);
    EXPECT_EQ(hostTraceMask(), 0x80u);
    hostTraceSetMask(0);
}

TEST(HostTrace, MaskIsZeroWithoutInstance) {
    // The old value is put back at the end. The checks between are EXPECT and not ASSERT, because
    // an ASSERT would return early and leave XDQ_ROOT unset for later tests in this process.
    auto root = hosttest::getEnv("XDQ_ROOT");
    hosttest::putEnv("XDQ_ROOT", std::nullopt);
    EXPECT_EQ(hostTraceMask(), 0u);
    EXPECT_EQ(hostTraceEntry(0x1B000001), HOST_RC_NO_INSTANCE);
    hosttest::putEnv("XDQ_ROOT", root);
}

TEST(HostTrace, EntryExitAndDataRecordsGoToTheProcessFile) {
    TempInstance inst;
    const char text[] = "pw?";
    uint32_t code = 0x67;
    ASSERT_EQ(hostTraceEntry(0x1B000403), 0);
    // After the point number 35 comes the item count 2, then one pair of length and pointer for
    // each item. The length 3 leaves out the NUL of text.
    ASSERT_EQ(hostTraceData(0x1B000403, 35, 2, 4, &code, 3, text), 0);
    ASSERT_EQ(hostTraceExit(0x1B000403, 1), 0);
    EXPECT_EQ(hostTraceData(0x1B000403, 1, 3, 0, nullptr, 0, nullptr), HOST_RC_BAD_ARGUMENT);

    char path[1024];
    ASSERT_EQ(hostTraceFilePath(path, sizeof path), 0);
    EXPECT_EQ(std::string(path), inst.dir() + "/xdqtrace." + std::to_string(::getpid()) + ".trc");
    struct stat st;
    ASSERT_EQ(::stat(path, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string t = readFile(path);
    // The two blanks after DATA and EXIT are part of the record format. Each position is checked
    // against npos before the order is compared: npos is the largest size_t, so a missing EXIT
    // would pass as coming last.
    size_t e = t.find("ENTRY 0x1B000403"), d = t.find("DATA  0x1B000403 point=35"),
           x = t.find("EXIT  0x1B000403 rc=1");
    ASSERT_NE(e, std::string::npos);
    ASSERT_NE(d, std::string::npos);
    ASSERT_NE(x, std::string::npos);
    EXPECT_LT(e, d);
    EXPECT_LT(d, x);
    // The item is dumped byte by byte in memory order, so 0x67 as a 4-byte little-endian number
    // shows as 67000000.
    EXPECT_NE(t.find("#1 len=4 hex=67000000"), std::string::npos);
    EXPECT_NE(t.find("#2 len=3 hex=70773F text=\"pw?\""), std::string::npos);
}

// An instance with a trace folder (a kit instance, whose directory may be
// another account's) has its trace files there; a link in their place is
// not written through.
TEST(HostTrace, TraceFilesGoToTheInstancesTraceFolder) {
    TempInstance inst;
    const std::string folder = inst.dir() + "/trace", self = std::to_string(::getpid());
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    hosttest::writeFile(inst.root() + "/victim", "kept");
    ASSERT_EQ(::symlink((inst.root() + "/victim").c_str(), (folder + "/xdqflight." + self + ".dmp").c_str()),
              0);
    ASSERT_EQ(hostTraceEntry(0x1B000404), 0);
    char path[1024];
    ASSERT_EQ(hostTraceFilePath(path, sizeof path), 0);
    EXPECT_EQ(std::string(path), folder + "/xdqtrace." + self + ".trc");
    EXPECT_NE(readFile(path).find("ENTRY 0x1B000404"), std::string::npos);
    struct stat st;
    EXPECT_NE(::stat((inst.dir() + "/xdqtrace." + self + ".trc").c_str(), &st), 0);

    hostFlightRecord(0x1B000405, 0, 0, 0);
    // A null path selects the default dump file, here the name taken by the link. The dump is
    // refused with an I/O error and the link's target keeps its text.
    EXPECT_EQ(hostFlightDump(nullptr), HOST_RC_IO_ERROR);
    EXPECT_EQ(readFile(inst.root() + "/victim"), "kept");
    // unlink removes the link and not its target. The next dump then succeeds and still holds the
    // record made before the refused one, so a failed dump does not empty the recorder.
    ASSERT_EQ(::unlink((folder + "/xdqflight." + self + ".dmp").c_str()), 0);
    ASSERT_EQ(hostFlightDump(nullptr), 0);
    EXPECT_NE(readFile(folder + "/xdqflight." + self + ".dmp").find("EXIT 0x1B000405"), std::string::npos);
}

TEST(HostTrace, FlightRecorderKeepsTheLastRecordsOldestFirst) {
    TempInstance inst;
    // Five records more than the ring holds push out numbers 0 to 4. With 1024 places the last i
    // is 1028, which is 0x404, and the oldest one kept is 5.
    for (uint32_t i = 0; i < HOST_FLIGHT_RECORDS + 5; ++i) hostFlightRecord(0x1B000000 + i, i, 0, 0);
    std::string dump = inst.dir() + "/flight.dmp";
    ASSERT_EQ(hostFlightDump(dump.c_str()), 0);
    std::string t = readFile(dump);
    // Older records of other tests may precede; the last ring holds exactly
    // the newest HOST_FLIGHT_RECORDS.
    size_t lines = static_cast<size_t>(std::count(t.begin(), t.end(), '\n'));
    EXPECT_EQ(lines, static_cast<size_t>(HOST_FLIGHT_RECORDS));
    EXPECT_EQ(t.find("EXIT 0x1B000004 "), std::string::npos);  // overwritten
    size_t a = t.find("EXIT 0x1B000005 "), b = t.find("EXIT 0x1B000404 ");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_NE(t.find("EXIT 0x1B000404 rc=0x0000000000000404"), std::string::npos);
}

// The dump goes to the current instance under the dying process's own pid,
// also after records made in this process under another instance.
TEST(HostTrace, CrashSignalDumpsTheFlightRecorder) {
    {
        TempInstance earlier;
        hostFlightRecord(0x1B00ABCC, 0, 0, 0);
    }
    TempInstance inst;
    // The child installs the handlers with its first record and then dies.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        hostFlightRecord(0x1B00ABCD, 7, 1, 2);
        ::raise(SIGABRT);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // If the signal did not end the child, it would leave through _exit(0) and this check would
    // fail. The handler may write the dump but must still let SIGABRT end the process.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    std::string t = readFile(inst.dir() + "/xdqflight." + std::to_string(pid) + ".dmp");
    EXPECT_NE(t.find("EXIT 0x1B00ABCD rc=0x0000000000000007"), std::string::npos);
}

TEST(HostTrace, MaskFollowsAnInstanceChangedBehindTheHostsBack) {
    TempInstance a;
    ASSERT_EQ(hostTraceSetMask(0x20001), 0);
    std::string other = a.root() + "/OTHER";
    ::mkdir(other.c_str(), 0700);
    hosttest::writeFile(other + "/instance.cfg", "");
    // The length 16 is given because the literal contains NUL bytes, at which the string would
    // otherwise stop. Bytes 12 to 15 hold the mask 2 in little-endian order.
    std::string ctl("XDQTRCTL\1\0\0\0\2\0\0\0", 16);
    ctl.resize(64, '\0');
    hosttest::writeFile(other + "/trace.ctl", ctl);
    ::setenv("XDQINSTANCE", "OTHER", 1);  // as product code does, without the host
    uint32_t mask = 0;
    // The change of instance need not show on the next call, but it must show within 40000 calls.
    for (int i = 0; i < 40000 && mask != 2; ++i) mask = hostTraceMask();
    EXPECT_EQ(mask, 2u);
}
