/* Masks over runs. The scripts that the scanners never gather into words
 * (Hangul, kana, kanji, emoji and the like: cells without a class byte)
 * are held a character a word: every cell of a non-word piece stands at
 * its own position under the n-gram keys that begin there.
 *
 * A masked word is read as the text is cut: letters make words, the other
 * cells (run characters, punctuation, digits) stand one a position, blanks
 * part them. A mask beside a letter stands for letters of that word (the
 * word's own road); beside a run character for characters of that run; a
 * mask that stands alone between blanks or at an end of a phrase for a
 * whole word, a run, or (an any-string mask) nothing; beside a letter and
 * a run character both for letters of the word and then characters of the
 * run, each way it can be shared out. The word's text between such masks
 * is found as the unmasked text would be (the chunks), each where that
 * text would be found and in the word's order; a hit covers the chunks and
 * the characters the masks stand for.
 *
 * A one-character mask stands for one character as a reader sees it: a
 * cell and the cells that continue it (marks, joiners, variation
 * selectors, the rest of a four-byte character, the second regional
 * indicator of a flag). A run is cells without a class byte that follow
 * each other in one non-word piece: a blank, punctuation, a digit or a
 * word ends it. The keys tell where a run goes on: a key of two cells or
 * more begins at every cell of a piece but its last, a key of one cell
 * where a piece begins or ends, and a key whose first cell has a class
 * where a piece holds a blank, punctuation or a digit. A part of one-cell
 * keys tells nothing of that: there the masks' characters are cells,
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

/* 0: not a word for this road; 1: chunks and masks beside run characters
 * or standing alone (exact precision); 2: masks alone. */
int hvk_RunMaskKind(const HvkSearchWord* word, int32_t width);

/* Masks that ask nothing: any-string masks at an end of the word beside a
 * run character, or standing alone there, and the blanks beside them (the
 * word is found inside longer runs and beside other words too). True, with
 * *out the word without them, when there are such masks and the rest is
 * not run characters alone (exact precision only). */
bool hvk_RunMaskTrim(const HvkSearchWord* word, int32_t width, HvkSearchWord* out);

void hvk_RunMaskOpen(const HvkSearchWord* word, int kind, HvkWordResult* w, HvkOpenPart* part0,
                     HvkOpenPart* part1, HvkResultOut* ctx, HvkStatus* status, int estimate);

#endif
