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
