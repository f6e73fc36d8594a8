// Frequency output over a small index made by the creation road.
#include <errno.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/hvkapi.h"
#include "engine/search/hvkfreq.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_part_fixture.h"

namespace {

class Frequency : public ScratchDir {
protected:
    HvkOpenPart part{};
    HvkStatus st{};
    std::vector<HvkWordResult> words;

    void SetUp() override {
        ScratchDir::SetUp();
        std::string out = path("idx"), wrk = path("wrk");
        std::filesystem::create_directories(out);
        std::filesystem::create_directories(wrk);
        HvkCreateParm parm{};
        parm.index_type = 2;
        parm.codepage = 7;
        parm.index_purpose = 1;
        parm.aux_length = 3;
        parm.block_size = -1;
        HvkSysParm sys{};
        sys.displaylog = 'N';
        sys.sysswitch = 'N';
        sys.poolsize = 1 << 20;
        void* h = nullptr;
        int32_t cur = 0;
        HVKcreateIndexInit(&h, "f", out.c_str(), wrk.c_str(), 'N', 'B', &parm, &sys, &cur, &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        const char* docs[] = {"alpha beta alpha", "gamma", "beta beta beta beta"};
        for (int i = 0; i < 3; ++i) {
            int32_t sp = 0;
            HVKcreateIndexOneDoc(h, docs[i], static_cast<int32_t>(strlen(docs[i])), i, &sp, nullptr, &st);
        }
        HVKcreateIndexLast(h, &st);
        HVKcreateIndexTerm(h, 'G', &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        openPart(part, out, "f");
        words.resize(4);
        for (auto& w : words) hvk_WordResultClear(&w);
        words[0].cond_index = 1;
        words[1].cond_index = 0;
        words[2].cond_index = -1;  // added by the compiler: never counted
        words[3].cond_index = 1;
    }
    void TearDown() override {
        closePart(part);
        ScratchDir::TearDown();
    }
    struct Rec {
        int32_t doc, len, n;
        std::vector<std::pair<int32_t, float>> pairs;
    };
    static std::vector<Rec> parse(const std::string& s) {
        std::vector<Rec> v;
        size_t at = 0;
        while (at + 20 <= s.size()) {
            Rec r{};
            memcpy(&r.doc, s.data() + at, 4);
            memcpy(&r.len, s.data() + at + 4, 4);
            memcpy(&r.n, s.data() + at + 16, 4);
            at += 20;
            for (int32_t k = 0; k < r.n; ++k, at += 8) {
                int32_t o;
                float f;
                memcpy(&o, s.data() + at, 4);
                memcpy(&f, s.data() + at + 4, 4);
                r.pairs.push_back({o, f});
            }
            v.push_back(r);
        }
        return v;
    }
};

TEST_F(Frequency, RecordsPerDocument) {
    HvkFreqReader fr;
    hvk_FreqSetup(&fr, words.data(), 4, &part, &st);
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ(3, fr.counted);
    HvkBufFile* f = hvk_BufOpenOnce(path("freq").c_str(), "wb+", 0, 0600);
    ASSERT_NE(nullptr, f);
    HvkPostCursor cur{};
    auto doc = [&](int32_t d, std::vector<int32_t> hits) {
        for (size_t i = 0; i < words.size(); ++i) words[i].doc_hits = hits[i];
        cur.segNo = d;
        cur.doc = d;
        hvk_FreqWrite(&fr, words.data(), 4, &part, &cur, f, &st);
    };
    doc(0, {2, 1, 5, 3});
    doc(1, {0, 0, 4, 0});  // only the compiler's word: no record
    doc(2, {0, 4, 0, 0});
    doc(7, {1, 0, 0, 0});  // not in the length list
    EXPECT_EQ(0, st.retcode);
    hvk_BufClose(f);
    hvk_FreqReaderRelease(&fr);

    auto recs = parse(slurp(path("freq")));
    ASSERT_EQ(3u, recs.size());
    EXPECT_EQ(0, recs[0].doc);
    EXPECT_EQ(14, recs[0].len);  // positions are characters: 5 + 4 + 5
    ASSERT_EQ(3, recs[0].n);
    // Ascending ordinal; equal ordinals in word order.
    EXPECT_EQ((std::pair<int32_t, float>{0, 1.0f}), recs[0].pairs[0]);
    EXPECT_EQ((std::pair<int32_t, float>{1, 2.0f}), recs[0].pairs[1]);
    EXPECT_EQ((std::pair<int32_t, float>{1, 3.0f}), recs[0].pairs[2]);
    EXPECT_EQ(2, recs[1].doc);
    EXPECT_EQ(16, recs[1].len);
    EXPECT_EQ(7, recs[2].doc);
    EXPECT_EQ(0, recs[2].len);
}

TEST_F(Frequency, DescendingDocumentsAndFailedWrites) {
    HvkFreqReader fr;
    hvk_FreqSetup(&fr, words.data(), 4, &part, &st);
    HvkBufFile* f = hvk_BufOpenOnce(path("freq").c_str(), "wb+", 0, 0600);
    HvkPostCursor cur{};
    words[0].doc_hits = 1;
    cur.segNo = 2;
    hvk_FreqWrite(&fr, words.data(), 4, &part, &cur, f, &st);
    ASSERT_EQ(0, st.retcode);
    cur.segNo = 1;
    hvk_FreqWrite(&fr, words.data(), 4, &part, &cur, f, &st);
    EXPECT_EQ(17, st.retcode);
    EXPECT_EQ(999, st.errcode);
    hvk_BufClose(f);

    st = HvkStatus{};
    f = hvk_BufOpenOnce(path("freq2").c_str(), "wb+", 0, 0600);
    ASSERT_NE(nullptr, f);
    HvkFsHooks hooks{};
    hooks.write = [](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    hvk_FsSetHooks(&hooks);
    cur.fromWord = 1;  // no length lookup
    for (int i = 0; i < 400 && st.retcode == 0; ++i) hvk_FreqWrite(&fr, words.data(), 4, &part, &cur, f, &st);
    hvk_FsSetHooks(nullptr);
    EXPECT_EQ(5, st.retcode);
    EXPECT_EQ(706, st.errcode);
    EXPECT_STREQ("FREQUENCY_FILE", st.errfname1);
    EXPECT_EQ(ENOSPC, st.system_errno);
    hvk_BufClose(f);
    hvk_FreqReaderRelease(&fr);
}

}  // namespace
