// The older-syntax scanner cclex and what its parser shares with it: the
// token numbers, the semantic value and the buffer functions flex generates
// for the prefix "cc".
//
// One scanner per process: its start condition, buffer and current token
// are process-wide, and one command is scanned at a time. A scan belongs to
// one TvxCommandInput, whose text it reads through _yyinput from the read
// position; the first call for another command input, or for one whose
// text is read from its start again, begins a fresh scan in condition 0.
// At the end of the text cclex returns 0 and releases its buffer.
#ifndef LIB_ADMIN_CCSCAN_CCLEX_H
#define LIB_ADMIN_CCSCAN_CCLEX_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "scanexports.h"
#include "tvxadmci_export.h"

namespace tvxadm {

// The older grammar's token numbers: its token names in this order from 258.
// A single character token is its character code ('(', ')', ',', '.'); 0 is
// the end of the input.
enum CcToken : int {
    T_ADMINISTRATION = 258,
    T_CCSID,
    T_CLEAR,
    T_COMMA,  // declared, never returned: a comma comes as ','
    T_COMMIT_COUNT,
    T_CONNECT,
    T_CREATE,
    T_DATABASE,
    T_DAY,
    T_DIRECTORY,
    T_DOCUMENT_MODEL,
    T_EVENTS,
    T_FILE,
    T_FOR,
    T_FORMAT,
    T_FREQUENCY,
    T_FUNCTION,
    T_HOUR,
    T_IN,
    T_INDEX,
    T_LANGUAGE,
    T_MASKING_SYMBOL,
    T_MINUTE,
    T_MINIMUM,
    T_NAME,
    T_NONE,
    T_NUMBER,
    T_ON,
    T_QUOTED_NAME,
    T_STRING,
    T_TABLES,
    T_TEXT,
    T_TO,
    T_UPDATE,
    T_UPDATE_FREQUENCY,
    T_UPDATE_MINIMUM,
    T_USER,
    T_USING,
    T_WORK
};
static_assert(T_NAME == 282 && T_QUOTED_NAME == 286 && T_STRING == 287 && T_WORK == 296, "token numbers");

// The semantic value: for T_NAME, T_QUOTED_NAME, T_STRING and T_NUMBER the
// token's length and its first character in the scanner's buffer (valid
// until the next call, not terminated for the parser's purposes); for
// T_MASKING_SYMBOL its character in the first byte. Keywords and single
// characters leave it as it was.
union YYSTYPE {
    struct {
        uint64_t length;
        char* text;
    } token;
    char symbol;
};

// The text of the token cclex returned last; empty before the first token of
// a scan and after its end (the syntax error hook's near text).
std::string ccCurrentToken();

// cclex as the library calls it (the exported name may be another's in a
// program).
int ccLex(YYSTYPE* value, void* input);

// Ends the scan under way: the next call begins a fresh one (condition 0,
// no buffer).
void ccEndScan();

}  // namespace tvxadm

extern "C" {

// The next token of the parsed command (a TvxCommandInput), its value in
// *value. A token read after USING (a password) marks the parsed command
// (TvxCommandInput::markPasswordToken).
TVXADMCI_EXPORT int cclex(tvxadm::YYSTYPE* value, void* input);

// Store the token less its first and last character (the quotes) when no
// pointer is null; a token shorter than two is stored whole. They return
// T_QUOTED_NAME and T_STRING.
int _ccQuotedName(uint64_t length, const char* text, uint64_t* outLength, char** outText);
int _ccString(uint64_t length, const char* text, uint64_t* outLength, char** outText);

// flex's buffer functions of this scanner, as flex defines them
// (cc_create_buffer, ..., ccrestart).
TVXADM_SCANNER_BUFFER_DECLARATIONS(cc)

}  // extern "C"

#endif
