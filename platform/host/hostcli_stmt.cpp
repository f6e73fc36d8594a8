// Statements of the host's call-level interface: prepare through the dialect
// rewriter, 32-bit binds and indicators over the driver's 64-bit ones, block
// fetch, describe with the host's type codes, SQLGetData.
#include "host/hostcli_handles.h"
#include "host/hostsql_lexer.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace host::cli {

using namespace detail;

static_assert(sizeof(int64_t) == sizeof(SQLLEN), "driver lengths are 64 bit");

namespace {

SQLINTEGER to32(SQLLEN v) {
    if (v > INT32_MAX) return SQL_NO_TOTAL;
    if (v < INT32_MIN) return SQL_NO_TOTAL;
    return static_cast<SQLINTEGER>(v);
}

SQLLEN* drvLen(int64_t* p) { return reinterpret_cast<SQLLEN*>(p); }

SQLRETURN fromDriver(Stmt& st, SQLRETURN rc) {
    if (rc == SQL_NO_DATA) {
        st.diag.add("02000", "no row was found", 100);
        return SQL_NO_DATA;
    }
    if (rc != SQL_SUCCESS) collectDriverDiagnostics(SQL_HANDLE_STMT, st.drv, st.diag);
    if (rc == SQL_ERROR && st.diag.records.empty()) st.diag.add("HY000", "the driver reported an error");
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO ? rc : SQL_ERROR;
}

std::string hostName(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

SQLRETURN copyText(Stmt& st, const std::string& value, SQLCHAR* buf, SQLSMALLINT bufLen,
                   SQLSMALLINT* outLen) {
    if (outLen) *outLen = static_cast<SQLSMALLINT>(value.size());
    if (buf == nullptr || bufLen <= 0) return SQL_SUCCESS;
    const size_t n = std::min(value.size(), static_cast<size_t>(bufLen - 1));
    std::memcpy(buf, value.data(), n);
    buf[n] = '\0';
    if (n < value.size()) {
        st.diag.add("01004", "string data, right truncated");
        return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_SUCCESS;
}

bool bindDriverColumn(Stmt& st, SQLUSMALLINT col, BoundColumn& c) {
    c.drvInd.assign(std::max<uint32_t>(st.rowArraySize, 1), 0);
    if (isLocatorType(c.cType)) return true;  // filled from the row after each fetch
    const SQLRETURN rc = ::SQLBindCol(st.drv, col, driverCType(c.cType), c.value, c.bufferLength,
                                      c.hostInd ? drvLen(c.drvInd.data()) : nullptr);
    if (rc != SQL_SUCCESS) {
        collectDriverDiagnostics(SQL_HANDLE_STMT, st.drv, st.diag);
        return false;
    }
    return true;
}

constexpr size_t kRowIdBytes = 32;
constexpr size_t kRowWarningBytes = 6 + 1024;  // SQLSTATE, blank, message

// A hidden last column (the row id, the row warning), bound for the row
// array.
bool bindHidden(Stmt& st, std::vector<char>& values, std::vector<int64_t>& ind, size_t bytes) {
    const size_t rows = std::max<uint32_t>(st.rowArraySize, 1);
    values.assign(rows * bytes, 0);
    ind.assign(rows, 0);
    SQLSMALLINT n = 0;
    if (::SQLNumResultCols(st.drv, &n) != SQL_SUCCESS || n < 1 ||
        ::SQLBindCol(st.drv, static_cast<SQLUSMALLINT>(n), SQL_C_CHAR, values.data(),
                     static_cast<SQLLEN>(bytes), reinterpret_cast<SQLLEN*>(ind.data())) != SQL_SUCCESS) {
        collectDriverDiagnostics(SQL_HANDLE_STMT, st.drv, st.diag);
        return false;
    }
    return true;
}

// The routine warnings of the fetched rows as the fetch's diagnostics.
SQLRETURN reportRowWarnings(Stmt& st, SQLRETURN rc, uint64_t rows) {
    if (!st.rowWarning) return rc;
    for (uint64_t i = 0; i < rows && i < st.rowWarningInd.size(); ++i) {
        if (st.rowWarningInd[i] < 6) continue;  // null: the row has none
        const std::string text(&st.rowWarnings[i * kRowWarningBytes]);
        st.diag.add(text.substr(0, 5), text.substr(6));
        rc = SQL_SUCCESS_WITH_INFO;
    }
    return rc;
}

uint64_t fetchedRows(const Stmt& st) { return st.rowArraySize > 1 ? st.rowsFetchedDrv : 1; }

// The driver's indicators and row count into the caller's 32-bit ones; the
// cursor's current row id; the locators of the row.
bool copyFetched(Stmt& st, bool noData) {
    const uint64_t rows = noData ? 0 : fetchedRows(st);
    if (st.rowsFetchedHost) *st.rowsFetchedHost = static_cast<uint32_t>(rows);
    for (auto& [col, c] : st.columns) {
        if (c.hostInd == nullptr || isLocatorType(c.cType)) continue;
        for (uint64_t i = 0; i < rows && i < c.drvInd.size(); ++i)
            c.hostInd[i] = to32(static_cast<SQLLEN>(c.drvInd[i]));
    }
    st.currentRowId.clear();
    if (st.hiddenRowId && rows > 0 && rows <= st.rowIdInd.size() && st.rowIdInd[rows - 1] > 0)
        st.currentRowId = std::string(&st.rowIds[(rows - 1) * kRowIdBytes]);
    if (rows == 0) return true;
    for (auto& [col, c] : st.columns) {
        if (!isLocatorType(c.cType)) continue;
        int32_t locator = 0;
        bool isNull = false;
        if (!fetchLocator(st, col, c.cType, locator, isNull)) return false;
        if (c.value && !isNull) std::memcpy(c.value, &locator, sizeof locator);
        if (c.hostInd) *c.hostInd = isNull ? SQL_NULL_DATA : 4;
    }
    return true;
}

// Before a fetch: the row id column bound for the row array; locators are
// read a row at a time.
bool prepareFetch(Stmt& st) {
    if (st.rowArraySize > 1)
        for (const auto& [col, c] : st.columns)
            if (isLocatorType(c.cType)) {
                st.diag.add("HYC00", "locator columns are fetched a row at a time");
                return false;
            }
    if (st.rowWarning) return bindHidden(st, st.rowWarnings, st.rowWarningInd, kRowWarningBytes);
    return !st.hiddenRowId || bindHidden(st, st.rowIds, st.rowIdInd, kRowIdBytes);
}

bool hasHiddenColumn(const Stmt& st) { return st.hiddenRowId || st.rowWarning; }

// Whether a column number is one the caller may use (not a hidden one).
bool visibleColumn(Stmt& st, SQLUSMALLINT col) {
    if (!hasHiddenColumn(st)) return true;
    SQLSMALLINT n = 0;
    if (::SQLNumResultCols(st.drv, &n) == SQL_SUCCESS && col < n) return true;
    st.diag.add("07009", "invalid column number " + std::to_string(col));
    return false;
}

struct DriverColumn {
    std::string name;
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = 0;
    SQLSMALLINT hostType = 0;
};

bool declaredTypeOf(Stmt& st, SQLUSMALLINT col, Stmt::Declared& out);
SQLSMALLINT declaredTypeCode(const std::string& name, int16_t codepage);
bool packedKeyLength(Stmt& st, SQLUSMALLINT col, const std::string& arguments, uint32_t& length);
SQLINTEGER fixedOctets(SQLSMALLINT hostType);
bool isCharacter(SQLSMALLINT hostType);
bool isGraphic(SQLSMALLINT hostType);

bool describeDriver(Stmt& st, SQLUSMALLINT col, DriverColumn& out) {
    SQLCHAR name[1024] = {0};
    SQLSMALLINT len = 0;
    const SQLRETURN rc = ::SQLDescribeCol(st.drv, col, name, sizeof name, &len, &out.type, &out.size,
                                          &out.digits, &out.nullable);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
        fromDriver(st, rc);
        return false;
    }
    out.name = reinterpret_cast<char*>(name);
    // Text, bytea and xml are told apart by the server's type name, as the
    // driver may describe all three as (long) varying types.
    char typeName[64] = {0};
    SQLSMALLINT tl = 0;
    if (SQL_SUCCEEDED(
            ::SQLColAttribute(st.drv, col, SQL_DESC_TYPE_NAME, typeName, sizeof typeName, &tl, nullptr))) {
        const std::string t = typeName;
        if (t == "text")
            out.hostType = host::cli::SQL_CLOB;
        else if (t == "bytea")
            out.hostType = host::cli::SQL_BLOB;
        else if (t == "xml")
            out.hostType = host::cli::SQL_XML;
    }
    if (out.hostType == 0) out.hostType = hostSqlType(out.type);
    Stmt::Declared d;
    if (!declaredTypeOf(st, col, d)) return false;
    if (const SQLSMALLINT code = declaredTypeCode(d.typeName, d.codepage); code != 0) {
        out.hostType = code;
        if (d.length > 0) out.size = static_cast<SQLULEN>(d.length);
        if (code == SQL_DECIMAL) out.digits = d.scale;
    }
    for (const sql::PackedKey& k : st.packedKeys) {
        if (k.column != col) continue;
        uint32_t length = 0;
        if (!packedKeyLength(st, col, k.arguments, length)) return false;
        out.hostType = SQL_VARBINARY;
        out.size = length;
        out.digits = 0;
    }
    return true;
}

// The described length of SYSTARQ.PACK_TEXT_KEY(...): per argument its
// 2-byte length and its packed width, from the arguments' descriptions: 8
// for every number, 10, 4 and 3 for timestamp, date and time, the declared
// length of character and binary values (twice it for graphic ones).
bool packedKeyLength(Stmt& st, SQLUSMALLINT col, const std::string& arguments, uint32_t& length) {
    if (const auto it = st.packedKeyLengths.find(col); it != st.packedKeyLengths.end()) {
        length = it->second;
        return true;
    }
    Stmt args(st.dbc);
    if (::SQLAllocHandle(SQL_HANDLE_STMT, st.dbc->drv, &args.drv) != SQL_SUCCESS) {
        collectDriverDiagnostics(SQL_HANDLE_DBC, st.dbc->drv, st.diag);
        return false;
    }
    SQLSMALLINT n = 0;
    bool ok = ::SQLPrepare(args.drv, reinterpret_cast<SQLCHAR*>(const_cast<char*>(arguments.c_str())),
                           SQL_NTS) == SQL_SUCCESS &&
              ::SQLNumResultCols(args.drv, &n) == SQL_SUCCESS;
    if (!ok) collectDriverDiagnostics(SQL_HANDLE_STMT, args.drv, st.diag);
    uint64_t total = 0;
    for (SQLUSMALLINT c = 1; ok && c <= static_cast<SQLUSMALLINT>(n); ++c) {
        DriverColumn d;
        ok = describeDriver(args, c, d);
        if (!ok) {
            st.diag.records.insert(st.diag.records.end(), args.diag.records.begin(), args.diag.records.end());
            break;
        }
        const SQLINTEGER fixed = fixedOctets(d.hostType);
        uint64_t width = 0;
        switch (d.hostType) {
            case SQL_TYPE_TIMESTAMP:
                width = 10;
                break;
            case SQL_TYPE_DATE:
                width = 4;
                break;
            case SQL_TYPE_TIME:
                width = 3;
                break;
            case SQL_DECIMAL:
            case SQL_NUMERIC:
                width = 8;
                break;
            default:
                width = isGraphic(d.hostType)     ? 2 * static_cast<uint64_t>(d.size)
                        : isCharacter(d.hostType) ? static_cast<uint64_t>(d.size)
                        : fixed > 0               ? 8
                                                  : static_cast<uint64_t>(d.size);
        }
        total += 2 + width;
    }
    ::SQLFreeHandle(SQL_HANDLE_STMT, args.drv);
    args.drv = nullptr;
    if (!ok) return false;
    length = total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
    st.packedKeyLengths[col] = length;
    return true;
}

// Length in bytes of a value of a fixed-size host type.
SQLINTEGER fixedOctets(SQLSMALLINT hostType) {
    switch (hostType) {
        case SQL_SMALLINT:
            return 2;
        case SQL_INTEGER:
        case SQL_REAL:
            return 4;
        case SQL_BIGINT:
        case SQL_DOUBLE:
        case SQL_FLOAT:
            return 8;
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
            return 6;
        case SQL_TYPE_TIMESTAMP:
            return 16;
        default:
            return -1;
    }
}

std::string driverTextAttribute(Stmt& st, SQLUSMALLINT col, SQLUSMALLINT field) {
    char buf[512] = {0};
    SQLSMALLINT len = 0;
    if (!SQL_SUCCEEDED(::SQLColAttribute(st.drv, col, field, buf, sizeof buf, &len, nullptr))) return {};
    return buf;
}

// The host type declared for a result column's base column, through the
// server package (its registry of declared types and distinct types).
bool declaredTypeOf(Stmt& st, SQLUSMALLINT col, Stmt::Declared& out) {
    if (const auto it = st.declared.find(col); it != st.declared.end()) {
        out = it->second;
        return true;
    }
    out = {};
    std::string table = driverTextAttribute(st, col, SQL_DESC_BASE_TABLE_NAME);
    std::string column = driverTextAttribute(st, col, SQL_DESC_BASE_COLUMN_NAME);
    std::string schema = driverTextAttribute(st, col, SQL_DESC_SCHEMA_NAME);
    if (!table.empty() && !column.empty()) {
        SQLHSTMT h = nullptr;
        if (::SQLAllocHandle(SQL_HANDLE_STMT, st.dbc->drv, &h) != SQL_SUCCESS) {
            collectDriverDiagnostics(SQL_HANDLE_DBC, st.dbc->drv, st.diag);
            return false;
        }
        static const char* q =
            "SELECT coalesce(typename, ''), coalesce(length, 0), coalesce(scale, 0), coalesce(codepage, 0), "
            "coalesce(distinct_name, '') FROM xdqhost.described_type(?, ?, ?)";
        SQLLEN nts = SQL_NTS;
        const std::string* args[] = {&schema, &table, &column};
        bool ok = true;
        for (SQLUSMALLINT i = 0; i < 3 && ok; ++i)
            ok = ::SQLBindParameter(h, i + 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 128, 0,
                                    const_cast<char*>(args[i]->c_str()), 0, &nts) == SQL_SUCCESS;
        if (ok)
            ok = ::SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(q)), SQL_NTS) == SQL_SUCCESS;
        if (ok) {
            const SQLRETURN rc = ::SQLFetch(h);
            if (rc == SQL_SUCCESS) {
                char type[256] = {0}, distinct[256] = {0};
                SQLINTEGER length = 0;
                SQLSMALLINT scale = 0, codepage = 0;
                SQLLEN ind = 0;
                ok = ::SQLGetData(h, 1, SQL_C_CHAR, type, sizeof type, &ind) == SQL_SUCCESS &&
                     ::SQLGetData(h, 2, SQL_C_SLONG, &length, 0, &ind) == SQL_SUCCESS &&
                     ::SQLGetData(h, 3, SQL_C_SSHORT, &scale, 0, &ind) == SQL_SUCCESS &&
                     ::SQLGetData(h, 4, SQL_C_SSHORT, &codepage, 0, &ind) == SQL_SUCCESS &&
                     ::SQLGetData(h, 5, SQL_C_CHAR, distinct, sizeof distinct, &ind) == SQL_SUCCESS;
                out.typeName = type;
                out.length = length;
                out.scale = scale;
                out.codepage = codepage;
                out.distinctType = distinct;
            } else if (rc != SQL_NO_DATA) {
                ok = false;
            }
        }
        if (!ok) collectDriverDiagnostics(SQL_HANDLE_STMT, h, st.diag);
        ::SQLFreeHandle(SQL_HANDLE_STMT, h);
        if (!ok) return false;
    }
    st.declared[col] = out;
    return true;
}

// The host's SQL type code of a declared host type (code page 0 marks FOR
// BIT DATA); 0 for a name this layer does not know.
SQLSMALLINT declaredTypeCode(const std::string& name, int16_t codepage) {
    static const std::map<std::string, std::pair<SQLSMALLINT, SQLSMALLINT>> codes{
        {"CHARACTER", {SQL_CHAR, SQL_BINARY}},
        {"VARCHAR", {SQL_VARCHAR, SQL_VARBINARY}},
        {"LONG VARCHAR", {SQL_LONGVARCHAR, SQL_LONGVARBINARY}},
        {"CLOB", {host::cli::SQL_CLOB, host::cli::SQL_CLOB}},
        {"BLOB", {host::cli::SQL_BLOB, host::cli::SQL_BLOB}},
        {"DBCLOB", {host::cli::SQL_DBCLOB, host::cli::SQL_DBCLOB}},
        {"GRAPHIC", {host::cli::SQL_GRAPHIC, host::cli::SQL_GRAPHIC}},
        {"VARGRAPHIC", {host::cli::SQL_VARGRAPHIC, host::cli::SQL_VARGRAPHIC}},
        {"LONG VARGRAPHIC", {host::cli::SQL_LONGVARGRAPHIC, host::cli::SQL_LONGVARGRAPHIC}},
        {"XML", {host::cli::SQL_XML, host::cli::SQL_XML}},
        {"SMALLINT", {SQL_SMALLINT, SQL_SMALLINT}},
        {"INTEGER", {SQL_INTEGER, SQL_INTEGER}},
        {"BIGINT", {SQL_BIGINT, SQL_BIGINT}},
        {"REAL", {SQL_REAL, SQL_REAL}},
        {"DOUBLE", {SQL_DOUBLE, SQL_DOUBLE}},
        {"DECIMAL", {SQL_DECIMAL, SQL_DECIMAL}},
        {"DATE", {SQL_TYPE_DATE, SQL_TYPE_DATE}},
        {"TIME", {SQL_TYPE_TIME, SQL_TYPE_TIME}},
        {"TIMESTAMP", {SQL_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP}},
    };
    const auto it = codes.find(name);
    if (it == codes.end()) return 0;
    return codepage == 0 ? it->second.second : it->second.first;
}

bool isCharacter(SQLSMALLINT hostType) {
    return hostType == SQL_CHAR || hostType == SQL_VARCHAR || hostType == SQL_LONGVARCHAR ||
           hostType == host::cli::SQL_CLOB || hostType == host::cli::SQL_XML || hostType == SQL_BINARY ||
           hostType == SQL_VARBINARY || hostType == SQL_LONGVARBINARY || hostType == host::cli::SQL_BLOB;
}
bool isGraphic(SQLSMALLINT hostType) {
    return hostType == host::cli::SQL_GRAPHIC || hostType == host::cli::SQL_VARGRAPHIC ||
           hostType == host::cli::SQL_LONGVARGRAPHIC || hostType == host::cli::SQL_DBCLOB;
}

// Whether a table named as PostgreSQL reads it exists; the name is bound,
// not written into the query.
bool tableExists(Stmt& st, const std::string& name) {
    SQLHSTMT h = nullptr;
    if (::SQLAllocHandle(SQL_HANDLE_STMT, st.dbc->drv, &h) != SQL_SUCCESS) {
        collectDriverDiagnostics(SQL_HANDLE_DBC, st.dbc->drv, st.diag);
        return false;
    }
    SQLLEN nts = SQL_NTS;
    static const char* q = "SELECT to_regclass(?) IS NOT NULL";
    bool ok = ::SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 512, 0,
                                 const_cast<char*>(name.c_str()), 0, &nts) == SQL_SUCCESS &&
              ::SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(q)), SQL_NTS) == SQL_SUCCESS &&
              ::SQLFetch(h) == SQL_SUCCESS;
    char found[8] = {0};
    SQLLEN ind = 0;
    ok = ok && ::SQLGetData(h, 1, SQL_C_CHAR, found, sizeof found, &ind) == SQL_SUCCESS;
    if (!ok) collectDriverDiagnostics(SQL_HANDLE_STMT, h, st.diag);
    ::SQLFreeHandle(SQL_HANDLE_STMT, h);
    if (!ok) return false;
    if (found[0] == '1' || found[0] == 't') return true;
    st.diag.add("42704", "table " + name + " is not defined");
    return false;
}

SQLRETURN prepare(Stmt& st, SQLCHAR* textIn, SQLINTEGER len) {
    st.prepared = false;
    st.declared.clear();
    if (textIn == nullptr) {
        st.diag.add("HY009", "statement text is null");
        return SQL_ERROR;
    }
    const std::string hostText = len == SQL_NTS || len < 0
                                     ? std::string(reinterpret_cast<char*>(textIn))
                                     : std::string(reinterpret_cast<char*>(textIn), len);
    const sql::Rewrite r = sql::rewrite(hostText);
    if (!r.ok) {
        st.diag.add(r.sqlstate, r.message);
        return SQL_ERROR;
    }
    st.stmtKind = r.kind;
    st.pgText = r.text;
    st.hiddenRowId = r.hiddenRowId;
    st.rowWarning = r.rowWarning;
    st.currentRowId.clear();
    st.positionedCursor = r.positionedCursor;
    st.rowIdParameter = r.rowIdParameter;
    st.packedKeys = r.packedKeys;
    st.packedKeyLengths.clear();
    if (r.kind == sql::StatementKind::Transaction || r.kind == sql::StatementKind::FreeLocator) {
        st.prepared = true;
        return SQL_SUCCESS;
    }
    ::SQLFreeStmt(st.drv, SQL_CLOSE);
    SQLRETURN rc = ::SQLPrepare(st.drv, reinterpret_cast<SQLCHAR*>(st.pgText.data()), SQL_NTS);
    if (rc != SQL_SUCCESS) return fromDriver(st, rc);
    if (!st.deferredPrepare) {
        // The driver sends nothing at prepare; describing forces the parse, so
        // a missing object fails here, as on the host.
        SQLSMALLINT n = 0;
        rc = ::SQLNumResultCols(st.drv, &n);
        if (rc != SQL_SUCCESS) return fromDriver(st, rc);
        // A utility statement is not analysed by the parse: look its table up.
        if (st.stmtKind == sql::StatementKind::Lock && !tableExists(st, r.lockTarget)) return SQL_ERROR;
    }
    st.prepared = true;
    return SQL_SUCCESS;
}

// WHERE CURRENT OF c: the id of c's current row as the last parameter.
bool bindCurrentRow(Stmt& st) {
    const Stmt* cursor = nullptr;
    for (const auto& [name, s] : st.dbc->cursors)
        if (name == st.positionedCursor || sql::upperWord(name) == st.positionedCursor) cursor = s;
    if (cursor == nullptr || !cursor->hiddenRowId) {
        st.diag.add("34000",
                    "cursor " + st.positionedCursor + " is not a FOR UPDATE cursor of this connection");
        return false;
    }
    if (cursor->currentRowId.empty() || cursor->currentRowId.size() >= sizeof st.rowIdValue) {
        st.diag.add("24504", "cursor " + st.positionedCursor + " is not positioned on a row");
        return false;
    }
    std::memcpy(st.rowIdValue, cursor->currentRowId.c_str(), cursor->currentRowId.size() + 1);
    st.rowIdValueInd = SQL_NTS;
    if (::SQLBindParameter(st.drv, static_cast<SQLUSMALLINT>(st.rowIdParameter), SQL_PARAM_INPUT, SQL_C_CHAR,
                           SQL_VARCHAR, sizeof st.rowIdValue, 0, st.rowIdValue, 0,
                           reinterpret_cast<SQLLEN*>(&st.rowIdValueInd)) != SQL_SUCCESS) {
        collectDriverDiagnostics(SQL_HANDLE_STMT, st.drv, st.diag);
        return false;
    }
    return true;
}

// A CLOB bound as SQL_C_CHAR: characters at the driver, but bytes for a
// CALL, whose procedure takes the host's CLOB (any byte, NUL included) as
// bytea. As bytes the driver writes no terminator, so it gets the buffer
// less the byte SQL_C_CHAR keeps for the NUL.
bool isCharacterLob(const BoundParam& p) { return p.cType == SQL_C_CHAR && p.sqlType == host::cli::SQL_CLOB; }

bool bindCharacterLobs(Stmt& st) {
    const bool call = st.stmtKind == sql::StatementKind::Call;
    for (auto& [n, p] : st.params) {
        if (!isCharacterLob(p) || p.asBytes == call) continue;
        const SQLLEN length =
            call && p.ioType != SQL_PARAM_INPUT && p.bufferLength > 0 ? p.bufferLength - 1 : p.bufferLength;
        if (::SQLBindParameter(st.drv, n, p.ioType, call ? SQL_C_BINARY : SQL_C_CHAR,
                               call ? SQL_LONGVARBINARY : SQL_LONGVARCHAR, p.columnSize, p.digits, p.value,
                               length, call || p.hostInd ? drvLen(&p.drvInd) : nullptr) != SQL_SUCCESS) {
            collectDriverDiagnostics(SQL_HANDLE_STMT, st.drv, st.diag);
            return false;
        }
        p.asBytes = call;
    }
    return true;
}

// The driver's length of an input: bytes have no terminator to find.
int64_t inputLength(const BoundParam& p) {
    const SQLINTEGER ind = p.hostInd ? *p.hostInd : SQL_NTS;
    if (!p.asBytes || ind != SQL_NTS) return ind;
    return p.value ? static_cast<int64_t>(std::strlen(static_cast<const char*>(p.value))) : 0;
}

// An output read as bytes ends with the NUL that SQL_C_CHAR promises.
void terminate(const BoundParam& p) {
    if (p.value == nullptr || p.bufferLength <= 0 || p.drvInd < 0) return;
    static_cast<char*>(p.value)[std::min<int64_t>(p.drvInd, p.bufferLength - 1)] = '\0';
}

SQLRETURN execute(Stmt& st) {
    if (!st.prepared) {
        st.diag.add("HY010", "function sequence error: statement not prepared");
        return SQL_ERROR;
    }
    if (st.stmtKind == sql::StatementKind::Transaction) {
        const SQLSMALLINT completion = st.pgText == "COMMIT" ? SQL_COMMIT : SQL_ROLLBACK;
        return endUnitOfWork(*st.dbc, completion, st.diag) ? SQL_SUCCESS : SQL_ERROR;
    }
    if (st.stmtKind == sql::StatementKind::FreeLocator)
        return freeLocator(st);  // locators live in this layer
    if (!bindLocatorParameters(st) || !bindCharacterLobs(st)) return SQL_ERROR;
    if (!st.positionedCursor.empty() && !bindCurrentRow(st)) return SQL_ERROR;
    for (auto& [n, p] : st.params)
        if ((p.hostInd || p.asBytes) && p.ioType != SQL_PARAM_OUTPUT && !isLocatorType(p.cType))
            p.drvInd = inputLength(p);
    const SQLRETURN rc = fromDriver(st, ::SQLExecute(st.drv));
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
        for (auto& [n, p] : st.params) {
            if (p.ioType == SQL_PARAM_INPUT) continue;
            if (p.asBytes) terminate(p);
            if (p.hostInd) *p.hostInd = to32(static_cast<SQLLEN>(p.drvInd));
        }
    }
    return rc;
}

}  // namespace

// The implementations behind the entry table (hostcli_entry.h).
namespace direct {

SQLRETURN SQLSetStmtAttr(SQLHSTMT h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER) {
    Stmt* st = as<Stmt>(h, Kind::Stmt);
    if (st == nullptr) return SQL_INVALID_HANDLE;
    st->diag.clear();
    const auto n = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
    switch (attr) {
        case host::cli::SQL_ATTR_CURSOR_HOLD:
            // The driver keeps every cursor across a commit (it declares them WITH
            // HOLD or keeps the result on the client); the end of the unit of work
            // closes those without hold.
            st->cursorHold = n != 0;
            return SQL_SUCCESS;
        case host::cli::SQL_ATTR_DEFERRED_PREPARE:
            st->deferredPrepare = n != 0;
            return SQL_SUCCESS;
        case host::cli::SQL_ATTR_LOCATOR_BIND:
            st->locatorBind = n != 0;
            return SQL_SUCCESS;
        case SQL_ATTR_TXN_ISOLATION:
            if (n != 1 && n != 2 && n != 4 && n != 8) {
                st->diag.add("HY024", "invalid isolation level");
                return SQL_ERROR;
            }
            st->isolation = static_cast<uint32_t>(n);  // readers never block: nothing to change
            return SQL_SUCCESS;
        case SQL_ATTR_ROW_ARRAY_SIZE: {
            if (n == 0 || n > 65535) {
                st->diag.add("HY024", "invalid row array size");
                return SQL_ERROR;
            }
            if (::SQLSetStmtAttr(st->drv, SQL_ATTR_ROW_ARRAY_SIZE, value, 0) != SQL_SUCCESS) {
                collectDriverDiagnostics(SQL_HANDLE_STMT, st->drv, st->diag);
                return SQL_ERROR;
            }
            st->rowArraySize = static_cast<uint32_t>(n);
            for (auto& [col, c] : st->columns)
                if (!bindDriverColumn(*st, col, c)) return SQL_ERROR;
            return SQL_SUCCESS;
        }
        case SQL_ATTR_ROW_BIND_TYPE:
            if (n != SQL_BIND_BY_COLUMN) {
                st->diag.add("HYC00", "only column-wise binding is supported");
                return SQL_ERROR;
            }
            return SQL_SUCCESS;
        case SQL_ATTR_ROWS_FETCHED_PTR:
            st->rowsFetchedHost = static_cast<uint32_t*>(value);
            return SQL_SUCCESS;
        default:
            st->diag.add("HY092", "statement attribute " + std::to_string(attr) + " not supported");
            return SQL_ERROR;
    }
}

SQLRETURN SQLPrepare(SQLHSTMT h, SQLCHAR* textIn, SQLINTEGER len) {
    Stmt* st = as<Stmt>(h, Kind::Stmt);
    if (st == nullptr) return SQL_INVALID_HANDLE;
    st->diag.clear();
    return prepare(*st, textIn, len);
}

SQLRETURN SQLExecute(SQLHSTMT h) {
    Stmt* st = as<Stmt>(h, Kind::Stmt);
    if (st == nullptr) return SQL_INVALID_HANDLE;
    st->diag.clear();
    return execute(*st);
}

SQLRETURN SQLExecDirect(SQLHSTMT h, SQLCHAR* textIn, SQLINTEGER len) {
    Stmt* st = as<Stmt>(h, Kind::Stmt);
    if (st == nullptr) return SQL_INVALID_HANDLE;
    st->diag.clear();
    const bool deferred = st->deferredPrepare;
    st->deferredPrepare = true;  // the execution reports the errors anyway
    const SQLRETURN rc = prepare(*st, textIn, len);
    st->deferredPrepare = deferred;
    if (rc != SQL_SUCCESS) return rc;
    return execute(*st);
}

SQLRETURN SQLFreeStmt(SQLHSTMT h, SQLUSMALLINT option) {
    Stmt* st = as<Stmt>(h, Kind::Stmt);
    if (st == nullptr) return SQL_INVALID_HANDLE;
    st->diag.clear();
    switch (option) {
        case SQL_CLOSE:
            st->currentRowId.clear();
            return fromDriver(*st, ::SQLFreeStmt(st->drv, SQL_CLOSE));
        case SQL_UNBIND:
            st->columns.clear();
            return fromDriver(*st, ::SQLFreeStmt(st->drv, SQL_UNBIND));
        case SQL_RESET_PARAMS:
            st->params.clear();
            return fromDriver(*st, ::SQLFreeStmt(st->drv, SQL_RESET_PARAMS));
        case SQL_DROP:
            return SQLFreeHandle(SQL_HANDLE_STMT, h);
        default:
            st->diag.add("HY092", "invalid option");
            return SQL_ERROR;
    }
}

SQLRETURN SQLBindParameter(SQLHSTMT h, SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT cType,
                           SQLSMALLINT sqlType, SQLUINTEGER columnSize, SQLSMALLINT digits, SQLPOINTER value,
                           SQLINTEGER bufferLength, SQLINTEGER* ind) {
    Stmt* st = as<Stmt>(h, Kind::Stmt);
    if (st == nullptr) return SQL_INVALID_HANDLE;
    st->diag.clear();
    // A locator is bound at execution: FREE LOCATOR frees it, other
    // statements get its data.
    const bool locator = isLocatorType(cType);
    const SQLSMALLINT dc = locator ? 0 : driverCType(cType);
    if (!locator && dc == 0) {
        st->diag.add("HYC00", "C type " + std::to_string(cType) + " not supported");
        return SQL_ERROR;
    }
    if (locator && (ioType != SQL_PARAM_INPUT || value == nullptr)) {
        st->diag.add("HY105", "a locator is an input parameter");
        return SQL_ERROR;
    }
    BoundParam& p = st->params[number];
    p = BoundParam{ioType, cType, sqlType, columnSize, digits, value, bufferLength, ind};
    if (locator) return SQL_SUCCESS;
    p.drvInd = ind ? *ind : 0;
    const SQLRETURN rc = ::SQLBindParameter(st->drv, number, ioType, dc, driverSqlType(sqlType), columnSize,
                                            digits, value, bufferLength, ind ? drvLen(&p.drvInd) : nullptr);
    if (rc != SQL_SUCCESS) {
        st->params.erase(number);
        return fromDriver(*st, rc);
    }
    return SQL_SUCCESS;
}

SQLRETURN SQLBindCol(SQLHSTMT h, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER value,
                     SQLINTEGER bufferLength, SQLINTEGER* ind) {
    Stmt* st = as<Stmt>(h, Kind::Stmt);
    if (st == nullptr) return SQL_INVALID_HANDLE;
    st->diag.clear();
    if (value == nullptr && ind == nullptr) {
        st->columns.erase(column);
        return fromDriver(*st, ::SQLBindCol(st->drv, column, SQL_C_DEFAULT, nullptr, 0, nullptr));
    }
    if (driverCType(cType) == 0 && !isLocatorType(cType)) {
        st->diag.add("HYC00", "C type " + std::to_string(cType) + " not supported");
        return SQL_ERROR;
    }
    if (!visibleColumn(*st, column)) return SQL_ERROR;
    BoundColumn& c = st->columns[column];
    c.cType = cType;
    c.value = value;
    c.bufferLength = bufferLength;
    c.hostInd = ind;
    if (!bindDriverColumn(*st, column, c)) {
        st->columns.erase(column);
        return SQL_ERROR;
    }
    return SQL_SUCCESS;
}

SQLRETURN SQLRowCount(SQLHSTMT h, SQLINTEGER* count) {
    Stmt* st = as<Stmt>(h, Kind::Stmt);
    if (st == nullptr) return SQL_INVALID_HANDLE;
    st->diag.clear();
    SQLLEN n = 0;
    const SQLRETURN rc = fromDriver(*st, ::SQLRowCount(st->drv, &n));
    if (count && rc != SQL_ERROR) *count = to32(n);
    return rc;
}

SQLRETURN SQLNumResultCols(SQLHSTMT h, SQLSMALLINT* count) {
    Stmt* st = as<Stmt>(h, Kind::Stmt);
    if (st == nullptr) return SQL_INVALID_HANDLE;
    st->diag.clear();
    if (st->prepared && (st->stmtKind == sql::StatementKind::Transaction ||
                         st->stmtKind == sql::StatementKind::FreeLocator)) {
        if (count) *count = 0;
        return SQL_SUCCESS;
    }
    const SQLRETURN rc = fromDriver(*st, ::SQLNumResultCols(st->drv, count));
    if (rc != SQL_ERROR && count && hasHiddenColumn(*st) && *count > 0) --*count;
    return rc;
}

SQLRETURN SQLDescribeCol(SQLHSTMT h, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT bufferLength,
                         SQLSMALLINT* nameLength, SQLSMALLINT* dataType, SQLUINTEGER* columnSize,
                         SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable) {
    Stmt* st = as<Stmt>(h, Kind::Stmt);
    if (st == nullptr) return SQL_INVALID_HANDLE;
    st->diag.clear();
    DriverColumn d;
    if (!visibleColumn(*st, column) || !describeDriver(*st, column, d)) return SQL_ERROR;
    // A column without a name of its own is reported by its number (the
    // rewriter names select-list expressions so; VALUES rows come as columnN).
    const bool valuesColumn = st->pgText.size() > 6 && sql::upperWordPrefix(st->pgText) == "VALUES" &&
                              d.name == "column" + std::to_string(column);
    const std::string hostColumn =
        d.name == "?column?" || d.name.empty() || valuesColumn ? std::to_string(column) : hostName(d.name);
    if (dataType) *dataType = d.hostType;
    if (columnSize) *columnSize = d.size > UINT32_MAX ? UINT32_MAX : static_cast<SQLUINTEGER>(d.size);
    if (decimalDigits) *decimalDigits = d.digits;
    if (nullable) *nullable = d.nullable;
    return copyText(*st, hostColumn, name, bufferLength, nameLength);
}

SQLRETURN SQLColAttribute(SQLHSTMT h, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER charAttr,
                          SQLSMALLINT bufferLength, SQLSMALLINT* stringLength, SQLPOINTER numAttr) {
    Stmt* st = as<Stmt>(h, Kind::Stmt);
    if (st == nullptr) return SQL_INVALID_HANDLE;
    st->diag.clear();
    if (!visibleColumn(*st, column)) return SQL_ERROR;
    if (field == host::cli::SQL_DESC_DISTINCT_TYPE) {
        Stmt::Declared d;
        if (!declaredTypeOf(*st, column, d)) return SQL_ERROR;
        return copyText(*st, d.distinctType, static_cast<SQLCHAR*>(charAttr), bufferLength, stringLength);
    }
    if (field == SQL_DESC_OCTET_LENGTH) {
        // Host lengths count bytes in the database code page: a character
        // column of n characters has n bytes, a graphic one 2n.
        DriverColumn d;
        if (!describeDriver(*st, column, d)) return SQL_ERROR;
        const SQLSMALLINT t = d.hostType;
        SQLLEN octets = 0;
        if (isCharacter(t)) {
            octets = static_cast<SQLLEN>(d.size);
        } else if (isGraphic(t)) {
            octets = static_cast<SQLLEN>(d.size) * 2;
        } else if (fixedOctets(t) > 0) {
            octets = fixedOctets(t);
        } else {
            const SQLRETURN rc =
                ::SQLColAttribute(st->drv, column, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &octets);
            if (rc != SQL_SUCCESS) return fromDriver(*st, rc);
        }
        if (numAttr) *static_cast<SQLINTEGER*>(numAttr) = to32(octets);
        return SQL_SUCCESS;
    }
    SQLLEN n = 0;
    const SQLRETURN rc =
        fromDriver(*st, ::SQLColAttribute(st->drv, column, field, charAttr, bufferLength, stringLength, &n));
    if (rc != SQL_ERROR && numAttr) *static_cast<SQLINTEGER*>(numAttr) = to32(n);
    return rc;
}

SQLRETURN SQLGetCursorName(SQLHSTMT h, SQLCHAR* name, SQLSMALLINT bufferLength, SQLSMALLINT* nameLength) {
    Stmt* st = as<Stmt>(h, Kind::Stmt);
    if (st == nullptr) return SQL_INVALID_HANDLE;
    st->diag.clear();
    return copyText(*st, st->cursorName, name, bufferLength, nameLength);
}

SQLRETURN SQLSetCursorName(SQLHSTMT h, SQLCHAR* nameIn, SQLSMALLINT length) {
    Stmt* st = as<Stmt>(h, Kind::Stmt);
    if (st == nullptr) return SQL_INVALID_HANDLE;
    st->diag.clear();
    if (nameIn == nullptr) {
        st->diag.add("HY009", "cursor name is null");
        return SQL_ERROR;
    }
    const std::string name = length == SQL_NTS || length < 0
                                 ? std::string(reinterpret_cast<char*>(nameIn))
                                 : std::string(reinterpret_cast<char*>(nameIn), static_cast<size_t>(length));
    const bool valid =
        !name.empty() && name.size() <= 128 && name.rfind("SQLCUR", 0) != 0 &&
        std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        });
    if (!valid) {
        st->diag.add("34000", "invalid cursor name " + name);
        return SQL_ERROR;
    }
    const auto it = st->dbc->cursors.find(name);
    if (it != st->dbc->cursors.end() && it->second != st) {
        st->diag.add("3C000", "cursor name " + name + " is in use");
        return SQL_ERROR;
    }
    st->dbc->cursors.erase(st->cursorName);
    st->cursorName = name;
    st->dbc->cursors[name] = st;
    return SQL_SUCCESS;
}

SQLRETURN SQLFetch(SQLHSTMT h) {
    Stmt* st = as<Stmt>(h, Kind::Stmt);
    if (st == nullptr) return SQL_INVALID_HANDLE;
    st->diag.clear();
    st->rowsFetchedDrv = 0;
    if (!prepareFetch(*st)) return SQL_ERROR;
    const SQLRETURN rc = fromDriver(*st, ::SQLFetch(st->drv));
    if (rc != SQL_ERROR && !copyFetched(*st, rc == SQL_NO_DATA)) return SQL_ERROR;
    return rc == SQL_NO_DATA ? rc : reportRowWarnings(*st, rc, fetchedRows(*st));
}

SQLRETURN SQLFetchScroll(SQLHSTMT h, SQLSMALLINT orientation, SQLINTEGER offset) {
    Stmt* st = as<Stmt>(h, Kind::Stmt);
    if (st == nullptr) return SQL_INVALID_HANDLE;
    st->diag.clear();
    st->rowsFetchedDrv = 0;
    if (!prepareFetch(*st)) return SQL_ERROR;
    const SQLRETURN rc = fromDriver(*st, ::SQLFetchScroll(st->drv, orientation, offset));
    if (rc != SQL_ERROR && !copyFetched(*st, rc == SQL_NO_DATA)) return SQL_ERROR;
    return rc == SQL_NO_DATA ? rc : reportRowWarnings(*st, rc, fetchedRows(*st));
}

SQLRETURN SQLGetData(SQLHSTMT h, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER value,
                     SQLINTEGER bufferLength, SQLINTEGER* ind) {
    Stmt* st = as<Stmt>(h, Kind::Stmt);
    if (st == nullptr) return SQL_INVALID_HANDLE;
    st->diag.clear();
    if (!visibleColumn(*st, column)) return SQL_ERROR;
    if (isLocatorType(cType)) {
        int32_t locator = 0;
        bool isNull = false;
        if (!fetchLocator(*st, column, cType, locator, isNull)) return SQL_ERROR;
        if (value && !isNull) std::memcpy(value, &locator, sizeof locator);
        if (ind) *ind = isNull ? SQL_NULL_DATA : 4;
        return SQL_SUCCESS;
    }
    const SQLSMALLINT dc = driverCType(cType);
    if (dc == 0) {
        st->diag.add("HYC00", "C type " + std::to_string(cType) + " not supported");
        return SQL_ERROR;
    }
    // The driver refuses a null buffer; a one-byte one with length 0 gives the
    // total length without consuming the value.
    char dummy[1];
    SQLPOINTER target = value == nullptr && bufferLength == 0 ? static_cast<SQLPOINTER>(dummy) : value;
    SQLLEN n = 0;
    const SQLRETURN rc = fromDriver(*st, ::SQLGetData(st->drv, column, dc, target, bufferLength, &n));
    if (ind && (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)) *ind = to32(n);
    return rc;
}

}  // namespace direct

}  // namespace host::cli
