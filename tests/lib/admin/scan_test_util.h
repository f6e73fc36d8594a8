// Helpers of the scanner tests: a table of texts with the tokens they scan
// to, and an allocator under the scanners, for the length of a scope, that
// refuses blocks above a size (every block for 0) and every block after a
// count.
#ifndef TESTS_LIB_ADMIN_SCAN_TEST_UTIL_H
#define TESTS_LIB_ADMIN_SCAN_TEST_UTIL_H

#include <stdint.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/admin/cmdinput/scanruntime.h"
#include "tvxcmdin.h"

namespace scantest {

using Tokens = std::vector<std::string>;

struct Case {
    const char* text;
    Tokens tokens;
};

// Each text, scanned from a parsed command of its own, gives its tokens.
template <class Scan>
void checkTokens(const std::vector<Case>& cases, Scan scan) {
    for (const Case& c : cases) {
        TvxCommandInput input(0, c.text);
        EXPECT_EQ(scan(input), c.tokens) << c.text;
    }
}

class LimitedAllocator {
public:
    explicit LimitedAllocator(size_t sizeLimit, size_t countLimit = SIZE_MAX) {
        refuseAbove() = sizeLimit;
        allowed() = countLimit;
        tvxadm::setScanAllocator({limited, free});
    }
    ~LimitedAllocator() { tvxadm::setScanAllocator({nullptr, nullptr}); }
    LimitedAllocator(const LimitedAllocator&) = delete;
    LimitedAllocator& operator=(const LimitedAllocator&) = delete;

private:
    static size_t& refuseAbove() {
        static size_t limit = SIZE_MAX;
        return limit;
    }
    static size_t& allowed() {
        static size_t count = SIZE_MAX;
        return count;
    }
    static void* limited(size_t size) {
        if (size > refuseAbove() || allowed() == 0) return nullptr;
        --allowed();
        return malloc(size);
    }
};

}  // namespace scantest

#endif
