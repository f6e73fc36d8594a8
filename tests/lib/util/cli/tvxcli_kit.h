// What the kit tests of the access layer share: a connection opened by the
// layer on the kit's database in the test's schema, probes that read the
// classes' protected state, and the replacement of host entry points.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/hostcli_entry.h"
#include "tests/host/hostdb_fixture.h"
#include "tests/lib/util/base/tvxutil_test.h"
#include "tests/lib/util/cli/tvxcli_fields.h"
#include "tvxcli.h"

namespace utiltest {

using namespace host::cli;

// The current entry of an error object in a failure message.
inline std::string describe(const TvxError& error) {
    const TvxErrorEntry& e = error.currentEntry();
    return "kind " + std::to_string(e.kind) + " code " + std::to_string(e.errorCode) + " state " +
           e.diag.sqlState + " native " + std::to_string(e.diag.nativeError) + " " + e.diag.messageText;
}

struct ConnectionProbe : TvxCLIConnection {
    using TvxCLIConnection::TvxCLIConnection;
    const std::string& dbmsName() const { return ivDBMSName; }
    const std::vector<TvxCLIAbstractStmt*>& statements() const { return ivStatements; }
    const std::vector<TvxCLILobLocator*>& lobLocators() const { return ivLobLocators; }
    unsigned close(TvxError& error) { return closeConnection(error); }
};

// Any statement class with its state, handle and numbers in view.
template <class Stmt>
struct StmtProbe : Stmt {
    using Stmt::Stmt;
    int state() const { return this->ivState; }
    void* handle() const { return this->ivStmtHandle; }
    int parameterNumber() const { return this->ivParameterNumber; }
};

struct BlockProbe : StmtProbe<TvxCLISelectBlockFetch> {
    using StmtProbe::StmtProbe;
    int indexPointer() const { return ivIndexPointer; }
    uint32_t rowsFetched() const { return ivRowsFetched; }
};

// Replaces entries of the host's entry table for its own life. A
// replacement is a plain function; it reaches the test's settings through
// statics and the implementations through real().
class Injection {
public:
    Injection() : saved_(entryPoints()) {}
    ~Injection() { entryPoints() = saved_; }
    Injection(const Injection&) = delete;
    Injection& operator=(const Injection&) = delete;
    EntryPoints& table() { return entryPoints(); }
    static const EntryPoints& real() { return implementations(); }

private:
    EntryPoints saved_;
};

// A warning that the server never sends: the handles of `handles` answer
// the first diagnostic request with it.
struct InjectedWarning {
    static inline std::vector<SQLHANDLE> handles;
    static inline const char* sqlstate = "01602";
    static inline SQLINTEGER native = 437;

    static void install(Injection& injection) {
        handles.clear();
        injection.table().SQLGetDiagRec = [](SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT rec, SQLCHAR* state,
                                             SQLINTEGER* code, SQLCHAR* text, SQLSMALLINT size,
                                             SQLSMALLINT* length) -> SQLRETURN {
            if (std::find(handles.begin(), handles.end(), h) == handles.end())
                return Injection::real().SQLGetDiagRec(type, h, rec, state, code, text, size, length);
            if (rec != 1) return SQL_NO_DATA;
            std::memcpy(state, sqlstate, 6);
            *code = native;
            const char message[] = "injected warning";
            if (text != nullptr && size > 0)
                std::snprintf(reinterpret_cast<char*>(text), size, "%s", message);
            if (length != nullptr) *length = sizeof message - 1;
            return SQL_SUCCESS;
        };
    }
};

// The kit's database through the layer, in the test's schema (host name
// schema_, PostgreSQL name pg_; {S} in texts).
class UtilDb : public hosttest::HostDb {
protected:
    void SetUp() override {
        HostDb::SetUp();
        if (HasFatalFailure()) return;
        TvxError error;
        conn_ = std::make_unique<ConnectionProbe>(hosttest::kAlias, "", "", error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
    }
    void TearDown() override {
        conn_.reset();
        HostDb::TearDown();
    }

    // Host SQL through the layer, committed.
    void run(const std::string& text) {
        TvxError error;
        {
            TvxCLIOtherStmt stmt(*conn_, hosttest::compose(text, schema_), error);
            ASSERT_TRUE(holdsNoError(error)) << text << ": " << describe(error);
            ASSERT_EQ(stmt.execute(error), 0u) << text << ": " << describe(error);
        }
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    }

    std::string sqlIn(const std::string& text) const { return hosttest::compose(text, schema_); }

    std::unique_ptr<ConnectionProbe> conn_;
};

}  // namespace utiltest
