// The field and attribute name lookups on an index whose name maps were
// filled, written and committed the way an update does it, and read back
// by a new index handle.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "duv_index.h"
#include "duv_namemap.h"
#include "duvapi.h"
#include "tests/duv_api/duv_search_fixture.h"

namespace {

using duvtest::SearchApiTest;

class NameLookupTest : public SearchApiTest {
protected:
    // Fields title 2, body 3; numeric attributes price 2 (number) and
    // published 3 (date) in one numbering; string attribute author 2.
    void SetUp() override {
        SearchApiTest::SetUp();
        DuvTyIndexHandle h = created("names");
        ASSERT_EQ(DuvEnReturnCode_Success, duvIndexLoad(h));
        DuvClFieldNameMap& fields = *h->getFieldNameMap();
        DuvClAttributeNameMaps& attributes = *h->getAttributeNameMaps();
        DuvClNameMap* const maps[] = {&fields, &attributes.getNumericMap(), &attributes.getStringMap()};
        for (DuvClNameMap* m : maps) m->beginUpdate();
        DuvTyFieldNumber usField = 0;
        uint16_t usAttribute = 0;
        bool fAdded = false;
        fields.obtainOrAddNumber("title", usField, fAdded);
        fields.obtainOrAddNumber("body", usField, fAdded);
        attributes.obtainOrAddNumber("price", DuvEnAttributeType_Number, usAttribute, fAdded);
        attributes.obtainOrAddNumber("published", DuvEnAttributeType_Date, usAttribute, fAdded);
        attributes.obtainOrAddNumber("author", DuvEnAttributeType_String, usAttribute, fAdded);
        for (DuvClNameMap* m : maps) m->processUpdate();
        for (DuvClNameMap* m : maps) m->commitUpdate();
        hSearch = search(open("names"));
    }

    DuvEnReturnCode field(const char* name) {
        number = 0;
        return duvFieldMapNameToNumber(hSearch, name, &number);
    }
    DuvEnReturnCode attribute(const char* name, DuvEnAttributeType type) {
        number = 0;
        return duvAttributeMapNameToNumber(hSearch, name, type, &number);
    }

    DuvTyIndexSearchHandle hSearch = nullptr;
    uint16_t number = 0;
};

TEST_F(NameLookupTest, KnownNamesGiveTheirNumbersNumbersAndDatesShareOneNumbering) {
    struct {
        const char* pszName;
        int32_t lType; /* 0: a field */
        uint16_t usNumber;
    } const cases[] = {
        {"title", 0, 2},
        {"body", 0, 3},
        {"price", DuvEnAttributeType_Number, 2},
        {"price", DuvEnAttributeType_Date, 2},
        {"published", DuvEnAttributeType_Date, 3},
        {"published", DuvEnAttributeType_Number, 3},
        {"author", DuvEnAttributeType_String, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pszName << " " << c.lType);
        const DuvEnReturnCode rc =
            c.lType == 0 ? field(c.pszName) : attribute(c.pszName, static_cast<DuvEnAttributeType>(c.lType));
        EXPECT_EQ(DuvEnReturnCode_Success, rc);
        EXPECT_EQ(c.usNumber, number);
    }
}

// Each map answers only for its own names: a field name is no attribute,
// a string attribute is looked up in "as" only, a numeric one in "an".
TEST_F(NameLookupTest, UnknownNamesGiveWarning403Number1AndTheNameInTheContext) {
    struct {
        const char* pszName;
        int32_t lType;
    } const cases[] = {
        {"nosuch", 0},
        {"price", 0},
        {"Title", 0},
        {"", 0},
        {"title", DuvEnAttributeType_Number},
        {"author", DuvEnAttributeType_Number},
        {"author", DuvEnAttributeType_Date},
        {"price", DuvEnAttributeType_String},
        {"", DuvEnAttributeType_String},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pszName << " " << c.lType);
        const DuvEnReturnCode rc =
            c.lType == 0 ? field(c.pszName) : attribute(c.pszName, static_cast<DuvEnAttributeType>(c.lType));
        EXPECT_EQ(DuvEnReturnCode_Warning, rc);
        EXPECT_EQ(1, number);
        EXPECT_EQ(DuvEnReasonCode_Map_name_not_found, reason());
        EXPECT_EQ(DuvEnErrorAction_Inform, duvErrorInfoGetAction(m_info));
        EXPECT_EQ(std::string("Field or attribute name to be mapped") + c.pszName, context());
    }
    // The next call starts clean.
    EXPECT_EQ(DuvEnReturnCode_Success, field("title"));
    EXPECT_EQ(DuvEnReturnCode_Success, duvErrorInfoGetReturnCode(m_info));
}

// The warning reaches a threshold of 1 inside the lookup: an error with
// reason 38 comes back instead of an exception leaving the library.
TEST_F(NameLookupTest, AWarningAtTheThresholdBecomesReason38) {
    ASSERT_EQ(DuvEnReturnCode_Success, duvErrorInfoSetWarningThreshold(m_info, 1));
    EXPECT_EQ(DuvEnReturnCode_Error, field("nosuch"));
    EXPECT_EQ(DuvEnReasonCode_Too_many_warnings, reason());
    EXPECT_EQ(DuvEnReturnCode_Error, attribute("nosuch", DuvEnAttributeType_Number));
    EXPECT_EQ(DuvEnReasonCode_Too_many_warnings, reason());
    EXPECT_EQ(DuvEnReturnCode_Success, attribute("price", DuvEnAttributeType_Number));
    EXPECT_EQ(2, number);
}

TEST_F(NameLookupTest, NullArgumentsAndOtherTypesAreReason25BeforeAnyMapIsConsulted) {
    DuvTyFieldNumber usField = 7;
    struct Case {
        const char* pszOrigin; /* null: the type check, at a line of its own */
        std::function<DuvEnReturnCode(DuvTyIndexSearchHandle)> call;
    };
    const Case cases[] = {
        {"duv_api/duv_api_field_map:80",
         [&](DuvTyIndexSearchHandle h) { return duvFieldMapNameToNumber(h, nullptr, nullptr); }},
        {"duv_api/duv_api_field_map:84",
         [&](DuvTyIndexSearchHandle h) { return duvFieldMapNameToNumber(h, "nosuch", nullptr); }},
        {"duv_api/duv_api_attrib_map:86",
         [&](DuvTyIndexSearchHandle h) {
             return duvAttributeMapNameToNumber(h, nullptr, DuvEnAttributeType_Number, nullptr);
         }},
        {"duv_api/duv_api_attrib_map:90",
         [&](DuvTyIndexSearchHandle h) {
             return duvAttributeMapNameToNumber(h, "nosuch", DuvEnAttributeType_Number, nullptr);
         }},
        {nullptr,
         [&](DuvTyIndexSearchHandle h) {
             return duvAttributeMapNameToNumber(h, "price", static_cast<DuvEnAttributeType>(100003), &number);
         }},
        {nullptr,
         [&](DuvTyIndexSearchHandle h) {
             return duvAttributeMapNameToNumber(h, "nosuch", static_cast<DuvEnAttributeType>(0), &number);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszOrigin != nullptr ? c.pszOrigin : "type");
        number = 9;
        EXPECT_EQ(DuvEnReturnCode_Error, c.call(hSearch));
        EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason());
        EXPECT_EQ(DuvEnErrorAction_Inform, duvErrorInfoGetAction(m_info));
        EXPECT_EQ("", context());  // no warning 403 was recorded on the way
        if (c.pszOrigin != nullptr) {
            EXPECT_EQ(c.pszOrigin, origin());
        } else {
            EXPECT_EQ(9, number);
        }
        EXPECT_EQ(DuvEnReturnCode_Error_Handle, c.call(nullptr));
    }
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvFieldMapNameToNumber(nullptr, "title", &usField));
    EXPECT_EQ(7, usField);
}

}  // namespace
