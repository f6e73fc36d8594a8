// TvxCLISelectBlockFetch: rowsToFetch rows per call of the interface into
// column-wise buffers allocated once per bound column, handed out one row
// per fetch.
//
// ivIndexPointer is the row of the block to hand out next, -1 when none is
// left; ivRowsFetched is written by the interface (rows-fetched attribute).
// A row whose copy fails stays current: the next fetch hands it out again.
#include <cstdlib>
#include <new>

#include "tvxcli.h"
#include "tvxcli_attribute.h"
#include "tvxcli_fail.h"
#include "zol_assert.h"

using namespace host::cli;
using tvxcli::failCall;
using tvxcli::failInternal;
using tvxcli::integerAttribute;

namespace {

// A probe names one operation, both for its trace guard and for the failures it records; the point
// number passed along tells the failures within that operation apart.
constexpr uint64_t kProbeConstruct = 0x1B000021;
constexpr uint64_t kProbeDestroy = 0x1B000022;
constexpr uint64_t kProbeFetch = 0x1B000023;
constexpr uint64_t kProbeBindColumn = 0x1B000024;
constexpr uint64_t kProbeAllocBuffers = 0x1B000025;

// The module the statements' assertions name.
constexpr const char* kModule = "tvxstmt";

// A mask for inState(), not a state number: bit 2, so the value is 4.
constexpr unsigned kPrepared = 1u << 2;

// Takes a half-built record too: free() ignores null, so allocBuffers() can call this after any
// failed step. The arrays come from malloc and the record from new, hence the two ways of freeing.
// The dataType value is not deleted here; the record merely points to it.
void release(TvxCLISelectBlockFetch::TvxBlockFetchData* data) {
    if (data == nullptr) return;
    std::free(data->values);
    std::free(data->lengthIndicators);
    delete data;
}

}  // namespace

TvxCLISelectBlockFetch::TvxCLISelectBlockFetch(TvxCLIConnection& connection, const std::string& sqlText,
                                               TvxError& error, uint16_t rowsToFetch)
    : TvxCLISelectAbstractStmt(connection, sqlText, error),
      ivIndexPointer(-1),
      ivRowsFetched(0),
      ivRowsToFetch(rowsToFetch) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeConstruct, rc);
    // A constructor cannot return a result, so the error object carries the outcome and the caller
    // has to look there. If it holds an error at this point, the handle is not touched.
    if (tvxcli::holdsError(error)) return;
    SQLRETURN call =
        SQLSetStmtAttr(ivStmtHandle, SQL_ATTR_ROW_ARRAY_SIZE, integerAttribute(ivRowsToFetch), 0);
    if (call != SQL_SUCCESS) {
        rc = failCall(error, call, SQL_HANDLE_STMT, ivStmtHandle, kProbeConstruct, 1);
        return;
    }
    // fetch() relies on this layout: row r of a column starts r * valueLength bytes into that
    // column's buffer.
    call = SQLSetStmtAttr(ivStmtHandle, SQL_ATTR_ROW_BIND_TYPE, integerAttribute(SQL_BIND_BY_COLUMN), 0);
    if (call != SQL_SUCCESS) {
        rc = failCall(error, call, SQL_HANDLE_STMT, ivStmtHandle, kProbeConstruct, 2);
        return;
    }
    // The interface keeps this address and writes through it on later block fetches, so the object
    // must stay in place while the handle is in use.
    call = SQLSetStmtAttr(ivStmtHandle, SQL_ATTR_ROWS_FETCHED_PTR, &ivRowsFetched, 0);
    if (call != SQL_SUCCESS) rc = failCall(error, call, SQL_HANDLE_STMT, ivStmtHandle, kProbeConstruct, 3);
}

TvxCLISelectBlockFetch::~TvxCLISelectBlockFetch() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDestroy, rc);
    for (TvxBlockFetchData* data : ivBlockFetchData) release(data);
    ivBlockFetchData.clear();
}

// The rows of the earlier cursor are not the new result's.
unsigned TvxCLISelectBlockFetch::execute(TvxError& error) {
    // Done before the base class runs, so that even a failed execution leaves no old row for
    // fetch() to hand out.
    dropBufferedRows();
    return TvxCLISelectAbstractStmt::execute(error);
}

void TvxCLISelectBlockFetch::notifyRollback() {
    dropBufferedRows();
    TvxCLISelectAbstractStmt::notifyRollback();
}

// Bindings and buffers stay; only the position and the count are reset. With -1 the next fetch()
// asks the interface for a block instead of reading the buffers.
void TvxCLISelectBlockFetch::dropBufferedRows() {
    ivIndexPointer = -1;
    ivRowsFetched = 0;
}

// The value's own buffer and indicator stay unbound: the column goes to
// buffers of this statement, valueLength bytes a row.
unsigned TvxCLISelectBlockFetch::bindOutputColumn(TvxCLIDataType* value, int16_t sqlType, int16_t cType,
                                                  void* buffer, int32_t bufferLength, int32_t* indicator,
                                                  TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeBindColumn, rc);
    if (!inState(kPrepared, kProbeBindColumn, 1, error)) return rc = 1;
    TvxBlockFetchData* data = nullptr;
    // Comes before the column number is raised, so a failed allocation uses up no number.
    if ((rc = allocBuffers(value, bufferLength, data, error)) != 0) return rc;
    if (data == nullptr) zol__assert("data", kModule, __LINE__);
    // Numbers follow the order of the calls, so values have to be bound in select-list order.
    ++ivColumnNumber;
    const SQLRETURN call = SQLBindCol(ivStmtHandle, static_cast<SQLUSMALLINT>(ivColumnNumber), cType,
                                      data->values, data->valueLength, data->lengthIndicators);
    if (call != SQL_SUCCESS) rc = failCall(error, call, SQL_HANDLE_STMT, ivStmtHandle, kProbeBindColumn, 2);
    return rc;
}

// With 100 rows of 20 bytes this allocates 2000 bytes of values and 400 bytes of indicators.
// `data` is set on success only; by then ivBlockFetchData holds the record, and the destructor
// frees it even if the later SQLBindCol fails.
unsigned TvxCLISelectBlockFetch::allocBuffers(TvxCLIDataType* value, int32_t valueLength,
                                              TvxBlockFetchData*& data, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeAllocBuffers, rc);
    const size_t rows = static_cast<size_t>(ivRowsToFetch);
    auto* record = new (std::nothrow) TvxBlockFetchData{value, nullptr, nullptr, valueLength};
    if (record == nullptr) return rc = failInternal(error, 105, kProbeAllocBuffers, 1);
    // A length of zero or less never reaches malloc, where a negative one would turn into a huge
    // size; it ends as error 105, like a failed allocation.
    record->values = valueLength > 0
                         ? static_cast<unsigned char*>(std::malloc(rows * static_cast<size_t>(valueLength)))
                         : nullptr;
    if (record->values == nullptr) {
        release(record);
        return rc = failInternal(error, 105, kProbeAllocBuffers, 2);
    }
    record->lengthIndicators = static_cast<int32_t*>(std::malloc(rows * sizeof(int32_t)));
    if (record->lengthIndicators == nullptr) {
        release(record);
        return rc = failInternal(error, 105, kProbeAllocBuffers, 3);
    }
    try {
        ivBlockFetchData.push_back(record);
    } catch (...) {
        release(record);
        return rc = failInternal(error, 103, kProbeAllocBuffers, 4);
    }
    data = record;
    return rc;
}

// The state is not looked at: the rows of the block held are handed out
// whatever it is, and only the next block request meets the interface.
unsigned TvxCLISelectBlockFetch::fetch(bool* endOfData, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeFetch, rc);
    if (endOfData == nullptr) return rc = failInternal(error, 103, kProbeFetch, 1);
    if (ivIndexPointer == -1) {
        const SQLRETURN call = SQLFetchScroll(ivStmtHandle, SQL_FETCH_NEXT, 0);
        // The position is still -1 here, so a further call asks the interface again.
        if (call == SQL_NO_DATA) {
            *endOfData = true;
            return rc;
        }
        if (call != SQL_SUCCESS)
            return rc = failCall(error, call, SQL_HANDLE_STMT, ivStmtHandle, kProbeFetch, 2);
        ivIndexPointer = 0;
    }
    *endOfData = false;
    // The count comes from the interface and the buffers hold ivRowsToFetch rows, so it is checked
    // before it serves as the bound for the row index.
    if (!(ivRowsFetched <= static_cast<uint32_t>(ivRowsToFetch)))
        zol__assert("ivRowsFetched <= ivRowsToFetch", kModule, __LINE__);
    if (!((ivIndexPointer >= 0) && (static_cast<uint32_t>(ivIndexPointer) < ivRowsFetched)))
        zol__assert("(ivIndexPointer >= 0) && (ivIndexPointer < ivRowsFetched)", kModule, __LINE__);
    try {
        const auto row = static_cast<size_t>(ivIndexPointer);
        for (TvxBlockFetchData* data : ivBlockFetchData) {
            // For a null the value bytes of the row are not read. Otherwise the indicator is the
            // length handed to setRawValue().
            const int32_t indicator = data->lengthIndicators[row];
            if (indicator == SQL_NULL_DATA) {
                data->dataType->setToNull();
                continue;
            }
            // With valueLength 20, row 2 starts at byte 40.
            const unsigned char* element = data->values + row * static_cast<size_t>(data->valueLength);
            if ((rc = data->dataType->setRawValue(element, indicator, error)) != 0) return rc;
        }
    } catch (...) {
        return rc = failInternal(error, 103, kProbeFetch, 3);
    }
    // Reached only when every column was copied. With blocks of 3 and a result of 7 rows, fetches
    // 1, 4 and 7 get blocks of 3, 3 and 1 rows, and the eighth gets SQL_NO_DATA.
    if (++ivIndexPointer >= static_cast<int>(ivRowsFetched)) ivIndexPointer = -1;
    return rc;
}

unsigned TvxCLISelectBlockFetch::fetchXML(TvxError&) { return 1; }

bool TvxCLISelectBlockFetch::isDeferredBinding() { return false; }
