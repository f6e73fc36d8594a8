/* Word piece key sets: a piece of a search word (at most one key long)
 * becomes a key-set cursor over the posting lists of every key the piece
 * can stand for: its own characters and every combination of the
 * alternative characters the compiled word lists for its positions. */
#ifndef HVKKSET_H
#define HVKKSET_H

#include <stdint.h>

#include "hvkapi.h"
#include "hvkkeyf.h"
#include "hvkpcur.h"

/* Alternatives of one character position of a word: 132 bytes. */
struct HvkCharAlt {
    int32_t count; /* 0..16 */
    struct {
        uint8_t ch[6]; /* the first character-width bytes count */
        int16_t sim;   /* percent */
    } alt[16];
};
static_assert(sizeof(HvkCharAlt) == 132, "HvkCharAlt is 132 bytes");

/* A piece of a word: its cursor and where it stands in the word. */
struct HvkWordPiece {
    HvkKeySetCursor cur;
    const uint8_t* text; /* the piece's first character in the word's text */
    int32_t len;         /* bytes; -1 marks a start piece until it is opened */
    int16_t pos_offset;  /* handed to every reader */
    char kind;           /* 'Y' word-class piece, 'N' otherwise */
    char masked;
    int32_t overlap; /* characters shared with the previous piece */
};

/* The word as a key set needs it. */
struct HvkPieceWord {
    const uint8_t* text;
    const HvkCharAlt* alts; /* one per character of the word, or null */
    HvkCellSetMarkFn set_mark;
};

/* Fills the piece's readers and, unless estimating, opens its cursor.
 * offset: the piece's first character in the word. Mode 'B': a start piece,
 * one character behind the part's begin marker; any other mode takes the
 * piece's characters. */
void hvk_PieceKeySetOpen(const HvkPieceWord* word, HvkWordPiece* piece, int32_t offset, HvkOpenPart* part,
                         char mode, HvkStatus* status, int estimate);
/* Closes and frees what the open gave the piece; a failure reaches status
 * only while it holds none. Returns status. */
HvkStatus* hvk_KeySetClose(HvkWordPiece* piece, HvkStatus* status);
/* Gives the cursor the readers of all `made` keys (taking `all`) and the
 * kept array without the stop-word keys, which only mark retrieve_status
 * 0x02 and the longest dropped key. On a memory failure `all` is freed and
 * the status gets 11/memSub; returns false then. */
bool hvk_KeySetAdoptReaders(HvkKeySetCursor* c, HvkListReader* all, int32_t made, int32_t memSub,
                            HvkStatus* status);
/* Moves the cursors of n pieces to the first document at or after `from`
 * that all of them hold, each on its first position there; -1 when one of
 * them ended or failed (see status). */
int32_t hvk_KeySetsCommonDoc(HvkWordPiece* pieces, int32_t n, int32_t from, HvkOpenPart* part,
                             HvkStatus* status);
/* The same for a word-class piece, whose readers share one buffer. */
void hvk_KeySetCloseWordClass(HvkWordPiece* piece, HvkStatus* status);

#endif
