// The test-mode header and the test file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/host.h"
#include "tests/host/host_test_util.h"
#include "tests/support/scratch_dir.h"
#include "tvxudf_testmode.h"

namespace {

namespace fs = std::filesystem;
using hosttest::readFile;

class TestModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(hostSetPartitionNumber(1), 0);
        ASSERT_TRUE(dir.made());
        ::setenv(TVX_TESTFILE_DIR_VARIABLE, dir.path().c_str(), 1);
    }
    void TearDown() override { ::unsetenv(TVX_TESTFILE_DIR_VARIABLE); }
    size_t filesInDir() const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++n;
        return n;
    }

    const tvxtest::ScratchDir dir{"tvxudf-testmode"};
    TvxTestRecord record{};
};

TEST_F(TestModeTest, FileAndValueOnPartitionOne) {
    const char* arg = "@FILE=trace,MINCOST=2.5@\"word\"";
    ASSERT_EQ(TvxUDFCheckForTestMode(&arg, &record), 1);
    EXPECT_STREQ(arg, "\"word\"");
    EXPECT_EQ(record.fileActive, 1);
    EXPECT_STREQ(record.fileName, "trace.0001");
    EXPECT_EQ(record.set[TVX_TEST_MINCOST], 1);
    EXPECT_FLOAT_EQ(record.values[TVX_TEST_MINCOST], 2.5f);
    EXPECT_EQ(record.set[TVX_TEST_CPU_BASE], 0);

    TvxUDFWriteTestFile(&record, "cost %d\n", 7);
    TvxUDFWriteTestFile(&record, "%s\n", "again");
    const std::string file = dir.file("trace.0001");
    EXPECT_EQ(readFile(file), "cost 7\nagain\n");
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TestModeTest, HeaderShapes) {
    const struct {
        const char* name;
        const char* argument;
        uint8_t flag;
        const char* rest;
        uint8_t fileActive;
        const char* fileName;
    } cases[] = {
        {"no header", "\"a\"", 0, "\"a\"", 0, ""},
        {"PERF names a file, test mode stays off", "@PERF=p,FILE=f@x", 0, "x", 1, "p.0001"},
        {"a single @", "@", 1, "", 0, ""},
        {"no closing @", "@FILE=f \"a\"", 1, "FILE=f \"a\"", 0, ""},
        {"unknown options", "@WHATEVER,X=1@y", 1, "y", 0, ""},
        {"name up to the comma", "@MINCOST=1,FILE=ab,CPU_BASE=2@z", 1, "z", 1, "ab.0001"},
    };
    for (const auto& c : cases) {
        TvxTestRecord r{};
        const char* arg = c.argument;
        EXPECT_EQ(TvxUDFCheckForTestMode(&arg, &r), c.flag) << c.name;
        EXPECT_STREQ(arg, c.rest) << c.name;
        EXPECT_EQ(r.fileActive, c.fileActive) << c.name;
        EXPECT_STREQ(r.fileName, c.fileName) << c.name;
    }
}

TEST_F(TestModeTest, NamesAreSubstringsAndTheFirstCounts) {
    const char* arg = "@FIRSTCPU_BASE=3,PRIMKEY_PUSHDOWN_DISABLED,CPU_BASE=9,RETURN_REIO=-1.5e2@";
    ASSERT_EQ(TvxUDFCheckForTestMode(&arg, &record), 1);
    EXPECT_EQ(record.set[TVX_TEST_FIRSTCPU_BASE], 1);
    EXPECT_EQ(record.set[TVX_TEST_CPU_BASE], 1);
    EXPECT_FLOAT_EQ(record.values[TVX_TEST_CPU_BASE], 3.0f);
    EXPECT_FLOAT_EQ(record.values[TVX_TEST_RETURN_REIO], -150.0f);
    EXPECT_EQ(record.primaryKeyPushdownDisabled, 1);
    EXPECT_EQ(record.set[TVX_TEST_IO_BASE], 0);
}

TEST_F(TestModeTest, WritesNothingOutsideThePlainCase) {
    const std::string longName(253, 'n');
    for (const std::string& name :
         {std::string("../escape"), std::string("a/b"), longName, std::string("..")}) {
        TvxTestRecord r{};
        const std::string header = "@FILE=" + name + "@";
        const char* arg = header.c_str();
        EXPECT_EQ(TvxUDFCheckForTestMode(&arg, &r), 1) << name;
        EXPECT_EQ(r.fileActive, 1) << name;
        TvxUDFWriteTestFile(&r, "line\n");
    }
    EXPECT_EQ(filesInDir(), 0u);
    EXPECT_FALSE(fs::exists(fs::path(dir.path()).parent_path() / "escape.0001"));

    // A symbolic link in the test directory is not followed.
    const std::string target = dir.path() + "-target";
    hosttest::writeFile(target, "kept");
    ASSERT_EQ(::symlink(target.c_str(), dir.file("link.0001").c_str()), 0);
    const char* arg = "@FILE=link@";
    TvxUDFCheckForTestMode(&arg, &record);
    TvxUDFWriteTestFile(&record, "line\n");
    EXPECT_EQ(readFile(target), "kept");
    fs::remove(target);

    // Without a test directory, or with a relative one, nothing is written.
    const char* plain = "@FILE=plain@";
    TvxUDFCheckForTestMode(&plain, &record);
    const fs::path before = fs::current_path();
    fs::current_path(fs::path(dir.path()).parent_path());
    ::setenv(TVX_TESTFILE_DIR_VARIABLE, fs::path(dir.path()).filename().c_str(), 1);
    TvxUDFWriteTestFile(&record, "line\n");
    fs::current_path(before);
    ::unsetenv(TVX_TESTFILE_DIR_VARIABLE);
    TvxUDFWriteTestFile(&record, "line\n");
    EXPECT_FALSE(fs::exists(dir.file("plain.0001")));
}

}  // namespace
