// The deleted-documents list: loading, removals through the DEX map, the
// pending buffer and its flushes, the sorted rewrite, the live count.
#include "duv_docmapdel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "duv_docmap_fixture.h"
#include "duv_raised.h"

namespace {

using duvtest::Bytes;
using duvtest::raised;

// The top bit is set in each number of the test map, so a number cut to fewer than 64 bits
// anywhere on its way would no longer match.
const uint64_t HIGH = 1ull << 63;

// The zero padding makes name order equal to the order of i, which the merge in buildDex requires
// of its records.
std::string nameOf(uint32_t i) {
    char name[16];
    snprintf(name, sizeof name, "d%05u", i);
    return name;
}

// A rest of fewer than 8 bytes is ignored, so 20 bytes give two numbers.
std::vector<uint64_t> numbersIn(const Bytes& b) {
    std::vector<uint64_t> v;
    for (size_t off = 0; off + 8 <= b.size(); off += 8) v.push_back(duvtest::load64(b, off));
    return v;
}

// A DEX of 5000 names; name i has number 2^63 + 5000 - i, so that removal
// order and number order differ.
class DelTest : public duvtest::MapDirs {
protected:
    DelTest() : dex(identity), del(identity) {
        dex.setNameSize(256, false);
        dex.prepareBuffers();
        std::vector<std::pair<std::string, uint64_t>> sorted;
        // Name 0 gets HIGH + 5000 and name 4999 gets HIGH + 1.
        for (uint32_t i = 0; i < 5000; ++i) sorted.emplace_back(nameOf(i), HIGH + 5000 - i);
        duvtest::buildDex(dex, workFile(".sdm"), workFile(".ted"), sorted);
        duvtest::openDex(dex, workFile(".xei"));
    }
    void remove(uint32_t i) { del.removeDocument(dex, duvtest::idOf(nameOf(i))); }
    // filterDeleted changes its argument in place: a listed or pending number becomes 0, another
    // one stays as it is.
    uint64_t filtered(uint64_t n) const {
        del.filterDeleted(n);
        return n;
    }

    DuvClDocMapDex dex;
    DuvClDocMapDel del;
};

TEST_F(DelTest, WithoutAWorkListTheFirstFlushCreatesIt) {
    del.loadWorkList();
    EXPECT_FALSE(del.isOpen());
    remove(1);
    remove(0);
    // Removals only fill the pending buffer; the file appears with the flush.
    EXPECT_FALSE(duvtest::exists(workFile(".xel")));
    del.flushPending();
    del.writeSorted();
    EXPECT_FALSE(del.isOpen());
    EXPECT_EQ(numbersIn(duvtest::readBytes(workFile(".xel"))),
              (std::vector<uint64_t>{HIGH + 4999, HIGH + 5000}));
    EXPECT_EQ(filtered(HIGH + 5000), 0u);
    // This is the number of name 2, which was not removed.
    EXPECT_EQ(filtered(HIGH + 4998), HIGH + 4998);
}

TEST_F(DelTest, AnEmptyWorkListIsClosedAgain) {
    duvtest::writeBytes(workFile(".xel"), "");
    del.loadWorkList();
    EXPECT_FALSE(del.isOpen());
    EXPECT_EQ(del.getArrayLength(), 0u);
}

TEST_F(DelTest, ASecondRemovalIs303PendingOrFlushed) {
    del.loadWorkList();
    remove(7);
    // The lookup in the DEX map is filtered by the list, so a name already removed looks the same
    // as one that was never there.
    EXPECT_EQ(raised([&] { remove(7); }).getReasonCode(), DuvEnReasonCode_Docmap_docid_not_found);
    del.flushPending();
    const DuvClException e = raised([&] { remove(7); });
    EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Docmap_docid_not_found);
    EXPECT_NE(std::string(e.getContext()).find("d00007"), std::string::npos);
    EXPECT_EQ(raised([&] { del.removeDocument(dex, duvtest::idOf("nope")); }).getReasonCode(),
              DuvEnReasonCode_Docmap_docid_not_found);
}

TEST_F(DelTest, TheBufferHolds4096AndThe4097thFlushesThemSorted) {
    del.loadWorkList();
    // This removes the numbers HIGH + 5000 down to HIGH + 905 and fills the buffer to its last
    // place.
    for (uint32_t i = 0; i < 4096; ++i) remove(i);
    EXPECT_EQ(del.getPendingCount(), 4096u);
    EXPECT_FALSE(duvtest::exists(workFile(".xel")));
    // A full buffer is scanned to its last number.
    EXPECT_EQ(filtered(HIGH + 5000 - 4095), 0u);
    EXPECT_EQ(filtered(HIGH + 5000 - 4096), HIGH + 5000 - 4096);
    // No place is left, so the 4096 numbers go to the file first and this one becomes the only
    // pending number.
    remove(4096);
    EXPECT_EQ(del.getPendingCount(), 1u);
    const std::vector<uint64_t> listed = numbersIn(duvtest::readBytes(workFile(".xel")));
    ASSERT_EQ(listed.size(), 4096u);
    EXPECT_EQ(listed.front(), HIGH + 5000) << "removal order, not sorted, in the file's tail";
    // The length is in bytes: 4096 numbers of 8 bytes. The array in memory is sorted although the
    // file is not, with HIGH + 905 in front.
    ASSERT_EQ(del.getArrayLength(), 4096u * 8);
    EXPECT_TRUE(std::is_sorted(del.getArray(), del.getArray() + 4096));
    EXPECT_EQ(del.getArray()[0], HIGH + 5000 - 4095);
    EXPECT_EQ(filtered(HIGH + 5000 - 4096), 0u) << "pending after the flush";
}

// A rollback's reset forgets what was pending: the name may go again, and
// every look-up of the next batch sees its own removals only.
TEST_F(DelTest, AResetForgetsThePendingNumbers) {
    del.loadWorkList();
    for (uint32_t i = 0; i < 3000; ++i) remove(i);
    del.reset();
    EXPECT_EQ(del.getPendingCount(), 0u);
    EXPECT_EQ(filtered(HIGH + 5000), HIGH + 5000);
    del.loadWorkList();
    // The same name can be removed again only if its number was really forgotten. The number of
    // name 1, also from the dropped batch, must pass the filter below.
    remove(0);
    EXPECT_EQ(filtered(HIGH + 5000), 0u);
    EXPECT_EQ(filtered(HIGH + 4999), HIGH + 4999);
}

TEST_F(DelTest, TwoProcessedBatchesEndUpSortedInOneList) {
    del.loadWorkList();
    for (uint32_t i : {10u, 30u, 20u}) remove(i);
    del.flushPending();
    del.writeSorted();
    // A second object starts from the file alone, so the first batch reaches it only through the
    // sorted list.
    DuvClDocMapDel again(identity);
    again.loadWorkList();
    EXPECT_TRUE(again.isOpen());
    for (uint32_t i : {25u, 5u, 40u}) again.removeDocument(dex, duvtest::idOf(nameOf(i)));
    again.flushPending();
    again.writeSorted();
    std::vector<uint64_t> expected;
    // Higher names have lower numbers, so name 40 with HIGH + 4960 comes first and name 5 with
    // HIGH + 4995 last.
    for (uint32_t i : {40u, 30u, 25u, 20u, 10u, 5u}) expected.push_back(HIGH + 5000 - i);
    EXPECT_EQ(numbersIn(duvtest::readBytes(workFile(".xel"))), expected);
}

TEST_F(DelTest, LiveListSizesAndDamage) {
    // Starts at 9 so that a missing file has to set the count to 0 and not just leave it alone.
    uint64_t ullEntries = 9;
    del.obtainNumberOfEntries(ullEntries);
    EXPECT_EQ(ullEntries, 0u);
    // 20 bytes hold two whole numbers; the 4 bytes behind them do not count.
    duvtest::writeBytes(liveFile(".del"), Bytes(20, '\x01'));
    del.obtainNumberOfEntries(ullEntries);
    EXPECT_EQ(ullEntries, 2u);
    duvtest::writeBytes(liveFile(".del"), Bytes(5, '\x01'));
    del.loadLiveList();
    EXPECT_EQ(del.getArrayLength(), 5u);
    // Five bytes are no whole number. This is the value they would give if filled up with zeros,
    // and it must not be taken as listed.
    EXPECT_EQ(filtered(0x0101010101ull), 0x0101010101ull);
}

TEST_F(DelTest, AListThatExistsButCannotBeOpenedIs16) {
    // A directory in the list's place exists but cannot be opened as a list, which must not pass
    // for a missing one.
    ASSERT_EQ(::mkdir(workFile(".xel").c_str(), 0700), 0);
    EXPECT_EQ(raised([&] { del.loadWorkList(); }).getReasonCode(), DuvEnReasonCode_Io_open_error);
}

TEST_F(DelTest, AnIndexNeverLoadedAndAnOpenStream) {
    DuvClDocMapDex empty(identity);
    empty.setNameSize(256, false);
    empty.prepareBuffers();
    DuvTyDocumentNumber n = 5;
    empty.obtainDocNumber(duvtest::idOf(nameOf(1)), n, del);
    EXPECT_EQ(n, 0u);
    // One number keeps the list open after loading, and while it is open the working directory
    // cannot change. reset closes it and makes the change possible.
    duvtest::writeBytes(workFile(".xel"), Bytes("\x01\0\0\0\0\0\0\0", 8));
    del.loadWorkList();
    EXPECT_EQ(raised([&] { del.setWorkingDirectory(live.path().c_str()); }).getReasonCode(),
              DuvEnReasonCode_Operation_not_supported);
    del.reset();
    del.setWorkingDirectory(live.path().c_str());
    EXPECT_EQ(del.getWorkFileName().getAsCString(), liveFile(".xel"));
}

}  // namespace
