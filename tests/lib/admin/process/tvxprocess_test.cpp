// The worker process frame: the traced command line read back from the
// host trace of a private instance, the standard arguments of an argument
// list and the environment they set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_trace.h"
#include "tests/host/host_test_util.h"
#include "tests/lib/admin/transport/transport_test_util.h"
#include "tvxdist.h"
#include "tvxproc.h"

namespace {

using trtest::entryOf;
using trtest::product;

// Two uppercase digits per byte, so "prog" gives 70726F67. The loop takes unsigned char because a
// negative char would widen to an int of eight digits.
std::string hex(const std::string& text) {
    std::ostringstream out;
    for (unsigned char c : text)
        out << std::uppercase << std::hex << std::setw(2) << std::setfill('0') << int(c);
    return out.str();
}

// The data items of one probe and point in the trace, as their bytes' hex.
std::vector<std::string> dataItems(const std::string& trace, uint64_t probe, int point) {
    std::ostringstream head;
    // For probe 0x1B00F001 and point 1 this is "0x1B00F001 point=1 #1 ". The switch back to
    // decimal matters for point 11, which would otherwise read B, and the closing blank keeps #1
    // from matching #10.
    head << "0x" << std::uppercase << std::hex << std::setw(8) << std::setfill('0') << probe
         << " point=" << std::dec << point << " #1 ";
    std::vector<std::string> items;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find(head.str());
        if (at == std::string::npos) continue;
        const auto hexAt = line.find("hex=", at);
        const auto textAt = line.find(" text=", hexAt);
        // A matching line without "hex=" counts as an empty item, which a caller can tell from no
        // line at all. If " text=" is missing, the length is far too large and substr stops at the
        // end of the line.
        items.push_back(hexAt == std::string::npos ? "" : line.substr(hexAt + 4, textAt - hexAt - 4));
    }
    return items;
}

// The trace of a private instance with every class on, for as long as the
// object lives.
class Traced {
public:
    // instance_ is constructed before this body runs, so the mask is set and the path asked for
    // with the private instance already in place. The checks are EXPECT because ASSERT cannot
    // return from a constructor.
    Traced() {
        EXPECT_EQ(hostTraceSetMask(0xFFFFFFFF), 0);
        char path[1024] = {0};
        EXPECT_EQ(hostTraceFilePath(path, sizeof path), 0);
        path_ = path;
    }
    // The body of the destructor runs before the members go, so tracing stops while the instance
    // still exists.
    ~Traced() { hostTraceSetMask(0); }
    std::string text() const { return hosttest::readFile(path_); }

private:
    hosttest::TempInstance instance_;
    std::string path_;
};

// An unset variable reads differently from one set to the empty string.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "(unset)";
}

void clearEnvironment() {
    for (const char* name : {"XDQCODEPAGE", "XDQNODE"}) unsetenv(name);
}

TEST(TraceCommandLine, TakesArgcEntriesUpToANullOneEachFollowedByABlank) {
    char p[] = "prog", a[] = "-i", b[] = "INST", x[] = "late";
    // With argc 4 the null at index 2 has to end the reading, so "late" must not show up in the
    // item.
    char* stopped[] = {p, a, nullptr, x};
    char* whole[] = {p, a, b};
    struct Case {
        uint64_t probe;
        int argc;
        char** argv;
        std::vector<std::string> items;
    } cases[] = {
        {0x1B00F001, 4, stopped, {hex("prog -i ")}},
        {0x1B00F002, 3, whole, {hex("prog -i INST ")}},
        {0x1B00F003, 2, whole, {hex("prog -i ")}},
        {0x1B00F004, 0, whole, {""}},
        {0x1B00F005, 3, nullptr, {}},
    };
    Traced traced;
    // Each case has a probe of its own, so one reading of the trace after all the calls can still
    // tell them apart. An argc of 0 leaves one empty item, a null argv none.
    for (const Case& c : cases) TvxProcess::traceCommandLine(c.probe, c.argc, c.argv);
    const std::string trace = traced.text();
    for (const Case& c : cases) EXPECT_EQ(dataItems(trace, c.probe, 1), c.items) << std::hex << c.probe;
}

// An argument list of the given standard arguments; a null one is left out.
struct Standard {
    Standard(const char* i, const char* d, const uint32_t* c, const uint32_t* n) {
        if (i) arguments.addParameter("-i", std::string(i), error);
        if (d) arguments.addParameter("-d", std::string(d), error);
        if (c) arguments.addParameter("-c", *c, error);
        if (n) arguments.addParameter("-n", *n, error);
    }
    // Must stay declared before arguments, whose initializer uses it.
    TvxError error;
    TvxArguments arguments{error};
    std::string instance, database;
    // No test passes 7, so a 0 found here afterwards was written by the call and is not left over.
    uint32_t ccsid = 7, partition = 7;
};

// Named constants because Standard takes pointers: a null pointer leaves the argument out, while a
// pointer to 0 passes the value 0.
constexpr uint32_t kZero = 0, kUtf8 = 1208, kThree = 3;

TEST(ArgumentList, ReadsTheFourStandardArgumentsAndTracesThem) {
    Traced traced;
    Standard s("INST", "TVXDB", &kZero, &kZero);
    EXPECT_EQ(TvxProcess::getArgumentList(0x1B00F010, s.arguments, s.instance, s.database, s.ccsid,
                                          s.partition, s.error),
              0u);
    EXPECT_EQ(s.error.status(), TVX_ERROR_NONE);
    EXPECT_EQ(s.instance, "INST");
    EXPECT_EQ(s.database, "TVXDB");
    EXPECT_EQ(s.ccsid, 0u);
    EXPECT_EQ(s.partition, 0u);
    EXPECT_EQ(dataItems(traced.text(), 0x1B00F010, 11),
              std::vector<std::string>{hex("'standard' argument list: -i INST -d TVXDB -c 0 -n 0")});
}

// A missing "-d" stops the reading there: 252 names it, the trace holds the
// instance part, and no variable is set.
TEST(ArgumentList, AMissingDatabaseIs252NamingItAndSetsNothing) {
    Traced traced;
    clearEnvironment();
    // Compared with its earlier value, since clearEnvironment leaves this variable alone and it
    // may well be set.
    const std::string instanceBefore = env("XDQINSTANCE");
    // "-c" and "-n" are present, so their absence from the trace shows that reading ended at "-d".
    Standard s("OTHER", nullptr, &kUtf8, &kThree);
    EXPECT_EQ(TvxProcess::prepareExecution(0x1B00F011, s.arguments, s.database, s.partition, s.error), 1u);
    EXPECT_EQ(entryOf(s.error).code, 252);
    EXPECT_EQ(entryOf(s.error).inserts, std::vector<std::string>{"-d"});
    EXPECT_EQ(dataItems(traced.text(), 0x1B00F011, 11),
              std::vector<std::string>{hex("'standard' argument list: -i OTHER")});
    EXPECT_EQ(env("XDQINSTANCE"), instanceBefore);
    EXPECT_EQ(env("XDQCODEPAGE"), "(unset)");
    EXPECT_EQ(env("XDQNODE"), "(unset)");
}

TEST(ArgumentList, AnEmptyInstanceOrDatabaseIs103) {
    // std::pair deduces const char* for both literals, which gives the two pairs one type despite
    // their different lengths. The empty strings are not null, so Standard adds them as arguments
    // with an empty value.
    for (const auto& [instance, database] : {std::pair{"", "TVXDB"}, std::pair{"INST", ""}}) {
        Standard s(instance, database, &kUtf8, &kZero);
        EXPECT_EQ(TvxProcess::getArgumentList(0x1B00F012, s.arguments, s.instance, s.database, s.ccsid,
                                              s.partition, s.error),
                  1u);
        EXPECT_EQ(entryOf(s.error).code, 103) << instance << "/" << database;
        EXPECT_EQ(entryOf(s.error).trace, std::vector<std::string>{"mandatory parameter missing"});
    }
}

TEST(PrepareExecution, SetsTheThreeVariablesInEachForm) {
    hosttest::TempInstance instance;  // XDQINSTANCE comes back afterwards
    TvxError error;
    {
        Standard s("INSTA", "TVXDB", &kZero, &kZero);
        s.database.clear();
        EXPECT_EQ(TvxProcess::prepareExecution(0x1B00F013, s.arguments, s.database, s.partition, s.error),
                  0u);
        EXPECT_EQ(s.database, "TVXDB");
        EXPECT_EQ(s.partition, 0u);
        EXPECT_EQ(env("XDQINSTANCE") + " " + env("XDQCODEPAGE") + " " + env("XDQNODE"), "INSTA 0 0");
    }
    // The largest uint32_t; passing through a signed type would turn it into -1.
    EXPECT_EQ(TvxProcess::prepareExecution(0x1B00F014, "INSTB", 1208u, 4294967295u, error), 0u);
    EXPECT_EQ(env("XDQINSTANCE") + " " + env("XDQCODEPAGE") + " " + env("XDQNODE"), "INSTB 1208 4294967295");
    // the strings go in unchanged, numbers or not
    EXPECT_EQ(
        TvxProcess::prepareExecution(0x1B00F015, "INSTC", std::string("x12"), std::string(" 007"), error),
        0u);
    // Two blanks before 007: one joins the values here, the other belongs to the string passed.
    EXPECT_EQ(env("XDQINSTANCE") + " " + env("XDQCODEPAGE") + " " + env("XDQNODE"), "INSTC x12  007");
    EXPECT_EQ(error.status(), TVX_ERROR_NONE);
    EXPECT_EQ(TvxProcess::setCoordinatorNode(12, error), 0u);
    EXPECT_EQ(TvxProcess::setDatabaseCcsid(850, error), 0u);
    // Each setter replaces the value left by the call before it: 850 for x12 and 12 for " 007".
    EXPECT_EQ(env("XDQCODEPAGE") + " " + env("XDQNODE"), "850 12");
    // Keeps the code page and node set here from reaching later tests in the same process.
    clearEnvironment();
}

}  // namespace
