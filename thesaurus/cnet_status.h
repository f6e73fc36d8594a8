/* The status record's shared rules: clearing, recording the first failure
 * with its file names (long names shortened to "..." and a tail), taking
 * over an engine failure, and the checks every export makes of its
 * dictionary name, directory and reserved areas. */
#ifndef CNET_STATUS_H
#define CNET_STATUS_H

#include <stddef.h>

#include "hvkapi.h"
#include "hvkcnetapi.h"

/* Longest name, directory and definition-file path (characters). */
#define CNET_NAME_MAX 2047
/* Room of every path the engine builds from a directory and a name. */
#define CNET_PATH_FIELD 2079

/* Error codes shared by several places. */
enum {
    CNET_EC_MISSING_FILE = 4304, /* "wdf" present, another file of the set missing */
    CNET_EC_CORRUPT = 4305,      /* a value read from a dictionary file is out of range */
    CNET_EC_PATH_FIT = 4312,     /* a path built for the dictionary does not fit */
    CNET_EC_NO_MEMORY = 4316     /* no memory for a dictionary object */
};

void cnet_ClearStatus(HvkCNETStatus* st);
inline bool cnet_HasError(const HvkCNETStatus* st) { return st->retcode != 0; }

/* Records (retcode, errcode) when the status holds no error yet. */
void cnet_Fail(HvkCNETStatus* st, int32_t retcode, int32_t errcode);
/* The same with the file concerned (and a second one for renames). */
void cnet_FailFile(HvkCNETStatus* st, int32_t retcode, int32_t errcode, const char* path,
                   const char* path2 = nullptr);

/* Copies name into a 512-byte file-name field: whole up to 511 characters,
 * else "..." and a tail of at most 507 characters that starts at a '/'
 * when one lies in it. */
void cnet_RecordFileName(char* field, const char* name);

/* An engine failure, as retcode and errcode plus 10000 with the engine's
 * file names, when the status holds no error yet. */
void cnet_CopyEngineStatus(const HvkStatus* es, HvkCNETStatus* st);

/* The first nonzero byte of area, or null. */
const unsigned char* cnet_FirstNonZero(const void* area, size_t len);

/* 1 when name is a simple dictionary name (1..2047 characters, no '/',
 * '\\', control characters, not "." or "..") and dir one directory or two
 * separated by a TAB (each at most 2047 characters, the first not empty),
 * and every path built from them fits its field; else 0. */
int cnet_CheckDictionaryNames(const char* name, const char* dir);

#endif
