// The entry table of hostcli_entry.h and the functions of hostcli_api.h and
// of the partition number, each calling through it. The implementations
// live in namespace host::cli::direct (hostcli_connect.cpp, hostcli_stmt.cpp,
// hostcli_lob.cpp, host_paths.cpp).
#include "host/hostcli_entry.h"

namespace host::cli {

namespace direct {
// Routes calls to the host interface through a table of function pointers, so that an
// implementation can be exchanged at run time without relinking callers. A call enters a
// forwarding function, reads the current pointer from the changeable table and passes its
// arguments on unaltered, returning the result as it comes. A second, constant table keeps the
// direct implementations. One macro list produces both the declarations and the table entries,
// which keeps the two in step.
#define HOSTCLI_DECLARE(name) decltype(host::cli::name) name;
// Each declaration takes its type from the public function of the same name. A definition whose
// parameters differ would be a separate overload, and the address taken below would then fail to
// link.
HOSTCLI_FUNCTIONS(HOSTCLI_DECLARE)
#undef HOSTCLI_DECLARE
decltype(::hostPartitionNumber) hostPartitionNumber;
// The partition functions live in the global namespace, so the list macro, which looks in
// host::cli, cannot declare them.
decltype(::hostSetPartitionNumber) hostSetPartitionNumber;
}  // namespace direct

namespace {

// Address constants only: the table is ready before any constructor runs.
#define HOSTCLI_DIRECT(name) &direct::name,
// The entries are positional: their order must be that of the members of EntryPoints, with the two
// partition functions last.
constexpr EntryPoints kImplementations{HOSTCLI_FUNCTIONS(HOSTCLI_DIRECT) HOSTCLI_DIRECT(hostPartitionNumber)
                                           HOSTCLI_DIRECT(hostSetPartitionNumber)};
#undef HOSTCLI_DIRECT
// A changeable copy, so exchanging an entry leaves the constant table intact. constinit makes the
// build fail if this ever needs run-time initialization, which would let early constructors call
// through an unfilled table.
constinit EntryPoints gEntryPoints = kImplementations;

}  // namespace

// The reference is to the live table: assigning to a member redirects later calls of the matching
// function for the whole process.
EntryPoints& entryPoints() { return gEntryPoints; }
// A replacement can call the direct function through this table. Calling the public function
// instead would lead back to the replacement itself.
const EntryPoints& implementations() { return kImplementations; }

// Inside this namespace the name hides the driver's function of the same name, which is why the
// implementations write :: when they mean the driver.
SQLRETURN SQLAllocHandle(SQLSMALLINT handleType, SQLHANDLE inputHandle, SQLHANDLE* outputHandle) {
    return gEntryPoints.SQLAllocHandle(handleType, inputHandle, outputHandle);
}
// Handles are wrappers made by the allocation entry, so whatever replaces one of the two must
// still understand handles from the other.
SQLRETURN SQLFreeHandle(SQLSMALLINT handleType, SQLHANDLE handle) {
    return gEntryPoints.SQLFreeHandle(handleType, handle);
}
SQLRETURN SQLSetConnectAttr(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength) {
    return gEntryPoints.SQLSetConnectAttr(hdbc, attribute, value, stringLength);
}
SQLRETURN SQLConnect(SQLHDBC hdbc, SQLCHAR* alias, SQLSMALLINT aliasLength, SQLCHAR* user,
                     SQLSMALLINT userLength, SQLCHAR* password, SQLSMALLINT passwordLength) {
    return gEntryPoints.SQLConnect(hdbc, alias, aliasLength, user, userLength, password, passwordLength);
}
SQLRETURN SQLDisconnect(SQLHDBC hdbc) { return gEntryPoints.SQLDisconnect(hdbc); }
SQLRETURN SQLGetInfo(SQLHDBC hdbc, SQLUSMALLINT infoType, SQLPOINTER value, SQLSMALLINT bufferLength,
                     SQLSMALLINT* stringLength) {
    return gEntryPoints.SQLGetInfo(hdbc, infoType, value, bufferLength, stringLength);
}
SQLRETURN SQLEndTran(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT completionType) {
    return gEntryPoints.SQLEndTran(handleType, handle, completionType);
}
SQLRETURN SQLSetStmtAttr(SQLHSTMT hstmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength) {
    return gEntryPoints.SQLSetStmtAttr(hstmt, attribute, value, stringLength);
}
SQLRETURN SQLPrepare(SQLHSTMT hstmt, SQLCHAR* text, SQLINTEGER textLength) {
    return gEntryPoints.SQLPrepare(hstmt, text, textLength);
}
SQLRETURN SQLExecute(SQLHSTMT hstmt) { return gEntryPoints.SQLExecute(hstmt); }
SQLRETURN SQLExecDirect(SQLHSTMT hstmt, SQLCHAR* text, SQLINTEGER textLength) {
    return gEntryPoints.SQLExecDirect(hstmt, text, textLength);
}
SQLRETURN SQLFreeStmt(SQLHSTMT hstmt, SQLUSMALLINT option) { return gEntryPoints.SQLFreeStmt(hstmt, option); }
// Sizes and indicators are 32-bit here, where ODBC's own declaration uses SQLULEN and SQLLEN. On a
// 64-bit platform the two pointer types are not interchangeable, so this call cannot simply be
// handed to the driver's function.
SQLRETURN SQLBindParameter(SQLHSTMT hstmt, SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT cType,
                           SQLSMALLINT sqlType, SQLUINTEGER columnSize, SQLSMALLINT decimalDigits,
                           SQLPOINTER value, SQLINTEGER bufferLength, SQLINTEGER* lengthOrIndicator) {
    return gEntryPoints.SQLBindParameter(hstmt, number, ioType, cType, sqlType, columnSize, decimalDigits,
                                         value, bufferLength, lengthOrIndicator);
}
SQLRETURN SQLBindCol(SQLHSTMT hstmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER value,
                     SQLINTEGER bufferLength, SQLINTEGER* lengthOrIndicator) {
    return gEntryPoints.SQLBindCol(hstmt, column, cType, value, bufferLength, lengthOrIndicator);
}
SQLRETURN SQLRowCount(SQLHSTMT hstmt, SQLINTEGER* rowCount) {
    return gEntryPoints.SQLRowCount(hstmt, rowCount);
}
SQLRETURN SQLNumResultCols(SQLHSTMT hstmt, SQLSMALLINT* columnCount) {
    return gEntryPoints.SQLNumResultCols(hstmt, columnCount);
}
SQLRETURN SQLDescribeCol(SQLHSTMT hstmt, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT bufferLength,
                         SQLSMALLINT* nameLength, SQLSMALLINT* dataType, SQLUINTEGER* columnSize,
                         SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable) {
    return gEntryPoints.SQLDescribeCol(hstmt, column, name, bufferLength, nameLength, dataType, columnSize,
                                       decimalDigits, nullable);
}
SQLRETURN SQLColAttribute(SQLHSTMT hstmt, SQLUSMALLINT column, SQLUSMALLINT field,
                          SQLPOINTER characterAttribute, SQLSMALLINT bufferLength, SQLSMALLINT* stringLength,
                          SQLPOINTER numericAttribute) {
    return gEntryPoints.SQLColAttribute(hstmt, column, field, characterAttribute, bufferLength, stringLength,
                                        numericAttribute);
}
SQLRETURN SQLGetCursorName(SQLHSTMT hstmt, SQLCHAR* name, SQLSMALLINT bufferLength, SQLSMALLINT* nameLength) {
    return gEntryPoints.SQLGetCursorName(hstmt, name, bufferLength, nameLength);
}
SQLRETURN SQLSetCursorName(SQLHSTMT hstmt, SQLCHAR* name, SQLSMALLINT nameLength) {
    return gEntryPoints.SQLSetCursorName(hstmt, name, nameLength);
}
SQLRETURN SQLFetch(SQLHSTMT hstmt) { return gEntryPoints.SQLFetch(hstmt); }
SQLRETURN SQLFetchScroll(SQLHSTMT hstmt, SQLSMALLINT orientation, SQLINTEGER offset) {
    return gEntryPoints.SQLFetchScroll(hstmt, orientation, offset);
}
SQLRETURN SQLGetData(SQLHSTMT hstmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER value,
                     SQLINTEGER bufferLength, SQLINTEGER* lengthOrIndicator) {
    return gEntryPoints.SQLGetData(hstmt, column, cType, value, bufferLength, lengthOrIndicator);
}
// A locator is valid only within its unit of work: once the connection commits or rolls back, its
// locators are cleared, so lengths and substrings must be read before that.
SQLRETURN SQLGetLength(SQLHSTMT hstmt, SQLSMALLINT locatorCType, SQLINTEGER locator, SQLINTEGER* stringLength,
                       SQLINTEGER* indicatorValue) {
    return gEntryPoints.SQLGetLength(hstmt, locatorCType, locator, stringLength, indicatorValue);
}
SQLRETURN SQLGetSubString(SQLHSTMT hstmt, SQLSMALLINT locatorCType, SQLINTEGER sourceLocator,
                          SQLUINTEGER fromPosition, SQLUINTEGER forLength, SQLSMALLINT targetCType,
                          SQLPOINTER value, SQLINTEGER valueMax, SQLINTEGER* stringLength,
                          SQLINTEGER* indicatorValue) {
    return gEntryPoints.SQLGetSubString(hstmt, locatorCType, sourceLocator, fromPosition, forLength,
                                        targetCType, value, valueMax, stringLength, indicatorValue);
}
// Diagnostics are kept in the wrapper handles, so this entry has to match the implementations that
// filled them.
SQLRETURN SQLGetDiagRec(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recordNumber, SQLCHAR* sqlState,
                        SQLINTEGER* nativeError, SQLCHAR* message, SQLSMALLINT bufferLength,
                        SQLSMALLINT* textLength) {
    return gEntryPoints.SQLGetDiagRec(handleType, handle, recordNumber, sqlState, nativeError, message,
                                      bufferLength, textLength);
}

}  // namespace host::cli

// Although declared outside the namespace, the partition functions use the same table, so they can
// be exchanged along with the rest.
int32_t hostPartitionNumber(void) { return host::cli::entryPoints().hostPartitionNumber(); }
int32_t hostSetPartitionNumber(int32_t partition) {
    return host::cli::entryPoints().hostSetPartitionNumber(partition);
}
