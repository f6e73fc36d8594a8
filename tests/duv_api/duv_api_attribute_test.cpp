// The attribute value exports: date and number texts read by the built-in
// readers or the context's callbacks, languages, and the date coding.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duvapi.h"
#include "tests/duv_api/duv_search_fixture.h"

namespace {

using duvtest::SearchApiTest;

class AttributeValueTest : public SearchApiTest {
protected:
    void SetUp() override {
        SearchApiTest::SetUp();
        hSearch = search(created("values"));
    }

    DuvEnReturnCode mapDate(const std::u16string& text, const char* language = "en") {
        return duvAttributeMapDate(hSearch, text.data(), text.size(), language, &day, &month, &year);
    }
    DuvEnReturnCode mapNumber(const std::u16string& text, const char* language = "en") {
        return duvAttributeMapNumber(hSearch, text.data(), text.size(), language, &value);
    }

    DuvTyIndexSearchHandle hSearch = nullptr;
    uint16_t day = 0, month = 0, year = 0;
    double value = 0;
};

// The built-in readers: the separator and the digit counts give the order;
// only a value read with the valid flag set is a success.
struct DateCase {
    std::u16string text;
    uint16_t day, month, year; /* year 0: refused with reason 31 */
};

TEST_F(AttributeValueTest, BuiltInDateReaderGivesDayMonthYearOrReason31) {
    const DateCase cases[] = {
        {u"17.3.2005", 17, 3, 2005},
        {u"2005-03-17", 17, 3, 2005},
        {u"3/17/2005", 17, 3, 2005},
        {u"17-03-2005", 17, 3, 2005},
        {u"2007/12/31", 31, 12, 2007},
        {u"12/31/2007", 31, 12, 2007},
        {u" 31 . 12 . 2007", 31, 12, 2007},
        {u"07-12-31", 31, 12, 7},
        {u"31.12.07", 31, 12, 7},
        {u"123-12-31", 31, 12, 123},
        {u"2007-12-31 2008-01-01", 31, 12, 2007},
        {u"2005/17/03", 0, 0, 0},    // month 17
        {u"2007-13-01", 0, 0, 0},    // month 13
        {u"2007-00-01", 0, 0, 0},    // month 0
        {u"2007-12-32", 0, 0, 0},    // day 32
        {u"16383-1-1", 0, 0, 0},     // five digits
        {u"2007-12", 0, 0, 0},       // no third number
        {u"2007-12.31", 0, 0, 0},    // mixed separators
        {u"2007-12-31x", 0, 0, 0},   // text behind the date
        {u"2007-12-3112", 0, 0, 0},  // a five-digit year
        {u"1234-12-2007", 0, 0, 0},  // two long numbers
        {u"   ", 0, 0, 0},           // blanks only: no date
        {u"", 0, 0, 0},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        day = month = year = 0;
        if (c.year != 0) {
            ASSERT_EQ(DuvEnReturnCode_Success, mapDate(c.text));
            EXPECT_EQ(c.day, day);
            EXPECT_EQ(c.month, month);
            EXPECT_EQ(c.year, year);
        } else {
            ASSERT_EQ(DuvEnReturnCode_Error, mapDate(c.text));
            EXPECT_EQ(DuvEnReasonCode_Invalid_date_attribute, reason());
            EXPECT_EQ(DuvEnErrorAction_Inform, duvErrorInfoGetAction(m_info));
            EXPECT_EQ("duv_api/duv_api_attribute:147", origin());
        }
    }
}

struct NumberCase {
    std::u16string text;
    bool fValue;
    double dValue;
};

TEST_F(AttributeValueTest, BuiltInNumberReaderGivesTheFirstNumberOrReason32) {
    const NumberCase cases[] = {
        {u"-12.5", true, -12.5}, {u"1 234", true, 1234}, {u"12", true, 12},  {u"1 000", true, 1000},
        {u"12  34", true, 12},   {u"abc12", true, 12},   {u"1-2", true, 1},  {u"1.5.3", true, 1.5},
        {u".25", true, 0.25},    {u"-0", true, 0},       {u"abc", false, 0}, {u"   ", false, 0},
        {u"-", false, 0},        {u"", false, 0},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        value = 99;
        if (c.fValue) {
            ASSERT_EQ(DuvEnReturnCode_Success, mapNumber(c.text));
            EXPECT_DOUBLE_EQ(c.dValue, value);
        } else {
            ASSERT_EQ(DuvEnReturnCode_Error, mapNumber(c.text));
            EXPECT_EQ(DuvEnReasonCode_Invalid_number_attribute, reason());
            EXPECT_EQ("duv_api/duv_api_attribute:262", origin());
        }
    }
}

// A length shorter than the text hands the reader only that many units.
TEST_F(AttributeValueTest, OnlyTheGivenLengthIsRead) {
    const std::u16string date = u"2005-03-17";
    ASSERT_EQ(DuvEnReturnCode_Success,
              duvAttributeMapDate(hSearch, date.data(), 9, "en", &day, &month, &year));
    EXPECT_EQ(1, day);
    const std::u16string number = u"12345";
    ASSERT_EQ(DuvEnReturnCode_Success, duvAttributeMapNumber(hSearch, number.data(), 2, "en", &value));
    EXPECT_DOUBLE_EQ(12, value);
}

TEST_F(AttributeValueTest, LanguagesOfTheBaseTablesAreAcceptedOthersAreReason8WithTheStringAsGiven) {
    for (const char* language : {"en", "EN", "en_US", "en-us", "de_CH", "x-all", "x-unspecified"}) {
        SCOPED_TRACE(language);
        EXPECT_EQ(DuvEnReturnCode_Success, mapDate(u"2005-03-17", language));
        EXPECT_EQ(DuvEnReturnCode_Success, mapNumber(u"12", language));
    }
    for (const char* language : {"eng", "en_XX", "e", "", "zz", "En_xX"}) {
        SCOPED_TRACE(language);
        day = 0;
        ASSERT_EQ(DuvEnReturnCode_Error, mapDate(u"2005-03-17", language));
        EXPECT_EQ(DuvEnReasonCode_Invalid_language, reason());
        EXPECT_EQ(std::string("Document language") + language, context());
        EXPECT_EQ("duv_api/duv_api_attribute:130", origin());
        EXPECT_EQ(0, day);  // refused before the reader runs
        ASSERT_EQ(DuvEnReturnCode_Error, mapNumber(u"12", language));
        EXPECT_EQ(DuvEnReasonCode_Invalid_language, reason());
        EXPECT_EQ(std::string("Document language") + language, context());
        EXPECT_EQ("duv_api/duv_api_attribute:247", origin());
    }
}

// What a registered callback received, and what it answers.
struct CallbackRecord {
    int calls = 0;
    uint64_t ullLength = 0;
    int32_t lLanguage = -1, lTerritory = -1;
    DuvTyFlag fValidOnEntry = 9;
    uint64_t ullParsedOnEntry = 9;
    DuvTyFlag fAnswer = 1, fValid = 1;
    bool fThrow = false;
};

DuvTyFlag dateCallback(const DuvTyUTF16Unit*, uint64_t ullLength, int32_t lLanguage, int32_t lTerritory,
                       void* pvUserData, uint16_t* pusDay, uint16_t* pusMonth, uint16_t* pusYear,
                       DuvTyFlag* pfValid, uint64_t* pullParsed) {
    auto& r = *static_cast<CallbackRecord*>(pvUserData);
    ++r.calls;
    r.ullLength = ullLength;
    r.lLanguage = lLanguage;
    r.lTerritory = lTerritory;
    r.fValidOnEntry = *pfValid;
    r.ullParsedOnEntry = *pullParsed;
    if (r.fThrow) throw 42;
    *pusDay = 1;
    *pusMonth = 2;
    *pusYear = 3;
    *pfValid = r.fValid;
    *pullParsed = ullLength;
    return r.fAnswer;
}

DuvTyFlag numberCallback(const DuvTyUTF16Unit*, uint64_t ullLength, int32_t lLanguage, int32_t lTerritory,
                         void* pvUserData, double* pdValue, DuvTyFlag* pfValid, uint64_t* pullParsed) {
    auto& r = *static_cast<CallbackRecord*>(pvUserData);
    ++r.calls;
    r.ullLength = ullLength;
    r.lLanguage = lLanguage;
    r.lTerritory = lTerritory;
    r.fValidOnEntry = *pfValid;
    r.ullParsedOnEntry = *pullParsed;
    if (r.fThrow) throw 42;
    *pdValue = 7.5;
    *pfValid = r.fValid;
    *pullParsed = ullLength;
    return r.fAnswer;
}

// The callbacks replace the readers and are judged by the same two
// results: true and the valid flag.
TEST_F(AttributeValueTest, RegisteredCallbacksReplaceTheReadersAndAreJudgedByAnswerAndValidFlag) {
    CallbackRecord date, number;
    ASSERT_EQ(DuvEnReturnCode_Success, duvContextRegisterDateCallback(m_context, dateCallback, &date));
    ASSERT_EQ(DuvEnReturnCode_Success, duvContextRegisterNumberCallback(m_context, numberCallback, &number));

    ASSERT_EQ(DuvEnReturnCode_Success, mapDate(u"17.3.2005", "de_CH"));
    EXPECT_EQ(1, day);
    EXPECT_EQ(2, month);
    EXPECT_EQ(3, year);
    EXPECT_EQ(9u, date.ullLength);
    EXPECT_EQ(0, date.fValidOnEntry);
    EXPECT_EQ(0u, date.ullParsedOnEntry);
    ASSERT_EQ(DuvEnReturnCode_Success, mapNumber(u"-12.5", "de_CH"));
    EXPECT_DOUBLE_EQ(7.5, value);
    EXPECT_EQ(5u, number.ullLength);
    EXPECT_EQ(0, number.fValidOnEntry);
    EXPECT_EQ(0u, number.ullParsedOnEntry);
    // Both get the same language and territory numbers, a territory for
    // de_CH and none (0) for de.
    EXPECT_EQ(date.lLanguage, number.lLanguage);
    EXPECT_NE(0, date.lTerritory);
    EXPECT_EQ(date.lTerritory, number.lTerritory);
    ASSERT_EQ(DuvEnReturnCode_Success, mapDate(u"x", "de"));
    EXPECT_EQ(number.lLanguage, date.lLanguage);
    EXPECT_EQ(0, date.lTerritory);

    struct {
        DuvTyFlag fAnswer, fValid;
        DuvEnReturnCode enRc;
    } const outcomes[] = {{1, 1, DuvEnReturnCode_Success},
                          {1, 0, DuvEnReturnCode_Error},
                          {0, 1, DuvEnReturnCode_Error},
                          {0, 0, DuvEnReturnCode_Error}};
    for (const auto& o : outcomes) {
        SCOPED_TRACE(testing::Message() << int(o.fAnswer) << int(o.fValid));
        date.fAnswer = number.fAnswer = o.fAnswer;
        date.fValid = number.fValid = o.fValid;
        EXPECT_EQ(o.enRc, mapDate(u"x"));
        if (o.enRc != DuvEnReturnCode_Success) {
            EXPECT_EQ(DuvEnReasonCode_Invalid_date_attribute, reason());
        }
        EXPECT_EQ(o.enRc, mapNumber(u"x"));
        if (o.enRc != DuvEnReturnCode_Success) {
            EXPECT_EQ(DuvEnReasonCode_Invalid_number_attribute, reason());
        }
    }

    // A refused language never reaches the callback.
    const int calls = date.calls;
    EXPECT_EQ(DuvEnReturnCode_Error, mapDate(u"x", "eng"));
    EXPECT_EQ(calls, date.calls);
}

// An exception out of a callback stays inside the library.
TEST_F(AttributeValueTest, AThrowingCallbackBecomesReason7) {
    CallbackRecord date, number;
    date.fThrow = number.fThrow = true;
    ASSERT_EQ(DuvEnReturnCode_Success, duvContextRegisterDateCallback(m_context, dateCallback, &date));
    ASSERT_EQ(DuvEnReturnCode_Success, duvContextRegisterNumberCallback(m_context, numberCallback, &number));
    EXPECT_EQ(DuvEnReturnCode_Error, mapDate(u"2005-03-17"));
    EXPECT_EQ(DuvEnReasonCode_Unexpected_error, reason());
    EXPECT_EQ(DuvEnReturnCode_Error, mapNumber(u"12"));
    EXPECT_EQ(DuvEnReasonCode_Unexpected_error, reason());
    EXPECT_EQ(1, date.calls);
    EXPECT_EQ(1, number.calls);
}

TEST_F(AttributeValueTest, CodeDateIsYearMonthDayAsDecimalDigits) {
    struct {
        uint16_t usDay, usMonth, usYear;
        double dCoded;
    } const cases[] = {{17, 3, 2005, 20050317.0},
                       {31, 12, 2007, 20071231.0},
                       {0, 0, 0, 0.0},
                       {1, 1, 7, 70101.0},
                       {65535, 65535, 65535, 661969035.0}};
    for (const auto& c : cases) {
        double d = -1;
        EXPECT_EQ(DuvEnReturnCode_Success, duvAttributeCodeDate(hSearch, c.usDay, c.usMonth, c.usYear, &d));
        EXPECT_EQ(c.dCoded, d);
    }
}

// Each null argument in its check's order, then the null handle.
TEST_F(AttributeValueTest, NullArgumentsAreReason25AtTheirCheckAndANullHandleIs16) {
    const std::u16string t = u"12";
    const DuvTyUTF16Unit* p = t.data();
    double coded = -1;
    struct Case {
        const char* pszOrigin;
        std::function<DuvEnReturnCode(DuvTyIndexSearchHandle)> call;
    };
    const Case cases[] = {
        {"duv_api/duv_api_attribute:89",
         [&](DuvTyIndexSearchHandle h) {
             return duvAttributeMapDate(h, nullptr, 2, nullptr, nullptr, nullptr, nullptr);
         }},
        {"duv_api/duv_api_attribute:94",
         [&](DuvTyIndexSearchHandle h) {
             return duvAttributeMapDate(h, p, 2, nullptr, &day, &month, &year);
         }},
        {"duv_api/duv_api_attribute:99",
         [&](DuvTyIndexSearchHandle h) {
             return duvAttributeMapDate(h, p, 2, "eng", nullptr, nullptr, nullptr);
         }},
        {"duv_api/duv_api_attribute:104",
         [&](DuvTyIndexSearchHandle h) {
             return duvAttributeMapDate(h, p, 2, "eng", &day, nullptr, nullptr);
         }},
        {"duv_api/duv_api_attribute:109",
         [&](DuvTyIndexSearchHandle h) {
             return duvAttributeMapDate(h, p, 2, "eng", &day, &month, nullptr);
         }},
        {"duv_api/duv_api_attribute:179",
         [&](DuvTyIndexSearchHandle h) { return duvAttributeCodeDate(h, 1, 2, 3, nullptr); }},
        {"duv_api/duv_api_attribute:215",
         [&](DuvTyIndexSearchHandle h) { return duvAttributeMapNumber(h, nullptr, 2, nullptr, nullptr); }},
        {"duv_api/duv_api_attribute:220",
         [&](DuvTyIndexSearchHandle h) { return duvAttributeMapNumber(h, p, 2, nullptr, &value); }},
        {"duv_api/duv_api_attribute:225",
         [&](DuvTyIndexSearchHandle h) { return duvAttributeMapNumber(h, p, 2, "eng", nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszOrigin);
        EXPECT_EQ(DuvEnReturnCode_Error, c.call(hSearch));
        EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason());
        EXPECT_EQ(DuvEnErrorAction_Inform, duvErrorInfoGetAction(m_info));
        EXPECT_EQ(c.pszOrigin, origin());
        // A null handle touches nothing: the error above stays.
        EXPECT_EQ(DuvEnReturnCode_Error_Handle, c.call(nullptr));
        EXPECT_EQ(c.pszOrigin, origin());
    }
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvAttributeCodeDate(nullptr, 1, 2, 3, &coded));
    EXPECT_EQ(-1, coded);
}

// The trace records of each export: its entry location and the labels of
// its arguments in order.
struct TraceRecord {
    int32_t lType;
    std::string location, label;
};
std::vector<TraceRecord> s_trace;

void collectTrace(void*, int32_t, uint16_t, int32_t lType, const char* pszLocation, const char* pszLabel,
                  const void*, size_t) {
    s_trace.push_back(
        {lType, pszLocation != nullptr ? pszLocation : "", pszLabel != nullptr ? pszLabel : ""});
}

TEST_F(AttributeValueTest, EachExportTracesItsArgumentsUnderTheirLabels) {
    const std::u16string t = u"12";
    double d = 0;
    DuvTyFieldNumber usField = 0;
    struct Case {
        const char* pszLocation;
        std::vector<std::string> labels;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"duv_api/duv_api_field_map:62",
         {"DuvTyIndexSearchHandle", "field name", "DuvTyFieldNumber"},
         [&] { duvFieldMapNameToNumber(hSearch, "f", &usField); }},
        {"duv_api/duv_api_attrib_map:67",
         {"DuvTyIndexSearchHandle", "attribute name", "attribute type", "attribute number"},
         [&] { duvAttributeMapNameToNumber(hSearch, "a", DuvEnAttributeType_Date, &usField); }},
        {"duv_api/duv_api_attribute:68",
         {"DuvTyIndexSearchHandle", "DuvTyUTF16Unit", "attribute length", "language", "day", "month", "year"},
         [&] { mapDate(t); }},
        {"duv_api/duv_api_attribute:160",
         {"DuvTyIndexSearchHandle", "day", "month", "year", "code date"},
         [&] { duvAttributeCodeDate(hSearch, 1, 2, 3, &d); }},
        {"duv_api/duv_api_attribute:196",
         {"DuvTyIndexSearchHandle", "attribute number", "attribute length", "language", "value"},
         [&] { mapNumber(t); }},
    };
    ASSERT_EQ(DuvEnReturnCode_Success, duvTraceRegisterCallback(&collectTrace, nullptr, m_info));
    ASSERT_EQ(DuvEnReturnCode_Success, duvTraceEnable(m_info));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszLocation);
        s_trace.clear();
        c.call();
        ASSERT_FALSE(s_trace.empty());
        EXPECT_EQ(1, s_trace.front().lType);  // the entry record
        EXPECT_EQ(c.pszLocation, s_trace.front().location);
        std::vector<std::string> labels;
        for (size_t i = 1; i < s_trace.size() && s_trace[i].location == c.pszLocation && s_trace[i].lType > 2;
             ++i)
            labels.push_back(s_trace[i].label);
        EXPECT_EQ(c.labels, labels);
    }
    EXPECT_EQ(DuvEnReturnCode_Success, duvTraceDisable(m_info));
}

}  // namespace
