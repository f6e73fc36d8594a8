/* Pending block-map updates of a block-format part.
 *
 * A writable store over the block files SB, ND and LF writes its maps (SC,
 * NC, LC) to the "#" generation when it closes; the maps of the live
 * generation then still describe the files before the update. Applying the
 * pending maps installs them as the live ones, so that no later open takes
 * blocks the update filled for free space; a map without a pending form is
 * given one, so that a store opened with format flag 0x20 finds a map for
 * every data file. Every map is loaded and checked against its block size
 * before it is written anywhere. */
#ifndef HVKXAPPLY_H
#define HVKXAPPLY_H

#include "hvkapi.h"

struct HvkIndexDesc;

/* Throws CHvkException. Block sizes: the descriptor's block geometry in KB
 * (SB, ND, LF), as the store opens the files. */
void hvk_XIndexApplyUpdateLogs(HvkIndexDesc* d);

/* Sets format flag 0x20, then applies; an engine exception becomes the
 * status. */
void hvk_BlockFilesApplyUpdates(HvkIndexDesc* d, HvkStatus* status);

#endif
