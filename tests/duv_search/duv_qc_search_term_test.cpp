// Search terms: their exports, their field lists, and their conversion
// into the engine's word condition on small indexes, checked field by
// field and, for the word and the case rule, by searching.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_qc_search_term.h"
#include "tests/duv_index/duv_raised.h"
#include "tests/duv_search/duv_search_fixture.h"

namespace {

using duvtest::raised;

// Strings and terms report into an error information of their own, so
// that the index's (the context's) is told apart.
class SearchTermTest : public duvtest::SearchFixture {
protected:
    // The base fixture is set up first, and a failed ASSERT here keeps the test body from running
    // without an error information.
    void SetUp() override {
        SearchFixture::SetUp();
        ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewErrorInfo(&own));
    }
    // Terms and strings report into own, so they are deleted before it. The loops take references
    // because a delete writes null into the handle. Entries a test has already deleted are null,
    // for which the delete just returns Error_Handle.
    void TearDown() override {
        for (DuvTySearchTermHandle& h : terms) duvHandleDeleteSearchTerm(&h);
        for (DuvTySearchStringHandle& h : strings) duvHandleDeleteSearchString(&h);
        duvHandleDeleteErrorInfo(&own);
        SearchFixture::TearDown();
    }
    // An index that respects case or not, with umlaut and accent
    // normalization: "Müller Café" in the title of one document, "mueller"
    // in the body of the other.
    void makeIndex(bool fRespectCase) {
        // After normalization the title holds "Mueller" and the body "mueller". A search for
        // "mueller" therefore finds one document when case is respected and two when it is not,
        // which is what the tests count.
        SearchFixture::makeIndex(std::string("RespectCase=") + (fRespectCase ? "ON" : "OFF") +
                                     "\nUmlautNormalization=ON\nAccentRemoval=ON\n",
                                 {"<doc><title>M\xC3\xBCller Caf\xC3\xA9</title><t>x</t></doc>",
                                  "<doc><body>mueller</body></doc>"});
    }
    // Keeps the handle for TearDown, so tests may create strings freely. The call returns Success
    // even after an earlier Error in own, so creating a string also gives the test a clean start.
    DuvTySearchStringHandle string(const std::string& value) {
        DuvTySearchStringHandle h = nullptr;
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleNewSearchString(value.data(), value.size(), &h, &own));
        strings.push_back(h);
        return h;
    }
    DuvTySearchTermHandle term(const std::string& value) { return term(string(value)); }
    // Takes a string that a test has prepared with masks, CCSID or case rule. These must be set
    // before the term is created, because the term does not follow later changes to the string.
    DuvTySearchTermHandle term(DuvTySearchStringHandle hString) {
        DuvTySearchTermHandle h = nullptr;
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleNewSearchTerm(hString, &h, &own));
        terms.push_back(h);
        return h;
    }
    // Converts with the fixture's current query settings, which setQuery changes and which apply
    // where the string has none of its own. The result is a reference, good while the term lives.
    // Failures arrive as a DuvClException, not as a return code.
    const HvkWordCond& convert(DuvTySearchTermHandle h) {
        return h->convert(ccsid, language, utf8, utf16, *normalizer, *hSearch);
    }
    // The word is given by pointer and length, so no terminator is assumed.
    static std::string word(const HvkWordCond& w) { return std::string(w.wordp, w.wordlen); }
    DuvEnReasonCode ownReason() const { return duvErrorInfoGetReasonCode(own); }
    DuvEnReturnCode ownCode() const { return duvErrorInfoGetReturnCode(own); }

    // The handle that strings and terms get. Index warnings such as an unknown field name go to
    // m_info instead, so a test can tell who reported.
    DuvTyErrorInfoHandle own = nullptr;
    std::vector<DuvTySearchStringHandle> strings;
    std::vector<DuvTySearchTermHandle> terms;
};

TEST_F(SearchTermTest, ExportsCheckTheirArguments) {
    makeIndex(true);
    DuvTySearchStringHandle hString = string("Haus");
    // A non-null start value, never dereferenced, so that the null check below proves the failed
    // call wrote to it.
    DuvTySearchTermHandle h = reinterpret_cast<DuvTySearchTermHandle>(this);
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewSearchTerm(nullptr, &h, &own));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, ownReason());
    EXPECT_EQ(nullptr, h);
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewSearchTerm(hString, nullptr, &own));
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleNewSearchTerm(hString, &h, nullptr));
    // The Error is from the call with the null output pointer.
    EXPECT_EQ(DuvEnReturnCode_Error, ownCode()) << "16 records nothing";
    // Expects Success although own holds an Error, so creating a term clears the recorded code.
    DuvTySearchTermHandle t = term(hString);

    struct Case {
        const char* what;
        DuvEnReturnCode enRc;
        // A plain function pointer, which a lambda without captures converts to. That is why each
        // lambda gets the term as its argument.
        DuvEnReturnCode (*call)(DuvTySearchTermHandle);
    } cases[] = {
        {"precision 1", DuvEnReturnCode_Success,
         [](DuvTySearchTermHandle x) { return duvSearchTermSetPrecision(x, 1); }},
        {"precision 100", DuvEnReturnCode_Success,
         [](DuvTySearchTermHandle x) { return duvSearchTermSetPrecision(x, 100); }},
        {"precision 0", DuvEnReturnCode_Error,
         [](DuvTySearchTermHandle x) { return duvSearchTermSetPrecision(x, 0); }},
        {"precision 101", DuvEnReturnCode_Error,
         [](DuvTySearchTermHandle x) { return duvSearchTermSetPrecision(x, 101); }},
        {"weight 32767", DuvEnReturnCode_Success,
         [](DuvTySearchTermHandle x) { return duvSearchTermSetWeight(x, 32767); }},
        {"weight -1", DuvEnReturnCode_Error,
         [](DuvTySearchTermHandle x) { return duvSearchTermSetWeight(x, -1); }},
        {"null field", DuvEnReturnCode_Error,
         [](DuvTySearchTermHandle x) { return duvSearchTermSetField(x, nullptr); }},
        {"null weighted field", DuvEnReturnCode_Error,
         [](DuvTySearchTermHandle x) { return duvSearchTermSetFieldWeight(x, nullptr, 1); }},
    };
    // The rows run in order on one term, so each refused value follows an accepted one that it
    // could have overwritten.
    for (const Case& c : cases) {
        EXPECT_EQ(c.enRc, c.call(t)) << c.what;
        if (c.enRc != DuvEnReturnCode_Success) {
            EXPECT_EQ(DuvEnReasonCode_Invalid_argument, ownReason()) << c.what;
        }
    }
    // 100 was the last accepted precision. Neither 0 nor 101, which came after it, replaced it.
    EXPECT_EQ(100, t->getWordCondition().precision) << "refused values are not stored";
    EXPECT_EQ(32767, t->getWeight());

    // Flags are true only as 1.
    EXPECT_EQ(DuvEnReturnCode_Success, duvSearchTermRespectKoreanWordBoundary(t, 1));
    EXPECT_EQ('S', t->getWordCondition().start_option);
    // The 2 comes after a 1, so the option going back to 0 shows that other values switch it off
    // and are not merely ignored.
    EXPECT_EQ(DuvEnReturnCode_Success, duvSearchTermRespectKoreanWordBoundary(t, 2));
    EXPECT_EQ(0, t->getWordCondition().start_option);
    EXPECT_EQ(DuvEnReturnCode_Success, duvSearchTermCompareStemForms(t, 1));
    EXPECT_EQ(1, t->getWordCondition().stemming);
    EXPECT_EQ(DuvEnReturnCode_Success, duvSearchTermPreferMasks(t, 1));
    EXPECT_EQ(1u, t->getWordCondition().search_flag);
    // Again a value other than 1 after a 1: the flag is cleared, and the call still succeeds.
    EXPECT_EQ(DuvEnReturnCode_Success, duvSearchTermPreferMasks(t, 255));
    EXPECT_EQ(0u, t->getWordCondition().search_flag);

    // Adding before setting is 368 with the name as context; adding keeps
    // the code recorded before.
    EXPECT_EQ(DuvEnReturnCode_Error, duvSearchTermAddField(t, "title"));
    EXPECT_EQ(DuvEnReasonCode_Invalid_call_to_add_field_name, ownReason());
    EXPECT_EQ(std::string("title\n"), duvErrorInfoGetContext(own));
    // Fields and weighted fields are separate lists, and each needs its own set call before the
    // first add.
    EXPECT_EQ(DuvEnReturnCode_Error, duvSearchTermAddFieldWeight(t, "T", 3));
    // Setting clears the Error left by the refused adds. Without that, the following add would
    // return Error as well.
    EXPECT_EQ(DuvEnReturnCode_Success, duvSearchTermSetField(t, "title"));
    EXPECT_EQ(DuvEnReturnCode_Success, duvSearchTermAddField(t, "body"));
    EXPECT_EQ(DuvEnReturnCode_Error, duvSearchTermAddField(t, nullptr));
    EXPECT_EQ(DuvEnReturnCode_Error, duvSearchTermAddField(t, "T")) << "the 8 of the null name stays";
    // The list holds title, body and T. The null name was not added, while "T" was, despite the
    // Error its call returned.
    EXPECT_EQ(3u, t->getFieldList()->getCount());

    // Null handles: 16, nothing recorded.
    DuvTySearchTermHandle hNull = nullptr;
    // Where a call takes two handles, the other one is valid, so the null one alone decides the
    // result.
    for (DuvEnReturnCode rc :
         {duvHandleDeleteSearchTerm(nullptr), duvHandleDeleteSearchTerm(&hNull),
          duvSearchTermSetNewSearchString(nullptr, hString), duvSearchTermSetNewSearchString(t, nullptr),
          duvSearchTermRespectKoreanWordBoundary(nullptr, 1), duvSearchTermCompareStemForms(nullptr, 1),
          duvSearchTermPreferMasks(nullptr, 1), duvSearchTermSetPrecision(nullptr, 5),
          duvSearchTermSetWeight(nullptr, 5), duvSearchTermSetField(nullptr, "a"),
          duvSearchTermSetFieldWeight(nullptr, "a", 1), duvSearchTermAddField(nullptr, "a"),
          duvSearchTermAddFieldWeight(nullptr, "a", 1), duvSearchTermResetToDefault(nullptr)})
        EXPECT_EQ(DuvEnReturnCode_Error_Handle, rc);
    EXPECT_EQ(DuvEnReturnCode_Error, ownCode());
    // Error is still the one from the null field name. The delete sets the entry in terms to null,
    // so TearDown does not delete the term twice.
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleDeleteSearchTerm(&terms.back())) << "delete keeps the code";
}

TEST_F(SearchTermTest, ListsGrowByTenKeepingTheirNames) {
    makeIndex(true);
    DuvTySearchTermHandle t = term("Haus");
    // Ten names fit at first. With f0 to f10 there are eleven, and the last one makes the list
    // grow from 10 to 20.
    ASSERT_EQ(DuvEnReturnCode_Success, duvSearchTermSetField(t, "f0"));
    EXPECT_EQ(10u, t->getFieldList()->getCapacity());
    for (int i = 1; i <= 10; ++i) {
        // The temporary string behind the name is gone after this statement. The names compared
        // below are right just because the list keeps its own copies.
        ASSERT_EQ(DuvEnReturnCode_Success, duvSearchTermAddField(t, ("f" + std::to_string(i)).c_str()));
    }
    // This reference is used again after the later set call, which relies on the term keeping the
    // same list object and not replacing it.
    const DuvClQcSearchTerm::FieldList& fields = *t->getFieldList();
    EXPECT_EQ(20u, fields.getCapacity());
    ASSERT_EQ(11u, fields.getCount());
    for (int i = 0; i <= 10; ++i) EXPECT_STREQ(("f" + std::to_string(i)).c_str(), fields[i].getName());

    ASSERT_EQ(DuvEnReturnCode_Success, duvSearchTermSetFieldWeight(t, "w0", 7));
    // This list starts with room for eleven, so it takes the twelfth entry, w11, to make it grow
    // to 21.
    EXPECT_EQ(11u, t->getFieldWeightList()->getCapacity());
    for (int i = 1; i <= 11; ++i) {
        ASSERT_EQ(DuvEnReturnCode_Success, duvSearchTermAddFieldWeight(t, ("w" + std::to_string(i)).c_str(),
                                                                       static_cast<int16_t>(-i)));
    }
    const DuvClQcSearchTerm::FieldWeightList& weights = *t->getFieldWeightList();
    EXPECT_EQ(21u, weights.getCapacity());
    EXPECT_STREQ("w11", weights[11].getName());
    // The entries get weights of -1 to -11. The same -1 is refused as the weight of a whole term.
    EXPECT_EQ(-11, weights[11].getWeight()) << "weights are not range-checked";
    EXPECT_EQ(7, weights[0].getWeight());

    // A set empties the list, which keeps its room.
    ASSERT_EQ(DuvEnReturnCode_Success, duvSearchTermSetField(t, "only"));
    // The reference taken before the set shows the new content: eleven names became one, while the
    // room for 20 stayed.
    EXPECT_EQ(1u, fields.getCount());
    EXPECT_EQ(20u, fields.getCapacity());
    EXPECT_STREQ("only", fields[0].getName());
}

// One conversion: how the term is set up, and what the word condition holds.
struct FieldCase {
    const char* what;
    std::vector<const char*> fields;
    // Names with their weights, in the order in which they are added.
    std::vector<std::pair<const char*, int16_t>> weighted;
    // The weight of the term itself, set through duvSearchTermSetWeight.
    int16_t sWeight;
    // 0 expects no restriction to a field. Otherwise the test asks the index for the number of the
    // first field name and compares with that.
    uint16_t usFldNumber;             // when no range array
    // Repeated names are kept: title, body, title gives three entries, not two.
    std::vector<const char*> ranges;  // field names of the range entries
    // The weight member has two meanings. Without weighted fields it is the term's weight, so 4
    // stays 4. With them it is the number of weight entries, so a term weight of 3 and one
    // weighted field give 2.
    int16_t sWordWeight;
    // A term weight above 0 becomes an entry of its own for field 0, ahead of the named fields: 3
    // and T with 5 give {0, 3} and {T, 5}. At weight 0 this entry is left out.
    std::vector<std::pair<const char*, int16_t>> weightEntries;  // "" is field 0
};

TEST_F(SearchTermTest, FieldsAndFieldWeightsBecomeEngineEntries) {
    makeIndex(true);
    const FieldCase cases[] = {
        {"no field", {}, {}, 4, 0, {}, 4, {}},
        {"one field", {"body"}, {}, 0, 2, {}, 0, {}},
        {"several fields", {"title", "body", "title"}, {}, 0, 3, {"title", "body", "title"}, 0, {}},
        {"weight above 0", {}, {{"T", 5}}, 3, 0, {}, 2, {{"", 3}, {"T", 5}}},
        {"weight 0", {}, {{"T", 5}, {"title", -2}}, 0, 0, {}, 2, {{"T", 5}, {"title", -2}}},
    };
    for (const FieldCase& c : cases) {
        // A new term for each row, because fields and weights set for one would carry over to the
        // next.
        DuvTySearchTermHandle t = term("Haus");
        // The first name has to go through the set call, since adding to a list that was never set
        // is refused.
        for (size_t i = 0; i < c.fields.size(); ++i)
            (i == 0 ? duvSearchTermSetField : duvSearchTermAddField)(t, c.fields[i]);
        for (size_t i = 0; i < c.weighted.size(); ++i)
            (i == 0 ? duvSearchTermSetFieldWeight : duvSearchTermAddFieldWeight)(t, c.weighted[i].first,
                                                                                 c.weighted[i].second);
        duvSearchTermSetWeight(t, c.sWeight);
        const HvkWordCond& w = convert(t);
        if (c.ranges.empty()) {
            EXPECT_EQ(nullptr, w.pFieldRange) << c.what;
            // With one field, fld_number is the number of that field and there is no array.
            EXPECT_EQ(c.usFldNumber == 0 ? 0 : fieldNumber(c.fields[0]), w.fld_number) << c.what;
        } else {
            ASSERT_NE(nullptr, w.pFieldRange) << c.what;
            // With several fields, fld_number changes its meaning to the number of range entries,
            // so the pointer has to be looked at first.
            ASSERT_EQ(c.ranges.size(), w.fld_number) << c.what;
            for (size_t i = 0; i < c.ranges.size(); ++i) {
                // Each named field becomes a range that starts and ends at the same number.
                EXPECT_EQ(fieldNumber(c.ranges[i]), w.pFieldRange[i].fld_start_num) << c.what << i;
                EXPECT_EQ(fieldNumber(c.ranges[i]), w.pFieldRange[i].fld_end_num) << c.what << i;
            }
        }
        EXPECT_EQ(c.sWordWeight, w.weight) << c.what;
        if (c.weightEntries.empty()) {
            EXPECT_EQ(nullptr, w.pFieldWeight) << c.what;
        } else {
            ASSERT_NE(nullptr, w.pFieldWeight) << c.what;
            for (size_t i = 0; i < c.weightEntries.size(); ++i) {
                const char* pszField = c.weightEntries[i].first;
                const uint16_t usField = *pszField == 0 ? 0 : fieldNumber(pszField);
                EXPECT_EQ(usField, w.pFieldWeight[i].fld_start_num) << c.what << i;
                EXPECT_EQ(usField, w.pFieldWeight[i].fld_end_num) << c.what << i;
                EXPECT_EQ(c.weightEntries[i].second, w.pFieldWeight[i].weight) << c.what << i;
            }
        }
    }
    // m_info belongs to the index, so Success here means that none of the field names above was
    // missing from it.
    EXPECT_EQ(DuvEnReturnCode_Success, duvErrorInfoGetReturnCode(m_info));

    // The numbers are the index's: a restriction finds the word only in
    // its field.
    for (const auto& [pszField, lFound] :
         std::vector<std::pair<const char*, int32_t>>{{"title", 1}, {"body", 1}, {"T", 0}}) {
        DuvTySearchStringHandle s = string("mueller");
        // The index respects case and the title holds "Mueller". Without this rule the search in
        // the title would find nothing, and the field restriction could not be told from the case.
        duvSearchStringRespectCase(s, 0);
        DuvTySearchTermHandle t = term(s);
        duvSearchTermSetField(t, pszField);
        EXPECT_EQ(lFound, count(convert(t))) << pszField;
    }

    // An unknown name is field 1 with the warning 403 in the index's error
    // information; the conversion goes on.
    DuvTySearchTermHandle t = term("Haus");
    duvSearchTermSetField(t, "nosuch");
    // A threshold of 1 would turn the warning into an Error with another reason. At 0 it stays a
    // Warning with its own reason.
    duvErrorInfoSetWarningThreshold(m_info, 0);
    const HvkWordCond& w = convert(t);
    EXPECT_EQ(1, w.fld_number);
    EXPECT_EQ(DuvEnReturnCode_Warning, duvErrorInfoGetReturnCode(m_info));
    EXPECT_EQ(DuvEnReasonCode_Map_name_not_found, duvErrorInfoGetReasonCode(m_info));
    EXPECT_EQ("Haus", word(w));
}

TEST_F(SearchTermTest, TheCaseRuleIsSettledAgainstTheIndex) {
    struct Case {
        bool fIndexRespectsCase;
        // At -1 the rule is not set at all, and the term follows the index: 'C' where the index
        // respects case, 'N' where it does not.
        int32_t lRespect;  // -1: not set
        uint8_t chExpected;
        // True for a single combination: the string asks for case where the index does not keep
        // it. The index wins with 'N', a warning is recorded, and both documents are found.
        bool fWarning;
        int32_t lFound;  // documents "mueller" finds
    } cases[] = {
        {true, -1, 'C', false, 1},  {true, 1, 'C', false, 1}, {true, 0, 'N', false, 2},
        {false, -1, 'N', false, 2}, {false, 1, 'N', true, 2}, {false, 0, 'N', false, 2},
    };
    // The term reports into an error information of its own: the warning
    // goes to the search string's.
    DuvTyErrorInfoHandle termInfo = nullptr;
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewErrorInfo(&termInfo));
    // One index serves the rows that share its setting, so just two are built.
    for (bool fIndex : {true, false}) {
        makeIndex(fIndex);
        for (const Case& c : cases) {
            if (c.fIndexRespectsCase != fIndex) continue;
            const std::string what = std::string(fIndex ? "on " : "off ") + std::to_string(c.lRespect);
            DuvTySearchStringHandle s = string("mueller");
            // Besides setting the rule, this call clears own. The row after the warning can
            // therefore expect Success again.
            if (c.lRespect >= 0) duvSearchStringRespectCase(s, static_cast<DuvTyFlag>(c.lRespect));
            DuvTySearchTermHandle t = nullptr;
            // Not created through term(), which would report into own and leave the deletion to
            // TearDown. This term has to go before termInfo is deleted.
            ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewSearchTerm(s, &t, &termInfo));
            const HvkWordCond& w = convert(t);
            EXPECT_EQ(c.chExpected, w.casesens) << what;
            EXPECT_EQ(c.fWarning ? DuvEnReturnCode_Warning : DuvEnReturnCode_Success, ownCode()) << what;
            if (c.fWarning) {
                EXPECT_EQ(DuvEnReasonCode_Index_compliance_rule_restored, ownReason()) << what;
            }
            EXPECT_EQ(DuvEnReturnCode_Success, duvErrorInfoGetReturnCode(termInfo)) << what;
            EXPECT_EQ(c.lFound, count(w)) << what;
            EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteSearchTerm(&t));
        }
        // The next round builds a new index, so the search on this one is closed first and the
        // index destroyed after it.
        ASSERT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexSearch(&hSearch));
        duvIndexDestroy(index);
    }
    duvHandleDeleteErrorInfo(&termInfo);
}

TEST_F(SearchTermTest, TheWordIsNormalizedUtf8) {
    makeIndex(true);
    // UTF-8 "Müller Café" (the query's CCSID), normalized by the index.
    DuvTySearchTermHandle t = term("M\xC3\xBCller");
    const HvkWordCond& w = convert(t);
    // The umlaut becomes "ue", but the capital M stays because this index respects case.
    EXPECT_EQ("Mueller", word(w));
    EXPECT_EQ('W', w.type);
    EXPECT_EQ(100, w.precision);
    // Just the title matches: the "mueller" in the other document's body differs in case.
    EXPECT_EQ(1, count(w));

    // Latin-1 bytes with the string's own CCSID, under a UTF-8 query.
    DuvTySearchStringHandle s = string("Caf\xE9");
    ASSERT_EQ(DuvEnReturnCode_Success, duvSearchStringSetCCSIDAndLanguage(s, 819, "fr_FR"));
    // The term is created inside the call, but terms keeps it alive, so the reference stays good.
    const HvkWordCond& w2 = convert(term(s));
    EXPECT_EQ("Cafe", word(w2));
    EXPECT_EQ(1, count(w2));

    // Without CCSID the query's is taken: the same bytes under a Latin-1 query.
    setQuery(819, "fr_FR");
    EXPECT_EQ("Cafe", word(convert(term("Caf\xE9"))));
    EXPECT_EQ(819, utf16.getSourceCCSID().getNumber());

    // A CCSID without a conversion route is 11, the CCSID as context.
    setQuery(4, "fr_FR");
    const DuvClException e = raised([&] { convert(term("Cafe")); });
    EXPECT_EQ(DuvEnReasonCode_Ccsid_not_supported, e.getReasonCode());
    EXPECT_STREQ("4\n", e.getContext());
}

TEST_F(SearchTermTest, MasksMustBeOneUtf8Byte) {
    makeIndex(true);
    DuvTySearchStringHandle s = string("ab?c*");
    ASSERT_EQ(DuvEnReturnCode_Success, duvSearchStringSetMasks(s, "?", 1, "*", 1));
    const HvkWordCond& w = convert(term(s));
    // The order is the reverse of the set call: the multiple mask goes into mask[0] and the single
    // one into mask[1].
    EXPECT_EQ('*', w.mask[0]);
    EXPECT_EQ('?', w.mask[1]);

    struct Case {
        const char* what;
        const char* pSingle;
        const char* pMultiple;
        uint16_t usCCSID;
        DuvEnReasonCode enReason;
        // The context shows the mask in the bytes it was set with. The Latin-1 mask is reported as
        // the one byte E9, not as the two bytes C3 A9 it becomes in UTF-8.
        const char* pszContext;
    } cases[] = {
        {"two UTF-8 bytes as single", "\xC3\xA9", "*", 1208, DuvEnReasonCode_Invalid_single_character_mask,
         "\xC3\xA9\n"},
        {"two UTF-8 bytes as multiple", "?", "\xC3\xA9", 1208,
         DuvEnReasonCode_Invalid_multiple_character_mask, "\xC3\xA9\n"},
        {"one Latin-1 byte that grows", "\xE9", "*", 819, DuvEnReasonCode_Invalid_single_character_mask,
         "\xE9\n"},
    };
    for (const Case& c : cases) {
        DuvTySearchStringHandle m = string("abc");
        duvSearchStringSetCCSIDAndLanguage(m, c.usCCSID, "en_US");
        // Setting a mask checks its length against six bytes and leaves the encoding aside. Two
        // bytes, or one that grows to two, therefore pass here and fail at conversion.
        ASSERT_EQ(DuvEnReturnCode_Success,
                  duvSearchStringSetMasks(m, c.pSingle, strlen(c.pSingle), c.pMultiple, strlen(c.pMultiple)))
            << c.what << ": accepted when set";
        DuvTySearchTermHandle t = term(m);
        const DuvClException e = raised([&] { convert(t); });
        EXPECT_EQ(c.enReason, e.getReasonCode()) << c.what;
        EXPECT_STREQ(c.pszContext, e.getContext()) << c.what;
    }

    // Thai text refuses masks at conversion, not when they are set.
    DuvTySearchStringHandle thai = string("abc");
    ASSERT_EQ(DuvEnReturnCode_Success, duvSearchStringSetCCSIDAndLanguage(thai, 1208, "th"));
    DuvTySearchTermHandle plain = term(thai);
    // Thai text as such converts, so the exception below is due to the masks alone.
    EXPECT_EQ("abc", word(convert(plain)));
    ASSERT_EQ(DuvEnReturnCode_Success, duvSearchStringSetMasks(thai, "?", 1, "*", 1));
    // A new term is needed: plain was created before the masks were set and does not have them.
    DuvTySearchTermHandle masked = term(thai);
    EXPECT_EQ(DuvEnReasonCode_Masking_not_supported, raised([&] { convert(masked); }).getReasonCode());
    // Under a Thai query, a string of another language keeps its masks.
    setQuery(1208, "th");
    // s converted under the first query. It has no language of its own, so it now takes Thai from
    // the query and is refused.
    EXPECT_EQ(DuvEnReasonCode_Masking_not_supported, raised([&] { convert(term(s)); }).getReasonCode());
    // Setting CCSID and language keeps the masks, so the same string converts again, now
    // independent of the query's language.
    duvSearchStringSetCCSIDAndLanguage(s, 1208, "en_US");
    EXPECT_EQ('?', convert(term(s)).mask[1]);
}

TEST_F(SearchTermTest, ConversionsRepeatAndResetRestoresTheDefaults) {
    makeIndex(true);
    DuvTySearchStringHandle s = string("Haus");
    duvSearchStringSetMasks(s, "?", 1, "*", 1);
    // Every setting made from here on differs from its default, so the reset checked further down
    // has something to undo.
    DuvTySearchTermHandle t = term(s);
    duvSearchTermSetField(t, "title");
    duvSearchTermAddField(t, "body");
    duvSearchTermSetFieldWeight(t, "T", 9);
    duvSearchTermSetWeight(t, 2);
    duvSearchTermSetPrecision(t, 70);
    duvSearchTermCompareStemForms(t, 1);
    duvSearchTermRespectKoreanWordBoundary(t, 1);
    duvSearchTermPreferMasks(t, 1);

    // Copied, because converting the same term again may change the object the reference points
    // to. The copy's pointers still lead into the term, so word, ranges and weights are copied
    // separately below.
    const HvkWordCond first = convert(t);
    const std::string firstWord = word(first);
    const std::vector<HvkFieldRange> ranges(first.pFieldRange, first.pFieldRange + first.fld_number);
    // weight is an entry count here: one entry for the term's weight of 2 and one for T with 9.
    const std::vector<HvkFieldWeight> weights(first.pFieldWeight, first.pFieldWeight + first.weight);
    // A second conversion, for a query of another CCSID, gives the same.
    setQuery(819, "de_DE");
    const HvkWordCond& again = convert(t);
    // "Haus" is plain ASCII and has the same bytes in either CCSID, so the word has to be equal
    // although the query changed.
    EXPECT_EQ(firstWord, word(again));
    EXPECT_EQ(0, memcmp(ranges.data(), again.pFieldRange, ranges.size() * sizeof(HvkFieldRange)));
    EXPECT_EQ(0, memcmp(weights.data(), again.pFieldWeight, weights.size() * sizeof(HvkFieldWeight)));
    // Both conversions are checked for the same counts: a second one must not append its fields or
    // weights to those of the first.
    for (const HvkWordCond* w : {&first, &again}) {
        EXPECT_EQ(2, w->fld_number);
        EXPECT_EQ(2, w->weight);
        EXPECT_EQ(70, w->precision);
        EXPECT_EQ(1, w->stemming);
        EXPECT_EQ('S', w->start_option);
        EXPECT_EQ(1u, w->search_flag);
        EXPECT_EQ('*', w->mask[0]);
    }

    // A new search string without masks hands none on.
    DuvTySearchStringHandle plain = string("Baum");
    // Just the string is replaced. The fields, weights and flags of the term are left in place
    // until the reset.
    ASSERT_EQ(DuvEnReturnCode_Success, duvSearchTermSetNewSearchString(t, plain));
    EXPECT_EQ(0, convert(t).mask[0]);

    EXPECT_EQ(DuvEnReturnCode_Success, duvSearchTermResetToDefault(t));
    const HvkWordCond& reset = convert(t);
    // The reset returns the term's settings to their defaults but keeps its search string.
    EXPECT_EQ("Baum", word(reset));
    EXPECT_EQ(100, reset.precision);
    EXPECT_EQ(0, reset.weight);
    EXPECT_EQ(0, reset.fld_number);
    // The earlier conversions had filled both arrays, so the null pointers show that the reset
    // reaches the condition and not just the lists.
    EXPECT_EQ(nullptr, reset.pFieldRange);
    EXPECT_EQ(nullptr, reset.pFieldWeight);
    EXPECT_EQ(0, reset.stemming);
    EXPECT_EQ(0, reset.start_option);
    EXPECT_EQ(0u, reset.search_flag);
    // The lists stay, so adding works again.
    EXPECT_EQ(DuvEnReturnCode_Success, duvSearchTermAddField(t, "body"));

    // Deleting the search string does not touch the term.
    DuvTySearchStringHandle gone = string("Garten");
    DuvTySearchTermHandle kept = term(gone);
    // Sets the entry in strings to null, so TearDown does not delete it twice. The term converts
    // afterwards, so it must hold its own copy of the string.
    duvHandleDeleteSearchString(&strings.back());
    EXPECT_EQ("Garten", word(convert(kept)));
}

}  // namespace
