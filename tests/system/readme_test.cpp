// The README's road as written: every section of README.md that holds
// commands but the build's is taken from it, their commands run one after
// the other by one shell started in the source folder, on kit instances of
// the test's own, and what each prints is compared with the README's "#>"
// lines below it ("…" stands for any text of a line), so that the README
// cannot drift from the product.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/read_file.h"
#include "tests/support/scratch_dir.h"

namespace {

// The sections in the order they run: the searches from SQL need the road's
// index, before it is taken down.
const std::vector<std::string> kSections = {"A text index through the command language",
                                            "Searching from SQL on a kit instance",
                                            "The search language",
                                            "Names",
                                            "Taking it down",
                                            "A partitioned instance"};
// The commands of this section are the suite and the road themselves.
const std::string kBuild = "Build and test";
// The end of a step's output, written by the shell.
const std::string kEnd = "\036readme-end";

// One step of the README: lines of commands and what they print together.
struct Step {
    std::string commands;
    std::vector<std::string> expected;
};

using tvxtest::readFile;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string rstrip(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// The indented lines of each section that holds any.
std::map<std::string, std::vector<std::string>> codeOf(const std::string& readme) {
    std::map<std::string, std::vector<std::string>> code;
    std::string section;
    for (const std::string& line : lines(readme)) {
        if (line.rfind("## ", 0) == 0) {
            section = line.substr(3);
            continue;
        }
        if (!section.empty() && line.rfind("    ", 0) == 0) code[section].push_back(line.substr(4));
    }
    return code;
}

// The indented lines of kSections, in their order.
std::vector<std::string> roadOf(const std::map<std::string, std::vector<std::string>>& code) {
    std::vector<std::string> road;
    for (const std::string& name : kSections) {
        const auto section = code.find(name);
        if (section != code.end()) road.insert(road.end(), section->second.begin(), section->second.end());
    }
    return road;
}

// The steps: a run of command lines and the "#>" lines after it. The build
// command is the test's dependencies.
std::vector<Step> stepsOf(const std::vector<std::string>& code) {
    std::vector<Step> steps;
    bool building = false;
    bool outputs = true;
    for (const std::string& line : code) {
        if (line.rfind("#>", 0) == 0) {
            if (steps.empty()) steps.emplace_back();
            steps.back().expected.push_back(rstrip(line.substr(line.size() > 2 && line[2] == ' ' ? 3 : 2)));
            outputs = true;
            continue;
        }
        if (line.rfind("#", 0) == 0) continue;
        const bool continued = building;
        building = (building || line.rfind("cmake --build", 0) == 0) && !line.empty() && line.back() == '\\';
        if (continued || line.rfind("cmake --build", 0) == 0) continue;
        if (outputs) steps.emplace_back();
        outputs = false;
        steps.back().commands += line + "\n";
    }
    return steps;
}

// The README's names of the roots, the instance and the build replaced by
// the test's own, and its schedule's minutes by two a quarter of an hour
// from now: a scheduled update that began during the road would hold the
// index against the road's own UPDATE INDEX.
std::string localized(std::string text, const std::vector<std::string>& roots, const std::string& instance,
                      const std::string& minutes) {
    text = std::regex_replace(text, std::regex("/tmp/tvxdemo"), roots[0]);
    text = std::regex_replace(text, std::regex("/tmp/tvxparts"), roots[1]);
    text = std::regex_replace(text, std::regex("M\\(0,30\\)"), "M(" + minutes + ")");
    text = std::regex_replace(text, std::regex("\\bDEMO\\b"), instance);
    return std::regex_replace(text, std::regex("B=\\$SRC/build/dev"), "B=" + std::string(TVX_README_BUILD));
}

// An expected line against a printed one: "…" matches any text.
bool matches(const std::string& expected, const std::string& actual) {
    std::string pattern;
    const std::string ellipsis = "…";
    size_t at = 0;
    for (size_t next; (next = expected.find(ellipsis, at)) != std::string::npos; at = next + ellipsis.size())
        pattern += std::regex_replace(expected.substr(at, next - at), std::regex(R"([.^$|()\[\]{}*+?\\])"),
                                      R"(\$&)") +
                   ".*";
    pattern += std::regex_replace(expected.substr(at), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    return std::regex_match(actual, std::regex(pattern));
}

std::string joined(const std::vector<std::string>& text) {
    std::string out;
    for (const std::string& line : text) out += "  |" + line + "\n";
    return out;
}

class Shell {
public:
    Shell() : child_("/bin/bash", {"--noprofile", "--norc"}) { child_.send("exec 2>&1"); }
    ~Shell() {
        child_.closeInput();
        child_.wait();
    }
    // The commands in the shell, their input closed; what they printed.
    std::vector<std::string> run(const std::string& commands) {
        child_.send("{\n" + commands + "} </dev/null\nprintf '" + kEnd + "\\n'");
        std::vector<std::string> printed;
        for (int empties = 0;;) {
            const std::string line = child_.line();
            if (line == kEnd) break;
            // A shell that died leaves empty lines for ever.
            if (line.empty() && ++empties > 100000) break;
            if (!line.empty()) empties = 0;
            printed.push_back(rstrip(line));
        }
        return printed;
    }

private:
    tvxtest::ChildProcess child_;
};

TEST(Readme, TheRoadRunsAsWritten) {
    const std::map<std::string, std::vector<std::string>> code =
        codeOf(readFile(TVX_README_SOURCE "/README.md"));
    for (const auto& [section, lines] : code)
        EXPECT_TRUE(section == kBuild ||
                    std::find(kSections.begin(), kSections.end(), section) != kSections.end())
            << "the README's section \"" << section << "\" holds commands that no test runs";
    for (const std::string& section : kSections)
        EXPECT_TRUE(code.count(section) != 0)
            << "the README has no section \"" << section << "\" of commands";
    const std::vector<Step> steps = stepsOf(roadOf(code));
    ASSERT_GT(steps.size(), 20u) << "the README's sections were not found";
    tvxtest::ScratchDir scratch("tvxreadme");
    ASSERT_TRUE(scratch.made());
    // The instance owner passes through to the roots.
    ::chmod(scratch.path().c_str(), 0711);
    const std::vector<std::string> roots = {scratch.file("root"), scratch.file("parts")};
    const std::string instance = TVX_README_INSTANCE;
    ASSERT_EQ(::chdir(TVX_README_SOURCE), 0);
    const time_t now = ::time(nullptr);
    tm local{};
    ::localtime_r(&now, &local);
    const int soon = (local.tm_min + 15) % 60;
    const std::string minutes = std::to_string(std::min(soon, (soon + 30) % 60)) + "," +
                                std::to_string(std::max(soon, (soon + 30) % 60));
    {
        Shell shell;
        for (const Step& step : steps) {
            const std::string commands = localized(step.commands, roots, instance, minutes);
            std::vector<std::string> expected;
            for (const std::string& line : step.expected)
                expected.push_back(localized(line, roots, instance, minutes));
            const std::vector<std::string> printed = shell.run(commands);
            bool same = printed.size() == expected.size();
            for (size_t i = 0; same && i < printed.size(); ++i) same = matches(expected[i], printed[i]);
            EXPECT_TRUE(same) << "commands:\n"
                              << commands << "README shows:\n"
                              << joined(expected) << "printed:\n"
                              << joined(printed);
            if (!same) break;
        }
    }
    // After a step that failed: whatever of the instances is left, their
    // services stopped and unregistered by the programs of their
    // installation folders.
    if (HasFailure()) {
        Shell shell;
        const std::string kit = "bash " TVX_README_SOURCE "/platform/host/kit/xdqkit";
        for (const std::string& root : roots) {
            const std::string owner = kit + " owner " + root + " --instance " + instance + " -- ";
            std::string commands = "cd " + scratch.path() + "\n" + owner + "xdqtext stop force\n";
            for (const char* partition : {"", " -n 0", " -n 1"})
                commands += owner + "tvxreg unregister " + instance + partition + " -f\n";
            shell.run(commands + kit + " destroy " + root + " --instance " + instance + "\n");
        }
    }
}

}  // namespace
