// Every entry of an error object, oldest first, as "message/reason insert
// ...", joined by "; " ("" when it holds no error): the form the
// registration tool's tests compare.
#ifndef TESTS_SERVICES_TVXREG_TVXREG_ENTRIES_H
#define TESTS_SERVICES_TVXREG_TVXREG_ENTRIES_H

#include <string>

#include "tvxerror.h"

inline std::string entriesOf(const TvxError& error) {
    if (error.currentEntry().kind & 1) return "";
    std::string s;
    for (int32_t n = 0; n <= error.ivErrorInfo.current; ++n) {
        const TvxErrorEntry& e = error.ivErrorInfo.entries[n];
        if (!s.empty()) s += "; ";
        s += std::to_string(e.errorCode) + "/" + std::to_string(e.reason);
        for (int32_t i = 0; i < e.insertCount; ++i) s += std::string(" ") + e.insertTexts[i];
    }
    return s;
}

#endif
