/* Search-condition expansion: the handle that owns an expanded condition,
 * and the rewrite of its order string.
 *
 * After the engine's conversion, operand i (1-based number i + 1 in the
 * order string) keeps position i; the related terms of operand i follow
 * all given operands as the range [first, end) of new positions. The order
 * string names operand N; the rewrite puts the group "( N + k ... )" in its
 * place, k = first + 1 .. end. EBCDIC dictionaries (code page numbers 10 to
 * 15 and 25 to 33) read and write the order string in EBCDIC: digits 0xF0
 * to 0xF9, blank 0x40 and their own "(", "+" and ")". */
#ifndef CNET_EXPAND_H
#define CNET_EXPAND_H

#include <stdint.h>

#include "cnet_status.h"
#include "hvkapi.h"
#include "hvkcnetapi.h"

struct HvkCNETExpandHandle {
    char* order;   /* the new order string */
    int32_t count; /* new operands */
    HvkWordCond* words;
    HvkMixCond* mix;
    HvkCNETReferItem* items; /* one per new operand */
    HvkCNETExpandInfo* info;
    void* given;      /* the given operands (the conversion may hand back the caller's) */
    char* texts;      /* the given operands' texts and order string */
    HvkRange* ranges; /* the given operands' range arrays */
    double* numbers;  /* the given item elements' numeric sets */
    HvkCNETCursor* cursor;
};

/* One operand's range of related-term positions. */
struct CnetSpan {
    int32_t first;
    int32_t end;
};

/* The order-string syntax of a code page. */
struct CnetOrderSyntax {
    uint8_t separator; /* bytes up to it separate tokens (but 14 and 15) */
    uint8_t digit0;
    uint8_t open;
    uint8_t plus;
    uint8_t close;
};
const CnetOrderSyntax* cnet_OrderSyntaxOf(uint8_t cp);

/* Rewrites order for n given operands with spans into a new string
 * (*out, caller frees); an order naming no operand is copied unchanged.
 * errBase is 0 for word conditions, 20 for mixed ones (4619 / 4639). */
void cnet_RewriteOrder(const CnetOrderSyntax* syn, const char* order, int32_t n, const CnetSpan* spans,
                       int32_t errBase, char** out, HvkCNETStatus* st);

#endif
