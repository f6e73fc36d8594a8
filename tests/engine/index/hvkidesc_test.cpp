/*
 * Checks how an index descriptor is filled from a name and directories, and how file paths,
 * existence answers and open failures follow from it. The first tests only build strings and touch
 * no disk; those on IndexDescFs lay out real files in a scratch directory and ask for them. A
 * descriptor has to be set before any path is made from it, and its generation, format flags and
 * alternative flags then steer the result. Absence, denied access and an unreadable file must stay
 * distinct, so the tests read the returned letter together with the status.
 */
#include "engine/index/hvkidesc.h"

#include <errno.h>
#include <string.h>

#include <string>

#include "engine/index/hvkbinf.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_part_fixture.h"

namespace {

// The defaults describe the first sub-part of the full-text main part. The generation is stored
// after the set call, so any number can be tried, not just main and supplementary.
HvkIndexDesc desc(const char* dirs, const char* letters = "KPLQ", const char* part = "Full", uint8_t sub = 0,
                  int32_t gen = 0) {
    HvkIndexDesc d;
    HvkStatus st{};
    hvk_IndexDescSet(&d, "N", dirs, 0, sub, letters, part, &st);
    EXPECT_EQ(0, st.retcode);
    d.generation = gen;
    return d;
}

// A successful build returns a positive number; the failure value is -1.
std::string path(const HvkIndexDesc& d, uint8_t code) {
    char buf[HVK_IDX_PATH];
    EXPECT_LT(0, hvk_MakeIndexPath(buf, sizeof buf, &d, code));
    return buf;
}

// The codes add up from parts. 16 turns a block file into its update file in the part directory (2
// is hvk.PSB, 18 is hvk.PSC), 32 asks for the directory instead of the file (8 is Main.DEL, 40 is
// Fulldel), and 64 switches to the "#" directory. So 104 = 8 + 32 + 64 gives Full#del, and 82 = 2
// + 16 + 64 gives Full#main/hvk.PSC.
TEST(IndexPath, EveryKindCodeOfTheFullTextMainPart) {
    HvkIndexDesc d = desc("/D");
    const struct {
        uint8_t code;
        const char* path;
    } cases[] = {
        {0, "/D/N/Fullmain/hvk.KEY"},
        {1, "/D/N/Fullmain/hvk.POS"},
        {2, "/D/N/hvk.PSB"},
        {3, "/D/N/hvk.PND"},
        {4, "/D/N/hvk.PLF"},
        {7, "/D/N/hvk.STP"},
        {8, "/D/N/Fulldel/Main.DEL"},
        {18, "/D/N/Fullmain/hvk.PSC"},
        {19, "/D/N/Fullmain/hvk.PNC"},
        {20, "/D/N/Fullmain/hvk.PLC"},
        {32, "/D/N/Fullmain"},
        {34, "/D/N"},
        {40, "/D/N/Fulldel"},
        {72, "/D/N/Full#del/Main.DEL"},
        {104, "/D/N/Full#del"},
        {82, "/D/N/Full#main/hvk.PSC"},
        {83, "/D/N/Full#main/hvk.PNC"},
        {84, "/D/N/Full#main/hvk.PLC"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.path, path(d, c.code)) << int(c.code);
}

// Sub-part 0 takes the first two letters and sub-part 1 the last two: with "KPLQ", KEY becomes
// LEY, POS becomes QOS and PSB becomes QSB. The generation picks the directory, for instance 1 for
// Fullsupp, 2 for Full#main and 5 for Full%supp.
TEST(IndexPath, SubPartsKindsAndGenerations) {
    EXPECT_EQ("/D/N/Fullmain/hvk.LEY", path(desc("/D", "KPLQ", "Full", 1), 0));
    EXPECT_EQ("/D/N/Fullmain/hvk.QOS", path(desc("/D", "KPLQ", "Full", 1), 1));
    EXPECT_EQ("/D/N/hvk.QSB", path(desc("/D", "KPLQ", "Full", 1), 2));
    EXPECT_EQ("/D/N/Itemmain/hvk.MEY", path(desc("/D", "MRNS", "Item"), 0));
    EXPECT_EQ("/D/N/Fullsupp/hvk.KEY", path(desc("/D", "KPLQ", "Full", 0, 1), 0));
    EXPECT_EQ("/D/N/Fulldel/Supp.DEL", path(desc("/D", "KPLQ", "Full", 0, 1), 8));
    EXPECT_EQ("/D/N/Full#main", path(desc("/D", "KPLQ", "Full", 0, 2), 32));
    EXPECT_EQ("/D/N/Full%supp", path(desc("/D", "KPLQ", "Full", 0, 5), 32));
    EXPECT_EQ("/D/N/Full#del/Supp.DEL", path(desc("/D", "KPLQ", "Full", 0, 3), 8));
    // Work and section files lie beside the index; stop file and deletion
    // lists keep their paths.
    EXPECT_EQ("/D/N.KKK", path(desc("/D", "KPLQ", "Full", 0, 6), 0));
    // Generation 9 yields section number 02. The letter before it still follows the file and the
    // sub-part: K and P for sub-part 0, L for the first file of sub-part 1.
    EXPECT_EQ("/D/N.K02", path(desc("/D", "KPLQ", "Full", 0, 9), 0));
    EXPECT_EQ("/D/N.P02", path(desc("/D", "KPLQ", "Full", 0, 9), 1));
    EXPECT_EQ("/D/N.L02", path(desc("/D", "KPLQ", "Full", 1, 9), 0));
    EXPECT_EQ("/D/N/hvk.STP", path(desc("/D", "KPLQ", "Full", 0, 9), 7));
    EXPECT_EQ("/D/N/Fulldel/Supp.DEL", path(desc("/D", "KPLQ", "Full", 0, 9), 8));
    // The root directory gives one separator.
    EXPECT_EQ("/N/Fullmain/hvk.KEY", path(desc("/"), 0));
}

TEST(IndexPath, AlternativeDirectoryPerFileGroup) {
    // A tab separates the main directory from the alternative one.
    HvkIndexDesc d = desc("/a\t/b");
    EXPECT_STREQ("/a", d.indexDir);
    EXPECT_STREQ("/b", d.altDir);
    // Flag 0 governs the KEY file and flag 1 the POS file, so the two can lie in different
    // directories.
    d.altFlags[0] = 'Y';
    d.altFlags[1] = 'N';
    EXPECT_EQ("/b/N/Fullmain/hvk.KEY", path(d, 0));
    EXPECT_EQ("/a/N/Fullmain/hvk.POS", path(d, 1));
    HvkIndexDesc plain = desc("/a");
    EXPECT_STREQ("", plain.altDir);
    // Without a tab there is no alternative directory, and setting the flags must not change the
    // path.
    plain.altFlags[0] = plain.altFlags[1] = 'Y';
    EXPECT_EQ("/a/N/Fullmain/hvk.KEY", path(plain, 0));
}

// A name must be a single path component, as it is joined into paths below the directory: empty,
// ".", "..", a slash or a newline is refused with 29/241. Dots inside a name, as in "a..b", are
// allowed. Lengths fail with 35, where 238 stands for the main directory and name and 239 for the
// alternative directory.
TEST(IndexDesc, RefusesUnsafeNamesAndOverlongPaths) {
    const struct {
        std::string name;
        std::string dirs;
        int32_t rc, ec;
    } cases[] = {
        {"", "/d", 29, 241},
        {".", "/d", 29, 241},
        {"..", "/d", 29, 241},
        {"a/b", "/d", 29, 241},
        {"a\nb", "/d", 29, 241},
        {"a..b", "/d", 0, 0},
        {"ok", std::string(2075, 'd'), 35, 238},
        {std::string(2060, 'n'), "/d", 35, 238},  // directory and name beyond the path buffers
        {"ok", "/d\t" + std::string(2075, 'a'), 35, 239},
        {"ok", std::string(2070, 'd'), 35, 238},
    };
    for (const auto& c : cases) {
        HvkIndexDesc d;
        HvkStatus st{};
        hvk_IndexDescSet(&d, c.name.c_str(), c.dirs.c_str(), 0, 0, "KPLQ", "Full", &st);
        EXPECT_EQ(c.rc, st.retcode) << c.name.substr(0, 8);
        EXPECT_EQ(c.ec, st.errcode) << c.name.substr(0, 8);
    }
    // The longest accepted pair still builds every path.
    HvkIndexDesc d;
    HvkStatus st{};
    std::string dir(2000, 'd');
    // The name gets 60 characters: 2000 + 1 separator + 60 + 18 + 1 terminator = 2080. The 18 is
    // the length of a tail such as "/Item#del/Supp.DEL". The refused name of 2060 characters comes
    // to 2 + 1 + 2060 + 18 + 1 = 2082, just past that sum.
    std::string name(2080 - 2000 - 1 - 18 - 1, 'n');
    hvk_IndexDescSet(&d, name.c_str(), dir.c_str(), 1, 1, "MRNS", "Item", &st);
    ASSERT_EQ(0, st.retcode);
    d.generation = 5;
    char buf[HVK_IDX_PATH];
    for (uint8_t code : {0, 1, 8, 18, 32, 40, 72, 82, 104})
        EXPECT_LT(0, hvk_MakeIndexPath(buf, sizeof buf, &d, code));
    // A buffer that is too small gives an empty string, not a cut-off path that could name some
    // other file.
    EXPECT_EQ(-1, hvk_MakeIndexPath(buf, 100, &d, 0));
    EXPECT_STREQ("", buf);
}

// Gives each test its own directory and takes out any file system hook before that directory is
// cleaned up.
class IndexDescFs : public ScratchDir {
protected:
    void TearDown() override {
        hvk_FsSetHooks(nullptr);
        ScratchDir::TearDown();
    }
};

TEST_F(IndexDescFs, WrittenPartHasTheDirectoryTreeAndExists) {
    {
        // The inner block ends the writer's life before the files are looked at.
        PartWriter w(dir, "idx");
        // The literal is split because a hex escape takes every hex digit that follows: "\x0ecd"
        // would read c and d as part of the escape.
        w.key({'F',
               "ab\x0e"
               "cd\x0e",
               {{3, {1, 5}}}});
        w.finish(1);
    }
    EXPECT_TRUE(isDir(path("idx")));
    EXPECT_TRUE(isDir(path("idx/Fullmain")));
    EXPECT_TRUE(exists(path("idx/Fullmain/hvk.KEY")));
    EXPECT_TRUE(exists(path("idx/Fullmain/hvk.POS")));

    HvkIndexDesc d;
    HvkStatus st{};
    hvk_IndexDescSet(&d, "idx", dir.c_str(), 0, 0, "KPLQ", "Full", &st);
    HvkBasicInfo info;
    EXPECT_EQ('E', hvk_IndexCheckExists(&d, &info, &st));
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(0, memcmp(info.version, "V4_0", 4));
    EXPECT_EQ(1, info.fixedKeys);
    EXPECT_EQ(1, info.docCount);

    // The supplementary part does not exist; a block-format part needs all
    // three block files.
    HvkIndexDesc s;
    // The fourth argument, 1, selects the supplementary part. Its absence is an ordinary answer,
    // so the status stays 0, and the info pointer may be null.
    hvk_IndexDescSet(&s, "idx", dir.c_str(), 1, 0, "KPLQ", "Full", &st);
    EXPECT_EQ('N', hvk_IndexCheckExists(&s, nullptr, &st));
    // From here the descriptor asks for block files, so the KEY and POS files alone no longer
    // suffice. Two of the three still answer 'N'.
    d.formatFlags = HVK_FMT_BLOCK;
    spit(path("idx/hvk.PSB"), "x");
    spit(path("idx/hvk.PND"), "x");
    EXPECT_EQ('N', hvk_IndexCheckExists(&d, nullptr, &st));
    spit(path("idx/hvk.PLF"), "x");
    EXPECT_EQ('E', hvk_IndexCheckExists(&d, nullptr, &st));
    EXPECT_EQ(0, st.retcode);
}

// The KEY file lies only under the alternative directory and the POS file only under the main one.
// The check searches both and records in altFlags where each was found, so paths made from this
// descriptor afterwards lead to the right place.
TEST_F(IndexDescFs, MainFileWithoutSecondFileIsAbsentAndAlternativeFlagsFollowTheFiles) {
    ASSERT_EQ(0, hvk_MakeDirs(path("alt/idx/Fullmain").c_str()));
    ASSERT_EQ(0, hvk_MakeDirs(path("main/idx/Fullmain").c_str()));
    spit(path("alt/idx/Fullmain/hvk.KEY"), std::string(HVK_BINF_SIZE, '\0'));
    HvkIndexDesc d;
    HvkStatus st{};
    std::string dirs = path("main") + "\t" + path("alt");
    hvk_IndexDescSet(&d, "idx", dirs.c_str(), 0, 0, "KPLQ", "Full", &st);
    EXPECT_EQ('N', hvk_IndexCheckExists(&d, nullptr, &st));
    spit(path("main/idx/Fullmain/hvk.POS"), "");
    EXPECT_EQ('E', hvk_IndexCheckExists(&d, nullptr, &st));
    EXPECT_EQ('Y', d.altFlags[0]);
    EXPECT_EQ('N', d.altFlags[1]);
}

// The read name of a whole index: the live one, or while an interrupted
// commit's journal lies beside a missing one, the copy set aside; a caller
// that has tested the live directory itself passes its answer on.
TEST_F(IndexDescFs, ReadNameTakesTheSetAsideCopyOnlyBesideAMissingIndex) {
    ASSERT_EQ(0, hvk_MakeDirs(path("live").c_str()));
    ASSERT_EQ(0, hvk_MakeDirs(path("gone%old").c_str()));
    spit(path("gone%commit"), "");
    ASSERT_EQ(0, hvk_MakeDirs(path("both%old").c_str()));
    ASSERT_EQ(0, hvk_MakeDirs(path("both").c_str()));
    spit(path("both%commit"), "");
    struct Case {
        const char* name;
        // -1 lets the function test the live directory itself, 1 says it is there and 0 that it is
        // missing. "both" with 0 gives the set-aside copy although the live directory exists,
        // which shows that the caller's answer is taken without a second test. "nothing" has no
        // journal and keeps its name.
        int32_t known;
        const char* want;
    } cases[] = {
        {"live", -1, "live"}, {"live", 1, "live"},     {"gone", -1, "gone%old"},   {"gone", 0, "gone%old"},
        {"both", -1, "both"}, {"both", 0, "both%old"}, {"nothing", -1, "nothing"}, {"nothing", 0, "nothing"},
    };
    for (const Case& c : cases) {
        char buf[HVK_IDX_TEXT + 8];
        EXPECT_STREQ(c.want, hvk_IndexReadNameKnown(dir.c_str(), c.name, buf, sizeof buf, c.known))
            << c.name << " " << c.known;
    }
    char buf[HVK_IDX_TEXT + 8];
    // The short form behaves like -1 and tests the directory itself.
    EXPECT_STREQ("gone%old", hvk_IndexReadName(dir.c_str(), "gone", buf, sizeof buf));
}

// Denies hvk.POS alone and reports every other path as present, so the check gets past the KEY
// file before it meets the refusal.
int deniedAccess(const char* p, int) {
    errno = strstr(p, "hvk.POS") ? EACCES : 0;
    return strstr(p, "hvk.POS") ? -1 : 0;
}

TEST_F(IndexDescFs, AccessDeniedIsAFailureNotAbsence) {
    HvkFsHooks hooks{};
    hooks.access = deniedAccess;
    hvk_FsSetHooks(&hooks);
    HvkIndexDesc d;
    HvkStatus st{};
    hvk_IndexDescSet(&d, "idx", dir.c_str(), 0, 0, "KPLQ", "Full", &st);
    // If this were 'N', a caller could take an index it may not read for one that isn't there.
    EXPECT_EQ('A', hvk_IndexCheckExists(&d, nullptr, &st));
    EXPECT_EQ(3, st.retcode);
    EXPECT_EQ(EACCES, st.system_errno);
    EXPECT_NE(nullptr, strstr(st.errfname1, "hvk.POS"));
}

TEST_F(IndexDescFs, UnreadableMainFileExistsWithTheOpenFailure) {
    ASSERT_EQ(0, hvk_MakeDirs(path("idx/Fullmain").c_str()));
    // Five bytes are too few to hold the basic information.
    spit(path("idx/Fullmain/hvk.KEY"), "short");
    spit(path("idx/Fullmain/hvk.POS"), "");
    HvkIndexDesc d;
    HvkStatus st{};
    hvk_IndexDescSet(&d, "idx", dir.c_str(), 0, 0, "KPLQ", "Full", &st);
    HvkBasicInfo info;
    // The file is there, so the answer is 'E' even though reading it failed. Before using info, a
    // caller must look at the status as well as the letter.
    EXPECT_EQ('E', hvk_IndexCheckExists(&d, &info, &st));
    EXPECT_EQ(4, st.retcode);
    EXPECT_EQ(202, st.errcode);

    st = HvkStatus{};
    // With this flag the open meets the same short file. It has to fail with 4 and leave both
    // handles null, so that the close after it has nothing to release.
    d.formatFlags = HVK_FMT_TAKE_INFO;
    hvk_IndexOpenFiles(&d, "rb", &st);
    EXPECT_EQ(4, st.retcode);
    EXPECT_EQ(nullptr, d.mainFile);
    EXPECT_EQ(nullptr, d.store);
    hvk_IndexCloseFiles(&d, &st);

    HvkIndexDesc missing;
    hvk_IndexDescSet(&missing, "none", dir.c_str(), 0, 0, "KPLQ", "Full", &st);
    st = HvkStatus{};
    hvk_IndexOpenMainFile(&missing, "rb", &st);
    // A missing main file is a failure for the open, with the system's errno kept, whereas the
    // existence check answers plain 'N'.
    EXPECT_EQ(3, st.retcode);
    EXPECT_EQ(2302, st.errcode);
    EXPECT_EQ(ENOENT, st.system_errno);
    // Closing what never opened changes nothing.
    HvkStatus clean{};
    hvk_IndexCloseFiles(&missing, &clean);
    hvk_IndexCloseFiles(nullptr, &clean);
    EXPECT_EQ(0, clean.retcode);
}

}  // namespace
