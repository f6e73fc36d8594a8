// TvxCLISelectAbstractStmt and TvxCLISelectRowFetch: result columns and
// their types, cursor name and hold, statement isolation, and the fetch of
// one row at a time with XML columns read after it.
#include <cstdlib>
#include <cstring>
#include <new>

#include "tvxcli.h"
#include "tvxcli_attribute.h"
#include "tvxcli_fail.h"
#include "tvxsqltype.h"

using namespace host::cli;
using tvxcli::failCall;
using tvxcli::failInternal;
using tvxcli::integerAttribute;

namespace {

constexpr uint64_t kProbeConstruct = 0x1B000017;
constexpr uint64_t kProbeCursorName = 0x1B000018;
constexpr uint64_t kProbeCursorHold = 0x1B000019;
constexpr uint64_t kProbeKeep = 0x1B00001A;
constexpr uint64_t kProbeIsolation = 0x1B00001B;
constexpr uint64_t kProbeColumns = 0x1B00001C;
constexpr uint64_t kProbeTypeInfo = 0x1B00001D;
constexpr uint64_t kProbeFetch = 0x1B00001E;
constexpr uint64_t kProbeBindColumn = 0x1B00001F;
constexpr uint64_t kProbeFetchXML = 0x1B000020;

// The states are single bits, so that inState can be asked for several at once: kPrepared |
// kExecuted is 4 + 8 = 12.
constexpr unsigned kPrepared = 1u << 2;
constexpr unsigned kExecuted = 1u << 3;

constexpr SQLSMALLINT kNameBufferSize = 1024;
constexpr SQLSMALLINT kCursorNameBufferSize = 32;

}  // namespace

TvxCLISelectAbstractStmt::TvxCLISelectAbstractStmt(TvxCLIConnection& connection, const std::string& sqlText,
                                                   TvxError& error)
    : TvxCLIAbstractStmt(connection, sqlText, error), ivColumnNumber(0), ivDeferredBinding(false) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeConstruct, rc);
    // After a failure in the base constructor the statement handle may not be usable, so no
    // attribute is set on it.
    if (tvxcli::holdsError(error)) return;
    // Hold is switched off explicitly, so that the handle agrees with ivCursorHold whatever the
    // interface's default is.
    const SQLRETURN call = SQLSetStmtAttr(ivStmtHandle, SQL_ATTR_CURSOR_HOLD, integerAttribute(0), SQL_NTS);
    if (call != SQL_SUCCESS) rc = failCall(error, call, SQL_HANDLE_STMT, ivStmtHandle, kProbeConstruct, 1);
    ivCursorHold = false;
}

TvxCLISelectAbstractStmt::~TvxCLISelectAbstractStmt() { ivXMLFetchInfos.clear(); }

unsigned TvxCLISelectAbstractStmt::getCursorName(std::string& name, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCursorName, rc);
    // The call is told of 31 bytes, its terminator included, so a name of up to 30 bytes fits. A
    // longer one ends in the failure branch and leaves the caller's name unchanged.
    char buffer[kCursorNameBufferSize] = {0};
    SQLSMALLINT length = 0;
    // A longer name is cut, which the interface reports with information.
    const SQLRETURN call = SQLGetCursorName(ivStmtHandle, reinterpret_cast<SQLCHAR*>(buffer),
                                            kCursorNameBufferSize - 1, &length);
    if (call != SQL_SUCCESS)
        return rc = failCall(error, call, SQL_HANDLE_STMT, ivStmtHandle, kProbeCursorName, 1);
    name = buffer;
    return rc;
}

unsigned TvxCLISelectAbstractStmt::setCursorHoldOn(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCursorHold, rc);
    if (ivCursorHold) return rc;
    const SQLRETURN call = SQLSetStmtAttr(ivStmtHandle, SQL_ATTR_CURSOR_HOLD, integerAttribute(1), SQL_NTS);
    if (call != SQL_SUCCESS)
        return rc = failCall(error, call, SQL_HANDLE_STMT, ivStmtHandle, kProbeCursorHold, 1);
    // Set only after the interface has accepted the attribute, so a call after a failure tries
    // again instead of returning early.
    ivCursorHold = true;
    return rc;
}

unsigned TvxCLISelectAbstractStmt::keepStatementAfterDtor(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeKeep, rc);
    // Keeping the statement requires a held cursor. If hold cannot be switched on, ivKeepStatement
    // stays as it was and the failure is returned.
    if (!ivCursorHold) rc = setCursorHoldOn(error);
    if (rc == 0) ivKeepStatement = true;
    return rc;
}

unsigned TvxCLISelectAbstractStmt::setTxnisolation(int isolationLevel, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeIsolation, rc);
    // The level goes to the interface unchanged, so it has to be one of its isolation codes. It
    // applies to this statement handle and not to the connection.
    const SQLRETURN call =
        SQLSetStmtAttr(ivStmtHandle, SQL_ATTR_TXN_ISOLATION, integerAttribute(isolationLevel), SQL_NTS);
    if (call != SQL_SUCCESS) rc = failCall(error, call, SQL_HANDLE_STMT, ivStmtHandle, kProbeIsolation, 1);
    return rc;
}

unsigned TvxCLISelectAbstractStmt::getNumberOfColumns(int* count, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeColumns, rc);
    if (!inState(kPrepared | kExecuted, kProbeColumns, 1, error)) return rc = 1;
    if (count == nullptr) return rc = failInternal(error, 103, kProbeColumns, 2);
    // The interface writes 16 bits, so it gets a variable of its own and not the caller's int. The
    // caller's count is written only on success.
    SQLSMALLINT columns = 0;
    const SQLRETURN call = SQLNumResultCols(ivStmtHandle, &columns);
    if (call != SQL_SUCCESS)
        return rc = failCall(error, call, SQL_HANDLE_STMT, ivStmtHandle, kProbeColumns, 3);
    *count = columns;
    return rc;
}

// Describes first, so that a failing call leaves the information as it was;
// an SQL type without a type text still fills in what it can.
unsigned TvxCLISelectAbstractStmt::getTypeInfo(int column, TvxSQLTypeInfo& info, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeTypeInfo, rc);
    if (!inState(kPrepared | kExecuted, kProbeTypeInfo, 1, error)) return rc = 1;
    // Result columns count from 1.
    const auto number = static_cast<SQLUSMALLINT>(column);
    char name[kNameBufferSize] = {0};
    char distinctType[kNameBufferSize] = {0};
    SQLSMALLINT nameLength = 0, sqlType = 0, decimalDigits = 0, nullable = 0, distinctLength = 0;
    SQLUINTEGER columnSize = 0;
    SQLINTEGER octetLength = 0;
    // A name too long for the buffer comes back cut, with information, and is treated as a failure
    // like any other answer but SQL_SUCCESS.
    SQLRETURN call = SQLDescribeCol(ivStmtHandle, number, reinterpret_cast<SQLCHAR*>(name), kNameBufferSize,
                                    &nameLength, &sqlType, &columnSize, &decimalDigits, &nullable);
    if (call != SQL_SUCCESS)
        return rc = failCall(error, call, SQL_HANDLE_STMT, ivStmtHandle, kProbeTypeInfo, 2);
    call = SQLColAttribute(ivStmtHandle, number, SQL_DESC_DISTINCT_TYPE, distinctType, kNameBufferSize,
                           &distinctLength, nullptr);
    if (call != SQL_SUCCESS)
        return rc = failCall(error, call, SQL_HANDLE_STMT, ivStmtHandle, kProbeTypeInfo, 3);
    call = SQLColAttribute(ivStmtHandle, number, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &octetLength);
    if (call != SQL_SUCCESS)
        return rc = failCall(error, call, SQL_HANDLE_STMT, ivStmtHandle, kProbeTypeInfo, 4);

    info.setColumnNameOrNumber(name);
    // An expression that the caller has already set is kept; the column name only fills an empty
    // one.
    if (info.ivColumnExpression.empty()) info.setColumnExpression(name);
    info.ivCLITypeInfo.sqlType = sqlType;
    info.ivCLITypeInfo.octetLength = octetLength;
    info.ivCLITypeInfo.columnSize = columnSize;
    info.ivCLITypeInfo.decimalDigits = decimalDigits;
    info.ivCLITypeInfo.nullable = nullable;
    // The interface gives an empty distinct type name for a built-in type, so the first byte
    // decides.
    info.ivIsUDT = distinctType[0] != '\0';

    std::string typeText;
    if (const tvxcli::SQLTypeEntry* type = tvxcli::findSQLType(sqlType)) {
        typeText = tvxcli::composeTypeText(*type, info.ivCLITypeInfo);
        // This flag follows the table entry both ways, while the graphic and binary flags are only
        // switched on: a true value already in info stays.
        info.ivIsVariableLength = type->varying;
        if (type->graphic) info.ivIsGraphic = true;
        if (type->binary) info.ivIsBinary = true;
        // The base type of a distinct type goes without this suffix; that text is what the key
        // conditions put inside CAST.
        if (type->forBitData && !info.ivIsUDT) typeText += " FOR BIT DATA";
    } else {
        info.ivIsVariableLength = false;
        // No early return here: the code is 1, yet info already has the names and sizes, and the
        // lines below still set the type texts from an empty typeText.
        error.setTvxError(194, kProbeTypeInfo, 5);
        error.addMsgParameter(static_cast<int>(sqlType));
        error.addMsgParameter(name);
        error.trace(false);
        rc = 1;
    }
    // For a distinct type MONEY based on INTEGER, the type definition is MONEY and the base type
    // INTEGER. A built-in type has its own text as the definition.
    if (info.ivIsUDT) {
        info.setTypeDefinition(distinctType);
        info.setUDTBaseType(typeText);
    } else {
        info.setTypeDefinition(typeText);
    }
    return rc;
}

TvxCLISelectRowFetch::TvxCLISelectRowFetch(TvxCLIConnection& connection, const std::string& sqlText,
                                           TvxError& error)
    : TvxCLISelectAbstractStmt(connection, sqlText, error) {}

// XML columns are only noted; a locator column needs attribute 2459 first.
unsigned TvxCLISelectRowFetch::bindOutputColumn(TvxCLIDataType* value, int16_t sqlType, int16_t cType,
                                                void* buffer, int32_t bufferLength, int32_t* indicator,
                                                TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeBindColumn, rc);
    // Binding belongs between prepare and execute; an executed statement is refused here.
    if (!inState(kPrepared, kProbeBindColumn, 1, error)) return rc = 1;
    // The column number is not passed in but counted, one per call. Values therefore have to be
    // bound in the order of the select list, without gaps, and XML columns use up a number too.
    ++ivColumnNumber;
    if (sqlType == SQL_XML) {
        // push_back can throw when memory runs out; the exception becomes error 103 and does not
        // leave the method.
        try {
            ivXMLFetchInfos.push_back({ivColumnNumber, value});
        } catch (...) {
            return rc = failInternal(error, 103, kProbeBindColumn, 2);
        }
        // Tells the caller, through isDeferredBinding, that fetchXML is needed after each fetched
        // row.
        ivDeferredBinding = true;
        return rc;
    }
    if (value != nullptr && value->isLocator()) {
        const SQLRETURN call =
            SQLSetStmtAttr(ivStmtHandle, SQL_ATTR_LOCATOR_BIND, integerAttribute(1), SQL_NTS);
        if (call != SQL_SUCCESS)
            rc = failCall(error, call, SQL_HANDLE_STMT, ivStmtHandle, kProbeBindColumn, 3);
    }
    // The interface keeps both addresses and writes through them at each later SQLFetch. Buffer
    // and indicator have to stay where they are for as long as rows are fetched.
    const SQLRETURN call = SQLBindCol(ivStmtHandle, static_cast<SQLUSMALLINT>(ivColumnNumber), cType, buffer,
                                      bufferLength, indicator);
    if (call != SQL_SUCCESS) rc = failCall(error, call, SQL_HANDLE_STMT, ivStmtHandle, kProbeBindColumn, 4);
    return rc;
}

unsigned TvxCLISelectRowFetch::fetch(bool* endOfData, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeFetch, rc);
    if (endOfData == nullptr) return rc = failInternal(error, 103, kProbeFetch, 1);
    *endOfData = false;
    if (!inState(kExecuted, kProbeFetch, 2, error)) return rc = 1;
    const SQLRETURN call = SQLFetch(ivStmtHandle);
    // The end of the rows is no failure: the code is 0 and only endOfData tells. A loop has to
    // test both, since a failed fetch leaves endOfData false.
    if (call == SQL_NO_DATA)
        *endOfData = true;
    else if (call != SQL_SUCCESS)
        rc = failCall(error, call, SQL_HANDLE_STMT, ivStmtHandle, kProbeFetch, 3);
    return rc;
}

// Per deferred column: its length, a buffer of at least length + 1 bytes,
// then the value. Success with information is accepted from both calls.
// A NULL value changes nothing but the indicator.
unsigned TvxCLISelectRowFetch::fetchXML(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeFetchXML, rc);
    if (!inState(kExecuted, kProbeFetchXML, 1, error)) return rc = 1;
    const auto accepted = [](SQLRETURN call) { return call == SQL_SUCCESS || call == SQL_SUCCESS_WITH_INFO; };
    // The list is in binding order, so the columns are read with ascending numbers. A failure part
    // way leaves the values before it already replaced by those of the new row.
    for (const XMLTypeFetchInfo& info : ivXMLFetchInfos) {
        TvxCLIDataType& value = *info.dataType;
        const auto column = static_cast<SQLUSMALLINT>(info.columnNumber);
        SQLINTEGER length = 0;
        // A call with no room for data only asks for the length. The interface answers it with a
        // truncation warning when there is data, which is why information has to be accepted.
        SQLRETURN call = SQLGetData(ivStmtHandle, column, SQL_C_BINARY, nullptr, 0, &length);
        if (!accepted(call))
            return rc = failCall(error, call, SQL_HANDLE_STMT, ivStmtHandle, kProbeFetchXML, 2);
        // Tested before the sizes are compared, because the NULL mark is a negative number and not
        // a length.
        if (length == SQL_NULL_DATA) {
            value.setNullIndicatorAndLength(SQL_NULL_DATA);
            continue;
        }
        // One byte more than the length is needed: a value of 100 bytes does not fit a buffer of
        // 100 and gets one of 101. The old content is not needed, so it is freed first and the two
        // never exist together.
        if (value.ivBufferLength <= length) {
            std::free(value.ivBuffer);
            value.ivBuffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length) + 1));
            if (value.ivBuffer == nullptr) {
                // Pointer and length are cleared together, so the value holds no stale size and a
                // later fetchXML allocates again.
                value.ivBufferLength = 0;
                return rc = failInternal(error, 105, kProbeFetchXML, 3);
            }
        }
        SQLINTEGER indicator = 0;
        call = SQLGetData(ivStmtHandle, column, SQL_C_BINARY, value.ivBuffer, length + 1, &indicator);
        if (accepted(call)) {
            // This may be less than was allocated, never more. After a value of 100 bytes the
            // length is 101, so a following one of 200 bytes gets a new buffer even if the old
            // block was larger.
            value.ivBufferLength = length + 1;
            value.ivColumnSize = static_cast<uint32_t>(length);
            // Binary data comes without a terminator; this zero goes into the extra byte.
            value.ivBuffer[length] = 0;
            value.setNullIndicatorAndLength(indicator);
        } else if (call == SQL_NO_DATA) {
            value.ivBufferLength = 1;
            value.ivColumnSize = 0;
            value.ivBuffer[0] = 0;
            value.setNullIndicatorAndLength(0);
        } else {
            return rc = failCall(error, call, SQL_HANDLE_STMT, ivStmtHandle, kProbeFetchXML, 4);
        }
    }
    return rc;
}

bool TvxCLISelectRowFetch::isDeferredBinding() { return ivDeferredBinding; }
