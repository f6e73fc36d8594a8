// The input hook of the command language's scanners: they fill their
// buffers from the parsed command through it.
#ifndef LIB_ADMIN_CMDINPUT_YYINPUT_H
#define LIB_ADMIN_CMDINPUT_YYINPUT_H

class TvxCommandInput;

// TvxCommandInput::getCommand of at most maximum characters into the
// buffer; 0 without a parsed command (the scanners' end of input).
extern "C" int _yyinput(int maximum, char* buffer, TvxCommandInput* input);

#endif
