/* The packing of SYSTARQ.PACK_TEXT_KEY for other parts of the module
 * (xdqadapter.c). */
#ifndef XDQADAPTER_PACK_H
#define XDQADAPTER_PACK_H

#include "postgres.h"

#include "lib/stringinfo.h"

/* Appends the piece of one value of a row (of the base type `type`) as
 * PACK_TEXT_KEY packs it, unbounded; a value it does not take (another
 * type, a date or timestamp outside the host's years) as its text form by
 * the output function `output`. */
void xdq_pack_row_value(StringInfo key, Oid type, Oid output, Datum v);

#endif
