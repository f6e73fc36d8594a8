// Runs of the control programs' main routines in the test process, as the
// partition distribution starts them: the seven words, a parameter file in
// the distribution's format and an error file that holds a preset text,
// which the run must replace; the error object read back from it.
#ifndef TESTS_SERVICES_CONTROL_CONTROL_FIXTURE_H
#define TESTS_SERVICES_CONTROL_CONTROL_FIXTURE_H

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/read_file.h"
#include "tvxerror.h"

namespace controltest {

using Parameters = std::vector<std::pair<std::string, std::string>>;

using tvxtest::readFile;

// The code and reason of the current entry, printable (the error file's
// flat form carries codes and inserts, no reasons).
struct Entry {
    int32_t code;
    uint64_t reason;
    bool operator==(const Entry&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << e.code << " (reason " << e.reason << ")";
}
inline Entry entryOf(const TvxError& error) {
    return {error.currentEntry().errorCode, error.currentEntry().reason};
}
inline std::string insert(const TvxError& error, int i) {
    const TvxErrorEntry& e = error.currentEntry();
    return i < e.insertCount ? std::string(e.insertTexts[i], static_cast<size_t>(e.insertLengths[i])) : "";
}

constexpr char kPreset[] = "preset";

class ProgramRun {
public:
    explicit ProgramRun(std::string folder) : folder_(std::move(folder)) {}

    // The string parameters in order, then the partition parameter "-n"
    // when asked for; words other than 7 cut or extend the command line.
    int run(int (*entry)(int, char**), const Parameters& parameters, bool partition = true,
            size_t words = 7) {
        const std::string parameterFile = folder_ + "/run.par";
        errorFile_ = folder_ + "/run.err";
        std::string text;
        if (!parameters.empty()) {
            text += "STRING\r\n";
            for (const auto& [name, value] : parameters) text += name + " " + value + "\r\n";
        }
        if (partition) text += "NODE\r\n-n\r\n";
        text += "END\r\n";
        std::ofstream(parameterFile, std::ios::binary | std::ios::trunc) << text;
        std::ofstream(errorFile_, std::ios::binary | std::ios::trunc) << kPreset;
        std::vector<std::string> all = {"program", "-n", "0", "-p", parameterFile, "-e", errorFile_, "extra"};
        all.resize(words);
        std::vector<char*> argv;
        for (std::string& word : all) argv.push_back(word.data());
        argv.push_back(nullptr);
        return entry(static_cast<int>(words), argv.data());
    }
    // The error file as the run left it.
    std::string errorText() const { return readFile(errorFile_); }
    // The error object of the error file; a clean one when it holds none.
    TvxError reported() const {
        const std::string text = errorText();
        TvxError error;
        EXPECT_EQ(TvxErrorImportBuffer(text.data(), text.size(), &error.ivErrorInfo), 0u) << text;
        return error;
    }

private:
    std::string folder_;
    std::string errorFile_;
};

}  // namespace controltest

#endif
