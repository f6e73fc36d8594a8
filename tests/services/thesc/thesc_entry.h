// The current entry of an error object as "message/reason insert ...", or
// "" when it holds no error: the form the compiler tests compare.
#ifndef TESTS_SERVICES_THESC_THESC_ENTRY_H
#define TESTS_SERVICES_THESC_THESC_ENTRY_H

#include <string>

#include "tvxerror.h"

inline std::string entryOf(const TvxError& error) {
    const TvxErrorEntry& e = error.currentEntry();
    if (e.kind & 1) return "";
    std::string s = std::to_string(e.errorCode) + "/" + std::to_string(e.reason);
    for (int32_t i = 0; i < e.insertCount; ++i) s += std::string(" ") + e.insertTexts[i];
    return s;
}

#endif
