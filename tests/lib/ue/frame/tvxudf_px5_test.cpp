// Index-library return codes into the error object, and the release of the
// handles, over real index-library handles.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "duv_errinfo.h"
#include "host/host.h"
#include "tests/lib/ue/ue_test_util.h"
#include "tests/support/scratch_dir.h"
#include "tvxudf_px5.h"

namespace {

using uetest::current;
using uetest::outcome;

constexpr uint64_t kFn = 0x1B0010F0;

// A real error information holding a failure with the reason.
DuvTyErrorInfoHandle failedWith(int32_t reason) {
    DuvTyErrorInfoHandle info = nullptr;
    EXPECT_EQ(duvHandleNewErrorInfo(&info), DuvEnReturnCode_Success);
    info->setError("test", static_cast<DuvEnReasonCode>(reason), DuvEnReturnCode_Error,
                   DuvEnErrorAction_Inform);
    return info;
}

TEST(HandlePx5Error, ReturnCodes) {
    const struct {
        const char* name;
        int32_t returnCode;
        int32_t reason; /* of the error information */
        uint32_t result;
        std::string outcome;
        int32_t kind;
    } cases[] = {
        {"success", 0, 0, 0, "", TVX_ERROR_NONE},
        {"warning", 4, 0, 0, "", TVX_ERROR_NONE},
        {"index not found", 8, 100, 1, "198/5", TVX_ERROR_TVX},
        {"index not found, handle error", 16, 100, 1, "198/5", TVX_ERROR_TVX},
        {"other error", 8, 16, 1, "", TVX_ERROR_PX5},
        {"unknown code", 12, 0, 1, "103/1", TVX_ERROR_TVX},
    };
    for (const auto& c : cases) {
        DuvTyErrorInfoHandle info = failedWith(c.reason);
        TvxError err;
        EXPECT_EQ(handlePx5Error(c.returnCode, info, kFn, 5, &err.ivErrorInfo), c.result) << c.name;
        const TvxErrorEntry& e = current(err.ivErrorInfo);
        EXPECT_EQ(e.kind, c.kind) << c.name;
        if (c.kind == TVX_ERROR_TVX) {
            EXPECT_EQ(outcome(err.ivErrorInfo), c.outcome) << c.name;
            EXPECT_EQ(e.functionId, kFn) << c.name;
        }
        if (c.kind == TVX_ERROR_PX5) {
            EXPECT_EQ(e.px5.reasonCode, c.reason) << c.name;
            EXPECT_EQ(e.reason, 5u) << c.name;
        }
        if (c.returnCode == 4) {
            ASSERT_EQ(e.traceCount, 1) << c.name;
            EXPECT_STREQ(e.traceFirst->text, "PX5 WARNING");
        }
        if (c.returnCode == 12) {
            ASSERT_EQ(e.traceCount, 2);
            EXPECT_STREQ(e.traceFirst->text, "HVK Error:");
            EXPECT_STREQ(e.traceLast->text, "12");
        }
        duvHandleDeleteErrorInfo(&info);
    }
}

// The handles of one use of the library over a real index on disk.
class DeletePx5Handles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.made());
        const std::string ini = dir.file("src.ini");
        std::ofstream(ini) << "[IndexId]\nVersion=4.6\n[Index]\nRespectCase=ON\n[IndexV4]\nBlockMode=OFF\n";
        ASSERT_EQ(duvHandleNewErrorInfo(&info), DuvEnReturnCode_Success);
        ASSERT_EQ(duvHandleNewContext(&context, info), DuvEnReturnCode_Success);
        ASSERT_EQ(duvHandleNewIndex(context, "docs", (dir.path() + "/").c_str(), &index),
                  DuvEnReturnCode_Success);
        ASSERT_EQ(duvIndexCreate(index, ini.c_str()), DuvEnReturnCode_Success);
    }
    void TearDown() override { TvxUdfDeletePX5Handles(&info, &context, &index, &search); }
    const tvxtest::ScratchDir dir{"tvxpx5"};
    DuvTyErrorInfoHandle info = nullptr;
    DuvTyContextHandle context = nullptr;
    DuvTyIndexHandle index = nullptr;
    DuvTyIndexSearchHandle search = nullptr;
};

TEST_F(DeletePx5Handles, DeletesWhatTheVariablesHold) {
    // An index without documents warns and still gives its handle.
    ASSERT_EQ(duvHandleNewIndexSearch(index, &search), DuvEnReturnCode_Warning);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(TvxUdfDeletePX5Handles(&info, &context, &index, &search), 0u);
    EXPECT_EQ(search, nullptr);
    EXPECT_EQ(index, nullptr);
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(info, nullptr);
    // Null variables and null handles are passed over.
    EXPECT_EQ(TvxUdfDeletePX5Handles(&info, &context, &index, &search), 0u);
    EXPECT_EQ(TvxUdfDeletePX5Handles(nullptr, nullptr, nullptr, nullptr), 0u);
}

TEST_F(DeletePx5Handles, KeepsWhatIsNotPassed) {
    // The index search goes first, so its index may be passed with it or kept.
    ASSERT_EQ(duvHandleNewIndexSearch(index, &search), DuvEnReturnCode_Warning);
    EXPECT_EQ(TvxUdfDeletePX5Handles(nullptr, nullptr, nullptr, &search), 0u);
    EXPECT_EQ(search, nullptr);
    ASSERT_NE(index, nullptr);
    // The kept index still makes a search.
    EXPECT_EQ(duvHandleNewIndexSearch(index, &search), DuvEnReturnCode_Warning);
    EXPECT_EQ(TvxUdfDeletePX5Handles(nullptr, nullptr, &index, &search), 0u);
    EXPECT_EQ(index, nullptr);
    EXPECT_NE(context, nullptr);
    EXPECT_NE(info, nullptr);
}

TEST_F(DeletePx5Handles, MissingIndexIsProductError198) {
    const int64_t blocks = hostMemBlocksInUse();
    DuvTyIndexHandle missing = nullptr;
    ASSERT_EQ(duvHandleNewIndex(context, "absent", (dir.path() + "/").c_str(), &missing),
              DuvEnReturnCode_Success);
    const DuvEnReturnCode rc = duvHandleNewIndexSearch(missing, &search);
    EXPECT_EQ(search, nullptr);
    {
        TvxError err;
        EXPECT_EQ(handlePx5Error(rc, info, kFn, 14, &err.ivErrorInfo), 1u);
        EXPECT_EQ(outcome(err.ivErrorInfo), "198/14");
    }
    EXPECT_EQ(TvxUdfDeletePX5Handles(nullptr, nullptr, &missing, &search), 0u);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(hostMemBlocksInUse(), blocks);
}

}  // namespace
