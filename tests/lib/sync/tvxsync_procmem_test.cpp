// Procedure memory between two processes.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/own_instance.h"
#include "tvxsync.h"

namespace {

// Fixture without state; the tests create their own blocks, and the child process opens them by
// key.
class ProcedureMemory : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tvxtest::useOwnInstance("SYNC"); }
};

// Changes the pointer type without copying, so the text must live as long as the result is used.
const unsigned char* bytes(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

TEST_F(ProcedureMemory, CreatorLaysOutTheBlock) {
    TvxError error;
    TvxProcedureMemory pm(4096, 32000, 0, error);
    ASSERT_EQ(pm.ivStepCode, 0u);
    // 4096 + 32000 + 0 bytes for the parts and 24 for the header, six fields of 4 bytes, make
    // 36120.
    EXPECT_EQ(pm.ivTotalSize, 36120u);
    // The mapping may be larger than requested, as memory is mapped in whole pages.
    EXPECT_GE(pm.ivMemory.mappedSize(), 36120u);
    const TvxProcedureHeader& h = *pm.ivHeader;
    EXPECT_EQ(h.binarySize, 4096u);
    EXPECT_EQ(h.characterSize, 32000u);
    EXPECT_EQ(h.errorSize, 0u);
    EXPECT_EQ(h.binaryLength + h.characterLength + h.errorLength, 0u);
    // The character part begins right where the 4096 bytes of the binary part end.
    EXPECT_EQ(pm.ivCharacterPart - pm.ivBinaryPart, 4096);

    std::string big(4097, 'x');
    // One byte more than the part holds. The call is refused as a whole: the stored length stays 0
    // and nothing is cut to fit.
    EXPECT_EQ(pm.setBinaryData(4097, bytes(big.c_str()), error), 1u);
    EXPECT_EQ(pm.ivStepCode, 5u);
    EXPECT_EQ(error.currentEntry().errorCode, 183);
    EXPECT_EQ(h.binaryLength, 0u);
    EXPECT_EQ(pm.setBinaryData(0, bytes("a"), error), 1u);
    EXPECT_EQ(pm.ivStepCode, 9u);

    uint32_t length = 0;
    const unsigned char* data = nullptr;
    // Reading a part into which nothing was stored is a failure, not an empty result.
    EXPECT_EQ(pm.getCharacterData(length, data, error), 1u);
    EXPECT_EQ(pm.ivStepCode, 7u);
    TvxError stored;
    EXPECT_EQ(pm.getErrorInformation(stored), 1u);
    EXPECT_EQ(pm.ivStepCode, 7u);

    TvxError toStore;
    toStore.setTvxError(151, 1, 2);
    EXPECT_EQ(pm.setErrorInformation(toStore), 1u);  // the error part has 0 bytes
    EXPECT_EQ(pm.ivStepCode, 5u);

    // The refused calls before this leave the object usable, and a valid store and read still
    // succeed.
    EXPECT_EQ(pm.setBinaryData(3, bytes("abc"), error), 0u);
    EXPECT_EQ(pm.getBinaryData(length, data, error), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), "abc");
}

TEST_F(ProcedureMemory, OpenerReadsAndAnswers) {
    TvxError error;
    TvxProcedureMemory pm(64, 256, 2048, error);
    ASSERT_EQ(pm.ivStepCode, 0u);
    std::string key;
    ASSERT_EQ(pm.getMemoryKey(key, error), 0u);
    EXPECT_NE(key.find("XSYHZM"), std::string::npos);
    EXPECT_EQ(pm.setCharacterData(7, bytes("request"), error), 0u);
    TvxError request;
    request.setTvxError(152, 0x1B0003F0, 3);
    request.addMsgParameter("from creator");
    // Text and error are stored before the child starts, because it reads them as soon as it has
    // opened the block.
    ASSERT_EQ(pm.setErrorInformation(request), 0u);
    {
        tvxtest::ChildProcess c(TVX_SYNC_CHILD, {"procedure", key});
        EXPECT_EQ(c.line(), "chars request");
        EXPECT_EQ(c.line(), "error " + std::to_string(request.currentEntry().kind) + "/152 from creator");
        EXPECT_EQ(c.line(), "done 0");
        // The child has ended, so its replies are complete before the creator reads the same parts
        // again.
        EXPECT_EQ(c.wait(), 0);
    }
    uint32_t length = 0;
    const unsigned char* data = nullptr;
    // The reply took the place of the request: the length is now 11 instead of the 7 of "request".
    ASSERT_EQ(pm.getCharacterData(length, data, error), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), "child reply");

    TvxError answer;
    ASSERT_EQ(pm.getErrorInformation(answer), 0u);
    // Built with the same calls as in the child's procedure role, so the two places must change
    // together. It supplies the expected kind without fixing its value here.
    TvxError expected;
    expected.setTvxError(151, 0x1B0003FF, 88);
    expected.addMsgParameter("token");
    expected.addMsgParameter(42);
    const TvxErrorEntry& got = answer.currentEntry();
    const TvxErrorEntry& want = expected.currentEntry();
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.errorCode, 151);
    ASSERT_EQ(got.insertCount, 2);
    EXPECT_EQ(std::string(got.insertTexts[0], static_cast<size_t>(got.insertLengths[0])), "token");
    // The number 42 was added as an integer and comes back as the text "42".
    EXPECT_EQ(std::string(got.insertTexts[1], static_cast<size_t>(got.insertLengths[1])), "42");
}

TEST_F(ProcedureMemory, OpenerRefusesBadKeysAndHeaders) {
    TvxError empty;
    TvxProcedureMemory none(std::string(), empty);
    EXPECT_EQ(none.ivStepCode, 4u);
    EXPECT_EQ(empty.currentEntry().errorCode, 183);
    uint32_t length = 0;
    const unsigned char* data = nullptr;
    // An object whose open failed can still be called; it reports failure and sets a step code of
    // its own.
    EXPECT_EQ(none.getBinaryData(length, data, empty), 1u);
    EXPECT_EQ(none.ivStepCode, 1u);

    TvxError error;
    TvxProcedureMemory pm(16, 16, 256, error);
    ASSERT_EQ(pm.ivStepCode, 0u);
    std::string key;
    pm.getMemoryKey(key, error);
    struct Case {
        const char* what;
        TvxProcedureHeader header;
    };
    // Header values are the three part sizes, then the three lengths. The first case claims over 2
    // GB for a small block, the second 17 bytes in a part of 16, the third 4096 in a part of 256.
    const Case cases[] = {
        {"parts beyond the block", {16, 16, 0x7FFFFFF0u, 0, 0, 0}},
        {"length beyond its part", {16, 16, 256, 17, 0, 0}},
        {"error length beyond its part", {16, 16, 256, 0, 0, 4096}},
    };
    // Saved so that the last child can open the same block and show that the header alone caused
    // the refusals.
    const TvxProcedureHeader good = *pm.ivHeader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        *pm.ivHeader = c.header;
        tvxtest::ChildProcess child(TVX_SYNC_CHILD, {"procedure", key});
        EXPECT_EQ(child.line(), "open 5");
    }
    *pm.ivHeader = good;
    tvxtest::ChildProcess child(TVX_SYNC_CHILD, {"procedure", key});
    // Nothing was stored, so the child prints neither "chars" nor "error", and "done 0" is its
    // first line. Its 11-byte reply fits the 16-byte part.
    EXPECT_EQ(child.line(), "done 0");
}

}  // namespace
