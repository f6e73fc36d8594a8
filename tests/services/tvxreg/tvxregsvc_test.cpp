// Creation and deletion of a service when a name cannot be built or a
// service's status cannot be read, in the test's process on a scratch root.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "tests/services/tvxreg/tvxreg_entries.h"
#include "tests/support/scratch_dir.h"
#include "tvxreg.h"
#include "win/win_service.h"
#include "win/win_svcrecord.h"

namespace {

// While armed, the next allocation of at least this many bytes throws
// std::bad_alloc: only a name builder handed a partition text that long
// asks for so much.
constexpr std::size_t kFailingSize = 4096;
bool g_armed = false;

}  // namespace

// The program's own single-object allocation over malloc, its deletes
// over free, so that every block is freed the way it was allocated.
void* operator new(std::size_t size) {
    if (g_armed && size >= kFailingSize) {
        g_armed = false;
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace {

class ServiceFailure : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.made());
        setenv("XDQ_ROOT", root_.path().c_str(), 1);
    }
    void TearDown() override {
        g_armed = false;
        winSetServiceList(nullptr, 0);
        unsetenv("XDQ_ROOT");
    }

    tvxtest::ScratchDir root_{"tvxregsvc"};
};

// A name builder that failed leaves an empty name: creation and deletion
// then fail on the caller's error object, and nothing is created.
TEST_F(ServiceFailure, NameThatCannotBeBuiltFailsCreationAndDeletion) {
    const std::string partition(kFailingSize, '1');
    TvxError created;
    g_armed = true;
    EXPECT_EQ(registerInstanceService("XDQCOPY1", "inst1", partition, "bob", "secret", "x", created), 1u);
    EXPECT_FALSE(g_armed);
    EXPECT_EQ(entriesOf(created), "103/55 881 55");  // the function and the reason as inserts
    std::unique_ptr<tvxwin::svc::Database> db;
    if (tvxwin::svc::Database::open(false, &db) == 0) {
        EXPECT_TRUE(db->readAll().empty());
    }

    TvxError deleted;
    g_armed = true;
    EXPECT_EQ(unregisterInstanceService("", "inst1", partition, false, deleted), 1u);
    EXPECT_FALSE(g_armed);
    EXPECT_EQ(entriesOf(deleted), "103/55 882 55");
}

// A service that opens but whose status the manager refuses (a host
// instance's own service) is no service deleted.
TEST_F(ServiceFailure, StatusThatCannotBeReadFailsDeletion) {
    const WinServiceEntry host{"XDQEXT - INST1-0", nullptr, 0};
    winSetServiceList(&host, 1);
    TvxError error;
    EXPECT_EQ(unregisterInstanceService("", "inst1", "0", false, error), 1u);
    EXPECT_EQ(entriesOf(error), "218/11 QueryServiceStatus() 5");
}

}  // namespace
