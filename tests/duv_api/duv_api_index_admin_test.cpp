// The administration and configuration exports: create with its warning
// and refusals, the lifecycle on disk, the reasons and context texts of the
// checks, a success after a failure, the temporary directory that destroy
// keeps, failures injected at each step, the engine records, the
// first-release migration and the maximum document-ID length.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_index.h"
#include "duv_index_config.h"
#include "duv_kernel_interface.h"
#include "tests/duv_api/duv_index_fixture.h"

namespace {

using duvtest::exists;
using duvtest::readBytes;
using duvtest::writeBytes;
namespace fs = std::filesystem;

// The files an index of the fixture holds once an engine run and a
// deleted-documents file have been made.
const std::vector<const char*> kFiles = {"ini", "stw", "mox", "mdx", "did", "dii", "ded", "dei", "del"};

// Adds to the shared fixture an index with all nine files and two opposite checks of a place on
// disk. Both checks look at the files and also ask the engine interface, since an index can exist
// for the API while the engine has none yet.
class IndexAdmin : public duvtest::IndexApiTest {
protected:
    // An index with an engine index, stop words, models and deletions.
    DuvTyIndexHandle filled(const char* name) {
        // The order matters: the update needs a created index, and it is the update that brings
        // the engine's own files. The deletions come last, so "del" names a document that is
        // already in the index. Numbers 1 to 3 are indexed and one is deleted.
        DuvTyIndexHandle h = created(name);
        update(h, 1, 3);
        writeDeleted(h, 1);
        return h;
    }
    // Expects the directory with its trailing separator, as idx() and made() give it. The
    // extension in the message shows which file of a partly moved index is lacking.
    void expectWholeAt(const std::string& where, const char* name) const {
        for (const char* ext : kFiles)
            EXPECT_TRUE(exists(path(where, name, ext))) << where << name << "." << ext;
        EXPECT_TRUE(DuvClKernelInterface::isIndexExistentAt(name, where.c_str())) << where << name;
    }
    // This is stricter than the negation of expectWholeAt: one leftover file is enough to fail. An
    // index torn between two places therefore fails both checks.
    void expectNothingAt(const std::string& where, const char* name) const {
        for (const char* ext : kFiles)
            EXPECT_FALSE(exists(path(where, name, ext))) << where << name << "." << ext;
        EXPECT_FALSE(DuvClKernelInterface::isIndexExistentAt(name, where.c_str())) << where << name;
    }
    // Returns the path with a trailing separator, the form in which a handle reports its
    // directory, so the result can be compared with duvIndexGetDirectory directly. The directory
    // really has to be made, because copy and move refuse a target that does not exist.
    std::string made(const char* name) {
        fs::create_directories(dir.file(name));
        return dir.file(name) + "/";
    }
};

// The step at which the next operation is to fail. The loops count from 0, so -1 matches no step
// and lets everything through. It is a global because the hook is a plain function pointer and can
// carry no state.
int g_iFaultStep = -1;
// Returning true makes the operation fail at that step; other steps go on as usual.
bool faultAtChosenStep(int iStep) { return iStep == g_iFaultStep; }

TEST_F(IndexAdmin, CreateWarnsOfAMissingStopwordListAndTheIndexExists) {
    writeIni("de.ini", "de_de");
    DuvTyIndexHandle h = open("docs");
    // A warning is not a refusal: the missing list is reported, yet the index is complete enough
    // to exist, as the next checks show.
    EXPECT_EQ(DuvEnReturnCode_Warning, duvIndexCreate(h, dir.file("de.ini").c_str()));
    EXPECT_EQ(DuvEnReasonCode_Stopwordfile_not_found, reason());
    EXPECT_TRUE(duvIndexIsExistent(h));
    struct stat st;
    ASSERT_EQ(0, stat(path(idx(), "docs", "ini").c_str(), &st));
    // The mask 0222 covers the write bits of owner, group and others, so the index's copy of the
    // configuration must be read-only for all three.
    EXPECT_EQ(0u, st.st_mode & 0222);
    // The model file is there from the start but empty; it gets content only when a model is
    // added.
    EXPECT_EQ("", readBytes(path(idx(), "docs", "mox")));
    EXPECT_TRUE(exists(path(idx(), "docs", "mdx")));
    // Creation makes no engine index. That comes with the first update, which is why existence for
    // the API and existence for the engine are asked separately.
    EXPECT_FALSE(DuvClKernelInterface::isIndexExistentAt("docs", idx().c_str()));

    // The caller's file was copied.
    fs::remove(dir.file("de.ini"));
    EXPECT_TRUE(duvIndexIsExistent(open("docs")));
    // The preset 7 proves that the call stores the 0 itself. An index without engine parts counts
    // as empty and is not an error.
    DuvTyDocumentCount count = 7;
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexObtainNumberOfDocuments(h, &count));
    EXPECT_EQ(0u, count);

    // With a list: its words.
    DuvTyIndexHandle en = created("en");
    // The words are stored one to a line, ended by carriage return and line feed, whatever the
    // platform's own line end is.
    EXPECT_EQ("the\r\nand\r\n", readBytes(path(idx(), "en", "stw")));
    EXPECT_TRUE(duvIndexIsExistent(en));
}

TEST_F(IndexAdmin, CreateRefusals) {
    DuvTyIndexHandle h = created("docs");
    const std::string ini = readBytes(path(idx(), "docs", "ini"));
    // The second create on the same handle must leave the existing configuration alone, so the
    // file's bytes are compared before and after.
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexCreate(h, dir.file("en.ini").c_str()));
    EXPECT_EQ(DuvEnReasonCode_Index_already_exists, reason());
    EXPECT_EQ("Index name: docs", context());
    EXPECT_EQ("duv_index/duv_index:505", origin());
    EXPECT_EQ(ini, readBytes(path(idx(), "docs", "ini")));

    // Neither level of this directory exists yet. Both failing creates below run against it, first
    // without a configuration file name and then with the name of a missing file.
    DuvTyIndexHandle fresh = open("docs", dir.file("fresh/deeper/"));
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexCreate(fresh, nullptr));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason());
    EXPECT_EQ("Configuration file name", context());
    EXPECT_EQ("duv_index/duv_index:496", origin());
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexCreate(fresh, dir.file("none.ini").c_str()));
    EXPECT_EQ(DuvEnReasonCode_Io_open_error, reason());
    EXPECT_NE(std::string::npos, context().find(dir.file("none.ini"))) << context();
    // The directory levels stay behind although no index came of it. A failed create therefore
    // leaves nothing that counts as an index, but it may leave an empty directory.
    EXPECT_TRUE(fs::is_directory(dir.file("fresh/deeper")));
    EXPECT_FALSE(duvIndexIsExistent(fresh));

    // A directory that cannot be made.
    writeBytes(dir.file("plain"), "x");
    // "plain" is a regular file, so nothing can be made below it, whatever rights the test runs
    // with. Taking away write permission would not stop a privileged user.
    DuvTyIndexHandle blocked = open("docs", dir.file("plain/sub/"));
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexCreate(blocked, dir.file("en.ini").c_str()));
    // The reason speaks of permission although the obstacle is a file in the path. Callers get
    // this one reason here and have to read the directory from the context.
    EXPECT_EQ(DuvEnReasonCode_Permission_denied, reason());
    EXPECT_EQ("Directory: " + dir.file("plain/sub/"), context());
}

// One handle goes through the whole sequence, so each step starts from the place and name that the
// step before it left. Reordering the steps changes what the later checks expect.
TEST_F(IndexAdmin, CopyMoveRenameClearAndDestroyOnDisk) {
    DuvTyIndexHandle h = filled("docs");
    expectWholeAt(idx(), "docs");

    const std::string copy = made("copy");
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexCopy(h, copy.c_str()));
    expectWholeAt(copy, "docs");
    expectWholeAt(idx(), "docs");
    // A copy does not redirect the handle: it stays on the source, and the move that follows
    // starts from there.
    EXPECT_EQ(idx(), duvIndexGetDirectory(h));
    EXPECT_EQ(readBytes(path(idx(), "docs", "del")), readBytes(path(copy, "docs", "del")));

    const std::string moved = made("moved");
    // Kept as a string of its own, since the key is read again after the move and the two texts
    // are to be compared.
    const std::string key = duvIndexGetKey(h);
    // The target is given without its trailing separator, while the handle reports it with one
    // afterwards.
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexMove(h, dir.file("moved").c_str()));
    expectWholeAt(moved, "docs");
    expectNothingAt(idx(), "docs");
    EXPECT_EQ(moved, duvIndexGetDirectory(h));
    // The key depends on the directory, so a key remembered from before a move no longer fits the
    // handle.
    EXPECT_NE(key, duvIndexGetKey(h));

    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexRename(h, "docs2"));
    expectWholeAt(moved, "docs2");
    expectNothingAt(moved, "docs");
    EXPECT_STREQ("docs2", duvIndexGetName(h));
    // A find result of 0 means that the key begins with this text, so the new name has gone into
    // the key as well.
    EXPECT_EQ(0u, std::string(duvIndexGetKey(h)).find("duv:docs2:"));

    // Clearing takes away the content and keeps the setup: configuration, stop words and both
    // model files stay, while the engine's files and the deletions go. The index then stands as it
    // did right after creation, and the engine again knows none.
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexClear(h));
    EXPECT_TRUE(duvIndexIsExistent(h));
    for (const char* ext : {"ini", "stw", "mox", "mdx"})
        EXPECT_TRUE(exists(path(moved, "docs2", ext))) << ext;
    for (const char* ext : {"did", "dii", "ded", "dei", "del"})
        EXPECT_FALSE(exists(path(moved, "docs2", ext))) << ext;
    EXPECT_FALSE(DuvClKernelInterface::isIndexExistentAt("docs2", moved.c_str()));

    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexDestroy(h));
    EXPECT_FALSE(duvIndexIsExistent(h));
    for (const char* ext : {"ini", "stw", "mox", "mdx"})
        EXPECT_FALSE(exists(path(moved, "docs2", ext))) << ext;
    // Looks at the directory as a whole and not at known extensions, so a leftover file of some
    // other kind would show up too. The directory itself is kept.
    EXPECT_TRUE(fs::is_empty(dir.file("moved")));
    // The copy is an index of its own.
    EXPECT_TRUE(duvIndexIsExistent(open("docs", copy)));
}

TEST_F(IndexAdmin, ReasonsAndContexts) {
    DuvTyIndexHandle gone = open("gone");
    const std::string target = made("target");
    // The calls are wrapped so that they run one by one in the loop. The error information is
    // shared, and it has to be read right after the call it belongs to.
    struct Missing {
        const char* what;
        std::function<DuvEnReturnCode()> call;
    } missing[] = {
        {"destroy", [&] { return duvIndexDestroy(gone); }},
        {"clear", [&] { return duvIndexClear(gone); }},
        {"rename", [&] { return duvIndexRename(gone, "other"); }},
        {"copy", [&] { return duvIndexCopy(gone, target.c_str()); }},
        {"move", [&] { return duvIndexMove(gone, target.c_str()); }},
        {"load", [&] { return duvIndexLoad(gone); }},
    };
    // The copy and move target exists, so the missing index is the only ground for refusal. Here
    // the context is the bare index name without a label.
    for (const Missing& m : missing) {
        EXPECT_EQ(DuvEnReturnCode_Error, m.call()) << m.what;
        EXPECT_EQ(DuvEnReasonCode_Index_not_found, reason()) << m.what;
        EXPECT_EQ("gone", context()) << m.what;
    }

    DuvTyIndexHandle h = filled("docs");
    const std::string none = dir.file("none");
    // The contexts come in two forms. The exports join label and value with nothing between them,
    // as in "Index namex.y", while the index object writes "label: value" pairs separated by line
    // feeds. Several rows share a reason, and the origin tells which check refused.
    struct Refused {
        std::function<DuvEnReturnCode()> call;
        DuvEnReasonCode reason;
        std::string context, origin;
    } refused[] = {
        {[&] { return duvIndexRename(h, nullptr); }, DuvEnReasonCode_Invalid_argument, "Index name",
         "duv_api/duv_api_index_admin:135"},
        {[&] { return duvIndexRename(h, "x.y"); }, DuvEnReasonCode_Index_invalid_name, "Index namex.y",
         "duv_api/duv_api_index_admin:141"},
        {[&] { return duvIndexRename(h, "a/b"); }, DuvEnReasonCode_Index_invalid_name, "Index namea/b",
         "duv_api/duv_api_index_admin:141"},
        {[&] { return duvIndexCopy(h, nullptr); }, DuvEnReasonCode_Invalid_argument, "Directory",
         "duv_api/duv_api_index_admin:169"},
        {[&] { return duvIndexCopy(h, none.c_str()); }, DuvEnReasonCode_Index_invalid_directory,
         "Directory" + none, "duv_api/duv_api_index_admin:175"},
        {[&] { return duvIndexMove(h, nullptr); }, DuvEnReasonCode_Invalid_argument, "Directory",
         "duv_api/duv_api_index_admin:202"},
        {[&] { return duvIndexMove(h, none.c_str()); }, DuvEnReasonCode_Index_invalid_directory,
         "Directory" + none, "duv_api/duv_api_index_admin:208"},
        // The index's own directory: the index object's three pairs.
        {[&] { return duvIndexCopy(h, idx().c_str()); }, DuvEnReasonCode_Index_invalid_directory,
         "Index name: docs\nDirectory: " + idx() + "\nTarget directory: " + idx(), "duv_index/duv_index:666"},
    };
    // All rows run on the same handle, which works only because a refused call changes nothing.
    // The checks after the loop confirm that for files, name and directory.
    for (const Refused& r : refused) {
        EXPECT_EQ(DuvEnReturnCode_Error, r.call()) << r.origin;
        EXPECT_EQ(r.reason, reason()) << r.origin;
        EXPECT_EQ(r.context, context()) << r.origin;
        EXPECT_EQ(r.origin, origin());
        EXPECT_EQ(DuvEnErrorAction_Inform, duvErrorInfoGetAction(m_info));
    }
    expectWholeAt(idx(), "docs");
    EXPECT_STREQ("docs", duvIndexGetName(h));
    EXPECT_EQ(idx(), duvIndexGetDirectory(h));

    // A null handle is reported by the return code itself and not through a reason. The list
    // compiles only while these four functions have the same signature.
    for (auto call : {duvIndexDestroy, duvIndexClear, duvIndexLoad, duvConfigFileWriteAsR3File})
        EXPECT_EQ(DuvEnReturnCode_Error_Handle, call(nullptr));
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvIndexCreate(nullptr, "x"));
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvIndexRename(nullptr, "x"));
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvIndexCopy(nullptr, "/tmp"));
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvIndexMove(nullptr, "/tmp"));
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvConfigFileSetMaxDocIDLength(10, nullptr));
}

// A target where a file of the index already lies is refused before
// anything moves: 16 for a move, 22 for a rename.
TEST_F(IndexAdmin, OccupiedTargetsAreRefusedBeforeAnythingMoves) {
    DuvTyIndexHandle h = filled("docs");
    const std::string target = made("target");
    // One file from creation and one that appears only with deletions: a target counts as occupied
    // by either of them, not just by a complete index.
    for (const char* ext : {"mdx", "del"}) {
        writeBytes(path(target, "docs", ext), "x");
        writeBytes(path(idx(), "taken", ext), "x");
        // Both operations meet their own obstacle, the move in the target directory and the rename
        // beside the source. After both refusals the source must still have all nine files.
        EXPECT_EQ(DuvEnReturnCode_Error, duvIndexMove(h, target.c_str())) << ext;
        EXPECT_EQ(DuvEnReasonCode_Io_open_error, reason()) << ext;
        EXPECT_EQ(DuvEnReturnCode_Error, duvIndexRename(h, "taken")) << ext;
        EXPECT_EQ(DuvEnReasonCode_Io_rename_error, reason()) << ext;
        expectWholeAt(idx(), "docs");
        EXPECT_FALSE(DuvClKernelInterface::isIndexExistentAt("docs", target.c_str()));
        // Removed again so that the next pass tests its own extension alone.
        fs::remove(path(target, "docs", ext));
        fs::remove(path(idx(), "taken", ext));
    }
    // An engine index of that name at the target, without an index.
    DuvTyIndexHandle engineOnly = open("docs", target);
    ASSERT_EQ(DuvEnReturnCode_Success, duvIndexCreate(engineOnly, dir.file("en.ini").c_str()));
    update(engineOnly, 1, 1);
    // Taking away the four files of creation leaves only the engine's part. The API would see no
    // index here, so the move has to ask the engine as well to notice that the place is taken.
    for (const char* ext : {"ini", "stw", "mox", "mdx"}) fs::remove(path(target, "docs", ext));
    ASSERT_TRUE(DuvClKernelInterface::isIndexExistentAt("docs", target.c_str()));
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexMove(h, target.c_str()));
    EXPECT_EQ(DuvEnReasonCode_Io_open_error, reason());
    EXPECT_EQ("Index name: docs", context());
    expectWholeAt(idx(), "docs");
}

// The administration functions clear the error information at entry.
TEST_F(IndexAdmin, ASuccessRightAfterAFailureReturnsZero) {
    DuvTyIndexHandle h = open("docs");
    // Leaves an error in the shared error information. ASSERT_EQ returns from the lambda only, so
    // a load that unexpectedly succeeded is recorded while the test goes on.
    auto fail = [&] { ASSERT_EQ(DuvEnReturnCode_Error, duvIndexLoad(open("missing"))); };
    const std::string copy = made("copy"), moved = made("moved");
    // The failure is repeated before each operation, because a successful call clears the error
    // and would leave the next one nothing to clear.
    fail();
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexCreate(h, dir.file("en.ini").c_str()));
    fail();
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexCopy(h, copy.c_str()));
    fail();
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexMove(h, moved.c_str()));
    fail();
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexRename(h, "docs2"));
    fail();
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexClear(h));
    fail();
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexDestroy(h));
    // No warning may remain either: the operations ran with a stop word list present, unlike the
    // create in the first test.
    EXPECT_EQ(0u, m_info->getWarningCount());
}

// Destroy removes the "TMP_" directory this handle made, and never the
// temporary directory, whatever its path holds.
TEST_F(IndexAdmin, DestroyKeepsTheTemporaryDirectory) {
    // The name starts with "TMP_" like the directories that destroy removes. Judging by a path
    // that merely contains this prefix would take the shared directory along.
    const std::string tmp = dir.file("TMP_shared");
    fs::create_directories(tmp);
    const char* saved = getenv("TMP");
    // Copied before setenv, since the text that getenv returned may be changed or lost when the
    // variable is set.
    const std::string before = saved != nullptr ? saved : "";
    setenv("TMP", tmp.c_str(), 1);
    // The variable is needed only while the handle and its index are made. It is put back at once
    // so that later tests are not affected.
    DuvTyIndexHandle h = created("docs");
    if (saved != nullptr)
        setenv("TMP", before.c_str(), 1);
    else
        unsetenv("TMP");
    EXPECT_EQ(0u, std::string(duvIndexGetWorkingDirectory(h)).find(tmp));
    // A foreign file beside the handle's own directory; it must survive both destroys.
    writeBytes(tmp + "/other", "x");
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexDestroy(h));
    EXPECT_TRUE(exists(tmp + "/other"));

    // A handle outlives the index it destroyed and can create it again.
    ASSERT_EQ(DuvEnReturnCode_Success, duvIndexCreate(h, dir.file("en.ini").c_str()));
    ASSERT_EQ(DuvEnReturnCode_Success, duvIndexSetWorkingDirectory(h, tmp.c_str()));
    // Setting the working directory has made "TMP_docs" below the given one. The file inside means
    // that destroy has to remove a directory with content, and still stop short of its parent.
    writeBytes(tmp + "/TMP_docs/work", "x");
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexDestroy(h));
    EXPECT_FALSE(exists(tmp + "/TMP_docs"));
    EXPECT_TRUE(exists(tmp + "/other"));
}

// A failure after any step of a rename or move leaves the index whole where
// it was; after any step of a destroy, an index that a second destroy
// removes.
TEST_F(IndexAdmin, AFailureAtEachStepCanBeRepeated) {
    // The hook stays installed after the test, so the chosen step has to be back at -1 by the end
    // or later operations would fail too.
    duvSetIndexStepFault(&faultAtChosenStep);
    DuvTyIndexHandle h = filled("docs");
    const std::string target = made("target");
    // COMPONENTS itself is included, which gives one step more than there are components.
    for (int step = 0; step <= DuvClIndex::COMPONENTS; ++step) {
        g_iFaultStep = step;
        EXPECT_EQ(DuvEnReturnCode_Error, duvIndexRename(h, "docs2")) << step;
        EXPECT_EQ(DuvEnReasonCode_Unexpected_error, reason());
        EXPECT_STREQ("docs", duvIndexGetName(h));
        // Runs straight after the failed rename, without any repair in between. That is possible
        // only because the rename has put back what it had already changed.
        EXPECT_EQ(DuvEnReturnCode_Error, duvIndexMove(h, target.c_str())) << step;
        EXPECT_EQ(idx(), duvIndexGetDirectory(h));
        expectWholeAt(idx(), "docs");
        expectNothingAt(idx(), "docs2");
        expectNothingAt(target, "docs");
    }
    // With the fault switched off the same two calls succeed on the same handle. A file left at
    // either target by the failed attempts would make them refuse the place as occupied.
    g_iFaultStep = -1;
    ASSERT_EQ(DuvEnReturnCode_Success, duvIndexRename(h, "docs2"));
    ASSERT_EQ(DuvEnReturnCode_Success, duvIndexMove(h, target.c_str()));
    expectWholeAt(target, "docs2");

    for (int step = 0; step <= DuvClIndex::COMPONENTS; ++step) {
        if (step == 1) continue;  // the configuration goes last, unhooked
        // The index is made anew under the same name in each pass, so a pass also depends on the
        // one before having removed everything.
        DuvTyIndexHandle d = filled("gone");
        g_iFaultStep = step;
        EXPECT_EQ(DuvEnReturnCode_Error, duvIndexDestroy(d)) << step;
        // The configuration is still there after a failed destroy, so the index counts as existing
        // and the handle can be used to destroy it again. Were the configuration removed first,
        // the second call would find no index and the remaining files would stay.
        EXPECT_TRUE(duvIndexIsExistent(d)) << step;
        g_iFaultStep = -1;
        EXPECT_EQ(DuvEnReturnCode_Success, duvIndexDestroy(d)) << step;
        expectNothingAt(idx(), "gone");
        EXPECT_FALSE(duvIndexIsExistent(d));
    }
}

TEST_F(IndexAdmin, EngineRecordsOfAFreshHandleAndOfALoadedIndex) {
    DuvTyIndexHandle h = open("docs");
    HvkSysParm sys;
    // The pattern makes two things visible: a refused call that writes into the record all the
    // same, and a field that a successful call forgets. With zeroed memory the later checks for 0
    // could not fail.
    memset(&sys, 0xab, sizeof sys);
    const HvkSysParm untouched = sys;
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvFillHvkSysParm(h, nullptr));
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvFillHvkSysParm(nullptr, &sys));
    EXPECT_EQ(0, memcmp(&untouched, &sys, sizeof sys));
    ASSERT_EQ(DuvEnReturnCode_Success, duvFillHvkSysParm(h, &sys));
    EXPECT_EQ(500, sys.filemax);
    EXPECT_EQ('N', sys.displaylog);
    // The pool size comes from the handle's configuration even before any load, so a handle on an
    // index that does not exist still yields a usable record.
    EXPECT_EQ(static_cast<int32_t>(h->getConfig()->getPoolSize()), sys.poolsize);
    EXPECT_EQ(0, sys.sysswitch);
    EXPECT_EQ(0, sys.unit);

    HvkCreateParm create;
    // The same pattern again, so the null stop word pointer checked below must have been stored by
    // the call.
    memset(&create, 0xab, sizeof create);
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvFillHvkCreateParm(h, nullptr));
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvFillHvkCreateParm(nullptr, &create));
    ASSERT_EQ(DuvEnReturnCode_Success, duvFillHvkCreateParm(h, &create));
    EXPECT_EQ(2, create.index_type);
    EXPECT_EQ(34, create.codepage);
    EXPECT_EQ(3, create.index_purpose);
    EXPECT_EQ(nullptr, create.paStopWordList);

    // The configuration read by the load: RespectCase OFF folds case.
    writeIni("fold.ini", "en_us", "RespectCase=OFF\n");
    DuvTyIndexHandle folded = created("folded", "fold.ini");
    DuvTyIndexHandle respected = created("respected");
    // Creating the index is not relied on for this: each handle loads its configuration before the
    // record is filled.
    ASSERT_EQ(DuvEnReturnCode_Success, duvIndexLoad(folded));
    ASSERT_EQ(DuvEnReturnCode_Success, duvIndexLoad(respected));
    ASSERT_EQ(DuvEnReturnCode_Success, duvFillHvkCreateParm(folded, &create));
    // Only the lowest bit is looked at, because the other bits of the field may be set for
    // different settings. It is 1 with RespectCase off and 0 for the index made without that line.
    EXPECT_EQ(1, create.disable & 1);
    ASSERT_EQ(DuvEnReturnCode_Success, duvFillHvkCreateParm(respected, &create));
    EXPECT_EQ(0, create.disable & 1);
}

TEST_F(IndexAdmin, FirstReleaseParameterFileMigrates) {
    // Made by hand, since no create has run in this test and the old parameter file needs a place
    // to lie in.
    fs::create_directories(dir.file("idx"));
    const std::string ipa =
        "[IndexId]\nVersion=2\n[HvkCreateParams]\nDisableMode=1\nWordRuleMode=0\nBlockThreshold=-1\n"
        "BlockSize=-1\n[HvkSysParams]\nPoolSize=65536\nPoolSizeDelta=16384\n[IndexParams]\nDocIdSize=60\n";
    writeBytes(path(idx(), "old", "ipa"), ipa);
    EXPECT_EQ(DuvEnReturnCode_Success, duvConfigFileMigrateR1R3("old", dir.file("idx").c_str(), m_context));
    // The migration reads the old file and leaves it byte for byte as it was; the new
    // configuration is written beside it.
    EXPECT_EQ(ipa, readBytes(path(idx(), "old", "ipa")));
    DuvTyIndexHandle h = open("old");
    EXPECT_TRUE(duvIndexIsExistent(h));
    ASSERT_EQ(DuvEnReturnCode_Success, duvIndexLoad(h));
    // DocIdSize=60 from the old file arrives as the maximum document-ID length, and PoolSize=65536
    // reaches the engine record through the loaded configuration.
    EXPECT_EQ(60, h->getConfig()->getMaxDocumentIdLength());
    HvkSysParm sys{};
    ASSERT_EQ(DuvEnReturnCode_Success, duvFillHvkSysParm(h, &sys));
    EXPECT_EQ(65536, sys.poolsize);

    // An empty origin means that it is not compared. The last row passes the checks of the
    // arguments and fails only when the old file cannot be opened.
    struct Case {
        const char* name;
        const char* directory;
        DuvEnReasonCode reason;
        std::string origin;
    } cases[] = {
        {nullptr, "/tmp", DuvEnReasonCode_Invalid_argument, "duv_api/duv_api_index_config:166"},
        {"old", nullptr, DuvEnReasonCode_Invalid_argument, "duv_api/duv_api_index_config:169"},
        {"a/b", "/tmp", DuvEnReasonCode_Index_invalid_name, "duv_api/duv_api_index_config:172"},
        {"absent", "/tmp", DuvEnReasonCode_Io_open_error, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DuvEnReturnCode_Error, duvConfigFileMigrateR1R3(c.name, c.directory, m_context))
            << c.origin;
        EXPECT_EQ(c.reason, reason()) << c.origin;
        if (!c.origin.empty()) {
            EXPECT_EQ(c.origin, origin());
        }
    }
    // Without a context there is nowhere to put a reason, so this shows in the return code alone.
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvConfigFileMigrateR1R3("old", "/tmp", nullptr));
}

TEST_F(IndexAdmin, MaxDocIDLengthReachesTheFileOnlyWhenWritten) {
    DuvTyIndexHandle h = created("docs");
    // The whole file is kept as text, so the comparisons below notice any change to it and not
    // only one to the length.
    const std::string ini = readBytes(path(idx(), "docs", "ini"));
    ASSERT_EQ(DuvEnReturnCode_Success, duvIndexLoad(h));
    EXPECT_EQ(DuvEnReturnCode_Success, duvConfigFileSetMaxDocIDLength(100, h));
    // Setting the length changes the handle's configuration in memory; the file is still the old
    // one.
    EXPECT_EQ(ini, readBytes(path(idx(), "docs", "ini")));
    // The write replaces a file that is read-only, and the check below wants the new one to be
    // read-only again.
    EXPECT_EQ(DuvEnReturnCode_Success, duvConfigFileWriteAsR3File(h));
    const std::string written = readBytes(path(idx(), "docs", "ini"));
    EXPECT_NE(ini, written);
    struct stat st;
    ASSERT_EQ(0, stat(path(idx(), "docs", "ini").c_str(), &st));
    EXPECT_EQ(0u, st.st_mode & 0222);
    DuvTyIndexHandle again = open("docs");
    ASSERT_EQ(DuvEnReturnCode_Success, duvIndexLoad(again));
    // Read by a second handle, so the 100 must come from the file and not from the first handle's
    // memory.
    EXPECT_EQ(100, again->getConfig()->getMaxDocumentIdLength());

    // Never cut to 16 bits; a length the file cannot hold is not written.
    for (int32_t bad : {-1, 65536, 65636}) {
        // Cut to 16 bits these would look valid: -1 becomes 65535, 65536 becomes 0 and 65636
        // becomes 100. The last equals the length already set, so only the return code and reason
        // tell that it was refused.
        EXPECT_EQ(DuvEnReturnCode_Error, duvConfigFileSetMaxDocIDLength(bad, h)) << bad;
        EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason());
    }
    EXPECT_EQ(100, h->getConfig()->getMaxDocumentIdLength());
    // The setter and the file have different limits: 5000 is accepted in memory, and only writing
    // it is refused.
    EXPECT_EQ(DuvEnReturnCode_Success, duvConfigFileSetMaxDocIDLength(5000, h));
    EXPECT_EQ(DuvEnReturnCode_Error, duvConfigFileWriteAsR3File(h));
    EXPECT_EQ(DuvEnReasonCode_Index_ini_file_invalid_option_data, reason());
    // The refused write has not touched the file, which still holds the length 100. The handle's
    // memory and the file differ from here on.
    EXPECT_EQ(written, readBytes(path(idx(), "docs", "ini")));
}

}  // namespace
