/*
 * Removes, moves and copies the files that make up an index part, building each path from a
 * descriptor and a file code. Errors go into the caller's HvkStatus, and sequences of steps stop
 * at the first one, so several functions expect a clean status on entry or return at once without
 * it. A move tries a rename first; when that fails, hvk_PartRenameFiles copies the part with
 * hvk_PartCopyFiles and then clears the source, or the broken target, with hvk_PartRemoveFiles.
 * Deletion lists and their directory are handled apart from the part's own files.
 */
#include "hvkfset.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <initializer_list>

#include "hvkbuf.h"
#include "hvkpsbr.h"
#include "hvkstatus.h"

namespace {

struct Path {
    char p[HVK_IDX_PATH];
    Path(const HvkIndexDesc* d, uint8_t code) { hvk_MakeIndexPath(p, sizeof p, d, code); }
    bool exists() const { return hvk_Access(p, 0) == 0; }
};

// Removes a file that exists; false (status set) when that fails.
bool removeIfThere(const HvkIndexDesc* d, uint8_t code, int32_t errcode, HvkStatus* status) {
    // A missing file counts as success, so a removal that stopped half way can simply be run
    // again.
    Path path(d, code);
    if (!path.exists()) return true;
    if (hvk_RemoveFile(path.p) == 0) return true;
    hvk_StatusFile(status, HVK_RC_DELETE, errcode, path.p, errno);
    return false;
}

/* Removes a directory that exists. A directory that still holds files (the
 * other sub-part's, the other kind's, a caller's own) stays without error;
 * any other refusal is reported. */
bool removeDirIfThere(const HvkIndexDesc* d, uint8_t code, int32_t errcode, HvkStatus* status) {
    Path path(d, code);
    if (!path.exists() || hvk_RemoveDir(path.p) == 0) return true;
    // POSIX lets rmdir report a non-empty directory as either ENOTEMPTY or EEXIST. ENOENT means it
    // vanished between the test and the removal.
    if (errno == ENOTEMPTY || errno == EEXIST || errno == ENOENT) return true;
    hvk_StatusFile(status, HVK_RC_RMDIR, errcode, path.p, errno);
    return false;
}

// Only these generations are treated as having a part directory, which can be removed or renamed
// as a whole; the others are moved file by file.
bool isPartGeneration(const HvkIndexDesc* d) { return d->generation >= 0 && d->generation <= 5; }

int32_t moveDir(HvkIndexDesc* from, HvkIndexDesc* to, uint8_t code, int32_t errcode, HvkStatus* status) {
    Path src(from, code), dst(to, code);
    int32_t rc = hvk_Access(src.p, 0);
    // A missing source returns the access test's value and leaves status alone, so a nonzero
    // result does not by itself mean that an error was recorded.
    if (rc != 0) return rc;
    if (status->retcode != 0) return status->retcode;
    if (hvk_RenameFile(src.p, dst.p) != 0) {
        // Saved first, as setting the status may change errno.
        int e = errno;
        hvk_StatusSet(status, HVK_RC_RENAME, errcode, src.p, dst.p, 0);
        status->system_errno = e;
        return HVK_RC_RENAME;
    }
    return 0;
}

// Moves one file beside the index (work and section files): rename, else
// copy and remove the source once the copy is whole.
void moveFile(HvkIndexDesc* from, HvkIndexDesc* to, uint8_t code, HvkStatus* status) {
    Path src(from, code), dst(to, code);
    if (dst.exists()) (void)hvk_RemoveFile(dst.p);
    if (hvk_RenameFile(src.p, dst.p) == 0) return;
    hvk_CopyFile(src.p, dst.p, status);
    // Relies on the callers passing a clean status: an older error here would keep the source even
    // after a whole copy.
    if (status->retcode == 0) (void)hvk_RemoveFile(src.p);
}

}  // namespace

int32_t hvk_PartRemoveFiles(HvkIndexDesc* d, HvkStatus* status) {
    // A descriptor without an index name stands for no part and counts as removed, before any path
    // is built from it.
    if (d->indexName[0] == '\0') return 0;
    static const struct {
        uint8_t code;
        int32_t err;
    } kFiles[] = {
        {HVK_K_SECOND, 2305}, {HVK_K_SC, 2306}, {HVK_K_NC, 2307}, {HVK_K_LC, 2331}, {HVK_K_MAIN, 2304}};
    // The main file comes last in the table, so a removal that fails earlier leaves it in place.
    for (const auto& f : kFiles)
        if (!removeIfThere(d, f.code, f.err, status)) return status->retcode;
    if (isPartGeneration(d) && !removeDirIfThere(d, HVK_K_PARTDIR, 3210, status)) return status->retcode;
    return 0;
}

void hvk_IndexDeleteFiles(HvkIndexDesc* d0, HvkIndexDesc* d1, HvkStatus* status) {
    if (hvk_PartRemoveFiles(d0, status) != 0) return;
    if (hvk_PartRemoveFiles(d1, status) != 0) return;
    if (d0->generation == HVK_GEN_MAIN) {
        hvk_IndexFilesDelete(d0, status);
        if (status->retcode != 0) return;
        if (!removeIfThere(d0, HVK_K_STOP, 2113, status)) return;
    }
    // Both parts' deletion lists: the supplementary part's list lies beside
    // the main part's in the one deletion directory.
    if (!removeIfThere(d0, HVK_K_DEL, 2116, status)) return;
    if (!removeIfThere(d1, HVK_K_DEL, 2116, status)) return;
    // The directories follow their contents, inner before outer. One that still holds something
    // stays without an error.
    if (!removeDirIfThere(d0, HVK_K_DELDIR, 3211, status)) return;
    removeDirIfThere(d0, HVK_K_INDEXDIR, 3212, status);
}

void hvk_DelListsRemove(HvkIndexDesc* first, HvkIndexDesc* second, HvkStatus* status) {
    if (!removeIfThere(first, HVK_K_DEL, 1808, status)) return;
    if (!removeIfThere(second, HVK_K_DEL, 1808, status)) return;
    // Stricter than removeDirIfThere: a directory that still holds files is reported as 1809 here.
    Path dir(first, HVK_K_DELDIR);
    if (dir.exists() && hvk_RemoveDir(dir.p) != 0) hvk_StatusFile(status, HVK_RC_RMDIR, 1809, dir.p, errno);
}

void hvk_PartLeftoversRemove(HvkIndexDesc* const live[4], HvkIndexDesc* const fresh[4], HvkStatus* status) {
    HvkIndexDesc old[4];
    // Even entries are main parts and odd ones supplementary parts, which decides the set-aside
    // generation each gets.
    for (int i = 0; i < 4; ++i)
        old[i] = hvk_IndexDescAside(live[i], i % 2 == 0 ? HVK_GEN_OLD_MAIN : HVK_GEN_OLD_SUPP);
    for (HvkIndexDesc& o : old)
        if (hvk_PartRemoveFiles(&o, status) != 0 || status->retcode != 0) return;
    if (fresh != nullptr)
        for (int i = 0; i < 4; ++i)
            if (hvk_PartRemoveFiles(fresh[i], status) != 0 || status->retcode != 0) return;
    // Lists are removed for entries 0 and 1 only, the two parts of sub-part 0; hvk_PartCopyFiles
    // likewise copies a list only for sub-part 0.
    hvk_DelListsRemove(&old[0], &old[1], status);
    if (status->retcode != 0 || fresh == nullptr) return;
    hvk_DelListsRemove(fresh[0], fresh[1], status);
}

int32_t hvk_PartDirMove(HvkIndexDesc* from, HvkIndexDesc* to, HvkStatus* status) {
    return moveDir(from, to, HVK_K_PARTDIR, 1806, status);
}

int32_t hvk_DelListMove(HvkIndexDesc* from, HvkIndexDesc* to, HvkStatus* status) {
    return moveDir(from, to, HVK_K_DELDIR, 1807, status);
}

int32_t hvk_PartRenameFiles(HvkIndexDesc* from, HvkIndexDesc* to, HvkStatus* status) {
    if (status->retcode != 0) return status->retcode;
    if (isPartGeneration(from)) {
        Path src(from, HVK_K_PARTDIR), dst(to, HVK_K_PARTDIR);
        if (src.exists()) {
            // A directory cannot be renamed onto one that still holds files, so the target part is
            // cleared first.
            if (hvk_PartRemoveFiles(to, status) != 0) return status->retcode;
            if (hvk_RenameFile(src.p, dst.p) != 0) {
                // Another volume, say: copy the whole part, and give up the
                // source only when the copy is complete.
                hvk_PartDirsMake(to, status);
                // Also catches a failure to make the directories: the copy returns at once when
                // status already holds an error.
                if (hvk_PartCopyFiles(from, to, status) != 0) {
                    // The clean-up reports into a status of its own, so that the caller sees why
                    // the copy failed.
                    HvkStatus scratch{};
                    hvk_PartRemoveFiles(to, &scratch);
                    return status->retcode;
                }
                return hvk_PartRemoveFiles(from, status);
            }
        }
        hvk_IndexFilesRename(from, to, status);
        return status->retcode;
    }
    if (Path(from, HVK_K_SECOND).exists()) {
        moveFile(from, to, HVK_K_SECOND, status);
        if (status->retcode != 0) return status->retcode;
    }
    Path srcMain(from, HVK_K_MAIN);
    // Without a main file the access test's value is returned and no error is recorded.
    int32_t rc = hvk_Access(srcMain.p, 0);
    if (rc != 0) return rc;
    moveFile(from, to, HVK_K_MAIN, status);
    return status->retcode;
}

int32_t hvk_PartCopyFiles(HvkIndexDesc* from, HvkIndexDesc* to, HvkStatus* status) {
    if (status->retcode != 0) return status->retcode;
    // Does not test whether the source exists, so a file that is optional must be checked before
    // the call.
    auto copy = [&](uint8_t code) {
        Path src(from, code), dst(to, code);
        hvk_CopyFile(src.p, dst.p, status);
        return status->retcode == 0;
    };
    if (!copy(HVK_K_MAIN)) return status->retcode;
    // The second file decides the layout: with it, it is the only further file of the part;
    // without it, the index files and the three block files are copied instead.
    if (!Path(from, HVK_K_SECOND).exists()) {
        hvk_IndexFilesCopy(from, to, status);
        if (status->retcode != 0) return status->retcode;
        for (uint8_t code : {HVK_K_SC, HVK_K_NC, HVK_K_LC})
            if (!copy(code)) return status->retcode;
    } else if (!copy(HVK_K_SECOND)) {
        return status->retcode;
    }
    if (from->subPart == 0 && Path(from, HVK_K_DEL).exists()) {
        // The deletion directory is separate from the part directory the caller has made, so it is
        // made here.
        Path dir(to, HVK_K_DELDIR);
        hvk_MakeDirs(dir.p);
        if (!copy(HVK_K_DEL)) return status->retcode;
    }
    return 0;
}

void hvk_CopyFile(const char* from, const char* to, HvkStatus* status) {
    HvkBufFile* src = hvk_BufOpen(from, "rb");
    if (src == nullptr) {
        int e = errno;
        hvk_StatusSet(status, HVK_RC_OPEN, 228, from, nullptr, 0);
        status->system_errno = e;
        return;
    }
    HvkBufFile* dst = hvk_BufOpen(to, "wb");
    if (dst == nullptr) {
        int e = errno;
        hvk_BufClose(src);
        hvk_StatusSet(status, HVK_RC_OPEN, 229, to, nullptr, 0);
        status->system_errno = e;
        return;
    }
    // One buffer for each thread keeps 8 KB off the stack and lets threads copy at the same time
    // without mixing their data.
    static thread_local uint8_t piece[8192];
    bool failed = false;
    for (;;) {
        // A short read is normal and only 0 ends the loop: 20000 bytes come as 8192, 8192 and
        // 3616, then 0, where the end-of-file test tells the end from an error.
        uint32_t n = hvk_BufRead(piece, 1, sizeof piece, src);
        if (n == 0) {
            if (hvk_BufEof(src)) break;
            int e = errno;
            hvk_StatusSet(status, HVK_RC_READ, 230, from, nullptr, 0);
            status->system_errno = e;
            failed = true;
            break;
        }
        if (hvk_BufWrite(piece, 1, n, dst) != n) {
            int e = errno;
            hvk_StatusSet(status, HVK_RC_WRITE, 231, to, nullptr, 0);
            status->system_errno = e;
            failed = true;
            break;
        }
    }
    hvk_BufClose(src);
    // The close stands first in the condition so that it runs after a failed copy too. Its result
    // counts because buffered data may reach the file only now.
    if (hvk_BufClose(dst) != 0 && !failed) {
        failed = true;
        if (status->retcode == 0) hvk_StatusFile(status, HVK_RC_CLOSE, 247, to, errno);
    }
    // Comes after the close, so that a partial target is not left to be taken for a whole file.
    if (failed) (void)hvk_RemoveFile(to);
}
