// Block access of the document maps against block images written here
// byte by byte from the layout: numbers from the back at 32760 - 8k,
// little-endian; variable-length entries as a 2-byte length and the bytes
// from offset 0; fixed-size names at k * L.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "duv_exception.h"
#include "duv_fileio_fault.h"
#include "duv_fixblockaccess.h"
#include "duv_raised.h"
#include "duv_seqblockaccess.h"
#include "tests/duv_common/duv_test_dir.h"

namespace {

using duvtest::raised;
using Bytes = std::vector<uint8_t>;
using duvtest::FileFaults;

// The first slot takes the last eight bytes of the block, from 32760 to 32767.
const size_t BLOCK = 32768;

// Builds the expected bytes without the classes under test, so an error in their layout can't
// cancel itself out. The block starts as zeros, and a slot left at zero marks the end of the
// entries.
struct Image {
    Bytes b = Bytes(BLOCK, 0);
    // Where the next variable-length entry goes; fix() computes its offset and leaves this alone.
    size_t pos = 0;

    void numberAt(size_t off, uint64_t n) {
        // Shifting gives little-endian bytes on a host of either byte order.
        for (int i = 0; i < 8; ++i) b[off + i] = static_cast<uint8_t>(n >> (8 * i));
    }
    void slot(uint32_t k, uint64_t n) { numberAt(32760 - 8 * size_t{k}, n); }
    // Entries have to be added in order, as the bytes go to pos and k chooses the slot alone. A
    // name of 5 bytes at offset 0 puts its length at 0 and 1 and its bytes at 2 to 6, and leaves
    // pos at 7. Nothing here stops a name from running into the slots, so the lengths must fit.
    void seq(uint32_t k, uint64_t n, const Bytes& name) {
        b[pos] = static_cast<uint8_t>(name.size());
        b[pos + 1] = static_cast<uint8_t>(name.size() >> 8);
        std::copy(name.begin(), name.end(), b.begin() + static_cast<long>(pos) + 2);
        pos += 2 + name.size();
        slot(k, n);
    }
    // All names have to have the same length, since the offset is k times the length of this one.
    void fix(uint32_t k, uint64_t n, const Bytes& name) {
        std::copy(name.begin(), name.end(), b.begin() + static_cast<long>(k * name.size()));
        slot(k, n);
    }
};

// Name bytes of any value, zeros included.
Bytes name(uint32_t k, size_t length) {
    // The bytes follow from k and the position, modulo 256, so a test can build the expected name
    // again: name(2, 3) is 62, 69, 76.
    Bytes n(length);
    for (size_t i = 0; i < length; ++i) n[i] = static_cast<uint8_t>(k * 31 + i * 7);
    return n;
}

// The numbers rise by 3, which leaves two absent values between neighbours for the seek test, and
// none is zero, as a zero slot would end the block. The unequal high bytes reveal a wrong byte
// order.
uint64_t number(uint32_t k) { return 0x0102030405060000ull + k * 3 + 1; }

// Copies the whole block, unused bytes included, so comparisons also catch stray writes.
Bytes bufferOf(const DuvClDocMapBlock& block) { return Bytes(block.getBuffer(), block.getBuffer() + BLOCK); }

class DuvBlockTest : public ::testing::Test {
protected:
    // The body runs before the members are destroyed, so the descriptors are closed before the
    // directory object goes. The tests don't close them themselves.
    ~DuvBlockTest() override {
        for (int iFd : m_aiOpen) ::close(iFd);
    }
    // A descriptor on a file holding the bytes, at offset 0.
    int32_t reader(const Bytes& bytes) {
        // The list of descriptors never shrinks while a test runs, so its size gives each input
        // file a name of its own.
        const std::string path = m_dir.file("in" + std::to_string(m_aiOpen.size()));
        duvtest::writeBytes(path, std::string(bytes.begin(), bytes.end()));
        return track(::open(path.c_str(), O_RDONLY));
    }
    int32_t writer(const std::string& path) {
        // Truncating lets a loop use the same path again: nothing of an earlier block, or of a
        // write cut short, remains in the file.
        return track(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    }
    Bytes contentOf(const std::string& path) {
        const std::string s = duvtest::readBytes(path);
        return Bytes(s.begin(), s.end());
    }
    std::string path(const char* pszName) { return m_dir.file(pszName); }

private:
    // Registers a descriptor for closing; every open in the fixture has to pass through here, also
    // because reader() derives its file names from the count.
    int32_t track(int iFd) {
        EXPECT_GE(iFd, 0);
        m_aiOpen.push_back(iFd);
        return iFd;
    }
    duvtest::TempDir m_dir;
    std::vector<int> m_aiOpen;
};

// ------------------------------------------------------------ fixed size

struct FixSize {
    // Name size in bytes. A stored entry adds an 8-byte number, a new-entry record a number and a
    // 2-byte length. For 120 that gives 32768 / 128 = 256 entries but 32768 / 130 = 252 records.
    uint16_t usL;
    uint32_t ulC;  // 32768 / (L + 8)
    uint32_t ulK;  // 32768 / (L + 10)
};
// L = 120: C(L + 8) is exactly 32768, so "slot C" lies inside name C - 1.
const FixSize s_astFixSizes[] = {{1, 3640, 2978}, {120, 256, 252}, {256, 124, 123}, {4096, 7, 7}};

// The number of entries must not exceed ulC, or names and slots would overlap.
Image fullFixImage(const FixSize& s, uint32_t ulEntries) {
    Image img;
    for (uint32_t k = 0; k < ulEntries; ++k) img.fix(k, number(k), name(k, s.usL));
    return img;
}

TEST(DuvBlockSizes, CapacityRecordAndChunk) {
    for (const FixSize& s : s_astFixSizes) {
        EXPECT_EQ(duvFixBlockCapacity(s.usL), s.ulC) << s.usL;
        EXPECT_EQ(duvNewEntriesPerChunk(s.usL), s.ulK) << s.usL;
        // 8 bytes for the number, 2 for the length, then the name.
        EXPECT_EQ(duvNewEntrySize(s.usL), s.usL + 10);
        EXPECT_EQ(DuvClDocMapBlockFix(s.usL).getCapacity(), s.ulC);
    }
}

TEST_F(DuvBlockTest, FixFullBlockCountsAndSteps) {
    for (const FixSize& s : s_astFixSizes) {
        SCOPED_TRACE(s.usL);
        Image img = fullFixImage(s, s.ulC);
        // The last slot, placed by its offset rather than by its index.
        img.numberAt(BLOCK - 8 * s.ulC, 0x77);
        DuvClDocMapBlockFix block(s.usL);
        // The count has to stop at the capacity, not at a zero slot. With names of 120 bytes slot
        // 256 would lie at 30712, within the last name at 30600 to 30719, and would be read as one
        // more number.
        ASSERT_EQ(block.loadBlock(reader(img.b)), s.ulC);
        EXPECT_EQ(block.getKind(), DuvClDocMapBlock::KIND_FIX);
        for (uint32_t k = 0; k < s.ulC; ++k) {
            ASSERT_TRUE(block.hasEntry());
            EXPECT_EQ(block.getIndex(), k);
            EXPECT_EQ(block.getNumber(), k + 1 == s.ulC ? 0x77 : number(k));
            // A fixed-size name comes without a length, so exactly usL bytes are read.
            ASSERT_EQ(Bytes(block.getName(), block.getName() + s.usL), name(k, s.usL));
            block.next();
        }
        EXPECT_FALSE(block.hasEntry());
        block.moveToEnd();
        EXPECT_FALSE(block.hasRoom(s.usL));
        const Bytes n = name(0, s.usL);
        // A caller that skips hasRoom gets an exception, not an overwritten slot.
        EXPECT_EQ(raised([&] { block.appendEntry(1, n.data(), s.usL); }).getReasonCode(),
                  DuvEnReasonCode_Invalid_calling_sequence);
    }
}

// The names play no part in the count: the first one begins with a zero byte, yet one entry is
// found. The block with no entries is valid too.
TEST_F(DuvBlockTest, FixCountComesFromTheSlots) {
    const FixSize s = s_astFixSizes[2];
    for (uint32_t ulEntries : {0u, 1u, 3u}) {
        const Image img = fullFixImage(s, ulEntries);
        DuvClDocMapBlockFix block(s.usL);
        EXPECT_EQ(block.loadBlock(reader(img.b)), ulEntries);
        // An index beyond the end is brought back to the count, the position behind the last
        // entry.
        block.setIndex(ulEntries + 5);
        EXPECT_EQ(block.getIndex(), ulEntries);
    }
}

TEST_F(DuvBlockTest, FixAppendsWriteTheLayout) {
    for (const FixSize& s : s_astFixSizes) {
        SCOPED_TRACE(s.usL);
        DuvClDocMapBlockFix block(s.usL);
        for (uint32_t k = 0; k < s.ulC; ++k) {
            ASSERT_TRUE(block.hasRoom(s.usL));
            const Bytes n = name(k, s.usL);
            const uint8_t* pbStored = block.appendEntry(number(k), n.data(), s.usL);
            // The returned pointer leads to the stored copy in the block, at k * L, and not to the
            // caller's bytes.
            EXPECT_EQ(pbStored, block.getBuffer() + k * s.usL);
        }
        EXPECT_FALSE(block.hasRoom(s.usL));
        const std::string out = path("fix.xid");
        uint64_t ullHighest = 0;
        block.writeBlock(writer(out), out.c_str(), ullHighest);
        // The numbers were appended in rising order, so the highest is that of the last entry.
        EXPECT_EQ(ullHighest, number(s.ulC - 1));
        // Compares all 32768 bytes, so the gap between names and slots has to be zero as well.
        EXPECT_EQ(contentOf(out), fullFixImage(s, s.ulC).b);
        // A successful write empties the block and clears its bytes, which makes the same object
        // ready for the next block.
        EXPECT_EQ(block.getCount(), 0u);
        EXPECT_EQ(bufferOf(block), Bytes(BLOCK, 0));
        EXPECT_TRUE(block.hasRoom(s.usL));
    }
}

TEST_F(DuvBlockTest, FixContinuesBehindTheLoadedEntries) {
    const FixSize s = s_astFixSizes[2];
    DuvClDocMapBlockFix block(s.usL);
    ASSERT_EQ(block.loadBlock(reader(fullFixImage(s, 2).b)), 2u);
    // Loading leaves the position at the first entry, so a caller that wants to append has to move
    // to the end first. The third name then goes to 2 * 256 = 512.
    block.moveToEnd();
    const Bytes n = name(2, s.usL);
    block.appendEntry(number(2), n.data(), s.usL);
    const std::string out = path("fix.xid");
    block.writeBlock(writer(out), out.c_str());
    EXPECT_EQ(contentOf(out), fullFixImage(s, 3).b);
}

TEST(DuvBlockFix, NameOfOtherLengthIsRefusedAndNothingStored) {
    DuvClDocMapBlockFix block(256);
    const std::string shortName(255, 'n');
    const auto* pb = reinterpret_cast<const uint8_t*>(shortName.data());
    // hasRoom checks the length too and raises instead of answering false. It has no name to
    // report, so the context is empty, while appendEntry reports the name.
    const DuvClException e = raised([&] { block.hasRoom(255); });
    EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Docmap_invalid_docid);
    EXPECT_STREQ(e.getContext(), "");
    // rfind with position 0 tests for a prefix, so the rest of the module text may change freely.
    EXPECT_EQ(std::string(e.getModule()).rfind("duv_index/include/duv_fixblockaccess:", 0), 0u);
    const DuvClException eAppend = raised([&] { block.appendEntry(5, pb, 255); });
    EXPECT_EQ(eAppend.getReasonCode(), DuvEnReasonCode_Docmap_invalid_docid);
    EXPECT_EQ(std::string(eAppend.getContext()), shortName + "\n");
    // The length is checked before anything is stored, so count, position and bytes are as they
    // were in a new block.
    EXPECT_EQ(block.getCount(), 0u);
    EXPECT_EQ(block.getIndex(), 0u);
    EXPECT_EQ(bufferOf(block), Bytes(BLOCK, 0));
}

// ------------------------------------------------------- variable length

// Entries of the given lengths through the accessor and as an image.
struct SeqCase {
    uint16_t usL;
    // Element k is the name length of entry k; none may exceed usL.
    std::vector<size_t> lengths;
};
const SeqCase s_astSeqCases[] = {
    {1, {1, 1, 1}},
    {256, {1, 256, 17, 255, 2}},
    {4096, {4096, 1, 4000}},
};

// Writes the entries one behind the other, with numbers and names derived from k, so that images
// of the same lengths are equal byte for byte.
Image seqImage(const std::vector<size_t>& lengths) {
    Image img;
    for (uint32_t k = 0; k < lengths.size(); ++k) img.seq(k, number(k), name(k, lengths[k]));
    return img;
}

// Tests both directions against one image: stepping through a loaded block, then filling an empty
// block and comparing the file.
TEST_F(DuvBlockTest, SeqLoadsStepsAndWritesTheLayout) {
    for (const SeqCase& c : s_astSeqCases) {
        SCOPED_TRACE(c.usL);
        const Image img = seqImage(c.lengths);
        DuvClDocMapBlockSeq block(c.usL);
        ASSERT_EQ(block.loadBlock(reader(img.b)), c.lengths.size());
        EXPECT_EQ(block.getKind(), DuvClDocMapBlock::KIND_SEQ);
        for (uint32_t k = 0; k < c.lengths.size(); ++k) {
            ASSERT_TRUE(block.hasEntry());
            EXPECT_EQ(block.getNumber(), number(k));
            // ASSERT, because the next line reads as many bytes as this length says.
            ASSERT_EQ(block.getNameLength(), c.lengths[k]);
            EXPECT_EQ(Bytes(block.getName(), block.getName() + c.lengths[k]), name(k, c.lengths[k]));
            block.next();
        }
        EXPECT_FALSE(block.hasEntry());

        DuvClDocMapBlockSeq filled(c.usL);
        for (uint32_t k = 0; k < c.lengths.size(); ++k) {
            const Bytes n = name(k, c.lengths[k]);
            ASSERT_TRUE(filled.hasRoom(static_cast<uint16_t>(n.size())));
            // The result points to the name bytes, behind the 2-byte length in front of them.
            const uint8_t* pbStored =
                filled.appendEntry(number(k), n.data(), static_cast<uint16_t>(n.size()));
            EXPECT_EQ(Bytes(pbStored, pbStored + n.size()), n);
        }
        const std::string out = path("seq.xid");
        uint64_t ullHighest = 0;
        filled.writeBlock(writer(out), out.c_str(), ullHighest);
        EXPECT_EQ(ullHighest, number(static_cast<uint32_t>(c.lengths.size() - 1)));
        EXPECT_EQ(contentOf(out), img.b);
        EXPECT_EQ(filled.getCount(), 0u);
        // Room counts free bytes, and after the write the whole block is free again.
        EXPECT_EQ(filled.getRoom(), BLOCK);
    }
}

// A number's entry found by halving where the names have one length (the
// numbers rise with gaps, as deletions leave them), its name read from
// there; a number not held, or a block of several lengths, leaves the
// positions where they were.
TEST_F(DuvBlockTest, SeqSeeksANumberWhereTheNamesHaveOneLength) {
    // Each entry takes 2 + 5 + 8 = 15 bytes, so 2000 of them use 30000 of the 32768.
    const uint32_t ulCount = 2000;
    Image img;
    for (uint32_t k = 0; k < ulCount; ++k) img.seq(k, number(k), name(k, 5));
    // The name size of 16 differs from the 5 bytes in use: what allows halving is that the stored
    // lengths are equal, not that they fill the name size.
    DuvClDocMapBlockSeq block(16);
    ASSERT_EQ(block.loadBlock(reader(img.b)), ulCount);
    // Jumps between both ends and the middle, backwards as well as forwards, since a seek must not
    // depend on the current position.
    for (uint32_t k : {1999u, 0u, 1000u, 1u, 1998u, 577u, 1000u}) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(block.seekNumber(number(k)));
        EXPECT_EQ(block.getIndex(), k);
        EXPECT_EQ(block.getNumber(), number(k));
        ASSERT_EQ(block.getNameLength(), 5u);
        EXPECT_EQ(Bytes(block.getName(), block.getName() + 5), name(k, 5));
        // After a seek the name position has to fit the new index, or stepping would read the next
        // name from the wrong place.
        block.next();
        if (k + 1 < ulCount) {
            EXPECT_EQ(block.getNumber(), number(k + 1)) << "the walk goes on from there";
        }
    }
    block.rewind();
    // Visits 0, 1, 3, 4, 6, 7 and so on, seeking forward by one or two entries each time.
    for (uint32_t k = 0; k < ulCount; k += 1 + k % 3) {
        ASSERT_TRUE(block.seekNumber(number(k))) << k;
        ASSERT_EQ(Bytes(block.getName(), block.getName() + 5), name(k, 5)) << k;
    }
    // Puts the position at entry 1, so that a failed seek that returned to the start would be
    // noticed.
    block.rewind();
    block.next();
    // One value below the first number, one in the gap behind entry 7, one above the last, and
    // zero, the value of an unused slot.
    for (uint64_t ullAbsent : {number(0) - 1, number(7) + 1, number(ulCount - 1) + 1, uint64_t{0}}) {
        EXPECT_FALSE(block.seekNumber(ullAbsent));
        EXPECT_EQ(block.getIndex(), 1u);
        EXPECT_EQ(block.getNumber(), number(1));
    }

    // The number is in the block, yet the seek answers false because the lengths differ. False
    // therefore does not prove that a number is absent; a caller has to step through such a block.
    DuvClDocMapBlockSeq varied(256);
    ASSERT_EQ(varied.loadBlock(reader(seqImage({5, 5, 6}).b)), 3u);
    EXPECT_FALSE(varied.seekNumber(number(1)));
    EXPECT_EQ(varied.getIndex(), 0u);
}

// The end has to be found from the stored lengths: the entries take 5 and 202 bytes, so the third
// one begins at 207.
TEST_F(DuvBlockTest, SeqContinuesBehindTheLoadedEntries) {
    DuvClDocMapBlockSeq block(256);
    ASSERT_EQ(block.loadBlock(reader(seqImage({3, 200}).b)), 2u);
    block.moveToEnd();
    const Bytes n = name(2, 9);
    block.appendEntry(number(2), n.data(), 9);
    const std::string out = path("seq.xid");
    block.writeBlock(writer(out), out.c_str());
    EXPECT_EQ(contentOf(out), seqImage({3, 200, 9}).b);
}

// The fill rule at f = 2m + 20 and one byte below: fillers of 100 bytes
// (110 each) and one entry sized to leave exactly f = target.
TEST(DuvBlockSeq, FillRuleBoundary) {
    // With names of 100 bytes the limit is 2 * 100 + 20 = 220 free bytes: 220 admits another entry
    // and 219 does not, although the entry itself would take 110.
    const uint16_t usM = 100;
    for (uint16_t usL : {256, 4096}) {
        for (uint32_t ulTarget : {2u * usM + 20u, 2u * usM + 19u}) {
            SCOPED_TRACE(testing::Message() << "L " << usL << " f " << ulTarget);
            DuvClDocMapBlockSeq block(usL);
            const Bytes filler = name(1, 100);
            while (block.getRoom() > ulTarget + 210) block.appendEntry(9, filler.data(), 100);
            // The entry takes its length plus 10 bytes, which leaves exactly the target. The
            // fillers stop between 101 and 210 bytes above the target, so this length is 91 to 200
            // and fits either name size. The append also meets the fill rule itself, as the room
            // is still below twice the target.
            const size_t ulLast = block.getRoom() - ulTarget - 10;
            const Bytes last = name(2, ulLast);
            block.appendEntry(9, last.data(), static_cast<uint16_t>(ulLast));
            ASSERT_EQ(block.getRoom(), ulTarget);
            const uint32_t ulCount = block.getCount();
            const Bytes n = name(3, usM);
            if (ulTarget == 2u * usM + 20u) {
                EXPECT_TRUE(block.hasRoom(usM));
                block.appendEntry(10, n.data(), usM);
                EXPECT_EQ(block.getCount(), ulCount + 1);
            } else {
                EXPECT_FALSE(block.hasRoom(usM));
                // Taken before the refused append to show that it changes neither the bytes nor
                // the count.
                const Bytes before = bufferOf(block);
                EXPECT_EQ(raised([&] { block.appendEntry(10, n.data(), usM); }).getReasonCode(),
                          DuvEnReasonCode_Invalid_calling_sequence);
                EXPECT_EQ(bufferOf(block), before);
                EXPECT_EQ(block.getCount(), ulCount);
            }
        }
    }
}

// Names of 1 byte use 11 bytes each; the rule stops at f = 21 < 22 after
// 2977 entries, and a zero slot still ends the written block.
TEST_F(DuvBlockTest, SeqFullBlockOfOneByteNames) {
    DuvClDocMapBlockSeq block(1);
    // A name of a single zero byte must not be mistaken for the end of the entries.
    const uint8_t bName = 0;
    while (block.hasRoom(1)) block.appendEntry(block.getCount() + 1, &bName, 1);
    EXPECT_EQ(block.getCount(), 2977u);
    EXPECT_EQ(block.getRoom(), 21u);
    const std::string out = path("seq.xid");
    block.writeBlock(writer(out), out.c_str());
    // Reads the file with a new object, so the count comes from the slots alone. The entries end
    // at 2977 * 3 = 8931 and slot 2977 begins at 8944, so that slot is free and still zero.
    DuvClDocMapBlockSeq reread(1);
    EXPECT_EQ(reread.loadBlock(reader(contentOf(out))), 2977u);
}

TEST(DuvBlockSeq, NameLongerThanTheNameSizeIsRefused) {
    DuvClDocMapBlockSeq block(8);
    const Bytes n(9, 'a');
    // The limit is the name size given to the constructor; the block is empty, so lack of room
    // can't be the reason for the refusal.
    const DuvClException e = raised([&] { block.appendEntry(1, n.data(), 9); });
    EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Docmap_invalid_docid);
    EXPECT_STREQ(e.getContext(), "aaaaaaaaa\n");
    EXPECT_EQ(block.getCount(), 0u);
}

// Stored bytes that would move a reader off the block.
TEST_F(DuvBlockTest, SeqDamagedEntriesAreCorruption) {
    struct Damage {
        uint16_t usL;
        Image img;
    };
    Image tooLong = seqImage({5, 256});
    // The first entry takes bytes 0 to 6, so 7 and 8 hold the second length. They were 0 and 1 for
    // 256, and become 1 and 1 for 257.
    tooLong.b[7] = 1;  // the second entry's length becomes 257, above L
    tooLong.b[8] = 1;
    Image everySlot;  // no zero slot at all: the whole block is slots
    // 4096 slots of 8 bytes fill the block down to offset 0, so a search for the zero slot has to
    // stop at the start of the block.
    for (uint32_t k = 0; k < 4096; ++k) everySlot.slot(k, 0x0101010101010101ull);
    // Seven names of 4096 bytes, then a length of 4050 whose name would
    // run from 28688 into slot 8 at 32696.
    Image reachesSlot = seqImage({4096, 4096, 4096, 4096, 4096, 4096, 4096});
    // 4050 is below the name size of 4096, so a check of the length alone would accept this entry;
    // its end has to be compared with the slots too.
    reachesSlot.b[reachesSlot.pos] = 4050 & 0xff;
    reachesSlot.b[reachesSlot.pos + 1] = 4050 >> 8;
    // Without a number in slot 7 the count would end at seven entries, and the damaged one would
    // never be looked at.
    reachesSlot.slot(7, 99);
    const Damage cases[] = {{256, tooLong}, {4096, everySlot}, {4096, reachesSlot}};
    for (const Damage& d : cases) {
        DuvClDocMapBlockSeq block(d.usL);
        // The second argument is the file name that appears in the context of the exception.
        const DuvClException e = raised([&] { block.loadBlock(reader(d.img.b), "ix.did"); });
        EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Docmap_corrupted);
        EXPECT_STREQ(e.getContext(), "File name: ix.did");
        EXPECT_EQ(std::string(e.getModule()).rfind("duv_index/include/duv_seqblockaccess:", 0), 0u);
        // After the failure the block counts as empty, so a caller that catches the exception
        // can't step into the damaged entries.
        EXPECT_EQ(block.getCount(), 0u);
        EXPECT_FALSE(block.hasEntry());
    }
}

// ------------------------------------------------------- reads and writes

TEST_F(DuvBlockTest, ShortReadIsNoBlockAndTheCheckingReadRaises17) {
    const Image img = seqImage({4, 4});
    // A single missing byte is enough: a block is taken whole or not at all.
    const Bytes truncated(img.b.begin(), img.b.end() - 1);
    DuvClDocMapBlockSeq seq(16);
    DuvClDocMapBlockFix fix(4);
    // The plain read answers 0, the same result as for a block without entries, and leaves no part
    // of the bytes behind. A caller that has to tell the two apart needs the checking read.
    EXPECT_EQ(seq.loadBlock(reader(truncated)), 0u);
    EXPECT_FALSE(seq.hasEntry());
    EXPECT_EQ(bufferOf(seq), Bytes(BLOCK, 0));
    EXPECT_EQ(fix.loadBlock(reader(truncated)), 0u);
    EXPECT_EQ(bufferOf(fix), Bytes(BLOCK, 0));
    for (const DuvClException& e : {raised([&] { seq.loadBlockChecked(reader(truncated)); }),
                                    raised([&] { fix.loadBlockChecked(reader(truncated)); })}) {
        EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Io_read_error);
        EXPECT_STREQ(e.getContext(), "");
    }

    FileFaults faults;
    faults.readLimit = 100;
    faults.readErrno = EIO;
    // A reported read error gives 0 here as well; the checking read below turns it into an
    // exception.
    EXPECT_EQ(seq.loadBlock(reader(img.b)), 0u);
    faults.readLimit = 0;
    EXPECT_EQ(raised([&] { fix.loadBlockChecked(reader(img.b)); }).getReasonCode(),
              DuvEnReasonCode_Io_read_error);
}

TEST_F(DuvBlockTest, ShortWriteRaises18AndKeepsTheContent) {
    struct Fault {
        int64_t llLimit;
        int iErrno;
    };
    // The middle row is a write one byte short without an error number, which has to count as a
    // failure just like the rows that have one.
    const Fault faultsTable[] = {{100, ENOSPC}, {32767, 0}, {0, EIO}};
    const std::string out = path("w.xid");
    for (const Fault& f : faultsTable) {
        SCOPED_TRACE(f.llLimit);
        DuvClDocMapBlockSeq seq(256);
        DuvClDocMapBlockFix fix(4);
        const Bytes n = name(1, 4);
        seq.appendEntry(number(1), n.data(), 4);
        fix.appendEntry(number(1), n.data(), 4);
        // Both blocks are copied before the failing writes, as a successful write would have
        // cleared them.
        const Bytes seqBefore = bufferOf(seq);
        const Bytes fixBefore = bufferOf(fix);
        {
            // The inner braces end the faults before the second attempt further down, which has to
            // reach the file.
            FileFaults faults;
            faults.writeLimit = f.llLimit;
            faults.writeErrno = f.iErrno;
            // A recognisable start value: a failed write must not report a highest number for a
            // block that is not in the file.
            uint64_t ullHighest = 7;
            const DuvClException e = raised([&] { seq.writeBlock(writer(out), out.c_str(), ullHighest); });
            EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Io_write_error);
            EXPECT_EQ(std::string(e.getContext()), out + "\n");
            EXPECT_EQ(std::string(e.getCause()), out);
            EXPECT_EQ(ullHighest, 7u);
            // Set again so that the second block meets the same limit as the first.
            faults.writeLimit = f.llLimit;
            const DuvClException eFix = raised([&] { fix.writeBlock(writer(out), out.c_str()); });
            EXPECT_EQ(eFix.getReasonCode(), DuvEnReasonCode_Io_write_error);
            EXPECT_EQ(std::string(eFix.getModule()).rfind("duv_index/include/duv_fixblockaccess:", 0), 0u);
        }
        EXPECT_EQ(bufferOf(seq), seqBefore);
        EXPECT_EQ(seq.getCount(), 1u);
        EXPECT_EQ(bufferOf(fix), fixBefore);
        EXPECT_EQ(fix.getCount(), 1u);
        // The content survived the failure, so the caller can simply write again, here to the
        // truncated file, and gets the complete block.
        seq.writeBlock(writer(out), out.c_str());
        EXPECT_EQ(contentOf(out), seqBefore);
    }
}

// ------------------------------------------------------- new-entry record

TEST(DuvNewEntry, RecordBytes) {
    // Names of up to 6 bytes give a record of 6 + 10 = 16 bytes.
    const uint16_t usSize = duvNewEntrySize(6);
    // The filler shows that the record is written to its end: the three bytes behind the name have
    // to become zero and not keep 0xEE.
    Bytes record(usSize, 0xEE);
    // The zero in the middle shows that the length, not a NUL, decides where the name ends.
    const uint8_t abName[] = {'a', 0, 'b'};
    duvPutNewEntry(record.data(), usSize, 0x1122334455667788ull, abName, 3);
    const Bytes expected = {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 3, 0, 'a', 0, 'b', 0, 0, 0};
    EXPECT_EQ(record, expected);
    EXPECT_EQ(duvNewEntryNumber(record.data()), 0x1122334455667788ull);
    EXPECT_EQ(duvNewEntryLength(record.data()), 3);
    // The name is not copied out; the pointer leads into the record, behind the 8 bytes of the
    // number and the 2 of the length, and is valid as long as the record is.
    EXPECT_EQ(duvNewEntryName(record.data()), record.data() + 10);
}

}  // namespace
