/*
 * Exercises the INI reader and its in-memory model, mostly from text buffers, so that no file is
 * needed. A load fills the model, getSection chooses the current section, and getOption then looks
 * only in that section. A table of single rules covers how a line is split, trimmed, unquoted and
 * expanded; the other tests cover error reporting, repeated names, typed getters, editing and
 * loading from disk. Names are matched without regard to case throughout.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "zol_inifile.h"

namespace {

// Tests that load from a buffer pass /tmp/none here, merely to give the object a name.
ZolClFilename nameOf(const char* psz) { return ZolClFilename(psz); }

// One rule as input and expected result. For example, the text "\x41\101\q" in double quotes must
// read as AAq: a hexadecimal escape, an octal one, and an unknown escape that yields its own
// letter. Blanks inside an option name are dropped, so "Max Length" is looked up as MaxLength.
struct ReadCase {
    const char* text;  // section "[S]" is put in front
    // Passed on to the load; when true, an indented line is joined to the value before it, so
    // "abc" and "   def" give "abcdef".
    bool continuation;
    const char* option;
    const char* value;  // null: the option must be absent
    const char* comment;
};

// The reader's rules, one line of input each.
const ReadCase kReadCases[] = {
    {"key = a ; b", false, "key", "a", "b"},
    {"Max Length = 5", false, "MaxLength", "5", ""},
    {"key = \"a ; b\"", false, "key", "a ; b", ""},
    {"key = \"ab  \"", false, "key", "ab  ", ""},
    {"key = ab  ", false, "key", "ab", ""},
    {"key = 'x'", false, "key", "x", ""},
    {"key = '\\n'", false, "key", "\n", ""},
    {"key = \"\\x41\\101\\q\"", false, "key", "AAq", ""},
    {"key = \"a\\\\b\\\"c\"", false, "key", "a\\b\"c", ""},
    {"key = \"\\t\\a\\b\\f\\r\\v\"", false, "key", "\t\a\b\f\r\v", ""},
    {"key = \"ab\\xZ\"", false, "key", "ab", ""},  // \x without digits is NUL
    {"key = \"ab\\8\"", false, "key", "ab", ""},
    {"key = $(ZOL_INI_TEST_UNSET)/x", false, "key", "/x", ""},
    {"key = $(ZOL_INI_TEST_SET)/x", false, "key", "val /x", ""},
    {"key = $(ZOL_INI_TEST_SET)", false, "key", "val ", ""},  // inserted blank kept
    {"key = \"$(ZOL_INI_TEST_SET)\"", false, "key", "$(ZOL_INI_TEST_SET)", ""},
    {"key = $(NO_CLOSE ; c", false, "key", "$(NO_CLOSE", "c"},
    {"key = a$b #c", false, "key", "a$b #c", ""},
    {"key =", false, "key", "", ""},
    {"key =   ", false, "key", "", ""},
    {"key = v ;   c  ", false, "key", "v", "c  "},
    {"key = \"a\" b  ", false, "key", "a b", ""},
    {"key = 'a", false, "key", "a", ""},
    {"key = \"open", false, "key", "open", ""},
    {"#key = v", false, "#key", "v", ""},
    {"a=b=c", false, "a", "b=c", ""},
    {"key", false, "key", nullptr, nullptr},
    {"  key = v", false, "key", nullptr, nullptr},
    {"; key = v", false, "key", nullptr, nullptr},
    {"key0 = abc\n  key = v", true, "key0", "abckey = v", ""},
    {"key = abc\n   def ; c2", true, "key", "abcdef", "c2"},
    {"key = abc ; c1\n   def", true, "key", "abcdef", ""},
    {"key = abc\nbad\n   def", true, "key", "abcdef", ""},  // a rejected line keeps it
    {"key = abc\n[S\n   def", true, "key", "abc", ""},      // a bad header ends it
    {"key = abc\n   def", false, "key", "abc", ""},
    {"key = 1\r", false, "key", "1", ""},  // CR counts as white space
};

class IniRead : public ::testing::TestWithParam<ReadCase> {
protected:
    // Runs once before the first rule. The value of the set variable ends in a blank, which shows
    // that only blanks of the line itself are trimmed. The other variable is removed explicitly,
    // so that one inherited from the environment cannot change the result.
    static void SetUpTestSuite() {
        setenv("ZOL_INI_TEST_SET", "val ", 1);
        unsetenv("ZOL_INI_TEST_UNSET");
    }
};

TEST_P(IniRead, Rule) {
    const ReadCase& c = GetParam();
    ZolClIniFile ini(nameOf("/tmp/none"));
    // The header gives the option a section to live in, as options before the first header are
    // dropped.
    std::string text = std::string("[S]\n") + c.text;
    // A length of 0 means that the text runs to its terminating NUL.
    ASSERT_TRUE(ini.loadFromBuffer(text.c_str(), 0, '\n', true, c.continuation));
    ASSERT_TRUE(ini.getSection("s"));
    const char* value = nullptr;
    const char* comment = nullptr;
    bool found = ini.getOption(c.option, value, comment);
    // Such rows have a null comment too, so the test must return before the comparisons below use
    // either pointer.
    if (c.value == nullptr) {
        EXPECT_FALSE(found);
        return;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(std::string(value), c.value);
    EXPECT_EQ(std::string(comment), c.comment);
}

// Each row becomes a test of its own, numbered by its place in the table.
INSTANTIATE_TEST_SUITE_P(Lines, IniRead, ::testing::ValuesIn(kReadCases));

TEST(IniFile, SectionNamesAreKeptAsWrittenAndFoundWithoutCase) {
    ZolClIniFile ini(nameOf("/tmp/none"));
    // The blanks inside the first header belong to its name, so the two headers name different
    // sections; text after the closing bracket is ignored.
    ASSERT_TRUE(ini.loadFromBuffer("[ Index ]\na=1\n[INDEX] tail\nb=2\n", 0, '\n', true, false));
    ASSERT_TRUE(ini.getSection("Index"));
    const char* v;
    EXPECT_FALSE(ini.getOption("a", v));
    EXPECT_TRUE(ini.getOption("b", v));
    EXPECT_TRUE(ini.getSection(" index "));
    EXPECT_TRUE(ini.getOption("A", v));
    EXPECT_STREQ(v, "1");
    EXPECT_FALSE(ini.getSection("none"));
    // The failed getSection above has cleared the choice, although " index " was current until
    // then.
    EXPECT_FALSE(ini.getOption("a", v));  // no section current any more

    std::string longName(100, 'n');
    std::string text = "[" + longName + "]\nx=1\n";
    ASSERT_TRUE(ini.loadFromBuffer(text.c_str(), 0, '\n', true, false));
    // The first 80 characters are enough to find a section whose header has 100.
    EXPECT_TRUE(ini.getSection(longName.substr(0, 80).c_str()));
}

TEST(IniFile, ErrorsReachTheHandlerWithTheirLineAndAFalseAnswerStops) {
    struct Seen {
        std::vector<std::pair<uint32_t, unsigned>> errors;
        bool answer = true;
    } seen;
    // Captures nothing and reaches its record through the data pointer. Its return value tells the
    // reader whether to go on.
    auto handler = [](const _ZolStError& e, unsigned line, void* data) {
        auto* s = static_cast<Seen*>(data);
        // An EXPECT is used because an ASSERT returns without a value, which does not fit a
        // handler that returns bool.
        EXPECT_EQ(e.enErrorClass, ZOL_EC_USER_DATA_ERROR);
        s->errors.emplace_back(e.ulErrorId, line);
        return s->answer;
    };
    const char* text = "early = dropped\n[A]\n; comment\n\nkey\n[broken\n  indented\nafter = 1\n[B]\nb = 2\n";
    {
        ZolClIniFile ini(nameOf("/tmp/none"));
        ini.setErrorHandler(handler, &seen);
        EXPECT_TRUE(ini.loadFromBuffer(text, 0, '\n', true, false));
        std::vector<std::pair<uint32_t, unsigned>> want = {
            {ZOL_INIFILE_INVAL_OPTION, 5}, {ZOL_INIFILE_INVAL_SECTION, 6}, {ZOL_INIFILE_INVAL_WHITESPACE, 7}};
        EXPECT_EQ(seen.errors, want);
        // The object keeps the first error, although two more followed and the load succeeded.
        EXPECT_EQ(ini.getError().ulErrorId, static_cast<uint32_t>(ZOL_INIFILE_INVAL_OPTION));
        // The line after a bad header goes to the section before it.
        ASSERT_TRUE(ini.getSection("A"));
        int32_t n = 0;
        EXPECT_TRUE(ini.getOption("after", n));
        EXPECT_EQ(n, 1);
        EXPECT_FALSE(ini.getSection(""));
    }
    // The record is shared by both runs and has to be emptied before the second.
    seen.errors.clear();
    seen.answer = false;
    {
        ZolClIniFile ini(nameOf("/tmp/none"));
        ini.setErrorHandler(handler, &seen);
        EXPECT_FALSE(ini.loadFromBuffer(text, 0, '\n', true, false));
        EXPECT_EQ(seen.errors.size(), 1u);
        EXPECT_TRUE(ini.getSection("A"));  // what came before stays
        EXPECT_FALSE(ini.getSection("B"));
    }
}

TEST(IniFile, OverlongLineIsReportedAndReadingGoesOn) {
    ZolClIniFile ini(nameOf("/tmp/none"));
    // Two characters for "a=" plus 1021 make a line that must still be taken whole.
    std::string exact = "a=" + std::string(1021, 'x');  // 1023 characters
    std::string over = "b=" + std::string(1498, 'y');   // 1500 characters
    std::string text = "[S]\n" + exact + "\n" + over + "\nc=3\n";
    std::vector<unsigned> lines;
    ini.setErrorHandler(
        [](const _ZolStError& e, unsigned line, void* data) {
            EXPECT_EQ(e.ulErrorId, static_cast<uint32_t>(ZOL_INIFILE_LINE_TOO_LONG));
            static_cast<std::vector<unsigned>*>(data)->push_back(line);
            return true;
        },
        &lines);
    EXPECT_TRUE(ini.loadFromBuffer(text.c_str(), 0, '\n', true, false));
    EXPECT_EQ(lines, std::vector<unsigned>{3});
    ASSERT_TRUE(ini.getSection("S"));
    const char* v;
    ASSERT_TRUE(ini.getOption("a", v));
    EXPECT_EQ(strlen(v), 1021u);
    EXPECT_FALSE(ini.getOption("b", v));
    EXPECT_TRUE(ini.getOption("c", v));
    // The load returned true because the handler let it go on, so the error is visible only here.
    EXPECT_EQ(ini.getError().ulErrorId, static_cast<uint32_t>(ZOL_INIFILE_LINE_TOO_LONG));
}

TEST(IniFile, RepeatedHeadersAndOptions) {
    const char* text = "[A]\nx=1\nx=2\n[a]\ny=3\n";
    // With the fourth argument true, each header opens its own section even if the name is already
    // there, and getSection finds the first. That is why y, under the second header, is not found.
    ZolClIniFile perHeader(nameOf("/tmp/none"));
    ASSERT_TRUE(perHeader.loadFromBuffer(text, 0, '\n', true, false));
    ASSERT_TRUE(perHeader.getSection("A"));
    const char* v;
    ASSERT_TRUE(perHeader.getOption("x", v));
    EXPECT_STREQ(v, "1");  // the first of equal names
    EXPECT_FALSE(perHeader.getOption("y", v));

    ZolClIniFile merged(nameOf("/tmp/none"));
    // With false, the options under [a] join those of [A], leaving one section for the cursor to
    // count.
    ASSERT_TRUE(merged.loadFromBuffer(text, 0, '\n', false, false));
    ASSERT_TRUE(merged.getSection("A"));
    EXPECT_TRUE(merged.getOption("y", v));
    ZolClIniFileSectionCursor sections(merged);
    int count = 0;
    for (bool ok = sections.setToFirst(); ok; ok = sections.setToNext()) ++count;
    EXPECT_EQ(count, 1);

    // Another delimiter, a length that stops early, and counting lines on.
    ZolClIniFile other(nameOf("/tmp/none"));
    // The first 7 characters are exactly "[A]|x=1", so y is cut off. The last line counts even
    // without a delimiter after it.
    ASSERT_TRUE(other.loadFromBuffer("[A]|x=1|y=2", 7, '|', true, false));
    ASSERT_TRUE(other.getSection("A"));
    EXPECT_TRUE(other.getOption("x", v));
    EXPECT_FALSE(other.getOption("y", v));
    EXPECT_EQ(other.getLineCount(), 2u);
    // A null buffer is accepted and adds no lines, so the next load goes from 2 to 4.
    EXPECT_TRUE(other.loadFromBuffer(nullptr, 0, '\n', true, false));
    EXPECT_TRUE(other.loadFromBuffer("a\nb", 0, '\n', true, false));
    EXPECT_EQ(other.getLineCount(), 4u);
}

TEST(IniFile, Getters) {
    ZolClIniFile ini(nameOf("/tmp/none"));
    ASSERT_TRUE(
        ini.loadFromBuffer("[S]\nn1=12abc\nn2=abc\nn3=-1\nn4= -7\nbig=99999999999\n"
                           "c1='\\t'\nc2=xyz\nc3=''' ; quote\n",
                           0, '\n', true, false));
    ASSERT_TRUE(ini.getSection("S"));
    int32_t i = 5;
    // Conversion takes the leading number and ignores the rest: "12abc" gives 12.
    EXPECT_TRUE(ini.getOption("n1", i));
    EXPECT_EQ(i, 12);
    // Text without a number is not a failure: the answer is true and the value 0. False means that
    // the option is absent.
    EXPECT_TRUE(ini.getOption("n2", i));
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(ini.getOption("n4", i));
    EXPECT_EQ(i, -7);
    EXPECT_TRUE(ini.getOption("big", i));
    // A number too large for the type is held at its limit.
    EXPECT_EQ(i, INT32_MAX);
    uint32_t u = 0;
    EXPECT_TRUE(ini.getOption("n3", u));
    // A negative number read as unsigned wraps round, so -1 becomes 4294967295.
    EXPECT_EQ(u, 4294967295u);
    EXPECT_FALSE(ini.getOption("absent", u));
    char c = 0;
    EXPECT_TRUE(ini.getOption("c1", c));
    EXPECT_EQ(c, '\t');
    EXPECT_TRUE(ini.getOption("c2", c));
    EXPECT_EQ(c, 'x');
    const char* comment = nullptr;
    EXPECT_TRUE(ini.getOption("c3", c, comment));
    EXPECT_EQ(c, '\'');
    EXPECT_STREQ(comment, "quote");

    // A stored (not read) value in quotes is decoded by the getters.
    ASSERT_TRUE(ini.addOption("S", "c4", "'\\n'rest"));
    ASSERT_TRUE(ini.getSection("S"));
    EXPECT_TRUE(ini.getOption("c4", c));
    EXPECT_EQ(c, '\n');
    ZolClIniFileOptionCursor options(ini);
    ASSERT_TRUE(options.setTo("c4"));
    // The character form returns the text after the quoted character.
    EXPECT_STREQ(options.getValue(c), "rest");
    EXPECT_EQ(c, '\n');
    ASSERT_TRUE(options.setTo("n1"));
    // The number form returns the whole value text, digits included.
    EXPECT_STREQ(options.getValue(i), "12abc");
}

TEST(IniFile, BooleansAreWholeWords) {
    // Only on, yes, 1, ok and true count as true. "ONE" and "T" show that neither a longer nor a
    // shortened word will do, and "|ON|" that separators are not skipped.
    const std::pair<const char*, bool> cases[] = {
        {"ON", true},   {"on", true},     {"Yes", true},  {"1", true},     {"OK", true},
        {"true", true}, {"N", false},     {"", false},    {"OFF", false},  {"0", false},
        {"NO", false},  {"FALSE", false}, {"ONE", false}, {"|ON|", false}, {"T", false}};
    for (const auto& [value, expected] : cases) {
        ZolClIniFile ini(nameOf("/tmp/none"));
        ini.addSection("S");
        ASSERT_TRUE(ini.addOption("S", "b", value));
        ASSERT_TRUE(ini.getSection("S"));
        // Starts as the opposite of the expected value, so a getter that writes nothing is
        // noticed.
        bool b = !expected;
        EXPECT_TRUE(ini.getOptionBool("b", b));
        EXPECT_EQ(b, expected) << "value '" << value << "'";
    }
}

TEST(IniFile, Editing) {
    ZolClIniFile ini(nameOf("/tmp/none"));
    ASSERT_TRUE(ini.loadFromBuffer("[A]\nx = short ; keep me\ny = 1\n[B]\nz = 2\n", 0, '\n', true, false));
    // A longer value never runs into the comment.
    std::string longer(600, 'L');
    ASSERT_TRUE(ini.setNewValue("a", "X", longer.c_str()));
    ASSERT_TRUE(ini.getSection("A"));
    const char *v, *comment;
    ASSERT_TRUE(ini.getOption("x", v, comment));
    EXPECT_EQ(v, longer);
    EXPECT_STREQ(comment, "keep me");
    std::string huge(2000, 'H');
    ASSERT_TRUE(ini.setNewValue("A", "x", huge.c_str()));
    // The section is chosen again after an edit, so these reads do not rely on a choice made
    // before it.
    ASSERT_TRUE(ini.getSection("A"));
    ASSERT_TRUE(ini.getOption("x", v, comment));
    // The value is cut to 1021 characters, yet setNewValue still reports success.
    EXPECT_EQ(std::string(v), std::string(1024 - 2 - 1, 'H'));
    // "keep me" has 7 characters: the comment may be kept or shortened, but must not pick up
    // anything more.
    EXPECT_LT(strlen(comment), 8u);

    // setNewValue changes only what exists, while addOption refuses a name already present, in
    // whichever case it is written.
    EXPECT_FALSE(ini.setNewValue("A", "absent", "v"));
    EXPECT_FALSE(ini.setNewValue("none", "x", "v"));
    EXPECT_FALSE(ini.addOption("A", "Y", "again"));
    EXPECT_FALSE(ini.addOption("none", "w", "v"));
    // addOption does not parse its value: the outer blanks stay and the semicolon starts no
    // comment.
    EXPECT_TRUE(ini.addOption("A", "w", " stored as is ; "));
    ASSERT_TRUE(ini.getSection("A"));
    ASSERT_TRUE(ini.getOption("w", v, comment));
    EXPECT_STREQ(v, " stored as is ; ");
    EXPECT_STREQ(comment, "");
    EXPECT_FALSE(ini.getOption("absent", v));

    EXPECT_TRUE(ini.deleteOption("A", "y"));
    ASSERT_TRUE(ini.getSection("A"));
    EXPECT_FALSE(ini.getOption("y", v));
    EXPECT_FALSE(ini.deleteOption("A", "y"));

    EXPECT_TRUE(ini.deleteSection("A"));
    EXPECT_FALSE(ini.getSection("A"));
    EXPECT_FALSE(ini.deleteSection("A"));
    ASSERT_TRUE(ini.addSection("A"));
    ZolClIniFileSectionCursor sections(ini);
    std::vector<std::string> names;
    for (bool ok = sections.setToFirst(); ok; ok = sections.setToNext())
        names.push_back(sections.getSection());
    // The deleted section keeps its place in the list with an empty name. The new A is added at
    // the end and does not take the old place.
    EXPECT_EQ(names, (std::vector<std::string>{"", "B", "A"}));
}

TEST(IniFile, LoadsFilesWithEitherLineEndTwice) {
    // mkstemp fills in the name in place, hence the writable array. The dot matters, since a name
    // without an extension gets .INI added and would then miss this file.
    char path[] = "/tmp/zolini.XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char text[] = "; head\r\n[A]\r\nkey = v ; c\r\nq = \"x\"\r\n[B]\nk2 = w\n";
    ASSERT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    close(fd);
    ZolClIniFile ini(nameOf(path));
    ASSERT_TRUE(ini.load(false));
    // The second load adds to the model, giving four sections in the end, but the line count
    // starts again and stays at 6.
    ASSERT_TRUE(ini.load(false));
    EXPECT_EQ(ini.getLineCount(), 6u);
    ASSERT_TRUE(ini.getSection("A"));
    const char *v, *comment;
    ASSERT_TRUE(ini.getOption("key", v, comment));
    EXPECT_STREQ(v, "v");
    // No carriage return is left at the end of the comment.
    EXPECT_STREQ(comment, "c");
    ASSERT_TRUE(ini.getSection("B"));
    ASSERT_TRUE(ini.getOption("k2", v));
    EXPECT_STREQ(v, "w");
    ZolClIniFileSectionCursor sections(ini);
    int count = 0;
    for (bool ok = sections.setToFirst(); ok; ok = sections.setToNext()) ++count;
    EXPECT_EQ(count, 4);
    unlink(path);
    // Needs the file to be gone; the error class tells a missing file from other failures.
    EXPECT_FALSE(ini.load(false));
    EXPECT_EQ(ini.getError().enErrorClass, ZOL_EC_IO_NOT_EXISTENT);
}

TEST(IniFile, DefaultExtension) {
    ZolClIniFile ini(nameOf("/tmp/config"));
    EXPECT_STREQ(ini.getAsCString(), "/tmp/config.INI");
}

}  // namespace
