/* The main command language's tokens and token value (libTVXADMCI.so,
 * C++ only), shared by its scanner yylex and its grammar yyparse.
 *
 * A named token is a number from 258 on, in the order below; a character
 * that a scanning state returns as itself is its character code (1 to
 * 255), which the grammar knows nothing of; 0 is the end of the text.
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

namespace tvxyy {

enum Token : int {
    T_ACTIVATE = 258,
    T_ADMINISTRATION,
    T_ALL,
    T_ALTER,
    T_ATTRIBUTES,
    T_AUTOGRANT,
    T_AUTOMATIC,
    T_CACHE,
    T_CAPTURE,
    T_CAPTURE_TABLE,
    T_CCSID,
    T_CLEAR,
    T_COLUMNS,
    T_COMMA,
    T_COMMIT_COUNT,
    T_CONFIGURATION,
    T_CONTROL,
    T_CONNECT,
    T_CREATE,
    T_DATABASE,
    T_DAY,
    T_DEACTIVATE,
    T_DIRECTORY,
    T_DISABLE,
    T_DOCUMENT_MODEL,
    T_DOT,
    T_DROP,
    T_ENABLE,
    T_EVENTS,
    T_FOR,
    T_FORCE,
    T_FORMAT,
    T_FRAGMENT,
    T_FREQUENCY,
    T_FUNCTION,
    T_HELP,
    T_HOUR,
    T_IN,
    T_INDEX,
    T_INDEX_CONFIGURATION,
    T_INDEX_DIRECTORY,
    T_INITIAL,
    T_KEY,
    T_LANGUAGE,
    T_LEFT_PARENTHESIS,
    T_LEVEL,
    T_LIST,
    T_LOCKS,
    T_MANUAL,
    T_MASKING_SYMBOL,
    T_MAXIMUM,
    T_MINUTE,
    T_MINIMUM,
    T_NAME,
    T_NONE,
    T_NUMBER,
    T_ON,
    T_ORDER,
    T_RPENDING,
    T_PERCENTAGE_FREE,
    T_PERSISTENT,
    T_QUOTED_NAME,
    T_RECREATE,
    T_REORGANIZE,
    T_REPLICATION,
    T_RESET,
    T_RESULT,
    T_RIGHT_PARENTHESIS,
    T_SEARCH,
    T_SCHEMA,
    T_SHOW,
    T_SIZE,
    T_START,
    T_STATUS,
    T_STOP,
    T_STRING,
    T_TABLE,
    T_TABLES,
    T_TEMPORARY,
    T_TEXT,
    T_TO,
    T_UPDATE,
    T_UPDATE_FREQUENCY,
    T_UPDATE_MINIMUM,
    T_USER,
    T_USING,
    T_VALUE,
    T_VIEW,
    T_WORK,
};
static_assert(T_WORK == 258 + 88, "89 named tokens");

struct YYSTYPE {
    uint64_t length;
    char* text;
};

}  // namespace tvxyy

#endif
