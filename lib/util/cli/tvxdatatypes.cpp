// The value classes: the codes and sizes each constructor gives the base,
// and the typed access of the byte strings, the double-byte strings, the
// integer and the timestamp.
//
// class               buffer    term  C type  SQL type  column size  digits
// TvxCLIUchar         n + 1     1     given   given     n            0
// TvxCLIChar          n + 1     1     1       1         n            0
// TvxCLIVarchar       n + 1     1     1       12        n            0
// TvxCLILvarchar      32701     1     1       -1        32700        0
// TvxCLIBinary        n + 1     1     -2      -2        n            0
// TvxCLIVarbinary     n + 1     1     -2      -3        n            0
// TvxCLIClob          n + 1     1     1       -99       n            0
// TvxCLIBlob          n + 1     1     -2      -98       n            0
// TvxCLIXML           n + 1     1     -2      -370      n            0
// TvxCLIWchar         2n + 2    2     -350    given     n            0
// TvxCLIGraphic       2n + 2    2     -350    -95       n            0
// TvxCLIVargraphic    2n + 2    2     -350    -96       n            0
// TvxCLILvargraphic   32702     2     -350    -97       16350        0
// TvxCLIDbclob        2n + 2    2     -350    -350      n            0
// TvxCLISmallInteger  2         0     5       5         0            0
// TvxCLIInteger       4         0     4       4         0            0
// TvxCLIBigInteger    8         0     -25     -5        0            0
// TvxCLIReal          4         0     7       7         0            0
// TvxCLIFloat         8         0     8       6         0            0
// TvxCLIDouble        8         0     8       8         0            0
// TvxCLIDecimal       p + 3     1     1       3         p + 2        s
// TvxCLIDate          6         0     91      91        0            0
// TvxCLITime          6         0     92      92        0            0
// TvxCLITimeStamp     16        0     93      93        0            0
#include <algorithm>
#include <climits>
#include <cstring>

#include "tvxcli.h"

using namespace host::cli;

namespace {

// n + 1 and 2n + 2 in 32 bits; a length beyond them leaves no buffer.
int32_t bytesFor(uint32_t units, uint32_t unitBytes) {
    const uint64_t bytes = (static_cast<uint64_t>(units) + 1) * unitBytes;
    return bytes > INT32_MAX ? 0 : static_cast<int32_t>(bytes);
}

// The fixed-size value in the buffer; an assignment from a value of another
// type may have left a shorter buffer, which is read no further.
void copyOut(const unsigned char* buffer, int32_t bufferLength, void* target, size_t size) {
    if (buffer == nullptr || bufferLength <= 0) return;
    std::memcpy(target, buffer, std::min(size, static_cast<size_t>(bufferLength)));
}

}  // namespace

TvxCLIUchar::TvxCLIUchar(uint32_t length, int16_t cType, int16_t sqlType, TvxError& error)
    : TvxCLIDataType(bytesFor(length, 1), 1, cType, sqlType, length, 0, error) {}

const unsigned char* TvxCLIUchar::getValue() const { return ivBuffer; }

unsigned TvxCLIUchar::setValue(const void* data, int length, TvxError& error) {
    return setRawValue(data, length, error);
}

TvxCLIChar::TvxCLIChar(int32_t length, TvxError& error) : TvxCLIUchar(length, SQL_C_CHAR, SQL_CHAR, error) {}
TvxCLIVarchar::TvxCLIVarchar(int32_t maximumLength, TvxError& error)
    : TvxCLIUchar(maximumLength, SQL_C_CHAR, SQL_VARCHAR, error) {}
TvxCLILvarchar::TvxCLILvarchar(TvxError& error) : TvxCLIUchar(32700, SQL_C_CHAR, SQL_LONGVARCHAR, error) {}
TvxCLIBinary::TvxCLIBinary(int32_t length, TvxError& error)
    : TvxCLIUchar(length, SQL_C_BINARY, SQL_BINARY, error) {}
TvxCLIVarbinary::TvxCLIVarbinary(int32_t maximumLength, TvxError& error)
    : TvxCLIUchar(maximumLength, SQL_C_BINARY, SQL_VARBINARY, error) {}
TvxCLIClob::TvxCLIClob(int32_t maximumLength, TvxError& error)
    : TvxCLIUchar(maximumLength, SQL_C_CHAR, SQL_CLOB, error) {}
TvxCLIBlob::TvxCLIBlob(int32_t maximumLength, TvxError& error)
    : TvxCLIUchar(maximumLength, SQL_C_BINARY, SQL_BLOB, error) {}
TvxCLIXML::TvxCLIXML(int32_t maximumLength, TvxError& error)
    : TvxCLIUchar(maximumLength, SQL_C_BINARY, SQL_XML, error) {}

TvxCLIWchar::TvxCLIWchar(uint32_t length, int16_t sqlType, TvxError& error)
    : TvxCLIDataType(bytesFor(length, 2), 2, SQL_C_DBCHAR, sqlType, length, 0, error) {}

const char16_t* TvxCLIWchar::getValue() const { return reinterpret_cast<const char16_t*>(ivBuffer); }

unsigned TvxCLIWchar::setValue(const char16_t* data, int count, TvxError& error) {
    const int64_t bytes = static_cast<int64_t>(count) * 2;
    return setRawValue(data, bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes), error);
}

TvxCLIGraphic::TvxCLIGraphic(int32_t length, TvxError& error) : TvxCLIWchar(length, SQL_GRAPHIC, error) {}
TvxCLIVargraphic::TvxCLIVargraphic(int32_t maximumLength, TvxError& error)
    : TvxCLIWchar(maximumLength, SQL_VARGRAPHIC, error) {}
// 16350 characters in a buffer of 32702 bytes.
TvxCLILvargraphic::TvxCLILvargraphic(TvxError& error) : TvxCLIWchar(16350, SQL_LONGVARGRAPHIC, error) {}
TvxCLIDbclob::TvxCLIDbclob(int32_t maximumLength, TvxError& error)
    : TvxCLIWchar(maximumLength, SQL_DBCLOB, error) {}

TvxCLISmallInteger::TvxCLISmallInteger(TvxError& error)
    : TvxCLIDataType(2, 0, SQL_C_SHORT, SQL_SMALLINT, 0, 0, error) {}

TvxCLIInteger::TvxCLIInteger(TvxError& error) : TvxCLIDataType(4, 0, SQL_C_LONG, SQL_INTEGER, 0, 0, error) {}

int32_t TvxCLIInteger::getValue() const {
    int32_t value = 0;
    copyOut(ivBuffer, ivBufferLength, &value, sizeof value);
    return value;
}

unsigned TvxCLIInteger::setValue(int32_t value, TvxError& error) {
    return setRawValue(&value, sizeof value, error);
}

TvxCLIBigInteger::TvxCLIBigInteger(TvxError& error)
    : TvxCLIDataType(8, 0, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, error) {}
TvxCLIReal::TvxCLIReal(TvxError& error) : TvxCLIDataType(4, 0, SQL_C_FLOAT, SQL_REAL, 0, 0, error) {}
TvxCLIFloat::TvxCLIFloat(TvxError& error) : TvxCLIDataType(8, 0, SQL_C_DOUBLE, SQL_FLOAT, 0, 0, error) {}
TvxCLIDouble::TvxCLIDouble(TvxError& error) : TvxCLIDataType(8, 0, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, error) {}

TvxCLIDecimal::TvxCLIDecimal(uint32_t precision, int16_t scale, TvxError& error)
    : TvxCLIDataType(static_cast<int32_t>(precision + 3), 1, SQL_C_CHAR, SQL_DECIMAL, precision + 2, scale,
                     error) {}

TvxCLIDate::TvxCLIDate(TvxError& error) : TvxCLIDataType(6, 0, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 0, 0, error) {}
TvxCLITime::TvxCLITime(TvxError& error) : TvxCLIDataType(6, 0, SQL_C_TYPE_TIME, SQL_TYPE_TIME, 0, 0, error) {}

TvxCLITimeStamp::TvxCLITimeStamp(TvxError& error)
    : TvxCLIDataType(sizeof(TIMESTAMP_STRUCT), 0, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 0, 0, error) {}

TIMESTAMP_STRUCT TvxCLITimeStamp::getValue() const {
    TIMESTAMP_STRUCT value{};
    copyOut(ivBuffer, ivBufferLength, &value, sizeof value);
    return value;
}

unsigned TvxCLITimeStamp::setValue(const TIMESTAMP_STRUCT* value, TvxError& error) {
    return setRawValue(value, sizeof(TIMESTAMP_STRUCT), error);
}
