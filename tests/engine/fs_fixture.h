/* A scratch directory per test and helpers to look at what the engine
 * left on disk. */
#ifndef TESTS_ENGINE_FS_FIXTURE_H
#define TESTS_ENGINE_FS_FIXTURE_H

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/read_file.h"
#include "tests/support/scratch_dir.h"

class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override {
        scratch.emplace("hvktest");
        ASSERT_TRUE(scratch->made());
        dir = scratch->path();
    }
    void TearDown() override { scratch.reset(); }

    std::string path(const std::string& name) const { return dir + "/" + name; }
    static bool exists(const std::string& p) {
        struct stat st;
        return ::stat(p.c_str(), &st) == 0;
    }
    static bool isDir(const std::string& p) {
        struct stat st;
        return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    /* The linked copy that a maintenance run of index name in d works on
     * (its temporary name holds '!'); empty when there is none. */
    static std::string runCopy(const std::string& d, const std::string& name) {
        for (const auto& e : std::filesystem::directory_iterator(d)) {
            std::string n = e.path().filename().string();
            if (n.find('!') != std::string::npos &&
                n.compare(0, std::min<size_t>(name.size(), 1), name, 0, 1) == 0)
                return e.path().string();
        }
        return "";
    }
    static std::string slurp(const std::string& p) { return tvxtest::readFile(p); }
    static void spit(const std::string& p, const std::string& data) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << data;
    }

    std::optional<tvxtest::ScratchDir> scratch;
    std::string dir;
};

#endif
