// addDocumentModelFile in the test's own process, over an engine index that
// the create-index work made on partition 0: the confinement of the model
// file to the instance's model directory, the conversion to UTF-8, and a
// file whose size and contents disagree.
#include <unistd.h>

#include "tests/text/admin/worker_kit.h"
#include "tvxcrx.h"
#include "tvxftidx.h"

namespace {

using namespace workerkit;

// The size the seam answers: the file's own plus g_sizeChange, or
// g_fixedSize when it is set.
int64_t g_sizeChange = 0;
uint64_t g_fixedSize = 0;
uint64_t changedSize(const char* path) {
    if (g_fixedSize != 0) return g_fixedSize;
    struct stat st;
    return ::stat(path, &st) == 0 ? static_cast<uint64_t>(st.st_size + g_sizeChange) : 0;
}

class ModelFile : public WorkerDb {
protected:
    void SetUp() override {
        WorkerDb::SetUp();
        if (HasFatalFailure()) return;
        catalog();
        TvxError error;
        ASSERT_EQ(createTextIndexOnNode(0, settings_.identifier, *conn_, error), 0u) << describe(error);
        formatTable_ = std::make_unique<TvxFormatTable>(*conn_, error);
        driver_ = std::make_unique<TvxFullTextIndex>(*conn_, *definition_, *formatTable_, false, error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
        outside_ = scratch_.file("outside.xml");
        std::ofstream(outside_) << kModelXml;
    }
    void TearDown() override {
        setModelFileSizeFunction(nullptr);
        g_sizeChange = 0;
        g_fixedSize = 0;
        driver_.reset();
        formatTable_.reset();
        for (const std::string& file : placed_) std::remove(file.c_str());
        WorkerDb::TearDown();
    }

    // A file (or, with a target, a link) of the model directory.
    std::string place(const std::string& name, const std::string& text, const std::string& linkTo = "") {
        const std::string path = modelDirectory() + "/" + settings_.identifier + name;
        std::remove(path.c_str());
        if (linkTo.empty())
            std::ofstream(path, std::ios::binary) << text;
        else
            EXPECT_EQ(::symlink(linkTo.c_str(), path.c_str()), 0);
        placed_.push_back(path);
        return path;
    }

    unsigned add(const std::string& name, const std::string& file, int ccsid, int number, TvxError& error) {
        return addDocumentModelFile(name, file, ZolClCCSID(static_cast<ZolClCCSID::ZolEnCCSID>(ccsid)),
                                    kXmlFormat, number, *driver_, error);
    }

    std::string models() { return engineModels(settings_.indexDirectory, 0); }

    std::unique_ptr<TvxFormatTable> formatTable_;
    std::unique_ptr<TvxFullTextIndex> driver_;
    std::string outside_;
    std::vector<std::string> placed_;
};

TEST_F(ModelFile, OnlyAFileOfTheModelDirectoryIsRead) {
    const std::string inside = place(".in.xml", kModelXml);
    const std::string plain = inside.substr(modelDirectory().size() + 1);
    place(".ext.xml", "", outside_);
    place(".int.xml", "", inside);
    const std::string up = settings_.identifier + ".up.xml";
    std::ofstream(instanceDirectory() + "/xdqext/" + up) << kModelXml;
    placed_.push_back(instanceDirectory() + "/xdqext/" + up);
    const struct {
        const char* what;
        std::string file;
        int code;  // 0: added
    } cases[] = {
        {"a plain name", plain, 0},
        {"an absolute path inside", inside, 0},
        {"a link that stays inside", settings_.identifier + ".int.xml", 0},
        {"an absolute path elsewhere", outside_, 312},
        {"a name leading out", "../" + up, 312},
        {"a link leading out", settings_.identifier + ".ext.xml", 312},
        {"a name that does not exist", settings_.identifier + ".none.xml", 112},
    };
    int added = 0;
    std::string expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TvxError error;
        const std::string name = "M" + std::to_string(++added);
        EXPECT_EQ(add(name, c.file, 1208, 1, error), c.code == 0 ? 0u : 1u);
        if (c.code == 0) {
            EXPECT_TRUE(holdsNoError(error)) << describe(error);
            expected += (expected.empty() ? "" : " ") + name;
        } else {
            EXPECT_EQ(error.currentEntry().errorCode, c.code);
            EXPECT_EQ(error.currentEntry().reason, 3u);
            ASSERT_EQ(error.currentEntry().insertCount, 1);
            EXPECT_EQ(error.currentEntry().insertTexts[0], c.file);
        }
        EXPECT_EQ(models(), expected);
    }
}

TEST_F(ModelFile, TheTextIsConvertedAndModelZeroBecomesTheDefault) {
    const std::string latin =
        "<XMLModel><!-- caf\xE9 --><XMLFieldDefinition name=\"t\" locator=\"title\"/></XMLModel>";
    TvxError error;
    EXPECT_EQ(add("L1", place(".latin.xml", latin), 819, 1, error), 0u) << describe(error);
    EXPECT_EQ(add("L0", place(".zero.xml", kModelXml), 1208, 0, error), 0u) << describe(error);
    EXPECT_EQ(models(), "L1 L0*");
    std::ifstream in(node(settings_.indexDirectory, 0) + "/" + settings_.identifier + ".mox",
                     std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(stored.find("caf\xC3\xA9 -->"), std::string::npos) << stored;

    // A definition the index library refuses: its error, no default. (The
    // driver lets an error pass while the table has no row here.)
    run("INSERT INTO {S}.DOCS (ID1, ID2, DOC) VALUES (1, 'k1', 'text')");
    EXPECT_NE(add("BAD", place(".bad.xml", "<XMLModel><XMLFieldDefinition name="), 1208, 0, error), 0u);
    EXPECT_EQ(error.currentEntry().kind, TVX_ERROR_PX5) << describe(error);
    EXPECT_EQ(models(), "L1 L0*");
}

// The size through the seam against the bytes the file holds: a file that
// shrank or grew after its size was taken, and a size whose buffer with its
// zero byte does not fit 32 bits (refused before anything is allocated).
TEST_F(ModelFile, ASizeTheFileDoesNotHoldIsARefusedRead) {
    const std::string file = place(".size.xml", kModelXml);
    setModelFileSizeFunction(changedSize);
    const struct {
        const char* what;
        int64_t change;
        uint64_t fixed;
    } cases[] = {
        {"shrunk by 10 bytes", 10, 0},
        {"grown by a byte", -1, 0},
        {"4294967295 bytes", 0, 4294967295u},
        {"4294967296 bytes", 0, 4294967296u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_sizeChange = c.change;
        g_fixedSize = c.fixed;
        TvxError error;
        EXPECT_EQ(add("S", file, 1208, 0, error), 1u);
        EXPECT_EQ(error.currentEntry().kind, TVX_ERROR_SYSTEM) << describe(error);
        EXPECT_EQ(error.currentEntry().system.code, 111u);
        EXPECT_EQ(error.currentEntry().reason, 9u);
        EXPECT_EQ(models(), "none");
    }
}

}  // namespace
