// The model of filtered documents and the property table behind it.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "duv_insomodel.h"
#include "duv_insoprops.h"
#include "tests/duv_dl/duv_model_test_support.h"

namespace {

using duvtest::parse;

// Checks the property table that maps INSO property names to numbers and back, then the
// DuvClInsoModel built on it. Definitions name a property by its SCCCA tag, the model resolves
// that to the number, and matchProperty finds the definition by number, with a bool choosing field
// or attribute. The numbers in the model tests, such as 5 for SCCCA_SUBJECT, are therefore those
// of the table.
std::string model(const std::string& body) { return "<INSOModel>" + body + "</INSOModel>"; }

// Goes through the table in both directions, so a changed or added entry must agree in its order,
// its name and its number.
TEST(InsoProperties, TableIsSortedAndItsLookupsAgree) {
    // The order is that of strcmp, by byte value, and the strict comparison excludes a name that
    // occurs twice.
    for (int i = 1; i < DUV_INSO_PROPERTY_COUNT; ++i)
        EXPECT_LT(strcmp(duvInsoPropertyTable[i - 1].pszName, duvInsoPropertyTable[i].pszName), 0) << i;
    for (const DuvStInsoProperty& st : duvInsoPropertyTable) {
        EXPECT_EQ(st.lNumber, duvInsoPropertyNumber(st.pszName));
        EXPECT_STREQ(st.pszName, duvInsoPropertyName(st.lNumber));
        // The default field flag must be set for the numbers up to 62 and clear for those above,
        // for example clear for 66 and 99.
        EXPECT_EQ(st.lNumber <= 62, st.bDefaultField != 0) << st.pszName;
    }
    EXPECT_EQ(5, duvInsoPropertyNumber("SCCCA_SUBJECT"));
    // Names match exactly and with case; 0 is the answer for an unknown name, so it cannot be the
    // number of a property.
    EXPECT_EQ(0, duvInsoPropertyNumber("sccca_subject"));
    EXPECT_EQ(0, duvInsoPropertyNumber("SCCCA_SUBJECTS"));
    EXPECT_EQ(63, duvInsoPropertyNumber("UNKNOWN_INSO_PROPERTY"));
    // Numbers without a property give an empty string, not null. The gaps lie inside the range
    // too: 65 has no name while 66 has one.
    for (int32_t lGap : {0, 64, 65, 78, 94, 100}) EXPECT_STREQ("", duvInsoPropertyName(lGap)) << lGap;
    EXPECT_STREQ("SCCCA_HYPERLINK", duvInsoPropertyName(66));
    EXPECT_STREQ("SCCCA_REFERENCEDTEXT", duvInsoPropertyName(99));
}

TEST(InsoProperties, ErrorNames) {
    EXPECT_STREQ("DAERR_EOF", duvInsoErrorName(31));
    EXPECT_STREQ("DAERR_OK", duvInsoErrorName(0));
    EXPECT_STREQ("DAERR_MORE", duvInsoErrorName(35));
    // The codes have gaps as well, so 1 gets the same fallback text as the negative code.
    EXPECT_STREQ("unknown INSO error", duvInsoErrorName(1));
    EXPECT_STREQ("unknown INSO error", duvInsoErrorName(-1));
}

// Duplicates are judged by property, not by name: the two attributes for SCCCA_SUBJECT differ in
// name and type and still collide. A field and an attribute for one property do not collide, as
// the next test shows.
TEST(InsoModel, RejectionsWithReasonAndContext) {
    // The prefix has 6 characters, so the totals are 31 and 30. The first is over the length
    // limit; the second passes it and fails as an unknown property.
    const std::string tag31 = "SCCCA_" + std::string(25, 'X');
    const std::string tag30 = "SCCCA_" + std::string(24, 'X');
    struct Case {
        std::string definition;
        DuvEnReasonCode reason;
        std::string context;
    } cases[] = {
        {"<insomodel/>", DuvEnReasonCode_Docmodel_syntax_error, "Tag unexpected: insomodel"},
        {model("<INSOField name=\"a\"/>"), DuvEnReasonCode_Docmodel_syntax_error,
         "Tag unexpected: INSOField"},
        {model("<INSOFieldDefinition name=\"a\" tag=\"" + tag31 + "\"/>"),
         DuvEnReasonCode_Docmodel_tag_too_long, "Invalid parameter: tag\nInvalid parameter value: " + tag31},
        {model("<INSOFieldDefinition name=\"a\" tag=\"" + tag30 + "\"/>"),
         DuvEnReasonCode_Docmodel_invalid_parameter_value,
         "Invalid parameter: tag\nInvalid parameter value: " + tag30},
        {model("<INSOFieldDefinition name=\"a\" tag=\"sccca_subject\"/>"),
         DuvEnReasonCode_Docmodel_invalid_parameter_value,
         "Invalid parameter: tag\nInvalid parameter value: sccca_subject"},
        {model("<INSOFieldDefinition name=\"\" tag=\"SCCCA_TITLE\"/>"),
         DuvEnReasonCode_Docmodel_invalid_parameter_value, "Empty name parameter"},
        {model("<INSOFieldDefinition name=\"a\" type=\"STRING\" tag=\"SCCCA_TITLE\"/>"),
         DuvEnReasonCode_Docmodel_invalid_parameter, "Invalid parameter: type"},
        {model("<INSOAttributeDefinition name=\"a\" type=\"TEXT\" tag=\"SCCCA_TITLE\"/>"),
         DuvEnReasonCode_Docmodel_invalid_parameter_value,
         "Invalid parameter: type\nInvalid parameter value: TEXT"},
        {model("<INSOAttributeDefinition name=\"a\" exclude=\"YES\" type=\"STRING\" tag=\"SCCCA_TITLE\"/>"),
         DuvEnReasonCode_Docmodel_invalid_parameter, "Invalid parameter: exclude"},
        {model("<INSOFieldDefinition name=\"a\" locator=\"x\" tag=\"SCCCA_TITLE\"/>"),
         DuvEnReasonCode_Docmodel_invalid_parameter, "Invalid parameter: locator"},
        {model("<INSOFieldDefinition tag=\"SCCCA_TITLE\"/>"), DuvEnReasonCode_Docmodel_missing_parameter,
         "Missing parameter: name"},
        {model("<INSOFieldDefinition name=\"a\" exclude=\"YES\"/>"),
         DuvEnReasonCode_Docmodel_missing_parameter, "Missing parameter: tag"},
        {model("<INSOAttributeDefinition name=\"a\" tag=\"SCCCA_TITLE\"/>"),
         DuvEnReasonCode_Docmodel_missing_parameter, "Missing parameter: type"},
        {model("<INSOAttributeDefinition name=\"a\" type=\"STRING\" tag=\"SCCCA_SUBJECT\"/>"
               "<INSOAttributeDefinition name=\"b\" type=\"DATE\" tag=\"SCCCA_SUBJECT\"/>"),
         DuvEnReasonCode_Docmodel_duplicate_attr_definition, "Duplicate model definition for: SCCCA_SUBJECT"},
        {model("<INSOFieldDefinition name=\"a\" tag=\"SCCCA_KEYWORD\"/>"
               "<INSOFieldDefinition name=\"b\" tag=\"SCCCA_KEYWORD\"/>"),
         DuvEnReasonCode_Docmodel_duplicate_field_definition,
         "Duplicate model definition for: SCCCA_KEYWORD"},
    };
    for (const Case& c : cases) {
        DuvClInsoModel m(nullptr);
        const duvtest::Failure f = parse(m, c.definition);
        EXPECT_TRUE(f.bThrown) << c.definition;
        EXPECT_EQ(c.reason, f.enReason) << c.definition;
        EXPECT_EQ(DuvEnReturnCode_Error, f.enReturnCode) << c.definition;
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix: the context may go on after the expected text.
        EXPECT_EQ(0u, f.context.rfind(c.context, 0)) << c.definition << "\n" << f.context;
    }
}

// The values of exclude and type are accepted in any case: yes, date and Number all work here,
// while the tag has to match exactly.
TEST(InsoModel, FieldAndAttributeForOnePropertyAndTheLookup) {
    DuvClInsoModel m(nullptr);
    const duvtest::Failure f = parse(
        m, model("<INSOFieldDefinition name=\"subj\" exclude=\"yes\" tag=\"SCCCA_SUBJECT\"/>"
                 "<INSOAttributeDefinition name=\"subjattr\" type=\"date\" tag=\"SCCCA_SUBJECT\"/>"
                 "<INSOAttributeDefinition name=\"more\" type=\"Number\" tag=\"SCCCA_REFERENCEDTEXT\"/>"));
    ASSERT_FALSE(f.bThrown) << f.context;
    EXPECT_EQ(1, m.getNumFieldDefs());
    EXPECT_EQ(2, m.getNumAttrDefs());
    // Property 5 is SCCCA_SUBJECT, defined once as a field and once as an attribute; each lookup
    // must return its own definition.
    const DuvClInsoModelItem* pField = m.matchProperty(5, true);
    const DuvClInsoModelItem* pAttribute = m.matchProperty(5, false);
    ASSERT_NE(nullptr, pField);
    ASSERT_NE(nullptr, pAttribute);
    EXPECT_STREQ("subj", pField->getName());
    EXPECT_TRUE(pField->isExcluded());
    EXPECT_STREQ("subjattr", pAttribute->getName());
    EXPECT_EQ(DuvEnAttributeType_Date, pAttribute->getItemType());
    ASSERT_NE(nullptr, m.matchProperty(99, false));
    EXPECT_EQ(DuvEnAttributeType_Number, m.matchProperty(99, false)->getItemType());
    // Property 99 was defined as an attribute only, so the field side stays empty.
    EXPECT_EQ(nullptr, m.matchProperty(99, true));
    // 6 is SCCCA_TITLE, a real property without a definition in this model. The others have no
    // property, and numbers as far out as -1 and 1000000 must give null instead of reaching
    // outside a table.
    for (int32_t lNumber : {0, 6, -1, 100, 1000000}) {
        EXPECT_EQ(nullptr, m.matchProperty(lNumber, true)) << lNumber;
        EXPECT_EQ(nullptr, m.matchProperty(lNumber, false)) << lNumber;
    }
}

// One model is parsed twice with different properties, which shows any entry that survives from
// the first parse.
TEST(InsoModel, AnotherParseStartsFromEmptyTables) {
    DuvClInsoModel m(nullptr);
    ASSERT_FALSE(parse(m, model("<INSOFieldDefinition name=\"t\" tag=\"SCCCA_TITLE\"/>")).bThrown);
    ASSERT_NE(nullptr, m.matchProperty(6, true));
    ASSERT_FALSE(parse(m, model("<INSOFieldDefinition name=\"t\" tag=\"SCCCA_KEYWORD\"/>")).bThrown);
    // Number 6 was found after the first parse and must be gone now. The name t is used again for
    // SCCCA_KEYWORD, number 2, and the count is 1, not 2.
    EXPECT_EQ(nullptr, m.matchProperty(6, true));
    EXPECT_STREQ("t", m.matchProperty(2, true)->getName());
    EXPECT_EQ(1, m.getNumFieldDefs());
}

}  // namespace
