// tvxprcrx on every partition of a kit instance through the distributed
// command: the partition's directories, the engine index with the models of
// the catalog, and the failures in the error file. Built for the host
// tests' single-partition instance and for a two-partition instance.
#include "tests/text/admin/worker_kit.h"
#include "tvxcrx.h"

namespace {

using namespace workerkit;

class CreateIndex : public WorkerDb {
protected:
    std::vector<Outcome> create() { return distribute("tvxprcrx", {{"-x", settings_.identifier}}); }

    // Another index in folders of its own, the catalog rows of the one
    // before removed.
    void fresh(int round) {
        if (definition_) {
            TvxError error;
            ASSERT_EQ(definition_->deleteEntries(*conn_, error), 0u) << describe(error);
            ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
            definition_.reset();
        }
        settings_.identifier = "IXF" + std::to_string(round) + "P" + std::to_string(::getpid() % 100000);
        settings_.indexDirectory = base("ix" + std::to_string(round));
        settings_.workDirectory = base("work" + std::to_string(round));
    }
};

TEST_F(CreateIndex, MakesTheDirectoriesAndTheIndexWithItsModelsOnEveryPartition) {
    const std::string cache = base("cache");
    catalog(cache);
    model("M1", 1, kModelXml);
    model("M0", 0, kModelXml);
    const std::vector<Outcome> outcomes = create();
    ASSERT_EQ(outcomes.size(), partitions().size());
    for (size_t i = 0; i < outcomes.size(); ++i) {
        const int p = partitions()[i];
        SCOPED_TRACE(p);
        EXPECT_EQ(outcomes[i].rating, 0u) << outcomes[i].code << " " << outcomes[i].insert;
        EXPECT_EQ(engineModels(settings_.indexDirectory, p), "M1 M0*");
        for (const std::string& directory : {settings_.indexDirectory, settings_.workDirectory, cache})
            EXPECT_EQ(mode(node(directory, p)), 0700u) << directory;
    }
}

TEST_F(CreateIndex, ATemporaryCacheGetsNoDirectoryAndAnIndexWithoutModelsStays) {
    catalog("-");
    const std::vector<Outcome> outcomes = create();
    for (size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(partitions()[i]);
        EXPECT_EQ(outcomes[i].rating, 0u) << outcomes[i].code << " " << outcomes[i].insert;
        EXPECT_EQ(engineModels(settings_.indexDirectory, partitions()[i]), "none");
        EXPECT_TRUE(
            exists(node(settings_.indexDirectory, partitions()[i]) + "/" + settings_.identifier + ".mdx"));
    }
    EXPECT_EQ(names(scratch_.path()), (std::vector<std::string>{"ix", "work"}));
}

TEST_F(CreateIndex, ExistingPartitionDirectoriesAreReused) {
    catalog();
    model("M0", 0, kModelXml);
    // The owner's alone, as the workers make them; a file in each tells
    // that they are not made anew.
    for (int p : partitions()) {
        for (const std::string& folder :
             {node(settings_.indexDirectory, p), node(settings_.workDirectory, p)}) {
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            std::ofstream(folder + "/kept") << "kept";
        }
    }
    for (const Outcome& o : create()) EXPECT_EQ(o.rating, 0u) << o.code << " " << o.insert;
    for (int p : partitions()) {
        EXPECT_EQ(mode(node(settings_.indexDirectory, p)), 0700u);
        EXPECT_EQ(tvxtest::readFile(node(settings_.workDirectory, p) + "/kept"), "kept");
        EXPECT_EQ(engineModels(settings_.indexDirectory, p), "M0*");
    }
}

struct FailureCase {
    const char* what;
    Options options;  // none: "-x" with the index's identifier
    int code, reason;
    const char* insert;  // "=ix" the index directory, "=file" the model file, "" none checked
};

// The first failure of a run in the error file of every partition; the
// engine index of a failed model is gone, the directories stay.
TEST_F(CreateIndex, FailuresReachTheErrorFileOfEveryPartition) {
    const std::string missing = scratch_.file("missing");
    const FailureCase cases[] = {
        {"-x absent", {{"-y", "x"}}, 252, 1, "-x"},
        {"-x empty", {{"-x", ""}}, 103, 5, ""},
        {"no catalog row", {{"-x", "NOSUCHIX"}}, 132, 1, "NOSUCHIX"},
        {"missing index directory", {}, 107, 7, "=ix"},
        {"missing model file", {}, 112, 3, "=file"},
        {"empty model file", {}, 246, 5, "=file"},
        {"unsupported code page", {}, 145, 13, "4242"},
    };
    int round = 0;
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        fresh(++round);
        const std::string what = c.what;
        std::string file = settings_.identifier + ".M0.xml";
        if (what == "missing index directory") settings_.indexDirectory = missing;
        if (what != "no catalog row" && what.rfind("-x", 0) != 0) catalog();
        if (what == "missing model file") {
            model("M0", 0, kModelXml, 1208, file = settings_.identifier + ".gone.xml");
        } else if (what == "empty model file") {
            model("M0", 0, "");
        } else if (what == "unsupported code page") {
            model("M0", 0, kModelXml, 4242);
        }
        std::string insert = c.insert;
        if (insert == "=ix") insert = settings_.indexDirectory;
        if (insert == "=file") insert = file;
        // An empty "-x" fails before the connection: its database does not exist.
        const std::vector<Outcome> outcomes =
            distribute("tvxprcrx", c.options.empty() ? Options{{"-x", settings_.identifier}} : c.options,
                       what == "-x empty" ? "NOSUCHDB" : hosttest::kAlias);
        for (size_t i = 0; i < outcomes.size(); ++i) {
            const int p = partitions()[i];
            SCOPED_TRACE(p);
            EXPECT_EQ(outcomes[i].rating, 1u);
            EXPECT_EQ(outcomes[i].kind, TVX_ERROR_TVX);
            EXPECT_EQ(outcomes[i].code, c.code);
            if (*c.insert != '\0') {
                EXPECT_EQ(outcomes[i].insert, insert);
            }
            if (what.find("model") != std::string::npos || what.find("code page") != std::string::npos) {
                EXPECT_EQ(names(node(settings_.indexDirectory, p)), std::vector<std::string>{})
                    << "not destroyed";
                EXPECT_TRUE(exists(node(settings_.workDirectory, p)));
            }
        }
        // The flat form of the error file has no reason: the work itself.
        TvxError error;
        const std::string identifier = c.options.empty() ? settings_.identifier : c.options.front().second;
        std::string read;
        TvxArguments arguments(error);
        for (const auto& [name, value] : c.options) arguments.addParameter(name, value, error);
        const unsigned rc = c.options.empty() || c.code == 132
                                ? createTextIndexOnNode(0, identifier, *conn_, error)
                                : readCreateArguments(arguments, read, error);
        EXPECT_NE(rc, 0u);
        EXPECT_EQ(error.currentEntry().errorCode, c.code);
        EXPECT_EQ(error.currentEntry().reason, static_cast<uint64_t>(c.reason));
        // Before anything else: no directory of the index is touched.
        if (what == "no catalog row" || what.rfind("-x", 0) == 0 || what == "missing index directory") {
            EXPECT_EQ(names(settings_.indexDirectory), std::vector<std::string>{});
            EXPECT_EQ(names(settings_.workDirectory), std::vector<std::string>{});
        }
    }
}

}  // namespace
