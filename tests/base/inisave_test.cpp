/*
 * Checks what the INI writer puts on disk, byte for byte, and that the reader gets the same values
 * back. There are two ways to write: save puts out the whole model, while saveSection and
 * saveOption write single lines through a stream. Writers mostly live in an inner block, so that
 * object and stream are gone before the file is compared.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/read_file.h"
#include "tests/support/scratch_dir.h"
#include "zol_inisave.h"

namespace {

// Gives each test its own directory and a file name in it; the file itself does not exist until a
// test writes it.
class IniSave : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running without a directory.
        ASSERT_TRUE(m_scratch.made());
        m_dir = m_scratch.path();
        m_path = m_scratch.file("test.ini");
    }
    std::string contents() const { return tvxtest::readFile(m_path); }
    ZolClFilename name() const { return ZolClFilename(m_path.c_str()); }

    tvxtest::ScratchDir m_scratch{"zolinisave"};
    std::string m_dir, m_path;
};

TEST_F(IniSave, ModelIsWrittenInOrderWithoutDeletedElements) {
    {
        ZolClIniFileSave ini(name());
        ASSERT_TRUE(
            ini.loadFromBuffer("; dropped\n[IndexId]\nVersion = 4.6\n[Gone]\ng = 1\n"
                               "[A]\nkey = 1\nold = x\nc = v ; note\n",
                               0, '\n', true, false));
        ASSERT_TRUE(ini.deleteSection("Gone"));
        ASSERT_TRUE(ini.deleteOption("A", "old"));
        EXPECT_TRUE(ini.save());
    }
    // A blank line precedes each section, a tab stands before the equals sign, and lines end in CR
    // LF. The comment line at the top of the input is not part of the model and so is not written.
    EXPECT_EQ(contents(),
              "\r\n[IndexId]\r\nVersion\t= 4.6\r\n"
              "\r\n[A]\r\nkey\t= 1\r\nc\t= v\t; note\r\n");
}

TEST_F(IniSave, SecondSaveAppendsAnotherCopy) {
    {
        ZolClIniFileSave ini(name());
        ini.addSection("S");
        ini.addOption("S", "k", "v");
        EXPECT_TRUE(ini.save());
        // The first save of an object replaces the file, but a further one on the same object adds
        // to it.
        EXPECT_TRUE(ini.save());
    }
    EXPECT_EQ(contents(), "\r\n[S]\r\nk\t= v\r\n\r\n[S]\r\nk\t= v\r\n");
}

TEST_F(IniSave, SaveReplacesTheFileWholeAndKeepsItsMode) {
    { std::ofstream(m_path) << "old contents that are longer than the new ones\n"; }
    // A mode set beforehand, so the check below can tell whether the replaced file took it over.
    chmod(m_path.c_str(), 0640);
    {
        ZolClIniFileSave ini(name());
        ini.addSection("S");
        EXPECT_TRUE(ini.save());
    }
    EXPECT_EQ(contents(), "\r\n[S]\r\n");
    struct stat st;
    ASSERT_EQ(stat(m_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Where nothing can be written beside it, the old file stays as it was.
    if (geteuid() != 0) {
        // Without write permission on the directory no new file can be made in it. Root is not
        // held back by the mode, hence the test of the user id.
        chmod(m_dir.c_str(), 0555);
        ZolClIniFileSave ini(name());
        ini.addSection("T");
        EXPECT_FALSE(ini.save());
        // A failed attempt must not make the next one seem to succeed.
        EXPECT_FALSE(ini.save());
        // Restored so that entries in the directory can be removed again.
        chmod(m_dir.c_str(), 0755);
        EXPECT_EQ(contents(), "\r\n[S]\r\n");
    }
}

TEST_F(IniSave, StreamWriterForms) {
    {
        ZolClIniFileSave ini(name());
        // Left unopened on purpose: the first call opens it on the object's own file, and later
        // calls go on with it.
        std::ofstream out;
        // Numbers must come out in decimal whatever base the stream is set to; in hexadecimal,
        // 4294967295 would read ffffffff.
        out << std::hex;
        EXPECT_TRUE(ini.saveSection(out, "Sec", "c"));
        EXPECT_TRUE(ini.saveOption(out, "t", "abc", "c"));
        EXPECT_TRUE(ini.saveOption(out, "i", int32_t(-5), nullptr));
        // An empty comment is treated like a null one: no semicolon is written.
        EXPECT_TRUE(ini.saveOption(out, "u", uint32_t(4294967295u), ""));
        EXPECT_TRUE(ini.saveOption(out, "c1", '\t', nullptr));
        EXPECT_TRUE(ini.saveOption(out, "c2", '\\', nullptr));
        EXPECT_TRUE(ini.saveOptionBool(out, "b1", true, nullptr));
        EXPECT_TRUE(ini.saveOptionBool(out, "b0", false, nullptr));
        EXPECT_TRUE(ini.saveOption(out, "semi", "a;b", nullptr));
        EXPECT_TRUE(ini.saveOption(out, "tab", "a\tb", nullptr));
        EXPECT_TRUE(ini.saveOption(out, "one", "a\001", nullptr));
        // A backslash alone needs no quotes and stays single. The semicolon in the next value
        // forces quotes, and inside them the backslash is doubled.
        EXPECT_TRUE(ini.saveOption(out, "path", "C:\\dir", nullptr));
        EXPECT_TRUE(ini.saveOption(out, "path2", "C:\\dir;", nullptr));
    }
    EXPECT_EQ(contents(),
              "\r\n[Sec]\t; c\r\n"
              "t\t= abc\t; c\r\n"
              "i\t= -5\r\n"
              "u\t= 4294967295\r\n"
              "c1\t= '\\t'\r\n"
              "c2\t= '\\\\'\r\n"
              "b1\t= ON\r\n"
              "b0\t= OFF\r\n"
              "semi\t= \"a;b\"\r\n"
              "tab\t= \"a\\tb\"\r\n"
              "one\t= \"a\\x01\"\r\n"
              "path\t= C:\\dir\r\n"
              "path2\t= \"C:\\\\dir;\"\r\n");
}

TEST_F(IniSave, AnAlreadyOpenStreamFails) {
    std::ofstream out(m_path);
    ZolClIniFileSave ini(name());
    // These forms want to open the stream themselves, so one opened by the caller is refused.
    EXPECT_FALSE(ini.saveSection(out, "S", nullptr));
    EXPECT_FALSE(ini.saveOption(out, "k", "v", nullptr));

    // The directory does not exist, so opening fails and the call reports it.
    ZolClIniFileSave bad(ZolClFilename((m_dir + "/missing/x.ini").c_str()));
    std::ofstream other;
    EXPECT_FALSE(bad.saveOption(other, "k", int32_t(1), nullptr));
    ZolClIniFileSave bad2(ZolClFilename((m_dir + "/missing/x.ini").c_str()));
    EXPECT_FALSE(bad2.save());
}

TEST_F(IniSave, CallerStreamIsUsedAsOpened) {
    {
        std::ofstream out(m_path, std::ios::binary);
        out << "head";
        ZolClIniFileSave ini(name());
        ini.addSection("S");
        ini.addOption("S", "k", "1");
        // This form takes the caller's open stream and writes from its current position, so "head"
        // stays in front.
        EXPECT_TRUE(ini.save(out));
    }
    EXPECT_EQ(contents(), "head\r\n[S]\r\nk\t= 1\r\n");
}

// Every text value, and every character, reads back as it was written.
TEST_F(IniSave, ValuesRoundTrip) {
    // If the text that names this variable were written without quotes, it would read back as
    // "expanded".
    setenv("ZOL_INISAVE_VAR", "expanded", 1);
    // Values that the reader would trim, split or decode if they were written bare. In "\001f" and
    // "\x7f" followed by A, the next character is itself a hexadecimal digit and must not be drawn
    // into the escape.
    const char* texts[] = {
        "plain",
        "",
        " lead",
        "trail ",
        "  ",
        "\t",
        "a;b",
        "say \"hi\"",
        "it's",
        "'x'",
        "$(ZOL_INISAVE_VAR)",
        "cost $5 (or $(x",
        "C:\\dir\\sub",
        "back\\",
        "\\\"",
        "a\001b",
        "\001f",
        "\002"
        "0",
        "\x7f"
        "A",
        "\x1b[0m",
        "line\r\nnext",
        "#x = y",
        "tail ; ",
        "\xe4\xf6\xfc",
        "\"",
        "\"\"",
    };
    {
        ZolClIniFileSave ini(name());
        std::ofstream out;
        ASSERT_TRUE(ini.saveSection(out, "T", nullptr));
        int i = 0;
        for (const char* t : texts)
            ASSERT_TRUE(ini.saveOption(out, ("t" + std::to_string(i++)).c_str(), t, "c"));
        ASSERT_TRUE(ini.saveSection(out, "C", nullptr));
        // Covers the values 1 to 255. Those above 127 are negative where char is signed, which is
        // why the check further down compares as unsigned char.
        for (int c = 1; c < 256; ++c)
            ASSERT_TRUE(
                ini.saveOption(out, ("c" + std::to_string(c)).c_str(), static_cast<char>(c), nullptr));
        ASSERT_TRUE(ini.saveOption(out, "min", INT32_MIN, nullptr));
        ASSERT_TRUE(ini.saveOption(out, "max", uint32_t(UINT32_MAX), nullptr));
        ASSERT_TRUE(ini.saveOptionBool(out, "on", true, nullptr));
    }
    ZolClIniFile back(name());
    ASSERT_TRUE(back.load(false));
    // No line that was written may look malformed to the reader.
    EXPECT_EQ(back.getError().ulErrorId, 0u);
    ASSERT_TRUE(back.getSection("T"));
    // Counts in step with the writing loop, so each text is looked up under the name it was saved
    // with.
    int i = 0;
    for (const char* t : texts) {
        const char *value = nullptr, *comment = nullptr;
        ASSERT_TRUE(back.getOption(("t" + std::to_string(i++)).c_str(), value, comment)) << t;
        EXPECT_EQ(std::string(value), t);
        EXPECT_STREQ(comment, "c");
    }
    ASSERT_TRUE(back.getSection("C"));
    for (int c = 1; c < 256; ++c) {
        char got = 0;
        ASSERT_TRUE(back.getOption(("c" + std::to_string(c)).c_str(), got));
        EXPECT_EQ(static_cast<unsigned char>(got), c);
    }
    int32_t min = 0;
    uint32_t max = 0;
    bool on = false;
    EXPECT_TRUE(back.getOption("min", min));
    EXPECT_EQ(min, INT32_MIN);
    EXPECT_TRUE(back.getOption("max", max));
    EXPECT_EQ(max, UINT32_MAX);
    EXPECT_TRUE(back.getOptionBool("on", on));
    EXPECT_TRUE(on);
    unsetenv("ZOL_INISAVE_VAR");
}

}  // namespace
