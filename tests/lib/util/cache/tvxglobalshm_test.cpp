// The cache directory of a partition: its name, its bytes after inserts and
// deletes, lookups and the walk, full and broken directories, the flags,
// the holder's part, and two processes changing it at once.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "cache_test_util.h"
#include "tests/lib/lm/lm_process_util.h"
#include "tests/support/own_instance.h"
#include "tvxcache.h"

namespace {

using cachetest::failedWith;
using lmproc::HolderThread;

constexpr size_t kSize = 12800;

// The protected interface and the bytes, for the tests.
class Directory : public TvxGlobalSharedMemory {
public:
    using TvxGlobalSharedMemory::findEntry;
    using TvxGlobalSharedMemory::ivCreated;
    using TvxGlobalSharedMemory::TvxGlobalSharedMemory;

    char* bytes() const { return static_cast<char*>(ivStartAddress); }
    std::string image() const { return std::string(bytes(), kSize); }
    int32_t word(size_t offset) const {
        int32_t v = 0;
        memcpy(&v, bytes() + offset, sizeof v);
        return v;
    }
    void setWord(size_t offset, int32_t value) { memcpy(bytes() + offset, &value, sizeof value); }
    // Every memory id, walking from the first.
    std::vector<std::string> walk() {
        std::vector<std::string> ids;
        for (const char* id = getNextIndexMemoryId(); id != nullptr; id = getNextIndexMemoryId())
            ids.emplace_back(id);
        return ids;
    }
};

std::string segmentName(const char* instance, int partition) {
    TvxError error;
    char* name = TvxGlobalSharedMemory::constructGlobalShmName(instance, partition, error);
    std::string text = name != nullptr ? name : "";
    delete[] name;
    return text;
}

struct Key {
    const char* database;
    const char* schema;
    const char* index;
    const char* memoryId;
};

class DirectoryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tvxtest::useOwnInstance("CACHE"); }
    void SetUp() override { ASSERT_TRUE(holder.up()); }

    // A holder on a lower-case instance name of this test's own.
    HolderThread holder{lmproc::freshInstance("cache")};

    void insert(Directory& d, const Key& k) {
        TvxError error;
        ASSERT_EQ(d.insertEntry(k.database, k.schema, k.index, k.memoryId, error), 0u) << k.index;
        ASSERT_EQ(error.status(), TVX_ERROR_NONE);
    }
};

TEST_F(DirectoryTest, ConstructGlobalShmNameUpperCasesAndPadsThePartition) {
    struct Case {
        const char* instance;
        int partition;
        const char* name;
    };
    const Case cases[] = {
        {"inst1", 3, "INST1.CACHE.0003"},
        {"Inst1", 0, "INST1.CACHE.0000"},
        {"X", 12345, "X.CACHE.12345"},
        {"a.b", 999, "A.B.CACHE.0999"},
    };
    for (const Case& c : cases) EXPECT_EQ(segmentName(c.instance, c.partition), c.name) << c.instance;
}

TEST_F(DirectoryTest, ANewDirectoryIsEmptyAndOutlivesItsCreator) {
    const std::string name = segmentName(holder.instance(), 3);
    TvxError error;
    EXPECT_FALSE(TvxGlobalSharedMemory::existsGlobalShm(holder.instance(), 3, error));
    {
        Directory d(holder.instance(), 3, error);
        ASSERT_EQ(error.status(), TVX_ERROR_NONE);
        EXPECT_TRUE(d.ivCreated);
        EXPECT_EQ(d.ivName, name);
        EXPECT_EQ(d.word(0), 8101);
        EXPECT_EQ(d.word(4), 12);
        EXPECT_EQ(d.image().substr(8), std::string(kSize - 8, '\0'));
        EXPECT_TRUE(d.isEmpty());
        EXPECT_EQ(d.getNextIndexMemoryId(), nullptr);
        EXPECT_FALSE(d.getCmdLineOpFlag());
        EXPECT_FALSE(d.getStopForceFlag());
    }
    // The holder keeps it: the next object opens it.
    EXPECT_TRUE(TvxGlobalSharedMemory::existsGlobalShm(holder.instance(), 3, error));
    Directory again(holder.instance(), 3, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE);
    EXPECT_FALSE(again.ivCreated);
}

TEST_F(DirectoryTest, OneInsertLaysTheEntryOutByteForByte) {
    TvxError error;
    Directory d(holder.instance(), 0, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE);
    insert(d, {"DB1", "S", "IX", "SAMPLE3"});
    std::string expected(kSize, '\0');
    const int32_t words[] = {8101, 44, 0, 24, 33, 44};  // header, then the entry at 12
    memcpy(expected.data(), words, sizeof words);
    memcpy(expected.data() + 24, "DB1.S.IX", 9);  // 24 to 32 with its zero byte
    memcpy(expected.data() + 33, "SAMPLE3", 8);   // 33 to 40; 41 to 43 padding
    EXPECT_EQ(d.image(), expected);
    EXPECT_FALSE(d.isEmpty());
    EXPECT_STREQ(d.getIndexMemoryId("DB1", "S", "IX", error), "SAMPLE3");
}

TEST_F(DirectoryTest, EntriesAreWalkedInInsertionOrderAndTheWalkStartsOver) {
    TvxError error;
    Directory d(holder.instance(), 0, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE);
    insert(d, {"DB", "S", "ONE", "M1"});
    insert(d, {"DB", "S", "TWO", "MEMORY2"});
    insert(d, {"DB", "S", "THREE", "M3"});
    const char* expected[] = {"M1", "MEMORY2", "M3", nullptr, "M1"};
    for (const char* id : expected) {
        const char* got = d.getNextIndexMemoryId();
        if (id == nullptr)
            EXPECT_EQ(got, nullptr);
        else
            EXPECT_STREQ(got, id);
    }
    EXPECT_STREQ(d.getIndexMemoryId("DB", "S", "TWO", error), "MEMORY2");
    EXPECT_TRUE(d.existsEntry("DB", "S", "THREE"));
    EXPECT_EQ(error.status(), TVX_ERROR_NONE);
}

TEST_F(DirectoryTest, MissingAndDuplicateKeysChangeNoByte) {
    TvxError setup;
    Directory d(holder.instance(), 0, setup);
    ASSERT_EQ(setup.status(), TVX_ERROR_NONE);
    insert(d, {"DB", "S", "IX", "M1"});
    const std::string before = d.image();

    TvxError duplicate;
    EXPECT_EQ(d.insertEntry("DB", "S", "IX", "OTHER", duplicate), 1u);
    EXPECT_TRUE(failedWith(duplicate, 259, 1));
    TvxError missing;
    EXPECT_EQ(d.getIndexMemoryId("DB", "S", "IY", missing), nullptr);
    EXPECT_TRUE(failedWith(missing, 260, 1));
    TvxError missingDelete;
    EXPECT_EQ(d.deleteEntry("DB", "S2", "IX", missingDelete), 1u);
    EXPECT_TRUE(failedWith(missingDelete, 260, 1));
    TvxError untouched;
    EXPECT_FALSE(d.existsEntry("DB", "S", "I"));
    EXPECT_EQ(d.findEntry("DB", "S", "IX"),
              reinterpret_cast<TvxGlobalSharedMemory::TvxGlobalEntry*>(d.bytes() + 12));
    EXPECT_EQ(untouched.status(), TVX_ERROR_NONE);
    EXPECT_EQ(d.image(), before);
}

TEST_F(DirectoryTest, KeysMatchOnlyTheirOwnNameToTheLetter) {
    TvxError error;
    Directory d(holder.instance(), 0, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE);
    insert(d, {"A1B", "C", "I", "M1"});
    // Read part by part with the points skipped, "A1B.C.I" would answer
    // for ("A", "B.C", "I").
    EXPECT_FALSE(d.existsEntry("A", "B.C", "I"));
    EXPECT_EQ(d.getIndexMemoryId("A", "B.C", "I", error), nullptr);
    EXPECT_TRUE(failedWith(error, 260, 1));
    EXPECT_FALSE(d.existsEntry("A1B", "C", "I2"));
    EXPECT_FALSE(d.existsEntry("A1B", "C", ""));
}

// Two indexes whose parts join to one name never share an entry: a schema
// or index name that holds a point gets none, and no lookup of it finds the
// other index's. A point in the database name is read back from the right.
TEST_F(DirectoryTest, NamesThatJoinAlikeNeverShareAnEntry) {
    TvxError setup;
    Directory d(holder.instance(), 0, setup);
    ASSERT_EQ(setup.status(), TVX_ERROR_NONE);
    insert(d, {"A.B", "C", "I", "M1"});
    insert(d, {"DB", "S", "X", "M2"});
    const std::string before = d.image();
    const Key refused[] = {
        {"A", "B.C", "I", "M3"}, {"DB", "S", "X.I", "M5"}, {"DB", "S.X", "I", "M6"}, {"DB", "S", ".", "M7"}};
    for (const Key& k : refused) {
        SCOPED_TRACE(std::string(k.schema) + "|" + k.index);
        TvxError error;
        EXPECT_EQ(d.insertEntry(k.database, k.schema, k.index, k.memoryId, error), 1u);
        ASSERT_TRUE(failedWith(error, 360, 2));
        const TvxErrorEntry& e = error.currentEntry();
        ASSERT_EQ(e.insertCount, 1);
        EXPECT_NE(std::string(e.insertTexts[0]).find(std::string("\"") + k.schema + "\".\"" + k.index + "\""),
                  std::string::npos)
            << e.insertTexts[0];
        EXPECT_FALSE(d.existsEntry(k.database, k.schema, k.index));
        TvxError lookup;
        EXPECT_EQ(d.getIndexMemoryId(k.database, k.schema, k.index, lookup), nullptr);
        EXPECT_TRUE(failedWith(lookup, 260, 1));
        TvxError removal;
        EXPECT_EQ(d.deleteEntry(k.database, k.schema, k.index, removal), 1u);
        EXPECT_TRUE(failedWith(removal, 260, 1));
        EXPECT_EQ(d.image(), before);
    }
    TvxError error;
    EXPECT_STREQ(d.getIndexMemoryId("A.B", "C", "I", error), "M1");
    EXPECT_STREQ(d.getIndexMemoryId("DB", "S", "X", error), "M2");
    EXPECT_TRUE(TvxGlobalSharedMemory::keyFits("S", "X", nullptr));
    EXPECT_FALSE(TvxGlobalSharedMemory::keyFits("S", "X.I", nullptr));
}

TEST_F(DirectoryTest, DeletingMovesTheEntriesBehindDownByTheSpan) {
    const Key keys[] = {
        {"DB1", "S", "IX", "SAMPLE3"}, {"DB", "SCHEMA", "I2", "M2"}, {"DB", "S", "I3", "MEMORY3"}};
    for (int deleted = 0; deleted < 3; ++deleted) {
        TvxError error;
        Directory d(holder.instance(), 10 + deleted, error);
        Directory fresh(holder.instance(), 20 + deleted, error);
        ASSERT_EQ(error.status(), TVX_ERROR_NONE);
        for (const Key& k : keys) insert(d, k);
        for (int k = 0; k < 3; ++k)
            if (k != deleted) insert(fresh, keys[k]);
        ASSERT_EQ(d.deleteEntry(keys[deleted].database, keys[deleted].schema, keys[deleted].index, error),
                  0u);
        EXPECT_EQ(error.status(), TVX_ERROR_NONE);
        // Offsets, texts, the terminating entry and the zeroed tail: as if the
        // entry had never been there.
        EXPECT_EQ(d.image(), fresh.image()) << "entry " << deleted << " deleted";
    }
}

TEST_F(DirectoryTest, DeletingTheOnlyEntryLeavesAnEmptyDirectory) {
    TvxError error;
    Directory d(holder.instance(), 0, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE);
    insert(d, {"DB1", "S", "IX", "SAMPLE3"});
    ASSERT_EQ(d.deleteEntry("DB1", "S", "IX", error), 0u);
    EXPECT_EQ(d.word(4), 12);
    EXPECT_EQ(d.image().substr(12), std::string(kSize - 12, '\0'));
    EXPECT_TRUE(d.isEmpty());
    EXPECT_EQ(d.getNextIndexMemoryId(), nullptr);
}

TEST_F(DirectoryTest, TwoObjectsOfOneDirectorySeeEachOthersChanges) {
    TvxError error;
    Directory first(holder.instance(), 0, error);
    Directory second(holder.instance(), 0, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE);
    // Each object takes the free offset from the header, not from its own
    // last change.
    insert(first, {"DB", "S", "A", "MA"});
    insert(second, {"DB", "S", "B", "MB"});
    insert(first, {"DB", "S", "C", "MC"});
    ASSERT_EQ(second.deleteEntry("DB", "S", "A", error), 0u);
    insert(first, {"DB", "S", "D", "MD"});
    EXPECT_EQ(second.walk(), (std::vector<std::string>{"MB", "MC", "MD"}));
}

TEST_F(DirectoryTest, AnEntryThatDoesNotFitFailsWith257AndChangesNoByte) {
    TvxError error;
    Directory d(holder.instance(), 0, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE);
    const std::string filler(200, 'F');
    for (int i = 0; d.word(4) < static_cast<int32_t>(kSize) - 600; ++i)
        insert(d, {"D", "S", ("F" + std::to_string(i)).c_str(), filler.c_str()});
    // At free offset f, name "D.S.X" and an id of n characters end the entry
    // at f + 12 + 6 + n + 1, which must leave 12 bytes for the terminating
    // entry: n = 12800 - 12 - f - 19 fits exactly.
    const int32_t room = static_cast<int32_t>(kSize) - 12 - d.word(4);
    const std::string exact(static_cast<size_t>(room - 19), 'E');
    const std::string before = d.image();
    TvxError tooLong;
    EXPECT_EQ(d.insertEntry("D", "S", "X", (exact + "+").c_str(), tooLong), 1u);
    EXPECT_TRUE(failedWith(tooLong, 257, 11));
    EXPECT_EQ(d.image(), before);
    insert(d, {"D", "S", "X", exact.c_str()});
    EXPECT_EQ(d.word(4), static_cast<int32_t>(kSize) - 12);
    EXPECT_STREQ(d.getIndexMemoryId("D", "S", "X", error), exact.c_str());
    const std::string full = d.image();
    TvxError none;
    EXPECT_EQ(d.insertEntry("D", "S", "Y", "", none), 1u);
    EXPECT_TRUE(failedWith(none, 257, 11));
    EXPECT_EQ(d.image(), full);
}

TEST_F(DirectoryTest, ExistingSegmentsWithoutTheMagicOrAFittingHeaderFailWith258) {
    struct Case {
        int32_t magic;
        int32_t freeOffset;
        int32_t size;
        uint64_t reason;
    };
    const Case cases[] = {
        {8100, 12, 12800, 20},    {8101, 12, 4096, 20},  // smaller than a directory
        {8101, 0, 12800, 21},     {8101, 14, 12800, 21},
        {8101, 12792, 12800, 21},  // no room for the terminating entry
    };
    int partition = 0;
    for (const Case& c : cases) {
        TvxSharedMemory raw(segmentName(holder.instance(), partition).c_str(), TVX_SHM_PLAIN);
        raw.create(c.size);
        ASSERT_EQ(raw.ivErrorState, 0u);
        const int32_t header[] = {c.magic, c.freeOffset};
        memcpy(raw.ivStartAddress, header, sizeof header);
        TvxError error;
        Directory d(holder.instance(), partition++, error);
        EXPECT_TRUE(failedWith(error, 258, c.reason)) << c.magic << " " << c.freeOffset << " " << c.size;
        EXPECT_NE(d.ivStartAddress, nullptr);
        raw.close();
    }
}

TEST_F(DirectoryTest, BrokenStoredOffsetsAreReportedAndNotFollowed) {
    // Two entries: the first at 12 (texts from 24, next 36), the second at 36.
    struct Case {
        const char* what;
        size_t offset;
        int32_t value;
    };
    const Case cases[] = {
        {"free offset past the segment", 4, 40000},    {"free offset not on an entry", 4, 40},
        {"next offset past the free offset", 20, 100}, {"next offset back to itself", 20, 12},
        {"next offset off the grid", 20, 34},          {"name offset outside", 12, 20000},
        {"name offset inside the entry", 12, 16},      {"memory id offset negative", 40, -4},
    };
    int partition = 0;
    for (const Case& c : cases) {
        TvxError error;
        Directory d(holder.instance(), partition++, error);
        ASSERT_EQ(error.status(), TVX_ERROR_NONE);
        insert(d, {"D", "S", "A", "M1"});
        insert(d, {"D", "S", "B", "M2"});
        ASSERT_EQ(d.word(20), 36);
        d.setWord(c.offset, c.value);
        const std::string broken = d.image();
        TvxError lookup;
        EXPECT_EQ(d.getIndexMemoryId("D", "S", "B", lookup), nullptr) << c.what;
        EXPECT_TRUE(failedWith(lookup, 258, 21)) << c.what;
        TvxError change;
        EXPECT_EQ(d.insertEntry("D", "S", "C", "M3", change), 1u) << c.what;
        EXPECT_TRUE(failedWith(change, 258, 21)) << c.what;
        EXPECT_EQ(d.deleteEntry("D", "S", "A", change), 1u) << c.what;
        EXPECT_FALSE(d.existsEntry("D", "S", "A")) << c.what;
        EXPECT_EQ(d.getNextIndexMemoryId(), nullptr) << c.what;
        EXPECT_FALSE(d.isEmpty()) << c.what;
        EXPECT_EQ(d.image(), broken) << c.what;
    }
}

TEST_F(DirectoryTest, FlagsAreBytes8And9AndFalseWhileNotAttached) {
    TvxError error;
    Directory d(holder.instance(), 0, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE);
    d.setCmdLineOpFlag();
    EXPECT_TRUE(d.getCmdLineOpFlag());
    EXPECT_FALSE(d.getStopForceFlag());
    EXPECT_EQ(d.bytes()[9], 1);
    EXPECT_EQ(d.bytes()[8], 0);
    d.setStopForceFlag();
    EXPECT_TRUE(d.getStopForceFlag());
    EXPECT_EQ(d.bytes()[8], 1);

    // An event of the directory's name: the segment can be neither opened
    // nor created.
    TvxSemaphoreEvent squatter(segmentName(holder.instance(), 1).c_str());
    squatter.create();
    ASSERT_EQ(squatter.ivErrorState, 0u);
    TvxError refused;
    Directory unattached(holder.instance(), 1, refused);
    EXPECT_TRUE(failedWith(refused, 257, 10));
    EXPECT_EQ(unattached.ivStartAddress, nullptr);
    unattached.setCmdLineOpFlag();
    unattached.setStopForceFlag();
    EXPECT_FALSE(unattached.getCmdLineOpFlag());
    EXPECT_FALSE(unattached.getStopForceFlag());
    squatter.close();
}

TEST_F(DirectoryTest, WithoutAHolderTheNewDirectoryIsUsableButReported) {
    const std::string none = lmproc::freshInstance("noholder");
    TvxError error;
    Directory d(none.c_str(), 0, error);
    EXPECT_TRUE(failedWith(error, 257, 30));
    EXPECT_TRUE(d.ivCreated);
    TvxError later;
    EXPECT_EQ(d.insertEntry("DB", "S", "IX", "M", later), 0u);
    EXPECT_STREQ(d.getIndexMemoryId("DB", "S", "IX", later), "M");
}

TEST_F(DirectoryTest, DestroyAndReleaseDropsTheSegmentOnlyWhenTheHolderLetsGo) {
    TvxError error;
    {
        Directory d(holder.instance(), 0, error);
        ASSERT_EQ(error.status(), TVX_ERROR_NONE);
        d.close();
        EXPECT_EQ(d.destroyAndRelease(), 0u);
    }
    EXPECT_FALSE(TvxGlobalSharedMemory::existsGlobalShm(holder.instance(), 0, error));

    Directory kept(holder.instance(), 1, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE);
    ASSERT_EQ(holder.stop(), 0u);
    EXPECT_EQ(kept.destroyAndRelease(), 1u);
    EXPECT_NE(kept.ivStartAddress, nullptr);
    EXPECT_TRUE(TvxGlobalSharedMemory::existsGlobalShm(holder.instance(), 1, error));
    EXPECT_EQ(error.status(), TVX_ERROR_NONE);
}

TEST_F(DirectoryTest, TwoProcessesChangingDifferentIndexesAtOnceBothSucceed) {
    constexpr int kEach = 120;
    const std::string rounds = "20";
    TvxError error;
    Directory d(holder.instance(), 0, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE);
    lmproc::Child a(TVX_CACHE_CHILD, {holder.instance(), "A", std::to_string(kEach), rounds});
    lmproc::Child b(TVX_CACHE_CHILD, {holder.instance(), "B", std::to_string(kEach), rounds});
    ASSERT_EQ(a.line(), "ready");
    ASSERT_EQ(b.line(), "ready");
    a.send("go");
    b.send("go");
    EXPECT_EQ(a.line(), "done 0");
    EXPECT_EQ(b.line(), "done 0");
    EXPECT_EQ(a.wait(), 0);
    EXPECT_EQ(b.wait(), 0);
    // Each child's last round left its odd indexes.
    size_t found = 0;
    for (const char* prefix : {"A", "B"}) {
        for (int i = 0; i < kEach; ++i) {
            const std::string index = prefix + std::to_string(i);
            const char* id = d.getIndexMemoryId("DB", "S", index.c_str(), error);
            if (i % 2 == 0) {
                EXPECT_EQ(id, nullptr) << index;
                error.reset();
            } else if (id == nullptr) {
                ADD_FAILURE() << index << " missing";
            } else {
                EXPECT_EQ(std::string(id), "ID" + index);
                ++found;
            }
        }
    }
    EXPECT_EQ(found, static_cast<size_t>(kEach));
    EXPECT_EQ(d.walk().size(), static_cast<size_t>(kEach));
}

}  // namespace
