// What the parsed command's sources share: the probe identifiers of its
// functions (component 0x1B00, function numbers 0x540 onward, one per
// function that records an error) and the wiping of texts that may hold a
// password.
#ifndef LIB_ADMIN_CMDINPUT_TVXCMDIN_INTERNAL_H
#define LIB_ADMIN_CMDINPUT_TVXCMDIN_INTERNAL_H

#include <stdint.h>

#include <initializer_list>
#include <string>

#include "tvxerror.h"

namespace tvxcmdin {

enum Function : uint32_t {
    kSetSyntaxError = 0x540,
    kSetString = 0x541,
    kSetWord32 = 0x542,
    kSetDay = 0x543,
    kSetHour = 0x544,
    kSetMinute = 0x545,
    kSetList = 0x546,
    kSetUpdateMinimum = 0x547,
    kSetCommitCount = 0x548,
    kSetCachePercentageFree = 0x549,
    kSetCacheMaximumSize = 0x54A,
    kSetReasonCode = 0x54B,
    kSetConfiguration = 0x54C,
};

inline uint64_t probe(uint32_t function) { return (uint64_t{0x1B00} << 16) | function; }

// Overwrites the text's bytes with zeros, then empties it. Assigning after a
// wipe never leaves the old bytes behind in a reused buffer.
void wipe(std::string& text);

// Records the error with its inserts in that order, writes it to the trace
// (not to the diagnostic log) and returns 1, a setter's failure.
uint32_t fail(TvxError& error, int32_t errorCode, uint32_t function, uint64_t reason,
              std::initializer_list<std::string> inserts);

}  // namespace tvxcmdin

#endif
