// The structured-text model: its definition language, its items, and the
// tag-set check that refuses a model through a real collection, whether it
// is added or read back from the files.
#include <string>

#include <gtest/gtest.h>

#include "duv_documentmodels.h"
#include "duv_exception.h"
#include "duv_gppmodel.h"
#include "tests/duv_common/duv_test_dir.h"
#include "tests/duv_common/duv_test_support.h"
#include "tests/duv_dl/duv_model_test_support.h"

namespace {

using duvtest::parse;
using duvtest::u16;

// Feeds definitions of structured-text models to the parser in two ways and compares the outcome
// with what each definition should yield. The first three tests parse straight into a model object
// and look at the reported failure, the stored items or the memory given back. The fixture tests
// go through a model collection on a temporary directory, where clashes between tags are tried
// both on adding a model and on loading one from its files. The helper here puts the root element
// around the items under test.
std::string model(const std::string& body) { return "<GPPModel>" + body + "</GPPModel>"; }

// The pointer is dereferenced unchecked, so us has to be below getNumItems(); the caller asserts
// the count before it walks the items.
const DuvClGppModelItem& item(const DuvClGppModel& m, uint16_t us) { return *m.getGppItem(us); }

// Reason and context are checked together because cases share reasons: type on a field, exclude on
// an attribute and the unknown name tag all give invalid_parameter, and the context tells which
// name was refused.
TEST(GppModel, RejectionsWithReasonAndContext) {
    // One character more than the 1024 that ItemsKeepTheirTagsExactlyAsWritten loads, so the two
    // tests hold the length limit from both sides.
    const std::string long1025(1025, 's');
    struct Case {
        std::string definition;
        DuvEnReasonCode reason;
        std::string context;
    } cases[] = {
        {"<GPPFieldDefinition name=\"a\" start=\"x\"/>", DuvEnReasonCode_Docmodel_syntax_error,
         "Tag unexpected: GPPFieldDefinition"},
        {model("<GPPModel/>"), DuvEnReasonCode_Docmodel_syntax_error, "Tag unexpected: GPPModel"},
        {model("<GPPField name=\"a\" start=\"x\"/>"), DuvEnReasonCode_Docmodel_syntax_error,
         "Tag unexpected: GPPField"},
        {model("<GPPFieldDefinition name=\"\" start=\"x\"/>"),
         DuvEnReasonCode_Docmodel_invalid_parameter_value, "Empty name parameter"},
        {model("<GPPFieldDefinition name=\"a\" type=\"STRING\" start=\"x\"/>"),
         DuvEnReasonCode_Docmodel_invalid_parameter, "Invalid parameter: type"},
        {model("<GPPAttributeDefinition name=\"a\" type=\"TEXT\" start=\"x\"/>"),
         DuvEnReasonCode_Docmodel_invalid_parameter_value,
         "Invalid parameter: type\nInvalid parameter value: TEXT"},
        // Refused even though everything else is valid.
        {model("<GPPAttributeDefinition name=\"a\" type=\"NUMBER\" start=\"x\" exclude=\"NO\"/>"),
         DuvEnReasonCode_Docmodel_invalid_parameter, "Invalid parameter: exclude"},
        {model("<GPPFieldDefinition name=\"a\" exclude=\"true\" start=\"x\"/>"),
         DuvEnReasonCode_Docmodel_invalid_parameter_value,
         "Invalid parameter: exclude\nInvalid parameter value: true"},
        {model("<GPPFieldDefinition name=\"a\" start=\"\"/>"),
         DuvEnReasonCode_Docmodel_invalid_parameter_value,
         "Invalid parameter: start\nInvalid parameter value: "},
        {model("<GPPFieldDefinition name=\"a\" start=\"x\" end=\"\"/>"),
         DuvEnReasonCode_Docmodel_invalid_parameter_value,
         "Invalid parameter: end\nInvalid parameter value: "},
        {model("<GPPAttributeDefinition name=\"a\" type=\"STRING\" start=\"" + long1025 + "\"/>"),
         DuvEnReasonCode_Docmodel_tag_too_long,
         "Invalid parameter: start\nInvalid parameter value: " + long1025},
        {model("<GPPFieldDefinition name=\"a\" start=\"x\" end=\"" + long1025 + "\"/>"),
         DuvEnReasonCode_Docmodel_tag_too_long,
         "Invalid parameter: end\nInvalid parameter value: " + long1025},
        {model("<GPPFieldDefinition name=\"a\" start=\"x\" tag=\"y\"/>"),
         DuvEnReasonCode_Docmodel_invalid_parameter, "Invalid parameter: tag"},
        {model("<GPPFieldDefinition start=\"x\"/>"), DuvEnReasonCode_Docmodel_missing_parameter,
         "Missing parameter: name"},
        {model("<GPPFieldDefinition name=\"a\" end=\"y\"/>"), DuvEnReasonCode_Docmodel_missing_parameter,
         "Missing parameter: start"},
        {model("<GPPAttributeDefinition name=\"a\" start=\"x\"/>"),
         DuvEnReasonCode_Docmodel_missing_parameter, "Missing parameter: type"},
    };
    for (const Case& c : cases) {
        // A fresh model for each case, so that isLoaded() below speaks of this definition and not
        // of an earlier one.
        DuvClGppModel m(nullptr);
        duvtest::Failure f = parse(m, c.definition);
        // The rest of the failure record has a meaning after a throw, hence the assert. Messages
        // show 80 characters of the definition, as two of them carry a tag of 1025.
        ASSERT_TRUE(f.bThrown) << c.definition.substr(0, 80);
        EXPECT_EQ(c.reason, f.enReason) << c.definition.substr(0, 80);
        EXPECT_EQ(DuvEnReturnCode_Error, f.enReturnCode);
        EXPECT_EQ(DuvEnErrorAction_Inform, f.enAction);
        // The reported context is expected to end after 512 characters. For the long start tag the
        // full text would be 50 + 1025 = 1075 characters, so the comparison covers the 50 of the
        // message and the first 462 of the tag.
        EXPECT_EQ(c.context.substr(0, 512), f.context) << c.definition.substr(0, 80);
        EXPECT_FALSE(m.isLoaded());
    }
}

// Covers what reading may and may not change: entities are resolved and UTF-8 becomes UTF-16,
// while blanks at the ends of a tag stay. The words number, string, Date and yes also show that
// values are accepted in lower and mixed case.
TEST(GppModel, ItemsKeepTheirTagsExactlyAsWritten) {
    const std::string tag1024(1024, 's');
    DuvClGppModel m(nullptr);
    // Definitions nested in each other are read as separate ones.
    duvtest::Failure f = parse(
        m, model("<GPPFieldDefinition name=\"title\" start=\" &lt;Title&gt;\" end=\"&lt;/Title&gt; \" "
                 "exclude=\"yes\">"
                 "<GPPFieldDefinition name=\"f\" start=\"F:\"/>"
                 "</GPPFieldDefinition>"
                 "<GPPAttributeDefinition name=\"year\" type=\"number\" start=\"Year:\"/>"
                 "<GPPAttributeDefinition name=\"s\" type=\"string\" start=\"" +
                 tag1024 +
                 "\"/>"
                 "<GPPAttributeDefinition name=\"d\" type=\"Date\" start=\"\xC3\xA9\xF0\x9F\x98\x80\"/>"));
    ASSERT_FALSE(f.bThrown) << f.context;
    EXPECT_TRUE(m.isLoaded());
    EXPECT_EQ(DuvEnDocumentFormat_Structured, m.getDocumentFormat());
    // The inner definition f counts as an item of its own and follows the one around it, which
    // gives title, f, year, s and d. The assert protects the loop below, which reads the indexes 0
    // to 4.
    ASSERT_EQ(5, m.getNumItems());
    // The type column holds either the field marker or an attribute type, since getItemType()
    // answers for both kinds. The text <null> is expected where the definition gives no end
    // attribute; an empty end tag cannot occur, as the parser refuses it.
    struct Expected {
        const char* name;
        int32_t type;
        bool exclude;
        std::u16string start;
        std::u16string end;
    } expected[] = {
        {"title", DUV_ITEM_TYPE_FIELD, true, u" <Title>", u"</Title> "},
        {"f", DUV_ITEM_TYPE_FIELD, false, u"F:", u"<null>"},
        {"year", DuvEnAttributeType_Number, false, u"Year:", u"<null>"},
        {"s", DuvEnAttributeType_String, false, std::u16string(1024, u's'), u"<null>"},
        {"d", DuvEnAttributeType_Date, false, u"\u00E9\xD83D\xDE00", u"<null>"},
    };
    for (uint16_t us = 0; us < 5; ++us) {
        const Expected& e = expected[us];
        EXPECT_STREQ(e.name, item(m, us).getName());
        EXPECT_EQ(e.type, item(m, us).getItemType()) << e.name;
        EXPECT_EQ(e.exclude, item(m, us).isExcluded()) << e.name;
        EXPECT_EQ(e.start, u16(item(m, us).getStartTag())) << e.name;
        EXPECT_EQ(e.end, u16(item(m, us).getEndTag())) << e.name;
    }

    // A root element without items is a valid model: being loaded says that parsing succeeded, not
    // that there is anything to match.
    DuvClGppModel empty(nullptr);
    EXPECT_FALSE(parse(empty, "<GPPModel/>").bThrown);
    EXPECT_TRUE(empty.isLoaded());
    EXPECT_EQ(0, empty.getNumItems());
}

TEST(GppModel, ItemsFreeTheirTags) {
    duvtest::CountingAllocator allocator;
    {
        // The model and the extra item live in an inner block so that their destructors have run
        // before live() is read; in the outer scope their tags would still be counted.
        DuvClGppModel m(nullptr);
        ASSERT_FALSE(
            parse(m, model("<GPPFieldDefinition name=\"a\" start=\"&lt;a&gt;\" end=\"&lt;/a&gt;\"/>"))
                .bThrown);
        DuvClGppModelItem extra;
        extra.setStartTag("x");
        extra.setStartTag("y");  // the first copy goes
        EXPECT_EQ(u"y", u16(extra.getStartTag()));
    }
    EXPECT_EQ(0, allocator.live());
}

// A collection that a definition reaches as it does in an index.
class GppModels : public ::testing::Test {
protected:
    GppModels() : identity("IX1", dir.path().c_str(), dir.path().c_str()) {}

    // Has to stay ahead of identity: members are built in the order of their declaration, and
    // identity is initialised from dir.path(). Both of its paths are this directory, so the tests
    // find IX1.mox and IX1.mdx side by side.
    duvtest::TempDir dir;
    DuvClIndexIdentity identity;
    DuvClErrorData errors;
};

TEST_F(GppModels, ConflictingTagSetsAreRefusedWhenTheDefinitionIsAdded) {
    const char* field = "<GPPFieldDefinition name=\"f%d\" start=\"%s\"%s/>";
    // The rest argument is pasted in as raw attribute text and therefore brings its own leading
    // blank. The buffer holds 255 characters, beyond which snprintf cuts the definition off, so
    // tags given here have to be short.
    auto def = [field](int n, const char* start, const char* rest = "") {
        char buf[256];
        snprintf(buf, sizeof buf, field, n, start, rest);
        return std::string(buf);
    };
    // Every attribute built here is named a, so the case with two attribute items repeats the name
    // as well; the expected reason is still the one for the tags.
    auto attr = [](const char* start, const char* rest = "") {
        return std::string("<GPPAttributeDefinition name=\"a\" type=\"STRING\" start=\"") + start + "\"" +
               rest + "/>";
    };
    // The context names the tag of the later item: A then AB reports AB, and AB then A reports A.
    // With one end tag present that tag is named whichever item has it, and with two the later
    // comes first, as in "y x".
    struct Case {
        const char* what;
        std::string definition;
        DuvEnReasonCode reason;
        std::string context;
    } cases[] = {
        {"two field items", model(def(1, "&lt;t&gt;") + def(2, "&lt;t&gt;", " end=\"x\"")),
         DuvEnReasonCode_Gpp_same_start_tags, "Tag: <t>"},
        {"two attribute items", model(attr("&lt;t&gt;") + attr("&lt;t&gt;")),
         DuvEnReasonCode_Gpp_same_start_tags, "Tag: <t>"},
        {"prefix first", model(def(1, "A") + def(2, "AB")), DuvEnReasonCode_Gpp_start_tag_contains_other,
         "Tag: AB"},
        {"prefix second", model(def(1, "AB") + def(2, "A")), DuvEnReasonCode_Gpp_start_tag_contains_other,
         "Tag: A"},
        {"attribute second, end tag against none",
         model(def(1, "&lt;t&gt;") + attr("&lt;t&gt;", " end=\"e\"")), DuvEnReasonCode_Gpp_end_tags_conflict,
         "Tag: e"},
        {"field second, none against end tag", model(attr("&lt;t&gt;", " end=\"e\"") + def(1, "&lt;t&gt;")),
         DuvEnReasonCode_Gpp_end_tags_conflict, "Tag: e"},
        {"two end tags", model(def(1, "&lt;t&gt;", " end=\"x\"") + attr("&lt;t&gt;", " end=\"y\"")),
         DuvEnReasonCode_Gpp_end_tags_conflict, "Tag: y x"},
    };
    // One collection serves all cases under the same name g. That works because a refused model
    // leaves no entry behind, and the accepted definition at the end can still take the name.
    DuvClDocumentModels models(&identity, &errors);
    models.create();
    for (const Case& c : cases) {
        try {
            models.addModel("g", c.definition.data(), c.definition.size());
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const DuvClException& e) {
            EXPECT_EQ(c.reason, e.getReasonCode()) << c.what;
            // The collection adds a line with the model's name to the context that the check
            // itself produced.
            EXPECT_EQ(c.context + "\nDocument model: g", e.getContext()) << c.what;
        }
        // A refusal has to come before anything is kept: neither an entry nor a byte of the
        // definition may remain.
        EXPECT_EQ(0, models.getNumModels()) << c.what;
        EXPECT_EQ("", duvtest::readBytes(dir.file("IX1.mox"))) << c.what;
    }
    // A field and an attribute may share a start tag when their end tags agree.
    const std::string shared =
        model(def(1, "&lt;d&gt;", " end=\"&lt;/d&gt;\"") + attr("&lt;d&gt;", " end=\"&lt;/d&gt;\""));
    models.addModel("g", shared.data(), shared.size());
    EXPECT_TRUE(models.getModel("g", DuvEnDocumentFormat_Structured)->isLoaded());
}

TEST_F(GppModels, ReadBackFromTheFilesAndSetAsDefault) {
    const std::string good = model("<GPPFieldDefinition name=\"t\" start=\"T:\"/>");
    {
        // The block ends the first collection before the second opens the same files, so what is
        // found afterwards comes from disk.
        DuvClDocumentModels models(&identity, &errors);
        models.create();
        models.addModel("g", good.data(), good.size());
        models.setDefaultModel("g", DuvEnDocumentFormat_Structured);
    }
    EXPECT_NE(std::string::npos,
              duvtest::readBytes(dir.file("IX1.mdx"))
                  .find("<ModelEntry name=\"g\" type=\"GPP\" offset=\"0\" isdefault=\"1\"/>"));
    DuvClDocumentModels reopened(&identity, &errors);
    reopened.open();
    // A null name asks for the default model of the given format, here the one marked isdefault in
    // the directory file.
    DuvClDocumentModel* pDefault = reopened.getModel(nullptr, DuvEnDocumentFormat_Structured);
    ASSERT_NE(nullptr, pDefault);
    EXPECT_TRUE(pDefault->isLoaded());
    // The cast is unchecked and rests on the format asked for above.
    EXPECT_EQ(u"T:", u16(static_cast<DuvClGppModel*>(pDefault)->getGppItem(0)->getStartTag()));
}

TEST_F(GppModels, AStoredConflictingDefinitionIsNeverLoaded) {
    // Files another writer left: the definition's tag set clashes.
    const std::string bad =
        model("<GPPFieldDefinition name=\"a\" start=\"x\"/><GPPFieldDefinition name=\"b\" start=\"x\"/>");
    duvtest::writeBytes(dir.file("IX1.mox"), bad);
    duvtest::writeBytes(dir.file("IX1.mdx"),
                        "<?xml version=\"1.0\"?> <ModelDirectory>\r\n"
                        "<ModelEntry name=\"g\" type=\"GPP\" offset=\"0\"/>\r\n</ModelDirectory>\r\n");
    DuvClDocumentModels models(&identity, &errors);
    // Stands outside the try block: opening accepts the stored files, and the clash is expected
    // when the model is asked for.
    models.open();
    // Asked twice, because a failed load must not leave a partly filled model that the second
    // request would hand out as loaded.
    for (int i = 0; i < 2; ++i) {
        try {
            models.getModel("g", DuvEnDocumentFormat_Structured);
            ADD_FAILURE() << "loaded";
        } catch (const DuvClException& e) {
            EXPECT_EQ(DuvEnReasonCode_Gpp_same_start_tags, e.getReasonCode());
        }
        EXPECT_FALSE(models.getEntry(0).pModel->isLoaded());
    }
}

}  // namespace
