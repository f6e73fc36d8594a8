// The lock manager configuration file ("xdqextlm.cfg"): one element
//
//   <DEFAULT KEY="value" KEY='value' ... />     (or > followed by </DEFAULT>)
//
// that overrides the table dimensions, the latch time-out and the waiting
// rules of each mode. Keys match in either case; a value is a decimal
// integer of at least 1 in matching quotes, with optional white space
// around it and an optional minus sign. Nothing after the element is read.
// Internal to the library.
#ifndef LIB_LM_TVXLM_CONFIG_H
#define LIB_LM_TVXLM_CONFIG_H

#include "tvxlm.h"

// Tokens of the file. White space between tokens gives none; 6 is never
// produced.
enum TVXLM_CFG_TOKEN {
    TVXLM_CFG_EQUALS = 0,
    TVXLM_CFG_DEFAULT_OPEN = 1,  // "<DEFAULT"
    TVXLM_CFG_EMPTY_CLOSE = 2,   // "/>"
    TVXLM_CFG_TAG_CLOSE = 3,     // ">"
    TVXLM_CFG_DEFAULT_END = 4,   // "</DEFAULT", optional white space, ">"
    TVXLM_CFG_NUMBER = 5,        // a quoted number
    TVXLM_CFG_END_OF_FILE = 7,
    TVXLM_CFG_OTHER = 8,  // any other single character
    // 9 to 13: the waits of S, U, X, R, B
    TVXLM_CFG_SWAIT = 9,
    TVXLM_CFG_UWAIT = 10,
    TVXLM_CFG_XWAIT = 11,
    TVXLM_CFG_RWAIT = 12,
    TVXLM_CFG_BWAIT = 13,
    // 14 to 18: the attempts of S, U, X, R, B
    TVXLM_CFG_SATTEMPT = 14,
    TVXLM_CFG_UATTEMPT = 15,
    TVXLM_CFG_XATTEMPT = 16,
    TVXLM_CFG_RATTEMPT = 17,
    TVXLM_CFG_BATTEMPT = 18,
    TVXLM_CFG_LATCHTIMEOUT = 19,
    TVXLM_CFG_MAXDBS = 20,
    TVXLM_CFG_MAXIDXPERDB = 21,
    TVXLM_CFG_MAXLOCKSPERIDX = 22,
    // Not a token of the file: the scanner could not go on (no memory, read
    // error).
    TVXLM_CFG_SCANNER_FAILED = -1
};

// The configuration that a start begins with: table (8, 25, 100, 80) and
// the (wait, attempts) pairs S (50, 50), U (500, 10), IX (50, 50),
// X (500, 60), R (1000, 10), B (1000, 10).
void TvxlmDefaultConfig(TVXLM_TABLE_CONFIG* tableConfig, TVXLM_DATABASE_CONFIG* databaseConfig);

// Reads the file at path into the records, which keep what the file does
// not name; values read before an error stay. Both fields of the IX pair
// take the S attempts afterwards. Result 0, or 2 with reason 18 (not
// opened; the records are untouched), 19 (syntax, a value below 1 or beyond
// the signed 32-bit range) or 20 (no memory); a read error gives 18.
TVXLM_RETURN TvxlmReadConfigFile(const char* path, TVXLM_TABLE_CONFIG* tableConfig,
                                 TVXLM_DATABASE_CONFIG* databaseConfig, TVXLM_LOCK_ERROR* error);

#endif
