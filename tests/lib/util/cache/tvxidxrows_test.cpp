// The rows of an index cache: creation with its directory entry, the space
// rule, data segments and their growth, insert, update, delete and read,
// and a reader process beside a writer.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cache_test_util.h"
#include "tvxidxshm_fixture.h"

namespace {

using cachetest::failedWith;
using idxshmtest::Column;
using idxshmtest::Columns;
using idxshmtest::exists;
using idxshmtest::IndexCacheRows;
using idxshmtest::IndexCacheTest;
using idxshmtest::kKey;
using idxshmtest::kTitle;
using idxshmtest::Layout;
using idxshmtest::Row;
using idxshmtest::View;

// One column as the reader hands it out: its length, and its bytes or
// whether the pointer was null.
struct Cell {
    int length;
    std::string bytes;
    bool null;
    // Compares length, bytes and null flag, which lets whole rows be compared as vectors.
    bool operator==(const Cell&) const = default;
};

Cell value(const std::string& text) { return {static_cast<int>(text.size()), text, false}; }
// The key is held as the four bytes of the integer in the machine's own order, just as the reader
// returns them.
Cell key(int32_t k) { return {4, std::string(reinterpret_cast<const char*>(&k), 4), false}; }
// A null column and the end of a row both have length -1. Only the pointer tells them apart: it is
// set for a null column and null at the end.
const Cell kNullColumn{-1, "", false};
const Cell kEnd{-1, "", true};

Cell next(TvxIndexSharedMemory& cache, uint32_t document, uint32_t* rc = nullptr) {
    TvxError error;
    // Both outputs start with values unlike the end of a row, so a reader that left them unset
    // would not pass for kEnd.
    const unsigned char* data = reinterpret_cast<const unsigned char*>(1);
    int length = 7;
    const uint32_t result = cache.getNextResultData(document, &data, &length, error);
    if (rc != nullptr) *rc = result;
    Cell c{length, "", data == nullptr};
    if (data != nullptr && length > 0) c.bytes.assign(reinterpret_cast<const char*>(data), length);
    return c;
}

// The columns of a row and the end after them.
std::vector<Cell> readRow(TvxIndexSharedMemory& cache, uint32_t document) {
    std::vector<Cell> cells;
    // The limit of 8 stops the loop if the end never comes. The end cell is kept in the result, so
    // a row of two columns gives three cells and a document without a row gives one.
    for (int i = 0; i < 8; ++i) {
        cells.push_back(next(cache, document));
        if (cells.back() == kEnd) break;
    }
    return cells;
}

const Column kCode{"CODE", "CHAR(8)", 1, 8, false};
const Column kFixedKey{"KEY", "INTEGER", 4, 4, false};

// The header lies at the very start of a data segment, so the segment must be attached when this
// is called.
uint32_t freeOffsetOf(TvxDataSharedMemory* segment) {
    return static_cast<const TvxDataShmHeader*>(segment->ivStartAddress)->freeOffset;
}

// Looks one step back in the ring of errors; the added TVX_ERROR_HISTORY lets a current index of 0
// wrap to the last slot.
bool previousWas(const TvxError& error, int32_t code, uint64_t reason) {
    const TvxErrorEntry& e =
        error.ivErrorInfo.entries[(error.ivErrorInfo.current + TVX_ERROR_HISTORY - 1) % TVX_ERROR_HISTORY];
    return e.errorCode == code && e.reason == reason;
}

// A cache of a key and a title, and a row of its two columns.
class IndexCacheKeyTitle : public IndexCacheRows {
protected:
    // The default of 10 percent free turns 90 documents into 100 slots. The cache pointer may be
    // null, which each test checks, while row_ is made in either case. Tests reuse that one row:
    // set() overwrites it, so its contents last only until the next set().
    TvxIndexSharedMemory* make(uint32_t documents, int32_t pctFree = 10) {
        TvxIndexSharedMemory* cache = create(keyed(columns, pctFree), documents);
        TvxError error;
        row_ = std::make_unique<Row>(columns, *conn_, error);
        EXPECT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
        return cache;
    }

    const Columns columns{kKey, kTitle};
    std::unique_ptr<Row> row_;
};

TEST_F(IndexCacheRows, CreationEntersTheSegmentInTheDirectoryOnce) {
    const Columns columns{kKey, kTitle};
    const TvxIndexCacheDefinition d = keyed(columns);
    TvxIndexSharedMemory* cache = create(d, 1000);
    ASSERT_NE(cache, nullptr);
    TvxError error;
    const char* id =
        directory_->getIndexMemoryId(conn_->getDatabaseAlias().c_str(), "S", d.indexName.c_str(), error);
    ASSERT_NE(id, nullptr);
    // The directory hands out the segment's own id string, the same one another process would use
    // to join the cache.
    EXPECT_EQ(std::string(id), view(cache).idString());
    // The entry made by the first creation blocks a second for the same index, which returns null
    // with 103, reason 1.
    EXPECT_EQ(TvxIndexSharedMemory::createIndexSharedMemory(d, *conn_, 1000, *directory_, error), nullptr);
    EXPECT_TRUE(failedWith(error, 103, 1));
}

// An index whose schema or name holds a point gets no cache: refused with
// its clear message before any segment is made.
TEST_F(IndexCacheRows, ANameWithAPointGetsNoCache) {
    const Columns columns{kKey, kTitle};
    // The point is tried once in the name and once in the schema. Joined with a point, both pairs
    // would read S.X.I and could not be told apart.
    for (const auto& [schema, name] : {std::pair<std::string, std::string>{"S", "X.I"}, {"S.X", "I"}}) {
        TvxIndexCacheDefinition d = keyed(columns);
        d.indexSchema = schema;
        d.indexName = name;
        TvxError error;
        EXPECT_EQ(TvxIndexSharedMemory::createIndexSharedMemory(d, *conn_, 1000, *directory_, error),
                  nullptr);
        EXPECT_TRUE(failedWith(error, 360, 2)) << utiltest::describe(error);
        EXPECT_EQ(error.ivErrorInfo.current, 0);
        EXPECT_TRUE(directory_->isEmpty());
        EXPECT_FALSE(exists(temporaryName(d)));
    }
}

TEST_F(IndexCacheKeyTitle, InsertsOfOneTwoAndFiveMakeTheFirstDataSegment) {
    // One document at 99 percent free: 100 slots, numberOfDocs 1.
    TvxIndexSharedMemory* cache = make(1, 99);
    ASSERT_NE(cache, nullptr);
    View c = view(cache);
    ASSERT_EQ(c.ivIndexPropsHeader->numberOfDocs, 1u);
    TvxError error;
    Row& row = *row_;
    EXPECT_EQ(c.ivDataShmDir->numDataShm, 0u);
    // Gaps in the document numbers are allowed. numberOfDocs follows the highest number, so it
    // becomes 5 although only three rows exist.
    for (uint32_t d : {1u, 2u, 5u})
        ASSERT_EQ(cache->insertResult(&row.set(static_cast<int32_t>(d), {"doc"}), d, error), 0u)
            << d << ": " << utiltest::describe(error);
    EXPECT_EQ(c.ivDataShmDir->numDataShm, 1u);
    EXPECT_EQ(c.ivIndexPropsHeader->numberOfDocs, 5u);
    // A dataShmIdOffset of 0 marks a document without a row, so 3 and 4 stay empty although they
    // lie below the highest number.
    EXPECT_EQ(c.ivDocDir[3].dataShmIdOffset, 0);
    EXPECT_EQ(c.ivDocDir[4].dataShmIdOffset, 0);
    // A filled entry names its data segment by an offset within the index segment, here 4 bytes
    // into the data segment directory, and not by a pointer, which would differ between processes.
    EXPECT_EQ(c.ivDocDir[5].dataShmIdOffset, c.ivLayoutHeader->dataShmDirOffset + 4);
    EXPECT_EQ(readRow(*cache, 5), (std::vector<Cell>{key(5), value("doc"), kEnd}));
    EXPECT_EQ(readRow(*cache, 3), (std::vector<Cell>{kEnd}));

    // A second insert: the entry keeps its row, and the free position stays
    // where the next row would start.
    const uint32_t free = (freeOffsetOf(c.ivDataShm) + 3) & ~3u;
    const TvxShmDocEntry before = c.ivDocDir[2];
    EXPECT_EQ(cache->insertResult(&row.set(9, {"again"}), 2, error), 1u);
    EXPECT_TRUE(failedWith(error, 103, 6));
    EXPECT_EQ(freeOffsetOf(c.ivDataShm), free);
    EXPECT_EQ(c.ivDocDir[2].dataOffset, before.dataOffset);
    // The refusal has to give the entry's lock back, or later readers and writers of document 2
    // would wait for it.
    EXPECT_EQ(c.ivDocDir[2].lockWord, 0);
    EXPECT_EQ(readRow(*cache, 2), (std::vector<Cell>{key(2), value("doc"), kEnd}));
}

TEST_F(IndexCacheKeyTitle, DocumentNumbersRunToTheSlotCount) {
    TvxIndexSharedMemory* cache = make(90);
    ASSERT_NE(cache, nullptr);
    const uint32_t slots = cache->getMaxNumberDocs();
    ASSERT_EQ(slots, 100u);
    TvxError error;
    Row& row = *row_;
    // Document numbers start at 1, so the slot count itself is the last valid number and slots + 1
    // the first refused.
    ASSERT_EQ(cache->insertResult(&row.set(1, {"last"}), slots, error), 0u) << utiltest::describe(error);
    EXPECT_EQ(readRow(*cache, slots), (std::vector<Cell>{key(1), value("last"), kEnd}));
    EXPECT_EQ(cache->updateResult(&row.set(2, {"last"}), slots, error), 0u);
    EXPECT_EQ(cache->deleteResult(slots, error), 0u);

    struct Case {
        const char* what;
        std::function<uint32_t(TvxError&)> call;
    };
    const Case beyond[] = {
        {"insert", [&](TvxError& e) { return cache->insertResult(&row, slots + 1, e); }},
        {"update", [&](TvxError& e) { return cache->updateResult(&row, slots + 1, e); }},
        {"delete", [&](TvxError& e) { return cache->deleteResult(slots + 1, e); }},
    };
    for (const Case& c : beyond) {
        TvxError e;
        EXPECT_EQ(c.call(e), 1u) << c.what;
        // A writer leaves two entries: 272, reason 1, for the number out of range, and then its
        // own 271, reason 2, on top. The reader below reports the 272 directly.
        EXPECT_TRUE(failedWith(e, 271, 2)) << c.what;
        EXPECT_TRUE(previousWas(e, 272, 1)) << c.what;
    }
    // The reader refuses what lies beyond the directory, and 0.
    for (uint32_t d : {0u, slots + 1, 0xFFFFFFFFu}) {
        TvxError e;
        const unsigned char* data = reinterpret_cast<const unsigned char*>(1);
        int length = 0;
        EXPECT_EQ(cache->getNextResultData(d, &data, &length, e), 1u) << d;
        EXPECT_TRUE(failedWith(e, 272, 1)) << d;
        // Even a failed read sets both outputs to the form of a row's end, so a caller that looks
        // at them finds no stale pointer.
        EXPECT_EQ(length, -1);
        EXPECT_EQ(data, nullptr);
    }
}

TEST_F(IndexCacheKeyTitle, AnUpdateStaysInPlaceWhenItFitsTheOldRoom) {
    TvxIndexSharedMemory* cache = make(90);
    ASSERT_NE(cache, nullptr);
    View c = view(cache);
    TvxError error;
    Row& row = *row_;
    ASSERT_EQ(cache->insertResult(&row.set(1, {"abcdef"}), 1, error), 0u);
    ASSERT_EQ(cache->insertResult(&row.set(2, {nullptr}), 2, error), 0u);
    struct Case {
        const char* what;
        uint32_t document;
        int32_t key;
        const char* text;
        bool inPlace;
    };
    // The cases build on each other. Document 1 holds "abcdef", so six letters or two fit, while
    // seven need a new place; the last case then fits the place that the third one made. The null
    // row moves even though its content is unchanged, because the room counted for it is a byte
    // too small.
    const Case cases[] = {
        {"the same size", 1, 7, "ghijkl", true},
        {"smaller", 1, 8, "xy", true},
        {"larger than the room", 1, 9, "abcdefg", false},
        {"the null row again: a byte short", 2, 2, nullptr, false},
        {"the moved row, smaller", 1, 10, "abc", true},
    };
    for (const Case& k : cases) {
        const TvxShmDocEntry before = c.ivDocDir[k.document];
        // The free offset has to be read from segment 0, so the view is pointed at it before each
        // update.
        ASSERT_EQ(c.getDataShm(c.ivDataShmDir->idStrings[0], error), 0u);
        const uint32_t free = freeOffsetOf(c.ivDataShm);
        ASSERT_EQ(cache->updateResult(&row.set(k.key, {k.text}), k.document, error), 0u)
            << k.what << ": " << utiltest::describe(error);
        const TvxShmDocEntry after = c.ivDocDir[k.document];
        EXPECT_EQ(after.dataOffset == before.dataOffset, k.inPlace) << k.what;
        EXPECT_EQ(freeOffsetOf(c.ivDataShm) == free, k.inPlace) << k.what;
        if (!k.inPlace) {
            // A moved row goes behind everything written so far. It may start a little past the
            // old free offset because of the rounding to 4.
            EXPECT_GE(static_cast<uint32_t>(after.dataOffset), free) << k.what;
        }
        EXPECT_EQ(after.lockWord, 0) << k.what;
        EXPECT_EQ(readRow(*cache, k.document),
                  (std::vector<Cell>{key(k.key), k.text ? value(k.text) : kNullColumn, kEnd}))
            << k.what;
    }
    // An update needs a row to replace: document 3 was never inserted, so the call fails with 271,
    // reason 3, and does not insert it.
    EXPECT_EQ(cache->updateResult(&row, 3, error), 1u);
    EXPECT_TRUE(failedWith(error, 271, 3));
}

TEST_F(IndexCacheKeyTitle, ADeletedRowReadsAsNoRow) {
    TvxIndexSharedMemory* cache = make(90);
    ASSERT_NE(cache, nullptr);
    TvxError error;
    Row& row = *row_;
    // Deleting a document that never had a row succeeds, and reading it afterwards gives the end
    // at once with return code 0, just as after a real deletion. rc starts at 9 so that the 0 must
    // come from the call.
    EXPECT_EQ(cache->deleteResult(4, error), 0u);
    uint32_t rc = 9;
    EXPECT_EQ(next(*cache, 4, &rc), kEnd);
    EXPECT_EQ(rc, 0u);
    ASSERT_EQ(cache->insertResult(&row.set(1, {"gone"}), 4, error), 0u);
    EXPECT_EQ(readRow(*cache, 4).size(), 3u);
    EXPECT_EQ(cache->deleteResult(4, error), 0u);
    EXPECT_EQ(next(*cache, 4, &rc), kEnd);
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(error.status(), TVX_ERROR_NONE);
}

TEST_F(IndexCacheRows, ARowIsReadColumnByColumnAndThenFromItsStart) {
    const Columns columns{kKey, kTitle, {"NOTE", "VARCHAR(10)", 12, 10, true}};
    TvxIndexSharedMemory* cache = create(keyed(columns), 90);
    ASSERT_NE(cache, nullptr);
    TvxError error;
    Row row(columns, *conn_, error);
    // The null stands in the middle column, so the reader has to step over it correctly to find
    // "third".
    ASSERT_EQ(cache->insertResult(&row.set(42, {nullptr, "third"}), 1, error), 0u)
        << utiltest::describe(error);
    ASSERT_EQ(cache->insertResult(&row.set(43, {"other", nullptr}), 2, error), 0u);
    const std::vector<Cell> expected{key(42), kNullColumn, value("third"), kEnd};
    EXPECT_EQ(readRow(*cache, 1), expected);
    // Once the end has been returned, the next call begins at the first column again, with no
    // explicit reset.
    EXPECT_EQ(readRow(*cache, 1), expected);
    // Another document in the middle starts that one's row.
    EXPECT_EQ(next(*cache, 1), key(42));
    EXPECT_EQ(readRow(*cache, 2), (std::vector<Cell>{key(43), value("other"), kNullColumn, kEnd}));
    // The earlier read of document 1 stopped after its key, yet this call returns the key again
    // and not the second column: the position is dropped as soon as another document is read.
    EXPECT_EQ(next(*cache, 1), key(42));
}

TEST_F(IndexCacheKeyTitle, EightFullDataSegmentsRefuseTheNextRow) {
    TvxIndexSharedMemory* cache = make(1000);
    ASSERT_NE(cache, nullptr);
    View c = view(cache);
    TvxError error;
    Row& row = *row_;
    ASSERT_EQ(cache->insertResult(&row.set(1, {"x"}), 1, error), 0u);
    // The insert above made the first segment, so seven calls bring the count to 8; the ninth
    // segment is refused with 279, reason 1.
    while (c.ivDataShmDir->numDataShm < 8)
        ASSERT_EQ(cache->createDataShm(error), 0u) << utiltest::describe(error);
    EXPECT_EQ(cache->createDataShm(error), 1u);
    EXPECT_TRUE(failedWith(error, 279, 1));
    // The last one full, as another writer left it.
    {
        // The segments count from 0, so 7 is the eighth. The name comes from new[] and belongs to
        // the caller, hence the delete[] below.
        char* name = c.constructDataShmName(c.ivName, 7);
        TvxSharedMemory last(name, TVX_SHM_PLAIN);
        delete[] name;
        last.open();
        ASSERT_EQ(last.ivErrorState, 0u);
        auto* header = static_cast<TvxDataShmHeader*>(last.ivStartAddress);
        // With the free offset at the segment's size no byte is left, so the next row would need a
        // ninth segment.
        header->freeOffset = header->shmSize;
        last.close();
    }
    error.reset();
    // A separate object joins the cache by its id string and finds the full segment for itself,
    // independent of anything `cache` may hold. Its insert fails for lack of a segment and leaves
    // document 2 without a row.
    TvxIndexSharedMemory writer(view(cache).idString().c_str(), error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE);
    EXPECT_EQ(writer.insertResult(&row.set(2, {"y"}), 2, error), 1u);
    EXPECT_TRUE(failedWith(error, 279, 1));
    EXPECT_EQ(c.ivDocDir[2].dataShmIdOffset, 0);
}

// A clock that moves a millisecond each time it is read.
uint64_t gNow = 0;
// With this clock a wait runs out after a certain number of readings, so the test does not depend
// on real time.
uint64_t tick() { return gNow += 1000000; }

TEST_F(IndexCacheKeyTitle, AWriterThatDoesNotGetTheRowInTimeChangesNothing) {
    TvxIndexSharedMemory* cache = make(90);
    ASSERT_NE(cache, nullptr);
    View c = view(cache);
    TvxError error;
    Row& row = *row_;
    ASSERT_EQ(cache->insertResult(&row.set(1, {"kept"}), 1, error), 0u);
    const TvxShmDocEntry kept = c.ivDocDir[1];
    // Rounded up to 4, as the writers do before they place a row; comparing rounded values lets a
    // refused writer store the rounding but not use up space.
    const uint32_t free = (freeOffsetOf(c.ivDataShm) + 3) & ~3u;
    // Readers that died holding rows 1 and 2.
    c.ivDocDir[1].lockWord = 0x80001;
    c.ivDocDir[2].lockWord = 0x80001;
    struct Limit {
        // Clock and limit are static and apply to the whole process, so the destructor puts the
        // defaults back before other waits can run with them.
        Limit() {
            TvxCacheLock::setWaitClock(tick);
            TvxCacheLock::setWaitLimit(50);
        }
        ~Limit() {
            TvxCacheLock::setWaitLimit(TvxCacheLock::cvDefaultWaitLimit);
            TvxCacheLock::setWaitClock(nullptr);
        }
    };
    struct Case {
        const char* what;
        std::function<uint32_t(TvxError&)> call;
        uint64_t reason;
    };
    // "same" is as long as "kept" and would go in place, while "much longer" would need a new
    // position, so both ways of updating meet the held lock. Insert and update report reason 5,
    // delete reason 4.
    const Case cases[] = {
        {"insert", [&](TvxError& e) { return cache->insertResult(&row.set(2, {"new"}), 2, e); }, 5},
        {"update in place", [&](TvxError& e) { return cache->updateResult(&row.set(1, {"same"}), 1, e); }, 5},
        {"update moved", [&](TvxError& e) { return cache->updateResult(&row.set(1, {"much longer"}), 1, e); },
         5},
        {"delete", [&](TvxError& e) { return cache->deleteResult(1, e); }, 4},
    };
    for (const Case& k : cases) {
        TvxError e;
        {
            Limit limit;
            EXPECT_EQ(k.call(e), 1u) << k.what;
        }
        EXPECT_TRUE(failedWith(e, 271, k.reason)) << k.what;
        // The writer that gives up must leave the lock word exactly as the readers set it, with no
        // mark of its own waiting.
        EXPECT_EQ(c.ivDocDir[1].lockWord, 0x80001) << k.what;
        EXPECT_EQ(c.ivDocDir[2].lockWord, 0x80001) << k.what;
        EXPECT_EQ(c.ivDocDir[1].dataShmIdOffset, kept.dataShmIdOffset) << k.what;
        EXPECT_EQ(c.ivDocDir[1].dataOffset, kept.dataOffset) << k.what;
        EXPECT_EQ(c.ivDocDir[2].dataShmIdOffset, 0) << k.what;
        EXPECT_EQ((freeOffsetOf(c.ivDataShm) + 3) & ~3u, free) << k.what;
    }
    // No reader exists to release the row, so the test clears the word by hand. That the old text
    // is read back shows that the update in place wrote nothing before it had the lock.
    c.ivDocDir[1].lockWord = 0;
    EXPECT_EQ(readRow(*cache, 1), (std::vector<Cell>{key(1), value("kept"), kEnd}));
}

// The sizes a data segment was tried with, and the largest let through.
std::vector<uint64_t> gTried;
uint64_t gLargest = 0;
// Notes each size asked for, including the refused ones, so that the order of the attempts can be
// compared as well as the outcome.
bool letThrough(uint64_t size) {
    gTried.push_back(size);
    return size <= gLargest;
}

TEST_F(IndexCacheRows, ADataSegmentThatCannotBeMadeIsTriedSmaller) {
    // 40000 rows of 32 KB: more than 1 GiB expected.
    const Columns columns{kKey, {"BODY", "VARCHAR(32000)", 12, 32000, true}};
    struct Case {
        uint64_t largest;
        uint32_t result;
        std::vector<uint64_t> tried;
    };
    // About 40000 * 32000 = 1280000000 bytes are expected, so the first attempt is 1 GiB. A
    // refusal leads to 512 MiB and then to 268435455, one byte under 256 MiB; if that is refused
    // too, the call fails. The sequence stops at the first size let through.
    const Case cases[] = {
        {268435455, 0, {1073741824, 536870912, 268435455}},
        {536870912, 0, {1073741824, 536870912}},
        {0, 1, {1073741824, 536870912, 268435455}},
    };
    int n = 0;
    for (const Case& k : cases) {
        // Each case gets a name of its own, since the earlier caches still exist and a second
        // creation for the same index would be refused.
        TvxIndexCacheDefinition d = keyed(columns, 10, std::to_string(n++));
        d.cacheMaximum = 8192;
        TvxIndexSharedMemory* cache = create(d, 40000);
        ASSERT_NE(cache, nullptr);
        gTried.clear();
        gLargest = k.largest;
        // The check is static, so it is set just before the one call it is meant for and taken
        // away straight after, ahead of the assertions.
        TvxIndexSharedMemory::setDataShmCreationCheck(letThrough);
        TvxError error;
        const uint32_t rc = cache->createDataShm(error);
        TvxIndexSharedMemory::setDataShmCreationCheck(nullptr);
        EXPECT_EQ(rc, k.result);
        EXPECT_EQ(gTried, k.tried);
        View c = view(cache);
        EXPECT_EQ(c.ivDataShmDir->numDataShm, k.result == 0 ? 1u : 0u);
        // The allocated size is the one finally let through, not the one first asked for:
        // 268435455 in the first case.
        EXPECT_EQ(cache->getAllocatedDataSize(), k.result == 0 ? static_cast<int64_t>(k.tried.back()) : 0);
        if (k.result != 0) {
            EXPECT_TRUE(failedWith(error, 103, 1));
        }
    }
}

TEST_F(IndexCacheRows, TheSpaceRuleHoldsForFixedColumnsOnly) {
    // 100000 documents of 16 bytes at 10 percent free: 1.8 MB expected.
    const Columns fixed{kFixedKey, kCode};
    const Columns variable{kFixedKey, {"CODE", "VARCHAR(8)", 12, 8, true}};
    TvxIndexCacheDefinition d = keyed(fixed, 10, "fixed");
    // 100000 * 16 / 0.9 is about 1.78 million bytes, which alone would fit into 2 MiB (2097152).
    // The index segment counts against the maximum too, and with it the cache no longer fits.
    d.cacheMaximum = 2;
    TvxError error;
    EXPECT_EQ(TvxIndexSharedMemory::createIndexSharedMemory(d, *conn_, 100000, *directory_, error), nullptr);
    EXPECT_TRUE(failedWith(error, 245, 1));
    // A cache refused for space leaves neither a segment nor an entry behind, so the same index
    // can be created with a larger maximum just below.
    EXPECT_FALSE(exists(temporaryName(d)));
    EXPECT_FALSE(directory_->existsEntry(conn_->getDatabaseAlias().c_str(), "S", d.indexName.c_str()));

    error.reset();
    d.cacheMaximum = 4;
    EXPECT_NE(create(d, 100000), nullptr);
    // The same sizes under the same 2 MiB are accepted once CODE is a VARCHAR: its 8 bytes are
    // only an upper limit, so the space needed is not known in advance.
    TvxIndexCacheDefinition v = keyed(variable, 10, "variable");
    v.cacheMaximum = 2;
    TvxIndexSharedMemory* cache = create(v, 100000);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->checkRemainingCacheSize(error), 0u);
}

// The reader copies a row under one hold: an update in place between two
// of its columns never shows.
TEST_F(IndexCacheKeyTitle, AReaderProcessNeverSeesAMixedRow) {
    TvxIndexSharedMemory* cache = make(90);
    ASSERT_NE(cache, nullptr);
    TvxError error;
    Row& row = *row_;
    // Both texts have the same length, so each update fits the old room and overwrites the bytes
    // the reader is copying. A longer text would move the row and leave the old bytes alone.
    const std::string a(60, 'A'), b(60, 'B');
    ASSERT_EQ(cache->insertResult(&row.set(1, {a.c_str()}), 7, error), 0u);
    const int32_t offset = view(cache).ivDocDir[7].dataOffset;
    lmproc::Child reader(TVX_CACHE_CHILD, {"rows", view(cache).idString(), "7", "20000"});
    // This is the last ASSERT before the thread starts. A return from the test while the thread is
    // still joinable would end the whole process.
    ASSERT_EQ(reader.line(), "ready");
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    long updates = 0;
    std::thread writer([&] {
        TvxError e;
        Row r(columns, *conn_, e);
        // The updates alternate between key 2 with B's and key 1 with A's, the pair first
        // inserted. A key 1 beside B's would therefore be a mixed row.
        for (bool first = true; !stop; first = !first, ++updates)
            if (cache->updateResult(&r.set(first ? 2 : 1, {first ? b.c_str() : a.c_str()}), 7, e) != 0)
                ++failures;
    });
    reader.send("go");
    const std::string done = reader.line();
    stop = true;
    // The join comes before the counters are checked, which is also why `updates` can be a plain
    // long: the thread has finished when it is read.
    writer.join();
    EXPECT_EQ(done.substr(0, 7), "done 0 ") << done;
    EXPECT_EQ(reader.wait(), 0);
    EXPECT_EQ(failures, 0);
    // Without a single update the reader could not have met a mixed row, and the test would prove
    // nothing.
    EXPECT_GT(updates, 0);
    // The unchanged offset confirms that the updates really stayed in place.
    EXPECT_EQ(view(cache).ivDocDir[7].dataOffset, offset);
}

}  // namespace
