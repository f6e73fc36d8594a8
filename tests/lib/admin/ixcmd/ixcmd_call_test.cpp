// The index commands end to end: the client command sends its text through
// the administration procedure to the real administration server of a kit
// instance of the test's own, whose server command does the work.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

#include "ixcmd_kit.h"
#include "lib/admin/factory/tvxcmdfac.h"
#include "tests/lib/util/driver/driver_search_kit.h"
#include "tests/support/child_process.h"
#include "tvxadmin.h"
#include "tvxcache.h"
#include "tvxevtbl.h"
#include "tvxformats.h"
#include "tvxftidx.h"
#include "tvxixex.h"
#include "tvxtrans.h"

namespace {

using namespace ixcmdtest;

const char* const kDropProcedures =
    "DO $$DECLARE r regprocedure; BEGIN FOR r IN SELECT p.oid FROM pg_proc p JOIN pg_namespace n ON n.oid = "
    "p.pronamespace WHERE n.nspname = 'xdqext' AND p.proname = 'tvxsrvsp' LOOP EXECUTE 'DROP ROUTINE ' || r; "
    "END LOOP; END$$;";

// A client command that sends its text without any check of its own: a
// request forged past the client's checks, or a command whose client half
// is not the test's concern.
struct Unchecked : TvxClientCommand {
    using TvxClientCommand::TvxClientCommand;
    uint32_t checkRequest(TvxError&) override { return 0; }
};

class ThroughTheProcedure : public IndexDb {
protected:
    void SetUp() override {
        IndexDb::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(hosttest::admin(kDropProcedures));
        TvxError error;
        ASSERT_EQ(TvxStoredProcedure::createProcedure(*conn_, error), 0u) << describe(error);
        ASSERT_EQ(TvxUtilities::grantDBADMAuthority(conn_->getInstanceName(), *conn_, error), 0u)
            << describe(error);
        ASSERT_EQ(conn_->commit(error), 0u);
    }
    void TearDown() override {
        if (conn_) {
            TvxError error;
            conn_->rollback(error);
        }
        hosttest::admin(kDropProcedures);
        IndexDb::TearDown();
    }

    // The client half the factory makes of the text, run on the test's
    // connection.
    uint32_t send(const std::string& text, TvxError& error) {
        TvxClientCommandFactory factory;
        uint32_t result = 0;
        std::unique_ptr<TvxCommand> client(factory.createCommand(1208, text, result, error));
        if (client == nullptr) return result;
        return client->executeCommand(conn_.get(), error);
    }
};

TEST_F(ThroughTheProcedure, ClearEventsEmptiesTheEventTable) {
    events(3);
    TvxError error;
    EXPECT_EQ(send("CLEAR EVENTS FOR INDEX " + std::string(kUser) + ".IDX1 FOR TEXT COMMITCOUNT 2", error),
              0u)
        << describe(error);
    EXPECT_EQ(eventRows(), 0);
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
}

TEST_F(ThroughTheProcedure, TheServersRefusalComesBack) {
    run("UPDATE XDQEXT.TTEXTINDEXES SET CACHEOPTION = 0");
    TvxError error;
    EXPECT_EQ(send("ACTIVATE CACHE FOR INDEX " + std::string(kUser) + ".IDX1 FOR TEXT", error), 1u);
    EXPECT_EQ(entryOf(error).reason, 203);
    EXPECT_EQ(entryOf(error).inserts, (std::vector<std::string>{kUser, "IDX1"}));
}

// The index's cache made and removed by the real workers: the
// installation's bin folder holds tvxpracc, tvxpralx, tvxprcrx, tvxprdec, tvxprdrx and tvxprupx, and as
// tvxcsdem a program that accepts only the notice taking an index off the schedule (no scheduler runs); the
// instance runs the lock service of the lock manager tests' stand-in as its owner, and the index is a real
// engine index of the index library over a table of the test's schema, its directory the owner's.
class ActivateThroughTheProcedure : public ThroughTheProcedure {
protected:
    void SetUp() override {
        ThroughTheProcedure::SetUp();
        if (HasFatalFailure()) return;
        for (const auto& [name, program] : {std::pair<std::string, std::string>{"tvxpracc", TVX_PRACC},
                                            {"tvxpralx", TVX_PRALX},
                                            {"tvxprcrx", TVX_PRCRX},
                                            {"tvxprdec", TVX_PRDEC},
                                            {"tvxprdrx", TVX_PRDRX},
                                            {"tvxprupx", TVX_PRUPX},
                                            {"tvxcsdem", TVX_UNSCHEDULER}}) {
            const std::string worker = std::string(TVX_TEST_INSTALL) + "/bin/" + name;
            ::unlink(worker.c_str());
            ASSERT_EQ(::symlink(program.c_str(), worker.c_str()), 0) << name;
        }
        const std::string inst = hosttest::kitRoot() + "/" + hosttest::kInstance;
        struct stat pg {};
        ASSERT_EQ(::stat((inst + "/pg").c_str(), &pg), 0);
        owner_ = pg.st_uid;
        group_ = pg.st_gid;
        // The folder of the workers' parameter and error files, the
        // server's to make files in.
        const std::string tmp = inst + "/tmp";
        if (::mkdir(tmp.c_str(), 0700) == 0) {
            ASSERT_EQ(::chown(tmp.c_str(), owner_, group_), 0);
        }
        config_ = inst + "/ixcmd-lm.cfg";
        service_ = ownersLockService(TVX_LM_STANDIN, config_);
        ASSERT_EQ(service_->line(), "ready");
        directory_ = inst + "/ixcmd-ix";
        std::filesystem::remove_all(directory_);
        // The partition's folder as the workers make it: the owner's alone.
        ASSERT_EQ(::mkdir(directory_.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((directory_ + "/NODE0000").c_str(), 0700), 0);
    }
    void TearDown() override {
        if (service_) {
            service_->closeInput();
            service_->wait();
        }
        std::filesystem::remove_all(directory_);
        ::unlink(config_.c_str());
        ThroughTheProcedure::TearDown();
    }

    // The cacheable index CIX over {S}.DOCS, its catalog rows and event
    // table committed, its engine index made and handed to the owner.
    void cachedIndex() {
        run("CREATE TABLE {S}.DOCS (ID INTEGER NOT NULL PRIMARY KEY, DOC VARCHAR(200), TITLE VARCHAR(50))");
        run("INSERT INTO {S}.DOCS VALUES (1, 'one word', 't1')");
        insert("TFORMATS",
               {{"SOURCEIDENTIFIER", "100000"}, {"SOURCENAME", "'TEXT'"}, {"TARGETIDENTIFIER", "100000"}});
        TvxError error;
        uint32_t ccsid = 0;
        ASSERT_EQ(TvxUtilities::getDatabaseCcsid(conn_->getDatabaseAlias(), ccsid, error), 0u);
        TvxTextIndexExtendedInformation ix("IX000009", kUser, "CIX", directory_, directory_, schema_, "CEVT",
                                           schema_, "CEVV", "NONE", schema_, "DOCS", "DOC",
                                           static_cast<int>(ccsid), "EN_US", 100000, true, "", *conn_, error);
        ASSERT_EQ(error.status(), TVX_ERROR_NONE) << describe(error);
        ASSERT_EQ(ix.setCacheColumns("\"TITLE\"", 1, error), 0u) << describe(error);
        ASSERT_EQ(ix.setMaximumCacheSize(4, error), 0u) << describe(error);
        ASSERT_EQ(ix.insertEntries(*conn_, error), 0u) << describe(error);
        ASSERT_EQ(TvxEventTable::createTable(ix, "", *conn_, error), 0u) << describe(error);
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
        {
            TvxFormatTable formats(*conn_, error);
            TvxFullTextIndex driver(*conn_, ix, formats, false, error);
            ASSERT_EQ(error.status(), TVX_ERROR_NONE) << describe(error);
            ASSERT_EQ(driver.engineCreateIndex(error), 0u) << describe(error);
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(directory_))
            ASSERT_EQ(::chown(entry.path().c_str(), owner_, group_), 0) << entry.path();
        ASSERT_EQ(::chown(directory_.c_str(), owner_, group_), 0);
    }
    // The index of cachedIndex with its cache activated.
    void activeCachedIndex() {
        cachedIndex();
        if (HasFatalFailure()) return;
        TvxError error;
        ASSERT_EQ(send("ACTIVATE CACHE FOR INDEX " + std::string(kUser) + ".CIX FOR TEXT", error), 0u)
            << describe(error);
        ASSERT_TRUE(cacheActive());
    }
    // Whether the partition's directory of caches names the index.
    bool cacheActive() {
        TvxError error;
        if (!TvxGlobalSharedMemory::existsGlobalShm(hosttest::kInstance, 0, error)) return false;
        TvxGlobalSharedMemory directory(hosttest::kInstance, 0, error);
        return directory.getIndexMemoryId(hosttest::kAlias, kUser, "CIX", error) != nullptr;
    }

    // The files under the index directory, relative to it.
    std::vector<std::string> indexFiles() {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(directory_))
            if (!entry.is_directory()) files.push_back(entry.path().lexically_relative(directory_).string());
        return files;
    }
    // The index's TTEXTINDEXES and TTEXTCOLUMNS rows and its event table,
    // each "t" when present.
    std::string indexObjects() {
        std::string errors, out;
        for (const std::string& query :
             {std::string("SELECT count(*) > 0 FROM xdqext.ttextindexes WHERE indexidentifier = 'IX000009'"),
              std::string("SELECT count(*) > 0 FROM xdqext.ttextcolumns WHERE indexidentifier = 'IX000009'"),
              "SELECT count(*) > 0 FROM information_schema.tables WHERE table_schema = '" + pg_ +
                  "' AND table_name = 'cevt'"}) {
            const auto found = hosttest::psqlRows(query, &errors);
            out += found.empty() ? "?" : found.at(0).at(0);
        }
        EXPECT_EQ(errors, "");
        return out;
    }

    uid_t owner_ = 0;
    gid_t group_ = 0;
    std::string config_, directory_;
    std::unique_ptr<tvxtest::ChildProcess> service_;
};

TEST_F(ActivateThroughTheProcedure, TheCacheOfACachedIndexBecomesActive) {
    cachedIndex();
    if (HasFatalFailure()) return;
    EXPECT_FALSE(cacheActive());
    TvxError error;
    EXPECT_EQ(send("ACTIVATE CACHE FOR INDEX " + std::string(kUser) + ".CIX FOR TEXT", error), 0u)
        << describe(error);
    EXPECT_TRUE(cacheActive());
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
    // already active: the worker's warning comes back as the partition's
    error.reset();
    EXPECT_EQ(send("ACTIVATE CACHE FOR INDEX " + std::string(kUser) + ".CIX FOR TEXT", error), 4u);
    EXPECT_EQ(entryOf(error).reason, 273);
}

TEST_F(ActivateThroughTheProcedure, DeactivateRemovesTheActiveCache) {
    activeCachedIndex();
    if (HasFatalFailure()) return;
    TvxError error;
    EXPECT_EQ(send("DEACTIVATE CACHE FOR INDEX " + std::string(kUser) + ".CIX FOR TEXT", error), 0u)
        << describe(error);
    EXPECT_FALSE(cacheActive());
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
}

TEST_F(ActivateThroughTheProcedure, DropRemovesEngineIndexCacheAndCatalogRows) {
    activeCachedIndex();
    if (HasFatalFailure()) return;
    TvxError error;
    ASSERT_NE(indexFiles(), std::vector<std::string>{});
    ASSERT_EQ(indexObjects(), "ttt");
    // scheduled: the scheduler must be told "NONE", without a command
    run("UPDATE XDQEXT.TTEXTINDEXES SET UPDATEFREQUENCY = 'D(*)H(*)M(0)' WHERE INDEXIDENTIFIER = 'IX000009'");
    ASSERT_EQ(conn_->commit(error), 0u) << describe(error);

    EXPECT_EQ(send("DROP INDEX " + std::string(kUser) + ".CIX FOR TEXT", error), 0u) << describe(error);
    EXPECT_FALSE(cacheActive());
    EXPECT_EQ(indexFiles(), std::vector<std::string>{});
    EXPECT_EQ(indexObjects(), "fff");
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
    // gone for good: a second DROP finds no index
    error.reset();
    EXPECT_EQ(send("DROP INDEX " + std::string(kUser) + ".CIX FOR TEXT", error), 1u);
}

// ALTER INDEX: a request the server refuses comes back with the server's
// code; a move copies the engine index into the new directory, the catalog
// row names it, and the old directory loses the index's files.
TEST_F(ActivateThroughTheProcedure, AlterMovesTheIndexDirectory) {
    cachedIndex();
    if (HasFatalFailure()) return;
    const auto filesIn = [](const std::string& directory) {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(directory))
            if (!entry.is_directory()) files.push_back(entry.path().lexically_relative(directory).string());
        std::sort(files.begin(), files.end());
        return files;
    };
    const std::vector<std::string> before = filesIn(directory_);
    ASSERT_NE(before, std::vector<std::string>{});
    const std::string target = directory_ + "-moved";
    std::filesystem::remove_all(target);
    ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
    ASSERT_EQ(::chown(target.c_str(), owner_, group_), 0);
    const std::string alter = "ALTER INDEX " + std::string(kUser) + ".CIX FOR TEXT ";

    TvxError error;
    EXPECT_EQ(send(alter, error), 1u);  // no option
    EXPECT_EQ(entryOf(error).reason, 200);
    error.reset();
    EXPECT_EQ(send(alter + "INDEX DIRECTORY " + target, error), 0u) << describe(error);
    EXPECT_EQ(filesIn(target), before);
    EXPECT_EQ(filesIn(directory_), std::vector<std::string>{});
    std::string errors;
    EXPECT_EQ(hosttest::psqlRows("SELECT indexdirectory FROM xdqext.ttextindexes WHERE indexidentifier = "
                                 "'IX000009'",
                                 &errors),
              (std::vector<std::vector<std::string>>{{target}}));
    EXPECT_EQ(errors, "");
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
    std::filesystem::remove_all(target);
}

// A move needs the cache inactive: the real worker refuses it on the
// partition (261/5), and the row keeps the old directory.
TEST_F(ActivateThroughTheProcedure, AlterOfAnIndexWithAnActiveCacheIsRefused) {
    activeCachedIndex();
    if (HasFatalFailure()) return;
    const std::string target = directory_ + "-moved";
    std::filesystem::remove_all(target);
    ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
    ASSERT_EQ(::chown(target.c_str(), owner_, group_), 0);
    TvxError error;
    EXPECT_EQ(send("ALTER INDEX " + std::string(kUser) + ".CIX FOR TEXT INDEX DIRECTORY " + target, error),
              1u);
    EXPECT_EQ(entryOf(error).reason, 261);
    std::string errors;
    EXPECT_EQ(hosttest::psqlRows("SELECT indexdirectory FROM xdqext.ttextindexes WHERE indexidentifier = "
                                 "'IX000009'",
                                 &errors),
              (std::vector<std::vector<std::string>>{{directory_}}));
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(cacheActive());
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
    std::filesystem::remove_all(target);
}

// CREATE INDEX given to the administration entry point: the client half
// checks and sends it, the server half writes the catalog rows and tables
// and runs the real creation worker, which makes the engine index in the
// owner's directory; the real update worker then fills it.
TEST_F(ActivateThroughTheProcedure, CreateIndexMakesRowsTablesAndTheEngineIndex) {
    run("CREATE TABLE {S}.DOCS (ID INTEGER NOT NULL PRIMARY KEY, DOC VARCHAR(200))");
    run("INSERT INTO {S}.DOCS VALUES (1, 'one word')");
    insert("TFORMATS",
           {{"SOURCEIDENTIFIER", "100000"}, {"SOURCENAME", "'TEXT'"}, {"TARGETIDENTIFIER", "100000"}});
    TvxError error;
    ASSERT_EQ(conn_->commit(error), 0u);
    for (const char* dir : {"", "/NODE0000"})
        ASSERT_EQ(::chown((directory_ + dir).c_str(), owner_, group_), 0);
    TvxAdministration create(1208, "CREATE INDEX " + schema_ + ".IDXE FOR TEXT ON " + schema_ +
                                       ".DOCS (DOC) INDEX DIRECTORY " + directory_ + " WORK DIRECTORY " +
                                       directory_ + " CONNECT TO TVXDB");
    EXPECT_EQ(create.executeCommand(), 0u) << create.getMessage();
    std::string errors;
    const auto found = hosttest::psqlRows(
        "SELECT i.indexidentifier, c.columnname FROM xdqext.ttextindexes i JOIN xdqext.ttextcolumns c ON "
        "c.indexidentifier = i.indexidentifier WHERE i.indexschema = '" +
            schema_ + "' AND i.indexname = 'IDXE'",
        &errors);
    ASSERT_EQ(found.size(), 1u) << errors;
    const std::string id = "ix" + found.at(0).at(0).substr(2);
    EXPECT_EQ(found.at(0).at(1), "DOC");
    EXPECT_EQ(hosttest::psqlRows("SELECT count(*) FROM information_schema.tables WHERE table_schema = "
                                 "'xdqext' AND table_name IN ('tevent" +
                                     id + "', 'event" + id + "', 'tlog" + id + "', 'log" + id + "')",
                                 &errors),
              (std::vector<std::vector<std::string>>{{"4"}}));
    EXPECT_NE(indexFiles(), std::vector<std::string>{});  // the engine index of partition 0
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
    // the first update loads the row into that engine index, where a search
    // of the index library finds it
    Unchecked update(TvxCommandInput(1208, "UPDATE INDEX " + schema_ + ".IDXE FOR TEXT"));
    EXPECT_EQ(update.executeCommand(conn_.get(), error), 0u) << describe(error);
    EXPECT_EQ(drivertest::documentsWith(found.at(0).at(0), directory_ + "/NODE0000", "word"), 1);
    EXPECT_EQ(send("DROP INDEX " + schema_ + ".IDXE FOR TEXT", error), 0u) << describe(error);
}

// A caller whose only privilege on the table is SELECT, connected as
// itself, who sends CREATE INDEX past the client's check: the server's own
// check refuses it before anything is written.
TEST_F(ThroughTheProcedure, TheServerRefusesACreateTheClientWouldNotHaveSent) {
    const char* const role = "TVXCRSEL";
    const char* const password = "Crt-119-sel";
    ASSERT_TRUE(loginRole(role, password));
    run("CREATE TABLE {S}.DOCS (ID INTEGER NOT NULL PRIMARY KEY, DOC VARCHAR(200))");
    run("GRANT SELECT ON TABLE {S}.DOCS TO USER " + std::string(role));
    insert("TFORMATS", {{"SOURCEIDENTIFIER", "100000"}, {"SOURCENAME", "'TEXT'"}});
    TvxError error;
    ASSERT_EQ(conn_->commit(error), 0u);
    TvxCLIConnection caller(hosttest::kAlias, role, password, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE) << describe(error);
    Unchecked forged(
        TvxCommandInput(1208, "CREATE INDEX " + schema_ + ".IDXF FOR TEXT ON " + schema_ + ".DOCS (DOC)"));
    EXPECT_EQ(forged.executeCommand(&caller, error), 1u);
    EXPECT_EQ(entryOf(error).reason, 300) << describe(error);
    EXPECT_EQ(entryOf(error).inserts, (std::vector<std::string>{role, schema_, "DOCS"}));
    std::string errors;
    EXPECT_EQ(
        hosttest::psqlRows("SELECT count(*) FROM xdqext.ttextindexes WHERE indexname = 'IDXF'", &errors),
        (std::vector<std::vector<std::string>>{{"0"}}));
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
}

}  // namespace
