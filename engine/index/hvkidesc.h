/* The index descriptor and the naming of every engine index file.
 *
 * An index N in directory D is the directory D/N. It holds up to two index
 * kinds, full text ("Full", letters "KPLQ") and item ("Item", "MRNS"); each
 * kind has a main part (<part>main) and a supplementary part (<part>supp),
 * each part two sub-parts: 0 the documents' index (the first two letters),
 * 1 the vocabulary index of sub-part 0's keys (the last two letters).
 *
 * hvk_MakeIndexPath is the only builder of engine file paths. Its kind code:
 * bits 0..2 the file kind k, 0x08 the deletion list, 0x10 the pending update
 * file, 0x20 the directory rather than the file, 0x40/0x80 the generation
 * mark ("#", "%"). Generations: 0 main, 1 supplementary, 2/3 "#", 4/5 "%",
 * 6 the work-file set of a run (D/N.ccc), 7+n section file n (D/N.cNN).
 *
 * Names are checked where a descriptor is filled: an index name that is
 * empty, ".", "..", or holds '/' or a control character is refused (29), and
 * so is a directory and name too long for the path buffers (35), so every
 * path built later fits HVK_IDX_PATH bytes. */
#ifndef HVKIDESC_H
#define HVKIDESC_H

#include <stddef.h>
#include <stdint.h>

#include "hvkapi.h"
#include "hvkbuf.h"

#define HVK_IDX_TEXT 2075 /* directory and name fields, NUL included */
#define HVK_IDX_PATH 2080 /* every path buffer of an index file */
#define HVK_IDX_PART_NAME 16

/* Kind codes. */
enum {
    HVK_K_MAIN = 0,
    HVK_K_SECOND = 1,
    HVK_K_SB = 2,
    HVK_K_ND = 3,
    HVK_K_LF = 4,
    HVK_K_STOP = 7,
    HVK_K_DEL = 8,
    HVK_K_UPD = 0x10,
    HVK_K_DIR = 0x20,
    HVK_K_MARK_NEW = 0x40,
    HVK_K_MARK_OLD = 0x80,
    HVK_K_SC = 18,
    HVK_K_NC = 19,
    HVK_K_LC = 20,
    HVK_K_PARTDIR = 32,
    HVK_K_INDEXDIR = 34,
    HVK_K_DELDIR = 40
};

/* Generations. */
enum {
    HVK_GEN_MAIN = 0,
    HVK_GEN_SUPP = 1,
    HVK_GEN_NEW_MAIN = 2,
    HVK_GEN_NEW_SUPP = 3,
    HVK_GEN_OLD_MAIN = 4,
    HVK_GEN_OLD_SUPP = 5,
    HVK_GEN_WORK = 6,
    HVK_GEN_SECTION = 7
};

/* Format flags. */
enum {
    HVK_FMT_BLOCK = 0x01,
    HVK_FMT_NEW_BLOCK = 0x10,
    HVK_FMT_APPLY_UPD = 0x20,
    HVK_FMT_SECTION = 0x40,
    HVK_FMT_TAKE_INFO = 0x80
};

class CHvkPostStore; /* the part's posting store (index structures) */
class CHvkDelList;   /* a deletion list (index structures) */

struct HvkIndexDesc {
    char indexDir[HVK_IDX_TEXT];
    char altDir[HVK_IDX_TEXT];
    char indexName[HVK_IDX_TEXT];
    uint8_t subPart;
    int32_t generation;
    HvkBufFile* mainFile;
    HvkBufFile* secondFile;    /* only when opened from an alternative directory */
    int64_t mainPos;           /* kept by the section writer */
    int64_t storePos;          /* kept by the store bridges */
    HvkIndexDesc* shareSource; /* use this descriptor's open main file */
    int32_t shareStore;        /* 1: a store sharing shareSource's store file */
    int32_t tempFile;          /* next open creates the main file as a temporary file */
    int32_t openPending;
    char altFlags[2]; /* [0] main file, [1] other files: 'Y', 'N' or 0 */
    char letters[4];
    int64_t baseOffset; /* basic information within the main file */
    char partName[HVK_IDX_PART_NAME];
    CHvkPostStore* store;
    uint8_t formatFlags;
    uint8_t storeOption; /* 0: prepare a block-format store after opening */
    uint16_t blockGeometry[3];
    /* Index-structure fields beside the file layer's. */
    CHvkDelList* delList;
    int64_t sharedDataLength;
    int32_t windowSize;
    uint8_t* windowMemory;
};

/* Constant tables indexed by index kind 0 (full text) and 1 (item). */
extern const char* const hvk_PartNames[2];   /* "Full", "Item" */
extern const char* const hvk_KindLetters[2]; /* "KPLQ", "MRNS" */
extern const uint8_t hvk_ProcessedBits[2];   /* 0x80, 0x40 */

/* Checks an index name as the engine boundary takes it: 0, or 29 (empty,
 * ".", "..", '/' or a control character). */
int32_t hvk_IndexNameCheck(const char* name);

/* The name under which a reader finds a whole index N in dir: N, or while
 * the journal "N%commit" of an interrupted commit lies beside a missing N,
 * the copy that commit set aside, "N%old". Readers never settle a commit;
 * the next writer does. buf holds at least HVK_IDX_TEXT + 8 bytes. */
const char* hvk_IndexReadName(const char* dir, const char* name, char* buf, size_t cap);
/* The same, for a caller that has just tested D/N itself: livePresent 1
 * present, 0 absent, -1 not known (then tested here). */
const char* hvk_IndexReadNameKnown(const char* dir, const char* name, char* buf, size_t cap,
                                   int32_t livePresent);

/* The journal "N%moved" of a move to another volume beside D/N, and the
 * target it names (false when it cannot be read). */
void hvk_MoveJournalPath(const char* dir, const char* name, char* out, size_t cap);
bool hvk_MoveJournalTarget(const char* journal, char* target, size_t cap);

/* Fills a cleared descriptor. dirs is the index directory, optionally a TAB
 * and the alternative directory. Failures overwrite the status: 35/238 (index
 * directory, or directory and name too long), 35/239 (alternative directory),
 * 29/241 (index name refused by hvk_IndexNameCheck). */
void hvk_IndexDescSet(HvkIndexDesc* d, const char* name, const char* dirs, uint8_t supp, uint8_t subPart,
                      const char* letters, const char* partName, HvkStatus* status);

/* A copy of d in another generation (a set-aside or new form of the same
 * part), holding none of d's open files, store or deletion list. */
HvkIndexDesc hvk_IndexDescAside(const HvkIndexDesc* d, int32_t generation);

/* Writes the path of kind code for d into out (cap bytes). Returns the length,
 * or -1 (out empty) when it does not fit. Reads d only. */
int32_t hvk_MakeIndexPath(char* out, size_t cap, const HvkIndexDesc* d, uint8_t code);

/* A failed operation on d's main file: hvk_StatusFile with the file's path
 * and errno (other fields stay); the First form only while st holds no
 * failure. */
void hvk_StatusMainFile(HvkStatus* st, int32_t retcode, int32_t errcode, const HvkIndexDesc* d);
void hvk_StatusMainFileFirst(HvkStatus* st, int32_t retcode, int32_t errcode, const HvkIndexDesc* d);

/* The paths of a block-format part's block files: the live super-block,
 * node and leaf files, the pending update files (maps) read, and those
 * written (always the new generation). inMark is the generation mark of
 * the maps read (0 or HVK_K_MARK_NEW). */
struct HvkBlockFilePaths {
    char sb[HVK_IDX_PATH], nd[HVK_IDX_PATH], lf[HVK_IDX_PATH];
    char inSb[HVK_IDX_PATH], inNd[HVK_IDX_PATH], inLf[HVK_IDX_PATH];
    char outSb[HVK_IDX_PATH], outNd[HVK_IDX_PATH], outLf[HVK_IDX_PATH];
};
void hvk_MakeBlockFilePaths(HvkBlockFilePaths* p, const HvkIndexDesc* d, uint8_t inMark);

/* 0 when the file of the kind exists, else the access test's failure value. */
int32_t hvk_IndexCheckUpdateFiles(HvkIndexDesc* d, int16_t kind);

/* 'E' exists, 'N' does not, 'A' a test failed with access denied. With info
 * (HVK_BINF_SIZE bytes) the part's basic information is read into it. An 'E'
 * with a failure in the status: the part exists but could not be read. 'A' is
 * a failure: never a licence to remove or replace the part. */
char hvk_IndexCheckExists(HvkIndexDesc* d, void* info, HvkStatus* status);

void hvk_IndexOpenMainFile(HvkIndexDesc* d, const char* mode, HvkStatus* status);
void hvk_IndexCloseMainFile(HvkIndexDesc* d, HvkStatus* status);
void hvk_IndexOpenFiles(HvkIndexDesc* d, const char* mode, HvkStatus* status);
void hvk_IndexCloseFiles(HvkIndexDesc* d, HvkStatus* status);
void hvk_PartDirsMake(HvkIndexDesc* d, HvkStatus* status);

#endif
