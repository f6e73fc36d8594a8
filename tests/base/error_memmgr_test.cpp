/*
 * Checks how error values translate to message table entries, how exceptions carry their fields,
 * and how the zolMalloc family behaves under different allocators. The allocator trio set by
 * zolSetNewMemoryManager is process-wide, so the fixture puts the run time's functions back after
 * a test. Failures come from an allocator that returns null, a missing reallocator or impossible
 * sizes, and catchFatal turns the thrown exception into a value whose id, class and position can
 * be compared.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "zol_error.h"
#include "zol_memmgr.h"

namespace {

// One lookup to try; an entry of 0 means the value has no table entry.
struct MapCase {
    uint32_t (*fn)(uint32_t);
    uint32_t value;
    uint32_t entry;
};

// These adapters give four differently typed lookups one signature, so a single table can drive
// them; the casts admit plain integers, gaps included.
uint32_t idMap(uint32_t v) { return zolErrorGetIdAsMessageId(v); }
uint32_t classMap(uint32_t v) { return zolErrorGetClassAsMessageId(static_cast<ZolEnErrorClass>(v)); }
uint32_t sevMap(uint32_t v) { return zolErrorGetSeverityAsMessageId(static_cast<ZolEnErrorSeverity>(v)); }
uint32_t actMap(uint32_t v) { return zolErrorGetActionAsMessageId(static_cast<ZolEnErrorAction>(v)); }

TEST(ErrorModel, ValuesMapToTheirConsoleTableEntries) {
    // Zero is a real value with its own entry in the four maps. Edges and gaps are covered:
    // 1001118 gives 105 and 1001119 gives 0. Actions 4 and 5 map to 146 and 145, so entries cannot
    // be computed by adding an offset.
    const MapCase cases[] = {
        {idMap, 0, 47},        {idMap, 201, 48},    {idMap, 1000001, 53}, {idMap, 1000500, 0},
        {idMap, 1001118, 105}, {idMap, 1001119, 0}, {classMap, 0, 106},   {classMap, 101, 110},
        {classMap, 903, 132},  {classMap, 102, 0},  {sevMap, 0, 133},     {sevMap, 6, 137},
        {sevMap, 10, 140},     {sevMap, 3, 0},      {sevMap, 4, 0},       {sevMap, 9, 0},
        {actMap, 0, 141},      {actMap, 3, 144},    {actMap, 4, 146},     {actMap, 5, 145},
        {actMap, 6, 147},      {actMap, 10, 149},   {actMap, 7, 0},       {actMap, 9, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.fn(c.value), c.entry) << "value " << c.value;
}

TEST(ErrorModel, FatalExceptionDefaultsAndCatchability) {
    // Built without ZOL_THROW, so no position is recorded; a null cause reads back as an empty
    // text, while the module stays null.
    ZolClExceptionFatal fatal(1, ZOL_EC_LOGIC, ZOL_EA_ABORT, nullptr);
    EXPECT_STREQ(fatal.getCause(), "");
    EXPECT_EQ(fatal.getSeverity(), ZOL_ES_FATAL);
    EXPECT_EQ(fatal.getModule(), nullptr);
    EXPECT_EQ(fatal.getLine(), 0);
    EXPECT_TRUE(fatal.isZolException());

    static const char cause[] = "why";
    bool caught = false;
    try {
        ZOL_THROW(ZolClExceptionFatal(7, ZOL_EC_LOGIC, ZOL_EA_ABORT, cause));
    } catch (const ZolClException& e) {
        caught = true;
        EXPECT_EQ(e.getErrorId(), 7u);
        // This compares addresses, not text: the exception keeps the caller's pointer, so a cause
        // must outlive the exception.
        EXPECT_EQ(e.getCause(), cause);
        ASSERT_NE(e.getModule(), nullptr);
        // The 22 characters cover the file name and its colon; the line number behind them may
        // move freely.
        EXPECT_EQ(std::strncmp(e.getModule(), "error_memmgr_test.cpp:", 22), 0) << e.getModule();
        EXPECT_GT(e.getLine(), 0);
        ZolClException copy(e);
        EXPECT_EQ(copy.getCause(), e.getCause());
        EXPECT_EQ(copy.getModule(), e.getModule());
    }
    EXPECT_TRUE(caught);
}

TEST(ErrorModel, ExceptionFromUserErrorRecord) {
    _ZolStUserError rec{1001102, ZOL_EC_INVALID_DATA, ZOL_ES_WARNING, ZOL_EA_RETRY};
    ZolClException e(rec);
    EXPECT_EQ(e.getErrorId(), 1001102u);
    EXPECT_EQ(e.getErrorClass(), ZOL_EC_INVALID_DATA);
    EXPECT_EQ(e.getSeverity(), ZOL_ES_WARNING);
    EXPECT_EQ(e.getAction(), ZOL_EA_RETRY);
}

// Fixture that restores the run-time manager after each test.
class MemoryManager : public ::testing::Test {
protected:
    void TearDown() override { zolSetNewMemoryManager(std::malloc, std::realloc, std::free); }
    // Static because a plain function pointer carries no object; a test that counts must reset it
    // first.
    static int s_frees;
    static void* nullAlloc(size_t) { return nullptr; }
    // Does what std::malloc does but has another address, which is enough to count as user
    // defined.
    static void* userAlloc(size_t n) { return std::malloc(n); }
    static void countingFree(void* p) {
        ++s_frees;
        std::free(p);
    }
};
int MemoryManager::s_frees = 0;

// Takes a plain function pointer, so the lambdas passed in cannot capture. Without an exception it
// records a test failure and returns an exception with id 0.
ZolClExceptionFatal catchFatal(void (*fn)()) {
    try {
        fn();
    } catch (const ZolClExceptionFatal& e) {
        return e;
    }
    ADD_FAILURE() << "no exception";
    return ZolClExceptionFatal(0, ZOL_EC_UNKNOWN, ZOL_EA_IGNORE, nullptr);
}

TEST_F(MemoryManager, UserDefinedDetection) {
    EXPECT_FALSE(ZolClMemoryManager::hasUserDefinedMgr());
    zolSetNewMemoryManager(userAlloc, nullptr, std::free);
    EXPECT_TRUE(ZolClMemoryManager::hasUserDefinedMgr());
    zolSetNewMemoryManager(std::malloc, nullptr, std::free);
    EXPECT_FALSE(ZolClMemoryManager::hasUserDefinedMgr());
    // The run time's allocator with no reallocator gets the run time's reallocator.
    void* p = zolMalloc(8);
    p = zolRealloc(p, 64);
    EXPECT_NE(p, nullptr);
    zolFree(p);
}

TEST_F(MemoryManager, OutOfMemoryErrorsAreChosenBySizeAndManager) {
    // A user allocator failing a non-zero request.
    zolSetNewMemoryManager(nullAlloc, std::realloc, std::free);
    auto e = catchFatal([] { zolMalloc(100); });
    EXPECT_EQ(e.getErrorId(), 1001001u);
    EXPECT_EQ(e.getErrorClass(), ZOL_EC_OUT_OF_MEMORY);
    EXPECT_EQ(e.getSeverity(), ZOL_ES_FATAL);
    EXPECT_EQ(e.getAction(), ZOL_EA_TERMINATE);
    EXPECT_STREQ(e.getModule(), "zol_memmgr.h:359");
    EXPECT_EQ(e.getLine(), 359);

    // The failing allocator is still installed, yet a request for zero bytes is reported as
    // invalid data, not as lack of memory.
    e = catchFatal([] { zolMalloc(0); });
    EXPECT_EQ(e.getErrorId(), 1001004u);
    EXPECT_EQ(e.getErrorClass(), ZOL_EC_INVALID_DATA);

    // The run time failing: an impossible request.
    zolSetNewMemoryManager(std::malloc, std::realloc, std::free);
    e = catchFatal([] { zolMalloc(SIZE_MAX - 16); });
    EXPECT_EQ(e.getErrorId(), 1001002u);
    EXPECT_EQ(e.getErrorClass(), ZOL_EC_OUT_OF_MEMORY);
}

TEST_F(MemoryManager, ReallocWithoutReallocatorAndFailure) {
    // Unlike std::malloc without a reallocator, a user allocator gets no substitute, so resizing
    // is unsupported.
    zolSetNewMemoryManager(userAlloc, nullptr, std::free);
    auto e = catchFatal([] { zolRealloc(nullptr, 10); });
    EXPECT_EQ(e.getErrorId(), 1001003u);
    EXPECT_EQ(e.getErrorClass(), ZOL_EC_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(e.getAction(), ZOL_EA_ABORT);
    EXPECT_EQ(e.getLine(), 267);

    zolSetNewMemoryManager(std::malloc, std::realloc, std::free);
    e = catchFatal([] {
        void* p = zolMalloc(8);
        try {
            zolRealloc(p, SIZE_MAX - 16);
        } catch (...) {
            zolFree(p);  // a failed resize leaves the block valid
            throw;
        }
    });
    EXPECT_EQ(e.getErrorId(), 1001002u);
    EXPECT_EQ(e.getLine(), 277);
}

TEST_F(MemoryManager, FreeAndCalloc) {
    s_frees = 0;
    zolSetNewMemoryManager(userAlloc, std::realloc, countingFree);
    zolFree(nullptr);
    EXPECT_EQ(s_frees, 0);
    auto* p = static_cast<unsigned char*>(zolCalloc(4, 8));
    // 4 * 8 gives 32 bytes; userAlloc does not clear memory, so zolCalloc has to.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(p[i], 0) << i;
    zolFree(p);
    EXPECT_EQ(s_frees, 1);

    // The product of count and size does not fit in size_t and must end as out of memory.
    auto e = catchFatal([] { zolCalloc(SIZE_MAX / 2, 4); });
    EXPECT_EQ(e.getErrorClass(), ZOL_EC_OUT_OF_MEMORY);
}

}  // namespace
