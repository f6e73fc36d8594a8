/* Searches over indexes made by the creation road: a scratch index, query
 * conditions and the documents a search found, read back through the
 * exported result cursor. */
#ifndef TESTS_ENGINE_SEARCH_FIXTURE_H
#define TESTS_ENGINE_SEARCH_FIXTURE_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/hvkapi.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/small_index.h"

// One search's outcome: the documents in result order with their hits.
struct Found {
    HvkStatus st{};
    int32_t docnum = 0;
    int32_t occnum = 0;
    uint8_t flags = 0;
    std::vector<int32_t> docs;
    std::vector<std::vector<HvkOccurrence>> hits;
    std::vector<float> scores;
};

// got found, hit for hit and score for score, what want found.
inline void expectSameFound(const Found& want, const Found& got, const std::string& what) {
    ASSERT_EQ(0, want.st.retcode) << what << " " << want.st.errcode;
    ASSERT_EQ(0, got.st.retcode) << what << " " << got.st.errcode;
    EXPECT_EQ(want.docs, got.docs) << what;
    EXPECT_EQ(want.occnum, got.occnum) << what;
    EXPECT_EQ(want.scores, got.scores) << what;
    ASSERT_EQ(want.hits.size(), got.hits.size()) << what;
    for (size_t d = 0; d < want.hits.size(); ++d) {
        ASSERT_EQ(want.hits[d].size(), got.hits[d].size()) << what;
        for (size_t h = 0; h < want.hits[d].size(); ++h)
            EXPECT_EQ(want.hits[d][h].pos, got.hits[d][h].pos) << what;
    }
}

// The text each hit of document doc in f covers in text, by the hit
// information of code page cp ("?" for a hit it cannot place).
inline std::vector<std::string> hitTextsOf(const Found& f, int32_t doc, const char* text, uint8_t cp) {
    std::vector<std::string> out;
    for (size_t d = 0; d < f.docs.size(); ++d) {
        if (f.docs[d] != doc) continue;
        std::vector<HvkHitinfo> hi(f.hits[d].size());
        HvkStatus st{};
        HVKgetHitinfo(text, static_cast<int32_t>(strlen(text)), static_cast<int32_t>(hi.size()),
                      f.hits[d].data(), 0, hi.data(), cp, &st);
        EXPECT_EQ(0, st.retcode) << st.errcode;
        for (const HvkHitinfo& h : hi)
            out.push_back(h.start < 0 || h.end < h.start ? "?" : std::string(text + h.start, text + h.end));
    }
    return out;
}

// A search's interrupt test (a skip callback record with
// HVK_SKIP_INTERRUPT, always asked with a null request): answers 0 until
// it has been asked `answerAt` times, then `answer`.
struct InterruptTest {
    int32_t asked = 0;
    int32_t answerAt = 0;  // 0: never answers
    int32_t answer = 0;
    static int32_t fn(HvkSkipRequest* rq, void* data) {
        EXPECT_EQ(nullptr, rq);
        auto* t = static_cast<InterruptTest*>(data);
        ++t->asked;
        return t->answerAt != 0 && t->asked >= t->answerAt ? t->answer : 0;
    }
    // The record that installs it.
    HvkSkipCallback record() {
        HvkSkipCallback cb{};
        cb.cb_func = &fn;
        cb.cb_flags = HVK_SKIP_INTERRUPT;
        cb.cb_data = this;
        return cb;
    }
};

// The memory limit of the thread's searches while it stands.
class SearchMemoryLimit {
public:
    explicit SearchMemoryLimit(uint64_t bytes) : before_(HVKsetSearchMemoryLimit(bytes)) {}
    ~SearchMemoryLimit() { HVKsetSearchMemoryLimit(before_); }
    SearchMemoryLimit(const SearchMemoryLimit&) = delete;
    SearchMemoryLimit& operator=(const SearchMemoryLimit&) = delete;

private:
    uint64_t before_;
};

// Five short documents most search tests use.
inline const std::vector<const char*>& sampleDocs() {
    static const std::vector<const char*> docs = {
        "the quick brown fox jumps",        // 0
        "a lazy dog sleeps",                // 1
        "the brown dog and the quick cat",  // 2
        "foxes and dogs",                   // 3
        "nothing here at all",              // 4
    };
    return docs;
}

class SearchIndex : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        idx = path("idx");
        wrk = path("wrk");
        std::filesystem::create_directories(wrk);
        quiet = quietSysParm();
    }
    void TearDown() override {
        HvkStatus st{};
        HVKsearchIndex_Release(&handle, &st);
        ScratchDir::TearDown();
    }
    // Index `name` in dir (default: idx) of docs numbered from `first`,
    // each with its delimiters and fields from beips when given; operation
    // 'A' adds them to the existing index.
    void build(const std::vector<const char*>& docs, const char* name = "ix", int32_t first = 0,
               const std::string& dir = "", const std::vector<const HvkBoundaryInfo*>& beips = {},
               uint8_t operation = 'N') {
        HvkStatus st = buildSmallIndex(dir.empty() ? idx : dir, wrk, name, smallIndexParm(), docs, beips,
                                       first, operation);
        ASSERT_EQ(0, st.retcode) << st.errcode;
    }
    // Index "ix" in idx made afresh of texts: UTF-8 (code page 34), case
    // kept in its keys, digits belonging to words.
    void buildUtf8(const std::vector<std::string>& texts) {
        std::vector<const char*> docs;
        for (const std::string& t : texts) docs.push_back(t.c_str());
        HvkCreateParm p = smallIndexParm(2);
        p.codepage = 34;
        p.word_rule = 1;
        HvkStatus st = buildSmallIndex(idx, wrk, "ix", p, docs, {}, 0, 'N');
        ASSERT_EQ(0, st.retcode) << st.errcode;
    }
    void deleteDocs(std::vector<int32_t> docs, const char* name = "ix") {
        HvkStatus st{};
        void* h = nullptr;
        HVKdeleteDoc(&h, name, idx.c_str(), wrk.c_str(), docs.data(), static_cast<int32_t>(docs.size()),
                     &quiet, &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        HVKdeleteDocFinish(h, 'G', &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
    }
    // Merges the index's supplementary parts and deletions into its main
    // parts.
    void mergeIndex(const char* name = "ix") {
        void* h = nullptr;
        HvkStatus st{};
        HVK_mergeIndex(&h, name, idx.c_str(), wrk.c_str(), &quiet, &st);
        ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
        HVK_mergeIndexFinish(h, 'G', &st);
        ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    }
    static HvkSearchCond query(const char* q) {
        HvkSearchCond c{};
        c.codepage = 5;
        c.kind = HVK_COND_QUERY;
        c.query = q;
        return c;
    }
    // A result record of form type (a bare file name for the file forms).
    static HvkResult resultRecord(uint8_t type, const char* fname = "") {
        HvkResult r{};
        r.res_type = type;
        r.res_dataform = 1;
        snprintf(r.res_fname, sizeof r.res_fname, "%s", fname);
        return r;
    }
    // One search of index name in dir (default: idx) into r, through the
    // fixture's handle and work directory.
    HvkStatus searchInto(HvkResult* r, HvkSearchCond c, HvkRankInfo* rank = nullptr, const char* name = "ix",
                         const std::string& dir = "") {
        HvkStatus st{};
        HVKsearchIndex(&handle, name, dir.empty() ? idx.c_str() : dir.c_str(),
                       noWorkDir ? nullptr : wrk.c_str(), c, rank, nullptr, nullptr, r, &st);
        return st;
    }
    // A memory search, its documents read back through the result cursor.
    Found search(HvkSearchCond c, HvkRankInfo* rank = nullptr, const char* name = "ix") {
        Found f;
        HvkResult r = resultRecord(HVK_RES_MEMORY);
        r.res_dataform = dataform;
        r.res_docfreq_max = static_cast<int32_t>(docfreq.size());
        r.res_docfreq = docfreq.empty() ? nullptr : docfreq.data();
        f.st = searchInto(&r, c, rank, name);
        f.docnum = r.result_docnum;
        f.occnum = r.result_occnum;
        f.flags = r.res_flags;
        docfreqNum = r.res_docfreq_num;
        if (r.res_handle == nullptr) return f;
        HvkStatus st{};
        HVKsearchIndex_OpenResult(r.res_handle, nullptr, &st);
        EXPECT_EQ(0, st.retcode);
        for (;;) {
            HvkOccurrence* occ = nullptr;
            int32_t n = 0;
            float score = 0;
            HVKsearchIndex_LookResult_Doc(r.res_handle, -1, &occ, &n, &score, nullptr, &st);
            if (st.retcode != 0) break;
            f.docs.push_back(occ[0].docno);
            f.hits.emplace_back(occ, occ + n);
            f.scores.push_back(score);
        }
        EXPECT_EQ(HVK_RC_END_OF_RESULT, st.retcode);
        HVKsearchIndex_CloseResult(r.res_handle, nullptr, &st);
        HVKsearchIndex_ReleaseResult(r.res_handle, &st);
        return f;
    }
    std::vector<int32_t> docsOf(const char* q) { return search(query(q)).docs; }

    // Searches without a work directory: memory results never spill.
    bool noWorkDir = false;
    std::string idx, wrk;
    HvkSysParm quiet{};
    void* handle = nullptr;
    uint8_t dataform = 1;
    std::vector<int32_t> docfreq;
    int32_t docfreqNum = 0;
};

// A search index over the sample documents.
class SampleSearch : public SearchIndex {
protected:
    void SetUp() override {
        SearchIndex::SetUp();
        build(sampleDocs());
    }
};

#endif
