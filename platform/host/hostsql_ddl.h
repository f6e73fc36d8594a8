// Host DDL on PostgreSQL: CREATE, ALTER, DROP, GRANT and REVOKE of tables,
// distinct types, indexes, views, aliases, routines and authorities.
//
// A statement becomes one DO block that runs PostgreSQL's own statement as
// the caller and calls the server package's registry functions
// (pg/hostpg_ddl.sql) for what the host declares beyond PostgreSQL, so the
// statement and its registry rows stand or fall together. Every name in the
// block is a quoted identifier and every value a literal. Internal to
// host::sql: the rewriter (hostsql_rewriter.h) hands these families here.
#pragma once

#include <vector>

#include "host/hostsql_lexer.h"
#include "host/hostsql_rewriter.h"

namespace host::sql {

// `tokens` is the whole statement as tokenize() cut it.
Rewrite rewriteDdl(const std::vector<Token>& tokens);

// The PostgreSQL type (in `text`) of the host data type that `tokens` spell
// and nothing else: a built-in type of the dialect, mapped as DDL maps a
// column's, or a distinct type. Any other form is refused with 42601.
Rewrite rewriteType(const std::vector<Token>& tokens);

}  // namespace host::sql
