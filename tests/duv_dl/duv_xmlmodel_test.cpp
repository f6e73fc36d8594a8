// The XML model: its definition language, the winning item and built names.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "duv_xmlmodel.h"
#include "tests/duv_common/duv_test_support.h"
#include "tests/duv_dl/duv_model_test_support.h"

namespace {

using duvtest::parse;

std::string model(const std::string& body) { return "<XMLModel>" + body + "</XMLModel>"; }

TEST(XmlModel, RejectionsWithReasonAndContext) {
    // Only one fault is reported per definition: the row with a type on a field and an empty name
    // reports the type. Tag names are case-sensitive. The repeated name attribute is stopped by
    // the XML parser itself, so its reason comes from there and its context is empty.
    struct Case {
        const char* definition;
        DuvEnReasonCode reason;
        const char* context;
    } cases[] = {
        {"<xmlmodel/>", DuvEnReasonCode_Docmodel_syntax_error, "Tag unexpected: xmlmodel"},
        {"<HTMLModel/>", DuvEnReasonCode_Docmodel_syntax_error, "Tag unexpected: HTMLModel"},
        {"<XMLModel><XMLModel/></XMLModel>", DuvEnReasonCode_Docmodel_syntax_error,
         "Tag unexpected: XMLModel"},
        {"<XMLModel><Field/></XMLModel>", DuvEnReasonCode_Docmodel_syntax_error, "Tag unexpected: Field"},
        {"<XMLModel><XMLFieldDefinition name=\"\" locator=\"a\"/></XMLModel>",
         DuvEnReasonCode_Docmodel_invalid_parameter_value, "Empty name parameter"},
        {"<XMLModel><XMLFieldDefinition type=\"string\" name=\"\"/></XMLModel>",
         DuvEnReasonCode_Docmodel_invalid_parameter, "Invalid parameter: type"},
        {"<XMLModel><XMLAttributeDefinition name=\"a\" type=\"text\" locator=\"a\"/></XMLModel>",
         DuvEnReasonCode_Docmodel_invalid_parameter_value,
         "Invalid parameter: type\nInvalid parameter value: text"},
        {"<XMLModel><XMLAttributeDefinition name=\"a\" exclude=\"yes\"/></XMLModel>",
         DuvEnReasonCode_Docmodel_invalid_parameter, "Invalid parameter: exclude"},
        {"<XMLModel><XMLFieldDefinition name=\"a\" exclude=\"maybe\" locator=\"a\"/></XMLModel>",
         DuvEnReasonCode_Docmodel_invalid_parameter_value,
         "Invalid parameter: exclude\nInvalid parameter value: maybe"},
        {"<XMLModel><XMLFieldDefinition name=\"a\" locator=\"a\" priority=\"1.5\"/></XMLModel>",
         DuvEnReasonCode_Docmodel_invalid_parameter_value,
         "Invalid parameter: priority\nInvalid parameter value: 1.5"},
        {"<XMLModel><XMLFieldDefinition name=\"a\" locator=\"a\" priority=\"-2\"/></XMLModel>",
         DuvEnReasonCode_Docmodel_invalid_parameter_value,
         "Invalid parameter: priority\nInvalid parameter value: -2"},
        {"<XMLModel><XMLFieldDefinition name=\"a\" locator=\"a\" priority=\"nan\"/></XMLModel>",
         DuvEnReasonCode_Docmodel_invalid_parameter_value,
         "Invalid parameter: priority\nInvalid parameter value: nan"},
        {"<XMLModel><XMLFieldDefinition name=\"a\" locator=\"a\" tag=\"h1\"/></XMLModel>",
         DuvEnReasonCode_Docmodel_invalid_parameter, "Invalid parameter: tag"},
        {"<XMLModel><XMLFieldDefinition locator=\"a\"/></XMLModel>",
         DuvEnReasonCode_Docmodel_missing_parameter, "Missing parameter: name"},
        {"<XMLModel><XMLFieldDefinition name=\"a\"/></XMLModel>", DuvEnReasonCode_Docmodel_missing_parameter,
         "Missing parameter: locator"},
        {"<XMLModel><XMLAttributeDefinition name=\"a\" locator=\"a\" priority=\"1\"/></XMLModel>",
         DuvEnReasonCode_Docmodel_missing_parameter, "Missing parameter: type"},
        {"<XMLModel><XMLFieldDefinition name=\"s_$(TITLE)\" locator=\"a\"/></XMLModel>",
         DuvEnReasonCode_Docmodel_invalid_name,
         "Invalid parameter: name\nInvalid parameter value: s_$(TITLE)"},
        {"<XMLModel><XMLFieldDefinition name=\"a\" locator=\"a/\"/></XMLModel>",
         DuvEnReasonCode_Docmodel_xpath_invalid_nodetest, "Invalid XPath: a/\nInvalid token in XPath: "},
        {"<XMLModel><XMLFieldDefinition name=\"a\" locator=\"a|b|self::c\"/></XMLModel>",
         DuvEnReasonCode_Docmodel_xpath_invalid_axis,
         "Invalid XPath: self::c\nInvalid token in XPath: self::c"},
        {"<XMLModel><XMLFieldDefinition name=\"a\" name=\"b\"/></XMLModel>",
         DuvEnReasonCode_Xmlparser_duplicate_attribute, ""},
    };
    for (const Case& c : cases) {
        // A new model for each row, so the item count at the end of the loop belongs to this
        // definition alone.
        DuvClXmlModel m(nullptr);
        duvtest::Failure f = parse(m, c.definition);
        // The other members of the result mean something only if the parse failed, so the row
        // stops here otherwise.
        ASSERT_TRUE(f.bThrown) << c.definition;
        EXPECT_EQ(c.reason, f.enReason) << c.definition;
        EXPECT_EQ(c.context, f.context) << c.definition;
        EXPECT_EQ(DuvEnReturnCode_Error, f.enReturnCode);
        EXPECT_EQ(DuvEnErrorAction_Inform, f.enAction);
        // Items made before the failing alternative stay until the model goes.
        EXPECT_EQ(strstr(c.definition, "a|b|") != nullptr ? 2 : 0, m.getNumItems()) << c.definition;
    }
}

TEST(XmlModel, RootOnlyAndItemsAsDefined) {
    DuvClXmlModel empty(nullptr);
    // An unknown parameter on the root element is accepted, unlike one on a definition. A model
    // without items still counts as loaded.
    ASSERT_FALSE(parse(empty, "<XMLModel version=\"x\"/>").bThrown);
    EXPECT_EQ(0, empty.getNumItems());
    EXPECT_TRUE(empty.isLoaded());

    DuvClXmlModel m(nullptr);
    // The third definition stands inside the second and still becomes an item of its own. The type
    // is read without regard to case. A priority may have leading blanks and a plus sign, and
    // reading stops at the first character that doesn't fit, so this one is 0.25.
    duvtest::Failure f =
        parse(m, model("<XMLFieldDefinition exclude=\"yes\" name=\"title\" locator=\"/book/title\"/>"
                       "<XMLAttributeDefinition name=\"year\" type=\"NuMbEr\" locator=\"@year\" "
                       "priority=\" +.25xyz\"><XMLFieldDefinition name=\"n\" locator=\"n\" "
                       "priority=\"abc\"/></XMLAttributeDefinition>"));
    ASSERT_FALSE(f.bThrown) << f.context;
    ASSERT_EQ(3, m.getNumItems());
    EXPECT_EQ(2, m.getNumFieldDefs());
    EXPECT_EQ(1, m.getNumAttrDefs());
    const DuvClXmlModelItem* title = m.getXmlItem(0);
    EXPECT_STREQ("title", title->getName());
    EXPECT_TRUE(title->isField());
    EXPECT_TRUE(title->isExcluded());
    // No priority was given, so it comes from the form of the locator: a path of several steps
    // gets 0.5.
    EXPECT_EQ(0.5f, title->getPriority());
    const DuvClXmlModelItem* year = m.getXmlItem(1);
    EXPECT_EQ(DuvEnAttributeType_Number, year->getItemType());
    EXPECT_EQ(0.25f, year->getPriority());
    EXPECT_EQ(0.0f, m.getXmlItem(2)->getPriority());  // no digits at all read as 0
}

TEST(XmlModel, PriorityBoundsAreAccepted) {
    // Both ends of the range from -1 to 1 belong to it. The values 1.5 and -2 are refused in the
    // rejection table.
    for (const char* value : {"-1", "1", "1.0", "-0.75"}) {
        DuvClXmlModel m(nullptr);
        duvtest::Failure f = parse(
            m,
            model(std::string("<XMLFieldDefinition name=\"a\" locator=\"a\" priority=\"") + value + "\"/>"));
        EXPECT_FALSE(f.bThrown) << value << ": " << f.context;
    }
}

TEST(XmlModel, SplitLocatorsMakeOneItemPerAlternative) {
    DuvClXmlModel m(nullptr);
    // The first locator has three alternatives and the second two, which makes five items. The
    // definition counts stay at one each, so they can't be used as item counts.
    ASSERT_FALSE(parse(m, model("<XMLFieldDefinition name=\"t\" exclude=\"YES\" locator=\"a|/b|p:*\"/>"
                                "<XMLAttributeDefinition name=\"d\" type=\"date\" locator=\"@d|x/@d\" "
                                "priority=\"-0.5\"/>"))
                     .bThrown);
    ASSERT_EQ(5, m.getNumItems());
    EXPECT_EQ(1, m.getNumFieldDefs());
    EXPECT_EQ(1, m.getNumAttrDefs());
    // Without a priority each alternative gets its own by its form: 0 for a plain name, 0.5 for a
    // path, -0.25 for a prefix with a star. An explicit priority applies to all alternatives, so
    // both items of the second definition have -0.5.
    const float priorities[] = {0.0f, 0.5f, -0.25f, -0.5f, -0.5f};
    // The text of an item runs from its own alternative to the end of the whole locator. Only the
    // last item therefore shows its alternative alone.
    const char* texts[] = {"a|/b|p:*", "/b|p:*", "p:*", "@d|x/@d", "x/@d"};
    for (uint16_t i = 0; i < 5; ++i) {
        const DuvClXmlModelItem* item = m.getXmlItem(i);
        EXPECT_EQ(priorities[i], item->getPriority()) << i;
        EXPECT_STREQ(texts[i], item->getLocator().getText()) << i;
        EXPECT_STREQ(i < 3 ? "t" : "d", item->getName());
        EXPECT_EQ(i < 3, item->isExcluded());
        // One number tells fields and attributes apart: a fixed value for a field, the attribute's
        // type otherwise. The casts give both branches the same type.
        EXPECT_EQ(i < 3 ? int32_t{DUV_ITEM_TYPE_FIELD} : int32_t{DuvEnAttributeType_Date},
                  item->getItemType());
    }
}

TEST(XmlModel, TheHigherPriorityWinsAndTheLaterOnATie) {
    DuvClXmlModel m(nullptr);
    // A plain name has priority 0, so the star with 0.9 beats every other field item here, whether
    // it is defined earlier or later.
    ASSERT_FALSE(parse(m, model("<XMLFieldDefinition name=\"first\" locator=\"title\"/>"
                                "<XMLFieldDefinition name=\"second\" locator=\"title\"/>"
                                "<XMLFieldDefinition name=\"high\" locator=\"*\" priority=\"0.9\"/>"
                                "<XMLFieldDefinition name=\"low\" locator=\"/book/title\" priority=\"0.1\"/>"
                                "<XMLAttributeDefinition name=\"id\" type=\"string\" locator=\"@id\"/>"
                                "<XMLFieldDefinition name=\"chapter\" locator=\"chapter\"/>"
                                "<XMLFieldDefinition name=\"lowest\" locator=\"para\" priority=\"-1\"/>"))
                     .bThrown);
    duvtest::NodeStack title("book/title");
    // Four items match this node, with priorities 0, 0, 0.9 and 0.1. The longer path of the last
    // one gives it no advantage, because its explicit 0.1 replaces the default.
    EXPECT_STREQ("high", m.findItem(title.stack, true)->getName());
    // The flag selects the kind of item. Title is matched by field items only, so a search for
    // attributes finds nothing.
    EXPECT_EQ(nullptr, m.findItem(title.stack, false));
    duvtest::NodeStack id("book/@id");
    EXPECT_STREQ("id", m.findItem(id.stack, false)->getName());
    // The star matches elements but not attribute nodes, so even the item with the highest
    // priority doesn't apply to id.
    EXPECT_EQ(nullptr, m.findItem(id.stack, true));
    duvtest::NodeStack chapter("book/chapter");
    EXPECT_STREQ("high", m.findItem(chapter.stack, true)->getName());
    duvtest::NodeStack para("para");
    EXPECT_STREQ("high", m.findItem(para.stack, true)->getName());

    // Without the star item the two equal priorities of 0 decide the outcome, and the later
    // definition is taken.
    DuvClXmlModel tie(nullptr);
    ASSERT_FALSE(parse(tie, model("<XMLFieldDefinition name=\"first\" locator=\"title\"/>"
                                  "<XMLFieldDefinition name=\"second\" locator=\"title\"/>"
                                  "<XMLFieldDefinition name=\"bottom\" locator=\"para\" priority=\"-1\"/>"))
                     .bThrown);
    EXPECT_STREQ("second", tie.findItem(title.stack, true)->getName());
    EXPECT_STREQ("bottom", tie.findItem(para.stack, true)->getName());  // -1 still matches
}

TEST(XmlModel, BuildsNamesFromTheFirstVariable) {
    // Only the first variable is replaced, and what follows it is copied as it stands, even
    // another variable. A dollar sign not directly followed by a bracket is plain text. The local
    // name drops the prefix dc, while the path begins with a slash and keeps it.
    struct Case {
        const char* name;
        const char* built;
    } cases[] = {
        {"sec_$(LOCALNAME)_x", "sec_title_x"},
        {"$(NAME)", "dc:title"},
        {"plain", "plain"},
        {"$(NAME)$(PATH)", "dc:title$(PATH)"},
        {"p$(PATH)", "p/book/dc:title"},
        {"cost$5", "cost$5"},
        {"$ (NAME)", "$ (NAME)"},
    };
    for (const Case& c : cases) {
        DuvClXmlModel m(nullptr);
        duvtest::Failure f =
            parse(m, model(std::string("<XMLFieldDefinition name=\"") + c.name + "\" locator=\"*\"/>"));
        ASSERT_FALSE(f.bThrown) << c.name << ": " << f.context;
        duvtest::NodeStack path("book/dc:title");
        EXPECT_STREQ(c.built, m.buildItemName(*m.getXmlItem(0), path.stack)) << c.name;
    }
    DuvClXmlModel m(nullptr);
    ASSERT_FALSE(parse(m, model("<XMLFieldDefinition name=\"$(LOCALNAME)\" locator=\"*\"/>")).bThrown);
    // A name without a prefix is already the local name.
    duvtest::NodeStack plain("title");
    EXPECT_STREQ("title", m.buildItemName(*m.getXmlItem(0), plain.stack));
    // For an attribute node both the @ and the prefix are left out of the local name.
    duvtest::NodeStack attribute("a/@x:id");
    EXPECT_STREQ("id", m.buildItemName(*m.getXmlItem(0), attribute.stack));
}

TEST(XmlModel, BuiltNamesAreCutAt1023Bytes) {
    // This leaves 3 bytes below the limit of 1023, so dc:title is cut to dc: and title to tit. In
    // the row with 1000 bytes the 8 of the name fit and 15 of the 40 trailing letters follow. A
    // path is not cut inside a step: book doesn't fit after the slash, so that name ends at 1021
    // bytes.
    const std::string prefix(1020, 'p');
    struct Case {
        std::string name;
        std::string built;
    } cases[] = {
        {prefix + "$(NAME)", prefix + "dc:"},
        {prefix + "$(LOCALNAME)xyz", prefix + "tit"},
        {std::string(1030, 'q') + "$(NAME)", std::string(1023, 'q')},
        {std::string(1000, 'r') + "$(NAME)" + std::string(40, 's'),
         std::string(1000, 'r') + "dc:title" + std::string(15, 's')},
        {prefix + "$(PATH)", prefix + "/"},  // a path node needs room for itself and two bytes
    };
    for (const Case& c : cases) {
        DuvClXmlModel m(nullptr);
        ASSERT_FALSE(parse(m, model("<XMLFieldDefinition name=\"" + c.name + "\" locator=\"*\"/>")).bThrown);
        duvtest::NodeStack path("book/dc:title");
        const std::string built = m.buildItemName(*m.getXmlItem(0), path.stack);
        EXPECT_EQ(c.built, built);
        // Not every row reaches the limit, as the path row stays below it, so this checks only the
        // upper bound.
        EXPECT_LE(built.size(), 1023u);
    }
}

TEST(XmlModel, ErrorContextNamesTheModelAndTheFailingTag) {
    DuvClXmlModel m(nullptr);
    // The name is set before parsing because the error context quotes it.
    m.setName("books");
    duvtest::Failure f = parse(m,
                               "<XMLModel>\n <XMLFieldDefinition name=\"a\" locator=\"a\"/>\n"
                               " <XMLFieldDefinition name=\"b\" locator=\"b\"/>\n"
                               "    <XMLFieldDefinition name=\"c\"\n locator=\"c\" bad=\"1\"/>\n</XMLModel>");
    ASSERT_TRUE(f.bThrown);
    EXPECT_EQ(DuvEnReasonCode_Docmodel_invalid_parameter, f.enReason);
    // Searching backwards from position 0 tests for a prefix. What follows the colon is left open,
    // so the test doesn't depend on where in the source the error is raised.
    EXPECT_EQ(0u, f.origin.rfind("duv_dl/duv_xmlmodel:", 0)) << f.origin;
    EXPECT_EQ(2, m.getNumItems());
    EXPECT_EQ("Document model: books\nSyntax error at (row, column): (4,4)", duvtest::errorContext(m));
}

TEST(XmlModel, AFailedSplitItemLeavesTheEarlierOnesAndLeaksNothing) {
    // The allocator is created before the model and outlives it, so it sees every allocation and
    // release the model makes.
    duvtest::CountingAllocator allocator;
    {
        DuvClXmlModel m(nullptr);
        // The first two alternatives are valid and become items before the third one fails.
        duvtest::Failure f = parse(m, model("<XMLFieldDefinition name=\"t\" locator=\"a|b|c(\"/>"));
        ASSERT_TRUE(f.bThrown);
        EXPECT_EQ(DuvEnReasonCode_Docmodel_xpath_invalid_nodetest, f.enReason);
        EXPECT_EQ(2, m.getNumItems());
        // The definition is counted although it failed halfway, so the count agrees with the items
        // that were kept.
        EXPECT_EQ(1, m.getNumFieldDefs());
        // A retry reads the definition afresh.
        ASSERT_FALSE(parse(m, model("<XMLFieldDefinition name=\"t\" locator=\"a|b\"/>")).bThrown);
        // The count is still 2 and not 4, so the items of the failed attempt were discarded before
        // the second one was read.
        EXPECT_EQ(2, m.getNumItems());
        EXPECT_EQ(1, m.getNumFieldDefs());
    }
    // Checked only after the block has destroyed the model, since the kept items are legitimately
    // alive until then. The unfinished third item must be gone as well.
    EXPECT_EQ(0, allocator.live());
}

}  // namespace
