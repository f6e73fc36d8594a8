/*
 * Checks that the four life calls clear the caller's status and leave a fixed sequence of trace
 * records, and that HvkFrame, driven directly, keeps to its rules when tracing is switched in
 * mid-call. One table of calls drives the first two tests. Each status starts out filled with
 * non-zero bytes, so a cleared one can be told from an untouched one. A RecordingSink collects the
 * records, and its off and on calls switch the tracing.
 */
#include <string.h>

#include <gtest/gtest.h>

#include "engine/core/hvkframe.h"
#include "tests/engine/recording_sink.h"

namespace {

struct LifeCase {
    void (*fn)(HvkStatus*);
    const char* start;
    const char* end;
};

const LifeCase kLife[] = {
    {HVKinit, "HVKinit start", "HVKinit end"},
    {HVKterm, "HVKterm start", "HVKterm end"},
    {HVKinitThread, "HVKinitThread start", "HVKinitThread end"},
    {HVKtermThread, "HVKtermThread start", "HVKtermThread end"},
};

// Every byte becomes 0x11, so a four-byte field reads 0x11111111 and no field is zero by chance.
HvkStatus dirty() {
    HvkStatus st;
    memset(&st, 0x11, sizeof st);
    return st;
}

// Compares the whole object bytewise, so a single field left uncleared is enough to fail.
bool isZero(const HvkStatus& st) {
    HvkStatus z{};
    return memcmp(&st, &z, sizeof st) == 0;
}

TEST(HvkLifeCalls, TraceOffStillClears) {
    for (const LifeCase& c : kLife) {
        HvkStatus st = dirty();
        c.fn(&st);
        EXPECT_TRUE(isZero(st)) << c.start;
    }
}

TEST(HvkLifeCalls, TraceRecordsOfTheFrame) {
    for (const LifeCase& c : kLife) {
        RecordingSink sink;
        HvkStatus st = dirty();
        c.fn(&st);
        EXPECT_TRUE(isZero(st));
        // The three arrays share one index, one entry per expected record. A null label stands for
        // a flush record, whose size and level entries are not compared.
        const char* labels[] = {c.start,
                                "gsp",
                                nullptr,
                                c.end,
                                "(gsp)->retcode",
                                "(gsp)->errcode",
                                "(gsp)->errfname1",
                                "(gsp)->errfname2",
                                "(gsp)->retrieve_status",
                                "(gsp)->processed_index",
                                "(gsp)->system_errno",
                                nullptr};
        // The two errfname entries are 0 because the status is already cleared when the end
        // records are written, leaving empty strings.
        const uint32_t sizes[] = {0, 8, 0, 0, 4, 4, 0, 0, 1, 1, 4, 0};
        const int32_t levels[] = {1, 2, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0};
        // Must be an ASSERT: the loop below indexes twelve records.
        ASSERT_EQ(12u, sink.recs.size()) << c.start;
        for (size_t i = 0; i < 12; ++i) {
            const TraceRec& r = sink.recs[i];
            if (labels[i] == nullptr) {
                EXPECT_TRUE(r.flush) << c.start << " #" << i;
                continue;
            }
            EXPECT_FALSE(r.flush);
            EXPECT_EQ(labels[i], r.label);
            EXPECT_EQ(levels[i], r.level) << r.label;
            EXPECT_EQ(1, r.component);
            EXPECT_EQ(sizes[i], r.data.size()) << r.label;
            // rfind with position 0 matches only at the start, so whatever follows the colon may
            // change freely.
            EXPECT_EQ(0u, r.location.rfind("hvkhcall.cpp:", 0)) << r.location;
            bool text = r.label == "(gsp)->errfname1" || r.label == "(gsp)->errfname2";
            EXPECT_EQ(text ? HVK_TRC_STRING : HVK_TRC_RAW, r.type) << r.label;
        }
        HvkStatus* p = &st;
        // The "gsp" record holds the pointer's own eight bytes, not the structure it points to.
        EXPECT_EQ(0, memcmp(sink.recs[1].data.data(), &p, 8));
        EXPECT_EQ(std::string(4, '\0'), sink.recs[4].data);  // retcode after the clear
    }
}

TEST(HvkLifeCalls, AnyOrderAnyNumberSucceeds) {
    HvkStatus st = dirty();
    HVKtermThread(&st);
    HVKinitThread(&st);
    HVKinitThread(&st);
    HVKterm(&st);
    HVKinit(&st);
    EXPECT_TRUE(isZero(st));
}

TEST(HvkFrame, EndRecordsOnlyWhenStartWasTraced) {
    RecordingSink sink;
    sink.off();
    HvkStatus st = dirty();
    {
        HvkFrame f("X start", "X end", &st);
        f.start(HVK_LOC("hvkhcall.cpp"));
        f.started();
        // Tracing was off at start, so the end calls must stay silent even now, while clearStatus
        // still has to clear.
        sink.on();  // switched on during the call
        f.clearStatus();
        f.end(HVK_LOC("hvkhcall.cpp"));
        f.endStatus(HVK_LOC("hvkhcall.cpp"));
    }
    EXPECT_TRUE(sink.recs.empty());
    EXPECT_TRUE(isZero(st));

    // Switched off between records: the remaining records are skipped.
    HvkFrame f("Y start", "Y end", &st);
    f.start(HVK_LOC("hvkhcall.cpp"));
    f.started();
    sink.off();
    f.end(HVK_LOC("hvkhcall.cpp"));
    f.endStatus(HVK_LOC("hvkhcall.cpp"));
    // The two records are the start label and the flush from started().
    ASSERT_EQ(2u, sink.recs.size());
    EXPECT_EQ("Y start", sink.recs[0].label);
    EXPECT_TRUE(sink.recs[1].flush);
}

TEST(HvkFrame, NullArgumentsTraceOnlyThePointer) {
    RecordingSink sink;
    const char* text = nullptr;
    const HvkCreateParm* rec = nullptr;
    // With null, argText and argRecord add nothing; argPtr alone records, giving eight zero bytes.
    HvkFrame::argText("l", "idxname", text);
    HvkFrame::argPtr("l", "hcparmp", rec);
    HvkFrame::argRecord("l", "*hcparmp", rec, sizeof(HvkCreateParm));
    ASSERT_EQ(1u, sink.recs.size());
    EXPECT_EQ("hcparmp", sink.recs[0].label);
    EXPECT_EQ(std::string(8, '\0'), sink.recs[0].data);

    HvkFrame::argText("l", "idxname", "abc");
    ASSERT_EQ(2u, sink.recs.size());
    EXPECT_EQ(HVK_TRC_STRING, sink.recs[1].type);
    EXPECT_EQ("abc", sink.recs[1].data);  // without terminator
}

}  // namespace
