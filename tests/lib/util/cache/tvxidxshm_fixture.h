// What the tests of the index cache segment share: a connection to the
// kit's database (for the alias and the instance name it reports) while
// the kernel objects live in the program's own instance namespace, the
// holder of that instance on a thread, descriptions made by hand, and the
// protected interface of the two classes.
#ifndef TESTS_LIB_UTIL_CACHE_TVXIDXSHM_FIXTURE_H
#define TESTS_LIB_UTIL_CACHE_TVXIDXSHM_FIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "host/host_paths.h"
#include "tests/lib/lm/lm_process_util.h"
#include "tests/lib/util/cli/tvxcli_kit.h"
#include "tests/support/own_instance.h"
#include "tvxcache.h"
#include "tvxcolumns.h"
#include "tvxshmhl.h"

namespace idxshmtest {

// One cached column as a describe would leave it.
struct Column {
    const char* name;
    const char* type;
    int16_t sqlType;
    int32_t octets;
    bool variable;
};

// A complete result table description of the given columns.
class Columns : public TvxResultTableDescription {
public:
    Columns(std::initializer_list<Column> columns) {
        for (const Column& c : columns) {
            auto* info = new TvxResultColumnDescription(c.name);
            info->ivColumnNameOrNumber = c.name;
            info->ivTypeDefinition = c.type;
            info->ivIsVariableLength = c.variable;
            info->ivCLITypeInfo.sqlType = c.sqlType;
            info->ivCLITypeInfo.octetLength = c.octets;
            info->ivCLITypeInfo.columnSize = static_cast<uint32_t>(c.octets);
            info->ivCLITypeInfo.nullable = 1;
            ivColumns.push_back(info);
            ivTotalOctetLength += c.octets;
            ivHasVariableLength = ivHasVariableLength || c.variable;
        }
    }
};

inline const Column kKey{"KEY", "INTEGER", 4, 4, false};
inline const Column kTitle{"TITLE", "VARCHAR(100)", 12, 100, true};

// The values of one row: an integer key, then texts, null where absent.
class Row : public TvxResultColumns {
public:
    Row(const TvxResultTableDescription& description, TvxCLIConnection& connection, TvxError& error)
        : TvxResultColumns(&description, connection, error) {}
    Row& set(int32_t key, std::initializer_list<const char*> texts) {
        TvxError error;
        auto value = ivValues.getDataTypes().begin();
        EXPECT_EQ((*value)->setRawValue(&key, sizeof key, error), 0u);
        for (const char* text : texts) {
            ++value;
            if (text == nullptr)
                (*value)->setToNull();
            else
                EXPECT_EQ((*value)->setRawValue(text, static_cast<int32_t>(strlen(text)), error), 0u);
        }
        return *this;
    }
};

// The protected interface of the creator.
class Layout : public TvxIndexSharedMemoryEx {
public:
    using TvxIndexSharedMemory::constructDataShmName;
    using TvxIndexSharedMemory::getDataShm;
    using TvxIndexSharedMemory::ivDataShm;
    using TvxIndexSharedMemory::ivDataShmDir;
    using TvxIndexSharedMemory::ivDocDir;
    using TvxIndexSharedMemory::ivIndexPropsHeader;
    using TvxIndexSharedMemory::ivLayoutHeader;
    using TvxIndexSharedMemory::ivSqlHeader;
    using TvxIndexSharedMemory::setAllocatedDataSize;
    using TvxIndexSharedMemoryEx::ivCreated;
    using TvxIndexSharedMemoryEx::ivNumberOfDocs;
    using TvxIndexSharedMemoryEx::TvxIndexSharedMemoryEx;

    unsigned char* bytes() const { return static_cast<unsigned char*>(ivStartAddress); }
    std::string idString() { return getIdString(); }
};

// The protected state of a cache that the operations made (no Layout),
// reached through pointers to its members: the fields follow the object.
struct View {
    explicit View(TvxIndexSharedMemory& c)
        : cache(c),
          ivLayoutHeader(c.*(&Layout::ivLayoutHeader)),
          ivIndexPropsHeader(c.*(&Layout::ivIndexPropsHeader)),
          ivDataShmDir(c.*(&Layout::ivDataShmDir)),
          ivDocDir(c.*(&Layout::ivDocDir)),
          ivDataShm(c.*(&Layout::ivDataShm)),
          ivName(c.ivName) {}
    uint32_t getDataShm(const char* idString, TvxError& error) {
        return (cache.*(&Layout::getDataShm))(idString, error);
    }
    std::string idString() { return cache.getIdString(); }
    static char* constructDataShmName(const char* name, uint32_t n) {
        return Layout::constructDataShmName(name, n);
    }

    TvxIndexSharedMemory& cache;
    TvxShmHeaderLayout*& ivLayoutHeader;
    TvxShmIndexPropsHeader*& ivIndexPropsHeader;
    TvxShmDataShmDir*& ivDataShmDir;
    TvxShmDocEntry*& ivDocDir;
    TvxDataSharedMemory*& ivDataShm;
    char*& ivName;
};

// A data segment made as the cache operations make one.
class DataSegment : public TvxDataSharedMemory {
public:
    DataSegment(const char* name, uint32_t size, bool fileBacked, TvxError& error)
        : TvxDataSharedMemory(name, size, fileBacked, error) {}
};

// Whether a segment of that name can be opened now.
inline bool exists(const std::string& name, bool fileBacked = false) {
    TvxSharedMemory memory(name.c_str(), fileBacked ? TVX_SHM_MAPPED : TVX_SHM_PLAIN);
    if (memory.ivErrorState != 0) return false;
    memory.open();
    if (memory.ivErrorState != 0) return false;
    memory.close();
    return true;
}

// The kit's database through the layer, the segments in a namespace of the
// program's own, and one holder for the instance the connection reports
// (a stopped holder cannot start again under the same name).
class IndexCacheTest : public utiltest::UtilDb {
protected:
    static void SetUpTestSuite() {
        if (!hosttest::useTestInstance()) return;
        hostSetInstanceName(hosttest::kInstance);
        tvxtest::useOwnInstance("CACHE");
    }
    static void TearDownTestSuite() { holder_.reset(); }

    void SetUp() override {
        UtilDb::SetUp();
        if (HasFatalFailure()) return;
        if (!holder_) holder_ = std::make_unique<lmproc::HolderThread>(conn_->getInstanceName());
        ASSERT_TRUE(holder_->up());
    }

    // A definition under an identifier of this test's own.
    TvxIndexCacheDefinition definition(const TvxResultTableDescription& columns, int32_t pctFree = 10,
                                       const std::string& suffix = "") const {
        TvxIndexCacheDefinition d;
        d.indexIdentifier =
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + suffix;
        d.indexDirectory = "/idx/dir";
        d.workDirectory = "/work/dir";
        d.ccsid = 1208;
        d.cacheMaximum = 64;
        d.cachePctFree = pctFree;
        d.maxKeyLength = 4096;
        d.resultTable = &columns;
        return d;
    }

    std::string temporaryName(const TvxIndexCacheDefinition& d) const {
        return TvxIndexSharedMemory::constructIndexShmName(true, "", conn_->getDatabaseAlias(), 0,
                                                           d.indexIdentifier);
    }

    uint32_t release(const std::string& name) {
        TvxShmHoldRequester requester(conn_->getInstanceName().c_str());
        return requester.requestMemRelease(name.c_str());
    }

    static inline std::unique_ptr<lmproc::HolderThread> holder_;
};

// Caches made as activation makes them, under the schema "S" and the index
// name of their identifier, in the directory of partition 0; whatever a
// test leaves active goes with its entry.
class IndexCacheRows : public IndexCacheTest {
protected:
    void SetUp() override {
        IndexCacheTest::SetUp();
        if (HasFatalFailure()) return;
        TvxError error;
        directory_ = std::make_unique<TvxGlobalSharedMemory>(conn_->getInstanceName().c_str(), 0, error);
        ASSERT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
    }
    void TearDown() override {
        for (auto& cache : made_) {
            TvxError error;
            cache->destroyIndexSharedMemory(conn_->getDatabaseAlias(), "S",
                                            cache->getIndexProperties()->indexIdentifier, *directory_, error);
        }
        made_.clear();
        directory_.reset();
        IndexCacheTest::TearDown();
    }

    TvxIndexCacheDefinition keyed(const TvxResultTableDescription& columns, int32_t pctFree = 10,
                                  const std::string& suffix = "") {
        TvxIndexCacheDefinition d = definition(columns, pctFree, suffix);
        d.indexSchema = "S";
        d.indexName = d.indexIdentifier;
        return d;
    }

    // A cache created as activation creates it, removed at the end.
    TvxIndexSharedMemory* create(const TvxIndexCacheDefinition& d, uint32_t documents) {
        TvxError error;
        TvxIndexSharedMemoryEx* cache =
            TvxIndexSharedMemory::createIndexSharedMemory(d, *conn_, documents, *directory_, error);
        EXPECT_NE(cache, nullptr) << utiltest::describe(error);
        if (cache != nullptr) made_.emplace_back(cache);
        return cache;
    }

    static View view(TvxIndexSharedMemory* cache) { return View(*cache); }

    std::unique_ptr<TvxGlobalSharedMemory> directory_;
    std::vector<std::unique_ptr<TvxIndexSharedMemory>> made_;
};

}  // namespace idxshmtest

#endif
