// The older command grammar ccparse, and its names as the library calls
// them.
//
// ccparse (tvxcmdin.h) parses the text of one TvxCommandInput in the older
// syntax (CREATE INDEX index ON table FOR TEXT ..., CLEAR INDEX EVENTS index
// FOR TEXT ...): 0 when it is one such command, 1 when it is not, a setter
// refused a value or the scanner failed (the input's error says why), 2
// when the parser's stack of 200 entries ran full. Each parse starts a
// fresh scan of its input and ends it, token copies included, before it
// returns.
#ifndef LIB_ADMIN_CCPARSE_CCPARSE_H
#define LIB_ADMIN_CCPARSE_CCPARSE_H

#include "tvxadmci_export.h"

class TvxCommandInput;

namespace tvxadm {

// ccparse as the library calls it.
int ccParse(TvxCommandInput* input);

}  // namespace tvxadm

extern "C" {

// The parser's error hook, exported: the syntax error at the scanner's
// current token, 151 with its text as written ("********" at or after a
// password), 150 at the end of the text or before the first token; an
// error already recorded stays. The message is not recorded; a null input
// records nothing.
TVXADMCI_EXPORT void _ccerror(const char* message, void* input);

// Non-zero: the parser writes its steps to standard error (token kinds, no
// token texts). 0 unless a test sets it.
TVXADMCI_EXPORT extern int ccdebug;

}  // extern "C"

#endif
