/* Memory pool: an arena for many small objects that die together.
 *
 * Chunks are handed out by a pointer bump from a chain of blocks; a single
 * chunk is never freed. Memory comes back all at once (deleteAll, the
 * destructor) or back to a mark taken earlier (getCurrentStateHandle, then
 * deleteAt). An owning pool gets its blocks from the memory manager and
 * grows by one block whenever a chunk does not fit into the last one; a pool
 * over caller memory never grows and answers null when a chunk does not fit.
 *
 * Layout and rules:
 * - In an owning pool each block starts with its head (ZolClMemoryPoolBlock);
 *   a caller-memory pool keeps its one head in a separate allocation.
 * - start <= free <= end + 1 in every block (end is inclusive); the chain
 *   from the first block ends in null; the current block is in the chain.
 * - Allocation starts at the current block; blocks whose free space fell
 *   below the threshold are passed by from then on.
 * - Chunks carry no header; with alignment on they are multiples of 8 bytes.
 *
 * A pool belongs to one thread at a time; nothing is locked. */
#ifndef ZOL_MEMPOOL_H
#define ZOL_MEMPOOL_H

#include <stdint.h>

#include "zol_error.h"
#include "zol_export.h"

#ifdef __cplusplus

/* Told of a failure to grow in place of an exception. */
typedef void (*ZolPfuMemoryPoolErrorHandler)(const _ZolStError& stError, void* pvUser);

class ZOL_EXPORT ZolClMemoryPoolBlock {
public:
    void reset(void* pvAddress) { m_pbFree = static_cast<char*>(pvAddress); }

    char* m_pbStart; /* first usable byte */
    char* m_pbEnd;   /* last usable byte (inclusive) */
    char* m_pbFree;  /* next byte to hand out; end + 1 when full */
    ZolClMemoryPoolBlock* m_pclNext;
    int32_t m_lChunkCount; /* chunks handed out since the last reset */
    uint64_t m_ullBlockNumber;

    uint64_t getFreeSize() const { return static_cast<uint64_t>(m_pbEnd - m_pbFree + 1); }
};

class ZOL_EXPORT ZolClMemoryPool {
public:
    /* An owning pool. The threshold is clamped to 256..65536; both block
     * sizes become multiples of 4096 (at least 4096). When the first block
     * cannot be obtained the pool starts without a block and gets one on
     * first use. */
    ZolClMemoryPool(uint64_t ullFirstBlockSize, uint64_t ullSubsequentBlockSize, uint64_t ullThreshold);
    /* A pool inside ulLength bytes at pvMemory; it never grows and never
     * releases that memory, which must outlive the pool. */
    ZolClMemoryPool(void* pvMemory, uint64_t ullLength);
    ~ZolClMemoryPool();

    ZolClMemoryPool(const ZolClMemoryPool&) = delete;
    ZolClMemoryPool& operator=(const ZolClMemoryPool&) = delete;

    /* A chunk of at least ullSize bytes, or null when the pool cannot grow
     * or the error handler was told of a failure to grow (without a handler
     * that failure throws ZolClException 1000801). ullBlockNumber receives
     * the number of the block that holds the chunk. */
    void* allocate(uint64_t ullSize, uint64_t& ullBlockNumber) {
        const uint64_t ullAligned = getAlignedSizeFor(ullSize);
        ZolClMemoryPoolBlock* pclBlock = m_pclCurrentBlock;
        if (pclBlock != nullptr && ullAligned <= pclBlock->getFreeSize()) {
            void* pvChunk = pclBlock->m_pbFree;
            pclBlock->m_pbFree += ullAligned;
            ++pclBlock->m_lChunkCount;
            ullBlockNumber = pclBlock->m_ullBlockNumber;
            return pvChunk;
        }
        return allocate(pclBlock, ullAligned, ullBlockNumber);
    }
    void* allocate(uint64_t ullSize) {
        uint64_t ullBlockNumber = 0;
        return allocate(ullSize, ullBlockNumber);
    }

    uint64_t getAlignedSizeFor(uint64_t ullSize) const {
        if (!m_fAligned || (ullSize & 7u) == 0) return ullSize;
        uint64_t ullLower = ullSize & ~uint64_t(7);
        return ullLower > UINT64_MAX - 8 ? ullLower : ullLower + 8;
    }

    /* A mark for deleteAt: the free address of the current block. */
    void* getCurrentStateHandle() const { return m_pclCurrentBlock ? m_pclCurrentBlock->m_pbFree : nullptr; }
    /* Gives back everything handed out at or after the mark; a mark that
     * lies in no block changes nothing. */
    void deleteAt(void* pvMark);
    /* Gives back everything: blocks that held no chunks are released, the
     * others are emptied and kept (a second deleteAll releases them). */
    void deleteAll();

    void setErrorHandler(ZolPfuMemoryPoolErrorHandler pfuHandler, void* pvUser) {
        m_pfuErrorHandler = pfuHandler;
        m_pvErrorHandlerUser = pvUser;
    }

    uint64_t getCurrentFreeSize() const { return m_pclCurrentBlock ? m_pclCurrentBlock->getFreeSize() : 0; }
    uint64_t getCapacityForFirstBlock() const;
    uint64_t getCapacityForSubsequentBlocks() const;
    uint64_t getLargestPossibleChunk() const;
    uint64_t getFirstBlockNumber() const { return 1; }

    /* Informational. */
    uint64_t getBlockCount() const { return m_ullBlockCount; }
    uint64_t getTotalKilobytes() const { return m_ullTotalKilobytes; }
    uint64_t getThreshold() const { return m_ullThreshold; }
    uint64_t getSubsequentBlockSize() const { return m_ullSubsequentBlockSize; }
    const ZolClMemoryPoolBlock* getFirstBlock() const { return m_pclFirstBlock; }
    const ZolClMemoryPoolBlock* getCurrentBlock() const { return m_pclCurrentBlock; }

    static constexpr uint64_t cv_ullHeadSize = sizeof(ZolClMemoryPoolBlock);

private:
    void* allocate(ZolClMemoryPoolBlock* pclBlock, uint64_t ullSize, uint64_t& ullBlockNumber);
    ZolClMemoryPoolBlock* grow(uint64_t ullSize);
    static uint64_t alignToPageSize(uint64_t ullSize);
    static void reset(ZolClMemoryPoolBlock* pclBlock);
    void releaseBlock(ZolClMemoryPoolBlock* pclBlock);

    ZolClMemoryPoolBlock* m_pclFirstBlock;
    ZolClMemoryPoolBlock* m_pclCurrentBlock;
    uint64_t m_ullBlockCount;
    uint64_t m_ullTotalKilobytes;
    uint64_t m_ullSubsequentBlockSize; /* 0: the pool cannot grow */
    uint64_t m_ullThreshold;
    bool m_fAligned;
    bool m_fCallerMemory;
    ZolPfuMemoryPoolErrorHandler m_pfuErrorHandler;
    void* m_pvErrorHandlerUser;
};

#endif /* __cplusplus */

#endif
