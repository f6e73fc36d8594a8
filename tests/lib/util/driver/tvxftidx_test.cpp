// The index driver on the kit's database, with a lock service of the test's
// own (holder thread and service "TEXT" under a fresh instance name that the
// driver's connection reports) and real indexes made by the index library
// in a scratch folder: construction, the instance list, the error
// conversion, the locks with a second process, and the engine operations.
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "duv_errinfo.h"
#include "duv_index.h"
#include "tests/lib/lm/lm_process_util.h"
#include "tests/lib/util/driver/driver_engine_kit.h"
#include "tests/support/scratch_dir.h"
#include "tvxcache.h"
#include "tvxcachectl.h"
#include "tvxdist.h"
#include "tvxevtbl.h"
#include "tvxftidx.h"
#include "tvxutil.h"

namespace {

using namespace drivertest;
using utiltest::Failure;
using utiltest::failureOf;

// ---- Construction, destruction, the instance list

TEST_F(DriverTest, DirectoriesOfThePartition) {
    // The partition number becomes a four-digit node folder, so 3 gives "/NODE0003". The
    // connection is placed before the driver is made, because the two directories are compared as
    // the constructor left them.
    for (int partition : {0, 3}) {
        dconn_->place(instance_, partition);
        TvxError error;
        auto d = driver(error);
        EXPECT_TRUE(holdsNoError(error)) << describe(error);
        const std::string node = partition == 0 ? "/NODE0000" : "/NODE0003";
        EXPECT_EQ(d->ivIndexDirectory, settings_.indexDirectory + node);
        EXPECT_EQ(d->ivWorkDirectory, settings_.workDirectory + node);
    }
}

// The constructor takes the setting from the configuration row of this index. Value "1" turns the
// flag on and brings a commit interval of 10000 with it; "0" and a missing row both give false and
// 0.
TEST_F(DriverTest, IgnoreEmptyDocuments) {
    struct Case {
        const char* value; /* null: no row */
        bool ignore;
        int32_t interval;
    };
    for (const Case& c : {Case{"1", true, 10000}, Case{"0", false, 0}, Case{nullptr, false, 0}}) {
        // Each round empties the table first, so the row of the round before cannot decide the
        // next one; the null case leaves it empty.
        run("DELETE FROM XDQEXT.TCONFIGURATION");
        if (c.value != nullptr)
            insert("TCONFIGURATION", {{"INDEXIDENTIFIER", "'" + settings_.identifier + "'"},
                                      {"PARAMETER", "'IGNOREEMPTYDOCS'"},
                                      {"VALUE", std::string("'") + c.value + "'"}});
        TvxError error;
        auto d = driver(error);
        EXPECT_TRUE(holdsNoError(error)) << (c.value ? c.value : "none") << ": " << describe(error);
        // Code 1 stands for an entry without an error. In the round without a row, the failed
        // lookup must not stay behind in the caller's object.
        EXPECT_EQ(error.currentEntry().errorCode, 1) << (c.value ? c.value : "none");
        EXPECT_EQ(d->ivIgnoreEmptyDocuments, c.ignore);
        EXPECT_EQ(d->ivFactoryCommitInterval, c.interval);
    }
}

TEST_F(DriverTest, ErrorInformationHandleRefused) {
    // The replacement is set on the class and not on a driver, so it has to be in place before the
    // driver is made: the constructor is what asks for the handle.
    TvxFullTextIndex::setNewErrorInfoFunction(refuseErrorInfo);
    TvxError error;
    auto d = driver(error);
    EXPECT_EQ(error.currentEntry().errorCode, 104);
    EXPECT_EQ(error.currentEntry().reason, 1u);
    // The lock service is attached all the same; the destructor frees only
    // what exists (the sanitizers watch it).
    EXPECT_NE(d->ivLockingService, nullptr);
    EXPECT_EQ(d->ivDuvIndexHandle, nullptr);
    d.reset();
}

TEST_F(DriverTest, LocksHeldAtDestructionAreReleased) {
    auto d = driver();
    TvxError error;
    ASSERT_EQ(d->requestUpdateLock(error), 0u) << describe(error);
    ASSERT_EQ(d->requestExclusiveLock(error), 0u) << describe(error);
    // The string gives the number of shared holders, then the letters of the other locks. "0S U X"
    // is no reader, an update lock and an exclusive lock; "none" means that nobody holds anything.
    EXPECT_EQ(locks(), "0S U X");
    d.reset();
    EXPECT_EQ(locks(), "none");
    // Another driver takes both again.
    auto again = driver();
    EXPECT_EQ(again->requestUpdateLock(error), 0u) << describe(error);
    EXPECT_EQ(again->requestExclusiveLock(error), 0u) << describe(error);
}

TEST_F(DriverTest, DeleteAllInstancesDeletesTheHeapDrivers) {
    TvxError error;
    // The flag passed to the kit's driver() decides who deletes the object: drivers made with true
    // belong to the instance list, those made with false to their maker. The true ones must be
    // released from their smart pointers here, or they would be deleted a second time at the end
    // of the scope.
    auto stack = driver(error, false);
    Driver* heap1 = driver(error, true).release();
    Driver* kept = driver(error, false).release();
    Driver* heap2 = driver(error, true).release();
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    ASSERT_EQ(heap1->requestUpdateLock(error), 0u) << describe(error);
    EXPECT_TRUE(TvxFullTextIndex::hasInstances());
    EXPECT_EQ(TvxFullTextIndex::deleteAllInstances(), 0u);
    const std::list<TvxFullTextIndex*> expected = {stack.get(), kept};
    // The two drivers made with false stay in the list, in the order of their construction.
    EXPECT_EQ(Driver::cvInstances, expected);
    // heap1's lock went with it.
    EXPECT_EQ(locks(), "none");
    (void)heap2;
    // The list did not take this one and its smart pointer was released above, so it has to be
    // deleted by hand.
    delete kept;
}

// ---- The error conversion

TEST_F(DriverTest, IndexLibraryErrorsConverted) {
    // One row in the table makes the errors count. On a partition without rows the driver forgives
    // a failure such as reason 17, and the cases that expect 1 would get 0.
    fill(1);
    auto d = driver();
    // A product of 0 asks only for some error, whatever its code; any other value must match
    // exactly, and 1 means that the caller's object stays without an error.
    struct Case {
        const char* what;
        DuvEnReturnCode code;
        DuvEnReasonCode reason;
        unsigned result;
        int32_t product; /* the current entry's code; 1: none */
    };
    const auto R = [](int r) { return static_cast<DuvEnReasonCode>(r); };
    const auto C = [](int c) { return static_cast<DuvEnReturnCode>(c); };
    const std::vector<Case> cases = {
        {"empty document", C(4), R(29), 0, 1},        {"parser warning", C(4), R(617), 0, 1},
        {"no memory as warning", C(4), R(612), 0, 1}, {"stop-word file", C(4), R(48), 1, 0},
        {"out of memory", C(8), R(2), 1, 105},        {"parser out of memory", C(16), R(612), 1, 105},
        {"other handle error", C(16), R(1), 1, 0},    {"read error, rows here", C(8), R(17), 1, 0},
        {"return code 12", C(12), R(0), 1, 103},      {"success, stale reason", C(0), R(17), 0, 1},
    };
    for (const Case& c : cases) {
        // The library's last error is put in place first, since the handler looks the reason up
        // there. For the success case an error with reason 17 is left behind while code 0 is
        // passed: the result must be 0 with no error set, so the return code decides and a stale
        // reason is not read.
        d->leave(c.reason, c.code == 0 ? DuvEnReturnCode_Error : c.code);
        TvxError error;
        EXPECT_EQ(d->handlePx5Error(c.code, 7, 9, error), c.result) << c.what;
        if (c.product == 0) {
            EXPECT_NE(error.currentEntry().errorCode, 1) << c.what;
        } else {
            EXPECT_EQ(error.currentEntry().errorCode, c.product) << c.what;
        }
        if (c.code == 12) {
            // For return code 12 the entry is expected to carry one trace item besides its code
            // 103.
            EXPECT_EQ(error.currentEntry().traceCount, 1) << c.what;
        }
    }
    // A missing index names it; the library's entry is gone.
    d->leave(DuvEnReasonCode_Index_not_found);
    TvxError error;
    EXPECT_EQ(d->handlePx5Error(DuvEnReturnCode_Error, 7, 9, error), 1u);
    EXPECT_EQ(failureOf(error), (Failure{132, {"USR", "IDX1"}}));
    // current is the index of the newest entry, so 0 means a single one: the 132 with schema and
    // index name stands in place of the library's error and not on top of it.
    EXPECT_EQ(error.ivErrorInfo.current, 0);
}

// Nothing is filled here, so the table is empty, and reason 17, which gave 1 with a row present,
// now gives 0 and leaves no error. Once view and table are dropped, the same call gives 1 again.
TEST_F(DriverTest, ErrorsOnAPartitionWithoutRowsAreTolerated) {
    auto d = driver();
    TvxError error;
    d->leave(static_cast<DuvEnReasonCode>(17));
    EXPECT_EQ(d->handlePx5Error(DuvEnReturnCode_Error, 7, 9, error), 0u) << describe(error);
    EXPECT_EQ(error.currentEntry().errorCode, 1);
    // The check that cannot run proves nothing.
    ASSERT_EQ(dconn_->commit(error), 0u);
    run("DROP VIEW {S}.DOCV");
    run("DROP TABLE {S}.DOCS");
    EXPECT_EQ(d->handlePx5Error(DuvEnReturnCode_Error, 7, 9, error), 1u);
    EXPECT_TRUE(!holdsNoError(error));
}

// ---- Locks and engine operations on a real index

TEST_F(DriverTest, CreateWithoutTheWorkDirectory) {
    auto d = driver();
    // The folder goes only after the driver has been made, so the construction succeeds and the
    // create itself is what fails.
    std::filesystem::remove_all(scratch_.file("work/NODE0000"));
    TvxError error;
    EXPECT_EQ(d->engineCreateIndex(error), 1u);
    // The file that was never written counts as removed: no 225 behind it.
    EXPECT_EQ(error.currentEntry().errorCode, 212);
    // stat fails when the file is absent: the failed create leaves no .ini file in the index
    // directory, which would look like an existing index.
    struct stat st;
    EXPECT_NE(::stat((settings_.indexDirectory + "/NODE0000/" + settings_.identifier + ".ini").c_str(), &st),
              0);
}

TEST_F(DriverTest, UpgradeWaitsForASearchOfAnotherProcess) {
    auto d = created();
    TvxError error;
    ASSERT_EQ(d->requestUpdateLock(error), 0u) << describe(error);
    auto search = other("S");
    // The other process holds the one shared lock next to this driver's update lock; the two are
    // compatible, and only the upgrade to exclusive has to wait.
    EXPECT_EQ(locks(), "1S U");
    // The request below blocks this thread, so the reader must be released from another one. It
    // waits until the pending request shows as "IX"; a release before that would let the upgrade
    // through without any waiting. The check is an EXPECT, so the release is sent even when it
    // fails, and the request can still end.
    std::thread letGo([&] {
        EXPECT_TRUE(lmproc::eventually([&] { return locks() == "1S U IX"; }));
        search->send("release 0");
    });
    EXPECT_EQ(d->requestExclusiveLock(error), 0u) << describe(error);
    // The join comes before the answer is read, so the release command has surely been sent by
    // then.
    letGo.join();
    EXPECT_EQ(search->line(), "0 0 0 0");
    EXPECT_EQ(locks(), "0S U X");
    EXPECT_EQ(d->releaseExclusiveLock(error), 0u);
    EXPECT_EQ(d->releaseUpdateLock(error), 0u);
    EXPECT_EQ(locks(), "none");
}

TEST_F(DriverTest, CommitIntervalAndCounts) {
    fill(3);
    // An empty document (warning 29) is counted as any other.
    run("INSERT INTO {S}.DOCS (ID1, ID2) VALUES (4, 'k4')");
    auto d = created();
    TvxError error;
    ASSERT_EQ(d->requestUpdateLock(error), 0u) << describe(error);
    ASSERT_EQ(d->openUpdate(error), 0u) << describe(error);
    TvxXDQFactoryTextDocumentByIterator factory(*dconn_, *ix_, *formats_, true, 3, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    TvxXDQFactoryTextDocument::TvxTextDocumentFetchState state{false, false};
    // The countdown starts at the commit interval and belongs to the caller; checkCommitPx5AndXDQ
    // lowers it and sets it back.
    int32_t countdown = 3;
    std::vector<std::pair<int32_t, bool>> steps;
    for (;;) {
        TvxTextDocument* document = nullptr;
        ASSERT_EQ(factory.fetch(document, &state, error), 0u) << describe(error);
        // Either sign ends the loop: no document, or the end-of-data flag.
        if (document == nullptr || state.endOfData) break;
        ASSERT_EQ(d->engineUpdateDocument(document, TvxLogOperationId::TvxLogInsert, error), 0u)
            << describe(error);
        bool committed = false;
        ASSERT_EQ(d->checkCommitPx5AndXDQ(3, countdown, committed, error), 0u) << describe(error);
        steps.emplace_back(countdown, committed);
    }
    // With an interval of 3 the first two documents bring the countdown to 2 and 1. The third
    // brings it to 0, which commits and sets it back to 3. The fourth starts over and leaves 2,
    // uncommitted.
    const std::vector<std::pair<int32_t, bool>> expected = {{2, false}, {1, false}, {3, true}, {2, false}};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(d->ivUpdateStatus.documentsInserted, 4);
    // The exclusive lock of the commit is gone again, while the update lock stays for the
    // documents to come.
    EXPECT_EQ(locks(), "0S U");
    // This commits the fourth document, which the interval left open; without it the count below
    // would lack that one.
    ASSERT_EQ(d->engineCommit(error), 0u) << describe(error);
    int documents = -1, highest = -1;
    EXPECT_EQ(d->engineGetRecordsCounts(documents, highest, error), 0u) << describe(error);
    EXPECT_EQ(documents, 4);
    // Numbers are given from 1 upwards, so four inserts into a new index end at 4.
    EXPECT_EQ(highest, 4);

    // A key the index does not hold.
    TvxPrimaryKey key(&ix_->getPrimaryKeyDescription(), *dconn_, error);
    const char unknown[] = "no such key";
    // The length leaves out the terminating zero, which is not part of the key.
    key.ivPackedKey.setRawValue(unknown, sizeof unknown - 1, error);
    // The start value of 99 shows that the call really writes 0 for a key it did not find. Such a
    // delete is a success without an error, and it does not count as a deleted document.
    uint64_t number = 99;
    EXPECT_EQ(d->engineDeleteDocument(&key, number, error), 0u) << describe(error);
    EXPECT_EQ(number, 0u);
    EXPECT_TRUE(holdsNoError(error));
    EXPECT_EQ(d->ivUpdateStatus.documentsDeleted, 0);
}

TEST_F(DriverTest, ParserWarningsBecomeEvents) {
    auto d = created();
    TvxError error;
    TvxPrimaryKey key(&ix_->getPrimaryKeyDescription(), *dconn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    // The library's last error is set to the same reason that the call then reports, as it would
    // be after a real parser warning.
    d->leave(static_cast<DuvEnReasonCode>(617), DuvEnReturnCode_Warning);
    // True means that the warning was recorded; ivNumberOfErrors goes up by one with it. The empty
    // document below gives false, and the number stays at 1.
    EXPECT_TRUE(d->protocolDocumentParserWarnings(static_cast<DuvEnReasonCode>(617), key,
                                                  TvxLogOperationId::TvxLogUpdate, 7, 6, error));
    EXPECT_EQ(d->ivNumberOfErrors, 1u);
    // An empty document is no parser warning; the caller's object stays.
    EXPECT_FALSE(d->protocolDocumentParserWarnings(DuvEnReasonCode_Empty_document, key,
                                                   TvxLogOperationId::TvxLogInsert, 7, 6, error));
    EXPECT_EQ(d->ivNumberOfErrors, 1u);
    EXPECT_TRUE(holdsNoError(error));
}

// The database commit comes first: when it fails the index stays as it was.
struct FailingCommit : DriverConnection {
    using DriverConnection::DriverConnection;
    // Sets an error besides returning 1 and does not call the base class, so nothing is committed
    // in the database. The driver reaches it because it commits through the connection it was made
    // with.
    unsigned commit(TvxError& error) override {
        error.setTvxError(103, 1, 1);
        return 1;
    }
};

TEST_F(DriverTest, FailedDatabaseCommitPreventsTheIndexCommit) {
    fill(1);
    {
        // The index is created by a driver that is gone at the end of the block, so its locks and
        // handles do not stand in the way of the driver under test.
        auto d = created();
        (void)d;
    }
    TvxError error;
    // The connection is declared before the driver that refers to it, so it is destroyed after it.
    // It must also be placed first, since the driver's constructor takes instance and partition
    // from it.
    FailingCommit failing(hosttest::kAlias, "", "", error);
    failing.place(instance_, 0);
    Driver d(failing, *ix_, *formats_, false, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    ASSERT_EQ(d.requestUpdateLock(error), 0u);
    // A countdown of 1 makes the very next check due for a commit. committed starts as true to
    // show that the failure writes false.
    int32_t countdown = 1;
    bool committed = true;
    EXPECT_EQ(d.checkCommitPx5AndXDQ(5, countdown, committed, error), 1u);
    EXPECT_FALSE(committed);
    // The countdown goes back to the interval even though the commit failed.
    EXPECT_EQ(countdown, 5);
    // No exclusive lock was asked for: the index commit never began.
    EXPECT_EQ(locks(), "0S U");
}

// An upgrade that gives up after two attempts.
class ShortUpgrade : public DriverTest {
protected:
    // Set in the constructor, which googletest runs before SetUp, so the value is there when the
    // fixture is built up.
    ShortUpgrade() { xAttempts_ = 2; }
};

// The reader keeps its shared lock through the whole test, so the upgrade to exclusive runs out of
// attempts. The move must then fail as a whole and give back the update lock it took on the way:
// what remains is "1S", the reader alone.
TEST_F(ShortUpgrade, MoveWithTheExclusiveLockRefused) {
    auto d = created();
    auto search = other("S");
    TvxError error;
    // The target exists, so the failure can come only from the lock and not from a missing folder.
    ASSERT_EQ(::mkdir(scratch_.file("moved").c_str(), 0700), 0);
    EXPECT_EQ(d->engineMoveIndex(scratch_.file("moved"), error), 1u);
    // The lowest bit of kind is masked out, so the comparison holds whether it is set or not.
    EXPECT_EQ(error.currentEntry().kind & ~1, static_cast<int32_t>(TVX_ERROR_LOCKMGR));
    EXPECT_EQ(locks(), "1S");
    // Nothing moved: the index still counts its documents where it was.
    int documents = -1, highest = -1;
    // A second error object, because the first still holds the refused lock.
    TvxError counts;
    EXPECT_EQ(d->engineGetRecordsCounts(documents, highest, counts), 0u) << describe(counts);
}

TEST_F(DriverTest, DeleteIndex) {
    // A missing index: 132 is tolerated and the lock entry goes.
    {
        auto d = driver();
        TvxError error;
        EXPECT_EQ(d->deleteIndex(error), 0u) << describe(error);
        EXPECT_FALSE(lockEntry());
    }
    // The update lock refused: nothing destroyed, the entry stays.
    auto d = created();
    // The other process holds the update lock until the end of the test, so the delete is refused
    // before it destroys anything.
    auto updater = other("U");
    TvxError error;
    EXPECT_EQ(d->deleteIndex(error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 191);
    // The entry below the newest one is read next, so there must be at least two. 191 is on top,
    // and the lock manager's own error is the cause beneath it.
    ASSERT_GT(error.ivErrorInfo.current, 0);
    EXPECT_EQ(error.ivErrorInfo.entries[error.ivErrorInfo.current - 1].kind & ~1,
              static_cast<int32_t>(TVX_ERROR_LOCKMGR));
    EXPECT_TRUE(lockEntry());
    EXPECT_EQ(locks(), "0S U");
    int documents = -1, highest = -1;
    TvxError counts;
    // The index is still there; it never numbered a document (reason 100
    // of the highest number, tolerated).
    EXPECT_EQ(d->engineGetRecordsCounts(documents, highest, counts), 0u) << describe(counts);
    EXPECT_EQ(documents, 0);
    EXPECT_EQ(highest, 0);
}

// Before a drop removes a file it marks the catalog row, committed, and the
// partition; a drop that stops halfway leaves both, a refused lock
// neither, and the leftovers of the finished drop take the marker along.
TEST_F(DriverTest, ADropMarksTheCatalogRowAndThePartitionBeforeItRemovesAFile) {
    // The row starts with the flag at 0, so a count of 1 later can come only from the drop.
    insert("TTEXTCOLUMNS", {{"INDEXIDENTIFIER", "'" + settings_.identifier + "'"}, {"ACTIVEFLAG", "0"}});
    const std::string marked =
        "SELECT COUNT(*) FROM XDQEXT.TTEXTCOLUMNS WHERE ACTIVEFLAG = 1 AND INDEXIDENTIFIER = '" +
        settings_.identifier + "'";
    const std::string node = scratch_.file("ix/NODE0000/");
    const std::string marker = node + settings_.identifier + ".drop";
    fill(1);  // a partition without a row forgives every failure
    auto d = created();
    {
        // The other process lives only inside this block; the drops further down need the update
        // lock it holds.
        auto updater = other("U");
        TvxError error;
        EXPECT_EQ(d->deleteIndex(error), 1u);
        EXPECT_EQ(count(marked), 0);
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
    // The index library stops after the engine index and two components.
    duvSetIndexStepFault([](int step) { return step == 2; });
    TvxError error;
    EXPECT_EQ(d->deleteIndex(error), 1u);
    // The fault is set for the whole library and must be taken off before the next delete, which
    // would otherwise stop at the same step.
    duvSetIndexStepFault(nullptr);
    EXPECT_EQ(count(marked), 1);
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_TRUE(std::filesystem::exists(node + settings_.identifier + ".ini")) << "half gone";
    error.reset();
    // A drop that stopped halfway can be run again: the parts already gone are no error the second
    // time. The marker still stays until the leftovers are removed.
    EXPECT_EQ(d->deleteIndex(error), 0u) << describe(error);
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_EQ(d->removeLeftovers(error), 0u) << describe(error);
    std::string left;
    for (const auto& entry : std::filesystem::directory_iterator(node))
        left += entry.path().filename().string();
    // The names are joined into one string, so a failure shows which files were left.
    EXPECT_EQ(left, "");
    EXPECT_EQ(count(marked), 1) << "the drop's catalog step deletes the row";
}

}  // namespace

// ---- A signal: the workers' handler only sets the flag; the driver ends
// the process at its next safe point, on its own thread.

class SignalTest : public DriverTest {
protected:
    // In a child process, on a connection of its own: two documents into
    // the open update, SIGTERM before the second (or before the commit),
    // then the commit. Never returns.
    void run(bool beforeCommit) {
        // The exit codes tell where the child ended: 3 in the setup, 4 at a fetch, 5 at an update,
        // 6 after a commit that returned. The tests expect 1, which is not used here, so they pass
        // only when the driver itself ends the process.
        TvxError error;
        // The child is a copy of the test process; a connection of its own keeps it from using the
        // parent's.
        DriverConnection connection(hosttest::kAlias, "", "", error);
        connection.place(instance_, 0);
        // Not deleted here on any path: the process ends inside one of the driver's calls or
        // through _exit, which runs no destructors.
        auto* d = new Driver(connection, *ix_, *formats_, true, error);
        if (!holdsNoError(error) || d->requestUpdateLock(error) != 0 || d->openUpdate(error) != 0) _exit(3);
        TvxXDQFactoryTextDocumentByIterator factory(connection, *ix_, *formats_, true, 5, error);
        TvxXDQFactoryTextDocument::TvxTextDocumentFetchState state{false, false};
        // The handler does nothing but set the flag, because hardly anything else is permitted
        // while a signal interrupts arbitrary code.
        std::signal(SIGTERM, [](int) { TvxUtilities::cvSignalReceived = true; });
        for (int n = 1; n <= 2; ++n) {
            TvxTextDocument* document = nullptr;
            if (factory.fetch(document, &state, error) != 0 || document == nullptr) _exit(4);
            // raise returns after the handler has run, so the flag is set before the second
            // document is handed over, while the first is already in the open update.
            if (n == 2 && !beforeCommit) std::raise(SIGTERM);
            if (d->engineUpdateDocument(document, TvxLogOperationId::TvxLogInsert, error) != 0) _exit(5);
        }
        // Matters for run(true) only. With run(false) the process is expected to have ended in the
        // update of the second document.
        std::raise(SIGTERM);
        d->engineCommit(error);
        _exit(6);
    }
    // Opens the index with a new driver in the parent and so counts what was committed, not what
    // the child had pending.
    int documents() {
        auto d = driver();
        int count = -1, highest = -1;
        TvxError error;
        EXPECT_EQ(d->engineGetRecordsCounts(count, highest, error), 0u) << describe(error);
        return count;
    }
};

TEST_F(SignalTest, DuringTheCommitTheCommitCompletesFirst) {
    fill(2);
    // Creates the index and drops the driver at once, so the parent holds neither a lock nor an
    // open index when the child starts.
    created().reset();
    // The empty pattern accepts any output; the exit code alone decides. The child ends with 1,
    // yet both documents are in the index, so the flag did not cut the commit short.
    EXPECT_EXIT(run(true), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(documents(), 2);
    EXPECT_EQ(locks(), "none");
}

TEST_F(SignalTest, BetweenDocumentsTheNextSafePointEnds) {
    fill(2);
    created().reset();
    EXPECT_EXIT(run(false), ::testing::ExitedWithCode(1), "");
    // The first document had been accepted by the update, but without a commit it is lost with the
    // second.
    EXPECT_EQ(documents(), 0);
    EXPECT_EQ(locks(), "none");
}

// ---- The cache of the index

TEST_F(CacheTest, ActivateFillsRemoveEmpties) {
    titled(3);
    auto d = indexed(2);  // row 3 is in the table only: passed over
    TvxError error;
    ASSERT_EQ(d->cacheActivate(*ix_, 0, false, error), 0u) << describe(error);
    EXPECT_TRUE(holdsNoError(error)) << describe(error);
    // Every row the fill went through counts, the passed-over one too.
    EXPECT_EQ(d->ivUpdateStatus.documentsInserted, 3);
    EXPECT_EQ(d->ivUpdateStatus.activity, 2);
    EXPECT_TRUE(d->ivCacheIsActive);
    EXPECT_EQ(locks(), "none");
    // cached() gives the cached columns of a document number, joined by a bar. "none" means a
    // cache without a row for that number, "no entry" an index that the directory does not list,
    // and "no directory" that nothing was set up on the instance.
    EXPECT_EQ(cached(1), "t1|k1");
    EXPECT_EQ(cached(2), "t2|k2");
    EXPECT_EQ(cached(3), "none");
    EXPECT_EQ(events(), "11,12");

    // Already active: a warning, nothing made anew.
    auto again = driver();
    // The call returns 1 although 273 is only a warning, so a caller has to look at the code.
    // ivNumberOfErrors stays at 0.
    EXPECT_EQ(again->cacheActivate(*ix_, 0, false, error), 1u);
    EXPECT_FALSE(holdsNoError(error) && error.currentEntry().errorCode != 273) << describe(error);
    EXPECT_EQ(error.currentEntry().errorCode, 273) << describe(error);
    EXPECT_EQ(again->ivNumberOfErrors, 0u);
    EXPECT_EQ(cached(1), "t1|k1");
    // The codes come in ascending order and not in order of time: each of the two activations
    // added an 11 and a 12, the second one too, though it made nothing.
    EXPECT_EQ(events(), "11,11,12,12");
    error.reset();

    // A driver made before the activation still removes the cache.
    EXPECT_EQ(d->cacheRemove(error), 0u) << describe(error);
    EXPECT_TRUE(holdsNoError(error)) << describe(error);
    EXPECT_EQ(cached(1), "no entry");
    // Removing a cache that is not there succeeds as well; the 243 left in the error object is
    // what tells the difference. Both removals write their event 14.
    EXPECT_EQ(d->cacheRemove(error), 0u) << describe(error);
    EXPECT_EQ(error.currentEntry().errorCode, 243) << describe(error);
    EXPECT_EQ(events(), "11,11,12,12,14,14");
    EXPECT_EQ(locks(), "none");
}

TEST_F(CacheTest, EmptyIndexAndNoDirectory) {
    auto d = indexed(0);
    TvxError error;
    // No directory yet on the fresh instance: only the lock.
    EXPECT_EQ(d->cacheRemove(error), 0u) << describe(error);
    EXPECT_TRUE(holdsNoError(error)) << describe(error);
    // Without a directory not even the 243 is set, unlike a removal where the directory exists and
    // only the entry is missing.
    EXPECT_NE(error.currentEntry().errorCode, 243);
    EXPECT_EQ(cached(1), "no directory");
    EXPECT_EQ(events(), "14");
    EXPECT_EQ(d->cacheActivate(*ix_, 0, false, error), 0u) << describe(error);
    EXPECT_EQ(d->ivUpdateStatus.documentsInserted, 0);
    // The cache of an empty index is active all the same: it has an entry but no rows.
    EXPECT_EQ(cached(1), "none");
    EXPECT_EQ(d->cacheRemove(error), 0u) << describe(error);
}

TEST_F(CacheTest, RemoveWhileAnUpdateHoldsTheLock) {
    titled(1);
    auto d = indexed(1);
    TvxError error;
    ASSERT_EQ(d->cacheActivate(*ix_, 0, false, error), 0u) << describe(error);
    auto update = other("U");
    EXPECT_EQ(d->cacheRemove(error), 1u);
    EXPECT_FALSE(holdsNoError(error));
    // The refused removal changed nothing, so the lock is asked for before the cache is touched.
    EXPECT_EQ(cached(1), "t1|k1");
    update->send("release 0");
    // The answer is awaited before the second attempt; otherwise the removal could be faster than
    // the release.
    EXPECT_EQ(update->line(), "0 0 0 0");
    error.reset();
    EXPECT_EQ(d->cacheRemove(error), 0u) << describe(error);
}

TEST_F(CacheTest, InsertOfAnExistingNumberReplacesTheRow) {
    titled(1);
    auto d = indexed(1);
    TvxError error;
    ASSERT_EQ(d->cacheActivate(*ix_, 0, false, error), 0u) << describe(error);
    // The title changes in the table only, so a row written from now on can be told from the one
    // the activation cached.
    run("UPDATE {S}.DOCS SET TITLE = 'new' WHERE ID1 = 1");
    // The update handle of the indexing stays open.
    ASSERT_EQ(d->requestUpdateLock(error), 0u) << describe(error);
    TvxXDQFactoryTextDocumentByIterator factory(*dconn_, *ix_, *formats_, true, 0, error);
    TvxXDQFactoryTextDocument::TvxTextDocumentFetchState state{false, false};
    TvxTextDocument* document = nullptr;
    ASSERT_EQ(factory.fetch(document, &state, error), 0u) << describe(error);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(d->engineUpdateDocument(document, TvxLogOperationId::TvxLogUpdate, error), 0u)
        << describe(error);
    d->ivUpdateStatus.activity = 1;
    // The driver must be attached to the shared memory of the index before rows can be inserted
    // into it.
    ASSERT_EQ(d->cacheGetIndexSHM(error), 0u) << describe(error);
    // The update's number gets its row, and the same number again replaces
    // it instead of failing on a row that is there.
    EXPECT_EQ(d->cacheInsert(document, error), 0u) << describe(error);
    EXPECT_EQ(d->cacheInsert(document, error), 0u) << describe(error);
    const std::string rows = cached(1) + "," + cached(2);
    // Both outcomes are right. Either the update gave the document number 2 and row 1 kept its old
    // title, or it kept number 1 and the row was replaced, with nothing under 2.
    EXPECT_TRUE(rows == "t1|k1,new|k1" || rows == "new|k1,none") << rows;
    EXPECT_EQ(d->releaseUpdateLock(error), 0u) << describe(error);
}

TEST_F(DriverTest, SevereCacheErrorsAndFilesOfAnIndexWithoutCache) {
    auto d = driver();
    // Severe means that the cache can no longer be relied on and is given up; 245 of this list
    // leads to the deactivation in a later test. 264, 243 and 132 leave it as it is, and so does
    // an object without an error.
    const std::vector<std::pair<int, bool>> cases = {{264, false}, {243, false}, {132, false}, {105, true},
                                                     {103, true},  {245, true},  {277, true},  {283, true}};
    for (const auto& [code, severe] : cases) {
        TvxError error;
        error.setTvxError(code, 1, 1);
        EXPECT_EQ(d->severeCacheError(error), severe) << code;
    }
    EXPECT_FALSE(d->severeCacheError(TvxError()));
    TvxError error;
    EXPECT_EQ(d->cacheDestroyFiles(error), 0u);
    EXPECT_TRUE(holdsNoError(error));
}

// Refuses every data segment, whatever is asked for, which stands in for a machine without room.
bool refuseDataSegments(uint64_t) { return false; }

TEST_F(CacheTest, AFillThatRunsOutOfRoomDestroysTheCache) {
    titled(2);
    auto d = indexed(2);
    // Set only after the indexing, and on the class: it holds for every driver until the null
    // below takes it off, which has to happen before any check that could end the test.
    TvxIndexSharedMemory::setDataShmCreationCheck(refuseDataSegments);
    TvxError error;
    EXPECT_EQ(d->cacheActivate(*ix_, 0, false, error), 1u);
    TvxIndexSharedMemory::setDataShmCreationCheck(nullptr);
    EXPECT_EQ(error.currentEntry().errorCode, 264) << describe(error);
    EXPECT_FALSE(d->ivCacheIsActive);
    // The failed row counts as an error of its own, next to the 264 that ends the fill.
    EXPECT_GE(d->ivNumberOfErrors, 1u);
    EXPECT_EQ(cached(1), "no entry");
    EXPECT_EQ(events(), "11,12,271");  // the document's event among them
    EXPECT_EQ(locks(), "none");
}

TEST_F(CacheTest, ASevereErrorOfAnUpdateDeactivatesTheCache) {
    titled(1);
    auto d = indexed(1);
    TvxError error;
    ASSERT_EQ(d->cacheActivate(*ix_, 0, false, error), 0u) << describe(error);
    // Made after the activation, so its constructor already finds the cache active.
    auto update = driver();
    ASSERT_TRUE(update->ivCacheIsActive);
    ASSERT_EQ(update->cacheGetIndexSHM(error), 0u) << describe(error);
    ASSERT_NE(update->ivIndexSHMPtr, nullptr);
    error.setTvxError(245, 1, 1);
    ASSERT_TRUE(update->severeCacheError(error));
    EXPECT_EQ(update->cacheDeactivateAfterSevereError(error), 0u) << describe(error);
    EXPECT_FALSE(update->ivCacheIsActive);
    EXPECT_EQ(update->ivNumberOfErrors, 1u);
    EXPECT_EQ(cached(1), "no entry");
    // The deactivation writes an event 264 although the error that caused it was 245.
    EXPECT_EQ(events(), "11,12,264");
}

TEST_F(CacheTest, PersistentFilesAreTakenUpOrWithTheRecreateFlagRefilled) {
    titled(1);
    auto d = indexed(1);
    TvxError error;
    ASSERT_EQ(::mkdir(scratch_.file("cache").c_str(), 0700), 0);
    // The directory has to be set before the activation, which then keeps the cache in files
    // there.
    ASSERT_EQ(ix_->setCacheDirectory(scratch_.file("cache"), error), 0u) << describe(error);
    ASSERT_EQ(d->cacheActivate(*ix_, 0, false, error), 0u) << describe(error);
    EXPECT_EQ(d->ivUpdateStatus.documentsInserted, 1);
    // The entry goes, the segment and its file stay: the next activation
    // takes them up without filling.
    {
        // Removes the directory's entry and nothing else, which leaves the index without a cache
        // as far as a reader can tell, while its data stay.
        TvxGlobalSharedMemory directory(instance_.c_str(), 0, error);
        ASSERT_EQ(directory.deleteEntry(hosttest::kAlias, "USR", "IDX1", error), 0u) << describe(error);
    }
    // The changed title shows where a row comes from: "t1|k1" can only be the old data taken up,
    // "new|k1" only a new fill from the table.
    run("UPDATE {S}.DOCS SET TITLE = 'new' WHERE ID1 = 1");
    auto reopened = driver();
    ASSERT_EQ(reopened->cacheActivate(*ix_, 0, false, error), 0u) << describe(error);
    EXPECT_EQ(reopened->ivUpdateStatus.documentsInserted, 0);
    EXPECT_EQ(cached(1), "t1|k1");
    {
        TvxGlobalSharedMemory directory(instance_.c_str(), 0, error);
        ASSERT_EQ(directory.deleteEntry(hosttest::kAlias, "USR", "IDX1", error), 0u) << describe(error);
    }
    // Both earlier drivers go before the cache is made anew, so neither can still use the old one.
    d.reset();
    reopened.reset();
    auto recreated = driver();
    // The true is the recreate flag: the files are there as before, but the cache is filled again
    // and counts one document.
    ASSERT_EQ(recreated->cacheActivate(*ix_, 0, true, error), 0u) << describe(error);
    EXPECT_EQ(recreated->ivUpdateStatus.documentsInserted, 1);
    EXPECT_EQ(cached(1), "new|k1");
    EXPECT_EQ(recreated->cacheRemove(error), 0u) << describe(error);
    EXPECT_EQ(recreated->cacheDestroyFiles(error), 0u) << describe(error);
}

// ---- The cache activation controller

// Writes a worker's parameter file through the calling side's list.
struct WorkerArgs : TvxArguments {
    using TvxArguments::exportArgs;
    using TvxArguments::TvxArguments;
};

// The using lines make members of the base class reachable for the checks and take over its
// constructors; the behaviour is unchanged.
struct Controller : TvxCache {
    using TvxCache::ivCodePage;
    using TvxCache::ivPartition;
    using TvxCache::ivRecreate;
    using TvxCache::TvxCache;
};

// Static because the connection factory is a plain function and has no object in which to keep
// what it saw.
struct Seen {
    static inline std::string codePage, node;
    static inline CountingConnection* connection = nullptr;
};

// Runs at the moment the controller connects, so it records whether the code page and the node
// were in the environment by then. Setting them later would leave empty strings here.
TvxCLIConnection* recordingConnection(const std::string& database, TvxError& error) {
    const char* page = ::getenv("XDQCODEPAGE");
    const char* node = ::getenv("XDQNODE");
    Seen::codePage = page != nullptr ? page : "";
    Seen::node = node != nullptr ? node : "";
    // Seen keeps just a second pointer to the connection handed out, so it may be read only while
    // the controller still has it.
    return Seen::connection = new CountingConnection(database, "", "", error);
}

class ControllerTest : public DriverTest {
protected:
    void TearDown() override {
        // The factory is set on the class and would otherwise serve the tests that follow.
        TvxCache::setConnectionFactory(nullptr);
        DriverTest::TearDown();
    }
    // The worker's command line for partition `partition` over a parameter
    // file of the given strings (name, value; a null value leaves it out).
    std::vector<char*> commandLine(const std::vector<std::pair<std::string, const char*>>& strings,
                                   bool codePage = true, bool node = true, const char* partition = "3") {
        TvxError error;
        WorkerArgs args(error);
        // Null leaves a parameter out, while an empty string is written: for "-ro" these are two
        // different cases.
        for (const auto& [name, value] : strings)
            if (value != nullptr) args.addParameter(name, value, error);
        if (codePage) args.addParameter("-c", 1208u, error);
        if (node) args.addNodeParameter("-n", error);
        // A new number for each call, so the files of an earlier command line are not overwritten.
        const std::string n = std::to_string(++files_);
        EXPECT_EQ(args.exportArgs(scratch_.file("worker" + n + ".par"), error), 0u) << describe(error);
        errorFile_ = scratch_.file("worker" + n + ".err");
        // Creates the error file empty; any size above 0 later shows that the controller wrote to
        // it.
        std::ofstream(errorFile_).flush();
        // The strings live in the fixture and argv only points into them, so a further call makes
        // the pointers of the one before invalid. There are seven entries and no closing null,
        // hence the 7 passed to the controller.
        line_ = {"tvxpracc", "-n", partition, "-p", scratch_.file("worker" + n + ".par"), "-e", errorFile_};
        std::vector<char*> argv;
        for (std::string& s : line_) argv.push_back(s.data());
        return argv;
    }
    // Without a value for recreate, "-ro" drops out; "-i", "-d" and "-x" remain and make five
    // together with the "-c" and "-n" that commandLine adds.
    std::vector<std::pair<std::string, const char*>> five(const char* recreate = nullptr,
                                                          const char* identifier = "IX000001") {
        return {{"-i", instance_.c_str()}, {"-d", hosttest::kAlias}, {"-x", identifier}, {"-ro", recreate}};
    }
    std::vector<std::string> line_;
    std::string errorFile_;
    int files_ = 0;
};

TEST_F(ControllerTest, ParametersOfTheWorker) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, const char*>> strings;
        bool node;
        int thrown; /* 0: constructed */
        bool recreate;
    };
    const std::vector<Case> cases = {
        {"five", five(), true, 0, false},
        {"empty -ro", five(""), true, 0, true},
        {"-ro with a value", five("yes"), true, 0, true},
        {"no -n", five(), false, 103, false},
        {"empty -x", five(nullptr, ""), true, 103, false},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv = commandLine(c.strings, true, c.node);
        // The constructor reports bad parameters by throwing. A case that should throw but does
        // not fails at the first check, where its code is not 0; one that throws unexpectedly
        // fails in the handler, where the code is compared with 0.
        try {
            Controller controller(7, argv.data());
            EXPECT_EQ(c.thrown, 0) << c.what;
            // The presence of "-ro" decides and not its value: empty and "yes" both give true.
            EXPECT_EQ(controller.ivRecreate, c.recreate) << c.what;
            EXPECT_EQ(controller.ivCodePage, "1208") << c.what;
            EXPECT_EQ(controller.ivPartition, 3) << c.what;
        } catch (const TvxErrorThrowable& thrown) {
            // A deep copy: the entry keeps its function id and reason, and
            // the lookups' own errors are gone.
            EXPECT_EQ(thrown.currentEntry().errorCode, c.thrown) << c.what;
            EXPECT_EQ(thrown.currentEntry().functionId, 0x1B000D01u) << c.what;
            EXPECT_EQ(thrown.currentEntry().reason, 1u) << c.what;
            EXPECT_EQ(thrown.ivErrorInfo.current, 0) << c.what;
            // A copy of the caught error goes without taking its entries.
            {
                const TvxErrorThrowable copy(thrown);
                EXPECT_EQ(copy.currentEntry().errorCode, c.thrown) << c.what;
            }
            EXPECT_EQ(thrown.currentEntry().errorCode, c.thrown) << c.what;
            EXPECT_EQ(thrown.currentEntry().functionId, 0x1B000D01u) << c.what;
            EXPECT_EQ(thrown.currentEntry().reason, 1u) << c.what;
        }
    }
}

TEST_F(ControllerTest, AFailedActivationAfterConnectingStillCommits) {
    TvxCache::setConnectionFactory(recordingConnection);
    // The identifier is in no catalog row, so the parameters pass and the connection is made, and
    // only then does the activation fail.
    std::vector<char*> argv = commandLine(five(nullptr, "NOSUCHIX"));
    Controller controller(7, argv.data());
    EXPECT_EQ(controller.activate(), 1u);
    EXPECT_EQ(Seen::codePage, "1208");
    EXPECT_EQ(Seen::node, "3");
    ASSERT_NE(Seen::connection, nullptr);
    // Exactly one commit even on the failing path, so the connection is not left with an open
    // transaction.
    EXPECT_EQ(Seen::connection->commitsBefore.size(), 1u);
    EXPECT_EQ(controller.setErrorInformation(), 0u);
    EXPECT_GT(std::filesystem::file_size(errorFile_), 0u);
}

// The controller over an index whose catalog rows are written as the create
// command writes them: insertEntries checks a new definition itself (a
// definition checked once already describes its result columns again and
// asks the select for columns it lacks, 07009).
class ControllerCacheTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // A failed ASSERT in the base class only returns from its own SetUp; without this check
        // the rest would run on a fixture that is half built.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(hosttest::admin(kEventSchemas));
        TvxError error;
        record_ = std::make_unique<Index>(
            settings_.identifier, "USR", "IDX1", settings_.indexDirectory, settings_.workDirectory, "EVS",
            "EVT", "EVVS", "EVVN", "D(*)H(*)M(0)", schema_, "DOCS", "DOC", static_cast<int>(databaseCcsid_),
            "EN_US", kTextFormat, true, "", *dconn_, error);
        // Cache columns, size and node are set before insertEntries, which writes the definition
        // as it stands at that moment.
        ASSERT_EQ(record_->setCacheColumns("\"TITLE\",\"ID2\"", 2, error), 0u) << describe(error);
        ASSERT_EQ(record_->setMaximumCacheSize(4, error), 0u) << describe(error);
        record_->setNodeInfo({0}, error);
        ASSERT_EQ(record_->insertEntries(*dconn_, error), 0u) << describe(error);
        ASSERT_EQ(TvxEventTable::createTable(*record_, "", *dconn_, error), 0u) << describe(error);
        // The worker comes in on a connection of its own and sees the catalog rows only once they
        // are committed.
        ASSERT_EQ(dconn_->commit(error), 0u) << describe(error);
        // Kept in a static member because the factory, a plain function, cannot reach the fixture.
        placed = instance_;
        TvxCache::setConnectionFactory(placedConnection);
    }
    void TearDown() override {
        // The record goes first, while the connection it was made with still exists.
        record_.reset();
        ControllerTest::TearDown();
        hosttest::admin(kDropEventSchemas);
    }
    // The worker's connection, on the test's lock service instance.
    static TvxCLIConnection* placedConnection(const std::string& database, TvxError& error) {
        auto* connection = new DriverConnection(database, "", "", error);
        // Puts the worker on the same lock service instance and partition as the test; partition 0
        // matches the "0" on its command line.
        connection->place(placed, 0);
        return connection;
    }
    static inline std::string placed;
    std::unique_ptr<Index> record_;
};

TEST_F(ControllerCacheTest, AReaderSeesTheCacheAfterActivateAndNothingAfterDeactivate) {
    for (int i = 1; i <= 3; ++i)
        run("INSERT INTO {S}.DOCS (ID1, ID2, DOC, TITLE) VALUES (" + std::to_string(i) + ", 'k" +
            std::to_string(i) + "', 'word" + std::to_string(i) + " text', 't" + std::to_string(i) + "')");
    {
        TvxError error;
        // The driver is confined to this block, so it is gone before the controller works on the
        // same index.
        Driver d(*dconn_, *record_, *formats_, false, error);
        ASSERT_EQ(d.engineCreateIndex(error), 0u) << describe(error);
        uint32_t errors = 9;
        ASSERT_EQ(d.synchronizeXDQAndIndex(*record_, 1, 0, false, errors, error), 0u) << describe(error);
    }
    // One command line serves both controllers; this holds because commandLine is not called again
    // in between.
    std::vector<char*> argv = commandLine(five(), true, true, "0");
    {
        Controller controller(7, argv.data());
        EXPECT_EQ(controller.activate(), 0u);
    }
    // A set, because the check does not depend on which document number each row received.
    std::set<std::string> rows;
    for (uint32_t n = 1; n <= 3; ++n) rows.insert(cached(n));
    EXPECT_EQ(rows, (std::set<std::string>{"t1|k1", "t2|k2", "t3|k3"}));
    {
        // A second controller, as a later worker would be: the cache outlived the first one, and
        // the second has to find it through the shared directory.
        Controller controller(7, argv.data());
        EXPECT_EQ(controller.deactivate(), 0u);
    }
    EXPECT_EQ(cached(1), "no entry");
}
