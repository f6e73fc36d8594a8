// The copies the tool makes in its own process: the client configuration
// with its secrets masked, and the listing of a folder tree.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "gtest/gtest.h"
#include "supcollect.h"
#include "supcopy.h"
#include "tests/support/scratch_dir.h"

namespace {

// Masking goes by the key alone: PWD or PASSWORD within it, in either case, turns the value into
// eight stars whatever its length, even an empty one. PWDDB as a value stays, and so does a line
// without an equals sign. Spaces and line ends are kept.
TEST(ClientConfiguration, TheValuesOfPasswordKeysAreMasked) {
    struct Case {
        std::string line, shown;
    } cases[] = {
        {"PWD=secret\n", "PWD=********\n"},
        {"pwd = secret\r\n", "pwd = ********\r\n"},
        {"MyPassWord=x;y=z", "MyPassWord=********"},
        {"DBPWD=\n", "DBPWD=********\n"},
        {"UID=user\n", "UID=user\n"},
        {"DBALIAS=PWDDB\n", "DBALIAS=PWDDB\n"},
        {"[TVXDB]\n", "[TVXDB]\n"},
        {"; PASSWORD is set below\n", "; PASSWORD is set below\n"},
        {"\n", "\n"},
    };
    std::string text, shown;
    for (const Case& c : cases) {
        EXPECT_EQ(supportMaskedClientConfiguration(c.line), c.shown) << c.line;
        // One case has no line end, so it gets one here; otherwise the next case would run into
        // its masked value.
        text += c.line + (c.line.back() == '\n' ? "" : "\n");
        shown += c.shown + (c.shown.back() == '\n' ? "" : "\n");
    }
    EXPECT_EQ(supportMaskedClientConfiguration(text), shown);
}

TEST(TreeListing, OneSortedLinePerEntryLinksNotFollowed) {
    tvxtest::ScratchDir dir("suplist");
    const std::string root = dir.path();
    ASSERT_EQ(::mkdir((root + "/bin").c_str(), 0700), 0);
    std::ofstream(root + "/bin/xdqtext") << "12345";
    std::ofstream(root + "/a file") << "";
    // A listing that followed this link would show the entries of /etc.
    ASSERT_EQ(::symlink("/etc", (root + "/link").c_str()), 0);
    // The same time for every entry: 2026-12-18 07:35:13 UTC.
    const struct timespec times[2] = {{1797579313, 0}, {1797579313, 0}};
    // Times are set after everything exists, because creating a file in bin changes the time of
    // bin. The flag sets the time of the link itself, not of /etc.
    for (const char* entry : {"/bin/xdqtext", "/bin", "/a file", "/link"})
        ASSERT_EQ(::utimensat(AT_FDCWD, (root + entry).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << entry;
    // The sizes of a folder and a link depend on the file system, so they are read instead of
    // written down; the files have 0 and 5 bytes.
    struct stat folder, link;
    ASSERT_EQ(::lstat((root + "/bin").c_str(), &folder), 0);
    ASSERT_EQ(::lstat((root + "/link").c_str(), &link), 0);
    char expected[512];
    std::snprintf(expected, sizeof expected,
                  "f            0 2026-12-18 07:35:13 a file\n"
                  "d %12lld 2026-12-18 07:35:13 bin\n"
                  "f            5 2026-12-18 07:35:13 bin/xdqtext\n"
                  "l %12lld 2026-12-18 07:35:13 link\n",
                  static_cast<long long>(folder.st_size), static_cast<long long>(link.st_size));
    EXPECT_EQ(supportTreeListing(root), expected);
    EXPECT_EQ(supportTreeListing(root + "/none"), "");
}

// New York is five hours behind UTC in winter, so local time would give 02:35:13 for the first
// value.
TEST(TimeLine, CoordinatedUniversalTimeInTheFixedLayout) {
    ::setenv("TZ", "America/New_York", 1);
    ::tzset();
    EXPECT_EQ(SupportCollector::timeLine(1797579313), "Fri Dec 18 07:35:13 2026\n");
    // A day of one digit is padded to two columns.
    EXPECT_EQ(SupportCollector::timeLine(1799107209), "Tue Jan  5 00:00:09 2027\n");
    ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
