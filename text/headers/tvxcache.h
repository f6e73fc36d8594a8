/* The shared memory of the index caches in libTVXUTIL.so (C++ only): the
 * lock word of a cached document, the data segments that hold the cached
 * rows, the index cache segment with its headers, statement texts and
 * directories, and the cache directory of a partition. Programs outside the
 * system read these segments, so every layout, number, name and statement
 * text below is fixed; all are little-endian and keep offsets from the
 * segment's start, never addresses.
 *
 * Constructors report only through the caller's TvxError: test it (and the
 * base object's state) before using the object. */
#ifndef TVXCACHE_H
#define TVXCACHE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "tvxerror.h"
#include "tvxsync.h"
#include "tvxtypeinfo.h"

#ifndef TVXUTIL_EXPORT
#define TVXUTIL_EXPORT __attribute__((visibility("default")))
#endif

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the cache segments are little-endian");

/* ---- Lock word of a document entry ------------------------------------- */

/* Operations on the signed 32-bit lock word of one document entry, which
 * lives in shared memory; the class has no state of its own.
 *
 *   bits  0-15  shared holders, 1 to 65534; 0xFFFF: latched
 *   bits 16-19  mode: 0x0 free (word 0), 0x8 held shared, 0xC held shared
 *               while a writer waits, 0x4 granted to a writer that has not
 *               started, 0x2 held by a writer at work
 *   bits 20-31  0
 *
 * Every change is one sequentially consistent compare-and-exchange. A
 * process that changes mode and count together latches the word first
 * (count field 0xFFFF, mode kept); meanwhile only a writer may mark the
 * latched word writer-waiting (0x8FFFF to 0xCFFFF) and a cancel unmark it.
 *
 * Readers never wait: requestShared fails at once while a writer holds, is
 * granted or waits for the word. A writer calls requestExclusive, then
 * waitExclusive, works, then releaseExclusive; cancelExclusive undoes a
 * failed requestExclusive. Writers spin and yield, but never longer than
 * the wait limit: a reader or writer that died holding the word would hold
 * it for ever, and the waiting writer then fails (1), leaving nothing of
 * its own in the word. The same limit bounds the wait for a latch. */
class TVXUTIL_EXPORT TvxCacheLock {
public:
    /* 0 held; 1 refused (a writer holds, is granted or waits, 65534 readers
     * hold, or the latch stayed taken for the wait limit). */
    uint32_t requestShared(volatile int32_t* word);
    /* 0 released (the last reader frees the word or hands it to the writer
     * that waits); 1 when the word is not held shared. */
    uint32_t releaseShared(volatile int32_t* word);
    /* 0 reserved (0x4) or marked writer-waiting (0xC); waits while another
     * writer holds, is granted or waits. 1 for a word no operation makes,
     * or after the wait limit. */
    uint32_t requestExclusive(volatile int32_t* word);
    /* 0 once the word is held (0x2): waits until the readers have left. 1
     * when the word was not requested, or after the wait limit, which
     * withdraws the request. */
    uint32_t waitExclusive(volatile int32_t* word);
    /* 0x20000 becomes 0 (a reader's latch on it is waited out); any other
     * word is left alone. */
    void releaseExclusive(volatile int32_t* word);
    /* 0x40000 becomes 0, 0xC0000 + n becomes 0x80000 + n. */
    void cancelExclusive(volatile int32_t* word);

    /* Nanoseconds of a steady clock. */
    typedef uint64_t (*WaitClock)();
    static const uint32_t cvDefaultWaitLimit = 30000; /* milliseconds */
    /* The wait limit of every lock word of the process, in milliseconds of
     * the wait clock; and that clock (null: the system's steady clock). */
    static void setWaitLimit(uint32_t milliseconds);
    static void setWaitClock(WaitClock clock);
};

/* ---- Data segments ------------------------------------------------------- */

/* The header of a data segment (offset 0). The data area runs from
 * dataStart to shmSize; rows stand one behind the other, each on a multiple
 * of 4, and are never freed: freeOffset only grows. */
struct TvxDataShmHeader {
    uint32_t dataStart;  /* 12 */
    uint32_t shmSize;    /* bytes of the segment, as created */
    uint32_t freeOffset; /* the first free byte; 12 when new */
};
static_assert(sizeof(TvxDataShmHeader) == 12, "data segment header layout");
static_assert(offsetof(TvxDataShmHeader, freeOffset) == 8, "data segment header layout");

class TvxIndexSharedMemory;

/* One data segment of an index cache: named shared memory, file-backed
 * for a persistent cache. Only the index cache segment's class uses it.
 * Writers of one index are serialised by the index's update lock; readers
 * read only rows whose document entry they hold shared. */
class TVXUTIL_EXPORT TvxDataSharedMemory : public TvxSharedMemory {
public:
    /* Unmaps the segment when attached; never destroys it. */
    ~TvxDataSharedMemory() override;

protected:
    friend class TvxIndexSharedMemory;

    /* Creates the segment with a new header. 103 reason 1 when it cannot be
     * created (a size below 12 or above 2^31 - 1 included), 103 reason 2
     * when no mapping resulted. */
    TvxDataSharedMemory(const char* name, uint32_t size, bool fileBacked, TvxError& error);
    /* Attaches the segment that the id string (getIdString) names. 271
     * reason 1 when it cannot be opened, 103 reason 2 when no mapping
     * resulted, 258 reason 1 when the header does not fit the segment (the
     * object then stays unusable). */
    TvxDataSharedMemory(const char* idString, bool fileBacked, TvxError& error);

    uint32_t getOffset(const void* pointer) const;
    unsigned char* getAddress(uint32_t offset) const;
    /* Bytes from freeOffset to the segment's end; 0 at or past the end. */
    uint32_t getRemainingSize() const;
    /* freeOffset rounded up to a multiple of 4, stored, and this object's
     * free position moved there. */
    uint32_t getNextFreeOffset();
    /* The same from this object's free position; the new position. */
    unsigned char* getNextFreePtr();
    /* 1 and no change for a pointer below this object's free position;
     * else it becomes the free position of all processes: 0. */
    uint32_t setFreePtr(unsigned char* pointer);

    TvxDataShmHeader* ivHeader;
    unsigned char* ivFreePtr;
    uint32_t* ivFreeOffset;
    uint32_t ivSegmentSize; /* the bytes this object may touch */
};

/* ---- Index cache segment ------------------------------------------------ */

/* The index cache segment of one index on one partition: the index's
 * properties, the statement texts with which a reader puts cached rows into
 * SQL, the type records of the cached columns, the directory of the data
 * segments and one entry per document number. Its blocks, in this order,
 * each on a multiple of 4 and found through the layout header:
 *
 *   0                 TvxShmHeaderLayout                         28
 *   indexPropsOffset  TvxShmIndexPropsHeader, its seven texts    88 + their rooms
 *   sqlHeaderOffset   TvxShmSqlHeader, its ten statement texts   44 + their sizes
 *   typeInfosOffset   one TvxCLITypeInfo per cached column       16 x columns
 *   dataShmDirOffset  TvxShmDataShmDir                           2052
 *   docDirOffset      one TvxShmDocEntry per slot                docDirSize = 12 x slots + 3
 *
 * The entry of document number d lies at docDirOffset + 12 x d, and the
 * segment has room for the entry of d = slots as well, behind docDirSize.
 * Each text ends in a zero byte, zeros filling the rest of its room. The
 * writers of one index, serialised by its update lock, change numberOfDocs,
 * allocatedDataSize, the data-segment directory and the entries; the rest
 * is constant once written. */
struct TvxShmHeaderLayout {
    int32_t indexPropsOffset; /* 28 */
    int32_t sqlHeaderOffset;
    int32_t numTypeInfos; /* the cached columns */
    int32_t typeInfosOffset;
    int32_t dataShmDirOffset;
    int32_t docDirOffset;
    int32_t docDirSize; /* 12 x slots + 3 */
};
static_assert(sizeof(TvxShmHeaderLayout) == 28, "cache layout header");
static_assert(offsetof(TvxShmHeaderLayout, docDirSize) == 24, "cache layout header");

/* A 64-bit number on a multiple of 4 only, as in the properties header. */
typedef int64_t TvxShmInt64 __attribute__((aligned(4)));

/* The texts behind the properties header, in the order of their offsets. */
enum TvxShmPropsText {
    TVX_SHM_INDEX_IDENTIFIER = 0,
    TVX_SHM_INDEX_DIRECTORY = 1, /* the index directory and "/NODEnnnn" */
    TVX_SHM_WORK_DIRECTORY = 2,  /* the work directory and "/NODEnnnn" */
    TVX_SHM_CACHE_DIRECTORY = 3, /* room 257 */
    TVX_SHM_DATABASE_ALIAS = 4,
    TVX_SHM_INSTANCE_NAME = 5,
    TVX_SHM_INSTALLATION_PATH = 6,
    TVX_SHM_PROPS_TEXTS = 7
};

/* The properties header (at indexPropsOffset). Padding is never written. */
struct TvxShmIndexPropsHeader {
    int32_t ccsid;
    int32_t reserved; /* 0 */
    int32_t nodeNumber;
    uint32_t numberOfDocs; /* sized for; raised to the highest document stored */
    uint32_t cacheMaximum; /* MiB */
    int32_t cachePctFree;  /* 0 to 99 */
    uint8_t cacheTemporary;
    uint8_t padding1[3];
    int32_t maxKeyLength;
    uint8_t hasVarLengthColumn;
    uint8_t padding2[7];
    TvxShmInt64 maxNeededDataSize; /* the room of numberOfDocs rows */
    TvxShmInt64 allocatedDataSize; /* the data segments' sizes, summed */
    int32_t textOffsets[TVX_SHM_PROPS_TEXTS];
    uint8_t padding3[4];
};
static_assert(sizeof(TvxShmIndexPropsHeader) == 88, "cache properties header");
static_assert(offsetof(TvxShmIndexPropsHeader, cacheTemporary) == 24, "cache properties header");
static_assert(offsetof(TvxShmIndexPropsHeader, hasVarLengthColumn) == 32, "cache properties header");
static_assert(offsetof(TvxShmIndexPropsHeader, maxNeededDataSize) == 40, "cache properties header");
static_assert(offsetof(TvxShmIndexPropsHeader, allocatedDataSize) == 48, "cache properties header");
static_assert(offsetof(TvxShmIndexPropsHeader, textOffsets) == 56, "cache properties header");

/* The statement texts behind the SQL header, in the order of their
 * offsets; for the cached columns c1..cn of types t1..tn, qi being ci as a
 * delimited identifier (inner quotes doubled), lists without blanks:
 *
 *   0  SELECT * FROM (VALUES
 *   1  ( CAST(? AS t1),...,CAST(? AS tn))
 *   2  ( CAST(? AS t1),...,CAST(? AS tn),CAST(? AS DOUBLE))
 *   3  ) AS TABLE (q1,...,qn)
 *   4  ) AS TABLE (q1,...,qn,SCORE)
 *   5  DECLARE GLOBAL TEMPORARY TABLE TSHM(q1 t1,...,qn tn) NOT LOGGED WITH REPLACE
 *   6  DECLARE GLOBAL TEMPORARY TABLE TSHM(q1 t1,...,qn tn,SCORE DOUBLE) NOT LOGGED WITH REPLACE
 *   7  INSERT INTO SESSION.TSHM VALUES(?,...,?)            n markers
 *   8  INSERT INTO SESSION.TSHM VALUES(?,...,?)            n + 1 markers
 *   9  SELECT * FROM SESSION.TSHM
 *
 * Text 0 ends in a blank. A VALUES statement for k rows is text 0, k row
 * tuples separated by commas, and the suffix; its markers take each row's
 * values in column order, the score last. */
enum TvxShmSqlText {
    TVX_SQL_VALUES_PREFIX = 0,
    TVX_SQL_VALUES_ROW = 1,
    TVX_SQL_VALUES_ROW_SCORE = 2,
    TVX_SQL_VALUES_SUFFIX = 3,
    TVX_SQL_VALUES_SUFFIX_SCORE = 4,
    TVX_SQL_TEMP_TABLE = 5,
    TVX_SQL_TEMP_TABLE_SCORE = 6,
    TVX_SQL_INSERT = 7,
    TVX_SQL_INSERT_SCORE = 8,
    TVX_SQL_SELECT = 9,
    TVX_SQL_TEXTS = 10
};

/* The SQL header (at sqlHeaderOffset), the ten texts directly behind it. */
struct TvxShmSqlHeader {
    int32_t textOffsets[TVX_SQL_TEXTS];
    /* Row counts from this one on go through the temporary table:
     * (32768 - length of text 0 - length of text 4) / length of text 4 + 1,
     * 1 when the two texts are longer than 32768 characters. */
    uint32_t valuesThreshold;
};
static_assert(sizeof(TvxShmSqlHeader) == 44, "cache SQL header");
static_assert(offsetof(TvxShmSqlHeader, valuesThreshold) == 40, "cache SQL header");

/* The data-segment directory (at dataShmDirOffset): slot i holds the id
 * string of data segment i, at most 255 characters and a zero byte. */
struct TvxShmDataShmDir {
    uint32_t numDataShm; /* 0 to 8 */
    char idStrings[8][256];
};
static_assert(sizeof(TvxShmDataShmDir) == 2052, "cache data-segment directory");

/* One entry of the document directory. */
struct TvxShmDocEntry {
    int32_t dataShmIdOffset; /* the segment offset of the data segment's slot; 0: no row */
    int32_t dataOffset;      /* the row's offset in that data segment */
    int32_t lockWord;        /* TvxCacheLock */
};
static_assert(sizeof(TvxShmDocEntry) == 12, "cache document entry");

/* A copy of the properties in the process; the texts point into the
 * segment and stay valid while the object keeps it mapped. The partition
 * text and reserved are filled only when a segment is opened by id string. */
struct TvxIndexProperties {
    int16_t ccsid;
    uint32_t numberOfColumns;
    uint32_t maxKeyLength;
    char nodeNumber[5];
    int16_t reserved;
    const char* indexDirectory;
    const char* workDirectory;
    const char* indexIdentifier;
    const char* installationPath;
    const char* instanceName;
    const char* databaseAlias;
};

class TvxCLIConnection;
class TvxResultTableDescription;
class TvxResultColumns;
class TvxGlobalSharedMemory;
class TvxIndexSharedMemoryEx;
class TvxShmHeaderIndexProps;
class TvxShmHeaderSql;
class TvxShmTypeInfos;

/* What a cache layout reads of its text index's catalog record and
 * extended information: the directories are at most 256 characters; the
 * description is borrowed, complete and not empty. */
struct TvxIndexCacheDefinition {
    std::string indexIdentifier;
    std::string indexDirectory;
    std::string workDirectory;
    std::string cacheDirectory; /* empty for a temporary cache */
    int32_t ccsid = 0;
    int32_t cacheMaximum = 0; /* MiB */
    int32_t cachePctFree = 0;
    bool cacheTemporary = true;
    int32_t maxKeyLength = 0;
    const TvxResultTableDescription* resultTable = nullptr;
    std::string indexSchema; /* the cache directory's key, with the alias */
    std::string indexName;
};

/* An index cache segment opened by its id string, for every user but its
 * creator: readers, the cache operations, the instance service's cleanup.
 * The accessors read the mapped segment and lock nothing; they require a
 * segment that the object opened. */
class TVXUTIL_EXPORT TvxIndexSharedMemory : public TvxSharedMemory {
public:
    /* Without an id string an empty object. With one (getIdString of the
     * segment) it opens the segment and points into it: 103 reason 1 for an
     * id string that cannot be taken, 277 reason 2 when the segment cannot
     * be opened, 258 reason 1 when its layout does not fit it. */
    TvxIndexSharedMemory(const char* idString, TvxError& error);
    /* Unmaps the segment when mapped; never destroys it or its files. */
    ~TvxIndexSharedMemory() override;

    /* (docDirSize - 3) / 12. */
    uint32_t getMaxNumberDocs() const;
    /* docDirOffset + docDirSize. */
    uint32_t getMyTotalSize() const;
    uint32_t getCacheMaximum() const;
    int64_t getAllocatedDataSize() const;
    /* The data still to allocate: while the documents fit the slots that
     * cachePctFree planned and less than the plan's data is allocated, the
     * rest of the plan; after that the remaining slots at the average room
     * that the documents present have taken. */
    int64_t getMaxRemainingDataSize() const;
    /* The type records in column order, null after the last; the call after
     * null starts at the first again. */
    const TvxCLITypeInfo* getNextTypeInfo();
    void resetTypeInfoPtr();
    const TvxIndexProperties* getIndexProperties() const;

    /* Statement texts 9, 6 or 5, and 8 or 7, in the segment. */
    const char* getSelectStatement() const;
    const char* getTempTableStatement(int withScore) const;
    const char* getInsertStatement(int withScore) const;
    /* The VALUES statement for count rows, in the object's own buffer, which
     * the next call frees; null when memory runs out. */
    const char* getValuesStatement(int withScore, uint32_t count);
    bool isBelowValuesThreshold(uint32_t count) const;

    /* "<cache directory>/NODE<partition, at least 4 digits>/<alias>.<index
     * identifier>" for a persistent cache, "<alias>.<index identifier>" for
     * a temporary one; no case is changed. */
    static std::string constructIndexShmName(bool temporary, const std::string& cacheDirectory,
                                             const std::string& databaseAlias, int partition,
                                             const std::string& indexIdentifier);

    /* ---- Rows ----
     * A row in a data segment, on a multiple of 4: one signed 32-bit length
     * per cached column (-1 for null), then the non-null values back to
     * back. Document numbers run from 1 to getMaxNumberDocs(); the entry of
     * d names the data segment by the offset of its directory slot. Rows
     * are appended to the last data segment and never freed; numberOfDocs
     * is raised to the highest document inserted, and entries above it
     * count as empty. The writers of one index are serialised by its update
     * lock and take the entry's lock word exclusively; readers take it
     * shared for the copy of one row. */

    /* Lays out the cache, checks the space rule and enters its id string in
     * the directory under (the connection's alias, indexSchema, indexName).
     * Null with: 103 reason 1 (an entry exists), 105 reason 2, the layout's
     * errors, 245 reason 1 (the segment this call made is destroyed with its
     * files), 103 reason 3 (no id string) or 4 (no entry). */
    static TvxIndexSharedMemoryEx* createIndexSharedMemory(const TvxIndexCacheDefinition& definition,
                                                           TvxCLIConnection& connection,
                                                           uint32_t numberOfDocs,
                                                           TvxGlobalSharedMemory& directory, TvxError& error);
    /* 0 when the data still expected fits under cacheMaximum less this
     * segment (always, with a variable-length column); 1 with 245 reason 1
     * and the MiB needed. */
    uint32_t checkRemainingCacheSize(TvxError& error);
    /* Adds data segment numDataShm, sized for the data still expected under
     * the cache maximum, at most 1 GiB; a segment that cannot be made is
     * tried with 512 MiB, then 268435455 bytes. 1 with 279 reason 1 (eight
     * exist), 245 reason 1 or 4, 103 reason 2, 3 or 8, 105 reason 5 or 6,
     * 227 and 280 reason 7 (a file that cannot be extended), or the data
     * segment's error. */
    uint32_t createDataShm(TvxError& error);
    /* 0, or 1 with: 272 reason 1 and 271 reason 2 (d above the slots), 271
     * reason 3 (no data segment for the row), 271 reason 4 or 5 (the lock
     * word was not had within its wait limit; nothing changed), 103 reason 6
     * (d has a row) or 7, 279, 245, or the row's error. */
    uint32_t insertResult(TvxResultColumns* columns, uint32_t docNumber, TvxError& error);
    /* In place when the new row fits the old one's room (4 bytes a column
     * and the old lengths, a null counting -1), else appended to the last
     * data segment (or a new one) and the entry switched once the row is
     * complete: a failure leaves the old row intact. 271 reason 3 when d
     * has no row; the other errors as insertResult's, and 103 reason 6, 8
     * or 9. */
    uint32_t updateResult(TvxResultColumns* columns, uint32_t docNumber, TvxError& error);
    /* 0 also when d has no row; 1 with 272 and 271 reason 2, or 271 reason
     * 3 or 4 (the lock word). The row's bytes stay. */
    uint32_t deleteResult(uint32_t docNumber, TvxError& error);
    /* One column of the row of d a call: a call for another document than
     * the last starts at the first column, copying the whole row under one
     * shared hold of its entry; the following calls hand out the copy's
     * columns (length -1 and a pointer for a null value) and, after the
     * last, length -1 and null with 0, so that the next call starts again.
     * No row: -1, null, 0. A writer at the entry: -1, null, 1 and no error.
     * 1 also with 272 reason 1 (d is 0 or above the slots), 258 reason 2 (a
     * row that does not fit its data segment), 103 reason 2, or the data
     * segment's error. The pointer stays valid until the next call for
     * another document. */
    uint32_t getNextResultData(uint32_t docNumber, const unsigned char** pSearchDataPtrPtr,
                               int* pSearchLengthPtr, TvxError& error);

    /* ---- Removal, files and status ----
     * A persistent cache's files are the images of its segments: the index
     * segment's file and "<it>.DATA0" to ".DATA7". */

    /* Asks the holder to let go of data segments 0 to numDataShm - 1, then
     * of the index segment, and unmaps them all; the object is left empty.
     * 1 when a data segment cannot be attached or named (103 reason 1), the
     * holder refused the last release, or the close failed (103 reason 2). */
    uint32_t destroyAll(int partition, TvxError& error);
    /* The directory entry, then destroyAll; 260 reason 1 without an entry,
     * the segment untouched. */
    uint32_t destroyIndexSharedMemory(const std::string& databaseAlias, const std::string& indexSchema,
                                      const std::string& indexName, TvxGlobalSharedMemory& directory,
                                      TvxError& error);
    /* destroyFiles whatever it gives, then the directory entry: its result. */
    static uint32_t emergencyCleanup(const std::string& instanceName, const std::string& databaseAlias,
                                     const std::string& indexSchema, const std::string& indexName,
                                     const TvxIndexCacheDefinition& definition,
                                     TvxGlobalSharedMemory& directory, TvxError& error);
    /* Deletes the index file and tries all eight data files; a missing file
     * is no error. 1 with 281 reason 1 or 2 and the file name, or 103
     * reason 1 for a path that is not absolute or has "." or ".."
     * components (nothing deleted). A temporary cache has no files: 0. */
    static uint32_t destroyFiles(const std::string& instanceName, const std::string& databaseAlias,
                                 int partition, const TvxIndexCacheDefinition& definition, TvxError& error);
    /* Copies the index file and the data files from .DATA0 up to the first
     * missing one into the target cache directory's partition directory,
     * each written beside its target and moved over it. Nothing to copy: 0.
     * 1 with 112 reason 1 or 3 (a target that cannot be written), 224
     * reason 2 or 4 (a copy that failed), or 103 reason 1 (a source or
     * target path as destroyFiles refuses; nothing written). */
    static uint32_t copyFiles(const std::string& instanceName, const std::string& databaseAlias,
                              int partition, const TvxIndexCacheDefinition& definition,
                              const std::string& targetCacheDirectory, TvxError& error);
    /* Whether the directory has an entry for the index; always 0, the error
     * object left clear. */
    static uint32_t isActivated(const std::string& instanceName, const std::string& databaseAlias,
                                int partition, const TvxIndexCacheDefinition& definition, bool& activated,
                                TvxError& error);
    /* The status of an index's cache: not activated when there is no
     * directory, entry or segment (0, the error object clear); else its
     * flags, maximum, free slots and free KiB: cacheMaximum x 1024 less the
     * used data and the index segment in KiB, from 0 to 2147483647. 1 when a
     * data segment could not be attached (the error object reset). */
    static uint32_t getIndexCacheInformation(const std::string& instanceName,
                                             const std::string& databaseAlias, int partition,
                                             const std::string& indexSchema, const std::string& indexName,
                                             bool& activated, bool& temporary, uint32_t& maximumMiB,
                                             uint32_t& freeSlots, uint32_t& freeKiB, TvxError& error);

    /* Whether a data segment of that many bytes may be made (tests inject
     * creation failures); null lets every one through. */
    typedef bool (*DataShmCreationCheck)(uint64_t size);
    static void setDataShmCreationCheck(DataShmCreationCheck check);

protected:
    void setAllocatedDataSize(int64_t size);
    /* "<index segment name>.DATA<n>" for n 0 to 8 in an array for delete[];
     * null for a greater n or without memory. */
    static char* constructDataShmName(const char* indexShmName, uint32_t n);
    /* The block pointers and the properties' numbers and texts from the
     * layout header of the mapped segment. */
    void pointIntoSegment();
    const char* sqlText(int which) const;

    TvxCacheLock ivCacheLock;
    TvxShmHeaderLayout* ivLayoutHeader;
    TvxShmDataShmDir* ivDataShmDir;
    TvxShmDocEntry* ivDocDir;
    TvxIndexProperties ivIndexProperties;
    TvxShmIndexPropsHeader* ivIndexPropsHeader;
    TvxShmSqlHeader* ivSqlHeader;
    TvxCLITypeInfo* ivTypeInfos;
    uint32_t ivTypeInfoCursor;
    char* ivValuesStatement;

    /* Makes the data segment of that id string (a slot of the data-segment
     * directory) ivDataShm; a persistent cache's slots are refreshed when
     * the attach fails. 0, or 1 with 105 reason 1 or 3, 103 reason 2, or
     * the data segment's 271. */
    uint32_t getDataShm(const char* idString, TvxError& error);

    TvxDataSharedMemory* ivDataShm;     /* owned: the one in use */
    TvxDataSharedMemory* ivPrevDataShm; /* owned: the one in use before */
    TvxShmDocEntry* ivCursorEntry;
    const int32_t* ivCursorLengthEnd;
    const unsigned char* ivCursorData;
    const int32_t* ivCursorLength;
    uint32_t ivCursorDocNumber; /* 0: none */
    int32_t ivCursorDataShmIdOffset;

private:
    const char* slotIdString(uint32_t slot) const;
    int32_t slotOffset(uint32_t slot) const;
    int32_t slotOf(int32_t dataShmIdOffset) const;
    bool lastDataShm(TvxError& error);
    uint32_t appendRow(TvxResultColumns& columns, unsigned char*& end, TvxError& error);
    uint32_t lockEntry(uint32_t docNumber, uint64_t reasonRequest, TvxError& error);
    bool rowBytes(const TvxShmDocEntry& entry, uint64_t& bytes) const;
    void resetCursor(const unsigned char** data, int* length);
    void forget();

    std::vector<int32_t> ivCursorRow; /* the row being handed out, copied */
    std::vector<char> ivRowScratch;   /* an updated row before it goes in place */
};

/* The creator's view: lays out the cache of one index on one partition for
 * a number of documents, opening its segment or creating it, writes the
 * headers and has the instance's shared-memory holder keep it. A temporary
 * cache is plain shared memory; a persistent one a file under
 * "<cache directory>/NODEnnnn", made owner-only in a partition directory
 * that only this account can write.
 *
 * A segment of the same name whose layout (layout header, type records,
 * size) equals the new one is taken up again: allocatedDataSize, the
 * data-segment directory and the document directory stay, and the holds on
 * it and its data segments are renewed, so that each stays held once. A
 * segment of another layout is destroyed with its data segments (holds
 * released, files deleted) and made anew.
 *
 * Errors: 103 reason 2 (cachePctFree outside 0 to 99, or more than
 * 2147483647 slots), 282 reason 1 (more than 1 GiB), 103 reason 12 (a data
 * segment's id string would not fit its slot), 277 reason 2 (the name),
 * 283 reason 3 (the partition directory cannot be made or is not this
 * account's own), 283 reason 2 (neither opened nor created), 103 reason 3
 * or 4 (the holder refused the segment or a data segment), and the
 * builders' 103. A segment created or opened stays mapped until the object
 * goes. */
class TVXUTIL_EXPORT TvxIndexSharedMemoryEx : public TvxIndexSharedMemory {
public:
    TvxIndexSharedMemoryEx(const TvxIndexCacheDefinition& definition, TvxCLIConnection& connection,
                           uint32_t numberOfDocs, int partition, TvxError& error);
    ~TvxIndexSharedMemoryEx() override;

protected:
    friend class TvxIndexSharedMemory;

    struct Sizes {
        uint32_t layoutHeader; /* 28 */
        uint32_t indexProps;
        uint32_t sqlHeader;
        uint32_t typeInfos;
        uint32_t fixedPart;  /* all of the above and 2064 */
        uint32_t dataShmDir; /* 2052 */
        uint32_t docDir;     /* 12 x slots + 3 */
    };

    /* ivAllocPtr, which then moves on by size rounded up to a multiple of 4. */
    unsigned char* allocShmAligned(uint32_t size);

    uint32_t ivNumberOfDocs;
    unsigned char* ivAllocPtr;
    const TvxResultTableDescription* ivResultTableDescription;
    TvxShmHeaderIndexProps* ivIndexPropsBuilder;
    const std::vector<TvxSQLTypeInfo*>* ivColumns;
    TvxShmHeaderSql* ivSqlBuilder;
    TvxShmTypeInfos* ivTypeInfosBuilder;
    Sizes ivSizes;
    bool ivCreated; /* this object made the segment */

private:
    bool planSizes(int32_t cachePctFree, TvxError& error);
    TvxShmHeaderLayout plannedLayout() const;
    bool makePartitionDirectory(const TvxIndexCacheDefinition& definition, int partition, TvxError& error);
    bool openOrCreate(const TvxShmHeaderLayout& planned, bool& reused, TvxError& error);
    bool sameLayout(const TvxShmHeaderLayout& planned) const;
    void destroyExisting();
    bool writeHeaders(bool reused, TvxError& error);
    bool requestHolds(bool reused, TvxError& error);
    uint64_t segmentSize() const;
};

/* ---- Cache directory of a partition ------------------------------------- */

/* The header of the cache directory (offset 0). */
struct TvxGlobalShmHeader {
    int32_t magic;      /* 8101 */
    int32_t freeOffset; /* the terminating entry; 12 when the directory is empty */
    uint8_t stopForce;  /* 0 or 1 */
    uint8_t cmdLineOp;  /* 0 or 1 */
    uint8_t reserved[2];
};
static_assert(sizeof(TvxGlobalShmHeader) == 12, "cache directory header layout");
static_assert(offsetof(TvxGlobalShmHeader, stopForce) == 8, "cache directory header layout");

/* The directory of the index caches of one partition: segment
 * "<INSTANCE>.CACHE.<partition, at least 4 digits>" (upper-cased), plain
 * shared memory of 12800 bytes that the instance's shared-memory holder
 * keeps from its creation on.
 *
 * From offset 12 the entries stand one behind the other in insertion order,
 * without gaps, each a TvxGlobalEntry of segment offsets followed by its
 * name ("<database>.<schema>.<index>", zero-terminated), its memory id (the
 * id string of the index cache segment, zero-terminated) and zero to three
 * zero bytes up to the next multiple of 4; 12 zero bytes at freeOffset end
 * the directory, and every byte behind them is zero. An entry's key is its
 * name, read back from the right: a schema or index name that holds a
 * point has no entry (keyFits), so that no two keys share a name.
 *
 * Every operation holds the directory's mutex ("<segment name>.LATCH") and
 * reads the free offset from the header, so changes and walks of all
 * processes are serialised. Stored offsets are checked against the free
 * offset and the segment before they are followed: a directory that breaks
 * them is reported with 258 reason 21 and left as it is. */
class TVXUTIL_EXPORT TvxGlobalSharedMemory : public TvxSharedMemory {
public:
    struct TvxGlobalEntry {
        int32_t nameOffset; /* 0 in the terminating entry */
        int32_t memoryIdOffset;
        int32_t nextOffset;
    };

    /* Attaches the directory, creating it when absent and then asking the
     * holder to keep it. The instance name is borrowed. Errors: 105 (no
     * memory for the name), 257 reason 10 (neither opened nor created), 257
     * reason 12 (its mutex cannot be had), 258 reason 20 (an existing
     * segment without the magic or smaller than 12800 bytes) or 21 (a free
     * offset that does not fit): unusable; 257 reason 30 (the holder
     * refused): usable. */
    TvxGlobalSharedMemory(const char* instanceName, int partition, TvxError& error);
    /* Unmaps the segment and closes the mutex; the holder keeps its hold. */
    ~TvxGlobalSharedMemory() override;

    /* The segment name in an array for delete[]; null and 105 without
     * memory. */
    static char* constructGlobalShmName(const char* instanceName, int partition, TvxError& error);
    /* Whether the directory exists (it is opened and closed again). */
    static bool existsGlobalShm(const char* pInstanceName, int partition, TvxError& error);
    /* Whether an index can have an entry: neither its schema nor its name
     * holds a point. When not, and an error object is given, 360 reason 2
     * says so, naming the index. */
    static bool keyFits(const char* pExternalIndexSchema, const char* pExternalIndexName, TvxError* error);

    /* The operations from here to getIndexMemoryId require a directory
     * that the constructor attached without error 258 and key parts that
     * are not null. Failures of the mutex give 257 reason 12 where an error
     * object is passed, else the answer "no". */
    bool isEmpty();
    /* The memory id of the next entry (a pointer into the segment), null
     * after the last; the call after null starts at the first again. */
    const char* getNextIndexMemoryId();
    bool existsEntry(const char* pDatabaseName, const char* pExternalIndexSchema,
                     const char* pExternalIndexName);
    /* 0 added; 1 with 259 reason 1 (the key exists), 257 reason 11 (the
     * entry does not fit into the segment) or 360 reason 2 (the key does
     * not fit the directory, keyFits), nothing changed. Lookups of a key
     * that does not fit find nothing. */
    uint32_t insertEntry(const char* pDatabaseName, const char* pExternalIndexSchema,
                         const char* pExternalIndexName, const char* pMemoryId, TvxError& error);
    /* 0 removed, the entries behind it moved down; 1 with 260 reason 1. */
    uint32_t deleteEntry(const char* pDatabaseName, const char* pExternalIndexSchema,
                         const char* pExternalIndexName, TvxError& error);
    /* A pointer into the segment, valid until the entry is deleted; null
     * with 260 reason 1 for a missing key. */
    const char* getIndexMemoryId(const char* pDatabaseName, const char* pExternalIndexSchema,
                                 const char* pExternalIndexName, TvxError& error);

    /* Header bytes 9 and 8: false, and nothing set, while not attached.
     * Neither is ever cleared. */
    bool getCmdLineOpFlag();
    void setCmdLineOpFlag();
    bool getStopForceFlag();
    void setStopForceFlag();

    /* Asks the holder to release the segment; when it answers 0 the object
     * forgets the segment without unmapping it (close first). The holder's
     * answer: 0 or 1. */
    uint32_t destroyAndRelease();
    int getPartition() const { return ivNodeNumber; }

protected:
    TvxGlobalEntry* findEntry(const char* pDatabaseName, const char* pExternalIndexSchema,
                              const char* pExternalIndexName);
    /* The object's free position, advanced by size; the header is not
     * changed. */
    char* allocShm(uint32_t size);

    const char* ivInstanceName;
    int32_t ivNodeNumber;
    char* ivFreePtr;
    TvxGlobalEntry* ivFirstEntry;
    TvxGlobalEntry* ivCurrentEntry;
    uint32_t ivEntrySize;
    uint32_t ivShmSize;
    bool ivCreated;
    TvxSemaphoreMutex ivLatch;

private:
    class Session;
    bool usable() const;
    /* A header flag under the mutex; false, and nothing set, unattached. */
    bool flag(uint8_t TvxGlobalShmHeader::*field);
    void raiseFlag(uint8_t TvxGlobalShmHeader::*field);
};
static_assert(sizeof(TvxGlobalSharedMemory::TvxGlobalEntry) == 12, "cache directory entry layout");

#endif
