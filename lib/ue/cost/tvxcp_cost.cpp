/* The optimizer's cost function: the scratch objects of one optimization,
 * the requirement rules, the access plan, the estimates and the test-mode
 * report. */
#include "tvxcp_cost.h"

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/host.h"
#include "hvkapi.h"
#include "tvxcp_memo.h"
#include "tvxlm.h"
#include "tvxsa_compile.h"
#include "tvxudf_authority.h"
#include "tvxudf_lock.h"
#include "tvxudf_partition.h"
#include "tvxudf_props.h"
#include "tvxudf_testmode.h"

// The values are positional and must follow the order of the members in the struct. firstCall also
// walks the struct as a row of floats, so a new constant has to fit the test value numbering too.
const TvxCostConstants kTvxCostDefaults = {0.01f, 100.0f,     10000.0f, 20000.0f, 200000.0f, 10.0f,
                                           1.0f,  1000000.0f, 10000.0f, 0.001f,   0.0f};

namespace {

// Names the caller in the trace of the lock release.
constexpr uint64_t kFnSelectivity = 0x1B001201;

// takeRequirements accepts the range from kCmpEqual to kCmpNotEqual, so the codes must stay
// consecutive with these two at the ends.
constexpr int32_t kCmpEqual = 0;
constexpr int32_t kCmpLess = 1;
constexpr int32_t kCmpLessEqual = 2;
constexpr int32_t kCmpGreater = 3;
constexpr int32_t kCmpGreaterEqual = 4;
constexpr int32_t kCmpNotEqual = 5;

// planCall refuses a longer index name with 101 instead of cutting it, and the report prints at
// most as many characters.
constexpr size_t kMaxPlanIndexName = 19;
// Returned by the first call when the expected cardinality of the test header cannot be used as a
// count.
constexpr int32_t kBadTestValue = 102;
// Sizes the buffers for the instance and database names and bounds the lengths accepted for them.
constexpr int32_t kMaxNameLength = 128;

// The scratch lies inside the host's record, which is how pointers and statistics last from one
// call to the next. firstCall has to prepare it before it can be read.
TvxCostScratch* scratchOf(HostCostRecord* record) {
    return reinterpret_cast<TvxCostScratch*>(record->scratch);
}

template <typename T>
bool passes(T value, int32_t comparison, T bound) {
    // Codes outside the first five count as "not equal".
    switch (comparison) {
        case kCmpEqual:
            return value == bound;
        case kCmpLess:
            return value < bound;
        case kCmpLessEqual:
            return value <= bound;
        case kCmpGreater:
            return value > bound;
        case kCmpGreaterEqual:
            return value >= bound;
        default:
            return !(value == bound);
    }
}

/* Takes the new comparison unless the active filter of that side is the
 * tighter one; true when the new bound cannot meet the other side. */
template <typename Filter, typename T>
bool setFilter(Filter* side, const Filter* other, int32_t comparison, T bound) {
    // A new bound replaces an active one only if it passes the active comparison. With ">= 5"
    // active, ">= 3" is dropped because 3 >= 5 fails, ">= 8" is taken, and "> 5" is taken as well
    // because 5 >= 5 holds. With "> 5" active, ">= 5" is dropped.
    if (!(side->active && !passes<T>(bound, side->comparison, side->bound))) {
        side->comparison = comparison;
        side->bound = bound;
        side->active = 1;
    }
    // The other side is tested even when inactive, so it must hold its widest limit, which
    // planCall sets beforehand. With an upper limit of "<= 6", a new lower bound of 8 fails and
    // the result is empty.
    return !passes<T>(bound, other->comparison, other->bound);
}

// The pointer is cleared with the block, so a later release finds null instead of a block already
// given back.
void freeBlock(char** block) {
    hostMemFree(*block);
    *block = nullptr;
}

// Also called when firstCall got only some of its blocks, so each pointer here may be null. The
// query is not freed, because it points into searchArgument. Clearing the scratch makes a later
// planCall return 1 at its null checks.
void releaseScratch(TvxCostScratch* s) {
    hostMemFree(s->accepted);
    hostMemFree(s->plan);
    hostMemFree(s->indexName);
    hostMemFree(s->searchArgument);
    hostMemFree(s->condition);
    hostMemFree(s->propsFront);
    hostMemFree(s->statistics);
    hostMemFree(s->testRecord);
    hostMemFree(s->constants);
    std::memset(s, 0, sizeof *s);
}

char* copyText(const char* bytes, int32_t length) {
    // A null text or a negative length gives an empty string, so a null result means that memory
    // ran out.
    const size_t n = bytes == nullptr || length < 0 ? 0 : static_cast<size_t>(length);
    char* copy = static_cast<char*>(hostMemAlloc(n + 1, __FILE__, __LINE__));
    if (copy == nullptr) return nullptr;
    if (n > 0) std::memcpy(copy, bytes, n);
    copy[n] = '\0';
    return copy;
}

int32_t firstCall(HostCostRecord* record) {
    // Cleared before the first allocation, so that releaseScratch sees null for whatever was not
    // obtained.
    std::memset(record->scratch, 0, sizeof record->scratch);
    // The later calls compare this length to tell whether the first call has prepared the record.
    record->scratchLength = HOST_COST_SCRATCH_SIZE;
    TvxCostScratch* s = scratchOf(record);
    s->plan = static_cast<char*>(hostGetMemoryBlock(kTvxCostPlanSize, __FILE__, __LINE__));
    s->indexName = copyText(record->indexName, record->indexNameLength);
    s->searchArgument = copyText(record->searchArgument, record->searchArgumentLength);
    s->statistics =
        static_cast<TvxCostStatistics*>(hostGetMemoryBlock(sizeof(TvxCostStatistics), __FILE__, __LINE__));
    s->testRecord =
        static_cast<TvxTestRecord*>(hostGetMemoryBlock(sizeof(TvxTestRecord), __FILE__, __LINE__));
    s->constants =
        static_cast<TvxCostConstants*>(hostGetMemoryBlock(sizeof(TvxCostConstants), __FILE__, __LINE__));
    s->propsFront =
        static_cast<TvxIndexProps*>(hostGetMemoryBlock(sizeof(TvxIndexProps), __FILE__, __LINE__));
    // The allocations are checked together; if one failed, the others are released and 2 is
    // returned.
    if (s->plan == nullptr || s->indexName == nullptr || s->searchArgument == nullptr ||
        s->statistics == nullptr || s->testRecord == nullptr || s->constants == nullptr ||
        s->propsFront == nullptr) {
        releaseScratch(s);
        return 2;
    }

    TvxCostStatistics* st = s->statistics;
    s->query = s->searchArgument;
    // The query is passed by address, so the check can move it within the argument. searchArgument
    // keeps the start of the block, for freeing and for the reports.
    st->testMode = TvxUDFCheckForTestMode(&s->query, s->testRecord);
    *s->constants = kTvxCostDefaults;
    st->expectGiven = 0;
    if (st->testMode) {
        /* The header's settings hold for this optimization only: the copy
         * changes, the process's constants do not. */
        float* constant = &s->constants->defaultSelectivity;
        // The value's number is the index itself, so the members from defaultSelectivity on must
        // be floats in the order of these numbers. Values the header did not set keep their
        // defaults.
        for (int v = TVX_TEST_DEFAULT_SELECTIVITY; v <= TVX_TEST_MINCARDINALITY; ++v)
            if (s->testRecord->set[v]) constant[v] = s->testRecord->values[v];
        st->expectGiven = s->testRecord->set[TVX_TEST_EXPECT_CARDINALITY];
        TvxUDFWriteTestFile(s->testRecord, "\n\n============\n\nCost-Function: Text_First with query: %s\n",
                            s->searchArgument);
        // The expected hits stand for the total of documents too, a 32-bit
        // count: a value beyond it (or not a number) is refused.
        const float expected = s->testRecord->values[TVX_TEST_EXPECT_CARDINALITY];
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        // The upper limit is exclusive because 2147483647 has no exact float. computeStatistics
        // later casts the value to 32 bits and relies on this check.
        if (st->expectGiven && !(expected >= -2147483648.0f && expected < 2147483648.0f)) {
            TvxUDFWriteTestFile(s->testRecord,
                                "Cost-Function: EXPECT_CARDINALITY(%e) is no count of documents\n",
                                static_cast<double>(expected));
            // Comes after the message, because it frees the test record that the message is
            // written through.
            releaseScratch(s);
            return kBadTestValue;
        }
    }
    st->conditionFlags = 0;
    st->resultLimit = 0;
    st->expansionLimit = -1;
    st->stopSearch = 0;
    // -1 stands for "not known" here and in expectedHits; estimate tests for it and falls back to
    // the default constants.
    st->totalDocuments = -1;
    st->expectedHits = -1.0f;
    // Makes the first plan call that needs statistics compute them.
    st->computed = 0;
    s->condition = nullptr;
    return 0;
}

// Lives for one plan call. The selectivities start at 1 and change only when the primary key
// requirement is taken.
struct PlanState {
    TvxSearchPlan* plan;
    float optSel = 1.0f;
    float optTsel = 1.0f;
};

/* The requirement rules; 0, or 5 for an unknown column or comparison. */
int32_t takeRequirements(HostCostRecord* record, TvxCostScratch* s, PlanState* ps) {
    TvxSearchPlan* plan = ps->plan;
    // Element 0 is the count and the indexes of the accepted requirements follow, so the count
    // must start at 0 and the list needs one element more than there are requirements.
    int32_t* accepted = s->accepted;
    for (int32_t i = 0; i < record->requirementCount; ++i) {
        const HostCostRequirement& r = record->requirements[i];
        // An empty result meets whatever else is asked, so the remaining requirements are accepted
        // unread. Those on field 0 are the exception and are left out.
        if (plan->emptyResult) {
            if (r.field != 0) accepted[++accepted[0]] = i;
            continue;
        }
        if (r.field < 0 || r.field > 3 || r.relop < kCmpEqual || r.relop > kCmpNotEqual) return 5;
        switch (r.field) {
            case 0:
                // The key is taken once, for an equality without a constant value, unless test
                // mode switched this off. Here and below, "continue" leaves the requirement out of
                // the accepted list.
                if (plan->primaryKey == 'Y' || r.relop != kCmpEqual || r.cvlength != 0 ||
                    s->testRecord->primaryKeyPushdownDisabled)
                    continue;
                plan->primaryKey = 'Y';
                ps->optSel = r.opt_sel;
                ps->optTsel = r.opt_tsel;
                break;
            // The column is treated as 1 in each hit, so a comparison with a constant is either
            // met by all of them or by none. "< 1" and "= 0" give an empty result; "< 2" holds and
            // needs no filter in the plan.
            case 1: {
                if (r.cvlength != 4 || r.value == nullptr) continue;
                int32_t v;
                // Copied bytewise, so the host's value need not be aligned for its type.
                std::memcpy(&v, r.value, sizeof v);
                bool empty = false;
                switch (r.relop) {
                    case kCmpEqual:
                        empty = v != 1;
                        break;
                    case kCmpLess:
                        empty = v < 2;
                        break;
                    case kCmpLessEqual:
                        empty = v < 1;
                        break;
                    case kCmpGreater:
                        empty = v >= 1;
                        break;
                    case kCmpGreaterEqual:
                        empty = v >= 2;
                        break;
                    default:
                        empty = v == 1;
                        break;
                }
                if (empty) plan->emptyResult = 1;
                break;
            }
            case 2: {
                // Equality and inequality are not accepted here, because the plan holds just one
                // lower and one upper limit.
                if (r.cvlength != 4 || r.value == nullptr || r.relop == kCmpEqual || r.relop == kCmpNotEqual)
                    continue;
                int32_t v;
                std::memcpy(&v, r.value, sizeof v);
                // A hit has at least one match, so "< 1" or "<= 0" can never be met, while "< 2"
                // can and becomes the upper limit.
                if ((r.relop == kCmpLess && v < 2) || (r.relop == kCmpLessEqual && v < 1)) {
                    plan->emptyResult = 1;
                } else {
                    const bool lower = r.relop == kCmpGreater || r.relop == kCmpGreaterEqual;
                    TvxPlanCountFilter* side = lower ? &plan->matchLower : &plan->matchUpper;
                    const TvxPlanCountFilter* other = lower ? &plan->matchUpper : &plan->matchLower;
                    // The limit is combined with an earlier one on the same side. "> 3" followed
                    // by "> 7" leaves 7, and a "< 5" after that makes the result empty.
                    if (setFilter(side, other, r.relop, v)) plan->emptyResult = 1;
                }
                break;
            }
            default: {
                if (r.cvlength != 8 || r.value == nullptr || r.relop == kCmpEqual || r.relop == kCmpNotEqual)
                    continue;
                double v;
                std::memcpy(&v, r.value, sizeof v);
                const bool upper = r.relop == kCmpLess || r.relop == kCmpLessEqual;
                // Scores are taken to lie above 0 and up to 1: "<= 0.0" and "> 1.0" give an empty
                // result, while ">= 1.0" can still be met.
                if ((upper && v <= 0.0) || (r.relop == kCmpGreater && v >= 1.0) ||
                    (r.relop == kCmpGreaterEqual && v > 1.0)) {
                    plan->emptyResult = 1;
                } else {
                    TvxPlanScoreFilter* side = upper ? &plan->scoreUpper : &plan->scoreLower;
                    const TvxPlanScoreFilter* other = upper ? &plan->scoreLower : &plan->scoreUpper;
                    if (setFilter(side, other, r.relop, v)) plan->emptyResult = 1;
                }
                break;
            }
        }
        // Reached by requirements that were taken, including one that has just made the result
        // empty.
        accepted[++accepted[0]] = i;
    }
    return 0;
}

uint32_t selectivity(HostCostRecord* record, TvxCostScratch* s) {
    TvxCostStatistics* st = s->statistics;
    // The answers go straight into the scratch, so whatever is set before a failure stays there
    // for planCall. The query passed is the one firstCall left after its test-mode check.
    return TvxTextCostGetSelectivity(
        s->query, s->testRecord, st->testMode, reinterpret_cast<const unsigned char*>(record->properties),
        record->properties == nullptr || record->propertiesLength < 0
            ? 0
            : static_cast<size_t>(record->propertiesLength),
        s->indexName, record->instanceName, record->instanceNameLength, record->databaseName,
        record->databaseNameLength, record->ccsid, &s->condition, &st->resultLimit, &st->expansionLimit,
        &st->expectedHits, &st->totalDocuments, &st->stopSearch, &st->conditionFlags, s->propsFront);
}

void computeStatistics(HostCostRecord* record, TvxCostScratch* s) {
    TvxCostStatistics* st = s->statistics;
    // A given count replaces both the compile and the engine. The condition then stays null, and
    // the plan carries no condition text.
    if (st->expectGiven) {
        st->expectedHits = s->testRecord->values[TVX_TEST_EXPECT_CARDINALITY];
        st->totalDocuments = static_cast<int32_t>(s->testRecord->values[TVX_TEST_EXPECT_CARDINALITY]);
        return;
    }
    // 8 means that the engine itself was asked and failed, and only that is tried again elsewhere.
    // After other failures the counts stay at -1 and estimate uses the defaults.
    if (selectivity(record, s) != 8) return;
    const int32_t own = TvxProcessPartition();
    if (own < 0) return;
    /* The engine failed here: once more on the partition that holds the
     * index. The switch sets XDQNODE and the host's number back. */
    char partitionText[5];
    // Copied before the retry, which fills propsFront anew, and given its own NUL for the report.
    std::memcpy(partitionText, s->propsFront->partitionText, 4);
    partitionText[4] = '\0';
    TvxPartitionSwitch partitionSwitch;
    if (partitionSwitch.to(s->propsFront->partitionText) != 0) return;
    // The retry starts by freeing the condition of the first try. If it fails too, the counts stay
    // unknown and the plan is still made.
    const uint32_t rc = selectivity(record, s);
    if (st->testMode) {
        char ownText[12];
        std::snprintf(ownText, sizeof ownText, "%d", own);
        TvxUDFWriteTestFile(s->testRecord,
                            "Cost-Function: Get Statistics from node %s instead %s returns %d\n",
                            partitionText, ownText, static_cast<int>(rc));
    }
}

void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// One call adds at most 511 bytes; a longer text is cut. That is why the condition is added with
// += in debugReport.
void appendf(std::string& out, const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // A negative result is a formatting error and adds nothing.
    if (n > 0)
        out.append(buffer,
                   static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

void appendBytes(std::string& out, const char* bytes, int32_t length) {
    for (int32_t i = 0; bytes != nullptr && i < length; ++i) {
        // isprint needs a value in the range of unsigned char. Other bytes become '.', so the
        // binary plan does not disturb the text file.
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        out.push_back(std::isprint(c) ? static_cast<char>(c) : '.');
    }
}

// Builds the whole report in memory and writes it once. It prints the values the record holds at
// that moment, so it has to run after estimate and testModeReturns.
void debugReport(const HostCostRecord* record, const TvxCostScratch* s) {
    std::string r;
    r += "\nInput Parameters:\n";
    appendf(r, "  call mode: %d\n", record->callMode);
    appendf(r, "  number of nodes: %d\n", record->partitions);
    appendf(r, "  index name: %.15s (length: %d)\n", s->indexName, record->indexNameLength);
    r += "  index props: ";
    appendBytes(r, record->properties, record->propertiesLength);
    appendf(r, " (length: %d)\n", record->propertiesLength);
    appendf(r, "  search arg: %s (length: %d)\n", s->searchArgument, record->searchArgumentLength);
    appendf(r, "  query reqs: %d\n", record->requirementCount);
    for (int32_t i = 0; record->requirements != nullptr && i < record->requirementCount; ++i) {
        const HostCostRequirement& q = record->requirements[i];
        appendf(r, "     field: %d relop: %d cvlength: %d opt_sel: %e opt_tsel: %e\n", q.field, q.relop,
                q.cvlength, static_cast<double>(q.opt_sel), static_cast<double>(q.opt_tsel));
    }
    appendf(r, "  CCSID: %d\n", record->ccsid);
    r += "Output Parameters:\n";
    r += "  plan (raw data): ";
    appendBytes(r, record->plan, record->planLength);
    appendf(r, " (length: %d)\n", record->planLength);
    // Reads the block that record->plan points to, so the raw bytes above and the details below
    // show the same plan.
    const TvxSearchPlan* p = reinterpret_cast<const TvxSearchPlan*>(s->plan);
    r += "  plan (details):\n";
    appendf(r, "    version: %c\n", p->version);
    appendf(r, "    Indexname: %.19s\n", p->indexName);
    appendf(r, "    Primarykey-Flag: %c\n", p->primaryKey);
    appendf(r, "    Matches -- lower limit: %d, %d, %d\n", p->matchLower.active, p->matchLower.comparison,
            p->matchLower.bound);
    appendf(r, "    Matches -- upper limit: %d, %d, %d\n", p->matchUpper.active, p->matchUpper.comparison,
            p->matchUpper.bound);
    appendf(r, "    Score -- lower limit: %d, %d, %lf\n", p->scoreLower.active, p->scoreLower.comparison,
            p->scoreLower.bound);
    appendf(r, "    Score -- upper limit: %d, %d, %lf\n", p->scoreUpper.active, p->scoreUpper.comparison,
            p->scoreUpper.bound);
    appendf(r, "    Empty Result Flag: %d\n", p->emptyResult);
    appendf(r, "    Result limit: %d\n", p->resultLimit);
    r += "    HVK-Query: ";
    // Read up to a NUL that was never copied: it comes from the cleared plan block and the room
    // check in planCall.
    r += p->condition;
    r += "\n";
    appendf(r, "  max rows: %d\n", record->maxRows);
    appendf(r, "  cost cpu: %e\n", static_cast<double>(record->costCpu));
    appendf(r, "  cost io: %e\n", static_cast<double>(record->costIo));
    appendf(r, "  cost firstcpu: %e\n", static_cast<double>(record->costFirstCpu));
    appendf(r, "  cost firstio: %e\n", static_cast<double>(record->costFirstIo));
    appendf(r, "  cost comm: %e\n", static_cast<double>(record->costComm));
    appendf(r, "  cost recpu: %e\n", static_cast<double>(record->costRecpu));
    appendf(r, "  cost reio: %e\n", static_cast<double>(record->costReio));
    appendf(r, "  cardinality: %e\n", static_cast<double>(record->cardinality));
    appendf(r, "  tcardinality: %e\n", static_cast<double>(record->tcardinality));
    // planCall sets the list in the record just before the report; without requirements it is null
    // and counts as 0.
    const int32_t count = record->accepted == nullptr ? 0 : record->accepted[0];
    appendf(r, "  preds accepted: %d (", count);
    for (int32_t i = 1; i <= count; ++i) appendf(r, " %d ", record->accepted[i]);
    r += ")\n";
    // These are this optimization's own copies, so settings from the test header show up here in
    // place of the defaults.
    const TvxCostConstants& c = *s->constants;
    r += "To simulate a certain cardinality of the text search use:\n";
    r += " - EXPECT_CARDINALITY(?)\n";
    r += "The following constants influence the cost calculations:\n";
    r += " - PRIMKEY_PUSHDOWN_DISABLED\n";
    appendf(r, " - DEFAULT_SELECTIVITY(%f)\n", static_cast<double>(c.defaultSelectivity));
    appendf(r, " - DEFAULT_NB_DOCS(%f)\n", static_cast<double>(c.defaultNbDocs));
    appendf(r, " - CPU_BASE (%f)\n", static_cast<double>(c.cpuBase));
    appendf(r, " - RECPU_NO_JOIN_PRED(%f)\n", static_cast<double>(c.recpuNoJoinPred));
    appendf(r, " - RECPU_JOIN_PRED(%f)\n", static_cast<double>(c.recpuJoinPred));
    appendf(r, " - IO_BASE(%f)\n", static_cast<double>(c.ioBase));
    appendf(r, " - IO_PER_RESULT(%f)\n", static_cast<double>(c.ioPerResult));
    appendf(r, " - FIRSTCPU_BASE(%f)\n", static_cast<double>(c.firstcpuBase));
    appendf(r, " - FIRSTCPU_PER_RESULT(%f)\n", static_cast<double>(c.firstcpuPerResult));
    appendf(r, " - MINCOST(%f)\n", static_cast<double>(c.minCost));
    appendf(r, " - MINCARDINALITY(%f)\n", static_cast<double>(c.minCardinality));
    r += "Those values get returned as is to the optimizer:\n";
    r += " - RETURN_CPU(?)\n - RETURN_IO(?)\n - RETURN_FIRSTCPU(?)\n - RETURN_FIRSTIO(?)\n";
    r += " - RETURN_COMM(?)\n - RETURN_RECPU(?)\n - RETURN_REIO(?)\n - RETURN_CARDINALITY(?)\n";
    // Passed as an argument, because a percent sign in the query would otherwise be read as a
    // format.
    TvxUDFWriteTestFile(s->testRecord, "%s", r.c_str());
}

void estimate(HostCostRecord* record, const TvxCostScratch* s, const PlanState& ps) {
    const TvxCostConstants& c = *s->constants;
    const TvxCostStatistics* st = s->statistics;
    const TvxSearchPlan* plan = ps.plan;
    const float n = static_cast<float>(record->partitions);
    const bool key = plan->primaryKey == 'Y';
    record->costComm = 0.0f;
    record->costReio = 0.0f;
    // Nothing will be searched, so the costs are fixed and the statistics, which may never have
    // been computed, are not read.
    if (plan->emptyResult) {
        record->cardinality = c.minCardinality;
        record->tcardinality = n * c.minCardinality;
        record->costIo = c.minCost;
        record->costFirstIo = c.minCost;
        record->maxRows = 1;
        record->costFirstCpu = 2.0f * c.cpuBase;
        record->costRecpu = c.cpuBase;
        record->costCpu = 3.0f * c.cpuBase;
        return;
    }
    float h = st->expectedHits;
    // An unknown count of -1 is never above a positive limit, so it passes through unchanged. 500
    // hits with a limit of 100 become 100.
    if (st->resultLimit > 0 && static_cast<float>(st->resultLimit) < h)
        h = static_cast<float>(st->resultLimit);
    // With a known total, an unknown count becomes a share of it: 50000 documents at a default
    // selectivity of 0.01 give 500. A known count is cut to the total.
    if (st->totalDocuments != -1) {
        const float total = static_cast<float>(st->totalDocuments);
        if (h == -1.0f)
            h = total * c.defaultSelectivity;
        else if (total < h)
            h = total;
    }
    // Still -1 means that neither hits nor documents are known, so the default number of documents
    // stands in for the total.
    if (h == -1.0f) h = c.defaultNbDocs * c.defaultSelectivity;
    float i = h;
    if (key) {
        // The key's selectivity scales the hits: 200 hits at 0.001 give 0.2. From 5000 hits the
        // product is 5, which is above 1 and is replaced by the default selectivity.
        i = h * ps.optSel;
        if (i > 1.0f) i = c.defaultSelectivity;
        record->tcardinality = ps.optTsel * h * n;
        if (record->tcardinality > 1.0f) record->tcardinality = c.defaultSelectivity;
    } else {
        record->tcardinality = n * h;
    }
    // An expectation of 0 is replaced by the configured minimum.
    record->cardinality = i <= 0.0f ? c.minCardinality : i;
    if (st->resultLimit > 0) {
        // The limit is multiplied by the number of partitions. The product is made in 64 bits,
        // because in 32 it could overflow before being cut to INT32_MAX. Without a limit maxRows
        // keeps the -1 from planCall.
        const int64_t rows = static_cast<int64_t>(st->resultLimit) * s->propsFront->partitionCount;
        record->maxRows = rows > INT32_MAX ? INT32_MAX : static_cast<int32_t>(rows);
    }
    // The costs follow h, the hits before the key is applied, because the search produces them
    // all. With 1 per result and a base of 10, 500 hits cost 510.
    record->costFirstIo = c.ioPerResult * h + c.ioBase;
    record->costIo = record->costFirstIo + c.minCost;
    record->costFirstCpu = c.firstcpuPerResult * h + c.firstcpuBase;
    if (key) {
        record->costRecpu = c.recpuJoinPred;
        record->costCpu = c.minCost + record->costFirstCpu;
    } else {
        // The constant is multiplied by the rows beyond the first: 3 expected rows count it twice,
        // and one row or less counts it once.
        record->costRecpu = i > 1.0f ? c.recpuNoJoinPred * (i - 1.0f) : c.recpuNoJoinPred;
        record->costCpu = c.minCost + record->costFirstCpu + record->costRecpu;
    }
}

void testModeReturns(HostCostRecord* record, const TvxCostScratch* s, const PlanState& ps) {
    const TvxTestRecord* t = s->testRecord;
    if (t->set[TVX_TEST_RETURN_CARDINALITY]) {
        // Unlike the other values, a given cardinality is not returned as is once the key has been
        // taken: it is scaled and capped as in estimate.
        float value = t->values[TVX_TEST_RETURN_CARDINALITY];
        if (ps.plan->primaryKey == 'Y') {
            value *= ps.optSel;
            if (value > 1.0f) value = s->constants->defaultSelectivity;
        }
        record->cardinality = value;
    }
    const struct {
        TvxTestValue value;
        float* target;
    } costs[] = {
        {TVX_TEST_RETURN_CPU, &record->costCpu},           {TVX_TEST_RETURN_IO, &record->costIo},
        {TVX_TEST_RETURN_FIRSTCPU, &record->costFirstCpu}, {TVX_TEST_RETURN_FIRSTIO, &record->costFirstIo},
        {TVX_TEST_RETURN_COMM, &record->costComm},         {TVX_TEST_RETURN_RECPU, &record->costRecpu},
        {TVX_TEST_RETURN_REIO, &record->costReio}};
    // Runs after estimate and overwrites only what the header named; the rest keeps its computed
    // value.
    for (const auto& cost : costs)
        if (t->set[cost.value]) *cost.target = t->values[cost.value];
}

int32_t planCall(HostCostRecord* record) {
    // The outputs are cleared before anything can fail, so an error return leaves no pointers from
    // an earlier plan call.
    record->plan = nullptr;
    record->planLength = 0;
    record->maxRows = -1;
    record->accepted = nullptr;
    if (record->scratchLength != HOST_COST_SCRATCH_SIZE) return 1;
    TvxCostScratch* s = scratchOf(record);
    // Null after a first call that failed or once the scratch has been released, even though the
    // length still matches.
    if (s->plan == nullptr || s->statistics == nullptr) return 1;
    // The optimizer can ask for several plans in one optimization, and each starts from a cleared
    // block. The zeros also end the index name and the condition, which are copied without a NUL.
    std::memset(s->plan, 0, kTvxCostPlanSize);
    PlanState ps;
    ps.plan = reinterpret_cast<TvxSearchPlan*>(s->plan);
    TvxSearchPlan* plan = ps.plan;
    // Inactive limits hold the widest range, so setFilter can compare a new bound with a side that
    // has no requirement yet.
    plan->matchLower = {0, {0, 0, 0}, kCmpGreaterEqual, 0};
    plan->matchUpper = {0, {0, 0, 0}, kCmpLessEqual, 2147483647};
    plan->scoreLower = {0, {0, 0, 0}, kCmpGreaterEqual, 0.0};
    plan->scoreUpper = {0, {0, 0, 0}, kCmpLessEqual, 1.0};
    plan->primaryKey = 'N';
    plan->emptyResult = 0;

    if (record->requirementCount > 0 && record->requirements != nullptr) {
        // Drops the list of an earlier plan call. record->accepted pointed to the same block and
        // has been cleared above.
        hostMemFree(s->accepted);
        s->accepted = static_cast<int32_t*>(hostGetMemoryBlock(
            (static_cast<size_t>(record->requirementCount) + 1) * sizeof(int32_t), __FILE__, __LINE__));
        if (s->accepted == nullptr) return 2;
        const int32_t rc = takeRequirements(record, s, &ps);
        if (rc != 0) return rc;
    }

    TvxCostStatistics* st = s->statistics;
    // The statistics do not depend on the requirements, so they are computed once and serve the
    // later plans. An empty plan skips them without setting the mark, so the next plan with
    // results still computes them. The mark is set even after a failure, which avoids asking the
    // engine again for each plan.
    if (!st->computed && !plan->emptyResult) {
        computeStatistics(record, s);
        st->computed = 1;
    }

    const size_t nameLength = std::strlen(s->indexName);
    // The statistics are kept in this case; only the plan is refused.
    if (nameLength > kMaxPlanIndexName) return 101;
    plan->version = 'A';
    std::memcpy(plan->indexName, s->indexName, nameLength);
    plan->resultLimit = st->resultLimit;
    plan->expansionLimit = st->expansionLimit;
    plan->stopSearch = st->stopSearch;
    plan->conditionFlags = st->conditionFlags;
    size_t textLength = 0;
    if (s->condition != nullptr) {
        textLength = std::strlen(s->condition);
        // The condition goes in whole or not at all, because a cut one would be a different
        // search. One byte must stay free for the NUL.
        if (textLength + 1 < kTvxCostPlanConditionRoom)
            std::memcpy(s->plan + offsetof(TvxSearchPlan, condition), s->condition, textLength);
        else
            textLength = 0;
    }
    record->plan = s->plan;
    // The length covers the text without its NUL, so a plan without a condition has just the fixed
    // size.
    record->planLength = static_cast<int32_t>(kTvxPlanFixedSize + textLength);

    estimate(record, s, ps);
    // Set before the test-mode part, because debugReport reads the list through the record.
    record->accepted = s->accepted;
    if (st->testMode) {
        testModeReturns(record, s, ps);
        TvxUDFWriteTestFile(s->testRecord, "Cost-Function: Text_Plan_First with query: %s\n",
                            s->searchArgument);
        if (s->testRecord->fileActive) debugReport(record, s);
    }
    return 0;
}

}  // namespace

int32_t TvxTextCost(HostCostRecord* record) {
    if (record == nullptr) return 1;
    // These two code pages are turned away before the scratch is read or written.
    if (record->ccsid == 1363 || record->ccsid == 970) return 100;
    TvxCostScratch* s = scratchOf(record);
    // The calls build on each other: the first prepares the scratch, plan and plan end can repeat,
    // and the final one releases it. The later ones return 1 on a record whose scratch length
    // shows no first call.
    switch (record->callMode) {
        case HOST_COST_CALL_FIRST:
            return firstCall(record);
        case HOST_COST_CALL_PLAN:
            return planCall(record);
        case HOST_COST_CALL_PLAN_END:
            if (record->scratchLength != HOST_COST_SCRATCH_SIZE) return 1;
            // The record and the scratch point to the same list, so both pointers are cleared. The
            // plan and the statistics stay for the next plan call.
            hostMemFree(s->accepted);
            s->accepted = nullptr;
            record->accepted = nullptr;
            if (s->statistics != nullptr && s->statistics->testMode)
                TvxUDFWriteTestFile(s->testRecord, "Cost-Function: Text_Plan_Final with query: %s\n",
                                    s->searchArgument);
            return 0;
        case HOST_COST_CALL_FINAL:
            if (record->scratchLength != HOST_COST_SCRATCH_SIZE) return 1;
            // Written before the release, which frees the test record and the argument the message
            // uses.
            if (s->statistics != nullptr && s->statistics->testMode)
                TvxUDFWriteTestFile(s->testRecord, "Cost-Function: Text_Final with query: %s\n",
                                    s->searchArgument);
            releaseScratch(s);
            // The plan was a block of the scratch that has just been freed, so the record must not
            // keep pointing to it.
            record->plan = nullptr;
            record->planLength = 0;
            record->accepted = nullptr;
            return 0;
        default:
            return 22;
    }
}

uint32_t TvxTextCostGetSelectivity(const char* query, const TvxTestRecord* testRecord, uint8_t testMode,
                                   const unsigned char* properties, size_t propertiesLength,
                                   const char* indexName, const char* instanceName,
                                   int32_t instanceNameLength, const char* databaseName,
                                   int32_t databaseNameLength, int32_t ccsid, char** condition,
                                   int32_t* resultLimit, int32_t* expansionLimit, float* expectedHits,
                                   int32_t* totalDocuments, int32_t* stopSearch, int32_t* conditionFlags,
                                   TvxIndexProps* front) {
    // Frees what an earlier try left, so the retry in computeStatistics does not lose a block, and
    // gives the early returns a null condition. The result is 0 on success, 8 when the engine
    // answered with an error and 1 for the other failures.
    freeBlock(condition);
    TvxError error;
    TvxIndexProps props{};
    // An estimate tells what the index holds: it is made only for a caller
    // who may search the index, from the index's own property string.
    HostTextIndexAccess access;
    // The conditions are evaluated in order, so the property string is not decoded unless the
    // caller has the authority.
    if (properties == nullptr || TvxAskSearchAuthority(indexName, &access, &error.ivErrorInfo) != 0 ||
        TvxDecodeProps(properties, propertiesLength, &props, &error.ivErrorInfo) != 0)
        return 1;
    const TvxNamedIndex named{properties,          propertiesLength,   props.indexDirectory,
                              props.workDirectory, props.instancePath, props.instanceName};
    if (TvxCheckNamedIndex(indexName, named, &access, &error.ivErrorInfo) != 0) return 1;
    // Filled before the compile and the engine, because computeStatistics needs the partition text
    // when the engine fails.
    front->version = props.version;
    front->localFlag = props.localFlag;
    front->nicknameFlag = props.nicknameFlag;
    std::memcpy(front->partitionText, props.partitionText, sizeof props.partitionText);
    front->partitionCount = props.partitionCount;

    // What an earlier optimization of the argument gave on the index's
    // unchanged files needs neither the compile nor the engine; test mode,
    // whose file tells the engine's answer, always asks.
    const std::string memoKey =
        testMode ? std::string() : TvxCostMemoKey(indexName, props.indexDirectory, ccsid, query);
    TvxCostEstimate estimate;
    TvxIndexStamp stamp;
    const bool recalled =
        !testMode && TvxRecallEstimate(memoKey, props.indexDirectory, indexName, &estimate, &stamp);
    // Both branches leave a block in *condition that the scratch owns and releaseScratch frees,
    // hence a copy of the remembered text.
    if (recalled) {
        if (!estimate.condition.empty())
            *condition = copyText(estimate.condition.data(), static_cast<int32_t>(estimate.condition.size()));
    } else {
        const TvxCompileRequest compile{.argument = query,
                                        .indexName = indexName,
                                        .indexDirectory = props.indexDirectory,
                                        .instancePath = props.instancePath,
                                        .ccsid = static_cast<uint32_t>(ccsid),
                                        .costFunctionCall = true,
                                        .alternate = false,
                                        .handles = nullptr};
        TvxCompileResult compiled{};
        const uint32_t compileRc = Parse(&compile, &compiled, &error.ivErrorInfo);
        *condition = compiled.condition;
        // The compile may have left a condition although it failed; it must not reach the plan.
        if (compileRc != 0) {
            freeBlock(condition);
            return 1;
        }
        // A std::string must not be built from a null pointer, and a compile may give no
        // condition.
        if (compiled.condition != nullptr) estimate.condition = compiled.condition;
        estimate.resultLimit = compiled.settings.resultLimit;
        estimate.expansionLimit = compiled.settings.expansionLimit;
        estimate.stopSearch = compiled.settings.stopSearch;
        estimate.conditionFlags = compiled.settings.conditionFlags;
        // The warning has to be noted before the reset clears it. It is kept with the estimate, so
        // a recalled answer leads to the same decision about the condition at the end.
        estimate.compileWarning = error.currentEntry().kind == TVX_ERROR_WARNING;
        error.reset();
    }
    *resultLimit = estimate.resultLimit;
    *expansionLimit = estimate.expansionLimit;
    *stopSearch = estimate.stopSearch;
    *conditionFlags = estimate.conditionFlags;
    const bool warning = estimate.compileWarning;

    // The names come with a length and may lack a NUL, so both lengths are checked against the
    // buffers before anything is copied.
    if (instanceName == nullptr || databaseName == nullptr || instanceNameLength < 1 ||
        instanceNameLength > kMaxNameLength || databaseNameLength < 1 || databaseNameLength > kMaxNameLength)
        return 1;
    char database[kMaxNameLength + 1];
    size_t d = 0;
    // The database name ends at the first blank or NUL and is put in upper case: "sample  " with
    // length 8 becomes "SAMPLE". The instance name below loses only its trailing blanks and keeps
    // its case.
    for (; d < static_cast<size_t>(databaseNameLength) && databaseName[d] != ' ' && databaseName[d] != '\0';
         ++d)
        database[d] = static_cast<char>(std::toupper(static_cast<unsigned char>(databaseName[d])));
    database[d] = '\0';
    char instance[kMaxNameLength + 1];
    size_t n = static_cast<size_t>(instanceNameLength);
    std::memcpy(instance, instanceName, n);
    while (n > 0 && instance[n - 1] == ' ') --n;
    instance[n] = '\0';

    // On the process's kept attachment, as a search takes its lock: the
    // planner asks for every statement.
    void* service = nullptr;
    TVXLM_LOCK_ERROR lockError{0, 0};
    TVXLM_LOCK_ID lockId{};
    uint64_t stage = 0;
    // A shared lock covers the engine's reading of the index. It is taken for a recalled estimate
    // as well, so both ways run through the same release below.
    if (TvxLockOnKeptService(props.instancePath, instance, "TEXT", database, indexName, TVXLM_LOCK_S, true,
                             &service, &lockId, &lockError, &stage) != TVXLM_RC_OK)
        return 1;
    HvkSearchCond cond{};
    // The limit is passed as a negative number; without a limit it is 0.
    cond.discon_count = -*resultLimit;
    cond.codepage = 34;
    cond.kind = HVK_COND_QUERY_ITEMS;
    cond.query = *condition != nullptr ? *condition : "";
    HvkSelectivity answer{};
    HvkStatus status{};
    // A recalled answer fills the same fields, and status stays zero from its initialization, so
    // the code below treats it as a successful call.
    if (recalled) {
        answer.sel_hitnum = estimate.hits;
        answer.sel_docnum = estimate.documents;
    } else {
        HVKgetSelectivity(nullptr, indexName, props.indexDirectory, nullptr, &cond, &answer, &status);
    }
    // The lock goes before the service it was taken on, and both go before the status is looked
    // at, so an engine error keeps neither.
    TvxReleaseLockWithTrace(kFnSelectivity, 2, service, &lockId);
    TvxReturnLockingService(&service);
    // Only successful answers are remembered. The engine's raw counts are stored, because the
    // limits are applied again below on each use.
    if (!recalled && !testMode && status.retcode == 0) {
        estimate.hits = answer.sel_hitnum;
        estimate.documents = answer.sel_docnum;
        TvxRememberEstimate(memoKey, std::move(stamp), estimate);
    }

    // The smallest of the hits, the result limit and the size of stopSearch wins, where 0 means no
    // limit. 900 hits with a limit of 200 and a stopSearch of -50 give first 200, then 50.
    int32_t expected = answer.sel_hitnum;
    if (*resultLimit != 0 && *resultLimit < expected) expected = *resultLimit;
    if (*stopSearch != 0) {
        const int32_t magnitude = *stopSearch < 0 ? -*stopSearch : *stopSearch;
        if (magnitude < expected) expected = magnitude;
    }
    // Comes before the status check, so the test file gets this line for a failed call too.
    if (testMode)
        TvxUDFWriteTestFile(testRecord, "HVK Selectivity-Function: expected %d, total nb %d\n", expected,
                            answer.sel_docnum);
    // Leaves the counts untouched, so they stay unknown unless the retry succeeds.
    if (status.retcode != 0) return 8;
    *expectedHits = static_cast<float>(expected);
    *totalDocuments = answer.sel_docnum;
    // In these cases planCall finds a null condition and sends the plan without its text; the
    // counts just set are still used.
    if (warning || props.partitionCount > 1) freeBlock(condition);
    return 0;
}
