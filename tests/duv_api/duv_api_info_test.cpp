// Library information, trace switches and memory callbacks.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duvapi.h"
#include "zol_memmgr.h"
#include "zol_trace.h"

namespace {

TEST(DuvGetInfo, AnswersEachTypeItKnows) {
    EXPECT_STREQ("TARQ DUV API (PFX:tvx)", duvGetInfo(DuvEnInfoType_ApiName));
    EXPECT_STREQ("20", duvGetInfo(DuvEnInfoType_Version));
    EXPECT_STREQ("duvR3-89", duvGetInfo(DuvEnInfoType_BuildLabel));
    EXPECT_STREQ("Oct  8 2009", duvGetInfo(DuvEnInfoType_BuildDate));
    EXPECT_STREQ("DUV_ENGINE_HVK_ONLY", duvGetInfo(DuvEnInfoType_EngineMarker));
    EXPECT_EQ(nullptr, duvGetInfo(static_cast<DuvEnInfoType>(100006)));
    EXPECT_EQ(nullptr, duvGetInfo(static_cast<DuvEnInfoType>(0)));
}

std::vector<std::string> linesOf(const char* text) {
    std::vector<std::string> lines;
    const char* start = text;
    for (const char* p = text; *p != '\0'; ++p)
        if (*p == '\n') {
            lines.emplace_back(start, p);
            start = p + 1;
        }
    EXPECT_EQ('\0', *start) << "text ends with a newline";
    return lines;
}

TEST(DuvGetInfo, TheTwoTextsHaveTheirShapes) {
    const char* notice = duvGetInfo(DuvEnInfoType_LegalNotice);
    ASSERT_NE(nullptr, notice);
    EXPECT_EQ(385u, strlen(notice));
    std::vector<std::string> lines = linesOf(notice);
    ASSERT_EQ(7u, lines.size());
    for (const std::string& line : lines) {
        EXPECT_EQ(54u, line.size()) << line;
        EXPECT_EQ(' ', line[0]);
        EXPECT_NE(' ', line[1]);
    }

    const char* banner = duvGetInfo(DuvEnInfoType_Banner);
    ASSERT_NE(nullptr, banner);
    lines = linesOf(banner);
    ASSERT_EQ(10u, lines.size());
    for (const std::string& line : lines) {
        ASSERT_EQ(37u, line.size()) << line;
        EXPECT_EQ('*', line.front());
        EXPECT_EQ('*', line.back());
    }
    EXPECT_EQ(std::string(37, '*'), lines.front());
    EXPECT_EQ(std::string(37, '*'), lines.back());
}

struct Record {
    int32_t detail;
    uint16_t component;
    int32_t type;
    std::string location;
    std::string label;
    std::string data;
};
std::vector<Record> s_records;

void collect(void* user, int32_t detail, uint16_t component, int32_t type, const char* location,
             const char* label, const void* data, size_t length) {
    EXPECT_EQ(&s_records, user);
    std::string bytes;
    if (type > 2 && data != nullptr) bytes.assign(static_cast<const char*>(data), length);
    s_records.push_back({detail, component, type, location, label, bytes});
}

class LibraryWide : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewErrorInfo(&m_info)); }
    void TearDown() override { EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteErrorInfo(&m_info)); }
    DuvTyErrorInfoHandle m_info = nullptr;
};

TEST_F(LibraryWide, TraceCallbackEnableAndDisable) {
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvTraceRegisterCallback(&collect, &s_records, nullptr));
    EXPECT_EQ(DuvEnReturnCode_Error, duvTraceRegisterCallback(nullptr, nullptr, m_info));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, duvErrorInfoGetReasonCode(m_info));
    EXPECT_EQ(0, strncmp("duv_api/duv_api:", duvErrorInfoGetOrigin(m_info), 16));

    ASSERT_EQ(DuvEnReturnCode_Success, duvTraceRegisterCallback(&collect, &s_records, m_info));
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvTraceEnable(nullptr));
    s_records.clear();
    ASSERT_EQ(DuvEnReturnCode_Success, duvTraceEnable(m_info));
    ASSERT_NE(nullptr, gs_pclZolTraceInstance.load()) << "tracing is on";
    ASSERT_EQ(3u, s_records.size());
    EXPECT_EQ(1, s_records[0].type);
    EXPECT_EQ("TARQ DUV API (PFX:tvx)", s_records[1].label);
    EXPECT_EQ(8, s_records[1].type);
    EXPECT_EQ(1, s_records[1].detail);
    EXPECT_EQ(3, s_records[1].component);
    EXPECT_EQ("20-duvR3-89-Oct  8 2009", s_records[1].data);
    EXPECT_EQ(2, s_records[2].type);

    // A traced export while tracing is on.
    s_records.clear();
    duvGetInfo(DuvEnInfoType_Version);
    ASSERT_EQ(3u, s_records.size());
    EXPECT_EQ("DuvEnInfoType", s_records[1].label);
    EXPECT_EQ(15, s_records[1].type);

    s_records.clear();
    EXPECT_EQ(DuvEnReturnCode_Success, duvTraceDisable(m_info));
    EXPECT_EQ(nullptr, gs_pclZolTraceInstance.load());
    ASSERT_EQ(2u, s_records.size());
    EXPECT_EQ(1, s_records[0].type);
    EXPECT_EQ(2, s_records[1].type);
    s_records.clear();
    duvGetInfo(DuvEnInfoType_Version);
    EXPECT_TRUE(s_records.empty());
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvTraceDisable(nullptr));
}

long s_allocations = 0;
void* countingAlloc(size_t size) {
    ++s_allocations;
    return malloc(size);
}
void plainFree(void* p) { free(p); }

TEST_F(LibraryWide, MemoryCallbacks) {
    const ZolPfuAllocator alloc = ZolClMemoryManager::cv_pfuAllocatorCallback;
    const ZolPfuReallocator realloc = ZolClMemoryManager::cv_pfuReallocatorCallback;
    const ZolPfuDeallocator dealloc = ZolClMemoryManager::cv_pfuDeallocatorCallback;

    EXPECT_EQ(DuvEnReturnCode_Error_Handle,
              duvMemoryHandlerRegisterCallback(&countingAlloc, nullptr, &plainFree, nullptr));
    EXPECT_EQ(DuvEnReturnCode_Error,
              duvMemoryHandlerRegisterCallback(&countingAlloc, nullptr, nullptr, m_info));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, duvErrorInfoGetReasonCode(m_info));
    EXPECT_EQ(DuvEnReturnCode_Error, duvMemoryHandlerRegisterCallback(nullptr, nullptr, &plainFree, m_info));
    EXPECT_EQ(alloc, ZolClMemoryManager::cv_pfuAllocatorCallback);
    EXPECT_EQ(dealloc, ZolClMemoryManager::cv_pfuDeallocatorCallback);

    // A null reallocator is allowed; the callbacks serve at once.
    ASSERT_EQ(DuvEnReturnCode_Success,
              duvMemoryHandlerRegisterCallback(&countingAlloc, nullptr, &plainFree, m_info));
    EXPECT_TRUE(ZolClMemoryManager::hasUserDefinedMgr());
    s_allocations = 0;
    DuvTyContextHandle context = nullptr;
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewContext(&context, m_info));
    EXPECT_EQ(1, s_allocations);
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteContext(&context));

    ZolClMemoryManager::setNewMemoryManager(alloc, realloc, dealloc);
}

}  // namespace
