#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/build/hvkextend.h"
#include "engine/build/hvkfiler.h"
#include "engine/build/hvkintk.h"
#include "engine/core/hvkbuf.h"
#include "tests/engine/creation_fixture.h"

namespace {

/* One document call: its number, text and boundaries (offsets into the
 * text: delimiters with their numbers, fields with theirs). */
struct Call {
    int32_t docno;
    std::string text;
    std::vector<std::pair<size_t, int16_t>> delimiters = {};
    std::vector<std::pair<std::pair<size_t, size_t>, int16_t>> fields = {};
    bool more = false;  // the next call goes on with the same document
    int16_t type = HVK_DOC_NEW;
    std::vector<int32_t> deletedBefore = {};  // documents deleted before the call
};

/* Texts whose pieces the scan cuts in every way it can: blanks inside and
 * around punctuation, sentence ends, digits, words longer than its longest
 * piece, letters of several scripts, lines that join. */
std::vector<std::string> texts(int n) {
    static const char* words[] = {"river", "stone", "Light", "MUSIC", "paper",  "garden", "silver", "window",
                                  "x2",    "2024",  "İzmir", "ışık",  "Straße", "été",    "naïve",  "日本語"};
    static const char* gaps[] = {" ",  "  ",  ". ", ", ",  " -- ", " - , ", "!\n",  "?  ",
                                 "\n", " ( ", ") ", "...", "\t",   " ; ",   "\n\n", " / "};
    std::vector<std::string> out;
    uint32_t x = 7;
    auto next = [&x] {
        x = x * 1103515245u + 12345u;
        return x >> 16;
    };
    for (int d = 0; d < n; ++d) {
        std::string t = d % 3 == 0 ? "  " : "";
        const int len = 20 + static_cast<int>(next() % 400);
        for (int w = 0; w < len; ++w) {
            t += words[next() % 16];
            if (next() % 97 == 0) t += std::string(150 + next() % 100, 'q');
            t += gaps[next() % 16];
        }
        out.push_back(t);
    }
    return out;
}

class SpreadIntake : public Creation {
protected:
    void TearDown() override {
        hvk_IntakeSetWorkers(-1);
        hvk_IntakeSetPartBytes(0);
        hvk_FilerSetThreads(0);
        Creation::TearDown();
    }

    /* A whole run over calls, spread over workers (0: on the caller's
     * thread alone, and the vocabulary without a filer); each call's next
     * free position into positions. The run's status. */
    HvkStatus run(const std::vector<Call>& calls, int32_t workers, std::vector<int32_t>* positions,
                  bool growth = true, uint8_t op = 'N', uint8_t mode = 'B') {
        hvk_IntakeSetWorkers(workers);
        hvk_FilerSetThreads(workers == 0 ? 1 : 2);
        if (op == 'N') {
            std::filesystem::remove_all(out);
            std::filesystem::create_directories(out);
        }
        HvkStatus st{};
        void* h = init(&st, op, nullptr, mode);
        if (st.retcode) return st;
        auto* wa = static_cast<HvkWorkArea*>(static_cast<HvkCreateHandle*>(h)->full_work);
        if (!growth) wa->patt_step = 0;
        int32_t sp = 0;
        spreadSeen = false;
        for (const Call& c : calls) {
            if (!c.deletedBefore.empty())
                HVKdeleteDocs(h, static_cast<int32_t>(c.deletedBefore.size()), c.deletedBefore.data(),
                              nullptr, &st);
            if (st.retcode) return st;
            std::vector<int16_t> numbers;
            std::vector<const char*> at;
            std::vector<HvkFieldBoundary> fields;
            for (const auto& [off, no] : c.delimiters) {
                at.push_back(c.text.data() + off);
                numbers.push_back(no);
            }
            for (const auto& [range, no] : c.fields) {
                HvkFieldBoundary f{};
                f.fld_number = no;
                f.fld_start_ptr = c.text.data() + range.first;
                f.fld_end_ptr = c.text.data() + range.second;
                fields.push_back(f);
            }
            HvkBoundaryInfo b{};
            b.delimiter_num = static_cast<int32_t>(at.size());
            b.delimiter_NO = numbers.empty() ? nullptr : numbers.data();
            b.boundary_ptr = at.empty() ? nullptr : at.data();
            b.fld_boundary_num = static_cast<int32_t>(fields.size());
            b.fld_boundary = fields.empty() ? nullptr : fields.data();
            const bool bounded = !at.empty() || !fields.empty();
            HvkDocInfo di{};
            di.usDocType = c.type;
            HVKcreateIndexOneDocExt(h, c.text.data(), static_cast<int32_t>(c.text.size()), c.docno, &sp,
                                    bounded ? &b : nullptr, &di, &st);
            if (st.retcode) return st;
            spreadSeen = spreadSeen || wa->intake != nullptr;
            positions->push_back(sp);
            if (!c.more) sp = 0;
        }
        HVKcreateIndexLast(h, &st);
        if (st.retcode) return st;
        HVKcreateIndexTerm(h, 'G', &st);
        return st;
    }

    /* The run spread and on the caller's thread alone, each on its own
     * road: the same positions and the same files. */
    void expectSame(const std::vector<Call>& calls, bool growth = true) {
        std::vector<int32_t> alone, spread;
        HvkStatus st = run(calls, 0, &alone, growth);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        EXPECT_FALSE(spreadSeen) << "the run without workers was spread";
        const auto files = indexFiles(out);
        st = run(calls, 3, &spread, growth);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        ASSERT_TRUE(spreadSeen) << "the run of three workers was not spread";
        EXPECT_EQ(alone, spread);
        EXPECT_TRUE(files == indexFiles(out));
    }

    bool spreadSeen = false;  // the last run's intake was spread

    static std::vector<Call> calls(const std::vector<std::string>& docs) {
        std::vector<Call> c;
        for (size_t i = 0; i < docs.size(); ++i)
            c.push_back({.docno = static_cast<int32_t>(i), .text = docs[i]});
        return c;
    }
};

// The pool decides where the flushes fall, the block threshold what a
// part's size makes of its lists: at each setting the spread run files the
// same index, a document cut over sections included; and so for cells of
// two bytes, and for words with digits.
TEST_F(SpreadIntake, FilesTheIndexTheCallersThreadAloneFilesAtEveryPoolAndBlockSetting) {
    const std::vector<Call> corpus = calls(texts(60));
    struct Setting {
        uint8_t codepage, wordRule;
        int32_t pool;
        bool growth;
        int16_t blockThreshold;
    };
    for (const Setting& s :
         {Setting{34, 0, 1 << 20, true, 0}, Setting{34, 0, 8192, false, 0}, Setting{34, 0, 64 << 10, true, 1},
          Setting{34, 0, 1 << 20, true, 2}, Setting{34, 0, 1 << 22, true, -1},
          Setting{5, 0, 16 << 10, false, 0}, Setting{34, 1, 16 << 10, false, 0}}) {
        SCOPED_TRACE(testing::Message() << "code page " << int(s.codepage) << " word rule " << int(s.wordRule)
                                        << " pool " << s.pool << " threshold " << s.blockThreshold);
        parm.codepage = s.codepage;
        parm.word_rule = s.wordRule;
        parm.block_threshold = s.blockThreshold;
        sys.poolsize = s.pool;
        expectSame(corpus, s.growth);
    }
}

// Delimiters and fields, a document given in pieces, and numbers below the
// highest taken (the caller's thread files those, after the filer) come out
// as on the caller's thread alone.
TEST_F(SpreadIntake, BoundariesPiecesAndNumbersOutOfOrderFileAsAlone) {
    const std::vector<std::string> t = texts(40);
    std::vector<Call> c;
    for (int32_t i = 0; i < 40; ++i) {
        Call call{.docno = i < 20 ? 100 + i : 60 - i, .text = t[static_cast<size_t>(i)]};
        const size_t n = call.text.size();
        if (i % 4 == 1) call.delimiters = {{n / 4, 3}, {n / 2, 7}};
        if (i % 4 == 2) call.fields = {{{0, n / 3}, 1}, {{n / 3, n}, 2}};
        if (i % 5 == 3) {
            call.more = true;
            c.push_back(call);
            call = Call{.docno = call.docno, .text = t[static_cast<size_t>((i + 7) % 40)]};
        }
        c.push_back(call);
    }
    sys.poolsize = 32 << 10;
    parm.codepage = 34;
    expectSame(c);
}

// A document whose records are many parts (the filer files the first
// while the worker makes the rest, and the worker waits on the filer) files
// as on the caller's thread alone, beside small ones, at the parts' built-in
// size and at parts of a few occurrences.
TEST_F(SpreadIntake, ALargeDocumentHandedOnInPartsFilesAsAlone) {
    std::vector<std::string> t = texts(24);
    std::string large;
    for (size_t i = 0; i < t.size(); ++i) large += t[i];
    for (int i = 0; i < 6; ++i) large += large.substr(0, large.size() / 2);
    t.insert(t.begin() + 5, large);
    t.insert(t.begin() + 6, large.substr(large.size() / 3));
    parm.codepage = 34;
    for (const size_t part : {size_t(0), size_t(600)}) {
        SCOPED_TRACE(testing::Message() << "parts of " << part << " bytes");
        hvk_IntakeSetPartBytes(part);
        for (const int32_t pool : {16 << 10, 1 << 20}) {
            sys.poolsize = pool;
            expectSame(calls(t));
        }
    }
}

// An extension run spreads as a creation does: new documents, documents
// replaced in the supplementary part, deletions of the main part's, the
// supplementary part's and the run's own documents between the calls (a
// replaced number below the run's lowest, and one inside its range, which
// the caller's thread files) give the files of the caller's thread alone,
// in a batch and an online run.
TEST_F(SpreadIntake, AnExtensionWithReplacedAndDeletedDocumentsFilesAsAlone) {
    const std::vector<std::string> t = texts(120);
    std::vector<Call> base, supp, run3;
    for (int32_t i = 0; i < 50; ++i) base.push_back({.docno = i, .text = t[static_cast<size_t>(i)]});
    for (int32_t i = 50; i < 80; ++i) supp.push_back({.docno = i, .text = t[static_cast<size_t>(i)]});
    for (int32_t i = 0; i < 40; ++i) {
        Call c{.docno = 100 + i, .text = t[static_cast<size_t>(80 + i)]};
        if (i == 10) c = Call{.docno = 60, .text = t[3], .type = HVK_DOC_REPLACED};
        if (i == 20) c = Call{.docno = 120, .text = t[7], .deletedBefore = {3, 9, 105, 65}};
        if (i == 30) c = Call{.docno = 70, .text = t[11], .type = HVK_DOC_REPLACED, .deletedBefore = {112}};
        if (i % 7 == 5) c.deletedBefore.push_back(i + 10);
        run3.push_back(c);
    }
    sys.poolsize = 16 << 10;
    parm.codepage = 34;
    for (const uint8_t mode : {'B', 'O'}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        std::map<std::string, std::string> files[2];
        std::vector<int32_t> positions[2];
        for (const int32_t workers : {0, 3}) {
            const int w = workers == 0 ? 0 : 1;
            std::vector<int32_t> scratch;
            ASSERT_EQ(0, run(base, 0, &scratch).retcode);
            HvkStatus st = run(supp, workers, &scratch, true, 'A', mode);
            ASSERT_EQ(0, st.retcode) << st.errcode;
            st = run(run3, workers, &positions[w], true, 'A', mode);
            ASSERT_EQ(0, st.retcode) << st.errcode;
            EXPECT_EQ(workers > 0, spreadSeen);
            files[w] = indexFiles(out);
        }
        EXPECT_EQ(positions[0], positions[1]);
        EXPECT_TRUE(files[0] == files[1]);
    }
}

std::atomic<int> g_writes{0};

// A failure the filer meets (here the third write of the run's sections,
// the disk full) is the run's: a later call, or the finish, reports the
// same failure as the call on the caller's thread alone, and the run
// leaves nothing.
TEST_F(SpreadIntake, AFailureOfTheFilerIsReportedLaterAndEndsTheRun) {
    const std::vector<Call> corpus = calls(texts(60));
    sys.poolsize = 8192;
    HvkFsHooks hooks{};
    hooks.write = [](int fd, const void* data, size_t n) -> ssize_t {
        if (++g_writes > 2) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, data, n);
    };
    hvk_FsSetRetry(0, 0);
    auto failing = [&](int32_t workers) {
        hvk_IntakeSetWorkers(workers);
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        HvkStatus st{};
        void* h = init(&st);
        EXPECT_EQ(0, st.retcode);
        static_cast<HvkWorkArea*>(static_cast<HvkCreateHandle*>(h)->full_work)->patt_step = 0;
        g_writes = 0;
        hvk_FsSetHooks(&hooks);
        size_t i = 0;
        for (; i < corpus.size() && st.retcode == 0; ++i) {
            int32_t sp = 0;
            HVKcreateIndexOneDoc(h, corpus[i].text.data(), static_cast<int32_t>(corpus[i].text.size()),
                                 corpus[i].docno, &sp, nullptr, &st);
        }
        if (st.retcode == 0) HVKcreateIndexLast(h, &st);
        hvk_FsSetHooks(nullptr);
        EXPECT_TRUE(entries(out).empty());
        return std::make_pair(st, i);
    };
    const auto [alone, at] = failing(0);
    const auto [spread, later] = failing(3);
    hvk_FsSetRetry(360, 5000);
    ASSERT_NE(0, alone.retcode);
    EXPECT_LT(at, corpus.size());
    EXPECT_EQ(alone.retcode, spread.retcode);
    EXPECT_EQ(alone.errcode, spread.errcode);
    EXPECT_GE(later, at);
}

}  // namespace
