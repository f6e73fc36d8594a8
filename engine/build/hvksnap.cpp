#include "hvksnap.h"

#include <errno.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "hvkbuf.h"
#include "hvkstatus.h"

namespace fs = std::filesystem;

namespace {

bool copyTree(const fs::path& from, const fs::path& to, HvkStatus* status) {
    std::error_code ec;
    fs::directory_iterator it(from, ec);
    if (ec) {
        hvk_StatusFile(status, HVK_RC_OPEN, 2119, from.c_str(), ec.value());
        return false;
    }
    for (const fs::directory_entry& e : it) {
        const fs::path dst = to / e.path().filename();
        fs::file_status st = e.symlink_status(ec);
        if (ec) {
            hvk_StatusFile(status, HVK_RC_OPEN, 2119, e.path().c_str(), ec.value());
            return false;
        }
        if (fs::is_directory(st)) {
            if (hvk_MakeDir(dst.c_str(), 0700) != 0) {
                hvk_StatusFile(status, HVK_RC_MKDIR, 2120, dst.c_str(), errno);
                return false;
            }
            if (!copyTree(e.path(), dst, status)) return false;
            continue;
        }
        if (fs::is_symlink(st)) {
            fs::copy_symlink(e.path(), dst, ec);
        } else {
            fs::create_hard_link(e.path(), dst, ec);
            // A file system without links gets a copy of its own.
            if (ec) fs::copy_file(e.path(), dst, ec);
        }
        if (ec) {
            hvk_StatusFile(status, HVK_RC_WRITE, 2121, dst.c_str(), ec.value());
            return false;
        }
    }
    return true;
}

// The writeback of every file started at once, so that their syncs wait
// for the device once rather than file by file.
void startTree(const fs::path& at) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(at, ec)) {
        fs::file_status st = e.symlink_status(ec);
        if (ec) return;
        if (fs::is_directory(st))
            startTree(e.path());
        else if (fs::is_regular_file(st))
            hvk_StartWriteback(e.path().c_str());
    }
}

// Files first, then the directory that names them.
bool syncTree(const fs::path& at, HvkStatus* status) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(at, ec)) {
        fs::file_status st = e.symlink_status(ec);
        if (ec) break;
        if (fs::is_symlink(st)) continue;
        if (fs::is_directory(st) ? !syncTree(e.path(), status) : hvk_SyncPath(e.path().c_str()) != 0) {
            if (status->retcode == 0) hvk_StatusFile(status, HVK_RC_WRITE, 3215, e.path().c_str(), errno);
            return false;
        }
    }
    if (ec) {
        hvk_StatusFile(status, HVK_RC_OPEN, 3216, at.c_str(), ec.value());
        return false;
    }
    if (hvk_SyncPath(at.c_str()) != 0) {
        hvk_StatusFile(status, HVK_RC_WRITE, 3215, at.c_str(), errno);
        return false;
    }
    return true;
}

}  // namespace

void hvk_TreeSync(const char* path, HvkStatus* status) {
    if (status->retcode != 0) return;
    startTree(fs::path(path));
    syncTree(fs::path(path), status);
}

void hvk_TreeStartWriteback(const char* path) { startTree(fs::path(path)); }

void hvk_TreeLinkCopy(const char* from, const char* to, HvkStatus* status) {
    if (status->retcode != 0) return;
    copyTree(fs::path(from), fs::path(to), status);
}
