// Handles, connections, information and transactions of the host's
// call-level interface.
#include "host/hostcli_handles.h"

#include "host/host_config.h"
#include "host/host_paths.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace host::cli {

namespace detail {

// Keeps wrapper handles for environments, connections and statements over the driver's own, and
// turns calls on them into driver calls. A handle is resolved by kind first, and failures are
// copied from the driver into the wrapper's diagnostics, which SQLGetDiagRec later reads.
// SQLConnect must succeed before statements, information or a connection's transaction end are
// allowed, and SQLDisconnect must come before the connection is freed. Ending a connection's
// transaction passes through this function, so that locators and cursors follow the unit of work;
// it returns false, leaving both untouched, when the driver does not report plain success.
bool endUnitOfWork(Dbc& dbc, SQLSMALLINT completion, Diagnostics& diag) {
    const SQLRETURN rc = ::SQLEndTran(SQL_HANDLE_DBC, dbc.drv, completion);
    if (rc != SQL_SUCCESS) collectDriverDiagnostics(SQL_HANDLE_DBC, dbc.drv, diag);
    if (rc != SQL_SUCCESS) return false;
    // A locator lives for its unit of work, as on the host; so does a cursor
    // without hold, and a rollback closes held ones too. The driver would
    // keep them all open.
    dbc.locators.clear();
    for (auto& [name, st] : dbc.cursors) {
        // A commit spares the cursors declared with hold, while a rollback spares none. With one
        // held and one ordinary cursor open, a commit closes one and a rollback closes both.
        if (completion == SQL_COMMIT && st->cursorHold) continue;
        ::SQLFreeStmt(st->drv, SQL_CLOSE);
        // The remembered row belongs to the cursor position that has just been closed. A held
        // cursor skips this on commit and keeps its row.
        st->currentRowId.clear();
    }
    return true;
}

}  // namespace detail

using namespace detail;

namespace {

// Turns a caller's string argument into an owned string. A null pointer gives an empty string, and
// any negative length, not just SQL_NTS, means the text ends at its NUL.
std::string text(const SQLCHAR* s, SQLSMALLINT len) {
    if (s == nullptr) return {};
    if (len == SQL_NTS || len < 0) return std::string(reinterpret_cast<const char*>(s));
    return std::string(reinterpret_cast<const char*>(s), static_cast<size_t>(len));
}

// Runs one statement of our own on a connected driver connection and
// returns the first column of the first row (empty when there is none).
bool queryText(Dbc& dbc, const char* sqlText, std::string& out) {
    SQLHSTMT h = nullptr;
    if (::SQLAllocHandle(SQL_HANDLE_STMT, dbc.drv, &h) != SQL_SUCCESS) return false;
    // Success with information counts as failure here, so a statement that raises a notice makes
    // the whole call fail. SQLConnect lowers the notice level first for that reason.
    bool ok =
        ::SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sqlText)), SQL_NTS) == SQL_SUCCESS;
    out.clear();
    if (ok) {
        const SQLRETURN rc = ::SQLFetch(h);
        if (rc == SQL_SUCCESS) {
            char buf[512] = {0};
            SQLLEN ind = 0;
            // An SQL NULL has a negative indicator and leaves the result empty. So does a value of
            // 512 bytes or more, since truncation is not plain success; the call itself still
            // returns true in both cases.
            if (::SQLGetData(h, 1, SQL_C_CHAR, buf, sizeof buf, &ind) == SQL_SUCCESS && ind >= 0) out = buf;
        } else if (rc != SQL_NO_DATA) {
            ok = false;
        }
    }
    // The records hang on the statement handle, so they must be copied to the connection before
    // the handle is freed.
    if (!ok) collectDriverDiagnostics(SQL_HANDLE_STMT, h, dbc.diag);
    ::SQLFreeHandle(SQL_HANDLE_STMT, h);
    return ok;
}

bool endDriverTran(Dbc& dbc, SQLSMALLINT completion) { return endUnitOfWork(dbc, completion, dbc.diag); }

// The database's LOCKTIMEOUT as the server's lock wait: -1 waits without
// end, 0 not at all, n that many seconds; a lock not granted in time is the
// host's timeout (40001, -911).
bool setLockWait(Dbc& dbc, const std::string& alias) {
    // Starting at -1 means that a configuration without a usable value leaves the server's setting
    // alone. For the rest, seconds become milliseconds: 5 gives '5000ms', and 0 gives '1ms', the
    // shortest wait that is still a limit.
    int16_t seconds = -1;
    HostConfigItem item{};
    item.token = HOST_TOKEN_LOCKTIMEOUT;
    item.pValue = &seconds;
    HostSqlca sqlca;
    // An unreadable configuration is not an error: the connection goes on with the lock wait it
    // already has.
    if (hostGetDatabaseConfig(alias.c_str(), 1, &item, &sqlca) != 0 || seconds < 0) return true;
    // The server's own 0 would mean no limit.
    const std::string set =
        "SET lock_timeout TO '" + std::to_string(seconds == 0 ? 1 : seconds * 1000) + "ms'";
    std::string ignored;
    return queryText(dbc, set.c_str(), ignored);
}

// The host name of a PostgreSQL role: its case swapped.
std::string hostName(std::string s) {
    // Swapping is its own inverse for ASCII letters: appuser becomes APPUSER and back again.
    // Digits, underscores and bytes outside A-Z and a-z stay as they are.
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Hands a string to the caller under the ODBC rules for character output. The length reported is
// that of the full value, even when the text is cut or no buffer is given, so a caller can ask for
// the size first.
SQLRETURN copyOut(Handle& h, const std::string& value, SQLPOINTER buf, SQLSMALLINT bufLen,
                  SQLSMALLINT* outLen) {
    if (outLen) *outLen = static_cast<SQLSMALLINT>(value.size());
    if (buf == nullptr || bufLen <= 0) return SQL_SUCCESS;
    // One byte is kept for the NUL. A value of 6 characters in a buffer of 4 yields 3 characters
    // and the NUL, a reported length of 6, and warning 01004.
    const size_t n = std::min(value.size(), static_cast<size_t>(bufLen - 1));
    std::memcpy(buf, value.data(), n);
    static_cast<char*>(buf)[n] = '\0';
    if (n < value.size()) {
        h.diag.add("01004", "string data, right truncated");
        return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_SUCCESS;
}

}  // namespace

// The implementations behind the entry table (hostcli_entry.h).
namespace direct {

// Creates a wrapper together with its driver handle. The output is nulled first, so a failed call
// never leaves an old value there. Until release() hands the wrapper to the caller, the unique_ptr
// deletes it on every early return.
SQLRETURN SQLAllocHandle(SQLSMALLINT type, SQLHANDLE in, SQLHANDLE* out) {
    if (out == nullptr) return SQL_ERROR;
    *out = nullptr;
    switch (type) {
        case SQL_HANDLE_ENV: {
            auto env = std::make_unique<Env>();
            // With no parent and no finished wrapper, a failure here has nowhere to leave a
            // diagnostic. Once allocated, the environment must be told its ODBC version before the
            // driver manager will allocate connections under it.
            if (!SQL_SUCCEEDED(::SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env->drv)))
                return SQL_ERROR;
            ::SQLSetEnvAttr(env->drv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
            *out = env.release();
            return SQL_SUCCESS;
        }
        case SQL_HANDLE_DBC: {
            Env* env = as<Env>(in, Kind::Env);
            if (env == nullptr) return SQL_INVALID_HANDLE;
            env->diag.clear();
            auto dbc = std::make_unique<Dbc>(env);
            if (::SQLAllocHandle(SQL_HANDLE_DBC, env->drv, &dbc->drv) != SQL_SUCCESS) {
                // The new wrapper is about to be destroyed, so the reason is stored on the parent,
                // which is where the caller can read it. Statements do the same with their
                // connection.
                collectDriverDiagnostics(SQL_HANDLE_ENV, env->drv, env->diag);
                return SQL_ERROR;
            }
            *out = dbc.release();
            return SQL_SUCCESS;
        }
        case SQL_HANDLE_STMT: {
            Dbc* dbc = as<Dbc>(in, Kind::Dbc);
            if (dbc == nullptr) return SQL_INVALID_HANDLE;
            dbc->diag.clear();
            if (!dbc->connected) {
                dbc->diag.add("08003", "connection not open");
                return SQL_ERROR;
            }
            auto stmt = std::make_unique<Stmt>(dbc);
            if (::SQLAllocHandle(SQL_HANDLE_STMT, dbc->drv, &stmt->drv) != SQL_SUCCESS) {
                collectDriverDiagnostics(SQL_HANDLE_DBC, dbc->drv, dbc->diag);
                return SQL_ERROR;
            }
            // The driver counts fetched rows here; the caller's 32-bit counter is
            // filled from it after each fetch.
            ::SQLSetStmtAttr(stmt->drv, SQL_ATTR_ROWS_FETCHED_PTR, &stmt->rowsFetchedDrv, 0);
            *out = stmt.release();
            return SQL_SUCCESS;
        }
        default:
            return SQL_ERROR;
    }
}

// Frees the driver's handle first: a refusal keeps our wrapper (and its
// diagnostics) alive for the caller to read.
template <class T>
SQLRETURN freeWrapped(T* w, SQLSMALLINT type) {
    // On failure the wrapper remains valid and the caller still owns it; on success the pointer is
    // dead.
    if (::SQLFreeHandle(type, w->drv) != SQL_SUCCESS) {
        collectDriverDiagnostics(type, w->drv, w->diag);
        return SQL_ERROR;
    }
    w->kind = Kind{0};
    delete w;
    return SQL_SUCCESS;
}

SQLRETURN SQLFreeHandle(SQLSMALLINT type, SQLHANDLE h) {
    switch (type) {
        case SQL_HANDLE_ENV: {
            Env* env = as<Env>(h, Kind::Env);
            if (env == nullptr) return SQL_INVALID_HANDLE;
            env->diag.clear();
            return freeWrapped(env, SQL_HANDLE_ENV);
        }
        case SQL_HANDLE_DBC: {
            Dbc* dbc = as<Dbc>(h, Kind::Dbc);
            if (dbc == nullptr) return SQL_INVALID_HANDLE;
            dbc->diag.clear();
            // An open connection is refused before the driver is asked, so the caller gets HY010
            // and can disconnect and try again.
            if (dbc->connected) {
                dbc->diag.add("HY010", "function sequence error: the connection is still open");
                return SQL_ERROR;
            }
            return freeWrapped(dbc, SQL_HANDLE_DBC);
        }
        case SQL_HANDLE_STMT: {
            Stmt* st = as<Stmt>(h, Kind::Stmt);
            if (st == nullptr) return SQL_INVALID_HANDLE;
            st->diag.clear();
            return freeWrapped(st, SQL_HANDLE_STMT);
        }
        default:
            return SQL_ERROR;
    }
}

SQLRETURN SQLSetConnectAttr(SQLHDBC h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER) {
    Dbc* dbc = as<Dbc>(h, Kind::Dbc);
    if (dbc == nullptr) return SQL_INVALID_HANDLE;
    dbc->diag.clear();
    // Integer attributes travel in the pointer argument itself, so its bits are the number and
    // nothing is dereferenced.
    const auto n = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
    switch (attr) {
        case SQL_ATTR_AUTOCOMMIT: {
            if (::SQLSetConnectAttr(dbc->drv, SQL_ATTR_AUTOCOMMIT, value, 0) != SQL_SUCCESS) {
                collectDriverDiagnostics(SQL_HANDLE_DBC, dbc->drv, dbc->diag);
                return SQL_ERROR;
            }
            // The flag changes only after the driver has accepted the mode, because SQLConnect and
            // SQLDisconnect use it to decide whether a transaction needs ending.
            dbc->autocommit = n != 0;
            return SQL_SUCCESS;
        }
        case SQL_ATTR_TXN_ISOLATION:
            // PostgreSQL readers never block: uncommitted read runs as committed
            // read, which is what the product asks it for.
            if (n != 1 && n != 2 && n != 4 && n != 8) {
                dbc->diag.add("HY024", "invalid isolation level");
                return SQL_ERROR;
            }
            // The level is only recorded here; this call sends nothing to the driver.
            dbc->isolation = static_cast<uint32_t>(n);
            return SQL_SUCCESS;
        case host::cli::SQL_ATTR_CONNECT_NODE: {
            // Stored before the connection test on purpose: a number set early is sent by
            // SQLConnect once the session exists, and one set later goes to the server at once.
            dbc->partition = static_cast<int32_t>(reinterpret_cast<intptr_t>(value));
            if (!dbc->connected) return SQL_SUCCESS;
            const std::string set = "SET xdqhost.partition TO " + std::to_string(*dbc->partition);
            std::string ignored;
            return queryText(*dbc, set.c_str(), ignored) ? SQL_SUCCESS : SQL_ERROR;
        }
        default:
            dbc->diag.add("HY092", "connection attribute " + std::to_string(attr) + " not supported");
            return SQL_ERROR;
    }
}

// Opens the driver connection, then prepares the session step by step, each step running only if
// the ones before it succeeded. A failure in a required step closes the driver connection again
// and leaves its diagnostics for the caller.
SQLRETURN SQLConnect(SQLHDBC h, SQLCHAR* aliasText, SQLSMALLINT aliasLen, SQLCHAR* userText,
                     SQLSMALLINT userLen, SQLCHAR* pwdText, SQLSMALLINT pwdLen) {
    Dbc* dbc = as<Dbc>(h, Kind::Dbc);
    if (dbc == nullptr) return SQL_INVALID_HANDLE;
    dbc->diag.clear();
    if (dbc->connected) {
        dbc->diag.add("08002", "connection already open");
        return SQL_ERROR;
    }
    const std::string alias = text(aliasText, aliasLen);
    const std::string user = text(userText, userLen);
    std::string error;
    // The caller's alias is never given to the driver; it is looked up in the directory first, and
    // a failed lookup is reported with its own code, -1013, instead of one derived from the state.
    const auto dsn = dsnForAlias(alias, error);
    if (!dsn) {
        dbc->diag.add("08001", error, -1013);
        return SQL_ERROR;
    }
    // The password goes to the driver only; it is kept nowhere.
    // Host authorization ids are folded to upper case; their roles are the
    // case-swapped names.
    std::string role = user;
    // User APPUSER logs in as role appuser. Unlike hostName, this folds one way only, so appuser
    // typed in lower case reaches the same role.
    for (char& c : role)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const SQLRETURN rc =
        ::SQLConnect(dbc->drv, reinterpret_cast<SQLCHAR*>(const_cast<char*>(dsn->c_str())), SQL_NTS,
                     reinterpret_cast<SQLCHAR*>(role.data()), SQL_NTS, pwdText, pwdLen);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
        collectDriverDiagnostics(SQL_HANDLE_DBC, dbc->drv, dbc->diag);
        return SQL_ERROR;
    }
    // Set before the session is prepared; the failure branch below takes it back.
    dbc->connected = true;
    std::string value;
    // Notices would turn successes into successes with information, which the
    // product takes for failures.
    bool ok = queryText(*dbc, "SET client_min_messages TO warning", value);
    if (ok && dbc->partition)
        ok = queryText(*dbc, ("SET xdqhost.partition TO " + std::to_string(*dbc->partition)).c_str(), value);
    if (ok) ok = setLockWait(*dbc, alias);
    std::string sessionUser;
    // The server is asked for the role really in use, so the reported user does not depend on how
    // the caller spelled it.
    if (ok) ok = queryText(*dbc, "SELECT session_user", sessionUser);
    if (ok) {
        std::string instance;
        if (queryText(*dbc, "SELECT name FROM xdqhost.instance", instance) && !instance.empty()) {
            dbc->instance = instance;
        } else {
            dbc->diag.clear();  // a database without the server package: the process's instance
            if (!dbc->autocommit) endDriverTran(*dbc, SQL_ROLLBACK);
            char name[64] = {0};
            dbc->instance = hostInstanceName(name, sizeof name) == 0 ? name : "";
        }
    }
    // With autocommit off, the setup statements have opened a transaction. Ending it here keeps
    // them out of the caller's first unit of work.
    if (ok && !dbc->autocommit) ok = endDriverTran(*dbc, SQL_COMMIT);
    if (!ok) {
        ::SQLDisconnect(dbc->drv);
        dbc->connected = false;
        return SQL_ERROR;
    }
    // Recorded last, after every required step has passed. A server role appuser is reported as
    // APPUSER.
    dbc->alias = alias;
    dbc->user = hostName(sessionUser);
    return SQL_SUCCESS;
}

SQLRETURN SQLDisconnect(SQLHDBC h) {
    Dbc* dbc = as<Dbc>(h, Kind::Dbc);
    if (dbc == nullptr) return SQL_INVALID_HANDLE;
    dbc->diag.clear();
    if (!dbc->connected) {
        dbc->diag.add("08003", "connection not open");
        return SQL_ERROR;
    }
    // Uncommitted work is discarded, not committed. ODBC refuses to disconnect while a transaction
    // is open, so this has to come first.
    if (!dbc->autocommit) ::SQLEndTran(SQL_HANDLE_DBC, dbc->drv, SQL_ROLLBACK);
    if (::SQLDisconnect(dbc->drv) != SQL_SUCCESS) {
        collectDriverDiagnostics(SQL_HANDLE_DBC, dbc->drv, dbc->diag);
        return SQL_ERROR;
    }
    dbc->connected = false;
    return SQL_SUCCESS;
}

// Answers from values that SQLConnect stored and a constant, without asking the server.
SQLRETURN SQLGetInfo(SQLHDBC h, SQLUSMALLINT type, SQLPOINTER buf, SQLSMALLINT bufLen, SQLSMALLINT* outLen) {
    Dbc* dbc = as<Dbc>(h, Kind::Dbc);
    if (dbc == nullptr) return SQL_INVALID_HANDLE;
    dbc->diag.clear();
    if (!dbc->connected) {
        dbc->diag.add("08003", "connection not open");
        return SQL_ERROR;
    }
    switch (type) {
        case SQL_SERVER_NAME:
            return copyOut(*dbc, dbc->instance, buf, bufLen, outLen);
        case SQL_DATA_SOURCE_NAME:
            return copyOut(*dbc, dbc->alias, buf, bufLen, outLen);
        case SQL_USER_NAME:
            return copyOut(*dbc, dbc->user, buf, bufLen, outLen);
        case SQL_DBMS_NAME:
            return copyOut(*dbc, kDbmsName, buf, bufLen, outLen);
        default:
            dbc->diag.add("HY096", "information type " + std::to_string(type) + " not supported");
            return SQL_ERROR;
    }
}

SQLRETURN SQLEndTran(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT completion) {
    // Checked before the handle is resolved, so an unknown completion leaves existing diagnostics
    // untouched and adds none.
    if (completion != SQL_COMMIT && completion != SQL_ROLLBACK) return SQL_ERROR;
    if (type == SQL_HANDLE_DBC) {
        Dbc* dbc = as<Dbc>(h, Kind::Dbc);
        if (dbc == nullptr) return SQL_INVALID_HANDLE;
        dbc->diag.clear();
        if (!dbc->connected) {
            dbc->diag.add("08003", "connection not open");
            return SQL_ERROR;
        }
        return endDriverTran(*dbc, completion) ? SQL_SUCCESS : SQL_ERROR;
    }
    if (type == SQL_HANDLE_ENV) {
        Env* env = as<Env>(h, Kind::Env);
        if (env == nullptr) return SQL_INVALID_HANDLE;
        env->diag.clear();
        if (::SQLEndTran(SQL_HANDLE_ENV, env->drv, completion) != SQL_SUCCESS) {
            collectDriverDiagnostics(SQL_HANDLE_ENV, env->drv, env->diag);
            return SQL_ERROR;
        }
        return SQL_SUCCESS;
    }
    return SQL_INVALID_HANDLE;
}

// Reads one stored record without clearing or adding any, so the same record can be read
// repeatedly, for instance once for its length and again for its text.
SQLRETURN SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT rec, SQLCHAR* state, SQLINTEGER* native,
                        SQLCHAR* msg, SQLSMALLINT bufLen, SQLSMALLINT* textLen) {
    Handle* handle = nullptr;
    if (type == SQL_HANDLE_ENV)
        handle = as<Env>(h, Kind::Env);
    else if (type == SQL_HANDLE_DBC)
        handle = as<Dbc>(h, Kind::Dbc);
    else if (type == SQL_HANDLE_STMT)
        handle = as<Stmt>(h, Kind::Stmt);
    if (handle == nullptr) return SQL_INVALID_HANDLE;
    if (rec < 1) return SQL_ERROR;
    // Records count from 1: with two stored, 1 and 2 return data and 3 returns SQL_NO_DATA, which
    // ends a caller's loop.
    if (static_cast<size_t>(rec) > handle->diag.records.size()) return SQL_NO_DATA;
    const DiagRecord& r = handle->diag.records[static_cast<size_t>(rec) - 1];
    if (state) {
        // The caller's buffer must hold six bytes: five for the state and one for the NUL.
        std::memset(state, 0, 6);
        std::memcpy(state, r.sqlstate.data(), std::min<size_t>(5, r.sqlstate.size()));
    }
    // This is the host's SQL code chosen when the record was added, not the driver's native error
    // number.
    if (native) *native = r.sqlcode;
    if (textLen) *textLen = static_cast<SQLSMALLINT>(r.message.size());
    if (msg == nullptr || bufLen <= 0) return SQL_SUCCESS;
    const size_t n = std::min(r.message.size(), static_cast<size_t>(bufLen - 1));
    std::memcpy(msg, r.message.data(), n);
    msg[n] = '\0';
    return n < r.message.size() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

}  // namespace direct

}  // namespace host::cli
