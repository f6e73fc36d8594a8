// Migration of release-3 document-name maps: the walk over old maps built
// byte by byte, the new maps and configuration after commit, rollback, a
// failed configuration rewrite, refused names, damaged blocks, an empty
// walk.
#include "duv_namemapmigration.h"

#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_context.h"
#include "duv_errinfo.h"
#include "duv_index.h"
#include "duv_index_config.h"
#include "tests/duv_index/duv_mapping_fixture.h"

namespace {

using duvtest::docId;
using duvtest::exists;
using duvtest::Files;
using duvtest::filesOf;
using duvtest::liveSetOf;
using duvtest::raised;
using duvtest::readBytes;
using duvtest::writeBytes;

// One document of a map: writeIndex lays such entries out as bytes and walk() hands them back, so
// a test can compare both sides. Entries of a Block must stand in ascending number order, because
// the last one is taken as the block's highest.
struct Entry {
    uint64_t number;
    std::string name;
};
using Block = std::vector<Entry>;

// The byte order is spelled out, low byte first, so the files do not depend on the host: 2000
// (0x07d0) is stored as d0 07.
void put16(std::string& b, size_t at, uint16_t v) {
    b[at] = static_cast<char>(v & 0xff);
    b[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
void put64(std::string& b, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// A variable-length block: lengths and names from offset 0, numbers from
// 32760 down, the next slot left 0.
std::string blockOf(const Block& entries) {
    // The zero fill matters: it supplies the 0 slot after the last number. Names and numbers grow
    // towards each other and nothing here checks that they meet. The 600 names old1 to old600 take
    // 4692 bytes with their lengths, their numbers 4800.
    std::string b(32768, '\0');
    size_t pos = 0;
    size_t slot = 32760;
    for (const Entry& e : entries) {
        put16(b, pos, static_cast<uint16_t>(e.name.size()));
        memcpy(&b[pos + 2], e.name.data(), e.name.size());
        pos += 2 + e.name.size();
        put64(b, slot, e.number);
        slot -= 8;
    }
    return b;
}

// Control record in front of the blocks of ".did" and ".ded". Its 48 bytes shift every block, so
// block n, counted from 1, begins at 48 + (n - 1) * 32768.
std::string dataRecord(uint64_t highest, uint32_t blocks, const char* signature, uint16_t length) {
    std::string r(48, '\0');
    put64(r, 0, highest);
    put32(r, 8, blocks);
    memcpy(&r[12], signature, strlen(signature));
    put16(r, 42, length);
    return r;
}

// The index files' record is also 48 bytes but has other offsets: the signature begins at 16
// instead of 12 and the length takes the last two bytes.
std::string indexRecord(uint32_t entries, uint64_t docs, const char* signature, uint16_t length) {
    std::string r(48, '\0');
    put32(r, 0, entries);
    put64(r, 8, docs);
    memcpy(&r[16], signature, strlen(signature));
    put16(r, 46, length);
    return r;
}

// The same value must go into the control records, the ".ini" and the entry size of ".dei", which
// is 4 + 2000 bytes.
const uint16_t OLD_LENGTH = 2000;

std::string iniWith(uint16_t length) {
    return "[IndexId]\nVersion=4.6\n[Index]\nRespectCase=ON\nMaxDocumentIDLength=" + std::to_string(length) +
           "\n[IndexV4]\nBlockMode=OFF\n";
}

class MigrationTest : public duvtest::MappingTest {
protected:
    // The base class has built identity and errors by now. Nothing is read yet; open() has to wait
    // until the test has written the ".ini".
    MigrationTest() : config(identity, errors) {}

    // The live maps of a release-3 index: DIX with the blocks given, DEX
    // with the same entries by name, 15 a block; the deleted numbers in
    // ".del"; the configuration with the old length.
    void writeIndex(const std::vector<Block>& blocks, const std::vector<uint64_t>& deleted = {}) {
        std::string did, dii;
        uint64_t docs = 0;
        uint64_t highest = 0;
        std::vector<Entry> all;
        for (size_t i = 0; i < blocks.size(); ++i) {
            did += blockOf(blocks[i]);
            // An entry holds the block's number, counted from 1, at offset 0 and its highest
            // document number at offset 8. The three test blocks give (1, 15), (2, 30) and (3,
            // 40). An empty block is not allowed, since back() needs an entry.
            std::string entry(16, '\0');
            put32(entry, 0, static_cast<uint32_t>(i + 1));
            put64(entry, 8, blocks[i].back().number);
            dii += entry;
            docs += blocks[i].size();
            highest = blocks[i].back().number;
            all.insert(all.end(), blocks[i].begin(), blocks[i].end());
        }
        const uint32_t n = static_cast<uint32_t>(blocks.size());
        writeBytes(liveFile(".did"), dataRecord(highest, n, "DOCMAP DID", OLD_LENGTH) + did);
        writeBytes(liveFile(".dii"), indexRecord(n, docs, "DOCMAP DII", OLD_LENGTH) + dii);

        // DEX blocks run by name, which is not the number order: with oldName, document 26 comes
        // first because its letter is 'a', then 1 and 27, which share 'b'.
        std::sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
        std::string ded, dei;
        uint32_t dexBlocks = 0;
        // Fifteen entries fit a block even at the old maximum length: 15 * 2002 bytes of lengths
        // and names plus 15 * 8 of numbers make 30150. The last part may be shorter, so 40 names
        // give blocks of 15, 15 and 10.
        for (size_t at = 0; at < all.size(); at += 15) {
            const Block part(all.begin() + at, all.begin() + std::min(all.size(), at + 15));
            ded += blockOf(part);
            // The entry has a fixed size, with the last name of the block padded with zeros and no
            // length stored beside it.
            std::string entry(4 + OLD_LENGTH, '\0');
            put32(entry, 0, ++dexBlocks);
            memcpy(&entry[4], part.back().name.data(), part.back().name.size());
            dei += entry;
        }
        writeBytes(liveFile(".ded"), dataRecord(highest, dexBlocks, "DOCMAP DED", OLD_LENGTH) + ded);
        writeBytes(liveFile(".dei"), indexRecord(dexBlocks, docs, "DOCMAP DEI", OLD_LENGTH) + dei);
        // Without deletions no ".del" is written, and one already in the directory is not removed.
        if (!deleted.empty()) {
            std::string del(deleted.size() * 8, '\0');
            for (size_t i = 0; i < deleted.size(); ++i) put64(del, i * 8, deleted[i]);
            writeBytes(liveFile(".del"), del);
        }
        // The configuration must be on disk before open(), and open() must have run before start()
        // asks it for the old sizes.
        writeBytes(liveFile(".ini"), iniWith(OLD_LENGTH));
        config.open();
    }

    // The index's own mapping, loaded with the old size, and the migration
    // made on it.
    DuvClNameMapMigrationR3& start(uint16_t length, bool fixed) {
        // fresh() deletes the previous mapping, so tests that call start() in a loop reset the
        // migration at the end of each pass; otherwise it would outlive the mapping it was given.
        fresh(config.getMaxDocumentIdLength(), config.getDocumentIdSizeIsFix());
        migration = std::make_unique<DuvClNameMapMigrationR3>(&identity, config, &errors, length, fixed,
                                                              mapping.get());
        return *migration;
    }
    DuvClNameMapMigrationR3& mig() { return *migration; }

    // Walks the whole map, calling the visitor for each entry.
    void walk(const std::function<void(const Entry&, uint32_t block)>& visit) {
        // The visitor runs while the cursor still stands on the entry, which lets it call setName
        // for that entry. An entry it leaves without a name is dropped from the new maps. An
        // exception ends the walk at once with the cursor where the failure left it.
        std::vector<uint8_t> buffer(mig().getOldMaxLength());
        mig().setCursorToFirst();
        while (mig().cursorIsValid()) {
            uint16_t length = 0;
            mig().obtainCurrentName(buffer.data(), length);
            const std::string name(reinterpret_cast<const char*>(buffer.data()), length);
            const uint64_t number = mig().getDix().getBlockSeq()->getNumber();
            visit(Entry{number, name}, mig().getCurrentBlock());
            mig().setCursorToNext();
        }
    }
    void setName(const std::string& name) {
        const uint16_t length = static_cast<uint16_t>(name.size());
        mig().setCurrentName(reinterpret_cast<const uint8_t*>(name.data()), length);
    }
    // The number of a name through the DEX of the current mapping (an
    // update's lookup, rolled back).
    uint64_t numberOf(const std::string& name) {
        // The result 0 stands for a name that is not in the map. The number is kept in a local
        // because the rollback must follow the lookup and precede the return.
        const uint64_t n = m().findNumber(docId(name));
        m().rollbackUpdate();
        return n;
    }

    DuvClIndexConfig config;
    // Declared last, so it is destroyed first, before config and before the mapping held by the
    // base class.
    std::unique_ptr<DuvClNameMapMigrationR3> migration;
};

// The number at the end keeps names distinct although letters repeat after 26. Document 3 gets
// 1490 times 'd' and "-3", 1492 bytes, so a few names already fill much of a block.
std::string oldName(uint64_t n) {
    return std::string(1490, static_cast<char>('a' + n % 26)) + "-" + std::to_string(n);
}
std::string newName60(uint64_t n) {
    // "new-" and 56 digits padded with zeros make exactly 60 bytes, the only length a fixed map of
    // size 60 takes; the 61st byte holds the terminator.
    char text[61];
    snprintf(text, sizeof text, "new-%056llu", static_cast<unsigned long long>(n));
    return text;
}

// Three blocks of long names: 1-15, 16-30, 31-40.
std::vector<Block> threeBlocks() {
    std::vector<Block> blocks(3);
    for (uint64_t n = 1; n <= 40; ++n) blocks[n <= 15 ? 0 : n <= 30 ? 1 : 2].push_back({n, oldName(n)});
    return blocks;
}

// Two blocks of 600 short names, numbered 1-1200.
std::vector<Block> manyNames() {
    std::vector<Block> blocks(2);
    for (uint64_t n = 1; n <= 1200; ++n) blocks[n <= 600 ? 0 : 1].push_back({n, "old" + std::to_string(n)});
    return blocks;
}

TEST_F(MigrationTest, TheWalkReadsEveryBlockAtItsOffsetInNumberOrder) {
    const std::vector<Block> blocks = threeBlocks();
    writeIndex(blocks);
    start(60, true).prepare();
    std::vector<std::pair<uint32_t, uint64_t>> seen;
    walk([&](const Entry& e, uint32_t block) {
        EXPECT_EQ(e.name, oldName(e.number));
        seen.push_back({block, e.number});
    });
    std::vector<std::pair<uint32_t, uint64_t>> expected;
    // Block numbers count from 1, hence b + 1.
    for (uint32_t b = 0; b < 3; ++b)
        for (const Entry& e : blocks[b]) expected.push_back({b + 1, e.number});
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(mig().getBlockCount(), 3u);
    // Past the end the cursor stays invalid and answers no name.
    mig().setCursorToNext();
    EXPECT_FALSE(mig().cursorIsValid());
    uint8_t buffer[OLD_LENGTH];
    uint16_t length = 0;
    EXPECT_EQ(raised([&] { mig().obtainCurrentName(buffer, length); }).getReasonCode(),
              DuvEnReasonCode_Invalid_calling_sequence);
}

TEST_F(MigrationTest, PrepareDropsTheDeletedDocumentsBeforeTheWalk) {
    // The deleted numbers are chosen by place: 3 lies inside a block, 16 is the first of the
    // second block, and 40 is the highest of the whole map.
    writeIndex(threeBlocks(), {3, 16, 40});
    start(60, true).prepare();
    EXPECT_FALSE(exists(liveFile(".del")));
    std::vector<uint64_t> seen;
    walk([&](const Entry& e, uint32_t) {
        EXPECT_EQ(e.name, oldName(e.number));
        seen.push_back(e.number);
    });
    std::vector<uint64_t> expected;
    for (uint64_t n = 1; n <= 40; ++n)
        if (n != 3 && n != 16 && n != 40) expected.push_back(n);
    EXPECT_EQ(seen, expected);
}

TEST_F(MigrationTest, FixedSizeSixtyGivesTheOldNumbersTheirNewNames) {
    writeIndex(manyNames(), {7, 900});
    // The lookup comes before prepare() on purpose: this mapping object must already hold the old
    // maps, so that the second pass below can show it answering from the new ones.
    start(60, true);
    // The index's own mapping has loaded the old maps.
    EXPECT_EQ(numberOf("old5"), 5u);
    mig().prepare();
    EXPECT_EQ(mig().getNewDix().getEntrySize(), 70u);
    // 468 entries of 70 bytes take 32760 of the 32768 bytes in a block; one more would need 32830.
    EXPECT_EQ(mig().getNewDix().getEntriesPerBlock(), 468u);

    std::map<uint64_t, std::string> kept;
    uint32_t given = 0;
    walk([&](const Entry& e, uint32_t) {
        // Of 1200 documents, 240 are dropped here and 7 was deleted before. 900 was deleted too
        // but is a multiple of five anyway, so 959 names remain, more than two new blocks hold.
        if (e.number % 5 == 0) return;  // dropped
        setName(newName60(e.number));
        kept[e.number] = newName60(e.number);
        ++given;
        // The buffer is written out when it holds 467 records.
        if (given == 467) {
            EXPECT_FALSE(exists(workFile(".tdm")));
        }
        if (given == 468) {
            // The 468th name pushes the first 467 records out, 32690 bytes, and stays in memory
            // itself.
            EXPECT_EQ(readBytes(workFile(".tdm")).size(), 467u * 70u);
        }
    });
    mig().process();
    mig().commit();
    migration.reset();
    EXPECT_EQ(filesOf(work.path()), Files());

    // A second configuration object reads the file again, so the values checked come from disk and
    // not from what config holds in memory.
    DuvClIndexConfig reread(identity, errors);
    reread.open();
    EXPECT_EQ(reread.getMaxDocumentIdLength(), 60);
    EXPECT_TRUE(reread.getDocumentIdSizeIsFix());

    // A new index handle, then the index's own mapping after its reset.
    std::unique_ptr<DuvClDocNameMapping> own = std::move(mapping);
    // Pass 0 uses a mapping that has never seen the old maps, pass 1 the one that had loaded them.
    // Moving it into own first keeps fresh() from deleting it.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        if (pass == 0) {
            fresh(60, true);
        } else {
            mapping = std::move(own);
            m().setNameSize(60, true);
        }
        std::vector<uint64_t> numbers;
        for (const auto& [n, name] : kept) numbers.push_back(n);
        std::vector<std::string> names = namesOf(numbers, false);
        for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(names[i], kept[numbers[i]]);
        // 599 and 601 lie on both sides of the old block boundary, 1 and 1199 are the lowest and
        // highest numbers kept.
        for (uint64_t n : {1ull, 599ull, 601ull, 1199ull}) EXPECT_EQ(numberOf(newName60(n)), n);
        // Dropped and deleted numbers are gone; the last one lies above the map.
        const std::vector<std::pair<uint64_t, DuvEnReasonCode>> absent = {
            {5, DuvEnReasonCode_Docmap_docnumber_not_found},
            {600, DuvEnReasonCode_Docmap_docnumber_not_found},
            {7, DuvEnReasonCode_Docmap_docnumber_not_found},
            {1200, DuvEnReasonCode_Docmap_invalid_docnumber}};
        for (const auto& item : absent) {
            const uint64_t n = item.first;
            // A lookup by number raises for an absent document, while a lookup by name answers 0.
            // The reason tells a gap inside the map, such as 600, from a number above its highest
            // entry, 1199.
            EXPECT_EQ(raised([&] { namesOf({n}); }).getReasonCode(), item.second);
        }
        EXPECT_EQ(numberOf(newName60(5)), 0u);
        // The highest number is carried over from the old map even though document 1200 itself was
        // dropped, so its number is not given out again.
        EXPECT_EQ(numberOf("old1"), 0u);
        // New numbers lie above every old one.
        EXPECT_EQ(m().getDix().getDataCtlRecord().tyHighestDocNumber, 1200u);
    }
}

TEST_F(MigrationTest, RollbackOrDeletionAfterProcessKeepsTheLiveFilesAndRemovesTheWork) {
    for (bool viaRollback : {true, false}) {
        SCOPED_TRACE(viaRollback);
        writeIndex(threeBlocks());
        // Taken before prepare(): with no deleted documents, prepare() must leave the live files
        // as they are as well.
        const Files before = filesOf(live.path());
        start(100, false).prepare();
        walk([&](const Entry& e, uint32_t) { setName("n" + std::to_string(e.number)); });
        mig().process();
        // Shows that process() really left work files, without which the empty work directory at
        // the end would prove nothing.
        EXPECT_TRUE(exists(workFile(".xid")) && exists(workFile(".xed")) && exists(workFile(".sdm")));
        if (viaRollback) {
            mig().rollback();
            mig().rollback();  // nothing left to remove is no error
        }
        // In the second pass no rollback ran, so the deletion of the object alone has to clear the
        // work directory.
        migration.reset();
        EXPECT_EQ(filesOf(live.path()), before);
        EXPECT_EQ(filesOf(work.path()), Files());
    }
}

TEST_F(MigrationTest, AFailedConfigurationRewriteLeavesTheOldMapsAndTheOldIni) {
    writeIndex(threeBlocks(), {2});
    start(60, true).prepare();
    // Here the picture is taken after prepare(), because dropping document 2 already changes the
    // live files and a failed commit does not bring it back.
    const Files before = filesOf(live.path());
    walk([&](const Entry& e, uint32_t) { setName(newName60(e.number)); });
    mig().process();
    // A directory under the name of the new configuration file makes its writing fail, and with it
    // the commit. It has to be removed again before the comparison, since filesOf lists every
    // entry of the live directory.
    ASSERT_EQ(mkdir(liveFile(".ini.new").c_str(), 0700), 0);
    EXPECT_EQ(raised([&] { mig().commit(); }).getReasonCode(), DuvEnReasonCode_Io_write_error);
    rmdir(liveFile(".ini.new").c_str());
    EXPECT_EQ(filesOf(live.path()), before);
    // The object in memory must keep the old values too, or it would no longer match the maps on
    // disk.
    EXPECT_EQ(config.getMaxDocumentIdLength(), OLD_LENGTH);
    EXPECT_FALSE(config.getDocumentIdSizeIsFix());
    mig().rollback();
    EXPECT_EQ(filesOf(work.path()), Files());
    // The old maps still answer.
    fresh(OLD_LENGTH, false);
    EXPECT_EQ(namesOf({1, 40}), (std::vector<std::string>{oldName(1), oldName(40)}));
}

TEST_F(MigrationTest, NamesTheNewMapsCannotHoldAreRefusedAndNothingIsStored) {
    writeIndex(threeBlocks());
    struct Case {
        bool fixed;
        size_t length;
        DuvEnReasonCode reason;
    };
    // A fixed map takes only names of exactly 60 bytes, a variable one takes 1 to 60. So 59 is
    // refused in the first kind and accepted in the second.
    const std::vector<Case> cases = {
        {true, 59, DuvEnReasonCode_Docmap_invalid_docid},
        {true, 61, DuvEnReasonCode_Docmap_invalid_docid},
        {false, 61, DuvEnReasonCode_Docmap_invalid_docid},
        {false, 0, DuvEnReasonCode_Docmap_invalid_docid},
        {false, 59, DuvEnReasonCode_Success},
        {true, 60, DuvEnReasonCode_Success},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fixed) + "/" + std::to_string(c.length));
        // A name can be set only for the entry under the cursor, so the cursor is placed on the
        // first document before setName.
        start(60, c.fixed).setCursorToFirst();
        const std::string name(c.length, 'x');
        if (c.reason == DuvEnReasonCode_Success) {
            setName(name);
            EXPECT_EQ(mig().getNewDix().getEntriesInTempBuffer(), 1u);
            // One name an entry.
            EXPECT_EQ(raised([&] { setName(name); }).getReasonCode(),
                      DuvEnReasonCode_Invalid_calling_sequence);
        } else {
            EXPECT_EQ(raised([&] { setName(name); }).getReasonCode(), c.reason);
        }
        EXPECT_EQ(mig().getNewDix().getEntriesInTempBuffer(), c.reason == DuvEnReasonCode_Success ? 1u : 0u);
        migration.reset();
    }
    // The constructor itself refuses these lengths, one below and one above the accepted range,
    // before any file is touched.
    EXPECT_EQ(raised([&] { start(0, false); }).getReasonCode(), DuvEnReasonCode_Invalid_argument);
    EXPECT_EQ(raised([&] { start(4097, false); }).getReasonCode(), DuvEnReasonCode_Invalid_argument);
}

TEST_F(MigrationTest, ANameGivenToTwoDocumentsIsRefusedButItsPaddedTwinIsNot) {
    writeIndex(threeBlocks());
    // The explicit count keeps the zero byte, giving 5 bytes against the 4 of "same". Padded with
    // zeros both look alike; only the length tells them apart.
    const std::string twin("same\0", 5);
    // writeIndex runs once, so the second pass migrates the maps the first one committed. They
    // still hold all 40 documents, and start() takes their sizes from config.
    for (bool repeat : {false, true}) {
        SCOPED_TRACE(repeat);
        start(60, false).prepare();
        walk([&](const Entry& e, uint32_t) {
            if (e.number == 1 || (e.number == 3 && repeat))
                setName("same");
            else if (e.number == 2)
                setName(twin);
            else
                setName("n" + std::to_string(e.number));
        });
        if (repeat) {
            // The repeated name passes setName and is found only by process(), when the names of
            // all documents come together.
            const DuvClException e = raised([&] { mig().process(); });
            EXPECT_EQ(e.getReasonCode(), DuvEnReasonCode_Docmap_invalid_docid);
            EXPECT_EQ(std::string(e.getContext()), "same\n");
            // The failed process used up its entries: neither it nor a
            // commit can run before the walk starts again.
            const Files before = filesOf(live.path());
            EXPECT_EQ(raised([&] { mig().process(); }).getReasonCode(),
                      DuvEnReasonCode_Invalid_calling_sequence);
            EXPECT_EQ(raised([&] { mig().commit(); }).getReasonCode(),
                      DuvEnReasonCode_Invalid_calling_sequence);
            EXPECT_EQ(filesOf(live.path()), before);
        } else {
            mig().process();
            mig().commit();
            fresh(60, false);
            EXPECT_EQ(numberOf("same"), 1u);
            EXPECT_EQ(numberOf(twin), 2u);
        }
        migration.reset();
    }
}

TEST_F(MigrationTest, DamagedOldBlocksAreReportedWhereTheWalkMeetsThem) {
    const size_t block3 = 48 + 2 * 32768;
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        DuvEnReasonCode reason;
        uint32_t block;  // where the walk stops
    };
    // The ascending case overwrites the second number slot of block 2, so 17 becomes 3 and follows
    // 16. The short block keeps 1000 of its 32768 bytes and is a read error, not a corrupted map.
    const std::vector<Case> cases = {
        {"a name longer than the old maximum", [&](std::string& d) { put16(d, block3, OLD_LENGTH + 1); },
         DuvEnReasonCode_Docmap_corrupted, 3},
        {"a name reaching into the numbers",
         [&](std::string& d) {
             // Seventeen names of the old maximum: the last one's bytes
             // would lie on the numbers.
             std::string b(32768, '\0');
             // The seventeenth name starts at 16 * 2002 = 32032 and would end at 34034, past the
             // block. The numbers 16 to 32 still ascend, so only the lengths are wrong.
             for (size_t k = 0; k < 17; ++k) {
                 put16(b, k * (2 + OLD_LENGTH), OLD_LENGTH);
                 put64(b, 32760 - 8 * k, 16 + k);
             }
             d.replace(48 + 32768, 32768, b);
         },
         DuvEnReasonCode_Docmap_corrupted, 2},
        {"numbers running into the names",
         [&](std::string& d) {
             // 4000 slots reach down to offset 768 of the block, while its ten names extend to
             // 14950. The numbers ascend from 100, so their order is not what fails.
             for (size_t slot = 0; slot < 4000; ++slot) put64(d, block3 + 32760 - 8 * slot, 100 + slot);
         },
         DuvEnReasonCode_Docmap_corrupted, 3},
        {"numbers that do not ascend", [&](std::string& d) { put64(d, 48 + 32768 + 32760 - 8, 3); },
         DuvEnReasonCode_Docmap_corrupted, 2},
        {"an empty block", [&](std::string& d) { d.replace(block3, 32768, std::string(32768, '\0')); },
         DuvEnReasonCode_Docmap_corrupted, 3},
        {"a short last block", [&](std::string& d) { d.resize(block3 + 1000); },
         DuvEnReasonCode_Io_read_error, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeIndex(threeBlocks());
        std::string did = readBytes(liveFile(".did"));
        c.damage(did);
        writeBytes(liveFile(".did"), did);
        // prepare() runs outside the check: with no deletions pending it must not raise, and the
        // damage shows only when the walk loads the block.
        start(60, false).prepare();
        const DuvClException e = raised([&] { walk([](const Entry&, uint32_t) {}); });
        EXPECT_EQ(e.getReasonCode(), c.reason);
        // The block number outlives the failure although the cursor is invalid, so a caller can
        // still tell where the map is damaged.
        EXPECT_EQ(mig().getCurrentBlock(), c.block);
        EXPECT_FALSE(mig().cursorIsValid());
        migration.reset();
    }
}

TEST_F(MigrationTest, AnEmptyWalkLeavesTheIndexWithoutMapsAndWithTheNewValues) {
    writeIndex(threeBlocks(), {4});
    start(60, true).prepare();
    // No entry gets a name, so all 39 remaining documents are dropped.
    walk([](const Entry&, uint32_t) {});
    mig().process();
    mig().commit();
    EXPECT_EQ(liveSetOf(live.path()), Files());
    EXPECT_EQ(filesOf(live.path()).size(), 1u);  // the ".ini" alone, no backups
    DuvClIndexConfig reread(identity, errors);
    reread.open();
    EXPECT_EQ(reread.getMaxDocumentIdLength(), 60);
    EXPECT_TRUE(reread.getDocumentIdSizeIsFix());
}

TEST_F(MigrationTest, MissingOldMapsAndACommitBeforeProcessAreRefused) {
    writeBytes(liveFile(".ini"), iniWith(OLD_LENGTH));
    config.open();
    // prepare() accepts an index without maps; the first cursor move is what reports them missing.
    start(60, false).prepare();
    EXPECT_EQ(raised([&] { mig().setCursorToFirst(); }).getReasonCode(), DuvEnReasonCode_Index_corrupted);
    EXPECT_FALSE(mig().cursorIsValid());
    EXPECT_EQ(raised([&] { mig().commit(); }).getReasonCode(), DuvEnReasonCode_Invalid_calling_sequence);
    EXPECT_EQ(readBytes(liveFile(".ini")), iniWith(OLD_LENGTH));
}

// Made on the index object: commit makes the index forget its loaded state,
// so its next load on the same object sizes the maps with the new length
// and entry mode.
TEST_F(MigrationTest, ACommitThroughTheIndexMakesItsNextLoadUseTheNewSizes) {
    writeIndex(threeBlocks());
    DuvClContext context(&errors);
    DuvClIndex index("ix", (live.path() + "/").c_str(), &context);
    // The index has to be initialized and loaded before a migration can be made on it.
    EXPECT_EQ(raised([&] { DuvClNameMapMigrationR3(index, &errors, 60, true); }).getReasonCode(),
              DuvEnReasonCode_Invalid_calling_sequence);
    index.initialize();
    index.prepareDocMapFiles();
    // The reference stays in use after the commit, so the index must keep this same mapping object
    // through its reset and next load.
    DuvClDocNameMapping& own = *index.getDocNameMapping();
    EXPECT_EQ(own.findNumber(docId(oldName(3))), 3u);
    own.rollbackUpdate();

    migration = std::make_unique<DuvClNameMapMigrationR3>(index, &errors, 60, true);
    EXPECT_EQ(mig().getOldMaxLength(), OLD_LENGTH);
    mig().prepare();
    walk([&](const Entry& e, uint32_t) {
        if (e.number != 20) setName(newName60(e.number));
    });
    mig().process();
    // process() writes only work files and leaves the index loaded; commit() is the step that
    // closes it.
    EXPECT_TRUE(index.isOpened());
    mig().commit();
    migration.reset();
    EXPECT_FALSE(index.isOpened());
    EXPECT_EQ(index.getConfig()->getMaxDocumentIdLength(), 60);
    EXPECT_TRUE(index.getConfig()->getDocumentIdSizeIsFix());

    index.prepareDocMapFiles();
    EXPECT_TRUE(index.isOpened());
    EXPECT_EQ(own.getDix().getMaxDocumentIDLength(), 60);
    for (uint64_t n : {1ull, 16ull, 40ull}) {
        EXPECT_EQ(own.findNumber(docId(newName60(n))), n) << n;
        own.rollbackUpdate();
    }
    EXPECT_EQ(own.findNumber(docId(newName60(20))), 0u);
    own.rollbackUpdate();
    EXPECT_NE(own.getDix().getBlockFix(), nullptr);
}

}  // namespace
