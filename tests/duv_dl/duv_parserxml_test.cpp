// The XML parser through the real scanner and a model collection: path
// fields, model fields and attributes, comments and instructions, the
// declaration, expat's errors, nested attributes, the warning threshold,
// consumers that fail, and the declaration's encoding.
#include <string>

#include <gtest/gtest.h>

#include "duv_exception.h"
#include "duv_parserxml.h"
#include "tests/duv_dl/duv_parser_test_support.h"

namespace {

// Only the id attribute, title, p and secret have items. Other elements, such as book and q, still
// produce breaks but no field. The two variables in the names are filled in from the matched node.
const std::string kModel =
    "<XMLModel>"
    "<XMLFieldDefinition name=\"t\" locator=\"title\"/>"
    "<XMLFieldDefinition name=\"n_$(NAME)\" locator=\"//p\"/>"
    "<XMLFieldDefinition name=\"$(PATH)\" locator=\"secret\" exclude=\"yes\"/>"
    "<XMLAttributeDefinition name=\"bid\" locator=\"/book/@id\" type=\"NUMBER\"/>"
    "</XMLModel>";
// Both elements map to attributes, so a b inside an a asks for an attribute within an open
// attribute.
const std::string kNested =
    "<XMLModel>"
    "<XMLAttributeDefinition name=\"x\" locator=\"a\" type=\"STRING\"/>"
    "<XMLAttributeDefinition name=\"y\" locator=\"b\" type=\"STRING\"/>"
    "</XMLModel>";

class XmlParser : public duvtest::ParserFixture {
protected:
    // The base class has already obtained the parser for the XML format, which is what makes the
    // static cast valid.
    XmlParser()
        : ParserFixture(DuvEnDocumentFormat_Xml, {{"books", kModel}, {"nested", kNested}}),
          xml(static_cast<DuvClParserXml*>(parser)) {}
    std::string run(DuvEnParseMode mode, const std::string& doc, const char* model = nullptr) {
        duvtest::Recorder r;
        duvtest::runDocument(*xml, scanner, mode, r, doc, model);
        // Every document that ends normally must leave no expat parser and no node behind. An
        // exception skips these checks, so tests that expect one repeat them.
        EXPECT_FALSE(xml->hasExpatParser());
        EXPECT_EQ(nullptr, xml->getNodeStack().getHead());
        return r.log;
    }

    DuvClParserXml* xml;
};

TEST_F(XmlParser, EventsWithoutModel) {
    // Collecting text drops the fields for attributes, comments and instructions but keeps their
    // text; empty ones give no field in index mode either. Offsets count bytes of two-byte units.
    // A document without a declaration gets one of 22 units in front, so its first tag is at 44.
    // With its own declaration of 21 units the tag is at 42, and MX is 25 units, or 50 bytes.
    struct Case {
        DuvEnParseMode mode;
        std::string doc;
        std::string log;
    } cases[] = {
        {DuvEnParseMode_Index, "<a><b>x</b></a>", "F(/a) | F(/a/b) | T(x) | /F | /F"},
        {DuvEnParseMode_Index, "<a id='7'/>", "F(/a) | F(/a/@id) | T(7) | /F | /F"},
        {DuvEnParseMode_CollectText, "<a id='7'/>", "F(/a) | | T(7) | | /F"},
        {DuvEnParseMode_Index, "<a id=''/>", "F(/a) | | /F"},
        {DuvEnParseMode_Index, "<?target?><!----><r/>", "F(/r) | | /F"},
        {DuvEnParseMode_Index, "<!--c--><a><!--c--></a>",
         "F(/comment()) | T(c) | /F F(/a) | F(/a/comment()) | T(c) | /F | /F"},
        {DuvEnParseMode_Index, "<r><?t d?></r>", "F(/r) | F(/r/processing-instruction(t)) | T(d) | /F | /F"},
        {DuvEnParseMode_CollectText, "<r><?t d?>&amp;<![CDATA[<x>]]></r>",
         "F(/r) | | T(d) | T(&) T(<x>) | /F"},
        {DuvEnParseMode_MapOffsets, "<a k='v'>x</a>",
         "MD(22) MX(28) M<a@44> F(/a) | | MG(v) | MC(x) MT(x) M</a> | /F"},
        {DuvEnParseMode_MapOffsets, "<?xml version=\"1.0\"?><a/>", "MX(50) M<a@42> F(/a) | M</a> | /F"},
        {DuvEnParseMode_MapOffsets, "<a><!--c--><?t d?></a>",
         "MD(22) MX(44) M<a@44> F(/a) | M!(c) | MG(c) | M?(t,d) | MG(d) | M</a> | /F"},
        {DuvEnParseMode_Index, "<a>caf\xC3\xA9 \xF0\x9F\x98\x80</a>",
         "F(/a) | T(caf\\u00E9 \\uD83D\\uDE00) | /F"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.log, run(c.mode, c.doc)) << c.doc;
        EXPECT_EQ(DuvEnReturnCode_Success, info.getReturnCode()) << c.doc;
    }
}

TEST_F(XmlParser, EventsByModel) {
    const std::string doc = "<book id=\"7\"><title>T</title><p>x</p><secret>s</secret><q/></book>";
    EXPECT_EQ(
        "| A(bid,100001) | T(7) | /A F(t) | T(T) | /F F(n_p) | T(x) | /F F(/book/secret,x) | T(s) | /F | | |",
        run(DuvEnParseMode_Index, doc, "books"));
    // In this mode the model's attribute bid is not opened, and only its text 7 remains. Fields
    // are unaffected, and the excluded field still delivers its text, marked with x.
    EXPECT_EQ("| | T(7) | F(t) | T(T) | /F F(n_p) | T(x) | /F F(/book/secret,x) | T(s) | /F | | |",
              run(DuvEnParseMode_CollectText, doc, "books"));
    EXPECT_EQ(DuvEnReturnCode_Success, info.getReturnCode());
    try {
        run(DuvEnParseMode_Index, doc, "nosuchmodel");
        ADD_FAILURE() << "an unknown model was accepted";
    } catch (const DuvClException& e) {
        EXPECT_EQ(DuvEnReasonCode_Docmodel_model_unknown, e.getReasonCode());
    }
}

TEST_F(XmlParser, NestedAttributeWarnsAndStartsOnlyTheOuter) {
    // The inner attribute is skipped with a warning, but its text and breaks still arrive, so the
    // text counts towards x.
    EXPECT_EQ("| A(x,100000) | T(t) | /A |", run(DuvEnParseMode_Index, "<a><b>t</b></a>", "nested"));
    EXPECT_EQ(DuvEnReasonCode_Docmodel_nested_attributes, info.getReasonCode());
    EXPECT_EQ(DuvEnReturnCode_Warning, info.getReturnCode());
    EXPECT_EQ(DuvEnErrorAction_Inform, info.getAction());
    // The next document inherits no open attribute.
    info.clearForCall();
    // Had the open attribute been carried over, y would be refused as nested and a warning would
    // appear.
    EXPECT_EQ("| A(y,100000) T(t) /A |", run(DuvEnParseMode_Index, "<b>t</b>", "nested"));
    EXPECT_EQ(DuvEnReturnCode_Success, info.getReturnCode());
}

TEST_F(XmlParser, ExpatErrorsAreWarnings) {
    // Entity a has 10 characters and each following one is ten times longer, so the single
    // reference to i stands for a billion characters. The parse has to end in a warning instead of
    // expanding them all.
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
        "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
        "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\"><!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>"
        "<l>&i;</l>";
    // Columns count from 0 and include the 22 units of the declaration put in front. In the
    // mismatched tag the fault is at offset 5, and 22 + 5 gives 27. The first row has its own
    // declaration, so its column 2 is not shifted.
    struct Case {
        std::string doc;
        DuvEnReasonCode reason;
        std::string place;
    } cases[] = {
        {"  <?xml version=\"1.0\"?><a/>", DuvEnReasonCode_Xmlparser_misplaced_xml_pi, ": (1,2)"},
        {"", DuvEnReasonCode_Xmlparser_no_elements, ": (1,22)"},
        {"<a></b>", DuvEnReasonCode_Xmlparser_tag_mismatch, ": (1,27)"},
        {"<a x='1' x='2'/>", DuvEnReasonCode_Xmlparser_duplicate_attribute, ": (1,31)"},
        {"<a>&nope;</a>", DuvEnReasonCode_Xmlparser_undefined_entity, ": (1,25)"},
        {laughs, DuvEnReasonCode_Xmlparser_unexpected_error, ""},
    };
    for (const Case& c : cases) {
        // Reason and context are both reset, so no row can pass on what the previous one left.
        info.clearForCall();
        info.setContext(nullptr);
        // The call must return normally, since these errors are warnings, and it also checks that
        // the parser was cleaned up.
        run(DuvEnParseMode_Index, c.doc);
        EXPECT_EQ(c.reason, info.getReasonCode()) << c.doc;
        EXPECT_EQ(DuvEnReturnCode_Warning, info.getReturnCode()) << c.doc;
        EXPECT_EQ(DuvEnErrorAction_ReProcessDocument, info.getAction()) << c.doc;
        EXPECT_NE(std::string::npos, std::string(info.getContext()).find("Context" + c.place))
            << info.getContext();
    }
}

TEST_F(XmlParser, WarningThresholdRaises38AndCleansUp) {
    // With a limit of 1 the first warning already becomes an exception. The nested attribute
    // supplies it in the middle of the document.
    info.setWarningThreshold(1);
    try {
        run(DuvEnParseMode_Index, "<a><b>t</b></a>", "nested");
        ADD_FAILURE() << "no exception at the threshold";
    } catch (const DuvClException& e) {
        EXPECT_EQ(DuvEnReasonCode_Too_many_warnings, e.getReasonCode());
    }
    EXPECT_FALSE(xml->hasExpatParser());
    EXPECT_EQ(nullptr, xml->getNodeStack().getHead());
}

TEST_F(XmlParser, FailingConsumerLeavesNoParserAndNoNode) {
    const std::string doc = "<a id='1'><!--c--><b>x</b><?t d?></a>";
    int events = 0;
    {
        duvtest::Recorder r;
        // An undisturbed run counts the events, so the loops below can make the consumer fail at
        // each of them in turn.
        duvtest::runDocument(*xml, scanner, DuvEnParseMode_Index, r, doc);
        events = r.iEvents;
    }
    for (bool stop : {false, true}) {
        for (int at = 0; at < events; ++at) {
            duvtest::Recorder r;
            r.iThrowAt = at;
            // With this flag the consumer ends the parse quietly instead of throwing, so both ways
            // out are tried at every event.
            r.bStop = stop;
            if (stop)
                EXPECT_NO_THROW(duvtest::runDocument(*xml, scanner, DuvEnParseMode_Index, r, doc)) << at;
            else
                EXPECT_THROW(duvtest::runDocument(*xml, scanner, DuvEnParseMode_Index, r, doc),
                             std::runtime_error)
                    << at;
            // The failing event is counted too, so a failure at 0 leaves the count at 1. A higher
            // count means that the parser called the consumer again.
            EXPECT_EQ(at, r.iEvents - 1) << "events after the failure at " << at;
            EXPECT_FALSE(xml->hasExpatParser());
            EXPECT_EQ(nullptr, xml->getNodeStack().getHead());
        }
    }
    // A consumer that stops or throws is no fault of the document and must leave no warning.
    EXPECT_EQ(DuvEnReturnCode_Success, info.getReturnCode());
}

TEST_F(XmlParser, DeclarationEncoding) {
    // CCSID 819 is ISO-8859-1 and also the answer when no encoding is found; 1208 is UTF-8. An
    // encoding attribute on an ordinary element doesn't count, nor does a declaration behind 512
    // blanks. A UTF-8 byte order mark is enough without any encoding name.
    struct Case {
        std::string bytes;
        DuvTyCCSID ccsid;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", 819},
        {"<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a/>", 819},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", 1208},
        {"<?xml version=\"1.0\" encoding=\"ibm-1252\"?>", 1252},
        {"<?xml version='1.0' encoding='utf-8'?>\xC1\xC1", 819},
        {std::string(512, ' ') + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 819},
        {"<?xml version=\"1.0\"?><a encoding=\"UTF-8\"/>", 819},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>", 1208},
        {"<?xml encoding=\"utf8\"", 819},
    };
    for (const Case& c : cases) {
        DuvTyCCSID ccsid = 0;
        xml->detectEncoding(c.bytes.data(), c.bytes.size(), ccsid);
        EXPECT_EQ(c.ccsid, ccsid) << c.bytes;
    }
}

TEST_F(XmlParser, HolderSwitchesToText) {
    DuvClParser* p = nullptr;
    ASSERT_TRUE(holder.obtainParser(&info, DuvEnDocumentFormat_Xml, "", &models, p));
    // The same format again gives the parser already held.
    EXPECT_EQ(xml, p);
    ASSERT_TRUE(holder.obtainParser(&info, DuvEnDocumentFormat_Text, "", &models, p));
    EXPECT_EQ(DuvEnDocumentFormat_Text, p->getDocumentFormat());
    EXPECT_EQ(p, holder.getParser());
    // The holder has replaced the XML parser, so the old pointer must not be used any more.
    xml = nullptr;
}

}  // namespace
