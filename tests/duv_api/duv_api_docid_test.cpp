// The document-ID handle exports on an index on disk: names numbered
// through handles, processed and committed through the document-name
// mapping and found again; the decimal names without name mapping; the
// argument rules and failures of every export.
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_context.h"
#include "duv_docid.h"
#include "duv_docnamemapping.h"
#include "duv_errinfo.h"
#include "duv_index.h"
#include "duvapi.h"
#include "tests/duv_common/duv_test_dir.h"

namespace {

using duvtest::TempDir;
using duvtest::writeBytes;

// The pointer is valid as long as the string is. A temporary passed here lives until the end of
// the full expression, which covers the export call it is used in.
const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

class DocIdTest : public ::testing::Test {
protected:
    // The error information is declared before the context, so it is already constructed when its
    // address is handed over.
    DocIdTest() : context(&errorInfo) {}
    // The body of a destructor runs before the members are destroyed, so the handles are deleted
    // while their index still exists. Nulls are skipped because handle() also stores the result of
    // a failed creation.
    ~DocIdTest() override {
        for (DuvTyDocumentIDHandle& h : ids)
            if (h != nullptr) duvHandleDeleteDocumentID(&h);
    }

    // An index created with those lines of its section, never updated.
    void makeIndex(const std::string& lines = "") {
        // The extra lines land between the [Index] settings and [IndexV4], so they belong to the
        // [Index] section. Each one must end with its own newline, or it would run into the next
        // header.
        writeBytes(dir.file("src.ini"), "[IndexId]\nVersion=4.6\n[Index]\nRespectCase=ON\n" + lines +
                                            "[IndexV4]\nBlockMode=OFF\n");
        index = std::make_unique<DuvClIndex>("docs", (dir.path() + "/").c_str(), &context);
        // The index object is initialized first and then created on disk from the settings file.
        // Leaving out create() gives the missing index that the last part of the argument test
        // uses.
        index->initialize();
        index->create(dir.file("src.ini").c_str());
    }
    // A handle kept until the test ends.
    DuvTyDocumentIDHandle handle() {
        DuvTyDocumentIDHandle h = nullptr;
        // An EXPECT is used because the ASSERT macros return without a value and so do not compile
        // in a function that returns one.
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleNewDocumentID(index.get(), &h));
        // The list keeps its own copy of the handle. A test must therefore not delete a handle it
        // got here, since the destructor would delete it a second time through the copy.
        ids.push_back(h);
        return h;
    }
    // The update the handles' numbers belong to, processed and committed.
    void commit() {
        // The three steps run in this order, and the last one gives the result that is checked.
        // Lookups by name in the tests come after this call.
        DuvClDocNameMapping& m = *index->getDocNameMapping();
        m.processUpdate();
        m.commitUpdate();
        EXPECT_EQ(DuvEnReturnCode_Success, m.finishCommit());
    }
    // Gives "?" when the call fails and leaves the return code in rc for the caller. The string is
    // built from pointer and length, so zero bytes inside a name survive.
    std::string nameOf(DuvTyDocumentIDHandle h) {
        const uint8_t* pb = nullptr;
        uint64_t ullLength = 99;
        rc = duvDocumentIDObtainName(h, &pb, &ullLength);
        return rc == DuvEnReturnCode_Success ? std::string(reinterpret_cast<const char*>(pb), ullLength)
                                             : "?";
    }
    DuvTyDocumentNumber numberOf(DuvTyDocumentIDHandle h) {
        // The start value 77 is what the caller sees when a failed call writes nothing, so a test
        // can tell that apart from a real number.
        DuvTyDocumentNumber n = 77;
        rc = duvDocumentIDObtainNumber(h, &n);
        return n;
    }
    DuvEnReasonCode reason() const { return errorInfo.getReasonCode(); }
    // Trailing newlines are removed so that the text can be compared with the bare name that was
    // refused.
    std::string contextText() const {
        std::string text = errorInfo.getContext();
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    // Members are destroyed in reverse order, so the directory goes last, after the index whose
    // files lie in it.
    TempDir dir;
    DuvClErrorInfo errorInfo;
    DuvClContext context;
    std::unique_ptr<DuvClIndex> index;
    std::vector<DuvTyDocumentIDHandle> ids;
    // Set by nameOf() and numberOf() only. A call written directly inside an EXPECT does not
    // change it, so rc must be read right after one of those two.
    DuvEnReturnCode rc = DuvEnReturnCode_Success;
};

// With fFixed set every name has exactly usL bytes; otherwise usL is the longest name allowed.
struct Layout {
    bool fFixed;
    uint16_t usL;
};

class DocIdLayoutTest : public DocIdTest, public ::testing::WithParamInterface<Layout> {
protected:
    // Names with zero bytes inside, of the layout's size.
    std::string nameOf(size_t i) const {
        // For i = 1 this gives "row1", a zero byte and "k3", 7 bytes in all; the fixed layout pads
        // it with zeros to 12. Code that treated the name as a C string would stop after "row1".
        std::string s = "row" + std::to_string(i);
        s.push_back('\0');
        s += "k" + std::to_string(i * 3);
        if (GetParam().fFixed) s.resize(GetParam().usL, '\0');
        return s;
    }
    using DocIdTest::nameOf;
};

// The road of an update and of the search side's lookups, and the states
// a handle passes through on it.
TEST_P(DocIdLayoutTest, NamesAreNumberedCommittedAndFoundAgain) {
    const Layout layout = GetParam();
    std::string lines = "MaxDocumentIDLength=" + std::to_string(layout.usL) + "\n";
    // The same length setting means a maximum without this line and an exact size with it.
    if (layout.fFixed) lines += "DocumentIDSizeIsFix=ON\n";
    makeIndex(lines);
    DuvTyDocumentIDHandle h = handle();

    // Empty: nothing to obtain a number from; the maps hold no names yet.
    EXPECT_EQ(77u, numberOf(h));
    EXPECT_EQ(DuvEnReturnCode_Error, rc);
    EXPECT_EQ(DuvEnReasonCode_Docmap_invalid_docid, reason());
    EXPECT_EQ("", contextText());
    // The number is accepted without a look at the maps. That it leads nowhere shows only when the
    // name is asked for.
    ASSERT_EQ(DuvEnReturnCode_Success, duvDocumentIDSetNumber(h, 3));
    EXPECT_EQ("?", DocIdTest::nameOf(h));
    EXPECT_EQ(DuvEnReasonCode_Index_corrupted, reason());

    // Name known, then both known: new names get the next numbers, once.
    std::vector<DuvTyDocumentNumber> numbers;
    // One handle serves all five names. Setting a name has to drop the number of the one before,
    // or the numbers could not rise by one each time.
    for (size_t i = 0; i < 5; ++i) {
        const std::string name = nameOf(i);
        ASSERT_EQ(DuvEnReturnCode_Success, duvDocumentIDSetName(h, bytesOf(name), name.size()));
        // Asking for the number is what assigns it to a new name; setting the name alone does not
        // give one yet.
        numbers.push_back(numberOf(h));
        ASSERT_EQ(DuvEnReturnCode_Success, rc);
        EXPECT_TRUE(h->isNewDocument()) << i;
        // A second question must repeat the number and not use up another one.
        EXPECT_EQ(numbers.back(), numberOf(h));
        EXPECT_EQ(name, DocIdTest::nameOf(h)) << "a held name is given back whole";
        if (i > 0) {
            EXPECT_EQ(numbers[i - 1] + 1, numbers[i]);
        }
    }
    // A name this update numbered already is not new.
    ASSERT_EQ(DuvEnReturnCode_Success, duvDocumentIDSetName(h, bytesOf(nameOf(2)), nameOf(2).size()));
    // This is still the same update, before any commit: the name is recognised, gets its old
    // number back and the flag turns to false.
    EXPECT_EQ(numbers[2], numberOf(h));
    EXPECT_FALSE(h->isNewDocument());
    commit();

    // Found by name; the new-document flag keeps its value across it.
    DuvTyDocumentIDHandle r = handle();
    for (size_t i = 0; i < 5; ++i) {
        const std::string name = nameOf(i);
        ASSERT_EQ(DuvEnReturnCode_Success, duvDocumentIDRetrieveByName(r, bytesOf(name), name.size())) << i;
        EXPECT_EQ(numbers[i], numberOf(r));
        EXPECT_FALSE(r->isNewDocument());
    }
    // Number known, then both known: the name from the map, at the fixed
    // size with fixed IDs.
    DuvTyDocumentIDHandle n = handle();
    for (size_t i = 0; i < 5; ++i) {
        ASSERT_EQ(DuvEnReturnCode_Success, duvDocumentIDSetNumber(n, numbers[i]));
        EXPECT_EQ(nameOf(i), DocIdTest::nameOf(n)) << i;
        if (layout.fFixed) {
            EXPECT_EQ(layout.usL, n->getIdentifier().usLength);
        }
    }
    // Both numbers are accepted by the set call and fail when the name is looked up, each with its
    // own reason: 0 stands for no document, while the last number plus one lies behind the end of
    // the map.
    for (const auto& [what, number, enReason] :
         {std::tuple{"number 0", DuvTyDocumentNumber(0), DuvEnReasonCode_Docmap_docnumber_not_found},
          std::tuple{"beyond the map", numbers.back() + 1, DuvEnReasonCode_Docmap_invalid_docnumber}}) {
        ASSERT_EQ(DuvEnReturnCode_Success, duvDocumentIDSetNumber(n, number));
        EXPECT_EQ("?", DocIdTest::nameOf(n)) << what;
        EXPECT_EQ(DuvEnReturnCode_Error, rc) << what;
        EXPECT_EQ(enReason, reason()) << what;
    }
    if (layout.fFixed) {
        // Four bytes where the fixed layout demands 12. The name is not padded on the caller's
        // behalf; setting and retrieving both refuse it.
        const std::string shortName = "row1";
        EXPECT_EQ(DuvEnReturnCode_Error,
                  duvDocumentIDRetrieveByName(r, bytesOf(shortName), shortName.size()));
        EXPECT_EQ(DuvEnReasonCode_Invalid_docid, reason());
        EXPECT_EQ(DuvEnReturnCode_Error, duvDocumentIDSetName(r, bytesOf(shortName), shortName.size()));
        EXPECT_EQ(DuvEnReasonCode_Invalid_docid, reason());
        // The loop above left r on the fifth name, so its number is the one that must still be
        // there after the two refusals.
        EXPECT_EQ(numbers[4], numberOf(r)) << "a refused name leaves the handle";
    }

    // A removed name: not found, the handle empty; its number still names it.
    index->getDocNameMapping()->removeDocument(r->getIdentifier());
    // The removal concerns the fifth name, which r holds. It is committed before the lookup by
    // name that has to miss it.
    commit();
    DuvTyDocumentIDHandle g = handle();
    // The handle gets a number first, so that the failed lookup has something to clear and the
    // checks on the empty handle mean something.
    ASSERT_EQ(DuvEnReturnCode_Success, duvDocumentIDSetNumber(g, 1));
    EXPECT_EQ(DuvEnReturnCode_Error, duvDocumentIDRetrieveByName(g, bytesOf(nameOf(4)), nameOf(4).size()));
    EXPECT_EQ(DuvEnReasonCode_Docmap_docid_not_found, reason());
    EXPECT_EQ(0u, g->getIdentifier().usLength);
    EXPECT_FALSE(g->isNumberValid());
    // The returned value is of no interest here; the call is made for the reason it records on an
    // empty handle.
    numberOf(g);
    EXPECT_EQ(DuvEnReasonCode_Docmap_invalid_docid, reason());
    ASSERT_EQ(DuvEnReturnCode_Success, duvDocumentIDSetNumber(g, numbers[4]));
    EXPECT_EQ(nameOf(4), DocIdTest::nameOf(g));
}

// The variable layout uses the longest length the tests accept, 256, and the fixed one a short 12,
// which still holds the longest name here, the 8 bytes of i = 4.
INSTANTIATE_TEST_SUITE_P(Layouts, DocIdLayoutTest, ::testing::Values(Layout{false, 256}, Layout{true, 12}),
                         [](const auto& info) {
                             // Test names must be unique within the suite. They come from fFixed
                             // alone, so a further layout with the same flag would need a longer
                             // name.
                             return std::string(info.param.fFixed ? "Fixed" : "Variable");
                         });

// Without name mapping a name is the decimal text of its number: one text
// for each number, and never a number a handle refuses.
TEST_F(DocIdTest, NamesWithoutMappingAreDecimalNumbers) {
    makeIndex();
    DuvTyDocumentIDHandle h = handle();
    // Name mapping is switched off for this handle, not in the settings of the index.
    ASSERT_EQ(DuvEnReturnCode_Success, duvDocumentIDSetNameMapping(h, 0));
    struct Case {
        std::string name;
        // Signed and 64 bits wide, so that -1 can mark a refusal next to the highest number.
        int64_t number;  // -1: refused with 302
    };
    // Leading blanks and zeros are allowed; a sign, a trailing blank or a zero byte is not. The
    // highest number is 2147483646, so 2147483647 is the first one refused for its size. The last
    // text is 2^64 + 1, which would wrap round to a valid 1 if the digits were added up in 64 bits
    // without a check.
    const std::vector<Case> cases = {
        {"000123", 123},     {"0", 0},
        {" \t7", 7},         {"2147483646", 2147483646},
        {"12a", -1},         {"+5", -1},
        {"-1", -1},          {"2147483647", -1},
        {"99999999999", -1}, {"   ", -1},
        {"5 ", -1},          {std::string("1\0", 2), -1},
        {"4294967295", -1},  {"18446744073709551617", -1},
    };
    for (const Case& c : cases) {
        // Number 9 is put in first, so a refused text that left the old number valid would be
        // noticed.
        ASSERT_EQ(DuvEnReturnCode_Success, duvDocumentIDSetNumber(h, 9));
        const DuvEnReturnCode got = duvDocumentIDSetName(h, bytesOf(c.name), c.name.size());
        // The name is kept even when it is no number. This differs from a name of a wrong length,
        // which leaves the handle as it was.
        EXPECT_EQ(c.name, nameOf(h)) << c.name << ": the handle holds the name";
        if (c.number >= 0) {
            EXPECT_EQ(DuvEnReturnCode_Success, got) << c.name;
            EXPECT_TRUE(h->isNumberValid()) << c.name;
            // Read from the handle directly: the number is there as soon as the name is set,
            // without a call to obtain it.
            EXPECT_EQ(static_cast<DuvTyDocumentNumber>(c.number), h->getNumber()) << c.name;
        } else {
            EXPECT_EQ(DuvEnReturnCode_Error, got) << c.name;
            EXPECT_EQ(DuvEnReasonCode_Docmap_invalid_docid, reason()) << c.name;
            // c_str() ends the expected text at the first zero byte, so the name made of 1 and a
            // zero is expected as "1".
            EXPECT_EQ(c.name.c_str(), contextText()) << c.name;
            EXPECT_FALSE(h->isNumberValid()) << c.name;
        }
    }

    // Numbers as names, without the maps (which hold nothing).
    for (const auto& [number, text] :
         {std::pair{DuvTyDocumentNumber(42), "42"}, std::pair{DuvTyDocumentNumber(0), "0"},
          std::pair{DuvTyDocumentNumber(2147483646), "2147483646"}}) {
        ASSERT_EQ(DuvEnReturnCode_Success, duvDocumentIDSetNumber(h, number));
        EXPECT_EQ(text, nameOf(h));
        EXPECT_EQ(number, numberOf(h));
    }
    // One above the highest number, refused when it is set. The handle keeps 2147483646 from the
    // last round of the loop.
    EXPECT_EQ(DuvEnReturnCode_Error, duvDocumentIDSetNumber(h, 2147483647));
    EXPECT_EQ(DuvEnReasonCode_Invalid_docid, reason());
    EXPECT_EQ("2147483646", nameOf(h)) << "a refused number leaves the handle";

    // Never found by name.
    EXPECT_EQ(DuvEnReturnCode_Error, duvDocumentIDRetrieveByName(h, bytesOf(std::string("42")), 2));
    EXPECT_EQ(DuvEnReasonCode_Docmap_docid_not_found, reason());
    EXPECT_EQ(0u, h->getIdentifier().usLength);
    EXPECT_FALSE(h->isNumberValid());

    // Switched back on: names go to the maps again.
    ASSERT_EQ(DuvEnReturnCode_Success, duvDocumentIDSetNameMapping(h, 1));
    // The text that was refused as a number is an ordinary name once mapping is on.
    ASSERT_EQ(DuvEnReturnCode_Success, duvDocumentIDSetName(h, bytesOf(std::string("12a")), 3));
    // Number 1 shows that none of the names and numbers used without mapping took a number from
    // the maps.
    EXPECT_EQ(1u, numberOf(h));
    EXPECT_TRUE(h->isNewDocument());
}

// Digits that do not fit a short maximum are refused, nothing written.
TEST_F(DocIdTest, NumbersLongerThanTheMaximumAreRefused) {
    // Here mapping is off for the whole index, so the handle needs no call to switch it off.
    makeIndex("MaxDocumentIDLength=3\nDocumentIDMapping=OFF\n");
    DuvTyDocumentIDHandle h = handle();
    // 999 fills the three bytes exactly, and 1000 would need a fourth. The limit is the length of
    // the text, far below the highest number.
    ASSERT_EQ(DuvEnReturnCode_Success, duvDocumentIDSetNumber(h, 999));
    EXPECT_EQ(DuvEnReturnCode_Error, duvDocumentIDSetNumber(h, 1000));
    EXPECT_EQ(DuvEnReasonCode_Invalid_docid, reason());
    EXPECT_EQ("999", nameOf(h));
    EXPECT_EQ(999u, numberOf(h));
}

// Every export's argument rules: the reason, and a handle left as it was.
TEST_F(DocIdTest, ArgumentRules) {
    makeIndex();
    DuvTyDocumentIDHandle h = handle();
    const std::string name(256, 'n');
    // The handle keeps this name with no number through the whole table, and each row is checked
    // against that state.
    ASSERT_EQ(DuvEnReturnCode_Success, duvDocumentIDSetName(h, bytesOf(name), 256)) << "the maximum";
    const uint8_t* pb = nullptr;
    uint64_t ullLength = 0;
    DuvTyDocumentNumber n = 0;
    DuvTyDocumentIDHandle none = nullptr;
    struct Case {
        const char* what;
        // The calls are stored and run later in the loop. They capture by reference, so the
        // variables above must outlive the table.
        std::function<DuvEnReturnCode()> call;
        DuvEnReturnCode enRc;
        DuvEnReasonCode enReason;
    };
    // Lengths are tried on both sides of the limit, 0 and 257. The length 65537 would become a
    // valid 1 if it were cut to 16 bits before the check.
    const std::vector<Case> cases = {
        {"new: null output", [&] { return duvHandleNewDocumentID(index.get(), nullptr); },
         DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_handle},
        {"set name: null name", [&] { return duvDocumentIDSetName(h, nullptr, 3); }, DuvEnReturnCode_Error,
         DuvEnReasonCode_Invalid_argument},
        {"set name: null name, length 0", [&] { return duvDocumentIDSetName(h, nullptr, 0); },
         DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_argument},
        {"set name: length 0", [&] { return duvDocumentIDSetName(h, bytesOf(name), 0); },
         DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_docid},
        {"set name: one too long", [&] { return duvDocumentIDSetName(h, bytesOf(name), 257); },
         DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_docid},
        {"set name: 2^16 + 1", [&] { return duvDocumentIDSetName(h, bytesOf(name), 65537); },
         DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_docid},
        {"retrieve: null name", [&] { return duvDocumentIDRetrieveByName(h, nullptr, 3); },
         DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_argument},
        {"retrieve: length 0", [&] { return duvDocumentIDRetrieveByName(h, bytesOf(name), 0); },
         DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_docid},
        {"retrieve: one too long", [&] { return duvDocumentIDRetrieveByName(h, bytesOf(name), 257); },
         DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_docid},
        {"obtain name: null name", [&] { return duvDocumentIDObtainName(h, nullptr, &ullLength); },
         DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_argument},
        {"obtain name: null length", [&] { return duvDocumentIDObtainName(h, &pb, nullptr); },
         DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_argument},
        {"obtain number: null output", [&] { return duvDocumentIDObtainNumber(h, nullptr); },
         DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_argument},
        {"set number: 2^31 - 1", [&] { return duvDocumentIDSetNumber(h, 2147483647); }, DuvEnReturnCode_Error,
         DuvEnReasonCode_Invalid_docid},
        {"delete: null pointer", [&] { return duvHandleDeleteDocumentID(nullptr); },
         DuvEnReturnCode_Error_Handle, DuvEnReasonCode_Invalid_docid},
        {"delete: null handle", [&] { return duvHandleDeleteDocumentID(&none); },
         DuvEnReturnCode_Error_Handle, DuvEnReasonCode_Invalid_docid},
        {"new: null index", [&] { return duvHandleNewDocumentID(nullptr, &none); },
         DuvEnReturnCode_Error_Handle, DuvEnReasonCode_Invalid_docid},
        {"set name: null handle", [&] { return duvDocumentIDSetName(nullptr, bytesOf(name), 1); },
         DuvEnReturnCode_Error_Handle, DuvEnReasonCode_Invalid_docid},
        {"set number: null handle", [&] { return duvDocumentIDSetNumber(nullptr, 1); },
         DuvEnReturnCode_Error_Handle, DuvEnReasonCode_Invalid_docid},
        {"obtain name: null handle", [&] { return duvDocumentIDObtainName(nullptr, &pb, &ullLength); },
         DuvEnReturnCode_Error_Handle, DuvEnReasonCode_Invalid_docid},
        {"obtain number: null handle", [&] { return duvDocumentIDObtainNumber(nullptr, &n); },
         DuvEnReturnCode_Error_Handle, DuvEnReasonCode_Invalid_docid},
        {"retrieve: null handle", [&] { return duvDocumentIDRetrieveByName(nullptr, bytesOf(name), 1); },
         DuvEnReturnCode_Error_Handle, DuvEnReasonCode_Invalid_docid},
        {"name mapping: null handle", [&] { return duvDocumentIDSetNameMapping(nullptr, 0); },
         DuvEnReturnCode_Error_Handle, DuvEnReasonCode_Invalid_docid},
        {"name mapping: keeps the error", [&] { return duvDocumentIDSetNameMapping(h, 1); },
         DuvEnReturnCode_Success, DuvEnReasonCode_Invalid_docid},
    };
    for (const Case& c : cases) {
        // Null handles record nothing: the reason of the refusal before stays.
        ASSERT_EQ(DuvEnReturnCode_Error, duvDocumentIDSetNumber(h, 2147483647));
        EXPECT_EQ(c.enRc, c.call()) << c.what;
        EXPECT_EQ(c.enReason, reason()) << c.what;
        // The row that succeeds must not clear the error recorded before it: the call returns
        // success while the error information still says Error.
        if (c.enRc == DuvEnReturnCode_Success) {
            EXPECT_EQ(DuvEnReturnCode_Error, errorInfo.getReturnCode()) << c.what;
        }
        EXPECT_EQ(name, nameOf(h)) << c.what << ": the handle is unchanged";
        EXPECT_FALSE(h->isNumberValid()) << c.what;
    }

    // Deleting empties the caller's variable; a second delete finds nothing.
    DuvTyDocumentIDHandle d = nullptr;
    // Created directly and not through handle(), because this test deletes it itself.
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewDocumentID(index.get(), &d));
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteDocumentID(&d));
    EXPECT_EQ(nullptr, d);
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleDeleteDocumentID(&d));

    // An index that does not exist: no handle.
    DuvClIndex missing("absent", (dir.path() + "/").c_str(), &context);
    missing.initialize();
    // A non-null start value, so that null afterwards proves the failed call cleared the variable.
    DuvTyDocumentIDHandle m = reinterpret_cast<DuvTyDocumentIDHandle>(&missing);
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewDocumentID(&missing, &m));
    EXPECT_EQ(DuvEnReasonCode_Index_not_found, reason());
    EXPECT_EQ(nullptr, m);
}

}  // namespace
