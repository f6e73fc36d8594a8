// How the command classes record what they record themselves: the
// transport's failure helper under the framework's function numbers, and
// the entries that are not written at once.
#pragma once

#include <cstdint>
#include <string>

#include "transport_fail.h"
#include "tvxerror.h"

namespace tvxcmd {

using tvxtrans::fail;
using tvxtrans::holdsError;
using tvxtrans::probeId;
using tvxtrans::Record;

// An entry with its inserts, not written; always 1.
inline uint32_t refuse(TvxError& error, int reason, uint16_t function, uint64_t probe,
                       std::initializer_list<std::string> inserts = {}) {
    error.setTvxError(reason, probeId(function), probe);
    for (const std::string& insert : inserts) error.addMsgParameter(insert);
    return 1;
}

}  // namespace tvxcmd
