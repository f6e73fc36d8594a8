// Compiles of search arguments through the compiler entry over a real
// index, with every output and the error taken apart, and a check that the
// compile left no host-allocator block behind.
#ifndef TESTS_LIB_UE_COMPILER_TVXSA_PARSE_TEST_UTIL_H
#define TESTS_LIB_UE_COMPILER_TVXSA_PARSE_TEST_UTIL_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "tests/lib/ue/compiler/tvxsa_index_test_util.h"
#include "tests/lib/ue/ue_test_util.h"
#include "tvxsa_compile.h"

namespace uetest {

constexpr const char* kUnset = "<unset>";

struct Compiled {
    uint32_t rc = 0;
    std::string text = kUnset;  // output 8
    uint32_t position = 0;      // output 7
    int32_t resultLimit = 0;
    int32_t expansionLimit = 0;
    int32_t stopSearch = 0;
    int32_t flags = 0;
    std::string outcome;  // "code/reason" or ""
    std::vector<std::string> inserts;
};

// The argument compiled on the index (bytes in ccsid), in the main syntax
// or the alternate one; the instance path is where thesauri lie.
inline Compiled compile(const TextIndex& index, const std::string& argument, bool alternate,
                        const std::string& instance = "/tmp", uint32_t ccsid = 1208, bool cost = false) {
    Compiled c;
    TvxError error;
    const std::string dir = index.directory();
    const TvxCompileRequest request{.argument = argument.c_str(),
                                    .indexName = "docs",
                                    .indexDirectory = dir.c_str(),
                                    .instancePath = instance.c_str(),
                                    .ccsid = ccsid,
                                    .costFunctionCall = cost,
                                    .alternate = alternate,
                                    .handles = nullptr};
    TvxCompileResult result{};
    const int64_t before = hostMemBlocksInUse();
    c.rc = Parse(&request, &result, &error.ivErrorInfo);
    c.position = result.position;
    c.resultLimit = result.settings.resultLimit;
    c.expansionLimit = result.settings.expansionLimit;
    c.stopSearch = result.settings.stopSearch;
    c.flags = result.settings.conditionFlags;
    if (result.condition != nullptr) {
        c.text = result.condition;
        hostMemFree(result.condition);
    }
    EXPECT_EQ(hostMemBlocksInUse(), before) << "blocks left by " << argument;
    c.outcome = outcome(error.ivErrorInfo);
    if (!c.outcome.empty()) c.inserts = inserts(current(error.ivErrorInfo));
    return c;
}

}  // namespace uetest

#endif
