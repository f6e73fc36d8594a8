// Helpers of the cache tests.
#ifndef TESTS_LIB_UTIL_CACHE_CACHE_TEST_UTIL_H
#define TESTS_LIB_UTIL_CACHE_CACHE_TEST_UTIL_H

#include <stdint.h>

#include "tvxerror.h"

namespace cachetest {

// The error object's current entry is an error of this code and reason.
inline bool failedWith(const TvxError& error, int32_t code, uint64_t reason) {
    return error.status() != TVX_ERROR_NONE && error.currentEntry().errorCode == code &&
           error.currentEntry().reason == reason;
}

}  // namespace cachetest

#endif
