/* The end of the option reader of an index worker, shared by the create-
 * and the alter-index worker. */
#ifndef TVXIXOPT_H
#define TVXIXOPT_H

#include <cstdint>
#include <string>

class TvxError;

/* 0; or, for an empty index identifier ("-x" given without a value), 1
 * with 103 (reason 5, the trace text "mandatory parameter missing"),
 * written to the diagnostic log. Either way the reader's trace text (the
 * options as read) is traced as one data record. */
unsigned endIndexArguments(uint64_t probe, const std::string& indexIdentifier, const std::string& traceText,
                           TvxError& error);

#endif
