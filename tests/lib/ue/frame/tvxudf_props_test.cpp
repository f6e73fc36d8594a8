// Decoders of the index properties and the access plan: every reason of the
// property string, the partition suffix, the error form, the plan.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/lib/ue/ue_test_util.h"
#include "tvxudf_props.h"

namespace {

using uetest::outcome;

std::string be16(int n) { return {static_cast<char>((n >> 8) & 0xFF), static_cast<char>(n & 0xFF)}; }

std::string counted(const std::string& bytes) { return be16(static_cast<int>(bytes.size())) + bytes; }

std::string z(const std::string& text) { return text + std::string(1, '\0'); }

std::string be32(uint32_t n) { return be16(static_cast<int>(n >> 16)) + be16(static_cast<int>(n & 0xFFFF)); }

// Version 1, local, nickname 'N', the partition (default "0005"), the
// number of partitions (2), the key length (0xFF04), then the given tail.
std::string head(const std::string& partition = "0005", int partitions = 2, uint32_t keyLength = 0xFF04) {
    return std::string("\x01\x01N", 3) + partition + be16(partitions) + std::string(7, '\0') +
           be32(keyLength);
}

std::string props(const std::string& work = counted(z("/work")),
                  const std::string& index = counted(z("/idx")),
                  const std::string& path = counted(z("/inst")),
                  const std::string& name = counted(z("inst1"))) {
    return head() + work + index + path + name;
}

struct Decoded {
    uint32_t rc;
    std::string outcome;
    TvxIndexProps props;
};

Decoded decode(const std::string& bytes) {
    TvxError err;
    Decoded d{};
    d.rc = TvxDecodeProps(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &d.props,
                          &err.ivErrorInfo);
    d.outcome = outcome(err.ivErrorInfo);
    return d;
}

class PropsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(hostSetPartitionNumber(3), 0); }
};

TEST_F(PropsTest, DecodesAndAppendsThePartitionSuffix) {
    const std::string bytes = props();
    const Decoded d = decode(bytes);
    ASSERT_EQ(d.rc, 0u) << d.outcome;
    EXPECT_EQ(d.outcome, "");
    EXPECT_STREQ(d.props.workDirectory, "/work/NODE0003");
    EXPECT_STREQ(d.props.indexDirectory, "/idx/NODE0003");
    EXPECT_STREQ(d.props.instancePath, "/inst");
    EXPECT_STREQ(d.props.instanceName, "inst1");
    EXPECT_EQ(d.props.version, 1);
    EXPECT_EQ(d.props.localFlag, 1);
    EXPECT_EQ(d.props.nicknameFlag, 'N');
    EXPECT_EQ(std::string(d.props.partitionText, 4), "0005");
    EXPECT_EQ(d.props.partitionCount, 2);
    EXPECT_EQ(d.props.keyLength, 0xFF04);
}

TEST_F(PropsTest, EveryFailureHasItsReason) {
    const std::string longest(246, 'd');
    const struct {
        const char* name;
        std::string bytes;
        std::string outcome;
    } cases[] = {
        {"version 2", std::string("\x02") + props().substr(1), "103/13"},
        {"21 bytes", props().substr(0, 21), "103/9"},
        {"empty", "", "103/9"},
        {"work length 0", props(be16(0)), "103/1"},
        {"work length past the end", head() + be16(40) + "/w", "103/1"},
        {"work too long for the suffix", props(counted(z("/" + longest))), "103/1"},
        {"work without NUL", props(counted("/work")), "103/3"},
        {"work relative", props(counted(z("work/x"))), "103/14"},
        {"work climbs", props(counted(z("/work/../etc"))), "103/14"},
        {"no index length", head() + counted(z("/work")), "103/10"},
        {"index length 0", props(counted(z("/work")), be16(0)), "103/2"},
        {"index too long", props(counted(z("/work")), counted(z("/" + longest))), "103/2"},
        {"index without NUL", props(counted(z("/work")), counted("/idx")), "103/4"},
        {"index with a dot", props(counted(z("/work")), counted(z("/idx/./x"))), "103/15"},
        {"no path length", head() + counted(z("/work")) + counted(z("/idx")), "103/11"},
        {"path length past the end", head() + counted(z("/work")) + counted(z("/idx")) + be16(9) + "/i",
         "103/5"},
        {"path without NUL", props(counted(z("/work")), counted(z("/idx")), counted("/inst")), "103/6"},
        {"no name length", head() + counted(z("/work")) + counted(z("/idx")) + counted(z("/inst")), "103/12"},
        {"name length 0", props(counted(z("/work")), counted(z("/idx")), counted(z("/inst")), be16(0)),
         "103/7"},
        {"name without NUL",
         props(counted(z("/work")), counted(z("/idx")), counted(z("/inst")), counted("i")), "103/8"},
        // Fixed fields no index of the host has.
        {"partition not digits", head("abcd") + props().substr(20), "103/16"},
        {"partition with a blank", head("000 ") + props().substr(20), "103/16"},
        {"1001 partitions", head("0005", 1001) + props().substr(20), "103/17"},
        {"65535 partitions", head("0005", 65535) + props().substr(20), "103/17"},
        {"key length -1", head("0005", 2, 0xFFFFFFFF) + props().substr(20), "103/18"},
        {"key length 65536", head("0005", 2, 0x10000) + props().substr(20), "103/18"},
    };
    for (const auto& c : cases) {
        const Decoded d = decode(c.bytes);
        EXPECT_EQ(d.rc, 1u) << c.name;
        EXPECT_EQ(d.outcome, c.outcome) << c.name;
    }
    // The bounds themselves decode.
    for (const std::string& bounds : {head("0999", 1000, 65535), head("0000", 0, 0)})
        EXPECT_EQ(decode(bounds + props().substr(20)).rc, 0u);
    // The longest directory that fits: 246 bytes and the suffix.
    const Decoded fits = decode(props(counted(z(longest.substr(1).insert(0, "/")))));
    EXPECT_EQ(fits.rc, 0u) << fits.outcome;
    EXPECT_EQ(std::strlen(fits.props.workDirectory), 255u);
}

TEST_F(PropsTest, AFailureLeavesTheDirectoriesEmpty) {
    const Decoded d = decode(props(counted(z("/work")), counted("/idx")));
    EXPECT_EQ(d.rc, 1u);
    EXPECT_STREQ(d.props.indexDirectory, "");
    EXPECT_STREQ(d.props.instancePath, "");
}

TEST(PropsErrorForm, TwoTextsOrTheirReasons) {
    const struct {
        const char* name;
        std::string bytes;
        std::string outcome;
    } cases[] = {
        {"both", counted(z("why")) + counted(z("detail")), ""},
        {"first past the end", be16(10) + "ab", "103/7"},
        {"first longer than the buffer", counted(z(std::string(256, 'x'))) + counted(z("d")), "103/7"},
        {"first without NUL", counted("why") + counted(z("d")), "103/9"},
        {"second missing", counted(z("why")), "103/8"},
        {"second without NUL", counted(z("why")) + counted("d"), "103/10"},
    };
    for (const auto& c : cases) {
        TvxError err;
        TvxIndexProps p{};
        const uint32_t rc = TvxDecodePropsErrInfo(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                                  c.bytes.size(), &p, &err.ivErrorInfo);
        EXPECT_EQ(rc, c.outcome.empty() ? 0u : 1u) << c.name;
        EXPECT_EQ(outcome(err.ivErrorInfo), c.outcome) << c.name;
        if (c.outcome.empty()) {
            EXPECT_STREQ(p.workDirectory, "why");
            EXPECT_STREQ(p.indexDirectory, "detail");
        }
    }
}

TEST(PropsExtInfo, CopiesTheHeadOrRefusesVersionZero) {
    const std::string bytes = props();
    TvxError err;
    TvxIndexProps p{};
    ASSERT_EQ(
        TvxDecodePropsExtInfo(reinterpret_cast<const unsigned char*>(bytes.data()), 9, &p, &err.ivErrorInfo),
        0u);
    EXPECT_EQ(p.nicknameFlag, 'N');
    EXPECT_EQ(std::string(p.partitionText, 4), "0005");
    EXPECT_EQ(p.partitionCount, 2);

    const std::string zero = std::string("\0", 1) + bytes.substr(1);
    EXPECT_EQ(TvxDecodePropsExtInfo(reinterpret_cast<const unsigned char*>(zero.data()), zero.size(), &p,
                                    &err.ivErrorInfo),
              1u);
    EXPECT_EQ(outcome(err.ivErrorInfo), "103/1");
    TvxError shortErr;
    EXPECT_EQ(TvxDecodePropsExtInfo(reinterpret_cast<const unsigned char*>(bytes.data()), 8, &p,
                                    &shortErr.ivErrorInfo),
              1u);
    EXPECT_EQ(outcome(shortErr.ivErrorInfo), "103/2");
}

// A plan argument as the host hands it over: 16-bit length, then bytes.
std::vector<char> argument(const std::string& bytes) {
    std::vector<char> arg(sizeof(HostBinary) + bytes.size());
    auto* binary = reinterpret_cast<HostBinary*>(arg.data());
    binary->length = static_cast<uint16_t>(bytes.size());
    std::memcpy(binary->data, bytes.data(), bytes.size());
    return arg;
}

template <typename T>
void put(std::string& bytes, size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

TEST(Plan, DecodesAHandBuiltPlanFieldByField) {
    std::string bytes(104, '\0');
    bytes[0] = 'A';
    std::memcpy(bytes.data() + 1, "MYINDEX", 7);
    bytes[20] = 'Y';
    bytes[24] = 1;
    put<int32_t>(bytes, 28, 3);
    put<int32_t>(bytes, 32, 7);
    bytes[36] = 1;
    put<int32_t>(bytes, 40, 4);
    put<int32_t>(bytes, 44, 70);
    bytes[48] = 1;
    put<int32_t>(bytes, 52, 5);
    put<double>(bytes, 56, 0.25);
    put<int32_t>(bytes, 68, 2);
    put<double>(bytes, 72, 0.75);
    bytes[80] = 1;
    put<int32_t>(bytes, 84, 100);
    put<int32_t>(bytes, 88, 5000);
    put<int32_t>(bytes, 92, -20);
    put<int32_t>(bytes, 96, 0x11);
    bytes.resize(100);
    bytes += "\"cond\"";
    bytes += std::string(4, '\0');

    const int64_t blocks = hostMemBlocksInUse();
    const std::vector<char> arg = argument(bytes);
    TvxError err;
    TvxSearchPlan* plan = nullptr;
    ASSERT_EQ(TvxDecodePlan(reinterpret_cast<const HostBinary*>(arg.data()), &plan, &err.ivErrorInfo), 0u);
    ASSERT_NE(plan, nullptr);
    EXPECT_STREQ(plan->indexName, "MYINDEX");
    EXPECT_EQ(plan->primaryKey, 'Y');
    EXPECT_EQ(plan->matchLower.active, 1);
    EXPECT_EQ(plan->matchLower.comparison, 3);
    EXPECT_EQ(plan->matchLower.bound, 7);
    EXPECT_EQ(plan->matchUpper.comparison, 4);
    EXPECT_EQ(plan->matchUpper.bound, 70);
    EXPECT_EQ(plan->scoreLower.comparison, 5);
    EXPECT_EQ(plan->scoreLower.bound, 0.25);
    EXPECT_EQ(plan->scoreUpper.comparison, 2);
    EXPECT_EQ(plan->scoreUpper.bound, 0.75);
    EXPECT_EQ(plan->emptyResult, 1);
    EXPECT_EQ(plan->resultLimit, 100);
    EXPECT_EQ(plan->expansionLimit, 5000);
    EXPECT_EQ(plan->stopSearch, -20);
    EXPECT_EQ(plan->conditionFlags, 0x11);
    EXPECT_STREQ(plan->condition, "\"cond\"");
    hostMemFree(plan);
    EXPECT_EQ(hostMemBlocksInUse(), blocks);
}

TEST(Plan, EmptyVersionAndLength) {
    const int64_t blocks = hostMemBlocksInUse();
    const struct {
        const char* name;
        std::string bytes;
        std::string outcome;
    } cases[] = {
        {"length 0", "", ""},
        {"version B", "B" + std::string(103, '\0'), "103/2"},
        {"shorter than the fixed part", "A" + std::string(50, '\0'), "103/3"},
    };
    for (const auto& c : cases) {
        const std::vector<char> arg = argument(c.bytes);
        TvxError err;
        TvxSearchPlan* plan = reinterpret_cast<TvxSearchPlan*>(1);
        const uint32_t rc =
            TvxDecodePlan(reinterpret_cast<const HostBinary*>(arg.data()), &plan, &err.ivErrorInfo);
        EXPECT_EQ(rc, c.outcome.empty() ? 0u : 1u) << c.name;
        EXPECT_EQ(plan, nullptr) << c.name;
        EXPECT_EQ(outcome(err.ivErrorInfo), c.outcome) << c.name;
    }
    hostMemSetFailAfter(0);
    const std::vector<char> arg = argument("A" + std::string(103, '\0'));
    TvxError err;
    TvxSearchPlan* plan = nullptr;
    EXPECT_EQ(TvxDecodePlan(reinterpret_cast<const HostBinary*>(arg.data()), &plan, &err.ivErrorInfo), 1u);
    hostMemSetFailAfter(-1);
    EXPECT_EQ(outcome(err.ivErrorInfo), "105/1");
    EXPECT_EQ(hostMemBlocksInUse(), blocks);
}

}  // namespace
