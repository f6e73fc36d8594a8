// What the value base keeps, read and set through a subclass's member
// pointers, for any value object.
#pragma once

#include "tvxcli.h"

namespace utiltest {

struct Fields : TvxCLIDataType {
    static int32_t bufferLength(const TvxCLIDataType& v) { return (v.*&Fields::ivBufferLength); }
    static int32_t terminatorLength(const TvxCLIDataType& v) { return (v.*&Fields::ivTerminatorLength); }
    static int16_t cType(const TvxCLIDataType& v) { return (v.*&Fields::ivCType); }
    static int16_t sqlType(const TvxCLIDataType& v) { return (v.*&Fields::ivSQLType); }
    static uint32_t columnSize(const TvxCLIDataType& v) { return (v.*&Fields::ivColumnSize); }
    static int16_t decimalDigits(const TvxCLIDataType& v) { return (v.*&Fields::ivDecimalDigits); }
    static const unsigned char* buffer(const TvxCLIDataType& v) { return (v.*&Fields::ivBuffer); }
    static void setIndicator(TvxCLIDataType& v, int32_t indicator) { (v.*&Fields::ivIndicator) = indicator; }
    static bool clear(TvxCLIDataType& v) { return (v.*&Fields::resetData)(); }
};

}  // namespace utiltest
