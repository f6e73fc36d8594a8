/* The key table of a creation run: every key occurrence is filed under its
 * key as it arrives, and a flush hands the keys, sorted, to the section sink.
 *
 * Keys: special keys (type character below 41; their kind is the part's
 * plain kind), character keys 'D' and fixed keys 'F' (six bytes), variable
 * keys 'V' (the six head bytes, then up to 22 bytes a continuation record:
 * a key of up to six bytes is its six head bytes). Each key keeps the
 * entries of its documents in arrival order in a chain of blocks of its
 * own: a mark with the document (0x20 and the difference to the key's
 * previous document, or 0x21 and the number when it is lower), then the
 * positions as posting codes (hvkcoder.h: 0x11..0x3f starts no code). A
 * fixed key's repeated position is filed once.
 *
 * The pool bounds the table's own bytes (hvk_PattTableBytes): an
 * occurrence is filed only when what it adds keeps them within the pool,
 * else room is made first. Where the flushes fall does not change the
 * files. The occurrences are also counted as the 24-byte pattern records
 * they stand for (patt_used), which tell whether the buffer is empty.
 *
 * A flush sorts the keys (not the occurrences) and hands them in section
 * order to the work area's section sink: special keys, character keys,
 * fixed keys (each by their six bytes), then variable keys (a prefix before
 * its extensions); within a key documents ascend and positions keep their
 * arrival order. */
#ifndef HVKPATT_H
#define HVKPATT_H

#include <stdint.h>
#include <stdlib.h>

#include "hvkcrun.h"

#define HVK_PATT_SPECIAL_LIMIT 41 /* type below this: a special key */
#define HVK_PATT_DOCEND '&'
#define HVK_PATT_KEY ')'
#define HVK_PATT_RAW '*'
#define HVK_PATT_STOP '+'
#define HVK_KEY_MAX 768 /* longest key text the X-index can hold */

struct HvkKeyTable;

/* One section as the sink sees it. */
struct HvkSectionInfo {
    int32_t high_doc;  /* document number of the last occurrence */
    int32_t first_doc; /* document number of the first occurrence */
    int32_t low_doc;   /* lowest document number of the buffer */
    int32_t docs;      /* documents of the section */
    int32_t heads;     /* occurrences */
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
    /* The same with the positions as posting codes (len bytes, at least
     * one position); by default decoded and handed to docEntry. */
    virtual void docCodes(int32_t docno, int32_t delta, const uint8_t* codes, uint32_t len, HvkStatus* st);
    virtual void keyEnd(int32_t docs, HvkStatus* st) = 0;
    virtual void sectionEnd(HvkWorkArea* wa, HvkStatus* st) = 0;
};

void hvk_PattAdd(HvkWorkArea* wa, uint8_t type, const uint8_t* key, int32_t docno, int32_t pos,
                 int32_t length, HvkStatus* status);

/* One occurrence of a run for hvk_PattAddRun, as hvk_PattAdd takes it: a
 * key (type HVK_PATT_KEY) of length cells at key, or when length is 0 a
 * fixed key of the bytes bytes at key followed by zeros; or a special key
 * (type below 33, key null). */
struct HvkPattOcc {
    const uint8_t* key;
    int32_t pos;
    int32_t length;
    uint8_t type;
    uint8_t bytes;
};
/* The occurrences of document docno in order, as that many calls of
 * hvk_PattAdd would file them; it stops at the first failure, and files
 * nothing when the status already holds one. */
void hvk_PattAddRun(HvkWorkArea* wa, const HvkPattOcc* occ, int32_t n, int32_t docno, HvkStatus* status);

/* Bytes that grow without being cleared first. */
struct HvkPattBytes {
    uint8_t* data = nullptr;
    size_t size = 0;
    size_t cap = 0;
    HvkPattBytes() = default;
    HvkPattBytes(const HvkPattBytes&) = delete;
    HvkPattBytes& operator=(const HvkPattBytes&) = delete;
    ~HvkPattBytes() { free(data); }
    /* Room for n more bytes; false when memory runs out. */
    bool room(size_t n);
};
/* The n occurrences of document docno made ready to file apart from the
 * key table, each with its key bytes and hash (what hvk_PattAddRun makes
 * first), appended to out; the occurrences' keys are copied. false when
 * memory runs out. */
bool hvk_PattPrepare(const HvkWorkArea* wa, const HvkPattOcc* occ, int32_t n, int32_t docno,
                     HvkPattBytes* out);
/* Files the n occurrences prepared at at, in order, as hvk_PattAddRun files
 * those they were made from (a run for each document's in turn). */
void hvk_PattFilePrepared(HvkWorkArea* wa, const uint8_t* at, int32_t n, HvkStatus* status);
/* A character key 'D' for a delimiter or field number: its head is
 * (number >> 8, 14, number & 255, 14, 0, 0). */
void hvk_PattCharKey(HvkWorkArea* wa, uint16_t number, int32_t docno, int32_t pos, HvkStatus* status);
/* Sorts the buffer and hands it to the sink as one section; empties the
 * buffer. Clears the status on entry; an empty buffer does nothing. */
void hvk_PattFlush(HvkWorkArea* wa, HvkStatus* status);
/* Forgets what the buffer holds, without a section. */
void hvk_PattEmpty(HvkWorkArea* wa);
/* Waits until a flush handed to the run's flusher is written; its failure
 * into status (when not null and clear). A spread run (hvkintk.h, or the
 * vocabulary index's filer, hvkfiler.h) flushes a full table on a thread
 * of its own while the next table, of the same shape, fills: the flushes
 * fall where they fall on one thread, and the pool bounds each table. */
void hvk_PattSettle(HvkWorkArea* wa, HvkStatus* status);
/* The documents of the document-end occurrences the buffer holds, in
 * arrival order; *n gets their number. */
const int32_t* hvk_PattDocEnds(const HvkWorkArea* wa, int32_t* n);
/* The work area's key table, made empty; false when memory runs out. */
bool hvk_PattTableAlloc(HvkWorkArea* wa);
/* Bytes the key table takes now. */
int64_t hvk_PattTableBytes(const HvkWorkArea* wa);
void hvk_PattTableFree(HvkWorkArea* wa);

/* Makes room for need more bytes of the key table (flushing earlier
 * documents or growing the buffer); 0, or the status's return code. */
int32_t hvk_PattMakeRoom(HvkWorkArea* wa, int32_t docno, int64_t need, uint8_t newtype, HvkStatus* status);

#endif
