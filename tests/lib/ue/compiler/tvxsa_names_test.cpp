// Section and attribute names through a real index's name maps: names the
// maps lack warn and go on, the cost function's compile refuses both.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/lib/ue/compiler/tvxsa_build_test_util.h"
#include "tests/lib/ue/compiler/tvxsa_index_test_util.h"
#include "tests/lib/ue/ue_test_util.h"

namespace {

using uetest::Builder;
using uetest::inserts;
using uetest::outcome;
using uetest::TextIndex;
using Inserts = std::vector<std::string>;

// The index is opened without any document added, so its maps lack the names these tests look up.
class Names : public ::testing::Test {
protected:
    void SetUp() override { index.open(); }
    TextIndex index;
};

// The empty element's number that the index library gives back for a name
// its maps lack.
constexpr int32_t kUnknownName = 1;

TEST_F(Names, UnknownSectionsWarnAndTheSearchGoesOn) {
    Builder b;
    // The lookups go through the handles that this puts into the state, so it has to come before
    // any mapping call.
    index.attach(b.state);
    // Each section gives its name, its field number, still 0 because the mapping fills it in, and
    // its weight, where 0 means that none is written.
    b.openSections({{u"title", 0, 0}, {u"Gr\u00f6\u00dfe", 0, 4}});
    // A name the maps lack does not fail the call: the result is 0 and the walk goes on to the
    // next section.
    ASSERT_EQ(HVKDS_mapSectionNameToNumber(b.state.sectionList, "docs", index.directory().c_str(), &b.state),
              0u);
    const TvxErrorInfo& e = b.error.ivErrorInfo;
    // current is the index of the latest entry, not a count, so 1 stands for two warnings.
    ASSERT_EQ(e.current, 1);
    for (int i : {0, 1}) {
        EXPECT_EQ(e.entries[i].kind, TVX_ERROR_WARNING);
        EXPECT_EQ(e.entries[i].errorCode, 7);
        EXPECT_EQ(e.entries[i].reason, 3u);
        EXPECT_EQ(e.entries[i].functionId, 0x1B000000u + 427);
    }
    EXPECT_EQ(inserts(e.entries[0]), Inserts{"title"});
    // The literal is split before the e because a hex escape takes every hex digit that follows;
    // unsplit, the e would become part of the last byte's escape.
    EXPECT_EQ(inserts(e.entries[1]), Inserts{"Gr\xC3\xB6\xC3\x9F"
                                             "e"});
    EXPECT_FALSE(tvxsaHasError(&b.state));
    EXPECT_EQ(b.state.sectionList->fieldNumber, kUnknownName);
    EXPECT_EQ(b.state.sectionList->next->fieldNumber, kUnknownName);

    // The parts carry the number given back (the engine refuses field 0).
    ASSERT_EQ(HVKDS_writePhraseToTargetStream(u"abc", 3, 0, 1, &b.state), 0u);
    EXPECT_EQ(b.parts(), (std::vector<std::string>{"\"abc\"@F1", "\"abc\"@F1$[F1=4]"}));
}

// An unknown attribute is treated like an unknown section, but with error code 10 from function
// 428 in place of code 7 from function 427.
TEST_F(Names, UnknownAttributeWarns) {
    Builder b;
    index.attach(b.state);
    auto* range = static_cast<TvxAttributeRange*>(tvxsaAllocate(sizeof(TvxAttributeRange), &b.state));
    *range = {0, 1, 2};
    // The mapping call receives only the name and writes the number into the range found here, so
    // the range must be in place first.
    b.state.attributeRange = range;
    ASSERT_EQ(HVKDS_mapAttributeNameToNumber(u"pages", 5, "docs", index.directory().c_str(), &b.state), 0u);
    const TvxErrorEntry& e = uetest::current(b.error.ivErrorInfo);
    EXPECT_EQ(e.kind, TVX_ERROR_WARNING);
    EXPECT_EQ(e.errorCode, 10);
    EXPECT_EQ(e.reason, 3u);
    EXPECT_EQ(e.functionId, 0x1B000000u + 428);
    EXPECT_EQ(inserts(e), Inserts{"pages"});
    EXPECT_EQ(range->number, kUnknownName);
}

// With costFunctionCall set, both mappings return 1 with an error instead of the warning. The
// first insert is the number of the refusing function, 427 or 428.
TEST_F(Names, TheCostFunctionRefusesSectionsAndAttributes) {
    Builder b;
    index.attach(b.state);
    b.state.costFunctionCall = true;
    b.openSections({{u"title", 0, 0}});
    EXPECT_EQ(HVKDS_mapSectionNameToNumber(b.state.sectionList, "docs", "", &b.state), 1u);
    EXPECT_EQ(outcome(b.error.ivErrorInfo), "103/1");
    EXPECT_EQ(inserts(uetest::current(b.error.ivErrorInfo)), (Inserts{"427", "1"}));
    b.state.attributeRange =
        static_cast<TvxAttributeRange*>(tvxsaAllocate(sizeof(TvxAttributeRange), &b.state));
    EXPECT_EQ(HVKDS_mapAttributeNameToNumber(u"pages", 5, "docs", "", &b.state), 1u);
    EXPECT_EQ(outcome(b.error.ivErrorInfo), "103/1");
    EXPECT_EQ(inserts(uetest::current(b.error.ivErrorInfo)), (Inserts{"428", "1"}));
}

TEST_F(Names, FailedLookupIsTheIndexLibrarysError) {
    Builder b;
    index.attach(b.state);
    // Clearing the handle after attach makes the lookup itself fail, which is an error and not the
    // warning for an unknown name.
    b.state.indexSearch = nullptr;
    b.openSections({{u"title", 0, 0}});
    EXPECT_EQ(HVKDS_mapSectionNameToNumber(b.state.sectionList, "docs", "", &b.state), 1u);
    // The error code is the index library's own, so only the kind's low bit and the reason are
    // pinned.
    const TvxErrorEntry& e = uetest::current(b.error.ivErrorInfo);
    EXPECT_EQ(e.kind & 1, 0);
    EXPECT_EQ(e.reason, 5u);
}

// Names that documents brought into the maps: the numbers the update gave
// them, and a warning only for the name no document carries.
TEST(NamesOfIndexedDocuments, SectionsAndAttributesGetTheirNumbers) {
    TextIndex index;
    // Both documents carry pages, only d1 carries year. They are added before open so that the
    // maps already hold the names when the lookups run.
    index.addDocuments(
        "<XMLModel><XMLFieldDefinition name=\"title\" locator=\"title\"/>"
        "<XMLFieldDefinition name=\"body\" locator=\"body\"/></XMLModel>",
        {{"d1", "<doc><title>hello</title><body>world</body></doc>", {{"pages", 12}, {"year", 2001}}},
         {"d2", "<doc><title>again</title><body>more</body></doc>", {{"pages", 3}}}});
    index.open();
    Builder b;
    index.attach(b.state);
    // The unknown chapter stands between two known names, so that a walk ending at the first miss
    // would leave body without its number.
    b.openSections({{u"title", 0, 0}, {u"chapter", 0, 0}, {u"body", 0, 7}});
    ASSERT_EQ(HVKDS_mapSectionNameToNumber(b.state.sectionList, "docs", index.directory().c_str(), &b.state),
              0u);
    const _VARIABLE_LIST* title = b.state.sectionList;
    const _VARIABLE_LIST* chapter = title->next;
    const _VARIABLE_LIST* body = chapter->next;
    // Known names are numbered from 2 up, which keeps them apart from the 1 of an unknown name.
    EXPECT_EQ((std::vector<int32_t>{title->fieldNumber, body->fieldNumber}), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(chapter->fieldNumber, kUnknownName);
    const TvxErrorInfo& e = b.error.ivErrorInfo;
    ASSERT_EQ(e.current, 0);  // one warning, for the one unknown name
    EXPECT_EQ(e.entries[0].errorCode, 7);
    EXPECT_EQ(inserts(e.entries[0]), Inserts{"chapter"});

    auto* range = static_cast<TvxAttributeRange*>(tvxsaAllocate(sizeof(TvxAttributeRange), &b.state));
    *range = {0, 2, std::numeric_limits<double>::max()};
    b.state.attributeRange = range;
    ASSERT_EQ(HVKDS_mapAttributeNameToNumber(u"year", 4, "docs", "", &b.state), 0u);
    // Both lookups write into the same range record, so the first number is saved before the
    // second call replaces it.
    const int32_t year = range->number;
    ASSERT_EQ(HVKDS_mapAttributeNameToNumber(u"pages", 5, "docs", "", &b.state), 0u);
    EXPECT_EQ(e.current, 0);  // no further warning
    // The order in which the attributes were numbered is left open; they only have to differ from
    // each other and from the unknown name's number.
    EXPECT_GE(year, 2);
    EXPECT_GE(range->number, 2);
    EXPECT_NE(range->number, year);

    // The clause's primary: a term and the range, each part with its field.
    ASSERT_EQ(HVKDS_writePhraseToTargetStream(u"hello", 5, 0, 1, &b.state), 0u);
    ASSERT_EQ(HVKDS_writeBooleanOperator(" *  ", 1, &b.state), 0u);
    ASSERT_EQ(HVKDS_writeAttribute(1, &b.state), 0u);
    // Until here each section has its own part, and every write above went to all three. This
    // joins them in list order with OR and puts parentheses around the whole.
    ASSERT_EQ(HVKDS_combineAndWriteSearchPrimary(b.state.sectionQuery, &b.state), 0u);
    // The range now carries the number of pages, mapped last. Its open upper end is the largest
    // double, printed like the lower bound with 14 decimals.
    const std::string item =
        "`N" + std::to_string(range->number) + "=(2.00000000000000e+00,1.79769313486232e+308)`";
    // The weight 7 of body appears only on its term, not on the attribute item, and chapter stays
    // in the condition with field 1.
    EXPECT_EQ(b.condition(), " ( \"hello\"@F2 *  " + item + "@F2 +  \"hello\"@F1 *  " + item +
                                 "@F1 +  \"hello\"@F3$[F3=7] *  " + item + "@F3 ) ");
}

}  // namespace
