/* Approximate key-set windows: an approximate word with per-character
 * alternatives or the start option, looked at through windows of the key
 * length (one starting at every character), each window a key set over
 * every key its characters and their alternatives stand for.
 *
 * A document is a candidate when its windows cover the required share of
 * the word's characters; chains of windows are then scored by position as
 * plain approximate windows are, each window character credited with the
 * similarity of the key character that matched it (percent). With the start
 * option a chain must begin where the begin-marker key of its first
 * character stands, unless the word's start test refuses that character. */
#ifndef HVKKWIN_H
#define HVKKWIN_H

#include <stdint.h>

#include "hvkwtype.h"

/* Opens the word's windows and installs hvk_KeySetWindowsNextHit; the
 * document count is hvk_WordCountMax over the windows. A word none of
 * whose windows has a key has no hits. */
void hvk_KeySetWindowsOpen(const HvkSearchWord* word, HvkWordResult* w, HvkOpenPart* part, HvkResultOut* ctx,
                           HvkStatus* status);
void hvk_KeySetWindowsNextHit(HvkWordResult* w, HvkOpenPart* part, void* arg2, HvkResultOut* out, int32_t doc,
                              int32_t pos, HvkStatus* status);

/* Moves a key-set cursor forward to its first posting at or after (doc,
 * pos); false when it has none (or on a failure, see status). A cursor
 * never goes back: a target behind it leaves it where it stands. */
bool hvk_KeySetSeek(HvkKeySetCursor* c, int32_t doc, int32_t pos, HvkOpenPart* part, HvkStatus* status);
/* 1 when the cursor has a posting exactly at (doc, pos), moving it there. */
bool hvk_KeySetStandsAt(HvkKeySetCursor* c, int32_t doc, int32_t pos, HvkOpenPart* part, HvkStatus* status);

/* With the start option: p becomes the begin-marker key set of the word's
 * character at offset (see status; a count of 0 when no such key exists).
 * False, with p untouched, when the word's start test refuses the
 * character: a chain may start there unmarked. */
bool hvk_StartKeySetOpen(const HvkExactWord* ex, int32_t offset, HvkOpenPart* part, HvkWordPiece* p,
                         HvkStatus* status);

#endif
