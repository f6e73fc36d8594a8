// Registration: the argument checks, the compile examples with the golden
// bytes of all four files, warnings of the dictionary level, existing
// dictionaries, EBCDIC input, and the item index found again by term search.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "cnet_fixture.h"
#include "cnet_lock.h"
#include "cnet_seams.h"
#include "cnet_termsearch.h"
#include "tests/support/read_file.h"
#include "tests/thesaurus/cnet_dictcheck.h"

namespace {

using Bytes = std::vector<uint8_t>;

using tvxtest::readFileBytes;
// Appends v with the high byte first, the byte order of the dictionary files on every host: 24
// becomes 0, 0, 0, 24.
void put32(Bytes& b, uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The term bytes as stored in the dictionary for code page 5, which differ from the text in the
// definition: "a" is stored as the two bytes 0x41, 2.
Bytes key(const std::string& word) {
    const std::string k = normalizedTerm(5, word);
    return Bytes(k.begin(), k.end());
}
// Fills a term with zero bytes up to a multiple of four: two bytes become four, while four stay
// four. The records keep the unpadded length.
Bytes padded(const Bytes& term) {
    Bytes b = term;
    while (b.size() % 4 != 0) b.push_back(0);
    return b;
}

class Regist : public RegistFixture {};

TEST_F(Regist, ArgumentChecks) {
    HvkCNETFileSpec spec = fileSpec();
    HvkCNETCodePageBlock cp{};
    cp.codePage = 5;
    HvkCNETOptions opt{};
    opt.flags = 1;
    // Has to outlive the calls below, since the file spec holds only a pointer to its characters.
    const std::string longPath(2048, 'p');
    // One change to arguments that are otherwise accepted. The name and the reserved pointer are
    // passed by reference because the change replaces the pointers themselves.
    struct Case {
        const char* what;
        std::function<void(HvkCNETFileSpec&, HvkCNETCodePageBlock&, HvkCNETOptions&, const char*&, void*&)>
            change;
        int32_t rc, ec;
    };
    const Case cases[] = {
        {"empty name", [](auto&, auto&, auto&, const char*& n, void*&) { n = ""; }, 502, 4100},
        {"name with a slash", [](auto&, auto&, auto&, const char*& n, void*&) { n = "a/b"; }, 502, 4100},
        {"kind 1", [](auto& s, auto&, auto&, const char*&, void*&) { s.kind = 1; }, 503, 4103},
        {"kind 3", [](auto& s, auto&, auto&, const char*&, void*&) { s.kind = 3; }, 503, 4105},
        {"no path", [](auto& s, auto&, auto&, const char*&, void*&) { s.path = nullptr; }, 503, 4104},
        {"empty path", [](auto& s, auto&, auto&, const char*&, void*&) { s.path = ""; }, 503, 4104},
        {"format 1", [](auto& s, auto&, auto&, const char*&, void*&) { s.format = 1; }, 503, 4106},
        {"long path", [&](auto& s, auto&, auto&, const char*&, void*&) { s.path = longPath.c_str(); }, 503,
         4135},
        {"code page 0", [](auto&, auto& c, auto&, const char*&, void*&) { c.codePage = 0; }, 503, 4107},
        {"code page 37", [](auto&, auto& c, auto&, const char*&, void*&) { c.codePage = 37; }, 503, 4107},
        {"reserved pointer", [](auto&, auto&, auto&, const char*&, void*& r) { r = &r; }, 504, 4102},
        {"reserved spec byte", [](auto& s, auto&, auto&, const char*&, void*&) { s.rsv3[15] = 1; }, 504,
         4102},
        {"reserved code page byte", [](auto&, auto& c, auto&, const char*&, void*&) { c.rsv[0] = 1; }, 504,
         4102},
        {"flags 8", [](auto&, auto&, auto& o, const char*&, void*&) { o.flags = 8; }, 504, 4102},
        {"reserved option byte", [](auto&, auto&, auto& o, const char*&, void*&) { o.rsv[13] = 1; }, 504,
         4102},
    };
    for (const Case& c : cases) {
        // Fresh copies for each case, so that a change made for one does not reach the next.
        HvkCNETFileSpec s = spec;
        HvkCNETCodePageBlock p = cp;
        HvkCNETOptions o = opt;
        const char* name = "thes";
        void* rsv = nullptr;
        c.change(s, p, o, name, rsv);
        HvkCNETStatus out;
        // Filling the status with 0xee shows that a refused call sets retcode, errcode and omitted
        // itself; a field left untouched could not read as 0.
        memset(&out, 0xee, sizeof out);
        hvkCNETregist(name, dir.c_str(), &s, &p, &o, rsv, &out);
        EXPECT_EQ(c.rc, out.retcode) << c.what;
        EXPECT_EQ(c.ec, out.errcode) << c.what;
        EXPECT_EQ(0, out.omitted) << c.what;
    }
    hvkCNETregist("thes", dir.c_str(), nullptr, &cp, &opt, nullptr, &st);
    EXPECT_EQ(503, st.retcode);
    EXPECT_EQ(4101, st.errcode);
    // Nothing was touched.
    EXPECT_TRUE(files().empty());
}

TEST_F(Regist, SynonymPairGoldenBytes) {
    define(":WORDS\nx\n.SYNONYM_OF y\n");
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    // Eight leading bytes, eight 32-bit values and the code page byte come to 41 bytes; resize
    // fills up to 80 with zeros, where the word records begin. The first two values are the word
    // count, 2, and the group count, 1.
    Bytes wdf = {'C', 'N', 'E', 'T', 0, 0, 1, 0};
    for (uint32_t v : {2u, 1u, 0u, 0u, 1u, 1u, 1u, 1u}) put32(wdf, v);
    wdf.push_back(5);
    wdf.resize(80);
    const Bytes x = key("x"), y = key("y");
    // Size of the data of x, and so the offset of y: the padded term takes 4 bytes, one group
    // number 4 and one relation 8, which makes 16.
    const uint32_t xLen = static_cast<uint32_t>(padded(x).size()) + 4 + 8;
    // A word record is 20 bytes: offset into .wdv, unpadded term length, number of relations,
    // number of groups and a closing 0.
    for (auto [off, len] : {std::pair<uint32_t, size_t>{0, x.size()}, {xLen, y.size()}}) {
        put32(wdf, off);
        put32(wdf, static_cast<uint32_t>(len));
        put32(wdf, 1);
        put32(wdf, 1);
        put32(wdf, 0);
    }
    // The data of x: padded term, group 0, then one relation made of the target's word index, 1
    // for y, and the bytes 3, 1, 100, 0, which readDictionary() shows as "3,1,100". The data of y
    // mirrors it with target 0.
    Bytes wdv = padded(x);
    put32(wdv, 0);
    put32(wdv, 1);
    wdv.insert(wdv.end(), {3, 1, 100, 0});
    const Bytes py = padded(y);
    wdv.insert(wdv.end(), py.begin(), py.end());
    put32(wdv, 0);
    put32(wdv, 0);
    wdv.insert(wdv.end(), {3, 1, 100, 0});
    Bytes grf;
    // The group starts at offset 0 of .grv and takes 16 bytes, two members of 8 bytes each. It has
    // one word of the block itself, x, and one word named by a relation line, y.
    for (uint32_t v : {0u, 16u, 1u, 1u}) put32(grf, v);
    grf.insert(grf.end(), {0, 0, 0, 0});
    Bytes grv;
    put32(grv, 0);
    // The bytes 255, 0 mark a word listed in the block itself; a word from a relation line carries
    // its relation there instead, as y does with 3, 1.
    grv.insert(grv.end(), {100, 0, 255, 0});
    put32(grv, 1);
    grv.insert(grv.end(), {100, 0, 3, 1});
    EXPECT_EQ(wdf, readFileBytes(path("thes.wdf")));
    EXPECT_EQ(wdv, readFileBytes(path("thes.wdv")));
    EXPECT_EQ(grf, readFileBytes(path("thes.grf")));
    EXPECT_EQ(grv, readFileBytes(path("thes.grv")));
    // The golden bytes pin the layout; this reads the files back and compares what they mean,
    // which is easier to follow when a byte differs.
    EXPECT_EQ(dictionary({{"X", {{"Y", "3,1,100"}}}, {"Y", {{"X", "3,1,100"}}}}), readDictionary());
    expectIndexFinds();
    // The lock file outlasts the registration, unlike the work files, and lookups fail without it.
    EXPECT_TRUE(exists("thes.lk3"));
    expectNoWorkFiles();
}

TEST_F(Regist, LowerTermGoldenBytes) {
    // The block lists b before a, but the files number words in sorted order: a is 0, b is 1 and c
    // is 2.
    define(":WORDS\nb\na\n.LOWER_THAN c :50\n");
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    Bytes wdf = {'C', 'N', 'E', 'T', 0, 0, 1, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0,
                 0,   0,   0,   0,   0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 5};
    wdf.resize(80);
    // The data of a and of b take 16 bytes each, which gives the offsets 0, 16 and 32. The record
    // of c counts two relations, since both a and b name it as their higher term.
    const Bytes records = {0, 0, 0, 0,  0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0,   // a
                           0, 0, 0, 16, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0,   // b
                           0, 0, 0, 32, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0};  // c
    wdf.insert(wdf.end(), records.begin(), records.end());
    const Bytes wdv = {0x41, 2, 0, 0, 0, 0, 0,  0, 0, 0, 0, 2, 1, 1, 50, 0,  // a: group 0, (c, higher, 50)
                       0x42, 2, 0, 0, 0, 0, 0,  0, 0, 0, 0, 2, 1, 1, 50, 0,  // b: group 0, (c, higher, 50)
                       0x43, 2, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 2, 1, 50, 0,  // c: group 0, (a, lower, 50)
                       0,    0, 0, 1, 2, 1, 50, 0};                          //    (b, lower, 50)
    // Three members of 8 bytes make 24; two of them, a and b, are listed in the block and one, c,
    // comes from the relation line.
    const Bytes grf = {0, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0};
    // The members follow word order, not the order in the block. Only c carries the relation
    // strength 50; a and b keep 100.
    const Bytes grv = {0, 0, 0, 0, 100, 0, 255, 0, 0, 0, 0, 1, 100, 0, 255, 0, 0, 0, 0, 2, 50, 0, 2, 1};
    EXPECT_EQ(wdf, readFileBytes(path("thes.wdf")));
    EXPECT_EQ(wdv, readFileBytes(path("thes.wdv")));
    EXPECT_EQ(grf, readFileBytes(path("thes.grf")));
    EXPECT_EQ(grv, readFileBytes(path("thes.grv")));
}

TEST_F(Regist, LowerTermsAndStrengths) {
    // The strength of a relation is the product of both sides in percent: f at 50 and g at 50 give
    // 50 * 50 / 100 = 25, while a without a strength counts as 100 and gives 50 with c.
    define(
        ":WORDS\nb\na\n.LOWER_THAN c :50\n"
        ":WORDS\nf :50\n.SYNONYM_OF g :50\n");
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    EXPECT_EQ(dictionary({{"A", {{"C", "1,1,50"}}},
                          {"B", {{"C", "1,1,50"}}},
                          {"C", {{"A", "2,1,50"}, {"B", "2,1,50"}}},
                          {"F", {{"G", "3,1,25"}}},
                          {"G", {{"F", "3,1,25"}}}}),
              readDictionary());
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C", "F", "G"}), wordOrder());
    expectIndexFinds();
}

TEST_F(Regist, EquivalentBlocksAndInconsistentWords) {
    define(
        ":WORDS:SYNONYM\np\nq\n"
        ":WORDS\nm\n.HIGHER_THAN n\n"
        ":WORDS:RELATED\nq\np\n"
        ":WORDS\nm\n.LOWER_THAN n\n");
    testing::internal::CaptureStderr();
    // Flags 5 combine replace, 1, with output on stderr, 4. The whole text is compared, so the
    // order of the messages counts too.
    ASSERT_EQ(0, regist(5).retcode) << st.errcode;
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string p = path("def.txt") + ": ";
    EXPECT_EQ(p + "Regist start...\n" + p +
                  "hvkC704W: Warning: line 7: Equivalent to the block in line 1.  Discarded.\n" + p +
                  "hvkC706W: Warning: Inconsistent definition of `M' is found.\n" + p +
                  "hvkC706W: Warning: Inconsistent definition of `N' is found.\n" + p +
                  "Indexing start...\n" + p + "Regist end\n",
              err);
    // The contradiction between M and N is only warned about; both directions are stored for both
    // words.
    EXPECT_EQ(dictionary({{"P", {{"Q", "3,1,100"}}},
                          {"Q", {{"P", "3,1,100"}}},
                          {"M", {{"N", "1,1,100"}, {"N", "2,1,100"}}},
                          {"N", {{"M", "1,1,100"}, {"M", "2,1,100"}}}}),
              readDictionary());
    // Four blocks are defined and one is discarded, which leaves three groups.
    EXPECT_EQ(3, header().groupCount);
}

TEST_F(Regist, ConsoleLinesAndQuietRuns) {
    define(":WORDS:SYNONYM\nx\ny\n:WORDS\nsolo\n");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_EQ(0, regist(1).retcode);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    testing::internal::CaptureStdout();
    // Adding flag 2 to the replace flag sends the lines to stdout.
    ASSERT_EQ(0, regist(3).retcode);
    const std::string out = testing::internal::GetCapturedStdout();
    for (const char* line : {": Regist start...\n", ": Indexing start...\n", ": Regist end\n"})
        EXPECT_NE(std::string::npos, out.find(line)) << out;
    EXPECT_EQ(std::string::npos, out.find("Step")) << out;

    // Without options: flags 6, lines on both streams, warnings shown.
    HvkCNETFileSpec spec = fileSpec();
    HvkCNETCodePageBlock cp{};
    cp.codePage = 5;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // A new name is needed: the default flags 6 do not include replace, so registering over "thes"
    // would be refused, as the second call for "fresh" shows.
    hvkCNETregist("fresh", dir.c_str(), &spec, &cp, nullptr, nullptr, &st);
    const std::string o = testing::internal::GetCapturedStdout(), e = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0, st.retcode);
    EXPECT_NE(std::string::npos, o.find(": Regist end\n"));
    EXPECT_NE(std::string::npos, e.find(": hvkC703W: Warning: line 4:"));
    EXPECT_NE(std::string::npos, e.find(": Regist end\n"));
    // An existing dictionary is kept without the replace flag.
    hvkCNETregist("fresh", dir.c_str(), &spec, &cp, nullptr, nullptr, &st);
    EXPECT_EQ(544, st.retcode);
}

TEST_F(Regist, ExistingDictionary) {
    define(":WORDS:SYNONYM\nx\ny\n");
    ASSERT_EQ(0, regist(1).retcode);
    const Bytes before = readFileBytes(path("thes.wdf"));
    // Comparing the list of files as well as the bytes shows that the refused run leaves no extra
    // file behind.
    const auto listing = files();
    define(":WORDS:SYNONYM\nu\nv\n");
    EXPECT_EQ(544, regist(0).retcode);
    EXPECT_EQ(4109, st.errcode);
    EXPECT_EQ(before, readFileBytes(path("thes.wdf")));
    EXPECT_EQ(listing, files());
    ASSERT_EQ(0, regist(1).retcode);
    EXPECT_EQ(dictionary({{"U", {{"V", "3,1,100"}}}, {"V", {{"U", "3,1,100"}}}}), readDictionary());
    expectIndexFinds();
    // With one of the four files missing the dictionary is neither absent nor complete, and that
    // gets its own error instead of the 544 for an existing one.
    std::filesystem::remove(path("thes.grv"));
    EXPECT_EQ(541, regist(0).retcode);
    EXPECT_EQ(4304, st.errcode);
}

TEST_F(Regist, EmptyDefinitions) {
    // Neither text leaves anything to register: the first has comments and a blank line, the
    // second a block with a single word and a block with no word of its own.
    for (const char* text : {"* only\n# comments\n\n", ":WORDS\nsolo\n:WORDS\n.SYNONYM_OF x\n"}) {
        define(text);
        EXPECT_EQ(567, regist(1).retcode) << text;
        EXPECT_EQ(1, st.errcode);
        EXPECT_EQ(path("def.txt"), st.errfname1);
        expectNoWorkFiles();
        EXPECT_FALSE(exists("thes.wdf"));
    }
    // The unknown relation keyword stands in the third line, and errline has to name that line.
    define(":WORDS\nx\n.SAME y\n");
    EXPECT_EQ(567, regist(1).retcode);
    EXPECT_EQ(3, st.errcode);
    EXPECT_EQ(3u, st.errline);
}

TEST_F(Regist, EbcdicDefinitionFile) {
    // ":WORDS:SYNONYM", "AB", "CD :40" in EBCDIC, lines ended with NL.
    const std::string text =
        "\x7A\xE6\xD6\xD9\xC4\xE2\x7A\xE2\xE8\xD5\xD6\xD5\xE8\xD4\x15"
        "\xC1\xC2\x15"
        "\xC3\xC4\x40\x7A\xF4\xF0\x15";
    define(text);
    ASSERT_EQ(0, regist(1, 15).retcode) << st.retcode << "/" << st.errcode;
    // The header keeps the code page of the registration, 15, in place of the usual 5.
    EXPECT_EQ(15, header().codePage);
    EXPECT_EQ(2, header().wordCount);
    expectIndexFinds();
}

TEST_F(Regist, TwoDirectories) {
    std::filesystem::create_directory(path("a"));
    std::filesystem::create_directory(path("b"));
    define(":WORDS:SYNONYM\nx\ny\n");
    // Directories are separated by a tab. The dictionary and its lock file go to the first one,
    // and the second stays empty.
    const std::string both = path("a") + "\t" + path("b");
    ASSERT_EQ(0, regist(1, 5, both).retcode) << st.errcode;
    EXPECT_TRUE(exists("a/thes.wdf"));
    EXPECT_TRUE(exists("a/thes.lk2"));
    EXPECT_TRUE(std::filesystem::is_empty(path("b")));
}

TEST_F(Regist, SpillingSorterGivesTheSameDictionary) {
    std::string text;
    // Sixty blocks with four words and one higher term each give 300 occurrences over 50 words and
    // 9 higher terms, so the same term turns up in many runs and has to be merged.
    for (int b = 0; b < 60; ++b) {
        text += ":WORDS:SYNONYM\n";
        for (int m = 0; m < 4; ++m)
            text += "w" + std::to_string((b * 7 + m * 13) % 50) + " :" + std::to_string(10 + m) + "\n";
        text += ".HIGHER_THAN h" + std::to_string(b % 9) + "\n";
    }
    define(text);
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    const std::string names[] = {"thes.wdf", "thes.wdv", "thes.grf", "thes.grv"};
    std::vector<Bytes> unspilled;
    for (const std::string& n : names) unspilled.push_back(readFileBytes(path(n)));
    // In order: records, most records, bytes, most bytes. With no more than four records in
    // memory, the 300 occurrences cannot stay there and must go through the work files.
    const CnetSorterLimits tiny{2, 4, 16, 32};
    CnetSeams seams{nullptr, nullptr, &tiny, nullptr};
    cnet_SetSeams(&seams);
    const int32_t rc = regist(1).retcode;
    // Reset before the assertion, which leaves the test on failure and would otherwise keep
    // pointers to these locals for later tests.
    cnet_SetSeams(nullptr);
    ASSERT_EQ(0, rc) << st.errcode;
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(unspilled[i], readFileBytes(path(names[i]))) << names[i];
    expectIndexFinds();
    expectNoWorkFiles();
}

TEST_F(Regist, SecondRegistrationIsRefused) {
    define(":WORDS:SYNONYM\nx\ny\n");
    LockHolder other(CNET_LOCK_UPDATE, "thes", dir);
    // Without this check a lock that was never taken could go unnoticed until the refusal below
    // fails to appear.
    ASSERT_EQ(0, other.retcode);
    EXPECT_EQ(531, regist(1).retcode);
    EXPECT_EQ(802, st.errcode);
    EXPECT_FALSE(exists("thes.wdf"));
}

// A term whose display form (what the item index holds and lookups return)
// would be empty or lose characters is refused at its line as an invalid
// empty word; the dictionary stays as it was. A control character inside a
// term is a blank and the term is found.
TEST_F(Regist, TermsWithoutADisplayFormAreRefusedAtTheirLine) {
    define(":WORDS:SYNONYM\nalpha\nbeta\n");
    ASSERT_EQ(0, regist(1, 34).retcode) << st.errcode;
    const Dictionary before = readDictionary();
    const std::vector<Bytes> files = {readFileBytes(path("thes.wdf")), readFileBytes(path("thes.wdv")),
                                      readFileBytes(path("thes.grf")), readFileBytes(path("thes.grv"))};
    // A byte that never occurs in UTF-8, a two-byte character without its second byte, a bad byte
    // between two good ones, and a three-byte character cut short. The literal is split before b
    // because \xffb would be read as a single escape.
    for (const std::string& term : {std::string("\xff"), std::string("\xc3"),
                                    std::string("a\xff"
                                                "b"),
                                    std::string("\xe2\x82")}) {
        SCOPED_TRACE(::testing::PrintToString(term));
        define(":WORDS:SYNONYM\ngamma\n" + term + "\ndelta\n");
        EXPECT_EQ(567, regist(1, 34).retcode);
        EXPECT_EQ(7, st.errcode);
        EXPECT_EQ(3u, st.errline);
        EXPECT_EQ(path("def.txt"), st.errfname1);
        EXPECT_EQ(before, readDictionary());
        // The replace flag was given, yet the old files stay byte for byte the same: a faulty
        // definition must not cost the existing dictionary.
        EXPECT_EQ(files,
                  (std::vector<Bytes>{readFileBytes(path("thes.wdf")), readFileBytes(path("thes.wdv")),
                                      readFileBytes(path("thes.grf")), readFileBytes(path("thes.grv"))}));
        expectIndexFinds();
        expectNoWorkFiles();
        EXPECT_TRUE(exists("thes.lk3"));
    }
    // The accented letters are folded to upper case like plain ones, \xc3\xa9 to \xc3\x89, and the
    // byte \x01 comes back as a blank.
    define(":WORDS:SYNONYM\n\xc3\xa9t\xc3\xa9\nsu\x01mmer\n");
    ASSERT_EQ(0, regist(1, 34).retcode) << st.errcode << " line " << st.errline;
    EXPECT_EQ(dictionary({{"\xc3\x89T\xc3\x89", {{"SU MMER", "3,1,100"}}},
                          {"SU MMER", {{"\xc3\x89T\xc3\x89", "3,1,100"}}}}),
              readDictionary());
    expectIndexFinds();
}

}  // namespace
