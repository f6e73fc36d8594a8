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
#include "tvxtoklist.h"

namespace tvxadm {

// The older grammar's token numbers: its token names in the order of
// TVXCC_TOKENS from 258 (T_COMMA is declared but never returned: a comma
// comes as ','). A single character token is its character code ('(', ')',
// ',', '.'); 0 is the end of the input. The grammar declares the tokens
// again with their numbers and checks after its tables (TVXCC_GRAMMAR_CODE)
// that each has the number the list gives it and that it declares no other.
#define TVXCC_TOKENS(X)   \
    X(T_ADMINISTRATION)   \
    X(T_CCSID)            \
    X(T_CLEAR)            \
    X(T_COMMA)            \
    X(T_COMMIT_COUNT)     \
    X(T_CONNECT)          \
    X(T_CREATE)           \
    X(T_DATABASE)         \
    X(T_DAY)              \
    X(T_DIRECTORY)        \
    X(T_DOCUMENT_MODEL)   \
    X(T_EVENTS)           \
    X(T_FILE)             \
    X(T_FOR)              \
    X(T_FORMAT)           \
    X(T_FREQUENCY)        \
    X(T_FUNCTION)         \
    X(T_HOUR)             \
    X(T_IN)               \
    X(T_INDEX)            \
    X(T_LANGUAGE)         \
    X(T_MASKING_SYMBOL)   \
    X(T_MINUTE)           \
    X(T_MINIMUM)          \
    X(T_NAME)             \
    X(T_NONE)             \
    X(T_NUMBER)           \
    X(T_ON)               \
    X(T_QUOTED_NAME)      \
    X(T_STRING)           \
    X(T_TABLES)           \
    X(T_TEXT)             \
    X(T_TO)               \
    X(T_UPDATE)           \
    X(T_UPDATE_FREQUENCY) \
    X(T_UPDATE_MINIMUM)   \
    X(T_USER)             \
    X(T_USING)            \
    X(T_WORK)

enum CcToken : int { TVX_TOKEN_ENUM(TVXCC_TOKENS) };
static_assert(T_NAME == 282 && T_QUOTED_NAME == 286 && T_STRING == 287 && T_WORK == 296, "token numbers");

// The grammar's check of one token (tvxtoklist.h).
#define TVXCC_GRAMMAR_CODE(name) TVX_GRAMMAR_CODE(tvxadm, name)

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
