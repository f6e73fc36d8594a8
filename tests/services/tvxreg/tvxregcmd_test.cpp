// The registration tool's command line in the test's process: the parser's
// results and its one usage error, the checks of the instance name and the
// partition text, and the trace of the command line without the password.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/host_trace.h"
#include "tests/host/host_test_util.h"
#include "tests/services/tvxreg/tvxreg_entries.h"
#include "tvxgetopt.h"
#include "tvxreg.h"

namespace {

struct Parsed {
    uint32_t rc = 0;
    std::string keyWord, installation, instance, partition, user, password, description;
    bool fileDeletion = false, quiet = false, help = false;
    std::string errors;
};

// One scan per process: the scanner's state starts over for each case.
Parsed parse(std::vector<std::string> words) {
    words.insert(words.begin(), "tvxreg");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    tvx::optind = 1;
    tvx::optnext = nullptr;
    tvx::opterr = 1;
    Parsed p;
    TvxError error;
    p.rc = parseRegistrationArguments(static_cast<int>(words.size()), argv.data(), p.keyWord, p.installation,
                                      p.instance, p.partition, p.user, p.password, p.description,
                                      p.fileDeletion, p.quiet, p.help, error);
    p.errors = entriesOf(error);
    return p;
}

// The parse's values as "keyword|instance|partition|user|password|
// description|flags", the flags the letters of -f, -q and -? that were set.
std::string summary(const Parsed& p) {
    std::string flags = std::string(p.fileDeletion ? "f" : "") + (p.quiet ? "q" : "") + (p.help ? "?" : "");
    return p.keyWord + "|" + p.instance + "|" + p.partition + "|" + p.user + "|" + p.password + "|" +
           p.description + "|" + flags;
}

struct ParseCase {
    const char* name;
    std::vector<std::string> words;
    uint32_t rc;
    std::string errors;
    std::string values;  // as summary() gives them
};

class RegistrationCommandLine : public testing::TestWithParam<ParseCase> {};

TEST_P(RegistrationCommandLine, ParsesTheWordsAndRecordsOneUsageError) {
    const ParseCase& c = GetParam();
    const Parsed p = parse(c.words);
    EXPECT_EQ(p.rc, c.rc);
    EXPECT_EQ(p.errors, c.errors);
    EXPECT_EQ(summary(p), c.values);
}

INSTANTIATE_TEST_SUITE_P(
    Parser, RegistrationCommandLine,
    testing::Values(
        ParseCase{"NoArgument", {}, 1, "150/3", "||||||"},
        ParseCase{"RegisterAlone", {"register"}, 0, "", "REGISTER||||||"},
        ParseCase{"GroupedFlags", {"Register", "inst1", "-n", "2", "-fq"}, 0, "", "REGISTER|inst1|2||||fq"},
        // The option is left to the scanner, which stops at inst1.
        ParseCase{
            "OptionBeforeTheInstance", {"register", "-n", "2", "inst1"}, 1, "151/7 -n", "REGISTER||2||||"},
        // The argument is consumed and the options after it still scanned.
        ParseCase{
            "DashInsideTheInstance", {"register", "inst-1", "-q"}, 1, "151/7 inst-1", "REGISTER||||||q"},
        ParseCase{"OptionsAfterHelp", {"help", "-n", "2"}, 0, "", "HELP||2||||"},
        ParseCase{"TwoCommasInTheUser",
                  {"register", "inst1", "-u", "bob,pa,ss", "-d", "my service"},
                  0,
                  "",
                  "REGISTER|inst1||bob|pa,ss|my service|"},
        ParseCase{"UserWithoutPasswordAndGluedValue",
                  {"unregister", "inst1", "-ubob", "-c", "XDQCOPY2"},
                  0,
                  "",
                  "UNREGISTER|inst1||bob|||"},
        ParseCase{"UserBeginsWithAComma",
                  {"register", "inst1", "-u", ",secret"},
                  0,
                  "",
                  "REGISTER|inst1|||secret||"},
        ParseCase{"LaterOptionWins", {"register", "inst1", "-n", "1", "/n2"}, 0, "", "REGISTER|inst1|2||||"},
        ParseCase{"ValueOptionLast", {"register", "inst1", "-d"}, 0, "", "REGISTER|inst1|||||"},
        ParseCase{"ScanEndsAtAPlainWord", {"register", "inst1", "extra", "-q"}, 0, "", "REGISTER|inst1|||||"},
        ParseCase{
            "DoubleDashEndsTheOptions", {"register", "inst1", "--", "-q"}, 0, "", "REGISTER|inst1|||||"},
        // The q after the unknown letter is skipped.
        ParseCase{"UnknownLetter", {"register", "inst1", "-xq"}, 1, "151/9 x", "REGISTER|inst1|||||"},
        ParseCase{"SlashSwitch", {"register", "inst1", "/n", "3", "/?"}, 0, "", "REGISTER|inst1|3||||?"},
        // No letter: an empty insert, stored as a blank.
        ParseCase{"LoneSlash", {"register", "inst1", "/"}, 1, "151/9  ", "REGISTER|inst1|||||"},
        // The keyword's error comes first and is the only one.
        ParseCase{"MisspeltKeyWord", {"regster", "x-y", "-x"}, 1, "151/5 regster", "REGSTER||||||"}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

struct TargetCase {
    const char* instance;
    const char* partition;
    std::string errors;
};

TEST(RegistrationTarget, NeedsAHostInstanceNameAndAPartitionNumber) {
    const TargetCase cases[] = {
        {"inst1", "", ""},
        {"I_2345678", "", "151/11 I_2345678"},  // nine characters
        {"Ab_9", "0", ""},
        {"", "", "151/11  "},  // an empty insert is stored as a blank
        {"1inst", "", "151/11 1inst"},
        {"../x", "", "151/11 ../x"},
        {"in st", "", "151/11 in st"},
        {"INST1", "9999", ""},
        {"INST1", "03", "151/13 03"},
        {"INST1", "x", "151/13 x"},
        {"INST1", "10000", "151/13 10000"},
        {"INST1", "-1", "151/13 -1"},
    };
    for (const TargetCase& c : cases) {
        TvxError error;
        EXPECT_EQ(checkRegistrationTarget(c.instance, c.partition, error), c.errors.empty() ? 0u : 1u)
            << c.instance << " " << c.partition;
        EXPECT_EQ(entriesOf(error), c.errors) << c.instance << " " << c.partition;
    }
}

// Every form in which the scanner takes a -u value leaves its password out
// of the trace; the user and the other arguments are traced.
TEST(RegistrationCommandLineTrace, LeavesThePasswordOut) {
    hosttest::TempInstance instance;
    ASSERT_EQ(hostTraceSetMask(0x20000), 0);
    char path[1024] = {0};
    hostTraceFilePath(path, sizeof path);
    const std::vector<std::vector<std::string>> lines = {
        {"register", "inst1", "-u", "bob1,secret1"},  {"register", "inst1", "-ubob2,secret2"},
        {"register", "inst1", "/u", "bob3,secret3"},  {"register", "inst1", "-qubob4,secret4"},
        {"register", "-u", "bob5,secret5", "inst1"},  {"register", "inst1", "-:u", "bob6,secret6"},
        {"register", "inst1", "-d", "-u", "keep,me"},
    };
    for (const auto& words : lines) EXPECT_EQ(parse(words).errors.find("secret"), std::string::npos);
    hostTraceSetMask(0);
    std::ifstream in(path);
    const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(trace.find("secret"), std::string::npos) << trace;
    for (const char* shown : {"bob1,", "-ubob2,", "bob3,", "-qubob4,", "bob5,", "bob6,", "-u", "keep,me"})
        EXPECT_NE(trace.find(shown), std::string::npos) << shown << "\n" << trace;
}

}  // namespace
