/* Masked matching in the X-index: the vocabulary entries that fit a
 * pattern with mask characters (an any-string mask and a one-character
 * mask).
 *
 * An X-index entry's text is the start marker (position 1), a vocabulary
 * word (from position 2) and the end marker. The pattern is cut at its
 * masks into runs and the runs into pieces of the X-index key length; an
 * entry fits when it holds every piece, each run's pieces one after the
 * other and the runs as far apart as the masks between them allow. In
 * three-byte cells the pattern's I and i also stand for their Turkish
 * forms, which the scanner gives the I and i of a word that holds a Latin
 * Extended-A letter: a mask may stand for that letter. A pattern of masks
 * alone keeps its end marker as its one piece. */
#ifndef HVKMASK_H
#define HVKMASK_H

#include <stdint.h>

#include "hvkapi.h"
#include "hvkkeyf.h"
#include "hvkrout.h"

#define HVK_MASK_SPAN 768

/* Appends one entry (entry number, position 0, length 0) to out per
 * fitting entry; stops with out->stop 'Y' when out reaches its hit limit.
 * width: the pattern's character width; test_mark tells the X-index's
 * start ('S') and end ('E') markers. */
void hvk_XIndexMaskMatch(const uint8_t* pattern, int32_t len, int32_t width, HvkOpenPart* xpart,
                         const uint8_t* any_mask, const uint8_t* one_mask, HvkResultOut* out,
                         HvkCellTestMarkFn test_mark, HvkStatus* status);

#endif
