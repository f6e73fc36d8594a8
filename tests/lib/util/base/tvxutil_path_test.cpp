// The search along PATH, the absolute-path test and the directory test.
#include <unistd.h>

#include <string>

#include "tests/lib/util/base/tvxutil_test.h"
#include "tests/support/scratch_dir.h"
#include "tvxutil.h"

namespace {

using hosttest::writeFile;
using utiltest::EnvGuard;

// Two directories A and B under a scratch folder; the file "tool" lies in
// B only, "both" in A and B, "rel/tool" below the current directory.
class PathSearch : public ::testing::Test {
protected:
    void SetUp() override {
        // If the folder could not be made, the set-up must end here, before files are written and
        // the current directory is changed.
        ASSERT_TRUE(root_.made());
        a_ = root_.file("A");
        b_ = root_.file("B");
        ::mkdir(a_.c_str(), 0700);
        ::mkdir(b_.c_str(), 0700);
        ::mkdir(root_.file("rel").c_str(), 0700);
        // The files are empty because the search is judged by names and places alone.
        writeFile(b_ + "/tool", "");
        writeFile(a_ + "/both", "");
        writeFile(b_ + "/both", "");
        writeFile(root_.file("rel/tool"), "");
        // The current directory belongs to the whole process, so it is saved for TearDown before
        // it is changed.
        ASSERT_NE(::getcwd(previous_, sizeof previous_), nullptr);
        // From here "rel/tool" can be reached by its relative name, so the cases with "rel" fail
        // because the entry is relative and not because the file is missing.
        ASSERT_EQ(::chdir(root_.path().c_str()), 0);
    }
    // TearDown runs before the members are destroyed, so the process has left the scratch folder
    // by the time root_ goes.
    void TearDown() override { ASSERT_EQ(::chdir(previous_), 0); }

    tvxtest::ScratchDir root_{"tvxutil-path"};
    std::string a_, b_;
    char previous_[4096];
    EnvGuard env_;
};

TEST_F(PathSearch, DirectoriesAreTriedInOrderAndOnlyAbsoluteCandidatesCount) {
    struct Case {
        std::string path;
        std::string file;
        unsigned rc;
        std::string found;  // when rc is 0
    };
    const Case cases[] = {
        {"::" + a_ + "::" + b_, "tool", 0, b_ + "/tool"},  // separators skipped, found in the second
        {b_, "tool", 0, b_ + "/tool"},                     // one directory without a separator
        {a_ + ":" + b_, "both", 0, a_ + "/both"},          // the first directory wins
        {b_ + ":", "tool", 0, b_ + "/tool"},
        {a_, "tool", 1, ""},
        {"rel", "tool", 1, ""},  // a relative entry never matches, though rel/tool exists
        {"rel:" + a_, "tool", 1, ""},
        {":::", "tool", 1, ""},
        {"", "tool", 1, ""},
    };
    for (const Case& c : cases) {
        env_.set("PATH", c.path);
        // The string is made anew for each case, so that a failed search can be seen to leave it
        // untouched.
        std::string result = "unchanged";
        EXPECT_EQ(TvxUtilities::getAbsolutePath(c.file, result), c.rc) << c.path;
        EXPECT_EQ(result, c.rc == 0 ? c.found : "unchanged") << c.path;
    }
}

TEST_F(PathSearch, NameAndResultInOneString) {
    env_.set("PATH", a_ + ":" + b_);
    std::string name = "tool";
    // The same string is both input and output. A has no "tool", so the name is still needed for
    // B, and a search that wrote its candidate into the result too early would look for the wrong
    // file there.
    EXPECT_EQ(TvxUtilities::getAbsolutePath(name, name), 0u);
    EXPECT_EQ(name, b_ + "/tool");
    name = "missing";
    EXPECT_EQ(TvxUtilities::getAbsolutePath(name, name), 1u);
    // A failed search must not leave a candidate such as the path in B behind, since that would
    // destroy the caller's name.
    EXPECT_EQ(name, "missing");
}

TEST_F(PathSearch, AnUnsetPathFindsNothing) {
    // An unset variable is a different case from the empty one in the table above, but it ends the
    // same way: 1, with the result untouched.
    env_.unset("PATH");
    std::string result = "unchanged";
    EXPECT_EQ(TvxUtilities::getAbsolutePath("tool", result), 1u);
    EXPECT_EQ(result, "unchanged");
}

TEST(AbsolutePath, ALeadingSlashMakesAPathAbsolute) {
    // Only the first character decides, so a path with a drive letter counts as relative, and so
    // does the empty path.
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {"/", true}, {"a", false}, {"./x", false}, {"/usr/bin", true}, {"C:\\x", false},
    };
    for (const auto& [path, absolute] : cases)
        EXPECT_EQ(TvxUtilities::isAbsolutePath(path), absolute) << path;
}

TEST(CheckDirectory, OnlyAnExistingDirectoryPasses) {
    tvxtest::ScratchDir root("tvxutil-dir");
    // A plain file tells a test for a directory from a mere test for existence.
    writeFile(root.file("file"), "");
    EXPECT_EQ(TvxUtilities::checkDirectory(root.path()), 0u);
    // A slash at the end makes no difference to the result.
    EXPECT_EQ(TvxUtilities::checkDirectory(root.path() + "/"), 0u);
    EXPECT_EQ(TvxUtilities::checkDirectory(root.file("file")), 1u);
    EXPECT_EQ(TvxUtilities::checkDirectory(root.file("missing")), 1u);
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(root.path().c_str()), 0);
    ::mkdir("sub", 0700);
    const unsigned relative = TvxUtilities::checkDirectory("sub");  // against the current directory
    // The old directory is restored before the result is checked, and before the scratch folder
    // goes at the end of the test.
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_EQ(relative, 0u);
}

}  // namespace
