// The host's call-level interface: the standard SQL... functions with the
// host's conventions, over unixODBC and the PostgreSQL ODBC driver.
//
// Everything lives in namespace host::cli, so these functions have mangled
// names of their own and never meet the driver manager's C symbols of the
// same names, which the implementation itself calls. Product code includes
// this header only (never <sql.h>) and writes `using namespace host::cli;`
// or qualifies the names.
//
// Host conventions kept here and not in ODBC:
// - lengths, indicators, row counts and the rows-fetched counter are 32 bit;
// - host SQL type codes (-98 BLOB, -99 CLOB, -350 DBCLOB, -370 XML, the
//   graphic types) and the double-byte C type -350;
// - host attributes: cursor hold 1250, deferred prepare 1277, locator bind
//   2459, statement isolation 108, the partition to connect to 1290;
// - statement texts in the host dialect (rewritten, host::sql); what the
//   rewriter does not understand fails at prepare with SQLSTATE 42601;
// - diagnostics carry host SQLSTATEs and host SQL codes as native errors.
#pragma once

#include <cstdint>

namespace host::cli {

using SQLCHAR = unsigned char;
using SQLSCHAR = signed char;
using SQLSMALLINT = int16_t;
using SQLUSMALLINT = uint16_t;
using SQLINTEGER = int32_t;
using SQLUINTEGER = uint32_t;
using SQLBIGINT = int64_t;
using SQLREAL = float;
using SQLDOUBLE = double;
using SQLRETURN = int16_t;
using SQLPOINTER = void*;
using SQLHANDLE = void*;
using SQLHENV = SQLHANDLE;
using SQLHDBC = SQLHANDLE;
using SQLHSTMT = SQLHANDLE;

struct DATE_STRUCT {
    SQLSMALLINT year;
    SQLUSMALLINT month;
    SQLUSMALLINT day;
};
struct TIME_STRUCT {
    SQLUSMALLINT hour;
    SQLUSMALLINT minute;
    SQLUSMALLINT second;
};
struct TIMESTAMP_STRUCT {
    SQLSMALLINT year;
    SQLUSMALLINT month;
    SQLUSMALLINT day;
    SQLUSMALLINT hour;
    SQLUSMALLINT minute;
    SQLUSMALLINT second;
    SQLUINTEGER fraction;  // nanoseconds
};
static_assert(sizeof(DATE_STRUCT) == 6 && sizeof(TIME_STRUCT) == 6 && sizeof(TIMESTAMP_STRUCT) == 16);

// Return codes.
inline constexpr SQLRETURN SQL_SUCCESS = 0;
inline constexpr SQLRETURN SQL_SUCCESS_WITH_INFO = 1;
inline constexpr SQLRETURN SQL_NO_DATA = 100;
inline constexpr SQLRETURN SQL_NO_DATA_FOUND = 100;
inline constexpr SQLRETURN SQL_ERROR = -1;
inline constexpr SQLRETURN SQL_INVALID_HANDLE = -2;

inline constexpr SQLSMALLINT SQL_HANDLE_ENV = 1;
inline constexpr SQLSMALLINT SQL_HANDLE_DBC = 2;
inline constexpr SQLSMALLINT SQL_HANDLE_STMT = 3;
inline constexpr SQLHANDLE SQL_NULL_HANDLE = nullptr;

inline constexpr SQLINTEGER SQL_NTS = -3;
inline constexpr SQLINTEGER SQL_NULL_DATA = -1;

// Connection attributes.
inline constexpr SQLINTEGER SQL_ATTR_AUTOCOMMIT = 102;
inline constexpr SQLUINTEGER SQL_AUTOCOMMIT_OFF = 0;
inline constexpr SQLUINTEGER SQL_AUTOCOMMIT_ON = 1;
inline constexpr SQLINTEGER SQL_ATTR_TXN_ISOLATION = 108;  // also a statement attribute here
inline constexpr SQLINTEGER SQL_ATTR_CONNECT_NODE = 1290;
inline constexpr SQLUINTEGER SQL_TXN_READ_UNCOMMITTED = 1;
inline constexpr SQLUINTEGER SQL_TXN_READ_COMMITTED = 2;
inline constexpr SQLUINTEGER SQL_TXN_REPEATABLE_READ = 4;
inline constexpr SQLUINTEGER SQL_TXN_SERIALIZABLE = 8;

// Statement attributes.
inline constexpr SQLINTEGER SQL_ATTR_ROW_BIND_TYPE = 5;
inline constexpr SQLINTEGER SQL_ATTR_ROWS_FETCHED_PTR = 26;
inline constexpr SQLINTEGER SQL_ATTR_ROW_ARRAY_SIZE = 27;
inline constexpr SQLINTEGER SQL_ATTR_CURSOR_HOLD = 1250;
inline constexpr SQLINTEGER SQL_ATTR_DEFERRED_PREPARE = 1277;
inline constexpr SQLINTEGER SQL_ATTR_LOCATOR_BIND = 2459;
inline constexpr SQLUINTEGER SQL_BIND_BY_COLUMN = 0;

// Information types.
inline constexpr SQLUSMALLINT SQL_DATA_SOURCE_NAME = 2;
inline constexpr SQLUSMALLINT SQL_SERVER_NAME = 13;
inline constexpr SQLUSMALLINT SQL_DBMS_NAME = 17;
inline constexpr SQLUSMALLINT SQL_USER_NAME = 47;

// End of transaction, statement options, fetch orientation, parameters.
inline constexpr SQLSMALLINT SQL_COMMIT = 0;
inline constexpr SQLSMALLINT SQL_ROLLBACK = 1;
inline constexpr SQLUSMALLINT SQL_CLOSE = 0;
inline constexpr SQLUSMALLINT SQL_DROP = 1;
inline constexpr SQLUSMALLINT SQL_UNBIND = 2;
inline constexpr SQLUSMALLINT SQL_RESET_PARAMS = 3;
inline constexpr SQLSMALLINT SQL_FETCH_NEXT = 1;
inline constexpr SQLSMALLINT SQL_PARAM_INPUT = 1;
inline constexpr SQLSMALLINT SQL_PARAM_INPUT_OUTPUT = 2;
inline constexpr SQLSMALLINT SQL_PARAM_OUTPUT = 4;

// Nullability.
inline constexpr SQLSMALLINT SQL_NO_NULLS = 0;
inline constexpr SQLSMALLINT SQL_NULLABLE = 1;
inline constexpr SQLSMALLINT SQL_NULLABLE_UNKNOWN = 2;

// Column attributes.
inline constexpr SQLUSMALLINT SQL_DESC_OCTET_LENGTH = 1013;
inline constexpr SQLUSMALLINT SQL_DESC_DISTINCT_TYPE = 1250;

// SQL type codes of the host.
inline constexpr SQLSMALLINT SQL_CHAR = 1;
inline constexpr SQLSMALLINT SQL_NUMERIC = 2;
inline constexpr SQLSMALLINT SQL_DECIMAL = 3;
inline constexpr SQLSMALLINT SQL_INTEGER = 4;
inline constexpr SQLSMALLINT SQL_SMALLINT = 5;
inline constexpr SQLSMALLINT SQL_FLOAT = 6;
inline constexpr SQLSMALLINT SQL_REAL = 7;
inline constexpr SQLSMALLINT SQL_DOUBLE = 8;
inline constexpr SQLSMALLINT SQL_VARCHAR = 12;
inline constexpr SQLSMALLINT SQL_TYPE_DATE = 91;
inline constexpr SQLSMALLINT SQL_TYPE_TIME = 92;
inline constexpr SQLSMALLINT SQL_TYPE_TIMESTAMP = 93;
inline constexpr SQLSMALLINT SQL_LONGVARCHAR = -1;
inline constexpr SQLSMALLINT SQL_BINARY = -2;
inline constexpr SQLSMALLINT SQL_VARBINARY = -3;
inline constexpr SQLSMALLINT SQL_LONGVARBINARY = -4;
inline constexpr SQLSMALLINT SQL_BIGINT = -5;
inline constexpr SQLSMALLINT SQL_GRAPHIC = -95;
inline constexpr SQLSMALLINT SQL_VARGRAPHIC = -96;
inline constexpr SQLSMALLINT SQL_LONGVARGRAPHIC = -97;
inline constexpr SQLSMALLINT SQL_BLOB = -98;
inline constexpr SQLSMALLINT SQL_CLOB = -99;
inline constexpr SQLSMALLINT SQL_DBCLOB = -350;
inline constexpr SQLSMALLINT SQL_XML = -370;
inline constexpr SQLSMALLINT SQL_BLOB_LOCATOR = 31;
inline constexpr SQLSMALLINT SQL_CLOB_LOCATOR = 41;
inline constexpr SQLSMALLINT SQL_DBCLOB_LOCATOR = -351;

// C type codes of the host.
inline constexpr SQLSMALLINT SQL_C_CHAR = 1;
inline constexpr SQLSMALLINT SQL_C_LONG = 4;
inline constexpr SQLSMALLINT SQL_C_SHORT = 5;
inline constexpr SQLSMALLINT SQL_C_FLOAT = 7;
inline constexpr SQLSMALLINT SQL_C_DOUBLE = 8;
inline constexpr SQLSMALLINT SQL_C_TYPE_DATE = 91;
inline constexpr SQLSMALLINT SQL_C_TYPE_TIME = 92;
inline constexpr SQLSMALLINT SQL_C_TYPE_TIMESTAMP = 93;
inline constexpr SQLSMALLINT SQL_C_BINARY = -2;
inline constexpr SQLSMALLINT SQL_C_SBIGINT = -25;
inline constexpr SQLSMALLINT SQL_C_DBCHAR = -350;  // UCS-2 in host byte order
inline constexpr SQLSMALLINT SQL_C_BLOB_LOCATOR = 31;
inline constexpr SQLSMALLINT SQL_C_CLOB_LOCATOR = 41;
inline constexpr SQLSMALLINT SQL_C_DBCLOB_LOCATOR = -351;

// The DBMS name of this host: a workstation signature.
inline constexpr const char* kDbmsName = "XDQ/LINUXX8664";

SQLRETURN SQLAllocHandle(SQLSMALLINT handleType, SQLHANDLE inputHandle, SQLHANDLE* outputHandle);
SQLRETURN SQLFreeHandle(SQLSMALLINT handleType, SQLHANDLE handle);

SQLRETURN SQLSetConnectAttr(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength);
// Connects to a database alias of the instance's database directory. An
// empty user and password connect as the process's own identity over the
// instance's local socket.
SQLRETURN SQLConnect(SQLHDBC hdbc, SQLCHAR* alias, SQLSMALLINT aliasLength, SQLCHAR* user,
                     SQLSMALLINT userLength, SQLCHAR* password, SQLSMALLINT passwordLength);
SQLRETURN SQLDisconnect(SQLHDBC hdbc);
SQLRETURN SQLGetInfo(SQLHDBC hdbc, SQLUSMALLINT infoType, SQLPOINTER value, SQLSMALLINT bufferLength,
                     SQLSMALLINT* stringLength);
SQLRETURN SQLEndTran(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT completionType);

SQLRETURN SQLSetStmtAttr(SQLHSTMT hstmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength);
SQLRETURN SQLPrepare(SQLHSTMT hstmt, SQLCHAR* text, SQLINTEGER textLength);
SQLRETURN SQLExecute(SQLHSTMT hstmt);
SQLRETURN SQLExecDirect(SQLHSTMT hstmt, SQLCHAR* text, SQLINTEGER textLength);
SQLRETURN SQLFreeStmt(SQLHSTMT hstmt, SQLUSMALLINT option);
SQLRETURN SQLBindParameter(SQLHSTMT hstmt, SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT cType,
                           SQLSMALLINT sqlType, SQLUINTEGER columnSize, SQLSMALLINT decimalDigits,
                           SQLPOINTER value, SQLINTEGER bufferLength, SQLINTEGER* lengthOrIndicator);
SQLRETURN SQLBindCol(SQLHSTMT hstmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER value,
                     SQLINTEGER bufferLength, SQLINTEGER* lengthOrIndicator);
SQLRETURN SQLRowCount(SQLHSTMT hstmt, SQLINTEGER* rowCount);
SQLRETURN SQLNumResultCols(SQLHSTMT hstmt, SQLSMALLINT* columnCount);
SQLRETURN SQLDescribeCol(SQLHSTMT hstmt, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT bufferLength,
                         SQLSMALLINT* nameLength, SQLSMALLINT* dataType, SQLUINTEGER* columnSize,
                         SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable);
// Numeric attributes are written as 32-bit integers.
SQLRETURN SQLColAttribute(SQLHSTMT hstmt, SQLUSMALLINT column, SQLUSMALLINT field,
                          SQLPOINTER characterAttribute, SQLSMALLINT bufferLength, SQLSMALLINT* stringLength,
                          SQLPOINTER numericAttribute);
// Cursor names: 1 to 128 characters, unique on the connection; a name
// longer than the buffer is truncated with 01004.
SQLRETURN SQLGetCursorName(SQLHSTMT hstmt, SQLCHAR* name, SQLSMALLINT bufferLength, SQLSMALLINT* nameLength);
SQLRETURN SQLSetCursorName(SQLHSTMT hstmt, SQLCHAR* name, SQLSMALLINT nameLength);
SQLRETURN SQLFetch(SQLHSTMT hstmt);
SQLRETURN SQLFetchScroll(SQLHSTMT hstmt, SQLSMALLINT orientation, SQLINTEGER offset);
// A null buffer with buffer length 0 asks for the total length of the value.
SQLRETURN SQLGetData(SQLHSTMT hstmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER value,
                     SQLINTEGER bufferLength, SQLINTEGER* lengthOrIndicator);
// LOB locators (C types 41, 31, -351) of this connection's unit of work:
// the length in bytes (a DBCLOB's in characters), and a part from a 1-based
// position (characters of a DBCLOB), the remainder when it reaches past the
// end. The target is SQL_C_CHAR, SQL_C_BINARY or SQL_C_DBCHAR, or a locator
// type for a new locator of the part.
SQLRETURN SQLGetLength(SQLHSTMT hstmt, SQLSMALLINT locatorCType, SQLINTEGER locator, SQLINTEGER* stringLength,
                       SQLINTEGER* indicatorValue);
SQLRETURN SQLGetSubString(SQLHSTMT hstmt, SQLSMALLINT locatorCType, SQLINTEGER sourceLocator,
                          SQLUINTEGER fromPosition, SQLUINTEGER forLength, SQLSMALLINT targetCType,
                          SQLPOINTER value, SQLINTEGER valueMax, SQLINTEGER* stringLength,
                          SQLINTEGER* indicatorValue);
SQLRETURN SQLGetDiagRec(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recordNumber, SQLCHAR* sqlState,
                        SQLINTEGER* nativeError, SQLCHAR* message, SQLSMALLINT bufferLength,
                        SQLSMALLINT* textLength);

}  // namespace host::cli
