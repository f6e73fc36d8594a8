/* Switching a new dictionary in, safe against a crash at any point.
 *
 * The new file set (extension set 1) is written and flushed and the item
 * index built up to HVKcreateIndexLast. Then a journal "<name>.$cm" in the
 * first directory is created and flushed with its directory; it names each
 * rename of the switch (set-1 path, set-0 path). Under the replace lock
 * (which takes ".lk3" away) the item index is completed, each set-1 file is
 * renamed over its set-0 name in one step, the directories are flushed,
 * ".lk3" is re-created, and only then the journal is removed.
 *
 * Wherever a journal is found, recovery (under the update and the replace
 * lock) renames the set-1 files still there, rebuilds the item index from
 * the final set, removes the journal, sets 1 and 2 and the work files, and
 * re-creates ".lk3". A journal that is not whole (empty, or cut short
 * before its last pair) never committed: recovery then removes sets 1 and
 * 2, the work files and the journal without the replace lock, and puts
 * ".lk3" back if it is missing while the old dictionary is complete. So
 * after a crash users see the complete old or the complete new dictionary
 * with a matching item index, or, while a whole journal waits for recovery
 * with ".lk3" gone, no dictionary (543/820). */
#ifndef CNET_SWITCH_H
#define CNET_SWITCH_H

#include "cnet_dictfile.h"
#include "cnet_lock.h"
#include "cnet_seams.h"

/* "<first dir>/<name>.$cm" into out; false when it does not fit. */
bool cnet_JournalPath(const char* name, const char* dir, char* out);
bool cnet_JournalExists(const char* name, const char* dir);

/* Writes the journal of renaming from over to (512/4363 on failure). */
void cnet_WriteJournal(const char* path, const HvkCNETDictionary* from, const HvkCNETDictionary* to,
                       HvkCNETStatus* st);
/* Renames each source the journal names that is still there over its
 * target, retried once (516/4360), then flushes the directories. */
void cnet_ApplyJournal(const char* path, HvkCNETStatus* st);
/* Removes the journal and flushes its directory. */
void cnet_RemoveJournal(const char* path);

/* Recovery of an interrupted switch; the caller holds the update lock.
 * For a whole journal it takes and releases the replace lock itself:
 * waiting for readers as a registration does, or, without wait, only if it
 * can be had at once. A journal not whole is discarded (see above). */
void cnet_RecoverSwitch(const HvkCNETOptions* opt, const char* name, const char* dir, bool wait,
                        HvkCNETStatus* st);

/* The read lock (mode 4) of a reader. A reader that finds ".lk3" missing
 * with a journal beside it recovers the switch when it gets the update and
 * the replace lock at once; otherwise it reports 543/820. */
void cnet_ReadLock(const char* name, const char* dir, CnetLockState* s, HvkCNETStatus* st);

#endif
