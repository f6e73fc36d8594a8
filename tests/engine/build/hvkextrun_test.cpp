// Adding documents to an existing index: the new documents become (or join)
// the supplementary part, numbered above the index's highest; the live index
// stays as it was until the commit puts the extended copy in its place.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/build/hvkcrun.h"
#include "engine/build/hvkextend.h"
#include "engine/core/hvkbuf.h"
#include "tests/engine/creation_fixture.h"
#include "tests/engine/rename_fault.h"

namespace {

using Hits = std::vector<std::pair<uint32_t, uint32_t>>;

struct Doc {
    int32_t no;
    std::string text;
    int16_t type = 1;
};

class Extension : public Creation {
protected:
    /* One run over docs; rc of the first failure. */
    HvkStatus run(const std::vector<Doc>& docs, uint8_t op = 'A', uint8_t mode = 'B',
                  int32_t* currmax = nullptr, uint8_t end = 'G') {
        HvkStatus st{};
        void* h = init(&st, op, currmax, mode);
        if (st.retcode) return st;
        for (const Doc& d : docs) {
            HvkDocInfo di{};
            di.usDocType = d.type;
            int32_t sp = 0;
            HVKcreateIndexOneDocExt(h, d.text.data(), static_cast<int32_t>(d.text.size()), d.no, &sp, nullptr,
                                    &di, &st);
            if (st.retcode) return st;
        }
        HVKcreateIndexLast(h, &st);
        if (st.retcode) return st;
        HVKcreateIndexTerm(h, end, &st);
        return st;
    }
    static std::vector<Doc> numbered(const std::vector<std::string>& texts, int32_t first) {
        std::vector<Doc> v;
        for (const std::string& t : texts) v.push_back({first++, t});
        return v;
    }
    bool hasSupp() const { return isDir(out + "/books/Fullsupp"); }
    /* Main and supplementary part together, key by key (sub-part 0). */
    Dump whole(const std::string& name = "books") {
        Dump all = dump(out, name);
        if (!isDir(out + "/" + name + "/Fullsupp")) return all;
        for (auto& [key, postings] : dump(out, name, 0, HVK_GEN_SUPP))
            for (auto& [doc, pos] : postings) {
                EXPECT_EQ(0u, all[key].count(doc)) << "document " << doc << " in both parts";
                all[key][doc] = pos;
            }
        return all;
    }
    /* A fresh index of exactly these documents, to compare with. */
    Dump fresh(const std::vector<Doc>& docs, uint8_t subPart = 0) {
        std::string keep = out;
        out = path("fresh");
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        HvkStatus st = run(docs, 'N');
        EXPECT_EQ(0, st.retcode) << st.errcode;
        Dump d = dump(out, "books", subPart);
        out = keep;
        return d;
    }
    /* The hits of the given words through the key and position iterators of
     * both parts (documents of a part's deletion list skipped). */
    std::map<std::string, Hits> hits(const std::vector<std::string>& words) {
        std::map<std::string, Hits> got;
        HvkStatus st{};
        HvkKeyIterator *it = nullptr, *supp = nullptr;
        HVKkeyIteratorInitEx("books", out.c_str(), 1, &it, &supp, 0, 0x7FFFFFFF, &st);
        EXPECT_EQ(0, st.retcode) << st.errcode;
        for (HvkKeyIterator* k : {it, supp}) {
            while (k != nullptr && HVKkeyIterator_HasMoreKeys(k, &st)) {
                if (HVKkeyIterator_GetNextKey(k, &st) < 0) continue;
                uint8_t buf[256];
                int32_t len = 0;
                HVKkeyIterator_GetKeyString(k, buf, sizeof buf, &len, &st);
                std::string key(reinterpret_cast<char*>(buf), static_cast<size_t>(len));
                if (std::find(words.begin(), words.end(), key) == words.end()) continue;
                HvkPosIterator* pit = nullptr;
                HVKposIteratorInit(&pit, k, &st);
                while (HVKposIterator_HasMorePoss(pit, &st)) {
                    HVKposIterator_GetNextPos(pit, &st);
                    got[key].emplace_back(HVKposIterator_GetDocumentNumber(pit, &st),
                                          HVKposIterator_GetDocumentPosition(pit, &st));
                }
                HVKposIteratorTerm(pit, &st);
            }
        }
        if (it) HVKkeyIteratorTerm(it, &st);
        EXPECT_EQ(0, st.retcode);
        return got;
    }
    /* Three runs of new documents over an index and a fourth of two words:
     * the index holds what a fresh index of all of them holds, and the
     * supplementary part's vocabulary index is that of its documents. With
     * digits the supplementary part has no variable keys until the words
     * come; else the words are known and the vocabulary stays. */
    void extendAndCompare(bool digits, uint8_t mode) {
        auto texts = corpus(180, digits);
        std::vector<Doc> first = numbered({texts.begin(), texts.begin() + 60}, 0);
        std::vector<Doc> second = numbered({texts.begin() + 60, texts.begin() + 150}, 60);
        std::vector<Doc> third = numbered({texts.begin() + 150, texts.end()}, 151);
        // New words: the vocabulary grows.
        second.push_back({150, digits ? "99 100" : "lantern harbor zephyr"});
        third.push_back({181, digits ? "31337" : "quartz river"});
        std::vector<Doc> known = {{182, "river stone"}};
        std::vector<Doc> all = first, suppDocs = second;
        for (auto* more : {&second, &third, &known}) all.insert(all.end(), more->begin(), more->end());
        for (auto* more : {&third, &known}) suppDocs.insert(suppDocs.end(), more->begin(), more->end());

        std::filesystem::remove_all(out + "/books");
        sys.poolsize = 1 << 20;
        ASSERT_EQ(0, run(first, 'N').retcode);
        sys.poolsize = 8192;  // many sections: a merge tree under the live part
        for (auto* docs : {&second, &third, &known}) {
            HvkStatus st = run(*docs, 'A', mode);
            ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
            expectClean();
        }
        EXPECT_TRUE(whole() == fresh(all));
        EXPECT_TRUE(dump(out, "books", 1, HVK_GEN_SUPP) == fresh(suppDocs, 1));
    }
    /* A fresh index of a main part ("old words") and a supplementary part
     * ("older words"), as it reads. */
    Dump mainAndSupplement() {
        std::filesystem::remove_all(out + "/books");
        if (run({{0, "old words"}}, 'N').retcode != 0 || run({{1, "older words"}}).retcode != 0) return {};
        return whole();
    }
    void expectClean() {
        EXPECT_EQ((std::vector<std::string>{"books"}), entries(out));
        EXPECT_TRUE(entries(wrk).empty());
    }
};

}  // namespace

TEST_F(Extension, NewDocumentsAreReadBackBesideTheOldOnes) {
    int32_t cur = 0;
    // 'A' without an index builds a new one.
    ASSERT_EQ(0, run({{0, "river stone"}, {1, "old paper"}, {2, "river"}}, 'A', 'B', &cur).retcode);
    EXPECT_EQ(-1, cur);
    EXPECT_FALSE(hasSupp());

    HvkStatus st = run({{3, "river garden"}, {4, "silver"}}, 'A', 'B', &cur);
    ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    EXPECT_EQ(2, cur);
    expectClean();
    EXPECT_TRUE(hasSupp());
    auto h = hits({"river", "garden", "paper"});
    EXPECT_EQ((Hits{{0, 1}, {2, 1}, {3, 1}}), h["river"]);
    EXPECT_EQ((Hits{{3, 6}}), h["garden"]);
    EXPECT_EQ((Hits{{1, 4}}), h["paper"]);

    // A second run joins the supplementary part.
    ASSERT_EQ(0, run({{5, "garden river"}}, 'A', 'B', &cur).retcode);
    EXPECT_EQ(4, cur);
    expectClean();
    h = hits({"river", "garden", "silver"});
    EXPECT_EQ((Hits{{0, 1}, {2, 1}, {3, 1}, {5, 7}}), h["river"]);
    EXPECT_EQ((Hits{{3, 6}, {5, 1}}), h["garden"]);
    EXPECT_EQ((Hits{{4, 1}}), h["silver"]);
    Dump main = dump(out, "books");
    EXPECT_EQ(0u, main.count(vkey("garden")));  // the main part is as it was
}

TEST_F(Extension, ExtendedIndexHoldsWhatAFreshIndexOfAllDocumentsHolds) {
    parm.index_type = 3;
    for (bool digits : {false, true})
        for (uint8_t mode : {'B', 'O'}) {
            SCOPED_TRACE(std::string(digits ? "digits " : "words ") + static_cast<char>(mode));
            extendAndCompare(digits, mode);
        }
}

TEST_F(Extension, ReplacedDocumentTakesTheNumberOfTheOldOne) {
    ASSERT_EQ(0, run({{0, "river stone"}, {1, "old paper"}}, 'N').retcode);
    ASSERT_EQ(0, run({{2, "silver light"}, {3, "garden"}}).retcode);
    HvkStatus st = run({{2, "lantern light", HVK_DOC_REPLACED}, {4, "meadow"}});
    ASSERT_EQ(0, st.retcode) << st.errcode;
    expectClean();
    auto h = hits({"silver", "lantern", "light", "garden", "meadow", "paper"});
    EXPECT_EQ(0u, h.count("silver"));
    EXPECT_EQ((Hits{{2, 1}}), h["lantern"]);
    EXPECT_EQ((Hits{{2, 8}}), h["light"]);
    EXPECT_EQ((Hits{{3, 1}}), h["garden"]);
    EXPECT_EQ((Hits{{4, 1}}), h["meadow"]);
    EXPECT_EQ((Hits{{1, 4}}), h["paper"]);
    // The old version left the supplementary part with the merge: no
    // deletion list of its own remains.
    EXPECT_FALSE(exists(out + "/books/Fulldel/Supp.DEL"));
    EXPECT_TRUE(dump(out, "books", 0, HVK_GEN_SUPP)[vkey("silver")].empty());

    // A document of the main part cannot be replaced into the supplementary
    // part, which holds only numbers above the main part's.
    Dump before = whole();
    st = run({{1, "new paper", HVK_DOC_REPLACED}});
    EXPECT_EQ(HVK_RC_DOCNO_USED, st.retcode);
    EXPECT_EQ(1821, st.errcode);
    EXPECT_EQ(1, st.errvalue);
    expectClean();
    EXPECT_TRUE(whole() == before);
}

TEST_F(Extension, DeletionsOfARunWithoutDocumentsAndTheirMergeLater) {
    ASSERT_EQ(0, run({{0, "river"}, {1, "river stone"}, {2, "river"}}, 'N').retcode);
    ASSERT_EQ(0, run({{3, "river"}, {4, "river garden"}}).retcode);
    HvkStatus st{};
    void* h = init(&st, 'A');
    ASSERT_EQ(0, st.retcode);
    const int32_t gone[] = {1, 4};
    HVKdeleteDocs(h, 2, gone, nullptr, &st);
    ASSERT_EQ(0, st.retcode);
    HVKcreateIndexLast(h, &st);
    HVKcreateIndexTerm(h, 'G', &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    expectClean();
    EXPECT_EQ((Hits{{0, 1}, {2, 1}, {3, 1}}), hits({"river"})["river"]);
    EXPECT_TRUE(exists(out + "/books/Fulldel/Supp.DEL"));

    // The next run with a document merges the deleted one out of the
    // supplementary part; the main part keeps its deletion list.
    ASSERT_EQ(0, run({{5, "river"}}).retcode);
    EXPECT_EQ((Hits{{0, 1}, {2, 1}, {3, 1}, {5, 1}}), hits({"river"})["river"]);
    EXPECT_FALSE(exists(out + "/books/Fulldel/Supp.DEL"));
    Dump supp = dump(out, "books", 0, HVK_GEN_SUPP);
    EXPECT_EQ((Postings{{3, {1}}, {5, {1}}}), supp[vkey("river")]);
    EXPECT_TRUE(supp[vkey("garden")].empty());
    EXPECT_EQ((Postings{{1, {6}}}), dump(out, "books")[vkey("stone")]);
}

// A run deletes documents it took in itself, also ones a flush has already
// written to a section; a number deleted before its document comes stays.
// Over a new index and over an existing one, whose own documents the same
// call deletes as before.
TEST_F(Extension, DocumentsDeletedByTheirOwnRunAreGone) {
    for (uint8_t op : {'N', 'A'}) {
        SCOPED_TRACE(static_cast<char>(op));
        std::filesystem::remove_all(out + "/books");
        const int32_t base = op == 'N' ? 0 : 2;
        if (op == 'A') {
            ASSERT_EQ(0, run({{0, "river stone"}, {1, "river"}}, 'N').retcode);
        }
        sys.poolsize = 8192;  // sections written before the deletions
        HvkStatus st{};
        void* h = init(&st, op);
        ASSERT_EQ(0, st.retcode);
        const std::vector<std::string> texts = corpus(50);
        for (int32_t i = 0; i < 50; ++i) doc(h, base + i, "river " + texts[i], &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        const int32_t gone[] = {base + 3, base + 49, 1, base + 50};
        HVKdeleteDocs(h, op == 'N' ? 2 : 3, gone, nullptr, &st);
        HVKdeleteDocs(h, 1, gone + 3, nullptr, &st);
        doc(h, base + 50, "river", &st);
        HVKcreateIndexLast(h, &st);
        HVKcreateIndexTerm(h, 'G', &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        sys.poolsize = 1 << 20;
        expectClean();

        std::set<uint32_t> want;
        for (int32_t no = 0; no <= base + 50; ++no)
            if (no != base + 3 && no != base + 49 && no != 1) want.insert(static_cast<uint32_t>(no));
        if (op == 'N') want.insert(1);
        const auto found = [&] {
            std::set<uint32_t> docs;
            const Hits river = hits({"river"})["river"];
            for (const auto& [no, pos] : river) docs.insert(no);
            return docs;
        };
        EXPECT_EQ(want, found());
        HvkVerifyInfo vi{};
        HVKverifyIndex("books", out.c_str(), path("verify.out").c_str(), 0x48, &vi, &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        EXPECT_EQ(op == 'N' ? 49 : 1, vi.main_count);
        EXPECT_EQ(op == 'N' ? 0 : 49, vi.supp_count);

        // The merge into one main part drops them for good.
        void* mh = nullptr;
        HVK_mergeIndex(&mh, "books", out.c_str(), wrk.c_str(), &sys, &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        HVK_mergeIndexFinish(mh, 'G', &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        EXPECT_EQ(want, found());
        HVKverifyIndex("books", out.c_str(), path("verify.out").c_str(), 0x48, &vi, &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        EXPECT_EQ(static_cast<int32_t>(want.size()), vi.main_count);
    }
}

// A run's new documents join a supplementary part of which it deletes none,
// some or all: the merged part holds the survivors and the new documents,
// as a fresh index of them does, and verifies.
TEST_F(Extension, SupplementaryDocumentsDeletedByTheNextRunLeaveWithItsMerge) {
    const std::vector<std::string> texts = corpus(100);
    const std::vector<Doc> mainDocs = numbered({texts.begin(), texts.begin() + 30}, 0);
    const std::vector<Doc> suppDocs = numbered({texts.begin() + 30, texts.begin() + 70}, 30);
    const std::vector<Doc> newDocs = numbered({texts.begin() + 70, texts.end()}, 70);
    struct Case {
        const char* what;
        int32_t every;  // every k-th document of the part deleted; 0: none
    };
    for (const Case& c : {Case{"none", 0}, Case{"every third", 3}, Case{"all", 1}}) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(out + "/books");
        ASSERT_EQ(0, run(mainDocs, 'N').retcode);
        ASSERT_EQ(0, run(suppDocs).retcode);
        std::vector<int32_t> gone;
        std::vector<Doc> want = mainDocs;
        for (const Doc& d : suppDocs) {
            if (c.every != 0 && (d.no - 30) % c.every == 0)
                gone.push_back(d.no);
            else
                want.push_back(d);
        }
        HvkStatus st{};
        void* h = init(&st, 'A');
        ASSERT_EQ(0, st.retcode);
        if (!gone.empty()) HVKdeleteDocs(h, static_cast<int32_t>(gone.size()), gone.data(), nullptr, &st);
        for (const Doc& d : newDocs) doc(h, d.no, d.text, &st);
        HVKcreateIndexLast(h, &st);
        HVKcreateIndexTerm(h, 'G', &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        expectClean();
        want.insert(want.end(), newDocs.begin(), newDocs.end());
        EXPECT_TRUE(whole() == fresh(want));
        HvkVerifyInfo vi{};
        HVKverifyIndex("books", out.c_str(), path("verify.out").c_str(), 0x48, &vi, &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        EXPECT_EQ(static_cast<int32_t>(want.size()) - 30, vi.supp_count);
        EXPECT_EQ(99, vi.supp_last);
    }
}

// Deletions after the finish would never reach the index: refused, and the
// run ends without touching the index.
TEST_F(Extension, DeletionsAfterTheFinishAreRefused) {
    ASSERT_EQ(0, run({{0, "river"}, {1, "river stone"}}, 'N').retcode);
    Dump before = whole();
    HvkStatus st{};
    void* h = init(&st, 'A');
    ASSERT_EQ(0, st.retcode);
    doc(h, 2, "river", &st);
    HVKcreateIndexLast(h, &st);
    ASSERT_EQ(0, st.retcode);
    const int32_t gone = 1;
    HVKdeleteDocs(h, 1, &gone, nullptr, &st);
    EXPECT_EQ(HVK_RC_CALLSEQ, st.retcode);
    EXPECT_EQ(2125, st.errcode);
    expectClean();
    EXPECT_TRUE(whole() == before);
}

TEST_F(Extension, NumbersAtOrBelowTheHighestAreRefused) {
    parm.index_purpose = 3;
    auto item = [](int32_t no, const char* text, int16_t type, void* h, HvkStatus* st) {
        HvkItemValue it{};
        it.item_number = 1;
        it.item_type = 'C';
        it.char_ptr = text;
        it.char_len = static_cast<int16_t>(strlen(text));
        HvkDocInfo di{};
        di.usDocType = type;
        HVKcreateItemIndexOneDocExt(h, no, 1, &it, &di, st);
    };
    auto text = [](int32_t no, const char* t, int16_t type, void* h, HvkStatus* st) {
        HvkDocInfo di{};
        di.usDocType = type;
        int32_t sp = 0;
        HVKcreateIndexOneDocExt(h, t, static_cast<int32_t>(strlen(t)), no, &sp, nullptr, &di, st);
    };
    auto both = [&](int32_t from, int32_t to, uint8_t op) {
        HvkStatus st{};
        void* h = init(&st, op);
        for (int32_t no = from; no <= to && st.retcode == 0; ++no) {
            text(no, "river stone", 1, h, &st);
            if (st.retcode == 0) item(no, "red", 1, h, &st);
        }
        if (st.retcode == 0) HVKcreateIndexLast(h, &st);
        if (st.retcode == 0) HVKcreateIndexTerm(h, 'G', &st);
        return st.retcode;
    };
    ASSERT_EQ(0, both(0, 2, 'N'));
    ASSERT_EQ(0, both(3, 4, 'A'));
    for (uint32_t kind : {0x40u, 0u}) {  // both kinds were extended
        HvkVerifyInfo vi{};
        HvkStatus st{};
        HVKverifyIndex("books", out.c_str(), path("verify.out").c_str(), kind | 0x08, &vi, &st);
        ASSERT_EQ(0, st.retcode) << kind << " " << st.errcode;
        EXPECT_EQ(3, vi.main_count);
        EXPECT_EQ(3, vi.supp_first);
        EXPECT_EQ(2, vi.supp_count);
    }
    {  // number 1 deleted: free, but at or below the highest
        HvkStatus st{};
        void* h = nullptr;
        const int32_t one = 1;
        HVKdeleteDoc(&h, "books", out.c_str(), wrk.c_str(), &one, 1, &sys, &st);
        HVKdeleteDocFinish(h, 'G', &st);
        ASSERT_EQ(0, st.retcode);
    }
    Dump before = whole();
    const struct {
        bool isItem;
        int32_t no;
        int16_t type;
        int32_t errcode;  // 0: accepted
    } cases[] = {
        {false, 2, 1, 1821},  // used by the main part
        {false, 4, 1, 1821},  // used by the supplementary part
        {false, 1, 1, 1821},  // deleted
        {false, 3, 0, 1821},  // no type: no check of its own, but still at or below
        {false, 0, 2, 1821},  // a replacement of a main part's document
        {true, 2, 1, 1822},  {true, 1, 2, 1822},
        {false, 5, 1, 0},    {false, 3, 2, 0},  // a replacement in the supplementary part
        {true, 4, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.isItem ? "item " : "text ") << c.no << " type " << c.type);
        HvkStatus st{};
        int32_t cur = 0;
        void* h = init(&st, 'A', &cur);
        ASSERT_EQ(0, st.retcode);
        EXPECT_EQ(4, cur);
        (c.isItem ? item : text)(c.no, "word", c.type, h, &st);
        if (c.errcode == 0) {
            EXPECT_EQ(0, st.retcode) << st.errcode;
            HVKcreateIndexTerm(h, 'C', &st);
            EXPECT_EQ(0, st.retcode);
        } else {
            // The failure cancelled the run.
            EXPECT_EQ(HVK_RC_DOCNO_USED, st.retcode);
            EXPECT_EQ(c.errcode, st.errcode);
            EXPECT_EQ(c.no, st.errvalue);
        }
        expectClean();
        EXPECT_TRUE(whole() == before);
    }
}

TEST_F(Extension, CommitFailureAtEveryStepKeepsTheOldIndex) {
    for (int failAt = HVK_COMMIT_JOURNAL; failAt <= HVK_COMMIT_DONE; ++failAt) {
        SCOPED_TRACE(failAt);
        Dump before = mainAndSupplement();
        ASSERT_FALSE(before.empty());
        static int s_fail;
        s_fail = failAt;
        hvk_CommitSetStepHook([](int step) { return step == s_fail ? 1 : 0; });
        HvkStatus st = run({{2, "new words"}});
        hvk_CommitSetStepHook(nullptr);
        if (failAt <= HVK_COMMIT_MOVE_IN) {
            EXPECT_NE(0, st.retcode);
            EXPECT_TRUE(whole() == before);
        } else {
            // In place already; what is left aside goes with the next run.
            EXPECT_EQ(0, st.retcode);
            HvkStatus rs{};
            hvk_IndexCommitRecover(out.c_str(), "books", &rs);
            EXPECT_EQ(0, rs.retcode);
            Dump now = whole();
            EXPECT_EQ((Postings{{2, {1}}}), now[vkey("new")]);
            EXPECT_EQ((Postings{{1, {1}}}), now[vkey("older")]);
        }
        expectClean();
    }
}

TEST_F(Extension, KilledMidCommitLosesNothing) {
    for (int killAt = HVK_COMMIT_JOURNAL; killAt <= HVK_COMMIT_DONE; ++killAt) {
        SCOPED_TRACE(killAt);
        Dump before = mainAndSupplement();
        ASSERT_FALSE(before.empty());
        killedAt(killAt, [this] { run({{2, "new words"}}); });
        if (HasFatalFailure()) return;
        // The next run settles the interrupted commit.
        HvkStatus st{};
        void* h = init(&st, 'A');
        ASSERT_EQ(0, st.retcode) << st.errcode;
        HVKcreateIndexTerm(h, 'C', &st);
        expectClean();
        Dump now = whole();
        if (killAt <= HVK_COMMIT_MOVE_IN) {
            EXPECT_TRUE(now == before);
        } else {
            EXPECT_EQ((Postings{{2, {1}}}), now[vkey("new")]);
            EXPECT_EQ((Postings{{1, {1}}}), now[vkey("older")]);
        }
    }
}

TEST_F(Extension, ExtendedIndexVerifiesAndMergesIntoOneMainPart) {
    auto texts = corpus(80);
    std::vector<Doc> docs = numbered({texts.begin(), texts.begin() + 40}, 0);
    ASSERT_EQ(0, run(docs, 'N').retcode);
    sys.poolsize = 8192;
    std::vector<Doc> more = numbered({texts.begin() + 40, texts.begin() + 70}, 40);
    ASSERT_EQ(0, run(more).retcode);
    std::vector<Doc> last = numbered({texts.begin() + 70, texts.end()}, 70);
    last.push_back({45, "lantern zephyr", HVK_DOC_REPLACED});
    ASSERT_EQ(0, run(last).retcode);
    docs.insert(docs.end(), more.begin(), more.end());
    docs.insert(docs.end(), last.begin(), last.end() - 1);
    docs[45].text = "lantern zephyr";

    std::string report = path("verify.out");
    HvkVerifyInfo vi{};
    HvkStatus st{};
    HVKverifyIndex("books", out.c_str(), report.c_str(), 0x40 | 0x08, &vi, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    EXPECT_EQ(0, vi.main_first);
    EXPECT_EQ(39, vi.main_last);
    EXPECT_EQ(40, vi.main_count);
    EXPECT_EQ(40, vi.supp_first);
    EXPECT_EQ(79, vi.supp_last);
    EXPECT_EQ(40, vi.supp_count);

    void* mh = nullptr;
    HVK_mergeIndex(&mh, "books", out.c_str(), wrk.c_str(), &sys, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    HVK_mergeIndexFinish(mh, 'G', &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_FALSE(hasSupp());
    sys.poolsize = 1 << 20;
    EXPECT_TRUE(dump(out, "books") == fresh(docs));
    HVKverifyIndex("books", out.c_str(), report.c_str(), 0x40 | 0x08, &vi, &st);
    EXPECT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(80, vi.main_count);
}

TEST_F(Extension, AnUnreadablePartStopsTheRunAndStays) {
    if (geteuid() == 0) GTEST_SKIP() << "access is never denied to root";
    ASSERT_EQ(0, run({{0, "river"}}, 'N').retcode);
    ASSERT_EQ(0, run({{1, "stone"}}).retcode);
    Dump before = whole();
    std::string supp = out + "/books/Fullsupp";
    ASSERT_EQ(0, chmod(supp.c_str(), 0));
    HvkStatus st = run({{2, "garden"}});
    EXPECT_EQ(HVK_RC_OPEN, st.retcode);

    // The run's own test of the parts: access denied is no absent part.
    HvkIndexInfo info;
    hvk_IndexInfoBuild(&parm, &info, &st);
    info.parts = 1;
    HvkWorkArea* wa = reinterpret_cast<HvkWorkArea*>(1);
    int32_t cur = 0;
    HVK_createIndexInit(&wa, "books", out.c_str(), "KPLQ", "Full", wrk.c_str(), 'A', 'B', &info, &sys, &cur,
                        &st);
    EXPECT_EQ(nullptr, wa);
    EXPECT_EQ(HVK_RC_OPEN, st.retcode);
    EXPECT_EQ(2302, st.errcode);
    ASSERT_EQ(0, chmod(supp.c_str(), 0700));
    expectClean();
    EXPECT_TRUE(whole() == before);
}

TEST_F(Extension, EmptySupplementaryPartCountsAsAbsent) {
    ASSERT_EQ(0, run({{0, "river"}, {1, "stone"}}, 'N').retcode);
    PartWriter(out, "books", HVK_GEN_SUPP).finish(0);  // highest document -1
    int32_t cur = 0;
    ASSERT_EQ(0, run({{2, "garden"}}, 'A', 'B', &cur).retcode);
    EXPECT_EQ(1, cur);
    EXPECT_EQ((Postings{{2, {1}}}), dump(out, "books", 0, HVK_GEN_SUPP)[vkey("garden")]);
}

TEST_F(Extension, CommitOfAnUnfinishedRunIsRefused) {
    ASSERT_EQ(0, run({{0, "river"}}, 'N').retcode);
    ASSERT_EQ(0, run({{1, "stone"}}).retcode);
    Dump before = whole();
    sys.poolsize = 8192;
    for (bool withDocs : {false, true}) {
        HvkStatus st{};
        void* h = init(&st, 'A');
        ASSERT_EQ(0, st.retcode);
        const int32_t gone = 0;
        HVKdeleteDocs(h, 1, &gone, nullptr, &st);
        int32_t no = 2;
        for (const std::string& t : corpus(withDocs ? 30 : 0)) doc(h, no++, t, &st);
        ASSERT_EQ(0, st.retcode);
        HVKcreateIndexTerm(h, 'G', &st);  // without HVKcreateIndexLast
        EXPECT_EQ(HVK_RC_CALLSEQ, st.retcode);
        EXPECT_EQ(2122, st.errcode);
        expectClean();
        EXPECT_TRUE(whole() == before);
    }
}

TEST_F(Extension, FailedRenameOfTheRunsOwnCommitKeepsTheOldIndex) {
    ASSERT_EQ(0, run({{0, "river"}}, 'N').retcode);
    ASSERT_EQ(0, run({{1, "stone"}}).retcode);
    Dump before = whole();
    hvk_FsSetHooks(&kFailingRenameHooks);
    hvk_FsSetRetry(0, 0);
    for (const char* what : {"Fullsupp", "Full#supp", "Full#del"}) {
        SCOPED_TRACE(what);
        g_failRenameOf = what;
        HvkStatus st = run({{2, "garden"}, {3, "silver", HVK_DOC_REPLACED}});
        EXPECT_EQ(HVK_RC_RENAME, st.retcode);
        expectClean();
        EXPECT_TRUE(whole() == before);
    }
    g_failRenameOf.clear();
    hvk_FsSetHooks(nullptr);
    hvk_FsSetRetry(360, 5000);
}
