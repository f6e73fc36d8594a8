/* What the option readers of the index workers share: an optional option,
 * and the end of the reader. */
#ifndef TVXIXOPT_H
#define TVXIXOPT_H

#include <cstdint>
#include <string>

class TvxArguments;
class TvxError;

/* An optional option: 0 with its value and `present` set; 0 with the value
 * empty, `present` clear and the error object reset when it is absent
 * (252); else the argument list's failure. */
unsigned readOptional(TvxArguments& arguments, const char* name, std::string& value, bool& present,
                      TvxError& error);

/* 0; or, for an empty index identifier ("-x" given without a value), 1
 * with 103 (reason 5, the trace text "mandatory parameter missing"),
 * written to the diagnostic log. Either way the reader's trace text (the
 * options as read) is traced as one data record. */
unsigned endIndexArguments(uint64_t probe, const std::string& indexIdentifier, const std::string& traceText,
                           TvxError& error);

#endif
