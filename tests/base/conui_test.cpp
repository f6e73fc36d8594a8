/*
 * Tests the console frame in two ways. The first part builds console objects in this process,
 * mostly writing to a string stream, and compares the exact text of labels, headings, messages,
 * usage and prompts' helpers such as argument parsing. The second part starts a separate program
 * through `runProgram`, because help, errors and fatal messages end the process; there the exit
 * code and both output files are examined. Expected layouts depend on the process name, which the
 * console derives from argv[0].
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/read_file.h"
#include "tests/support/scratch_dir.h"
#include "zol_conui.h"
#include "zol_cursor.h"
#include "zol_strep.h"
#include "zol_trace_format.h"

namespace {

// A console object for program "C:\bin\mytool.exe" (process name MYTOOL)
// writing into a string stream.
struct Console {
    // Members are constructed in the order of their declaration: `argv` before `ui`, which
    // receives it, and `out` last. The stream is therefore handed over in the body, when all three
    // exist.
    explicit Console(const char* path = "C:\\bin\\mytool.exe") : argv{path}, ui(1, argv) {
        ui.setOutputStream(out);
    }
    // Returns what was written since the last call and empties the stream. Format flags such as
    // std::hex survive this, as str("") replaces only the text.
    std::string take() {
        std::string s = out.str();
        out.str("");
        return s;
    }
    const char* argv[1];
    ZolClConsoleUI ui;
    std::ostringstream out;
};

std::string dots(size_t n, char c = '.') { return std::string(n, c); }

}  // namespace

TEST(ConsoleParams, ProcessNames) {
    struct {
        const char* path;
        // The name is the part behind the last slash or backslash, cut at its first dot, in upper
        // case and limited to 25 characters.
        const char* name;
    } cases[] = {
        {"C:\\bin\\my.tool.exe", "MY"},
        {"plain", "PLAIN"},
        {"/usr/local/bin/tvxmigr", "TVXMIGR"},
        {"averyveryverylongprogramname12345.exe", "AVERYVERYVERYLONGPROGRAMN"},
    };
    for (const auto& c : cases) {
        ZolClConsoleUIParams p(c.path);
        EXPECT_STREQ(p.m_szProcessName, c.name) << c.path;
        EXPECT_EQ(p.m_lProcessNameLength, static_cast<int32_t>(strlen(c.name)));
    }
}

TEST(ConsoleParams, QuietModeOwnsTheStreams) {
    std::ostringstream a, b;
    ZolClConsoleUIParams p("x");
    p.setQuietMode();
    p.setOutputStream(a);
    // While quiet mode is on, a normal stream change must not make output visible again.
    // forceOutputStream does take effect and ends quiet mode, after which setOutputStream works as
    // usual and sets the error stream too.
    EXPECT_NE(p.m_pOutput, &a);
    p.forceOutputStream(b);
    EXPECT_EQ(p.m_pOutput, &b);
    EXPECT_FALSE(p.m_bQuiet);
    p.setOutputStream(a);
    EXPECT_EQ(p.m_pOutput, &a);
    EXPECT_EQ(p.m_pError, &a);
}

TEST(ConsoleTable, BuiltInMessages) {
    // Entry 0 carries the number of entries, 221, so 220 is the last valid index. It must change
    // together with the table.
    EXPECT_STREQ(gs_apszZolMessageTable[0], "[ZOL_MSGTAB_SIGNATURE] 221");
    EXPECT_STREQ(gs_apszZolMessageTable[220], "[ZOL-LIBRARY]");
    EXPECT_STREQ(gs_apszZolMessageTable[44], "Exception occured in module");
    EXPECT_STREQ(gs_apszZolMessageTable[75], "TRACEFORMAT_FILE_CORRUPTED");
    EXPECT_STREQ(gs_apszZolMessageTable[146], "RETRYDELAY");
    EXPECT_STREQ(gs_apszZolMessageTable[169], "fdetail");
    EXPECT_STREQ(gs_apszZolMessageTable[199], "Trace file corrupted: invalid data found");
    for (int i = 200; i < 220; ++i) EXPECT_STREQ(gs_apszZolMessageTable[i], "?");
    const std::string help = gs_apszZolMessageTable[152];
    // 49 line ends make 50 lines, since the last line has none.
    EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 49);
    EXPECT_EQ(help.substr(help.rfind('\n') + 1), "   %%t   display the tab character");
    // Every error name sits where the error model points.
    EXPECT_STREQ(gs_apszZolMessageTable[zolErrorGetIdAsMessageId(1000702)], "TRACEFORMAT_UNEXPECTED_EOF");
    EXPECT_STREQ(gs_apszZolMessageTable[zolErrorGetClassAsMessageId(ZOL_EC_HARDWARE_NOT_SUPPORTED)],
                 "HARDWARE_NOT_SUPPORTED");
    EXPECT_STREQ(gs_apszZolMessageTable[zolErrorGetActionAsMessageId(ZOL_EA_RETRYDELAY)], "RETRYDELAY");

    Console c;
    ZolClMessage m(c.ui.getMessageCatalog(), 2, "a", "b");
    EXPECT_STREQ(m.getText(),
                 "Percent:% Arg1:a Arg2:b Arg3:??? Arg4:??? Arg5:??? Arg6:??? Arg7:??? Arg8:??? "
                 "Arg9:??? Arg10:???");
}

TEST(ConsoleOutput, LabelColumn) {
    Console c;
    c.ui.format("Seventeen chars..", "v");
    // The default label width is 36: 17 characters and 19 dots. A label longer than the width,
    // like the 40 letters below, is written whole without fill.
    EXPECT_EQ(c.take(), "  Seventeen chars.." + dots(19) + ": v\n");
    const std::string longLabel(40, 'L');
    c.ui.format(longLabel.c_str(), 1);
    EXPECT_EQ(c.take(), "  " + longLabel + ": 1\n");

    struct {
        ZolClConsoleUI::ZolEnFormatStyle style;
        unsigned width;
        std::string label, column;
    } cases[] = {
        {ZolClConsoleUI::ZolFormatStyleRight, 36, "abc", dots(33, ' ') + "abc"},
        {ZolClConsoleUI::ZolFormatStyleCentered, 36, "abc", dots(17, ' ') + "abc" + dots(16, ' ')},
        {ZolClConsoleUI::ZolFormatStyleCentered, 35, "abc", dots(16, ' ') + "abc" + dots(16, ' ')},
        {ZolClConsoleUI::ZolFormatStyleCentered, 35, std::string(34, 'x'), std::string(34, 'x') + " "},
        {ZolClConsoleUI::ZolFormatStyleLeft, 0, "abc", "abc"},
        {ZolClConsoleUI::ZolFormatStyleRight, 0, "abc", "abc"},
    };
    for (const auto& k : cases) {
        c.ui.setFormatStyle(k.style);
        c.ui.setFormatWidth(k.width);
        c.ui.format(k.label.c_str(), 'x');
        EXPECT_EQ(c.take(), "  " + k.column + ": x\n") << k.style << "/" << k.width;
    }
    c.ui.setFormatStyle(ZolClConsoleUI::ZolFormatStyleLeft);
    c.ui.setFormatWidth(6);
    c.ui.setFormatFillChar('_');
    c.ui.format("ab", "v");
    EXPECT_EQ(c.take(), "  ab____: v\n");
}

TEST(ConsoleOutput, Values) {
    Console c;
    c.ui.setFormatWidth(2);
    c.ui.format("s", static_cast<short>(-1));
    // Numbers go through the stream's own flags. The value must arrive there as a short: -1 then
    // prints as ffff, where an int would print eight digits.
    c.out << std::hex;
    c.ui.format("h", static_cast<short>(-1));
    c.out << std::dec;
    c.ui.format("u", 4000000000u);
    c.ui.format("w", static_cast<unsigned long long>(18000000000000000000ull));
    c.ui.format("f", 1.5f);
    c.ui.format("d", 1.0 / 3);
    c.ui.formatBool("b", false);
    c.ui.format("z", "", uint64_t{0});
    // With an explicit length the text may contain a zero byte; all three characters are written.
    c.ui.format("n", std::string("a\0b", 3).c_str(), 3);
    EXPECT_EQ(c.take(),
              "  s.: -1\n  h.: ffff\n  u.: 4000000000\n  w.: 18000000000000000000\n"
              "  f.: 1.5\n  d.: 0.333333\n  b.: NO\n  z.: \n  n.: a" +
                  std::string(1, '\0') + "b\n");

    setenv("ZOL_CONSOLEUI_QUOTE_STRINGS", "yes", 1);
    Console q;
    // The variable is read when the console is constructed, so quoting stays on for `q` after it
    // has been unset. Strings, even empty ones, get double quotes and characters single ones; the
    // YES/NO of formatBool stays plain.
    unsetenv("ZOL_CONSOLEUI_QUOTE_STRINGS");
    q.ui.setFormatWidth(1);
    q.ui.format("s", "text");
    q.ui.format("c", 'x');
    q.ui.formatBool("b", true);
    q.ui.format("e", "", uint64_t{0});
    EXPECT_EQ(q.take(), "  s: \"text\"\n  c: 'x'\n  b: YES\n  e: \"\"\n");
}

TEST(ConsoleOutput, ErrorDetails) {
    Console c;
    c.ui.setFormatWidth(20);
    ZolClException exc(1000701, ZOL_EC_IO_PERMISSION_DENIED, ZOL_ES_FATAL, ZOL_EA_TERMINATE);
    exc.setLocation("zol_trace_format:837", 837);
    c.ui.format(exc, true);
    EXPECT_EQ(c.take(),
              "  Error ID............: TRACEFORMAT_COULD_NOT_OPEN\n"
              "  Error ID............: 1000701\n"
              "  Error Class.........: IO_PERMISSION_DENIED\n"
              "  Error Severity......: FATAL\n"
              "  Recommended Action..: TERMINATE\n"
              "  Cause for exception.: \n"
              "  Exception occured in module: zol_trace_format:837\n"
              "  Exception occured in line: 837\n");

    // An exception with ID 0 still prints one line, NO_ERROR, while the two plain structures with
    // ID 0 print nothing at all.
    ZolClException none(0, ZOL_EC_UNKNOWN, ZOL_ES_NONE, ZOL_EA_IGNORE);
    c.ui.format(none, false);
    EXPECT_EQ(c.take(), "  Error ID............: NO_ERROR\n");
    c.ui.format(_ZolStError{0, ZOL_EC_UNKNOWN}, false);
    c.ui.format(_ZolStUserError{0, ZOL_EC_UNKNOWN, ZOL_ES_NONE, ZOL_EA_IGNORE}, false);
    EXPECT_EQ(c.take(), "");
    // A severity of NONE leaves out the severity line; the class and the action remain.
    c.ui.format(_ZolStUserError{201, ZOL_EC_USER_ERROR, ZOL_ES_NONE, ZOL_EA_RETRYDELAY}, false);
    EXPECT_EQ(c.take(),
              "  Error ID............: CONUI_USAGE\n"
              "  Error Class.........: USER_ERROR\n"
              "  Recommended Action..: RETRYDELAY\n");
}

TEST(ConsoleOutput, HeadingsRulesAndDumps) {
    Console c;
    const std::string rule = std::string(74, '-') + "\n";
    c.ui.header("Title", true);
    // The open form ends with a colon and indents the next line by the length of the process name,
    // 6 blanks for MYTOOL. The unnamed console below therefore gets no indent.
    EXPECT_EQ(c.take(), "\n" + rule + "MYTOOL: Title:\n      ");
    c.ui.header("Title", false);
    EXPECT_EQ(c.take(), "\n" + rule + "MYTOOL: Title\n");
    c.ui.horizontalBar();
    EXPECT_EQ(c.take(), rule + "\n");
    c.ui.formatHeader("Section");
    EXPECT_EQ(c.take(), "\n  Section\n  " + std::string(72, '-') + "\n");

    char data[17];
    for (int i = 0; i < 17; ++i) data[i] = static_cast<char>('a' + i);
    // 17 bytes make one full dump line of 16 and a second one for the last byte, labelled with
    // offset 16. A length of 0 leaves just the heading.
    c.ui.dump("Bytes", data, 17);
    EXPECT_EQ(c.take(), "\n  Bytes\n  " + std::string(72, '-') + "\n  " +
                            ZolClStrepHexDump(0, data, 16).getAsCString() + "\n  " +
                            ZolClStrepHexDump(16, data + 16, 1).getAsCString() + "\n");
    c.ui.dump("Empty", data, 0);
    EXPECT_EQ(c.take(), "\n  Empty\n  " + std::string(72, '-') + "\n");

    Console unnamed("");
    unnamed.ui.header("T", true);
    EXPECT_EQ(unnamed.take(), "\n" + rule + ": T:\n");

    std::ostringstream tp;
    zol_tprint(tp, "/src/base/zol_trace.cpp", 42);
    EXPECT_EQ(tp.str(), "[zol_trace.cpp:42] ");
}

TEST(ConsoleMessages, FramedForms) {
    Console c;
    const std::string rule = std::string(74, '-') + "\n";
    // The message text stands two columns further in than the heading indent: 6 + 2 = 8 blanks for
    // MYTOOL, and 12 for CONUI_PROG in the program tests.
    c.ui.warning("Careful");
    EXPECT_EQ(c.take(), "\n" + rule + "MYTOOL: Warning:\n        Careful\n");
    // A null part is skipped together with its separator, but an empty one keeps it, hence the
    // trailing ": ".
    c.ui.error("Cannot open file", "a", nullptr, "c", "");
    EXPECT_EQ(c.take(), "\n" + rule + "MYTOOL: An error occurred:\n        Cannot open file: a: c: \n");
    // A null text turns the heading into the closed form, without a colon and without a second
    // line.
    c.ui.info("Note", nullptr);
    EXPECT_EQ(c.take(), "\n" + rule + "MYTOOL: Note\n");
    c.ui.info("Note", "text", "i");
    EXPECT_EQ(c.take(), "\n" + rule + "MYTOOL: Note:\n        text: i\n");

    // Default streams: heading and message on standard error, details on
    // standard output.
    const char* argv[] = {"mytool"};
    ZolClConsoleUI ui(1, argv);
    // A width of 8 is exactly the length of "Error ID", so no dots appear between the label and
    // the colon.
    ui.setFormatWidth(8);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ui.exception(ZolClException(201, ZOL_EC_USER_ERROR, ZOL_ES_WARNING, ZOL_EA_USER), "Bad");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "\n" + rule + "MYTOOL: An exception occurred:\n        Bad\n");
    // 33 characters cover the first line (24 with its line end) and the start of the second.
    EXPECT_EQ(out.substr(0, 33), "  Error ID: CONUI_USAGE\n  Error I");
    EXPECT_NE(out.find("  Recommended Action: USER\n"), std::string::npos);
}

TEST(ConsoleUsage, TitleHelpAndTaggedLines) {
    Console c;
    // Two null pointers print nothing. A subtitle alone is written without the process name and
    // without the leading empty line that a title brings.
    c.ui.displayTitle(nullptr, nullptr);
    c.ui.displayTitle(nullptr, "Sub");
    c.ui.displayTitle("T", nullptr);
    EXPECT_EQ(c.take(), "   Sub\n\nMYTOOL - T\n");

    // Usage and help go to standard output even though the console has its own stream, so they
    // have to be captured here.
    testing::internal::CaptureStdout();
    c.ui.displayHelp(false);
    // Parentheses are notation and disappear from the output, a leading "!" tags a line and is
    // removed, and "@" adds an empty line to the help. Continuation lines are indented by 14, the
    // length of "Usage: MYTOOL ". After hideTaggedLines the "-c" line is gone.
    c.ui.displayUsageHelp("[-a] (-b <x>)\n!-c\n", "one\n@\ntwo", false);
    c.ui.hideTaggedLines();
    c.ui.displayUsage(false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "      Sorry, no additional help available\n"
              "\nUsage: MYTOOL [-h|-H|-?|-copyright] [-quiet]\n"
              "              [-a] -b <x>\n              -c\n              "
              "\nHelp: one\n      \n\n      two\n"
              "\nUsage: MYTOOL [-h|-H|-?|-copyright] [-quiet]\n"
              "              [-a] -b <x>\n              ");
}

TEST(ConsoleUsage, TitlesByMessageId) {
    const char* argv[] = {"C:\\bin\\mytool.exe"};
    // An ID of 0 means no text. The constructor prints nothing for a subtitle without a title, so
    // the output below comes from the second and third console.
    testing::internal::CaptureStdout();
    { ZolClConsoleUI ui(1, argv, 0u, 150u); }
    { ZolClConsoleUI ui(1, argv, 150u, 0u); }
    { ZolClConsoleUI ui(1, argv, 150u, 17u); }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nMYTOOL - Trace Controller\n\nMYTOOL - Trace Controller   Usage\n");
}

TEST(ConsoleProgress, SpinnerTurns) {
    Console c;
    c.ui.progressStart();
    // The sign cycles through four characters, so the fifth step shows the first one again, this
    // time with a text behind it. Stopping blanks 80 columns and returns to the start of the line.
    for (int i = 0; i < 5; ++i) c.ui.progressStep(i == 4 ? "done" : nullptr);
    c.ui.progressStop();
    EXPECT_EQ(c.take(), "\r | \r / \r - \r \\ \r | done \r" + std::string(80, ' ') + "\r");
}

TEST(ConsoleArgs, NumericAndStringValues) {
    struct {
        const char* value;
        // Conversion stops at the first character that is no digit, and a text without a leading
        // number gives 0. The apostrophe in "'7" is dropped. Starting from 99 shows that even the
        // 0 was really stored.
        long expected;
    } cases[] = {{"-5", -5}, {"12abc", 12}, {"'7", 7}, {"-x", 0}, {"70000", 70000}};
    for (const auto& c : cases) {
        const char* argv[] = {"prog", "-n", c.value};
        ZolClConsoleUI ui(3, argv);
        long l = 99;
        EXPECT_TRUE(ui.hasArgNumval('n', l));
        EXPECT_EQ(l, c.expected) << c.value;
    }
    const char* argv[] = {"prog", "-n", "70000", "-key", "value"};
    ZolClConsoleUI ui(5, argv);
    short s = 0;
    EXPECT_TRUE(ui.hasArgNumval("n", s));
    // The value is cut to 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(s, 4464);
    const char* v = "unchanged";
    // A missing switch leaves the variable untouched, so a caller can put its default there
    // beforehand.
    EXPECT_FALSE(ui.hasArgString("absent", v));
    EXPECT_STREQ(v, "unchanged");
    // The name is accepted with or without its hyphen, as the calls with "n" and "-key" show.
    EXPECT_TRUE(ui.hasArgString("-key", v));
    EXPECT_STREQ(v, "value");
    EXPECT_TRUE(ui.hasArgSwitch(153u));  // "key" by message id
}

TEST(ConsoleCursors, FromConsole) {
    const char* argv[] = {"prog", "-key", "v", "free"};
    ZolClConsoleUI ui(4, argv);
    ZolClArgvCursor cursor(ui);
    ASSERT_TRUE(cursor.positionTo("key"));
    ZolClArgvCheckCursor check(ui);
    EXPECT_STREQ(check.getUsage(), "");
}

TEST(TraceFormatterCatalog, TextsComeFromTheAttachedCatalog) {
    static const char* const table[] = {"[ZOL_MSGTAB_SIGNATURE] 193", "?"};
    // The table needs as many entries as its signature line announces, here 193; the entries not
    // set explicitly hold "?".
    std::vector<const char*> texts(193, "?");
    texts[0] = table[0];
    texts[189] = "Octets";
    // The file does not exist, so the catalog starts empty and takes its texts from the string
    // table alone.
    ZolClMessageCatalog catalog(ZolClFilename("/nonexistent/nocatalog.x"));
    ASSERT_FALSE(catalog.isLoaded());
    catalog.useStringTable(texts.data(), 193);

    const tvxtest::ScratchDir dir("zolfmt");
    ASSERT_TRUE(dir.made());
    const std::string file = dir.file("c.trc");
    setenv("TST_TRACE_FILE", file.c_str(), 1);
    {
        ZolClTraceEnvironment env("tst", nullptr, true);
        // A hand-made record: 20 bytes of header with the data length 2 at offset 16, followed by
        // the two data bytes "xy". The output must show this length and the replaced word
        // "Octets".
        std::string rec(20, '\0');
        rec[0] = 4;  // data, uncompressed
        rec[16] = 2;
        // The temporary stream is closed at the end of this statement, so the record is in the
        // file before the formatter reads it.
        std::ofstream(file, std::ios::binary) << rec << "xy";
        ZolClTraceFormatter fmt(env, nullptr);
        fmt.setFormatString("%x");
        fmt.attachZolMessageCatalog(catalog);
        std::ostringstream out;
        fmt.format(out);
        EXPECT_EQ(out.str(), "DA (2 Octets)");
    }
    unsetenv("TST_TRACE_FILE");
}

// ---------------------------------------------------------------- the program

namespace {

struct ProgramRun {
    int code;
    std::string out, err;
};

using tvxtest::readFile;

// Starts the test program as "conui_prog" with the arguments, the text as
// standard input and CONUI_PROG_MODE set to the mode.
ProgramRun runProgram(std::vector<std::string> args, const std::string& input = "",
                      const char* mode = nullptr) {
    const tvxtest::ScratchDir dir("zolcon");
    EXPECT_TRUE(dir.made());
    const std::string in = dir.file("in"), out = dir.file("out"), err = dir.file("err");
    std::ofstream(in, std::ios::binary) << input;
    std::vector<char*> argv;
    std::string name = "conui_prog";
    argv.push_back(name.data());
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fi = open(in.c_str(), O_RDONLY), fo = open(out.c_str(), O_WRONLY | O_CREAT, 0600),
                  fe = open(err.c_str(), O_WRONLY | O_CREAT, 0600);
        dup2(fi, 0);
        dup2(fo, 1);
        dup2(fe, 2);
        // The variable is changed in the child only, so a mode cannot leak into the next run.
        if (mode != nullptr)
            setenv("CONUI_PROG_MODE", mode, 1);
        else
            unsetenv("CONUI_PROG_MODE");
        execv(CONUI_PROG, argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and buffers inherited from
        // the test process, and 127 shows up as the exit code.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal reports -1, which no regular exit can produce. The files are
    // read after waitpid, when the output is complete.
    return ProgramRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(ConsoleProgram, HelpSwitches) {
    for (const char* sw : {"-h", "-H", "-?"}) {
        // Help takes precedence: the unknown argument "bogus" is not reported, and "-name" is not
        // processed. The process ends with 201 and a bell as the last character.
        const ProgramRun r = runProgram({"-name", "x", sw, "bogus"});
        EXPECT_EQ(r.code, 201) << sw;
        EXPECT_TRUE(has(r.out, "\nUsage: CONUI_PROG [-h|-H|-?|-copyright] [-quiet]\n")) << sw;
        EXPECT_TRUE(has(r.out, "\nHelp: -name <name>   a name to show\n")) << sw;
        EXPECT_FALSE(has(r.out, "Name....")) << sw;
        EXPECT_EQ(r.out.back(), '\a') << sw;
        EXPECT_EQ(r.err, "") << sw;
    }
}

TEST(ConsoleProgram, NoticeEvenWhenQuiet) {
    const ProgramRun r = runProgram({"-quiet", "-copyright"});
    EXPECT_EQ(r.code, 201);
    EXPECT_FALSE(has(r.out, "Console Test"));  // the title went to the quiet stream
    EXPECT_TRUE(has(r.out, "\n  Copyright\n  ----"));
    EXPECT_TRUE(has(r.out, "  QRNS Level..........................: ZOLLibR5-28\n"));
    EXPECT_TRUE(has(r.out, "  Compile date........................: Oct  8 2009\n"));
    EXPECT_TRUE(has(r.out, "  QRNS Level..........................: PROG-1\n"));
    // Eight notice lines of 60 characters, each behind two blanks.
    const size_t at = r.out.find("----\n  ") + 5;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(r.out.substr(at + 63 * i, 2), "  ") << i;
        EXPECT_EQ(r.out.find('\n', at + 63 * i), at + 63 * i + 62) << i;
    }
}

TEST(ConsoleProgram, QuietAndNormalOutput) {
    ProgramRun r = runProgram({"-name", "abc", "-n", "'7"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              "\nCONUI_PROG - Console Test   Subtitle\n  Name................................: abc\n"
              "  Number..............................: 7\n");
    r = runProgram({"-quiet", "-name", "abc"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    // Quiet mode silences the fatal message and the bell, but the exit code 8 still gets through.
    r = runProgram({"-quiet", "-stop"});
    EXPECT_EQ(r.code, 8);
    EXPECT_EQ(r.out + r.err, "");
    r = runProgram({"-stop"});
    EXPECT_EQ(r.code, 8);
    EXPECT_TRUE(has(r.err, "CONUI_PROG: A fatal error occurred:\n            Stopping: now\n"));
    // The message goes to standard error, while the bell is written to standard output.
    EXPECT_EQ(r.out.back(), '\a');
}

TEST(ConsoleProgram, ExitCodes) {
    struct {
        std::vector<std::string> args;
        const char* mode;
        int code;
        const char* report;
    } cases[] = {
        {{"-name"}, nullptr, 203, "No value specified for command line switch: name"},
        {{"-name", "-v"}, nullptr, 203, "No value specified for command line switch: name"},
        {{"-n"}, nullptr, 203, "No numeric value specified for command line switch: n"},
        {{"-n", "abc"}, nullptr, 204, "Non-numeric value specified for numeric command line switch: n"},
        {{"-need"}, nullptr, 201, "Missing command line switch: -v\n            (Specify '-h' for help)\n"},
        {{}, "nousage", 202, "Missing command line switch: -v\n"},
        {{"-name", "a", "-name", "b"}, nullptr, 201, "Illegal repetition of command line argument: -name\n"},
        {{"-v", "extra"}, nullptr, 201, "Unknown command line argument: extra\n"},
        {{"-secret"}, "disabled", 201, "Command line argument not allowed: -secret\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = runProgram(c.args, "", c.mode);
        EXPECT_EQ(r.code, c.code) << c.report;
        EXPECT_TRUE(has(r.err, "A fatal error occurred:\n") || has(r.err, "An error occurred:\n"))
            << c.report;
        EXPECT_TRUE(has(r.err, c.report)) << r.err;
        EXPECT_EQ(r.out.back(), '\a') << c.report;
    }
    // One report per repetition, usage shown with the rejection.
    const ProgramRun rep = runProgram({"-name", "a", "-name", "b"});
    // One framed report has four line ends: the empty line, the rule, the heading and the message.
    // A second report would double the count.
    EXPECT_EQ(std::count(rep.err.begin(), rep.err.end(), '\n'), 4);
    EXPECT_TRUE(has(rep.out, "\nUsage: CONUI_PROG"));
    // Accepted: "-quiet" needs no mention; a tagged switch while only hidden.
    EXPECT_EQ(runProgram({"-secret"}, "", "hidden").code, 0);
    EXPECT_EQ(runProgram({"-quiet", "-v"}).code, 0);
}

TEST(ConsoleProgram, PromptsReadScriptedInput) {
    // "Bob" answers the first prompt. The count then rejects 11 and -3 as out of limits and "abc"
    // as not numeric, and takes 7 from "7x". "maybe" is refused by the yes/no prompt, and "n" ends
    // it.
    ProgramRun r = runProgram({"-ask"}, "Bob\n11\n-3\nabc\n7x\nmaybe\nn\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(has(r.out, " Your name:\n (default: nobody):   Answer..............................: Bob\n"));
    EXPECT_TRUE(has(r.out, " Count (min.: 1, max.: 10):\n (default: 5): "));
    size_t limits = 0;
    for (size_t at = 0; (at = r.out.find("Please enter a value within limits", at)) != std::string::npos;
         ++at)
        ++limits;
    EXPECT_EQ(limits, 2u);
    EXPECT_TRUE(has(r.out, "  Invalid value specified: Please enter a numeric value\n"));
    EXPECT_TRUE(has(r.out, "  Count...............................: 7\n"));
    EXPECT_TRUE(has(r.out, "  Invalid value specified: Please use: Y/N\n"));
    EXPECT_TRUE(has(r.out, "  Sure................................: NO\n"));

    // A single character without a line end is enough to continue.
    r = runProgram({"-pause"}, "x");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(has(r.out, " === Press any key to continue ===\n"));

    // End of input: every prompt takes its default.
    r = runProgram({"-ask"}, "");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(has(r.out, ": nobody\n"));
    EXPECT_TRUE(has(r.out, "  Count...............................: 5\n"));
    EXPECT_TRUE(has(r.out, "  Sure................................: YES\n"));
}
