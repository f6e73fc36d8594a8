// The DDL scripts the project ships, as executeDDL and `xdqkit sql` read
// them: every statement ended by ";" as the last character of its last
// line, so that none is left unrun, and no line over 99 characters.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> shippedScripts() {
    std::vector<fs::path> scripts;
    const fs::path root(TVX_SOURCE_DIR);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name.front() == '.' || (it.depth() == 0 && name == "build"))) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && it->path().extension() == ".ddl") scripts.push_back(it->path());
    }
    return scripts;
}

TEST(ShippedScripts, EveryStatementEndsWithASemicolonAndNoLineIsOver99Characters) {
    const std::vector<fs::path> scripts = shippedScripts();
    ASSERT_GE(scripts.size(), 2u);
    for (const fs::path& script : scripts) {
        std::ifstream in(script, std::ios::binary);
        bool open = false;  // text collected after the last ";"
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            const std::string where = script.string() + ":" + std::to_string(number);
            EXPECT_LE(line.size(), 99u) << where;
            EXPECT_EQ(line.find('\r'), std::string::npos) << where;
            const size_t first = line.find_first_not_of(" \t");
            if (first == std::string::npos || line.compare(first, 2, "--") == 0) continue;
            const size_t last = line.find_last_not_of(" \t");
            EXPECT_EQ(last, line.size() - 1) << where << ": blanks at the end";
            open = line[last] != ';';
        }
        EXPECT_FALSE(open) << script << ": the last statement has no \";\"";
    }
}

}  // namespace
