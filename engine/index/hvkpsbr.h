/* Descriptor forms of the index structures' posting stores and deletion
 * lists, as the file layer calls them: the store factory and release, the
 * store's size, the seek, read, write and tell of a sequential store on
 * behalf of a descriptor (each keeps the descriptor's store position), the
 * list-reader steps, the block-file set operations, and the deletion lists
 * of a sub-part. Engine exceptions become the caller's status. */
#ifndef HVKPSBR_H
#define HVKPSBR_H

#include <stdint.h>

#include <vector>

#include "hvkapi.h"
#include "hvkpostd.h"

struct HvkIndexDesc;
struct HvkListReader;
class CHvkPostStore;
class CHvkPostList;
class CHvkDelList;

/* The new, open store of the descriptor, or null with the status set. */
CHvkPostStore* hvk_PostStoreCreate(HvkIndexDesc* d, const char* mode, HvkStatus* status);
/* A read-only store held open across searches keeps copies of the
 * posting bytes it reads, up to maxBytes (see hvk_BufKeepReads); stores of
 * the block format read as before. */
void hvk_PostStoreKeepReads(CHvkPostStore* store, uint32_t maxBytes);
/* Its list readers then read whole lists in place from copies the store
 * keeps, up to maxBytes (CHvkSeqStore::holdLists); 0 keeps none. */
void hvk_PostStoreHoldLists(CHvkPostStore* store, uint64_t maxBytes);
/* End of update, close, delete; the first failure goes into status. Null: nothing. */
void hvk_PostStoreRelease(CHvkPostStore* store, HvkStatus* status);
/* Size of the store's data; 0 for null or after a failure. */
int64_t hvk_FileGetSize(CHvkPostStore* store, HvkStatus* status);
/* Offset -1: to the end, recording that end as the store position. */
void hvk_FileSeek(HvkIndexDesc* d, int64_t offset, HvkStatus* status);
void hvk_FileRead(void* buf, int32_t len, HvkIndexDesc* d, HvkStatus* status);
/* Returns len also after a failure: callers test the status. */
int32_t hvk_FileWrite(const void* data, int32_t len, HvkIndexDesc* d, HvkStatus* status);
int64_t hvk_FileTell(HvkIndexDesc* d, HvkStatus* status);
/* Whether the store holds len bytes at offset; a key whose list runs past
 * the store's end is a damaged index (16/3223), never an allocation. */
bool hvk_FileHolds(HvkIndexDesc* d, int64_t offset, int32_t len, HvkStatus* status);

/* The file set of a block-format part for its store: p's live block files,
 * maps read and maps written (none when readOnly), and d's geometry. The
 * record points into p. */
struct HvkBlockFilePaths;
struct HvkXIndexFiles;
HvkXIndexFiles hvk_BlockFiles(const HvkBlockFilePaths* p, const HvkIndexDesc* d, bool readOnly);

/* The block files SB, ND and LF of a descriptor. */
void hvk_IndexFilesDelete(HvkIndexDesc* d, HvkStatus* status);
void hvk_IndexFilesRename(HvkIndexDesc* from, HvkIndexDesc* to, HvkStatus* status);
void hvk_IndexFilesCopy(HvkIndexDesc* from, HvkIndexDesc* to, HvkStatus* status);

/* Document and position steps of a list reader through the store's list
 * objects (made on the first document step), and the release of that
 * object. */
void hvk_ListReaderNextDoc(HvkIndexDesc* d, HvkListReader* r, int32_t target, HvkStatus* status);
/* The list object made without a step (a reader that reads its list's
 * entry table alone): the reader stays before its first document, and its
 * first step goes on from there. Nothing for a reader that has one, is at
 * its end or has no postings. */
void hvk_ListReaderAttach(HvkIndexDesc* d, HvkListReader* r, HvkStatus* status);
void hvk_ListReaderNextPos(HvkIndexDesc* d, HvkListReader* r, int32_t target, HvkStatus* status);
/* The reader's current position and every one after it in its document,
 * in order, onto out (the reader is then at its position end); the
 * number added. */
int32_t hvk_ListReaderRestPos(HvkListReader* r, std::vector<int32_t>* out, HvkStatus* status);
/* How many of those positions lie below limit, without keeping them. */
int32_t hvk_ListReaderCountRest(HvkListReader* r, int32_t limit, HvkStatus* status);
/* How many of them, the current one among them, lie in [lo, hi); those at
 * or above hi are added to *beyond. */
int32_t hvk_ListReaderCountRange(HvkListReader* r, int32_t lo, int32_t hi, int32_t* beyond,
                                 HvkStatus* status);
/* The reader's documents from the current one counted ahead, each as
 * hvk_ListReaderCountRange counts it and then stepped over as
 * hvk_ListReaderNextDoc(doc + 1) steps: up to max into out (which holds
 * max + 1 records), the reader then on the next document. Returns how many
 * were counted. On a failure status is set, and out[n] tells where it
 * struck: in -1, counting document doc; doc -1, stepping from out[n - 1]. */
int32_t hvk_ListReaderCountDocs(HvkIndexDesc* d, HvkListReader* r, int32_t lo, int32_t hi, HvkDocCount* out,
                                int32_t max, HvkStatus* status);
/* The positions a where record gives, onto out; their number (a failure
 * sets status). */
int32_t hvk_DocWherePositions(const HvkDocWhere& at, std::vector<int32_t>* out, HvkStatus* status);
/* The positions n where records of one document give (the keys of one
 * word), ascending, each once, those in [lo, hi) onto out; their number,
 * -1 on a failure (status set). */
int32_t hvk_DocWhereMerged(const HvkDocWhere* at, int32_t n, int32_t lo, int32_t hi,
                           std::vector<int32_t>* out, HvkStatus* status);
/* The entry table of the reader's list (a held list read in place without
 * deletions), with the reader's position offset; false when it has none. */
bool hvk_ListReaderHeldTable(const HvkListReader* r, HvkHeldTable* t);
/* Where the positions of entry i of a held table lie. */
HvkDocWhere hvk_HeldTableWhere(const HvkHeldTable& t, uint32_t i);
/* How many of them lie in [lo, hi), and with last (may be null) the last
 * of them there (left alone when none); a failure sets status. */
int32_t hvk_DocWhereCount(const HvkDocWhere& at, int32_t lo, int32_t hi, int32_t* last, HvkStatus* status);
void hvk_BlockReaderRelease(CHvkPostList* list, HvkStatus* status);

/* Deletion lists of a sub-part: loaded from path kind 8; with create 0 an
 * empty list gives null. Save with a descriptor writes the "#" generation's
 * list; the list is deleted in every case. */
/* hvk_DelListGetDocs and hvk_DelListGetCount: hvkdel.h. */
CHvkDelList* hvk_DelListOpen(HvkIndexDesc* d, int32_t create, HvkStatus* status);
void hvk_DelListSave(CHvkDelList* list, HvkIndexDesc* d, HvkStatus* status);

#endif
