// The update road on the kit's database: a table of documents with a
// trigger-fed log (XDQEXT.LOGRD), a real index of the index library
// and the index's event table. The connection notes the documents applied
// at each of its commits; the index commits are the events 5.
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

#include "host/host_file.h"
#include "tests/lib/util/driver/driver_engine_kit.h"
#include "tvxlgtbc.h"
#include "tvxlgtbl.h"
#include "tvxupdutl.h"
#include "tvxutil.h"

namespace {

using namespace drivertest;
using utiltest::Failure;
using utiltest::failureOf;
using utiltest::Injection;

// The update mode of a record, which it keeps to itself.
struct UpdateMode : TvxTextIndexDefinition {
    static void set(TvxTextIndexDefinition& record, int mode) {
        TvxError error;
        (record.*(&UpdateMode::UPDATEMODE)).setValue(mode, error);
    }
};

// Makes the by-key select of the n-th changed key fail (0: none). The
// block road's select then fails too, so that every key is read alone.
struct FailingKey {
    static inline int failAt = 0;
    static inline int executed = 0;
    static inline std::map<void*, std::string> texts;
    static void install(Injection& injection) {
        failAt = executed = 0;
        texts.clear();
        injection.table().SQLPrepare = [](SQLHSTMT h, SQLCHAR* text, SQLINTEGER length) -> SQLRETURN {
            texts[h] = reinterpret_cast<const char*>(text);
            return Injection::real().SQLPrepare(h, text, length);
        };
        injection.table().SQLExecute = [](SQLHSTMT h) -> SQLRETURN {
            const std::string& text = texts[h];
            const bool byKey = text.rfind("Select ", 0) == 0 && text.find(" where ") != std::string::npos &&
                               text.find("\"DOCS\"") != std::string::npos;
            const bool block = byKey && text.find(" order by ") != std::string::npos;
            if (failAt != 0 && block) return SQL_ERROR;
            if (byKey && text.find("PACK_TEXT_KEY") == std::string::npos && ++executed == failAt)
                return SQL_ERROR;
            return Injection::real().SQLExecute(h);
        };
    }
};

class RoadTest : public CacheTest {
protected:
    void SetUp() override {
        settings_.log = "LOGRD";
        CacheTest::SetUp();
        if (HasFatalFailure()) return;
        dropLog();
        TvxError error;
        std::unique_ptr<TvxLogTable> log(TvxLogTable::newTvxLogTable(*ix_, 0, *dconn_, error));
        ASSERT_TRUE(log != nullptr && holdsNoError(error)) << describe(error);
        ASSERT_EQ(log->createTable("", error), 0u) << describe(error);
        ASSERT_EQ(log->startTrackChanges(error), 0u) << describe(error);
        ASSERT_EQ(dconn_->commit(error), 0u) << describe(error);
        FailingKey::install(injection_);
    }
    void TearDown() override {
        if (ix_) dropLog();
        CacheTest::TearDown();
    }
    // The log, its view and triggers, from the catalog record alone.
    void dropLog() {
        TvxError error;
        std::unique_ptr<TvxLogTable> log(
            TvxLogTable::newTvxLogTable(static_cast<const TvxTextIndexDefinition&>(*ix_), *dconn_, error));
        if (log) log->dropTable(error);
        error.reset();
        dconn_->commit(error);
    }

    // A driver over a new engine index (or, with `create` false, the one
    // there), its connection noting the documents applied at every commit.
    // Each update run takes a new driver, as the update utilities do: a
    // driver keeps the log range of its first run.
    std::unique_ptr<Driver> road(bool create = true) {
        auto d = create ? created() : driver();
        Driver* raw = d.get();
        dconn_->onCommit = [this, raw] {
            const auto& s = raw->ivUpdateStatus;
            if (recording_) commits_.push_back(s.documentsInserted + s.documentsUpdated + s.documentsDeleted);
        };
        return d;
    }
    void forget(std::unique_ptr<Driver>& d) {
        dconn_->onCommit = nullptr;
        d.reset();
    }
    unsigned update(Driver& d, int mode, int commitCount, uint32_t& errors) {
        UpdateMode::set(*ix_, mode);
        commits_.clear();
        recording_ = true;
        TvxError error;
        const unsigned rc = d.synchronizeXDQAndIndex(*ix_, 1, commitCount, false, errors, error);
        recording_ = false;
        EXPECT_TRUE(holdsNoError(error)) << describe(error);
        return rc;
    }
    // A loaded index of rows 1 to n, its events cleared, and the driver of
    // the next run.
    std::unique_ptr<Driver> loaded(int rows) {
        titled(rows);
        auto d = road();
        uint32_t errors = 9;
        EXPECT_EQ(update(*d, 0, 0, errors), 0u);
        EXPECT_EQ(errors, 0u);
        forget(d);
        TvxError error;
        EXPECT_EQ(TvxEventTable::clearEvents(*ix_, *dconn_, error), 0u) << describe(error);
        return road(false);
    }
    // A count read on the fixture's connection, which then lets go of what
    // it read.
    int counted(const std::string& text) {
        const int n = count(text);
        TvxError error;
        EXPECT_EQ(conn_->commit(error), 0u) << describe(error);
        return n;
    }
    // A loaded index of rows 1 to n with an active cache.
    void cachedIndex(int rows) {
        auto d = loaded(rows);
        TvxError error;
        ASSERT_EQ(ix_->setMaximumCacheSize(4, error), 0u) << describe(error);
        ASSERT_EQ(d->cacheActivate(*ix_, 0, false, error), 0u) << describe(error);
        ASSERT_EQ(cached(1), "t1|k1");
        forget(d);
    }
    int logRows() { return counted("SELECT COUNT(*) FROM XDQEXT.LOGRD"); }
    int64_t found(const std::string& word) {
        return documentsWith(settings_.identifier, settings_.indexDirectory + "/NODE0000", word);
    }
    void logRow(int operation, int id1, const std::string& id2) {
        run("INSERT INTO XDQEXT.LOGRD VALUES (" + std::to_string(operation) +
            ", CURRENT TIMESTAMP - 5 SECONDS, " + std::to_string(id1) + ", '" + id2 + "')");
    }
    int eventsOf(int reason) {
        return counted("SELECT COUNT(*) FROM evs.evt WHERE reason = " + std::to_string(reason));
    }
    // The reasons of the events that carry a key, in key order.
    std::string keyedEvents() {
        TvxError error;
        EXPECT_EQ(dconn_->commit(error), 0u) << describe(error);
        std::string errors, rows;
        for (const auto& row : hosttest::psqlRows(
                 "SELECT pk01, reason FROM evs.evt WHERE pk01 IS NOT NULL ORDER BY pk01", &errors))
            rows += (rows.empty() ? "" : ",") + row.at(0) + ":" + row.at(1);
        EXPECT_EQ(errors, "");
        return rows.empty() ? "none" : rows;
    }

    Injection injection_;
    std::vector<int> commits_;
    bool recording_ = true;
};

// ---- The commit scheme

TEST_F(RoadTest, ARebuildLoadsEveryRowAndCommitsOnce) {
    titled(3);
    auto d = road();
    uint32_t errors = 9;
    // 5000 is no interval on a rebuild: one index commit at the end.
    EXPECT_EQ(update(*d, 0, 5000, errors), 0u);
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(commits_, (std::vector<int>{0, 3}));
    EXPECT_EQ(events(), "3,4,5");
    EXPECT_EQ(found("word2"), 1);
    EXPECT_EQ(found("nothing"), 0);
    EXPECT_EQ(locks(), "none");
    forget(d);
}

TEST_F(RoadTest, TheDocumentLoopCommitsAtTheCountDatabaseFirst) {
    titled(7);
    auto d = road();
    TvxError error;
    ASSERT_EQ(d->requestUpdateLock(error), 0u) << describe(error);
    ASSERT_EQ(d->openUpdate(error), 0u) << describe(error);
    TvxXDQFactoryTextDocumentByIterator factory(*dconn_, *ix_, *formats_, false, 0, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    EXPECT_EQ(d->processUserTable(factory, *ix_, 3, error), 0u) << describe(error);
    // After the 3rd and 6th document, each before its index commit; the
    // 7th by the index commit at the end alone.
    EXPECT_EQ(commits_, (std::vector<int>{3, 6}));
    EXPECT_EQ(events(), "5,5,5");
    EXPECT_EQ(found("word7"), 1);
    EXPECT_EQ(d->releaseUpdateLock(error), 0u) << describe(error);
    forget(d);
}

TEST_F(RoadTest, TheLogLoopCommitsAtTheCountAndDeletesWhatIsCommitted) {
    struct Case {
        int commitCount;
        int failAt;               /* the key whose select fails; 0 none */
        std::vector<int> commits; /* up to the loop's last; the rest at its count */
        int logRowsLeft;
        int indexCommits;
    };
    const std::vector<Case> cases = {
        {2, 0, {0, 2, 4, 5}, 0, 3},  // forced after the 5th
        {2, 5, {0, 2, 4}, 2, 2},     // the rows of key 5 stay
        {0, 0, {0, 5}, 0, 1},        // one forced commit
        {0, 5, {0}, 10, 0},          // nothing deleted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.commitCount) + "/" + std::to_string(c.failAt));
        run("DELETE FROM {S}.DOCS");
        run("DELETE FROM XDQEXT.LOGRD");
        auto d = loaded(5);
        // Two log rows per key: the deleted row's newest change decides.
        run("UPDATE {S}.DOCS SET DOC = 'changed' || CAST(ID1 AS VARCHAR(5))");
        run("UPDATE {S}.DOCS SET TITLE = 'x'");
        ASSERT_EQ(logRows(), 10);
        FailingKey::executed = 0;
        FailingKey::failAt = c.failAt;
        uint32_t errors = 0;
        EXPECT_EQ(update(*d, 1, c.commitCount, errors), c.failAt == 0 ? 0u : 1u);
        FailingKey::failAt = 0;
        // Then the deletion's own commits (every commit count of rows) and
        // the end's, with nothing applied in between.
        ASSERT_GT(commits_.size(), c.commits.size());
        const int applied = c.failAt == 0 ? 5 : 4;
        EXPECT_EQ(std::vector<int>(commits_.begin(), commits_.begin() + static_cast<long>(c.commits.size())),
                  c.commits);
        for (size_t i = c.commits.size(); i < commits_.size(); ++i) EXPECT_EQ(commits_[i], applied);
        EXPECT_EQ(logRows(), c.logRowsLeft);
        EXPECT_EQ(eventsOf(5), c.indexCommits);
        EXPECT_EQ(eventsOf(3) + eventsOf(4), 2);
        const std::string keyed = keyedEvents();
        if (c.failAt == 0)
            EXPECT_EQ(keyed, "none");
        else
            EXPECT_TRUE(keyed.rfind("5:", 0) == 0 && keyed.find(',') == std::string::npos) << keyed;
        EXPECT_EQ(found("changed1"), c.commitCount == 0 && c.failAt != 0 ? 0 : 1);
        EXPECT_EQ(locks(), "none");
        forget(d);
        TvxError error;
        ASSERT_EQ(TvxEventTable::clearEvents(*ix_, *dconn_, error), 0u) << describe(error);
        std::filesystem::remove_all(settings_.indexDirectory + "/NODE0000");
        std::filesystem::create_directory(settings_.indexDirectory + "/NODE0000");
    }
}

// ---- Changes and their events

TEST_F(RoadTest, ChangesAreAppliedAndAnEmptyRangeChangesNothing) {
    auto d = loaded(4);
    run("INSERT INTO {S}.DOCS (ID1, ID2, DOC, TITLE) VALUES (5, 'k5', 'fresh text', 't5')");
    run("UPDATE {S}.DOCS SET DOC = 'renewed text' WHERE ID1 = 1");
    run("UPDATE {S}.DOCS SET ID2 = 'moved' WHERE ID1 = 2");
    run("DELETE FROM {S}.DOCS WHERE ID1 = 3");
    uint32_t errors = 9;
    EXPECT_EQ(update(*d, 1, 0, errors), 0u);
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(found("fresh"), 1);
    EXPECT_EQ(found("renewed"), 1);
    EXPECT_EQ(found("word1"), 0);
    EXPECT_EQ(found("word2"), 1);  // under its new key only
    EXPECT_EQ(found("word3"), 0);
    EXPECT_EQ(found("text"), 4);
    EXPECT_EQ(logRows(), 0);
    EXPECT_EQ(d->ivUpdateStatus.documentsInserted + d->ivUpdateStatus.documentsUpdated, 3);
    EXPECT_EQ(d->ivUpdateStatus.documentsDeleted, 2);
    forget(d);

    // A new run's range is empty: the start and end messages and the
    // commit of nothing.
    auto again = road(false);
    TvxError error;
    ASSERT_EQ(TvxEventTable::clearEvents(*ix_, *dconn_, error), 0u) << describe(error);
    EXPECT_EQ(update(*again, 1, 0, errors), 0u);
    EXPECT_EQ(events(), "3,4,5");
    EXPECT_EQ(found("text"), 4);
    forget(again);
}

TEST_F(RoadTest, RowsThatFailAreEventsAndTheLoopGoesOn) {
    run("INSERT INTO XDQEXT.TCONFIGURATION (INDEXIDENTIFIER, PARAMETER, VALUE) VALUES ('" +
        settings_.identifier + "', 'IGNOREEMPTYDOCS', '1')");
    auto u = loaded(4);
    logRow(0, 9, "k9");                                      // the row is gone
    run("UPDATE {S}.DOCS SET DOC = '' WHERE ID1 = 2");       // empty: removed
    run("UPDATE {S}.DOCS SET DOC = 'later' WHERE ID1 = 4");  // applied after them
    uint32_t errors = 0;
    EXPECT_EQ(update(*u, 1, 0, errors), 0u);
    EXPECT_EQ(errors, 1u);
    EXPECT_EQ(keyedEvents(), "9:253");
    EXPECT_EQ(found("word2"), 0);
    EXPECT_EQ(found("later"), 1);
    EXPECT_EQ(u->ivUpdateStatus.documentsDeleted, 1);
    EXPECT_EQ(logRows(), 0);
    forget(u);
}

TEST_F(RoadTest, AnUnknownOperationStopsTheLoopWithItsNumber) {
    auto u = loaded(4);
    // The log's own check would refuse the row.
    hosttest::admin(
        "DO $$ DECLARE c name; BEGIN FOR c IN SELECT conname FROM pg_constraint WHERE conrelid = "
        "'xdqext.logrd'::regclass AND contype = 'c' LOOP EXECUTE 'ALTER TABLE xdqext.logrd DROP "
        "CONSTRAINT ' || quote_ident(c); END LOOP; END $$;");
    logRow(7, 3, "k3");
    uint32_t errors = 0;
    EXPECT_EQ(update(*u, 1, 0, errors), 1u);
    EXPECT_EQ(events(), "3,4,237");
    std::string problems;
    const auto rows = hosttest::psqlRows("SELECT message FROM evs.evt WHERE reason = 237", &problems);
    ASSERT_EQ(rows.size(), 1u) << problems;
    EXPECT_NE(rows[0].at(0).find("LOGRD\" holds an operation type \"7\""), std::string::npos)
        << rows[0].at(0);
    EXPECT_EQ(logRows(), 1);
    forget(u);
}

TEST_F(RoadTest, AFailureWithRollbackRollsTheIndexUpdateBack) {
    titled(3);
    auto d = road();
    TvxError error;
    ASSERT_EQ(d->requestUpdateLock(error), 0u) << describe(error);
    ASSERT_EQ(d->openUpdate(error), 0u) << describe(error);
    // An update processed and not committed refuses every document with the
    // action Rollback.
    ASSERT_EQ(duvIndexUpdateProcess(d->ivDuvIndexUpdateHandle), DuvEnReturnCode_Success);
    EXPECT_EQ(d->initialLoad(*ix_, 0, error), 1u);
    const std::string keyed = keyedEvents();
    EXPECT_TRUE(keyed.rfind("1:", 0) == 0 && keyed.find(',') == std::string::npos) << keyed;
    // Rolled back: the update takes documents again.
    TvxXDQFactoryTextDocumentByIterator factory(*dconn_, *ix_, *formats_, true, 0, error);
    TvxXDQFactoryTextDocument::TvxTextDocumentFetchState state{false, false};
    TvxTextDocument* document = nullptr;
    ASSERT_EQ(factory.fetch(document, &state, error), 0u) << describe(error);
    EXPECT_EQ(d->engineUpdateDocument(document, TvxLogOperationId::TvxLogInsert, error), 0u)
        << describe(error);
    EXPECT_EQ(d->releaseUpdateLock(error), 0u) << describe(error);
    forget(d);
}

TEST_F(RoadTest, AnActiveCacheFollowsTheUpdate) {
    cachedIndex(3);
    run("UPDATE {S}.DOCS SET TITLE = 'new' WHERE ID1 = 1");
    run("DELETE FROM {S}.DOCS WHERE ID1 = 2");
    run("INSERT INTO {S}.DOCS (ID1, ID2, DOC, TITLE) VALUES (4, 'k4', 'word4 text', 't4')");
    auto u = road(false);
    uint32_t errors = 9;
    EXPECT_EQ(update(*u, 1, 0, errors), 0u);
    EXPECT_EQ(errors, 0u);
    EXPECT_TRUE(u->ivCacheIsActive);
    forget(u);
    // What a reader finds at the numbers the index may hand out.
    std::multiset<std::string> rows;
    for (uint32_t n = 1; n <= 10; ++n)
        if (const std::string row = cached(n); row != "none") rows.insert(row);
    EXPECT_EQ(rows.count("new|k1"), 1u);
    EXPECT_EQ(rows.count("t3|k3"), 1u);
    EXPECT_EQ(rows.count("t4|k4"), 1u);
    EXPECT_EQ(rows.count("t2|k2"), 0u);
}

TEST_F(RoadTest, ARebuildRecreatesTheCacheForEveryDocument) {
    // More documents than the fewest slots a cache is made with.
    cachedIndex(150);
    run("UPDATE {S}.DOCS SET TITLE = 'again' WHERE ID1 = 150");
    auto u = road(false);
    uint32_t errors = 9;
    EXPECT_EQ(update(*u, 0, 0, errors), 0u);
    EXPECT_EQ(errors, 0u);
    EXPECT_TRUE(u->ivCacheIsActive);
    EXPECT_EQ(eventsOf(264), 0);
    forget(u);
    std::multiset<std::string> rows;
    for (uint32_t n = 1; n <= 150; ++n) rows.insert(cached(n));
    EXPECT_EQ(rows.count("again|k150"), 1u);
    EXPECT_EQ(rows.count("t149|k149"), 1u);
    EXPECT_EQ(rows.count("none"), 0u);
}

TEST_F(RoadTest, ACacheBrokenDuringTheUpdateIsDeactivated) {
    cachedIndex(100);
    TvxError error;
    auto u = road(false);
    ASSERT_TRUE(u->ivCacheIsActive);
    ASSERT_EQ(u->cacheGetIndexSHM(error), 0u) << describe(error);
    // One slot per document indexed: keys 1 and 2 leave the cache, key 3
    // is the first whose new number lies beyond the slots.
    ASSERT_EQ(u->ivIndexSHMPtr->getMaxNumberDocs(), 100u);
    run("DELETE FROM {S}.DOCS WHERE ID1 <= 2");
    run("UPDATE {S}.DOCS SET DOC = 'changed' || CAST(ID1 AS VARCHAR(5)) WHERE ID1 BETWEEN 3 AND 5");
    ASSERT_EQ(TvxEventTable::clearEvents(*ix_, *dconn_, error), 0u) << describe(error);
    uint32_t errors = 0;
    EXPECT_EQ(update(*u, 1, 0, errors), 0u);
    EXPECT_EQ(errors, 2u);  // the key's event and 264
    EXPECT_FALSE(u->ivCacheIsActive);
    EXPECT_EQ(keyedEvents(), "3:271");
    EXPECT_EQ(eventsOf(264), 1);
    EXPECT_EQ(cached(3), "no entry");
    // The keys after it are indexed without the cache.
    EXPECT_EQ(found("changed3"), 1);
    EXPECT_EQ(found("changed5"), 1);
    EXPECT_EQ(u->ivUpdateStatus.documentsUpdated, 3);
    EXPECT_EQ(u->ivUpdateStatus.documentsDeleted, 2);
    forget(u);
}

TEST_F(RoadTest, AnUpdateLockHeldElsewhereIsAnEventWithoutStartOrEnd) {
    auto d = road();
    auto other = this->other("U");
    uint32_t errors = 0;
    EXPECT_NE(update(*d, 0, 0, errors), 0u);
    EXPECT_EQ(errors, 1u);
    const std::string written = events();
    EXPECT_EQ(written.find('3'), std::string::npos) << written;
    EXPECT_EQ(written.find('4'), std::string::npos) << written;
    EXPECT_NE(written, "none");
    other->send("release 0");
    EXPECT_EQ(other->line(), "0 0 0 0");
    forget(d);
}

// ---- A capture-fed index

// An index whose changes come from the capture stand-in's change-data
// table CAP<pid>.CDDOCS over the test's DOCS, as the catalog holds one.
struct CaptureIndex : Index {
    using Index::Index;
    using Index::ivRemoteSource;
    using Index::ivReplicationCapture;
    using Index::LOCALCONTROLSCHEMA;
    using Index::SERVERTYPE;
};

class CaptureRoadTest : public CacheTest {
protected:
    void SetUp() override {
        CacheTest::SetUp();
        if (HasFatalFailure()) return;
        control_ = "CAP" + std::to_string(::getpid());
        hosttest::admin("DROP SCHEMA IF EXISTS " + captureSchema(control_) + " CASCADE;");
        ASSERT_TRUE(hosttest::admin("SELECT xdqhost.capture_create_control('" + control_ +
                                    "'); SELECT xdqhost.capture_register('" + control_ + "', '" + schema_ +
                                    "', 'DOCS', '" + control_ + "', 'CDDOCS');"));
        TvxError error;
        auto ix = std::make_unique<CaptureIndex>(
            settings_.identifier, "USR", "IDX1", settings_.indexDirectory, settings_.workDirectory, "EVS",
            "EVT", "EVVS", "EVVN", "D(*)H(*)M(0)", schema_, "DOCS", "DOC", static_cast<int>(databaseCcsid_),
            "EN_US", kTextFormat, true, "", *dconn_, error);
        ASSERT_EQ(ix->setIncrementalUpdate(control_, "CDDOCS", "", "", "", "", "", "", "", error), 0u);
        ix->setNodeInfo({0}, error);
        ASSERT_EQ(ix->checkAndFinalize(*dconn_, error), 0u) << describe(error);
        ix->ivReplicationCapture = true;
        ix->ivRemoteSource = false;
        ixtest::setBytes(ix->LOCALCONTROLSCHEMA, control_);
        ixtest::setBytes(ix->SERVERTYPE, "XDQ");
        ix_ = std::move(ix);
        std::unique_ptr<TvxLogTable> log(TvxLogTable::newTvxLogTable(*ix_, 0, *dconn_, error));
        ASSERT_TRUE(log != nullptr && holdsNoError(error)) << describe(error);
        ASSERT_EQ(log->startTrackChanges(error), 0u) << describe(error);
        ASSERT_EQ(dconn_->commit(error), 0u) << describe(error);
    }
    void TearDown() override {
        TvxError error;
        if (conn_) conn_->rollback(error);
        if (dconn_) dconn_->rollback(error);
        hosttest::admin("DROP SCHEMA IF EXISTS " + captureSchema(control_) + " CASCADE;");
        CacheTest::TearDown();
    }
    void captureRun() { ASSERT_TRUE(hosttest::admin("SELECT xdqhost.capture_run('" + control_ + "');")); }
    std::string synchpoints() { return captureSynchpoints(control_); }
    unsigned update(int mode, const std::string& bound) {
        UpdateMode::set(*ix_, mode);
        TvxError error;
        auto d = driver();
        d->setRangeUpperBound(bound);
        uint32_t errors = 9;
        const unsigned rc = d->synchronizeXDQAndIndex(*ix_, 1, 0, false, errors, error);
        EXPECT_EQ(errors, 0u);
        return rc;
    }
    int64_t found(const std::string& word) {
        return documentsWith(settings_.identifier, settings_.indexDirectory + "/NODE0000", word);
    }
    std::string control_;
};

TEST_F(CaptureRoadTest, AGivenBoundIsReadUpToAndNotAcknowledged) {
    titled(2);
    captureRun();
    { auto d = created(); }
    ASSERT_EQ(update(0, ""), 0u);
    ASSERT_EQ(found("word1"), 1);

    // The update command's range: its bound fixed, then a later change.
    run("UPDATE {S}.DOCS SET DOC = 'inside' WHERE ID1 = 1");
    captureRun();
    std::string bound;
    {
        TvxError error;
        std::unique_ptr<TvxLogTable> log(TvxLogTable::newTvxLogTable(*ix_, 0, *dconn_, error));
        ASSERT_EQ(log->determineSequenceIdRange(error), 0u) << describe(error);
        ASSERT_EQ(static_cast<TvxLogTableCapture&>(*log).getRangeUpperBound(bound, error), 0u);
        ASSERT_EQ(dconn_->commit(error), 0u);
    }
    run("UPDATE {S}.DOCS SET DOC = 'outside' WHERE ID1 = 2");
    captureRun();
    const std::string acknowledged = synchpoints();

    EXPECT_EQ(update(1, bound), 0u);
    EXPECT_EQ(found("inside"), 1);
    EXPECT_EQ(found("outside"), 0);
    EXPECT_EQ(synchpoints(), acknowledged);

    // Without a bound the run reads to the capture's end and acknowledges.
    EXPECT_EQ(update(1, ""), 0u);
    EXPECT_EQ(found("outside"), 1);
    EXPECT_NE(synchpoints(), acknowledged);
}

// ---- The update utilities

// The host's disk information as the test sets it.
struct Disk {
    static inline int64_t freeKilobytes = 0;
    static inline uint32_t status = 0;
    static inline int32_t result = 0;
    static int32_t info(const HostDiskInfoRequest*, HostDiskInformation* disk) {
        disk->values[1].value = static_cast<uint64_t>(freeKilobytes) * 1024;
        disk->values[1].status = status;
        return result;
    }
};

class UtilitiesTest : public RoadTest {
protected:
    void TearDown() override {
        TvxUpdateIndexUtilities::setDiskInfoFunction(nullptr);
        RoadTest::TearDown();
    }
    std::string partition() { return settings_.indexDirectory + "/NODE0000"; }
    int64_t indexSize() {
        TvxError error;
        int64_t size = 0;
        EXPECT_EQ(TvxUtilities::getTotalIndexSpace(settings_.identifier, partition(), &size, error), 0u);
        return size;
    }
    unsigned check(int64_t freeKilobytes, TvxError& error) {
        Disk::freeKilobytes = freeKilobytes;
        return TvxUpdateIndexUtilities::checkDiskSpace(*dconn_, *ix_, hosttest::kAlias, instance_, error);
    }
};

TEST_F(UtilitiesTest, TheDiskSpaceCheck) {
    TvxUpdateIndexUtilities::setDiskInfoFunction(Disk::info);
    fill(100);
    auto d = road();
    uint32_t errors = 0;
    ASSERT_EQ(update(*d, 0, 0, errors), 0u);
    forget(d);
    const auto logged = [&](int rows) {
        run("DELETE FROM XDQEXT.LOGRD");
        for (int i = 0; i < rows; ++i) logRow(0, 100 + i, "p");
    };
    struct Case {
        const char* what;
        int64_t freeKilobytes;
        uint32_t status;
        int32_t result;
        unsigned expected;
    };
    const auto table = [&](const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            Disk::status = c.status;
            Disk::result = c.result;
            TvxError error;
            EXPECT_EQ(check(c.freeKilobytes, error), c.expected) << c.what << ": " << describe(error);
            EXPECT_EQ(error.currentEntry().errorCode, c.expected == 0 ? 1 : 310) << c.what;
        }
    };
    // The index as it is: (size + size x 50 / 100) x 3.
    const int64_t size = indexSize();
    ASSERT_GT(size, 0);
    logged(50);
    const int64_t needed = (size + size * 50 / 100) * 3;
    table({{"as much free as needed", needed, 0, 0, 1},
           {"one more", needed + 1, 0, 0, 0},
           {"a partial record", needed, 0, HOST_RC_PARTIAL_INFO, 1},
           {"free space marked invalid", 0, 1, 0, 0},
           {"no disk information", 0, 0, HOST_RC_NOT_FOUND, 0}});
    logged(0);
    table({{"empty log", size * 3, 0, 0, 1}, {"empty log, one more", size * 3 + 1, 0, 0, 0}});

    // Every document removed: none counts as one.
    run("DELETE FROM {S}.DOCS");
    d = road(false);
    ASSERT_EQ(update(*d, 1, 0, errors), 0u);
    forget(d);
    const int64_t emptied = indexSize();
    ASSERT_GT(emptied, 0);
    logged(50);
    table({{"no documents", (emptied + emptied * 50) * 3, 0, 0, 1},
           {"no documents, one more", (emptied + emptied * 50) * 3 + 1, 0, 0, 0}});
}

TEST_F(UtilitiesTest, ResultsAndMessage192) {
    titled(2);
    auto d = road();  // the engine index
    forget(d);
    struct Case {
        const char* what;
        int mode;
        std::function<void()> before;
        unsigned result;
        int kind; /* of 192; 0 none */
    };
    std::unique_ptr<lmproc::Child> holder;
    const std::vector<Case> cases = {
        {"a clean load", 0, [] {}, 0, 0},
        {"a document event", 1, [&] { logRow(0, 9, "k9"); }, 4, TVX_ERROR_WARNING},
        {"the lock held elsewhere", 1, [&] { holder = other("U"); }, 1, TVX_ERROR_TVX},
    };
    for (const Case& c : cases) {
        UpdateMode::set(*ix_, c.mode);
        c.before();
        TvxError error;
        EXPECT_EQ(TvxUpdateIndexUtilities::performUpdateOnSingleNode(*dconn_, 1, 0, false, *ix_, error),
                  c.result)
            << c.what;
        if (c.kind == 0) {
            EXPECT_TRUE(holdsNoError(error)) << c.what << ": " << describe(error);
        } else {
            EXPECT_EQ(failureOf(error), (Failure{192, {"EVVS", "EVVN"}})) << c.what;
            EXPECT_EQ(error.currentEntry().kind, c.kind) << c.what;
            EXPECT_EQ(error.currentEntry().traceCount, 1) << c.what;
        }
    }
    holder->send("release 0");
    EXPECT_EQ(holder->line(), "0 0 0 0");
    EXPECT_EQ(found("word1"), 1);
}

TEST_F(UtilitiesTest, AThrownErrorIsAFailureWithEveryEntry) {
    titled(1);
    auto d = road();
    forget(d);
    UpdateMode::set(*ix_, 0);
    // The run's first commit throws; the recording of the error commits.
    bool thrownOnce = false;
    dconn_->onCommit = [&thrownOnce] {
        if (std::exchange(thrownOnce, true)) return;
        TvxErrorThrowable thrown;
        thrown.setTvxError(283, 7, 11);
        thrown.ivErrorInfo.entries[thrown.ivErrorInfo.current].diag.nativeError = -911;
        throw thrown;
    };
    TvxError error;
    EXPECT_EQ(TvxUpdateIndexUtilities::performUpdateOnSingleNode(*dconn_, 1, 0, false, *ix_, error), 1u);
    dconn_->onCommit = nullptr;
    EXPECT_EQ(error.currentEntry().errorCode, 192);
    bool kept = false;
    for (const TvxErrorEntry& e : error.ivErrorInfo.entries)
        kept |= e.errorCode == 283 && e.reason == 11 && e.functionId == 7 && e.diag.nativeError == -911;
    EXPECT_TRUE(kept);
    EXPECT_EQ(eventsOf(283), 1);
    EXPECT_EQ(locks(), "none");
}

}  // namespace
