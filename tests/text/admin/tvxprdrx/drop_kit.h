// What the kit tests of tvxprdrx share: an index that tvxprcrx made on every
// partition, tvxprdrx through the distributed command, the engine index's
// files and persistent cache files of a partition.
#ifndef TESTS_TEXT_ADMIN_TVXPRDRX_DROP_KIT_H
#define TESTS_TEXT_ADMIN_TVXPRDRX_DROP_KIT_H

#include "tests/text/admin/worker_kit.h"
#include "tvxcache.h"

namespace dropkit {

using namespace workerkit;

class DropIndex : public WorkerDb {
protected:
    void created(const std::string& cache = "") {
        catalog(cache);
        for (const Outcome& o : distribute("tvxprcrx", {{"-x", settings_.identifier}}))
            ASSERT_EQ(o.rating, 0u) << o.code << " " << o.insert;
        for (int p : partitions()) ASSERT_FALSE(engineFiles(p).empty()) << p;
    }
    // Every partition's outcome; "-x" with the index's identifier first.
    std::vector<Outcome> dropEverywhere(Options options) {
        options.insert(options.begin(), {"-x", settings_.identifier});
        return distribute("tvxprdrx", options);
    }
    Outcome drop(Options options) {
        const std::vector<Outcome> outcomes = dropEverywhere(std::move(options));
        return outcomes.empty() ? Outcome{} : outcomes.front();
    }
    std::vector<std::string> engineFiles(int partition = 0) {
        return names(node(settings_.indexDirectory, partition));
    }
    // The persistent cache files of the index in a cache directory, made.
    std::vector<std::string> cacheFiles(const std::string& cacheDirectory, int partition = 0) {
        const std::string file = TvxIndexSharedMemory::constructIndexShmName(
            false, cacheDirectory, hosttest::kAlias, partition, settings_.identifier);
        const std::vector<std::string> files = {file, file + ".DATA0"};
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
        for (const std::string& f : files) std::ofstream(f) << "cache rows";
        EXPECT_TRUE(allExist(files, true)) << file;
        return files;
    }
    static bool allExist(const std::vector<std::string>& files, bool wanted) {
        for (const std::string& f : files)
            if (exists(f) != wanted) return false;
        return true;
    }
};

}  // namespace dropkit

#endif
