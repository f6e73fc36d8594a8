/* Internal: the generated tables (zol_cptables_data.cpp and
 * zol_lang_data.cpp, written at build time by gen/zol_tablegen). */
#ifndef ZOL_CPTABLES_DATA_H
#define ZOL_CPTABLES_DATA_H

#include <stddef.h>
#include <stdint.h>

#include "zol_cptables.h"

struct ZolSbcsTableEntry {
    int32_t lCCSID;
    const uint16_t* pTable;  // 256 units
};

extern const ZolSbcsTableEntry g_zolSbcsTables[];
extern const size_t g_zolSbcsTableCount;
extern const _ZolStDBCSTable g_zolDbcsTables[];
extern const size_t g_zolDbcsTableCount;
extern const _ZolStUCS2toSBCSTable g_zolUcs2ToSbcsTables[];
extern const size_t g_zolUcs2ToSbcsTableCount;

/* Long codes and numbers of the territory table, row 0 included. */
extern const char g_zolTerritoryLongCodes[][4];
extern const int32_t g_zolTerritoryNumbers[];
extern const size_t g_zolTerritoryDataCount;

#endif
