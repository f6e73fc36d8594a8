// The DIX map: numbers handed out and buffered, the merge appending to and
// rebuilding the work files, lookups of numbers in both block layouts.
#include "duv_docmapdix.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "duv_docmap_fixture.h"
#include "duv_docmapdel.h"
#include "duv_fileio_fault.h"
#include "duv_raised.h"

namespace {

using duvtest::Bytes;
using duvtest::raised;

struct Layout {
    // The longest name in bytes. It sets the fixed slot width and, in lookup(), the offset of the
    // guard byte.
    uint16_t usL;
    bool fFixed;
};

// The map with the document count the mapping keeps beside it.
class CountingDix : public DuvClDocMapDix {
public:
    using DuvClDocMapDix::DuvClDocMapDix;
    void assign(const std::string& name, DuvTyDocumentNumber& n) {
        assignNumber(duvtest::idOf(name), n);
        // This runs only when assignNumber returned, so a refused name is not counted. The count
        // matters later: writeControlRecords leaves the work files unwritten and open while the
        // number of documents is 0.
        ++iv_stIndexCtlRec.tyNumberDocs;
    }
};

class DixTest : public duvtest::MapDirs, public ::testing::WithParamInterface<Layout> {
protected:
    // Each call starts a new map object over the same directories, so what an earlier map wrote is
    // still there unless the test removes the files.
    void make(uint16_t usL, bool fFixed) {
        dix = std::make_unique<CountingDix>(identity);
        dix->setNameSize(usL, fFixed);
        m_usL = usL;
        m_fFixed = fFixed;
    }
    // The name of number n: fixed-size maps pad it to L.
    std::string name(uint64_t n) const {
        std::string s = "doc" + std::to_string(n);
        // With L = 256, number 7 becomes "doc7" followed by 252 '#', so fixed lookups must return
        // the full slot width.
        if (m_fFixed) s.resize(m_usL, '#');
        return s;
    }
    // One update adding count names, processed as the mapping does.
    void update(uint32_t ulCount, uint8_t fRebuild = 0) {
        dix->openWorkFiles();
        for (uint32_t i = 0; i < ulCount; ++i) {
            DuvTyDocumentNumber n = 0;
            // The name is built from the number about to be handed out, highest + 1. That lets the
            // tests compare lookup(n) with name(n) without keeping a list, also across several
            // updates.
            dix->assign(name(dix->getDataCtlRecord().tyHighestDocNumber + 1), n);
        }
        process(fRebuild);
    }
    void process(uint8_t fRebuild) {
        // Flushes the records still buffered. There is no sort step before the merge because
        // numbers are handed out in ascending order.
        dix->writeTempBuffer(1);
        // No temporary file means no new records. The merge is skipped and the work files stay
        // open.
        if (dix->getTempFileHandle() < 0) return;
        dix->mergeSortedEntries(fRebuild, 0);
        // Must follow the merge, which changes the block and entry counts stored in these records.
        // The -1 means that no extra file receives a copy.
        dix->writeControlRecords(-1);
        dix->closeTempFile();
    }
    void openForLookups() {
        // Opening the work files first makes openFiles share their descriptors, so the lookups
        // read what the updates just wrote and need no live files.
        dix->openWorkFiles();
        uint8_t fExists = 0;
        dix->openFiles(fExists);
        dix->adoptIndexEntries(reinterpret_cast<DuvStDixIndexEntry*>(
            duvtest::loadEntries(workFile(".xii"), dix->getIndexCtlRecord().tyNumberEntries, 16)));
    }
    std::string lookup(uint64_t n) {
        // Eight spare bytes follow the L bytes a name may take. The byte at offset L must still be
        // 0x7f afterwards, which shows that the copy stopped in time.
        std::string out(m_usL + 8, '\x7f');
        uint16_t usLength = 0;
        if (m_fFixed)
            dix->obtainDocName<DuvClDocMapBlockFix>(n, usLength, reinterpret_cast<uint8_t*>(&out[0]));
        else
            dix->obtainDocName<DuvClDocMapBlockSeq>(n, usLength, reinterpret_cast<uint8_t*>(&out[0]));
        EXPECT_EQ(out[m_usL], '\x7f') << "written beyond L";
        return out.substr(0, usLength);
    }

    std::unique_ptr<CountingDix> dix;
    uint16_t m_usL = 256;
    bool m_fFixed = false;
};

// A record takes 8 bytes of number, 2 of length and 256 of name, 266 in all, so K = 32768 / 266 =
// 123. The 123rd assignment writes the 122 buffered records, 122 * 266 = 32452 bytes, and then
// stays alone in the buffer.
TEST_F(DixTest, NumbersFromOneSpillEveryKMinusOneRecords) {
    make(256, false);
    dix->openWorkFiles();
    DuvTyDocumentNumber n = 0;
    for (int i = 1; i <= 122; ++i) {
        dix->assignNumber(duvtest::idOf("n" + std::to_string(i)), n);
        ASSERT_EQ(n, static_cast<uint64_t>(i));
    }
    EXPECT_LT(dix->getTempFileHandle(), 0) << "nothing written before the 123rd";
    dix->assignNumber(duvtest::idOf("n123"), n);
    EXPECT_EQ(n, 123u);
    EXPECT_EQ(dix->getEntriesInTempBuffer(), 1u);
    const Bytes tdm = duvtest::readBytes(workFile(".tdm"));
    ASSERT_EQ(tdm.size(), 32452u);
    EXPECT_EQ(duvtest::load64(tdm, 0), 1u);
    EXPECT_EQ(tdm.substr(8, 4), std::string("\x02\x00n1", 4));
    EXPECT_EQ(duvtest::load64(tdm, 121 * 266), 122u);
    // "n122" ends 8 + 2 + 4 = 14 bytes into the last record. Everything after it must be zero.
    EXPECT_EQ(tdm.find_first_not_of('\0', 121 * 266 + 14), std::string::npos) << "records zero-padded";
}

TEST_F(DixTest, ExhaustedNumbersAreRefusedAgainAndAgain) {
    make(256, false);
    dix->openWorkFiles();
    dix->writeControlRecords(-1);
    Bytes data = duvtest::readBytes(workFile(".xid"));
    const uint64_t ullHighest = 2147483644u;
    memcpy(&data[0], &ullHighest, 8);
    duvtest::writeBytes(workFile(".xid"), data);
    // Opening again reads the patched highest number from the file into the control record.
    dix->openWorkFiles();
    DuvTyDocumentNumber n = 7;
    // The two messages name successive numbers, so a refused call still advances the counter. The
    // caller's n keeps its 7 and nothing is buffered.
    for (uint64_t refused : {2147483645u, 2147483646u}) {
        const DuvClException e = raised([&] { dix->assignNumber(duvtest::idOf("x"), n); });
        EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Docmap_docnumber_overflow);
        EXPECT_NE(std::string(e.getContext()).find(std::to_string(refused)), std::string::npos)
            << e.getContext();
    }
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(dix->getEntriesInTempBuffer(), 0u);
}

TEST_P(DixTest, UpdatesAppendAndLookupsFindEveryNumber) {
    make(GetParam().usL, GetParam().fFixed);
    update(1);
    Bytes index = duvtest::readBytes(workFile(".xii"));
    // A 48-byte control record plus one 16-byte entry. The entry holds the block number, counted
    // from 1, at offset 0 and the highest document number of that block at offset 8.
    ASSERT_EQ(index.size(), 64u);
    EXPECT_EQ(index.substr(48, 8), std::string("\x01\0\0\0\0\0\0\0", 8));
    EXPECT_EQ(duvtest::load64(index, 56), 1u);
    // This and the next update start from a partly filled last block, so the merge has to continue
    // an existing block as well as add new ones.
    update(1500);
    update(2500);
    const uint32_t ulBlocks = dix->getDataCtlRecord().tyNumberBlocks;
    EXPECT_EQ(dix->getIndexCtlRecord().tyNumberEntries, ulBlocks);
    EXPECT_GT(ulBlocks, 2u);
    EXPECT_EQ(dix->getDataCtlRecord().tyHighestDocNumber, 4001u);
    openForLookups();
    // Ascending, then descending, then scattered.
    for (uint64_t n = 1; n <= 4001; ++n) ASSERT_EQ(lookup(n), name(n)) << n;
    // The bound keeps the unsigned n from wrapping: the loop ends at 4 after visiting 11.
    for (uint64_t n = 4001; n > 7; n -= 7) ASSERT_EQ(lookup(n), name(n)) << n;
    EXPECT_EQ(lookup(5), name(5));
    EXPECT_EQ(lookup(7), name(7));
    EXPECT_EQ(lookup(3), name(3));
    // Number 0 is reported as not found, while a number above the highest one handed out is
    // invalid. The lookup after both shows that an error leaves the map usable.
    EXPECT_EQ(raised([&] { lookup(0); }).getReasonCode(), DuvEnReasonCode_Docmap_docnumber_not_found);
    EXPECT_EQ(raised([&] { lookup(4002); }).getReasonCode(), DuvEnReasonCode_Docmap_invalid_docnumber);
    EXPECT_EQ(lookup(4000), name(4000));
}

INSTANTIATE_TEST_SUITE_P(Layouts, DixTest,
                         ::testing::Values(Layout{256, false}, Layout{256, true}, Layout{4096, true}));

TEST_F(DixTest, FixedLastBlockWithOneFreeSlotIsCompletedInPlace) {
    make(256, true);
    // A slot is 8 + 256 = 264 bytes, so C = 32768 / 264 = 124. The first update fills 123 slots
    // and the second takes the last one without a new block.
    const uint32_t ulC = duvFixBlockCapacity(256);
    update(ulC - 1);
    update(1);
    EXPECT_EQ(dix->getDataCtlRecord().tyNumberBlocks, 1u);
    Bytes index = duvtest::readBytes(workFile(".xii"));
    ASSERT_EQ(index.size(), 64u);
    // Filling the slot must also raise the highest number in the existing index entry, here to
    // 124.
    EXPECT_EQ(duvtest::load64(index, 56), ulC);
    update(1);
    index = duvtest::readBytes(workFile(".xii"));
    // Number 125 opens block 2, so a second entry follows: 48 + 2 * 16 = 80.
    ASSERT_EQ(index.size(), 80u);
    EXPECT_EQ(duvtest::load64(index, 72), ulC + 1);
}

// Fills the last variable-length block to a room of f, then adds one name.
TEST_F(DixTest, VariableLastBlockContinuesOnlyWhileAMaximumNameFits) {
    // The two rooms lie on either side of the limit 2 * (256 + 10) = 532. With 531 bytes left the
    // next update starts block 2, with 532 it continues block 1.
    for (uint32_t ulF : {2u * 256 + 19, 2u * 256 + 20}) {
        make(256, false);
        dix->openWorkFiles();
        // Names of 100 bytes take 110 of f each; one more name makes f exact.
        uint32_t ulRoom = DUV_BLOCK_SIZE;
        DuvTyDocumentNumber n = 0;
        // Stopping at f + 11 leaves room for the 10 bytes of overhead and at least one byte of
        // name. For f = 531 the loop adds 292 names and leaves 648, so the last name has 648 - 531
        // - 10 = 107 bytes.
        while (ulRoom - 110 >= ulF + 11) {
            dix->assign(std::string(100, 'a'), n);
            ulRoom -= 110;
        }
        const uint32_t ulLast = ulRoom - ulF - 10;
        ASSERT_LE(ulLast, 256u);
        dix->assign(std::string(ulLast, 'b'), n);
        process(0);
        ASSERT_EQ(dix->getDataCtlRecord().tyNumberBlocks, 1u);
        dix->openWorkFiles();
        dix->assign("c", n);
        process(0);
        EXPECT_EQ(dix->getDataCtlRecord().tyNumberBlocks, ulF < 2u * 256 + 20 ? 2u : 1u) << ulF;
        // The map goes before its files are removed, so the next round begins with an empty map.
        dix.reset();
        std::remove(workFile(".xid").c_str());
        std::remove(workFile(".xii").c_str());
    }
}

TEST_F(DixTest, RebuildKeepsSurvivorsAndNeverHandsOutARemovedNumber) {
    make(256, true);
    update(10);
    // Numbers 3, 4 and the highest, 10, are listed.
    duvtest::writeBytes(workFile(".xel"),
                        Bytes("\x03\0\0\0\0\0\0\0\x04\0\0\0\0\0\0\0\x0a\0\0\0\0\0\0\0", 24));
    DuvClDocMapDel del(identity);
    del.loadWorkList();
    dix->openWorkFiles();
    // The survivors pass through the same temporary file as new names. The list must be loaded and
    // the work files opened before this, and process(1) then builds the blocks anew from them.
    dix->copySurvivingEntries(del);
    process(1);
    EXPECT_EQ(dix->getIndexCtlRecord().tyNumberDocs, 7u);
    // The highest number stays 10 although document 10 is gone. Deriving it from the survivors
    // would give 9 and hand out 10 a second time.
    EXPECT_EQ(dix->getDataCtlRecord().tyHighestDocNumber, 10u);
    dix->openWorkFiles();
    DuvTyDocumentNumber n = 0;
    dix->assign(name(11), n);
    EXPECT_EQ(n, 11u);
    process(0);
    openForLookups();
    for (uint64_t k : {1u, 2u, 5u, 9u, 11u}) EXPECT_EQ(lookup(k), name(k)) << k;
    // Number 10 lies below the new highest, 11, so it is reported as not found and not as invalid.
    for (uint64_t k : {3u, 4u, 10u})
        EXPECT_EQ(raised([&] { lookup(k); }).getReasonCode(), DuvEnReasonCode_Docmap_docnumber_not_found)
            << k;
}

// After a rebuild one fixed-size block holds 1, 2, 4 and 300: probes miss
// (slot 3 unused, 299 beyond C) and the binary search takes over.
TEST_F(DixTest, FixedLookupsAcrossGapsAfterARebuild) {
    make(256, true);
    update(400);
    Bytes listed;
    // Lists 396 of the 400 numbers, ascending and 8 bytes each. The four survivors shrink the map
    // from 4 blocks of up to 124 slots to one.
    for (uint64_t k = 1; k <= 400; ++k)
        if (k != 1 && k != 2 && k != 4 && k != 300) listed += Bytes(reinterpret_cast<const char*>(&k), 8);
    duvtest::writeBytes(workFile(".xel"), listed);
    DuvClDocMapDel del(identity);
    del.loadWorkList();
    dix->openWorkFiles();
    dix->copySurvivingEntries(del);
    process(1);
    EXPECT_EQ(dix->getDataCtlRecord().tyNumberBlocks, 1u);
    EXPECT_EQ(dix->getIndexCtlRecord().tyNumberDocs, 4u);
    openForLookups();
    for (uint64_t k : {4u, 300u, 1u, 2u}) EXPECT_EQ(lookup(k), name(k)) << k;
    // Both numbers fall between stored ones, 3 between 2 and 4, 299 between 4 and 300. The search
    // must report them as missing and not return a neighbour.
    for (uint64_t k : {3u, 299u})
        EXPECT_EQ(raised([&] { lookup(k); }).getReasonCode(), DuvEnReasonCode_Docmap_docnumber_not_found)
            << k;
}

TEST_F(DixTest, ABlockTheIndexNamesThatReadsShortIs17) {
    for (bool fFixed : {false, true}) {
        make(256, fFixed);
        update(3000);
        Bytes data = duvtest::readBytes(workFile(".xid"));
        // Cuts into the last block only, so the index still names a block that can no longer be
        // read in full.
        data.resize(data.size() - 100);
        duvtest::writeBytes(workFile(".xid"), data);
        openForLookups();
        const uint64_t ullLast = 3000;
        EXPECT_EQ(raised([&] { lookup(ullLast); }).getReasonCode(), DuvEnReasonCode_Io_read_error) << fFixed;
        EXPECT_EQ(lookup(1), name(1));
        // The same error must come back after a good lookup in between: a block that failed to
        // load must not pass for a loaded one.
        EXPECT_EQ(raised([&] { lookup(ullLast); }).getReasonCode(), DuvEnReasonCode_Io_read_error);
        dix->openWorkFiles();
        // The merge reads the last block too, in order to continue it, and meets the same short
        // read.
        EXPECT_EQ(raised([&] { dix->mergeSortedEntries(0, 0); }).getReasonCode(),
                  DuvEnReasonCode_Io_read_error);
        dix.reset();
        std::remove(workFile(".xid").c_str());
        std::remove(workFile(".xii").c_str());
    }
}

TEST_F(DixTest, NewEntriesFileWritesAndTheWorkingDirectory) {
    make(256, false);
    dix->openWorkFiles();
    dix->writeTempBuffer(1);
    EXPECT_FALSE(duvtest::exists(workFile(".tdm"))) << "no new documents, no file";
    DuvTyDocumentNumber n = 0;
    dix->assign("a", n);
    {
        duvtest::FileFaults faults;
        // One record takes 266 bytes, so a limit of 100 makes its write fail. The inner scope
        // lifts the limit again.
        faults.writeLimit = 100;
        const DuvClException e = raised([&] { dix->writeTempBuffer(0); });
        EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Io_write_error);
    }
    EXPECT_EQ(dix->getEntriesInTempBuffer(), 1u) << "the record stays buffered";
    // Refused because the work files are open, whatever the path.
    EXPECT_EQ(raised([&] { dix->setWorkingDirectory(live.path().c_str()); }).getReasonCode(),
              DuvEnReasonCode_Operation_not_supported);
}

TEST_F(DixTest, DamagedIndexEntriesAre300) {
    make(256, false);
    update(5000);
    Bytes index = duvtest::readBytes(workFile(".xii"));
    // Four-digit names take 17 bytes each, so block 1 ends before number 2000 and block 2 holds
    // 3000. Only a lookup through the second entry meets the damage, and number 1 is still found.
    index[48 + 16] = 7;  // entry 2 names block 7
    duvtest::writeBytes(workFile(".xii"), index);
    openForLookups();
    EXPECT_EQ(lookup(1), name(1));
    EXPECT_EQ(raised([&] { lookup(3000); }).getReasonCode(), DuvEnReasonCode_Docmap_corrupted);
}

}  // namespace
