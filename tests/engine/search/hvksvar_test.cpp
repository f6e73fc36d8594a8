// The search variants and their result files, the frequency file of a
// struct-word search, and the selectivity estimate, end to end over indexes
// made by the creation road.
#include <gtest/gtest.h>

#include <functional>

#include "tests/engine/recording_sink.h"
#include "tests/engine/search_fixture.h"
#include "tests/engine/small_item_index.h"

namespace {

using Docs = std::vector<int32_t>;

// Each test starts from a fresh index "ix" over the five sample documents, numbered 0 to 4. The
// entry points under test write their results into the work directory, so the tests read those
// files back as raw records instead of using the result cursor.
class Variants : public SampleSearch {
protected:
    // Documents of a result file of 16-byte entries, one per entry.
    std::vector<HvkOccurrence> entries(const std::string& name) {
        std::string data = slurp(wrk + "/" + name);
        // The division drops a partial last entry, which is why the remainder is checked below. An
        // empty file gives an empty vector, and the copy is skipped because its data pointer may
        // be null.
        std::vector<HvkOccurrence> v(data.size() / sizeof(HvkOccurrence));
        if (!v.empty()) memcpy(v.data(), data.data(), v.size() * sizeof(HvkOccurrence));
        EXPECT_EQ(0u, data.size() % sizeof(HvkOccurrence));
        return v;
    }
    // Keeps one number per entry, in file order and with repeats, so a document with two hits
    // appears twice, as in {0, 0, 2, 2}.
    static Docs docsIn(const std::vector<HvkOccurrence>& e) {
        Docs d;
        for (const auto& o : e) d.push_back(o.docno);
        return d;
    }
    // The record only points at text, which must outlive it; the callers pass literals. The length
    // leaves out the terminating zero.
    static HvkWordCond word(const char* text) {
        HvkWordCond w{};
        w.type = 'W';
        w.wordp = text;
        w.wordlen = static_cast<uint16_t>(strlen(text));
        w.precision = 100;
        w.casesens = 'N';
        return w;
    }
};

TEST_F(Variants, QueryAndSimpleSearchWriteTheirResultFiles) {
    HvkStatus st{};
    int32_t docs = -1, occs = -1;
    // Documents 0 and 2 hold both words, once each: two documents with two hits apiece make the 4
    // occurrences.
    HVKsearchQuery("brown * quick", "ix", idx.c_str(), "q.res", wrk.c_str(), 5, nullptr, 0, &docs, &occs,
                   &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(2, docs);
    EXPECT_EQ(4, occs);
    EXPECT_EQ((Docs{0, 0, 2, 2}), docsIn(entries("q.res")));

    HvkSimpleOption opt{};
    opt.Operator.op = 'O';
    opt.casesens = 'N';
    opt.precision = 100;
    // With 'O' one of the words is enough: document 0 has fox and document 1 has lazy. Document 3
    // has only "foxes", which does not match at precision 100.
    HVKsimpleSearch("lazy fox", &opt, "ix", idx.c_str(), "s.res", wrk.c_str(), 5, nullptr, &docs, &occs, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(2, docs);
    EXPECT_EQ((Docs{0, 1}), docsIn(entries("s.res")));
    opt.Operator.op = 'A';
    opt.Operator.op_discon = -1;  // the option record carries the limit
    // Without the limit this would find documents 0 and 2, as the query above did. With it the
    // search ends after document 0, whose two hits are both in the file, and reports the cut in
    // retrieve_status while retcode stays 0.
    HVKsimpleSearch("brown quick", &opt, "ix", idx.c_str(), "s.res", wrk.c_str(), 5, nullptr, &docs, &occs,
                    &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(1, docs);
    EXPECT_EQ(HVK_RETRIEVE_CUT, st.retrieve_status);
    EXPECT_EQ((Docs{0, 0}), docsIn(entries("s.res")));
}

TEST_F(Variants, ArgumentFailures) {
    HvkStatus st{};
    int32_t docs = 7, occs = 7;
    struct Case {
        const char* name;
        std::function<void()> run;
        int32_t rc, sub;
    } cases[] = {
        {"query without outpath",
         [&] {
             HVKsearchQuery("quick", "ix", idx.c_str(), "q.res", nullptr, 5, nullptr, 0, &docs, &occs, &st);
         },
         35, 2567},
        {"simple without outfn",
         [&] {
             HVKsimpleSearch("quick", nullptr, "ix", idx.c_str(), nullptr, wrk.c_str(), 5, nullptr, &docs,
                             &occs, &st);
         },
         35, 2569},
        {"struct words with a reserved pointer",
         [&] {
             // The status record's address serves merely as some non-null value for the reserved
             // argument. The word array is null as well, yet the error expected is the one for the
             // reserved pointer.
             HVKsearch(1, nullptr, "1", "ix", idx.c_str(), "w.res", nullptr, wrk.c_str(), 5, nullptr, 0, &st,
                       &docs, &occs, &st);
         },
         115, 2571},
        {"items with a reserved pointer",
         [&] {
             HVKitemSearch(1, nullptr, "1", &st, "ix", idx.c_str(), "i.res", wrk.c_str(), 5, 0, &docs, &st);
         },
         115, 2564},
        {"a name of 2048 characters",
         [&] {
             // With a work directory of 40 characters the name gets 2007, and 40 + 1 + 2007 makes
             // 2048.
             std::string longName(2047 - wrk.size(), 'n');  // wrk + '/' + name: 2048
             HVKsearchQuery("quick", "ix", idx.c_str(), longName.c_str(), wrk.c_str(), 5, nullptr, 0, &docs,
                            &occs, &st);
         },
         35, 2568},
        {"a result file name with a directory",
         [&] {
             HVKsearchQuery("quick", "ix", idx.c_str(), "a/q.res", wrk.c_str(), 5, nullptr, 0, &docs, &occs,
                            &st);
         },
         2, 1406},
    };
    // st is not cleared between cases, so each call has to overwrite both codes itself; every case
    // expects a different errcode, so a leftover from the case before would show.
    for (const Case& c : cases) {
        docs = occs = 7;
        c.run();
        EXPECT_EQ(c.rc, st.retcode) << c.name;
        EXPECT_EQ(c.sub, st.errcode) << c.name;
    }
    // Failures before the search leave the counts; the search's own set them.
    docs = occs = 7;
    HVKsearchQuery("quick", "ix", idx.c_str(), "q.res", nullptr, 5, nullptr, 0, &docs, &occs, &st);
    EXPECT_EQ(7, docs);
    // These arguments pass the checks and the search itself fails on the unknown index, so the
    // counts go from 7 to 0.
    HVKsearchQuery("quick", "nothere", idx.c_str(), "q.res", wrk.c_str(), 5, nullptr, 0, &docs, &occs, &st);
    EXPECT_EQ(HVK_RC_NOINDEX, st.retcode);
    EXPECT_EQ(0, docs);
    EXPECT_EQ(0, occs);
    EXPECT_EQ("", slurp(wrk + "/q.res"));
}

TEST_F(Variants, StructWordsWithAFrequencyFile) {
    // Document 2 holds both dog and quick. Deleting it first makes the result list differ from the
    // counts and the frequency file, which still include it.
    deleteDocs({2});
    HvkWordCond w[2] = {word("dog"), word("quick")};
    HvkStatus st{};
    int32_t docs = 0, occs = 0;
    // The numbers in the order string count from 1, so "2 + 1" names w[1], quick, and then w[0],
    // dog. The frequency file numbers the words from 0 in that order of naming, not by their place
    // in the array.
    HVKsearch(2, w, "2 + 1", "ix", idx.c_str(), "w.res", "w.frq", wrk.c_str(), 5, nullptr, 0, nullptr, &docs,
              &occs, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ((Docs{0, 1}), docsIn(entries("w.res")));
    EXPECT_EQ(2, docs);
    // The words' document counts go back into the caller's records: the
    // documents whose hits they gave, the deleted one too.
    EXPECT_EQ(2, w[0].docfreq);
    EXPECT_EQ(2, w[1].docfreq);

    // One record per document whose hits were collected, the deleted
    // document 2 too: document, length, 8 zero bytes, pairs of (word, hits).
    // Words are numbered as the order string names them: quick 0, dog 1.
    struct Rec {
        int32_t doc, length, pairs;
        std::vector<std::pair<int32_t, float>> words;
    };
    std::string f = slurp(wrk + "/w.frq");
    std::vector<Rec> got;
    // A record is a 20-byte head followed by 8 bytes per pair, so its length varies. With one, one
    // and two pairs the three records start at 0, 28 and 56, and the file ends at 92.
    for (size_t at = 0; at + 20 <= f.size();) {
        Rec r{};
        memcpy(&r.doc, f.data() + at, 4);
        memcpy(&r.length, f.data() + at + 4, 4);
        EXPECT_EQ(std::string(8, '\0'), f.substr(at + 8, 8));
        memcpy(&r.pairs, f.data() + at + 16, 4);
        at += 20;
        // The second bound keeps a pair count larger than the file can hold from reading past the
        // end; the shorter word list then fails the comparison below.
        for (int32_t k = 0; k < r.pairs && at + 8 <= f.size(); ++k, at += 8) {
            std::pair<int32_t, float> p;
            memcpy(&p.first, f.data() + at, 4);
            memcpy(&p.second, f.data() + at + 4, 4);
            r.words.push_back(p);
        }
        got.push_back(r);
    }
    // This has to stop the test on failure, since got[0] to got[2] are indexed next.
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ(0, got[0].doc);
    // The length counts the letters of the words without the four blanks: 3 + 5 + 5 + 3 + 5 = 21.
    EXPECT_EQ(21, got[0].length);  // the quick brown fox jumps
    EXPECT_EQ((std::vector<std::pair<int32_t, float>>{{0, 1.0f}}), got[0].words);
    EXPECT_EQ(1, got[1].doc);
    EXPECT_EQ((std::vector<std::pair<int32_t, float>>{{1, 1.0f}}), got[1].words);
    EXPECT_EQ(2, got[2].doc);
    EXPECT_EQ((std::vector<std::pair<int32_t, float>>{{0, 1.0f}, {1, 1.0f}}), got[2].words);

    HvkRankInfo rank{};
    HVKsearch(2, w, "1 + 2", "ix", idx.c_str(), "w.res", "w.frq", wrk.c_str(), 5, &rank, 0, nullptr, &docs,
              &occs, &st);
    EXPECT_EQ(HVK_RC_PARAM, st.retcode);  // ranking and frequencies do not go together
    EXPECT_EQ(1423, st.errcode);
}

TEST_F(Variants, ItemSearchBuildsAnItemCondition) {
    // An item condition searches the item kind: of an index without one
    // the result is empty, and its file is made all the same.
    HvkItemCond c{};
    c.item_number = 1;
    c.item_type = 'N';
    c.num_min_value = 10;
    c.num_max_value = 20;
    c.num_min_equal = 'I';
    c.num_max_equal = 'X';
    HvkStatus st{};
    int32_t docs = 7;
    // The sample index holds text only. The count must drop from 7 to 0, and processed_index names
    // the part that was looked for.
    HVKitemSearch(1, &c, "1", nullptr, "ix", idx.c_str(), "i.res", wrk.c_str(), 5, 0, &docs, &st);
    EXPECT_EQ(HVK_RC_NOINDEX, st.retcode);
    EXPECT_EQ(HVK_PART_ITEM, st.processed_index);
    EXPECT_EQ(0, docs);
    EXPECT_TRUE(exists(wrk + "/i.res"));
    c.num_max_equal = 'Q';
    HVKitemSearch(1, &c, "1", nullptr, "ix", idx.c_str(), "i.res", wrk.c_str(), 5, 0, &docs, &st);
    EXPECT_EQ(HVK_RC_NOINDEX, st.retcode);  // the index is opened before the condition is prepared
}

TEST_F(Variants, ItemSearchOverCharacterItems) {
    std::string items = path("items");
    HvkStatus st = buildSmallItemIndex(
        items, wrk, "it", {{0, {{1, "red apple"}}}, {1, {{1, "green"}}}, {2, {{2, "red"}, {1, "red"}}}});
    ASSERT_EQ(0, st.retcode) << st.errcode;
    struct Case {
        int16_t item;
        const char* value;
        Docs want;
    } cases[] = {
        {1, "green", {1}},  {1, "red", {2}},      // the whole value
        {2, "red", {2}},    {1, "red*", {0, 2}},  // an open end
        {1, "*apple", {0}}, {3, "red", {}},
    };
    // Document 0 holds "red apple" in item 1, so "red" misses it and "red*" finds it. Item 3
    // occurs in no document, which gives an empty result with retcode 0, unlike an index that has
    // no item part.
    for (const Case& k : cases) {
        HvkItemCond c{};
        c.item_number = k.item;
        c.item_type = 'C';
        c.char_ptr = k.value;
        c.char_len = static_cast<uint16_t>(strlen(k.value));
        c.char_precision = 100;
        c.char_casesens = 'N';
        // The values in the table rely on this character to leave an end open.
        c.char_mask[0] = '*';
        c.char_mask[1] = '?';
        int32_t docs = -1;
        HVKitemSearch(1, &c, "1", nullptr, "it", items.c_str(), "i.res", wrk.c_str(), 5, 0, &docs, &st);
        ASSERT_EQ(0, st.retcode) << k.value << " " << st.errcode << " " << st.errfname1;
        // All cases write to the same i.res, so the comparison also shows that a new search
        // replaces the old entries: "*apple" must leave {0} where "red*" had left {0, 2}.
        EXPECT_EQ(k.want, docsIn(entries("i.res"))) << k.item << " " << k.value;
        EXPECT_EQ(static_cast<int32_t>(k.want.size()), docs);
        EXPECT_EQ(HVK_PART_ITEM, st.processed_index);
    }
}

// 100 documents: "aa" in 30, "bb" in 10, "cc" in 80, "dd" in 70.
class Selectivity : public SearchIndex {
protected:
    void SetUp() override {
        SearchIndex::SetUp();
        // All strings exist before any pointer is taken. Growing the vector later could move them
        // and leave the pointers in docs dangling.
        texts.resize(100);
        std::vector<const char*> docs;
        for (int i = 0; i < 100; ++i) {
            std::string& t = texts[static_cast<size_t>(i)];
            t = "zz";
            // The words cover nested ranges that all start at document 0: document 5 has all four,
            // document 75 only cc besides zz, document 90 just zz.
            if (i < 30) t += " aa";
            if (i < 10) t += " bb";
            if (i < 80) t += " cc";
            if (i < 70) t += " dd";
            docs.push_back(t.c_str());
        }
        build(docs);
    }
    HvkSelectivity estimate(const char* q, HvkStatus* st, const char* name = "ix") {
        HvkSearchCond c = query(q);
        HvkSelectivity sel{};
        // No count can be -9, so a field the call did not write is recognizable.
        sel.sel_hitnum = sel.sel_docnum = -9;
        HVKgetSelectivity(&sh, name, idx.c_str(), nullptr, &c, &sel, st);
        return sel;
    }
    void TearDown() override {
        HvkStatus st{};
        // sh is separate from the fixture's search handle, which the base class releases, so it
        // needs its own release.
        HVKreleaseSelectivity(&sh, &st);
        SearchIndex::TearDown();
    }
    std::vector<std::string> texts;
    void* sh = nullptr;
};

// The expected values follow from the word counts alone, not from which documents overlap. AND
// gives the smaller count, 10. OR adds, so aa + bb is 40 although only 30 documents match, and cc
// + dd is 150 held to the 100 documents. NOT gives 100 - 30 = 70, and "cc - aa" keeps the 80 of cc
// although just 50 documents qualify.
TEST_F(Selectivity, WordCountsCombineAlongTheOperators) {
    struct Case {
        const char* q;
        int32_t hits;
    } cases[] = {
        {"aa * bb", 10}, {"aa + bb", 40},  {"cc + dd", 100},
        {"aa", 30},      {"aa *F bb", 40},  // a window 'F' counts as OR
        {"! aa", 70},    {"cc - aa", 80},  {"yy", 0},
    };
    for (const Case& c : cases) {
        HvkStatus st{};
        HvkSelectivity sel = estimate(c.q, &st);
        EXPECT_EQ(0, st.retcode) << c.q << " " << st.errcode;
        EXPECT_EQ(c.hits, sel.sel_hitnum) << c.q;
        EXPECT_EQ(100, sel.sel_docnum) << c.q;
        EXPECT_EQ(HVK_PART_FULL, st.processed_index);
    }
    EXPECT_NE(nullptr, sh);                // the handle keeps the record
    EXPECT_EQ(100u, docsOf("zz").size());  // and searches still find everything
}

TEST_F(Selectivity, FailuresAndAMissingIndex) {
    HvkStatus st{};
    // The call fails but still replaces both -9 marks with 0.
    HvkSelectivity sel = estimate("aa", &st, "nothere");
    EXPECT_EQ(HVK_RC_NOINDEX, st.retcode);
    EXPECT_EQ(0, sel.sel_hitnum);
    EXPECT_EQ(0, sel.sel_docnum);

    st = HvkStatus{};
    // A marker value, to show that the parameter error sets its codes without clearing the whole
    // record.
    st.system_errno = 5;
    HvkSearchCond c = query("aa");
    HVKgetSelectivity(&sh, "ix", idx.c_str(), nullptr, &c, nullptr, &st);
    EXPECT_EQ(HVK_RC_PARAM, st.retcode);
    EXPECT_EQ(2716, st.errcode);
    EXPECT_EQ(5, st.system_errno);  // the rest is left as it was

    std::string longName(2048, 'n');
    // The length is refused before any index is looked up, hence a different code than for
    // "nothere".
    estimate("aa", &st, longName.c_str());
    EXPECT_EQ(HVK_RC_INDEXNAME, st.retcode);
    EXPECT_EQ(2713, st.errcode);

    // This passes no place for a handle at all, which differs from the address of a handle that is
    // null.
    HVKreleaseSelectivity(nullptr, &st);
    EXPECT_EQ(2717, st.errcode);
}

}  // namespace

namespace {

// The search entry points' trace records name the entry-point source with
// its extension, whichever file holds the entry.
TEST_F(Selectivity, EntryTracesNameTheEntryPointSource) {
    RecordingSink sink;
    HvkStatus st{};
    HvkSelectivity sel = estimate("aa * bb", &st);
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ(10, sel.sel_hitnum);
    int32_t docs = 0, occs = 0;
    HVKsearchQuery("aa", "ix", idx.c_str(), "q.res", wrk.c_str(), 5, nullptr, 0, &docs, &occs, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(30, docs);
    std::vector<std::string> entries;
    // Only two entry points are called here, yet three start records are expected: HVKsearchQuery
    // runs its search through HVKsearchIndex, whose record follows its own.
    for (const TraceRec& r : sink.recs) {
        if (r.label != "HVKgetSelectivity start" && r.label != "HVKsearchQuery start" &&
            r.label != "HVKsearchIndex start")
            continue;
        entries.push_back(r.label);
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix and leaves the rest of the location open.
        EXPECT_EQ(0u, r.location.rfind("hvkhcall.cpp:", 0)) << r.label << " at " << r.location;
    }
    EXPECT_EQ(
        (std::vector<std::string>{"HVKgetSelectivity start", "HVKsearchQuery start", "HVKsearchIndex start"}),
        entries);
}

}  // namespace
