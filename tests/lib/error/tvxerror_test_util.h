// Helpers of the error library's tests: an entry's inserts and a record's
// shape as plain values.
#ifndef TESTS_LIB_ERROR_TVXERROR_TEST_UTIL_H
#define TESTS_LIB_ERROR_TVXERROR_TEST_UTIL_H

#include <string>
#include <vector>

#include "tvxerror.h"

namespace tvxerrtest {

inline std::vector<std::string> inserts(const TvxErrorEntry& e) {
    std::vector<std::string> out;
    for (int i = 0; i < e.insertCount; ++i)
        out.emplace_back(e.insertTexts[i], static_cast<size_t>(e.insertLengths[i]));
    return out;
}

// "kind/code" of entries 0 to current, oldest first.
inline std::vector<std::string> shape(const TvxErrorInfo& rec) {
    std::vector<std::string> out;
    for (int i = 0; i <= rec.current; ++i)
        out.push_back(std::to_string(rec.entries[i].kind) + "/" + std::to_string(rec.entries[i].errorCode));
    return out;
}

inline const TvxErrorEntry& current(const TvxErrorInfo& rec) { return rec.entries[rec.current]; }

}  // namespace tvxerrtest

#endif
