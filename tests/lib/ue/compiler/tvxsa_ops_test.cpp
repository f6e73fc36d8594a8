// Operators, negation, parentheses and proximity as the grammar actions call
// them; the joining of section parts; stream growth.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/lib/ue/compiler/tvxsa_build_test_util.h"
#include "tests/lib/ue/ue_test_util.h"

namespace {

using uetest::Builder;
using uetest::outcome;

using Step = std::function<uint32_t(_TVXTLSData*)>;

// The returned step reads inSections when it runs, not when it is built, so it follows the state
// left by the steps before it.
Step op(const char* o) {
    return [o](_TVXTLSData* s) { return HVKDS_writeBooleanOperator(o, s->inSections, s); };
}
Step paren(const char* p) {
    return [p](_TVXTLSData* s) { return HVKDS_writeParen(p, s->inSections, s); };
}
Step adjacent(const char* a) {
    return [a](_TVXTLSData* s) { return HVKDS_writeAdjacent(a, s->inSections, s); };
}
// Negation takes no operator text because the function itself chooses between " -  " and " !  "
// from what was written last.
uint32_t negation(_TVXTLSData* s) { return HVKDS_writeBooleanNot(s->inSections, s); }

// A NOT directly after an AND overwrites it with " -  "; anywhere else it is appended as " !  ".
// That is why a second NOT after " *  " gives " -   !  ": the first one used up the AND. A
// parenthesis or a proximity operator in between also ends the AND.
TEST(Operators, SequencesWriteTheEngineOperators) {
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::string text;
        int32_t flags;
    } cases[] = {
        {"or and and", {op(" +  "), op(" *  ")}, " +   *  ", 0},
        {"NOT after AND replaces it", {op(" *  "), negation}, " -  ", 0},
        {"NOT first", {negation}, " !  ", 0},
        {"NOT after OR", {op(" +  "), negation}, " +   !  ", 0},
        {"NOT after AND and a parenthesis", {op(" *  "), paren(" ( "), negation}, " *   (  !  ", 0},
        {"two NOTs after AND", {op(" *  "), negation, negation}, " -   !  ", 0},
        {"ACCUM sets bit 1", {op(" *F ")}, " *F ", 2},
        {"MINUS sets bit 1", {op(" -F ")}, " -F ", 2},
        {"LAST_ADJACENT_OP repeats the paragraph",
         {adjacent(" *1 "), adjacent("LAST_ADJACENT_OP"), adjacent("LAST_ADJACENT_OP")},
         " *1  *1  *1 ",
         0},
        {"the sentence is remembered anew",
         {adjacent(" *1 "), adjacent(" *0 "), adjacent("LAST_ADJACENT_OP")},
         " *1  *0  *0 ",
         0},
        {"proximity ends an AND", {op(" *  "), adjacent(" *0 "), negation}, " *   *0  !  ", 0},
    };
    for (const auto& c : cases) {
        // The last AND and the last proximity operator are remembered in the state, so every row
        // needs a fresh one.
        Builder b;
        for (const Step& step : c.steps) ASSERT_EQ(step(&b.state), 0u) << c.name;
        EXPECT_EQ(b.condition(), c.text) << c.name;
        EXPECT_EQ(b.state.conditionFlags, c.flags) << c.name;
        EXPECT_EQ(outcome(b.error.ivErrorInfo), "") << c.name;
    }
}

// LAST_ADJACENT_OP repeats the remembered proximity operator. With none remembered there is
// nothing to repeat, and the call must fail without writing anything.
TEST(Operators, LastAdjacentWithoutOneIsRefused) {
    Builder b;
    EXPECT_EQ(HVKDS_writeAdjacent("LAST_ADJACENT_OP", 0, &b.state), 1u);
    EXPECT_EQ(outcome(b.error.ivErrorInfo), "103/1");
    EXPECT_EQ(b.condition(), "");
}

// Inside sections the operators go to each part, and the main text stays empty until the parts are
// joined. The replacement of AND by NOT has to happen in every part as well.
TEST(Operators, InsideSectionsEveryPartGetsThem) {
    Builder b;
    b.openSections({{u"title", 2, 0}, {u"body", 3, 0}});
    ASSERT_EQ(HVKDS_writeParen(" ( ", 1, &b.state), 0u);
    ASSERT_EQ(HVKDS_writeBooleanOperator(" *  ", 1, &b.state), 0u);
    ASSERT_EQ(HVKDS_writeBooleanNot(1, &b.state), 0u);
    EXPECT_EQ(b.parts(), (std::vector<std::string>{" (  -  ", " (  -  "}));
    EXPECT_EQ(b.condition(), "");
}

TEST(SectionParts, JoinedIntoTheMainText) {
    const struct {
        const char* name;
        std::vector<std::string> parts;
        int32_t sectionCount; /* read in the argument so far */
        std::string text;
    } cases[] = {
        {"one section alone", {"\"a\"@F2"}, 1, "\"a\"@F2"},
        {"three sections", {"\"a\"@F2", "\"a\"@F3", "\"a\"@F4"}, 3, " ( \"a\"@F2 +  \"a\"@F3 +  \"a\"@F4 ) "},
        {"one section after an earlier clause", {"\"b\"@F5"}, 2, " ( \"b\"@F5 ) "},
    };
    for (const auto& c : cases) {
        Builder b;
        std::vector<uetest::Section> sections(c.parts.size(), {u"s", 1, 0});
        b.openSections(sections);
        // Set after openSections so that this value holds. The parentheses depend on this count
        // and not on the number of parts: a single part with a count of 2 still gets them.
        b.state.sectionCount = c.sectionCount;
        sectionQuery* part = b.state.sectionQuery;
        for (const std::string& p : c.parts) {
            ASSERT_EQ(tvxsaAppend(tvxsaPartStream(part), p.data(), p.size(), &b.state), 0u);
            part = part->next;
        }
        ASSERT_EQ(HVKDS_combineAndWriteSearchPrimary(b.state.sectionQuery, &b.state), 0u) << c.name;
        EXPECT_EQ(b.condition(), c.text) << c.name;
        // Releasing after the join resets the section state, so that a later clause does not write
        // into the parts of this one.
        ASSERT_EQ(HVKDS_releaseQueryStructure(b.state.sectionQuery, &b.state), 0u);
        EXPECT_EQ(b.state.sectionsUsed, 'N');
        EXPECT_EQ(b.state.sectionQuery, nullptr);
    }
}

// Each growth takes a new block; the old ones stay recorded, and every byte
// written survives the copies.
TEST(Streams, GrowPastSixteenBitsKeepingEveryByte) {
    // Counted before the Builder exists; the inner scope destroys it, and with it its blocks,
    // before the counts are compared.
    const int64_t blocks = hostMemBlocksInUse();
    {
        Builder b(u"", 33);
        std::string expected;
        const char* ops[] = {" +  ", " *F ", " -F "};
        for (int i = 0; i < 40000; ++i) {
            // Three-byte parentheses between them shift every boundary.
            if (i % 4 == 3) {
                ASSERT_EQ(HVKDS_writeParen(" ( ", 0, &b.state), 0u);
                expected += " ( ";
            } else {
                ASSERT_EQ(HVKDS_writeBooleanOperator(ops[i % 4], 0, &b.state), 0u);
                expected += ops[i % 4];
            }
        }
        // 30000 operators of four bytes and 10000 parentheses of three make 150000 bytes, more
        // than twice what a 16-bit length could hold.
        EXPECT_GT(b.state.conditionLength, 65535u * 2);
        EXPECT_EQ(b.condition(), expected);
        // The capacity must exceed the length by at least one byte, which the terminator takes.
        EXPECT_GT(b.state.conditionCapacity, b.state.conditionLength);
        EXPECT_EQ(b.state.condition[b.state.conditionLength], '\0');
    }
    EXPECT_EQ(hostMemBlocksInUse(), blocks);
}

TEST(Streams, FailedGrowthLeavesTheStream) {
    // Eight bytes hold the first operator and its terminator; the second would need nine, so it
    // forces a growth.
    Builder b(u"", 8);
    ASSERT_EQ(HVKDS_writeBooleanOperator(" +  ", 0, &b.state), 0u);
    char* before = b.state.condition;
    // With 0 the very next allocation fails. The -1 below ends this, so that nothing later is hit.
    hostMemSetFailAfter(0);
    EXPECT_EQ(HVKDS_writeBooleanOperator(" *  ", 0, &b.state), 1u);
    hostMemSetFailAfter(-1);
    EXPECT_EQ(outcome(b.error.ivErrorInfo), "105/2");
    EXPECT_EQ(uetest::current(b.error.ivErrorInfo).functionId, 0x1B000000u + 440);
    EXPECT_EQ(b.state.condition, before);
    EXPECT_EQ(b.state.conditionCapacity, 8u);
    EXPECT_EQ(b.condition(), " +  ");
    // Had the failed AND been remembered, a following NOT would overwrite four bytes that belong
    // to the OR.
    EXPECT_EQ(b.state.lastWasAnd, 0);
}

// The caller passes the number of bytes in use, here 6, and only those are sure to be copied. The
// pointer and the capacity are updated in place, and the new block is added to the recorded
// allocations.
TEST(Streams, DoubleSizeCopiesAndRecords) {
    Builder b(u"", 16);
    std::memcpy(b.state.condition, "abcdef", 6);
    const size_t recorded = b.state.allocationCount;
    ASSERT_EQ(doubleSize(&b.state.condition, 6, &b.state.conditionCapacity, &b.state), 0u);
    EXPECT_EQ(b.state.conditionCapacity, 32u);
    EXPECT_EQ(std::string(b.state.condition, 6), "abcdef");
    EXPECT_EQ(b.state.allocationCount, recorded + 1);
    EXPECT_EQ(b.state.allocations[recorded], b.state.condition);
}

}  // namespace
