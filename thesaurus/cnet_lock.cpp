/*
 * Implements the dictionary locks with non-blocking flock() calls on small files, plus a marker
 * file whose mere presence tells readers that the dictionary is complete. cnet_Lock builds the
 * three paths and branches by mode; the modes share attempt(), which makes one try at one file,
 * and differ in which files they take and how long they keep trying. Descriptors live in the
 * caller's CnetLockState, which must be initialized first and passed on to cnet_Release. Replace
 * and clear remove the marker before they wait, which keeps new readers out while the present ones
 * finish.
 */
#include "cnet_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cnet_console.h"
#include "cnet_dictfile.h"
#include "cnet_seams.h"
#include "cnet_status.h"

namespace {

// The waits are counted in whole sleeps, not by a clock: 15000 ms gives at most 15 rounds for
// replace, 3000 ms at most 3 for clear. Time spent inside the attempts is not subtracted.
constexpr uint32_t kSleepMs = 1000;
constexpr int32_t kReplaceWaitMs = 15000;
constexpr int32_t kClearWaitMs = 3000;
constexpr int kReplaceAttempts = 2;
constexpr int kClearAttempts = 10;

struct LockPaths {
    char lk1[CNET_PATH_FIELD];
    char lk2[CNET_PATH_FIELD];
    char lk3[CNET_PATH_FIELD];
    bool build(const char* name, const char* dir) {
        return cnet_LockPath(name, dir, ".lk1", lk1) && cnet_LockPath(name, dir, ".lk2", lk2) &&
               cnet_LockPath(name, dir, ".lk3", lk3);
    }
};

// A failed open or lock: the return code follows the system error number.
void failOpen(HvkCNETStatus* st, int err, int32_t errcode, const char* path) {
    // A lock held elsewhere and a refused permission both report "locked". A missing file gets its
    // own number, two above the caller's: 807 becomes 809, 822 becomes 824.
    if (err == 0 || err == EAGAIN || err == EACCES)
        return cnet_FailFile(st, HVK_CNET_RC_LOCKED, errcode, path);
    if (err == ENOENT) return cnet_FailFile(st, HVK_CNET_RC_INTEGRITY, errcode + 2, path);
    cnet_FailFile(st, HVK_CNET_RC_LOCK, errcode, path);
}

// One open attempt; the status starts clean. *err receives the system error
// number of a failure (EAGAIN when the lock is held or the path no longer
// names the locked file).
int attempt(const char* path, bool exclusive, int32_t errcode, HvkCNETStatus* st, int* err) {
    // Each try wipes the status, so a success after failed tries leaves no error behind, and the
    // last failure is the one reported.
    cnet_ClearStatus(st);
    *err = 0;
    const int fd = open(path, (exclusive ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        *err = errno;
        failOpen(st, *err, errcode, path);
        return -1;
    }
    struct stat held, named;
    // The file can be deleted and re-made between open and flock, which would leave this lock on a
    // file no other process can reach by path. Comparing device and inode after locking detects
    // that; it counts as EAGAIN, so the callers' loops open the new file.
    if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        *err = errno == EWOULDBLOCK ? EAGAIN : errno;
    } else if (fstat(fd, &held) != 0 || stat(path, &named) != 0 || held.st_dev != named.st_dev ||
               held.st_ino != named.st_ino) {
        *err = EAGAIN;
    } else {
        return fd;
    }
    // Closing drops a lock that was obtained on a stale file. The error number was stored before,
    // because close may change errno.
    close(fd);
    failOpen(st, *err, errcode, path);
    return -1;
}

// Creates a lock file with its four characters unless it exists.
void createIfMissing(const char* path, const char* content, int32_t errcode, HvkCNETStatus* st) {
    // O_EXCL makes the existence test and the creation one step, so of two processes only one
    // writes the content; the other gets EEXIST, which is no error here. The file is not locked by
    // this; attempt() opens it again for that.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno != EEXIST) cnet_FailFile(st, HVK_CNET_RC_OPEN, errcode, path);
        return;
    }
    if (write(fd, content, 4) != 4) cnet_FailFile(st, HVK_CNET_RC_WRITE, errcode, path);
    close(fd);
}

// Removes ".lk3"; *removed tells whether this call took it away.
bool removeMarker(const char* lk3, int32_t errcode, bool* removed, HvkCNETStatus* st) {
    *removed = unlink(lk3) == 0;
    // A marker that was already absent is fine too, but removed stays false, so that a later
    // failure does not mark an incomplete dictionary as complete.
    if (*removed || errno == ENOENT) return true;
    cnet_FailFile(st, HVK_CNET_RC_DELETE, errcode, lk3);
    return false;
}

// A lock that failed after taking ".lk3" away puts it back.
void restoreMarker(const char* lk3, bool removed) {
    // The caller's status already holds the reason of the failed lock, so an error while restoring
    // goes to a scratch record and is dropped.
    if (!removed) return;
    HvkCNETStatus scratch;
    cnet_ClearStatus(&scratch);
    createIfMissing(lk3, "CL03", 835, &scratch);
}

void closeQuietly(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

void countdownLine(bool console, bool first, int32_t remainingMs) {
    if (!console) return;
    if (first) {
        fputs("\n", stdout);
        cnet_PrintMessage(nullptr, nullptr, "Waiting to lock the dictionary...\n");
    }
    // The carriage return keeps the cursor on the same line, so each round overwrites the last
    // count; 14000 ms shows as 14sec.
    fprintf(stdout, "          %lusec          \r", static_cast<unsigned long>(remainingMs / 1000));
    fflush(stdout);
}

// Removes the marker, then tries for the exclusive ".lk1" until the readers have left or waitMs is
// used up. On success the marker stays away until cnet_Release re-creates it.
void lockReplace(const HvkCNETOptions* opt, const LockPaths& p, int32_t waitMs, CnetLockState* s,
                 HvkCNETStatus* st) {
    bool removed = false;
    if (!removeMarker(p.lk3, 805, &removed, st)) return;
    HvkCNETStatus scratch;
    cnet_ClearStatus(&scratch);
    // A failure to create the file is not reported here: if it is really missing, the attempt
    // below fails with ENOENT and reports 809.
    createIfMissing(p.lk1, "CL01", 806, &scratch);
    const bool console = cnet_ProgressOn(opt);
    bool slept = false;
    for (int32_t remaining = waitMs;;) {
        int err = 0;
        int fd = attempt(p.lk1, true, 807, st, &err);
        for (int i = 1; fd < 0 && err != 0 && err != ENOENT && i < kReplaceAttempts; ++i)
            fd = attempt(p.lk1, true, 807, st, &err);
        if (fd >= 0) {
            s->fd[0] = fd;
            break;
        }
        // Waiting cannot bring back a missing file, so ENOENT ends the loop at once. With waitMs 0
        // the loop also ends here, before any sleep or console line.
        if (err == 0 || err == ENOENT || remaining < static_cast<int32_t>(kSleepMs)) break;
        countdownLine(console, !slept, remaining);
        cnet_SleepMs(kSleepMs);
        slept = true;
        remaining -= static_cast<int32_t>(kSleepMs);
        if (remaining < static_cast<int32_t>(kSleepMs)) break;
    }
    if (slept && console) {
        fputs("\n", stdout);
        cnet_PrintMessage(nullptr, nullptr,
                          cnet_HasError(st) ? "Cannot lock the dictionary.\n" : "Locked.\n");
    }
    if (cnet_HasError(st)) restoreMarker(p.lk3, removed);
}

// Takes ".lk2" first, which shuts out compilations, and keeps it while waiting for the readers on
// ".lk1". If ".lk1" cannot be had, ".lk2" is given up again and the marker restored.
void lockClear(const LockPaths& p, CnetLockState* s, HvkCNETStatus* st) {
    bool removed = false;
    if (!removeMarker(p.lk3, 815, &removed, st)) return;
    createIfMissing(p.lk2, "CL02", 810, st);
    int err = 0;
    if (!cnet_HasError(st)) s->fd[1] = attempt(p.lk2, true, 812, st, &err);
    // Without ".lk2" the loop body never runs and the error falls through to the cleanup below.
    // Each round makes up to 10 tries before it sleeps.
    for (int32_t remaining = kClearWaitMs; s->fd[1] >= 0;) {
        int fd = -1;
        for (int i = 0; fd < 0 && i < kClearAttempts; ++i) {
            fd = attempt(p.lk1, true, 817, st, &err);
            if (fd < 0 && (err == 0 || err == ENOENT)) break;
        }
        if (fd >= 0) {
            s->fd[0] = fd;
            break;
        }
        if (err == 0 || err == ENOENT) {
            // No ".lk1": nobody reads, the lock holds without it.
            cnet_ClearStatus(st);
            break;
        }
        cnet_SleepMs(kSleepMs);
        remaining -= static_cast<int32_t>(kSleepMs);
        if (remaining < static_cast<int32_t>(kSleepMs)) break;
    }
    if (!cnet_HasError(st)) return;
    closeQuietly(&s->fd[1]);
    restoreMarker(p.lk3, removed);
}

// Readers do not wait: one look at the marker and one try for the shared lock.
void lockRead(const LockPaths& p, CnetLockState* s, HvkCNETStatus* st) {
    if (access(p.lk3, F_OK) != 0) return cnet_FailFile(st, HVK_CNET_RC_NO_DICTIONARY, 820, p.lk3);
    int err = 0;
    s->fd[0] = attempt(p.lk1, false, 822, st, &err);
}

void closeReported(int* fd, int32_t errcode, const char* path, HvkCNETStatus* st, bool* ok) {
    *ok = true;
    if (*fd < 0) return;
    if (close(*fd) != 0) {
        cnet_FailFile(st, HVK_CNET_RC_CLOSE, errcode, path);
        *ok = false;
    }
    *fd = -1;
}

void releaseClear(const LockPaths& p, CnetLockState* s, HvkCNETStatus* st) {
    const struct {
        int slot;
        const char* path;
        int32_t errcode;
    } files[] = {{0, p.lk1, 837}, {1, p.lk2, 838}};
    for (const auto& f : files) {
        // A slot not held is skipped together with its file, as when ".lk1" did not exist at
        // locking time. ".lk3" is not re-created, so readers find no dictionary after a clear.
        if (s->fd[f.slot] < 0) continue;
        bool ok = true;
        closeReported(&s->fd[f.slot], f.errcode, f.path, st, &ok);
        if (unlink(f.path) != 0) cnet_FailFile(st, HVK_CNET_RC_DELETE, f.errcode, f.path);
    }
}

}  // namespace

void cnet_LockStateInit(CnetLockState* s) { s->fd[0] = s->fd[1] = s->fd[2] = -1; }

bool cnet_LockPath(const char* name, const char* dir, const char* ext, char* out) {
    char first[CNET_PATH_FIELD];
    if (!cnet_FirstDirectory(dir, first)) return false;
    const int n = snprintf(out, CNET_PATH_FIELD, "%s/%s%s", first, name, ext);
    // snprintf returns the length it needed, so a value of CNET_PATH_FIELD or more means the path
    // was cut off and must not be used.
    return n >= 0 && n < CNET_PATH_FIELD;
}

void cnet_Lock(const HvkCNETOptions* opt, int mode, const char* name, const char* dir, CnetLockState* s,
               HvkCNETStatus* st) {
    LockPaths p;
    if (mode < CNET_LOCK_UPDATE || mode > CNET_LOCK_READ) return cnet_Fail(st, HVK_CNET_RC_INTERNAL, 4850);
    if (!p.build(name, dir)) return cnet_Fail(st, HVK_CNET_RC_NAME, 4850);
    switch (mode) {
        // The marker and ".lk1" are left alone, so readers carry on during a compilation. A second
        // compilation fails at once instead of waiting.
        case CNET_LOCK_UPDATE: {
            createIfMissing(p.lk2, "CL02", 800, st);
            int err = 0;
            if (!cnet_HasError(st)) s->fd[1] = attempt(p.lk2, true, 802, st, &err);
            return;
        }
        case CNET_LOCK_REPLACE:
            return lockReplace(opt, p, kReplaceWaitMs, s, st);
        case CNET_LOCK_CLEAR:
            return lockClear(p, s, st);
        default:
            return lockRead(p, s, st);
    }
}

void cnet_LockReplaceNow(const char* name, const char* dir, CnetLockState* s, HvkCNETStatus* st) {
    LockPaths p;
    if (!p.build(name, dir)) return cnet_Fail(st, HVK_CNET_RC_NAME, 4850);
    const HvkCNETOptions quiet{};
    // A wait of 0 allows a single round, which still makes up to two tries at ".lk1".
    lockReplace(&quiet, p, 0, s, st);
}

void cnet_RestoreCompletionMarker(const char* name, const char* dir, HvkCNETStatus* st) {
    LockPaths p;
    if (!p.build(name, dir)) return cnet_Fail(st, HVK_CNET_RC_NAME, 4850);
    createIfMissing(p.lk3, "CL03", 835, st);
}

void cnet_Release(int mode, const char* name, const char* dir, CnetLockState* s, HvkCNETStatus* st) {
    LockPaths p;
    if (st != nullptr && cnet_CheckDictionaryNames(name, dir) && p.build(name, dir)) {
        bool ok = true;
        switch (mode) {
            case CNET_LOCK_UPDATE:
                closeReported(&s->fd[1], 831, p.lk2, st, &ok);
                break;
            case CNET_LOCK_REPLACE:
                closeReported(&s->fd[0], 834, p.lk1, st, &ok);
                // The marker returns only after ".lk1" is released; in the other order a reader
                // could see the marker and still find the dictionary locked.
                if (ok) createIfMissing(p.lk3, "CL03", 835, st);
                break;
            case CNET_LOCK_CLEAR:
                releaseClear(p, s, st);
                break;
            case CNET_LOCK_READ:
                closeReported(&s->fd[0], 839, p.lk1, st, &ok);
                break;
            default:
                cnet_Fail(st, HVK_CNET_RC_INTERNAL, 4851);
                break;
        }
    }
    // Closes whatever the state still holds, whichever mode was named. Update and replace locks
    // kept in one state would therefore both be lost by releasing either, so nested locks need a
    // state each.
    for (int& fd : s->fd) closeQuietly(&fd);
}
