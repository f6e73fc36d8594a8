// The main command grammar yyparse, and its names as the library calls
// them.
//
// yyparse (tvxcmdin.h) parses the text of one TvxCommandInput: 0 when it is
// one command of the main syntax, 1 when it is not or a setter refused a
// value (the input's error says why), 2 when the parser's stack of 200
// states ran full. Each parse starts a fresh scan of its input and ends it,
// token copies and buffer included, before it returns.
#ifndef LIB_ADMIN_YYPARSE_YYPARSE_H
#define LIB_ADMIN_YYPARSE_YYPARSE_H

#include "tvxadmci_export.h"

class TvxCommandInput;

namespace tvxyy {

// yyparse as the library calls it.
int parse(TvxCommandInput* input);

}  // namespace tvxyy

extern "C" {

// The parser's error hook, exported: the syntax error at the look-ahead
// token, 151 with its text as written ("********" at or after a password),
// 150 at the end of the text; an error already recorded (a scanner that
// failed) stays. The message ("syntax error", "memory exhausted") is not
// recorded; a null input records nothing.
TVXADMCI_EXPORT void _yyerror(const char* message, void* input);

// Non-zero: the parser writes its steps to standard error (token kinds, no
// token texts). 0 unless a test sets it.
TVXADMCI_EXPORT extern int yydebug;

}  // extern "C"

#endif
