// Result output: limits, document counting, file forms with their header,
// the memory list spilling into a temporary file, document starts, the
// ranked write and detach failures.
#include "engine/results/hvkrout.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/hvkparr.h"
#include "tests/engine/fs_fixture.h"

namespace {

HvkResultEntry hit(int32_t doc, int32_t pos, uint16_t len = 1) {
    HvkResultEntry e = {};
    e.doc = doc;
    e.pos = pos;
    e.len = len;
    e.weight = 100;
    e.kind = 7;
    return e;
}

class ResultOut : public ScratchDir {
protected:
    HvkResult res = {};
    HvkResultOut out = {};
    HvkStatus st = {};

    void TearDown() override {
        hvk_ResultOutFree(&out);
        if (res.res_handle != nullptr) hvk_ResultSetFree(static_cast<HvkResultSet*>(res.res_handle));
        ScratchDir::TearDown();
    }
    void append(HvkResultEntry e) {
        hvk_ResultAppend(&e, 1, &out, &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
    }
};

TEST_F(ResultOut, LimitsFromTheHitLimit) {
    struct Case {
        int32_t limit, hits, docs;
    } cases[] = {{0, 0x0ffffff6, 0x7ffffffd}, {-5, 0x0ffffff6, 5}, {7, 7, 0x7ffffffd}};
    for (const Case& c : cases) {
        hvk_ResultOutOpen(&out, nullptr, c.limit, nullptr, 0, nullptr, &st);
        EXPECT_EQ(c.hits, out.hit_limit);
        EXPECT_EQ(c.docs, out.doc_limit);
        EXPECT_EQ('M', out.form);
        EXPECT_EQ(0x7fffffff, out.last_doc);
        hvk_ResultOutFree(&out);
    }
    hvk_ResultOutOpen(&out, dir.c_str(), 0, nullptr, 0, nullptr, &st);
    EXPECT_EQ('N', out.form);
    EXPECT_EQ(0x10000, out.mem_limit);
    EXPECT_EQ(0x800, out.first_capacity);
}

// An output opened over junk starts clean on every side of its path texts.
TEST_F(ResultOut, OpenedOverJunkEveryFieldStartsClear) {
    memset(&out, 0xA5, sizeof out);
    hvk_ResultOutOpen(&out, dir.c_str(), 0, nullptr, 0, nullptr, &st);
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ(0, out.stop);
    EXPECT_EQ(0, out.hits);
    EXPECT_EQ(0, out.in_memory);
    EXPECT_EQ(nullptr, out.entries);
    EXPECT_EQ(nullptr, out.file);
    EXPECT_STREQ("", out.path);
    EXPECT_EQ(0, out.documents);
    EXPECT_EQ(nullptr, out.doc_starts);
    EXPECT_EQ(0, out.doc_start_capacity);
    EXPECT_EQ(dir, out.workdir);
    EXPECT_EQ(nullptr, out.ranked);
    EXPECT_EQ(0, out.ranked_count);
    EXPECT_EQ(nullptr, out.word_buf);
    EXPECT_STREQ("", out.freq_path);
    EXPECT_EQ(nullptr, out.freq_file);
    EXPECT_EQ(0, out.low_doc);
    EXPECT_EQ(0, out.is_ranked);
    EXPECT_EQ(0, out.file_pos);
    EXPECT_EQ(nullptr, out.scratch);
}

TEST_F(ResultOut, BatchesOfOneDocumentCountOnceAndDocumentHitsLoseTheirKind) {
    hvk_ResultOutOpen(&out, nullptr, 0, nullptr, 0, nullptr, &st);
    HvkResultEntry a[2] = {hit(3, 1, 0), hit(3, 4)};
    hvk_ResultAppend(a, 2, &out, &st);
    HvkResultEntry b = hit(3, 9);
    hvk_ResultAppend(&b, 1, &out, &st);
    HvkResultEntry c = hit(5, 2);
    hvk_ResultAppend(&c, 1, &out, &st);
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ(2, out.documents);
    EXPECT_EQ(4, out.hits);
    EXPECT_EQ(2, out.largest_append);
    EXPECT_EQ(0, hvk_ResultEntryAt(&out, 0)->kind);
    EXPECT_EQ(7, hvk_ResultEntryAt(&out, 1)->kind);
    EXPECT_EQ(9, hvk_ResultEntryAt(&out, 2)->pos);
    EXPECT_EQ(0, out.out_of_order);
}

TEST_F(ResultOut, HeaderFileWithDocumentNumbersOnly) {
    res.res_type = HVK_RES_FILE_HEADER;
    res.res_dataform = 2;
    std::string p = path("r.res");
    strcpy(res.res_fname, p.c_str());
    hvk_ResultOutOpen(&out, nullptr, 0, &res, 0, nullptr, &st);
    ASSERT_EQ(0, st.retcode);
    for (int32_t d : {2, 5, 9}) append(hit(d, 1, 0));
    hvk_ResultOutClose(&out, &st);
    hvk_ResultOutDetach(&out, &res, nullptr, &st);
    ASSERT_EQ(0, st.retcode);
    hvk_ResultOutFree(&out);  // the result file stays: detach cleared the path
    std::string data = slurp(p);
    ASSERT_EQ(128u + 12u, data.size());
    int32_t v[3];
    memcpy(v, data.data(), 12);
    EXPECT_EQ(-1, v[0]);
    EXPECT_EQ(3, v[1]);
    EXPECT_EQ(3, v[2]);
    EXPECT_EQ(0xC0, static_cast<uint8_t>(data[12]));
    int32_t docs[3];
    memcpy(docs, data.data() + 128, 12);
    EXPECT_EQ(2, docs[0]);
    EXPECT_EQ(5, docs[1]);
    EXPECT_EQ(9, docs[2]);
}

TEST_F(ResultOut, HeaderFileOutOfOrderHasNoSortedFlag) {
    res.res_type = HVK_RES_FILE_HEADER;
    res.res_dataform = 1;
    std::string p = path("r.res");
    strcpy(res.res_fname, p.c_str());
    hvk_ResultOutOpen(&out, nullptr, 0, &res, 0, nullptr, &st);
    append(hit(8, 3));
    append(hit(4, 1));
    hvk_ResultOutClose(&out, &st);
    ASSERT_EQ(0, st.retcode);
    std::string data = slurp(p);
    ASSERT_EQ(128u + 32u, data.size());
    EXPECT_EQ(0, static_cast<uint8_t>(data[12]));
    HvkResultEntry e;
    memcpy(&e, data.data() + 128 + 16, 16);
    EXPECT_EQ(4, e.doc);
}

TEST_F(ResultOut, ResultFileThatCannotBeCreated) {
    res.res_type = HVK_RES_FILE;
    res.res_dataform = 1;
    std::string p = path("missing/r.res");
    strcpy(res.res_fname, p.c_str());
    hvk_ResultOutOpen(&out, nullptr, 0, &res, 0, nullptr, &st);
    EXPECT_EQ(3, st.retcode);
    EXPECT_EQ(277, st.errcode);
    EXPECT_STREQ(p.c_str(), st.errfname1);
    EXPECT_NE(0, st.system_errno);
}

TEST_F(ResultOut, MemoryResultSpillsIntoATemporaryFile) {
    res.res_type = HVK_RES_MEMORY;
    res.res_dataform = 1;
    res.res_handle_memory = 8192;
    hvk_ResultOutOpen(&out, dir.c_str(), 0, &res, 0, nullptr, &st);
    ASSERT_EQ('N', out.form);
    EXPECT_EQ(512, out.mem_limit);
    for (int32_t i = 0; i < 600; ++i) append(hit(i / 2, 1 + i % 2));
    EXPECT_EQ('F', out.form);
    EXPECT_EQ(512, out.in_memory);
    hvk_ResultOutClose(&out, &st);
    hvk_ResultOutDetach(&out, &res, nullptr, &st);
    ASSERT_EQ(0, st.retcode);
    auto* set = static_cast<HvkResultSet*>(res.res_handle);
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(600, set->total);
    EXPECT_EQ(512, set->in_memory);
    EXPECT_EQ(300, set->documents);
    std::filesystem::path spill(set->spill_path);
    EXPECT_EQ(dir, spill.parent_path().string());
    EXPECT_EQ(".hvk", spill.extension().string());
    hvk_ResultOutFree(&out);
    ASSERT_TRUE(exists(set->spill_path));

    // The spilled entries follow the memory ones in order.
    HvkBufFile* f = hvk_BufOpen(set->spill_path, "rb");
    ASSERT_NE(nullptr, f);
    std::vector<HvkResultEntry> rest(88);
    EXPECT_EQ(88u, hvk_BufRead(rest.data(), 16, 88, f));
    hvk_BufClose(f);
    EXPECT_EQ(256, rest[0].doc);
    EXPECT_EQ(1, rest[0].pos);
    EXPECT_EQ(299, rest[87].doc);
    EXPECT_EQ(2, rest[87].pos);

    // Document starts: documents 1, 17, 33 ... whether in memory or spilled.
    ASSERT_EQ(19, set->doc_start_count);
    EXPECT_EQ(0, *static_cast<int32_t*>(hvk_PagedArrayAt(set->doc_starts, 0)));
    EXPECT_EQ(32, *static_cast<int32_t*>(hvk_PagedArrayAt(set->doc_starts, 1)));
    EXPECT_EQ(576, *static_cast<int32_t*>(hvk_PagedArrayAt(set->doc_starts, 18)));
    hvk_RemoveFile(set->spill_path);
}

// Result and spill files collect 64 KB before they are written: a write
// that fails shows at the append that filled the buffer, else at the close.
TEST_F(ResultOut, FailedWritesOfResultAndSpillFilesAreReported) {
    struct Case {
        uint8_t type;
        int32_t hits;
        int32_t retcode, errcode;
    } cases[] = {{HVK_RES_FILE, 100, HVK_RC_CLOSE, 278},
                 {HVK_RES_FILE, 5000, HVK_RC_WRITE, 269},
                 {HVK_RES_MEMORY, 5000, HVK_RC_WRITE, 272}};
    HvkFsHooks hooks{};
    hooks.write = [](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        res = HvkResult{};
        st = HvkStatus{};
        res.res_type = c.type;
        res.res_dataform = 1;
        res.res_handle_memory = 4096;
        strcpy(res.res_fname, path("f" + std::to_string(n++)).c_str());
        hvk_ResultOutOpen(&out, dir.c_str(), 0, &res, 0, nullptr, &st);
        ASSERT_EQ(0, st.retcode);
        hvk_FsSetHooks(&hooks);
        for (int32_t i = 0; i < c.hits && st.retcode == 0; ++i) {
            HvkResultEntry e = hit(i, 1);
            hvk_ResultAppend(&e, 1, &out, &st);
        }
        hvk_ResultOutClose(&out, &st);
        hvk_FsSetHooks(nullptr);
        EXPECT_EQ(c.retcode, st.retcode);
        EXPECT_EQ(c.errcode, st.errcode);
        EXPECT_EQ(ENOSPC, st.system_errno);
        hvk_ResultOutFree(&out);
    }
}

// Batches of one document's hits that run across pages of the memory list,
// appended and stored at an index, land whole and in order.
TEST_F(ResultOut, BatchesAcrossMemoryPages) {
    hvk_ResultOutOpen(&out, nullptr, 0, nullptr, 0, nullptr, &st);
    const int32_t perPage = HVK_PAGE_BYTES / static_cast<int32_t>(sizeof(HvkResultEntry));
    std::vector<HvkResultEntry> batch(7);
    int32_t total = 0;
    for (int32_t d = 0; total + 7 <= 2 * perPage + 20; ++d, total += 7) {
        for (int32_t k = 0; k < 7; ++k) batch[static_cast<size_t>(k)] = hit(d, total + k + 1);
        hvk_ResultAppend(batch.data(), 7, &out, &st);
        ASSERT_EQ(0, st.retcode);
    }
    for (int32_t k = 0; k < 7; ++k) batch[static_cast<size_t>(k)] = hit(99999, k + 1);
    hvk_ResultStoreAt(batch.data(), 7, perPage - 3, &out, &st);
    ASSERT_EQ(0, st.retcode);
    for (int32_t i = 0; i < total; ++i) {
        const HvkResultEntry* e = hvk_ResultEntryAt(&out, i);
        const bool stored = i >= perPage - 3 && i < perPage + 4;
        ASSERT_EQ(stored ? 99999 : i / 7, e->doc) << i;
        ASSERT_EQ(stored ? i - (perPage - 3) + 1 : i + 1, e->pos) << i;
    }
}

TEST_F(ResultOut, DocumentStartsOnlyWhereDocumentsHaveSeveralHits) {
    res.res_type = HVK_RES_MEMORY;
    res.res_dataform = 1;
    hvk_ResultOutOpen(&out, nullptr, 0, &res, 0, nullptr, &st);
    for (int32_t d = 0; d < 16; ++d) append(hit(d, 1));
    EXPECT_EQ(1, out.doc_start_count);
    hvk_ResultOutClose(&out, &st);
    hvk_ResultOutDetach(&out, &res, nullptr, &st);
    auto* set = static_cast<HvkResultSet*>(res.res_handle);
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(nullptr, set->doc_starts);
    EXPECT_EQ(0, set->doc_start_count);
    EXPECT_EQ('\0', set->spill_path[0]);
}

TEST_F(ResultOut, RankedWriteInRankOrder) {
    res.res_type = HVK_RES_MEMORY;
    res.res_dataform = 1;
    hvk_ResultOutOpen(&out, nullptr, 0, &res, 1, nullptr, &st);
    ASSERT_EQ('M', out.form);
    append(hit(1, 1));
    append(hit(1, 5));
    append(hit(4, 2));
    // The ranking heap as the list builder leaves it: document 4 first.
    HvkRankedDoc docs[2] = {{4, 11, 0.75f, 2, 1, 0}, {1, 22, 0.5f, 0, 2, 0}};
    for (int32_t i = 0; i < 2; ++i) {
        ASSERT_EQ(0, hvk_PagedArrayReserve(&out.ranked, static_cast<uint64_t>(i), sizeof(HvkRankedDoc)));
        memcpy(hvk_PagedArrayAt(out.ranked, static_cast<uint64_t>(i)), &docs[i], sizeof docs[i]);
    }
    out.ranked_count = 2;
    HvkRankDoc rankdoc[2] = {};
    int32_t hits = -1;
    hvk_ResultRankedWrite(&out, nullptr, &res, rankdoc, &hits, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(3, hits);
    auto* set = static_cast<HvkResultSet*>(res.res_handle);
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(2, set->documents);
    auto at = [&](int i) { return static_cast<HvkResultEntry*>(hvk_PagedArrayAt(set->entries, i)); };
    EXPECT_EQ(4, at(0)->doc);
    EXPECT_EQ(1, at(1)->doc);
    EXPECT_EQ(5, at(2)->pos);
    ASSERT_NE(nullptr, set->scores);
    EXPECT_FLOAT_EQ(0.75f, set->scores[0]);
    EXPECT_FLOAT_EQ(0.5f, set->scores[1]);
    EXPECT_EQ(4, rankdoc[0].rd_docno);
    EXPECT_EQ(11, rankdoc[0].rd_cbvalue);
    EXPECT_DOUBLE_EQ(0.75, rankdoc[0].rd_score);
    EXPECT_EQ(2, rankdoc[1].rd_count);
}

TEST_F(ResultOut, RankedWriteWithAnEmptyHeap) {
    res.res_type = HVK_RES_MEMORY;
    res.res_dataform = 1;
    hvk_ResultOutOpen(&out, nullptr, 0, &res, 1, nullptr, &st);
    int32_t hits = -1;
    hvk_ResultRankedWrite(&out, nullptr, &res, nullptr, &hits, &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(0, hits);
    EXPECT_EQ(nullptr, res.res_handle);
}

TEST_F(ResultOut, FileResultStillInMemoryCannotBeDetached) {
    res.res_type = HVK_RES_FILE;
    res.res_dataform = 1;
    std::string p = path("r.res");
    strcpy(res.res_fname, p.c_str());
    hvk_ResultOutOpen(&out, nullptr, 0, &res, 1, nullptr, &st);  // ranked: kept in memory
    append(hit(1, 1));
    hvk_ResultOutDetach(&out, &res, nullptr, &st);
    EXPECT_EQ(17, st.retcode);
    EXPECT_EQ(281, st.errcode);
}

TEST_F(ResultOut, CountsOnlyKeepNothing) {
    res.res_type = HVK_RES_NONE;
    hvk_ResultOutOpen(&out, nullptr, 0, &res, 0, nullptr, &st);
    append(hit(1, 1));
    append(hit(2, 1));
    EXPECT_EQ('0', out.form);
    EXPECT_EQ(2, out.documents);
    EXPECT_EQ(0, out.in_memory);
    EXPECT_EQ(nullptr, out.entries);
}

}  // namespace
