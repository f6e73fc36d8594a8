// The argument list: adding and looking up, the parameter file written and
// read, the list of a partition program and its error file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "dist_test_util.h"
#include "tvxdist.h"

using disttest::entry;
using disttest::exists;
using disttest::firstTrace;
using disttest::insert;
using disttest::readFile;
using disttest::writeFile;

namespace {

// Opens the list's protected side to the tests.
class Args : public TvxArguments {
public:
    using TvxArguments::exportArgs;
    using TvxArguments::importArgs;
    using TvxArguments::ivErrorFile;
    using TvxArguments::ivParameterFile;
    using TvxArguments::ivPartition;
    using TvxArguments::ivStringParameters;
    using TvxArguments::ivWord32Parameters;
    using TvxArguments::TvxArguments;
};

// A partition program's list over a parameter file of the given text.
struct PartitionSide {
    // Both files are written before the list is built, because the Args constructor itself reads
    // the parameter file, and setErrorInformation later needs an error file that already exists.
    explicit PartitionSide(const disttest::Instance& instance, const std::string& text,
                           const std::string& partition = "2") {
        par = instance.path("args.par");
        err = instance.path("args.err");
        writeFile(par, text);
        writeFile(err, "");
        // The vector is complete before the loop takes the first pointer; an element added
        // afterwards could move the strings and leave argv pointing at freed memory.
        std::vector<std::string> line{"prog", "-n", partition, "-p", par, "-e", err};
        for (auto& s : line) argv.push_back(s.data());
        args = std::make_unique<Args>(7, argv.data(), error);
    }
    std::string par, err;
    std::vector<char*> argv;
    // Stands before args, so it is constructed before the list that reports into it and destroyed
    // after it.
    TvxError error;
    std::unique_ptr<Args> args;
};

// Renders the string list in its stored order, for instance [-a=1][-b=2], so one comparison checks
// names, values, order and number of entries. An empty list gives "".
std::string strings(const Args& a) {
    std::string s;
    for (const DCStrParm& p : a.ivStringParameters) s += "[" + p.name + "=" + p.value + "]";
    return s;
}

// Does the same for the unsigned list, with values in decimal. A node name shows up here as well
// after reading, since the import turns it into an unsigned parameter holding the partition
// number.
std::string words(const Args& a) {
    std::string s;
    for (const DCW32Parm& p : a.ivWord32Parameters) s += "[" + p.name + "=" + std::to_string(p.value) + "]";
    return s;
}

class ArgumentsTest : public ::testing::Test {
protected:
    disttest::Instance instance;
    TvxError error;
};

// Pins the exact bytes of the file: entries grouped under STRING, WORD32 and NODE in that order,
// one "name value" line each, CR LF line ends and a closing END. The node parameter is written as
// a bare name, because its value is known only to the reader.
TEST_F(ArgumentsTest, WorkedExampleByteForByte) {
    Args a(error);
    ASSERT_EQ(0u, a.addParameter("-i", "inst1", error));
    ASSERT_EQ(0u, a.addParameter("-d", "docs", error));
    ASSERT_EQ(0u, a.addParameter("-x", "IDX1", error));
    ASSERT_EQ(0u, a.addParameter("-c", 1208u, error));
    ASSERT_EQ(0u, a.addNodeParameter("-n", error));
    const std::string file = instance.path("example.par");
    ASSERT_EQ(0u, a.exportArgs(file, error));
    EXPECT_EQ("STRING\r\n-i inst1\r\n-d docs\r\n-x IDX1\r\nWORD32\r\n-c 1208\r\nNODE\r\n-n\r\nEND\r\n",
              readFile(file));
    struct stat st;
    ASSERT_EQ(0, ::stat(file.c_str(), &st));
    // The mask 07777 keeps the set-id and sticky bits, so any of these would fail the comparison
    // too, not just wider read or write rights.
    EXPECT_EQ(0600u, st.st_mode & 07777);

    // One file serves several partitions: each reader replaces -n with its own number, placed
    // after -c. Partition 0 is included to show that zero is delivered as a value like any other,
    // and n starts at 99 so that neither 2 nor 0 can be left over.
    for (uint32_t partition : {2u, 0u}) {
        Args b(error);
        ASSERT_EQ(0u, b.importArgs(partition, file, error));
        EXPECT_EQ("[-i=inst1][-d=docs][-x=IDX1]", strings(b));
        EXPECT_EQ("[-c=1208][-n=" + std::to_string(partition) + "]", words(b));
        uint32_t n = 99;
        EXPECT_EQ(0u, b.getParameter("-n", n, error));
        EXPECT_EQ(partition, n);
    }
    EXPECT_EQ(TVX_ERROR_NONE, error.status());
}

// Compares the bytes written and then the lists read back, since the two can differ. A name ends
// at the first blank: "a b" with value "c" is written as "a b c" and returns as a = "b c". Only
// one blank separates name and value, so " lead" keeps its own blank. With an empty name the line
// begins with a blank, which the reader skips, and "first" becomes the name.
TEST_F(ArgumentsTest, WhatIsWrittenReadsBack) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> strings;
        std::vector<uint32_t> words;
        std::string node;
        std::string file;
        std::string readStrings;
        std::string readWords;  // read on partition 5
    };
    // The longest value the list accepts; AddRefusals shows that 1025 characters are turned down.
    const std::string long1024(1024, 'v');
    const Case cases[] = {
        {"empty list", {}, {}, "", "END\r\n", "", ""},
        {"node alone", {}, {}, "-n", "NODE\r\n-n\r\nEND\r\n", "", "[-n=5]"},
        {"blanks in values",
         {{"-a", "two words"}, {"-b", " lead"}, {"-c", ""}},
         {},
         "",
         "STRING\r\n-a two words\r\n-b  lead\r\n-c \r\nEND\r\n",
         "[-a=two words][-b= lead][-c=]",
         ""},
        {"largest unsigned",
         {},
         {4294967295u, 2147483647u},
         "",
         "WORD32\r\n-w 4294967295\r\n-w 2147483647\r\nEND\r\n",
         "",
         "[-w=4294967295][-w=2147483647]"},
        {"blank in a name", {{"a b", "c"}}, {}, "", "STRING\r\na b c\r\nEND\r\n", "[a=b c]", ""},
        {"empty name", {{"", "first rest"}}, {}, "", "STRING\r\n first rest\r\nEND\r\n", "[first=rest]", ""},
        {"1024 characters",
         {{"-v", long1024}},
         {},
         "",
         "STRING\r\n-v " + long1024 + "\r\nEND\r\n",
         "[-v=" + long1024 + "]",
         ""},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Args a(error);
        for (const auto& [name, value] : c.strings) ASSERT_EQ(0u, a.addParameter(name, value, error));
        for (uint32_t w : c.words) ASSERT_EQ(0u, a.addParameter("-w", w, error));
        if (!c.node.empty()) {
            ASSERT_EQ(0u, a.addNodeParameter(c.node, error));
        }
        // Each case needs a file name of its own, because exportArgs refuses a file that already
        // exists.
        const std::string file = instance.path("case" + std::to_string(k++) + ".par");
        ASSERT_EQ(0u, a.exportArgs(file, error));
        EXPECT_EQ(c.file, readFile(file));
        Args b(error);
        EXPECT_EQ(0u, b.importArgs(5, file, error));
        EXPECT_EQ(c.readStrings, strings(b));
        EXPECT_EQ(c.readWords, words(b));
    }
    EXPECT_EQ(TVX_ERROR_NONE, error.status());
}

// A list holds a single node name on the writing side, although the reader accepts several lines
// under NODE.
TEST_F(ArgumentsTest, SecondNodeNameReplacesTheFirst) {
    Args a(error);
    a.addNodeParameter("-n", error);
    a.addNodeParameter("-m", error);
    const std::string file = instance.path("node.par");
    ASSERT_EQ(0u, a.exportArgs(file, error));
    EXPECT_EQ("NODE\r\n-m\r\nEND\r\n", readFile(file));
}

// Feeds hand-written files to the reader to fix what it tolerates. Text before the first keyword
// and after END is skipped, and a missing unsigned value counts as 0, while "-1" wraps to
// 4294967295. A file that stops after an entry without END fails, yet an empty file or a lone
// STRING line passes.
TEST_F(ArgumentsTest, ReaderTakesFilesOfEveryShape) {
    struct Case {
        const char* what;
        std::string file;
        uint32_t result;
        int32_t errorCode;  // 1: none
        std::string readStrings;
        std::string readWords;  // read on partition 7
    };
    const Case cases[] = {
        {"lines before the first keyword", "xyz\r\nSTRING\r\n-a 1\r\nEND\r\n", 0, 1, "[-a=1]", ""},
        {"line feeds alone", "STRING\n-a 1\nWORD32\n-b 2\nNODE\n-n\nEND\n", 0, 1, "[-a=1]", "[-b=2][-n=7]"},
        {"no END after an entry", "STRING\r\n-a 1\r\n", 1, 103, "[-a=1]", ""},
        {"STRING alone", "STRING\r\n", 0, 1, "", ""},
        {"empty file", "", 0, 1, "", ""},
        {"no keyword at all", "xyz\r\n", 1, 103, "", ""},
        {"negative unsigned", "WORD32\r\n-w -1\r\nEND\r\n", 0, 1, "", "[-w=4294967295]"},
        {"unsigned name alone", "WORD32\r\n-w\r\nEND\r\n", 0, 1, "", "[-w=0]"},
        {"tab belongs to the name", "STRING\r\n-a\tb c\r\nEND\r\n", 0, 1, "[-a\tb=c]", ""},
        {"every NODE line", "NODE\r\n-n\r\n-m x\r\nEND\r\n", 0, 1, "", "[-n=7][-m=7]"},
        {"empty line is an empty name", "STRING\r\n\r\nEND\r\n", 0, 1, "[=]", ""},
        {"nothing after END", "STRING\r\n-a 1\r\nEND\r\n-b 2\r\nxyz\r\n", 0, 1, "[-a=1]", ""},
        {"a 2000-character line", "STRING\r\n-a " + std::string(2000, 'x') + "\r\nEND\r\n", 0, 1,
         "[-a=" + std::string(2000, 'x') + "]", ""},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = instance.path("read" + std::to_string(k++) + ".par");
        writeFile(file, c.file);
        // A new error object for each case, so the entry of a failing file cannot be taken for the
        // result of the next one.
        TvxError e;
        Args a(e);
        EXPECT_EQ(c.result, a.importArgs(7, file, e));
        EXPECT_EQ(c.errorCode, entry(e).errorCode);
        if (c.errorCode == 103) {
            EXPECT_EQ(1u, entry(e).reason);
            EXPECT_EQ(0x1B00035Eu, entry(e).functionId);
            EXPECT_EQ("", firstTrace(e));
        }
        // Checked after failures too. The file without END returns 1 but still leaves [-a=1] in
        // the list, so a caller must go by the return value and not by whether entries arrived.
        EXPECT_EQ(c.readStrings, strings(a));
        EXPECT_EQ(c.readWords, words(a));
    }
}

// The import does not clear the list first: -a, added by hand, stays and comes before -b from the
// file.
TEST_F(ArgumentsTest, ReadingAppendsToTheLists) {
    const std::string file = instance.path("append.par");
    writeFile(file, "STRING\r\n-b 2\r\nEND\r\n");
    Args a(error);
    a.addParameter("-a", "1", error);
    ASSERT_EQ(0u, a.importArgs(0, file, error));
    EXPECT_EQ("[-a=1][-b=2]", strings(a));
}

// Reason 2 of error 112 stands for a file that could not be read; a failed export gives reason 1
// under the same error code. Insert 0 names the file in both cases.
TEST_F(ArgumentsTest, MissingParameterFileForImport) {
    Args a(error);
    const std::string file = instance.path("missing.par");
    EXPECT_EQ(1u, a.importArgs(0, file, error));
    EXPECT_EQ(112, entry(error).errorCode);
    EXPECT_EQ(2u, entry(error).reason);
    EXPECT_EQ(file, insert(error, 0));
}

TEST_F(ArgumentsTest, AddRefusals) {
    struct Case {
        const char* what;
        // A plain function pointer suffices because the lambdas capture nothing, and it lets each
        // row choose another overload of addParameter or addNodeParameter.
        uint32_t (*add)(Args&, TvxError&);
        uint64_t reason;
        std::string name;
    };
    // Reason 1 is a value that is too long, reason 2 a line break in a name or value. The file
    // holds one parameter per line and the reader takes a bare line feed as a line end, so the
    // value "a\nEND" would close the list early and the name "-v\nNODE" would open another
    // section.
    const Case cases[] = {
        {"1025 characters",
         [](Args& a, TvxError& e) { return a.addParameter("-v", std::string(1025, 'v'), e); }, 1, "-v"},
        {"line feed in a value", [](Args& a, TvxError& e) { return a.addParameter("-v", "a\nEND", e); }, 2,
         "-v"},
        {"carriage return in a value", [](Args& a, TvxError& e) { return a.addParameter("-v", "a\r", e); }, 2,
         "-v"},
        {"line feed in a name", [](Args& a, TvxError& e) { return a.addParameter("-v\nNODE", "x", e); }, 2,
         "-v\nNODE"},
        {"line feed in a flag", [](Args& a, TvxError& e) { return a.addParameter("-f\n", e); }, 2, "-f\n"},
        {"line feed in an unsigned name", [](Args& a, TvxError& e) { return a.addParameter("-w\n", 1u, e); },
         2, "-w\n"},
        {"carriage return in the node name",
         [](Args& a, TvxError& e) { return a.addNodeParameter("-n\r", e); }, 2, "-n\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TvxError e;
        Args a(e);
        EXPECT_EQ(1u, c.add(a, e));
        EXPECT_EQ(262, entry(e).errorCode);
        EXPECT_EQ(c.reason, entry(e).reason);
        EXPECT_EQ(0x1B00035Au, entry(e).functionId);
        EXPECT_EQ(c.name, insert(e, 0));
        // A refused parameter must leave no part behind, so the export has to consist of END
        // alone. The cases share this file name, and the old file has to go before each export or
        // the export would fail.
        const std::string file = instance.path("refused.par");
        ::unlink(file.c_str());
        ASSERT_EQ(0u, a.exportArgs(file, e));
        EXPECT_EQ("END\r\n", readFile(file));
    }
}

TEST_F(ArgumentsTest, ExportNeverOpensAnExistingFileOrLink) {
    Args a(error);
    a.addParameter("-a", "1", error);
    const std::string target = instance.path("target");
    writeFile(target, "keep");
    const std::string link = instance.path("link.par");
    ASSERT_EQ(0, ::symlink(target.c_str(), link.c_str()));
    // The link is tried as well as the plain file: following it would overwrite the target under
    // another name. Both attempts must fail with the path that was asked for, and the target must
    // still read "keep" afterwards.
    for (const std::string& file : {target, link}) {
        TvxError e;
        EXPECT_EQ(1u, a.exportArgs(file, e));
        EXPECT_EQ(112, entry(e).errorCode);
        EXPECT_EQ(1u, entry(e).reason);
        EXPECT_EQ(file, insert(e, 0));
    }
    EXPECT_EQ("keep", readFile(target));
}

// On the calling side reset drops strings, unsigned values and the node name together. A list
// built from a partition's command line refuses the call with error 103 and keeps its entries.
TEST_F(ArgumentsTest, ResetEmptiesOnlyTheCallingSide) {
    Args a(error);
    a.addParameter("-a", "1", error);
    a.addParameter("-w", 1u, error);
    a.addNodeParameter("-n", error);
    EXPECT_EQ(0u, a.reset(error));
    const std::string file = instance.path("reset.par");
    ASSERT_EQ(0u, a.exportArgs(file, error));
    EXPECT_EQ("END\r\n", readFile(file));

    PartitionSide p(instance, "STRING\r\n-a 1\r\nEND\r\n");
    ASSERT_EQ(TVX_ERROR_NONE, p.error.status());
    EXPECT_EQ(1u, p.args->reset(p.error));
    EXPECT_EQ(103, entry(p.error).errorCode);
    EXPECT_EQ(1u, entry(p.error).reason);
    EXPECT_EQ(0x1B000359u, entry(p.error).functionId);
    EXPECT_EQ("[-a=1]", strings(*p.args));
}

TEST_F(ArgumentsTest, LookupsRunAsARingFromTheLastHit) {
    PartitionSide p(instance, "STRING\r\n-x 1\r\n-y 3\r\n-x 2\r\nWORD32\r\n-w 9\r\nEND\r\n");
    ASSERT_EQ(TVX_ERROR_NONE, p.error.status());
    std::string value;
    // A search starts at the last hit itself and wraps round at the end. From the top -x gives 1,
    // -y gives 3, and -x goes on to the third entry, 2. Asking for -x again stays there and gives
    // 2 once more; -y then wraps past the first entry to 3, and -x moves forward to 2.
    const std::pair<const char*, const char*> steps[] = {{"-x", "1"}, {"-y", "3"}, {"-x", "2"},
                                                         {"-x", "2"}, {"-y", "3"}, {"-x", "2"}};
    for (const auto& [name, expected] : steps) {
        EXPECT_EQ(0u, p.args->getParameter(name, value, p.error)) << name;
        EXPECT_EQ(expected, value) << name;
    }
    // A name of the other list only: absent, the output as it was.
    value = "kept";
    EXPECT_EQ(1u, p.args->getParameter("-w", value, p.error));
    EXPECT_EQ("kept", value);
    EXPECT_EQ(252, entry(p.error).errorCode);
    EXPECT_EQ(0x1B00035Bu, entry(p.error).functionId);
    EXPECT_EQ("-w", insert(p.error, 0));
    // Cleared so that the function id checked below comes from the unsigned lookup, which reports
    // 0x1B00035C where the string lookup reports 0x1B00035B.
    p.error.reset();
    uint32_t number = 77;
    EXPECT_EQ(1u, p.args->getParameter("-x", number, p.error));
    EXPECT_EQ(77u, number);
    EXPECT_EQ(0x1B00035Cu, entry(p.error).functionId);
    // A miss leaves the position where it was: -x after -x = 2 finds 2 again.
    EXPECT_EQ(0u, p.args->getParameter("-x", value, p.error));
    EXPECT_EQ("2", value);
    EXPECT_EQ(0u, p.args->getParameter("-w", number, p.error));
    EXPECT_EQ(9u, number);
}

// ---- The partition side -------------------------------------------------

TEST_F(ArgumentsTest, SevenElementsWithAnySwitchTexts) {
    const std::string par = instance.path("seven.par");
    const std::string err = instance.path("seven.err");
    writeFile(par, "NODE\r\n-n\r\nEND\r\n");
    writeFile(err, "");
    // The elements are taken by position: 2 is the partition, 4 the parameter file and 6 the error
    // file, while the texts at 1, 3 and 5 are not compared with anything. Reading " +12abc" as a
    // number skips the blank and the plus sign and stops at the letter, which gives 12.
    std::vector<std::string> line{"prog", "x", " +12abc", "y", par, "z", err};
    std::vector<char*> argv;
    for (auto& s : line) argv.push_back(s.data());
    Args a(7, argv.data(), error);
    EXPECT_EQ(TVX_ERROR_NONE, error.status());
    EXPECT_EQ(12u, a.ivPartition);
    EXPECT_EQ(par, a.ivParameterFile);
    EXPECT_EQ(err, a.ivErrorFile);
    uint32_t n = 0;
    EXPECT_EQ(0u, a.getParameter("-n", n, error));
    EXPECT_EQ(12u, n);
}

TEST_F(ArgumentsTest, PartitionWithoutDigitsIsZero) {
    PartitionSide p(instance, "NODE\r\n-n\r\nEND\r\n", "node");
    uint32_t n = 99;
    EXPECT_EQ(0u, p.args->getParameter("-n", n, p.error));
    EXPECT_EQ(0u, n);
}

TEST_F(ArgumentsTest, WrongArgumentCounts) {
    // The counts on either side of the seven elements a partition program is given.
    for (int count : {6, 8}) {
        SCOPED_TRACE(count);
        std::vector<std::string> line(static_cast<size_t>(count), "x");
        std::vector<char*> argv;
        for (auto& s : line) argv.push_back(s.data());
        argv.push_back(nullptr);
        TvxError e;
        Args a(count, argv.data(), e);
        EXPECT_EQ(103, entry(e).errorCode);
        EXPECT_EQ(2u, entry(e).reason);
        EXPECT_EQ(0x1B000358u, entry(e).functionId);
        EXPECT_EQ(std::to_string(count), firstTrace(e));
        EXPECT_TRUE(a.ivErrorFile.empty());
        // Cleared so that the next entry can only come from setErrorInformation. With no error
        // file path taken from the command line it has nowhere to write and fails with reason 4.
        e.reset();
        EXPECT_EQ(1u, a.setErrorInformation(e));
        EXPECT_EQ(103, entry(e).errorCode);
        EXPECT_EQ(4u, entry(e).reason);
        EXPECT_EQ(0x1B00035Du, entry(e).functionId);
    }
}

TEST_F(ArgumentsTest, MissingParameterFileOnTheCommandLine) {
    const std::string par = instance.path("none.par");
    std::vector<std::string> line{"prog", "-n", "1", "-p", par, "-e", instance.path("none.err")};
    std::vector<char*> argv;
    for (auto& s : line) argv.push_back(s.data());
    Args a(7, argv.data(), error);
    EXPECT_EQ(112, entry(error).errorCode);
    EXPECT_EQ(2u, entry(error).reason);
    EXPECT_EQ(par, insert(error, 0));
    // The list stays usable but empty after the failed read in the constructor.
    EXPECT_EQ("", strings(a) + words(a));
}

TEST_F(ArgumentsTest, ErrorFileTakesTheFlatFormAlone) {
    PartitionSide p(instance, "END\r\n");
    // 6000 bytes are longer than the form written next. Were the file not cut first, a tail of 'o'
    // would follow the form, and the comparison of the whole content below would fail.
    writeFile(p.err, std::string(6000, 'o'));  // older and longer
    TvxError result;
    result.setTvxError(227, 0x1B0009FF, 1);
    result.addMsgParameter("x.dat");
    ASSERT_EQ(0u, p.args->setErrorInformation(result));
    const std::string form = readFile(p.err);
    char expected[4096];
    const size_t size = TvxErrorExport(&result.ivErrorInfo, sizeof expected, expected);
    EXPECT_EQ(std::string(expected, size), form);
    TvxError back;
    ASSERT_EQ(0u, TvxErrorImportBuffer(form.data(), form.size(), &back.ivErrorInfo));
    EXPECT_EQ(227, entry(back).errorCode);
    EXPECT_EQ("x.dat", insert(back, 0));

    // Success is written as a form of its own and not as an empty file, so the reading side can
    // tell a program that reported success from one that left nothing.
    TvxError none;
    ASSERT_EQ(0u, p.args->setErrorInformation(none));
    TvxError success;
    const std::string empty = readFile(p.err);
    ASSERT_EQ(0u, TvxErrorImportBuffer(empty.data(), empty.size(), &success.ivErrorInfo));
    EXPECT_EQ(TVX_ERROR_NONE, success.status());
}

// The error file has to exist before the program reports; setErrorInformation opens it but never
// creates it. Its own failure goes into the object that was passed in.
TEST_F(ArgumentsTest, MissingErrorFileIsNotCreated) {
    PartitionSide p(instance, "END\r\n");
    ::unlink(p.err.c_str());
    TvxError e;
    EXPECT_EQ(1u, p.args->setErrorInformation(e));
    EXPECT_EQ(112, entry(e).errorCode);
    EXPECT_EQ(1u, entry(e).reason);
    EXPECT_EQ(p.err, insert(e, 0));
    EXPECT_FALSE(exists(p.err));
}

TEST_F(ArgumentsTest, FlatFormOverTheFileSizeLeavesItEmpty) {
    PartitionSide p(instance, "END\r\n");
    writeFile(p.err, "old content");
    TvxError big;
    big.setTvxError(227, 0x1B0009FF, 1);
    // Ten inserts of 500 characters make 5000 bytes of text alone, which is over the 4096 bytes an
    // error file may take.
    for (int k = 0; k < 10; ++k) big.addMsgParameter(std::string(500, static_cast<char>('a' + k)));
    ASSERT_GT(TvxErrorGetExportSize(&big.ivErrorInfo), 4096u);
    // The object passed in comes back changed: its error 227 gives way to 105, which tells why
    // nothing was written. The old content is removed all the same, so a reader cannot mistake it
    // for this result.
    EXPECT_EQ(1u, p.args->setErrorInformation(big));
    EXPECT_EQ(105, entry(big).errorCode);
    EXPECT_EQ(2u, entry(big).reason);
    EXPECT_EQ("", readFile(p.err));
}

}  // namespace
