// The index-search handle and the document-map exports on an index on
// disk whose names were numbered, processed and committed through its
// document-name mapping, in both map layouts.
#include <string.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "duv_index.h"
#include "duvapi.h"
#include "tests/duv_api/duv_maps_fixture.h"

namespace {

using duvtest::docId;

// With fFixed set usL is the exact size of every name, otherwise the longest size. It is also the
// width of one slot in the buffer that receives names.
struct Layout {
    bool fFixed;
    uint16_t usL;
};

// Names are the index's input: every map layout must give them back whole.
class DocMapTest : public duvtest::MapsTest, public ::testing::WithParamInterface<Layout> {
protected:
    // Runs before the members are destroyed, so the search handle is deleted while the reader it
    // was made from still exists.
    ~DocMapTest() override {
        if (hSearch != nullptr) duvHandleDeleteIndexSearch(&hSearch);
    }

    // An index of the layout, created but never updated.
    void makeIndex(const Layout& layout) {
        // Remembered because nameOf() and obtain() depend on it, so this has to run before either
        // of them is used with a layout other than the default 256.
        usL = layout.usL;
        MapsTest::makeIndex(layout.usL, layout.fFixed);
    }
    // Names of the layout's size: zero bytes inside, distinct by position.
    std::string nameOf(size_t i) const {
        // Resizing pads or cuts. With size 12, i = 1 gives 7 bytes and is padded with zeros, while
        // i = 2999 gives 14 bytes and loses the last 2. Names stay distinct because "key", the
        // number and the zero byte take at most 8 bytes.
        std::string s = "key" + std::to_string(i);
        s.push_back('\0');
        s += "x" + std::to_string(i * 7);
        if (usL < 256) s.resize(usL, '\0');
        return s;
    }
    // A reader of its own, as the search side makes one.
    DuvEnReturnCode search() {
        // Opened when the test asks for it, after its updates. The reader stays in a member
        // because the search handle is made from it.
        reader = open();
        return duvHandleNewIndexSearch(reader.get(), &hSearch);
    }
    // The names of the numbers as one call gives them; slots start as 0xEE.
    std::vector<std::string> obtain(const std::vector<DuvTyDocumentNumber>& numbers, bool fAscending,
                                    bool fNullLengths = false) {
        // One slot of usL bytes for each number, in the order asked. The fill values show
        // afterwards which bytes and lengths the call left alone.
        slots.assign(numbers.size() * usL, 0xEE);
        lengths.assign(numbers.size(), 0xEEEE);
        rc = duvDocMapObtainDocumentIds(hSearch, numbers.size(), numbers.data(),
                                        fNullLengths ? nullptr : lengths.data(), slots.data(), fAscending);
        std::vector<std::string> names;
        for (size_t i = 0; i < numbers.size(); ++i) {
            // With fixed names the slot size is the length, since the lengths array may not have
            // been passed at all.
            const size_t len = GetParam().fFixed ? usL : lengths[i];
            // An untouched length reads 0xEEEE, or 61166, far beyond a slot. Taking 0 instead
            // gives an empty string and keeps the read inside the buffer when the call failed.
            names.emplace_back(reinterpret_cast<const char*>(slots.data() + i * usL), len > usL ? 0 : len);
        }
        return names;
    }

    std::unique_ptr<DuvClIndex> reader;
    DuvTyIndexSearchHandle hSearch = nullptr;
    uint16_t usL = 256;
    // Kept as members so that a test can look at the raw bytes after obtain() has returned the
    // names.
    std::vector<uint8_t> slots;
    std::vector<uint16_t> lengths;
    DuvEnReturnCode rc = DuvEnReturnCode_Success;
};

TEST_P(DocMapTest, NamesComeBackInEveryOrder) {
    makeIndex(GetParam());
    std::vector<std::string> names;
    // Enough names for the different orders below to jump far back and forth through the map.
    for (size_t i = 0; i < 3000; ++i) names.push_back(nameOf(i));
    const std::vector<DuvTyDocumentNumber> numbers = update(names);
    const std::vector<std::string> removed = {names[5], names[1500]};
    // A second update without new names, which removes two of the documents.
    update({}, removed);
    ASSERT_EQ(DuvEnReturnCode_Success, search());

    // Given (ascending) order; removed documents still have their names.
    EXPECT_EQ(names, obtain(numbers, true, GetParam().fFixed));
    ASSERT_EQ(DuvEnReturnCode_Success, rc);
    if (GetParam().fFixed) {
        // The array was not given to the call, so it keeps its fill value; names were cut at the
        // slot size instead.
        EXPECT_EQ(0xEEEE, lengths[0]);
    } else {
        // The first name, "key0", a zero byte and "x0", has 7 bytes, so this looks at byte 7 of
        // its slot. The call writes the name and does not clear what follows.
        EXPECT_EQ(0xEE, slots[names[0].size()]) << "the rest of a slot is kept";
    }

    std::vector<size_t> order(numbers.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // A fixed seed repeats the same order on each run, so a failure can be reproduced.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::vector<size_t> descending(order.size());
    for (size_t i = 0; i < order.size(); ++i) descending[i] = order.size() - 1 - i;
    // Repeats appear side by side as well as apart, and with the first and last position among
    // them.
    const std::vector<size_t> repeated = {3, 3, 2999, 0, 3, 2999};
    // The ascending flag is also set for numbers that do not ascend. The names must still be
    // right, so the flag may guide how the work is done but not what comes out.
    for (const auto& [what, positions, fAscending] :
         {std::tuple{"shuffled", order, false}, std::tuple{"descending, flag set", descending, true},
          std::tuple{"repeated", repeated, false}, std::tuple{"repeated, flag set", repeated, true}}) {
        std::vector<DuvTyDocumentNumber> asked;
        std::vector<std::string> expected;
        // Expected names are collected in the order asked, so each one must land in the slot of
        // its own position and not in the order of the numbers.
        for (size_t p : positions) {
            asked.push_back(numbers[p]);
            expected.push_back(names[p]);
        }
        EXPECT_EQ(expected, obtain(asked, fAscending)) << what;
        EXPECT_EQ(DuvEnReturnCode_Success, rc) << what;
    }

    // One at a time, both ways.
    for (size_t p : {size_t(0), size_t(999), size_t(2999)}) {
        const DuvStDocumentId id = docId(names[p]);
        DuvTyDocumentNumber n = 0;
        ASSERT_EQ(DuvEnReturnCode_Success, duvDocMapIdToNumber(hSearch, &id, &n));
        EXPECT_EQ(numbers[p], n);
        // Four bytes more than the longest name, so the check of the byte behind the name stays
        // inside the buffer even when a name fills all of usL.
        std::vector<uint8_t> buffer(usL + 4, 0xEE);
        DuvStDocumentId out = {buffer.data(), 0};
        ASSERT_EQ(DuvEnReturnCode_Success, duvDocMapNumberToId(hSearch, n, &out));
        EXPECT_EQ(names[p].size(), out.usLength);
        EXPECT_EQ(names[p], std::string(reinterpret_cast<const char*>(buffer.data()), out.usLength));
        EXPECT_EQ(0xEE, buffer[out.usLength]);
    }
    // A removed name is gone by name, not by number.
    const DuvStDocumentId gone = docId(removed[0]);
    // The start value 99 proves that 0 was written. A name that is not found counts as success
    // with number 0 here, whereas retrieving by name through a document-ID handle reports an
    // error.
    DuvTyDocumentNumber n = 99;
    EXPECT_EQ(DuvEnReturnCode_Success, duvDocMapIdToNumber(hSearch, &gone, &n));
    EXPECT_EQ(0u, n);
    std::vector<uint8_t> buffer(usL);
    DuvStDocumentId out = {buffer.data(), 0};
    ASSERT_EQ(DuvEnReturnCode_Success, duvDocMapNumberToId(hSearch, numbers[5], &out));
    EXPECT_EQ(removed[0], std::string(reinterpret_cast<const char*>(buffer.data()), out.usLength));

    DuvTyDocumentNumber highest = 0;
    EXPECT_EQ(DuvEnReturnCode_Success, duvGetMaxDocNumber(reader.get(), &highest));
    // The two removals leave the highest number as it was.
    EXPECT_EQ(numbers.back(), highest);
    uint16_t usSize = 0;
    EXPECT_EQ(DuvEnReturnCode_Success, duvGetMaxDocNameSize(hSearch, &usSize));
    EXPECT_EQ(usL, usSize);
}

// A failure stops the work where it happens: the slots before it are
// filled, those behind it untouched.
TEST_P(DocMapTest, MissingNumbersStopTheWork) {
    makeIndex(GetParam());
    std::vector<std::string> names = {nameOf(1), nameOf(2), nameOf(3), nameOf(4)};
    const std::vector<DuvTyDocumentNumber> numbers = update(names);
    ASSERT_EQ(DuvEnReturnCode_Success, search());
    struct Case {
        const char* what;
        std::vector<DuvTyDocumentNumber> asked;
        DuvEnReasonCode enReason;
        // Null means that the context text is not checked for that row.
        const char* context;
    };
    // The bad number stands in the middle, at position 2 of 5, with valid ones on both sides. That
    // way the test sees the slots filled before the failure and those not reached after it.
    const std::vector<Case> cases = {
        {"number 0",
         {numbers[0], numbers[1], 0, numbers[2], numbers[3]},
         DuvEnReasonCode_Docmap_docnumber_not_found,
         "Document number: 0"},
        {"above the map",
         {numbers[0], numbers[1], numbers[3] + 1, numbers[2], numbers[3]},
         DuvEnReasonCode_Docmap_invalid_docnumber,
         nullptr},
    };
    for (const Case& c : cases) {
        // After a failure the names behind the bad number are of no use; the raw slots are
        // compared instead.
        const std::vector<std::string> got = obtain(c.asked, true);
        EXPECT_EQ(DuvEnReturnCode_Error, rc) << c.what;
        EXPECT_EQ(c.enReason, errorInfo.getReasonCode()) << c.what;
        if (c.context != nullptr) {
            EXPECT_NE(nullptr, strstr(errorInfo.getContext(), c.context)) << c.what;
        }
        EXPECT_EQ(names[0], got[0]) << c.what;
        EXPECT_EQ(names[1], got[1]) << c.what;
        // Slot i covers the bytes from i * usL up to (i + 1) * usL. The slot of the bad number
        // itself must be untouched too.
        for (size_t i = 2; i < 5; ++i)
            EXPECT_EQ(std::vector<uint8_t>(usL, 0xEE),
                      std::vector<uint8_t>(slots.begin() + i * usL, slots.begin() + (i + 1) * usL))
                << c.what << " slot " << i;
    }
    std::vector<uint8_t> buffer(usL, 0xEE);
    DuvStDocumentId out = {buffer.data(), 7};
    // The same number through the call for a single name fails with the same reason as in the
    // list.
    EXPECT_EQ(DuvEnReturnCode_Error, duvDocMapNumberToId(hSearch, numbers[3] + 1, &out));
    EXPECT_EQ(DuvEnReasonCode_Docmap_invalid_docnumber, errorInfo.getReasonCode());
}

INSTANTIATE_TEST_SUITE_P(Layouts, DocMapTest, ::testing::Values(Layout{false, 256}, Layout{true, 12}),
                         [](const auto& info) {
                             return std::string(info.param.fFixed ? "Fixed" : "Variable");
                         });

// A class of its own, because googletest does not allow TEST_F and TEST_P on the same fixture
// class. These tests have no parameter, so they must not call obtain(), which uses GetParam().
class DocMapEdgeTest : public DocMapTest {};

// Every export's argument rules, on an index that has never received a
// document.
TEST_F(DocMapEdgeTest, EmptyIndexAndArgumentRules) {
    makeIndex({false, 256});
    // An index without documents gives a warning and still a usable handle, which the rest of the
    // test works with.
    ASSERT_EQ(DuvEnReturnCode_Warning, search());
    EXPECT_EQ(DuvEnReasonCode_Empty_index, errorInfo.getReasonCode());
    ASSERT_NE(nullptr, hSearch);

    uint16_t usSize = 0;
    EXPECT_EQ(DuvEnReturnCode_Success, duvGetMaxDocNameSize(hSearch, &usSize));
    EXPECT_EQ(256, usSize);
    // The call fails on this index although the search handle could be made, and the start value
    // must survive.
    DuvTyDocumentNumber highest = 77;
    EXPECT_EQ(DuvEnReturnCode_Error, duvGetMaxDocNumber(reader.get(), &highest));
    EXPECT_EQ(DuvEnReasonCode_Index_not_found, errorInfo.getReasonCode());
    EXPECT_EQ(77u, highest);

    // The start value 5 lets the check after the loop see that the unknown name wrote 0.
    DuvTyDocumentNumber number = 1, out = 5;
    uint16_t length = 0;
    uint8_t names[256];
    const uint8_t name[] = {'a'};
    const DuvStDocumentId id = {name, 1};
    // A valid pointer with length 0, so the refusal is due to the length alone.
    const DuvStDocumentId empty = {name, 0};
    const std::string tooLongName(257, 'a');
    const DuvStDocumentId tooLong = docId(tooLongName);
    DuvStDocumentId target = {names, 0};
    DuvStDocumentId nullName = {nullptr, 0};
    struct Case {
        const char* what;
        // Each call runs only when the loop reaches its row, so captured variables carry results
        // from one row to the next.
        std::function<DuvEnReturnCode()> call;
        DuvEnReturnCode enRc;
        DuvEnReasonCode enReason;
    };
    // A placeholder for rows that succeed; the loop does not compare a reason for them.
    const DuvEnReasonCode kNone = DuvEnReasonCode_Success;
    // The count 0 row succeeds although there are no maps, while the same call with count 1 fails
    // on them. The unknown name is the last row that is given out, so the 0 found after the loop
    // comes from it.
    const std::vector<Case> cases = {
        {"count 0", [&] { return duvDocMapObtainDocumentIds(hSearch, 0, &number, &length, names, 1); },
         DuvEnReturnCode_Success, kNone},
        {"null names", [&] { return duvDocMapObtainDocumentIds(hSearch, 1, &number, &length, nullptr, 1); },
         DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_argument},
        {"null numbers", [&] { return duvDocMapObtainDocumentIds(hSearch, 1, nullptr, &length, names, 1); },
         DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_argument},
        {"null lengths", [&] { return duvDocMapObtainDocumentIds(hSearch, 1, &number, nullptr, names, 1); },
         DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_argument},
        {"no maps", [&] { return duvDocMapObtainDocumentIds(hSearch, 1, &number, &length, names, 1); },
         DuvEnReturnCode_Error, DuvEnReasonCode_Index_corrupted},
        {"null size", [&] { return duvGetMaxDocNameSize(hSearch, nullptr); }, DuvEnReturnCode_Error,
         DuvEnReasonCode_Invalid_argument},
        {"null highest", [&] { return duvGetMaxDocNumber(reader.get(), nullptr); }, DuvEnReturnCode_Error,
         DuvEnReasonCode_Invalid_argument},
        {"number: no maps", [&] { return duvDocMapNumberToId(hSearch, 1, &target); }, DuvEnReturnCode_Error,
         DuvEnReasonCode_Index_corrupted},
        {"id: null record", [&] { return duvDocMapIdToNumber(hSearch, nullptr, &out); },
         DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_argument},
        {"id: null output", [&] { return duvDocMapIdToNumber(hSearch, &id, nullptr); }, DuvEnReturnCode_Error,
         DuvEnReasonCode_Invalid_argument},
        {"id: length 0", [&] { return duvDocMapIdToNumber(hSearch, &empty, &out); }, DuvEnReturnCode_Error,
         DuvEnReasonCode_Invalid_docid},
        {"id: too long", [&] { return duvDocMapIdToNumber(hSearch, &tooLong, &out); }, DuvEnReturnCode_Error,
         DuvEnReasonCode_Invalid_docid},
        {"id: unknown", [&] { return duvDocMapIdToNumber(hSearch, &id, &out); }, DuvEnReturnCode_Success,
         kNone},
        {"number: null record", [&] { return duvDocMapNumberToId(hSearch, 0, nullptr); },
         DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_argument},
        {"number: null name", [&] { return duvDocMapNumberToId(hSearch, 1, &nullName); },
         DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_argument},
        {"number: 0", [&] { return duvDocMapNumberToId(hSearch, 0, &target); }, DuvEnReturnCode_Error,
         DuvEnReasonCode_Invalid_argument},
    };
    for (const Case& c : cases) {
        // Cleared before each row, so the reason that is checked cannot be left over from the row
        // before.
        errorInfo.clearForCall();
        EXPECT_EQ(c.enRc, c.call()) << c.what;
        if (c.enRc != DuvEnReturnCode_Success) {
            EXPECT_EQ(c.enReason, errorInfo.getReasonCode()) << c.what;
        }
    }
    EXPECT_EQ(0u, out) << "an unknown name is number 0";
    EXPECT_EQ(0u, target.usLength);

    // A null handle is 16 and records nothing.
    errorInfo.setError("x", DuvEnReasonCode_Invalid_docid, DuvEnReturnCode_Error, DuvEnErrorAction_Inform);
    DuvTyIndexSearchHandle hNull = nullptr;
    // All these calls run while the list is being built, before the first comparison. One look at
    // the reason after the loop therefore covers them together.
    for (DuvEnReturnCode r :
         {duvDocMapObtainDocumentIds(nullptr, 1, &number, &length, names, 1),
          duvGetMaxDocNameSize(nullptr, &length), duvGetMaxDocNumber(nullptr, &out),
          duvDocMapIdToNumber(nullptr, &id, &out), duvDocMapNumberToId(nullptr, 1, &target),
          duvHandleNewIndexSearch(nullptr, &hNull), duvHandleDeleteIndexSearch(nullptr),
          duvHandleDeleteIndexSearch(&hNull)})
        EXPECT_EQ(DuvEnReturnCode_Error_Handle, r);
    EXPECT_EQ(DuvEnReasonCode_Invalid_docid, errorInfo.getReasonCode());

    // With a valid index and a null output there is a place to report to, so the reason is
    // recorded this time.
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewIndexSearch(reader.get(), nullptr));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, errorInfo.getReasonCode());
    // Two handles are independent; the second delete through one variable is 16.
    DuvTyIndexSearchHandle hOther = nullptr;
    EXPECT_EQ(DuvEnReturnCode_Warning, duvHandleNewIndexSearch(reader.get(), &hOther));
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexSearch(&hOther));
    EXPECT_EQ(nullptr, hOther);
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleDeleteIndexSearch(&hOther));
    // The first handle still answers after the second one on the same reader has been deleted.
    EXPECT_EQ(DuvEnReturnCode_Success, duvGetMaxDocNameSize(hSearch, &usSize));
}

TEST_F(DocMapEdgeTest, MissingIndexGivesNoHandle) {
    // Opened without makeIndex(), so there is nothing on disk. Unlike the empty index, this is an
    // error and gives no handle.
    index = open();
    // A non-null start value that is no search handle, to prove that the failed call nulls it.
    DuvTyIndexSearchHandle h = reinterpret_cast<DuvTyIndexSearchHandle>(this);
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewIndexSearch(index.get(), &h));
    EXPECT_EQ(DuvEnReasonCode_Index_not_found, errorInfo.getReasonCode());
    EXPECT_EQ(nullptr, h);
}

}  // namespace
