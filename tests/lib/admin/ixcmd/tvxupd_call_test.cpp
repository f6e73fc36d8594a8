// A text index defined, loaded, kept current and searched from SQL end to
// end, on a kit instance of the test's own whose installation holds the
// real administration server and workers. The test prepares the database:
// the catalog and the search functions through executeDDL, the defaults
// and formats rows, the administration procedure; the instance owner runs
// the lock service. CREATE INDEX given to TvxAdministration goes through the
// procedure; UPDATE INDEX given to the front end xdqtext run as the
// instance owner runs in that process (client execution, the update itself
// in the process); UPDATE INDEX of a login role with DATAACCESS goes
// through the procedure to the administration server. After each update
// the index is searched from SQL with the arguments its catalog rows hold.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <utility>

#include "ixcmd_kit.h"
#include "tvxadmin.h"
#include "tvxtrans.h"

namespace {

using namespace ixcmdtest;
using namespace host::cli;

const char* const kRole = "TVXUPDDA";
const char* const kPassword = "Upd-121-da";
const char* const kDropProcedures =
    "DO $$DECLARE r regprocedure; BEGIN FOR r IN SELECT p.oid FROM pg_proc p JOIN pg_namespace n ON n.oid = "
    "p.pronamespace WHERE n.nspname = 'xdqext' AND p.proname = 'tvxsrvsp' LOOP EXECUTE 'DROP ROUTINE ' || r; "
    "END LOOP; END$$;";
const std::vector<std::pair<int, std::string>> kDocs = {{1, "apple kiwi"},
                                                        {2, "banana cherry"},
                                                        {3, "apple apple banana"},
                                                        {4, "cherry melon"},
                                                        {5, "kiwi melon"}};

std::string ddl(const char* script) { return std::string(TVX_TEST_INSTALL) + "/xdqext/ddl/" + script; }

class TextIndexFromSql : public locktest::LockTable {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(hosttest::useTestInstance());
        ASSERT_TRUE(loginRole(kRole, kPassword));
    }
    void SetUp() override {
        LockTable::SetUp();
        if (HasFatalFailure()) return;
        TvxError error;
        ASSERT_EQ(TvxUtilities::executeDDL(ddl("tvxcudf.ddl"), false, *conn_, error), 0u) << describe(error);
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
        functions_ = true;
        procedure(true);
        if (HasFatalFailure()) return;
        ASSERT_EQ(TvxUtilities::grantDBADMAuthority(conn_->getInstanceName(), *conn_, error), 0u)
            << describe(error);
        ASSERT_EQ(conn_->commit(error), 0u);
        const std::string inst = hosttest::kitRoot() + "/" + hosttest::kInstance;
        struct stat pg {};
        ASSERT_EQ(::stat((inst + "/pg").c_str(), &pg), 0);
        const auto own = [&](const std::string& path) { return ::chown(path.c_str(), pg.st_uid, pg.st_gid); };
        for (const auto& [name, program] : {std::pair<std::string, std::string>{"tvxprcrx", TVX_PRCRX},
                                            {"tvxprupx", TVX_PRUPX},
                                            {"tvxprdrx", TVX_PRDRX},
                                            {"tvxcsdem", TVX_UNSCHEDULER}}) {
            const std::string worker = std::string(TVX_TEST_INSTALL) + "/bin/" + name;
            ::unlink(worker.c_str());
            ASSERT_EQ(::symlink(program.c_str(), worker.c_str()), 0) << name;
        }
        // The distribution's work folder and the index's directories, the
        // owner's.
        if (::mkdir((inst + "/tmp").c_str(), 0700) == 0) {
            ASSERT_EQ(own(inst + "/tmp"), 0);
        }
        directory_ = inst + "/tvxupd-ix";
        std::filesystem::remove_all(directory_);
        // The partition's folder as the workers make it: the owner's alone.
        for (const char* dir : {"", "/NODE0000"}) {
            ASSERT_EQ(::mkdir((directory_ + dir).c_str(), *dir == '\0' ? 0755 : 0700), 0);
            ASSERT_EQ(own(directory_ + dir), 0);
        }
        config_ = inst + "/tvxupd-lm.cfg";
        locks_ = ownersLockService(TVX_LM_STANDIN, config_);
        ASSERT_EQ(locks_->line(), "ready");

        insert("TFORMATS",
               {{"SOURCEIDENTIFIER", "100000"}, {"SOURCENAME", "'TEXT'"}, {"TARGETIDENTIFIER", "100000"}});
        for (const char* name : {"INDEXDIRECTORY", "WORKDIRECTORY"})
            insert(
                "TDBDEFAULTS",
                {{"NAME", std::string("'") + name + "'"}, {"VALUE", "'" + directory_ + "'"}, {"TYPE", "1"}});
        run("CREATE TABLE {S}.DOCS (ID INTEGER NOT NULL PRIMARY KEY, BODY VARCHAR(200))");
        for (const auto& [id, body] : kDocs)
            run("INSERT INTO {S}.DOCS VALUES (" + std::to_string(id) + ", '" + body + "')");
        // What the role's client half reads, and its authority.
        for (const char* table : {"TTEXTINDEXES", "TTEXTCOLUMNS"})
            run("GRANT SELECT ON TABLE XDQEXT." + std::string(table) + " TO USER " + kRole);
        run(std::string("GRANT DATAACCESS ON DATABASE TO USER ") + kRole);
    }
    void TearDown() override {
        if (created_) {
            const Outcome dropped = administration("DROP INDEX " + index() + " FOR TEXT");
            EXPECT_EQ(dropped.result, 0u) << dropped.message;
        }
        if (conn_) {
            TvxError error;
            conn_->rollback(error);
            run(std::string("REVOKE DATAACCESS ON DATABASE FROM USER ") + kRole);
            if (functions_) TvxUtilities::executeDDL(ddl("tvxdudf.ddl"), true, *conn_, error);
            conn_->commit(error);
        }
        hosttest::admin(kDropProcedures);
        if (locks_) {
            locks_->closeInput();
            locks_->wait();
        }
        std::filesystem::remove_all(directory_);
        ::unlink(config_.c_str());
        LockTable::TearDown();
    }

    // The administration procedure made or dropped.
    void procedure(bool made) {
        ASSERT_TRUE(hosttest::admin(kDropProcedures));
        if (!made) return;
        TvxError error;
        ASSERT_EQ(TvxStoredProcedure::createProcedure(*conn_, error), 0u) << describe(error);
        ASSERT_EQ(conn_->commit(error), 0u);
    }

    std::string index() const { return schema_ + ".DOCIX"; }

    struct Outcome {
        uint32_t result;
        std::string message;
    };
    // A command text given to the administration entry point here, with
    // the connection clause.
    Outcome administration(const std::string& text, const std::string& user = "") {
        TvxAdministration command(1208, text + " CONNECT TO TVXDB" + user);
        const uint32_t result = command.executeCommand();
        return {result, command.getMessage()};
    }
    // UPDATE INDEX given to the front end, run as the instance owner in a
    // process of its own: its exit code and what it printed.
    std::pair<int, std::string> updateAsOwner() {
        const std::string inst = hosttest::kitRoot() + "/" + hosttest::kInstance;
        tvxtest::ChildProcess frontEnd(
            "/bin/bash", {TVX_TEST_KIT, "exec", hosttest::kitRoot(), "--instance", hosttest::kInstance, "--",
                          "/usr/bin/env", "ODBCINI=" + inst + "/odbc.ini", "ODBCSYSINI=" + inst, TVX_XDQTEXT,
                          "UPDATE", "INDEX", index(), "FOR", "TEXT", "CONNECT", "TO", "TVXDB"});
        frontEnd.closeInput();
        std::string printed;
        for (std::string line = frontEnd.line(); !line.empty(); line = frontEnd.line())
            printed += line + "\n";
        return {frontEnd.wait(), printed};
    }

    // The IDs of the rows whose text holds `word`, searched from SQL with the
    // index's identifier and property string as its catalog rows hold them.
    std::set<int> found(const std::string& word) {
        const std::string ofIndex = " WHERE I.INDEXSCHEMA = '" + schema_ + "' AND I.INDEXNAME = 'DOCIX'";
        std::set<int> ids;
        for (const auto& row : query(hosttest::compose(
                 "SELECT ID FROM {S}.DOCS WHERE XDQEXT.TEXTMATCH(SYSTARQ.PACK_TEXT_KEY(ID), (SELECT "
                 "I.INDEXIDENTIFIER FROM XDQEXT.TTEXTINDEXES I" +
                     ofIndex +
                     "), '', (SELECT C.INDEXPROPERTIES FROM XDQEXT.TTEXTCOLUMNS C, XDQEXT.TTEXTINDEXES I" +
                     ofIndex + " AND C.INDEXIDENTIFIER = I.INDEXIDENTIFIER), '\"" + word + "\"') = 1",
                 schema_)))
            ids.insert(std::stoi(row.at(0)));
        // The read's locks would keep a later command from changing DOCS.
        SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
        return ids;
    }
    // The rows of the index's event table above the informational ones (the
    // update's start, end and merge notes), "<severity> <reason>" each.
    std::string events() {
        std::string id = firstColumn("SELECT indexidentifier FROM xdqext.ttextindexes WHERE indexschema = '" +
                                         schema_ + "' AND indexname = 'DOCIX'",
                                     "");
        for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return firstColumn(
            "SELECT severity || ' ' || reason FROM xdqext.tevent" + id + " WHERE severity <> 1 ORDER BY 1",
            "\n");
    }

    std::string directory_, config_;
    std::unique_ptr<tvxtest::ChildProcess> locks_;
    bool functions_ = false;
    bool created_ = false;
};

TEST_F(TextIndexFromSql, DefinedLoadedKeptCurrentAndSearched) {
    const Outcome created =
        administration("CREATE INDEX " + index() + " FOR TEXT ON " + schema_ + ".DOCS (BODY)");
    ASSERT_EQ(created.result, 0u) << created.message;
    created_ = true;

    // The first update by the owner, in its own process: the procedure is
    // gone meanwhile, so nothing but client execution can run it.
    procedure(false);
    const auto [loaded, printed] = updateAsOwner();
    ASSERT_EQ(loaded, 0) << printed;
    procedure(true);
    EXPECT_EQ(found("apple"), (std::set<int>{1, 3}));
    EXPECT_EQ(found("kiwi"), (std::set<int>{1, 5}));
    EXPECT_EQ(found("melon"), (std::set<int>{4, 5}));
    EXPECT_EQ(found("nosuchword"), (std::set<int>{}));

    // Logged changes, applied by the next update.
    run("INSERT INTO {S}.DOCS VALUES (6, 'grape kiwi')");
    run("UPDATE {S}.DOCS SET BODY = 'grape only' WHERE ID = 1");
    run("DELETE FROM {S}.DOCS WHERE ID = 4");
    const auto [updated, printedAgain] = updateAsOwner();
    ASSERT_EQ(updated, 0) << printedAgain;
    EXPECT_EQ(found("grape"), (std::set<int>{1, 6}));  // the added row, the changed text's new word
    EXPECT_EQ(found("apple"), (std::set<int>{3}));     // not by its old one
    EXPECT_EQ(found("kiwi"), (std::set<int>{5, 6}));
    EXPECT_EQ(found("melon"), (std::set<int>{5}));  // the deleted row gone

    // The same by a role with DATAACCESS, connected with its password:
    // through the procedure and the administration server.
    run("INSERT INTO {S}.DOCS VALUES (7, 'plum')");
    run("UPDATE {S}.DOCS SET BODY = 'plum banana' WHERE ID = 3");
    const Outcome byRole = administration("UPDATE INDEX " + index() + " FOR TEXT",
                                          std::string(" USER ") + kRole + " USING " + kPassword);
    ASSERT_EQ(byRole.result, 0u) << byRole.message;
    EXPECT_EQ(found("plum"), (std::set<int>{3, 7}));
    EXPECT_EQ(found("apple"), (std::set<int>{}));
    EXPECT_EQ(found("banana"), (std::set<int>{2, 3}));

    EXPECT_EQ(events(), "");
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
}

}  // namespace
