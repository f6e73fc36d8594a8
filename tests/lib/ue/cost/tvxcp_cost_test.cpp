// The cost function through direct calls in its four modes, without
// statistics (no properties, so the estimate's defaults apply): the
// requirement rules, the estimates, the plan, the return codes, test mode;
// and the nickname collocation.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/lib/ue/cost/tvxcp_test_util.h"
#include "tests/support/read_file.h"
#include "tests/support/scratch_dir.h"
#include "tvxudf_props.h"
#include "tvxudf_testmode.h"

namespace {

using cptest::count;
using cptest::key;
using cptest::match;
using cptest::Optimization;
using cptest::Planned;
using cptest::planOf;
using cptest::Requirement;
using cptest::score;

// Drives the cost function through its sequence of calls: a first call that sets up the scratch
// area, plan calls that return estimates, a plan and the list of accepted requirements, a plan end
// that frees that list, and a final call that frees the rest. An Optimization carries the input;
// run() goes through the whole sequence, while call() and plan() make single steps for the tests
// of errors and memory. Test mode is steered by settings placed between two @ signs in front of
// the search argument. The comparison numbers below reappear in the expected filters, so "count> 3
// 10" reads as GT 10.
constexpr int32_t EQ = 0, LT = 1, LE = 2, GT = 3, GE = 4, NE = 5;

// accepted holds positions in requirements, so a requirement that was passed over shows as a
// missing number. For example {0, 2, 3} means that the second of four was not taken.
struct RuleCase {
    const char* name;
    std::vector<Requirement> requirements;
    uint8_t empty;
    std::vector<int32_t> accepted;
    char primaryKey;
    // the active filters as "side comparison bound", in the plan's order
    std::vector<std::string> filters;
};

// Turns the plan's active filters into text. The order is fixed by the plan's fields, so the
// expected strings are the same whichever bound was required first.
std::vector<std::string> activeFilters(const TvxSearchPlan& p) {
    std::vector<std::string> out;
    // Within this function the two lambdas hide the requirement builders of the same names.
    auto count = [&](const char* side, const TvxPlanCountFilter& f) {
        if (f.active)
            out.push_back(std::string(side) + " " + std::to_string(f.comparison) + " " +
                          std::to_string(f.bound));
    };
    auto score = [&](const char* side, const TvxPlanScoreFilter& f) {
        // A stream prints 0.3 as "0.3", where std::to_string would give "0.300000".
        std::ostringstream s;
        s << side << " " << f.comparison << " " << f.bound;
        if (f.active) out.push_back(s.str());
    };
    count("count>", p.matchLower);
    count("count<", p.matchUpper);
    score("score>", p.scoreLower);
    score("score<", p.scoreUpper);
    return out;
}

// Of two bounds on one side the tighter stays, whatever their order: > 5 and > 10 both leave > 10,
// and the looser one is still accepted. Bounds that exclude each other, such as >= 8 with <= 7,
// stay in the plan but set the empty flag. The match flag behaves as if the column held 1: > 0 is
// true and is accepted without a filter, while >= 2 is false and empties the result. A score
// cannot pass 1, so > 1 is empty but >= 1 is a filter.
TEST(CostRequirements, RulesForKeyMatchFlagCountAndScore) {
    const std::vector<RuleCase> cases = {
        {"no requirements", {}, 0, {}, 'N', {}},
        {"count < 1 is empty", {count(LT, 1)}, 1, {0}, 'N', {}},
        {"count <= 0 is empty", {count(LE, 0)}, 1, {0}, 'N', {}},
        {"count < 2 is a filter", {count(LT, 2)}, 0, {0}, 'N', {"count< 1 2"}},
        {"count > 5 then > 10", {count(GT, 5), count(GT, 10)}, 0, {0, 1}, 'N', {"count> 3 10"}},
        {"count > 10 then > 5", {count(GT, 10), count(GT, 5)}, 0, {0, 1}, 'N', {"count> 3 10"}},
        {"count >= 3 and <= 7", {count(GE, 3), count(LE, 7)}, 0, {0, 1}, 'N', {"count> 4 3", "count< 2 7"}},
        {"count >= 8 and <= 7 is empty",
         {count(GE, 8), count(LE, 7)},
         1,
         {0, 1},
         'N',
         {"count> 4 8", "count< 2 7"}},
        {"count <= 7 and > 9 is empty",
         {count(LE, 7), count(GT, 9)},
         1,
         {0, 1},
         'N',
         {"count> 3 9", "count< 2 7"}},
        {"count = and <> passed over", {count(EQ, 3), count(NE, 3)}, 0, {}, 'N', {}},
        {"count of the wrong length passed over", {{2, GT, "abc"}}, 0, {}, 'N', {}},
        {"score > 0.3 and < 0.2 is empty",
         {score(GT, 0.3), score(LT, 0.2)},
         1,
         {0, 1},
         'N',
         {"score> 3 0.3", "score< 1 0.2"}},
        {"score < 0.2 and > 0.3 is empty",
         {score(LT, 0.2), score(GT, 0.3)},
         1,
         {0, 1},
         'N',
         {"score> 3 0.3", "score< 1 0.2"}},
        {"score < 0.5 then < 0.8 keeps < 0.5",
         {score(LT, 0.5), score(LT, 0.8)},
         0,
         {0, 1},
         'N',
         {"score< 1 0.5"}},
        {"score <= 0 is empty", {score(LE, 0.0)}, 1, {0}, 'N', {}},
        {"score > 1 is empty", {score(GT, 1.0)}, 1, {0}, 'N', {}},
        {"score >= 1 is a filter", {score(GE, 1.0)}, 0, {0}, 'N', {"score> 4 1"}},
        {"score >= 1.5 is empty", {score(GE, 1.5)}, 1, {0}, 'N', {}},
        {"score of 4 bytes passed over", {{3, GT, cptest::int32Value(0)}}, 0, {}, 'N', {}},
        {"match = 1", {match(EQ, 1)}, 0, {0}, 'N', {}},
        {"match = 0 is empty", {match(EQ, 0)}, 1, {0}, 'N', {}},
        {"match <> 1 is empty", {match(NE, 1)}, 1, {0}, 'N', {}},
        {"match > 0", {match(GT, 0)}, 0, {0}, 'N', {}},
        {"match >= 2 is empty", {match(GE, 2)}, 1, {0}, 'N', {}},
        {"match < 2", {match(LT, 2)}, 0, {0}, 'N', {}},
        {"match <= 0 is empty", {match(LE, 0)}, 1, {0}, 'N', {}},
        {"match of 2 bytes passed over", {{1, EQ, "ab"}}, 0, {}, 'N', {}},
        {"key = with no value", {key(EQ)}, 0, {0}, 'Y', {}},
        {"only the first key", {key(EQ), key(EQ)}, 0, {0}, 'Y', {}},
        {"key with a value or another comparison passed over", {key(EQ, "k"), key(LT)}, 0, {}, 'N', {}},
        {"after an empty result: keys passed over, the rest taken unread",
         {match(EQ, 0), key(EQ), {3, EQ, "x"}, {9, 9, ""}},
         1,
         {0, 2, 3},
         'N',
         {}},
    };
    for (const RuleCase& c : cases) {
        Optimization o;
        o.requirements = c.requirements;
        const Planned p = o.run();
        ASSERT_EQ(p.rc, 0) << c.name;
        ASSERT_GE(p.plan.size(), kTvxPlanFixedSize) << c.name;
        const TvxSearchPlan& plan = planOf(p);
        EXPECT_EQ(plan.emptyResult, c.empty) << c.name;
        EXPECT_EQ(plan.primaryKey, c.primaryKey) << c.name;
        // In the last case match = 0 has already emptied the result, so even column 9 with
        // comparison 9 is accepted instead of being an error, while the key at position 1 is left
        // out.
        EXPECT_EQ(p.accepted, c.accepted) << c.name;
        // The list exists as soon as there is a requirement, even if none was accepted.
        EXPECT_EQ(p.hasList, !c.requirements.empty()) << c.name;
        EXPECT_EQ(activeFilters(plan), c.filters) << c.name;
    }
}

// Columns 0 to 3 and comparisons 0 to 5 are known; the four cases step just outside these ranges,
// and each fails the plan call with 5.
TEST(CostRequirements, UnknownColumnOrComparisonIs5) {
    for (const Requirement& r : {Requirement{4, EQ, ""}, Requirement{-1, EQ, ""}, Requirement{2, 6, "abcd"},
                                 Requirement{0, -1, ""}}) {
        Optimization o;
        // A valid requirement goes first, so the plan call has already taken one when it meets the
        // unknown one and has to give up its list.
        o.requirements = {count(GT, 1), r};
        const int64_t before = hostMemBlocksInUse();
        ASSERT_EQ(o.call(HOST_COST_CALL_FIRST), 0);
        EXPECT_EQ(o.plan().rc, 5) << r.field << " " << r.relop;
        EXPECT_EQ(o.record.plan, nullptr);
        EXPECT_EQ(o.record.accepted, nullptr);
        // A failed plan call does not end the optimization: the two closing calls must still work
        // and bring the block count back.
        EXPECT_EQ(o.call(HOST_COST_CALL_PLAN_END), 0);
        EXPECT_EQ(o.call(HOST_COST_CALL_FINAL), 0);
        EXPECT_EQ(hostMemBlocksInUse(), before);
    }
}

TEST(CostEstimates, EmptyResultDefaultsAndKeyLookup) {
    // With an empty result the estimates are fixed small values: cpu is firstCpu plus recpu, 20000
    // + 10000, and the four partitions do not raise tcardinality above 0.
    Optimization empty;
    empty.record.partitions = 4;
    empty.requirements = {count(LT, 1)};
    Planned p = empty.run();
    ASSERT_EQ(p.rc, 0);
    EXPECT_FLOAT_EQ(p.cardinality, 0.0f);
    EXPECT_FLOAT_EQ(p.tcardinality, 0.0f);
    EXPECT_FLOAT_EQ(p.cpu, 30000.0f);
    EXPECT_FLOAT_EQ(p.firstCpu, 20000.0f);
    EXPECT_FLOAT_EQ(p.recpu, 10000.0f);
    EXPECT_FLOAT_EQ(p.io, 0.001f);
    EXPECT_FLOAT_EQ(p.firstIo, 0.001f);
    EXPECT_EQ(p.maxRows, 1);
    EXPECT_FLOAT_EQ(p.comm, 0.0f);
    EXPECT_FLOAT_EQ(p.reio, 0.0f);

    // No statistics, no result limit: H = 100 x 0.01.
    Optimization plain;
    plain.record.partitions = 3;
    p = plain.run();
    ASSERT_EQ(p.rc, 0);
    EXPECT_FLOAT_EQ(p.cardinality, 1.0f);
    EXPECT_FLOAT_EQ(p.tcardinality, 3.0f);
    // firstIo is 10 + H = 11, and io adds the minimum cost of 0.001. tcardinality above is H times
    // the three partitions.
    EXPECT_FLOAT_EQ(p.firstIo, 11.0f);
    EXPECT_FLOAT_EQ(p.io, 11.001f);
    EXPECT_FLOAT_EQ(p.firstCpu, 1010000.0f);
    EXPECT_FLOAT_EQ(p.recpu, 20000.0f);
    EXPECT_FLOAT_EQ(p.cpu, 0.001f + 1010000.0f + 20000.0f);
    EXPECT_EQ(p.maxRows, -1);
    EXPECT_EQ(p.plan.size(), kTvxPlanFixedSize);  // nothing compiled, no condition text
    EXPECT_EQ(planOf(p).version, 'A');
    EXPECT_STREQ(planOf(p).indexName, "IX1");
    EXPECT_EQ(planOf(p).expansionLimit, -1);

    // The key's selectivities scale H = 1: cardinality is 1 x 0.25, and tcardinality is 1 x 0.125
    // x 2 partitions = 0.25. Unlike in the plain case, recpu is not part of cpu.
    Optimization byKey;
    byKey.record.partitions = 2;
    byKey.requirements = {key(EQ, "", 0.25f, 0.125f)};
    p = byKey.run();
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(planOf(p).primaryKey, 'Y');
    EXPECT_FLOAT_EQ(p.recpu, 200000.0f);
    EXPECT_FLOAT_EQ(p.cardinality, 0.25f);
    EXPECT_FLOAT_EQ(p.tcardinality, 0.25f);
    EXPECT_FLOAT_EQ(p.cpu, 0.001f + 1010000.0f);

    // Selectivities that push I and tcardinality above 1 fall back to 0.01.
    Optimization wide;
    wide.requirements = {key(EQ, "", 3.0f, 5.0f)};
    p = wide.run();
    EXPECT_FLOAT_EQ(p.cardinality, 0.01f);
    EXPECT_FLOAT_EQ(p.tcardinality, 0.01f);
}

TEST(CostCalls, ReturnCodes) {
    for (int32_t ccsid : {970, 1363}) {
        // Mode 9 is included to show that the code page is refused before the mode is looked at;
        // with an accepted code page an unknown mode gives 22, as below.
        for (int32_t mode : {0, 1, 2, 3, 9}) {
            Optimization o;
            o.record.ccsid = ccsid;
            EXPECT_EQ(o.call(mode), 100) << ccsid << " mode " << mode;
        }
    }
    Optimization o;
    ASSERT_EQ(o.call(HOST_COST_CALL_FIRST), 0);
    EXPECT_EQ(o.record.scratchLength, 88);
    EXPECT_EQ(o.call(7), 22);
    // The later calls check the length of the scratch area before using it: 80 instead of 88 gives
    // 1 in each of them.
    o.record.scratchLength = 80;
    for (int32_t mode : {HOST_COST_CALL_PLAN, HOST_COST_CALL_PLAN_END, HOST_COST_CALL_FINAL})
        EXPECT_EQ(o.call(mode), 1) << mode;
    // The right length is put back so that the final call accepts the scratch area and can release
    // it.
    o.record.scratchLength = 88;
    EXPECT_EQ(o.call(HOST_COST_CALL_FINAL), 0);

    // Twenty characters are one too many for the plan's index name and give 101; nineteen still
    // fit.
    Optimization longName;
    longName.indexName = std::string(20, 'N');
    EXPECT_EQ(longName.run().rc, 101);
    Optimization fitting;
    fitting.indexName = std::string(19, 'N');
    const Planned p = fitting.run();
    ASSERT_EQ(p.rc, 0);
    // Read with an explicit length, so the comparison does not rely on a terminator.
    EXPECT_EQ(std::string(planOf(p).indexName, 19), std::string(19, 'N'));
}

TEST(CostCalls, ShortMemoryInTheFirstCallLeavesNothing) {
    // Each round lets n allocations succeed and fails the next, which walks the failure through
    // the steps of the first call.
    for (int64_t n = 0; n < 8; ++n) {
        Optimization o;
        const int64_t before = hostMemBlocksInUse();
        hostMemSetFailAfter(n);
        const int32_t rc = o.call(HOST_COST_CALL_FIRST);
        hostMemSetFailAfter(-1);
        if (rc == 0) {
            EXPECT_EQ(o.call(HOST_COST_CALL_FINAL), 0);
            // Rounds 0 to 6 have to fail with 2, so the first call needs at least seven
            // allocations; round 7 may go either way.
            EXPECT_GE(n, 7);
        } else {
            EXPECT_EQ(rc, 2) << n;
        }
        // Holds for both outcomes: a failed first call has cleaned up by itself, a successful one
        // through the final call.
        EXPECT_EQ(hostMemBlocksInUse(), before) << n;
    }
    // The accepted list of a plan call.
    Optimization o;
    o.requirements = {count(GT, 1)};
    ASSERT_EQ(o.call(HOST_COST_CALL_FIRST), 0);
    // Set only after the first call, so the failure hits the plan call's own allocation. The
    // scratch area must survive it, since the final call is still expected to return 0.
    hostMemSetFailAfter(0);
    const int32_t rc = o.call(HOST_COST_CALL_PLAN);
    hostMemSetFailAfter(-1);
    EXPECT_EQ(rc, 2);
    EXPECT_EQ(o.call(HOST_COST_CALL_FINAL), 0);
}

// One first call serves three plan calls with changing requirements, and the block count is
// compared only after the final call.
TEST(CostCalls, SeveralPlansInOneOptimization) {
    Optimization o;
    const int64_t before = hostMemBlocksInUse();
    ASSERT_EQ(o.call(HOST_COST_CALL_FIRST), 0);
    o.requirements = {count(GT, 2)};
    Planned first = o.plan();
    ASSERT_EQ(first.rc, 0);
    EXPECT_EQ(first.accepted, std::vector<int32_t>{0});
    ASSERT_EQ(o.call(HOST_COST_CALL_PLAN_END), 0);
    // The plan end must also clear the pointer, not just free the list, as the record is used
    // again for the next plan.
    EXPECT_EQ(o.record.accepted, nullptr);
    o.requirements = {key(EQ), score(GT, 0.5)};
    Planned second = o.plan();
    ASSERT_EQ(second.rc, 0);
    EXPECT_EQ(second.accepted, (std::vector<int32_t>{0, 1}));
    EXPECT_FALSE(planOf(second).matchLower.active);  // every plan starts afresh
    EXPECT_EQ(planOf(second).primaryKey, 'Y');
    // A plan call without its plan end frees the previous list itself.
    EXPECT_EQ(o.plan().rc, 0);
    ASSERT_EQ(o.call(HOST_COST_CALL_PLAN_END), 0);
    ASSERT_EQ(o.call(HOST_COST_CALL_FINAL), 0);
    EXPECT_EQ(hostMemBlocksInUse(), before);
}

// ------------------------------------------------------------ test mode

class CostTestMode : public ::testing::Test {
protected:
    // The partition number is set to 0 because the test files end in it, written with four digits,
    // and file() looks for ".0000". The directory variable has to be in place before the first
    // cost call of a test.
    void SetUp() override {
        ASSERT_EQ(hostSetPartitionNumber(0), 0);
        ASSERT_TRUE(dir.made());
        ::setenv(TVX_TESTFILE_DIR_VARIABLE, dir.path().c_str(), 1);
    }
    // The variable belongs to the whole process, so it is removed to keep it from reaching tests
    // that run afterwards.
    void TearDown() override { ::unsetenv(TVX_TESTFILE_DIR_VARIABLE); }
    std::string file(const std::string& name) const { return tvxtest::readFile(dir.file(name + ".0000")); }
    const tvxtest::ScratchDir dir{"tvxcp-testmode"};
};

TEST_F(CostTestMode, ExpectedCardinalityAndReturnedValues) {
    Optimization o;
    o.argument =
        "@EXPECT_CARDINALITY=50,RETURN_CPU=5,RETURN_IO=6,RETURN_FIRSTCPU=7,RETURN_FIRSTIO=8,"
        "RETURN_COMM=9,RETURN_RECPU=10,RETURN_REIO=11@\"apple\"";
    // Each RETURN_ value comes back as given in place of the computed one, while
    // EXPECT_CARDINALITY sets both cardinalities to 50.
    Planned p = o.run();
    ASSERT_EQ(p.rc, 0);
    EXPECT_FLOAT_EQ(p.cardinality, 50.0f);
    EXPECT_FLOAT_EQ(p.tcardinality, 50.0f);
    EXPECT_FLOAT_EQ(p.cpu, 5.0f);
    EXPECT_FLOAT_EQ(p.io, 6.0f);
    EXPECT_FLOAT_EQ(p.firstCpu, 7.0f);
    EXPECT_FLOAT_EQ(p.firstIo, 8.0f);
    EXPECT_FLOAT_EQ(p.comm, 9.0f);
    EXPECT_FLOAT_EQ(p.recpu, 10.0f);
    EXPECT_FLOAT_EQ(p.reio, 11.0f);

    // EXPECT_CARDINALITY alone: H = 50 drives the costs.
    Optimization expect;
    expect.argument = "@EXPECT_CARDINALITY=50@\"apple\"";
    p = expect.run();
    // With H = 50, firstIo is 10 + 50, firstCpu is 1000000 + 50 x 10000, and recpu counts 20000
    // for each of the 49 documents after the first.
    EXPECT_FLOAT_EQ(p.firstIo, 60.0f);
    EXPECT_FLOAT_EQ(p.firstCpu, 1500000.0f);
    EXPECT_FLOAT_EQ(p.recpu, 20000.0f * 49.0f);

    // With key look-up the returned cardinality is scaled by opt_sel.
    Optimization byKey;
    byKey.argument = "@RETURN_CARDINALITY=0.5@\"apple\"";
    byKey.requirements = {key(EQ, "", 0.5f, 1.0f)};
    // 0.5 x 0.5 = 0.25 is kept. With 40 below, the product is 20, which is above 1 and falls back
    // to 0.01.
    EXPECT_FLOAT_EQ(byKey.run().cardinality, 0.25f);
    byKey.argument = "@RETURN_CARDINALITY=40@\"apple\"";
    EXPECT_FLOAT_EQ(byKey.run().cardinality, 0.01f);

    // PRIMKEY_PUSHDOWN_DISABLED refuses the key requirement.
    Optimization refused;
    refused.argument = "@PRIMKEY_PUSHDOWN_DISABLED@\"apple\"";
    refused.requirements = {key(EQ)};
    p = refused.run();
    // The refused key is passed over rather than failing the plan, so the flag stays N and nothing
    // is accepted.
    EXPECT_EQ(planOf(p).primaryKey, 'N');
    EXPECT_TRUE(p.accepted.empty());
}

// EXPECT_CARDINALITY is also the total of documents, a 32-bit count: a
// value that no such count holds fails the first call, which keeps nothing
// and says why in the test file; the largest that fits plans.
TEST_F(CostTestMode, AnExpectedCardinalityBeyondACountFailsTheFirstCall) {
    // The finite cases sit close to the ends of the signed 32-bit range. As single-precision
    // values, 2147483520 is the last one below 2147483648, and -2147483904 is the next one below
    // -2147483648, which itself still fits.
    const struct {
        const char* value;
        int32_t rc;
    } cases[] = {{"1e10", 102}, {"2147483648", 102}, {"-2147483904", 102}, {"nan", 102},
                 {"inf", 102},  {"-inf", 102},       {"2147483520", 0},    {"-2147483648", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Optimization o;
        // FILE stands in the same argument so that a refusal has a test file to be reported in.
        o.argument = std::string("@FILE=expect,EXPECT_CARDINALITY=") + c.value + "@\"apple\"";
        const int64_t before = hostMemBlocksInUse();
        const int32_t rc = o.call(HOST_COST_CALL_FIRST);
        ASSERT_EQ(rc, c.rc);
        const bool said = file("expect").find("Cost-Function: EXPECT_CARDINALITY(") != std::string::npos;
        // The message must be there exactly when the call was refused; an accepted value leaves
        // none.
        EXPECT_EQ(said, c.rc != 0);
        if (rc != 0) {
            EXPECT_EQ(hostMemBlocksInUse(), before);
        } else {
            EXPECT_EQ(o.plan().rc, 0);
            EXPECT_EQ(o.call(HOST_COST_CALL_PLAN_END), 0);
            EXPECT_EQ(o.call(HOST_COST_CALL_FINAL), 0);
        }
        // Without this, the message of a refused case could still be found when a later, accepted
        // case reads the file.
        std::remove(dir.file("expect.0000").c_str());
    }
}

TEST_F(CostTestMode, SettingsHoldForOneOptimizationOnly) {
    Optimization changed;
    changed.argument = "@MINCOST=7,IO_BASE=20,DEFAULT_NB_DOCS=300,MINCARDINALITY=2@\"apple\"";
    Planned p = changed.run();
    ASSERT_EQ(p.rc, 0);
    // firstIo is IO_BASE 20 + 3 = 23, and io adds MINCOST 7 to give 30.
    EXPECT_FLOAT_EQ(p.firstIo, 23.0f);  // H = 300 x 0.01
    EXPECT_FLOAT_EQ(p.io, 30.0f);
    // An empty result shows the two minimums directly: io becomes MINCOST and the cardinality
    // MINCARDINALITY.
    changed.requirements = {count(LT, 1)};
    p = changed.run();
    EXPECT_FLOAT_EQ(p.io, 7.0f);
    EXPECT_FLOAT_EQ(p.cardinality, 2.0f);

    // Has no settings of its own, so anything but the defaults of 11 and 11.001 would mean that
    // values of the optimization before it were kept.
    Optimization next;
    p = next.run();
    EXPECT_FLOAT_EQ(p.firstIo, 11.0f);
    EXPECT_FLOAT_EQ(p.io, 11.001f);
}

TEST_F(CostTestMode, TheTestFileGetsTheCallsAndTheDebugReport) {
    Optimization o;
    o.argument = "@FILE=cost,MINCOST=2@\"apple\"";
    // The two control bytes appear in the report as dots, giving "..xyz" with a length of 5.
    // Splitting the literal keeps the following text out of the hexadecimal escape.
    o.properties = std::string("\x01\x02", 2) + "xyz";
    // In the report a limit is printed as active flag, comparison and bound, so this count shows
    // as 1, 3, 5. The unused upper limit shows as 0, 2, 2147483647.
    o.requirements = {count(GT, 5), key(EQ, "", 0.5f, 0.25f)};
    // Two partitions with a selectivity of 0.25 make the reported tcardinality 0.5. MINCOST=2
    // shows in the costs as well: io is 11 + 2 = 13.
    o.record.partitions = 2;
    const Planned p = o.run();
    ASSERT_EQ(p.rc, 0);
    const std::string text = file("cost");
    const std::vector<std::string> lines = {
        "\n\n============\n\nCost-Function: Text_First with query: @FILE=cost,MINCOST=2@\"apple\"\n",
        "Cost-Function: Text_Plan_First with query: @FILE=cost,MINCOST=2@\"apple\"\n",
        "\nInput Parameters:\n  call mode: 2\n  number of nodes: 2\n  index name: IX1 (length: 3)\n",
        "  index props: ..xyz (length: 5)\n",
        "  search arg: @FILE=cost,MINCOST=2@\"apple\" (length: 28)\n  query reqs: 2\n",
        "     field: 2 relop: 3 cvlength: 4 opt_sel: 1.000000e+00 opt_tsel: 1.000000e+00\n",
        "     field: 0 relop: 0 cvlength: 0 opt_sel: 5.000000e-01 opt_tsel: 2.500000e-01\n",
        "  CCSID: 1208\nOutput Parameters:\n  plan (raw data): AIX1",
        " (length: 104)\n  plan (details):\n    version: A\n    Indexname: IX1\n    Primarykey-Flag: Y\n",
        "    Matches -- lower limit: 1, 3, 5\n    Matches -- upper limit: 0, 2, 2147483647\n",
        "    Score -- lower limit: 0, 4, 0.000000\n    Score -- upper limit: 0, 2, 1.000000\n",
        "    Empty Result Flag: 0\n    Result limit: 0\n    HVK-Query: \n  max rows: -1\n",
        "  cost cpu: 1.010002e+06\n  cost io: 1.300000e+01\n  cost firstcpu: 1.010000e+06\n",
        "  cost firstio: 1.100000e+01\n  cost comm: 0.000000e+00\n  cost recpu: 2.000000e+05\n",
        "  cost reio: 0.000000e+00\n  cardinality: 5.000000e-01\n  tcardinality: 5.000000e-01\n",
        "  preds accepted: 2 ( 0  1 )\n",
        "To simulate a certain cardinality of the text search use:\n - EXPECT_CARDINALITY(?)\n",
        " - PRIMKEY_PUSHDOWN_DISABLED\n - DEFAULT_SELECTIVITY(0.010000)\n - DEFAULT_NB_DOCS(100.000000)\n",
        " - CPU_BASE (10000.000000)\n",
        " - MINCOST(2.000000)\n - MINCARDINALITY(0.000000)\n",
        "Those values get returned as is to the optimizer:\n - RETURN_CPU(?)\n",
        " - RETURN_CARDINALITY(?)\n",
        "Cost-Function: Text_Plan_Final with query: @FILE=cost,MINCOST=2@\"apple\"\n",
        "Cost-Function: Text_Final with query: @FILE=cost,MINCOST=2@\"apple\"\n",
    };
    // Each search starts behind the previous match, so the pieces must come in this order, though
    // other text may stand between them.
    size_t at = 0;
    for (const std::string& l : lines) {
        const size_t found = text.find(l, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order:\n" << l << "\nin\n" << text;
        at = found + l.size();
    }
}

// ------------------------------------------------------------ nickname

std::string frontOfProps(char local, const char* partition) {
    // Builds the start of a property string with a version byte of 1, the local flag and the
    // partition as four digits. Lengths are given explicitly because the parts contain zero bytes,
    // at which a plain literal would end.
    std::string p("\x01", 1);
    p += local;
    p += 'N';
    p += partition;
    return p + std::string("\x00\x02", 2) + std::string(7, '\0') + std::string("\x00\x00\x00\x10", 4);
}

// The answer is the index's partition when it differs from the caller's, and -1 when there is
// nothing to move to: a local index, the same partition, or properties that cannot be read. "0012"
// seen from 5 gives 12. Partition 0 is a real answer, so 0 cannot serve as the sign for none.
TEST(CollocateNickname, PartitionOfTheIndex) {
    struct Case {
        const char* name;
        std::string props;
        int32_t partition;
        int32_t expected;
    } cases[] = {
        {"local flag", frontOfProps('\x01', "0003"), 5, -1},
        {"same partition", frontOfProps('\x00', "0005"), 5, -1},
        {"another partition", frontOfProps('\x00', "0012"), 5, 12},
        {"partition 0 from 3", frontOfProps('\x00', "0000"), 3, 0},
        {"version 0", std::string("\x00", 1) + frontOfProps('\x00', "0012").substr(1), 5, -1},
        {"partition text not a number", frontOfProps('\x00', "00x2"), 5, -1},
        {"too short", frontOfProps('\x00', "0012").substr(0, 5), 5, -1},
        {"empty", "", 5, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TvxCollocateNickname(static_cast<int32_t>(c.props.size()), c.props.data(), c.partition),
                  c.expected)
            << c.name;
    // A null pointer must give -1 even when the length claims ten bytes.
    EXPECT_EQ(TvxCollocateNickname(10, nullptr, 5), -1);
}

}  // namespace
