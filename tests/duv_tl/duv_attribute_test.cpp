// Attribute values through the text-layer document: the items each type
// adds to the engine's current document, the registered callbacks in
// place of the built-in readers, and the warnings.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_context.h"
#include "duv_errinfo.h"
#include "tests/duv_tl/duv_tl_fixture.h"

namespace {

// SetUp opens one document per test and it stays open, so the attributes of all cases in a table
// pile up in it. Item counts are therefore taken as differences.
class DuvAttribute : public duvtest::TlFixture {
protected:
    struct Result {
        uint64_t items;
        DuvEnReturnCode returnCode;
        DuvEnReasonCode reason;
    };
    // One attribute occurrence in an open document; the items it added
    // and the error information afterwards.
    Result run(int32_t type, const std::u16string& value) {
        // Codes and warnings are reset for each attribute, so that what is read at the end belongs
        // to this one and not to an earlier case.
        errorInfo.setCodes(DuvEnReturnCode_Success, DuvEnReasonCode_Success, DuvEnErrorAction_Inform);
        errorInfo.clearForCall();
        const uint64_t before = kernel->getItemCount();
        doc->startAttribute("a", type, 0);
        text(value);
        doc->endAttribute();
        // Read only after endAttribute, since that call is where the items of the collected text
        // are added.
        return {kernel->getItemCount() - before, errorInfo.getReturnCode(), errorInfo.getReasonCode()};
    }
    void SetUp() override {
        TlFixture::SetUp();
        begin(id("doc"));
    }
};

// Callback behaviours chosen by the first unit of the text.
DuvTyFlag scriptedNumber(const DuvTyUTF16Unit* p, uint64_t n, int32_t, int32_t, void* user, double* value,
                         DuvTyFlag* valid, uint64_t* parsed) {
    // user is the test's call counter. It is raised before the switch, so failing calls count too.
    ++*static_cast<int*>(user);
    *value = 1;
    *valid = 1;
    // The script follows the first unit of what is left, not of the whole attribute. For "ia" the
    // first call skips the i with flag 0 and the second takes the a as a value: two calls, one
    // item.
    switch (p[0]) {
        // valid is still 1 here, so the expected 0 items show that a false return outweighs the
        // flag.
        case u'f':
            return 0;
        case u'i':
            *valid = 0;
            *parsed = 1;
            return 1;
        // The value is valid although nothing was consumed: "za" adds one item and then stops
        // after a single call.
        case u'z':
            *parsed = 0;
            return 1;
        case u'o':
            *parsed = n + 5;  // beyond the text
            return 1;
        default:
            *parsed = 1;
            return 1;
    }
}

// Runs the same script for dates, so one table of cases serves both types.
DuvTyFlag scriptedDate(const DuvTyUTF16Unit* p, uint64_t n, int32_t, int32_t, void* user, uint16_t* day,
                       uint16_t* month, uint16_t* year, DuvTyFlag* valid, uint64_t* parsed) {
    double value = 0;
    // The number goes into a local that is dropped; counter, flag and length are passed straight
    // through.
    const DuvTyFlag result = scriptedNumber(p, n, 0, 0, user, &value, valid, parsed);
    *day = 31, *month = 12, *year = 2007;
    return result;
}

}  // namespace

TEST_F(DuvAttribute, BuiltInReaders) {
    struct Case {
        const char* name;
        int32_t type;
        std::u16string value;
        uint64_t items;
        DuvEnReasonCode reason;
    };
    // An impossible month adds no item and no warning, while half a date warns. 1.5.3 adds two
    // items, 1.5 and 0.3.
    const Case cases[] = {
        {"a date", DuvEnAttributeType_Date, u"2007-12-31", 1, DuvEnReasonCode_Success},
        {"two dates", DuvEnAttributeType_Date, u"2007-12-31 2008-01-01", 2, DuvEnReasonCode_Success},
        {"a date out of range", DuvEnAttributeType_Date, u"2007-13-01", 0, DuvEnReasonCode_Success},
        {"half a date", DuvEnAttributeType_Date, u"2007-12", 0, DuvEnReasonCode_Invalid_date_attribute},
        {"numbers", DuvEnAttributeType_Number, u"1.5.3", 2, DuvEnReasonCode_Success},
        {"no number", DuvEnAttributeType_Number, u"abc", 0, DuvEnReasonCode_Invalid_number_attribute},
        {"a string", DuvEnAttributeType_String, u"blue sky", 1, DuvEnReasonCode_Success},
        {"no text", DuvEnAttributeType_String, u"", 0, DuvEnReasonCode_Success},
    };
    for (const Case& c : cases) {
        const Result r = run(c.type, c.value);
        EXPECT_EQ(c.items, r.items) << c.name;
        EXPECT_EQ(c.reason, r.reason) << c.name;
        // The return code is derived from the reason: any reason but success in this table comes
        // as a warning, never as an error.
        EXPECT_EQ(c.reason == DuvEnReasonCode_Success ? DuvEnReturnCode_Success : DuvEnReturnCode_Warning,
                  r.returnCode)
            << c.name;
        if (c.reason != DuvEnReasonCode_Success) {
            // The built-in readers report through the same message as a registered callback.
            EXPECT_NE(nullptr, strstr(errorInfo.getContext(), "Callback function failed")) << c.name;
        }
    }
}

TEST_F(DuvAttribute, CallbacksReplaceTheReaders) {
    // Lives outside the loops because the context keeps its address for the whole test.
    int calls = 0;
    DuvClContext& ctx = *index->getContext();
    ctx.setNumberCallback(scriptedNumber, 0, &calls);
    ctx.setDateCallback(scriptedDate, 0, &calls);
    struct Case {
        const char* name;
        std::u16string value;
        uint64_t items;
        bool warned;
        int calls;
    };
    const Case cases[] = {
        {"one value per unit", u"abc", 3, false, 3},
        {"false stops with a warning", u"f", 0, true, 1},
        {"valid flag 0 adds no item", u"ia", 1, false, 2},
        {"parsed length 0 stops", u"za", 1, false, 1},
        {"a length beyond the text is a failure", u"o", 0, true, 1},
    };
    for (int32_t type : {DuvEnAttributeType_Number, DuvEnAttributeType_Date}) {
        for (const Case& c : cases) {
            // Both callbacks raise the same counter, so it starts again at 0 for each case and
            // type.
            calls = 0;
            const Result r = run(type, c.value);
            EXPECT_EQ(c.items, r.items) << c.name << " " << type;
            EXPECT_EQ(c.calls, calls) << c.name << " " << type;
            // The script is the same for both types; only the reason code tells which reader
            // failed.
            const DuvEnReasonCode warning = type == DuvEnAttributeType_Number
                                                ? DuvEnReasonCode_Invalid_number_attribute
                                                : DuvEnReasonCode_Invalid_date_attribute;
            EXPECT_EQ(c.warned ? DuvEnReturnCode_Warning : DuvEnReturnCode_Success, r.returnCode) << c.name;
            if (c.warned) {
                EXPECT_EQ(warning, r.reason) << c.name;
            }
        }
    }
}

TEST_F(DuvAttribute, TextOver128UnitsIsCutWithAWarning) {
    std::u16string value;
    // The limit is crossed in the second call: 100 units fit, and 30 more make 130, two above 128.
    // The warning is thus expected from text itself, before the attribute ends.
    for (int i = 0; i < 65; ++i) value += u"7;";  // 130 units, 65 numbers
    doc->startAttribute("long", DuvEnAttributeType_Number, 0);
    errorInfo.clearForCall();
    text(value.substr(0, 100));
    EXPECT_EQ(DuvEnReturnCode_Success, errorInfo.getReturnCode());
    text(value.substr(100));
    EXPECT_EQ(DuvEnReturnCode_Warning, errorInfo.getReturnCode());
    EXPECT_EQ(DuvEnReasonCode_Attribute_truncated, errorInfo.getReasonCode());
    const std::string context = errorInfo.getContext();
    EXPECT_EQ(0u, context.find("Attribute name: long\nValue: 7;7;")) << context;
    EXPECT_EQ(1u, errorInfo.getWarningCount());
    text(u"9");  // ignored once cut, no second warning
    EXPECT_EQ(1u, errorInfo.getWarningCount());
    // Taken just before the end, so the difference is what endAttribute adds: 128 units of "7;"
    // hold 64 numbers. The 65th and the later 9 are gone.
    const uint64_t before = kernel->getItemCount();
    doc->endAttribute();
    EXPECT_EQ(64u, kernel->getItemCount() - before) << "the first 128 units";
}
