/* The engine interface of one index: the only path from the index library
 * to the engine for the whole engine index (existence, counts, delete,
 * rename, copy, move), for an update (the creation run: one document at a
 * time, its UTF-8 text, segment boundaries, field ranges and items) and for
 * a merge.
 *
 * Every engine call gets a cleared status record, which duvThrowOnHvkError
 * turns into the library exception; only the existence probe (return code
 * 20 of HVKgetIndexInfo: no engine index) is read without throwing.
 *
 * Handles: the engine releases a creation run itself when a document,
 * item, deletion or Last call fails, and in every outcome of
 * HVKcreateIndexTerm; HVK_mergeIndexFinish releases the merge likewise.
 * The handle is forgotten right then, so a released handle never reaches
 * the engine again, and a rollback without a handle calls nothing.
 *
 * Positions of segments and fields are byte offsets into the text buffer
 * while it may still move; build turns them into pointers just before the
 * engine call. Every list node and array lives in the update's memory pool
 * and is valid until the pool is reset after the document. */
#ifndef DUV_KERNEL_INTERFACE_H
#define DUV_KERNEL_INTERFACE_H

#include <stdint.h>

#include "duvapi.h"
#include "hvkapi.h"

class DuvClErrorInfo;
class DuvClIndexConfig;
class DuvClIndexIdentity;
class ZolClCodePage2UTF8Converter;
class ZolClMemoryPool;

/* The segment boundaries and field ranges of the current document, and
 * the engine record they become. Lists are newest first. */
class DUV_EXPORT DuvClBoundaryInfo {
public:
    struct SegmentIndicatorNode {
        SegmentIndicatorNode* pNext;
        DuvTySegmentIndicator usIndicator;
    };
    struct SegmentPositionNode {
        SegmentPositionNode* pNext;
        uint64_t ullPosition;
    };
    struct FieldNode {
        FieldNode* pNext;
        HvkFieldBoundary stField; /* positions as offsets until build */
    };

    DuvClBoundaryInfo() { reset(); }

    /* Empties the lists and the engine record. */
    void reset();
    void addSegment(ZolClMemoryPool& pool, DuvTySegmentIndicator usIndicator, uint32_t ulPosition);
    void addField(ZolClMemoryPool& pool, DuvTyFieldNumber usField, uint32_t ulStart, uint32_t ulEnd);
    /* Fills the engine record with arrays in insertion order, pointing into
     * the text at pchBase, the segments sorted by position. */
    void build(ZolClMemoryPool& pool, const char* pchBase);

    uint64_t getSegmentCount() const { return iv_ullSegmentPositions; }
    uint64_t getFieldCount() const { return iv_ullFields; }
    const HvkBoundaryInfo& getRecord() const { return iv_stRecord; }

    /* Sorts the pointers ascending (unsigned) and moves each indicator
     * with its pointer: an iterative quicksort (pivot at (low + high + 1)
     * / 2, the larger part stacked, at most 32 ranges). Equal positions
     * keep no defined order. */
    static void sortSegments(const char** ppchPositions, int16_t* psIndicators, int32_t lCount);

private:
    HvkBoundaryInfo iv_stRecord;
    SegmentIndicatorNode* iv_pIndicators;
    uint64_t iv_ullSegmentIndicators;
    SegmentPositionNode* iv_pPositions;
    uint64_t iv_ullSegmentPositions;
    FieldNode* iv_pFields;
    uint64_t iv_ullFields;
};

class DUV_EXPORT DuvClKernelInterface {
public:
    enum : uint32_t {
        TEXT_BUFFER_INITIAL = 0x4000,
        /* The highest document number the engine is handed. */
        DOCUMENT_NUMBER_MAX = 2147483644u,
        SEGMENT_PARAGRAPH = 1
    };

    struct ItemNode {
        ItemNode* pNext;
        HvkItemValue stItem;
    };

    DuvClKernelInterface(const DuvClIndexIdentity& identity, const DuvClIndexConfig& config);
    /* Frees the text buffer and the converter; ends no creation or merge. */
    ~DuvClKernelInterface();
    DuvClKernelInterface(const DuvClKernelInterface&) = delete;
    DuvClKernelInterface& operator=(const DuvClKernelInterface&) = delete;

    /* Index-level operations. */
    /* Documents of the engine index's two parts; 0 and 0 without one. */
    void obtainDocumentCounts(uint64_t& rullFirst, uint64_t& rullSecond);
    /* Never throws: any answer but "no engine index" counts as existent. */
    bool isIndexExistent() const;
    void deleteIndex();
    void deleteIndexIfExistent();
    /* Without an engine index these call nothing. */
    void renameIndex(const char* pszNewIndexName);
    void copyIndex(const char* pszTargetDirectory);
    void moveIndex(const char* pszTargetDirectory);
    /* Whether an engine index of that name lies in that directory. */
    static bool isIndexExistentAt(const char* pszIndexName, const char* pszDirectory);

    /* The update protocol: beginUpdate, per document openDocument, texts,
     * segments, fields and items, then processDocument (or deleteDocument),
     * then finishDocuments and commitUpdate or rollbackUpdate. */
    void beginUpdate(ZolClMemoryPool& pool, DuvClErrorInfo* pclErrorInfo, bool fHasStopwordList,
                     const char* pszStopwordFile);
    /* The same number again is nothing; another number while one is open
     * is reason 6 with action Rollback. Documents, texts and items before
     * the first beginUpdate are reason 6. */
    void openDocument(uint64_t ullNumber, bool fNewDocument);
    void appendText(const DuvTyUTF16Unit* pText, uint64_t ullUnits);
    uint64_t currentTextPosition() const { return iv_ullTextLength; }
    DuvClBoundaryInfo& getBoundaryInfo() { return iv_clBoundaryInfo; }
    /* Appends a copy of the item to the current document. */
    void appendItem(const HvkItemValue& stItem);
    uint64_t getItemCount() const { return iv_ullItems; }
    /* Segment boundaries with indicator 1 at the second line feed of every
     * run of empty or blank lines that follows text. */
    void recognizeParagraphs();
    /* Hands the document to the engine. A text over HVK_DOCLEN_MAX bytes or
     * a number over DOCUMENT_NUMBER_MAX is reason 25 before any call; after
     * a failure the document stays open, its items gone. */
    void processDocument(bool fRecognizeParagraphs);
    void resetDocument();
    void deleteDocument(uint64_t ullNumber);
    void finishDocuments();
    void commitUpdate();
    void rollbackUpdate();
    bool isUpdateOpen() const { return iv_pvCreationHandle != nullptr; }
    /* The engine's highest document number when the update began; 0 when
     * the engine index holds none. */
    int32_t getCurrentMaxDocument() const { return iv_lCurrentMaxDocument; }

    /* The merge. */
    void mergeIndex();
    /* Without a running merge: reason 6, "Merge operation: <index>". */
    void commitMerge();
    void rollbackMerge();
    bool isMergeRunning() const { return iv_pvMergeHandle != nullptr; }

    /* The engine records, zeroed and filled from a configuration. */
    static void fillHvkCreateParm(HvkCreateParm& stParm, const DuvClIndexConfig& config);
    void fillHvkSysParm(HvkSysParm& stParm, const DuvClIndexConfig& config) const;

    void setHighPerfMode(bool f) { iv_fHighPerformance = f ? 1 : 0; }
    bool getHighPerfMode() const { return iv_fHighPerformance != 0; }
    void setDisplayLog(bool f) { iv_fDisplayLog = f ? 1 : 0; }
    bool getDisplayLog() const { return iv_fDisplayLog != 0; }

    uint64_t getCurrentDocument() const { return iv_ullCurrentDocument; }
    const HvkDocInfo& getDocInfo() const { return iv_stDocInfo; }
    const char* getText() const { return iv_pchText; }
    uint64_t getTextCapacity() const { return iv_ullTextCapacity; }
    ZolClCodePage2UTF8Converter* getConverter() const { return iv_pclConverter; }
    ZolClMemoryPool* getPool() const { return iv_pclPool; }

private:
    const char* indexName() const;
    const char* indexDirectory() const;
    const char* workingDirectory() const;
    void moveEngineIndex(char chFunction, const char* pszTarget);
    void checkForEngine(uint64_t ullNumber, uint64_t ullTextLength) const;
    void requireUpdate() const;
    void emptyItems();
    /* The items oldest first, in one pool array. */
    HvkItemValue* itemArray();

    void* iv_pvCreationHandle;
    void* iv_pvMergeHandle;
    const DuvClIndexConfig& iv_rclConfig;
    const DuvClIndexIdentity& iv_rclIdentity;
    ZolClMemoryPool* iv_pclPool;
    ZolClCodePage2UTF8Converter* iv_pclConverter;
    char* iv_pchText;
    uint64_t iv_ullTextCapacity;
    uint64_t iv_ullTextLength;
    uint64_t iv_ullCurrentDocument;
    int32_t iv_lStartPosition;
    int32_t iv_lCurrentMaxDocument;
    DuvClBoundaryInfo iv_clBoundaryInfo;
    ItemNode* iv_pItems;
    uint64_t iv_ullItems;
    uint8_t iv_fHighPerformance;
    uint8_t iv_fDisplayLog;
    HvkDocInfo iv_stDocInfo;
};

#endif
