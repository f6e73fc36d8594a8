// From documents to hits: a full-text index of two documents, a dictionary
// compiled by hvkCNETregist that relates their words, a lookup through the
// thesaurus lookup and an expanded condition searched with HVKsearchIndex.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "hvkcnetapi.h"
#include "tests/thesaurus/cnet_dictcheck.h"
#include "tests/thesaurus/cnet_lookupcheck.h"

namespace {

// Indexes three one-word documents in a scratch directory and then searches them, first with a
// plain condition and then with one widened through a compiled dictionary. SetUp builds the index
// once per test, and search() turns a condition into the numbers of the documents it hits. The
// dictionary and the index meet only in the expanded condition: the words the dictionary adds
// become operands that the index search evaluates.
class EndToEnd : public RegistFixture {
protected:
    void SetUp() override {
        RegistFixture::SetUp();
        idx = path("idx");
        wrk = path("wrk");
        std::filesystem::create_directories(idx);
        std::filesystem::create_directories(wrk);
        HvkCreateParm parm{};
        parm.index_type = 2;
        parm.codepage = 5;
        parm.index_purpose = 1;
        parm.aux_length = 3;
        parm.block_size = -1;
        HvkSysParm sys{};
        sys.displaylog = 'N';
        sys.sysswitch = 'N';
        sys.poolsize = 1 << 20;
        void* h = nullptr;
        int32_t cur = 0;
        HvkStatus es{};
        HVKcreateIndexInit(&h, "docs", idx.c_str(), wrk.c_str(), 'N', 'B', &parm, &sys, &cur, &es);
        ASSERT_EQ(0, es.retcode) << es.errcode;
        const char* docs[] = {"car", "automobile", "bicycle"};
        // The loop counter doubles as the document number, so 0 is "car", 1 is "automobile" and 2
        // is "bicycle"; the expected hit lists below rely on this order.
        for (int32_t i = 0; i < 3; ++i) {
            int32_t sp = 0;
            HVKcreateIndexOneDoc(h, docs[i], static_cast<int32_t>(strlen(docs[i])), i, &sp, nullptr, &es);
        }
        HVKcreateIndexLast(h, &es);
        HVKcreateIndexTerm(h, 'G', &es);
        ASSERT_EQ(0, es.retcode) << es.errcode;
    }
    // Returns the hit documents in ascending order, whatever order the engine delivers them in. A
    // search without a result handle gives an empty list.
    std::vector<int32_t> search(const HvkSearchCond& c) {
        HvkResult r{};
        r.res_type = HVK_RES_MEMORY;
        r.res_dataform = 1;
        HvkStatus es{};
        void* handle = nullptr;
        HVKsearchIndex(&handle, "docs", idx.c_str(), wrk.c_str(), c, nullptr, nullptr, nullptr, &r, &es);
        EXPECT_EQ(0, es.retcode) << es.errcode;
        std::vector<int32_t> docs;
        if (r.res_handle != nullptr) {
            HVKsearchIndex_OpenResult(r.res_handle, nullptr, &es);
            for (;;) {
                HvkOccurrence* occ = nullptr;
                int32_t n = 0;
                float score = 0;
                HVKsearchIndex_LookResult_Doc(r.res_handle, -1, &occ, &n, &score, nullptr, &es);
                // A nonzero status ends the walk through the result, so es no longer reads 0
                // afterwards and the clean-up calls get a status of their own.
                if (es.retcode != 0) break;
                docs.push_back(occ[0].docno);
            }
            HvkStatus scratch{};
            HVKsearchIndex_CloseResult(r.res_handle, nullptr, &scratch);
            HVKsearchIndex_ReleaseResult(r.res_handle, &scratch);
        }
        HvkStatus scratch{};
        HVKsearchIndex_Release(&handle, &scratch);
        std::sort(docs.begin(), docs.end());
        return docs;
    }
    std::string idx, wrk;
};

TEST_F(EndToEnd, RelatedTermsFindBothDocuments) {
    define(":WORDS:SYNONYM\ncar\nautomobile\n");
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;

    // The lookup names the related term with its depth, strength and type.
    DuvTyErrorInfoHandle info = nullptr;
    DuvTyContextHandle context = nullptr;
    ASSERT_EQ(0, duvHandleNewErrorInfo(&info));
    ASSERT_EQ(0, duvHandleNewContext(&context, info));
    DuvTyThesaurusLookupHandle lookup = nullptr;
    ASSERT_EQ(0, duvHandleNewThesaurusLookup(dir.c_str(), "thes", 819, 10, &lookup, context));
    duvThesaurusLookupSetRelationTypes(lookup, DUV_THES_SYNONYM);
    DuvTyListHandle list = nullptr;
    ASSERT_EQ(0, duvThesaurusLookupPerform(lookup, &list, "car", 3)) << duvErrorInfoGetContext(info);
    // The lookup is given "car" in lower case and answers in upper case, at depth 1 with strength
    // 100.
    EXPECT_EQ((std::vector<TermEntry>{{"AUTOMOBILE", 1, 100, 1, 0}}), listEntries(list));
    // Handles go in the reverse order of their creation: the lookup was made from the context, and
    // the context from the error info.
    duvHandleDeleteList(&list);
    duvHandleDeleteThesaurusLookup(&lookup);
    duvHandleDeleteContext(&context);
    duvHandleDeleteErrorInfo(&info);

    // The plain condition finds one document, its expansion both.
    HvkSearchCond plain{};
    plain.kind = HVK_COND_QUERY;
    plain.codepage = 5;
    plain.query = "car";
    EXPECT_EQ((std::vector<int32_t>{0}), search(plain));
    HvkCNETReferParm p{};
    // 0x80 is enough to follow the synonym group defined above; one level and five terms leave
    // ample room for its single other word.
    p.relations = 0x80;
    p.maxDepth = 1;
    p.maxTerms = 5;
    HvkCNETExpandOptions opt{};
    opt.mode = 1;
    HvkCNETExpandHandle* handle = nullptr;
    HvkSearchCond expanded{};
    hvkCNETexpandSearchCond(&handle, "thes", dir.c_str(), &plain, &p, &opt, 0, &expanded, nullptr, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    // "car" now also stands for AUTOMOBILE, which adds document 1. "bicycle" is in no group, so
    // document 2 stays out.
    EXPECT_EQ((std::vector<int32_t>{0, 1}), search(expanded));
    // Released after the search, because the expanded condition points into storage that the
    // handle holds.
    hvkCNETexpandSearchCond_Release(&handle, &st);
}

}  // namespace
