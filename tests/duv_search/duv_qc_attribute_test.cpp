// Numeric and string attribute conditions: their exports and their item
// conditions on a small index whose documents carry number, date and
// string attributes, checked field by field and by searching.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_context.h"
#include "duv_qc_numattribute.h"
#include "duv_qc_stringattribute.h"
#include "tests/duv_index/duv_raised.h"
#include "tests/duv_search/duv_search_fixture.h"

namespace {

using duvtest::raised;

// Fixture for both kinds of attribute condition. The helpers below create handles, check that
// creation succeeded and record them in the three vectors, which own them until TearDown.
// Conversion runs against the base fixture's query state (ccsid, language, utf16, utf8) and its
// hSearch, so makeIndex has to come before convert.
class AttributeTest : public duvtest::SearchFixture {
protected:
    // Attributes go before the search strings they were made on, and the base fixture goes last
    // because the handles were created with its context and error info. A slot that a test has
    // already deleted holds null; deleting that just returns Error_Handle, which is ignored here.
    void TearDown() override {
        for (DuvTyNumericAttributeConditionHandle& h : conditions)
            duvHandleDeleteNumericAttributeCondition(&h);
        for (DuvTyStringAttributeHandle& h : attributes) duvHandleDeleteStringAttribute(&h);
        for (DuvTySearchStringHandle& h : strings) duvHandleDeleteSearchString(&h);
        SearchFixture::TearDown();
    }
    // Prices 10, 20 and 30; issue dates in 2004, 2005 and 2006; authors.
    void makeIndex(bool fRespectCase = true) {
        // The three dates use three notations (year-month-day with dashes, day.month.year,
        // year/month/day), so the range searches below also depend on the indexing side reading
        // all of them.
        auto doc = [](const char* price, const char* issued, const char* author) {
            return std::string("<doc price=\"") + price + "\" issued=\"" + issued + "\" author=\"" + author +
                   "\"><body>text</body></doc>";
        };
        // Prices and dates rise together: document one is 10 and 2004-06-15, two is 20 and
        // 2005-01-01, three is 30 and 2006-03-01. The hit counts expected below follow from these
        // values, so changing one here means recounting the tables.
        SearchFixture::makeIndex(std::string("RespectCase=") + (fRespectCase ? "ON\n" : "OFF\n"),
                                 {doc("10", "2004-06-15", "Mueller"), doc("20", "1.1.2005", "Meier"),
                                  doc("30", "2006/03/01", "Schmidt")});
    }
    // The bounds go in as pointer and length from strings that may be temporaries. Creation is
    // checked with EXPECT because a function returning a value cannot use ASSERT; after a failure
    // the handle is still recorded, and TearDown copes with a null one.
    DuvTyNumericAttributeConditionHandle numeric(const char* pszName, DuvEnAttributeType enType,
                                                 const std::string& min, DuvEnAttributeComparison enMin,
                                                 const std::string& max, DuvEnAttributeComparison enMax) {
        DuvTyNumericAttributeConditionHandle h = nullptr;
        EXPECT_EQ(DuvEnReturnCode_Success,
                  duvHandleNewNumericAttributeCondition(pszName, enType, min.data(), min.size(), enMin,
                                                        max.data(), max.size(), enMax, &h, m_context));
        conditions.push_back(h);
        return h;
    }
    // Reads the bound texts and looks up the attribute number; a refused text leaves as an
    // exception. It also changes state outside the condition: a condition without CCSID and
    // language takes the query's, and the shared utf16 converter is switched to the condition's
    // CCSID.
    const HvkItemCond& convert(DuvTyNumericAttributeConditionHandle h) {
        return h->obtainItemCondition(ccsid, language, utf16, *hSearch);
    }
    // Creates the string without a CCSID, so its bytes are read in the query's CCSID at conversion
    // unless a test sets one on the handle.
    DuvTySearchStringHandle string(const std::string& value) {
        DuvTySearchStringHandle h = nullptr;
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleNewSearchString(value.data(), value.size(), &h, &m_info));
        strings.push_back(h);
        return h;
    }
    DuvTyStringAttributeHandle attribute(DuvTySearchStringHandle hString, const char* pszName = "author") {
        DuvTyStringAttributeHandle h = nullptr;
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleNewStringAttribute(hString, pszName, &h, m_context));
        attributes.push_back(h);
        return h;
    }
    // Chosen by handle type. String values become UTF-8 rather than UTF-16, and no language is
    // passed.
    const HvkItemCond& convert(DuvTyStringAttributeHandle h) {
        return h->obtainItemCondition(ccsid, utf8, *hSearch);
    }

    // Tests may delete through a slot, as with conditions.back(), so that the slot itself becomes
    // null and TearDown does not free the handle twice.
    std::vector<DuvTyNumericAttributeConditionHandle> conditions;
    std::vector<DuvTyStringAttributeHandle> attributes;
    std::vector<DuvTySearchStringHandle> strings;
};

// A minimum accepts GT or GE and a maximum LT or LE; any other pairing in these tests is refused.
// In the item condition GT and LT give the flag 'X' (bound excluded), GE and LE give 'I' (bound
// included).
const auto GT = DuvEnAttributeComparison_GreaterThan;
const auto GE = DuvEnAttributeComparison_GreaterEqual;
const auto LT = DuvEnAttributeComparison_LessThan;
const auto LE = DuvEnAttributeComparison_LessEqual;

TEST_F(AttributeTest, NumericCreationChecksItsArgumentsAndBothComparisons) {
    // Pointer and length are separate columns so that an empty bound can be a valid pointer with
    // length 0, distinct from a null pointer. In the comparison cases pszContext is the text of
    // the offending bound, "12" for the minimum and "99" for the maximum.
    struct Case {
        const char* what;
        const char* pszName;
        const char* pMin;
        uint64_t ullMin;
        DuvEnAttributeComparison enMin;
        const char* pMax;
        uint64_t ullMax;
        DuvEnAttributeComparison enMax;
        DuvEnReasonCode enReason;
        const char* pszContext;
    } cases[] = {
        {"accepted", "price", "1", 1, GT, "9", 1, LT, DuvEnReasonCode_Success, ""},
        {"null name", nullptr, "1", 1, GT, "9", 1, LT, DuvEnReasonCode_Invalid_argument, ""},
        {"null minimum", "price", nullptr, 1, GT, "9", 1, LT, DuvEnReasonCode_Invalid_argument, ""},
        {"empty minimum", "price", "1", 0, GT, "9", 1, LT, DuvEnReasonCode_Invalid_argument, ""},
        {"null maximum", "price", "1", 1, GT, nullptr, 1, LT, DuvEnReasonCode_Invalid_argument, ""},
        {"empty maximum", "price", "1", 1, GT, "9", 0, LT, DuvEnReasonCode_Invalid_argument, ""},
        {"minimum LessThan", "price", "12", 2, LT, "99", 2, LE, DuvEnReasonCode_Invalid_min_comparison,
         "12\n"},
        {"minimum LessEqual", "price", "12", 2, LE, "99", 2, LE, DuvEnReasonCode_Invalid_min_comparison,
         "12\n"},
        {"maximum GreaterEqual", "price", "12", 2, GE, "99", 2, GE, DuvEnReasonCode_Invalid_max_comparison,
         "99\n"},
        {"maximum GreaterThan", "price", "12", 2, GT, "99", 2, GT, DuvEnReasonCode_Invalid_max_comparison,
         "99\n"},
        {"maximum 7", "price", "12", 2, GT, "99", 2, static_cast<DuvEnAttributeComparison>(7),
         DuvEnReasonCode_Invalid_max_comparison, "99\n"},
    };
    for (const Case& c : cases) {
        // Starts as a non-null junk pointer, so finding null after a refused call proves that the
        // export cleared the output itself.
        DuvTyNumericAttributeConditionHandle h = reinterpret_cast<DuvTyNumericAttributeConditionHandle>(this);
        const DuvEnReturnCode rc =
            duvHandleNewNumericAttributeCondition(c.pszName, DuvEnAttributeType_Number, c.pMin, c.ullMin,
                                                  c.enMin, c.pMax, c.ullMax, c.enMax, &h, m_context);
        if (c.enReason == DuvEnReasonCode_Success) {
            EXPECT_EQ(DuvEnReturnCode_Success, rc) << c.what;
            ASSERT_NE(nullptr, h);
            EXPECT_EQ('N', h->getItemCondition().item_type);
            // GT and LT were passed, hence 'X' on both sides.
            EXPECT_EQ('X', h->getItemCondition().num_min_equal);
            EXPECT_EQ('X', h->getItemCondition().num_max_equal);
            conditions.push_back(h);
            continue;
        }
        EXPECT_EQ(DuvEnReturnCode_Error, rc) << c.what;
        EXPECT_EQ(nullptr, h) << c.what << ": no handle";
        EXPECT_EQ(c.enReason, reason()) << c.what;
        // context() is compared with a newline appended, which is why the table entries end in
        // one. The exceptions examined in BoundsAreReadAndCompared are compared with their newline
        // as it stands.
        if (*c.pszContext != 0) {
            EXPECT_EQ(c.pszContext, context() + "\n") << c.what;
        }
    }
    DuvTyNumericAttributeConditionHandle h = nullptr;
    // Without a context the call answers Error_Handle. With a context but no place for the result
    // it is an ordinary Error whose reason can be read back.
    EXPECT_EQ(DuvEnReturnCode_Error_Handle,
              duvHandleNewNumericAttributeCondition("a", DuvEnAttributeType_Number, "1", 1, GT, "2", 1, LT,
                                                    &h, nullptr));
    EXPECT_EQ(DuvEnReturnCode_Error,
              duvHandleNewNumericAttributeCondition("a", DuvEnAttributeType_Number, "1", 1, GT, "2", 1, LT,
                                                    nullptr, m_context));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason());
}

TEST_F(AttributeTest, NumericSettersKeepTheConditionWhenRefused) {
    DuvTyNumericAttributeConditionHandle h = numeric("price", DuvEnAttributeType_Number, "10", GE, "20", LE);

    // A refused comparison changes nothing: the flags never become zero.
    EXPECT_EQ(DuvEnReturnCode_Error, duvNumericAttributeConditionSetValues(
                                         h, "issued", DuvEnAttributeType_Date, "1", 1, LT, "2", 1, LE));
    EXPECT_EQ(DuvEnReasonCode_Invalid_min_comparison, reason());
    // The refused call carried a new name, type and bounds, yet all the old values are still
    // there. The comparisons are therefore checked before anything is stored; storing piece by
    // piece would leave a mixture of price and issued.
    EXPECT_STREQ("price", h->getName());
    EXPECT_EQ(DuvEnAttributeType_Number, h->getType());
    EXPECT_EQ(std::string("10"), std::string(h->getMinValue(), h->getMinLength()));
    EXPECT_EQ('I', h->getItemCondition().num_min_equal);
    EXPECT_EQ('I', h->getItemCondition().num_max_equal);
    // Setting keeps the code recorded before, and so does deleting.
    EXPECT_EQ(DuvEnReturnCode_Error,
              duvNumericAttributeConditionSetValues(h, "issued", DuvEnAttributeType_Date, "2005-01-01", 10,
                                                    GT, "x", 1, LT));
    // The call above returned Error and still took effect: its result is the code left by the
    // earlier refusal, so callers cannot read it as "nothing changed". The maximum "x" is also
    // stored without complaint, because bounds are not read as dates until conversion.
    EXPECT_STREQ("issued", h->getName());
    EXPECT_EQ(std::string("2005-01-01"), std::string(h->getMinValue()));
    EXPECT_EQ('X', h->getItemCondition().num_max_equal);
    EXPECT_EQ(DuvEnReturnCode_Error,
              duvNumericAttributeConditionSetValues(h, "a", DuvEnAttributeType_Date, "1", 0, GT, "2", 1, LT));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason());

    // CCSID and language: stored even when refused; a reset unsets them.
    struct Case {
        DuvTyCCSID usCCSID;
        const char* pszLanguage;
        DuvEnReturnCode enRc;
        DuvEnReasonCode enReason;
    } cases[] = {
        {819, "de_DE", DuvEnReturnCode_Success, DuvEnReasonCode_Success},
        {819, "xx", DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_language},
        {0, "en", DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_ccsid},
    };
    // The CCSID is compared in the refused cases too: with 819 and "xx" the language is refused
    // but 819 is in place afterwards. Unlike SetValues, this call does not hand back an older
    // code, since the first case succeeds right after a recorded error.
    for (const Case& c : cases) {
        EXPECT_EQ(c.enRc, duvNumericAttributeConditionSetCCSIDAndLanguage(h, c.usCCSID, c.pszLanguage))
            << c.pszLanguage;
        if (c.enRc != DuvEnReturnCode_Success) {
            EXPECT_EQ(c.enReason, reason()) << c.pszLanguage;
        }
        EXPECT_EQ(c.usCCSID, h->getCCSID().getNumber());
    }
    // A null language is the exception to storing on refusal: 1208 does not arrive, and the CCSID
    // reads 0, as the last table case left it.
    EXPECT_EQ(DuvEnReturnCode_Error, duvNumericAttributeConditionSetCCSIDAndLanguage(h, 1208, nullptr));
    EXPECT_EQ(0, h->getCCSID().getNumber());
    EXPECT_EQ(DuvEnReturnCode_Success, duvNumericAttributeConditionReset(h));
    EXPECT_FALSE(h->isLanguageSet());

    // CCSID 0 records an error on purpose. The delete that follows returns that error but still
    // frees the handle and nulls the slot, so an Error from delete is no reason to call it again.
    duvNumericAttributeConditionSetCCSIDAndLanguage(h, 0, "en");
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleDeleteNumericAttributeCondition(&conditions.back()));
    EXPECT_EQ(nullptr, conditions.back());
    DuvTyNumericAttributeConditionHandle hNull = nullptr;
    // Covers both ways of having no handle, a null pointer to the handle and a pointer to a null
    // handle; neither may be dereferenced.
    for (DuvEnReturnCode rc :
         {duvHandleDeleteNumericAttributeCondition(nullptr), duvHandleDeleteNumericAttributeCondition(&hNull),
          duvNumericAttributeConditionReset(nullptr),
          duvNumericAttributeConditionSetValues(nullptr, "a", DuvEnAttributeType_Number, "1", 1, GT, "2", 1,
                                                LT),
          duvNumericAttributeConditionSetCCSIDAndLanguage(nullptr, 819, "en")})
        EXPECT_EQ(DuvEnReturnCode_Error_Handle, rc);
}

TEST_F(AttributeTest, BoundsAreReadAndCompared) {
    makeIndex();
    struct Case {
        const char* what;
        const char* pszName;
        DuvEnAttributeType enType;
        const char* pszMin;
        DuvEnAttributeComparison enMin;
        const char* pszMax;
        DuvEnAttributeComparison enMax;
        // Dates are compared as the number year * 10000 + month * 100 + day, so 31.12.2006 becomes
        // 20061231 and numeric order equals calendar order.
        double dMin, dMax;
        int32_t lFound;
    } cases[] = {
        {"a year of dates", "issued", DuvEnAttributeType_Date, "2005-01-01", GE, "2005-12-31", LE, 20050101,
         20051231, 1},
        {"dates in day order", "issued", DuvEnAttributeType_Date, "1.1.2004", GE, "31.12.2006", LE, 20040101,
         20061231, 3},
        {"dates exclusive", "issued", DuvEnAttributeType_Date, "2005-01-01", GT, "2006/03/01", LT, 20050101,
         20060301, 0},
        {"equal bounds inclusive", "price", DuvEnAttributeType_Number, "20", GE, "20", LE, 20, 20, 1},
        {"equal bounds exclusive", "price", DuvEnAttributeType_Number, "20", GT, "20", LT, 20, 20, 0},
        {"numbers with text", "price", DuvEnAttributeType_Number, "EUR 9.5", GT, " 1 000", LE, 9.5, 1000, 3},
        {"negative", "price", DuvEnAttributeType_Number, "-100", GT, "15", LT, -100, 15, 1},
    };
    // Two cases traced: "dates exclusive" has the limits 20050101 and 20060301, which are exactly
    // the dates of documents two and three, while document one is earlier, so nothing matches.
    // "numbers with text" skips the letters of "EUR 9.5" and the blanks in " 1 000", giving 9.5 to
    // 1000 and all three prices.
    for (const Case& c : cases) {
        const HvkItemCond& item = convert(numeric(c.pszName, c.enType, c.pszMin, c.enMin, c.pszMax, c.enMax));
        EXPECT_EQ(c.dMin, item.num_min_value) << c.what;
        EXPECT_EQ(c.dMax, item.num_max_value) << c.what;
        EXPECT_EQ(attributeNumber(c.pszName, c.enType), item.item_number) << c.what;
        EXPECT_EQ(c.lFound, count(item)) << c.what;
    }
    // A number and a date condition on one name share the map "an"; a
    // string type looks in "as"; an unknown type has no map.
    const int16_t sDate =
        convert(numeric("price", DuvEnAttributeType_Date, "1.1.2000", GE, "1.1.2001", LE)).item_number;
    const int16_t sNumber =
        convert(numeric("price", DuvEnAttributeType_Number, "1", GE, "2", LE)).item_number;
    EXPECT_EQ(sDate, sNumber);
    // Needed beside the equality check: an attribute type without a map gives 0, so two failed
    // lookups would also compare equal.
    EXPECT_NE(0, sNumber);
    EXPECT_EQ(attributeNumber("price", DuvEnAttributeType_String),
              convert(numeric("price", DuvEnAttributeType_String, "1", GE, "2", LE)).item_number);
    EXPECT_EQ(0, convert(numeric("price", static_cast<DuvEnAttributeType>(7), "1", GE, "2", LE)).item_number);

    // An unknown name is number 1, a warning of the index, and matches nothing.
    duvErrorInfoSetWarningThreshold(m_info, 0);
    // With the threshold at 0 the unknown name stays a warning and convert still returns an item.
    // At a threshold of 1 the index-search test shows a warning turning into an error instead.
    DuvTyNumericAttributeConditionHandle unknown =
        numeric("weight", DuvEnAttributeType_Number, "0", GE, "99", LE);
    const HvkItemCond& item = convert(unknown);
    EXPECT_EQ(1, item.item_number);
    EXPECT_EQ(DuvEnReturnCode_Warning, duvErrorInfoGetReturnCode(m_info));
    EXPECT_EQ(DuvEnReasonCode_Map_name_not_found, reason());
    // The range 0 to 99 covers all three prices, so the zero hits come from the attribute number
    // and not from the bounds.
    EXPECT_EQ(0, count(item));

    // Texts the readers refuse: 31 for dates, 32 for numbers, the text given.
    struct Bad {
        DuvEnAttributeType enType;
        const char* pszMin;
        const char* pszMax;
        DuvEnReasonCode enReason;
        const char* pszContext;
    } bad[] = {
        {DuvEnAttributeType_Date, "2005-12", "2006-01-01", DuvEnReasonCode_Invalid_date_attribute,
         "2005-12\n"},
        {DuvEnAttributeType_Date, "2005-01-01", "2005-13-01", DuvEnReasonCode_Invalid_date_attribute,
         "2005-13-01\n"},
        {DuvEnAttributeType_Number, "abc", "1", DuvEnReasonCode_Invalid_number_attribute, "abc\n"},
        {DuvEnAttributeType_Number, "1", "   ", DuvEnReasonCode_Invalid_number_attribute, "   \n"},
    };
    // Creation succeeds for all of these, since numeric() expects it; the text is refused at
    // conversion, by exception. The context names the bound at fault: in the second case the
    // minimum is fine and the maximum "2005-13-01" is reported.
    for (const Bad& b : bad) {
        DuvTyNumericAttributeConditionHandle h = numeric("issued", b.enType, b.pszMin, GE, b.pszMax, LE);
        const DuvClException e = raised([&] { convert(h); });
        EXPECT_EQ(b.enReason, e.getReasonCode()) << b.pszContext;
        EXPECT_STREQ(b.pszContext, e.getContext());
    }
}

// Context callbacks: what they were given, and what they answer.
struct Reader {
    // Counts the calls and also feeds the year that readDate answers, so the result shows which
    // call produced which bound.
    int calls = 0;
    // Both start at -1 so that a callback that was never reached does not look like one that was
    // given language 0.
    int32_t lLanguage = -1, lTerritory = -1;
    std::u16string text;
    bool fValid = true;
};

// Ignores the text and answers 24 December of 2000 plus the call count: the first call yields
// 20011224, the second 20021224. It claims to have parsed all n units, so a refusal can be put
// down to the valid flag alone.
DuvTyFlag readDate(const DuvTyUTF16Unit* p, uint64_t n, int32_t lLanguage, int32_t lTerritory, void* pv,
                   uint16_t* pusDay, uint16_t* pusMonth, uint16_t* pusYear, DuvTyFlag* pfValid,
                   uint64_t* pullParsed) {
    auto& r = *static_cast<Reader*>(pv);
    ++r.calls;
    r.lLanguage = lLanguage;
    r.lTerritory = lTerritory;
    // Built from pointer and length, with no reliance on a terminating zero. Later calls overwrite
    // it, so after a conversion it holds the maximum, which is read second.
    r.text.assign(p, n);
    *pusDay = 24;
    *pusMonth = 12;
    *pusYear = static_cast<uint16_t>(2000 + r.calls);
    *pfValid = r.fValid ? 1 : 0;
    *pullParsed = n;
    // Returned even when fValid is false, which separates "the callback ran" from "the text is a
    // valid date".
    return 1;
}

// Answers the number of UTF-16 units it was given, which makes the value a direct check on the
// conversion done before the callback.
DuvTyFlag readNumber(const DuvTyUTF16Unit* p, uint64_t n, int32_t, int32_t, void* pv, double* pdValue,
                     DuvTyFlag* pfValid, uint64_t* pullParsed) {
    auto& r = *static_cast<Reader*>(pv);
    ++r.calls;
    r.text.assign(p, n);
    *pdValue = static_cast<double>(n);
    *pfValid = r.fValid ? 1 : 0;
    *pullParsed = n;
    return 1;
}

TEST_F(AttributeTest, ContextCallbacksReadTheBoundsInTheConditionsLanguage) {
    makeIndex();
    // The context hands these locals back to the callbacks as pv, so conversions that use them
    // must stay within this test body.
    Reader dates, numbers;
    ASSERT_EQ(DuvEnReturnCode_Success, duvContextRegisterDateCallback(m_context, readDate, &dates));
    ASSERT_EQ(DuvEnReturnCode_Success, duvContextRegisterNumberCallback(m_context, readNumber, &numbers));

    // Latin-1 bounds under a UTF-8 query, in the condition's own CCSID.
    DuvTyNumericAttributeConditionHandle h = numeric("issued", DuvEnAttributeType_Date,
                                                     "N\xF6"
                                                     "el",
                                                     GE, "Weihnachten", LE);
    // Must come before convert, which would otherwise fill in the query's CCSID, where the single
    // byte F6 is not valid text. The literal above is split because a hex escape takes in all
    // following hex digits, and the e of "el" is one.
    duvNumericAttributeConditionSetCCSIDAndLanguage(h, 819, "de_CH");
    const HvkItemCond& item = convert(h);
    EXPECT_EQ(2, dates.calls);
    // 2001 * 10000 + 12 * 100 + 24 is the answer to the first call, so the minimum is read before
    // the maximum.
    EXPECT_EQ(20011224.0, item.num_min_value);
    EXPECT_EQ(20021224.0, item.num_max_value);
    EXPECT_EQ(u"Weihnachten", dates.text);
    const ZolClLanguage de("de_CH");
    EXPECT_EQ(de.getLanguage(), dates.lLanguage);
    EXPECT_EQ(de.getTerritory(), dates.lTerritory);
    EXPECT_EQ(0, numbers.calls);

    // No CCSID is set here, so the query's UTF-8 applies although converting h left the shared
    // converter on 819. The three bytes N, C3, B6 become two units; read as Latin-1 they would
    // give 3.0.
    DuvTyNumericAttributeConditionHandle n =
        numeric("price", DuvEnAttributeType_Number, "N\xC3\xB6", GE, "abc", LE);
    EXPECT_EQ(2.0, convert(n).num_min_value) << "two UTF-16 units of UTF-8 text";
    EXPECT_EQ(u"abc", numbers.text);

    // True without the valid flag is refused.
    dates.fValid = numbers.fValid = false;
    // Both conditions have been converted successfully before. That they now fail shows that the
    // bounds are read again at each conversion and not kept from the last one.
    EXPECT_EQ(DuvEnReasonCode_Invalid_date_attribute, raised([&] { convert(h); }).getReasonCode());
    EXPECT_EQ(DuvEnReasonCode_Invalid_number_attribute, raised([&] { convert(n); }).getReasonCode());
}

TEST_F(AttributeTest, CCSIDAndLanguageAreTakenOverOnceAndKeptUntilReset) {
    makeIndex();
    DuvTyNumericAttributeConditionHandle h = numeric("price", DuvEnAttributeType_Number, "1", GE, "2", LE);
    setQuery(819, "de_DE");
    // The first conversion writes 819 and de_DE into the condition itself. That is why the later
    // query with 1208 and fr_FR has no effect until the reset.
    convert(h);
    EXPECT_EQ(819, h->getCCSID().getNumber());
    EXPECT_EQ(ZolClLanguage("de_DE").asNumber(), h->getLanguage().asNumber());
    setQuery(1208, "fr_FR");
    convert(h);
    EXPECT_EQ(819, h->getCCSID().getNumber());
    EXPECT_EQ(819, utf16.getSourceCCSID().getNumber()) << "the query's converter follows the condition";
    EXPECT_EQ(ZolClLanguage("de_DE").asNumber(), h->getLanguage().asNumber());
    // Clears the stored CCSID and language, so the next conversion takes them from the query
    // current at that time, here 1208 and fr_FR.
    duvNumericAttributeConditionReset(h);
    convert(h);
    EXPECT_EQ(1208, h->getCCSID().getNumber());
    EXPECT_EQ(ZolClLanguage("fr_FR").asNumber(), h->getLanguage().asNumber());
}

TEST_F(AttributeTest, StringAttributeExports) {
    DuvTySearchStringHandle s = string("Mueller");
    DuvTyStringAttributeHandle h = reinterpret_cast<DuvTyStringAttributeHandle>(this);

    // A null search string is 16 and records nothing, but resets.
    duvSearchStringRespectCase(s, 9);
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleNewStringAttribute(nullptr, "author", &h, m_context));
    // Success here means that the refused call cleared whatever the error info held before it.
    EXPECT_EQ(DuvEnReturnCode_Success, duvErrorInfoGetReturnCode(m_info));
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleNewStringAttribute(s, "author", &h, nullptr));
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewStringAttribute(s, "author", nullptr, m_context));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason());
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewStringAttribute(s, nullptr, &h, m_context));
    EXPECT_EQ(nullptr, h);
    // Names up to 65534 bytes fit the 16-bit capacity with their zero.
    const std::string longest(65534, 'n'), tooLong(65535, 'n');
    // 65535 characters and the zero need 65536 bytes, one more than 16 bits can count; the
    // capacity would wrap to 0. With 65534 characters the sum is 65535, the largest that fits.
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewStringAttribute(s, tooLong.c_str(), &h, m_context));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason());
    h = attribute(s, longest.c_str());
    EXPECT_EQ(65535, h->getNameCapacity());
    EXPECT_EQ(DuvEnReturnCode_Error, duvStringAttributeSetName(h, tooLong.c_str()));
    // The refused name leaves the existing buffer alone, so the attribute remains usable under its
    // old name.
    EXPECT_EQ(65535, h->getNameCapacity());

    // The name buffer is reused while the name and its zero fit.
    DuvTyStringAttributeHandle a = attribute(s, "abcde");
    // Five characters and the zero make 6. "vwxyz" needs the same 6 and reuses the buffer;
    // "abcdef" needs 7, and the new buffer has exactly that size with no reserve.
    EXPECT_EQ(6, a->getNameCapacity());
    EXPECT_EQ(DuvEnReturnCode_Success, duvStringAttributeSetName(a, "vwxyz"));
    EXPECT_EQ(6, a->getNameCapacity());
    EXPECT_EQ(DuvEnReturnCode_Success, duvStringAttributeSetName(a, "abcdef"));
    EXPECT_EQ(7, a->getNameCapacity());
    EXPECT_STREQ("abcdef", a->getName());
    EXPECT_EQ(DuvEnReturnCode_Error, duvStringAttributeSetName(a, nullptr));

    // Reset empties the name and keeps the buffer and the search string.
    EXPECT_EQ(DuvEnReturnCode_Success, duvStringAttributeReset(a));
    EXPECT_STREQ("", a->getName());
    EXPECT_EQ(7, a->getNameCapacity());
    EXPECT_EQ(7u, a->getSearchString().getLength());

    // Records an error for the delete below to return. The last recorded attribute is a, so that
    // delete frees a, while h stays valid for the calls in the list after it.
    duvStringAttributeSetName(a, nullptr);
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleDeleteStringAttribute(&attributes.back())) << "keeps the code";
    DuvTyStringAttributeHandle hNull = nullptr;
    for (DuvEnReturnCode rc :
         {duvHandleDeleteStringAttribute(nullptr), duvHandleDeleteStringAttribute(&hNull),
          duvStringAttributeReset(nullptr), duvStringAttributeSetName(nullptr, "a"),
          duvStringAttributeSetSearchString(nullptr, s), duvStringAttributeSetSearchString(h, nullptr)})
        EXPECT_EQ(DuvEnReturnCode_Error_Handle, rc);
}

TEST_F(AttributeTest, StringValuesBecomeUtf8ItemsOfTheMapAs) {
    makeIndex();
    DuvTySearchStringHandle s = string("Mueller");
    DuvTyStringAttributeHandle h = attribute(s);
    const HvkItemCond& item = convert(h);
    EXPECT_EQ('C', item.item_type);
    EXPECT_EQ(100, item.char_precision);
    // Case-sensitive because makeIndex() defaults to RespectCase=ON and the search string states
    // no rule of its own.
    EXPECT_EQ('C', item.char_casesens);
    EXPECT_EQ(attributeNumber("author", DuvEnAttributeType_String), item.item_number);
    EXPECT_EQ(std::string("Mueller"), std::string(item.char_ptr, item.char_len));
    // The value is followed by a zero that char_len does not count.
    EXPECT_EQ(0, item.char_ptr[item.char_len]);
    EXPECT_EQ(0, item.char_mask[0]);
    EXPECT_EQ(1, count(item));

    // A Latin-1 value without CCSID takes each query's CCSID anew.
    DuvTySearchStringHandle latin = string("M\xFC");
    DuvTyStringAttributeHandle l = attribute(latin);
    setQuery(819, "de_DE");
    const HvkItemCond& latinItem = convert(l);
    EXPECT_EQ(std::string("M\xC3\xBC"), std::string(latinItem.char_ptr, latinItem.char_len));
    // Unlike a numeric condition, the string does not keep the query's CCSID. The same handle can
    // therefore give different bytes under the next query: FC is C3 BC when read as 819, but not
    // when read as 1208.
    EXPECT_FALSE(l->getSearchString().getCCSID().isValid());
    setQuery(1208, "de_DE");
    const HvkItemCond& utf8Item = convert(l);
    EXPECT_NE(std::string("M\xC3\xBC"), std::string(utf8Item.char_ptr, utf8Item.char_len));

    // 128 Latin-1 bytes are accepted as a search string but grow beyond
    // 128 bytes of UTF-8: 33, the value and message 65 as context.
    const std::string accents(128, '\xE9');
    DuvTySearchStringHandle big = string(accents);
    duvSearchStringSetCCSIDAndLanguage(big, 819, "fr_FR");
    DuvTyStringAttributeHandle b = attribute(big);
    // E9 takes two bytes in UTF-8, so 128 characters become 256, twice the limit. The limit
    // applies to the converted length, which is why creating the search string could not detect
    // it.
    const DuvClException e = raised([&] { convert(b); });
    EXPECT_EQ(DuvEnReasonCode_Invalid_string_attribute, e.getReasonCode());
    const std::string text = e.getContext();
    EXPECT_EQ(0u, text.find(accents + "\n")) << "the value first";
    // The search starts at offset 128, the newline right after the value, so the message has to
    // follow the value and not merely occur somewhere.
    EXPECT_NE(std::string::npos, text.find("\nAttribute data are too long", accents.size()));
    // The converted length is already in the item when the exception leaves, so an item must not
    // be used after a failed conversion.
    EXPECT_EQ(256, b->getItemCondition().char_len);
    // 64 of them fit exactly.
    duvSearchStringSetNewValue(big, accents.data(), 64);
    DuvTyStringAttributeHandle fits = attribute(big);
    // 64 characters at two bytes each make 128, which is still accepted. The CCSID 819 set earlier
    // survives the new value, otherwise the length would differ.
    EXPECT_EQ(128, convert(fits).char_len);

    // Masks: ASCII ones become the two bytes, others are refused; a new
    // search string without masks hands none on.
    DuvTySearchStringHandle masked = string("M*r");
    duvSearchStringSetMasks(masked, "?", 1, "*", 1);
    DuvTyStringAttributeHandle m = attribute(masked);
    // The order is reversed on the way: duvSearchStringSetMasks takes the single-character mask
    // first, but char_mask[0] holds the multiple-character mask and char_mask[1] the single one.
    EXPECT_EQ('*', convert(m).char_mask[0]);
    EXPECT_EQ('?', convert(m).char_mask[1]);
    // C2 A7 is one character in two bytes of UTF-8 and cannot go into a one-byte mask field. This
    // call and the next make one mask unsuitable at a time, so each reason code is tied to its own
    // mask.
    duvSearchStringSetMasks(masked, "?", 1, "\xC2\xA7", 2);
    DuvTyStringAttributeHandle refused = attribute(masked);
    EXPECT_EQ(DuvEnReasonCode_Invalid_multiple_character_mask,
              raised([&] { convert(refused); }).getReasonCode());
    duvSearchStringSetMasks(masked, "\xC2\xA7", 2, "*", 1);
    EXPECT_EQ(DuvEnReturnCode_Success, duvStringAttributeSetSearchString(refused, masked));
    EXPECT_EQ(DuvEnReasonCode_Invalid_single_character_mask,
              raised([&] { convert(refused); }).getReasonCode());
    EXPECT_EQ(DuvEnReturnCode_Success, duvStringAttributeSetSearchString(m, s));
    // m was converted with '*' and '?' before, so the zeros show that conversion clears the old
    // masks. Left in place, they would turn a literal '*' in the new value into a wildcard.
    EXPECT_EQ(0, convert(m).char_mask[0]);
    EXPECT_EQ(0, convert(m).char_mask[1]);

    // An unknown name is number 1 with the index's warning 403.
    duvStringAttributeSetName(h, "editor");
    EXPECT_EQ(1, convert(h).item_number);
    EXPECT_EQ(DuvEnReasonCode_Map_name_not_found, reason());
}

TEST_F(AttributeTest, StringCaseRuleFollowsTheIndex) {
    struct Case {
        bool fIndex;
        // -1 stands for a search string on which no case rule is set, as opposed to 0 (ignore
        // case) and 1 (respect case).
        int32_t lRespect;
        uint8_t chCase;
        bool fWarning;
    } cases[] = {{true, -1, 'C', false},  {true, 1, 'C', false}, {true, 0, 'N', false},
                 {false, -1, 'N', false}, {false, 1, 'N', true}, {false, 0, 'N', false}};
    for (bool fIndex : {true, false}) {
        makeIndex(fIndex);
        for (const Case& c : cases) {
            // The table serves both passes; an index is built once per case setting and cases for
            // the other one are skipped.
            if (c.fIndex != fIndex) continue;
            DuvTySearchStringHandle s = string("Meier");
            if (c.lRespect >= 0) duvSearchStringRespectCase(s, static_cast<DuvTyFlag>(c.lRespect));
            DuvTyStringAttributeHandle h = attribute(s);
            // A case-sensitive index can serve both rules, so 0 gives 'N' there without comment.
            // An index built with OFF cannot respect case: asking for 1 still gives 'N', and the
            // warning tells the caller that the request was overruled.
            EXPECT_EQ(c.chCase, convert(h).char_casesens) << fIndex << c.lRespect;
            // The case after the warning expects Success again, so a warning must not carry over
            // from one round to the next.
            EXPECT_EQ(c.fWarning ? DuvEnReturnCode_Warning : DuvEnReturnCode_Success,
                      duvErrorInfoGetReturnCode(m_info))
                << fIndex << c.lRespect;
            if (c.fWarning) {
                EXPECT_EQ(DuvEnReasonCode_Index_compliance_rule_restored, reason());
            }
        }
        // The search handle refers to the index, so it is deleted before the index is destroyed,
        // and both go before the next pass builds new ones.
        ASSERT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexSearch(&hSearch));
        duvIndexDestroy(index);
    }
}

}  // namespace
