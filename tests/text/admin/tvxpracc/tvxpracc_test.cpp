// tvxpracc as a child process where the cache controller cannot be built:
// the exit code 1 and, when the command line names an error file, the
// controller's error in it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/scratch_dir.h"
#include "tests/text/admin/worker_test_util.h"

namespace {

using workertest::readFile;

// The kind and code of the newest entry of a flat form.
std::string kindAndCode(const std::string& form) {
    const size_t kindEnd = form.find('\0');
    const size_t codeEnd = kindEnd == std::string::npos ? kindEnd : form.find('\0', kindEnd + 1);
    if (codeEnd == std::string::npos) return "damaged";
    return form.substr(0, kindEnd) + " " + form.substr(kindEnd + 1, codeEnd - kindEnd - 1);
}

TEST(CacheWorker, AControllerThatCannotBeBuiltEndsWithOne) {
    tvxtest::ScratchDir dir;
    ASSERT_TRUE(dir.made());
    const std::string parameters = dir.file("acc.par"), errors = dir.file("acc0.err");
    struct Case {
        const char* what;
        std::string file;  // the parameter file's bytes
        std::string form;  // the error file's newest entry afterwards
    };
    const std::vector<Case> cases = {
        {"no index identifier", "STRING\r\n-i INST\r\n-d TVXDB\r\nWORD32\r\n-c 1208\r\nNODE\r\n-n\r\nEND\r\n",
         "4 103"},
        {"no parameter file", "", "4 112"},  // the argument list's own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(errors, std::ios::binary) << workertest::starterBytes();
        std::remove(parameters.c_str());
        if (!c.file.empty()) std::ofstream(parameters, std::ios::binary) << c.file;
        EXPECT_EQ(workertest::runProgram({TVX_PRACC, "-n", "0", "-p", parameters, "-e", errors}), 1);
        EXPECT_EQ(kindAndCode(readFile(errors)), c.form);
    }
    // a command line without the error file leaves nothing to write
    EXPECT_EQ(workertest::runProgram({TVX_PRACC, "-n", "0"}), 1);
}

}  // namespace
