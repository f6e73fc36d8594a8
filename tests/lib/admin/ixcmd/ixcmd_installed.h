// The index command tests that start programs on partitions: an
// installation and instance folder of the test's own whose bin/ links the
// programs' names to the tests' stand-ins.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/host_paths.h"
#include "ixcmd_kit.h"
#include "tests/support/read_file.h"
#include "tests/support/scratch_dir.h"
#include "tvxdist.h"

namespace ixcmdtest {

using tvxtest::readFile;

// The test's installation (bin/ with xdq_all and the given programs linked
// to their stand-ins) and instance folder of two partitions, in place of the
// kit's for the distribution only: the connection is made before. The
// stand-ins write into the scratch folder (TVX_CMDTEST_DIR).
class Installed : public IndexDb {
protected:
    explicit Installed(std::vector<std::pair<std::string, std::string>> programs)
        : programs_(std::move(programs)) {}

    void SetUp() override {
        IndexDb::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(scratch_.made());
        const std::string install = scratch_.file("install");
        for (const std::string& dir : {install, install + "/bin", scratch_.file("IXI")})
            ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0) << dir;
        programs_.emplace_back("xdq_all", TVX_TEST_XDQALL);
        for (const auto& [name, target] : programs_)
            ASSERT_EQ(::symlink(target.c_str(), (install + "/bin/" + name).c_str()), 0) << name;
        for (const char* name : {"XDQ_ROOT", "XDQINSTANCE", "XDQ_INSTALL"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? value : "");
        }
        ::setenv("TVX_CMDTEST_DIR", scratch_.path().c_str(), 1);
        std::ofstream(scratch_.file("IXI/xdqnodes.cfg")) << "0 localhost 0\n1 localhost 1\n";
    }
    void TearDown() override {
        restore();
        IndexDb::TearDown();
    }
    void restore() {
        for (const auto& [name, value] : saved_) hostEnvPut(hostGetEnv(name.c_str()), value.c_str());
        TvxXDQNodesCfg::testForget();
    }

    // `run` with the test's installation and instance folder in place.
    template <class Run>
    uint32_t installed(Run run) {
        hostEnvPut(hostGetEnv("XDQ_ROOT"), scratch_.path().c_str());
        hostEnvPut(hostGetEnv("XDQINSTANCE"), "IXI");
        hostEnvPut(hostGetEnv("XDQ_INSTALL"), scratch_.file("install").c_str());
        TvxXDQNodesCfg::testForget();
        const uint32_t result = run();
        restore();
        return result;
    }

    tvxtest::ScratchDir scratch_{"tvxixcmd"};
    std::vector<std::pair<std::string, std::string>> programs_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

}  // namespace ixcmdtest
