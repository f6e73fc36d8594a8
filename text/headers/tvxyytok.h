/* The main command language's tokens and token value (libTVXADMCI.so,
 * C++ only), shared by its scanner yylex and its grammar yyparse.
 *
 * A named token is a number from 258 on, in the order of TVXYY_TOKENS; a
 * character that a scanning state returns as itself is its character code
 * (1 to 255), which the grammar knows nothing of; 0 is the end of the text.
 * The grammar declares the tokens again with their numbers and checks
 * after its tables (TVXYY_GRAMMAR_CODE) that each has the number the list
 * gives it and that it declares no other, so a number that differs fails
 * the build.
 *
 * Only T_NAME (but not a configuration name), T_STRING, T_NUMBER,
 * T_QUOTED_NAME and T_MASKING_SYMBOL carry a value: the token's text (for a
 * quoted token the text between the quotes, for the masking symbol "*"),
 * not terminated for the grammar's purposes. The scanner copies it when it
 * makes the token, so it stays valid until the parse ends, whatever the
 * scanner reads in between. */
#ifndef TVXYYTOK_H
#define TVXYYTOK_H

#include <stdint.h>

#include "tvxtoklist.h"

namespace tvxyy {

#define TVXYY_TOKENS(X)      \
    X(T_ACTIVATE)            \
    X(T_ADMINISTRATION)      \
    X(T_ALL)                 \
    X(T_ALTER)               \
    X(T_ATTRIBUTES)          \
    X(T_AUTOGRANT)           \
    X(T_AUTOMATIC)           \
    X(T_CACHE)               \
    X(T_CAPTURE)             \
    X(T_CAPTURE_TABLE)       \
    X(T_CCSID)               \
    X(T_CLEAR)               \
    X(T_COLUMNS)             \
    X(T_COMMA)               \
    X(T_COMMIT_COUNT)        \
    X(T_CONFIGURATION)       \
    X(T_CONTROL)             \
    X(T_CONNECT)             \
    X(T_CREATE)              \
    X(T_DATABASE)            \
    X(T_DAY)                 \
    X(T_DEACTIVATE)          \
    X(T_DIRECTORY)           \
    X(T_DISABLE)             \
    X(T_DOCUMENT_MODEL)      \
    X(T_DOT)                 \
    X(T_DROP)                \
    X(T_ENABLE)              \
    X(T_EVENTS)              \
    X(T_FOR)                 \
    X(T_FORCE)               \
    X(T_FORMAT)              \
    X(T_FRAGMENT)            \
    X(T_FREQUENCY)           \
    X(T_FUNCTION)            \
    X(T_HELP)                \
    X(T_HOUR)                \
    X(T_IN)                  \
    X(T_INDEX)               \
    X(T_INDEX_CONFIGURATION) \
    X(T_INDEX_DIRECTORY)     \
    X(T_INITIAL)             \
    X(T_KEY)                 \
    X(T_LANGUAGE)            \
    X(T_LEFT_PARENTHESIS)    \
    X(T_LEVEL)               \
    X(T_LIST)                \
    X(T_LOCKS)               \
    X(T_MANUAL)              \
    X(T_MASKING_SYMBOL)      \
    X(T_MAXIMUM)             \
    X(T_MINUTE)              \
    X(T_MINIMUM)             \
    X(T_NAME)                \
    X(T_NONE)                \
    X(T_NUMBER)              \
    X(T_ON)                  \
    X(T_ORDER)               \
    X(T_RPENDING)            \
    X(T_PERCENTAGE_FREE)     \
    X(T_PERSISTENT)          \
    X(T_QUOTED_NAME)         \
    X(T_RECREATE)            \
    X(T_REORGANIZE)          \
    X(T_REPLICATION)         \
    X(T_RESET)               \
    X(T_RESULT)              \
    X(T_RIGHT_PARENTHESIS)   \
    X(T_SEARCH)              \
    X(T_SCHEMA)              \
    X(T_SHOW)                \
    X(T_SIZE)                \
    X(T_START)               \
    X(T_STATUS)              \
    X(T_STOP)                \
    X(T_STRING)              \
    X(T_TABLE)               \
    X(T_TABLES)              \
    X(T_TEMPORARY)           \
    X(T_TEXT)                \
    X(T_TO)                  \
    X(T_UPDATE)              \
    X(T_UPDATE_FREQUENCY)    \
    X(T_UPDATE_MINIMUM)      \
    X(T_USER)                \
    X(T_USING)               \
    X(T_VALUE)               \
    X(T_VIEW)                \
    X(T_WORK)

enum Token : int { TVX_TOKEN_ENUM(TVXYY_TOKENS) };
static_assert(T_WORK == 258 + 88, "89 named tokens");

// The grammar's check of one token (tvxtoklist.h).
#define TVXYY_GRAMMAR_CODE(name) TVX_GRAMMAR_CODE(tvxyy, name)

struct YYSTYPE {
    uint64_t length;
    char* text;
};

}  // namespace tvxyy

#endif
