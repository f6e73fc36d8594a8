// The partition's index caches destroyed through the cache directory:
// caches made as activation makes them (the cache tests' fixture, on the
// host tests' kit database), let go by their creators so that only the
// holder keeps them.
#include <gtest/gtest.h>

#include "tests/lib/util/cache/tvxidxshm_fixture.h"
#include "tvxdlksv.h"

namespace {

using namespace idxshmtest;

class IndexMemories : public IndexCacheRows {
protected:
    // Two caches in the directory, held by the holder alone.
    void makeTwo() {
        for (const char* suffix : {"A", "B"}) {
            definitions_.push_back(keyed(columns_, 10, suffix));
            ASSERT_NE(create(definitions_.back(), 100), nullptr);
            ASSERT_TRUE(exists(temporaryName(definitions_.back())));
        }
        made_.clear();
    }
    void TearDown() override {
        for (const TvxIndexCacheDefinition& d : definitions_) {
            TvxError scratch;
            directory_->deleteEntry(conn_->getDatabaseAlias().c_str(), "S", d.indexName.c_str(), scratch);
        }
        IndexCacheRows::TearDown();
    }

    const Columns columns_{kKey, kTitle};
    std::vector<TvxIndexCacheDefinition> definitions_;
};

TEST_F(IndexMemories, EmptyDirectoryHasNothingToDestroy) {
    ASSERT_TRUE(directory_->isEmpty());
    TvxError error;
    EXPECT_EQ(destroyIndexMemories(*directory_, error), 0u);
    EXPECT_EQ(error.status(), TVX_ERROR_NONE);
}

TEST_F(IndexMemories, EveryCacheOfTheDirectoryGoes) {
    makeTwo();
    TvxError error;
    EXPECT_EQ(destroyIndexMemories(*directory_, error), 0u) << utiltest::describe(error);
    for (const TvxIndexCacheDefinition& d : definitions_)
        EXPECT_FALSE(exists(temporaryName(d))) << d.indexName;
}

// A cache that cannot be opened fails the whole, and the others go all the
// same.
TEST_F(IndexMemories, CacheThatCannotBeOpenedDoesNotStopTheOthers) {
    TvxError error;
    ASSERT_EQ(directory_->insertEntry(conn_->getDatabaseAlias().c_str(), "S", "GONE", "NOSUCHCACHE", error),
              0u);
    makeTwo();
    EXPECT_EQ(destroyIndexMemories(*directory_, error), 1u);
    EXPECT_NE(error.status(), TVX_ERROR_NONE);
    for (const TvxIndexCacheDefinition& d : definitions_)
        EXPECT_FALSE(exists(temporaryName(d))) << d.indexName;
    TvxError scratch;
    directory_->deleteEntry(conn_->getDatabaseAlias().c_str(), "S", "GONE", scratch);
}

}  // namespace
