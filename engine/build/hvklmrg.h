/* Sections on disk, the merge tree and the finishing of a creation run.
 *
 * Every flush writes one section behind the others of level 0 in the
 * level's section file pair (work directory, generation 7 + level). A level
 * that reaches its limit (60) is merged into one section of the next level;
 * the final merge takes every level, bottom up, into the target part. A
 * final level of one section is renamed into place instead of rewritten. */
#ifndef HVKLMRG_H
#define HVKLMRG_H

#include <stdint.h>

#include "hvkcrun.h"

#define HVK_LEVEL_LIMIT 60

struct HvkKeyMap;

struct HvkSectionSlot {
    HvkIndexDesc* part;      /* a part with files of its own, else null: the level's pair */
    char keep;               /* 'N': a live part, never renamed or removed */
    const uint32_t* deleted; /* its deletion list, ascending: documents the merge drops */
    uint32_t deletedCount;
    int64_t base;      /* basic information in the level file */
    int64_t postStart; /* first posting byte in the level store */
    int64_t postBytes;
    int32_t firstDoc;  /* document of the first pattern of its buffer */
    int32_t lowDoc;    /* lowest document of the section */
    HvkBasicInfo info; /* host order */
};

struct HvkMergeLevel {
    int16_t limit;
    HvkSectionSlot* slots;
    uint16_t count;
    int16_t levelNo;
    int32_t fileOpen;  /* 1 while desc's files are open */
    int32_t low;       /* 0x7fffffff when empty */
    int32_t high;      /* -1 when empty */
    HvkIndexDesc desc; /* the level's section file pair */
};

/* Level 0, the encoder, the output block and the run's section writer.
 * 11/525, 11/520, 11/521. */
void hvk_MergeLevelsAlloc(HvkWorkArea* wa, HvkStatus* status);
/* Closes and removes every level's files; frees the levels. */
void hvk_MergeLevelsFree(HvkWorkArea* wa);

/* Adds a section to the level; returns the new count, -1 after a failure. */
int32_t hvk_LevelSectionOpen(HvkWorkArea* wa, int16_t level, const HvkIndexDesc* part, HvkStatus* status);
/* Merges the level upwards; a final merge ends in target, taking the live
 * part (null: none) in as the top level's first input. */
void hvk_MergeTree(HvkWorkArea* wa, HvkIndexDesc* target, int16_t level, bool final, HvkIndexDesc* live,
                   HvkStatus* status);
void hvk_MergeDocnoCheck(HvkWorkArea* wa, int16_t level, HvkStatus* status);
/* Merges the level's sections into target. With maps (two, the level then
 * holds exactly two inputs, else 17/34) each input's variable keys are
 * mapped to their record numbers in the output. A document of a live part
 * met again in another input is 153/2109. */
void hvk_SectionsMerge(HvkWorkArea* wa, HvkIndexDesc* target, int16_t level, HvkKeyMap* maps,
                       HvkStatus* status);

/* Reads a part's basic information (host order). */
void hvk_PartInfoRead(HvkIndexDesc* d, HvkBasicInfo* b, HvkStatus* status);

/* Flushes the last patterns, merges everything into the target and builds
 * the vocabulary index. */
void HVK_createIndexLast(HvkWorkArea* wa, HvkStatus* status);

#endif
