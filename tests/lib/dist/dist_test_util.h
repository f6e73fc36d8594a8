// Helpers of the distribution tests: a private instance directory (with the
// build folder as the installation, whose bin folder holds xdq_all and the
// test worker), files read and written whole, and the current error entry.
#ifndef TESTS_LIB_DIST_DIST_TEST_UTIL_H
#define TESTS_LIB_DIST_DIST_TEST_UTIL_H

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_paths.h"
#include "tests/support/read_file.h"
#include "tests/support/scratch_dir.h"
#include "tvxdist.h"

namespace disttest {

// Sets the process's instance to a new directory in a scratch folder;
// removed again with the object. The partition list is read afresh.
class Instance {
public:
    Instance() {
        directory_ = root_.file("DIST");
        ::mkdir(directory_.c_str(), 0700);
        hostEnvPut(hostGetEnv("XDQ_ROOT"), root_.path().c_str());
        hostEnvPut(hostGetEnv("XDQINSTANCE"), "DIST");
        // <build>/bin/dist_worker: the build folder is the installation.
        const std::filesystem::path worker(TVX_DIST_WORKER);
        hostEnvPut(hostGetEnv("XDQ_INSTALL"), worker.parent_path().parent_path().c_str());
        ::unsetenv("XDQNODE");
        TvxXDQNodesCfg::testForget();
    }
    ~Instance() { TvxXDQNodesCfg::testForget(); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const std::string& directory() const { return directory_; }
    std::string path(const std::string& name) const { return directory_ + "/" + name; }
    std::string tmp() const { return directory_ + "/tmp"; }
    void nodes(const std::string& text) const {
        std::ofstream(path("xdqnodes.cfg"), std::ios::binary) << text;
        TvxXDQNodesCfg::testForget();
    }
    // The names in the work folder but this process's holder record, which
    // lasts while the process runs.
    std::vector<std::string> tmpFiles() const {
        std::vector<std::string> names;
        std::error_code ignored;
        const std::string own = "." + std::to_string(::getpid()) + ".holder";
        for (const auto& e : std::filesystem::directory_iterator(tmp(), ignored)) {
            const std::string name = e.path().filename().string();
            if (name.size() <= own.size() || name.compare(name.size() - own.size(), own.size(), own) != 0)
                names.push_back(name);
        }
        return names;
    }

private:
    tvxtest::ScratchDir root_{"tvxdist"};
    std::string directory_;
};

using tvxtest::readFile;

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

inline const TvxErrorEntry& entry(const TvxError& error) { return error.currentEntry(); }

inline std::string insert(const TvxError& error, int k) {
    const TvxErrorEntry& e = entry(error);
    return k < e.insertCount ? std::string(e.insertTexts[k], e.insertLengths[k]) : std::string("<none>");
}

inline std::string firstTrace(const TvxError& error) {
    const TvxErrorEntry& e = entry(error);
    return e.traceFirst ? e.traceFirst->text : "<none>";
}

}  // namespace disttest

#endif
