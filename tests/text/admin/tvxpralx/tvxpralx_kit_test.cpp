// tvxpralx on the host tests' kit instance over an index that tvxprcrx made:
// through the distributed command on the instance's partition, and as a
// child process on partition 2: the new directories, the engine index copy,
// the cache file copy, and the refusals.
#include "duvapi.h"
#include "tests/text/admin/worker_kit.h"
#include "tests/text/admin/worker_test_util.h"
#include "tvxalx.h"
#include "tvxcache.h"

namespace {

using namespace workerkit;

// The kind and error code of the newest entry of an error file's flat form.
std::string kindAndCode(const std::string& form) {
    const size_t kindEnd = form.find('\0');
    const size_t codeEnd = kindEnd == std::string::npos ? kindEnd : form.find('\0', kindEnd + 1);
    if (codeEnd == std::string::npos) return "damaged";
    return form.substr(0, kindEnd) + " " + form.substr(kindEnd + 1, codeEnd - kindEnd - 1);
}

// The documents of the engine index in a directory, through the index
// library; -1 when it cannot be loaded there.
int64_t documentsIn(const std::string& directory, const std::string& name) {
    DuvTyErrorInfoHandle info = nullptr;
    DuvTyContextHandle context = nullptr;
    DuvTyIndexHandle index = nullptr;
    int64_t count = -1;
    DuvTyDocumentCount documents = 0;
    if (duvHandleNewErrorInfo(&info) == DuvEnReturnCode_Success &&
        duvHandleNewContext(&context, info) == DuvEnReturnCode_Success &&
        duvHandleNewIndex(context, name.c_str(), (directory + "/").c_str(), &index) ==
            DuvEnReturnCode_Success &&
        duvIndexLoad(index) == DuvEnReturnCode_Success &&
        duvIndexObtainNumberOfDocuments(index, &documents) == DuvEnReturnCode_Success)
        count = static_cast<int64_t>(documents);
    if (index != nullptr) duvHandleDeleteIndex(&index);
    if (context != nullptr) duvHandleDeleteContext(&context);
    if (info != nullptr) duvHandleDeleteErrorInfo(&info);
    return count;
}

class AlterIndex : public WorkerDb {
protected:
    // The index of settings_ with its default model, created on every
    // partition of the instance.
    void created(const std::string& cache = "") {
        catalog(cache);
        model("M0", 0, kModelXml);
        for (const Outcome& o : distribute("tvxprcrx", {{"-x", settings_.identifier}}))
            ASSERT_EQ(o.rating, 0u) << o.code << " " << o.insert;
    }
    Outcome alter(Options options) {
        options.insert(options.begin(), {"-x", settings_.identifier});
        const std::vector<Outcome> outcomes = distribute("tvxpralx", options);
        return outcomes.empty() ? Outcome{} : outcomes.front();
    }

    // A program as a child process on a partition: its exit code and the
    // kind and code of its error file.
    std::pair<int, std::string> runOn(const char* program, int partition, const Options& options) {
        const std::string parameters = scratch_.file("run.par");
        const std::string errorFile = scratch_.file("run.err");
        std::ofstream(errorFile, std::ios::binary) << workertest::starterBytes();
        std::ofstream file(parameters, std::ios::binary);
        file << "STRING\r\n-i " << hosttest::kInstance << "\r\n-d " << hosttest::kAlias << "\r\n";
        for (const auto& [name, value] : options) file << name << " " << value << "\r\n";
        file << "WORD32\r\n-c 1208\r\nNODE\r\n-n\r\nEND\r\n";
        file.close();
        const int exit =
            workertest::runProgram({std::string(TVX_TEST_INSTALL) + "/bin/" + program, "-n",
                                    std::to_string(partition), "-p", parameters, "-e", errorFile});
        return {exit, kindAndCode(workertest::readFile(errorFile))};
    }

    // The persistent cache file of the index in a cache directory, and its
    // first data file.
    std::vector<std::string> cacheFiles(const std::string& cacheDirectory) {
        const std::string file = TvxIndexSharedMemory::constructIndexShmName(
            false, cacheDirectory, hosttest::kAlias, 0, settings_.identifier);
        return {file, file + ".DATA0"};
    }
};

TEST_F(AlterIndex, WithoutOptionsNothingIsMadeOrCopied) {
    created();
    const std::vector<std::string> before = names(scratch_.path());
    const Outcome o = alter({});
    EXPECT_EQ(o.rating, 0u) << o.code << " " << o.insert;
    EXPECT_EQ(names(scratch_.path()), before);
}

TEST_F(AlterIndex, ANewWorkDirectoryGetsItsPartitionDirectoryOnly) {
    created();
    const std::string work = base("newwork");
    const Outcome o = alter({{"-wd", work}});
    EXPECT_EQ(o.rating, 0u) << o.code << " " << o.insert;
    EXPECT_EQ(mode(node(work, 0)), 0700u);
    EXPECT_EQ(names(scratch_.path()), (std::vector<std::string>{"ix", "newwork", "work"}));
}

// Partition 2 of "-xd": the index, with its documents, is copied to
// <new>/NODE0002, made first, and is searchable there; the old one stays.
TEST_F(AlterIndex, TheIndexIsCopiedIntoTheNewDirectoryOfItsPartition) {
    catalog();
    model("M0", 0, kModelXml);
    ASSERT_EQ(runOn("tvxprcrx", 2, {{"-x", settings_.identifier}}), (std::pair<int, std::string>{0, "1 1"}));
    const std::string documents = scratch_.file("docs.txt");
    std::ofstream(documents) << "6431\t<title>one</title>\n6432\t<title>two</title>\n";
    ASSERT_EQ(hosttest::run(std::string(TVX_TEST_INDEXER) + " --add " + node(settings_.indexDirectory, 2) +
                            " " + settings_.identifier + " " + documents + " >/dev/null"),
              0);
    const std::string target = base("newix");
    EXPECT_EQ(runOn("tvxpralx", 2, {{"-x", settings_.identifier}, {"-xd", target}}),
              (std::pair<int, std::string>{0, "1 1"}));
    EXPECT_EQ(documentsIn(node(target, 2), settings_.identifier), 2);
    EXPECT_EQ(documentsIn(node(settings_.indexDirectory, 2), settings_.identifier), 2);
}

TEST_F(AlterIndex, AMissingNewIndexDirectoryFailsBeforeAnythingIsMade) {
    created();
    const std::string work = scratch_.file("newwork");
    const Outcome o = alter({{"-xd", scratch_.file("missing")}, {"-wd", work}});
    EXPECT_EQ(o.rating, 1u);
    EXPECT_EQ(o.code, 107);
    EXPECT_EQ(o.insert, scratch_.file("missing"));
    EXPECT_FALSE(exists(work));
}

// "-CD": the new cache directory's partition directory in every case; the
// files of a persistent cache are copied unless "-ro" is given.
TEST_F(AlterIndex, ANewCacheDirectoryGetsTheFilesOfAPersistentCacheOnly) {
    const struct {
        const char* what;
        std::string cache;  // as catalog() takes it
        bool readOnly;
        bool copied;
    } cases[] = {
        {"no cache", "", false, false},
        {"a temporary cache", "-", false, false},
        {"a persistent cache", "cache", false, true},
        {"a persistent cache with -ro", "cache", true, false},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (definition_) {
            TvxError error;
            ASSERT_EQ(definition_->deleteEntries(*conn_, error), 0u) << describe(error);
            ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
        }
        const std::string r = std::to_string(++round);
        settings_.identifier = "IXA" + r + "P" + std::to_string(::getpid() % 100000);
        settings_.indexDirectory = base("ix" + r);
        settings_.workDirectory = base("work" + r);
        const std::string old = c.cache == "cache" ? base("cache" + r) : c.cache;
        created(old);
        if (c.cache == "cache")
            for (const std::string& file : cacheFiles(old)) std::ofstream(file) << "cache rows of " << file;
        const std::string target = base("newcache" + r);
        Options options{{"-CD", target}};
        if (c.readOnly) options.push_back({"-ro", ""});
        const Outcome o = alter(options);
        EXPECT_EQ(o.rating, 0u) << o.code << " " << o.insert;
        EXPECT_TRUE(exists(node(target, 0)));
        std::vector<std::string> expected;
        if (c.copied)
            for (const std::string& file : cacheFiles(target))
                expected.push_back(file.substr(file.rfind('/') + 1));
        EXPECT_EQ(names(node(target, 0)), expected);
    }
}

TEST_F(AlterIndex, AnActivatedCacheRefusesTheAlteration) {
    created("-");
    TvxError error;
    TvxGlobalSharedMemory directory(hosttest::kInstance, 0, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    ASSERT_EQ(directory.insertEntry(hosttest::kAlias, "USR", "IDX1", "TVXTESTCACHE", error), 0u)
        << describe(error);
    const std::string work = scratch_.file("newwork");
    const Outcome refused = alter({{"-CO", ""}, {"-wd", work}});
    EXPECT_EQ(refused.rating, 1u);
    EXPECT_EQ(refused.code, 261);
    EXPECT_FALSE(exists(work));
    // The reason, which the error file does not carry.
    const TvxTextIndexDefinition definition(settings_.identifier, *conn_, error);
    EXPECT_EQ(checkCacheNotActivated(0, definition, *conn_, error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 261);
    EXPECT_EQ(error.currentEntry().reason, 5u);
    error.reset();
    // Without "-CO" the cache is not looked at.
    EXPECT_EQ(alter({{"-wd", base("newwork")}}).rating, 0u);
    EXPECT_EQ(directory.deleteEntry(hosttest::kAlias, "USR", "IDX1", error), 0u) << describe(error);
}

}  // namespace
