// The tests' own commands over the two bases, with the protected state and
// slots in reach, the input they are built from, a connection object that
// counts its rollbacks and deletions, and the current error entry as
// values.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tvxcli.h"
#include "tvxcmd.h"
#include "tvxcmdin.h"
#include "tvxerror.h"

namespace cmdtest {

// The parsed command a factory would hand over.
struct Input {
    uint32_t command = TVX_CMD_CREATE_INDEX;
    std::string text = "CREATE INDEX IX1 FOR TEXT ON T (C)";
    uint32_t ccsid = 1208;
    std::string user, password, database;

    TvxCommandInput make() const {
        TvxCommandInput input(ccsid, text);
        input.ivCommandIdentifier = static_cast<int32_t>(command);
        input.ivUserIdentifier = user;
        input.ivPassword = password;
        input.ivDatabaseName = database;
        return input;
    }
};

// The slots every test command opens, for a base B.
#define CMDTEST_OPEN_COMMAND(B)       \
    using B::checkAuthorization;      \
    using B::checkDatabase;           \
    using B::checkIndex;              \
    using B::checkTable;              \
    using B::clientConnection;        \
    using B::connect;                 \
    using B::distributeCommand;       \
    using B::getConnection;           \
    using B::getDatabaseIdentifier;   \
    using B::getEmptyIdentifier;      \
    using B::getTableName;            \
    using B::getTableSchema;          \
    using B::getUserIdentifier;       \
    using B::informScheduler;         \
    using B::ivCommandCcsid;          \
    using B::ivCommandIdentifier;     \
    using B::ivCommandLevel;          \
    using B::ivCommandString;         \
    using B::ivConnection;            \
    using B::ivDatabaseCcsid;         \
    using B::ivDatabaseIdentifier;    \
    using B::ivDatabaseName;          \
    using B::ivInstallationDirectory; \
    using B::ivInstanceName;          \
    using B::ivMessageList;           \
    using B::ivOwnConnections;        \
    using B::ivPassword;              \
    using B::ivUserIdentifier;        \
    using B::setConnection

// A client command. `inPlace` makes its work its own (as HELP, START and
// STOP do theirs); otherwise it takes the client road, with the request
// check's answer `requestCheck` when that is set (1 with an error). It names the index
// `indexName` in schema `indexSchema` (empty: the base's) and counts the
// checks the level decides on.
struct ClientCommand : TvxClientCommand {
    explicit ClientCommand(const Input& input) : TvxClientCommand(input.make()) {}
    explicit ClientCommand(const TvxCommand& other) : TvxClientCommand(other) {}
    ClientCommand& operator=(const ClientCommand& other) {
        TvxClientCommand::operator=(other);
        return *this;
    }
    CMDTEST_OPEN_COMMAND(TvxClientCommand);
    using TvxClientCommand::callProcedure;
    using TvxClientCommand::checkCmdAuthority;
    using TvxClientCommand::checkRequest;
    using TvxClientCommand::commonCheckCmdAuthority;
    using TvxClientCommand::execute;

    uint32_t execute(TvxError& error) override {
        if (!inPlace) return TvxClientCommand::execute(error);
        ++executes;
        return 0;
    }
    const std::string& getIndexSchema() const override {
        return indexSchema.empty() ? TvxClientCommand::getIndexSchema() : indexSchema;
    }
    const std::string& getIndexName() const override { return indexName; }
    // The request check's answer when the test sets one.
    uint32_t checkRequest(TvxError& error) override {
        if (requestCheck < 0) return TvxClientCommand::checkRequest(error);
        calls.push_back("checkRequest");
        if (requestCheck != 0) error.setTvxError(132, 0x1B000001, 1);
        return static_cast<uint32_t>(requestCheck);
    }
    uint32_t createIndexObject(TvxError&) override {
        calls.push_back("createIndexObject");
        return 0;
    }
    uint32_t checkDatabase(TvxError& error) const override {
        calls.push_back("checkDatabase");
        return TvxClientCommand::checkDatabase(error);
    }
    uint32_t checkTable(TvxError& error) const override {
        calls.push_back("checkTable");
        return TvxClientCommand::checkTable(error);
    }

    bool inPlace = false;
    int requestCheck = -1;
    int executes = 0;
    std::string indexSchema, indexName;
    mutable std::vector<std::string> calls;
};

// A server command: its work counted, FORCE and the index object as the
// test sets them.
struct ServerCommand : TvxServerCommand {
    ServerCommand(const Input& input, const std::string& database, const std::string& user, TvxError& error)
        : TvxServerCommand(input.make(), database, user, error) {}
    explicit ServerCommand(const ServerCommand& other) : TvxServerCommand(other) {}
    explicit ServerCommand(const TvxClientCommand& other) : TvxServerCommand(other) {}
    ServerCommand& operator=(const ServerCommand& other) {
        TvxServerCommand::operator=(other);
        return *this;
    }
    CMDTEST_OPEN_COMMAND(TvxServerCommand);
    using TvxServerCommand::checkPath;
    using TvxServerCommand::commandLocking;
    using TvxServerCommand::executeCommand;
    using TvxServerCommand::getLockingLevel;
    using TvxServerCommand::ivCommandLock;
    using TvxServerCommand::ivCommandObjectLock;
    using TvxServerCommand::ivLockingLevel;
    using TvxServerCommand::lockCommand;
    using TvxServerCommand::lockCommandObject;
    using TvxServerCommand::unlockCommand;
    using TvxServerCommand::unlockCommandObject;

    uint32_t execute(TvxError&) override {
        ++executes;
        return 0;
    }
    bool forcedLocking() const override { return force; }
    const TvxTextIndexDefinition* getIndexObject() const override { return index; }
    const TvxTextIndexDefinition* baseIndexObject() const { return TvxServerCommand::getIndexObject(); }

    int executes = 0;
    bool force = false;
    const TvxTextIndexDefinition* index = nullptr;
};

// The failure of a connection over no handles, made before it.
struct ConnectFailure {
    TvxError scratch;
};

// A connection object over no handles, naming the alias and user the test
// gives; it counts its rollbacks and
// deletions.
struct CountingConnection : ConnectFailure, TvxCLIConnection {
    CountingConnection(const std::string& alias = "", const std::string& user = "")
        : TvxCLIConnection(nullptr, nullptr, scratch) {
        ivDatabaseAlias = alias;
        ivUserIdentifier = user;
        ivInstanceName = "INSTC";
    }
    ~CountingConnection() override { ++deleted; }
    unsigned rollback(TvxError&) override {
        ++rollbacks;
        return 0;
    }
    static void resetCounts() { rollbacks = deleted = 0; }

    static inline int rollbacks = 0;
    static inline int deleted = 0;
};

// The current entry: reason, function number, probe, inserts, trace texts.
struct Entry {
    int reason = 1;
    int function = 0;
    uint64_t probe = 0;
    std::vector<std::string> inserts;
    std::vector<std::string> traces;
    bool operator==(const Entry&) const = default;
};

inline Entry entryOf(const TvxError& error) {
    const TvxErrorEntry& e = error.currentEntry();
    Entry out{e.errorCode, static_cast<int>(e.functionId & 0xFFFF), e.reason, {}, {}};
    for (int i = 0; i < e.insertCount; ++i) out.inserts.emplace_back(e.insertTexts[i], e.insertLengths[i]);
    for (const TvxErrorTraceNode* t = e.traceFirst; t != nullptr; t = t->next)
        out.traces.emplace_back(t->text);
    return out;
}

inline void PrintTo(const Entry& e, std::ostream* os) {
    *os << "reason " << e.reason << " function " << e.function << " probe " << e.probe << " inserts {";
    for (const auto& i : e.inserts) *os << " '" << i << "'";
    *os << " } traces {";
    for (const auto& t : e.traces) *os << " '" << t << "'";
    *os << " }";
}

// An internal fault: 103 with the function number and probe as inserts.
inline Entry fault(int function, uint64_t probe, const std::string& trace) {
    return {103, function, probe, {std::to_string(function), std::to_string(probe)}, {trace}};
}

inline Entry product(int reason, int function, uint64_t probe, std::vector<std::string> inserts = {}) {
    return {reason, function, probe, std::move(inserts), {}};
}

}  // namespace cmdtest
