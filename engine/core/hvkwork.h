/* Shared services of the engine's build, merge and search code: unique
 * temporary files and directories, work files known by their path, the
 * growable work buffer with the engine's hard limit, the paged array, the
 * re-entrant token splitter, the console progress and timing report, and
 * the integer sorts. Failures go into the caller's HvkStatus. */
#ifndef HVKWORK_H
#define HVKWORK_H

#include <stdint.h>
#include <time.h>

#include "hvkapi.h"
#include "hvkbuf.h"

#define HVK_WORKPATH 2076
#define HVK_WORKBUF_LIMIT 0x2400000
#define HVK_PAGE_BYTES 65536

/* Creates and opens ("wb+", a chunked file) a new file in dir. With a
 * prefix the first name is "<prefix>.<ext>" (an existing file of that name
 * is emptied); every other name is drawn at random and created
 * exclusively: "!<7 digits>.<ext>", or with a prefix "<prefix cut to 4>!<3
 * digits>.<ext>", in which case "!" and the digits are appended to prefix
 * (which must have room for 4 more bytes). path receives the path
 * (HVK_WORKPATH bytes). Failures: 3/252 "Temporary File" after 100 names,
 * 3/errno otherwise. */
void hvk_TempFileOpen(char* path, char* prefix, const char* ext, const char* dir, HvkBufFile** file,
                      HvkStatus* status);

/* Creates a new directory in dir named after name (its last 4 characters
 * dropped when it is longer than 4) with "!" and 3 random digits; writes the
 * new name (not the path) to newname. Failure 140/2115. */
void hvk_TempDirMake(char* newname, const char* dir, const char* name, HvkStatus* status);

struct HvkWorkFile {
    HvkBufFile* file;
    char path[HVK_WORKPATH];
    int32_t position;
};

#define HVK_WORK_END (-100)

int32_t hvk_WorkFileOpen(HvkWorkFile* w, const char* mode, int32_t errcode, HvkStatus* status);
int hvk_WorkFileIsOpen(const HvkWorkFile* w);
/* Position HVK_WORK_END: the end of the file; another negative value: the
 * current position. With a null destination or length below 1 only
 * positions. Returns the position after the call, or -1. */
int32_t hvk_WorkFileReadAt(HvkWorkFile* w, int32_t position, void* dst, int32_t length, int32_t errcode,
                           HvkStatus* status);
void hvk_WorkFileWrite(HvkWorkFile* w, const void* data, int32_t length, int32_t errcode, HvkStatus* status);
void hvk_WorkFileClose(HvkWorkFile* w, int32_t errcode, HvkStatus* status);
void hvk_WorkFileRemove(HvkWorkFile* w, int32_t errcode, HvkStatus* status);

/* Grows a work buffer to newsize bytes (content kept, cursor keeps its
 * offset). Returns 0; 11 (11/222) when memory runs out; for a size of
 * HVK_WORKBUF_LIMIT or more nothing is touched and kind 0 gives 129/296,
 * kind 1 130/299 (the return code is the result), any other kind sets
 * nothing and is returned. */
int32_t hvk_WorkBufGrow(int32_t newsize, uint8_t** base, uint8_t** end, uint8_t** cursor, int32_t kind,
                        HvkStatus* status);

/* A growable array of fixed-size elements in 64 KB pages; elements never
 * move. */
struct HvkPagedArray {
    uint8_t** pages;
    uint64_t capacity;
    uint64_t inuse;
    uint64_t per_page;
    uint64_t page_bytes;
    uint64_t elem_size;
    uint64_t alloc_bytes; /* what one page takes */
};

/* Makes element index addressable (allocating the head on the first call,
 * *arr null); pages beyond the needed ones are freed. 0, or 11. */
int32_t hvk_PagedArrayReserve(HvkPagedArray** arr, uint64_t index, uint64_t elem_size);
/* The same for an array that never holds more than bound elements: made
 * by this call, it keeps them in one page of just their size when they fit
 * in less than a page. An index at or beyond the bound gives 11. */
int32_t hvk_PagedArrayReserveBounded(HvkPagedArray** arr, uint64_t index, uint64_t elem_size, uint64_t bound);
void* hvk_PagedArrayAt(const HvkPagedArray* arr, uint64_t index);
/* Copies n elements from or into the array at index, a page run at a time
 * (the elements must be addressable). */
void hvk_PagedArrayCopyIn(HvkPagedArray* arr, uint64_t index, const void* src, uint64_t n);
void hvk_PagedArrayCopyOut(const HvkPagedArray* arr, uint64_t index, void* dst, uint64_t n);
void hvk_PagedArrayFree(HvkPagedArray** arr);

char* hvk_StrTok(char* text, const char* delims, char** cursor);

/* Timing block of a run; times in calendar seconds. */
struct HvkTiming {
    int64_t start;
    int64_t phase[5]; /* phases 1..5: other, first sort, second sort, writing, merging */
    int64_t last_change;
    int16_t current;
};

int64_t hvk_ShowProgress(HvkTiming* t, const char* message, int16_t new_phase, char stamp, char display);
void hvk_ShowTimed(const char* message, char display);
void hvk_PrintTiming(const HvkTiming* t, char display);
/* Test seam for the calendar clock (null restores time()). */
void hvk_SetClock(time_t (*now)(void));
/* Calendar seconds from that clock. */
int64_t hvk_Now();
/* Test seam for the random draw of temporary names (null restores it). */
void hvk_SetRandomSource(uint32_t (*src)(void));

void hvk_SortInts(int32_t* values, int32_t count);
void hvk_SortUInts(uint32_t* values, int32_t count, int32_t unused);

#endif
