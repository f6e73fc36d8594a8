/* The block format of a new index part.
 *
 * A creation run marks its new part (format flag 0x10); the final merge
 * then chooses the block format when the sections' postings reach the
 * block threshold of their basic information (in megabytes, the threshold
 * less one). The merge writes the part sequentially as always; the chosen
 * part then has its lists moved into the block files SB, ND and LF, key by
 * key, and its key records and special-key entries rewritten in place. */
#ifndef HVKBLKFMT_H
#define HVKBLKFMT_H

#include <stdint.h>

#include "hvkapi.h"
#include "hvkbinf.h"

struct HvkIndexDesc;
struct HvkSectionSlot;

/* The choice for a final merge of n sections into target; clears flag 0x10.
 * Without flag 0x10 the answer is whether target already is a block part. */
bool hvk_BlockFormatChoose(HvkIndexDesc* target, const HvkSectionSlot* slots, uint16_t n);

/* Moves the postings of the closed, sequential part target into new block
 * files; on success target carries the block format and its geometry and
 * the second file is gone. A failure leaves the part for the run's cancel. */
void hvk_PartBlockFormatWrite(HvkIndexDesc* target, HvkStatus* status);

#endif
