/* Hit locator: maps occurrence positions of one document back onto byte
 * ranges of its text, by recounting positions the way document intake
 * assigned them (lines split at the line feed, blanks trimmed at both ends
 * of a line, words and non-word pieces counted by the raw-text scanners). */
#ifndef HVKHIT_H
#define HVKHIT_H

#include "hvkapi.h"
#include "hvkcp.h"

/* Fills hits (already set to -1, -1) for the occurrences; sa may be null.
 * Never fails. */
void hvk_LocateHits(const uint8_t* text, int32_t doclen, int32_t occnum, const HvkOccurrence* occs,
                    int32_t startpos, HvkHitinfo* hits, int cp, int word_type, const HvkSpecialAlpha* sa);

#endif
