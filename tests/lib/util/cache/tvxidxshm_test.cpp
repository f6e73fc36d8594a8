// The index cache segment: its names, the layout computed for a number of
// documents, the layouts refused before anything exists, the headers as a
// reader finds them, the type records, the room left for data, and laying
// a cache out again over its own segment.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cache_test_util.h"
#include "tests/support/scratch_dir.h"
#include "tvxidxshm_fixture.h"
#include "tvxutil.h"

namespace {

using cachetest::failedWith;
using idxshmtest::Column;
using idxshmtest::Columns;
using idxshmtest::DataSegment;
using idxshmtest::exists;
using idxshmtest::IndexCacheTest;
using idxshmtest::kKey;
using idxshmtest::kTitle;
using idxshmtest::Layout;

// Copies the name and frees the array that constructDataShmName allocates with delete[]. A null
// result becomes "(null)", so a refused number can be compared as text like any other.
std::string dataName(const std::string& index, uint32_t n) {
    char* name = Layout::constructDataShmName(index.c_str(), n);
    std::string text = name != nullptr ? name : "(null)";
    delete[] name;
    return text;
}

// The offsets count from the start of the segment, not from the properties header that holds them.
// The pointer leads into the mapping, so it is good only while the layout is open.
const char* text(const Layout& layout, int which) {
    return reinterpret_cast<const char*>(layout.bytes()) + layout.ivIndexPropsHeader->textOffsets[which];
}

// The partition number is padded to four digits but never cut: 2 gives NODE0002 and 12345 gives
// NODE12345. A temporary name ignores both the directory and the partition, and letters keep their
// case.
TEST(IndexCacheNames, TemporaryHasNoDirectoryPersistentLiesUnderItsPartition) {
    EXPECT_EQ(TvxIndexSharedMemory::constructIndexShmName(true, "/cache", "SAMPLE", 2, "IX123"),
              "SAMPLE.IX123");
    EXPECT_EQ(TvxIndexSharedMemory::constructIndexShmName(false, "/cache", "SAMPLE", 2, "IX123"),
              "/cache/NODE0002/SAMPLE.IX123");
    EXPECT_EQ(TvxIndexSharedMemory::constructIndexShmName(false, "/c", "Sample", 12345, "ix"),
              "/c/NODE12345/Sample.ix");
}

// The number goes straight after ".DATA", behind a plain name or a path alike. Number 9 yields no
// name at all, which dataName shows as "(null)".
TEST(IndexCacheNames, DataSegmentNamesRunFromZeroToEight) {
    EXPECT_EQ(dataName("SAMPLE.IX123", 0), "SAMPLE.IX123.DATA0");
    EXPECT_EQ(dataName("/cache/NODE0002/SAMPLE.IX123", 3), "/cache/NODE0002/SAMPLE.IX123.DATA3");
    EXPECT_EQ(dataName("SAMPLE.IX123", 8), "SAMPLE.IX123.DATA8");
    EXPECT_EQ(dataName("SAMPLE.IX123", 9), "(null)");
}

// Slots are documents x 100 / (100 - pctFree), rounded down, and at least 100: 1000 documents with
// 10 percent free give 1111. When the minimum applies, the document count is worked back from it,
// so 50 documents become 100 x 90 / 100 = 90. The directory takes 12 bytes a slot plus 3: 12 x
// 1111 + 3 = 13335.
TEST_F(IndexCacheTest, TheDirectoryIsSizedForTheDocumentsAndTheFreeShare) {
    const Columns columns{{"KEY", "VARCHAR(20)", 12, 20, true}, {"TITLE", "VARCHAR(100)", 12, 100, true}};
    struct Case {
        uint32_t documents;
        int32_t pctFree;
        uint32_t slots;
        int32_t docDirSize;
        uint32_t numberOfDocs;
        int64_t maxNeeded;  // numberOfDocs rows of 4 x 2 + 120 bytes
    };
    const Case cases[] = {
        {50, 10, 100, 1203, 90, 90 * 128},  // 55 slots are too few: 100, sized for 90 documents
        {1000, 10, 1111, 13335, 1000, 128000},
        {99, 1, 100, 1203, 99, 99 * 128},  // exactly 100 slots: nothing adjusted
        {0, 0, 100, 1203, 100, 100 * 128},
        {1000, 0, 1000, 12003, 1000, 128000},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A separate identifier for each case gives it a segment name of its own, so no case can
        // take up the layout of the one before.
        const std::string id = std::to_string(n++);
        TvxError error;
        Layout layout(definition(columns, c.pctFree, id), *conn_, c.documents, 0, error);
        ASSERT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
        const TvxShmHeaderLayout& h = *layout.ivLayoutHeader;
        EXPECT_EQ(layout.getMaxNumberDocs(), c.slots) << c.documents;
        EXPECT_EQ(h.docDirSize, c.docDirSize) << c.documents;
        EXPECT_EQ(layout.ivIndexPropsHeader->numberOfDocs, c.numberOfDocs) << c.documents;
        EXPECT_EQ(layout.ivNumberOfDocs, c.numberOfDocs) << c.documents;
        EXPECT_EQ(int64_t{layout.ivIndexPropsHeader->maxNeededDataSize}, c.maxNeeded) << c.documents;
        // The blocks in their order, each on a multiple of 4.
        EXPECT_EQ(h.indexPropsOffset, 28);
        for (int32_t offset : {h.sqlHeaderOffset, h.typeInfosOffset, h.dataShmDirOffset, h.docDirOffset})
            EXPECT_EQ(offset % 4, 0);
        // The properties header is 88 bytes long and starts at 28. Its texts follow it, so only a
        // lower bound is checked for the SQL header.
        EXPECT_GE(h.sqlHeaderOffset, 28 + 88);
        EXPECT_EQ(h.numTypeInfos, 2);
        // Two type records of 16 bytes each lie between these offsets.
        EXPECT_EQ(h.dataShmDirOffset, h.typeInfosOffset + 32);
        // The data segment directory is a 4-byte count followed by id strings of 256 bytes: 4 + 8
        // x 256 = 2052.
        EXPECT_EQ(h.docDirOffset, h.dataShmDirOffset + 2052);
        // The reported total ends with the directory, whose 12 x slots + 3 bytes do not cover one
        // entry more. That is why the next check looks at the mapped size and not at this total.
        EXPECT_EQ(layout.getMyTotalSize(), static_cast<uint32_t>(h.docDirOffset + h.docDirSize));
        // Room for the entry of the document number equal to the slot count.
        EXPECT_GE(layout.mappedSize(), static_cast<uint64_t>(h.docDirOffset) + 12 * (c.slots + 1));
        // The holder keeps the segment after the layout is gone, so each case has to release its
        // own. The definition is rebuilt from the same identifier, which leads to the same name.
        EXPECT_EQ(release(temporaryName(definition(columns, c.pctFree, id))), 0u);
    }
}

// Each refusal is checked three ways: the error code with its reason, no mapping in the object,
// and nothing left under the name. The limits come from the slot formula: 100 percent free would
// divide by zero, 2^31 slots exceed a signed 32-bit number, and 100000000 slots of 12 bytes make
// 1.2 GB.
TEST_F(IndexCacheTest, LayoutsThatCannotBeMadeAreRefusedBeforeAnythingExists) {
    const Columns columns{kKey, kTitle};
    tvxtest::ScratchDir scratch("tvxcache");
    ASSERT_TRUE(scratch.made());
    struct Case {
        const char* what;
        uint32_t documents;
        int32_t pctFree;
        size_t cacheDirectoryLength;  // 0: a temporary cache
        int32_t code;
        uint64_t reason;
    };
    const Case cases[] = {
        {"no slot left free", 1000, 100, 0, 103, 2},
        {"a negative share", 1000, -1, 0, 103, 2},
        {"2^31 slots", 2147483648u, 0, 0, 103, 2},
        {"1.2 GB", 100000000, 0, 0, 282, 1},
        {"id strings over 255 characters", 1000, 10, 240, 103, 12},
    };
    int n = 0;
    for (const Case& c : cases) {
        TvxIndexCacheDefinition d = definition(columns, c.pctFree, std::to_string(n++));
        std::string name = temporaryName(d);
        if (c.cacheDirectoryLength > 0) {
            // Only the last case is persistent. Its directory path is padded to exactly 240
            // characters; "/NODE0000/", the alias and the identifier then take the name past 255.
            d.cacheTemporary = false;
            d.cacheDirectory =
                scratch.path() + "/" + std::string(c.cacheDirectoryLength - scratch.path().size() - 1, 'c');
            // The cache directory really exists, so the length is what gets refused and not a
            // missing directory.
            ASSERT_EQ(mkdir(d.cacheDirectory.c_str(), 0700), 0);
            name = TvxIndexSharedMemory::constructIndexShmName(
                false, d.cacheDirectory, conn_->getDatabaseAlias(), 0, d.indexIdentifier);
        }
        TvxError error;
        {
            // The layout lives in a block of its own so that it is gone before the name is probed.
            // A segment found afterwards would be one left behind.
            Layout layout(d, *conn_, c.documents, 0, error);
            EXPECT_EQ(layout.ivStartAddress, nullptr) << c.what;
        }
        EXPECT_TRUE(failedWith(error, c.code, c.reason)) << c.what << ": " << utiltest::describe(error);
        EXPECT_FALSE(exists(name, !d.cacheTemporary)) << c.what;
        if (!d.cacheTemporary) {
            // The partition directory must not appear either, so the refusal has to come before
            // any directory is made.
            EXPECT_NE(access((d.cacheDirectory + "/NODE0000").c_str(), F_OK), 0) << c.what;
        }
    }
}

// The headers are checked twice: first through the creator's own pointers, then by a second object
// that gets nothing but the id string and must find everything through the stored offsets.
TEST_F(IndexCacheTest, AReaderFindsTheHeadersAndTextsThroughTheOffsets) {
    const Columns columns{kKey, kTitle};
    const TvxIndexCacheDefinition d = definition(columns);
    TvxError error;
    Layout layout(d, *conn_, 1000, 2, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
    const TvxShmIndexPropsHeader& p = *layout.ivIndexPropsHeader;
    EXPECT_EQ(p.ccsid, 1208);
    EXPECT_EQ(p.reserved, 0);
    EXPECT_EQ(p.nodeNumber, 2);
    EXPECT_EQ(p.cacheMaximum, 64u);
    EXPECT_EQ(p.cachePctFree, 10);
    EXPECT_EQ(p.cacheTemporary, 1);
    EXPECT_EQ(p.maxKeyLength, 4096);
    EXPECT_EQ(p.hasVarLengthColumn, 1);
    // A row needs 4 bytes for each of the 2 columns plus the octets of both, 4 + 100, which makes
    // 112.
    EXPECT_EQ(int64_t{p.maxNeededDataSize}, 1000 * 112);  // 4 x 2 + 104
    EXPECT_EQ(int64_t{p.allocatedDataSize}, 0);
    std::string install;
    ASSERT_EQ(TvxUtilities::getDBMInstallationPath(install, error), 0u);
    // The order here is the order of textOffsets, as the loop below compares by position. The
    // index and work directories carry the partition as a suffix, while the alias and instance are
    // the ones the connection reports.
    const std::string texts[] = {d.indexIdentifier,
                                 "/idx/dir/NODE0002",
                                 "/work/dir/NODE0002",
                                 "",
                                 conn_->getDatabaseAlias(),
                                 conn_->getInstanceName(),
                                 install};
    for (int i = 0; i < TVX_SHM_PROPS_TEXTS; ++i) EXPECT_EQ(text(layout, i), texts[i]) << i;
    // The directories have room for 256 characters whatever they hold.
    const int32_t* at = p.textOffsets;
    EXPECT_EQ(at[0], 28 + 88);
    EXPECT_EQ(at[1] - at[0], static_cast<int32_t>(d.indexIdentifier.size()) + 1);
    // "/NODE0002" is 9 characters, and 257 is the room for 256 characters and the terminator. The
    // identifier before it gets only its own length plus one.
    EXPECT_EQ(at[2] - at[1], 9 + 257);
    EXPECT_EQ(at[3] - at[2], 9 + 257);
    // This text has no partition suffix, so its room is the plain 257 bytes.
    EXPECT_EQ(at[4] - at[3], 257);
    const unsigned char* dataDir = layout.bytes() + layout.ivLayoutHeader->dataShmDirOffset;
    // A fresh data segment directory is all zero: a count of 0 and no id string.
    EXPECT_EQ(std::vector<unsigned char>(dataDir, dataDir + 2052), std::vector<unsigned char>(2052, 0));

    TvxIndexSharedMemory reader(layout.idString().c_str(), error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
    const TvxIndexProperties& r = *reader.getIndexProperties();
    EXPECT_EQ(r.ccsid, 1208);
    EXPECT_EQ(r.numberOfColumns, 2u);
    EXPECT_EQ(r.maxKeyLength, 4096u);
    // The reader reports the partition as unpadded text, although the header stores it as a
    // number.
    EXPECT_STREQ(r.nodeNumber, "2");
    EXPECT_EQ(r.reserved, 0);
    EXPECT_EQ(r.indexIdentifier, texts[0]);
    EXPECT_EQ(r.indexDirectory, texts[1]);
    EXPECT_EQ(r.workDirectory, texts[2]);
    EXPECT_EQ(r.databaseAlias, texts[4]);
    EXPECT_EQ(r.instanceName, texts[5]);
    EXPECT_EQ(r.installationPath, texts[6]);
    // 1000 documents with 10 percent free give 1111 slots, and the reader arrives at the same
    // number without the definition.
    EXPECT_EQ(reader.getMaxNumberDocs(), 1111u);
    EXPECT_EQ(reader.getMyTotalSize(), layout.getMyTotalSize());
    EXPECT_EQ(reader.getCacheMaximum(), 64u);
    EXPECT_EQ(reader.getAllocatedDataSize(), 0);
    EXPECT_STREQ(reader.getSelectStatement(), "SELECT * FROM SESSION.TSHM");
    EXPECT_EQ(release(temporaryName(d)), 0u);
}

// The three cases fail at different stages: an id string with nothing in it, a name no segment
// has, and a segment that opens but whose header does not fit it. After each one the object must
// hold no mapping.
TEST_F(IndexCacheTest, OpeningRefusesWhatItCannotTakeOpenOrTrust) {
    // A segment whose layout header points past its end.
    TvxSharedMemory broken("CACHE.BROKEN", TVX_SHM_PLAIN);
    broken.create(4096);
    ASSERT_EQ(broken.ivErrorState, 0u);
    // In order: the properties, the SQL header, the number of type records, the type records, the
    // data segment directory, the document directory and its size. The offsets are consistent with
    // each other, but the end, 2228 + 12003 = 14231, lies beyond the 4096 bytes created.
    const int32_t header[7] = {28, 116, 1, 160, 176, 2228, 12 * 1000 + 3};
    memcpy(broken.ivStartAddress, header, sizeof header);
    struct Case {
        const char* idString;
        int32_t code;
        uint64_t reason;
    };
    // The first letter of an id string tells the kind of segment, U for plain shared memory, and
    // the rest is the name. "UCACHE.BROKEN" therefore means the segment created above.
    const Case cases[] = {{"", 103, 1}, {"UCACHE.NOSUCH", 277, 2}, {"UCACHE.BROKEN", 258, 1}};
    for (const Case& c : cases) {
        TvxError error;
        TvxIndexSharedMemory reader(c.idString, error);
        EXPECT_TRUE(failedWith(error, c.code, c.reason)) << c.idString << ": " << utiltest::describe(error);
        EXPECT_EQ(reader.ivStartAddress, nullptr) << c.idString;
    }
    // No holder was asked to keep this segment, so it has to stay open here until the cases have
    // run.
    broken.close();
}

TEST_F(IndexCacheTest, TypeRecordsComeInColumnOrderThenNullThenAgain) {
    const Columns columns{kKey, kTitle, {"PRICE", "DOUBLE", 8, 8, false}};
    TvxError error;
    Layout layout(definition(columns), *conn_, 10, 0, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
    TvxIndexSharedMemory reader(layout.idString().c_str(), error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE);
    const int16_t types[] = {4, 12, 8};
    const int32_t octets[] = {4, 100, 8};
    // The second round shows that the null at the end also rewinds: the next call starts again
    // with the first column, without a reset.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3; ++i) {
            const TvxCLITypeInfo* record = reader.getNextTypeInfo();
            ASSERT_NE(record, nullptr) << round << " " << i;
            EXPECT_EQ(record->sqlType, types[i]);
            EXPECT_EQ(record->octetLength, octets[i]);
            EXPECT_EQ(record->nullable, 1);
        }
        EXPECT_EQ(reader.getNextTypeInfo(), nullptr) << round;
    }
    // One record is taken first so that the position is past the start. Without that, the reset
    // would have nothing to undo.
    reader.getNextTypeInfo();
    reader.resetTypeInfoPtr();
    EXPECT_EQ(reader.getNextTypeInfo()->sqlType, 4);
    EXPECT_EQ(release(temporaryName(definition(columns))), 0u);
}

// While the plan has room, the answer is the plan with its free share less what is allocated. Once
// it is spent, the free slots are valued at the average row so far. The last case has as many
// documents as slots, and gets 0 although nothing is allocated and the plan alone would leave
// 142222.
TEST_F(IndexCacheTest, TheRoomLeftFollowsThePlanThenTheAverageRow) {
    const Columns columns{{"KEY", "VARCHAR(20)", 12, 20, true}, {"TITLE", "VARCHAR(100)", 12, 100, true}};
    TvxError error;
    Layout layout(definition(columns), *conn_, 1000, 0, error);  // 1111 slots, 128000 planned
    ASSERT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
    struct Case {
        uint32_t documents;
        int64_t allocated;
        int64_t remaining;
    };
    // In the third case 1111 - 1000 = 111 slots are free, and multiplying before dividing matters:
    // 142222 x 111 / 1000 is 15786, whereas the rounded average 142 x 111 would be 15762.
    const Case cases[] = {
        {1000, 0, 142222},                    // the plan with its free share: 128000 x 100 / 90
        {1000, 100000, 42222},                //
        {1000, 142222, 142222 * 111 / 1000},  // the plan is spent: 111 slots at the average row
        {1111, 0, 0},                         // more documents than the plan's slots
    };
    for (const Case& c : cases) {
        // Both inputs are written into the mapped header between calls. The planned size of 128000
        // stays as the layout computed it.
        layout.ivIndexPropsHeader->numberOfDocs = c.documents;
        layout.setAllocatedDataSize(c.allocated);
        EXPECT_EQ(layout.getMaxRemainingDataSize(), c.remaining) << c.documents << " " << c.allocated;
    }
    EXPECT_EQ(release(temporaryName(definition(columns))), 0u);
}

// What the cache operations leave in a cache: data segments the holder
// keeps, their id strings in the directory, their sizes and a row's entry.
void fillAsTheOperationsWould(Layout& layout, const char* instance, uint32_t count) {
    // The count must be at least 1, because the entry below refers to the last segment. A failed
    // ASSERT returns from this function only, so callers test HasFatalFailure afterwards.
    TvxShmHoldRequester holder(instance);
    for (uint32_t i = 0; i < count; ++i) {
        TvxError error;
        const std::string name = dataName(layout.ivName, i);
        DataSegment segment(name.c_str(), 4096, layout.ivFileMapped, error);
        ASSERT_EQ(error.status(), TVX_ERROR_NONE) << name;
        // The hold is requested while the segment is still open here. After the close below the
        // holder is the only one keeping it, so the order cannot be turned round.
        ASSERT_EQ(holder.requestMemHold(name.c_str(), layout.ivFileMapped), 0u);
        // What is stored is the id string, with its letter for the kind, and not the bare name. It
        // has to fit the 256 bytes of its place, terminator included.
        strcpy(layout.ivDataShmDir->idStrings[i], segment.getIdString());
        segment.close();
    }
    layout.ivDataShmDir->numDataShm = count;
    layout.setAllocatedDataSize(4096 * count);
    // Entry 5 is the mark that later checks look for. Its offset counts from the start of the
    // index segment to the last id string: with two segments, the directory's offset + 4 + 256.
    layout.ivDocDir[5].dataShmIdOffset =
        layout.ivLayoutHeader->dataShmDirOffset + 4 + 256 * static_cast<int32_t>(count - 1);
    layout.ivDocDir[5].dataOffset = 12;
}

// The layout is repeated twice so that holds would pile up if each pass added one. A single
// release per segment then has to be enough to make it vanish.
TEST_F(IndexCacheTest, TheSameLayoutKeepsItsDataAndEachSegmentStaysHeldOnce) {
    const Columns columns{kKey, kTitle};
    const TvxIndexCacheDefinition d = definition(columns);
    const std::string name = temporaryName(d);
    std::vector<std::string> ids;
    {
        TvxError error;
        Layout first(d, *conn_, 1000, 0, error);
        ASSERT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
        fillAsTheOperationsWould(first, conn_->getInstanceName().c_str(), 2);
        if (HasFatalFailure()) return;
        // The id strings are copied, since the mapping they lie in goes away with this block.
        ids = {first.ivDataShmDir->idStrings[0], first.ivDataShmDir->idStrings[1]};
    }
    for (int again = 0; again < 2; ++again) {
        TvxError error;
        Layout layout(d, *conn_, 1000, 0, error);
        ASSERT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
        // Two segments of 4096 bytes, as filled in before the first layout was closed.
        EXPECT_EQ(layout.getAllocatedDataSize(), 8192);
        EXPECT_EQ(layout.ivDataShmDir->numDataShm, 2u);
        EXPECT_EQ(layout.ivDataShmDir->idStrings[0], ids[0]);
        EXPECT_EQ(layout.ivDataShmDir->idStrings[1], ids[1]);
        EXPECT_EQ(layout.ivDocDir[5].dataOffset, 12);
    }
    // One release for each segment lets it go.
    for (const std::string& segment : {name, dataName(name, 0), dataName(name, 1)}) {
        EXPECT_TRUE(exists(segment)) << segment;
        EXPECT_EQ(release(segment), 0u);
        EXPECT_FALSE(exists(segment)) << segment;
    }
}

// Laying out again must renew the hold on the index segment and on the data segments listed in its
// directory, even when the holder no longer knows them. The proof is that all three outlive every
// handle this process had.
TEST_F(IndexCacheTest, LayingOutAgainAsksAHolderThatLetGoToKeepEverySegment) {
    const Columns columns{kKey, kTitle};
    const TvxIndexCacheDefinition d = definition(columns);
    const std::string name = temporaryName(d);
    const std::string segments[] = {name, dataName(name, 0), dataName(name, 1)};
    {
        TvxError error;
        Layout first(d, *conn_, 1000, 0, error);
        ASSERT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
        fillAsTheOperationsWould(first, conn_->getInstanceName().c_str(), 2);
        if (HasFatalFailure()) return;
        // As a holder that started afresh: it keeps nothing, this process
        // keeps the segments open.
        std::vector<std::unique_ptr<TvxSharedMemory>> open;
        for (const std::string& segment : segments) {
            // Each segment is opened before it is released. With the holder gone and no handle on
            // a data segment, that segment would disappear before the second layout could find it.
            open.push_back(std::make_unique<TvxSharedMemory>(segment.c_str(), TVX_SHM_PLAIN));
            open.back()->open();
            ASSERT_EQ(open.back()->ivErrorState, 0u) << segment;
            EXPECT_EQ(release(segment), 0u);
        }
        Layout again(d, *conn_, 1000, 0, error);
        ASSERT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
        EXPECT_EQ(again.ivDataShmDir->numDataShm, 2u);
        // These handles must be closed before the checks below, or they would keep the segments
        // alive and hide a hold that was never requested.
        for (auto& memory : open) memory->close();
    }
    for (const std::string& segment : segments) {
        EXPECT_TRUE(exists(segment)) << segment;
        EXPECT_EQ(release(segment), 0u);
        EXPECT_FALSE(exists(segment)) << segment;
    }
}

// A change in the number of columns, in a column's type or in the slots makes the old content
// unusable, so the cache starts empty. With 5000 documents the slots go from 1111 to 5555.
TEST_F(IndexCacheTest, AnotherLayoutDestroysTheOldSegmentAndItsData) {
    const Columns twoColumns{kKey, kTitle};
    const Columns shorterTitle{kKey, {"TITLE", "VARCHAR(50)", 12, 50, true}};
    const Columns oneColumn{kKey};
    struct Case {
        const char* what;
        // The definition keeps only a pointer to its columns, so the descriptions live outside the
        // cases and are referred to here.
        const Columns& columns;
        uint32_t documents;
    };
    const Case cases[] = {
        {"a column fewer", oneColumn, 1000},
        {"a column of another type", shorterTitle, 1000},
        {"more slots", twoColumns, 5000},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string id = std::to_string(n++);
        // The name depends on the alias and the identifier but not on the columns, so the new
        // layout meets the old segment under it.
        const std::string name = temporaryName(definition(twoColumns, 10, id));
        {
            TvxError error;
            Layout old(definition(twoColumns, 10, id), *conn_, 1000, 0, error);
            ASSERT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
            fillAsTheOperationsWould(old, conn_->getInstanceName().c_str(), 1);
            if (HasFatalFailure()) return;
        }
        TvxError error;
        {
            Layout layout(definition(c.columns, 10, id), *conn_, c.documents, 0, error);
            ASSERT_EQ(error.status(), TVX_ERROR_NONE) << c.what << ": " << utiltest::describe(error);
            EXPECT_EQ(layout.getAllocatedDataSize(), 0) << c.what;
            EXPECT_EQ(layout.ivDataShmDir->numDataShm, 0u) << c.what;
            EXPECT_EQ(layout.ivDocDir[5].dataShmIdOffset, 0) << c.what;
        }
        // The test never releases the data segment itself. It can only be gone if the new layout
        // had the holder let go of it.
        EXPECT_FALSE(exists(dataName(name, 0))) << c.what;
        EXPECT_EQ(release(name), 0u);
        EXPECT_FALSE(exists(name)) << c.what;
    }
}

// The first layout leaves a file with one data segment, the second must find both after every hold
// is gone. In between, the modes are compared in full, special bits included.
TEST_F(IndexCacheTest, APersistentCacheIsAnOwnerOnlyFileTakenUpAgain) {
    const Columns columns{kKey, kTitle};
    tvxtest::ScratchDir scratch("tvxcache");
    ASSERT_TRUE(scratch.made());
    TvxIndexCacheDefinition d = definition(columns);
    d.cacheTemporary = false;
    d.cacheDirectory = scratch.path();
    const std::string name = TvxIndexSharedMemory::constructIndexShmName(
        false, scratch.path(), conn_->getDatabaseAlias(), 3, d.indexIdentifier);
    {
        TvxError error;
        Layout layout(d, *conn_, 1000, 3, error);
        ASSERT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
        // The id string of a file-backed segment starts with M, followed by the full path.
        EXPECT_EQ(layout.idString(), "M" + name);
        EXPECT_EQ(layout.ivIndexPropsHeader->cacheTemporary, 0);
        EXPECT_EQ(text(layout, TVX_SHM_CACHE_DIRECTORY), scratch.path());
        fillAsTheOperationsWould(layout, conn_->getInstanceName().c_str(), 1);
        if (HasFatalFailure()) return;
    }
    struct stat st {};
    // lstat does not follow links, so a link in place of the directory or the file would show up
    // as such.
    ASSERT_EQ(lstat(scratch.file("NODE0003").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(lstat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // As after a restart of the instance: the file is taken up with its rows.
    EXPECT_EQ(release(name), 0u);
    EXPECT_EQ(release(dataName(name, 0)), 0u);
    {
        TvxError error;
        Layout layout(d, *conn_, 1000, 3, error);
        ASSERT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
        EXPECT_EQ(layout.getAllocatedDataSize(), 4096);
        EXPECT_EQ(layout.ivDataShmDir->numDataShm, 1u);
    }
    EXPECT_EQ(release(name), 0u);
    EXPECT_EQ(release(dataName(name, 0)), 0u);
}

// A link is refused even though it leads to a directory of the same account. A directory that
// others may write to is accepted, but loses those write permissions.
TEST_F(IndexCacheTest, ThePartitionDirectoryMustBeThisAccountsAndWritableByItAlone) {
    const Columns columns{kKey};
    tvxtest::ScratchDir scratch("tvxcache");
    ASSERT_TRUE(scratch.made());
    ASSERT_EQ(mkdir(scratch.file("elsewhere").c_str(), 0700), 0);
    struct Case {
        const char* what;
        int partition;
        bool symlink;
        mode_t mode;  // of a directory there before, 0: none
        bool made;
    };
    const Case cases[] = {
        {"a link to a directory", 1, true, 0, false},
        {"a group-writable directory of ours", 2, false, 0770, true},
        {"an owner-only directory", 3, false, 0700, true},
    };
    for (const Case& c : cases) {
        char node[16];
        snprintf(node, sizeof node, "NODE%4.4d", c.partition);
        const std::string directory = scratch.file(node);
        if (c.symlink) {
            ASSERT_EQ(symlink(scratch.file("elsewhere").c_str(), directory.c_str()), 0);
        }
        if (c.mode != 0) {
            ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
            // The mode passed to mkdir is reduced by the umask: with 022, 0770 would become 0750
            // and the case would test nothing. chmod sets the exact bits.
            ASSERT_EQ(chmod(directory.c_str(), c.mode), 0);
        }
        TvxIndexCacheDefinition d = definition(columns, 10, std::to_string(c.partition));
        d.cacheTemporary = false;
        d.cacheDirectory = scratch.path();
        TvxError error;
        { Layout layout(d, *conn_, 10, c.partition, error); }
        struct stat st {};
        if (!c.made) {
            EXPECT_TRUE(failedWith(error, 283, 3)) << c.what << ": " << utiltest::describe(error);
            // The refusal has to come before anything is written through the link.
            EXPECT_TRUE(std::filesystem::is_empty(scratch.file("elsewhere"))) << c.what;
            // A refused layout leaves no segment, so there is nothing to release.
            continue;
        }
        EXPECT_EQ(error.status(), TVX_ERROR_NONE) << c.what << ": " << utiltest::describe(error);
        ASSERT_EQ(lstat(directory.c_str(), &st), 0);
        // Only the write bits of group and others are checked; read and search permission may
        // remain.
        EXPECT_EQ(st.st_mode & (S_IWGRP | S_IWOTH), 0u) << c.what;
        EXPECT_EQ(release(TvxIndexSharedMemory::constructIndexShmName(
                      false, scratch.path(), conn_->getDatabaseAlias(), c.partition, d.indexIdentifier)),
                  0u);
    }
}

}  // namespace
