/*
 * Brings an interrupted replacement of a dictionary's files to one of two ends, the new set or the
 * old one. The journal pairs each new file's path with its final path, and its completeness
 * decides: cnet_RecoverSwitch repeats the renames of a whole journal, and otherwise deletes the
 * new and work files and keeps the old dictionary. The journal goes only after the other steps
 * have succeeded, so a recovery that fails can be run again. cnet_ReadLock starts one itself when
 * it finds a journal but no dictionary.
 */
#include "cnet_switch.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "cnet_itemindex.h"
#include "cnet_sorter.h"

namespace {

// Used with sizeof, which counts the NUL: the mark takes 11 bytes and the first path starts at
// offset 11.
constexpr char kMagic[] = "CNETSWITCH";

bool writeAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        // A short write is continued from where it ended; a result of 0 counts as failure, which
        // keeps the loop from spinning.
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// The journal's renames: NUL-terminated source and target paths, one pair
// for each file of the set. A journal cut short (empty, torn within a
// path or short of a pair) never committed: no rename followed it.
bool readJournal(const char* path, std::vector<std::pair<std::string, std::string>>* out) {
    FILE* f = fopen(path, "rb");
    if (f == nullptr) return false;
    std::string all;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) all.append(buf, n);
    fclose(f);
    if (all.compare(0, sizeof kMagic, kMagic, sizeof kMagic) != 0) return false;
    std::vector<std::string> parts;
    for (size_t at = sizeof kMagic; at < all.size();) {
        const size_t end = all.find('\0', at);
        // The last path needs its NUL too: without it there is no telling whether the path is
        // whole.
        if (end == std::string::npos) return false;
        parts.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    if (parts.size() != 2 * CNET_SLOTS) return false;
    for (size_t i = 0; i < parts.size(); i += 2) out->push_back({parts[i], parts[i + 1]});
    return true;
}

}  // namespace

bool cnet_JournalPath(const char* name, const char* dir, char* out) {
    return cnet_LockPath(name, dir, ".$cm", out);
}

bool cnet_JournalExists(const char* name, const char* dir) {
    char path[CNET_PATH_FIELD];
    return cnet_JournalPath(name, dir, path) && access(path, F_OK) == 0;
}

// The files of from must be complete before this call, because once the journal is whole a
// recovery goes forward with its renames.
void cnet_WriteJournal(const char* path, const HvkCNETDictionary* from, const HvkCNETDictionary* to,
                       HvkCNETStatus* st) {
    std::string text(kMagic, sizeof kMagic);
    for (int s = 0; s < CNET_SLOTS; ++s) {
        text.append(from->slot[s].path).push_back('\0');
        text.append(to->slot[s].path).push_back('\0');
    }
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return cnet_FailFile(st, HVK_CNET_RC_OPEN, 4363, path);
    if (cnet_Step(CNET_STEP_JOURNAL_CREATED) != 0) {
        close(fd);
        unlink(path);
        return cnet_Fail(st, HVK_CNET_RC_INTERNAL, CNET_EC_STEP);
    }
    // The contents are synced first and the directory holding the name after that; the caller may
    // start renaming only when both are done.
    const bool ok = writeAll(fd, text.data(), text.size()) && fsync(fd) == 0;
    close(fd);
    if (!ok) {
        unlink(path);
        return cnet_FailFile(st, HVK_CNET_RC_WRITE, 4363, path);
    }
    cnet_SyncDirectoryOf(path);
}

void cnet_ApplyJournal(const char* path, HvkCNETStatus* st) {
    std::vector<std::pair<std::string, std::string>> renames;
    if (!readJournal(path, &renames)) return cnet_FailFile(st, HVK_CNET_RC_INTEGRITY, CNET_EC_CORRUPT, path);
    for (const auto& [from, to] : renames) {
        // A missing source counts as already renamed. If an earlier pass stopped after two files,
        // this one skips them and goes on with the third.
        if (access(from.c_str(), F_OK) != 0) continue;
        if (rename(from.c_str(), to.c_str()) != 0 && rename(from.c_str(), to.c_str()) != 0)
            return cnet_FailFile(st, HVK_CNET_RC_RENAME, 4360, from.c_str(), to.c_str());
    }
    // Each target's directory is synced, as the targets need not share one.
    for (const auto& r : renames) cnet_SyncDirectoryOf(r.second.c_str());
}

void cnet_RemoveJournal(const char* path) {
    if (unlink(path) == 0) cnet_SyncDirectoryOf(path);
}

namespace {

// What a switch left that never committed: the old dictionary stands. Its
// new files, work files and journal go, without the replace lock; ".lk3"
// comes back if it is missing while the dictionary is complete.
void discardSwitch(const char* name, const char* dir, const char* journal, HvkCNETStatus* st) {
    auto files = std::make_unique<HvkCNETDictionary>();
    for (int set : {CNET_SET_NEW, CNET_SET_WORK}) {
        if (cnet_SetupDictionary(files.get(), name, dir, set)) cnet_RemoveDictionaryFiles(files.get(), st);
    }
    // Initialised only for its paths: nothing is open or allocated, so Remove just deletes the
    // work files.
    auto sorter = std::make_unique<HvkCNETSorter>();
    if (cnet_SorterInit(sorter.get(), name, dir)) cnet_SorterRemove(sorter.get(), st);
    // What cannot go stays with the journal: the next recovery repeats.
    if (cnet_HasError(st)) return;
    cnet_RemoveJournal(journal);
    // A status of its own keeps a failed probe from being reported as a failed recovery.
    HvkCNETStatus probe;
    cnet_ClearStatus(&probe);
    if (cnet_DictionaryExists(name, dir, nullptr, &probe) == 1) cnet_RestoreCompletionMarker(name, dir, st);
}

}  // namespace

void cnet_RecoverSwitch(const HvkCNETOptions* opt, const char* name, const char* dir, bool wait,
                        HvkCNETStatus* st) {
    char journal[CNET_PATH_FIELD];
    if (!cnet_JournalPath(name, dir, journal)) return cnet_Fail(st, HVK_CNET_RC_NAME, CNET_EC_PATH_FIT);
    std::vector<std::pair<std::string, std::string>> renames;
    // This reading only tells a whole journal from a short or absent one; cnet_ApplyJournal reads
    // it again under the replace lock.
    if (!readJournal(journal, &renames)) return discardSwitch(name, dir, journal, st);
    CnetLockState replace;
    cnet_LockStateInit(&replace);
    if (wait) {
        cnet_Lock(opt, CNET_LOCK_REPLACE, name, dir, &replace, st);
    } else {
        cnet_LockReplaceNow(name, dir, &replace, st);
    }
    // Returning here leaves the journal in place for a later recovery.
    if (cnet_HasError(st)) return cnet_Release(CNET_LOCK_REPLACE, name, dir, &replace, nullptr);
    cnet_ApplyJournal(journal, st);
    auto final = std::make_unique<HvkCNETDictionary>();
    if (!cnet_HasError(st) && !cnet_SetupDictionary(final.get(), name, dir, CNET_SET_LIVE))
        cnet_Fail(st, HVK_CNET_RC_NAME, CNET_EC_PATH_FIT);
    // The index is built on the live set, so the renames have to be finished first.
    if (!cnet_HasError(st)) {
        void* handle = cnet_BuildItemIndex(final.get(), opt, st);
        cnet_FinishItemIndex(handle, cnet_HasError(st) ? 'C' : 'G', st);
    }
    if (cnet_HasError(st)) return cnet_Release(CNET_LOCK_REPLACE, name, dir, &replace, nullptr);
    for (int set : {CNET_SET_NEW, CNET_SET_WORK}) {
        // The new dictionary is in place by now, so leftovers that cannot be deleted are not
        // reported.
        if (cnet_SetupDictionary(final.get(), name, dir, set))
            cnet_RemoveDictionaryFiles(final.get(), nullptr);
    }
    HvkCNETSorter* sorter = new HvkCNETSorter;
    if (cnet_SorterInit(sorter, name, dir)) cnet_SorterRemove(sorter, nullptr);
    delete sorter;
    cnet_Release(CNET_LOCK_REPLACE, name, dir, &replace, st);
    // After a failed release the journal stays and the next recovery repeats the work, skipping
    // the renames already made.
    if (!cnet_HasError(st)) cnet_RemoveJournal(journal);
}

void cnet_ReadLock(const char* name, const char* dir, CnetLockState* s, HvkCNETStatus* st) {
    cnet_Lock(nullptr, CNET_LOCK_READ, name, dir, s, st);
    // No dictionary together with a journal means a switch stopped midway; other results go to the
    // caller unchanged.
    if (st->retcode != HVK_CNET_RC_NO_DICTIONARY || !cnet_JournalExists(name, dir)) return;
    HvkCNETStatus scratch;
    cnet_ClearStatus(&scratch);
    CnetLockState update;
    cnet_LockStateInit(&update);
    const HvkCNETOptions quiet{};
    cnet_Lock(&quiet, CNET_LOCK_UPDATE, name, dir, &update, &scratch);
    if (!cnet_HasError(&scratch)) cnet_RecoverSwitch(&quiet, name, dir, false, &scratch);
    cnet_Release(CNET_LOCK_UPDATE, name, dir, &update, nullptr);
    // st still holds the no-dictionary error of the first attempt, which the caller gets when
    // recovery fails.
    if (cnet_HasError(&scratch)) return;
    // The second attempt needs a cleared status, because an earlier error would stay in st; its
    // result, good or bad, then replaces st.
    HvkCNETStatus again;
    cnet_ClearStatus(&again);
    cnet_Lock(nullptr, CNET_LOCK_READ, name, dir, s, &again);
    *st = again;
}
