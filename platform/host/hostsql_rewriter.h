// The host SQL dialect on PostgreSQL: rewrites one host statement text into
// the text PostgreSQL runs with the same meaning.
//
// Pure and token based (hostsql_lexer.h): literals and the blanks in them are
// kept, rules only look at significant tokens. A statement the rewriter does
// not understand is refused with SQLSTATE 42601; it never passes through
// unchanged. The server package (pg/) supplies the functions the rewritten
// texts call (xdqcompat, xdqhost) and the catalog views they read (syscat).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host::sql {

enum class StatementKind {
    Query,        // SELECT, VALUES, WITH ...: has a result set
    Change,       // INSERT, UPDATE, DELETE
    Lock,         // LOCK TABLE
    Transaction,  // COMMIT, ROLLBACK
    FreeLocator,  // FREE LOCATOR ?: handled by the call-level interface alone
    Ddl,          // CREATE, ALTER, DROP, GRANT, REVOKE, DECLARE: one DO block (hostsql_ddl.h)
    Call,         // CALL of a procedure
};

// A select-list item SYSTARQ.PACK_TEXT_KEY(...): the host describes its
// length from its arguments, which `arguments` selects (a PostgreSQL text).
struct PackedKey {
    int column = 0;  // 1-based position in the select list
    std::string arguments;
};

struct Rewrite {
    bool ok = false;
    StatementKind kind = StatementKind::Query;
    std::string text;        // the PostgreSQL text when ok
    std::string lockTarget;  // LOCK TABLE: the table's name as PostgreSQL reads it
    std::string sqlstate;    // the host SQLSTATE when refused
    std::string message;     // why it was refused
    // SELECT ... FOR UPDATE: the last result column is the row's id (ctid),
    // which the call-level interface hides and keeps for positioned statements.
    bool hiddenRowId = false;
    // A query that calls an external routine: the last result column is the
    // routine warning of its row (xdqhost.row_warning()), which the
    // call-level interface hides and reports with the row's fetch.
    bool rowWarning = false;
    // WHERE CURRENT OF c: the cursor's name (host form) and the number of
    // the parameter that takes the id of the cursor's current row.
    std::string positionedCursor;
    int rowIdParameter = 0;
    std::vector<PackedKey> packedKeys;
};

Rewrite rewrite(std::string_view hostText);

// Longest name PostgreSQL keeps; longer host names are refused with 42622.
inline constexpr size_t kMaxNameBytes = 63;

}  // namespace host::sql
