// How the registration tool records a failure: the product error under the
// probe of the failing function, its inserts in order, then the trace (and,
// with the log flag, the host's diagnostic log).
#ifndef SERVICES_TVXREG_TVXREGFAIL_H
#define SERVICES_TVXREG_TVXREGFAIL_H

#include <cstdint>
#include <initializer_list>
#include <string>

#include "tvxerror.h"
#include "tvxreg.h"

namespace tvxreg {

inline void recordError(TvxError& error, int32_t message, uint32_t function, uint64_t reason,
                        std::initializer_list<const char*> inserts = {}, bool log = false) {
    TvxErrorSetTvxError(message, tvxRegProbe(function), reason, &error.ivErrorInfo);
    for (const char* insert : inserts) TvxErrorAddMsgString(insert, &error.ivErrorInfo);
    TvxErrorTrace(&error.ivErrorInfo, log);
}

// A failed system call: its name and the system's error number.
inline void recordCallError(TvxError& error, int32_t message, uint32_t function, uint64_t reason,
                            const char* call, uint32_t code) {
    TvxErrorSetTvxError(message, tvxRegProbe(function), reason, &error.ivErrorInfo);
    TvxErrorAddMsgString(call, &error.ivErrorInfo);
    TvxErrorAddMsgLong(static_cast<int32_t>(code), &error.ivErrorInfo);
    TvxErrorTrace(&error.ivErrorInfo, false);
}

inline bool holdsError(const TvxError& error) { return (error.currentEntry().kind & 1) == 0; }

// ASCII letters upper-cased, every other byte kept.
inline std::string upperCased(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace tvxreg

#endif
