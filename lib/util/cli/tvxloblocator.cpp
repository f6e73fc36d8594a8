// TvxCLILobLocator and its three classes: the locator value, its LOB value,
// the FREE LOCATOR statement on its own buffer, and the length and substring
// requests on the connection's locator statement handle.
//
// class                locator C/SQL type  data C type  LOB value
// TvxCLIClobLocator    41                  1            TvxCLIClob(n)
// TvxCLIBlobLocator    31                  -2           TvxCLIBlob(n)
// TvxCLIDbclobLocator  -351                -350         TvxCLIDbclob(n characters)
//
// States and what leaves them (failures leave the state as it was):
//   1  not yet examined       determineLobLength (to 2)
//   2  length in ivLobLength  getData (to 4), getNextDataPart (to 3)
//   3  reading in parts       getNextDataPart (stays, or to 4 at the end)
//   4  read completely        the holder freeing it, commit, rollback (to 1)
// Any answer of the interface but 0 is a failure, warnings included: a part
// that the LOB value cannot hold comes back truncated with a warning.
#include <cstdint>
#include <cstring>
#include <new>

#include "tvxcli.h"
#include "tvxcli_fail.h"

using namespace host::cli;
using tvxcli::failCall;
using tvxcli::failInternal;
using tvxcli::failState;

namespace {

constexpr uint64_t kProbeLength = 0x1B000048;
constexpr uint64_t kProbeGetData = 0x1B000049;
constexpr uint64_t kProbePart = 0x1B00004A;
constexpr uint64_t kProbeClobConstruct = 0x1B00004B;
constexpr uint64_t kProbeClobDestroy = 0x1B00004C;
constexpr uint64_t kProbeClobNew = 0x1B00004D;
constexpr uint64_t kProbeDbclobConstruct = 0x1B00004E;
constexpr uint64_t kProbeDbclobDestroy = 0x1B00004F;
constexpr uint64_t kProbeDbclobNew = 0x1B000050;
constexpr uint64_t kProbeBlobConstruct = 0x1B000051;
constexpr uint64_t kProbeBlobDestroy = 0x1B000052;
constexpr uint64_t kProbeBlobNew = 0x1B000053;

// Bytes (CLOB, BLOB) or characters (DBCLOB) of a new locator's LOB value.
constexpr int32_t kInitialLobSize = 32768;

constexpr int32_t kNotExamined = 1;
constexpr int32_t kLengthKnown = 2;
constexpr int32_t kInParts = 3;
constexpr int32_t kReadCompletely = 4;

// createNewLob: the old value goes first, so that a LOB that does not fit
// never holds two buffers at once.
template <class Lob>
unsigned replaceLobValue(TvxCLIDataType*& slot, int32_t size, uint64_t probe, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(probe, rc);
    delete slot;
    slot = new (std::nothrow) Lob(size, error);
    if (slot == nullptr) rc = failInternal(error, 105, probe, 1);
    return rc;
}

}  // namespace

TvxCLILobLocator::TvxCLILobLocator(TvxCLIConnection& connection, int16_t locatorCType, int16_t dataCType,
                                   int16_t locatorSQLType, TvxError& error)
    : TvxCLIDataType(sizeof(int32_t), 0, locatorCType, locatorSQLType, 0, 0, error),
      ivLobValue(nullptr),
      ivLobLength(0),
      ivPosition(0),
      ivConnection(&connection),
      ivLocatorCType(locatorCType),
      ivDataCType(dataCType),
      ivState(kNotExamined),
      ivFreeLocatorStmt(connection, "FREE LOCATOR ?", error) {
    if (tvxcli::holdsError(error)) return;
    // Bound to this value's buffer: each execution frees the locator that
    // the last fetch left there.
    if (TvxCLIDataType::bindInputParm(&ivFreeLocatorStmt, error) != 0 || tvxcli::holdsError(error)) return;
    ivConnection->addLobLocator(this, error);
}

TvxCLILobLocator::~TvxCLILobLocator() {
    TvxError local;
    ivConnection->removeLobLocator(this, local);
    delete ivLobValue;
    ivLobValue = nullptr;
}

int32_t TvxCLILobLocator::locator() const {
    int32_t value = 0;
    if (ivBuffer != nullptr) std::memcpy(&value, ivBuffer, sizeof value);
    return value;
}

bool TvxCLILobLocator::hasLobBuffer(uint64_t probe, uint64_t point, TvxError& error) const {
    if (ivLobValue != nullptr && ivLobValue->ivBuffer != nullptr) return true;
    failInternal(error, 105, probe, point);
    return false;
}

unsigned TvxCLILobLocator::determineLobLength(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeLength, rc);
    if (ivState != kNotExamined) return rc = failState(error, kProbeLength, 1, ivState);
    void* const handle = ivConnection->getLocatorStmtHandle();
    SQLINTEGER length = 0;
    const SQLRETURN call = SQLGetLength(handle, ivLocatorCType, locator(), &length, &ivIndicator);
    if (call != SQL_SUCCESS) return rc = failCall(error, call, SQL_HANDLE_STMT, handle, kProbeLength, 2);
    // The host counts a DBCLOB in characters; its bytes may not fit the
    // 32 bits of every LOB value's length, and such a LOB cannot be held.
    int64_t bytes = length;
    if (ivLocatorCType == SQL_C_DBCLOB_LOCATOR) bytes *= 2;
    if (bytes > INT32_MAX) return rc = failInternal(error, 105, kProbeLength, 3);
    ivLobLength = static_cast<int32_t>(bytes);
    ivState = kLengthKnown;
    return rc;
}

unsigned TvxCLILobLocator::getData(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeGetData, rc);
    if (ivState != kLengthKnown) return rc = failState(error, kProbeGetData, 1, ivState);
    if (ivLobValue == nullptr) return rc = failInternal(error, 105, kProbeGetData, 2);
    int32_t units = ivLobLength;
    if (ivLobValue->ivTerminatorLength > 1) units /= ivLobValue->ivTerminatorLength;
    if (static_cast<uint32_t>(units) > ivLobValue->ivColumnSize && (rc = createNewLob(units, error)) != 0)
        return rc;
    if (!hasLobBuffer(kProbeGetData, 3, error)) return rc = 1;
    void* const handle = ivConnection->getLocatorStmtHandle();
    SQLINTEGER indicator = 0;
    const SQLRETURN call =
        SQLGetSubString(handle, ivLocatorCType, locator(), 1, static_cast<SQLUINTEGER>(units), ivDataCType,
                        ivLobValue->ivBuffer, ivLobValue->ivBufferLength, &ivLobLength, &indicator);
    if (call != SQL_SUCCESS) return rc = failCall(error, call, SQL_HANDLE_STMT, handle, kProbeGetData, 4);
    ivLobValue->setNullIndicatorAndLength(ivLobLength);
    ivState = kReadCompletely;
    return rc;
}

unsigned TvxCLILobLocator::getNextDataPart(bool* endOfData, int partLength, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbePart, rc);
    if (endOfData == nullptr) return rc = failInternal(error, 103, kProbePart, 1);
    if (ivState == kNotExamined) return rc = failState(error, kProbePart, 2, ivState);
    if (!hasLobBuffer(kProbePart, 3, error)) return rc = 1;
    const int32_t state = ivState, position = ivPosition;
    if (ivState == kLengthKnown) {
        ivPosition = 1;
        ivState = kInParts;
    } else {
        ivPosition += partLength;
        const int64_t offset = static_cast<int64_t>(ivPosition) * ivLobValue->ivTerminatorLength;
        if (static_cast<uint64_t>(offset) > static_cast<uint32_t>(ivLobLength)) {
            *endOfData = true;
            ivState = kReadCompletely;
            return rc;
        }
    }
    *endOfData = false;
    void* const handle = ivConnection->getLocatorStmtHandle();
    SQLINTEGER length = 0, indicator = 0;
    const SQLRETURN call =
        SQLGetSubString(handle, ivLocatorCType, locator(), static_cast<SQLUINTEGER>(ivPosition),
                        static_cast<SQLUINTEGER>(partLength), ivDataCType, ivLobValue->ivBuffer,
                        ivLobValue->ivBufferLength, &length, &indicator);
    if (call != SQL_SUCCESS) {
        // A failed part is read again by the next call.
        ivState = state;
        ivPosition = position;
        return rc = failCall(error, call, SQL_HANDLE_STMT, handle, kProbePart, 4);
    }
    ivLobValue->setNullIndicatorAndLength(length);
    return rc;
}

void TvxCLILobLocator::getLobRawValue(void** data, int* length) const {
    if (ivLobValue == nullptr) {
        *data = nullptr;
        *length = -1;
        return;
    }
    ivLobValue->getRawValue(data, length);
}

TvxCLIClobLocator::TvxCLIClobLocator(TvxCLIConnection& connection, TvxError& error)
    : TvxCLILobLocator(connection, SQL_C_CLOB_LOCATOR, SQL_C_CHAR, SQL_CLOB_LOCATOR, error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeClobConstruct, rc);
    rc = TvxCLIClobLocator::createNewLob(kInitialLobSize, error);
}

TvxCLIClobLocator::~TvxCLIClobLocator() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeClobDestroy, rc);
}

unsigned TvxCLIClobLocator::createNewLob(int32_t size, TvxError& error) {
    return replaceLobValue<TvxCLIClob>(ivLobValue, size, kProbeClobNew, error);
}

TvxCLIBlobLocator::TvxCLIBlobLocator(TvxCLIConnection& connection, TvxError& error)
    : TvxCLILobLocator(connection, SQL_C_BLOB_LOCATOR, SQL_C_BINARY, SQL_BLOB_LOCATOR, error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeBlobConstruct, rc);
    rc = TvxCLIBlobLocator::createNewLob(kInitialLobSize, error);
}

TvxCLIBlobLocator::~TvxCLIBlobLocator() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeBlobDestroy, rc);
}

unsigned TvxCLIBlobLocator::createNewLob(int32_t size, TvxError& error) {
    return replaceLobValue<TvxCLIBlob>(ivLobValue, size, kProbeBlobNew, error);
}

TvxCLIDbclobLocator::TvxCLIDbclobLocator(TvxCLIConnection& connection, TvxError& error)
    : TvxCLILobLocator(connection, SQL_C_DBCLOB_LOCATOR, SQL_C_DBCHAR, SQL_DBCLOB_LOCATOR, error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDbclobConstruct, rc);
    rc = TvxCLIDbclobLocator::createNewLob(kInitialLobSize, error);
}

TvxCLIDbclobLocator::~TvxCLIDbclobLocator() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDbclobDestroy, rc);
}

unsigned TvxCLIDbclobLocator::createNewLob(int32_t size, TvxError& error) {
    return replaceLobValue<TvxCLIDbclob>(ivLobValue, size, kProbeDbclobNew, error);
}
