/*
 * Pins down how names and locations are split, built, changed, compared and expanded, mostly
 * through tables of inputs and expected results. The path style is worked out from the text and
 * then governs separators, case sensitivity and what counts as absolute, so many tables pair a
 * slash form with a drive or server form. Length limits are tested at their exact edge, where a
 * text is refused whole rather than cut. Some tests change process-wide state, namely the working
 * directory, environment variables and the tick and process id sources, and put it back or clear
 * it at the end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/win/win_kernel.h"
#include "tests/support/scratch_dir.h"
#include "zol_filename.h"

namespace {

using Style = ZolClPathProperty::ZolEnPathStyle;
constexpr Style kSlash = ZolClPathProperty::slashStyle;
constexpr Style kBack = ZolClPathProperty::backslashStyle;

struct Parts {
    std::string server, path, pathNoSep, base, ext;
};

// The extract functions get no buffer size, so the caller must provide room; 300 bytes hold the
// longest name with some to spare. Copying into strings lets the parts outlive these buffers.
Parts partsOf(const ZolClFilenameABase& f) {
    char server[300], path[300], pathNoSep[300], base[300];
    f.extractServer(server);
    f.extractPath(path, true);
    f.extractPath(pathNoSep, false);
    f.extractBaseName(base);
    return {server, path, pathNoSep, base, f.getExtension()};
}

TEST(Filename, SplittingRules) {
    // The extension starts at the last dot behind the last separator: ".profile" is extension
    // alone, and the dot in "dir.d/file" does not count. In backslash style a slash is an ordinary
    // character, so "a\b/c.x" has the base "b/c". "C:file.txt" has a drive but is not absolute,
    // and its drive stays in the base name. A bare server and share leave the path empty.
    const struct {
        const char* name;
        Style style;
        const char* server;
        const char* path;
        const char* pathNoSep;
        const char* base;
        const char* ext;
        bool absolute;
        bool drive;
    } cases[] = {
        {"/usr/lib/x.so", kSlash, "", "/usr/lib/", "/usr/lib", "x", ".so", true, false},
        {"dir/sub/file.txt", kSlash, "", "dir/sub/", "dir/sub", "file", ".txt", false, false},
        {"file.txt", kSlash, "", "", "", "file", ".txt", false, false},
        {".profile", kSlash, "", "", "", "", ".profile", false, false},
        {"/home/u/name.", kSlash, "", "/home/u/", "/home/u", "name", ".", true, false},
        {"dir.d/file", kSlash, "", "dir.d/", "dir.d", "file", "", false, false},
        {"/a/b.c.d", kSlash, "", "/a/", "/a", "b.c", ".d", true, false},
        {"/", kSlash, "", "/", "", "", "", true, false},
        {"", kSlash, "", "", "", "", "", false, false},
        // Drive and server forms keep their rules.
        {"C:\\dir\\sub\\file.txt", kBack, "", "C:\\dir\\sub\\", "C:\\dir\\sub", "file", ".txt", true, true},
        {"\\\\srv\\share\\dir\\a.b.c", kBack, "\\\\srv\\share", "\\\\srv\\share\\dir\\",
         "\\\\srv\\share\\dir", "a.b", ".c", true, false},
        {"\\\\srv\\share", kBack, "\\\\srv\\share", "", "", "", "", true, false},
        {"C:file.txt", kBack, "", "", "", "C:file", ".txt", false, true},
        {"dir.d\\file", kBack, "", "dir.d\\", "dir.d", "file", "", false, false},
        {"\\a", kBack, "", "\\", "", "a", "", false, false},
        {"a\\b/c.x", kBack, "", "a\\", "a", "b/c", ".x", false, false},
    };
    for (const auto& c : cases) {
        ZolClFilename f(c.name);
        Parts p = partsOf(f);
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(f.getAsCString(), c.name);
        EXPECT_EQ(f.getLength(), std::strlen(c.name));
        EXPECT_EQ(f.getPathStyle(), c.style);
        EXPECT_EQ(p.server, c.server);
        EXPECT_EQ(p.path, c.path);
        EXPECT_EQ(p.pathNoSep, c.pathNoSep);
        EXPECT_EQ(p.base, c.base);
        EXPECT_EQ(p.ext, c.ext);
        EXPECT_EQ(f.isAbsolute(), c.absolute);
        EXPECT_EQ(f.hasDrive(), c.drive);
    }
}

TEST(Filename, BuildingFromParts) {
    // A null extension adds nothing, while an empty one adds a lone dot. A missing separator is
    // supplied in the style of the path, except after an empty path, and a missing dot before the
    // extension is supplied too.
    const struct {
        const char* path;
        const char* base;
        const char* ext;  // null: none
        const char* full;
    } cases[] = {
        {"/tmp", "file", nullptr, "/tmp/file"},
        {"", "file", "txt", "file.txt"},
        {"dir", "file", ".txt", "dir/file.txt"},
        {"/tmp/", "file", "", "/tmp/file."},
        {"C:\\dir", "file", "txt", "C:\\dir\\file.txt"},
        {"C:\\dir\\", "file", "", "C:\\dir\\file."},
        {"\\\\srv\\share", "f", "x", "\\\\srv\\share\\f.x"},
    };
    for (const auto& c : cases) {
        ZolClFilename f(c.path, c.base, c.ext);
        EXPECT_STREQ(f.getAsCString(), c.full) << c.path << " + " << c.base;
    }
    ZolClFilename unc("\\\\srv\\share", "f", "x");
    // The path start lies behind server and share, at the separator that was inserted.
    EXPECT_STREQ(unc.getPathStart(), "\\f.x");
    EXPECT_STREQ(ZolClFilename(ZolClLocation("/data"), "ix", "mox").getAsCString(), "/data/ix.mox");
}

TEST(Filename, OverlongNamesAreRefusedNotCut) {
    std::string path260 = "/" + std::string(259, 'p');
    // The slash and 259 letters already use up the 260 characters, so not even a separator fits.
    ZolClFilename noRoom(path260.c_str(), "base", nullptr);
    EXPECT_STREQ(noRoom.getAsCString(), "") << "a path of 260 leaves no room";
    EXPECT_EQ(noRoom.getLength(), 0u);

    // "/d/" and 257 letters make 260, the longest name accepted; one more character is refused.
    std::string name260 = "/d/" + std::string(257, 'n');
    ZolClFilename fits(name260.c_str());
    EXPECT_EQ(fits.getLength(), 260u);
    EXPECT_FALSE(fits.init((name260 + "x").c_str()));
    EXPECT_EQ(fits.getAsCString(), name260) << "a refused name keeps the old one";
    EXPECT_FALSE(fits.setNewExtension("x"));
    EXPECT_EQ(fits.getAsCString(), name260);
    // A constructor has no earlier name to fall back on, so refusal leaves the object empty,
    // unlike init above.
    EXPECT_STREQ(ZolClFilename((name260 + "x").c_str()).getAsCString(), "");
    // An explicit length is held to the same limit: 261 is refused, while 4 takes just "/abc" from
    // the longer text.
    EXPECT_STREQ(ZolClFilename(name260.c_str(), 261).getAsCString(), "");
    EXPECT_STREQ(ZolClFilename("/abc/def", 4).getAsCString(), "/abc");

    ZolClFilename near(("/d/" + std::string(250, 'n') + ".txt").c_str());
    // The present name has 3 + 250 + 4 = 257 characters; the new base would make it 3 + 255 + 4 =
    // 262, so the call fails and changes nothing.
    EXPECT_FALSE(near.setNewBaseName(std::string(255, 'b').c_str()));
    EXPECT_EQ(near.getLength(), 257u);
    // Adding ".BAK" to a full name would need 264 characters.
    EXPECT_STREQ(ZolClBakFilename(fits).getAsCString(), "");
}

TEST(Filename, ChangingParts) {
    ZolClFilename f("/a/b.txt");
    // Here an empty extension removes the old one with its dot, whereas the constructor turns it
    // into a lone dot.
    EXPECT_TRUE(f.setNewExtension(""));
    EXPECT_STREQ(f.getAsCString(), "/a/b");
    EXPECT_TRUE(f.setNewExtension("log"));
    EXPECT_STREQ(f.getAsCString(), "/a/b.log");
    EXPECT_TRUE(f.setNewExtension(".del"));
    EXPECT_STREQ(f.getAsCString(), "/a/b.del");
    EXPECT_STREQ(f.getExtension(), ".del");

    // The new path may come with or without its final separator; base and extension stay as they
    // were.
    EXPECT_TRUE(f.setNewPath("/other"));
    EXPECT_STREQ(f.getAsCString(), "/other/b.del");
    EXPECT_TRUE(f.setNewPath(ZolClLocation("/work/")));
    EXPECT_STREQ(f.getAsCString(), "/work/b.del");
    // setNewName replaces base and extension together, while setNewBaseName below keeps the
    // extension.
    EXPECT_TRUE(f.setNewName("c.doc"));
    EXPECT_STREQ(f.getAsCString(), "/work/c.doc");
    EXPECT_TRUE(f.setNewBaseName("z"));
    EXPECT_STREQ(f.getAsCString(), "/work/z.doc");
    EXPECT_STREQ(f.getExtension(), ".doc");
    EXPECT_TRUE(f.setNew(ZolClLocation("/x"), "y.z"));
    EXPECT_STREQ(f.getAsCString(), "/x/y.z");

    ZolClFilename unc("\\\\srv\\share\\d\\f.x");
    // Server and share go as well as the directories, and length and extension must be right for
    // the shortened text.
    unc.removePath();
    EXPECT_STREQ(unc.getAsCString(), "f.x");
    EXPECT_EQ(unc.getLength(), 3u);
    EXPECT_STREQ(unc.getExtension(), ".x");
    ZolClFilename dotted("/d/n.");
    EXPECT_TRUE(dotted.setNewBaseName("m"));
    EXPECT_STREQ(dotted.getAsCString(), "/d/m.") << "the lone dot stays";
    ZolClFilename bare("name");
    EXPECT_TRUE(bare.setNewExtension("txt"));
    EXPECT_STREQ(bare.getAsCString(), "name.txt");

    ZolClFilename bak("/d/a.txt");
    ZolClBakFilename b(bak);
    char base[300];
    b.extractBaseName(base);
    // The backup suffix joins the old extension: base "a", extension ".txt.BAK". Splitting the
    // finished text at its last dot would give "a.txt" and ".BAK" instead.
    EXPECT_STREQ(b.getAsCString(), "/d/a.txt.BAK");
    EXPECT_STREQ(base, "a");
    EXPECT_STREQ(b.getExtension(), ".txt.BAK");
}

TEST(Filename, CopiesPointIntoTheirOwnText) {
    // A name holds pointers into its own text, so copying it must aim them at the new buffer.
    // Deleting the original first ensures that the copies have to stand on their own.
    ZolClFilename* original = new ZolClFilename("/a/b/c.txt");
    ZolClFilename copy(*original);
    ZolClFilename assigned;
    assigned = *original;
    delete original;
    for (const ZolClFilename* f : {&copy, &assigned}) {
        const char* text = f->getAsCString();
        // The range check catches a part that still points into another object's buffer, which
        // comparing text alone might not show.
        EXPECT_GE(f->getBaseName(), text);
        EXPECT_LE(f->getExtension(), text + f->getLength());
        EXPECT_STREQ(f->getBaseName(), "c.txt");
    }
    ZolClLocation loc("/x/y");
    ZolClLocation locCopy(loc);
    // Without a server the path starts where the text does; the comparison is of addresses within
    // the copy.
    EXPECT_EQ(locCopy.getPathStart(), locCopy.getAsCString());
}

TEST(Filename, Comparisons) {
    ZolClFilename abc("/d/abc.txt");
    // Extension and directory play no part, but the whole base must agree: "abc" does not match
    // the longer "abcd".
    EXPECT_FALSE(abc.matchesBase(ZolClFilename("/e/abcd.txt")));
    EXPECT_TRUE(abc.matchesBase(ZolClFilename("abc.doc")));
    EXPECT_FALSE(abc.matchesBase(ZolClFilename("ABC.doc"))) << "slash style is case-sensitive";
    EXPECT_TRUE(ZolClFilename("C:\\abc.txt").matchesBase(ZolClFilename("C:\\ABC.doc")));

    EXPECT_TRUE(abc.matchesPath(ZolClFilename("/d/other")));
    EXPECT_FALSE(abc.matchesPath(ZolClFilename("/D/other")));
    EXPECT_FALSE(abc.matchesPath(ZolClFilename("/e/abc.txt")));
    // A name without a path of its own matches whatever path it is compared with.
    EXPECT_TRUE(ZolClFilename("x.txt").matchesPath(ZolClFilename("/any/where")));
    EXPECT_TRUE(ZolClFilename("C:\\Dir\\x").matchesPath(ZolClFilename("c:\\dir\\y")));

    const struct {
        const char* name;
        const char* ext;
        bool match;
    } exts[] = {
        {"/d/a.txt", "txt", true},  {"/d/a.txt", ".txt", true}, {"/d/a.txt", "TXT", false},
        {"C:\\a.txt", "TXT", true}, {"/d/a", "", true},         {"/d/a", "txt", false},
        {"/d/a.", "", true},        {"/d/a.txt", "", false},
    };
    for (const auto& c : exts)
        EXPECT_EQ(ZolClFilename(c.name).matchesExtension(c.ext), c.match) << c.name << " " << c.ext;

    // The pattern is applied to the name without its directory; "?.TXT" could not match "/d/A.TXT"
    // otherwise.
    EXPECT_TRUE(ZolClFilename("/d/A.TXT").matchesWildcardPattern("?.TXT"));
    EXPECT_FALSE(ZolClFilename("/d/A.TXT").matchesWildcardPattern("*.txt"));
    EXPECT_TRUE(ZolClFilename("C:\\A.TXT").matchesWildcardPattern("*.txt"));
}

TEST(Filename, WildcardMatching) {
    // A star stands for zero or more characters and a question mark for exactly one. "*.*" needs a
    // real dot, so "noext" fails. For "a*b*c" on "abcbc" the second star must take "cb", as
    // stopping at the first "c" would leave text over.
    const struct {
        const char* pattern;
        const char* text;
        bool caseSensitive;
        bool match;
    } cases[] = {
        {"*.txt", "a.TXT", false, true},
        {"*.txt", "a.TXT", true, false},
        {"a?c", "abc", true, true},
        {"a?c", "ac", true, false},
        {"*", "", true, true},
        {"", "x", true, false},
        {"", "", true, true},
        {"*?", "", true, false},
        {"*?", "a", true, true},
        {"*a*b", "xaxb", true, true},
        {"*a*b", "xaxbx", true, false},
        {"**a", "a", true, true},
        {"a*", "a", true, true},
        {"?", "", true, false},
        {"*?*x", "abx", true, true},
        {"*.*", "noext", true, false},
        {"a*b*c", "abcbc", true, true},
        {"ab", "abc", true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zolMatchesWildcardPattern(c.pattern, c.text, c.caseSensitive), c.match)
            << c.pattern << " / " << c.text;
    // Many stars over a long near-miss: answers without exploding.
    std::string text(2000, 'a');
    // The text has no "b", so the match must fail; a matcher that tried each way of sharing the
    // letters among the stars would take exponential time.
    EXPECT_FALSE(zolMatchesWildcardPattern("*a*a*a*a*a*a*a*a*a*a*a*a*b", text.c_str(), true));
    EXPECT_TRUE(zolMatchesWildcardPattern("*a*a*a*a*a*a*a*a*a*a*a*a", text.c_str(), true));
}

TEST(Filename, Locations) {
    // A final separator is added in the text's style unless one is there, and an empty text stays
    // empty. Normalizing turns backslashes into slashes. A lone slash, a drive with its backslash
    // and a bare share are roots, but a single backslash is not.
    const struct {
        const char* text;
        bool normalize;
        const char* result;
        Style style;
        bool root;
    } cases[] = {
        {"/tmp", false, "/tmp/", kSlash, false},
        {"/tmp/", false, "/tmp/", kSlash, false},
        {"", false, "", kSlash, false},
        {"dir", false, "dir/", kSlash, false},
        {"/", false, "/", kSlash, true},
        {"/tmp", true, "/tmp/", kSlash, false},
        {"a\\b", true, "a/b/", kSlash, false},
        {"C:\\tmp", false, "C:\\tmp\\", kBack, false},
        {"C:\\", false, "C:\\", kBack, true},
        {"\\\\srv\\share\\", false, "\\\\srv\\share\\", kBack, true},
        {"\\\\srv\\share", false, "\\\\srv\\share\\", kBack, true},
        {"\\", false, "\\", kBack, false},
    };
    for (const auto& c : cases) {
        ZolClLocation loc(c.text, c.normalize);
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(loc.getAsCString(), c.result);
        EXPECT_EQ(loc.getLength(), std::strlen(c.result));
        EXPECT_EQ(loc.getPathStyle(), c.style);
        EXPECT_EQ(loc.isRoot(), c.root);
    }
    EXPECT_TRUE(ZolClLocation("a\\b", true).isNormalized());
    EXPECT_FALSE(ZolClLocation("a\\b", false).isNormalized());
    // Only the directory part of a filename is taken, so a name without one gives an empty
    // location.
    EXPECT_STREQ(ZolClLocation(ZolClFilename("/a/b/c.txt")).getAsCString(), "/a/b/");
    EXPECT_STREQ(ZolClLocation(ZolClFilename("c.txt")).getAsCString(), "");
    // The first four characters, "/abc", are taken, and the separator is added afterwards.
    EXPECT_STREQ(ZolClLocation("/abcdef", 4, false).getAsCString(), "/abc/");

    std::string text263 = "/" + std::string(262, 'x');
    EXPECT_STREQ(ZolClLocation(text263.c_str()).getAsCString(), "") << "no room for the separator";
    // 262 characters and the added separator make 263, the longest location; the text of 263 above
    // would have needed 264.
    std::string text262 = "/" + std::string(261, 'x');
    ZolClLocation ok(text262.c_str());
    EXPECT_EQ(ok.getLength(), 263u);
    ok = (text263 + "xx").c_str();
    EXPECT_EQ(ok.getLength(), 263u) << "a refused text keeps the old location";
    ok = "/y";
    EXPECT_STREQ(ok.getAsCString(), "/y/");
    EXPECT_TRUE(ZolClLocation("/").isExistent());
    EXPECT_FALSE(ZolClLocation("/no/such/dir/here").isExistent());
}

TEST(Filename, Fat83) {
    // Base names and directories may have up to eight characters and extensions up to three:
    // "PROGRAMS" fits, "PROGRAMMS" with nine does not. A directory with an extension, as in
    // "DIR.X", and a star in a name are refused too.
    const struct {
        const char* name;
        bool fat;
    } cases[] = {
        {"C:\\DOS\\EDIT.COM", true},
        {"C:\\PROGRAMS\\X.TXT", true},
        {"C:\\PROGRAMMS\\X.TXT", false},
        {"C:\\DIR.X\\A.B", false},
        {"C:\\A\\LONGNAME1.TXT", false},
        {"A.HTML", false},
        {"A\\B.HTML", false},
        {"/DOS/EDIT.COM", false},  // slash style never fits      {"1:\\A.B", false},
        {"C:\\A*B\\C.D", false},
        {"C:\\A.TXT", true},
    };
    for (const auto& c : cases) EXPECT_EQ(ZolClFilename(c.name).isStyleFAT_8_3(), c.fat) << c.name;
}

TEST(Filename, RelativePaths) {
    // Relative means that something is left to resolve. "/a/../b" and "/a/./b" count although they
    // start at the root, and so does "\a", which names no drive.
    const struct {
        const char* text;
        bool relative;
    } rel[] = {
        {"/a/../b", true},      {"/a/b", false},     {"a/b", true},    {"\\a", true},
        {"C:\\a\\..\\b", true}, {"C:\\a\\b", false}, {"/a/./b", true},
    };
    for (const auto& c : rel) EXPECT_EQ(zolIsRelativePath(c.text), c.relative) << c.text;

    // Text behind the last separator is dropped as a file name, so "/a/b/file.txt" gives "/a/b/".
    // A part that ends in dots acts like the dots alone: "b." vanishes, and "b.." takes the part
    // before it along. Climbing above the root fails.
    const struct {
        const char* text;
        const char* result;  // empty: fails
    } abs[] = {
        {"/a/../b/", "/b/"},
        {"/a/./b/", "/a/b/"},
        {"/../x/", ""},
        {"/a/b/file.txt", "/a/b/"},
        {"/a/b../c/", "/c/"},
        {"/a/b./c/", "/a/c/"},
        {"C:\\a\\..\\b\\", "C:\\b\\"},
        {"C:\\a\\.\\b\\", "C:\\a\\b\\"},
        {"C:\\..\\x\\", ""},
        {"\\\\srv\\share\\a\\", "\\\\srv\\share\\a\\"},
        {"/", "/"},
    };
    for (const auto& c : abs) {
        char buf[300];
        std::strcpy(buf, c.text);
        // The expected return value follows from the result text: a failed expansion returns false
        // and empties the buffer.
        EXPECT_EQ(zolExpandRelativePath(buf), *c.result != '\0') << c.text;
        EXPECT_STREQ(buf, c.result) << c.text;
    }
    char longest[300];  // 263 characters fit
    // 1 + 130 + 1 + 130 + 1 = 263 characters just fit; the second text has 132 letters in its last
    // part, which makes 265.
    std::strcpy(longest, ("/" + std::string(130, 'a') + "/" + std::string(130, 'b') + "/").c_str());
    EXPECT_TRUE(zolExpandRelativePath(longest));
    EXPECT_EQ(std::strlen(longest), 263u);
    char longer[300];
    std::strcpy(longer, ("/" + std::string(130, 'a') + "/" + std::string(132, 'b') + "/").c_str());
    EXPECT_FALSE(zolExpandRelativePath(longer)) << "a result over 263 characters";
}

TEST(Filename, RelativePathsFromTheCurrentDirectory) {
    char saved[PATH_MAX];
    // The working directory belongs to the whole process, so it is saved here and restored in the
    // last step.
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    const tvxtest::ScratchDir dir("zolcwd");
    ASSERT_TRUE(dir.made());
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    char real[PATH_MAX];
    // Ask the system for the directory again, because the scratch path may lead through a symbolic
    // link and then differ from what getcwd reports.
    ASSERT_NE(getcwd(real, sizeof real), nullptr);

    char buf[300];
    std::strcpy(buf, "sub/file.txt");
    EXPECT_TRUE(zolExpandRelativePath(buf));
    EXPECT_EQ(std::string(buf), std::string(real) + "/sub/");
    std::strcpy(buf, "../x/");
    EXPECT_TRUE(zolExpandRelativePath(buf));
    // ".." takes off the last part of the current directory; cutting at its last slash computes
    // the same thing for the expected value.
    EXPECT_EQ(std::string(buf), std::string(real).substr(0, std::string(real).rfind('/')) + "/x/");

    ASSERT_EQ(chdir("/"), 0);
    std::strcpy(buf, "x/y");
    // The current directory is now a lone slash, and joining must not double it into "//x/".
    EXPECT_TRUE(zolExpandRelativePath(buf));
    EXPECT_STREQ(buf, "/x/");
    std::strcpy(buf, "../x/");
    EXPECT_FALSE(zolExpandRelativePath(buf)) << "above the root";
    EXPECT_STREQ(buf, "");

    ASSERT_EQ(chdir(saved), 0);
}

// A fixed tick count and process id make the drawn names repeat, which the collision test depends
// on.
uint32_t g_ticks = 77;
uint32_t fakeTicks() { return g_ticks; }
uint32_t fakePid() { return 1234; }

// Points TMP at a scratch directory and replaces the tick and process id sources, so temporary
// files land in a known place under repeatable names. TearDown also clears TEMP, which one of the
// tests sets.
class TmpNames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_scratch.made());
        winSetTickCountSource(fakeTicks);
        winSetProcessIdSource(fakePid);
        setenv("TMP", m_dir, 1);
    }
    void TearDown() override {
        winSetTickCountSource(nullptr);
        winSetProcessIdSource(nullptr);
        unsetenv("TMP");
        unsetenv("TEMP");
    }
    // Prefix characters kept, then drawn ones from the alphabet, ".432".
    void expectShape(const ZolClFilenameABase& f, const std::string& kept) {
        char base[300];
        f.extractBaseName(base);
        std::string b = base;
        // Prefix and drawn characters together make eight: "TMP" leaves five to draw. The
        // assertion ends just this helper, so the test goes on to its next shape.
        ASSERT_EQ(b.size(), 8u) << f.getAsCString();
        EXPECT_EQ(b.substr(0, kept.size()), kept);
        EXPECT_EQ(b.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ@#!%_", kept.size()),
                  std::string::npos);
        EXPECT_STREQ(f.getExtension(), ".432");
        char path[300];
        f.extractPath(path, false);
        EXPECT_STREQ(path, m_dir);
        struct stat st {};
        ASSERT_EQ(stat(f.getAsCString(), &st), 0) << "created, not just named";
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The file must be readable and writable by its owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // Must be declared before m_dir, which is initialised from it; members are set up in
    // declaration order.
    const tvxtest::ScratchDir m_scratch{"zoltmp"};
    const char* const m_dir = m_scratch.path().c_str();
};

TEST_F(TmpNames, ShapeAndPrefixes) {
    expectShape(ZolClTmpFilename(), "TMP");
    // A prefix is cut to five characters, "ABCDE" here, which leaves three to draw and so room for
    // distinct names.
    expectShape(ZolClTmpFilename("ABCDEFGHI"), "ABCDE");
    expectShape(ZolClTmpFilename(""), "");
    expectShape(ZolClTmpFilename(ZolClLocation(m_dir), "ix"), "ix");
    // The given filename lends only its directory; its own base and extension do not appear in the
    // result.
    expectShape(ZolClTmpFilename(ZolClFilename((std::string(m_dir) + "/some.ini").c_str()), "cfg"), "cfg");
    expectShape(ZolClTmpFilename(m_dir, "w"), "w");
}

TEST_F(TmpNames, CollisionsDrawAgain) {
    ZolClTmpFilename first("T");
    // The first file exists by now, so the repeated first draw is taken and another must follow.
    // Creating the file is what reserves the name.
    ZolClTmpFilename second("T");  // same tick, same pid: same first draw
    expectShape(first, "T");
    expectShape(second, "T");
    EXPECT_STRNE(first.getAsCString(), second.getAsCString());
}

TEST_F(TmpNames, FailuresLeaveAnEmptyName) {
    ZolClTmpFilename missing("/no/such/directory", "T");
    EXPECT_STREQ(missing.getAsCString(), "");
    // Behind the scratch path come a slash, 240 letters, another slash and the twelve characters
    // of the name, 254 in all. That leaves six of the 260 for the scratch path itself.
    std::string deep = std::string(m_dir) + "/" + std::string(240, 'd');
    ZolClTmpFilename tooLong(deep.c_str(), "T");
    EXPECT_STREQ(tooLong.getAsCString(), "");
}

TEST_F(TmpNames, TemporaryDirectory) {
    EXPECT_STREQ(zolGetTmpDirectory(), m_dir);
    setenv("TEMP", "/var/tmp", 1);
    // An empty TMP counts as unset, so TEMP is used; with neither set the answer is "/tmp".
    setenv("TMP", "", 1);
    EXPECT_STREQ(zolGetTmpDirectory(), "/var/tmp");
    unsetenv("TMP");
    EXPECT_STREQ(zolGetTmpDirectory(), "/var/tmp");
    unsetenv("TEMP");
    EXPECT_STREQ(zolGetTmpDirectory(), "/tmp");
}

TEST(Filename, ExistenceAndSystem) {
    // A directory counts as existing too, while a name that was never given a text does not.
    EXPECT_TRUE(ZolClFilename("/").isExistent());
    EXPECT_FALSE(ZolClFilename("/no/such/file.x").isExistent());
    EXPECT_FALSE(ZolClFilename().isExistent());
    EXPECT_EQ(zolGetOperatingSystemId(), 512);
}

}  // namespace
