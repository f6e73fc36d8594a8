/* Posting cursors.
 *
 * The key-set cursor merges the list readers of the keys that stand for one
 * piece of a search word into one stream: the documents any of them holds,
 * and within the current document the union of their positions. Its order
 * array (two int32 per reader: the order, then a scratch half) keeps reader
 * indexes by current document; the readers on the current document stand
 * at its front, by current position except for an unsorted front that a
 * position step leaves and merges back once it reaches 20 entries.
 *
 * The document cursor translates a posting (document, position) into the
 * document a search reports. A part with block grouping carries a boundary
 * list (hvkplrd.h) that cuts each posting document into segments, one per
 * reported document; the cursor finds a posting's segment, its number and
 * bounds and the posting's position relative to the segment start. A part
 * without one (every part this engine writes) reports each posting
 * document as it is. Seeks go forward: postings in ascending order. */
#ifndef HVKPCUR_H
#define HVKPCUR_H

#include <stdint.h>

#include "hvkkeyf.h"
#include "hvkplrd.h"

#define HVK_CURSOR_END INT32_C(0x7fffffff)
#define HVK_ANY_POS INT32_C(0x3fffffff)
#define HVK_UNSORTED_LIMIT 20

/* Block grouping (1 or more) is what gives a part its boundary list. */
inline bool hvk_PartHasBoundaryList(const HvkOpenPart* part) { return part->info.groupSize >= 1; }

struct HvkPostCursor {
    int32_t doc;
    int32_t segStart;
    int32_t segEnd;
    int32_t segNo;
    int32_t relPos;
    uint8_t fromWord;
};

/* With a boundary list the cursor reads it through reader and a copy of
 * the part's descriptor with files of its own (the open's failures are the
 * file opens'); close releases both. Without one the bounds are 0 and
 * 0x3ffffffe and the segment is the posting document. */
void hvk_PostCursorOpen(HvkOpenPart* part, HvkListReader* reader, HvkIndexDesc* descCopy, HvkPostCursor* cur,
                        HvkStatus* status);
void hvk_PostCursorInit(HvkOpenPart* part, HvkListReader* reader, HvkIndexDesc* descCopy, HvkPostCursor* cur,
                        HvkStatus* status);
/* Returns the position relative to the reported document's start. The
 * segment runs from the position of the entry that opens it to that of the
 * entry that closes it (0x3fffffff after the document's last entry); a
 * posting whose document the list lacks, or that lies before the document's
 * first entry, is damage: 16/260. */
int32_t hvk_PostCursorSeek(HvkOpenPart* part, HvkListReader* reader, HvkIndexDesc* descCopy, int32_t doc,
                           int32_t pos, HvkPostCursor* cur, HvkStatus* status);
/* Boundary-list parts: places cur on the segment of the reported document
 * doc that holds position pos (doc, segNo, segStart, segEnd). False with
 * the status set when the list is damaged there (16/260) or unreadable. */
bool hvk_PostCursorSegment(HvkListReader* reader, HvkIndexDesc* descCopy, int32_t doc, int32_t pos,
                           HvkPostCursor* cur, HvkStatus* status);
void hvk_PostCursorClose(HvkOpenPart* part, HvkListReader* reader, HvkIndexDesc* descCopy);

struct HvkKeySetCursor {
    int32_t doc;
    int32_t pos;
    char docEnd;
    char posEnd;
    int32_t onDoc;   /* readers on the current document, at the order's front */
    int32_t current; /* reader holding the current position */
    int32_t live;
    int32_t kept;
    int32_t count; /* readers */
    HvkListReader* readers;
    int32_t* order; /* 2 x count: order, then scratch */
    int32_t unsorted;
    int32_t* scratch;
    int32_t postingBytes;
    int32_t highMark;
    int32_t longestKey;
    char masked;
    int32_t allStopWords;
    int32_t longestDropped;
    HvkListReader* allReaders;
    int32_t allCount;
    int32_t* keptIndex;
    int32_t* aux;
    /* pair variant */
    int32_t second;
    int32_t secondPos;
    int32_t counter;
};

void hvk_KeySetOpen(HvkKeySetCursor* c, HvkOpenPart* part, int32_t* order, HvkStatus* status);
void hvk_KeySetNextDoc(HvkKeySetCursor* c, int32_t target, HvkOpenPart* part, HvkStatus* status);
void hvk_KeySetFirstPos(HvkKeySetCursor* c, int32_t target, HvkOpenPart* part, HvkStatus* status);
void hvk_KeySetFirstPosPair(HvkKeySetCursor* c, int32_t target, HvkOpenPart* part, HvkStatus* status);
void hvk_KeySetNextPos(HvkKeySetCursor* c, int32_t target, HvkOpenPart* part, HvkStatus* status);
void hvk_KeySetFree(HvkKeySetCursor* c, int32_t ownsOrder);

void hvk_ReadersSortByDoc(const HvkListReader* readers, int32_t* order, int32_t count);
void hvk_ReadersSortByPos(const HvkListReader* readers, int32_t* order, int32_t count);
/* order[k..live-1] are in document order, order[0..k-1] moved forward;
 * exhausted readers go behind the live area, whose new size is *live. */
void hvk_PostCursorsReorder(int32_t* live, int32_t k, int32_t* order, const HvkListReader* readers);

#endif
