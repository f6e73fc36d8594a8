// Ranked searches end to end: the scores the ranking gives (computed here
// step by step in single precision, as the ranking states them), rank
// order and its ties, rank counts, the caller's ranked documents, ranking
// keys of a callback and proximity.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/engine/held_road.h"
#include "tests/engine/search_fixture.h"

namespace {

using Docs = std::vector<int32_t>;

class RankedSearch : public SampleSearch {
protected:
    Found ranked(const char* q, uint8_t options, int32_t count = 0, HvkRankDoc* docs = nullptr) {
        HvkRankInfo r{};
        r.rankcount = count;
        r.rankdoc = docs;
        r.weight_option = options;
        r.rank_callback = callback;
        return search(query(q), &r);
    }
    HvkRankCallback* callback = nullptr;
};

// A word found in n of the part's 5 documents, weighted by document
// frequency, without length normalisation.
float wordScore(int32_t n) {
    const float W = static_cast<float>(5.0 / (5.0 + n));
    return 0.35f + (1.0f - 0.35f) * W;
}

float orOfOne(float s) { return (1.0f - 0.99f) * (s / 1.0f) + 0.99f * s; }

TEST_F(RankedSearch, OneWordByDocumentFrequency) {
    Found f = ranked("quick", 0x20);
    ASSERT_EQ(0, f.st.retcode) << f.st.errcode;
    EXPECT_EQ((Docs{0, 2}), f.docs);  // equal scores: the lower document first
    const float want = orOfOne(wordScore(2));
    EXPECT_EQ(want, f.scores[0]);
    EXPECT_EQ(want, f.scores[1]);
    EXPECT_EQ(2, f.docnum);
    EXPECT_EQ(2, f.occnum);
}

TEST_F(RankedSearch, LengthNormalisationOrdersByPosition) {
    HvkRankDoc rd[1] = {};
    Found f = ranked("quick", 0x30, 1, rd);
    ASSERT_EQ(0, f.st.retcode) << f.st.errcode;
    // The hit at 4 (length 5) of document 0 beats the one at 18 of document 2.
    const float W = static_cast<float>(5.0 / 7.0);
    const float tf = 100.0f;
    const float L = static_cast<float>(4 + 5 + 1024) * 0.3f / 1024.0f;
    const float s = 0.35f + (1.0f - 0.35f) * (0.3f + ((1.0f - 0.3f) * tf / 100.0f) / (tf / 100.0f + L)) * W;
    EXPECT_EQ((Docs{0}), f.docs);
    EXPECT_EQ(1, f.docnum);
    EXPECT_EQ(orOfOne(s), f.scores[0]);
    EXPECT_EQ(0, rd[0].rd_docno);
    EXPECT_EQ(static_cast<double>(orOfOne(s)), rd[0].rd_score);
    EXPECT_EQ(1, rd[0].rd_count);
    EXPECT_GT(f.scores[0], ranked("quick", 0x30).scores[1]);
}

// Without a work directory the ranked rewrite keeps exactly the ranked
// documents' hits in memory: the same documents, hits and scores.
TEST_F(RankedSearch, RankedMemoryResultWithoutAWorkDirectory) {
    for (const char* q : {"brown * quick", "quick + dog + the", "the"})
        for (int32_t count : {0, 1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << q << " top " << count);
            noWorkDir = false;
            Found want = ranked(q, 0x31, count);
            noWorkDir = true;
            Found got = ranked(q, 0x31, count);
            ASSERT_EQ(0, want.st.retcode) << want.st.errcode;
            ASSERT_EQ(0, got.st.retcode) << got.st.errcode;
            EXPECT_EQ(want.docs, got.docs);
            EXPECT_EQ(want.scores, got.scores);
            EXPECT_EQ(want.occnum, got.occnum);
            ASSERT_EQ(want.hits.size(), got.hits.size());
            for (size_t d = 0; d < want.hits.size(); ++d) {
                ASSERT_EQ(want.hits[d].size(), got.hits[d].size());
                EXPECT_EQ(0, memcmp(want.hits[d].data(), got.hits[d].data(),
                                    sizeof(HvkOccurrence) * want.hits[d].size()));
            }
        }
    noWorkDir = false;
}

// The length a document is normalised by ends at its last hit in position
// order, whichever word gives it: in document 2 "brown" (4) stands between
// the two hits of "the" (1 and 15, length 3).
TEST_F(RankedSearch, LengthNormalisationEndsAtTheLastHitOfAnyWord) {
    Found f = ranked("brown * the", 0x10);
    ASSERT_EQ(0, f.st.retcode) << f.st.errcode;
    auto at = std::find(f.docs.begin(), f.docs.end(), 2);
    ASSERT_NE(f.docs.end(), at);
    const float L = static_cast<float>(15 + 3 + 1024) * 0.3f / 1024.0f;
    auto word = [L](float tf) {
        return 0.35f + (1.0f - 0.35f) * (0.3f + ((1.0f - 0.3f) * tf / 100.0f) / (tf / 100.0f + L)) * 1.0f;
    };
    const float brown = word(100.0f), the = word(200.0f);
    const float want = (1.0f - 0.01f) * ((brown + the) / 2.0f) + 0.01f * std::min(brown, the);
    EXPECT_EQ(want, f.scores[static_cast<size_t>(at - f.docs.begin())]);
}

// The best n of a ranking are the first n of the whole ranking, with the
// same scores and hits, whichever documents the heap held and dropped on
// the way.
TEST_F(RankedSearch, TheBestFewAreTheHeadOfTheWholeRanking) {
    for (const char* q : {"quick + dog + and", "the + brown + fox", "dog", "brown * the"}) {
        Found all = ranked(q, 0x31);
        ASSERT_EQ(0, all.st.retcode) << q << " " << all.st.errcode;
        for (int32_t n = 1; n < static_cast<int32_t>(all.docs.size()); ++n) {
            SCOPED_TRACE(testing::Message() << q << " best " << n);
            HvkRankDoc rd[4] = {};
            Found best = ranked(q, 0x31, n, rd);
            ASSERT_EQ(0, best.st.retcode) << best.st.errcode;
            ASSERT_EQ(static_cast<size_t>(n), best.docs.size());
            for (size_t i = 0; i < best.docs.size(); ++i) {
                EXPECT_EQ(all.docs[i], best.docs[i]);
                EXPECT_EQ(all.scores[i], best.scores[i]);
                ASSERT_EQ(all.hits[i].size(), best.hits[i].size());
                for (size_t h = 0; h < best.hits[i].size(); ++h) {
                    EXPECT_EQ(all.hits[i][h].pos, best.hits[i][h].pos);
                    EXPECT_EQ(all.hits[i][h].len, best.hits[i][h].len);
                }
            }
        }
    }
}

TEST_F(RankedSearch, AndOfTwoWords) {
    Found f = ranked("brown * quick", 0x20);
    ASSERT_EQ(0, f.st.retcode);
    const float s = wordScore(2);
    const float want = (1.0f - 0.01f) * ((s + s) / 2.0f) + 0.01f * s;
    EXPECT_EQ((Docs{0, 2}), f.docs);
    EXPECT_EQ(want, f.scores[0]);
    EXPECT_EQ(4, f.occnum);  // both hits of each document, in rank order
}

TEST_F(RankedSearch, ProximityOfTwoWords) {
    Found f = ranked("quick *P brown", 0x20);
    ASSERT_EQ(0, f.st.retcode) << f.st.errcode;
    const float s = wordScore(2);
    const float base = (1.0f - 0.01f) * ((s + s) / 2.0f) + 0.01f * s;
    auto withProx = [&](float prox) {
        return static_cast<float>((1.0 - static_cast<double>(0.5f)) * base +
                                  static_cast<double>(0.5f * prox));
    };
    // Document 0: quick at 4, brown right behind it at 9. Document 2: brown
    // at 4 before quick at 18, against the condition's order.
    const float near = 1.0f * (100.0f / (0.0f + 100.0f)) * 2.0f / 2.0f;
    const float far = (1.0f - 0.2f / 1.0f) * (100.0f / (9.0f + 100.0f)) * 2.0f / 2.0f;
    EXPECT_EQ((Docs{0, 2}), f.docs);
    EXPECT_EQ(withProx(near), f.scores[0]);
    EXPECT_EQ(withProx(far), f.scores[1]);
}

TEST_F(RankedSearch, TiesKeepTheLowerDocumentsAndScoresWithoutFlagsAreZero) {
    // Every document but the one with "nothing" scores 1.
    Found f = ranked("! nothing", 0x20, 2);
    EXPECT_EQ((Docs{0, 1}), f.docs);
    EXPECT_EQ(2, f.docnum);
    EXPECT_EQ(1.0f, f.scores[0]);
    f = ranked("! nothing", 0, 3);
    EXPECT_EQ((Docs{0, 1, 2}), f.docs);
    EXPECT_EQ(0.0f, f.scores[2]);
    EXPECT_EQ(1.0f, search(query("quick")).scores[0]);  // unranked
}

TEST_F(RankedSearch, CallbackKeysComeFirst) {
    auto fn = [](int32_t doc, void*, int32_t* value) -> int32_t {
        *value = doc + 100;
        return doc * 10;
    };
    HvkRankCallback cb{};
    cb.cb_func = fn;
    callback = &cb;
    HvkRankDoc rd[4] = {};
    Found f = ranked("! nothing", 0x20, 4, rd);
    EXPECT_EQ((Docs{3, 2, 1, 0}), f.docs);
    EXPECT_EQ(103, rd[0].rd_cbvalue);
    EXPECT_EQ(3, rd[0].rd_docno);
    cb.cb_flags = 0x80;  // lower answers rank first
    EXPECT_EQ((Docs{0, 1}), ranked("! nothing", 0x20, 2).docs);
    cb.cb_flags = 0;
    EXPECT_EQ((Docs{3, 2}), ranked("! nothing", 0x20, 2).docs);
}

TEST_F(RankedSearch, RequestChecks) {
    HvkRankInfo r{};
    r.weight_option = 0x02;  // needs a callback
    Found f = search(query("quick"), &r);
    EXPECT_EQ(HVK_RC_PARAM, f.st.retcode);
    EXPECT_EQ(1105, f.st.errcode);
    r = HvkRankInfo{};
    r.rsv1[0] = 1;
    f = search(query("quick"), &r);
    EXPECT_EQ(HVK_RC_RSV_FIELD, f.st.retcode);
    EXPECT_EQ(1702, f.st.errcode);
}

}  // namespace

namespace {

// A ranked search asking for counts only gives the ranked documents' counts
// and the caller's ranked documents, as the memory result of the same search.
TEST_F(RankedSearch, CountsOnlyGivesTheRankedCounts) {
    const struct {
        const char* q;
        int32_t count;
    } cases[] = {
        {"quick", 0}, {"quick", 1}, {"brown + quick", 2}, {"brown + lazy + quick", 0}, {"nothere", 3}};
    for (const auto& c : cases) {
        HvkRankDoc want[8] = {}, got[8] = {};
        HvkRankDoc* wantDocs = c.count > 0 ? want : nullptr;
        HvkRankDoc* gotDocs = c.count > 0 ? got : nullptr;
        Found mem = ranked(c.q, 0x20, c.count, wantDocs);
        ASSERT_EQ(0, mem.st.retcode) << c.q;
        HvkRankInfo r{};
        r.rankcount = c.count;
        r.rankdoc = gotDocs;
        r.weight_option = 0x20;
        HvkResult res = resultRecord(HVK_RES_NONE);
        HvkStatus st = searchInto(&res, query(c.q), &r);
        ASSERT_EQ(0, st.retcode) << c.q << " " << st.errcode;
        EXPECT_EQ(mem.docnum, res.result_docnum) << c.q;
        EXPECT_EQ(mem.occnum, res.result_occnum) << c.q;
        EXPECT_EQ(nullptr, res.res_handle);
        for (int32_t i = 0; gotDocs != nullptr && i < mem.docnum; ++i) {
            EXPECT_EQ(want[i].rd_docno, got[i].rd_docno) << c.q << " #" << i;
            const double wantScore = want[i].rd_score, gotScore = got[i].rd_score;  // packed fields
            EXPECT_EQ(wantScore, gotScore) << c.q << " #" << i;
            EXPECT_EQ(want[i].rd_count, got[i].rd_count) << c.q << " #" << i;
        }
    }
}

}  // namespace

namespace {

// A ranked AND on a held handle, whose words' lists are read in place, goes
// by documents alone, and a document whose score from its counts does not
// enter the best is passed before its positions are looked for. It must
// rank as a fresh open ranks, which scores every document from its hits:
// the same documents, scores, ranked counts and hit records, ties
// included (many documents here are alike, and x stands in every one). The index keeps case in
// its keys, so a word searched without case has several lists: here they
// start and end apart, one word ends early, one has a long gap between two
// documents, and some documents hold long runs of a word (an entry of more
// than 255 bytes, one whose count is kept).
class RankedHeld : public SearchIndex, public testing::WithParamInterface<HeldRoad> {
protected:
    void SetUp() override {
        SearchIndex::SetUp();
        useHeldRoad(GetParam());
        std::vector<std::string> texts;
        for (int i = 0; i < 300; ++i) {
            std::string t = "x";
            for (int k = 0; i % 2 == 0 && k < i % 4 + 1; ++k) t += " alpha y";
            if (i % 5 == 0) t += " Alpha";
            if (i < 60 && i % 3 == 0) t += " ALPHA";
            for (int k = 0; i == 77 && k < 300; ++k) t += " alpha";
            for (int k = 0; i == 150 && k < 20; ++k) t += " y alpha";
            if (i % 7 == 0 || (i >= 200 && i < 230)) t += " z beta";
            if (i == 4 || i == 290) t += " delta Beta";
            if (i < 100 && i % 3 == 1) t += " gamma alpha";
            texts.push_back(t);
        }
        buildUtf8(texts);
    }
    void TearDown() override {
        hvk_HeldWatchSetHooks(nullptr);
        SearchIndex::TearDown();
    }
    struct Ranked {
        Found found;
        std::vector<HvkRankDoc> best;
    };
    // The words ANDed (a simple condition), ranked with options: the best
    // count (0: all), under a candidate limit and a hit limit (0: none).
    Ranked ranked(const char* words, char casesens, uint8_t options, int32_t count, int32_t limit,
                  int32_t hits = 0) {
        HvkSearchCond c{};
        c.codepage = 34;
        c.retrieve_limit = limit;
        c.discon_count = hits;
        c.kind = HVK_COND_SIMPLE;
        c.simple_query = words;
        c.simple_option.Operator.op = 'A';
        c.simple_option.casesens = static_cast<uint8_t>(casesens);
        c.simple_option.precision = 100;
        Ranked r;
        r.best.assign(static_cast<size_t>(std::max(count, 1)), HvkRankDoc{});
        HvkRankInfo info{};
        info.rankcount = count;
        info.rankdoc = count > 0 ? r.best.data() : nullptr;
        info.weight_option = options;
        r.found = search(c, &info);
        return r;
    }
    // The held open (searched twice) ranks as a fresh open; *cut counts the
    // searches a limit cut.
    void expectAsAFreshOpen(const char* q, uint8_t options, int32_t count, int32_t limit, int32_t hits,
                            int* cut) {
        const char cs = q[0] == 'A' ? 'C' : 'N';
        SCOPED_TRACE(testing::Message() << q << " options " << int{options} << " best " << count << " limit "
                                        << limit << " hits " << hits);
        HvkStatus st{};
        HVKsearchIndex_Release(&handle, &st);
        const Ranked want = ranked(q, cs, options, count, limit, hits);
        ASSERT_EQ(0, want.found.st.retcode) << want.found.st.errcode;
        ASSERT_FALSE(want.found.docs.empty());
        if (want.found.st.retrieve_status & HVK_RETRIEVE_CUT) ++*cut;
        for (int again = 0; again < 2; ++again) expectSame(want, ranked(q, cs, options, count, limit, hits));
    }
    void expectSame(const Ranked& want, const Ranked& got) {
        ASSERT_EQ(0, got.found.st.retcode) << got.found.st.errcode;
        EXPECT_EQ(want.found.st.retrieve_status, got.found.st.retrieve_status);
        EXPECT_EQ(want.found.docnum, got.found.docnum);
        EXPECT_EQ(want.found.occnum, got.found.occnum);
        EXPECT_EQ(want.found.docs, got.found.docs);
        EXPECT_EQ(want.found.scores, got.found.scores);
        ASSERT_EQ(want.found.hits.size(), got.found.hits.size());
        for (size_t d = 0; d < want.found.hits.size(); ++d) {
            ASSERT_EQ(want.found.hits[d].size(), got.found.hits[d].size()) << d;
            EXPECT_EQ(0, memcmp(want.found.hits[d].data(), got.found.hits[d].data(),
                                sizeof(HvkOccurrence) * want.found.hits[d].size()))
                << d;
        }
        for (size_t i = 0; i < want.best.size(); ++i) {
            EXPECT_EQ(want.best[i].rd_docno, got.best[i].rd_docno) << i;
            const double ws = want.best[i].rd_score, gs = got.best[i].rd_score;  // packed fields
            EXPECT_EQ(ws, gs) << i;
            EXPECT_EQ(want.best[i].rd_count, got.best[i].rd_count) << i;
        }
    }
};

TVX_HELD_ROADS(RankedHeld);

TEST_P(RankedHeld, RanksAsAFreshOpen) {
    const char* ands[] = {"alpha beta",  "beta alpha", "alpha gamma", "gamma beta alpha",
                          "alpha delta", "delta beta", "Alpha beta"};
    int cut = 0;
    for (int round = 0; round < 2; ++round) {
        if (round == 1) deleteDocs({0, 77, 150, 290, 299});
        for (const char* q : ands)
            for (uint8_t options : {0x31, 0x10, 0x11, 0x20})
                for (int32_t count : {0, 3})
                    for (int32_t limit : {-1, 5})
                        for (int32_t hits : {0, 40}) {
                            SCOPED_TRACE(testing::Message() << round);
                            ASSERT_NO_FATAL_FAILURE(expectAsAFreshOpen(q, options, count, limit, hits, &cut));
                        }
    }
    EXPECT_GT(cut, 0);  // the hit limit stops some searches
}

// The best one and the best ten, where the heap is asked before positions
// are read: ties among many alike documents, a word in every document, one
// word alone, several words, document weights with and without length
// norms, a candidate limit and a hit limit, before and after deletions.
TEST_P(RankedHeld, TheBestFewAsAFreshOpen) {
    const char* ands[] = {"x alpha", "beta x", "alpha beta", "gamma beta alpha", "alpha"};
    int cut = 0;
    for (int round = 0; round < 2; ++round) {
        if (round == 1) deleteDocs({0, 2, 4, 77, 150, 210, 290});
        for (const char* q : ands)
            for (uint8_t options : {0x31, 0x30, 0x20})
                for (int32_t count : {1, 10})
                    for (int32_t limit : {-1, 5})
                        for (int32_t hits : {0, 40}) {
                            SCOPED_TRACE(testing::Message() << round);
                            ASSERT_NO_FATAL_FAILURE(expectAsAFreshOpen(q, options, count, limit, hits, &cut));
                        }
    }
    EXPECT_GT(cut, 0);
}

}  // namespace
