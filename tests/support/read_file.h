// A file's whole text, byte for byte; empty when it cannot be read (a test
// that needs the difference tests the file's existence itself).
#ifndef TESTS_SUPPORT_READ_FILE_H
#define TESTS_SUPPORT_READ_FILE_H

#include <fstream>
#include <sstream>
#include <string>

namespace tvxtest {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace tvxtest

#endif
