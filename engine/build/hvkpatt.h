/* Pattern collection, sort and flush.
 *
 * Pattern record (24 bytes, in arrival order in the buffer):
 *   head:          0 kind ('V', 'F', 'D' or the plain key kind of special
 *                  records), 1-6 first key bytes, 7 record count of a 'V'
 *                  key or the type character, 8-11 document number, 12-15
 *                  position (host order), 16 2 for a stop word else 1.
 *   continuation:  0 'C', 1 bytes held (1..22), 2-23 key bytes.
 * Records of type below 41 are special: their key is the type character.
 *
 * A flush sorts the buffer by pointer (stable radix passes, and variable
 * keys grouped by key and placed by the rank of their key) and hands the
 * keys in section order to the work area's section sink: special keys,
 * character keys 'D', fixed keys 'F' (each by their six bytes), then
 * variable keys (a prefix before its extensions); within a key documents
 * ascend and positions keep their arrival order. */
#ifndef HVKPATT_H
#define HVKPATT_H

#include <stdint.h>

#include "hvkcrun.h"

#define HVK_PATT_SPECIAL_LIMIT 41 /* byte 7 below this: a special record */
#define HVK_PATT_DOCEND '&'
#define HVK_PATT_KEY ')'
#define HVK_PATT_RAW '*'
#define HVK_PATT_STOP '+'
#define HVK_KEY_MAX 768 /* longest key text the X-index can hold */

/* One section as the sink sees it. */
struct HvkSectionInfo {
    int32_t high_doc;  /* document number of the last head record */
    int32_t first_doc; /* document number of the first head record */
    int32_t low_doc;   /* lowest document number of the section */
    int32_t docs;      /* documents of the section */
    int32_t heads;     /* head records */
    char xindex;       /* 'Y': documents are key numbers */
};

/* One key of a section. */
struct HvkSectionKey {
    uint8_t kind;         /* 'V', 'F', 'D' or the plain key kind */
    uint8_t type;         /* ')' for keys, the type character for special keys */
    uint8_t records;      /* records of a 'V' key */
    uint8_t stopword;     /* 1: recorded without postings */
    uint32_t length;      /* key bytes */
    const uint8_t* bytes; /* head bytes then continuation bytes */
};

/* Receives the sorted buffer. A failure is reported through the status; the
 * flush stops at the first one. */
class HvkSectionSink {
public:
    virtual ~HvkSectionSink() = default;
    virtual void sectionBegin(HvkWorkArea* wa, const HvkSectionInfo& info, HvkStatus* st) = 0;
    virtual void keyBegin(const HvkSectionKey& key, HvkStatus* st) = 0;
    /* One document of the current key: delta to the key's previous document
     * (document + 1 for the first), its positions in order. */
    virtual void docEntry(int32_t docno, int32_t delta, const int32_t* pos, uint32_t npos, HvkStatus* st) = 0;
    virtual void keyEnd(int32_t docs, HvkStatus* st) = 0;
    virtual void sectionEnd(HvkWorkArea* wa, HvkStatus* st) = 0;
};

void hvk_PattAdd(HvkWorkArea* wa, uint8_t type, const uint8_t* key, int32_t docno, int32_t pos,
                 int32_t length, HvkStatus* status);
/* Sorts the buffer and hands it to the sink as one section; empties the
 * buffer. Clears the status on entry; an empty buffer does nothing. */
void hvk_PattFlush(HvkWorkArea* wa, HvkStatus* status);
int hvk_PattCompare(const HvkPattern* a, const HvkPattern* b);

/* Makes room for need records (flushing earlier documents or growing the
 * buffer); 0, or the status's return code. */
int32_t hvk_PattMakeRoom(HvkWorkArea* wa, int32_t docno, int32_t need, uint8_t newtype, HvkStatus* status);

#endif
