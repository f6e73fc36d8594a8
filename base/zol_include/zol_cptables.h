/* Built-in code page tables and their lookups.
 *
 * Single-byte tables: 256 UCS-2 values indexed by the byte.
 * Double-byte tables: a 1-based row number for every lead byte and rows of
 * 256 UCS-2 values indexed by the trail byte. Row 1 is all U+FFFD; row 2 is
 * the single-byte row every byte outside a double-byte character is looked
 * up in. ASCII tables carry their lead-byte set; EBCDIC tables need none
 * (shift codes 0x0E and 0x0F decide).
 * UCS-2 to single-byte: a row index for each high byte of the unit, then rows
 * of 256 bytes indexed by the low byte.
 *
 * The tables exist only for the code pages this build could derive them for;
 * a lookup for any other answers null. */
#ifndef ZOL_CPTABLES_H
#define ZOL_CPTABLES_H

#include <stdint.h>

#include "zol_export.h"

typedef struct _ZolStDBCSTable {
    int32_t lCCSID;
    uint8_t bEBCDIC;
    uint8_t aucPadding[3];
    const uint16_t* pusRowOfLeadByte; /* 256 entries, 1-based */
    uint32_t ulRowCount;
    uint32_t ulPadding;
    const uint16_t* pusRows;       /* ulRowCount * 256 units; row r at (r - 1) * 256 */
    const uint8_t* pucLeadByteSet; /* 256 flags, ASCII tables only, else null */
} _ZolStDBCSTable;

typedef struct _ZolStUCS2toSBCSTable {
    int32_t lCCSID;
    uint8_t ucSubstitution;
    uint8_t aucPadding[3];
    const uint8_t* pucRowOfHighByte; /* 256 entries, 0-based */
    const uint8_t* pucRows;          /* rows of 256 bytes */
} _ZolStUCS2toSBCSTable;

ZOL_CAPI const uint16_t* zolGetSBCStoUCS2Table(int32_t lCCSID);
#ifdef __cplusplus
ZOL_CAPI const _ZolStDBCSTable* zolGetDBCStoUCS2Table(int32_t lCCSID, bool& bIsEBCDIC);
#endif
ZOL_CAPI const _ZolStUCS2toSBCSTable* zolGetUCS2toSBCSTable(int32_t lCCSID);
/* Kept for callers of the interface; there are no EUC tables. */
ZOL_CAPI const void* zolGetEUCtoUCS2Table(int32_t lCCSID);

#endif
