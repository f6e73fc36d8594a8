/*
 * Runs the cursors of zol_cursor.h over usage texts and argument vectors and compares what they
 * report with expected strings. A usage text is walked element by element, an argument vector
 * argument by argument, by placing the cursor at one end and stepping until a move returns false.
 * Small helpers turn a whole walk into one list or string, so that a case is a row of input and
 * expected text. The later tests join the two sides: arguments are judged against a usage text,
 * and one cursor stops just at the free arguments.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "zol_cursor.h"

namespace {

// The trace controller's usage text, as its message table holds it.
const char kTraceUsage[] =
    "(-key <key>) [(-instance <instance>)] [(-file <filename>)]\n"
    "[-display]\n"
    "[(-format <string>)] [(-findent <string>)]\n"
    "[-fnest] [-fnofhd] [-fssfhd] [-fhex] [-fbin]\n"
    "[(-fdetail <detail>)] [(-fcompids <compids>)]\n"
    "[(-fpid <pid>)] [(-ftid <tid>)]\n"
    "[-verbose]";

// An index reorganisation tool: a leading action word, placeholders with
// blanks, value lists, free arguments, a dotted switch, alternatives, a
// quoted remark, a tagged (service) line and a switch at a line end.
const char kReorgUsage[] =
    "reorg (-index <index name>) [(-dir <directory>)] [-quiet]\n"
    "[(-files <file> ...)] [-v1.2] <config file> ...\n"
    "[(-level <n>)] \"-hidden (-not <parsed>)\" [-x|-y]\n"
    "! -debug [(-dumpdir <dir>)]\n"
    "-nl\n"
    "[-last]";

// The text of the element the cursor stands on, for comparisons.
std::string elementText(const ZolClUsageCursor& c) {
    // The cursor is a position inside the usage text, so the end of the element has to be found
    // here. An ellipsis is asked for first because the position is on its last dot, and reading on
    // from there would miss the dots before it.
    const char* p = c.getPosition();
    if (c.isArgEllipsis()) return "...";
    // The first character is taken whatever it is, which keeps the '-' of a switch; letters,
    // digits and dots follow. "-v1.2" comes back whole, while "-a,-b" gives "-a" because the comma
    // ends it.
    std::string s(1, *p++);
    // A placeholder runs to its closing bracket, blanks included, so "<index name>" stays one
    // element. The loop also stops at the terminator, and a text without '>' comes back without
    // one.
    if (s == "<") {
        while (*p != '\0' && *p != '>') s += *p++;
        if (*p == '>') s += '>';
        return s;
    }
    while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '.') s += *p++;
    return s;
}

// What a walk records at one stop. The group is the depth in parentheses; square brackets do not
// add to it, so -quiet in "[-quiet]" has 0 and -dir in "[(-dir <directory>)]" has 1.
struct Element {
    std::string text;
    int group;
    bool tagged;
};

std::vector<Element> walk(const char* usage) {
    std::vector<Element> out;
    ZolClUsageCursor c(usage);
    for (bool ok = c.setToFirst(); ok; ok = c.setToNext()) {
        out.push_back({elementText(c), c.getGroupDepth(), c.isTagged()});
        // The longest usage text here has 25 elements, so reaching this limit means that setToNext
        // returns true without moving on. The test then fails instead of looping forever.
        if (out.size() > 200) {
            ADD_FAILURE() << "walk does not advance in: " << usage;
            break;
        }
    }
    // The move that returns false must also leave the cursor invalid. This is checked for a text
    // without elements too, where the loop body is not entered.
    EXPECT_FALSE(c.isValid());
    return out;
}

std::string joined(const char* usage) {
    std::string s;
    for (const auto& e : walk(usage)) s += (s.empty() ? "" : " ") + e.text;
    return s;
}

// "prog" takes index 0, so the vector's size is the argc to pass, and argv({}) stands for a
// command line without arguments. No null pointer is appended; the count marks the end. The
// pointers are stored as they are, so the strings must outlive the vector.
std::vector<const char*> argv(std::initializer_list<const char*> args) {
    std::vector<const char*> v{"prog"};
    v.insert(v.end(), args);
    return v;
}

TEST(UsageCursor, TraceControllerTextYieldsItsElements) {
    EXPECT_EQ(joined(kTraceUsage),
              "-key <key> -instance <instance> -file <filename> -display -format <string> -findent <string> "
              "-fnest -fnofhd -fssfhd -fhex -fbin -fdetail <detail> -fcompids <compids> -fpid <pid> "
              "-ftid <tid> -verbose");

    // Switches are sorted by reqArg into two strings in text order, so a switch on the wrong side
    // shows up in both comparisons.
    std::string valueTaking, plain;
    ZolClUsageCursor c(kTraceUsage);
    for (bool ok = c.setToFirst(); ok; ok = c.setToNext()) {
        // In this text the placeholders sit in the parentheses of their switches. A depth of 0
        // would mean a free argument and make stray words on the command line legal.
        if (!c.isSwitch()) {
            EXPECT_NE(c.getGroupDepth(), 0) << elementText(c) << ": no free argument allowed";
            continue;
        }
        (c.reqArg() ? valueTaking : plain) += elementText(c);
        EXPECT_FALSE(c.reqArgEllipsis());
    }
    EXPECT_EQ(valueTaking, "-key-instance-file-format-findent-fdetail-fcompids-fpid-ftid");
    EXPECT_EQ(plain, "-display-fnest-fnofhd-fssfhd-fhex-fbin-verbose");

    // The filter drops the grouping parentheses and keeps square and angle brackets, so a reader
    // still sees which parts are optional.
    std::string shown;
    for (const char* p = "(-key <key>) [(-instance <instance>)]"; *p; ++p)
        if (ZolClUsageCursor::isToBeDisplayed(*p)) shown += *p;
    EXPECT_EQ(shown, "-key <key> [-instance <instance>]");
}

TEST(UsageCursor, ReorgTextElementsGroupsAndTags) {
    // The word "reorg" and the quoted remark are absent, and "-x|-y" gives two elements. The tag
    // set by '!' covers the three elements up to the line end and is off again at -nl.
    const std::vector<Element> expected = {
        {"-index", 1, false},        {"<index name>", 1, false}, {"-dir", 1, false},
        {"<directory>", 1, false},   {"-quiet", 0, false},       {"-files", 1, false},
        {"<file>", 1, false},        {"...", 1, false},          {"-v1.2", 0, false},
        {"<config file>", 0, false}, {"...", 0, false},          {"-level", 1, false},
        {"<n>", 1, false},           {"-x", 0, false},           {"-y", 0, false},
        {"-debug", 0, true},         {"-dumpdir", 1, true},      {"<dir>", 1, true},
        {"-nl", 0, false},           {"-last", 0, false},
    };
    const std::vector<Element> got = walk(kReorgUsage);
    // Has to stop the test on a mismatch, since the loop below indexes expected by the size of
    // got.
    ASSERT_EQ(got.size(), expected.size()) << joined(kReorgUsage);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text, expected[i].text) << i;
        EXPECT_EQ(got[i].group, expected[i].group) << expected[i].text;
        EXPECT_EQ(got[i].tagged, expected[i].tagged) << expected[i].text;
    }

    // reqArg tells whether a value follows inside the switch's own group, reqArgEllipsis whether
    // "..." follows that value. "-files" has both, "-level" just the value.
    struct Query {
        const char* element;
        bool reqArg, reqArgEllipsis;
    } queries[] = {{"-index", true, false}, {"-files", true, true}, {"-quiet", false, false},
                   {"-level", true, false}, {"-x", false, false},   {"-dumpdir", true, false}};
    for (const auto& q : queries) {
        ZolClUsageCursor c(kReorgUsage);
        // If the walk runs out before the element is found, ok is false and the assertion ends the
        // test before an invalid cursor is questioned.
        bool ok = c.setToFirst();
        while (ok && !c.matches(q.element)) ok = c.setToNext();
        ASSERT_TRUE(ok) << q.element;
        EXPECT_EQ(c.reqArg(), q.reqArg) << q.element;
        EXPECT_EQ(c.reqArgEllipsis(), q.reqArgEllipsis) << q.element;
    }
}

TEST(UsageCursor, ScannerRules) {
    // In the row "x.-y .\"-q\" -z" neither lone dot swallows its successor: the '-' after the
    // first still starts -y, and the quote after the second still opens quoted text, which hides
    // -q.
    const struct {
        const char* usage;
        const char* elements;
    } cases[] = {
        {"file1 file2", "file2"},              // the first word is no element
        {"x\nword y", "y"},                    // nor a word at a line start
        {"(-a)<x>y", "-a <x>"},                // nor a word glued to an element
        {"a \"-x <y>\" -z", "-z"},             // quoted text is never parsed
        {"a \"-x <y> -z", ""},                 // an open quote ends the walk
        {"-n -5 /opt <x>", "-n -5 /opt <x>"},  // '-digit' and '/' are passed
        {"-a,-b{-c}", "-a -b -c"},
        {"<f> ... [<g>....]", "<f> ... <g> ..."},  // an ellipsis stands on its last dot
        {"<file name> <n>", "<file name> <n>"},
        {"end.", ""},                  // a lone dot at the end stops there
        {"x.-y .\"-q\" -z", "-y -z"},  // the character after a lone dot counts
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(joined(c.usage), c.elements) << '"' << c.usage << '"';

    // A single word is a leading word and so no element, which puts this cursor at its end with
    // the first move.
    ZolClUsageCursor ended("a");
    EXPECT_FALSE(ended.setToFirst());
    EXPECT_FALSE(ended.setToNext());  // moving on at the end stays there
    EXPECT_FALSE(ended.isValid());
}

// A switch in the text matches when it is followed by the end of the text, a blank, '|', ')' or
// ']'. A newline, tab or quote right after it prevents the match although the names agree, so the
// layout of a usage text decides what is accepted. Names must agree in full and in case, but the
// argument may lack its '-'.
TEST(UsageCursor, SwitchMatchingNeedsAnEndCharacter) {
    const struct {
        const char* usage;
        const char* argument;
        bool matches;
    } cases[] = {
        {"[-verbose]", "-verbose", true},
        {"[-verbose]", "verbose", true},
        {"-verbose", "-verbose", true},
        {"-verbose\n", "-verbose", false},
        {"-verbose\t", "-verbose", false},
        {"-verbose\"", "-verbose", false},
        {"[-verbose]", "-verb", false},
        {"[-verb]", "-verbose", false},
        {"[-verbose]", "-Verbose", false},
        {"-a|-b", "-a", true},
        {"-a -b", "-a", true},
        {"(-a)", "-a", true},
    };
    for (const auto& c : cases) {
        ZolClUsageCursor u(c.usage);
        ASSERT_TRUE(u.setToFirst()) << c.usage;
        EXPECT_EQ(u.matchesSwitch(c.argument), c.matches) << '"' << c.usage << "\" " << c.argument;
    }

    ZolClUsageCursor u("[-key]");
    ASSERT_TRUE(u.setToFirst());
    EXPECT_TRUE(u.matches("-key"));
    EXPECT_FALSE(u.matches("key"));  // nothing is dropped
}

TEST(UsageCursor, SwitchIndicator) {
    // A '-' counts unless a digit follows, which lets "-5" and "-0x" pass as values. A lone "-" is
    // a switch; an empty string and a null pointer are answered with false.
    const struct {
        const char* text;
        bool isSwitch;
    } cases[] = {{"-a", true},   {"-", true},   {"--", true}, {"-5", false},   {"-0x", false},
                 {"a-b", false}, {"/a", false}, {"", false},  {nullptr, false}};
    for (const auto& c : cases)
        EXPECT_EQ(ZolClUsageCursor::isSwitchIndicator(c.text), c.isSwitch) << (c.text ? c.text : "(null)");
}

TEST(ArgvCursor, MovesAndSwitchLookup) {
    auto none = argv({});
    ZolClArgvCursor empty(1, none.data());
    EXPECT_FALSE(empty.isValid());
    EXPECT_FALSE(empty.setToFirst());
    EXPECT_FALSE(empty.setToLast());
    EXPECT_FALSE(empty.positionTo("quiet"));
    EXPECT_EQ(empty.getAsCString(), nullptr);
    EXPECT_STREQ(empty.getArgv0(), "prog");

    // "-quiet" stands here twice to show which one a search takes; "-5" and "x" are arguments that
    // are no switches.
    auto v = argv({"-quiet", "-5", "x", "-quiet"});
    ZolClArgvCursor c(static_cast<int>(v.size()), v.data());
    // The constructor already places the cursor on argument 1, without a call of setToFirst.
    EXPECT_STREQ(c.getAsCString(), "-quiet");
    std::string forward, backward;
    for (bool ok = c.setToFirst(); ok; ok = c.setToNext()) forward += std::string(c.getAsCString()) + " ";
    for (bool ok = c.setToLast(); ok; ok = c.setToPrevious()) backward += std::string(c.getAsCString()) + " ";
    EXPECT_EQ(forward, "-quiet -5 x -quiet ");
    EXPECT_EQ(backward, "-quiet x -5 -quiet ");
    EXPECT_FALSE(c.isValid());  // position 0, the program's name, is never visited

    // The backward loop has left the cursor invalid, yet the search succeeds, so it does not
    // depend on the current position.
    ASSERT_TRUE(c.positionTo("-quiet"));
    EXPECT_EQ(c.getPosition(), 1);  // the first occurrence
    // "-5" and "x" are on the command line but are no switches, so they are not found. A failed
    // search leaves the cursor invalid, not on its former argument.
    EXPECT_FALSE(c.positionTo("5"));
    EXPECT_FALSE(c.positionTo("-5"));
    EXPECT_FALSE(c.positionTo("x"));
    EXPECT_FALSE(c.isValid());

    // The name may come with or without its dash, but the argument needs one. For a lone "-" both
    // "" and "-" match, since nothing is left after the dash.
    const struct {
        const char* arg;
        const char* name;
        bool matches;
    } cases[] = {{"-quiet", "quiet", true},
                 {"-quiet", "-quiet", true},
                 {"-Quiet", "quiet", false},
                 {"-Quiet", "-quiet", false},
                 {"quiet", "quiet", false},
                 {"-quiet", "qui", false},
                 {"-", "", true},
                 {"-", "-", true}};
    for (const auto& m : cases) {
        auto one = argv({m.arg});
        ZolClArgvCursor a(2, one.data());
        EXPECT_EQ(a.matches(m.name), m.matches) << m.arg << " vs " << m.name;
    }
}

// Per argument: L legal, B bound, R takes a value, H has a value, T tagged, F free.
std::string flags(const char* usage, const std::vector<const char*>& v) {
    std::string out;
    // v is const, so data() points to const elements; the cast adapts that to the constructor's
    // parameter.
    ZolClArgvCheckCursor c(static_cast<int>(v.size()), const_cast<const char**>(v.data()), usage);
    for (bool ok = c.setToFirst(); ok; ok = c.setToNext()) {
        if (!out.empty()) out += ' ';
        out += c.isLegal() ? 'L' : '-';
        out += c.isBound() ? 'B' : '-';
        out += c.reqArg() ? 'R' : '-';
        out += c.hasArg() ? 'H' : '-';
        out += c.isTagged() ? 'T' : '-';
        out += c.isFree() ? 'F' : '-';
    }
    return out;
}

TEST(ArgvCheckCursor, CommandLinesAgainstUsageTexts) {
    // For "-key abc -display", "L-RH--" says that -key is legal, takes a value and has one, and
    // "LB----" that abc is bound to it. H alone means just that a non-switch follows: "-a foo"
    // against "(-a) <x>" gives H without R, and foo stays free.
    const struct {
        const char* usage;
        std::vector<const char*> args;
        const char* expected;
    } cases[] = {
        {kTraceUsage, argv({"-key", "abc", "-display"}), "L-RH-- LB---- L-----"},
        {kTraceUsage, argv({"-key", "abc", "extra"}), "L-RH-- LB---- -----F"},
        {kTraceUsage, argv({"-k"}), "------"},
        {kTraceUsage, argv({"-display", "abc"}), "L--H-- -----F"},
        {"(-n <count>)", argv({"-n", "-5"}), "L-RH-- LB----"},
        {"(-a) <x>", argv({"-a", "foo"}), "L--H-- L----F"},
        {"(-a -b)", argv({"-a", "v"}), "L--H-- -----F"},
        {"(-files <file> ...)", argv({"-files", "a", "b"}), "L-RH-- LB---- -----F"},
        {"(-files <file> ...) [<extra> ...]", argv({"-files", "a", "b"}), "L-RH-- LB---- L----F"},
        {"[-verbose]", argv({"-verbose"}), "L-----"},
        {"-verbose\n[-quiet]", argv({"-verbose", "-quiet"}), "------ L-----"},
        {"[-x]\n!-debug", argv({"-debug", "-debugx"}), "L---T- ------"},
        {kReorgUsage, argv({"-index", "my ix", "-files", "a", "b", "-v1.2", "c.ini"}),
         "L-RH-- LB---- L-RH-- LB---- L----F L--H-- L----F"},
        {kReorgUsage, argv({"-debug", "-dumpdir", "/tmp", "-hidden", "-not", "-nl"}),
         "L---T- L-RHT- LB---- ------ ------ ------"},
    };
    // "-files a b" binds just a, despite the ellipsis; b is free, and legal only if the usage has
    // a placeholder outside the parentheses. Against kReorgUsage -nl is not legal because a line
    // end follows it there, and -hidden and -not because they are quoted.
    for (const auto& c : cases) {
        std::string cmd;
        for (size_t i = 1; i < c.args.size(); ++i) cmd += std::string(" ") + c.args[i];
        EXPECT_EQ(flags(c.usage, c.args), c.expected) << "usage \"" << c.usage << "\", args" << cmd;
    }

    auto none = argv({});
    ZolClArgvCheckCursor empty(1, none.data(), kTraceUsage);
    EXPECT_FALSE(empty.setToFirst());
    EXPECT_FALSE(empty.isLegal());
    EXPECT_FALSE(empty.isFree());

    // A cursor past the end answers false, even behind a value-taking switch.
    auto v = argv({"-key"});
    ZolClArgvCheckCursor past(2, v.data(), kTraceUsage);
    past.setToNext();
    EXPECT_FALSE(past.isBound());
    EXPECT_FALSE(past.isLegal());
}

TEST(ArgvFreeCursor, VisitsOnlyFreeArguments) {
    const char usage[] = "(-key <key>) [<file> ...]";
    // "abc" is bound to -key, and "-q" is a switch although the usage does not know it, so x and y
    // remain. The constructor moves straight to x.
    auto v = argv({"-key", "abc", "x", "-q", "y"});
    ZolClArgvFreeCursor c(static_cast<int>(v.size()), v.data(), usage);
    ASSERT_TRUE(c.isValid());
    EXPECT_STREQ(c.getAsCString(), "x");
    std::string forward, backward;
    for (bool ok = c.setToFirst(); ok; ok = c.setToNext()) forward += c.getAsCString();
    for (bool ok = c.setToLast(); ok; ok = c.setToPrevious()) backward += c.getAsCString();
    EXPECT_EQ(forward, "xy");
    EXPECT_EQ(backward, "yx");

    // The count 3 covers prog, -key and abc. None of them is free, so the cursor starts invalid
    // and finds no place from either end.
    auto bound = argv({"-key", "abc"});
    ZolClArgvFreeCursor noFree(3, bound.data(), usage);
    EXPECT_FALSE(noFree.isValid());
    EXPECT_FALSE(noFree.setToFirst());
    EXPECT_FALSE(noFree.setToLast());

    auto none = argv({});
    ZolClArgvFreeCursor empty(1, none.data(), usage);
    EXPECT_FALSE(empty.setToFirst());
    EXPECT_FALSE(empty.setToLast());
}

}  // namespace
