// TvxCLIDataType: the value's buffer and indicator, copies, assignment,
// raw access and the three bind operations.
//
// A value is NULL exactly when ivIndicator is -1; otherwise ivIndicator is
// the data's length in bytes, and the buffer holds the data followed by
// ivTerminatorLength zero bytes. The buffer moves only in an assignment
// between values of different buffer lengths.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tvxcli.h"
#include "tvxcli_fail.h"
#include "zol_assert.h"

using tvxcli::failInternal;

namespace {

constexpr uint64_t kProbeConstruct = 0x1B000028;
constexpr uint64_t kProbeDestroy = 0x1B000029;
constexpr uint64_t kProbeCopy = 0x1B00002A;
constexpr uint64_t kProbeAssign = 0x1B00002B;
constexpr uint64_t kProbeSetRaw = 0x1B00002C;

[[noreturn]] void throwNoMemory(uint64_t probe) {
    TvxErrorThrowable error;
    error.setTvxError(105, probe, 1);
    error.trace(true);
    throw error;
}

}  // namespace

TvxCLIDataType::TvxCLIDataType(int32_t bufferLength, int32_t terminatorLength, int16_t cType, int16_t sqlType,
                               uint32_t columnSize, int16_t decimalDigits, TvxError& error)
    : ivBufferLength(bufferLength),
      ivTerminatorLength(terminatorLength),
      ivCType(cType),
      ivSQLType(sqlType),
      ivColumnSize(columnSize),
      ivDecimalDigits(decimalDigits),
      ivBuffer(nullptr),
      ivIndicator(-1) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeConstruct, rc);
    if (!allocateBuffer()) {
        rc = failInternal(error, 105, kProbeConstruct, 1);
        return;
    }
    TvxCLIDataType::resetData();
}

TvxCLIDataType::TvxCLIDataType(const TvxCLIDataType& other)
    : ivBufferLength(other.ivBufferLength),
      ivTerminatorLength(other.ivTerminatorLength),
      ivCType(other.ivCType),
      ivSQLType(other.ivSQLType),
      ivColumnSize(other.ivColumnSize),
      ivDecimalDigits(other.ivDecimalDigits),
      ivBuffer(nullptr),
      ivIndicator(other.ivIndicator) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCopy, rc);
    if (!allocateBuffer()) {
        rc = 1;
        throwNoMemory(kProbeCopy);
    }
    copyDataFrom(other);
}

TvxCLIDataType& TvxCLIDataType::operator=(const TvxCLIDataType& other) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeAssign, rc);
    if (this == &other || ivBuffer == nullptr || other.ivBuffer == nullptr) return *this;
    ivTerminatorLength = other.ivTerminatorLength;
    ivCType = other.ivCType;
    ivSQLType = other.ivSQLType;
    ivColumnSize = other.ivColumnSize;
    ivDecimalDigits = other.ivDecimalDigits;
    ivIndicator = -1;
    if (ivBufferLength != other.ivBufferLength) {
        // The new buffer before the old one goes, so that a move always shows
        // in the address: callers that bound the value compare it.
        unsigned char* const old = ivBuffer;
        ivBufferLength = other.ivBufferLength;
        const bool allocated = allocateBuffer();
        std::free(old);
        if (!allocated) {
            rc = 1;
            throwNoMemory(kProbeAssign);
        }
    }
    ivIndicator = other.ivIndicator;
    copyDataFrom(other);
    return *this;
}

TvxCLIDataType::~TvxCLIDataType() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDestroy, rc);
    std::free(ivBuffer);
}

bool TvxCLIDataType::allocateBuffer() {
    ivBuffer = ivBufferLength > 0
                   ? static_cast<unsigned char*>(std::malloc(static_cast<size_t>(ivBufferLength)))
                   : nullptr;
    return ivBuffer != nullptr;
}

// The data and its terminator, never more than either buffer holds (a fetch
// that did not fit leaves an indicator beyond the buffer).
void TvxCLIDataType::copyDataFrom(const TvxCLIDataType& other) {
    if (ivIndicator < 1 || other.ivBuffer == nullptr) {
        resetData();
        return;
    }
    const int64_t wanted = static_cast<int64_t>(ivIndicator) + ivTerminatorLength;
    const int64_t bytes =
        std::min({wanted, static_cast<int64_t>(ivBufferLength), static_cast<int64_t>(other.ivBufferLength)});
    std::memcpy(ivBuffer, other.ivBuffer, static_cast<size_t>(bytes));
}

void TvxCLIDataType::setToNull() {
    ivIndicator = -1;
    resetData();
}

bool TvxCLIDataType::resetData() {
    if (ivIndicator != 0 && ivIndicator != -1) return false;
    if (ivBuffer == nullptr) return false;
    if (ivTerminatorLength > 0) {
        if (ivBufferLength < ivTerminatorLength) return false;
        std::memset(ivBuffer, 0, static_cast<size_t>(ivTerminatorLength));
        return true;
    }
    std::memset(ivBuffer, 0, static_cast<size_t>(ivBufferLength));
    return true;
}

bool TvxCLIDataType::getRawValue(void** data, int* length) const {
    *data = ivBuffer;
    *length = ivIndicator;
    return !isNull();
}

// Copies `length` bytes and writes the terminator itself, so that a source
// of exactly `length` bytes is never read beyond its end.
unsigned TvxCLIDataType::setRawValue(const void* data, int32_t length, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeSetRaw, rc);
    if (ivBuffer == nullptr) zol__assert("ivBuffer != NULL", __FILE__, __LINE__);
    if (static_cast<int64_t>(length) + ivTerminatorLength > ivBufferLength)
        return rc = failInternal(error, 103, kProbeSetRaw, 1);
    if (data == nullptr) {
        setToNull();
        return rc;
    }
    if (length < 0) return rc = failInternal(error, 103, kProbeSetRaw, 2);
    std::memcpy(ivBuffer, data, static_cast<size_t>(length));
    if (ivTerminatorLength > 0) std::memset(ivBuffer + length, 0, static_cast<size_t>(ivTerminatorLength));
    ivIndicator = length;
    return rc;
}

unsigned TvxCLIDataType::bindOutputColumn(TvxCLISelectAbstractStmt* statement, TvxError& error) {
    return statement->bindOutputColumn(this, ivSQLType, ivCType, ivBuffer, ivBufferLength, &ivIndicator,
                                       error);
}

unsigned TvxCLIDataType::bindInputParm(TvxCLIAbstractStmt* statement, TvxError& error) const {
    return statement->bindInputParm(ivCType, ivSQLType, ivColumnSize, ivDecimalDigits, ivBuffer,
                                    ivBufferLength, &ivIndicator, error);
}

unsigned TvxCLIDataType::bindOutputParm(TvxCLICallStmt* statement, TvxError& error) {
    return statement->bindOutputParm(ivCType, ivSQLType, ivColumnSize, ivDecimalDigits, ivBuffer,
                                     ivBufferLength, &ivIndicator, error);
}
