// A file's whole content, byte for byte; empty when it cannot be read (a
// test that needs the difference tests the file's existence itself).
#ifndef TESTS_SUPPORT_READ_FILE_H
#define TESTS_SUPPORT_READ_FILE_H

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tvxtest {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The same bytes as a byte vector, for tests that compare a file with
// bytes built in place.
inline std::vector<uint8_t> readFileBytes(const std::string& path) {
    const std::string bytes = readFile(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace tvxtest

#endif
