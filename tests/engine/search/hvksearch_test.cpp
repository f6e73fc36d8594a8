// End-to-end searches: documents indexed by the creation road are found
// again through HVKsearchIndex and read back through the result cursor.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/engine/recording_sink.h"
#include "tests/engine/search_fixture.h"

namespace {

using Docs = std::vector<int32_t>;

// A memory result kept for use as the scope of later searches.
struct Kept {
    // The destructor frees this record's result, so Kept is handed around by pointer: a copy would
    // release the same handle a second time. Declare it in the test body so that it outlives the
    // searches that name it as their scope.
    HvkResult r{};
    ~Kept() {
        HvkStatus st{};
        HVKsearchIndex_ReleaseResult(r.res_handle, &st);
    }
};

class Search : public SampleSearch {
protected:
    // A failed ASSERT leaves only this helper and not the calling test, which is why callers check
    // result_docnum themselves before they rely on the scope.
    void keep(Kept* k, HvkSearchCond c, HvkRankInfo* rank = nullptr) {
        k->r = resultRecord(HVK_RES_MEMORY);
        HvkStatus st = searchInto(&k->r, c, rank);
        ASSERT_EQ(0, st.retcode) << st.errcode;
    }
    // Only the pointer to the scope is stored, so the record must stay alive and in place until
    // the search has run.
    static HvkSearchCond scoped(const char* q, HvkResult* scope) {
        HvkSearchCond c = query(q);
        c.scope = scope;
        return c;
    }
};

TEST_F(Search, QueriesFindTheirDocuments) {
    struct Case {
        const char* q;
        // Expected sets follow from the single words: brown is in 0 and 2, lazy in 1, dog in 1 and
        // 2. So "(brown + lazy) * dog" is {0, 1, 2} cut down to {1, 2}, and "! dog" is the rest of
        // the five documents.
        Docs want;
    } cases[] = {
        {"quick", {0, 2}},      {"brown * quick", {0, 2}}, {"dog * quick", {2}},
        {"fox + lazy", {0, 1}},  // words are whole words: "foxes" is another
        {"brown - dog", {0}},   {"! dog", {0, 3, 4}},      {"(brown + lazy) * dog", {1, 2}},
        {"zebra", {}},          {"zebra * dog", {}},       {"zebra + dog", {1, 2}},
        {"\"brown fox\"", {0}}, {"\"quick brown\"", {0}},  {"\"brown quick\"", {}},
    };
    for (const Case& c : cases) {
        Found f = search(query(c.q));
        EXPECT_EQ(0, f.st.retcode) << c.q << " " << f.st.errcode;
        EXPECT_EQ(c.want, f.docs) << c.q;
        EXPECT_EQ(static_cast<int32_t>(c.want.size()), f.docnum) << c.q;
        EXPECT_EQ(0x80, f.flags) << c.q;  // documents in ascending order
        // Zero means that no part of the answer was left out, neither by a limit nor by a dropped
        // stop word.
        EXPECT_EQ(0, f.st.retrieve_status) << c.q;
    }
}

TEST_F(Search, HitsCarryPositionsAndMapBackToTheirText) {
    Found f = search(query("brown * quick"));
    ASSERT_EQ((Docs{0, 2}), f.docs);
    // Two words in each of two documents make four hits; the count is of hits, not of documents.
    EXPECT_EQ(4, f.occnum);
    // Positions count characters from 1, blanks left out.
    struct Hit {
        int32_t pos;
        uint16_t len;
    };
    const std::vector<std::vector<Hit>> want = {{{4, 5}, {9, 5}}, {{4, 5}, {18, 5}}};
    // Ranges are offsets from 0 into the raw text, blanks included, with the end exclusive. In
    // document 2 the hit at position 18 has 17 characters and 5 blanks before it, so it starts at
    // 22 and ends at 22 + 5 = 27.
    const std::vector<std::vector<HvkHitinfo>> ranges = {{{4, 9}, {10, 15}}, {{4, 9}, {22, 27}}};
    for (size_t d = 0; d < 2; ++d) {
        // Both loops below index by the expected count, so a differing number of hits has to end
        // the test here.
        ASSERT_EQ(want[d].size(), f.hits[d].size());
        for (size_t k = 0; k < want[d].size(); ++k) {
            EXPECT_EQ(want[d][k].pos, f.hits[d][k].pos);
            EXPECT_EQ(want[d][k].len, f.hits[d][k].len);
            EXPECT_EQ(100, f.hits[d][k].rtv_flag);
        }
        // A document number serves directly as an index into the sample texts, because the samples
        // are numbered from 0 in their order.
        const char* text = sampleDocs()[static_cast<size_t>(f.docs[d])];
        std::vector<HvkHitinfo> hi(f.hits[d].size());
        HvkStatus st{};
        HVKgetHitinfo(text, static_cast<int32_t>(strlen(text)), static_cast<int32_t>(hi.size()),
                      f.hits[d].data(), 0, hi.data(), 5, &st);
        ASSERT_EQ(0, st.retcode);
        for (size_t k = 0; k < hi.size(); ++k) {
            EXPECT_EQ(ranges[d][k].start, hi[k].start);
            EXPECT_EQ(ranges[d][k].end, hi[k].end);
        }
    }
    // A phrase is one hit over both words; a whole-document word is a
    // document-level hit.
    f = search(query("\"brown fox\""));
    ASSERT_EQ(1u, f.hits.size());
    EXPECT_EQ(9, f.hits[0][0].pos);
    // The length leaves the blank out as positions do: 5 for "brown" plus 3 for "fox" is 8, not 9.
    EXPECT_EQ(8, f.hits[0][0].len);
    f = search(query("! dog"));
    ASSERT_EQ(3u, f.hits.size());
    EXPECT_EQ(1, f.hits[0][0].pos);
    // No word was matched, so the hit points at the start of the document with length 0.
    EXPECT_EQ(0, f.hits[0][0].len);
}

TEST_F(Search, OneEntryPerDocumentAndCountsOnly) {
    // Set before the search, this reduces the four hits of the same query to one entry for each
    // document, and occnum then counts those entries.
    dataform = 2;
    Found f = search(query("brown * quick"));
    EXPECT_EQ((Docs{0, 2}), f.docs);
    EXPECT_EQ(2, f.occnum);
    for (const auto& h : f.hits) EXPECT_EQ(1u, h.size());

    HvkResult r = resultRecord(HVK_RES_NONE);
    HvkStatus st = searchInto(&r, query("quick + dog"));
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(3, r.result_docnum);
    // Document 2 holds both words and counts twice, so three documents give four hits: quick in 0
    // and 2, dog in 1 and 2.
    EXPECT_EQ(4, r.result_occnum);
    EXPECT_EQ(nullptr, r.res_handle);
}

TEST_F(Search, DocumentCountsPerWord) {
    // The words of the result in the order the condition consumes them.
    docfreq.assign(3, -1);
    Found f = search(query("quick * brown + lazy"));
    // The AND is taken before the OR: {0, 2} joined with lazy's {1}. Grouped the other way, quick
    // * (brown + lazy) would lose document 1.
    EXPECT_EQ((Docs{0, 1, 2}), f.docs);
    // One count per word, quick 2, brown 2, lazy 1, each taken for the word alone and not for the
    // combined result. The -1 filler would show an entry that was never written.
    EXPECT_EQ((std::vector<int32_t>{2, 2, 1}), docfreq);
    EXPECT_EQ(3, docfreqNum);
    docfreq.assign(1, -1);  // room for the first word only
    search(query("quick * brown + lazy"));
    EXPECT_EQ((std::vector<int32_t>{2}), docfreq);
    // The number reported is that of the entries filled, not of the words in the condition, which
    // still has three.
    EXPECT_EQ(1, docfreqNum);
}

TEST_F(Search, ResultCursorReadsEntriesAcrossDocuments) {
    HvkResult r = resultRecord(HVK_RES_MEMORY);
    HvkStatus st = searchInto(&r, query("brown * quick"));
    ASSERT_EQ(0, st.retcode);
    ASSERT_NE(nullptr, r.res_handle);
    HVKsearchIndex_OpenResult(r.res_handle, nullptr, &st);
    HvkOccurrence occ[8] = {};
    // The entries are (0, 4), (0, 9), (2, 4), (2, 18) as document and position. Reading two from
    // index 1 crosses from document 0 into 2 and returns 3, the index of the next entry.
    EXPECT_EQ(3, HVKsearchIndex_GetResult(r.res_handle, 1, 2, occ, nullptr, nullptr, &st));
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(0, occ[0].docno);
    EXPECT_EQ(9, occ[0].pos);
    EXPECT_EQ(2, occ[1].docno);
    EXPECT_EQ(4, occ[1].pos);
    // Index -1 goes on from where the last read stopped. Five are asked for and one is left: it is
    // still delivered, along with the end-of-result code, so a caller must use the entries before
    // it stops on that code.
    EXPECT_EQ(4, HVKsearchIndex_GetResult(r.res_handle, -1, 5, occ, nullptr, nullptr, &st));
    EXPECT_EQ(HVK_RC_END_OF_RESULT, st.retcode);
    EXPECT_EQ(18, occ[0].pos);
    HvkOccurrence* d = nullptr;
    int32_t n = 0;
    // Here the index counts documents, not entries: 1 is the second document of the result, number
    // 2, with its two hits. The return value 2 is again the next index.
    EXPECT_EQ(2, HVKsearchIndex_LookResult_Doc(r.res_handle, 1, &d, &n, nullptr, nullptr, &st));
    EXPECT_EQ(2, n);
    EXPECT_EQ(2, d[0].docno);
    HVKsearchIndex_CloseResult(r.res_handle, nullptr, &st);
    HVKsearchIndex_ReleaseResult(r.res_handle, &st);
    EXPECT_EQ(0, st.retcode);
}

TEST_F(Search, FileResultsInTheWorkDirectory) {
    HvkResult r = resultRecord(HVK_RES_FILE_HEADER, "hits.res");
    HvkStatus st = searchInto(&r, query("quick"));
    ASSERT_EQ(0, st.retcode) << st.errcode;
    std::string file = slurp(wrk + "/hits.res");
    // A header of 128 bytes is followed by one 16-byte entry for each hit.
    ASSERT_EQ(128u + 2 * 16, file.size());
    int32_t head[3];
    memcpy(head, file.data(), sizeof head);
    EXPECT_EQ(-1, head[0]);
    EXPECT_EQ(2, head[1]);
    EXPECT_EQ(2, head[2]);
    // The three integers take up bytes 0 to 11, so the flag byte follows at 12. It carries the
    // same ascending-order flag that a memory result reports.
    EXPECT_EQ(0x80, static_cast<uint8_t>(file[12]));
    HvkOccurrence e[2];
    // The entries are copied out rather than read through a cast pointer, since the string's
    // buffer promises no alignment for them. Their layout on disk is that of HvkOccurrence in
    // memory.
    memcpy(e, file.data() + 128, sizeof e);
    EXPECT_EQ(0, e[0].docno);
    EXPECT_EQ(2, e[1].docno);
    EXPECT_EQ(18, e[1].pos);

    // The result file names a later search's BACKREF word.
    EXPECT_EQ((Docs{2}), docsOf("'hits.res' * dog"));

    // Names are bare names, and a file needs the work directory.
    strcpy(r.res_fname, "../hits.res");
    st = searchInto(&r, query("quick"));
    EXPECT_EQ(HVK_RC_PARAM, st.retcode);
    EXPECT_EQ(1406, st.errcode);
    strcpy(r.res_fname, "hits.res");
    // The name is good this time but the work directory is null, and the same error code comes
    // back.
    HVKsearchIndex(&handle, "ix", idx.c_str(), nullptr, query("quick"), nullptr, nullptr, nullptr, &r, &st);
    EXPECT_EQ(1406, st.errcode);
    // The path is relative on purpose: it shows that the refused search did not fall back to the
    // current directory.
    EXPECT_FALSE(exists("hits.res"));
}

TEST_F(Search, MissingIndexGivesAnEmptyResult) {
    HvkResult r = resultRecord(HVK_RES_MEMORY);
    HvkStatus st{};
    void* h = nullptr;
    // A handle of its own keeps the failed open away from the fixture's handle.
    HVKsearchIndex(&h, "nothere", idx.c_str(), wrk.c_str(), query("quick"), nullptr, nullptr, nullptr, &r,
                   &st);
    EXPECT_EQ(HVK_RC_NOINDEX, st.retcode);
    EXPECT_EQ(0, r.result_docnum);
    EXPECT_EQ(nullptr, r.res_handle);
    EXPECT_NE(nullptr, h);  // the handle keeps its record
    EXPECT_EQ(HVK_PART_FULL, st.processed_index);

    r.res_type = HVK_RES_FILE;
    strcpy(r.res_fname, "empty.res");
    HVKsearchIndex(&h, "nothere", idx.c_str(), wrk.c_str(), query("quick"), nullptr, nullptr, nullptr, &r,
                   &st);
    EXPECT_EQ(HVK_RC_NOINDEX, st.retcode);
    // Existence is tested first, so that the empty string below can only mean a file of length 0.
    // This result type has no header, so an empty result leaves no bytes at all.
    EXPECT_TRUE(exists(wrk + "/empty.res"));
    EXPECT_EQ("", slurp(wrk + "/empty.res"));
    // Both searches failed and yet the handle is set, so the caller has to release it after errors
    // too; the release sets it to null.
    HVKsearchIndex_Release(&h, &st);
    EXPECT_EQ(nullptr, h);
}

TEST_F(Search, OneHandleServesSeveralIndexes) {
    std::string other = path("other");
    build({"zebra crossing", "quick zebra"}, "iy", 0, other);
    EXPECT_EQ((Docs{0, 2}), docsOf("quick"));
    // The handle's address is noted to show that switching to another index and back reuses the
    // same record instead of replacing it.
    void* kept = handle;
    HvkResult r = resultRecord(HVK_RES_MEMORY);
    HvkStatus st = searchInto(&r, query("quick"), nullptr, "iy", other);
    EXPECT_EQ(0, st.retcode);
    // Only "quick zebra" matches in the second index; two documents here would mean that the first
    // index was still being read.
    EXPECT_EQ(1, r.result_docnum);
    EXPECT_EQ(kept, handle);
    HVKsearchIndex_ReleaseResult(r.res_handle, &st);
    EXPECT_EQ((Docs{0, 2}), docsOf("quick"));  // and back
    EXPECT_EQ(kept, handle);
}

TEST_F(Search, DeletedDocumentsAreNotFound) {
    deleteDocs({0, 3});
    EXPECT_EQ((Docs{2}), docsOf("quick"));
    EXPECT_EQ((Docs{1, 2}), docsOf("dog + fox"));
    // A NOT is built from the documents that remain: {0, 3, 4} without the deleted 0 and 3 leaves
    // 4.
    EXPECT_EQ((Docs{4}), docsOf("! dog"));
}

TEST_F(Search, SkipCallbackJumpsAndDrops) {
    struct Skip {
        std::vector<int32_t> asked;
        // A static function fits the plain callback pointer, and its state comes in through the
        // data pointer. The checks are EXPECT because ASSERT cannot be used in a function that
        // returns a value.
        static int32_t fn(HvkSkipRequest* rq, void* data) {
            auto* s = static_cast<Skip*>(data);
            s->asked.push_back(rq->docno);
            EXPECT_EQ(1, rq->one);
            // The request arrives filled in with "take this document and go on to the next one",
            // so a callback that changes nothing lets everything through.
            EXPECT_EQ(rq->docno + 1, rq->next_docno);
            EXPECT_EQ(1, rq->accept);
            if (rq->docno == 0) rq->next_docno = 3;  // 1 and 2 are passed over
            if (rq->docno == 3) rq->accept = 0;
            return rq->docno == 99 ? 7 : 0;
        }
    } s;
    HvkSkipCallback cb{};
    cb.cb_func = &Skip::fn;
    cb.cb_flags = 1;
    cb.cb_data = &s;
    HvkSearchCond c = query("! nothing");
    c.skip_callback = &cb;
    Found f = search(c);
    EXPECT_EQ(0, f.st.retcode);
    EXPECT_EQ((Docs{0}), f.docs);
    // 1 and 2 were jumped over. 4 is never asked about because it does not meet the condition, as
    // the search with the callback inactive shows; the callback sees matching documents only.
    EXPECT_EQ((Docs{0, 3}), s.asked);

    // The condition holds a pointer to cb, so changes made here reach the next search without
    // building the condition again.
    cb.cb_flags = 0;  // inactive
    EXPECT_EQ((Docs{0, 1, 2, 3}), search(c).docs);

    cb.cb_flags = 1;
    // A result other than 0 ends the search, and the value returned comes out as errcode.
    cb.cb_func = [](HvkSkipRequest*, void*) -> int32_t { return 7; };
    f = search(c);
    EXPECT_EQ(HVK_RC_SKIP_CALLBACK, f.st.retcode);
    EXPECT_EQ(7, f.st.errcode);
}

TEST_F(Search, ConvertedConditionsSearchTheSame) {
    for (const char* q :
         {"brown * quick + lazy", "\"brown fox\" + dog", "(brown + lazy) * dog", "brown - dog"}) {
        void* h = nullptr;
        HvkSearchCond out{};
        HvkStatus st{};
        HVKconvertSearchCond(&h, query(q), &out, &st);
        ASSERT_EQ(0, st.retcode) << q;
        ASSERT_EQ(HVK_COND_STRUCT, out.kind);
        EXPECT_EQ(docsOf(q), search(out).docs) << q << " as " << out.struct_order;
        // Released only after the converted condition has been searched, as the handle belongs to
        // that conversion.
        HVKconvertSearchCond_Release(&h);
    }
}

TEST_F(Search, TracesTheSearchAndItsEnd) {
    RecordingSink sink;
    Found f = search(query("quick"));
    ASSERT_EQ(0, f.st.retcode);
    std::vector<std::string> labels;
    for (const TraceRec& r : sink.recs)
        if (!r.flush) labels.push_back(r.label);
    // A label that is missing gives labels.size(), which is greater than any real index. The chain
    // of comparisons below therefore proves presence as well as order, and the last one covers the
    // final label.
    auto at = [&](const std::string& l) {
        return std::find(labels.begin(), labels.end(), l) - labels.begin();
    };
    ASSERT_LT(at("HVKsearchIndex start"), at("(char *)cond.query"));
    EXPECT_LT(at("(char *)cond.query"), at("HVK_Search end"));
    EXPECT_EQ(at("HVK_Search end") + 1, at("resp->result_docnum"));
    EXPECT_LT(at("HVK_Search end"), at("HVKsearchIndex end"));
    EXPECT_LT(at("HVKsearchIndex end"), static_cast<std::ptrdiff_t>(labels.size()));
    // Flush records are left out of labels, so this index fits sink.recs only as long as no flush
    // comes before the query's record.
    EXPECT_EQ("quick", sink.recs[static_cast<size_t>(at("(char *)cond.query"))].data);
}

// Documents with many hits of one word, for the limits.
class SearchLimits : public SearchIndex {
protected:
    void SetUp() override {
        SearchIndex::SetUp();
        build({"ab ab ab ab ab ab", "ab ab ab ab ab ab", "ab ab ab ab ab ab", "ab ab ab ab ab ab",
               "ab ab ab ab ab ab"});
    }
    // A negative count limits documents, a positive one limits hits, and 0 sets no limit.
    Found limited(int32_t discon) {
        HvkSearchCond c = query("ab");
        c.discon_count = discon;
        return search(c);
    }
};

TEST_F(SearchLimits, DocumentAndHitLimits) {
    struct Case {
        int32_t discon;
        int32_t docs, hits;
        uint8_t cut;
    } cases[] = {
        {-3, 3, 18, 1},                  // three documents of five
        {-5, 5, 30, 0},                  // exactly the limit is no cut
        {-6, 5, 30, 0}, {10, 2, 12, 1},  // hits: tested before a document is taken
        {30, 5, 30, 0}, {0, 5, 30, 0},
    };
    for (const Case& c : cases) {
        Found f = limited(c.discon);
        EXPECT_EQ(0, f.st.retcode) << c.discon;
        EXPECT_EQ(c.docs, f.docnum) << c.discon;
        EXPECT_EQ(c.hits, f.occnum) << c.discon;
        // cut holds the value of the flag bit itself, so the masked status can be compared with it
        // directly.
        EXPECT_EQ(c.cut, f.st.retrieve_status & HVK_RETRIEVE_CUT) << c.discon;
        EXPECT_EQ(c.cut ? HVK_DETAIL_RESULT_LIMIT : 0, f.st.retrieve_detail) << c.discon;
    }
}

TEST_F(SearchLimits, DocumentsFilteredOutDoNotCountAsCut) {
    deleteDocs({3, 4});
    Found f = limited(-3);
    EXPECT_EQ((Docs{0, 1, 2}), f.docs);
    // The limit of three is met, but only deleted documents follow, so nothing was withheld. With
    // a limit of two, document 2 is still to come and the flag is set.
    EXPECT_EQ(0, f.st.retrieve_status);
    f = limited(-2);
    EXPECT_EQ((Docs{0, 1}), f.docs);
    EXPECT_EQ(HVK_RETRIEVE_CUT, f.st.retrieve_status);
}

}  // namespace

namespace {

// Documents added to the index go to its supplementary part; deletions in
// both parts, and the merge that makes them one main part again.
class SearchParts : public Search {
protected:
    void SetUp() override {
        Search::SetUp();
        // The sample fills 0 to 4, so these become 5 and 6. Deleting 2 and 5 then removes one
        // document from each part and leaves 0, 1, 3, 4 and 6.
        build({"quick zebra", "lazy zebra and a quick one"}, "ix", 5, "", {}, 'A');
        ASSERT_TRUE(exists(idx + "/ix/Fullsupp"));
        deleteDocs({2, 5});
    }
    // Words as written (case kept), then every document but those with one.
    void expectFound() {
        EXPECT_EQ((Docs{0, 6}), docsOf("quick#C"));
        EXPECT_EQ((Docs{6}), docsOf("zebra#C"));
        EXPECT_EQ((Docs{1, 6}), docsOf("lazy#C"));
        EXPECT_EQ((Docs{6}), docsOf("zebra#C * lazy#C"));
        EXPECT_EQ((Docs{0, 1, 3, 4}), docsOf("! zebra#C"));
    }
    // Words in any case, found through the case-folded vocabulary.
    void expectFoundFolded() {
        EXPECT_EQ((Docs{0, 6}), docsOf("quick"));
        EXPECT_EQ((Docs{0, 6}), docsOf("Quick"));
        EXPECT_EQ((Docs{6}), docsOf("ZEBRA"));
        EXPECT_EQ((Docs{6}), docsOf("zebra * lazy"));
    }
};

TEST_F(SearchParts, MainSupplementaryAndDeletionsBeforeAndAfterAMerge) {
    expectFound();
    expectFoundFolded();
    // A fatal failure inside mergeIndex would return only from that function; the wrapper stops
    // this test too. The same expectations are then run again because a merge must keep the
    // document numbers.
    ASSERT_NO_FATAL_FAILURE(mergeIndex());
    EXPECT_FALSE(exists(idx + "/ix/Fullsupp"));
    expectFound();
    expectFoundFolded();
}

TEST_F(SearchParts, RankingRunsOverBothParts) {
    // Keys: document 0 30, document 6 20, everything else 10. A heap that
    // was sorted after the main part would keep 0 and 1 here.
    HvkRankCallback cb{};
    cb.cb_func = [](int32_t doc, void*, int32_t*) -> int32_t { return doc == 0 ? 30 : doc == 6 ? 20 : 10; };
    HvkRankInfo r{};
    r.rankcount = 2;
    r.weight_option = 0x20;
    r.rank_callback = &cb;
    // Documents 0, 1 and 6 match with keys 30, 10 and 20. The two places must go to 0 from the
    // main part and 6 from the supplementary one, so one heap has to run across both.
    Found f = search(query("quick + lazy"), &r);
    ASSERT_EQ(0, f.st.retcode);
    EXPECT_EQ((Docs{0, 6}), f.docs);
    EXPECT_EQ(2, f.docnum);
}

}  // namespace

namespace {

TEST_F(SearchParts, AWordCutInTheMainPartCutsTheSearch) {
    // "*x*" finds two words in the main part's vocabulary and none in the
    // supplementary part's; with a candidate limit of 1 the main part stops.
    HvkSearchCond c = query("*x*<*?>");
    Found f = search(c);
    EXPECT_EQ(0, f.st.retcode) << f.st.errcode;
    EXPECT_EQ((Docs{0, 3}), f.docs);
    EXPECT_EQ(0, f.st.retrieve_status);
    // One candidate word is fewer than the two that match, so the search succeeds but reports the
    // cut, with a detail code that names the word limit rather than the result limit.
    c.retrieve_limit = 1;
    f = search(c);
    EXPECT_EQ(0, f.st.retcode);
    EXPECT_EQ(HVK_RETRIEVE_CUT, f.st.retrieve_status & HVK_RETRIEVE_CUT);
    EXPECT_EQ(HVK_DETAIL_WORD_LIMIT, f.st.retrieve_detail);
}

}  // namespace

namespace {

TEST_F(Search, ScopeBoundsTheDocuments) {
    Kept brown;
    keep(&brown, query("brown"));
    ASSERT_EQ(2, brown.r.result_docnum);
    Found f0 = search(scoped("quick + lazy", &brown.r));
    EXPECT_EQ(0, f0.st.retcode) << f0.st.errcode;
    EXPECT_EQ((Docs{0, 2}), f0.docs);
    EXPECT_EQ((Docs{}), search(scoped("lazy", &brown.r)).docs);
    EXPECT_EQ((Docs{0, 2}), search(scoped("! nothing", &brown.r)).docs);

    // A scope in rank order, not ascending: the same documents.
    HvkRankCallback cb{};
    // The document number is the key, so 2 ranks before 0 and the scope is not in ascending order.
    cb.cb_func = [](int32_t doc, void*, int32_t*) -> int32_t { return doc; };
    HvkRankInfo rank{};
    rank.rank_callback = &cb;
    Kept ranked;
    keep(&ranked, query("brown"), &rank);
    EXPECT_EQ(0, ranked.r.res_flags & 0x80);
    EXPECT_EQ((Docs{0, 2}), search(scoped("quick * dog + fox", &ranked.r)).docs);

    // The caller's cursor on the scope result stays where it is.
    HvkStatus st{};
    HVKsearchIndex_OpenResult(brown.r.res_handle, nullptr, &st);
    HvkOccurrence* occ = nullptr;
    int32_t n = 0;
    HVKsearchIndex_LookResult_Doc(brown.r.res_handle, -1, &occ, &n, nullptr, nullptr, &st);
    EXPECT_EQ(0, occ[0].docno);
    EXPECT_EQ((Docs{0, 2}), search(scoped("quick", &brown.r)).docs);
    HVKsearchIndex_LookResult_Doc(brown.r.res_handle, -1, &occ, &n, nullptr, nullptr, &st);
    // The first read with -1 gave document 0, so the next must give 2. A scoped search that used
    // the caller's cursor would have moved it in between.
    EXPECT_EQ(2, occ[0].docno);
    HVKsearchIndex_CloseResult(brown.r.res_handle, nullptr, &st);
}

TEST_F(Search, AnEmptyScopeGivesAnEmptyResultWithoutReading) {
    Kept none;
    keep(&none, query("zebra"));
    ASSERT_EQ(0, none.r.result_docnum);
    HvkSearchCond c = scoped("quick", &none.r);
    HvkResult r = resultRecord(HVK_RES_FILE_HEADER, "scoped.res");
    HvkStatus st = searchInto(&r, c);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(0, r.result_docnum);
    // The header is written even with no entries, so the file is complete and has exactly 128
    // bytes.
    EXPECT_EQ(128u, slurp(wrk + "/scoped.res").size());

    HvkResult bad{};
    bad.res_type = HVK_RES_FILE;
    // The record claims three documents but has neither a file name nor a handle to read them
    // from, so the search must fail instead of treating the scope as empty.
    bad.result_docnum = 3;
    c.scope = &bad;
    Found f = search(c);
    EXPECT_EQ(HVK_RC_SCOPE, f.st.retcode);
    EXPECT_EQ(1427, f.st.errcode);
}

TEST_F(SearchParts, ScopeOverBothParts) {
    Kept quick;
    keep(&quick, query("quick"));
    ASSERT_EQ(2, quick.r.result_docnum);
    // Without the scope document 1 would match as well, through lazy. The scope holds one document
    // from each part, and both must survive.
    EXPECT_EQ((Docs{0, 6}), search(scoped("zebra + lazy + fox", &quick.r)).docs);
    EXPECT_EQ((Docs{6}), search(scoped("lazy", &quick.r)).docs);
}

}  // namespace

namespace {

// A word whose every document in the supplementary part was deleted keeps
// its key there, with no document, through the runs that take the part in
// after it: taken for a stop word, it stood for every document of the part
// in a phrase, an AND, a proximity, sentence or paragraph condition, an AND
// NOT and a ranked search. The merge into one main part keeps it so too.
TEST_F(Search, AWordWhoseDocumentsAllWentStaysAbsentThroughLaterRuns) {
    build({"the brown walrus", "a walrus dog"}, "ix", 5, "", {}, 'A');
    deleteDocs({5, 6});
    build({"the brown cat"}, "ix", 7, "", {}, 'A');  // the part taken in: walrus loses its documents
    build({"a brown dog"}, "ix", 8, "", {}, 'A');    // and again, with walrus's key empty
    HvkRankInfo ranked{};
    ranked.rankcount = 10;
    ranked.weight_option = '0';
    ranked.howto_operate = 'S';
    struct Case {
        const char* query;
        Docs want;
    };
    const Case cases[] = {
        {"walrus", {}},
        {"\"brown walrus\"", {}},
        {"brown * walrus", {}},
        {"brown *5 walrus", {}},
        {"brown *S walrus", {}},
        {"brown *P walrus", {}},
        {"brown - walrus", {0, 2, 7, 8}},
        {"! walrus", {0, 1, 2, 3, 4, 7, 8}},
    };
    // The unmerged pass has to come first, since the merge changes the index for good.
    for (const bool merged : {false, true}) {
        if (merged) {
            ASSERT_NO_FATAL_FAILURE(mergeIndex());
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.query) + (merged ? ", merged" : ""));
            Found f = search(query(c.query));
            EXPECT_EQ(0, f.st.retcode) << f.st.errcode;
            EXPECT_EQ(c.want, f.docs);
            EXPECT_EQ(0, f.st.retrieve_status & 0x02) << "a stop word dropped";
        }
        // The ranked search is checked apart from the table because it takes its own request; ten
        // places are more than the index could fill here, so the empty answer does not come from
        // the limit.
        Found f = search(query("brown * walrus"), &ranked);
        EXPECT_EQ(0, f.st.retcode) << f.st.errcode;
        EXPECT_EQ(Docs{}, f.docs) << (merged ? "ranked, merged" : "ranked");
    }
}

}  // namespace
