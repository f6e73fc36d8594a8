// Helpers of the grammar tests: every field of a parsed command that
// differs from a new one, by a short name (the error as "code/reason
// insert,insert"), and a table of texts with the result and fields a parser
// gives them.
#ifndef TESTS_LIB_ADMIN_PARSE_TEST_UTIL_H
#define TESTS_LIB_ADMIN_PARSE_TEST_UTIL_H

#include <stdint.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/lib/admin/cmdinput/cmdin_test_util.h"
#include "tvxcmdin.h"

namespace parsetest {

using Fields = std::map<std::string, std::string>;

inline std::string list(uint32_t count, const std::string& text) {
    return std::to_string(count) + ":" + text;
}

// Every field that differs from a new command input, by a short name; the
// error as "code/reason insert,insert".
inline Fields fields(const TvxCommandInput& in) {
    const TvxCommandInput fresh(in.ivCommandCcsid, in.ivCommandString);
    Fields out;
    auto number = [&](const char* name, int64_t value, int64_t initial) {
        if (value != initial) out[name] = std::to_string(value);
    };
    auto text = [&](const char* name, const std::string& value) {
        if (!value.empty()) out[name] = value;
    };
    number("id", in.ivCommandIdentifier, fresh.ivCommandIdentifier);
    number("key", in.ivCommandKey, fresh.ivCommandKey);
    number("reason", in.ivReasonCode, fresh.ivReasonCode);
    number("autogrant", in.ivAutogrant, fresh.ivAutogrant);
    number("force", in.ivForce, fresh.ivForce);
    number("recreate", in.ivRecreate, fresh.ivRecreate);
    number("reorganize", in.ivReorganize, fresh.ivReorganize);
    number("usingMinimum", in.ivUsingUpdateMinimum, fresh.ivUsingUpdateMinimum);
    number("mode", in.ivReorganizationMode, fresh.ivReorganizationMode);
    number("minimum", in.ivUpdateMinimum, fresh.ivUpdateMinimum);
    number("commit", in.ivCommitCount, fresh.ivCommitCount);
    number("cache", in.ivCacheOptions, fresh.ivCacheOptions);
    number("location", in.ivCacheLocation, fresh.ivCacheLocation);
    number("size", in.ivCacheMaximumSize, fresh.ivCacheMaximumSize);
    number("pctfree", in.ivCachePercentageFree, fresh.ivCachePercentageFree);
    number("ccsid", in.ivDocumentCcsid, fresh.ivDocumentCcsid);
    number("modelCcsid", in.ivModelCcsid, fresh.ivModelCcsid);
    text("user", in.ivUserIdentifier);
    text("password", in.ivPassword);
    text("database", in.ivDatabaseName);
    text("tablespace", in.ivTablespaceName);
    text("indexSchema", in.ivIndexSchema);
    text("index", in.ivIndexName);
    text("tableSchema", in.ivTableSchema);
    text("table", in.ivTableName);
    text("column", in.ivColumnName);
    text("functionSchema", in.ivFunctionSchema);
    text("function", in.ivFunctionName);
    text("indexDirectory", in.ivIndexDirectory);
    text("workDirectory", in.ivWorkDirectory);
    text("modelFile", in.ivModelFile);
    text("model", in.ivModelName);
    text("language", in.ivLanguage);
    text("format", in.ivFormat);
    text("frequency", in.ivUpdateFrequency);
    text("days", in.ivDayList);
    text("hours", in.ivHourList);
    text("minutes", in.ivMinuteList);
    text("captureSchema", in.ivCaptureTableSchema);
    text("captureTable", in.ivCaptureTableName);
    text("controlSchema", in.ivCaptureControlSchema);
    text("cacheDirectory", in.ivCacheDirectory);
    if (in.ivAttributeCount != 0) out["attributes"] = list(in.ivAttributeCount, in.ivAttributes);
    if (in.ivCacheTableCount != 0) out["cacheTable"] = list(in.ivCacheTableCount, in.ivCacheTable);
    if (in.ivResultOrderCount != 0) out["order"] = list(in.ivResultOrderCount, in.ivResultOrder);
    if (in.ivKeyColumnCount != 0) out["keys"] = list(in.ivKeyColumnCount, in.ivKeyColumns);
    std::string pairs;
    for (const auto& [name, value] : in.ivConfiguration)
        pairs += (pairs.empty() ? "" : ",") + name + "=" + value;
    text("configuration", pairs);
    const std::string outcome = cmdintest::outcome(in.ivError);
    if (!outcome.empty()) {
        std::string error = outcome;
        const std::vector<std::string> inserts = cmdintest::inserts(in.ivError);
        for (size_t i = 0; i < inserts.size(); ++i) error += (i == 0 ? " " : ",") + inserts[i];
        out["error"] = error;
    }
    return out;
}

// The fields of base and more (more's first).
inline Fields plus(Fields base, const Fields& more) {
    for (const auto& [name, value] : more) base[name] = value;
    return base;
}

struct Case {
    std::string text;
    int result;
    Fields expected;
};

// Each text, parsed from a parsed command of its own, gives its result and
// fields.
inline void check(int (*parse)(void*), const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        TvxCommandInput input(0, c.text);
        EXPECT_EQ(parse(&input), c.result) << c.text;
        EXPECT_EQ(fields(input), c.expected) << c.text;
    }
}

// The program sets the parser's debug flag by its name (a copy of its own,
// copy-relocated, where the parser is the library's) and the parser sees it:
// a parse of traced writes its steps to standard error only, with the token
// kind named but not the secret; with the flag back at 0 a parse of quiet
// writes nothing.
inline void expectDebugTrace(int& flag, int (*parse)(void*), const std::string& traced, const char* kind,
                             const char* secret, const std::string& quiet) {
    EXPECT_EQ(flag, 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    flag = 1;
    TvxCommandInput input(0, traced);
    EXPECT_EQ(parse(&input), 0);
    flag = 0;
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    TvxCommandInput silent(0, quiet);
    EXPECT_EQ(parse(&silent), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(err.find("Reducing stack by rule"), std::string::npos) << err;
    EXPECT_NE(err.find(kind), std::string::npos) << err;
    EXPECT_EQ(err.find(secret), std::string::npos) << err;
}

}  // namespace parsetest

#endif
