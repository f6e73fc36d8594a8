// The report's table layouts and the writers of values, heading and
// separator lines, on a report of the test's own.
#include <string>
#include <vector>

#include "support_layouts.h"
#include "support_test.h"
#include "supporttable.h"

namespace {

using suptest::kHeaderFrame;
using suptest::readFile;

class Table : public ::testing::Test {
protected:
    // What the writers added behind the header frame.
    std::string written() const { return readFile(name_).substr(kHeaderFrame.size()); }

    // The order of these three fields matters: members are built top to bottom, so the folder
    // exists before the name is formed and the report is opened under that name. Destruction runs
    // the other way, so the folder goes last.
    tvxtest::ScratchDir dir_{"suptable"};
    const std::string name_ = dir_.path() + "/report";
    SupportReportFile report_{name_};
};

struct LayoutCase {
    const char* name;
    // A reference, not a copy, because the heading and separator test recognises one layout by its
    // address.
    const SupportTableLayout& layout;
    const suptest::Layout& expected;
};

const std::vector<LayoutCase>& layoutCases() {
    static const std::vector<LayoutCase> cases = {
        {"index names", SupportTableLayout::indexNameLayout(), suptest::kIndexNames},
        {"text indexes", SupportTableLayout::textIndexLayout(), suptest::kTextIndexes},
        {"index formats", SupportTableLayout::indexFormatLayout(), suptest::kIndexFormats},
        {"index configuration", SupportTableLayout::indexConfigurationLayout(), suptest::kIndexConfiguration},
        {"table descriptions", SupportTableLayout::tableDescriptionLayout(), suptest::kTableDescriptions},
        {"event views", SupportTableLayout::eventViewLayout(), suptest::kEventViews},
    };
    return cases;
}

TEST(TableLayout, HeadingsWidthsAndFields) {
    for (const LayoutCase& c : layoutCases()) {
        SCOPED_TRACE(c.name);
        // Checked fatally because the loop below indexes both lists by the expected size. A
        // mismatch ends the whole test, so later layouts are then not compared.
        ASSERT_EQ(c.layout.columns().size(), c.expected.size());
        for (size_t k = 0; k < c.expected.size(); ++k) {
            EXPECT_EQ(c.layout.columns()[k].heading, c.expected[k].heading);
            EXPECT_EQ(c.layout.widths()[k], c.expected[k].width);
            // A field is the column's width and one blank between columns: width 11 gives a field
            // of 12.
            EXPECT_EQ(c.layout.field(k), c.expected[k].width + 1);
        }
    }
}

// Only the index-format table's heading line is longer than its separator:
// "DEFAULT" runs two characters past its field of 5.
TEST(TableLayout, HeadingAndSeparatorLinesAreEquallyLongButForTheFormats) {
    for (const LayoutCase& c : layoutCases()) {
        SCOPED_TRACE(c.name);
        // A new folder for each layout, since a report is not written over a file that already
        // exists. Two files let each line be measured alone.
        tvxtest::ScratchDir dir("suplines");
        const std::string headingName = dir.path() + "/heading", separatorName = dir.path() + "/separator";
        SupportReportFile heading(headingName), separator(separatorName);
        c.layout.writeHeadingLine(heading);
        c.layout.writeSeparatorLine(separator);
        const std::string headingLine = readFile(headingName).substr(kHeaderFrame.size());
        const std::string separatorLine = readFile(separatorName).substr(kHeaderFrame.size());
        const size_t longer = &c.layout == &SupportTableLayout::indexFormatLayout() ? 2 : 0;
        EXPECT_EQ(headingLine.size(), separatorLine.size() + longer);
        EXPECT_EQ(headingLine.back(), '\n');
        // The first character that is neither dash nor blank must be the last one, the line end.
        EXPECT_EQ(separatorLine.find_first_not_of("- "), separatorLine.size() - 1);
    }
}

TEST_F(Table, TheEventViewsHeadingAndSeparatorLines) {
    const SupportTableLayout& layout = SupportTableLayout::eventViewLayout();
    layout.writeHeadingLine(report_);
    layout.writeSeparatorLine(report_);
    // Each heading fills its width plus one: "TIME" and 26 blanks make 30 for 29 dashes and a
    // blank, "MESSAGE" and 1018 make 1025 for 1024. The last column is padded too, hence the blank
    // before each line end.
    EXPECT_EQ(written(), "OPERATION   TIME" + std::string(26, ' ') + "SEVERITY" + std::string(22, ' ') +
                             "MESSAGE" + std::string(1018, ' ') + "PARTITION   PK01   \n" +
                             std::string(11, '-') + " " + std::string(29, '-') + " " + std::string(29, '-') +
                             " " + std::string(1024, '-') + " " + std::string(11, '-') + " " +
                             std::string(6, '-') + " \n");
}

TEST_F(Table, ValuesArePaddedToTheirFieldOrWrittenWhole) {
    report_.writeStringColumn(5, "ab");
    // A value longer than its field is neither cut nor followed by a blank, so the next value
    // touches it: "abcdef-12".
    report_.writeStringColumn(3, "abcdef");
    report_.writeIntegerColumn(5, -12);
    report_.writeIntegerColumn(7, 123456789);
    // An empty value still takes its field, here four blanks.
    report_.writeStringColumn(4, "");
    EXPECT_EQ(written(), "ab   abcdef-12  123456789    ");
}

TEST_F(Table, SeparatorLines) {
    // A width of 0 or -1 draws no dashes but keeps its blank, which gives three blanks between
    // "---" and "--".
    const int widths[] = {3, 0, -1, 2};
    report_.writeSeparatorLine(widths, 4);
    // With a count of 0 or below no width is used and only the line end is written.
    report_.writeSeparatorLine(widths, 0);
    report_.writeSeparatorLine(widths, -1);
    EXPECT_EQ(written(), "---   -- \n\n\n");
}

TEST_F(Table, TimestampsAreThirtyCharactersWithTheFractionsZeros) {
    report_.writeTimestampColumn(2005, 2, 24, 13, 5, 7, 123456000);
    // Zeros are written like other values, with no calendar check. The year is padded with blanks
    // to four places and the other parts to two.
    report_.writeTimestampColumn(0, 0, 0, 0, 0, 0, 0);
    // The fraction is filled with zeros on the left to nine digits, so 5000000 becomes 005000000.
    // With the closing blank the text is 30 characters.
    report_.writeTimestampColumn(2026, 12, 18, 9, 30, 59, 5000000);
    EXPECT_EQ(written(),
              "2005- 2-24-13. 5. 7.123456000 "
              "   0- 0- 0- 0. 0. 0.000000000 "
              "2026-12-18- 9.30.59.005000000 ");
}

}  // namespace
