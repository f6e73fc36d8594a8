// A process killed before each file step of a release-3 name-map
// migration (both switches of the maps and the rewrite of the
// configuration): fresh processes then find the old names or the new ones,
// never neither, a search without changing a file and the next change
// after settling, and the next migration ends with the files of one that
// was never killed.
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_commitmarker.h"
#include "duv_index_config.h"
#include "tests/duv_api/duv_maps_fixture.h"

namespace {

enum { KILLED = 42, STATE_OLD = 1, STATE_NEW = 2, STATE_NEITHER = 3, FAILED = 99 };

uint32_t g_ulKillAt = 0;
void killAtStep(uint32_t ulStep) {
    if (ulStep == g_ulKillAt) _exit(KILLED);
}

// The files of a directory, with their bytes.
std::map<std::string, std::string> filesOf(const std::string& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        files[entry.path().filename().string()] =
            entry.is_regular_file() ? duvtest::readBytes(entry.path().string()) : std::string("<dir>");
    return files;
}

// The names of the files that differ (missing, extra or other bytes).
std::vector<std::string> differing(const std::map<std::string, std::string>& a,
                                   const std::map<std::string, std::string>& b) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : a)
        if (b.count(name) == 0 || b.at(name) != bytes) names.push_back(name);
    for (const auto& [name, bytes] : b)
        if (a.count(name) == 0) names.push_back(name);
    return names;
}

class MigrationCrashTest : public duvtest::MapsTest {
protected:
    // "old-1" to "old-4" numbered 1 to 4, "old-2" deleted: the migration's
    // prepare has entries to drop.
    void rebuild() {
        index.reset();
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            std::filesystem::remove_all(entry.path());
        makeIndex(64, false);
        update({"old-1", "old-2", "old-3", "old-4"});
        update({}, {"old-2"});
        index.reset();
    }
    // The body's answer as the exit status of a fresh process (a throw is
    // FAILED); its private working directory lies in the scratch directory,
    // where a killed process leaves it.
    int inChild(const std::function<int()>& body) {
        const pid_t pid = fork();
        if (pid == 0) {
            index.reset();
            setenv("TMP", scratch.path().c_str(), 1);
            int iExit = FAILED;
            try {
                iExit = body();
            } catch (...) {
            }
            _exit(iExit);
        }
        int iStatus = 0;
        waitpid(pid, &iStatus, 0);
        return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
    }
    // The whole migration to a maximum of 32, "old-" names becoming "new-"
    // (or, when dropping, every document dropped), dying at the step.
    int migrateInChild(uint32_t ulKillAt, bool fDropAll) {
        return inChild([&]() -> int {
            g_ulKillAt = ulKillAt;
            std::unique_ptr<DuvClIndex> own = open();
            DuvTyNameMapMigrationR3Handle h = nullptr;
            if (duvHandleNewNameMapMigrationR3(own.get(), 32, 0, &h) != DuvEnReturnCode_Success)
                return FAILED;
            duvSetCommitStepHook(killAtStep);
            if (duvNameMapMigrationR3Prepare(h) != DuvEnReturnCode_Success ||
                duvNameMapMigrationR3SetCursorToFirst(h) != DuvEnReturnCode_Success)
                return FAILED;
            DuvTyFlag fValid = 0;
            while (duvNameMapMigrationR3CursorIsValid(h, &fValid) == DuvEnReturnCode_Success && fValid) {
                uint8_t buffer[64];
                uint16_t usLength = 0;
                if (duvNameMapMigrationR3ObtainCurrentName(h, buffer, &usLength) != DuvEnReturnCode_Success)
                    return FAILED;
                std::string name(reinterpret_cast<const char*>(buffer), usLength);
                if (name.rfind("old-", 0) == 0) name.replace(0, 4, "new-");
                const uint16_t usNew = static_cast<uint16_t>(name.size());
                if (!fDropAll &&
                    duvNameMapMigrationR3SetCurrentName(h, reinterpret_cast<const uint8_t*>(name.data()),
                                                        &usNew) != DuvEnReturnCode_Success)
                    return FAILED;
                if (duvNameMapMigrationR3SetCursorToNext(h) != DuvEnReturnCode_Success) return FAILED;
            }
            if (duvNameMapMigrationR3Process(h) != DuvEnReturnCode_Success ||
                duvNameMapMigrationR3Commit(h) != DuvEnReturnCode_Success ||
                duvHandleDeleteNameMapMigrationR3(&h) != DuvEnReturnCode_Success)
                return FAILED;
            return 0;
        });
    }
    // What a fresh process finds: the old names under the old maximum, or
    // the new ones (none when dropping) under the new. A search settles
    // nothing; with fSettle the process first loads the index for a change,
    // as the next update does, and no marker may be left.
    int stateInFreshProcess(bool fDropAll, bool fSettle = true) {
        return inChild([&]() -> int {
            std::unique_ptr<DuvClIndex> reader = open();
            if (fSettle) reader->prepareDocMapFiles();
            DuvTyIndexSearchHandle h = nullptr;
            const DuvEnReturnCode rc = duvHandleNewIndexSearch(reader.get(), &h);
            if (rc != DuvEnReturnCode_Success && rc != DuvEnReturnCode_Warning) return STATE_NEITHER;
            auto number = [&](const std::string& name) -> int {
                DuvStDocumentId id = duvtest::docId(name);
                DuvTyDocumentNumber n = 0;
                if (duvDocMapIdToNumber(h, &id, &n) != DuvEnReturnCode_Success) return -1;
                return static_cast<int>(n);
            };
            const std::vector<int> oldNumbers = {number("old-1"), number("old-2"), number("old-3"),
                                                 number("old-4")};
            const std::vector<int> newNumbers = {number("new-1"), number("new-3"), number("new-4")};
            duvHandleDeleteIndexSearch(&h);
            uint64_t ullCount = 0;
            reader->obtainNumberOfDocuments(ullCount);
            const uint16_t usLength = reader->getConfig()->getMaxDocumentIdLength();
            if (fSettle && duvCommitMarkerExists(reader->getIdentity())) return STATE_NEITHER;
            if (oldNumbers == std::vector<int>{1, 0, 3, 4} && newNumbers == std::vector<int>{0, 0, 0} &&
                ullCount == 3 && usLength == 64)
                return STATE_OLD;
            const std::vector<int> expectNew =
                fDropAll ? std::vector<int>{0, 0, 0} : std::vector<int>{1, 3, 4};
            if (oldNumbers == std::vector<int>{0, 0, 0, 0} && newNumbers == expectNew &&
                ullCount == (fDropAll ? 0u : 3u) && usLength == 32)
                return STATE_NEW;
            return STATE_NEITHER;
        });
    }
    void killAtEveryStep(bool fDropAll) {
        // The files of a migration never killed.
        rebuild();
        ASSERT_EQ(0, migrateInChild(0, fDropAll));
        ASSERT_EQ(STATE_NEW, stateInFreshProcess(fDropAll));
        const std::map<std::string, std::string> clean = filesOf(dir.path());
        int iOld = 0, iNew = 0;
        for (uint32_t ulStep = 1;; ++ulStep) {
            SCOPED_TRACE("step " + std::to_string(ulStep));
            rebuild();
            const int iExit = migrateInChild(ulStep, fDropAll);
            ASSERT_TRUE(iExit == KILLED || iExit == 0) << iExit;
            const std::map<std::string, std::string> unread = filesOf(dir.path());
            const int iState = stateInFreshProcess(fDropAll, false);
            EXPECT_TRUE(iState == STATE_OLD || iState == STATE_NEW) << iState;
            EXPECT_EQ(std::vector<std::string>{}, differing(unread, filesOf(dir.path())))
                << "the search changed files";
            // The settled index answers what the search found.
            EXPECT_EQ(iState, stateInFreshProcess(fDropAll));
            (iState == STATE_OLD ? iOld : iNew) += 1;
            // The next migration succeeds from either state (an index
            // whose documents all went has none to walk) and leaves what a
            // migration never killed leaves.
            if (iState != STATE_NEW || !fDropAll) {
                EXPECT_EQ(0, migrateInChild(0, fDropAll));
            }
            EXPECT_EQ(STATE_NEW, stateInFreshProcess(fDropAll));
            EXPECT_EQ(std::vector<std::string>{}, differing(clean, filesOf(dir.path())));
            if (iExit == 0) {
                EXPECT_EQ(STATE_NEW, iState);
                break;
            }
            ASSERT_LT(ulStep, 60u);
        }
        // Some steps came before the configuration took the new values,
        // some after.
        EXPECT_GT(iOld, 1);
        EXPECT_GT(iNew, 1);
    }

    duvtest::TempDir scratch;
};

TEST_F(MigrationCrashTest, KilledBeforeEachStepOfPrepareAndCommit) { killAtEveryStep(false); }

TEST_F(MigrationCrashTest, KilledBeforeEachStepOfAMigrationThatDropsEveryDocument) { killAtEveryStep(true); }

}  // namespace
