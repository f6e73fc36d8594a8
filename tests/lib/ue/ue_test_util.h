// Helpers of the search functions' tests: message texts of an error object
// from the host's message file, and an entry's inserts.
#ifndef TESTS_LIB_UE_UE_TEST_UTIL_H
#define TESTS_LIB_UE_UE_TEST_UTIL_H

#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/allocator_interface.h>
#endif

#include <cstdlib>
#include <string>

#include "tests/lib/error/tvxerror_test_util.h"
#include "tvxerror.h"

namespace uetest {

// Bytes the process's heap holds, as the allocator in use counts them.
inline size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

using tvxerrtest::current;
using tvxerrtest::inserts;

// The newest entry's message text.
inline std::string message(const TvxErrorInfo& rec) {
    ::setenv("XDQ_INSTALL", TVX_TEST_INSTALL, 1);
    char buffer[4096];
    const uint32_t n = TvxErrorGenerateMessage("tvxadm.mo", &rec, sizeof buffer, buffer, false);
    std::string text(buffer, n);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    const size_t newest = text.find('\n');
    return newest == std::string::npos ? text : text.substr(0, newest);
}

// "code/reason" of the current entry, "" when it holds no error.
inline std::string outcome(const TvxErrorInfo& rec) {
    const TvxErrorEntry& e = current(rec);
    if (e.kind & 1) return "";
    return std::to_string(e.errorCode) + "/" + std::to_string(e.reason);
}

}  // namespace uetest

#endif
