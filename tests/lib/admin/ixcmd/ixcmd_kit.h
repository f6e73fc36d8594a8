// What the index commands' kit tests share: the catalog of the kit's
// database with one index over a table of the test's schema and its event
// table, login roles with and without CONTROL on that table, the server
// commands with their protected state in reach, inputs as the parser makes
// them, and the current error entry as values.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/lib/admin/cmdlock/cmdlock_kit.h"
#include "tests/lib/admin/command/command_test_util.h"
#include "tests/support/child_process.h"
#include "tvxcmdin.h"
#include "tvxixcmd.h"
#include "tvxlgtbl.h"

namespace ixcmdtest {

using cmdtest::entryOf;
using cmdtest::fault;
using cmdtest::product;
using utiltest::describe;

// The request's users: one with CONTROL on the index's table (also the
// index schema), one with no authority at all.
inline const char* const kUser = "TVXIXUSR";
inline const char* const kUserRole = "tvxixusr";  // its PostgreSQL role: the host id case-swapped
inline const char* const kNobody = "TVXIXNONE";
inline const char* const kIndex = "IX000001";

// The parsed command of identifier `command` naming the index or table.
inline TvxCommandInput input(int32_t command, const std::string& schema, const std::string& name) {
    TvxCommandInput in(1208, "COMMAND");
    in.ivCommandIdentifier = command;
    if (command == TVX_CMD_RESET_PENDING) {
        in.ivTableSchema = schema;
        in.ivTableName = name;
    } else {
        in.ivIndexSchema = schema;
        in.ivIndexName = name;
    }
    return in;
}

struct Activate : TvxActivateCommand {
    Activate(const TvxCommandInput& in, const std::string& user, TvxError& error)
        : TvxActivateCommand(in, hosttest::kAlias, user, error) {}
    using TvxActivateCommand::activateCache;
    using TvxActivateCommand::createIndexObject;
    using TvxActivateCommand::createNodeList;
    using TvxActivateCommand::execute;
    using TvxActivateCommand::getIndexIdentifier;
    using TvxActivateCommand::getTableName;
    using TvxActivateCommand::getTableSchema;
    using TvxActivateCommand::ivIndexDefinition;
    using TvxActivateCommand::ivIndexSchema;
    using TvxActivateCommand::ivNodeList;
    using TvxActivateCommand::setConnection;
};

struct Clear : TvxClearCommand {
    Clear(const TvxCommandInput& in, const std::string& user, TvxError& error)
        : TvxClearCommand(in, hosttest::kAlias, user, error) {}
    using TvxClearCommand::execute;
    using TvxClearCommand::ivCommitCount;
    using TvxClearCommand::setConnection;
};

struct Reset : TvxResetPendingCommand {
    Reset(const TvxCommandInput& in, const std::string& user, TvxError& error)
        : TvxResetPendingCommand(in, hosttest::kAlias, user, error) {}
    using TvxResetPendingCommand::execute;
    using TvxResetPendingCommand::setConnection;
};

// The first column of the rows another session sees, each value followed
// by `separator`.
inline std::string firstColumn(const std::string& query, const char* separator = " ") {
    std::string errors, out;
    for (const auto& row : hosttest::psqlRows(query, &errors)) out += row.at(0) + separator;
    EXPECT_EQ(errors, "") << query;
    return out;
}

// Refuses every log-table object: the factory then makes none.
struct NoLogTable {
    NoLogTable() {
        TvxLogTable::setAllocationRefusal([](std::size_t) { return true; });
    }
    ~NoLogTable() { TvxLogTable::setAllocationRefusal(nullptr); }
};

// A login role of the kit admitted by `password` alone (made once).
inline bool loginRole(const std::string& role, const std::string& password) {
    const std::string file = hosttest::kitRoot() + "/" + role + ".pw";
    std::ofstream(file) << password;
    ::chmod(file.c_str(), 0600);
    const int made =
        hosttest::run(std::string("bash ") + TVX_TEST_KIT + " role " + hosttest::kitRoot() + " --instance " +
                      hosttest::kInstance + " " + role + " --password-file " + file + " >/dev/null");
    std::remove(file.c_str());
    return made == 0;
}

// The lock service of the instance: `program` (the lock manager tests'
// stand-in for the instance service) run as the instance owner with short
// waits from the configuration file `config`, which it writes. It prints
// "ready" once it serves and stops when its input ends.
inline std::unique_ptr<tvxtest::ChildProcess> ownersLockService(const std::string& program,
                                                                const std::string& config) {
    std::ofstream(config) << "<DEFAULT UWAIT=\"1\" UATTEMPT=\"50\" SWAIT=\"1\" SATTEMPT=\"50\"\r\n"
                             "          XWAIT=\"1\" XATTEMPT=\"50\"/>\r\n";
    ::chmod(config.c_str(), 0644);
    return std::make_unique<tvxtest::ChildProcess>(
        "/bin/bash",
        std::vector<std::string>{TVX_TEST_KIT, "exec", hosttest::kitRoot(), "--instance", hosttest::kInstance,
                                 "--", program, hosttest::kInstance, config});
}

// The catalog with the index IX000001 (USER.IDX1 with kUser as schema) on
// {S}.T, its event table {S}.EVT; the roles made once.
class IndexDb : public locktest::LockTable {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(hosttest::useTestInstance());
        for (const char* role : {kUser, kNobody})
            ASSERT_EQ(hosttest::run(std::string("bash ") + TVX_TEST_KIT + " role " + hosttest::kitRoot() +
                                    " --instance " + hosttest::kInstance + " " + role),
                      0);
    }
    void SetUp() override {
        LockTable::SetUp();
        if (HasFatalFailure()) return;
        run("CREATE TABLE {S}.T (K INTEGER NOT NULL PRIMARY KEY, D VARCHAR(100))");
        run("CREATE TABLE {S}.EVT (OPERATION INTEGER, TIME TIMESTAMP, SEVERITY INTEGER, REASON INTEGER, "
            "MESSAGE VARCHAR(1024), PARTITION INTEGER, K INTEGER)");
        run("GRANT CONTROL ON TABLE {S}.T TO USER " + std::string(kUser));
        addIndex(kIndex, "IDX1", {{"CACHEOPTION", "1"}});
        TvxUtilities::resetEnablementStatus();
    }

    // An index on {S}.T with the event table {S}.EVT and `changes` over its
    // TTEXTINDEXES row.
    void addIndex(const std::string& id, const std::string& name,
                  std::map<std::string, std::string> changes) {
        changes.emplace("EVENTTABLESCHEMA", "'" + schema_ + "'");
        changes.emplace("EVENTTABLENAME", "'EVT'");
        insertIndex(id, kUser, name, changes,
                    {{"TABLESCHEMA", "'" + schema_ + "'"},
                     {"TABLENAME", "'T'"},
                     {"ALIASSCHEMA", "'" + schema_ + "'"},
                     {"ALIASNAME", "'T'"}});
    }

    template <class Command>
    std::unique_ptr<Command> command(const TvxCommandInput& in, const std::string& user = kUser) {
        TvxError error;
        auto made = std::make_unique<Command>(in, user, error);
        EXPECT_EQ(made->setConnection(conn_.get(), error), 0u);
        return made;
    }

    void events(int rows) {
        for (int k = 0; k < rows; ++k)
            run("INSERT INTO {S}.EVT (OPERATION, TIME, SEVERITY, REASON, K) VALUES (1, CURRENT TIMESTAMP, 8, "
                "100, " +
                std::to_string(k) + ")");
    }
    int eventRows() { return count("SELECT COUNT(*) FROM " + sqlIn("{S}.EVT")); }
};

}  // namespace ixcmdtest
