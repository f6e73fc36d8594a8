// The release-3 name-map migration through its exports: the calling
// protocol end to end, the new names' rules, prepare, rollback and the
// handle checks.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_index_config.h"
#include "tests/duv_api/duv_maps_fixture.h"

namespace {

using duvtest::exists;
using duvtest::readBytes;

// The new name of an old one; empty drops the document.
using Rename = std::function<std::string(const std::string&)>;

// Drives a name-map migration in the order its exports expect: create a handle, prepare, walk the
// old names while storing new ones, process, then commit or roll back, and delete the handle. Each
// test starts from three numbered names in a variable-length index with a maximum of 64. The
// migration handle is shared fixture state that the helpers work on, so a walk needs a started
// migration. Results are checked through document numbers, file bytes and a freshly opened index.
class MigrationApiTest : public duvtest::MapsTest {
protected:
    void SetUp() override {
        makeIndex(64, false);
        // The numbers 1 to 3 are the baseline for the later checks. A fatal failure here keeps the
        // test body from running.
        ASSERT_EQ((std::vector<DuvTyDocumentNumber>{1, 2, 3}), update({"old-1", "old-2", "old-3"}));
    }
    void TearDown() override {
        // Deleting sets the handle to null, so tests that delete it themselves are not followed by
        // a second delete.
        if (hMigration != nullptr) {
            EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteNameMapMigrationR3(&hMigration));
        }
    }
    void start(uint16_t usNewMax, bool fFixed) {
        ASSERT_EQ(DuvEnReturnCode_Success,
                  duvHandleNewNameMapMigrationR3(index.get(), usNewMax, fFixed, &hMigration));
        ASSERT_NE(nullptr, hMigration);
        ASSERT_EQ(DuvEnReturnCode_Success, duvNameMapMigrationR3Prepare(hMigration));
    }
    bool valid() {
        // Preset to a value that is neither 0 nor 1, so an export that returns success without
        // writing the flag is caught.
        DuvTyFlag fValid = 7;
        EXPECT_EQ(DuvEnReturnCode_Success, duvNameMapMigrationR3CursorIsValid(hMigration, &fValid));
        EXPECT_TRUE(fValid == 0 || fValid == 1);
        return fValid == 1;
    }
    // The walk of the calling protocol; answers the old names visited.
    std::vector<std::string> walk(const Rename& rename) {
        std::vector<std::string> visited;
        EXPECT_EQ(DuvEnReturnCode_Success, duvNameMapMigrationR3SetCursorToFirst(hMigration));
        // The loop below reads an entry before it tests the cursor, so it needs at least one
        // entry; an index without maps must not be walked with this helper.
        EXPECT_TRUE(valid());
        do {
            // Sized for the old maximum of 64, because the names read here are the old ones
            // whatever the new maximum is.
            uint8_t buffer[64];
            uint16_t usLength = 0;
            EXPECT_EQ(DuvEnReturnCode_Success,
                      duvNameMapMigrationR3ObtainCurrentName(hMigration, buffer, &usLength));
            visited.emplace_back(reinterpret_cast<const char*>(buffer), usLength);
            const std::string name = rename(visited.back());
            // Dropping a document takes no call of its own: an entry that is passed without a new
            // name is left out of the new maps.
            if (!name.empty()) {
                const uint16_t usNew = static_cast<uint16_t>(name.size());
                EXPECT_EQ(DuvEnReturnCode_Success,
                          duvNameMapMigrationR3SetCurrentName(
                              hMigration, reinterpret_cast<const uint8_t*>(name.data()), &usNew));
            }
            EXPECT_EQ(DuvEnReturnCode_Success, duvNameMapMigrationR3SetCursorToNext(hMigration));
        } while (valid());
        return visited;
    }
    // Path of a work copy, which lies in the index's working directory and not beside the live
    // maps that file() names.
    std::string work(const char* ext) const {
        return std::string(index->getWorkingDirectory()) + "/docs." + ext;
    }
    // The configuration as a fresh load reads it.
    std::pair<uint16_t, bool> configured() {
        // Opens a second index object, so the answer does not depend on what the fixture's own
        // object has already loaded.
        std::unique_ptr<DuvClIndex> reader = open();
        reader->prepareDocMapFiles();
        return {reader->getConfig()->getMaxDocumentIdLength(), reader->getConfig()->getDocumentIdSizeIsFix()};
    }

    DuvTyNameMapMigrationR3Handle hMigration = nullptr;
};

TEST_F(MigrationApiTest, KeepingTheFirstAndThirdUnderASmallerMaximum) {
    start(32, false);
    const std::map<std::string, std::string> names = {{"old-1", "first"}, {"old-3", "third"}};
    // "old-2" is not in the table, so it gets an empty name and is dropped, though the walk still
    // visits it.
    EXPECT_EQ((std::vector<std::string>{"old-1", "old-2", "old-3"}), walk([&](const std::string& old) {
                  return names.count(old) != 0 ? names.at(old) : std::string();
              }));
    // Stepping past the end keeps the cursor invalid.
    EXPECT_EQ(DuvEnReturnCode_Success, duvNameMapMigrationR3SetCursorToNext(hMigration));
    EXPECT_FALSE(valid());
    ASSERT_EQ(DuvEnReturnCode_Success, duvNameMapMigrationR3Process(hMigration));
    ASSERT_EQ(DuvEnReturnCode_Success, duvNameMapMigrationR3Commit(hMigration));
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleDeleteNameMapMigrationR3(&hMigration));
    EXPECT_EQ(nullptr, hMigration);

    EXPECT_EQ(1u, numberOf("first"));
    // "third" keeps number 3 although the document before it is gone; a migration changes names,
    // not numbers.
    EXPECT_EQ(3u, numberOf("third"));
    EXPECT_EQ(0u, numberOf("old-1"));
    EXPECT_EQ(0u, numberOf("old-2"));
    EXPECT_EQ((std::pair<uint16_t, bool>{32, false}), configured());
    // Number 2 has no name any more.
    std::unique_ptr<DuvClIndex> reader = open();
    DuvTyIndexSearchHandle hSearch = nullptr;
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewIndexSearch(reader.get(), &hSearch));
    // Sized for the new maximum of 32. The length in id starts at 0 and is read back after the
    // successful lookup.
    uint8_t slot[32];
    DuvStDocumentId id{slot, 0};
    EXPECT_EQ(DuvEnReturnCode_Error, duvDocMapNumberToId(hSearch, 2, &id));
    EXPECT_EQ(DuvEnReasonCode_Docmap_docnumber_not_found, reason());
    // The same search handle and id must still work right after the failed lookup.
    EXPECT_EQ(DuvEnReturnCode_Success, duvDocMapNumberToId(hSearch, 3, &id));
    EXPECT_EQ("third", std::string(reinterpret_cast<const char*>(slot), id.usLength));
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexSearch(&hSearch));
}

TEST_F(MigrationApiTest, FixedSizeNamesOfExactlyTheNewMaximum) {
    start(16, true);
    ASSERT_EQ(DuvEnReturnCode_Success, duvNameMapMigrationR3SetCursorToFirst(hMigration));
    const std::string name16 = "0123456789abcdef";
    const uint8_t* pbName = reinterpret_cast<const uint8_t*>(name16.data());
    // One row for each way a name can be refused. 15 bytes stay below the maximum but do not fill
    // a fixed slot, and the reason differs from that for 0 or 17 bytes, which lie outside the
    // range altogether.
    struct Case {
        const uint8_t* pbName;
        uint16_t usLength;
        bool fNullLength;
        DuvEnReasonCode enReason;
    } cases[] = {
        {nullptr, 16, false, DuvEnReasonCode_Invalid_argument},
        {pbName, 16, true, DuvEnReasonCode_Invalid_argument},
        {pbName, 0, false, DuvEnReasonCode_Invalid_docid},
        {pbName, 17, false, DuvEnReasonCode_Invalid_docid},
        {pbName, 15, false, DuvEnReasonCode_Docmap_invalid_docid},
    };
    for (const Case& c : cases) {
        // The length is passed by address, so a null length pointer is a case of its own beside a
        // length of 0.
        EXPECT_EQ(DuvEnReturnCode_Error, duvNameMapMigrationR3SetCurrentName(
                                             hMigration, c.pbName, c.fNullLength ? nullptr : &c.usLength));
        EXPECT_EQ(c.enReason, reason()) << c.usLength;
    }
    uint16_t usLength = 0;
    uint8_t buffer[64];
    EXPECT_EQ(DuvEnReturnCode_Error, duvNameMapMigrationR3ObtainCurrentName(hMigration, nullptr, &usLength));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason());
    EXPECT_EQ(DuvEnReturnCode_Error, duvNameMapMigrationR3ObtainCurrentName(hMigration, buffer, nullptr));
    EXPECT_EQ(DuvEnReturnCode_Error, duvNameMapMigrationR3CursorIsValid(hMigration, nullptr));

    // Nothing was stored at the first entry: it still takes its one name.
    walk([](const std::string& old) { return old + std::string(16 - old.size(), '_'); });
    ASSERT_EQ(DuvEnReturnCode_Success, duvNameMapMigrationR3Process(hMigration));
    ASSERT_EQ(DuvEnReturnCode_Success, duvNameMapMigrationR3Commit(hMigration));
    EXPECT_EQ((std::pair<uint16_t, bool>{16, true}), configured());
    EXPECT_EQ(1u, numberOf("old-1___________"));
    EXPECT_EQ(2u, numberOf("old-2___________"));
    EXPECT_EQ(3u, numberOf("old-3___________"));
}

TEST_F(MigrationApiTest, PrepareDropsTheDeletedDocumentsBeforeTheWalk) {
    update({}, {"old-2"});
    ASSERT_TRUE(exists(file("del")));
    // The maximum stays at 64, so the shorter walk can only come from the deletion made before.
    start(64, false);
    EXPECT_FALSE(exists(file("del")));
    EXPECT_EQ((std::vector<std::string>{"old-1", "old-3"}), walk([](const std::string& old) { return old; }));
}

TEST_F(MigrationApiTest, RollbackAfterProcessLeavesTheLiveMapsAndTheConfiguration) {
    std::map<std::string, std::string> before;
    // Taken before the migration starts, so the comparison covers prepare as well. No document is
    // deleted here, and prepare has nothing to drop from the live maps.
    for (const char* ext : {"did", "dii", "ded", "dei", "ini"}) before[ext] = readBytes(file(ext));
    start(32, true);
    walk([](const std::string& old) { return old + std::string(32 - old.size(), '.'); });
    ASSERT_EQ(DuvEnReturnCode_Success, duvNameMapMigrationR3Process(hMigration));
    // Shows that processing did leave a work copy; otherwise its absence after the rollback would
    // prove nothing.
    EXPECT_TRUE(exists(work("xid")));
    // No ".new" file is no error, and the configuration file stays.
    EXPECT_EQ(DuvEnReturnCode_Success, duvNameMapMigrationR3Rollback(hMigration));
    duvtest::writeBytes(file("new"), "left over");
    // A second rollback on the same handle must succeed too, this time with a ".new" file to
    // remove.
    EXPECT_EQ(DuvEnReturnCode_Success, duvNameMapMigrationR3Rollback(hMigration));
    EXPECT_FALSE(exists(file("new")));
    for (const auto& [ext, bytes] : before) EXPECT_EQ(bytes, readBytes(file(ext.c_str()))) << ext;
    for (const char* ext : {"xid", "xii", "xed", "xei", "tdm", "sdm"}) EXPECT_FALSE(exists(work(ext))) << ext;
    EXPECT_EQ((std::pair<uint16_t, bool>{64, false}), configured());
    EXPECT_EQ(1u, numberOf("old-1"));
}

TEST_F(MigrationApiTest, HandleChecks) {
    const uint8_t name[1] = {'x'};
    const uint16_t usLength = 1;
    uint16_t usOut = 0;
    uint8_t buffer[64];
    DuvTyFlag fValid = 0;
    // hMigration is still null here. The entries are evaluated in order, so the delete through
    // &hMigration also relies on the refused creation before it leaving the handle null.
    const DuvEnReturnCode nullHandles[] = {
        duvHandleNewNameMapMigrationR3(nullptr, 32, 0, &hMigration),
        duvHandleDeleteNameMapMigrationR3(nullptr),
        duvHandleDeleteNameMapMigrationR3(&hMigration),
        duvNameMapMigrationR3Prepare(nullptr),
        duvNameMapMigrationR3SetCursorToFirst(nullptr),
        duvNameMapMigrationR3CursorIsValid(nullptr, &fValid),
        duvNameMapMigrationR3ObtainCurrentName(nullptr, buffer, &usOut),
        duvNameMapMigrationR3SetCurrentName(nullptr, name, &usLength),
        duvNameMapMigrationR3SetCursorToNext(nullptr),
        duvNameMapMigrationR3Process(nullptr),
        duvNameMapMigrationR3Commit(nullptr),
        duvNameMapMigrationR3Rollback(nullptr),
    };
    for (DuvEnReturnCode result : nullHandles) EXPECT_EQ(DuvEnReturnCode_Error_Handle, result);

    // A null place for the new handle is reported as an ordinary error with a reason, unlike the
    // null handles above, since the index is valid.
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewNameMapMigrationR3(index.get(), 32, 0, nullptr));
    EXPECT_EQ(DuvEnReasonCode_Invalid_handle, reason());
    std::unique_ptr<DuvClIndex> gone =
        std::make_unique<DuvClIndex>("gone", (dir.path() + "/").c_str(), &context);
    gone->initialize();
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewNameMapMigrationR3(gone.get(), 32, 0, &hMigration));
    EXPECT_EQ(DuvEnReasonCode_Index_not_found, reason());
    EXPECT_EQ(nullptr, hMigration);
    // A new maximum of 0 is refused at creation, and the handle stays null.
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewNameMapMigrationR3(index.get(), 0, 0, &hMigration));
    EXPECT_EQ(nullptr, hMigration);

    // Deleted without preparation.
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewNameMapMigrationR3(index.get(), 32, 0, &hMigration));
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteNameMapMigrationR3(&hMigration));
    EXPECT_EQ(nullptr, hMigration);
    // Creating and deleting a handle leaves the maps as they were.
    EXPECT_EQ(3u, numberOf("old-3"));
}

TEST_F(MigrationApiTest, AnIndexWithoutMapsHasNothingToWalk) {
    // Replaces the index from SetUp with an empty one. Prepare still succeeds on it; the first
    // failure comes when the cursor is placed.
    index->destroy();
    makeIndex(64, false);
    start(32, false);
    EXPECT_EQ(DuvEnReturnCode_Error, duvNameMapMigrationR3SetCursorToFirst(hMigration));
    EXPECT_EQ(DuvEnReasonCode_Index_corrupted, reason());
    // Asking for validity is no error even after the failed placement; the answer is simply 0.
    EXPECT_FALSE(valid());
    // Rolling back is allowed although nothing was processed. TearDown deletes the handle
    // afterwards.
    EXPECT_EQ(DuvEnReturnCode_Success, duvNameMapMigrationR3Rollback(hMigration));
}

}  // namespace
