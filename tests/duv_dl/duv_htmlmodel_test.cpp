// The HTML model: its definition language, its tables and lookups, and
// the HTML parser's tag table behind the field-tag test.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "duv_htmlmodel.h"
#include "duv_htmltags.h"
#include "tests/duv_common/duv_test_support.h"
#include "tests/duv_dl/duv_model_test_support.h"

namespace {

using duvtest::parse;
using duvtest::u16;

// Wraps definition text in the HTMLModel root element, parses it into a DuvClHtmlModel and checks
// either the failure reported or the tables built. A definition lands in one of four tables,
// chosen by field or attribute and by whether it carries a meta-qualifier; matchTag and matchMeta
// search them, with the bool argument picking the field side. The tag table tested last marks the
// HTML tags that count as fields, and the model accepts those names plus meta as the tag of a
// definition.
std::string model(const std::string& body) { return "<HTMLModel>" + body + "</HTMLModel>"; }

// The key is passed as pointer and unit count and is not folded to lower case, so callers give the
// tag as the model stores it. Null means no definition matches.
const DuvClHtmlModelItem* tag(const DuvClHtmlModel& m, const std::u16string& key, bool fields) {
    return m.matchTag(key.data(), key.size(), fields);
}
// Here the key is the value of the meta-qualifier, such as keywords, and not the tag name meta.
const DuvClHtmlModelItem* meta(const DuvClHtmlModel& m, const std::u16string& key, bool fields) {
    return m.matchMeta(key.data(), key.size(), fields);
}

// Expected reasons also fix the order of the checks. A field with a type and no name reports the
// invalid type, so a bad parameter outranks a missing one. A meta-qualifier on h1 is judged later:
// without a name the missing name is reported, and only with the name present is the qualifier
// refused.
TEST(HtmlModel, RejectionsWithReasonAndContext) {
    // These two lengths bracket the limit: 1025 characters are refused as too long, while 1024
    // pass the length check and then fail as a value that is no accepted tag.
    const std::string long1025(1025, 'h');
    const std::string long1024(1024, 'h');
    struct Case {
        std::string definition;
        DuvEnReasonCode reason;
        // Empty for the last two cases, where the XML parser itself stops: a repeated attribute is
        // not well-formed XML, and the byte FF cannot occur in UTF-8.
        std::string context;
    } cases[] = {
        {"<htmlmodel/>", DuvEnReasonCode_Docmodel_syntax_error, "Tag unexpected: htmlmodel"},
        {model("<HTMLModel/>"), DuvEnReasonCode_Docmodel_syntax_error, "Tag unexpected: HTMLModel"},
        {model("<HTMLFieldDefinition name=\"\" tag=\"h1\"/>"),
         DuvEnReasonCode_Docmodel_invalid_parameter_value, "Empty name parameter"},
        {model("<HTMLFieldDefinition type=\"string\" tag=\"p\"/>"),
         DuvEnReasonCode_Docmodel_invalid_parameter, "Invalid parameter: type"},
        {model("<HTMLAttributeDefinition name=\"a\" type=\"int\" tag=\"h1\"/>"),
         DuvEnReasonCode_Docmodel_invalid_parameter_value,
         "Invalid parameter: type\nInvalid parameter value: int"},
        {model("<HTMLAttributeDefinition name=\"a\" exclude=\"no\"/>"),
         DuvEnReasonCode_Docmodel_invalid_parameter, "Invalid parameter: exclude"},
        {model("<HTMLFieldDefinition name=\"a\" exclude=\"1\" tag=\"h1\"/>"),
         DuvEnReasonCode_Docmodel_invalid_parameter_value,
         "Invalid parameter: exclude\nInvalid parameter value: 1"},
        {model("<HTMLFieldDefinition name=\"a\" tag=\"" + long1025 + "\"/>"),
         DuvEnReasonCode_Docmodel_tag_too_long,
         "Invalid parameter: tag\nInvalid parameter value: " + long1025},
        {model("<HTMLFieldDefinition name=\"a\" tag=\"" + long1024 + "\"/>"),
         DuvEnReasonCode_Docmodel_invalid_parameter_value,
         "Invalid parameter: tag\nInvalid parameter value: " + long1024},
        {model("<HTMLFieldDefinition name=\"a\" tag=\"meta\" meta-qualifier=\"" + long1025 + "\"/>"),
         DuvEnReasonCode_Docmodel_tag_too_long,
         "Invalid parameter: meta-qualifier\nInvalid parameter value: " + long1025},
        {model("<HTMLFieldDefinition name=\"a\" tag=\"h1\" locator=\"x\"/>"),
         DuvEnReasonCode_Docmodel_invalid_parameter, "Invalid parameter: locator"},
        {model("<HTMLFieldDefinition tag=\"h1\"/>"), DuvEnReasonCode_Docmodel_missing_parameter,
         "Missing parameter: name"},
        {model("<HTMLFieldDefinition name=\"a\"/>"), DuvEnReasonCode_Docmodel_missing_parameter,
         "Missing parameter: tag"},
        {model("<HTMLAttributeDefinition name=\"a\" tag=\"title\"/>"),
         DuvEnReasonCode_Docmodel_missing_parameter, "Missing parameter: type"},
        {model("<HTMLFieldDefinition name=\"a\" meta-qualifier=\"author\" tag=\"h1\"/>"),
         DuvEnReasonCode_Docmodel_invalid_parameter, "Invalid parameter: meta-qualifier"},
        {model("<HTMLFieldDefinition meta-qualifier=\"author\" tag=\"h1\"/>"),
         DuvEnReasonCode_Docmodel_missing_parameter, "Missing parameter: name"},
        {model("<HTMLFieldDefinition name=\"a\" tag=\"h1\" tag=\"h2\"/>"),
         DuvEnReasonCode_Xmlparser_duplicate_attribute, ""},
        {model("<HTMLFieldDefinition name=\"a\" tag=\"\xFF\"/>"), DuvEnReasonCode_Xmlparser_invalid_token,
         ""},
    };
    for (const Case& c : cases) {
        // A new model for each case keeps the item count below from depending on earlier cases.
        DuvClHtmlModel m(nullptr);
        duvtest::Failure f = parse(m, c.definition);
        // The assertion ends the whole test, because reason and context mean something only after
        // a throw. Messages show 80 characters so that the long definitions do not flood the
        // output.
        ASSERT_TRUE(f.bThrown) << c.definition.substr(0, 80);
        // The reason is what tells the 1025 and 1024 letter tags apart. Their contexts start with
        // the same 48 characters and, once cut, both go on with 464 letters h.
        EXPECT_EQ(c.reason, f.enReason) << c.definition.substr(0, 80);
        // Contexts are cut at 512 characters.
        EXPECT_EQ(c.context.substr(0, 512), f.context) << c.definition.substr(0, 80);
        // Each definition that fails here is the only one in its text, so a rejected definition
        // must not be left among the items.
        EXPECT_EQ(0, m.getNumItems());
    }
}

// Tag names are accepted in any mix of case and stored in lower case. The match is on the whole
// name without trimming: "h1 " with a trailing blank is refused, and so is h7 although h6 is a
// field tag.
TEST(HtmlModel, OnlyFieldTagsAndMetaAreAccepted) {
    struct Case {
        const char* tag;
        bool accepted;
        const char16_t* stored;
    } cases[] = {
        {"H1", true, u"h1"},           {"Meta", true, u"meta"},
        {"TITLE", true, u"title"},     {"a", true, u"a"},
        {"Address", true, u"address"}, {"au", true, u"au"},
        {"author", true, u"author"},   {"h6", true, u"h6"},
        {"p", false, nullptr},         {"div", false, nullptr},
        {"b", false, nullptr},         {"body", false, nullptr},
        {"chapter", false, nullptr},   {"h7", false, nullptr},
        {"h1 ", false, nullptr},       {"\xC3\x84", false, nullptr},
    };
    for (const Case& c : cases) {
        DuvClHtmlModel m(nullptr);
        duvtest::Failure f =
            parse(m, model(std::string("<HTMLFieldDefinition name=\"f\" tag=\"") + c.tag + "\"/>"));
        EXPECT_EQ(!c.accepted, f.bThrown) << c.tag;
        if (c.accepted) {
            // Item 0 is the single definition of this case; the cast to the HTML item type gives
            // access to getTag.
            EXPECT_EQ(c.stored, u16(static_cast<const DuvClHtmlModelItem*>(m.getItem(0))->getTag())) << c.tag;
        } else {
            EXPECT_EQ(DuvEnReasonCode_Docmodel_invalid_parameter_value, f.enReason) << c.tag;
        }
    }
}

// The definitions are deliberately out of order and share tags, so that sorting, the split into
// tables and the separation of fields from attributes all show.
TEST(HtmlModel, TablesAfterCompletion) {
    DuvClHtmlModel m(nullptr);
    duvtest::Failure f =
        parse(m, model("<HTMLFieldDefinition name=\"t\" tag=\"title\" exclude=\"YES\"/>"
                       "<HTMLFieldDefinition name=\"h\" tag=\"H1\"/>"
                       "<HTMLFieldDefinition name=\"auth\" tag=\"meta\" meta-qualifier=\"Author\"/>"
                       "<HTMLAttributeDefinition name=\"when\" type=\"date\" tag=\"meta\" "
                       "meta-qualifier=\"date\"/>"
                       "<HTMLAttributeDefinition name=\"who\" type=\"string\" tag=\"h1\"/>"
                       "<HTMLFieldDefinition name=\"m\" tag=\"meta\"/>"
                       "<HTMLFieldDefinition name=\"lower\" tag=\"meta\" meta-qualifier=\"author\"/>"));
    ASSERT_FALSE(f.bThrown) << f.context;
    // The seven definitions split as 3 + 1 + 2 + 1. The field named m has tag meta but no
    // qualifier, so it counts with title and h1 here and not with the two qualified meta fields.
    EXPECT_EQ(3, m.getNumFieldDefs());
    EXPECT_EQ(1, m.getNumAttrDefs());
    EXPECT_EQ(2, m.getNumMetaFieldDefs());
    EXPECT_EQ(1, m.getNumMetaAttrDefs());
    // Sorted by UTF-16 units: upper case before lower case, a prefix first.
    EXPECT_EQ(u"h1", u16(m.getFieldItems()[0]->getTag()));
    // The unqualified meta definition is found by its tag like any other.
    EXPECT_EQ(u"meta", u16(m.getFieldItems()[1]->getTag()));
    EXPECT_EQ(u"title", u16(m.getFieldItems()[2]->getTag()));
    EXPECT_EQ(u"Author", u16(m.getMetaFieldItems()[0]->getMetaQualifier()));
    EXPECT_EQ(u"author", u16(m.getMetaFieldItems()[1]->getMetaQualifier()));

    // The same tag may serve one field and one attribute. Both are stored under h1, and the bool
    // alone decides which is returned.
    EXPECT_STREQ("h", tag(m, u"h1", true)->getName());
    EXPECT_STREQ("who", tag(m, u"h1", false)->getName());
    EXPECT_TRUE(tag(m, u"title", true)->isExcluded());
    EXPECT_STREQ("m", tag(m, u"meta", true)->getName());
    EXPECT_EQ(nullptr, tag(m, u"title", false));
    // Covers a prefix, an extension, the wrong case, an empty key and a, which is a valid field
    // tag but has no definition here. The message prints the length of the key instead of its
    // text.
    for (const char16_t* miss : {u"h", u"h12", u"H1", u"", u"titles", u"a"})
        EXPECT_EQ(nullptr, tag(m, miss, true)) << std::char_traits<char16_t>::length(miss);
    // Qualifiers keep their case, unlike tags, so Author and author are two definitions and AUTHOR
    // matches neither.
    EXPECT_STREQ("auth", meta(m, u"Author", true)->getName());
    EXPECT_STREQ("lower", meta(m, u"author", true)->getName());
    EXPECT_EQ(nullptr, meta(m, u"AUTHOR", true));
    EXPECT_STREQ("when", meta(m, u"date", false)->getName());
    EXPECT_EQ(DuvEnAttributeType_Date, meta(m, u"date", false)->getItemType());
    EXPECT_EQ(nullptr, meta(m, u"dat", false));
    EXPECT_EQ(nullptr, meta(m, u"date", true));
    // A key counted shorter than its buffer stops at its count.
    const std::u16string h12 = u"h12";
    EXPECT_STREQ("h", m.matchTag(h12.data(), 2, true)->getName());
}

// A table without entries is a null pointer, not an empty array, so code that walks one must go by
// its count. Lookups have to cope with that null.
TEST(HtmlModel, OnlyMetaDefinitionsLeaveTheTagTablesEmpty) {
    DuvClHtmlModel m(nullptr);
    ASSERT_FALSE(parse(m, model("<HTMLFieldDefinition name=\"k\" tag=\"meta\" meta-qualifier=\"keywords\"/>"))
                     .bThrown);
    EXPECT_EQ(nullptr, m.getFieldItems());
    EXPECT_EQ(nullptr, m.getAttributeItems());
    EXPECT_EQ(nullptr, m.getMetaAttributeItems());
    // A definition with a qualifier is reachable through matchMeta only; it does not make the bare
    // tag meta match.
    EXPECT_EQ(nullptr, tag(m, u"meta", true));
    EXPECT_EQ(nullptr, tag(m, u"h1", false));
    EXPECT_STREQ("k", meta(m, u"keywords", true)->getName());

    // A root element without definitions is a valid model, and its lookups find nothing.
    DuvClHtmlModel empty(nullptr);
    ASSERT_FALSE(parse(empty, "<HTMLModel/>").bThrown);
    EXPECT_EQ(nullptr, meta(empty, u"keywords", true));
}

// The allocator is declared outside the inner block, so the model is destroyed before the live
// count is read.
TEST(HtmlModel, ARetriedParseAndAFailedOneLeakNothing) {
    duvtest::CountingAllocator allocator;
    {
        DuvClHtmlModel m(nullptr);
        m.setName("web");
        // The first two definitions are good and the third fails, as p is no field tag. This
        // leaves a partly filled model for the next parse to deal with.
        duvtest::Failure f =
            parse(m, model("<HTMLFieldDefinition name=\"a\" tag=\"meta\" meta-qualifier=\"x\"/>"
                           "<HTMLFieldDefinition name=\"b\" tag=\"h2\"/>\n"
                           "<HTMLFieldDefinition name=\"c\" tag=\"p\"/>"));
        ASSERT_TRUE(f.bThrown);
        EXPECT_EQ(2, m.getNumItems());
        // Rows count from one and columns from zero: the line break puts the failing element at
        // the start of row 2. The name set above opens the context.
        EXPECT_EQ("Document model: web\nSyntax error at (row, column): (2,0)", duvtest::errorContext(m));
        f = parse(m, model("<HTMLFieldDefinition name=\"b\" tag=\"h2\"/>"));
        ASSERT_FALSE(f.bThrown) << f.context;
        // One item and not three: the new parse drops the two left by the failed one, including
        // the meta field.
        EXPECT_EQ(1, m.getNumItems());
        EXPECT_EQ(1, m.getNumFieldDefs());
        EXPECT_EQ(0, m.getNumMetaFieldDefs());
        EXPECT_STREQ("b", tag(m, u"h2", true)->getName());
    }
    EXPECT_EQ(0, allocator.live());
}

// Changing the table means updating the totals checked here, and new entries must keep the order
// by UTF-16 units.
TEST(HtmlTagTable, SortedWith118EntriesAndElevenFieldTags) {
    int fields = 0;
    for (int i = 0; i < DUV_HTML_TAG_COUNT; ++i) {
        const DuvStHtmlTag& st = duvHtmlTagTable[i];
        if (i > 0) {
            const DuvStHtmlTag& prev = duvHtmlTagTable[i - 1];
            // The search for the ending zero stops after ten units, so a name of ten letters such
            // as blockquote is compared whole. The strict comparison also rules out duplicate
            // names.
            EXPECT_LT(std::u16string(prev.awcName, std::find(prev.awcName, prev.awcName + 10, 0)),
                      std::u16string(st.awcName, std::find(st.awcName, st.awcName + 10, 0)))
                << i;
        }
        if (st.enAction == DuvEnHtmlTagAction_Field) {
            ++fields;
            // An entry with the field action must also be marked as ending a field.
            EXPECT_EQ(1, st.lEndField);
        }
    }
    EXPECT_EQ(11, fields);
    EXPECT_EQ(118, DUV_HTML_TAG_COUNT);
    struct Action {
        const char16_t* name;
        DuvEnHtmlTagAction action;
    } actions[] = {{u"blockquote", DuvEnHtmlTagAction_Whitespace},
                   {u"td", DuvEnHtmlTagAction_Whitespace},
                   {u"section", DuvEnHtmlTagAction_Whitespace},
                   {u"br", DuvEnHtmlTagAction_Whitespace},
                   {u"b", DuvEnHtmlTagAction_Remove},
                   {u"del", DuvEnHtmlTagAction_Excluded},
                   {u"p", DuvEnHtmlTagAction_ParagraphEnd},
                   {u"spacer", DuvEnHtmlTagAction_Whitespace}};
    for (const Action& a : actions) {
        // This lookup gets no count, so the name has to end with a zero.
        const DuvStHtmlTag* pst = duvHtmlFindTag(reinterpret_cast<const DuvTyUTF16Unit*>(a.name));
        ASSERT_NE(nullptr, pst);
        EXPECT_EQ(a.action, pst->enAction);
    }
    // The table has no entry for meta, although the model accepts it as a tag; the model must
    // allow that name separately.
    EXPECT_EQ(nullptr, duvHtmlFindTag(reinterpret_cast<const DuvTyUTF16Unit*>(u"meta")));
    struct Case {
        const char16_t* name;
        bool field;
    } cases[] = {{u"a", true},     {u"address", true}, {u"au", true},          {u"author", true},
                 {u"h1", true},    {u"h6", true},      {u"title", true},       {u"meta", false},
                 {u"menu", false}, {u"p", false},      {u"blockquote", false}, {u"blockquotes", false},
                 {u"titl", false}, {u"", false},       {u"!--", false}};
    // Being in the table is not enough: p and blockquote are there with other actions and give
    // false. Names that are cut short, too long or empty give false as well.
    for (const Case& c : cases) EXPECT_EQ(c.field, duvHtmlIsFieldTag(c.name));
}

}  // namespace
