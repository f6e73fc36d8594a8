/* Index file set operations: one part's files removed, moved and copied as
 * a set (main file, second file or block files, pending update files,
 * deletion list and their directories). Every path comes from
 * hvk_MakeIndexPath; missing files are skipped, not errors; directories go
 * only when empty.
 *
 * A move that falls back to copying removes its source only when the whole
 * part was copied, and a failed copy leaves no partial target behind. */
#ifndef HVKFSET_H
#define HVKFSET_H

#include <stdint.h>

#include "hvkidesc.h"

/* 0, or the return code of the failed removal. */
int32_t hvk_PartRemoveFiles(HvkIndexDesc* d, HvkStatus* status);
void hvk_IndexDeleteFiles(HvkIndexDesc* d0, HvkIndexDesc* d1, HvkStatus* status);
void hvk_DelListsRemove(HvkIndexDesc* first, HvkIndexDesc* second, HvkStatus* status);
/* What an interrupted run or merge left beside the live parts live[0..3]
 * (main and supplementary part of sub-part 0, then of sub-part 1): their
 * set-aside ('%') copies, the new parts fresh[0..3] when fresh is given, and
 * the deletion lists of both. Stops at the first failure. */
void hvk_PartLeftoversRemove(HvkIndexDesc* const live[4], HvkIndexDesc* const fresh[4], HvkStatus* status);
/* 0, the access test's failure value (source missing, nothing changed), or 9. */
int32_t hvk_PartDirMove(HvkIndexDesc* from, HvkIndexDesc* to, HvkStatus* status);
int32_t hvk_DelListMove(HvkIndexDesc* from, HvkIndexDesc* to, HvkStatus* status);
int32_t hvk_PartRenameFiles(HvkIndexDesc* from, HvkIndexDesc* to, HvkStatus* status);
/* The target's part directory must exist (hvk_PartDirsMake). */
int32_t hvk_PartCopyFiles(HvkIndexDesc* from, HvkIndexDesc* to, HvkStatus* status);
/* Copies one file (a copy replaces); a failed copy removes its target. */
void hvk_CopyFile(const char* from, const char* to, HvkStatus* status);

#endif
