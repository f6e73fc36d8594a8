// The external sort: run planning, run formation, the merge and its tie
// order, the results of the failing steps.
#include "duv_extsort.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "duv_fileio_fault.h"
#include "tests/duv_common/duv_test_dir.h"

namespace {

using Bytes = std::string;

// One call of duvPlanRuns with its expected answer: a file size, a record length and a run limit
// go in, a plan comes out.
struct PlanCase {
    uint64_t ullSize;
    uint16_t usL;
    uint32_t ulLimit;  // 0: the system's
    DuvStRunPlan stPlan;
};

// The plan's values are the result, run size, records per run and run slots. For example, 40000
// bytes under a limit of 5000 give eight runs of 5000 bytes, each 5000 / 20 = 250 records. 1200
// bytes under a limit of 100 would need twelve runs, whose slices of 100 / 12 = 8 bytes do not
// hold even one 12-byte record, so the result is 2.
const PlanCase s_astPlans[] = {
    {0, 266, 0, {0, 4194304, 4194304 / 266, 1}},
    {266, 266, 0, {0, 266, 1, 1}},
    {83886079, 266, 0, {0, 83886079, 83886079 / 266, 2}},  // not a multiple of 266
    // n = 2: chunk 100000000 too large; n = 3: not a multiple, n = 4.
    {200000000, 266, 0, {0, 66666666, 66666666 / 266, 5}},
    {40000, 20, 5000, {0, 5000, 250, 8}},
    // Slices of fewer than 30 records, and more than 512 runs.
    {1200, 12, 100, {2, 0, 0, 1}},
    {1000000000, 11, 100000, {2, 0, 0, 1}},
};

class DuvExtSortTest : public ::testing::Test {
protected:
    // The run limit is not part of the fixture, so without the reset to 0 a later test in the same
    // process would plan with this test's limit.
    ~DuvExtSortTest() override {
        duvSetSortRunLimit(0);
        duvFreeSortWorkArea(m_stArea);
    }
    // Writes the input anew for each call, because a sort can leave the input file changed.
    int32_t sort(const Bytes& input, uint16_t usL, uint16_t usK) {
        duvtest::writeBytes(m_input, input);
        return duvSortFixedLengthRecords(m_stArea, m_input.c_str(), m_output.c_str(), usL, usK);
    }

    // Declared before the two paths, which are built from it; members are initialized in this
    // order.
    duvtest::TempDir m_dir;
    const std::string m_input = m_dir.file("ix.tdm");
    const std::string m_output = m_dir.file("ix.sdm");
    // Starts zeroed and gets its buffer from the first sort; later sorts of the same test are
    // handed the same area.
    DuvStSortWorkArea m_stArea = {};
};

TEST_F(DuvExtSortTest, RunPlans) {
    for (const PlanCase& c : s_astPlans) {
        SCOPED_TRACE(c.ullSize);
        duvSetSortRunLimit(c.ulLimit);
        const DuvStRunPlan stPlan = duvPlanRuns(c.ullSize, c.usL);
        EXPECT_EQ(stPlan.lResult, c.stPlan.lResult);
        // For a refused input only the result counts; the other values of the plan are not
        // compared.
        if (stPlan.lResult != 0) continue;
        EXPECT_EQ(stPlan.ulRunSize, c.stPlan.ulRunSize);
        EXPECT_EQ(stPlan.ulRecordsPerRun, c.stPlan.ulRecordsPerRun);
        EXPECT_EQ(stPlan.ulRunSlots, c.stPlan.ulRunSlots);
    }
}

// Records of L bytes: bytes 0 to 7 the record's input position, 8 and 9 a
// length, the key from byte 10, drawn from few values so keys repeat.
Bytes records(uint32_t ulCount, uint16_t usL, uint16_t usK, uint32_t ulSeed) {
    std::mt19937 random(ulSeed);
    Bytes out;
    for (uint32_t i = 0; i < ulCount; ++i) {
        Bytes r(usL, '\0');
        // Fills bytes 0 to 3; the rest of the eight-byte field stays zero. The position makes each
        // record unique even where keys are equal.
        memcpy(&r[0], &i, sizeof i);
        r[8] = static_cast<char>(usK);
        // The first two key bytes are 0x00, 0x55, 0xAA or 0xFF. The upper two are negative as
        // signed chars, so a sort that compared signed bytes would put them in the wrong order.
        for (uint16_t k = 0; k < usK; ++k) r[10 + k] = static_cast<char>(k < 2 ? (random() % 4) * 0x55 : 'k');
        r[usL - 1] = static_cast<char>(random());  // beyond the key: never compared
        out += r;
    }
    return out;
}

std::vector<Bytes> split(const Bytes& bytes, uint16_t usL) {
    std::vector<Bytes> out;
    // A trailing partial record is dropped here, so callers that care about one must check the
    // total size themselves.
    for (size_t i = 0; i + usL <= bytes.size(); i += usL) out.push_back(bytes.substr(i, usL));
    return out;
}

uint32_t position(const Bytes& record) {
    uint32_t ul;
    memcpy(&ul, record.data(), sizeof ul);
    return ul;
}

// Whole records of the input, in key order.
void expectSorted(const Bytes& output, const Bytes& input, uint16_t usL, uint16_t usK) {
    std::vector<Bytes> got = split(output, usL);
    std::vector<Bytes> expected = split(input, usL);
    // Catches a partial record at the end of the output, which split would hide.
    ASSERT_EQ(output.size(), expected.size() * usL);
    for (size_t i = 1; i < got.size(); ++i)
        ASSERT_LE(got[i - 1].compare(10, usK, got[i], 10, usK), 0) << "at " << i;
    // Only after the order check are both sides sorted by whole record. Equal lists then prove
    // that no record was lost, doubled or mixed with another.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
}

TEST_F(DuvExtSortTest, EmptyInput) {
    EXPECT_EQ(sort("", 266, 256), 0);
    EXPECT_TRUE(duvtest::exists(m_output));
    EXPECT_EQ(duvtest::readBytes(m_output), "");
    // Even an empty input leaves the work area allocated at the full default run size.
    EXPECT_EQ(m_stArea.ulSize, 4194304u);
    EXPECT_NE(m_stArea.pbBuffer, nullptr);
}

// One record, also with a trailing partial record, which must not become
// a run of its own.
TEST_F(DuvExtSortTest, OneRecord) {
    const Bytes one = records(1, 30, 16, 1);
    for (const Bytes& input : {one, one + "12345"}) {
        EXPECT_EQ(sort(input, 30, 16), 0);
        EXPECT_EQ(duvtest::readBytes(m_output), one);
        EXPECT_EQ(Bytes(reinterpret_cast<char*>(m_stArea.pbBuffer), 30), one);
    }
}

TEST_F(DuvExtSortTest, OneRunLeavesTheInputSorted) {
    // 500 records of 30 bytes and a tail of 7 make 15007 bytes, which fit one run under the
    // system's limit.
    const Bytes input = records(500, 30, 16, 2) + "partial";
    ASSERT_EQ(sort(input, 30, 16), 0);
    const Bytes output = duvtest::readBytes(m_output);
    expectSorted(output, input.substr(0, 500 * 30), 30, 16);
    // With a single run the sorted records are written back over the input as well; its partial
    // tail is left out of the comparison.
    EXPECT_EQ(duvtest::readBytes(m_input).substr(0, output.size()), output);
    EXPECT_EQ(m_stArea.ulRecords, input.size() / 30);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(m_stArea.pbBuffer), output.size()), output);
}

// 2000 records of 20 bytes in runs of 250: eight runs, slices of 31
// records that refill; equal keys leave in run order.
TEST_F(DuvExtSortTest, MultiRunMergeKeepsRunOrderForEqualKeys) {
    duvSetSortRunLimit(5000);
    for (uint32_t ulSeed : {3u, 4u, 5u}) {
        const Bytes input = records(2000, 20, 10, ulSeed) + "xyz";
        ASSERT_EQ(sort(input, 20, 10), 0);
        const Bytes output = duvtest::readBytes(m_output);
        expectSorted(output, input.substr(0, 40000), 20, 10);
        const std::vector<Bytes> got = split(output, 20);
        for (size_t i = 1; i < got.size(); ++i) {
            if (got[i - 1].compare(10, 10, got[i], 10, 10) == 0) {
                // Position / 250 is the run a record came from: 249 lies in run 0, 250 in run 1.
                // The order of equal keys inside one run is left open.
                ASSERT_LE(position(got[i - 1]) / 250, position(got[i]) / 250);
            }
        }
        EXPECT_EQ(m_stArea.ulSize, 5000u);
        // After a merge, too, the buffer holds the start of the final output, here its first 250
        // records, and not the last run that was sorted.
        EXPECT_EQ(Bytes(reinterpret_cast<char*>(m_stArea.pbBuffer), 5000), output.substr(0, 5000));
    }
}

TEST_F(DuvExtSortTest, UnplannableInputMovesNothing) {
    duvSetSortRunLimit(100);
    const Bytes input = records(100, 12, 2, 6);
    // The same sizes as the 1200-byte row of the plan table. The refusal comes before any record
    // is moved, but the output file has been created by then.
    EXPECT_EQ(sort(input, 12, 2), 2);
    EXPECT_EQ(duvtest::readBytes(m_input), input);
    EXPECT_TRUE(duvtest::exists(m_output));
    EXPECT_EQ(duvtest::readBytes(m_output), "");
}

TEST(DuvMergeSortedRuns, SlicesWithoutARecordAreRefused) {
    const uint64_t aullOffsets[3] = {0, 20, 40};
    const uint32_t aulLengths[3] = {1, 1, 1};
    uint8_t abRead[50];
    uint8_t abOut[50];
    // 50 bytes shared by three runs leave 16 for each, less than one 20-byte record, so the merge
    // could make no progress and answers 2.
    EXPECT_EQ(duvMergeSortedRuns(-1, -1, 3, 20, 10, aullOffsets, aulLengths, 50, abRead, abOut), 2);
}

TEST_F(DuvExtSortTest, FailingStepsGiveTheirResults) {
    EXPECT_EQ(duvSortFixedLengthRecords(m_stArea, m_dir.file("none").c_str(), m_output.c_str(), 20, 10), 17);
    duvSetSortRunLimit(5000);
    // Pointers to members select which fault a row sets, so one loop serves all the steps.
    struct Fault {
        const char* pszStep;
        int64_t duvtest::FileFaults::*pllLimit;
        int duvtest::FileFaults::*piErrno;
        int32_t lResult;
    };
    const Fault faults[] = {
        {"read", &duvtest::FileFaults::readLimit, &duvtest::FileFaults::readErrno, 17},
        {"write", &duvtest::FileFaults::writeLimit, &duvtest::FileFaults::writeErrno, 18},
        {"seek", nullptr, &duvtest::FileFaults::seekErrno, 19},
    };
    const Bytes input = records(2000, 20, 10, 7);
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.pszStep);
        // Written again for each row, since a failed sort may already have put sorted runs into
        // the file.
        duvtest::writeBytes(m_input, input);
        duvtest::FileFaults clFaults;
        // Seeking has no byte limit, only an error number, hence the null pointer in its row.
        if (f.pllLimit != nullptr) clFaults.*f.pllLimit = 0;
        clFaults.*f.piErrno = EIO;
        EXPECT_EQ(duvSortFixedLengthRecords(m_stArea, m_input.c_str(), m_output.c_str(), 20, 10), f.lResult);
        // A failing step must still close each file the sort opened.
        EXPECT_EQ(clFaults.opens, clFaults.closes);
    }
}

}  // namespace
