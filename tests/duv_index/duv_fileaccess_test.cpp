// Opening and closing map files: the mode table, the tolerate-missing rule
// and the error texts.
#include "duv_fileaccess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <type_traits>

#include "duv_exception.h"
#include "duv_fileio_fault.h"
#include "duv_raised.h"
#include "tests/duv_common/duv_test_dir.h"
#include "tests/duv_common/duv_test_support.h"

namespace {

using duvtest::FileFaults;
using duvtest::raised;
using duvtest::TempDir;

// A mode string with the flags translateMode gives for it and the open(2) flags those turn into,
// without O_CLOEXEC.
struct ModeCase {
    const char* pszMode;
    int32_t lFlags;
    int iSystemFlags;
};

// The spellings with "b" differ from those without by 0x8000, which has no counterpart in the
// system flags: "r" and "rb" both end as O_RDONLY. In "rb+" the second character is "b", so the
// plus is ignored and the file is read-only.
const ModeCase s_astModes[] = {
    {"r", 0x0, O_RDONLY},
    {"rb", 0x8000, O_RDONLY},
    {"r+", 0x2, O_RDWR},
    {"r+b", 0x8002, O_RDWR},
    {"w", 0x301, O_WRONLY | O_CREAT | O_TRUNC},
    {"wb", 0x8301, O_WRONLY | O_CREAT | O_TRUNC},
    {"w+", 0x302, O_RDWR | O_CREAT | O_TRUNC},
    {"w+b", 0x8302, O_RDWR | O_CREAT | O_TRUNC},
    {"a", 0x109, O_WRONLY | O_CREAT | O_APPEND},
    {"ab", 0x8109, O_WRONLY | O_CREAT | O_APPEND},
    {"a+", 0x10A, O_RDWR | O_CREAT | O_APPEND},
    {"a+b", 0x810A, O_RDWR | O_CREAT | O_APPEND},
    // Only "+" looks at a third character.
    {"rb+", 0x8000, O_RDONLY},
    {"r+t", 0x2, O_RDWR},
};

TEST(DuvFileAccessModes, EachSpellingGivesItsFlags) {
    for (const ModeCase& c : s_astModes) {
        SCOPED_TRACE(c.pszMode);
        const int32_t lFlags = DuvClFileAccess::translateMode(c.pszMode);
        EXPECT_EQ(lFlags, c.lFlags);
        // O_CLOEXEC is added for every mode, so a program started by exec does not inherit the
        // descriptor.
        EXPECT_EQ(DuvClFileAccess::systemFlags(lFlags), c.iSystemFlags | O_CLOEXEC);
    }
}

TEST(DuvFileAccessModes, OtherSpellingsAreIllegal) {
    // A "t" is refused as the second character, although "r+t" passes with it as the third. Upper
    // case and a leading plus are refused too.
    for (const char* pszMode : {"xb", "", "rt", "wx", "R", "+r"})
        EXPECT_EQ(DuvClFileAccess::translateMode(pszMode), -1) << pszMode;
}

class DuvFileAccessTest : public ::testing::Test {
protected:
    std::string file(const char* pszName) { return m_dir.file(pszName); }
    int32_t open(const std::string& name, const char* pszMode, uint8_t fTolerate = 0) {
        // 77 is neither an error value nor a likely descriptor, so a -1 seen by a test was put
        // there by openFile.
        int32_t lFd = 77;
        DuvClFileAccess::openFile(name.c_str(), pszMode, fTolerate, lFd);
        // Remembered for TearDown. A test that closes the descriptor itself must set m_lOpen back
        // to -1, or the number would be closed a second time, when it may already belong to
        // another file.
        if (lFd >= 0) m_lOpen = lFd;
        return lFd;
    }
    void TearDown() override {
        if (m_lOpen >= 0) ::close(m_lOpen);
    }

    TempDir m_dir;
    int32_t m_lOpen = -1;
};

TEST_F(DuvFileAccessTest, IllegalModeRaisesAndCreatesNothing) {
    const std::string name = file("map.did");
    int32_t lFd = 5;
    const DuvClException e = raised([&] { DuvClFileAccess::openFile(name.c_str(), "xb", 0, lFd); });
    EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Io_open_error);
    EXPECT_EQ(e.getReturnCode(), DuvEnReturnCode_Error);
    EXPECT_EQ(e.getAction(), DuvEnErrorAction_Inform);
    // The text is compared exactly, with no blank between "mode" and the spelling. Open errors
    // also begin with "File write failed".
    EXPECT_STREQ(e.getContext(), "File write failed: illegal open modexb");
    EXPECT_EQ(std::string(e.getCause()), name);
    // rfind from position 0 tests for a prefix only; what follows the colon is not fixed here.
    EXPECT_EQ(std::string(e.getModule()).rfind("duv_index/duv_fileaccess:", 0), 0u);
    // The caller's 5 is replaced by -1 even though the call raises.
    EXPECT_EQ(lFd, -1);
    // The mode is checked before the file system is touched.
    EXPECT_FALSE(duvtest::exists(name));
}

TEST_F(DuvFileAccessTest, ReadOnlyModesRefuseWrites) {
    const std::string name = file("map.did");
    duvtest::writeBytes(name, "abc");
    for (const char* pszMode : {"rb", "rb+"}) {
        const int32_t lFd = open(name, pszMode);
        ASSERT_GE(lFd, 0);
        EXPECT_EQ(::write(lFd, "x", 1), -1) << pszMode;
        // EBADF shows that the descriptor itself was opened without write access, whatever the
        // permissions of the file.
        EXPECT_EQ(errno, EBADF);
        ::close(lFd);
        m_lOpen = -1;
    }
    EXPECT_EQ(duvtest::readBytes(name), "abc");
}

TEST_F(DuvFileAccessTest, WriteModesCreateAndTruncate) {
    const std::string created = file("new.xid");
    ASSERT_GE(open(created, "wb"), 0);
    struct stat st;
    ASSERT_EQ(::stat(created.c_str(), &st), 0);
    // New files are readable and writable for their owner alone; the mask removes the file type
    // bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string existing = file("old.xid");
    duvtest::writeBytes(existing, "content");
    const int32_t lFd = open(existing, "w+b");
    ASSERT_GE(lFd, 0);
    // The old content is gone as soon as the file is open, before anything is written.
    EXPECT_EQ(duvtest::readBytes(existing), "");
    EXPECT_EQ(::write(lFd, "ab", 2), 2);
    char ach[2];
    EXPECT_EQ(::pread(lFd, ach, 2, 0), 2);  // "+" also reads
}

TEST_F(DuvFileAccessTest, UpdateOfMissingFileIsOpenError) {
    const std::string name = file("missing.xii");
    // "r+b" opens for update without O_CREAT, so a missing file is an error, 2 being ENOENT, and
    // is not made.
    const DuvClException e = raised([&] { open(name, "r+b"); });
    EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Io_open_error);
    EXPECT_STREQ(e.getContext(), "File write failed: 2");
    EXPECT_FALSE(duvtest::exists(name));
}

TEST_F(DuvFileAccessTest, ToleratedMissingAndEmptyFiles) {
    // With the tolerate flag a missing file raises nothing and is reported by a descriptor of -1.
    EXPECT_EQ(open(file("missing.did"), "rb", 1), -1);

    const std::string empty = file("empty.did");
    duvtest::writeBytes(empty, "");
    FileFaults faults;
    faults.openErrno = EACCES;
    // An empty file that fails to open is treated like a missing one under the flag. Without the
    // flag the same failure raises, with 13 for EACCES.
    EXPECT_EQ(open(empty, "rb", 1), -1);
    const DuvClException e = raised([&] { open(empty, "rb", 0); });
    EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Io_open_error);
    EXPECT_STREQ(e.getContext(), "File write failed: 13");
}

TEST_F(DuvFileAccessTest, FileWithContentThatCannotOpenIsNeverMissing) {
    const std::string small = file("small.did");
    duvtest::writeBytes(small, "x");
    // 2 GiB and one byte: its size does not fit 32 bits.
    const std::string large = file("large.did");
    const int iFd = ::open(large.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(iFd, 0);
    // Extends the file without writing its content. Cut to a signed 32-bit number, the size
    // 2147483649 would become -2147483647, and a check for a size above zero would take the file
    // for an empty one.
    ASSERT_EQ(::ftruncate(iFd, (int64_t{1} << 31) + 1), 0);
    ::close(iFd);

    FileFaults faults;
    faults.openErrno = EACCES;
    for (const std::string& name : {small, large}) {
        // The tolerate flag is set, yet both files raise: a file with content must not be mistaken
        // for a missing map.
        const DuvClException e = raised([&] { open(name, "rb", 1); });
        EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Io_open_error) << name;
        EXPECT_STREQ(e.getContext(), "File write failed: 13");
    }
}

TEST_F(DuvFileAccessTest, CloseErrorKeepsTheCallersVariable) {
    int32_t lFd = open(file("a.did"), "wb");
    ASSERT_GE(lFd, 0);
    DuvClFileAccess::closeFile(lFd, "a.did");
    m_lOpen = -1;
    // Taken after the successful close, so the last check covers only what the failing close does
    // to the variable.
    const int32_t lClosed = lFd;
    const DuvClException e = raised([&] { DuvClFileAccess::closeFile(lFd, "a.did"); });
    EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Io_close_error);
    // Closing a descriptor that is no longer open gives 9, EBADF.
    EXPECT_STREQ(e.getContext(), "File close failed: 9");
    EXPECT_STREQ(e.getCause(), "a.did");
    // The close error names the header as its module, while the open error names
    // duv_index/duv_fileaccess.
    EXPECT_EQ(std::string(e.getModule()).rfind("duv_index/include/duv_fileaccess:", 0), 0u);
    EXPECT_EQ(lFd, lClosed);
}

TEST_F(DuvFileAccessTest, QuietCloseTracesInsteadOfRaising) {
    // Checked at compile time: the quiet close can be called where an exception must not escape,
    // such as in a destructor.
    static_assert(noexcept(DuvClFileAccess::closeFileQuietly(0, "")));
    const int32_t lFd = open(file("b.did"), "wb");
    m_lOpen = -1;
    duvtest::TraceRecorder trace;
    FileFaults faults;
    faults.closeErrno = EIO;
    DuvClFileAccess::closeFileQuietly(lFd, "b.did");
    // One attempt only; a failed close is not repeated.
    EXPECT_EQ(faults.closes, 1);
    const duvtest::TraceRecord* pErrno = trace.find("close failed, errno");
    ASSERT_NE(pErrno, nullptr);
    int32_t lErrno = 0;
    // The record carries the raw bytes of the error number, so its size must match before they are
    // copied out.
    ASSERT_EQ(pErrno->data.size(), sizeof lErrno);
    memcpy(&lErrno, pErrno->data.data(), sizeof lErrno);
    EXPECT_EQ(lErrno, EIO);
    const duvtest::TraceRecord* pName = trace.find("close failed, file");
    ASSERT_NE(pName, nullptr);
    EXPECT_EQ(pName->data, "b.did");
}

}  // namespace
