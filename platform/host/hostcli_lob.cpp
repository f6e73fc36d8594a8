// LOB locators of the host's call-level interface. PostgreSQL has none: a
// fetch into a locator reads the LOB whole and keeps it on the connection
// under a 32-bit number until FREE LOCATOR or the end of the unit of work;
// length and substring requests answer from there.
#include "host/hostcli_handles.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cstring>

namespace host::cli {

using namespace detail;

namespace detail {

bool isLocatorType(SQLSMALLINT t) {
    return t == host::cli::SQL_C_CLOB_LOCATOR || t == host::cli::SQL_C_BLOB_LOCATOR ||
           t == host::cli::SQL_C_DBCLOB_LOCATOR;
}

namespace {

// How a locator's data is read from the driver and how many bytes a unit
// (byte or character) takes.
SQLSMALLINT dataCType(SQLSMALLINT locatorType) {
    switch (locatorType) {
        case host::cli::SQL_C_CLOB_LOCATOR:
            return SQL_C_CHAR;
        case host::cli::SQL_C_DBCLOB_LOCATOR:
            return SQL_C_WCHAR;
        default:
            return SQL_C_BINARY;
    }
}
size_t unitBytes(SQLSMALLINT locatorType) { return locatorType == host::cli::SQL_C_DBCLOB_LOCATOR ? 2 : 1; }

int32_t keep(Dbc& dbc, SQLSMALLINT type, std::string data) {
    do {
        dbc.lastLocator = dbc.lastLocator == INT32_MAX ? 1 : dbc.lastLocator + 1;
    } while (dbc.locators.count(dbc.lastLocator) != 0);
    dbc.locators[dbc.lastLocator] = {type, std::move(data)};
    return dbc.lastLocator;
}

Dbc::Lob* find(Stmt& st, SQLSMALLINT type, SQLINTEGER locator) {
    const auto it = st.dbc->locators.find(locator);
    if (it == st.dbc->locators.end() || it->second.locatorType != type) {
        st.diag.add("0F001", "the LOB locator " + std::to_string(locator) + " is not valid");
        return nullptr;
    }
    return &it->second;
}

}  // namespace

bool fetchLocator(Stmt& st, SQLUSMALLINT col, SQLSMALLINT type, int32_t& locator, bool& isNull) {
    const SQLSMALLINT ct = dataCType(type);
    const size_t terminator = ct == SQL_C_CHAR ? 1 : ct == SQL_C_WCHAR ? 2 : 0;
    std::string data;
    // In parts through a buffer on the stack: a fresh 64 KB vector cleared
    // for every LOB of a fetch cost more than reading a row of text.
    char buf[8192];
    isNull = false;
    while (true) {
        SQLLEN ind = 0;
        const SQLRETURN rc = ::SQLGetData(st.drv, col, ct, buf, static_cast<SQLLEN>(sizeof buf), &ind);
        if (rc == SQL_NO_DATA) break;
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
            collectDriverDiagnostics(SQL_HANDLE_STMT, st.drv, st.diag);
            if (st.diag.records.empty()) st.diag.add("HY000", "the LOB could not be read");
            return false;
        }
        if (ind == SQL_NULL_DATA) {
            isNull = true;
            return true;
        }
        // A truncated part fills the buffer but for the terminator.
        const bool truncated =
            rc == SQL_SUCCESS_WITH_INFO || ind == SQL_NO_TOTAL || static_cast<size_t>(ind) >= sizeof buf;
        const size_t got = truncated ? sizeof buf - terminator : static_cast<size_t>(ind);
        // The first part of a long value tells its whole length.
        if (truncated && data.empty() && ind != SQL_NO_TOTAL && ind > 0)
            data.reserve(static_cast<size_t>(ind));
        data.append(buf, got);
        if (rc == SQL_SUCCESS) break;
    }
    locator = keep(*st.dbc, type, std::move(data));
    return true;
}

SQLRETURN freeLocator(Stmt& st) {
    const auto it = st.params.find(1);
    if (it == st.params.end() || !isLocatorType(it->second.cType) || it->second.value == nullptr) {
        st.diag.add("07002", "FREE LOCATOR needs a locator bound as its parameter");
        return SQL_ERROR;
    }
    int32_t locator = 0;
    std::memcpy(&locator, it->second.value, sizeof locator);
    if (find(st, it->second.cType, locator) == nullptr) return SQL_ERROR;
    st.dbc->locators.erase(locator);
    return SQL_SUCCESS;
}

bool bindLocatorParameters(Stmt& st) {
    st.locatorParamData.clear();
    st.locatorParamData.reserve(st.params.size());
    for (auto& [n, p] : st.params) {
        if (!isLocatorType(p.cType)) continue;
        int32_t locator = 0;
        std::memcpy(&locator, p.value, sizeof locator);
        const Dbc::Lob* lob = find(st, p.cType, locator);
        if (lob == nullptr) return false;
        st.locatorParamData.push_back(lob->data);
        std::string& data = st.locatorParamData.back();
        p.drvInd = static_cast<int64_t>(data.size());
        const SQLSMALLINT sqlType = p.cType == host::cli::SQL_C_CLOB_LOCATOR     ? SQL_LONGVARCHAR
                                    : p.cType == host::cli::SQL_C_DBCLOB_LOCATOR ? SQL_WLONGVARCHAR
                                                                                 : SQL_LONGVARBINARY;
        if (::SQLBindParameter(st.drv, n, SQL_PARAM_INPUT, dataCType(p.cType), sqlType, data.size() + 1, 0,
                               data.data(), static_cast<SQLLEN>(data.size()),
                               reinterpret_cast<SQLLEN*>(&p.drvInd)) != SQL_SUCCESS) {
            collectDriverDiagnostics(SQL_HANDLE_STMT, st.drv, st.diag);
            return false;
        }
    }
    return true;
}

}  // namespace detail

// The implementations behind the entry table (hostcli_entry.h).
namespace direct {

SQLRETURN SQLGetLength(SQLHSTMT h, SQLSMALLINT type, SQLINTEGER locator, SQLINTEGER* length,
                       SQLINTEGER* ind) {
    Stmt* st = as<Stmt>(h, Kind::Stmt);
    if (st == nullptr) return SQL_INVALID_HANDLE;
    st->diag.clear();
    const Dbc::Lob* lob = find(*st, type, locator);
    if (lob == nullptr) return SQL_ERROR;
    if (length) *length = static_cast<SQLINTEGER>(lob->data.size() / unitBytes(type));
    if (ind) *ind = 0;
    return SQL_SUCCESS;
}

SQLRETURN SQLGetSubString(SQLHSTMT h, SQLSMALLINT type, SQLINTEGER locator, SQLUINTEGER from,
                          SQLUINTEGER forLength, SQLSMALLINT target, SQLPOINTER value, SQLINTEGER valueMax,
                          SQLINTEGER* length, SQLINTEGER* ind) {
    Stmt* st = as<Stmt>(h, Kind::Stmt);
    if (st == nullptr) return SQL_INVALID_HANDLE;
    st->diag.clear();
    const Dbc::Lob* lob = find(*st, type, locator);
    if (lob == nullptr) return SQL_ERROR;
    const size_t unit = unitBytes(type), units = lob->data.size() / unit;
    if (from < 1 || from > units + 1) {
        st->diag.add("22011", "substring position " + std::to_string(from) + " outside the LOB of " +
                                  std::to_string(units) + " units");
        return SQL_ERROR;
    }
    const size_t n = std::min<size_t>(forLength, units - (from - 1));
    std::string part = lob->data.substr((from - 1) * unit, n * unit);
    if (ind) *ind = 0;
    if (isLocatorType(target)) {
        if (target != type || value == nullptr) {
            st->diag.add("07006", "a part of a LOB becomes a locator of the same type");
            return SQL_ERROR;
        }
        const int32_t part_locator = keep(*st->dbc, type, std::move(part));
        std::memcpy(value, &part_locator, sizeof part_locator);
        if (length) *length = 4;
        return SQL_SUCCESS;
    }
    const bool text = target == SQL_C_CHAR || target == host::cli::SQL_C_DBCHAR;
    const SQLSMALLINT wanted = type == host::cli::SQL_C_CLOB_LOCATOR     ? SQL_C_CHAR
                               : type == host::cli::SQL_C_DBCLOB_LOCATOR ? host::cli::SQL_C_DBCHAR
                                                                         : SQL_C_BINARY;
    if (target != wanted && !(target == SQL_C_BINARY && type != host::cli::SQL_C_DBCLOB_LOCATOR)) {
        st->diag.add("07006", "C type " + std::to_string(target) + " does not take this LOB's data");
        return SQL_ERROR;
    }
    if (length) *length = static_cast<SQLINTEGER>(part.size());
    if (value == nullptr || valueMax <= 0) return SQL_SUCCESS;
    const size_t terminator = text ? unit : 0;
    const size_t room =
        static_cast<size_t>(valueMax) >= terminator ? static_cast<size_t>(valueMax) - terminator : 0;
    const size_t copy = std::min(part.size(), room - room % unit);
    std::memcpy(value, part.data(), copy);
    if (text) std::memset(static_cast<char*>(value) + copy, 0, terminator);
    if (copy < part.size()) {
        st->diag.add("01004", "string data, right truncated");
        return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_SUCCESS;
}

}  // namespace direct

}  // namespace host::cli
