// What the CONTROL tests on the kit's database share. The catalog is made
// by the installation's script in schema XDQEXT (hence the CTest lock
// xdqext) with two indexes whose base table does not exist: IX000001
// "USR"."IDX1" and IX000002 under the session's user, "IDX2", as CREATE
// INDEX names an index without a schema. The
// kernel objects live in the program's own instance namespace, where the
// holder and the lock service of the instance that the connection reports
// run on a thread of the test. The instance's configuration is read from a
// scratch copy of the kit's instance directory that names the process's
// user as the owner, so the commands pass the owner test. Lock holders are
// child processes (ctl_lock_child); an activated cache of IDX1 is made as
// activation makes it.
#pragma once

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_paths.h"
#include "tests/lib/admin/cmdlock/cmdlock_kit.h"
#include "tests/lib/lm/lm_process_util.h"
#include "tests/lib/util/cache/tvxidxshm_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/own_instance.h"
#include "tests/support/scratch_dir.h"
#include "tvxcache.h"
#include "tvxlm.h"

namespace ctltest {

using utiltest::describe;
using utiltest::holdsNoError;

inline const std::string kDatabase = "TVXDB";

inline std::string padded(const std::string& text, size_t width) {
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

// The lock listing's header: the words in their columns, then the underline.
inline const std::string kHeader =
    "\nDATABASE " + padded("SCHEMA", 30) + " " + padded("INDEX", 18) + " " +
    "     S  U IX  X INSERTED  UPDATED  DELETED\n" +
    "-------- ------------------------------ ------------------ ------ -- -- -- "
    "-------- -------- --------\n";

inline std::string processUser() {
    const passwd* pw = ::getpwuid(::geteuid());
    return pw != nullptr ? pw->pw_name : "";
}

// The instance directory `name` under `root`: the kit's configuration
// files (its instance.cfg with `owner` as OWNER) and database directory.
inline void copyInstance(const std::string& root, const std::string& name, const std::string& owner) {
    namespace fs = std::filesystem;
    const fs::path kit = fs::path(hosttest::kitRoot()) / hosttest::kInstance;
    const fs::path target = fs::path(root) / name;
    fs::create_directories(target);
    std::ifstream in(kit / "instance.cfg");
    std::ofstream out(target / "instance.cfg");
    for (std::string line; std::getline(in, line);)
        out << (line.rfind("OWNER", 0) == 0 ? "OWNER = " + owner : line) << "\n";
    for (const char* entry : {"dbdir", "db"})
        if (fs::exists(kit / entry)) fs::copy(kit / entry, target / entry, fs::copy_options::recursive);
}

// A child that holds one index lock until it is told to go.
class Holder {
public:
    Holder(const std::string& index, const char* mode, std::vector<std::string> progress = {})
        : child_(TVX_CTL_LOCK_CHILD, args(index, mode, std::move(progress))) {
        held_ = child_.line() == "held";
    }
    ~Holder() {
        child_.send("go");
        child_.wait();
    }
    bool held() const { return held_; }

private:
    static std::vector<std::string> args(const std::string& index, const char* mode,
                                         std::vector<std::string> progress) {
        std::vector<std::string> a = {hosttest::kInstance, kDatabase, index, mode};
        a.insert(a.end(), progress.begin(), progress.end());
        return a;
    }
    tvxtest::ChildProcess child_;
    bool held_ = false;
};

// Standard output while the object lives.
class Output {
public:
    Output() { ::testing::internal::CaptureStdout(); }
    std::string text() {
        return done_ ? text_ : (done_ = true, text_ = ::testing::internal::GetCapturedStdout());
    }
    ~Output() { text(); }

private:
    bool done_ = false;
    std::string text_;
};

inline std::string joined(const std::list<std::string>& pieces) {
    std::string all;
    for (const std::string& piece : pieces) all += piece;
    return all;
}

// The scratch instance directory, the holder and the lock service, once for
// the program: a holder that stopped cannot start again under its name.
class ControlWorld : public ::testing::Environment {
public:
    void SetUp() override {
        if (!hosttest::useTestInstance()) return;
        tvxtest::useOwnInstance("CTL");
        hostSetInstanceName(hosttest::kInstance);
        root_ = std::make_unique<tvxtest::ScratchDir>("tvxctl");
        // A program started here is in the namespace's instance.
        copyInstance(root_->path(), hosttest::kInstance, processUser());
        copyInstance(root_->path(), ::getenv("XDQINSTANCE"), processUser());
        ::setenv("XDQ_ROOT", root_->path().c_str(), 1);
        holder_ = std::make_unique<lmproc::HolderThread>(hosttest::kInstance);
        const std::string config = root_->file("xdqextlm.cfg");
        std::ofstream(config) << "<DEFAULT UWAIT=\"1\" UATTEMPT=\"2\" SWAIT=\"1\" SATTEMPT=\"2\"/>\r\n";
        TVXLM_LOCK_ERROR e{0, 0};
        if (holder_->up()) TvxStartLockingService(hosttest::kInstance, "TEXT", config.c_str(), &service, &e);
    }
    void TearDown() override {
        TVXLM_LOCK_ERROR e{0, 0};
        if (service != nullptr) TvxStopLockingService(TVXLM_STOP_FORCE{1}, &service, &e);
        if (service != nullptr) TvxDiscardLockingService(&service, &e);
        holder_.reset();
        ::setenv("XDQ_ROOT", hosttest::kitRoot().c_str(), 1);
        root_.reset();
    }

    static inline void* service = nullptr;

private:
    std::unique_ptr<tvxtest::ScratchDir> root_;
    std::unique_ptr<lmproc::HolderThread> holder_;
};

inline ::testing::Environment* const kWorld = ::testing::AddGlobalTestEnvironment(new ControlWorld);

class ControlDb : public locktest::LockTable {
protected:
    void SetUp() override {
        LockTable::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(service_, nullptr) << "no lock service";
        TVXLM_LOCK_ERROR e{0, 0};
        ASSERT_EQ(TvxDestroyLockEntry(service_, kDatabase.c_str(), nullptr, &e), TVXLM_RC_OK) << e.reasonCode;
        insertIndex("IX000001", "USR", "IDX1");
        insertIndex("IX000002", sessionUser(), "IDX2");
    }

    // The user of the session, in the host's form.
    const std::string& sessionUser() const { return conn_->getUserIdentifier(); }

    // The locks of the database as "<index>:<S count>[U]" in table order.
    static std::string locks() {
        TVXLM_LOCK_STATUS* status = nullptr;
        TVXLM_LOCK_ERROR e{0, 0};
        if (TvxGetLockingStatus(service_, kDatabase.c_str(), nullptr, &status, &e) != TVXLM_RC_OK)
            return "failed";
        std::string text;
        for (uint32_t i = 0; i < status->uIndexCount; ++i) {
            const TVXLM_STATUS_INDEX& x = status->pIndexes[i];
            text += (text.empty() ? "" : " ") + std::string(x.indexName) + ":" +
                    std::to_string(x.SLockCount) + (x.pULock != nullptr ? "U" : "");
        }
        TvxFreeStatusMemory(status);
        return text;
    }

    static inline void*& service_ = ControlWorld::service;
};

// The cache of IDX1 (64 MiB) as activation makes it, in the cache directory
// of partition 0; removed at the end.
class ControlCacheDb : public ControlDb {
protected:
    void SetUp() override {
        ControlDb::SetUp();
        if (HasFatalFailure()) return;
        TvxError error;
        directory_ = std::make_unique<TvxGlobalSharedMemory>(hosttest::kInstance, 0, error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
    }
    void TearDown() override {
        if (cache_ != nullptr) {
            TvxError error;
            cache_->destroyIndexSharedMemory(kDatabase, "USR", "IDX1", *directory_, error);
            cache_.reset();
        }
        directory_.reset();
        ControlDb::TearDown();
    }
    void activate() {
        TvxIndexCacheDefinition d;
        d.indexIdentifier = "IX000001";
        d.indexDirectory = "/idx/dir";
        d.workDirectory = "/work/dir";
        d.ccsid = 1208;
        d.cacheMaximum = 64;
        d.cachePctFree = 10;
        d.maxKeyLength = 4096;
        d.resultTable = &columns_;
        d.indexSchema = "USR";
        d.indexName = "IDX1";
        TvxError error;
        cache_.reset(TvxIndexSharedMemory::createIndexSharedMemory(d, *conn_, 100, *directory_, error));
        ASSERT_NE(cache_, nullptr) << describe(error);
    }

    idxshmtest::Columns columns_{idxshmtest::kKey, idxshmtest::kTitle};
    std::unique_ptr<TvxGlobalSharedMemory> directory_;
    std::unique_ptr<TvxIndexSharedMemory> cache_;
};

}  // namespace ctltest
