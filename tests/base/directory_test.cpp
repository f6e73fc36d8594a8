/*
 * Checks directory objects and directory walks against a real temporary tree. A directory object
 * holds an absolute location as text, and its operations either act on the file system or just
 * edit that text; both report failure through a false return and a stored error. A walk is built
 * from a location or a directory object and is stepped until it turns invalid, after which its
 * error tells a normal end from a broken one. Some tests change the current directory, which is
 * shared by the whole process, so the fixture restores it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "fs_fixture.h"
#include "zol_directory.h"
#include "zol_dirwalk.h"

namespace {

// Adds to the temporary tree the memory of where the process stood, so that a test may change the
// current directory freely.
class Directories : public TempTree {
protected:
    // The directory is noted before the test body runs, since a body may call chdir as its first
    // step.
    void SetUp() override {
        TempTree::SetUp();
        ASSERT_NE(getcwd(m_cwd, sizeof m_cwd), nullptr);
    }
    // Goes back before the base class cleans up, so that the process no longer stands inside the
    // tree at that point and later tests resolve relative names as before.
    void TearDown() override {
        ASSERT_EQ(chdir(m_cwd), 0);
        TempTree::TearDown();
    }
    // Gives the form in which a directory object reports its location, with a separator at the
    // end.
    std::string dir(const std::string& relative) const { return path(relative) + "/"; }
    char m_cwd[PATH_MAX];
};

// Compares both parts of the stored error. After a success the pair is 0 and ZOL_EC_UNKNOWN, so
// the same helper also checks that no error is left.
void expectError(const ZolClDirectory& d, uint32_t id, ZolEnErrorClass cls) {
    EXPECT_EQ(d.getError().ulErrorId, id) << d.getAsCString();
    EXPECT_EQ(d.getError().enErrorClass, cls);
}

TEST_F(Directories, LocationsAreAbsoluteWithTrailingSeparator) {
    EXPECT_STREQ(ZolClDirectory(path("sub").c_str()).getAsCString(), dir("sub").c_str());
    // "." is dropped and ".." cancels "deeper", which leaves "sub/x". This works on the text: "x"
    // need not exist.
    EXPECT_STREQ(ZolClDirectory(ZolClLocation(path("sub/./deeper/../x").c_str())).getAsCString(),
                 dir("sub/x").c_str());
    // From here on relative names, and the object built without a name, resolve against the root
    // of the tree.
    ASSERT_EQ(chdir(m_root.c_str()), 0);
    ZolClDirectory rel("sub/deeper");
    EXPECT_STREQ(rel.getAsCString(), dir("sub/deeper").c_str());
    EXPECT_TRUE(rel.isExistent());
    EXPECT_TRUE(rel.isDirectory());
    EXPECT_FALSE(rel.isFile());
    EXPECT_STREQ(ZolClDirectory().getAsCString(), (m_root + "/").c_str());
    ZolClDirectory copy(rel);
    EXPECT_STREQ(copy.getAsCString(), rel.getAsCString());
    EXPECT_GT(rel.getDateTimeOfLastModification(), 0);
    EXPECT_GT(rel.getDateTimeOfCreation(), 0);
    // A directory that does not exist has no times and answers 0.
    EXPECT_EQ(ZolClDirectory(path("missing").c_str()).getDateTimeOfLastAccess(), 0);
}

TEST_F(Directories, FailedExpansionRefusesEverything) {
    // Run from inside the tree: nothing here may be touched.
    ASSERT_EQ(chdir(m_root.c_str()), 0);
    // One text climbs above the root, the other has a single component of 300 characters. Both
    // leave an empty location, and an operation that took it for the current directory would hit
    // the test tree.
    for (const std::string& text : {std::string("/../x"), "/" + std::string(300, 'n')}) {
        ZolClDirectory bad(text.c_str());
        EXPECT_STREQ(bad.getAsCString(), "");
        expectError(bad, ZOL_DIRECTORY_EXPANSION_FAILED, ZOL_EC_IO_INVALID_NAME);
        EXPECT_FALSE(bad.isExistent());
        EXPECT_FALSE(bad.removeAll(true));
        EXPECT_FALSE(bad.remove());
        EXPECT_FALSE(bad.create());
        EXPECT_FALSE(bad.setAsCurrent());
        EXPECT_FALSE(bad.attachSubDir(ZolClLocation("sub")));
        EXPECT_FALSE(bad.detachLastSubDir());
        expectError(bad, ZOL_DIRECTORY_EXPANSION_FAILED, ZOL_EC_IO_INVALID_NAME);
        // Building from no name gives the current directory, so a copy must carry over the failed
        // state instead of expanding its empty text anew.
        ZolClDirectory copy(bad);
        EXPECT_STREQ(copy.getAsCString(), "") << "a copy does not become the current directory";
        EXPECT_FALSE(copy.removeAll(true));
        ZolClDirectoryWalk walk(bad);
        EXPECT_FALSE(walk.isValid()) << "the current directory is not walked";
        EXPECT_EQ(walk.getError().ulErrorId, static_cast<uint32_t>(ZOL_DIRWALK_COULD_NOT_INIT));
    }
    // The entries at the root and two levels down must have survived the refused removals, which
    // were called with true for the whole tree.
    EXPECT_TRUE(exists("a.txt"));
    EXPECT_TRUE(exists("sub/deeper/c"));
}

TEST_F(Directories, CreateWithMissingParents) {
    // None of the three levels exists yet, so create has to make the parents first.
    ZolClDirectory deep(path("n1/n2/n3").c_str());
    EXPECT_TRUE(deep.create());
    expectError(deep, 0, ZOL_EC_UNKNOWN);
    EXPECT_TRUE(std::filesystem::is_directory(path("n1/n2/n3")));
    EXPECT_TRUE(deep.create()) << "an existing directory is no failure";
    EXPECT_TRUE(ZolClDirectory("/").create());

    // A file stands where a parent directory is needed, so nothing can be created below it.
    ZolClDirectory underFile(path("a.txt/x/y").c_str());
    EXPECT_FALSE(underFile.create());
    expectError(underFile, ZOL_DIRECTORY_COULD_NOT_CREATE, ZOL_EC_IO_NOT_EXISTENT);
    EXPECT_FALSE(exists("a.txt/x"));

    ZolClDirectory isFile(path("a.txt").c_str());
    EXPECT_FALSE(isFile.create()) << "the last component exists as a file";
    expectError(isFile, ZOL_DIRECTORY_COULD_NOT_CREATE, ZOL_EC_IO_NOT_EXISTENT);
}

TEST_F(Directories, RemoveAloneAndWithTree) {
    // "sub" has entries, so removing it alone fails, and removeAll(false) refuses as well; the
    // tree goes only with true.
    ZolClDirectory sub(path("sub").c_str());
    EXPECT_FALSE(sub.remove());
    expectError(sub, ZOL_DIRECTORY_COULD_NOT_REMOVE, ZOL_EC_IO_INVALID_NAME);
    EXPECT_FALSE(sub.removeAll(false));

    // Names that a path expansion would misread, links, hidden entries.
    std::filesystem::create_directories(path("victim/..x/in"));
    std::filesystem::create_directories(path("victim/y../in"));
    std::filesystem::create_directories(path("victim/z./in"));
    std::filesystem::create_directories(path("victim/.dot/deep"));
    write("victim/a.b", "1");
    write("victim/.profile", "2");
    write("victim/..x/in/f", "3");
    write("victim/y../in/f", "4");
    write("victim/z./in/f", "5");
    std::filesystem::create_directory_symlink(path("sub"), path("victim/dirlink"));
    std::filesystem::create_symlink(path("a.txt"), path("victim/filelink"));

    // "..x", "y.." and "z." are ordinary names that merely contain dots. Treating their dots as
    // path steps would lead the removal to other directories, so the checks below also look at
    // files outside the victim.
    ZolClDirectory victim(path("victim").c_str());
    EXPECT_TRUE(victim.removeAll(true));
    expectError(victim, 0, ZOL_EC_UNKNOWN);
    EXPECT_FALSE(exists("victim"));
    EXPECT_EQ(read("sub/b.idx"), "b") << "a link is removed, not followed";
    EXPECT_EQ(read("sub/deeper/c"), "c");
    EXPECT_EQ(read("a.txt"), "alpha");
    EXPECT_TRUE(exists("ro.txt"));

    // A read-only file stops the tree removal; the directory stays.
    std::filesystem::create_directories(path("guarded/inner"));
    write("guarded/inner/locked", "x");
    // On POSIX systems, deleting a file needs write permission on its directory, not on the file.
    // The mode 0444 would not stop a plain unlink, so the refusal depends on the file's own mode
    // being looked at.
    chmod(path("guarded/inner/locked").c_str(), 0444);
    ZolClDirectory guarded(path("guarded").c_str());
    EXPECT_FALSE(guarded.removeAll(true));
    expectError(guarded, ZOL_DIRECTORY_COULD_NOT_REMOVE, ZOL_EC_IO_INVALID_NAME);
    EXPECT_TRUE(exists("guarded/inner/locked"));

    std::filesystem::create_directory(path("empty"));
    EXPECT_TRUE(ZolClDirectory(path("empty").c_str()).remove());
    EXPECT_FALSE(exists("empty"));
}

TEST_F(Directories, MovingAlongThePath) {
    ZolClDirectory d("/a/b");
    EXPECT_EQ(d.getNumOfSubDirs(), 2u);
    EXPECT_TRUE(d.detachLastSubDir());
    EXPECT_STREQ(d.getAsCString(), "/a/");
    // The argument may hold several components and may climb: from "/a/sub/deeper/" the two ".."
    // lead back to "/a/", and x is added there.
    EXPECT_TRUE(d.attachSubDir(ZolClLocation("sub/deeper")));
    EXPECT_STREQ(d.getAsCString(), "/a/sub/deeper/");
    EXPECT_TRUE(d.attachSubDir(ZolClLocation("../../x")));
    EXPECT_STREQ(d.getAsCString(), "/a/x/");
    // A component of 260 characters does not fit. The location keeps its old value, and just the
    // error changes.
    EXPECT_FALSE(d.attachSubDir(ZolClLocation(std::string(260, 'q').c_str())));
    EXPECT_STREQ(d.getAsCString(), "/a/x/") << "refused whole";
    expectError(d, ZOL_DIRECTORY_EXPANSION_FAILED, ZOL_EC_IO_INVALID_NAME);

    // Detaching is not all or nothing: of three requested levels the two present ones are taken
    // off, the location ends at "/", and the call still returns false.
    ZolClDirectory three("/a/b");
    EXPECT_FALSE(three.detachSubDirs(3));
    EXPECT_STREQ(three.getAsCString(), "/");
    expectError(three, ZOL_DIRECTORY_COULD_NOT_DETACH, ZOL_EC_LOGIC);

    ZolClDirectory root("/");
    EXPECT_EQ(root.getNumOfSubDirs(), 0u);
    EXPECT_FALSE(root.detachLastSubDir());
    EXPECT_EQ(ZolClDirectory("/a/b/c").getNumOfSubDirs(), 3u);
}

TEST_F(Directories, SetAsCurrent) {
    ZolClDirectory sub(path("sub").c_str());
    EXPECT_TRUE(sub.setAsCurrent());
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // getcwd gives no separator at the end, so one is added before comparing.
    EXPECT_EQ(std::string(cwd) + "/", dir("sub"));

    ZolClDirectory missing(path("missing").c_str());
    EXPECT_FALSE(missing.setAsCurrent());
    expectError(missing, ZOL_DIRECTORY_COULD_NOT_CHANGE, ZOL_EC_IO_NOT_EXISTENT);
}

// The answers of a walk for one entry. dir is also true for "." and "..", while sub leaves those
// two out. The map comparison relies on the defaulted operator.
struct Seen {
    bool dir, sub, parent, current, hidden, readOnly;
    bool operator==(const Seen&) const = default;
};

TEST_F(Directories, WalkListsEveryEntry) {
    // Begins with two dots but is an ordinary subdirectory, so it must not be reported as the
    // parent.
    std::filesystem::create_directory(path("..x"));
    ZolClDirectoryWalk walk(ZolClLocation(m_root.c_str()));
    // Keyed by name because the file system sets the order of entries.
    std::map<std::string, Seen> seen;
    for (; walk.isValid(); walk.setToNext()) {
        EXPECT_EQ(std::string(walk.getNameWithPath()), m_root + "/" + walk.getNameWithoutPath());
        seen[walk.getNameWithoutPath()] = {walk.isDirectory(),       walk.isSubDirectory(),
                                           walk.isParentDirectory(), walk.isCurrentDirectory(),
                                           walk.isHidden(),          walk.isReadOnly()};
    }
    EXPECT_EQ(walk.getError().ulErrorId, 0u);
    // "dirlink" counts as a directory, so the type comes from the link's target. A leading dot
    // makes an entry hidden, except for "." and "..".
    const std::map<std::string, Seen> expected = {
        {".", {true, false, false, true, false, false}},
        {"..", {true, false, true, false, false, false}},
        {"..x", {true, true, false, false, true, false}},
        {".hidden", {false, false, false, false, true, false}},
        {"a.txt", {false, false, false, false, false, false}},
        {"ro.txt", {false, false, false, false, false, true}},
        {"sub", {true, true, false, false, false, false}},
        {"link", {false, false, false, false, false, false}},
        {"dirlink", {true, true, false, false, false, false}},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(Directories, WalkEndsAndFails) {
    std::filesystem::create_directory(path("empty"));
    ZolClDirectoryWalk empty(ZolClDirectory(path("empty").c_str()));
    std::set<std::string> names;
    for (; empty.isValid(); empty.setToNext()) names.insert(empty.getNameWithoutPath());
    EXPECT_EQ(names, (std::set<std::string>{".", ".."}));
    EXPECT_FALSE(empty.setToNext());
    EXPECT_EQ(empty.getError().ulErrorId, 0u) << "the end is no error";

    ZolClDirectoryWalk missing(ZolClLocation(path("missing").c_str()));
    EXPECT_FALSE(missing.isValid());
    EXPECT_FALSE(missing.setToNext());
    EXPECT_EQ(missing.getError().ulErrorId, static_cast<uint32_t>(ZOL_DIRWALK_COULD_NOT_INIT));
    EXPECT_EQ(missing.getError().enErrorClass, ZOL_EC_IO_PROBLEM);

    // The pattern is in capitals and the file is "b.idx", so matching ignores case.
    ZolClDirectoryWalk sub(ZolClLocation(path("sub").c_str()));
    bool matched = false;
    for (; sub.isValid(); sub.setToNext())
        if (sub.matchesWildcardPattern("*.IDX")) {
            matched = true;
            EXPECT_STREQ(sub.getNameWithoutPath(), "b.idx");
        }
    EXPECT_TRUE(matched);
}

TEST_F(Directories, WalkRefusesNamesThatDoNotFit) {
    // 240 characters of location leave no room for a 30-character name.
    std::string deep = m_root;
    while (deep.size() < 240) deep += "/dddddddddd";
    // Steps of 11 characters end at 240 to 250 when the root is shorter than 240. With a separator
    // and the 30-character name the path has at least 271.
    std::filesystem::create_directories(deep);
    std::ofstream(deep + "/" + std::string(30, 'f')) << "x";
    ZolClDirectoryWalk walk(ZolClLocation(deep.c_str()));
    int shown = 0;
    for (; walk.isValid(); walk.setToNext()) {
        ++shown;
        EXPECT_LT(std::strlen(walk.getNameWithoutPath()), 3u) << "only . and .. fit";
    }
    // The walk must end with an error here, so a caller can tell a listing cut short from a
    // complete one.
    EXPECT_EQ(walk.getError().ulErrorId, static_cast<uint32_t>(ZOL_DIRWALK_NO_CONTINUATION));
}

}  // namespace
