/* The posting-list reader of one key, and its pair cursor.
 *
 * A reader is made from the key's 28-byte record; it keeps its place in the
 * list (current document and position, end flags) and, where its user
 * decodes entries itself, a read buffer over the list's bytes that the pair
 * cursor refills from the part's posting store. The document and position
 * steps through the store's list objects belong to the index structures.
 *
 * Pair cursor entries are two unsigned deltas in the variable-length code
 * (the first byte tells the length): 11xxxxxx 1 byte (0..63), 10xxxxxx 2
 * (..16383), 01xxxxxx 3 (..4194303), 0000xxxx 4 (..268435455), any other
 * first byte 5 (the next four bytes). The cursor decodes only while 14
 * bytes or more lie ahead (the code is the position code of hvkcoder.h), or no bytes are left to read, so a
 * pair (at most 10 bytes) is never cut. */
#ifndef HVKPLRD_H
#define HVKPLRD_H

#include <stdint.h>

#include "hvkbinf.h"
#include "hvkidesc.h"

class CHvkPostList; /* the store's list object over this list (index structures) */

struct HvkListReader {
    uint8_t keyHead[6];
    int16_t keyLength; /* characters; the creator's */
    int32_t doc;       /* -1 initially; 0x7fffffff at the end */
    int32_t pos;       /* 0 after every document step; pair decoding: second value */
    int32_t first;     /* pair decoding: first running value */
    int32_t posOffset;
    int32_t creator[4]; /* among them the characters before and after the match */
    char docEnd;        /* 'N' / 'Y' */
    char posEnd;        /* 'Y' initially, 'N' after every document step */
    int32_t toRead;     /* list bytes not yet in the buffer */
    int64_t fileOffset; /* next byte of the list in the store */
    uint8_t* buf;
    int32_t bufSize;
    char ownBuf; /* 'Y': freed on release */
    int32_t mark1;
    int32_t decEnd; /* end of the decodable data */
    int32_t cursor; /* start of the last decoded pair */
    int32_t decPos; /* next byte to decode */
    int32_t mark2;
    int32_t filled; /* valid bytes in the buffer */
    int32_t prevPos;
    int32_t rsv;
    int32_t prevFirst;
    int32_t pairs; /* pairs decoded */
    int32_t user[2];
    int32_t posWeight[6];
    int32_t mark;
    int32_t user2;
    uint8_t keyKind;
    uint8_t* aux;
    int32_t auxLen;
    int64_t aux1;
    int64_t aux2;
    HvkKeyRec key; /* host order */
    CHvkPostList* blockReader;
};

void hvk_ListReaderInit(HvkListReader* r, const HvkKeyRec* key, int32_t posOffset);
/* 0, or the release's return code. */
int32_t hvk_ListReaderReset(HvkListReader* r, const HvkKeyRec* key, int32_t posOffset, HvkStatus* status);
void hvk_ListReaderClose(HvkListReader* r, HvkStatus* status);
int32_t hvk_ListReaderFreeAux(HvkListReader* r);
/* Decodes pairs until the first running value reaches firstTarget and the
 * second secondTarget, or the decodable data ends (position-end 'Y'). A
 * running value that leaves the int32 range is damage: 17/220. */
void hvk_PairCursorStep(HvkIndexDesc* d, HvkListReader* r, int32_t firstTarget, int32_t secondTarget,
                        HvkStatus* status);

/* Boundary lists (special key '(' of a part with block grouping). Each
 * posting document's position bytes are pairs of increments (segment
 * number, position) in the position code; an entry (n, p) says that segment
 * n, one reported document, begins after position p. The running values
 * start afresh in every document, at segment -1 and position = the reader's
 * position offset, so a document's entries read alone and a reader may skip
 * documents. While a reader walks, `first` is the running segment number and
 * `pos` the entry's position, `prevFirst` and `prevPos` those of the entry
 * before. */

/* Moves r to its first document not below target (hvk_ListReaderNextDoc)
 * and takes that document's entries into r's own buffer, the running values
 * at the document's start and position-end 'N'. 11/275: no memory for the
 * entries; 16/260: a list whose position steps cannot carry its values. */
void hvk_BoundaryNextDoc(HvkIndexDesc* d, HvkListReader* r, int32_t target, HvkStatus* status);
/* Walks r's entries to the first whose segment number is not below seg and
 * whose position is not below pos. Always decodes at least one entry. False
 * when the document's entries end first (position-end 'Y', the running
 * values those of the last entry) or on a failure. */
bool hvk_BoundaryWalk(HvkIndexDesc* d, HvkListReader* r, int32_t seg, int32_t pos, HvkStatus* status);

#endif
