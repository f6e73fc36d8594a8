// Word evaluation: BACKREF words over result files (forms, order, damage,
// the part's document range, refused names), the sorts and the approximate
// scoring of windows.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/words/hvkweval.h"
#include "tests/engine/fs_fixture.h"

namespace {

// Builds the 128-byte file header: three 32-bit numbers, then the flag byte at offset 12. The
// leading -1 stands where a file without a header has the document number of its first entry. In
// these tests flag 0x40 goes with 4-byte entries and 0x80 with entries declared to be in order; 0
// means 16-byte entries in no promised order.
std::string header(int32_t docs, int32_t hits, uint8_t flags) {
    std::string h(128, '\0');
    int32_t v[3] = {-1, docs, hits};
    memcpy(&h[0], v, 12);
    h[12] = static_cast<char>(flags);
    return h;
}

// Only the first 16 bytes of each HvkResultEntry go into the file, as raw memory in the byte order
// of the machine. The hits are written in the order given, so a test can produce a file that is
// out of order.
std::string entries16(const std::vector<std::pair<int32_t, int32_t>>& hits) {
    std::string s;
    for (auto [d, p] : hits) {
        HvkResultEntry e = {};
        e.doc = d;
        e.pos = p;
        e.len = 2;
        e.weight = 90;
        s.append(reinterpret_cast<const char*>(&e), 16);
    }
    return s;
}

// The short form stores a document number and nothing else. The reader fills in the rest: position
// 1, length 0, similarity 100.
std::string entries4(const std::vector<int32_t>& docs) {
    return std::string(reinterpret_cast<const char*>(docs.data()), docs.size() * 4);
}

class Backref : public ScratchDir {
protected:
    HvkResultOut ctx = {};
    HvkWordResult w;
    HvkStatus st = {};

    void SetUp() override {
        ScratchDir::SetUp();
        hvk_ResultOutOpen(&ctx, dir.c_str(), 0, nullptr, 0, nullptr, &st);
        // The widest document range, so that no entry is skipped unless a test narrows it. It must
        // be set before open().
        ctx.low_doc = 0;
        ctx.high_doc = 0x7ffffffe;
        hvk_WordResultClear(&w);
    }
    void TearDown() override {
        // HVK_DOC_END tells the word to finish. This comes first because the word may still be
        // using the context and a file in the scratch directory.
        if (w.next != nullptr) w.next(&w, nullptr, nullptr, nullptr, HVK_DOC_END, 0, &st);
        hvk_ResultOutFree(&ctx);
        ScratchDir::TearDown();
    }
    void open(const std::string& name) {
        hvk_BackrefOpen(name.data(), static_cast<int32_t>(name.size()), &w, &ctx, &st);
    }
    // Every hit from the start: (doc, pos).
    std::vector<std::pair<int32_t, int32_t>> all() {
        std::vector<std::pair<int32_t, int32_t>> v;
        // A target document of -1 asks for the next hit, so reading goes on from where the word
        // stands and does not rewind. The limit of 1000 keeps a word that never ends from hanging
        // the test.
        for (int i = 0; i < 1000; ++i) {
            w.next(&w, nullptr, nullptr, nullptr, -1, 0, &st);
            if (st.retcode != 0 || w.cur_doc == HVK_DOC_END) break;
            v.emplace_back(w.cur_doc, w.cur_pos);
        }
        return v;
    }
};

using Hits = std::vector<std::pair<int32_t, int32_t>>;

TEST_F(Backref, ReadsEveryFormTheResultOutputWrites) {
    spit(path("plain"), entries16({{1, 3}, {1, 7}, {4, 2}}));
    open("plain");
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ((Hits{{1, 3}, {1, 7}, {4, 2}}), all());
    // The next open() reuses w and TearDown ends only the last word, so this one is ended by hand.
    w.next(&w, nullptr, nullptr, nullptr, HVK_DOC_END, 0, &st);

    spit(path("docs"), header(3, 3, 0xC0) + entries4({2, 5, 9}));
    open("docs");
    ASSERT_EQ(0, st.retcode) << st.errcode;
    w.next(&w, nullptr, nullptr, nullptr, 5, 0, &st);  // a target skips ahead
    EXPECT_EQ(5, w.cur_doc);
    EXPECT_EQ(1, w.cur_pos);
    EXPECT_EQ(100, w.cur_val.sim);
    EXPECT_EQ(0, w.cur_val.len);
    w.next(&w, nullptr, nullptr, nullptr, 5, 0, &st);  // not after the current hit: stays
    EXPECT_EQ(5, w.cur_doc);
    // The word still stands on document 5, so only 9 is left.
    EXPECT_EQ((Hits{{9, 1}}), all());
}

TEST_F(Backref, ResultOfAnEarlierSearchByItsBareName) {
    // A result file named without a directory lies in the work directory.
    HvkResult res = {};
    res.res_type = HVK_RES_FILE_HEADER;
    res.res_dataform = 1;
    strcpy(res.res_fname, "earlier.res");
    HvkResultOut out = {};
    hvk_ResultOutOpen(&out, dir.c_str(), 0, &res, 0, nullptr, &st);
    HvkResultEntry e[2] = {{3, 4, 1, 100, 0, 0, 0}, {7, 1, 1, 100, 0, 0, 0}};
    hvk_ResultAppend(&e[0], 1, &out, &st);
    hvk_ResultAppend(&e[1], 1, &out, &st);
    // The output is closed, detached and freed before the file is opened again, so the reader
    // finds it complete. The reader works through ctx, which shares nothing with out but the
    // directory.
    hvk_ResultOutClose(&out, &st);
    hvk_ResultOutDetach(&out, &res, nullptr, &st);
    hvk_ResultOutFree(&out);
    ASSERT_EQ(0, st.retcode);
    ASSERT_TRUE(exists(path("earlier.res")));
    open("earlier.res");
    EXPECT_EQ((Hits{{3, 4}, {7, 1}}), all());
}

TEST_F(Backref, UnsortedFileIsReadWholeAndSorted) {
    // With flag 0 the falling step from 8 to 2 is no damage. The same kind of step under flag 0x80
    // fails with 107/814 in DamagedFiles.
    spit(path("u"), header(3, 3, 0) + entries16({{8, 1}, {2, 5}, {2, 9}}));
    open("u");
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ((Hits{{2, 5}, {2, 9}, {8, 1}}), all());
    EXPECT_EQ(0, st.retcode);
}

TEST_F(Backref, EntriesOutsideThePartAreSkipped) {
    spit(path("r"), entries16({{1, 1}, {50, 1}, {120, 4}}));
    ctx.low_doc = 40;
    ctx.high_doc = 100;
    open("r");
    EXPECT_EQ((Hits{{50, 1}}), all());
}

TEST_F(Backref, DamagedFiles) {
    // Each case breaks one rule: "odd" has 16 + 3 bytes, no whole number of entries; "sorted16"
    // and "sorted4" declare an order that 5 before 3 breaks; "badpos" has position 0, while
    // positions count from 1; "backwards" goes from 9 to 3 within one document; "size4" has 6
    // bytes where its header promises one 4-byte entry.
    struct Case {
        const char* name;
        std::string data;
        int32_t rc, ec;
    } cases[] = {
        {"odd", entries16({{1, 1}}) + "xyz", 107, 810},
        {"sorted16", header(2, 2, 0x80) + entries16({{5, 1}, {3, 1}}), 107, 814},
        {"sorted4", header(2, 2, 0xC0) + entries4({5, 3}), 107, 818},
        {"badpos", entries16({{5, 0}}), 22, 153},
        {"backwards", entries16({{5, 9}, {5, 3}}), 22, 154},
        {"size4", header(1, 1, 0x40) + "abcdef", 107, 808},
    };
    for (const Case& c : cases) {
        spit(path(c.name), c.data);
        st = {};
        hvk_WordResultClear(&w);
        open(c.name);
        // Damage inside the entries may show only while they are read, so a file that opens is
        // read through before the codes are compared.
        if (st.retcode == 0) all();
        EXPECT_EQ(c.rc, st.retcode) << c.name;
        EXPECT_EQ(c.ec, st.errcode) << c.name;
        EXPECT_EQ(HVK_DOC_END, w.cur_doc) << c.name;
    }
}

TEST_F(Backref, EmptyFileHasNoHitsAndOnlyBareNamesAreOpened) {
    spit(path("empty"), "");
    open("empty");
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(HVK_DOC_END, w.cur_doc);

    spit(path("x"), entries16({{1, 1}}));
    // Code 107 tells a name that was refused from a file that was not found, which gives 3/804
    // below.
    for (const char* bad : {"../x", "sub/x", "/etc/passwd", "..", ""}) {
        st = {};
        hvk_WordResultClear(&w);
        open(bad);
        EXPECT_EQ(107, st.retcode) << bad;
        EXPECT_EQ(HVK_DOC_END, w.cur_doc) << bad;
    }
    st = {};
    open("missing");
    EXPECT_EQ(3, st.retcode);
    EXPECT_EQ(804, st.errcode);
}

TEST(WordSorts, PairsAndEntries) {
    HvkDocPos p[] = {{3, 1}, {1, 9}, {1, 2}, {2, 5}};
    HvkStatus st = {};
    hvk_SortDocPos(p, 4, &st);
    EXPECT_EQ(1, p[0].doc);
    EXPECT_EQ(2, p[0].pos);
    EXPECT_EQ(9, p[1].pos);
    EXPECT_EQ(3, p[3].doc);
    HvkResultEntry e[3] = {};
    e[0] = {4, 2, 3, 0, 0, 0, 0};
    e[1] = {4, 2, 1, 0, 0, 0, 0};
    e[2] = {1, 7, 1, 0, 0, 0, 0};
    // Equal document and position leave the length to decide: (4, 2, 1) goes before (4, 2, 3).
    hvk_BackrefSort16(e, 3, &st);
    EXPECT_EQ(1, e[0].doc);
    EXPECT_EQ(1, e[1].len);
    EXPECT_EQ(3, e[2].len);
}

TEST(WindowScore, TenCharactersAtEightyPercent) {
    // abcdefghij, key length 2: nine windows; 8 characters needed, a chain
    // may start at any of the first 3.
    ASSERT_EQ(8, hvk_WindowRequired(10, 80));
    // Two characters may be missing, so a chain may begin at window 0, 1 or 2.
    const int32_t t = 10 - 8;
    auto chain = [&](std::vector<HvkWindowHit> w, int32_t* pos, int32_t* span) {
        int32_t from = 0;
        return hvk_WindowChain(w.data(), static_cast<int32_t>(w.size()), &from, 10, 2, t, pos, span);
    };
    std::vector<HvkWindowHit> exact;
    // Nine windows of two characters at positions 10 to 18 cover 10 to 19, all ten characters.
    for (int32_t i = 0; i < 9; ++i) exact.push_back({10 + i, i, nullptr});
    int32_t pos = 0, span = 0;
    EXPECT_EQ(100, chain(exact, &pos, &span));
    EXPECT_EQ(10, pos);
    EXPECT_EQ(10, span);

    // abcde, three foreign characters, fghij: one chain across the gap.
    std::vector<HvkWindowHit> gap3 = {{1, 0, nullptr}, {2, 1, nullptr},  {3, 2, nullptr},  {4, 3, nullptr},
                                      {9, 5, nullptr}, {10, 6, nullptr}, {11, 7, nullptr}, {12, 8, nullptr}};
    // Windows 0 to 3 cover positions 1 to 5 and windows 5 to 8 cover 9 to 13, so the span is 13.
    // All ten characters are matched, yet the gap brings the score down to 90.
    EXPECT_EQ(90, chain(gap3, &pos, &span));
    EXPECT_EQ(13, span);
    // Four foreign characters end the chain at e.
    for (int i = 4; i < 8; ++i) gap3[i].pos += 1;
    // Only abcde is left, 5 of 10 characters. The score of 50 is returned although it is below 80,
    // so a caller has to compare it with its own limit.
    EXPECT_EQ(50, chain(gap3, &pos, &span));
    EXPECT_EQ(5, span);

    // A chain cannot start at the fourth character.
    std::vector<HvkWindowHit> late = {{1, 3, nullptr}, {2, 4, nullptr}};
    // From the fourth character at most 7 of the 8 needed characters remain, so there is no chain
    // and the result is -1.
    EXPECT_EQ(-1, chain(late, &pos, &span));
}

}  // namespace
