// Index merge end to end: main part, supplementary part and deletions
// merged into one main part that verifies and holds the right postings.
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/build/hvkimnt.h"
#include "engine/build/hvkmerge.h"
#include "engine/build/hvkverify.h"
#include "engine/index/hvkdel.h"
#include "engine/index/hvkkeyf.h"
#include "engine/index/hvkplrd.h"
#include "engine/index/hvkpsbr.h"
#include "engine/text/hvkcp.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_part_fixture.h"
#include "tests/engine/index_set_fixture.h"
#include "tests/engine/small_index.h"

namespace {

using Postings = std::map<int32_t, std::vector<int32_t>>;

// Parts are written directly with chosen postings, merged through the exported calls, and read
// back key by key. Later fixtures inherit the readers and the quiet parameters.
class MergeRun : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        memset(&quiet, 0, sizeof quiet);
        quiet.displaylog = 'N';
    }
    HvkSysParm quiet;
    // The entries of all go in as the special list of all documents, and their number becomes the
    // part's document count. So all has to name each document that the keys use, such as {1, 4, 7}
    // with a count of 3.
    void writePart(int32_t gen, const Postings& all, const std::vector<TestKey>& keys) {
        PartWriter w(dir, "ix", gen);
        w.special(HVK_SPECIAL_ALL_DOCS, all);
        for (const TestKey& k : keys) w.key(k);
        w.b.maxPostDoc = w.maxDoc;
        w.finish((int32_t)all.size());
    }
    // Adds to the deletion list on disk, which the next merge reads. A failing ASSERT ends only
    // this helper, not the test that called it.
    void deleteDocs(std::vector<uint32_t> docs) {
        HvkStatus st{};
        std::string p = path("ix/Fulldel/Main.DEL");
        CHvkDelList* l = hvk_DelListOpenPath(p.c_str(), 1, &st);
        l->addDocs(docs.data(), (uint32_t)docs.size());
        hvk_DelListSavePath(l, path("ix/Fulldel").c_str(), p.c_str(), &st);
        ASSERT_EQ(0, st.retcode);
    }
    // Every key of the main (or supplementary) part's sub-part of index name
    // with its postings; a variable key is named by all its records' bytes.
    std::map<std::string, Postings> mainKeys(const char* name = "ix", uint8_t subPart = 0, uint8_t supp = 0) {
        std::map<std::string, Postings> out;
        HvkIndexDesc d;
        HvkStatus st{};
        hvk_IndexDescSet(&d, name, dir.c_str(), supp, subPart, "KPLQ", "Full", &st);
        hvk_IndexOpenFiles(&d, "rb", &st);
        EXPECT_EQ(0, st.retcode);
        HvkBasicInfo b;
        hvk_BasicInfoRead(&d, &b, nullptr, &st);
        // The record count of a key is held in one byte, so 255 records are enough for the longest
        // key.
        std::vector<HvkKeyRec> buf(255);
        int32_t rec = 0;
        // n counts keys while rec counts records. A variable key of 19 bytes has a head with 6
        // bytes and one continuation record for the other 13, so rec moves on by 2.
        for (int32_t n = 0; n < b.fixedKeys + b.varKeys; ++n) {
            hvk_KeyRead(&d, buf.data(), rec, &st);
            EXPECT_EQ(0, st.retcode);
            int32_t recs = hvk_KeyRecordCount(&buf[0]);
            rec += recs;
            std::string name(reinterpret_cast<char*>(buf[0].head), 6);
            // Continuation records are taken whole, 22 bytes after a 6-byte prefix, so the name of
            // a variable key includes its padding. The 19-byte key above gets a name of 28 bytes.
            for (int32_t i = 1; i < recs; ++i) name.append(reinterpret_cast<char*>(&buf[i]) + 6, 22);
            HvkListReader r;
            memset(&r, 0, sizeof r);
            hvk_ListReaderInit(&r, &buf[0], 0);
            for (;;) {
                // Asks for the next document from the given number on: 0 at the start, then one
                // past the current one, so 5 after document 4.
                hvk_ListReaderNextDoc(&d, &r, r.doc < 0 ? 0 : r.doc + 1, &st);
                if (st.retcode || r.docEnd == 'Y') break;
                int32_t doc = r.doc;
                for (;;) {
                    hvk_ListReaderNextPos(&d, &r, 1, &st);
                    if (st.retcode || r.posEnd == 'Y') break;
                    out[name][doc].push_back(r.pos);
                }
            }
            hvk_ListReaderClose(&r, &st);
        }
        hvk_IndexCloseFiles(&d, &st);
        return out;
    }
    // The check writes the document numbers it found to a file as plain 4-byte integers. They are
    // read back into docs, and the status is returned for the caller to judge.
    HvkStatus verify(std::vector<int32_t>* docs) {
        std::string out = path("docs.out");
        HvkVerifyResult r;
        HvkStatus st;
        HVKcheckDocno("ix", dir.c_str(), "KPLQ", "Full", out.c_str(), 'N', &r, hvk_CellTestMark, &st);
        std::string data = slurp(out);
        docs->assign(data.size() / 4, 0);
        memcpy(docs->data(), data.data(), data.size() / 4 * 4);
        return st;
    }
};

TEST_F(MergeRun, MainSupplementaryAndDeletionsBecomeOneMainPart) {
    writePart(HVK_GEN_MAIN, {{1, {1}}, {4, {1}}, {7, {1}}},
              {{'F', "aaaaaa", {{1, {1, 5}}, {4, {2}}}}, {'F', "bbbbbb", {{4, {3}}, {7, {1, 2}}}}});
    writePart(HVK_GEN_SUPP, {{10, {1}}, {11, {1}}},
              {{'F', "aaaaaa", {{10, {4}}, {11, {1}}}}, {'F', "cccccc", {{11, {2}}}}});
    // Document 4 is in both aaaaaa and bbbbbb: the first key must lose one posting from between
    // others, the second its first one.
    deleteDocs({4});

    void* h = nullptr;
    HvkStatus st;
    HVK_mergeIndex(&h, "ix", dir.c_str(), path("wrk").c_str(), &quiet, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    ASSERT_NE(nullptr, h);
    // Compare the two-kind index further down, where the merge itself already reports 0xC0.
    EXPECT_EQ(0x80, st.processed_index);  // no item part
    HVK_mergeIndexFinish(h, 'G', &st);
    ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    EXPECT_EQ(0xC0, st.processed_index);

    EXPECT_FALSE(exists(path("ix/Fullsupp")));
    EXPECT_FALSE(exists(path("ix/Fulldel/Main.DEL")));
    auto keys = mainKeys();
    // Documents 1 and 4 from the main part and 10 and 11 from the supplementary part, less the
    // deleted 4, give 1, 10 and 11 with their positions unchanged. A missing key would show up
    // here as an empty map and fail the comparison.
    EXPECT_EQ((Postings{{1, {1, 5}}, {10, {4}}, {11, {1}}}), keys["aaaaaa"]);
    EXPECT_EQ((Postings{{7, {1, 2}}}), keys["bbbbbb"]);
    EXPECT_EQ((Postings{{11, {2}}}), keys["cccccc"]);
    std::vector<int32_t> docs;
    st = verify(&docs);
    EXPECT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ((std::vector<int32_t>{1, 7, 10, 11}), docs);
    HvkStatus g;
    int32_t counts[2];
    // The result is the highest document number, 11, and counts[0] the number of documents left,
    // 4; the two differ because numbers are not reassigned.
    EXPECT_EQ(11, HVK_getIndexBasicInfo("ix", dir.c_str(), "KPLQ", "Full", nullptr, counts, &g));
    EXPECT_EQ(4, counts[0]);
}

TEST_F(MergeRun, KeysWhoseDocumentsAreAllDeletedGo) {
    writePart(HVK_GEN_MAIN, {{1, {1}}, {2, {1}}}, {{'F', "aaaaaa", {{1, {1}}}}, {'F', "bbbbbb", {{2, {1}}}}});
    deleteDocs({2});
    void* h = nullptr;
    HvkStatus st;
    HVK_mergeIndex(&h, "ix", dir.c_str(), path("wrk").c_str(), &quiet, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    HVK_mergeIndexFinish(h, 'G', &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    auto keys = mainKeys();
    // bbbbbb had only document 2, so the key itself must go, not stay with an empty list. The
    // count of 1 also shows that the special list of all documents is not among the keys read.
    EXPECT_EQ(1u, keys.size());
    EXPECT_EQ((Postings{{1, {1}}}), keys["aaaaaa"]);
    std::vector<int32_t> docs;
    EXPECT_EQ(0, verify(&docs).retcode);
    EXPECT_EQ((std::vector<int32_t>{1}), docs);
}

TEST_F(MergeRun, NewVariableKeysGetAVocabularyIndex) {
    writePart(HVK_GEN_MAIN, {{1, {1}}, {2, {1}}},
              {{'F', "aaaaaa", {{1, {1}}}}, {'V', "a long variable key", {{1, {2}}, {2, {3}}}}});
    writePart(HVK_GEN_SUPP, {{5, {1}}}, {{'V', "another variable key", {{5, {4}}}}});
    void* h = nullptr;
    HvkStatus st;
    HVK_mergeIndex(&h, "ix", dir.c_str(), path("wrk").c_str(), &quiet, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    // Checked before the finish: the vocabulary index is made by the merge itself, not by the
    // commit.
    EXPECT_TRUE(exists(runCopy(dir, "ix") + "/Full#main/hvk.LEY"));  // the merge works on a copy
    HVK_mergeIndexFinish(h, 'G', &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    std::vector<int32_t> docs;
    st = verify(&docs);
    EXPECT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ((std::vector<int32_t>{1, 2, 5}), docs);
}

// Indexes made by the creation road: documents (number, text) created into
// index name ('N') or added to it ('A').
class MergeCreated : public MergeRun {
protected:
    using NumberedDocs = std::vector<std::pair<int32_t, const char*>>;
    // Runs one whole creation: start, each document, HVKcreateIndexLast to end the input, then
    // HVKcreateIndexTerm with 'G' to commit. The document numbers are the caller's and may have
    // gaps, which lets a fresh index match one with deletions.
    void create(const char* name, uint8_t operation, const NumberedDocs& docs) {
        void* h = nullptr;
        HvkStatus st = startSmallIndex(dir, path("wrk"), name, parm, &h, operation);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        for (const auto& [no, text] : docs) {
            int32_t spos = 0;
            HVKcreateIndexOneDoc(h, text, static_cast<int32_t>(strlen(text)), no, &spos, nullptr, &st);
            ASSERT_EQ(0, st.retcode) << st.errcode;
        }
        HVKcreateIndexLast(h, &st);
        HVKcreateIndexTerm(h, 'G', &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
    }
    // Shared by all create calls of a test, so a field changed here holds for each index made
    // afterwards.
    HvkCreateParm parm = smallIndexParm();
};

// The vocabulary index a merge rebuilds is the one creation makes of the
// same documents: folded groups included where the index folds words.
TEST_F(MergeCreated, MergedVocabularyIsThatOfAFreshIndex) {
    for (uint8_t disable : {0, 1}) {
        SCOPED_TRACE(disable);
        // The second round creates both indexes with 'N' again, so those of the first round have
        // to go.
        std::filesystem::remove_all(path("ix"));
        std::filesystem::remove_all(path("fresh"));
        parm.disable = disable;
        create("ix", 'N', {{0, "The quick Brown fox"}, {1, "a lazy DOG"}, {2, "only here"}});
        create("ix", 'A', {{5, "Zebras and Foxes"}, {6, "a quick zebra"}});
        void* h = nullptr;
        HvkStatus st{};
        // The temporary vector lives until the end of this statement, so the pointer to the
        // deleted number is good for this call only.
        HVKdeleteDoc(&h, "ix", dir.c_str(), path("wrk").c_str(), std::vector<int32_t>{2}.data(), 1, &quiet,
                     &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        HVKdeleteDocFinish(h, 'G', &st);
        HVK_mergeIndex(&h, "ix", dir.c_str(), path("wrk").c_str(), &quiet, &st);
        ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
        HVK_mergeIndexFinish(h, 'G', &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        // The same documents under the same numbers, without the deleted 2. Postings are compared
        // by document number, so renumbering 5 and 6 would make the indexes differ.
        create(
            "fresh", 'N',
            {{0, "The quick Brown fox"}, {1, "a lazy DOG"}, {5, "Zebras and Foxes"}, {6, "a quick zebra"}});

        EXPECT_EQ(mainKeys("fresh"), mainKeys("ix"));
        auto vocab = mainKeys("ix", 1);
        // Without this check, two vocabularies that both came out empty would count as equal.
        EXPECT_FALSE(vocab.empty());
        EXPECT_EQ(mainKeys("fresh", 1), vocab);
    }
}

// The extension road builds the supplementary part's vocabulary index from
// scratch, then by merging it with the run's: both as creation makes it.
TEST_F(MergeCreated, ExtendedVocabularyIsThatOfAFreshIndex) {
    create("ix", 'N', {{0, "The quick Brown fox"}});
    create("ix", 'A', {{1, "a lazy DOG"}, {2, "Zebras and Foxes"}});
    // Document 0 is left out because it stays in the main part of ix; the supplementary part holds
    // 1 and 2 only.
    create("fresh", 'N', {{1, "a lazy DOG"}, {2, "Zebras and Foxes"}});
    EXPECT_EQ(mainKeys("fresh", 1), mainKeys("ix", 1, 1));
    // The second addition meets an existing supplementary part, so this is the case where the
    // vocabularies are merged. Afterwards that part must hold documents 1 to 4.
    create("ix", 'A', {{3, "a quick zebra"}, {4, "Dogs and CATS"}});
    create("fresh2", 'N',
           {{1, "a lazy DOG"}, {2, "Zebras and Foxes"}, {3, "a quick zebra"}, {4, "Dogs and CATS"}});
    EXPECT_EQ(mainKeys("fresh2"), mainKeys("ix", 0, 1));
    EXPECT_EQ(mainKeys("fresh2", 1), mainKeys("ix", 1, 1));
}

TEST_F(MergeRun, NothingToMergeCancelAndMissingIndex) {
    void* h = reinterpret_cast<void*>(1);
    HvkStatus st;
    HVK_mergeIndex(&h, "ix", dir.c_str(), path("wrk").c_str(), &quiet, &st);
    EXPECT_EQ(0, st.retcode);  // neither kind exists
    EXPECT_EQ(0, st.processed_index);
    // A handle is returned even when there was nothing to merge; its finish is then refused with 1
    // and 29, the same answer that hvk_DoMergeIndexFinish gives when both areas are null.
    ASSERT_NE(nullptr, h);
    HVK_mergeIndexFinish(h, 'G', &st);
    EXPECT_EQ(1, st.retcode);
    EXPECT_EQ(29, st.errcode);

    writePart(HVK_GEN_MAIN, {{1, {1}}}, {{'F', "aaaaaa", {{1, {1}}}}});
    auto before = snapshot(path("ix"));
    HVK_mergeIndex(&h, "ix", dir.c_str(), path("wrk").c_str(), &quiet, &st);
    ASSERT_EQ(0, st.retcode);
    HVK_mergeIndexFinish(h, 'G', &st);  // only a main part and no deletions
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(before, snapshot(path("ix")));

    writePart(HVK_GEN_SUPP, {{5, {1}}}, {{'F', "aaaaaa", {{5, {1}}}}});
    // Taken again because the index now has a supplementary part; the cancel and the refused mode
    // below must both leave exactly this state.
    before = snapshot(path("ix"));
    HVK_mergeIndex(&h, "ix", dir.c_str(), path("wrk").c_str(), &quiet, &st);
    ASSERT_EQ(0, st.retcode);
    EXPECT_TRUE(exists(runCopy(dir, "ix") + "/Full#main"));
    HVK_mergeIndexFinish(h, 'C', &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(before, snapshot(path("ix")));

    HVK_mergeIndex(&h, "ix", dir.c_str(), path("wrk").c_str(), &quiet, &st);
    HVK_mergeIndexFinish(h, 'X', &st);
    EXPECT_EQ(2, st.retcode);
    EXPECT_EQ(30, st.errcode);
    EXPECT_EQ(before, snapshot(path("ix")));

    HVK_mergeIndexFinish(nullptr, 'G', &st);
    EXPECT_EQ(2665, st.errcode);
    HVK_mergeIndex(&h, nullptr, dir.c_str(), path("wrk").c_str(), &quiet, &st);
    EXPECT_EQ(2662, st.errcode);
    // A refused start also clears the handle, so the one from the merge before cannot be used
    // again by mistake.
    EXPECT_EQ(nullptr, h);
}

}  // namespace

namespace {

// An index of both kinds whose documents may carry no item: an item
// document without items has its document end at position 0.
class MergeBothKinds : public MergeCreated {
protected:
    // Hides the inherited create, which fills the full text only. Here each document from from to
    // to, both included, goes into both kinds.
    void create(uint8_t op, int32_t from, int32_t to, bool withItems) {
        parm.index_purpose = 3;
        void* h = nullptr;
        HvkStatus st = startSmallIndex(dir, path("wrk"), "ix", parm, &h, op);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        for (int32_t no = from; no <= to; ++no) {
            HvkDocInfo di{};
            di.usDocType = 1;
            int32_t sp = 0;
            HVKcreateIndexOneDocExt(h, "river stone", 11, no, &sp, nullptr, &di, &st);
            ASSERT_EQ(0, st.retcode) << st.errcode;
            HvkItemValue it{};
            it.item_number = 1;
            it.item_type = 'N';
            it.num_value = no;
            // The call is made for a document without items too, with a count of 0, because the
            // item part must still list that document: expectVerified expects the same numbers
            // from both kinds.
            HVKcreateItemIndexOneDocExt(h, no, withItems ? 1 : 0, &it, &di, &st);
            ASSERT_EQ(0, st.retcode) << st.errcode;
        }
        HVKcreateIndexLast(h, &st);
        HVKcreateIndexTerm(h, 'G', &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
    }
    // Verifies both kinds; each must list `docs` in its main part alone.
    void expectVerified(const std::vector<int32_t>& docs) {
        // 0x40 selects the full text and its absence the items. Both write to the same docs.out,
        // so each result is read before the next check replaces it.
        for (uint32_t kind : {0x40u, 0u}) {
            SCOPED_TRACE(kind ? "full text" : "items");
            HvkVerifyInfo vi{};
            HvkStatus st{};
            HVKverifyIndex("ix", dir.c_str(), path("docs.out").c_str(), kind | 0x08, &vi, &st);
            ASSERT_EQ(0, st.retcode) << st.errcode;
            std::string data = slurp(path("docs.out"));
            std::vector<int32_t> found(data.size() / 4);
            memcpy(found.data(), data.data(), found.size() * 4);
            EXPECT_EQ(docs, found);
            EXPECT_EQ(static_cast<int32_t>(docs.size()), vi.main_count);
            // After a merge all documents count for the main part, so anything left in a
            // supplementary part fails here.
            EXPECT_EQ(0, vi.supp_count);
        }
    }
};

// The documents left follow from the steps: 0 to 2 are created, supp adds 3 and 4, and deletion
// removes 1. With both, that leaves 0, 2, 3 and 4.
TEST_F(MergeBothKinds, EveryKindOfMergeVerifiesWithAndWithoutItems) {
    const struct {
        const char* what;
        bool supp, deletion;
        std::vector<int32_t> left;
    } merges[] = {
        {"main and supplementary part", true, false, {0, 1, 2, 3, 4}},
        {"main part and deletions", false, true, {0, 2}},
        {"both", true, true, {0, 2, 3, 4}},
    };
    for (bool items : {false, true}) {
        for (const auto& m : merges) {
            SCOPED_TRACE(std::string(m.what) + (items ? ", one item a document" : ", no items"));
            std::filesystem::remove_all(path("ix"));
            create('N', 0, 2, items);
            if (m.supp) create('A', 3, 4, items);
            if (m.deletion) {
                void* h = nullptr;
                HvkStatus st{};
                const int32_t gone = 1;
                HVKdeleteDoc(&h, "ix", dir.c_str(), path("wrk").c_str(), &gone, 1, &quiet, &st);
                // The deletion has to be committed before the merge starts, or document 1 would
                // still be in the result.
                HVKdeleteDocFinish(h, 'G', &st);
                ASSERT_EQ(0, st.retcode) << st.errcode;
            }
            void* h = nullptr;
            HvkStatus st{};
            HVK_mergeIndex(&h, "ix", dir.c_str(), path("wrk").c_str(), &quiet, &st);
            ASSERT_EQ(0, st.retcode) << st.errcode;
            // Both bits are set only if both kinds took part, so a merge that passed over the
            // items would stop here.
            ASSERT_EQ(0xC0, st.processed_index);
            HVK_mergeIndexFinish(h, 'G', &st);
            ASSERT_EQ(0, st.retcode) << st.errcode;
            expectVerified(m.left);
        }
    }
}

}  // namespace
