// The DEX map: the merge of sorted new entries into the work files, and
// lookups of names across blocks, filtered by the deleted-documents list.
#include "duv_docmapdex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "duv_docmap_fixture.h"
#include "duv_docmapblockkeep.h"
#include "duv_docmapdel.h"
#include "duv_raised.h"
#include "duv_seqblockaccess.h"

namespace {

using duvtest::Bytes;
using duvtest::raised;
using Entries = std::vector<std::pair<std::string, uint64_t>>;

class DexTest : public duvtest::MapDirs {
protected:
    DexTest() : del(identity) { make(256, false); }
    // Makes a new map object over the same directories: files from earlier merges stay, but
    // nothing loaded from them does.
    void make(uint16_t usL, bool fFixed) {
        dex = std::make_unique<DuvClDocMapDex>(identity);
        dex->setNameSize(usL, fFixed);
        dex->prepareBuffers();
    }
    // Each merge takes the current work files and the new records into ".ted", which ends up as
    // the new ".xed" beside its ".xei". Several calls therefore build on one another.
    void merge(const Entries& sorted, uint8_t fRecount = 1) {
        duvtest::buildDex(*dex, workFile(".sdm"), workFile(".ted"), sorted, fRecount);
    }
    uint64_t number(const std::string& name) {
        // Starts at 99 so that a lookup which sets nothing cannot pass for "not found", which is
        // 0.
        DuvTyDocumentNumber n = 99;
        dex->obtainDocNumber(duvtest::idOf(name), n, del);
        return n;
    }
    void open() { duvtest::openDex(*dex, workFile(".xei")); }

    DuvClDocMapDel del;
    std::unique_ptr<DuvClDocMapDex> dex;
};

TEST_F(DexTest, EmptyMapTakesThreeNamesInOneBlock) {
    merge({{"apple", 3}, {"cherry", 1}, {"pear", 2}});
    const Bytes index = duvtest::readBytes(workFile(".xei"));
    // The 48 bytes in front are the control record. The one entry behind them has 4 bytes of block
    // number and 256 bytes of name.
    ASSERT_EQ(index.size(), 48u + 260u);
    EXPECT_EQ(index.substr(48, 4), std::string("\x01\0\0\0", 4));
    // The entry carries the highest name of its block, filled with zeros to full length. A lookup
    // can thus choose the block without reading the data file.
    EXPECT_EQ(index.substr(52, 4), "pear");
    EXPECT_EQ(index.find_first_not_of('\0', 56), std::string::npos);
    EXPECT_EQ(dex->getDataCtlRecord().tyNumberBlocks, 1u);
    EXPECT_EQ(dex->getIndexCtlRecord().tyNumberEntries, 1u);
    EXPECT_EQ(dex->getIndexCtlRecord().tyNumberDocs, 3u);
    EXPECT_EQ(dex->getDataCtlRecord().tyHighestDocNumber, 3u);
    EXPECT_FALSE(duvtest::exists(workFile(".ted")));
    open();
    EXPECT_EQ(number("cherry"), 1u);
    EXPECT_EQ(number("apple"), 3u);
    EXPECT_EQ(number("pear"), 2u);
    EXPECT_EQ(number("zebra"), 0u) << "above the map";
    // Unlike "zebra", this name lies within the range of block 1, so only the search inside the
    // block can miss it.
    EXPECT_EQ(number("banana"), 0u);
}

TEST_F(DexTest, NewEntriesMergeIntoExistingOnesAndReplaceReAddedNames) {
    merge({{"b", 1}, {"d", 2}, {"f", 3}});
    merge({{"a", 4}, {"d", 5}, {"g", 6}});
    open();
    const Entries expected = {{"a", 4}, {"b", 1}, {"d", 5}, {"f", 3}, {"g", 6}};
    for (const auto& [name, n] : expected) EXPECT_EQ(number(name), n) << name;
    // Three old and three new entries make five, as "d" is replaced and not added.
    EXPECT_EQ(dex->getIndexCtlRecord().tyNumberDocs, 5u);
    dex->closeFiles();
    // "d" has number 5 by now. A replacement must have a higher number, so both the equal 5 and
    // the lower 4 are refused.
    for (uint64_t n : {5u, 4u}) {
        const DuvClException e = raised([&] { merge({{"d", n}}); });
        EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Unexpected_error) << n;
    }
}

TEST_F(DexTest, RecountCountsWhatTheMergeWritesOrKeepsTheCount) {
    merge({{"a", 1}, {"b", 9}});
    // Without the recount "c" is written, but the count stays at 2 and the highest number is set
    // to 0.
    merge({{"c", 4}}, 0);
    EXPECT_EQ(dex->getIndexCtlRecord().tyNumberDocs, 2u);
    EXPECT_EQ(dex->getDataCtlRecord().tyHighestDocNumber, 0u);
    merge({{"d", 5}}, 1);
    EXPECT_EQ(dex->getIndexCtlRecord().tyNumberDocs, 4u);
    // The recount goes over all entries written, old ones too: the 9 comes from "b", not from the
    // record just merged.
    EXPECT_EQ(dex->getDataCtlRecord().tyHighestDocNumber, 9u);
}

TEST_F(DexTest, ManyBlocksPrefixesAndListedNumbers) {
    Entries sorted;
    for (int i = 0; i < 6000; ++i) {
        char name[16];
        snprintf(name, sizeof name, "n%05d", i);
        sorted.emplace_back(name, static_cast<uint64_t>(i + 1));
    }
    // Both sort before the names with "n", and "ab" is a prefix of "abc", so a comparison over the
    // shorter length alone would mix them up.
    sorted.insert(sorted.begin(), {{"ab", 7001}, {"abc", 7002}});
    merge(sorted);
    EXPECT_GT(dex->getDataCtlRecord().tyNumberBlocks, 2u);
    // The list holds the number 10, which belongs to "n00009" because numbers start at 1 and names
    // at 0.
    duvtest::writeBytes(workFile(".xel"), Bytes("\x0a\0\0\0\0\0\0\0", 8));
    del.loadWorkList();
    open();
    EXPECT_EQ(number("abc"), 7002u);
    EXPECT_EQ(number("ab"), 7001u);
    // Going down makes each lookup begin behind the name it wants, so the search cannot simply
    // read on from its last place.
    for (int i = 5999; i >= 0; i -= 13) {
        char name[16];
        snprintf(name, sizeof name, "n%05d", i);
        ASSERT_EQ(number(name), i == 9 ? 0u : static_cast<uint64_t>(i + 1)) << name;
    }
    EXPECT_EQ(number("n00009"), 0u) << "number 10 is listed";
    EXPECT_EQ(number("n00010"), 11u);
}

// Names of about 100 bytes, n of them, numbered from 1 in name order.
Entries longNames(int n, uint64_t ullFirst = 1) {
    Entries sorted;
    for (int i = 0; i < n; ++i) {
        char prefix[16];
        snprintf(prefix, sizeof prefix, "d%05d", i);
        std::string name(prefix);
        // The first six bytes tell the names apart; the filling only makes them long, so that few
        // fit into a block.
        name.resize(100, 'q');
        sorted.emplace_back(name, ullFirst + static_cast<uint64_t>(i));
    }
    return sorted;
}

// An update looks names up in the log's order: the blocks come back from
// the keep, and a merge between two passes is never answered from blocks
// of the file it replaced.
TEST_F(DexTest, LookupsInAnyOrderAcrossBlocksAndAfterAMerge) {
    const int n = 3000;
    const Entries names = longNames(n);
    merge(names);
    ASSERT_GT(dex->getDataCtlRecord().tyNumberBlocks, 8u);
    open();
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < n; ++k) {
            // 1327 and 3000 have no common factor, so a pass meets each name exactly once, in
            // jumps across the blocks: 0, 1327, 2654, 981 and so on.
            const int i = static_cast<int>((static_cast<int64_t>(k) * 1327) % n);
            ASSERT_EQ(number(names[i].first), static_cast<uint64_t>(i + 1)) << pass << " " << i;
        }
    // Names of one length fill these blocks: other lengths are in none.
    EXPECT_EQ(number(names[5].first.substr(0, 99)), 0u);
    EXPECT_EQ(number(names[5].first + "q"), 0u);
    EXPECT_EQ(number("d00005"), 0u);
    dex->closeFiles();
    Entries again;
    // The new numbers start at 5000, above the 3000 in use, as a replacement needs a higher number
    // than the entry it replaces.
    for (int i = 0; i < n; i += 7) again.emplace_back(names[i].first, 5000 + static_cast<uint64_t>(i));
    merge(again);
    open();
    for (int k = n; k-- > 0;) {
        const int i = static_cast<int>((static_cast<int64_t>(k) * 1327) % n);
        // A block remembered from the replaced file would still answer i + 1 for each seventh
        // name.
        const uint64_t expected = i % 7 == 0 ? 5000 + static_cast<uint64_t>(i) : static_cast<uint64_t>(i + 1);
        ASSERT_EQ(number(names[i].first), expected) << i;
    }
}

// The keep with room for two: the block used longest ago gives way, and a
// drop forgets every block.
TEST_F(DexTest, TheBlockKeepGivesUpTheBlockUsedLongestAgo) {
    merge(longNames(1500));
    const uint32_t blocks = dex->getDataCtlRecord().tyNumberBlocks;
    ASSERT_GE(blocks, 4u);
    dex->closeFiles();
    const int fd = ::open(workFile(".xed").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    DuvClDocMapBlockSeq accessor(256);
    // Blocks are numbered from 1, so place 0 stays unused.
    std::vector<std::string> firstNames(blocks + 1);
    for (uint32_t b = 1; b <= blocks; ++b) {
        ASSERT_EQ(::lseek(fd, duvBlockOffset(b), SEEK_SET), duvBlockOffset(b));
        accessor.loadBlockChecked(fd);
        firstNames[b].assign(reinterpret_cast<const char*>(accessor.getName()), accessor.getNameLength());
    }
    DuvClDocMapBlockKeep keep(2);
    int reads = 0;
    const auto load = [&](uint32_t b) {
        if (!keep.restore(b, accessor)) {
            // The accessor still holds the block loaded before. makeRoom has to come ahead of the
            // read that overwrites it, and held then records which block the accessor has now.
            keep.makeRoom(accessor);
            ::lseek(fd, duvBlockOffset(b), SEEK_SET);
            accessor.loadBlockChecked(fd);
            keep.held(b);
            ++reads;
        }
        // A restored block may stand at any entry, while the comparison needs the first name.
        accessor.rewind();
        return std::string(reinterpret_cast<const char*>(accessor.getName()), accessor.getNameLength());
    };
    const struct {
        uint32_t block;
        int reads;  // after the load
    } steps[] = {{1, 1}, {2, 2}, {3, 3}, {1, 3}, {2, 3}, {4, 4}, {3, 5}, {2, 5}, {4, 5}, {1, 6}};
    // Two kept blocks and the one in the accessor make three at hand. After 1, 2, 3, 1, 2 the
    // block used longest ago is 3, so loading 4 gives up 3, and the next load of 3 is the fifth
    // read.
    for (const auto& step : steps) {
        EXPECT_EQ(load(step.block), firstNames[step.block]) << step.block;
        EXPECT_EQ(reads, step.reads) << step.block;
    }
    keep.drop();
    // Block 4 was at hand just before the drop, so the seventh read shows that it was forgotten.
    EXPECT_EQ(load(4), firstNames[4]);
    EXPECT_EQ(reads, 7) << "a dropped keep holds nothing";
    ::close(fd);
}

// Block 1 is filled so that "x" ends it and "x\0", equal to it when padded,
// begins block 2.
TEST_F(DexTest, ANameAndItsZeroPaddedTwinAcrossABlockBoundary) {
    Entries sorted;
    int i = 0;
    const auto filler = [&](size_t ulLength) {
        char prefix[8];
        snprintf(prefix, sizeof prefix, "a%04d", i++);
        std::string name(prefix);
        name.resize(ulLength, 'z');
        sorted.emplace_back(name, static_cast<uint64_t>(i));
    };
    for (int k = 0; k < 296; ++k) filler(100);
    // The lengths are fitted to the block layout, so that "x" takes the last place in block 1. If
    // the layout changes, they have to be worked out again, or the twins no longer lie on either
    // side of the boundary.
    for (size_t ulLength : {94u, 42u, 12u}) filler(ulLength);
    sorted.emplace_back("x", 1000);
    // The length is given because a plain literal would end at its zero byte.
    sorted.emplace_back(std::string("x\0", 2), 1001);
    sorted.emplace_back("y", 1002);
    merge(sorted);
    ASSERT_EQ(dex->getDataCtlRecord().tyNumberBlocks, 2u);
    open();
    // Padded with zeros, this name equals the index entry of block 1, whose highest name is "x".
    // The lookup must go on into block 2 when block 1 does not have it.
    EXPECT_EQ(number(std::string("x\0", 2)), 1001u);
    EXPECT_EQ(number("x"), 1000u);
    EXPECT_EQ(number("y"), 1002u);
    EXPECT_EQ(number(std::string("x\0\0", 3)), 0u);
}

// The sort leaves twins (names equal when zero-padded) in any order; the
// merge writes the shorter first, also for twins the five-record buffer
// holds only in part, and among twins already in the map.
TEST_F(DexTest, TwinsLeftInAnyOrderAreWrittenShorterFirst) {
    const auto twin = [](const char* pszName, size_t ulZeros) {
        return std::string(pszName) + std::string(ulZeros, '\0');
    };
    Entries sorted = {{"a", 1}, {twin("m", 2), 2}, {"m", 3}, {twin("m", 1), 4}, {"n", 5}};
    // Runs from six zeros down to none, numbered 6 to 12: seven twins, longest first, the reverse
    // of the order the merge has to write.
    for (size_t ulZeros = 7; ulZeros-- > 0;) sorted.emplace_back(twin("t", ulZeros), 12 - ulZeros);
    sorted.insert(sorted.end(), {{twin("u", 1), 13}, {"u", 14}});
    merge(sorted);
    merge({{twin("m", 3), 20}, {twin("t", 7), 21}});
    open();
    // In name order each lookup goes on from where the one before stopped.
    std::map<std::string, uint64_t> inOrder(sorted.begin(), sorted.end());
    inOrder.insert({{twin("m", 3), 20}, {twin("t", 7), 21}});
    for (const auto& [name, n] : inOrder) EXPECT_EQ(number(name), n) << name.size();
    // The first merge brings 14 names and the second adds two longer twins; none of them replaces
    // another.
    EXPECT_EQ(dex->getIndexCtlRecord().tyNumberDocs, 16u);
}

TEST_F(DexTest, FixedSizeNamesAndShortBlocks) {
    make(8, true);
    Entries sorted;
    for (int i = 0; i < 3000; ++i) {
        char name[16];
        snprintf(name, sizeof name, "k%07d", i);
        sorted.emplace_back(name, static_cast<uint64_t>(i + 1));
    }
    merge(sorted);
    open();
    EXPECT_EQ(number("k0000005"), 6u);
    EXPECT_EQ(number("k0002999"), 3000u);
    EXPECT_EQ(number("k000299"), 0u) << "not L bytes";
    dex->closeFiles();

    Bytes data = duvtest::readBytes(workFile(".xed"));
    // Ten bytes less leave the last block short, while the blocks before it are unchanged.
    data.resize(data.size() - 10);
    duvtest::writeBytes(workFile(".xed"), data);
    // A new map object has no block in memory from the lookups above and must read the shortened
    // file.
    make(8, true);
    open();
    // An existing name in the cut block is an error, never "not found".
    EXPECT_EQ(raised([&] { number("k0002999"); }).getReasonCode(), DuvEnReasonCode_Io_read_error);
    EXPECT_EQ(number("k0000005"), 6u);
    dex->closeFiles();
    // The merge has to copy the existing entries too, so it meets the short block and fails
    // instead of dropping names.
    EXPECT_EQ(raised([&] { merge({{"k9999999", 9000}}); }).getReasonCode(), DuvEnReasonCode_Io_read_error);
    // Into an empty map, a name other than L bytes.
    dex.reset();
    // Without both work files the next merge starts from an empty map, so the short block cannot
    // be the cause of the error below.
    std::remove(workFile(".xed").c_str());
    std::remove(workFile(".xei").c_str());
    make(8, true);
    EXPECT_EQ(raised([&] {
                  merge({{"short", 9000}});
              }).getReasonCode(),
              DuvEnReasonCode_Docmap_invalid_docid);
}

}  // namespace
