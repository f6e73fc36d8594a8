// What the trigger-fed log's three sources share: delimited names, the
// statement runner with its tolerated SQLSTATE, the ordinary-identifier
// test and the record's fields that it keeps to itself.
#pragma once

#include <cstring>
#include <string>

#include "tvxcli.h"
#include "tvxcli_fail.h"
#include "tvxcli_identifier.h"
#include "tvxixdef.h"

namespace tvxlgtb1 {

inline std::string qualifiedName(const std::string& schema, const std::string& name) {
    return tvxcli::delimitedIdentifier(schema) + "." + tvxcli::delimitedIdentifier(name);
}

inline bool sqlStateIs(const TvxError& error, const char* state) {
    return std::memcmp(error.XDQCLISQLState(), state, 5) == 0;
}

// Prepared, then executed only when the preparation left the error object
// clear. `tolerated` (or null) names the SQLSTATE that is cleared and
// counts as success.
inline unsigned runStatement(TvxCLIConnection& connection, const std::string& text, TvxError& error,
                             const char* tolerated = nullptr) {
    TvxCLIOtherStmt statement(connection, text, error);
    if (tvxcli::holdsError(error)) return 1;
    if (statement.execute(error) == 0) return 0;
    if (tolerated != nullptr && sqlStateIs(error, tolerated)) {
        error.reset();
        return 0;
    }
    return 1;
}

// A letter, then letters, digits and "_", at most `maximumLength` bytes:
// safe to write unquoted into a statement.
inline bool ordinaryIdentifier(const std::string& identifier, size_t maximumLength) {
    if (identifier.empty() || identifier.size() > maximumLength) return false;
    if (identifier[0] < 'A' || identifier[0] > 'Z') return false;
    for (const char c : identifier)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// The fields of a record that it keeps to itself.
struct RecordFields : TvxTextIndexDefinition {
    static int32_t attributeCount(const TvxTextIndexDefinition& record) {
        return record.*(&RecordFields::ivAttributeExpressionsCount);
    }
    static int32_t updateMode(const TvxTextIndexDefinition& record) {
        return (record.*(&RecordFields::UPDATEMODE)).getValue();
    }
};

}  // namespace tvxlgtb1
