// Information, verification, dump and clearing of a dictionary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hvkcnetapi.h"
#include "tests/support/read_file.h"
#include "tests/thesaurus/cnet_dictcheck.h"

namespace {

using tvxtest::readFile;

void patch(const std::string& p, long offset, uint8_t value) {
    std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    f.put(static_cast<char>(value));
}

class Maint : public RegistFixture {
protected:
    void dump(const std::string& out, uint16_t flags, const HvkCNETWord* word = nullptr) {
        outPath = out;
        HvkCNETFileSpec spec{};
        spec.kind = 2;
        spec.path = outPath.c_str();
        HvkCNETOptions opt{};
        opt.flags = flags;
        hvkCNETdump("thes", dir.c_str(), word, &spec, &opt, 0, &st);
    }
    void verify() {
        HvkCNETOptions quiet{};
        hvkCNETverify("thes", dir.c_str(), &quiet, 0, nullptr, &st);
    }
    std::vector<std::string> thesFiles() const {
        std::vector<std::string> left;
        for (const std::string& f : files())
            if (f.rfind("thes", 0) == 0) left.push_back(f);
        return left;
    }
    // A dictionary written by the record writers, made readable (lock files).
    void written(const std::vector<TestWord>& words, const std::vector<TestGroup>& groups) {
        ASSERT_EQ(0, writeDictionary(dir, "thes", words, groups).retcode);
        std::ofstream(path("thes.lk1")) << "CL01";
        std::ofstream(path("thes.lk3")) << "CL03";
    }
    std::string outPath;
};

constexpr HvkCNETRelation kSyn{CNET_KIND_SYMMETRIC, 1};
constexpr HvkCNETRelation kPlain{CNET_KIND_PLAIN, 0};

TEST_F(Maint, Information) {
    define(":WORDS:SYNONYM\na\nb\nc\n:WORDS\nd\n.LOWER_THAN e\n");
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    HvkCNETInfo info;
    memset(&info, 0xff, sizeof info);
    EXPECT_EQ(5, hvkCNETgetInfo("thes", dir.c_str(), 0, &info, nullptr, &st));
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(0, memcmp("CNET", info.magic, 4));
    EXPECT_EQ(256, info.version);
    EXPECT_EQ(2, info.groupCount);
    EXPECT_EQ(5, info.wordCount);
    EXPECT_EQ(5, info.codePage);
    EXPECT_EQ(nullptr, cnet_FirstNonZero(info.rsv, sizeof info.rsv));
    memset(&info, 0xff, sizeof info);
    EXPECT_EQ(0, hvkCNETgetInfo("none", dir.c_str(), 0, &info, nullptr, &st));
    EXPECT_EQ(543, st.retcode);
    EXPECT_EQ(4275, st.errcode);
    EXPECT_EQ(nullptr, cnet_FirstNonZero(&info, sizeof info));
    EXPECT_EQ(0, hvkCNETgetInfo("thes", dir.c_str(), 1, nullptr, nullptr, &st));
    EXPECT_EQ(4274, st.errcode);
    EXPECT_EQ(0, hvkCNETgetInfo("", dir.c_str(), 0, nullptr, nullptr, &st));
    EXPECT_EQ(4273, st.errcode);
}

TEST_F(Maint, VerifyFindsTheFirstInconsistency) {
    define(":WORDS:SYNONYM\na\nb\n:WORDS\nc\n.LOWER_THAN d :40\n");
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    verify();
    EXPECT_EQ(0, st.retcode) << st.errcode;
    // The header claims a skipped group that no record flags.
    patch(path("thes.wdf"), 23, 1);
    verify();
    EXPECT_EQ(541, st.retcode);
    EXPECT_EQ(4256, st.errcode);
    verify();
    HvkCNETStatus again = st;
    EXPECT_EQ(4256, again.errcode) << "nothing is repaired";
}

TEST_F(Maint, VerifyChecksEntries) {
    // A group entry of strength 0.
    HvkCNETMember x{0, 0, 0, kPlain}, y{1, 100, 0, kPlain};
    written({{"X", {0}, {{1, kSyn, 100, 0}}}, {"Y", {0}, {{0, kSyn, 100, 0}}}}, {{kSyn, {x, y}, {}}});
    verify();
    EXPECT_EQ(541, st.retcode);
    EXPECT_EQ(4264, st.errcode);
}

TEST_F(Maint, VerifyChecksRelatedWords) {
    // X relates to Y, whose record is skipped (the header counts it).
    written({{"X", {}, {{1, kSyn, 100, 0}}}, {"Y", {}, {}}}, {});
    patch(path("thes.wdf"), 80 + 20 + 16, CNET_SKIP_FLAG);
    patch(path("thes.wdf"), 19, 1);
    verify();
    EXPECT_EQ(541, st.retcode);
    EXPECT_EQ(4269, st.errcode);
}

TEST_F(Maint, DumpAndRecompileGiveTheSameDictionary) {
    // Terms are dumped in display form (upper case): a definition in that
    // form comes back byte for byte.
    define(
        ":WORDS:SYNONYM\nCAR\nAUTO :50\n:WORDS:RELATED(3)\nX\nY\n"
        ":WORDS\nB\nA\n.LOWER_THAN C :50\n.RELATED_TO(9) Z :70\n");
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    dump(path("dump.txt"), 0);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    const std::string text = readFile(path("dump.txt"));
    EXPECT_NE(std::string::npos, text.find("\r\n"));
    define(text);
    const std::string second = path("second");
    std::filesystem::create_directory(second);
    ASSERT_EQ(0, regist(1, 5, second).retcode) << st.errcode;
    for (const char* ext : {".wdf", ".wdv", ".grf", ".grv"})
        EXPECT_EQ(readFile(path(std::string("thes") + ext)), readFile(second + "/thes" + ext)) << ext;
}

TEST_F(Maint, DumpOfOneWordAndTheReplaceBit) {
    define(":WORDS:SYNONYM\np\nq\n:WORDS:SYNONYM\nr\ns\n:WORDS:RELATED\np\nr\n");
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    HvkCNETWord w{};
    memcpy(w.word, "r", 1);
    w.wordLength = 1;
    w.precision = 100;
    dump(path("one.txt"), 0, &w);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    const std::string one = readFile(path("one.txt"));
    EXPECT_EQ(2, std::count(one.begin(), one.end(), ':') / 2) << one;  // two blocks with ":WORDS:..."
    EXPECT_EQ(std::string::npos, one.find("Q")) << one;
    // The dump exists now: without the replace bit it stays.
    dump(path("one.txt"), 0);
    EXPECT_EQ(540, st.retcode);
    EXPECT_EQ(4279, st.errcode);
    EXPECT_EQ(path("one.txt"), st.errfname1);
    char msg[HVK_CNET_MESSAGE_MAX];
    hvkCNETgetMessage(5, &st, msg);
    EXPECT_NE(nullptr, strstr(msg, "one.txt")) << msg;
    EXPECT_EQ(one, readFile(path("one.txt")));
    // With it the whole dictionary is written (a word of length 0 is none).
    w.wordLength = 0;
    dump(path("one.txt"), HVK_CNET_OPT_REPLACE, &w);
    EXPECT_EQ(0, st.retcode) << st.errcode;
    const std::string all = readFile(path("one.txt"));
    EXPECT_NE(std::string::npos, all.find("Q"));
    memcpy(w.word, "zz", 2);
    w.wordLength = 2;
    dump(path("two.txt"), 0, &w);
    EXPECT_EQ(552, st.retcode);
    EXPECT_EQ(4222, st.errcode);
}

TEST_F(Maint, DumpRefusals) {
    define(":WORDS:SYNONYM\np\nq\n");
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    const std::string out = path("d.txt");
    struct Case {
        const char* what;
        std::function<void(HvkCNETFileSpec&, HvkCNETWord&)> change;
        int32_t retcode, errcode;
    } cases[] = {
        {"kind 1", [](HvkCNETFileSpec& s, HvkCNETWord&) { s.kind = 1; }, 503, 4211},
        {"kind 3", [](HvkCNETFileSpec& s, HvkCNETWord&) { s.kind = 3; }, 503, 4220},
        {"no path", [](HvkCNETFileSpec& s, HvkCNETWord&) { s.path = ""; }, 503, 4219},
        {"format", [](HvkCNETFileSpec& s, HvkCNETWord&) { s.format = 1; }, 503, 4221},
        {"precision", [](HvkCNETFileSpec&, HvkCNETWord& w) { w.precision = 99; }, 503, 4216},
        {"reserved", [](HvkCNETFileSpec& s, HvkCNETWord&) { s.rsv3[15] = 1; }, 504, 4217},
        {"unread bytes", [](HvkCNETFileSpec& s, HvkCNETWord&) { s.unread[3] = 7; }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HvkCNETFileSpec spec{};
        spec.kind = 2;
        spec.path = out.c_str();
        HvkCNETWord w{};
        w.precision = 100;
        c.change(spec, w);
        HvkCNETOptions opt{};
        opt.flags = HVK_CNET_OPT_REPLACE;
        hvkCNETdump("thes", dir.c_str(), &w, &spec, &opt, 0, &st);
        EXPECT_EQ(c.retcode, st.retcode);
        EXPECT_EQ(c.errcode, st.errcode);
    }
    dump(out, HVK_CNET_OPT_REPLACE);
    EXPECT_EQ(0, st.retcode);
    HvkCNETFileSpec spec{};
    spec.kind = 2;
    spec.path = out.c_str();
    hvkCNETdump("none", dir.c_str(), nullptr, &spec, nullptr, 0, &st);
    EXPECT_EQ(543, st.retcode);
    EXPECT_EQ(4272, st.errcode);
}

TEST_F(Maint, ClearLeavesNothing) {
    define(":WORDS:SYNONYM\np\nq\n");
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    ASSERT_FALSE(thesFiles().empty());
    hvkCNETclear("thes", dir.c_str(), &st);
    EXPECT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(std::vector<std::string>{}, thesFiles());
    // A dictionary only partly there, and a journal beside it.
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    std::filesystem::remove(path("thes.grv"));
    std::filesystem::remove(path("thes.lk3"));
    std::ofstream(path("thes.$cm")) << "x";
    hvkCNETclear("thes", dir.c_str(), &st);
    EXPECT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(std::vector<std::string>{}, thesFiles());
    hvkCNETclear("thes", dir.c_str(), &st);
    EXPECT_EQ(0, st.retcode) << "nothing to clear is no failure";
    hvkCNETclear("a/b", dir.c_str(), &st);
    EXPECT_EQ(502, st.retcode);
    EXPECT_EQ(4118, st.errcode);
}

}  // namespace
