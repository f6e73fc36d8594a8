// Component files of an index: the registry's broadcasts and the four file
// operations of the base.
#include <errno.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Checks the registry that passes index operations on to its component files, the four file
// operations of the component base, and the identity that builds an index's file names. Recorder
// components write what they receive into a shared log, so the log shows both the order of a
// broadcast and the point where a failure stopped it. The file operations run on real files in
// temporary directories, and a fault hook supplies the errors that are hard to provoke there.
// Failures are judged by the reason code and by the file name in the exception's context.
#define DUV_SOURCE "tests/duv_common/duv_indexfile_test"

#include "duv_exception.h"
#include "duv_indexfile.h"
#include "platform/win/win_file.h"
#include "tests/duv_common/duv_test_dir.h"

namespace {

using duvtest::TempDir;

// Notes every operation it receives; throws on the one it is told to.
class Recorder : public DuvClIndexFileBase {
public:
    // The log is borrowed and must outlive the recorder. Recorders share one log, and the id tells
    // their entries apart. The base gets a null identity, since these overrides never need file
    // names.
    Recorder(std::vector<std::string>* log, int id, const char* failOn = nullptr)
        : DuvClIndexFileBase(nullptr), m_log(log), m_id(id), m_failOn(failOn) {}
    void create() override { note("create"); }
    void clear() override { note("clear"); }
    void destroy() override { note("destroy"); }
    void rename(const char* a) override { note("rename", a); }
    void copy(const char* a) override { note("copy", a); }
    void move(const char* a) override { note("move", a); }
    void open() override { note("open"); }
    void beginUpdate() override { note("beginUpdate"); }
    void processUpdate() override { note("processUpdate"); }
    void commitUpdate() override { note("commitUpdate"); }
    void rollbackUpdate() override { note("rollbackUpdate"); }
    void prepareMerge() override { note("prepareMerge"); }
    void processMerge() override { note("processMerge"); }
    void commitMerge() override { note("commitMerge"); }
    void rollbackMerge() override { note("rollbackMerge"); }

private:
    // Throws before writing, so a failing component leaves no entry of its own. Otherwise it logs
    // id, operation and argument: id 2 receiving rename with "ix2" gives "2:rename(ix2)".
    void note(const std::string& op, const char* arg = nullptr) {
        if (m_failOn != nullptr && op == m_failOn) {
            DuvClException e(DuvEnReasonCode_Io_write_error, "component failed");
            DUV_THROW(e);
        }
        m_log->push_back(std::to_string(m_id) + ":" + op + (arg ? std::string("(") + arg + ")" : ""));
    }
    std::vector<std::string>* m_log;
    int m_id;
    const char* m_failOn;
};

// One row per broadcast: the operation name a Recorder logs, the manager call that should cause
// it, and the argument expected to arrive unchanged. A plain function pointer is enough because
// the lambdas capture nothing.
struct Broadcast {
    const char* op;
    void (*call)(DuvClIndexFileManager&);
    const char* arg;
};

const Broadcast kBroadcasts[] = {
    {"create", [](DuvClIndexFileManager& m) { m.createAll(); }, nullptr},
    {"clear", [](DuvClIndexFileManager& m) { m.clearAll(); }, nullptr},
    {"destroy", [](DuvClIndexFileManager& m) { m.destroyAll(); }, nullptr},
    {"rename", [](DuvClIndexFileManager& m) { m.renameAll("ix2"); }, "ix2"},
    {"copy", [](DuvClIndexFileManager& m) { m.copyAll("/t"); }, "/t"},
    {"move", [](DuvClIndexFileManager& m) { m.moveAll("/m"); }, "/m"},
    {"open", [](DuvClIndexFileManager& m) { m.openAll(); }, nullptr},
    {"beginUpdate", [](DuvClIndexFileManager& m) { m.beginUpdateAll(); }, nullptr},
    {"processUpdate", [](DuvClIndexFileManager& m) { m.processUpdateAll(); }, nullptr},
    {"commitUpdate", [](DuvClIndexFileManager& m) { m.commitUpdateAll(); }, nullptr},
    {"rollbackUpdate", [](DuvClIndexFileManager& m) { m.rollbackUpdateAll(); }, nullptr},
    {"prepareMerge", [](DuvClIndexFileManager& m) { m.prepareMergeAll(); }, nullptr},
    {"processMerge", [](DuvClIndexFileManager& m) { m.processMergeAll(); }, nullptr},
    {"commitMerge", [](DuvClIndexFileManager& m) { m.commitMergeAll(); }, nullptr},
    {"rollbackMerge", [](DuvClIndexFileManager& m) { m.rollbackMergeAll(); }, nullptr},
};

TEST(DuvIndexFileManager, EachBroadcastReachesEveryComponentInOrder) {
    DuvClIndexFileManager empty;
    // With nothing registered a broadcast must simply return.
    for (const Broadcast& b : kBroadcasts) b.call(empty);

    std::vector<std::string> log;
    Recorder first(&log, 1), second(&log, 2);
    DuvClIndexFileBase plain(nullptr);  // the base does nothing in every slot
    DuvClIndexFileManager manager;
    manager.registerFile(&first);
    // Registered between the two recorders to show that a component without overrides does not
    // interrupt the broadcast.
    manager.registerFile(&plain);
    manager.registerFile(&second);
    for (const Broadcast& b : kBroadcasts) {
        log.clear();
        b.call(manager);
        // Builds the argument part in the form note() uses, so copy with "/t" is expected as
        // "1:copy(/t)" and then "2:copy(/t)".
        const std::string suffix = b.arg ? std::string("(") + b.arg + ")" : "";
        EXPECT_EQ(
            (std::vector<std::string>{"1:" + std::string(b.op) + suffix, "2:" + std::string(b.op) + suffix}),
            log)
            << b.op;
    }
}

TEST(DuvIndexFileManager, TheEleventhRegistrationFails) {
    std::vector<std::string> log;
    std::vector<std::unique_ptr<Recorder>> files;
    // Held by unique_ptr, so the addresses given to the manager stay valid however the vector
    // grows. The vector is declared before the manager and therefore outlives it.
    for (int i = 1; i <= 11; ++i) files.push_back(std::make_unique<Recorder>(&log, i));
    DuvClIndexFileManager manager;
    for (int i = 0; i < 10; ++i) manager.registerFile(files[i].get());
    try {
        // The manager holds at most ten components. Indexes 0 to 9 have filled it, so index 10 is
        // the eleventh.
        manager.registerFile(files[10].get());
        ADD_FAILURE() << "no exception";
    } catch (DuvClException& e) {
        EXPECT_EQ(DuvEnReasonCode_Unexpected_error, e.getReasonCode());
        EXPECT_STREQ("Context: Too many objects registered with index", e.getContext());
        EXPECT_NE(nullptr, strstr(e.getModule(), "duv_common/duv_indexfile_mgr:"));
    }
    // The refused registration leaves the first ten in place and working: one openAll gives
    // exactly ten log entries.
    EXPECT_EQ(10u, manager.getCount());
    manager.openAll();
    EXPECT_EQ(10u, log.size());
}

TEST(DuvIndexFileManager, AFailingComponentEndsTheBroadcast) {
    std::vector<std::string> log;
    // The third of seven fails, so there are components both before and after it.
    Recorder c1(&log, 1), c2(&log, 2), c3(&log, 3, "commitUpdate"), c4(&log, 4), c5(&log, 5), c6(&log, 6),
        c7(&log, 7);
    DuvClIndexFileManager manager;
    for (Recorder* r : {&c1, &c2, &c3, &c4, &c5, &c6, &c7}) manager.registerFile(r);
    try {
        manager.commitUpdateAll();
        ADD_FAILURE() << "no exception";
    } catch (DuvClException& e) {
        EXPECT_EQ(DuvEnReasonCode_Io_write_error, e.getReasonCode());
        EXPECT_STREQ("component failed\n", e.getContext());
    }
    // Components 1 and 2 have already committed when 3 throws, and 4 to 7 are never called. The
    // manager passes the exception on and does not undo the earlier commits.
    EXPECT_EQ((std::vector<std::string>{"1:commitUpdate", "2:commitUpdate"}), log);
}

// The base's file operations, opened for the test.
class Files : public DuvClIndexFileBase {
public:
    // The file operations take complete names, so no identity is needed.
    Files() : DuvClIndexFileBase(nullptr) {}
    using DuvClIndexFileBase::copyFile;
    using DuvClIndexFileBase::moveFile;
    using DuvClIndexFileBase::removeFile;
    using DuvClIndexFileBase::renameFile;
};

ZolClFilenameABase nameOf(const std::string& s) { return ZolClFilenameABase(s.c_str()); }

// Runs an operation that is expected to fail and returns a copy of its exception. If nothing is
// thrown the test is marked as failed, and the Success reason returned then cannot match an
// expected one.
template <class Op>
DuvClException failureOf(Op op) {
    try {
        op();
    } catch (DuvClException& e) {
        return e;
    }
    ADD_FAILURE() << "no exception";
    return DuvClException(DuvEnReasonCode_Success, nullptr);
}

TEST(DuvIndexFileBase, FileOperationsAndTheirFailures) {
    TempDir dir;
    Files files;
    const std::string a = dir.file("a.tf"), b = dir.file("b.tf"), missing = dir.file("none.tf");
    duvtest::writeBytes(a, "AAA");
    duvtest::writeBytes(b, "BB");

    // A copy replaces an existing target.
    files.copyFile(nameOf(a), nameOf(b));
    EXPECT_EQ("AAA", duvtest::readBytes(b));

    // The name column tells which of the two files the exception must mention. A missing source is
    // named itself. For an existing target, moveFile reports the target with an open error, while
    // renameFile reports the source with a rename error.
    struct Case {
        const char* what;
        std::function<void()> op;
        DuvEnReasonCode reason;
        std::string name;
    } cases[] = {
        {"copy of a missing file", [&] { files.copyFile(nameOf(missing), nameOf(b)); },
         DuvEnReasonCode_Io_open_error, missing},
        {"copy into a missing directory", [&] { files.copyFile(nameOf(a), nameOf(dir.file("no/x"))); },
         DuvEnReasonCode_Io_write_error, dir.file("no/x")},
        {"move of a missing file", [&] { files.moveFile(nameOf(missing), nameOf(dir.file("c"))); },
         DuvEnReasonCode_Io_open_error, missing},
        {"move onto an existing file", [&] { files.moveFile(nameOf(a), nameOf(b)); },
         DuvEnReasonCode_Io_open_error, b},
        {"removal of a missing file", [&] { files.removeFile(nameOf(missing)); },
         DuvEnReasonCode_Io_remove_error, missing},
        {"rename of a missing file", [&] { files.renameFile(nameOf(missing), nameOf(dir.file("c"))); },
         DuvEnReasonCode_Io_open_error, missing},
        {"rename onto an existing file", [&] { files.renameFile(nameOf(a), nameOf(b)); },
         DuvEnReasonCode_Io_rename_error, a},
    };
    // The copy above left "AAA" in both files. Different contents are needed again, or an
    // overwritten target would go unnoticed in the loop.
    duvtest::writeBytes(b, "BB");
    for (const Case& c : cases) {
        DuvClException e = failureOf(c.op);
        EXPECT_EQ(c.reason, e.getReasonCode()) << c.what;
        EXPECT_EQ(DuvEnReturnCode_Error, e.getReturnCode()) << c.what;
        // The context is the bare message, without a newline at its end.
        EXPECT_EQ("File name: " + c.name, e.getContext()) << c.what;
        // Nothing was changed by a failed operation.
        EXPECT_EQ("AAA", duvtest::readBytes(a)) << c.what;
        EXPECT_EQ("BB", duvtest::readBytes(b)) << c.what;
    }

    // The successful operations come last, because the cases above rely on both files being in
    // place.
    files.renameFile(nameOf(a), nameOf(dir.file("c.tf")));
    EXPECT_FALSE(duvtest::exists(a));
    EXPECT_EQ("AAA", duvtest::readBytes(dir.file("c.tf")));
    files.moveFile(nameOf(dir.file("c.tf")), nameOf(a));
    EXPECT_EQ("AAA", duvtest::readBytes(a));
    files.removeFile(nameOf(a));
    EXPECT_FALSE(duvtest::exists(a));
}

// Between two file systems a rename is not possible, so moveFile has to copy the contents and then
// remove the source. From outside, the result is the same as that of a plain move.
TEST(DuvIndexFileBase, AMoveAcrossFileSystemsCopiesAndRemoves) {
    TempDir here;
    // On Linux this is normally a file system in memory, separate from the one holding ordinary
    // temporary files.
    TempDir there("/dev/shm");
    // Stops here when no directory could be created there, since the rest would have no target.
    ASSERT_FALSE(there.path().empty());
    Files files;
    const std::string source = here.file("ix.an"), target = there.file("ix.an");
    duvtest::writeBytes(source, "map");
    files.moveFile(nameOf(source), nameOf(target));
    EXPECT_FALSE(duvtest::exists(source));
    EXPECT_EQ("map", duvtest::readBytes(target));
}

// The platform's file seam: a rename that fails as across file systems,
// and a removal that is refused.
int refuseMoveAndRemoval(WinFileOperation operation, const char*) {
    // EXDEV is the system's error for a rename across file systems, and makes moveFile take the
    // copy and remove path.
    if (operation == WIN_FILE_OP_MOVE) return EXDEV;
    if (operation == WIN_FILE_OP_REMOVE) return EACCES;
    // Zero lets the operation go ahead, so the copy between the two faults really happens.
    return 0;
}

// The failure comes after the copy is complete. moveFile does not take the copy back, so the data
// exists twice and the caller has to deal with the leftover.
TEST(DuvIndexFileBase, AMoveWhoseRemovalFailsNamesTheTargetAndLeavesBoth) {
    TempDir dir;
    Files files;
    const std::string source = dir.file("ix.as"), target = dir.file("moved.as");
    duvtest::writeBytes(source, "map");
    winSetFileFaultHook(&refuseMoveAndRemoval);
    DuvClException e = failureOf([&] { files.moveFile(nameOf(source), nameOf(target)); });
    // Taken out as soon as the move has failed, so the faults affect that one call only.
    winSetFileFaultHook(nullptr);
    EXPECT_EQ(DuvEnReasonCode_Io_remove_error, e.getReasonCode());
    // The target is named although it was the source that could not be removed.
    EXPECT_EQ("File name: " + target, e.getContext());
    EXPECT_EQ("map", duvtest::readBytes(source));
    EXPECT_EQ("map", duvtest::readBytes(target));
}

TEST(DuvIndexIdentity, NamesAndTheirChanges) {
    DuvClIndexIdentity identity("ix", "/data/idx", "/work");
    // The full name is put together from index directory and base name, and the setters below each
    // change one part while the other stays.
    EXPECT_STREQ("/data/idx/ix", identity.getFullName());
    identity.setBaseName("renamed");
    EXPECT_STREQ("/data/idx/renamed", identity.getFullName());
    identity.setIndexDirectory("/other/");
    // The directory was given with a final slash, and no second one is added.
    EXPECT_STREQ("/other/renamed", identity.getFullName());
    identity.setWorkingDirectory("/tmp");
    EXPECT_STREQ("/tmp", identity.getWorkingDirectory());
}

}  // namespace
