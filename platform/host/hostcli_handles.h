// Internal to the call-level interface: the objects behind the host's
// handles and the helpers the hostcli_*.cpp files share. Include after
// hostcli_api.h and before <sql.h>, as the implementation files do.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/hostcli_api.h"
#include "host/hostsql_rewriter.h"

namespace host::cli::detail {

// One diagnostic record as the host reports it.
struct DiagRecord {
    std::string sqlstate;  // five characters
    int32_t sqlcode = 0;   // the host SQL code, returned as the native error
    std::string message;
};

// Diagnostics of one handle: replaced by every call on it.
struct Diagnostics {
    std::vector<DiagRecord> records;
    void clear() { records.clear(); }
    void add(std::string sqlstate, std::string message, std::optional<int32_t> sqlcode = std::nullopt);
};

enum class Kind : uint32_t { Env = 0x454e5631, Dbc = 0x44424331, Stmt = 0x53544d31 };

struct Handle {
    explicit Handle(Kind k) : kind(k) {}
    Kind kind;
    Diagnostics diag;
};

struct Stmt;

struct Env : Handle {
    Env() : Handle(Kind::Env) {}
    void* drv = nullptr;  // driver environment
};

struct Dbc : Handle {
    explicit Dbc(Env* e) : Handle(Kind::Dbc), env(e) {}
    Env* env;
    void* drv = nullptr;  // driver connection
    bool connected = false;
    bool autocommit = true;
    std::optional<int32_t> partition;  // attribute 1290
    uint32_t isolation = SQL_TXN_READ_COMMITTED;
    std::string alias, user, instance;
    // Statements by cursor name, for WHERE CURRENT OF on another statement.
    std::map<std::string, Stmt*> cursors;
    uint32_t cursorsMade = 0;
    // LOB locators: the value a fetch handed out as a 32-bit locator, kept
    // here until FREE LOCATOR or the end of the unit of work. DBCLOB data is
    // UTF-16.
    struct Lob {
        SQLSMALLINT locatorType;  // 41 CLOB, 31 BLOB, -351 DBCLOB
        std::string data;
    };
    std::map<int32_t, Lob> locators;
    int32_t lastLocator = 0;
};

// Commit or rollback on the driver; the unit of work's locators end with it.
bool endUnitOfWork(Dbc& dbc, SQLSMALLINT completion, Diagnostics& diag);

bool isLocatorType(SQLSMALLINT cType);

struct Stmt;
// Reads result column `col` of the current row whole and keeps it as a new
// locator of the given type (hostcli_lob.cpp).
bool fetchLocator(Stmt& st, SQLUSMALLINT col, SQLSMALLINT locatorType, int32_t& locator, bool& isNull);
// FREE LOCATOR ?: the locator bound as parameter 1.
SQLRETURN freeLocator(Stmt& st);
// Binds the data of the locators bound as parameters at the driver.
bool bindLocatorParameters(Stmt& st);

// A column bound by the caller: the driver writes 64-bit indicators into
// `drvInd`, which are copied into the caller's 32-bit ones after each fetch.
struct BoundColumn {
    SQLSMALLINT cType = 0;  // a locator type is not bound at the driver
    SQLPOINTER value = nullptr;
    SQLINTEGER bufferLength = 0;
    SQLINTEGER* hostInd = nullptr;
    std::vector<int64_t> drvInd;
};

struct BoundParam {
    SQLSMALLINT ioType = SQL_PARAM_INPUT;
    SQLSMALLINT cType = 0;
    SQLSMALLINT sqlType = 0;  // the host's
    SQLUINTEGER columnSize = 0;
    SQLSMALLINT digits = 0;
    SQLPOINTER value = nullptr;
    SQLINTEGER bufferLength = 0;
    SQLINTEGER* hostInd = nullptr;
    int64_t drvInd = 0;
    // A CLOB bound as SQL_C_CHAR goes to a CALL as bytes (a procedure's
    // CLOB parameters are bytea, which holds NUL bytes): whether it is bound
    // at the driver so now.
    bool asBytes = false;
};

struct Stmt : Handle {
    explicit Stmt(Dbc* d) : Handle(Kind::Stmt), dbc(d) {
        cursorName = "SQLCUR" + std::to_string(++dbc->cursorsMade);
        dbc->cursors[cursorName] = this;
    }
    ~Stmt() {
        const auto it = dbc->cursors.find(cursorName);
        if (it != dbc->cursors.end() && it->second == this) dbc->cursors.erase(it);
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    Dbc* dbc;
    std::string cursorName;
    // SELECT ... FOR UPDATE: the driver's last result column is the row id
    // (ctid), bound here; the current row's id serves WHERE CURRENT OF.
    bool hiddenRowId = false;
    std::vector<char> rowIds;
    std::vector<int64_t> rowIdInd;
    std::string currentRowId;
    // A query that calls an external routine: the driver's last result
    // column is the routine warning of each row ("SQLSTATE message"), bound
    // here and reported with the row's fetch.
    bool rowWarning = false;
    std::vector<char> rowWarnings;
    std::vector<int64_t> rowWarningInd;
    // WHERE CURRENT OF: the cursor and the parameter that takes its row id.
    std::string positionedCursor;
    int rowIdParameter = 0;
    char rowIdValue[64] = {0};
    int64_t rowIdValueInd = 0;
    std::vector<sql::PackedKey> packedKeys;
    std::map<SQLUSMALLINT, uint32_t> packedKeyLengths;
    // LOB data bound for locator parameters of this execution.
    std::vector<std::string> locatorParamData;
    void* drv = nullptr;  // driver statement
    bool prepared = false;
    sql::StatementKind stmtKind = sql::StatementKind::Query;
    std::string pgText;
    std::string lockTarget;
    bool deferredPrepare = true;  // the host's default
    bool cursorHold = false;
    bool locatorBind = false;
    uint32_t isolation = 0;
    uint32_t rowArraySize = 1;
    uint32_t* rowsFetchedHost = nullptr;
    uint64_t rowsFetchedDrv = 0;
    std::map<SQLUSMALLINT, BoundColumn> columns;
    std::map<SQLUSMALLINT, BoundParam> params;
    // Describe results per column: the host type declared for the column's
    // base column (PostgreSQL keeps CLOB and LONG VARCHAR alike, and psqlODBC
    // describes a domain as its base type).
    struct Declared {
        std::string typeName;  // empty: nothing declared, the driver's description holds
        int32_t length = 0;
        int16_t scale = 0;
        int16_t codepage = 0;
        std::string distinctType;
    };
    std::map<SQLUSMALLINT, Declared> declared;
};

template <class T>
T* as(SQLHANDLE h, Kind k) {
    auto* p = static_cast<Handle*>(h);
    return (p != nullptr && p->kind == k) ? static_cast<T*>(p) : nullptr;
}

// Diagnostics of a driver handle, mapped to host SQLSTATEs and SQL codes and
// appended to `out`. Notices never reach here (client_min_messages).
void collectDriverDiagnostics(short drvHandleType, void* drvHandle, Diagnostics& out);
std::string mapSqlstate(const std::string& pgState);
int32_t sqlcodeFor(const std::string& hostState, const std::string& message);

// Host type codes <-> driver type codes.
SQLSMALLINT driverSqlType(SQLSMALLINT hostSqlType);
SQLSMALLINT driverCType(SQLSMALLINT hostCType);  // 0: not supported here
SQLSMALLINT hostSqlType(SQLSMALLINT driverSqlType);

// The DSN of a database alias from the instance's database directory.
std::optional<std::string> dsnForAlias(const std::string& alias, std::string& error);

}  // namespace host::cli::detail
