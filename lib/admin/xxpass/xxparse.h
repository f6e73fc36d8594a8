// The connection clause pass xxparse, and its names as the library calls
// them.
//
// xxparse (tvxcmdin.h) runs over the text of a TvxCommandInput that a
// grammar has accepted and whose user identifier is not empty, from its
// read position (the driver sets it to 0): it finds CONNECT TO, stores the
// database name once more, and when the USER and USING parts follow it cuts
// the command text right after the database name, so that neither the user
// nor the password stays in it. 0 when the text was accepted (with or
// without a clause), 1 on a syntax error, a refused database name or a
// scanner that failed (the input's error says why), 2 when the parser's
// stack of 200 entries ran full. Each pass starts a fresh scan and ends it
// before it returns.
#ifndef LIB_ADMIN_XXPASS_XXPARSE_H
#define LIB_ADMIN_XXPASS_XXPARSE_H

#include "tvxadmci_export.h"

class TvxCommandInput;

namespace tvxxx {

// xxparse as the library calls it.
int parse(TvxCommandInput* input);

// The cut: the command text truncated to the clause position (what is cut
// away zeroed first) and the read position no further than it; nothing
// when the position is 0 or not less than the text's length.
void cutAfterDatabaseName(TvxCommandInput& input);

}  // namespace tvxxx

extern "C" {

// The parser's error hook, exported: the syntax error at the scanner's
// current token, 151 with its text ("********" after the user part), 150 at
// the end of the text or before the first token; an error already recorded
// stays. The message is not recorded; a null input records nothing.
TVXADMCI_EXPORT void _xxerror(const char* message, void* input);

// Non-zero: the parser writes its steps to standard error (token kinds, no
// token texts). 0 unless a test sets it.
TVXADMCI_EXPORT extern int xxdebug;

}  // extern "C"

#endif
