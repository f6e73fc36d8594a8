/*
 * Exercises file attributes, copying, removing, renaming and the search along an environment
 * variable against a small tree made afresh for a test. Sleeps and operating system errors go
 * through two hooks: one records the requested wait, the other decides whether an attempt fails,
 * so retry behaviour is checked without waiting. The hooks and their counters are globals shared
 * by the tests, and the fixture resets them before a test and unhooks them afterwards. Outcomes
 * are read from three places: the return value, the error kept in the file object, and the tree
 * itself.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "fs_fixture.h"
#include "platform/win/win_file.h"
#include "zol_file.h"

namespace {

// Recorded sleeps and injected errors: no test waits for real.
std::vector<uint32_t> g_sleeps;
// Positive counts down with each injected error, zero injects nothing, and a negative value keeps
// failing until it is changed.
int g_faultsLeft = 0;
int g_faultErrno = 0;
// Counts hook calls, including those that let the operation go ahead, so a final successful
// attempt is counted too.
int g_attempts = 0;

void recordSleep(uint32_t ms) { g_sleeps.push_back(ms); }

// Returning 0 lets the real operation run; another value is taken as the errno of a failed
// attempt. The operation and the path are ignored, so a fault hits whatever comes next.
int injectFault(WinFileOperation, const char*) {
    ++g_attempts;
    if (g_faultsLeft == 0) return 0;
    if (g_faultsLeft > 0) --g_faultsLeft;
    return g_faultErrno;
}

class Files : public TempTree {
protected:
    void SetUp() override {
        // The tree is built before the hooks go in, and TearDown takes them out before the tree is
        // removed, so neither step meets an injected error.
        TempTree::SetUp();
        g_sleeps.clear();
        // With no faults left g_faultErrno is not read, so it needs no reset here.
        g_faultsLeft = 0;
        g_attempts = 0;
        winSetSleepFunction(recordSleep);
        winSetFileFaultHook(injectFault);
    }
    void TearDown() override {
        winSetSleepFunction(nullptr);
        winSetFileFaultHook(nullptr);
        unsetenv("ZOLT_DIRS");
        TempTree::TearDown();
    }
    // Fail the next n operations with err (n < 0: every one).
    static void failNext(int n, int err) {
        g_faultsLeft = n;
        g_faultErrno = err;
    }
    ZolClFile file(const std::string& relative) const {
        return ZolClFile(ZolClFilename(path(relative).c_str()));
    }
};

// Checks the error stored in the object by its last operation. After a success the tests expect id
// 0 with ZOL_EC_UNKNOWN.
void expectError(const ZolClFile& f, uint32_t id, ZolEnErrorClass cls) {
    EXPECT_EQ(f.getError().ulErrorId, id);
    EXPECT_EQ(f.getError().enErrorClass, cls);
}

TEST(File, DefaultTypeAndFileType) {
    // The default type applies only where the name has no extension, and its leading dot is
    // optional. A lone final dot already counts as an extension: "a." with "ini" stays "a.", and
    // its file type is empty.
    const struct {
        const char* name;
        const char* type;
        const char* full;
        const char* fileType;
    } cases[] = {
        {"/d/index", "ini", "/d/index.ini", "ini"},
        {"/d/index", ".ini", "/d/index.ini", "ini"},
        {"/d/index.dat", "ini", "/d/index.dat", "dat"},
        {"/d/index", nullptr, "/d/index", ""},
        {"a.txt", nullptr, "a.txt", "txt"},
        {"a.", "ini", "a.", ""},
    };
    for (const auto& c : cases) {
        ZolClFile f(ZolClFilename(c.name), c.type);
        EXPECT_STREQ(f.getAsCString(), c.full) << c.name;
        EXPECT_STREQ(static_cast<const char*>(f), c.full);
        EXPECT_STREQ(f.getFileType(), c.fileType) << c.name;
        EXPECT_TRUE(f.isFile());
        EXPECT_FALSE(f.isDirectory());
        EXPECT_EQ(f.getError().ulErrorId, 0u);
    }
    // A default type that does not fit is refused whole: no cut name.
    std::string longName = "/" + std::string(257, 'n');
    // The slash and 257 letters make 258 characters, and ".ini" would bring them to 262, past the
    // 260 a name may hold. The result is empty rather than the name without its type.
    ZolClFile tooLong(ZolClFilename(longName.c_str()), "ini");
    EXPECT_STREQ(tooLong.getAsCString(), "");
}

TEST_F(Files, AttributesSizeAndTimes) {
    EXPECT_TRUE(file("a.txt").isExistent());
    EXPECT_FALSE(file("a.txt").isHidden());
    EXPECT_FALSE(file("a.txt").isReadOnly());
    EXPECT_TRUE(file(".hidden").isHidden());
    EXPECT_TRUE(file("ro.txt").isReadOnly());
    EXPECT_EQ(file("a.txt").getFileSize(), 5u);

    struct stat st {};
    ASSERT_EQ(stat(path("a.txt").c_str(), &st), 0);
    EXPECT_EQ(file("a.txt").getDateTimeOfLastModification(), st.st_mtime);
    EXPECT_EQ(file("a.txt").getDateTimeOfLastAccess(), st.st_atime);
    // Checked only for being set, because POSIX stat offers no creation time to compare with.
    EXPECT_GT(file("a.txt").getDateTimeOfCreation(), 0);

    ZolClFile missing = file("missing");
    EXPECT_FALSE(missing.isExistent());
    // Hidden and read-only answer true for a missing file, so these answers mean something only
    // once isExistent has said yes.
    EXPECT_TRUE(missing.isHidden()) << "no attributes read: every bit set";
    EXPECT_TRUE(missing.isReadOnly());
    EXPECT_EQ(missing.getFileSize(), 0u);
    EXPECT_EQ(missing.getDateTimeOfCreation(), 0);
    EXPECT_EQ(missing.getDateTimeOfLastAccess(), 0);
    EXPECT_EQ(missing.getDateTimeOfLastModification(), 0);

    ZolClFile a = file("a.txt");
    a.setReadOnly(true);
    EXPECT_TRUE(a.isReadOnly());
    ASSERT_EQ(stat(path("a.txt").c_str(), &st), 0);
    // 0222 covers the write bits of owner, group and others, and read-only means that none of them
    // is left.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    a.setReadOnly(false);
    EXPECT_FALSE(a.isReadOnly());
}

TEST_F(Files, SizesAreSixtyFourBit) {
    // Growing the file with truncate needs no real data. The size lies above 4,294,967,296, so a
    // 32-bit count would wrap to 705,032,704.
    ASSERT_EQ(truncate(path("a.txt").c_str(), 5'000'000'000LL), 0);
    EXPECT_EQ(file("a.txt").getFileSize(), 5'000'000'000ULL);
}

TEST_F(Files, CopyOntoItself) {
    ZolClFile a = file("a.txt");
    // Source and target are compared by name before anything is opened, which is why no attempt is
    // counted below.
    EXPECT_FALSE(a.copyTo(ZolClFilename(path("a.txt").c_str())));
    expectError(a, ZOL_FILE_COULD_NOT_COPY_SELF, ZOL_EC_INCONSISTENT_SITUATION);
    EXPECT_EQ(g_attempts, 0) << "the file system is not touched";

    // Backslash style compares without case; slash style names two files.
    ZolClFile win(ZolClFilename("C:\\Work\\A.TXT"));
    // This file need not exist, since the names alone decide. The next copy goes the other way:
    // "a.txt" and "A.TXT" are two files in slash style, which needs a case-sensitive file system
    // under the tree.
    EXPECT_FALSE(win.copyTo(ZolClFilename("c:\\work\\a.txt")));
    expectError(win, ZOL_FILE_COULD_NOT_COPY_SELF, ZOL_EC_INCONSISTENT_SITUATION);
    EXPECT_TRUE(a.copyTo(ZolClFilename(path("A.TXT").c_str())));
    EXPECT_EQ(read("A.TXT"), "alpha");
}

TEST_F(Files, CopyReplacesAndControlsReadOnly) {
    // The old content is longer than the new, so a copy that merely overwrote the start would
    // leave a tail behind.
    write("target", "old content");
    ZolClFile a = file("a.txt");
    EXPECT_TRUE(a.copyTo(ZolClFilename(path("target").c_str())));
    EXPECT_EQ(read("target"), "alpha");
    expectError(a, 0, ZOL_EC_UNKNOWN);

    ZolClFile ro = file("ro.txt");
    // By default the copy of a read-only file is writable; passing true as the second argument
    // carries the attribute over.
    EXPECT_TRUE(ro.copyTo(ZolClFilename(path("writable").c_str())));
    EXPECT_FALSE(file("writable").isReadOnly());
    EXPECT_TRUE(ro.copyTo(ZolClFilename(path("kept").c_str()), true));
    EXPECT_TRUE(file("kept").isReadOnly());
    EXPECT_EQ(read("kept"), "frozen");

    // A read-only target is not replaced.
    EXPECT_FALSE(a.copyTo(ZolClFilename(path("ro.txt").c_str())));
    expectError(a, ZOL_FILE_COULD_NOT_COPY, ZOL_EC_IO_PROBLEM);
    EXPECT_EQ(read("ro.txt"), "frozen");

    // Into a location: the same base name and extension there.
    ZolClLocation sub(path("sub").c_str());
    EXPECT_TRUE(a.copyTo(sub));
    EXPECT_EQ(read("sub/a.txt"), "alpha");
}

TEST_F(Files, CopyFailures) {
    ZolClFile missing = file("missing");
    EXPECT_FALSE(missing.copyTo(ZolClFilename(path("x").c_str())));
    expectError(missing, ZOL_FILE_COULD_NOT_COPY, ZOL_EC_IO_PROBLEM);
    EXPECT_TRUE(g_sleeps.empty()) << "a missing source is not waited for";
    EXPECT_FALSE(exists("x"));

    // A failed copy leaves the old target as it was.
    write("target", "old");
    // A directory as the source makes the copy fail, and the target must still hold its old
    // content afterwards.
    EXPECT_FALSE(file("sub").copyTo(ZolClFilename(path("target").c_str())));
    EXPECT_EQ(read("target"), "old");
}

// What a copy cut short leaves beside its target is known by the target's
// name, at most its first 200 bytes of it, and nothing else is.
TEST(File, ACopysTemporaryIsToldByItsTargetsName) {
    const std::string longName(230, 'L');
    // The match is by prefix, so "IX1" also claims the temporaries of "IX12". The marker must
    // stand at the very start, and something must follow the target's name: ".zolcopy.IX1" alone
    // is not a temporary.
    const struct {
        const char* entry;
        std::string target;
        int temporary;
    } cases[] = {
        {".zolcopy.IX1.ini.Ab12Cd", "IX1", 1},
        {".zolcopy.IX12.ini.Ab12Cd", "IX1", 1},  // a prefix, as an index's names are
        {".zolcopy.IX2.ini.Ab12Cd", "IX1", 0},
        {".zolcopy.IX1", "IX1", 0},
        {"IX1.ini", "IX1", 0},
        {"zolcopy.IX1.ini.Ab12Cd", "IX1", 0},
        {"..zolcopy.IX1.ini.Ab12Cd", "IX1", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(winIsCopyTemporary(c.entry, c.target.c_str()), c.temporary) << c.entry;
    // The target has 230 letters, but the entry carries just 200 of them; comparing the full name
    // would miss this leftover.
    const std::string cut = ".zolcopy." + longName.substr(0, 200) + ".Ab12Cd";
    EXPECT_EQ(winIsCopyTemporary(cut.c_str(), longName.c_str()), 1);
    EXPECT_EQ(winIsCopyTemporary(nullptr, "IX1"), 0);
    EXPECT_EQ(winIsCopyTemporary(cut.c_str(), nullptr), 0);
}

TEST_F(Files, RetryOnlyWhileInUse) {
    ZolClFile a = file("a.txt");
    // Three busy answers and then a success make four attempts with three waits of 5000 ms between
    // them.
    failNext(3, EBUSY);
    EXPECT_TRUE(a.copyTo(ZolClFilename(path("copy").c_str())));
    EXPECT_EQ(g_attempts, 4);
    EXPECT_EQ(g_sleeps, std::vector<uint32_t>(3, 5000));

    g_sleeps.clear();
    g_attempts = 0;
    // The fault does not run out, so the limit ends the loop: 360 attempts with 359 waits between
    // them, as none follows the last. Real waits would add up to 359 * 5 s, or 1795 s, just under
    // half an hour.
    failNext(-1, ETXTBSY);
    EXPECT_FALSE(a.copyTo(ZolClFilename(path("copy2").c_str())));
    EXPECT_EQ(g_attempts, 360);
    EXPECT_EQ(g_sleeps.size(), 359u);
    expectError(a, ZOL_FILE_COULD_NOT_COPY, ZOL_EC_IO_PROBLEM);

    // Permission errors end at once, for every operation.
    const struct {
        // The lambdas give the three operations one signature. The same kind of errno is classed
        // differently: copying reports an I/O problem, while removing and renaming report denied
        // permission.
        int err;
        bool (*run)(ZolClFile&, const std::string&);
        uint32_t id;
        ZolEnErrorClass cls;
    } cases[] = {
        {EACCES, [](ZolClFile& f, const std::string& t) { return f.copyTo(ZolClFilename(t.c_str())); },
         ZOL_FILE_COULD_NOT_COPY, ZOL_EC_IO_PROBLEM},
        {EACCES, [](ZolClFile& f, const std::string&) { return f.remove(); }, ZOL_FILE_COULD_NOT_REMOVE,
         ZOL_EC_IO_PERMISSION_DENIED},
        {EPERM, [](ZolClFile& f, const std::string& t) { return f.renameAs(ZolClFilename(t.c_str())); },
         ZOL_FILE_COULD_NOT_RENAME, ZOL_EC_IO_PERMISSION_DENIED},
    };
    for (const auto& c : cases) {
        g_sleeps.clear();
        g_attempts = 0;
        failNext(-1, c.err);
        // One object serves the three cases, which works because a refused remove leaves the file
        // in place and a refused rename leaves the object's name alone.
        EXPECT_FALSE(c.run(a, path("other")));
        EXPECT_EQ(g_attempts, 1);
        EXPECT_TRUE(g_sleeps.empty());
        expectError(a, c.id, c.cls);
    }
    failNext(0, 0);
    EXPECT_EQ(read("a.txt"), "alpha");

    // A rename waits too, and then succeeds.
    g_sleeps.clear();
    // EAGAIN is treated as in use as well: two failures cost two waits, and the third attempt goes
    // through.
    failNext(2, EAGAIN);
    EXPECT_TRUE(a.renameAs(ZolClFilename(path("renamed").c_str())));
    EXPECT_EQ(g_sleeps.size(), 2u);
}

TEST_F(Files, Remove) {
    ZolClFile ro = file("ro.txt");
    // The read-only attribute does not protect a file from remove.
    EXPECT_TRUE(ro.remove());
    EXPECT_FALSE(exists("ro.txt"));
    expectError(ro, 0, ZOL_EC_UNKNOWN);

    ZolClFile missing = file("missing");
    EXPECT_FALSE(missing.remove());
    expectError(missing, ZOL_FILE_COULD_NOT_REMOVE, ZOL_EC_IO_NOT_EXISTENT);
    EXPECT_TRUE(g_sleeps.empty());

    // A link goes, what it points to stays as it was.
    ASSERT_EQ(chmod(path("a.txt").c_str(), 0444), 0);
    // The link's target was just made read-only, so a remove that followed the link to clear the
    // attribute would show up in the checks below.
    EXPECT_TRUE(file("link").remove());
    EXPECT_FALSE(exists("link"));
    EXPECT_TRUE(file("a.txt").isReadOnly());
    EXPECT_EQ(read("a.txt"), "alpha");

    EXPECT_FALSE(file("sub").remove()) << "not a file";
    EXPECT_TRUE(exists("sub/b.idx"));
}

TEST_F(Files, RenameNeverReplaces) {
    ZolClFile a = file("a.txt");
    // An existing target ends the rename at once: the error class says in use, but it is not
    // waited for, and the object keeps its old name.
    EXPECT_FALSE(a.renameAs(ZolClFilename(path("ro.txt").c_str())));
    expectError(a, ZOL_FILE_COULD_NOT_RENAME, ZOL_EC_IO_ALREADY_IN_USE);
    EXPECT_TRUE(g_sleeps.empty());
    EXPECT_EQ(read("ro.txt"), "frozen");
    EXPECT_STREQ(a.getAsCString(), path("a.txt").c_str());

    // After a success the object goes by the new name, so later calls on it reach the moved file.
    EXPECT_TRUE(a.renameAs(ZolClFilename(path("sub/moved.txt").c_str())));
    EXPECT_STREQ(a.getAsCString(), path("sub/moved.txt").c_str());
    EXPECT_EQ(read("sub/moved.txt"), "alpha");
    EXPECT_FALSE(exists("a.txt"));
    expectError(a, 0, ZOL_EC_UNKNOWN);

    ZolClFile missing = file("missing");
    EXPECT_FALSE(missing.renameAs(ZolClFilename(path("y").c_str())));
    // A missing source counts as denied permission here, whereas remove reports it as not
    // existent.
    expectError(missing, ZOL_FILE_COULD_NOT_RENAME, ZOL_EC_IO_PERMISSION_DENIED);
}

TEST_F(Files, SleepArithmetic) {
    zolSleepHours(1);
    zolSleepMinutes(2);
    zolSleepSeconds(3);
    zolSleepMilliSeconds(4);
    // Zero and negative times do not reach the sleep function at all, so six calls leave four
    // records, in milliseconds.
    zolSleepSeconds(-1);
    zolSleepMilliSeconds(0);
    EXPECT_EQ(g_sleeps, (std::vector<uint32_t>{3'600'000u, 120'000u, 3'000u, 4u}));
}

// The search along a variable is for derived classes.
class SearchingFile : public ZolClFile {
public:
    SearchingFile() : ZolClFile(ZolClFilename("x")) {}
    // Makes the protected search callable. The name goes in as what to look for and comes back
    // changed, even when nothing was found.
    bool search(ZolClFilename& name, const char* var) { return determineFileInEnvVarPath(name, var); }
};

TEST_F(Files, SearchAlongVariable) {
    SearchingFile searcher;
    ZolClFilename name("x.dll");
    EXPECT_FALSE(searcher.search(name, "ZOLT_DIRS")) << "unset variable";

    // Empty entries at the start, in the middle and at the end are skipped; otherwise the last
    // entry tried would not be sub/deeper.
    std::string list = ";;" + path("sub") + ";;" + path("sub/deeper") + ";";
    setenv("ZOLT_DIRS", list.c_str(), 1);
    EXPECT_FALSE(searcher.search(name, "ZOLT_DIRS"));
    EXPECT_STREQ(name.getAsCString(), path("sub/deeper/x.dll").c_str()) << "the last entry tried";

    ZolClFilename c("c");
    // A colon separates entries just as the semicolon does above. The file is in the second
    // directory, so the search must go on after the first miss.
    list = path("sub") + ":" + path("sub/deeper");
    setenv("ZOLT_DIRS", list.c_str(), 1);
    EXPECT_TRUE(searcher.search(c, "ZOLT_DIRS"));
    EXPECT_STREQ(c.getAsCString(), path("sub/deeper/c").c_str());

    // A name that already exists as given is accepted unchanged, before a directory from the list
    // is put in front.
    ZolClFilename present(path("a.txt").c_str());
    EXPECT_TRUE(searcher.search(present, "ZOLT_DIRS"));
    EXPECT_STREQ(present.getAsCString(), path("a.txt").c_str());
}

TEST(FileBase, RelativePathsForward) {
    EXPECT_TRUE(ZolClFileABase::isRelativePath("a/b"));
    EXPECT_FALSE(ZolClFileABase::isRelativePath("/a/b"));
    // Expansion works in place: ".." takes "a" with it and leaves "/b/".
    char text[264] = "/a/../b/";
    EXPECT_TRUE(ZolClFileABase::expandRelativePath(text));
    EXPECT_STREQ(text, "/b/");
}

}  // namespace
