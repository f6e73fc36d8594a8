// The connection clause pass's scanner xxlex: its tokens and values, and
// what its grammar xxparse uses of it.
//
// One scanner per process: its state, buffer and current token are
// process-wide, and one text is scanned at a time. A scan belongs to one
// TvxCommandInput, whose text it reads through _yyinput from the read
// position, counting in the input's clause position (ivUserClauseOffset)
// every character up to the end of the clause's database name. It starts
// afresh (before the clause, empty buffer, the clause position at the read
// position) when the grammar begins a pass (startScan), and on its own when
// xxlex is called for another command input or for one whose text is read
// from its start again. At the end of the text, or after a failure, xxlex
// returns 0 and releases its buffer.
#ifndef LIB_ADMIN_XXPASS_XXLEX_H
#define LIB_ADMIN_XXPASS_XXLEX_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "scanexports.h"
#include "tvxadmci_export.h"
#include "tvxtoklist.h"

class TvxCommandInput;

namespace tvxxx {

// The pass's token numbers, from 258 in the order of TVXXX_TOKENS (T_NUMBER
// and T_STRING are declared but never returned). A single character is its
// character code (unsigned); 0 is the end of the text. The grammar declares
// the tokens again with their numbers and checks after its tables
// (TVXXX_GRAMMAR_CODE) that each has the number the list gives it and that
// it declares no other.
#define TVXXX_TOKENS(X) \
    X(T_CONNECT_TO)     \
    X(T_NAME)           \
    X(T_NUMBER)         \
    X(T_QUOTED_NAME)    \
    X(T_STRING)         \
    X(T_USER_VALUE)     \
    X(T_USING_VALUE)

enum Token : int { TVX_TOKEN_ENUM(TVXXX_TOKENS) };
static_assert(T_QUOTED_NAME == 261 && T_USING_VALUE == 264, "token numbers");

// The grammar's check of one token (tvxtoklist.h).
#define TVXXX_GRAMMAR_CODE(name) TVX_GRAMMAR_CODE(tvxxx, name)

// The value of T_NAME and T_QUOTED_NAME: the name's length and first
// character (a quoted one without its quotes) in the scanner's buffer,
// valid until the next call. Other tokens leave it as it was.
struct YYSTYPE {
    uint64_t length;
    char* text;
};

// xxlex as the library calls it.
int lex(YYSTYPE* value, void* input);

// Begins a scan of the input's text from its read position.
void startScan(TvxCommandInput* input);
// Ends the scan: the buffer is released (zeroed).
void endScan();
// The text of the token xxlex returned last, as written; empty before the
// first token of a scan and after its end (the syntax error's near text).
std::string currentToken();

}  // namespace tvxxx

extern "C" {

// The next token of the parsed command (a TvxCommandInput), its value in
// *value. Every token after the user part marks the parsed command as a
// password (TvxCommandInput::markPasswordToken): it may hold the rest of
// one.
TVXADMCI_EXPORT int xxlex(tvxxx::YYSTYPE* value, void* input);

// The value of a quoted name: the text less its first and last character
// when no pointer is null and the text has two characters or more.
// Returns T_QUOTED_NAME (261).
TVXADMCI_EXPORT int _xxQuotedName(uint64_t length, const char* text, uint64_t* outLength, char** outText);

// The generated scanner's buffer functions under their usual names
// (xx_create_buffer, ..., xxrestart), as flex has them. Nothing of the
// system calls them: a pass reads only through its command input, and its
// fresh start deletes the buffers they made current.
TVXADM_SCANNER_BUFFER_DECLARATIONS(xx)

// The scanner's variables xxtext, xxleng, xxin and xxout: copies of its
// own, set after every token and at the end of a scan.
TVXADM_SCANNER_VARIABLE_DECLARATIONS(xx)

}  // extern "C"

#endif
