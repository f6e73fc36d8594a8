/* A fresh temporary directory per test, with a small tree:
 *   a.txt ("alpha"), ro.txt (read only, "frozen"), .hidden, sub/b.idx,
 *   sub/deeper/c, link -> a.txt, dirlink -> sub
 * Removed again after the test, whatever the test left behind (a scratch
 * folder of tests/support). */
#ifndef TESTS_BASE_FS_FIXTURE_H
#define TESTS_BASE_FS_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/read_file.h"
#include "tests/support/scratch_dir.h"

class TempTree : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_scratch.made());
        m_root = m_scratch.path();
        write("a.txt", "alpha");
        write("ro.txt", "frozen");
        chmod(path("ro.txt").c_str(), 0444);
        write(".hidden", "h");
        std::filesystem::create_directories(path("sub/deeper"));
        write("sub/b.idx", "b");
        write("sub/deeper/c", "c");
        std::filesystem::create_symlink(path("a.txt"), path("link"));
        std::filesystem::create_directory_symlink(path("sub"), path("dirlink"));
    }

    std::string path(const std::string& relative) const { return m_root + "/" + relative; }

    void write(const std::string& relative, const std::string& content) const {
        std::ofstream(path(relative), std::ios::binary) << content;
    }

    std::string read(const std::string& relative) const { return tvxtest::readFile(path(relative)); }

    bool exists(const std::string& relative) const {
        struct stat st {};
        return lstat(path(relative).c_str(), &st) == 0;
    }

    tvxtest::ScratchDir m_scratch{"zolfs"};
    std::string m_root;
};

#endif
