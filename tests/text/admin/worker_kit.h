// What the kit tests of the index workers share: the catalog of the kit's
// database with a document format and a table of documents (the driver
// tests' fixture), catalog rows of an index written by the test, the
// instance's lock service run by tvxlock_standin as the instance owner for
// the whole program, the instance's model directory, and the workers
// started by the real distributed command on every partition of the
// instance, the build folder being the installation.
#ifndef TESTS_TEXT_ADMIN_WORKER_KIT_H
#define TESTS_TEXT_ADMIN_WORKER_KIT_H

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host_paths.h"
#include "tests/lib/lm/lock_standin.h"
#include "tests/lib/util/driver/driver_kit.h"
#include "tests/support/scratch_dir.h"
#include "tvxdist.h"

namespace workerkit {

using namespace drivertest;

inline constexpr int kXmlFormat = 100002;
inline const std::string kModelXml =
    "<XMLModel><XMLFieldDefinition name=\"t\" locator=\"title\"/></XMLModel>";

inline std::string kitArgs() {
    return " " + hosttest::kitRoot() + " --instance " + hosttest::kInstance + " ";
}
inline std::string instanceDirectory() { return hosttest::kitRoot() + "/" + hosttest::kInstance; }
inline std::string modelDirectory() { return instanceDirectory() + "/xdqext/models"; }

// The partitions of the instance, as the distribution reads them.
inline std::vector<int> partitions() {
    std::ifstream list(instanceDirectory() + "/xdqnodes.cfg");
    std::vector<int> numbers;
    for (int n; list >> n;) {
        numbers.push_back(n);
        list.ignore(1 << 16, '\n');
    }
    if (numbers.empty()) numbers.push_back(0);
    return numbers;
}

inline bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

inline unsigned mode(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The names in a folder, sorted; none for a missing one.
inline std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& e : std::filesystem::directory_iterator(folder, ignored))
        found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

inline std::string node(const std::string& directory, int partition) {
    char name[16];
    std::snprintf(name, sizeof name, "/NODE%04d", partition);
    return directory + name;
}

// The lock service "TEXT" of the kit instance on each of its partitions and
// on partition 2, one stand-in each, started by the instance owner through
// the kit; their folder is the owner's. The first partition's stand-in runs
// the instance's shared-memory holder, which the others share: it starts
// first and stops last.
class LockService {
public:
    LockService() {
        if (!hosttest::useTestInstance() || !owner("mkdir -p -m 0755 " + folder_)) return;
        const std::string config = folder_ + "/xdqextlm.cfg";
        std::ofstream(config) << "<DEFAULT UWAIT=\"1\" UATTEMPT=\"2\" SWAIT=\"1\" SATTEMPT=\"2\"\r\n"
                                 "          XWAIT=\"1\" XATTEMPT=\"2\"/>\r\n";
        ::chmod(config.c_str(), 0644);
        std::vector<int> served = partitions();
        if (std::find(served.begin(), served.end(), 2) == served.end()) served.push_back(2);
        for (int partition : served) {
            services_.push_back(std::make_unique<lmproc::LockStandIn>(TVX_TEST_KIT, hosttest::kitRoot(),
                                                                      hosttest::kInstance, TVX_LM_STANDIN,
                                                                      config, partition, !services_.empty()));
            if (!services_.back()->ready()) return;
        }
    }
    ~LockService() {
        while (!services_.empty()) services_.pop_back();
        owner("rm -rf " + folder_);
    }
    LockService(const LockService&) = delete;
    LockService& operator=(const LockService&) = delete;

    bool ready() const { return !services_.empty() && services_.back()->ready(); }
    // What the stand-in that is not ready printed.
    std::string said() const { return services_.empty() ? "no stand-in" : services_.back()->said(); }

private:
    static std::string kit() { return std::string("bash ") + TVX_TEST_KIT; }
    static bool owner(const std::string& command) {
        return hosttest::run(kit() + " exec" + kitArgs() + "-- " + command + " >/dev/null 2>&1") == 0;
    }

    std::string folder_ = "/tmp/tvxwkit-" + std::to_string(::getpid());
    std::vector<std::unique_ptr<lmproc::LockStandIn>> services_;
};

// The outcome of one partition: the starter's rating and the error file's
// current entry (its flat form holds no reason).
struct Outcome {
    uint32_t rating = 9;
    int32_t kind = 0;
    int32_t code = 0;
    std::string insert;  // the first one
};

// The options of a worker: string parameters, flags given without value.
using Options = std::vector<std::pair<std::string, std::string>>;

class WorkerDb : public DriverDb {
protected:
    static void SetUpTestSuite() { service_ = new LockService; }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }

    void SetUp() override {
        DriverDb::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(service_ != nullptr && service_->ready())
            << "the lock service does not run: " << (service_ != nullptr ? service_->said() : "");
        ASSERT_EQ(partitions().size(), size_t{TVX_TEST_PARTITIONS}) << "the instance's partitions";
        ASSERT_TRUE(scratch_.made());
        ::chmod(scratch_.path().c_str(), 0755);
        insert("TFORMATS", {{"SOURCEIDENTIFIER", std::to_string(kXmlFormat)},
                            {"SOURCENAME", "'XML'"},
                            {"TARGETIDENTIFIER", std::to_string(kXmlFormat)}});
        std::error_code ignored;
        std::filesystem::create_directories(modelDirectory(), ignored);
        ASSERT_TRUE(exists(modelDirectory()));
        hostEnvPut(hostGetEnv("XDQ_INSTALL"), TVX_TEST_INSTALL);
        ::unsetenv("XDQNODE");
        TvxXDQNodesCfg::testForget();
        settings_.identifier = "IXW" + std::to_string(::getpid() % 100000);
        settings_.indexDirectory = base("ix");
        settings_.workDirectory = base("work");
    }
    void TearDown() override {
        for (const std::string& file : models_) std::remove(file.c_str());
        definition_.reset();
        DriverDb::TearDown();
    }

    // A folder of the scratch folder, made.
    std::string base(const std::string& name) {
        const std::string path = scratch_.file(name);
        ::mkdir(path.c_str(), 0755);
        return path;
    }

    // The catalog rows of the index of settings_; a persistent cache in
    // `cacheDirectory`, a temporary cache for "-", none for ""; with
    // settings_.log a trigger-fed log of that name (not made here), with
    // capture_ the capture stand-in's change-data table CDDOCS under that
    // control schema (registered by the test).
    void catalog(const std::string& cacheDirectory = "") {
        TvxError error;
        definition_ = std::make_unique<Index>(
            settings_.identifier, "USR", "IDX1", settings_.indexDirectory, settings_.workDirectory, "EVS",
            "EVT", "EVVS", "EVVN", "D(*)H(*)M(0)", schema_, "DOCS", "DOC", static_cast<int>(databaseCcsid_),
            "EN_US", kTextFormat, true, "", *conn_, error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
        if (!cacheDirectory.empty()) {
            ASSERT_EQ(definition_->setCacheColumns("\"TITLE\"", 1, error), 0u) << describe(error);
        }
        if (!cacheDirectory.empty() && cacheDirectory != "-") {
            ASSERT_EQ(definition_->setCacheDirectory(cacheDirectory, error), 0u) << describe(error);
        }
        if (!capture_.empty()) {
            ASSERT_EQ(
                definition_->setIncrementalUpdateReplication(capture_, capture_, "CDDOCS", *conn_, error), 0u)
                << describe(error);
        }
        if (!settings_.log.empty()) {
            ASSERT_EQ(definition_->setIncrementalUpdate("XDQEXT", settings_.log, schema_, settings_.log + "V",
                                                        "", "", "", "", "", error),
                      0u)
                << describe(error);
        }
        ASSERT_EQ(definition_->setNodeInfo(partitions(), error), 0u);
        ASSERT_EQ(definition_->insertEntries(*conn_, error), 0u) << describe(error);
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    }

    // A model row of the index over a file of the model directory holding
    // `text`; `file` as the row names it ("" for the plain file name).
    void model(const std::string& name, int number, const std::string& text, int ccsid = 1208,
               std::string file = "") {
        const std::string plain = settings_.identifier + "." + name + ".xml";
        const std::string path = modelDirectory() + "/" + plain;
        std::ofstream(path, std::ios::binary) << text;
        models_.push_back(path);
        if (file.empty()) file = plain;
        insert("TMODELS", {{"MODELNAME", "'" + name + "'"},
                           {"FORMATIDENTIFIER", std::to_string(kXmlFormat)},
                           {"INDEXIDENTIFIER", "'" + settings_.identifier + "'"},
                           {"MODELNUMBER", std::to_string(number)},
                           {"CCSID", std::to_string(ccsid)},
                           {"MODELFILE", "'" + file + "'"}});
    }

    // The worker on every partition through the distributed command.
    std::vector<Outcome> distribute(const char* program, const Options& options,
                                    const std::string& alias = hosttest::kAlias,
                                    const std::vector<std::pair<std::string, uint32_t>>& numbers = {}) {
        TvxError error;
        TvxArguments list(error);
        list.addParameter("-i", hosttest::kInstance, error);
        list.addParameter("-d", alias, error);
        list.addParameter("-c", 1208u, error);
        for (const auto& [name, value] : options) list.addParameter(name, value, error);
        for (const auto& [name, value] : numbers) list.addParameter(name, value, error);
        list.addNodeParameter("-n", error);
        EXPECT_TRUE(holdsNoError(error)) << describe(error);
        TvxDistributedCommand command(program, list, error);
        command.execute(error);
        std::vector<Outcome> outcomes;
        for (int p = 0; p < static_cast<int>(partitions().size()); ++p) {
            Outcome o;
            TvxError* result = nullptr;
            o.rating = command.getReturnCode(p, result);
            if (result != nullptr) {
                const TvxErrorEntry& e = result->currentEntry();
                o.kind = e.kind;
                o.code = e.errorCode;
                if (e.insertCount > 0) o.insert.assign(e.insertTexts[0], e.insertLengths[0]);
            }
            outcomes.push_back(o);
        }
        return outcomes;
    }

    // The models of the engine index on a partition, as the index library
    // lists them: "name:XML" with "*" for a format's default.
    std::string engineModels(const std::string& indexDirectory, int partition) {
        std::ifstream in(node(indexDirectory, partition) + "/" + settings_.identifier + ".mdx");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string listed;
        for (size_t at = 0; (at = text.find("<ModelEntry name=\"", at)) != std::string::npos;) {
            at += 18;
            const size_t end = text.find('"', at);
            const size_t close = text.find("/>", end);
            const std::string entry = text.substr(end, close - end);
            listed += (listed.empty() ? "" : " ") + text.substr(at, end - at);
            if (entry.find("isdefault=\"1\"") != std::string::npos) listed += "*";
        }
        return listed.empty() ? "none" : listed;
    }

    static inline LockService* service_ = nullptr;
    tvxtest::ScratchDir scratch_{"tvxwkit"};
    Settings settings_;
    std::unique_ptr<Index> definition_;
    std::string capture_;
    std::vector<std::string> models_;
};

}  // namespace workerkit

#endif
