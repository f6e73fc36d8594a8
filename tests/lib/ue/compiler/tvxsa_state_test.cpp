// Utility functions of the compile state: the allocation list past its first
// 2000 entries, section queries when memory is short, message inserts.
#include <gtest/gtest.h>

#include "host/host.h"
#include "tests/lib/ue/compiler/tvxsa_test_util.h"
#include "tests/lib/ue/ue_test_util.h"

namespace {

using uetest::Compile;
using uetest::inserts;
using uetest::outcome;

// Exercises the compile state's helper functions on Compile objects built over an empty argument,
// without scanning anything. Lost memory shows as a difference between hostMemBlocksInUse before
// the state is built and after its list is released, by Compile's destructor or by a direct call.
// Short memory is brought about with hostMemSetFailAfter, where -1 turns the failures off again.
TEST(CompileState, EveryBlockIsFreedPastTwoThousand) {
    const int64_t blocks = hostMemBlocksInUse();
    {
        Compile c(u"");
        for (int i = 0; i < 4500; ++i) ASSERT_NE(tvxsaAllocate(16, &c.state), nullptr);
        EXPECT_EQ(c.state.allocationCount, 4500u);
        EXPECT_GE(c.state.allocationCapacity, 4500u);
    }
    // Compile's destructor has run at the closing brace, so the 4500 blocks and the list that grew
    // to hold them must all be back.
    EXPECT_EQ(hostMemBlocksInUse(), blocks);
}

TEST(CompileState, ReleaseStopsAtANullEntry) {
    const int64_t blocks = hostMemBlocksInUse();
    Compile c(u"");
    void* kept = hostMemAlloc(8, __FILE__, __LINE__);
    ASSERT_NE(tvxsaAllocate(8, &c.state), nullptr);
    ASSERT_EQ(saveCharPointer(nullptr, &c.state), 0u);
    ASSERT_EQ(saveCharPointer(kept, &c.state), 0u);
    // The list is now the 8-byte block, null, kept. The release frees the first entry and ends at
    // index 1, so kept stays in use and accounts for the one extra block below.
    releaseAllocatedMemory(c.state.allocations, c.state.allocationCount, &c.state);
    EXPECT_EQ(c.state.allocations, nullptr);
    EXPECT_EQ(c.state.allocationCount, 0u);
    EXPECT_EQ(hostMemBlocksInUse(), blocks + 1);
    hostMemFree(kept);
}

TEST(CompileState, SectionQueryWhenMemoryIsShort) {
    const int64_t blocks = hostMemBlocksInUse();
    for (int64_t succeed : {0, 1}) {
        Compile c(u"");
        ASSERT_NE(tvxsaAllocate(1, &c.state), nullptr);  // the list exists
        // With 0 the first allocation of createNewQueryStructure fails and gives 105/1; with 1 the
        // second fails and gives 105/2.
        hostMemSetFailAfter(succeed);
        EXPECT_EQ(createNewQueryStructure(&c.state), nullptr);
        hostMemSetFailAfter(-1);
        EXPECT_EQ(outcome(c.error.ivErrorInfo), succeed == 0 ? "105/1" : "105/2");
    }
    Compile c(u"");
    sectionQuery* q = createNewQueryStructure(&c.state);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->length, 0u);
    EXPECT_EQ(q->capacity, 4096u);
    EXPECT_EQ(q->next, nullptr);
    EXPECT_EQ(c.state.allocationCount, 2u);
    releaseAllocatedMemory(c.state.allocations, c.state.allocationCount, &c.state);
    EXPECT_EQ(hostMemBlocksInUse(), blocks);
}

TEST(CompileState, InsertsInTheDatabaseCodePage) {
    const struct {
        uint32_t ccsid;
        std::vector<std::string> inserts;
    } cases[] = {
        {1208,
         {"Gr\xC3\xBC\xC3\x9F"
          "e"}},
        {819,
         {"Gr\xFC\xDF"
          "e"}},
        {4711, {}},  // no converter for this code page: no insert
    };
    for (const auto& c : cases) {
        Compile compile(u"", c.ccsid);
        // The insert is looked up in the current error entry, so an entry is set before the text
        // is added.
        TvxErrorSetTvxError(151, 1, 1, compile.state.error);
        addUString2MsgString(u"Grüße", &compile.state);
        EXPECT_EQ(inserts(uetest::current(compile.error.ivErrorInfo)), c.inserts) << c.ccsid;
    }
}

TEST(CompileState, OptionsAndInitialValues) {
    Compile c(u"");
    // A digit is left at index 1 so that the comparison with a one-character string holds only if
    // initOptions ends the string after its marker.
    c.state.precisionOption[1] = u'5';
    c.state.weightOption[1] = u'2';
    c.state.preciseForm = 'P';
    initOptions(&c.state);
    EXPECT_EQ(std::u16string(c.state.precisionOption), u"%");
    EXPECT_EQ(std::u16string(c.state.weightOption), u"$");
    EXPECT_EQ(c.state.preciseForm, 0);
    EXPECT_EQ(c.state.scanState, '1');
    EXPECT_EQ(c.state.firstScan, 1);
    EXPECT_EQ(c.state.thesaurusDepth, 1);
    EXPECT_EQ(c.state.unicodeCcsid, 1202u);
    EXPECT_EQ(c.state.attributeMode, 'N');
}

}  // namespace
