/* The commit marker of an index: "<name>.!cm" in the index directory,
 * present while an update or merge commit has put, or may have put, new
 * document maps live before the engine committed.
 *
 * Updates and merges commit through duvCommitUnderMarker, which writes
 * it. It names the live map files before the commit (the backups that
 * commit keeps are theirs) and the engine index's mark before the commit.
 * The engine commits by putting a whole new index under the name, so the
 * identity (device and inode) of the index entry tells the old engine
 * index from the new one; while the engine's own commit journal lies
 * beside a missing entry, its readers and its recovery both take the old
 * index aside, and so does the mark. Written and synced before the maps
 * go live; removed after the backups.
 *
 * A load for a change (DuvClIndex::prepareDocMapFiles: updates, merges,
 * maintenance, whose callers hold the update or the exclusive lock)
 * settles a marker it finds: the engine at its new state finishes the
 * commit (backups removed), otherwise the old maps come back from the
 * backups and maps the commit placed without a backup go; the marker goes
 * last, so a settling cut short is repeated whole. A marker cut short
 * while it was written never let maps go live and is dropped. A switch of
 * the maps alone writes a marker of its own kind, decided in the same way
 * by the identity of the configuration file "<name>.ini"; its settling
 * also removes the file a cut-short rewrite of the configuration left
 * beside it.
 *
 * Invariant of the readers: a load for reading (DuvClIndex::
 * prepareForReading: searches, highlighting, counts) writes, renames and
 * removes nothing, and reads the committed state, which is what a settle
 * keeps:
 * - no marker, or one cut short or not ours: the live maps;
 * - what decides differs from the marker's mark (the commit passed its
 *   point): the live maps, the backups beside them being stale;
 * - otherwise the maps of before the commit: of a set live then, each
 *   file's backup, or its live file where the commit made no backup yet;
 *   of a set not live then, none.
 * The engine's readers take the old engine index or the new one by the
 * same identity the mark is taken from, so numbers and names stay in
 * step. A settle beside a reader only turns backups back into live files
 * of the same bytes, which a reader that misses a backup opens instead;
 * the maps are looked up under the shared lock, so no commit moves their
 * files meanwhile. The name maps keep no backups: their map file is the
 * committed state whatever the marker says (they only gain names, so one
 * ahead of the engine holds only names the engine has no data for), and
 * their commit copies ("<name>.tf$" beside the map) are never read. The
 * configuration is committed by one rename: "<name>.ini" is the committed
 * one, never a "<name>.ini.new" beside it. */
#ifndef DUV_COMMITMARKER_H
#define DUV_COMMITMARKER_H

#include <stdint.h>

#include <functional>

#include "duv_docmapnames.h"
#include "duvapi.h"

class DuvClDocNameMapping;
class DuvClIndexIdentity;

/* The engine index's mark: none, or the identity of what its readers read
 * (device, inode and the inode's generation where the file system keeps
 * one, so that a reused inode reads as another index). */
struct DuvStEngineMark {
    bool fPresent;
    uint64_t ullDevice;
    uint64_t ullInode;
    uint64_t ullGeneration;
    bool operator==(const DuvStEngineMark& o) const {
        return fPresent == o.fPresent && ullDevice == o.ullDevice && ullInode == o.ullInode &&
               ullGeneration == o.ullGeneration;
    }
};

DUV_EXPORT DuvStEngineMark duvEngineMark(const DuvClIndexIdentity& identity);

/* The map files live now, as bits by DuvEnDocMapFile. */
DUV_EXPORT uint32_t duvLiveDocMapFiles(const DuvClIndexIdentity& identity);

/* Writes and syncs the marker; reason 18 with the file name when it
 * cannot. */
DUV_EXPORT void duvWriteCommitMarker(const DuvClIndexIdentity& identity, uint32_t ulLiveBefore,
                                     const DuvStEngineMark& stBefore);
/* Removes the marker; reason 23 when it stays. */
DUV_EXPORT void duvRemoveCommitMarker(const DuvClIndexIdentity& identity);
DUV_EXPORT bool duvCommitMarkerExists(const DuvClIndexIdentity& identity);
/* What the document maps' lookups of a reader read (above); the marker
 * is read, nothing is changed. */
DUV_EXPORT DuvStLookupCopies duvCommittedLookupCopies(const DuvClIndexIdentity& identity);
/* Settles a marker a killed commit left (nothing without one). The
 * mapping forgets what it loaded. Failures are thrown (22, 23) and leave
 * the marker. */
DUV_EXPORT void duvSettleCommitMarker(const DuvClIndexIdentity& identity, DuvClDocNameMapping& mapping);

/* What an update or a merge brings to its commit under the marker; the
 * last three may be empty. */
struct DuvStMarkedCommitSteps {
    /* The components' commit: the maps live, their backups kept. */
    std::function<void()> commitComponents;
    /* The engine's commit. */
    std::function<void()> commitEngine;
    /* After a failed engine step: the owner's state first, then, once the
     * old maps are back, what the failure left open. */
    std::function<void()> engineFailed;
    std::function<void()> engineFailureUndone;
    /* After the engine's commit, before the backups go. */
    std::function<void()> engineCommitted;
};

/* The commit of an update or a merge, in this order: the marker written,
 * the components' commit, the engine's commit, the backups dropped and the
 * marker removed. A component that fails puts back what
 * the mapping made live and removes the marker (when that fails too, the
 * marker stays for the next load). A failed engine step (a library
 * exception) puts the old maps back and removes the marker, then is
 * thrown on; a failed undo is reason 103 with action Terminate. */
void duvCommitUnderMarker(const DuvClIndexIdentity& identity, DuvClDocNameMapping& mapping,
                          const DuvStMarkedCommitSteps& steps);

/* A switch of the maps alone, decided by the configuration (the release-3
 * migration): the marker written, the maps made live (commitMaps, backups
 * kept), then, when given, the configuration rewritten beside itself and
 * moved into place (switchConfig), the backups dropped and the marker
 * removed; a load that finds the marker keeps the new maps when the
 * configuration was replaced, else puts the old ones back. Without a
 * configuration step the marker goes as soon as the new maps are live. A
 * failure puts the old maps back and removes the marker, then is thrown
 * on; a failed undo after a failed configuration step is reason 103 with
 * action Terminate. */
void duvSwitchMapsUnderMarker(const DuvClIndexIdentity& identity, DuvClDocNameMapping& mapping,
                              const std::function<void()>& commitMaps,
                              const std::function<void()>& switchConfig);

/* A hook for tests: called with a running count before every file step of
 * a commit (marker, backups, moves, removals, the engine step); the count
 * starts again at 1 when a hook is installed. */
typedef void (*DuvPfuCommitStep)(uint32_t ulStep);
DUV_EXPORT void duvSetCommitStepHook(DuvPfuCommitStep pfuHook);
void duvCommitStep();

#endif
