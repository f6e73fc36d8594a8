// Thesaurus expansion through the compiler entry over dictionaries compiled
// by the thesaurus engine (which returns its terms' display forms upper-
// cased in this code page): the term with its related terms, the dictionary
// and directory a name chooses, the refused directories and names, the
// relation records, the 300-term cut and the status mapping.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hvkcnetapi.h"
#include "tests/lib/ue/compiler/tvxsa_build_test_util.h"
#include "tests/lib/ue/compiler/tvxsa_parse_test_util.h"
#include "tests/support/scratch_dir.h"

namespace {

using uetest::compile;
using uetest::Compiled;
using uetest::TextIndex;
using Inserts = std::vector<std::string>;

// Runs search arguments with thesaurus clauses against dictionaries that SetUp compiles below a
// scratch directory, which serves as the instance path. run() passes an argument to the compiler
// entry, and the tests compare the condition text on success or the outcome string and inserts on
// failure. One test calls Parse itself to read the engine's status from the error entry, and the
// tests of blank names and of path splitting call the helper functions without a dictionary.
class Thesaurus : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.made());
        instance = scratch.path();
        // One synonym group of 351 words, so "big" has 350 related terms, 50 more than the cut
        // lets through.
        std::string big = ":WORDS:SYNONYM\nbig\n";
        for (int i = 0; i < 350; ++i) big += "w" + std::to_string(i) + "\n";
        // A name without a directory is found here, and the cases without THESAURUS get their
        // terms from this dictionary too. a1, b1 and c1 form a chain, so one level up from a1
        // gives b1 and two levels give b1 and c1.
        define(instance + "/xdqext/thes", "thessamp",
               ":WORDS:SYNONYM\ncar\nautomobile\n:WORDS\nx\n.RELATED_TO(44) y\n"
               ":WORDS\na1\n.LOWER_THAN b1\n:WORDS\nb1\n.LOWER_THAN c1\n" +
                   big);
        // x is related to z here but to y in thessamp, so the expansion of x shows which
        // dictionary answered.
        define(instance + "/sub", "mythes", ":WORDS:SYNONYM\nx\nz\n:WORDS:SYNONYM\nq\nr\n");
    }
    // Writes the definition text to a .def file in dir and has the engine compile it there under
    // the given name. A nonzero engine return code is a fatal failure that shows the engine's
    // error code.
    void define(const std::string& dir, const char* name, const std::string& text) {
        std::filesystem::create_directories(dir);
        const std::string file = dir + "/" + name + ".def";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the engine reads it.
        std::ofstream(file, std::ios::binary) << text;
        HvkCNETFileSpec spec{};
        spec.kind = 2;
        spec.path = file.c_str();
        HvkCNETCodePageBlock page{};
        page.codePage = 5;
        HvkCNETOptions options{};
        HvkCNETStatus status{};
        hvkCNETregist(name, dir.c_str(), &spec, &page, &options, nullptr, &status);
        ASSERT_EQ(status.retcode, 0) << status.errcode;
    }

    // Fixes the instance to the scratch directory and the code page to 1208, so a case varies just
    // the argument, the alternate syntax and the cost flag.
    Compiled run(const std::string& argument, bool alternate = false, bool cost = false) {
        return compile(index, argument, alternate, instance, 1208, cost);
    }

    TextIndex index;
    const tvxtest::ScratchDir scratch{"tvxthes"};
    std::string instance;
};

// An empty outcome marks a case that must succeed and be judged by text; otherwise outcome and
// inserts are compared and text is left out of it.
struct Case {
    const char* name;
    std::string argument;
    bool alternate;
    std::string text;  // output 8 on success
    std::string outcome;
    Inserts inserts;
};

// In the expected texts the searched term stays as typed while the related terms come back in
// upper case. Relation 300 finds the entry written as RELATED_TO(44) because 300 - 256 = 44. The
// climbing path is refused since sub/../../mythes leads from the instance to its parent, although
// it starts with a directory inside.
TEST_F(Thesaurus, ExpansionsAndTheirDictionaries) {
    const std::vector<Case> cases = {
        {"synonyms",
         "THESAURUS \"thessamp\" EXPAND SYNONYM TERM OF \"car\"",
         false,
         " ( \"car\" +  \"AUTOMOBILE\" ) ",
         "",
         {}},
        {"a term not in the dictionary",
         "THESAURUS \"thessamp\" EXPAND SYNONYM TERM OF \"boat\"",
         false,
         " ( \"boat\" ) ",
         "",
         {}},
        {"the term's options on every term",
         "THESAURUS \"thessamp\" EXPAND SYNONYM TERM OF WEIGHT 7 \"car\"",
         false,
         " ( \"car\"$7 +  \"AUTOMOBILE\"$7 ) ",
         "",
         {}},
        {"an expansion among other terms",
         "\"a\" & THESAURUS \"thessamp\" EXPAND SYNONYM TERM OF \"car\" | \"b\"",
         false,
         "\"a\" *   ( \"car\" +  \"AUTOMOBILE\" )  +  \"b\"",
         "",
         {}},
        {"numbered relation 300 is relation 44",
         "THESAURUS \"thessamp\" EXPAND RELATION (300) TERM OF \"x\"",
         false,
         " ( \"x\" +  \"Y\" ) ",
         "",
         {}},
        {"broader terms, one level",
         "THESAURUS \"thessamp\" EXPAND BROADER TERM OF \"a1\"",
         false,
         " ( \"a1\" +  \"B1\" ) ",
         "",
         {}},
        {"broader terms, two levels",
         "THESAURUS \"thessamp\" EXPAND BROADER TERM OF \"a1\" FOR 2 LEVELS",
         false,
         " ( \"a1\" +  \"B1\" +  \"C1\" ) ",
         "",
         {}},
        {"narrower terms",
         "THESAURUS \"thessamp\" EXPAND NARROWER TERM OF \"c1\"",
         false,
         " ( \"c1\" +  \"B1\" ) ",
         "",
         {}},
        {"higher terms by name and COUNT, alternate",
         "THESAURUS \"thessamp\" COUNT 2 EXPAND \"higher_than\" TERM OF \"a1\"",
         true,
         " ( \"a1\" +  \"B1\" +  \"C1\" ) ",
         "",
         {}},
        {"without THESAURUS the default dictionary, alternate",
         "TERM OF \"car\"",
         true,
         " ( \"car\" +  \"AUTOMOBILE\" ) ",
         "",
         {}},
        {"a relation name, alternate",
         "EXPAND \"SYNONYM_OF\" TERM OF \"car\"",
         true,
         " ( \"car\" +  \"AUTOMOBILE\" ) ",
         "",
         {}},
        {"a numbered relation by name, alternate",
         "EXPAND \":RELATION  300\" TERM OF \"x\"",
         true,
         " ( \"x\" +  \"Y\" ) ",
         "",
         {}},
        {"an expansion inside a section",
         "SECTIONS (\"title\") THESAURUS \"thessamp\" EXPAND SYNONYM TERM OF \"car\"",
         false,
         " ( \"car\"@F1 +  \"AUTOMOBILE\"@F1 ) ",
         "",
         {}},
        {"a named directory for every expansion, alternate",
         "THESAURUS \"sub/mythes\" TERM OF \"x\" & TERM OF \"q\"",
         true,
         " ( \"x\" +  \"Z\" )  *   ( \"q\" +  \"R\" ) ",
         "",
         {}},
        {"an absolute directory inside the instance",
         "THESAURUS \"@/sub/mythes\" EXPAND SYNONYM TERM OF \"q\"",
         false,
         " ( \"q\" +  \"R\" ) ",
         "",
         {}},
        {"a directory outside the instance",
         "THESAURUS \"/tmp/mythes\" EXPAND SYNONYM TERM OF \"q\"",
         false,
         "",
         "179/7",
         {"mythes", "256"}},
        {"a directory climbing out of the instance",
         "THESAURUS \"sub/../../mythes\" EXPAND SYNONYM TERM OF \"q\"",
         false,
         "",
         "179/7",
         {"mythes", "256"}},
        {"a dictionary that does not exist",
         "THESAURUS \"nosuch\" EXPAND SYNONYM TERM OF \"q\"",
         false,
         "",
         "180/6",
         {"nosuch"}},
        {"a name part over 255 bytes",
         "THESAURUS \"" + std::string(256, 'n') + "\" EXPAND SYNONYM TERM OF \"q\"",
         false,
         "",
         "179/7",
         {std::string(256, 'n'), "256"}},
        {"an unknown relation name, alternate",
         "EXPAND \"SIBLING\" TERM OF \"car\"",
         true,
         "",
         "164/3",
         {"SIBLING"}},
        {"a numbered relation that is no number, alternate",
         "EXPAND \":RELATION x1\" TERM OF \"car\"",
         true,
         "",
         "164/2",
         {":RELATION x1"}},
        {"a term of 65 units",
         "THESAURUS \"thessamp\" EXPAND SYNONYM TERM OF \"" + std::string(65, 't') + "\"",
         false,
         "",
         "248/2",
         {"64"}},
        {"a term of 33 units and 66 bytes",
         "THESAURUS \"thessamp\" EXPAND SYNONYM TERM OF \"" +
             [] {
                 // Each of these characters is one UTF-16 unit but two UTF-8 bytes: 33 units would
                 // pass a limit of 64, 66 bytes do not, so the limit holds for bytes as well.
                 std::string s;
                 for (int i = 0; i < 33; ++i) s += "\xC3\xA9";
                 return s;
             }() +
             "\"",
         false,
         "",
         "248/2",
         {"64"}},
    };
    // Taken by value because the argument is changed below.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        // An @ in an argument stands for the instance path, which is known only at run time; the
        // first one is replaced.
        const size_t at = c.argument.find('@');
        if (at != std::string::npos) c.argument.replace(at, 1, instance);
        const Compiled out = run(c.argument, c.alternate);
        EXPECT_EQ(out.outcome, c.outcome);
        if (c.outcome.empty()) {
            EXPECT_EQ(out.rc, 0u);
            EXPECT_EQ(out.text, c.text);
        } else {
            EXPECT_EQ(out.rc, 1u);
            EXPECT_EQ(out.inserts, c.inserts);
        }
    }
}

TEST_F(Thesaurus, MoreThan300RelatedTermsAreCutTo300) {
    const Compiled c = run("THESAURUS \"thessamp\" EXPAND SYNONYM TERM OF \"big\"");
    ASSERT_EQ(c.outcome, "");
    // Each related term is preceded by one separator, as in "car" + "AUTOMOBILE", so the number of
    // separators is the number of related terms without "big" itself.
    size_t ors = 0;
    for (size_t at = c.text.find(" +  "); at != std::string::npos; at = c.text.find(" +  ", at + 1)) ++ors;
    EXPECT_EQ(ors, 300u);
    // rfind from position 0 can match only at the start, which makes this a prefix test. It asks
    // for some W term first, not for a certain one.
    EXPECT_EQ(c.text.rfind(" ( \"big\" +  \"W", 0), 0u);
}

TEST_F(Thesaurus, ANumberedRelationOutsideTheEnginesRangeIsTheEnginesError) {
    // 256 keeps no low bits: the engine refuses relation 0.
    TvxError error;
    // The request keeps only a pointer to the characters, so the string needs a name that lives
    // until Parse returns.
    const std::string dir = index.directory();
    const TvxCompileRequest request{.argument = "THESAURUS \"thessamp\" EXPAND RELATION (256) TERM OF \"x\"",
                                    .indexName = "docs",
                                    .indexDirectory = dir.c_str(),
                                    .instancePath = instance.c_str(),
                                    .ccsid = 1208,
                                    .costFunctionCall = false,
                                    .alternate = false,
                                    .handles = nullptr};
    // Zeroed because condition is freed below although Parse is expected to fail.
    TvxCompileResult result{};
    const uint32_t rc = Parse(&request, &result, &error.ivErrorInfo);
    hostMemFree(result.condition);
    EXPECT_EQ(rc, 1u);
    const TvxErrorEntry& e = uetest::current(error.ivErrorInfo);
    EXPECT_EQ(e.reason, 8u);
    EXPECT_EQ(e.cnetStatus.retcode, HVK_CNET_RC_PARAM);
}

// The same argument expands in the table above; only the cost flag differs, and it turns the
// expansion into error 103/1.
TEST_F(Thesaurus, TheCostFunctionsCompileRefusesExpansion) {
    const Compiled c = run("THESAURUS \"thessamp\" EXPAND SYNONYM TERM OF \"car\"", false, true);
    EXPECT_EQ(c.outcome, "103/1");
}

TEST_F(Thesaurus, BlankNamesAreRefused) {
    uetest::Builder b;
    // Three spaces and no characters at all count alike as blank, and neither attempt may leave a
    // name in the state.
    for (const std::u16string& name : {std::u16string(u"   "), std::u16string()}) {
        EXPECT_EQ(HVKDS_setThesaurusName(name.c_str(), name.size(), &b.state), 1u);
        EXPECT_EQ(uetest::outcome(b.error.ivErrorInfo), "163/1");
    }
    EXPECT_EQ(b.state.thesaurusName, nullptr);
}

// findPathExpression works in place: the directory with its slash goes to the second buffer and
// path is left holding just the name.
TEST(ThesaurusPath, SplitAtTheLastSlash) {
    struct {
        const char* path;
        const char* directory;
        const char* name;
    } cases[] = {
        {"a/b/thes", "a/b/", "thes"}, {"/thes", "/", "thes"}, {"thes", "", "thes"}, {"dir/", "dir/", ""}};
    for (const auto& c : cases) {
        std::string path = c.path;
        // For "dir/" the directory is the whole path, so the buffer needs the path's full length
        // plus the terminator.
        std::string directory(path.size() + 1, '\0');
        // A start value that no case expects shows that the length is written even when there is
        // no slash and the result is 0.
        size_t length = 99;
        EXPECT_EQ(findPathExpression(path.data(), directory.data(), &length), 0u);
        // c_str() cuts the comparison at the terminator, as the string object keeps its full
        // buffer size.
        EXPECT_EQ(std::string(directory.c_str()), c.directory) << c.path;
        EXPECT_EQ(length, std::strlen(c.directory)) << c.path;
        EXPECT_EQ(std::string(path.c_str()), c.name) << c.path;
    }
}

}  // namespace
