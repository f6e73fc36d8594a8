// What the support tool's tests share: a runner that records the commands
// instead of starting them, one run of the tool with its console output and
// exit code, and a TMPDIR of the test's own, so that a test sees whether a
// run left its temporary directory behind.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "supcollect.h"
#include "supmain.h"
#include "suprunner.h"
#include "tests/support/read_file.h"
#include "tests/support/scratch_dir.h"

namespace suptest {

struct Command {
    std::string program;  // the file name of the program's path
    std::vector<std::string> arguments;
    std::string output;  // the file name of the output file
    bool operator==(const Command&) const = default;
};

inline void PrintTo(const Command& c, std::ostream* os) {
    *os << c.program;
    for (const std::string& a : c.arguments) *os << " [" << a << "]";
    *os << " >> " << c.output;
}

inline std::string baseName(const std::string& path) { return std::filesystem::path(path).filename(); }

// Records every command; appends what `answer` gives for it (none when
// unset) to the output file, as the program would, creating the file.
class RecordingRunner : public SupportCommandRunner {
public:
    void run(const std::string& program, const std::vector<std::string>& arguments,
             const std::string& outputFile) override {
        paths.push_back(program);
        outputPaths.push_back(outputFile);
        commands.push_back({baseName(program), arguments, baseName(outputFile)});
        std::ofstream out(outputFile, std::ios::app | std::ios::binary);
        if (answer) out << answer(commands.back());
    }
    std::vector<std::string> paths;
    std::vector<std::string> outputPaths;
    std::vector<Command> commands;
    std::function<std::string(const Command&)> answer;
};

using tvxtest::readFile;

struct Outcome {
    int exitCode;
    std::string console;
};

// One run of the tool in this process with `arguments` after its name.
inline Outcome runTool(std::vector<std::string> arguments, SupportCommandRunner& runner) {
    arguments.insert(arguments.begin(), "xdqextsupport");
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    const int code = supportMain(static_cast<int>(arguments.size()), argv.data(), runner);
    return {code, testing::internal::GetCapturedStdout()};
}

// The collector of a run with `arguments` after the program's name, its
// connection step done; what both print is dropped. Empty (and the test
// failed) when the run ended early.
inline std::unique_ptr<SupportCollector> connectedCollector(std::vector<std::string> arguments,
                                                            SupportCommandRunner& runner) {
    arguments.insert(arguments.begin(), "xdqextsupport");
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::unique_ptr<SupportCollector> collector;
    testing::internal::CaptureStdout();
    try {
        collector =
            std::make_unique<SupportCollector>(static_cast<int>(arguments.size()), argv.data(), runner);
        collector->connect();
    } catch (const SupportCollector::EarlyEnd&) {
        collector.reset();
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    if (!collector) ADD_FAILURE() << "the run ended early: " << printed;
    return collector;
}

// TMPDIR points into a scratch folder for the object's life.
class OwnTmpdir {
public:
    OwnTmpdir() {
        if (const char* old = getenv("TMPDIR")) old_ = old;
        setenv("TMPDIR", dir_.path().c_str(), 1);
    }
    ~OwnTmpdir() {
        if (old_)
            setenv("TMPDIR", old_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    const std::string& path() const { return dir_.path(); }
    // The entries left in it.
    std::vector<std::string> left() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
            names.push_back(entry.path().filename());
        return names;
    }

private:
    tvxtest::ScratchDir dir_{"supptmp"};
    std::optional<std::string> old_;
};

// The lines of a text without their line ends; a last line without one is
// marked.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(text.substr(from, end - from));
    if (from != text.size()) lines.push_back(text.substr(from) + "<no line end>");
    return lines;
}

// The text from `from` on; all of it when it is shorter.
inline std::string tail(const std::string& text, size_t from) {
    return from <= text.size() ? text.substr(from) : text;
}

// The configuration row whose label (at column 50) or, without one,
// description (at column 0) is `key`.
inline std::string rowWith(const std::string& body, const std::string& key) {
    for (const std::string& line : linesOf(body))
        if (line.size() >= 82 && (line.compare(0, key.size(), key) == 0 || line.find(key) == 50)) return line;
    return "<no row " + key + ">";
}

inline const std::string kFrameRule = std::string(81, '-');
inline std::string frame(const std::string& title) {
    return "\n\n" + kFrameRule + "\n" + title + "\n" + kFrameRule + "\n";
}
inline const std::string kHeaderFrame = frame(
    "THIS FILE CONTAINS XDQ VELMORA DEBUG INFORMATION TO BE SUBMITTED TO TARQ SUPPORT\n"
    "xdqextsupport version 2.0 (02/24/2005) ");

// The titles of the catalog dumps' sections, in their order.
inline const char* const kDumpTitles[] = {"get indexname, indexidentifier, format from xdqext.textcolumns",
                                          "content of xdqext.textindexes",
                                          "content of xdqext.textindexformats",
                                          "content of xdqext.indexconfiguration",
                                          "describe on tables with indexes",
                                          "number of rows of each table with indexes",
                                          "content of log-table"};

inline const std::string kUsage =
    "usage:   xdqextsupport [-l] output-file database [ table [ column ]]\n\n"
    "                        -l  get long list of files of\n"
    "                            Velmora installation\n\n"
    "example: xdqextsupport kqvsupp.out sample xdqext.texttab comment\n";

}  // namespace suptest
