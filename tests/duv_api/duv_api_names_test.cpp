// The field and attribute name lookups on an index built by an update
// with an HTML model that declares fields and string, number and date
// attributes, read back by a new index handle.
#include <dlfcn.h>
#include <string.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "duv_index_update.h"
#include "duvapi.h"
#include "tests/duv_api/duv_search_fixture.h"
#include "zol_lang.h"

namespace {

using duvtest::SearchApiTest;

// Builds one small index through an update, then checks through a separately opened handle that
// names turn into the numbers the update gave them. The model declares the names, the document
// supplies a value for each of them, and the fixture runs both through the update before each of
// its tests. The tests share two helpers that clear the result and call a lookup, then compare the
// return code, the number and the error information. The last test needs no index and looks only
// at the library's symbols.
const char kModel[] =
    "<HTMLModel>"
    "<HTMLFieldDefinition name=\"title\" tag=\"title\"/>"
    "<HTMLFieldDefinition name=\"body\" tag=\"h1\"/>"
    "<HTMLAttributeDefinition name=\"price\" type=\"number\" tag=\"meta\" meta-qualifier=\"price\"/>"
    "<HTMLAttributeDefinition name=\"published\" type=\"date\" tag=\"meta\" meta-qualifier=\"date\"/>"
    "<HTMLAttributeDefinition name=\"author\" type=\"string\" tag=\"meta\" meta-qualifier=\"author\"/>"
    "</HTMLModel>";

// The meta tag "date" feeds the attribute "published", because the model ties the two by
// meta-qualifier; the lookups use the declared name. The order of the tags matters to the expected
// numbers: title comes before h1, and price before date.
const char kDocument[] =
    "<html><head><title>Tides</title>"
    "<meta name=\"price\" content=\"12.5\"><meta name=\"date\" content=\"2005-03-17\">"
    "<meta name=\"author\" content=\"Ann\"></head>"
    "<body><h1>Moon and sea</h1><p>high water</p></body></html>";

class NameLookupTest : public SearchApiTest {
protected:
    // The update numbers names in the order it meets them: fields title 2
    // and body 3; price 2 and published 3 in the numeric map; author 2 in
    // the string map.
    void SetUp() override {
        SearchApiTest::SetUp();
        DuvTyIndexHandle h = created("names");
        ASSERT_EQ(DuvEnReturnCode_Success, duvIndexAddDocumentModel(h, "book", kModel, strlen(kModel)));
        ASSERT_EQ(DuvEnReturnCode_Success, duvIndexLoad(h));
        DuvTyDocumentIDHandle hId = nullptr;
        // The document ID is made from the same index handle that the update below works on, and
        // is deleted only after that update is gone.
        ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewDocumentID(h, &hId));
        ASSERT_EQ(DuvEnReturnCode_Success,
                  duvDocumentIDSetName(hId, reinterpret_cast<const uint8_t*>("d1"), 2));
        {
            // The inner block ends the update's lifetime before the document ID is deleted and
            // before the index is opened a second time.
            DuvClIndexUpdate update(*h);
            update.checkMemoryPool();
            // "book" must be the name under which the model was added above, and 1208 is the CCSID
            // of UTF-8.
            update.updateDocument(*hId, DuvEnDocumentFormat_Html, "book", kDocument, strlen(kDocument), 1208,
                                  ZolClLanguage("en_US"));
            update.resetDocumentState();
            update.process();
            update.commit();
        }
        ASSERT_EQ(DuvEnReturnCode_Success, duvHandleDeleteDocumentID(&hId));
        hSearch = search(open("names"));
        // The two calls above hand back handles, not return codes, so a failure in them is looked
        // for in the error information.
        ASSERT_EQ(DuvEnReturnCode_Success, duvErrorInfoGetReturnCode(m_info));
    }

    DuvEnReturnCode field(const char* name) {
        // Cleared so that a number left by an earlier lookup cannot pass for this one's result: 0
        // is neither a number expected for a known name nor the 1 expected for an unknown one.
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
        // 0 can stand for a field because it is no attribute type; the argument test below expects
        // the lookup to refuse it.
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
    // "Title" fails where "title" is found, so the case of a name counts. An empty name is an
    // unknown name with a warning, unlike a null one, which is an error.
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
        // The helper set 0 before the call, so the 1 was written by the lookup itself.
        EXPECT_EQ(1, number);
        EXPECT_EQ(DuvEnReasonCode_Map_name_not_found, reason());
        EXPECT_EQ(DuvEnErrorAction_Inform, duvErrorInfoGetAction(m_info));
        // The name follows the fixed text with no separator: "nosuch" gives "Field or attribute
        // name to be mappednosuch", and an empty name leaves the fixed text alone.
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
    // The threshold of 1 is still set here; a lookup that finds its name records no warning and so
    // succeeds even after two failures.
    EXPECT_EQ(DuvEnReturnCode_Success, attribute("price", DuvEnAttributeType_Number));
    EXPECT_EQ(2, number);
}

TEST_F(NameLookupTest, NullArgumentsAndOtherTypesAreReason25BeforeAnyMapIsConsulted) {
    DuvTyFieldNumber usField = 7;
    struct Case {
        const char* pszOrigin; /* null: the type check, at a line of its own */
        std::function<DuvEnReturnCode(DuvTyIndexSearchHandle)> call;
    };
    // The first and third cases pass both pointers as null and expect the origin of the name
    // check, which shows that the name is tested before the result pointer. "nosuch" is used where
    // a lookup would leave a warning behind, so an empty context shows that none took place.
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
            // A refused type leaves the caller's number alone: the 9 set before the call is still
            // there, not the 1 of an unknown name.
            EXPECT_EQ(9, number);
        }
        // The same bad arguments with a null handle give the handle error, so the handle is
        // checked first.
        EXPECT_EQ(DuvEnReturnCode_Error_Handle, c.call(nullptr));
    }
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvFieldMapNameToNumber(nullptr, "title", &usField));
    EXPECT_EQ(7, usField);
}

// The shared library shows the lookups, the value functions and the
// normalizer exports by their plain names.
TEST(LookupExports, AreFoundByNameInTheSharedLibrary) {
    void* library = dlopen(TVXDUV20_PATH, RTLD_NOW | RTLD_LOCAL);
    // Stops the test on a failed load, since glibc takes a null handle in dlsym as a search of the
    // whole process, where the names could be found elsewhere.
    ASSERT_NE(nullptr, library) << dlerror();
    for (const char* name : {"duvFieldMapNameToNumber", "duvAttributeMapNameToNumber", "duvAttributeMapDate",
                             "duvAttributeCodeDate", "duvAttributeMapNumber", "duvHandleNewNormalizer",
                             "duvNormalizerProcess", "duvHandleDeleteNormalizer"})
        EXPECT_NE(nullptr, dlsym(library, name)) << name;
    dlclose(library);
}

}  // namespace
