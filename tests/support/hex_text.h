// Bytes as upper-case hex digits, as SQL's X'' literals and the host's
// trace dumps write them.
#ifndef TESTS_SUPPORT_HEX_TEXT_H
#define TESTS_SUPPORT_HEX_TEXT_H

#include <string>

namespace tvxtest {

inline std::string hexText(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

}  // namespace tvxtest

#endif
