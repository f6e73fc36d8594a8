// Test helpers: a private instance directory for one test, and file reading.
#ifndef TESTS_HOST_TEST_UTIL_H
#define TESTS_HOST_TEST_UTIL_H

#include "host/host.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tests/support/own_instance.h"
#include "tests/support/read_file.h"
#include "tests/support/scratch_dir.h"
#include "win/win_namespace.h"

namespace hosttest {

using tvxtest::readFile;

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The bytes in upper-case hexadecimal, as a binary literal X'...' holds them.
inline std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

inline std::optional<std::string> getEnv(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

inline void putEnv(const char* name, const std::optional<std::string>& v) {
    if (HostEnvVariable* var = hostGetEnv(name); var && v) {
        hostEnvPut(var, v->c_str());
        return;
    }
    if (v)
        ::setenv(name, v->c_str(), 1);
    else
        ::unsetenv(name);
    hostSetInstanceName(nullptr);  // lets the services see the change
}

// A fresh instance "TINST" under a scratch root, made current for the
// test; the previous environment comes back at the end, and the root goes.
class TempInstance {
public:
    explicit TempInstance(const std::string& instanceCfg = "DIAGLEVEL = 3\n") {
        dir_ = root_.file("TINST");
        ::mkdir(dir_.c_str(), 0700);
        writeFile(dir_ + "/instance.cfg", instanceCfg);
        oldRoot_ = getEnv("XDQ_ROOT");
        oldInstance_ = getEnv("XDQINSTANCE");
        putEnv("XDQ_ROOT", root_.path());
        putEnv("XDQINSTANCE", std::string("TINST"));
        tvxtest::removeNamespaceAtExit(tvxwin::namespaceDirectory());
    }
    ~TempInstance() {
        putEnv("XDQ_ROOT", oldRoot_);
        putEnv("XDQINSTANCE", oldInstance_);
    }
    const std::string& dir() const { return dir_; }
    const std::string& root() const { return root_.path(); }

private:
    tvxtest::ScratchDir root_{"tvxhost-unit"};
    std::string dir_;
    std::optional<std::string> oldRoot_, oldInstance_;
};

}  // namespace hosttest

#endif
