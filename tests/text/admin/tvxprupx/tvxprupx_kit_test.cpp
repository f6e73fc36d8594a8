// tvxprupx on the host tests' kit instance over an index that tvxprcrx made,
// with a trigger-fed log and an event table: through the distributed
// command, and the disk-space check in the test's process.
#include "host/host_file.h"
#include "tests/lib/util/driver/driver_engine_kit.h"
#include "tests/text/admin/worker_kit.h"
#include "tvxevtbl.h"
#include "tvxlgtbc.h"
#include "tvxlgtbl.h"
#include "tvxupdutl.h"
#include "tvxupx.h"

namespace {

using namespace workerkit;

// Runs the update worker over two change sources, a trigger-fed log and a capture change-data
// table, and judges it by the words the index then finds and by what the source still holds. Both
// fixtures write the catalog rows, set up event table and change tracking, and build the index
// with tvxprcrx before a test changes a document. Each step is committed, because the distributed
// worker sees only committed rows. The disk-space case calls the update in this process instead,
// since a replaced disk function does not reach a worker process.
struct Disk {
    static inline uint64_t freeBytes = 0;
    static int32_t info(const HostDiskInfoRequest*, HostDiskInformation* disk) {
        disk->values[1].value = freeBytes;
        disk->values[1].status = 0;
        return 0;
    }
};

// Leaves each test with a built index that does not know the word "fresh" yet and one pending log
// row, for document (1, 'k1').
class UpdateIndex : public WorkerDb {
protected:
    void SetUp() override {
        WorkerDb::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(hosttest::admin(kEventSchemas));
        // Must be set before catalog(), which enters a log for the index only when this name is
        // not empty.
        settings_.log = "LUPX";
        catalog();
        TvxError error;
        ASSERT_EQ(TvxEventTable::createTable(*definition_, "", *conn_, error), 0u) << describe(error);
        log_.reset(TvxLogTable::newTvxLogTable(*definition_, 0, *conn_, error));
        ASSERT_TRUE(log_ != nullptr && holdsNoError(error)) << describe(error);
        ASSERT_EQ(log_->createTable("", error), 0u) << describe(error);
        ASSERT_EQ(log_->startTrackChanges(error), 0u) << describe(error);
        // The worker started next reads the catalog and tables over its own connection, so they
        // have to be committed by now.
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
        for (const Outcome& o : distribute("tvxprcrx", {{"-x", settings_.identifier}}))
            ASSERT_EQ(o.rating, 0u) << o.code << " " << o.insert;
        // The log carries the changes from here on, as after a first update.
        run("UPDATE XDQEXT.TTEXTINDEXES SET UPDATEMODE = 1 WHERE INDEXIDENTIFIER = '" + settings_.identifier +
            "'");
        // Inserted after tracking has started and after the index is built: the trigger logs
        // exactly this row, and only an update can bring its text into the index.
        run("INSERT INTO {S}.DOCS (ID1, ID2, DOC, TITLE) VALUES (1, 'k1', 'fresh text', 't1')");
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    }
    void TearDown() override {
        // The disk function is a process-wide setting; without this reset a later test would still
        // get the answers of Disk::info.
        TvxUpdateIndexUtilities::setDiskInfoFunction(nullptr);
        // Null when SetUp ended early. The drop needs conn_, so it comes before
        // WorkerDb::TearDown.
        if (log_) {
            TvxError error;
            log_->dropTable(error);
            // Clears what a failed drop left, so that the commit starts from an empty error.
            error.reset();
            conn_->commit(error);
            log_.reset();
        }
        hosttest::admin(kDropEventSchemas);
        WorkerDb::TearDown();
    }

    // Gives the outcome of the first partition only. With no outcome at all the default rating 9
    // comes back, which no test expects.
    Outcome update(Options options, uint32_t commitCount = 0) {
        options.insert(options.begin(), {"-x", settings_.identifier});
        const std::vector<Outcome> outcomes =
            distribute("tvxprupx", options, hosttest::kAlias, {{"-um", 1u}, {"-cc", commitCount}});
        return outcomes.empty() ? Outcome{} : outcomes.front();
    }
    // Searches the index part of partition 0, the folder NODE0000 below the index directory.
    int64_t found(const std::string& word) {
        return documentsWith(settings_.identifier, node(settings_.indexDirectory, 0), word);
    }
    int logRows() {
        const int n = count("SELECT COUNT(*) FROM XDQEXT.LUPX");
        TvxError error;
        // Ends the transaction the count opened, so that this connection holds nothing on the log
        // while a worker updates from it.
        conn_->commit(error);
        return n;
    }

    std::unique_ptr<TvxLogTable> log_;
};

TEST_F(UpdateIndex, TheLogsChangesReachTheIndex) {
    ASSERT_EQ(logRows(), 1);
    // All bits set reaches the update as it is, which refuses a negative
    // commit count (the server command puts the index's in its place).
    Outcome o = update({}, 4294967295u);
    // Code 192 is also what a failed document gives in the next test; the rating tells them apart,
    // 1 for a refused update and 4 for a warning.
    EXPECT_EQ(o.rating, 1u);
    EXPECT_EQ(o.code, 192);
    // The refused run must not consume the change, as the second update still has to index it.
    EXPECT_EQ(logRows(), 1);
    o = update({});
    EXPECT_EQ(o.rating, 0u) << o.code << " " << o.insert;
    EXPECT_EQ(found("fresh"), 1);
    // An update that succeeds removes the log rows it has applied.
    EXPECT_EQ(logRows(), 0);
}

TEST_F(UpdateIndex, ADocumentThatFailsIsTheWarningWithTheEventView) {
    // A change whose row is gone fails as a document; the rest is applied.
    run("INSERT INTO XDQEXT.LUPX VALUES (0, CURRENT TIMESTAMP - 5 SECONDS, 9, 'k9')");
    TvxError error;
    ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    const Outcome o = update({{"-mx", ""}});
    EXPECT_EQ(o.rating, 4u);
    EXPECT_EQ(o.code, 192);
    // The insert is the schema of the event view, as catalog() enters it for the index.
    EXPECT_EQ(o.insert, "EVVS");
    EXPECT_EQ(found("fresh"), 1);
}

TEST_F(UpdateIndex, TheDiskSpaceFlagOnlyChecks) {
    // "-mx" beside "-cs" must not turn the check into an update, so both forms leave the index and
    // the log as they were.
    for (const Options& options : {Options{{"-cs", ""}}, Options{{"-cs", ""}, {"-mx", ""}}}) {
        const Outcome o = update(options);
        EXPECT_EQ(o.rating, 0u) << o.code << " " << o.insert;
    }
    EXPECT_NE(found("fresh"), 1);
    EXPECT_EQ(logRows(), 1);

    // No room: 310 reason 5, and still nothing updated.
    TvxUpdateIndexUtilities::setDiskInfoFunction(Disk::info);
    Disk::freeBytes = 0;
    TvxUpdateOptions options;
    options.indexIdentifier = settings_.identifier;
    options.checkDiskSpace = true;
    options.instanceName = hosttest::kInstance;
    TvxError error;
    // Called directly, so Disk::info with its 0 free bytes answers the check. The error object is
    // also at hand, and with it the reason, which the outcomes of distribute() do not carry.
    EXPECT_EQ(updateTextIndexOnNode(options, hosttest::kAlias, *conn_, error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 310);
    EXPECT_EQ(error.currentEntry().reason, 5u);
    EXPECT_NE(found("fresh"), 1);
    EXPECT_EQ(logRows(), 1);
}

TEST_F(UpdateIndex, TheFailuresOfTheOptionsAndTheCatalog) {
    const struct {
        const char* what;
        std::string identifier;
        int code;
    } cases[] = {
        {"no index of that identifier", "NOSUCHIX", 132},
        {"an empty identifier", "", 103},
    };
    // Uses distribute() itself, because update() would put the fixture's valid identifier in
    // front.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Outcome> outcomes =
            distribute("tvxprupx", {{"-x", c.identifier}}, hosttest::kAlias, {{"-um", 1u}, {"-cc", 0u}});
        ASSERT_FALSE(outcomes.empty());
        EXPECT_EQ(outcomes.front().rating, 1u);
        EXPECT_EQ(outcomes.front().code, c.code);
    }
    // Neither "-um" nor "-cc" is given; the error names "-um", so that one is missed first.
    const std::vector<Outcome> absent = distribute("tvxprupx", {{"-x", settings_.identifier}});
    ASSERT_FALSE(absent.empty());
    EXPECT_EQ(absent.front().rating, 1u);
    EXPECT_EQ(absent.front().code, 252);
    EXPECT_EQ(absent.front().insert, "-um");
    EXPECT_NE(found("fresh"), 1);
    EXPECT_EQ(logRows(), 1);
}

// An index fed by the capture stand-in's change-data table over DOCS, as
// the catalog holds one.
class CaptureUpdate : public WorkerDb {
protected:
    void SetUp() override {
        WorkerDb::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(hosttest::admin(kEventSchemas));
        // The process id keeps runs side by side apart: process 4711 works with CAP4711. Like the
        // log name above, it has to be set before catalog(), which registers replication only for
        // a name that is not empty.
        capture_ = "CAP" + std::to_string(::getpid());
        // Removes what a broken-off run with the same process id may have left.
        hosttest::admin("DROP SCHEMA IF EXISTS " + captureSchema(capture_) + " CASCADE;");
        ASSERT_TRUE(hosttest::admin("SELECT xdqhost.capture_create_control('" + capture_ +
                                    "'); SELECT xdqhost.capture_register('" + capture_ + "', '" + schema_ +
                                    "', 'DOCS', '" + capture_ + "', 'CDDOCS');"));
        catalog();
        TvxError error;
        ASSERT_EQ(TvxEventTable::createTable(*definition_, "", *conn_, error), 0u) << describe(error);
        std::unique_ptr<TvxLogTable> log(TvxLogTable::newTvxLogTable(*definition_, 0, *conn_, error));
        ASSERT_TRUE(log != nullptr && holdsNoError(error)) << describe(error);
        ASSERT_EQ(log->startTrackChanges(error), 0u) << describe(error);
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
        for (const Outcome& o : distribute("tvxprcrx", {{"-x", settings_.identifier}}))
            ASSERT_EQ(o.rating, 0u) << o.code << " " << o.insert;
    }
    void TearDown() override {
        TvxError error;
        // Ends a transaction that a failed test left open, whose locks could hold up the drop of
        // the schema. The connection is null when SetUp did not get that far.
        if (conn_) conn_->rollback(error);
        hosttest::admin("DROP SCHEMA IF EXISTS " + captureSchema(capture_) + " CASCADE;");
        hosttest::admin(kDropEventSchemas);
        WorkerDb::TearDown();
    }
    // Call it after a commit, since the capture takes up committed changes only. A failed
    // assertion ends just this helper, not the test that called it.
    void captureRun() { ASSERT_TRUE(hosttest::admin("SELECT xdqhost.capture_run('" + capture_ + "');")); }
    std::string synchpoints() { return captureSynchpoints(capture_); }
    Outcome update(Options options) {
        options.insert(options.begin(), {"-x", settings_.identifier});
        const std::vector<Outcome> outcomes =
            distribute("tvxprupx", options, hosttest::kAlias, {{"-um", 1u}, {"-cc", 0u}});
        return outcomes.empty() ? Outcome{} : outcomes.front();
    }
    int64_t found(const std::string& word) {
        return documentsWith(settings_.identifier, node(settings_.indexDirectory, 0), word);
    }
};

// The server command's range: its bound read once, then a later change;
// with "-hb" the partition reads up to the bound and leaves the
// acknowledgement to the command.
TEST_F(CaptureUpdate, WithABoundTheChangesUpToItAreIndexedAndNothingIsAcknowledged) {
    run("INSERT INTO {S}.DOCS (ID1, ID2, DOC, TITLE) VALUES (1, 'k1', 'first', 't1'), (2, 'k2', 'second', "
        "'t2')");
    TvxError error;
    ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    captureRun();
    Outcome o = update({});
    ASSERT_EQ(o.rating, 0u) << o.code << " " << o.insert;
    ASSERT_EQ(found("first"), 1);
    run("UPDATE XDQEXT.TTEXTINDEXES SET UPDATEMODE = 1 WHERE INDEXIDENTIFIER = '" + settings_.identifier +
        "'");
    run("UPDATE {S}.DOCS SET DOC = 'inside' WHERE ID1 = 1");
    ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    captureRun();
    std::string bound;
    {
        // Reads the index anew from the catalog, so the log is built with the UPDATEMODE of 1 set
        // above and not with the state definition_ was created with.
        Index information(settings_.identifier, *conn_, error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
        std::unique_ptr<TvxLogTable> log(TvxLogTable::newTvxLogTable(information, 0, *conn_, error));
        ASSERT_TRUE(log != nullptr && holdsNoError(error)) << describe(error);
        // Determines the range whose upper end the next call hands out, so the order of the two
        // matters.
        ASSERT_EQ(log->determineSequenceIdRange(error), 0u) << describe(error);
        // The unchecked cast holds because catalog() set up replication for this index, for which
        // the factory makes the capture kind of log.
        ASSERT_EQ(static_cast<TvxLogTableCapture&>(*log).getRangeUpperBound(bound, error), 0u);
        ASSERT_EQ(conn_->commit(error), 0u);
    }
    // Committed and captured after the bound was read, so document 2 lies beyond it and must keep
    // its old text in the index.
    run("UPDATE {S}.DOCS SET DOC = 'outside' WHERE ID1 = 2");
    ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    captureRun();
    // Taken after the last capture run, so that a difference later on can only come from the
    // update.
    const std::string acknowledged = synchpoints();

    o = update({{"-hb", bound}});
    EXPECT_EQ(o.rating, 0u) << o.code << " " << o.insert;
    EXPECT_EQ(found("inside"), 1);
    EXPECT_NE(found("outside"), 1);
    EXPECT_EQ(synchpoints(), acknowledged);
}

}  // namespace
