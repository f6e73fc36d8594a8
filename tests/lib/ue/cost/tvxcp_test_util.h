// The host's side of one optimization: a cost-function record filled as the
// optimizer fills it, the four calls, and what the plan call handed out.
#ifndef TESTS_LIB_UE_COST_TVXCP_TEST_UTIL_H
#define TESTS_LIB_UE_COST_TVXCP_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/host_routine.h"
#include "tvxcp_cost.h"

namespace cptest {

// A requirement with its comparison value kept alive by the optimization.
struct Requirement {
    int32_t field;
    int32_t relop;
    std::string value;  // the value's bytes
    float sel = 1.0f, tsel = 1.0f;
};
inline std::string int32Value(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }
inline std::string doubleValue(double v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }
inline Requirement count(int32_t relop, int32_t v) { return {2, relop, int32Value(v)}; }
inline Requirement match(int32_t relop, int32_t v) { return {1, relop, int32Value(v)}; }
inline Requirement score(int32_t relop, double v) { return {3, relop, doubleValue(v)}; }
inline Requirement key(int32_t relop, const std::string& v = "", float sel = 1.0f, float tsel = 1.0f) {
    return {0, relop, v, sel, tsel};
}

// What one plan call handed out, copied before the plan end frees it.
struct Planned {
    int32_t rc = -1;
    std::string plan;
    std::vector<int32_t> accepted;  // the indexes; empty without a list
    bool hasList = false;
    int32_t maxRows = 0;
    float cardinality = 0, tcardinality = 0, cpu = 0, io = 0, firstCpu = 0, firstIo = 0, comm = 0, recpu = 0,
          reio = 0;
};

class Optimization {
public:
    Optimization() {
        std::memset(&record, 0, sizeof record);
        record.ccsid = 1208;
        record.partitions = 1;
    }
    std::string indexName = "IX1";
    std::string properties;
    std::string argument = "\"apple\"";
    std::string instance = "INST";
    std::string database = "SAMPLE";
    std::vector<Requirement> requirements;
    HostCostRecord record;

    int32_t call(int32_t mode) {
        requirementRecords.clear();
        for (const Requirement& r : requirements)
            requirementRecords.push_back(
                {r.field, r.relop, r.value.data(), static_cast<int32_t>(r.value.size()), r.sel, r.tsel});
        record.callMode = mode;
        record.indexName = indexName.data();
        record.indexNameLength = static_cast<int32_t>(indexName.size());
        record.properties = properties.empty() ? nullptr : properties.data();
        record.propertiesLength = static_cast<int32_t>(properties.size());
        record.searchArgument = argument.data();
        record.searchArgumentLength = static_cast<int32_t>(argument.size());
        record.instanceName = instance.data();
        record.instanceNameLength = static_cast<int32_t>(instance.size());
        record.databaseName = database.data();
        record.databaseNameLength = static_cast<int32_t>(database.size());
        record.requirementCount = static_cast<int32_t>(requirementRecords.size());
        record.requirements = requirementRecords.empty() ? nullptr : requirementRecords.data();
        return TvxTextCost(&record);
    }

    // A plan call and what it handed out.
    Planned plan() {
        Planned p;
        p.rc = call(HOST_COST_CALL_PLAN);
        if (record.plan != nullptr) p.plan.assign(record.plan, static_cast<size_t>(record.planLength));
        if (record.accepted != nullptr) {
            p.hasList = true;
            p.accepted.assign(record.accepted + 1, record.accepted + 1 + record.accepted[0]);
        }
        p.maxRows = record.maxRows;
        p.cardinality = record.cardinality;
        p.tcardinality = record.tcardinality;
        p.cpu = record.costCpu;
        p.io = record.costIo;
        p.firstCpu = record.costFirstCpu;
        p.firstIo = record.costFirstIo;
        p.comm = record.costComm;
        p.recpu = record.costRecpu;
        p.reio = record.costReio;
        return p;
    }

    // First call, one plan call, plan end and final; checks that the
    // optimization leaves no host block behind.
    Planned run() {
        const int64_t before = hostMemBlocksInUse();
        Planned p;
        p.rc = call(HOST_COST_CALL_FIRST);
        if (p.rc != 0) return p;
        p = plan();
        EXPECT_EQ(call(HOST_COST_CALL_PLAN_END), 0);
        EXPECT_EQ(call(HOST_COST_CALL_FINAL), 0);
        EXPECT_EQ(hostMemBlocksInUse(), before) << "host blocks left by the optimization";
        return p;
    }

private:
    std::vector<HostCostRequirement> requirementRecords;
};

// An optimization of the argument over the index of a search world
// (tests/lib/ue/tvxue_search_fixture.h), whose index and database names are
// the record's own.
template <class World>
Optimization optimizationOver(const World& world, const std::string& argument) {
    Optimization o;
    o.properties = world.props();
    o.instance = world.instance();
    o.argument = argument;
    return o;
}

inline const TvxSearchPlan& planOf(const Planned& p) {
    return *reinterpret_cast<const TvxSearchPlan*>(p.plan.data());
}

}  // namespace cptest

#endif
