// The end of an index cache, the files of a persistent one, and its status.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cache_test_util.h"
#include "lib/util/cache/tvxidxlayout.h"
#include "tests/support/read_file.h"
#include "tests/support/scratch_dir.h"
#include "tvxidxshm_fixture.h"

namespace {

namespace fs = std::filesystem;
using cachetest::failedWith;
using idxshmtest::Columns;
using idxshmtest::exists;
using idxshmtest::IndexCacheRows;
using idxshmtest::kKey;
using idxshmtest::kTitle;
using idxshmtest::Layout;
using idxshmtest::Row;
using idxshmtest::View;

// The same suffix serves shared memory names and file paths: segment 2 of index name N is N.DATA2,
// counting from 0.
std::string dataName(const std::string& index, uint32_t n) { return index + ".DATA" + std::to_string(n); }

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

using tvxtest::readFile;

// Directory order is unspecified, so the names are sorted before they are compared with a list. A
// directory that cannot be opened gives an empty list instead of an exception, so an emptiness
// check means something only where the folder is known to exist.
std::vector<std::string> filesIn(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(directory, ec)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The error history is a ring, and this looks at the entry before the current one. Adding
// TVX_ERROR_HISTORY before subtracting 1 keeps the index from falling below 0: with current at 0
// it wraps to the last slot.
bool previousWas(const TvxError& error, int32_t code, uint64_t reason) {
    const TvxErrorEntry& e =
        error.ivErrorInfo.entries[(error.ivErrorInfo.current + TVX_ERROR_HISTORY - 1) % TVX_ERROR_HISTORY];
    return e.errorCode == code && e.reason == reason;
}

TEST(IndexCacheFreeSpace, IsTheMaximumLessTheDataUsedAndTheIndexSegmentInKiB) {
    struct Case {
        const char* what;
        uint32_t maximumMiB;
        int64_t allocated, remaining;
        uint32_t indexSegment;
        uint32_t freeKiB;
    };
    // In the first case 10240 KiB less 3072 KiB of data (4 MiB allocated, 1 MiB of it still free)
    // less 1024 KiB of index leaves 6144. Data and index are each cut to whole KiB on their own:
    // 1024 - 2047/1024 - 1023/1024 is 1024 - 1 - 0 = 1023, where summing the bytes first would
    // give less. The result is held between 0 and 2147483647; 4000000 MiB would be 4096000000 KiB.
    const Case cases[] = {
        {"10 MiB, 4 MiB of data with 1 MiB left, 1 MiB index", 10, 4 << 20, 1 << 20, 1 << 20, 6144},
        {"no data segment", 10, 0, 0, 1 << 20, 9216},
        {"whole KiB only", 1, 2047, 0, 1023, 1023},
        {"more used than the maximum", 1, 8 << 20, 0, 4096, 0},
        {"a maximum beyond 2147483647 KiB", 4000000, 0, 0, 0, 2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tvxcache::freeKiB(c.maximumMiB, c.allocated, c.remaining, c.indexSegment), c.freeKiB)
            << c.what;
}

// Helpers for tests that end a cache themselves. The names they build let a test look for segments
// and files by name after the cache object has let go of them.
class IndexCacheEnd : public IndexCacheRows {
protected:
    // A temporary cache of `segments` data segments, the first holding a row;
    // not left to the fixture.
    std::unique_ptr<TvxIndexSharedMemory> withSegments(const TvxIndexCacheDefinition& d, uint32_t segments) {
        TvxError error;
        std::unique_ptr<TvxIndexSharedMemory> cache(
            TvxIndexSharedMemory::createIndexSharedMemory(d, *conn_, 1000, *directory_, error));
        EXPECT_NE(cache, nullptr) << utiltest::describe(error);
        // A function that returns a value cannot use the ASSERT macros, so a failed creation is
        // handed back as null and each test has to check for it.
        if (cache == nullptr) return cache;
        Row row(*d.resultTable, *conn_, error);
        // The first insert makes data segment 0, so the loop below adds only the others: for three
        // segments it calls createDataShm twice.
        EXPECT_EQ(cache->insertResult(&row.set(1, {"row"}), 1, error), 0u);
        while (view(cache.get()).ivDataShmDir->numDataShm < segments)
            EXPECT_EQ(cache->createDataShm(error), 0u) << utiltest::describe(error);
        return cache;
    }

    // The index segment's name comes first, then the data segments from 0, so the list is one
    // longer than `segments`.
    std::vector<std::string> segmentNames(const TvxIndexCacheDefinition& d, uint32_t segments) const {
        std::vector<std::string> names{temporaryName(d)};
        for (uint32_t i = 0; i < segments; ++i) names.push_back(dataName(temporaryName(d), i));
        return names;
    }

    // A persistent definition whose cache directory is `directory`.
    TvxIndexCacheDefinition persistent(const TvxResultTableDescription& columns,
                                       const std::string& directory) {
        TvxIndexCacheDefinition d = keyed(columns);
        d.cacheTemporary = false;
        d.cacheDirectory = directory;
        return d;
    }

    // The path lies in the folder NODE0000 under `directory`. writeFile makes no folders, so that
    // one must exist before a test writes here by hand.
    std::string fileOf(const TvxIndexCacheDefinition& d, const std::string& directory) const {
        return TvxIndexSharedMemory::constructIndexShmName(false, directory, conn_->getDatabaseAlias(), 0,
                                                           d.indexIdentifier);
    }
};

TEST_F(IndexCacheEnd, DestroyAllLetsGoOfEveryDataSegmentAndThenTheIndexSegment) {
    const Columns columns{kKey, kTitle};
    const TvxIndexCacheDefinition d = keyed(columns);
    std::unique_ptr<TvxIndexSharedMemory> cache = withSegments(d, 3);
    ASSERT_NE(cache, nullptr);
    // The names are worked out while the cache still exists and checked both before and after, so
    // a wrongly built name cannot pass as a segment that has gone.
    const std::vector<std::string> names = segmentNames(d, 3);
    for (const std::string& name : names) EXPECT_TRUE(exists(name)) << name;
    TvxError error;
    EXPECT_EQ(cache->destroyAll(0, error), 0u) << utiltest::describe(error);
    for (const std::string& name : names) EXPECT_FALSE(exists(name)) << name;
    // destroyAll ends the segments but leaves the directory entry, which is why deleting it here
    // still succeeds. Whoever ends a cache has to remove the entry as a separate step.
    EXPECT_EQ(directory_->deleteEntry(conn_->getDatabaseAlias().c_str(), "S", d.indexName.c_str(), error),
              0u);
}

TEST_F(IndexCacheEnd, DestroyAllNeedsOneReleaseAfterTheCacheWasLaidOutAgain) {
    const Columns columns{kKey, kTitle};
    const TvxIndexCacheDefinition d = keyed(columns);
    std::unique_ptr<TvxIndexSharedMemory> cache = withSegments(d, 2);
    ASSERT_NE(cache, nullptr);
    {
        TvxError error;
        // The segment already exists under this name, so the layout joins it: ivCreated is false
        // and the directory still counts both data segments instead of starting from none.
        Layout again(d, *conn_, 1000, 0, error);
        ASSERT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
        EXPECT_FALSE(again.ivCreated);
        EXPECT_EQ(again.ivDataShmDir->numDataShm, 2u);
    }
    TvxError error;
    EXPECT_EQ(cache->destroyAll(0, error), 0u) << utiltest::describe(error);
    for (const std::string& name : segmentNames(d, 2)) EXPECT_FALSE(exists(name)) << name;
    EXPECT_EQ(directory_->deleteEntry(conn_->getDatabaseAlias().c_str(), "S", d.indexName.c_str(), error),
              0u);
}

TEST_F(IndexCacheEnd, WithoutAnEntryTheSegmentIsLeftAlone) {
    const Columns columns{kKey, kTitle};
    const TvxIndexCacheDefinition d = keyed(columns);
    TvxError error;
    // A Layout made directly creates the segment without entering it in the directory, which is
    // the state this test needs.
    Layout cache(d, *conn_, 1000, 0, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE);
    // The entry is looked up first. Without one the call fails with 260, reason 1, and the segment
    // stays, so a caller can still end it through destroyAll, as happens below.
    EXPECT_EQ(cache.destroyIndexSharedMemory(conn_->getDatabaseAlias(), "S", d.indexName, *directory_, error),
              1u);
    EXPECT_TRUE(failedWith(error, 260, 1));
    EXPECT_TRUE(exists(temporaryName(d)));
    error.reset();
    EXPECT_EQ(cache.destroyAll(0, error), 0u);
    EXPECT_FALSE(exists(temporaryName(d)));
}

TEST_F(IndexCacheEnd, DestroyFilesTriesEveryFileAndMissesNone) {
    const Columns columns{kKey, kTitle};
    tvxtest::ScratchDir scratch("tvxcache");
    ASSERT_TRUE(scratch.made());
    const TvxIndexCacheDefinition d = persistent(columns, scratch.path());
    const std::string alias = conn_->getDatabaseAlias();
    const std::string file = fileOf(d, scratch.path());
    TvxError error;
    // Having no files at all counts as success and leaves the error untouched.
    EXPECT_EQ(TvxIndexSharedMemory::destroyFiles("", alias, 0, d, error), 0u);
    EXPECT_EQ(error.status(), TVX_ERROR_NONE);

    // An index file that cannot go (a folder in its place); data files 0 and
    // 7 that can.
    ASSERT_TRUE(fs::create_directories(file));
    // The file inside matters: an empty folder could be removed by a plain rmdir, a filled one
    // cannot.
    writeFile(file + "/inside", "x");
    writeFile(dataName(file, 0), "0");
    // The numbers 1 to 6 are missing on purpose. Deletion must not stop at the first gap, or file
    // 7 would be left behind, and a failure on the index file must not keep the data files from
    // being tried.
    writeFile(dataName(file, 7), "7");
    EXPECT_EQ(TvxIndexSharedMemory::destroyFiles("", alias, 0, d, error), 1u);
    EXPECT_TRUE(failedWith(error, 281, 1));
    EXPECT_FALSE(fs::exists(dataName(file, 0)));
    EXPECT_FALSE(fs::exists(dataName(file, 7)));

    error.reset();
    // Now the index file and data file 3 both resist. Each failure adds its own entry, reason 1
    // for the index file and then reason 2 for the data file, so the earlier one is found with
    // previousWas.
    ASSERT_TRUE(fs::create_directories(dataName(file, 3)));
    writeFile(dataName(file, 3) + "/inside", "x");
    EXPECT_EQ(TvxIndexSharedMemory::destroyFiles("", alias, 0, d, error), 1u);
    EXPECT_TRUE(failedWith(error, 281, 2));
    EXPECT_TRUE(previousWas(error, 281, 1));

    // Both folders are still in place, yet the call succeeds: for a temporary cache no file is
    // tried at all.
    TvxIndexCacheDefinition temporary = d;
    temporary.cacheTemporary = true;
    error.reset();
    EXPECT_EQ(TvxIndexSharedMemory::destroyFiles("", alias, 0, temporary, error), 0u);
}

// A source and a target cache directory, each with its partition folder,
// and a persistent cache of the source.
class IndexCacheCopy : public IndexCacheEnd {
protected:
    void SetUp() override {
        IndexCacheEnd::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before the scratch folders are used.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(scratch.made());
        d = persistent(columns, source);
        ASSERT_TRUE(fs::create_directories(source + "/NODE0000"));
        ASSERT_TRUE(fs::create_directories(target + "/NODE0000"));
    }

    const Columns columns{kKey, kTitle};
    tvxtest::ScratchDir scratch{"tvxcache"};
    // Members are initialised in the order of their declaration, so scratch has to stand before
    // the two paths made from it. These are only names; SetUp makes the folders, and fills `d`
    // once the base fixture is ready.
    const std::string source = scratch.file("source"), target = scratch.file("target");
    TvxIndexCacheDefinition d;
};

TEST_F(IndexCacheCopy, FilesAreTouchedOnlyByPlainAbsolutePaths) {
    const std::string alias = conn_->getDatabaseAlias();
    writeFile(fileOf(d, source), "index");
    // Behind a "..": the same file by another road.
    const std::string roundabout = scratch.file("target/../source");
    // One path is relative, one holds a "..", one a ".". The second really leads to the index file
    // written above, so a check that merely resolved the path would let the deletion through.
    for (const std::string& directory : {std::string("relative/cache"), roundabout, source + "/./x"}) {
        TvxError error;
        EXPECT_EQ(TvxIndexSharedMemory::destroyFiles("", alias, 0, persistent(columns, directory), error), 1u)
            << directory;
        EXPECT_TRUE(failedWith(error, 103, 1)) << directory;
        EXPECT_TRUE(fs::exists(fileOf(d, source))) << directory;
        error.reset();
        // The path is refused as a target here and as the source in the next call, both with 103,
        // reason 1, so copyFiles has to check both ends before it opens a file.
        EXPECT_EQ(TvxIndexSharedMemory::copyFiles("", alias, 0, d, directory, error), 1u) << directory;
        EXPECT_TRUE(failedWith(error, 103, 1)) << directory;
        error.reset();
        EXPECT_EQ(
            TvxIndexSharedMemory::copyFiles("", alias, 0, persistent(columns, directory), target, error), 1u)
            << directory;
        EXPECT_TRUE(failedWith(error, 103, 1)) << directory;
    }
    EXPECT_TRUE(filesIn(target + "/NODE0000").empty());
}

TEST_F(IndexCacheCopy, CopyFilesCopiesExactlyTheFilesPresent) {
    const std::string alias = conn_->getDatabaseAlias();
    TvxError error;
    // An empty source is no error: nothing is copied and no empty file appears in the target.
    EXPECT_EQ(TvxIndexSharedMemory::copyFiles("", alias, 0, d, target, error), 0u);
    EXPECT_TRUE(filesIn(target + "/NODE0000").empty());

    const std::string from = fileOf(d, source), to = fileOf(d, target);
    writeFile(from, "index bytes");
    writeFile(dataName(from, 0), "data 0");
    writeFile(dataName(from, 1), std::string(100000, 'd'));
    // Copying, unlike deleting, takes the data files in sequence: 0 and 1 go over, 2 is missing,
    // and 3 stays behind because it cannot belong to an unbroken row of segments.
    writeFile(dataName(from, 3), "after a gap");
    // A file already in the target is replaced; the comparison of contents below would show any
    // remains of it.
    writeFile(to, "an older index file");
    EXPECT_EQ(TvxIndexSharedMemory::copyFiles("", alias, 0, d, target, error), 0u)
        << utiltest::describe(error);
    const std::string base = fs::path(to).filename();
    EXPECT_EQ(filesIn(target + "/NODE0000"),
              (std::vector<std::string>{base, base + ".DATA0", base + ".DATA1"}));
    for (const std::string& name : {from, dataName(from, 0), dataName(from, 1)})
        EXPECT_EQ(readFile(target + "/NODE0000/" + std::string(fs::path(name).filename())), readFile(name));

    // No partition folder under the target.
    EXPECT_EQ(TvxIndexSharedMemory::copyFiles("", alias, 0, d, scratch.file("elsewhere"), error), 1u);
    EXPECT_TRUE(failedWith(error, 112, 1));
}

TEST_F(IndexCacheEnd, EmergencyCleanupDeletesFilesAndEntry) {
    const Columns columns{kKey, kTitle};
    tvxtest::ScratchDir scratch("tvxcache");
    ASSERT_TRUE(scratch.made());
    const TvxIndexCacheDefinition d = persistent(columns, scratch.path());
    TvxIndexSharedMemory* cache = create(d, 1000);
    ASSERT_NE(cache, nullptr);
    TvxError error;
    Row row(columns, *conn_, error);
    ASSERT_EQ(cache->insertResult(&row.set(1, {"row"}), 1, error), 0u) << utiltest::describe(error);
    const std::string file = fileOf(d, scratch.path());
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(fs::exists(dataName(file, 0)));
    const std::string alias = conn_->getDatabaseAlias();
    // The cleanup works from the names and the definition alone, while the cache object is still
    // open.
    EXPECT_EQ(TvxIndexSharedMemory::emergencyCleanup(conn_->getInstanceName(), alias, "S", d.indexName, d,
                                                     *directory_, error),
              0u);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(dataName(file, 0)));
    EXPECT_FALSE(directory_->existsEntry(alias.c_str(), "S", d.indexName.c_str()));
    // The entry went with the first call, so a repeated cleanup reports 260, reason 1, rather than
    // success.
    EXPECT_EQ(TvxIndexSharedMemory::emergencyCleanup(conn_->getInstanceName(), alias, "S", d.indexName, d,
                                                     *directory_, error),
              1u);
    EXPECT_TRUE(failedWith(error, 260, 1));
    // The segments themselves go with their holds.
    error.reset();
    EXPECT_EQ(cache->destroyAll(0, error), 0u) << utiltest::describe(error);
    // The cache has been ended by hand just above, so it is taken out of the fixture's list to
    // keep it from being ended twice.
    made_.clear();
}

TEST_F(IndexCacheEnd, TheStatusOfACacheAndOfNone) {
    const Columns columns{kKey, kTitle};
    const std::string instance = conn_->getInstanceName(), alias = conn_->getDatabaseAlias();
    const TvxIndexCacheDefinition d = keyed(columns);
    // `activated` starts as true so that the first call has to clear it. An index without a cache
    // is an answer, not an error.
    bool activated = true, temporary = false;
    uint32_t maximum = 0, slots = 0, free = 0;
    TvxError error;
    EXPECT_EQ(TvxIndexSharedMemory::getIndexCacheInformation(instance, alias, 0, "S", d.indexName, activated,
                                                             temporary, maximum, slots, free, error),
              0u);
    EXPECT_FALSE(activated);
    EXPECT_EQ(error.status(), TVX_ERROR_NONE);
    EXPECT_EQ(TvxIndexSharedMemory::isActivated(instance, alias, 0, d, activated, error), 0u);
    EXPECT_FALSE(activated);

    TvxIndexSharedMemory* cache = create(d, 1000);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(TvxIndexSharedMemory::isActivated(instance, alias, 0, d, activated, error), 0u);
    EXPECT_TRUE(activated);
    const uint32_t own = cache->getMyTotalSize();
    EXPECT_EQ(TvxIndexSharedMemory::getIndexCacheInformation(instance, alias, 0, "S", d.indexName, activated,
                                                             temporary, maximum, slots, free, error),
              0u);
    EXPECT_TRUE(activated);
    EXPECT_TRUE(temporary);
    EXPECT_EQ(maximum, 64u);
    // Free slots are the slot count less the documents the cache was made for, although no row has
    // been inserted yet.
    EXPECT_EQ(slots, cache->getMaxNumberDocs() - 1000);
    EXPECT_EQ(free, 64u * 1024 - own / 1024);

    Row row(columns, *conn_, error);
    ASSERT_EQ(cache->insertResult(&row.set(1, {"row"}), 1, error), 0u);
    // Document 1001 lies one past the 1000 the cache was made for, so it raises the document count
    // by one and the free slots drop by one. Document 1 lies within the 1000 and changes nothing
    // there.
    ASSERT_EQ(cache->insertResult(&row.set(2, {"row"}), 1001, error), 0u);
    ASSERT_EQ(cache->createDataShm(error), 0u);
    View c = view(cache);
    std::vector<uint32_t> sizes, used;
    for (uint32_t i = 0; i < 2; ++i) {
        // getDataShm makes segment i the current one in ivDataShm, so the sizes must be read
        // inside the loop before the next segment replaces it.
        ASSERT_EQ(c.getDataShm(c.ivDataShmDir->idStrings[i], error), 0u);
        const auto* header = static_cast<const TvxDataShmHeader*>(c.ivDataShm->ivStartAddress);
        sizes.push_back(header->shmSize);
        used.push_back(header->freeOffset);
    }
    EXPECT_EQ(TvxIndexSharedMemory::getIndexCacheInformation(instance, alias, 0, "S", d.indexName, activated,
                                                             temporary, maximum, slots, free, error),
              0u);
    EXPECT_EQ(slots, cache->getMaxNumberDocs() - 1001);
    // A segment that is no longer the last counts in full, however little it holds; the last
    // counts only up to its free offset. That is (sizes[0] + sizes[1]) allocated less (sizes[1] -
    // used[1]) remaining, or sizes[0] + used[1].
    EXPECT_EQ(free, 64u * 1024 - (sizes[0] + used[1]) / 1024 - own / 1024);
    EXPECT_EQ(error.status(), TVX_ERROR_NONE);
}

}  // namespace
