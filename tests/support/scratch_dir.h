// A scratch folder of a test: made fresh under /tmp (or another base, for a
// test that needs a second file system), owner-only, and removed
// with everything in it when the object goes (folders a test made read-only
// are made writable again first, so nothing is left behind).
#ifndef TESTS_SUPPORT_SCRATCH_DIR_H
#define TESTS_SUPPORT_SCRATCH_DIR_H

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tvxtest {

class ScratchDir {
public:
    // "<base>/<stem>.XXXXXX" with the X's drawn by mkdtemp.
    explicit ScratchDir(const std::string& stem = "tvxtest", const std::string& base = "/tmp") {
        std::string pattern = base + "/" + stem + ".XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
    }
    ~ScratchDir() {
        if (path_.empty()) return;
        namespace fs = std::filesystem;
        std::error_code ec;
        chmod(path_.c_str(), S_IRWXU);
        for (auto it = fs::recursive_directory_iterator(path_, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (!it->is_symlink() && it->is_directory()) chmod(it->path().c_str(), S_IRWXU);
        fs::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // False when no folder could be made (path() is empty then).
    bool made() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // path() + "/" + name.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace tvxtest

#endif
