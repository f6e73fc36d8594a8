// xdqextth as an administrator runs it: its standard output against the
// catalogue's texts of the messages it should print, its exit status, and
// real compilations through libtvxcnt20.so.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hvkcnetapi.h"
#include "tests/host/host_test_util.h"
#include "tests/services/thesc/thesc_entry.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"
#include "tvxadmin.h"
#include "tvxconui.h"
#include "tvxthesc.h"

namespace {

struct Message {
    int32_t number;
    std::vector<std::string> inserts;
};

// The catalogue's text of the messages, one a line (errors from 100 on are
// recorded as errors, the others as information: the text is the same).
std::string texts(const std::vector<Message>& messages) {
    std::string out;
    for (const Message& m : messages) {
        // A new error object for each message keeps the generated text to that one message, so the
        // results can be joined in the order given.
        TvxError error;
        // Numbers from 800 to 840 take the information branch along with those below 100. That
        // covers the banner 832 and the help and verbose messages 801, 811 and 831.
        if (m.number >= 841 || (m.number >= 100 && m.number < 800))
            TvxErrorSetTvxError(m.number, tvxThescProbe(1003), 1, &error.ivErrorInfo);
        else
            TvxErrorSetTvxInformational(m.number, tvxThescProbe(1003), 1, &error.ivErrorInfo);
        // Inserts are added to a message already recorded, so this has to come after the call that
        // sets it, and in the order the text uses them.
        for (const std::string& i : m.inserts) TvxErrorAddMsgString(i.c_str(), &error.ivErrorInfo);
        char buffer[2048] = {0};
        TvxErrorGenerateMessage("tvxadm.mo", &error.ivErrorInfo, sizeof buffer, buffer, true);
        out += std::string(buffer) + "\n";
    }
    return out;
}

struct Outcome {
    std::string output;
    int exitStatus;
};

// Runs the program and reads as many lines as expected holds, then one
// more that must be the end.
Outcome run(const std::vector<std::string>& args, const std::string& expected) {
    tvxtest::ChildProcess child(TVX_XDQEXTTH, args);
    child.closeInput();
    Outcome got{};
    // The number of newlines in expected says how many lines to read. Its wording is not looked at
    // here; the caller compares the result.
    for (size_t n = std::count(expected.begin(), expected.end(), '\n'); n > 0; --n)
        got.output += child.line() + "\n";
    // At the end of the output this adds an empty string. If the program prints a line too many,
    // that line lands here and the caller's comparison fails.
    got.output += child.line();
    got.exitStatus = child.wait();
    return got;
}

// Every line of the output, up to its end or the message that ends a run.
std::vector<std::string> linesUntil(tvxtest::ChildProcess& child, const std::string& last) {
    std::vector<std::string> lines;
    // The limit of 64 lines ends the loop even if the awaited message does not come; the caller
    // then fails on its checks of the last line or the line count.
    for (int i = 0; i < 64; ++i) {
        lines.push_back(child.line());
        if (lines.back().rfind(last, 0) == 0) break;
    }
    return lines;
}

// Computed before main runs. It ends with the newline that texts adds, so a line read from the
// child needs one appended before the two are compared.
const std::string kBanner = texts({{832, {}}});

TEST(Xdqextth, OptionAndNameErrors) {
    tvxtest::ScratchDir scratch{"xdqextth"};
    const std::string def = scratch.file("thes.def");
    hosttest::writeFile(def, ":WORDS:RELATED\ncar\nwagon\n");
    // 5 characters of directory, 250 of name and 4 of extension make 259. Neither file exists, so
    // the shorter path gets as far as the search for the file and fails with 847, while the longer
    // one is refused for its length with 844.
    const std::string at259 = "/tmp/" + std::string(250, 'n') + ".def";
    const std::string at260 = "/tmp/" + std::string(251, 'n') + ".def";
    const struct {
        std::vector<std::string> args;
        std::vector<Message> printed;
        // The low byte of the last message's number when that is an error, such as 845 - 768 = 77,
        // and 0 after the help text.
        int exitStatus;
    } cases[] = {
        {{}, {{832, {}}, {841, {"-f"}}}, 73},
        {{"-f", def}, {{832, {}}, {841, {"-ccsid"}}}, 73},
        {{"-f", def, "-ccsid"}, {{832, {}}, {842, {"-ccsid"}}}, 74},
        {{"-f", "-ccsid", "850"}, {{832, {}}, {842, {"-f"}}}, 74},
        {{"-f", def, "-ccsid", "1200"}, {{832, {}}, {145, {"1200"}}}, 145},
        {{"-f", def, "-ccsid", "abc"}, {{832, {}}, {843, {"-ccsid"}}}, 75},
        {{"-f", def, "-ccsid", "-1208"}, {{832, {}}, {843, {"-ccsid"}}}, 75},
        {{"-F", def, "-ccsid", "850"}, {{832, {}}, {841, {"-f"}}}, 73},
        {{"-f", "/data/", "-ccsid", "850"}, {{832, {}}, {845, {}}}, 77},
        {{"-f", "/data/.def", "-ccsid", "850"}, {{832, {}}, {845, {}}}, 77},
        {{"-f", "/data/a\\b.def", "-ccsid", "850"}, {{832, {}}, {847, {"/data/a\\b.def"}}}, 79},
        {{"-f", "thes.def", "-ccsid", "850"}, {{832, {}}, {847, {"thes.def"}}}, 79},
        {{"-f", at259, "-ccsid", "850"}, {{832, {}}, {847, {at259}}}, 79},
        {{"-f", at260, "-ccsid", "850"}, {{832, {}}, {844, {at260}}}, 76},
        {{"-f", scratch.file("none.def"), "-ccsid", "850"},
         {{832, {}}, {847, {scratch.file("none.def")}}},
         79},
        {{"-quiet", "-f", scratch.file("none.def"), "-ccsid", "850"},
         {{847, {scratch.file("none.def")}}},
         79},
        {{"-?"}, {{832, {}}, {801, {}}, {811, {}}}, 0},
        {{"-?", "-quiet", "-f", def, "-ccsid", "850"}, {{832, {}}, {801, {}}, {811, {}}}, 0},
        {{"-help", "-ccsid", "x"}, {{832, {}}, {801, {}}, {811, {}}}, 0},
    };
    for (const auto& c : cases) {
        const std::string expected = texts(c.printed);
        const Outcome got = run(c.args, expected);
        EXPECT_EQ(got.output, expected) << ::testing::PrintToString(c.args);
        EXPECT_EQ(got.exitStatus, c.exitStatus) << ::testing::PrintToString(c.args);
    }
    // Both sides of the comparisons above come from the same catalogue. This makes sure that the
    // catalogue really was found and gave the message, not some substitute text.
    EXPECT_EQ(kBanner.rfind("TVX0832I ", 0), 0u) << kBanner;
}

TEST(Xdqextth, CopyrightPrintsTheLevelLinesOnly) {
    // The expected lines are produced by the administration command in this process, so the test
    // holds no level text that would need changing with a new level.
    TvxAdministration administration(0, "HELP LEVEL");
    ASSERT_EQ(administration.executeCommand(), 0u);
    testing::internal::CaptureStdout();
    administration.printResult();
    const std::string level = testing::internal::GetCapturedStdout();
    // Without real text here the runs below would be compared with nothing useful, so the test
    // stops.
    ASSERT_NE(level.find("TVX0380I"), std::string::npos) << level;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-copyright"},
                                                 {"-help", "-copyright"},
                                                 {"-copyright", "-f", "/none.def", "-ccsid", "1"}}) {
        const Outcome got = run(args, level);
        EXPECT_EQ(got.output, level) << ::testing::PrintToString(args);
        EXPECT_EQ(got.exitStatus, 0) << ::testing::PrintToString(args);
    }
}

class Compile : public ::testing::Test {
protected:
    void define(const std::string& text) { hosttest::writeFile(def, text); }
    // The terms related to word in the dictionary "thes" of dir, in display form.
    static std::vector<std::string> related(const std::string& dir, const std::string& word) {
        HvkCNETWord term{};
        // There is no length check, so word must fit into the field of the term. The record was
        // zeroed before, and the length is passed separately.
        std::memcpy(term.word, word.data(), word.size());
        term.wordLength = static_cast<uint16_t>(word.size());
        term.precision = 100;
        HvkCNETReferParm parm{};
        parm.relations = 0x40;
        parm.maxDepth = 1;
        parm.maxTerms = 16;
        // The 16 items match maxTerms, the limit given to the engine, so the two must be changed
        // together. result points into this vector, which therefore must not be resized before the
        // items are read.
        std::vector<HvkCNETReferItem> items(16);
        HvkCNETReferResult result{items.data(), 0, {}};
        HvkCNETStatus status{};
        hvkCNETrefer(nullptr, "thes", dir.c_str(), &term, &parm, 0, &result, &status);
        EXPECT_EQ(status.retcode, 0) << status.errcode;
        std::vector<std::string> terms;
        // Items with relation type 0 are left out of the answer. The terms are built from pointer
        // and length, so they need no terminating zero.
        for (uint32_t i = 0; i < result.count; ++i)
            if (items[i].relationType != 0) terms.emplace_back(items[i].term, items[i].termLength);
        return terms;
    }
    // A dictionary counts as present when all four of its files are there; a partly written one
    // gives false.
    bool hasDictionary(const std::string& dir) const {
        for (const char* ext : {".wdf", ".wdv", ".grf", ".grv"})
            if (!std::filesystem::exists(dir + "/thes" + ext)) return false;
        return true;
    }
    tvxtest::ScratchDir scratch{"xdqextth"};
    std::string def = scratch.file("thes.def");
};

TEST_F(Compile, WritesTheDictionaryAndCompilesItAnew) {
    const std::string out = scratch.file("out");
    // The target has to be made first, because the engine reports an error for a directory that is
    // missing, as the end of this test shows.
    std::filesystem::create_directory(out);
    define(":WORDS:RELATED\ncar\nwagon\n");
    const std::string expected = texts({{832, {}}, {1, {}}});
    Outcome got = run({"-f", def, "-ccsid", "1252", "-t", out}, expected);
    EXPECT_EQ(got.output, expected);
    EXPECT_EQ(got.exitStatus, 0);
    EXPECT_TRUE(hasDictionary(out));
    // With -t the files must go to the target and leave nothing beside the definition file. This
    // has to be checked before the later run without -t, which does write there.
    EXPECT_FALSE(hasDictionary(scratch.path()));
    EXPECT_EQ(related(out, "car"), std::vector<std::string>{"WAGON"});

    // The same dictionary is compiled from a changed definition. Getting TRUCK alone, without
    // WAGON, shows that the old content was replaced and not added to.
    define(":WORDS:RELATED\ncar\ntruck\n");
    got = run({"-quiet", "-f", def, "-ccsid", "1252", "-targetDirectory", out}, "");
    EXPECT_EQ(got.output, "");
    EXPECT_EQ(got.exitStatus, 0);
    EXPECT_EQ(related(out, "car"), std::vector<std::string>{"TRUCK"});

    // Without a target, beside the definition file; a directory that is
    // missing is the engine's error.
    got = run({"-f", def, "-ccsid", "1252"}, expected);
    EXPECT_EQ(got.output, expected);
    EXPECT_TRUE(hasDictionary(scratch.path()));
    // The expected text is a dummy whose two newlines make run read two lines, the banner and one
    // more. The engine's message is not fixed, just a status other than 0.
    got = run({"-f", def, "-ccsid", "1252", "-t", scratch.file("missing")}, "x\nx\n");
    EXPECT_EQ(got.output.rfind(kBanner, 0), 0u) << got.output;
    EXPECT_NE(got.exitStatus, 0) << got.output;
}

TEST_F(Compile, VerboseShowsTheCompilationBeforeTheEngineProgress) {
    define(":WORDS:RELATED\ncar\nwagon\n");
    tvxtest::ChildProcess child(TVX_XDQEXTTH, {"-v", "-f", def, "-ccsid", "1252"});
    child.closeInput();
    // The number of progress lines is the engine's affair, so reading goes on until the success
    // message instead of for a fixed count.
    const std::vector<std::string> lines = linesUntil(child, "TVX0001I");
    EXPECT_EQ(child.wait(), 0);
    // Banner, compilation message, at least one progress line and the final message make four;
    // fewer would make the indexing below run past the end.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0] + "\n", kBanner);
    EXPECT_EQ(lines[1] + "\n", texts({{831, {"thes", scratch.path() + "/", "1252"}}}));
    // The engine writes this line itself. Finding it third shows that the compiler's own two
    // messages were already out when the engine started.
    EXPECT_NE(lines[2].find("Regist start..."), std::string::npos) << lines[2];
    EXPECT_EQ(lines.back() + "\n", texts({{1, {}}}));
    EXPECT_EQ(child.line(), "");
    EXPECT_TRUE(hasDictionary(scratch.path()));
}

// A "\" is part of the name, so the dictionary name holds it, and the engine
// refuses such a name.
TEST_F(Compile, BackslashIsPartOfTheDictionaryName) {
    // The C++ literal holds one backslash, so the file is named a, backslash, b, and the file
    // system accepts it.
    const std::string named = scratch.file("a\\b.def");
    hosttest::writeFile(named, ":WORDS:RELATED\ncar\nwagon\n");
    const std::string expected = texts({{831, {"a\\b", scratch.path() + "/", "850"}}, {864, {"502"}}});
    tvxtest::ChildProcess child(TVX_XDQEXTTH, {"-f", named, "-ccsid", "850", "-v"});
    child.closeInput();
    const std::vector<std::string> lines = linesUntil(child, "TVX0864E");
    EXPECT_EQ(child.wait(), 864 & 0xFF);
    // Banner, compilation message and error are all there is: the engine refused the name before
    // printing any progress.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1] + "\n" + lines[2] + "\n", expected);
}

TEST(DefinitionFile, NamesSplitAtTheLastSlash) {
    tvxtest::ScratchDir scratch{"xdqextth"};
    // The process id keeps test runs that share a working directory from using the same file. The
    // extra .x shows that the name loses its last extension and no more.
    const std::string local = "thesc" + std::to_string(getpid()) + ".x.def";
    hosttest::writeFile(local, "");
    const struct {
        std::string name;
        uint32_t result;
        // Directory and name are filled in before the file is looked for, so they are expected
        // even with 847. A dot in a directory, as in /data/x.y/thes, is not taken for an
        // extension. A name of 256 characters is refused and left empty, while 255 pass.
        std::string dir, base, entry;
    } cases[] = {
        {local, 0, ".", "thesc" + std::to_string(getpid()) + ".x", ""},
        {"/data/thes.def", 1, "/data/", "thes", "847/5 /data/thes.def"},
        {"/data/a\\b.def", 1, "/data/", "a\\b", "847/5 /data/a\\b.def"},
        {"/data/x.y/thes", 1, "/data/x.y/", "thes", "847/5 /data/x.y/thes"},
        {"/data/", 1, "/data/", "", "845/2"},
        {"/data/.def", 1, "/data/", "", "845/4"},
        {"/" + std::string(256, 'b') + ".d", 1, "/", "", "846/3 " + std::string(256, 'b')},
        {"/" + std::string(255, 'b') + ".d", 1, "/", std::string(255, 'b'),
         "847/5 /" + std::string(255, 'b') + ".d"},
    };
    for (const auto& c : cases) {
        TvxError error;
        // Zero-filled buffers make an output that was not written compare as an empty string,
        // which the rows with a refused name rely on.
        char dir[TVX_THESC_NAME_BUFFER] = {0};
        char base[TVX_THESC_NAME_BUFFER] = {0};
        EXPECT_EQ(checkDefinitionFile(c.name.c_str(), dir, base, error), c.result) << c.name;
        EXPECT_EQ(dir, c.dir) << c.name;
        EXPECT_EQ(base, c.base) << c.name;
        EXPECT_EQ(entryOf(error), c.entry) << c.name;
    }
    // The file lies in the working directory and not in the scratch directory, so it must be
    // removed by hand. The checks above do not end the test when they fail, so this line is still
    // reached.
    std::remove(local.c_str());
}

}  // namespace
