// Condition preparation: the six kinds through to word entries, the record
// checks, windows and word-entry set-up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/text/hvkstem.h"
#include "tests/engine/hvkcond.h"

using hvkcond::cellsText;
using hvkcond::rcText;
using hvkcond::render;

namespace {

HvkIndexInfo fullInfo(uint8_t disable = 0, uint8_t wordRule = 0) {
    HvkIndexInfo i{};
    i.codepage = 8;
    i.purpose = 1;
    i.disable = disable;
    i.word_rule = wordRule;
    i.cell_size = 2;
    return i;
}

HvkIndexInfo itemInfo() {
    HvkIndexInfo i = fullInfo(0, 1);
    i.purpose = 2;
    return i;
}

const HvkCpDesc kDesc = hvktest::desc(8);

// Windows, optimisation, evaluation form and word-entry set-up of a
// prepared postfix array; released in the documented order.
struct Compiled {
    HvkCondNode* nodes = nullptr;
    HvkWordInfo* words = nullptr;
    int32_t nw = 0, nn = 0;
    HvkStatus st{};
    void run(HvkPostfixElem* pf, int32_t n, const HvkIndexInfo* full, const HvkIndexInfo* item,
             const HvkRankInfo* rank = nullptr) {
        hvk_SetWindows(pf, n, rank, 0);
        hvk_OptimizePostfix(pf, n, nullptr, &st);
        if (st.retcode) return;
        hvk_BuildCondNodes(pf, n, 0, &nw, &words, &nn, &nodes, nullptr, &st);
        if (st.retcode) return;
        hvk_SetupWordEntries(words, nw, kDesc, full, item, &st);
    }
    const HvkWordInfo* ofType(uint8_t t) const {
        for (int32_t i = 0; i < nw; ++i)
            if (words[i].wi.type == t) return &words[i];
        return nullptr;
    }
    ~Compiled() {
        hvk_ReleaseWordEntries(words, nw);
        hvk_FreeCondNodes(nodes);
    }
};

// ---------------------------------------------------------------- kind 1

HvkSimpleOption simpleOption(uint8_t op) {
    HvkSimpleOption o{};
    o.Operator.op = op;
    o.casesens = 'N';
    o.precision = 80;
    o.mask[0] = '*';
    o.mask[1] = '?';
    return o;
}

struct Simple {
    uint8_t* text = nullptr;
    HvkPostfixElem* pf = nullptr;
    int32_t n = 0;
    HvkStatus st{};
    Simple(const char* q, const HvkSimpleOption& o, const HvkRankInfo* rank = nullptr) {
        HvkIndexInfo info = fullInfo();
        hvk_PrepSimpleQuery(kDesc, q, &o, &text, &pf, &n, &info, rank, &st);
    }
    ~Simple() { hvk_ReleaseSimpleQuery(text, pf); }
    std::string str() const { return st.retcode ? rcText(st) : render(pf, n); }
};

TEST(PrepSimple, WordsPhrasesAndOneOperator) {
    HvkSimpleOption o = simpleOption('A');
    o.stemming = 1;
    HvkRange ranges[1] = {{1, 4}};
    o.range = ranges;
    o.rangenum = 1;
    Simple s("  Cats  \"big \"\"dog\" ", o);
    ASSERT_EQ(s.st.retcode, 0) << rcText(s.st);
    EXPECT_EQ(s.str(), "Cats big \"dog AND");
    EXPECT_EQ(s.pf[0].winfoX.wi.precision, 80);
    EXPECT_EQ(s.pf[0].winfoX.stem, hvk_StemWord);
    EXPECT_EQ(s.pf[0].winfoX.wi.range, ranges);  // the caller's list, not copied

    HvkIndexInfo info = fullInfo();
    Compiled c;
    c.run(s.pf, s.n, &info, nullptr);
    ASSERT_EQ(c.st.retcode, 0) << rcText(c.st);
    ASSERT_EQ(c.nw, 2);
    const HvkWordInfo& w = c.words[0];
    // casesens 'N': the class bytes lose the case.
    EXPECT_EQ(w.wi.wordp[1], HVK_CLS_NOCASE);
    EXPECT_EQ(w.wi.wordp[3], HVK_CLS_NOCASE);
    EXPECT_EQ(w.wi.weight, 100);
    EXPECT_EQ(w.cell_size, 2);
    EXPECT_EQ(w.match, hvk_WordCellScanners[0]);
    EXPECT_EQ(w.stem, hvk_StemWord);
    EXPECT_EQ(w.test_mark, hvk_CellTestMark);
    EXPECT_EQ(w.mask_cell[0][0], '*');
    EXPECT_EQ(w.mask_cell[1][0], '?');
}

TEST(PrepSimple, OperatorsWindowsAndErrors) {
    struct Case {
        uint8_t op;
        const char* q;
        const char* want;
    };
    const Case cases[] = {
        {'A', "w", "w AND(1)"},      {'O', "a b c", "a b c OR(3)"}, {'X', "a b", "a b OR"},
        {'D', "a b", "a b PROX0"},   {'N', "a b", "a b NOT"},       {'A', "\"a", "105/2590"},
        {'A', "a \"\"", "105/2591"}, {'A', "", "25/2585"},          {'A', "   ", "25/2589"},
    };
    for (const Case& c : cases) {
        Simple s(c.q, simpleOption(c.op));
        EXPECT_EQ(s.str(), c.want) << c.q;
    }
    HvkSimpleOption bad = simpleOption('A');
    bad.casesens = 'X';
    EXPECT_EQ(Simple("a", bad).str(), "106/2586");
    bad = simpleOption('A');
    bad.mask[1] = '*';
    EXPECT_EQ(Simple("a", bad).str(), "111/2587");
    bad = simpleOption('A');
    bad.rsv2[3] = 1;
    EXPECT_EQ(Simple("a", bad).str(), "128/1701");

    HvkRankInfo rank{};
    rank.howto_operate = 'P';
    EXPECT_EQ(Simple("a b", simpleOption('A'), &rank).str(), "a b ANDP/P");
    EXPECT_EQ(Simple("a b", simpleOption('D'), &rank).str(), "a b PROX0/P");
    EXPECT_EQ(Simple("a b", simpleOption('O'), &rank).str(), "a b OR/F");
    rank.howto_operate = 'S';
    EXPECT_EQ(Simple("a b", simpleOption('N'), &rank).str(), "a b NOT/S");
}

// ---------------------------------------------------------------- kind 2

TEST(PrepQuery, ReachesWordEntries) {
    hvkcond::Query q;
    hvkcond::prepQuery(q, "alpha%STEM * \"b c\"#C + 'res'");
    ASSERT_EQ(q.st.retcode, 0) << rcText(q.st);
    HvkIndexInfo info = fullInfo(0, 1);
    Compiled c;
    c.run(q.pf, q.n, &info, nullptr);
    ASSERT_EQ(c.st.retcode, 0) << rcText(c.st);
    ASSERT_EQ(c.nw, 3);
    EXPECT_EQ(c.words[0].stem, hvk_StemWord);
    EXPECT_EQ(c.words[0].match, hvk_WordCellScanners[1]);
    EXPECT_EQ(c.words[0].flag, 1);
    // Case-sensitive phrase keeps its class bytes.
    EXPECT_EQ(c.words[1].wi.casesens, 'C');
    EXPECT_EQ(c.words[1].wi.wordp[1], HVK_CLS_LOWER);
    EXPECT_EQ(c.words[2].wi.type, 'B');
    EXPECT_EQ(std::string(c.words[2].wi.wordp, c.words[2].wi.wordlen), "res");
}

// ---------------------------------------------------------------- kind 3

HvkWordCond word(const char* text) {
    HvkWordCond w{};
    w.type = 'W';
    w.wordp = text;
    w.wordlen = static_cast<uint16_t>(std::strlen(text));
    w.casesens = 'C';
    w.precision = 100;
    return w;
}

struct StructPrep {
    char* order = nullptr;
    uint8_t* conv = nullptr;
    HvkPostfixElem* pf = nullptr;
    int32_t n = 0;
    HvkStatus st{};
    StructPrep(const HvkWordCond* w, int32_t num, const char* ord) {
        HvkIndexInfo info = fullInfo();
        hvk_PrepStructWords(kDesc, num, w, ord, &order, &conv, &pf, &n, &info, nullptr, &st);
    }
    ~StructPrep() { hvk_ReleaseStructWords(order, conv, pf, n); }
    std::string str() const { return st.retcode ? rcText(st) : render(pf, n); }
};

TEST(PrepStructWords, ReachesWordEntries) {
    HvkWordCond w[2] = {word(" Hello "), word("World")};
    HvkFieldRange fr[1] = {};
    fr[0].fld_start_num = 2;
    fr[0].fld_end_num = 4;
    w[1].pFieldRange = fr;
    w[1].fld_number = 1;
    w[1].weight = 0;
    const char* order = "1 * !2";
    StructPrep p(w, 2, order);
    ASSERT_EQ(p.st.retcode, 0) << rcText(p.st);
    EXPECT_EQ(p.str(), "Hello ! World SNOT AND");
    EXPECT_STREQ(order, "1 * !2");  // parsed on a copy
    EXPECT_EQ(p.pf[0].winfoX.cond_index, 0);
    EXPECT_EQ(p.pf[1].winfoX.cond_index, -1);
    EXPECT_EQ(p.pf[2].winfoX.cond_index, 1);

    HvkIndexInfo info = fullInfo();
    Compiled c;
    c.run(p.pf, p.n, &info, nullptr);
    ASSERT_EQ(c.st.retcode, 0) << rcText(c.st);
    ASSERT_EQ(c.nw, 3);
    const HvkWordInfo* d = c.ofType('D');
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->word_number, -1);
    // Entries come in the order the nodes take them: SNOT first.
    const HvkWordInfo& world = c.words[1];
    EXPECT_EQ(c.words[2].cond_index, 0);
    EXPECT_EQ(world.cond_index, 1);
    EXPECT_EQ(world.wi.weight, 100);
    EXPECT_EQ(world.wi.pFieldRange, fr);
    EXPECT_EQ(cellsText(world.wi.wordp, world.wi.wordlen, 2), "World");
}

TEST(PrepStructWords, Errors) {
    HvkWordCond w[2] = {word("a"), word("b")};
    EXPECT_EQ(StructPrep(w, 2, "1 * 3").str(), "102/2605");
    EXPECT_EQ(StructPrep(w, 2, "0").str(), "102/2605");
    EXPECT_EQ(StructPrep(w, 2, "1 x").str(), "102/1165");
    EXPECT_EQ(StructPrep(w, 2, "  ").str(), "102/2595");
    EXPECT_EQ(StructPrep(w, 2, "").str(), "25/2593");
    EXPECT_EQ(StructPrep(w, 0, "1").str(), "25/2593");

    HvkWordCond e[1] = {word("")};
    EXPECT_EQ(StructPrep(e, 1, "1").str(), "2/2607");
    HvkWordCond blank[1] = {word("   ")};
    EXPECT_EQ(StructPrep(blank, 1, "1").str(), "2/2607");

    HvkFieldRange fr[1] = {};
    HvkWordCond r[1] = {word("a")};
    r[0].pFieldRange = fr;
    r[0].fld_number = 1;
    EXPECT_EQ(StructPrep(r, 1, "1").str(), "120/1772");
    fr[0].fld_start_num = 1;
    fr[0].fld_end_num = 1;
    fr[0].rsv[7] = 1;
    EXPECT_EQ(StructPrep(r, 1, "1").str(), "128/1755");

    HvkFieldWeight fw[1] = {};
    HvkWordCond wt[1] = {word("a")};
    wt[0].pFieldWeight = fw;
    wt[0].weight = 1;
    fw[0].fld_start_num = fw[0].fld_end_num = 1;
    fw[0].weight = -1;
    EXPECT_EQ(StructPrep(wt, 1, "1").str(), "112/1773");
    fw[0].weight = 1;
    fw[0].rsv[0] = 1;
    EXPECT_EQ(StructPrep(wt, 1, "1").str(), "128/1756");

    HvkWordCond rs[1] = {word("a")};
    rs[0].rsv3[0] = 1;
    EXPECT_EQ(StructPrep(rs, 1, "1").str(), "128/1709");

    HvkWordCond br[2] = {word("a"), word("../res")};
    br[1].type = 'B';
    EXPECT_EQ(StructPrep(br, 2, "1 + 2").str(), "107/1");
}

// ---------------------------------------------------------------- kind 4

HvkItemCond charItem(int no, const char* v) {
    HvkItemCond it{};
    it.item_number = static_cast<int16_t>(no);
    it.item_type = 'C';
    it.char_ptr = v;
    it.char_len = static_cast<uint16_t>(std::strlen(v));
    it.char_precision = 100;
    it.char_casesens = 'N';
    it.char_mask[0] = '*';
    it.char_mask[1] = '?';
    return it;
}

HvkItemCond numItem(int no, double lo, double hi) {
    HvkItemCond it{};
    it.item_number = static_cast<int16_t>(no);
    it.item_type = 'N';
    it.num_min_value = lo;
    it.num_max_value = hi;
    it.num_min_equal = 'I';
    it.num_max_equal = 'X';
    return it;
}

struct ItemPrep {
    char* order = nullptr;
    uint8_t* conv = nullptr;
    HvkPostfixElem* pf = nullptr;
    int32_t n = 0;
    HvkStatus st{};
    ItemPrep(const HvkItemCond* it, int32_t num, const char* ord) {
        HvkIndexInfo info = itemInfo();
        hvk_PrepItems(kDesc, num, it, ord, &order, &conv, &pf, &n, &info, nullptr, &st);
    }
    ~ItemPrep() { hvk_ReleaseItems(order, conv, pf, n); }
    std::string str() const { return st.retcode ? rcText(st) : render(pf, n); }
};

TEST(PrepItems, ReachesWordEntries) {
    double set[3] = {1, 2, 3};
    HvkItemCond it[4] = {charItem(1, " Red "), numItem(2, 1, 5), {}, {}};
    it[2].item_number = 3;
    it[2].item_type = 'S';
    it[2].numset_num = 3;
    it[2].numset_value = set;
    it[3].item_type = 'B';
    it[3].bref_fname = "result7";
    it[3].bref_fname_len = 7;
    ItemPrep p(it, 4, "1 * 2 + 3 - 4 + !1");
    ASSERT_EQ(p.st.retcode, 0) << rcText(p.st);
    EXPECT_EQ(p.str(), "T1=Red N2 AND S3 'result7' NOT OR ! T1=Red SNOT OR");
    HvkIndexInfo item = itemInfo();
    HvkIndexInfo full = fullInfo();
    Compiled c;
    c.run(p.pf, p.n, &full, &item);
    ASSERT_EQ(c.st.retcode, 0) << rcText(c.st);
    const HvkWordInfo* e = c.ofType('E');
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->flag, 1);  // the item part's word rule
    EXPECT_EQ(e->item_low[1], HVK_CLS_ITEM_LOW);
    const HvkWordInfo* f = c.ofType('F');
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->low_equal, 'I');
    EXPECT_EQ(f->high_equal, 'X');
    EXPECT_EQ(f->low_buf[0], 2);
    const HvkWordInfo* s = c.ofType('S');
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->numset_count, 3);
    EXPECT_LT(std::memcmp(s->numset[0].key, s->numset[2].key, 16), 0);
    EXPECT_EQ(s->numset[0].len, 4);  // item cell and the leading value bytes
}

TEST(PrepItems, Errors) {
    HvkItemCond it[2] = {charItem(1, "a"), numItem(2, 0, 1)};
    EXPECT_EQ(ItemPrep(it, 2, "1 *2 2").str(), "102/2577");
    EXPECT_EQ(ItemPrep(it, 2, "1 *2P 2").str(), "102/2577");
    EXPECT_EQ(ItemPrep(it, 2, "1 *P 2").str(), "T1=a N2 ANDP/P");
    EXPECT_EQ(ItemPrep(it, 2, "1 + 3").str(), "102/2578");
    EXPECT_EQ(ItemPrep(it, 2, "").str(), "25/2574");
    EXPECT_EQ(ItemPrep(it, 2, " ").str(), "102/2576");

    struct Bad {
        void (*set)(HvkItemCond&);
        const char* want;
    };
    const Bad cases[] = {
        {[](HvkItemCond& x) { x.item_type = 'Z'; }, "117/1"},
        {[](HvkItemCond& x) { x = charItem(255, "a"); }, "114/1"},
        {[](HvkItemCond& x) {
             x = charItem(3, "a");
             x.char_casesens = 'x';
         },
         "106/1"},
        {[](HvkItemCond& x) {
             x = charItem(3, "a");
             x.char_precision = 101;
         },
         "26/1"},
        {[](HvkItemCond& x) { x.item_number = 0; }, "114/1"},
        {[](HvkItemCond& x) { x.num_max_equal = 'Q'; }, "116/1"},
        {[](HvkItemCond& x) { x.item_type = 'S'; }, "116/1"},
        {[](HvkItemCond& x) { x.item_type = 'B'; }, "107/1"},
        {[](HvkItemCond& x) {
             x.item_type = 'B';
             x.bref_fname = "/tmp/r";
             x.bref_fname_len = 6;
         },
         "107/1"},
        {[](HvkItemCond& x) { x.rsv3[17] = 1; }, "128/1710"},
        {[](HvkItemCond& x) {
             x = charItem(3, "a");
             x.char_ptr = nullptr;
         },
         "2/1"},
    };
    for (const Bad& b : cases) {
        HvkItemCond v[2] = {charItem(1, "a"), numItem(2, 0, 1)};
        b.set(v[1]);
        EXPECT_EQ(ItemPrep(v, 2, "1 + 2").str(), b.want);
    }
}

// ---------------------------------------------------------------- kind 5

TEST(PrepMix, ReachesWordEntriesWithBothParts) {
    HvkMixCond m[2]{};
    m[0].mix_type = 1;
    m[0].elem.word = word("Blue");
    m[1].mix_type = 2;
    m[1].elem.item = charItem(4, "Sky");
    HvkStatus st{};
    EXPECT_EQ(hvk_MixParts(2, m, "1 * 2", &st), HVK_PARTS_BOTH);
    EXPECT_EQ(hvk_MixParts(1, m, "1", &st), HVK_PARTS_FULL);
    EXPECT_EQ(hvk_MixParts(1, m + 1, "1", &st), HVK_PARTS_ITEM);
    EXPECT_EQ(hvk_MixParts(0, m, "1", &st), 0);
    EXPECT_EQ(rcText(st), "25/2596");

    char* order = nullptr;
    uint8_t* conv = nullptr;
    HvkPostfixElem* pf = nullptr;
    int32_t n = 0;
    HvkStatus ps{};
    HvkIndexInfo full = fullInfo(), item = itemInfo();
    int parts = hvk_PrepMix(kDesc, 2, m, "1 * 2", &order, &conv, &pf, &n, &full, nullptr, &ps);
    ASSERT_EQ(ps.retcode, 0) << rcText(ps);
    EXPECT_EQ(parts, HVK_PARTS_BOTH);
    EXPECT_EQ(render(pf, n), "Blue T4=Sky AND");
    {
        Compiled c;
        c.run(pf, n, &full, &item);
        ASSERT_EQ(c.st.retcode, 0) << rcText(c.st);
        EXPECT_EQ(c.words[0].cond_index, 0);
        EXPECT_EQ(c.words[0].flag, 0);
        EXPECT_EQ(c.words[1].flag, 1);
    }
    hvk_ReleaseMix(order, conv, pf, n);

    auto prepErr = [&](HvkMixCond* mm, int32_t num, const char* ord) {
        char* o = nullptr;
        uint8_t* cv = nullptr;
        HvkPostfixElem* p = nullptr;
        int32_t k = 0;
        HvkStatus s{};
        hvk_PrepMix(kDesc, num, mm, ord, &o, &cv, &p, &k, &full, nullptr, &s);
        hvk_ReleaseMix(o, cv, p, k);
        return rcText(s);
    };
    EXPECT_EQ(prepErr(m, 2, "0 + 1"), "102/2600");
    EXPECT_EQ(prepErr(m, 2, ""), "25/2597");
    EXPECT_EQ(prepErr(m, 2, "()"), "102/2599");
    HvkMixCond r[1]{};
    r[0].mix_type = 1;
    r[0].elem.word = word("");
    EXPECT_EQ(prepErr(r, 1, "1"), "2/2604");
    r[0].rsv2[0] = 1;
    EXPECT_EQ(prepErr(r, 1, "1"), "128/1754");
    HvkMixCond ri[1]{};
    ri[0].mix_type = 2;
    ri[0].elem.item = charItem(1, "a");
    ri[0].elem.item.rsv1[0] = 1;
    EXPECT_EQ(prepErr(ri, 1, "1"), "128/1710");
}

// ---------------------------------------------------------------- kind 6

TEST(PrepQueryWithItems, ReachesWordEntries) {
    hvkcond::Query q;
    hvkcond::prepQuery(q, "red + `T1=Blue` * `N2=[1,2]`", true);
    ASSERT_EQ(q.st.retcode, 0) << rcText(q.st);
    EXPECT_EQ(q.parts, HVK_PARTS_BOTH);
    HvkIndexInfo full = fullInfo(), item = itemInfo();
    Compiled c;
    c.run(q.pf, q.n, &full, &item);
    ASSERT_EQ(c.st.retcode, 0) << rcText(c.st);
    ASSERT_EQ(c.nw, 3);
    const HvkWordInfo* e = c.ofType('E');
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->flag, 1);
    EXPECT_EQ(cellsText(e->wi.wordp, e->wi.wordlen, 2), "blue");
    // The word entry holds its own copy of the numeric keys' buffers.
    const HvkWordInfo* f = c.ofType('F');
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->low_buf[0], 2);
    EXPECT_EQ(f->low_key, f->low_buf);
    EXPECT_EQ(f->high_key, f->high_buf);

    hvkcond::Query u;
    hvkcond::prepQuery(u, "`T1=\"ab`", true);
    EXPECT_EQ(rcText(u.st), "105/1722");
    hvkcond::Query e0;
    hvkcond::prepQuery(e0, "", true);
    EXPECT_EQ(rcText(e0.st), "25/2608");
    hvkcond::Query b0;
    hvkcond::prepQuery(b0, "  ", true);
    EXPECT_EQ(rcText(b0.st), "25/2610");
}

// ---------------------------------------------------------------- windows and set-up

TEST(Windows, ClearedWithoutRankingRequest) {
    HvkRankInfo rank{};
    rank.howto_operate = 'F';
    hvkcond::Query q;
    hvkcond::prepQuery(q, "a * b + ! c", false, 8, &rank);
    ASSERT_EQ(q.st.retcode, 0);
    EXPECT_EQ(q.str(), "a b AND/F ! c SNOT/F OR/F");
    hvk_SetWindows(q.pf, q.n, &rank, 0);
    EXPECT_EQ(q.str(), "a b AND/F ! c SNOT/S OR/F");
    hvk_SetWindows(q.pf, q.n, nullptr, 1);
    // The estimate counts windowed operators like an OR.
    EXPECT_EQ(q.str(), "a b AND~OR ! c SNOT OR");
    EXPECT_EQ(q.pf[6].Operator.op, 'O');

    hvkcond::Query p;
    hvkcond::prepQuery(p, "a *P b");
    hvk_SetWindows(p.pf, p.n, nullptr, 0);
    EXPECT_EQ(p.str(), "a b ANDP");
}

TEST(WordEntries, CaseMasksAndIndexInformation) {
    // An index without case folds even a case-sensitive word.
    hvkcond::Query q;
    hvkcond::prepQuery(q, "Ab#C");
    ASSERT_EQ(q.st.retcode, 0);
    q.pf[0].winfoX.wi.start_option = 'S';  // kept only where the code page knows it
    HvkIndexInfo nocase = fullInfo(1);
    {
        Compiled c;
        c.run(q.pf, q.n, &nocase, nullptr);
        ASSERT_EQ(c.st.retcode, 0);
        EXPECT_EQ(c.words[0].wi.wordp[1], HVK_CLS_NOCASE);
        EXPECT_EQ(c.words[0].wi.start_option, 0);
    }
    hvkcond::Query m;
    hvkcond::prepQuery(m, "ab<x?>");
    HvkIndexInfo full = fullInfo();
    {
        Compiled c;
        c.run(m.pf, m.n, &full, nullptr);
        EXPECT_EQ(rcText(c.st), "111/1110");  // a letter cannot be a mask
    }
    hvkcond::Query k;
    hvkcond::prepQuery(k, "ab");
    {
        Compiled c;
        c.run(k.pf, k.n, nullptr, nullptr);
        EXPECT_EQ(rcText(c.st), "17/1714");
    }
    HvkWordInfo same{};
    same.wi.type = 'W';
    same.wi.mask[0] = same.wi.mask[1] = '*';
    HvkStatus st{};
    hvk_SetupWordEntries(&same, 1, kDesc, &full, nullptr, &st);
    EXPECT_EQ(rcText(st), "111/1109");
}

TEST(Checks, ReservedFields) {
    HvkStatus st{};
    EXPECT_EQ(hvk_CheckCondReserved(nullptr, &st), 0);
    HvkSearchCond c{};
    EXPECT_EQ(hvk_CheckCondReserved(&c, &st), 0);
    c.rsv5[47] = 1;
    EXPECT_NE(hvk_CheckCondReserved(&c, &st), 0);
    EXPECT_EQ(rcText(st), "128/1700");
    HvkSearchCond c2{};
    c2.simple_option.Operator.rsv2[0] = 1;
    EXPECT_NE(hvk_CheckCondReserved(&c2, &st), 0);
    EXPECT_EQ(rcText(st), "128/1700");
    EXPECT_NE(hvk_CheckSimpleOptionReserved(&c2.simple_option, &st), 0);
    EXPECT_EQ(rcText(st), "128/1701");
    HvkResult r{};
    EXPECT_EQ(hvk_CheckResultReserved(&r, &st), 0);
    r.rsv4[51] = 1;
    EXPECT_NE(hvk_CheckResultReserved(&r, &st), 0);
    EXPECT_EQ(rcText(st), "128/1703");
    HvkSkipCallback cb{};
    cb.rsv[sizeof cb.rsv - 1] = 1;
    EXPECT_NE(hvk_CheckCondExtReserved(&cb, &st), 0);
    EXPECT_EQ(rcText(st), "128/1751");
    // Any bit of any byte of a reserved field.
    for (size_t i = 0; i < sizeof c.rsv5; ++i)
        for (uint8_t bit : {uint8_t{0x01}, uint8_t{0x80}}) {
            HvkSearchCond one{};
            one.rsv5[i] = bit;
            EXPECT_NE(hvk_CheckCondReserved(&one, &st), 0) << i;
        }
    for (size_t i = 0; i < sizeof r.rsv4; ++i) {
        HvkResult one{};
        one.rsv4[i] = 0x10;
        EXPECT_NE(hvk_CheckResultReserved(&one, &st), 0) << i;
    }
}

TEST(Checks, NullOutPointersAreParameterErrors) {
    HvkStatus st{};
    hvk_PrepQuery(kDesc, "a", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &st);
    EXPECT_EQ(st.retcode, HVK_RC_PARAM);
    HvkStatus st2{};
    HvkSimpleOption o = simpleOption('A');
    hvk_PrepSimpleQuery(kDesc, "a", &o, nullptr, nullptr, nullptr, nullptr, nullptr, &st2);
    EXPECT_EQ(st2.retcode, HVK_RC_PARAM);
    HvkStatus st3{};
    HvkWordCond w[1] = {word("a")};
    hvk_PrepStructWords(kDesc, 1, w, "1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &st3);
    EXPECT_EQ(st3.retcode, HVK_RC_PARAM);
    HvkStatus st4{};
    hvk_ParseCondition(nullptr, hvk_NextOrderToken, nullptr, nullptr, &st4);
    EXPECT_EQ(st4.retcode, HVK_RC_PARAM);
}

}  // namespace
