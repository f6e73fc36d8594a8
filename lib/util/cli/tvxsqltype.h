// The SQL types a described column may have and the DDL text each composes
// to: the name, then "(n)" with the octet length (halved, rounding toward
// zero, for the double-byte types), "(p,s)" with the column size and the
// decimal digits, or nothing. The three binary character types add
// " FOR BIT DATA" to a plain column's definition, never to a distinct
// type's source type.
#pragma once

#include <cstdint>
#include <string>

#include "tvxtypeinfo.h"

namespace tvxcli {

enum class TypeLength : uint8_t { None, Octets, Characters, PrecisionScale };

struct SQLTypeEntry {
    int16_t code;
    const char* name;
    TypeLength length;
    bool varying;
    bool graphic;
    bool binary;
    bool forBitData;
};

// Null for a code the table does not have.
const SQLTypeEntry* findSQLType(int16_t code);

// The name and its length part for the described record.
std::string composeTypeText(const SQLTypeEntry& type, const TvxCLITypeInfo& described);

}  // namespace tvxcli
