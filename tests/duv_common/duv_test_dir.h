// A private temporary directory for a test, removed with everything in it.
#ifndef DUV_TEST_DIR_H
#define DUV_TEST_DIR_H

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace duvtest {

class TempDir {
public:
    explicit TempDir(const char* base = "/tmp") {
        std::string pattern = std::string(base) + "/duvtest-XXXXXX";
        char* made = mkdtemp(pattern.data());
        m_path = made != nullptr ? made : "";
    }
    ~TempDir() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline void writeBytes(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string readBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& name) { return std::filesystem::exists(name); }

}  // namespace duvtest

#endif
