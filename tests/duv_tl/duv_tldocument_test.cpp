// The text-layer document over a real index and engine update: a scripted
// parser event stream searched back after commit, the field stack's rules,
// reset after an exception, the empty-document warning and tracing.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_ta_update_abase.h"
#include "tests/duv_common/duv_test_support.h"
#include "tests/duv_index/duv_raised.h"
#include "tests/duv_tl/duv_tl_fixture.h"

namespace {

using duvtest::raised;
using Docs = std::vector<int32_t>;

class DuvTlDocument : public duvtest::TlFixture {};

}  // namespace

// The checks fall at two moments: the kernel's counts are read while the first document is still
// open, because endStep() resets it, and the searches run only after commit().
TEST_F(DuvTlDocument, EventStreamReachesTheEngine) {
    DuvClDocumentId& first = id("first");
    begin(first);
    text(u"alpha outside ");
    doc->startField("title", 0);
    text(u"gamma");
    doc->startField("title", 0);  // nested: the outer range covers it
    text(u" delta");
    doc->endField();
    doc->endField();
    doc->flushText();
    doc->startField("skip", 1);
    text(u"hidden");
    // inner is opened with exclusion 0 inside the excluded skip, and the innermost field decides:
    // visible is indexed, and once inner ends the exclusion of skip applies again and drops
    // secret.
    doc->startField("inner", 0);
    text(u"visible");
    doc->endField();
    text(u"secret");
    doc->endField();
    doc->flushText();
    doc->setSegment(1);
    doc->startAttribute("when", DuvEnAttributeType_Date, 0);
    text(u"2007-12-31");
    doc->endAttribute();
    doc->flushText();
    // The last argument 1 keeps blue out of the running text, yet the value is still stored as an
    // attribute item: the word search below finds nothing while textItem() finds the document.
    doc->startAttribute("color", DuvEnAttributeType_String, 1);
    text(u"blue");
    doc->endAttribute();
    doc->startAttribute("price", DuvEnAttributeType_Number, 0);
    text(u"12.5");
    doc->endAttribute();
    // when, color and price give one item each; color counts although its text is not indexed.
    EXPECT_EQ(3u, kernel->getItemCount());
    EXPECT_EQ(2u, kernel->getBoundaryInfo().getFieldCount()) << "outer title and inner";
    EXPECT_EQ(1u, kernel->getBoundaryInfo().getSegmentCount());
    doc->endDocument();
    EXPECT_EQ(DuvEnReturnCode_Success, errorInfo.getReturnCode());
    endStep();

    DuvClDocumentId& second = id("second");
    begin(second);
    text(u"alpha again");
    doc->endDocument();
    endStep();
    commit();

    // The identities stay in the fixture's ids until TearDown(), so their numbers can still be
    // read after both steps have ended.
    const int32_t n1 = static_cast<int32_t>(first.getNumber());
    const int32_t n2 = static_cast<int32_t>(second.getNumber());
    EXPECT_NE(n1, n2);
    // The vectors compare in order, so the first document has to be returned ahead of the second.
    EXPECT_EQ((Docs{n1, n2}), word("alpha"));
    EXPECT_EQ((Docs{n1}), word("outside"));
    EXPECT_EQ((Docs{n1}), word("gamma", field("title")));
    EXPECT_EQ((Docs{n1}), word("delta", field("title")));
    EXPECT_EQ((Docs{}), word("outside", field("title")));
    EXPECT_EQ((Docs{}), word("hidden"));
    EXPECT_EQ((Docs{}), word("secret"));
    EXPECT_EQ((Docs{n1}), word("visible", field("inner")));
    EXPECT_EQ((Docs{}), word("blue")) << "do-not-text-index keeps it out of the text";
    // A date is searched as a number made of year, month and day: 2007-12-31 is found as 20071231,
    // exactly the upper bound of this range, so bounds are inclusive. The price range from 12.5 to
    // 12.5 depends on that too.
    EXPECT_EQ((Docs{n1}), numberRange(attribute("when", DuvEnAttributeType_Date), 20071201, 20071231));
    EXPECT_EQ((Docs{}), numberRange(attribute("when", DuvEnAttributeType_Date), 20080101, 20081231));
    EXPECT_EQ((Docs{n1}), numberRange(attribute("price", DuvEnAttributeType_Number), 12.5, 12.5));
    EXPECT_EQ((Docs{n1}), textItem(attribute("color", DuvEnAttributeType_String), "blue"));
}

TEST_F(DuvTlDocument, FieldRangesFollowTheNestingRules) {
    // Both expected values describe the state after the last event, when a script may have left
    // fields open.
    struct Case {
        const char* name;
        std::vector<std::string> events;  // "+A" open, "+!A" open excluded, "-" close, else text
        uint64_t ranges;
        bool excludedAfter;
    };
    // Only text that is kept gives a field its range. In the sixth case x sits inside A, but F on
    // top is excluded and drops it, so A stays empty and the count is 0. In the third case the
    // outer A is excluded and covers nothing, so the inner A records its own range for y. The
    // fourth case never closes A, hence excluded at the end.
    const Case cases[] = {
        {"A inside A records the outer A only", {"+A", "x", "+A", "y", "-", "-"}, 1, false},
        {"an excluded field records nothing", {"+!A", "x", "-"}, 0, false},
        {"A inside excluded A is not nested", {"+!A", "x", "+A", "y", "-", "-"}, 1, false},
        {"the excluded state applies again", {"+!A", "+B", "y", "-"}, 1, true},
        {"a field without text", {"+A", "-"}, 0, false},
        {"a field with dropped text only", {"+!E", "+A", "+!F", "x", "-", "-", "-"}, 0, false},
        {"endField on an empty stack", {"+!A", "x", "-", "-"}, 0, false},
    };
    for (const Case& c : cases) {
        DuvClDocumentId& clId = id(c.name);
        begin(clId);
        for (const std::string& e : c.events) {
            // The order of these tests matters: "+!A" also starts with '+', so the excluded form
            // must be recognised first, or a field named "!A" would be opened with exclusion 0.
            if (e == "-")
                doc->endField();
            else if (e.rfind("+!", 0) == 0)
                doc->startField(e.c_str() + 2, 1);
            else if (e[0] == '+')
                doc->startField(e.c_str() + 1, 0);
            else
                text(std::u16string(e.begin(), e.end()));
        }
        // Both values must be read before endStep(), which resets the kernel's document and the
        // field stack.
        EXPECT_EQ(c.ranges, kernel->getBoundaryInfo().getFieldCount()) << c.name;
        EXPECT_EQ(c.excludedAfter, doc->isExcluded()) << c.name;
        endStep();
    }
}

TEST_F(DuvTlDocument, FieldStackDepth) {
    DuvClFieldStack stack;
    // Every entry carries field number 7 and no exclusion, so from index 1 on there is an equal
    // number below, while index 0 has nothing beneath it.
    for (int i = 0; i < 512; ++i) stack.push(static_cast<uint32_t>(i), 7, 0);
    EXPECT_EQ(512, stack.getCount());
    EXPECT_EQ(0, stack.at(0).fNested);
    EXPECT_EQ(1, stack.at(1).fNested) << "same number below, not excluded";
    // This is a copy, not a reference, so that the comparison after the failed push can show that
    // the top entry was left unchanged.
    const DuvClFieldStack::Entry top = stack.top();
    const DuvClException e = raised([&] { stack.push(999, 8, 1); });
    EXPECT_EQ(DuvEnReasonCode_Stackoverflow, e.getReasonCode());
    EXPECT_EQ(DuvEnReturnCode_Error, e.getReturnCode());
    EXPECT_EQ(512, stack.getCount());
    EXPECT_EQ(0, memcmp(&top, &stack.top(), sizeof top));

    // Through the document: the 513th field fails, the stack keeps 512.
    begin(id("deep"));
    // The fields are left open on purpose of the depth check; neither endDocument() nor commit()
    // follows, so TearDown() rolls the update back.
    for (int i = 0; i < 512; ++i) doc->startField("f", 0);
    EXPECT_EQ(DuvEnReasonCode_Stackoverflow, raised([&] { doc->startField("g", 0); }).getReasonCode());
    EXPECT_EQ(512, doc->getFieldStack().getCount());
}

TEST_F(DuvTlDocument, ResetAfterAnExceptionIndexesTheNextDocument) {
    DuvClDocumentId& broken = id("broken");
    begin(broken);
    doc->startField("skip", 1);
    doc->startAttribute("price", DuvEnAttributeType_Number, 0);
    const DuvClAttribute* open = doc->getOpenAttribute();
    // The type 100007 is refused with an exception while a field and an attribute are open.
    // Neither is unwound by the failure: both remain until endStep() calls reset(), which is why
    // the state is checked before and after it.
    const DuvClException e = raised([&] { doc->startAttribute("odd", 100007, 0); });
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, e.getReasonCode());
    EXPECT_EQ(open, doc->getOpenAttribute()) << "the open attribute stays";
    EXPECT_TRUE(doc->isExcluded());
    endStep();
    EXPECT_FALSE(doc->isExcluded());
    EXPECT_EQ(nullptr, doc->getOpenAttribute());
    EXPECT_EQ(0, doc->getFieldStack().getCount());

    DuvClDocumentId& next = id("next");
    begin(next);
    text(u"afterwards");
    doc->endDocument();
    endStep();
    commit();
    // Had the exclusion of skip survived the reset, this word would have been dropped and the
    // result would be empty.
    EXPECT_EQ((Docs{static_cast<int32_t>(next.getNumber())}), word("afterwards"));
}

TEST_F(DuvTlDocument, EmptyDocumentWarning) {
    struct Case {
        const char* name;
        bool separatorOnly;
        DuvEnReturnCode before;
        DuvEnReasonCode reasonAfter;
    };
    const Case cases[] = {
        {"no text at all", false, DuvEnReturnCode_Success, DuvEnReasonCode_Empty_document},
        {"a separator counts as text", true, DuvEnReturnCode_Success, DuvEnReasonCode_Success},
        {"a warning already held", false, DuvEnReturnCode_Warning, DuvEnReasonCode_Attribute_truncated},
        {"an error already held", false, DuvEnReturnCode_Error, DuvEnReasonCode_Attribute_truncated},
    };
    for (const Case& c : cases) {
        // The codes are put in place before the document begins, so that endDocument() meets a
        // result that is already held. The warning for an empty document is set only over Success;
        // a held warning or error keeps its code and reason.
        errorInfo.setCodes(c.before,
                           c.before == 0 ? DuvEnReasonCode_Success : DuvEnReasonCode_Attribute_truncated,
                           DuvEnErrorAction_Inform);
        begin(id(c.name));
        // With no text added before it, flushText() still hands on a separator, and that alone
        // prevents the warning.
        if (c.separatorOnly) doc->flushText();
        doc->endDocument();
        EXPECT_EQ(c.reasonAfter, errorInfo.getReasonCode()) << c.name;
        EXPECT_EQ(c.reasonAfter == DuvEnReasonCode_Empty_document ? DuvEnReturnCode_Warning : c.before,
                  errorInfo.getReturnCode())
            << c.name;
        if (c.reasonAfter == DuvEnReasonCode_Empty_document) {
            EXPECT_STREQ("duv_tl/duv_tldocument:246", errorInfo.getOrigin()) << c.name;
        }
        endStep();
        // Each pass sets its own codes at the start, so this matters after the last case, which
        // would otherwise leave an error in the shared errorInfo.
        errorInfo.setCodes(DuvEnReturnCode_Success, DuvEnReasonCode_Success, DuvEnErrorAction_Inform);
    }
}

TEST_F(DuvTlDocument, TracingANumberOnlyIdentifierTouchesNoMap) {
    DuvClDocumentId& numbered = id("");
    // id("") stores no name, so the number is the only thing that identifies this document.
    numbered.storeNumber(5);
    // The recorder has to exist before begin(), whose trace records are the ones examined.
    duvtest::TraceRecorder trace;
    begin(numbered, "de_DE");
    const duvtest::TraceRecord* r = trace.find("Document number");
    ASSERT_NE(nullptr, r);
    // The trace data is raw bytes, so the number is copied out rather than read through a cast
    // pointer.
    uint64_t traced = 0;
    memcpy(&traced, r->data.data(), sizeof traced);
    EXPECT_EQ(5u, traced);
    EXPECT_EQ(nullptr, trace.find("Document name"));
    ASSERT_NE(nullptr, trace.find("Document language"));
    EXPECT_EQ("de", trace.find("Document language")->data);
    EXPECT_FALSE(index->getDocNameMapping()->isWorkFilesReady()) << "no lookup in the maps";
    EXPECT_EQ(5u, kernel->getCurrentDocument());
}

TEST_F(DuvTlDocument, IdentifierWithoutNumberOrName) {
    DuvClDocumentId& none = id("");
    // The identifier is rejected before the kernel opens a document, so the current document
    // number is still 0 afterwards.
    const DuvClException e = raised([&] { begin(none); });
    EXPECT_EQ(DuvEnReasonCode_Docmap_invalid_docid, e.getReasonCode());
    EXPECT_EQ(DuvEnErrorAction_Inform, e.getAction());
    EXPECT_EQ(0u, kernel->getCurrentDocument()) << "nothing opened";
}
