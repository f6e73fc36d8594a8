/* How the migration classes record a failure in an error object: the probe
 * identifier of a function number, a product error with one insert (traced
 * without a diagnostic-log entry: the caller decides whether it ends the
 * run), and a caught exception (103 with the function number and reason as
 * inserts, the trace text "exception has been caught", traced and written to
 * the diagnostic log). */
#ifndef TVXMIGFAIL_H
#define TVXMIGFAIL_H

#include <cstdint>
#include <string>

#include "tvxerror.h"

namespace tvxmig {

constexpr uint64_t probe(uint32_t functionNumber) {
    return (uint64_t{TVX_ERROR_COMPONENT} << 16) | functionNumber;
}

/* Always 1. */
uint32_t fail(TvxError& error, int32_t code, uint32_t functionNumber, uint64_t reason,
              const std::string& insert);

void recordCaught(TvxError& error, uint32_t functionNumber, uint64_t reason);

}  // namespace tvxmig

#endif
