// TvxCLIAbstractStmt, TvxCLIOtherStmt and TvxCLICallStmt: one prepared
// text, its executions and its parameters.
//
// States and what leaves them:
//   0  constructed                   attributes set (to 1)
//   1  attributes set                prepare, or 437 at prepare (to 2);
//                                    a failing execute (to 2)
//   2  prepared                      execute (to 3)
//   3  executed                      commit without cursor hold, rollback,
//                                    a failing re-execution (to 2)
// Native error 437 at prepare or execute clears the whole error object and
// counts as success.
#include "tvxcli.h"
#include "tvxcli_attribute.h"
#include "tvxcli_fail.h"

using namespace host::cli;
using tvxcli::failCall;
using tvxcli::failInternal;
using tvxcli::integerAttribute;

namespace {

// Each probe names one function in traces and errors; the small number passed beside it tells
// which step of that function failed. Keep the points distinct within a function.
constexpr uint64_t kProbeConstruct = 0x1B000013;
constexpr uint64_t kProbeDestroy = 0x1B000014;
constexpr uint64_t kProbeExecute = 0x1B000015;
constexpr uint64_t kProbeBindInput = 0x1B000016;
constexpr uint64_t kProbeBindOutput = 0x1B000026;
constexpr uint64_t kProbeRowCount = 0x1B000027;

constexpr int32_t kToleratedNative = 437;

// Turns a state into one bit, so that a set of allowed states is an OR of them: state(1) |
// state(2) | state(3) is 2 + 4 + 8 = 14.
constexpr unsigned state(int n) { return 1u << n; }

}  // namespace

// Allocates, sets the attributes and prepares in one go. A constructor returns no code, so the
// caller must look at error afterwards; on a failure the object exists but stays in state 0 or 1.
TvxCLIAbstractStmt::TvxCLIAbstractStmt(TvxCLIConnection& connection, const std::string& sqlText,
                                       TvxError& error)
    : ivConnection(connection),
      ivConnectionHandle(connection.getConnectionHandle()),
      ivStmtHandle(nullptr),
      ivKeepStatement(false),
      ivState(0),
      ivParameterNumber(0),
      ivSQLText(sqlText),
      ivCursorHold(false) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeConstruct, rc);
    SQLRETURN call = SQLAllocHandle(SQL_HANDLE_STMT, ivConnectionHandle, &ivStmtHandle);
    if (call != SQL_SUCCESS) {
        // There is no statement handle to ask yet, so the diagnostics come from the connection's
        // handle.
        rc = failCall(error, call, SQL_HANDLE_DBC, ivConnectionHandle, kProbeConstruct, 1);
        return;
    }
    // A missing object must fail here, not at the first execution.
    call = SQLSetStmtAttr(ivStmtHandle, SQL_ATTR_DEFERRED_PREPARE, integerAttribute(0), SQL_NTS);
    if (call != SQL_SUCCESS) {
        rc = failCall(error, call, SQL_HANDLE_STMT, ivStmtHandle, kProbeConstruct, 2);
        return;
    }
    // Matches ivCursorHold, which starts as false: the host and notifyCommit must agree on whether
    // a cursor outlives a commit.
    call = SQLSetStmtAttr(ivStmtHandle, SQL_ATTR_CURSOR_HOLD, integerAttribute(0), SQL_NTS);
    if (call != SQL_SUCCESS) {
        rc = failCall(error, call, SQL_HANDLE_STMT, ivStmtHandle, kProbeConstruct, 3);
        return;
    }
    // Set before the prepare, so a prepare that fails leaves state 1, from which execute may still
    // be tried, while binding parameters is refused.
    ivState = 1;
    call = SQLPrepare(ivStmtHandle, reinterpret_cast<SQLCHAR*>(ivSQLText.data()), SQL_NTS);
    // Only SQL_SUCCESS passes directly. Any other return, a success with information too, goes
    // through failCall, and the native code then decides.
    if (call != SQL_SUCCESS) {
        rc = failCall(error, call, SQL_HANDLE_STMT, ivStmtHandle, kProbeConstruct, 4);
        // The native code is read from the error object that failCall has just filled, so this
        // test cannot move ahead of it.
        if (error.XDQCLINativeError() != kToleratedNative) return;
        error.reset();
        rc = 0;
    }
    ivState = 2;
    // The connection learns of the statement only once it is prepared; it gets the bare pointer,
    // which the destructor takes back.
    ivConnection.addStatement(this, error);
}

// A handle whose attributes failed (state 0) is freed too.
TvxCLIAbstractStmt::~TvxCLIAbstractStmt() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDestroy, rc);
    // A destructor has no caller to report to, so errors go into a local object that ends with it.
    TvxError local;
    // Taken off the connection before the handle is freed, so that the connection does not keep a
    // pointer to a statement that is going away.
    if (ivState != 0) ivConnection.removeStatement(this, local);
    // The handle is null when its allocation failed, and ivKeepStatement leaves a live handle
    // allocated on purpose.
    if (ivStmtHandle != nullptr && !ivKeepStatement) {
        const SQLRETURN call = SQLFreeHandle(SQL_HANDLE_STMT, ivStmtHandle);
        if (call != SQL_SUCCESS) rc = failCall(local, call, SQL_HANDLE_STMT, ivStmtHandle, kProbeDestroy, 1);
    }
}

// Guards the public calls: tests the current state's bit against the allowed set and records an
// error with the actual state if it is missing. In state 1 with only state(2) allowed, 4 & 2 is 0,
// so the call is refused.
bool TvxCLIAbstractStmt::inState(unsigned allowed, uint64_t probe, uint64_t point, TvxError& error) const {
    if (allowed & state(ivState)) return true;
    tvxcli::failState(error, probe, point, ivState);
    return false;
}

unsigned TvxCLIAbstractStmt::execute(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeExecute, rc);
    // State 0 alone is refused, since its handle is missing or lacks its attributes.
    if (!inState(state(1) | state(2) | state(3), kProbeExecute, 1, error)) return rc = 1;
    // The previous execution may have left a cursor open, and the handle cannot run again until it
    // is closed. SQL_CLOSE drops just the cursor; the prepared text and the bound parameters stay
    // for the next execution.
    if (ivState == 3) {
        const SQLRETURN call = SQLFreeStmt(ivStmtHandle, SQL_CLOSE);
        // The state remains 3 here, so a later execute tries the close again.
        if (call != SQL_SUCCESS) {
            error.setXDQError(call, SQL_HANDLE_STMT, ivStmtHandle, kProbeExecute, 2);
            error.trace(true);
            return rc = 1;
        }
    }
    const SQLRETURN call = SQLExecute(ivStmtHandle);
    // SQL_NO_DATA is what a searched update or delete returns when it touched no row; the
    // statement did run, so it counts as executed.
    if (call == SQL_SUCCESS || call == SQL_NO_DATA) {
        ivState = 3;
        return rc;
    }
    // Assumes the failure first; the tolerated native code below moves the state on to 3.
    ivState = 2;
    rc = failCall(error, call, SQL_HANDLE_STMT, ivStmtHandle, kProbeExecute, 3);
    if (error.XDQCLINativeError() == kToleratedNative) {
        error.reset();
        ivState = 3;
        rc = 0;
    }
    return rc;
}

TvxCLIConnection& TvxCLIAbstractStmt::getConnection() { return ivConnection; }

// Falling back to state 2 allows binding again and lets the next execute skip the close. With
// cursor hold the statement keeps state 3.
void TvxCLIAbstractStmt::notifyCommit() {
    if (!ivCursorHold && ivState > 2) ivState = 2;
}

// Unlike a commit, a rollback closes held cursors too, so ivCursorHold is not consulted.
void TvxCLIAbstractStmt::notifyRollback() {
    if (ivState > 2) ivState = 2;
}

void* TvxCLIAbstractStmt::getConnectionHandle() { return ivConnectionHandle; }

unsigned TvxCLIAbstractStmt::bindInputParm(int16_t cType, int16_t sqlType, uint32_t columnSize,
                                           int16_t decimalDigits, void* buffer, int32_t bufferLength,
                                           const int32_t* indicator, TvxError& error) {
    // The interface only reads an input parameter's indicator.
    return bindParameter(SQL_PARAM_INPUT, kProbeBindInput, cType, sqlType, columnSize, decimalDigits, buffer,
                         bufferLength, const_cast<int32_t*>(indicator), error);
}

// The number advances also when the binding then fails.
unsigned TvxCLIAbstractStmt::bindParameter(int16_t ioType, uint64_t probe, int16_t cType, int16_t sqlType,
                                           uint32_t columnSize, int16_t decimalDigits, void* buffer,
                                           int32_t bufferLength, int32_t* indicator, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(probe, rc);
    // Binding is allowed only between the prepare and the execution; in state 3 it is refused
    // until something returns the statement to state 2.
    if (!inState(state(2), probe, 1, error)) return rc = 1;
    // Markers are numbered from 1 in the order of the calls, input and output sharing one counter:
    // two inputs and then an output become 1, 2 and 3. Callers must therefore bind in the order of
    // the markers in the text.
    ++ivParameterNumber;
    // The host keeps the addresses of buffer and indicator and uses them at SQLExecute, so both
    // must outlive the execution.
    const SQLRETURN call =
        SQLBindParameter(ivStmtHandle, static_cast<SQLUSMALLINT>(ivParameterNumber), ioType, cType, sqlType,
                         columnSize, decimalDigits, buffer, bufferLength, indicator);
    if (call != SQL_SUCCESS) rc = failCall(error, call, SQL_HANDLE_STMT, ivStmtHandle, probe, 2);
    return rc;
}

TvxCLIOtherStmt::TvxCLIOtherStmt(TvxCLIConnection& connection, const std::string& sqlText, TvxError& error)
    : TvxCLIAbstractStmt(connection, sqlText, error) {}

// Must be called after execute and before a commit or rollback, which would leave state 3. On a
// failure count keeps its old value.
unsigned TvxCLIOtherStmt::getRowCount(int& count, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeRowCount, rc);
    if (!inState(state(3), kProbeRowCount, 1, error)) return rc = 1;
    SQLINTEGER rows = 0;
    const SQLRETURN call = SQLRowCount(ivStmtHandle, &rows);
    if (call != SQL_SUCCESS)
        return rc = failCall(error, call, SQL_HANDLE_STMT, ivStmtHandle, kProbeRowCount, 2);
    count = rows;
    return rc;
}

TvxCLICallStmt::TvxCLICallStmt(TvxCLIConnection& connection, const std::string& callText, TvxError& error)
    : TvxCLIAbstractStmt(connection, callText, error) {}

unsigned TvxCLICallStmt::bindOutputParm(int16_t cType, int16_t sqlType, uint32_t columnSize,
                                        int16_t decimalDigits, void* buffer, int32_t bufferLength,
                                        int32_t* indicator, TvxError& error) {
    // The buffer and the indicator are filled when the call executes, not here.
    return bindParameter(SQL_PARAM_OUTPUT, kProbeBindOutput, cType, sqlType, columnSize, decimalDigits,
                         buffer, bufferLength, indicator, error);
}
