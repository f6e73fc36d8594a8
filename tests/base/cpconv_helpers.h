// Shared helpers of the converter tests: byte and UCS-2 literals, and one
// conversion run with what it produced, consumed and reported.
#ifndef TESTS_BASE_CPCONV_HELPERS_H
#define TESTS_BASE_CPCONV_HELPERS_H

#include <initializer_list>
#include <string>
#include <vector>

#include "zol_cpconv.h"

namespace cpconv_test {

using E = ZolClCCSID::ZolEnCCSID;
inline E num(int32_t n) { return static_cast<E>(n); }

inline std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// UCS-2 in host (little-endian) byte order.
inline std::string units(std::initializer_list<uint16_t> values) {
    std::string s;
    for (uint16_t v : values) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>(v >> 8));
    }
    return s;
}

struct Result {
    std::string out;
    uint64_t consumed;
    uint32_t error;
    ZolEnErrorClass cls;
};

inline Result run(const ZolClConverterABase& conv, const std::string& in, uint64_t targetSize) {
    std::vector<char> target(targetSize + 1);
    const char* p = in.data();
    const uint64_t n = conv.convertBytes(target.data(), targetSize, p, in.size());
    return {std::string(target.data(), n), static_cast<uint64_t>(p - in.data()), conv.getError().ulErrorId,
            conv.getError().enErrorClass};
}

}  // namespace cpconv_test

#endif
