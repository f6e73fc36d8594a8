/* Masks over runs. The scripts that the scanners never gather into words
 * (Hangul, kana, kanji, emoji and the like: cells without a class byte)
 * are held a character a word: every cell of a non-word piece stands at
 * its own position under the n-gram keys that begin there.
 *
 * A masked word whose cells outside its masks are all non-word cells is
 * found as its unmasked stretches are, each where that stretch unmasked
 * would be found and in the word's order; a one-character mask stands for
 * one further character of the run and an any-string mask for any number,
 * as they stand for the letters of one word. A run is cells without a class
 * byte that follow each other in one non-word piece: a blank, punctuation,
 * a digit or a word ends it. The keys tell where a run goes on: a key of
 * two cells or more begins at every cell of a piece but its last, a key of
 * one cell where a piece begins or ends, and a key whose first cell has a
 * class where a piece holds a blank, punctuation or a digit. A part of
 * one-cell keys tells nothing of that: there the masks' characters are
 * taken unchecked.
 *
 * A word of masks alone takes the words the X-index gives for it and every
 * character of a run (every stretch of as many characters as its
 * one-character masks ask, when they ask two or more), the characters
 * counted against the expansion limit as its words are. */
#ifndef HVKRUNM_H
#define HVKRUNM_H

#include <stdint.h>

#include "hvkwtype.h"

/* 0: not a word for this road; 1: stretches of run characters and masks
 * (exact precision); 2: masks alone. */
int hvk_RunMaskKind(const HvkSearchWord* word, int32_t width);

/* A word of letters and run characters whose any-string masks stand at
 * its ends beside run characters: they ask nothing, the stretch being found
 * inside longer runs too. True, with *out the word without them, when
 * there are such masks (exact precision only). */
bool hvk_RunMaskTrim(const HvkSearchWord* word, int32_t width, HvkSearchWord* out);

void hvk_RunMaskOpen(const HvkSearchWord* word, int kind, HvkWordResult* w, HvkOpenPart* part0,
                     HvkOpenPart* part1, HvkResultOut* ctx, HvkStatus* status, int estimate);

#endif
