/* An index opened for retrieval.
 *
 * HvkOpenIndex holds, per index kind (full text, item), the two parts
 * (0 main, 1 supplementary), each with its documents' sub-part (sub-part 0)
 * and, where the part has one, its vocabulary sub-part (sub-part 1, the
 * index of sub-part 0's keys). Reopening the same kind of the same index
 * through the same record takes over the key block indexes of every
 * sub-part whose basic information on disk is unchanged: after a
 * successful open each sub-part's block index is also recorded as saved,
 * and a close keeps saved arrays for the next open.
 *
 * A search handle holds the record with its files open between searches
 * (hvk_IndexHoldForSearch). The next open of the same index takes the held
 * state over as it stands when the index is unchanged. A fresh open stamps
 * the index directory, the part and deletion-list directories, the deletion
 * lists and the main files (device, inode, link count, size, change and
 * modification times). Every change of a live index either replaces the
 * index directory (a commit: creation, extension, merge, deletion run), or,
 * in place, removes or renames away a kind's part and deletion directories
 * and the files in them (deleting one kind of two, renaming one kind).
 * Nothing is ever added in place to a kind that has a main part, and a
 * commit's index directory is made afresh, its part and deletion
 * directories too (the linked copy links files, never directories).
 *
 * A held search therefore tests the least that shows every such change:
 * by path, the part and deletion directories that were present (the first
 * of them stands for the index directory: a commit gives it a new inode,
 * and it is gone when the index is), and the move journal beside the index
 * directory; the files and chunk directories inside them through
 * descriptors held since the held open (the same attributes as a stat of
 * their path, without the path walk). Since nothing is added or replaced in
 * place inside a part or deletion directory, the path still leads to the
 * descriptor's file, and removing it drops the file's link count. A
 * directory absent at the held open, and what lies in it, is not tested:
 * it could only come with a commit.
 *
 * A relative directory is made absolute once, at a fresh open, and every
 * path of the open comes from that; the caller's text names the held open.
 *
 * A held open watches what those tests look at (hvkwatch.h): the index
 * directory, the part and deletion directories and files that were
 * present, the directory the index lies in (entries of the index's name and
 * its move journal's) and that directory's ancestors; and it reads the
 * index directory's generation word (hvkgen.h), which the engine's writers
 * move around every change. The watch is started at the first hold, after
 * the open, the word read, and the stamps are then tested once more by
 * path: a change between the stamps and the watch shows there, and the
 * open is not held. From then on a held search asks the watch, the word
 * first and the kernel's events at its intervals, and only a change it
 * reports opens the index afresh. Where the watch cannot be had, or the
 * move journal lies beside the index (its target lies where no watch
 * looks), the held search tests as above.
 *
 * Since no file of a live index changes in place, the held key and posting
 * files keep copies of what they read (hvk_BufKeepReads); a fresh open
 * starts with none. */
#ifndef HVKOPEN_H
#define HVKOPEN_H

#include <stdint.h>

#include "hvkapi.h"
#include "hvkkeyf.h"

/* One index kind of the record. */
struct HvkOpenKind {
    HvkOpenPart docs[2];  /* sub-part 0 of parts 0 and 1 */
    HvkOpenPart vocab[2]; /* sub-part 1 of parts 0 and 1 */
    HvkBasicInfo docsSaved[2];
    HvkBasicInfo vocabSaved[2];
    HvkKeyBlockEntry* docsBlocksSaved[2];
    HvkKeyBlockEntry* vocabBlocksSaved[2];
};

/* What the open saw of one path: present, and its identity and times. */
struct HvkOpenStamp {
    uint64_t dev, ino;
    int64_t size, mtimeNs, ctimeNs;
    int32_t present;
    uint32_t links; /* the link count, capped at UINT32_MAX */
};

#define HVK_OPEN_STAMPS 20

struct HvkStampPlan;

struct HvkOpenIndex {
    char indexName[HVK_IDX_TEXT];
    char indexDir[HVK_IDX_TEXT];
    char letters[4];
    HvkOpenKind full;
    int32_t partPresent[2];
    char workDir[HVK_IDX_TEXT];
    char lastName[HVK_IDX_TEXT];
    char lastDir[HVK_IDX_TEXT];
    char lastLetters[4];
    HvkOpenKind item;
    uint8_t openParts; /* 0x80 full text, 0x40 item */
    /* The held open: its files stay open until the index changes. */
    int32_t held;
    int32_t heldFlags;   /* partFlags of the held open */
    int32_t heldKeyOnly; /* keyOnly of the held open */
    int32_t stampCount;  /* 0: the open cannot be held */
    int32_t takenOver;   /* the open is the held one taken over, its files kept as held */
    char heldName[HVK_IDX_TEXT + 8];
    char heldDir[HVK_IDX_TEXT];
    HvkOpenStamp stamps[HVK_OPEN_STAMPS];
    /* The paths stamped, learnt once, and the held open's descriptors;
     * freed with the record. */
    HvkStampPlan* stampPlan;
    /* The word context's entries of the last search, their pages (at most
     * 1 MB) kept for the next one; freed with the record. */
    struct HvkPagedArray* wordScratch;
    /* The last search's word and node records (at most 64 KB), taken by the
     * next search instead of fresh memory; freed with the record. */
    void* recordScratch;
    size_t recordScratchBytes;
    /* The last search's compiled condition, with what it was compiled
     * from, for the next search of the same condition on the open as it
     * stands (made and read by the search road); freed with the record by
     * heldCondFree. */
    void* heldCond;
    void (*heldCondFree)(void*);
};

/* Opens (or reopens) both parts of one kind; the status tells failure. */
int32_t hvk_SearchIndexOpen(HvkOpenIndex* oi, const char* name, const char* dir, const char* letters,
                            const char* partName, HvkOpenKind* kind, HvkStatus* status, int32_t keyOnly);
void hvk_SearchIndexClose(HvkOpenIndex* oi, int32_t keep);

/* partFlags bit 0 the full-text kind, bit 1 the item kind. The record is
 * stored back through *pp in every case, so the caller closes and frees it
 * also after a failure. */
void hvk_IndexOpenForSearch(HvkOpenIndex** pp, const char* name, const char* dir, const char* fullLetters,
                            const char* itemLetters, const char* fullPart, const char* itemPart,
                            const char* workDir, HvkIndexInfo* fullInfo, HvkIndexInfo* itemInfo,
                            int32_t partFlags, HvkStatus* status, int32_t keyOnly);
void hvk_IndexCloseForSearch(HvkOpenIndex** pp, HvkStatus* status, int32_t keep);
/* Keeps the record's files open for the next open of the same index (a
 * plain close when the open could not be stamped); from then on they keep
 * copies of what they read, 1 MB a file. */
void hvk_IndexHoldForSearch(HvkOpenIndex** pp, HvkStatus* status);
void hvk_IndexFreeForSearch(HvkOpenIndex** pp, HvkStatus* status);

#endif
