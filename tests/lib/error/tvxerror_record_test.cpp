// The error record: placement of entries, inserts, the per-source setters
// with real failures of the engine, the index library and the thesaurus
// engine, the lock reason table, remapping and copies.
#include <gtest/gtest.h>

#include <cstring>

#include "duvapi.h"
#include "hvkapi.h"
#include "hvkcnetapi.h"
#include "tests/lib/error/tvxerror_test_util.h"
#include "tvxerror.h"

using tvxerrtest::current;
using tvxerrtest::inserts;
using tvxerrtest::shape;

namespace {

// Its low 16 bits, 0x0062, are the 98 that the inserts of internal errors show as function number.
constexpr uint64_t kFn = 0x1B000062;

// One step: 'E' error, 'W' warning, 'I' informational, with an error code.
struct Step {
    char what;
    int32_t code;
    // False where the setter is expected to refuse the entry and return null.
    bool placed;
};

struct PlacementCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> shape;
};

TvxErrorInfo* place(TvxError& err, const Step& s) {
    switch (s.what) {
        case 'E':
            return TvxErrorSetTvxError(s.code, kFn, 1, &err.ivErrorInfo);
        case 'W':
            return TvxErrorSetTvxWarning(s.code, kFn, 1, &err.ivErrorInfo);
        // Any letter other than 'E' and 'W' is placed as an informational entry.
        default:
            return TvxErrorSetTvxInformational(s.code, kFn, 1, &err.ivErrorInfo);
    }
}

TEST(ErrorRecord, FreshObjectIsOneEmptyEntry) {
    TvxError err;
    EXPECT_EQ(err.ivErrorInfo.head, 1);
    EXPECT_EQ(err.ivErrorInfo.current, 0);
    EXPECT_EQ(current(err.ivErrorInfo).kind, TVX_ERROR_NONE);
    // An empty entry carries code 1, not 0, so the kind is needed to tell it from a product error
    // with code 1.
    EXPECT_EQ(current(err.ivErrorInfo).errorCode, 1);
    EXPECT_EQ(err.status(), TVX_ERROR_NONE);
    EXPECT_FALSE(err.ivOldestFirst);
    err.setTvxError(105, kFn, 2);
    // TVX_ERROR_NONE is 1, so an empty record does not answer 0; 0 is the answer once an error has
    // been set.
    EXPECT_EQ(err.status(), 0);
    err.reset();
    EXPECT_EQ(err.ivErrorInfo.current, 0);
    EXPECT_EQ(err.status(), TVX_ERROR_NONE);
}

TEST(ErrorRecord, PlacementRule) {
    // Shapes read "kind/code": 4 is a product error, 257 a warning and 129 an informational entry.
    // A single warning survives as the entry before the error, but with 'W' 7, 'W' 8, 'E' 105 both
    // warnings go and the error takes index 0, leaving only "4/105".
    const std::vector<PlacementCase> cases = {
        {"five errors fill the history",
         {{'E', 10, true}, {'E', 11, true}, {'E', 12, true}, {'E', 13, true}, {'E', 14, true}},
         {"4/10", "4/11", "4/12", "4/13", "4/14"}},
        {"a sixth error replaces entry 4",
         {{'E', 10, true},
          {'E', 11, true},
          {'E', 12, true},
          {'E', 13, true},
          {'E', 14, true},
          {'E', 15, true}},
         {"4/10", "4/11", "4/12", "4/13", "4/15"}},
        {"two warnings are dropped by an error",
         {{'W', 7, true}, {'W', 8, true}, {'E', 105, true}},
         {"4/105"}},
        {"one warning stays at index 0", {{'W', 7, true}, {'E', 105, true}}, {"257/7", "4/105"}},
        {"an informational entry stays at index 0", {{'I', 3, true}, {'E', 105, true}}, {"129/3", "4/105"}},
        {"a warning never displaces an error",
         {{'E', 105, true}, {'W', 7, false}, {'I', 3, false}},
         {"4/105"}},
        {"warnings collect", {{'W', 7, true}, {'I', 3, true}}, {"257/7", "129/3"}},
        {"a product error with code 1 is not reused", {{'E', 1, true}, {'E', 105, true}}, {"4/1", "4/105"}},
    };
    for (const auto& c : cases) {
        // A new record for each case, since placement depends on what the record already holds.
        TvxError err;
        for (const Step& s : c.steps) {
            // The setters return null for a refused entry; the steps after it still run, and the
            // shape then shows that nothing was added.
            TvxErrorInfo* r = place(err, s);
            EXPECT_EQ(r != nullptr, s.placed) << c.name;
        }
        EXPECT_EQ(shape(err.ivErrorInfo), c.shape) << c.name;
    }
}

TEST(ErrorRecord, RefusedWarningLeavesTheEntryAlone) {
    TvxError err;
    err.setTvxError(150, kFn, 4);
    err.addMsgParameter("kept");
    // Function id and reason differ from those of the error, so a setter that wrote them before
    // refusing would be noticed.
    EXPECT_EQ(TvxErrorSetTvxWarning(7, 0x1B000001, 9, &err.ivErrorInfo), nullptr);
    EXPECT_EQ(current(err.ivErrorInfo).functionId, kFn);
    EXPECT_EQ(current(err.ivErrorInfo).reason, 4u);
    EXPECT_EQ(inserts(current(err.ivErrorInfo)), std::vector<std::string>{"kept"});
}

TEST(ErrorRecord, InternalErrorCarriesFunctionNumberAndPointFirst) {
    TvxError err;
    // Error 103 fills its first two inserts itself: 98 from the low 16 bits of the function id and
    // 3 from the reason. Texts added by the caller therefore start at the third insert.
    ASSERT_TRUE(err.setTvxError(103, kFn, 3));
    err.addMsgParameter("mine");
    EXPECT_EQ(inserts(current(err.ivErrorInfo)), (std::vector<std::string>{"98", "3", "mine"}));
    // The point is the reason's lower 32 bits as a signed value.
    err.setTvxError(103, 0x1B00FFFF, 0xFFFFFFFFu);
    // 0xFFFF is the largest function number, 65535. The second error has an entry of its own, so
    // the inserts of the first do not appear.
    EXPECT_EQ(inserts(current(err.ivErrorInfo)), (std::vector<std::string>{"65535", "-1"}));
}

TEST(ErrorRecord, InsertsAreLimitedToTenAndEmptyBecomesBlank) {
    TvxError err;
    err.setTvxError(150, kFn, 1);
    // An empty or null text is stored as one blank and not skipped, so the inserts after it keep
    // their numbers.
    EXPECT_EQ(err.addMsgParameter(""), 0u);
    EXPECT_EQ(err.addMsgParameter(static_cast<const char*>(nullptr)), 0u);
    EXPECT_EQ(err.addMsgParameter(std::string("text")), 0u);
    EXPECT_EQ(err.addMsgParameter(-42), 0u);
    EXPECT_EQ(TvxErrorAddMsgChar(0x141, &err.ivErrorInfo), 0u);  // the low byte: 'A'
    // Five inserts are already there; these five bring the entry to its limit of ten.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(err.addMsgParameter(i), 0u);
    // Over the limit the text is refused with 1 and the ten stored inserts stay unchanged.
    EXPECT_EQ(err.addMsgParameter("eleventh"), 1u);
    EXPECT_EQ(TvxErrorAddMsgBinary("x", 1, &err.ivErrorInfo), 1u);
    EXPECT_EQ(inserts(current(err.ivErrorInfo)),
              (std::vector<std::string>{" ", " ", "text", "-42", "A", "0", "1", "2", "3", "4"}));
}

TEST(ErrorRecord, TraceTextsHaveNoLimit) {
    TvxError err;
    err.setTvxError(150, kFn, 1);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(err.addTrace(i), 0u);
    EXPECT_EQ(err.addTrace(std::string("last")), 0u);
    EXPECT_EQ(TvxErrorAddTraceChar('z', &err.ivErrorInfo), 0u);
    // Binary trace data is refused with 2 and not counted: 25 numbers, "last" and "z" make the 27
    // below.
    EXPECT_EQ(TvxErrorAddTraceBinary("x", 1, &err.ivErrorInfo), 2u);
    const TvxErrorEntry& e = current(err.ivErrorInfo);
    EXPECT_EQ(e.traceCount, 27);
    // The trace texts are a chain in the order of the calls, with the first and the last directly
    // reachable.
    EXPECT_STREQ(e.traceFirst->text, "0");
    EXPECT_STREQ(e.traceLast->text, "z");
}

// Several reasons share one product error, for example 1, 6, 17 and 35 all give 116, so the
// original reason can only be read from the inserts and the lock data. Reason 0 gives code 1.
TEST(ErrorRecord, LockManagerReasonsMapToProductErrors) {
    const struct {
        int32_t reason;
        int32_t code;
    } cases[] = {{0, 1},    {1, 116},  {6, 116},  {7, 115},  {10, 117}, {11, 118}, {12, 119},
                 {16, 115}, {17, 116}, {18, 121}, {19, 122}, {20, 105}, {21, 183}, {22, 184},
                 {23, 183}, {24, 184}, {33, 183}, {34, 115}, {35, 116}, {41, 115}, {42, 115}};
    for (const auto& c : cases) {
        TvxError err;
        const TVXLM_LOCK_ERROR lock = {c.reason, 77};
        ASSERT_EQ(TvxErrorSetLockMgrError(&lock, kFn, 5, &err.ivErrorInfo), &err.ivErrorInfo);
        const TvxErrorEntry& e = current(err.ivErrorInfo);
        EXPECT_EQ(e.errorCode, c.code) << c.reason;
        EXPECT_EQ(e.kind, TVX_ERROR_LOCKMGR);
        EXPECT_EQ(e.lockError.systemCode, 77);
        // The inserts are the reason, the system code and two blanks in fixed positions.
        EXPECT_EQ(inserts(e), (std::vector<std::string>{std::to_string(c.reason), "77", " ", " "}));
    }
    // Refused named objects read as error 360 with the refusal's text.
    TvxError err;
    // Reason 50 is handled apart from the table above: its only insert is a text, without reason
    // and system code.
    const TVXLM_LOCK_ERROR lock = {50, 77};
    ASSERT_EQ(TvxErrorSetLockMgrError(&lock, kFn, 5, &err.ivErrorInfo), &err.ivErrorInfo);
    const TvxErrorEntry& e = current(err.ivErrorInfo);
    EXPECT_EQ(e.errorCode, 360);
    EXPECT_EQ(e.kind, TVX_ERROR_LOCKMGR);
    ASSERT_EQ(inserts(e).size(), 1u);
    EXPECT_NE(inserts(e)[0].find("named objects"), std::string::npos) << inserts(e)[0];
}

TEST(ErrorRecord, SystemError) {
    TvxError err;
    // The first code is printed as a signed value, so 0xFFFFFFFF becomes "-1"; the last two
    // inserts are blanks.
    TvxErrorSetSystemError(0xFFFFFFFFu, 2, kFn, 6, &err.ivErrorInfo);
    const TvxErrorEntry& e = current(err.ivErrorInfo);
    EXPECT_EQ(e.kind, TVX_ERROR_SYSTEM);
    EXPECT_EQ(e.errorCode, 102);
    EXPECT_EQ(inserts(e), (std::vector<std::string>{"-1", "2", " ", " "}));
}

TEST(ErrorRecord, EngineErrorFromAFailedEngineCall) {
    HvkStatus status{};
    HvkKeyInfo info{};
    info.pszWord = "word";
    info.ucCodepage = 5;
    uint32_t documents[2] = {0, 0};  // main and supplementary part
    // The directory does not exist, so the engine fills the status itself, and the check below
    // makes sure that it really reports a failure.
    HVKgetKeyInfo("NOINDEX", "/nonexistent/tvxerror", &info, documents, &status);
    ASSERT_NE(status.retcode, 0);
    char expected[HVK_MESSAGE_MAX] = {0};
    // The expected text is asked from the engine for the same status, so the test does not depend
    // on its wording.
    HVKgetMessage(5, &status, expected, nullptr);

    TvxError err;
    ASSERT_EQ(TvxErrorSetHVKError(&status, kFn, 3, &err.ivErrorInfo), &err.ivErrorInfo);
    const TvxErrorEntry& e = current(err.ivErrorInfo);
    EXPECT_EQ(e.kind, TVX_ERROR_HVK);
    EXPECT_EQ(e.errorCode, 103);
    // The entry keeps the whole status, compared byte by byte, and not just the two codes used as
    // inserts.
    EXPECT_EQ(std::memcmp(&e.hvkStatus, &status, sizeof status), 0);
    // As with every 103, function number and point come first; the engine's two codes, its message
    // and a blank follow.
    EXPECT_EQ(inserts(e), (std::vector<std::string>{"98", "3", std::to_string(status.retcode),
                                                    std::to_string(status.errcode), expected, " "}));
    // Shows that the comparison above was made with a real message.
    EXPECT_GT(std::strlen(expected), 0u);
}

TEST(ErrorRecord, ThesaurusError) {
    // Filled by hand, without a call to the thesaurus engine. The layout is that of an engine
    // error, with the codes in the third and fourth insert.
    HvkCNETStatus status{};
    status.retcode = 543;
    status.errcode = 12;
    TvxError err;
    ASSERT_EQ(TvxErrorSetCNETError(&status, kFn, 4, &err.ivErrorInfo), &err.ivErrorInfo);
    const TvxErrorEntry& e = current(err.ivErrorInfo);
    EXPECT_EQ(e.kind, TVX_ERROR_CNET);
    EXPECT_EQ(e.cnetStatus.retcode, 543);
    const auto ins = inserts(e);
    ASSERT_EQ(ins.size(), 6u);
    EXPECT_EQ(ins[2], "543");
    EXPECT_EQ(ins[3], "12");
    // Only the start of the text is compared: the message identifier contains the return code 543.
    EXPECT_EQ(ins[4].rfind("hvkC543E", 0), 0u) << ins[4];
    EXPECT_EQ(ins[5], " ");
}

class IndexLibraryError : public ::testing::Test {
protected:
    void SetUp() override {
        // The error info comes first because the context is created with it; TearDown deletes them
        // in the opposite order.
        ASSERT_EQ(duvHandleNewErrorInfo(&m_info), DuvEnReturnCode_Success);
        ASSERT_EQ(duvHandleNewContext(&m_context, m_info), DuvEnReturnCode_Success);
    }
    void TearDown() override {
        duvHandleDeleteContext(&m_context);
        duvHandleDeleteErrorInfo(&m_info);
    }
    DuvTyErrorInfoHandle m_info = nullptr;
    DuvTyContextHandle m_context = nullptr;
};

TEST_F(IndexLibraryError, FailedCallGives101WithItsData) {
    DuvTyCpConverterHandle converter = nullptr;
    // The conversion from 4711 has to fail. The failure is recorded in the error info the context
    // was created with, which is what the setter reads next.
    ASSERT_NE(duvHandleNewCpConverter(m_context, 4711, 1208, &converter), DuvEnReturnCode_Success);
    TvxError err;
    ASSERT_EQ(TvxErrorSetPX5Error(m_info, kFn, 8, &err.ivErrorInfo), &err.ivErrorInfo);
    const TvxErrorEntry& e = current(err.ivErrorInfo);
    EXPECT_EQ(e.kind, TVX_ERROR_PX5);
    EXPECT_EQ(e.errorCode, 101);
    EXPECT_EQ(e.px5.reasonCode, duvErrorInfoGetReasonCode(m_info));
    // This failure has no engine code behind it, so the field is 0 and the fourth insert reads
    // "0".
    EXPECT_EQ(e.px5.engineCode, 0);
    EXPECT_STREQ(e.px5.context, duvErrorInfoGetContext(m_info));
    EXPECT_STREQ(e.px5.origin, duvErrorInfoGetOrigin(m_info));
    const auto ins = inserts(e);
    ASSERT_EQ(ins.size(), 6u);
    // The expected values are read back from the handle, so no return code or reason is fixed
    // here.
    EXPECT_EQ(ins[0], std::to_string(duvErrorInfoGetReturnCode(m_info)));
    EXPECT_EQ(ins[1], std::to_string(duvErrorInfoGetReasonCode(m_info)));
    EXPECT_EQ(ins[2], std::to_string(duvErrorInfoGetAction(m_info)));
    EXPECT_EQ(ins[3], "0");
}

TEST_F(IndexLibraryError, ReasonZeroGivesCodeOneAndTheEntryIsReused) {
    TvxError err;
    // No call has failed on this handle, so its reason is 0. The setter still returns the record
    // and marks the entry with its source, but with code 1.
    ASSERT_EQ(TvxErrorSetPX5Error(m_info, kFn, 8, &err.ivErrorInfo), &err.ivErrorInfo);
    EXPECT_EQ(current(err.ivErrorInfo).errorCode, 1);
    EXPECT_EQ(current(err.ivErrorInfo).kind, TVX_ERROR_PX5);
    err.setTvxError(105, kFn, 9);
    // An entry of this source with code 1 counts as free, unlike a product error with code 1,
    // which stays in the history.
    EXPECT_EQ(shape(err.ivErrorInfo), std::vector<std::string>{"4/105"});
    // Reusing the entry also clears the data of the earlier source.
    EXPECT_EQ(current(err.ivErrorInfo).px5.context, nullptr);
}

TEST(ErrorRecord, RemapAndOverwrite) {
    const struct {
        int32_t code;
        int32_t remapped;
    } cases[] = {{100, 7}, {101, 8}, {102, 9}, {115, 10}, {103, 103}, {1, 1}};
    // Codes 100, 101, 102 and 115 take the first to fourth replacement, here 7, 8, 9 and 10; other
    // codes pass unchanged.
    for (const auto& c : cases) {
        TvxError err;
        err.setTvxError(c.code, kFn, 1);
        TvxErrorRemapDefaultError(7, 8, 9, 10, &err.ivErrorInfo);
        EXPECT_EQ(current(err.ivErrorInfo).errorCode, c.remapped) << c.code;
    }
    TvxError err;
    TvxErrorEntry& empty = err.ivErrorInfo.entries[0];
    // An entry without an error cannot be overwritten: the call answers 1 and the code stays 1.
    EXPECT_EQ(TvxErrorOverWriteTvxReasonSingle(150, &empty), 1u);
    EXPECT_EQ(empty.errorCode, 1);
    // The error takes the empty entry at index 0, so the same entry now accepts the new code.
    err.setTvxError(105, kFn, 1);
    EXPECT_EQ(TvxErrorOverWriteTvxReasonSingle(150, &err.ivErrorInfo.entries[0]), 0u);
    EXPECT_EQ(err.ivErrorInfo.entries[0].errorCode, 150);
}

// Three entries of different sources, with trace texts.
void fillThree(TvxError& err) {
    // The result has the shape "4/150", "64/105", "4/103", where 64 is the lock manager's kind and
    // 105 the mapping of its reason 20.
    err.setTvxError(150, kFn, 3);
    err.addMsgParameter("first");
    err.addTrace(std::string("trace"));
    const TVXLM_LOCK_ERROR lock = {20, 5};
    TvxErrorSetLockMgrError(&lock, 0x1B000010, 4, &err.ivErrorInfo);
    err.setTvxError(103, kFn, 7);
    err.addMsgParameter("third");
}

// Assignment is a whole copy: what the flat form leaves out (function ids,
// reasons, trace texts, the sources' data) and the order flag come along.
TEST(ErrorRecord, AssignmentCopiesEverything) {
    TvxError source;
    fillThree(source);
    source.ivOldestFirst = true;
    TvxError target;
    // The target starts with an error and a trace text of its own, which the assignment has to
    // replace, not extend.
    target.setTvxError(999, kFn, 1);
    target.addTrace(std::string("old"));
    target = source;
    EXPECT_TRUE(target.ivOldestFirst);
    source.reset();  // the copy owns its own items
    ASSERT_EQ(shape(target.ivErrorInfo), (std::vector<std::string>{"4/150", "64/105", "4/103"}));
    EXPECT_EQ(inserts(target.ivErrorInfo.entries[0]), std::vector<std::string>{"first"});
    EXPECT_EQ(target.ivErrorInfo.entries[0].functionId, kFn);
    EXPECT_EQ(target.ivErrorInfo.entries[0].reason, 3u);
    ASSERT_EQ(target.ivErrorInfo.entries[0].traceCount, 1);
    EXPECT_STREQ(target.ivErrorInfo.entries[0].traceFirst->text, "trace");
    EXPECT_EQ(target.ivErrorInfo.entries[1].lockError.reasonCode, 20);
    EXPECT_EQ(target.ivErrorInfo.entries[2].reason, 7u);

    // Copy construction has to keep the same rules as assignment, including the order flag.
    TvxError copy(target);
    EXPECT_TRUE(copy.ivOldestFirst);
    EXPECT_EQ(shape(copy.ivErrorInfo), shape(target.ivErrorInfo));
    EXPECT_EQ(copy.ivErrorInfo.entries[0].traceCount, 1);
    TvxError fresh;
    // Assigning an empty record removes all three entries and clears the order flag.
    copy = fresh;
    EXPECT_FALSE(copy.ivOldestFirst);
    EXPECT_EQ(shape(copy.ivErrorInfo), std::vector<std::string>{"1/1"});
    // The reference makes source and target the same object; the assignment has to leave its
    // content as it was.
    const TvxError& same = copy;
    copy = same;
    EXPECT_EQ(shape(copy.ivErrorInfo), std::vector<std::string>{"1/1"});
}

TEST(ErrorRecord, InitialiseFromOtherCopiesEverything) {
    TvxError source;
    fillThree(source);
    TvxErrorInfo target;
    // The target is passed without an initialising call before it; this call sets it up
    // completely.
    TvxErrorInitialiseFromOther(&source.ivErrorInfo, &target);
    source.reset();  // the copy owns its own items
    ASSERT_EQ(shape(target), (std::vector<std::string>{"4/150", "64/105", "4/103"}));
    EXPECT_EQ(target.entries[0].reason, 3u);
    EXPECT_EQ(inserts(target.entries[0]), std::vector<std::string>{"first"});
    ASSERT_EQ(target.entries[0].traceCount, 1);
    EXPECT_STREQ(target.entries[0].traceFirst->text, "trace");
    EXPECT_EQ(target.entries[1].functionId, 0x1B000010u);
    EXPECT_EQ(target.entries[1].lockError.systemCode, 5);
    // Frees the copied items before the target is set up again, since the initialising call is
    // meant for a target that owns nothing.
    TvxErrorReset(&target);

    // A null source gives a record with one empty entry, and the calls below accept a null target;
    // a setter without a record returns null.
    TvxErrorInitialiseFromOther(nullptr, &target);
    EXPECT_EQ(shape(target), std::vector<std::string>{"1/1"});
    TvxErrorInitialiseFromOther(&source.ivErrorInfo, nullptr);
    TvxErrorReset(nullptr);
    EXPECT_EQ(TvxErrorSetXDQError(-1, 3, nullptr, kFn, 1, nullptr), nullptr);
}

}  // namespace
