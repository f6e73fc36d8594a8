/* hvkCNETregist: checks, the update lock, compilation into the new file
 * set, the item index, and the crash-safe switch (cnet_switch.h). */
#include <string.h>

#include <memory>

#include "cnet_compile.h"
#include "cnet_console.h"
#include "cnet_itemindex.h"
#include "cnet_seams.h"
#include "cnet_sorter.h"
#include "cnet_switch.h"
#include "hvkcnetapi.h"

namespace {

// The replace option is not among the defaults, so a call without options never replaces an
// existing dictionary.
constexpr uint16_t kDefaultFlags = HVK_CNET_OPT_PROGRESS | HVK_CNET_OPT_WARNINGS;

// The first failing check decides the code, and the pointer checks come before the fields are
// read. Only a spec of kind 2 with a nonempty path and format 0 gets through.
void checkArguments(const char* name, const char* dir, const HvkCNETFileSpec* spec,
                    const HvkCNETCodePageBlock* cp, const HvkCNETOptions* opt, const void* rsv,
                    HvkCNETStatus* st) {
    if (!cnet_CheckDictionaryNames(name, dir)) return cnet_Fail(st, HVK_CNET_RC_NAME, 4100);
    if (spec == nullptr || cp == nullptr) return cnet_Fail(st, HVK_CNET_RC_PARAM, 4101);
    if (spec->kind == 1) return cnet_Fail(st, HVK_CNET_RC_PARAM, 4103);
    if (spec->kind != 2) return cnet_Fail(st, HVK_CNET_RC_PARAM, 4105);
    if (spec->path == nullptr || spec->path[0] == '\0') return cnet_Fail(st, HVK_CNET_RC_PARAM, 4104);
    if (spec->format != 0) return cnet_Fail(st, HVK_CNET_RC_PARAM, 4106);
    if (strlen(spec->path) > CNET_NAME_MAX) return cnet_Fail(st, HVK_CNET_RC_PARAM, 4135);
    if (cp->codePage == 0 || cp->codePage > 36) return cnet_Fail(st, HVK_CNET_RC_PARAM, 4107);
    // Option flags above 7 are treated like nonzero reserved bytes.
    const bool reserved =
        rsv != nullptr || cnet_FirstNonZero(spec->rsv1, sizeof spec->rsv1) ||
        cnet_FirstNonZero(spec->rsv2, sizeof spec->rsv2) ||
        cnet_FirstNonZero(spec->rsv3, sizeof spec->rsv3) || cnet_FirstNonZero(cp->rsv, sizeof cp->rsv) ||
        (opt != nullptr && (opt->flags > 7 || cnet_FirstNonZero(opt->rsv, sizeof opt->rsv)));
    if (reserved) cnet_Fail(st, HVK_CNET_RC_RESERVED, 4102);
}

// A step a test stops the registration at.
bool stopped(int step, HvkCNETStatus* st) {
    // A stop is entered as an ordinary error, so it takes the same clean-up path as a real
    // failure.
    if (cnet_Step(step) == 0) return false;
    cnet_Fail(st, HVK_CNET_RC_INTERNAL, CNET_EC_STEP);
    return true;
}

// What one registration holds and how far it has come. cleanUp reads index, journaled and renaming
// to decide what to undo, so each must change right at the step it stands for.
struct Registration {
    const char* name;
    const char* dir;
    const HvkCNETFileSpec* spec;
    const HvkCNETCodePageBlock* cp;
    const HvkCNETOptions* opt;
    HvkCNETDictionary final;
    HvkCNETDictionary fresh; /* extension set 1 */
    HvkCNETDictionary work;  /* extension set 2 */
    CnetLockState update;
    CnetLockState replace;
    char journal[CNET_PATH_FIELD];
    void* index = nullptr;
    bool journaled = false;
    bool renaming = false; /* the switch has begun: the journal must stay */
};

void removeNewFiles(Registration* r) {
    cnet_RemoveDictionaryFiles(&r->fresh, nullptr);
    cnet_RemoveDictionaryFiles(&r->work, nullptr);
}

// Everything after the new set is written: index, journal, switch.
void buildAndSwitch(Registration* r, HvkCNETStatus* st) {
    cnet_PrintMessage(r->opt, nullptr, "Indexing start...\n");
    cnet_LogMessage(r->opt, r->spec->path, "Indexing start...\n");
    r->index = cnet_BuildItemIndex(&r->fresh, r->opt, st);
    if (cnet_HasError(st) || stopped(CNET_STEP_INDEXED, st)) return;
    cnet_WriteJournal(r->journal, &r->fresh, &r->final, st);
    if (cnet_HasError(st)) return;
    r->journaled = true;
    if (stopped(CNET_STEP_JOURNAL, st)) return;
    cnet_Lock(r->opt, CNET_LOCK_REPLACE, r->name, r->dir, &r->replace, st);
    if (cnet_HasError(st) || stopped(CNET_STEP_LOCKED, st)) return;
    void* index = r->index;
    // Cleared before the call, so that cleanUp can't finish the same index a second time if this
    // one fails.
    r->index = nullptr;
    cnet_FinishItemIndex(index, 'G', st);
    if (cnet_HasError(st)) return;
    // Set only after the index was finished without error; a failure up to that point still takes
    // the undo branch of cleanUp.
    r->renaming = true;  // the old index is gone: only forward from here
    if (stopped(CNET_STEP_COMPLETED, st)) return;
    // The new files take the live names while the replace lock is held.
    cnet_RenameDictionaryFiles(&r->fresh, &r->final, st);
    if (cnet_HasError(st)) return;
    cnet_Release(CNET_LOCK_REPLACE, r->name, r->dir, &r->replace, st);
    if (cnet_HasError(st) || stopped(CNET_STEP_READABLE, st)) return;
    // Removed only after the renames and the release have succeeded; until then recovery may need
    // it.
    cnet_RemoveJournal(r->journal);
    r->journaled = false;
    // The result isn't needed, because a stop is already in st, where regist looks for it.
    stopped(CNET_STEP_DONE, st);
}

// Undoes what a failed registration began; the status keeps its first error.
void cleanUp(Registration* r) {
    HvkCNETStatus scratch;
    cnet_ClearStatus(&scratch);
    // A handle still set here belongs to an index that was built but not yet put in place.
    if (r->index != nullptr) cnet_FinishItemIndex(r->index, 'C', nullptr);
    r->index = nullptr;
    if (r->renaming) {
        // The journal stays for recovery; readers see no dictionary meanwhile.
        cnet_Release(CNET_LOCK_REPLACE, r->name, r->dir, &r->replace, nullptr);
    } else {
        // The journal goes before the new files (recovery must never meet
        // half a new set), and ".lk3" comes back at once if the replace lock
        // took it: the old dictionary stays readable.
        if (r->journaled) cnet_RemoveJournal(r->journal);
        if (r->replace.fd[0] >= 0) cnet_Release(CNET_LOCK_REPLACE, r->name, r->dir, &r->replace, &scratch);
        removeNewFiles(r);
    }
    // This release works on the state of the update lock, so it comes before that lock is given up
    // below.
    cnet_Release(CNET_LOCK_CLEAR, r->name, r->dir, &r->update, &scratch);
    cnet_Release(CNET_LOCK_REPLACE, r->name, r->dir, &r->replace, nullptr);
    cnet_Release(CNET_LOCK_UPDATE, r->name, r->dir, &r->update, nullptr);
}

void regist(Registration* r, HvkCNETStatus* st) {
    // Both states are initialized before anything can fail, because the error paths release locks
    // that may never have been taken.
    cnet_LockStateInit(&r->update);
    cnet_LockStateInit(&r->replace);
    if (!cnet_JournalPath(r->name, r->dir, r->journal)) return cnet_Fail(st, HVK_CNET_RC_NAME, 4100);
    // An interrupted switch is finished first, under both locks.
    if (cnet_JournalExists(r->name, r->dir)) {
        // After a successful recovery the update lock is kept, and the registration goes on under
        // it.
        cnet_Lock(r->opt, CNET_LOCK_UPDATE, r->name, r->dir, &r->update, st);
        if (!cnet_HasError(st)) cnet_RecoverSwitch(r->opt, r->name, r->dir, true, st);
        if (cnet_HasError(st)) return cnet_Release(CNET_LOCK_UPDATE, r->name, r->dir, &r->update, nullptr);
    }
    const bool replace = r->opt != nullptr && (r->opt->flags & HVK_CNET_OPT_REPLACE) != 0;
    if (!replace && cnet_DictionaryExists(r->name, r->dir, nullptr, st) == 1)
        cnet_Fail(st, HVK_CNET_RC_DICTIONARY_EXISTS, 4109);
    // An integrity error doesn't return here. It passes through the start messages and the locking
    // and ends the registration at the check before compilation.
    if (cnet_HasError(st) && st->retcode != HVK_CNET_RC_INTEGRITY)
        return cnet_Release(CNET_LOCK_UPDATE, r->name, r->dir, &r->update, nullptr);
    cnet_PrintMessage(r->opt, nullptr, "Regist start...\n");
    cnet_LogMessage(r->opt, r->spec->path, "Regist start...\n");
    if (!cnet_SetupDictionary(&r->final, r->name, r->dir, CNET_SET_LIVE) ||
        !cnet_SetupDictionary(&r->fresh, r->name, r->dir, CNET_SET_NEW) ||
        !cnet_SetupDictionary(&r->work, r->name, r->dir, CNET_SET_WORK))
        cnet_Fail(st, HVK_CNET_RC_NAME, 4100);
    // fd[1] is already open if the recovery above took the lock; locking again would overwrite
    // that state.
    if (r->update.fd[1] < 0) {
        // A separate status keeps a lock failure from replacing an error that st already holds.
        HvkCNETStatus lock;
        cnet_ClearStatus(&lock);
        cnet_Lock(r->opt, CNET_LOCK_UPDATE, r->name, r->dir, &r->update, &lock);
        if (cnet_HasError(&lock) && !cnet_HasError(st)) *st = lock;
    }
    if (cnet_HasError(st)) {
        cnet_Release(CNET_LOCK_REPLACE, r->name, r->dir, &r->replace, nullptr);
        return cnet_Release(CNET_LOCK_UPDATE, r->name, r->dir, &r->update, nullptr);
    }
    // Compilation writes to the new set, so the live files keep their names until buildAndSwitch
    // renames.
    cnet_CompileSteps(&r->fresh, r->spec, r->cp, r->opt, st);
    if (!cnet_HasError(st) && !stopped(CNET_STEP_COMPILED, st)) buildAndSwitch(r, st);
    if (cnet_HasError(st)) return cleanUp(r);
    cnet_PrintMessage(r->opt, nullptr, "Regist end\n");
    cnet_LogMessage(r->opt, r->spec->path, "Regist end\n");
    // After the renames this clears whatever remains of the new and work sets, still under the
    // update lock.
    removeNewFiles(r);
    // Reports into st, unlike the releases on the failure paths, as there is no earlier error to
    // protect.
    cnet_Release(CNET_LOCK_UPDATE, r->name, r->dir, &r->update, st);
}

}  // namespace

HVK_CNET_CAPI void hvkCNETregist(const char* name, const char* dir, const HvkCNETFileSpec* spec,
                                 const HvkCNETCodePageBlock* cp, const HvkCNETOptions* opt, void* rsv,
                                 HvkCNETStatus* status) {
    if (status == nullptr) return;
    cnet_ClearStatus(status);
    try {
        checkArguments(name, dir, spec, cp, opt, rsv, status);
        if (cnet_HasError(status)) return;
        // Declared in the same scope as r, because r->opt may point to it for the whole of regist.
        HvkCNETOptions defaults{};
        defaults.flags = kDefaultFlags;
        // make_unique zeroes the members without initializers, so no field is indeterminate before
        // regist fills it.
        auto r = std::make_unique<Registration>();
        r->name = name;
        r->dir = dir;
        r->spec = spec;
        r->cp = cp;
        r->opt = opt != nullptr ? opt : &defaults;
        regist(r.get(), status);
    } catch (...) {
        cnet_Fail(status, HVK_CNET_RC_MEMORY, 4110);
    }
}
