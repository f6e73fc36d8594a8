// The main command scanner yylex, and what its grammar uses of it beside
// the tokens of tvxyytok.h.
//
// One scanner per process: its scanning state, buffer and current token are
// process-wide, and one command is parsed at a time. A scan belongs to one
// TvxCommandInput, whose text it reads through _yyinput from the read
// position. It starts afresh (state Initial, empty buffer, start of a line)
// when the grammar begins a parse (startScan), and on its own when yylex is
// called for another command input or for one whose text is read from its
// start again. At the end of the text, or after a failure, yylex returns 0
// until a new scan starts; the token copies live until the scan ends.
#ifndef LIB_ADMIN_YYSCAN_YYLEX_H
#define LIB_ADMIN_YYSCAN_YYLEX_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "scanexports.h"
#include "tvxadmci_export.h"
#include "tvxyytok.h"

class TvxCommandInput;

namespace tvxyy {

// yylex as the library calls it.
int lex(YYSTYPE* value, void* input);

// A fresh scan of the command input (the grammar calls it first).
void startScan(TvxCommandInput* input);
// Ends the scan: the buffer and the token copies are released (zeroed).
void endScan();
// Whether the scan under way ended by a failure (error 105 recorded).
bool scanFailed();

// The text of the token yylex returned last, as written; empty before the
// first token of a scan and after its end (the syntax error's near text).
std::string currentToken();

// The name of the scanning state the next token is read in (Initial,
// HelpKey, ..., PendingTable).
const char* stateName();

}  // namespace tvxyy

extern "C" {

// The next token of the parsed command (a TvxCommandInput), its value in
// *value. A password (the word or quoted text after USING) marks the parsed
// command for the rest of the scan (TvxCommandInput::markPasswordToken).
TVXADMCI_EXPORT int yylex(tvxyy::YYSTYPE* value, void* input);

// The value of a quoted token: the text less its quotes when no pointer is
// null and the text has two characters or more. They return T_QUOTED_NAME
// and T_STRING.
TVXADMCI_EXPORT int _yyQuotedName(uint64_t length, const char* text, uint64_t* outLength, char** outText);
TVXADMCI_EXPORT int _yyString(uint64_t length, const char* text, uint64_t* outLength, char** outText);

// The generated scanner's buffer functions under their usual names
// (yy_create_buffer, ..., yyrestart), as flex has them (switching buffers
// replaces the current one without deleting it). Nothing of the system
// calls them: a parse reads only through its command input, and its fresh
// start deletes the buffers they made current.
TVXADM_SCANNER_BUFFER_DECLARATIONS(yy)

// The scanner's variables yytext, yyleng, yyin and yyout: copies of its
// own, set after every token and at the end of a scan.
TVXADM_SCANNER_VARIABLE_DECLARATIONS(yy)

}  // extern "C"

#endif
