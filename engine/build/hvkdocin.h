/* Document intake of a creation run: text documents into word, n-gram,
 * sentence-end, delimiter, field-mark and document-end patterns, and item
 * documents into numeric and character item patterns. The entry points
 * check the handle; everything after that is here. */
#ifndef HVKDOCIN_H
#define HVKDOCIN_H

#include <stdint.h>

#include "hvkapi.h"
#include "hvkcp.h"
#include "hvkcrun.h"
#include "hvkpatt.h"

#define HVK_ITEM_SLOT 130
#define HVK_ITEM_OCC_STRIDE 33020

/* A growable cell buffer that belongs to one call. */
struct HvkCellBuf {
    uint8_t* cells;
    int32_t cap;
    int32_t len;
};
void hvk_CellBufFree(HvkCellBuf* b);

/* Document conversion: leading blanks skipped, pieces split at the
 * descriptor's delimiter character, trimmed, joined with a blank cell where
 * a word would run on, a full stop that ends a line made class 9; position
 * maps filled (unfilled entries take the end). 11/1123 when memory runs
 * out, 101/1124 when a conversion fails. */
void hvk_DocToCells(const HvkCpDesc* d, const uint8_t* text, int32_t len, const HvkSpecialAlpha* sa,
                    int32_t word_rule, HvkPosMaps* maps, HvkCellBuf* out, HvkStatus* status);

/* One text document or piece (after the handle check). */
void hvk_TextDocAdd(HvkWorkArea* wa, const uint8_t* text, int32_t len, int32_t docno, int32_t* startpos,
                    const HvkBoundaryInfo* beip, const HvkDocInfo* di, HvkStatus* status);

/* What a text document or piece files, recorded in the order it would be
 * filed, to be filed later by hvk_TextOpsFile: its runs of occurrences
 * made ready apart from the key table (hvk_PattPrepare), its single
 * patterns and field marks, and document ends. */
struct HvkTextOps {
    HvkPattBytes bytes;
    /* Where spill is set, the recording hands it the operations recorded
     * so far once they take spillAt bytes or more, between two operations:
     * spill takes them, to be filed before what follows, and leaves bytes
     * empty; false (the run ends) fails the recording with 19. */
    size_t spillAt = SIZE_MAX;
    bool (*spill)(HvkTextOps* ops, void* with) = nullptr;
    void* spillWith = nullptr;
    void clear() { bytes.size = 0; }
};
/* The positions of a text document or piece from firstPos on, with the
 * checks and failures of its filing by hvk_TextDocAdd, nothing filed; the
 * next free position, or -1 after a failure. */
int32_t hvk_TextDocCount(HvkWorkArea* wa, const uint8_t* text, int32_t len, int32_t docno, int64_t firstPos,
                         const HvkBoundaryInfo* beip, HvkStatus* status);
/* The same text's filing, recorded into ops; the work area is only read
 * (the run's Korean marks are known once its first text was counted). The
 * next free position, or -1 after a failure. */
int32_t hvk_TextDocRecord(HvkWorkArea* wa, const uint8_t* text, int32_t len, int32_t docno, int64_t firstPos,
                          const HvkBoundaryInfo* beip, HvkTextOps* ops, HvkStatus* status);
/* The end of document docno, its positions count, recorded. */
void hvk_TextOpsDocEnd(HvkTextOps* ops, int32_t docno, int32_t count, HvkStatus* status);
/* Files what ops recorded, in order, as the calls it stands for would; it
 * stops at the first failure. */
void hvk_TextOpsFile(HvkWorkArea* wa, const HvkTextOps* ops, HvkStatus* status);

/* One item document (after the handle check). */
void hvk_ItemDocAdd(HvkWorkArea* wa, int32_t docno, int32_t count, const HvkItemValue* items,
                    const HvkDocInfo* di, HvkStatus* status);

/* Character item key: low bound cell, the trimmed value's cells, high bound
 * cell. *keylen in bytes. 101/1124 conversion, 118/docno above 130 cells. */
void hvk_ItemKeyChar(int16_t itemno, const uint8_t* text, int32_t len, const HvkCpDesc* d, uint8_t* buf,
                     int32_t bufsize, int32_t* keylen, int32_t docno, HvkStatus* status);

/* Case folding of a word's cells for the run's code page. */
void hvk_FoldCells(const HvkWorkArea* wa, uint8_t* cells, int32_t bytes);

#endif
