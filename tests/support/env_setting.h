// A test's setting from the environment: the number a variable holds, or
// the fallback when it is unset or empty (seeds, sizes and counts of the
// longer runs a test takes outside the suite).
#ifndef TESTS_SUPPORT_ENV_SETTING_H
#define TESTS_SUPPORT_ENV_SETTING_H

#include <cstdint>
#include <cstdlib>

namespace tvxtest {

inline uint64_t envSetting(const char* name, uint64_t fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : fallback;
}

}  // namespace tvxtest

#endif
