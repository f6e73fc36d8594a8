// What processes leave in the work folder: a killed run's files go once
// their process is known to have ended, by its holder record or by its id;
// files of running processes, of other machines and of other names stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "dist_test_util.h"
#include "tests/support/child_process.h"
#include "win/win_process.h"

namespace {

uint32_t endedProcess() { return static_cast<uint32_t>(tvxtest::endedProcessId()); }

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WorkFolder, TheFilesOfEndedProcessesGo) {
    disttest::Instance instance;
    ASSERT_TRUE(TvxWorkFolder::recordHolder());
    const std::string self = std::to_string(::getpid());
    const std::string ended = std::to_string(endedProcess());
    // Process 1 runs; its record names another start, so the id was given
    // again and the files of the recorded process are a killed run's.
    const std::string reused = "1";
    const std::string start = std::to_string(winProcessStartTime(1) + 1);
    auto write = [&](const std::string& name, const std::string& text = "") {
        std::ofstream(instance.tmp() + "/" + name, std::ios::binary) << text;
    };
    const std::vector<std::string> gone = {"0." + ended + ".77.par", "0." + ended + ".77.0.1.err",
                                           "0." + ended + ".holder", "0." + reused + ".5.par",
                                           "0." + reused + ".holder"};
    const std::vector<std::string> kept = {
        "0." + self + ".9.par",    // this process
        "0.1.5.0.0.err.bak",       // not a name of the folder's
        "3." + ended + ".77.par",  // a partition this instance lacks: cannot be told
        "0.x" + ended + ".1.par",  // not a number
        "notes.txt",
    };
    for (const std::string& name : gone) write(name, name == "0.1.holder" ? start + "\n" : "");
    for (const std::string& name : kept) write(name);

    EXPECT_EQ(TvxWorkFolder::fateOf(0, static_cast<uint32_t>(::getpid())), TvxWorkFolder::runs);
    EXPECT_EQ(TvxWorkFolder::fateOf(0, 1), TvxWorkFolder::ended) << "the record names another start";
    EXPECT_EQ(TvxWorkFolder::fateOf(0, std::stoul(ended)), TvxWorkFolder::ended);
    EXPECT_EQ(TvxWorkFolder::fateOf(3, std::stoul(ended)), TvxWorkFolder::unknown);

    TvxWorkFolder::removeLeftovers();
    EXPECT_EQ(sorted(instance.tmpFiles()), sorted(kept));
    std::ifstream own(instance.tmp() + "/0." + self + ".holder");
    uint64_t recorded = 0;
    own >> recorded;
    EXPECT_EQ(recorded, winCurrentProcessStartTime()) << "this process's record stays";
}

// With a partition list a process is told only on its own machine.
TEST(WorkFolder, AnotherMachinesProcessIsNotTold) {
    disttest::Instance instance;
    instance.nodes("0 localhost 0\n1 localhost 1\n2 otherhost 0\n");
    const uint32_t ended = endedProcess();
    EXPECT_EQ(TvxWorkFolder::fateOf(0, ended), TvxWorkFolder::ended);
    EXPECT_EQ(TvxWorkFolder::fateOf(2, ended), TvxWorkFolder::unknown);
}

}  // namespace
