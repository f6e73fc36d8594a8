/* Condition conversion: a parsed condition written back as word records and
 * an order string that the order-string syntax reads again. */
#ifndef HVKCCONV_H
#define HVKCCONV_H

#include "hvkhcomm.h"

/* The condition handle of the conversions. */
struct HvkCondHandle {
    uint8_t* buffer; /* everything the converted condition points to */
    int32_t size;
    HvkCondBuffers registry; /* field lists of query-string conversions */
};

/* Writes the operator structure of postfix (which it optimises first) as an
 * order string into out (room bytes). */
void hvk_PostfixToOrder(HvkPostfixElem* postfix, int32_t count, char* out, int32_t room, HvkStatus* status);

/* A word's cells as code-page text; *outLen in/out. 101/1125 on failure. */
void hvk_WordCellsToText(const HvkCpDesc& d, const uint8_t* cells, int32_t len, uint8_t* out, int32_t room,
                         int32_t* outLen, int options, HvkStatus* status);

#endif
