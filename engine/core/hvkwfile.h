/* Work files known by their path: a buffered file and the position the
 * caller reads or writes at. Failures go into the caller's HvkStatus with
 * the caller's sub-code. */
#ifndef HVKWFILE_H
#define HVKWFILE_H

#include <stdint.h>

#include "hvkapi.h"
#include "hvkbuf.h"
#include "hvkpath.h"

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

#endif
