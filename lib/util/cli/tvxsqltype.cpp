// The type table of the describing: one row per host SQL type code.
#include "tvxsqltype.h"

#include "host/hostcli_api.h"

namespace tvxcli {

namespace {

using namespace host::cli;
using L = TypeLength;

// clang-format off
constexpr SQLTypeEntry kTypes[] = {
    // code                name                length             varying graphic binary  FOR BIT DATA
    {SQL_CHAR,             "CHAR",             L::Octets,         false,  false,  false,  false},
    {SQL_VARCHAR,          "VARCHAR",          L::Octets,         true,   false,  false,  false},
    {SQL_LONGVARCHAR,      "LONG VARCHAR",     L::None,           true,   false,  false,  false},
    {SQL_BINARY,           "CHAR",             L::Octets,         false,  false,  true,   true},
    {SQL_VARBINARY,        "VARCHAR",          L::Octets,         true,   false,  true,   true},
    {SQL_LONGVARBINARY,    "LONG VARCHAR",     L::None,           true,   false,  true,   true},
    {SQL_GRAPHIC,          "GRAPHIC",          L::Characters,     false,  true,   false,  false},
    {SQL_VARGRAPHIC,       "VARGRAPHIC",       L::Characters,     true,   true,   false,  false},
    {SQL_LONGVARGRAPHIC,   "LONG VARGRAPHIC",  L::None,           true,   true,   false,  false},
    {SQL_BLOB,             "BLOB",             L::Octets,         true,   false,  true,   false},
    {SQL_CLOB,             "CLOB",             L::Octets,         true,   false,  false,  false},
    {SQL_DBCLOB,           "DBCLOB",           L::Characters,     true,   true,   false,  false},
    {SQL_XML,              "XML",              L::Octets,         true,   false,  false,  false},
    {SQL_NUMERIC,          "NUMERIC",          L::PrecisionScale, false,  false,  false,  false},
    {SQL_DECIMAL,          "DECIMAL",          L::PrecisionScale, false,  false,  false,  false},
    {SQL_INTEGER,          "INTEGER",          L::None,           false,  false,  false,  false},
    {SQL_SMALLINT,         "SMALLINT",         L::None,           false,  false,  false,  false},
    {SQL_BIGINT,           "BIGINT",           L::None,           false,  false,  false,  false},
    {SQL_FLOAT,            "FLOAT",            L::None,           false,  false,  false,  false},
    {SQL_REAL,             "REAL",             L::None,           false,  false,  false,  false},
    {SQL_DOUBLE,           "DOUBLE",           L::None,           false,  false,  false,  false},
    {SQL_TYPE_DATE,        "DATE",             L::None,           false,  false,  false,  false},
    {SQL_TYPE_TIME,        "TIME",             L::None,           false,  false,  false,  false},
    {SQL_TYPE_TIMESTAMP,   "TIMESTAMP",        L::None,           false,  false,  false,  false},
};
// clang-format on

}  // namespace

// Scans the table from the top and returns the address of the matching row. The table is a
// constant of the program, so the pointer stays valid for the process's life and the caller must
// not free it.
const SQLTypeEntry* findSQLType(int16_t code) {
    for (const SQLTypeEntry& type : kTypes)
        if (type.code == code) return &type;
    // No row matched, so the host reported a type that has no DDL text here. The caller has to
    // test for this before it passes a row to composeTypeText, which takes a reference.
    return nullptr;
}

// Builds the text from two sources: the row gives the name and the kind of length, the described
// record gives the numbers. FOR BIT DATA is not added here, so SQL_BINARY with 10 octets gives
// "CHAR(10)", the same as SQL_CHAR; whoever needs the suffix reads the row's forBitData.
std::string composeTypeText(const SQLTypeEntry& type, const TvxCLITypeInfo& described) {
    std::string text = type.name;
    // Each enumerator of TypeLength has its case and there is no default; a new enumerator without
    // a case would yield the bare name.
    switch (type.length) {
        case L::None:
            break;
        case L::Octets:
            // An octetLength of 20 with SQL_VARCHAR gives "VARCHAR(20)".
            text += "(" + std::to_string(described.octetLength) + ")";
            break;
        case L::Characters:
            // DDL counts double-byte characters, the record counts octets: 40 octets of
            // SQL_VARGRAPHIC give "VARGRAPHIC(20)".
            text += "(" + std::to_string(described.octetLength / 2) + ")";
            break;
        case L::PrecisionScale:
            // A columnSize of 10 with 2 decimal digits gives "DECIMAL(10,2)", with no blank after
            // the comma.
            text += "(" + std::to_string(described.columnSize) + "," +
                    std::to_string(described.decimalDigits) + ")";
            break;
    }
    return text;
}

}  // namespace tvxcli
