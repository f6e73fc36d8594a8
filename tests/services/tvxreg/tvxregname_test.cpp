// The installation directory from the registry file, the two names of an
// instance's service and the scheduler file's path, in the test's process
// on a scratch root.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/services/tvxreg/tvxreg_entries.h"
#include "tests/support/scratch_dir.h"
#include "tvxreg.h"
#include "win/win_registry.h"

namespace {

// Writes small registry files into a scratch root, points XDQ_ROOT at it and checks what the
// look-ups make of them. A case's text goes from line() through write() into the file, then
// through getInstallationDirectory() or getSchedulerFileName(), and the recorded errors come back
// as text from entriesOf(). Key A holds the directory in "XDQ Path Name", key B in "Directory"
// below CurrentVersion. The service name test needs no registry and runs without the fixture.
const std::string kKeyA = "SOFTWARE\\TARQ\\XDQ";
const std::string kKeyB = "SOFTWARE\\TARQ\\XDQ Velmora";
const std::string kCopyA = kKeyA + "\\InstalledCopies\\XDQCOPY1";
const std::string kCopyB = kKeyB + "\\InstalledCopies\\XDQCOPY1\\CurrentVersion";

// The tabs separate the four fields and the line break ends the entry; results are added together
// to make a registry of several values.
std::string line(const std::string& key, const std::string& value, const std::string& type,
                 const std::string& data) {
    return key + "\t" + value + "\t" + type + "\t" + data + "\n";
}

class Registry : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.made());
        setenv("XDQ_ROOT", root_.path().c_str(), 1);
    }
    void TearDown() override { unsetenv("XDQ_ROOT"); }
    // Opening the stream truncates the file, so a call replaces the whole registry and write("")
    // leaves one without keys. The temporary stream closes at the end of the statement, so the
    // text is in the file before the next look-up.
    void write(const std::string& text) { std::ofstream(root_.file("registry"), std::ios::binary) << text; }

    tvxtest::ScratchDir root_{"tvxreg"};
};

// The errors are written as entriesOf() gives them, with "; " between entries: "218/3
// RegQueryValueEx() 234; 220/5" is two entries, the first with two inserts.
struct DirectoryCase {
    const char* name;
    std::string registry;
    std::string installation;
    uint32_t rc;
    std::string directory;
    std::string errors;
};

class InstallationDirectory : public Registry, public testing::WithParamInterface<DirectoryCase> {};

TEST_P(InstallationDirectory, ReadsKeyAThenKeyB) {
    const DirectoryCase& c = GetParam();
    write(c.registry);
    TvxError error;
    // Filled beforehand, so that the failing cases, which expect an empty directory, show that the
    // call clears it.
    std::string directory = "left over";
    EXPECT_EQ(getInstallationDirectory(c.installation, directory, error), c.rc);
    EXPECT_EQ(directory, c.directory);
    EXPECT_EQ(entriesOf(error), c.errors);
}

const std::string kLong(1029, 'd');  // with its zero byte one more than the buffer

// Key B is tried when key A or its value is missing, or the value is too long. A key A value that
// is empty or of another type ends the search: 220/5 stands alone, without a 218 entry from key B.
// Key A's own failure leaves no entry when key B answers. For the lengths, kLong's 1029 characters
// and a zero byte make 1030, while substr(1) makes 1028 and one, which just fits.
INSTANTIATE_TEST_SUITE_P(
    Keys, InstallationDirectory,
    testing::Values(
        DirectoryCase{"KeyAValueUsed",
                      line(kKeyA, "XDQ Path Name", "REG_SZ", "/opt/a") +
                          line(kKeyB + "\\CurrentVersion", "Directory", "REG_SZ", "/opt/b"),
                      "", 0, "/opt/a", ""},
        DirectoryCase{"KeyAWithoutTheValue",
                      line(kKeyA, "Other", "REG_SZ", "/opt/a") +
                          line(kKeyB + "\\CurrentVersion", "Directory", "REG_SZ", "/opt/b"),
                      "", 0, "/opt/b", ""},
        DirectoryCase{"KeyAValueOfAnotherType",
                      line(kKeyA, "XDQ Path Name", "REG_DWORD", "7") +
                          line(kKeyB + "\\CurrentVersion", "Directory", "REG_SZ", "/opt/b"),
                      "", 1, "", "220/5"},
        DirectoryCase{"KeyAValueTooLong",
                      line(kKeyA, "XDQ Path Name", "REG_SZ", kLong) +
                          line(kKeyB + "\\CurrentVersion", "Directory", "REG_SZ", "/opt/b"),
                      "", 0, "/opt/b", ""},
        DirectoryCase{"LongestValue", line(kKeyA, "XDQ Path Name", "REG_SZ", kLong.substr(1)), "", 0,
                      kLong.substr(1), ""},
        DirectoryCase{"KeyBValueTooLong", line(kKeyB + "\\CurrentVersion", "Directory", "REG_SZ", kLong), "",
                      1, "", "218/3 RegQueryValueEx() 234; 220/5"},
        DirectoryCase{"KeyBWithoutTheValue", line(kKeyB + "\\CurrentVersion", "Other", "REG_SZ", "/opt/b"),
                      "", 1, "", "218/3 RegQueryValueEx() 2; 220/5"},
        DirectoryCase{"EmptyValue", line(kKeyA, "XDQ Path Name", "REG_SZ", ""), "", 1, "", "220/5"},
        DirectoryCase{"BothKeysMissing", "", "", 1, "", "218/3 RegOpenKeyEx() 2; 220/5"},
        // Names compare without regard to case; the copy's keys lie below
        // the product's.
        DirectoryCase{"CopyKeyA",
                      line(kKeyA, "XDQ Path Name", "REG_SZ", "/opt/a") +
                          line("software\\tarq\\xdq\\installedcopies\\xdqcopy1", "xdq path name", "REG_SZ",
                               "/opt/copy"),
                      "XDQCOPY1", 0, "/opt/copy", ""},
        DirectoryCase{"CopyKeyB",
                      line(kKeyA, "XDQ Path Name", "REG_SZ", "/opt/a") +
                          line(kCopyB, "Directory", "REG_SZ", "/opt/copyb"),
                      "XDQCOPY1", 0, "/opt/copyb", ""},
        DirectoryCase{"OtherCopyMissing", line(kCopyA, "XDQ Path Name", "REG_SZ", "/opt/copy"), "XDQCOPY2", 1,
                      "", "218/3 RegOpenKeyEx() 2; 220/5"}),
    [](const testing::TestParamInfo<DirectoryCase>& info) { return std::string(info.param.name); });

// The stand-in's own answers that the look-up relies on: the size of a
// value too large for the buffer, the types, an open key's snapshot.
TEST_F(Registry, ReportsSizesTypesAndMissingKeys) {
    write(line(kKeyA, "Text", "REG_SZ", "abc") + line(kKeyA, "Number", "REG_DWORD", "258") +
          line(kKeyA, "Bytes", "REG_BINARY", "0aff") + line(kKeyA, "Bad", "REG_DWORD", "x"));
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TARQ", 0, KEY_READ, &key),
              0);  // a key above values
    ASSERT_EQ(RegCloseKey(key), 0);
    // A key is matched by whole path parts: TAR is only the beginning of TARQ, so it is not found.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TAR", 0, KEY_READ, &key), 2);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKeyA.c_str(), 0, KEY_WRITE, &key), 5);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKeyA.c_str(), 0, KEY_READ, &key), 0);
    // Empties the file while the key is open. The queries below still find their values, which
    // shows that they answer from what was read at the open.
    write("");
    uint8_t data[8] = {0};
    // One byte short: "abc" with its zero byte needs 4. The query must answer 234, put 4 into size
    // and leave the buffer untouched.
    uint32_t type = 0, size = 3;
    EXPECT_EQ(RegQueryValueExA(key, "text", nullptr, &type, data, &size), 234);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(data[0], 0);
    // The size is both input and output, so it is set back to the full buffer before the next
    // query.
    size = sizeof data;
    EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, data, &size), 0);
    EXPECT_EQ(type, REG_SZ);
    // The size counts the zero byte, so the expected string is also built with 4 characters, the
    // last being the literal's own terminator.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), std::string("abc", 4));
    size = sizeof data;
    EXPECT_EQ(RegQueryValueExA(key, "Number", nullptr, &type, data, &size), 0);
    EXPECT_EQ(type, REG_DWORD);
    // 258 is 0x0102, stored with the low byte first: 2, 1, 0, 0.
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), (std::vector<uint8_t>{2, 1, 0, 0}));
    size = sizeof data;
    EXPECT_EQ(RegQueryValueExA(key, "Bytes", nullptr, &type, data, &size), 0);
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), (std::vector<uint8_t>{0x0A, 0xFF}));
    // Data that is not a number makes the value answer 2, as a missing one does.
    EXPECT_EQ(RegQueryValueExA(key, "Bad", nullptr, &type, data, &size), 2);
    EXPECT_EQ(RegCloseKey(key), 0);
    // The first close ended the handle, so a second one is refused.
    EXPECT_EQ(RegCloseKey(key), 6);
}

// The instance is upper-cased but the installation keeps its case, as "copy2" shows. An empty
// installation or partition drops out together with its separator.
TEST(RegistrationServiceName, JoinsTheParts) {
    struct {
        const char* installation;
        const char* instance;
        const char* partition;
        const char* name;
    } cases[] = {
        {"", "inst1", "0", "XDQEXT - INST1-0"},
        {"XDQCOPY1", "inst1", "0", "XDQEXT - XDQCOPY1 - INST1-0"},
        {"", "Inst1", "", "XDQEXT - INST1"},
        {"copy2", "inst1", "", "XDQEXT - copy2 - INST1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getRegistrationServiceName(c.installation, c.instance, c.partition), c.name) << c.name;
}

// The file the instance service keeps: in the instance's own directory
// under its upper-cased name, once the installation is known.
TEST_F(Registry, SchedulerFileLiesInTheInstanceDirectory) {
    ASSERT_EQ(mkdir(root_.file("INST7").c_str(), 0700), 0);
    std::ofstream(root_.file("INST7/instance.cfg")) << "OWNER = me\n";
    // The installation must be found for the call to succeed, but its directory does not enter the
    // result: the expected path lies below the scratch root.
    write(line(kKeyA, "XDQ Path Name", "REG_SZ", "/opt/elsewhere"));
    TvxError error;
    std::string path;
    EXPECT_EQ(getSchedulerFileName("", "inst7", path, error), 0u);
    EXPECT_EQ(path, root_.file("INST7/xdqext/tvxdem.dat"));
    EXPECT_EQ(entriesOf(error), "");

    // inst8 has no folder. The path still holds the first answer here, so the empty result shows
    // that a failure clears it.
    EXPECT_EQ(getSchedulerFileName("", "inst8", path, error), 1u);
    EXPECT_EQ(path, "");
    EXPECT_EQ(entriesOf(error), "220/7");

    write("");
    // A new object, because the first one still holds 220/7 and would mix it with the entries of
    // the registry look-up.
    TvxError noRegistry;
    EXPECT_EQ(getSchedulerFileName("", "inst7", path, noRegistry), 1u);
    EXPECT_EQ(entriesOf(noRegistry), "218/3 RegOpenKeyEx() 2; 220/5");
}

}  // namespace
