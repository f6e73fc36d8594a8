// TvxCLIDataType::newCLIDataType: the value for a described column, chosen
// by its SQL type code alone (a distinct type is described with its source
// type's code).
//
// code              value                             from the record
// 1, 12, -1         TvxCLIChar, TvxCLIVarchar, TvxCLILvarchar   octet length (none for -1)
// -2, -3, -4        TvxCLIBinary, TvxCLIVarbinary (SQL type -3 for both)  octet length
// -95, -96, -97     TvxCLIGraphic, TvxCLIVargraphic, TvxCLILvargraphic  octet length / 2 (none for -97)
// -99, -98, -350    locator, or TvxCLIClob, TvxCLIBlob, TvxCLIDbclob   octet length (/ 2 for -350)
// -370              TvxCLIXML, also when locators are asked for        octet length
// 2, 3              TvxCLIDecimal (SQL type 3 for both)                 column size, digits
// 4, 5, -5, 6, 7, 8 the integers, FLOAT, REAL, DOUBLE
// 91, 92, 93        TvxCLIDate, TvxCLITime, TvxCLITimeStamp
// any other         null, product error 251 with the code
#include <new>

#include "tvxcli.h"
#include "tvxcli_fail.h"

using namespace host::cli;

namespace {

constexpr uint64_t kProbeFactory = 0x1B00002D;

// Of a double-byte column: its characters, a remainder dropped.
int32_t characters(const TvxCLITypeInfo& type) { return type.octetLength / 2; }

// `known` false for a code outside the table.
TvxCLIDataType* create(const TvxCLITypeInfo& type, TvxCLIConnection& connection, bool locators, bool& known,
                       TvxError& error) {
    const int32_t octets = type.octetLength;
    known = true;
    switch (type.sqlType) {
        case SQL_CHAR:
            return new (std::nothrow) TvxCLIChar(octets, error);
        case SQL_VARCHAR:
            return new (std::nothrow) TvxCLIVarchar(octets, error);
        case SQL_LONGVARCHAR:
            return new (std::nothrow) TvxCLILvarchar(error);
        case SQL_BINARY:
            return new (std::nothrow) TvxCLIBinary(octets, error);
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            return new (std::nothrow) TvxCLIVarbinary(octets, error);
        case SQL_GRAPHIC:
            return new (std::nothrow) TvxCLIGraphic(characters(type), error);
        case SQL_VARGRAPHIC:
            return new (std::nothrow) TvxCLIVargraphic(characters(type), error);
        case SQL_LONGVARGRAPHIC:
            return new (std::nothrow) TvxCLILvargraphic(error);
        case SQL_CLOB:
            if (locators) return new (std::nothrow) TvxCLIClobLocator(connection, error);
            return new (std::nothrow) TvxCLIClob(octets, error);
        case SQL_BLOB:
            if (locators) return new (std::nothrow) TvxCLIBlobLocator(connection, error);
            return new (std::nothrow) TvxCLIBlob(octets, error);
        case SQL_DBCLOB:
            if (locators) return new (std::nothrow) TvxCLIDbclobLocator(connection, error);
            return new (std::nothrow) TvxCLIDbclob(characters(type), error);
        case SQL_XML:
            return new (std::nothrow) TvxCLIXML(octets, error);
        case SQL_NUMERIC:
        case SQL_DECIMAL:
            return new (std::nothrow) TvxCLIDecimal(type.columnSize, type.decimalDigits, error);
        case SQL_INTEGER:
            return new (std::nothrow) TvxCLIInteger(error);
        case SQL_SMALLINT:
            return new (std::nothrow) TvxCLISmallInteger(error);
        case SQL_BIGINT:
            return new (std::nothrow) TvxCLIBigInteger(error);
        case SQL_FLOAT:
            return new (std::nothrow) TvxCLIFloat(error);
        case SQL_REAL:
            return new (std::nothrow) TvxCLIReal(error);
        case SQL_DOUBLE:
            return new (std::nothrow) TvxCLIDouble(error);
        case SQL_TYPE_DATE:
            return new (std::nothrow) TvxCLIDate(error);
        case SQL_TYPE_TIME:
            return new (std::nothrow) TvxCLITime(error);
        case SQL_TYPE_TIMESTAMP:
            return new (std::nothrow) TvxCLITimeStamp(error);
        default:
            known = false;
            return nullptr;
    }
}

}  // namespace

// A value whose constructor failed is answered all the same: the caller
// tests the error object.
TvxCLIDataType* TvxCLIDataType::newCLIDataType(const TvxCLITypeInfo& type, TvxCLIConnection& connection,
                                               bool locators, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeFactory, rc);
    bool known = true;
    TvxCLIDataType* const value = create(type, connection, locators, known, error);
    if (!known) {
        error.setTvxError(251, kProbeFactory, 1);
        error.addMsgParameter(static_cast<int>(type.sqlType));
        error.trace(false);
        rc = 1;
    } else if (value == nullptr) {
        rc = tvxcli::failInternal(error, 105, kProbeFactory, 2);
    }
    return value;
}
