// What the utilities' tests share: the product error an error object holds
// as plain values, and environment variables that come back as they were.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/host_test_util.h"
#include "tests/lib/error/tvxerror_test_util.h"
#include "tvxerror.h"

namespace utiltest {

// The current entry's product error code and message inserts.
struct Failure {
    int code;
    std::vector<std::string> inserts;
    bool operator==(const Failure&) const = default;
};

inline Failure failureOf(const TvxError& error) {
    const TvxErrorEntry& e = error.currentEntry();
    return {e.errorCode, tvxerrtest::inserts(e)};
}

inline void PrintTo(const Failure& f, std::ostream* os) {
    *os << f.code << " {";
    for (const std::string& i : f.inserts) *os << " \"" << i << "\"";
    *os << " }";
}

inline bool holdsNoError(const TvxError& error) { return error.status() == TVX_ERROR_NONE; }

// Sets or unsets variables for its own life (through the host, which
// notices a changed instance) and puts the old values back at the end.
class EnvGuard {
public:
    EnvGuard() = default;
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    ~EnvGuard() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            hosttest::putEnv(it->first.c_str(), it->second);
    }
    void set(const char* name, const std::optional<std::string>& value) {
        saved_.emplace_back(name, hosttest::getEnv(name));
        hosttest::putEnv(name, value);
    }
    void unset(const char* name) { set(name, std::nullopt); }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace utiltest
