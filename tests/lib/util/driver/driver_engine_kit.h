// What the driver's engine tests share: the driver with its protected
// members in view, a connection that names the test's lock service
// instance, the fixture DriverTest (a lock service of the test's own, a
// scratch folder for real indexes of the index library) and CacheTest (a
// cacheable index with two result columns and its event table, and what a
// reader outside the driver finds in the cache).
#pragma once

#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "duv_errinfo.h"
#include "tests/lib/lm/lm_process_util.h"
#include "tests/lib/util/driver/driver_kit.h"
#include "tests/lib/util/driver/driver_search_kit.h"
#include "tests/support/scratch_dir.h"
#include "tvxcache.h"
#include "tvxevtbl.h"
#include "tvxftidx.h"

namespace drivertest {
// A connection that names the test's lock service instance and a partition.
struct DriverConnection : utiltest::ConnectionProbe {
    using ConnectionProbe::ConnectionProbe;
    void place(const std::string& instance, int partition) {
        ivInstanceName = instance;
        ivCoordinatorNode = partition;
    }
    // Called before every commit (the test's seam on the commit order).
    unsigned commit(TvxError& error) override {
        if (onCommit) onCommit();
        return ConnectionProbe::commit(error);
    }
    std::function<void()> onCommit;
};

// The driver with its protected members in view.
struct Driver : TvxFullTextIndex {
    using TvxFullTextIndex::cacheDeactivateAfterSevereError;
    using TvxFullTextIndex::cacheGetIndexSHM;
    using TvxFullTextIndex::cacheInsert;
    using TvxFullTextIndex::checkCommitPx5AndXDQ;
    using TvxFullTextIndex::checkNodeEmpty;
    using TvxFullTextIndex::cvInstances;
    using TvxFullTextIndex::engineCommit;
    using TvxFullTextIndex::engineDeleteDocument;
    using TvxFullTextIndex::engineGetRecordsCounts;
    using TvxFullTextIndex::engineMergeIndex;
    using TvxFullTextIndex::engineUpdateDocument;
    using TvxFullTextIndex::handlePx5Error;
    using TvxFullTextIndex::initialLoad;
    using TvxFullTextIndex::ivCacheIsActive;
    using TvxFullTextIndex::ivDuvErrorInfoHandle;
    using TvxFullTextIndex::ivDuvIndexHandle;
    using TvxFullTextIndex::ivDuvIndexUpdateHandle;
    using TvxFullTextIndex::ivExclusiveLockValid;
    using TvxFullTextIndex::ivFactoryCommitInterval;
    using TvxFullTextIndex::ivIgnoreEmptyDocuments;
    using TvxFullTextIndex::ivIndexDirectory;
    using TvxFullTextIndex::ivIndexSHMPtr;
    using TvxFullTextIndex::ivLockingService;
    using TvxFullTextIndex::ivLogTable;
    using TvxFullTextIndex::ivNumberOfErrors;
    using TvxFullTextIndex::ivUpdateLockValid;
    using TvxFullTextIndex::ivUpdateStatus;
    using TvxFullTextIndex::ivWorkDirectory;
    using TvxFullTextIndex::processLogTable;
    using TvxFullTextIndex::processUserTable;
    using TvxFullTextIndex::protocolDocumentParserWarnings;
    using TvxFullTextIndex::severeCacheError;
    using TvxFullTextIndex::TvxFullTextIndex;

    // Leaves the reason (and return code, action) of a failed call.
    void leave(DuvEnReasonCode reason, DuvEnReturnCode code = DuvEnReturnCode_Error,
               DuvEnErrorAction action = DuvEnErrorAction_Inform) {
        ivDuvErrorInfoHandle->setError("test", reason, code, action);
    }
    unsigned openUpdate(TvxError& error) {
        return handlePx5Error(duvHandleNewIndexUpdate(ivDuvIndexHandle, &ivDuvIndexUpdateHandle), 1, 1,
                              error);
    }
};

inline DuvEnReturnCode refuseErrorInfo(DuvTyErrorInfoHandle* handle) {
    *handle = nullptr;
    return DuvEnReturnCode_Error;
}

// The named objects of the kit instance's namespace, which this program
// shares with the instance owner's processes, lie in a folder that the
// owner's group must reach: made as the owner would make it when this
// program is the first to need it.
inline bool kitNamespaceOfTheOwner() {
    const char* instance = ::getenv("XDQINSTANCE");
    if (instance == nullptr) return false;
    const std::string folder = std::string("/dev/shm/tvx-") + instance;
    struct stat owner;
    if (::stat((hosttest::kitRoot() + "/" + hosttest::kInstance).c_str(), &owner) != 0) return false;
    if (::mkdir(folder.c_str(), 02770) == 0) {
        if (::chown(folder.c_str(), owner.st_uid, owner.st_gid) != 0) return false;
        ::chmod(folder.c_str(), 02770);
    }
    return true;
}

// The schemas of the indexes' event tables and views.
inline constexpr const char* kEventSchemas =
    "DROP SCHEMA IF EXISTS evs, evvs CASCADE; CREATE SCHEMA evs; CREATE SCHEMA evvs; "
    "GRANT ALL ON SCHEMA evs, evvs TO PUBLIC;";
inline constexpr const char* kDropEventSchemas = "DROP SCHEMA IF EXISTS evs, evvs CASCADE;";

class DriverTest : public DriverDb {
protected:
    void SetUp() override {
        DriverDb::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(kitNamespaceOfTheOwner());
        ASSERT_TRUE(scratch_.made());
        instance_ = lmproc::freshInstance(("DRV" + std::to_string(::getpid()) + "X").c_str());
        holder_ = std::make_unique<lmproc::HolderThread>(instance_);
        ASSERT_TRUE(holder_->up());
        // Waits of one millisecond; an upgrade tries long enough for a
        // second process to let go.
        const std::string config = scratch_.file("xdqextlm.cfg");
        std::ofstream(config) << "<DEFAULT UWAIT=\"1\" UATTEMPT=\"2\" SWAIT=\"1\" SATTEMPT=\"2\"\r\n"
                                 "          XWAIT=\"1\" XATTEMPT=\""
                              << xAttempts_ << "\"/>\r\n";
        void* handle = nullptr;
        TVXLM_LOCK_ERROR e{0, 0};
        ASSERT_EQ(TvxStartLockingService(instance_.c_str(), "TEXT", config.c_str(), &handle, &e), TVXLM_RC_OK)
            << e.reasonCode;
        TvxDiscardLockingService(&handle, &e);
        ASSERT_EQ(TvxGetLockingService(instance_.c_str(), "TEXT", &service_, &e), TVXLM_RC_OK);
        TvxError error;
        dconn_ = std::make_unique<DriverConnection>(hosttest::kAlias, "", "", error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
        dconn_->place(instance_, 0);
        settings_.indexDirectory = scratch_.file("ix");
        settings_.workDirectory = scratch_.file("work");
        for (const char* dir : {"ix", "ix/NODE0000", "work", "work/NODE0000"})
            ASSERT_EQ(::mkdir(scratch_.file(dir).c_str(), 0700), 0);
    }
    void TearDown() override {
        TvxFullTextIndex::setNewErrorInfoFunction(nullptr);
        TvxFullTextIndex::setRemoveAttempts(0, nullptr);
        TvxError error;
        ix_.reset();
        dconn_.reset();
        if (service_ != nullptr) {
            TVXLM_LOCK_ERROR e{0, 0};
            TvxStopLockingService(TVXLM_STOP_FORCE{1}, &service_, &e);
            if (service_ != nullptr) TvxDiscardLockingService(&service_, &e);
        }
        holder_.reset();
        DriverDb::TearDown();
    }

    std::unique_ptr<Driver> driver(TvxError& error, bool heap = false) {
        if (!ix_) ix_ = index(settings_, dconn_.get());
        return std::make_unique<Driver>(*dconn_, *ix_, *formats_, heap, error);
    }
    std::unique_ptr<Driver> driver() {
        TvxError error;
        auto d = driver(error);
        EXPECT_TRUE(holdsNoError(error)) << describe(error);
        return d;
    }
    // A driver over a new engine index.
    std::unique_ptr<Driver> created() {
        auto d = driver();
        TvxError error;
        EXPECT_EQ(d->engineCreateIndex(error), 0u) << describe(error);
        return d;
    }

    // The locks of the index as "<n>S [U] [IX] [X]", or "none".
    std::string locks() {
        TVXLM_LOCK_STATUS* status = nullptr;
        TVXLM_LOCK_ERROR e{0, 0};
        if (TvxGetLockingStatus(service_, hosttest::kAlias, settings_.identifier.c_str(), &status, &e) !=
            TVXLM_RC_OK)
            return "failed " + std::to_string(e.reasonCode);
        std::string s = "none";
        if (status->uIndexCount == 1) {
            const TVXLM_STATUS_INDEX& x = status->pIndexes[0];
            s = std::to_string(x.SLockCount) + "S";
            if (x.pULock != nullptr) s += " U";
            if (x.pIXLock != nullptr) s += " IX";
            if (x.pXLock != nullptr) s += " X";
        }
        TvxFreeStatusMemory(status);
        return s;
    }
    // Whether the lock table has an entry for the index.
    bool lockEntry() {
        TVXLM_LOCK_STATUS* status = nullptr;
        TVXLM_LOCK_ERROR e{0, 0};
        if (TvxGetLockingStatus(service_, hosttest::kAlias, nullptr, &status, &e) != TVXLM_RC_OK)
            return false;
        bool found = false;
        for (uint32_t i = 0; i < status->uIndexCount; ++i)
            found |= settings_.identifier == status->pIndexes[i].indexName;
        TvxFreeStatusMemory(status);
        return found;
    }
    // A second process of the lock service, its lock k taken in `mode`.
    std::unique_ptr<lmproc::Child> other(const char* mode) {
        auto child = std::make_unique<lmproc::Child>(TVX_TEST_LOCK_CLIENT,
                                                     std::vector<std::string>{"client", instance_});
        child->send("get");
        EXPECT_EQ(child->line(), "0 0 0");
        child->send(std::string("lock ") + mode + " " + hosttest::kAlias + " " + settings_.identifier);
        EXPECT_EQ(child->line(), "0 0 0 0");
        return child;
    }

    void fill(int rows) {
        for (int i = 1; i <= rows; ++i)
            run("INSERT INTO {S}.DOCS (ID1, ID2, DOC) VALUES (" + std::to_string(i) + ", 'k" +
                std::to_string(i) + "', 'word" + std::to_string(i) + " text')");
    }

    // What a reader outside the driver finds for document d through the
    // partition's directory: the columns of its row, or "none".
    std::string cached(uint32_t d) {
        TvxError error;
        if (!TvxGlobalSharedMemory::existsGlobalShm(instance_.c_str(), 0, error)) return "no directory";
        TvxGlobalSharedMemory directory(instance_.c_str(), 0, error);
        const char* id = directory.getIndexMemoryId(hosttest::kAlias, "USR", "IDX1", error);
        if (id == nullptr) return "no entry";
        TvxIndexSharedMemory segment(id, error);
        if (!holdsNoError(error)) return "unopened " + describe(error);
        std::string row;
        const unsigned char* data = nullptr;
        int length = 0;
        for (;;) {
            if (segment.getNextResultData(d, &data, &length, error) != 0) return "failed " + describe(error);
            if (data == nullptr) break;
            row += (row.empty() ? "" : "|") + (length < 0 ? std::string("null")
                                                          : std::string(reinterpret_cast<const char*>(data),
                                                                        static_cast<size_t>(length)));
        }
        return row.empty() ? "none" : row;
    }
    tvxtest::ScratchDir scratch_{"tvxftidx"};
    std::string instance_;
    std::unique_ptr<lmproc::HolderThread> holder_;
    void* service_ = nullptr;
    int xAttempts_ = 5000;
    std::unique_ptr<DriverConnection> dconn_;
    Settings settings_;
    std::unique_ptr<Index> ix_;
};

class CacheTest : public DriverTest {
protected:
    void SetUp() override {
        settings_.cache = "\"TITLE\",\"ID2\"";
        settings_.cacheCount = 2;
        DriverTest::SetUp();
        ASSERT_TRUE(hosttest::admin(kEventSchemas));
        TvxError error;
        ix_ = index(settings_, dconn_.get());
        ASSERT_EQ(TvxEventTable::createTable(*ix_, "", *dconn_, error), 0u) << describe(error);
        ASSERT_EQ(dconn_->commit(error), 0u) << describe(error);
    }
    void TearDown() override {
        DriverTest::TearDown();
        hosttest::admin(kDropEventSchemas);
    }
    // The numbers of the index's event rows, in ascending order.
    std::string events() {
        TvxError error;
        EXPECT_EQ(dconn_->commit(error), 0u) << describe(error);
        std::string errors;
        std::string numbers;
        for (const auto& row : hosttest::psqlRows("SELECT reason FROM evs.evt ORDER BY reason", &errors))
            numbers += (numbers.empty() ? "" : ",") + row.at(0);
        EXPECT_EQ(errors, "");
        return numbers.empty() ? "none" : numbers;
    }
    // An engine index holding rows 1 to `indexed` of the table.
    std::unique_ptr<Driver> indexed(int indexed) {
        auto d = created();
        TvxError error;
        EXPECT_EQ(ix_->setMaximumCacheSize(4, error), 0u) << describe(error);
        EXPECT_EQ(d->requestUpdateLock(error), 0u) << describe(error);
        EXPECT_EQ(d->openUpdate(error), 0u) << describe(error);
        TvxXDQFactoryTextDocumentByIterator factory(*dconn_, *ix_, *formats_, true, 0, error);
        TvxXDQFactoryTextDocument::TvxTextDocumentFetchState state{false, false};
        for (int i = 0; i < indexed; ++i) {
            TvxTextDocument* document = nullptr;
            EXPECT_EQ(factory.fetch(document, &state, error), 0u) << describe(error);
            if (document == nullptr || state.endOfData) break;
            EXPECT_EQ(d->engineUpdateDocument(document, TvxLogOperationId::TvxLogInsert, error), 0u)
                << describe(error);
        }
        EXPECT_EQ(d->engineCommit(error), 0u) << describe(error);
        EXPECT_EQ(d->releaseUpdateLock(error), 0u) << describe(error);
        d->ivUpdateStatus = {0, 0, 0, 0};
        EXPECT_EQ(TvxEventTable::clearEvents(*ix_, *dconn_, error), 0u) << describe(error);
        return d;
    }
    void titled(int rows) {
        for (int i = 1; i <= rows; ++i)
            run("INSERT INTO {S}.DOCS (ID1, ID2, DOC, TITLE) VALUES (" + std::to_string(i) + ", 'k" +
                std::to_string(i) + "', 'word" + std::to_string(i) + " text', 't" + std::to_string(i) + "')");
    }
};

// The capture stand-in's control schema as the host names it.
inline std::string captureSchema(std::string control) {
    for (char& c : control) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return control;
}

// The synchpoints acknowledged under a capture control schema (prune set
// and prune control), each followed by ";".
inline std::string captureSynchpoints(const std::string& control) {
    std::string errors, out;
    const std::string schema = captureSchema(control);
    for (const auto& row : hosttest::psqlRows("SELECT encode(synchpoint, 'hex') FROM " + schema +
                                                  ".tarqsnap_prune_set UNION ALL SELECT encode(synchpoint, "
                                                  "'hex') FROM " +
                                                  schema + ".tarqsnap_pruncntl",
                                              &errors))
        out += row.at(0) + ";";
    EXPECT_EQ(errors, "");
    return out;
}

}  // namespace drivertest
