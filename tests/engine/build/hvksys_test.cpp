/*
 * Tuning settings are worked out from built-in defaults, then the tuning file, then the caller's
 * parameters, with a value out of range leaving or resetting what came before. Each case puts a
 * fixture in place as HVKSYS in a scratch directory, reads it through hvk_SysFileRead and compares
 * the resulting settings. The configured directory is global state, so it is set before each test
 * and cleared afterwards.
 */
#include "engine/build/hvksys.h"

#include "engine/core/hvkpath.h"
#include "tests/engine/fs_fixture.h"

namespace {

class TuningTest : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        hvk_SetConfigDir(dir.c_str());
    }
    void TearDown() override {
        hvk_SetConfigDir(nullptr);
        ScratchDir::TearDown();
    }
    // A null name writes nothing, which gives the cases without a tuning file; the caller must
    // have removed an earlier one.
    void useFixture(const char* name) {
        if (name == nullptr) return;
        spit(path("HVKSYS"), slurp(std::string(TVX_FIXTURES) + "/engine/hvksys/" + name));
    }
};

struct TuneCase {
    const char* what;
    const char* fixture;  // null: no tuning file
    char mode;
    bool withSysp;
    HvkSysParm sysp;
    int32_t pool, growth;
    char display, sw;
};

HvkSysParm sp(int32_t pool, int32_t delta, uint8_t display, uint8_t sw, uint8_t unit) {
    HvkSysParm p{};
    p.poolsize = pool;
    p.poolsizedelta = delta;
    p.displaylog = display;
    p.sysswitch = sw;
    p.unit = unit;
    return p;
}

// Mode 'B' takes the file's first column and 'O' the second. Megabytes are multiplied out: 16
// becomes 16 * 1048576 = 16777216. The limit of 0x2400000, or 37748736, holds for file values,
// while the caller's 50000000 passes above it.
TEST_F(TuningTest, PrecedenceOfDefaultsFileAndCaller) {
    const TuneCase cases[] = {
        {"defaults, batch", nullptr, 'B', false, {}, 8388608, 1048576, 'D', 'N'},
        {"defaults, online", nullptr, 'O', false, {}, 1048576, 1048576, 'D', 'N'},
        {"first column: 4096 is out of range", "twocol", 'B', false, {}, 8388608, 2000000, 'N', 'Y'},
        {"second column; line 6 has none", "twocol", 'O', false, {}, 20000000, 3000000, 'D', 'N'},
        {"0 and 500 become the defaults", "short", 'B', false, {}, 8388608, 1048576, 'D', 'N'},
        {"megabytes: 16 taken, 3000 refused", "megabytes", 'B', false, {}, 16777216, 1048576, 'D', 'N'},
        {"file values capped at the work-buffer limit",
         "oversized",
         'B',
         false,
         {},
         0x2400000,
         9000,
         'D',
         'N'},
        {"caller's bytes below range leave the file", "megabytes", 'B', true, sp(4096, 0, 0, 0, 0), 16777216,
         1048576, 'D', 'N'},
        {"caller's megabyte 0 restores the default", "megabytes", 'B', true, sp(0, 2, 0, 0, 'M'), 8388608,
         2097152, 'D', 'N'},
        {"caller's bytes override", "twocol", 'B', true, sp(50000000, 9000, 'D', 'N', 0), 50000000, 9000, 'D',
         'N'},
        {"caller's invalid letters leave the file", "twocol", 'B', true, sp(0, 0, 'X', 'Q', 0), 8388608,
         2000000, 'N', 'Y'},
    };
    for (const TuneCase& c : cases) {
        ::unlink(path("HVKSYS").c_str());
        useFixture(c.fixture);
        HvkSysSettings s;
        // A fill that matches no expected value makes a field that the call leaves unset show up;
        // the 99 in group does the same.
        memset(&s, 0x7f, sizeof s);
        int32_t group = 99;
        hvk_SysFileRead(c.mode, c.withSysp ? &c.sysp : nullptr, &s, 0, &group);
        EXPECT_EQ(c.pool, s.poolsize) << c.what;
        EXPECT_EQ(c.growth, s.growth) << c.what;
        EXPECT_EQ(c.display, s.display) << c.what;
        EXPECT_EQ(c.sw, s.sysswitch) << c.what;
        EXPECT_EQ('N', s.unit) << c.what;
        EXPECT_EQ(0, s.zero1);
        EXPECT_EQ(0, group);
    }
}

// The directory "elsewhere" holds no tuning file, so the defaults come back although HVKSYS exists
// one level up.
TEST_F(TuningTest, LooksInTheConfiguredDirectoryOnly) {
    useFixture("twocol");
    hvk_SetConfigDir(path("elsewhere").c_str());
    HvkSysSettings s;
    hvk_SysFileRead('B', nullptr, &s, 0, nullptr);
    EXPECT_EQ(8388608, s.poolsize);
    EXPECT_EQ('D', s.display);
    hvk_SetConfigDir(dir.c_str());
    hvk_SysFileRead('B', nullptr, &s, 0, nullptr);
    EXPECT_EQ('N', s.display);
}

}  // namespace
