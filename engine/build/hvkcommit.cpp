/* The commit that moves a new or changed index into place, its recovery by
 * the next writer, and the run markers and linked copies of maintenance
 * runs (layout and steps: hvkcommit.h). */
#include "hvkcommit.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "hvkbuf.h"
#include "hvkgen.h"
#include "hvkidesc.h"
#include "hvkpath.h"
#include "hvksnap.h"
#include "hvkstatus.h"
#include "hvktemp.h"

namespace {

std::atomic<int (*)(int)> g_stepHook{nullptr};

bool exists(const char* path) { return access(path, F_OK) == 0; }

/* Removes the copy of an index that a commit set aside, or an unfinished
 * new one, whole: both are the engine's own directories (an extension's
 * copy holds links into the live index or files the run replaced). */
void dropCopy(const char* dir, const char* name, HvkStatus* status) {
    char path[HVK_IDX_PATH];
    if (hvk_PathJoin(path, sizeof path, dir, name) != 0) return;
    int e = hvk_TreeRemove(path);
    if (e != 0 && status->retcode == 0) hvk_StatusFile(status, HVK_RC_DELETE, 2124, path, e);
}

bool step(int n) {
    int (*h)(int) = g_stepHook.load();
    return h == nullptr || h(n) == 0;
}

void paths(const char* outdir, const char* name, char* live, char* old, char* journal) {
    hvk_PathJoin(live, HVK_IDX_PATH, outdir, name);
    snprintf(old, HVK_IDX_PATH + 8, "%s%%old", live);
    snprintf(journal, HVK_IDX_PATH + 8, "%s%%commit", live);
}

void markerPath(const char* outdir, const char* name, char* out) {
    char live[HVK_IDX_PATH];
    hvk_PathJoin(live, sizeof live, outdir, name);
    snprintf(out, HVK_IDX_PATH + 8, "%s%%run", live);
}

/* The first line of a small file (a journal, a run marker) and, when
 * asked, its second; empty when the file cannot be read. */
void firstLine(const char* path, char* out, size_t cap, char* second = nullptr, size_t secondCap = 0) {
    out[0] = '\0';
    if (second != nullptr) second[0] = '\0';
    if (FILE* f = fopen(path, "rb")) {
        if (fgets(out, static_cast<int>(cap), f) == nullptr) out[0] = '\0';
        if (second != nullptr && fgets(second, static_cast<int>(secondCap), f) == nullptr) second[0] = '\0';
        fclose(f);
        out[strcspn(out, "\r\n")] = '\0';
        if (second != nullptr) second[strcspn(second, "\r\n")] = '\0';
    }
}

/* The work files W/T.* of the run whose temporary index is T. */
void dropWorkFiles(const char* wrkdir, const char* tempname, HvkStatus* status) {
    DIR* d = ::opendir(wrkdir);
    if (d == nullptr) return;
    const size_t n = strlen(tempname);
    while (const dirent* e = ::readdir(d)) {
        if (strncmp(e->d_name, tempname, n) != 0 || e->d_name[n] != '.') continue;
        char path[HVK_IDX_PATH];
        if (hvk_PathJoin(path, sizeof path, wrkdir, e->d_name) != 0) continue;
        int err = hvk_TreeRemove(path);
        if (err != 0 && status->retcode == 0) hvk_StatusFile(status, HVK_RC_DELETE, 2124, path, err);
    }
    ::closedir(d);
}

void runMarkerWrite(const char* outdir, const char* idxname, const char* tempname, const char* wrkdir,
                    HvkStatus* status) {
    char marker[HVK_IDX_PATH + 8];
    markerPath(outdir, idxname, marker);
    FILE* f = fopen(marker, "wb");
    bool ok = f != nullptr && fprintf(f, "%s\n", tempname) > 0;
    if (ok && wrkdir != nullptr && wrkdir[0] != '\0') ok = fprintf(f, "%s\n", wrkdir) > 0;
    if (f != nullptr) ok = (fclose(f) == 0) && ok && hvk_SyncPath(marker) == 0 && hvk_SyncPath(outdir) == 0;
    if (!ok) hvk_FailFiles(status, HVK_RC_WRITE, 3218, marker, nullptr);
}

/* A bare name of the index's own temporary scheme, never the index itself. */
bool tempNameOk(const char* temp, const char* idxname) {
    return temp[0] != '\0' && strchr(temp, '/') == nullptr && strcmp(temp, ".") != 0 &&
           strcmp(temp, "..") != 0 && strcmp(temp, idxname) != 0 && strchr(temp, '!') != nullptr;
}

}  // namespace

void hvk_CommitSetStepHook(int (*hook)(int)) { g_stepHook.store(hook); }

void hvk_IndexCommit(const char* outdir, const char* tempname, const char* idxname, char op,
                     HvkStatus* status) {
    char live[HVK_IDX_PATH], old[HVK_IDX_PATH + 8], journal[HVK_IDX_PATH + 8], temp[HVK_IDX_PATH];
    paths(outdir, idxname, live, old, journal);
    hvk_PathJoin(temp, sizeof temp, outdir, tempname);
    // The new index is durable before the journal names it: from then on a
    // crash leaves a whole index on either side of every step.
    hvk_TreeSync(temp, status);
    if (status->retcode) return;
    FILE* j = fopen(journal, "wb");
    if (j == nullptr) return (void)hvk_FailFiles(status, HVK_RC_OPEN, 2213, journal, nullptr);
    bool ok = fprintf(j, op == 'A' ? "%s\nA\n" : "%s\n", tempname) > 0;
    ok = (fclose(j) == 0) && ok;
    ok = ok && hvk_SyncPath(journal) == 0 && hvk_SyncPath(outdir) == 0;
    if (!ok || !step(HVK_COMMIT_JOURNAL)) {
        hvk_FailFiles(status, HVK_RC_WRITE, 2214, journal, nullptr);
        hvk_RemoveOnce(journal);
        return;
    }
    // The live index's readers learn of the change before it begins.
    HvkIndexChange change(outdir, idxname);
    bool hadOld = exists(live);
    if (hadOld) {
        if (!step(HVK_COMMIT_ASIDE) || hvk_RenameFile(live, old) != 0) {
            hvk_FailFiles(status, HVK_RC_RENAME, 1806, live, old);
            hvk_RemoveOnce(journal);
            return;
        }
    }
    if (!step(HVK_COMMIT_MOVE_IN) || hvk_RenameFile(temp, live) != 0) {
        hvk_FailFiles(status, HVK_RC_RENAME, 1806, temp, live);
        // The old index goes back; only the new one is given up.
        if (!hadOld || hvk_RenameFile(old, live) == 0) hvk_RemoveOnce(journal);
        return;
    }
    if (hvk_SyncPath(outdir) != 0) {
        // The renames may not last: the commit is undone and reported.
        hvk_FailFiles(status, HVK_RC_WRITE, 3217, outdir, nullptr);
        if (hvk_RenameFile(live, temp) == 0 && (!hadOld || hvk_RenameFile(old, live) == 0))
            hvk_RemoveOnce(journal);
        return;
    }
    if (hadOld) {
        // The new index is in place: a copy aside that cannot go now is
        // removed by the next run, which the journal tells how.
        HvkStatus st{};
        if (step(HVK_COMMIT_DROP_OLD)) {
            char oldname[HVK_IDX_TEXT + 8];
            snprintf(oldname, sizeof oldname, "%s%%old", idxname);
            dropCopy(outdir, oldname, &st);
        }
        if (exists(old)) return;
    }
    if (step(HVK_COMMIT_DONE)) {
        hvk_RemoveOnce(journal);
        (void)hvk_SyncPath(outdir);
    }
}

void hvk_MoveJournalWrite(const char* dir, const char* name, const char* target, HvkStatus* status) {
    char journal[HVK_IDX_PATH + 8];
    hvk_MoveJournalPath(dir, name, journal, sizeof journal);
    FILE* f = fopen(journal, "wb");
    bool ok = f != nullptr && fprintf(f, "%s\n", target) > 0;
    if (f != nullptr) ok = (fclose(f) == 0) && ok && hvk_SyncPath(journal) == 0 && hvk_SyncPath(dir) == 0;
    if (!ok) {
        hvk_FailFiles(status, HVK_RC_WRITE, 3224, journal, nullptr);
        hvk_RemoveOnce(journal);
    }
}

void hvk_MoveJournalRemove(const char* dir, const char* name) {
    char journal[HVK_IDX_PATH + 8];
    hvk_MoveJournalPath(dir, name, journal, sizeof journal);
    if (exists(journal) && hvk_RemoveOnce(journal) == 0) (void)hvk_SyncPath(dir);
}

void hvk_RunTempMake(const char* outdir, const char* idxname, const char* wrkdir, char* tempname,
                     HvkStatus* status) {
    tempname[0] = '\0';
    bool announced = false;
    hvk_TempDirMake(tempname, outdir, idxname, status, [&](const char* candidate) {
        announced = true;
        runMarkerWrite(outdir, idxname, candidate, wrkdir, status);
        return status->retcode == 0;
    });
    if (status->retcode == 0) return;
    tempname[0] = '\0';
    if (announced) hvk_RunMarkerRemove(outdir, idxname);
}

void hvk_RunMarkerRemove(const char* outdir, const char* idxname) {
    char marker[HVK_IDX_PATH + 8];
    markerPath(outdir, idxname, marker);
    if (exists(marker)) hvk_RemoveOnce(marker);
}

void hvk_RunTempDrop(const char* outdir, const char* idxname, const char* tempname, HvkStatus* status) {
    dropCopy(outdir, tempname, status);
    hvk_RunMarkerRemove(outdir, idxname);
}

void hvk_RunCopyBegin(const char* outdir, const char* idxname, const char* wrkdir, char* tempname,
                      HvkStatus* status) {
    tempname[0] = '\0';
    hvk_IndexCommitRecover(outdir, idxname, status);
    char live[HVK_IDX_PATH], temp[HVK_IDX_PATH];
    if (status->retcode != 0 || hvk_PathJoin(live, sizeof live, outdir, idxname) != 0 || !exists(live))
        return;
    hvk_RunTempMake(outdir, idxname, wrkdir, tempname, status);
    if (status->retcode != 0) {
        tempname[0] = '\0';
        return;
    }
    hvk_PathJoin(temp, sizeof temp, outdir, tempname);
    hvk_TreeLinkCopy(live, temp, status);
    if (status->retcode != 0) {
        HvkStatus st{};
        hvk_RunTempDrop(outdir, idxname, tempname, &st);
        tempname[0] = '\0';
    }
}

void hvk_RunCopyEnd(const char* outdir, const char* idxname, const char* tempname, bool commit,
                    HvkStatus* status) {
    if (tempname[0] == '\0') return;
    if (commit && status->retcode == 0) hvk_IndexCommit(outdir, tempname, idxname, 'A', status);
    HvkStatus st{};
    if (!commit || status->retcode != 0) hvk_RunTempDrop(outdir, idxname, tempname, &st);
    hvk_RunMarkerRemove(outdir, idxname);
}

void hvk_IndexCommitRecover(const char* outdir, const char* idxname, HvkStatus* status) {
    char live[HVK_IDX_PATH], old[HVK_IDX_PATH + 8], journal[HVK_IDX_PATH + 8];
    paths(outdir, idxname, live, old, journal);
    char oldname[HVK_IDX_TEXT + 8];
    snprintf(oldname, sizeof oldname, "%s%%old", idxname);
    char moved[HVK_IDX_PATH + 8], target[HVK_IDX_PATH];
    hvk_MoveJournalPath(outdir, idxname, moved, sizeof moved);
    char gone[HVK_IDX_PATH + 8];
    snprintf(gone, sizeof gone, "%s%%gone", live);
    if (exists(moved)) {
        // A move that put its copy in place only had the source left to
        // remove: it leaves the name in one rename, then goes as a tree.
        if (hvk_MoveJournalTarget(moved, target, sizeof target) && exists(target) && exists(live)) {
            HvkIndexChange change(outdir, idxname);
            if (exists(gone)) (void)hvk_TreeRemove(gone);
            if (hvk_RenameFile(live, gone) != 0)
                return (void)hvk_FailFiles(status, HVK_RC_RENAME, 1806, live, gone);
        }
        if (hvk_RemoveOnce(moved) != 0)
            return (void)hvk_FailFiles(status, HVK_RC_DELETE, 3219, moved, nullptr);
        (void)hvk_SyncPath(outdir);
    }
    // What cannot be removed stays aside, never in the way of the name.
    if (exists(gone)) (void)hvk_TreeRemove(gone);
    if (exists(journal)) {
        char tempname[HVK_IDX_TEXT];
        firstLine(journal, tempname, sizeof tempname);
        if (!exists(live) && exists(old)) {
            HvkIndexChange change(outdir, oldname);
            if (hvk_RenameFile(old, live) != 0)
                return (void)hvk_FailFiles(status, HVK_RC_RENAME, 1806, old, live);
            if (hvk_SyncPath(outdir) != 0)
                return (void)hvk_FailFiles(status, HVK_RC_WRITE, 3217, outdir, nullptr);
        }
        // The index of the name is whole now: the copy aside and an
        // unfinished new index go, then the journal.
        if (exists(old)) dropCopy(outdir, oldname, status);
        if (tempNameOk(tempname, idxname)) {
            char temp[HVK_IDX_PATH];
            if (hvk_PathJoin(temp, sizeof temp, outdir, tempname) == 0 && exists(temp))
                dropCopy(outdir, tempname, status);
        }
        if (status->retcode != 0 || exists(old)) return;
        if (hvk_RemoveOnce(journal) != 0)
            return (void)hvk_FailFiles(status, HVK_RC_DELETE, 3219, journal, nullptr);
    } else if (exists(old) && exists(live)) {
        dropCopy(outdir, oldname, status);
    }
    // A run that never reached its commit left its temporary index and the
    // work files named after it.
    char marker[HVK_IDX_PATH + 8];
    markerPath(outdir, idxname, marker);
    if (status->retcode != 0 || !exists(marker)) return;
    char tempname[HVK_IDX_TEXT], wrkdir[HVK_IDX_PATH];
    firstLine(marker, tempname, sizeof tempname, wrkdir, sizeof wrkdir);
    if (tempNameOk(tempname, idxname)) {
        dropCopy(outdir, tempname, status);
        if (status->retcode == 0 && wrkdir[0] != '\0') dropWorkFiles(wrkdir, tempname, status);
    }
    if (status->retcode == 0 && hvk_RemoveOnce(marker) != 0)
        hvk_FailFiles(status, HVK_RC_DELETE, 3219, marker, nullptr);
}
