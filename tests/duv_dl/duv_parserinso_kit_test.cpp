// Filtered documents through the real kit (found by its bare names in the
// installation's lib/) and the filter parser into a recording consumer.
#include <string>

#include <gtest/gtest.h>

#include "duv_insomodel.h"
#include "tests/duv_common/duv_test_support.h"
#include "tests/duv_dl/duv_insotest_support.h"
#include "tests/platform/filter/filter_fixtures.h"

namespace {

// Both tags name properties that the test documents carry. The title maps to a field and the
// creation date to an attribute, so a single PDF exercises both kinds of item.
const char kModel[] =
    "<INSOModel>"
    "<INSOFieldDefinition name=\"heading\" tag=\"SCCCA_TITLE\"/>"
    "<INSOAttributeDefinition name=\"made\" type=\"DATE\" tag=\"SCCCA_CREATIONDATE\"/>"
    "</INSOModel>";

// The kit by its bare names.
class InsoKit : public duvtest::InsoFixture {
protected:
    InsoKit() : InsoFixture("office", kModel, "") {}
};

TEST_F(InsoKit, DocumentsBecomeFieldsTextAndParagraphs) {
    const std::string pdf = filtertest::makePdf({{"First page"}, {"Second page"}},
                                                {{"Title", "(Report)"}, {"CreationDate", "(D:20240102)"}});
    EXPECT_EQ(
        "F(SCCCA_TITLE) T(Report) /F | F(SCCCA_CREATIONDATE) T(2024-01-02) /F | "
        "T(First page) S(1) | T(Second page) S(1) |",
        run(pdf));
    // The same bytes run with the model: the title's field now bears the item's name, and the date
    // arrives as an attribute. The number after an attribute's name follows its type, here 100002
    // for DATE.
    EXPECT_EQ(
        "F(heading) T(Report) /F | A(made,100002) T(2024-01-02) /A | T(First page) S(1) | T(Second page) "
        "S(1) "
        "|",
        run(pdf, "office"));
    const std::string odt =
        filtertest::makeOdt("<text:p>Body</text:p>", "<dc:title>Odt</dc:title><dc:creator>Bob</dc:creator>");
    // The creator of an ODT file arrives as SCCCA_LASTSAVEDBY, not as an author property.
    EXPECT_EQ("F(SCCCA_TITLE) T(Odt) /F | F(SCCCA_LASTSAVEDBY) T(Bob) /F | T(Body) S(1) |", run(odt));
    const std::string docx = filtertest::makeDocx("<w:p><w:r><w:t>Word</w:t></w:r></w:p>",
                                                  "<dc:subject>S</dc:subject><cp:category>C</cp:category>");
    EXPECT_EQ("F(SCCCA_SUBJECT) T(S) /F | F(SCCCA_CATEGORY) T(C) /F | T(Word) S(1) |", run(docx));
    // The line feed inside the text becomes a blank, so both lines form one paragraph.
    EXPECT_EQ("T(plain text) S(1) |", run("plain\ntext"));
    // The length 4 is explicit because the literal holds a zero byte. FF FE marks little-endian
    // UTF-16, and E9 00 is then U+00E9.
    EXPECT_EQ("T(\\u00E9) S(1) |", run(std::string("\xFF\xFE\xE9\0", 4)));
}

TEST_F(InsoKit, DamagedDocumentsAreErrorsAndTheirMessagesGoToTheTrace) {
    duvtest::TraceRecorder trace;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // The first two inputs start with a PDF and a ZIP signature and then break off, so a filter is
    // chosen and fails. The third has no such signature and ends in a different error.
    const struct {
        std::string bytes;
        std::string context;
    } cases[] = {{"%PDF-1.4\n1 0 obj <<\n", "DAERR_BADFILE\n"},
                 {std::string("PK\x03\x04", 4) + "broken", "DAERR_BADFILE\n"},
                 {std::string("\x00\x01\x02", 3), "DAERR_FILTERNOTAVAIL\n"}};
    for (const auto& c : cases) {
        const DuvClException e = failure(c.bytes);
        EXPECT_EQ(DuvEnReasonCode_INSO_error, e.getReasonCode());
        EXPECT_EQ(c.context, e.getContext());
    }
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    size_t kitMessages = 0;
    for (const duvtest::TraceRecord& r : trace.records) kitMessages += r.label == "filter kit";
    // This is only a lower bound, so a change in how much the filters report doesn't break the
    // test.
    EXPECT_GE(kitMessages, 2u);
    // The parser goes on with the next document.
    EXPECT_EQ("T(ok) S(1) |", run("ok"));
}

TEST_F(InsoKit, TheModelComesBackFromTheCollectionsDirectory) {
    DuvClDocumentModels reopened(&identity, &info);
    reopened.open();
    auto* pModel = dynamic_cast<DuvClInsoModel*>(reopened.getModel("office", DuvEnDocumentFormat_Inso));
    ASSERT_NE(nullptr, pModel);
    EXPECT_TRUE(pModel->isLoaded());
    // The second collection must have rebuilt the lookup by property number too, not just the list
    // of names. Passing false yields the attribute item.
    ASSERT_NE(nullptr, pModel->matchProperty(23, false));
    EXPECT_STREQ("made", pModel->matchProperty(23, false)->getName());
}

}  // namespace
