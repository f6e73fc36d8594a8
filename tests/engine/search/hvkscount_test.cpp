// Searches whose result keeps no positions (counts only, or a file of
// document numbers) must find what the same search with a memory result
// finds: the same documents, hits, per-word document counts and cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/index/hvkcoder.h"
#include "tests/engine/search_fixture.h"

namespace {

using Docs = std::vector<int32_t>;

// Words of several keys, repeated, overlapping and cut short, in a main
// part with deletions and a supplementary part.
class CountsOnly : public SearchIndex {
protected:
    void SetUp() override {
        SearchIndex::SetUp();
        build({
            "the quick brown fox jumps over the quick dog",   // 0
            "quick quack quicker quick quickly the the the",  // 1
            "a lazy dog sleeps under the brown tree",         // 2
            "banana bananas bananana banana",                 // 3
            "the brown dog and the quick cat and the dog",    // 4
            "foxes and dogs and quick foxes",                 // 5
            "nothing here at all",                            // 6
            "dog dog dog quick quick brown",                  // 7
        });
        deleteDocs({4, 6});
        build({"the quick quick fox", "lazy banana dog", "brown brown brown"}, "ix", 8, "", {}, 'A');
        skip.cb_func = &skipSome;
        skip.cb_flags = 1;
    }
    void TearDown() override {
        HvkStatus st{};
        if (scope.res_handle != nullptr) HVKsearchIndex_ReleaseResult(scope.res_handle, &st);
        SearchIndex::TearDown();
    }

    // The search of q with a limit (discon_count: a hit limit above 0, a
    // document limit below) under a filter: none (0), a skip callback that
    // jumps from document 0 to 5 and drops 7 (1), or a scope of the
    // documents holding "the" (2). What either road takes counts.
    HvkSearchCond filtered(const char* q, int32_t limit, int filter) {
        HvkSearchCond c = query(q);
        c.discon_count = limit;
        if (filter == 1) c.skip_callback = &skip;
        if (filter == 2) {
            if (scope.res_handle == nullptr) {
                scope = resultRecord(HVK_RES_MEMORY);
                EXPECT_EQ(0, searchInto(&scope, query("the")).retcode);
            }
            c.scope = &scope;
        }
        return c;
    }
    static int32_t skipSome(HvkSkipRequest* rq, void*) {
        if (rq->docno == 0) rq->next_docno = 5;
        if (rq->docno == 7) rq->accept = 0;
        return 0;
    }
    HvkSkipCallback skip{};
    HvkResult scope{};

    // What the positional road gives: a memory result read back.
    struct Outcome {
        int32_t docnum = 0, occnum = 0, cut = 0;
        Docs docs;
        std::vector<int32_t> docfreq;
    };
    Outcome memorySearch(HvkSearchCond c) {
        docfreq.assign(4, -1);
        Found f = search(c);
        EXPECT_EQ(0, f.st.retcode) << c.query << " " << f.st.errcode;
        return {f.docnum, f.occnum, f.st.retrieve_status, f.docs, docfreq};
    }
    Outcome recordSearch(HvkSearchCond c, uint8_t type, const char* fname = "") {
        std::vector<int32_t> df(4, -1);
        HvkResult r = resultRecord(type, fname);
        r.res_dataform = dataform;
        r.res_docfreq_max = static_cast<int32_t>(df.size());
        r.res_docfreq = df.data();
        HvkStatus st = searchInto(&r, c);
        EXPECT_EQ(0, st.retcode) << c.query << " " << st.errcode;
        EXPECT_EQ(nullptr, r.res_handle);
        return {r.result_docnum, r.result_occnum, st.retrieve_status, {}, df};
    }
    // The document numbers of a result file of documents only.
    Docs fileDocs(const char* fname) {
        std::ifstream in(wrk + "/" + fname, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Docs docs;
        if (bytes.size() < 128) return docs;
        EXPECT_EQ(0x40, static_cast<uint8_t>(bytes[12]) & 0x40);  // the header says: documents only
        for (size_t at = 128; at + 4 <= bytes.size(); at += 4) {
            int32_t d = 0;
            memcpy(&d, bytes.data() + at, 4);
            docs.push_back(d);
        }
        return docs;
    }
};

TEST_F(CountsOnly, SameDocumentsAndCountsAsThePositionalRoad) {
    struct Case {
        const char* q;
        int32_t limit;  // discon_count: a hit limit above 0, a document limit below
    } cases[] = {
        {"quick", 0},
        {"the", 0},
        {"banana", 0},
        {"bananas", 0},
        {"a", 0},
        {"zebra", 0},
        {"brown * quick", 0},
        {"quick * dog * the", 0},
        {"quick + lazy", 0},
        {"fox + foxes + zebra", 0},
        {"quick + quick", 0},  // the same hits twice: compacted to one
        {"dog - quick", 0},
        {"(the + banana) - (brown * fox)", 0},
        {"(brown + lazy) * dog", 0},
        {"! dog", 0},
        {"quick", 4},
        {"quick", -2},
        {"the + dog", -3},
        {"brown", 6},
    };
    for (int filter : {0, 1, 2})
        for (uint8_t form : {1, 2}) {
            dataform = form;
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message()
                             << c.q << " limit " << c.limit << " form " << int(form) << " filter " << filter);
                const HvkSearchCond cond = filtered(c.q, c.limit, filter);
                Outcome want = memorySearch(cond);
                Outcome got = recordSearch(cond, HVK_RES_NONE);
                EXPECT_EQ(want.docnum, got.docnum);
                EXPECT_EQ(want.occnum, got.occnum);
                EXPECT_EQ(want.cut, got.cut);
                EXPECT_EQ(want.docfreq, got.docfreq);
                if (form == 2) {
                    got = recordSearch(cond, HVK_RES_FILE_HEADER, "docs.res");
                    EXPECT_EQ(want.docnum, got.docnum);
                    EXPECT_EQ(want.occnum, got.occnum);
                    EXPECT_EQ(want.docfreq, got.docfreq);
                    EXPECT_EQ(want.docs, fileDocs("docs.res"));
                }
            }
        }
    // The table holds what it means to: repeated hits, deleted documents
    // and the supplementary part all count.
    dataform = 1;
    Outcome q = memorySearch(query("quick"));
    EXPECT_EQ((Docs{0, 1, 5, 7, 8}), q.docs);
    EXPECT_EQ(9, q.occnum);
    EXPECT_EQ((Docs{0, 5, 8}), memorySearch(filtered("quick", 0, 1)).docs);
    EXPECT_EQ((Docs{0, 1, 8}), memorySearch(filtered("quick", 0, 2)).docs);
}

// One entry a document is the document's first hit: for a single word it
// is the word's first hit there, what the result of every hit begins each
// document with, entry for entry, in memory and spilled alike.
TEST_F(CountsOnly, OneEntryADocumentIsItsFirstHit) {
    struct Case {
        const char* q;
        int32_t limit;  // a document limit below 0
    } cases[] = {
        {"quick", 0}, {"the", 0},    {"banana*", 0},      {"quick*", 0},      {"bananas", 0},
        {"zebra", 0}, {"quick", -2}, {"brown + lazy", 0}, {"dog - quick", 0},
    };
    for (bool spilling : {true, false}) {
        noWorkDir = !spilling;
        for (int filter : {0, 1, 2})
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << c.q << " limit " << c.limit << " filter " << filter
                                                << " work directory " << spilling);
                const HvkSearchCond cond = filtered(c.q, c.limit, filter);
                dataform = 1;
                const Found all = search(cond);
                dataform = 2;
                const Found one = search(cond);
                ASSERT_EQ(0, one.st.retcode) << one.st.errcode;
                EXPECT_EQ(all.docs, one.docs);
                EXPECT_EQ(one.docnum, one.occnum);
                ASSERT_EQ(all.hits.size(), one.hits.size());
                for (size_t d = 0; d < one.hits.size(); ++d) {
                    ASSERT_EQ(1u, one.hits[d].size());
                    const HvkOccurrence& want = all.hits[d][0];
                    const HvkOccurrence& got = one.hits[d][0];
                    EXPECT_EQ(want.docno, got.docno);
                    EXPECT_EQ(want.pos, got.pos) << "document " << want.docno;
                    EXPECT_EQ(want.len, got.len);
                    EXPECT_EQ(0, memcmp(&want, &got, sizeof want)) << "document " << want.docno;
                }
            }
    }
}

// ANDs and ORs of words that stand apart in most of their documents: an
// AND's words move on by documents alone until they meet, and the counted
// road goes by each word's document counts. What the searches find is
// worked out here by hand: alpha 0 2 3 4 6 8 9, beta 1 2 5 6 7 9, epsilon
// 1 2 4 6 8, theta (alpha's length) 2 3 8 9.
class WordsApart : public SearchIndex {
protected:
    void SetUp() override {
        SearchIndex::SetUp();
        build({
            "alpha",                              // 0
            "beta epsilon",                       // 1
            "alpha beta alpha epsilon theta",     // 2
            "alpha theta",                        // 3
            "alpha epsilon",                      // 4
            "beta beta",                          // 5
            "alpha beta epsilon",                 // 6
            "beta",                               // 7
            "alpha epsilon epsilon theta theta",  // 8
            "beta alpha theta",                   // 9
        });
    }
    struct Counts {
        int32_t docnum = -1, occnum = -1;
    };
    Counts counted(const char* q, uint8_t form = 1) {
        HvkResult r = resultRecord(HVK_RES_NONE);
        r.res_dataform = form;
        HvkStatus st = searchInto(&r, query(q));
        EXPECT_EQ(0, st.retcode) << q << " " << st.errcode;
        return {r.result_docnum, r.result_occnum};
    }
};

TEST_F(WordsApart, FoundWhereTheirWordsStand) {
    struct Case {
        const char* q;
        Docs docs;
        std::vector<int32_t> hits;  // per document
    } cases[] = {
        {"alpha * beta", {2, 6, 9}, {3, 2, 2}},
        {"beta * alpha", {2, 6, 9}, {3, 2, 2}},
        {"alpha * epsilon", {2, 4, 6, 8}, {3, 2, 2, 3}},
        {"alpha * beta * epsilon", {2, 6}, {4, 3}},
        {"beta * epsilon * alpha", {2, 6}, {4, 3}},
        {"alpha * theta", {2, 3, 8, 9}, {3, 2, 3, 2}},  // one length: hit by hit
        {"epsilon * theta", {2, 8}, {2, 4}},
        {"beta * zeta", {}, {}},
        {"beta + epsilon", {1, 2, 4, 5, 6, 7, 8, 9}, {2, 2, 1, 2, 2, 1, 2, 1}},
        {"alpha + beta + epsilon", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 4, 1, 2, 2, 3, 1, 3, 2}},
        {"alpha + theta", {0, 2, 3, 4, 6, 8, 9}, {1, 3, 2, 1, 1, 3, 2}},
        {"zeta + epsilon", {1, 2, 4, 6, 8}, {1, 1, 1, 1, 2}},
    };
    for (bool deleted : {false, true}) {
        if (deleted) deleteDocs({6});
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.q << (deleted ? " after deleting 6" : ""));
            Docs docs;
            std::vector<int32_t> hits;
            int32_t occnum = 0;
            for (size_t i = 0; i < c.docs.size(); ++i)
                if (!deleted || c.docs[i] != 6) {
                    docs.push_back(c.docs[i]);
                    hits.push_back(c.hits[i]);
                    occnum += c.hits[i];
                }
            Found f = search(query(c.q));
            ASSERT_EQ(0, f.st.retcode) << f.st.errcode;
            EXPECT_EQ(docs, f.docs);
            std::vector<int32_t> got;
            for (const auto& h : f.hits) got.push_back(static_cast<int32_t>(h.size()));
            EXPECT_EQ(hits, got);
            Counts n = counted(c.q);
            EXPECT_EQ(static_cast<int32_t>(docs.size()), n.docnum);
            EXPECT_EQ(occnum, n.occnum);
            n = counted(c.q, 2);
            EXPECT_EQ(static_cast<int32_t>(docs.size()), n.docnum);
            // A document limit cuts the counted road where it cuts the
            // positional one.
            HvkSearchCond cut = query(c.q);
            cut.discon_count = -1;
            HvkResult r = resultRecord(HVK_RES_NONE);
            HvkStatus st = searchInto(&r, cut);
            EXPECT_EQ(0, st.retcode) << st.errcode;
            EXPECT_EQ(docs.size() > 1 ? 1 : static_cast<int32_t>(docs.size()), r.result_docnum);
            EXPECT_EQ(docs.size() > 1 ? hits[0] : occnum, r.result_occnum);
        }
    }
}

// A memory result holds each document's hits in position order, as the
// words give them: a document's hits of a word are read in one pass and
// merged with the other words' (positions count the characters without
// blanks). A word twice over gives each position twice, compacted to one.
TEST_F(WordsApart, MemoryHitsInPositionOrder) {
    using Hits = std::vector<std::pair<int32_t, int32_t>>;  // position, length
    struct Case {
        const char* q;
        int32_t doc;
        Hits hits;
    } cases[] = {
        {"alpha * beta", 2, {{1, 5}, {6, 4}, {10, 5}}},
        {"alpha * beta", 9, {{1, 4}, {5, 5}}},
        {"beta * epsilon * alpha", 2, {{1, 5}, {6, 4}, {10, 5}, {15, 7}}},
        {"alpha + theta", 8, {{1, 5}, {20, 5}, {25, 5}}},
        {"theta * alpha", 2, {{1, 5}, {10, 5}, {22, 5}}},
        {"epsilon + epsilon", 8, {{6, 7}, {13, 7}}},
        {"alpha * alpha * theta", 2, {{1, 5}, {10, 5}, {22, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.q << " document " << c.doc);
        Found f = search(query(c.q));
        ASSERT_EQ(0, f.st.retcode) << f.st.errcode;
        auto at = std::find(f.docs.begin(), f.docs.end(), c.doc);
        ASSERT_NE(f.docs.end(), at);
        Hits got;
        for (const HvkOccurrence& o : f.hits[static_cast<size_t>(at - f.docs.begin())])
            got.emplace_back(o.pos, o.len);
        EXPECT_EQ(c.hits, got);
    }
}

}  // namespace

// The same over a UTF-8 index with case kept in the keys, searched without
// case as simple conditions and as query strings: words of several keys
// (their case forms), repeated on end and next to each other, words of
// several pieces (an ideograph run), and operators over words of one and of
// different lengths.
class CountsOnlyUtf8 : public SearchIndex {
protected:
    void SetUp() override {
        SearchIndex::SetUp();
        HvkCreateParm p = smallIndexParm(2);
        p.codepage = 34;
        p.word_rule = 1;
        HvkStatus st = buildSmallIndex(idx, wrk, "ix", p,
                                       {
                                           "The the THE tHe theme the. the, the",   // 0
                                           "Python python3 PYTHON python python",   // 1
                                           "日本語の日本語と日本語 python the",     // 2
                                           "nothing to see",                        // 3
                                           "the python the python the python the",  // 4
                                           "日本 本語 日本語日本語",                // 5
                                           "Them them the THEM theTHE",             // 6
                                       },
                                       {}, 0, 'N');
        ASSERT_EQ(0, st.retcode) << st.errcode;
    }
    static HvkSearchCond simple(const char* words, char op, char casesens) {
        HvkSearchCond c{};
        c.codepage = 34;
        c.kind = HVK_COND_SIMPLE;
        c.simple_query = words;
        c.simple_option.Operator.op = static_cast<uint8_t>(op);
        c.simple_option.casesens = static_cast<uint8_t>(casesens);
        c.simple_option.precision = 100;
        return c;
    }
    static HvkSearchCond queryUtf8(const char* q) {
        HvkSearchCond c = query(q);
        c.codepage = 34;
        return c;
    }
    // Counts only of c: docnum documents, occnum hits.
    void expectCounts(const HvkSearchCond& c, int32_t docnum, int32_t occnum) {
        HvkResult r = resultRecord(HVK_RES_NONE);
        HvkStatus st = searchInto(&r, c);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        EXPECT_EQ(docnum, r.result_docnum);
        EXPECT_EQ(occnum, r.result_occnum);
    }
    void expectSame(const HvkSearchCond& c, const std::string& what) {
        SCOPED_TRACE(what);
        Found want = search(c);
        ASSERT_EQ(0, want.st.retcode) << want.st.errcode;
        HvkResult r = resultRecord(HVK_RES_NONE);
        HvkStatus st = searchInto(&r, c);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        EXPECT_EQ(want.docnum, r.result_docnum);
        EXPECT_EQ(want.occnum, r.result_occnum);
        int32_t hits = 0;
        for (const auto& h : want.hits) hits += static_cast<int32_t>(h.size());
        EXPECT_EQ(hits, r.result_occnum);
    }
};

TEST_F(CountsOnlyUtf8, SameCountsAsThePositionalRoad) {
    const char* simples[] = {
        "the",           "python",   "日本語",           "本語", "日本", "them", "zebra", "the python",
        "python 日本語", "the them", "the python 日本語"};
    for (const char* w : simples)
        for (char op : {'A', 'O'})
            for (char cs : {'N', 'C'}) expectSame(simple(w, op, cs), std::string(w) + " " + op + " " + cs);
    for (const char* q : {"the", "THE", "\"the python\"", "the * python", "the + them", "日本語 + python",
                          "pyth*", "th*", "(the + 日本語) * python"})
        expectSame(queryUtf8(q), q);
    // The table reaches repeated hits: "the" is counted hit by hit.
    Found the = search(simple("the", 'O', 'N'));
    EXPECT_EQ((Docs{0, 2, 4, 6}), the.docs);
    EXPECT_LT(10, the.occnum);
}

// Long lists, read again and again on one handle (then held: read in place,
// their long entries counted whole) and with deletions: counts only still
// find what the positional road finds.
TEST_F(CountsOnlyUtf8, LongHeldListsCountAsThePositionalRoad) {
    std::vector<std::string> texts;
    for (int i = 0; i < 120; ++i) {
        std::string t;
        const int n = i % 9 == 0 ? 40 : i % 4 + 1;
        for (int k = 0; k < n; ++k) t += (k + i) % 5 == 0 ? "The word " : "the word ";
        if (i % 7 == 0) t += "Word WORD";
        if (i % 30 == 0) t += " rare";  // with "the": jumps over the long entries between
        texts.push_back(t);
    }
    buildUtf8(texts);
    for (int round = 0; round < 2; ++round) {
        if (round == 1) deleteDocs({0, 9, 63, 119});
        for (int again = 0; again < 3; ++again)
            for (const char* w : {"the", "word", "the word"})
                for (char cs : {'N', 'C'}) expectSame(simple(w, 'O', cs), std::string(w) + " " + cs);
        for (char cs : {'N', 'C'}) expectSame(simple("rare the", 'A', cs), std::string("rare & the ") + cs);
    }
}

// The case forms of a word counted a document at a time: their lists start
// and end at different documents (one ends early, one starts late, one
// holds the last document alone), so a document has one form, several or
// none. Counts only must give every document and every hit of every form,
// as the texts say and as the positional road finds, on a fresh and a held
// open and after deletions (the first and the last document among them).
TEST_F(CountsOnlyUtf8, CaseFormsStartingAndEndingApartCountEveryHit) {
    const int kDocs = 60;
    std::vector<std::string> texts;
    std::vector<int32_t> forms;  // hits per document
    for (int i = 0; i < kDocs; ++i) {
        std::string t = "x ";
        int n = 0;
        for (int k = 0; i < 10 && k < i % 3 + 1; ++k, ++n) t += "ALPHA y ";
        if (i % 3 == 0) t += "alpha z ", ++n;
        for (int k = 0; i >= 40 && k < 2; ++k, ++n) t += "Alpha w ";
        if (i == kDocs - 1) t += "aLpHa", ++n;
        texts.push_back(t);
        forms.push_back(n);
    }
    buildUtf8(texts);
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            deleteDocs({0, 9, 39, 40, kDocs - 1});
            for (int d : {0, 9, 39, 40, kDocs - 1}) forms[static_cast<size_t>(d)] = 0;
        }
        int32_t docnum = 0, occnum = 0;
        for (int32_t n : forms) docnum += n > 0 ? 1 : 0, occnum += n;
        for (int again = 0; again < 3; ++again) {
            SCOPED_TRACE(std::to_string(round) + " " + std::to_string(again));
            expectCounts(simple("alpha", 'O', 'N'), docnum, occnum);
            expectSame(simple("alpha", 'O', 'N'), "alpha");
            expectSame(simple("Alpha", 'O', 'C'), "Alpha");
        }
    }
}

// Entries of a held list of 1 to 34 positions (one-byte codes: a position
// byte each), each counted from the list's entry table, read again on one
// handle: counts only give every hit, as the texts say.
TEST_F(CountsOnlyUtf8, HeldEntriesOfEveryLengthCountEveryHit) {
    std::vector<std::string> texts;
    int32_t occnum = 0;
    for (int n = 1; n <= 40; ++n) {
        const int the = n <= 20 ? n : n - 6;  // 1..20, then 15..34
        std::string t = "x";
        for (int k = 0; k < the; ++k) t += " the y";
        texts.push_back(t);
        occnum += the;
    }
    buildUtf8(texts);
    for (int again = 0; again < 3; ++again) {
        SCOPED_TRACE(again);
        expectCounts(simple("the", 'O', 'N'), 40, occnum);
        expectSame(simple("the y", 'O', 'N'), "the y");
        expectSame(simple("x the", 'A', 'C'), "x the");
    }
}

// An AND of a word in every document and one in few, then in a long run of
// documents, then in few again: the frequent word's readers count fewer
// documents ahead while the AND jumps over most of them and more again
// while it takes them all. Counts only give every document and every hit,
// as the texts say and as the positional road finds, fresh and held.
TEST_F(CountsOnlyUtf8, AndJumpingAndWalkingCountsEveryHit) {
    std::vector<std::string> texts;
    int32_t docnum = 0, occnum = 0;
    for (int i = 0; i < 300; ++i) {
        std::string t = "x";
        const int the = i % 3 + 1;
        for (int k = 0; k < the; ++k) t += i % 2 == 0 ? " the y" : " The y";
        const bool rare = (i >= 120 && i < 180) || i % 23 == 0;
        if (rare) t += " rare", ++docnum, occnum += the + 1;
        texts.push_back(t);
    }
    buildUtf8(texts);
    for (int again = 0; again < 3; ++again) {
        SCOPED_TRACE(again);
        expectCounts(simple("rare the", 'A', 'N'), docnum, occnum);
        expectCounts(queryUtf8("the * rare"), docnum, occnum);
        expectSame(simple("the rare", 'A', 'N'), "the & rare");
    }
}
