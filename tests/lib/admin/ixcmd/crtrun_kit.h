// The CREATE INDEX run tests' fixture: the kit's database with the catalog
// script's tables, the server command built by the server factory from
// command texts. The workers and the scheduler control program are the
// recording program, run under their names from an installation of the
// test's own; what it saw of the catalog and the lock table while it ran
// shows what was committed before it started. The identifiers come from a
// clock of the test's: the n-th asked for (from 0) is "IX" and n as seconds,
// minutes and hours. A table space over the partitions 2, 0 and 1 holds
// the table SPREAD.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "crtcmd_kit.h"
#include "ixcmd_installed.h"
#include "lib/admin/factory/tvxcmdfac.h"

namespace ixcmdtest {

inline int64_t gSecond = 0;
inline int64_t testClock() { return 1000 * gSecond++; }
inline void noSleep(uint32_t) {}

// The n-th identifier of the test clock (n below 60).
inline std::string identifier(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "IX%2.2d0000", n);
    return text;
}

class CreateRun : public CreateOn<Installed> {
protected:
    CreateRun()
        : CreateOn<Installed>({{"tvxprcrx", TVX_TEST_RECORDER},
                               {"tvxprdrx", TVX_TEST_RECORDER},
                               {"tvxprdec", TVX_TEST_RECORDER},
                               {"tvxcsdem", TVX_TEST_RECORDER}}) {}

    void SetUp() override {
        CreateOn<Installed>::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(hosttest::admin(kDropIndexTables));
        // The kit instance's databases, read through the test's instance
        // folder.
        const std::string inst = hosttest::kitRoot() + "/" + hosttest::kInstance;
        for (const char* name : {"dbdir", "db"})
            ASSERT_EQ(
                ::symlink((inst + "/" + name).c_str(), scratch_.file(std::string("IXI/") + name).c_str()), 0);
        run("GRANT CONTROL ON TABLE {S}.DOCS TO USER " + std::string(kUser));
        // A table space over three partitions, for the index on SPREAD.
        ASSERT_TRUE(hosttest::admin(
            kDropSpace + std::string("INSERT INTO xdqhost.nodegroups VALUES ('CRRGROUP3', ARRAY[2, 0, 1]); "
                                     "INSERT INTO xdqhost.tablespaces VALUES ('CRRSPACE3', 83, 'A', "
                                     "'CRRGROUP3');")));
        run("CREATE TABLE {S}.SPREAD (K INTEGER NOT NULL PRIMARY KEY, D VARCHAR(100)) IN CRRSPACE3");
        run("GRANT CONTROL ON TABLE {S}.SPREAD TO USER " + std::string(kUser));
        std::ofstream(scratch_.file("IXI/xdqnodes.cfg")) << "0 localhost 0\n1 localhost 1\n2 localhost 2\n";
        ::setenv("TVX_CRTTEST_SOCKET", hosttest::socketDir().c_str(), 1);
        gSecond = 0;
        TvxUtilities::setIdentifierClock(testClock, noSleep);
    }
    void TearDown() override {
        TvxUtilities::setIdentifierClock(nullptr, nullptr);
        ::unsetenv("TVX_CRTTEST_SOCKET");
        if (conn_) {
            TvxError error;
            conn_->rollback(error);
        }
        hosttest::admin(kDropIndexTables);
        CreateOn<Installed>::TearDown();  // the test's tables first: they name the table space
        hosttest::admin(kDropSpace);
    }

    static constexpr const char* kDropSpace =
        "DELETE FROM xdqhost.tablespaces WHERE tbspace = 'CRRSPACE3'; DELETE FROM xdqhost.nodegroups WHERE "
        "ngname = 'CRRGROUP3';";
    // What the indexes of a test left in schema XDQEXT.
    static constexpr const char* kDropIndexTables =
        "DO $$DECLARE r record; BEGIN FOR r IN SELECT table_name, table_type FROM information_schema.tables "
        "WHERE table_schema = 'xdqext' AND table_name ~ '^(tevent|event|tlog|log)?ix[0-9]{6}$' ORDER BY "
        "table_type DESC LOOP EXECUTE CASE WHEN r.table_type = 'VIEW' THEN 'DROP VIEW IF EXISTS xdqext.' "
        "ELSE 'DROP TABLE IF EXISTS xdqext.' END || r.table_name || ' CASCADE'; END LOOP; END$$;";

    // CREATE INDEX {S}.IDXC FOR TEXT ON {S}.<table> (D) and `clauses`, built
    // by the server factory for `user` and run on the test's connection.
    uint32_t create(const std::string& clauses, TvxError& error, const std::string& user = kUser,
                    const std::string& table = "DOCS") {
        TvxServerCommandFactory factory(hosttest::kAlias, user);
        uint32_t result = 0;
        const std::string text =
            "CREATE INDEX " + schema_ + ".IDXC FOR TEXT ON " + schema_ + "." + table + " (D) " + clauses;
        std::unique_ptr<TvxCommand> command(factory.createCommand(1208, text, result, error));
        if (command == nullptr) return result;
        return installed([&] { return command->executeCommand(conn_.get(), error); });
    }

    std::string calls() { return readFile(scratch_.file("calls")); }
    std::string file(const std::string& program, int partition, const char* kind) {
        return readFile(scratch_.file(program + "." + std::to_string(partition) + kind));
    }
    void fails(const std::string& program, int partition, int code) {
        std::ofstream(scratch_.file(program + "." + std::to_string(partition) + ".do")) << code;
    }
    std::string workerParameters(const std::string& id) {
        return "STRING\r\n-i " + conn_->getInstanceName() + "\r\n-d TVXDB\r\n-x " + id +
               "\r\nWORD32\r\n-c 1208\r\nNODE\r\n-n\r\nEND\r\n";
    }

    // As another session sees them: the tables, views and indexes of
    // schema XDQEXT named after `id`, and the triggers of the test's schema.
    std::string objects(const std::string& id) {
        return firstColumn(
            "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname "
            "= "
            "'xdqext' AND c.relname LIKE '%ix" +
            id.substr(2) +
            "%' UNION ALL SELECT DISTINCT trigger_name FROM information_schema.triggers WHERE "
            "event_object_schema = '" +
            pg_ + "' ORDER BY 1");
    }
    // The index rows in TTEXTINDEXES, TTEXTCOLUMNS (with properties),
    // TCONFIGURATION and TMODELS, by identifier.
    std::string catalogRows(const std::string& id) {
        const std::string where = " WHERE indexidentifier = '" + id + "'";
        return firstColumn("SELECT count(*) FROM xdqext.ttextindexes" + where, "") +
               firstColumn(
                   "SELECT count(*) FROM xdqext.ttextcolumns" + where + " AND indexproperties IS NOT NULL",
                   "") +
               firstColumn("SELECT count(*) > 0 FROM xdqext.tconfiguration" + where, "") +
               firstColumn("SELECT count(*) FROM xdqext.tmodels" + where, "");
    }
    // The lines of a text in sorted order (the partitions run in parallel).
    static std::vector<std::string> sortedLines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    }
};

}  // namespace ixcmdtest
