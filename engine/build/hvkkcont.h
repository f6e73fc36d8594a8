/* The key record of a variable key from its patterns: a 'V' head pattern
 * and the 'C' patterns that follow it in the pattern buffer. */
#ifndef HVKKCONT_H
#define HVKKCONT_H

#include "hvkbinf.h"
#include "hvkcrun.h"

/* rec receives the head and its continuation records (host order), as many
 * as the head pattern's record count (byte 7);
 * the list fields of the head are left as they were. */
void hvk_KeyContBuild(HvkKeyRec* rec, const HvkPattern* patt);

#endif
