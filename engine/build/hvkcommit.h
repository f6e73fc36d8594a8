/* The commit protocol of every run that replaces a live index: a new or
 * changed index is built beside the live one and moved into place through
 * a journal, so that a crash at any step leaves one whole index; the next
 * writer settles what a crash left. */
#ifndef HVKCOMMIT_H
#define HVKCOMMIT_H

#include "hvkapi.h"

/* The steps of moving a new index D/T into place as D/N:
 *   1 the journal D/N%commit names T (and 'A' for an extension)
 *   2 D/N, when present, is renamed aside to D/N%old
 *   3 D/T is renamed to D/N
 *   4 D/N%old is removed
 *   5 the journal is removed, once D/N%old is gone
 * D/T and its directories are synced before the journal is written, and D
 * after the renames. Any failure restores D/N from D/N%old and removes only
 * D/T. op 'A': D/T is a linked copy of D/N changed by a run. Readers never
 * write: while the journal lies beside a missing D/N, they read D/N%old. */
enum { HVK_COMMIT_JOURNAL = 1, HVK_COMMIT_ASIDE, HVK_COMMIT_MOVE_IN, HVK_COMMIT_DROP_OLD, HVK_COMMIT_DONE };

void hvk_IndexCommit(const char* outdir, const char* tempname, const char* idxname, char op,
                     HvkStatus* status);
/* Finishes or undoes a commit that a crash interrupted, by its journal:
 * exactly one complete index of the name remains. */
void hvk_IndexCommitRecover(const char* outdir, const char* idxname, HvkStatus* status);

/* The run marker D/N%run names the temporary index T of a run in progress
 * and, on a second line, the work directory W whose files W/T.* the run
 * writes (written before the run makes T, removed at its commit or
 * cancel); the recovery of the next run removes the T and the W/T.* that a
 * killed run left. hvk_RunTempMake draws T, writes the marker naming it
 * and only then makes the directory, so that no T exists unnamed (wrkdir
 * may be null: a run without work files). Dropping removes T whole and the
 * marker. */
void hvk_RunTempMake(const char* outdir, const char* idxname, const char* wrkdir, char* tempname,
                     HvkStatus* status);
void hvk_RunMarkerRemove(const char* outdir, const char* idxname);
void hvk_RunTempDrop(const char* outdir, const char* idxname, const char* tempname, HvkStatus* status);

/* A maintenance run (merge, document deletion) on a linked copy D/T of D/N:
 * the begin settles what earlier runs left, then makes D/T with its run
 * marker (tempname stays empty when D/N does not exist: the run then works
 * on the name itself and finds no index). The end commits D/T in place of
 * D/N when asked and status holds no failure; otherwise D/T goes. */
void hvk_RunCopyBegin(const char* outdir, const char* idxname, const char* wrkdir, char* tempname,
                      HvkStatus* status);
void hvk_RunCopyEnd(const char* outdir, const char* idxname, const char* tempname, bool commit,
                    HvkStatus* status);

/* A move to another volume copies the index whole beside the target, then
 * writes the journal D/N%moved naming the target T, renames the copy to T,
 * removes D/N and the journal last. While the journal and T both exist, D/N
 * is no index to readers, and the next writer of D/N renames it to
 * D/N%gone and removes that; without T the journal is dropped and D/N
 * stays. */
void hvk_MoveJournalWrite(const char* dir, const char* name, const char* target, HvkStatus* status);
void hvk_MoveJournalRemove(const char* dir, const char* name);

/* Test seam: called before each commit step with its number; a non-zero
 * answer fails the step as an error of the file system would. */
void hvk_CommitSetStepHook(int (*hook)(int step));

#endif
