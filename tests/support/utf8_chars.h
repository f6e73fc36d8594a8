// The characters of a UTF-8 text, each as its bytes.
#ifndef TESTS_SUPPORT_UTF8_CHARS_H
#define TESTS_SUPPORT_UTF8_CHARS_H

#include <string>
#include <vector>

namespace tvxtest {

inline std::vector<std::string> utf8Characters(const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        size_t n = 1;
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace tvxtest

#endif
