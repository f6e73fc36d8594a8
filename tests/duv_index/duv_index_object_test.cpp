// The index object: create from ".ini" fixtures, the lifecycle on disk
// with the engine index and the component files, the undo of a rename or
// move that fails after its engine step, names, the working directory (the
// private ones of ended processes removed) and the merge recommendation.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_context.h"
#include "duv_docnamemapping.h"
#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_index.h"
#include "duv_index_config.h"
#include "duv_kernel_interface.h"
#include "duv_namemap.h"
#include "tests/duv_common/duv_test_dir.h"
#include "tests/duv_index/duv_kernel_fixture.h"
#include "tests/duv_index/duv_raised.h"
#include "tests/support/child_process.h"
#include "win/win_process.h"
#include "zol_mempool.h"

namespace {

using duvtest::exists;
using duvtest::raised;
using duvtest::readBytes;
using duvtest::TempDir;
using duvtest::writeBytes;

namespace fs = std::filesystem;

// The component files of an index with stop words, one field name and
// document maps with a removal (fill), by extension.
const std::vector<std::string> kFiles = {"ini", "stw", "tf", "did", "dii", "ded", "dei", "del", "mox", "mdx"};

// The id is given a pointer to the bytes of name and a length, with no copy made here, so name
// must live as long as the id is used. A temporary string is enough inside one call expression.
// The length is cut to 16 bits, which limits a name to 65535 bytes.
DuvStDocumentId docId(const std::string& name) {
    return {reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint16_t>(name.size())};
}

// Each test gets a fresh temporary directory with the stop word resource and a source
// configuration, and an index object that is initialized but not yet created on disk. Tests call
// create() first, then fill() or update() when they need documents.
class IndexTest : public ::testing::Test {
protected:
    IndexTest() : context(&errorInfo) {
        fs::create_directories(dir.file("res"));
        // "the" and "and", UTF-16 little-endian with its mark.
        const std::u16string words = u"\uFEFFthe\r\nand\r\n";
        // The eleven UTF-16 units, the mark among them, are written as 22 raw bytes straight from
        // memory, so the little-endian form depends on a little-endian host.
        writeBytes(dir.file("res/en-us.tsw"),
                   std::string(reinterpret_cast<const char*>(words.data()), words.size() * 2));
        writeIni("src.ini", "");
        index = open("docs");
    }
    // The step fault is set outside the index object, so it is cleared here for whichever test set
    // it. The destructor body runs before the members are destroyed, so the index is torn down
    // with no fault active.
    ~IndexTest() override { duvSetIndexStepFault(nullptr); }

    // The object only takes on a name and a directory here, and no index needs to be there yet. A
    // second object on the same name starts without what an earlier one has loaded, which is how
    // tests look at files changed behind an object's back.
    std::unique_ptr<DuvClIndex> open(const char* name, const std::string& where = "") {
        auto p = std::make_unique<DuvClIndex>(name, (where.empty() ? idx() : where).c_str(), &context);
        p->initialize();
        return p;
    }
    // The caller's lines land after ResourceLocation in the same group of settings. Since create()
    // reads this file, a rewrite has to come before the create() that should see it.
    void writeIni(const char* file, const std::string& indexLines) {
        writeBytes(dir.file(file), duvtest::iniWith("ResourceLocation=" + dir.file("res") + "\n" + indexLines,
                                                    "DeleteStopwords=ON\nStopwordLanguage=en_us\n"));
    }
    // The trailing slash matters: file() joins directory and name with nothing between them, and
    // getDirectory() is compared with this exact string.
    std::string idx() const { return dir.file("idx") + "/"; }
    std::string file(const std::string& where, const char* name, const std::string& ext) const {
        return where + name + "." + ext;
    }
    void create() { index->create(dir.file("src.ini").c_str()); }

    // An update as the update object runs it: names numbered by the document
    // maps and indexed by the engine, removals in both, a field name.
    void update(const std::vector<std::string>& added, const std::vector<std::string>& removed = {}) {
        // The maps are loaded before anything is asked of them, because both the engine and the
        // maps take part in the update below.
        index->prepareDocMapFiles();
        DuvClKernelInterface& k = *index->getKernelInterface();
        DuvClDocNameMapping& m = *index->getDocNameMapping();
        ZolClMemoryPool pool(65536, 65536, 4096);
        k.beginUpdate(pool, nullptr, false, nullptr);
        // The engine's highest document number is handed to the maps before any name is numbered,
        // so that new numbers and the engine's own numbering stay in step.
        m.setNumberFloor(static_cast<DuvTyDocumentNumber>(k.getCurrentMaxDocument()));
        for (const std::string& name : added) {
            uint64_t n = 0;
            bool fNew = false;
            // The maps choose the number and tell whether the name is new, and the engine is
            // opened with exactly that pair. This keeps one number for a name on both sides.
            m.obtainNumber(docId(name), n, fNew);
            k.openDocument(n, fNew);
            const std::u16string s = u"word";
            k.appendText(reinterpret_cast<const DuvTyUTF16Unit*>(s.data()), s.size());
            k.processDocument(false);
            // The pool serves one document at a time: it is emptied only after processDocument has
            // finished with the text.
            pool.deleteAll();
        }
        // removeDocument takes the name out of the maps and yields the number it had, which the
        // engine then deletes. One call feeds the other, so neither side keeps a document the
        // other has dropped.
        for (const std::string& name : removed) k.deleteDocument(m.removeDocument(docId(name)));
        k.finishDocuments();
        // The maps prepare their changes before the engine commits, and commit their own only
        // afterwards. finishCommit then reports by return code instead of an exception, so it is
        // checked explicitly.
        m.processUpdate();
        k.commitUpdate();
        m.commitUpdate();
        EXPECT_EQ(DuvEnReturnCode_Success, m.finishCommit());
        DuvTyFieldNumber number = 0;
        bool added_ = false;
        // The title field is requested in every update, so a later one may find it already there.
        // The flag is therefore ignored.
        index->getFieldNameMap()->obtainOrAddNumber("title", number, added_);
        index->getFieldNameMap()->processUpdate();
        index->getFieldNameMap()->commitUpdate();
    }
    // Every kind of file: a, c and d live, b removed.
    void fill() {
        // Two updates are needed: b has to be committed before it can be removed as an existing
        // document. Three names, plus d, minus b leave three live documents, while the engine
        // still counts four until a merge.
        update({"a", "b", "c"});
        update({"d"}, {"b"});
    }
    uint64_t documents() {
        uint64_t n = 0;
        index->obtainNumberOfDocuments(n);
        return n;
    }

    // The whole index lies under that name in that directory, and nothing of
    // it under the other.
    void expectWholeAt(const std::string& where, const char* name, const std::string& otherWhere,
                       const char* otherName) {
        // Both directions are checked, so a file that was copied instead of moved fails as surely
        // as a lost one. The index must have been through fill(), or some of the listed files
        // would not exist, and both directories must end in a slash.
        for (const std::string& ext : kFiles) {
            EXPECT_TRUE(exists(file(where, name, ext))) << where << name << "." << ext;
            EXPECT_FALSE(exists(file(otherWhere, otherName, ext))) << otherWhere << otherName << "." << ext;
        }
        EXPECT_TRUE(DuvClKernelInterface::isIndexExistentAt(name, where.c_str()));
        EXPECT_FALSE(DuvClKernelInterface::isIndexExistentAt(otherName, otherWhere.c_str()));
    }

    // The order of these members is a rule: context is built from the address of errorInfo, and
    // index from the address of context. Destruction runs in reverse, so the index goes while its
    // context and its directory still exist.
    TempDir dir;
    DuvClErrorInfo errorInfo;
    DuvClContext context;
    std::unique_ptr<DuvClIndex> index;
};

TEST_F(IndexTest, CreateMakesTheFilesAndRefusesASecondTime) {
    EXPECT_FALSE(index->isExistent());
    create();
    EXPECT_TRUE(index->isExistent());
    struct stat st;
    ASSERT_EQ(0, stat(file(idx(), "docs", "ini").c_str(), &st));
    // The mask 0222 covers the write bits of owner, group and others, so the stored configuration
    // must be read-only for all three.
    EXPECT_EQ(0u, st.st_mode & 0222);
    // The UTF-16 resource of 22 bytes comes out as ten single-byte characters, without the mark
    // and with its line ends kept.
    EXPECT_EQ("the\r\nand\r\n", readBytes(file(idx(), "docs", "stw")));
    EXPECT_TRUE(exists(file(idx(), "docs", "mdx")));
    const std::string ini = readBytes(file(idx(), "docs", "ini"));

    DuvClException e = raised([&] { create(); });
    EXPECT_EQ(DuvEnReasonCode_Index_already_exists, e.getReasonCode());
    EXPECT_NE(std::string::npos, std::string(e.getContext()).find("Index name: docs"));
    // The refused second create must leave the configuration byte for byte as the first one wrote
    // it.
    EXPECT_EQ(ini, readBytes(file(idx(), "docs", "ini")));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, raised([&] { index->create(nullptr); }).getReasonCode());
}

TEST_F(IndexTest, AMissingIndexIsReason100) {
    // Engine files and maps without a configuration make no index.
    create();
    fill();
    fs::remove(file(idx(), "docs", "ini"));
    std::unique_ptr<DuvClIndex> gone = open("docs");
    EXPECT_FALSE(gone->isExistent());
    // Each entry wraps one operation so that the same expectation can run over them all. The
    // arguments are otherwise usable, an existing directory or a plain name, so that the missing
    // index is the reason for the refusal.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"destroy", [&] { gone->destroy(); }},
        {"clear", [&] { gone->clear(); }},
        {"rename", [&] { gone->rename("x"); }},
        {"copy", [&] { gone->copy(dir.path().c_str()); }},
        {"move", [&] { gone->move(dir.path().c_str()); }},
        {"load", [&] { gone->prepareDocMapFiles(); }},
        {"documents",
         [&] {
             uint64_t n;
             gone->obtainNumberOfDocuments(n);
         }},
        {"merge",
         [&] {
             bool f;
             gone->obtainMergeIsRecommended(f);
         }},
    };
    for (const auto& [name, call] : calls) {
        DuvClException e = raised(call);
        EXPECT_EQ(DuvEnReasonCode_Index_not_found, e.getReasonCode()) << name;
        EXPECT_EQ(840, e.getLine()) << name;
    }
    // These two setters are outside the table because they work on the object alone and must not
    // throw when no index exists.
    gone->setHighPerfMode(true);
    gone->setWorkingDirectory(dir.path().c_str());
}

// A name or directory cut to fit would name other files.
TEST_F(IndexTest, IdentitiesTooLongAreRefused) {
    const std::string longDir = "/" + std::string(300, 'd');
    const std::string longName(261, 'n');
    // Each pair breaks one limit only: a path of 301 characters with a short name, then a name of
    // 261 characters in a usable directory. The constructor accepts both, and it is initialize()
    // that throws.
    for (auto [name, where] : {std::pair<std::string, std::string>{"docs", longDir}, {longName, idx()}}) {
        DuvClIndex tooLong(name.c_str(), where.c_str(), &context);
        EXPECT_EQ(DuvEnReasonCode_Invalid_argument, raised([&] { tooLong.initialize(); }).getReasonCode());
    }
}

// An engine index and document maps left by an index whose configuration
// is gone are removed by create, never adopted.
TEST_F(IndexTest, CreateDropsAnOrphanedEngineIndexAndMaps) {
    create();
    fill();
    fs::remove(file(idx(), "docs", "ini"));
    // A new object is opened so that create() meets the leftovers on disk, not maps that the old
    // object still has loaded.
    index = open("docs");
    create();
    EXPECT_FALSE(DuvClKernelInterface::isIndexExistentAt("docs", idx().c_str()));
    for (const char* ext : {"did", "dii", "ded", "dei", "del"})
        EXPECT_FALSE(exists(file(idx(), "docs", ext))) << ext;
    EXPECT_EQ(0u, documents());
    update({"z"});
    EXPECT_EQ(1u, documents());
    // The engine is asked directly as well, since the document count alone could hide old entries.
    // With one document added after the create, both parts together must hold 1 and none of the
    // four from fill().
    uint64_t first = 0, second = 0;
    index->getKernelInterface()->obtainDocumentCounts(first, second);
    EXPECT_EQ(1u, first + second);
}

TEST_F(IndexTest, NamesAreRefusedUnlessPlain) {
    struct Case {
        std::string name;
        bool valid;
    } cases[] = {
        {"docs", true},   {"d0cs_-", true},     {"", false},
        {"..", false},    {"a/b", false},       {"a\\b", false},
        {"x.y", false},   {"docs.", false},     {std::string("a\x01"), false},
        {"a\x7f", false}, {"tab\tname", false}, {std::string(261, 'n'), false},
    };
    // The valid names show that letters, digits, underscore and hyphen pass. The refused ones
    // cover the empty name, dots, both kinds of slash, control characters including 0x7f, and a
    // length of 261.
    for (const Case& c : cases) EXPECT_EQ(c.valid, duvIndexNameIsValid(c.name.c_str())) << c.name;
    EXPECT_FALSE(duvIndexNameIsValid(nullptr));
    create();
    for (const char* bad : {"", "..", "a/b", "x.y"})
        EXPECT_EQ(DuvEnReasonCode_Index_invalid_name, raised([&] { index->rename(bad); }).getReasonCode())
            << bad;
    EXPECT_STREQ("docs", index->getName());
}

TEST_F(IndexTest, RenameCopyMoveClearAndDestroyOnDisk) {
    create();
    fill();
    EXPECT_EQ(3u, documents());
    // The key and the working directory are copied into strings, so the later comparisons use the
    // values from before the rename. The key must change with the name, while the working
    // directory must not.
    const std::string key = index->getKey();
    const std::string work = index->getWorkingDirectory();

    index->rename("docs2");
    expectWholeAt(idx(), "docs2", idx(), "docs");
    EXPECT_EQ(3u, documents());
    EXPECT_STREQ("docs2", index->getName());
    EXPECT_NE(key, index->getKey());
    EXPECT_EQ(work, index->getWorkingDirectory());

    const std::string copy = dir.file("copy") + "/";
    fs::create_directories(copy);
    // A copy leaves the object attached to the source: the files exist on both sides afterwards
    // and getDirectory() still gives the old place.
    index->copy(copy.c_str());
    for (const std::string& ext : kFiles) {
        EXPECT_TRUE(exists(file(copy, "docs2", ext))) << ext;
        EXPECT_TRUE(exists(file(idx(), "docs2", ext))) << ext;
    }
    EXPECT_TRUE(DuvClKernelInterface::isIndexExistentAt("docs2", copy.c_str()));
    EXPECT_EQ(idx(), index->getDirectory());
    // The three refusals are a directory that does not exist, a path with a parent step in it, and
    // the index's own directory. The second leads to an existing place, so it is the form of the
    // path that is refused.
    for (const std::string& bad : {dir.file("none"), dir.file("idx/../idx"), dir.file("idx")})
        EXPECT_EQ(DuvEnReasonCode_Index_invalid_directory,
                  raised([&] { index->copy(bad.c_str()); }).getReasonCode())
            << bad;
    EXPECT_EQ(readBytes(file(copy, "docs2", "ini")), readBytes(file(idx(), "docs2", "ini")));

    // This path has no trailing slash on purpose. The object adds one, as the check of
    // getDirectory() after the move shows.
    const std::string moved = dir.file("moved");
    fs::create_directories(moved);
    const std::string keyBefore = index->getKey();
    index->move(moved.c_str());
    expectWholeAt(moved + "/", "docs2", idx(), "docs2");
    EXPECT_EQ(3u, documents());
    // Writing after the move shows that engine and maps both work at the new place, since 3
    // documents and one more give 4.
    update({"e"});
    EXPECT_EQ(4u, documents());
    EXPECT_EQ(moved + "/", index->getDirectory());
    EXPECT_NE(keyBefore, index->getKey());
    DuvClException e = raised([&] { index->move(dir.file("none").c_str()); });
    EXPECT_EQ(DuvEnReasonCode_Index_invalid_directory, e.getReasonCode());
    EXPECT_EQ(712, e.getLine());

    // Clearing drops the engine index and the document maps but keeps the configuration and stop
    // words, so the index still exists and counts 0.
    index->clear();
    EXPECT_TRUE(index->isExistent());
    EXPECT_FALSE(DuvClKernelInterface::isIndexExistentAt("docs2", index->getDirectory()));
    for (const char* ext : {"did", "dii", "ded", "dei", "del"})
        EXPECT_FALSE(exists(file(moved + "/", "docs2", ext))) << ext;
    EXPECT_TRUE(exists(file(moved + "/", "docs2", "stw")));
    EXPECT_EQ(0u, documents());

    index->destroy();
    EXPECT_FALSE(index->isExistent());
    for (const std::string& ext : kFiles) EXPECT_FALSE(exists(file(moved + "/", "docs2", ext))) << ext;
    EXPECT_TRUE(fs::is_directory(moved));
    // The object goes on serving the same name: a new index there.
    create();
    EXPECT_TRUE(exists(file(moved + "/", "docs2", "ini")));
}

// A target that holds an engine index or a file of the index's name is
// refused before anything moves.
TEST_F(IndexTest, OccupiedTargetsAreRefused) {
    create();
    fill();
    // A single stray component file with the new name is enough for a refusal, even with no
    // configuration or engine index beside it.
    writeBytes(file(idx(), "other", "tf"), "x");
    EXPECT_EQ(DuvEnReasonCode_Io_rename_error, raised([&] { index->rename("other"); }).getReasonCode());
    fs::remove(file(idx(), "other", "tf"));
    const std::string there = dir.file("there") + "/";
    fs::create_directories(there);
    writeBytes(file(there, "docs", "mdx"), "x");
    EXPECT_EQ(DuvEnReasonCode_Io_open_error, raised([&] { index->move(there.c_str()); }).getReasonCode());
    // Renaming to the current name is refused too, because the index's own files occupy the
    // target.
    EXPECT_EQ(DuvEnReasonCode_Io_rename_error, raised([&] { index->rename("docs"); }).getReasonCode());
    expectWholeAt(idx(), "docs", idx(), "other");
    EXPECT_STREQ("docs", index->getName());
    EXPECT_EQ(idx(), index->getDirectory());
}

TEST_F(IndexTest, AnEngineIndexAtTheTargetIsRefused) {
    create();
    fill();
    std::unique_ptr<DuvClIndex> other = open("other");
    writeIni("other.ini", "");
    other->create(dir.file("other.ini").c_str());
    // update() works on the member index, so the other object is swapped in for one update and
    // then swapped back.
    std::swap(index, other);
    update({"x"});
    std::swap(index, other);
    fs::remove(file(idx(), "other", "ini"));
    // Removing the component files leaves the engine index as the one thing in the way. A file
    // that is not there does no harm, because fs::remove then just returns false.
    for (const std::string& ext : kFiles) fs::remove(file(idx(), "other", ext));
    EXPECT_EQ(DuvEnReasonCode_Io_rename_error, raised([&] { index->rename("other"); }).getReasonCode());
    EXPECT_STREQ("docs", index->getName());
}

// The hook is a plain function without a context argument, so the step to fail is passed through
// this global. The value -1 matches none of the steps tried below and so switches the failure off.
int g_failingStep = -1;
bool failAtStep(int iStep) { return iStep == g_failingStep; }

// A failure after each step of a rename or a move leaves the index whole
// where it was, under its name, and the operation can then be repeated.
TEST_F(IndexTest, AFailedRenameOrMoveIsUndone) {
    create();
    fill();
    const std::string key = index->getKey();
    const std::string target = dir.file("target") + "/";
    fs::create_directories(target);
    duvSetIndexStepFault(failAtStep);
    // The same object goes through all eight steps, with a failed rename and a failed move in
    // each. An incomplete undo in one round would therefore also disturb the rounds after it.
    for (int step = 0; step <= 7; ++step) {
        SCOPED_TRACE(step);
        g_failingStep = step;
        EXPECT_EQ(DuvEnReasonCode_Unexpected_error, raised([&] { index->rename("docs2"); }).getReasonCode());
        expectWholeAt(idx(), "docs", idx(), "docs2");
        EXPECT_STREQ("docs", index->getName());
        EXPECT_EQ(key, index->getKey());
        EXPECT_EQ(DuvEnReasonCode_Unexpected_error,
                  raised([&] { index->move(target.c_str()); }).getReasonCode());
        expectWholeAt(idx(), "docs", target, "docs");
        EXPECT_EQ(idx(), index->getDirectory());
        EXPECT_EQ(key, index->getKey());
    }
    // With the failure switched off, the same object must complete both operations, which shows
    // that the sixteen undone attempts left nothing behind at either target.
    g_failingStep = -1;
    index->rename("docs2");
    index->move(target.c_str());
    expectWholeAt(target, "docs2", idx(), "docs");
    uint64_t first = 0, second = 0;
    index->getKernelInterface()->obtainDocumentCounts(first, second);
    // The engine still counts the removed b, so its two parts add up to 4, while the maps count
    // the 3 live documents.
    EXPECT_EQ(4u, first + second);
    EXPECT_EQ(3u, documents());
    // The document d came with the second update, so a number other than 0 shows that the moved
    // maps still find it.
    EXPECT_NE(0u, index->getDocNameMapping()->findNumber(docId("d")));
    index->getDocNameMapping()->rollbackUpdate();
}

// A component that fails halfway (here the document models, whose second
// file is missing) has its first file put back as well.
TEST_F(IndexTest, AComponentFailingHalfwayIsPutBack) {
    create();
    fill();
    fs::remove(file(idx(), "docs", "mdx"));
    EXPECT_EQ(DuvEnReasonCode_Io_open_error, raised([&] { index->rename("docs2"); }).getReasonCode());
    // The list is kFiles without mdx, which the test itself deleted. That is also why
    // expectWholeAt, which requires every file, cannot be used here.
    for (const char* ext : {"ini", "stw", "tf", "did", "dii", "ded", "dei", "del", "mox"}) {
        EXPECT_TRUE(exists(file(idx(), "docs", ext))) << ext;
        EXPECT_FALSE(exists(file(idx(), "docs2", ext))) << ext;
    }
    EXPECT_TRUE(DuvClKernelInterface::isIndexExistentAt("docs", idx().c_str()));
}

// The configuration goes last, so a destroy that fails on a component
// leaves an index that a second destroy removes.
TEST_F(IndexTest, AFailedDestroyCanBeRepeated) {
    create();
    fill();
    fs::remove(file(idx(), "docs", "mdx"));
    // A directory with something in it takes the place of the file, and a plain file removal fails
    // on that. The failure therefore comes in the middle of the destroy.
    fs::create_directories(file(idx(), "docs", "mdx") + "/in");
    EXPECT_EQ(DuvEnReturnCode_Error, raised([&] { index->destroy(); }).getReturnCode());
    EXPECT_TRUE(index->isExistent());
    // The engine index is already gone at this point while the configuration is still there, so
    // the index counts as existing and destroy() accepts a second call.
    EXPECT_FALSE(DuvClKernelInterface::isIndexExistentAt("docs", idx().c_str()));
    fs::remove_all(file(idx(), "docs", "mdx"));
    index->destroy();
    EXPECT_FALSE(index->isExistent());
    for (const std::string& ext : kFiles) EXPECT_FALSE(exists(file(idx(), "docs", ext))) << ext;
}

// Destroy and create make the next load read the configuration again.
TEST_F(IndexTest, ALoadAfterRecreateReadsTheNewConfiguration) {
    create();
    index->prepareDocMapFiles();
    EXPECT_TRUE(index->isOpened());
    // The first source file was written without a RespectCase line by the fixture, and the setting
    // is then on. This makes the OFF read after the second create a visible change.
    EXPECT_TRUE(index->getConfig()->getRespectCase());
    index->destroy();
    EXPECT_FALSE(index->isOpened());
    writeIni("src.ini", "RespectCase=OFF\n");
    create();
    index->prepareDocMapFiles();
    EXPECT_FALSE(index->getConfig()->getRespectCase());
}

TEST_F(IndexTest, WorkingDirectoryCases) {
    // Without one given: a private owner-only directory, gone with the object.
    const std::string privateDir = index->getWorkingDirectory();
    struct stat st;
    ASSERT_EQ(0, stat(privateDir.c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);

    const std::string d = dir.file("work");
    fs::create_directories(d);
    index->setWorkingDirectory(d.c_str());
    EXPECT_EQ(d + "/TMP_docs/", index->getWorkingDirectory());
    ASSERT_EQ(0, stat((d + "/TMP_docs").c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
    // Setting the same directory again meets the TMP_docs that this object made itself, and that
    // must not count as an obstacle.
    index->setWorkingDirectory(d.c_str());
    EXPECT_EQ(d + "/TMP_docs/", index->getWorkingDirectory());

    DuvClException e = raised([&] { index->setWorkingDirectory(dir.file("none").c_str()); });
    EXPECT_EQ(DuvEnReasonCode_Directory_not_found, e.getReasonCode());
    EXPECT_EQ(401, e.getLine());
    // A failed change leaves the previous working directory in force. The same check follows the
    // link and file cases below.
    EXPECT_EQ(d + "/TMP_docs/", index->getWorkingDirectory());
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument,
              raised([&] { index->setWorkingDirectory(nullptr); }).getReasonCode());

    // A link or a file in the way is never taken.
    const std::string linked = dir.file("linked"), filed = dir.file("filed");
    fs::create_directories(linked);
    fs::create_directories(filed);
    // The link leads to a directory that really exists, so a test that followed links would accept
    // it. The refusal must come from the entry being a link.
    fs::create_directory_symlink(d, linked + "/TMP_docs");
    writeBytes(filed + "/TMP_docs", "x");
    for (const std::string& where : {linked, filed}) {
        EXPECT_EQ(DuvEnReasonCode_Directory_not_found,
                  raised([&] { index->setWorkingDirectory(where.c_str()); }).getReasonCode())
            << where;
        EXPECT_EQ(d + "/TMP_docs/", index->getWorkingDirectory());
    }

    // destroy removes the directory this object made, with its files.
    create();
    writeBytes(d + "/TMP_docs/left", "x");
    index->destroy();
    EXPECT_FALSE(exists(d + "/TMP_docs"));
    // The private directory is checked after the object has gone, since its removal is tied to the
    // end of the object and not to destroy().
    index.reset();
    EXPECT_FALSE(exists(privateDir));

    // One it found there stays.
    fs::create_directories(d + "/TMP_docs");
    index = open("docs");
    index->setWorkingDirectory(d.c_str());
    create();
    index->destroy();
    EXPECT_TRUE(exists(d + "/TMP_docs"));
}

// A private directory is named after its process; the first one a process
// makes under a temporary directory goes with those there of processes
// that have ended (as a killed one leaves them), and nothing else.
TEST_F(IndexTest, PrivateDirectoriesOfEndedProcessesGoWithTheNextOne) {
    const pid_t child = tvxtest::endedProcessId();
    ASSERT_GT(child, 0);
    const std::string ended = std::to_string(child);
    const std::string self = std::to_string(getpid());
    const std::string start = std::to_string(winStartStamp(winCurrentProcessStartTime(), 64));
    // A stamp from a start time one unit later stands for an earlier process that had the same id.
    // The id alone cannot tell whether the owner still runs, because systems reuse ids.
    const std::string otherStart = std::to_string(winStartStamp(winCurrentProcessStartTime() + 1, 64));

    const std::string tmp = dir.file("tmp") + "/";
    fs::create_directories(tmp);
    // The names have the form duv, process id, start stamp and six characters. The first has an
    // ended process, the second a living id with the wrong start, and both must go.
    const std::vector<std::string> gone = {"duv" + ended + "-" + start + "-aB3dE9",
                                           "duv" + self + "-" + otherStart + "-aB3dE9"};
    const std::vector<std::string> kept = {
        "duv" + self + "-" + start + "-aB3dE9",  // this process
        "duvaB3dE9",                             // a name that tells no process
        "duv" + ended + "-" + start + "-aB3",    // not mkdtemp's
        "duv" + ended + "-x-aB3dE9",
        "duv0" + ended + "-" + start + "-aB3dE9",
    };
    for (const std::string& name : gone) {
        // Each directory holds a subdirectory with a file, so the removal has to go down through
        // the tree, as an rmdir alone would fail.
        fs::create_directories(tmp + name + "/left");
        writeBytes(tmp + name + "/left/file", "x");
        ASSERT_TRUE(exists(tmp + name + "/left/file"));
    }
    for (const std::string& name : kept) fs::create_directories(tmp + name);
    // This entry and the link below have fully matching names of an ended process, so only their
    // kind, not a directory, can save them.
    writeBytes(tmp + "duv" + ended + "-" + start + "-fILE00", "x");
    fs::create_directories(dir.file("target"));
    writeBytes(dir.file("target/file"), "x");
    fs::create_directory_symlink(dir.file("target"), tmp + "duv" + ended + "-" + start + "-lINK00");

    const char* saved = getenv("TMP");
    // The value is copied before setenv, which may invalidate the pointer that getenv returned.
    // After that saved is only compared with null, to tell an unset variable from an empty one.
    const std::string restore = saved != nullptr ? saved : "";
    setenv("TMP", tmp.c_str(), 1);
    // The fixture's own index made its private directory before TMP was changed, so this object is
    // the first to make one under tmp and sets off the removal there.
    std::unique_ptr<DuvClIndex> other = open("other");
    const std::string privateDir = other->getWorkingDirectory();
    if (saved != nullptr)
        setenv("TMP", restore.c_str(), 1);
    else
        unsetenv("TMP");

    // Searching backwards from position 0 can match only at the start, so the result 0 means that
    // the path begins with this prefix. The last six characters vary and are left out.
    EXPECT_EQ(0u, privateDir.rfind(tmp + "duv" + self + "-" + start + "-", 0)) << privateDir;
    for (const std::string& name : gone) EXPECT_FALSE(exists(tmp + name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(exists(tmp + name)) << name;
    EXPECT_TRUE(exists(tmp + "duv" + ended + "-" + start + "-fILE00")) << "a file";
    EXPECT_TRUE(exists(dir.file("target/file"))) << "a link is not followed";
    other.reset();
    EXPECT_FALSE(exists(privateDir));
}

// While the maps have work files open the working directory stays as it
// was, and no "TMP_" directory is made.
TEST_F(IndexTest, TheWorkingDirectoryIsAllOrNothing) {
    create();
    fill();
    const std::string before = index->getWorkingDirectory();
    DuvClDocNameMapping& m = *index->getDocNameMapping();
    uint64_t n = 0;
    bool fNew = false;
    // Numbering a name without committing leaves an update of the maps open, which is the state
    // that blocks the change of directory.
    m.obtainNumber(docId("new"), n, fNew);
    const std::string d = dir.file("work");
    fs::create_directories(d);
    EXPECT_EQ(DuvEnReasonCode_Operation_not_supported,
              raised([&] { index->setWorkingDirectory(d.c_str()); }).getReasonCode());
    EXPECT_EQ(before, index->getWorkingDirectory());
    EXPECT_FALSE(exists(d + "/TMP_docs"));
    // The rollback ends the open update and drops the name new. The change is then accepted, and
    // one added document gives 4, not 5.
    m.rollbackUpdate();
    index->setWorkingDirectory(d.c_str());
    update({"e"});
    EXPECT_EQ(4u, documents());
    // An update that runs in the new working directory must leave no work files there once it is
    // committed.
    EXPECT_TRUE(fs::is_empty(d + "/TMP_docs"));
}

TEST(MergeRecommendation, Table) {
    struct Case {
        uint64_t first, second, deleted;
        bool want;
    } cases[] = {
        {0, 0, 0, false},   {10, 20, 0, false},  {10, 21, 0, true},  {99, 0, 1, true},    {100, 0, 30, false},
        {100, 0, 31, true}, {250, 0, 60, false}, {250, 0, 61, true}, {199, 0, 30, false}, {0, 1, 0, true},
    };
    // The rows fit two limits: a second part larger than twice the first, or deletions above 30
    // for each full hundred in the first part. With 250 that is 2 times 30, so 60 passes and 61
    // asks for a merge. With 99 there is no full hundred, so one deletion is enough.
    for (const Case& c : cases)
        EXPECT_EQ(c.want, duvMergeIsRecommended(c.first, c.second, c.deleted))
            << c.first << " " << c.second << " " << c.deleted;
}

TEST_F(IndexTest, MergeRecommendationFromTheEngineCounts) {
    create();
    // The flag starts with the opposite of the expected answer, so a call that leaves it unset is
    // noticed.
    bool recommended = true;
    index->obtainMergeIsRecommended(recommended);
    EXPECT_FALSE(recommended);
    update({"a"});
    // The first part holds a alone, so two more documents are exactly twice its size and not yet
    // too many. The update with d makes it three against one, which is over the limit.
    update({"b", "c"});
    index->obtainMergeIsRecommended(recommended);
    EXPECT_FALSE(recommended);
    update({"d"});
    index->obtainMergeIsRecommended(recommended);
    EXPECT_TRUE(recommended);
}

// Removed documents against the first part: 30 of 100 keep it, 31 ask for
// a merge.
TEST_F(IndexTest, MergeRecommendationFromTheDeletedDocuments) {
    create();
    std::vector<std::string> names, removed;
    for (int i = 0; i < 100; ++i) names.push_back("n" + std::to_string(i));
    update(names);
    for (int i = 0; i < 30; ++i) removed.push_back(names[i]);
    // Nothing is added here, so the first part stays at 100 documents and the second part cannot
    // cause the recommendation.
    update({}, removed);
    bool recommended = true;
    index->obtainMergeIsRecommended(recommended);
    EXPECT_FALSE(recommended);
    // Index 30 is the first name not yet removed, which brings the deletions to 31 and leaves 69
    // documents.
    update({}, {names[30]});
    index->obtainMergeIsRecommended(recommended);
    EXPECT_TRUE(recommended);
    EXPECT_EQ(69u, documents());
}

}  // namespace
