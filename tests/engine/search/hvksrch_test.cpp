// Search request checks, the empty result and the estimate combination.
#include "engine/search/hvksrch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/engine/fs_fixture.h"

namespace {

// Holds a request that passes the check as constructed: two words joined by one 'A' node, with a
// memory result. Each row of the check test changes a few fields of its own copy and compares both
// return codes. The flags ranked, scoped and skipping decide whether the matching record or a null
// pointer is passed, so changing such a record without setting its flag has no effect. The other
// tests fill their records by hand and call the empty-result and estimate functions directly.
struct Request {
    std::vector<HvkWordInfo> words;
    std::vector<HvkCondNode> nodes;
    std::vector<int32_t> opnd{0, 1};
    HvkResult res{};
    HvkRankRequest req{};
    bool ranked = false;
    const char* freq = nullptr;
    HvkResult scopeRec{};
    bool scoped = false;
    HvkSkipCallback skip{};
    bool skipping = false;

    Request() {
        words.resize(2);
        for (auto& w : words) {
            w.wi.type = 'W';
            w.wi.wordp = "ab";
            w.wi.wordlen = 2;
            w.wi.precision = 100;
        }
        HvkCondNode n{};
        n.Operator.op = 'A';
        n.opnd_count = 2;
        // Operands 0 and 1 are the two words, so the node itself takes the next index, 2.
        n.own_index = 2;
        nodes.push_back(n);
        res.res_type = HVK_RES_MEMORY;
        res.res_dataform = 1;
        // Valid values from the start, so that a ranked case fails only for the one thing it
        // changes.
        req.way = 'S';
        req.rankcount = 5;
    }
    HvkStatus check() {
        // The operand pointers are set here, after the case has made its changes, so they point
        // into this object's own vector. Until then opnd is null.
        for (auto& n : nodes) n.opnd = opnd.data();
        HvkStatus st{};
        hvk_SearchArgsCheck(int32_t(words.size()), words.data(), int32_t(nodes.size()), nodes.data(),
                            ranked ? &req : nullptr, &res, freq, scoped ? &scopeRec : nullptr,
                            skipping ? &skip : nullptr, &st);
        return st;
    }
};

// Neighbouring rows pin the limits (distance 32 passes, 33 does not) and, where a request breaks
// two rules, which one is reported.
TEST(SearchArgs, ChecksInOrder) {
    // Must outlive the loop: the case that uses it stores only the pointer to its characters in
    // the request.
    const std::string longName(2048, 'f');
    struct Case {
        const char* name;
        std::function<void(Request&)> change;
        int32_t rc, sub;
    } cases[] = {
        {"valid", [](Request&) {}, 0, 0},
        {"file without name", [](Request& r) { r.res.res_type = HVK_RES_FILE; }, 35, 1406},
        {"unknown result type", [](Request& r) { r.res.res_type = 3; }, 2, 1407},
        {"bad data form", [](Request& r) { r.res.res_dataform = 3; }, 2, 1408},
        {"counts only skip the data form",
         [](Request& r) {
             r.res.res_type = 255;
             // Form 9 would give 1408 with a memory result; with type 255 it must go unnoticed.
             r.res.res_dataform = 9;
         },
         0, 0},
        {"empty frequency name", [](Request& r) { r.freq = ""; }, 35, 1409},
        {"long frequency name", [&](Request& r) { r.freq = longName.c_str(); }, 35, 1409},
        {"no words before no nodes",
         [](Request& r) {
             r.words.clear();
             // Both lists are empty, and the expected 1410 is the code for the words; the next
             // row, with words present, gets 1411.
             r.nodes.clear();
         },
         25, 1410},
        {"no nodes", [](Request& r) { r.nodes.clear(); }, 28, 1411},
        {"distance 32",
         [](Request& r) {
             r.nodes[0].Operator.op = 'D';
             r.nodes[0].Operator.op_dlmno = 32;
         },
         0, 0},
        {"distance 33",
         [](Request& r) {
             r.nodes[0].Operator.op = 'D';
             r.nodes[0].Operator.op_dlmno = 33;
         },
         28, 1413},
        {"unknown operator", [](Request& r) { r.nodes[0].Operator.op = 'X'; }, 28, 1412},
        {"unknown word type", [](Request& r) { r.words[1].wi.type = 'Q'; }, 2, 1414},
        {"search flag bits", [](Request& r) { r.words[0].wi.search_flag = 2; }, 2, 1415},
        {"word without text", [](Request& r) { r.words[0].wi.wordlen = 0; }, 2, 1416},
        {"long back-reference",
         [](Request& r) {
             r.words[0].wi.type = 'B';
             // wordp still points to the two characters "ab", so the refusal has to come from the
             // length alone, without reading that many bytes.
             r.words[0].wi.wordlen = 2048;
         },
         35, 1417},
        {"precision 0", [](Request& r) { r.words[0].wi.precision = 0; }, 26, 1418},
        {"precision 101", [](Request& r) { r.words[0].wi.precision = 101; }, 26, 1418},
        {"rangenum -2", [](Request& r) { r.words[0].wi.rangenum = uint32_t(-2); }, 27, 1419},
        {"range list 33",
         [](Request& r) {
             r.words[0].wi.rangenum = 1;
             r.words[0].wi.range_dlmno = 33;
         },
         27, 1419},
        {"start option S", [](Request& r) { r.words[0].wi.start_option = 'S'; }, 0, 0},
        {"start option X", [](Request& r) { r.words[0].wi.start_option = 'X'; }, 32, 1420},
        {"field with rangenum -1",
         [](Request& r) {
             r.words[1].wi.fld_number = 3;
             // The field is unsigned, so -1 is stored as 4294967295. Together with a field number
             // it has its own code, 120, unlike the -2 above, which gives 27.
             r.words[1].wi.rangenum = uint32_t(-1);
         },
         120, 1},
        {"option needs a callback",
         [](Request& r) {
             r.ranked = true;
             // The request holds no callback, which this flag requires.
             r.req.flags = 0x02;
         },
         2, 1421},
        {"way of operating",
         [](Request& r) {
             r.ranked = true;
             r.req.way = 'Q';
         },
         2, 1422},
        {"ranked with frequencies",
         [](Request& r) {
             r.ranked = true;
             // The ranked request is valid by itself; only its combination with a frequency name
             // is refused.
             r.freq = "f";
         },
         2, 1423},
        {"rank count 0",
         [](Request& r) {
             r.ranked = true;
             r.req.rankcount = 0;
         },
         2, 1424},
        {"empty scope not in memory",
         [](Request& r) {
             r.scoped = true;
             // result_docnum stays 0 here. The same record with 3 documents is reported as 1427 in
             // the next row.
             r.scopeRec.res_type = 1;
         },
         127, 1425},
        {"scope not in memory",
         [](Request& r) {
             r.scoped = true;
             r.scopeRec.res_type = 1;
             r.scopeRec.result_docnum = 3;
         },
         127, 1427},
        {"scope without result set",
         [](Request& r) {
             r.scoped = true;
             r.scopeRec.res_type = 2;
             // res_handle is still null, so the record claims 3 documents but has no result set to
             // take them from.
             r.scopeRec.result_docnum = 3;
         },
         127, 1426},
        {"skip callback without function", [](Request& r) { r.skipping = true; }, 2, 1428},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh request for each row, so that no change carries over to the next.
        Request r;
        c.change(r);
        HvkStatus st = r.check();
        EXPECT_EQ(c.rc, st.retcode);
        EXPECT_EQ(c.sub, st.errcode);
    }
    HvkStatus st{};
    // Called directly because Request::check() passes the address of its own result and so cannot
    // give a null one.
    hvk_ResultRecCheck(nullptr, &st);
    EXPECT_EQ(1405, st.errcode);
}

class EmptyResult : public ScratchDir {};

// One record goes through all the forms in turn, so each call also meets what the previous one
// left in it.
TEST_F(EmptyResult, EveryForm) {
    HvkStatus st{};
    HvkResult r{};
    r.res_type = HVK_RES_FILE;
    r.res_dataform = 1;
    // A count left from an earlier search, which must be reset to 0.
    r.result_docnum = 7;
    snprintf(r.res_fname, sizeof r.res_fname, "%s", path("plain").c_str());
    hvk_ResultMakeEmpty(nullptr, &r, &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(0, r.result_docnum);
    EXPECT_TRUE(exists(path("plain")));
    EXPECT_EQ("", slurp(path("plain")));

    r.res_type = HVK_RES_FILE_HEADER;
    snprintf(r.res_fname, sizeof r.res_fname, "%s", path("header").c_str());
    hvk_ResultMakeEmpty(nullptr, &r, &st);
    EXPECT_EQ(0, st.retcode);
    // Unlike the plain form, which leaves a file of 0 bytes, this one still has 128 bytes when
    // there are no documents.
    EXPECT_EQ(128u, slurp(path("header")).size());

    r.res_type = HVK_RES_MEMORY;
    // Just a non-null value to see it cleared. It points to a local variable, so the call must not
    // try to free it.
    r.res_handle = &r;
    hvk_ResultMakeEmpty(nullptr, &r, &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(nullptr, r.res_handle);

    r.res_type = 9;
    hvk_ResultMakeEmpty(nullptr, &r, &st);
    EXPECT_EQ(1407, st.errcode);
}

// With 100 documents in the part, OR of 60 and 70 adds up to 130 and is held at 100, while AND and
// 'D' take the smaller count. 'N' keeps its first count, 60, without subtracting the 20, but when
// the first operand has type 'D' it gives 100 - 20 = 80.
TEST(Estimate, NodesCombineWordCounts) {
    std::vector<HvkWordInfo> words(2);
    words[0].wi.type = 'W';
    words[1].wi.type = 'W';
    int32_t ops[2] = {0, 1};
    HvkCondNode n{};
    n.opnd_count = 2;
    n.opnd = ops;
    n.own_index = 2;
    struct Case {
        uint8_t op;
        uint8_t firstType;
        int32_t a, b, want;
    } cases[] = {
        {'O', 'W', 60, 70, 100},  // never above the part's documents
        {'O', 'W', -1, 5, 100},   // an uncountable word counts as the whole part
        {'A', 'W', 60, 70, 60},  {'D', 'W', 60, 170, 60},
        {'N', 'W', 60, 20, 60},  {'N', 'D', 100, 20, 80},  // leading NOT of a word
    };
    for (const Case& c : cases) {
        n.Operator.op = c.op;
        // The words and the node are shared by all rows, so operator and first type are set anew
        // each time.
        words[0].wi.type = c.firstType;
        // One slot for each word and a third at the node's own_index, 2.
        int32_t counts[3] = {c.a, c.b, 0};
        EXPECT_EQ(c.want, hvk_EstimateNodes(counts, 2, words.data(), &n, 1, 100)) << c.op;
    }
}

}  // namespace
