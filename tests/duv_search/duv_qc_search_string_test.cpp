// Search strings through their exports: the value, CCSID and language,
// case rule and masks, which calls keep an earlier return code, and the
// copy and assignment that search terms and string attributes make.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "duv_errinfo.h"
#include "duv_qc_search_string.h"
#include "duvapi.h"
#include "tests/duv_api/duv_tree_fixture.h"

namespace {

// Keeps one string handle per test, created by make() against the inherited m_info. Tests that
// need other strings hold them in local variables and delete them themselves, because TearDown
// knows just hString.
class SearchStringTest : public DuvTreeTest {
protected:
    // The string was created with m_info as its error information, so it is deleted before the
    // base class tears down.
    void TearDown() override {
        // The handle is null when a test never called make() or has deleted the string itself.
        // Deleting sets the handle to null, so this check prevents a second delete.
        if (hString != nullptr) {
            duvHandleDeleteSearchString(&hString);
        }
        DuvTreeTest::TearDown();
    }
    // Stores the new handle in hString. A second call in one test would overwrite the first handle
    // and leave its string undeleted. EXPECT is used because ASSERT cannot appear in a function
    // that returns a value.
    DuvTySearchStringHandle make(const std::string& value) {
        EXPECT_EQ(DuvEnReturnCode_Success,
                  duvHandleNewSearchString(value.data(), value.size(), &hString, &m_info));
        return hString;
    }
    // What m_info holds can differ from what the last call returned: a refused mask returns Error
    // but records a Warning, so the tests check both.
    DuvEnReasonCode reason() const { return duvErrorInfoGetReasonCode(m_info); }
    DuvEnReturnCode recorded() const { return duvErrorInfoGetReturnCode(m_info); }

    DuvTySearchStringHandle hString = nullptr;
};

TEST_F(SearchStringTest, CreationTakesOneTo128Bytes) {
    // One byte more than the longest accepted value, so that the 129-byte case still points at
    // real memory.
    const std::string bytes(129, 'a');
    struct Case {
        const char* what;
        const char* pValue;
        uint64_t ullLength;
        DuvEnReturnCode enRc;
    } cases[] = {
        {"one byte", bytes.data(), 1, DuvEnReturnCode_Success},
        {"128 bytes", bytes.data(), 128, DuvEnReturnCode_Success},
        {"129 bytes", bytes.data(), 129, DuvEnReturnCode_Error},
        {"no byte", bytes.data(), 0, DuvEnReturnCode_Error},
        {"null value", nullptr, 5, DuvEnReturnCode_Error},
    };
    for (const Case& c : cases) {
        // Starts as a non-null address that is never dereferenced. If a refused creation left the
        // handle alone, the null check below would fail.
        DuvTySearchStringHandle h = reinterpret_cast<DuvTySearchStringHandle>(this);
        EXPECT_EQ(c.enRc, duvHandleNewSearchString(c.pValue, c.ullLength, &h, &m_info)) << c.what;
        if (c.enRc == DuvEnReturnCode_Success) {
            // ASSERT ends the test here, because the next lines dereference the handle.
            ASSERT_NE(nullptr, h) << c.what;
            EXPECT_EQ(c.ullLength, h->getLength()) << c.what;
            // Compared by length, since the value is cut out of a longer run of bytes and has no
            // terminator of its own at 1 or 128.
            EXPECT_EQ(0, memcmp(bytes.data(), h->getValue(), c.ullLength)) << c.what;
            EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteSearchString(&h));
        } else {
            EXPECT_EQ(nullptr, h) << c.what << ": no handle";
            EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason()) << c.what;
        }
    }
    // Without a place for the handle the call still has m_info, so it can record the reason,
    // unlike the calls below.
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewSearchString("a", 1, nullptr, &m_info));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason());

    // No error information: 16 and nothing recorded.
    DuvTySearchStringHandle h = nullptr;
    // Error information can be absent in two ways: a null pointer, or a pointer to a null handle.
    // Both give Error_Handle.
    DuvTyErrorInfoHandle hNoInfo = nullptr;
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleNewSearchString("a", 1, &h, nullptr));
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleNewSearchString("a", 1, &h, &hNoInfo));
    // The Error left by the null output pointer above is still there, which shows that the two
    // calls did not clear or replace it.
    EXPECT_EQ(DuvEnReturnCode_Error, recorded());
    // The two failed creations left h null, so &h here tests a valid pointer to a null handle.
    for (DuvEnReturnCode rc :
         {duvHandleDeleteSearchString(nullptr), duvHandleDeleteSearchString(&h),
          duvSearchStringSetCCSIDAndLanguage(nullptr, 819, "en"), duvSearchStringSetNewValue(nullptr, "a", 1),
          duvSearchStringRespectCase(nullptr, 1), duvSearchStringSetMasks(nullptr, "?", 1, "*", 1),
          duvSearchStringResetToDefault(nullptr)})
        EXPECT_EQ(DuvEnReturnCode_Error_Handle, rc);
}

TEST_F(SearchStringTest, CCSIDAndLanguageAreStoredEvenWhenRefused) {
    make("Haus");
    struct Case {
        DuvTyCCSID usCCSID;
        const char* pszLanguage;
        DuvEnReturnCode enRc;
        DuvEnReasonCode enReason;
        // Whether the string holds a language after the call. With CCSID 0 and "en" the call
        // fails, yet the language is kept. With CCSID 0 and "xx" both are wrong, and the language
        // is the one reported.
        bool fLanguageSet;
    } cases[] = {
        {819, "de_DE", DuvEnReturnCode_Success, DuvEnReasonCode_Success, true},
        {819, "xx", DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_language, false},
        {819, "de_XX", DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_language, false},
        {0, "en", DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_ccsid, true},
        {0, "xx", DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_language, false},
    };
    // The rows run in order on one string. The first sets a language, so the false in the second
    // shows that a refused language also removes the one held before.
    for (const Case& c : cases) {
        EXPECT_EQ(c.enRc, duvSearchStringSetCCSIDAndLanguage(hString, c.usCCSID, c.pszLanguage))
            << c.pszLanguage;
        if (c.enRc != DuvEnReturnCode_Success) {
            EXPECT_EQ(c.enReason, reason()) << c.pszLanguage;
        }
        // The CCSID is stored whatever the outcome: 819 with "xx" fails and still leaves 819.
        EXPECT_EQ(c.usCCSID, hString->getCCSID().getNumber()) << c.pszLanguage;
        EXPECT_EQ(c.fLanguageSet, hString->isLanguageSet()) << c.pszLanguage;
    }
    // A null language changes nothing.
    EXPECT_EQ(DuvEnReturnCode_Error, duvSearchStringSetCCSIDAndLanguage(hString, 1208, nullptr));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason());
    // The 0 comes from the last row of the table. Had the null language been checked after
    // storing, this would be 1208.
    EXPECT_EQ(0, hString->getCCSID().getNumber());
}

TEST_F(SearchStringTest, MasksAreAcceptedOrRefusedWhole) {
    make("ab?c*");
    EXPECT_EQ(DuvEnReturnCode_Success, duvSearchStringSetMasks(hString, "?", 1, "*", 1));
    EXPECT_TRUE(hString->hasMasks());

    // A refused mask is a warning that fails the call; the masks accepted
    // before stay.
    EXPECT_EQ(DuvEnReturnCode_Error, duvSearchStringSetMasks(hString, "1234567", 7, "%", 1));
    EXPECT_EQ(DuvEnReturnCode_Warning, recorded());
    EXPECT_EQ(DuvEnReasonCode_Invalid_single_character_mask, reason());
    // The valid "%" of the refused call was not taken either: the multiple mask is still "*".
    EXPECT_EQ(std::string("?"), std::string(hString->getSingleMask(), hString->getSingleMaskLength()));
    EXPECT_EQ(std::string("*"), std::string(hString->getMultipleMask(), hString->getMultipleMaskLength()));

    // Here the single mask is valid and the multiple one has seven bytes. That "?" survives shows
    // that both are checked before either is stored.
    EXPECT_EQ(DuvEnReturnCode_Error, duvSearchStringSetMasks(hString, "_", 1, "1234567", 7));
    EXPECT_EQ(DuvEnReasonCode_Invalid_multiple_character_mask, reason());
    EXPECT_EQ(std::string("?"), std::string(hString->getSingleMask(), hString->getSingleMaskLength()));

    // Six bytes each are accepted.
    EXPECT_EQ(DuvEnReturnCode_Success, duvSearchStringSetMasks(hString, "123456", 6, "abcdef", 6));
    EXPECT_EQ(6u, hString->getSingleMaskLength());

    // A null or empty mask clears both first, and still marks masks as given.
    EXPECT_EQ(DuvEnReturnCode_Error, duvSearchStringSetMasks(hString, "?", 1, nullptr, 1));
    EXPECT_EQ(DuvEnReasonCode_Invalid_multiple_character_mask, reason());
    // The "?" passed with the null mask was valid, but the six-byte masks from before are gone and
    // it was not stored in their place.
    EXPECT_EQ(0u, hString->getSingleMaskLength());
    EXPECT_EQ(0u, hString->getMultipleMaskLength());
    EXPECT_TRUE(hString->hasMasks());
    EXPECT_EQ(DuvEnReturnCode_Error, duvSearchStringSetMasks(hString, "", 0, "*", 1));
    EXPECT_EQ(DuvEnReasonCode_Invalid_single_character_mask, reason());

    // The warning counts towards the threshold: at 1 it becomes reason 38.
    duvErrorInfoSetWarningThreshold(m_info, 1);
    // Both masks are missing. The return value is Error as before, but the recorded code rises
    // from Warning to Error and the mask reason is replaced.
    EXPECT_EQ(DuvEnReturnCode_Error, duvSearchStringSetMasks(hString, nullptr, 0, nullptr, 0));
    EXPECT_EQ(DuvEnReturnCode_Error, recorded());
    EXPECT_EQ(DuvEnReasonCode_Too_many_warnings, reason());
}

TEST_F(SearchStringTest, OnlySomeCallsClearTheRecordedCode) {
    make("Haus");
    // Just 0 and 1 are valid for the case rule. The refused 2 leaves the rule unset and an Error
    // in m_info, which the next calls build on.
    EXPECT_EQ(DuvEnReturnCode_Error, duvSearchStringRespectCase(hString, 2));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason());
    EXPECT_EQ(DuvClQcSearchString::CASE_NOT_SET, hString->getRespectCase());

    // A new value keeps the 8 recorded before, and is taken all the same.
    EXPECT_EQ(DuvEnReturnCode_Error, duvSearchStringSetNewValue(hString, "Baum", 4));
    EXPECT_EQ(std::string("Baum"), std::string(hString->getValue(), hString->getLength()));
    // With an Error already recorded, these three calls would return Error even if they took the
    // value. The length of 4 checked below is what proves that "Baum" stayed.
    EXPECT_EQ(DuvEnReturnCode_Error, duvSearchStringSetNewValue(hString, "x", 129));
    EXPECT_EQ(DuvEnReturnCode_Error, duvSearchStringSetNewValue(hString, nullptr, 1));
    EXPECT_EQ(DuvEnReturnCode_Error, duvSearchStringSetNewValue(hString, "x", 0));
    EXPECT_EQ(4u, hString->getLength());
    // The case rule clears it.
    EXPECT_EQ(DuvEnReturnCode_Success, duvSearchStringRespectCase(hString, 1));
    EXPECT_EQ(DuvEnReturnCode_Success, duvSearchStringSetNewValue(hString, "Au", 2));
    EXPECT_EQ(4u, hString->getCapacity()) << "a shorter value reuses the buffer";
    // Six bytes do not fit into four, so the buffer grows to exactly the new length.
    EXPECT_EQ(DuvEnReturnCode_Success, duvSearchStringSetNewValue(hString, "Garten", 6));
    EXPECT_EQ(6u, hString->getCapacity());

    // Reset: empty value and no settings, but the case rule stays.
    duvSearchStringSetCCSIDAndLanguage(hString, 819, "de");
    duvSearchStringSetMasks(hString, "?", 1, "*", 1);
    // The refused 2 leaves an Error behind. The Success of the reset therefore shows that it
    // clears the code, and the rule set to 1 earlier is the one that must survive.
    duvSearchStringRespectCase(hString, 2);
    EXPECT_EQ(DuvEnReturnCode_Success, duvSearchStringResetToDefault(hString));
    EXPECT_EQ(0u, hString->getLength());
    EXPECT_EQ(nullptr, hString->getValue());
    EXPECT_FALSE(hString->isLanguageSet());
    EXPECT_FALSE(hString->getCCSID().isValid());
    EXPECT_FALSE(hString->hasMasks());
    EXPECT_EQ(DuvClQcSearchString::CASE_RESPECTED, hString->getRespectCase());

    // Deleting keeps the recorded code.
    duvSearchStringRespectCase(hString, 7);
    // Error is what the refused case rule 7 recorded. The deletion itself succeeded, as the null
    // handle shows.
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleDeleteSearchString(&hString));
    EXPECT_EQ(nullptr, hString);
}

// A callback that counts its calls, to show the whole state is copied.
void countCall(DuvTyErrorInfoHandle, void* pv) { ++*static_cast<int*>(pv); }

TEST(SearchStringCopy, CopiesShareTheErrorInformationAssignmentCopiesItsState) {
    // Declared before the strings that point to them, so they are destroyed after them.
    DuvClErrorInfo source, target;
    // Seven bytes for six characters, because ß takes two bytes in UTF-8.
    DuvClQcSearchString a("Straße", 7, &source);
    a.setCCSIDAndLanguage(1208, "de_DE");
    a.setRespectCase(1);
    ASSERT_EQ(DuvEnReasonCode_Success, a.setMasks("?", 1, "*", 1));

    const DuvClQcSearchString copy(a);
    EXPECT_EQ(&source, copy.getErrorInfo());
    EXPECT_NE(a.getValue(), copy.getValue()) << "a buffer of its own";
    EXPECT_EQ(std::string("Straße"), std::string(copy.getValue(), copy.getLength()));
    EXPECT_EQ(7u, copy.getCapacity());
    EXPECT_EQ(1208, copy.getCCSID().getNumber());
    EXPECT_EQ(a.getLanguage().asNumber(), copy.getLanguage().asNumber());
    EXPECT_EQ('*', copy.getMultipleMask()[0]);

    int calls = 0;
    source.registerCallback(countCall, &calls);
    source.setWarningThreshold(5);
    // Fills source after the copy was made, so that origin, codes, threshold and callback all
    // differ from those in target. Inform calls the callback once.
    source.setError("origin:1", DuvEnReasonCode_Invalid_ccsid, DuvEnReturnCode_Error,
                    DuvEnErrorAction_Inform);
    ASSERT_EQ(1, calls);

    // A buffer of 36 bytes, large enough that assigning the 7-byte value needs no new one.
    DuvClQcSearchString b("a much longer value than seven bytes", 36, &target);
    b = a;
    EXPECT_EQ(&target, b.getErrorInfo()) << "keeps reporting into its own";
    EXPECT_EQ(DuvEnReturnCode_Error, target.getReturnCode());
    EXPECT_EQ(DuvEnReasonCode_Invalid_ccsid, target.getReasonCode());
    EXPECT_STREQ("origin:1", target.getOrigin());
    EXPECT_EQ(5u, target.getWarningThreshold());
    // The copied callback brings its user pointer along, so target raises the same counter from 1
    // to 2.
    target.invokeCallback();
    EXPECT_EQ(2, calls) << "the callback came along";
    EXPECT_EQ(36u, b.getCapacity()) << "the larger buffer is reused";
    EXPECT_EQ(std::string("Straße"), std::string(b.getValue(), b.getLength()));
    EXPECT_EQ(1, b.getRespectCase());
    EXPECT_TRUE(b.hasMasks());
    EXPECT_EQ('?', b.getSingleMask()[0]);

    // Into the same error information nothing is copied.
    DuvClQcSearchString c("x", 1, &source);
    target.clearForCall();
    source.clearForCall();
    c = a;
    EXPECT_EQ(DuvEnReturnCode_Success, target.getReturnCode());
}

}  // namespace
