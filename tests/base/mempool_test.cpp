/*
 * Exercises the memory pool, which carves 8-byte aligned chunks out of larger blocks and gives
 * them back in bulk instead of one by one. The fixture puts a counting allocator under the pool,
 * so the tests can compare the number of live allocations with the number of blocks and can make
 * growth fail on demand. Marks taken with getCurrentStateHandle lead back to an earlier state
 * through deleteAt, and deleteAll starts over from the first block. The failure tests cover both
 * outcomes: a null result after calling a handler, or an exception when no handler is set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "zol_memmgr.h"
#include "zol_mempool.h"

namespace {

// Each block of the pool's own carries its head inside the rounded size, so 4096 bytes offer 4096
// - kHead to chunks.
constexpr uint64_t kHead = ZolClMemoryPool::cv_ullHeadSize;

// A user memory manager that counts its blocks and can be told to fail.
int g_live = 0;
// While set, each request for memory fails without touching g_live, so the count stays equal to
// the blocks really obtained.
bool g_fail = false;
void* countingAlloc(size_t n) {
    if (g_fail) return nullptr;
    ++g_live;
    return std::malloc(n);
}
void countingFree(void* p) {
    --g_live;
    std::free(p);
}

class MemoryPool : public ::testing::Test {
protected:
    void SetUp() override {
        g_live = 0;
        g_fail = false;
        // The manager is global, so it has to be in place before a test builds its pool, and
        // TearDown puts the standard functions back for the tests that follow.
        ZolClMemoryManager::setNewMemoryManager(countingAlloc, nullptr, countingFree);
    }
    void TearDown() override {
        ZolClMemoryManager::setNewMemoryManager(std::malloc, std::realloc, std::free);
    }
};

// m_pbEnd points at the last usable byte, not one past it, hence the + 1.
uint64_t capacity(const ZolClMemoryPoolBlock* b) {
    return static_cast<uint64_t>(b->m_pbEnd - b->m_pbStart + 1);
}

TEST_F(MemoryPool, ConstructorRoundsSizesAndClampsThreshold) {
    // Block sizes are rounded up to multiples of 4096: 100 becomes 4096 and 5000 becomes 8192. The
    // threshold is not rounded but clamped to the range 256 to 65536, so 10 becomes 256 while 257
    // stays 257.
    ZolClMemoryPool pool(100, 5000, 10);
    EXPECT_EQ(pool.getCapacityForFirstBlock(), 4096 - kHead);
    EXPECT_EQ(pool.getSubsequentBlockSize(), 8192u);
    EXPECT_EQ(pool.getCapacityForSubsequentBlocks(), 8192 - kHead);
    EXPECT_EQ(pool.getThreshold(), 256u);
    EXPECT_EQ(pool.getBlockCount(), 1u);
    EXPECT_EQ(pool.getTotalKilobytes(), 4u);
    EXPECT_EQ(pool.getCurrentFreeSize(), 4096 - kHead);
    // The largest chunk is governed by the bigger of the two capacities; here that is the
    // subsequent block, in the last case below the first one.
    EXPECT_EQ(pool.getLargestPossibleChunk(), 8192 - kHead);
    EXPECT_EQ(pool.getFirstBlockNumber(), 1u);
    EXPECT_EQ(pool.getFirstBlock()->m_ullBlockNumber, 1u);

    const struct {
        uint64_t given, used;
    } thresholds[] = {{0, 256}, {256, 256}, {257, 257}, {65535, 65535}, {65536, 65536}, {100000, 65536}};
    for (const auto& t : thresholds)
        EXPECT_EQ(ZolClMemoryPool(0, 0, t.given).getThreshold(), t.used) << t.given;

    ZolClMemoryPool exact(8192, 4096, 300);
    EXPECT_EQ(exact.getCapacityForFirstBlock(), 8192 - kHead);
    EXPECT_EQ(exact.getLargestPossibleChunk(), 8192 - kHead);
}

TEST_F(MemoryPool, AlignedSizes) {
    ZolClMemoryPool pool(0, 0, 0);
    // Sizes go up to the next multiple of 8. UINT64_MAX has no such multiple above it, so the
    // result is the highest multiple that fits instead of a wrapped 0.
    const struct {
        uint64_t in, out;
    } cases[] = {{0, 0}, {1, 8}, {13, 16}, {16, 16}, {17, 24}, {UINT64_MAX, UINT64_MAX - 7}};
    for (const auto& c : cases) EXPECT_EQ(pool.getAlignedSizeFor(c.in), c.out) << c.in;

    uint64_t n = 0;
    char* a = static_cast<char*>(pool.allocate(13, n));
    char* b = static_cast<char*>(pool.allocate(1, n));
    // The 13-byte chunk takes up 16 bytes, so the next one starts 16 bytes later.
    EXPECT_EQ(b - a, 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    EXPECT_EQ(n, 1u);
}

TEST_F(MemoryPool, OversizedChunkGetsABlockOfItsOwn) {
    ZolClMemoryPool pool(4096, 8192, 256);
    uint64_t n = 0;
    void* p = pool.allocate(10000, n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(n, 2u);
    const ZolClMemoryPoolBlock* second = pool.getFirstBlock()->m_pclNext;
    ASSERT_NE(second, nullptr);
    // 10000 bytes plus the head do not fit the usual 8192, so the block is sized for the chunk:
    // three units of 4096, or 12288. Together with the first block that makes 16 kilobytes.
    EXPECT_EQ(capacity(second), 12288 - kHead);
    EXPECT_EQ(pool.getBlockCount(), 2u);
    EXPECT_EQ(pool.getTotalKilobytes(), 4u + 12u);
    // The first block still has room, so allocation goes on there.
    EXPECT_EQ(pool.getCurrentBlock(), pool.getFirstBlock());
    pool.allocate(8, n);
    EXPECT_EQ(n, 1u);
}

TEST_F(MemoryPool, CallerMemoryNeverGrows) {
    // Chunks start at the very beginning of the buffer, so the buffer itself has to be aligned for
    // the address checks below.
    alignas(8) char buffer[1000];
    {
        ZolClMemoryPool pool(buffer, sizeof buffer);
        EXPECT_EQ(pool.getCapacityForSubsequentBlocks(), 0u);
        EXPECT_EQ(pool.getCapacityForFirstBlock(), 1000u);
        EXPECT_EQ(pool.getBlockCount(), 1u);
        // 25 chunks of 40 bytes use up exactly 1000. The head lies outside the buffer, which is
        // why the full size is available and why one allocation is live.
        for (int i = 0; i < 25; ++i) {
            char* p = static_cast<char*>(pool.allocate(40));
            ASSERT_EQ(p, buffer + 40 * i);
        }
        EXPECT_EQ(pool.getCurrentFreeSize(), 0u);
        EXPECT_EQ(pool.allocate(1), nullptr);
        EXPECT_EQ(pool.getBlockCount(), 1u);
        pool.deleteAll();
        EXPECT_EQ(pool.allocate(1000), buffer);
        EXPECT_EQ(g_live, 1);  // only the separate head
    }
    EXPECT_EQ(g_live, 0);
}

TEST_F(MemoryPool, DeleteAtGivesBackEverythingAfterTheMark) {
    ZolClMemoryPool pool(4096, 4096, 256);
    pool.allocate(64);
    // The mark is the free pointer of the current block, so it is also the address that the next
    // chunk will get.
    void* mark = pool.getCurrentStateHandle();
    const uint64_t freeAtMark = pool.getCurrentFreeSize();
    uint64_t n = 0;
    pool.allocate(2000, n);
    pool.allocate(2000, n);  // spills into a second block
    EXPECT_EQ(n, 2u);
    const ZolClMemoryPoolBlock* second = pool.getFirstBlock()->m_pclNext;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_lChunkCount, 1);

    pool.deleteAt(mark);
    EXPECT_EQ(pool.getFirstBlock()->m_pbFree, mark);
    EXPECT_EQ(pool.getCurrentFreeSize(), freeAtMark);
    // Blocks behind the one that holds the mark are emptied completely, free pointer and chunk
    // count alike, but they stay in the chain for reuse.
    EXPECT_EQ(second->m_pbFree, second->m_pbStart);
    EXPECT_EQ(second->m_lChunkCount, 0);
    EXPECT_EQ(pool.getFirstBlock()->m_lChunkCount, 2);  // kept as it was
    EXPECT_EQ(pool.getBlockCount(), 2u);
    EXPECT_EQ(pool.allocate(8), mark);

    // A mark outside every block changes nothing.
    char outside[16];
    void* before = pool.getCurrentStateHandle();
    pool.deleteAt(outside);
    EXPECT_EQ(pool.getCurrentStateHandle(), before);
}

TEST_F(MemoryPool, DeleteAllReleasesEmptyBlocksAndKeepsUsedOnes) {
    ZolClMemoryPool pool(4096, 4096, 256);
    const uint64_t cap = pool.getCapacityForFirstBlock();
    uint64_t n = 0;
    // This leaves 104 bytes, less than the threshold of 256, so the block is no longer tried. The
    // 200 bytes open a second block, and the 4000 bytes after the mark need a third.
    pool.allocate(cap - 104, n);  // first block now below the threshold
    pool.allocate(200, n);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(pool.getCurrentBlock(), pool.getFirstBlock()->m_pclNext);  // first is passed by
    void* mark = pool.getCurrentStateHandle();
    pool.allocate(4000, n);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(pool.getBlockCount(), 3u);
    pool.deleteAt(mark);  // the third block holds no chunk any more
    EXPECT_EQ(g_live, 3);

    // A block without chunks is released here, while one that was in use is just reset. The third
    // block has count 0 after deleteAt and goes; the second still counted its 200-byte chunk and
    // stays, now with count 0.
    pool.deleteAll();
    EXPECT_EQ(pool.getBlockCount(), 2u);
    EXPECT_EQ(g_live, 2);
    EXPECT_EQ(pool.getCurrentBlock(), pool.getFirstBlock());
    const ZolClMemoryPoolBlock* second = pool.getFirstBlock()->m_pclNext;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_pclNext, nullptr);
    EXPECT_EQ(second->m_lChunkCount, 0);
    EXPECT_EQ(second->m_pbFree, second->m_pbStart);
    EXPECT_EQ(pool.getCurrentFreeSize(), cap);

    // The second block has not been used since the last call, so it goes this time. The first
    // block stays even when empty.
    pool.deleteAll();
    EXPECT_EQ(pool.getBlockCount(), 1u);
    EXPECT_EQ(g_live, 1);
    EXPECT_EQ(pool.getTotalKilobytes(), 4u);
}

TEST_F(MemoryPool, ChunksNeverOverlapAndEveryBlockIsReleased) {
    {
        ZolClMemoryPool pool(4096, 4096, 512);
        std::vector<std::pair<unsigned char*, uint64_t>> chunks;
        uint64_t seed = 7;
        for (int i = 0; i < 3000; ++i) {
            // A fixed seed and wrapping 64-bit arithmetic give the same sizes on each run. Every
            // hundredth request may reach 9000 bytes, which is more than a normal block holds, so
            // oversized blocks get mixed in.
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            const uint64_t size = 1 + (seed >> 33) % (i % 100 == 0 ? 9000 : 300);
            auto* p = static_cast<unsigned char*>(pool.allocate(size));
            ASSERT_NE(p, nullptr);
            // Each chunk is filled with the low byte of its index and checked after the last
            // allocation, so a later chunk that overlaps an earlier one shows up as a wrong byte.
            std::memset(p, i & 0xff, size);
            chunks.emplace_back(p, size);
        }
        for (size_t i = 0; i < chunks.size(); ++i)
            for (uint64_t k = 0; k < chunks[i].second; ++k)
                ASSERT_EQ(chunks[i].first[k], i & 0xff) << "chunk " << i << " overwritten";
        EXPECT_GT(pool.getBlockCount(), 10u);
        EXPECT_EQ(static_cast<uint64_t>(g_live), pool.getBlockCount());
        pool.deleteAll();
    }
    EXPECT_EQ(g_live, 0);
}

struct HandlerLog {
    int calls = 0;
    _ZolStError last{};
};
void logHandler(const _ZolStError& e, void* user) {
    auto* log = static_cast<HandlerLog*>(user);
    ++log->calls;
    log->last = e;
}

TEST_F(MemoryPool, GrowthFailureGoesToTheHandler) {
    ZolClMemoryPool pool(4096, 4096, 256);
    HandlerLog log;
    pool.setErrorHandler(logHandler, &log);
    g_fail = true;
    // When the handler returns, allocate gives null and no block is added. The 100 bytes requested
    // next still fit the first block, so they succeed while the allocator goes on failing.
    EXPECT_EQ(pool.allocate(5000), nullptr);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.last.ulErrorId, static_cast<uint32_t>(ZOL_MEMORYPOOL_COULD_NOT_GROW));
    EXPECT_EQ(log.last.enErrorClass, ZOL_EC_OUT_OF_MEMORY);
    EXPECT_EQ(pool.getBlockCount(), 1u);
    // The pool stays usable.
    EXPECT_NE(pool.allocate(100), nullptr);
    g_fail = false;
    EXPECT_NE(pool.allocate(5000), nullptr);
    EXPECT_EQ(log.calls, 1);
}

TEST_F(MemoryPool, GrowthFailureWithoutHandlerThrowsAPlainException) {
    ZolClMemoryPool pool(4096, 4096, 256);
    g_fail = true;
    bool caught = false;
    try {
        // The handler for the fatal class comes first, so that such an exception is reported
        // before the general handler can take it. The severity is fatal all the same, which is a
        // field of the exception and not its class.
        pool.allocate(5000);
    } catch (const ZolClExceptionFatal&) {
        ADD_FAILURE() << "thrown as the fatal class";
    } catch (const ZolClException& e) {
        caught = true;
        EXPECT_EQ(e.getErrorId(), static_cast<uint32_t>(ZOL_MEMORYPOOL_COULD_NOT_GROW));
        EXPECT_EQ(e.getErrorClass(), ZOL_EC_OUT_OF_MEMORY);
        EXPECT_EQ(e.getSeverity(), ZOL_ES_FATAL);
        EXPECT_EQ(e.getAction(), ZOL_EA_TERMINATE);
        // Both values name the source line of the throw, so they have to follow when that line
        // moves in zol_mempool.cpp.
        EXPECT_STREQ(e.getModule(), "zol_mempool.cpp:296");
        EXPECT_EQ(e.getLine(), 296);
    }
    EXPECT_TRUE(caught);
    EXPECT_EQ(pool.getBlockCount(), 1u);

    // A size no allocator can satisfy is the same failure, not a wrapped size.
    g_fail = false;
    // Adding the head and rounding up would pass the 64-bit limit and wrap to a small number. The
    // request has to fail instead of getting a block that is too short.
    EXPECT_THROW(pool.allocate(UINT64_MAX - 100), ZolClException);
    EXPECT_EQ(pool.getBlockCount(), 1u);
}

TEST_F(MemoryPool, PoolWithoutFirstBlockObtainsOneOnFirstUse) {
    g_fail = true;
    // The constructor does not report the failed allocation; it leaves a pool with no block, whose
    // queries give 0 or null and whose delete calls do nothing.
    ZolClMemoryPool pool(4096, 4096, 256);
    EXPECT_EQ(pool.getBlockCount(), 0u);
    EXPECT_EQ(pool.getCapacityForFirstBlock(), 0u);
    EXPECT_EQ(pool.getLargestPossibleChunk(), 0u);
    EXPECT_EQ(pool.getCurrentFreeSize(), 0u);
    EXPECT_EQ(pool.getCurrentStateHandle(), nullptr);
    pool.deleteAll();
    pool.deleteAt(nullptr);

    HandlerLog log;
    pool.setErrorHandler(logHandler, &log);
    EXPECT_EQ(pool.allocate(10), nullptr);
    EXPECT_EQ(log.calls, 1);

    g_fail = false;
    uint64_t n = 0;
    EXPECT_NE(pool.allocate(10, n), nullptr);
    // The block obtained late counts as block 1 and has the size asked for in the constructor.
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(pool.getBlockCount(), 1u);
    EXPECT_EQ(pool.getCapacityForFirstBlock(), 4096 - kHead);
}

}  // namespace
