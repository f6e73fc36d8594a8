/* The dictionary object: the four files of a dictionary ("wdf" word fixed
 * part, "wdv" word variable part, "grf" group fixed part, "grv" group
 * variable part, in slot order), their paths and open files, and the
 * positioned access that the record layer (cnet_dictrec.h) reads and
 * writes through.
 *
 * Paths are "<dir>/<name>.<ext>"; a directory of exactly "/" stands for
 * the root, so the path is "/<name>.<ext>". With two directories (first,
 * TAB, second) a file is taken from the second when it exists there at
 * set-up time, else from the first, file by file.
 *
 * Positions are 64-bit; the records hold 32-bit offsets, so no write may
 * carry a file past 2^31 - 1 bytes. A read or write at -1, or at the
 * current position when the last operation was of the same kind, does not
 * seek; everything else seeks first. */
#ifndef CNET_DICTFILE_H
#define CNET_DICTFILE_H

#include <stdint.h>
#include <stdio.h>

#include "cnet_format.h"
#include "cnet_status.h"

enum { CNET_SLOTS = 4 };

/* Extension sets: 0 the dictionary, 1 the set registration writes, 2 a
 * further work set. */
enum { CNET_SET_LIVE = 0, CNET_SET_NEW = 1, CNET_SET_WORK = 2 };

struct CnetFileSlot {
    FILE* fp;
    int64_t pos;    /* current byte position */
    int64_t end;    /* known end: size at open, after seeking the end, or written to */
    char lastOp;    /* 'R', 'W' or 0 */
    uint32_t seeks; /* seeks made, for tests of sequential access */
    char path[CNET_PATH_FIELD];
};

struct HvkCNETDictionary {
    char name[CNET_PATH_FIELD];
    char dir1[CNET_PATH_FIELD];
    char dir2[CNET_PATH_FIELD];
    bool twoDirs;
    char dirArg[2 * CNET_PATH_FIELD]; /* as the caller passed it, for the engine */
    int set;
    CnetFileSlot slot[CNET_SLOTS];
    uint8_t* wordBuf;
    size_t wordCap;
    uint8_t* groupBuf;
    size_t groupCap;
    bool haveHeader; /* header read: later reads are checked against it */
    HvkCNETHeader header;
};

/* Slots. */
enum { CNET_WDF = 0, CNET_WDV = 1, CNET_GRF = 2, CNET_GRV = 3 };

/* Clears d and sets up name, directories and the set's paths. false when a
 * path does not fit (names that passed cnet_CheckDictionaryNames fit). */
bool cnet_SetupDictionary(HvkCNETDictionary* d, const char* name, const char* dir, int set);

/* The first directory of a directory argument, "/" taken as the root (""),
 * into out (CNET_PATH_FIELD bytes). false when it does not fit. */
bool cnet_FirstDirectory(const char* dir, char* out);

/* 1 when all four files of set 0 exist; 0 when "wdf" is missing (no error)
 * or another is (541/4304). With cp, also reads the header's code page. */
int cnet_DictionaryExists(const char* name, const char* dir, HvkCNETCodePageBlock* cp, HvkCNETStatus* st);

/* Opens the four files with "rb" or "wb" (510/4357); those opened before a
 * failure stay open for the caller's close. */
void cnet_OpenDictionary(HvkCNETDictionary* d, const char* mode, HvkCNETStatus* st);

/* Closes every open file (517/4358 into st when given and still clear)
 * and frees the buffers. */
void cnet_CloseDictionary(HvkCNETDictionary* d, HvkCNETStatus* st);

/* Renames the files of from over those of to, slot by slot, each rename
 * replacing its target in one step (retried once), then flushes the
 * directories; 516/4360 with both names stops at the first that fails. */
void cnet_RenameDictionaryFiles(const HvkCNETDictionary* from, const HvkCNETDictionary* to,
                                HvkCNETStatus* st);

/* Removes the files of d that exist; 515/4361 into st (when given and
 * clear), the rest removed still. */
void cnet_RemoveDictionaryFiles(const HvkCNETDictionary* d, HvkCNETStatus* st);

/* Flushes the directory that holds path. */
void cnet_SyncDirectoryOf(const char* path);

/* 0 when path exists (mode 0), as access(). */
int cnet_FileExists(const char* path, int mode);

/* Positioned access; each returns 0 or the return code (511 read, 512
 * write or past the size limit, 513 seek, 519 end of file). */
int cnet_FileRead(CnetFileSlot* f, int64_t offset, void* buf, size_t len);
int cnet_FileWrite(CnetFileSlot* f, int64_t offset, const void* buf, size_t len);
int cnet_FileSeekEnd(CnetFileSlot* f);

#endif
