// A private temporary directory for a test, removed with everything in it
// (the shared scratch folder under the index library tests' name), and the
// small file helpers the index library tests share.
#ifndef DUV_TEST_DIR_H
#define DUV_TEST_DIR_H

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/read_file.h"
#include "tests/support/scratch_dir.h"

namespace duvtest {

class TempDir : public tvxtest::ScratchDir {
public:
    explicit TempDir(const char* base = "/tmp") : ScratchDir("duvtest", base) {}
};

inline void writeBytes(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string readBytes(const std::string& name) { return tvxtest::readFile(name); }

inline bool exists(const std::string& name) { return std::filesystem::exists(name); }

}  // namespace duvtest

#endif
