/* Masked matching in the X-index: the vocabulary entries that fit a
 * pattern with mask characters (an any-string mask and a one-character
 * mask).
 *
 * An X-index entry's text is the start marker (position 1), a vocabulary
 * word (from position 2) and the end marker. The pattern is cut at its
 * masks into runs and the runs into pieces of the X-index key length; an
 * entry fits when it holds every piece, each run's pieces one after the
 * other and the runs as far apart as the masks between them allow (found
 * in time linear in the pieces' positions in the entry). In three-byte
 * cells the pattern's I and i also stand for their Turkish forms, which
 * indexes of code page 34 built before I and i kept their own cells hold
 * in words with a Latin Extended-A letter. A pattern of masks alone keeps
 * its end marker as its one piece. */
#ifndef HVKMASK_H
#define HVKMASK_H

#include <stdint.h>

#include <vector>

#include "hvkapi.h"
#include "hvkkeyf.h"
#include "hvkrout.h"

#define HVK_MASK_SPAN 768

/* Appends one entry (entry number, position 0, length 0) to out per
 * fitting entry; stops with out->stop 'Y' when out reaches its hit limit.
 * width: the pattern's character width; test_mark tells the X-index's
 * start ('S') and end ('E') markers. The walk asks the interrupt test
 * (null: none) as it goes from entry to entry and key to key. */
void hvk_XIndexMaskMatch(const uint8_t* pattern, int32_t len, int32_t width, HvkOpenPart* xpart,
                         const uint8_t* any_mask, const uint8_t* one_mask, HvkResultOut* out,
                         HvkCellTestMarkFn test_mark, const HvkSkipCallback* interrupt_test,
                         HvkStatus* status);

/* Whether the pieces' positions in one entry (pos[j] ascending) make a
 * chain: piece 0 within [lo, hi], piece j at least least[j] and at most
 * greatest[j] behind piece j - 1. Each list is left holding the positions
 * that chains of the pieces up to it reach. Work is linear in the positions
 * given (each is looked at once or twice), whatever the masks; steps, when
 * not null, is raised by the positions looked at. */
bool hvk_MaskChainFits(std::vector<std::vector<int32_t>>& pos, const int32_t* least, const int32_t* greatest,
                       int32_t lo, int32_t hi, int64_t* steps);

#endif
