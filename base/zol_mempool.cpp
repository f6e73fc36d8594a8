// Memory pool: block chain, chunk allocation, growth and release.
#include "zol_mempool.h"

#include <algorithm>

#include "zol_memmgr.h"

namespace {

constexpr uint64_t kPageSize = 4096;
constexpr uint64_t kMinThreshold = 256;
constexpr uint64_t kMaxThreshold = 65536;
constexpr uint32_t kGrowLine = 296;

char* blockBase(ZolClMemoryPoolBlock* pclBlock) { return reinterpret_cast<char*>(pclBlock); }

// An owning block's whole size, head included.
uint64_t blockSize(ZolClMemoryPoolBlock* pclBlock) {
    return static_cast<uint64_t>(pclBlock->m_pbEnd + 1 - blockBase(pclBlock));
}

void* takeChunk(ZolClMemoryPoolBlock* pclBlock, uint64_t ullSize, uint64_t& ullBlockNumber) {
    void* pvChunk = pclBlock->m_pbFree;
    pclBlock->m_pbFree += ullSize;
    ++pclBlock->m_lChunkCount;
    ullBlockNumber = pclBlock->m_ullBlockNumber;
    return pvChunk;
}

}  // namespace

ZolClMemoryPool::ZolClMemoryPool(uint64_t ullFirstBlockSize, uint64_t ullSubsequentBlockSize,
                                 uint64_t ullThreshold)
    : m_pclFirstBlock(nullptr),
      m_pclCurrentBlock(nullptr),
      m_ullBlockCount(0),
      m_ullTotalKilobytes(0),
      m_ullSubsequentBlockSize(alignToPageSize(std::max(ullSubsequentBlockSize, kPageSize))),
      m_ullThreshold(ullThreshold > kMaxThreshold - 1 ? kMaxThreshold
                                                      : std::max(ullThreshold, kMinThreshold)),
      m_fAligned(true),
      m_fCallerMemory(false),
      m_pfuErrorHandler(nullptr),
      m_pvErrorHandlerUser(nullptr) {
    const uint64_t ullSize = alignToPageSize(std::max(ullFirstBlockSize, kPageSize));
    char* pbBlock = nullptr;
    try {
        pbBlock = static_cast<char*>(ZolClMemoryManager::allocate(ullSize));
    } catch (const ZolClException&) {
        return;  // a pool without a block; the first allocation obtains one
    }
    auto* pclBlock = reinterpret_cast<ZolClMemoryPoolBlock*>(pbBlock);
    pclBlock->m_pbStart = pbBlock + cv_ullHeadSize;
    pclBlock->m_pbEnd = pbBlock + ullSize - 1;
    pclBlock->m_pbFree = pclBlock->m_pbStart;
    pclBlock->m_pclNext = nullptr;
    pclBlock->m_lChunkCount = 0;
    pclBlock->m_ullBlockNumber = 1;
    m_pclFirstBlock = m_pclCurrentBlock = pclBlock;
    m_ullBlockCount = 1;
    m_ullTotalKilobytes = ullSize / 1024;
}

ZolClMemoryPool::ZolClMemoryPool(void* pvMemory, uint64_t ullLength)
    : m_pclFirstBlock(nullptr),
      m_pclCurrentBlock(nullptr),
      m_ullBlockCount(1),
      m_ullTotalKilobytes(0),
      m_ullSubsequentBlockSize(0),
      m_ullThreshold(0),
      m_fAligned(true),
      m_fCallerMemory(true),
      m_pfuErrorHandler(nullptr),
      m_pvErrorHandlerUser(nullptr) {
    ZolClMemoryPoolBlock* pclBlock = nullptr;
    try {
        pclBlock = static_cast<ZolClMemoryPoolBlock*>(ZolClMemoryManager::allocate(cv_ullHeadSize));
    } catch (const ZolClException&) {
        m_ullBlockCount = 0;
        return;
    }
    char* pbMemory = static_cast<char*>(pvMemory);
    pclBlock->m_pbStart = pbMemory;
    pclBlock->m_pbEnd = pbMemory + ullLength - 1;
    pclBlock->m_pbFree = pbMemory;
    pclBlock->m_pclNext = nullptr;
    pclBlock->m_lChunkCount = 0;
    pclBlock->m_ullBlockNumber = 1;
    m_pclFirstBlock = m_pclCurrentBlock = pclBlock;
    m_ullTotalKilobytes = ullLength / 1024;
}

ZolClMemoryPool::~ZolClMemoryPool() {
    if (m_fCallerMemory) {
        ZolClMemoryManager::free(m_pclFirstBlock);
    } else {
        for (ZolClMemoryPoolBlock* pclBlock = m_pclFirstBlock; pclBlock != nullptr;) {
            ZolClMemoryPoolBlock* pclNext = pclBlock->m_pclNext;
            ZolClMemoryManager::free(pclBlock);
            pclBlock = pclNext;
        }
    }
    m_pclFirstBlock = m_pclCurrentBlock = nullptr;
    m_pfuErrorHandler = nullptr;
    m_pvErrorHandlerUser = nullptr;
}

uint64_t ZolClMemoryPool::alignToPageSize(uint64_t ullSize) {
    if (ullSize % kPageSize == 0) return ullSize;
    const uint64_t ullLower = ullSize - ullSize % kPageSize;
    return ullLower > UINT64_MAX - kPageSize ? ullLower : ullLower + kPageSize;
}

void ZolClMemoryPool::reset(ZolClMemoryPoolBlock* pclBlock) {
    for (; pclBlock != nullptr; pclBlock = pclBlock->m_pclNext) {
        pclBlock->m_lChunkCount = 0;
        pclBlock->m_pbFree = pclBlock->m_pbStart;
    }
}

uint64_t ZolClMemoryPool::getCapacityForFirstBlock() const {
    if (m_pclFirstBlock == nullptr) return 0;
    return static_cast<uint64_t>(m_pclFirstBlock->m_pbEnd - m_pclFirstBlock->m_pbStart + 1);
}

uint64_t ZolClMemoryPool::getCapacityForSubsequentBlocks() const {
    return m_ullSubsequentBlockSize == 0 ? 0 : m_ullSubsequentBlockSize - cv_ullHeadSize;
}

uint64_t ZolClMemoryPool::getLargestPossibleChunk() const {
    if (m_pclFirstBlock == nullptr) return 0;
    return std::max(m_pclFirstBlock->getFreeSize(), getCapacityForSubsequentBlocks());
}

// A new empty block for a chunk of ullSize bytes, not yet linked. A failure
// to obtain it goes to the error handler (null) or is thrown as 1000801.
ZolClMemoryPoolBlock* ZolClMemoryPool::grow(uint64_t ullSize) {
    uint64_t ullNewSize = m_ullSubsequentBlockSize;
    char* pbBlock = nullptr;
    try {
        if (ullSize > ullNewSize - cv_ullHeadSize) {
            // A size this large cannot be had from any allocator; report it
            // as the memory manager reports an out-of-memory.
            if (ullSize > UINT64_MAX - cv_ullHeadSize - kPageSize)
                throw ZolClExceptionFatal(ZolClMemoryManager::hasUserDefinedMgr()
                                              ? ZOL_MEMMGR_USER_OUT_OF_MEMORY
                                              : ZOL_MEMMGR_RUNTIME_OUT_OF_MEMORY,
                                          ZOL_EC_OUT_OF_MEMORY, ZOL_EA_TERMINATE, "");
            ullNewSize = ullSize + cv_ullHeadSize;
            if (m_fAligned) ullNewSize = alignToPageSize(ullNewSize);
        }
        pbBlock = static_cast<char*>(ZolClMemoryManager::allocate(ullNewSize));
    } catch (const ZolClException& e) {
        ZolClException clGrow(ZOL_MEMORYPOOL_COULD_NOT_GROW, e.getErrorClass(), e.getSeverity(),
                              e.getAction(), e.getCause());
        if (m_pfuErrorHandler != nullptr) {
            const _ZolStError stError = {clGrow.getErrorId(), clGrow.getErrorClass()};
            m_pfuErrorHandler(stError, m_pvErrorHandlerUser);
            return nullptr;
        }
        clGrow.setLocation("zol_mempool.cpp:296", kGrowLine);
        throw clGrow;
    }
    ++m_ullBlockCount;
    m_ullTotalKilobytes += ullNewSize / 1024;
    auto* pclBlock = reinterpret_cast<ZolClMemoryPoolBlock*>(pbBlock);
    pclBlock->m_pbStart = pbBlock + cv_ullHeadSize;
    pclBlock->m_pbEnd = pbBlock + ullNewSize - 1;
    pclBlock->m_pbFree = pclBlock->m_pbStart;
    pclBlock->m_pclNext = nullptr;
    pclBlock->m_lChunkCount = 0;
    pclBlock->m_ullBlockNumber = m_ullBlockCount;
    return pclBlock;
}

// Walks the chain from pclBlock to the first block with room, growing the
// pool behind the last block. The current block moves behind the first
// block passed by whose free space has fallen below the threshold.
void* ZolClMemoryPool::allocate(ZolClMemoryPoolBlock* pclBlock, uint64_t ullSize, uint64_t& ullBlockNumber) {
    if (pclBlock == nullptr) {
        // Only a pool whose constructor could not obtain its first block.
        if (m_ullSubsequentBlockSize == 0) return nullptr;
        ZolClMemoryPoolBlock* pclNew = grow(ullSize);
        if (pclNew == nullptr) return nullptr;
        m_pclFirstBlock = m_pclCurrentBlock = pclNew;
        return takeChunk(pclNew, ullSize, ullBlockNumber);
    }

    ZolClMemoryPoolBlock* pclLow = nullptr;
    void* pvChunk = nullptr;
    for (;;) {
        const uint64_t ullFree = pclBlock->getFreeSize();
        if (ullSize <= ullFree) {
            pvChunk = takeChunk(pclBlock, ullSize, ullBlockNumber);
            break;
        }
        const bool fLow = ullFree < m_ullThreshold;
        if (pclBlock->m_pclNext != nullptr) {
            if (fLow && pclLow == nullptr) pclLow = pclBlock;
            pclBlock = pclBlock->m_pclNext;
            continue;
        }
        if (m_ullSubsequentBlockSize == 0) break;  // cannot grow: null, nothing reported
        ZolClMemoryPoolBlock* pclNew = grow(ullSize);
        if (pclNew == nullptr) break;
        pclBlock->m_pclNext = pclNew;
        if (fLow && pclLow == nullptr) pclLow = pclBlock;
        pvChunk = takeChunk(pclNew, ullSize, ullBlockNumber);
        break;
    }
    if (pclLow != nullptr) m_pclCurrentBlock = pclLow->m_pclNext;
    return pvChunk;
}

void ZolClMemoryPool::releaseBlock(ZolClMemoryPoolBlock* pclBlock) {
    --m_ullBlockCount;
    m_ullTotalKilobytes -= std::min(m_ullTotalKilobytes, blockSize(pclBlock) / 1024);
    ZolClMemoryManager::free(pclBlock);
}

void ZolClMemoryPool::deleteAll() {
    if (m_pclFirstBlock == nullptr) return;
    ZolClMemoryPoolBlock* pclPrevious = m_pclFirstBlock;
    for (ZolClMemoryPoolBlock* pclBlock = m_pclFirstBlock->m_pclNext; pclBlock != nullptr;) {
        ZolClMemoryPoolBlock* pclNext = pclBlock->m_pclNext;
        if (pclBlock->m_lChunkCount <= 0) {
            pclPrevious->m_pclNext = pclNext;
            releaseBlock(pclBlock);
        } else {
            pclBlock->m_lChunkCount = 0;
            pclBlock->m_pbFree = pclBlock->m_pbStart;
            pclPrevious = pclBlock;
        }
        pclBlock = pclNext;
    }
    m_pclCurrentBlock = m_pclFirstBlock;
    reset(m_pclCurrentBlock);
}

void ZolClMemoryPool::deleteAt(void* pvMark) {
    char* pbMark = static_cast<char*>(pvMark);
    for (ZolClMemoryPoolBlock* pclBlock = m_pclFirstBlock; pclBlock != nullptr;
         pclBlock = pclBlock->m_pclNext) {
        if (pbMark >= pclBlock->m_pbStart && pbMark <= pclBlock->m_pbEnd + 1) {
            reset(pclBlock->m_pclNext);
            pclBlock->reset(pbMark);
            return;
        }
    }
}
